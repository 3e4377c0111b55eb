// The one walk over UTF-8 text, for everything that must step by characters
// without decoding a whole text: the code page 932 converter's skips, the
// settings file's value limit, the renderer's escaping for a terminal.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorlune {

// The length of the well-formed UTF-8 sequence at text[at] (1 for ASCII) and
// its code point, or 0 when the bytes there are none: a stray continuation
// byte, a lead byte that starts nothing, a sequence cut short, an overlong
// form or a surrogate, so that nothing passes that a reader might take for
// another character.
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t& codePoint);

// The same, for a walk that must go on over bad bytes: they count one each.
inline std::size_t Utf8Step(std::string_view text, std::size_t at) {
    char32_t ignored = 0;
    const std::size_t n = Utf8Sequence(text, at, ignored);
    return n ? n : 1;
}

}  // namespace vorlune
