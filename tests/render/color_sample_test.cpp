/*
 * Checks the small images that let a user see and pick colours, by comparing single pixels with
 * values worked out by hand. The colour sample is drawn once for each test that uses the fixture,
 * while the swatch and palette strip tests draw into buffers of their own. Buffers start as
 * 0xEEEEEEEE, which no expected colour equals, so a pixel left undrawn fails where it is read. The
 * last test needs no image: it writes and reads the ramp colours by tag.
 */
#include "render/color_sample.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/palette.h"

namespace vorlune {
namespace {

class ColorSample : public ::testing::Test {
protected:
    void SetUp() override { MakeColorSample(pixels.data(), kColorSampleWidth, kColorSampleHeight); }
    // Pixels are stored row by row from the top; x and y are not range-checked here.
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * kColorSampleWidth + x]; }

    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kColorSampleWidth * kColorSampleHeight, 0xEEEEEEEE);
};

TEST_F(ColorSample, TheMiddleRowRunsFromRedThroughCyanBackToRed) {
    // Along this row t is x / 252, so x = 42 gives 1/6 and each sixth of the circle is 42 columns
    // wide.
    const int middle = 72;
    EXPECT_EQ(At(0, middle), 0xFF0000u);
    EXPECT_EQ(At(252, middle), 0xFF0000u);
    EXPECT_EQ(At(126, middle), 0x00FFFFu);  // t = 0.5
    EXPECT_EQ(At(42, middle), 0xFFFF00u);   // t = 1/6: yellow
    EXPECT_EQ(At(84, middle), 0x00FF00u);   // t = 1/3: green
    EXPECT_EQ(At(168, middle), 0x0000FFu);  // t = 2/3: blue
    EXPECT_EQ(At(210, middle), 0xFF00FFu);  // t = 5/6: magenta
}

TEST_F(ColorSample, RowsGoToWhiteAboveTheMiddleAndToBlackBelow) {
    for (int x = 0; x < kColorSampleWidth; ++x) {
        EXPECT_EQ(At(x, 0), 0xFFFFFFu) << x;
        EXPECT_EQ(At(x, kColorSampleHeight - 1), 0x000000u) << x;
    }
    // Row 36 is halfway up to white: red stays at 255 while the other channels rise to 0x80.
    EXPECT_EQ(At(0, 36), 0xFF8080u);   // s = 0.5: 127.5 goes to the even 128
    EXPECT_EQ(At(0, 108), 0x800000u);  // f = 0.5: the same half
    EXPECT_EQ(At(0, 132), 0x2B0000u);
    EXPECT_EQ(At(0, 60), 0xFF2B2Bu);  // s = 12/72 in float: 255 s is 42.5000013, so 43  // f = 1 - 60/72 in
                                      // float: 42.500004, not the half of 255/6
    EXPECT_EQ(At(252, 144), 0x000000u);
    // The top byte must be zero in the whole image, which also catches any pixel still holding the
    // 0xEE fill.
    for (std::uint32_t p : pixels) EXPECT_EQ(p >> 24, 0u);
}

TEST(ChannelByte, HalvesGoToTheEvenByte) {
    EXPECT_EQ(ChannelByte(0.5f), 128);            // 127.5
    // Were the product rounded to float first, it would be exactly 126.5 and go to the even 126.
    EXPECT_EQ(ChannelByte(0x1.fbfbfcp-2f), 127);  // 126.50000006 exactly (126.5 once rounded to a float)
    EXPECT_EQ(ChannelByte(0.16666667f), 43);      // 42.5000013
    EXPECT_EQ(ChannelByte(0.0f), 0);
    EXPECT_EQ(ChannelByte(1.0f), 255);
    EXPECT_EQ(ChannelByte(0.0039f), 1);  // 0.9945: to the nearest, not down
}

TEST(Swatch, FrameFillAndTheInvertedCorner) {
    std::vector<std::uint32_t> s(kSwatchSize * kSwatchSize, 0xEEEEEEEE);
    MakeSwatch(0x123456, kSwatchSize, kSwatchSize, s.data());
    auto at = [&](int x, int y) { return s[static_cast<size_t>(y) * kSwatchSize + x]; };
    EXPECT_EQ(at(16, 16), 0x123456u);
    EXPECT_EQ(at(1, 1), 0x123456u);
    EXPECT_EQ(at(31, 31), 0x123456u);
    for (int i = 0; i < kSwatchSize; ++i) {
        EXPECT_EQ(at(i, 0), 0u) << i;
        EXPECT_EQ(at(32, i), 0u) << i;
        // The corner is the fill with the top bit of each channel flipped: 0x12, 0x34, 0x56 become
        // 0x92, 0xB4, 0xD6.
        EXPECT_EQ(at(0, i), i == 32 ? 0x92B4D6u : 0u) << i;
        EXPECT_EQ(at(i, 32), i == 0 ? 0x92B4D6u : 0u) << i;
    }

    MakeSwatch(0x808080, kSwatchSize, kSwatchSize, s.data());
    EXPECT_EQ(at(0, 32), 0x000000u);
    EXPECT_EQ(at(16, 16), 0x808080u);
    // Four wide and three high, so the bottom left pixel is at index 8; the lambda's stride would
    // not fit here.
    MakeSwatch(0x000000, 4, 3, s.data());
    EXPECT_EQ(s[2 * 4], 0x808080u);  // black's corner is grey, never black
}

TEST(PaletteStrip, ColumnIMinusOneHoldsEntryI) {
    auto bmp = std::make_unique<TBmp256>();
    SetPalette(*bmp, DefaultRootZoomPrm());
    std::vector<std::uint32_t> strip(kPaletteStripWidth * kPaletteStripHeight, 0xEEEEEEEE);
    MakePaletteStrip(*bmp, kPaletteStripHeight, strip.data());
    for (int y : {0, 16, 32}) {
        const std::uint32_t* row = &strip[static_cast<size_t>(y) * kPaletteStripWidth];
        EXPECT_EQ(row[0], 0x06007Du);    // entry 1
        EXPECT_EQ(row[38], 0xFF0000u);   // entry 39, ColorS1L
        EXPECT_EQ(row[39], 0x008000u);   // entry 40, ColorS1U
        EXPECT_EQ(row[253], 0xFFFFFFu);  // entry 254, ColorU
    }
}

TEST(RampColor, TagsNameTheFourColours) {
    TZoomPrm p;
    // Each tag gets a different value, so two swapped fields would show.
    for (int tag = 0; tag < kRampColorCount; ++tag) SetRampColor(p, tag, 0x111111u * (tag + 1));
    EXPECT_EQ(p.ColorL, 0x111111u);
    EXPECT_EQ(p.ColorS1L, 0x222222u);
    EXPECT_EQ(p.ColorS1U, 0x333333u);
    EXPECT_EQ(p.ColorU, 0x444444u);
    for (int tag = 0; tag < kRampColorCount; ++tag) EXPECT_EQ(RampColor(p, tag), 0x111111u * (tag + 1));
    // Tags outside 0 to 3 must change nothing when set, and read as 0.
    const TZoomPrm before = p;
    SetRampColor(p, 4, 0xFFFFFF);
    SetRampColor(p, -1, 0xFFFFFF);
    EXPECT_EQ(p, before);
    EXPECT_EQ(RampColor(p, 4), 0u);
}

}  // namespace
}  // namespace vorlune
