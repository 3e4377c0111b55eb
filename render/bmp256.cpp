/*
 * Turns a map image into the bytes of an 8-bit BMP file and back, and expands its levels through
 * the palette into 32-bit pixels. Saving builds the whole file in memory before writing it;
 * loading checks the headers before it touches either buffer. Rows lie bottom-up in memory as in
 * the file, so pixels move as one block, and only whole-image drawing turns the rows over.
 */
#include "render/bmp256.h"

#include <algorithm>
#include <cstring>

namespace vorlune {

namespace {

void Put16(std::string& s, size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& s, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The top byte is widened to unsigned first: as an int, 0x80 or more would be shifted into the
// sign bit.
std::uint32_t Get32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void TBmp256::CopyFrom(const TBmp256& source) {
    Palette = source.Palette;
    Bits = source.Bits;
}

std::uint32_t TBmp256::Color(int level) const {
    const std::uint8_t* e = &Palette[static_cast<size_t>(level) * 4];
    return e[0] | (e[1] << 8) | (e[2] << 16) | (static_cast<std::uint32_t>(e[3]) << 24);
}

std::string TBmp256::ToFileBytes() const {
    // The zero fill supplies the header fields not set below, among them the colours-used count,
    // whose 0 LoadFromFile accepts like 256.
    std::string s(kBmpFileSize, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 2, kBmpFileSize);
    Put32(s, 10, kBmpHeadersBytes + kPaletteBytes);  // 1078
    Put32(s, 14, 40);
    Put32(s, 18, kMapWidth);
    Put32(s, 22, kMapHeight);  // positive: rows run bottom-up
    Put16(s, 26, 1);
    Put16(s, 28, 8);
    Put32(s, 30, 0);
    Put32(s, 34, kMapPixels);
    std::memcpy(s.data() + kBmpHeadersBytes, Palette.data(), kPaletteBytes);
    std::memcpy(s.data() + kBmpHeadersBytes + kPaletteBytes, Bits.data(), kMapPixels);
    return s;
}

FileResult TBmp256::SaveToFile(const std::string& fileName) const {
    return WriteFileAtomically(fileName, ToFileBytes(), /*durable=*/true);
}

FileResult TBmp256::LoadFromFile(const std::string& fileName) {
    // a cache file is exactly this long: what follows it is not looked at
    std::string bytes;
    if (FileResult r = ReadFileStart(fileName, bytes, kBmpFileSize); !r) return r;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto readError = [&]() {
        return FileResult::Failure("Stream read error: \"" + fileName + "\" ends before the image is complete.");
    };

    if (bytes.size() < size_t{kBmpFileHeaderBytes}) return readError();
    // Tested as soon as 14 bytes are there, so a short file of another kind is reported as no
    // bitmap, not as cut short.
    if (data[0] != 'B' || data[1] != 'M') return FileResult::Failure(fileName + " is not a bitmap file.");

    if (bytes.size() < size_t{kBmpHeadersBytes}) return readError();
    const unsigned char* info = data + kBmpFileHeaderBytes;
    const std::uint32_t colorsUsed = Get32(info + 32);
    if (Get32(info + 0) != 40 || Get32(info + 4) != static_cast<std::uint32_t>(kMapWidth) ||
        Get32(info + 8) != static_cast<std::uint32_t>(kMapHeight) || Get16(info + 12) != 1 || Get16(info + 14) != 8 ||
        Get32(info + 16) != 0 || (colorsUsed != 0 && colorsUsed != 256)) {
        return FileResult::Failure(fileName + " can not be used in this application.");
    }

    // The pixel-data offset is not looked at: the pixels follow the palette.
    // A file cut short keeps what arrived, as a read into the image would.
    const size_t body = bytes.size() - kBmpHeadersBytes;
    // With a body of 1500 bytes, 1024 go to the palette and 476 to the pixels. The second copy
    // fits Bits only because the read above is limited to kBmpFileSize.
    std::memcpy(Palette.data(), data + kBmpHeadersBytes, std::min(body, size_t{kPaletteBytes}));
    if (body > size_t{kPaletteBytes}) {
        std::memcpy(Bits.data(), data + kBmpHeadersBytes + kPaletteBytes, body - kPaletteBytes);
    }
    if (bytes.size() < size_t{kBmpFileSize}) return readError();
    return FileResult::Success();
}

// Blue lands in the high colour byte, the reverse of Color(): blue 10, green 20, red 30 give
// 0x020A141E.
std::uint32_t RGBQuadToColor(const std::uint8_t* entry) {
    return entry[0] * 65536u + entry[1] * 256u + entry[2] + 0x02000000u;
}

void DrawBmp256Row(const TBmp256& bmp, int row, std::uint32_t* line) {
    const std::uint8_t* levels = bmp.Bits.data() + static_cast<size_t>(row) * kMapWidth;
    for (int c = 0; c < kMapWidth; ++c) {
        std::memcpy(&line[c], &bmp.Palette[static_cast<size_t>(levels[c]) * 4], 4);
    }
}

void DrawBmp256Pixels(const TBmp256& bmp, std::uint8_t* topLine, std::ptrdiff_t bytesPerLine) {
    for (int r = 0; r < kMapHeight; ++r) {
        auto* line = reinterpret_cast<std::uint32_t*>(topLine + (kMapHeight - 1 - r) * bytesPerLine);
        DrawBmp256Row(bmp, r, line);
    }
}

}  // namespace vorlune
