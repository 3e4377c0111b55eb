// The traps the fast path looks in: which are searched for, built and kept,
// and for which points (see trap_finder.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/extended.h"
#include "render/fast/disc_trap.h"
#include "render/fast/linear_trap.h"

namespace vorlune {

// Number of places for the last trap of a short period found in a pair of
// columns (a row of up to 2048 points has one for each pair): the point
// above in the next row is often within its rho.
inline constexpr int kTrapColumns = 1024;

// Finds traps for the points of rows, and keeps the last two found, which
// often hold for the next points too, and the last trap of a short period
// found in each pair of columns (kTrapColumns), for the next row.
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

    TTrap FTraps[2];         // the last two found; a new one replaces the older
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

}  // namespace vorlune
