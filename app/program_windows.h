// The program's nine windows, made in their fixed order and connected to one
// another. The program and the windows' tests build them through this one
// function, so the tests see the order the program has.
#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QWidget>

#include "platform/ini_file.h"
#include "ui/auxiliary/edit_palette_dlg.h"
#include "ui/auxiliary/help_intro_dlg.h"
#include "ui/auxiliary/help_mode_dlg.h"
#include "ui/auxiliary/view3d_dlg.h"
#include "ui/main/about_box.h"
#include "ui/main/close_query_dlg.h"
#include "ui/main/form_main.h"
#include "ui/main/zoom_in_dlg.h"
#include "ui/main/zoom_prm_dlg.h"

namespace vorlune::ui {

// The members go in reverse order, so the main window is the last to go.
struct TProgramWindows {
    std::unique_ptr<TFormMain> FormMain;
    TCloseQueryDlg* CloseQueryDlg = nullptr;  // owned by the main window
    TAboutBox* AboutBox = nullptr;            // owned by the main window
    std::unique_ptr<TZoomPrmDlg> ZoomPrmDlg;
    TZoomInDlg* ZoomInDlg = nullptr;  // owned by the main window
    std::unique_ptr<TView3DDlg> View3DDlg;
    TEditPaletteDlg* EditPaletteDlg = nullptr;  // owned by the main window
    std::unique_ptr<THelpModeDlg> HelpModeDlg;
    std::unique_ptr<THelpIntroDlg> HelpIntroDlg;
};

// Makes the windows in their order, the main window first, and connects them.
// `programFolder` ends with "/". The settings file and the help text file
// exist before the first window and outlive the last. `created` hears of
// each window as soon as it is made. Nothing is read from the settings yet:
// that is the main window's LoadIniFile, once every window exists.
TProgramWindows CreateProgramWindows(const QString& programFolder, TIniFile* iniFile, const TIniFile* helpFile,
                                     const std::function<void(QWidget*)>& created = {});

}  // namespace vorlune::ui
