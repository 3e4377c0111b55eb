// Flights: a zoom from the root of the tree down through every map on the way
// to one map, as a run of frames. The span halves every H seconds, F frames a
// second; each map of the path is shown exactly by one frame, and every frame
// is computed as a poster of its rectangle is.
//
// Between two maps A and B of the path the rectangle moves as the zoom that
// takes A onto B: that similarity keeps one point P in place, and the frame at
// span s has its corner at P + (A's corner - P) x s / A's span, both axes, all
// in extended precision. So the maps' corners lie on the path and the point
// under P does not move on the screen.
//
// Frame timing: the segment from A to B gets n = round(F x H x log2(A's span /
// B's span)) frames (at least one), and its k-th frame the span
// A's span x (B's span / A's span)^(k / n). The maps thus fall on frames
// exactly, at the price of a segment's zoom rate differing from the nominal
// one by at most half a frame's worth over the segment. A child whose span
// equals its parent's is reached by a plain shift of the corner over F x H
// frames; one wider than its parent by zooming out at the same rate.
//
// Between the maps, u = k / n: the iteration limit is A's and B's (each as it
// is computed: 1 to 5000, a deep map's up to 1,000,000) mixed geometrically,
// A^(1-u) x B^u rounded, so that it follows the zoom evenly in log-span;
// the palette is A's and B's mixed linearly, red, green and blue each at
// (1 - u) A + u B rounded. At a map (u = 0 or 1) both are that map's own, so
// the frame at 384 pixels is the map's image colour for colour.
//
// Deep maps: where A or B is deep, the frames' corners and spans come from
// the same zoom carried out in MPFR (render/deep/deep_path.h); a frame whose
// step is past the 80-bit wall is a deep frame, computed by the deep engine,
// and so is one whose limit is above an ordinary map's 5000 (the engine
// computes any depth); the others are ordinary frames at their nearest
// 80-bit values. The level
// base moves linearly from A's to B's (0 for an ordinary map, a deep map's
// own; render/map_rows.h), rounded, so the colours pass the wall evenly.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "maps/zoom_prm.h"

namespace vorlune {

inline constexpr int kMinFlightFps = 1;
inline constexpr int kMaxFlightFps = 120;
inline constexpr double kMinHalvingSeconds = 0.1;
inline constexpr double kMaxHalvingSeconds = 60.0;
// More frames than this (over three days at 30 frames a second) are refused.
inline constexpr long long kMaxFlightFrames = 10'000'000;

// One frame: its rectangle and limit (colour fields unused), and its palette.
struct TFlightFrame {
    TZoomPrm prm;
    std::array<std::uint8_t, 256 * 3> rgb{};
};

class TFlightPlan {
public:
    // `path`: the maps from the root down to the last, at least one.
    // `fps` within kMinFlightFps..kMaxFlightFps, `halvingSeconds` within
    // kMinHalvingSeconds..kMaxHalvingSeconds.
    TFlightPlan(std::vector<TZoomPrm> path, int fps, double halvingSeconds);

    // False when no flight can be made: a map whose span is not a positive
    // number (only a hand-edited map file has one), or more than
    // kMaxFlightFrames frames. Refusal() then says why.
    bool Valid() const { return FRefusal.empty(); }
    const std::string& Refusal() const { return FRefusal; }
    long long FrameCount() const { return FMapFrames.empty() ? 0 : FMapFrames.back() + 1; }

    // The frame at which map `index` of the path is shown exactly.
    long long MapFrame(size_t index) const { return FMapFrames[index]; }
    size_t MapCount() const { return FPath.size(); }
    const TZoomPrm& Map(size_t index) const { return FPath[index]; }

    // Frame `frame` (0 .. FrameCount() - 1). A deep map's level base is
    // computed the first time a frame needs it; once `stop` is set that
    // gives up, and the frame is left without a base of its own.
    TFlightFrame Frame(long long frame, const std::atomic<bool>* stop = nullptr) const;

private:
    // The level base of map `index` of the path: 0 for an ordinary map; a
    // deep map's own, computed once when the map does not know it.
    std::int32_t LevelBaseOf(size_t index, const std::atomic<bool>* stop) const;

    std::vector<TZoomPrm> FPath;
    mutable std::mutex FBasesLock;
    mutable std::vector<std::int32_t> FBases;
    std::vector<long long> FMapFrames;
    std::string FRefusal;
};

// The frame's file in a folder of frames: "frame_00042.png".
std::string FlightFrameName(long long frame);

}  // namespace vorlune
