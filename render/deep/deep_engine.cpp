#include "render/deep/deep_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <type_traits>
#include <vector>

#include <immintrin.h>

#include "maps/deep_place_mpfr.h"
#include "render/deep/deep_series.h"
#include "render/deep/deep_skip.h"

namespace vorlune {

// The argument.
//
// Let Q = P + 64 and u_Q = 2^-Q. The definition iterates Z_{n+1} = Z_n^2 + c
// + rho_n with every operation rounded at Q bits: Y' = ((X * 2) * Y) + ci
// rounds twice, X' = ((X2 - Y2) + cr) with X2 = X * X, Y2 = Y * Y three
// times more, so |rho_n| <= u_Q (5 |Z_n|^2 + |cr| + |ci|) to first order. It
// steps only from a state its test kept (X2 + Y2 < 100, so |Z_n|^2 < 101),
// hence |rho_n| <= u_Q (505 + 2 cmax), cmax a bound on |cr| and |ci| over the
// frame. Its test S_n = X2 + Y2 is within 3 u_Q |Z_n|^2 of |Z_n|^2.
//
// The reference: W_m, m = 0 .. M, from C_ref by the same loop at Q bits
// (W_0 = 0), so W_{m+1} = W_m^2 + C_ref + eps_m with |eps_m| <= u_Q (505 + 2
// cmax) for m < M (it steps only from states its own test kept). M is its
// escape or the limit. The engine holds w_m, W_m rounded to the hardware
// format (|w_m - W_m| <= u |W_m| + eta, u = 2^-53 or 2^-64 and eta the
// absolute loss of the subnormal range), and a_m >= |W_m|.
//
// A point c = C_ref + dc (dc exact in MPFR, held as dc' with |dc' - dc| <=
// 1.01 u |dc| + eta) is followed as zhat_n = W_m + delta, delta in hardware
// floats, m its index in the reference. Where the exact orbit would give
// delta' = 2 W_m delta + delta^2 + dc + eps_m, the engine computes, with z =
// w + delta as computed for the test (z.x = w.x + dx rounded, and alike),
//   x' = (2 w.x + dx) dx - (2 w.y + dy) dy + dcx
//   y' = (2 z.x) dy + (2 w.y) dx + dcy
// in the hardware format (2 w.x + dx rounded once, 2 z.x exactly twice z.x,
// taken as 2 dx + 2 w.x rounded once; but for a sum flushed below the
// normal range, within the eta of the step), each product added with a fused
// multiply-add (rounded once) where the processor has one, else rounded and
// then added. Counting each operation's rounding against the magnitudes of
// its operands (A = |w|, D = |dx| + |dy| >= |delta|): 2 w.x + dx errs by at
// most u (2 |w.x| + |dx|) <= u (3 |w.x| + 2 |dx|), so the x part by u (7 A D + 4 D^2 + 2
// |dcx|), the y part by u (4 A D + D^2 + 2 |dcy|) fused; each product
// rounded on its own adds u (2 A D + D^2) to x and u (2 A D + D^2 / 2) to y.
// With w for W (2 |w - W| D <= 2 u a D), dc' for dc (1.02 u |dc'|) and the
// second-order terms,
//   |zhat_{n+1} - (zhat_n^2 + c)| <= u (alpha a D + beta D^2 + 4 |dc'|) + |eps_m| + 16 eta,
// alpha = 13, beta = 5 fused (17 and 7 without). So e_n, a bound on |zhat_n
// - Z_n|, follows from
//   zhat' - Z' = (zhat - Z)(zhat + Z) + (that) - rho,
//   e' = e (2 r + e) + u (alpha a D + beta D^2 + 5 |dc'|) + kappa,
// r >= |zhat|, kappa >= u_Q (1100 + 4 cmax) + 16 eta: one bound covers both
// the perturbation's roundings and the definition's own distance from the
// exact orbit, since both are measured from the exact z^2 + c of the state
// before. It is the sum of the moduli of the errors, each carried forward by
// the modulus of the derivative, never by a sum of coordinates. The steps
// read no a: |W| <= |zhat| + |delta| <= r + D, so a D <= r D + D^2, and the
// term is taken as (ca r2 + cd D) D + (5 u |dc'| + kappa)(1 + 16u)^2 with r2
// >= 2 r, ca = alpha u / 2 and cd = (alpha + beta) u, with room for the
// roundings of it all (TPerturbation::Advance).
//
// |zhat| from the hardware sum z = w + delta: |z - zhat| <= zeta = u (r + a)
// (1 + 2u) + eta, s = z.x^2 + z.y^2 within 2.1 u s (+ eta) of |z|^2, and r =
// sqrt(s) (1 + 4u) + 2 u a + 2^-500 (2^-8200 in 80-bit, for squares lost
// below the normal range) bounds |zhat|. (In double the root is taken in
// single precision, 2^-21 widens it in place of 4u, and r has a floor of
// 2^-62 for squares below float's normal range: TDoubleKinds::Root.) The
// bound's step takes 2 r as r2 = Root(s) s2 + t2, t2 from the largest 2 u a
// of the reference (so that no a is read), after a rebase from r + zeta.
// The test: |s - S_n| <= Mb =
//   (e + zeta)(2 r + e + zeta) + 2.1 u s + 3 u_Q (r + e)^2,
// so s - Mb >= 100 says the definition escapes at n, s + Mb < 100 that it
// stays; margins of 2^-40 about 100 cover the roundings of s -+ Mb and the
// bounds are computed from non-negative terms with a factor 1 + 16 u for
// their own roundings. Any other outcome leaves the point undecided.
//
// Rebasing: where |z| < D (the orbit is nearer 0 than the reference's point,
// |delta| taken as D = |dx| + |dy|; |z| < |delta| in double-double), or
// where the reference ends (m = M), the point restarts from the
// reference's start: delta <- z, m <- 0, and zhat moves by at most zeta, so e
// grows by zeta. This keeps delta small where the reference would carry it
// away; the bound holds with or without it.
//
// So a count is taken only where the tests at 0 .. n-1 all said "stays" and
// the test at n said "escapes" (count n), or all tests before the limit said
// "stays" (count = limit); each of those is the definition's test. A point
// left undecided in double goes again through the same steps in
// double-double (at steps of at least 2^-800; in 80-bit below that, and
// first of all below 2^-900, where double does not run), and one left there
// goes to the definition itself: every count is the definition's.
//
// The steps of all stages are written once, for one point (Step); the
// vector loops do, lane by lane, exactly Step's operations on the iterations
// whose test needs no bound, and hand every other iteration to Step.

// A reference point: W_m rounded and ua = u |W_m| with its margins (see
// TPerturbation). The double points hold ua2 >= 2 ua + the root's tiny term
// (ua2 / 2 standing for ua), so that A = ua2 2^52 >= a >= |W_m| too, and
// near = A 2^-20 where A <= 9.4, else -1: the offsets up to which a step
// takes A for the modulus of the point (TPerturbation's near steps). The
// 80-bit ones derive ua2. 32 + 48 bytes an iteration. The steps read x, y,
// ua2 and near (the double stage's vectors all 32 bytes); the tests and the
// pairs read ua2.
struct TRefPoint {
    double x, y, ua2, near;
};
// (TRefPointX, W_m in 80-bit with ua, is in deep_skip.h: the table reads it.)
inline double Ua(const TRefPoint& w) { return w.ua2 * 0.5; }
inline double Ua2(const TRefPoint& w) { return w.ua2; }
inline Extended Ua(const TRefPointX& w) { return w.ua; }
inline Extended Ua2(const TRefPointX& w) { return (2 * w.ua + 0x1p-8200L) * (1 + 0x1p-61L); }

// A reference orbit: its point (Cr, Ci) at QR >= Q bits, the orbit by the
// definition's loop at QR bits up to its escape or the limit, held in
// double, double-double and 80-bit. Computed at a precision rounded up to
// whole 64-bit words, it serves frames down to QR - 64 bits of a limit it
// covers (any, once it escaped), which find it within their reach: a flight's frames near one
// nucleus share it (and its skipping table), see TReferenceShelf.
struct TDeepReference {
    explicit TDeepReference(mpfr_prec_t qr) : QR(qr), Cr(qr), Ci(qr) {}
    mpfr_prec_t QR;
    std::int32_t Limit = 0;
    TMpfr Cr, Ci;
    bool AtNucleus = false;
    std::vector<TRefPoint> Ref;
    std::vector<TRefPointX> RefX;
    std::vector<double> RefLoX, RefLoY;  // W - w rounded: with Ref, the reference in double-double
    std::int32_t RefEnd = 0;  // M: the last index held
};

struct TDeepFrameData {
    TDeepFrameData(mpfr_prec_t p) : P(p), Q(p + 64), Step(p) {}

    mpfr_prec_t P, Q;
    int Width = 0, Height = 0;
    std::int32_t Limit = 0;
    TDeepFaults Faults;
    TMpfr Step;
    std::vector<TMpfr> ColumnR, RowI;  // the points' coordinates, at P bits
    // Offsets of the columns and rows from the reference, in both formats.
    std::vector<double> DcR, DcI;
    std::vector<Extended> DcRX, DcIX;
    std::vector<double> DcRLo, DcILo;  // dc - DcR, dc - DcI rounded: with them, double-double offsets
    // The reference (shared by the frames that find it again).
    std::shared_ptr<const TDeepReference> R;
    bool Stopped = false;  // the stop came while it was built: no reference, no rows
    bool DoubleStage = true;  // steps of at least 2^-900
    bool PairStage = true;    // double-double: steps of at least 2^-800
    double KappaD = 0, U3QD = 0;
    Extended KappaX = 0, U3QX = 0;
    // The skipping stage's table (deep_skip.h), where it runs.
    std::shared_ptr<const TSkipTable> Skip;
};

namespace {

constexpr std::int32_t kUndecided = -1;

// Iterations of the frame's own orbits (the period search, Newton's passes,
// the reference) between two looks at the stop flag: at the limit 1,000,000
// each of them is from a good part of a second to seconds, a thousand
// iterations at most some milliseconds.
constexpr std::int32_t kStopLook = 1024;

bool StopSet(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

bool HasWideVectors();
bool HasFusedMultiplyAdd();

struct TDoubleKinds {
    using T = double;
    static constexpr bool mayFuse = true;
    static constexpr double u = 0x1p-53;
    static constexpr double eta = 0x1p-1000;  // far above 32 losses to underflow, of 2^-1022 each
    static constexpr double tinyR = 0x1p-500;
    static constexpr double rootFloor = 0x1p-62;
    // The root for r: in single precision, which the vector units take
    // eight at a time far faster than double's. Where float(s) is normal,
    // float(s) >= s (1 - 2^-24) and the rounded root loses 2^-24 more, so
    // sqrt(s) <= Root(s) (1 + 2^-22); rootScale widens it by 2^-21 with room
    // for the 1.1 u between sqrt(s) and |z|. Below float's normal range
    // (flushed to 0, or read as 0 by the root) |z| < 2^-62.9, which r's
    // floor of 2^-62 covers (rootFloor, added to r and to r2's t2); it costs
    // nothing: e grows by at most 2^-61 e where |z| is that small.
    static double Root(double s) { return static_cast<double>(std::sqrt(static_cast<float>(s))); }
    static constexpr double rootWiden = 1 + 0x1p-21;
};
struct TExtendedKinds {
    using T = Extended;
    static constexpr bool mayFuse = false;  // the x87 unit has no fused multiply-add
    static constexpr Extended u = 0x1p-64L;
    static constexpr Extended eta = 0x1p-16300L;
    static constexpr Extended tinyR = 0x1p-8200L;
    static constexpr Extended rootFloor = 0;  // the root is taken in full
    static Extended Root(Extended s) { return std::sqrt(s); }
    static constexpr Extended rootWiden = 1 + 4 * u;
};

#define VORLUNE_INLINE inline __attribute__((always_inline))

typedef double V4 __attribute__((vector_size(32)));
typedef long long M4 __attribute__((vector_size(32)));

// a b + c: rounded once with the fused multiply-add (kFused), else the
// product and the sum each rounded; on one number or on four (V4) alike.
// (On V4 the loop becomes one vector instruction inside the functions
// compiled for fma, as TwoProd<V4> below.)
template <bool kFused, typename S>
VORLUNE_INLINE S MulAdd(S a, S b, S c) {
    if constexpr (!kFused) {
        return a * b + c;
    } else if constexpr (std::is_same_v<S, V4>) {
        V4 r;
        for (int k = 0; k < 4; ++k) r[k] = __builtin_fma(a[k], b[k], c[k]);
        return r;
    } else {
        static_assert(std::is_same_v<S, double>);
        return __builtin_fma(a, b, c);
    }
}
// c - a b, rounded as MulAdd(-a, b, c) (the negation is exact).
template <bool kFused, typename S>
VORLUNE_INLINE S NegMulAdd(S a, S b, S c) {
    if constexpr (kFused) {
        return MulAdd<true>(-a, b, c);
    } else {
        return c - a * b;
    }
}
VORLUNE_INLINE double Abs(double x) { return std::fabs(x); }
VORLUNE_INLINE Extended Abs(Extended x) { return std::fabs(x); }
VORLUNE_INLINE V4 Abs(V4 x) { return (V4)((M4)x & (M4{} + 0x7fffffffffffffffLL)); }

// A decided lane's digest for the tests (TDeepStageCounts::lanes): its
// point, indices and result, and the bits of its doubles.
inline std::uint64_t LaneDigest(int point, std::int32_t n, std::int32_t m, std::int32_t result,
                                std::initializer_list<double> values) {
    std::uint64_t h = 0xcbf29ce484222325u;
    const auto mix = [&h](std::uint64_t v) {
        h = (h ^ v) * 0x100000001b3u;
        h ^= h >> 29;
    };
    mix(static_cast<std::uint64_t>(point));
    mix(static_cast<std::uint64_t>(n));
    mix(static_cast<std::uint64_t>(m));
    mix(static_cast<std::uint64_t>(result));
    for (const double v : values) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        mix(bits);
    }
    return h;
}

// Points by perturbation in the format of K, a few at a time: each lane
// follows its own point, and the lanes' chains of dependent operations
// overlap in the processor. The bounds are those of the argument above, with
// r^2 <= 2.01 s + tiny, so that (r + e)^2 <= 4.1 s + 3 while e <= 1
// (checked). ua_m = u a_m (1 + 2u)(1 + 16u) + eta is held with the
// reference, and 2 ua_m stands for 2 u a_m.
//
// The step (Advance) is the argument's; its error (A = |w|, D = |dx| +
// |dy|) is at most
//   u (13 a D + 5 D^2 + 4 |dc'|)  fused,  u (17 a D + 7 D^2 + 4 |dc'|) else,
// beside |eps_m| + 16 eta. No a is read: |W| <= |zhat| + |delta| <= r + D,
// so a D <= (r2 / 2) D + D^2 with r2 >= 2 r, and the term is
//   k = (ca r2 + cd D) D + (5 u |dc'| + kappa)(1 + 16 u)^2,
// ca = 6.5 u, cd = 18 u fused (8.5 u, 24 u else), each with (1 + 16u)^2
// for the five roundings of k and D's own. The bound's step e' = e (2 r +
// e) + k is taken as e' = e (r2 + e) + k, with r2 >= 2 r (1 + 4u) + 8u: the
// three roundings of e' lose at most 3u e (r2 + e) <= 3u e r2 + 3u e, less
// than e (r2 - 2r) for e <= 1. In the quick steps r2 comes from Root(s)
// (rootScale, U2 >= every 2 ua_m of the reference and r's floor, so r2 / 2
// >= r as Step's test takes it), after a rebase from r + zeta.
template <typename K, typename R>
struct TPerturbation {
    using T = typename K::T;
    static constexpr T u = K::u;
    static constexpr T round = 1 + 16 * u;
    static constexpr T hi = 100 * (1 + 0x1p-40L);
    static constexpr T lo = 100 * (1 - 0x1p-40L);
    static constexpr T rootScale = K::rootWiden * round;
    static constexpr T zetaScale = u * (1 + 2 * u) * round * round;
    static constexpr T eMax = 1;
    static constexpr int kLanes = 4;
    // r2 = MulAdd(Root(s), s2, t2) >= 2 (Root(s) rootScale + U2)(1 + 4u) + 8u
    // after its two roundings; after a rebase MulAdd(r, 2 (1 + 8u), 8u (1 + 8u)).
    static constexpr T s2 = 2 * rootScale * (1 + 8 * u) * round;
    static constexpr T s2r = 2 * (1 + 8 * u) * round;
    static constexpr T t2r = 8 * u * round * round;
    // k's factors, fused and not
    static constexpr T ca[2] = {T(8.5) * u * round * round, T(6.5) * u * round * round};
    static constexpr T cd[2] = {24 * u * round * round, 18 * u * round * round};
    // Near steps (double only; see Step): e up to eNear, r2 = NearR2(ua2),
    // k's factor caNear.
    static constexpr T eNear = T(0.1);
    static constexpr T nearS = T(0x1p53) * (1 + T(0x1p-19)), nearT = 9 * u;
    static constexpr T caNear[2] = {(ca[0] + cd[0] * T(0x1p-21)) * (1 + T(0x1p-40)),
                                    (ca[1] + cd[1] * T(0x1p-21)) * (1 + T(0x1p-40))};
    template <bool kFused, typename S>
    VORLUNE_INLINE static S NearR2(S ua2) {
        return MulAdd<kFused>(ua2, S{} + nearS, S{} + nearT);
    }

    const R* ref;
    std::int32_t refEnd, limit;
    // where set, each decided lane adds its digest (TDeepStageCounts::lanes)
    std::uint64_t* lanes = nullptr;
    T kappa, cS, c0, testScale;
    bool rebase;
    bool fused;  // the steps with fused multiply-adds (double only)
    T t2;        // (2 (U2 + rootFloor) + 8u)(1 + 8u), U2 the largest 2 ua_m of the reference

    TPerturbation(const R* ref_, std::int32_t refEnd_, std::int32_t limit_, T kappa_, T u3q, const TDeepFaults& f)
        : ref(ref_),
          refEnd(refEnd_),
          limit(limit_),
          kappa(kappa_),
          cS((2.1 * u + 4.1 * u3q) * round),
          c0(3 * u3q * round + K::eta),
          testScale(f.noBound ? T(0) : f.halfRoom ? T(2) : T(1)),
          rebase(!f.noRebase),
          fused(K::mayFuse && (f.fusedMultiplyAdd > 0 || (f.fusedMultiplyAdd == 0 && HasFusedMultiplyAdd()))) {
        T u2 = K::tinyR;
        for (std::int32_t m = 0; m <= refEnd; ++m) u2 = std::max(u2, Ua2(ref[m]));
        t2 = (2 * (u2 + K::rootFloor) + 8 * u) * round * round;
    }

    struct TLane {
        T dx, dy, e, dcx, dcy, constant;
        std::int32_t m, n;
        int point;  // index into the caller's list, -1 when idle
    };
    void Decided(const TLane& l, std::int32_t result) const {
        if constexpr (sizeof(T) == sizeof(double)) {  // (the double stage's alone)
            if (lanes) *lanes += LaneDigest(l.point, l.n, l.m, result, {l.e, l.dx, l.dy});
        }
    }

    void Start(TLane& l, int point, T dcx, T dcy) const {
        l.dx = l.dy = l.e = 0;
        l.dcx = dcx;
        l.dcy = dcy;
        l.constant = (5 * u * (std::fabs(dcx) + std::fabs(dcy)) + kappa) * round * round;
        l.m = l.n = 0;
        l.point = point;
    }

    // The step, on one lane or on four (S = V4) alike: delta <- delta', e <-
    // e' from z = w + delta (as computed for the test), D = |dx| + |dy| and
    // r2.
    template <bool kFused, typename S>
    VORLUNE_INLINE static void Advance(S& dx, S& dy, S& e, S wx, S wy, S d, S r2, S dcx, S dcy, S cst) {
        AdvanceWith<kFused>(dx, dy, e, wx, wy, r2, StepTerm<kFused>(d, r2, cst), dcx, dcy);
    }
    // k as the argument has it, and as a near step takes it (see Step)
    template <bool kFused, typename S>
    VORLUNE_INLINE static S StepTerm(S d, S r2, S cst) {
        return MulAdd<kFused>(MulAdd<kFused>(r2, S{} + ca[kFused], d * cd[kFused]), d, cst);
    }
    template <bool kFused, typename S>
    VORLUNE_INLINE static S NearTerm(S d, S r2NearCa, S cst) {
        return MulAdd<kFused>(r2NearCa, d, cst);
    }
    // (2 w.x + dx and 2 w.y + dy rounded once, 2 z.x = 2 (w.x + dx) as
    // rounded for the test, exactly: the doubling is exact)
    template <bool kFused, typename S>
    VORLUNE_INLINE static void AdvanceWith(S& dx, S& dy, S& e, S wx, S wy, S r2, S k, S dcx, S dcy) {
        const S wx2 = wx + wx, by = wy + wy;
        const S ax = wx2 + dx, ay = by + dy, bx = MulAdd<kFused>(dx, S{} + 2, wx2);
        const S nx = MulAdd<kFused>(ax, dx, NegMulAdd<kFused>(ay, dy, dcx));
        const S ny = MulAdd<kFused>(bx, dy, MulAdd<kFused>(by, dx, dcy));
        e = MulAdd<kFused>(e, r2 + e, k);
        dx = nx;
        dy = ny;
    }

    // One test and one step: the count, kUndecided, or kGoOn.
    //
    // While s + 360 e < 90 (so s < 90 and e < 1/4) the test needs no bound:
    // r < 9.49 and zeta < 2^-39 (a, the reference's modulus, stays below
    // 2^12 even where it escapes), so the bound is below (1/4 + 2^-39)(18.98
    // + 1/4 + 2^-39) + 2^-40 < 4.81, twice that with the fault halfRoom, and
    // s + bound < 100 (1 - 2^-40). Only tests near the escape, or with a
    // larger e, compute it; that is what most iterations save. s + 360 e is
    // one multiply-add.
    //
    // The point rebases where |z|^2 < D^2 (D = |dx| + |dy| >= |delta|), as
    // D D - s, one multiply-add, says it.
    //
    // Near steps (double): where D <= near_m (= A 2^-20, A = ua2 2^52 >=
    // a_m >= |W_m|, A <= 9.4), e <= 1/10 and the reference goes on (m <
    // M), the step reads neither s nor a root. |zhat| <= A + |delta| <= A +
    // D (1 + u) <= A (1 + 2^-20 (1 + u)) = r, so the test needs no bound:
    // |Z_n| <= r + e < 9.51 and S_n <= |Z_n|^2 (1 + 3 u_Q) < 100, "stays".
    // r2 = NearR2(ua2) = ua2 2^53 (1 + 2^-19) + 9u, after its roundings,
    // is at least 2 A (1 + 2^-19)(1 - 2u) + 8u >= 2 r (1 + 4u) + 8u, as
    // the bound's step needs; a <= A <= r2 / 2 for k directly, and D^2 <=
    // 2^-20 A D <= 2^-21 r2 D, so k's (alpha/2 r2 + (alpha + beta) D) u D
    // is at most (ca + 2^-21 cd) r2 D: k = MulAdd(r2 caNear, D, cst),
    // caNear = (ca + 2^-21 cd)(1 + 2^-40), with three roundings fused (the
    // product, k's own, D's), four not, where ca and cd hold room for five.
    // The point does not rebase there (the bound holds either way). Most
    // iterations of most points are near steps. The widening by 2^-19 makes
    // e grow a little faster than the root's 2^-21, by a factor of up to
    // about 1 + 1.4 2^-19 a step: some 10 to 20 % over 74,000 iterations.
    static constexpr std::int32_t kGoOn = -2;
    static constexpr T quickE = 360, quickS = 90;
    std::int32_t Step(TLane& l) const {
        if constexpr (K::mayFuse) {
            if (fused) return StepWith<true>(l);
        }
        return StepWith<false>(l);
    }

    template <bool kFused>
    VORLUNE_INLINE std::int32_t StepWith(TLane& l) const {
        if (l.n == limit) return limit;
        const R* w = &ref[l.m];
        const T dx = l.dx, dy = l.dy, e = l.e;
        const T zx = w->x + dx, zy = w->y + dy;
        T d = Abs(dx) + Abs(dy);
        if constexpr (std::is_same_v<R, TRefPoint>) {
            if (d <= w->near && e <= eNear && l.m != refEnd) {
                const T r2 = NearR2<kFused>(w->ua2);
                AdvanceWith<kFused>(l.dx, l.dy, l.e, T(w->x), T(w->y), r2,
                                    NearTerm<kFused>(d, r2 * caNear[kFused], l.constant), l.dcx, l.dcy);
                ++l.m;
                ++l.n;
                return kGoOn;
            }
        }
        const T s = MulAdd<kFused>(zx, zx, zy * zy);
        const bool rebaseHere = l.m == refEnd || (rebase && MulAdd<kFused>(d, d, -s) > 0);
        const T root = K::Root(s);
        T r2 = MulAdd<kFused>(root, s2, t2);
        if (!(MulAdd<kFused>(e, quickE, s) < quickS)) {
            const T r = root * rootScale + Ua2(*w) + K::rootFloor;
            const T zeta = zetaScale * r + Ua(*w);
            const T ez = e + zeta;
            const T bound = ((ez * (2 * r + ez) + cS * s + c0) * round) * testScale;
            if (s - bound >= hi) return l.n;
            if (!(s + bound < lo) || !(e <= eMax)) return kUndecided;
        }
        T x = dx, y = dy, f = e;
        if (rebaseHere) {
            const T r = root * rootScale + Ua2(*w) + K::rootFloor;
            const T zeta = zetaScale * r + Ua(*w);
            x = zx;
            y = zy;
            l.m = 0;
            f = (e + zeta) * round;
            r2 = MulAdd<kFused>((r + zeta) * round, s2r, t2r);
            w = &ref[0];
            if (!(f <= eMax)) return kUndecided;
            d = Abs(x) + Abs(y);
        }
        Advance<kFused>(x, y, f, T(w->x), T(w->y), d, r2, l.dcx, l.dcy, l.constant);
        l.dx = x;
        l.dy = y;
        l.e = f;
        ++l.m;
        ++l.n;
        return kGoOn;
    }

    // The points (dcx[p], dcy) for p in `points`; their counts or
    // kUndecided into out[p].
    void Run(const int* points, int count, const T* dcx, T dcy, std::int32_t* out) const {
        RunUntil(points, count, dcx, dcy, out, nullptr);
    }
    // The same, starting no point once `stop` is set (those left keep
    // whatever out held).
    void RunUntil(const int* points, int count, const T* dcx, T dcy, std::int32_t* out,
                  const std::atomic<bool>* stop) const {
        TLane lanes[kLanes];
        int next = 0, busy = 0;
        const auto more = [&]() { return next < count && !(stop && stop->load(std::memory_order_relaxed)); };
        for (TLane& l : lanes) {
            l.point = -1;
            if (more()) {
                Start(l, points[next], dcx[points[next]], dcy);
                ++next;
                ++busy;
            }
        }
        while (busy > 0) {
            for (TLane& l : lanes) {
                if (l.point < 0) continue;
                const std::int32_t result = Step(l);
                if (result == kGoOn) continue;
                Decided(l, result);
                out[l.point] = result;
                if (more()) {
                    Start(l, points[next], dcx[points[next]], dcy);
                    ++next;
                } else {
                    l.point = -1;
                    --busy;
                }
            }
        }
    }
};

// The double stage eight points at once, two groups of four in the 256-bit
// vector registers, where the processor has them (chosen at run time; the
// program is built for any x86-64): the two groups' chains of dependent
// operations overlap, and their roots are taken in single precision. Each
// lane does exactly what Step does on an iteration whose test needs no bound
// and where nothing rebases: the same operations in the same order (Advance
// itself), each rounded alike, so the counts and the bounds are Step's. Any
// other iteration of any lane is Step's own: the vectors go back to the
// lanes, every lane takes one Step, and the run goes on. Lanes without a
// point while others still run follow a copy of a busy lane, whose results
// are dropped. The vectors read all 32 bytes of the reference's points.
using TDoubleStage = TPerturbation<TDoubleKinds, TRefPoint>;

// Four lanes' reference points as vectors of their fields.
__attribute__((target("avx2"))) VORLUNE_INLINE void LoadRef(const TRefPoint* r0, const TRefPoint* r1,
                                                            const TRefPoint* r2, const TRefPoint* r3, V4& wx,
                                                            V4& wy, V4& ua2, V4& near) {
    static_assert(sizeof(TRefPoint) == sizeof(V4));
    const __m256d p0 = _mm256_loadu_pd(&r0->x), p1 = _mm256_loadu_pd(&r1->x);
    const __m256d p2 = _mm256_loadu_pd(&r2->x), p3 = _mm256_loadu_pd(&r3->x);
    const __m256d t0 = _mm256_unpacklo_pd(p0, p1), t1 = _mm256_unpackhi_pd(p0, p1);  // x0 x1 u0 u1, y0 y1 n0 n1
    const __m256d t2 = _mm256_unpacklo_pd(p2, p3), t3 = _mm256_unpackhi_pd(p2, p3);
    wx = (V4)_mm256_permute2f128_pd(t0, t2, 0x20);
    ua2 = (V4)_mm256_permute2f128_pd(t0, t2, 0x31);
    wy = (V4)_mm256_permute2f128_pd(t1, t3, 0x20);
    near = (V4)_mm256_permute2f128_pd(t1, t3, 0x31);
}
// m ? a : b, lane by lane
VORLUNE_INLINE V4 Select(M4 m, V4 a, V4 b) { return (V4)(((M4)a & m) | ((M4)b & ~m)); }

// A step of every busy lane (Step itself, inlined into the caller's code).
// With `resume`, a point that starts goes on from the state resume[point].
VORLUNE_INLINE void BeginLane(const TDoubleStage& st, TDoubleStage::TLane& l, int p, const double* dcx, double dcy,
                              const TDoubleStage::TLane* resume) {
    if (resume) {
        l = resume[p];
    } else {
        st.Start(l, p, dcx[p], dcy);
    }
}

template <bool kFused>
VORLUNE_INLINE void StepLanes(const TDoubleStage& st, TDoubleStage::TLane* lanes, int lanesCount, const int* points,
                              int count, int& next, int& busy, const double* dcx, double dcy, std::int32_t* out,
                              const std::atomic<bool>* stop, const TDoubleStage::TLane* resume) {
    for (int k = 0; k < lanesCount; ++k) {
        TDoubleStage::TLane& l = lanes[k];
        if (l.point < 0) continue;
        const std::int32_t result = st.StepWith<kFused>(l);
        if (result == TDoubleStage::kGoOn) continue;
        st.Decided(l, result);
        out[l.point] = result;
        l.point = -1;
        --busy;
    }
    if (busy == 0) {
        for (int k = 0; k < lanesCount; ++k) {
            TDoubleStage::TLane& l = lanes[k];
            if (next < count && !StopSet(stop)) {
                BeginLane(st, l, points[next], dcx, dcy, resume);
                ++next;
                ++busy;
            }
        }
    }
}

// The eight lanes' reference points at index `at` (kShared: all at r[0]).
template <bool kShared>
__attribute__((target("avx2"))) VORLUNE_INLINE void LoadLanes(const TRefPoint* const* r, std::int32_t at, V4& wxa,
                                                              V4& wya, V4& uaa, V4& nra, V4& wxb, V4& wyb, V4& uab,
                                                              V4& nrb) {
    if constexpr (kShared) {
        const TRefPoint& w = r[0][at];
        wxa = wxb = V4{w.x, w.x, w.x, w.x};
        wya = wyb = V4{w.y, w.y, w.y, w.y};
        uaa = uab = V4{w.ua2, w.ua2, w.ua2, w.ua2};
        nra = nrb = V4{w.near, w.near, w.near, w.near};
    } else {
        LoadRef(r[0] + at, r[1] + at, r[2] + at, r[3] + at, wxa, wya, uaa, nra);
        LoadRef(r[4] + at, r[5] + at, r[6] + at, r[7] + at, wxb, wyb, uab, nrb);
    }
}

// Iterations from `from` while all eight lanes take near steps (Step's near
// steps, lane by lane), up to `run`: the index reached. A loop of its own,
// whose few values stay in the registers (in one loop with the other steps
// they would live in memory).
template <bool kFused, bool kShared>
__attribute__((target("avx2"))) VORLUNE_INLINE std::int32_t NearLoop(const TRefPoint* const* r, std::int32_t from,
                                                                     std::int32_t run, V4& dxa, V4& dya, V4& ea,
                                                                     V4& dxb, V4& dyb, V4& eb, V4 cxa, V4 cxb, V4 cy,
                                                                     V4 csta, V4 cstb) {
    using St = TDoubleStage;
    V4 xa = dxa, ya = dya, fa = ea, xb = dxb, yb = dyb, fb = eb;
    std::int32_t done = from;
    for (; done < run; ++done) {
        V4 wxa, wya, wxb, wyb, uaa, uab, nra, nrb;
        LoadLanes<kShared>(r, done, wxa, wya, uaa, nra, wxb, wyb, uab, nrb);
        const V4 da = Abs(xa) + Abs(ya);
        const V4 db = Abs(xb) + Abs(yb);
        const V4 eNear = V4{} + St::eNear;
        // (m < M and n < limit for every lane here, by `run`)
        const M4 near = (da <= nra) & (fa <= eNear) & (db <= nrb) & (fb <= eNear);
        if (_mm256_movemask_pd((__m256d)near) != 15) break;
        const V4 caNear = V4{} + St::caNear[kFused];
        const V4 r2a = St::NearR2<kFused>(uaa);
        const V4 r2b = kShared ? r2a : St::NearR2<kFused>(uab);
        const V4 cna = r2a * caNear;
        const V4 cnb = kShared ? cna : r2b * caNear;
        St::AdvanceWith<kFused>(xa, ya, fa, wxa, wya, r2a, St::NearTerm<kFused>(da, cna, csta), cxa, cy);
        St::AdvanceWith<kFused>(xb, yb, fb, wxb, wyb, r2b, St::NearTerm<kFused>(db, cnb, cstb), cxb, cy);
    }
    dxa = xa, dya = ya, ea = fa, dxb = xb, dyb = yb, eb = fb;
    return done;
}
// The quick iterations of eight lanes, two groups of four, until one of
// them needs Step (or `run` are done); with kShared all eight at one index
// of the reference. While all eight take near steps they run in NearLoop;
// else each lane takes its own kind of step, as Step would. The count done.
template <bool kFused, bool kRebase, bool kShared>
__attribute__((target("avx2"))) VORLUNE_INLINE std::int32_t DoubleLoop(const TRefPoint* const* r, std::int32_t run,
                                                                       V4& dxa, V4& dya, V4& ea, V4& dxb, V4& dyb,
                                                                       V4& eb, V4 cxa, V4 cxb, V4 cy, V4 csta, V4 cstb,
                                                                       V4 s2, V4 t2) {
    using St = TDoubleStage;
    std::int32_t done = 0;
    for (; done < run; ++done) {
        done = NearLoop<kFused, kShared>(r, done, run, dxa, dya, ea, dxb, dyb, eb, cxa, cxb, cy, csta, cstb);
        if (done == run) break;
        V4 wxa, wya, wxb, wyb, uaa, uab, nra, nrb;
        LoadLanes<kShared>(r, done, wxa, wya, uaa, nra, wxb, wyb, uab, nrb);
        const V4 zxa = wxa + dxa, zya = wya + dya;
        const V4 zxb = wxb + dxb, zyb = wyb + dyb;
        const V4 da = Abs(dxa) + Abs(dya);
        const V4 db = Abs(dxb) + Abs(dyb);
        const V4 eNear = V4{} + St::eNear;
        // (m < M and n < limit for every lane here, by `run`)
        const M4 na = (da <= nra) & (ea <= eNear);
        const M4 nb = (db <= nrb) & (eb <= eNear);
        const V4 sa = MulAdd<kFused>(zxa, zxa, zya * zya);
        const V4 sb = MulAdd<kFused>(zxb, zxb, zyb * zyb);
        const V4 quickE = V4{} + St::quickE;
        M4 quick = ((MulAdd<kFused>(ea, quickE, sa) < St::quickS) | na) &
                   ((MulAdd<kFused>(eb, quickE, sb) < St::quickS) | nb);
        if constexpr (kRebase) {
            quick &= ((MulAdd<kFused>(da, da, -sa) <= 0) | na) & ((MulAdd<kFused>(db, db, -sb) <= 0) | nb);
        }
        if (_mm256_movemask_pd((__m256d)quick) != 15) break;
        // the eight roots in single precision (TDoubleKinds::Root)
        const __m128 fa = _mm256_cvtpd_ps((__m256d)sa);
        const __m128 fb = _mm256_cvtpd_ps((__m256d)sb);
        const V4 roota = (V4)_mm256_cvtps_pd(_mm_sqrt_ps(fa));
        const V4 rootb = (V4)_mm256_cvtps_pd(_mm_sqrt_ps(fb));
        const V4 r2sa = MulAdd<kFused>(roota, s2, t2), r2sb = MulAdd<kFused>(rootb, s2, t2);
        const V4 caNear = V4{} + St::caNear[kFused];
        const V4 r2na = St::NearR2<kFused>(uaa), r2nb = St::NearR2<kFused>(uab);
        const V4 r2a = Select(na, r2na, r2sa), r2b = Select(nb, r2nb, r2sb);
        const V4 ka = Select(na, St::NearTerm<kFused>(da, r2na * caNear, csta), St::StepTerm<kFused>(da, r2sa, csta));
        const V4 kb = Select(nb, St::NearTerm<kFused>(db, r2nb * caNear, cstb), St::StepTerm<kFused>(db, r2sb, cstb));
        St::AdvanceWith<kFused>(dxa, dya, ea, wxa, wya, r2a, ka, cxa, cy);
        St::AdvanceWith<kFused>(dxb, dyb, eb, wxb, wyb, r2b, kb, cxb, cy);
    }
    return done;
}

template <bool kFused, bool kRebase>
__attribute__((target("avx2"))) VORLUNE_INLINE void RunDoubleWideWith(const TDoubleStage& st, const int* points,
                                                                      int count, const double* dcx, double dcy,
                                                                      std::int32_t* out,
                                                                      const std::atomic<bool>* stop,
                                                                      const TDoubleStage::TLane* resume) {
    using TLane = TDoubleStage::TLane;
    constexpr int kGroups = 2, kWide = 4 * kGroups;
    TLane lanes[kWide];
    int next = 0, busy = 0;
    for (TLane& l : lanes) {
        l.point = -1;
        if (next < count && !StopSet(stop)) {
            BeginLane(st, l, points[next], dcx, dcy, resume);
            ++next;
            ++busy;
        }
    }
    const V4 s2 = V4{} + TDoubleStage::s2, t2 = V4{} + st.t2;
    while (busy > 0) {
        // idle lanes follow the first busy one
        TLane v[kWide];
        int first = 0;
        while (lanes[first].point < 0) ++first;
        std::int32_t run = std::numeric_limits<std::int32_t>::max();
        for (int k = 0; k < kWide; ++k) {
            v[k] = lanes[k].point < 0 ? lanes[first] : lanes[k];
            run = std::min({run, st.limit - v[k].n, st.refEnd - v[k].m});
        }
        // (whole vectors built at once and held apart: written lane by lane,
        // or held in an array, they would live in memory through the loop)
        const auto gather = [&](int h, auto field) {
            return V4{field(v[4 * h]), field(v[4 * h + 1]), field(v[4 * h + 2]), field(v[4 * h + 3])};
        };
        const auto fdx = [](const TLane& l) { return l.dx; };
        const auto fdy = [](const TLane& l) { return l.dy; };
        const auto fe = [](const TLane& l) { return l.e; };
        const auto fcx = [](const TLane& l) { return l.dcx; };
        const auto fcst = [](const TLane& l) { return l.constant; };
        V4 dxa = gather(0, fdx), dya = gather(0, fdy), ea = gather(0, fe);
        V4 dxb = gather(1, fdx), dyb = gather(1, fdy), eb = gather(1, fe);
        const V4 cxa = gather(0, fcx), csta = gather(0, fcst);
        const V4 cxb = gather(1, fcx), cstb = gather(1, fcst);
        const V4 cy = V4{} + dcy;  // (every lane's, the row's)
        const TRefPoint* ref = st.ref;
        const TRefPoint *r0 = ref + v[0].m, *r1 = ref + v[1].m, *r2 = ref + v[2].m, *r3 = ref + v[3].m;
        const TRefPoint *r4 = ref + v[4].m, *r5 = ref + v[5].m, *r6 = ref + v[6].m, *r7 = ref + v[7].m;
        // lanes that started together share their index into the reference
        // until the first of them rebases (for most of their iterations, as
        // the lanes start eight at a time): then one reference point serves
        // them all
        bool shared = true;
        for (int k = 1; k < kWide; ++k) shared &= v[k].m == v[0].m;
        const TRefPoint* r[8] = {r0, r1, r2, r3, r4, r5, r6, r7};
        const std::int32_t done =
            shared ? DoubleLoop<kFused, kRebase, true>(r, run, dxa, dya, ea, dxb, dyb, eb, cxa, cxb, cy, csta, cstb, s2, t2)
                   : DoubleLoop<kFused, kRebase, false>(r, run, dxa, dya, ea, dxb, dyb, eb, cxa, cxb, cy, csta, cstb, s2,
                                                        t2);
        for (int k = 0; k < kWide; ++k) {
            TLane& l = lanes[k];
            if (l.point < 0) continue;
            const int i = k % 4;
            l.dx = k < 4 ? dxa[i] : dxb[i];
            l.dy = k < 4 ? dya[i] : dyb[i];
            l.e = k < 4 ? ea[i] : eb[i];
            l.m += done;
            l.n += done;
        }
        StepLanes<kFused>(st, lanes, kWide, points, count, next, busy, dcx, dcy, out, stop, resume);
    }
}

__attribute__((target("avx2,fma"))) void RunDoubleWideFused(const TDoubleStage& st, const int* points, int count,
                                                         const double* dcx, double dcy, std::int32_t* out,
                                                         const std::atomic<bool>* stop,
                                                         const TDoubleStage::TLane* resume) {
    if (st.rebase) {
        RunDoubleWideWith<true, true>(st, points, count, dcx, dcy, out, stop, resume);
    } else {
        RunDoubleWideWith<true, false>(st, points, count, dcx, dcy, out, stop, resume);
    }
}
__attribute__((target("avx2"))) void RunDoubleWideRounded(const TDoubleStage& st, const int* points, int count,
                                                          const double* dcx, double dcy, std::int32_t* out,
                                                          const std::atomic<bool>* stop,
                                                          const TDoubleStage::TLane* resume) {
    if (st.rebase) {
        RunDoubleWideWith<false, true>(st, points, count, dcx, dcy, out, stop, resume);
    } else {
        RunDoubleWideWith<false, false>(st, points, count, dcx, dcy, out, stop, resume);
    }
}

// The double stage in vectors: with fused multiply-adds where the stage
// takes them (a test may ask for them where the processor has none: then
// one point after the other, each fused multiply-add in software). With
// `resume`, each point goes on from the state resume[point] instead of its
// start (not with fused multiply-adds in software).
void RunDoubleWide(const TDoubleStage& st, const int* points, int count, const double* dcx, double dcy,
                   std::int32_t* out, const std::atomic<bool>* stop, const TDoubleStage::TLane* resume = nullptr) {
    if (!st.fused) {
        RunDoubleWideRounded(st, points, count, dcx, dcy, out, stop, resume);
    } else if (HasFusedMultiplyAdd()) {
        RunDoubleWideFused(st, points, count, dcx, dcy, out, stop, resume);
    } else {
        st.RunUntil(points, count, dcx, dcy, out, stop);
    }
}
// The double stage runs with subnormal results flushed to 0 and subnormal
// operands read as 0: each such operation then errs by at most 2^-1022
// (absolute), which eta = 2^-1000 an iteration covers with the other
// underflows, while offsets of steps down to 2^-900 would spend most of
// their early iterations in the processor's slow handling of subnormal
// squares. Every constant the stage reads is at least eta. The 80-bit stage
// (x87) does not look at these flags; they are put back as they were.
class TFlushSubnormals {
public:
    TFlushSubnormals() : F(_mm_getcsr()) { _mm_setcsr(F | 0x8040); }  // FTZ, DAZ
    ~TFlushSubnormals() { _mm_setcsr(F); }
    TFlushSubnormals(const TFlushSubnormals&) = delete;
    TFlushSubnormals& operator=(const TFlushSubnormals&) = delete;

private:
    unsigned F;
};

bool HasWideVectors() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasFusedMultiplyAdd() {
    static const bool has = __builtin_cpu_supports("fma");
    return has;
}

// The definition: CalcPixel's loop at Q bits from the point (cr, ci).
std::int32_t DefinitionCount(mpfr_srcptr cr, mpfr_srcptr ci, mpfr_prec_t q, std::int32_t limit) {
    TMpfr x(q), y(q), x2(q), y2(q), t(q);
    mpfr_set_zero(x, 1);
    mpfr_set_zero(y, 1);
    mpfr_set_zero(x2, 1);
    mpfr_set_zero(y2, 1);
    std::int32_t count = 0;
    for (;;) {
        mpfr_add(t, x2, y2, MPFR_RNDN);
        if (mpfr_cmp_ui(t, 100) >= 0 || count >= limit) break;
        mpfr_mul_2ui(t, x, 1, MPFR_RNDN);  // x * 2, exact
        mpfr_mul(t, t, y, MPFR_RNDN);
        mpfr_add(y, t, ci, MPFR_RNDN);
        mpfr_sub(t, x2, y2, MPFR_RNDN);
        mpfr_add(x, t, cr, MPFR_RNDN);
        mpfr_mul(x2, x, x, MPFR_RNDN);
        mpfr_mul(y2, y, y, MPFR_RNDN);
        ++count;
    }
    return count;
}

long StepExp(const TDeepPlace& place, int width, TMpfr& step) {
    mpfr_div_si(step, place.Numbers().Span, width, MPFR_RNDN);
    return mpfr_regular_p(step) ? static_cast<long>(mpfr_get_exp(step)) : std::numeric_limits<long>::min();
}

// One step of the orbit at the numbers' own precision, z' = z^2 + c (T and
// U are scratch), and of its derivative in c, dz' = 2 z dz + 1, from z
// rounded to 80-bit, held as (x + i y) 2^s with an exponent of its own
// (its modulus grows to about the inverse square of a minibrot's size).
// The derivative only steers Newton's method: its relative error, some p
// 2^-64, slows the method's convergence by that factor and no more, and
// where the reference lies never changes a count.
void StepZ(mpfr_ptr X, mpfr_ptr Y, mpfr_ptr T, mpfr_ptr U, mpfr_srcptr cr, mpfr_srcptr ci) {
    mpfr_mul(T, X, X, MPFR_RNDN);
    mpfr_mul(U, Y, Y, MPFR_RNDN);
    mpfr_sub(T, T, U, MPFR_RNDN);
    mpfr_mul(U, X, Y, MPFR_RNDN);
    mpfr_mul_2ui(Y, U, 1, MPFR_RNDN);
    mpfr_add(Y, Y, ci, MPFR_RNDN);
    mpfr_add(X, T, cr, MPFR_RNDN);
}
struct TScaledDerivative {
    Extended x = 0, y = 0;
    long s = 0;             // the exponent
    Extended one = 1;       // 2^-s, the step's + 1 at that scale (0 once below the range)
    void Step(mpfr_srcptr X, mpfr_srcptr Y) {
        const Extended zx = mpfr_get_ld(X, MPFR_RNDN), zy = mpfr_get_ld(Y, MPFR_RNDN);
        const Extended nx = 2 * (zx * x - zy * y) + one, ny = 2 * (zx * y + zy * x);
        x = nx;
        y = ny;
        if (std::fabs(x) + std::fabs(y) > 0x1p1000L) {
            x *= 0x1p-1000L;
            y *= 0x1p-1000L;
            s += 1000;
            one *= 0x1p-1000L;
        }
    }
    // |dz| as an MPFR number of `out`'s precision, and dz itself
    void Modulus(mpfr_ptr out) const {
        mpfr_set_ld(out, std::hypot(x, y), MPFR_RNDN);
        mpfr_mul_2si(out, out, s, MPFR_RNDN);
    }
    void Get(mpfr_ptr dx, mpfr_ptr dy) const {
        mpfr_set_ld(dx, x, MPFR_RNDN);
        mpfr_mul_2si(dx, dx, s, MPFR_RNDN);
        mpfr_set_ld(dy, y, MPFR_RNDN);
        mpfr_mul_2si(dy, dy, s, MPFR_RNDN);
    }
};

// Newton's method on z_p(c) = 0 for a nucleus of period p near `centre`,
// with p the first iteration whose orbit comes within the frame's reach of
// 0 by its derivative (|z_p| < |dz_p/dc| x radius). True when it converged
// to a point within `radius` of the centre; then `centre` holds it.
// Any reference gives exact counts; one that stays near a cycle for as long
// as the limit lets points rebase to it instead of to their own full orbit.
// Gives up once `stop` is set: false, with `stopped` set.
bool FindNucleus(mpfr_ptr cr, mpfr_ptr ci, mpfr_srcptr radius, mpfr_prec_t q, std::int32_t maxPeriod,
                 const std::atomic<bool>* stop, bool& stopped) {
    TMpfr mag(64), dmag(64), t(64);
    TMpfr X(q), Y(q), DX(q), DY(q), T(q), U(q);
    mpfr_set_zero(X, 1);
    mpfr_set_zero(Y, 1);
    TScaledDerivative dz;
    std::int32_t period = 0;
    for (std::int32_t n = 1; n <= maxPeriod; ++n) {
        if (n % kStopLook == 0 && StopSet(stop)) {
            stopped = true;
            return false;
        }
        dz.Step(X, Y);
        StepZ(X, Y, T, U, cr, ci);
        mpfr_hypot(mag, X, Y, MPFR_RNDN);
        if (mpfr_cmp_ui(mag, 4) > 0) return false;  // escaped: no nucleus to look for
        dz.Modulus(dmag);
        mpfr_mul(dmag, dmag, radius, MPFR_RNDN);
        if (mpfr_less_p(mag, dmag)) {
            period = n;
            break;
        }
    }
    if (period == 0) return false;
    // Newton at Q bits: c <- c - z_p / z_p'. The search left z_p and z_p'
    // at the centre: the first correction takes them as they are.
    TMpfr nr(q), ni(q), den(q), qr(q), qi(q);
    mpfr_set(nr, cr, MPFR_RNDN);
    mpfr_set(ni, ci, MPFR_RNDN);
    TMpfr previous(64);
    mpfr_set_inf(previous, 1);
    for (int step = 0; step < 40; ++step) {
        if (step > 0) {
            mpfr_set_zero(X, 1);
            mpfr_set_zero(Y, 1);
            dz = {};
            for (std::int32_t n = 0; n < period; ++n) {
                if (n % kStopLook == 0 && StopSet(stop)) {
                    stopped = true;
                    return false;
                }
                dz.Step(X, Y);
                StepZ(X, Y, T, U, nr, ni);
            }
        }
        dz.Get(DX, DY);
        // (X + iY) / (DX + iDY)
        mpfr_mul(den, DX, DX, MPFR_RNDN);
        mpfr_fma(den, DY, DY, den, MPFR_RNDN);
        if (mpfr_zero_p(den)) return false;
        mpfr_mul(qr, X, DX, MPFR_RNDN);
        mpfr_fma(qr, Y, DY, qr, MPFR_RNDN);
        mpfr_mul(qi, Y, DX, MPFR_RNDN);
        mpfr_mul(T, X, DY, MPFR_RNDN);
        mpfr_sub(qi, qi, T, MPFR_RNDN);
        mpfr_div(qr, qr, den, MPFR_RNDN);
        mpfr_div(qi, qi, den, MPFR_RNDN);
        mpfr_sub(nr, nr, qr, MPFR_RNDN);
        mpfr_sub(ni, ni, qi, MPFR_RNDN);
        // Converged when the correction falls below 2^-P of the radius, or
        // stops halving once below 2^-32 of it (the precision's floor), or
        // falls below 2^-64 of it while still halving: Newton's error after
        // a correction that small is of the order of its square, at the
        // precision's floor already. The minibrots near deep places are far
        // smaller than the frame, and a point merely near one leaves its
        // cycle after some thousands of iterations.
        mpfr_hypot(mag, qr, qi, MPFR_RNDN);
        mpfr_mul_2si(t, radius, -static_cast<long>(q), MPFR_RNDN);
        bool done = mpfr_zero_p(mag) || mpfr_less_p(mag, t);
        mpfr_mul_2si(t, radius, -32, MPFR_RNDN);
        TMpfr half(64);
        mpfr_div_2ui(half, previous, 1, MPFR_RNDN);
        if (mpfr_less_p(mag, t) && !mpfr_less_p(mag, half)) done = true;
        mpfr_mul_2si(t, radius, -64, MPFR_RNDN);
        if (mpfr_less_p(mag, t) && mpfr_less_p(mag, half)) done = true;
        mpfr_set(previous, mag, MPFR_RNDN);
        if (done) {
            // within reach of the frame?
            mpfr_sub(T, nr, cr, MPFR_RNDN);
            mpfr_sub(U, ni, ci, MPFR_RNDN);
            mpfr_hypot(T, T, U, MPFR_RNDN);
            if (mpfr_cmp(T, radius) > 0) return false;
            mpfr_set(cr, nr, MPFR_RNDN);
            mpfr_set(ci, ni, MPFR_RNDN);
            return true;
        }
    }
    return false;
}

}  // namespace

namespace {

// Whether a frame may share its reference: not with faults put in.
bool Shareable(const TDeepFaults& f) {
    return !f.noRebase && !f.halfRoom && !f.noBound && f.firstStage == 0 && !f.narrow && !f.noNucleus && !f.noSkip &&
           f.fusedMultiplyAdd == 0 && !f.skipRadiusTwice && f.skipDropTerm < 0 && f.skipDropFromBound < 0 &&
           !f.seriesRadiusTwice && f.seriesDropTerm < 0 && f.seriesDropFromBound < 0 && !f.seriesInFirstPass;
}

// The last reference a frame computed, with its table, for the next frame
// that finds it within its reach: the frames of a flight (and a map's
// frames computed again) near one nucleus compute its orbit and its table
// once. One is kept: its memory (the reference's and the table's) stays
// held until another takes its place.
class TReferenceShelf {
public:
    // The reference kept, where it serves a frame of precision q and this
    // limit whose centre lies within `radius` of it (and was at a nucleus).
    // (Which reference a frame follows never changes a count.)
    void Find(mpfr_prec_t q, std::int32_t limit, mpfr_srcptr centreR, mpfr_srcptr centreI, mpfr_srcptr radius,
              std::shared_ptr<const TDeepReference>& reference, std::shared_ptr<const TSkipTable>& table) {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (!FReference || FReference->QR < q || !FReference->AtNucleus) return;
        // an orbit that escaped is whole for any limit; one held to its limit
        // serves frames of that limit or less (their points rebase where it
        // ends either way)
        const bool whole = FReference->RefEnd < FReference->Limit;
        if (!whole && FReference->Limit < limit) return;
        TMpfr dr(64), di(64);
        mpfr_sub(dr, FReference->Cr, centreR, MPFR_RNDN);
        mpfr_sub(di, FReference->Ci, centreI, MPFR_RNDN);
        mpfr_hypot(dr, dr, di, MPFR_RNDN);
        if (mpfr_cmp(dr, radius) > 0) return;
        reference = FReference;
        table = FTable;
    }
    void Keep(const std::shared_ptr<const TDeepReference>& reference, const std::shared_ptr<const TSkipTable>& table) {
        const std::lock_guard<std::mutex> lock(FMutex);
        FReference = reference;
        FTable = table;
    }

private:
    std::mutex FMutex;
    std::shared_ptr<const TDeepReference> FReference;
    std::shared_ptr<const TSkipTable> FTable;
};

TReferenceShelf& Shelf() {
    static TReferenceShelf shelf;
    return shelf;
}

}  // namespace

void ReleaseKeptDeepReference() { Shelf().Keep(nullptr, nullptr); }

bool DeepEngineReaches(const TDeepPlace& place, int width) {
    if (width <= 0) return false;
    TMpfr step(64);
    return StepExp(place, width, step) >= kMinDeepStepExp;
}

TDeepFrame::TDeepFrame(const TDeepPlace& place, int width, int height, std::int32_t limit, TDeepFaults faults,
                       const std::atomic<bool>* stop)
    : F(std::make_unique<TDeepFrameData>(place.Precision())) {
    TDeepFrameData& d = *F;
    const TDeepNumbers& n = place.Numbers();
    d.Width = std::max(width, 1);
    d.Height = std::max(height, 1);
    d.Limit = std::clamp<std::int32_t>(limit, 1, kMaxDeepLimit);
    d.Faults = faults;
    const mpfr_prec_t p = d.P, q = d.Q;

    // The points: chains of rounded sums from the corner, as an ordinary
    // map's are.
    const long stepExp = StepExp(place, d.Width, d.Step);
    d.DoubleStage = stepExp >= -900;
    d.PairStage = stepExp >= -800;
    d.ColumnR.reserve(static_cast<size_t>(d.Width));
    d.ColumnR.emplace_back(p);
    mpfr_set(d.ColumnR.back(), n.R1, MPFR_RNDN);
    for (int j = 1; j < d.Width; ++j) {
        d.ColumnR.emplace_back(p);
        mpfr_add(d.ColumnR.back(), d.ColumnR[static_cast<size_t>(j - 1)], d.Step, MPFR_RNDN);
    }
    d.RowI.reserve(static_cast<size_t>(d.Height));
    d.RowI.emplace_back(p);
    mpfr_set(d.RowI.back(), n.I1, MPFR_RNDN);
    for (int i = 1; i < d.Height; ++i) {
        d.RowI.emplace_back(p);
        mpfr_add(d.RowI.back(), d.RowI[static_cast<size_t>(i - 1)], d.Step, MPFR_RNDN);
    }

    // The reference: one a frame before found within this one's reach (a
    // flight's frames near one nucleus), else a nucleus near the centre
    // where Newton finds one within the frame, else the centre.
    TMpfr radius(64), t(q);
    mpfr_mul_si(radius, d.Step, std::max(d.Width, d.Height), MPFR_RNDN);
    const bool shareable = Shareable(faults);
    std::shared_ptr<const TSkipTable> sharedTable;
    if (shareable) {
        TMpfr centreR(q), centreI(q);
        mpfr_mul_si(t, d.Step, d.Width / 2, MPFR_RNDN);
        mpfr_add(centreR, n.R1, t, MPFR_RNDN);
        mpfr_mul_si(t, d.Step, d.Height / 2, MPFR_RNDN);
        mpfr_add(centreI, n.I1, t, MPFR_RNDN);
        Shelf().Find(q, d.Limit, centreR, centreI, radius, d.R, sharedTable);
    }
    std::shared_ptr<TDeepReference> fresh;
    if (!d.R) {
        // the one kept goes (it would be held twice while this one is made)
        if (shareable) Shelf().Keep(nullptr, nullptr);
        // whole 64-bit words: as fast as Q bits, and deeper frames can share it
        fresh = std::make_shared<TDeepReference>((q + 63) / 64 * 64);
        fresh->Limit = d.Limit;
        mpfr_ptr cr = fresh->Cr, ci = fresh->Ci;
        mpfr_mul_si(t, d.Step, d.Width / 2, MPFR_RNDN);
        mpfr_add(cr, n.R1, t, MPFR_RNDN);
        mpfr_mul_si(t, d.Step, d.Height / 2, MPFR_RNDN);
        mpfr_add(ci, n.I1, t, MPFR_RNDN);
        bool stopped = false;
        fresh->AtNucleus = !faults.noNucleus &&
                           FindNucleus(cr, ci, radius, p, std::min<std::int32_t>(d.Limit, 100000), stop, stopped);
        if (stopped) {
            d.Stopped = true;
            return;
        }
    }
    const TDeepReference& ref = fresh ? *fresh : *d.R;
    mpfr_srcptr cr = ref.Cr, ci = ref.Ci;

    // cmax >= |cr|, |ci| of every point and of the reference
    TMpfr cmaxM(64);
    mpfr_abs(cmaxM, n.R1, MPFR_RNDU);
    TMpfr other(64);
    mpfr_abs(other, n.I1, MPFR_RNDU);
    mpfr_add(cmaxM, cmaxM, other, MPFR_RNDU);
    mpfr_mul_2ui(other, n.Span, 2, MPFR_RNDU);
    mpfr_add(cmaxM, cmaxM, other, MPFR_RNDU);
    // kappa = u_Q (1100 + 4 cmax) + 16 eta, u3q = 3 u_Q, rounded up
    TMpfr kappa(64);
    mpfr_mul_2ui(kappa, cmaxM, 2, MPFR_RNDU);
    mpfr_add_ui(kappa, kappa, 1100, MPFR_RNDU);
    mpfr_mul_2si(kappa, kappa, -static_cast<long>(q), MPFR_RNDU);
    d.KappaD = mpfr_get_d(kappa, MPFR_RNDU) + TDoubleKinds::eta;
    d.KappaX = mpfr_get_ld(kappa, MPFR_RNDU) + TExtendedKinds::eta;
    mpfr_set_ui_2exp(kappa, 3, -static_cast<long>(q), MPFR_RNDU);
    // no constant of the double stage below the normal range (it runs with
    // subnormal numbers read as 0)
    d.U3QD = std::max(mpfr_get_d(kappa, MPFR_RNDU), TDoubleKinds::eta);
    d.U3QX = mpfr_get_ld(kappa, MPFR_RNDU);

    // The offsets, exact in MPFR (c has P bits, the reference's point QR, and
    // they lie within a frame of each other: QR bits and a few hold their
    // difference), then rounded once to each format.
    TMpfr dc(std::max(q, ref.QR) + 8);
    d.DcR.resize(static_cast<size_t>(d.Width));
    d.DcRLo.resize(static_cast<size_t>(d.Width));
    d.DcRX.resize(static_cast<size_t>(d.Width));
    for (int j = 0; j < d.Width; ++j) {
        mpfr_sub(dc, d.ColumnR[static_cast<size_t>(j)], cr, MPFR_RNDN);
        d.DcR[static_cast<size_t>(j)] = mpfr_get_d(dc, MPFR_RNDN);
        d.DcRX[static_cast<size_t>(j)] = mpfr_get_ld(dc, MPFR_RNDN);
        mpfr_sub_d(dc, dc, d.DcR[static_cast<size_t>(j)], MPFR_RNDN);
        d.DcRLo[static_cast<size_t>(j)] = mpfr_get_d(dc, MPFR_RNDN);
    }
    d.DcI.resize(static_cast<size_t>(d.Height));
    d.DcILo.resize(static_cast<size_t>(d.Height));
    d.DcIX.resize(static_cast<size_t>(d.Height));
    for (int i = 0; i < d.Height; ++i) {
        mpfr_sub(dc, d.RowI[static_cast<size_t>(i)], ci, MPFR_RNDN);
        d.DcI[static_cast<size_t>(i)] = mpfr_get_d(dc, MPFR_RNDN);
        d.DcIX[static_cast<size_t>(i)] = mpfr_get_ld(dc, MPFR_RNDN);
        mpfr_sub_d(dc, dc, d.DcI[static_cast<size_t>(i)], MPFR_RNDN);
        d.DcILo[static_cast<size_t>(i)] = mpfr_get_d(dc, MPFR_RNDN);
    }

    // The reference orbit by the definition's loop at QR bits.
    if (fresh) {
        TDeepReference& r = *fresh;
        const mpfr_prec_t qr = r.QR;
        TMpfr x(qr), y(qr), x2(qr), y2(qr), w(qr);
        mpfr_set_zero(x, 1);
        mpfr_set_zero(y, 1);
        mpfr_set_zero(x2, 1);
        mpfr_set_zero(y2, 1);
        r.Ref.reserve(static_cast<size_t>(d.Limit) + 1);
        r.RefLoX.reserve(static_cast<size_t>(d.Limit) + 1);
        r.RefLoY.reserve(static_cast<size_t>(d.Limit) + 1);
        r.RefX.reserve(static_cast<size_t>(d.Limit) + 1);
        TMpfr lo(qr);
        for (std::int32_t m = 0;; ++m) {
            if (m % kStopLook == 0 && StopSet(stop)) {
                // what is held goes back: a stopped frame has no reference
                d.Stopped = true;
                return;
            }
            const double wx = mpfr_get_d(x, MPFR_RNDN), wy = mpfr_get_d(y, MPFR_RNDN);
            const Extended wxx = mpfr_get_ld(x, MPFR_RNDN), wyx = mpfr_get_ld(y, MPFR_RNDN);
            // a >= |W|: the modulus of the rounded values, widened past their
            // roundings and the root's; then ua = u a (1 + 2u)(1 + 16u) + eta
            const double a = std::sqrt(wx * wx + wy * wy) * (1 + 0x1p-50) + 0x1p-1000;
            const Extended ax = std::sqrt(wxx * wxx + wyx * wyx) * (1 + 0x1p-61L) + 0x1p-16300L;
            // (2 ua is exact or rounded up by the margin of ua)
            const double ua = a * 0x1p-53 * (1 + 0x1p-48) + TDoubleKinds::eta;
            const Extended uax = ax * 0x1p-64L * (1 + 0x1p-59L) + TExtendedKinds::eta;
            const double ua2 = (2 * ua + TDoubleKinds::tinyR) * (1 + 0x1p-50);
            // (A = ua2 2^52 and A 2^-20 are exact: powers of 2 far from
            // either end of the range)
            const double near = ua2 * 0x1p52 <= 9.4 ? ua2 * 0x1p32 : -1;
            r.Ref.push_back({wx, wy, ua2, near});
            r.RefX.push_back({wxx, wyx, uax});
            mpfr_sub_d(lo, x, wx, MPFR_RNDN);
            r.RefLoX.push_back(mpfr_get_d(lo, MPFR_RNDN));
            mpfr_sub_d(lo, y, wy, MPFR_RNDN);
            r.RefLoY.push_back(mpfr_get_d(lo, MPFR_RNDN));
            mpfr_add(w, x2, y2, MPFR_RNDN);
            if (mpfr_cmp_ui(w, 100) >= 0 || m >= d.Limit) {
                r.RefEnd = m;
                break;
            }
            // (the vectors were reserved for the limit; an orbit that escapes
            // early gives the rest back below)
            mpfr_mul_2ui(w, x, 1, MPFR_RNDN);
            mpfr_mul(w, w, y, MPFR_RNDN);
            mpfr_add(y, w, ci, MPFR_RNDN);
            mpfr_sub(w, x2, y2, MPFR_RNDN);
            mpfr_add(x, w, cr, MPFR_RNDN);
            mpfr_mul(x2, x, x, MPFR_RNDN);
            mpfr_mul(y2, y, y, MPFR_RNDN);
        }
        r.Ref.shrink_to_fit();
        r.RefX.shrink_to_fit();
        r.RefLoX.shrink_to_fit();
        r.RefLoY.shrink_to_fit();
        d.R = fresh;
    }

    // The skipping stage's table, for offsets up to the largest in the frame
    // (a table for larger ones, shared with the reference, serves as well).
    if (!faults.noSkip && faults.firstStage <= 0 && stepExp >= kMinSkipStepExp && d.R->RefEnd > 1) {
        Extended dMax = 0, column = 0, row = 0;
        for (Extended v : d.DcRX) column = std::max(column, std::fabs(v));
        for (Extended v : d.DcIX) row = std::max(row, std::fabs(v));
        dMax = (column + row) * (1 + 0x1p-60L);
        if (sharedTable && sharedTable->DMax() >= dMax && sharedTable->G() >= d.KappaX) {
            d.Skip = sharedTable;
            return;
        }
        const TSkipReference table{d.R->RefX.data(), d.R->RefEnd, d.R};
        TSkipFaults skipFaults;
        skipFaults.radiusTwice = faults.skipRadiusTwice;
        skipFaults.dropTerm = faults.skipDropTerm;
        skipFaults.dropFromBound = faults.skipDropFromBound;
        skipFaults.seriesRadiusTwice = faults.seriesRadiusTwice;
        skipFaults.seriesDropTerm = faults.seriesDropTerm;
        skipFaults.seriesDropFromBound = faults.seriesDropFromBound;
        auto built = std::make_shared<const TSkipTable>(table, dMax, d.KappaX, skipFaults, stop);
        if (built->Stopped()) {
            d.Stopped = true;
            d.R.reset();
            return;
        }
        d.Skip = std::move(built);
    }
    if (shareable) Shelf().Keep(d.R, d.Skip);
}

TDeepFrame::~TDeepFrame() = default;

int TDeepFrame::Width() const { return F->Width; }
int TDeepFrame::Height() const { return F->Height; }
std::int32_t TDeepFrame::Limit() const { return F->Limit; }
std::int32_t TDeepFrame::ReferenceLength() const { return F->R ? F->R->RefEnd : 0; }
bool TDeepFrame::ReferenceAtNucleus() const { return F->R && F->R->AtNucleus; }
bool TDeepFrame::Stopped() const { return F->Stopped; }
bool TDeepFrame::Skips() const { return F->Skip != nullptr; }

const TSkipTable* DeepSkipTable(const TDeepFrame& frame) { return frame.Data().Skip.get(); }
const void* DeepReferenceIdentity(const TDeepFrame& frame) { return frame.Data().R.get(); }

TDeepDoubleStep DeepDoubleStep(const TDeepFrame& frame, std::int32_t m, double dx, double dy, double e, double dcx,
                               double dcy, bool fused) {
    const TDeepFrameData& d = frame.Data();
    TDeepDoubleStep out;
    if (!d.R || !d.DoubleStage || m < 0 || m >= d.R->RefEnd) return out;
    const TFlushSubnormals flush;
    const TDoubleStage st(d.R->Ref.data(), d.R->RefEnd, d.Limit, d.KappaD, d.U3QD, d.Faults);
    TDoubleStage::TLane l;
    st.Start(l, 0, dcx, dcy);
    l.dx = dx;
    l.dy = dy;
    l.e = e;
    l.m = l.n = m;
    const TRefPoint& w = d.R->Ref[static_cast<size_t>(m)];
    out.ran = true;
    out.near = std::fabs(dx) + std::fabs(dy) <= w.near && e <= TDoubleStage::eNear;
    out.result = fused ? st.StepWith<true>(l) : st.StepWith<false>(l);
    out.dx = l.dx;
    out.dy = l.dy;
    out.e = l.e;
    return out;
}

mpfr_prec_t DeepReferencePoint(const TDeepFrame& frame, mpfr_ptr re, mpfr_ptr im) {
    const TDeepFrameData& d = frame.Data();
    if (!d.R) return 0;
    mpfr_set_prec(re, d.R->QR);
    mpfr_set_prec(im, d.R->QR);
    mpfr_set(re, d.R->Cr, MPFR_RNDN);
    mpfr_set(im, d.R->Ci, MPFR_RNDN);
    return d.R->QR;
}

size_t TDeepFrame::MemoryBytes() const {
    const TDeepFrameData& d = *F;
    const size_t limbs = (static_cast<size_t>(d.P) + 63) / 64 * 8 + sizeof(TMpfr);
    const size_t reference = d.R ? d.R->Ref.capacity() * sizeof(TRefPoint) + d.R->RefX.capacity() * sizeof(TRefPointX) +
                                       (d.R->RefLoX.capacity() + d.R->RefLoY.capacity()) * sizeof(double)
                                 : 0;
    return reference + (d.ColumnR.size() + d.RowI.size()) * limbs +
           (d.DcR.size() + d.DcI.size()) * (sizeof(double) + sizeof(Extended)) +
           (d.Skip ? d.Skip->MemoryBytes() : 0);
}

std::int32_t DeepDefinitionCount(const TDeepFrame& frame, int row, int column) {
    const TDeepFrameData& d = frame.Data();
    return DefinitionCount(d.ColumnR[static_cast<size_t>(column)], d.RowI[static_cast<size_t>(row)], d.Q, d.Limit);
}

namespace {

// ---- the double-double stage -------------------------------------------------
//
// For the points neither double nor 80-bit decide: each quantity a pair
// hi + lo of doubles (u^2 = 2^-106), by the error-free transformations
// (TwoSum, Dekker's split and product; exact in IEEE arithmetic without
// contraction, as this code is compiled, away from underflow and overflow).
// The sum of two pairs (TwoSum of the highs, the lows' sum added to its
// error, TwoSum again: only the two plain sums round, by u |x.lo + y.lo| and
// u (|s.lo| + |x.lo + y.lo|)) errs by at most 7.1 u^2 (|x| + |y|) for
// operands whose low parts are within 3.02 u of their highs (a product's,
// below; a sum's own is within u), and the product by at most 7 u^2 |x y|
// (a sum exact to 3 u^2 |x + y| costs half as much again and buys nothing,
// as the bound counts each sum by its operands); the bound below
// takes 8 u^2 (|x| + |y|) and 16 u^2 |x| |y|, and 64 eta = 2^-994 an
// iteration for what underflow takes: like the double stage this one runs
// with subnormal numbers flushed to 0, at most 2^-1022 an operation for its
// fewer than 200 operations, and only at steps of at least 2^-800, where
// that stays far below u^2 times the offsets.
//
// The step is double's, x' = (2 wx + dx) dx + (dcx - (2 wy + dy) dy), y' =
// (2 zx) dy + ((2 wy) dx + dcy) with zx = wx + dx (the test's). Counting as
// for double (A = |W|, D >= |dx| + |dy|; a sum's error carried through the
// product it feeds), x' errs by at most u^2 (64 A |dx| + 80 A |dy| + 32
// dx^2 + 40 dy^2 + 16 |dcx|) and y' by u^2 (64 A D + 64 |dx| |dy| + 16
// |dcy|); the reference and the offsets as pairs are within u^2 of theirs
// (2 u^2 a D more): in all at most u^2 (146 a D + 40 D^2 + 32 |dc|), within
// the bound's
//   u^2 (200 a D + 100 |delta|^2 + 32 |dc|) + 64 eta
// (|dc| for |dcx| + |dcy|)
// an iteration, beside kappa. The tests take |z|^2 from the high parts
// alone, whose distance from zhat adds zeta = 1.02 u r + 16 u^2 (a + D) +
// eta to the bound, as in double.
namespace {

// The pair operations on one double or on four (V4) alike. Always inlined,
// so that four lanes' worth is compiled for the vector registers inside the
// functions chosen for them (and V4 never crosses a call).
template <typename S>
struct TPair {
    S hi, lo;
};

template <typename S>
VORLUNE_INLINE TPair<S> TwoSum(S a, S b) {
    const S s = a + b;
    const S bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}
template <typename S>
VORLUNE_INLINE TPair<S> FastTwoSum(S a, S b) {
    const S s = a + b;
    return {s, b - (s - a)};
}
template <typename S>
VORLUNE_INLINE TPair<S> Split(S a) {
    const S t = 134217729.0 * a;  // 2^27 + 1
    const S hi = t - (t - a);
    return {hi, a - hi};
}
template <typename S>
VORLUNE_INLINE TPair<S> TwoProd(S a, S b) {
    const S p = a * b;
    const TPair<S> x = Split(a), y = Split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}
// Four products at once with the fused multiply-add: a b - p rounded once
// is exactly the error of p, the same pair Dekker's product gives.
// (Expanded inside RunPairsWide, compiled for fma.)
template <>
VORLUNE_INLINE TPair<V4> TwoProd<V4>(V4 a, V4 b) {
    const V4 p = a * b;
    return {p, MulAdd<true>(a, b, -p)};
}
template <typename S>
VORLUNE_INLINE TPair<S> Add(TPair<S> x, TPair<S> y) {
    const TPair<S> s = TwoSum(x.hi, y.hi);
    return TwoSum(s.hi, s.lo + (x.lo + y.lo));
}
// x + y + z + q for pairs x and y whose lows are within 3.02 u of their
// highs, a normalized pair z (|z.lo| <= u |z.hi|) and a double q: the highs
// by two TwoSums, the lows, the TwoSums' errors and q by five plain sums,
// then TwoSum (exact; its result normalized). Only the plain sums round,
// each by u times its operands' magnitudes: at most u^2 (13.1 (|x| + |y|) +
// 5 |z|) + 3 u |q| (q lies in the operands of three of them).
template <typename S>
VORLUNE_INLINE TPair<S> Sum3(TPair<S> x, TPair<S> y, TPair<S> z, S q) {
    const TPair<S> a1 = TwoSum(x.hi, y.hi);
    const TPair<S> a2 = TwoSum(a1.hi, z.hi);
    const S lo = (a1.lo + a2.lo) + ((x.lo + y.lo) + (z.lo + q));
    return TwoSum(a2.hi, lo);
}
template <typename S>
VORLUNE_INLINE TPair<S> Neg(TPair<S> x) {
    return {-x.hi, -x.lo};
}
template <typename S>
VORLUNE_INLINE TPair<S> Twice(TPair<S> x) {
    return {2 * x.hi, 2 * x.lo};
}
// The product of two pairs, not brought back to a pair: its low part is
// within 3.02 u of its high (the exact error of the highs' product, and the
// cross terms, each within u of it). Every product here goes straight into a
// sum, which takes such a low part as it comes (see the sum's error above).
template <typename S>
VORLUNE_INLINE TPair<S> Mul(TPair<S> x, TPair<S> y) {
    TPair<S> p = TwoProd(x.hi, y.hi);
    p.lo += x.hi * y.lo + x.lo * y.hi;
    return p;
}

VORLUNE_INLINE V4 Sqrt(V4 x) {
    V4 r;
    for (int k = 0; k < 4; ++k) r[k] = __builtin_sqrt(x[k]);
    return r;
}
VORLUNE_INLINE bool AllSet(M4 m) {
    const M4 h = m & __builtin_shuffle(m, M4{2, 3, 0, 1});
    return (h & __builtin_shuffle(h, M4{1, 0, 3, 2}))[0] != 0;
}
VORLUNE_INLINE bool AnySet(M4 m) {
    const M4 h = m | __builtin_shuffle(m, M4{2, 3, 0, 1});
    return (h | __builtin_shuffle(h, M4{1, 0, 3, 2}))[0] != 0;
}
VORLUNE_INLINE double Sqrt(double x) { return std::sqrt(x); }

// One point's state in the pair stage, and its steps.
struct TPairStage {
    static constexpr double u = 0x1p-53, uu = 0x1p-106;
    static constexpr double round = 1 + 0x1p-48;
    static constexpr double eta = 0x1p-1000;
    static constexpr double hi = 100 * (1 + 0x1p-40), lo = 100 * (1 - 0x1p-40);
    // As in TPerturbation: while s < 90 and e <= 1/4 the test needs no
    // bound (r < 9.49, zeta < 2^-39: the bound is below 4.81).
    static constexpr double eQuick = 0.25;
    static constexpr std::int32_t kGoOn = -2;
    // Near steps: e up to eNear (see NearAdvance).
    static constexpr double eNear = 0.1;

    const TDeepFrameData& d;
    double cS, c0, testScale;
    // where set, each decided lane adds its digest (TDeepStageCounts::lanes)
    std::uint64_t* lanes = nullptr;

    explicit TPairStage(const TDeepFrameData& frame)
        : d(frame),
          cS((2.1 * u + 4.1 * frame.U3QD) * round),
          c0(3 * frame.U3QD * round + eta),
          testScale(frame.Faults.noBound ? 0 : frame.Faults.halfRoom ? 2 : 1) {}

    struct TLane {
        TPair<double> dx, dy, dcx, dcy;
        double e, constant;
        std::int32_t m, n;
        int point;
    };

    void Start(TLane& l, int point, size_t row) const {
        const size_t c = static_cast<size_t>(point);
        l.dx = l.dy = {0, 0};
        l.dcx = {d.DcR[c], d.DcRLo[c]};
        l.dcy = {d.DcI[row], d.DcILo[row]};
        l.e = 0;
        l.constant = (32 * uu * (std::fabs(l.dcx.hi) + std::fabs(l.dcy.hi)) * round + d.KappaD + 64 * eta) * round;
        l.m = l.n = 0;
        l.point = point;
    }

    // The step of a lane whose test needs no bound and that does not rebase;
    // on doubles or on four lanes at once, the same operations.
    // x' = (2 wx + dx) dx + (dcx - (2 wy + dy) dy), y' = (2 zx) dy + ((2 wy)
    // dx + dcy), zx = wx + dx as the test took it: four products and six
    // sums, no chain longer than three sums and a product.
    template <typename S>
    VORLUNE_INLINE static TPair<S> StepX(TPair<S> wx, TPair<S> wy, TPair<S> dx, TPair<S> dy, TPair<S> dcx) {
        return Add(Mul(Add(Twice(wx), dx), dx), Add(dcx, Neg(Mul(Add(Twice(wy), dy), dy))));
    }
    template <typename S>
    VORLUNE_INLINE static TPair<S> StepY(TPair<S> zx, TPair<S> wy, TPair<S> dx, TPair<S> dy, TPair<S> dcy) {
        return Add(Mul(Twice(zx), dy), Add(Mul(Twice(wy), dx), dcy));
    }

    template <typename S>
    VORLUNE_INLINE static void Advance(TPair<S>& dx, TPair<S>& dy, S& e, TPair<S> wx, TPair<S> wy, TPair<S> zx, S a,
                                       S s, TPair<S> dcx, TPair<S> dcy, S constant) {
        const S dAbs = (Abs(dx.hi) + Abs(dy.hi)) * round;
        const S r = Sqrt(s) * (1 + 8 * u) + 16 * uu * (a + dAbs) + 0x1p-500;
        const S dd = dAbs * dAbs;
        const TPair<S> nx = StepX(wx, wy, dx, dy, dcx);
        const TPair<S> ny = StepY(zx, wy, dx, dy, dcy);
        e = (e * (2 * r + e)) * (round * round) + (uu * (200 * a * dAbs + 100 * dd)) * round + constant;
        dx = nx;
        dy = ny;
    }

    // A near step, where D = dAbs <= a 2^-53 (a >= |W|, a <= 9.4), e <=
    // 1/10 and the reference goes on (m < M): the step reads no s, takes no
    // test (|Z_n| <= r + e < 9.51, "stays") and does not rebase, and it
    // computes x' = 2 w.x dx - 2 w.y dy + (dx.hi^2 - dy.hi^2) + dcx and y' =
    // 2 w.x dy + 2 w.y dx + 2 dx.hi dy.hi + dcy, each by Sum3 of the two
    // products and dc with the square's double: no sum feeds a product, so
    // the chain is a product and Sum3. Counting (X + Y <= 2 a D for the
    // products' moduli): the four products err by 7 u^2 each of 2 a |d.|,
    // 28 u^2 a D; the two Sum3 by 13.1 u^2 2 a D each and 5 u^2 |dc|, and 3 u
    // (|qx| + |qy|) <= 3 u D^2 <= 3 u^2 a D for q; the squares from the
    // highs alone by at most 4.02 u D^2 <= 4.02 u^2 a D (x) and 1.5 u^2 a D
    // (y), as D <= 2^-53 a; the reference as a pair 2 u^2 a D, the dc pair
    // u^2 |dc|: in all at most u^2 (91 a D + 6 |dc|), within the step's u^2
    // (200 a D + 100 D^2) and the constant's 32 u^2 |dc|.
    // r = (a + dAbs)(1 + 2^-50) + 2^-500 >= |W| + |delta| >= |zhat|.
    template <typename S>
    VORLUNE_INLINE static void NearAdvance(TPair<S>& dx, TPair<S>& dy, S& e, TPair<S> wx, TPair<S> wy, S a, S dAbs,
                                           TPair<S> dcx, TPair<S> dcy, S constant) {
        const TPair<S> w2x = Twice(wx), w2y = Twice(wy);
        const S qx = dx.hi * dx.hi - dy.hi * dy.hi, qy = (2 * dx.hi) * dy.hi;
        const TPair<S> nx = Sum3(Mul(w2x, dx), Neg(Mul(w2y, dy)), dcx, qx);
        const TPair<S> ny = Sum3(Mul(w2x, dy), Mul(w2y, dx), dcy, qy);
        const S r = (a + dAbs) * (1 + 0x1p-50) + 0x1p-500;
        e = (e * (2 * r + e)) * (round * round) + (uu * (200 * a * dAbs + 100 * (dAbs * dAbs))) * round + constant;
        dx = nx;
        dy = ny;
    }
    template <typename S, typename M>
    VORLUNE_INLINE static M Near(TPair<S> dx, TPair<S> dy, S e, S a, S& dAbs) {
        dAbs = (Abs(dx.hi) + Abs(dy.hi)) * round;
        return (dAbs <= a * 0x1p-53) & (e <= eNear) & (a <= 9.4);
    }

    void Decided(const TLane& l, std::int32_t result) const {
        if (lanes) *lanes += LaneDigest(l.point, l.n, l.m, result, {l.e, l.dx.hi, l.dx.lo, l.dy.hi, l.dy.lo});
    }

    std::int32_t Step(TLane& l) const {
        if (l.n == d.Limit) return d.Limit;
        const size_t m = static_cast<size_t>(l.m);
        const TRefPoint& w = d.R->Ref[m];
        TPair<double> wx{w.x, d.R->RefLoX[m]}, wy{w.y, d.R->RefLoY[m]};
        double a = Ua(w) * 0x1p53;  // >= |W|
        {
            double dAbs;
            if (l.m != d.R->RefEnd && Near<double, bool>(l.dx, l.dy, l.e, a, dAbs)) {
                NearAdvance<double>(l.dx, l.dy, l.e, wx, wy, a, dAbs, l.dcx, l.dcy, l.constant);
                ++l.m;
                ++l.n;
                return kGoOn;
            }
        }
        const TPair<double> zx = Add(wx, l.dx), zy = Add(wy, l.dy);
        const double s = zx.hi * zx.hi + zy.hi * zy.hi;
        const double e = l.e;
        const bool rebase = l.m == d.R->RefEnd || (!d.Faults.noRebase && s < l.dx.hi * l.dx.hi + l.dy.hi * l.dy.hi);
        if (s < 90 && e <= eQuick && !rebase) {
            Advance<double>(l.dx, l.dy, l.e, wx, wy, zx, a, s, l.dcx, l.dcy, l.constant);
            ++l.m;
            ++l.n;
            return kGoOn;
        }
        double dAbs = (std::fabs(l.dx.hi) + std::fabs(l.dy.hi)) * round;
        double r = std::sqrt(s) * (1 + 8 * u) + 16 * uu * (a + dAbs) + 0x1p-500;
        const double zeta = (1.02 * u * r + 16 * uu * (a + dAbs) + eta) * round;
        const double ez = e + zeta;
        const double bound = ((ez * (2 * r + ez) + cS * s + c0) * round) * testScale;
        if (s - bound >= hi) return l.n;
        if (!(s + bound < lo) || !(e <= 1)) return kUndecided;
        double f = e;
        TPair<double> x = l.dx, y = l.dy;
        if (rebase) {
            // the pair sum is within 9 u^2 (a + D) of zhat (its own rounding
            // and the reference's as a pair)
            f = (e + 16 * uu * (a + dAbs) * round + eta) * round;
            x = zx;
            y = zy;
            l.m = 0;
            wx = {0, 0};
            wy = {0, 0};
            a = 0;
            dAbs = (std::fabs(x.hi) + std::fabs(y.hi)) * round;
            r = (r + zeta) * round;
            if (!(f <= 1)) return kUndecided;
        }
        const double dd = dAbs * dAbs;
        l.dx = StepX(wx, wy, x, y, l.dcx);
        l.dy = StepY(rebase ? x : zx, wy, x, y, l.dcy);
        l.e = (f * (2 * r + f)) * (round * round) + (uu * (200 * a * dAbs + 100 * dd)) * round + l.constant;
        ++l.m;
        ++l.n;
        return kGoOn;
    }
};

// Four lanes' reference as pairs, and a >= |W| (as Step reads them), built
// in the registers: whole points loaded and turned into vectors of their
// fields, and the low parts put together, never stored lane by lane and read
// back as a vector (which would wait for the stores).
VORLUNE_INLINE void LoadPairRef(const TDeepFrameData& d, std::int32_t m0, std::int32_t m1, std::int32_t m2,
                                std::int32_t m3, TPair<V4>& wx, TPair<V4>& wy, V4& a) {
    const TRefPoint* ref = d.R->Ref.data();
    V4 p0, p1, p2, p3;
    static_assert(sizeof(TRefPoint) == sizeof(V4));
    std::memcpy(&p0, ref + m0, sizeof p0);
    std::memcpy(&p1, ref + m1, sizeof p1);
    std::memcpy(&p2, ref + m2, sizeof p2);
    std::memcpy(&p3, ref + m3, sizeof p3);
    const V4 t0 = __builtin_shuffle(p0, p1, M4{0, 4, 2, 6});  // x0 x1 ua2 ua2
    const V4 t1 = __builtin_shuffle(p0, p1, M4{1, 5, 3, 7});  // y0 y1 near near
    const V4 t2 = __builtin_shuffle(p2, p3, M4{0, 4, 2, 6});
    const V4 t3 = __builtin_shuffle(p2, p3, M4{1, 5, 3, 7});
    wx.hi = __builtin_shuffle(t0, t2, M4{0, 1, 4, 5});
    wy.hi = __builtin_shuffle(t1, t3, M4{0, 1, 4, 5});
    a = (__builtin_shuffle(t0, t2, M4{2, 3, 6, 7}) * 0.5) * 0x1p53;  // Ua(w) * 2^53
    const double* lx = d.R->RefLoX.data();
    const double* ly = d.R->RefLoY.data();
    wx.lo = V4{lx[m0], lx[m1], lx[m2], lx[m3]};
    wy.lo = V4{ly[m0], ly[m1], ly[m2], ly[m3]};
}

// The pair stage's points, four lanes at a time; in 256-bit vectors where
// the processor has them, for the iterations Advance or NearAdvance takes.
// There lanes without a point while others still run follow a copy of a busy lane,
// whose results are dropped, so that a row's last points stay in the
// vectors. (Two groups of four, interleaved, were slower here: the pair
// stage gets a few dozen points a row, and the registers do not hold two
// groups' pairs.)
template <bool kWide>
// With `resume`, each point goes on from the state resume[point] instead of
// its start.
VORLUNE_INLINE void RunPairs(const TPairStage& st, const int* points, int count, size_t row, std::int32_t* out,
                             const std::atomic<bool>* stop, const TPairStage::TLane* resume) {
    using TLane = TPairStage::TLane;
    constexpr int kLanes = 4;
    TLane lanes[kLanes];
    int next = 0, busy = 0;
    const auto begin = [&](TLane& l, int p) {
        if (resume) {
            l = resume[p];
        } else {
            st.Start(l, p, row);
        }
    };
    for (TLane& l : lanes) {
        l.point = -1;
        if (next < count && !StopSet(stop)) begin(l, points[next++]), ++busy;
    }
    const auto stepAll = [&]() {
        for (TLane& l : lanes) {
            if (l.point < 0) continue;
            const std::int32_t result = st.Step(l);
            if (result == TPairStage::kGoOn) continue;
            st.Decided(l, result);
            out[l.point] = result;
            if (next < count && !StopSet(stop)) {
                begin(l, points[next++]);
            } else {
                l.point = -1;
                --busy;
            }
        }
    };
    if constexpr (kWide) {
        const TDeepFrameData& d = st.d;
        while (busy > 0) {
            int first = 0;
            while (lanes[first].point < 0) ++first;
            TLane v[kLanes];
            std::int32_t run = std::numeric_limits<std::int32_t>::max();
            for (int k = 0; k < kLanes; ++k) {
                v[k] = lanes[k].point < 0 ? lanes[first] : lanes[k];
                run = std::min({run, d.Limit - v[k].n, d.R->RefEnd - v[k].m});
            }
            // (whole vectors built at once: written lane by lane they would
            // live in memory through the loop)
            const auto gather = [&](auto field) { return V4{field(v[0]), field(v[1]), field(v[2]), field(v[3])}; };
            V4 dxh = gather([](const TLane& l) { return l.dx.hi; }), dxl = gather([](const TLane& l) { return l.dx.lo; });
            V4 dyh = gather([](const TLane& l) { return l.dy.hi; }), dyl = gather([](const TLane& l) { return l.dy.lo; });
            const TPair<V4> cx{gather([](const TLane& l) { return l.dcx.hi; }),
                               gather([](const TLane& l) { return l.dcx.lo; })};
            const TPair<V4> cy{gather([](const TLane& l) { return l.dcy.hi; }),
                               gather([](const TLane& l) { return l.dcy.lo; })};
            V4 e = gather([](const TLane& l) { return l.e; });
            const V4 cst = gather([](const TLane& l) { return l.constant; });
            std::int32_t done = 0;
            for (; done < run; ++done) {
                TPair<V4> wx, wy;
                V4 a;
                LoadPairRef(d, v[0].m + done, v[1].m + done, v[2].m + done, v[3].m + done, wx, wy, a);
                TPair<V4> dx{dxh, dxl}, dy{dyh, dyl};
                // (m < M and n < limit for every lane here, by `run`)
                V4 dAbs;
                const M4 near = TPairStage::Near<V4, M4>(dx, dy, e, a, dAbs);
                if (AllSet(near)) {
                    TPairStage::NearAdvance<V4>(dx, dy, e, wx, wy, a, dAbs, cx, cy, cst);
                } else {
                    const TPair<V4> zx = Add(wx, dx), zy = Add(wy, dy);
                    const V4 s = zx.hi * zx.hi + zy.hi * zy.hi;
                    M4 quick = (s < 90) & (e <= TPairStage::eQuick);
                    if (!d.Faults.noRebase) quick &= ~(s < dx.hi * dx.hi + dy.hi * dy.hi);
                    if (!AllSet(quick | near)) break;
                    if (AnySet(near)) {
                        // each lane its own kind of step, as Step takes it
                        TPair<V4> nx = dx, ny = dy;
                        V4 ne = e;
                        TPairStage::NearAdvance<V4>(nx, ny, ne, wx, wy, a, dAbs, cx, cy, cst);
                        TPairStage::Advance<V4>(dx, dy, e, wx, wy, zx, a, s, cx, cy, cst);
                        dx = {Select(near, nx.hi, dx.hi), Select(near, nx.lo, dx.lo)};
                        dy = {Select(near, ny.hi, dy.hi), Select(near, ny.lo, dy.lo)};
                        e = Select(near, ne, e);
                    } else {
                        TPairStage::Advance<V4>(dx, dy, e, wx, wy, zx, a, s, cx, cy, cst);
                    }
                }
                dxh = dx.hi;
                dxl = dx.lo;
                dyh = dy.hi;
                dyl = dy.lo;
            }
            for (int k = 0; k < kLanes; ++k) {
                TLane& l = lanes[k];
                if (l.point < 0) continue;
                l.dx = {dxh[k], dxl[k]};
                l.dy = {dyh[k], dyl[k]};
                l.e = e[k];
                l.m += done;
                l.n += done;
            }
            stepAll();
        }
    }
    while (busy > 0) stepAll();
}

// (No point starts once `stop` is set.)
__attribute__((target("avx2,fma"))) void RunPairsWide(const TPairStage& st, const int* points, int count, size_t row,
                                                   std::int32_t* out, const std::atomic<bool>* stop,
                                                   const TPairStage::TLane* resume = nullptr) {
    RunPairs<true>(st, points, count, row, out, stop, resume);
}

void RunPairsNarrow(const TPairStage& st, const int* points, int count, size_t row, std::int32_t* out,
                    const std::atomic<bool>* stop, const TPairStage::TLane* resume = nullptr) {
    RunPairs<false>(st, points, count, row, out, stop, resume);
}

}  // namespace

// ---- the skipping stage --------------------------------------------------------
//
// Each point by perturbation as in TPerturbation (in double where the step
// allows it, else in 80-bit), but wherever its state lies in the disc of a
// run of the table (deep_skip.h) that starts at its index, the run takes it
// on 2^k iterations at once: its tests there are inside by the run's claim,
// its new offset is A delta + B dc in 80-bit, and its bound the one in the
// argument of deep_skip.cpp. Where no linear run reaches the state, a
// series run may (deep_series.h: the pass in 80-bit tries them). Runs start
// at the indices 1 + 16 j; elsewhere, and where no run's disc holds the
// state, the point takes Step's one iteration (its test, its rebasing). A
// point whose bound no longer decides a test is left to the other stages,
// which start it again.




// The offset of a lane as 80-bit numbers, and back: in double (its rounding
// to double, and a subnormal read as 0, go to the bound), in 80-bit as it is.
inline Extended ToX(double v) { return v; }
inline Extended ToX(Extended v) { return v; }
inline Extended AbsX(double v) { return std::fabs(v); }
inline Extended AbsX(Extended v) { return std::fabs(v); }
inline Extended FromX(Extended x, double& v) {
    v = static_cast<double>(x);
    return 0x1p-53L * std::fabs(x) * (1 + 0x1p-60L) + 0x1p-1021L;
}
inline Extended FromX(Extended x, Extended& v) {
    v = x;
    return 0;
}
// The bound back in the stage's format, rounded up.
inline void BoundFromX(Extended f, double& e) {
    const double up = static_cast<double>(f * (1 + 0x1p-52L) + 0x1p-1000L);
    e = std::isfinite(up) ? up : std::numeric_limits<double>::infinity();
}
inline void BoundFromX(Extended f, Extended& e) { e = f; }

// kFused: the double stage's steps with fused multiply-adds (1) or without
// (0), inlined; -1 as the stage chooses (Step).
template <typename TStage, int kFused = -1>
struct TSkipping {
    using TLane = typename TStage::TLane;
    static constexpr std::int32_t kGoOn = TStage::kGoOn;
    static constexpr std::int32_t kHandOver = -3;

    const TDeepFrameData& d;
    const TStage& st;
    const TSkipTable& table;
    size_t row;
    // Points that find no run at an index where runs start go into
    // handed[point] and onto `rest`, for the vector loops to go on with
    // (handOver false: they stay).
    TLane* handed = nullptr;
    std::vector<int>* rest = nullptr;
    bool handOver = false;
    int share = 0;  // TSkipTable::kShares
    // where set, the series runs are tried where no linear run fits
    const TSeriesTable* series = nullptr;

    // One lane's turn: a run where one fits, else Step. Returns Step's result
    // (kGoOn after a run), or kHandOver.
    VORLUNE_INLINE std::int32_t Turn(TLane& l, Extended dBound, TDeepStageCounts& stages) const {
        if (l.m >= 1 && ((l.m - 1) & 15) == 0 && l.n < d.Limit) {
            const Extended dx = ToX(l.dx), dy = ToX(l.dy), e = l.e;
            const Extended dAbs = AbsX(l.dx) + AbsX(l.dy);
            const Extended t = (dAbs + e) * (1 + 0x1p-62L);
            // the state a run took it to, and the run's steps
            const auto took = [&](const TSkipState& next, int level) {
                const Extended lost = FromX(next.dx, l.dx) + FromX(next.dy, l.dy);
                BoundFromX((next.e + lost) * (1 + 0x1p-60L), l.e);
                const std::int32_t steps = std::int32_t{1} << level;
                l.m += steps;
                l.n += steps;
                stages.skipped += steps;
                return steps;
            };
            const Extended cx = d.DcRX[static_cast<size_t>(l.point)], cy = d.DcIX[row];
            int level = 0;
            if (const TSkipEntry* run = table.Find(l.m, d.Limit - l.n, t, share, &level)) {
                took(TakeRun(*run, {dx, dy, e}, cx, cy, dBound), level);
                return kGoOn;
            }
            if (series) {
                if (const TSeriesRun* run = series->Find(l.m, d.Limit - l.n, t, share, &level)) {
                    stages.series += took(TakeSeries(*run, {dx, dy, e}, cx, cy, dBound), level);
                    return kGoOn;
                }
            }
            // no run here: the rest of the orbit step by step, where the
            // vectors take it far faster
            if (handOver) return kHandOver;
        }
        ++stages.stepped;
        if constexpr (kFused >= 0) {
            return st.template StepWith<kFused == 1>(l);
        } else {
            return st.Step(l);
        }
    }

    // The points (columns) in `points`: their counts or kUndecided into out.
    VORLUNE_INLINE void Run(const int* points, int count, std::int32_t* out, TDeepStageCounts& stages,
             const std::atomic<bool>* stop) const {
        constexpr int kLanes = 4;
        TLane lanes[kLanes];
        Extended dBound[kLanes];
        int next = 0, busy = 0;
        const auto start = [&](int k) {
            const int p = points[next++];
            const size_t c = static_cast<size_t>(p);
            if constexpr (std::is_same_v<TStage, TDoubleStage>) {
                st.Start(lanes[k], p, d.DcR[c], d.DcI[row]);
            } else {
                st.Start(lanes[k], p, d.DcRX[c], d.DcIX[row]);
            }
            // |dc| <= |dcx| + |dcy| of the offset as held in 80-bit, less than 2^-63 away
            dBound[k] = (std::fabs(d.DcRX[c]) + std::fabs(d.DcIX[row])) * (1 + 0x1p-62L);
        };
        const auto more = [&]() { return next < count && !StopSet(stop); };
        for (int k = 0; k < kLanes; ++k) {
            lanes[k].point = -1;
            if (more()) {
                start(k);
                ++busy;
            }
        }
        while (busy > 0) {
            for (int k = 0; k < kLanes; ++k) {
                TLane& l = lanes[k];
                if (l.point < 0) continue;
                const std::int32_t result = Turn(l, dBound[k], stages);
                if (result == kGoOn) continue;
                if (result == kHandOver) {
                    handed[l.point] = l;
                    rest->push_back(l.point);
                    out[l.point] = kUndecided;
                } else {
                    out[l.point] = result;
                    if (result == kUndecided) stages.leftAt += l.n;
                }
                if (more()) {
                    start(k);
                } else {
                    l.point = -1;
                    --busy;
                }
            }
        }
    }
};

// The first pass with the double stage's steps inlined, fused (1) or not (0).
template <int kFused>
VORLUNE_INLINE void RunSkippingAs(const TSkipping<TDoubleStage>& like, const int* points, int count, std::int32_t* out,
                                  TDeepStageCounts& stages, const std::atomic<bool>* stop) {
    TSkipping<TDoubleStage, kFused> as{like.d, like.st, like.table, like.row};
    as.handed = like.handed;
    as.rest = like.rest;
    as.handOver = like.handOver;
    as.share = like.share;
    as.series = like.series;
    as.Run(points, count, out, stages, stop);
}
// (compiled for the fused multiply-adds)
__attribute__((target("avx2,fma"))) void RunSkippingFused(const TSkipping<TDoubleStage>& like, const int* points,
                                                          int count, std::int32_t* out, TDeepStageCounts& stages,
                                                          const std::atomic<bool>* stop) {
    RunSkippingAs<1>(like, points, count, out, stages, stop);
}

// The points of a row through the stages: skipping (where its table is),
// double (where the step allows), 80-bit, the definition.
//
// The double stage goes through the row in pieces (in vectors, point by
// point), with a look at the stop flag before each; the points it leaves are gathered over the whole row, so
// that the later stages have enough of them to fill their four lanes. Every
// stage starts no point once the flag is set, and the row then gives up.
bool RowCounts(const TDeepFrameData& d, int row, const int* points, int count, std::int32_t* counts,
               TDeepStageCounts& stages, const std::atomic<bool>* stop = nullptr) {
    constexpr int kPiece = 64;
    const size_t i = static_cast<size_t>(row);
    std::vector<int> open(points, points + count);
    const int first = d.Faults.firstStage;
    if (d.Skip && first <= 0) {
        // the iterations of points handed over at from(p): stepped where the
        // stage they went on in decided them, else left
        const auto tally = [&](const std::vector<int>& handedPoints, auto from) {
            for (int p : handedPoints) {
                if (counts[p] == kUndecided) {
                    stages.leftAt += from(p);
                } else {
                    stages.stepped += counts[p] - from(p);
                }
            }
        };
        // In double where the step allows it, its points handed over to the
        // vectors once no run fits; else in 80-bit. What it leaves goes to
        // the precise stages from the start (the double stage would leave
        // them too).
        if (d.DoubleStage) {
            const TFlushSubnormals flush;
            const TDoubleStage stage(d.R->Ref.data(), d.R->RefEnd, d.Limit, d.KappaD, d.U3QD, d.Faults);
            const bool wide = HasWideVectors() && !d.Faults.narrow && (!stage.fused || HasFusedMultiplyAdd());
            std::vector<TDoubleStage::TLane> handed(wide ? static_cast<size_t>(d.Width) : 0);
            std::vector<int> rest;
            TSkipping<TDoubleStage> skipping{d, stage, *d.Skip, i};
            if (d.Faults.seriesInFirstPass) skipping.series = d.Skip->Series(stop);
            if (wide) {
                skipping.handed = handed.data();
                skipping.rest = &rest;
                skipping.handOver = true;
            }
            if (stage.fused && HasFusedMultiplyAdd()) {
                RunSkippingFused(skipping, points, count, counts, stages, stop);
            } else if (!stage.fused) {
                RunSkippingAs<0>(skipping, points, count, counts, stages, stop);
            } else {
                skipping.Run(points, count, counts, stages, stop);
            }
            if (!rest.empty() && !StopSet(stop)) {
                RunDoubleWide(stage, rest.data(), static_cast<int>(rest.size()), d.DcR.data(), d.DcI[i], counts, stop,
                              handed.data());
                tally(rest, [&](int p) { return handed[static_cast<size_t>(p)].n; });
            }
            if (StopSet(stop)) return false;
            // What double left, again from the start in 80-bit with runs that
            // lose less (TSkipTable::kShares): the runs, then on in
            // double-double from where no run fits.
            std::erase_if(open, [&](int p) { return counts[p] != kUndecided; });
            for (int share = 1; share < TSkipTable::kPasses && !open.empty(); ++share) {
                const TPerturbation<TExtendedKinds, TRefPointX> precise(d.R->RefX.data(), d.R->RefEnd, d.Limit, d.KappaX,
                                                                        d.U3QX, d.Faults);
                using TAgain = TSkipping<TPerturbation<TExtendedKinds, TRefPointX>>;
                std::vector<TAgain::TLane> handedX(d.PairStage ? static_cast<size_t>(d.Width) : 0);
                std::vector<int> restX;
                TAgain again{d, precise, *d.Skip, i};
                again.share = share;
                // where the linear runs no longer reach, the series runs
                again.series = d.Skip->Series(stop);
                if (d.PairStage) {
                    // once no run fits, on in double-double from where it is
                    again.handed = handedX.data();
                    again.rest = &restX;
                    again.handOver = true;
                }
                again.Run(open.data(), static_cast<int>(open.size()), counts, stages, stop);
                if (!restX.empty() && !StopSet(stop)) {
                    const TPairStage pairs(d);
                    std::vector<TPairStage::TLane> resume(static_cast<size_t>(d.Width));
                    for (int p : restX) {
                        const TAgain::TLane& x = handedX[static_cast<size_t>(p)];
                        TPairStage::TLane& l = resume[static_cast<size_t>(p)];
                        pairs.Start(l, p, i);
                        // the 64 bits of an 80-bit offset as a pair exactly (53
                        // and 11); a subnormal low part read as 0 loses 2^-1022
                        l.dx.hi = static_cast<double>(x.dx);
                        l.dx.lo = static_cast<double>(x.dx - static_cast<Extended>(l.dx.hi));
                        l.dy.hi = static_cast<double>(x.dy);
                        l.dy.lo = static_cast<double>(x.dy - static_cast<Extended>(l.dy.hi));
                        BoundFromX((x.e + 0x1p-1021L) * (1 + 0x1p-60L), l.e);
                        l.m = x.m;
                        l.n = x.n;
                    }
                    if (HasWideVectors() && HasFusedMultiplyAdd() && !d.Faults.narrow) {
                        RunPairsWide(pairs, restX.data(), static_cast<int>(restX.size()), i, counts, stop, resume.data());
                    } else {
                        RunPairsNarrow(pairs, restX.data(), static_cast<int>(restX.size()), i, counts, stop, resume.data());
                    }
                    tally(restX, [&](int p) { return handedX[static_cast<size_t>(p)].n; });
                }
                if (StopSet(stop)) return false;
                std::erase_if(open, [&](int p) { return counts[p] != kUndecided; });
            }
        } else {
            const TPerturbation<TExtendedKinds, TRefPointX> stage(d.R->RefX.data(), d.R->RefEnd, d.Limit, d.KappaX, d.U3QX,
                                                                  d.Faults);
            // (its steps are scalar and slow: the series runs pay here)
            TSkipping<TPerturbation<TExtendedKinds, TRefPointX>> skipping{d, stage, *d.Skip, i};
            skipping.series = d.Skip->Series(stop);
            skipping.Run(points, count, counts, stages, stop);
        }
        if (StopSet(stop)) return false;
        std::erase_if(open, [&](int p) { return counts[p] != kUndecided; });
        stages.points[4] += count - static_cast<std::int64_t>(open.size());
    }
    if (d.DoubleStage && first <= 0 && !open.empty() && !d.Skip) {
        const TFlushSubnormals flush;
        TDoubleStage stage(d.R->Ref.data(), d.R->RefEnd, d.Limit, d.KappaD, d.U3QD, d.Faults);
        stage.lanes = &stages.lanes;
        if (HasWideVectors() && !d.Faults.narrow) {
            // the whole row at once (fewer lanes left idle at its end); no
            // point starts once the flag is set
            RunDoubleWide(stage, open.data(), static_cast<int>(open.size()), d.DcR.data(), d.DcI[i], counts, stop);
        } else {
            for (size_t start = 0; start < open.size(); start += kPiece) {
                if (stop && stop->load(std::memory_order_relaxed)) return false;
                const int n = static_cast<int>(std::min<size_t>(kPiece, open.size() - start));
                stage.Run(open.data() + start, n, d.DcR.data(), d.DcI[i], counts);
            }
        }
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        const size_t before = open.size();
        std::erase_if(open, [&](int p) { return counts[p] != kUndecided; });
        stages.points[0] += static_cast<std::int64_t>(before - open.size());
    }
    if (stop && stop->load(std::memory_order_relaxed)) return false;
    // After double the pairs where they run (as precise as 80-bit and more,
    // and, four at once, faster), else 80-bit; firstStage 1 makes 80-bit
    // run first.
    const bool pairs = d.PairStage && first != 3;
    const auto extended = [&]() {
        const size_t before = open.size();
        const TPerturbation<TExtendedKinds, TRefPointX> stage(d.R->RefX.data(), d.R->RefEnd, d.Limit, d.KappaX, d.U3QX,
                                                              d.Faults);
        stage.RunUntil(open.data(), static_cast<int>(open.size()), d.DcRX.data(), d.DcIX[i], counts, stop);
        if (StopSet(stop)) return false;
        std::erase_if(open, [&](int p) { return counts[p] != kUndecided; });
        stages.points[1] += static_cast<std::int64_t>(before - open.size());
        return true;
    };
    if ((first == 1 || (!pairs && first <= 1)) && !extended()) return false;
    if (pairs) {
        const TFlushSubnormals flush;
        const size_t left = open.size();
        TPairStage stage(d);
        stage.lanes = &stages.lanes;
        if (HasWideVectors() && HasFusedMultiplyAdd() && !d.Faults.narrow) {
            RunPairsWide(stage, open.data(), static_cast<int>(open.size()), i, counts, stop);
        } else {
            RunPairsNarrow(stage, open.data(), static_cast<int>(open.size()), i, counts, stop);
        }
        if (StopSet(stop)) return false;
        std::erase_if(open, [&](int p) { return counts[p] != kUndecided; });
        stages.points[2] += static_cast<std::int64_t>(left - open.size());
    }
    for (int p : open) {
        if (StopSet(stop)) return false;
        counts[p] = DefinitionCount(d.ColumnR[static_cast<size_t>(p)], d.RowI[i], d.Q, d.Limit);
    }
    stages.points[3] += static_cast<std::int64_t>(open.size());
    return true;
}

}  // namespace

TDeepPairStep DeepPairStep(const TDeepFrame& frame, std::int32_t m, int column, int row, const double dx[2],
                           const double dy[2], double e) {
    const TDeepFrameData& d = frame.Data();
    TDeepPairStep out;
    if (!d.R || !d.PairStage || m < 0 || m >= d.R->RefEnd || column < 0 || column >= d.Width || row < 0 ||
        row >= d.Height) {
        return out;
    }
    const TFlushSubnormals flush;
    const TPairStage st(d);
    TPairStage::TLane l;
    st.Start(l, column, static_cast<size_t>(row));
    l.dx = {dx[0], dx[1]};
    l.dy = {dy[0], dy[1]};
    l.e = e;
    l.m = l.n = m;
    double dAbs;
    out.ran = true;
    out.near = TPairStage::Near<double, bool>(l.dx, l.dy, e, Ua(d.R->Ref[static_cast<size_t>(m)]) * 0x1p53, dAbs);
    out.dcx[0] = l.dcx.hi;
    out.dcx[1] = l.dcx.lo;
    out.dcy[0] = l.dcy.hi;
    out.dcy[1] = l.dcy.lo;
    out.result = st.Step(l);
    out.dx[0] = l.dx.hi;
    out.dx[1] = l.dx.lo;
    out.dy[0] = l.dy.hi;
    out.dy[1] = l.dy.lo;
    out.e = l.e;
    return out;
}

bool CalcDeepRowCounts(const TDeepFrame& frame, int row, std::int32_t* counts, TDeepStageCounts* stages,
                       const std::atomic<bool>* stop) {
    const TDeepFrameData& d = frame.Data();
    if (d.Stopped) return false;
    TDeepStageCounts local;
    std::vector<int> points(static_cast<size_t>(d.Width));
    for (int j = 0; j < d.Width; ++j) points[static_cast<size_t>(j)] = j;
    if (!RowCounts(d, row, points.data(), d.Width, counts, local, stop)) return false;
    if (stages) stages->Add(local);
    return true;
}

std::uint8_t DeepLevel(std::int32_t count, std::int32_t base, std::int32_t limit) {
    if (count >= limit) return 255;
    if (count <= base) return 0;
    return static_cast<std::uint8_t>((static_cast<std::int64_t>(count - base) * 255) / (limit - base));
}

std::int32_t DeepLevelBase(const TDeepPlace& place, std::int32_t limit, const std::atomic<bool>* stop) {
    const TDeepFrame frame(place, kMapWidth, kMapHeight, limit, {}, stop);
    return DeepLevelBase(frame, stop);
}

std::int32_t DeepLevelBase(const TDeepFrame& frame, const std::atomic<bool>* stop) {
    if (frame.Stopped() || frame.Width() != kMapWidth || frame.Height() != kMapHeight) return -1;
    std::int32_t base = frame.Limit();
    std::vector<std::int32_t> counts(kMapWidth);
    for (int row : {0, kMapHeight - 1}) {
        if (!CalcDeepRowCounts(frame, row, counts.data(), nullptr, stop)) return -1;
        for (std::int32_t c : counts) base = std::min(base, c);
    }
    for (int row = 1; row < kMapHeight - 1; ++row) {
        const int columns[] = {0, kMapWidth - 1};
        TDeepStageCounts unused;
        if (!RowCounts(frame.Data(), row, columns, 2, counts.data(), unused, stop)) return -1;
        base = std::min({base, counts[0], counts[kMapWidth - 1]});
    }
    return base;
}

}  // namespace vorlune
