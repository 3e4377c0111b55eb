// Vorlune: start-up. The settings file and the help text file, then the
// splash, then the windows in their order; the first tick of the main
// window's timer builds the tree of maps and starts the entire map.
#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>

#include "app/exit_signals.h"
#include "app/form_splash.h"
#include "app/program_windows.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/ini_file.h"
#include "ui/common/fonts.h"
#include "ui/common/message_box.h"
#include "ui/common/qt_text.h"
#include "ui/common/qt_translation.h"

using namespace vorlune;
using namespace vorlune::ui;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);  // the main window's exit ends the program
    InstallQtJapanese();  // Qt's own buttons and menus in the program's language

    // The program's folder holds its files: X is the program, X.ini its
    // settings, X.hlp its help texts. Both readers outlive every window.
    const QString program = QApplication::applicationFilePath();
    const QFileInfo info(program);
    const QString folder = info.absolutePath() + "/";
    InstallFontSubstitutes();

    // One program per folder: two would each write their own tree over the
    // other's. A second start says so and ends before it reads or writes
    // any file of the folder.
    TFolderLock folderLock;
    if (folderLock.Acquire(S(folder)) == TFolderLock::TResult::Busy) {
        ShowErrorBox(
            QStringLiteral("このフォルダーでは Vorlune がすでに起動しています。\n"
                           "起動しているほうのウィンドウをお使いください。"));
        return 1;
    }
    // what writers killed while their new file had a name left behind
    RemoveStaleTemporaries(S(folder));

    TIniFile iniFile(S(folder + info.completeBaseName() + ".ini"));
    const TIniFile helpFile(S(folder + info.completeBaseName() + ".hlp"));

    auto* splash = new TFormSplash();
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    // the nine windows in their order, the main window first
    TProgramWindows windows = CreateProgramWindows(folder, &iniFile, &helpFile);
    windows.FormMain->LoadIniFile();

    // The signals that end a program write what a confirmed exit writes,
    // without the question (nobody is there to answer it), and the program
    // ends. Every event loop returns, a modal dialog's included.
    TFormMain* formMain = windows.FormMain.get();
    TExitSignals exitSignals([formMain](int) {
        formMain->ExitWithoutQuestion();
        QCoreApplication::exit(0);
    });
    // The session manager's request comes at log-out, but also for a
    // checkpoint of a session that goes on: the same writes, and the program
    // runs on; the session's end then closes it without the question.
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, formMain,
        [formMain](QSessionManager&) { formMain->SaveForSession(); }, Qt::DirectConnection);

    windows.FormMain->show();
    splash->raise();
    return app.exec();
}
