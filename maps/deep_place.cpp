/*
 * Builds, compares and stores the corner and span of a deep map as MPFR numbers. A place starts
 * from 80-bit values, a decimal centre, its own exact text or a box on a parent place. Except when
 * a precision is given, the magnitudes are found first, the precision follows from them, and the
 * values are then set or computed at that precision. WithDeepPlace attaches the finished place to
 * a map record, and ChildZoomPrmAnyDepth decides whether a zoomed map needs one.
 */
#include "maps/deep_place.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "maps/deep_place_mpfr.h"
#include "maps/zoom_geometry.h"

namespace vorlune {

namespace {

// Decimal exponents beyond this are refused: 10^-100000 is far below any
// span the engine computes, and the rational they make stays small.
constexpr long kMaxDecimalExponent = 100000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A signed decimal integer of at most a few digits, in full.
bool ParseExponent(std::string_view text, long& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars reads a minus sign but not a plus, so a plus is stepped over first.
    if (*first == '+') ++first;
    if (first == last) return false;
    const auto [end, ec] = std::from_chars(first, last, value);
    // An exponent too large for a long shows in ec, and trailing characters leave end short of
    // last.
    return ec == std::errc() && end == last;
}

// The largest binary exponent among the non-zero values, and `fallback`
// when all are zero.
long MaxExp(std::initializer_list<mpfr_srcptr> values, long fallback) {
    long e = fallback;
    bool any = false;
    for (mpfr_srcptr v : values) {
        // Zero has no exponent to read, so it must not take part in the maximum.
        if (!mpfr_regular_p(v)) continue;
        const long ev = mpfr_get_exp(v);
        // The first non-zero value replaces the fallback even when it is smaller; later ones can
        // only raise the result.
        e = any ? std::max(e, ev) : ev;
        any = true;
    }
    return e;
}

int PrecisionOf(mpfr_srcptr r1, mpfr_srcptr i1, mpfr_srcptr span) {
    // The span must be non-zero and finite here, since its exponent is read without a test; Child
    // checks this before calling.
    const long spanExp = mpfr_get_exp(span);
    return DeepPrecision(MaxExp({r1, i1, span}, spanExp), spanExp);
}

// ChildZoomPrm's arithmetic, each operation rounded at the precision of the
// results: products before quotients, the corner added last.
void ChildValues(const TDeepNumbers& parent, const TBoxRect& box, int imageW, int imageH, mpfr_ptr r1, mpfr_ptr i1,
                 mpfr_ptr span) {
    // Box rows count downwards but I1 is the bottom edge, so the offset is the rows under the box:
    // height 320, Top 40 and Height 160 leave 120.
    const long rowsBelow = static_cast<long>(imageH) - (static_cast<long>(box.Top) + box.Height);
    // The results must not be the parent's own variables: r1 already holds the offset when
    // parent.R1 is read.
    mpfr_mul_si(r1, parent.Span, box.Left, MPFR_RNDN);
    mpfr_div_si(r1, r1, imageW, MPFR_RNDN);
    mpfr_add(r1, r1, parent.R1, MPFR_RNDN);
    mpfr_mul_si(i1, parent.Span, rowsBelow, MPFR_RNDN);
    // Divided by the width, not the height: Span covers imageW pixels, and a pixel is as high as
    // it is wide.
    mpfr_div_si(i1, i1, imageW, MPFR_RNDN);
    mpfr_add(i1, i1, parent.I1, MPFR_RNDN);
    mpfr_mul_si(span, parent.Span, box.Width, MPFR_RNDN);
    mpfr_div_si(span, span, imageW, MPFR_RNDN);
}

}  // namespace

// ---- numbers as text ----------------------------------------------------------

std::string MpfrExactText(mpfr_srcptr v) {
    // Zero is handled apart because it has no set bit for the scan below to find. Its sign is
    // kept.
    if (mpfr_zero_p(v)) return mpfr_signbit(v) ? "-0" : "0";
    TMpz m;
    long e = mpfr_get_z_2exp(m, v);
    // an odd significand: the text does not depend on the precision it is held at
    const auto zeros = mpz_scan1(m, 0);
    // Shifting out the low zero bits and adding their count to e leaves the value unchanged. 0.75
    // held at 64 bits arrives as 3 x 2^62 with e = -64; 62 zeros go, and the text is 0x3p-2.
    mpz_tdiv_q_2exp(m, m, zeros);
    e += static_cast<long>(zeros);
    std::string text = mpz_sgn(m) < 0 ? "-0x" : "0x";
    mpz_abs(m, m);
    // The two extra characters are room for a sign and the terminating null; c_str() below then
    // cuts the string at that null.
    std::string digits(mpz_sizeinbase(m, 16) + 2, '\0');
    mpz_get_str(digits.data(), 16, m);
    text += digits.c_str();
    char exponent[24];
    const auto [end, ec] = std::to_chars(exponent, exponent + sizeof exponent, e);
    (void)ec;
    text += 'p';
    text.append(exponent, end);
    return text;
}

bool MpfrFromExactText(mpfr_ptr v, std::string_view text) {
    if (text == "0" || text == "-0") {
        mpfr_set_zero(v, text == "0" ? 1 : -1);
        return true;
    }
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.size() < 2 || text.substr(0, 2) != "0x") return false;
    text.remove_prefix(2);
    const size_t p = text.find('p');
    if (p == 0 || p == std::string_view::npos) return false;
    const std::string digits(text.substr(0, p));
    // mpz_set_str would also accept white space and a minus sign, so the digits are checked before
    // it sees them.
    if (!std::all_of(digits.begin(), digits.end(), IsHexDigit)) return false;
    long e = 0;
    if (!ParseExponent(text.substr(p + 1), e)) return false;
    TMpz m;
    // Zero is refused in this form; its spellings are "0" and "-0" alone.
    if (mpz_set_str(m, digits.c_str(), 16) != 0 || mpz_sgn(m) == 0) return false;
    // A wider integer would be rounded when stored, and the text promises an exact value.
    if (mpz_sizeinbase(m, 2) > static_cast<size_t>(mpfr_get_prec(v))) return false;
    if (negative) mpz_neg(m, m);
    // MPFR's flags stay set until cleared, so without this an earlier overflow or underflow would
    // fail the test below.
    mpfr_clear_flags();
    const int inexact = mpfr_set_z_2exp(v, m, e, MPFR_RNDN);
    return inexact == 0 && mpfr_regular_p(v) && !mpfr_overflow_p() && !mpfr_underflow_p();
}

bool MpfrFromDecimal(mpfr_ptr v, std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string digits;
    long scale = 0;  // digits after the point
    size_t i = 0;
    while (i < text.size() && IsDigit(text[i])) digits += text[i++];
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            digits += text[i++];
            ++scale;
        }
    }
    if (digits.empty()) return false;
    long e10 = 0;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') return false;
        const std::string_view exponent = text.substr(i + 1);
        // The limit of eight characters counts a sign too, and keeps the exponent well within a
        // long.
        if (exponent.empty() || exponent.size() > 8 || !ParseExponent(exponent, e10)) return false;
        if (exponent.front() != '+' && exponent.front() != '-' && !IsDigit(exponent.front())) return false;
    }
    // The digits are taken as one integer, so each one after the point lowers the power of ten:
    // -1.25e-3 becomes -125 x 10^-5.
    e10 -= scale;
    // Tested after the scale is taken off, so digits after the point count as well: 0.01e-99999
    // gives -100001 and is refused.
    if (e10 > kMaxDecimalExponent || e10 < -kMaxDecimalExponent) return false;
    TMpz m;
    if (mpz_set_str(m, digits.c_str(), 10) != 0) return false;
    if (negative) mpz_neg(m, m);
    TMpz ten;
    mpfr_clear_flags();
    if (e10 >= 0) {
        mpz_ui_pow_ui(ten, 10, static_cast<unsigned long>(e10));
        mpz_mul(m, m, ten);
        mpfr_set_z(v, m, MPFR_RNDN);  // one rounding
    } else {
        mpz_ui_pow_ui(ten, 10, static_cast<unsigned long>(-e10));
        TMpq q;
        mpq_set_num(q, m);
        mpq_set_den(q, ten);
        // Setting numerator and denominator separately does not reduce the fraction, and GMP's
        // rational functions expect it in lowest terms.
        mpq_canonicalize(q);
        mpfr_set_q(v, q, MPFR_RNDN);  // one rounding
    }
    // A GMP integer has no negative zero, so the sign of "-0" is put back here.
    if (negative && mpfr_zero_p(v)) mpfr_neg(v, v, MPFR_RNDN);
    return !mpfr_overflow_p() && !mpfr_underflow_p() && !mpfr_nan_p(v);
}

// ---- the threshold and the precision ------------------------------------------

bool IsDeepExtent(Extended r1, Extended i1, Extended span) {
    if (!std::isfinite(span) || !(span > 0) || !std::isfinite(r1) || !std::isfinite(i1)) return false;
    const Extended step = span / kMapWidth;
    const Extended right = r1 + span;
    const Extended top = i1 + span / kMapWidth * kMapHeight;
    // The far edges count too: with a corner at 0 the right edge is the larger magnitude.
    const Extended largest = std::max({std::fabs(r1), std::fabs(i1), std::fabs(right), std::fabs(top)});
    // For R1 = -1 and I1 = 0 the limit is 2^-56. At 384 pixels a span of 2^-47 gives a step of
    // about 2^-55.6, still ordinary; 2^-48 gives about 2^-56.6, deep.
    return step < std::ldexp(largest, -56);
}

int DeepPrecision(long maxExp, long spanExp) {
    // With a largest exponent of 1 and a span exponent of -60 this is 1 + 1 + 60 + 74 = 136 bits.
    const long bits = maxExp + 1 - spanExp + 74;
    // The upper bound caps the result without telling the caller, which is why FromCentre tests
    // the sum itself first.
    return static_cast<int>(std::clamp<long>(bits, 64, kMaxDeepPrecision));
}

bool SameDeepPlace(const TDeepPlace* a, const TDeepPlace* b) {
    // Two null pointers match here, so two ordinary maps count as having the same place; null and
    // a place do not.
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

// ---- the place -------------------------------------------------------------------

TDeepPlace::TDeepPlace(int precision) : F(std::make_unique<TDeepNumbers>(precision)) {}

// Each object owns its numbers, so a copy allocates a set of its own at the same precision.
TDeepPlace::TDeepPlace(const TDeepPlace& other) : F(std::make_unique<TDeepNumbers>(*other.F)) {}
// The source is left without numbers, so it may then be assigned to or destroyed, but not read or
// copied.
TDeepPlace::TDeepPlace(TDeepPlace&& other) noexcept = default;
TDeepPlace& TDeepPlace::operator=(const TDeepPlace& other) {
    // The new numbers are complete before the old ones are released, so a failed allocation leaves
    // this place as it was.
    if (this != &other) F = std::make_unique<TDeepNumbers>(*other.F);
    return *this;
}
TDeepPlace& TDeepPlace::operator=(TDeepPlace&& other) noexcept = default;
// Defined here, where TDeepNumbers is a complete type, because unique_ptr needs that to delete it.
TDeepPlace::~TDeepPlace() = default;

int TDeepPlace::Precision() const { return static_cast<int>(F->Precision); }

TDeepPlace TDeepPlace::FromExtended(Extended r1, Extended i1, Extended span, int precision) {
    if (precision <= 0) {
        int er = 0, ei = 0, es = 0;
        std::frexp(r1, &er);  // |v| < 2^e, as MPFR counts
        std::frexp(i1, &ei);
        std::frexp(span, &es);
        long maxExp = es;
        // frexp gives zero the exponent 0, which would count like a value near 1 and inflate the
        // precision of a tiny span at the origin.
        if (r1 != 0) maxExp = std::max<long>(maxExp, er);
        if (i1 != 0) maxExp = std::max<long>(maxExp, ei);
        precision = DeepPrecision(maxExp, es);
    }
    TDeepPlace place(std::clamp(precision, 64, kMaxDeepPrecision));
    mpfr_set_ld(place.F->R1, r1, MPFR_RNDN);  // exact: 64 bits or more
    mpfr_set_ld(place.F->I1, i1, MPFR_RNDN);
    mpfr_set_ld(place.F->Span, span, MPFR_RNDN);
    return place;
}

std::optional<TDeepPlace> TDeepPlace::FromCentre(std::string_view re, std::string_view im, std::string_view span) {
    // First the magnitudes, for the precision: 64 bits tell every exponent.
    TMpfr roughRe(64), roughIm(64), roughSpan(64);
    if (!MpfrFromDecimal(roughRe, re) || !MpfrFromDecimal(roughIm, im) || !MpfrFromDecimal(roughSpan, span)) {
        return std::nullopt;
    }
    if (!mpfr_regular_p(roughSpan) || mpfr_sgn(roughSpan) <= 0) return std::nullopt;
    const long spanExp = mpfr_get_exp(roughSpan);
    const long maxExp = MaxExp({roughRe, roughIm, roughSpan}, spanExp);
    // With a largest exponent of 1, a span exponent of -32692 needs exactly the 32768 bits
    // allowed, and -32693 is refused.
    if (maxExp + 1 - spanExp + 74 > kMaxDeepPrecision) return std::nullopt;
    const int precision = DeepPrecision(maxExp, spanExp);

    TDeepPlace place(precision);
    TDeepNumbers& n = *place.F;
    TMpfr cr(precision), ci(precision), half(precision);
    // The same texts were parsed in the first pass, and their form does not depend on the
    // precision, so the results are not tested again.
    MpfrFromDecimal(cr, re);
    MpfrFromDecimal(ci, im);
    MpfrFromDecimal(n.Span, span);
    if (!mpfr_regular_p(n.Span)) return std::nullopt;
    // R1 = re - span / 2; I1 = im - (span x 320 / 384) / 2; halving is exact
    mpfr_div_2ui(half, n.Span, 1, MPFR_RNDN);
    mpfr_sub(n.R1, cr, half, MPFR_RNDN);
    // From here half holds the half height, so R1 must be finished already. A span of 3 gives 3 x
    // 320 / 384 = 2.5, halved to 1.25.
    mpfr_mul_si(half, n.Span, kMapHeight, MPFR_RNDN);
    mpfr_div_si(half, half, kMapWidth, MPFR_RNDN);
    mpfr_div_2ui(half, half, 1, MPFR_RNDN);
    mpfr_sub(n.I1, ci, half, MPFR_RNDN);
    return place;
}

std::optional<TDeepPlace> TDeepPlace::FromText(std::string_view text) {
    std::string_view fields[4];
    for (int k = 0; k < 4; ++k) {
        const size_t space = text.find(' ');
        // A space must follow each of the first three fields and none the last, so exactly three
        // are allowed; a doubled one shows up as an empty field below.
        if ((space == std::string_view::npos) != (k == 3)) return std::nullopt;
        fields[k] = text.substr(0, space);
        if (fields[k].empty()) return std::nullopt;
        if (k < 3) text.remove_prefix(space + 1);
    }
    int precision = 0;
    const auto [end, ec] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), precision);
    if (ec != std::errc() || end != fields[0].data() + fields[0].size()) return std::nullopt;
    // Refused rather than clamped: the precision is part of the place and counts in operator==.
    if (precision < 64 || precision > kMaxDeepPrecision) return std::nullopt;
    TDeepPlace place(precision);
    if (!MpfrFromExactText(place.F->R1, fields[1]) || !MpfrFromExactText(place.F->I1, fields[2]) ||
        !MpfrFromExactText(place.F->Span, fields[3])) {
        return std::nullopt;
    }
    if (!mpfr_regular_p(place.F->Span) || mpfr_sgn(place.F->Span) <= 0) return std::nullopt;
    return place;
}

std::string TDeepPlace::ToText() const {
    char p[16];
    const auto [end, ec] = std::to_chars(p, p + sizeof p, Precision());
    (void)ec;
    std::string text(p, end);
    // FromText reads the fields in this same order.
    for (TValue v : {TValue::R1, TValue::I1, TValue::Span}) {
        text += ' ';
        text += ValueText(v);
    }
    return text;
}

std::string TDeepPlace::ValueText(TValue which) const {
    switch (which) {
    case TValue::R1: return MpfrExactText(F->R1);
    case TValue::I1: return MpfrExactText(F->I1);
    case TValue::Span: break;
    }
    return MpfrExactText(F->Span);
}

TDeepPlace TDeepPlace::Child(const TBoxRect& box, int imageW, int imageH) const {
    // The child's precision follows from its own extent, which a first pass
    // at 64 bits more than this place's finds to within its exponents; then
    // the child is computed again, at its own precision, from these values.
    const mpfr_prec_t wide = F->Precision + 64;
    TMpfr r1(wide), i1(wide), span(wide);
    ChildValues(*F, box, imageW, imageH, r1, i1, span);
    // A box of zero width gives a zero span, which has no exponent to derive a precision from, so
    // this place's precision is kept.
    const int precision = mpfr_regular_p(span) && mpfr_sgn(span) > 0 ? PrecisionOf(r1, i1, span) : Precision();
    TDeepPlace child(precision);
    // Computed afresh from the parent rather than copied from the wide values, which would round a
    // second time. A box half as wide usually lowers the span's exponent by one and so costs one
    // more bit.
    ChildValues(*F, box, imageW, imageH, child.F->R1, child.F->I1, child.F->Span);
    return child;
}

Extended TDeepPlace::NearestR1() const { return mpfr_get_ld(F->R1, MPFR_RNDN); }
Extended TDeepPlace::NearestI1() const { return mpfr_get_ld(F->I1, MPFR_RNDN); }
Extended TDeepPlace::NearestSpan() const { return mpfr_get_ld(F->Span, MPFR_RNDN); }

bool TDeepPlace::IsDeep() const {
    if (!mpfr_regular_p(F->Span) || mpfr_sgn(F->Span) <= 0) return false;
    // the same four magnitudes as IsDeepExtent, at the place's precision
    const mpfr_prec_t p = F->Precision;
    TMpfr step(p), right(p), top(p), largest(p);
    mpfr_div_si(step, F->Span, kMapWidth, MPFR_RNDN);
    mpfr_add(right, F->R1, F->Span, MPFR_RNDN);
    mpfr_mul_si(top, step, kMapHeight, MPFR_RNDN);
    mpfr_add(top, top, F->I1, MPFR_RNDN);
    mpfr_abs(largest, F->R1, MPFR_RNDN);
    for (mpfr_srcptr v : {F->I1.get(), right.get(), top.get()}) {
        // Compared by magnitude, since a coordinate left of or below the origin is negative.
        if (mpfr_cmpabs(v, largest) > 0) mpfr_abs(largest, v, MPFR_RNDN);
    }
    // Scaling the step up by 2^56 is exact and leaves the same comparison as scaling the largest
    // coordinate down.
    mpfr_mul_2si(step, step, 56, MPFR_RNDN);
    return mpfr_less_p(step, largest);
}

bool TDeepPlace::operator==(const TDeepPlace& other) const {
    // Equal numbers held at different precisions are different places.
    return F->Precision == other.F->Precision && mpfr_equal_p(F->R1, other.F->R1) &&
           mpfr_equal_p(F->I1, other.F->I1) && mpfr_equal_p(F->Span, other.F->Span);
}

TZoomPrm WithDeepPlace(const TZoomPrm& base, const TDeepPlace& place) {
    TZoomPrm p = base;
    p.R1 = place.NearestR1();
    p.I1 = place.NearestI1();
    p.Span = place.NearestSpan();
    // The record gets a new shared copy, so a place that base pointed to is left untouched for its
    // other holders.
    p.Deep = std::make_shared<const TDeepPlace>(place);
    return p;
}

TZoomPrm ChildZoomPrmAnyDepth(const TZoomPrm& parent, const TBoxRect& box, int imageW, int imageH,
                              std::int32_t maxIteration) {
    // Made at any depth, because the record's other fields are taken from this child even when a
    // place replaces its coordinates.
    TZoomPrm child = ChildZoomPrm(parent, box, imageW, imageH, maxIteration);
    if (!parent.Deep) {
        child.Deep.reset();
        if (!IsDeepExtent(child)) return child;
        // The place is derived from the parent's 80-bit values, not from the child's, which are
        // already rounded.
        return WithDeepPlace(child, TDeepPlace::FromExtended(parent.R1, parent.I1, parent.Span).Child(box, imageW, imageH));
    }
    // The threshold is not tested on this path: a child of a deep map gets a place whatever its
    // own step.
    return WithDeepPlace(child, parent.Deep->Child(box, imageW, imageH));
}

}  // namespace vorlune
