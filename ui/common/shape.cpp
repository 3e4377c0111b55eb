#include "ui/common/shape.h"

#include <QMouseEvent>
#include <QPainter>

namespace vorlune::ui {

TShape::TShape(QWidget* parent, const char* name, bool solid) : QWidget(parent), FSolid(solid) {
    setObjectName(name);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void TShape::SetPenColor(const QColor& color) {
    if (color == FPenColor) return;
    FPenColor = color;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (FSolid || width() <= 2 || height() <= 2) {
        p.fillRect(rect(), FPenColor);  // a line one pixel wide is all outline
        return;
    }
    // the outline on the outermost pixels, one pixel wide
    QPen pen(FPenColor, 0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, width() - 1, height() - 1);
}

void TShape::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit MouseDown(this, event->button(), at.x(), at.y());
}

void TShape::mouseMoveEvent(QMouseEvent* event) {
    // the widget may have moved since the press: the position is taken anew
    const QPoint at = mapFromGlobal(event->globalPosition().toPoint());
    emit MouseMove(this, event->buttons(), at.x(), at.y());
}

void TShape::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = mapFromGlobal(event->globalPosition().toPoint());
    emit MouseUp(this, event->button(), at.x(), at.y());
}

}  // namespace vorlune::ui
