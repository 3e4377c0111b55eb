#include "render/fast/linear_trap.h"

#include <cmath>

#include "render/fast/upward_bounds.h"

namespace vorlune {

// The linearising trap.
//
// Near an attracting fixed point w with multiplier lambda = 2w of modulus
// near 1, a disc D(w, r) is mapped into itself only for r < 1 - |lambda|,
// and an orbit comes that close only after some ln(1/(1-|lambda|)) /
// (1-|lambda|) iterations. In u = z - w the exact map is T(u) = eta +
// lambda u + u^2, eta = f(w) - w (tiny: w is the fixed point rounded to a
// pair of doubles). A polynomial P(u) = u + b_2 u^2 + ... + b_N u^N whose
// coefficients solve P(lambda u + u^2) = lambda P(u) up to u^N (the start
// of Koenigs' linearising map) turns the map into nearly a contraction by
// lambda, on a region far larger than the disc.
//
// Take rho > 0 with S1 = sum k |b_k| rho^(k-1) < 1: on the closed disc
// |u| <= rho the real part of P' is positive, so P is one to one there, and
// |P'| <= L = 1 + S1. Take rho' < rho and R with |P(u)| >= |u| - sum |b_k|
// |u|^k > R for rho' <= |u| <= rho (that bound grows with |u| up to rho,
// its derivative being at least 1 - S1, so it is taken at rho'). Then V = {|u| <= rho, |P(u)| <= R} is
// P's preimage of the closed disc of radius R (P maps the disc |u| <= rho
// one to one onto a region whose edge lies outside that disc and which
// holds P(0) = 0), and so is connected; and it lies inside |u| < rho'.
//
// For u in V, |P(T(u))| <= |lambda| R + |H(u)| with H = P o T - lambda P.
// If |lambda| R + sup |H| + L e <= R, with e >= |g(z) - f(z)| + |c - c0|
// the rounding of one step and the distance to the c the trap was built
// for, and e <= rho - rho', then:
//  - T(V) is connected, holds T(0) = eta inside |u| < rho', and lies in
//    |P| <= R - L e, which misses the ring rho' <= |u| <= rho: so T(V) lies
//    inside |u| < rho';
//  - the rounded step's u' is within e of T(u), inside the disc |u| <= rho
//    where |P'| <= L, so |P(u')| <= R: u' is in V again.
// So an orbit once in V stays in V, within |z| <= |w| + rho <= 9.9, and its
// count is the limit (the escape test then never holds, as for the discs).
//
// sup |H| on |u| <= rho: with T0(u) = lambda u + u^2, H(u) = P(T(u)) -
// P(T0(u)) + P(T0(u)) - lambda P(u). The first difference is at most L2
// |eta|, L2 bounding |P'| on |u| <= rho (|lambda| + rho) + |eta|, where
// T0(u) and T(u) lie. The second is the polynomial sum_k h_k u^k with
// h_k = sum_j b_j C(j, k-j) lambda^(2j-k) - [k <= N] lambda b_k, whose
// terms up to u^N vanish but for rounding; its coefficients are computed
// in double and each is bounded by its modulus plus 2^-44 times the sum of
// the moduli of its terms, far more than the rounding of at most 2N + 2
// operations per term. lambda = 2w is exact in double.

namespace {

struct Complex {
    double re, im;
};
inline Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
inline Complex operator*(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Complex operator*(double a, Complex b) { return {a * b.re, a * b.im}; }
inline Complex Divide(Complex a, Complex b) {
    const double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
inline double ModulusUp(Complex a) { return NormUp(std::fabs(a.re), std::fabs(a.im)); }

// sum_{k=from}^{to} a[k] x^k, every term non-negative, from above.
double SeriesUp(const double* a, int from, int to, double x) {
    double sum = 0, power = 1;
    for (int k = 1; k < from; ++k) power = MulUp(power, x);
    for (int k = from; k <= to; ++k) {
        power = MulUp(power, x);
        sum = AddUp(sum, MulUp(a[k], power));
    }
    return sum;
}

}  // namespace

bool BuildLinearTrap(double wx, double wy, const Extended& cr, const Extended& ci, TLinearTrap& trap) {
    constexpr int N = kLinearDegree;
    trap.period = 0;
    trap.generation = 0;
    const Complex lambda{2 * wx, 2 * wy};
    const double lambdaAbs = ModulusUp(lambda);
    if (!(lambdaAbs < 1) || !std::isfinite(wx) || !std::isfinite(wy)) return false;
    const double c1 = AddUp(AbsUp(cr), AbsUp(ci));
    if (!(c1 < 8)) return false;
    const double wAbs = NormUp(std::fabs(wx), std::fabs(wy));
    // eta = f(w) - w: five extended roundings of values at most |w|^2 + |c|
    // + |w| lose far less than 2^-58 of that.
    const Extended ex = ((static_cast<Extended>(wx) * wx - static_cast<Extended>(wy) * wy) + cr) - wx;
    const Extended ey = ((static_cast<Extended>(wx) * 2) * wy + ci) - wy;
    const double eta = AddUp(NormUp(AbsUp(ex), AbsUp(ey)), MulUp(0x1p-58, AddUp(AddUp(MulUp(wAbs, wAbs), c1), wAbs)));

    // The powers of lambda and the binomials C(j, i), j <= N.
    Complex power[2 * N + 1];
    power[0] = {1, 0};
    for (int k = 1; k <= 2 * N; ++k) power[k] = power[k - 1] * lambda;
    double binomial[N + 1][N + 1] = {};
    for (int j = 0; j <= N; ++j) {
        binomial[j][0] = 1;
        for (int i = 1; i <= j; ++i) binomial[j][i] = binomial[j - 1][i - 1] + (i <= j - 1 ? binomial[j - 1][i] : 0);
    }
    // The coefficients, then the bounds of H's.
    Complex b[N + 1] = {};
    b[1] = {1, 0};
    double bAbs[N + 1] = {}, bSlope[N + 1] = {};  // |b_k| and k |b_k|, from above
    double h[2 * N + 1] = {};                     // |h_k|, from above
    for (int k = 2; k <= 2 * N; ++k) {
        Complex sum{0, 0};
        double terms = 0;
        for (int j = (k + 1) / 2; j <= N && j < k; ++j) {
            const Complex term = binomial[j][k - j] * (b[j] * power[2 * j - k]);
            sum = sum + term;
            terms = AddUp(terms, ModulusUp(term));
        }
        Complex coefficient = sum;
        if (k <= N) {
            b[k] = Divide(sum, lambda - power[k]);
            if (!std::isfinite(b[k].re) || !std::isfinite(b[k].im)) return false;
            // lambda^k b_k + sum - lambda b_k, its rounding left over.
            const Complex own = power[k] * b[k], linear = lambda * b[k];
            coefficient = (own + sum) - linear;
            terms = AddUp(AddUp(terms, ModulusUp(own)), ModulusUp(linear));
            bAbs[k] = ModulusUp(b[k]);
            bSlope[k] = MulUp(k, bAbs[k]);
        }
        h[k] = AddUp(ModulusUp(coefficient), MulUp(0x1p-44, terms));
    }

    // The largest radius that closes, from 0.6 down to where a disc would
    // do about as well.
    const double room = (1 - lambdaAbs) * (1 - 0x1p-50);
    for (double radius = 0.6; radius >= room / 4; radius *= 0.8) {
        const double slope = SeriesUp(bSlope, 2, N, radius) / radius * (1 + 0x1p-50);  // S1
        if (!(slope < 0.5)) continue;
        const double lip = AddUp(1, slope);
        const double modulus = AddUp(wAbs, radius);
        if (!(modulus <= kMaxModulus)) continue;
        // The ring rho' <= |u| <= rho leaves e up to rho / 64.
        const double inner = radius * (1 - 1.0 / 64);
        const double level = (inner - SeriesUp(bAbs, 2, N, inner)) * (1 - 0x1p-20);
        if (!(level > radius * 0x1p-29) || !(eta < inner / 2)) continue;
        // One step's rounding, for any c the trap may be shared with.
        const double c1Shared = AddUp(c1, radius / 32);
        const double error = MulUp(0x1p-62, AddUp(MulUp(5, MulUp(modulus, modulus)), c1Shared)) + kTiny;
        const double reach = AddUp(MulUp(radius, AddUp(lambdaAbs, radius)), eta);
        const double lip2 = AddUp(1, SeriesUp(bSlope, 2, N, reach) / reach * (1 + 0x1p-50));
        const double bound = AddUp(SeriesUp(h, 2, 2 * N, radius), MulUp(lip2, eta));
        const double slack = room * level * (1 - 0x1p-50) - AddUp(bound, MulUp(lip, error));
        if (!(slack > 0) || !(error < radius / 128)) continue;
        // Half the slack is shared with the neighbours, within the ring.
        const double rho = std::fmin(0.5 * slack / lip, radius / 128) * (1 - 0x1p-50);
        trap.BuiltFor(cr, ci);
        trap.Reaching(rho);
        trap.wx = wx;
        trap.wy = wy;
        for (int k = 0; k <= N; ++k) {
            trap.bx[k] = b[k].re;
            trap.by[k] = b[k].im;
        }
        trap.radius = radius;
        trap.level = level;
        // A point is tested with margins far above the rounding of the test
        // (u to double, and Horner's rule: some 2^-46 of the radius).
        trap.radius2 = radius * radius * (1 - 0x1p-30);
        const double levelTest = level - radius * 0x1p-30;
        trap.level2 = levelTest * levelTest * (1 - 0x1p-40);
        // Entry: in P's coordinates the orbit contracts by |lambda| a step,
        // from about |w| to the level.
        const double periods = RoughLog(level / std::fmax(wAbs, level)) / RoughLog(lambdaAbs);
        trap.entry = periods > 4096 ? 65535 : static_cast<std::uint32_t>(std::fmax(periods, 0)) + 1;
        trap.period = 1;
        return true;
    }
    return false;
}

bool InLinearTrap(const TLinearTrap& trap, const Extended& x, const Extended& y) {
    if (trap.period == 0) return false;
    const double ux = static_cast<double>(x - trap.wx), uy = static_cast<double>(y - trap.wy);
    if (!(ux * ux + uy * uy <= trap.radius2)) return false;
    const Complex u{ux, uy};
    Complex p{trap.bx[kLinearDegree], trap.by[kLinearDegree]};
    for (int k = kLinearDegree - 1; k >= 1; --k) p = p * u + Complex{trap.bx[k], trap.by[k]};
    p = p * u;
    return p.re * p.re + p.im * p.im <= trap.level2;
}

}  // namespace vorlune
