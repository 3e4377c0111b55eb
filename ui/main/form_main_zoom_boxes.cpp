// TFormMain: the children of the current map as zoom boxes, and the guides
// that mark the current map on the Entire and Wide maps.
#include "ui/main/form_main.h"
#include "ui/main/zoom_prm_dlg.h"

namespace vorlune::ui {

namespace {
const QColor kWhitePen(255, 255, 255);
const QColor kSelectedPen(255, 0, 0);

void Place(TShape* shape, const TBoxRect& r) { shape->setGeometry(r.Left, r.Top, r.Width, r.Height); }
}  // namespace

// A missing node gives no rectangle, which callers treat as nowhere to draw. The image is
// dereferenced unchecked, so it must exist; its pixel size sets the scale of the result.
std::optional<TRect> TFormMain::GetZoomBoxRect(const TMapNode* outer, const TMapNode* inner,
                                               const TMapImage* image) const {
    if (!outer || !inner) return std::nullopt;
    return vorlune::GetZoomBoxRect(outer->Data, inner->Data, image->width(), image->height());
}

// Slots 1 to 10 take the current map's children in order: with three children, slots 4 to 10 get
// nullptr, and an eleventh child gets no slot. Unused shapes are not hidden here, which is left to
// HideZoomBox.
void TFormMain::ShowZoomBox() {
    FSelectedZoomBox = 0;
    TMapNode* current = MapNode(slCurrent);
    int child = 0;
    for (int i = 1; i <= 10; ++i) {
        TMapNode* node = current && child < current->ChildCount() ? current->Child(child++) : nullptr;
        FZoomBoxNode[i] = node;
        TShape* shape = FZoomBoxShape[i];
        // ZoomBoxMouseDown reads the slot number back from here; numbering starts at 1 because 0
        // in FSelectedZoomBox means no selection.
        shape->Tag = i;
        if (!node) continue;
        // A child whose rectangle cannot be placed (a broken hand-edited
        // span or corner) keeps its number but shows no box.
        if (auto r = GetZoomBoxRect(current, node, ImageCurrent)) {
            Place(shape, VisibleGuide(ZoomBoxShapeRect(*r)));
            shape->SetPenColor(kWhitePen);
            shape->show();
        }
    }
    ChangeMainMode(mmSelectZoomBox);
}

void TFormMain::HideZoomBox() {
    for (int i = 1; i <= 10; ++i) {
        FZoomBoxShape[i]->hide();
        FZoomBoxShape[i]->Tag = 0;
        // Dropped with the boxes, so that no slot keeps pointing at a map deleted later.
        FZoomBoxNode[i] = nullptr;
    }
    FSelectedZoomBox = 0;
    ChangeMainMode(mmReady);
}

void TFormMain::ZoomBoxMouseDown(TShape* sender) {
    if (FMainMode != mmSelectZoomBox && FMainMode != mmZoomBoxSelected) return;
    // Whitening all ten first leaves at most one red box when the selection moves from one to
    // another.
    for (int i = 1; i <= 10; ++i) FZoomBoxShape[i]->SetPenColor(kWhitePen);
    sender->SetPenColor(kSelectedPen);
    FSelectedZoomBox = sender->Tag;
    ChangeMainMode(mmZoomBoxSelected);
}

void TFormMain::ShowGuideEntire() {
    TMapNode* current = MapNode(slCurrent);
    if (!current || current->Level() == 0) {
        HideGuideEntire();
        return;
    }
    // Measured directly against the Entire map, however many levels lie between; ShowGuideWide
    // measures against the parent instead.
    const auto r = GetZoomBoxRect(MapNode(slEntire), current, ImageEntire);
    if (!r) {
        HideGuideEntire();  // nowhere to point
        return;
    }
    const TEntireGuide g = EntireGuidePosition(*r, EntireGuideLineH->width(), EntireGuideLineV->height());
    EntireGuideLineH->move(g.HLeft, g.HTop);
    EntireGuideLineV->move(g.VLeft, g.VTop);
    EntireGuideLineH->show();
    EntireGuideLineV->show();
}

void TFormMain::HideGuideEntire() {
    EntireGuideLineH->hide();
    EntireGuideLineV->hide();
}

void TFormMain::ShowGuideWide() {
    TMapNode* current = MapNode(slCurrent);
    if (!current || !current->Parent()) return;
    const auto r = GetZoomBoxRect(current->Parent(), current, ImageWide);
    if (!r) {
        HideGuideWide();
        return;
    }
    // VisibleGuide is applied last, to the finished frame, as ShowZoomBox does for its boxes.
    Place(WideGuideBox, VisibleGuide(WideGuideFrame(*r)));
    WideGuideBox->show();
}

void TFormMain::HideGuideWide() { WideGuideBox->hide(); }

}  // namespace vorlune::ui
