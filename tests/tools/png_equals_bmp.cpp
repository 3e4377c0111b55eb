// Compares a PNG (read by libpng) with an uncompressed 8-bit BMP (its
// palette and indices read here by hand): exit 0 when they have the same
// size and every pixel the same colour, 1 with a line saying where they
// first differ, 2 when a file cannot be read.
// Arguments: the PNG, the BMP.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "png_reader.h"

namespace {

std::uint32_t U32(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

unsigned U16(const std::vector<unsigned char>& b, size_t at) { return b[at] | static_cast<unsigned>(b[at + 1]) << 8; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: png_equals_bmp PICTURE.png MAP.bmp\n");
        return 2;
    }
    vorlune::test::RgbPicture png;
    if (!vorlune::test::ReadPng(argv[1], png)) {
        std::fprintf(stderr, "%s: not a readable PNG\n", argv[1]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<unsigned char> bmp{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || U16(bmp, 28) != 8 || U32(bmp, 30) != 0) {
        std::fprintf(stderr, "%s: not an uncompressed 8-bit BMP\n", argv[2]);
        return 2;
    }
    const size_t offBits = U32(bmp, 10), infoSize = U32(bmp, 14);
    const auto width = static_cast<std::int32_t>(U32(bmp, 18));
    const auto height = static_cast<std::int32_t>(U32(bmp, 22));  // positive: rows bottom-up
    const size_t colours = U32(bmp, 46) == 0 ? 256 : U32(bmp, 46);
    const size_t palette = 14 + infoSize;
    const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    if (width <= 0 || height <= 0 || palette + colours * 4 > offBits ||
        offBits + stride * static_cast<size_t>(height) > bmp.size()) {
        std::fprintf(stderr, "%s: its header does not fit the file\n", argv[2]);
        return 2;
    }
    if (png.width != width || png.height != height) {
        std::printf("the PNG is %d x %d, the BMP %d x %d\n", png.width, png.height, width, height);
        return 1;
    }
    for (int line = 0; line < height; ++line) {
        const size_t row = offBits + stride * static_cast<size_t>(height - 1 - line);
        for (int x = 0; x < width; ++x) {
            const size_t index = bmp[row + static_cast<size_t>(x)];
            if (index >= colours) {
                std::printf("pixel %d, %d: index %zu beyond the palette\n", x, line, index);
                return 1;
            }
            const unsigned char* entry = &bmp[palette + index * 4];  // blue, green, red, 0
            const std::uint8_t* p = png.At(x, line);
            if (p[0] != entry[2] || p[1] != entry[1] || p[2] != entry[0]) {
                std::printf("pixel %d, %d: the PNG has %d %d %d, the BMP %d %d %d\n", x, line, p[0], p[1], p[2],
                            entry[2], entry[1], entry[0]);
                return 1;
            }
        }
    }
    return 0;
}
