/*
 * Creates the program's windows and connects them. The main window comes first because several of
 * the others take it in their constructors; once the rest exist, it receives pointers to them
 * through its setters. The returned structure owns the windows made with make_unique.
 */
#include "app/program_windows.h"

namespace vorlune::ui {

TProgramWindows CreateProgramWindows(const QString& programFolder, TIniFile* iniFile, const TIniFile* helpFile,
                                     const std::function<void(QWidget*)>& created) {
    // Runs right after a window's construction and before the setters below, so `created` sees
    // windows that are not yet connected. An empty function is skipped.
    const auto made = [&](QWidget* window) {
        if (created) created(window);
    };
    TProgramWindows w;
    w.FormMain = std::make_unique<TFormMain>(programFolder, iniFile);
    made(w.FormMain.get());
    w.CloseQueryDlg = new TCloseQueryDlg(w.FormMain.get());
    made(w.CloseQueryDlg);
    w.AboutBox = new TAboutBox(w.FormMain.get());
    made(w.AboutBox);
    w.ZoomPrmDlg = std::make_unique<TZoomPrmDlg>(w.FormMain.get(), iniFile);
    made(w.ZoomPrmDlg.get());
    w.ZoomInDlg = new TZoomInDlg(w.FormMain.get());
    made(w.ZoomInDlg);
    w.View3DDlg = std::make_unique<TView3DDlg>(iniFile);
    made(w.View3DDlg.get());
    w.EditPaletteDlg = new TEditPaletteDlg(iniFile, w.FormMain.get());
    made(w.EditPaletteDlg);
    w.HelpModeDlg = std::make_unique<THelpModeDlg>(helpFile);
    made(w.HelpModeDlg.get());
    w.HelpIntroDlg = std::make_unique<THelpIntroDlg>(helpFile);
    made(w.HelpIntroDlg.get());

    TFormMain& main = *w.FormMain;
    main.SetZoomPrmDlg(w.ZoomPrmDlg.get());
    main.SetZoomInDlg(w.ZoomInDlg);
    main.SetAboutBox(w.AboutBox);
    main.SetView3DDlg(w.View3DDlg.get());
    main.SetEditPaletteDlg(w.EditPaletteDlg);
    main.SetCloseQueryDlg(w.CloseQueryDlg);
    main.SetHelpModeDlg(w.HelpModeDlg.get());
    main.SetHelpIntroDlg(w.HelpIntroDlg.get());
    // Has to follow the creation of these four windows, since the list takes their pointers as
    // they are now.
    w.HelpModeDlg->SetHelpWindows({w.FormMain.get(), w.ZoomPrmDlg.get(), w.View3DDlg.get(), w.EditPaletteDlg});
    // Returning the structure moves the owning pointers but not the windows themselves, so the
    // addresses handed out above stay valid.
    return w;
}

}  // namespace vorlune::ui
