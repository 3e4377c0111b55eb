/*
 * Takes the main window from its first tick to a confirmed or cancelled exit and checks what it
 * shows and what it leaves on disk. Files that are to influence a start are put into the test's
 * folder before Start(); after that Idle() moves the work on, one map row per tick while
 * computing, and TicksUntilReady() counts the ticks left. Error messages collect in errors and the
 * exit question is answered from exitAnswer, so the order and number of messages can be checked
 * without a dialog. One case runs the built program as a separate process instead, and the last
 * one draws the window into a picture.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QMenu>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "maps/map_file.h"
#include "render/image_cache.h"
#include "ui_fixture.h"

namespace vorlune::ui::test {
namespace {

using vorlune::test::ReadFile;
using vorlune::test::WriteFile;

// The mask drops the alpha byte so that the result compares with plain 0xRRGGBB values. y counts
// from the top, which makes 319 the bottom row.
QRgb ViewPixel(TFormMain& form, TMapSlot slot, int x, int y) {
    return form.MapImage(slot)->Picture().pixel(x, y) & 0xFFFFFF;
}

TEST_F(WindowsTest, FirstStartComputesTheEntireMapRowByRow) {
    Start();
    EXPECT_EQ(formMain->MainMode(), mmNone);
    EXPECT_EQ(ViewPixel(*formMain, slEntire, 0, 319), 0x008000u);  // dark green before the first tick
    // Before a map is present the readout holds 16 blanks between its brackets.
    EXPECT_EQ(formMain->LabelTitle->text(), "Title[" + QString(16, ' ') + "]");

    formMain->Idle();
    EXPECT_EQ(formMain->MainMode(), mmInitialize);
    EXPECT_EQ(formMain->ScanMode(), slEntire);
    EXPECT_TRUE(formMain->Computing());
    // The first tick does two things: it enters mmInitialize and already computes one row.
    EXPECT_EQ(formMain->ScanRow(), 1);
    EXPECT_EQ(formMain->LabelStatus->text(), QStringLiteral("初期化中.  お待ちください…"));
    EXPECT_NE(QApplication::overrideCursor(), nullptr);  // the hourglass
    // The tree stays locked while the window is initializing and is released on reaching mmReady.
    EXPECT_FALSE(zoomPrmDlg->TreeView->isEnabled());
    ASSERT_NE(formMain->MapNode(slEntire), nullptr);
    EXPECT_EQ(formMain->MapNode(slEntire)->Text, "Entire Map");
    EXPECT_EQ(formMain->MapNode(slEntire)->Data.MapNo, 1);
    // the bottom row is drawn first; the row above it is still green
    EXPECT_EQ(ViewPixel(*formMain, slEntire, 0, 319), formMain->MapBmp(slEntire).Color(7));
    EXPECT_EQ(ViewPixel(*formMain, slEntire, 0, 318), 0x008000u);

    // Starts at 2 because the call above was tick 1. Tick 320 finishes the last row, and tick 321
    // copies the result to the current view.
    for (int tick = 2; tick <= 320; ++tick) formMain->Idle();
    // the entire map is done after 320 ticks; the current view follows as a copy
    EXPECT_EQ(formMain->ScanMode(), slCurrent);
    EXPECT_FALSE(formMain->Computing());
    // The cache file is complete as soon as the entire map is, one tick before the window becomes
    // ready. The wait cursor is gone by then too.
    EXPECT_EQ(ReadFile(dir.file("Map1.bmp")), RenderedBytes(DefaultRootZoomPrm()));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    formMain->Idle();
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_EQ(formMain->ScanMode(), slNone);
    EXPECT_EQ(formMain->LabelStatus->text(), QString());
    EXPECT_EQ(formMain->MapImage(slCurrent)->Picture(), formMain->MapImage(slEntire)->Picture());
    EXPECT_EQ(formMain->MapBmp(slCurrent).Bits, formMain->MapBmp(slEntire).Bits);
    EXPECT_TRUE(zoomPrmDlg->TreeView->isEnabled());
    EXPECT_TRUE(errors.empty());
}

TEST_F(WindowsTest, AStartWithTheCacheFileComputesNothing) {
    auto bmp = std::make_unique<TBmp256>();
    RenderMap(DefaultRootZoomPrm(), *bmp);
    // Entry 7 starts at byte 28, as each palette entry takes 4 bytes, and its first byte is blue.
    // The changed colour marks the picture as read from disk, since the pixel indices alone would
    // be the same after a computation.
    bmp->Palette[7 * 4 + 0] = 0x11;  // a colour no computation gives: the file is what shows
    ASSERT_TRUE(bmp->SaveToFile(dir.file("Map1.bmp")));
    Start();
    formMain->Idle();
    EXPECT_FALSE(formMain->Computing());
    EXPECT_EQ(formMain->ScanMode(), slCurrent);  // the entire view was read and finished in one tick
    formMain->Idle();
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_EQ(formMain->MapBmp(slEntire).Palette, bmp->Palette);
    // The changed colour has to reach the current view as well, which is filled from the entire
    // view.
    EXPECT_EQ(ViewPixel(*formMain, slCurrent, 0, 319), bmp->Color(7));
}

TEST_F(WindowsTest, ARefusedCacheFileIsReportedAndTheMapComputedAndReplaced) {
    std::string bad = RenderedBytes(DefaultRootZoomPrm());
    // Byte 28 of a BMP file holds the low byte of the bits per pixel. The rest of the file stays
    // valid, so this field alone causes the refusal.
    bad[28] = 24;  // 24 bits per pixel
    WriteFile(dir.file("Map1.bmp"), bad);
    Start();
    // 320 rows and one tick for the copy, the same as with no file at all: the refused file costs
    // no extra tick.
    EXPECT_EQ(TicksUntilReady(), 321);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], dir.file("Map1.bmp") + " can not be used in this application.");
    // The computed image has replaced the refused file, so the next start can use it.
    EXPECT_EQ(ReadFile(dir.file("Map1.bmp")), RenderedBytes(DefaultRootZoomPrm()));
}

TEST_F(WindowsTest, TheMapFileGivesTheTreeAndAnEmptyOneTheDefaultRoot) {
    TMapTree tree;
    TZoomPrm p = DefaultRootZoomPrm();
    // Differs from the default limit of 100, so the readout below proves that the values came from
    // the file.
    p.MaxIteration = 300;
    TMapNode* root = tree.AddZoomPrm(nullptr, "全体", p);
    tree.AddZoomPrm(root, "child", p);
    ASSERT_TRUE(SaveMapFile(tree, dir.file("Vrl.map")));
    Start();
    TicksUntilReady();
    EXPECT_EQ(zoomPrmDlg->Tree().Count(), 2u);
    EXPECT_EQ(formMain->LabelTitle->text(), QStringLiteral("Title[全体]"));
    EXPECT_EQ(formMain->LabelMaxIter->text(), "MaxIter.[ 300]");
    EXPECT_TRUE(zoomPrmDlg->ItemOf(zoomPrmDlg->Tree().Root())->isExpanded());

    // Gives the second half of the test a new folder and new windows. The calls must stay paired
    // in this order, as the framework runs its own SetUp before and TearDown after the body.
    TearDown();
    SetUp();
    // A file that can be read but holds no tree leads to the same default root as a missing file.
    WriteFile(dir.file("Vrl.map"), "no tree here\r\n");
    Start();
    TicksUntilReady();
    ASSERT_EQ(zoomPrmDlg->Tree().Count(), 1u);
    EXPECT_EQ(zoomPrmDlg->Tree().Root()->Text, "Entire Map");
}

TEST_F(WindowsTest, ReadoutsOfTheDefaultMap) {
    Start();
    TicksUntilReady();
    // The corners follow from r1, i1 and the span: r2 is -2.2 + 3.0 = 0.8, and the height is 3.0 *
    // 320 / 384 = 2.5, so i2 is -1.2 + 2.5 = 1.3. The blanks are part of the expected text,
    // because the numbers are padded to a fixed width.
    const std::pair<QLabel*, QString> expected[] = {
        {formMain->LabelTitle, "Title[Entire Map]"},
        {formMain->LabelR1, "r1[-2.2000000000000000]"},
        {formMain->LabelI1, "i1[-1.2000000000000000]"},
        {formMain->LabelR2, "r2[ 0.8000000000000000]"},
        {formMain->LabelI2, "i2[ 1.3000000000000000]"},
        {formMain->LabelSpan, "Span[3.00000000000000000]"},
        {formMain->LabelMag, "Mag.[" + QString(16, ' ') + "1.0]"},
        {formMain->LabelNestLevel, "Nest Level[ 0]"},
        {formMain->LabelMaxIter, "MaxIter.[ 100]"},
    };
    for (auto [label, text] : expected) EXPECT_EQ(label->text(), text) << label->objectName().toStdString();
    // right-aligned readouts end at the right edge of the current map
    for (QLabel* right : {formMain->LabelR2, formMain->LabelI2, formMain->LabelSpan, formMain->LabelMag}) {
        // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge
        // itself.
        EXPECT_EQ(right->geometry().right() + 1, 601) << right->objectName().toStdString();
    }
}

// Enabled states of menu items, pop-up items and speed buttons, by name.
TEST_F(WindowsTest, CommandsAreEnabledByModeAndScan) {
    Start();
    formMain->Idle();  // computing the entire map
    // The first list names items that must be enabled, the second those that must not. While the
    // first map is being computed, leaving the program and reading the introduction and about box
    // remain possible.
    ExpectEnabled(*formMain, {"miFileExit", "miHelpIntroduction", "miHelpAbout"},
                  {"miFileUpdateMapFile", "miEditTitle", "miEditChangeMaxIteration", "miEditDeleteZoomBox",
                   "miEditPalette", "miEditCopyToClipboard", "miZoomNewZoomBox", "miZoomDisplayZoomBox", "miZoomIn",
                   "miZoomOut", "miZoomJumpToEntire", "miZoomAbort", "miOptionDisplayMapWindow",
                   "miOptionDisplay3DWindow", "miOptionUseImageFiles", "miOptionSelectFont", "miHelpMode"});
    EXPECT_FALSE(formMain->SpeedButtonUpdateMapFile->isEnabled());
    EXPECT_FALSE(formMain->SpeedButtonDisplayMapWindow->isEnabled());

    TicksUntilReady();  // ready at the root, which has no children
    ExpectEnabled(*formMain,
                  {"miFileUpdateMapFile", "miEditTitle", "miEditChangeMaxIteration", "miEditPalette",
                   "miEditCopyToClipboard", "miZoomNewZoomBox", "miOptionDisplayMapWindow", "miOptionUseImageFiles",
                   "miOptionSelectFont", "miHelpMode", "piNewZoomBox"},
                  {"miEditDeleteZoomBox", "miZoomDisplayZoomBox", "miZoomIn", "miZoomOut", "miZoomJumpToEntire",
                   "miZoomAbort", "piZoomOut", "piJumptoEntire", "piDisplayZoomBox", "piAbort"});
    EXPECT_FALSE(formMain->SpeedButtonZoomOut->isEnabled());
    EXPECT_FALSE(formMain->SpeedButtonJumpToEntire->isEnabled());
    EXPECT_TRUE(formMain->SpeedButtonNewZoomBox->isEnabled());
    EXPECT_EQ(formMain->piAbort->text(), QStringLiteral("キャンセル (&C)"));

    zoomPrmDlg->AddZoomPrm(formMain->MapNode(slCurrent), "child", DefaultRootZoomPrm());
    // Adding a node directly does not refresh the commands, so both updates are called by hand
    // before the states are read.
    formMain->UpdateMainMenu();
    formMain->UpdateSpeedButton();
    EXPECT_TRUE(formMain->miZoomDisplayZoomBox->isEnabled());
    EXPECT_TRUE(formMain->SpeedButtonDisplayZoomBox->isEnabled());

    formMain->ChangeMainMode(mmNewZoomBox);
    EXPECT_EQ(formMain->LabelStatus->text(),
              QStringLiteral("ズーム枠を設定して、ズーム・インコマンドを実行してください。"));
    // The box commands now depend on the mode: zooming in and aborting become possible, while
    // starting another box or editing the title is blocked until this one is finished or
    // cancelled.
    ExpectEnabled(*formMain, {"miZoomIn", "miZoomAbort", "miZoomDisplayZoomBox", "piZoomIn", "piAbort"},
                  {"miZoomNewZoomBox", "miEditTitle", "miHelpMode"});

    formMain->ChangeMainMode(mmDragZoomBox);  // keeps the status text
    EXPECT_EQ(formMain->LabelStatus->text(),
              QStringLiteral("ズーム枠を設定して、ズーム・インコマンドを実行してください。"));
    // Cancelling in the middle of a drag goes all the way back to mmReady, not to mmNewZoomBox,
    // and clears the status text.
    formMain->CancelCommand();
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_EQ(formMain->LabelStatus->text(), QString());

    formMain->ChangeMainMode(mmHelpMode);  // every command can be clicked for its help
    ExpectEnabled(
        *formMain,
        {"miEditTitle", "miEditChangeMaxIteration", "miEditDeleteZoomBox", "miEditPalette", "miZoomNewZoomBox",
         "miZoomDisplayZoomBox", "miZoomIn", "miZoomOut", "miZoomJumpToEntire", "miZoomAbort", "miHelpMode"},
        {});
    EXPECT_TRUE(formMain->miHelpMode->isChecked());
    formMain->ChangeMainMode(mmReady);
    formMain->CancelCommand();  // nothing to cancel
    EXPECT_EQ(formMain->MainMode(), mmReady);
}

TEST_F(WindowsTest, TheMapWindowMenuItemFollowsTheWindow) {
    Start();
    TicksUntilReady();
    EXPECT_TRUE(zoomPrmDlg->isVisible());
    // Qt counts a minimized window as visible, so both checks hold together; the menu command has
    // to look at the minimized state to decide between showing and hiding.
    EXPECT_TRUE(zoomPrmDlg->isMinimized());  // minimized when first shown
    EXPECT_EQ(zoomPrmDlg->size(), QSize(300, 400));
    // a minimized window is brought up where the user sees it, a shown one hidden
    formMain->miOptionDisplayMapWindow->trigger();
    EXPECT_TRUE(zoomPrmDlg->isVisible());
    EXPECT_FALSE(zoomPrmDlg->isMinimized());
    formMain->miOptionDisplayMapWindow->trigger();
    EXPECT_FALSE(zoomPrmDlg->isVisible());
    // The check mark is brought up to date by UpdateMainMenu(), so it is called before each look
    // at the item.
    formMain->UpdateMainMenu();
    EXPECT_FALSE(formMain->miOptionDisplayMapWindow->isChecked());
    formMain->SpeedButtonDisplayMapWindow->click();
    EXPECT_TRUE(zoomPrmDlg->isVisible());
    // Closing by the window's own box bypasses the menu command, yet the check mark must follow
    // all the same.
    zoomPrmDlg->close();  // its own close box
    formMain->UpdateMainMenu();
    EXPECT_FALSE(formMain->miOptionDisplayMapWindow->isChecked());

    EXPECT_TRUE(formMain->UseImageFiles());
    formMain->miOptionUseImageFiles->trigger();
    EXPECT_FALSE(formMain->UseImageFiles());
}

TEST_F(WindowsTest, AnUnreadableMapFileIsKeptAsABackupWhenTheTreeIsWritten) {
    const std::string example = ReadFile(vorlune::test::TestData("mapfile_example/Vrl.map"));
    const std::string mapFile = dir.file("Vrl.map");
    WriteFile(mapFile, example);
    // With mode 0 the file exists but cannot be opened, unlike the missing and the empty file of
    // the other cases.
    ASSERT_EQ(::chmod(mapFile.c_str(), 0), 0);
    {
        // Permission bits do not bind a privileged user such as root. The object makes them count
        // until the end of the block, and the test is skipped where that cannot be done.
        vorlune::test::WithoutPermissionOverride asUser;
        if (!asUser.ok()) GTEST_SKIP() << "file permissions cannot be made to count for this process";
        Start();
        TicksUntilReady();
        ASSERT_EQ(errors.size(), 1u);  // the reader's message
        EXPECT_NE(errors[0].find("Cannot open file"), std::string::npos) << errors[0];
        EXPECT_EQ(zoomPrmDlg->Tree().Count(), 1u);  // the default root stands in
        // The first write moves the unreadable file aside to Vrl.map.bak and puts a new Vrl.map in
        // its place.
        formMain->SpeedButtonUpdateMapFile->click();
        formMain->SpeedButtonUpdateMapFile->click();  // the second write replaces only the new file
        ASSERT_TRUE(formMain->close());
    }
    // Still the one message from loading: neither the two writes nor the exit added another.
    EXPECT_EQ(errors.size(), 1u);
    // The whole folder is compared, so a second backup or a leftover temporary file would fail
    // here.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Map1.bmp", "Vrl.map", "Vrl.map.bak", "vorlune.ini"}));
    // A file that cannot be read can be renamed but not copied, so the backup may still have mode
    // 0 and is opened up before its content is compared.
    ASSERT_EQ(::chmod(dir.file("Vrl.map.bak").c_str(), 0600), 0);
    EXPECT_EQ(ReadFile(dir.file("Vrl.map.bak")), example);
    TMapTree expected;
    expected.AddZoomPrm(nullptr, "Entire Map", DefaultRootZoomPrm());
    EXPECT_EQ(ReadFile(mapFile), FormatMapFile(expected, mapFile));
}

TEST_F(WindowsTest, AReadOnlyMapFileIsNeverReplaced) {
    const std::string example = ReadFile(vorlune::test::TestData("mapfile_example/Vrl.map"));
    const std::string mapFile = dir.file("Vrl.map");
    WriteFile(mapFile, example);
    ASSERT_EQ(::chmod(mapFile.c_str(), 0444), 0);
    Start();
    TicksUntilReady();
    EXPECT_EQ(zoomPrmDlg->Tree().Count(), 2u);
    // Mode 0444 allows reading, so the tree loads with both its nodes and nothing is reported
    // until the exit tries to write.
    EXPECT_TRUE(errors.empty());
    // The refused write is reported, but the window still closes.
    ASSERT_TRUE(formMain->close());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("read-only"), std::string::npos) << errors[0];
    EXPECT_EQ(ReadFile(mapFile), example);
    struct stat st {};
    ASSERT_EQ(::stat(mapFile.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. A rename over a read-only file
    // would succeed if the folder is writable, so both the content and the mode are checked to
    // rule out a replacement.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(WindowsTest, AConfirmedExitWritesSettingsRootImageAndMapFile) {
    WriteFile(dir.file("vorlune.ini"), "[MainForm]\r\nImageFile=0\r\n");
    Start();
    TicksUntilReady();
    // With the option off nothing is cached during the run, so the image found after closing was
    // written by the exit.
    EXPECT_FALSE(vorlune::FileExists(dir.file("Map1.bmp")));  // the option is off
    ASSERT_TRUE(formMain->close());
    EXPECT_EQ(ReadFile(dir.file("Map1.bmp")), RenderedBytes(DefaultRootZoomPrm()));
    TMapTree expected;
    expected.AddZoomPrm(nullptr, "Entire Map", DefaultRootZoomPrm());
    EXPECT_EQ(ReadFile(dir.file("Vrl.map")), FormatMapFile(expected, dir.file("Vrl.map")));
    TIniFile settings(dir.file("vorlune.ini"));
    // ImageFile comes first because it was already in the file and keeps its place; the other keys
    // are added behind it in the order they are written.
    EXPECT_EQ(settings.ReadSection("MainForm"),
              (std::vector<std::string>{"ImageFile", "FontSize", "FontName", "FixedFontSize", "FixedFontName", "Left",
                                        "Top", "ZoomPrmDlg", "View3DDlg"}));
    EXPECT_EQ(settings.ReadString("MainForm", "ImageFile", ""), "0");
    EXPECT_EQ(settings.ReadString("MainForm", "FontName", ""), "ＭＳ Ｐゴシック");
    EXPECT_EQ(settings.ReadString("MainForm", "FontSize", ""), "10");
    EXPECT_EQ(settings.ReadString("MainForm", "ZoomPrmDlg", ""), "1");
    EXPECT_EQ(settings.ReadSection("Tree"), (std::vector<std::string>{"Left", "Top", "Width", "Height"}));
    EXPECT_TRUE(zoomPrmDlg->Tree().Empty());  // released
    EXPECT_TRUE(errors.empty());
}

TEST_F(WindowsTest, AFirstConfirmedExitWritesTheNineKeysInOrder) {
    Start();
    TicksUntilReady();
    ASSERT_TRUE(formMain->close());
    TIniFile settings(dir.file("vorlune.ini"));
    // In a new file the order is purely that of writing, which puts ImageFile last, not first as
    // in the case above.
    EXPECT_EQ(settings.ReadSection("MainForm"),
              (std::vector<std::string>{"FontSize", "FontName", "FixedFontSize", "FixedFontName", "Left", "Top",
                                        "ZoomPrmDlg", "View3DDlg", "ImageFile"}));
}

TEST_F(WindowsTest, ExitStepsRunInOrderAndGoOnAfterAFailure) {
    // Folders where the three files belong make every write fail: the error
    // boxes tell the order, and each step still runs after the one before.
    Start();
    TicksUntilReady();
    // The computation has left a file of this name, which must go before a folder can take its
    // place.
    std::filesystem::remove(dir.file("Map1.bmp"));
    // Opening a folder for writing fails for a privileged user too, so this works where permission
    // bits would not count.
    for (const char* name : {"vorlune.ini", "Map1.bmp", "Vrl.map"}) std::filesystem::create_directory(dir.file(name));
    // Three failed writes must not keep the window open.
    ASSERT_TRUE(formMain->close());
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("vorlune.ini"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Map1.bmp"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("Vrl.map"), std::string::npos) << errors[2];
}

TEST_F(WindowsTest, ACancelledExitWritesNothingAndTheComputationGoesOn) {
    Start();
    for (int i = 0; i < 50; ++i) formMain->Idle();
    exitAnswer = QDialog::Rejected;
    EXPECT_FALSE(formMain->close());
    // A refused exit leaves the idle timer running so that the computation can go on. The test
    // stops it next, because a timer tick of its own would upset the counts below.
    EXPECT_TRUE(formMain->TimerIdle->isActive());
    formMain->TimerIdle->stop();
    EXPECT_EQ(formMain->ScanRow(), 50);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
    // 50 of the 320 rows were done, so 270 remain, plus one tick for the copy: 271.
    EXPECT_EQ(TicksUntilReady(), 271);
}

TEST_F(WindowsTest, AnExitDuringTheFirstComputationFinishesTheRootImage) {
    WriteFile(dir.file("vorlune.ini"), "[MainForm]\r\nImageFile=0\r\n");
    Start();
    // Stops at row 100 of 320. The exit has to compute the remaining 220 rows before it saves, or
    // the file would not match a full rendering.
    for (int i = 0; i < 100; ++i) formMain->Idle();
    ASSERT_TRUE(formMain->close());
    EXPECT_EQ(ReadFile(dir.file("Map1.bmp")), RenderedBytes(DefaultRootZoomPrm()));
}

TEST_F(WindowsTest, TheMapFileCommandSavesTheTree) {
    Start();
    TicksUntilReady();
    formMain->SpeedButtonUpdateMapFile->click();
    EXPECT_TRUE(vorlune::FileExists(dir.file("Vrl.map")));
    // The command completes within the click: no tick is needed before the window is ready again.
    EXPECT_EQ(formMain->MainMode(), mmReady);
}

TEST(VorluneProgram, StartsComputesAndWritesTheEntireMap) {
    // The built program in a folder of its own, as a user runs it.
    vorlune::test::TempDir dir;
    const std::string exe = dir.file("vorlune");
    // The child keeps the working directory of the test process, so finding Map1.bmp in this
    // folder also shows that the program puts its files beside its executable.
    std::filesystem::copy_file(VORLUNE_EXE, exe);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child goes straight to the new program. If that fails, _exit leaves without running the
    // exit handlers copied from the test process, and the parent then finds no file.
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string map1 = dir.file("Map1.bmp");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        struct stat st {};
        // Waits for the full size, as a file still being written would be shorter: 384 * 320 =
        // 122880 pixel bytes plus 1078 for the headers and the 256-colour palette make 123958.
        if (::stat(map1.c_str(), &st) == 0 && st.st_size == 123958) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGTERM);
    // The child is waited for so that it is gone before its folder is removed; its exit status is
    // not judged, since it was ended by a signal.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(vorlune::FileExists(map1)) << "the program wrote no Map1.bmp";
    EXPECT_EQ(ReadFile(map1), RenderedBytes(DefaultRootZoomPrm()));
}

}  // namespace
}  // namespace vorlune::ui::test

namespace vorlune::ui::test {
namespace {

TEST_F(WindowsTest, TheWindowIsDrawnWithItsMapsAndReadouts) {
    Start();
    TicksUntilReady();
    const QPixmap shot = formMain->grab();
    EXPECT_GE(shot.width(), 615);
    // the current map shows at its place in the client panel
    const QImage image = shot.toImage();
    // The picture covers the whole window, so the map's bottom left corner is converted to window
    // coordinates before its pixel is looked up.
    const QPoint at = formMain->ImageCurrent->mapTo(formMain, QPoint(0, 319));
    EXPECT_EQ(image.pixel(at) & 0xFFFFFF, formMain->MapBmp(slCurrent).Color(7));
    // README picture: VORLUNE_SCREENSHOT=path ui_tests --gtest_filter=*IsDrawn*
    if (const char* path = std::getenv("VORLUNE_SCREENSHOT")) shot.save(path);
}

}  // namespace
}  // namespace vorlune::ui::test
