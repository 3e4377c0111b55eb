// The 256 colours of a map from its four colours and its separator.
#pragma once

#include <array>
#include <cstdint>

#include "maps/zoom_prm.h"
#include "render/bmp256.h"

namespace vorlune {

inline constexpr ColorWord kLevelZeroColor = 0x008000;  // dark green, also the clear colour of a view
inline constexpr ColorWord kInsideColor = 0x000000;     // level 255: did not escape

// The separator the palette is built with. Only a hand-edited map file carries
// one outside 1..253 (254 would divide by zero, others write outside the
// palette); it is built with the nearest of the two.
std::int32_t EffectiveSeparator(std::int32_t separator);

// Fills bmp.Palette from the map's colours: entry 0 dark green, a ramp from
// ColorL towards ColorS1L over 1..Separator-1, a ramp from ColorS1U to ColorU
// over Separator..254, entry 255 black.
void SetPalette(TBmp256& bmp, const TZoomPrm& prm);

// The same 256 colours as red, green, blue each.
std::array<std::uint8_t, 256 * 3> MapPaletteRgb(const TZoomPrm& prm);

}  // namespace vorlune
