// Vorlune: start-up. The settings file, then the splash, then the windows in
// their order; the first tick of the main window's timer builds the tree of
// maps and starts the entire map.
#include <QApplication>
#include <QFileInfo>

#include "app/form_splash.h"
#include "app/ini_file.h"
#include "ui/common/fonts.h"
#include "ui/common/qt_text.h"
#include "ui/auxiliary/edit_palette_dlg.h"
#include "ui/auxiliary/view3d_dlg.h"
#include "ui/main/about_box.h"
#include "ui/main/close_query_dlg.h"
#include "ui/main/form_main.h"
#include "ui/main/zoom_in_dlg.h"
#include "ui/main/zoom_prm_dlg.h"

using namespace vorlune;
using namespace vorlune::ui;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);  // the main window's exit ends the program

    // The program's folder holds its files: X is the program, X.ini its settings.
    const QString program = QApplication::applicationFilePath();
    const QFileInfo info(program);
    const QString folder = info.absolutePath() + "/";
    const QString iniPath = folder + info.completeBaseName() + ".ini";
    TIniFile iniFile(S(iniPath));

    InstallFontSubstitutes();
    auto* splash = new TFormSplash();
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    // the windows in their order, the main window first
    TFormMain formMain(folder, &iniFile);
    TCloseQueryDlg closeQueryDlg(&formMain);
    TAboutBox aboutBox(&formMain);
    TZoomPrmDlg zoomPrmDlg(&formMain, &iniFile);
    TZoomInDlg zoomInDlg(&formMain);
    TView3DDlg view3DDlg(&iniFile);
    TEditPaletteDlg editPaletteDlg(&iniFile, &formMain);
    formMain.SetZoomPrmDlg(&zoomPrmDlg);
    formMain.SetZoomInDlg(&zoomInDlg);
    formMain.SetAboutBox(&aboutBox);
    formMain.SetView3DDlg(&view3DDlg);
    formMain.SetEditPaletteDlg(&editPaletteDlg);
    formMain.SetCloseQueryDlg(&closeQueryDlg);
    formMain.LoadIniFile();
    formMain.show();
    splash->raise();
    return app.exec();
}
