#include "platform/ini_file.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/cp932.h"
#include "platform/utf8.h"

namespace vorlune {

namespace {

std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<std::string> SectionName(const std::string& line) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(std::string_view(t).substr(1, close - 1));
}

// Key and value of a "key=value" line; comment lines (";") have none.
bool SplitEntry(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(std::string_view(t).substr(0, eq));
    value = Trim(std::string_view(t).substr(eq + 1));
    return true;
}

std::string Utf8Prefix(std::string_view s, size_t maxChars) {
    size_t i = 0;
    for (size_t chars = 0; i < s.size() && chars < maxChars; ++chars) i += Utf8Step(s, i);
    return std::string(s.substr(0, i));
}

// ---- The read path ------------------------------------------------------------
//
// Every read goes to the file, and the help window reads it on every click,
// so a read looks at the raw CP932 bytes and decodes only the few it keeps.
// That gives the same answers as decoding every line first because the bytes
// the reader looks for ('\n', '\r', blank, tab, ';', '=', '"') are below 0x40,
// where CP932 has no second byte of a double-byte character, and because no
// byte of 0x80 or above decodes to an ASCII character. Only ']' (0x5D) can
// be a second byte, and the walk over a header's name steps over characters.

// The file's bytes. Only a regular file up to kMaxIniFileSize is read (the
// file layer refuses anything else without waiting on it): a named pipe or a
// device put in the file's place would block the reader or never end.
bool ReadForLookup(const std::string& fileName, std::string& bytes) {
    return static_cast<bool>(ReadRegularFile(fileName, bytes, kMaxIniFileSize));
}

// Calls `visit` with each line of `bytes`, without its line end, until it
// returns false.
template <typename Visit>
void ForEachLine(std::string_view bytes, Visit visit) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!visit(line)) return;
        pos = end + 1;
    }
}

// The raw name of a section header line: the bytes whose decoding SectionName
// gives for the decoded line. The walk goes character by character, so that
// a ']' that is the second byte of a double-byte character is passed over as
// decoding would. Trimming the raw bytes trims the decoded name: a blank is
// never the second byte of a character.
std::optional<std::string_view> RawSectionName(std::string_view line) {
    std::string_view t = TrimView(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    for (size_t i = 1; i < t.size(); i += Cp932CharLength(t.substr(i))) {
        if (t[i] == ']') return TrimView(t.substr(1, i - 1));
    }
    return std::nullopt;
}

bool SameAsciiLetter(char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

// The section a lookup wants, compared with the raw names of the headers as
// SameName compares it with their decoded names: the same characters, ASCII
// letters without regard to case. A file may hold millions of
// headers, so no header is decoded as a whole: an ASCII byte is itself, and
// every other character decodes to bytes of 0x80 and above only, so it cannot
// stand where the wanted name has an ASCII byte. The rest are decoded one
// character at a time, each different character once.
class TSectionMatcher {
public:
    explicit TSectionMatcher(const std::string& section) : FSection(section) {}

    bool Matches(std::string_view raw) const {
        std::string_view wanted = FSection;
        for (size_t i = 0, n; i < raw.size(); i += n) {
            n = Cp932CharLength(raw.substr(i));
            if (wanted.empty()) return false;
            if (static_cast<unsigned char>(raw[i]) < 0x80) {
                if (!SameAsciiLetter(raw[i], wanted[0])) return false;
                wanted.remove_prefix(1);
                continue;
            }
            if (static_cast<unsigned char>(wanted[0]) < 0x80) return false;
            const std::string& decoded = Decoded(raw.substr(i, n));
            if (wanted.substr(0, decoded.size()) != decoded) return false;
            wanted.remove_prefix(decoded.size());
        }
        return wanted.empty();
    }

private:
    const std::string& Decoded(std::string_view character) const {
        unsigned code = static_cast<unsigned char>(character[0]);
        if (character.size() == 2) code = code << 8 | static_cast<unsigned char>(character[1]);
        auto [at, added] = FDecoded.try_emplace(code);
        if (added) at->second = Cp932ToUtf8(character);
        return at->second;
    }

    const std::string& FSection;
    mutable std::unordered_map<unsigned, std::string> FDecoded;
};

// Key and value bytes of a "key=value" line, as SplitEntry gives them.
bool SplitRawEntry(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = TrimView(line);
    if (t.empty() || t[0] == ';') return false;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimView(t.substr(0, eq));
    value = TrimView(t.substr(eq + 1));
    return true;
}

std::string DecodeKey(std::string_view rawKey) { return IsAscii(rawKey) ? std::string(rawKey) : Cp932ToUtf8(rawKey); }

bool KeyMatches(std::string_view rawKey, const std::string& key) {
    if (IsAscii(rawKey)) return SameName(rawKey, key);
    if (IsAscii(key)) return false;  // the raw key decodes to something that is not ASCII
    return SameName(Cp932ToUtf8(rawKey), key);
}

std::string DecodeValue(std::string_view raw) {
    // a value quoted as a whole loses its quotes, as the platform does
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
    // A character takes one or two bytes: what lies beyond these bytes cannot
    // reach the kept characters, and a line of megabytes is not decoded.
    raw = raw.substr(0, std::min(raw.size(), 2 * kMaxIniValueLength + 2));
    return Utf8Prefix(IsAscii(raw) ? std::string(raw) : Cp932ToUtf8(raw), kMaxIniValueLength);
}

// Calls `visit(key, value)` with the raw entries of the first section named
// `section`, in file order, until it returns false.
template <typename Visit>
void ForEachEntry(const std::string& fileName, const std::string& section, Visit visit) {
    std::string bytes;
    if (!ReadForLookup(fileName, bytes)) return;
    const TSectionMatcher wanted(section);
    bool inSection = false;
    ForEachLine(bytes, [&](std::string_view line) {
        if (auto name = RawSectionName(line)) {
            if (inSection) return false;  // only the first section of that name counts
            inSection = wanted.Matches(*name);
            return true;
        }
        std::string_view key, value;
        if (!inSection || !SplitRawEntry(line, key, value)) return true;
        return visit(key, value);
    });
}

}  // namespace

bool ParseIniInteger(const std::string& text, int& value) {
    std::string t = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    int base = 10;
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        int d = std::isdigit(static_cast<unsigned char>(t[i])) ? t[i] - '0'
                : base == 16 && std::isxdigit(static_cast<unsigned char>(t[i]))
                    ? std::tolower(static_cast<unsigned char>(t[i])) - 'a' + 10
                    : -1;
        if (d < 0) return false;
        v = v * base + d;
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    std::optional<std::string> found;
    ForEachEntry(FFileName, section, [&](std::string_view k, std::string_view v) {
        if (!KeyMatches(k, key)) return true;
        found = DecodeValue(v);
        return false;
    });
    return found ? *found : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    int value;
    return ParseIniInteger(ReadString(section, key, ""), value) ? value : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    ForEachEntry(FFileName, section, [&](std::string_view k, std::string_view) {
        keys.push_back(DecodeKey(k));
        return true;
    });
    return keys;
}

FileResult TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // The file is edited as bytes: only the key's line changes (or is added),
    // every other line stays byte for byte, bytes that are no valid CP932
    // included. Names are compared on the decoded line.
    std::string bytes;
    struct stat st {};
    if (::stat(FFileName.c_str(), &st) == 0) {
        // a file that exists but cannot be read is never replaced by one
        // holding only this key
        FileResult read = ReadRegularFile(FFileName, bytes, kMaxIniFileSize);
        if (!read) return read;
    }
    struct RawLine {
        size_t begin, end;  // the line without its line end
    };
    std::vector<RawLine> lines;
    for (size_t pos = 0; pos < bytes.size();) {
        size_t nl = bytes.find('\n', pos);
        size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
        size_t end = nl == std::string::npos ? bytes.size() : nl;
        if (end > pos && bytes[end - 1] == '\r') --end;
        lines.push_back({pos, end});
        pos = next;
    }
    const auto text = [&](size_t i) {
        return Cp932ToUtf8(std::string_view(bytes).substr(lines[i].begin, lines[i].end - lines[i].begin));
    };
    const std::string entry = Utf8ToCp932(key + "=" + Utf8Prefix(value, kMaxIniValueLength));

    // the section's lines are [first, last)
    size_t first = 0, last = 0;
    bool found = false;
    for (size_t i = 0; i < lines.size() && !found; ++i) {
        auto name = SectionName(text(i));
        if (!name || !SameName(*name, section)) continue;
        found = true;
        first = last = i + 1;
        while (last < lines.size() && !SectionName(text(last))) ++last;
    }
    const bool endsWithNewline = !bytes.empty() && bytes.back() == '\n';
    std::string out;
    if (!found) {
        out = bytes;
        if (!out.empty() && !endsWithNewline) out += "\r\n";
        if (!lines.empty() && !Trim(text(lines.size() - 1)).empty()) out += "\r\n";
        out += Utf8ToCp932("[" + section + "]") + "\r\n" + entry + "\r\n";
    } else {
        size_t replace = lines.size();
        for (size_t i = first; i < last && replace == lines.size(); ++i) {
            std::string k, v;
            if (SplitEntry(text(i), k, v) && SameName(k, key)) replace = i;
        }
        if (replace != lines.size()) {
            out = bytes.substr(0, lines[replace].begin) + entry + bytes.substr(lines[replace].end);
        } else {
            // after the section's last entry, before the blank lines that end it
            size_t at = last;
            while (at > first && Trim(text(at - 1)).empty()) --at;
            if (at < lines.size()) {
                out = bytes.substr(0, lines[at].begin) + entry + "\r\n" + bytes.substr(lines[at].begin);
            } else {
                out = bytes;
                if (!endsWithNewline) out += "\r\n";
                out += entry + "\r\n";
            }
        }
    }
    return WriteFileAtomically(FFileName, out, /*durable=*/false);
}

FileResult TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

FileResult TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

}  // namespace vorlune
