// Proofs that an orbit never escapes, long before it repeats bit for bit:
// discs around an attracting cycle that the rounded iteration maps into each
// other (see cycle_trap.cpp for the argument).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/extended.h"

namespace vorlune {

inline constexpr int kMaxTrapPeriod = 64;

// Discs D(w_k, r_k), k = 0 .. period - 1, that the iteration of CalcPixel
// maps each into the next, for every c within rho of (cr, ci).
struct TTrap {
    int period = 0;  // 0: no trap
    std::uint64_t generation = 0;
    Extended cr = 0, ci = 0;
    double crD = 0, ciD = 0;   // cr and ci in double, for a quick look
    double rho = 0, rho2 = 0;  // rho2 at most rho^2
    Extended wx[kMaxTrapPeriod], wy[kMaxTrapPeriod];
    double r[kMaxTrapPeriod];
    double r2[kMaxTrapPeriod];  // at most r^2
    std::uint32_t entry = 0;    // about the count at which an orbit from 0 is inside
};

// A trap around an attracting fixed point whose multiplier lies near the
// unit circle, where a disc around the point must be so small that an orbit
// takes long to come inside it. A polynomial change of coordinates
// P(u) = u + b_2 u^2 + ... + b_N u^N, u = z - w, nearly turns the iteration
// into u -> lambda u; the region |u| <= radius, |P(u)| <= level is mapped
// into itself and is far larger than the disc (see cycle_trap.cpp).
inline constexpr int kLinearDegree = 8;
struct TLinearTrap {
    int period = 0;  // 0: no trap; 1
    std::uint64_t generation = 0;
    Extended cr = 0, ci = 0;
    double crD = 0, ciD = 0;
    double rho = 0, rho2 = 0;
    std::uint32_t entry = 0;
    Extended wx = 0, wy = 0;  // the centre w, a pair of doubles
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

// A trap of a short period, kept per column.
inline constexpr int kColumnTrapPeriod = 8;
struct TSmallTrap {
    int period = 0;
    std::uint64_t generation = 0;
    Extended cr = 0, ci = 0;
    double crD = 0, ciD = 0;
    double rho = 0, rho2 = 0;
    std::uint32_t entry = 0;
    bool unfollowed = false;  // its cycle could not be followed to a point
    // Each disc's centre and squared radius together: a short period's
    // discs then lie in the first cache lines.
    struct Disc {
        Extended wx, wy;
        double r2;
    } discs[kColumnTrapPeriod];
};

// Number of places for the last trap of a short period found in a pair of
// columns (a row of up to 2048 points has one for each pair): the point
// above in the next row is often within its rho.
inline constexpr int kTrapColumns = 1024;

// Finds traps for the points of rows, and keeps the last two found, which
// often hold for the next points too, and the last trap of a short period
// found in each column, for the next row.
class TTrapFinder {
public:
    // True only if it is proven that the orbit of c = cr + ci i, from the state
    // (x, y) that CalcPixel's loop holds after some count (that state's escape
    // test not yet made), never escapes: every later state stays within
    // |z| <= 9.9, so that count goes on to the limit. False says nothing.
    // `returned`: 0 tries only the traps kept; a number of iterations after
    // which the orbit came back near (x, y) also looks for a new trap around
    // a cycle whose period divides it or is at most kMaxTrapPeriod (at most a
    // few hundred iterations' worth of work).
    // `column`: the point's place in its row.
    bool Proves(const Extended& cr, const Extended& ci, const Extended& x, const Extended& y, int returned,
                int column = 0);

    // A kept trap that covers c, built from a closed form where there is none
    // yet and c lies in the main cardioid or the period-2 disc: its
    // generation, or 0; `entry` about the count at which the orbit will be
    // inside it.
    // `column`: the point's place in its row.
    std::uint64_t Prepare(const Extended& cr, const Extended& ci, int column, std::uint32_t& entry);

    // Whether the trap of that generation (from Prepare for this point's c
    // and column) is still kept, and whether the state (x, y) lies in its
    // discs.
    bool Keeps(std::uint64_t generation, int column) const;
    bool Holds(std::uint64_t generation, int column, const Extended& x, const Extended& y) const;

    const TTrap& Kept() const { return FTraps[FKept]; }

    // The distance between neighbouring points: a trap is shared only if
    // its rho reaches that far; otherwise its discs are made larger.
    // Called at the start of each row.
    void SetSpacing(double spacing) {
        FSpacing = spacing;
        FLateSearches = 0;
    }

private:
    const TTrap* Find(std::uint64_t generation) const;
    const TSmallTrap* FindInColumn(std::uint64_t generation, int column) const;
    const TLinearTrap* FindLinear(std::uint64_t generation) const;
    bool Keep(TTrap& built);
    void KeepInColumn(const TTrap& built, int column);

    TTrap FTraps[2];  // the last two found; a new one replaces the older
    TLinearTrap FLinear[2];  // the same for linearising traps
    int FLinearKept = 0;
    int FKept = 0;    // the newer
    int FPeriod = 0;  // the period of the last trap found by a search, tried first
    // Searches after a return later than kMaxTrapPeriod that failed since the
    // row began or the last one that succeeded: most such orbits hover near
    // a repelling cycle (deep near the boundary, every point's does), and a
    // search costs some hundred steps; one success is enough for a whole
    // component, whose other points follow its cycle.
    int FLateSearches = 0;
    std::uint64_t FGenerations = 0;
    double FSpacing = 0;
    std::uint64_t FUnfollowed = 0;     // the trap whose cycle could not be followed last
    std::vector<TSmallTrap> FColumns;  // kTrapColumns, from the first use
};

// Whether the state (x, y) of c = cr + ci i lies in one of trap's discs, with
// c within its rho: a proof that the orbit never escapes.
bool InTrap(const TTrap& trap, const Extended& cr, const Extended& ci, const Extended& x, const Extended& y);

}  // namespace vorlune
