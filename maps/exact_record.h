// The exact record: a second file beside the map file, "Vrl.map.exact" beside
// "Vrl.map", holding the exact 80-bit corners and span of every map whose 15
// digits in the map file do not read back to the same bits. Without it a map
// zoomed into would come back a few units in the last place away after a
// restart, and the deeper it lies the more of its picture changes.
//
// The map file keeps its format byte for byte, so a program that knows
// nothing of this file still reads the tree; this file only sharpens it. Each
// block names its map by number and carries a fingerprint of that map's 23
// lines in the map file: a block whose map was edited by hand, or which a
// kill between the two writes of a save left beside another tree, finds no
// map with both that number and those lines, and the map file's values stand.
//
// The file, line by line (ASCII, LF; CR LF is read too):
//
//   # ...                       comment lines, anywhere
//   Vorlune exact record 1      the format and its version, the first line
//                               that is not a comment
//   (empty line)
//   Map 2                       a block: the map's number,
//   Lines e4269b5a334ed129      the fingerprint of its lines (below),
//   R1 -0xb.99999999999999ap-3  R1, I1 and Span as C hexadecimal floating
//   I1 -0x9.333333333333334p-4  constants of the 80-bit values (%La of the
//   Span 0xcp-3                 "C" locale): exact, and read back exactly
//   End
//
// A block of a deep map adds, before "End", its place at full precision:
//
//   Deep 212 -0x5f3a...p-211 0x10e0...p-209 0x1b7c...p-273
//
// TDeepPlace's exact text (maps/deep_place.h): the precision P in bits, then
// R1, I1 and Span, each an odd integer in hexadecimal times a power of two,
// exactly. R1, I1 and Span above are then the place's nearest 80-bit values;
// a "Deep" line that does not read back to them is no place. A deep map
// whose block no longer fits (a block under its number holds a place, or its
// values are deep by IsDeepExtent) keeps the values of its map file lines,
// without a place of its own, and is named to the user; the next save writes
// no block for it, so it is named once.
// A deep map's block then gives its level base, when known, for the limit of
// its lines in the map file (render/map_rows.h: the least count of the map,
// where its colour ramp starts):
//
//   LevelBase 1873
//
// A decimal number from 0 to the limit; a line otherwise is passed over and
// the base computed again.
// Whatever else a deep map comes to need gets a line of its own of the form
// "Key value" in the block. A reader passes over lines it
// does not know inside a block, so a later version may add lines; a block
// lacking "Lines", "R1", "I1" or "Span", or with one of them ill-formed,
// counts for nothing.
//
// The fingerprint: FNV-1a (64 bits, as 16 lowercase hex digits) over the
// bytes of the map's 23 lines as Vorlune writes them into the map file -
// title (code page 932), R1, I1, Span, limit, number, the sixteen colour
// lines and the separator, each line with its CR LF. On reading it is taken
// over the lines Vorlune would write for the map as read, so blank lines,
// comments or LF line ends put into the map file change nothing, while any
// change of a line's value (a title, a digit, a colour) does. A block counts
// only when, besides, its exact values written in the map file's 15-digit
// form give the very lines the map file holds.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "maps/map_tree.h"

namespace vorlune {

// The record's name for a map file: the file a chain of links ends at,
// followed by ".exact", so every name of one map file finds one record.
inline constexpr const char* kExactRecordSuffix = ".exact";
std::string ExactRecordFileName(const std::string& mapFileName);

// FNV-1a over the map's 23 lines as the map file holds them.
std::uint64_t MapLinesFingerprint(const TMapNode& node);

// Whether the map is deep (it has a place) or its values in the map file's
// 15-digit form read back to other bits than it has (only finite values are
// kept exact).
bool NeedsExactBlock(const TZoomPrm& prm);

// A map as the map file on disk holds it: its number and the fingerprint of
// its lines.
using TMapKey = std::pair<std::int32_t, std::uint64_t>;

// The record's bytes for the tree, or "" when no map needs a block (then no
// record is kept). `mapFileName` goes into the comment at the top.
// `previous` (the record on disk) and `onDisk` (the maps of the map file on
// disk) keep a save that is killed between its two writes from losing a
// place: the blocks of `previous` that fit a map of `onDisk` which the tree
// no longer holds with those lines are written too, so the new record fits
// the old map file as well as the new one. They fit nothing once the new map
// file is written, and the next save drops them.
std::string FormatExactRecord(const TMapTree& tree, const std::string& mapFileName, std::string_view previous = {},
                              const std::set<TMapKey>& onDisk = {});

// Whether the bytes are a record this program can read (or hold nothing
// but comments): another version, or anything else put under the record's
// name, is kept aside rather than written over.
bool IsExactRecordText(std::string_view bytes);

// What reading a record into a tree did.
struct TExactRecordApplied {
    int attached = 0;  // maps that took their exact values from a block
    // Maps that had a block with their number that no longer fits them:
    // their values are the map file's.
    std::vector<const TMapNode*> detached;
    // Deep maps whose place the record held but which no longer fits them (or
    // whose "Deep" line is ill-formed): they keep their map file values.
    std::vector<const TMapNode*> deepLost;
};

// Gives every map of the tree (as just read from its map file) the exact
// values of its block, where one fits, and a deep map its place. Never
// fails: bytes that are no record (or none at all) sharpen nothing.
TExactRecordApplied ApplyExactRecord(TMapTree& tree, std::string_view bytes);

}  // namespace vorlune
