#include "render/image_cache.h"

#include "render/iteration.h"
#include "render/palette.h"

namespace vorlune {

std::string ImageFileName(const std::string& folder, std::int32_t mapNo) {
    return folder + "Map" + std::to_string(mapNo) + ".bmp";
}

void RenderMap(const TZoomPrm& prm, TBmp256& bmp) {
    ComputeMapLevels(prm, bmp);
    SetPalette(bmp, prm);
}

}  // namespace vorlune
