// The texts of the nine readouts of the current map: title, corners, span,
// magnification, nest level and iteration limit, in their fixed formats.
#pragma once

#include <string>

#include "maps/zoom_prm.h"

namespace vorlune {

struct TCurrentReadouts {
    std::string Title, R1, I1, R2, I2, Span, Mag, NestLevel, MaxIter;
};

// What the labels show before the first update; they mark the labels' widths.
TCurrentReadouts PlaceholderReadouts();

TCurrentReadouts FormatCurrentReadouts(const std::string& title, const TZoomPrm& current, Extended rootSpan,
                                       int nestLevel, int width = kMapWidth, int height = kMapHeight);

// Fixed-point text right-aligned in `width` characters (wider when needed)
// with `decimals` digits after the point. The value is first rounded to at
// most 18 significant digits; digit positions beyond the 18th print as 0.
// `thousands` groups the integer digits by three with ",".
std::string FormatReadoutNumber(Extended value, int width, int decimals, bool thousands);

// The title as the title readout shows it: up to 12 bytes of its code page
// 932 form unchanged; a longer one cut after 14 bytes and followed by "...".
// A two-byte character is never split: when the 14th byte would be the first
// half of one, the cut falls before that character.
std::string ShortTitle(const std::string& title);

}  // namespace vorlune
