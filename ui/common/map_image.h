// An image control holding a 384 x 320 picture of 32-bit pixels; drawn
// stretched to the control's size (the Entire and Wide views are 192 x 160).
#pragma once

#include "render/bmp256.h"
#include "ui/common/image_control.h"

namespace vorlune::ui {

class TMapImage : public TImageControl {
    Q_OBJECT
public:
    explicit TMapImage(QWidget* parent = nullptr);

    // Shows the map image through its palette; the bottom row at the bottom.
    void Draw(const TBmp256& bmp);
    // Shows one row (0 = bottom) as the computation delivers it.
    void DrawRow(const TBmp256& bmp, int row);
    void Fill(QRgb color);
    // The look of rows still to come while a map is computed out of order:
    // the clear colour crossed by grey diagonal stripes, which no finished
    // row shows, however close its colours come to the clear green. Three
    // pixels wide every twelve, so the half-size views keep them too.
    void FillPending();
    static QRgb PendingPixel(int x, int y);
};

}  // namespace vorlune::ui
