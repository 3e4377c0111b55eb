// The desktop ends the program while a box or dialog is open: what the exit
// wrote stays as written, and nothing computes or writes once it has begun.
// The session manager's save asks nothing; only the session's end closes the
// window without the question.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <filesystem>
#include <map>

#include "app/exit_signals.h"
#include "maps/centred_place.h"
#include "maps/map_files.h"
#include "ui_fixture.h"

namespace vorlune::ui::test {
namespace {

using vorlune::test::ReadFile;
using vorlune::test::WriteFile;

class ExitTest : public WindowsTest {
public:
    // for the table's steps
    using WindowsTest::dir;
    using WindowsTest::formMain;
    using WindowsTest::Start;
    using WindowsTest::StartReady;
    using WindowsTest::TicksUntilReady;

protected:
    // What the program holds on disk and in its three views.
    struct TState {
        std::map<std::string, std::string> files;  // name: bytes ("/" for a folder)
        std::array<std::string, 4> views;
        int scanRow = 0;
        bool operator==(const TState&) const = default;
    };
    TState Now() {
        TState s;
        for (const std::string& name : dir.Entries()) {
            const std::string path = dir.file(name);
            if (std::filesystem::is_directory(path)) {
                s.files[name] = "/";
                continue;
            }
            try {
                s.files[name] = ReadFile(path);
            } catch (const std::exception&) {
                s.files[name] = "unreadable, " + std::to_string(std::filesystem::file_size(path)) + " bytes";
            }
        }
        for (TMapSlot slot : {slEntire, slWide, slCurrent}) s.views[slot] = formMain->MapBmp(slot).ToFileBytes();
        s.scanRow = formMain->ScanRow();
        return s;
    }

    // Every box and dialog, once armed, is where the desktop ends the
    // program: the signal's hand-over runs while it is open, and it then
    // returns as a box or dialog does whose event loop was ended from outside.
    void ArmEveryBox() {
        const auto ended = [this] {
            if (handedOver) return;
            handedOver = true;
            formMain->ExitWithoutQuestion();
            atExit = Now();
        };
        Seams().ErrorBox = [this, ended](const QString& text) {
            errors.push_back(S(text));
            ended();
        };
        Seams().ConfirmBox = [ended](const QString&) {
            ended();
            return false;
        };
        const auto rejected = [ended](QDialog&) {
            ended();
            return int(QDialog::Rejected);
        };
        Seams().CloseQuery = rejected;
        Seams().ZoomIn = rejected;
        Seams().EditPalette = rejected;
        Seams().AboutBox = rejected;
        Seams().FontDialog = [ended](const QFont&) -> std::optional<QFont> {
            ended();
            return std::nullopt;
        };
    }

public:
    std::optional<vorlune::test::WithoutPermissionOverride> asUser;  // file permissions count
    bool handedOver = false;
    TState atExit;
};

struct TOpenBox {
    const char* what;
    std::function<void(ExitTest&)> before;  // up to the moment the box opens
    std::function<void(ExitTest&)> opens;   // the tick or command that opens it
};

TMapNode* NewMap(ExitTest& t) {
    t.formMain->SpeedButtonNewZoomBox->click();
    t.formMain->SpeedButtonZoomIn->click();
    return t.formMain->MapNode(slCurrent);
}

TEST_F(ExitTest, NothingComputesOrWritesOnceTheDesktopHasEndedTheProgramInABox) {
    const auto firstTick = [](ExitTest& t) { t.formMain->Idle(); };
    const auto ready = [](ExitTest& t) { t.StartReady(); };
    // the entire map a third computed, the first start without a cache file
    const auto computingRoot = [](ExitTest& t) {
        t.Start();
        for (int i = 0; i < 100; ++i) t.formMain->Idle();
    };
    const TOpenBox boxes[] = {
        {"a refused cache file of the root, at start",
         [](ExitTest& t) {
             WriteFile(t.dir.file("Map1.bmp"), std::string("BM") + std::string(998, '\0'));  // cut short
             t.Start();
         },
         firstTick},
        {"an unreadable map file, at start",
         [](ExitTest& t) {
             WriteFile(t.dir.file("Vrl.map"), ReadFile(vorlune::test::TestData("mapfile_example/Vrl.map")));
             ASSERT_EQ(::chmod(t.dir.file("Vrl.map").c_str(), 0), 0);
             t.asUser.emplace();
             t.Start();
         },
         firstTick},
        {"a notice of the exact record, at start",
         [](ExitTest& t) {
             // a deep map whose title was edited by hand loses its place, and
             // its cache file is no longer its own picture
             TMapTree tree;
             TMapNode* root = tree.AddZoomPrm(nullptr, kDefaultRootTitle, DefaultRootZoomPrm());
             const TCentredPlace deep = ZoomPrmFromCentre(root->Data, "-0.75", "0.1", "1e-20");
             ASSERT_TRUE(deep.prm && deep.prm->Deep);
             TZoomPrm prm = *deep.prm;
             prm.MaxIteration = 100;
             tree.AddZoomPrm(root, "Deep", prm);
             ASSERT_TRUE(SaveMapFiles(tree, t.dir.file("Vrl.map")));
             std::string text = ReadFile(t.dir.file("Vrl.map"));
             text.replace(text.find("\r\nDeep\r\n"), 8, "\r\nEdited\r\n");
             WriteFile(t.dir.file("Vrl.map"), text);
             WriteFile(t.dir.file("Map2.bmp"), "made for the deep place");
             t.Start();
         },
         firstTick},
        {"a cache file that cannot be written",
         [](ExitTest& t) {
             t.StartReady();
             std::filesystem::create_directory(t.dir.file("Map2.bmp"));
             NewMap(t);
         },
         [](ExitTest& t) {
             for (int i = 0; i < 400 && !t.handedOver; ++i) t.formMain->Idle();
         }},
        {"the exit confirmation", computingRoot, [](ExitTest& t) { EXPECT_TRUE(t.formMain->close()); }},
        {"the about box", computingRoot, [](ExitTest& t) { t.formMain->miHelpAbout->trigger(); }},
        {"the zoom-in dialog",
         [](ExitTest& t) {
             t.StartReady();
             t.formMain->SpeedButtonNewZoomBox->click();
         },
         [](ExitTest& t) { t.formMain->SpeedButtonZoomIn->click(); }},
        {"the palette editor", ready, [](ExitTest& t) { t.formMain->SpeedButtonEditPalette->click(); }},
        {"the font dialog", ready, [](ExitTest& t) { t.formMain->miOptionSelectFontClick(); }},
        {"the question before a deletion",
         [](ExitTest& t) {
             t.StartReady();
             NewMap(t);
             t.TicksUntilReady();
             t.formMain->SpeedButtonZoomOut->click();
             t.TicksUntilReady();
             t.formMain->SpeedButtonDisplayZoomBox->click();
             t.formMain->ZoomBoxMouseDown(t.formMain->ZoomBoxShape(1));
             ASSERT_EQ(t.formMain->MainMode(), mmZoomBoxSelected);
         },
         [](ExitTest& t) { t.formMain->SpeedButtonDeleteZoomBox->click(); }},
        {"the error box of a command",
         [](ExitTest& t) {
             std::filesystem::create_directory(t.dir.file("Vrl.map"));  // the map file cannot be written
             t.StartReady();
         },
         [](ExitTest& t) { t.formMain->SpeedButtonUpdateMapFile->click(); }},
    };
    for (const TOpenBox& box : boxes) {
        SCOPED_TRACE(box.what);
        TearDown();
        for (const std::string& name : dir.Entries()) std::filesystem::remove_all(dir.file(name));
        errors.clear();
        handedOver = false;
        SetUp();
        box.before(*this);
        if (asUser && !asUser->ok()) {
            asUser.reset();
            continue;  // permissions cannot be made to count for this process
        }
        ArmEveryBox();
        box.opens(*this);
        ASSERT_TRUE(handedOver);
        for (int i = 0; i < 10; ++i) formMain->Idle();  // the timer's ticks still queued
        EXPECT_LE(formMain->ScanRow(), kMapHeight);
        EXPECT_TRUE(Now() == atExit) << "something was computed or written after the exit";
        asUser.reset();
        EXPECT_TRUE(formMain->close());  // the window closes without the question
    }
}

TEST_F(ExitTest, OnlyTheSessionsEndClosesWithoutTheQuestion) {
    StartReady();
    int asked = 0;
    Seams().CloseQuery = [&](QDialog&) {
        ++asked;
        return int(QDialog::Rejected);
    };
    // a checkpoint, or a log-out that the user cancels after the save: the
    // program goes on, and every later close asks as ever
    for (int round = 1; round <= 2; ++round) {
        formMain->SaveForSession();
        EXPECT_FALSE(formMain->close());
        EXPECT_EQ(asked, round);
    }
    // a computation paused by the question goes on
    NewMap(*this);
    formMain->SaveForSession();
    EXPECT_FALSE(formMain->close());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(TicksUntilReady(), 320);

    // the session ends: the session manager's Quit closes the window, unasked,
    // with what a confirmed exit writes
    std::filesystem::remove(dir.file("Vrl.map"));
    TSessionEnd sessionEnd([this] { formMain->ExitWithoutQuestion(); });
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_FALSE(formMain->isVisible());
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(vorlune::FileExists(dir.file("Vrl.map")));
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace vorlune::ui::test
