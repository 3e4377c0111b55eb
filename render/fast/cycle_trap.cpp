#include "render/fast/cycle_trap.h"

#include <cmath>
#include <initializer_list>

namespace vorlune {

// The argument.
//
// Let g be one iteration exactly as CalcPixel rounds it, on the state z =
// (x, y):  y' = ((x * 2) * y) + ci,  x' = ((x * x) - (y * y)) + cr,  every
// operation rounded to nearest in the extended format (u = 2^-64), and let
// f(z) = z^2 + c be the exact map. Take points w_0 ... w_{p-1} and radii
// r_0 ... r_{p-1} (indices mod p). For z in the disc D(w_k, r_k):
//
//   |g(z) - w_{k+1}| <= |g(z) - f(z)| + |f(z) - f(w_k)| + |f(w_k) - g(w_k)|
//                        + |g(w_k) - w_{k+1}|
//                     <= e(z) + r_k (2 |w_k| + r_k) + e(w_k) + d_k,
//
// since f(z) - f(w) = (z - w)(z + w). Here d_k = |g(w_k) - w_{k+1}| and e is
// the rounding error of one step: for |z| <= M (so |x|, |y| <= M and
// x^2 + y^2, 2|xy| <= M^2) the five roundings of y' and x' add at most
// u (2 M^2 + |ci|) and u (3 M^2 + |cr|) (to first order; the bound below
// doubles them for every higher-order term), so
//
//   e(z) <= 2^-64 (5 M^2 + |cr| + |ci|) (1 + 2^-62) + 2^-16443,
//
// the last term for a square that underflows into the subnormals, where the
// error is absolute; the 2^-1000 added to every bound below covers it.
//
// With M_k = |w_k| + r_k, if  r_k (2 |w_k| + r_k) + 2 e_k + d_k <= r_{k+1}  for
// every k, g maps each disc into the next, and an orbit that is once in one
// of the discs stays in them for ever. If moreover every M_k <= 9.9, the
// squares the escape test adds are at most 98.01 (1 + u)^2 after rounding, so
// the test "x2 + y2 >= 100" never holds again: the count is the limit.
//
// The centres are the cycle the orbit approaches, found by Newton's method
// and then iterated with g itself, w_{k+1} = g(w_k): every d_k is 0 but the
// last, |g(w_{p-1}) - w_0|, which is measured. Nothing in the search needs to
// be right; only the check must be, and it computes every quantity as an
// upper bound.
//
// One trap serves the neighbours too. The discs were checked with the g of
// c0; for another c with |c - c0| <= rho, f_c(z) - f_c0(w_k) = z^2 - w_k^2 +
// (c - c0), so adding rho to every inequality (and bounding |cr| + |ci| by
// that of c0 plus 2 rho in e) makes the same discs a trap for every such c:
// a neighbour's orbit is proven the moment it is found in one of them.

namespace {

struct Point {
    Extended x, y;
};

// One iteration, exactly as CalcPixel rounds it.
inline void Step(Point& z, const Extended& cr, const Extended& ci) {
    const Extended x2 = z.x * z.x, y2 = z.y * z.y;
    z.y = (z.x * 2) * z.y + ci;
    z.x = (x2 - y2) + cr;
}

// Upper bounds in double. Every bound below is a sum, product or square root
// of non-negative upper bounds, each passed through Up: rounding to nearest
// loses at most 2^-53 relative (plus 2^-1075 absolute below the normal
// range) per operation, and the extended differences and the conversion to
// double that AbsUp takes in add a few more such roundings; Up's relative
// 2^-49 is more than all of them together, and its absolute 2^-1000 more
// than any absolute loss of a subnormal result in either format. A value
// beyond the double range becomes infinite and a failed check.
constexpr double kUp = 1.0 + 0x1p-49;
constexpr double kTiny = 0x1p-1000;
inline double Up(double v) { return v * kUp + kTiny; }
inline double AddUp(double a, double b) { return Up(a + b); }
inline double MulUp(double a, double b) { return Up(a * b); }
inline double AbsUp(const Extended& v) { return Up(std::fabs(static_cast<double>(v))); }
inline double NormUp(double ax, double ay) { return Up(std::sqrt(AddUp(MulUp(ax, ax), MulUp(ay, ay)))); }
// |a - b| from above, in one go: the two extended differences, their
// conversion to double and the five double operations lose at most about
// 7 x 2^-53 relative together (every term is non-negative), far less than
// the final factor's 2^-48. Squares of tiny differences underflow (a
// difference of 2^-600 squares to nothing): the 2^-1000 inside the root
// covers them, the one outside the rest.
inline double DistanceUp(const Extended& ax, const Extended& ay, const Extended& bx, const Extended& by) {
    const double dx = static_cast<double>(ax - bx), dy = static_cast<double>(ay - by);
    return std::sqrt(dx * dx + dy * dy + 0x1p-1000) * (1 + 0x1p-48) + kTiny;
}

constexpr double kMaxModulus = 9.9;

// Cycles whose multiplier is this near 1 in absolute value get traps for
// their own c alone, with discs as large as will close.
constexpr double kNearEdge = 0.05;

// Failed searches after late returns allowed in a row (see FLateSearches).
constexpr int kLateSearchesPerRow = 8;

// Fixed points whose multiplier is at least this in modulus get linearising
// traps.
constexpr double kLinearFrom = 0.98;

// A cycle is followed from a trap's c to another c at most this many point
// spacings away.
constexpr double kFollowSpacings = 8;

// The natural logarithm within some 6 %, for estimates: log2 of the
// significand taken as linear between 1/2 and 1.
double RoughLog(double v) {
    int exponent;
    const double significand = std::frexp(v, &exponent);
    return (exponent + 2 * significand - 2) * 0.6931471805599453;
}

// Carries r_0 = r through the chain of inequalities: radii[k] = r_k (when
// given). Returns the bound of the radius the last disc maps into, to be
// compared with r_0, or infinity where a disc reaches beyond kMaxModulus.
// c1 bounds |cr| + |ci| of every c the trap is for. Each step's right-hand
// side is a sum of non-negative terms at most six double operations deep,
// which together lose less than 7 x 2^-53 relative: the final factor
// 1 + 2^-48 (and 2^-1000 for underflows) makes every r_{k+1} an upper bound.
double Propagate(double r, const double* modulus, int p, double c1, double closing, double rho, double* radii) {
    constexpr double kStepUp = 1 + 0x1p-48;
    for (int k = 0; k < p; ++k) {
        if (radii) radii[k] = r;
        const double m = (modulus[k] + r) * kStepUp;
        if (!(m <= kMaxModulus)) return INFINITY;
        const double twoErrors = 0x1p-63 * (5 * (m * m) + c1);
        r = (r * (r + 2 * modulus[k]) + twoErrors + rho) * kStepUp + kTiny;
    }
    return (r + closing) * kStepUp + kTiny;
}

// Refines w towards a point of a cycle of period p by Newton's method on
// f^p(w) - w, in plain extended arithmetic: only a good guess is needed.
// False where the cycle is plainly repelling or the steps lead nowhere.
bool FindCycle(Point& w, int p, const Extended& cr, const Extended& ci, int iterations = 10) {
    for (int iteration = 0; iteration < iterations; ++iteration) {
        Extended zx = w.x, zy = w.y, dx = 1, dy = 0;
        for (int k = 0; k < p; ++k) {
            const Extended ndx = 2 * (zx * dx - zy * dy), ndy = 2 * (zx * dy + zy * dx);
            dx = ndx;
            dy = ndy;
            const Extended nzx = zx * zx - zy * zy + cr;
            zy = 2 * zx * zy + ci;
            zx = nzx;
        }
        const Extended fx = zx - w.x, fy = zy - w.y;  // f^p(w) - w
        const Extended gx = dx - 1, gy = dy;          // its derivative
        const Extended g2 = gx * gx + gy * gy;
        if (!(g2 > 0) || !std::isfinite(g2)) return false;
        const Extended sx = (fx * gx + fy * gy) / g2, sy = (fy * gx - fx * gy) / g2;
        w.x -= sx;
        w.y -= sy;
        if (!(std::fabs(w.x) < 10 && std::fabs(w.y) < 10)) return false;
        const Extended s2 = sx * sx + sy * sy;
        const Extended scale = w.x * w.x + w.y * w.y + 0x1p-16000L;
        // Close to the cycle: its multiplier (the derivative) tells whether
        // it attracts at all.
        if (s2 <= 0x1p-20L * scale && !(dx * dx + dy * dy < 1)) return false;
        // A step of 2^-20 relative leaves an error of about its square.
        if (s2 <= 0x1p-40L * scale) return true;
    }
    return true;  // the check decides
}

// The orbit from z for 2p steps (p <= kMaxTrapPeriod): near an attracting
// cycle of period p, z_2p - z_p is about the multiplier times z_p - z_0, so a
// second return farther than the first rules the period out cheaply.
bool Contracts(const Point* orbit, int p) {
    const auto distance2 = [](const Point& a, const Point& b) {
        const Extended dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy;
    };
    const Extended first = distance2(orbit[p], orbit[0]);
    return distance2(orbit[2 * p], orbit[p]) < first || first == 0;
}

// The multiplier of a cycle of period p is the product of 2 z over its
// points; the orbit's own points, near the cycle, give it roughly: one far
// beyond 1 needs no Newton's method to be turned down.
bool Attracts(const Point* orbit, int p) {
    Extended product = 1;
    for (int k = 0; k < p; ++k) product *= 4 * (orbit[k].x * orbit[k].x + orbit[k].y * orbit[k].y);
    return product < 1.5L;
}

// The least period of the cycle through (about) w that a search found as
// of period p: a return after some multiple of the true period looks just
// as close, and a trap of that multiple costs as many discs more to build
// and to look in. A divisor q of p is taken when the orbit of w comes back
// after q steps within about 2^-40 of its size; the check of the discs
// decides whether it closes.
int LeastPeriod(const Point& w, int p, const Extended& cr, const Extended& ci) {
    const Extended tolerance = 0x1p-40L * (std::fabs(w.x) + std::fabs(w.y) + 0x1p-60L);
    Point v = w;
    for (int q = 1; q <= p / 2; ++q) {
        Step(v, cr, ci);
        if (p % q == 0 && std::fabs(v.x - w.x) + std::fabs(v.y - w.y) <= tolerance) return q;
    }
    return p;
}

// A trap around the cycle of period p through (about) w whose first disc
// reaches at least `start` from w, for c = (cr, ci) and, where there is
// room, for every c within some rho of it. Its period may be a divisor of p.
bool BuildAround(const Point& w, int p, const Extended& cr, const Extended& ci, double start, double spacing,
                 TTrap& trap) {
    // Whatever the trap held is gone from here on.
    trap.period = 0;
    trap.generation = 0;
    if (p > 2) p = LeastPeriod(w, p, cr, ci);
    double modulus[kMaxTrapPeriod];
    // The chain from r_0 = R is about b + multiplier R + curvature R^2 for
    // small R (b the radius reached from 0): the first-order factors multiply
    // up the moduli, the second-order ones gather the squares.
    double multiplier = 1, curvature = 0;
    Point v = w;
    for (int k = 0; k < p; ++k) {
        trap.wx[k] = v.x;
        trap.wy[k] = v.y;
        modulus[k] = NormUp(AbsUp(v.x), AbsUp(v.y));
        curvature = curvature * 2 * modulus[k] + multiplier * multiplier;
        multiplier *= 2 * modulus[k];
        Step(v, cr, ci);
    }
    if (!(multiplier < 1)) return false;
    const double closing = DistanceUp(v.x, v.y, w.x, w.y);  // |g(w_{p-1}) - w_0|
    const double c1 = AddUp(AbsUp(cr), AbsUp(ci));
    // The radius with the most room, R - P(R), for the neighbours: for small
    // R the chain is about b + multiplier R + curvature R^2 (b the radius
    // reached from 0), whose room is largest at the R below; the higher
    // powers take some back, so smaller radii are tried after it. Failing
    // those, twice the smallest radius that closes the chain, about
    // b / (1 - multiplier), leaves room for the squares.
    double radius = (1 - multiplier) / (2 * curvature), room = 0;
    for (int i = 0; i < 6; ++i) {
        if (radius < start) radius = start;
        room = radius - Propagate(radius, modulus, p, c1, closing, 0, trap.r);
        if (room > 0 || radius == start) break;
        radius /= 4;
    }
    if (!(room > 0)) {
        const double b = Propagate(0, modulus, p, c1, closing, 0, nullptr);
        radius = std::fmax(start, 2 * b / (1 - multiplier));
        room = radius - Propagate(radius, modulus, p, c1, closing, 0, trap.r);
        if (!(room > 0)) return false;
    }
    // The room, shared out over the chain: each step's rho is multiplied by
    // the derivative of the steps after it.
    double sensitivity = 0;
    for (int k = 0; k < p; ++k) sensitivity = sensitivity * 2 * (modulus[k] + trap.r[k]) + 1;
    // Where there is too little room to share with the next point (often
    // near a component's edge, where besides the orbit takes long to come
    // near its cycle), larger discs, up to almost the largest that close
    // the chain, let the orbit be found inside sooner, for this c alone.
    bool alone = false, closed = false;  // closed: trap.r holds a chain that closes, for c alone
    if (1 - multiplier < kNearEdge || 0.5 * room / sensitivity < spacing) {
        alone = true;
        for (const double factor : {1.8, 1.5, 1.25}) {
            if (Propagate(factor * radius, modulus, p, c1, closing, 0, trap.r) <= factor * radius) {
                radius *= factor;
                closed = true;
                break;
            }
        }
    }
    trap.cr = cr;
    trap.ci = ci;
    trap.crD = static_cast<double>(cr);
    trap.ciD = static_cast<double>(ci);
    for (const double share : {0.5, 0.125, 0.0}) {
        const double rho = alone ? 0 : share * room / sensitivity;
        if (closed || Propagate(radius, modulus, p, AddUp(c1, 2 * rho), closing, rho, trap.r) <= radius) {
            trap.rho = rho;
            trap.rho2 = rho * rho * (1 - 0x1p-50);
            for (int k = 0; k < p; ++k) trap.r2[k] = trap.r[k] * trap.r[k] * (1 - 0x1p-50);
            trap.period = p;
            // When an orbit from 0 is about to be inside a disc: its distance
            // to the cycle, about |w_k| at first, shrinks by the multiplier
            // every p iterations; near an edge it first falls only as about
            // 1/n, and reaches the discs after some 1 / (1 - multiplier)
            // periods, often well before the first estimate.
            double reach = 0, from = INFINITY;
            for (int k = 0; k < p; ++k) {
                reach = std::fmax(reach, trap.r[k]);
                from = std::fmin(from, modulus[k]);
            }
            const double periods = std::fmin(RoughLog(reach / from) / RoughLog(multiplier), 0.7 / (1 - multiplier));
            // That estimate leaves out the slow start of an orbit from 0,
            // far from the cycle: measured on whole maps, orbits come inside
            // at about log2(estimate) - 1 times it (some 10 % earlier for a
            // few), when the estimate is 4 or more, and before it when it is
            // less.
            double estimate = std::floor(std::fmax(periods, 0) * p) + 1;
            if (estimate >= 4) estimate = 0.9 * estimate * (RoughLog(estimate) / 0.6931471805599453 - 1.1);
            trap.entry = estimate > 65535 ? 65535 : static_cast<std::uint32_t>(estimate);
            return true;
        }
    }
    return false;
}

// A trap around the cycle of period p near z that holds z.
bool BuildTrap(const Point& z, int p, const Extended& cr, const Extended& ci, TTrap& trap) {
    Point w = z;
    return FindCycle(w, p, cr, ci) && BuildAround(w, p, cr, ci, DistanceUp(z.x, z.y, w.x, w.y), 0, trap);
}

}  // namespace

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
    const double eta =
        AddUp(NormUp(AbsUp(ex), AbsUp(ey)), MulUp(0x1p-58, AddUp(AddUp(MulUp(wAbs, wAbs), c1), wAbs)));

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
        trap.cr = cr;
        trap.ci = ci;
        trap.crD = static_cast<double>(cr);
        trap.ciD = static_cast<double>(ci);
        trap.rho = rho;
        trap.rho2 = rho * rho * (1 - 0x1p-50);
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

namespace {

// |c - c0| <= rho, from above as in DistanceUp, squared.
template <typename Trap>
bool CoversC(const Trap& trap, const Extended& cr, const Extended& ci, double crD, double ciD) {
    if (trap.period == 0) return false;
    // Most points are far from every trap: double coordinates tell at once
    // (a wrong "no" here only costs time).
    const double far = trap.rho * 1.01 + 1e-300;
    if (!(std::fabs(crD - trap.crD) <= far && std::fabs(ciD - trap.ciD) <= far)) return false;
    if (cr == trap.cr && ci == trap.ci) return true;
    const double dx = static_cast<double>(cr - trap.cr), dy = static_cast<double>(ci - trap.ci);
    return (dx * dx + dy * dy) * (1 + 0x1p-48) + kTiny <= trap.rho2;
}

// |z - w_k|^2 <= r_k^2 for some k, from above: as DistanceUp without the
// square root.
inline bool InDisc(const Extended& x, const Extended& y, const Extended& wx, const Extended& wy, double r2) {
    const double dx = static_cast<double>(x - wx), dy = static_cast<double>(y - wy);
    return (dx * dx + dy * dy) * (1 + 0x1p-48) + kTiny <= r2;
}

bool InDiscs(const TTrap& trap, const Extended& x, const Extended& y) {
    for (int k = 0; k < trap.period; ++k) {
        if (InDisc(x, y, trap.wx[k], trap.wy[k], trap.r2[k])) return true;
    }
    return false;
}

bool InDiscs(const TSmallTrap& trap, const Extended& x, const Extended& y) {
    for (int k = 0; k < trap.period; ++k) {
        if (InDisc(x, y, trap.discs[k].wx, trap.discs[k].wy, trap.discs[k].r2)) return true;
    }
    return false;
}

int ColumnSlot(int column) { return (column >> 1) & (kTrapColumns - 1); }

// The principal square root of a + bi, without cancellation.
void SquareRoot(double a, double b, double& x, double& y) {
    const double m = std::sqrt(a * a + b * b);
    if (m == 0) {
        x = y = 0;
    } else if (a >= 0) {
        x = std::sqrt((m + a) / 2);
        y = b / (2 * x);
    } else {
        y = std::copysign(std::sqrt((m - a) / 2), b);
        x = b / (2 * y);
    }
}

}  // namespace

bool InTrap(const TTrap& trap, const Extended& cr, const Extended& ci, const Extended& x, const Extended& y) {
    return CoversC(trap, cr, ci, static_cast<double>(cr), static_cast<double>(ci)) && InDiscs(trap, x, y);
}

const TTrap* TTrapFinder::Find(std::uint64_t generation) const {
    if (generation == 0) return nullptr;
    if (FTraps[FKept].generation == generation) return &FTraps[FKept];
    if (FTraps[1 - FKept].generation == generation) return &FTraps[1 - FKept];
    return nullptr;
}

const TSmallTrap* TTrapFinder::FindInColumn(std::uint64_t generation, int column) const {
    if (generation == 0 || FColumns.empty()) return nullptr;
    const TSmallTrap& trap = FColumns[static_cast<size_t>(ColumnSlot(column))];
    return trap.generation == generation ? &trap : nullptr;
}

const TLinearTrap* TTrapFinder::FindLinear(std::uint64_t generation) const {
    if (generation == 0) return nullptr;
    if (FLinear[FLinearKept].generation == generation) return &FLinear[FLinearKept];
    if (FLinear[1 - FLinearKept].generation == generation) return &FLinear[1 - FLinearKept];
    return nullptr;
}

bool TTrapFinder::Keeps(std::uint64_t generation, int column) const {
    return Find(generation) != nullptr || FindLinear(generation) != nullptr ||
           FindInColumn(generation, column) != nullptr;
}

bool TTrapFinder::Holds(std::uint64_t generation, int column, const Extended& x, const Extended& y) const {
    if (const TTrap* trap = Find(generation)) return InDiscs(*trap, x, y);
    if (const TLinearTrap* trap = FindLinear(generation)) return InLinearTrap(*trap, x, y);
    if (const TSmallTrap* trap = FindInColumn(generation, column)) return InDiscs(*trap, x, y);
    return false;
}

bool TTrapFinder::Keep(TTrap& built) {
    built.generation = ++FGenerations;
    FKept = static_cast<int>(&built - FTraps);
    return true;
}

std::uint64_t TTrapFinder::Prepare(const Extended& cr, const Extended& ci, int column, std::uint32_t& entry) {
    // Every trap's c lies in the set, within |c| <= 2.
    const double x = static_cast<double>(cr), y = static_cast<double>(ci);
    if (!(x * x + y * y <= 4.01)) return 0;
    for (const int i : {FKept, 1 - FKept}) {
        if (CoversC(FTraps[i], cr, ci, x, y)) {
            entry = FTraps[i].entry;
            return FTraps[i].generation;
        }
    }
    for (const int i : {FLinearKept, 1 - FLinearKept}) {
        if (CoversC(FLinear[i], cr, ci, x, y)) {
            entry = FLinear[i].entry;
            return FLinear[i].generation;
        }
    }
    if (FColumns.empty()) FColumns.resize(kTrapColumns);
    TSmallTrap& kept = FColumns[static_cast<size_t>(ColumnSlot(column))];
    if (CoversC(kept, cr, ci, x, y)) {
        entry = kept.entry;
        return kept.generation;
    }
    // The attracting fixed point of the main cardioid, (1 - sqrt(1 - 4c)) / 2
    // with multiplier 1 - sqrt(1 - 4c), and the attracting 2-cycle of the
    // disc |c + 1| < 1/4, the roots of w^2 + w + c + 1 with multiplier
    // 4 (c + 1): in double, for only the check must be exact.
    Point w;
    int p;
    std::uint64_t from = 0;  // the trap whose cycle is followed, if one is
    // The cardioid's own test, without a square root, first (with a margin:
    // the multiplier below decides).
    const double q = (x - 0.25) * (x - 0.25) + y * y;
    const bool inCardioid = q * (q + (x - 0.25)) < 0.25 * y * y + 1e-3;
    double rootX = 0, rootY = 0;
    if (inCardioid) SquareRoot(1 - 4 * x, -4 * y, rootX, rootY);
    const double multiplier2 = (1 - rootX) * (1 - rootX) + rootY * rootY;
    if (inCardioid && multiplier2 < 0.999) {
        w = {(1 - rootX) / 2, -rootY / 2};
        p = 1;
        // Near the cardioid's edge a linearising trap is far larger than
        // any disc.
        if (multiplier2 > kLinearFrom * kLinearFrom) {
            TLinearTrap& linear = FLinear[1 - FLinearKept];
            if (BuildLinearTrap((1 - rootX) / 2, -rootY / 2, cr, ci, linear)) {
                linear.generation = ++FGenerations;
                FLinearKept = 1 - FLinearKept;
                entry = linear.entry;
                return linear.generation;
            }
        }
    } else if (16 * ((x + 1) * (x + 1) + y * y) < 0.999) {
        SquareRoot(-3 - 4 * x, -4 * y, rootX, rootY);
        w = {(rootX - 1) / 2, rootY / 2};
        p = 2;
    } else {
        // Elsewhere the cycle of a trap found for a nearby c (this row's
        // last, or the last of this column in the rows before), followed to
        // this c by Newton's method from its first point: for a c in the
        // same component it is found in a few steps, long before the orbit
        // would show it. A cycle that could not be followed to one point is
        // not tried again for the next (the row has most likely left its
        // component).
        const double reach = kFollowSpacings * FSpacing;
        const TTrap& last = FTraps[FKept];
        if (last.period > 2 && last.generation != FUnfollowed && std::fabs(x - last.crD) <= reach &&
            std::fabs(y - last.ciD) <= reach) {
            w = {last.wx[0], last.wy[0]};
            p = last.period;
            from = last.generation;
        } else if (kept.period > 2 && !kept.unfollowed && std::fabs(x - kept.crD) <= reach &&
                   std::fabs(y - kept.ciD) <= reach) {
            w = {kept.discs[0].wx, kept.discs[0].wy};
            p = kept.period;
            from = kept.generation;
        } else {
            return 0;
        }
    }
    // From so near a start Newton's method converges at once, or not at all.
    TTrap& built = FTraps[1 - FKept];
    if ((from != 0 && !FindCycle(w, p, cr, ci, 5)) || !BuildAround(w, p, cr, ci, 0, FSpacing, built)) {
        if (from == kept.generation) kept.unfollowed = true;
        if (from != 0 && from != kept.generation) FUnfollowed = from;
        return 0;
    }
    Keep(built);
    KeepInColumn(built, column);
    entry = built.entry;
    return built.generation;
}

void TTrapFinder::KeepInColumn(const TTrap& built, int column) {
    // A trap for its own c alone is no use to the next row.
    if (!(built.rho > 0) || built.period > kColumnTrapPeriod) return;
    if (FColumns.empty()) FColumns.resize(kTrapColumns);
    TSmallTrap& kept = FColumns[static_cast<size_t>(ColumnSlot(column))];
    kept.period = built.period;
    kept.generation = built.generation;
    kept.unfollowed = false;
    kept.cr = built.cr;
    kept.ci = built.ci;
    kept.crD = built.crD;
    kept.ciD = built.ciD;
    kept.rho = built.rho;
    kept.rho2 = built.rho2;
    kept.entry = built.entry;
    for (int k = 0; k < built.period; ++k) kept.discs[k] = {built.wx[k], built.wy[k], built.r2[k]};
}

bool TTrapFinder::Proves(const Extended& cr, const Extended& ci, const Extended& x, const Extended& y, int returned,
                         int column) {
    if (!(std::fabs(x) < 10 && std::fabs(y) < 10 && std::fabs(cr) < 100 && std::fabs(ci) < 100)) return false;
    if (InTrap(FTraps[FKept], cr, ci, x, y) || InTrap(FTraps[1 - FKept], cr, ci, x, y)) return true;
    if (!FColumns.empty()) {
        const TSmallTrap& kept = FColumns[static_cast<size_t>(ColumnSlot(column))];
        if (CoversC(kept, cr, ci, static_cast<double>(cr), static_cast<double>(ci)) && InDiscs(kept, x, y)) return true;
    }
    if (returned <= 0) return false;
    // A return later than kMaxTrapPeriod is looked at only while the row's
    // allowance of failed attempts lasts (see FLateSearches).
    const bool late = returned > kMaxTrapPeriod;
    if (late) {
        if (FLateSearches >= kLateSearchesPerRow) return false;
        ++FLateSearches;
    }
    Point orbit[2 * kMaxTrapPeriod + 1];
    orbit[0] = {x, y};
    int known = 0;  // orbit[0 .. known] are computed
    const auto extend = [&](int to) {
        for (; known < to; ++known) {
            orbit[known + 1] = orbit[known];
            Step(orbit[known + 1], cr, ci);
            if (!(std::fabs(orbit[known + 1].x) < 10 && std::fabs(orbit[known + 1].y) < 10)) return false;
        }
        return true;
    };
    // A new trap is built aside, so that a failed attempt keeps the old one.
    TTrap& built = FTraps[1 - FKept];
    if (FPeriod > 0) {
        if (!extend(2 * FPeriod)) return false;
        if (Contracts(orbit, FPeriod) && Attracts(orbit, FPeriod) && BuildTrap(orbit[0], FPeriod, cr, ci, built)) {
            Keep(built);
            KeepInColumn(built, column);
            FLateSearches = 0;
            return true;
        }
    }
    // The period: among the first returns (up to the one seen, a multiple of
    // the period), the earliest about as close as the closest. A return
    // later than kMaxTrapPeriod is a multiple of a period that may still be
    // short (an odd period returns at a multiple of 8 only after 8 periods):
    // the returns up to kMaxTrapPeriod are looked at.
    const int returns = late ? kMaxTrapPeriod : returned;
    if (!extend(2 * returns) || (!late && !Contracts(orbit, returns))) return false;
    Extended distance[kMaxTrapPeriod + 1];
    Extended closest = 0;
    for (int q = 1; q <= returns; ++q) {
        const Extended dx = orbit[q].x - x, dy = orbit[q].y - y;
        distance[q] = dx * dx + dy * dy;
        if (q == 1 || distance[q] < closest) closest = distance[q];
    }
    int best = 1;
    while (distance[best] > 4 * closest) ++best;
    if (best == FPeriod || !Contracts(orbit, best) || !Attracts(orbit, best)) return false;
    if (!BuildTrap(orbit[0], best, cr, ci, built)) return false;
    FPeriod = built.period;
    FLateSearches = 0;
    Keep(built);
    KeepInColumn(built, column);
    return true;
}

}  // namespace vorlune
