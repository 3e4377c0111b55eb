// Deep maps in the window: their rows computed on worker threads, shown by
// the ticks as they are done, with the rows still to come hatched, the share
// done and the time left in the status line, and the workers stopped when
// the program ends or the views change under them.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "maps/deep_place.h"
#include "maps/exact_record.h"
#include "maps/map_files.h"
#include "render/map_rows.h"
#include "ui/main/scan_progress.h"
#include "ui_fixture.h"

namespace vorlune::ui::test {
namespace {

using vorlune::test::WriteFile;

// A deep map at c = i, where the dendrite crosses the picture at every scale.
TZoomPrm DeepMap(const char* span, std::int32_t limit) {
    TZoomPrm base = DefaultRootZoomPrm();
    base.MaxIteration = limit;
    return WithDeepPlace(base, *TDeepPlace::FromCentre("0", "1", span));
}

// The map as the core computes it for cache files and posters.
TBmp256 CoreLevels(const TZoomPrm& prm) {
    TBmp256 bmp;
    EXPECT_TRUE(RenderMap(prm, bmp));
    return bmp;
}

template <typename F>
void WaitUntil(F done) {
    while (!done()) std::this_thread::yield();
}

// Rows of a made-up deep map that come when the test lets them: row r has
// the level r % 200 + 1 everywhere. Rows that are not let give up at the stop.
class RowGate {
public:
    TRowFunctionMaker Maker() {
        return [this](const std::atomic<bool>*) {
            return TRowFunction([this](int row, std::uint8_t* levels, const std::atomic<bool>& stop) {
                std::unique_lock<std::mutex> lock(m);
                ++begun;
                ++waiting;
                while (!let.count(row) && !letAll) {
                    if (stop.load()) {
                        ++stopped;
                        --waiting;
                        return false;
                    }
                    cv.wait_for(lock, std::chrono::milliseconds(1));
                }
                --waiting;
                std::fill_n(levels, kMapWidth, Level(row));
                return true;
            });
        };
    }
    static std::uint8_t Level(int row) { return static_cast<std::uint8_t>(row % 200 + 1); }
    void Let(std::initializer_list<int> rows) {
        std::lock_guard<std::mutex> lock(m);
        let.insert(rows.begin(), rows.end());
        cv.notify_all();
    }
    void LetAll() {
        std::lock_guard<std::mutex> lock(m);
        letAll = true;
        cv.notify_all();
    }
    int Stopped() {
        std::lock_guard<std::mutex> lock(m);
        return stopped;
    }
    int Waiting() {
        std::lock_guard<std::mutex> lock(m);
        return waiting;
    }
    int Begun() {
        std::lock_guard<std::mutex> lock(m);
        return begun;
    }

private:
    std::mutex m;
    std::condition_variable cv;
    std::set<int> let;
    bool letAll = false;
    int stopped = 0;
    int waiting = 0;  // rows under way that wait to be let
    int begun = 0;
};

class DeepScanTest : public WindowsTest {
protected:
    // The root, the deep map "Deep" (its child) and the deep map "Deeper"
    // below it.
    void StartWithDeepMaps(bool imageFiles, std::int32_t limit = 400) {
        TMapTree tree;
        TMapNode* root = tree.AddZoomPrm(nullptr, "Entire Map", DefaultRootZoomPrm());
        TMapNode* deep = tree.AddZoomPrm(root, "Deep", DeepMap("1e-25", limit));
        tree.AddZoomPrm(deep, "Deeper", DeepMap("1e-27", limit));
        ASSERT_TRUE(SaveMapFiles(tree, dir.file("Vrl.map")));
        WriteFile(dir.file("vorlune.ini"), imageFiles ? "[MainForm]\r\nImageFile=1\r\n" : "[MainForm]\r\nImageFile=0\r\n");
        StartReady();
    }
    TMapNode* Deep() { return Root()->Child(0); }
    TMapNode* Deeper() { return Deep()->Child(0); }
    // The picture's pixel at column x of map row `row` (0 = bottom).
    QRgb Pixel(TMapSlot slot, int x, int row) {
        return formMain->MapImage(slot)->Picture().pixel(x, kMapHeight - 1 - row) | 0xFF000000;
    }
    // The whole row shows the hatch of rows still to come.
    bool Pending(TMapSlot slot, int row) {
        for (int x = 0; x < kMapWidth; ++x) {
            if (Pixel(slot, x, row) != TMapImage::PendingPixel(x, kMapHeight - 1 - row)) return false;
        }
        return true;
    }
    QRgb PaletteColour(TMapSlot slot, int level) { return formMain->MapBmp(slot).Color(level) | 0xFF000000; }

    // What is enabled while any map is computed (idle means nothing is).
    void ExpectCommandsAsWhileComputing() {
        ExpectEnabled(*formMain, {"miFileExit", "miHelpIntroduction", "miHelpAbout"},
                      {"miFileUpdateMapFile", "miEditTitle", "miEditChangeMaxIteration", "miEditPalette",
                       "miEditCopyToClipboard", "miZoomNewZoomBox", "miZoomIn", "miZoomOut", "miZoomJumpToEntire",
                       "miOptionDisplayMapWindow", "miOptionDisplay3DWindow", "miOptionUseImageFiles",
                       "miOptionSelectFont", "miHelpMode"});
    }
};

TEST_F(DeepScanTest, ADeepWideAndCurrentMapAreComputedOnWorkersAsTheCoreComputesThemAndCachedWithTheirBase) {
    StartWithDeepMaps(/*imageFiles=*/true);
    formMain->JumpTree(Deeper());
    ASSERT_EQ(formMain->ScanMode(), slWide);
    ASSERT_NE(formMain->Workers(), nullptr);  // the wide map is deep
    EXPECT_GE(formMain->Workers()->Threads(), 1);
    ExpectCommandsAsWhileComputing();
    bool sawCurrentOnWorkers = false;
    for (int ticks = 0; formMain->MainMode() != mmReady; ++ticks) {
        formMain->Idle();
        if (formMain->ScanMode() == slCurrent && formMain->Workers()) sawCurrentOnWorkers = true;
        if (formMain->Scanning()) ExpectCommandsAsWhileComputing();
        // nothing waits on a row, so this takes many ticks on a slow machine: no count is set
    }
    EXPECT_TRUE(sawCurrentOnWorkers);
    EXPECT_EQ(formMain->Workers(), nullptr);
    EXPECT_EQ(formMain->ScanMode(), slNone);
    EXPECT_EQ(formMain->LabelStatus->text(), QString());
    EXPECT_TRUE(errors.empty());

    // the level base each map's rows were coloured with, kept in its record
    // (the map file of the test held none) and on disk
    for (TMapNode* node : {Deep(), Deeper()}) {
        EXPECT_TRUE(HasLevelBase(node->Data));
        TZoomPrm unknown = node->Data;
        unknown.LevelBaseLimit = 0;
        EXPECT_EQ(node->Data.LevelBase, MapLevelBase(unknown));
    }
    const std::string mapFile = dir.file("Vrl.map");
    EXPECT_EQ(vorlune::test::ReadFile(ExactRecordFileName(mapFile)), FormatExactRecord(zoomPrmDlg->Tree(), mapFile));
    const TBmp256 wide = CoreLevels(Deep()->Data);
    const TBmp256 current = CoreLevels(Deeper()->Data);
    EXPECT_TRUE(formMain->MapBmp(slWide).Bits == wide.Bits);
    EXPECT_TRUE(formMain->MapBmp(slCurrent).Bits == current.Bits);
    // each row on screen in its place, through the map's palette
    for (int row : {0, 1, 160, kMapHeight - 1}) {
        for (int x : {0, 191, kMapWidth - 1}) {
            EXPECT_EQ(Pixel(slCurrent, x, row),
                      PaletteColour(slCurrent, current.Bits[static_cast<size_t>(row * kMapWidth + x)]));
        }
    }
    // written once complete, as every computed map is
    EXPECT_EQ(vorlune::test::ReadFile(formMain->GetImageFileName(Deeper())), formMain->MapBmp(slCurrent).ToFileBytes());
    EXPECT_EQ(vorlune::test::ReadFile(formMain->GetImageFileName(Deep())), formMain->MapBmp(slWide).ToFileBytes());
}

TEST_F(DeepScanTest, EachTickShowsEveryRowDoneAndTheRowsToComeStayHatched) {
    StartWithDeepMaps(/*imageFiles=*/false);
    RowGate gate;
    formMain->SetRowsOfDeepMaps([&](const TZoomPrm&) { return gate.Maker(); });
    formMain->JumpTree(Deep());  // the root's copy in Wide, then Deep in Current
    formMain->Idle();
    ASSERT_EQ(formMain->ScanMode(), slCurrent);
    ASSERT_NE(formMain->Workers(), nullptr);
    EXPECT_TRUE(formMain->Computing());
    for (int row : {0, 100, kMapHeight - 1}) EXPECT_TRUE(Pending(slCurrent, row)) << row;

    gate.Let({0, 1, 2, 5});
    WaitUntil([&] { return formMain->Workers()->DoneCount() == 4; });
    formMain->Idle();
    EXPECT_EQ(formMain->ScanRow(), 3);  // done from the bottom up
    for (int row : {0, 1, 2, 5}) {
        EXPECT_EQ(Pixel(slCurrent, 0, row), PaletteColour(slCurrent, RowGate::Level(row))) << row;
        EXPECT_EQ(Pixel(slCurrent, kMapWidth - 1, row), PaletteColour(slCurrent, RowGate::Level(row))) << row;
        EXPECT_FALSE(Pending(slCurrent, row)) << row;
    }
    for (int row : {3, 4, 6, kMapHeight - 1}) EXPECT_TRUE(Pending(slCurrent, row)) << row;
    EXPECT_EQ(formMain->MainMode(), mmJump);
    EXPECT_TRUE(formMain->Scanning());
    ExpectCommandsAsWhileComputing();

    // ticks go on while no row comes: none waits
    for (int k = 0; k < 20; ++k) formMain->Idle();
    EXPECT_EQ(formMain->MainMode(), mmJump);

    gate.LetAll();
    TicksUntilReady(1000000);
    ASSERT_EQ(formMain->MainMode(), mmReady);
    for (int row = 0; row < kMapHeight; ++row) {
        ASSERT_EQ(formMain->MapBmp(slCurrent).Bits[static_cast<size_t>(row * kMapWidth)], RowGate::Level(row)) << row;
        ASSERT_FALSE(Pending(slCurrent, row)) << row;
    }
    // the option is off: no file
    EXPECT_FALSE(vorlune::FileExists(formMain->GetImageFileName(Deep())));
}

TEST_F(DeepScanTest, TheStatusLineTellsTheShareDoneAndTheTimeLeftAfterTwoSeconds) {
    StartWithDeepMaps(/*imageFiles=*/false);
    RowGate gate;
    std::atomic<long long> ms{0};
    formMain->SetScanClock([&] { return TRowWorkers::TClock::time_point(std::chrono::milliseconds(ms.load())); });
    formMain->SetRowsOfDeepMaps([&](const TZoomPrm&) { return gate.Maker(); });
    formMain->JumpTree(Deep());
    formMain->Idle();
    ASSERT_NE(formMain->Workers(), nullptr);
    const QString mode = QStringLiteral("ジャンプコマンド実行中…");
    EXPECT_EQ(formMain->LabelStatus->text(), mode);
    WaitUntil([&] { return formMain->Workers()->RowsBegan().has_value(); });

    for (int r = 0; r < 80; ++r) gate.Let({r});
    WaitUntil([&] { return formMain->Workers()->DoneCount() == 80; });
    ms = 1900;
    formMain->Idle();
    EXPECT_EQ(formMain->LabelStatus->text(), mode);  // not yet two seconds
    ms = 2500;  // a quarter in 2.5 s: three quarters take 7.5 s more
    formMain->Idle();
    EXPECT_EQ(formMain->LabelStatus->text(), mode + QStringLiteral(" 25% 残り約 8秒"));

    for (int r = 80; r < 240; ++r) gate.Let({r});
    WaitUntil([&] { return formMain->Workers()->DoneCount() == 240; });
    ms = 100000;  // three quarters in 100 s: 33.3 s more
    formMain->Idle();
    EXPECT_EQ(formMain->LabelStatus->text(), mode + QStringLiteral(" 75% 残り約 34秒"));

    gate.LetAll();
    TicksUntilReady(1000000);
    EXPECT_EQ(formMain->LabelStatus->text(), QString());
}

TEST_F(DeepScanTest, TheWorkersStopAtTheExitAndNothingOfTheDeepMapIsWritten) {
    enum class Exit { Confirmed, ByTheDesktop };
    for (Exit exit : {Exit::Confirmed, Exit::ByTheDesktop}) {
        SCOPED_TRACE(exit == Exit::Confirmed ? "confirmed" : "by the desktop");
        TearDown();
        SetUp();
        StartWithDeepMaps(/*imageFiles=*/true);
        RowGate gate;
        formMain->SetRowsOfDeepMaps([&](const TZoomPrm&) { return gate.Maker(); });
        formMain->JumpTree(Deep());
        formMain->Idle();
        ASSERT_NE(formMain->Workers(), nullptr);
        gate.Let({0, 1});
        const int threads = formMain->Workers()->Threads();
        WaitUntil([&] { return formMain->Workers()->DoneCount() == 2 && gate.Waiting() == threads; });
        formMain->Idle();
        const std::string deepFile = formMain->GetImageFileName(Deep());
        std::filesystem::remove(dir.file("Vrl.map"));

        // each row under way gives up at the stop, and the exit waits for nothing else
        if (exit == Exit::Confirmed) {
            EXPECT_TRUE(formMain->FormCloseQuery());
        } else {
            formMain->ExitWithoutQuestion();
        }
        EXPECT_EQ(formMain->Workers(), nullptr);
        EXPECT_EQ(formMain->RetiredWorkers(), 0);
        EXPECT_EQ(gate.Stopped(), threads);
        EXPECT_FALSE(vorlune::FileExists(deepFile));    // never half a map
        EXPECT_TRUE(vorlune::FileExists(dir.file("Vrl.map")));  // the tree is written as ever
        formMain->Idle();  // no tick after the exit
        EXPECT_FALSE(vorlune::FileExists(deepFile));
    }
}

TEST_F(DeepScanTest, WhileTheExitQuestionIsOpenTheWorkersBeginNoRowAndACancelGoesOn) {
    StartWithDeepMaps(/*imageFiles=*/true);
    RowGate gate;
    formMain->SetRowsOfDeepMaps([&](const TZoomPrm&) { return gate.Maker(); });
    formMain->JumpTree(Deep());
    formMain->Idle();
    ASSERT_NE(formMain->Workers(), nullptr);
    const int threads = formMain->Workers()->Threads();
    WaitUntil([&] { return gate.Waiting() == threads; });  // a row under way on each
    int begunWhileOpen = -1;
    exitAnswer = QDialog::Rejected;
    Seams().CloseQuery = [&](QDialog&) {
        gate.LetAll();
        WaitUntil([&] { return formMain->Workers()->DoneCount() >= threads; });  // those under way finish
        for (int k = 0; k < 1000; ++k) std::this_thread::yield();
        begunWhileOpen = gate.Begun();
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(formMain->FormCloseQuery());
    EXPECT_EQ(begunWhileOpen, threads);  // no row begun while the question was open
    EXPECT_EQ(formMain->MainMode(), mmJump);
    TicksUntilReady(1000000);
    ASSERT_EQ(formMain->MainMode(), mmReady);
    EXPECT_EQ(gate.Begun(), kMapHeight);
    EXPECT_TRUE(vorlune::FileExists(formMain->GetImageFileName(Deep())));  // complete: cached
}

TEST_F(DeepScanTest, AChangeOfTheViewsStopsTheWorkersAndTheirRowsNeverLand) {
    StartWithDeepMaps(/*imageFiles=*/true);
    RowGate gate;
    formMain->SetRowsOfDeepMaps([&](const TZoomPrm&) { return gate.Maker(); });
    formMain->JumpTree(Deep());
    formMain->Idle();
    ASSERT_NE(formMain->Workers(), nullptr);
    gate.Let({0});
    WaitUntil([&] { return formMain->Workers()->DoneCount() == 1; });
    // No command does this during a computation (zoom out is disabled); the
    // window must stay sound all the same.
    formMain->ZoomOut();
    EXPECT_EQ(formMain->Workers(), nullptr);
    EXPECT_EQ(formMain->RetiredWorkers(), 1);
    gate.Let({1, 2, 3});  // too late: the stop came first
    TicksUntilReady();
    ASSERT_EQ(formMain->MainMode(), mmReady);
    while (formMain->RetiredWorkers() > 0) formMain->Idle();  // joined by a tick once ended
    EXPECT_EQ(formMain->MapNode(slCurrent), Root());
    EXPECT_TRUE(formMain->MapBmp(slCurrent).Bits == formMain->MapBmp(slEntire).Bits);
    EXPECT_FALSE(vorlune::FileExists(formMain->GetImageFileName(Deep())));
}

TEST_F(DeepScanTest, AFailureOfTheWorkersIsShownAndTheMapIsNotCached) {
    StartWithDeepMaps(/*imageFiles=*/true);
    formMain->SetRowsOfDeepMaps([](const TZoomPrm&) -> TRowFunctionMaker {
        return [](const std::atomic<bool>*) -> TRowFunction { throw std::runtime_error("not enough memory for the reference orbit"); };
    });
    formMain->JumpTree(Deep());
    TicksUntilReady(1000000);
    ASSERT_EQ(formMain->MainMode(), mmReady);
    EXPECT_EQ(errors, std::vector<std::string>{"not enough memory for the reference orbit"});
    EXPECT_TRUE(Pending(slCurrent, 0));
    EXPECT_FALSE(vorlune::FileExists(formMain->GetImageFileName(Deep())));
}

TEST(ScanProgress, TheShareAndTheTimeLeftInTheStatusLinesWords) {
    struct Case {
        int done;
        double running;
        std::optional<double> ofRows;
        const char* text;
    };
    const Case cases[] = {
        {160, 1.99, 1.5, ""},                          // under two seconds: nothing
        {0, 30, std::nullopt, "0%"},                   // the reference orbit still under way
        {0, 30, 10, "0%"},                             // no row yet: no pace to go by
        {1, 3, 2, "0% 残り約 10分38秒"},               // rounded down: 1 of 320
        {32, 40, 40, "10% 残り約 6分0秒"},
        {160, 100, 59.5, "50% 残り約 1分0秒"},         // 59.5 s up to whole seconds
        {319, 100, 99, "99% 残り約 1秒"},
        {16, 4000, 3600, "5% 残り約 19時間0分"},       // past an hour, no seconds
        {100, 1000, 500, "31% 残り約 18分20秒"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(ScanProgressText(c.done, kMapHeight, c.running, c.ofRows)), c.text) << c.done << " " << c.running;
    }
}

}  // namespace
}  // namespace vorlune::ui::test
