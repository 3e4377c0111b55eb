// Series runs: runs of perturbation steps as in deep_skip.h, but with the
// perturbation's own nonlinearity kept. A run of 2^k steps stands for the
// steps by a polynomial of degree kSeriesDegree in the state's perturbation
// (and linear in the point's offset), with a proven bound on how far the
// true steps lie from it over a disc. The linear runs lose their reach once
// the perturbation's square is no longer far below its linear part (late in
// an orbit, where the point is about to leave the reference); these hold the
// square, the cube and so on, so that their remainder is of degree
// kSeriesDegree + 1, and they reach much further at the same share. The
// skipping stage's pass in 80-bit takes them where no linear run fits. The
// argument is in deep_series.cpp.
//
// Memory: 464 bytes an entry, one entry for every 16 iterations of the
// reference at the finest level and half as many at each level above it:
// about 58 bytes an iteration of the reference (58 MB at the limit
// 1,000,000). It is built the first time a frame needs it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/extended.h"
#include "render/deep/deep_skip.h"

namespace vorlune {

inline constexpr int kSeriesDegree = 4;
// The share of its linear part a run's remainder may reach where a point
// takes it, a pass (as TSkipTable::kShares for the linear runs): [0] for the
// first pass where it runs in 80-bit (below steps of 2^-900; the pass in
// double takes no series runs: between runs it would step its points in
// scalar code, where its vectors are far faster), [1] for the pass in 80-bit
// after double.
inline constexpr Extended kSeriesShares[TSkipTable::kPasses] = {0x1p-40L, 0x1p-50L};

// One run of 2^k steps from reference index m, over the disc |D| <= rho =
// 2^rhoExp. In s = D / rho: a state whose perturbation D at m has |D| <= t
// <= rho, for a point with offset |dc| <= DMax, has, 2^k steps on,
//   |D' - (sum_{i=1..N} alpha_i s^i + b dc)| <= sum_{k=0..N+1} eps_k tau^k,
// tau = t / rho, and every test of the definition at the states m .. m + 2^k
// - 1 finds it inside. mag[0] >= |b|, mag[i] >= |alpha_i|. alpha_1 and b
// are held to 128 bits (a low part beside each, within 2^-64 of the high
// one, as TSkipEntry's A and B): a point takes the high parts alone.
struct TSeriesRun {
    static constexpr int N = kSeriesDegree;
    Extended ax[N + 1] = {}, ay[N + 1] = {};  // alpha_i at [i]; [0] unused
    Extended bx = 0, by = 0;
    Extended ax1Lo = 0, ay1Lo = 0, bxLo = 0, byLo = 0;
    Extended mag[N + 1] = {};
    Extended eps[N + 2] = {};
    // How far from the reference (in t) a state may lie for the run to be
    // chosen, a pass: out to where the remainder reaches kSeriesShares of
    // the linear part (mag_1 tau + mag_0 DMax). A choice, as for TSkipEntry:
    // any state in the disc keeps the counts exact.
    Extended reach[TSkipTable::kPasses] = {-1, -1};
    int rhoExp = 0;
    bool valid = false;
    bool Valid() const { return valid; }

    // The bound at tau (0 <= tau <= 1), rounded up; with `drop` 0 .. N + 1,
    // without that term.
    Extended Remainder(Extended tau, int drop = -1) const;
};

class TSeriesTable {
public:
    static constexpr int kBaseLevel = TSkipTable::kBaseLevel;
    static constexpr int kMaxLevel = TSkipTable::kMaxLevel;
    // A single step's disc: rho <= kTheta |2 w_m|, a power of two.
    static constexpr Extended kTheta = 0x1p-4L;

    // For offsets |dc| <= dMax and steps' roundings g, as TSkipTable; with
    // the series faults of `faults` (deep_skip.h). Gives up once `stop` is
    // set (Stopped, and no run).
    TSeriesTable(const TSkipReference& ref, Extended dMax, Extended g, const TSkipFaults& faults = {},
                 const std::atomic<bool>* stop = nullptr);

    bool Stopped() const { return FStopped; }
    size_t MemoryBytes() const;

    // The longest run from index m of at most `steps` steps that reaches t
    // in the pass `pass`, or nullptr; runs start at the indices 1 + j 2^k.
    const TSeriesRun* Find(std::int32_t m, std::int32_t steps, Extended t, int pass, int* level = nullptr) const {
        return FindRun(FLevels, m, steps, t, [pass](const TSeriesRun& e) { return e.reach[pass]; }, level);
    }

    const std::vector<TSeriesRun>& Level(int k) const { return FLevels[static_cast<size_t>(k - kBaseLevel)]; }
    int Levels() const { return static_cast<int>(FLevels.size()); }

    static TSeriesRun Single(const TSkipReference& ref, std::int32_t m, Extended g);
    static TSeriesRun Merge(const TSeriesRun& x, const TSeriesRun& y, Extended dMax);

private:
    TRunLevels<TSeriesRun> FLevels;
    bool FStopped = false;
};

// The state `run` takes from `s` (t = |dx| + |dy| + e within its disc), for
// a point with offset (cx, cy) as held in 80-bit and d >= |dc|: the new
// offset and its bound. With `drop` one term of the new bound is left out,
// for the tests: 0 the carried bound, 1 the remainder, 2 the evaluation's
// roundings, 3 those of b dc and dc's own.
TSkipState TakeSeries(const TSeriesRun& run, const TSkipState& s, Extended cx, Extended cy, Extended d,
                      int drop = -1);

}  // namespace vorlune
