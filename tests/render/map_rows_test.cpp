#include "render/map_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "maps/deep_place.h"
#include "render/bmp256.h"
#include "render/deep/deep_engine.h"
#include "render/image_cache.h"
#include "render/reference/map_levels.h"
#include "tests/deep_maps.h"

namespace vorlune {
namespace {

TEST(MapRows, AnOrdinaryMapsRowsAreComputeRowsBitForBit) {
    TZoomPrm prm = DefaultRootZoomPrm();
    prm.R1 = -0.75L;
    prm.I1 = 0.1L;
    prm.Span = 0.01L;
    prm.MaxIteration = 1000;
    auto expected = std::make_unique<TBmp256>();
    ASSERT_TRUE(ComputeMapLevels(prm, *expected));
    const TMapRows rows(prm);
    EXPECT_FALSE(rows.IsDeep());
    EXPECT_EQ(rows.LevelBase(), 0);
    std::vector<std::uint8_t> row(kMapWidth);
    for (int i = 0; i < kMapHeight; ++i) {
        ASSERT_TRUE(rows.Row(i, row.data()));
        ASSERT_TRUE(std::equal(row.begin(), row.end(), expected->Bits.begin() + i * kMapWidth)) << "row " << i;
    }
}

// The levels of a deep map straight from the engine: its frame of 384 x 320
// points, the base of the map, the level rule.
std::vector<std::uint8_t> EngineLevels(const TDeepPlace& place, std::int32_t limit) {
    const std::int32_t base = DeepLevelBase(place, limit);
    const TDeepFrame frame(place, kMapWidth, kMapHeight, limit);
    std::vector<std::int32_t> counts(kMapWidth);
    std::vector<std::uint8_t> levels;
    for (int i = 0; i < kMapHeight; ++i) {
        EXPECT_TRUE(CalcDeepRowCounts(frame, i, counts.data()));
        for (std::int32_t c : counts) levels.push_back(DeepLevel(c, base, limit));
    }
    return levels;
}

TEST(MapRows, ADeepMapsRowsAreTheEnginesCountsUnderTheLevelRule) {
    const TZoomPrm prm = testmaps::DeepSpiral();
    const std::vector<std::uint8_t> expected = EngineLevels(*prm.Deep, prm.MaxIteration);
    const TMapRows rows(prm);
    EXPECT_TRUE(rows.IsDeep());
    EXPECT_EQ(rows.LevelBase(), DeepLevelBase(*prm.Deep, prm.MaxIteration));
    EXPECT_GT(rows.LevelBase(), 0);
    // rows on many threads at once, in no order
    std::vector<std::uint8_t> levels(expected.size());
    std::atomic<int> next{kMapHeight};
    std::vector<std::thread> pool;
    for (int t = 0; t < 6; ++t) {
        pool.emplace_back([&]() {
            for (int i; (i = --next) >= 0;) ASSERT_TRUE(rows.Row(i, levels.data() + i * kMapWidth));
        });
    }
    for (std::thread& t : pool) t.join();
    EXPECT_EQ(levels, expected);
    EXPECT_GT(std::set<std::uint8_t>(levels.begin(), levels.end()).size(), 30u);  // detail, not a flat colour
    // and the cache file's levels are the same, on one thread or several
    auto bmp = std::make_unique<TBmp256>();
    ASSERT_TRUE(RenderMap(prm, *bmp, nullptr, 3));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bmp->Bits.begin()));
}

TEST(MapRows, TheBaseAMapKnowsForItsLimitIsTheOneTaken) {
    TZoomPrm prm = testmaps::DeepSpiral();
    const std::int32_t computed = MapLevelBase(prm);
    SetLevelBase(prm, computed - 7);
    EXPECT_EQ(MapLevelBase(prm), computed - 7);
    EXPECT_EQ(TMapRows(prm).LevelBase(), computed - 7);
    EXPECT_EQ(TMapRows(prm).Level(computed - 7), 0);
    // another limit: the base is unknown again, and computed for that limit
    prm.MaxIteration += 100;
    EXPECT_FALSE(HasLevelBase(prm));
    EXPECT_EQ(MapLevelBase(prm), DeepLevelBase(*prm.Deep, prm.MaxIteration));
    EXPECT_TRUE(EnsureLevelBase(prm));
    EXPECT_TRUE(HasLevelBase(prm));
    EXPECT_FALSE(EnsureLevelBase(prm));
}

TEST(MapRows, AStopFlagEndsADeepRow) {
    const TZoomPrm prm = testmaps::DeepSpiral();
    const TMapRows rows(prm);
    const std::atomic<bool> stop{true};
    std::vector<std::uint8_t> row(kMapWidth);
    EXPECT_FALSE(rows.Row(0, row.data(), &stop));
    auto bmp = std::make_unique<TBmp256>();
    EXPECT_FALSE(RenderMap(prm, *bmp, &stop, 2));
}

// A map whose base is not known yet computes it first; an interrupt then
// must not wait for the border's last point.
TEST(MapRows, AStopFlagEndsTheBasesComputation) {
    TZoomPrm prm = testmaps::DeepSpiral();
    const std::atomic<bool> stop{true};
    EXPECT_EQ(MapLevelBase(prm, &stop), -1);
    EXPECT_FALSE(EnsureLevelBase(prm, &stop));
    EXPECT_FALSE(HasLevelBase(prm));
    const TMapRows rows(prm, kMapWidth, kMapHeight, 1, &stop);
    EXPECT_TRUE(rows.Stopped());
    const std::atomic<bool> go{false};
    std::vector<std::uint8_t> row(kMapWidth);
    EXPECT_FALSE(rows.Row(0, row.data(), &go));
    // a base the map knows needs no computation, but the frame's reference
    // does, and gives up as well; an ordinary map has nothing to stop
    SetLevelBase(prm, 60);
    EXPECT_EQ(MapLevelBase(prm, &stop), 60);
    EXPECT_TRUE(TMapRows(prm, kMapWidth, kMapHeight, 1, &stop).Stopped());
    EXPECT_TRUE(TMapRows(prm, 2 * kMapWidth, kMapHeight, 2, &stop).Stopped());
    EXPECT_FALSE(TMapRows(TZoomPrm{}, kMapWidth, kMapHeight, 1, &stop).Stopped());
}

}  // namespace
}  // namespace vorlune
