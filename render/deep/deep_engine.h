// The counts of deep maps: a frame of W x H points over a deep place,
// computed by perturbation against one reference orbit with a proven error
// bound, and by the definition itself where the bound cannot decide.
//
// The definition. Point (j, i) of a W x H frame (j from the left, i from the
// bottom) lies at c = (R1 + step + ... + step, I1 + step + ... + step), j and
// i additions of step = Span / W, every one rounded to nearest at the place's
// precision P, as an ordinary map's points come by repeated 80-bit addition.
// Its count is CalcPixel's loop - the same formulas in the same order, the
// same test x2 + y2 >= 100 before each iteration - run in MPFR at P + 64
// bits, every operation rounded to nearest. Every machine gives the same
// count; the engine gives exactly it (render/deep/README.md and the argument
// in deep_engine.cpp).
//
// A frame is built once (the reference orbit, the points' offsets) and then
// only read: rows may be computed on any number of threads at once.
//
// Memory: the reference orbit costs 96 bytes an iteration (its values in
// double, double-double and 80-bit, with bounds from its modulus), up to its
// escape or the limit: at most 96 MB at the limit 1,000,000; the points'
// coordinates W + H MPFR numbers of P bits, and 32 bytes more for each of
// their offsets; the skipping stage's table about 30 bytes an iteration of
// the reference (deep_skip.h): 126 MB in all at the limit 1,000,000. The
// last reference computed and its table stay held after its frames are gone,
// for the next frame that can share them (a zoom's frames near one
// nucleus), until another takes their place: at most that much again.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "maps/deep_place.h"

namespace vorlune {

// Deep maps take limits up to this.
inline constexpr std::int32_t kMaxDeepLimit = 1000000;

// The finest step the engine computes: 2^kMinDeepStepExp (about 1e-4817,
// spans of about 1e-4814 at 384 pixels). Below it the 80-bit format's
// exponent no longer holds the offsets with room for their error bounds.
inline constexpr long kMinDeepStepExp = -16000;

// Whether the engine computes `place` at `width` points a row.
bool DeepEngineReaches(const TDeepPlace& place, int width);

// Faults put in on purpose and stages taken apart, for the tests alone (the
// program never passes any): they may leave more points to the later stages,
// never give another count - all but noBound, which drops the error bound
// and so gives wrong counts where a test comes close, for the tests to show
// that they would see an unsound bound.
struct TDeepFaults {
    bool noRebase = false;   // never rebase where the orbit comes near 0
    bool halfRoom = false;   // the bound may take only half a test's room
    bool noBound = false;    // the bound taken as 0 in every stage (only e <= 1 checked)
    int firstStage = 0;      // 1: start in 80-bit, 2: in double-double, 3: the definition
    bool narrow = false;     // the vector stages one point after the other
    bool noNucleus = false;  // the reference at the centre, without Newton
    bool noSkip = false;     // every iteration of every point computed (no skipping stage)
    // Faults in the skipping stage's table (TSkipFaults in deep_skip.h).
    bool skipRadiusTwice = false;
    int skipDropTerm = -1;
    int skipDropFromBound = -1;
    bool seriesRadiusTwice = false;
    int seriesDropTerm = -1;
    int seriesDropFromBound = -1;
    // The series runs tried in the skipping stage's first pass too, not only
    // in its pass in 80-bit (so that every grid's points go through them).
    bool seriesInFirstPass = false;
    // The double stage's steps with fused multiply-adds (1; in software where
    // the processor has none), without them (-1), or as the processor has
    // them (0).
    int fusedMultiplyAdd = 0;
};

// How the points of a computation were decided: [0] by the perturbation in
// double, [1] in 80-bit, [2] in double-double, [3] by the definition, [4] by
// the skipping stage, which runs first. (The others run in the order double,
// double-double, definition where the step allows pairs, else double, 80-bit,
// definition.) And in the skipping stage: the iterations it skipped, those it
// computed one at a time, and those of the points it left to the other
// stages (which compute them again); of those skipped, the ones the series
// runs took (deep_series.h).
// And, for the tests, a digest of the double and pair stages' lanes as they
// decided them (each point's n, m, result and the bits of its offset and
// bound, summed over the points; the pair stage's also where it runs after
// the skipping stage): without the skipping stage their vector loops and
// their steps one point after the other give the same, bit for bit (away
// from underflow, where a product's error flushed to 0 may differ within
// the bound's eta).
struct TDeepStageCounts {
    std::array<std::int64_t, 5> points{};
    std::int64_t skipped = 0, stepped = 0, leftAt = 0;
    std::int64_t series = 0;  // of the iterations skipped, those the series runs took
    std::uint64_t lanes = 0;
    void Add(const TDeepStageCounts& o) {
        for (size_t k = 0; k < points.size(); ++k) points[k] += o.points[k];
        skipped += o.skipped;
        series += o.series;
        stepped += o.stepped;
        leftAt += o.leftAt;
        lanes += o.lanes;
    }
};

struct TDeepFrameData;  // render/deep/deep_engine.cpp

class TDeepFrame {
public:
    // W x H points over `place` (step Span / W), counts up to `limit`
    // (1 to kMaxDeepLimit). The place must be one DeepEngineReaches.
    // Gives up once `stop` is set (it looks at it every thousand or so
    // iterations of the nucleus's search and the reference orbit): the frame
    // is then Stopped and has no rows.
    TDeepFrame(const TDeepPlace& place, int width, int height, std::int32_t limit, TDeepFaults faults = {},
               const std::atomic<bool>* stop = nullptr);
    ~TDeepFrame();
    TDeepFrame(const TDeepFrame&) = delete;
    TDeepFrame& operator=(const TDeepFrame&) = delete;

    int Width() const;
    int Height() const;
    std::int32_t Limit() const;
    // The reference orbit's iterations held (its escape or the limit).
    std::int32_t ReferenceLength() const;
    // Whether the reference lies at a nucleus Newton found in the frame.
    bool ReferenceAtNucleus() const;
    // Whether the skipping stage runs (its table was built).
    bool Skips() const;
    // The stop came while it was built: CalcDeepRowCounts returns false.
    bool Stopped() const;
    size_t MemoryBytes() const;

    const TDeepFrameData& Data() const { return *F; }

private:
    std::unique_ptr<TDeepFrameData> F;
};

// The counts of point row `row` (0 = bottom), all W columns, into `counts`.
// Thread-safe on one frame. With `stages`, adds how its points were decided.
// Gives up between points once `stop` is set, and then returns false; false
// at once on a Stopped frame.
bool CalcDeepRowCounts(const TDeepFrame& frame, int row, std::int32_t* counts, TDeepStageCounts* stages = nullptr,
                       const std::atomic<bool>* stop = nullptr);

// Lets go of the reference kept for the next frame (see Memory above): the
// next frame computes its own. For benchmarks, and for a program that is
// done with deep maps for a while.
void ReleaseKeptDeepReference();

// The count of one point by the definition alone (the engine's last stage).
std::int32_t DeepDefinitionCount(const TDeepFrame& frame, int row, int column);

// ---- levels ------------------------------------------------------------------
// With (count x 255) div limit a deep map at the limits it needs would show a
// dozen levels. A deep map's level rule therefore starts its ramp at a base,
// the least count of the map: level = (count - base) x 255 div (limit -
// base), 255 for the points that reach the limit, 0 for a count at or below
// the base. The base is part of the map (kept in its record beside the place),
// so that posters and later computations colour the same counts alike.
std::uint8_t DeepLevel(std::int32_t count, std::int32_t base, std::int32_t limit);

// The base for a map: the least count on the border of its 384 x 320 frame.
// Outside the set the escape time falls away from the set, and the least of
// it over a rectangle lies on its border (to within one count), so the base
// is known before any row is shown; a count below it takes level 0. Gives up
// between points once `stop` is set, and then returns -1.
std::int32_t DeepLevelBase(const TDeepPlace& place, std::int32_t limit, const std::atomic<bool>* stop = nullptr);
// The same over a map's frame already built (kMapWidth x kMapHeight points
// of the place at the map's limit), so that its reference is not computed a
// second time. -1 as well for a Stopped frame, or one of another size.
std::int32_t DeepLevelBase(const TDeepFrame& frame, const std::atomic<bool>* stop = nullptr);

}  // namespace vorlune
