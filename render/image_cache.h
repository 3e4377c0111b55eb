// Image cache files: "Map" + map number + ".bmp" beside the program, holding
// a computed map so that it is read instead of computed next time.
#pragma once

#include <atomic>
#include <string>

#include "maps/zoom_prm.h"
#include "render/bmp256.h"

namespace vorlune {

// `folder` ends with its separator; a negative number keeps its minus sign.
std::string ImageFileName(const std::string& folder, std::int32_t mapNo);

// The whole map as the program computes it: its 122,880 levels, then the
// palette from its colours. With `stop` (Ctrl+C in the renderer), gives up
// within a row once it is set and returns false, the map incomplete.
bool RenderMap(const TZoomPrm& prm, TBmp256& bmp, const std::atomic<bool>* stop = nullptr);

}  // namespace vorlune
