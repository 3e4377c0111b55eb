/*
 * Turns a tree of maps into the line-based text of a map file and back. Reading passes the bytes
 * through LineReader to ParseMapFile, which hands a section to ReadNode, and ReadBlock takes each
 * map's fields purely by position. Writing walks the tree in WriteNode and emits the same fields
 * in the same order through AppendMapBlock, so the two sides must change together.
 * AppendMapBlock's bytes are also what the exact record fingerprints, so altering even one of them
 * detaches existing records from their maps.
 */
#include "maps/map_file.h"

#include <locale.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/c_format.h"
#include "platform/cp932.h"

namespace vorlune {

namespace {

constexpr const char* kCrLf = "\r\n";

// substr clamps its length, so a line shorter than the prefix compares unequal and needs no check
// of its own.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Lines end at LF or CR LF; the line end is not part of the line.
class LineReader {
public:
    explicit LineReader(std::string_view data) : data_(data) {}
    bool Eof() const { return pos_ >= data_.size(); }

    // Call this only while Eof() is false. After a last line without LF, pos_ stands one beyond
    // the data, and substr would throw on it.
    std::string_view ReadLine() {
        size_t end = data_.find('\n', pos_);
        if (end == std::string_view::npos) end = data_.size();
        std::string_view line = data_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

    // The next line that is neither empty nor a "//" comment; at the end of
    // the file, the line read last (empty when nothing was left).
    std::string_view ReadNextLine() {
        std::string_view result;
        while (!Eof()) {
            result = ReadLine();
            if (!result.empty() && !StartsWith(result, "//")) break;
        }
        return result;
    }

private:
    std::string_view data_;
    size_t pos_ = 0;
};

// Four lines make one colour, highest byte first: 1, 2, 3, 4 give 0x01020304. The mask keeps an
// out-of-range line from spilling into the other bytes, so 256 counts as 0 and -1 as 255.
ColorWord ReadColor(LineReader& in) {
    ColorWord color = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        color |= static_cast<ColorWord>(ParseInteger(in.ReadNextLine()) & 0xFF) << shift;
    }
    return color;
}

// One node's 23 data lines, added as the last child of parent.
TMapNode* ReadBlock(TMapTree& tree, TMapNode* parent, LineReader& in) {
    TZoomPrm prm;
    // An empty title or one beginning with "//" would be skipped here and every later field read
    // one line too early; TitleForFile keeps such titles out of the file. When a block is cut
    // short, the reads past the end give empty text and so zeros.
    std::string title = Cp932ToUtf8(in.ReadNextLine());
    prm.R1 = ParseExtended(in.ReadNextLine());
    prm.I1 = ParseExtended(in.ReadNextLine());
    prm.Span = ParseExtended(in.ReadNextLine());
    prm.MaxIteration = ParseInt32(in.ReadNextLine());
    prm.MapNo = ParseInt32(in.ReadNextLine());
    prm.ColorL = ReadColor(in);
    prm.ColorS1L = ReadColor(in);
    prm.ColorS1U = ReadColor(in);
    prm.ColorU = ReadColor(in);
    prm.Separator = ParseInt32(in.ReadNextLine());
    return tree.AddZoomPrm(parent, title, prm);
}

// A node's block and everything below it. Each open node waits for its
// "GotoParent"; an explicit stack instead of recursion, so that no depth of
// nesting can exhaust the stack.
void ReadNode(TMapTree& tree, TMapNode* parent, LineReader& in) {
    // The innermost open node is at the back and becomes the parent of the next "GotoChild" block.
    // Lines that are neither keyword are passed over, "[EndSection]" among them, so a top node
    // without a "GotoParent" is closed only by the end of the file.
    std::vector<TMapNode*> open{ReadBlock(tree, parent, in)};
    while (!open.empty()) {
        std::string_view s = in.ReadNextLine();
        if (StartsWith(s, "GotoChild")) {
            open.push_back(ReadBlock(tree, open.back(), in));
            continue;  // the child's own lines come next
        }
        if (StartsWith(s, "GotoParent") || in.Eof()) {
            open.pop_back();
            // at the end of the file every open node is finished
            if (in.Eof()) open.clear();
        }
    }
}

void WriteLine(std::string& out, std::string_view line) {
    out.append(line);
    out.append(kCrLf);
}

void WriteColor(std::string& out, ColorWord color) {
    // Mirrors ReadColor: the highest byte goes first, one decimal number a line.
    for (int shift = 24; shift >= 0; shift -= 8) WriteLine(out, std::to_string((color >> shift) & 0xFF));
}

void WriteBlock(std::string& out, const TMapNode& node) { AppendMapBlock(out, node); }

// A node's block, then for each child an empty line, "GotoChild" and the
// child's block; a node that has a parent ends with "GotoParent".
void WriteNode(std::string& out, const TMapNode& root) {
    struct Frame {
        const TMapNode* node;
        int nextChild;
    };
    WriteBlock(out, root);
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextChild < top.node->ChildCount()) {
            // nextChild moves on before the push below, because push_back may reallocate the stack
            // and leave top dangling; top must not be used after it.
            const TMapNode* child = top.node->Child(top.nextChild++);
            WriteLine(out, "");
            WriteLine(out, "GotoChild");
            WriteBlock(out, *child);
            stack.push_back({child, 0});
        } else {
            // The root has no parent to return to, so its block ends without the keyword.
            if (top.node->Parent()) WriteLine(out, "GotoParent");
            stack.pop_back();
        }
    }
}

}  // namespace

void AppendMapBlock(std::string& out, const TMapNode& node) {
    // The title passes through TitleForFile first, so that it fills exactly one line that the
    // reader will not skip.
    WriteLine(out, Utf8ToCp932(TitleForFile(node.Text, node.Data.MapNo)));
    WriteLine(out, FormatExtended(node.Data.R1));
    WriteLine(out, FormatExtended(node.Data.I1));
    WriteLine(out, FormatExtended(node.Data.Span));
    WriteLine(out, std::to_string(node.Data.MaxIteration));
    WriteLine(out, std::to_string(node.Data.MapNo));
    WriteColor(out, node.Data.ColorL);
    WriteColor(out, node.Data.ColorS1L);
    WriteColor(out, node.Data.ColorS1U);
    WriteColor(out, node.Data.ColorU);
    WriteLine(out, std::to_string(node.Data.Separator));
}

std::string FormatExtended(Extended value) {
    if (std::isnan(value)) value = 0;
    if (std::isinf(value)) value = std::copysign(std::numeric_limits<Extended>::max(), value);
    if (value == 0) return " 0.00000000000000E+0000";
    // glibc prints the exact value rounded to 15 significant digits:
    // "d.ddddddddddddddde[+-]X..." with at least two exponent digits
    const std::string buf = FormatC("%.14Le", std::fabs(value));
    const size_t e = buf.find('e');
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a '+' is stepped over while a '-' is left in for
    // it to read.
    std::from_chars(buf.data() + e + (buf[e + 1] == '+' ? 2 : 1), buf.data() + buf.size(), exponent);
    const int magnitude = exponent < 0 ? -exponent : exponent;
    std::string out;
    out.reserve(23);
    out += value < 0 ? '-' : ' ';
    out.append(buf, 0, e);
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    char digits[8];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
    // Pads to four digits: "e-01" has magnitude 1, a single digit, and gets three zeros to make
    // "E-0001". Longer exponents would pass unpadded.
    out.append(static_cast<size_t>(std::max<std::ptrdiff_t>(0, 4 - (end - digits))), '0');
    out.append(digits, end);
    return out;
}

// Reads the number at the start of the text and ignores whatever follows it. Text without a digit
// gives zero, and a value too large gives the largest finite one, so the result is finite.
Extended ParseExtended(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    // Significant digits only, with the decimal exponent kept apart, so that
    // a line of millions of digits costs no more than a short one.
    constexpr size_t kMaxDigits = 20000;  // enough to round every extended value correctly
    std::string digits;
    bool droppedNonZero = false;
    // "-12.5E+0003" leaves digits "125", pointShift 2 and exponent 3, hence 0.125e5, negated at
    // the end. "0.0012" leaves "12" and pointShift -2, hence 0.12e-2.
    std::int64_t pointShift = 0;  // value = 0.<digits> * 10^(pointShift + exponent)
    bool anyDigit = false;
    const auto takeDigit = [&](char c, bool beforePoint) {
        anyDigit = true;
        // Leading zeros are not stored, but those after the point still move it and must be
        // counted.
        if (digits.empty() && c == '0') {
            if (!beforePoint) --pointShift;
            return;
        }
        // Counted even for digits beyond kMaxDigits, since a dropped digit before the point still
        // makes the value ten times larger.
        if (beforePoint) ++pointShift;
        if (digits.size() < kMaxDigits) {
            digits.push_back(c);
        } else if (c != '0') {
            droppedNonZero = true;
        }
    };
    for (; i < text.size() && IsDigit(text[i]); ++i) takeDigit(text[i], true);
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && IsDigit(text[i]); ++i) takeDigit(text[i], false);
    }
    // A zero keeps its sign here, and its exponent does not matter.
    if (!anyDigit || digits.empty()) return negative ? -0.0L : 0.0L;

    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) expNegative = text[j++] == '-';
        // An 'E' without digits after it leaves the exponent at 0 instead of spoiling the number.
        if (j < text.size() && IsDigit(text[j])) {
            for (; j < text.size() && IsDigit(text[j]); ++j) {
                // Stops growing at about ten digits, which cannot overflow 64 bits and is already
                // far outside the range of an Extended.
                if (exponent < 1000000000) exponent = exponent * 10 + (text[j] - '0');
            }
            if (expNegative) exponent = -exponent;
        }
    }
    // Without it, a value slightly above the midpoint of two neighbours would look like an exact
    // tie and could round down.
    if (droppedNonZero) digits.push_back('1');  // keeps the rounding direction of the dropped tail

    std::string normal = "0." + digits + "e" + std::to_string(pointShift + exponent);
    // The C locale makes '.' the decimal point whatever locale the user runs.
    Extended value = ::strtold_l(normal.c_str(), nullptr, CLocale());
    if (std::isinf(value)) value = std::numeric_limits<Extended>::max();
    return negative ? -value : value;
}

// Ignores text after the digits and gives 0 when there are none, so a caller that needs the whole
// text to be a number must check that itself, as the exact record does by writing the result back
// and comparing.
std::int64_t ParseInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        // Tests before multiplying, so the product cannot overflow. Once at kMax the value stays
        // there for the remaining digits.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
std::int32_t ParseInt32(std::string_view text) {
    const std::int64_t v = ParseInteger(text);
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
}

// Returns the message for the user, or nothing when the title can be kept. An empty title is no
// problem, because TitleForFile supplies one.
std::optional<std::string> TitleProblem(const std::string& title) {
    if (StartsWith(title, "//")) return std::string("\"//\" で始まるタイトルは使えません。");
    if (title.find_first_of("\r\n") != std::string::npos) {
        return std::string("タイトルに改行は使えません。");
    }
    if (!RepresentableInCp932(title)) {
        return std::string("マップファイルに保存できない文字がタイトルに含まれています。");
    }
    return std::nullopt;
}

// Line breaks turn into blanks before the test for emptiness, so a title of only line breaks
// becomes blanks, while an empty one becomes "Map7" for map 7. The blank put before "//" stops the
// reader from taking the title for a comment.
std::string TitleForFile(const std::string& title, std::int32_t mapNo) {
    std::string t = title;
    for (char& c : t) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    if (t.empty()) t = "Map" + std::to_string(mapNo);
    if (StartsWith(t, "//")) t.insert(0, " ");
    return t;
}

std::string FormatMapFile(const TMapTree& tree, const std::string& headerFileName) {
    std::string out;
    out.reserve(256 + tree.Count() * 120);
    WriteLine(out, "//");
    WriteLine(out, "//  Orvandel : Map File");
    WriteLine(out, "//  FileName : [" + Utf8ToCp932(headerFileName) + "]");
    WriteLine(out, "//");
    WriteLine(out, "");
    WriteLine(out, "[MapTree]");
    if (tree.Root()) WriteNode(out, *tree.Root());
    WriteLine(out, "[EndSection]");
    WriteLine(out, "");
    WriteLine(out, "//  End of File.");
    return out;
}

FileResult SaveMapFile(const TMapTree& tree, const std::string& fileName) {
    // No file name means there is nowhere to save, which counts as success.
    if (fileName.empty()) return FileResult::Success();
    if (!tree.Root()) {
        // a file without a root would read back as a map titled "[EndSection]"
        return FileResult::Failure("There is no map to write to \"" + fileName + "\".");
    }
    return WriteFileAtomically(fileName, FormatMapFile(tree, fileName), /*durable=*/true);
}

TMapFileContent ParseMapFile(TMapTree& tree, std::string_view bytes) {
    LineReader in(bytes);
    bool section = false;
    while (!in.Eof()) {
        if (!StartsWith(in.ReadLine(), "[MapTree]")) continue;
        section = true;
        // The old tree goes only once a section is found, so bytes without one leave it untouched.
        // If another section is reached later, it replaces the one before.
        if (TMapNode* first = tree.Root()) tree.Delete(first);
        // At the end of the data ReadNode would still add a map made of zeros; skipping it leaves
        // the tree empty, which is reported as EmptySection.
        if (!in.Eof()) ReadNode(tree, nullptr, in);
        // Matters when a "GotoParent" closed the top node; otherwise ReadNode has already consumed
        // the rest.
        while (!in.Eof()) {
            if (StartsWith(in.ReadNextLine(), "[EndSection]")) break;
        }
        tree.ExpandAll();
    }
    if (!section) return TMapFileContent::NoSection;
    return tree.Empty() ? TMapFileContent::EmptySection : TMapFileContent::Tree;
}

FileResult LoadMapFile(TMapTree& tree, const std::string& fileName) {
    // A missing file is a success that leaves the tree as it was, so callers cannot tell it from a
    // loaded one by the result.
    if (!FileExists(fileName)) return FileResult::Success();
    std::string bytes;
    FileResult result = ReadWholeFile(fileName, bytes, kMaxMapFileSize);
    if (!result) return result;
    switch (ParseMapFile(tree, bytes)) {
        case TMapFileContent::Tree: return result;
        case TMapFileContent::NoSection:
            return FileResult::Failure("The map file \"" + fileName +
                                       "\" holds no tree of maps: no line begins with \"[MapTree]\".");
        case TMapFileContent::EmptySection:
            return FileResult::Failure("The map file \"" + fileName +
                                       "\" holds no tree of maps: the file ends right after its \"[MapTree]\" line.");
    }
    return result;
}

}  // namespace vorlune
