// Exact shortcuts of the escape-time iteration: every count is bit for bit the
// count of CalcPixel, only reached with less work.
#pragma once

#include <cstdint>

#include "platform/extended.h"

namespace vorlune {

// CalcPixel with exact cycle detection (Brent): the orbit is a function of the
// pair (x, y) alone, so once that pair repeats bit for bit the point can never
// escape and its count is the limit.
std::int32_t CalcPixelBrent(const Extended& cr, const Extended& ci, std::uint16_t limit);

// The counts of `n` points of one row (real coordinates cr[0..n), imaginary
// ci), two pixels in flight at a time so that the floating-point unit works on
// two independent chains of operations.
void CalcRowCounts(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts);

// CalcRowCounts with cycle detection alone: the fast path before the trap
// proofs, for comparison.
void CalcRowCountsBrent(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts);

}  // namespace vorlune
