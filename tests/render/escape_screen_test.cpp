#include "render/escape_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "render/iteration.h"

namespace vorlune {
namespace {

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
// screen right.
TEST(EscapeScreen, CountsAtTheEscapeBoundaryAreThePlainLoops) {
    struct Segment {
        Extended ci, from, to;  // cr from `from` to `to`, at ci
        std::uint16_t limit;
    };
    const Segment segments[] = {
        {0, -2.2L, -2.0L, 30},    {0, 0.25L, 0.6L, 30},     {0.1L, 0.3L, 0.9L, 30},   {0.65L, -0.2L, 0.1L, 30},
        {-0.9L, -0.5L, 0.1L, 30}, {1.1L, -0.3L, 0.3L, 30},  {0.3L, -2.0L, -1.6L, 30}, {0.05L, 0.35L, 0.45L, 30},
        {-0.45L, 0.3L, 0.6L, 30}, {0.7L, -0.6L, -0.3L, 30}, {0.1L, 0.3L, 0.9L, 5},    {0.65L, -0.2L, 0.1L, 3},
        {0.0L, 0.26L, 0.3L, 32},  {0.0L, 0.26L, 0.3L, 33},  {-0.2L, 0.36L, 0.4L, 30},
    };
    long compared = 0, proven = 0, doubleWrong = 0;
    for (const auto& s : segments) {
        SCOPED_TRACE(static_cast<double>(s.ci));
        // Every place along the segment where the count changes by one is
        // bisected down to neighbouring extended numbers.
        constexpr int kSamples = 64;
        for (int i = 0; i < kSamples; ++i) {
            Extended lo = s.from + (s.to - s.from) * i / kSamples;
            Extended hi = s.from + (s.to - s.from) * (i + 1) / kSamples;
            const std::int32_t countLo = CalcPixel(lo, s.ci, s.limit), countHi = CalcPixel(hi, s.ci, s.limit);
            if (countLo == countHi || countLo >= s.limit || countHi >= s.limit) continue;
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
            const std::vector<std::int32_t> reach(cr.size(), kScreenIterations);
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
            }
        }
    }
    std::printf("[ points   ] %ld compared, %ld proven by the screen, %ld miscounted in plain double\n", compared,
                proven, doubleWrong);
    // The boundary was found, the double orbit alone would have got some of
    // these counts wrong, and the screen still proves most of them.
    EXPECT_GT(compared, 100000);
    EXPECT_GT(doubleWrong, 1000);
    EXPECT_GT(proven, compared / 3);
}

// Limits at, below and just above the iterations the screen follows, on
// whole rows across the set: every count proven is the plain loop's, and a
// point is listed only if it is not proven. Each row is screened twice, for
// the screen passes over blocks that proved nothing the time before; what it
// passes over is kept per thread, so every row starts on a thread of its
// own, with nothing passed over from the rows before (or the tests before).
TEST(EscapeScreen, RowsAtEveryLimitNearTheScreensReach) {
    std::vector<Extended> cr;
    for (Extended x = -2.3L; x < 0.7L; x += 0.0037L) cr.push_back(x);
    for (const std::uint16_t limit : {1, 2, 7, kScreenIterations - 1, kScreenIterations, kScreenIterations + 1, 1000}) {
        for (const Extended ci : {0.0L, 0.3L, -0.65L, 1.05L}) {
            std::thread([&] {
                for (int again = 0; again < 2; ++again) {
                    std::vector<std::int32_t> counts(cr.size(), -1);
                    std::vector<int> rest(cr.size(), -1);
                    const std::vector<std::int32_t> reach(cr.size(), kScreenIterations);
                    const int left = ScreenEscapes(cr.data(), static_cast<int>(cr.size()), ci, limit, reach.data(),
                                                   counts.data(), rest.data());
                    std::vector<bool> listed(cr.size(), false);
                    for (int k = 0; k < left; ++k) {
                        if (k > 0) {
                            ASSERT_LT(rest[static_cast<size_t>(k - 1)], rest[static_cast<size_t>(k)]);
                        }
                        listed[static_cast<size_t>(rest[static_cast<size_t>(k)])] = true;
                    }
                    for (size_t j = 0; j < cr.size(); ++j) {
                        if (listed[j]) {
                            EXPECT_EQ(counts[j], -1) << "a listed point's count is left alone";
                        } else {
                            ASSERT_EQ(counts[j], CalcPixel(cr[j], ci, limit))
                                << static_cast<double>(cr[j]) << ", limit " << limit;
                        }
                    }
                    // Up to its reach the points inside the set are decided
                    // too. Beyond it a point that has not escaped is listed
                    // (the counts above hold the screen to that).
                    if (again == 0 && limit <= kScreenIterations) {
                        EXPECT_EQ(left, 0) << "limit " << limit;
                    }
                }
            }).join();
        }
    }
}

}  // namespace
}  // namespace vorlune
