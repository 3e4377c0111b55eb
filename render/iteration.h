// Escape-time iteration: the count of one point, the level table, and the
// row-by-row computation of a map in 80-bit extended precision.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "maps/zoom_prm.h"
#include "render/bmp256.h"

namespace vorlune {

inline constexpr std::int32_t kMinMaxIteration = 1;
inline constexpr std::int32_t kMaxMaxIteration = 5000;

// Iterates z <- z^2 + c from 0 while |z|^2 < 100; returns the iterations done,
// 0 to limit. Every operation is rounded to the extended format.
std::int32_t CalcPixel(const Extended& cr, const Extended& ci, std::uint16_t limit);

// The limit a map is computed with. Only a hand-edited map file carries a
// limit outside 1..5000; it is computed with the nearest of the two, while the
// map keeps the value it was given.
std::int32_t EffectiveMaxIteration(std::int32_t maxIteration);

// The state of a computation under way (one map, one row per call).
struct TScanState {
    std::int32_t FScanMaxIteration = 0;
    Extended FScanR = 0;     // left edge: every row starts again from it
    Extended FScanI = 0;     // imaginary coordinate of the row computed next
    Extended FScanStep = 0;  // Span / 384 along both axes
    std::array<std::uint8_t, kMaxMaxIteration + 1> FLevelTable{};
    std::int32_t FScanRow = 0;  // the row computed next, 0 = bottom
};

void BuildLevelTable(std::int32_t maxIteration, std::array<std::uint8_t, kMaxMaxIteration + 1>& table);

// Sets the limit, corner, step and level table; FScanRow is set to 0.
void PrepareScan(TScanState& state, const TZoomPrm& prm);

// Coordinates by repeated addition, the rule the images are made by: points[0]
// is `start` and each next point the one before plus `step`, one rounded
// extended addition, never start plus a multiple of the step, whose last bits
// differ. A map's columns run so from its left edge and its rows from its
// bottom edge; a poster's the same way at its finer step.
void AxisPoints(const Extended& start, const Extended& step, Extended* points, size_t count);

// Computes row state.FScanRow into bmp.Bits and advances FScanI by one step.
// FScanRow itself is left for the caller to advance. Uses the exact shortcuts
// of render/fast/fast_iteration.h.
void ComputeRow(TScanState& state, TBmp256& bmp);

// The same row with CalcPixel, one pixel after the other: the reference the
// fast path is tested and measured against.
void ComputeRowPlain(TScanState& state, TBmp256& bmp);

// The counts of `n` points of one row (real coordinates cr[0..n), imaginary
// ci), as CalcRowCounts gives them.
using RowCounts = void (*)(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts);

// The same row with `rowCounts`.
void ComputeRowWith(TScanState& state, TBmp256& bmp, RowCounts rowCounts);

}  // namespace vorlune
