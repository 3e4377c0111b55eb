#include "render/fast/linear_trap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>

namespace vorlune {
namespace {

// The linearising traps' argument with the processor's rounding: points on
// the edge of the region (found by bisection along rays) and inside it are
// mapped into the region by one rounded step, for c itself and for c as far
// as rho away. The multipliers come near the unit circle, also near 1, -1
// and the cube roots of 1, where the coefficients grow.
TEST(LinearTrap, MapsItsRegionIntoItself) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    const double pi = std::acos(-1.0);
    long stepsChecked = 0;
    int traps = 0;
    for (const double modulus : {0.981, 0.99, 0.999, 0.9999}) {
        for (const double angle : {0.01, 0.5, 2 * pi / 3 + 0.02, 2.0, pi - 0.01, 3 * pi / 2, 5.5}) {
            const std::complex<double> lambda = std::polar(modulus, angle);
            const std::complex<double> c = lambda / 2.0 - lambda * lambda / 4.0;
            TLinearTrap trap;
            if (!BuildLinearTrap(lambda.real() / 2, lambda.imag() / 2, c.real(), c.imag(), trap)) continue;
            ++traps;
            SCOPED_TRACE(testing::Message() << "multiplier " << modulus << " at " << angle);
            ASSERT_TRUE(InLinearTrap(trap, trap.wx, trap.wy));
            for (int trial = 0; trial < 400; ++trial) {
                // A point of the region: on its edge along a ray, or inside.
                const double direction = 2 * pi * unit(random);
                const Extended dx = std::cos(direction), dy = std::sin(direction);
                Extended inside = 0, outside = trap.radius * 1.01;
                for (int step = 0; step < 70; ++step) {
                    const Extended t = (inside + outside) / 2;
                    (InLinearTrap(trap, trap.wx + t * dx, trap.wy + t * dy) ? inside : outside) = t;
                }
                const Extended t = trial % 4 == 0 ? inside * unit(random) : inside;
                Extended x = trap.wx + t * dx, y = trap.wy + t * dy;
                ASSERT_TRUE(InLinearTrap(trap, x, y));
                const double cAngle = 2 * pi * unit(random), cReach = trap.rho * unit(random);
                const Extended cr = trap.cr + static_cast<Extended>(cReach * std::cos(cAngle));
                const Extended ci = trap.ci + static_cast<Extended>(cReach * std::sin(cAngle));
                const Extended x2 = x * x, y2 = y * y;
                ASSERT_LT(x2 + y2, 100);
                y = (x * 2) * y + ci;
                x = (x2 - y2) + cr;
                EXPECT_TRUE(InLinearTrap(trap, x, y)) << "trial " << trial;
                ++stepsChecked;
            }
            // Beyond the disc the polynomial comes back to small values
            // (near its other zeros): a point there is no point of the
            // region, and one taken for one would not stay. Points at every
            // distance from the disc's edge out to 4, evenly in the
            // logarithm, are mapped into the region whenever they count as
            // in it.
            for (int trial = 0; trial < 2000; ++trial) {
                const double direction = 2 * pi * unit(random);
                const Extended t = trap.radius * std::pow(4 / trap.radius, unit(random));
                Extended x = trap.wx + t * std::cos(direction), y = trap.wy + t * std::sin(direction);
                if (!InLinearTrap(trap, x, y)) continue;
                const Extended x2 = x * x, y2 = y * y;
                y = (x * 2) * y + trap.ci;
                x = (x2 - y2) + trap.cr;
                EXPECT_TRUE(InLinearTrap(trap, x, y)) << "at " << static_cast<double>(t) << " from the centre";
                ++stepsChecked;
            }
        }
    }
    EXPECT_GE(traps, 20);
    std::printf("[ steps    ] %ld checked in %d linearising traps\n", stepsChecked, traps);
}

}  // namespace
}  // namespace vorlune
