/*
 * Turns what can go wrong before a picture is computed into one refusal text, and carries Ctrl+C
 * from the signal handler to the work. The checks print no refusal themselves: they fill the
 * caller's message and return false or null, and the caller hands that text to Fail for the exit
 * status. MapForOutFile chains the lookup and the output checks for the relief and poster
 * commands. The interrupt flag is the one piece of state kept here, and nothing in this code
 * clears it once set.
 */
#include "tools/render/shared.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "maps/exact_record.h"
#include "maps/map_files.h"
#include "platform/c_format.h"
#include "platform/file_io.h"
#include "tools/render/console.h"

namespace vorlune::render_tool {

namespace {

std::atomic<bool> gInterrupted{false};

// Does nothing but store the flag, since a signal handler may safely do very little; printing
// waits for InterruptedNothingWritten.
extern "C" void OnSignal(int) { gInterrupted = true; }

}  // namespace

int Fail(const std::string& message) {
    Console().Message(message);
    return kExitRefused;
}

bool Stat(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// Only the characters of s are lowered, so the suffix must be given in lower case: "A.PNG" matches
// ".png", but "a.png" does not match ".PNG".
bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

bool LoadMapTree(const std::string& mapFile, TMapTree& tree, std::string& message) {
    struct stat st {};
    if (!Stat(mapFile, st)) {
        // Copied at once, because building the message may call functions that change errno.
        const int err = errno;
        message = "cannot read map file " + Quoted(mapFile) + ": " +
                  (err == ENOENT ? std::string("no such file") : std::string(std::strerror(err)));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        message = "cannot read map file " + Quoted(mapFile) + ": it is a folder, not a file";
        return false;
    }
    const TMapFilesRead read = LoadMapFiles(tree, mapFile);
    if (!read) {
        message = read.result.message;
        return false;
    }
    for (const std::string& notice : read.notices) Console().Message(notice);
    if (tree.Empty()) {
        message = Quoted(mapFile) + " holds no tree of maps";
        return false;
    }
    return true;
}

const TMapNode* FindMap(const TMapTree& tree, std::int32_t mapNo) {
    const TMapNode* node = nullptr;
    // The walk goes on after a match, so the test for null is what keeps the first of several maps
    // sharing a number.
    tree.ForEach([&](TMapNode* n) {
        if (!node && n->Data.MapNo == mapNo) node = n;
    });
    return node;
}

std::string NoSuchMap(const std::string& mapFile, std::int32_t mapNo) {
    return Quoted(mapFile) + FormatC(" holds no map numbered %d (--list shows the numbers)", mapNo);
}

std::string TooDeep(std::int32_t mapNo, int width, int supersample) {
    // The product is the points computed in a row: width 1920 with supersample 2 reports 3840.
    return FormatC("map %d is too deep for %d points across: deep maps are computed down to a step of about 1e-4817",
                   mapNo, width * supersample);
}

bool OutFolderExists(const std::string& outFile, std::string& message) {
    const std::string outDir = FolderOf(outFile);
    struct stat st {};
    // An empty folder name passes unchecked. Stat comes before S_ISDIR, so st is looked at only
    // once filled.
    if (!outDir.empty() && (!Stat(outDir, st) || !S_ISDIR(st.st_mode))) {
        message = "cannot write " + Quoted(outFile) + ": folder " + Quoted(outDir) + " does not exist";
        return false;
    }
    return true;
}

bool NotReadByTheRun(const std::string& outFile, const std::string& mapFile, const std::string& cache,
                     std::string& message) {
    if (SameFile(outFile, mapFile)) {
        message = "cannot write " + Quoted(outFile) + ": it is the map file " + Quoted(mapFile);
        return false;
    }
    if (const std::string record = ExactRecordFileName(mapFile); SameFile(outFile, record)) {
        message = "cannot write " + Quoted(outFile) + ": it is the exact record " + Quoted(record) + " of the map file";
        return false;
    }
    // --relief passes its cache path even when it ends up computing the map, so that file is
    // refused as output either way.
    if (!cache.empty() && SameFile(outFile, cache)) {
        message =
            "cannot write " + Quoted(outFile) + ": it is the cache file " + Quoted(cache) + " the map is read from";
        return false;
    }
    return true;
}

const TMapNode* MapForOutFile(const TMapTree& tree, const std::string& mapFile, std::int32_t mapNo,
                              const std::string& outFile, const std::string& cache, std::string& message) {
    const TMapNode* node = FindMap(tree, mapNo);
    if (!node) {
        message = NoSuchMap(mapFile, mapNo);
        return nullptr;
    }
    if (!OutFolderExists(outFile, message) || !NotReadByTheRun(outFile, mapFile, cache, message)) return nullptr;
    // The node belongs to the tree, which must outlive its use.
    return node;
}

void CatchInterrupts() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

const std::atomic<bool>& Interrupted() { return gInterrupted; }

int InterruptedNothingWritten() {
    Console().Message("interrupted; nothing written");
    return kExitInterrupted;
}

}  // namespace vorlune::render_tool
