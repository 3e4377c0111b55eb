// The counts of points that escape within a few iterations, taken from an
// orbit in double precision that carries a bound on its distance from the
// extended orbit of CalcPixel: where every escape test is decided beyond that
// bound, the count is CalcPixel's, bit for bit.
#pragma once

#include <cstdint>

#include "platform/extended.h"

namespace vorlune {

// The most iterations the screen follows a point for.
inline constexpr int kScreenIterations = 32;

// For the `n` points (cr[j], ci) of a row: sets counts[j] for every point
// whose count the screen proves, and lists the others' indices in `rest`,
// in order; returns how many it listed. A point is listed when its orbit
// has not escaped after kScreenIterations, when one of its escape tests
// lies too near the boundary for the bound to decide, or when it is not
// tried at all (inside the main cardioid or the period-2 disc with a limit
// beyond the screen's reach, in a block passed over, or with a coordinate
// beyond the double range).
int ScreenEscapes(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts, int* rest);

}  // namespace vorlune
