// A map given as deep-zoom users share a place: its centre and its span as
// decimal text of any length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "maps/zoom_prm.h"

namespace vorlune {

// The highest iteration limit of a deep map; an ordinary map keeps the
// program's limits.
inline constexpr std::int32_t kMaxDeepMaxIteration = 1000000;

// Whether the text is a decimal number as places are shared:
// [+-]digits[.digits][(e|E)[+-]digits], at least one digit before the
// exponent (".5" and "5." are numbers), an exponent of at most 8 digits.
bool IsDecimalNumber(std::string_view text);

struct TCentredPlace {
    std::optional<TZoomPrm> prm;
    std::string refusal;  // one line, when there is no map
};

// The map centred on re + i im, `span` wide, its lower-left corner at the
// centre less half the width and half the height (span x 320 / 384): R1 =
// re - span / 2, I1 = im - span x 5 / 12. Colours, separator and limit are
// `base`'s, MapNo -1.
//
// When the map this gives is ordinary (not deep by IsDeepExtent), R1, I1 and
// Span are the exact values of these expressions of the decimal numbers,
// each rounded once, correctly, to the 80-bit format. When it is deep, they
// are its place's nearest values and the place itself is made from the
// decimal text at the place's precision (TDeepPlace::FromCentre). Refused:
// a text that is no decimal number, a span that is not positive, a map whose
// corner or span lies beyond the 80-bit range, and a deep span too fine for
// the engine.
TCentredPlace ZoomPrmFromCentre(const TZoomPrm& base, std::string_view re, std::string_view im, std::string_view span);

}  // namespace vorlune
