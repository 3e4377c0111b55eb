/*
 * Names a map's cached picture and computes one, levels first and palette last, so a stopped run
 * returns with the palette untouched.
 */
#include "render/image_cache.h"

#include "render/iteration.h"
#include "render/palette.h"

namespace vorlune {

std::string ImageFileName(const std::string& folder, std::int32_t mapNo) {
    return folder + "Map" + std::to_string(mapNo) + ".bmp";
}

bool RenderMap(const TZoomPrm& prm, TBmp256& bmp, const std::atomic<bool>* stop) {
    if (!ComputeMapLevels(prm, bmp, stop)) return false;
    SetPalette(bmp, prm);
    return true;
}

}  // namespace vorlune
