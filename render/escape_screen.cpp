#include "render/escape_screen.h"

#include <cmath>
#include <cstring>
#include <vector>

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
// |x_n - X_n| <= e_n and |y_n - Y_n| <= e_n. Let a = |x| + |y| + e: then
// x^2 + y^2 and 2|xy| are at most a^2, and X^2 + Y^2 <= (|x| + e)^2 +
// (|y| + e)^2 <= a^2 + e^2 <= 2 a^2 (a itself falls short of |X| + |Y| by
// up to e). For x':
//
//   |x' - X'| <= |(x^2 - y^2) - (X^2 - Y^2)|              <= 2 e a
//              + the four roundings in double (the two squares' at most
//                u_d a^2 together) and |crd - cr|
//                                          <= u_d (3 a^2 + 2 |cr|) (1 + u_d)^3
//              + the four roundings in extended  <= u_e (6 a^2 + |cr|) (1 + u_e)^3,
//
// since |x^2 - X^2| <= e (2|x| + e) and the same for y, and |x'| is at most
// a^2 + |cr| (|X'| at most 2 a^2 + |cr|). For y' the same holds with
// 2|xy - XY| <= 2 e a and ci. The rounding terms together are below
// 2^-50 (a^2 + |cr| + |ci|) (some 3/8 of it), so
//
//   e' = 2 e a + 2^-50 (a^2 + |cr| + |ci|)
//
// bounds both errors of the next state (an underflow, where the error is
// absolute, is covered below). The tests differ by at most
// B = 2 e a + 2^-50 a^2, with a taken on the new state: the squares'
// differences, and the three roundings (two squares and their sum) of each
// test, at most 2 u_d a^2 and 4 u_e a^2. The bounds themselves are computed
// in double from non-negative terms a few operations deep: the factor
// 1 + 2^-40 covers their roundings, and 2^-1000 any underflow. A test counts
// as decided only when s - B >= 100 + m or s + B < 100 - m, the margin
// m = 2^-45 above the rounding of s - B and s + B near 100.
//
// So when the screen's tests at 1 .. n-1 all say "stays" and its test at n
// says "escapes", CalcPixel's count is n (or the limit, when that is
// smaller); an undecided test, or no escape within the iterations followed,
// leaves the point to the exact iteration.

namespace {

constexpr int kLanes = 8;
using Vec = double __attribute__((vector_size(kLanes * sizeof(double))));
using Mask = long long __attribute__((vector_size(kLanes * sizeof(long long))));

// One block of kLanes points: counts[k] set to the proven count, or -1.
// Built for the wider vector units as well; the processor's own is chosen
// when the program starts.
__attribute__((target_clones("avx512f", "avx2", "default"))) void ScreenBlock(const double* crd, const double* c1,
                                                                              double cid, int last, int limit,
                                                                              std::int32_t* counts) {
    Vec cr, cAbs;
    std::memcpy(&cr, crd, sizeof cr);
    std::memcpy(&cAbs, c1, sizeof cAbs);
    const Vec ci = cid - Vec{};
    Vec x = Vec{}, y = Vec{}, e = Vec{};
    // Points inside the main cardioid or the period-2 disc never escape:
    // unless the limit comes first, they are left to the exact iteration at
    // once (a point near their edges may go either way here, which costs
    // only time).
    const Vec q = (cr - 0.25) * (cr - 0.25) + ci * ci;
    const Mask inside =
        (q * (q + (cr - 0.25)) < 0.25 * ci * ci * 0.999) | ((cr + 1) * (cr + 1) + ci * ci < 0.0625 * 0.999);
    Mask open = last < limit ? ~inside : Mask{} - 1;  // lanes not yet decided
    Mask result = Mask{} - 1;                         // -1: left to the exact iteration
    constexpr double kRound = 1 + 0x1p-40;
    const Mask noSign = Mask{} + 0x7FFFFFFFFFFFFFFFLL;
    // |x| + |y| + e; vector casts keep the bits.
#define VORLUNE_MODULUS_BOUND ((Vec)((Mask)x & noSign) + (Vec)((Mask)y & noSign) + e)
    constexpr double kMargin = 0x1p-45;
    for (int n = 1; n <= last; ++n) {
        {
            long long lanes[kLanes];
            std::memcpy(lanes, &open, sizeof lanes);
            long long any = 0;
            for (const long long lane : lanes) any |= lane;
            if (any == 0) break;
        }
        const Vec xx = x * x, yy = y * y;
        const Vec ny = (x * 2) * y + ci;
        const Vec nx = (xx - yy) + cr;
        const Vec a = VORLUNE_MODULUS_BOUND;
        e = (2 * e * a + 0x1p-50 * (a * a + cAbs)) * kRound + 0x1p-1000;
        x = nx;
        y = ny;
        if (n == limit) {
            // The loop stops here whatever the test says.
            result = open ? Mask{} + n : result;
            open = Mask{};
            break;
        }
        const Vec s = x * x + y * y;
        const Vec b = VORLUNE_MODULUS_BOUND;
        const Vec bound = (2 * e * b + 0x1p-50 * (b * b)) * kRound + 0x1p-1000;
        const Mask escapes = open & (s - bound >= 100 + kMargin);
        const Mask stays = s + bound < 100 - kMargin;
        result = escapes ? Mask{} + n : result;
        // Decided now: escaped, or undecided (left to the exact iteration).
        open = open & ~escapes & stays;
    }
#undef VORLUNE_MODULUS_BOUND
    long long out[kLanes];
    std::memcpy(out, &result, sizeof out);
    for (int k = 0; k < kLanes; ++k) counts[k] = static_cast<std::int32_t>(out[k]);
}

}  // namespace

int ScreenEscapes(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts, int* rest) {
    int listed = 0;
    const double cid = static_cast<double>(ci);
    const double ciAbs = std::fabs(cid);
    // Coordinates beyond the double range, or not finite, are left alone.
    const bool ciUsable = std::isfinite(cid) && ciAbs < 0x1p100;
    const int last = kScreenIterations < limit ? kScreenIterations : limit;
    // A block of the row where the screen proved nothing (inside the set, or
    // deep down where orbits take long to escape) is most often the same in
    // the next rows: it is passed over for a few calls, then tried again.
    // Kept per thread, by the block's place in the row; it only ever decides
    // what is tried, never a count.
    constexpr std::uint8_t kRowsPassedOver = 3;
    static thread_local std::vector<std::uint8_t> passOver;
    const size_t blocks = static_cast<size_t>((n + kLanes - 1) / kLanes);
    if (passOver.size() < blocks) passOver.resize(blocks, 0);
    for (int start = 0; start < n; start += kLanes) {
        const int m = n - start < kLanes ? n - start : kLanes;
        std::uint8_t& skip = passOver[static_cast<size_t>(start / kLanes)];
        std::int32_t found[kLanes];
        bool usable = ciUsable && limit > 0;
        if (skip > 0) {
            --skip;
            usable = false;
        }
        if (usable) {
            // A short last block is filled up with copies of its last point.
            double crd[kLanes], c1[kLanes];
            for (int k = 0; k < kLanes; ++k) {
                crd[k] = static_cast<double>(cr[start + (k < m ? k : m - 1)]);
                c1[k] = std::fabs(crd[k]) + ciAbs;
                usable = usable && std::isfinite(crd[k]) && std::fabs(crd[k]) < 0x1p100;
            }
            if (usable) ScreenBlock(crd, c1, cid, last, limit, found);
        }
        int proven = 0;
        for (int k = 0; k < m; ++k) {
            if (usable && found[k] >= 0) {
                counts[start + k] = found[k];
                ++proven;
            } else {
                rest[listed++] = start + k;
            }
        }
        if (usable && proven == 0) skip = kRowsPassedOver;
    }
    return listed;
}

}  // namespace vorlune
