// Skipping iterations with a proven remainder: a table, built once per
// reference orbit, of linear maps that stand for runs of perturbation steps,
// each with a bound on how far the true steps may lie from it over the disc
// where it may be used. The deep engine's first stage (deep_engine.cpp)
// takes a run from the table wherever a point's state lies in its disc,
// adds the bound to the point's running error bound, and otherwise steps one
// iteration at a time; a point whose bound no longer decides its tests goes
// on through the engine's other stages. The argument is in deep_skip.cpp.
//
// Memory: 304 bytes an entry, one entry for every 16 iterations of the
// reference at the finest level and half as many at each level above it:
// about 30 bytes an iteration of the reference (30 MB at the limit
// 1,000,000), beside the reference's own 96; and where the series runs are
// built, 58 bytes an iteration more.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <mpfr.h>

#include "platform/extended.h"

namespace vorlune {

// The skipping stage runs for steps of at least 2^kMinSkipStepExp (spans of
// about 1e-900 at 384 points): there every number of the table lies between
// 2^-5000 and 2^5000, so that no product in its bounds leaves the 80-bit
// format's normal range.
inline constexpr long kMinSkipStepExp = -3000;

class TSeriesTable;  // deep_series.h

// The levels of a table of runs: level k (from kRunBaseLevel, runs of 16
// steps, up to kRunMaxLevel) holds the runs of 2^k steps from the indices 1
// + j 2^k, at levels[k - kRunBaseLevel].
inline constexpr int kRunBaseLevel = 4;
inline constexpr int kRunMaxLevel = 30;

template <typename TRun>
using TRunLevels = std::vector<std::vector<TRun>>;

// The longest run from index m of at most `steps` steps whose reach(run) is
// at least t, or nullptr (with its level into *level).
template <typename TRun, typename FReach>
const TRun* FindRun(const TRunLevels<TRun>& levels, std::int32_t m, std::int32_t steps, Extended t, FReach reach,
                    int* level) {
    if (m < 1) return nullptr;
    const std::uint32_t from = static_cast<std::uint32_t>(m - 1);
    int k = from == 0 ? kRunMaxLevel : __builtin_ctz(from);
    k = std::min(k, static_cast<int>(levels.size()) + kRunBaseLevel - 1);
    for (; k >= kRunBaseLevel; --k) {
        if ((std::int64_t{1} << k) > steps) continue;
        const std::vector<TRun>& runs = levels[static_cast<size_t>(k - kRunBaseLevel)];
        const size_t j = from >> k;
        if (j >= runs.size()) continue;
        const TRun& e = runs[j];
        if (reach(e) >= t) {
            if (level) *level = k;
            return &e;
        }
    }
    return nullptr;
}

// The levels for a reference ending at refEnd: the runs of 16 steps from
// single(m) merged one step at a time (merge(x, y)), each level above from
// pairs of the one below. False (and no level) once `stop` is set.
template <typename TRun, typename FSingle, typename FMerge>
bool BuildRunLevels(TRunLevels<TRun>& levels, std::int32_t refEnd, const FSingle& single, const FMerge& merge,
                    const std::atomic<bool>* stop) {
    const std::int32_t base = std::int32_t{1} << kRunBaseLevel;
    // runs of 16 steps from 1 + 16 j, ending at most at refEnd
    const std::int32_t count = refEnd > 1 ? (refEnd - 1) / base : 0;
    if (count <= 0) return true;
    levels.emplace_back();
    levels.back().reserve(static_cast<size_t>(count));
    for (std::int32_t j = 0; j < count; ++j) {
        if (j % 256 == 0 && stop && stop->load(std::memory_order_relaxed)) {
            levels.clear();
            return false;
        }
        const std::int32_t m = 1 + j * base;
        TRun run = single(m);
        for (std::int32_t k = 1; k < base && run.Valid(); ++k) run = merge(run, single(m + k));
        levels.back().push_back(run);
    }
    while (levels.back().size() >= 2 && static_cast<int>(levels.size()) + kRunBaseLevel <= kRunMaxLevel) {
        const std::vector<TRun>& below = levels.back();
        std::vector<TRun> level(below.size() / 2);
        for (size_t j = 0; j < level.size(); ++j) level[j] = merge(below[2 * j], below[2 * j + 1]);
        levels.push_back(std::move(level));
    }
    return true;
}

// One run of 2^k steps from reference index m: a state whose perturbation D
// (the definition's orbit less the reference) at m satisfies |D| <= t <=
// Rho, for a point whose offset dc satisfies |dc| <= d <= the table's DMax,
// has, 2^k steps on,
//   |D' - (A D + B dc)| <= P t^2 + Q t d + S d^2 + L t + N d + K,
// and every test of the definition at the states m .. m + 2^k - 1 finds it
// inside (x2 + y2 < 100), with A = (Ax + AxLo) + i (Ay + AyLo) and B
// alike (the low parts within 2^-64 of the high ones: the merges keep 128
// bits, so that their roundings do not add up over the levels; a point
// takes the high parts alone). MagA >= |A|, MagB >= |B|. Rho < 0: no such
// run.
struct TSkipEntry {
    Extended Ax = 0, Ay = 0, Bx = 0, By = 0;
    Extended AxLo = 0, AyLo = 0, BxLo = 0, ByLo = 0;
    Extended MagA = 0, MagB = 0;
    Extended Rho = -1;
    Extended P = 0, Q = 0, S = 0, L = 0, N = 0, K = 0;
    // How far from the reference a state may lie for the run to be chosen,
    // for each share of TSkipTable::kShares: out to where its remainder
    // (at d = DMax) reaches that share of its linear part. A choice, not a
    // claim: any state in the disc keeps the counts exact.
    Extended Reach[2] = {-1, -1};  // one a pass (TSkipTable::kPasses)

    bool Valid() const { return Rho > 0; }
    // The bound at (t, d), rounded up (for t <= Rho, d <= DMax); with `drop`
    // 0 .. 5, without that term (P .. K).
    Extended Remainder(Extended t, Extended d, int drop = -1) const;
};

// A point of the reference as the engine holds it in 80-bit: W_m rounded
// (x, y) and ua >= |W_m - w_m|.
struct TRefPointX {
    Extended x, y, ua;
};

// The reference as the table needs it: its points for m = 0 .. refEnd, and
// (where set) what holds them, which a table keeps while it lives (it
// builds its series runs from them when they are first asked for).
struct TSkipReference {
    const TRefPointX* points;
    std::int32_t refEnd;
    std::shared_ptr<const void> owner = nullptr;
};

// Faults put in on purpose in the table, for the tests alone (the program
// never passes any). radiusTwice claims every run's disc twice as wide as
// its bound was taken over, and lets a run be chosen out to twice the
// distance (a remainder four times the share, the bound growing as t^2); dropTerm leaves one term (0 P, 1 Q, 2 S, 3 L, 4
// N, 5 K) out of the estimate by which a run is chosen, the bound added to a
// point's own staying whole. They make the points fall back to the
// step-by-step stages more often and give no other count (the bound, taken
// at the point's own t, still covers the true steps well beyond the disc:
// the tests show both). dropFromBound leaves a term out of the bound itself,
// which is unsound: the tests show that it gives wrong counts.
// The series runs (deep_series.h) take the same three faults, with their
// own terms (0 .. kSeriesDegree + 1, eps_0 ..): seriesRadiusTwice lets a run
// be chosen out to twice its reach, up to twice its disc.
struct TSkipFaults {
    bool radiusTwice = false;
    int dropTerm = -1;
    int dropFromBound = -1;
    bool seriesRadiusTwice = false;
    int seriesDropTerm = -1;
    int seriesDropFromBound = -1;
};

class TSkipTable {
public:
    // The finest level held (runs of 16 steps) and the coarsest.
    static constexpr int kBaseLevel = kRunBaseLevel;
    static constexpr int kMaxLevel = kRunMaxLevel;

    // For offsets |dc| <= dMax (a sum of the moduli of its parts is enough),
    // g >= |rho_n - eps_n| of every step (the definition's and the
    // reference's own roundings, kappa of the engine's argument). Gives up
    // once `stop` is set (Stopped, and no run).
    TSkipTable(const TSkipReference& ref, Extended dMax, Extended g, const TSkipFaults& faults = {},
               const std::atomic<bool>* stop = nullptr);

    ~TSkipTable();
    bool Stopped() const { return FStopped; }
    // The same reference's series runs (deep_series.h), for the states the
    // linear runs no longer reach: built the first time they are asked for
    // (by one thread; the others wait), from the reference the table was
    // built from, which must still be held. nullptr where `stop` was set
    // while they were built (they are built again at the next call).
    const TSeriesTable* Series(const std::atomic<bool>* stop = nullptr) const;
    Extended DMax() const { return FDMax; }
    // The g it was built for: it serves a frame whose kappa is at most this.
    Extended G() const { return FG; }
    size_t MemoryBytes() const;

    // How far each pass lets a run's remainder go, as a share of the run's
    // linear part (|A| t + |B| d): a heuristic that keeps the runs' errors
    // below what the stage's own roundings reach over the steps they stand
    // for, so that the points the stage decides without skipping it still
    // decides. [0] for the first pass (in double, or in 80-bit below 2^-900);
    // [1] for the pass in 80-bit that takes what double left, with runs that
    // lose less (and skip less). (A third pass at 2^-58 decides most of what
    // is left after it, but takes longer than the precise stages do.)
    static constexpr int kPasses = 2;
    static constexpr Extended kShares[kPasses] = {0x1p-40L, 0x1p-50L};

    // The longest run from index m of at most `steps` steps that reaches t
    // (Reach[share]), or nullptr. Runs start at the indices 1 + j 2^k.
    const TSkipEntry* Find(std::int32_t m, std::int32_t steps, Extended t, int share, int* level = nullptr) const {
        return FindRun(FLevels, m, steps, t, [share](const TSkipEntry& e) { return e.Reach[share]; }, level);
    }

    // The runs of level k (steps 2^k from 1 + j 2^k), for the tests.
    const std::vector<TSkipEntry>& Level(int k) const { return FLevels[static_cast<size_t>(k - kBaseLevel)]; }
    int Levels() const { return static_cast<int>(FLevels.size()); }

    // The single step from m, and two runs one after the other (exposed for
    // the tests; the table is made of them).
    static TSkipEntry Single(const TSkipReference& ref, std::int32_t m, Extended g, Extended theta);
    static TSkipEntry Merge(const TSkipEntry& x, const TSkipEntry& y, Extended dMax);
    // The single step's disc: theta |A|, the remainder's t^2 then at most
    // theta of the linear part's |A| t.
    static constexpr Extended kTheta = 0x1p-20L;

private:
    TRunLevels<TSkipEntry> FLevels;
    Extended FDMax = 0, FG = 0;
    bool FStopped = false;
    TSkipReference FRef;
    TSkipFaults FFaults;
    mutable std::mutex FSeriesMutex;
    mutable std::unique_ptr<TSeriesTable> FSeries;
    mutable std::atomic<const TSeriesTable*> FSeriesReady{nullptr};

};

// A point's state in 80-bit: its offset delta from the reference and e >=
// |zhat - Z| (zhat = W_m + delta, Z the definition's orbit).
struct TSkipState {
    Extended dx = 0, dy = 0, e = 0;
};

// The state `run` steps on from `s` at index m, for a point with offset (cx,
// cy) as held in 80-bit and d >= |dc| (its t = |dx| + |dy| + e must lie in
// the run's disc): delta' = A delta + B dc and its bound, |A| e + the
// remainder at (t, d) + the roundings of taking it (see deep_skip.cpp).
// With `drop` one of its terms is left out, for the tests: 0 |A| e, 1 the
// remainder, 2 the roundings of A delta, 3 those of B dc and of dc's own
// rounding, 4 the loss below the normal range.
TSkipState TakeRun(const TSkipEntry& run, const TSkipState& s, Extended cx, Extended cy, Extended d, int drop = -1);

class TDeepFrame;

// For the tests: a frame's table (nullptr where the stage does not run), and
// its reference's point, set into re and im at Q bits; returns Q (0 for a
// frame stopped before its reference).
const TSkipTable* DeepSkipTable(const TDeepFrame& frame);
mpfr_prec_t DeepReferencePoint(const TDeepFrame& frame, mpfr_ptr re, mpfr_ptr im);
// Which reference a frame follows (frames that share one give the same).
const void* DeepReferenceIdentity(const TDeepFrame& frame);
// One step of the double stage for one point at reference index m, from
// offset (dx, dy) and bound e, for a point whose offset from the reference
// is (dcx, dcy): the state after it, whether it was a near step, and Step's
// result (kDeepStepGoesOn where it went on). `ran` false where the frame
// has no double stage or m is not below the reference's end.
inline constexpr std::int32_t kDeepStepGoesOn = -2;
struct TDeepDoubleStep {
    bool ran = false, near = false;
    std::int32_t result = 0;
    double dx = 0, dy = 0, e = 0;
};
TDeepDoubleStep DeepDoubleStep(const TDeepFrame& frame, std::int32_t m, double dx, double dy, double e, double dcx,
                               double dcy, bool fused);
// The same for the pair stage, for the point (column, row) of the frame,
// from the offset dx[0] + dx[1], dy[0] + dy[1]; with the point's offset from
// the reference as the stage holds it (dcx, dcy).
struct TDeepPairStep {
    bool ran = false, near = false;
    std::int32_t result = 0;
    double dx[2] = {0, 0}, dy[2] = {0, 0}, e = 0, dcx[2] = {0, 0}, dcy[2] = {0, 0};
};
TDeepPairStep DeepPairStep(const TDeepFrame& frame, std::int32_t m, int column, int row, const double dx[2],
                           const double dy[2], double e);

}  // namespace vorlune
