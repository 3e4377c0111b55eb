// The place of a deep map: its lower-left corner and span held at a precision
// of their own, fine enough for a pixel step that 80-bit coordinates can no
// longer tell apart.
//
// A map is deep when its pixel step, Span / 384, lies below 2^-56 of its
// largest coordinate's magnitude (IsDeepExtent). There the 80-bit corner keeps
// at most 8 bits below the step, and the rounding of 383 repeated additions
// (half a unit of the last place each) can shift the last column by up to
// 383 / 2^9 of a step; a little further down, past about 2^-63, the step is
// below the coordinates' last place and the additions no longer move at all.
// Above the threshold a map stays an ordinary map, computed by the 80-bit
// loop exactly as before, so every map the program could make before keeps
// its picture.
//
// How a deep place hangs off a map: TZoomPrm::Deep, a shared pointer to an
// immutable TDeepPlace, null for every ordinary map. Copies of the record
// share the place (it is never changed in place; a new place is a new
// object); two records compare equal when their places hold the same values.
// The record's R1, I1 and Span then hold the nearest 80-bit values of the
// place (NearestR1 ...), so the map file, the readouts and the zoom-box
// geometry keep something sensible, while the picture is the place's.
//
// The precision P of a place (DeepPrecision): let ex be one more than the
// largest binary exponent of R1, I1 and Span (MPFR's exponents: |v| <
// 2^exp(v)), so that every corner and far edge lies below 2^ex in magnitude,
// and es that of Span, so Span >= 2^(es-1) and the step Span / 384 > 2^(es-10).
// At P = ex - es + 74 bits a coordinate's last place is at most 2^(ex-P) =
// 2^(es-74): 64 bits below the step's leading bit. Never less than 64, so
// that the 80-bit values of an ordinary map are held exactly.
//
// Numbers pass through text only as this file writes them: a value is
// "0", or a sign, "0x", hexadecimal digits of an odd integer M and "p" with a
// binary exponent E, standing for M x 2^E exactly (ValueText). Decimal input
// (centres and spans shared as text) is read by this file's own parser, never
// through the C library's locale, and rounded once, correctly, at P bits.
//
// MPFR lives behind this header; only maps/ and render/deep/ see it, through
// maps/deep_place_mpfr.h.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "maps/zoom_prm.h"
#include "platform/extended.h"

namespace vorlune {

struct TBoxRect;
struct TDeepNumbers;  // the three MPFR values, in maps/deep_place_mpfr.h

// The step of a map below 2^-56 of its largest coordinate (the corners and
// the far edges, in 80-bit arithmetic): the map is deep. Not for a span that
// is zero, negative or not finite.
bool IsDeepExtent(Extended r1, Extended i1, Extended span);
inline bool IsDeepExtent(const TZoomPrm& p) { return IsDeepExtent(p.R1, p.I1, p.Span); }

// The precision rule above: maxExp the largest binary exponent of R1, I1 and
// Span, spanExp that of Span (MPFR's convention, |v| < 2^exp).
int DeepPrecision(long maxExp, long spanExp);

// The most a place may hold: deep enough for every span the engine computes.
inline constexpr int kMaxDeepPrecision = 1 << 15;

class TDeepPlace {
public:
    // The 80-bit values, exactly, at `precision` bits (at least 64; more is
    // taken from DeepPrecision when 0 is given).
    static TDeepPlace FromExtended(Extended r1, Extended i1, Extended span, int precision = 0);

    // A place shared as decimal text: centre re + i im, `span` wide, the
    // lower-left corner at the centre less half the width and half the
    // height (span x 320 / 384). Each number is rounded once to the place's
    // precision, which follows from the span and the centre; every operation
    // after that is rounded at that precision. Nothing when a number is not
    // a decimal number ([+-]digits[.digits][e[+-]digits]) or the span is not
    // positive or is too fine for the engine.
    static std::optional<TDeepPlace> FromCentre(std::string_view re, std::string_view im, std::string_view span);

    // The exact text of ToText: "P R1 I1 Span", P in decimal, the others as
    // ValueText writes them. Nothing when the text is not of that form or a
    // value has more bits than P.
    static std::optional<TDeepPlace> FromText(std::string_view text);
    std::string ToText() const;

    TDeepPlace(const TDeepPlace& other);
    TDeepPlace(TDeepPlace&& other) noexcept;
    TDeepPlace& operator=(const TDeepPlace& other);
    TDeepPlace& operator=(TDeepPlace&& other) noexcept;
    ~TDeepPlace();

    int Precision() const;

    // The child that `box` (pixels of an imageW x imageH control showing
    // this place, rows counted downwards) stands for, by the products and
    // quotients of ChildZoomPrm in the same order, each rounded at the
    // child's precision (DeepPrecision of the child's extent).
    TDeepPlace Child(const TBoxRect& box, int imageW, int imageH) const;

    // The nearest 80-bit values, for the record's ordinary fields.
    Extended NearestR1() const;
    Extended NearestI1() const;
    Extended NearestSpan() const;

    // The threshold, taken on the place's own values.
    bool IsDeep() const;

    // Same precision and the same three values.
    bool operator==(const TDeepPlace& other) const;

    const TDeepNumbers& Numbers() const { return *F; }

    // One value as text, exactly (see above); the record file uses these.
    enum class TValue { R1, I1, Span };
    std::string ValueText(TValue which) const;

private:
    explicit TDeepPlace(int precision);
    std::unique_ptr<TDeepNumbers> F;
};

// A record for a place: the colours, limit and number of `base`, the place
// attached, and R1, I1, Span its nearest 80-bit values.
TZoomPrm WithDeepPlace(const TZoomPrm& base, const TDeepPlace& place);

// The child a box on `parent` stands for, at any depth: ChildZoomPrm's child
// when the parent is ordinary and the child is not deep; otherwise a deep
// child, from the parent's place (or its 80-bit values held exactly).
TZoomPrm ChildZoomPrmAnyDepth(const TZoomPrm& parent, const TBoxRect& box, int imageW, int imageH,
                              std::int32_t maxIteration);

}  // namespace vorlune
