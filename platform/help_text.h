// The help text file: INI text in code page 932 beside the program, read
// anew for every text shown, never written. The help window and the
// introduction take their texts from here.
#pragma once

#include <string>
#include <string_view>

#include "platform/ini_file.h"

namespace vorlune {

// What shows for a missing file, section or key.
inline constexpr std::string_view kHelpNotFound = "Help message not found.";

// The text of `key` in `section` as the file holds it (at most 2047
// characters, "<cr>" not yet replaced), or kHelpNotFound.
std::string ReadHelpText(const TIniFile& helpFile, const std::string& section, const std::string& key);

// The text as a window shows it: every "<cr>", in lower case only, becomes a
// line break (CR LF). A text is one line in the file; this is how it gets more.
std::string ExpandHelpLineBreaks(std::string_view text);

}  // namespace vorlune
