#include "render/escape_screen.h"

#include <cmath>
#include <cstring>

namespace vorlune {

// The argument.
//
// CalcPixel iterates X' = ((X * X) - (Y * Y)) + cr, Y' = ((X * 2) * Y) + ci,
// every operation rounded to the extended format (u_e = 2^-64), and after
// iteration n tests S_n = (X * X) + (Y * Y) >= 100 on the new state; its count
// is the first n whose test holds, or the limit if that comes first.
//
// The screen runs the same formulas in double (u_d = 2^-53) on x, y, from
// crd and cid, the coordinates rounded to double, and carries e_n with
// |z_n - Z_n| <= e_n, where z = x + iy and Z = X + iY: a distance in the
// plane, so that a step multiplies it by no more than 2|z| (a bound on each
// coordinate alone would grow by |x| + |y|, up to 1.41 times as much, and
// over hundreds of iterations that is the difference between a bound of use
// and none). Let r = |z| + e: then |Z| <= r, and x^2 + y^2, |x^2 - y^2| and
// 2|xy| are all at most |z|^2 <= r^2. Since z^2 - Z^2 = (z - Z)(z + Z),
//
//   |(z^2 + c) - (Z^2 + c)| <= e (2|z| + e) <= 2 e r.
//
// To that add the roundings. For x': the two squares' in double at most
// u_d r^2 together, the difference's u_d r^2, the sum's u_d (r^2 + |cr|), and
// |crd - cr| <= u_d |cr|; in extended u_e (3 r^2 + |cr|) the same way. For
// y' (the doubling is exact): u_d (2 r^2 + 2 |ci|) and u_e (2 r^2 + |ci|).
// The distance in the plane is at most the sum of the two coordinates'
// errors, and that sum, u_d (5 r^2 + 2 |cr| + 2 |ci|), with the extended
// ones (2^-11 of that) and the second-order terms, is below 5/8 of
// 2^-50 (r^2 + |cr| + |ci|), so
//
//   e' = 2 e r + 2^-50 (r^2 + |cr| + |ci|)
//
// bounds |z' - Z'|. The tests differ by at most B = 2 e r + 2^-50 r^2, with r
// taken on the new state: | |z|^2 - |Z|^2 | = (|z| + |Z|) | |z| - |Z| | <=
// (2|z| + e) e, and the three roundings of each test (two squares and their
// sum) come to at most 2 u_d r^2 and 2 u_e r^2.
//
// |z| itself is taken from s = x*x + y*y as sqrt(s) + 2^-510: the roundings
// of s and of the root make it at most 3 u_d short in relative terms, and a
// square below the normal range (where x or y is below 2^-511) loses at most
// 2^-1074, covered by the 2^-510. The bounds are computed in double from
// non-negative terms a few operations deep, as b = (2e + 2^-50 r) r and
// e' = b + 2^-50 (|cr| + |ci|): a factor 1 + 2^-39 in their constants covers
// their roundings and those relative shortfalls, and 2^-1000 added to each
// e' any underflow in them or in the orbit's own operations (where b alone
// is short by as little, the margin below covers it). A test counts as decided only
// when s - B >= 100 + m or s + B < 100 - m, the margin m = 2^-45 above the
// rounding of s - B and s + B near 100.
//
// So when the screen's tests at 1 .. n-1 all say "stays" and its test at n
// says "escapes", CalcPixel's count is n; when they all say "stays" up to
// the limit, it is the limit. An undecided test, or the end of the
// iterations the point is followed for, leaves it to the exact iteration.

namespace {

constexpr int kLanes = 16;
using Vec = double __attribute__((vector_size(kLanes * sizeof(double))));
using Mask = long long __attribute__((vector_size(kLanes * sizeof(long long))));  // a lane's bits

// What the screen says of a point.
constexpr std::int32_t kNotProven = -1;  // followed as far as it was to be, still inside
constexpr std::int32_t kUndecided = -2;  // a test too near the boundary for the bound

// The points to screen, one entry each, padded to whole blocks of kLanes:
// c, the part of every e that c makes (2^-50 (|cr| + |ci|), rounded up, and
// 2^-1000), how far to follow it, and where the first pass left its orbit.
struct TScreenPoints {
    std::vector<double> cr, cTerm, last;
    std::vector<double> x, y, xx, yy, e, b, n;
    std::vector<int> more;  // the points to follow beyond the first pass
    std::vector<std::int32_t> found;

    void Resize(size_t m) {
        const size_t padded = (m + kLanes - 1) / kLanes * kLanes;
        for (std::vector<double>* v : {&cr, &cTerm, &last, &x, &y, &xx, &yy, &e, &b, &n}) v->resize(padded);
        more.reserve(padded);
        found.resize(padded);
    }
};

// The bounds' constants carry the factor 1 + 2^-39, which covers the
// roundings of b and of the sum that makes the next e (and the relative
// shortfalls of the root) many times over.
constexpr double kRound2 = 1 + 0x1p-39;
constexpr double kTwiceRounded = 2 * kRound2;
constexpr double kUnitRounded = 0x1p-50 * kRound2;
constexpr double kTiny = 0x1p-1000;
constexpr double kMargin = 0x1p-45;

// One iteration of every lane: the orbit (x, y) after n iterations, its
// squares, the bound e and the test's bound b, from c's lane values; s is
// the new test's x*x + y*y. While a lane is followed its s + b stays below
// 100, so every value stays finite.
#define VORLUNE_SCREEN_STEP                                                   \
    {                                                                         \
        const Vec ny = (x * 2) * y + ci;                                      \
        const Vec nx = (xx - yy) + cr;                                        \
        e = b + cTerm;                                                        \
        x = nx;                                                               \
        y = ny;                                                               \
        n = n + 1;                                                            \
        xx = x * x;                                                           \
        yy = y * y;                                                           \
        s = xx + yy;                                                          \
        Vec root;                                                             \
        for (int k = 0; k < kLanes; ++k) root[k] = __builtin_sqrt(s[k]);      \
        const Vec r = (root + 0x1p-510) + e;                                  \
        b = (e * kTwiceRounded + r * kUnitRounded) * r;                       \
    }

// A lane's bits all set where the difference is non-negative (its sign bit
// clear): comparisons of whole vectors this wide would be taken apart into
// scalar ones.
inline Mask NotNegative(const Vec& v) { return ~((Mask)v >> 63); }

inline bool AnyLane(const Mask& m) {
    long long lanes[kLanes];
    std::memcpy(lanes, &m, sizeof lanes);
    long long any = 0;
    for (const long long lane : lanes) any |= lane;
    return any != 0;
}

// Screens the m points of `p`, and sets p.found[i] to the proven count,
// kNotProven or kUndecided. First in blocks of kLanes, in order, for up to
// kScreenIterations: most points are decided by then, and a block costs
// next to nothing to start. The points to be followed further are then
// taken kLanes at a time from where the first pass left them: a lane whose
// point is decided takes the next one at once, so the lanes stay busy
// however long the points take. Built for the wider vector units as well;
// the processor's own is chosen when the program starts.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void ScreenStream(TScreenPoints& p, int m,
                                                                                     double cid, int limit) {
    const Vec ci = cid - Vec{};
    const Vec ceiling = static_cast<double>(limit) - Vec{};
    const Vec notProven = static_cast<double>(kNotProven) - Vec{};
    const Vec undecided = static_cast<double>(kUndecided) - Vec{};
    const int first = kScreenIterations < limit ? kScreenIterations : limit;
    p.more.clear();
    for (int start = 0; start < m; start += kLanes) {
        const size_t at = static_cast<size_t>(start);
        Vec cr, cTerm, last;
        std::memcpy(&cr, &p.cr[at], sizeof cr);
        std::memcpy(&cTerm, &p.cTerm[at], sizeof cTerm);
        std::memcpy(&last, &p.last[at], sizeof last);
        Vec x{}, y{}, xx{}, yy{}, e{}, b{}, n{}, s, result = notProven;
        Mask open = Mask{} - 1;
        for (int i = 0; i < first; ++i) {
            VORLUNE_SCREEN_STEP
            // Done now: at the limit (the loop stops whatever the test
            // says), with s + b >= 100 - m (decided to escape if s - b >=
            // 100 + m, else undecided), or at the end of its reach.
            const Mask atLimit = NotNegative(n - ceiling);
            const Mask stops = NotNegative((s + b) - (100 - kMargin));
            const Mask escapes = NotNegative((s - b) - (100 + kMargin));
            const Mask now = open & (atLimit | stops | NotNegative(n - last));
            const Mask value = (atLimit & (Mask)ceiling) |
                               (~atLimit & ((escapes & (Mask)n) |
                                            (~escapes & ((stops & (Mask)undecided) | (~stops & (Mask)notProven)))));
            result = (Vec)((now & value) | (~now & (Mask)result));
            open = open & ~now;
            if (!AnyLane(open)) break;
        }
        std::memcpy(&p.x[at], &x, sizeof x);
        std::memcpy(&p.y[at], &y, sizeof y);
        std::memcpy(&p.xx[at], &xx, sizeof xx);
        std::memcpy(&p.yy[at], &yy, sizeof yy);
        std::memcpy(&p.e[at], &e, sizeof e);
        std::memcpy(&p.b[at], &b, sizeof b);
        std::memcpy(&p.n[at], &n, sizeof n);
        double results[kLanes];
        long long stillOpen[kLanes];
        std::memcpy(results, &result, sizeof results);
        std::memcpy(stillOpen, &open, sizeof stillOpen);
        for (int k = 0; k < kLanes && start + k < m; ++k) {
            if (stillOpen[k] != 0) {
                p.more.push_back(start + k);
            } else {
                p.found[at + static_cast<size_t>(k)] = static_cast<std::int32_t>(results[k]);
            }
        }
    }

    // The points followed further, from where the first pass left them.
    constexpr double kIdle = -0x1p60;  // the count of a lane without a point: never reaches anything
    Vec x{}, y{}, xx{}, yy{}, e{}, b{}, n = kIdle - Vec{}, cr{}, cTerm{}, last = -kIdle - Vec{};
    int point[kLanes];
    bool free[kLanes];  // lanes to fill
    for (int k = 0; k < kLanes; ++k) free[k] = true;
    size_t next = 0;
    int busy = 0;
    for (;;) {
        for (int k = 0; k < kLanes; ++k) {
            if (!free[k]) continue;
            free[k] = false;
            if (next < p.more.size()) {
                const int i = p.more[next++];
                const size_t at = static_cast<size_t>(i);
                point[k] = i;
                x[k] = p.x[at];
                y[k] = p.y[at];
                xx[k] = p.xx[at];
                yy[k] = p.yy[at];
                e[k] = p.e[at];
                b[k] = p.b[at];
                n[k] = p.n[at];
                cr[k] = p.cr[at];
                cTerm[k] = p.cTerm[at];
                last[k] = p.last[at];
                ++busy;
            } else {
                point[k] = -1;
                x[k] = y[k] = xx[k] = yy[k] = e[k] = b[k] = cr[k] = cTerm[k] = 0;
                n[k] = kIdle;
                last[k] = -kIdle;
            }
        }
        if (busy == 0) break;
        static_assert(kScreenLanesLeftAlone <= kLanes / 4);
        if (next >= p.more.size() && busy <= kScreenLanesLeftAlone) {
            // The last few points would keep the whole vector going for
            // them alone, at more than an x87 iteration's cost each: they
            // are left to the exact iteration.
            for (int k = 0; k < kLanes; ++k) {
                if (point[k] >= 0) p.found[static_cast<size_t>(point[k])] = kNotProven;
            }
            break;
        }
        Vec s;
        for (;;) {
            VORLUNE_SCREEN_STEP
            // Whether any lane may be done: at the end of its point's reach
            // (or the limit), or with s + b >= 100 - m, which both a decided
            // escape and an undecided test imply. The lanes are looked at
            // one by one below.
            if (AnyLane(NotNegative((s + b) - (100 - kMargin)) | NotNegative(n - last))) break;
        }
        // The same tests lane by lane: at the limit the loop stops whatever
        // the test says; otherwise an escape decided, an undecided test, or
        // the end of the point's reach.
        double sk[kLanes], bk[kLanes], nk[kLanes], lastk[kLanes];
        std::memcpy(sk, &s, sizeof sk);
        std::memcpy(bk, &b, sizeof bk);
        std::memcpy(nk, &n, sizeof nk);
        std::memcpy(lastk, &last, sizeof lastk);
        for (int k = 0; k < kLanes; ++k) {
            if (point[k] < 0) continue;
            const int count = static_cast<int>(nk[k]);
            std::int32_t result;
            if (count >= limit) {
                result = limit;
            } else if (sk[k] - bk[k] >= 100 + kMargin) {
                result = count;
            } else if (!(sk[k] + bk[k] < 100 - kMargin)) {
                result = kUndecided;
            } else if (nk[k] >= lastk[k]) {
                result = kNotProven;
            } else {
                continue;
            }
            p.found[static_cast<size_t>(point[k])] = result;
            free[k] = true;
            --busy;
        }
    }
}

#undef VORLUNE_SCREEN_STEP

// Inside the main cardioid or the period-2 disc, a little way in from their
// edges: such a point never escapes.
bool DeepInside(double cr, double ci) {
    const double q = (cr - 0.25) * (cr - 0.25) + ci * ci;
    return q * (q + (cr - 0.25)) < 0.25 * ci * ci * 0.999 || (cr + 1) * (cr + 1) + ci * ci < 0.0625 * 0.999;
}

}  // namespace

int ScreenEscapes(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, const std::int32_t* reach,
                  std::int32_t* counts, int* rest, std::uint8_t* undecided) {
    const double cid = static_cast<double>(ci);
    const double ciAbs = std::fabs(cid);
    // Coordinates not finite, or of 2^100 or more in size (beyond the double
    // range among them), are left alone: the first test's squares are finite.
    const bool ciUsable = std::isfinite(cid) && ciAbs < 0x1p100 && limit > 0;
    static thread_local TScreenPoints points;
    static thread_local std::vector<int> column;
    if (column.size() < static_cast<size_t>(n)) column.resize(static_cast<size_t>(n));
    points.Resize(static_cast<size_t>(n));
    size_t m = 0;
    for (int j = 0; ciUsable && j < n; ++j) {
        const double r = static_cast<double>(cr[j]);
        const int until = reach[j] < limit ? reach[j] : limit;
        if (until <= 0 || !std::isfinite(r) || std::fabs(r) >= 0x1p100) continue;
        points.cr[m] = r;
        points.cTerm[m] = 0x1p-50 * (std::fabs(r) + ciAbs) * kRound2 + kTiny;
        points.last[m] = until;
        column[m] = j;
        ++m;
    }
    // The rest of the last block: points that end at once.
    for (size_t k = m; k < points.cr.size(); ++k) points.cr[k] = points.cTerm[k] = points.last[k] = 0;
    if (m > 0) ScreenStream(points, static_cast<int>(m), cid, limit);
    int listed = 0;
    for (int j = 0, i = 0; j < n; ++j) {
        const bool screened = static_cast<size_t>(i) < m && column[static_cast<size_t>(i)] == j;
        const std::int32_t result = screened ? points.found[static_cast<size_t>(i++)] : kNotProven;
        if (result >= 0) {
            counts[j] = result;
        } else {
            rest[listed++] = j;
        }
        if (undecided) undecided[j] = result == kUndecided;
    }
    return listed;
}

bool TScreenGuide::Follows(const Extended* cr, int n, std::uint16_t limit) const {
    return FLearnt && n > 0 && FN == n && FLimit == limit && FFirst == cr[0];
}

void TScreenGuide::Plan(const Extended* cr, int n, const Extended& ci, std::uint16_t limit) {
    const bool known = Follows(cr, n, limit);
    const size_t size = static_cast<size_t>(n);
    if (!known) {
        FN = n;
        FLimit = limit;
        FFirst = n > 0 ? cr[0] : 0;
        FMisses.assign(size, 0);
        FWait.assign(size, 0);
    }
    FLearnt = false;
    FReach.resize(size);
    FUndecided.assign(size, 0);
    const int first = kScreenIterations < limit ? kScreenIterations : limit;
    const double cid = static_cast<double>(ci);
    for (size_t j = 0; j < size; ++j) {
        int until = first;
        if (FWait[j] > 0) {
            --FWait[j];
        } else if (known) {
            // Under a point of the set: most likely one too, and not worth
            // following; under one that escaped, four times as far and a little.
            const std::int32_t above = FAbove[j];
            until = above >= limit ? 0 : above * 4 + 64 < limit ? above * 4 + 64 : limit;
            if (until < first && above < limit) until = first;
        }
        if (until > 0 && limit > first && DeepInside(static_cast<double>(cr[j]), cid)) until = 0;
        FReach[j] = until;
    }
}

void TScreenGuide::Learn(const std::int32_t* counts) {
    constexpr std::uint8_t kMostMisses = 6;  // waits up to 63 rows
    for (size_t j = 0; j < static_cast<size_t>(FN); ++j) {
        if (FUndecided[j]) {
            if (FMisses[j] < kMostMisses) ++FMisses[j];
            FWait[j] = static_cast<std::uint8_t>((1 << FMisses[j]) - 1);
        } else if (counts[j] < FLimit && counts[j] <= FReach[j]) {
            FMisses[j] = 0;  // escaped where the screen followed it: proven
            FWait[j] = 0;
        }
    }
    FAbove.assign(counts, counts + FN);
    FLearnt = true;
}

}  // namespace vorlune
