// The counts of points outside the set, taken from an orbit in double
// precision that carries a bound on its distance from the extended orbit of
// CalcPixel: where every escape test is decided beyond that bound, the count
// is CalcPixel's, bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/extended.h"

namespace vorlune {

// How far a point is followed when nothing is known of its neighbours: most
// points that escape at all escape within this many iterations.
inline constexpr int kScreenIterations = 32;

// The builds of the screen, one per vector unit: the processor's own is
// chosen when the program starts. Off screens nothing: every point goes to
// the exact iteration.
enum class TScreenPath { Off, Baseline, Avx2, V4 };

// True if this processor can run `path` (Off and Baseline always).
bool ScreenPathRuns(TScreenPath path);
// The widest path the processor runs: the one the program uses.
TScreenPath NativeScreenPath();
// The path in use: the native one unless a test or benchmark forced another.
TScreenPath CurrentScreenPath();
// For tests and benchmarks, to run every path on one machine: `path` is used
// from now on, on every thread; false (and nothing changed) if the
// processor cannot run it. Nothing else in the program calls these.
bool ForceScreenPath(TScreenPath path);
void UseNativeScreenPath();
const char* ScreenPathName(TScreenPath path);
// How many points a path follows at once, and what a screened iteration of
// one point costs on it against an iteration of the x87 loop.
int ScreenLanes(TScreenPath path);
double ScreenCost(TScreenPath path);
// At most how many points the path leaves to the exact iteration at the end
// of a row because too few are left to fill its vector lanes.
int ScreenLanesLeftAlone(TScreenPath path);

// For the `n` points (cr[j], ci) of a row: follows point j for at most
// reach[j] iterations (0: not at all) and sets counts[j] for every point
// whose count it proves: it escaped, or it reached the limit, with every
// escape test decided. Lists the others' indices in `rest`, in order, and
// returns how many it listed. A point is also listed when one of its escape
// tests lies too near the boundary for the bound to decide (if `undecided`
// is given, undecided[j] says whether that happened), and when it is one of
// the last ScreenLanesLeftAlone(CurrentScreenPath()) or fewer points still
// followed, which would keep the whole vector unit going for them alone. A
// coordinate not finite, or of 2^100 or more in size, leaves the point
// listed.
int ScreenEscapes(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, const std::int32_t* reach,
                  std::int32_t* counts, int* rest, std::uint8_t* undecided = nullptr);

// How far the screen should follow each point of a row, learnt from the row
// before it on the same columns: a point whose neighbour above escaped after
// k iterations is followed to k / ScreenCost + 64, one under a point that
// reached the limit not at all unless the screen followed that one to the
// limit (then to the limit too), nor one inside the main cardioid or the
// period-2 disc;
// without a row before, kScreenIterations. Where the screen could not decide a point,
// the points below it are followed only kScreenIterations for a while, the
// longer the more often that happened in a row (deep down, where no bound
// holds for long, it does every time). It only ever decides how much is
// tried, never a count.
class TScreenGuide {
public:
    // Plans the row (cr, ci): Reach() and Undecided() are then its arrays,
    // for ScreenEscapes.
    void Plan(const Extended* cr, int n, const Extended& ci, std::uint16_t limit);
    const std::int32_t* Reach() const { return FReach.data(); }
    std::uint8_t* Undecided() { return FUndecided.data(); }
    // After the row: its final counts.
    void Learn(const std::int32_t* counts);
    // True if the guide learnt last from a row on the same columns (the
    // same first coordinate, length and limit).
    bool Follows(const Extended* cr, int n, std::uint16_t limit) const;

private:
    Extended FFirst = 0;
    int FN = 0;
    std::uint16_t FLimit = 0;
    bool FLearnt = false;
    std::vector<std::int32_t> FAbove;      // the final counts of the row before
    std::vector<std::int32_t> FReach;      // the row's plan
    std::vector<std::uint8_t> FUndecided;  // the screen could not decide the point
    std::vector<std::uint8_t> FMisses;     // undecided points in a row in the column
    std::vector<std::uint8_t> FWait;       // rows left to follow only kScreenIterations
    std::vector<std::uint8_t> FAtLimit;    // the point above reached the limit, followed to it
};

}  // namespace vorlune
