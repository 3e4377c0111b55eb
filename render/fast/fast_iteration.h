// Exact shortcuts of the escape-time iteration: every count is bit for bit the
// count of CalcPixel, only reached with less work.
#pragma once

#include <cstdint>

#include "platform/extended.h"

namespace vorlune {

// The counts of `n` points of one row (real coordinates cr[0..n), imaginary
// ci), two pixels in flight at a time so that the floating-point unit works on
// two independent chains of operations.
void CalcRowCounts(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts);

}  // namespace vorlune
