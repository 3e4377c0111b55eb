/*
 * Keeps the map as an RGB32 picture that the drawing methods overwrite before scheduling a
 * repaint; painting only copies it, stretched when the widget's size differs.
 */
#include "ui/common/map_image.h"

#include <QMouseEvent>
#include <QPainter>

namespace vorlune::ui {

TMapImage::TMapImage(QWidget* parent) : QWidget(parent), FPicture(kMapWidth, kMapHeight, QImage::Format_RGB32) {
    FPicture.fill(QColor(0, 128, 0));
    // Qt no longer erases the background, so paintEvent must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMapImage::Draw(const TBmp256& bmp) {
    // Palette entries and RGB32 pixels share one layout: 0x00RRGGBB.
    DrawBmp256Pixels(bmp, FPicture.bits(), FPicture.bytesPerLine());
    update();
}

void TMapImage::DrawRow(const TBmp256& bmp, int row) {
    // Rows count from the bottom, picture lines from the top: row 0 lands on line kMapHeight - 1.
    DrawBmp256Row(bmp, row, reinterpret_cast<std::uint32_t*>(FPicture.scanLine(kMapHeight - 1 - row)));
    update();
}

void TMapImage::Fill(QRgb color) {
    FPicture.fill(color);
    update();
}

void TMapImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (size() == FPicture.size()) {
        p.drawImage(0, 0, FPicture);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(rect(), FPicture);
    }
}

void TMapImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    QWidget::mousePressEvent(event);
}

}  // namespace vorlune::ui
