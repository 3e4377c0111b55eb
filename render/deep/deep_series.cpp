#include "render/deep/deep_series.h"

#include "render/deep/extended_pair.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vorlune {

// The argument.
//
// Notation as in deep_skip.cpp: D the definition's orbit less the
// reference at a state that follows it at index m, dc the point's offset,
//   D' = 2 W_m D + D^2 + dc + (rho_n - eps_m),  |rho_n - eps_m| <= g.
// A run X of l steps from m over the disc rho = 2^p is the claim: for every
// point with |dc| <= DMax and every state at m with |D| <= t <= rho, the
// definition's tests at the l states m .. m + l - 1 say "inside", and, with
// s = D / rho and tau = t / rho,
//   |D_l - (sum_i alpha_i s^i + b dc)| <= E(tau) = sum_{k=0..N+1} eps_k tau^k,
// alpha_i and b the numbers stored, mag_i >= |alpha_i|, mag_0 >= |b|.
//
// Bounds are polynomials in tau with non-negative coefficients, taken on
// 0 <= tau <= 1 only, and held folded: coefficients of degree 0 .. N, and
// one at N + 1 that bounds every term of degree N + 1 and above (tau^k <=
// tau^(N+1) there). Sums and products of such bounds bound the sums and
// products of what they bound; the product folds i + j >= N + 1 into the
// top coefficient.
//
// One step from m (0 < m < M): with |W_m - w_m| <= ua_m and D = rho s,
//   D' = 2 w_m rho s + rho^2 s^2 + dc + 2 (W_m - w_m) D + (rho_n - eps_m),
// so alpha_1 = 2 w_m rho, alpha_2 = rho^2 (both exact: rho is a power of
// two), b = 1, eps_0 = g, eps_1 = 2 ua_m rho. The test at m: |Z| <= |w_m| +
// ua_m + rho <= 9.9 makes it "inside" as for a linear run. The disc is a
// choice (any rho with room for the test makes the claim true): the largest
// power of two at most theta |2 w_m|, so that a merge's terms of higher
// degree fall away geometrically.
//
// Two runs, X from m (disc 2^p, l_X steps) then Y from m + l_X (disc 2^r):
//  1. The disc of XY is 2^q, q <= p, with sup |D_X| over it at most 2^r:
//     with lambda = 2^(q - p), |D_X| <= sum mag_i lambda^i + mag_0 DMax +
//     E_X(lambda) <= 2^r, so that Y's claim holds for the state after X
//     (its tests inside, which with X's are all of XY's).
//  2. X in the new variable s (|s| <= 1, D = 2^q s): alpha_i lambda^i and
//     eps_k lambda^k, exact scalings (a part that would leave the normal
//     range is moved, whole, into eps).
//  3. Y's variable is s_Y = D_X / 2^r = U + V with U = sum beta_i s^i,
//     beta_i = alpha_i^X lambda^i / 2^r, and V = (b_X dc + R_X) / 2^r,
//     |U| <= u(tau) = sum |beta_i| tau^i, |V| <= v(tau) = (mag_0 DMax +
//     E_X(lambda tau)) / 2^r, u(1) + v(1) <= 1 by 1. Then, with Y's
//     coefficients gamma_j,
//       D_XY = sum_j gamma_j (U + V)^j + b_Y dc + R_Y
//            = sum_j gamma_j U^j + gamma_1 V + sum_{j>=2} gamma_j ((U + V)^j - U^j) + b_Y dc + R_Y.
//     - sum_j gamma_j U^j: its terms of degree <= N are the new alpha_k.
//       alpha_1 = gamma_1 beta_1 in pairs of 80-bit numbers
//       (extended_pair.h), within 64 u^2 of |gamma_1| |beta_1| (u = 2^-64);
//       the others in 80-bit from the high parts, each within 2^-58 of the
//       majorant sum_j |gamma_j| [u^j]_k (a complex product errs by 3 u of
//       its factors' moduli, the powers' chain, the sum and the low parts
//       left out by a few u more: at most some 45 u for N = 4); the terms
//       above degree N are at most the majorant's folded top coefficient
//       tau^(N+1).
//     - gamma_1 V = (gamma_1 b_X / 2^r) dc + gamma_1 R_X / 2^r: the first is
//       the new b with b_Y, in pairs (within 64 u^2 of mag^Y_1 mag^X_0 / 2^r
//       + mag^Y_0, times DMax), the second at most mag^Y_1 E_X(lambda tau) / 2^r.
//     - |(U + V)^j - U^j| <= (u + v)^j - u^j <= j v (u + v)^(j-1).
//     - |R_Y| <= E_Y(|s_Y|) <= E_Y(u + v) (E_Y grows with its argument,
//       which is at most 1, inside Y's disc).
//     Every bound is a folded polynomial in tau: their sum is E_XY.
// The bounds' arithmetic is of non-negative numbers rounded to nearest, at
// most a few hundred roundings deep, so a factor 1 + 2^-50 at the end rounds
// each up; a non-zero coefficient below 2^-8000 is raised to it (which only
// loosens the bound), and so is the modulus of any non-zero alpha_k and b
// (whose parts' squares vanish below 2^-8223), so that no product of two of
// them leaves the normal range, and a run with one above 2^4000 is dropped.
// The few products with DMax as a third factor (the bound on V's dc part,
// the new b's rounding) and the coefficients themselves (single parts, the
// pairs' low parts) may still fall below the normal range: each such loss
// is absolute, below 2^-16440, and far below eps_0 >= g's own margin from
// the factor 1 + 2^-50 (at least 2^-8050 of it), which covers them.
//
// Taking a run (deep_engine.cpp): a state (delta, e) with t = |delta| + e
// (rounded up) <= rho has |D| <= t. s = delta / 2^p is exact; the polynomial
// by Horner in 80-bit errs by at most 16 N u of its majorant sum mag_i
// tau^i (each complex step's product and sum, and the low parts of alpha_1
// and b left out, 2^-64 of their moduli), the true D / 2^p lies within
// e / 2^p of s, both within tau of 0, so the polynomial at them differs by at
// most sum_i i mag_i tau^(i-1) e / 2^p; b dc' (dc' the offset as held, within
// 2^-63 of dc) errs by mu |b| d + |b| |dc - dc'|; the remainder is E(tau);
// 2^-16300 covers any loss below the normal range. Their sum, rounded up,
// is the new e.

namespace {

constexpr int N = kSeriesDegree;
constexpr int kTerms = N + 2;  // degrees 0 .. N + 1, the last folded
using TFold = std::array<Extended, kTerms>;

constexpr Extended kU = 0x1p-64L;
constexpr Extended kUp = 1 + 0x1p-50L;
constexpr Extended kCoef = 0x1p-58L;     // a computed coefficient's error, of its majorant
constexpr Extended kCoefPair = 0x1p-122L;  // alpha_1's and b's, in pairs (64 u^2)
constexpr Extended kTiny = 0x1p-8000L;
constexpr Extended kHuge = 0x1p4000L;

Extended Modulus(Extended x, Extended y) { return std::sqrt(x * x + y * y) * (1 + 8 * kU); }
// The modulus of a coefficient, rounded up, and never 0 for one that is not:
// below 2^-8223 its parts' squares vanish, so it is raised to kTiny.
Extended MagOf(Extended x, Extended y) {
    if (x == 0 && y == 0) return 0;
    return std::max(Modulus(x, y), kTiny);
}

// A bound's coefficient raised to kTiny where smaller (0 stays 0); false
// where it is too large or not a number.
bool Tame(Extended& v) {
    if (!(v <= kHuge)) return false;
    if (v != 0 && v < kTiny) v = kTiny;
    return true;
}
bool TameAll(TFold& f) {
    for (Extended& v : f) {
        if (!Tame(v)) return false;
    }
    return true;
}

TFold Mul(const TFold& a, const TFold& b) {
    TFold c{};
    for (int i = 0; i < kTerms; ++i) {
        if (a[static_cast<size_t>(i)] == 0) continue;
        for (int j = 0; j < kTerms; ++j) {
            const int k = std::min(i + j, N + 1);
            c[static_cast<size_t>(k)] += a[static_cast<size_t>(i)] * b[static_cast<size_t>(j)];
        }
    }
    for (Extended& v : c) v = v < kTiny && v != 0 ? kTiny : v;
    return c;
}
void AddScaled(TFold& to, const TFold& a, Extended f) {
    for (int k = 0; k < kTerms; ++k) to[static_cast<size_t>(k)] += a[static_cast<size_t>(k)] * f;
}
Extended Eval(const TFold& f, Extended tau) {
    Extended v = 0;
    for (int k = kTerms - 1; k >= 0; --k) v = v * tau + f[static_cast<size_t>(k)];
    return v * kUp;
}

// 2^e exactly: 0 below the normal range, infinity above it.
Extended Pow2(int e) {
    if (e < -16382) return 0;
    if (e > 16383) return std::numeric_limits<Extended>::infinity();
    struct {
        std::uint64_t mantissa;
        std::uint16_t signExp;
    } bits{std::uint64_t{1} << 63, static_cast<std::uint16_t>(e + 16383)};
    Extended v;
    std::memcpy(&v, &bits, 10);
    return v;
}

// v 2^e for a bound: rounded up, and kept in range.
Extended ScaleBound(Extended v, int e) {
    if (v == 0) return 0;
    const Extended r = v * Pow2(e);
    return r < kTiny ? kTiny : r;
}

TSeriesRun Invalid() { return TSeriesRun{}; }

// The complex truncated product c = a b of coefficient arrays [1..N] (no
// constant terms).
void MulTrunc(const Extended* ax, const Extended* ay, const Extended* bx, const Extended* by, Extended* cx,
              Extended* cy) {
    for (int k = 0; k <= N; ++k) cx[k] = cy[k] = 0;
    for (int i = 1; i <= N; ++i) {
        for (int j = 1; i + j <= N; ++j) {
            cx[i + j] += ax[i] * bx[j] - ay[i] * by[j];
            cy[i + j] += ax[i] * by[j] + ay[i] * bx[j];
        }
    }
}

}  // namespace

Extended TSeriesRun::Remainder(Extended tau, int drop) const {
    Extended v = 0;
    for (int k = N + 1; k >= 0; --k) v = v * tau + (k == drop ? 0 : eps[k]);
    return v * kUp;
}

TSkipState TakeSeries(const TSeriesRun& run, const TSkipState& s, Extended cx, Extended cy, Extended d, int drop) {
    // (t <= 2^p where the run is chosen; with the fault seriesRadiusTwice up
    // to twice that, where the bound at the state's own tau still holds on
    // the tests' grids but is not proved)
    const Extended dAbs = std::fabs(s.dx) + std::fabs(s.dy);
    const Extended t = (dAbs + s.e) * (1 + 0x1p-62L);
    const int p = run.rhoExp;
    const Extended inv = Pow2(-p);
    const Extended tau = t * inv;
    const Extended sx = s.dx * inv, sy = s.dy * inv;
    Extended px = run.ax[N], py = run.ay[N];
    for (int i = N - 1; i >= 1; --i) {
        const Extended qx = run.ax[i] + (sx * px - sy * py);
        const Extended qy = run.ay[i] + (sx * py + sy * px);
        px = qx;
        py = qy;
    }
    TSkipState next;
    next.dx = (sx * px - sy * py) + (run.bx * cx - run.by * cy);
    next.dy = (sx * py + sy * px) + (run.bx * cy + run.by * cx);
    // the majorant sum mag_i tau^i and its derivative
    Extended h = 0, dh = 0;
    for (int i = N; i >= 1; --i) {
        dh = dh * tau + i * run.mag[i];
        h = h * tau + run.mag[i];
    }
    h *= tau;
    next.e = ((drop == 0 ? 0 : dh * (s.e * inv)) + (drop == 1 ? 0 : run.Remainder(tau)) +
              (drop == 2 ? 0 : (16 * N) * kU * h) + (drop == 3 ? 0 : run.mag[0] * (16 * kU + 0x1p-63L) * d) +
              0x1p-16300L) *
             (1 + 0x1p-56L);
    return next;
}

TSeriesRun TSeriesTable::Single(const TSkipReference& ref, std::int32_t m, Extended g) {
    if (m < 1 || m >= ref.refEnd) return Invalid();
    const TRefPointX& w = ref.points[m];
    const Extended aW = (Modulus(w.x, w.y) + w.ua) * (1 + 0x1p-60L);
    const Extended room = (9.9L - aW) * (1 - 0x1p-60L);
    const Extended want = std::min(kTheta * 2 * Modulus(w.x, w.y) * (1 - 0x1p-60L), room);
    if (!(want > 0x1p-7000L)) return Invalid();
    const int p = std::ilogb(want);  // 2^p <= want
    TSeriesRun e;
    e.rhoExp = p;
    e.ax[1] = std::ldexp(2 * w.x, p);
    e.ay[1] = std::ldexp(2 * w.y, p);
    e.ax[2] = std::ldexp(1.0L, 2 * p);
    e.bx = 1;
    e.mag[0] = 1;
    e.mag[1] = MagOf(e.ax[1], e.ay[1]);
    e.mag[2] = e.ax[2];
    e.eps[0] = g;
    e.eps[1] = ScaleBound(2 * w.ua * kUp, p);
    TFold eps;
    std::copy(std::begin(e.eps), std::end(e.eps), eps.begin());
    if (!TameAll(eps)) return Invalid();
    std::copy(eps.begin(), eps.end(), std::begin(e.eps));
    for (Extended& v : e.mag) Tame(v);
    e.valid = true;
    return e;
}

TSeriesRun TSeriesTable::Merge(const TSeriesRun& x, const TSeriesRun& y, Extended dMax) {
    if (!x.valid || !y.valid) return Invalid();
    const Extended rhoY = Pow2(y.rhoExp);
    // 1. the disc: sup |D_X| over |D| <= lambda 2^p, from a linear bound
    // first, then as large as the whole bound allows
    TFold epsX;
    std::copy(std::begin(x.eps), std::end(x.eps), epsX.begin());
    Extended s1 = 0;
    for (int i = 1; i <= N; ++i) s1 += x.mag[i];
    for (int k = 1; k < kTerms; ++k) s1 += epsX[static_cast<size_t>(k)];
    s1 *= kUp;
    const Extended s0 = (x.mag[0] * dMax + epsX[0]) * kUp;
    const Extended room = rhoY * (1 - 0x1p-60L) - s0;
    if (!(room > 0) || !(s1 > 0)) return Invalid();
    const auto sup = [&](int shift) {  // sup |D_X| for lambda = 2^shift
        const Extended lambda = Pow2(shift);
        Extended h = 0;
        for (int i = N; i >= 1; --i) h = (h + x.mag[i]) * lambda;
        return (h * kUp + x.mag[0] * dMax * kUp + Eval(epsX, lambda)) * kUp;
    };
    int shift = std::min(0, std::ilogb(room / s1 * (1 - 0x1p-60L)));
    for (int k = 0; k < 4 && shift > -12000 && !(sup(shift) <= rhoY); ++k) --shift;
    if (shift < -12000 || !(sup(shift) <= rhoY)) return Invalid();
    while (shift < 0 && sup(shift + 1) <= rhoY) ++shift;
    // 2. X in the new variable, and 3. divided by 2^r
    const int r = y.rhoExp;
    Extended bx[N + 1] = {}, by[N + 1] = {};
    // u bounds U, rx bounds V less its dc part (R_X and any term too small
    // to keep exactly, moved whole into the bound), v bounds V
    TFold u{}, rx{};
    for (int i = 1; i <= N; ++i) {
        const int e = i * shift - r;
        const Extended mx = ScaleBound(x.mag[i], e);
        const Extended f = Pow2(e);
        bx[i] = x.ax[i] * f;
        by[i] = x.ay[i] * f;
        if (mx <= kTiny) {
            bx[i] = by[i] = 0;
            rx[static_cast<size_t>(i)] += mx;
        } else {
            u[static_cast<size_t>(i)] = mx;
        }
    }
    for (int k = 0; k < kTerms; ++k) rx[static_cast<size_t>(k)] += ScaleBound(epsX[static_cast<size_t>(k)], k * shift - r);
    TFold v = rx;
    v[0] += ScaleBound(x.mag[0] * dMax * kUp, -r);
    if (!TameAll(u) || !TameAll(v) || !TameAll(rx)) return Invalid();
    int ny = N;
    while (ny > 1 && y.mag[ny] == 0) --ny;
    // the new coefficients: sum_j gamma_j U^j, truncated
    TSeriesRun e;
    e.rhoExp = x.rhoExp + shift;
    Extended pwx[N + 1], pwy[N + 1], nx[N + 1], nyv[N + 1];
    std::copy(bx, bx + N + 1, pwx);
    std::copy(by, by + N + 1, pwy);
    for (int k = 0; k <= N; ++k) e.ax[k] = e.ay[k] = 0;
    // alpha_1 = gamma_1 beta_1 in pairs
    if (bx[1] != 0 || by[1] != 0) {
        const Extended f = Pow2(shift - r);
        const TComplexPairX gamma{{y.ax[1], y.ax1Lo}, {y.ay[1], y.ay1Lo}};
        const TComplexPairX beta{ScaleX({x.ax[1], x.ax1Lo}, f), ScaleX({x.ay[1], x.ay1Lo}, f)};
        const TComplexPairX a1 = MulX(gamma, beta);
        e.ax[1] = a1.x.hi;
        e.ax1Lo = a1.x.lo;
        e.ay[1] = a1.y.hi;
        e.ay1Lo = a1.y.lo;
    }
    TFold majorant{}, uj = u;
    for (int j = 1; j <= ny; ++j) {
        if (j > 1) {
            MulTrunc(pwx, pwy, bx, by, nx, nyv);
            std::copy(nx, nx + N + 1, pwx);
            std::copy(nyv, nyv + N + 1, pwy);
            uj = Mul(uj, u);
        }
        for (int k = std::max(j, 2); k <= N; ++k) {
            e.ax[k] += y.ax[j] * pwx[k] - y.ay[j] * pwy[k];
            e.ay[k] += y.ax[j] * pwy[k] + y.ay[j] * pwx[k];
        }
        AddScaled(majorant, uj, y.mag[j]);
    }
    TFold eps{};
    eps[1] += kCoefPair * majorant[1];
    for (int k = 2; k <= N; ++k) eps[static_cast<size_t>(k)] += kCoef * majorant[static_cast<size_t>(k)];
    eps[N + 1] += majorant[N + 1];
    // gamma_1 (V less its dc part)
    AddScaled(eps, rx, y.mag[1]);
    // sum_{j>=2} j mag_j v (u + v)^(j-1) and E_Y(u + v)
    TFold w = u;
    for (int k = 0; k < kTerms; ++k) w[static_cast<size_t>(k)] += v[static_cast<size_t>(k)];
    int jmax = ny - 1;
    for (int k = 0; k < kTerms; ++k) {
        if (y.eps[k] != 0) jmax = std::max(jmax, k);
    }
    TFold cross{}, power{};
    power[0] = 1;
    for (int j = 0; j <= jmax; ++j) {
        if (j >= 1) power = Mul(power, w);  // (u + v)^j
        AddScaled(eps, power, y.eps[j]);
        if (j + 1 >= 2 && j + 1 <= ny) AddScaled(cross, power, (j + 1) * y.mag[j + 1]);
        if (!TameAll(power)) return Invalid();
    }
    const TFold crossV = Mul(v, cross);
    for (int k = 0; k < kTerms; ++k) eps[static_cast<size_t>(k)] += crossV[static_cast<size_t>(k)];
    // the new b
    {
        const Extended f = Pow2(-r);
        const TComplexPairX gamma{{y.ax[1], y.ax1Lo}, {y.ay[1], y.ay1Lo}};
        const TComplexPairX xb{ScaleX({x.bx, x.bxLo}, f), ScaleX({x.by, x.byLo}, f)};
        const TComplexPairX b = AddX(MulX(gamma, xb), TComplexPairX{{y.bx, y.bxLo}, {y.by, y.byLo}});
        e.bx = b.x.hi;
        e.bxLo = b.x.lo;
        e.by = b.y.hi;
        e.byLo = b.y.lo;
    }
    eps[0] += kCoefPair * (y.mag[1] * ScaleBound(x.mag[0], -r) + y.mag[0]) * dMax;
    for (Extended& c : eps) c *= kUp;
    if (!TameAll(eps)) return Invalid();
    std::copy(eps.begin(), eps.end(), std::begin(e.eps));
    e.mag[0] = MagOf(e.bx, e.by);
    for (int k = 1; k <= N; ++k) e.mag[k] = MagOf(e.ax[k], e.ay[k]);
    for (Extended& c : e.mag) {
        if (!Tame(c)) return Invalid();
    }
    e.valid = true;
    return e;
}

TSeriesTable::TSeriesTable(const TSkipReference& ref, Extended dMax, Extended g, const TSkipFaults& faults,
                           const std::atomic<bool>* stop) {
    Extended gg = g;
    Tame(gg);
    const auto single = [&](std::int32_t m) { return Single(ref, m, gg); };
    const auto merge = [&](const TSeriesRun& x, const TSeriesRun& y) { return Merge(x, y, dMax); };
    if (!BuildRunLevels(FLevels, ref.refEnd, single, merge, stop)) {
        FStopped = true;
        return;
    }
    // a term left out of the bound itself (unsound, for the tests)
    if (faults.seriesDropFromBound >= 0 && faults.seriesDropFromBound < kTerms) {
        for (std::vector<TSeriesRun>& level : FLevels) {
            for (TSeriesRun& e : level) e.eps[faults.seriesDropFromBound] = 0;
        }
    }
    // The reaches, a pass: the largest tau <= 1 (as t) where E(tau) <= share (mag_1
    // tau + mag_0 DMax), by bisection on its exponent (E less the linear part
    // is convex, so where it holds at a small tau and at tau, it holds
    // between). With the faults: a term left out of this estimate, or the
    // reach doubled (out to twice the disc).
    for (std::vector<TSeriesRun>& level : FLevels) {
        for (TSeriesRun& e : level) {
            if (!e.valid) continue;
            for (int pass = 0; pass < TSkipTable::kPasses; ++pass) {
                const auto fits = [&](Extended tau) {
                    return e.Remainder(tau, faults.seriesDropTerm) <=
                           kSeriesShares[pass] * (e.mag[1] * tau + e.mag[0] * dMax);
                };
                e.reach[pass] = -1;
                if (!fits(0x1p-200L)) continue;
                Extended lo = -200, hi = 0;
                if (fits(1)) {
                    lo = 0;
                } else {
                    for (int it = 0; it < 24; ++it) {
                        const Extended mid = (lo + hi) / 2;
                        (fits(std::exp2(mid)) ? lo : hi) = mid;
                    }
                }
                e.reach[pass] = std::exp2(lo) * Pow2(e.rhoExp) * (faults.seriesRadiusTwice ? 2 : 1);
            }
        }
    }
}

size_t TSeriesTable::MemoryBytes() const {
    size_t bytes = 0;
    for (const std::vector<TSeriesRun>& level : FLevels) bytes += level.capacity() * sizeof(TSeriesRun);
    return bytes;
}

}  // namespace vorlune
