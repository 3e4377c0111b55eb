/*
 * Checks the texts that describe the current map: coordinates, span, magnification, nest level,
 * iteration limit and title. FormatCurrentReadouts takes the map's record together with the root's
 * span and builds the labelled fields. FormatReadoutNumber and ShortTitle are also tested directly
 * for rounding, padding and cutting. The widths matter as much as the digits, because
 * PlaceholderReadouts has to give texts of matching length.
 */
#include "maps/readouts.h"

#include <gtest/gtest.h>

#include <optional>

#include "test_support.h"

namespace vorlune {
namespace {

TEST(Readouts, EntireMapWithItsFirstParametersUnderEveryLocale) {
    for (bool german : {false, true}) {
        // Qt sets the process locale from LANG: the readouts keep "." and ","
        std::optional<test::DecimalCommaLocale> locale;
        if (german) {
            // The optional lets the locale object exist in the second round only, and it ends with
            // that round.
            locale.emplace();
            ASSERT_TRUE(locale->ok()) << "the test locale de_DE.UTF-8 was not built";
        }
        const TZoomPrm p = DefaultRootZoomPrm();
        const TCurrentReadouts r = FormatCurrentReadouts("Entire Map", p, p.Span, 0);
        EXPECT_EQ(r.Title, "Title[Entire Map]");
        EXPECT_EQ(r.R1, "r1[-2.2000000000000000]");
        EXPECT_EQ(r.I1, "i1[-1.2000000000000000]");
        // The far corner is derived: R2 is -2.2 + 3 = 0.8, and I2 is -1.2 + 3 * 5 / 6 = 1.3,
        // because a map is five sixths as high as it is wide. The leading blank stands where a
        // minus would, which keeps the field 19 wide.
        EXPECT_EQ(r.R2, "r2[ 0.8000000000000000]");
        EXPECT_EQ(r.I2, "i2[ 1.3000000000000000]");
        EXPECT_EQ(r.Span, "Span[3.00000000000000000]");
        EXPECT_EQ(r.Mag, "Mag.[" + std::string(16, ' ') + "1.0]");
        EXPECT_EQ(r.NestLevel, "Nest Level[ 0]");
        EXPECT_EQ(r.MaxIter, "MaxIter.[ 100]");
        TZoomPrm deep = p;
        deep.Span = p.Span / 1234567.5L;
        EXPECT_EQ(FormatCurrentReadouts("x", deep, p.Span, 9).Mag, "Mag.[        1,234,567.5]");
        EXPECT_EQ(FormatCurrentReadouts("x", deep, p.Span, 9).Span, "Span[0.00000243000078975]");
    }
}

// The first rounding works on 18 significant digits and removes binary noise: the stored 2.35 lies
// slightly low, becomes 2.35 again and then rounds to 2.4, where a single rounding would give 2.3.
// The width is a minimum, so 1e20 runs past 19 characters instead of being cut. A negative value
// that rounds to zero loses its minus.
TEST(Readouts, NumbersKeepEighteenSignificantDigits) {
    struct Case {
        Extended value;
        int width, decimals;
        bool thousands;
        const char* text;
    } cases[] = {
        {-0.7436438870372L, 19, 16, false, "-0.7436438870372000"},
        {123.456789012345678901L, 19, 16, false, "123.4567890123456790"},  // 18 digits, then zeros
        {1.2e-11L, 19, 17, false, "0.00000000001200000"},
        {10, 19, 1, true, "               10.0"},
        // two roundings: to 18 digits, then a half of that decimal away from zero
        {1234567.25L, 19, 1, true, "        1,234,567.3"},
        {2.35L, 19, 1, true, "                2.4"},  // 2.35 lies a little below 2.35 in binary
        {2.25L, 19, 1, true, "                2.3"},
        {0.12345678901234564999L, 19, 16, false, " 0.1234567890123457"},  // within 1e-18 of a half
        {0.9999999999999999999L, 19, 1, true, "                1.0"},
        {0.05L, 19, 1, true, "                0.1"},
        {0.04999L, 19, 1, true, "                0.0"},
        {-0.96L, 19, 1, false, "               -1.0"},
        {2.5e12L, 19, 1, true, "2,500,000,000,000.0"},
        {1e20L, 19, 1, true, "100,000,000,000,000,000,000.0"},
        {-1e-20L, 19, 16, false, " 0.0000000000000000"},
        {0.99999999999999999999L, 19, 16, false, " 1.0000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatReadoutNumber(c.value, c.width, c.decimals, c.thousands), c.text);
}

TEST(Readouts, MagnificationNestLevelAndLimit) {
    TZoomPrm root = DefaultRootZoomPrm();
    TZoomPrm child = root;
    child.Span = root.Span / 10;
    child.MaxIteration = 5000;
    TCurrentReadouts r = FormatCurrentReadouts("x", child, root.Span, 3);
    EXPECT_EQ(r.Mag, "Mag.[               10.0]");
    EXPECT_EQ(r.NestLevel, "Nest Level[ 3]");
    EXPECT_EQ(r.MaxIter, "MaxIter.[5000]");
    // The level is padded to two characters but not cut at two, so three digits widen the text.
    EXPECT_EQ(FormatCurrentReadouts("x", child, root.Span, 123).NestLevel, "Nest Level[123]");
}

// Up to 12 bytes a title stays whole. A longer one keeps at most 14 bytes and gets dots, so titles
// of 13 or 14 bytes end up longer than they were. In the mixed title a byte limit of 14 would end
// inside the seventh wide character, so 1 + 6 * 2 = 13 bytes remain.
TEST(Readouts, TitlesAreCutByCodePage932Bytes) {
    const std::pair<const char*, const char*> cases[] = {
        {"abcdefghijkl", "abcdefghijkl"},               // 12 bytes: whole
        {"abcdefghijklm", "abcdefghijklm..."},          // 13 bytes: whole, then "..."
        {"abcdefghijklmnopqrst", "abcdefghijklmn..."},  // first 14 bytes
        {"全体マップの表示", "全体マップの表..."},      // 16 bytes: 7 characters
        {"全体マップの表", "全体マップの表..."},        // 14 bytes: whole, then "..."
        {"a全体マップの表示", "a全体マップの..."},      // the 14th byte would split a character
        {"ｶﾅｶﾅｶﾅｶﾅｶﾅｶﾅ", "ｶﾅｶﾅｶﾅｶﾅｶﾅｶﾅ"},               // half-width kana are one byte each
    };
    for (auto [title, shown] : cases) EXPECT_EQ(ShortTitle(title), shown) << title;
}

TEST(Readouts, PlaceholdersMarkTheWidths) {
    const TCurrentReadouts r = PlaceholderReadouts();
    EXPECT_EQ(r.Title, "Title[                ]");
    EXPECT_EQ(r.Span, "Span[0.00000000000000000]");
    // Zeros and commas fill the same 19 characters that the live magnification is padded to.
    EXPECT_EQ(r.Mag, "Mag.[0,000,000,000,000.0]");
    EXPECT_EQ(r.NestLevel, "Nest Level[00]");
    EXPECT_EQ(r.MaxIter, "MaxIter.[0000]");
    EXPECT_EQ(r.R1.size(), FormatCurrentReadouts("", DefaultRootZoomPrm(), 3, 0).R1.size());
}

}  // namespace
}  // namespace vorlune
