// Small pictures of a map for the splash, the exit confirmation and the
// about box: any size, the map's colours, top line first.
#pragma once

#include <cstdint>
#include <vector>

#include "maps/zoom_prm.h"

namespace vorlune {

// width x height pixels 0x00RRGGBB covering the map's rectangle.
std::vector<std::uint32_t> RenderThumbnail(const TZoomPrm& prm, int width, int height);

}  // namespace vorlune
