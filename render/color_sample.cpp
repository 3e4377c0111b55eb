#include "render/color_sample.h"

#include <algorithm>
#include <cmath>

namespace vorlune {

namespace {

// Every fraction here is a float and every step is rounded to float: the
// sample is defined in single precision. In double, 350 channels of the
// 253 x 145 sample come out one step off: at row 132, f = 1 - 60/72 is 1/6,
// and 255/6 = 42.5 goes to 42, where the float f gives 42.500004 and so 43.
struct Rgb {
    float r, g, b;
};

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

std::uint32_t Pixel(const Rgb& c) {
    return (std::uint32_t{ChannelByte(c.r)} << 16) | (std::uint32_t{ChannelByte(c.g)} << 8) | ChannelByte(c.b);
}

}  // namespace

ColorWord RampColor(const TZoomPrm& prm, int tag) {
    switch (tag) {
        case 0: return prm.ColorL;
        case 1: return prm.ColorS1L;
        case 2: return prm.ColorS1U;
        case 3: return prm.ColorU;
        default: return 0x000000;
    }
}

void SetRampColor(TZoomPrm& prm, int tag, ColorWord color) {
    switch (tag) {
        case 0: prm.ColorL = color; break;
        case 1: prm.ColorS1L = color; break;
        case 2: prm.ColorS1U = color; break;
        case 3: prm.ColorU = color; break;
        default: break;
    }
}

std::uint8_t ChannelByte(float channel) {
    // The byte is the integer nearest to the exact product: 255 times a float
    // is exact in double, where rounding it to a float first would turn
    // 126.50000006 into the half 126.5. lrint rounds in the current mode,
    // which the program never changes from to-nearest-even: 127.5 gives 128.
    const double scaled = 255.0 * static_cast<double>(channel);
    return static_cast<std::uint8_t>(std::lrint(scaled));
}

void MakeColorSample(std::uint32_t* pixels, int width, int height) {
    const int middle = height / 2;
    const int below = height - 1 - middle;
    const float last = static_cast<float>(width - 1);
    for (int x = 0; x < width; ++x) {
        const float t = static_cast<float>(x) / last;
        const Rgb hue{Clamp01(std::fabs(3.0f - 6.0f * t) - 1.0f), Clamp01(2.0f - std::fabs(6.0f * t - 2.0f)),
                      Clamp01(2.0f - std::fabs(6.0f * t - 4.0f))};
        pixels[static_cast<std::ptrdiff_t>(middle) * width + x] = Pixel(hue);
        for (int k = 1; k <= middle; ++k) {
            const float s = static_cast<float>(k) / static_cast<float>(middle);
            const float keep = 1.0f - s;
            const Rgb c{s + keep * hue.r, s + keep * hue.g, s + keep * hue.b};
            pixels[static_cast<std::ptrdiff_t>(middle - k) * width + x] = Pixel(c);
        }
        for (int k = 1; k <= below; ++k) {
            const float f = 1.0f - static_cast<float>(k) / static_cast<float>(below);
            const Rgb c{f * hue.r, f * hue.g, f * hue.b};
            pixels[static_cast<std::ptrdiff_t>(middle + k) * width + x] = Pixel(c);
        }
    }
}

void MakeSwatch(ColorWord color, int width, int height, std::uint32_t* pixels) {
    color &= 0x00FFFFFF;
    std::fill(pixels, pixels + static_cast<std::ptrdiff_t>(width) * height, color);
    std::uint32_t* bottom = pixels + static_cast<std::ptrdiff_t>(height - 1) * width;
    std::fill(pixels, pixels + width, 0u);
    std::fill(bottom, bottom + width, 0u);
    for (int y = 0; y < height; ++y) {
        pixels[static_cast<std::ptrdiff_t>(y) * width] = 0;
        pixels[static_cast<std::ptrdiff_t>(y) * width + width - 1] = 0;
    }
    bottom[0] = color ^ 0x808080;
}

void MakePaletteStrip(const TBmp256& bmp, int height, std::uint32_t* pixels) {
    std::uint32_t row[kPaletteStripWidth];
    for (int i = 1; i <= kPaletteStripWidth; ++i) row[i - 1] = bmp.Color(i);
    for (int y = 0; y < height; ++y) {
        std::copy(row, row + kPaletteStripWidth, pixels + static_cast<std::ptrdiff_t>(y) * kPaletteStripWidth);
    }
}

}  // namespace vorlune
