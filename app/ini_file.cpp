/*
 * Reads and changes settings in a CP932 text file of sections and key=value lines, with UTF-8 on
 * the caller's side. Nothing is cached: a read loads and decodes the file anew, finds the section
 * and then the key. A write goes through WriteString, which edits the raw bytes and hands the
 * result to WriteFileAtomically. Integers and booleans are stored as plain text and pass through
 * the string methods.
 */
#include "app/ini_file.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <sys/stat.h>

#include "app/cp932.h"

namespace vorlune {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Compares byte by byte without regard to case. The casts matter because tolower() is undefined
// for negative char values, which bytes above 0x7F can give.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The file's lines as UTF-8, without line ends; no file reads as no lines.
std::vector<std::string> ReadLines(const std::string& fileName) {
    std::vector<std::string> lines;
    std::string bytes;
    // A file that cannot be read gives no lines either, so the read methods then fall back to
    // their defaults.
    if (!FileExists(fileName) || !ReadWholeFile(fileName, bytes)) return lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        // The bytes are split before decoding. That works because the second byte of a CP932
        // character is 0x40 or higher and so cannot be a line feed.
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(Cp932ToUtf8(line));
        pos = end + 1;
    }
    return lines;
}

// Text after the closing bracket is ignored: "[ View ] x" gives "View". "[]" gives an empty name,
// which still counts as a header and ends the section before it.
std::optional<std::string> SectionName(const std::string& line) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// Key and value of a "key=value" line; comment lines (";") have none.
bool SplitEntry(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';') return false;
    // The first "=" divides the line, so "a = b=c" gives the key "a" and the value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

// [first, last) of the lines that belong to the section (after its header).
bool FindSection(const std::vector<std::string>& lines, const std::string& section, size_t& first, size_t& last) {
    // The first section with the name wins; a later one of the same name is not reached. A header
    // with no lines after it gives first == last.
    for (size_t i = 0; i < lines.size(); ++i) {
        auto name = SectionName(lines[i]);
        if (!name || !SameName(*name, section)) continue;
        first = i + 1;
        last = first;
        while (last < lines.size() && !SectionName(lines[last])) ++last;
        return true;
    }
    return false;
}

// Cuts by characters, not bytes. Bytes of the form 10xxxxxx continue a character and are not
// counted, so the cut falls before a lead byte: for a one-byte, a three-byte and a one-byte
// character with maxChars 2, the first 4 bytes remain.
std::string Utf8Prefix(const std::string& s, size_t maxChars) {
    size_t chars = 0, i = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) break;
            ++chars;
        }
        ++i;
    }
    return s.substr(0, i);
}

}  // namespace

// Accepts an optional sign and then decimal digits, or hexadecimal ones after "$" or "0x": "$1F"
// gives 31 and "-0x10" gives -16. A leading zero alone does not change the base, so "010" is 10.
// On failure `value` is left untouched.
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
    // Rejects an empty text, a lone sign and a prefix without digits such as "0x".
    if (i >= t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        int d = std::isdigit(static_cast<unsigned char>(t[i])) ? t[i] - '0'
                : base == 16 && std::isxdigit(static_cast<unsigned char>(t[i]))
                    ? std::tolower(static_cast<unsigned char>(t[i])) - 'a' + 10
                    : -1;
        if (d < 0) return false;
        v = v * base + d;
        // One more than INT_MAX is let through because the sign is applied later, and
        // "-2147483648" needs it. Stopping here also keeps v far from overflowing, however many
        // digits follow.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    const auto lines = ReadLines(FFileName);
    size_t first, last;
    if (FindSection(lines, section, first, last)) {
        for (size_t i = first; i < last; ++i) {
            std::string k, v;
            if (SplitEntry(lines[i], k, v) && SameName(k, key)) {
                // a value quoted as a whole loses its quotes, as the platform does
                if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
                // The first matching key wins. A key with an empty value returns the empty text,
                // not `def`; the length limit applies after the quotes are gone.
                return Utf8Prefix(v, kMaxIniValueLength);
            }
        }
    }
    return def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    int value;
    // The empty default fails to parse, so a missing key, an empty value and a malformed number
    // all end in `def`.
    return ParseIniInteger(ReadString(section, key, ""), value) ? value : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    // Any number other than 0 is true. A word such as "true" is no number and gives the default.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

// Keys come in file order, spelled as in the file, and a key that occurs twice is listed twice.
std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    const auto lines = ReadLines(FFileName);
    size_t first, last;
    if (FindSection(lines, section, first, last)) {
        for (size_t i = first; i < last; ++i) {
            std::string k, v;
            if (SplitEntry(lines[i], k, v)) keys.push_back(k);
        }
    }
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
        FileResult read = ReadWholeFile(FFileName, bytes);
        if (!read) return read;
    }
    struct RawLine {
        // Offsets into `bytes`, which must stay unchanged until the new content has been put
        // together.
        size_t begin, end;  // the line without its line end
    };
    std::vector<RawLine> lines;
    for (size_t pos = 0; pos < bytes.size();) {
        size_t nl = bytes.find('\n', pos);
        size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
        size_t end = nl == std::string::npos ? bytes.size() : nl;
        // The carriage return is left out of the line, so a replaced line keeps the line end it
        // had.
        if (end > pos && bytes[end - 1] == '\r') --end;
        lines.push_back({pos, end});
        pos = next;
    }
    const auto text = [&](size_t i) { return Cp932ToUtf8(std::string_view(bytes).substr(lines[i].begin, lines[i].end - lines[i].begin)); };
    // The value is cut to the length that ReadString would return. Characters that CP932 lacks are
    // written as "?".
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
        // Puts a blank line before the new section unless the file already ends in one. "[A]",
        // CRLF, "x=1" without a line end gets one CRLF to finish the line, a second for the blank
        // line, and then the new header.
        if (!lines.empty() && !Trim(text(lines.size() - 1)).empty()) out += "\r\n";
        out += Utf8ToCp932("[" + section + "]") + "\r\n" + entry + "\r\n";
    } else {
        // lines.size() stands for "key not found", as it is no valid index. The search stops at
        // the first match, the same line that ReadString uses.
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
                // Without this the entry would be joined to an unfinished last line.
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
