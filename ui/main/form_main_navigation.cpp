// TFormMain: moving through the tree of maps. Zoom in enters a child (made
// first from the resize box, or chosen as a zoom box), zoom out returns to
// the parent, jump goes to any map. Each move reuses the images already on
// screen and starts the scans that remain.
#include "maps/deep_place.h"
#include "maps/map_file.h"
#include "render/deep/deep_engine.h"
#include "ui/common/message_box.h"
#include "ui/common/qt_text.h"
#include "ui/main/form_main.h"
#include "ui/main/zoom_in_dlg.h"
#include "ui/main/zoom_prm_dlg.h"

namespace vorlune::ui {

void TFormMain::ZoomIn(TMapNode* node) {
    ChangeMainMode(mmZoomIn);
    ChangeCurrentMapNode(node);
    // the map that was current is the new map's parent: the wide view has it
    FMapBmp[slWide]->CopyFrom(*FMapBmp[slCurrent]);
    ImageWide->Draw(*FMapBmp[slWide]);
    BeginScan(slCurrent);
}

void TFormMain::ZoomOut() {
    TMapNode* current = MapNode(slCurrent);
    if (!current || !current->Parent()) return;
    ChangeMainMode(mmZoomOut);
    ChangeCurrentMapNode(current->Parent());
    // the map that was wide is the new current map
    FMapBmp[slCurrent]->CopyFrom(*FMapBmp[slWide]);
    ImageCurrent->Draw(*FMapBmp[slCurrent]);
    UpdateCurrentLabels();
    SrcBmpChanged3D();
    BeginScan(slWide);
}

void TFormMain::JumpTree(TMapNode* node) {
    if (!node) return;
    if (node == MapNode(slCurrent)) {
        ShowErrorBox(QStringLiteral("The distination is the current map."), this);
        return;
    }
    ChangeMainMode(mmJump);
    ChangeCurrentMapNode(node);
    BeginScan(slWide);
}

void TFormMain::miZoomNewZoomBoxClick(QObject*) {
    TMapNode* current = MapNode(slCurrent);
    if (!current || !In(FMainMode, {mmReady, mmSelectZoomBox, mmZoomBoxSelected})) return;
    if (current->ChildCount() < 10) {
        CancelCommand();
        ShowResizeBox();
    } else {
        ShowErrorBox(QStringLiteral("Sorry, Zoom Boxes are limited up to ten. Please nest."), this);
    }
}

void TFormMain::miZoomDisplayZoomBoxClick(QObject*) {
    if (!In(FMainMode, {mmReady, mmNewZoomBox, mmDragZoomBox}) || !CurrentHasChildren()) return;
    CancelCommand();
    ShowZoomBox();
}

void TFormMain::miZoomInClick(QObject*) {
    if (FMainMode == mmZoomBoxSelected) {
        TMapNode* node = FZoomBoxNode[static_cast<size_t>(FSelectedZoomBox)];
        HideZoomBox();
        if (node) ZoomIn(node);
        CancelCommand();
        return;
    }
    if (FMainMode != mmNewZoomBox || !FZoomInDlg) return;

    TMapNode* current = MapNode(slCurrent);
    // The child the box stands for, at any depth: past 80 bits a deep map,
    // from the box as placed. Only past the deep engine's reach is it refused,
    // before the dialog, and the box stays to be made larger.
    TZoomPrm prm = ChildZoomPrmAnyDepth(current->Data, ResizeBoxRect(), ImageCurrent->width(), ImageCurrent->height(),
                                        current->Data.MaxIteration);
    if (prm.Deep && !DeepEngineReaches(*prm.Deep, kMapWidth)) {
        ShowErrorBox(QStringLiteral("これより深いマップは計算できません。ズーム枠を大きくしてください。"), this);
        return;
    }
    // a deep child may be given the deep limits; the proposal is the parent's
    const auto limits = MaxIterationChoices(prm.Deep != nullptr);
    TZoomInDlg& dlg = *FZoomInDlg;
    FillMaxIterationList(dlg.ListBoxMaxIteration, limits);
    dlg.ListBoxMaxIteration->setCurrentRow(MaxIterationIndex(current->Data.MaxIteration, limits));
    // the number the new map will get
    const std::int64_t next = static_cast<std::int64_t>(FZoomPrmDlg->Tree().NextMapNo());
    dlg.EditTitle->setText(QStringLiteral("Map") + QString::number(next));
    for (;;) {
        if (dlg.Execute() != QDialog::Accepted) {
            CancelCommand();
            return;
        }
        // a title the map file cannot hold is refused where it is typed
        const auto problem = TitleProblem(S(dlg.EditTitle->text()));
        if (!problem) break;
        ShowErrorBox(Q(*problem), this);
    }
    HideResizeBox();  // the box keeps its rectangle
    FLastBoxPlaced = ResizeBoxRect();  // a double-click shows the next box at this size
    prm.MaxIteration = MaxIterationAt(dlg.ListBoxMaxIteration->currentRow(), limits);
    TMapNode* node = FZoomPrmDlg->AddZoomPrm(current, S(dlg.EditTitle->text()), prm);
    DisownImageFile(node);
    TreeChanged();
    ZoomIn(node);
    CancelCommand();
}

void TFormMain::FillMaxIterationList(QListWidget* list, std::span<const std::int32_t> limits, int rowHeight) {
    // the eight as "%5d"; the deep limits reach seven digits
    const bool deep = limits.size() > MaxIterationTable.size();
    list->clear();
    for (std::int32_t limit : limits) {
        auto* item = new QListWidgetItem(QString::asprintf(deep ? "%7d" : "%5d", static_cast<int>(limit)), list);
        if (rowHeight > 0) item->setSizeHint(QSize(0, rowHeight));
    }
}

void TFormMain::miZoomOutClick(QObject*) {
    if (FMainMode != mmReady) return;
    CancelCommand();
    ZoomOut();
}

void TFormMain::miZoomJumpToEntireClick(QObject*) {
    if (FMainMode != mmReady) return;
    CancelCommand();
    JumpTree(MapNode(slEntire));
}

void TFormMain::miZoomAbortClick(QObject*) {
    if (In(FMainMode, {mmNewZoomBox, mmDragZoomBox, mmSelectZoomBox, mmZoomBoxSelected})) CancelCommand();
}

}  // namespace vorlune::ui
