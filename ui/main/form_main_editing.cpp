// TFormMain: editing the current map: its title and iteration limit in place,
// deleting a zoom box with everything below it, its palette, and copying it
// to the clipboard; the palette operations that preview and commit colours.
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <unistd.h>

#include "maps/map_file.h"
#include "render/palette.h"
#include "ui/auxiliary/edit_palette_dlg.h"
#include "ui/auxiliary/view3d_dlg.h"
#include "ui/common/message_box.h"
#include "ui/common/qt_text.h"
#include "ui/common/seams.h"
#include "ui/main/form_main.h"
#include "ui/main/zoom_prm_dlg.h"

namespace vorlune::ui {

// ---- Title and iteration limit in place -----------------------------------

void TFormMain::miEditTitleClick(QObject*) {
    if (FMainMode != mmReady || !FCurrentNode) return;
    ChangeMainMode(mmEditTitle);
    EditTitle->setText(Q(FCurrentNode->Text));
    EditTitle->show();
    EditTitle->raise();
    PanelOkCancel->show();
    EditTitle->setFocus();
    EditTitle->selectAll();
}

void TFormMain::miEditChangeMaxIterationClick(QObject*) {
    if (FMainMode != mmReady || !FCurrentNode) return;
    // A deep map offers the deep limits too; the list then grows upwards
    // from its bottom edge, so that all fifteen show.
    const bool deep = FCurrentNode->Data.Deep != nullptr;
    if (deep != FLimitListDeep) {
        const auto limits = MaxIterationChoices(deep);
        FillMaxIterationList(ListBoxMaxIteration, limits, kLimitRowHeight);
        const QRect r = ListBoxMaxIteration->geometry();
        const int height = static_cast<int>(limits.size()) * kLimitRowHeight + 4;
        ListBoxMaxIteration->setGeometry(r.left(), r.bottom() + 1 - height, r.width(), height);
        FLimitListDeep = deep;
    }
    const int index = MaxIterationIndex(FCurrentNode->Data.MaxIteration, MaxIterationChoices(deep));
    ChangeMainMode(mmChangeMaxIteration);
    ListBoxMaxIteration->setCurrentRow(index);
    ListBoxMaxIteration->show();
    ListBoxMaxIteration->raise();
    PanelOkCancel->show();
    ListBoxMaxIteration->setFocus();
}

void TFormMain::ButtonOkClick() {
    if (FMainMode == mmEditTitle) {
        const std::string title = S(EditTitle->text());
        if (auto problem = TitleProblem(title)) {
            // a title the map file cannot hold: the field stays open to mend it
            ShowErrorBox(Q(*problem), this);
            EditTitle->setFocus();
            return;
        }
        FZoomPrmDlg->SetTitle(FCurrentNode, title);
        TreeChanged();
        EditTitle->hide();
        UpdateCurrentLabels();
        if (FView3DDlg) FView3DDlg->update();
        ChangeMainMode(mmReady);
    } else if (FMainMode == mmChangeMaxIteration) {
        ListBoxMaxIteration->hide();
        const int limit = MaxIterationAt(ListBoxMaxIteration->currentRow(), MaxIterationChoices(FLimitListDeep));
        if (limit == FCurrentNode->Data.MaxIteration) {
            ButtonCancelClick();  // the same limit again: nothing to compute
            return;
        }
        // the old image no longer matches the map (a missing file is no error)
        ::unlink(GetImageFileName(FCurrentNode).c_str());
        FCurrentNode->Data.MaxIteration = limit;
        BeginScan(slCurrent);  // the mode stays until the computation ends
        TreeChanged();         // a failure's box comes with the computation under way
    }
    PanelOkCancel->hide();
}

void TFormMain::ButtonCancelClick() {
    if (FMainMode == mmEditTitle) {
        EditTitle->hide();
    } else if (FMainMode == mmChangeMaxIteration) {
        ListBoxMaxIteration->hide();
    }
    PanelOkCancel->hide();
    ChangeMainMode(mmReady);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (DiveEvent(watched, event)) return true;
    if (event->type() == QEvent::MouseButtonPress && FPassiveControls.count(watched) && IsHelpMode() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Help mode shows what the panel, label or map is. The press stops
        // here: passed on, it would reach the panel behind the label, whose
        // text would replace the label's.
        ClickToHelp(watched);
        return true;
    }
    if (event->type() == QEvent::KeyPress && (watched == ButtonOk || watched == ButtonCancel) &&
        PanelOkCancel->isVisible()) {
        // OK is the window's default button and Cancel its cancel button,
        // also when one of them has the focus
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == ButtonCancel) {
                ButtonCancelClick();
            } else {
                ButtonOkClick();
            }
            return true;
        }
        if (key == Qt::Key_Escape) {
            ButtonCancelClick();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == EditTitle || watched == ListBoxMaxIteration)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool editing = (watched == EditTitle && FMainMode == mmEditTitle) ||
                             (watched == ListBoxMaxIteration && FMainMode == mmChangeMaxIteration);
        if (editing) {
            // Enter confirms and Ctrl+Z cancels; Escape reaches Cancel as the
            // window's cancel button
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                ButtonOkClick();
                return true;
            }
            if ((key->key() == Qt::Key_Z && key->modifiers() == Qt::ControlModifier) || key->key() == Qt::Key_Escape) {
                ButtonCancelClick();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Deleting a zoom box ---------------------------------------------------

void TFormMain::DeleteImageFiles(const TMapNode* node) {
    // Tree order without recursion: a subtree may be a hundred thousand deep.
    std::vector<const TMapNode*> pending{node};
    while (!pending.empty()) {
        const TMapNode* n = pending.back();
        pending.pop_back();
        ::unlink(GetImageFileName(n).c_str());  // a missing file is no error
        for (int i = n->ChildCount() - 1; i >= 0; --i) pending.push_back(n->Child(i));
    }
}

void TFormMain::miEditDeleteZoomBoxClick(QObject*) {
    if (FMainMode != mmZoomBoxSelected) return;
    TMapNode* node = FZoomBoxNode[static_cast<size_t>(FSelectedZoomBox)];
    if (!node) return;
    ChangeMainMode(mmDeleteZoomBox);
    if (!ShowConfirmBox(QStringLiteral("このズーム枠を削除しますか？"), this)) {
        ChangeMainMode(mmZoomBoxSelected);
        return;
    }
    DeleteImageFiles(node);
    // the shapes forget the node before it goes
    for (auto& n : FZoomBoxNode) n = nullptr;
    FZoomPrmDlg->DeleteZoomPrm(node);
    TreeChanged();
    HideZoomBox();
    if (CurrentHasChildren()) {
        ShowZoomBox();
    } else {
        ChangeMainMode(mmReady);
    }
}

// ---- Palette ------------------------------------------------------------------

void TFormMain::SetPalette(TMapSlot slot) {
    if (TMapNode* node = MapNode(slot)) vorlune::SetPalette(*FMapBmp[slot], node->Data);
}

void TFormMain::ChangeCurrentMapPaletteTemporary() {
    SetPalette(slCurrent);
    ImageCurrent->Draw(*FMapBmp[slCurrent]);
    SrcBmpChanged3D();
}

void TFormMain::CurrentMapPaletteChanged() {
    SetPalette(slCurrent);
    ImageCurrent->Draw(*FMapBmp[slCurrent]);
    if (MapNode(slCurrent) == MapNode(slEntire)) {
        FMapBmp[slEntire]->CopyFrom(*FMapBmp[slCurrent]);
        ImageEntire->Draw(*FMapBmp[slEntire]);
    }
    SrcBmpChanged3D();
    // Without the option no new file is made, but one already there is
    // rewritten, not removed: it is read at the next start either way, and
    // the computed picture stays in it at the cost of one write.
    if (FCurrentNode && (UseImageFiles() || FileExists(GetImageFileName(FCurrentNode)))) {
        if (FileResult written = SaveImageFile(slCurrent); !written) ShowErrorBox(Q(written.message), this);
    }
}

void TFormMain::ShowPaletteEditorForHelp(QObject*) {
    if (FEditPaletteDlg) FEditPaletteDlg->show();  // without its command: its parts can be clicked for help
}

void TFormMain::miEditPaletteClick(QObject*) {
    if (FMainMode != mmReady || !FCurrentNode || !FEditPaletteDlg) return;
    ChangeMainMode(mmChangePalette);
    TZoomPrm& p = FCurrentNode->Data;
    const TZoomPrm before = p;
    FPaletteBefore = before;
    const int result = Seams().EditPalette ? Seams().EditPalette(*FEditPaletteDlg) : FEditPaletteDlg->exec();
    FPaletteBefore.reset();
    if (result == QDialog::Accepted && !FExited) {
        CurrentMapPaletteChanged();
        TreeChanged();
    } else {
        p.ColorL = before.ColorL;
        p.ColorS1L = before.ColorS1L;
        p.ColorS1U = before.ColorS1U;
        p.ColorU = before.ColorU;
        p.Separator = before.Separator;
        ChangeCurrentMapPaletteTemporary();
    }
    ChangeMainMode(mmReady);
}

// ---- Clipboard -------------------------------------------------------------------

void TFormMain::miEditCopyToClipboardClick(QObject*) {
    if (Scanning()) return;
    // the current map as shown: 384 x 320 pixels of 32 bits
    QGuiApplication::clipboard()->setImage(ImageCurrent->Picture());
}

}  // namespace vorlune::ui
