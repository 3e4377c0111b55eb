#include "maps/deep_place.h"

#include <gtest/gtest.h>

#include "maps/deep_place_mpfr.h"
#include "maps/zoom_geometry.h"

namespace vorlune {
namespace {
}  // namespace
}  // namespace vorlune
