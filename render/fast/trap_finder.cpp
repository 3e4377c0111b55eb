#include "render/fast/trap_finder.h"

#include <cmath>
#include <initializer_list>

#include "render/fast/upward_bounds.h"

namespace vorlune {

namespace {

// Failed searches after late returns allowed in a row (see FLateSearches).
constexpr int kLateSearchesPerRow = 8;

// Fixed points whose multiplier is at least this in modulus get linearising
// traps.
constexpr double kLinearFrom = 0.98;

// A cycle is followed from a trap's c to another c at most this many point
// spacings away.
constexpr double kFollowSpacings = 8;

int ColumnSlot(int column) { return (column >> 1) & (kTrapColumns - 1); }

// The principal square root of a + bi, without cancellation.
void SquareRoot(double a, double b, double& x, double& y) {
    const double m = std::sqrt(a * a + b * b);
    if (m == 0) {
        x = y = 0;
    } else if (a >= 0) {
        x = std::sqrt((m + a) / 2);
        y = b / (2 * x);
    } else {
        y = std::copysign(std::sqrt((m - a) / 2), b);
        x = b / (2 * y);
    }
}

}  // namespace

const TTrap* TTrapFinder::Find(std::uint64_t generation) const {
    if (generation == 0) return nullptr;
    if (FTraps[FKept].generation == generation) return &FTraps[FKept];
    if (FTraps[1 - FKept].generation == generation) return &FTraps[1 - FKept];
    return nullptr;
}

const TSmallTrap* TTrapFinder::FindInColumn(std::uint64_t generation, int column) const {
    if (generation == 0 || FColumns.empty()) return nullptr;
    const TSmallTrap& trap = FColumns[static_cast<size_t>(ColumnSlot(column))];
    return trap.generation == generation ? &trap : nullptr;
}

const TLinearTrap* TTrapFinder::FindLinear(std::uint64_t generation) const {
    if (generation == 0) return nullptr;
    if (FLinear[FLinearKept].generation == generation) return &FLinear[FLinearKept];
    if (FLinear[1 - FLinearKept].generation == generation) return &FLinear[1 - FLinearKept];
    return nullptr;
}

bool TTrapFinder::Keeps(std::uint64_t generation, int column) const {
    return Find(generation) != nullptr || FindLinear(generation) != nullptr ||
           FindInColumn(generation, column) != nullptr;
}

bool TTrapFinder::Holds(std::uint64_t generation, int column, const Extended& x, const Extended& y) const {
    if (const TTrap* trap = Find(generation)) return InDiscs(*trap, x, y);
    if (const TLinearTrap* trap = FindLinear(generation)) return InLinearTrap(*trap, x, y);
    if (const TSmallTrap* trap = FindInColumn(generation, column)) return InDiscs(*trap, x, y);
    return false;
}

bool TTrapFinder::Keep(TTrap& built) {
    built.generation = ++FGenerations;
    FKept = static_cast<int>(&built - FTraps);
    return true;
}

std::uint64_t TTrapFinder::Prepare(const Extended& cr, const Extended& ci, int column, std::uint32_t& entry) {
    // Every trap's c lies in the set, within |c| <= 2.
    const double x = static_cast<double>(cr), y = static_cast<double>(ci);
    if (!(x * x + y * y <= 4.01)) return 0;
    for (const int i : {FKept, 1 - FKept}) {
        if (CoversC(FTraps[i], cr, ci, x, y)) {
            entry = FTraps[i].entry;
            return FTraps[i].generation;
        }
    }
    for (const int i : {FLinearKept, 1 - FLinearKept}) {
        if (CoversC(FLinear[i], cr, ci, x, y)) {
            entry = FLinear[i].entry;
            return FLinear[i].generation;
        }
    }
    if (FColumns.empty()) FColumns.resize(kTrapColumns);
    TSmallTrap& kept = FColumns[static_cast<size_t>(ColumnSlot(column))];
    if (CoversC(kept, cr, ci, x, y)) {
        entry = kept.entry;
        return kept.generation;
    }
    // The attracting fixed point of the main cardioid, (1 - sqrt(1 - 4c)) / 2
    // with multiplier 1 - sqrt(1 - 4c), and the attracting 2-cycle of the
    // disc |c + 1| < 1/4, the roots of w^2 + w + c + 1 with multiplier
    // 4 (c + 1): in double, for only the check must be exact.
    TOrbitPoint w;
    int p;
    std::uint64_t from = 0;  // the trap whose cycle is followed, if one is
    // The cardioid's own test, without a square root, first (with a margin:
    // the multiplier below decides).
    const double q = (x - 0.25) * (x - 0.25) + y * y;
    const bool inCardioid = q * (q + (x - 0.25)) < 0.25 * y * y + 1e-3;
    double rootX = 0, rootY = 0;
    if (inCardioid) SquareRoot(1 - 4 * x, -4 * y, rootX, rootY);
    const double multiplier2 = (1 - rootX) * (1 - rootX) + rootY * rootY;
    if (inCardioid && multiplier2 < 0.999) {
        w = {(1 - rootX) / 2, -rootY / 2};
        p = 1;
        // Near the cardioid's edge a linearising trap is far larger than
        // any disc.
        if (multiplier2 > kLinearFrom * kLinearFrom) {
            TLinearTrap& linear = FLinear[1 - FLinearKept];
            if (BuildLinearTrap((1 - rootX) / 2, -rootY / 2, cr, ci, linear)) {
                linear.generation = ++FGenerations;
                FLinearKept = 1 - FLinearKept;
                entry = linear.entry;
                return linear.generation;
            }
        }
    } else if (16 * ((x + 1) * (x + 1) + y * y) < 0.999) {
        SquareRoot(-3 - 4 * x, -4 * y, rootX, rootY);
        w = {(rootX - 1) / 2, rootY / 2};
        p = 2;
    } else {
        // Elsewhere the cycle of a trap found for a nearby c (this row's
        // last, or the last of this column in the rows before), followed to
        // this c by Newton's method from its first point: for a c in the
        // same component it is found in a few steps, long before the orbit
        // would show it. A cycle that could not be followed to one point is
        // not tried again for the next (the row has most likely left its
        // component).
        const double reach = kFollowSpacings * FSpacing;
        const TTrap& last = FTraps[FKept];
        if (last.period > 2 && last.generation != FUnfollowed && std::fabs(x - last.crD) <= reach &&
            std::fabs(y - last.ciD) <= reach) {
            w = {last.wx[0], last.wy[0]};
            p = last.period;
            from = last.generation;
        } else if (kept.period > 2 && !kept.unfollowed && std::fabs(x - kept.crD) <= reach &&
                   std::fabs(y - kept.ciD) <= reach) {
            w = {kept.discs[0].wx, kept.discs[0].wy};
            p = kept.period;
            from = kept.generation;
        } else {
            return 0;
        }
    }
    // From so near a start Newton's method converges at once, or not at all.
    TTrap& built = FTraps[1 - FKept];
    if ((from != 0 && !FindCycle(w, p, cr, ci, 5)) || !BuildAround(w, p, cr, ci, 0, FSpacing, built)) {
        if (from == kept.generation) kept.unfollowed = true;
        if (from != 0 && from != kept.generation) FUnfollowed = from;
        return 0;
    }
    Keep(built);
    KeepInColumn(built, column);
    entry = built.entry;
    return built.generation;
}

void TTrapFinder::KeepInColumn(const TTrap& built, int column) {
    // A trap for its own c alone is no use to the next row.
    if (!(built.rho > 0) || built.period > kColumnTrapPeriod) return;
    if (FColumns.empty()) FColumns.resize(kTrapColumns);
    TSmallTrap& kept = FColumns[static_cast<size_t>(ColumnSlot(column))];
    static_cast<TTrapCover&>(kept) = built;
    kept.unfollowed = false;
    for (int k = 0; k < built.period; ++k) kept.discs[k] = {built.wx[k], built.wy[k], built.r2[k]};
}

bool TTrapFinder::Proves(const Extended& cr, const Extended& ci, const Extended& x, const Extended& y, int returned,
                         int column) {
    if (!(std::fabs(x) < 10 && std::fabs(y) < 10 && std::fabs(cr) < 100 && std::fabs(ci) < 100)) return false;
    if (InTrap(FTraps[FKept], cr, ci, x, y) || InTrap(FTraps[1 - FKept], cr, ci, x, y)) return true;
    if (!FColumns.empty()) {
        const TSmallTrap& kept = FColumns[static_cast<size_t>(ColumnSlot(column))];
        if (CoversC(kept, cr, ci, static_cast<double>(cr), static_cast<double>(ci)) && InDiscs(kept, x, y)) return true;
    }
    if (returned <= 0) return false;
    // A return later than kMaxTrapPeriod is looked at only while the row's
    // allowance of failed attempts lasts (see FLateSearches).
    const bool late = returned > kMaxTrapPeriod;
    if (late) {
        if (FLateSearches >= kLateSearchesPerRow) return false;
        ++FLateSearches;
    }
    TOrbitPoint orbit[2 * kMaxTrapPeriod + 1];
    orbit[0] = {x, y};
    int known = 0;  // orbit[0 .. known] are computed
    const auto extend = [&](int to) {
        for (; known < to; ++known) {
            orbit[known + 1] = orbit[known];
            RoundedStep(orbit[known + 1], cr, ci);
            if (!(std::fabs(orbit[known + 1].x) < 10 && std::fabs(orbit[known + 1].y) < 10)) return false;
        }
        return true;
    };
    // A new trap is built aside, so that a failed attempt keeps the old one.
    TTrap& built = FTraps[1 - FKept];
    if (FPeriod > 0) {
        if (!extend(2 * FPeriod)) return false;
        if (Contracts(orbit, FPeriod) && Attracts(orbit, FPeriod) && BuildTrap(orbit[0], FPeriod, cr, ci, built)) {
            Keep(built);
            KeepInColumn(built, column);
            FLateSearches = 0;
            return true;
        }
    }
    // The period: among the first returns (up to the one seen, a multiple of
    // the period), the earliest about as close as the closest. A return
    // later than kMaxTrapPeriod is a multiple of a period that may still be
    // short (an odd period returns at a multiple of 8 only after 8 periods):
    // the returns up to kMaxTrapPeriod are looked at.
    const int returns = late ? kMaxTrapPeriod : returned;
    if (!extend(2 * returns) || (!late && !Contracts(orbit, returns))) return false;
    Extended distance[kMaxTrapPeriod + 1];
    Extended closest = 0;
    for (int q = 1; q <= returns; ++q) {
        const Extended dx = orbit[q].x - x, dy = orbit[q].y - y;
        distance[q] = dx * dx + dy * dy;
        if (q == 1 || distance[q] < closest) closest = distance[q];
    }
    int best = 1;
    while (distance[best] > 4 * closest) ++best;
    if (best == FPeriod || !Contracts(orbit, best) || !Attracts(orbit, best)) return false;
    if (!BuildTrap(orbit[0], best, cr, ci, built)) return false;
    FPeriod = built.period;
    FLateSearches = 0;
    Keep(built);
    KeepInColumn(built, column);
    return true;
}

}  // namespace vorlune
