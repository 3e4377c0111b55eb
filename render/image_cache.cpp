#include "render/image_cache.h"

#include <unistd.h>

#include <cerrno>

#include "render/iteration.h"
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
    FLeft.erase(path);
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
    std::optional<TFileIdentity> left = FileIdentity(path);
    if (!left && errno == ENOENT) return;  // gone meanwhile
    FLeft.emplace(path, left);
}

bool TStaleImageFiles::IsStale(const std::string& path) const {
    const auto left = FLeft.find(path);
    if (left == FLeft.end()) return false;
    return !left->second || FileIdentity(path) == left->second;
}

bool RenderMap(const TZoomPrm& prm, TBmp256& bmp, const std::atomic<bool>* stop) {
    if (!ComputeMapLevels(prm, bmp, stop)) return false;
    SetPalette(bmp, prm);
    return true;
}

}  // namespace vorlune
