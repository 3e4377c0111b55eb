// A whole map's levels in one call, row after row on the calling thread. The
// programs compute their maps through render/map_rows; the tests and the
// benchmarks compare against this and time it.
#pragma once

#include <atomic>

#include "maps/zoom_prm.h"
#include "render/bmp256.h"

namespace vorlune {

// The whole map, rows 0 to 319, levels only. With `stop`, gives up before a
// row once it is set (an interrupt is then answered within a row) and returns
// false with the map incomplete.
bool ComputeMapLevels(const TZoomPrm& prm, TBmp256& bmp, const std::atomic<bool>* stop = nullptr);

}  // namespace vorlune
