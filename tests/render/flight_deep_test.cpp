// The geometry of flights into deep maps: the zoom between two places
// carried out at their precision.
#include <gtest/gtest.h>

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "maps/deep_place.h"
#include "maps/deep_place_mpfr.h"
#include "render/deep/deep_path.h"

namespace vorlune {
namespace {

// (P - corner) / span of one axis, at `bits`: where the fixed point lies
// in the frame, which the zoom keeps.
double FixedPointShare(mpfr_srcptr p, mpfr_srcptr corner, mpfr_srcptr span, mpfr_prec_t bits) {
    TMpfr t(bits);
    mpfr_sub(t, p, corner, MPFR_RNDN);
    mpfr_div(t, t, span, MPFR_RNDN);
    return mpfr_get_d(t, MPFR_RNDN);
}

TEST(DeepPath, EveryFrameKeepsTheZoomsFixedPointInItsPlaceAndTheSpansFallEvenly) {
    struct TCase {
        const char *re, *im, *spanA, *spanB;
    };
    // an ordinary map's place onto a deep one; two deep places; deep far down
    const TCase cases[] = {
        {"-0.7436438870371587", "0.1318259042053120", "1e-10", "1e-20"},
        {"0", "1", "1e-22", "1e-40"},
        {"-1.25066", "0.02012", "1e-200", "3e-230"},
    };
    for (const TCase& c : cases) {
        // A wider, centred a little off B's centre
        const auto a = TDeepPlace::FromCentre(std::string(c.re) + "1", c.im, c.spanA);
        const auto b = TDeepPlace::FromCentre(c.re, std::string(c.im) + "3", c.spanB);
        ASSERT_TRUE(a && b);
        const TDeepNumbers& na = a->Numbers();
        const TDeepNumbers& nb = b->Numbers();
        const mpfr_prec_t bits = b->Precision() + 128;
        // P = (B - r A) / (1 - r), by the test itself
        TMpfr r(bits), pr(bits), pi(bits), t(bits), one(bits);
        mpfr_div(r, nb.Span, na.Span, MPFR_RNDN);
        mpfr_ui_sub(one, 1, r, MPFR_RNDN);
        mpfr_mul(t, r, na.R1, MPFR_RNDN);
        mpfr_sub(pr, nb.R1, t, MPFR_RNDN);
        mpfr_div(pr, pr, one, MPFR_RNDN);
        mpfr_mul(t, r, na.I1, MPFR_RNDN);
        mpfr_sub(pi, nb.I1, t, MPFR_RNDN);
        mpfr_div(pi, pi, one, MPFR_RNDN);
        const double shareR = FixedPointShare(pr, na.R1, na.Span, bits);
        const double shareI = FixedPointShare(pi, na.I1, na.Span, bits);
        const long long n = 40;
        double lastSpanLog = 0;
        for (long long k = 1; k < n; ++k) {
            const TDeepPlace f = DeepPathFrame(*a, *b, k, n);
            const TDeepNumbers& nf = f.Numbers();
            const std::string what = std::string(c.spanB) + " frame " + std::to_string(k);
            // the fixed point at the same share of every frame, to far below a pixel
            EXPECT_NEAR(FixedPointShare(pr, nf.R1, nf.Span, bits), shareR, 1e-12) << what;
            EXPECT_NEAR(FixedPointShare(pi, nf.I1, nf.Span, bits), shareI, 1e-12) << what;
            // the span's logarithm falls by the same step every frame
            long exp = 0;
            const double spanLog = std::log2(mpfr_get_d_2exp(&exp, nf.Span, MPFR_RNDN)) + static_cast<double>(exp);
            if (k > 1) {
                long ea = 0, eb = 0;
                const double step = (std::log2(mpfr_get_d_2exp(&eb, nb.Span, MPFR_RNDN)) + static_cast<double>(eb) -
                                     std::log2(mpfr_get_d_2exp(&ea, na.Span, MPFR_RNDN)) - static_cast<double>(ea)) /
                                    static_cast<double>(n);
                EXPECT_NEAR(spanLog - lastSpanLog, step, 1e-9) << what;
            }
            lastSpanLog = spanLog;
            // held at the precision its own extent needs
            const long maxExp = std::max({mpfr_get_exp(nf.R1), mpfr_get_exp(nf.I1), mpfr_get_exp(nf.Span)});
            EXPECT_EQ(f.Precision(), DeepPrecision(maxExp, mpfr_get_exp(nf.Span))) << what;
        }
    }
}

TEST(DeepPath, EqualSpansMoveTheCornerStraightAcross) {
    const auto a = TDeepPlace::FromCentre("0", "1", "1e-30");
    const auto b = TDeepPlace::FromCentre("4e-30", "1.000000000000000000000000000002", "1e-30");
    const TDeepPlace f = DeepPathFrame(*a, *b, 1, 4);
    EXPECT_TRUE(mpfr_equal_p(f.Numbers().Span, a->Numbers().Span));
    TMpfr t(300);
    mpfr_sub(t, f.Numbers().R1, a->Numbers().R1, MPFR_RNDN);
    EXPECT_NEAR(mpfr_get_d(t, MPFR_RNDN), 1e-30, 1e-45);
    mpfr_sub(t, f.Numbers().I1, a->Numbers().I1, MPFR_RNDN);
    EXPECT_NEAR(mpfr_get_d(t, MPFR_RNDN), 0.5e-30, 1e-45);
}

}  // namespace
}  // namespace vorlune
