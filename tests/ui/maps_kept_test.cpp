// Nothing the user explores is lost or shown wrong: every change of the tree
// is on disk at once, an exit forced by the desktop writes what a confirmed
// exit writes, a cache file the program did not write for a map is never
// shown for it, and a new iteration limit never shows or keeps the old
// limit's picture.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "app/exit_signals.h"
#include "maps/map_file.h"
#include "maps/map_files.h"
#include "maps/zoom_geometry.h"
#include "render/palette.h"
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
    // The palette editor closes with OK after `change` of the current map's colours.
    void CommitPalette(const std::function<void(TZoomPrm&)>& change) {
        Seams().EditPalette = [&](QDialog&) {
            change(formMain->MapNode(slCurrent)->Data);
            formMain->ChangeCurrentMapPaletteTemporary();
            return int(QDialog::Accepted);
        };
        formMain->SpeedButtonEditPalette->click();
        Seams().EditPalette = nullptr;
    }
    // From the current map to its parent and back into its first child; the
    // ticks the child took.
    int OutAndBackIn() {
        formMain->SpeedButtonZoomOut->click();
        TicksUntilReady();
        formMain->SpeedButtonDisplayZoomBox->click();
        formMain->ZoomBoxMouseDown(formMain->ZoomBoxShape(1));
        formMain->SpeedButtonZoomIn->click();
        return TicksUntilReady();
    }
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

TEST_F(MapsKeptTest, AMapZoomedIntoIsWhereItWasAfterARestart) {
    WithoutImageFiles();
    StartReady();
    const TZoomPrm made = NewMap()->Data;
    TicksUntilReady();
    const std::array<std::uint8_t, kMapPixels> picture = formMain->MapBmp(slCurrent).Bits;
    Restart(false);
    StartReady();
    const TMapNode* back = Root()->Child(0);
    // its I1 is one unit in the last place from what the map file's 15 digits read back as
    EXPECT_EQ(std::memcmp(&back->Data.I1, &made.I1, 10), 0);
    EXPECT_EQ(back->Data, made);
    formMain->SpeedButtonDisplayZoomBox->click();
    formMain->ZoomBoxMouseDown(formMain->ZoomBoxShape(1));
    formMain->SpeedButtonZoomIn->click();
    TicksUntilReady();
    ASSERT_EQ(formMain->MapNode(slCurrent), back);
    EXPECT_EQ(formMain->MapBmp(slCurrent).Bits, picture);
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

TEST_F(MapsKeptTest, AMapFileWithoutATreeIsToldAndKeptAsABackup) {
    std::string typo = ReadFile(vorlune::test::TestData("mapfile_example/Vrl.map"));
    typo.replace(typo.find("[MapTree]"), 9, "[MapTre]");
    const struct {
        const char* what;
        std::string file;
        std::uintmax_t sparseSize;  // made this size with holes; 0: the file as it is
        const char* says;
    } cases[] = {
        {"a typo in its [MapTree] line", typo, 0, "no line begins with \"[MapTree]\""},
        {"zeros only", std::string(8192, '\0'), 0, "no line begins with \"[MapTree]\""},
        {"[MapTree] its only line", "[MapTree]\r\n", 0, "ends right after its \"[MapTree]\" line"},
        {"three gigabytes", "", std::uintmax_t{3} << 30, "It is larger than 64 MiB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(true);
        WriteFile(MapFile(), c.file);
        if (c.sparseSize) std::filesystem::resize_file(MapFile(), c.sparseSize);
        const std::uintmax_t size = std::filesystem::file_size(MapFile());
        StartReady();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(MapFile()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
        ASSERT_EQ(zoomPrmDlg->Tree().Count(), 1u);  // the default root stands in
        EXPECT_EQ(Root()->Text, "Entire Map");
        TZoomPrm root = DefaultRootZoomPrm();
        root.MapNo = 1;
        EXPECT_EQ(Root()->Data, root);
        TMapNode* child = NewMap();  // a change writes the tree, the old file moved aside first
        ASSERT_TRUE(child);
        ExpectTreeOnDisk("after the first change");
        ASSERT_TRUE(formMain->close());
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Map1.bmp", "Vrl.map", "Vrl.map.bak", "Vrl.map.exact", "vorlune.ini"}));
        EXPECT_EQ(std::filesystem::file_size(dir.file("Vrl.map.bak")), size);
        if (!c.sparseSize) {
            EXPECT_EQ(ReadFile(dir.file("Vrl.map.bak")), c.file);
        }
        TMapTree back;
        ASSERT_TRUE(LoadMapFile(back, MapFile()));
        EXPECT_EQ(back.Count(), 2u);
    }
}

TEST_F(MapsKeptTest, TheRootsCacheFileIsWrittenAtTheExitAlsoWhenItsNumberWasGivenAgain) {
    // a tree whose root comes without a number: it is numbered 1 on reading
    TMapTree tree;
    TZoomPrm unnumbered = DefaultRootZoomPrm();
    unnumbered.MapNo = -1;
    tree.AddZoomPrm(nullptr, "Entire Map", unnumbered);
    std::string withoutNumber = FormatMapFile(tree, MapFile());
    const std::string numbered = "\r\n100\r\n1\r\n";
    ASSERT_NE(withoutNumber.find(numbered), std::string::npos);
    withoutNumber.replace(withoutNumber.find(numbered), numbered.size(), "\r\n100\r\n-1\r\n");
    const struct {
        const char* what;
        std::string file;
        size_t errors;  // the message about the map file, if any
    } cases[] = {
        {"a map file without a tree", "[MapTre]\r\n", 1},
        {"a root without a number", withoutNumber, 0},
    };
    const std::string stale = RenderedBytes(ZoomPrmAt(-0.75L, 0.05L, 0.01L, 300));  // somewhere else
    for (const auto& c : cases) {
        for (const bool staleFolder : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (staleFolder ? ", a folder named Map1.bmp" : ", a stale Map1.bmp"));
            Restart(true);
            WithoutImageFiles();
            WriteFile(MapFile(), c.file);
            if (staleFolder) {
                // cannot be removed, and is not the root's: nothing is written into it
                ASSERT_TRUE(std::filesystem::create_directory(dir.file("Map1.bmp")));
                WriteFile(dir.file("Map1.bmp/picture"), stale);
            } else {
                WriteFile(dir.file("Map1.bmp"), stale);
            }
            StartReady();
            ASSERT_EQ(Root()->Data.MapNo, 1);
            EXPECT_EQ(formMain->MapBmp(slEntire).ToFileBytes(), RenderedBytes(Root()->Data));  // computed
            ASSERT_TRUE(formMain->close());
            EXPECT_EQ(errors.size(), c.errors);
            if (staleFolder) {
                EXPECT_TRUE(std::filesystem::is_directory(dir.file("Map1.bmp")));
                const auto inside = std::filesystem::directory_iterator(dir.file("Map1.bmp"));
                EXPECT_EQ(std::distance(inside, std::filesystem::directory_iterator()), 1);
                EXPECT_EQ(ReadFile(dir.file("Map1.bmp/picture")), stale);
            } else {
                const bool written = vorlune::FileExists(dir.file("Map1.bmp"));
                EXPECT_TRUE(written);
                if (written) {
                    EXPECT_EQ(ReadFile(dir.file("Map1.bmp")), RenderedBytes(DefaultRootZoomPrm()));
                }
            }
        }
    }
}

TEST_F(MapsKeptTest, AMapWhoseExactValuesNoLongerFitNeverShowsTheirPicture) {
    // Map2 made and saved with its picture; then its title edited by hand in
    // the map file: it is now where the file's digits put it, and Map2.bmp
    // was made for where it was.
    StartReady();
    NewMap();
    TicksUntilReady();
    ASSERT_TRUE(vorlune::FileExists(dir.file("Map2.bmp")));
    ASSERT_TRUE(vorlune::FileExists(MapFile() + ".exact"));
    TearDown();
    std::string text = ReadFile(MapFile());
    text.replace(text.find("\r\nMap2\r\n"), 8, "\r\nSpiral\r\n");
    WriteFile(MapFile(), text);
    errors.clear();
    SetUp();
    StartReady();
    EXPECT_TRUE(vorlune::FileExists(dir.file("Map1.bmp")));
    EXPECT_FALSE(vorlune::FileExists(dir.file("Map2.bmp")));
    TMapNode* child = Root()->Child(0);
    ASSERT_EQ(child->Text, "Spiral");
    TMapTree fileOnly;
    ParseMapFile(fileOnly, text);
    EXPECT_EQ(child->Data, fileOnly.Root()->Child(0)->Data);
    formMain->JumpTree(child);
    EXPECT_EQ(TicksUntilReady(), 321);
    EXPECT_EQ(formMain->MapBmp(slCurrent).ToFileBytes(), RenderedBytes(child->Data));
    EXPECT_TRUE(errors.empty());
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

// Vorlune-render computes the maps of the map file ahead (its file is written
// at every change): a file it writes for a new map is read.
TEST_F(MapsKeptTest, AFileWrittenForANewMapAfterItsNumberIsRead) {
    WithoutImageFiles();
    WriteFile(dir.file("Map2.bmp"), RenderedBytes(ZoomPrmAt(-0.75L, 0.05L, 0.01L, 300)));  // a lost map's
    StartReady();
    TMapNode* child = NewMap();
    ASSERT_EQ(child->Data.MapNo, 2);
    EXPECT_EQ(TicksUntilReady(), 320);
    EXPECT_FALSE(vorlune::FileExists(dir.file("Map2.bmp")));
    ExpectTreeOnDisk("zoom in");
    ASSERT_TRUE(WriteFileAtomically(dir.file("Map2.bmp"), RenderedBytes(child->Data), false));  // as the renderer does
    EXPECT_EQ(OutAndBackIn(), 1);
    EXPECT_EQ(formMain->MapBmp(slCurrent).ToFileBytes(), RenderedBytes(child->Data));
    EXPECT_TRUE(errors.empty());
}

// The lost map's file stays when it cannot be removed: it is never read for
// the new map, until a file is written there for it.
TEST_F(MapsKeptTest, AStaleFileThatCouldNotBeRemovedIsReadOnlyOnceWrittenAgain) {
    const std::string stale = RenderedBytes(ZoomPrmAt(-0.75L, 0.05L, 0.01L, 300));
    const struct {
        const char* how;
        std::function<void(const std::string& path, const std::string& bytes)> write;
    } cases[] = {
        {"replaced through a new file",
         [](const std::string& path, const std::string& bytes) {
             ASSERT_TRUE(WriteFileAtomically(path, bytes, false));
         }},
        {"written in place, later",
         [](const std::string& path, const std::string& bytes) {
             struct stat before {};
             ASSERT_EQ(::stat(path.c_str(), &before), 0);
             WriteFile(path, bytes);  // the same size, the same inode
             struct timespec later[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Restart(true);
        WithoutImageFiles();
        WriteFile(dir.file("Map2.bmp"), stale);
        StartReady();
        TMapNode* child = nullptr;
        {
            vorlune::test::WithoutPermissionOverride asUser;
            if (!asUser.ok()) GTEST_SKIP() << "file permissions cannot be made to count for this process";
            ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);  // nothing can be removed (nor the tree written)
            child = NewMap();
            ::chmod(dir.path().c_str(), 0755);
        }
        ASSERT_EQ(child->Data.MapNo, 2);
        EXPECT_EQ(ReadFile(dir.file("Map2.bmp")), stale);
        EXPECT_EQ(TicksUntilReady(), 320);
        EXPECT_EQ(OutAndBackIn(), 320);  // still not read
        EXPECT_EQ(ReadFile(dir.file("Map2.bmp")), stale);
        c.write(dir.file("Map2.bmp"), RenderedBytes(child->Data));
        EXPECT_EQ(OutAndBackIn(), 1);
        EXPECT_EQ(formMain->MapBmp(slCurrent).ToFileBytes(), RenderedBytes(child->Data));
        EXPECT_EQ(errors.size(), 1u);  // the map file that could not be written
    }
}

// Cache files are read whatever the image-file option says, so a committed
// palette is in the map's file whenever one is there; without the option no
// new file is made.
TEST_F(MapsKeptTest, ACommittedPaletteIsShownAfterARestart) {
    for (const bool imageFiles : {false, true}) {
        SCOPED_TRACE(imageFiles ? "image files on" : "image files off");
        Restart(true);
        if (!imageFiles) WithoutImageFiles();
        StartReady();
        ASSERT_TRUE(formMain->close());  // Map1.bmp is there now, whatever the option
        Restart(false);
        StartReady();
        ASSERT_EQ(NewMap()->Data.MapNo, 2);
        TicksUntilReady();
        CommitPalette([](TZoomPrm& p) { p.ColorU = 0x00FF00; });
        EXPECT_EQ(vorlune::FileExists(dir.file("Map2.bmp")), imageFiles);
        formMain->SpeedButtonZoomOut->click();
        TicksUntilReady();
        CommitPalette([](TZoomPrm& p) {
            p.ColorL = 0x00FFFF;
            p.Separator = 90;
        });
        EXPECT_EQ(ReadFile(dir.file("Map1.bmp")), formMain->MapBmp(slCurrent).ToFileBytes());
        ASSERT_TRUE(formMain->close());

        Restart(false);
        StartReady();
        auto expected = std::make_unique<TBmp256>();
        vorlune::SetPalette(*expected, Root()->Data);
        EXPECT_EQ(Root()->Data.ColorL, 0x00FFFFu);
        EXPECT_EQ(formMain->MapBmp(slEntire).Palette, expected->Palette);
        auto computed = std::make_unique<TBmp256>();
        RenderMap(DefaultRootZoomPrm(), *computed);
        EXPECT_EQ(formMain->MapBmp(slEntire).Bits, computed->Bits);  // the picture kept, only the colours new
        formMain->JumpTree(Root()->Child(0));
        TicksUntilReady();
        vorlune::SetPalette(*expected, Root()->Child(0)->Data);
        EXPECT_EQ(formMain->MapBmp(slCurrent).Palette, expected->Palette);
        EXPECT_TRUE(errors.empty());
    }
}

// Map1.bmp (any cache file) may be a link to another file of the folder: the
// program never writes a picture over its map file, its settings or its help
// texts, and says so.
TEST_F(MapsKeptTest, ACacheFileThatIsAnotherFileOfTheProgramIsNeverWritten) {
    const std::string ini = "[MainForm]\r\nImageFile=1\r\n";
    const std::string help = "[Main]\r\nHelp=x\r\n";
    const struct {
        const char* target;
        const char* what;
        bool hardLink;
        bool there;  // the target exists before the start
    } cases[] = {
        {"Vrl.map", "the map file", false, true},            // the tree lost at a kill
        {"Vrl.map", "the map file", true, true},             // as the renderer refuses it
        {"vorlune.ini", "the settings file", false, true},   // the settings lost
        {"vorlune.hlp", "the help text file", false, true},  // the help texts lost
        {"vorlune.ini", "the settings file", false, false},  // where the settings will be written
        {"Vrl.map.exact", "the exact record", false, true},  // the exact places lost at a kill
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hardLink ? "hard link to " : "link to ") + c.target + (c.there ? "" : " (missing)"));
        Restart(true);
        TMapTree tree;
        TMapNode* root = tree.AddZoomPrm(nullptr, "Entire Map", DefaultRootZoomPrm());
        // a child its 15 digits cannot hold: the tree has an exact record
        tree.AddZoomPrm(root, "Map2", ChildZoomPrm(root->Data, InitialResizeBox(), kMapWidth, kMapHeight, 100));
        ASSERT_TRUE(SaveMapFiles(tree, MapFile()));
        ASSERT_TRUE(vorlune::FileExists(MapFile() + ".exact"));
        if (c.there) WriteFile(dir.file("vorlune.ini"), ini);
        WriteFile(dir.file("vorlune.hlp"), help);
        const std::string target = dir.file(c.target);
        const std::string before = c.there ? ReadFile(target) : "";
        if (c.hardLink) {
            ASSERT_EQ(::link(target.c_str(), dir.file("Map1.bmp").c_str()), 0);
        } else {
            ASSERT_EQ(::symlink(c.target, dir.file("Map1.bmp").c_str()), 0);
        }
        StartReady();
        EXPECT_EQ(vorlune::FileExists(target), c.there);
        if (c.there) {
            EXPECT_EQ(ReadFile(target), before);
        }
        ASSERT_EQ(errors.size(), c.there ? 2u : 1u);
        if (c.there) {
            EXPECT_NE(errors[0].find("is not a bitmap file."), std::string::npos) << errors[0];
        }
        const std::string refusal =
            "Cannot write file \"" + dir.file("Map1.bmp") + "\". It is " + c.what + " \"" + target + "\".";
        EXPECT_EQ(errors.back(), refusal);

        CommitPalette([](TZoomPrm& p) { p.ColorU = 0x00FF00; });
        EXPECT_EQ(errors.size(), c.there ? 3u : 2u);
        EXPECT_EQ(errors.back(), refusal);
        EXPECT_EQ(vorlune::FileExists(target), c.there);
        if (c.there) {
            // the map file holds the tree with the new colours
            EXPECT_EQ(ReadFile(target), target == MapFile() ? FormatMapFile(zoomPrmDlg->Tree(), MapFile()) : before);
        }

        ASSERT_TRUE(formMain->close());
        EXPECT_NE(ReadFile(MapFile()).substr(0, 2), "BM");
        EXPECT_NE(ReadFile(dir.file("vorlune.ini")).substr(0, 2), "BM");
        EXPECT_NE(ReadFile(MapFile() + ".exact").find("\nVorlune exact record 1\n"), std::string::npos);
        EXPECT_EQ(ReadFile(dir.file("vorlune.hlp")), help);
    }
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
