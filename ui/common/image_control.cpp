/*
 * Keeps one fixed-size RGB32 picture and paints it over the whole widget, so a resize never
 * touches its pixels.
 */
#include "ui/common/image_control.h"

#include <QMouseEvent>
#include <QPainter>

namespace vorlune::ui {

TImageControl::TImageControl(int width, int height, QRgb fill, QWidget* parent)
    : QWidget(parent), FPicture(width, height, QImage::Format_RGB32) {
    FPicture.fill(fill);
    // Qt then skips erasing the background, which works only while paintEvent covers every pixel,
    // as both of its branches do.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImageControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (size() == FPicture.size()) {
        p.drawImage(0, 0, FPicture);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(rect(), FPicture);
    }
}

void TImageControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    QWidget::mousePressEvent(event);
}

}  // namespace vorlune::ui
