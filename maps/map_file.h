// The map file: the whole tree of maps as text, one value per line, with
// "GotoChild" and "GotoParent" lines for its shape. Code page 932, CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "maps/map_tree.h"
#include "platform/file_io.h"

namespace vorlune {

inline constexpr const char* kMapFileName = "Vrl.map";

// The largest map file that is read. A map takes about 190 bytes in the file
// (23 data lines and its "GotoChild" line), so this holds some 350 000 maps:
// a tree made by hand, one zoom-in at a time, with a 120 KB cache file beside
// it for each map, never comes near it. A file beyond it (a damaged one of
// gigabytes) is refused before it is read, instead of filling the memory.
inline constexpr std::size_t kMaxMapFileSize = std::size_t{64} << 20;

// 23 characters: sign (blank or "-"), 15 significant digits rounded to
// nearest, "E", exponent sign and four exponent digits.
std::string FormatExtended(Extended value);

// Blanks, an optional sign, digits with an optional fraction and exponent.
// The longest such beginning of the line counts; a line without one is 0.
// Values beyond the extended range become the largest finite value.
Extended ParseExtended(std::string_view text);

// Blanks, an optional sign and digits; the longest such beginning counts,
// otherwise 0. Values beyond 64 bits saturate.
std::int64_t ParseInteger(std::string_view text);
std::int32_t ParseInt32(std::string_view text);  // saturates to the 32-bit range

// Why a title cannot stand in the map file as it is (beginning with "//",
// holding a line break, or with characters code page 932 lacks), as a message
// for the user; nothing when the title is fine. An empty title is fine: the
// file holds it as "Map" + its number, so no line shifts.
std::optional<std::string> TitleProblem(const std::string& title);

// The title as it is written: a title with a problem above still must not
// shift the lines after it, so line breaks become blanks, a leading "//" gets
// a blank in front, missing characters become "?" and an empty title becomes
// "Map" + its number.
std::string TitleForFile(const std::string& title, std::int32_t mapNo);

// Appends the node's own 23 lines (title to separator), each with its CR LF,
// exactly as the map file holds them.
void AppendMapBlock(std::string& out, const TMapNode& node);

// The file's bytes (CP932, CR LF); `headerFileName` goes into line 3.
std::string FormatMapFile(const TMapTree& tree, const std::string& headerFileName);

// The map file alone. The programs save and read the tree with its exact
// record through SaveMapFiles and LoadMapFiles (map_files.h).

// Writes the tree; an empty name writes nothing. The previous file is
// replaced only once the new one is completely written.
FileResult SaveMapFile(const TMapTree& tree, const std::string& fileName);

// What the bytes of a map file gave the tree.
enum class TMapFileContent {
    Tree,          // a root with everything below it
    NoSection,     // no line begins with "[MapTree]"
    EmptySection,  // the file ends right after its "[MapTree]" line
};

// Reads every "[MapTree]" section of the bytes into the tree (a later section
// replaces the first root). Never refuses a line and never fails.
TMapFileContent ParseMapFile(TMapTree& tree, std::string_view bytes);

// Reads the file into the tree; a missing file changes nothing. A file that
// cannot be read, is larger than kMaxMapFileSize or holds no tree of maps
// fails with a message saying so; the tree gets no root from it.
FileResult LoadMapFile(TMapTree& tree, const std::string& fileName);

}  // namespace vorlune
