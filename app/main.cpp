// Vorlune: start-up. The settings file and the help text file, then the
// splash, then the windows in their order; the first tick of the main
// window's timer builds the tree of maps and starts the entire map.
#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>

#include "app/exit_signals.h"
#include "app/form_splash.h"
#include "app/program_windows.h"
#include "platform/file_folders.h"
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
    QGuiApplication::setDesktopFileName(QStringLiteral(VORLUNE_APP_ID));  // its desktop entry

    // The user's files: the program's folder for a program run from a
    // folder of the user's, the data folder (~/.local/share/vorlune) for an
    // installed one, which reads its help texts from the installation's
    // share/vorlune/ (platform/file_folders.h has the rule). In either,
    // X.ini holds the settings of the program X. Both readers outlive every
    // window.
    const QString program = QApplication::applicationFilePath();
    const TFileFolders folders = FindFileFolders(S(program));
    const QString folder = Q(folders.Folder);
    InstallFontSubstitutes();
    if (folders.DataFolder) {
        if (const FileResult made = MakeFolders(folders.Folder); !made) {
            ShowErrorBox(QStringLiteral("ファイルを保存するフォルダーを作成できません。\n") + folder + "\n" +
                         Q(made.message) + QStringLiteral("\nHOME と XDG_DATA_HOME の設定を確かめてください。"));
            return 1;
        }
    }

    // One program per folder: two would each write their own tree over the
    // other's. A second start says so and ends before it reads or writes
    // any file of the folder.
    TFolderLock folderLock;
    if (folderLock.Acquire(folders.Folder) == TFolderLock::TResult::Busy) {
        ShowErrorBox(
            QStringLiteral("このフォルダーでは Vorlune がすでに起動しています。\n"
                           "起動しているほうのウィンドウをお使いください。"));
        return 1;
    }
    // what writers killed while their new file had a name left behind
    RemoveStaleTemporaries(folders.Folder);

    TIniFile iniFile(S(folder + QFileInfo(program).completeBaseName() + ".ini"));
    const TIniFile helpFile(folders.HelpFile);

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
    // runs on; a later close asks as ever. The session's end itself closes
    // the program as a signal does, without the question.
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, formMain,
        [formMain](QSessionManager&) { formMain->SaveForSession(); }, Qt::DirectConnection);
    TSessionEnd sessionEnd([formMain] {
        formMain->ExitWithoutQuestion();
        QCoreApplication::exit(0);  // also should a window refuse to close
    });

    windows.FormMain->show();
    splash->raise();
    return app.exec();
}
