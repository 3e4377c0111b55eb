#include "maps/readouts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "app/c_format.h"
#include "app/cp932.h"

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

// "1.5" style text of |value| with `decimals` digits after the point, held to
// 18 significant digits.
std::string FixedDigits(Extended magnitude, int decimals) {
    if (magnitude != 0) {
        const std::string text = FormatC("%.17Le", magnitude);
        const char* buf = text.c_str();
        const char* e = std::strchr(buf, 'e');
        const int exponent = std::atoi(e + 1);
        if (exponent + 1 + decimals > 18) {
            // More positions than 18 significant digits: the rest print as 0.
            std::string digits;
            for (const char* p = buf; p < e; ++p) {
                if (*p != '.') digits += *p;
            }
            const int pointAt = exponent + 1;  // digits before the decimal point
            std::string intPart, fracPart;
            if (pointAt > 0) {
                intPart = digits.substr(0, std::min<size_t>(digits.size(), static_cast<size_t>(pointAt)));
                if (static_cast<int>(intPart.size()) < pointAt) intPart.append(static_cast<size_t>(pointAt) - intPart.size(), '0');
                fracPart = static_cast<int>(digits.size()) > pointAt ? digits.substr(static_cast<size_t>(pointAt)) : "";
            } else {
                intPart = "0";
                fracPart = std::string(static_cast<size_t>(-pointAt), '0') + digits;
            }
            if (static_cast<int>(fracPart.size()) < decimals) fracPart.append(static_cast<size_t>(decimals) - fracPart.size(), '0');
            fracPart.resize(static_cast<size_t>(decimals));
            return decimals > 0 ? intPart + "." + fracPart : intPart;
        }
    }
    return FormatC("%.*Lf", decimals, magnitude);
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
        const unsigned char c = static_cast<unsigned char>(bytes[cut]);
        const size_t len = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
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
