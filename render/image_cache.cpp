/*
 * Computes a map's picture into a bitmap, saves it as a cache file and tracks old cache files that
 * could not be deleted. RenderMap builds one TMapRows that its workers share, each writing
 * different rows of the bitmap, and sets the palette after they have finished. Stale files are
 * told from newer ones at the same path by file identity.
 */
#include "render/image_cache.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "render/map_rows.h"
#include "render/palette.h"

namespace vorlune {

std::string ImageFileName(const std::string& folder, std::int32_t mapNo) {
    return folder + "Map" + std::to_string(mapNo) + ".bmp";
}

FileResult SaveImageFile(const TBmp256& bmp, const std::string& path, std::span<const TKeptFile> kept) {
    for (const TKeptFile& file : kept) {
        if (!file.Path.empty() && SameFile(path, file.Path)) {
            return FileResult::Failure("Cannot write file \"" + path + "\". It is " + file.What + " \"" + file.Path +
                                       "\".");
        }
    }
    return bmp.SaveToFile(path);
}

void TStaleImageFiles::Remove(const std::string& path) {
    // An earlier record goes first, since emplace would not replace it.
    FLeft.erase(path);
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
    std::optional<TFileIdentity> left = FileIdentity(path);
    if (!left && errno == ENOENT) return;  // gone meanwhile
    FLeft.emplace(path, left);
}

bool TStaleImageFiles::IsStale(const std::string& path) const {
    const auto left = FLeft.find(path);
    if (left == FLeft.end()) return false;
    // A file that has since vanished has no identity, which differs from a recorded one, so it is
    // not stale.
    return !left->second || FileIdentity(path) == left->second;
}

bool RenderMap(const TZoomPrm& prm, TBmp256& bmp, const std::atomic<bool>* stop, unsigned jobs,
               std::atomic<int>* rowsDone) {
    const TMapRows rows(prm, kMapWidth, kMapHeight, 1, stop);
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};
    const auto worker = [&]() {
        // The atomic next++ gives no row out twice. Unless stopped, each worker ends by drawing
        // one number past the last row.
        for (int row; !stopped.load(std::memory_order_relaxed) && (row = next++) < kMapHeight;) {
            // rows run bottom-up, as in a BMP file
            if (!rows.Row(row, bmp.Bits.data() + static_cast<size_t>(row) * kMapWidth, stop)) {
                stopped = true;
                break;
            }
            if (rowsDone) rowsDone->fetch_add(1, std::memory_order_relaxed);
        }
    };
    const unsigned threads = std::clamp<unsigned>(jobs, 1u, kMapHeight);
    if (threads == 1) {
        worker();
    } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
        for (std::thread& t : pool) t.join();
    }
    // A stop set after the last row still gives false and leaves the palette unset.
    if (stopped || (stop && stop->load())) return false;
    SetPalette(bmp, prm);
    return true;
}

}  // namespace vorlune
