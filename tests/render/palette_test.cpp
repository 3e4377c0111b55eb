/*
 * Runs SetPalette on map parameters and reads the palette entries back as colour words. Entries 0
 * and 255 keep fixed colours, while two ramps that meet at Separator share entries 1 to 254. The
 * cases go from known entries of the default map, through separators at the ends of the range and
 * ramps of one colour, to separators far outside it.
 */
#include "render/palette.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorlune {
namespace {

std::unique_ptr<TBmp256> PaletteOf(const TZoomPrm& p) {
    auto bmp = std::make_unique<TBmp256>();
    // Filled with a byte other than zero, so that an entry or a fourth byte SetPalette leaves
    // unwritten shows up in the checks.
    bmp->Palette.fill(0xEE);
    SetPalette(*bmp, p);
    return bmp;
}

TEST(SetPalette, DefaultMapEntries) {
    const auto bmp = PaletteOf(DefaultRootZoomPrm());
    const std::pair<int, ColorWord> expected[] = {
        {0, 0x008000},  {1, 0x06007D},  {2, 0x0D007A},   {20, 0x82003F},  {38, 0xF80004},  {39, 0xFF0000},
        {40, 0x008000}, {41, 0x018001}, {147, 0x7FBF7F}, {253, 0xFDFEFD}, {254, 0xFFFFFF}, {255, 0x000000},
    };
    // Fractions are cut, not rounded: entry 147 is 107 of the 214 steps from 40 to 254, so red is
    // 255 x 107 / 214 = 127.5, kept as 0x7F.
    for (auto [index, color] : expected) EXPECT_EQ(bmp->Color(index), color) << "entry " << index;
}

TEST(SetPalette, SeparatorAtTheEndsOfItsRange) {
    TZoomPrm p = DefaultRootZoomPrm();
    p.ColorL = 0x102030;
    p.ColorS1L = 0x405060;
    p.ColorS1U = 0x708090;
    p.ColorU = 0xA0B0C0;

    p.Separator = 2;  // first ramp is entry 1 alone, equal to ColorS1L
    auto bmp = PaletteOf(p);
    EXPECT_EQ(bmp->Color(1), p.ColorS1L);
    EXPECT_EQ(bmp->Color(2), p.ColorS1U);
    EXPECT_EQ(bmp->Color(254), p.ColorU);

    p.Separator = 253;
    bmp = PaletteOf(p);
    EXPECT_EQ(bmp->Color(252), p.ColorS1L);
    EXPECT_EQ(bmp->Color(253), p.ColorS1U);
    EXPECT_EQ(bmp->Color(254), p.ColorU);

    p.Separator = 1;  // empty first ramp: the second covers 1..254
    bmp = PaletteOf(p);
    EXPECT_EQ(bmp->Color(0), 0x008000u);
    EXPECT_EQ(bmp->Color(1), p.ColorS1U);
    EXPECT_EQ(bmp->Color(254), p.ColorU);
}

TEST(SetPalette, EqualEndsGiveOneColourAndEveryFourthByteIsZero) {
    TZoomPrm p = DefaultRootZoomPrm();
    p.ColorL = p.ColorS1L = 0x123456;
    p.ColorS1U = p.ColorU = 0xABCDEF;
    const auto bmp = PaletteOf(p);
    for (int i = 1; i < 40; ++i) EXPECT_EQ(bmp->Color(i), 0x123456u) << i;
    for (int i = 40; i < 255; ++i) EXPECT_EQ(bmp->Color(i), 0xABCDEFu) << i;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(bmp->Palette[i * 4 + 3], 0) << i;
}

TEST(SetPalette, SeparatorsOutsideTheRangeStayInsideThePalette) {
    // The levels sit right behind the palette: writing past entry 255 would
    // change them, which the sanitizers cannot see inside one object.
    for (std::int32_t separator : {0, -7, 254, 255, 1000, INT32_MIN, INT32_MAX}) {
        TZoomPrm p = DefaultRootZoomPrm();
        // 254 is already outside: the second ramp takes 254 - Separator steps, which would be
        // none.
        p.Separator = separator;
        auto bmp = std::make_unique<TBmp256>();
        bmp->Bits.fill(0x5A);
        SetPalette(*bmp, p);
        EXPECT_EQ(bmp->Color(0), 0x008000u) << separator;
        EXPECT_EQ(bmp->Color(255), 0x000000u) << separator;
        EXPECT_EQ(bmp->Color(254), p.ColorU) << separator;
        for (std::uint8_t b : bmp->Bits) ASSERT_EQ(b, 0x5A) << separator;
    }
}

}  // namespace
}  // namespace vorlune
