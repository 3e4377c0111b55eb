#include "render/fast/disc_trap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>

#include "render/fast/trap_finder.h"

namespace vorlune {
namespace {

// The argument itself, with the processor's own rounding: every disc of a
// trap is mapped into the next by one rounded step, for c itself and for c
// as far as rho away, at points on and inside the discs' edges.
TEST(DiscTrap, MapsEveryDiscIntoTheNext) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    const double pi = std::acos(-1.0);
    struct Case {
        Extended cr, ci;
    };
    // Multipliers 0.97 e^2i on the main cardioid (nearer its edge the traps
    // are linearising ones, tested below) and 0.99 e^i on the period-2 disc.
    const std::complex<double> cardioid = std::polar(0.97, 2.0) / 2.0 - std::polar(0.97 * 0.97, 4.0) / 4.0;
    const std::complex<double> disc = -1.0 + std::polar(0.99, 1.0) / 4.0;
    const Case cases[] = {
        {-0.1L, 0.1L},
        {-1.1L, 0.05L},
        {-0.1225L, 0.7449L},
        {-1.7549L, 0.0001L},
        {0.2815L, 0.5255L},
        {cardioid.real(), cardioid.imag()},
        {disc.real(), disc.imag()},
    };
    long stepsChecked = 0;
    int traps = 0;
    for (const auto& t : cases) {
        SCOPED_TRACE(static_cast<double>(t.cr));
        // A trap as the fast path finds one: prepared from a closed form, or
        // searched for from the orbit once it returns near itself.
        TTrapFinder finder;
        std::uint32_t entry = 0;
        if (finder.Prepare(t.cr, t.ci, 0, entry) == 0) {
            Extended x = 0, y = 0;
            bool found = false;
            for (int n = 1; n <= 5000 && !found; ++n) {
                const Extended x2 = x * x, y2 = y * y;
                y = (x * 2) * y + t.ci;
                x = (x2 - y2) + t.cr;
                if (n % 64 == 0) found = finder.Proves(t.cr, t.ci, x, y, 64);
            }
            if (!found) continue;
        }
        const TTrap& trap = finder.Kept();
        ASSERT_GT(trap.period, 0);
        std::printf("[ trap     ] c %.6g%+.6gi period %d rho %.3g r_0 %.3g\n", static_cast<double>(trap.cr),
                    static_cast<double>(trap.ci), trap.period, trap.rho, trap.r[0]);
        ++traps;
        for (int trial = 0; trial < 2000; ++trial) {
            const int k = trial % trap.period;
            const int next = (k + 1) % trap.period;
            // A c within rho, a point within r_k (most on the edge).
            const double cAngle = 2 * pi * unit(random), cReach = trap.rho * unit(random);
            const Extended cr = trap.cr + static_cast<Extended>(cReach * std::cos(cAngle));
            const Extended ci = trap.ci + static_cast<Extended>(cReach * std::sin(cAngle));
            const double angle = 2 * pi * unit(random);
            const double reach = trap.r[k] * (trial % 4 == 0 ? unit(random) : 1 - 1e-12);
            Extended x = trap.wx[k] + static_cast<Extended>(reach * std::cos(angle));
            Extended y = trap.wy[k] + static_cast<Extended>(reach * std::sin(angle));
            ASSERT_TRUE(InTrap(trap, cr, ci, x, y) || reach > trap.r[k] * (1 - 1e-9));
            const Extended x2 = x * x, y2 = y * y;
            ASSERT_LT(x2 + y2, 100);
            y = (x * 2) * y + ci;
            x = (x2 - y2) + cr;
            const Extended dx = x - trap.wx[next], dy = y - trap.wy[next];
            EXPECT_LE(std::sqrt(static_cast<double>(dx * dx + dy * dy)), trap.r[next]) << "k " << k;
            ++stepsChecked;
        }
    }
    EXPECT_EQ(traps, 7);
    std::printf("[ steps    ] %ld checked in %d traps\n", stepsChecked, traps);
}

}  // namespace
}  // namespace vorlune
