// A whole 32-bit picture as a PNG, read back by libpng's simplified reader.
#include "render/png_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "png_reader.h"
#include "render/image_cache.h"
#include "render/relief.h"
#include "test_support.h"

namespace vorlune {
namespace {

// Whether `png` shows the colour words `pixels`, top line first.
::testing::AssertionResult Shows(const test::RgbPicture& png, const std::uint32_t* pixels, int width, int height) {
    // The sizes must agree before the loops run, since they index both pictures by the expected
    // width and height.
    if (png.width != width || png.height != height) {
        return ::testing::AssertionFailure() << png.width << " x " << png.height;
    }
    int differing = 0;
    for (int line = 0; line < height; ++line) {
        for (int c = 0; c < width; ++c) {
            const std::uint8_t* rgb = png.At(c, line);
            // The word built here has a zero high byte, so the expected pixels must have one too,
            // or every pixel counts as different.
            const std::uint32_t shown = static_cast<std::uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
            differing += shown != pixels[static_cast<size_t>(line) * static_cast<size_t>(width) + c];
        }
    }
    if (differing > 0) return ::testing::AssertionFailure() << differing << " pixels differ";
    return ::testing::AssertionSuccess();
}

TEST(PngFile, APictureReadsBackPixelForPixelAsAnRgbPng) {
    test::TempDir dir;
    // 37 x 5: an odd width, every byte of each colour in use, the high byte
    // of the words ignored
    constexpr int kWidth = 37, kHeight = 5;
    std::vector<std::uint32_t> pixels;
    // All 185 words differ, the largest being 184 x 0x010305 = 12200856, below 0x1000000. A pixel
    // or line that lands in the wrong place is therefore counted.
    for (int i = 0; i < kWidth * kHeight; ++i) pixels.push_back(static_cast<std::uint32_t>(i) * 0x010305u % 0x1000000u);
    std::vector<std::uint32_t> withHighByte = pixels;
    for (std::uint32_t& p : withHighByte) p |= 0xAB000000u;
    ASSERT_TRUE(WritePicturePng(withHighByte.data(), kWidth, kHeight, dir.file("p.png")));
    const std::string bytes = test::ReadFile(dir.file("p.png"));
    // Guards the reads below, the last of which is at offset 25: 8 bytes of signature, 4 of chunk
    // length, 4 of type, 4 each of width and height, then the depth at 24 and the colour type at
    // 25.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(bytes[24], 8);  // bits a sample
    EXPECT_EQ(bytes[25], 2);  // RGB
    test::RgbPicture png;
    ASSERT_TRUE(test::ReadPng(dir.file("p.png"), png));
    EXPECT_TRUE(Shows(png, pixels.data(), kWidth, kHeight));
    // The picture must be the only entry, so a helper file left beside it would fail here.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"p.png"});
}

TEST(PngFile, TheReliefOfTheEntireMapIsCompressed) {
    test::TempDir dir;
    auto bmp = std::make_unique<TBmp256>();
    // The map has to be rendered first, as the relief is made from this bitmap.
    RenderMap(DefaultRootZoomPrm(), *bmp);
    auto relief = std::make_unique<TReliefPixels>();
    MakeRotBmp(*bmp, 30, 30, false, *relief);
    ASSERT_TRUE(WritePicturePng(relief->data(), kReliefSide, kReliefSide, dir.file("relief.png")));
    EXPECT_LT(test::ReadFile(dir.file("relief.png")).size(), 200000u);  // of 888,000 bytes of pixels
    test::RgbPicture png;
    ASSERT_TRUE(test::ReadPng(dir.file("relief.png"), png));
    EXPECT_TRUE(Shows(png, relief->data(), kReliefSide, kReliefSide));
}

TEST(PngFile, AFailedWriteLeavesNoFileAndWhatWasThere) {
    test::TempDir dir;
    // noise, which no compression shrinks below the size limit further down
    std::vector<std::uint32_t> pixels(544 * 544);
    // The cast keeps the low 32 bits of the product and the shift clears the high byte: pixel 1 is
    // 0x9E3779B9 >> 8 = 0x9E3779.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) >> 8;
    FileResult r = WritePicturePng(pixels.data(), 544, 544, dir.file("no/such/p.png"));
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("no/such/p.png"), std::string::npos) << r.message;

    test::WriteFile(dir.file("locked.png"), "the user's");
    // Under POSIX a file's own mode does not stop another file from being renamed over it, so a
    // writer that finishes with a rename has to look at the mode itself to keep this promise.
    ASSERT_EQ(::chmod(dir.file("locked.png").c_str(), 0444), 0);
    r = WritePicturePng(pixels.data(), 544, 544, dir.file("locked.png"));
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("read-only"), std::string::npos) << r.message;
    EXPECT_EQ(test::ReadFile(dir.file("locked.png")), "the user's");

    {
        // The limit lives only in this block, so it is gone before the checks that follow.
        test::FileSizeLimit limit(2000);  // the disk "fills up" after 2000 bytes
        r = WritePicturePng(pixels.data(), 544, 544, dir.file("full.png"));
    }
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find(dir.file("full.png")), std::string::npos) << r.message;
    // Covers all three failures at once: neither the missing directory nor a partial full.png may
    // have appeared, and locked.png is the one written by the test itself.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"locked.png"});
}

}  // namespace
}  // namespace vorlune
