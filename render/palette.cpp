/*
 * Builds the 256-colour palette from two ramps that meet at the separator, between fixed colours
 * at both ends. Entries are stored blue, green, red, zero; MapPaletteRgb fills a scratch bitmap
 * through SetPalette and reorders the bytes, so both forms agree.
 */
#include "render/palette.h"

#include <algorithm>
#include <memory>

namespace vorlune {

namespace {

void PutEntry(TBmp256& bmp, int index, ColorWord color) {
    std::uint8_t* e = &bmp.Palette[static_cast<size_t>(index) * 4];
    e[0] = static_cast<std::uint8_t>(color & 0xFF);
    e[1] = static_cast<std::uint8_t>((color >> 8) & 0xFF);
    e[2] = static_cast<std::uint8_t>((color >> 16) & 0xFF);
    e[3] = 0;
}

int Byte(ColorWord color, int k) { return static_cast<int>((color >> (8 * k)) & 0xFF); }

// Byte k of the ramp entry i of n steps from `from` to `to`; C++ division
// truncates toward zero, so a falling byte approaches its end from above.
void PutRampEntry(TBmp256& bmp, int index, ColorWord from, ColorWord to, int i, int n) {
    std::uint8_t* e = &bmp.Palette[static_cast<size_t>(index) * 4];
    for (int k = 2; k >= 0; --k) {
        // A byte falling from 200 to 100 in 3 steps gives 167 at i = 1, since -100 / 3 is -33; i =
        // n lands exactly on the end colour.
        e[k] = static_cast<std::uint8_t>(Byte(from, k) + ((Byte(to, k) - Byte(from, k)) * i) / n);
    }
    e[3] = 0;
}

}  // namespace

std::int32_t EffectiveSeparator(std::int32_t separator) { return std::clamp(separator, 1, 253); }

void SetPalette(TBmp256& bmp, const TZoomPrm& prm) {
    const int separator = EffectiveSeparator(prm.Separator);
    PutEntry(bmp, 0, kLevelZeroColor);
    // Starting at i = 1 makes the first entry already one step past ColorL. With separator 1, n is
    // 0 and the loop never divides.
    const int n = separator - 1;
    for (int i = 1; i <= n; ++i) PutRampEntry(bmp, i, prm.ColorL, prm.ColorS1L, i, n);
    // The clamp keeps m at least 1. Here i starts at 0, so the separator's own entry is exactly
    // ColorS1U.
    const int m = 254 - separator;
    for (int i = 0; i <= m; ++i) PutRampEntry(bmp, separator + i, prm.ColorS1U, prm.ColorU, i, m);
    PutEntry(bmp, 255, kInsideColor);
}

std::array<std::uint8_t, 256 * 3> MapPaletteRgb(const TZoomPrm& prm) {
    auto bmp = std::make_unique<TBmp256>();
    SetPalette(*bmp, prm);
    std::array<std::uint8_t, 256 * 3> rgb{};
    for (size_t level = 0; level < 256; ++level) {
        const std::uint8_t* entry = &bmp->Palette[level * 4];  // blue, green, red, 0
        rgb[level * 3 + 0] = entry[2];
        rgb[level * 3 + 1] = entry[1];
        rgb[level * 3 + 2] = entry[0];
    }
    return rgb;
}

}  // namespace vorlune
