// Posters: their size, their pixels against the map and the plain loop, the
// averaging of supersampled points, and the lines' way to the file.
#include "render/poster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "png_reader.h"
#include "render/bmp256.h"
#include "render/image_cache.h"
#include "render/iteration.h"
#include "render/palette.h"
#include "render/poster_file.h"
#include "test_support.h"

namespace vorlune {
namespace {

// Every line of the poster as ComputePosterLine gives it, top first,
// computed on this thread.
std::vector<std::uint8_t> PosterLines(const TPosterPlan& plan) {
    const size_t lineBytes = plan.LineBytes();
    std::vector<std::uint8_t> lines(lineBytes * static_cast<size_t>(plan.Height()));
    TPosterScratch scratch;
    for (int line = 0; line < plan.Height(); ++line) {
        EXPECT_TRUE(ComputePosterLine(plan, line, scratch, &lines[lineBytes * static_cast<size_t>(line)]));
    }
    return lines;
}

// The same in red, green and blue.
std::vector<std::uint8_t> PosterPixels(const TPosterPlan& plan) {
    const std::vector<std::uint8_t> lines = PosterLines(plan);
    const size_t rgbBytes = static_cast<size_t>(plan.Width()) * 3;
    std::vector<std::uint8_t> rgb(rgbBytes * static_cast<size_t>(plan.Height()));
    for (size_t line = 0; line < static_cast<size_t>(plan.Height()); ++line) {
        PosterLineToRgb(plan, &lines[line * plan.LineBytes()], &rgb[line * rgbBytes]);
    }
    return rgb;
}

// Red, green, blue of a palette entry (stored blue, green, red, 0).
std::array<std::uint8_t, 3> Rgb(const TBmp256& bmp, int level) {
    const std::uint8_t* e = &bmp.Palette[static_cast<size_t>(level) * 4];
    return {e[2], e[1], e[0]};
}

TEST(Poster, HeightIsTheWidthTimes320Over384HalvesToEven) {
    const std::pair<int, int> cases[] = {
        {384, 320}, {1920, 1600}, {16384, 13653},  // 13653.33
        {385, 321},                                // 320.83
        {386, 322},                                // 321.67
        {387, 322},                                // 322.5: 322 is even
        {393, 328},                                // 327.5: 328 is even
        {390, 325},                                // exact
        {391, 326},                                // 325.83
    };
    for (const auto& [width, height] : cases) EXPECT_EQ(PosterHeight(width), height) << width;
}

TEST(Poster, AnAverageRoundsToNearestAndAHalfToEven) {
    EXPECT_EQ(AverageByte(0 + 1, 2), 0);  // 0.5
    EXPECT_EQ(AverageByte(1 + 2, 2), 2);  // 1.5
    EXPECT_EQ(AverageByte(2 + 3, 2), 2);  // 2.5
    EXPECT_EQ(AverageByte(202, 4), 50);   // 50.5
    EXPECT_EQ(AverageByte(358, 4), 90);   // 89.5
    EXPECT_EQ(AverageByte(103, 4), 26);   // 25.75
    EXPECT_EQ(AverageByte(309, 4), 77);   // 77.25
    EXPECT_EQ(AverageByte(255 * 16, 16), 255);
    EXPECT_EQ(AverageByte(255 * 8, 16), 128);  // 127.5
    EXPECT_EQ(AverageByte(5, 9), 1);           // 0.56
    EXPECT_EQ(AverageByte(4, 9), 0);           // 0.44
    // never outside the bytes averaged: a mean of equal bytes is that byte
    for (unsigned count : {1u, 4u, 9u, 16u}) {
        for (unsigned b = 0; b < 256; ++b) EXPECT_EQ(AverageByte(b * count, count), b);
    }
}

// At 384 pixels a poster is the map: the same coordinates, counts, levels
// and palette, so the same colour at every pixel, on maps whose step is not
// a short binary fraction, deep maps, and hand-edited limits and separators.
TEST(Poster, At384PixelsEveryPixelHasTheColourOfTheMap) {
    TZoomPrm edited = ZoomPrmAt(-2.0L, -1.1L, 2.7L, 9000);  // computed at 5000
    edited.Separator = 300;                                 // built with 253
    TZoomPrm noLimit = ZoomPrmAt(-1.5L, -0.6L, 0.3L, 0);    // computed at 1
    noLimit.ColorU = 0x123456;
    const TZoomPrm maps[] = {
        DefaultRootZoomPrm(),
        ZoomPrmAt(-1.45L, -0.575L, 1.5L, 100),
        ZoomPrmAt(-0.7522L, 0.0958L, 0.0048L, 1000),
        ZoomPrmAt(-0.7436438870372L, 0.1318259042053L, 1.2e-9L, 500),
        edited,
        noLimit,
    };
    for (const TZoomPrm& prm : maps) {
        auto bmp = std::make_unique<TBmp256>();
        RenderMap(prm, *bmp);
        const TPosterPlan plan(prm, 384, 1);
        ASSERT_EQ(plan.Height(), 320);
        const std::vector<std::uint8_t> rgb = PosterPixels(plan);
        int differing = 0;
        for (int line = 0; line < 320; ++line) {
            for (int c = 0; c < 384; ++c) {
                const auto want = Rgb(*bmp, bmp->Bits[static_cast<size_t>(319 - line) * 384 + c]);
                const std::uint8_t* got = &rgb[(static_cast<size_t>(line) * 384 + c) * 3];
                if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << "map at " << static_cast<double>(prm.R1) << " span "
                                << static_cast<double>(prm.Span);
    }
}

// A wider poster, checked against the plain iteration loop at coordinates
// built here by repeated addition, for a few lines.
TEST(Poster, AWiderPostersLinesAreThePlainLoopsAtTheScaledStep) {
    const TZoomPrm prm = ZoomPrmAt(-0.75L, 0.109L, 0.01L, 1000);
    const int width = 1001;
    const TPosterPlan plan(prm, width, 1);
    ASSERT_EQ(plan.Height(), 834);  // 834.17
    const Extended step = prm.Span / 1001;
    EXPECT_EQ(plan.Step(), step);
    std::array<std::uint8_t, kMaxMaxIteration + 1> levels{};
    BuildLevelTable(prm.MaxIteration, levels);
    auto bmp = std::make_unique<TBmp256>();
    SetPalette(*bmp, prm);

    TPosterScratch scratch;
    std::vector<std::uint8_t> computed(plan.LineBytes()), rgb(static_cast<size_t>(width) * 3);
    for (int line : {0, 1, 417, 832, 833}) {
        ASSERT_TRUE(ComputePosterLine(plan, line, scratch, computed.data()));
        PosterLineToRgb(plan, computed.data(), rgb.data());
        const int row = 833 - line;  // from the bottom
        Extended ci = prm.I1;
        for (int i = 0; i < row; ++i) ci = ci + step;
        Extended cr = prm.R1;
        int differing = 0;
        for (int c = 0; c < width; ++c) {
            const auto want = Rgb(*bmp, levels[static_cast<size_t>(CalcPixel(cr, ci, 1000))]);
            if (rgb[3 * c] != want[0] || rgb[3 * c + 1] != want[1] || rgb[3 * c + 2] != want[2]) ++differing;
            cr = cr + step;
        }
        EXPECT_EQ(differing, 0) << "line " << line;
    }
}

// The circle |c| = 10 through a map whose points lie on exact binary
// fractions, at the limit 2: a point on or outside it stops after one
// iteration (level 127), one inside runs to the limit (level 255, black).
// Level 127 falls in a ramp of one colour, 0x65B367. Pixel 255 of the bottom
// row holds the points 8 + 510/256 and 8 + 511/256 = 10 (step 3/768 = 1/256,
// from 8 + 1/256) at the imaginary parts 0 and 1/256: two in, two out.
TZoomPrm CircleOfTen() {
    TZoomPrm p = ZoomPrmAt(8.0L + 1.0L / 256, 0.0L, 3.0L, 2);
    p.ColorS1U = p.ColorU = 0x65B367;
    return p;
}

TEST(Poster, SupersamplingAveragesTheColoursOfTheFinerPointsInEachPixel) {
    const TPosterPlan plan(CircleOfTen(), 384, 2);
    ASSERT_EQ(plan.Step(), 1.0L / 256);
    ASSERT_EQ(plan.PointColumns(), 768);
    ASSERT_EQ(plan.PointRows(), 640);
    EXPECT_EQ(plan.PointR(511), 10.0L);
    const std::vector<std::uint8_t> rgb = PosterPixels(plan);
    const auto pixel = [&](int x, int line) {
        const std::uint8_t* p = &rgb[(static_cast<size_t>(line) * 384 + x) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // worked out by hand: (2 x 101) / 4 = 50.5 -> 50, (2 x 179) / 4 = 89.5
    // -> 90, (2 x 103) / 4 = 51.5 -> 52
    EXPECT_EQ(pixel(255, 319), (std::array<int, 3>{50, 90, 52}));
    EXPECT_EQ(pixel(254, 319), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(pixel(256, 319), (std::array<int, 3>{0x65, 0xB3, 0x67}));
    EXPECT_EQ(pixel(383, 0), (std::array<int, 3>{0x65, 0xB3, 0x67}));
    EXPECT_EQ(pixel(0, 0), (std::array<int, 3>{0, 0, 0}));

    // every pixel from its four points, each counted with the plain loop
    int differing = 0;
    std::array<int, 5> byOutside{};
    for (int line = 0; line < 320; ++line) {
        const int row = 319 - line;
        for (int x = 0; x < 384; ++x) {
            int outside = 0;
            for (int s = 0; s < 2; ++s) {
                for (int t = 0; t < 2; ++t) {
                    const Extended cr = 8.0L + (2 * x + t + 1) / 256.0L, ci = (2 * row + s) / 256.0L;  // exact
                    outside += CalcPixel(cr, ci, 2) == 1;
                }
            }
            const std::array<int, 3> want = {AverageByte(0x65u * outside, 4), AverageByte(0xB3u * outside, 4),
                                             AverageByte(0x67u * outside, 4)};
            if (pixel(x, line) != want) ++differing;
            ++byOutside[static_cast<size_t>(outside)];
        }
    }
    EXPECT_EQ(differing, 0);
    // the circle crosses pixels in every way
    for (int outside = 0; outside <= 4; ++outside) EXPECT_GT(byOutside[static_cast<size_t>(outside)], 10) << outside;
}

TEST(Poster, LinesReachTheSinkInOrderWhateverTheNumberOfThreads) {
    const TZoomPrm prm = ZoomPrmAt(-0.75L, 0.109L, 0.01L, 300);
    for (int supersample : {1, 2}) {
        const TPosterPlan plan(prm, 400, supersample);
        const std::vector<std::uint8_t> expected = PosterLines(plan);
        const size_t lineBytes = plan.LineBytes();
        for (unsigned jobs : {1u, 2u, 3u, 8u}) {
            std::vector<std::uint8_t> got;
            std::atomic<int> done{0};
            int maxAhead = 0;
            std::atomic<int> inSink{0};
            bool overlapped = false;
            TPosterRun run;
            run.jobs = jobs;
            run.linesDone = &done;
            const bool ok = RenderPosterLines(plan, run, [&](const std::uint8_t* line) {
                overlapped |= inSink.fetch_add(1) != 0;
                const int received = static_cast<int>(got.size() / lineBytes);
                maxAhead = std::max(maxAhead, done.load() - received);
                got.insert(got.end(), line, line + lineBytes);
                // a slow writer, so that the computing threads run ahead
                if (received % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                inSink.fetch_sub(1);
                return true;
            });
            const std::string what = std::to_string(jobs) + " jobs, supersample " + std::to_string(supersample);
            EXPECT_TRUE(ok) << what;
            EXPECT_FALSE(overlapped) << what;
            EXPECT_EQ(done.load(), plan.Height()) << what;
            EXPECT_TRUE(got == expected) << what;
            // never more lines computed and waiting than the window holds
            EXPECT_LE(maxAhead, PosterWindowLines(jobs, plan.Height())) << what;
        }
    }
}

TEST(Poster, AStopOrAFailedSinkEndsTheWorkEarly) {
    const TPosterPlan plan(ZoomPrmAt(-0.75L, 0.109L, 0.01L, 300), 400, 1);
    std::atomic<bool> stop{false};
    TPosterRun run;
    run.jobs = 2;
    run.stop = &stop;
    int calls = 0;
    EXPECT_FALSE(RenderPosterLines(plan, run, [&](const std::uint8_t*) {
        if (++calls == 10) stop = true;
        return true;
    }));
    EXPECT_LT(calls, 10 + PosterWindowLines(2, plan.Height()));

    calls = 0;
    run.stop = nullptr;
    EXPECT_FALSE(RenderPosterLines(plan, run, [&](const std::uint8_t*) { return ++calls < 5; }));
    EXPECT_EQ(calls, 5);  // nothing more after the failure
}

// Indexed through the map's palette without supersampling, RGB with it.
TEST(Poster, APngOfThePosterReadsBackLineForLine) {
    test::TempDir dir;
    for (int supersample : {1, 2}) {
        const TPosterPlan plan(ZoomPrmAt(-0.75L, 0.109L, 0.01L, 200), 390, supersample);
        TPosterRun run;
        run.jobs = 2;
        std::string message;
        ASSERT_EQ(WritePosterPng(plan, run, dir.file("p.png"), message), TPosterOutcome::Written) << message;
        const std::string bytes = test::ReadFile(dir.file("p.png"));
        ASSERT_GT(bytes.size(), 26u);
        EXPECT_EQ(bytes.substr(12, 4), "IHDR");
        EXPECT_EQ(bytes[24], 8);                         // bits a sample
        EXPECT_EQ(bytes[25], supersample == 1 ? 3 : 2);  // indexed : RGB
        test::RgbPicture png;
        ASSERT_TRUE(test::ReadPng(dir.file("p.png"), png));
        EXPECT_EQ(png.width, 390);
        EXPECT_EQ(png.height, 325);
        EXPECT_TRUE(png.rgb == PosterPixels(plan)) << supersample;
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"p.png"});
    }
}

TEST(Poster, AFullDiskLeavesNoFile) {
    test::TempDir dir;
    const TPosterPlan plan(ZoomPrmAt(-0.75L, 0.109L, 0.01L, 200), 800, 1);
    TPosterRun run;
    run.jobs = 2;
    std::string message;
    {
        test::FileSizeLimit limit(20000);  // the disk "fills up" after 20000 bytes
        EXPECT_EQ(WritePosterPng(plan, run, dir.file("p.png"), message), TPosterOutcome::Failed);
    }
    EXPECT_NE(message.find(dir.file("p.png")), std::string::npos) << message;
    EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace vorlune
