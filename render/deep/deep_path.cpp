#include "render/deep/deep_path.h"

#include <algorithm>
#include <string>

#include "maps/deep_place_mpfr.h"

namespace vorlune {

namespace {

void Corner(mpfr_ptr out, mpfr_srcptr a, mpfr_srcptr b, mpfr_srcptr r, mpfr_srcptr scale, mpfr_prec_t wide) {
    // P = (b - r a) / (1 - r); out = P + (a - P) x scale
    TMpfr p(wide), t(wide);
    mpfr_mul(t, r, a, MPFR_RNDN);
    mpfr_sub(p, b, t, MPFR_RNDN);
    mpfr_ui_sub(t, 1, r, MPFR_RNDN);
    mpfr_div(p, p, t, MPFR_RNDN);
    mpfr_sub(t, a, p, MPFR_RNDN);
    mpfr_mul(t, t, scale, MPFR_RNDN);
    mpfr_add(out, p, t, MPFR_RNDN);
}

long ExpOf(mpfr_srcptr v, long fallback) { return mpfr_regular_p(v) ? static_cast<long>(mpfr_get_exp(v)) : fallback; }

}  // namespace

TDeepPlace DeepPathFrame(const TDeepPlace& a, const TDeepPlace& b, long long k, long long n) {
    const TDeepNumbers& na = a.Numbers();
    const TDeepNumbers& nb = b.Numbers();
    const mpfr_prec_t wide = std::max(na.Precision, nb.Precision) + 64;
    TMpfr r1(wide), i1(wide), span(wide), u(wide);
    mpfr_set_si(u, static_cast<long>(k), MPFR_RNDN);  // exact: k < 10^7
    mpfr_div_si(u, u, static_cast<long>(n), MPFR_RNDN);
    if (mpfr_equal_p(na.Span, nb.Span)) {
        // no zoom takes A onto B: the corner moves straight across
        TMpfr t(wide);
        mpfr_sub(t, nb.R1, na.R1, MPFR_RNDN);
        mpfr_mul(t, t, u, MPFR_RNDN);
        mpfr_add(r1, na.R1, t, MPFR_RNDN);
        mpfr_sub(t, nb.I1, na.I1, MPFR_RNDN);
        mpfr_mul(t, t, u, MPFR_RNDN);
        mpfr_add(i1, na.I1, t, MPFR_RNDN);
        mpfr_set(span, na.Span, MPFR_RNDN);
    } else {
        TMpfr r(wide), scale(wide);
        mpfr_div(r, nb.Span, na.Span, MPFR_RNDN);
        mpfr_pow(scale, r, u, MPFR_RNDN);
        mpfr_mul(span, na.Span, scale, MPFR_RNDN);
        Corner(r1, na.R1, nb.R1, r, scale, wide);
        Corner(i1, na.I1, nb.I1, r, scale, wide);
    }
    // The frame's own precision, and its values rounded once to it.
    const long spanExp = ExpOf(span, 0);
    const long maxExp = std::max({spanExp, ExpOf(r1, spanExp), ExpOf(i1, spanExp)});
    const int precision = DeepPrecision(maxExp, spanExp);
    for (mpfr_ptr v : {r1.get(), i1.get(), span.get()}) mpfr_prec_round(v, precision, MPFR_RNDN);
    std::string text = std::to_string(precision);
    for (mpfr_srcptr v : {r1.get(), i1.get(), span.get()}) text += " " + MpfrExactText(v);
    return *TDeepPlace::FromText(text);
}

}  // namespace vorlune
