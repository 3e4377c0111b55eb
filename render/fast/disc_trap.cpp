#include "render/fast/disc_trap.h"

#include <cmath>
#include <initializer_list>

#include "render/fast/upward_bounds.h"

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

// Cycles whose multiplier is this near 1 in absolute value get traps for
// their own c alone, with discs as large as will close.
constexpr double kNearEdge = 0.05;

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

}  // namespace

bool FindCycle(TOrbitPoint& w, int p, const Extended& cr, const Extended& ci, int iterations) {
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
bool Contracts(const TOrbitPoint* orbit, int p) {
    const auto distance2 = [](const TOrbitPoint& a, const TOrbitPoint& b) {
        const Extended dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy;
    };
    const Extended first = distance2(orbit[p], orbit[0]);
    return distance2(orbit[2 * p], orbit[p]) < first || first == 0;
}

// The multiplier of a cycle of period p is the product of 2 z over its
// points; the orbit's own points, near the cycle, give it roughly: one far
// beyond 1 needs no Newton's method to be turned down.
bool Attracts(const TOrbitPoint* orbit, int p) {
    Extended product = 1;
    for (int k = 0; k < p; ++k) product *= 4 * (orbit[k].x * orbit[k].x + orbit[k].y * orbit[k].y);
    return product < 1.5L;
}

namespace {

// The least period of the cycle through (about) w that a search found as
// of period p: a return after some multiple of the true period looks just
// as close, and a trap of that multiple costs as many discs more to build
// and to look in. A divisor q of p is taken when the orbit of w comes back
// after q steps within about 2^-40 of its size; the check of the discs
// decides whether it closes.
int LeastPeriod(const TOrbitPoint& w, int p, const Extended& cr, const Extended& ci) {
    const Extended tolerance = 0x1p-40L * (std::fabs(w.x) + std::fabs(w.y) + 0x1p-60L);
    TOrbitPoint v = w;
    for (int q = 1; q <= p / 2; ++q) {
        RoundedStep(v, cr, ci);
        if (p % q == 0 && std::fabs(v.x - w.x) + std::fabs(v.y - w.y) <= tolerance) return q;
    }
    return p;
}

}  // namespace

// A trap around the cycle of period p through (about) w whose first disc
// reaches at least `start` from w, for c = (cr, ci) and, where there is
// room, for every c within some rho of it. Its period may be a divisor of p.
bool BuildAround(const TOrbitPoint& w, int p, const Extended& cr, const Extended& ci, double start, double spacing,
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
    TOrbitPoint v = w;
    for (int k = 0; k < p; ++k) {
        trap.wx[k] = v.x;
        trap.wy[k] = v.y;
        modulus[k] = NormUp(AbsUp(v.x), AbsUp(v.y));
        curvature = curvature * 2 * modulus[k] + multiplier * multiplier;
        multiplier *= 2 * modulus[k];
        RoundedStep(v, cr, ci);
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
    trap.BuiltFor(cr, ci);
    for (const double share : {0.5, 0.125, 0.0}) {
        const double rho = alone ? 0 : share * room / sensitivity;
        if (closed || Propagate(radius, modulus, p, AddUp(c1, 2 * rho), closing, rho, trap.r) <= radius) {
            trap.Reaching(rho);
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

bool BuildTrap(const TOrbitPoint& z, int p, const Extended& cr, const Extended& ci, TTrap& trap) {
    TOrbitPoint w = z;
    return FindCycle(w, p, cr, ci) && BuildAround(w, p, cr, ci, DistanceUp(z.x, z.y, w.x, w.y), 0, trap);
}

bool InTrap(const TTrap& trap, const Extended& cr, const Extended& ci, const Extended& x, const Extended& y) {
    return CoversC(trap, cr, ci, static_cast<double>(cr), static_cast<double>(ci)) && InDiscs(trap, x, y);
}

}  // namespace vorlune
