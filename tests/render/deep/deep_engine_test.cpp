#include "render/deep/deep_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "maps/deep_place_mpfr.h"
#include "render/deep/deep_series.h"
#include "render/deep/deep_skip.h"
#include "render/deep/extended_pair.h"

namespace vorlune {
namespace {

// The definition of one point's count: the plain loop at q bits with every
// operation rounded to nearest. With `nearest`, also how close its tests came
// to deciding otherwise: the least |x2 + y2 - 100| over them.
std::int32_t OracleCount(mpfr_srcptr cr, mpfr_srcptr ci, mpfr_prec_t q, std::int32_t limit, double* nearest = nullptr) {
    TMpfr x(q), y(q), x2(q), y2(q), t(q), gap(53);
    mpfr_set_ui(x, 0, MPFR_RNDN);
    mpfr_set_ui(y, 0, MPFR_RNDN);
    mpfr_set_ui(x2, 0, MPFR_RNDN);
    mpfr_set_ui(y2, 0, MPFR_RNDN);
    if (nearest) *nearest = 1e300;
    std::int32_t count = 0;
    for (;;) {
        mpfr_add(t, x2, y2, MPFR_RNDN);
        if (nearest) {
            mpfr_sub_ui(gap, t, 100, MPFR_RNDN);
            *nearest = std::min(*nearest, std::fabs(mpfr_get_d(gap, MPFR_RNDN)));
        }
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
    return count;
}

// The definition of a deep map's counts, written out here apart from the
// engine: the points by repeated addition of Span / W at the place's
// precision P from the lower-left corner, each iterated by the plain loop at
// P + 64 bits.
std::vector<std::int32_t> OracleCounts(const TDeepPlace& place, int width, int height, std::int32_t limit) {
    const TDeepNumbers& n = place.Numbers();
    const mpfr_prec_t p = n.Precision, q = p + 64;
    TMpfr step(p), cr(p), ci(p);
    mpfr_div_si(step, n.Span, width, MPFR_RNDN);
    std::vector<std::int32_t> counts;
    mpfr_set(ci, n.I1, MPFR_RNDN);
    for (int i = 0; i < height; ++i) {
        mpfr_set(cr, n.R1, MPFR_RNDN);
        for (int j = 0; j < width; ++j) {
            counts.push_back(OracleCount(cr, ci, q, limit));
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
    EXPECT_GT(stages.points[0] + stages.points[1] + stages.points[2] + stages.points[4], stages.points[3]);
    // the skipping stage runs at every depth here, and skips
    EXPECT_TRUE(frame.Skips());
    EXPECT_GT(stages.skipped, 0);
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
    // the stages that compute every iteration (the skipping stage has faults of its own)
    for (TDeepFaults* f : {&halfRoom, &noRebase, &centreOnly}) f->noSkip = true;
    TDeepFaults stepwise;
    stepwise.noSkip = true;
    struct TCase {
        const char* name;
        TDeepFaults faults, baseline;
    };
    for (const TCase& c : {TCase{"half the room", halfRoom, stepwise}, TCase{"no rebasing", noRebase, centreOnly}}) {
        SCOPED_TRACE(c.name);
        const TDeepFrame faulty(*place, 64, 48, 20000, c.faults);
        const TDeepFrame baseline(*place, 64, 48, 20000, c.baseline);
        TDeepStageCounts faultyStages, baselineStages;
        EXPECT_EQ(EngineCounts(faulty, faultyStages), expected);
        EXPECT_EQ(EngineCounts(baseline, baselineStages), expected);
        EXPECT_LT(faultyStages.points[0], baselineStages.points[0]);
    }
}

// Points where a test comes close to deciding the other way. Between two
// neighbouring points of a frame whose counts differ, the segment along the
// row is halved at the place's precision, keeping the two counts at its
// ends, so the test that tells them apart comes ever closer to 100; the
// points where the nearest test first falls below 1e-1, 1e-3, 1e-5, 1e-7 and
// 1e-9 are kept. Each becomes the lower-left corner of a frame of its own
// (the view's span), so the engine computes it as column 0, with the
// reference about half a span away, as for a map's corner.
struct TClosePoint {
    std::string place;   // the frame at the point, as TDeepPlace's text
    std::int32_t count;  // by the definition
    double nearest;      // the least |x2 + y2 - 100| over its tests
};

// Runs job(k) for k = 0 .. count - 1 on a few threads.
template <typename F>
void OnThreads(int count, const F& job) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&]() {
            for (int k; (k = next.fetch_add(1)) < count;) job(k);
        });
    }
    for (std::thread& t : threads) t.join();
}

// The close points of `pairs` pairs of neighbours, spread over the view.
std::vector<TClosePoint> ClosePoints(const TView& v, int pairs) {
    const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
    const TDeepNumbers& n = place->Numbers();
    const mpfr_prec_t p = n.Precision, q = p + 64;
    const auto counts = OracleCounts(*place, v.width, v.height, v.limit);
    std::vector<int> changes;  // i * width + j: points j and j + 1 of row i differ
    for (int i = 0; i < v.height; ++i) {
        for (int j = 0; j + 1 < v.width; ++j) {
            const size_t k = static_cast<size_t>(i * v.width + j);
            if (counts[k] != counts[k + 1]) changes.push_back(i * v.width + j);
        }
    }
    pairs = std::min(pairs, static_cast<int>(changes.size()));
    std::vector<std::vector<TClosePoint>> found(static_cast<size_t>(pairs));
    OnThreads(pairs, [&](int pair) {
        const int at = changes[static_cast<size_t>(pair) * changes.size() / static_cast<size_t>(pairs)];
        const int row = at / v.width, column = at % v.width;
        TMpfr step(p), a(p), b(p), ci(p), mid(p);
        mpfr_div_si(step, n.Span, v.width, MPFR_RNDN);
        mpfr_set(ci, n.I1, MPFR_RNDN);
        for (int i = 0; i < row; ++i) mpfr_add(ci, ci, step, MPFR_RNDN);
        mpfr_set(a, n.R1, MPFR_RNDN);
        for (int j = 0; j < column; ++j) mpfr_add(a, a, step, MPFR_RNDN);
        mpfr_add(b, a, step, MPFR_RNDN);
        const std::int32_t countA = counts[static_cast<size_t>(at)];
        const double below[] = {1e-1, 1e-3, 1e-5, 1e-7, 1e-9};
        size_t band = 0;
        for (int halving = 0; halving < 100 && band < std::size(below); ++halving) {
            mpfr_add(mid, a, b, MPFR_RNDN);
            mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
            if (mpfr_equal_p(mid, a) || mpfr_equal_p(mid, b)) break;
            double nearest = 0;
            const std::int32_t count = OracleCount(mid, ci, q, v.limit, &nearest);
            if (nearest < below[band]) {
                const std::string text = std::to_string(p) + " " + MpfrExactText(mid) + " " + MpfrExactText(ci) + " " +
                                         MpfrExactText(n.Span);
                found[static_cast<size_t>(pair)].push_back({text, count, nearest});
                while (band < std::size(below) && nearest < below[band]) ++band;
            }
            mpfr_set(count == countA ? a : b, mid, MPFR_RNDN);
        }
    });
    std::vector<TClosePoint> points;
    for (const auto& f : found) points.insert(points.end(), f.begin(), f.end());
    return points;
}

// The engine's count at each close point (column 0 of the frame there).
std::vector<std::int32_t> EngineCountsAt(const std::vector<TClosePoint>& points, std::int32_t limit,
                                         const TDeepFaults& faults = {}) {
    std::vector<std::int32_t> counts(points.size(), -1);
    OnThreads(static_cast<int>(points.size()), [&](int k) {
        const auto place = TDeepPlace::FromText(points[static_cast<size_t>(k)].place);
        if (!place) return;
        // as wide as a map's frame is high to wide, at 16 points a row
        const TDeepFrame frame(*place, 16, 13, limit, faults);
        std::vector<std::int32_t> row(16);
        if (CalcDeepRowCounts(frame, 0, row.data())) counts[static_cast<size_t>(k)] = row[0];
    });
    return counts;
}

std::vector<std::int32_t> Expected(const std::vector<TClosePoint>& points) {
    std::vector<std::int32_t> counts;
    for (const TClosePoint& c : points) counts.push_back(c.count);
    return counts;
}

// Seahorse valley at 1e-20 and the edge of a minibrot at 1e-49 (heavier than
// the other tests: a few seconds each, on six threads).
const TView kCloseViews[] = {kViews[3], kViews[0]};

class DeepEngineClosePoints : public testing::TestWithParam<TView> {};

TEST_P(DeepEngineClosePoints, PointsWhereATestIsCloseAreCountedAsTheDefinition) {
    const TView& v = GetParam();
    const auto points = ClosePoints(v, 12);
    // every band reached on most pairs
    ASSERT_GT(points.size(), 40u);
    EXPECT_LT(std::min_element(points.begin(), points.end(),
                               [](const TClosePoint& a, const TClosePoint& b) { return a.nearest < b.nearest; })
                  ->nearest,
              1e-9);
    // the double stage with fused multiply-adds and without
    for (int fused : {1, -1}) {
        TDeepFaults f;
        f.fusedMultiplyAdd = fused;
        EXPECT_EQ(EngineCountsAt(points, v.limit, f), Expected(points)) << "fused " << fused;
    }
}

INSTANTIATE_TEST_SUITE_P(Deep, DeepEngineClosePoints, testing::ValuesIn(kCloseViews),
                         [](const testing::TestParamInfo<TView>& info) { return std::string(info.param.name); });

// The test above would see an unsound bound: with the bound taken as 0 the
// engine miscounts some of the close points (by one), where the sound engine
// miscounts none.
TEST(DeepEngineFaults, WithoutTheBoundClosePointsAreMiscounted) {
    const TView& v = kViews[3];  // Seahorse valley at 1e-20
    const auto points = ClosePoints(v, 12);
    const auto expected = Expected(points);
    TDeepFaults noBound;
    noBound.noBound = true;
    const auto sound = EngineCountsAt(points, v.limit), faulty = EngineCountsAt(points, v.limit, noBound);
    EXPECT_EQ(Differences(sound, expected), 0);
    const std::int32_t wrong = Differences(faulty, expected);
    EXPECT_GT(wrong, 0);
    std::int32_t byOne = 0;
    for (size_t k = 0; k < points.size(); ++k) byOne += std::abs(faulty[k] - expected[k]) == 1;
    EXPECT_EQ(byOne, wrong);
    std::cout << "close points " << points.size() << ", miscounted without the bound " << wrong << "\n";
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
        // without 256-bit vectors; -3 and -2 (and -1) with fused
        // multiply-adds and without, on every machine (0 as it has them)
        for (int first = -3; first <= 3; ++first) {
            SCOPED_TRACE(std::string(v.name) + " from stage " + std::to_string(first));
            TDeepFaults f;
            f.firstStage = std::max(first, 0);
            f.narrow = first == -1;
            f.fusedMultiplyAdd = first == -3 ? 1 : first == -2 ? -1 : 0;
            f.noSkip = true;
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
        // the double stage with fused multiply-adds (1), without (-1), as the
        // processor has them (0); from the pair stage as it runs
        for (const auto& [first, fused] : {std::pair{0, 1}, std::pair{0, -1}, std::pair{0, 0}, std::pair{2, 0}}) {
            SCOPED_TRACE(std::string(v.name) + " from stage " + std::to_string(first) + " fused " +
                         std::to_string(fused));
            for (int skip = 0; skip < 2; ++skip) {
            SCOPED_TRACE(skip ? "with skipping" : "every iteration");
            TDeepFaults wide, narrow;
            wide.firstStage = narrow.firstStage = first;
            wide.fusedMultiplyAdd = narrow.fusedMultiplyAdd = fused;
            wide.noSkip = narrow.noSkip = skip == 0;
            narrow.narrow = true;
            const TDeepFrame wideFrame(*place, v.width, v.height, v.limit, wide);
            const TDeepFrame narrowFrame(*place, v.width, v.height, v.limit, narrow);
            TDeepStageCounts wideStages, narrowStages;
            EXPECT_EQ(EngineCounts(wideFrame, wideStages), EngineCounts(narrowFrame, narrowStages));
            if (skip == 0) {
                EXPECT_EQ(wideStages.points, narrowStages.points);
                // the double stage's lanes as decided, bit for bit
                EXPECT_EQ(wideStages.lanes, narrowStages.lanes);
                if (wideStages.points[0] + wideStages.points[2] > 0) {  // (double or the pairs ran)
                    EXPECT_NE(wideStages.lanes, 0u);
                }
            }
            }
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

// A stop set while a row is in the later stages ends it there too: from
// 80-bit, from the pairs and from the definition, each on a row that would
// take seconds (from about 0.3 s for the pairs to 9 s for the definition),
// the flag set by another thread once the row has begun.
TEST(DeepEngineRows, AStopEndsARowInEveryStage) {
    const TView& v = kViews[1];  // the edge of a minibrot at 1e-100, limit 100,000
    const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
    ASSERT_TRUE(place);
    for (int first : {1, 2, 3}) {
        SCOPED_TRACE("from stage " + std::to_string(first));
        TDeepFaults f;
        f.firstStage = first;
        const TDeepFrame frame(*place, 256, 2, v.limit, f);
        std::atomic<bool> stop{false};
        std::thread setter([&]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stop = true;
        });
        std::vector<std::int32_t> counts(256);
        EXPECT_FALSE(CalcDeepRowCounts(frame, 0, counts.data(), nullptr, &stop));
        setter.join();
    }
}

// The limit 1,000,000: inside the period-3 minibrot on the real axis no
// orbit escapes, and the reference is held whole, in less than 100 bytes an
// iteration, with the skipping stage's table in less than 31 more.
TEST(DeepEngineRows, LimitsUpToAMillionWithTheMemoryStated) {
    const auto place = TDeepPlace::FromCentre("-1.75487766624669276005", "0", "1e-30");
    ASSERT_TRUE(place);
    const TDeepFrame frame(*place, 2, 2, kMaxDeepLimit);
    EXPECT_EQ(frame.Limit(), 1000000);
    EXPECT_EQ(frame.ReferenceLength(), 1000000);
    ASSERT_NE(DeepSkipTable(frame), nullptr);
    EXPECT_LT(DeepSkipTable(frame)->MemoryBytes(), 39u * 1000000);
    EXPECT_LT(frame.MemoryBytes(), 140u * 1000000);
    EXPECT_GT(frame.MemoryBytes(), 80u * 1000000);
    // with the series runs (built once a point needs them): 58 bytes an
    // iteration more
    ASSERT_NE(DeepSkipTable(frame)->Series(), nullptr);
    EXPECT_LT(DeepSkipTable(frame)->MemoryBytes(), (39u + 59u) * 1000000);
    EXPECT_LT(frame.MemoryBytes(), 200u * 1000000);
    TDeepStageCounts stages;
    const auto counts = EngineCounts(frame, stages);
    EXPECT_EQ(counts, OracleCounts(*place, 2, 2, kMaxDeepLimit));
    EXPECT_EQ(counts, std::vector<std::int32_t>(4, 1000000));
    EXPECT_EQ(stages.points[4], 4);
    EXPECT_GT(stages.skipped, 4 * 900000);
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

namespace vorlune {
namespace {

// ---- the skipping stage ---------------------------------------------------------

// Faults put in on purpose in the table (every disc claimed twice as wide
// as its bound was taken over; each term of the remainder left out in turn
// from the estimate by which runs are chosen) change no count on the grids,
// only how the points are taken. The points stay in the skipping stage to
// their end (`narrow`: not handed to the vectors where no run fits), so
// that the table takes them as far as it can.
TEST(DeepSkipFaults, FaultsInTheTableChangeNoCount) {
    const TView views[] = {kViews[0], kViews[1], kViews[3], kViews[5]};  // 1e-49, 1e-100, 1e-20, 1e-300
    bool reached[7] = {};
    constexpr int kFaults[] = {-1, 0};
    for (const TView& v : views) {
        const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
        ASSERT_TRUE(place);
        const auto oracle = OracleCounts(*place, v.width, v.height, v.limit);
        TDeepFaults soundFaults;
        soundFaults.narrow = true;
        const TDeepFrame sound(*place, v.width, v.height, v.limit, soundFaults);
        TDeepStageCounts soundStages;
        ASSERT_EQ(EngineCounts(sound, soundStages), oracle);
        // (-1: the disc; the terms of the estimate that decide a choice on
        // these grids, P: the others never do)
        for (int fault : kFaults) {
            SCOPED_TRACE(std::string(v.name) + " fault " + std::to_string(fault));
            TDeepFaults f = soundFaults;
            f.skipRadiusTwice = fault < 0;
            f.skipDropTerm = fault;
            const TDeepFrame frame(*place, v.width, v.height, v.limit, f);
            TDeepStageCounts stages;
            EXPECT_EQ(EngineCounts(frame, stages), oracle);
            EXPECT_GT(stages.skipped, 0);
            // whether the fault reached the stage: its points went otherwise
            reached[fault + 1] |= stages.skipped != soundStages.skipped || stages.stepped != soundStages.stepped;
        }
    }
    for (int fault : kFaults) EXPECT_TRUE(reached[fault + 1]) << "fault " << fault;
}

// The bound itself with its square term left out is unsound, and the grids
// show it: some count goes wrong (the points kept in the skipping stage, as
// above).
TEST(DeepSkipFaults, WithoutTheSquareTermInTheBoundCountsGoWrong) {
    const TView& v = kViews[3];  // Seahorse valley at 1e-20
    const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
    ASSERT_TRUE(place);
    TDeepFaults f;
    f.narrow = true;
    f.skipDropFromBound = 0;
    const TDeepFrame frame(*place, v.width, v.height, v.limit, f);
    TDeepStageCounts stages;
    EXPECT_NE(EngineCounts(frame, stages), OracleCounts(*place, v.width, v.height, v.limit));
}

// e += sign (sum_i alpha_i s^i) of a series run (real alpha_i and imaginary
// parts as held), at e's precision.
void AddSeries(mpfr_ptr ex, mpfr_ptr ey, const TSeriesRun& run, mpfr_srcptr sx, mpfr_srcptr sy, int sign) {
    const mpfr_prec_t r = mpfr_get_prec(ex);
    TMpfr px(r), py(r), t(r), a(r), b(r), u(r);
    mpfr_set(px, sx, MPFR_RNDN);
    mpfr_set(py, sy, MPFR_RNDN);
    for (int i = 1; i <= kSeriesDegree; ++i) {
        if (i > 1) {  // s^i from s^(i-1)
            mpfr_mul(t, px, sy, MPFR_RNDN);
            mpfr_fmms(px, px, sx, py, sy, MPFR_RNDN);
            mpfr_fma(py, py, sx, t, MPFR_RNDN);
        }
        mpfr_set_ld(a, run.ax[i], MPFR_RNDN);
        mpfr_set_ld(b, run.ay[i], MPFR_RNDN);
        mpfr_fmms(u, a, px, b, py, MPFR_RNDN);
        (sign > 0 ? mpfr_add : mpfr_sub)(ex, ex, u, MPFR_RNDN);
        mpfr_fmma(u, a, py, b, px, MPFR_RNDN);
        (sign > 0 ? mpfr_add : mpfr_sub)(ey, ey, u, MPFR_RNDN);
    }
}

// One run's claim tried at a state: Z = W_m + D (rounded at Q bits), c =
// C_ref + dc (at Q bits), l steps of the definition's loop beside the
// reference's own; gives |D_l - (A D + B dc)| over the run's bound at t =
// |D|, d = |dcx| + |dcy| (with `drop` the term left out: 0 P ... 5 K).
class TRunClaim {
public:
    // For a frame of place precision p: the reference at its own precision
    // Q (QR bits, whole words), the points' orbits at the definition's, p +
    // 64 bits.
    TRunClaim(const TDeepFrame& frame, int p) : Cr(64), Ci(64), QZ(p + 64) { Q = DeepReferencePoint(frame, Cr, Ci); }

    // The reference at index m (x, y at Q bits).
    void Reference(std::int32_t m, TMpfr& x, TMpfr& y) const {
        TMpfr x2(Q), y2(Q), t(Q);
        mpfr_set_prec(x, Q);
        mpfr_set_prec(y, Q);
        mpfr_set_zero(x, 1);
        mpfr_set_zero(y, 1);
        mpfr_set_zero(x2, 1);
        mpfr_set_zero(y2, 1);
        for (std::int32_t k = 0; k < m; ++k) Step(x, y, x2, y2, t, Cr, Ci);
    }

    double Ratio(const TSkipEntry& run, std::int32_t m, std::int32_t l, Extended dRe, Extended dIm, Extended cRe,
                 Extended cIm, int drop = -1, bool ulpOffset = false) const {
        const mpfr_prec_t r = 4 * Q;
        TMpfr d0x(r), d0y(r), dcx(r), dcy(r), ex(r), ey(r), a(r), b(r), p(r);
        Steps(m, l, dRe, dIm, cRe, cIm, ulpOffset, d0x, d0y, dcx, dcy, ex, ey);
        // D_l - (A D + B dc)
        SubProduct(ex, ey, run.Ax, run.Ay, d0x, d0y);
        SubProduct(ex, ey, run.Bx, run.By, dcx, dcy);
        mpfr_hypot(ex, ex, ey, MPFR_RNDU);
        // the bound
        mpfr_hypot(p, d0x, d0y, MPFR_RNDU);
        const Extended tt = mpfr_get_ld(p, MPFR_RNDU);
        const Extended dd = L1(dcx, dcy);
        lastT = tt;
        lastD = dd;
        TMpfr limit(64);
        mpfr_set_ld(limit, run.Remainder(tt, dd, drop), MPFR_RNDN);
        mpfr_div(ex, ex, limit, MPFR_RNDN);
        return mpfr_get_d(ex, MPFR_RNDU);
    }

    // The same for a series run (deep_series.h): |D_l - (sum alpha_i s^i + b
    // dc)|, s = D / rho, over its bound at tau = |D| / rho.
    double SeriesRatio(const TSeriesRun& run, std::int32_t m, std::int32_t l, Extended dRe, Extended dIm,
                       Extended cRe, Extended cIm, int drop = -1, bool ulpOffset = false) const {
        const mpfr_prec_t r = 4 * Q;
        TMpfr d0x(r), d0y(r), dcx(r), dcy(r), ex(r), ey(r), sx(r), sy(r), t(r);
        Steps(m, l, dRe, dIm, cRe, cIm, ulpOffset, d0x, d0y, dcx, dcy, ex, ey);
        mpfr_mul_2si(sx, d0x, -run.rhoExp, MPFR_RNDN);
        mpfr_mul_2si(sy, d0y, -run.rhoExp, MPFR_RNDN);
        AddSeries(ex, ey, run, sx, sy, -1);
        SubProduct(ex, ey, run.bx, run.by, dcx, dcy);
        mpfr_hypot(ex, ex, ey, MPFR_RNDU);
        mpfr_hypot(t, sx, sy, MPFR_RNDU);
        const Extended tau = mpfr_get_ld(t, MPFR_RNDU);
        mpfr_hypot(t, d0x, d0y, MPFR_RNDU);
        lastT = mpfr_get_ld(t, MPFR_RNDU);
        lastD = L1(dcx, dcy);
        TMpfr limit(64);
        mpfr_set_ld(limit, run.Remainder(tau, drop), MPFR_RNDN);
        mpfr_div(ex, ex, limit, MPFR_RNDN);
        return mpfr_get_d(ex, MPFR_RNDU);
    }

    // A run taken by a point whose offset as held is D + eps (eps its error,
    // e = |eps|): gives |W_{m+l} + delta' - Z_l| over the bound e' TakeRun
    // gives (with `drop`, without that term).
    double TakenRatio(const TSkipEntry& run, std::int32_t m, std::int32_t l, Extended dRe, Extended dIm, Extended epsRe,
                      Extended epsIm, Extended cRe, Extended cIm, int drop = -1) const {
        return TakenRatioWith([&](const TSkipState& s, Extended cx, Extended cy, Extended d) { return TakeRun(run, s, cx, cy, d, drop); },
                              m, l, dRe, dIm, epsRe, epsIm, cRe, cIm);
    }
    double TakenSeriesRatio(const TSeriesRun& run, std::int32_t m, std::int32_t l, Extended dRe, Extended dIm,
                            Extended epsRe, Extended epsIm, Extended cRe, Extended cIm, int drop = -1) const {
        return TakenRatioWith(
            [&](const TSkipState& s, Extended cx, Extended cy, Extended d) { return TakeSeries(run, s, cx, cy, d, drop); },
            m, l, dRe, dIm, epsRe, epsIm, cRe, cIm);
    }
    template <typename F>
    double TakenRatioWith(const F& take, std::int32_t m, std::int32_t l, Extended dRe, Extended dIm, Extended epsRe,
                          Extended epsIm, Extended cRe, Extended cIm) const {
        const mpfr_prec_t r = 4 * Q;
        TMpfr wx(Q), wy(Q), zx(QZ), zy(QZ), cr(QZ), ci(QZ), t(r), u(r);
        Reference(m, wx, wy);
        mpfr_set_ld(zx, dRe, MPFR_RNDN);
        mpfr_add(zx, zx, wx, MPFR_RNDN);
        mpfr_set_ld(zy, dIm, MPFR_RNDN);
        mpfr_add(zy, zy, wy, MPFR_RNDN);
        mpfr_set_ld(cr, cRe, MPFR_RNDN);
        mpfr_add(cr, cr, Cr, MPFR_RNDN);
        mpfr_set_ld(ci, cIm, MPFR_RNDN);
        mpfr_add(ci, ci, Ci, MPFR_RNDN);
        // the offset as held, and its true distance from Z - W
        TSkipState s;
        mpfr_sub(t, zx, wx, MPFR_RNDN);
        s.dx = mpfr_get_ld(t, MPFR_RNDN) + epsRe;
        mpfr_sub(u, zy, wy, MPFR_RNDN);
        s.dy = mpfr_get_ld(u, MPFR_RNDN) + epsIm;
        TMpfr hx(r), hy(r);
        mpfr_set_ld(hx, s.dx, MPFR_RNDN);
        mpfr_sub(hx, hx, t, MPFR_RNDN);
        mpfr_set_ld(hy, s.dy, MPFR_RNDN);
        mpfr_sub(hy, hy, u, MPFR_RNDN);
        mpfr_hypot(hx, hx, hy, MPFR_RNDU);
        s.e = mpfr_get_ld(hx, MPFR_RNDU);
        TMpfr dcx(r), dcy(r);
        mpfr_sub(dcx, cr, Cr, MPFR_RNDN);
        mpfr_sub(dcy, ci, Ci, MPFR_RNDN);
        const Extended cx = mpfr_get_ld(dcx, MPFR_RNDN), cy = mpfr_get_ld(dcy, MPFR_RNDN);
        const Extended d = (std::fabs(cx) + std::fabs(cy)) * (1 + 0x1p-62L);
        lastT = (std::fabs(s.dx) + std::fabs(s.dy) + s.e) * (1 + 0x1p-62L);  // as the engine takes it
        lastD = d;
        const TSkipState next = take(s, cx, cy, d);
        TMpfr zx2(QZ), zy2(QZ), wx2(Q), wy2(Q), q(Q);
        mpfr_sqr(zx2, zx, MPFR_RNDN);
        mpfr_sqr(zy2, zy, MPFR_RNDN);
        mpfr_sqr(wx2, wx, MPFR_RNDN);
        mpfr_sqr(wy2, wy, MPFR_RNDN);
        for (std::int32_t k = 0; k < l; ++k) {
            Step(zx, zy, zx2, zy2, q, cr, ci);
            Step(wx, wy, wx2, wy2, q, Cr, Ci);
        }
        // W + delta' - Z
        mpfr_set_ld(t, next.dx, MPFR_RNDN);
        mpfr_add(t, t, wx, MPFR_RNDN);
        mpfr_sub(t, t, zx, MPFR_RNDN);
        mpfr_set_ld(u, next.dy, MPFR_RNDN);
        mpfr_add(u, u, wy, MPFR_RNDN);
        mpfr_sub(u, u, zy, MPFR_RNDN);
        mpfr_hypot(t, t, u, MPFR_RNDU);
        TMpfr bound(64);
        mpfr_set_ld(bound, next.e, MPFR_RNDN);
        mpfr_div(t, t, bound, MPFR_RNDN);
        return mpfr_get_d(t, MPFR_RNDU);
    }

    mpfr_prec_t Q = 0;
    TMpfr Cr, Ci;
    mpfr_prec_t QZ;
    // The t and d of the last state tried (where the claim is made: t <=
    // Rho, d <= DMax).
    mutable Extended lastT = 0, lastD = 0;

private:
    // From the state Z = W_m + D (rounded at Q bits) of the point c = C_ref
    // + dc (at Q bits; with ulpOffset dc one unit in the last place of
    // C_ref's real part): D and dc exactly, and D_l after l steps of both.
    void Steps(std::int32_t m, std::int32_t l, Extended dRe, Extended dIm, Extended cRe, Extended cIm, bool ulpOffset,
               mpfr_ptr d0x, mpfr_ptr d0y, mpfr_ptr dcx, mpfr_ptr dcy, mpfr_ptr ex, mpfr_ptr ey) const {
        TMpfr wx(Q), wy(Q), zx(QZ), zy(QZ), cr(QZ), ci(QZ);
        Reference(m, wx, wy);
        mpfr_set_ld(zx, dRe, MPFR_RNDN);
        mpfr_add(zx, zx, wx, MPFR_RNDN);
        mpfr_set_ld(zy, dIm, MPFR_RNDN);
        mpfr_add(zy, zy, wy, MPFR_RNDN);
        if (ulpOffset) {
            mpfr_set(cr, Cr, MPFR_RNDN);
            mpfr_nextabove(cr);
            mpfr_set(ci, Ci, MPFR_RNDN);
        } else {
            mpfr_set_ld(cr, cRe, MPFR_RNDN);
            mpfr_add(cr, cr, Cr, MPFR_RNDN);
            mpfr_set_ld(ci, cIm, MPFR_RNDN);
            mpfr_add(ci, ci, Ci, MPFR_RNDN);
        }
        mpfr_sub(d0x, zx, wx, MPFR_RNDN);
        mpfr_sub(d0y, zy, wy, MPFR_RNDN);
        mpfr_sub(dcx, cr, Cr, MPFR_RNDN);
        mpfr_sub(dcy, ci, Ci, MPFR_RNDN);
        TMpfr zx2(QZ), zy2(QZ), wx2(Q), wy2(Q), t(Q);
        mpfr_sqr(zx2, zx, MPFR_RNDN);
        mpfr_sqr(zy2, zy, MPFR_RNDN);
        mpfr_sqr(wx2, wx, MPFR_RNDN);
        mpfr_sqr(wy2, wy, MPFR_RNDN);
        for (std::int32_t k = 0; k < l; ++k) {
            Step(zx, zy, zx2, zy2, t, cr, ci);
            Step(wx, wy, wx2, wy2, t, Cr, Ci);
        }
        mpfr_sub(ex, zx, wx, MPFR_RNDN);
        mpfr_sub(ey, zy, wy, MPFR_RNDN);
    }
    // e -= f g (complex), exactly at e's precision
    static void SubProduct(mpfr_ptr ex, mpfr_ptr ey, Extended fr, Extended fi, mpfr_srcptr gx, mpfr_srcptr gy) {
        const mpfr_prec_t r = mpfr_get_prec(ex);
        TMpfr a(r), b(r), p(r);
        mpfr_set_ld(a, fr, MPFR_RNDN);
        mpfr_set_ld(b, fi, MPFR_RNDN);
        mpfr_mul(p, a, gx, MPFR_RNDN);
        mpfr_sub(ex, ex, p, MPFR_RNDN);
        mpfr_mul(p, b, gy, MPFR_RNDN);
        mpfr_add(ex, ex, p, MPFR_RNDN);
        mpfr_mul(p, a, gy, MPFR_RNDN);
        mpfr_sub(ey, ey, p, MPFR_RNDN);
        mpfr_mul(p, b, gx, MPFR_RNDN);
        mpfr_sub(ey, ey, p, MPFR_RNDN);
    }
    // |x| + |y| rounded up
    static Extended L1(mpfr_srcptr x, mpfr_srcptr y) {
        TMpfr a(64), b(64);
        mpfr_abs(a, x, MPFR_RNDU);
        mpfr_abs(b, y, MPFR_RNDU);
        mpfr_add(a, a, b, MPFR_RNDU);
        return mpfr_get_ld(a, MPFR_RNDU);
    }
    // The definition's step: y = (x * 2) * y + ci, x = (x2 - y2) + cr, then x2, y2.
    static void Step(mpfr_ptr x, mpfr_ptr y, mpfr_ptr x2, mpfr_ptr y2, mpfr_ptr t, mpfr_srcptr cr, mpfr_srcptr ci) {
        mpfr_mul_2ui(t, x, 1, MPFR_RNDN);
        mpfr_mul(t, t, y, MPFR_RNDN);
        mpfr_add(y, t, ci, MPFR_RNDN);
        mpfr_sub(t, x2, y2, MPFR_RNDN);
        mpfr_add(x, t, cr, MPFR_RNDN);
        mpfr_sqr(x2, x, MPFR_RNDN);
        mpfr_sqr(y2, y, MPFR_RNDN);
    }
};

// Taking a run: the point's new bound covers its true state, and each of
// its terms is needed. |A| e where the point's own error is large; the
// run's remainder at the disc's edge; the roundings of A delta + B dc and
// the loss below the normal range on runs made up for it, where the exact
// sums are known.
TEST(DeepSkipBound, ARunTakenKeepsThePointsBound) {
    const TView& v = kViews[3];  // Seahorse valley at 1e-20
    const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
    ASSERT_TRUE(place);
    const TDeepFrame frame(*place, v.width, v.height, v.limit);
    const TSkipTable* table = DeepSkipTable(frame);
    ASSERT_NE(table, nullptr);
    const TRunClaim claim(frame, place->Precision());
    const TSkipEntry& run = table->Level(TSkipTable::kBaseLevel)[4];
    ASSERT_TRUE(run.Valid());
    const std::int32_t from = 1 + 4 * 16;
    struct TCase {
        const char* term;
        int drop;
        Extended t, e;  // |D| and the point's own error, |D| + e within the disc
    };
    const TCase cases[] = {
        {"|A| e", 0, run.Rho * 0.3L, run.Rho * 0.3L},
        {"the remainder", 1, run.Rho * 0.998L, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.term);
        double sound = 0, dropped = 0;
        for (int k = 0; k < 16; ++k) {
            const Extended angle = k * 0.392699081698724154807830422909937860524646174921888227621868L;
            const Extended cs = std::cos(angle), sn = std::sin(angle);
            // |dx| + |dy| + e, as the engine measures the state, within the disc
            const Extended t = c.t / (std::fabs(cs) + std::fabs(sn)), e = c.e / (std::fabs(cs) + std::fabs(sn));
            sound = std::max(sound, claim.TakenRatio(run, from, 16, t * cs, t * sn, e * cs, e * sn, 0, 0));
            ASSERT_LE(claim.lastT, run.Rho);
            dropped = std::max(dropped, claim.TakenRatio(run, from, 16, t * cs, t * sn, e * cs, e * sn, 0, 0, c.drop));
        }
        EXPECT_LE(sound, 1.0);
        EXPECT_GT(dropped, 1.0);
    }

    // Runs made up for the roundings: A alone, B alone, and products below
    // the normal range; the new offset against its exact value.
    struct TMade {
        const char* term;
        int drop;
        Extended ax, ay, bx, by, dx, dy, cx, cy;
    };
    const TMade made[] = {
        {"the roundings of A delta", 2, 0.7L + 0x1p-40L, -1.3L, 0, 0, 0.3L + 0x1p-50L, 0.9L - 0x1p-45L, 0, 0},
        {"the roundings of B dc", 3, 0, 0, 1.1L + 0x1p-41L, 0.6L, 0, 0, 0.45L - 0x1p-47L, -0.8L + 0x1p-52L},
        {"the loss below the normal range", 4, 0x1p-5000L * 1.3L, 0x1p-5000L * 0.7L, 0, 0, 0x1p-11400L * 1.1L,
         0x1p-11400L * 0.3L, 0, 0},
    };
    for (const TMade& m : made) {
        SCOPED_TRACE(m.term);
        TSkipEntry e;
        e.Ax = m.ax;
        e.Ay = m.ay;
        e.Bx = m.bx;
        e.By = m.by;
        e.MagA = std::max(std::hypot(m.ax, m.ay) * (1 + 0x1p-60L), 0x1p-5000L);
        e.MagB = std::max(std::hypot(m.bx, m.by) * (1 + 0x1p-60L), 0x1p-5000L);
        e.Rho = 1;  // no remainder: P .. K all 0
        const Extended d = std::fabs(m.cx) + std::fabs(m.cy);
        const auto error = [&](int drop) {
            const TSkipState next = TakeRun(e, {m.dx, m.dy, 0}, m.cx, m.cy, d, drop);
            TMpfr x(20000), y(20000), a(20000), b(20000);
            const auto exact = [&](mpfr_ptr out, Extended p1, Extended q1, Extended p2, Extended q2, Extended p3,
                                   Extended q3, Extended p4, Extended q4) {
                // p1 q1 - p2 q2 + p3 q3 - p4 q4, exactly
                mpfr_set_ld(a, p1, MPFR_RNDN);
                mpfr_set_ld(b, q1, MPFR_RNDN);
                mpfr_mul(out, a, b, MPFR_RNDN);
                for (const auto& [p, q, sign] : {std::tuple{p2, q2, -1}, std::tuple{p3, q3, 1}, std::tuple{p4, q4, -1}}) {
                    mpfr_set_ld(a, p, MPFR_RNDN);
                    mpfr_set_ld(b, q, MPFR_RNDN);
                    mpfr_mul(a, a, b, MPFR_RNDN);
                    if (sign > 0) {
                        mpfr_add(out, out, a, MPFR_RNDN);
                    } else {
                        mpfr_sub(out, out, a, MPFR_RNDN);
                    }
                }
            };
            exact(x, m.ax, m.dx, m.ay, m.dy, m.bx, m.cx, m.by, m.cy);
            exact(y, m.ax, m.dy, -m.ay, m.dx, m.bx, m.cy, -m.by, m.cx);
            mpfr_set_ld(a, next.dx, MPFR_RNDN);
            mpfr_sub(x, x, a, MPFR_RNDN);
            mpfr_set_ld(a, next.dy, MPFR_RNDN);
            mpfr_sub(y, y, a, MPFR_RNDN);
            mpfr_hypot(x, x, y, MPFR_RNDU);
            mpfr_set_ld(a, next.e, MPFR_RNDN);
            return mpfr_cmp(x, a);  // > 0: the bound does not cover it
        };
        EXPECT_LE(error(-1), 0);
        EXPECT_GT(error(m.drop), 0);
    }
}

// Each term of a run's remainder is needed: at states where it is the
// largest, the true steps lie within the bound, and outside it once that
// term is left out. (Phases of the state's D and of dc tried around the
// circle; the largest ratio counts.)
TEST(DeepSkipBound, EachTermOfTheRemainderIsNeeded) {
    const TView& v = kViews[3];  // Seahorse valley at 1e-20
    const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
    ASSERT_TRUE(place);
    const TDeepFrame frame(*place, v.width, v.height, v.limit);
    const TSkipTable* table = DeepSkipTable(frame);
    ASSERT_NE(table, nullptr);
    const TRunClaim claim(frame, place->Precision());
    ASSERT_GT(claim.Q, 0);
    // the longest run from index 1 and a run of 16 steps further on
    int top = TSkipTable::kBaseLevel;
    while (top + 1 < TSkipTable::kBaseLevel + table->Levels() && table->Level(top + 1)[0].Valid()) ++top;
    const TSkipEntry& longRun = table->Level(top)[0];
    ASSERT_TRUE(longRun.Valid());
    const std::int32_t longSteps = std::int32_t{1} << top;
    const TSkipEntry& shortRun = table->Level(TSkipTable::kBaseLevel)[4];
    ASSERT_TRUE(shortRun.Valid());
    const std::int32_t shortFrom = 1 + 4 * 16;

    // two single steps, for the term in t d
    const std::int32_t m = 40;
    std::vector<TRefPointX> points(m + 3);
    for (std::int32_t k = 0; k < m + 3; ++k) {
        TMpfr x(64), y(64);
        claim.Reference(k, x, y);
        TRefPointX& w = points[static_cast<size_t>(k)];
        w.x = mpfr_get_ld(x, MPFR_RNDN);
        w.y = mpfr_get_ld(y, MPFR_RNDN);
        w.ua = std::hypot(w.x, w.y) * 0x1p-63L + 0x1p-16300L;
    }
    const TSkipReference ref{points.data(), m + 2};
    const Extended g = 0x1p-180L;
    const Extended dPair = 1e-12L;
    const TSkipEntry pair = TSkipTable::Merge(TSkipTable::Single(ref, m, g, TSkipTable::kTheta),
                                              TSkipTable::Single(ref, m + 1, g, TSkipTable::kTheta), dPair);
    ASSERT_TRUE(pair.Valid());

    struct TCase {
        const char* term;
        int drop;
        const TSkipEntry* run;
        std::int32_t from, steps;
        Extended t, d;  // moduli of D and dc (dc along the angle as D)
        bool ulp;       // dc one unit in the last place of C_ref's real part
    };
    const Extended shortRho = shortRun.Rho;
    const TCase cases[] = {
        {"P t^2", 0, &shortRun, shortFrom, 16, shortRho * (1 - 0x1p-50L), 0, false},
        {"Q t d", 1, &pair, m, 2, dPair / std::hypot(points[m].x * 2, points[m].y * 2), dPair, false},
        {"S d^2", 2, &longRun, 1, longSteps, 0, table->DMax(), false},
        {"L t", 3, &shortRun, shortFrom, 16, shortRun.L / shortRun.P * 0x1p-12L, 0, false},
        {"N d", 4, &longRun, 1, longSteps, 0, longRun.N / longRun.S * 0x1p-12L, false},
        {"K", 5, &longRun, 1, longSteps, 0, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.term);
        // the states lie where the run's claim is made
        ASSERT_LE(c.t, c.run->Rho);
        ASSERT_LE(c.d, c.run == &pair ? dPair : table->DMax());
        double sound = 0, dropped = 0;
        for (int k = 0; k < 16; ++k) {
            const Extended angle = k * 0.392699081698724154807830422909937860524646174921888227621868L;
            const Extended cs = std::cos(angle), sn = std::sin(angle);
            // D along the angle; dc along A's conjugate turn of it, so that A D and B dc add up
            const Extended dRe = c.t * cs, dIm = c.t * sn;
            Extended cRe = c.d, cIm = 0;
            if (c.t > 0 && c.d > 0) {
                const Extended ar = c.run == &pair ? TSkipTable::Single(ref, m, g, TSkipTable::kTheta).Ax : c.run->Ax;
                const Extended ai = c.run == &pair ? TSkipTable::Single(ref, m, g, TSkipTable::kTheta).Ay : c.run->Ay;
                const Extended am = std::hypot(ar, ai);
                // dc = |dc| (A D) / |A D|
                cRe = c.d * (ar * cs - ai * sn) / am;
                cIm = c.d * (ar * sn + ai * cs) / am;
            } else if (c.d > 0) {
                cRe = cs;
                cIm = sn;
            }
            // |dcx| + |dcy| (the d of the claim) just below c.d
            if (c.d > 0) {
                const Extended l1 = (std::fabs(cRe) + std::fabs(cIm)) / (c.d * (1 - 0x1p-60L));
                cRe /= l1;
                cIm /= l1;
            }
            sound = std::max(sound, claim.Ratio(*c.run, c.from, c.steps, dRe, dIm, cRe, cIm, -1, c.ulp));
            ASSERT_LE(claim.lastT, c.run->Rho);
            ASSERT_LE(claim.lastD, c.run == &pair ? dPair : table->DMax());
            dropped = std::max(dropped, claim.Ratio(*c.run, c.from, c.steps, dRe, dIm, cRe, cIm, c.drop, c.ulp));
        }
        std::cout << c.term << ": within " << sound << " of the bound, " << dropped << " without the term\n";
        EXPECT_LE(sound, 1.0);
        EXPECT_GT(dropped, 1.0);
    }
    // Beyond a run's disc (twice and four times as wide) the bound at the
    // state's own t still covers the true steps: a disc claimed too wide
    // makes no count wrong.
    for (const Extended wider : {2.0L, 4.0L}) {
        double beyond = 0;
        for (int k = 0; k < 16; ++k) {
            const Extended angle = k * 0.392699081698724154807830422909937860524646174921888227621868L;
            const Extended t = wider * shortRun.Rho;
            beyond = std::max(beyond, claim.Ratio(shortRun, shortFrom, 16, t * std::cos(angle), t * std::sin(angle), 0, 0));
        }
        EXPECT_LE(beyond, 1.0) << "disc " << static_cast<double>(wider) << " times as wide";
    }
}

// ---- series runs ----------------------------------------------------------------

// A series run made up with the given coefficients (alpha_i real, [1..N]),
// disc 2^rhoExp, no remainder and no offset term.
TSeriesRun MadeSeries(int rhoExp, std::initializer_list<std::pair<int, Extended>> alphas) {
    TSeriesRun e;
    e.rhoExp = rhoExp;
    for (const auto& [i, a] : alphas) {
        e.ax[i] = a;
        e.mag[i] = std::fabs(a) * (1 + 0x1p-60L);
    }
    e.valid = true;
    return e;
}

// Each term of a series run's remainder is needed, and the bound holds where
// each is the largest: eps_0 with an offset one unit in the last place (the
// definition's roundings), eps_1 at states near the reference (the
// reference's rounding to 80-bit), eps_(N+1) at the disc's edge (the terms of
// higher degree than the series holds). The roundings of the coefficients
// (in eps_2 .. eps_N) lie below what the states of a true orbit show: merges
// made up for them, where the coefficient of degree k is far above the
// linear one and rounds, show each.
TEST(DeepSeriesBound, EachTermOfTheRemainderIsNeeded) {
    const TView& v = kViews[3];  // Seahorse valley at 1e-20
    const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
    ASSERT_TRUE(place);
    const TDeepFrame frame(*place, v.width, v.height, v.limit);
    const TSkipTable* table = DeepSkipTable(frame);
    ASSERT_NE(table, nullptr);
    const TSeriesTable* series = table->Series();
    ASSERT_NE(series, nullptr);
    const TRunClaim claim(frame, place->Precision());
    ASSERT_GT(claim.Q, 0);
    constexpr int N = kSeriesDegree;
    const TSeriesRun& run = series->Level(TSeriesTable::kBaseLevel)[4];
    ASSERT_TRUE(run.valid);
    const std::int32_t from = 1 + 4 * 16;
    const Extended rho = std::ldexp(1.0L, run.rhoExp);
    // and a run of 64 steps, whose terms carry those of the runs it was
    // merged from
    const TSeriesRun& longer = series->Level(TSeriesTable::kBaseLevel + 2)[1];
    ASSERT_TRUE(longer.valid);
    // near the reference: eps_1 tau well above every other term
    const auto near = [&](const TSeriesRun& r) {
        const Extended tau = std::pow(r.eps[1] / r.eps[N + 1], 1.0L / N) * 0x1p-8L;
        for (int k = 0; k <= N + 1; ++k) {
            if (k != 1) {
                EXPECT_LT(r.eps[k] * std::pow(tau, static_cast<Extended>(k)), r.eps[1] * tau * 0x1p-4L) << k;
            }
        }
        return tau * std::ldexp(1.0L, r.rhoExp);
    };
    const std::int32_t longerFrom = 1 + 64;
    const Extended longerRho = std::ldexp(1.0L, longer.rhoExp);
    struct TCase {
        const char* term;
        int drop;
        const TSeriesRun* run;
        std::int32_t from, steps;
        Extended t;  // |D|
        bool ulp;    // dc one unit in the last place of C_ref's real part (else 0)
    };
    const TCase cases[] = {
        {"eps_0", 0, &run, from, 16, 0, true},
        {"eps_1", 1, &run, from, 16, near(run), false},
        {"eps_1 of 64 steps", 1, &longer, longerFrom, 64, near(longer), false},
        {"eps_(N+1)", N + 1, &run, from, 16, rho * (1 - 0x1p-50L), false},
        {"eps_(N+1) of 64 steps", N + 1, &longer, longerFrom, 64, longerRho * (1 - 0x1p-50L), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.term);
        double sound = 0, dropped = 0;
        for (int k = 0; k < 16; ++k) {
            const Extended angle = k * 0.392699081698724154807830422909937860524646174921888227621868L;
            const Extended dRe = c.t * std::cos(angle), dIm = c.t * std::sin(angle);
            sound = std::max(sound, claim.SeriesRatio(*c.run, c.from, c.steps, dRe, dIm, 0, 0, -1, c.ulp));
            ASSERT_LE(claim.lastT, std::ldexp(1.0L, c.run->rhoExp));
            ASSERT_LE(claim.lastD, table->DMax());
            dropped = std::max(dropped, claim.SeriesRatio(*c.run, c.from, c.steps, dRe, dIm, 0, 0, c.drop, c.ulp));
        }
        std::cout << c.term << ": within " << sound << " of the bound, " << dropped << " without the term\n";
        EXPECT_LE(sound, 1.0);
        EXPECT_GT(dropped, 1.0);
    }
    // Beyond the disc (twice as wide, where the fault seriesRadiusTwice lets
    // a run be chosen) the bound at the state's own tau still covers the
    // true steps on this orbit.
    double beyond = 0;
    for (int k = 0; k < 16; ++k) {
        const Extended angle = k * 0.392699081698724154807830422909937860524646174921888227621868L;
        const Extended t = 2 * rho * (1 - 0x1p-50L);
        beyond = std::max(beyond, claim.SeriesRatio(run, from, 16, t * std::cos(angle), t * std::sin(angle), 0, 0));
    }
    EXPECT_LE(beyond, 1.0);

    // The coefficients' roundings: X = s + c s^k over the disc 1, then Y =
    // gamma D_X (over 2^22, which holds X's image): the merge's alpha_k is
    // gamma c rounded, and its alpha_1 gamma exactly. At s = 1 the merged
    // run's bound covers the rounding, and without eps_k does not.
    const Extended gamma = 1 + 0x1p-40L + 0x1p-62L;
    for (int k = 2; k <= N; ++k) {
        SCOPED_TRACE("the rounding of alpha_" + std::to_string(k));
        const Extended c = 0x1p20L * (1 + 0x1p-33L + 0x1p-61L) * (k % 2 ? -1 : 1);
        const TSeriesRun x = MadeSeries(0, {{1, 1.0L}, {k, c}});
        const TSeriesRun y = MadeSeries(22, {{1, 0x1p22L * gamma}});
        const TSeriesRun xy = TSeriesTable::Merge(x, y, 0);
        ASSERT_TRUE(xy.valid);
        ASSERT_EQ(xy.rhoExp, 0);
        ASSERT_EQ(xy.ax[1], gamma);
        TMpfr exact(256), a(256);
        mpfr_set_ld(exact, gamma, MPFR_RNDN);
        mpfr_set_ld(a, c, MPFR_RNDN);
        mpfr_mul(exact, exact, a, MPFR_RNDN);  // exact at 256 bits
        mpfr_set_ld(a, xy.ax[k], MPFR_RNDN);
        mpfr_sub(exact, exact, a, MPFR_RNDN);
        mpfr_abs(exact, exact, MPFR_RNDN);
        const Extended error = mpfr_get_ld(exact, MPFR_RNDU);
        ASSERT_GT(error, 0);
        EXPECT_LE(error, xy.Remainder(1));
        EXPECT_GT(error, xy.Remainder(1, k));
    }

    // The new b's rounding (b is held to 128 bits): X with an offset term,
    // then Y = gamma' D_X + b_Y with gamma' = gamma + 2^-100 (a low part),
    // for offsets up to dMax: |b - exact| dMax lies within eps_0 and is its
    // whole.
    {
        SCOPED_TRACE("the rounding of b");
        TSeriesRun x = MadeSeries(0, {{1, 1.0L}});
        x.bx = 1.1L + 0x1p-41L;
        x.by = -0.7L + 0x1p-45L;
        x.mag[0] = std::hypot(x.bx, x.by) * (1 + 0x1p-60L);
        TSeriesRun y = MadeSeries(2, {{1, 4 * gamma}});
        y.ax1Lo = 4 * 0x1p-100L;
        y.bx = 0.3L + 0x1p-50L;
        y.mag[0] = y.bx * (1 + 0x1p-60L);
        const Extended dMax = 0x1p-10L;
        const TSeriesRun xy = TSeriesTable::Merge(x, y, dMax);
        ASSERT_TRUE(xy.valid);
        TMpfr ex(512), ey(512), a(512), b(512);
        // gamma' b_X + b_Y, exactly, less the pair held
        mpfr_set_ld(a, gamma, MPFR_RNDN);
        mpfr_set_ld(b, 0x1p-100L, MPFR_RNDN);
        mpfr_add(a, a, b, MPFR_RNDN);
        mpfr_set_ld(b, x.bx, MPFR_RNDN);
        mpfr_mul(ex, a, b, MPFR_RNDN);
        mpfr_set_ld(b, y.bx, MPFR_RNDN);
        mpfr_add(ex, ex, b, MPFR_RNDN);
        mpfr_set_ld(b, x.by, MPFR_RNDN);
        mpfr_mul(ey, a, b, MPFR_RNDN);
        for (const Extended part : {xy.bx, xy.bxLo}) {
            mpfr_set_ld(b, part, MPFR_RNDN);
            mpfr_sub(ex, ex, b, MPFR_RNDN);
        }
        for (const Extended part : {xy.by, xy.byLo}) {
            mpfr_set_ld(b, part, MPFR_RNDN);
            mpfr_sub(ey, ey, b, MPFR_RNDN);
        }
        mpfr_hypot(ex, ex, ey, MPFR_RNDU);
        mpfr_mul_d(ex, ex, static_cast<double>(dMax), MPFR_RNDU);
        const Extended error = mpfr_get_ld(ex, MPFR_RNDU);
        ASSERT_GT(error, 0);
        EXPECT_LE(error, xy.Remainder(0));
        EXPECT_GT(error, xy.Remainder(0, 0));
    }

    // A single step at a reference point known to ua: where the true point
    // lies ua from the one held, in the direction of D, the model (2 w rho s
    // + rho^2 s^2) misses the step by 2 ua |D|, which eps_1 holds.
    {
        SCOPED_TRACE("a single step's eps_1");
        TRefPointX points[3] = {};
        points[1] = {0.3L + 0x1p-50L, 0.4L - 0x1p-52L, 0x1p-20L};
        const TSkipReference ref{points, 2};
        const TSeriesRun one = TSeriesTable::Single(ref, 1, 0);
        ASSERT_TRUE(one.valid);
        const Extended tau = 0.75L;
        TMpfr wx(256), wy(256), dx(256), dy(256), ex(256), ey(256), t(256), sx(256), sy(256);
        const Extended angle = 0.7L;
        mpfr_set_ld(dx, std::ldexp(tau, one.rhoExp) * std::cos(angle), MPFR_RNDN);
        mpfr_set_ld(dy, std::ldexp(tau, one.rhoExp) * std::sin(angle), MPFR_RNDN);
        // W = w + ua D / |D|
        mpfr_hypot(t, dx, dy, MPFR_RNDN);
        mpfr_div(wx, dx, t, MPFR_RNDN);
        mpfr_div(wy, dy, t, MPFR_RNDN);
        mpfr_set_ld(t, points[1].ua, MPFR_RNDN);
        mpfr_mul(wx, wx, t, MPFR_RNDN);
        mpfr_mul(wy, wy, t, MPFR_RNDN);
        mpfr_set_ld(t, points[1].x, MPFR_RNDN);
        mpfr_add(wx, wx, t, MPFR_RNDN);
        mpfr_set_ld(t, points[1].y, MPFR_RNDN);
        mpfr_add(wy, wy, t, MPFR_RNDN);
        // the exact step 2 W D + D^2, less the model
        mpfr_fmms(ex, wx, dx, wy, dy, MPFR_RNDN);
        mpfr_mul_2ui(ex, ex, 1, MPFR_RNDN);
        mpfr_fmma(ey, wx, dy, wy, dx, MPFR_RNDN);
        mpfr_mul_2ui(ey, ey, 1, MPFR_RNDN);
        mpfr_fmms(t, dx, dx, dy, dy, MPFR_RNDN);
        mpfr_add(ex, ex, t, MPFR_RNDN);
        mpfr_mul(t, dx, dy, MPFR_RNDN);
        mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
        mpfr_add(ey, ey, t, MPFR_RNDN);
        mpfr_mul_2si(sx, dx, -one.rhoExp, MPFR_RNDN);
        mpfr_mul_2si(sy, dy, -one.rhoExp, MPFR_RNDN);
        const auto subTerm = [&](Extended ar, Extended ai, mpfr_srcptr px, mpfr_srcptr py) {
            TMpfr a(256), b(256);
            mpfr_set_ld(a, ar, MPFR_RNDN);
            mpfr_set_ld(b, ai, MPFR_RNDN);
            mpfr_fmms(t, a, px, b, py, MPFR_RNDN);
            mpfr_sub(ex, ex, t, MPFR_RNDN);
            mpfr_fmma(t, a, py, b, px, MPFR_RNDN);
            mpfr_sub(ey, ey, t, MPFR_RNDN);
        };
        subTerm(one.ax[1], one.ay[1], sx, sy);
        TMpfr qx(256), qy(256);
        mpfr_fmms(qx, sx, sx, sy, sy, MPFR_RNDN);
        mpfr_mul(qy, sx, sy, MPFR_RNDN);
        mpfr_mul_2ui(qy, qy, 1, MPFR_RNDN);
        subTerm(one.ax[2], one.ay[2], qx, qy);
        mpfr_hypot(ex, ex, ey, MPFR_RNDU);
        const Extended error = mpfr_get_ld(ex, MPFR_RNDU);
        EXPECT_GT(error, 0.99L * 2 * points[1].ua * std::ldexp(tau, one.rhoExp));
        EXPECT_LE(error, one.Remainder(tau));
        EXPECT_GT(error, one.Remainder(tau, 1));
    }

    // Three single steps merged, at reference points known only to 2^-24 of
    // their modulus, each true point that far from the one held along the
    // state's D: the exact steps lie within the merged run's bound, and not
    // far inside it (the remainders of both runs of each merge carried).
    {
        SCOPED_TRACE("three steps at a reference known to 2^-24");
        TRefPointX points[5] = {};
        points[1] = {0.31L + 0x1p-50L, -0.52L, 0};
        points[2] = {-0.47L, 0.23L - 0x1p-49L, 0};
        points[3] = {0.18L, 0.66L, 0};
        for (TRefPointX& p : points) p.ua = std::hypot(p.x, p.y) * 0x1p-24L;
        const TSkipReference ref{points, 4};
        const TSeriesRun three =
            TSeriesTable::Merge(TSeriesTable::Merge(TSeriesTable::Single(ref, 1, 0), TSeriesTable::Single(ref, 2, 0), 0),
                                TSeriesTable::Single(ref, 3, 0), 0);
        ASSERT_TRUE(three.valid);
        double worst = 0;
        for (const Extended tau : {0.25L, 0.75L, 1.0L}) {
            for (int k = 0; k < 8; ++k) {
                const Extended angle = k * 0.785398163397448309615660845819875721L;
                const mpfr_prec_t r = 512;
                TMpfr dx(r), dy(r), t(r), u(r), wx(r), wy(r), nx(r), ny(r);
                mpfr_set_ld(dx, std::ldexp(tau, three.rhoExp) * std::cos(angle), MPFR_RNDN);
                mpfr_set_ld(dy, std::ldexp(tau, three.rhoExp) * std::sin(angle), MPFR_RNDN);
                TMpfr sx(r), sy(r);
                mpfr_mul_2si(sx, dx, -three.rhoExp, MPFR_RNDN);
                mpfr_mul_2si(sy, dy, -three.rhoExp, MPFR_RNDN);
                for (int m = 1; m <= 3; ++m) {
                    const TRefPointX& w = points[m];
                    mpfr_hypot(t, dx, dy, MPFR_RNDN);
                    mpfr_div(wx, dx, t, MPFR_RNDN);
                    mpfr_div(wy, dy, t, MPFR_RNDN);
                    mpfr_set_ld(t, w.ua, MPFR_RNDN);
                    mpfr_mul(wx, wx, t, MPFR_RNDN);
                    mpfr_mul(wy, wy, t, MPFR_RNDN);
                    mpfr_set_ld(t, w.x, MPFR_RNDN);
                    mpfr_add(wx, wx, t, MPFR_RNDN);
                    mpfr_set_ld(t, w.y, MPFR_RNDN);
                    mpfr_add(wy, wy, t, MPFR_RNDN);
                    // D <- 2 W D + D^2
                    mpfr_fmms(nx, wx, dx, wy, dy, MPFR_RNDN);
                    mpfr_mul_2ui(nx, nx, 1, MPFR_RNDN);
                    mpfr_fmms(t, dx, dx, dy, dy, MPFR_RNDN);
                    mpfr_add(nx, nx, t, MPFR_RNDN);
                    mpfr_fmma(ny, wx, dy, wy, dx, MPFR_RNDN);
                    mpfr_mul_2ui(ny, ny, 1, MPFR_RNDN);
                    mpfr_mul(t, dx, dy, MPFR_RNDN);
                    mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
                    mpfr_add(ny, ny, t, MPFR_RNDN);
                    mpfr_swap(dx, nx);
                    mpfr_swap(dy, ny);
                }
                // less sum alpha_i s^i
                AddSeries(dx, dy, three, sx, sy, -1);
                mpfr_hypot(dx, dx, dy, MPFR_RNDU);
                worst = std::max(worst, mpfr_get_d(dx, MPFR_RNDU) / static_cast<double>(three.Remainder(tau)));
            }
        }
        EXPECT_LE(worst, 1.0);
        EXPECT_GT(worst, 0.2);
        std::cout << "three steps: within " << worst << " of the bound\n";
    }
}

// Two runs made up as true maps (their models plus remainders of their own,
// as large as their bounds allow and turned to add up, and an offset term),
// merged: over the merged disc the first map's image lies in the second's
// disc, and the true composition lies within the merged bound, at states
// across the disc and offsets up to DMax. (This is where the merge's terms
// for the offset's and the first run's remainders carried through the
// second run's square, and for the second run's own remainder, show.)
TEST(DeepSeriesBound, AMergeHoldsTheClaimsOfTheRunsItMerges) {
    using C = std::complex<Extended>;
    TSeriesRun x = MadeSeries(0, {});
    const C xa[] = {{0, 0}, {1.57L, 0}, {0.22L, 0}, {0.05L, 0}, {0.01L, 0}};  // (at s = 1 their moduli add up)
    TSeriesRun y = MadeSeries(1, {});
    const C ya[] = {{0, 0}, {1.6L, 0.4L}, {0.7L, 0.2L}, {0, 0}, {0.1L, 0.05L}};
    for (int i = 1; i <= kSeriesDegree; ++i) {
        x.ax[i] = xa[i].real();
        x.ay[i] = xa[i].imag();
        x.mag[i] = std::abs(xa[i]) * (1 + 0x1p-60L);
        y.ax[i] = ya[i].real();
        y.ay[i] = ya[i].imag();
        y.mag[i] = std::abs(ya[i]) * (1 + 0x1p-60L);
    }
    x.bx = 1.5L;
    x.by = -0.5L;
    x.mag[0] = std::hypot(x.bx, x.by) * (1 + 0x1p-60L);
    y.bx = 0.3L;
    y.mag[0] = 0.3L * (1 + 0x1p-60L);
    x.eps[0] = 1e-6L;
    x.eps[2] = 2e-5L;
    x.eps[kSeriesDegree + 1] = 0.2L;
    y.eps[0] = 1e-7L;
    y.eps[1] = 1e-5L;
    y.eps[kSeriesDegree + 1] = 0.05L;
    const Extended dMax = 1e-3L;
    const TSeriesRun xy = TSeriesTable::Merge(x, y, dMax);
    ASSERT_TRUE(xy.valid);
    // (X's image over its own disc reaches past Y's disc by its remainder
    // alone, so the merged disc must be smaller than X's)
    const auto model = [](const TSeriesRun& r, C s, C dc) {
        C v = 0;
        for (int i = kSeriesDegree; i >= 1; --i) v = (v + C(r.ax[i], r.ay[i])) * s;
        return v + C(r.bx + r.bxLo, r.by + r.byLo) * dc;
    };
    const Extended rhoX = std::ldexp(1.0L, x.rhoExp), rhoY = std::ldexp(1.0L, y.rhoExp);
    const Extended rhoXY = std::ldexp(1.0L, xy.rhoExp);
    double worst = 0, widest = 0;
    for (const Extended tau : {0.1L, 0.5L, 1.0L}) {
        for (int k = 0; k < 8; ++k) {
            const C d = std::polar(tau * rhoXY, k * 0.785398163397448309615660845819875721L);
            for (int j = 0; j < 5; ++j) {
                const C dc = j == 0 ? C(0) : std::polar(dMax, j * 1.5707963267948966192313216916397514L + 0.3L);
                // X's true image: its model, and its remainder at |D| turned along it
                const C mx = model(x, d / rhoX, dc);
                const C dx = mx + std::polar(x.Remainder(std::abs(d) / rhoX), std::arg(mx));
                widest = std::max(widest, static_cast<double>(std::abs(dx) / rhoY));
                const C my = model(y, dx / rhoY, dc);
                const C dy = my + std::polar(y.Remainder(std::abs(dx) / rhoY), std::arg(my));
                const C merged = model(xy, d / rhoXY, dc);
                worst = std::max(worst, static_cast<double>(std::abs(dy - merged) / xy.Remainder(tau)));
            }
        }
    }
    std::cout << "the first image within " << widest << " of the second disc; the composition within " << worst
              << " of the bound\n";
    EXPECT_LE(widest, 1.0);
    EXPECT_LE(worst, 1.0);
    EXPECT_GT(worst, 0.1);
}

// Taking a series run: the point's new bound covers its true state, and each
// of its terms is needed: the carried bound where the point's own error is
// large, the remainder at the disc's edge, and, on runs made up for them
// where the exact values are known, the evaluation's roundings and those of
// b dc.
TEST(DeepSeriesBound, ARunTakenKeepsThePointsBound) {
    const TView& v = kViews[3];  // Seahorse valley at 1e-20
    const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
    ASSERT_TRUE(place);
    const TDeepFrame frame(*place, v.width, v.height, v.limit);
    const TSkipTable* table = DeepSkipTable(frame);
    ASSERT_NE(table, nullptr);
    const TSeriesTable* series = table->Series();
    ASSERT_NE(series, nullptr);
    const TRunClaim claim(frame, place->Precision());
    const TSeriesRun& run = series->Level(TSeriesTable::kBaseLevel)[4];
    ASSERT_TRUE(run.valid);
    const std::int32_t from = 1 + 4 * 16;
    const Extended rho = std::ldexp(1.0L, run.rhoExp);
    struct TCase {
        const char* term;
        int drop;
        Extended t, e;  // |D| and the point's own error
    };
    const TCase cases[] = {
        {"the carried bound", 0, rho * 0.3L, rho * 0.3L},
        {"the remainder", 1, rho * 0.998L, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.term);
        double sound = 0, dropped = 0;
        for (int k = 0; k < 16; ++k) {
            const Extended angle = k * 0.392699081698724154807830422909937860524646174921888227621868L;
            const Extended cs = std::cos(angle), sn = std::sin(angle);
            // |dx| + |dy| + e, as the engine measures the state, within the disc
            const Extended t = c.t / (std::fabs(cs) + std::fabs(sn)), e = c.e / (std::fabs(cs) + std::fabs(sn));
            sound = std::max(sound, claim.TakenSeriesRatio(run, from, 16, t * cs, t * sn, e * cs, e * sn, 0, 0));
            ASSERT_LE(claim.lastT, rho);
            dropped =
                std::max(dropped, claim.TakenSeriesRatio(run, from, 16, t * cs, t * sn, e * cs, e * sn, 0, 0, c.drop));
        }
        EXPECT_LE(sound, 1.0);
        EXPECT_GT(dropped, 1.0);
    }

    // The evaluation (a made-up run of every degree at a state with bits to
    // round) and b dc (a made-up run with only b): the new offset against
    // its exact value.
    struct TMade {
        const char* term;
        int drop;
        TSeriesRun run;
        Extended dx, dy, cx, cy;
    };
    TSeriesRun onlyB = MadeSeries(0, {});
    onlyB.bx = 1.1L + 0x1p-41L;
    onlyB.by = 0.6L - 0x1p-43L;
    onlyB.mag[0] = std::hypot(onlyB.bx, onlyB.by) * (1 + 0x1p-60L);
    const TMade made[] = {
        {"the evaluation's roundings", 2,
         MadeSeries(0, {{1, 0.7L + 0x1p-40L}, {2, -1.3L + 0x1p-45L}, {3, 0.9L - 0x1p-50L}, {4, 0.35L + 0x1p-47L}}),
         0.3L + 0x1p-50L, 0.55L - 0x1p-45L, 0, 0},
        {"the roundings of b dc", 3, onlyB, 0, 0, 0.45L - 0x1p-47L, -0.8L + 0x1p-52L},
    };
    // The carried bound on a run of degree 4 alone, where the point's own
    // error lies along its offset: the polynomial's derivative there is 4
    // alpha_4 s^3, which the bound must take whole.
    {
        SCOPED_TRACE("the carried bound of a run of degree 4");
        const TSeriesRun quartic = MadeSeries(0, {{4, 0.8L}});
        const Extended dx = 0.5L, dy = 0, e = 0.05L;  // (on an axis: |dx| + |dy| is |delta|)
        const TSkipState next = TakeSeries(quartic, {dx, dy, e}, 0, 0, 0);
        // the true state: delta + e along delta
        const std::complex<Extended> delta(dx, dy);
        const std::complex<Extended> z = delta * (1 + e / std::abs(delta));
        const std::complex<Extended> truth = 0.8L * z * z * z * z;
        EXPECT_LE(std::abs(truth - std::complex<Extended>(next.dx, next.dy)), next.e);
        EXPECT_GT(std::abs(truth - std::complex<Extended>(next.dx, next.dy)), 0.7L * next.e);
    }

    for (const TMade& m : made) {
        SCOPED_TRACE(m.term);
        const Extended d = std::fabs(m.cx) + std::fabs(m.cy);
        const auto error = [&](int drop) {
            const TSkipState next = TakeSeries(m.run, {m.dx, m.dy, 0}, m.cx, m.cy, d, drop);
            const mpfr_prec_t r = 1024;
            TMpfr sx(r), sy(r), px(r), py(r), t(r), ex(r), ey(r), a(r);
            mpfr_set_ld(sx, m.dx, MPFR_RNDN);
            mpfr_set_ld(sy, m.dy, MPFR_RNDN);
            mpfr_set(px, sx, MPFR_RNDN);
            mpfr_set(py, sy, MPFR_RNDN);
            // exact at 1024 bits: sum alpha_i s^i + b dc (rhoExp 0: s = delta)
            TMpfr cx(r), cy(r);
            mpfr_set_ld(cx, m.cx, MPFR_RNDN);
            mpfr_set_ld(cy, m.cy, MPFR_RNDN);
            mpfr_set_ld(a, m.run.bx, MPFR_RNDN);
            mpfr_mul(ex, a, cx, MPFR_RNDN);
            mpfr_mul(ey, a, cy, MPFR_RNDN);
            mpfr_set_ld(a, m.run.by, MPFR_RNDN);
            mpfr_mul(t, a, cy, MPFR_RNDN);
            mpfr_sub(ex, ex, t, MPFR_RNDN);
            mpfr_mul(t, a, cx, MPFR_RNDN);
            mpfr_add(ey, ey, t, MPFR_RNDN);
            AddSeries(ex, ey, m.run, sx, sy, 1);
            mpfr_set_ld(a, next.dx, MPFR_RNDN);
            mpfr_sub(ex, ex, a, MPFR_RNDN);
            mpfr_set_ld(a, next.dy, MPFR_RNDN);
            mpfr_sub(ey, ey, a, MPFR_RNDN);
            mpfr_hypot(ex, ex, ey, MPFR_RNDU);
            mpfr_set_ld(a, next.e, MPFR_RNDN);
            return mpfr_cmp(ex, a);  // > 0: the bound does not cover it
        };
        EXPECT_LE(error(-1), 0);
        EXPECT_GT(error(m.drop), 0);
    }
}

// The grids through the series runs, as the program takes them (each view's
// frame takes some), and tried in the first pass too, with the points kept
// in the skipping stage to their end (`narrow`): every count the
// definition's, with the series runs taking iterations on every view; and
// faults put in on purpose (runs chosen out to twice their reach, the
// remainder's top term left out of the estimate that chooses them) change
// no count, only how the points are taken.
TEST(DeepSeriesFaults, TheSeriesRunsAndFaultsInThemChangeNoCount) {
    const TView views[] = {kViews[0], kViews[1], kViews[3], kViews[6]};  // 1e-49, 1e-100, 1e-20, 1e-300
    bool reached[2] = {};
    for (const TView& v : views) {
        SCOPED_TRACE(v.name);
        const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
        ASSERT_TRUE(place);
        const auto oracle = OracleCounts(*place, v.width, v.height, v.limit);
        // as the program takes them: in the pass in 80-bit after double, and
        // in the first pass below steps of 2^-900
        const TDeepFrame plain(*place, v.width, v.height, v.limit);
        TDeepStageCounts plainStages;
        EXPECT_EQ(EngineCounts(plain, plainStages), oracle);
        EXPECT_GT(plainStages.series, 0);
        TDeepFaults soundFaults;
        soundFaults.narrow = true;
        soundFaults.seriesInFirstPass = true;
        const TDeepFrame sound(*place, v.width, v.height, v.limit, soundFaults);
        TDeepStageCounts soundStages;
        ASSERT_EQ(EngineCounts(sound, soundStages), oracle);
        EXPECT_GT(soundStages.series, 0);
        for (int fault = 0; fault < 2; ++fault) {
            SCOPED_TRACE(fault == 0 ? "runs chosen out to twice their reach" : "the top term left out of the estimate");
            TDeepFaults f = soundFaults;
            f.seriesRadiusTwice = fault == 0;
            f.seriesDropTerm = fault == 1 ? kSeriesDegree + 1 : -1;
            const TDeepFrame frame(*place, v.width, v.height, v.limit, f);
            TDeepStageCounts stages;
            EXPECT_EQ(EngineCounts(frame, stages), oracle);
            reached[fault] |= stages.series != soundStages.series || stages.stepped != soundStages.stepped;
        }
    }
    for (bool r : reached) EXPECT_TRUE(r);
}

// The bound itself with its top term left out is unsound, and the grids show
// it: some count goes wrong.
TEST(DeepSeriesFaults, WithoutTheTopTermInTheBoundCountsGoWrong) {
    const TView& v = kViews[3];  // Seahorse valley at 1e-20
    const auto place = TDeepPlace::FromCentre(v.re, v.im, v.span);
    ASSERT_TRUE(place);
    TDeepFaults f;
    f.narrow = true;
    f.seriesInFirstPass = true;
    f.seriesDropFromBound = kSeriesDegree + 1;
    const TDeepFrame frame(*place, v.width, v.height, v.limit, f);
    TDeepStageCounts stages;
    EXPECT_NE(EngineCounts(frame, stages), OracleCounts(*place, v.width, v.height, v.limit));
}

// ---- the tables' products to 128 bits ------------------------------------------

// The pair arithmetic (extended_pair.h) within its stated errors, the high
// parts cancelling or not, and its low parts within 2^-64 of the high ones.
TEST(DeepSkipPairs, PairsHoldProductsAndSumsWithinTheirBounds) {
    struct TCase {
        const char* name;
        TPairX a, b;
    };
    const TCase cases[] = {
        {"plain", {0.7L + 0x1p-50L, 0x1p-70L}, {-1.3L + 0x1p-45L, -0x1p-72L}},
        {"high parts cancelling", {1.0L + 0x1p-63L, 0x1p-70L}, {-1.0L - 0x1p-63L, 0x1p-71L}},
        {"all but the low parts cancelling", {1.0L, 0x1p-80L}, {-1.0L, 0x1p-90L}},
        {"far apart", {0x1p40L * 1.3L, -0x1p-30L}, {0x1p-60L * 0.9L, 0x1p-130L}},
    };
    const Extended u2 = 0x1p-128L;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMpfr a(512), b(512), exact(512), t(512);
        mpfr_set_ld(a, c.a.hi, MPFR_RNDN);
        mpfr_set_ld(t, c.a.lo, MPFR_RNDN);
        mpfr_add(a, a, t, MPFR_RNDN);
        mpfr_set_ld(b, c.b.hi, MPFR_RNDN);
        mpfr_set_ld(t, c.b.lo, MPFR_RNDN);
        mpfr_add(b, b, t, MPFR_RNDN);
        const Extended ma = std::fabs(c.a.hi) * (1 + 0x1p-63L), mb = std::fabs(c.b.hi) * (1 + 0x1p-63L);
        const auto error = [&](const TPairX& r) {
            mpfr_set_ld(t, r.hi, MPFR_RNDN);
            mpfr_sub(t, exact, t, MPFR_RNDN);
            TMpfr lo(512);
            mpfr_set_ld(lo, r.lo, MPFR_RNDN);
            mpfr_sub(t, t, lo, MPFR_RNDN);
            mpfr_abs(t, t, MPFR_RNDN);
            EXPECT_LE(std::fabs(r.lo), 0x1p-64L * std::fabs(r.hi));
            return mpfr_get_ld(t, MPFR_RNDU);
        };
        mpfr_add(exact, a, b, MPFR_RNDN);
        EXPECT_LE(error(AddX(c.a, c.b)), 4 * u2 * (ma + mb)) << "sum";
        mpfr_mul(exact, a, b, MPFR_RNDN);
        EXPECT_LE(error(MulX(c.a, c.b)), 8 * u2 * ma * mb) << "product";
    }
    // complex products and sums, the parts of the cases above in turn
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TCase& c = cases[i];
        const TCase& o = cases[(i + 1) % std::size(cases)];
        const TComplexPairX a{c.a, o.b}, b{c.b, o.a};
        TMpfr ax(512), ay(512), bx(512), by(512), ex(512), ey(512), t(512);
        const auto set = [&](mpfr_ptr v, const TPairX& p) {
            mpfr_set_ld(v, p.hi, MPFR_RNDN);
            mpfr_set_ld(t, p.lo, MPFR_RNDN);
            mpfr_add(v, v, t, MPFR_RNDN);
        };
        set(ax, a.x);
        set(ay, a.y);
        set(bx, b.x);
        set(by, b.y);
        const Extended ma = std::hypot(a.x.hi, a.y.hi) * (1 + 0x1p-62L), mb = std::hypot(b.x.hi, b.y.hi) * (1 + 0x1p-62L);
        const auto error = [&](const TComplexPairX& r) {
            TMpfr rx(512), ry(512);
            set(rx, r.x);
            set(ry, r.y);
            mpfr_sub(rx, ex, rx, MPFR_RNDN);
            mpfr_sub(ry, ey, ry, MPFR_RNDN);
            mpfr_hypot(rx, rx, ry, MPFR_RNDU);
            return mpfr_get_ld(rx, MPFR_RNDU);
        };
        mpfr_fmms(ex, ax, bx, ay, by, MPFR_RNDN);
        mpfr_fmma(ey, ax, by, ay, bx, MPFR_RNDN);
        EXPECT_LE(error(MulX(a, b)), 17 * u2 * ma * mb) << "complex product " << i;
        mpfr_add(ex, ax, bx, MPFR_RNDN);
        mpfr_add(ey, ay, by, MPFR_RNDN);
        EXPECT_LE(error(AddX(a, b)), 6 * u2 * (ma + mb)) << "complex sum " << i;
    }
}

// A run merged from 256 steps keeps its linear part (the linear runs' A,
// the series runs' alpha_1) to 128 bits: within 2^-110 of the exact
// product of its steps', where 80-bit roundings at each merge would lose
// some 2^-60 of it.
TEST(DeepSkipPairs, RunsOfManyMergesKeepTheirLinearPartTo128Bits) {
    constexpr int kSteps = 256;
    std::vector<TSkipEntry> linear(kSteps);
    std::vector<TSeriesRun> series(kSteps);
    TMpfr exactX(1024), exactY(1024), exactBX(1024), exactBY(1024), t(1024), px(1024), py(1024);
    mpfr_set_ui(exactX, 1, MPFR_RNDN);
    mpfr_set_ui(exactY, 0, MPFR_RNDN);
    mpfr_set_ui(exactBX, 0, MPFR_RNDN);
    mpfr_set_ui(exactBY, 0, MPFR_RNDN);
    for (int k = 0; k < kSteps; ++k) {
        // |A| within 2^-20 of 1, every bit of its parts used
        const Extended angle = 0.37L * k + 0.1L;
        const Extended ax = std::cos(angle) * (1 + 0x1p-21L * std::sin(3.0L * k)) + 0x1p-63L;
        const Extended ay = std::sin(angle) * (1 - 0x1p-21L * std::cos(5.0L * k)) - 0x1p-62L;
        const Extended bx = 0.3L + 0x1p-55L * k, by = -0.2L + 0x1p-58L * k;
        TSkipEntry& e = linear[static_cast<size_t>(k)];
        e.Ax = ax;
        e.Ay = ay;
        e.Bx = bx;
        e.By = by;
        e.MagA = std::hypot(ax, ay) * (1 + 0x1p-60L);
        e.MagB = std::hypot(bx, by) * (1 + 0x1p-60L);
        e.Rho = 1;
        TSeriesRun& s = series[static_cast<size_t>(k)];
        s = MadeSeries(0, {{1, ax}});
        s.ay[1] = ay;
        s.mag[1] = e.MagA;
        // exact: A <- A_k A, B <- A_k B + B_k
        TMpfr x(1024), y(1024), u(1024), v(1024);
        mpfr_set_ld(x, ax, MPFR_RNDN);
        mpfr_set_ld(y, ay, MPFR_RNDN);
        mpfr_fmms(px, exactX, x, exactY, y, MPFR_RNDN);
        mpfr_fmma(py, exactX, y, exactY, x, MPFR_RNDN);
        mpfr_swap(exactX, px);
        mpfr_swap(exactY, py);
        mpfr_fmms(px, exactBX, x, exactBY, y, MPFR_RNDN);
        mpfr_fmma(py, exactBX, y, exactBY, x, MPFR_RNDN);
        mpfr_set_ld(u, bx, MPFR_RNDN);
        mpfr_set_ld(v, by, MPFR_RNDN);
        mpfr_add(exactBX, px, u, MPFR_RNDN);
        mpfr_add(exactBY, py, v, MPFR_RNDN);
    }
    // merged pairwise, as the table's levels are
    for (size_t width = kSteps; width > 1; width /= 2) {
        for (size_t j = 0; j < width / 2; ++j) {
            linear[j] = TSkipTable::Merge(linear[2 * j], linear[2 * j + 1], 0);
            series[j] = TSeriesTable::Merge(series[2 * j], series[2 * j + 1], 0);
            ASSERT_TRUE(linear[j].Valid());
            ASSERT_TRUE(series[j].valid);
        }
    }
    // the error as |stored - exact| and as a share of |exact|
    const auto distance = [&](Extended x, Extended xLo, Extended y, Extended yLo, int exp, mpfr_srcptr wantX,
                              mpfr_srcptr wantY) {
        TMpfr ex(1024), ey(1024), v(1024);
        mpfr_set_ld(ex, x, MPFR_RNDN);
        mpfr_set_ld(v, xLo, MPFR_RNDN);
        mpfr_add(ex, ex, v, MPFR_RNDN);
        mpfr_set_ld(ey, y, MPFR_RNDN);
        mpfr_set_ld(v, yLo, MPFR_RNDN);
        mpfr_add(ey, ey, v, MPFR_RNDN);
        mpfr_mul_2si(ex, ex, -exp, MPFR_RNDN);
        mpfr_mul_2si(ey, ey, -exp, MPFR_RNDN);
        mpfr_sub(ex, ex, wantX, MPFR_RNDN);
        mpfr_sub(ey, ey, wantY, MPFR_RNDN);
        mpfr_hypot(ex, ex, ey, MPFR_RNDU);
        return mpfr_get_ld(ex, MPFR_RNDU);
    };
    // the bound's terms for these roundings hold them (the runs have no
    // other remainder): L for A, N over DMax = 1 for B, and a series run's
    // eps_1 for alpha_1
    const TSkipEntry& all = linear[0];
    const Extended errorA = distance(all.Ax, all.AxLo, all.Ay, all.AyLo, 0, exactX, exactY);
    const Extended errorB = distance(all.Bx, all.BxLo, all.By, all.ByLo, 0, exactBX, exactBY);
    EXPECT_GT(errorA, 0);
    EXPECT_LE(errorA, all.L);
    EXPECT_GT(errorB, 0);
    EXPECT_LE(errorB, all.N);
    // (alpha_1 is A times the disc 2^rhoExp, and its error too)
    const TSeriesRun& run = series[0];
    const Extended errorS =
        distance(run.ax[1], run.ax1Lo, run.ay[1], run.ay1Lo, run.rhoExp, exactX, exactY) * std::ldexp(1.0L, run.rhoExp);
    EXPECT_GT(errorS, 0);
    EXPECT_LE(errorS, run.eps[1]);
    const auto relative = [&](Extended x, Extended xLo, Extended y, Extended yLo, int exp) {
        TMpfr ex(1024), ey(1024), v(1024);
        mpfr_set_ld(ex, x, MPFR_RNDN);
        mpfr_set_ld(v, xLo, MPFR_RNDN);
        mpfr_add(ex, ex, v, MPFR_RNDN);
        mpfr_set_ld(ey, y, MPFR_RNDN);
        mpfr_set_ld(v, yLo, MPFR_RNDN);
        mpfr_add(ey, ey, v, MPFR_RNDN);
        mpfr_mul_2si(ex, ex, -exp, MPFR_RNDN);
        mpfr_mul_2si(ey, ey, -exp, MPFR_RNDN);
        mpfr_sub(ex, ex, exactX, MPFR_RNDN);
        mpfr_sub(ey, ey, exactY, MPFR_RNDN);
        mpfr_hypot(ex, ex, ey, MPFR_RNDN);
        mpfr_hypot(v, exactX, exactY, MPFR_RNDN);
        mpfr_div(ex, ex, v, MPFR_RNDN);
        return mpfr_get_d(ex, MPFR_RNDN);
    };
    EXPECT_LT(relative(linear[0].Ax, linear[0].AxLo, linear[0].Ay, linear[0].AyLo, 0), 0x1p-110);
    // (the series run's alpha_1 is its A times its disc, 2^rhoExp)
    EXPECT_LT(relative(series[0].ax[1], series[0].ax1Lo, series[0].ay[1], series[0].ay1Lo, series[0].rhoExp),
              0x1p-110);
}

// The frames of a zoom towards one point share the reference (and the
// table) the first of them found, while it is precise enough for them, lies
// within their reach and covers their limit; each frame's counts are still
// the definition's. Frames far from it, at a limit it does not cover, or
// with faults put in compute their own.
TEST(DeepReferenceShared, FramesOfAZoomShareOneReference) {
    const auto first = TDeepPlace::FromCentre(kEdge49Re, kEdge49Im, "1e-49");
    ASSERT_TRUE(first);
    const TDeepFrame a(*first, 16, 12, 20000);
    TMpfr re(64), im(64);
    const mpfr_prec_t qr = DeepReferencePoint(a, re, im);
    ASSERT_GT(qr, first->Precision() + 64);
    // a frame a little deeper, centred where a's reference is
    std::vector<char> text(static_cast<size_t>(qr) + 64);
    mpfr_sprintf(text.data(), "%.*Re", static_cast<int>(qr / 3), static_cast<mpfr_srcptr>(re));
    const std::string cre = text.data();
    mpfr_sprintf(text.data(), "%.*Re", static_cast<int>(qr / 3), static_cast<mpfr_srcptr>(im));
    const std::string cim = text.data();
    const auto deeper = TDeepPlace::FromCentre(cre.c_str(), cim.c_str(), "5e-50");
    ASSERT_TRUE(deeper);
    ASSERT_LE(deeper->Precision() + 64, qr);
    const TDeepFrame b(*deeper, 16, 12, 20000);
    EXPECT_EQ(DeepReferenceIdentity(b), DeepReferenceIdentity(a));
    EXPECT_EQ(DeepSkipTable(b), DeepSkipTable(a));
    TDeepStageCounts stages;
    EXPECT_EQ(EngineCounts(b, stages), OracleCounts(*deeper, 16, 12, 20000));
    // a smaller limit: the same; a larger one than the orbit held (it
    // reaches the limit, inside the minibrot), faults, a place far away:
    // their own
    ASSERT_EQ(a.ReferenceLength(), 20000);
    const TDeepFrame smaller(*deeper, 16, 12, 19000);
    EXPECT_EQ(DeepReferenceIdentity(smaller), DeepReferenceIdentity(a));
    EXPECT_EQ(EngineCounts(smaller, stages), OracleCounts(*deeper, 16, 12, 19000));
    const TDeepFrame otherLimit(*deeper, 16, 12, 21000);
    EXPECT_NE(DeepReferenceIdentity(otherLimit), DeepReferenceIdentity(a));
    TDeepFaults faults;
    faults.halfRoom = true;
    const TDeepFrame withFaults(*deeper, 16, 12, 20000, faults);
    EXPECT_NE(DeepReferenceIdentity(withFaults), DeepReferenceIdentity(otherLimit));
    const auto far = TDeepPlace::FromCentre(kViews[3].re, kViews[3].im, "1e-49");
    ASSERT_TRUE(far);
    const TDeepFrame elsewhere(*far, 16, 12, 19000);
    EXPECT_NE(DeepReferenceIdentity(elsewhere), DeepReferenceIdentity(otherLimit));
    EXPECT_EQ(EngineCounts(elsewhere, stages), OracleCounts(*far, 16, 12, 19000));
}

// A reference whose orbit escaped is whole: it serves frames of any limit,
// as a flight's frames have when the limit grows from map to map.
TEST(DeepReferenceShared, AnOrbitThatEscapedServesAnyLimit) {
    const auto place = TDeepPlace::FromCentre(kEdge100Re, kEdge100Im, "1e-100");
    ASSERT_TRUE(place);
    const TDeepFrame first(*place, 8, 6, 90000);
    ASSERT_LT(first.ReferenceLength(), 90000);  // it escaped
    const TDeepFrame larger(*place, 8, 6, 100000);
    EXPECT_EQ(DeepReferenceIdentity(larger), DeepReferenceIdentity(first));
    TDeepStageCounts stages;
    EXPECT_EQ(EngineCounts(larger, stages), OracleCounts(*place, 8, 6, 100000));
}

// A place held at more bits than it needs computes a reference that a frame
// of the same values at fewer bits shares; but that frame's own roundings
// are larger, and the table (whose bounds carry the roundings of the frame
// it was built for) is built again for it.
TEST(DeepReferenceShared, ATableServesOnlyFramesWhoseRoundingsItCovers) {
    const auto place = TDeepPlace::FromCentre(kEdge49Re, kEdge49Im, "1e-49");
    ASSERT_TRUE(place);
    std::string text = place->ToText();
    text = std::to_string(place->Precision() + 150) + text.substr(text.find(' '));
    const auto precise = TDeepPlace::FromText(text);
    ASSERT_TRUE(precise);
    const TDeepFrame high(*precise, 16, 12, 20000);
    const TDeepFrame low(*place, 16, 12, 20000);
    EXPECT_EQ(DeepReferenceIdentity(low), DeepReferenceIdentity(high));
    ASSERT_NE(DeepSkipTable(low), nullptr);
    EXPECT_NE(DeepSkipTable(low), DeepSkipTable(high));
    EXPECT_GT(DeepSkipTable(low)->G(), DeepSkipTable(high)->G());
    TDeepStageCounts stages;
    EXPECT_EQ(EngineCounts(low, stages), OracleCounts(*place, 16, 12, 20000));
}

// The reference a frame near a minibrot follows is the minibrot's nucleus:
// at some period within the limit the test's own Newton correction from it,
// with the orbit and its derivative both in MPFR at the reference's
// precision, is below 2^-60 of the frame. (The engine's search takes the
// derivative in 80-bit.)
TEST(DeepReferenceShared, AFrameNearAMinibrotFollowsItsNucleus) {
    ReleaseKeptDeepReference();
    for (const char* span : {"1e-49", "1e-30"}) {
        SCOPED_TRACE(span);
        const auto place = TDeepPlace::FromCentre(kEdge49Re, kEdge49Im, span);
        ASSERT_TRUE(place);
        const TDeepFrame frame(*place, 16, 12, 20000);
        ASSERT_TRUE(frame.ReferenceAtNucleus());
        EXPECT_EQ(frame.ReferenceLength(), 20000);  // a cycle: it never escapes
        TMpfr cr(64), ci(64);
        const mpfr_prec_t q = DeepReferencePoint(frame, cr, ci);
        TMpfr x(q), y(q), dx(q), dy(q), t(q), u(q), mag(64), dmag(64), reach(64);
        mpfr_set_str(reach, span, 10, MPFR_RNDN);
        mpfr_set_zero(x, 1);
        mpfr_set_zero(y, 1);
        mpfr_set_zero(dx, 1);
        mpfr_set_zero(dy, 1);
        double least = 1;  // the least correction |z_n / dz_n| over the span
        for (int n = 1; n <= 20000; ++n) {
            // dz' = 2 z dz + 1, z' = z^2 + c
            mpfr_mul(t, x, dx, MPFR_RNDN);
            mpfr_mul(u, y, dy, MPFR_RNDN);
            mpfr_sub(t, t, u, MPFR_RNDN);
            mpfr_mul(u, x, dy, MPFR_RNDN);
            mpfr_fma(u, y, dx, u, MPFR_RNDN);
            mpfr_mul_2ui(dx, t, 1, MPFR_RNDN);
            mpfr_add_ui(dx, dx, 1, MPFR_RNDN);
            mpfr_mul_2ui(dy, u, 1, MPFR_RNDN);
            mpfr_mul(t, x, x, MPFR_RNDN);
            mpfr_mul(u, y, y, MPFR_RNDN);
            mpfr_sub(t, t, u, MPFR_RNDN);
            mpfr_mul(u, x, y, MPFR_RNDN);
            mpfr_mul_2ui(y, u, 1, MPFR_RNDN);
            mpfr_add(y, y, ci, MPFR_RNDN);
            mpfr_add(x, t, cr, MPFR_RNDN);
            mpfr_hypot(mag, x, y, MPFR_RNDN);
            mpfr_hypot(dmag, dx, dy, MPFR_RNDN);
            mpfr_div(mag, mag, dmag, MPFR_RNDN);
            mpfr_div(mag, mag, reach, MPFR_RNDN);
            least = std::min(least, mpfr_get_d(mag, MPFR_RNDN));
        }
        EXPECT_LT(least, 0x1p-60);
    }
}

// W_m and W_{m+1} of a frame's reference (the definition's loop at its
// precision q from its point) for each of the ascending, non-adjacent
// indices: at [2 k] and [2 k + 1].
std::vector<std::pair<TMpfr, TMpfr>> ReferenceAround(mpfr_srcptr cr, mpfr_srcptr ci, mpfr_prec_t q,
                                                     const std::vector<std::int32_t>& indices) {
    std::vector<std::pair<TMpfr, TMpfr>> w;
    TMpfr x(q), y(q), x2(q), y2(q), t(q);
    mpfr_set_zero(x, 1);
    mpfr_set_zero(y, 1);
    mpfr_set_zero(x2, 1);
    mpfr_set_zero(y2, 1);
    for (std::int32_t n = 0; n <= indices.back() + 1; ++n) {
        for (std::int32_t m : indices) {
            if (n == m || n == m + 1) {
                w.emplace_back(TMpfr(q), TMpfr(q));
                mpfr_set(w.back().first, x, MPFR_RNDN);
                mpfr_set(w.back().second, y, MPFR_RNDN);
            }
        }
        mpfr_mul_ui(t, x, 2, MPFR_RNDN);
        mpfr_mul(t, t, y, MPFR_RNDN);
        mpfr_add(y, t, ci, MPFR_RNDN);
        mpfr_sub(t, x2, y2, MPFR_RNDN);
        mpfr_add(x, t, cr, MPFR_RNDN);
        mpfr_mul(x2, x, x, MPFR_RNDN);
        mpfr_mul(y2, y, y, MPFR_RNDN);
    }
    return w;
}

// How far a step from the offset (dx, dy) at W (to W1) lands from the
// definition's state Z' = Z^2 + C_ref + dc, for Z at distance e (less a
// hair) from W + delta, away from 0, where Z^2 moves farthest from zhat^2:
// |W1 + delta' - Z'|, rounded up. Offsets as sums of doubles.
double StepDistance(mpfr_srcptr wx, mpfr_srcptr wy, mpfr_srcptr wx1, mpfr_srcptr wy1, mpfr_srcptr cr,
                    mpfr_srcptr ci, std::initializer_list<double> dx, std::initializer_list<double> dy, double e,
                    std::initializer_list<double> dcx, std::initializer_list<double> dcy,
                    std::initializer_list<double> nx, std::initializer_list<double> ny) {
    const mpfr_prec_t h = mpfr_get_prec(wx) + 256;  // far finer than any of them
    TMpfr zx(h), zy(h), s(h), px(h), py(h), t(h), u(h);
    const auto sum = [](mpfr_ptr r, mpfr_srcptr base, std::initializer_list<double> parts) {
        mpfr_set(r, base, MPFR_RNDN);
        for (double v : parts) mpfr_add_d(r, r, v, MPFR_RNDN);
    };
    sum(zx, wx, dx);
    sum(zy, wy, dy);
    mpfr_hypot(s, zx, zy, MPFR_RNDN);
    mpfr_set_d(t, e * (1 - 0x1p-40), MPFR_RNDN);
    mpfr_div(t, t, s, MPFR_RNDN);
    mpfr_add_ui(t, t, 1, MPFR_RNDN);
    mpfr_mul(zx, zx, t, MPFR_RNDN);
    mpfr_mul(zy, zy, t, MPFR_RNDN);
    mpfr_sqr(px, zx, MPFR_RNDN);
    mpfr_sqr(t, zy, MPFR_RNDN);
    mpfr_sub(px, px, t, MPFR_RNDN);
    mpfr_add(px, px, cr, MPFR_RNDN);
    for (double v : dcx) mpfr_add_d(px, px, v, MPFR_RNDN);
    mpfr_mul(py, zx, zy, MPFR_RNDN);
    mpfr_mul_2ui(py, py, 1, MPFR_RNDN);
    mpfr_add(py, py, ci, MPFR_RNDN);
    for (double v : dcy) mpfr_add_d(py, py, v, MPFR_RNDN);
    sum(t, wx1, nx);
    mpfr_sub(t, t, px, MPFR_RNDN);
    sum(u, wy1, ny);
    mpfr_sub(u, u, py, MPFR_RNDN);
    mpfr_hypot(t, t, u, MPFR_RNDN);
    return mpfr_get_d(t, MPFR_RNDU);
}

// A step's bound covers the true distance; `sharp`: to within 2^-18 of it
// (a case where the bound's own widening is what covers it); else the
// distance is at least not 0 (the case exercises the step's roundings).
void ExpectBoundCovers(double distance, double bound, bool sharp) {
    EXPECT_LE(distance, bound);
    if (sharp) {
        EXPECT_GT(distance, bound * (1 - 0x1p-18));
    } else {
        EXPECT_GT(distance, 0);
    }
}

// A near step (an offset below 2^-20 of the reference's modulus A) takes A,
// widened, for the point's modulus and reads no root: its bound still
// covers the definition's state at distance e from the point in the worst
// direction, for an offset as large as a near step takes and pointing along
// W (so that |zhat| = |W + delta| lies above A), and at e = 0 the step's own
// roundings. The true distance is within 2^-18 of the bound in the first
// case: without the widening of r2 it would lie outside. An offset of a
// quarter of |W| takes the step that reads the point's own modulus, and its
// bound covers that state too.
TEST(DeepNearSteps, TheBoundCoversTheWorstStateANearStepTakes) {
    const auto place = TDeepPlace::FromCentre(kEdge49Re, kEdge49Im, "1e-49");
    ASSERT_TRUE(place);
    const TDeepFrame frame(*place, 16, 12, 20000);
    TMpfr cr(64), ci(64);
    const mpfr_prec_t q = DeepReferencePoint(frame, cr, ci);
    ASSERT_GT(q, 0);
    const std::vector<std::int32_t> indices = {1000, 5001, 15000};
    const auto w = ReferenceAround(cr, ci, q, indices);
    const double dcx = 3e-50, dcy = -2e-50;
    for (size_t k = 0; k < indices.size(); ++k) {
        const auto& [wx, wy] = w[2 * k];
        const auto& [wx1, wy1] = w[2 * k + 1];
        const double ax = mpfr_get_d(wx, MPFR_RNDN), ay = mpfr_get_d(wy, MPFR_RNDN);
        const double a = std::hypot(ax, ay);
        ASSERT_LT(a, 9);
        // the largest offset a near step takes (D = |dx| + |dy|), along W;
        // and one far beyond, which a near step must not take
        for (const double dAbs : {std::ldexp(a, -20) * (1 - 0x1p-30), a / 4}) {
            for (const double e : {1e-9, 0.0}) {
                for (const bool fused : {false, true}) {
                    const bool near = dAbs < a / 4;
                    SCOPED_TRACE(testing::Message() << "m " << indices[k] << " D " << dAbs << " e " << e
                                                    << (fused ? " fused" : " rounded"));
                    const double dx = dAbs * ax / (std::fabs(ax) + std::fabs(ay));
                    const double dy = dAbs * ay / (std::fabs(ax) + std::fabs(ay));
                    const TDeepDoubleStep step = DeepDoubleStep(frame, indices[k], dx, dy, e, dcx, dcy, fused);
                    ASSERT_TRUE(step.ran);
                    ASSERT_EQ(step.near, near);
                    ASSERT_EQ(step.result, kDeepStepGoesOn);
                    const double distance =
                        StepDistance(wx, wy, wx1, wy1, cr, ci, {dx}, {dy}, e, {dcx}, {dcy}, {step.dx}, {step.dy});
                    ExpectBoundCovers(distance, step.e, near && e > 0);
                }
            }
        }
    }
}

// The pair stage's near step (an offset below 2^-53 of the reference's
// modulus) reads no s and takes no test: its bound covers the definition's
// state at distance e from the point, away from 0, for an offset as large as
// it takes and pointing along W, to within 2^-18 of the true distance; and
// at e = 0 the step's own roundings (a square or a product's low part left
// out would lie far outside). Offsets with low parts, and an offset of 2^-40
// |W|, which takes the other step, too.
TEST(DeepNearSteps, ThePairStagesBoundCoversTheWorstStateANearStepTakes) {
    const auto place = TDeepPlace::FromCentre(kEdge49Re, kEdge49Im, "1e-49");
    ASSERT_TRUE(place);
    const TDeepFrame frame(*place, 16, 12, 20000);
    TMpfr cr(64), ci(64);
    const mpfr_prec_t q = DeepReferencePoint(frame, cr, ci);
    ASSERT_GT(q, 0);
    const std::vector<std::int32_t> indices = {1000, 5001, 15000};
    const auto w = ReferenceAround(cr, ci, q, indices);
    for (size_t k = 0; k < indices.size(); ++k) {
        const auto& [wx, wy] = w[2 * k];
        const auto& [wx1, wy1] = w[2 * k + 1];
        const double ax = mpfr_get_d(wx, MPFR_RNDN), ay = mpfr_get_d(wy, MPFR_RNDN);
        const double a = std::hypot(ax, ay);
        for (const double dAbs : {std::ldexp(a, -53) * (1 - 0x1p-30), std::ldexp(a, -40)}) {
            for (const double low : {0.0, 0x1p-54}) {
                for (const double e : {1e-20, 0.0}) {
                    const bool near = dAbs < std::ldexp(a, -50);
                    SCOPED_TRACE(testing::Message() << "m " << indices[k] << " D " << dAbs << " low " << low << " e "
                                                    << e);
                    const double dxHi = dAbs * ax / (std::fabs(ax) + std::fabs(ay)) * (1 - 0x1p-20);
                    const double dyHi = dAbs * ay / (std::fabs(ax) + std::fabs(ay)) * (1 - 0x1p-20);
                    const double dx[2] = {dxHi, dxHi * low}, dy[2] = {dyHi, -dyHi * low};
                    const TDeepPairStep step = DeepPairStep(frame, indices[k], 3, 5, dx, dy, e);
                    ASSERT_TRUE(step.ran);
                    ASSERT_EQ(step.near, near);
                    ASSERT_EQ(step.result, kDeepStepGoesOn);
                    const double distance =
                        StepDistance(wx, wy, wx1, wy1, cr, ci, {dx[0], dx[1]}, {dy[0], dy[1]}, e,
                                     {step.dcx[0], step.dcx[1]}, {step.dcy[0], step.dcy[1]},
                                     {step.dx[0], step.dx[1]}, {step.dy[0], step.dy[1]});
                    ExpectBoundCovers(distance, step.e, near && e > 0);
                }
            }
        }
    }
}

}  // namespace
}  // namespace vorlune
