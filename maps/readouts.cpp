#include "maps/readouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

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
