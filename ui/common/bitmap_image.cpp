#include "ui/common/bitmap_image.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>

namespace vorlune::ui {

namespace {

// The pixel under a position; a fractional position (a scaled screen) belongs
// to the pixel it lies in, also left of and above the control.
QPoint PixelAt(const QPointF& at) {
    return {static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))};
}

}  // namespace

TBitmapImage::TBitmapImage(QWidget* parent, const char* name, QSize bitmap)
    : QWidget(parent), FPicture(bitmap, QImage::Format_RGB32) {
    setObjectName(name);
    FPicture.fill(Qt::black);
    // Pixels are 0x00RRGGBB words: RGB32 ignores the top byte, and a
    // 32-bit format has no padding, so a line is exactly the bitmap's width.
    Q_ASSERT(FPicture.bytesPerLine() == FPicture.width() * 4);
}

void TBitmapImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, FPicture);
}

void TBitmapImage::mousePressEvent(QMouseEvent* event) {
    const QPoint at = PixelAt(event->position());
    if (event->button() == Qt::LeftButton) FLeftDown = true;
    emit MouseDown(event->button(), at.x(), at.y());
}

void TBitmapImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = PixelAt(event->position());
    emit MouseMove(event->buttons(), at.x(), at.y());
}

void TBitmapImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !FLeftDown) return;
    FLeftDown = false;
    if (rect().contains(PixelAt(event->position()))) emit Click();
}

}  // namespace vorlune::ui
