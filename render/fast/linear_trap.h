// Proofs that an orbit never escapes near an attracting fixed point whose
// multiplier lies near the unit circle (see linear_trap.cpp for the
// argument).
#pragma once

#include <cstdint>

#include "platform/extended.h"
#include "render/fast/trap_cover.h"

namespace vorlune {

// A trap around an attracting fixed point whose multiplier lies near the
// unit circle, where a disc around the point must be so small that an orbit
// takes long to come inside it. A polynomial change of coordinates
// P(u) = u + b_2 u^2 + ... + b_N u^N, u = z - w, nearly turns the iteration
// into u -> lambda u; the region |u| <= radius, |P(u)| <= level is mapped
// into itself and is far larger than the disc (see linear_trap.cpp).
inline constexpr int kLinearDegree = 8;
struct TLinearTrap : TTrapCover {                                   // period 1
    Extended wx = 0, wy = 0;                                        // the centre w, a pair of doubles
    double bx[kLinearDegree + 1] = {}, by[kLinearDegree + 1] = {};  // b_k; b_0 = 0, b_1 = 1
    double radius = 0, level = 0;
    double radius2 = 0, level2 = 0;  // what a point is tested against, with margins
};

// Whether the state (x, y) lies in the trap's region (c not looked at).
bool InLinearTrap(const TLinearTrap& trap, const Extended& x, const Extended& y);

// Builds a linearising trap around the fixed point (wx, wy) (near the
// attracting fixed point of c = cr + ci i) for c and, where there is room,
// for every c within some rho of it. False where none closes.
bool BuildLinearTrap(double wx, double wy, const Extended& cr, const Extended& ci, TLinearTrap& trap);

}  // namespace vorlune
