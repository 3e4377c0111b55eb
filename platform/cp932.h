// Code page 932 (Japanese Windows) at the file boundary. Inside the program all
// text is UTF-8; the map file, the settings file and the help text are CP932.
#pragma once

#include <string>
#include <string_view>

namespace vorlune {

// Bytes that are not valid CP932 become U+FFFD; decoding never fails.
std::string Cp932ToUtf8(std::string_view cp932);

// How many bytes of `cp932` (not empty) its first character takes as
// Cp932ToUtf8 reads it: 2 for a valid double-byte character, otherwise 1 (a
// single-byte character, or a byte that becomes U+FFFD). Lets a reader walk
// the bytes character by character without decoding them.
std::size_t Cp932CharLength(std::string_view cp932);

// Characters CP932 lacks (and bytes that are not valid UTF-8) become "?".
// `lossless`, when given, tells whether every character was kept.
std::string Utf8ToCp932(std::string_view utf8, bool* lossless = nullptr);

// Whether every character of the text has a CP932 form.
bool RepresentableInCp932(std::string_view utf8);

}  // namespace vorlune
