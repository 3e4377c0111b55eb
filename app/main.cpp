// Vorlune: start-up. The settings file and the help text file, then the
// splash, then the windows in their order; the first tick of the main
// window's timer builds the tree of maps and starts the entire map.
#include <QApplication>
#include <QFileInfo>

#include "app/form_splash.h"
#include "app/ini_file.h"
#include "app/program_windows.h"
#include "ui/common/fonts.h"
#include "ui/common/qt_text.h"

using namespace vorlune;
using namespace vorlune::ui;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);  // the main window's exit ends the program

    // The program's folder holds its files: X is the program, X.ini its
    // settings, X.hlp its help texts. Both readers outlive every window.
    const QString program = QApplication::applicationFilePath();
    const QFileInfo info(program);
    const QString folder = info.absolutePath() + "/";
    TIniFile iniFile(S(folder + info.completeBaseName() + ".ini"));
    const TIniFile helpFile(S(folder + info.completeBaseName() + ".hlp"));

    InstallFontSubstitutes();
    auto* splash = new TFormSplash();
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    // the nine windows in their order, the main window first
    TProgramWindows windows = CreateProgramWindows(folder, &iniFile, &helpFile);
    windows.FormMain->LoadIniFile();
    windows.FormMain->show();
    splash->raise();
    return app.exec();
}
