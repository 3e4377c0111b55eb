// Settings files and the help text file: INI text in code page 932, read and
// written the way the Windows private-profile functions do it. Every read
// goes to the file and every write changes the file at once; nothing is
// cached. Section and key names match without regard to case; keys stay in
// the order they were first written; a value holds at most 2047 characters.
#pragma once

#include <string>
#include <vector>

#include "platform/file_io.h"

namespace vorlune {

inline constexpr std::size_t kMaxIniValueLength = 2047;

// A larger file reads as missing and is never rewritten: a settings or help
// file is a few kilobytes, and every read goes through the whole file.
inline constexpr std::size_t kMaxIniFileSize = std::size_t{16} << 20;

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // A value that is no number gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // Any non-zero integer is true.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    // The keys of a section in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;

    FileResult WriteString(const std::string& section, const std::string& key, const std::string& value);
    FileResult WriteInteger(const std::string& section, const std::string& key, int value);
    FileResult WriteBool(const std::string& section, const std::string& key, bool value);

private:
    std::string FFileName;
};

// Integer text as the settings reader takes it: optional blanks and sign,
// decimal digits, or "$"/"0x" and hexadecimal digits, and nothing else.
bool ParseIniInteger(const std::string& text, int& value);

}  // namespace vorlune
