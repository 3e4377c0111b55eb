// An image control: a widget holding a picture of 32-bit pixels, drawn
// stretched to the control's size, aspect not kept. A press of the left
// button over it is its click.
#pragma once

#include <QImage>
#include <QWidget>

namespace vorlune::ui {

class TImageControl : public QWidget {
    Q_OBJECT
public:
    // A `width` x `height` picture, all `fill`.
    TImageControl(int width, int height, QRgb fill, QWidget* parent);

    QImage& Picture() { return FPicture; }
    const QImage& Picture() const { return FPicture; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage FPicture;
};

}  // namespace vorlune::ui
