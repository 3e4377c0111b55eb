#include "maps/centred_place.h"

#include <cmath>
#include <limits>

#include "maps/deep_place.h"
#include "maps/deep_place_mpfr.h"

namespace vorlune {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An exponent of 10 beyond this is refused: far outside the 80-bit range
// either way, and the rationals it would make stay small.
constexpr long kMaxDecimalExponent = 100000;

// The decimal number exactly, as a fraction; false when it is none.
bool ExactValue(std::string_view text, mpq_ptr out) {
    if (!IsDecimalNumber(text)) return false;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string digits;
    long scale = 0;
    size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) digits += text[i];
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i, ++scale) digits += text[i];
    }
    long e10 = 0;
    if (i < text.size()) {  // the exponent: IsDecimalNumber saw to its form
        ++i;
        bool expNegative = false;
        if (text[i] == '+' || text[i] == '-') expNegative = text[i++] == '-';
        for (; i < text.size(); ++i) e10 = e10 * 10 + (text[i] - '0');
        if (expNegative) e10 = -e10;
    }
    e10 -= scale;
    if (e10 > kMaxDecimalExponent || e10 < -kMaxDecimalExponent) return false;
    TMpz m, ten;
    if (mpz_set_str(m, digits.c_str(), 10) != 0) return false;
    if (negative) mpz_neg(m, m);
    mpz_ui_pow_ui(ten, 10, static_cast<unsigned long>(e10 < 0 ? -e10 : e10));
    if (e10 >= 0) {
        mpz_mul(m, m, ten);
        mpq_set_z(out, m);
    } else {
        mpq_set_num(out, m);
        mpq_set_den(out, ten);
        mpq_canonicalize(out);
    }
    return true;
}

// The fraction rounded once to the nearest 80-bit value, a tie to even;
// false when that lies beyond the format's normal range (0 is fine).
bool Nearest(mpq_ptr q, Extended& out) {
    TMpfr v(std::numeric_limits<Extended>::digits);
    mpfr_set_q(v, q, MPFR_RNDN);
    if (mpfr_zero_p(v)) {
        out = 0;
        return true;
    }
    // MPFR's exponents: |v| < 2^exp; the normal 80-bit values have exp -16381 .. 16384
    const long e = mpfr_get_exp(v);
    if (e < std::numeric_limits<Extended>::min_exponent || e > std::numeric_limits<Extended>::max_exponent) return false;
    out = mpfr_get_ld(v, MPFR_RNDN);  // exact: 64 bits in the normal range
    return std::isfinite(out);
}

}  // namespace

bool IsDecimalNumber(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) ++digits;
    }
    if (digits == 0) return false;
    if (i == text.size()) return true;
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t exponentDigits = text.size() - i;
    if (exponentDigits == 0 || exponentDigits > 8) return false;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return false;
    }
    return true;
}

TCentredPlace ZoomPrmFromCentre(const TZoomPrm& base, std::string_view re, std::string_view im, std::string_view span) {
    TMpq cr, ci, s, half, r1, i1;
    const auto notANumber = [](const char* what) {
        return TCentredPlace{std::nullopt, std::string(what) + " is not a decimal number of a size the program can hold"};
    };
    if (!ExactValue(re, cr)) return notANumber("the centre's real part");
    if (!ExactValue(im, ci)) return notANumber("the centre's imaginary part");
    if (!ExactValue(span, s)) return notANumber("the span");
    if (mpq_sgn(static_cast<mpq_ptr>(s)) <= 0) return {std::nullopt, "the span is not a positive number"};
    // R1 = re - span / 2, I1 = im - span x 320 / 384 / 2 = im - span x 5 / 12, exactly
    mpq_div_2exp(half, s, 1);
    mpq_sub(r1, cr, half);
    TMpq fiveTwelfths;
    mpq_set_ui(fiveTwelfths, 5, 12);
    mpq_mul(half, s, fiveTwelfths);
    mpq_sub(i1, ci, half);

    TZoomPrm p = base;
    p.MapNo = -1;
    p.Deep.reset();
    if (!Nearest(r1, p.R1) || !Nearest(i1, p.I1) || !Nearest(s, p.Span) || !(p.Span > 0) ||
        !std::isfinite(RightEdge(p)) || !std::isfinite(TopEdge(p))) {
        return {std::nullopt, "the map lies beyond the range of 80-bit numbers"};
    }
    if (!IsDeepExtent(p)) return {p, ""};
    std::optional<TDeepPlace> place = TDeepPlace::FromCentre(re, im, span);
    if (!place) return {std::nullopt, "the span is too fine for the program at that centre"};
    return {WithDeepPlace(p, *place), ""};
}

}  // namespace vorlune
