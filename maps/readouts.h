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

// A deep map (current.Deep set) shows its place from its exact values; see
// DeepCornerTexts. Every other map reads as it always has.
TCurrentReadouts FormatCurrentReadouts(const std::string& title, const TZoomPrm& current, Extended rootSpan,
                                       int nestLevel, int width = kMapWidth, int height = kMapHeight);

// ---- Deep maps -------------------------------------------------------------
// A deep map's corners are written with as many decimals as set its pixels
// apart: the least d with 10^-d <= Span / width, so two points a pixel step
// apart never read alike. Correctly rounded from the exact values, a half to
// even. When such a number is longer than the room of its label (kDeepRoom
// characters between the brackets), its middle goes: the leading digits,
// "...", then the digits from the first one where the two corners of its
// axis differ. The digits left out are shared by both corners of the axis
// (and so by all four corners), and the digits shown last are those that
// tell the corners - and the pixels - apart. All four numbers are padded on
// the left to one width, at least 19, so the labels line up.
inline constexpr int kDeepRoom = 27;
// Least number of leading characters kept before "..." when the corners
// differ early (the axis crosses a run of nines, -0.7999... to -0.8000...).
inline constexpr int kDeepLeastHead = 6;

struct TDeepCorners {
    std::string R1, I1, R2, I2;  // between the brackets
    int Decimals = 0;            // d above
    // The whole numbers, every digit, for whoever wants them all.
    std::string FullR1, FullI1, FullR2, FullI2;
};
TDeepCorners DeepCornerTexts(const TZoomPrm& deep, int width = kMapWidth, int height = kMapHeight,
                             int room = kDeepRoom);

// A number in exponent form in exactly `width` characters where it can
// ("3.0000000000000e-30", "1.234567890123e+100": as many digits as the
// exponent leaves room for, at least two after the point), for the span and
// the magnification of a deep map.
std::string FormatExponentNumber(Extended value, int width);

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
