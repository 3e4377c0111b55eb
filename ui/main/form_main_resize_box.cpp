// TFormMain: the resize box, with which the user draws a new zoom box on the
// current map: dragging the box moves it, dragging a handle resizes it. The
// arithmetic (aspect, minimum size, staying inside the map) is the core's.
#include "ui/main/form_main.h"

namespace vorlune::ui {

TBoxRect TFormMain::ResizeBoxRect() const {
    return {ResizeBox->x(), ResizeBox->y(), ResizeBox->width(), ResizeBox->height()};
}

void TFormMain::ShowResizeBox() { ShowResizeBoxAt(InitialResizeBox()); }

void TFormMain::ShowResizeBoxAt(const TBoxRect& r) {
    FWheelAngle = 0;
    ResizeBox->setGeometry(r.Left, r.Top, r.Width, r.Height);
    ResizeResizeBox();
    for (TShape* s : {ResizeBox, ResizeBoxT, ResizeBoxLT, ResizeBoxL, ResizeBoxLB, ResizeBoxRT, ResizeBoxR, ResizeBoxRB,
                      ResizeBoxB}) {
        s->show();
        s->raise();
    }
    ChangeMainMode(mmNewZoomBox);
}

void TFormMain::HideResizeBox() {
    for (TShape* s : {ResizeBox, ResizeBoxT, ResizeBoxLT, ResizeBoxL, ResizeBoxLB, ResizeBoxRT, ResizeBoxR, ResizeBoxRB,
                      ResizeBoxB}) {
        s->hide();
    }
    ChangeMainMode(mmReady);
}

void TFormMain::ResizeResizeBox() {
    const TResizeBoxHandles h = vorlune::ResizeResizeBox(ResizeBoxRect());
    const auto place = [](TShape* s, THandlePos p) { s->move(p.Left, p.Top); };
    place(ResizeBoxT, h.T);
    place(ResizeBoxL, h.L);
    place(ResizeBoxR, h.R);
    place(ResizeBoxB, h.B);
    place(ResizeBoxLT, h.LT);
    place(ResizeBoxRT, h.RT);
    place(ResizeBoxLB, h.LB);
    place(ResizeBoxRB, h.RB);
}

void TFormMain::ResizeBoxMouseDown(TShape*, int x, int y) {
    // any button drags the box, the right one too
    FResizeBoxMoved = false;
    FMouseDownX = x;
    FMouseDownY = y;
    ChangeMainMode(mmDragZoomBox);
}

void TFormMain::ResizeBoxMouseUp(TShape*) {
    // a release without a drag under way (help mode, another command) changes nothing
    if (FMainMode == mmDragZoomBox) ChangeMainMode(mmNewZoomBox);
}

void TFormMain::ResizeBoxMouseMove(TShape* sender, int x, int y) {
    if (FMainMode != mmDragZoomBox) return;
    // x and y are in the pressed shape's coordinates as it stands now: the
    // shape has followed the pointer, so the travel is measured afresh.
    const int dx = x - FMouseDownX;
    const int dy = y - FMouseDownY;
    const TBoxRect box = ResizeBoxRect();
    TBoxRect r;
    if (sender == ResizeBox) {
        r = MoveResizeBox(box, dx, dy);
    } else if (sender == ResizeBoxLT) {
        r = DragResizeBoxLT(box, dx, dy);
    } else if (sender == ResizeBoxLB) {
        r = DragResizeBoxLB(box, dx, dy);
    } else if (sender == ResizeBoxRT) {
        r = DragResizeBoxRT(box, dx, dy);
    } else if (sender == ResizeBoxRB) {
        r = DragResizeBoxRB(box, dx, dy);
    } else if (sender == ResizeBoxT) {
        r = DragResizeBoxT(box, dx, dy);
    } else if (sender == ResizeBoxB) {
        r = DragResizeBoxB(box, dx, dy);
    } else if (sender == ResizeBoxL) {
        r = DragResizeBoxL(box, dx, dy);
    } else if (sender == ResizeBoxR) {
        r = DragResizeBoxR(box, dx, dy);
    } else {
        return;
    }
    if (r == box) return;
    ResizeBox->setGeometry(r.Left, r.Top, r.Width, r.Height);
    ResizeResizeBox();
    FResizeBoxMoved = true;
}

}  // namespace vorlune::ui
