// A deep place's values as decimal text, for people: the corners with as
// many digits as set the place's pixels apart, in the form the map file
// gives 80-bit values (a blank or a minus sign, d.ddd...E, the exponent's
// sign and at least four digits). Correctly rounded, without the process
// locale.
#pragma once

#include <string>

#include "maps/deep_place.h"

namespace vorlune {

// `digits` significant digits (at least 1) of one of the place's values,
// rounded to nearest.
std::string DeepDecimalText(const TDeepPlace& place, TDeepPlace::TValue which, int digits);

// The significant digits a corner needs so that the coordinates of
// neighbouring pixels of the place's 384-wide map read differently: the
// decimal digits from the largest coordinate's magnitude down to the pixel
// step, two more; at least 15.
int DeepPixelDigits(const TDeepPlace& place);

}  // namespace vorlune
