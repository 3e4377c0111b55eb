/*
 * Checks the bytes of a small 24-bit BMP against values worked out by hand: first the header
 * fields, then the pixel data as one string.
 */
#include "render/picture_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlune {
namespace {

// Reads a little-endian number from its highest byte down. The cast to unsigned char keeps a byte
// of 0x80 or more from being sign-extended over the bytes already read.
std::uint32_t LE(const std::string& s, size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

TEST(PictureFile, Bmp24IsBottomUpBlueGreenRedWithPaddedLines) {
    // 3 x 2: lines of 9 bytes padded to 12; the top line is written last
    const std::vector<std::uint32_t> pixels = {0x00112233, 0x00445566, 0x00778899,   // top
                                               0x00AABBCC, 0x00DDEEFF, 0x00010203};  // bottom
    const std::string bmp = PictureToBmp24(pixels.data(), 3, 2);
    ASSERT_EQ(bmp.size(), 54u + 24u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(LE(bmp, 2, 4), 78u);
    EXPECT_EQ(LE(bmp, 10, 4), 54u);
    EXPECT_EQ(LE(bmp, 14, 4), 40u);
    EXPECT_EQ(LE(bmp, 18, 4), 3u);
    EXPECT_EQ(LE(bmp, 22, 4), 2u);
    EXPECT_EQ(LE(bmp, 28, 2), 24u);
    EXPECT_EQ(LE(bmp, 30, 4), 0u);  // uncompressed
    EXPECT_EQ(LE(bmp, 34, 4), 24u);
    // The explicit length 24 is needed because the padding holds zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(bmp.substr(54), std::string("\xCC\xBB\xAA\xFF\xEE\xDD\x03\x02\x01\0\0\0"
                                          "\x33\x22\x11\x66\x55\x44\x99\x88\x77\0\0\0",
                                          24));
}

}  // namespace
}  // namespace vorlune
