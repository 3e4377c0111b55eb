#include "maps/readouts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "maps/deep_place.h"
#include "maps/deep_place_mpfr.h"
#include "platform/c_format.h"
#include "platform/cp932.h"

namespace vorlune {

namespace {

std::string PadLeft(const std::string& s, int width) {
    return static_cast<int>(s.size()) >= width ? s : std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

std::string GroupThousands(const std::string& digits) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        out += digits[i];
        if (i + 1 < n && (n - 1 - i) % 3 == 0) out += ',';
    }
    return out;
}

// "1.5" style text of |value| with `decimals` digits after the point. Two
// roundings, as the readouts are specified: the exact binary value first to
// 18 significant decimal digits, then that decimal to the format's digits,
// a half going away from zero as a person reading decimals expects (2.25
// shows as 2.3). Digit positions beyond the 18th significant digit are 0.
std::string FixedDigits(Extended magnitude, int decimals) {
    std::string digits;  // significant digits, most significant first
    int pointAt = 1;     // how many of them stand before the decimal point
    if (magnitude != 0) {
        const std::string text = FormatC("%.17Le", magnitude);  // 18 significant digits
        const size_t e = text.find('e');
        for (size_t i = 0; i < e; ++i) {
            if (text[i] != '.') digits += text[i];
        }
        pointAt = std::atoi(text.c_str() + e + 1) + 1;
    } else {
        digits = "0";
    }
    // the second rounding, on the decimal digits
    const long keep = static_cast<long>(pointAt) + decimals;  // digits that stay
    if (keep < static_cast<long>(digits.size())) {
        const bool up = keep >= 0 && digits[static_cast<size_t>(keep)] >= '5';
        digits.resize(static_cast<size_t>(std::max(keep, 0L)));
        if (up) {
            long i = keep - 1;
            for (; i >= 0 && digits[static_cast<size_t>(i)] == '9'; --i) digits[static_cast<size_t>(i)] = '0';
            if (i >= 0) {
                ++digits[static_cast<size_t>(i)];
            } else {
                digits.insert(0, "1");  // 9.96 -> 10.0: one more integer digit
                ++pointAt;
            }
        }
        if (keep < 0 && !up) {
            digits.clear();
        }
    }
    std::string intPart, fracPart;
    if (pointAt > 0) {
        intPart = digits.substr(0, std::min(digits.size(), static_cast<size_t>(pointAt)));
        if (static_cast<int>(intPart.size()) < pointAt)
            intPart.append(static_cast<size_t>(pointAt) - intPart.size(), '0');
        if (static_cast<int>(digits.size()) > pointAt) fracPart = digits.substr(static_cast<size_t>(pointAt));
    } else {
        intPart = "0";
        // a carry into the units' place when every digit rounded away
        fracPart = digits.empty() ? std::string() : std::string(static_cast<size_t>(-pointAt), '0') + digits;
    }
    // leading zeros the carry may have left ("0" + "1" for 0.96 -> 1.0) go
    while (intPart.size() > 1 && intPart[0] == '0') intPart.erase(0, 1);
    if (static_cast<int>(fracPart.size()) < decimals)
        fracPart.append(static_cast<size_t>(decimals) - fracPart.size(), '0');
    fracPart.resize(static_cast<size_t>(decimals));
    return decimals > 0 ? intPart + "." + fracPart : intPart;
}

// ---- deep maps ---------------------------------------------------------------

// x with `decimals` digits after the point, exactly rounded (a half to
// even): x = m 2^e, so x 10^d is an integer or a dyadic fraction that mpz
// rounds without error. No locale, no C library formatting.
std::string FixedExact(mpfr_srcptr x, int decimals) {
    if (mpfr_zero_p(x)) return "0." + std::string(static_cast<size_t>(decimals), '0');
    TMpz m, ten, rem, half;
    long e = mpfr_get_z_2exp(m, x);
    const bool negative = mpz_sgn(m) < 0;
    mpz_abs(m, m);
    mpz_ui_pow_ui(ten, 10, static_cast<unsigned long>(decimals));
    mpz_mul(m, m, ten);
    if (e >= 0) {
        mpz_mul_2exp(m, m, static_cast<mp_bitcnt_t>(e));
    } else {
        const auto shift = static_cast<mp_bitcnt_t>(-e);
        mpz_fdiv_r_2exp(rem, m, shift);
        mpz_fdiv_q_2exp(m, m, shift);
        mpz_setbit(half, shift - 1);
        const int c = mpz_cmp(rem, half);
        if (c > 0 || (c == 0 && mpz_odd_p(m))) mpz_add_ui(m, m, 1);
    }
    std::string digits(mpz_sizeinbase(m, 10) + 2, '\0');
    mpz_get_str(digits.data(), 10, m);
    digits.resize(std::strlen(digits.c_str()));
    if (static_cast<int>(digits.size()) < decimals + 1)
        digits.insert(0, static_cast<size_t>(decimals + 1) - digits.size(), '0');
    digits.insert(digits.size() - static_cast<size_t>(decimals), ".");
    if (decimals == 0) digits.pop_back();
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return (negative && !zero ? "-" : "") + digits;
}

size_t CommonPrefix(const std::string& a, const std::string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

// One number in its room: whole, or the leading digits, "...", and the
// digits from `differsAt` on (the first place where its axis' two corners
// differ).
// The first character is kept for the sign (a blank for a positive number),
// so the digits of all four corners line up.
std::string InRoom(const std::string& full, size_t differsAt, int room) {
    if (static_cast<int>(full.size()) <= room) return full;
    const bool negative = full[0] == '-';
    const std::string digits = negative ? full.substr(1) : full;
    const size_t r = static_cast<size_t>(room) - 1;
    const size_t least = static_cast<size_t>(kDeepLeastHead);
    // where the digits differ, counted in `digits` (0 when even the signs differ)
    const size_t at = negative ? (differsAt > 0 ? differsAt - 1 : 0) : differsAt;
    size_t tail = digits.size() - std::min(at, digits.size());
    tail = std::clamp<size_t>(tail, 1, r - 3 - least);
    return (negative ? "-" : " ") + digits.substr(0, r - 3 - tail) + "..." + digits.substr(digits.size() - tail);
}

}  // namespace

TDeepCorners DeepCornerTexts(const TZoomPrm& p, int width, int height, int room) {
    TDeepCorners c;
    const TDeepNumbers& n = p.Deep->Numbers();
    // the far corners 64 bits finer than the place itself: what the pixels
    // of the map's last column and row are measured against
    const mpfr_prec_t precision = n.Precision + 64;
    TMpfr r2(precision), i2(precision), step(64), l(64);
    mpfr_add(r2, n.R1, n.Span, MPFR_RNDN);
    mpfr_div_si(i2, n.Span, width, MPFR_RNDN);
    mpfr_mul_si(i2, i2, height, MPFR_RNDN);
    mpfr_add(i2, i2, n.I1, MPFR_RNDN);
    mpfr_div_si(step, n.Span, width, MPFR_RNDN);
    mpfr_log10(l, step, MPFR_RNDN);
    mpfr_neg(l, l, MPFR_RNDN);
    mpfr_ceil(l, l);
    c.Decimals = static_cast<int>(std::max(0L, mpfr_get_si(l, MPFR_RNDN)));
    c.FullR1 = FixedExact(n.R1, c.Decimals);
    c.FullI1 = FixedExact(n.I1, c.Decimals);
    c.FullR2 = FixedExact(r2, c.Decimals);
    c.FullI2 = FixedExact(i2, c.Decimals);
    const size_t re = CommonPrefix(c.FullR1, c.FullR2);
    const size_t im = CommonPrefix(c.FullI1, c.FullI2);
    c.R1 = InRoom(c.FullR1, re, room);
    c.R2 = InRoom(c.FullR2, re, room);
    c.I1 = InRoom(c.FullI1, im, room);
    c.I2 = InRoom(c.FullI2, im, room);
    const int w = static_cast<int>(std::max({size_t{19}, c.R1.size(), c.R2.size(), c.I1.size(), c.I2.size()}));
    for (std::string* t : {&c.R1, &c.R2, &c.I1, &c.I2}) *t = PadLeft(*t, w);
    return c;
}

std::string FormatExponentNumber(Extended value, int width) {
    if (std::isnan(value)) return PadLeft("NAN", width);
    if (std::isinf(value)) return PadLeft(value < 0 ? "-INF" : "INF", width);
    TMpfr x(64);
    mpfr_set_ld(x, value, MPFR_RNDN);  // exact
    const bool negative = value < 0;
    mpfr_abs(x, x, MPFR_RNDN);
    std::string text;
    for (int decimals = std::max(2, width - 6 - (negative ? 1 : 0));; --decimals) {
        mpfr_exp_t e = 0;
        std::string mantissa;
        if (mpfr_zero_p(x)) {
            mantissa = std::string(static_cast<size_t>(decimals) + 1, '0');
            e = 1;
        } else {
            char* digits = mpfr_get_str(nullptr, &e, 10, static_cast<size_t>(decimals) + 1, x, MPFR_RNDN);
            mantissa = digits;
            mpfr_free_str(digits);
        }
        const long exponent = static_cast<long>(e) - 1;  // x = 0.d1d2... 10^e = d1.d2... 10^(e-1)
        char buffer[24];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, exponent < 0 ? -exponent : exponent);
        (void)ec;
        std::string exp(buffer, end);
        if (exp.size() < 2) exp.insert(0, "0");
        text = (negative ? "-" : "") + mantissa.substr(0, 1) + "." + mantissa.substr(1) + "e" +
               (exponent < 0 ? "-" : "+") + exp;
        if (static_cast<int>(text.size()) <= width || decimals <= 2) break;
    }
    return PadLeft(text, width);
}

std::string FormatReadoutNumber(Extended value, int width, int decimals, bool thousands) {
    if (std::isnan(value)) return PadLeft("NAN", width);
    if (std::isinf(value)) return PadLeft(value < 0 ? "-INF" : "INF", width);
    std::string text = FixedDigits(std::fabs(value), decimals);
    if (thousands) {
        const size_t point = text.find('.');
        text = GroupThousands(text.substr(0, point)) + (point == std::string::npos ? "" : text.substr(point));
    }
    // a value that rounds to zero prints without its minus sign
    const bool zero = text.find_first_not_of("0.,") == std::string::npos;
    if (value < 0 && !zero) text.insert(0, "-");
    return PadLeft(text, width);
}

std::string ShortTitle(const std::string& title) {
    const std::string bytes = Utf8ToCp932(title);
    if (bytes.size() <= 12) return title;
    // walk by characters so that a two-byte character is never cut in half
    size_t cut = 0;
    while (cut < bytes.size()) {
        const size_t len = Cp932CharLength(std::string_view(bytes).substr(cut));
        if (cut + len > 14) break;
        cut += len;
    }
    return Cp932ToUtf8(bytes.substr(0, cut)) + "...";
}

TCurrentReadouts PlaceholderReadouts() {
    TCurrentReadouts r;
    r.Title = "Title[" + std::string(16, ' ') + "]";
    r.R1 = "r1[" + std::string(19, ' ') + "]";
    r.I1 = "i1[" + std::string(19, ' ') + "]";
    r.R2 = "r2[" + std::string(19, ' ') + "]";
    r.I2 = "i2[" + std::string(19, ' ') + "]";
    r.Span = "Span[0.00000000000000000]";
    r.Mag = "Mag.[0,000,000,000,000.0]";
    r.NestLevel = "Nest Level[00]";
    r.MaxIter = "MaxIter.[0000]";
    return r;
}

TCurrentReadouts FormatCurrentReadouts(const std::string& title, const TZoomPrm& p, Extended rootSpan, int nestLevel,
                                       int width, int height) {
    TCurrentReadouts r;
    r.Title = "Title[" + ShortTitle(title) + "]";
    if (p.Deep) {
        const TDeepCorners c = DeepCornerTexts(p, width, height);
        r.R1 = "r1[" + c.R1 + "]";
        r.I1 = "i1[" + c.I1 + "]";
        r.R2 = "r2[" + c.R2 + "]";
        r.I2 = "i2[" + c.I2 + "]";
        // the span from the place, the root's from its 80-bit value (a root
        // is never deep in a tree the program makes); the quotient's 64
        // bits are more than the readout shows
        TMpfr mag(64);
        mpfr_set_ld(mag, rootSpan, MPFR_RNDN);
        mpfr_div(mag, mag, p.Deep->Numbers().Span, MPFR_RNDN);
        r.Span = "Span[" + FormatExponentNumber(p.Deep->NearestSpan(), 19) + "]";
        r.Mag = "Mag.[" + FormatExponentNumber(mpfr_get_ld(mag, MPFR_RNDN), 19) + "]";
        r.NestLevel = FormatC("Nest Level[%2d]", nestLevel);
        r.MaxIter = FormatC("MaxIter.[%4d]", p.MaxIteration);
        return r;
    }
    r.R1 = "r1[" + FormatReadoutNumber(p.R1, 19, 16, false) + "]";
    r.I1 = "i1[" + FormatReadoutNumber(p.I1, 19, 16, false) + "]";
    r.R2 = "r2[" + FormatReadoutNumber(p.R1 + p.Span, 19, 16, false) + "]";
    r.I2 = "i2[" + FormatReadoutNumber(p.Span / width * height + p.I1, 19, 16, false) + "]";
    r.Span = "Span[" + FormatReadoutNumber(p.Span, 19, 17, false) + "]";
    r.Mag = "Mag.[" + FormatReadoutNumber(rootSpan / p.Span, 19, 1, true) + "]";
    r.NestLevel = FormatC("Nest Level[%2d]", nestLevel);
    r.MaxIter = FormatC("MaxIter.[%4d]", p.MaxIteration);
    return r;
}

}  // namespace vorlune
