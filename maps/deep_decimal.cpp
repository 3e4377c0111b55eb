/*
 * Writes one value of a deep place as rounded decimal text and works out how many digits such text
 * needs to tell neighbouring pixels apart. The text comes straight from the place's MPFR number,
 * while the digit count is estimated from its nearest 80-bit values. The two functions share no
 * state.
 */
#include "maps/deep_decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "maps/deep_place_mpfr.h"

namespace vorlune {

namespace {

mpfr_srcptr ValueOf(const TDeepNumbers& n, TDeepPlace::TValue which) {
    switch (which) {
        case TDeepPlace::TValue::R1: return n.R1;
        case TDeepPlace::TValue::I1: return n.I1;
        case TDeepPlace::TValue::Span: break;
    }
    return n.Span;
}

}  // namespace

std::string DeepDecimalText(const TDeepPlace& place, TDeepPlace::TValue which, int digits) {
    // A count of 0 would let MPFR choose the number of digits itself.
    digits = std::max(digits, 1);
    mpfr_srcptr v = ValueOf(place.Numbers(), which);
    std::string out;
    long exponent = 0;
    if (mpfr_zero_p(v)) {
        out = " 0";
        if (digits > 1) out += "." + std::string(static_cast<size_t>(digits - 1), '0');
    } else {
        // the digits of 0.ddd x 10^e; MPFR writes them itself, no locale enters
        mpfr_exp_t e = 0;
        char* text = mpfr_get_str(nullptr, &e, 10, static_cast<size_t>(digits), v, MPFR_RNDN);
        std::string_view s(text);
        out += s.front() == '-' ? '-' : ' ';
        if (s.front() == '-') s.remove_prefix(1);
        out += s.front();
        if (s.size() > 1) {
            out += '.';
            out.append(s.substr(1));
        }
        mpfr_free_str(text);
        // MPFR's point stands before the first digit, this text's after it: 1.5 comes back as "15"
        // with e = 1 and is written with exponent 0.
        exponent = static_cast<long>(e) - 1;
    }
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, exponent < 0 ? -exponent : exponent);
    // Exponent 7 becomes 0007; five digits or more get no padding.
    out.append(static_cast<size_t>(std::max<std::ptrdiff_t>(0, 4 - (end - buffer))), '0');
    out.append(buffer, end);
    return out;
}

int DeepPixelDigits(const TDeepPlace& place) {
    // The nearest 80-bit values hold the exponents of every place the engine
    // reaches; the digits need no more than their magnitudes.
    const Extended r1 = place.NearestR1(), i1 = place.NearestI1(), span = place.NearestSpan();
    const Extended largest = std::max({std::fabs(r1), std::fabs(i1), std::fabs(r1 + span),
                                       std::fabs(i1 + span / 384 * 320), span});
    const Extended step = span / 384;
    if (!(step > 0) || !(largest > 0)) return 15;
    const Extended decades = std::ceil(std::log10(largest / step));
    // With a largest coordinate of 2 and a step of 1e-20 the logarithm is 20.3, so 21 decades and
    // 23 digits.
    return std::max(15, static_cast<int>(decades) + 2);
}

}  // namespace vorlune
