// Deep maps for the tests of the renderer: places just past the 80-bit wall
// where the engine is quick, at small limits.
#pragma once

#include "maps/deep_place.h"
#include "maps/zoom_prm.h"

namespace vorlune::testmaps {

// Seahorse valley at a span of 1e-20, limit 1000.
inline TZoomPrm DeepSeahorse(const char* span = "1e-20", std::int32_t limit = 1000) {
    TZoomPrm prm = DefaultRootZoomPrm();
    prm.MaxIteration = limit;
    prm.MapNo = 7;
    const auto place = TDeepPlace::FromCentre("-0.743643887037158704752191506114774",
                                              "0.131825904205311970493132056385139", span);
    return WithDeepPlace(prm, *place);
}

}  // namespace vorlune::testmaps
