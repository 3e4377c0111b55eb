#include "maps/deep_place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "maps/deep_place_mpfr.h"
#include "maps/zoom_geometry.h"

namespace vorlune {
namespace {

constexpr const char* kLongRe =
    "-0.743643887037158704752191506114774011096216054766859843021578740829372931012917263829641843";
constexpr const char* kLongIm =
    "0.131825904205311970493132056385139227183617602710934282691016378429181213930173282651372131";

TDeepPlace Place(const char* re, const char* im, const char* span) {
    const auto p = TDeepPlace::FromCentre(re, im, span);
    EXPECT_TRUE(p) << re << " " << im << " " << span;
    return p ? *p : TDeepPlace::FromExtended(0, 0, 1);
}

TEST(DeepPlace, ExactTextReadsBackToTheSameBits) {
    const TDeepPlace places[] = {
        Place(kLongRe, kLongIm, "1e-80"),
        Place("-1.25", "0", "3e-300"),
        Place(kLongRe, kLongIm, "7.5e-21").Child({3, 250, 24, 20}, kMapWidth, kMapHeight),
        TDeepPlace::FromExtended(-2.2L, -1.2L, 3.0L),
        TDeepPlace::FromExtended(-0.7436438870371587047L, 0.1318259042053119705L, 1.2e-17L, 200),
    };
    for (const TDeepPlace& p : places) {
        const std::string text = p.ToText();
        SCOPED_TRACE(text);
        const auto back = TDeepPlace::FromText(text);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == p);
        EXPECT_EQ(back->ToText(), text);
        EXPECT_EQ(back->Precision(), p.Precision());
    }
}

TEST(DeepPlace, TextThatIsNotExactlyAPlaceIsRefused) {
    const char* bad[] = {
        "",
        "100 0x1p0 0x1p0",            // three fields
        "100 0x1p0 0x1p0 0x1p-3 ",    // a space at the end
        "100  0x1p0 0x1p0 0x1p-3",    // two spaces
        "10 0x1p0 0x1p0 0x1p-3",      // a precision below 64
        "64 0x1ffffffffffffffffp0 0x1p0 0x1p-3",  // 65 bits at 64
        "100 0x1p0 0x1p0 0",          // no span
        "100 0x1p0 0x1p0 -0x1p-3",    // a negative span
        "100 1.5 0x1p0 0x1p-3",       // decimal
        "100 0x1g0 0x1p0 0x1p-3",     // not hexadecimal
        "100 0x1p 0x1p0 0x1p-3",      // no exponent
        "1e2 0x1p0 0x1p0 0x1p-3",
    };
    for (const char* text : bad) EXPECT_FALSE(TDeepPlace::FromText(text)) << text;
    EXPECT_TRUE(TDeepPlace::FromText("100 0x1p0 -0x3p-1 0x1p-3"));
}

// The centre and span are read at the place's precision and the corner is
// the centre less half the width and half the height, each rounded there:
// done again here with MPFR's own decimal reader, in the C locale.
TEST(DeepPlace, LongDecimalCentresAreRoundedOnceAtThePlacesPrecision) {
    const TDeepPlace p = Place(kLongRe, kLongIm, "2.5e-85");
    const mpfr_prec_t prec = p.Precision();
    TMpfr re(prec), im(prec), span(prec), half(prec), r1(prec), i1(prec);
    mpfr_set_str(re, kLongRe, 10, MPFR_RNDN);
    mpfr_set_str(im, kLongIm, 10, MPFR_RNDN);
    mpfr_set_str(span, "2.5e-85", 10, MPFR_RNDN);
    mpfr_div_2ui(half, span, 1, MPFR_RNDN);
    mpfr_sub(r1, re, half, MPFR_RNDN);
    mpfr_mul_ui(half, span, 320, MPFR_RNDN);
    mpfr_div_ui(half, half, 384, MPFR_RNDN);
    mpfr_div_2ui(half, half, 1, MPFR_RNDN);
    mpfr_sub(i1, im, half, MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(p.Numbers().Span, span));
    EXPECT_TRUE(mpfr_equal_p(p.Numbers().R1, r1));
    EXPECT_TRUE(mpfr_equal_p(p.Numbers().I1, i1));
    // more digits than 80 bits hold: the corner is not the 80-bit one
    EXPECT_FALSE(mpfr_cmp_ld(p.Numbers().R1, p.NearestR1()) == 0);

    for (const char* bad : {"1,5", "", "-", "1e", "1e+", ".", "e5", "1.5.2", "--1", "0x10", "1e999999", " 1"}) {
        EXPECT_FALSE(TDeepPlace::FromCentre(bad, "0", "1e-20")) << bad;
        EXPECT_FALSE(TDeepPlace::FromCentre("0", "0", bad)) << bad;
    }
    for (const char* span : {"0", "-1e-20", "0.000"}) EXPECT_FALSE(TDeepPlace::FromCentre("0", "0", span)) << span;
    EXPECT_TRUE(TDeepPlace::FromCentre("+.5", "-5.", "1E-30"));
}

// The precision keeps about 64 bits below the pixel step: every coordinate's
// last place is at most 2^-64 of the step's leading bit, and not much finer.
TEST(DeepPlace, ThePrecisionKeeps64BitsBelowTheStep) {
    for (const char* span : {"1e-20", "3e-50", "1e-100", "7e-301", "1e-1000"}) {
        for (const char* re : {kLongRe, "-1.9999", "0.25", "3e-10"}) {
            SCOPED_TRACE(std::string(re) + " " + span);
            const TDeepPlace p = Place(re, kLongIm, span);
            const TDeepNumbers& n = p.Numbers();
            TMpfr step(64), far(p.Precision());
            mpfr_div_ui(step, n.Span, kMapWidth, MPFR_RNDN);
            mpfr_add(far, n.R1, n.Span, MPFR_RNDN);
            long largest = mpfr_get_exp(n.Span);
            for (mpfr_srcptr v : {static_cast<mpfr_srcptr>(n.R1), static_cast<mpfr_srcptr>(n.I1), static_cast<mpfr_srcptr>(far)}) largest = std::max<long>(largest, mpfr_get_exp(v));
            const long lastPlace = largest - p.Precision();  // |v| < 2^largest
            const long stepLead = mpfr_get_exp(step) - 1;
            EXPECT_LE(lastPlace, stepLead - 64);
            EXPECT_GE(lastPlace, stepLead - 64 - 12);
        }
    }
}

// Each operation of ChildZoomPrm, rounded at the child's precision: the
// same arithmetic written out here.
TEST(DeepPlace, AChildIsTheZoomBoxsArithmeticAtTheChildsPrecision) {
    const TDeepPlace parent = Place(kLongRe, kLongIm, "3e-60");
    const TBoxRect boxes[] = {{3, 3, 24, 20}, {96, 80, 192, 160}, {200, 157, 181, 151}, {0, 0, 384, 320}};
    for (const TBoxRect& box : boxes) {
        const TDeepPlace child = parent.Child(box, kMapWidth, kMapHeight);
        const mpfr_prec_t p = child.Precision();
        TMpfr r1(p), i1(p), span(p);
        mpfr_mul_si(r1, parent.Numbers().Span, box.Left, MPFR_RNDN);
        mpfr_div_si(r1, r1, kMapWidth, MPFR_RNDN);
        mpfr_add(r1, r1, parent.Numbers().R1, MPFR_RNDN);
        mpfr_mul_si(i1, parent.Numbers().Span, kMapHeight - (box.Top + box.Height), MPFR_RNDN);
        mpfr_div_si(i1, i1, kMapWidth, MPFR_RNDN);
        mpfr_add(i1, i1, parent.Numbers().I1, MPFR_RNDN);
        mpfr_mul_si(span, parent.Numbers().Span, box.Width, MPFR_RNDN);
        mpfr_div_si(span, span, kMapWidth, MPFR_RNDN);
        EXPECT_TRUE(mpfr_equal_p(child.Numbers().R1, r1));
        EXPECT_TRUE(mpfr_equal_p(child.Numbers().I1, i1));
        EXPECT_TRUE(mpfr_equal_p(child.Numbers().Span, span));
        // a smaller box, a finer step: more bits (a box as wide as the map
        // keeps them)
        if (box.Width < kMapWidth) {
            EXPECT_GT(child.Precision(), parent.Precision());
        } else {
            EXPECT_EQ(child.Precision(), parent.Precision());
        }
    }
}

TEST(DeepPlace, AMapIsDeepBelowAStepOf2ToTheMinus56OfItsLargestCoordinate) {
    // |R1| = 1 is the largest coordinate: the far edges lie nearer 0
    const Extended wall = 384 * std::ldexp(1.0L, -56);
    EXPECT_FALSE(IsDeepExtent(-1, 0, wall));
    EXPECT_TRUE(IsDeepExtent(-1, 0, std::nextafter(wall, 0.0L)));
    EXPECT_FALSE(IsDeepExtent(DefaultRootZoomPrm()));
    // the map the window made near (-0.7436, 0.1318) at a span of 6e-15
    EXPECT_FALSE(IsDeepExtent(-0.7436L, 0.1318L, 6e-15L));
    EXPECT_TRUE(IsDeepExtent(-0.7436L, 0.1318L, 1e-16L));
    EXPECT_FALSE(IsDeepExtent(0, 0, 1e-30L));  // near 0 the 80-bit format still holds the step
    EXPECT_FALSE(IsDeepExtent(-1, 0, 0));
    EXPECT_FALSE(IsDeepExtent(-1, 0, -1e-20L));
    EXPECT_FALSE(IsDeepExtent(-1, 0, std::nanl("")));
    EXPECT_TRUE(Place(kLongRe, kLongIm, "1e-17").IsDeep());
    EXPECT_FALSE(Place(kLongRe, kLongIm, "1e-14").IsDeep());
}

TEST(DeepPlace, RecordsWithEqualPlacesAreEqual) {
    const TZoomPrm base = DefaultRootZoomPrm();
    const TZoomPrm a = WithDeepPlace(base, Place(kLongRe, kLongIm, "1e-40"));
    const TZoomPrm b = WithDeepPlace(base, Place(kLongRe, kLongIm, "1e-40"));
    const TZoomPrm c = WithDeepPlace(base, Place(kLongRe, kLongIm, "1.0000000000000000000000000000001e-40"));
    EXPECT_NE(a.Deep.get(), b.Deep.get());
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == base);
    EXPECT_EQ(a.R1, a.Deep->NearestR1());
    EXPECT_EQ(a.Span, a.Deep->NearestSpan());
}

TEST(DeepPlace, ChildrenPastTheWallAreDeepAndOthersAreAsBefore) {
    const TBoxRect box{96, 80, 24, 20};
    const TZoomPrm shallow = DefaultRootZoomPrm();
    const TZoomPrm child = ChildZoomPrmAnyDepth(shallow, box, kMapWidth, kMapHeight, 1000);
    EXPECT_EQ(child, ChildZoomPrm(shallow, box, kMapWidth, kMapHeight, 1000));
    EXPECT_FALSE(child.Deep);

    TZoomPrm nearWall = shallow;
    nearWall.R1 = -0.7436438870371587L;
    nearWall.I1 = 0.1318259042053119L;
    nearWall.Span = 2e-15L;
    const TZoomPrm deep = ChildZoomPrmAnyDepth(nearWall, box, kMapWidth, kMapHeight, 1000);
    ASSERT_TRUE(deep.Deep);
    EXPECT_TRUE(deep.Deep->IsDeep());
    EXPECT_EQ(deep.MaxIteration, 1000);
    EXPECT_EQ(deep.MapNo, -1);
    // from the parent's 80-bit values, held exactly
    EXPECT_TRUE(deep.Deep->Numbers().Span->_mpfr_prec >= 64);
    const TZoomPrm grandchild = ChildZoomPrmAnyDepth(deep, box, kMapWidth, kMapHeight, 2000);
    ASSERT_TRUE(grandchild.Deep);
    EXPECT_TRUE(*grandchild.Deep == deep.Deep->Child(box, kMapWidth, kMapHeight));
}

}  // namespace
}  // namespace vorlune
