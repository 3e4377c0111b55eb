// The pictures of the palette editor: the colour sample the user picks from,
// the swatch on each colour button and the strip of a map's palette. All of
// them are 32-bit pixels 0x00RRGGBB, rows from the top, written into the
// caller's buffer, so that the editor only shows them.
#pragma once

#include <cstdint>

#include "maps/zoom_prm.h"
#include "render/bmp256.h"

namespace vorlune {

inline constexpr int kColorSampleWidth = 253;
inline constexpr int kColorSampleHeight = 145;
inline constexpr int kPaletteStripWidth = 254;  // entries 1..254
inline constexpr int kPaletteStripHeight = 33;
inline constexpr int kSwatchSize = 33;

// The four ramp colours of a map by the number of their button:
// 0 ColorL, 1 ColorS1L, 2 ColorS1U, 3 ColorU.
inline constexpr int kRampColorCount = 4;

// The ramp colour `tag` of the map; black for any other number.
ColorWord RampColor(const TZoomPrm& prm, int tag);
// Replaces the ramp colour `tag`; any other number changes nothing.
void SetRampColor(TZoomPrm& prm, int tag, ColorWord color);

// The colour sample of width x height pixels (the editor's is 253 x 145):
// across the width the hues from red through yellow, green, cyan, blue and
// magenta back to red; the middle row pure, rows above it paler up to a white
// top row, rows below it darker down to a black bottom row. Computed in single
// precision, each channel rounded to the nearest byte with halves to even.
// width >= 2 and height >= 3.
void MakeColorSample(std::uint32_t* pixels, int width, int height);

// One channel of the sample, 0 to 1, as the byte written into a pixel.
std::uint8_t ChannelByte(float channel);

// A button's swatch: width x height pixels of `color` in a one-pixel black
// frame; the bottom-left pixel is the colour with the top bit of each channel
// inverted, so that it never equals the colour or the frame - a button that
// takes that corner's colour as transparent still shows everything opaque.
void MakeSwatch(ColorWord color, int width, int height, std::uint32_t* pixels);

// The palette strip: 254 columns by `height` rows, column i - 1 holding
// palette entry i of `bmp` in every row. Entries 0 and 255 never change and
// are not shown.
void MakePaletteStrip(const TBmp256& bmp, int height, std::uint32_t* pixels);

}  // namespace vorlune
