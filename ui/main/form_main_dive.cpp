// TFormMain: diving by hand. Going down eighty levels through the menus
// takes a command, drags, a command and a dialog per level; here a
// double-click on the current map does the first three at once: the resize
// box appears centred on the clicked point, sized as the box of the last
// zoom-in, and the zoom-in dialog opens, whose Enter takes its proposals.
// The wheel over the box grows or shrinks it about its centre. Both reach
// only what the commands themselves do: the new-zoom-box command's modes and
// its ten-children rule, the zoom-in command's dialog and its end.
#include <QMouseEvent>
#include <QWheelEvent>

#include "ui/main/form_main.h"

namespace vorlune::ui {

namespace {

constexpr int kWheelNotch = 120;  // eighths of a degree

}  // namespace

void TFormMain::PlaceResizeBox(const TBoxRect& r) {
    ResizeBox->setGeometry(r.Left, r.Top, r.Width, r.Height);
    ResizeResizeBox();
}

void TFormMain::ImageCurrentDblClick(int x, int y) {
    if (IsHelpMode()) {
        ClickToHelp(ImageCurrent);  // as a click does
        return;
    }
    TMapNode* current = MapNode(slCurrent);
    if (!current || Scanning()) return;
    if (FMainMode == mmNewZoomBox) {
        // the box already shown goes there as it is
        const TBoxRect box = ResizeBoxRect();
        PlaceResizeBox(CentreResizeBox(x, y, box.Width, box.Height));
    } else if (In(FMainMode, {mmReady, mmSelectZoomBox, mmZoomBoxSelected})) {
        if (current->ChildCount() >= 10) {
            miZoomNewZoomBoxClick();  // refuses with its message
            return;
        }
        CancelCommand();
        ShowResizeBoxAt(CentreResizeBox(x, y, FLastBoxPlaced.Width, FLastBoxPlaced.Height));
    } else {
        return;
    }
    miZoomInClick();
}

void TFormMain::ResizeBoxWheel(int angleDelta) {
    if (FMainMode != mmNewZoomBox) return;
    // a turn back forgets what was left of the other way
    if ((FWheelAngle > 0 && angleDelta < 0) || (FWheelAngle < 0 && angleDelta > 0)) FWheelAngle = 0;
    FWheelAngle += angleDelta;
    const int notches = FWheelAngle / kWheelNotch;
    if (notches == 0) return;
    FWheelAngle -= notches * kWheelNotch;
    // forward (away from the user) zooms in: the box, the next map, shrinks
    const TBoxRect box = ResizeBoxRect();
    const TBoxRect r = WheelResizeBox(box, -notches);
    if (r != box) PlaceResizeBox(r);
}

bool TFormMain::DiveEvent(QObject* watched, QEvent* event) {
    const bool onBox = watched == ResizeBox || watched == ResizeBoxLT || watched == ResizeBoxRT ||
                       watched == ResizeBoxLB || watched == ResizeBoxRB || watched == ResizeBoxT ||
                       watched == ResizeBoxB || watched == ResizeBoxL || watched == ResizeBoxR;
    if (event->type() == QEvent::MouseButtonDblClick && (watched == ImageCurrent || onBox)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        // over the box the point is taken on the map beneath it
        const QPoint at = ImageCurrent->mapFromGlobal(mouse->globalPosition().toPoint());
        ImageCurrentDblClick(at.x(), at.y());
        return true;
    }
    if (event->type() == QEvent::Wheel && onBox) {
        ResizeBoxWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    }
    return false;
}

}  // namespace vorlune::ui
