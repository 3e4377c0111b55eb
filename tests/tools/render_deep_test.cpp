// vorlune-render on deep maps, run as a user runs it: cache files, the list,
// posters, reliefs and flights past the 80-bit wall.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "maps/deep_place.h"
#include "maps/map_files.h"
#include "png_reader.h"
#include "render/deep/deep_engine.h"
#include "render/flight.h"
#include "render/image_cache.h"
#include "render/map_rows.h"
#include "render/palette.h"
#include "render/picture_file.h"
#include "render/poster.h"
#include "render/reference/map_levels.h"
#include "render/relief.h"
#include "test_support.h"
#include "tests/deep_maps.h"

namespace vorlune {
namespace {

using test::ReadFile;
using test::TempDir;

struct ToolRun {
    int status;
    std::string out, err;
};

ToolRun RenderTool(const TempDir& dir, const std::string& args) {
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    const std::string command = std::string(VORLUNE_RENDER_EXE) + " " + args + " >" + out + " 2>" + err + " </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The entire map (1); the spirals about i at a span of 2e-10, an ordinary
// map (2); inside it a deep map at 1e-20 (3) and in that one a deeper one at
// 2e-22 in other colours (4). Saved with the exact record; the maps as read
// back, in tree order.
std::vector<TZoomPrm> WriteDeepMaps(const std::string& mapFile) {
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, kDefaultRootTitle, DefaultRootZoomPrm());
    TZoomPrm spiral = DefaultRootZoomPrm();
    spiral.Span = 2e-10L;
    spiral.R1 = -spiral.Span / 2;
    spiral.I1 = 1 - spiral.Span * kMapHeight / kMapWidth / 2;
    spiral.MaxIteration = 200;
    TMapNode* map2 = tree.AddZoomPrm(root, "Spiral", spiral);
    TMapNode* map3 = tree.AddZoomPrm(map2, "Deep", testmaps::DeepSpiral("1e-20", 200));
    TZoomPrm deeper = testmaps::DeepSpiral("2e-22", 300);
    deeper.ColorL = 0x000030;
    deeper.ColorS1L = 0x3070FF;
    deeper.ColorS1U = 0xFFD040;
    deeper.ColorU = 0x400000;
    deeper.Separator = 30;
    tree.AddZoomPrm(map3, "Deeper", deeper);
    EXPECT_TRUE(SaveMapFiles(tree, mapFile).ok);
    TMapTree back;
    EXPECT_TRUE(LoadMapFiles(back, mapFile));
    std::vector<TZoomPrm> maps;
    back.ForEach([&](TMapNode* node) { maps.push_back(node->Data); });
    EXPECT_EQ(maps.size(), 4u);
    return maps;
}

// A deep map's image straight from the engine: its frame's counts, the
// least count on the frame's border as the base, the level rule, its palette.
std::unique_ptr<TBmp256> EngineImage(const TZoomPrm& prm) {
    const TDeepFrame frame(*prm.Deep, kMapWidth, kMapHeight, prm.MaxIteration);
    std::vector<std::int32_t> counts(static_cast<size_t>(kMapWidth * kMapHeight));
    for (int i = 0; i < kMapHeight; ++i) EXPECT_TRUE(CalcDeepRowCounts(frame, i, &counts[static_cast<size_t>(i) * kMapWidth]));
    std::int32_t base = prm.MaxIteration;
    for (int i = 0; i < kMapHeight; ++i) {
        for (int j = 0; j < kMapWidth; ++j) {
            if (i == 0 || j == 0 || i == kMapHeight - 1 || j == kMapWidth - 1) {
                base = std::min(base, counts[static_cast<size_t>(i * kMapWidth + j)]);
            }
        }
    }
    auto bmp = std::make_unique<TBmp256>();
    for (size_t k = 0; k < counts.size(); ++k) bmp->Bits[k] = DeepLevel(counts[k], base, prm.MaxIteration);
    SetPalette(*bmp, prm);
    return bmp;
}

// Whether `png` shows `bmp` (row 0 at the bottom) through its palette.
::testing::AssertionResult ShowsImage(const test::RgbPicture& png, const TBmp256& bmp) {
    if (png.width != kMapWidth || png.height != kMapHeight) {
        return ::testing::AssertionFailure() << png.width << " x " << png.height;
    }
    int differing = 0;
    for (int line = 0; line < kMapHeight; ++line) {
        for (int x = 0; x < kMapWidth; ++x) {
            const int level = bmp.Bits[static_cast<size_t>(kMapHeight - 1 - line) * kMapWidth + x];
            const std::uint8_t* e = &bmp.Palette[static_cast<size_t>(level) * 4];
            const std::uint8_t* got = png.At(x, line);
            if (got[0] != e[2] || got[1] != e[1] || got[2] != e[0]) ++differing;
        }
    }
    if (differing > 0) return ::testing::AssertionFailure() << differing << " pixels differ";
    return ::testing::AssertionSuccess();
}

TEST(VorluneRenderDeep, ADeepMapsCacheFileIsTheEnginesLevelsByTheLevelRule) {
    TempDir dir;
    const std::vector<TZoomPrm> maps = WriteDeepMaps(dir.file("Vrl.map"));
    ToolRun run = RenderTool(dir, "--jobs 3 " + Quote(dir.file("Vrl.map")));
    ASSERT_EQ(run.status, 0) << run.err;
    for (size_t i : {2u, 3u}) {
        auto cached = std::make_unique<TBmp256>();
        ASSERT_TRUE(cached->LoadFromFile(ImageFileName(dir.path() + "/", maps[i].MapNo)));
        const auto expected = EngineImage(maps[i]);
        EXPECT_TRUE(cached->Bits == expected->Bits) << "map " << maps[i].MapNo;
        EXPECT_TRUE(cached->Palette == expected->Palette) << "map " << maps[i].MapNo;
        // a picture with detail, not one flat colour
        EXPECT_GT(std::set<std::uint8_t>(cached->Bits.begin(), cached->Bits.end()).size(), 30u);
    }
    // and the ordinary maps as before
    auto valley = std::make_unique<TBmp256>(), computed = std::make_unique<TBmp256>();
    ASSERT_TRUE(valley->LoadFromFile(ImageFileName(dir.path() + "/", 2)));
    ASSERT_TRUE(ComputeMapLevels(maps[1], *computed));
    EXPECT_TRUE(valley->Bits == computed->Bits);
}

TEST(VorluneRenderDeep, APosterAt384HasTheCacheFilesColoursAndASupersampledOneTheWiderOnesMeans) {
    TempDir dir;
    const std::vector<TZoomPrm> maps = WriteDeepMaps(dir.file("Vrl.map"));
    ToolRun run = RenderTool(dir, Quote(dir.file("Vrl.map")));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string map = Quote(dir.file("Vrl.map"));
    run = RenderTool(dir, "--poster 4 --width 384 --jobs 3 " + map + " " + Quote(dir.file("p384.png")));
    ASSERT_EQ(run.status, 0) << run.err;
    test::RgbPicture p384;
    ASSERT_TRUE(test::ReadPng(dir.file("p384.png"), p384));
    auto cached = std::make_unique<TBmp256>();
    ASSERT_TRUE(cached->LoadFromFile(ImageFileName(dir.path() + "/", 4)));
    EXPECT_TRUE(ShowsImage(p384, *cached));

    // --supersample 2 at 384: each pixel the mean of the 2 x 2 pixels of the
    // poster twice as wide
    run = RenderTool(dir, "--poster 4 --width 384 --supersample 2 --jobs 3 " + map + " " + Quote(dir.file("s.png")));
    ASSERT_EQ(run.status, 0) << run.err;
    run = RenderTool(dir, "--poster 4 --width 768 --jobs 3 " + map + " " + Quote(dir.file("p768.png")));
    ASSERT_EQ(run.status, 0) << run.err;
    test::RgbPicture smooth, wide;
    ASSERT_TRUE(test::ReadPng(dir.file("s.png"), smooth));
    ASSERT_TRUE(test::ReadPng(dir.file("p768.png"), wide));
    ASSERT_EQ(wide.width, 768);
    ASSERT_EQ(wide.height, 640);
    ASSERT_EQ(smooth.width, 384);
    int differing = 0, blended = 0;
    for (int line = 0; line < 320; ++line) {
        for (int x = 0; x < 384; ++x) {
            for (int c = 0; c < 3; ++c) {
                // the wide poster's lines run from the top; its bottom point row is the smooth one's too
                const unsigned sum = wide.At(2 * x, 2 * line)[c] + wide.At(2 * x + 1, 2 * line)[c] +
                                     wide.At(2 * x, 2 * line + 1)[c] + wide.At(2 * x + 1, 2 * line + 1)[c];
                differing += smooth.At(x, line)[c] != AverageByte(sum, 4);
                blended += sum % 4 != 0;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(blended, 1000);  // the means are not the colours of one point
}

TEST(VorluneRenderDeep, ListsDeepMapsWithTheirDepthAndOrdinaryOnesAsBefore) {
    TempDir dir;
    WriteDeepMaps(dir.file("Vrl.map"));
    ToolRun run = RenderTool(dir, "--list " + Quote(dir.file("Vrl.map")));
    ASSERT_EQ(run.status, 0) << run.err;
    // The deep corners: the centre i less half the span and half the
    // height, to 25 digits (1 over a step of 2.6e-23 is 22.6 decades, two
    // more) and 27 (24.3 decades); the spans in 15, as the ordinary lines.
    EXPECT_EQ(run.out,
              "1  Entire Map  R1 -2.20000000000000E+0000  I1 -1.20000000000000E+0000  Span  3.00000000000000E+0000  "
              "MaxIteration 100\n"
              "  2  Spiral  R1 -1.00000000000000E-0010  I1  9.99999999916667E-0001  Span  2.00000000000000E-0010  "
              "MaxIteration 200\n"
              "    3  Deep  R1 -5.000000000000000000000000E-0021  I1  9.999999999999999999958333E-0001  Span  "
              "1.00000000000000E-0020  MaxIteration 200  deep (142 bits)\n"
              "      4  Deeper  R1 -1.00000000000000000000000000E-0022  I1  9.99999999999999999999916667E-0001  Span  "
              "2.00000000000000E-0022  MaxIteration 300  deep (148 bits)\n");
}

TEST(VorluneRenderDeep, ADeepMapsReliefIsMadeFromItsLevels) {
    TempDir dir;
    const std::vector<TZoomPrm> maps = WriteDeepMaps(dir.file("Vrl.map"));
    const auto image = EngineImage(maps[2]);
    auto pixels = std::make_unique<TReliefPixels>();
    MakeRotBmp(*image, 30, 30, false, *pixels);
    const std::string expected = PictureToBmp24(pixels->data(), kReliefSide, kReliefSide);
    // computed, without a cache file; then from the cache file
    ToolRun run = RenderTool(dir, "--relief 3 --jobs 3 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("a.bmp")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadFile(dir.file("a.bmp")) == expected);
    ASSERT_TRUE(image->SaveToFile(ImageFileName(dir.path() + "/", 3)).ok);
    run = RenderTool(dir, "--relief 3 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("b.bmp")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadFile(dir.file("b.bmp")) == expected);
}

// The flight to map 3 at one frame a second, the span halving every 0.2 s:
// 7 frames from the entire map to the valley, 7 more to the deep map.
std::string FlightArgs(const TempDir& dir, const std::string& more, const std::string& out) {
    return "--flight 3 --fps 1 --halving-seconds 0.2 --width 384 --jobs 3 " + more + " " + Quote(dir.file("Vrl.map")) +
           " " + Quote(out);
}

TEST(VorluneRenderDeep, AFlightPassesTheWallWithFramesPastItComputedDeep) {
    TempDir dir;
    const std::vector<TZoomPrm> maps = WriteDeepMaps(dir.file("Vrl.map"));
    const std::vector<TZoomPrm> path(maps.begin(), maps.begin() + 3);
    const TFlightPlan plan(path, 1, 0.2);
    ASSERT_TRUE(plan.Valid());
    ASSERT_EQ(plan.FrameCount(), 15);
    EXPECT_EQ(plan.MapFrame(1), 7);
    EXPECT_EQ(plan.MapFrame(2), 14);
    // 34.2 halvings from 2e-10 to 1e-20 in 7 frames, the wall (a step of
    // 2^-56 of 1) at a span of 5.3e-15, 15.2 halvings down, between frames
    // 3 and 4 of the 7: frames 11 to 13 are deep, and the map at 14
    for (long long k = 0; k < plan.FrameCount(); ++k) {
        const TFlightFrame frame = plan.Frame(k);
        EXPECT_EQ(static_cast<bool>(frame.prm.Deep), k >= 11) << "frame " << k;
        EXPECT_EQ(IsDeepExtent(frame.prm), k >= 11) << "frame " << k;
        if (k > 0) {
            EXPECT_LT(frame.prm.Span, plan.Frame(k - 1).prm.Span) << "frame " << k;
        }
    }
    // the limit and the base pass evenly from the valley's to the deep map's
    const std::int32_t base = MapLevelBase(maps[2]);
    ASSERT_GT(base, 0);
    EXPECT_EQ(MapLevelBase(plan.Frame(7).prm), 0);
    EXPECT_EQ(MapLevelBase(plan.Frame(11).prm), std::lround(base * 4 / 7.0));
    EXPECT_EQ(MapLevelBase(plan.Frame(13).prm), std::lround(base * 6 / 7.0));
    EXPECT_EQ(MapLevelBase(plan.Frame(14).prm), base);

    // a deep map at the limit 1,000,000: from frame 10 on, above the wall, the
    // limit (200^(4/7) x 10^(6 x 3/7)) is above an ordinary map's and the
    // frames deep, so that it grows evenly
    std::vector<TZoomPrm> higher = path;
    higher[2].MaxIteration = 1000000;
    const TFlightPlan far(higher, 1, 0.2);
    for (long long k = 8; k < far.FrameCount(); ++k) {
        const TFlightFrame frame = far.Frame(k);
        EXPECT_EQ(static_cast<bool>(frame.prm.Deep), k >= 10) << "frame " << k;
        EXPECT_EQ(frame.prm.MaxIteration > 5000, k >= 10) << "frame " << k;
        EXPECT_EQ(IsDeepExtent(frame.prm), k >= 11) << "frame " << k;
    }
    EXPECT_EQ(far.Frame(10).prm.MaxIteration, std::lround(std::pow(200.0, 4 / 7.0) * std::pow(1e6, 3 / 7.0)));

    ToolRun run = RenderTool(dir, FlightArgs(dir, "", dir.file("whole")));
    ASSERT_EQ(run.status, 0) << run.err;
    // every frame is the poster of its rectangle: past the wall by the deep engine
    for (long long k : {6LL, 10LL, 11LL, 13LL, 14LL}) {
        const TFlightFrame frame = plan.Frame(k);
        const TPosterPlan poster(frame.prm, 384, 1, frame.rgb.data());
        EXPECT_EQ(poster.IsDeep(), k >= 11);
        test::RgbPicture png;
        ASSERT_TRUE(test::ReadPng(dir.file("whole/" + FlightFrameName(k)), png));
        TPosterScratch scratch;
        std::vector<std::uint8_t> line(384), rgb(3 * 384);
        int differing = 0;
        std::set<int> colours;
        for (int l = 0; l < 320; ++l) {
            ASSERT_TRUE(ComputePosterLine(poster, l, scratch, line.data()));
            PosterLineToRgb(poster, line.data(), rgb.data());
            for (int x = 0; x < 384; ++x) {
                differing += !std::equal(rgb.begin() + 3 * x, rgb.begin() + 3 * x + 3, png.At(x, l));
                colours.insert(line[static_cast<size_t>(x)]);
            }
        }
        EXPECT_EQ(differing, 0) << "frame " << k;
        EXPECT_GT(colours.size(), 20u) << "frame " << k;  // detail, not a flat colour
    }
    // the last frame is the deep map's cache file
    run = RenderTool(dir, Quote(dir.file("Vrl.map")));
    ASSERT_EQ(run.status, 0) << run.err;
    auto cached = std::make_unique<TBmp256>();
    ASSERT_TRUE(cached->LoadFromFile(ImageFileName(dir.path() + "/", 3)));
    test::RgbPicture last;
    ASSERT_TRUE(test::ReadPng(dir.file("whole/" + FlightFrameName(14)), last));
    EXPECT_TRUE(ShowsImage(last, *cached));

    // two ranges give the very frames of the whole run
    run = RenderTool(dir, FlightArgs(dir, "--frames 0:10", dir.file("part")));
    ASSERT_EQ(run.status, 0) << run.err;
    run = RenderTool(dir, FlightArgs(dir, "--frames 11:14", dir.file("part")));
    ASSERT_EQ(run.status, 0) << run.err;
    for (long long k = 0; k < plan.FrameCount(); ++k) {
        const std::string name = FlightFrameName(k);
        EXPECT_TRUE(ReadFile(dir.file("part/" + name)) == ReadFile(dir.file("whole/" + name))) << name;
    }
}

TEST(VorluneRenderDeep, RefusesAPictureTooFineForTheEngine) {
    TempDir dir;
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, kDefaultRootTitle, DefaultRootZoomPrm());
    TZoomPrm prm = DefaultRootZoomPrm();
    tree.AddZoomPrm(root, "Finest", WithDeepPlace(prm, *TDeepPlace::FromCentre("-1.5", "0", "3e-4814")));
    ASSERT_TRUE(SaveMapFiles(tree, dir.file("Vrl.map")).ok);
    ToolRun run = RenderTool(dir, "--poster 2 --width 16384 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("p.png")));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vorlune-render: map 2 is too deep for 16384 points across: deep maps are computed down to a "
                       "step of about 1e-4817\n");
    run = RenderTool(dir, "--flight 2 --width 16384 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("f")));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "Vrl.map.exact"}));
}

// The edge of a minibrot at 1e-100 (counts of about 74,000 near its edge,
// which the skipping stage cannot take in long runs): a computation of many
// seconds on two cores.
TEST(VorluneRenderDeep, CtrlCStopsADeepMapsCacheFileAndLeavesNone) {
    TempDir dir;
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, kDefaultRootTitle, DefaultRootZoomPrm());
    TZoomPrm prm = DefaultRootZoomPrm();
    prm.MaxIteration = 100000;
    tree.AddZoomPrm(
        root, "Edge",
        WithDeepPlace(prm, *TDeepPlace::FromCentre("-7.43643887037158704754591530282773999917002591666695883440094612309"
                                                   "619971154133839624140151619642612357298587000e-01",
                                                   "1.318259042053119704941874801438890332050003750000000039409968920633"
                                                   "15201510993353890534000407014280491769833667e-01",
                                                   "1e-100")));
    ASSERT_TRUE(SaveMapFiles(tree, dir.file("Vrl.map")).ok);
    std::vector<std::string> all = {VORLUNE_RENDER_EXE, "--jobs", "2", dir.file("Vrl.map")};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, dir.file("stdout.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, dir.file("stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // the root's cache file is written within milliseconds; then the deep map
    const auto start = std::chrono::steady_clock::now();
    while (!std::filesystem::exists(dir.file("Map1.bmp")) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // into its border
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(ReadFile(dir.file("stderr.txt")), "vorlune-render: interrupted after 1 of 2 maps\n");
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"Map1.bmp", "Vrl.map", "Vrl.map.exact", "stderr.txt", "stdout.txt"}));
}

}  // namespace
}  // namespace vorlune
