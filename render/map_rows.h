// One entry for the rows of a map, whatever its kind: the window's scan,
// cache files, posters, reliefs and flights all ask a TMapRows for a row's
// counts and levels, and it chooses the computation. An ordinary map goes
// through the exact 80-bit fast path (render/fast/fast_iteration.h) with coordinates by
// repeated extended addition, bit for bit as ComputeRow gives them; a deep
// map (one with a place, TZoomPrm::Deep) through the deep engine
// (render/deep/deep_engine.h) over a frame of the same geometry at the
// place's precision.
//
// Geometry: a frame W pixels across and H high, each pixel K x K points
// (supersampling); the points are those of the picture K times as wide, step
// Span / (W x K) along both axes, columns summed from the left edge and rows
// from the bottom edge. W = 384, H = 320, K = 1 is the map itself.
//
// Levels: level = (count - base) x 255 div (limit - base), 255 at the limit,
// 0 at or below the base. An ordinary map's base is 0, which is its level
// table ((count x 255) div limit) exactly. A deep map's base is the least
// count of the map (DeepLevelBase): kept with the map (TZoomPrm::LevelBase,
// in the exact record), computed here when the map does not know it yet; a
// program that keeps the map takes it with SetLevelBase(prm, LevelBase()),
// so that the next save writes it into the record.
//
// Built once, then only read: any number of threads may ask for rows of one
// TMapRows at the same time; the fast path's per-thread state is the calling
// thread's own (thread-local) unless the caller hands a counter of its own
// (TFastRowCounter, one per thread or poster job), nothing of a caller's is
// needed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "maps/zoom_prm.h"

namespace vorlune {
class TFastRowCounter;
}

namespace vorlune {

class TDeepFrame;

// The limit a map is computed with: an ordinary map's within 1 to 5000
// (EffectiveMaxIteration), a deep map's within 1 to 1,000,000.
std::int32_t MapLimit(const TZoomPrm& prm);

// The level base a map's rows are coloured with: the one it knows for its
// limit; else, for a deep map, DeepLevelBase of its place (a computation of
// the map's border: call it where that may take a while; at the limit
// 1,000,000 seconds); 0 for an ordinary map. -1 when `stop` was set before
// the border was done.
std::int32_t MapLevelBase(const TZoomPrm& prm, const std::atomic<bool>* stop = nullptr);

// Gives a deep map that does not know its level base for its limit the base
// MapLevelBase computes; true when it was computed (not when stopped).
// Ordinary maps are left alone.
bool EnsureLevelBase(TZoomPrm& prm, const std::atomic<bool>* stop = nullptr);

// Level of a count by the rule above.
std::uint8_t MapLevel(std::int32_t count, std::int32_t base, std::int32_t limit);

class TMapRows {
public:
    // `width` and `height` at least 1, `supersample` 1 to 4. A deep map's
    // frame is built here: its reference orbit (and, when the map does not
    // know it, its level base) is computed before the constructor returns,
    // which at a large limit takes a good part of a second, or seconds. The
    // frame's and the base's computations give up once `stop` is set: every
    // row then returns false at once (Stopped). A map's own frame (384 x 320
    // points) gives its base itself, so its reference is computed once.
    explicit TMapRows(const TZoomPrm& prm, int width = kMapWidth, int height = kMapHeight, int supersample = 1,
                      const std::atomic<bool>* stop = nullptr);
    ~TMapRows();
    TMapRows(const TMapRows&) = delete;
    TMapRows& operator=(const TMapRows&) = delete;

    // Whether the deep engine computes `prm` in a frame `width` x
    // `supersample` points across: always for an ordinary map; for a deep one
    // while its step is one the engine reaches (DeepEngineReaches). Rows of
    // a frame out of its reach count 0 everywhere.
    static bool Computable(const TZoomPrm& prm, int width = kMapWidth, int supersample = 1);

    bool IsDeep() const { return FIsDeep; }
    // Stopped while it was built: it has no rows.
    bool Stopped() const { return FStopped; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Supersample() const { return FSupersample; }
    int PointColumns() const { return FWidth * FSupersample; }
    int PointRows() const { return FHeight * FSupersample; }
    std::int32_t Limit() const { return FLimit; }
    std::int32_t LevelBase() const { return FBase; }
    std::uint8_t Level(std::int32_t count) const {
        return FLevels[static_cast<size_t>(count < 0 ? 0 : count > FLimit ? FLimit : count)];
    }

    // The counts of point row `pointRow` (0 = bottom), all PointColumns()
    // of them. Gives up once `stop` is set (between pieces of a few thousand
    // points, or between points of a deep row) and then returns false.
    // With `counter`, an ordinary map's rows are counted by that thread's own
    // row counter (a poster job's), which learns from the rows it counted
    // before; without, by the calling thread's.
    bool PointRowCounts(int pointRow, std::int32_t* counts, const std::atomic<bool>* stop = nullptr,
                        TFastRowCounter* counter = nullptr) const;

    // The levels of pixel row `row` (0 = bottom), Width() bytes, for a
    // frame without supersampling (with it, the first of each pixel's
    // points). False when stopped.
    bool Row(int row, std::uint8_t* levels, const std::atomic<bool>* stop = nullptr) const;

    // An ordinary map's step and point coordinates (extended), for tests and
    // the poster's own checks; not for a deep map.
    Extended Step() const { return FStep; }
    const Extended& PointR(int j) const { return FPointR[static_cast<size_t>(j)]; }
    const Extended& PointI(int i) const { return FPointI[static_cast<size_t>(i)]; }

private:
    int FWidth, FHeight, FSupersample;
    std::int32_t FLimit = 1, FBase = 0;
    Extended FStep = 0;
    std::vector<Extended> FPointR, FPointI;  // ordinary maps
    std::unique_ptr<const TDeepFrame> FDeep;  // deep maps
    bool FIsDeep = false;
    bool FStopped = false;
    std::vector<std::uint8_t> FLevels;  // by count, 0 to the limit
};

}  // namespace vorlune
