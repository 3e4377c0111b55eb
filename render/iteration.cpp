/*
 * Turns points of the plane into iteration counts and counts into the level bytes of a bitmap, one
 * row per call. PrepareScan fills the TScanState first; ComputeRowWith then reads it, gets the
 * counts from the function it is given and moves the imaginary coordinate on. ComputeRow and
 * ComputeRowPlain differ only in that function.
 */
#include "render/iteration.h"

#include <algorithm>

#include "render/fast/fast_iteration.h"

namespace vorlune {

std::int32_t CalcPixel(const Extended& cr, const Extended& ci, std::uint16_t limit) {
    Extended x = 0, y = 0, x2 = 0, y2 = 0;
    std::uint16_t count = 0;
    // The bailout test comes first, so the squares tested are the ones the
    // next iteration uses.
    while (!(x2 + y2 >= 100) && count < limit) {
        // y comes before x because it needs the old x, and x still uses the squares of the old
        // pair. With cr = 10 and ci = 0 the first pass gives x2 = 100, so the count is 1.
        y = (x * 2) * y + ci;
        x = (x2 - y2) + cr;
        x2 = x * x;
        y2 = y * y;
        ++count;
    }
    return count;
}

std::int32_t EffectiveMaxIteration(std::int32_t maxIteration) {
    return std::clamp(maxIteration, kMinMaxIteration, kMaxMaxIteration);
}

void BuildLevelTable(std::int32_t maxIteration, std::array<std::uint8_t, kMaxMaxIteration + 1>& table) {
    maxIteration = EffectiveMaxIteration(maxIteration);
    for (std::int32_t i = 0; i <= maxIteration; ++i) {
        // At limit 1000, count 500 gives 127500 / 1000 = 127, and only the limit itself reaches
        // 255. Entries above the limit keep what they held.
        table[static_cast<size_t>(i)] = static_cast<std::uint8_t>((i * 255) / maxIteration);
    }
}

void PrepareScan(TScanState& state, const TZoomPrm& prm) {
    state.FScanMaxIteration = EffectiveMaxIteration(prm.MaxIteration);
    state.FScanR = prm.R1;
    state.FScanI = prm.I1;
    state.FScanStep = PixelStep(prm);
    BuildLevelTable(state.FScanMaxIteration, state.FLevelTable);
    state.FScanRow = 0;
}

void AxisPoints(const Extended& start, const Extended& step, Extended* points, size_t count) {
    Extended x = start;
    for (size_t k = 0; k < count; ++k) {
        points[k] = x;
        x = x + step;
    }
}

void ComputeRowWith(TScanState& state, TBmp256& bmp, RowCounts rowCounts) {
    const auto limit = static_cast<std::uint16_t>(state.FScanMaxIteration & 0xFFFF);
    Extended cr[kMapWidth];
    AxisPoints(state.FScanR, state.FScanStep, cr, kMapWidth);
    std::int32_t counts[kMapWidth];
    rowCounts(cr, kMapWidth, state.FScanI, limit, counts);
    std::uint8_t* out = bmp.Bits.data() + static_cast<size_t>(state.FScanRow) * kMapWidth;
    for (int j = 0; j < kMapWidth; ++j) out[j] = state.FLevelTable[static_cast<std::uint16_t>(counts[j])];
    // The coordinate is a running sum, so rows must be computed in order from 0, with FScanRow
    // raised by one between calls.
    state.FScanI = state.FScanI + state.FScanStep;
}

void ComputeRow(TScanState& state, TBmp256& bmp) { ComputeRowWith(state, bmp, CalcRowCounts); }

namespace {

void PlainRowCounts(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts) {
    for (int j = 0; j < n; ++j) counts[j] = CalcPixel(cr[j], ci, limit);
}

}  // namespace

void ComputeRowPlain(TScanState& state, TBmp256& bmp) { ComputeRowWith(state, bmp, PlainRowCounts); }

}  // namespace vorlune
