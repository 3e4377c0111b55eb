// Maps the tests and the benchmarks make up: the default root's colours at
// another place. Header only, so the benchmarks use it without the rest of
// the test support.
#pragma once

#include <cstdint>

#include "maps/zoom_prm.h"

namespace vorlune {

// A map with the default root's colours at another corner, span and limit.
inline TZoomPrm ZoomPrmAt(Extended r1, Extended i1, Extended span, std::int32_t maxIteration = 100) {
    TZoomPrm p = DefaultRootZoomPrm();
    p.R1 = r1;
    p.I1 = i1;
    p.Span = span;
    p.MaxIteration = maxIteration;
    return p;
}

}  // namespace vorlune
