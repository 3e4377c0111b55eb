// Proofs that an orbit never escapes, long before it repeats bit for bit:
// discs around an attracting cycle that the rounded iteration maps into each
// other (see disc_trap.cpp for the argument), and the orbit searches that
// find the cycle.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/extended.h"
#include "render/fast/trap_cover.h"
#include "render/fast/upward_bounds.h"

namespace vorlune {

inline constexpr int kMaxTrapPeriod = 64;

// Discs D(w_k, r_k), k = 0 .. period - 1, that the iteration of CalcPixel
// maps each into the next, for every c within rho of (cr, ci).
struct TTrap : TTrapCover {
    Extended wx[kMaxTrapPeriod], wy[kMaxTrapPeriod];
    double r[kMaxTrapPeriod];
    double r2[kMaxTrapPeriod];  // at most r^2
};

// A trap of a short period, kept per column.
inline constexpr int kColumnTrapPeriod = 8;
struct TSmallTrap : TTrapCover {
    bool unfollowed = false;  // its cycle could not be followed to a point
    // Each disc's centre and squared radius together: a short period's
    // discs then lie in the first cache lines.
    struct Disc {
        Extended wx, wy;
        double r2;
    } discs[kColumnTrapPeriod];
};

// Whether the state (x, y) of c = cr + ci i lies in one of trap's discs, with
// c within its rho: a proof that the orbit never escapes.
bool InTrap(const TTrap& trap, const Extended& cr, const Extended& ci, const Extended& x, const Extended& y);

// A state of the iteration.
struct TOrbitPoint {
    Extended x, y;
};

// One iteration, exactly as CalcPixel rounds it.
inline void RoundedStep(TOrbitPoint& z, const Extended& cr, const Extended& ci) {
    const Extended x2 = z.x * z.x, y2 = z.y * z.y;
    z.y = (z.x * 2) * z.y + ci;
    z.x = (x2 - y2) + cr;
}

// Refines w towards a point of a cycle of period p by Newton's method on
// f^p(w) - w, in plain extended arithmetic: only a good guess is needed.
// False where the cycle is plainly repelling or the steps lead nowhere.
bool FindCycle(TOrbitPoint& w, int p, const Extended& cr, const Extended& ci, int iterations = 10);

// Quick looks at the orbit from z, orbit[0 .. 2p] (p <= kMaxTrapPeriod),
// that turn a period down before Newton's method is tried: the second return
// no nearer than the first, or a rough multiplier far beyond 1.
bool Contracts(const TOrbitPoint* orbit, int p);
bool Attracts(const TOrbitPoint* orbit, int p);

// A trap around the cycle of period p through (about) w whose first disc
// reaches at least `start` from w, for c = (cr, ci) and, where there is
// room, for every c within some rho of it (shared only if rho reaches
// `spacing`). Its period may be a divisor of p.
bool BuildAround(const TOrbitPoint& w, int p, const Extended& cr, const Extended& ci, double start, double spacing,
                 TTrap& trap);

// A trap around the cycle of period p near z that holds z.
bool BuildTrap(const TOrbitPoint& z, int p, const Extended& cr, const Extended& ci, TTrap& trap);

// |z - w_k|^2 <= r_k^2 for some k, from above.
inline bool InDiscs(const TTrap& trap, const Extended& x, const Extended& y) {
    for (int k = 0; k < trap.period; ++k) {
        if (SquaredDistanceUp(x, y, trap.wx[k], trap.wy[k]) <= trap.r2[k]) return true;
    }
    return false;
}

inline bool InDiscs(const TSmallTrap& trap, const Extended& x, const Extended& y) {
    for (int k = 0; k < trap.period; ++k) {
        if (SquaredDistanceUp(x, y, trap.discs[k].wx, trap.discs[k].wy) <= trap.discs[k].r2) return true;
    }
    return false;
}

}  // namespace vorlune
