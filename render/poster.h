// Posters: one map computed at a higher resolution, W pixels wide, exactly as
// the program computes the map itself - the same level table and palette,
// coordinates by repeated addition in extended precision, the same exact fast
// path - only with the step Span / W. At W = 384 a poster is the map's image
// colour for colour.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "maps/zoom_prm.h"
#include "render/fast/fast_iteration.h"
#include "render/iteration.h"
#include "render/map_rows.h"

namespace vorlune {

inline constexpr int kMinPosterWidth = kMapWidth;  // 384: the map itself
inline constexpr int kMaxPosterWidth = 16384;
inline constexpr int kMaxSupersample = 4;

// W x 320 / 384 rounded to the nearest whole number, a half to the even one
// (387 gives 322.5, so 322; 393 gives 327.5, so 328), as the program rounds
// everywhere. Only widths of the form 6n + 3 fall on a half.
int PosterHeight(int width);

// The mean of `count` colour bytes whose sum is `sum`, rounded to the nearest
// whole number, a half to the even one (2 + 3 -> 2, 3 + 4 -> 4). Never goes
// outside the bytes averaged.
std::uint8_t AverageByte(unsigned sum, unsigned count);

// What every line of one poster shares, computed once and then only read, so
// that any number of threads compute lines from it at the same time. Its
// points and counts are those of the map's TMapRows (render/map_rows.h): the
// exact fast path for an ordinary map, the deep engine for a deep one.
class TPosterPlan {
public:
    // `width` within kMinPosterWidth..kMaxPosterWidth, `supersample` 1..4.
    // The colours are the map's palette, or `rgb` (256 x red, green, blue)
    // when given: a flight's frame between two maps mixes their palettes.
    // A deep map's plan computes its level base when the map has none; once
    // `stop` is set that gives up, and every line then fails (stopped).
    TPosterPlan(const TZoomPrm& prm, int width, int supersample, const std::uint8_t* rgb = nullptr,
                const std::atomic<bool>* stop = nullptr);

    int Width() const { return FRows->Width(); }
    int Height() const { return FRows->Height(); }
    int Supersample() const { return FRows->Supersample(); }
    // The rows' computation, ordinary or deep.
    const TMapRows& Rows() const { return *FRows; }
    bool IsDeep() const { return FRows->IsDeep(); }

    // An ordinary map's distance between neighbouring points along both
    // axes: Span / (Width x Supersample), one extended division; and the
    // real coordinate of point column j (0 = left edge) and imaginary
    // coordinate of point row i (0 = bottom edge) of the picture Supersample
    // times as wide: j and i additions of the step.
    Extended Step() const { return FRows->Step(); }
    const Extended& PointR(int j) const { return FRows->PointR(j); }
    const Extended& PointI(int i) const { return FRows->PointI(i); }
    int PointColumns() const { return FRows->PointColumns(); }
    int PointRows() const { return FRows->PointRows(); }

    // An ordinary map's limit as the fast path takes it.
    std::uint16_t Limit() const { return static_cast<std::uint16_t>(std::min<std::int32_t>(FRows->Limit(), 0xFFFF)); }
    std::uint8_t Level(std::int32_t count) const { return FRows->Level(count); }
    // Red, green and blue of a level, from the map's palette.
    const std::uint8_t* Rgb(int level) const { return &FRgb[static_cast<size_t>(level) * 3]; }
    // The 256 colours, red, green, blue each.
    const std::uint8_t* Palette() const { return FRgb.data(); }

    // Without supersampling every pixel is one of the palette's colours, so
    // a line is its levels, one byte a pixel, written as an indexed PNG: a
    // third of the bytes to compress, and files a half to a third the size
    // of the same picture in red, green and blue. Averaged colours are not
    // in the palette, so a supersampled line is red, green, blue a pixel.
    bool Indexed() const { return Supersample() == 1; }
    size_t LineBytes() const { return static_cast<size_t>(Width()) * (Indexed() ? 1 : 3); }

private:
    std::shared_ptr<const TMapRows> FRows;
    std::array<std::uint8_t, 256 * 3> FRgb{};
};

// A thread's own buffers for ComputePosterLine, sized at its first line, and
// its row counter, which learns from the lines it computed before.
struct TPosterScratch {
    TFastRowCounter rows;
    std::vector<std::int32_t> counts;
    std::vector<std::uint16_t> sums;  // at most 16 x 255 per byte
};

// Line `line` of the picture (0 = top, as a PNG is written) into `out`,
// plan.LineBytes() bytes: the levels of the Width pixels when the plan is
// Indexed, else their red, green and blue. With Supersample K each pixel is
// the mean of the colours of its K x K points, byte by byte (AverageByte).
// Gives up between pieces of a few thousand points once `stop` is set, and
// then returns false with `out` incomplete.
bool ComputePosterLine(const TPosterPlan& plan, int line, TPosterScratch& scratch, std::uint8_t* out,
                       const std::atomic<bool>* stop = nullptr);

// A line as ComputePosterLine gives it, in red, green and blue (3 x Width).
void PosterLineToRgb(const TPosterPlan& plan, const std::uint8_t* line, std::uint8_t* rgb);

// Receives the lines in order from the top, one call at a time; false stops
// the computation (a failed write).
using PosterLineSink = std::function<bool(const std::uint8_t* line)>;

// How a poster is computed by several threads.
struct TPosterRun {
    unsigned jobs = 1;
    // Set from outside (Ctrl+C): the threads stop within a piece of a line.
    const std::atomic<bool>* stop = nullptr;
    // Lines computed so far, for a progress display.
    std::atomic<int>* linesDone = nullptr;
    // Called about every `tickMs` milliseconds on the calling thread while
    // the lines are computed.
    std::function<void()> tick;
    int tickMs = 200;
};

// Computes every line on run.jobs threads and hands them to `sink` top to
// bottom. The lines are dealt out one at a time from a shared counter, so a
// thread that drew cheap lines simply takes more and all finish together.
// The thread that completes the line the sink waits for passes it on, with any
// lines below it that are already done; the others keep computing meanwhile.
// At most a small window of lines (a few per thread) is held at once: a thread
// that runs that far ahead of the sink waits, so memory stays bounded however
// tall the poster. Returns true when every line reached the sink; false when
// it was stopped or the sink failed.
bool RenderPosterLines(const TPosterPlan& plan, const TPosterRun& run, const PosterLineSink& sink);

// The number of lines RenderPosterLines holds at most for `threads` threads.
int PosterWindowLines(unsigned threads, int height);

}  // namespace vorlune
