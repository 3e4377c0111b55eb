// One map image: 384 x 320 levels and a 256-entry palette, and its form as an
// uncompressed 8-bit BMP file (the image cache files).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "maps/zoom_prm.h"
#include "platform/file_io.h"

namespace vorlune {

inline constexpr int kMapPixels = kMapWidth * kMapHeight;  // 122,880
inline constexpr int kPaletteBytes = 256 * 4;
inline constexpr int kBmpFileHeaderBytes = 14;
inline constexpr int kBmpHeadersBytes = kBmpFileHeaderBytes + 40;
inline constexpr int kBmpFileSize = kBmpHeadersBytes + kPaletteBytes + kMapPixels;  // 123,958

class TBmp256 {
public:
    // Entry k colours level k: blue, green, red, 0 - a colour word in memory.
    std::array<std::uint8_t, kPaletteBytes> Palette{};
    // Byte r * 384 + c is column c of row r; row 0 is the bottom row, so this
    // is the pixel array of a bottom-up BMP file byte for byte.
    std::array<std::uint8_t, kMapPixels> Bits{};

    void CopyFrom(const TBmp256& source);

    // Reads a cache file. Refuses any other shape with its message; after such
    // a refusal both buffers are unchanged, after an early end they hold what
    // was read up to it.
    FileResult LoadFromFile(const std::string& fileName);

    // Writes the 123,958-byte file; a failed write leaves no partial file.
    FileResult SaveToFile(const std::string& fileName) const;

    std::string ToFileBytes() const;

    std::uint32_t Color(int level) const;  // palette entry as a colour word
};

// 0x02BBGGRR: the palette-relative colour value of the user interface.
std::uint32_t RGBQuadToColor(const std::uint8_t* entry);

// Writes the 32-bit pixels of one map row (0 = bottom) through the palette.
void DrawBmp256Row(const TBmp256& bmp, int row, std::uint32_t* line);

// Writes the whole image into a 384 x 320 bitmap of 32-bit pixels whose line 0
// is the top line; `bytesPerLine` is the distance between lines.
void DrawBmp256Pixels(const TBmp256& bmp, std::uint8_t* topLine, std::ptrdiff_t bytesPerLine);

}  // namespace vorlune
