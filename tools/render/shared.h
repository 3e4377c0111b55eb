// What the renderer's commands share: the exit statuses, the map file and
// the map in it, the checks made before any work, and Ctrl+C.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "maps/map_tree.h"

namespace vorlune::render_tool {

inline constexpr int kExitFailed = 1;  // a file could not be written
inline constexpr int kExitRefused = 2;
inline constexpr int kExitInterrupted = 130;

// Tells `message` on the console; returns kExitRefused.
int Fail(const std::string& message);

// What stands at `path`; errno tells why when nothing can be found there.
bool Stat(const std::string& path, struct stat& st);

bool EndsWithNoCase(std::string_view s, std::string_view suffix);

// Reads the map file; false with the refusal when it is missing, a folder,
// unreadable or holds no tree of maps.
bool LoadMapTree(const std::string& mapFile, TMapTree& tree, std::string& message);

// The first map of the tree numbered `mapNo`, or null.
const TMapNode* FindMap(const TMapTree& tree, std::int32_t mapNo);
// The refusal when there is none.
std::string NoSuchMap(const std::string& mapFile, std::int32_t mapNo);

// A missing folder is told before a long computation, not after it.
bool OutFolderExists(const std::string& outFile, std::string& message);

// A run never writes over a file it reads: the map file with its exact
// record, or the cache file
// (`cache`, "" for none) a picture is made from, however `outFile` reaches
// it (another spelling, a symbolic link, a hard link). Told before any work.
bool NotReadByTheRun(const std::string& outFile, const std::string& mapFile, const std::string& cache,
                     std::string& message);

// The map numbered --relief's or --poster's MAPNO, for a command that writes
// it into OUTFILE; null with the refusal when the tree has no such map,
// OUTFILE's folder is missing or OUTFILE is a file the run reads (`cache` as
// for NotReadByTheRun). All of it is told before any work.
const TMapNode* MapForOutFile(const TMapTree& tree, const std::string& mapFile, std::int32_t mapNo,
                              const std::string& outFile, const std::string& cache, std::string& message);

// The refusal of a deep map too fine for the engine at `width` x
// `supersample` points across.
std::string TooDeep(std::int32_t mapNo, int width, int supersample);

// Ctrl+C and SIGTERM from here on only set Interrupted(), which the work
// looks at between rows, so that it ends leaving no half-written file.
void CatchInterrupts();
const std::atomic<bool>& Interrupted();

// "interrupted; nothing written"; returns kExitInterrupted.
int InterruptedNothingWritten();

}  // namespace vorlune::render_tool
