#include "render/fast/escape_screen.h"

#include <atomic>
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

// What the screen says of a point.
constexpr std::int32_t kNotProven = -1;  // followed as far as it was to be, still inside
constexpr std::int32_t kUndecided = -2;  // a test too near the boundary for the bound

// The points to screen, one entry each: c, the part of every e that c
// makes (2^-50 (|cr| + |ci|), rounded up, and 2^-1000), how far to follow
// it, and what the screen found.
struct TScreenPoints {
    std::vector<double> cr, cTerm, last;
    std::vector<std::int32_t> found;

    void Resize(size_t m) {
        for (std::vector<double>* v : {&cr, &cTerm, &last}) v->resize(m);
        found.resize(m);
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

// The vectors of one build of the screen: kWidth doubles, as wide as the
// vector unit it is built for, and their bits. A build runs kGroups of them
// side by side, kWidth * kGroups lanes. Every build does the same operations
// in the same order on each lane, so all give the same counts; they differ
// only in how many lanes run at once.
template <int kWidth>
struct TUnit {
    typedef double Vec __attribute__((vector_size(kWidth * sizeof(double))));
    typedef long long Mask __attribute__((vector_size(kWidth * sizeof(long long))));
};

// The state of the lanes, one array per quantity, the lanes of one vector
// next to each other: the orbit (x, y) after n iterations, its squares, the
// bound e, the test's bound b, and c's part.
template <int kLanes>
struct alignas(64) TLaneState {
    double x[kLanes], y[kLanes], xx[kLanes], yy[kLanes], e[kLanes], b[kLanes], s[kLanes];
    double cr[kLanes], cTerm[kLanes];
};

// Iterates every lane of `st` `steps` times, or fewer: it stops after the
// first iteration at which some lane has s + b >= 100 - m (a decided escape
// and an undecided test both imply it). Returns the iterations done, and in
// `stopped` the lanes (a bit each) where that holds. A lane
// whose s + b stays below 100 keeps every value finite; an idle lane holds
// zeros and stays at zero.
//
// One iteration of a lane: y' = (x * 2) * y + ci, x' = (xx - yy) + cr,
// e' = b + cTerm, then the new squares, s = xx + yy, r = (sqrt(s) +
// 2^-510) + e' and b' = (e' * 2 (1 + 2^-39) + r * 2^-50 (1 + 2^-39)) * r.
template <int kWidth, int kGroups>
__attribute__((always_inline)) inline int RunLanes(TLaneState<kWidth * kGroups>& st, double cid, int steps,
                                                   unsigned& stopped) {
    using Vec = typename TUnit<kWidth>::Vec;
    using Mask = typename TUnit<kWidth>::Mask;
    constexpr size_t kBytes = sizeof(Vec);
    Vec x[kGroups], y[kGroups], xx[kGroups], yy[kGroups], e[kGroups], b[kGroups], s[kGroups];
#pragma GCC unroll 8
    for (int g = 0; g < kGroups; ++g) {
        std::memcpy(&x[g], &st.x[g * kWidth], kBytes);
        std::memcpy(&y[g], &st.y[g * kWidth], kBytes);
        std::memcpy(&xx[g], &st.xx[g * kWidth], kBytes);
        std::memcpy(&yy[g], &st.yy[g * kWidth], kBytes);
        std::memcpy(&e[g], &st.e[g * kWidth], kBytes);
        std::memcpy(&b[g], &st.b[g * kWidth], kBytes);
        s[g] = Vec{};
    }
    const Vec ci = cid - Vec{};
    const Vec below = (100 - kMargin) - Vec{};
    int done = 0;
    while (done < steps) {
        ++done;
        Mask any{};
#pragma GCC unroll 8
        for (int g = 0; g < kGroups; ++g) {
            Vec cr, cTerm;
            std::memcpy(&cr, &st.cr[g * kWidth], kBytes);
            std::memcpy(&cTerm, &st.cTerm[g * kWidth], kBytes);
            const Vec ny = (x[g] * 2) * y[g] + ci;
            const Vec nx = (xx[g] - yy[g]) + cr;
            e[g] = b[g] + cTerm;
            x[g] = nx;
            y[g] = ny;
            xx[g] = nx * nx;
            yy[g] = ny * ny;
            s[g] = xx[g] + yy[g];
            Vec root;
            for (int k = 0; k < kWidth; ++k) root[k] = __builtin_sqrt(s[g][k]);
            const Vec r = (root + 0x1p-510) + e[g];
            b[g] = (e[g] * kTwiceRounded + r * kUnitRounded) * r;
            any |= ~((s[g] + b[g]) < below);  // a NaN would count as stopping
        }
        long long lanes[kWidth];
        std::memcpy(lanes, &any, sizeof lanes);
        long long stops = 0;
        for (const long long lane : lanes) stops |= lane;
        if (stops != 0) break;
    }
    // Which lanes stopped so: only those and the ones at the end of their
    // reach need looking at.
    stopped = 0;
#pragma GCC unroll 8
    for (int g = 0; g < kGroups; ++g) {
        long long lanes[kWidth];
        const Mask stops = ~((s[g] + b[g]) < below);
        std::memcpy(lanes, &stops, sizeof lanes);
        for (int k = 0; k < kWidth; ++k) {
            if (lanes[k] != 0) stopped |= 1u << (g * kWidth + k);
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < kGroups; ++g) {
        std::memcpy(&st.x[g * kWidth], &x[g], kBytes);
        std::memcpy(&st.y[g * kWidth], &y[g], kBytes);
        std::memcpy(&st.xx[g * kWidth], &xx[g], kBytes);
        std::memcpy(&st.yy[g * kWidth], &yy[g], kBytes);
        std::memcpy(&st.e[g * kWidth], &e[g], kBytes);
        std::memcpy(&st.b[g * kWidth], &b[g], kBytes);
        std::memcpy(&st.s[g * kWidth], &s[g], kBytes);
    }
    return done;
}

// Screens the m points of `p`, and sets p.found[i] to the proven count,
// kNotProven or kUndecided. The points are taken in order, one per lane: a
// lane whose point is decided takes the next one at once, so the lanes stay
// busy however long the points take, until no more than `leftAlone` are
// busy and none is left to take: those are left to the exact iteration. A
// point is followed to p.last[i] (its reach, at most the limit). Inlined
// into one function per vector unit, built for it.
template <int kWidth, int kGroups>
__attribute__((always_inline)) inline void ScreenStream(TScreenPoints& p, int m, double cid, int limit, int leftAlone) {
    constexpr int kLanes = kWidth * kGroups;
    TLaneState<kLanes> st;
    int point[kLanes], n[kLanes], last[kLanes];
    for (int k = 0; k < kLanes; ++k) {
        st.x[k] = st.y[k] = st.xx[k] = st.yy[k] = st.e[k] = st.b[k] = st.s[k] = st.cr[k] = st.cTerm[k] = 0;
        point[k] = -1;
        n[k] = 0;
        last[k] = 0;
    }
    int next = 0, busy = 0;
    for (;;) {
        // Idle lanes take the next points.
        for (int k = 0; k < kLanes && next < m; ++k) {
            if (point[k] >= 0) continue;
            const size_t at = static_cast<size_t>(next);
            point[k] = next++;
            st.x[k] = st.y[k] = st.xx[k] = st.yy[k] = st.e[k] = st.b[k] = 0;
            st.cr[k] = p.cr[at];
            st.cTerm[k] = p.cTerm[at];
            n[k] = 0;
            last[k] = static_cast<int>(p.last[at]);
            ++busy;
        }
        if (busy == 0) break;
        if (next >= m && busy <= leftAlone) {
            // The last few points would keep the whole vector going for
            // them alone, at more than an x87 iteration's cost each: they
            // are left to the exact iteration.
            for (int k = 0; k < kLanes; ++k) {
                if (point[k] >= 0) p.found[static_cast<size_t>(point[k])] = kNotProven;
            }
            break;
        }
        int steps = limit;
        for (int k = 0; k < kLanes; ++k) {
            if (point[k] >= 0 && last[k] - n[k] < steps) steps = last[k] - n[k];
        }
        unsigned stopped;
        const int done = RunLanes<kWidth, kGroups>(st, cid, steps, stopped);
        // The lanes one by one: at the limit the loop stops whatever the
        // test says; otherwise an escape decided, an undecided test, or the
        // end of the point's reach.
        for (int k = 0; k < kLanes; ++k) {
            if (point[k] < 0) continue;
            n[k] += done;
            if ((stopped >> k & 1) == 0 && n[k] < last[k]) continue;
            std::int32_t result;
            if (n[k] >= limit) {
                result = limit;
            } else if (st.s[k] - st.b[k] >= 100 + kMargin) {
                result = n[k];
            } else if (!(st.s[k] + st.b[k] < 100 - kMargin)) {
                result = kUndecided;
            } else if (n[k] >= last[k]) {
                result = kNotProven;
            } else {
                continue;
            }
            p.found[static_cast<size_t>(point[k])] = result;
            point[k] = -1;
            st.x[k] = st.y[k] = st.xx[k] = st.yy[k] = st.e[k] = st.b[k] = st.cr[k] = st.cTerm[k] = 0;
            --busy;
        }
    }
}

// One function per vector unit, each with the lane count that suits it:
// enough independent lanes to hide the latency of each lane's chain of
// operations (the square root's and the bound's), few enough that the
// step's live vectors stay in the registers. Two vectors side by side on
// each: under AVX2 (16 registers of 4 doubles) one vector leaves the unit
// waiting on the bound's chain, three or four spill (1.79, 1.60, 1.77 and
// 1.96 ns an iteration for 4, 8, 12 and 16 lanes on a Zen 3 core), and
// under SSE2 two vectors of 2 are the fastest as well (3.05, 2.21, 2.42,
// 2.50 ns for 2, 4, 6, 8 lanes). AVX-512's 32 registers of 8 hold two
// vectors of every value as well.
using StreamFunction = void (*)(TScreenPoints&, int, double, int, int);
constexpr int kV4Groups = 2, kAvx2Groups = 2, kBaseGroups = 2;

__attribute__((target("arch=x86-64-v4"))) void StreamV4(TScreenPoints& p, int m, double cid, int limit, int leftAlone) {
    ScreenStream<8, kV4Groups>(p, m, cid, limit, leftAlone);
}

__attribute__((target("avx2"))) void StreamAvx2(TScreenPoints& p, int m, double cid, int limit, int leftAlone) {
    ScreenStream<4, kAvx2Groups>(p, m, cid, limit, leftAlone);
}

void StreamBaseline(TScreenPoints& p, int m, double cid, int limit, int leftAlone) {
    ScreenStream<2, kBaseGroups>(p, m, cid, limit, leftAlone);
}

// Inside the main cardioid or the period-2 disc, a little way in from their
// edges: such a point never escapes.
bool DeepInside(double cr, double ci) {
    const double q = (cr - 0.25) * (cr - 0.25) + ci * ci;
    return q * (q + (cr - 0.25)) < 0.25 * ci * ci * 0.999 || (cr + 1) * (cr + 1) + ci * ci < 0.0625 * 0.999;
}

// The builds, with what each costs: a screened iteration of a point, its
// lanes kept busy, against an iteration of the x87 loop (two points in
// flight), as core_bench's ScreenIteration measures them on the processors
// named in the README (AVX2 and SSE2 on a Zen 3 core: 1.6 and 2.2 ns against
// 4.5 ns; AVX-512 from the earlier build of 16 lanes on an AVX-512 core: 1
// against 3.9 ns). A path's cost decides how far it follows points and when
// it leaves the last few to the x87 loop.
struct TScreenBuild {
    StreamFunction stream;
    int lanes;
    double cost;
};

TScreenBuild Build(TScreenPath path) {
    switch (path) {
        case TScreenPath::V4: return {StreamV4, 8 * kV4Groups, 0.25};
        case TScreenPath::Avx2: return {StreamAvx2, 4 * kAvx2Groups, 0.35};
        case TScreenPath::Baseline: return {StreamBaseline, 2 * kBaseGroups, 0.5};
        case TScreenPath::Off: break;
    }
    return {nullptr, 0, 1};
}

TScreenPath NativePath() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) return TScreenPath::V4;
    if (__builtin_cpu_supports("avx2")) return TScreenPath::Avx2;
    return TScreenPath::Baseline;
}

const TScreenPath kNative = NativePath();
std::atomic<int> gForced{-1};  // a path forced by ForceScreenPath, or -1

}  // namespace

bool ScreenPathRuns(TScreenPath path) {
    switch (path) {
        case TScreenPath::V4: return kNative == TScreenPath::V4;
        case TScreenPath::Avx2: return kNative == TScreenPath::V4 || kNative == TScreenPath::Avx2;
        case TScreenPath::Baseline:
        case TScreenPath::Off: return true;
    }
    return false;
}

TScreenPath NativeScreenPath() { return kNative; }

TScreenPath CurrentScreenPath() {
    const int forced = gForced.load(std::memory_order_relaxed);
    return forced < 0 ? kNative : static_cast<TScreenPath>(forced);
}

bool ForceScreenPath(TScreenPath path) {
    if (!ScreenPathRuns(path)) return false;
    gForced.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

void UseNativeScreenPath() { gForced.store(-1, std::memory_order_relaxed); }

const char* ScreenPathName(TScreenPath path) {
    switch (path) {
        case TScreenPath::V4: return "x86-64-v4";
        case TScreenPath::Avx2: return "AVX2";
        case TScreenPath::Baseline: return "baseline";
        case TScreenPath::Off: return "off";
    }
    return "?";
}

int ScreenLanes(TScreenPath path) { return Build(path).lanes; }

double ScreenCost(TScreenPath path) { return Build(path).cost; }

int ScreenLanesLeftAlone(TScreenPath path) {
    // Left to the x87 loop while the whole vector would cost more than an
    // x87 iteration for each point still in it.
    const TScreenBuild build = Build(path);
    return build.stream ? static_cast<int>(build.lanes * build.cost) : 0;
}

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
    const TScreenPath path = CurrentScreenPath();
    const TScreenBuild build = Build(path);
    if (build.stream == nullptr) m = 0;
    if (m > 0) build.stream(points, static_cast<int>(m), cid, limit, ScreenLanesLeftAlone(path));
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
        FAtLimit.assign(size, 0);
    }
    FLearnt = false;
    FReach.resize(size);
    FUndecided.assign(size, 0);
    const int first = kScreenIterations < limit ? kScreenIterations : limit;
    const double cid = static_cast<double>(ci);
    // Under a point that escaped after k iterations, a point is followed to
    // k / cost + 64, the cost being what a screened iteration costs against
    // an x87 one: what a point costs the screen when it fails is then about
    // what the x87 loop spends on the point above.
    const double perIteration = 1 / ScreenCost(CurrentScreenPath());
    for (size_t j = 0; j < size; ++j) {
        int until = first;
        if (FWait[j] > 0) {
            --FWait[j];
        } else if (known) {
            // Under a point that reached the limit: most likely one too, and
            // not worth following, unless the screen followed that one to
            // the limit (near the set, orbits linger for longer than the
            // limit, and only a proof of the limit spares the x87 loop all
            // of it); under one that escaped, further than it by as much as
            // the screen is cheaper.
            const std::int32_t above = FAbove[j];
            const double far = above * perIteration + 64;
            until = above >= limit ? (FAtLimit[j] ? limit : 0) : far < limit ? static_cast<int>(far) : limit;
            if (until < first && above < limit) until = first;
        }
        if (until > 0 && limit > first && DeepInside(static_cast<double>(cr[j]), cid)) until = 0;
        FReach[j] = until;
    }
}

void TScreenGuide::Learn(const std::int32_t* counts) {
    constexpr std::uint8_t kMostMisses = 6;  // waits up to 63 rows
    for (size_t j = 0; j < static_cast<size_t>(FN); ++j) {
        FAtLimit[j] = counts[j] >= FLimit && FReach[j] >= FLimit && !FUndecided[j];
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
