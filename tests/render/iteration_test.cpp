#include "render/iteration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "render/image_cache.h"

namespace vorlune {
namespace {

struct PixelCase {
    Extended cr, ci;
    std::uint16_t limit;
    std::int32_t count;
};

TEST(CalcPixel, CountsOfKnownPoints) {
    const PixelCase cases[] = {
        {0, 0, 100, 100},  // the origin never escapes
        {10, 0, 100, 1},   // |z|^2 is exactly 100 after one iteration: >= stops
        {9.9L, 0, 100, 2},
        {3, 0, 100, 2},
        {2, 0, 100, 3},
        {-2.2L, -1.2L, 100, 3},  // lower-left pixel of the entire map
        {-1, 0, 5000, 5000},     // period-2 orbit
        {0.3L, 0.5L, 5000, 5000},
        {5, 5, 0, 0},  // limit 0: no iteration at all
        {0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalcPixel(c.cr, c.ci, c.limit), c.count)
            << "c = " << static_cast<double>(c.cr) << " + " << static_cast<double>(c.ci) << "i, limit " << c.limit;
    }
}

TEST(LevelTable, MapsCountsToLevels) {
    struct Case {
        std::int32_t maxIteration, count;
        int level;
    } cases[] = {
        {100, 0, 0},       {100, 1, 2},  {100, 2, 5},   {100, 3, 7},   {100, 99, 252},
        {100, 100, 255},   {5000, 1, 0}, {5000, 19, 0}, {5000, 20, 1}, {5000, 4999, 254},
        {5000, 5000, 255}, {1, 0, 0},    {1, 1, 255},
    };
    for (const auto& c : cases) {
        std::array<std::uint8_t, kMaxMaxIteration + 1> table{};
        BuildLevelTable(c.maxIteration, table);
        EXPECT_EQ(table[c.count], c.level) << "limit " << c.maxIteration << " count " << c.count;
    }
}

TEST(LevelTable, LimitsOutsideTheTableAreComputedWithTheNearestValidLimit) {
    // Only hand-edited map files carry them; none may divide by zero or write
    // past the table.
    struct Case {
        std::int32_t given, used;
    } cases[] = {{0, 1}, {-7, 1}, {5001, 5000}, {70000, 5000}, {INT32_MIN, 1}, {INT32_MAX, 5000}};
    for (const auto& c : cases) {
        TZoomPrm p = DefaultRootZoomPrm();
        p.MaxIteration = c.given;
        TScanState state;
        PrepareScan(state, p);
        EXPECT_EQ(state.FScanMaxIteration, c.used) << c.given;
        EXPECT_EQ(state.FLevelTable[c.used], 255);
        auto bmp = std::make_unique<TBmp256>();
        ComputeRow(state, *bmp);  // runs under the sanitizers too
        EXPECT_EQ(bmp->Bits[0], state.FLevelTable[CalcPixel(p.R1, p.I1, c.used)]);
    }
}

TEST(ComputeRow, DefaultEntireMapMatchesPointwiseIteration) {
    // For span 3 the step is exactly 2^-7 and every sum is exact, so repeated
    // addition and multiplication agree and each pixel can be checked alone.
    const TZoomPrm p = DefaultRootZoomPrm();
    TScanState state;
    PrepareScan(state, p);
    EXPECT_EQ(state.FScanStep, 0.0078125L);
    auto bmp = std::make_unique<TBmp256>();
    for (state.FScanRow = 0; state.FScanRow < kMapHeight; ++state.FScanRow) ComputeRow(state, *bmp);
    EXPECT_EQ(state.FScanI, p.I1 + 320 * 0.0078125L);
    EXPECT_EQ(bmp->Bits[0], 7);  // count 3 at the bottom-left corner
    for (int r = 0; r < kMapHeight; r += 7) {
        for (int c = 0; c < kMapWidth; ++c) {
            const Extended cr = p.R1 + c * state.FScanStep, ci = p.I1 + r * state.FScanStep;
            ASSERT_EQ(bmp->Bits[r * kMapWidth + c], state.FLevelTable[CalcPixel(cr, ci, 100)]) << r << "," << c;
        }
    }
}

TEST(ComputeRow, CoordinatesComeFromRepeatedAdditionNotMultiplication) {
    // A deep map near the boundary, where the last bits of a coordinate change
    // counts. The row computed must follow the rounded sums.
    TZoomPrm p = DefaultRootZoomPrm();
    p.R1 = -0.7436438870372L;
    p.I1 = 0.1318259042053L;
    p.Span = 1.2e-11L;
    p.MaxIteration = 1000;
    TScanState state;
    PrepareScan(state, p);
    const int row = 3;
    Extended ci = p.I1;
    for (int r = 0; r < row; ++r) ci = ci + state.FScanStep;
    for (state.FScanRow = 0; state.FScanRow < row; ++state.FScanRow) state.FScanI = state.FScanI + state.FScanStep;
    auto bmp = std::make_unique<TBmp256>();
    ComputeRow(state, *bmp);

    int coordinateDiffers = 0;
    Extended cr = p.R1;
    for (int c = 0; c < kMapWidth; ++c) {
        const int level = state.FLevelTable[CalcPixel(cr, ci, 1000)];
        ASSERT_EQ(bmp->Bits[row * kMapWidth + c], level) << "column " << c;
        if (cr != p.R1 + c * state.FScanStep) ++coordinateDiffers;
        cr = cr + state.FScanStep;
    }
    EXPECT_GT(coordinateDiffers, 0) << "this map must tell addition from multiplication";
}

// The renderer's Ctrl+C: a stop already set computes no row and sets no
// palette; one never set changes nothing of the map.
TEST(RenderMap, AStopFlagIsAnsweredBeforeEveryRow) {
    const TZoomPrm prm = DefaultRootZoomPrm();
    auto untouched = std::make_unique<TBmp256>();
    untouched->Bits.fill(0xEE);
    auto bmp = std::make_unique<TBmp256>(*untouched);
    std::atomic<bool> stop{true};
    EXPECT_FALSE(RenderMap(prm, *bmp, &stop));
    EXPECT_EQ(bmp->ToFileBytes(), untouched->ToFileBytes());

    stop = false;
    EXPECT_TRUE(RenderMap(prm, *bmp, &stop));
    auto plain = std::make_unique<TBmp256>();
    EXPECT_TRUE(RenderMap(prm, *plain));
    EXPECT_EQ(bmp->ToFileBytes(), plain->ToFileBytes());
    EXPECT_NE(bmp->ToFileBytes(), untouched->ToFileBytes());
}

}  // namespace
}  // namespace vorlune
