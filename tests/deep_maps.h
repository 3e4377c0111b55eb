// Deep maps for the tests of the renderer: places just past the 80-bit wall
// where the engine is quick, at small limits.
#pragma once

#include "maps/deep_place.h"
#include "maps/zoom_prm.h"

namespace vorlune::testmaps {

// The spirals about the point i, where every scale looks alike and the counts
// grow only slowly with the depth (56 to 90 at a span of 1e-20): a deep map
// with detail at a small limit.
inline TZoomPrm DeepSpiral(const char* span = "1e-20", std::int32_t limit = 200) {
    TZoomPrm prm = DefaultRootZoomPrm();
    prm.MaxIteration = limit;
    prm.MapNo = -1;  // numbered when added to a tree
    return WithDeepPlace(prm, *TDeepPlace::FromCentre("0", "1", span));
}

}  // namespace vorlune::testmaps
