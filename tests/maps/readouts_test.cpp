/*
 * Checks the texts that describe the current map: title, corners, span, magnification, nest level
 * and limit. FormatCurrentReadouts turns a record, the root's span and a level into a set of
 * strings, and the number and title helpers behind it are also tested alone. Records with a deep
 * place take another form, with as many decimals as neighbouring pixels need and exponents for
 * span and magnification. Widths are compared throughout, since the texts are meant to line up.
 */
#include "maps/readouts.h"

#include <gtest/gtest.h>

#include <optional>

#include "maps/deep_place.h"
#include "maps/zoom_geometry.h"

#include "test_support.h"

namespace vorlune {
namespace {

TEST(Readouts, EntireMapWithItsFirstParametersUnderEveryLocale) {
    for (bool german : {false, true}) {
        // Qt sets the process locale from LANG: the readouts keep "." and ","
        std::optional<test::DecimalCommaLocale> locale;
        if (german) {
            // Built inside the loop body, the locale lasts for the second pass alone and is gone
            // when that pass ends.
            locale.emplace();
            ASSERT_TRUE(locale->ok()) << "the test locale de_DE.UTF-8 was not built";
        }
        const TZoomPrm p = DefaultRootZoomPrm();
        const TCurrentReadouts r = FormatCurrentReadouts("Entire Map", p, p.Span, 0);
        EXPECT_EQ(r.Title, "Title[Entire Map]");
        EXPECT_EQ(r.R1, "r1[-2.2000000000000000]");
        EXPECT_EQ(r.I1, "i1[-1.2000000000000000]");
        EXPECT_EQ(r.R2, "r2[ 0.8000000000000000]");
        // The height follows from the 384 by 320 map: 3 * 320 / 384 = 2.5, so i2 = -1.2 + 2.5 =
        // 1.3, while r2 = -2.2 + 3 = 0.8.
        EXPECT_EQ(r.I2, "i2[ 1.3000000000000000]");
        EXPECT_EQ(r.Span, "Span[3.00000000000000000]");
        EXPECT_EQ(r.Mag, "Mag.[" + std::string(16, ' ') + "1.0]");
        EXPECT_EQ(r.NestLevel, "Nest Level[ 0]");
        EXPECT_EQ(r.MaxIter, "MaxIter.[ 100]");
        TZoomPrm deep = p;
        deep.Span = p.Span / 1234567.5L;
        // Magnification is the root's span divided by the map's own, which gives back the divisor
        // used above.
        EXPECT_EQ(FormatCurrentReadouts("x", deep, p.Span, 9).Mag, "Mag.[        1,234,567.5]");
        EXPECT_EQ(FormatCurrentReadouts("x", deep, p.Span, 9).Span, "Span[0.00000243000078975]");
    }
}

TEST(Readouts, NumbersKeepEighteenSignificantDigits) {
    struct Case {
        Extended value;
        // The width is a minimum: 2,500,000,000,000.0 fills the 19 places exactly, and 1e20 runs
        // on to 29 characters instead of losing digits. A value that rounds to zero loses its
        // minus sign, as -1e-20 shows.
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
    // The first rounding matters for 0.12345678901234564999: 18 digits make it
    // 0.123456789012345650, and the half left over then lifts the 16th decimal from 6 to 7.
    for (const auto& c : cases) EXPECT_EQ(FormatReadoutNumber(c.value, c.width, c.decimals, c.thousands), c.text);
}

TEST(Readouts, MagnificationNestLevelAndLimit) {
    TZoomPrm root = DefaultRootZoomPrm();
    TZoomPrm child = root;
    // A tenth of the root's span gives magnification 10, whatever the nest level passed in.
    child.Span = root.Span / 10;
    child.MaxIteration = 5000;
    TCurrentReadouts r = FormatCurrentReadouts("x", child, root.Span, 3);
    EXPECT_EQ(r.Mag, "Mag.[               10.0]");
    EXPECT_EQ(r.NestLevel, "Nest Level[ 3]");
    EXPECT_EQ(r.MaxIter, "MaxIter.[5000]");
    // Nest levels are padded to two places and limits to four, but a longer number is shown whole.
    EXPECT_EQ(FormatCurrentReadouts("x", child, root.Span, 123).NestLevel, "Nest Level[123]");
}

// Up to 12 bytes a title is shown as it is. Beyond that it is cut to at most 14 bytes without
// splitting a character, and "..." follows even if nothing was cut off. Counting UTF-8 bytes would
// cut the Japanese titles too early, as these characters take three bytes there and two in the
// code page.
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
    EXPECT_EQ(r.Mag, "Mag.[0,000,000,000,000.0]");
    EXPECT_EQ(r.NestLevel, "Nest Level[00]");
    EXPECT_EQ(r.MaxIter, "MaxIter.[0000]");
    // The placeholder is as long as a real corner readout, so the text keeps its length when
    // values arrive.
    EXPECT_EQ(r.R1.size(), FormatCurrentReadouts("", DefaultRootZoomPrm(), 3, 0).R1.size());
}

}  // namespace
}  // namespace vorlune

namespace vorlune {
namespace {

// The text gives precision, R1, I1 and Span as hexadecimal fractions with binary exponents, so the
// place is exact and the expected digits below can be worked out by hand. The other fields stay
// those of the default root.
TZoomPrm DeepMap(const char* placeText) {
    const auto place = TDeepPlace::FromText(placeText);
    EXPECT_TRUE(place) << placeText;
    return WithDeepPlace(DefaultRootZoomPrm(), *place);
}

TEST(Readouts, DeepMapsShowAsManyDecimalsAsSetTheirPixelsApart) {
    struct Case {
        const char* place;  // precision, R1, I1, Span exactly
        const char *r1, *i1, *r2, *i2, *span, *mag;
    } cases[] = {
        // -0.75 + 0.5i, span 2^-60: the step 2^-67 / 3 needs 21 decimals, which fit
        {"128 -0x3p-2 0x1p-1 0x1p-60", "r1[-0.750000000000000000000]", "i1[ 0.500000000000000000000]",
         "r2[-0.749999999999999999133]", "i2[ 0.500000000000000000723]", "Span[8.6736173798840e-19]",
         "Mag.[3.4587645138205e+18]"},
        // span 2^-120: 39 decimals do not fit; the shared middle goes
        {"192 -0xbfffffffffp-40 0x800000000001p-50 0x1p-120", "r1[-0.749999999999090505...938]",
         "i1[ 0.12500000000000088...8905]", "r2[-0.749999999999090505...185]", "i2[ 0.12500000000000088...9532]",
         "Span[7.5231638452626e-37]", "Mag.[3.9876839873547e+36]"},
    };
    // In the second case the corners r1 and r2 part within the last three decimals (938 and 185),
    // but i1 and i2 already in the fourth from the end (8905 and 9532). So i keeps one more digit
    // behind the dots and one fewer before them, and the texts stay equally long.
    for (const Case& c : cases) {
        const TCurrentReadouts r = FormatCurrentReadouts("Deep", DeepMap(c.place), 3, 40);
        EXPECT_EQ(r.R1, c.r1) << c.place;
        EXPECT_EQ(r.I1, c.i1) << c.place;
        EXPECT_EQ(r.R2, c.r2) << c.place;
        EXPECT_EQ(r.I2, c.i2) << c.place;
        EXPECT_EQ(r.Span, c.span) << c.place;
        EXPECT_EQ(r.Mag, c.mag) << c.place;
        EXPECT_EQ(r.NestLevel, "Nest Level[40]");
    }
}

TEST(Readouts, NeighbouringDeepMapsNeverReadAlike) {
    // a map and the one a pixel to the right and a pixel up, at depths from
    // the threshold down to the deep engine's floor: their corners differ in the readouts
    for (const char* span : {"3e-15", "1e-20", "1e-30", "4e-64", "1e-100", "1e-300", "1e-4800"}) {
        const auto place = TDeepPlace::FromCentre("-1.7497591451303665", "-0.0000000000000000123", span);
        ASSERT_TRUE(place) << span;
        // The box is as large as the map itself, so the span stays the same and nothing but the
        // shift by one pixel tells the two apart.
        const TDeepPlace moved = place->Child(TBoxRect{1, -1, 384, 320}, kMapWidth, kMapHeight);
        const TZoomPrm a = WithDeepPlace(DefaultRootZoomPrm(), *place);
        const TZoomPrm b = WithDeepPlace(DefaultRootZoomPrm(), moved);
        const TCurrentReadouts ra = FormatCurrentReadouts("a", a, 3, 1);
        const TCurrentReadouts rb = FormatCurrentReadouts("b", b, 3, 1);
        EXPECT_NE(ra.R1, rb.R1) << span;
        EXPECT_NE(ra.R2, rb.R2) << span;
        EXPECT_NE(ra.I1, rb.I1) << span;
        EXPECT_NE(ra.I2, rb.I2) << span;
        // The two corners of one map must differ as well, or the shortened text would hide the
        // very digits that set them apart.
        EXPECT_NE(ra.R1, ra.R2) << span;
        EXPECT_NE(ra.I1, ra.I2) << span;
        for (const std::string* t : {&ra.R1, &ra.I1, &ra.R2, &ra.I2}) {
            // The 4 covers the label "r1[" and the closing bracket around the number.
            EXPECT_LE(t->size(), static_cast<size_t>(kDeepRoom + 4)) << *t;
            EXPECT_EQ(t->size(), ra.R1.size()) << *t;  // the four line up
        }
        const TDeepCorners c = DeepCornerTexts(a);
        // Decimals must match the digits after the point in the full, unshortened corner text.
        EXPECT_EQ(c.FullR1.size() - c.FullR1.find('.') - 1, static_cast<size_t>(c.Decimals)) << span;
    }
}

// Sign, digits and exponent share the 19 places, so the decimals give way: 13 for e-30, 12 for
// e-100 or a negative value, 11 for e-4900. The exponent has at least two digits. Rounding has to
// come before the decimals are counted, since 9.99...e-100 becomes 1e-99 and gains one.
TEST(Readouts, ExponentFormFillsItsWidth) {
    struct Case {
        Extended value;
        const char* text;
    } cases[] = {
        {3e-30L, "3.0000000000000e-30"},
        {1.2345678901234567e-100L, "1.234567890123e-100"},
        {7.5e14L, "7.5000000000000e+14"},
        {9.99999999999999999e-100L, "1.0000000000000e-99"},  // rounded up: the exponent loses a digit
        {-2.5e-20L, "-2.500000000000e-20"},
        {0, "0.0000000000000e+00"},
        {1e-4900L, "1.00000000000e-4900"},  // a longer exponent leaves fewer digits
    };
    for (const Case& c : cases) EXPECT_EQ(FormatExponentNumber(c.value, 19), c.text) << c.text;
}

TEST(Readouts, DeepReadoutsUnderADecimalCommaLocale) {
    test::DecimalCommaLocale locale;
    // Stops if the locale is missing, as the checks below would then pass under a decimal point
    // and show nothing.
    ASSERT_TRUE(locale.ok());
    const TCurrentReadouts r = FormatCurrentReadouts("Deep", DeepMap("128 -0x3p-2 0x1p-1 0x1p-60"), 3, 1);
    // Corners and span are formatted in different ways, fixed and with an exponent, so one of each
    // is checked for its point.
    EXPECT_EQ(r.R1, "r1[-0.750000000000000000000]");
    EXPECT_EQ(r.Span, "Span[8.6736173798840e-19]");
}

}  // namespace
}  // namespace vorlune
