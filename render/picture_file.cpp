/*
 * Builds a whole BMP in one string by appending, so the order of the calls is the file's layout:
 * 14 bytes of file header, 40 of info header, then the pixel lines.
 */
#include "render/picture_file.h"

namespace vorlune {

namespace {

// Low byte first whatever the machine's byte order: 54 in 4 bytes becomes 54, 0, 0, 0.
void PutLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint8_t Red(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 16); }
std::uint8_t Green(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 8); }
std::uint8_t Blue(std::uint32_t c) { return static_cast<std::uint8_t>(c); }

}  // namespace

std::string PictureToBmp24(const std::uint32_t* pixels, int width, int height) {
    // Rounds the line up to a multiple of 4: width 5 needs 15 bytes and gets 16.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(height);
    std::string out;
    out.reserve(54 + imageBytes);
    out += "BM";
    PutLE(out, 54 + imageBytes, 4);  // file size
    PutLE(out, 0, 4);                // reserved
    PutLE(out, 54, 4);               // offset of the pixels
    PutLE(out, 40, 4);               // BITMAPINFOHEADER
    PutLE(out, static_cast<std::uint32_t>(width), 4);
    PutLE(out, static_cast<std::uint32_t>(height), 4);  // positive: bottom-up
    PutLE(out, 1, 2);                                   // planes
    PutLE(out, 24, 2);                                  // bits per pixel
    PutLE(out, 0, 4);                                   // BI_RGB
    PutLE(out, imageBytes, 4);
    PutLE(out, 0, 4);  // pixels per metre, x and y
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);  // colours used, important
    PutLE(out, 0, 4);
    // The source has its top line first, while a positive height promises the bottom line first,
    // so lines are taken in reverse.
    for (int line = height - 1; line >= 0; --line) {
        const std::uint32_t* p = pixels + static_cast<size_t>(line) * static_cast<size_t>(width);
        for (int c = 0; c < width; ++c) {
            out += static_cast<char>(Blue(p[c]));
            out += static_cast<char>(Green(p[c]));
            out += static_cast<char>(Red(p[c]));
        }
        // Adds 0 to 3 bytes, none when the width is a multiple of 4.
        out.append(stride - static_cast<std::uint32_t>(width) * 3, '\0');
    }
    return out;
}

}  // namespace vorlune
