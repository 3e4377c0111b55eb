#include "render/fast/escape_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "render/iteration.h"
#include "screen_paths.h"

namespace vorlune {
namespace {

// Every build of the screen the processor can run.
class EscapeScreenOnEveryPath : public test::TOnEveryScreenPath {};

// The count the same loop gives in double precision, from c rounded to
// double: what a screen without its error bound would claim.
std::int32_t DoubleCount(const Extended& cr, const Extended& ci, int limit) {
    const double a = static_cast<double>(cr), b = static_cast<double>(ci);
    double x = 0, y = 0, x2 = 0, y2 = 0;
    int count = 0;
    while (!(x2 + y2 >= 100) && count < limit) {
        y = (x * 2) * y + b;
        x = (x2 - y2) + a;
        x2 = x * x;
        y2 = y * y;
        ++count;
    }
    return count;
}

// Points from one extended ulp to about 1e-4 away from where an escape test
// flips, found by bisection on CalcPixel's own counts: nearest to it the
// double orbit and the extended one disagree, and only the bound keeps the
// screen right. The long segments (across Seahorse valley, near a bulb on
// top of the set, beside the small copy of the set on the real axis) have
// counts in the hundreds, where the bound has grown over many iterations;
// the screen follows those points to the limit. Where the count goes up to
// the limit (the edge of the set at that limit, one segment at 5000 across
// the cardioid's), a point that escapes just before the limit must not be
// taken for one that stays: there the orbit lingers near the set until its
// bound is as large as the orbit itself.
TEST_P(EscapeScreenOnEveryPath, CountsAtTheEscapeBoundaryAreThePlainLoops) {
    struct Segment {
        Extended ci, from, to;  // cr from `from` to `to`, at ci
        std::uint16_t limit;
        int samples = 64;  // the segment is cut into this many pieces
    };
    const Segment segments[] = {
        {0, -2.2L, -2.0L, 30},
        {0, 0.25L, 0.6L, 30},
        {0.1L, 0.3L, 0.9L, 30},
        {0.65L, -0.2L, 0.1L, 30},
        {-0.9L, -0.5L, 0.1L, 30},
        {1.1L, -0.3L, 0.3L, 30},
        {0.3L, -2.0L, -1.6L, 30},
        {0.05L, 0.35L, 0.45L, 30},
        {-0.45L, 0.3L, 0.6L, 30},
        {0.7L, -0.6L, -0.3L, 30},
        {0.1L, 0.3L, 0.9L, 5},
        {0.65L, -0.2L, 0.1L, 3},
        {0.0L, 0.26L, 0.3L, 32},
        {0.0L, 0.26L, 0.3L, 33},
        {-0.2L, 0.36L, 0.4L, 30},
        {0.1L, -0.7475L, -0.7425L, 1000, 16},
        {0.11L, -0.7465L, -0.7435L, 1000, 16},
        {0.6L, -0.40L, -0.36L, 1000, 12},
        {0.1318L, -0.7437L, -0.7435L, 3000, 12},
        {0.001L, -1.7689L, -1.7682L, 1000, 12},
        {-0.1L, 0.34L, 0.38L, 5000, 12},
    };
    long compared = 0, proven = 0, provenLong = 0, provenAtLimit = 0, doubleWrong = 0;
    for (const auto& s : segments) {
        SCOPED_TRACE(static_cast<double>(s.ci));
        // Every place along the segment where the count changes by one is
        // bisected down to neighbouring extended numbers.
        for (int i = 0; i < s.samples; ++i) {
            Extended lo = s.from + (s.to - s.from) * i / s.samples;
            Extended hi = s.from + (s.to - s.from) * (i + 1) / s.samples;
            const std::int32_t countLo = CalcPixel(lo, s.ci, s.limit), countHi = CalcPixel(hi, s.ci, s.limit);
            if (countLo == countHi) continue;
            for (int step = 0; step < 200 && std::nextafter(lo, hi) != hi; ++step) {
                const Extended mid = lo + (hi - lo) / 2;
                (CalcPixel(mid, s.ci, s.limit) == countLo ? lo : hi) = mid;
            }
            // Points at offsets from one ulp of the extended format up to
            // about 1e-4, spaced evenly in their logarithm, on both sides.
            std::vector<Extended> cr{lo, hi};
            const Extended ulp = hi - lo;
            for (int k = 0; k < 1200; ++k) {
                const Extended offset = ulp * std::floor(std::pow(1.03L, static_cast<Extended>(k)));
                cr.push_back(lo - offset);
                cr.push_back(hi + offset);
            }
            std::vector<std::int32_t> counts(cr.size(), -1);
            std::vector<int> rest(cr.size());
            const std::vector<std::int32_t> reach(cr.size(), s.limit);
            const int left = ScreenEscapes(cr.data(), static_cast<int>(cr.size()), s.ci, s.limit, reach.data(),
                                           counts.data(), rest.data());
            std::vector<bool> listed(cr.size(), false);
            for (int k = 0; k < left; ++k) listed[static_cast<size_t>(rest[static_cast<size_t>(k)])] = true;
            for (size_t j = 0; j < cr.size(); ++j) {
                const std::int32_t plain = CalcPixel(cr[j], s.ci, s.limit);
                doubleWrong += DoubleCount(cr[j], s.ci, s.limit) != plain;
                ++compared;
                if (listed[j]) continue;
                ++proven;
                ASSERT_EQ(counts[j], plain) << static_cast<double>(cr[j]) << ", limit " << s.limit;
                provenLong += plain > 100;
                provenAtLimit += plain == s.limit;
            }
        }
    }
    std::printf(
        "[ points   ] %ld compared, %ld proven by the screen (%ld after more than 100 iterations, %ld at the limit), "
        "%ld miscounted in plain double\n",
        compared, proven, provenLong, provenAtLimit, doubleWrong);
    // The boundary was found, the double orbit alone would have got some of
    // these counts wrong, and the screen still proves most of them, the
    // limit included.
    EXPECT_GT(compared, 100000);
    EXPECT_GT(doubleWrong, 1000);
    EXPECT_GT(proven, compared / 3);
    EXPECT_GT(provenLong, 10000);
    EXPECT_GT(provenAtLimit, 5000);
}

// Whole rows across the set, at limits below, at and above kScreenIterations
// and far beyond, each point followed for as far as a reach
// says (none, less than kScreenIterations, kScreenIterations, a little more, the
// limit): every count proven is the plain loop's, a point is listed only if
// it is not proven, and no point is followed further than its reach. Up to
// kScreenIterations (or with the reach at the limit) the points inside the set
// are proven too, unless a test was undecided or the point was one of the
// last few the screen gave up.
TEST_P(EscapeScreenOnEveryPath, RowsAtEveryLimitAndReach) {
    std::vector<Extended> cr;
    for (Extended x = -2.3L; x < 0.7L; x += 0.0037L) cr.push_back(x);
    const int n = static_cast<int>(cr.size());
    for (const std::uint16_t limit : {1, 2, 7, kScreenIterations - 1, kScreenIterations, kScreenIterations + 1, 1000}) {
        for (const int reachAll : {0, 5, kScreenIterations, kScreenIterations + 7, 1000}) {
            for (const Extended ci : {0.0L, 0.3L, -0.65L, 1.05L}) {
                SCOPED_TRACE(testing::Message()
                             << "limit " << limit << ", reach " << reachAll << ", ci " << static_cast<double>(ci));
                // Every third point is not to be followed at all.
                std::vector<std::int32_t> reach(cr.size(), reachAll);
                for (size_t j = 0; j < reach.size(); j += 3) reach[j] = 0;
                std::vector<std::int32_t> counts(cr.size(), -7);
                std::vector<int> rest(cr.size(), -1);
                std::vector<std::uint8_t> undecided(cr.size(), 9);
                const int left =
                    ScreenEscapes(cr.data(), n, ci, limit, reach.data(), counts.data(), rest.data(), undecided.data());
                std::vector<bool> listed(cr.size(), false);
                int leftInLanes = 0;
                for (int k = 0; k < left; ++k) {
                    if (k > 0) {
                        ASSERT_LT(rest[static_cast<size_t>(k - 1)], rest[static_cast<size_t>(k)]);
                    }
                    listed[static_cast<size_t>(rest[static_cast<size_t>(k)])] = true;
                }
                for (size_t j = 0; j < cr.size(); ++j) {
                    ASSERT_LE(undecided[j], 1);
                    const std::int32_t plain = CalcPixel(cr[j], ci, limit);
                    const int until = reach[j] < limit ? reach[j] : limit;
                    if (listed[j]) {
                        EXPECT_EQ(counts[j], -7) << "a listed point's count is left alone";
                        // Not proven: followed to its reach without an escape,
                        // undecided on the way, or one of the last few left
                        // in the vector lanes.
                        if (!(plain > until || undecided[j] || until == 0)) ++leftInLanes;
                    } else {
                        ASSERT_EQ(counts[j], plain) << static_cast<double>(cr[j]);
                        EXPECT_LE(plain, until) << "followed beyond its reach";
                        EXPECT_EQ(undecided[j], 0);
                    }
                }
                EXPECT_LE(leftInLanes, ScreenLanesLeftAlone(CurrentScreenPath()));
            }
        }
    }
}

// The guide's plan from the row above, on four columns away from the set:
// none known, then under a point of the set, under escapes early and late,
// under a point followed to the limit that reached it,
// and under a point the screen could not decide, where it backs off for
// longer each time that happens again, and follows far again after a row
// that proved the point. A guide for other columns starts afresh.
TEST_P(EscapeScreenOnEveryPath, GuideFollowsTheRowAbove) {
    const Extended cr[] = {1.0L, 1.1L, 1.2L, 1.3L};
    const Extended ci = 1.0L;
    const std::uint16_t limit = 1000;
    TScreenGuide guide;
    const auto planFor = [&](const Extended* row) {
        guide.Plan(row, 4, ci, limit);
        return std::vector<std::int32_t>(guide.Reach(), guide.Reach() + 4);
    };
    const auto plan = [&]() { return planFor(cr); };
    EXPECT_EQ(plan(), (std::vector<std::int32_t>{32, 32, 32, 32}));
    const std::int32_t above[] = {1000, 3, 100, 600};
    guide.Learn(above);
    // Followed to k / cost + 64, the cost of a screened iteration against
    // an x87 one on this path.
    const double cost = ScreenCost(GetParam());
    const auto far = [&](int above) { return std::min(static_cast<int>(above / cost) + 64, 1000); };
    EXPECT_EQ(plan(), (std::vector<std::int32_t>{0, far(3), far(100), 1000}));
    guide.Learn(above);
    // Column 3 undecided in a row: 1, then 3, then 7 rows short.
    std::vector<int> shortRows;
    for (int row = 0; row < 16; ++row) {
        const std::vector<std::int32_t> reach = plan();
        shortRows.push_back(reach[3] == 32);
        if (reach[3] != 32) guide.Undecided()[3] = 1;
        guide.Learn(above);
    }
    EXPECT_EQ(shortRows, (std::vector<int>{0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1}));
    // A count proven where the screen followed the point ends the wait.
    const std::int32_t proven[] = {1000, 3, 100, 20};
    EXPECT_EQ(plan()[3], 32);
    guide.Learn(proven);
    EXPECT_EQ(plan()[3], far(20));
    guide.Learn(above);
    EXPECT_EQ(plan()[3], 1000);
    // A point followed to the limit that reached it: the point below is
    // followed to the limit too (near the set orbits linger beyond the
    // limit, and only the screen's proof spares the x87 loop all of it);
    // not after a test the screen could not decide.
    const std::int32_t atLimit[] = {1000, 3, 100, 1000};
    guide.Learn(atLimit);
    EXPECT_EQ(plan(), (std::vector<std::int32_t>{0, far(3), far(100), 1000}));
    guide.Undecided()[3] = 1;
    guide.Learn(atLimit);
    EXPECT_EQ(plan()[3], 32);
    guide.Learn(atLimit);
    EXPECT_EQ(plan()[3], 0);
    guide.Learn(above);
    const Extended other[] = {1.05L, 1.1L, 1.2L, 1.3L};
    EXPECT_EQ(planFor(other), (std::vector<std::int32_t>{32, 32, 32, 32}));
    // Inside the main cardioid nothing is followed unless the limit is
    // within kScreenIterations.
    const Extended inside[] = {0.0L, 0.1L, -0.1L, 0.2L};
    guide.Plan(inside, 4, 0.0L, limit);
    EXPECT_EQ(std::vector<std::int32_t>(guide.Reach(), guide.Reach() + 4), (std::vector<std::int32_t>(4, 0)));
    guide.Plan(inside, 4, 0.0L, 20);
    EXPECT_EQ(std::vector<std::int32_t>(guide.Reach(), guide.Reach() + 4), (std::vector<std::int32_t>(4, 20)));
}

// Each path's figures: a dearer screened iteration never follows a point
// further, and leaves at least as many of a row's last points to the x87
// loop for each lane.
TEST(EscapeScreen, PathsFollowAsFarAsTheyPay) {
    const TScreenPath paths[] = {TScreenPath::Baseline, TScreenPath::Avx2, TScreenPath::V4};
    for (const TScreenPath path : paths) {
        SCOPED_TRACE(ScreenPathName(path));
        EXPECT_GT(ScreenCost(path), 0);
        EXPECT_LT(ScreenCost(path), 1) << "a path dearer than the x87 loop would only cost time";
        EXPECT_GE(ScreenLanes(path), 2);
        EXPECT_LE(ScreenLanesLeftAlone(path), ScreenLanes(path) / 2);
    }
    EXPECT_EQ(ScreenLanesLeftAlone(TScreenPath::Off), 0);
    EXPECT_TRUE(ScreenPathRuns(NativeScreenPath()));
    EXPECT_TRUE(ScreenPathRuns(TScreenPath::Baseline));
    EXPECT_EQ(CurrentScreenPath(), NativeScreenPath());
    for (const TScreenPath path : paths) {
        EXPECT_EQ(ForceScreenPath(path), ScreenPathRuns(path));
        EXPECT_EQ(CurrentScreenPath(), ScreenPathRuns(path) ? path : TScreenPath::Baseline);
        ForceScreenPath(TScreenPath::Baseline);
    }
    UseNativeScreenPath();
    EXPECT_EQ(CurrentScreenPath(), NativeScreenPath());
}

INSTANTIATE_TEST_SUITE_P(Path, EscapeScreenOnEveryPath,
                         testing::Values(TScreenPath::Baseline, TScreenPath::Avx2, TScreenPath::V4), test::PathName);

}  // namespace
}  // namespace vorlune
