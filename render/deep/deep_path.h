// The geometry of a flight's frames between two maps when one of them at
// least is deep: the same zoom as between ordinary maps (render/flight.h),
// carried out in MPFR at the places' precision instead of in 80-bit, so that
// the path goes on below the 80-bit wall without a seam and every machine
// finds the same frames.
//
// Between places A and B at the share u = k / n of the way: with r = B's
// span / A's span, the zoom keeps P = (B's corner - r x A's corner) / (1 - r)
// in place, the frame's span is A's span x r^u and its corner P + (A's corner
// - P) x r^u, both axes. Equal spans: the corner moves straight, A + (B - A)
// x u. Every operation is rounded to nearest at the working precision (64
// bits more than the finer place's), so the errors stay far below the
// finest frame's step; the frame's values are then rounded to the precision
// its own extent needs (DeepPrecision).
#pragma once

#include "maps/deep_place.h"

namespace vorlune {

// Frame k of the n frames from `a` (k = 0) to `b` (k = n), 0 < n.
TDeepPlace DeepPathFrame(const TDeepPlace& a, const TDeepPlace& b, long long k, long long n);

}  // namespace vorlune
