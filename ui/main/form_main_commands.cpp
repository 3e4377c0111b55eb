// TFormMain: saving the map file, the options of this window, and the exit.
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>

#include <QCloseEvent>
#include <QCoreApplication>

#include "maps/map_file.h"
#include "maps/map_files.h"
#include "ui/common/message_box.h"
#include "ui/common/qt_text.h"
#include "ui/main/close_query_dlg.h"
#include "ui/main/form_main.h"
#include "ui/main/zoom_prm_dlg.h"

namespace vorlune::ui {

namespace {
// Nobody answers a box while the desktop ends the program.
void ReportOnStandardError(const std::string& message) { std::fprintf(stderr, "vorlune: %s\n", message.c_str()); }

// Nothing at all stands at the path: no file, folder or link, not even a
// dangling one.
bool NothingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// The five values the palette editor changes.
void CopyColours(const TZoomPrm& from, TZoomPrm& to) {
    to.ColorL = from.ColorL;
    to.ColorS1L = from.ColorS1L;
    to.ColorS1U = from.ColorS1U;
    to.ColorU = from.ColorU;
    to.Separator = from.Separator;
}
}  // namespace

void TFormMain::miFileUpdateMapFileClick(QObject*) {
    if (Scanning()) return;
    FileResult saved = WriteTree();
    if (!saved) ShowErrorBox(Q(saved.message), this);
}

FileResult TFormMain::WriteTree() {
    FileResult saved = SaveMapFile();
    if (saved) FTreeSaveFailing = false;
    return saved;
}

FileResult TFormMain::SaveMapFile() {
    if (FMapFileUnreadable) {
        // the tree on screen is not the one in that file: keep the file's bytes
        std::string movedTo;
        if (FileExists(FMapFileName)) {
            FileResult moved = MoveMapFilesAside(FMapFileName, movedTo);
            if (!moved) return moved;
        }
        FMapFileUnreadable = false;
    }
    return FZoomPrmDlg->SaveMapFile(FMapFileName);
}

void TFormMain::miFileExitClick(QObject*) { close(); }  // no help text: exit always exits

void TFormMain::miOptionUseImageFilesClick(QObject*) {
    if (FMainMode == mmNone) return;
    miOptionUseImageFiles->setChecked(!miOptionUseImageFiles->isChecked());
}

void TFormMain::TreeChanged() {
    if (!FZoomPrmDlg || !FZoomPrmDlg->Tree().Root()) return;
    FileResult saved = WriteTree();
    if (saved) return;
    // a folder that cannot be written stays so for a while: one box, not one per map
    if (!FTreeSaveFailing) ShowErrorBox(Q(saved.message), this);
    FTreeSaveFailing = true;
}

void TFormMain::SaveOnExit(const std::function<void(const std::string&)>& report, bool finishRoot) {
    if (FileResult r = SaveIniFile(); !r) report(r.message);
    TMapNode* root = MapNode(slEntire);
    if (!root) return;  // an exit before the first tick: the map file on disk stays as it is
    const bool rootComputing = FComputing && MapNode(FScanMode) == root;
    if (finishRoot) FinishRootBeforeExit();
    const std::string rootFile = GetImageFileName(root);
    // A stale file under the root's number was never read, so the picture on
    // screen is the root's own all the same. What stands under that name is
    // not: a stale file that could not be removed, or anything else put
    // there, is neither replaced nor written through.
    const bool mayWrite = NothingAt(rootFile) || !FStaleImageFiles.IsStale(rootFile);
    if (!FileExists(rootFile) && mayWrite && FEntireComplete && (finishRoot || !rootComputing)) {
        if (FileResult r = SaveImageFile(slEntire); !r) report(r.message);
    }
    if (FileResult saved = WriteTree(); !saved) report(saved.message);
}

bool TFormMain::FormCloseQuery() {
    // The exit has begun: confirmed, or the desktop ended the program (a
    // signal, the session's end) and nobody is there to answer. All is written.
    if (FExited) return true;
    TimerIdle->stop();  // a computation pauses after its current row
    if (FWorkers) FWorkers->Pause(true);  // a deep map's rows too, after those under way
    if (!FCloseQueryDlg || FCloseQueryDlg->Ask() != QDialog::Accepted || FExited) {
        if (!FExited) {
            if (FWorkers) FWorkers->Pause(false);
            TimerIdle->start();
        }
        return FExited;
    }
    // From here on no tick runs, and a signal waits for these writes.
    FExited = true;
    if (FWorkers) FWorkers->Stop();  // a deep map's rows end while the files are written
    SaveOnExit([this](const std::string& message) { ShowErrorBox(Q(message), this); });
    StopWorkers();
    UpdateMainMenu();
    UpdatePopupMenu();
    UpdateSpeedButton();
    TMapNode* root = MapNode(slEntire);
    if (FCurrentNode) {
        FCurrentNode = nullptr;
        FScanMode = slNone;
        FComputing = false;
        FWaitCursor.reset();
    }
    if (root) FZoomPrmDlg->Tree().Delete(root);  // releases every record of the tree
    return true;
}

void TFormMain::ExitWithoutQuestion() {
    if (FExited) return;
    FExited = true;
    TimerIdle->stop();
    // the palette editor is open: its colours were never committed
    if (FPaletteBefore && FCurrentNode) CopyColours(*FPaletteBefore, FCurrentNode->Data);
    if (FWorkers) FWorkers->Stop();
    SaveOnExit(ReportOnStandardError);
    StopWorkers();
}

void TFormMain::SaveForSession() {
    if (FExited) return;
    // Colours previewed in an open palette editor are not the user's yet:
    // the file gets the committed ones, the editor keeps its preview.
    std::optional<TZoomPrm> preview;
    if (FPaletteBefore && FCurrentNode) {
        preview = FCurrentNode->Data;
        CopyColours(*FPaletteBefore, FCurrentNode->Data);
    }
    SaveOnExit(ReportOnStandardError, /*finishRoot=*/false);
    if (preview) CopyColours(*preview, FCurrentNode->Data);
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // FormClose: the images go with the window; the program ends with it.
    if (FZoomPrmDlg) FZoomPrmDlg->hide();
    QCoreApplication::quit();
}

}  // namespace vorlune::ui
