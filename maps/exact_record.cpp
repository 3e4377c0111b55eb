#include "maps/exact_record.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "maps/deep_place.h"
#include "maps/map_file.h"
#include "platform/c_format.h"
#include "platform/file_io.h"

namespace vorlune {

namespace {

constexpr std::string_view kVersionLine = "Vorlune exact record 1";

bool SameBits(Extended a, Extended b) {
    // the 80 bits of the format; the six bytes of padding after them are not the value's
    unsigned char x[10], y[10];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    return std::memcmp(x, y, sizeof x) == 0;
}

bool ReadsBack(Extended v) { return SameBits(ParseExtended(FormatExtended(v)), v); }

std::string Hex64(std::uint64_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kDigits[v & 0xF];
    return s;
}

bool ParseHex64(std::string_view s, std::uint64_t& out) {
    if (s.size() != 16) return false;
    out = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        out = out << 4 | static_cast<std::uint64_t>(d);
    }
    return true;
}

// A C hexadecimal floating constant, the whole text, finite.
bool ParseHexFloat(std::string_view text, Extended& out) {
    const std::string s(text);
    if (s.empty() || s.find_first_of(" \t") != std::string::npos) return false;
    const size_t digitsAt = s[0] == '-' || s[0] == '+' ? 1 : 0;
    if (s.compare(digitsAt, 2, "0x") != 0) return false;
    char* end = nullptr;
    const Extended v = ::strtold_l(s.c_str(), &end, CLocale());
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

std::string_view NextLine(std::string_view data, size_t& pos) {
    size_t end = data.find('\n', pos);
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// "Key value": the value after the key and one blank, or nothing.
bool Value(std::string_view line, std::string_view key, std::string_view& value) {
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') return false;
    value = line.substr(key.size() + 1);
    return true;
}

struct TBlock {
    std::int32_t mapNo = 0;
    std::uint64_t fingerprint = 0;
    Extended r1 = 0, i1 = 0, span = 0;
    std::string deep;  // the place's text, empty for an ordinary map
    std::int32_t levelBase = -1;  // a deep map's level base, -1 for none
    bool hasFingerprint = false, hasR1 = false, hasI1 = false, hasSpan = false;
    bool wellFormed = true;

    bool Complete() const { return wellFormed && hasFingerprint && hasR1 && hasI1 && hasSpan; }
};

// "Map N" with N a 32-bit number written as the writer writes it.
TBlock BlockOf(std::string_view number) {
    TBlock b;
    const std::int64_t n = ParseInteger(number);
    b.wellFormed = std::to_string(n) == number && n >= INT32_MIN && n <= INT32_MAX;
    b.mapNo = static_cast<std::int32_t>(n);
    return b;
}

// Every complete block of the bytes; nothing when they are no record.
std::vector<TBlock> ReadBlocks(std::string_view bytes) {
    std::vector<TBlock> blocks;
    size_t pos = 0;
    bool versionSeen = false;
    bool inBlock = false;
    TBlock b;
    while (pos < bytes.size()) {
        const std::string_view line = NextLine(bytes, pos);
        if (line.empty() || line[0] == '#') continue;
        if (!versionSeen) {
            if (line != kVersionLine) return {};  // no record, or one of a format this program does not know
            versionSeen = true;
            continue;
        }
        std::string_view v;
        if (Value(line, "Map", v)) {
            // a block still open has no "End" and counts for nothing
            b = BlockOf(v);
            inBlock = true;
        } else if (!inBlock) {
            continue;  // anything between blocks is passed over
        } else if (line == "End") {
            if (b.Complete()) blocks.push_back(b);
            inBlock = false;
        } else if (Value(line, "Lines", v)) {
            b.hasFingerprint = ParseHex64(v, b.fingerprint);
            b.wellFormed = b.wellFormed && b.hasFingerprint;
        } else if (Value(line, "R1", v)) {
            b.hasR1 = ParseHexFloat(v, b.r1);
            b.wellFormed = b.wellFormed && b.hasR1;
        } else if (Value(line, "I1", v)) {
            b.hasI1 = ParseHexFloat(v, b.i1);
            b.wellFormed = b.wellFormed && b.hasI1;
        } else if (Value(line, "Span", v)) {
            b.hasSpan = ParseHexFloat(v, b.span);
            b.wellFormed = b.wellFormed && b.hasSpan;
        } else if (Value(line, "Deep", v)) {
            b.deep = std::string(v);  // read when its map is found
        } else if (Value(line, "LevelBase", v)) {
            // a number as the writer writes it, or none: the base is then computed again
            const std::int64_t n = ParseInteger(v);
            b.levelBase = std::to_string(n) == v && n >= 0 && n <= INT32_MAX ? static_cast<std::int32_t>(n) : -1;
        }
        // other lines of a block are of a later version: passed over
    }
    return blocks;  // a last block without "End" counts for nothing
}

}  // namespace

std::string ExactRecordFileName(const std::string& mapFileName) {
    return ResolveSymbolicLinks(mapFileName) + kExactRecordSuffix;
}

std::uint64_t MapLinesFingerprint(const TMapNode& node) {
    std::string lines;
    AppendMapBlock(lines, node);
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a, 64 bits
    for (unsigned char c : lines) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

bool NeedsExactBlock(const TZoomPrm& prm) {
    const auto inexact = [](Extended v) { return std::isfinite(v) && !ReadsBack(v); };
    return prm.Deep || inexact(prm.R1) || inexact(prm.I1) || inexact(prm.Span);
}

bool IsExactRecordText(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        const std::string_view line = NextLine(bytes, pos);
        if (line.empty() || line[0] == '#') continue;
        return line == kVersionLine;
    }
    return true;  // nothing but comments: nothing to keep
}

std::string FormatExactRecord(const TMapTree& tree, const std::string& mapFileName, std::string_view previous,
                              const std::set<TMapKey>& onDisk) {
    std::string out;
    std::set<TMapKey> written;
    tree.ForEach([&](TMapNode* node) {
        if (!NeedsExactBlock(node->Data)) return;
        const TZoomPrm& p = node->Data;
        // a value the map file cannot hold at all (not finite) stays as that file gives it
        const auto exact = [](Extended v) { return std::isfinite(v) ? v : ParseExtended(FormatExtended(v)); };
        out += "\nMap " + std::to_string(p.MapNo) + "\n";
        out += "Lines " + Hex64(MapLinesFingerprint(*node)) + "\n";
        out += "R1 " + FormatC("%La", exact(p.R1)) + "\n";
        out += "I1 " + FormatC("%La", exact(p.I1)) + "\n";
        out += "Span " + FormatC("%La", exact(p.Span)) + "\n";
        if (p.Deep) out += "Deep " + p.Deep->ToText() + "\n";
        if (p.Deep && HasLevelBase(p)) out += "LevelBase " + std::to_string(p.LevelBase) + "\n";
        out += "End\n";
        written.emplace(p.MapNo, MapLinesFingerprint(*node));
    });
    if (!onDisk.empty()) {
        for (const TBlock& b : ReadBlocks(previous)) {
            const TMapKey key(b.mapNo, b.fingerprint);
            if (!onDisk.contains(key) || written.contains(key)) continue;
            // a map as the old map file holds it, changed in this save
            out += "\nMap " + std::to_string(b.mapNo) + "\n";
            out += "Lines " + Hex64(b.fingerprint) + "\n";
            out += "R1 " + FormatC("%La", b.r1) + "\n";
            out += "I1 " + FormatC("%La", b.i1) + "\n";
            out += "Span " + FormatC("%La", b.span) + "\n";
            if (!b.deep.empty()) out += "Deep " + b.deep + "\n";
            if (!b.deep.empty() && b.levelBase >= 0) out += "LevelBase " + std::to_string(b.levelBase) + "\n";
            out += "End\n";
            written.insert(key);
        }
    }
    if (out.empty()) return out;
    // the name as the map file's own header line gives it, in ASCII: only a comment
    std::string name;
    for (char c : mapFileName) name += static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E ? '?' : c;
    return "# Exact values of the maps of [" + name +
           "] whose 15 digits there do not hold them.\n"
           "# A block counts only while the map of its number has the lines whose\n"
           "# fingerprint it gives; otherwise the map file's values stand.\n" +
           std::string(kVersionLine) + "\n" + out;
}

TExactRecordApplied ApplyExactRecord(TMapTree& tree, std::string_view bytes) {
    TExactRecordApplied applied;
    const std::vector<TBlock> blocks = ReadBlocks(bytes);
    // by number and fingerprint, so that no hand-made record of many blocks
    // under one number costs more than a look-up a map
    std::map<std::pair<std::int32_t, std::uint64_t>, const TBlock*> byKey;
    std::map<std::int32_t, bool> deepUnder;  // the numbers, each with whether a block under it holds a place
    for (const TBlock& b : blocks) {
        byKey.emplace(std::pair(b.mapNo, b.fingerprint), &b);
        deepUnder[b.mapNo] = deepUnder[b.mapNo] || !b.deep.empty();
    }
    tree.ForEach([&](TMapNode* node) {
        TZoomPrm& p = node->Data;
        // a map numbered on reading had no number of its own in the file
        const auto under = node->NumberedNew ? deepUnder.end() : deepUnder.find(p.MapNo);
        const bool underItsNumber = under != deepUnder.end();
        const auto it = underItsNumber ? byKey.find(std::pair(p.MapNo, MapLinesFingerprint(*node))) : byKey.end();
        // and the exact values must be the ones the map file's lines round
        const bool fits = it != byKey.end() && FormatExtended(it->second->r1) == FormatExtended(p.R1) &&
                          FormatExtended(it->second->i1) == FormatExtended(p.I1) &&
                          FormatExtended(it->second->span) == FormatExtended(p.Span);
        if (fits) {
            const TBlock& b = *it->second;
            p.R1 = b.r1;
            p.I1 = b.i1;
            p.Span = b.span;
            ++applied.attached;
            if (!b.deep.empty()) {
                // the place, when its nearest values are the block's own
                std::optional<TDeepPlace> place = TDeepPlace::FromText(b.deep);
                if (place && SameBits(place->NearestR1(), b.r1) && SameBits(place->NearestI1(), b.i1) &&
                    SameBits(place->NearestSpan(), b.span)) {
                    p.Deep = std::make_shared<const TDeepPlace>(std::move(*place));
                    // the base belongs to the limit of the map's lines, which the fingerprint holds
                    if (b.levelBase >= 0 && b.levelBase <= p.MaxIteration) SetLevelBase(p, b.levelBase);
                } else {
                    applied.deepLost.push_back(node);
                }
            }
        } else if (underItsNumber) {
            applied.detached.push_back(node);
            // a deep map whose block no longer fits: it stays at its 80-bit values
            if (under->second || IsDeepExtent(p)) applied.deepLost.push_back(node);
        }
    });
    return applied;
}

}  // namespace vorlune
