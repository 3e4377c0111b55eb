// TFormMain: the auxiliary windows it drives: the map window, the 3D view,
// the palette editor, the two help windows and the about box, the callbacks
// through which they reach the main window, and help mode's way to the help
// window.
#include "ui/auxiliary/edit_palette_dlg.h"
#include "ui/auxiliary/help_intro_dlg.h"
#include "ui/auxiliary/help_mode_dlg.h"
#include "ui/auxiliary/view3d_dlg.h"
#include "ui/common/placement.h"
#include "ui/main/about_box.h"
#include "ui/main/form_main.h"
#include "ui/main/zoom_prm_dlg.h"

namespace vorlune::ui {

namespace {

// Shows a window where the user can see it: out of the minimized state, raised.
void BringUp(QWidget* window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
}

// The show-or-hide commands: a window shown normally is hidden; a hidden or
// minimized one is shown in its normal state and raised.
void ToggleWindow(QWidget* window) {
    if (window->isVisible() && !window->isMinimized()) {
        window->close();  // hidden, not destroyed
        return;
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

void TFormMain::SetView3DDlg(TView3DDlg* dlg) {
    FView3DDlg = dlg;
    if (!dlg) return;
    dlg->IsHelpMode = [this] { return IsHelpMode(); };
    dlg->DisplayHelp = [this](QObject* sender) { DisplayHelp(sender); };
}

void TFormMain::SetEditPaletteDlg(TEditPaletteDlg* dlg) {
    FEditPaletteDlg = dlg;
    if (!dlg) return;
    dlg->CurrentPrm = [this]() -> TZoomPrm* { return FCurrentNode ? &FCurrentNode->Data : nullptr; };
    dlg->CurrentBmp = [this]() -> const TBmp256* { return FMapBmp[slCurrent].get(); };
    dlg->ChangeCurrentMapPaletteTemporary = [this] { ChangeCurrentMapPaletteTemporary(); };
    dlg->IsHelpMode = [this] { return IsHelpMode(); };
    dlg->DisplayHelp = [this](QObject* sender) { DisplayHelp(sender); };
    dlg->HelpModeItem = miEditPalette;
}

void TFormMain::SetHelpModeDlg(THelpModeDlg* dlg) {
    FHelpModeDlg = dlg;
    if (!dlg) {
        SetDisplayHelp(nullptr);
        return;
    }
    SetDisplayHelp([dlg](QObject* sender) { dlg->DisplayHelp(sender); });
    dlg->HelpModeClick = [this](QObject* sender) { miHelpModeClick(sender); };
}

void TFormMain::SrcBmpChanged3D() {
    if (FView3DDlg) FView3DDlg->SrcBmpChanged(*FMapBmp[slCurrent]);
}

void TFormMain::SetTreeEnabled(bool enabled) {
    // no selection, editing or jump, and no turning of the relief, while a
    // map is computed
    if (FZoomPrmDlg) FZoomPrmDlg->TreeView->setEnabled(enabled);
    if (FView3DDlg) FView3DDlg->PanelSwitches->setEnabled(enabled);
}

// In help mode the window comes up without its command, so that its parts
// can be clicked for help.
void TFormMain::ShowMapWindowForHelp(QObject*) { BringUp(FZoomPrmDlg); }

void TFormMain::Show3DWindowForHelp(QObject*) {
    if (FView3DDlg) BringUp(FView3DDlg);
}

void TFormMain::ShowAboutBoxForHelp(QObject*) {
    if (!FAboutBox) return;
    FAboutBox->LabelVersion->setText("Ver. 1.00");
    FAboutBox->LabelVersion->adjustSize();
    CenterOnScreen(FAboutBox);  // where the modal box stands
    FAboutBox->show();          // without modality
}

void TFormMain::miOptionDisplayMapWindowClick(QObject*) {
    if (FMainMode == mmNone || Scanning()) return;
    ToggleWindow(FZoomPrmDlg);
}

void TFormMain::miOptionDisplay3DWindowClick(QObject*) {
    if (!FView3DDlg) return;
    if (FMainMode == mmNone || Scanning()) return;
    ToggleWindow(FView3DDlg);
}

void TFormMain::miHelpIntroductionClick(QObject*) {
    // no help-mode test: the introduction is read beside help mode, which stays
    if (!FHelpIntroDlg) return;
    BringUp(FHelpIntroDlg);  // also out of the minimized state
    FHelpIntroDlg->activateWindow();
}

void TFormMain::miHelpModeClick(QObject* sender) {
    if (IsHelpMode()) {
        if (FHelpModeDlg) FHelpModeDlg->hide();
        // shown for help only, without its command: it goes with help mode
        if (FEditPaletteDlg && FEditPaletteDlg->isVisible()) FEditPaletteDlg->hide();
        ChangeMainMode(mmReady);
        return;
    }
    // The close box of a help window left open outside help mode only closes
    // it; help mode begins only from the command, and only in mmReady.
    if (FMainMode != mmReady || (FHelpModeDlg && sender == FHelpModeDlg)) return;
    ChangeMainMode(mmHelpMode);
    if (FHelpModeDlg) FHelpModeDlg->show();
    DisplayHelp(miHelpMode);
}

void TFormMain::miHelpAboutClick(QObject*) {
    if (!FAboutBox) return;
    FAboutBox->LabelVersion->setText("Ver. 1.00");
    FAboutBox->LabelVersion->adjustSize();
    FAboutBox->Execute();
}

void TFormMain::DisplayHelp(QObject* sender) {
    if (FDisplayHelp) FDisplayHelp(sender);
}

void TFormMain::ClickToHelp(QObject* sender) {
    if (IsHelpMode()) DisplayHelp(sender);
}

}  // namespace vorlune::ui
