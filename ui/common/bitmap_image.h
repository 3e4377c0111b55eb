// An image control holding a 32-bit bitmap of its own size, drawn unstretched
// from its top-left corner: where the bitmap is smaller than the control,
// whatever lies behind it shows. It reports the mouse like a shape does.
#pragma once

#include <cstdint>

#include <QImage>
#include <QWidget>

namespace vorlune::ui {

class TBitmapImage : public QWidget {
    Q_OBJECT
public:
    // `bitmap`: the size of the picture, not of the control.
    TBitmapImage(QWidget* parent, const char* name, QSize bitmap);

    // Pixels 0x00RRGGBB, line 0 at the top; repaint after writing them.
    QImage& Picture() { return FPicture; }
    const QImage& Picture() const { return FPicture; }
    std::uint32_t* Pixels() { return reinterpret_cast<std::uint32_t*>(FPicture.bits()); }

signals:
    // Positions are in the control's pixels; while a button is held they may
    // lie outside it.
    void MouseDown(Qt::MouseButton button, int x, int y);
    void MouseMove(Qt::MouseButtons buttons, int x, int y);
    // The left button went down and came up again over the control.
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage FPicture;
    bool FLeftDown = false;
};

}  // namespace vorlune::ui
