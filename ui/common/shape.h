// A rectangle shape on a panel: its outline in the pen colour, filled with
// the brush (or not at all), and the mouse events on its whole area. The
// zoom boxes, the guides and the resize box with its handles are shapes.
#pragma once

#include <QColor>
#include <QWidget>

namespace vorlune::ui {

class TShape : public QWidget {
    Q_OBJECT
public:
    // `solid`: filled with the pen colour (the resize box's handles);
    // otherwise the inside is transparent.
    TShape(QWidget* parent, const char* name, bool solid = false);

    QColor PenColor() const { return FPenColor; }
    void SetPenColor(const QColor& color);
    int Tag = 0;

signals:
    // Positions are in the shape's own coordinates, as they stand at the event.
    void MouseDown(TShape* sender, Qt::MouseButton button, int x, int y);
    void MouseMove(TShape* sender, Qt::MouseButtons buttons, int x, int y);
    void MouseUp(TShape* sender, Qt::MouseButton button, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor FPenColor = Qt::white;
    bool FSolid;
};

}  // namespace vorlune::ui
