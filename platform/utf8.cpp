/*
 * The lead byte fixes the length, its payload bits and the smallest code point that length may
 * carry; continuation bytes then add six bits each.
 */
#include "platform/utf8.h"

namespace vorlune {

std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t& codePoint) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(at);
    std::size_t n;
    char32_t min;
    if (c < 0x80) {
        codePoint = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, codePoint = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, codePoint = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, codePoint = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (at + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(at + k) & 0x3F);
    }
    // E0 80 AF folds to 0x2F, under the three-byte minimum 0x800, so it is refused; codePoint is
    // already overwritten by then.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return n;
}

}  // namespace vorlune
