// Nothing the user explores is lost or shown wrong: every change of the tree
// is on disk at once, an exit forced by the desktop writes what a confirmed
// exit writes, a cache file the program did not write for a map is never
// shown for it, and a new iteration limit never shows or keeps the old
// limit's picture.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <csignal>
#include <filesystem>

#include "app/exit_signals.h"
#include "maps/map_file.h"
#include "ui_fixture.h"

namespace vorlune::ui::test {
namespace {

using vorlune::test::ReadFile;
using vorlune::test::WriteFile;

class MapsKeptTest : public WindowsTest {
protected:
    std::string MapFile() { return dir.file("Vrl.map"); }
    // The map file holds exactly the tree on screen.
    void ExpectTreeOnDisk(const char* after) {
        ASSERT_TRUE(vorlune::FileExists(MapFile())) << after;
        EXPECT_EQ(ReadFile(MapFile()), FormatMapFile(zoomPrmDlg->Tree(), MapFile())) << after;
    }
    // A new zoom box at the resize box's first place, zoomed into.
    TMapNode* NewMap() {
        formMain->SpeedButtonNewZoomBox->click();
        formMain->SpeedButtonZoomIn->click();
        return formMain->MapNode(slCurrent);
    }
    void WithoutImageFiles() { WriteFile(dir.file("vorlune.ini"), "[MainForm]\r\nImageFile=0\r\n"); }
    // The program ends and starts again in the same folder, or in an empty one.
    void Restart(bool emptyFolder) {
        TearDown();
        if (emptyFolder) {
            for (const std::string& name : dir.Entries()) std::filesystem::remove_all(dir.file(name));
        }
        errors.clear();
        SetUp();
    }
};

TEST_F(MapsKeptTest, EveryChangeOfTheTreeIsOnDiskAtOnce) {
    StartReady();
    EXPECT_FALSE(vorlune::FileExists(MapFile()));  // the first start changed nothing yet

    TMapNode* child = NewMap();
    ASSERT_NE(child, Root());
    ExpectTreeOnDisk("zoom in");
    EXPECT_NE(ReadFile(MapFile()).find("\r\nMap2\r\n"), std::string::npos);  // before a row is computed
    TicksUntilReady();

    formMain->SpeedButtonEditTitle->click();
    formMain->EditTitle->setText(QStringLiteral("渦"));
    formMain->ButtonOk->click();
    ExpectTreeOnDisk("title");
    EXPECT_EQ(child->Text, "渦");

    zoomPrmDlg->TreeViewEdited(child, QStringLiteral("渦巻き"));
    QApplication::processEvents();  // written once the tree view's edit is over
    ExpectTreeOnDisk("title in the map window");

    formMain->SpeedButtonChangeMaxIteration->click();
    formMain->ListBoxMaxIteration->setCurrentRow(4);  // 1000
    formMain->ButtonOk->click();
    ExpectTreeOnDisk("iteration limit");
    EXPECT_EQ(child->Data.MaxIteration, 1000);
    TicksUntilReady();

    // previews are not written; the committed colours are
    const std::string beforePalette = ReadFile(MapFile());
    Seams().EditPalette = [&](QDialog&) {
        child->Data.ColorL = 0x123456;
        formMain->ChangeCurrentMapPaletteTemporary();
        EXPECT_EQ(ReadFile(MapFile()), beforePalette);
        return int(QDialog::Rejected);
    };
    formMain->SpeedButtonEditPalette->click();
    EXPECT_EQ(ReadFile(MapFile()), beforePalette);
    Seams().EditPalette = [&](QDialog&) {
        child->Data.ColorL = 0x123456;
        return int(QDialog::Accepted);
    };
    formMain->SpeedButtonEditPalette->click();
    Seams().EditPalette = nullptr;
    ExpectTreeOnDisk("colours");
    EXPECT_EQ(child->Data.ColorL, 0x123456u);

    formMain->SpeedButtonZoomOut->click();
    TicksUntilReady();
    Seams().ConfirmBox = [](const QString&) { return true; };
    formMain->SpeedButtonDisplayZoomBox->click();
    formMain->ZoomBoxMouseDown(formMain->ZoomBoxShape(1));
    formMain->SpeedButtonDeleteZoomBox->click();
    Seams().ConfirmBox = nullptr;
    EXPECT_EQ(zoomPrmDlg->Tree().Count(), 1u);
    ExpectTreeOnDisk("deleted zoom box");
    EXPECT_TRUE(errors.empty());
}

TEST_F(MapsKeptTest, AFailingWriteIsShownOnceUntilOneSucceeds) {
    StartReady();
    std::filesystem::create_directory(MapFile());  // where the map file belongs: every write fails
    NewMap();
    TicksUntilReady();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Vrl.map"), std::string::npos) << errors[0];
    EXPECT_TRUE(formMain->TreeSaveFailing());
    formMain->SpeedButtonZoomOut->click();
    TicksUntilReady();
    NewMap();  // the same failure again: quiet
    TicksUntilReady();
    EXPECT_EQ(errors.size(), 1u);

    std::filesystem::remove(MapFile());
    formMain->SpeedButtonEditTitle->click();
    formMain->ButtonOk->click();
    EXPECT_FALSE(formMain->TreeSaveFailing());
    ExpectTreeOnDisk("after the folder was mended");
    EXPECT_EQ(zoomPrmDlg->Tree().Count(), 3u);

    std::filesystem::remove(MapFile());
    std::filesystem::create_directory(MapFile());
    formMain->SpeedButtonEditTitle->click();
    formMain->ButtonOk->click();
    EXPECT_EQ(errors.size(), 2u);  // failing anew after a success is shown again

    // the explicit command always tells, and its success ends the quiet too
    formMain->SpeedButtonUpdateMapFile->click();
    EXPECT_EQ(errors.size(), 3u);
    std::filesystem::remove(MapFile());
    formMain->SpeedButtonUpdateMapFile->click();
    EXPECT_FALSE(formMain->TreeSaveFailing());
    std::filesystem::remove(MapFile());
    std::filesystem::create_directory(MapFile());
    formMain->SpeedButtonEditTitle->click();
    formMain->ButtonOk->click();
    EXPECT_EQ(errors.size(), 4u);
}

// A cache file under a new map's number belongs to a map of a lost run.
TEST_F(MapsKeptTest, AStaleCacheFileIsNeverShownForANewMap) {
    for (const bool imageFiles : {false, true}) {
        SCOPED_TRACE(imageFiles ? "image files on" : "image files off");
        Restart(true);
        if (!imageFiles) WithoutImageFiles();
        const std::string stale = RenderedBytes(ZoomPrmAt(-0.75L, 0.05L, 0.01L, 300));  // somewhere else
        WriteFile(dir.file("Map2.bmp"), stale);
        StartReady();
        TMapNode* child = NewMap();
        ASSERT_EQ(child->Data.MapNo, 2);
        EXPECT_FALSE(vorlune::FileExists(dir.file("Map2.bmp")));  // gone at once, before a row is computed
        EXPECT_EQ(TicksUntilReady(), 320);                        // computed, not read
        EXPECT_EQ(formMain->MapBmp(slCurrent).ToFileBytes(), RenderedBytes(child->Data));
        EXPECT_EQ(vorlune::FileExists(dir.file("Map2.bmp")), imageFiles);
        if (imageFiles) {
            EXPECT_EQ(ReadFile(dir.file("Map2.bmp")), RenderedBytes(child->Data));
            // its own file now: a second visit reads it
            formMain->SpeedButtonZoomOut->click();
            TicksUntilReady();
            formMain->SpeedButtonDisplayZoomBox->click();
            formMain->ZoomBoxMouseDown(formMain->ZoomBoxShape(1));
            formMain->SpeedButtonZoomIn->click();
            EXPECT_EQ(TicksUntilReady(), 1);
        }
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(MapsKeptTest, AMapNumberedOnReadingNeverShowsAStaleFile) {
    // a hand-made map file whose child has no number: it gets 2 on reading
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, "Entire Map", DefaultRootZoomPrm());
    tree.AddZoomPrm(root, "child", ZoomPrmAt(-1.45L, -0.575L, 1.5L, 100));
    std::string text = FormatMapFile(tree, MapFile());
    const std::string numbered = "\r\n100\r\n2\r\n";
    ASSERT_NE(text.find(numbered), std::string::npos);
    text.replace(text.find(numbered), numbered.size(), "\r\n100\r\n-1\r\n");
    WriteFile(MapFile(), text);
    WriteFile(dir.file("Map1.bmp"), RenderedBytes(DefaultRootZoomPrm()));
    WriteFile(dir.file("Map2.bmp"), RenderedBytes(ZoomPrmAt(-0.75L, 0.05L, 0.01L, 300)));
    StartReady();
    EXPECT_TRUE(vorlune::FileExists(dir.file("Map1.bmp")));  // the root's own file is kept and read
    EXPECT_FALSE(vorlune::FileExists(dir.file("Map2.bmp")));
    TMapNode* child = Root()->Child(0);
    ASSERT_EQ(child->Data.MapNo, 2);
    ExpectTreeOnDisk("numbers given on reading");  // the child keeps its 2 in later runs
    formMain->JumpTree(child);
    EXPECT_EQ(TicksUntilReady(), 321);  // the Wide view is the root's copy, the child computed
    EXPECT_EQ(formMain->MapBmp(slCurrent).ToFileBytes(), RenderedBytes(child->Data));
}

TEST_F(MapsKeptTest, AnExitDuringANewLimitForTheRootKeepsTheNewPicture) {
    for (const bool imageFiles : {false, true}) {
        SCOPED_TRACE(imageFiles ? "image files on" : "image files off");
        Restart(true);
        if (!imageFiles) WithoutImageFiles();
        StartReady();
        formMain->close();  // Map1.bmp of the limit 100 exists now, whatever the option
        Restart(false);
        StartReady();
        formMain->SpeedButtonChangeMaxIteration->click();
        formMain->ListBoxMaxIteration->setCurrentRow(2);  // 300
        formMain->ButtonOk->click();
        for (int i = 0; i < 40; ++i) formMain->Idle();
        ASSERT_TRUE(formMain->close());
        TZoomPrm root = DefaultRootZoomPrm();
        root.MaxIteration = 300;
        EXPECT_EQ(ReadFile(dir.file("Map1.bmp")), RenderedBytes(root));
        EXPECT_NE(ReadFile(MapFile()).find("\r\n300\r\n1\r\n"), std::string::npos);
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(MapsKeptTest, ANewLimitIsComputedWhenTheOldFileCannotBeDeleted) {
    StartReady();
    ASSERT_TRUE(vorlune::FileExists(dir.file("Map1.bmp")));
    {
        vorlune::test::WithoutPermissionOverride asUser;
        if (!asUser.ok()) GTEST_SKIP() << "file permissions cannot be made to count for this process";
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);  // nothing can be deleted or written
        formMain->SpeedButtonChangeMaxIteration->click();
        formMain->ListBoxMaxIteration->setCurrentRow(1);  // 200
        formMain->ButtonOk->click();
        EXPECT_TRUE(vorlune::FileExists(dir.file("Map1.bmp")));  // still there
        EXPECT_EQ(TicksUntilReady(), 320);                       // yet computed
        ::chmod(dir.path().c_str(), 0755);
    }
    TZoomPrm root = DefaultRootZoomPrm();
    root.MaxIteration = 200;
    EXPECT_EQ(formMain->MapBmp(slCurrent).ToFileBytes(), RenderedBytes(root));
    EXPECT_EQ(formMain->MapBmp(slEntire).ToFileBytes(), RenderedBytes(root));
}

TEST_F(MapsKeptTest, AnExitWithoutQuestionWritesWhatAConfirmedExitWrites) {
    WithoutImageFiles();
    StartReady();
    int asked = 0;
    Seams().CloseQuery = [&](QDialog&) {
        ++asked;
        return int(QDialog::Rejected);
    };
    TMapNode* child = NewMap();
    for (int i = 0; i < 30; ++i) formMain->Idle();
    const TZoomPrm before = child->Data;
    std::filesystem::remove(MapFile());
    std::filesystem::remove(dir.file("vorlune.ini"));
    // the desktop logs out while the palette editor shows a preview
    TicksUntilReady();
    Seams().EditPalette = [&](QDialog&) {
        child->Data.ColorU = 0x00FF00;
        formMain->ChangeCurrentMapPaletteTemporary();
        formMain->ExitWithoutQuestion();
        return int(QDialog::Rejected);
    };
    formMain->SpeedButtonEditPalette->click();
    Seams().EditPalette = nullptr;
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(child->Data, before);
    ExpectTreeOnDisk("exit without question");
    EXPECT_EQ(ReadFile(dir.file("Map1.bmp")), RenderedBytes(DefaultRootZoomPrm()));
    TIniFile settings(dir.file("vorlune.ini"));
    EXPECT_EQ(settings.ReadString("MainForm", "ImageFile", ""), "0");
    EXPECT_EQ(settings.ReadSection("Tree").size(), 4u);
    EXPECT_TRUE(errors.empty());
    // the window closes afterwards without asking or writing again
    std::filesystem::remove(MapFile());
    EXPECT_TRUE(formMain->close());
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(vorlune::FileExists(MapFile()));
}

TEST_F(MapsKeptTest, ASessionSaveWritesTheCommittedStateAndTheProgramGoesOn) {
    WithoutImageFiles();
    Start();
    for (int i = 0; i < 100; ++i) formMain->Idle();  // the entire map a third done
    formMain->SaveForSession();
    EXPECT_TRUE(formMain->Computing());                       // it goes on
    EXPECT_FALSE(vorlune::FileExists(dir.file("Map1.bmp")));  // no partial root picture
    ExpectTreeOnDisk("session save");
    EXPECT_TRUE(vorlune::FileExists(dir.file("vorlune.ini")));
    TicksUntilReady();

    TMapNode* child = NewMap();
    TicksUntilReady();
    const TZoomPrm committed = child->Data;
    Seams().EditPalette = [&](QDialog&) {
        child->Data.ColorL = 0x00FFFF;
        formMain->ChangeCurrentMapPaletteTemporary();
        formMain->SaveForSession();
        EXPECT_EQ(child->Data.ColorL, 0x00FFFFu);  // the preview stays on screen
        return int(QDialog::Rejected);
    };
    formMain->SpeedButtonEditPalette->click();
    Seams().EditPalette = nullptr;
    TMapTree onDisk;
    ASSERT_TRUE(LoadMapFile(onDisk, MapFile()));
    const TZoomPrm& written = onDisk.Root()->Child(0)->Data;
    EXPECT_EQ(written.ColorL, committed.ColorL);
    EXPECT_EQ(written.ColorU, committed.ColorU);
    EXPECT_EQ(written.Separator, committed.Separator);
    EXPECT_TRUE(vorlune::FileExists(dir.file("Map1.bmp")));

    // a later close asks as ever (the session may go on)
    int asked = 0;
    Seams().CloseQuery = [&](QDialog&) {
        ++asked;
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(formMain->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MapsKeptTest, SignalsReachTheEventLoopOnceAndIgnoredOnesStayIgnored) {
    std::vector<int> received;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);  // as nohup starts a program
    {
        TExitSignals handOver([&](int s) { received.push_back(s); });
        // a log-out's SIGTERM, then SIGTERM and SIGINT again while the writes
        // wait in the event loop: one hand-over, and the test process lives on
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGHUP), 0);
        for (int i = 0; i < 20 && received.empty(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::processEvents();
        struct sigaction hup {};
        ::sigaction(SIGHUP, nullptr, &hup);
        EXPECT_EQ(hup.sa_handler, SIG_IGN);
    }
    EXPECT_EQ(received, std::vector<int>{SIGTERM});
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);  // given back when the hand-over goes
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::sigaction(SIGHUP, &before, nullptr);
}

}  // namespace
}  // namespace vorlune::ui::test
