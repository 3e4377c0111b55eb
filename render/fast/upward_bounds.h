// Upper bounds in double for the proofs that an orbit never escapes, shared
// by the disc traps, the linearising traps and the finder's quick tests
// (and one rough logarithm, for estimates that decide no proof).
#pragma once

#include <cmath>

#include "platform/extended.h"

namespace vorlune {

// Every bound is a sum, product or square root of non-negative upper
// bounds, each passed through Up: rounding to nearest loses at most 2^-53
// relative (plus 2^-1075 absolute below the normal range) per operation,
// and the extended differences and the conversion to double that AbsUp
// takes in add a few more such roundings; Up's relative
// 2^-49 is more than all of them together, and its absolute 2^-1000 more
// than any absolute loss of a subnormal result in either format. A value
// beyond the double range becomes infinite and a failed check.
inline constexpr double kUp = 1.0 + 0x1p-49;
inline constexpr double kTiny = 0x1p-1000;
inline double Up(double v) { return v * kUp + kTiny; }
inline double AddUp(double a, double b) { return Up(a + b); }
inline double MulUp(double a, double b) { return Up(a * b); }
inline double AbsUp(const Extended& v) { return Up(std::fabs(static_cast<double>(v))); }
inline double NormUp(double ax, double ay) { return Up(std::sqrt(AddUp(MulUp(ax, ax), MulUp(ay, ay)))); }
// |a - b| from above, in one go: the two extended differences, their
// conversion to double and the five double operations lose at most about
// 7 x 2^-53 relative together (every term is non-negative), far less than
// the final factor's 2^-48. Squares of tiny differences underflow (a
// difference of 2^-600 squares to nothing): the 2^-1000 inside the root
// covers them, the one outside the rest.
inline double DistanceUp(const Extended& ax, const Extended& ay, const Extended& bx, const Extended& by) {
    const double dx = static_cast<double>(ax - bx), dy = static_cast<double>(ay - by);
    return std::sqrt(dx * dx + dy * dy + 0x1p-1000) * (1 + 0x1p-48) + kTiny;
}

// |a - b|^2 from above, as DistanceUp without the square root.
inline double SquaredDistanceUp(const Extended& ax, const Extended& ay, const Extended& bx, const Extended& by) {
    const double dx = static_cast<double>(ax - bx), dy = static_cast<double>(ay - by);
    return (dx * dx + dy * dy) * (1 + 0x1p-48) + kTiny;
}

// Every trap lies within |z| <= kMaxModulus: its squares then add to at most
// 98.01 (1 + u)^2 after rounding, and the escape test never holds.
inline constexpr double kMaxModulus = 9.9;

// The natural logarithm within some 6 %, for estimates: log2 of the
// significand taken as linear between 1/2 and 1.
inline double RoughLog(double v) {
    int exponent;
    const double significand = std::frexp(v, &exponent);
    return (exponent + 2 * significand - 2) * 0.6931471805599453;
}

}  // namespace vorlune
