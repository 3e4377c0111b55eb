#include "render/fast/trap_finder.h"

#include <gtest/gtest.h>

namespace vorlune {
namespace {

// An orbit still on its way to a slowly attracting cycle comes back nearest
// to where it was after some multiple of the period: its trap is still
// built at the period itself. A trap of the multiple would hold as well, at
// as many times the cost.
TEST(TrapFinder, BuildsTrapsAtTheLeastPeriod) {
    struct Case {
        Extended cr, ci;
        int period;
    };
    // Multipliers about 0.9 to 0.98.
    const Case cases[] = {{-0.05L, 0.7L, 3}, {-0.06L, 0.8L, 3}, {-0.16L, 0.66L, 3}, {-1.28L, 0.05L, 4}};
    int built = 0;
    for (const auto& t : cases) {
        for (const int iterations : {96, 192, 384, 768}) {
            Extended x = 0, y = 0;
            for (int n = 0; n < iterations; ++n) {
                const Extended x2 = x * x, y2 = y * y;
                y = (x * 2) * y + t.ci;
                x = (x2 - y2) + t.cr;
            }
            TTrapFinder finder;
            if (!finder.Proves(t.cr, t.ci, x, y, 12 * t.period)) continue;
            ++built;
            EXPECT_EQ(finder.Kept().period, t.period) << static_cast<double>(t.cr) << ", after " << iterations;
        }
    }
    EXPECT_GE(built, 8);
}

}  // namespace
}  // namespace vorlune
