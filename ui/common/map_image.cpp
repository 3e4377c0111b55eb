/*
 * Writes map pixels into the inherited picture, then calls update(), so rows drawn in quick
 * succession can share one paint.
 */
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

QRgb TMapImage::PendingPixel(int x, int y) { return (x + y) % 12 < 3 ? 0xFF909090 : 0xFF008000; }

void TMapImage::FillPending() {
    QImage& picture = Picture();
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) line[x] = PendingPixel(x, y);
    }
    update();
}

void TMapImage::Fill(QRgb color) {
    Picture().fill(color);
    update();
}

}  // namespace vorlune::ui
