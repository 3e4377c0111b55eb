// The program's windows built as the program builds them, in a temporary
// program folder, with the timer stopped so that a test drives every tick.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/program_windows.h"
#include "platform/ini_file.h"
#include "render/image_cache.h"
#include "test_support.h"
#include "ui/auxiliary/edit_palette_dlg.h"
#include "ui/auxiliary/view3d_dlg.h"
#include "ui/common/message_box.h"
#include "ui/common/qt_text.h"
#include "ui/common/seams.h"
#include "ui/main/about_box.h"
#include "ui/main/close_query_dlg.h"
#include "ui/main/form_main.h"
#include "ui/main/zoom_in_dlg.h"
#include "ui/main/zoom_prm_dlg.h"

namespace vorlune::ui::test {

// The named menu items are enabled (`on`) or disabled (`off`).
inline void ExpectEnabled(TFormMain& form, std::initializer_list<const char*> on,
                          std::initializer_list<const char*> off) {
    for (const char* name : on) {
        auto* action = form.findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_TRUE(action->isEnabled()) << name;
    }
    for (const char* name : off) {
        auto* action = form.findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_FALSE(action->isEnabled()) << name;
    }
}

// The cache file's bytes of a map as the core computes it.
inline std::string RenderedBytes(const TZoomPrm& prm) {
    auto bmp = std::make_unique<TBmp256>();
    RenderMap(prm, *bmp);
    return bmp->ToFileBytes();
}

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSeams();
        Seams().ErrorBox = [this](const QString& text) { errors.push_back(S(text)); };
        Seams().CloseQuery = [this](QDialog&) { return exitAnswer; };
        Seams().ZoomIn = [this](QDialog& dlg) {
            return zoomInAnswer ? zoomInAnswer(static_cast<TZoomInDlg&>(dlg)) : int(QDialog::Accepted);
        };
    }

    // Every seam goes, whatever a test set and however it ended, and the
    // windows go in the program's order, the main window last.
    void TearDown() override {
        {
            // goes out of scope as in the program: its members in reverse order
            TProgramWindows gone = std::move(windows);
            windows = TProgramWindows{};
        }
        formMain = nullptr;
        closeQueryDlg = nullptr;
        aboutBox = nullptr;
        zoomPrmDlg = nullptr;
        zoomInDlg = nullptr;
        view3DDlg = nullptr;
        editPaletteDlg = nullptr;
        helpModeDlg = nullptr;
        helpIntroDlg = nullptr;
        ResetSeams();
    }

    // Program start: the settings file and the help text file, the windows
    // in their order (as the program makes them), then the settings.
    void Start() {
        ini = std::make_unique<TIniFile>(dir.file("vorlune.ini"));
        helpFile = std::make_unique<TIniFile>(dir.file("vorlune.hlp"));
        windows = CreateProgramWindows(Q(dir.path() + "/"), ini.get(), helpFile.get());
        formMain = windows.FormMain.get();
        closeQueryDlg = windows.CloseQueryDlg;
        aboutBox = windows.AboutBox;
        zoomPrmDlg = windows.ZoomPrmDlg.get();
        zoomInDlg = windows.ZoomInDlg;
        view3DDlg = windows.View3DDlg.get();
        editPaletteDlg = windows.EditPaletteDlg;
        helpModeDlg = windows.HelpModeDlg.get();
        helpIntroDlg = windows.HelpIntroDlg.get();
        formMain->TimerIdle->stop();
        formMain->LoadIniFile();
        formMain->TimerIdle->stop();
    }

    // Ticks until the chain has ended; how many it took.
    int TicksUntilReady(int most = 2000) {
        int ticks = 0;
        do {
            formMain->Idle();
            ++ticks;
        } while (formMain->MainMode() != mmReady && ticks < most);
        return ticks;
    }

    // Program start, then the first chain to its end.
    void StartReady() {
        Start();
        TicksUntilReady();
        ASSERT_EQ(formMain->MainMode(), mmReady);
    }
    TMapNode* Root() { return zoomPrmDlg->Tree().Root(); }
    // Shown in its window (whether the window itself is on screen or not).
    static bool Shown(QWidget* w) { return w->isVisibleTo(w->parentWidget()); }

    vorlune::test::TempDir dir;
    std::vector<std::string> errors;
    int exitAnswer = QDialog::Accepted;
    // answers the zoom-in dialog (may fill its fields); unset: OK as proposed
    std::function<int(TZoomInDlg&)> zoomInAnswer;
    std::unique_ptr<TIniFile> ini;
    std::unique_ptr<TIniFile> helpFile;  // vorlune.hlp in the program folder
    // The program's window set, as the program holds it, and a name for each.
    TProgramWindows windows;
    TFormMain* formMain = nullptr;
    TCloseQueryDlg* closeQueryDlg = nullptr;
    TAboutBox* aboutBox = nullptr;
    TZoomPrmDlg* zoomPrmDlg = nullptr;
    TZoomInDlg* zoomInDlg = nullptr;
    TView3DDlg* view3DDlg = nullptr;
    TEditPaletteDlg* editPaletteDlg = nullptr;
    THelpModeDlg* helpModeDlg = nullptr;
    THelpIntroDlg* helpIntroDlg = nullptr;
};

}  // namespace vorlune::ui::test
