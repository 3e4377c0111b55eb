/*
 * Checks the fast escape counts against the plain loop by exact equality, with no tolerance. The
 * same demand is made at three sizes: a single point, a row of given coordinates, and a whole map,
 * where levels in the bitmaps are compared instead of counts. In the map test two scan states
 * start from the same parameters and walk up the rows in step, so their imaginary coordinates must
 * stay identical for the comparison to mean anything.
 */
#include "render/fast_iteration.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "render/iteration.h"

namespace vorlune {
namespace {

constexpr Extended kInf = std::numeric_limits<Extended>::infinity();
constexpr Extended kNaN = std::numeric_limits<Extended>::quiet_NaN();

TEST(FastIteration, SinglePointsCountAsThePlainLoop) {
    // Includes orbits that never escape but behave differently: -1 alternates between -1 and 0,
    // while 0.25 creeps towards 0.5 without reaching it.
    const Extended points[][2] = {
        {0, 0},   {-1, 0},  {-2, 0},    {0.25L, 0},  {-0.75L, 0}, {0, 1},       {-0.0L, -0.0L},
        {10, 0},  {2, 0},   {-2.2L, -1.2L}, {-0.1L, 0.651L}, {0.3L, 0.5L}, {-1.7548776662466927L, 0},
        {1e-4940L, 0}, {0, 1e-4940L}, {std::numeric_limits<Extended>::max(), 0}, {kInf, 0}, {kNaN, 0}, {0, kNaN},
    };
    // Limit 0 allows no iteration, and 65535 is the largest value the type holds.
    for (std::uint16_t limit : {0, 1, 2, 100, 5000, 65535}) {
        for (const auto& p : points) {
            EXPECT_EQ(CalcPixelBrent(p[0], p[1], limit), CalcPixel(p[0], p[1], limit))
                << static_cast<double>(p[0]) << " + " << static_cast<double>(p[1]) << "i, limit " << limit;
            // No count is negative, so a row call that writes nothing fails the comparison.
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
    std::vector<Extended> cr = {-0.75L, 1e-4940L, -1, std::numeric_limits<Extended>::max(), 0.25L, -2, 0.3L,
                                kInf, -0.1L, 0, -1.2L, 1e-200L, 0};
    for (const Extended ci : {0.0L, 0.1L, 1e-4940L, -0.0L, 1e-200L}) {
        // Each length takes a prefix of the list, from the empty row to all 13 points, so the
        // row's end falls after ordinary and awkward coordinates alike.
        for (int n = 0; n <= static_cast<int>(cr.size()); ++n) {
            std::vector<std::int32_t> counts(static_cast<size_t>(n), -1);
            CalcRowCounts(cr.data(), n, ci, 3000, counts.data());
            for (int j = 0; j < n; ++j) EXPECT_EQ(counts[j], CalcPixel(cr[j], ci, 3000)) << "n " << n << " j " << j;
        }
    }
}

struct MapCase {
    const char* name;
    Extended r1, i1, span;
    std::int32_t maxIteration;
    int rowStride;  // every row, or every n-th row where the plain loop is slow
};

TEST(FastIteration, WholeMapsHaveTheLevelsOfThePlainLoop) {
    // In "axes through zero" the step is 3/384 = 0.0078125, so row 5 has imaginary part exactly 0
    // and column 192 has real part 0.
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZoomPrm p = DefaultRootZoomPrm();
        p.R1 = c.r1;
        p.I1 = c.i1;
        p.Span = c.span;
        p.MaxIteration = c.maxIteration;
        TScanState fast, plain;
        PrepareScan(fast, p);
        PrepareScan(plain, p);
        auto fastBmp = std::make_unique<TBmp256>(), plainBmp = std::make_unique<TBmp256>();
        int rowsChecked = 0;
        for (int r = 0; r < kMapHeight; ++r) {
            fast.FScanRow = plain.FScanRow = r;
            // The last row is checked whatever the stride.
            if (r % c.rowStride == 0 || r == kMapHeight - 1) {
                ComputeRow(fast, *fastBmp);
                ComputeRowPlain(plain, *plainBmp);
                ++rowsChecked;
                const size_t at = static_cast<size_t>(r) * kMapWidth;
                for (int j = 0; j < kMapWidth; ++j) {
                    ASSERT_EQ(fastBmp->Bits[at + j], plainBmp->Bits[at + j]) << "row " << r << " column " << j;
                }
            } else {
                // A skipped row still adds the step once, because coordinates are rounded running
                // sums; multiplying by the row number could give other last bits.
                fast.FScanI = fast.FScanI + fast.FScanStep;
                plain.FScanI = plain.FScanI + plain.FScanStep;
            }
            // After a computed row this also shows that both functions advanced FScanI equally.
            ASSERT_EQ(fast.FScanI, plain.FScanI);
        }
        // The widest stride, 32, checks rows 0 to 288 and row 319, which makes 11.
        EXPECT_GE(rowsChecked, 10);
    }
}

}  // namespace
}  // namespace vorlune
