// What every kind of trap holds: the c it was built for, the distance rho
// within which it holds for every other c too, and the test of that.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/extended.h"
#include "render/fast/upward_bounds.h"

namespace vorlune {

struct TTrapCover {
    int period = 0;  // 0: no trap
    std::uint64_t generation = 0;
    Extended cr = 0, ci = 0;
    double crD = 0, ciD = 0;   // cr and ci in double, for a quick look
    double rho = 0, rho2 = 0;  // rho2 at most rho^2
    std::uint32_t entry = 0;   // about the count at which an orbit from 0 is inside

    void BuiltFor(const Extended& cReal, const Extended& cImag) {
        cr = cReal;
        ci = cImag;
        crD = static_cast<double>(cReal);
        ciD = static_cast<double>(cImag);
    }
    void Reaching(double distance) {
        rho = distance;
        rho2 = distance * distance * (1 - 0x1p-50);
    }
};

// |c - c0| <= rho, from above as in DistanceUp, squared.
inline bool CoversC(const TTrapCover& trap, const Extended& cr, const Extended& ci, double crD, double ciD) {
    if (trap.period == 0) return false;
    // Most points are far from every trap: double coordinates tell at once
    // (a wrong "no" here only costs time).
    const double far = trap.rho * 1.01 + 1e-300;
    if (!(std::fabs(crD - trap.crD) <= far && std::fabs(ciD - trap.ciD) <= far)) return false;
    if (cr == trap.cr && ci == trap.ci) return true;
    return SquaredDistanceUp(cr, ci, trap.cr, trap.ci) <= trap.rho2;
}

}  // namespace vorlune
