/*
 * Looks up a help text with a fallback; expanding its break marks is a separate call.
 */
#include "platform/help_text.h"

namespace vorlune {

std::string ReadHelpText(const TIniFile& helpFile, const std::string& section, const std::string& key) {
    return helpFile.ReadString(section, key, std::string(kHelpNotFound));
}

std::string ExpandHelpLineBreaks(std::string_view text) {
    constexpr std::string_view mark = "<cr>";
    std::string out;
    // Enough for any text: each mark shrinks from four bytes to two.
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t at; (at = text.find(mark, pos)) != std::string_view::npos; pos = at + mark.size()) {
        out.append(text.substr(pos, at - pos));
        out.append("\r\n");
    }
    // In "a<cr>b" pos is now 5, leaving "b"; without a mark, the whole text.
    out.append(text.substr(pos));
    return out;
}

}  // namespace vorlune
