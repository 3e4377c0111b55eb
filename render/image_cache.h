// Image cache files: "Map" + map number + ".bmp" beside the program, holding
// a computed map so that it is read instead of computed next time.
#pragma once

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "maps/zoom_prm.h"
#include "render/bmp256.h"

namespace vorlune {

// `folder` ends with its separator; a negative number keeps its minus sign.
std::string ImageFileName(const std::string& folder, std::int32_t mapNo);

// A file of the program's own that no cache file may be written over, however
// the cache file's name reaches it: `What` names it in the refusal ("the map
// file").
struct TKeptFile {
    std::string Path;
    std::string What;
};

// Writes `bmp` as the cache file `path`, unless `path` is one of `kept` after
// links: then nothing is written, and the failure says which file it is.
FileResult SaveImageFile(const TBmp256& bmp, const std::string& path, std::span<const TKeptFile> kept);

// Cache files under numbers given out new, which were made for some other
// map: of a tree that was lost, or an earlier map of the number. Such a file
// is removed when the number is given out. One that cannot be removed is
// remembered as it stood then, so that it is never taken for the new map's
// picture, while a file written for the map later - by this program or by
// another, replaced through a new file or rewritten in place - is.
class TStaleImageFiles {
public:
    // Removes the file at `path` (a missing file is no error); when it stays,
    // remembers it.
    void Remove(const std::string& path);
    // The file now at `path` is one that could not be removed, unchanged.
    // When nothing could be learnt of it, any file there is taken for it
    // until Forget.
    bool IsStale(const std::string& path) const;
    // The map's own picture has been written at `path`.
    void Forget(const std::string& path) { FLeft.erase(path); }

private:
    std::unordered_map<std::string, std::optional<TFileIdentity>> FLeft;
};

// The whole map as the program computes it, ordinary or deep (its rows from
// TMapRows, render/map_rows.h): its 122,880 levels, then the palette from its
// colours. The rows are shared among `jobs` threads, a row at a time from a
// common counter; `rowsDone`, when given, counts them. With `stop` (Ctrl+C in
// the renderer), gives up within a row once it is set and returns false, the
// map incomplete.
bool RenderMap(const TZoomPrm& prm, TBmp256& bmp, const std::atomic<bool>* stop = nullptr, unsigned jobs = 1,
               std::atomic<int>* rowsDone = nullptr);

}  // namespace vorlune
