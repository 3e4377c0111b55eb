#include "render/fast/fast_iteration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/fast/escape_screen.h"
#include "render/iteration.h"
#include "render/reference/brent_iteration.h"
#include "screen_paths.h"

namespace vorlune {
namespace {

constexpr Extended kInf = std::numeric_limits<Extended>::infinity();
constexpr Extended kNaN = std::numeric_limits<Extended>::quiet_NaN();

TEST(FastIteration, SinglePointsCountAsThePlainLoop) {
    const Extended points[][2] = {
        {0, 0},
        {-1, 0},
        {-2, 0},
        {0.25L, 0},
        {-0.75L, 0},
        {0, 1},
        {-0.0L, -0.0L},
        {10, 0},
        {2, 0},
        {-2.2L, -1.2L},
        {-0.1L, 0.651L},
        {0.3L, 0.5L},
        {-1.7548776662466927L, 0},
        {1e-4940L, 0},
        {0, 1e-4940L},
        {std::numeric_limits<Extended>::max(), 0},
        {kInf, 0},
        {kNaN, 0},
        {0, kNaN},
    };
    for (std::uint16_t limit : {0, 1, 2, 100, 5000, 65535}) {
        for (const auto& p : points) {
            EXPECT_EQ(CalcPixelBrent(p[0], p[1], limit), CalcPixel(p[0], p[1], limit))
                << static_cast<double>(p[0]) << " + " << static_cast<double>(p[1]) << "i, limit " << limit;
            std::int32_t count = -1;
            CalcRowCounts(&p[0], 1, p[1], limit, &count);
            EXPECT_EQ(count, CalcPixel(p[0], p[1], limit)) << static_cast<double>(p[0]) << ", limit " << limit;
        }
    }
}

TEST(FastIteration, RowsOfAnyLengthAndAwkwardCoordinates) {
    // Coordinates without an exact two-double form (beyond the double range,
    // or subnormal) take the single-pixel path inside the same row.
    // Orbits whose remembered x has no two-double form either (0 + 1e-200i
    // squares to 1e-400) are still counted exactly, with no cycle found.
    std::vector<Extended> cr = {
        -0.75L, 1e-4940L, -1, std::numeric_limits<Extended>::max(), 0.25L, -2, 0.3L, kInf, -0.1L, 0, -1.2L, 1e-200L, 0};
    for (const Extended ci : {0.0L, 0.1L, 1e-4940L, -0.0L, 1e-200L}) {
        for (int n = 0; n <= static_cast<int>(cr.size()); ++n) {
            std::vector<std::int32_t> counts(static_cast<size_t>(n), -1);
            CalcRowCounts(cr.data(), n, ci, 3000, counts.data());
            for (int j = 0; j < n; ++j) EXPECT_EQ(counts[j], CalcPixel(cr[j], ci, 3000)) << "n " << n << " j " << j;
        }
    }
}

// A counter learns traps and guides from the rows it counted; rows of other
// maps, other limits and pieces of rows, in turn through one counter (and
// rows of the first map through a counter of their own), still have the
// plain loop's counts.
TEST(FastRowCounter, RowsOfDifferentMapsInTurnCountAsThePlainLoop) {
    struct Area {
        Extended r, i, step;
        std::uint16_t limit;
    };
    const Area areas[] = {
        {-0.7446L, 0.1310L, 0.002L / 160, 2000},  // the Seahorse valley
        {-0.80L, 0.0083L, 0.1L / 160, 1000},      // the cardioid's cusp towards the period-2 disc
        {-0.1475L, 0.7241L, 0.05L / 160, 3000},   // the period-3 bulb
    };
    constexpr int kWidth = 160, kRows = 24;
    TFastRowCounter shared, own;
    std::vector<Extended> cr(kWidth);
    std::vector<std::int32_t> counts(kWidth), alone(kWidth);
    long compared = 0;
    for (int row = 0; row < kRows; ++row) {
        for (const Area& area : areas) {
            AxisPoints(area.r, area.step, cr.data(), cr.size());
            const Extended ci = area.i + area.step * row;
            // The last area's rows in two pieces, as a poster cuts them.
            if (&area == &areas[2]) {
                shared.Count(cr.data(), kWidth / 2, ci, area.limit, counts.data());
                shared.Count(cr.data() + kWidth / 2, kWidth - kWidth / 2, ci, area.limit, counts.data() + kWidth / 2);
            } else {
                shared.Count(cr.data(), kWidth, ci, area.limit, counts.data());
            }
            if (&area == &areas[0]) {
                own.Count(cr.data(), kWidth, ci, area.limit, alone.data());
                EXPECT_EQ(alone, counts) << "row " << row;
            }
            for (int j = 0; j < kWidth; ++j) {
                ASSERT_EQ(counts[static_cast<size_t>(j)], CalcPixel(cr[static_cast<size_t>(j)], ci, area.limit))
                    << "row " << row << " column " << j << " of the area at " << static_cast<double>(area.r);
                ++compared;
            }
        }
    }
    std::printf("[ points   ] %ld compared\n", compared);
}

// Every build of the escape screen the processor can run, and none at all
// (every point to the x87 loop).
class FastIterationOnEveryPath : public test::TOnEveryScreenPath {};

INSTANTIATE_TEST_SUITE_P(Path, FastIterationOnEveryPath,
                         testing::Values(TScreenPath::Off, TScreenPath::Baseline, TScreenPath::Avx2, TScreenPath::V4),
                         test::PathName);

struct MapCase {
    const char* name;
    Extended r1, i1, span;
    std::int32_t maxIteration;
    int rowStride;  // every row, or every n-th row where the plain loop is slow
};

TEST_P(FastIterationOnEveryPath, WholeMapsHaveTheCountsOfThePlainLoop) {
    const MapCase cases[] = {
        {"entire map", -2.2L, -1.2L, 3.0L, 100, 1},
        {"entire map at 5000", -2.2L, -1.2L, 3.0L, 5000, 8},
        {"seahorse valley", -0.7522L, 0.0958L, 0.0048L, 1000, 2},
        {"deep boundary", -0.7436438870372L, 0.1318259042053L, 1.2e-11L, 5000, 16},
        {"span 1e-16 on the boundary", -0.743643887037158704752191506114774L, 0.131825904205311970493132056385139L,
         1e-16L, 3000, 16},
        {"inside the main cardioid", -0.45L, -0.25L, 0.6L, 5000, 16},
        {"period-2 bulb", -1.05L, -0.04L, 0.1L, 5000, 16},
        {"near the cusp", 0.24L, -0.005L, 0.02L, 5000, 32},
        {"axes through zero, signed zeros", -1.5L, -5 * 0.0078125L, 3.0L, 2000, 4},
        {"negative zero corner", -0.0L, -0.0L, 0.3L, 500, 4},
        {"tiny span inside", -0.1L, 0.1L, 1e-16L, 5000, 32},
        {"limit 1", -2.2L, -1.2L, 3.0L, 1, 1},
        // Where the trap proofs work hardest: multipliers near 1 in absolute
        // value, where a bound too loose by a little would already show.
        {"cardioid edge at the neck", -0.7525L, 0.0L, 0.005L, 5000, 16},
        {"cardioid edge where the multiplier is e^i", 0.37318786207085547L, 0.1924111356975278L, 0.002L, 5000, 16},
        {"cardioid edge where the multiplier is e^2i, span 1e-9", -0.04466251355766822L, 0.6438493367398229L, 1e-9L,
         5000, 16},
        {"period-4 bulb edge", 0.2815L, 0.5255L, 0.002L, 5000, 16},
        {"period-2 disc edge at -1.25", -1.2525L, -0.002L, 0.005L, 5000, 16},
        {"period-2 disc edge at span 1e-16", -1.25L, -5e-17L, 1e-16L, 5000, 32},
        {"period-3 minibrot", -1.7590L, -0.0025L, 0.006L, 5000, 16},
        {"period-3 bulb of the cardioid", -0.1396L, 0.6353L, 0.03L, 5000, 16},
        {"small minibrot deep in seahorse valley", -0.743644786L, 0.131825253L, 2e-7L, 3000, 32},
        {"minibrot near -1.9855", -1.98555L, -0.00002L, 0.00004L, 5000, 32},
    };
    long pointsCompared = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZoomPrm p = DefaultRootZoomPrm();
        p.R1 = c.r1;
        p.I1 = c.i1;
        p.Span = c.span;
        p.MaxIteration = c.maxIteration;
        TScanState scan;
        PrepareScan(scan, p);
        const auto limit = static_cast<std::uint16_t>(scan.FScanMaxIteration);
        // The coordinates as a map's rows have them: each one more rounded
        // addition. The rows go bottom-up, as the map computes them, so the
        // screen learns from the row before as it does there.
        Extended cr[kMapWidth];
        Extended x = scan.FScanR;
        for (int j = 0; j < kMapWidth; ++j) {
            cr[j] = x;
            x = x + scan.FScanStep;
        }
        std::int32_t counts[kMapWidth];
        int rowsChecked = 0;
        Extended ci = scan.FScanI;
        for (int r = 0; r < kMapHeight; ++r) {
            if (r % c.rowStride == 0 || r == kMapHeight - 1) {
                CalcRowCounts(cr, kMapWidth, ci, limit, counts);
                ++rowsChecked;
                for (int j = 0; j < kMapWidth; ++j) {
                    ASSERT_EQ(counts[j], CalcPixel(cr[j], ci, limit)) << "row " << r << " column " << j;
                }
            }
            ci = ci + scan.FScanStep;
        }
        EXPECT_GE(rowsChecked, 10);
        pointsCompared += static_cast<long>(rowsChecked) * kMapWidth;
    }
    std::printf("[ points   ] %ld compared\n", pointsCompared);
}

// Random points near the edges of components (fixed seed): single points
// through the one-lane path, and short rows of close neighbours that share
// traps, against the plain loop.
TEST_P(FastIterationOnEveryPath, PointsNearComponentEdgesCountAsThePlainLoop) {
    std::mt19937_64 random(20240517);
    std::uniform_real_distribution<double> unit(0, 1);
    const double pi = std::acos(-1.0);
    long pointsCompared = 0;
    for (int i = 0; i < 240; ++i) {
        const double theta = 2 * pi * unit(random);
        const std::complex<double> turn = std::polar(1.0, theta);
        // On the cardioid, on the period-2 circle, or near the period-3
        // minibrot on the real axis; then in or out by 1e-2 to 1e-10.
        std::complex<double> edge;
        switch (i % 3) {
            case 0: edge = turn / 2.0 - turn * turn / 4.0; break;
            case 1: edge = -1.0 + turn / 4.0; break;
            default: edge = std::complex<double>(-1.7548776662466927, 0) + 0.0127 * turn; break;
        }
        const double offset = std::pow(10.0, -2 - 8 * unit(random)) * (unit(random) < 0.7 ? -1 : 1);
        const std::complex<double> c = edge + offset * (i % 3 == 1 ? turn : edge / std::abs(edge));
        const std::uint16_t limit = i % 4 == 0 ? 1000 : 5000;
        const Extended ci = c.imag();
        // A row of 12 neighbours 1e-9 apart, then the first one alone.
        std::vector<Extended> cr(12);
        for (size_t j = 0; j < cr.size(); ++j)
            cr[j] = static_cast<Extended>(c.real()) + 1e-9L * static_cast<Extended>(j);
        std::vector<std::int32_t> counts(cr.size(), -1);
        CalcRowCounts(cr.data(), static_cast<int>(cr.size()), ci, limit, counts.data());
        for (size_t j = 0; j < cr.size(); ++j) {
            ASSERT_EQ(counts[j], CalcPixel(cr[j], ci, limit)) << c << " + " << j << "e-9, limit " << limit;
        }
        std::int32_t alone = -1;
        CalcRowCounts(cr.data(), 1, ci, limit, &alone);
        ASSERT_EQ(alone, counts[0]) << c;
        pointsCompared += static_cast<long>(cr.size()) + 1;
    }
    std::printf("[ points   ] %ld compared\n", pointsCompared);
}

}  // namespace
}  // namespace vorlune
