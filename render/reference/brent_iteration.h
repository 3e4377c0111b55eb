// The fast path as it was before the trap proofs: exact cycle detection
// (Brent) alone, two pixels in flight on the x87 unit. The programs never run
// it; the tests check it against the plain loop and the benchmarks show what
// the proofs gain over it.
#pragma once

#include <cstdint>

#include "platform/extended.h"
#include "render/iteration.h"

namespace vorlune {

// CalcPixel with exact cycle detection (Brent): the orbit is a function of the
// pair (x, y) alone, so once that pair repeats bit for bit the point can never
// escape and its count is the limit.
std::int32_t CalcPixelBrent(const Extended& cr, const Extended& ci, std::uint16_t limit);

// The counts of `n` points of one row (real coordinates cr[0..n), imaginary
// ci) with cycle detection alone, two pixels in flight at a time so that the
// floating-point unit works on two independent chains of operations.
void CalcRowCountsBrent(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts);

// A map's row (as ComputeRow) through CalcRowCountsBrent.
void ComputeRowBrent(TScanState& state, TBmp256& bmp);

}  // namespace vorlune
