#include "render/picture_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vorlune {
namespace {

std::uint32_t LE(const std::string& s, size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

TEST(PictureFile, ChecksumsMatchTheirStandardCheckValues) {
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926u);
    EXPECT_EQ(Adler32("Wikipedia"), 0x11E60398u);
    EXPECT_EQ(Adler32(std::string(100000, '\xff')), 0x149A302Cu);  // sums past 16 bits, reduced in blocks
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
    EXPECT_EQ(bmp.substr(54), std::string("\xCC\xBB\xAA\xFF\xEE\xDD\x03\x02\x01\0\0\0"
                                          "\x33\x22\x11\x66\x55\x44\x99\x88\x77\0\0\0",
                                          24));
}

TEST(PictureFile, PngHasItsSignatureHeaderAndChunkChecksums) {
    const std::vector<std::uint32_t> pixels(544 * 544, 0x00008000);
    const std::string png = PictureToPng(pixels.data(), 544, 544);
    ASSERT_GT(png.size(), 8u + 25u + 12u + 12u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 13), std::string("\0\0\x02\x20\0\0\x02\x20\x08\x02\0\0\0", 13));
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
    // every chunk's CRC covers its type and data
    for (size_t at = 8; at < png.size();) {
        std::uint32_t length = 0, crc = 0;
        for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(png[at + i]);
        for (int i = 0; i < 4; ++i) crc = crc << 8 | static_cast<unsigned char>(png[at + 8 + length + i]);
        EXPECT_EQ(Crc32(std::string_view(png).substr(at + 4, 4 + length)), crc) << png.substr(at + 4, 4);
        at += 12 + length;
    }
    EXPECT_LT(png.size(), 10000u);  // one colour: matches of 258 bytes, 13 bits each
}

}  // namespace
}  // namespace vorlune
