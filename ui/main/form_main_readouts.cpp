// TFormMain: the readouts of the current map.
#include "maps/readouts.h"
#include "ui/common/qt_text.h"
#include "ui/main/form_main.h"

namespace vorlune::ui {

// The label must be resized before it is moved, since a right-aligned one is placed by its new
// width: with x 601 and a width of 120, its left edge goes to 481. The height on the form stays as
// it was.
void TFormMain::SetReadout(QLabel* label, const std::string& text, bool rightAligned, int x) {
    label->setText(Q(text));
    label->adjustSize();
    // a right-aligned label keeps its right edge where the map's edge is
    label->move(rightAligned ? x - label->width() : x, label->y());
}

// Without a current map or a root the labels keep their text; FitLabels shows placeholders in that
// case.
void TFormMain::UpdateCurrentLabels() {
    TMapNode* current = MapNode(slCurrent);
    TMapNode* root = MapNode(slEntire);
    if (!current || !root) return;
    ShowReadouts(FormatCurrentReadouts(current->Text, current->Data, root->Data.Span, current->Level(),
                                       ImageCurrent->width(), ImageCurrent->height()));
}

void TFormMain::ShowReadouts(const TCurrentReadouts& r) {
    SetReadout(LabelTitle, r.Title, false, 217);
    SetReadout(LabelR1, r.R1, false, 221);
    SetReadout(LabelI1, r.I1, false, 221);
    // For right-aligned labels the number is the right edge: 601 is 217 plus the map's 384 pixels.
    SetReadout(LabelR2, r.R2, true, 601);
    SetReadout(LabelI2, r.I2, true, 601);
    SetReadout(LabelSpan, r.Span, true, 601);
    SetReadout(LabelMag, r.Mag, true, 601);
    SetReadout(LabelNestLevel, r.NestLevel, false, 100);
    SetReadout(LabelMaxIter, r.MaxIter, false, 100);
}

}  // namespace vorlune::ui
