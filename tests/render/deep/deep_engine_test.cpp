#include "render/deep/deep_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "maps/deep_place_mpfr.h"

namespace vorlune {
namespace {

// The definition of a deep map's counts, written out here apart from the
// engine: the points by repeated addition of Span / W at the place's
// precision P from the lower-left corner, each iterated by the plain loop at
// P + 64 bits with every operation rounded to nearest.
std::vector<std::int32_t> OracleCounts(const TDeepPlace& place, int width, int height, std::int32_t limit) {
    const TDeepNumbers& n = place.Numbers();
    const mpfr_prec_t p = n.Precision, q = p + 64;
    TMpfr step(p), cr(p), ci(p);
    mpfr_div_si(step, n.Span, width, MPFR_RNDN);
    TMpfr x(q), y(q), x2(q), y2(q), t(q);
    std::vector<std::int32_t> counts;
    mpfr_set(ci, n.I1, MPFR_RNDN);
    for (int i = 0; i < height; ++i) {
        mpfr_set(cr, n.R1, MPFR_RNDN);
        for (int j = 0; j < width; ++j) {
            mpfr_set_ui(x, 0, MPFR_RNDN);
            mpfr_set_ui(y, 0, MPFR_RNDN);
            mpfr_set_ui(x2, 0, MPFR_RNDN);
            mpfr_set_ui(y2, 0, MPFR_RNDN);
            std::int32_t count = 0;
            for (;;) {
                mpfr_add(t, x2, y2, MPFR_RNDN);
                if (mpfr_cmp_ui(t, 100) >= 0 || count >= limit) break;
                mpfr_mul_ui(t, x, 2, MPFR_RNDN);
                mpfr_mul(t, t, y, MPFR_RNDN);
                mpfr_add(y, t, ci, MPFR_RNDN);  // y = (x * 2) * y + ci, from the old x
                mpfr_sub(t, x2, y2, MPFR_RNDN);
                mpfr_add(x, t, cr, MPFR_RNDN);  // x = (x2 - y2) + cr
                mpfr_mul(x2, x, x, MPFR_RNDN);
                mpfr_mul(y2, y, y, MPFR_RNDN);
                ++count;
            }
            counts.push_back(count);
            mpfr_add(cr, cr, step, MPFR_RNDN);
        }
        mpfr_add(ci, ci, step, MPFR_RNDN);
    }
    return counts;
}

struct TView {
    const char* name;
    const char* re;
    const char* im;
    const char* span;
    std::int32_t limit;
    int width, height;
};

// Points near the edges of minibrots, found by diving into Seahorse valley
// (each step a tenth, or a thirtieth, of the span towards the point of the
// largest count below the limit).
constexpr const char* kEdge49Re = "-7.4364388703715870475459153028277399991700259166669583333333333e-01";
constexpr const char* kEdge49Im = "1.3182590420531197049418748014388903320500037500000000000000000e-01";
constexpr const char* kEdge100Re =
    "-7.43643887037158704754591530282773999917002591666695883440094612309619971154133839624140151619642612357298587000e-01";
constexpr const char* kEdge100Im =
    "1.31825904205311970494187480143889033205000375000000003940996892063315201510993353890534000407014280491769833667e-01";

// Views from 1e-20 to 1e-300: Seahorse valley and the edges of minibrots
// found on dives into it (counts in the tens of thousands), and the spirals
// about the Misiurewicz point i, where every scale looks alike.
const TView kViews[] = {
    {"MinibrotEdge_1e49", kEdge49Re, kEdge49Im, "1e-49", 20000, 16, 12},
    {"MinibrotEdge_1e100", kEdge100Re, kEdge100Im, "1e-100", 100000, 12, 10},
    {"MinibrotEdgeWider_1e99", kEdge100Re, kEdge100Im, "3e-99", 100000, 8, 6},
    {"SeahorseValley_1e20", "-0.743643887037158704752191506114774", "0.131825904205311970493132056385139", "1e-20",
     10000, 24, 20},
    {"SpiralAtI_1e50", "3e-51", "1.000000000000000000000000000000000000000000000000001", "1e-50", 1000, 24, 20},
    {"SpiralAtI_OddFrame_1e50", "3e-51", "1.000000000000000000000000000000000000000000000000001", "1e-50", 1000, 37,
     5},
    {"SpiralAtI_1e300", "1e-301", "1", "1e-300", 10000, 24, 20},
    // offsets whose squares lie below double's normal range for many
    // iterations (the double stage flushes them to 0)
    {"SpiralAtI_1e200", "2e-201", "1", "1e-200", 10000, 24, 20},
    {"SpiralAtI_1e260", "2e-261", "1", "1e-260", 10000, 24, 20},
};

void PrintTo(const TView& v, std::ostream* os) { *os << v.name; }

std::int32_t Differences(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
    std::int32_t n = 0;
    for (size_t k = 0; k < a.size(); ++k) n += a[k] != b[k];
    return n;
}

std::vector<std::int32_t> EngineCounts(const TDeepFrame& frame, TDeepStageCounts& stages) {
    std::vector<std::int32_t> counts(static_cast<size_t>(frame.Width() * frame.Height()));
    for (int i = 0; i < frame.Height(); ++i) {
        EXPECT_TRUE(CalcDeepRowCounts(frame, i, counts.data() + static_cast<size_t>(i) * frame.Width(), &stages));
    }
    return counts;
}

class DeepEngineViews : public testing::TestWithParam<TView> {};

TEST_P(DeepEngineViews, EveryCountIsTheDefinitions) {
    const TView& v = GetParam();
    const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
    ASSERT_TRUE(place);
    ASSERT_TRUE(place->IsDeep());
    const TDeepFrame frame(*place, v.width, v.height, v.limit);
    TDeepStageCounts stages;
    const auto counts = EngineCounts(frame, stages);
    const auto oracle = OracleCounts(*place, v.width, v.height, v.limit);
    EXPECT_EQ(Differences(counts, oracle), 0);
    EXPECT_EQ(counts, oracle);
    // the perturbation decides most points; the view is not all one count
    EXPECT_GT(stages.points[0] + stages.points[1] + stages.points[2], stages.points[3]);
    EXPECT_NE(*std::min_element(oracle.begin(), oracle.end()), *std::max_element(oracle.begin(), oracle.end()));
}

// Faults put in on purpose leave more points to the later stages and change
// no count. On 64 x 48 points at the edge of a minibrot at 1e-49 (the same
// engine without the fault is held to the definition above).
TEST(DeepEngineFaults, LeaveMorePointsToTheLaterStagesAndChangeNoCount) {
    const auto place = TDeepPlace::FromCentre(kEdge49Re, kEdge49Im, "1e-49");
    ASSERT_TRUE(place);
    const TDeepFrame sound(*place, 64, 48, 20000);
    TDeepStageCounts soundStages;
    const auto expected = EngineCounts(sound, soundStages);
    TDeepFaults halfRoom, noRebase;
    halfRoom.halfRoom = true;
    noRebase.noRebase = true;
    noRebase.noNucleus = true;  // the reference ends early: rebasing is all that is left
    TDeepFaults centreOnly;
    centreOnly.noNucleus = true;
    struct TCase {
        const char* name;
        TDeepFaults faults, baseline;
    };
    for (const TCase& c : {TCase{"half the room", halfRoom, {}}, TCase{"no rebasing", noRebase, centreOnly}}) {
        SCOPED_TRACE(c.name);
        const TDeepFrame faulty(*place, 64, 48, 20000, c.faults);
        const TDeepFrame baseline(*place, 64, 48, 20000, c.baseline);
        TDeepStageCounts faultyStages, baselineStages;
        EXPECT_EQ(EngineCounts(faulty, faultyStages), expected);
        EXPECT_EQ(EngineCounts(baseline, baselineStages), expected);
        EXPECT_LT(faultyStages.points[0], baselineStages.points[0]);
    }
}

// Each stage on its own (the earlier ones skipped) is held to the
// definition on every point it decides, and decides most of them.
TEST(DeepEngineStages, EachStageAloneGivesTheDefinitionsCounts) {
    const TView views[] = {kViews[0], kViews[3], kViews[6], kViews[8]};  // 1e-49, 1e-20, 1e-300, 1e-260
    for (const TView& v : views) {
        const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
        ASSERT_TRUE(place);
        const auto oracle = OracleCounts(*place, v.width, v.height, v.limit);
        // -1: the double stage one point after the other, as on processors
        // without 256-bit vectors
        for (int first = -1; first <= 3; ++first) {
            SCOPED_TRACE(std::string(v.name) + " from stage " + std::to_string(first));
            TDeepFaults f;
            f.firstStage = std::max(first, 0);
            f.narrow = first < 0;
            const TDeepFrame frame(*place, v.width, v.height, v.limit, f);
            TDeepStageCounts stages;
            EXPECT_EQ(EngineCounts(frame, stages), oracle);
            // the double stage runs only where the step allows it (not at
            // 1e-300), double-double only down to about 1e-145
            const std::string span = v.span;
            const bool runs = first == 1 || first == 3 || (first <= 0 && span != "1e-300") ||
                              (first == 2 && span != "1e-300" && span != "1e-260");
            const std::int64_t decided = stages.points[static_cast<size_t>(f.firstStage)];
            if (runs) {
                EXPECT_GT(decided * 2, static_cast<std::int64_t>(oracle.size()));
            }
        }
    }
}

// The vector loops do exactly the scalar steps' operations, so they decide
// the same points at the same stages, with the same counts: the engine as it
// runs here (in 256-bit vectors where the processor has them) against the
// same engine held to one point after the other, from the double stage and
// from the pair stage.
TEST(DeepEngineStages, TheVectorsDecideWhatThePointByPointStepsDecide) {
    const TView views[] = {kViews[0], kViews[1], kViews[3], kViews[8]};  // 1e-49, 1e-100, 1e-20, 1e-260
    for (const TView& v : views) {
        const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
        ASSERT_TRUE(place);
        for (int first : {0, 2}) {
            SCOPED_TRACE(std::string(v.name) + " from stage " + std::to_string(first));
            TDeepFaults wide, narrow;
            wide.firstStage = narrow.firstStage = first;
            narrow.narrow = true;
            const TDeepFrame wideFrame(*place, v.width, v.height, v.limit, wide);
            const TDeepFrame narrowFrame(*place, v.width, v.height, v.limit, narrow);
            TDeepStageCounts wideStages, narrowStages;
            EXPECT_EQ(EngineCounts(wideFrame, wideStages), EngineCounts(narrowFrame, narrowStages));
            EXPECT_EQ(wideStages.points, narrowStages.points);
        }
    }
}

TEST(DeepLevels, TheRampSpansTheCountsFromTheBaseToTheLimit) {
    struct TCase {
        std::int32_t count, base, limit;
        int level;
    };
    const TCase cases[] = {
        {100000, 70000, 100000, 255},  // the limit
        {99999, 70000, 100000, 254},   // (29999 x 255) div 30000
        {70000, 70000, 100000, 0},     {69000, 70000, 100000, 0},  // at or below the base
        {70118, 70000, 100000, 1},     {70117, 70000, 100000, 0},
        {85000, 70000, 100000, 127},   {999999, 0, 1000000, 254},
        {1000000, 0, 1000000, 255},    {5, 5, 5, 255},  // a map all inside
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(DeepLevel(c.count, c.base, c.limit), c.level) << c.count << " " << c.base << " " << c.limit;
    }
}

// The base is the least count of the whole map, found on its border.
TEST(DeepLevels, TheBaseIsTheLeastCountOfTheMap) {
    const auto place = TDeepPlace::FromCentre(kViews[4].re, kViews[4].im, kViews[4].span);  // the spiral at i
    ASSERT_TRUE(place);
    const TDeepFrame frame(*place, kMapWidth, kMapHeight, 20000);
    std::vector<std::int32_t> row(kMapWidth);
    std::int32_t least = frame.Limit();
    for (int i = 0; i < kMapHeight; ++i) {
        ASSERT_TRUE(CalcDeepRowCounts(frame, i, row.data()));
        least = std::min(least, *std::min_element(row.begin(), row.end()));
    }
    EXPECT_EQ(DeepLevelBase(*place, 20000), least);
    EXPECT_GT(least, 100);
}

TEST(DeepLevels, TheEngineReachesSpansDownToAbout1eMinus4800) {
    EXPECT_TRUE(DeepEngineReaches(*TDeepPlace::FromCentre("-1.5", "0", "1e-4800"), kMapWidth));
    EXPECT_FALSE(DeepEngineReaches(*TDeepPlace::FromCentre("-1.5", "0", "1e-4830"), kMapWidth));
    // a poster 16 times as wide reaches 16 times less deep
    EXPECT_TRUE(DeepEngineReaches(*TDeepPlace::FromCentre("-1.5", "0", "3e-4814"), kMapWidth));
    EXPECT_FALSE(DeepEngineReaches(*TDeepPlace::FromCentre("-1.5", "0", "3e-4814"), 16 * kMapWidth));
}

// Rows computed on several threads at once from one frame are the rows
// computed one after the other; a set stop flag ends a row early.
TEST(DeepEngineRows, ThreadsShareOneFrameAndAStopEndsARow) {
    const TView& v = kViews[3];  // Seahorse valley at 1e-20
    const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
    ASSERT_TRUE(place);
    const TDeepFrame frame(*place, 32, 12, 2000);
    TDeepStageCounts stages;
    const auto expected = EngineCounts(frame, stages);
    std::vector<std::int32_t> counts(expected.size(), -5);
    std::atomic<int> next{0};
    const auto worker = [&]() {
        for (int row; (row = next.fetch_add(1)) < frame.Height();) {
            CalcDeepRowCounts(frame, row, counts.data() + static_cast<size_t>(row) * frame.Width());
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counts, expected);

    const std::atomic<bool> stop{true};
    EXPECT_FALSE(CalcDeepRowCounts(frame, 0, counts.data(), nullptr, &stop));
}

// The limit 1,000,000: inside the period-3 minibrot on the real axis no
// orbit escapes, and the reference is held whole, in less than 100 bytes an
// iteration.
TEST(DeepEngineRows, LimitsUpToAMillionWithTheMemoryStated) {
    const auto place = TDeepPlace::FromCentre("-1.75487766624669276005", "0", "1e-30");
    ASSERT_TRUE(place);
    const TDeepFrame frame(*place, 2, 2, kMaxDeepLimit);
    EXPECT_EQ(frame.Limit(), 1000000);
    EXPECT_EQ(frame.ReferenceLength(), 1000000);
    EXPECT_LT(frame.MemoryBytes(), 100u * 1000000);
    EXPECT_GT(frame.MemoryBytes(), 80u * 1000000);
    TDeepStageCounts stages;
    const auto counts = EngineCounts(frame, stages);
    EXPECT_EQ(counts, OracleCounts(*place, 2, 2, kMaxDeepLimit));
    EXPECT_EQ(counts, std::vector<std::int32_t>(4, 1000000));
    EXPECT_EQ(stages.points[0], 4);
}

// A frame whose stop is set gives up before its reference orbit, which here
// (no orbit of the minibrot escapes) would run to the limit 1,000,000 for
// about a second: it says so, and it has no rows and no base.
TEST(DeepEngineRows, AFrameBuiltWithTheStopSetIsStopped) {
    const auto place = TDeepPlace::FromCentre("-1.75487766624669276005", "0", "1e-30");
    ASSERT_TRUE(place);
    const std::atomic<bool> stop{true};
    TDeepFaults centre;
    centre.noNucleus = true;
    for (const TDeepFaults& faults : {TDeepFaults{}, centre}) {
        const TDeepFrame frame(*place, kMapWidth, kMapHeight, kMaxDeepLimit, faults, &stop);
        EXPECT_TRUE(frame.Stopped()) << faults.noNucleus;
        EXPECT_LT(frame.ReferenceLength(), 1000000) << faults.noNucleus;
        std::vector<std::int32_t> counts(kMapWidth);
        EXPECT_FALSE(CalcDeepRowCounts(frame, 0, counts.data())) << faults.noNucleus;
        EXPECT_EQ(DeepLevelBase(frame), -1) << faults.noNucleus;
    }
    EXPECT_EQ(DeepLevelBase(*place, kMaxDeepLimit, &stop), -1);
    // a flag that is not set leaves the frame whole
    const std::atomic<bool> go{false};
    const TDeepFrame frame(*place, 2, 2, 3000, {}, &go);
    EXPECT_FALSE(frame.Stopped());
    EXPECT_EQ(frame.ReferenceLength(), 3000);
}

// The base over a map's frame already built is the base of its place.
TEST(DeepLevels, TheBaseOfAFrameOfTheMapIsTheBaseOfItsPlace) {
    const auto place = TDeepPlace::FromCentre(kViews[4].re, kViews[4].im, kViews[4].span);
    ASSERT_TRUE(place);
    const TDeepFrame frame(*place, kMapWidth, kMapHeight, 20000);
    EXPECT_EQ(DeepLevelBase(frame), DeepLevelBase(*place, 20000));
    EXPECT_EQ(DeepLevelBase(TDeepFrame(*place, 64, 48, 20000)), -1);  // not a map's frame
}

INSTANTIATE_TEST_SUITE_P(Deep, DeepEngineViews, testing::ValuesIn(kViews),
                         [](const testing::TestParamInfo<TView>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlune
