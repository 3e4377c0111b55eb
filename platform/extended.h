// The 80-bit extended real of every map coordinate and of the iteration.
#pragma once

#include <limits>

namespace vorlune {

// x87 double-extended: a 64-bit significand. Every image depends on rounding
// each operation to exactly this format, so a platform whose long double is
// anything else must not build rather than draw other images.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64, "long double must be the x87 80-bit double-extended format");
static_assert(std::numeric_limits<Extended>::is_iec559);

}  // namespace vorlune
