#include "render/reference/brent_iteration.h"

#include <cmath>
#include <cstddef>

namespace vorlune {

namespace {

// One pixel in flight. Its iteration is exactly CalcPixel's, written with the
// pair (x, y) as the state: the squares are taken at the top of an iteration
// from the same x and y the plain loop squared at the end of the previous one.
//
// Cycle detection (Brent): the pair is remembered at counts 1, 2, 4, 8, ...
// and compared with the current pair. An equal pair means the orbit is
// periodic and never escapes: its count is the limit. Equality is tested on
// the values (+0 equals -0); a zero's sign never reaches a square, so equal
// values go on to the same counts. The check only ever shortens the work: a
// missed cycle costs time, never a count.
struct alignas(16) Lane {
    Extended x, y, cr, sx, sy;        // offsets 0, 16, 32, 48, 64
    std::uint32_t count, checkpoint;  // 80, 84
    int column;                       // 88
    // cr as the exact sum of two doubles: loading these is far cheaper than
    // loading an 80-bit value, and their extended sum is cr bit for bit.
    double crHi, crLo;  // 96, 104
    // sx the same way for the compare of every other iteration; a NaN when
    // sx has no exact two-double form.
    double sxHi, sxLo;  // 112, 120
};
static_assert(offsetof(Lane, y) == 16 && offsetof(Lane, cr) == 32 && offsetof(Lane, sx) == 48 &&
              offsetof(Lane, sy) == 64 && offsetof(Lane, count) == 80 && offsetof(Lane, checkpoint) == 84 &&
              offsetof(Lane, crHi) == 96 && offsetof(Lane, crLo) == 104 && offsetof(Lane, sxHi) == 112 &&
              offsetof(Lane, sxLo) == 120);

// Splits v into hi + lo, both doubles, when their extended sum is exactly v.
bool SplitExactly(const Extended& v, double& hi, double& lo) {
    hi = static_cast<double>(v);
    if (!std::isfinite(hi)) return false;
    lo = static_cast<double>(v - static_cast<Extended>(hi));
    return static_cast<Extended>(hi) + static_cast<Extended>(lo) == v;
}

void StartLane(Lane& lane, const Extended& cr, int column) {
    lane.x = lane.y = lane.sx = lane.sy = 0;
    lane.sxHi = lane.sxLo = 0;
    lane.cr = cr;
    lane.count = 0;
    lane.checkpoint = 1;
    lane.column = column;
}

// Runs one lane from its current state to its final count.
void FinishLane(Lane& lane, const Extended& ci, std::uint32_t limit) {
    Extended x = lane.x, y = lane.y;
    for (;;) {
        const Extended x2 = x * x, y2 = y * y;
        if (x2 + y2 >= 100 || lane.count >= limit) break;
        y = (x * 2) * y + ci;
        x = (x2 - y2) + lane.cr;
        ++lane.count;
        if (x == lane.sx && y == lane.sy) {
            lane.count = limit;
            break;
        }
        if (lane.count == lane.checkpoint) {
            lane.sx = x;
            lane.sy = y;
            lane.checkpoint *= 2;
        }
    }
    lane.x = x;
    lane.y = y;
}

const float kHundred = 100.0f;

// One iteration of the lane whose x and y are on top of the x87 stack, the
// other lane's below them and ci at the bottom: [x y X Y ci]. %rsi points at
// the lane. The bailout test and the limit test leave through the event exit
// with one temporary on the stack, a found cycle through the plain exit. Only
// "fsub" writes st(0) among the non-commutative instructions: their
// two-register forms with another destination are the ones assemblers
// disagree about.
#define VORLUNE_X87_STEP(ID)                                                   \
    "fld %%st(0)\n\t"          /* [x x y X Y ci] */                            \
    "fmul %%st(0), %%st\n\t"   /* [x2 x y X Y ci] */                           \
    "fld %%st(2)\n\t"          /* [y x2 x y X Y ci] */                         \
    "fmul %%st(0), %%st\n\t"   /* [y2 x2 x y X Y ci] */                        \
    "fld %%st(1)\n\t"          /* [x2 y2 x2 x y X Y ci] */                     \
    "fsub %%st(1), %%st\n\t"   /* [x2-y2 y2 x2 x y X Y ci] */                  \
    "fxch %%st(2)\n\t"         /* [x2 y2 d x y X Y ci] */                      \
    "faddp %%st, %%st(1)\n\t"  /* [x2+y2 d x y X Y ci] */                      \
    "flds %[h]\n\t"            /* [100 s d x y X Y ci] */                      \
    "fcomip %%st(1), %%st\n\t" /* 100 against s */                             \
    "fstp %%st(0)\n\t"         /* [d x y X Y ci] */                            \
    "jp .Lvl_go" ID                                                            \
    "_%=\n\t"               /* unordered: not escaped, as in the plain loop */ \
    "jbe .Lvl_event_%=\n\t" /* s >= 100: escaped */                            \
    ".Lvl_go" ID                                                               \
    "_%=:\n\t"                                                                 \
    "cmpl %[limit], 80(%%rsi)\n\t"                                             \
    "jae .Lvl_event_%=\n\t"   /* count >= limit */                             \
    "fxch %%st(1)\n\t"        /* [x d y X Y ci] */                             \
    "fadd %%st(0), %%st\n\t"  /* [x*2 d y X Y ci] */                           \
    "fmulp %%st, %%st(2)\n\t" /* [d (x*2)*y X Y ci] */                         \
    "fld %%st(4)\n\t"         /* [ci d p X Y ci] */                            \
    "faddp %%st, %%st(2)\n\t" /* [d y' X Y ci] */                              \
    "fldl 96(%%rsi)\n\t"                                                       \
    "faddl 104(%%rsi)\n\t"    /* [cr d y' X Y ci] */                           \
    "faddp %%st, %%st(1)\n\t" /* [x' y' X Y ci] */                             \
    "incl 80(%%rsi)\n\t"                                                       \
    "testl $1, 80(%%rsi)\n\t" /* compare on even counts only */                \
    "jnz .Lvl_nocycle" ID                                                      \
    "_%=\n\t"                                                                  \
    "fldl 112(%%rsi)\n\t"                                                      \
    "faddl 120(%%rsi)\n\t" /* [sx x' y' X Y ci] */                             \
    "fucomip %%st(1), %%st\n\t"                                                \
    "jne .Lvl_nocycle" ID                                                      \
    "_%=\n\t"                                                                  \
    "jp .Lvl_nocycle" ID                                                       \
    "_%=\n\t"                                                                  \
    "fldt 64(%%rsi)\n\t"                                                       \
    "fucomip %%st(2), %%st\n\t"                                                \
    "jne .Lvl_nocycle" ID                                                      \
    "_%=\n\t"                                                                  \
    "jp .Lvl_nocycle" ID                                                       \
    "_%=\n\t"                                                                  \
    "movl %[limit], %%eax\n\t" /* periodic: the count is the limit */          \
    "movl %%eax, 80(%%rsi)\n\t"                                                \
    "jmp .Lvl_exit_%=\n\t"                                                     \
    ".Lvl_nocycle" ID                                                          \
    "_%=:\n\t"                                                                 \
    "movl 80(%%rsi), %%eax\n\t"                                                \
    "cmpl 84(%%rsi), %%eax\n\t"                                                \
    "jne .Lvl_done" ID                                                         \
    "_%=\n\t"                                                                  \
    "fld %%st(0)\n\t" /* checkpoint: remember x and y */                       \
    "fstpt 48(%%rsi)\n\t"                                                      \
    "fld %%st(1)\n\t"                                                          \
    "fstpt 64(%%rsi)\n\t"                                                      \
    "fld %%st(0)\n\t" /* and x as two doubles, checked to be exact */          \
    "fstl 112(%%rsi)\n\t"                                                      \
    "fsubl 112(%%rsi)\n\t"                                                     \
    "fstpl 120(%%rsi)\n\t"                                                     \
    "fldl 112(%%rsi)\n\t"                                                      \
    "faddl 120(%%rsi)\n\t"                                                     \
    "fucomip %%st(1), %%st\n\t"                                                \
    "jne .Lvl_inexact" ID                                                      \
    "_%=\n\t"                                                                  \
    "jnp .Lvl_saved" ID                                                        \
    "_%=\n\t"                                                                  \
    ".Lvl_inexact" ID                                                          \
    "_%=:\n\t" /* a NaN: no x will ever equal it */                            \
    "movl $0, 112(%%rsi)\n\t"                                                  \
    "movl $0x7FF80000, 116(%%rsi)\n\t"                                         \
    ".Lvl_saved" ID                                                            \
    "_%=:\n\t"                                                                 \
    "shll $1, 84(%%rsi)\n\t"                                                   \
    ".Lvl_done" ID "_%=:\n\t"

// [x y X Y ci] -> [X Y x y ci], and the lane pointers with them.
#define VORLUNE_X87_SWAP \
    "fxch %%st(2)\n\t"   \
    "fxch %%st(1)\n\t"   \
    "fxch %%st(3)\n\t"   \
    "fxch %%st(1)\n\t"   \
    "xchgq %%rsi, %%rdi\n\t"

// Iterates two pixels in turn, the eight x87 registers holding both pairs
// (x, y), ci and the temporaries, until one of them has its final count;
// returns it. The two chains are independent, so the processor overlaps them:
// one pixel alone waits on the latency of its own operations.
Lane* RunPair(Lane* a, Lane* b, const double* ci, std::uint32_t limit) {
    Lane* top = a;
    Lane* other = b;
    asm volatile(
        "fldl (%%rdx)\n\t"
        "faddl 8(%%rdx)\n\t"  // ci, exactly
        "fldt 16(%%rdi)\n\t"
        "fldt 0(%%rdi)\n\t"
        "fldt 16(%%rsi)\n\t"
        "fldt 0(%%rsi)\n\t"  // [xa ya xb yb ci]
        ".Lvl_loop_%=:\n\t" VORLUNE_X87_STEP("a") VORLUNE_X87_SWAP VORLUNE_X87_STEP("b") VORLUNE_X87_SWAP
        "jmp .Lvl_loop_%=\n\t"
        ".Lvl_event_%=:\n\t"  // [d x y X Y ci]
        "fstp %%st(0)\n\t"
        ".Lvl_exit_%=:\n\t"  // [x y X Y ci], %rsi the lane that is done
        "fstpt 0(%%rsi)\n\t"
        "fstpt 16(%%rsi)\n\t"
        "fstpt 0(%%rdi)\n\t"
        "fstpt 16(%%rdi)\n\t"
        "fstp %%st(0)\n\t"
        : "+S"(top), "+D"(other)
        : "d"(ci), [limit] "r"(limit), [h] "m"(kHundred)
        : "eax", "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    return top;
}

#undef VORLUNE_X87_STEP
#undef VORLUNE_X87_SWAP

}  // namespace

std::int32_t CalcPixelBrent(const Extended& cr, const Extended& ci, std::uint16_t limit) {
    Lane lane;
    StartLane(lane, cr, 0);
    FinishLane(lane, ci, limit);
    return static_cast<std::int32_t>(lane.count);
}

void CalcRowCountsBrent(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts) {
    double ciParts[2];
    const bool ciSplits = SplitExactly(ci, ciParts[0], ciParts[1]);
    Lane lanes[2];
    int active = 0;  // lanes[0..active) are in flight
    int next = 0;
    // Fills the free lanes; a point whose coordinate has no exact two-double
    // form (only absurd maps have one) is computed on its own at once.
    const auto fill = [&]() {
        while (active < 2 && next < n) {
            Lane& lane = lanes[active];
            StartLane(lane, cr[next], next);
            ++next;
            if (ciSplits && SplitExactly(lane.cr, lane.crHi, lane.crLo)) {
                ++active;
            } else {
                FinishLane(lane, ci, limit);
                counts[lane.column] = static_cast<std::int32_t>(lane.count);
            }
        }
    };
    for (fill(); active == 2; fill()) {
        Lane* done = RunPair(&lanes[0], &lanes[1], ciParts, limit);
        counts[done->column] = static_cast<std::int32_t>(done->count);
        if (done == &lanes[0]) lanes[0] = lanes[1];
        active = 1;
    }
    if (active == 1) {
        FinishLane(lanes[0], ci, limit);
        counts[lanes[0].column] = static_cast<std::int32_t>(lanes[0].count);
    }
}

void ComputeRowBrent(TScanState& state, TBmp256& bmp) { ComputeRowWith(state, bmp, CalcRowCountsBrent); }

}  // namespace vorlune
