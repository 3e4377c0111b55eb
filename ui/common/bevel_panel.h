// A panel with a raised outer bevel, a border of `borderWidth` pixels and a
// lowered inner bevel; whatever a layout puts in it lies within the inner one.
#pragma once

#include <qdrawutil.h>
#include <QFrame>
#include <QPainter>

namespace vorlune::ui {

class TLoweredInnerBevelPanel : public QFrame {
public:
    TLoweredInnerBevelPanel(QWidget* parent, const char* name, int borderWidth)
        : QFrame(parent), FBorderWidth(borderWidth) {
        setObjectName(name);
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
    }

    // Margins for a layout of the panel: the contents start inside the inner bevel.
    int InnerMargin() const { return FBorderWidth + 1; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter p(this);
        const QRect inner = contentsRect().adjusted(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
        qDrawShadePanel(&p, inner, palette(), /*sunken=*/true, 1);
    }

private:
    int FBorderWidth;
};

}  // namespace vorlune::ui
