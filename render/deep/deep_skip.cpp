#include "render/deep/deep_skip.h"

#include "render/deep/extended_pair.h"

#include "render/deep/deep_series.h"

#include <algorithm>
#include <cmath>

namespace vorlune {

// The argument.
//
// Notation as in deep_engine.cpp: the definition's orbit Z_n of a point c,
// the reference W_m of C_ref (both by the plain loop at Q bits), dc = c -
// C_ref exact, D = Z_n - W_m the perturbation at a state where the point
// follows the reference at index m. From
//   Z_{n+1} = Z_n^2 + c + rho_n,  W_{m+1} = W_m^2 + C_ref + eps_m,
// exactly
//   D' = 2 W_m D + D^2 + dc + (rho_n - eps_m),  |rho_n - eps_m| <= g,
// g >= u_Q (1100 + 4 cmax) (kappa), for every state the definition steps
// from (its test found x2 + y2 < 100).
//
// A run X of l steps from index m is a claim: for every point with |dc| <= d
// <= DMax and every state at m with |D| <= t <= Rho_X,
//   (i)  the definition's tests at the l states m .. m + l - 1 all say
//        "inside", and
//   (ii) |D_l - (A_X D + B_X dc)| <= E_X(t, d) = P t^2 + Q t d + S d^2 + L t
//        + N d + K,
// with A_X, B_X the complex numbers stored (not the exact products they
// stand for), and MagA >= |A_X|, MagB >= |B_X|.
//
// One step from m (0 < m < M): A = 2 w_m (exact: w_m doubled), B = 1. With
// |W_m - w_m| <= ua_m,
//   D' - (A D + dc) = 2 (W_m - w_m) D + D^2 + (rho - eps),
// so P = 1, L = 2 ua_m, K = g, Q = S = N = 0. The test at m: |Z| <= |W_m| +
// t <= aW + Rho with aW = |w_m| + ua_m rounded up; where aW + Rho <= 9.9 the
// definition's x2 + y2, within 3 u_Q |Z|^2 of |Z|^2, is below 98.1 (1 + 3
// u_Q) < 100: inside. The disc is a choice (any Rho with aW + Rho <= 9.9
// makes the claim true): theta |A|, where the remainder's t^2 is at most
// theta of the linear part's |A| t, so that the runs carry errors far below
// the perturbation's own.
//
// Two runs, X from m (l_X steps) then Y from m + l_X (l_Y steps): on t <=
// Rho_X, d <= DMax,
//   E_X(t, d) <= (P_X Rho_X + Q_X DMax + L_X) t + (S_X DMax + N_X) d + K_X,
// so the state after X has
//   |D_X| <= |A_X| t + |B_X| d + E_X <= a t + b d + c,
//   a = MagA_X + P_X Rho_X + Q_X DMax + L_X,  b = MagB_X + S_X DMax + N_X,  c = K_X.
// Where a Rho + b DMax + c <= Rho_Y, Y's claim holds for that state with t'
// = a t + b d + c: its tests are inside, which with X's gives (i), and
//   D_XY = A_Y D_X + B_Y dc + R_Y,  |R_Y| <= E_Y(t', d),
//   D_X = A_X D + B_X dc + R_X,     |R_X| <= E_X(t, d),
//   D_XY = (A_Y A_X) D + (A_Y B_X + B_Y) dc + A_Y R_X + R_Y.
// The stored A_XY, B_XY are those products and sums in pairs of 80-bit
// numbers (extended_pair.h): a complex product errs by at most 17 u^2 |x|
// |y| (u = 2^-64) and the sum adds 6 u^2 of its terms' moduli, so mu2 = 64
// u^2 covers |A_XY - A_Y A_X| <= mu2 |A_Y| |A_X| and |B_XY - (A_Y B_X +
// B_Y)| <= mu2 (|A_Y| |B_X| + |B_Y|). (Rounded to 80-bit at each merge, they
// would lose some 3 u a merge, and a run of 2^15 steps 2^-45 of its linear
// part, more than the share the first pass allows.) Expanding E_Y(a t + b d + c, d) (t'^2 and t' d
// multiplied out, every coefficient non-negative):
//   P_XY = |A_Y| P_X + P_Y a^2
//   Q_XY = |A_Y| Q_X + 2 P_Y a b + Q_Y a
//   S_XY = |A_Y| S_X + P_Y b^2 + Q_Y b + S_Y
//   L_XY = |A_Y| L_X + 2 P_Y a c + L_Y a + mu2 |A_Y| |A_X|
//   N_XY = |A_Y| N_X + 2 P_Y b c + Q_Y c + L_Y b + N_Y + mu2 (|A_Y| |B_X| + |B_Y|)
//   K_XY = |A_Y| K_X + P_Y c^2 + L_Y c + K_Y
// and Rho_XY = min(Rho_X, (Rho_Y - b DMax - c) / a), which is (ii) and (i)
// for XY. Every coefficient is a sum of products of non-negative numbers,
// each of at most a dozen roundings, so a factor 1 + 2^-56 rounds it up; Rho
// is rounded down by taking Rho_Y a little smaller and b DMax + c a little
// larger before the difference (so that the difference's own rounding keeps
// it below the true one). The table keeps every number it holds between
// 2^-5000 and 2^5000: the moduli, and the coefficients that are not exactly
// 0, are raised to 2^-5000 where smaller (which only loosens the bound); a
// run with one above 2^5000, or a disc below 2^-5000, is dropped. Every
// product the merges and the bound's evaluation form has at most three such
// factors, so it stays in the normal range (nothing rounds to 0 or to
// infinity that could lower a bound), and a coefficient is 0 only where
// every product in it has a factor that is exactly 0, the terms a single
// step does not have. Runs of 16 steps are 15 merges of single
// steps; each level above merges two runs of the level below.
//
// Using a run (deep_engine.cpp): a point's state (delta, e) at index m and
// count n, with zhat = W_m + delta and e >= |zhat - Z_n|, has |D| <= t =
// |delta| + e. With t <= Rho and n + l <= limit, its tests at n .. n + l - 1
// are inside, and delta' = A delta + B dc' (dc' the offset as held, |dc -
// dc'| <= 2^-63 |dc'| in 80-bit) computed in 80-bit from A's and B's high
// parts, has
//   |delta' - D_l| <= |A| e + E(t, d) + mu (|A| |delta| + |B| d) + |B| |dc - dc'|
// with mu = 16 u: the products and sums err by at most 3 u of |A| |delta| +
// |B| d, and the low parts left out by 2^-64 of them in each part
// plus 2^-16300 for what any product of the evaluation may lose below the
// normal range, and, where the stage works in double, the rounding of
// delta' to double: that is the point's new e.

namespace {

constexpr Extended kU = 0x1p-64L;
constexpr Extended kMu = 16 * kU;
constexpr Extended kMu2 = 64 * kU * kU;
constexpr Extended kUp = 1 + 0x1p-56L;
constexpr Extended kTiny = 0x1p-5000L;
constexpr Extended kHuge = 0x1p5000L;

// A modulus rounded up: the root of the sum of squares errs by a few u.
Extended Modulus(Extended x, Extended y) { return std::sqrt(x * x + y * y) * (1 + 8 * kU); }

// The table's numbers kept within [2^-5000, 2^5000] (or exactly 0): false
// when one is too large (or not a number) to be kept.
bool Tame(Extended& v) {
    if (!(v <= kHuge)) return false;
    if (v != 0 && v < kTiny) v = kTiny;
    return true;
}
bool TameAll(TSkipEntry& e) {
    // a modulus is never taken as 0: below the smallest number its squares
    // would vanish though A is not 0
    e.MagA = std::max(e.MagA, kTiny);
    e.MagB = std::max(e.MagB, kTiny);
    for (Extended* v : {&e.MagA, &e.MagB, &e.P, &e.Q, &e.S, &e.L, &e.N, &e.K}) {
        if (!Tame(*v)) return false;
    }
    return e.Rho >= kTiny && e.Rho <= kHuge;
}

TSkipEntry Invalid() { return TSkipEntry{}; }

}  // namespace

Extended TSkipEntry::Remainder(Extended t, Extended d, int drop) const {
    return (((drop == 0 ? 0 : P) * t + (drop == 1 ? 0 : Q) * d + (drop == 3 ? 0 : L)) * t +
            ((drop == 2 ? 0 : S) * d + (drop == 4 ? 0 : N)) * d + (drop == 5 ? 0 : K)) *
           kUp;
}

TSkipState TakeRun(const TSkipEntry& run, const TSkipState& s, Extended cx, Extended cy, Extended d, int drop) {
    const Extended dAbs = std::fabs(s.dx) + std::fabs(s.dy);
    const Extended t = (dAbs + s.e) * (1 + 0x1p-62L);
    TSkipState next;
    next.dx = (run.Ax * s.dx - run.Ay * s.dy) + (run.Bx * cx - run.By * cy);
    next.dy = (run.Ax * s.dy + run.Ay * s.dx) + (run.Bx * cy + run.By * cx);
    next.e = ((drop == 0 ? 0 : run.MagA * s.e) + (drop == 1 ? 0 : run.Remainder(t, d)) +
              (drop == 2 ? 0 : run.MagA * kMu * dAbs) + (drop == 3 ? 0 : run.MagB * (kMu + 0x1p-63L) * d) +
              (drop == 4 ? 0 : 0x1p-16300L)) *
             (1 + 0x1p-56L);
    return next;
}

TSkipEntry TSkipTable::Single(const TSkipReference& ref, std::int32_t m, Extended g, Extended theta) {
    if (m < 1 || m >= ref.refEnd) return Invalid();
    const TRefPointX& w = ref.points[m];
    const Extended wx = w.x, wy = w.y, ua = w.ua;
    TSkipEntry e;
    e.Ax = 2 * wx;
    e.Ay = 2 * wy;
    e.Bx = 1;
    e.By = 0;
    e.MagA = Modulus(e.Ax, e.Ay);
    e.MagB = 1;
    e.P = 1;
    e.L = 2 * ua * kUp;
    e.K = g;
    const Extended aW = (Modulus(wx, wy) + ua) * kUp;
    const Extended room = (9.9L - aW) * (1 - 0x1p-60L);
    e.Rho = std::min(theta * e.MagA, room);
    if (!TameAll(e)) return Invalid();
    return e;
}

TSkipEntry TSkipTable::Merge(const TSkipEntry& x, const TSkipEntry& y, Extended dMax) {
    if (!x.Valid() || !y.Valid()) return Invalid();
    const Extended a = (x.MagA + x.P * x.Rho + x.Q * dMax + x.L) * kUp;
    const Extended b = (x.MagB + x.S * dMax + x.N) * kUp;
    const Extended c = x.K;
    // Rho_Y - (b DMax + c), rounded down
    const Extended room = y.Rho * (1 - 0x1p-60L) - (b * dMax + c) * (1 + 0x1p-58L);
    if (!(room > 0)) return Invalid();
    TSkipEntry e;
    e.Rho = std::min(x.Rho, room / a * (1 - 0x1p-60L));
    // (the moduli of the high parts, rounded up by 8 u, hold the low parts too)
    const TComplexPairX xa{{x.Ax, x.AxLo}, {x.Ay, x.AyLo}}, ya{{y.Ax, y.AxLo}, {y.Ay, y.AyLo}};
    const TComplexPairX xb{{x.Bx, x.BxLo}, {x.By, x.ByLo}}, yb{{y.Bx, y.BxLo}, {y.By, y.ByLo}};
    const TComplexPairX a2 = MulX(ya, xa), b2 = AddX(MulX(ya, xb), yb);
    e.Ax = a2.x.hi;
    e.AxLo = a2.x.lo;
    e.Ay = a2.y.hi;
    e.AyLo = a2.y.lo;
    e.Bx = b2.x.hi;
    e.BxLo = b2.x.lo;
    e.By = b2.y.hi;
    e.ByLo = b2.y.lo;
    e.MagA = Modulus(e.Ax, e.Ay);
    e.MagB = Modulus(e.Bx, e.By);
    const Extended ay = y.MagA;
    e.P = (ay * x.P + y.P * a * a) * kUp;
    e.Q = (ay * x.Q + 2 * y.P * a * b + y.Q * a) * kUp;
    e.S = (ay * x.S + y.P * b * b + y.Q * b + y.S) * kUp;
    e.L = (ay * x.L + 2 * y.P * a * c + y.L * a + kMu2 * ay * x.MagA) * kUp;
    e.N = (ay * x.N + 2 * y.P * b * c + y.Q * c + y.L * b + y.N + kMu2 * (ay * x.MagB + y.MagB)) * kUp;
    e.K = (ay * x.K + y.P * c * c + y.L * c + y.K) * kUp;
    if (!TameAll(e)) return Invalid();
    return e;
}

TSkipTable::TSkipTable(const TSkipReference& ref, Extended dMax, Extended g, const TSkipFaults& faults,
                       const std::atomic<bool>* stop)
    : FDMax(dMax), FG(g), FRef(ref), FFaults(faults) {
    Extended gg = g;
    Tame(gg);
    const auto single = [&](std::int32_t m) { return Single(ref, m, gg, kTheta); };
    const auto merge = [&](const TSkipEntry& x, const TSkipEntry& y) { return Merge(x, y, dMax); };
    if (!BuildRunLevels(FLevels, ref.refEnd, single, merge, stop)) {
        FStopped = true;
        return;
    }
    if (FLevels.empty()) return;
    // a term left out of the table altogether (its bound and its choices)
    if (faults.dropFromBound >= 0 && faults.dropFromBound < 6) {
        for (std::vector<TSkipEntry>& level : FLevels) {
            for (TSkipEntry& e : level) {
                Extended* terms[] = {&e.P, &e.Q, &e.S, &e.L, &e.N, &e.K};
                *terms[faults.dropFromBound] = 0;
            }
        }
    }
    // the reaches (the choice's estimate, with the fault's term left out),
    // where P t^2 + (Q D + L - tau |A|) t + (S D^2 + N D + K - tau |B| D)
    // turns positive, D = DMax
    const Extended scale = faults.radiusTwice ? 4 : 1;
    for (std::vector<TSkipEntry>& level : FLevels) {
        for (TSkipEntry& e : level) {
            if (!e.Valid()) continue;
            const int drop = faults.dropTerm;
            const Extended p = drop == 0 ? 0 : e.P, q = drop == 1 ? 0 : e.Q, s = drop == 2 ? 0 : e.S;
            const Extended l = drop == 3 ? 0 : e.L, n = drop == 4 ? 0 : e.N, k = drop == 5 ? 0 : e.K;
            for (int share = 0; share < kPasses; ++share) {
                const Extended tau = scale * kShares[share];
                const Extended b = q * dMax + l - tau * e.MagA;
                const Extended c = (s * dMax + n) * dMax + k - tau * e.MagB * dMax;
                Extended reach = -1;
                if (c <= 0) {
                    reach = p > 0 ? (-b + std::sqrt(b * b - 4 * p * c)) / (2 * p) : b < 0 ? e.Rho : 0;
                    reach = std::min(reach, e.Rho * (faults.radiusTwice ? 2 : 1));
                }
                e.Reach[share] = reach;
            }
        }
    }
    // a disc claimed twice as wide as its bound was taken over
    if (faults.radiusTwice) {
        for (std::vector<TSkipEntry>& level : FLevels) {
            for (TSkipEntry& e : level) {
                if (e.Valid()) e.Rho *= 2;
            }
        }
    }
}

TSkipTable::~TSkipTable() = default;

const TSeriesTable* TSkipTable::Series(const std::atomic<bool>* stop) const {
    if (const TSeriesTable* ready = FSeriesReady.load(std::memory_order_acquire)) return ready;
    const std::lock_guard<std::mutex> lock(FSeriesMutex);
    if (!FSeries) {
        auto built = std::make_unique<TSeriesTable>(FRef, FDMax, FG, FFaults, stop);
        if (built->Stopped()) return nullptr;
        FSeries = std::move(built);
        FSeriesReady.store(FSeries.get(), std::memory_order_release);
    }
    return FSeries.get();
}

size_t TSkipTable::MemoryBytes() const {
    size_t bytes = 0;
    if (const TSeriesTable* series = FSeriesReady.load(std::memory_order_acquire)) bytes += series->MemoryBytes();
    for (const std::vector<TSkipEntry>& level : FLevels) bytes += level.capacity() * sizeof(TSkipEntry);
    return bytes;
}

}  // namespace vorlune
