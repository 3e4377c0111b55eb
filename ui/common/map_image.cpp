#include "ui/common/map_image.h"

namespace vorlune::ui {

TMapImage::TMapImage(QWidget* parent) : TImageControl(kMapWidth, kMapHeight, qRgb(0, 128, 0), parent) {}

void TMapImage::Draw(const TBmp256& bmp) {
    // Palette entries and RGB32 pixels share one layout: 0x00RRGGBB.
    DrawBmp256Pixels(bmp, Picture().bits(), Picture().bytesPerLine());
    update();
}

void TMapImage::DrawRow(const TBmp256& bmp, int row) {
    DrawBmp256Row(bmp, row, reinterpret_cast<std::uint32_t*>(Picture().scanLine(kMapHeight - 1 - row)));
    update();
}

void TMapImage::Fill(QRgb color) {
    Picture().fill(color);
    update();
}

}  // namespace vorlune::ui
