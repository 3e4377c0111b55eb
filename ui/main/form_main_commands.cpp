// TFormMain: saving the map file, the options of this window, and the exit.
#include <QCloseEvent>
#include <QCoreApplication>

#include "maps/map_file.h"
#include "ui/common/message_box.h"
#include "ui/common/qt_text.h"
#include "ui/main/close_query_dlg.h"
#include "ui/main/form_main.h"
#include "ui/main/zoom_prm_dlg.h"

namespace vorlune::ui {

void TFormMain::miFileUpdateMapFileClick(QObject* sender) {
    if (IsHelpMode()) {
        DisplayHelp(sender);
        return;
    }
    if (Scanning()) return;
    FileResult saved = SaveMapFile();
    if (!saved) ShowErrorBox(Q(saved.message), this);
}

FileResult TFormMain::SaveMapFile() {
    if (FMapFileUnreadable) {
        // the tree on screen is not the one in that file: keep the file's bytes
        std::string movedTo;
        if (FileExists(FMapFileName)) {
            FileResult moved = MoveAside(FMapFileName, movedTo);
            if (!moved) return moved;
        }
        FMapFileUnreadable = false;
    }
    return FZoomPrmDlg->SaveMapFile(FMapFileName);
}

void TFormMain::miFileExitClick(QObject*) { close(); }  // no help text: exit always exits

void TFormMain::miOptionUseImageFilesClick(QObject* sender) {
    if (IsHelpMode()) {
        DisplayHelp(sender);
        return;
    }
    if (FMainMode == mmNone) return;
    miOptionUseImageFiles->setChecked(!miOptionUseImageFiles->isChecked());
}

bool TFormMain::FormCloseQuery() {
    TimerIdle->stop();  // a computation pauses after its current row
    if (!FCloseQueryDlg || FCloseQueryDlg->Ask() != QDialog::Accepted) {
        TimerIdle->start();
        return false;
    }
    SaveIniFile();
    TMapNode* root = MapNode(slEntire);
    if (root) {
        FinishEntireBeforeExit();
        const std::string rootFile = GetImageFileName(root);
        if (!FileExists(rootFile) && FEntireComplete) {
            FileResult written = FMapBmp[slEntire]->SaveToFile(rootFile);
            if (!written) ShowErrorBox(Q(written.message), this);
        }
        // An exit before the first tick has no tree yet: the map file on disk
        // is kept as it is.
        FileResult saved = SaveMapFile();
        if (!saved) ShowErrorBox(Q(saved.message), this);
    }
    UpdateMainMenu();
    UpdatePopupMenu();
    UpdateSpeedButton();
    if (FCurrentNode) {
        FCurrentNode = nullptr;
        FScanMode = slNone;
        FComputing = false;
        FWaitCursor.reset();
    }
    if (root) FZoomPrmDlg->Tree().Delete(root);  // releases every record of the tree
    return true;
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
