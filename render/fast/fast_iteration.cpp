// The x87 half of the fast path, and its entry. TFastRowCounter::Count hands
// a row to the escape screen (escape_screen.h), which proves the counts of
// most points outside the set in double precision; the points it leaves are
// iterated here, in lanes, three or two points in flight at once in one loop
// of x87 code (RunTriple, RunPair) whose operations are CalcPixel's, in its
// order and in the extended format, so that a count it reaches is
// CalcPixel's. A lane leaves the loop when its point escapes, when its orbit
// comes near a state it remembered (cycle detection, and the trap finder of
// trap_finder.h: LookCloser), or at a count set in advance to look in a trap
// (AtStop). Everything outside the loop only ever ends a point early at the
// limit, and only with a proof that its orbit never escapes; which guides
// and traps are kept decides the work, never a count.
#include "render/fast/fast_iteration.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "render/fast/escape_screen.h"
#include "render/fast/trap_finder.h"

namespace vorlune {

namespace {

// One point in flight (a lane). Its iteration is exactly CalcPixel's, written with the
// pair (x, y) as the state: the squares are taken at the top of an iteration
// from the same x and y the plain loop squared at the end of the previous one.
//
// Cycle detection (Brent): the pair is remembered at counts 1, 2, 4, 8, ...
// and compared with the current pair on every eighth count (a cycle is found
// a few periods later than with every count, for an eighth of the work: the
// compare is not free in a loop whose chains leave little room). An equal
// pair means the orbit is periodic and never escapes: its count is the limit.
// Equality is tested on the values (+0 equals -0); a zero's sign never
// reaches a square, so equal values go on to the same counts.
//
// The same comparison finds orbits that come near a cycle long before they
// repeat: an x within `near` of the remembered x hands the pixel to
// TTrapFinder, which may prove that it never escapes (its count is then the
// limit). An attempt that fails makes `near` smaller, down to 0, where only
// an equal x is handed on, for the exact test. A point in the main cardioid
// or the period-2 disc gets its trap before it starts, from closed forms, and
// so does a point near one whose trap's cycle can be followed to it; such a
// point is looked at in its trap at counts set in advance (`stop`). All these
// checks only ever shorten the work: a missed cycle or trap costs time, never
// a count.
struct alignas(16) Lane {
    Extended x, y, cr, sx, sy;        // offsets 0, 16, 32, 48, 64
    std::uint32_t count, checkpoint;  // 80, 84
    int column;                       // 88
    std::uint32_t stop;               // 92: the limit, or a count to look in the trap or end a wait
    // cr as the exact sum of two doubles: loading these is far cheaper than
    // loading an 80-bit value, and their extended sum is cr bit for bit.
    double crHi, crLo;  // 96, 104
    // sx the same way for the compare of every eighth iteration; a NaN when
    // sx has no exact two-double form.
    double sxHi, sxLo;  // 112, 120
    double near;        // 128
    // After a failed attempt only equal pairs are handed on for a while:
    // `near` is this again from the count `stop` on (0: not waiting).
    double wakeNear;  // 136
    // The trap this point's c was prepared with (0: none); such a lane
    // hands on only equal pairs and is looked at in the trap at the counts
    // `stop` instead.
    std::uint64_t trap;  // 144
};
static_assert(offsetof(Lane, y) == 16 && offsetof(Lane, cr) == 32 && offsetof(Lane, sx) == 48 &&
              offsetof(Lane, sy) == 64 && offsetof(Lane, count) == 80 && offsetof(Lane, checkpoint) == 84 &&
              offsetof(Lane, stop) == 92 && offsetof(Lane, crHi) == 96 && offsetof(Lane, crLo) == 104 &&
              offsetof(Lane, sxHi) == 112 && offsetof(Lane, sxLo) == 120 && offsetof(Lane, near) == 128 &&
              offsetof(Lane, wakeNear) == 136 && offsetof(Lane, trap) == 144);

// The first distance that is looked at more closely: an orbit this near its
// own past is usually near its cycle. After a failed attempt the lane waits
// until its count has doubled, for an orbit that converges is then much
// nearer its cycle, and for one that only passes by, another try is cheap
// at that spacing; `near` is divided by kNearShrink each time, and below
// kNearFloor only equality is handed on.
constexpr double kFirstNear = 0x1p-10;
constexpr double kNearShrink = 0x1p-4;
constexpr double kNearFloor = 0x1p-50;

// A point whose c a trap covers (or a trap built for it before it starts) is
// looked at in it from about the count at which its orbit comes inside (at
// least kFirstTrapLook), then every eighth as many iterations more, before
// any return shows.
constexpr std::uint32_t kFirstTrapLook = 4;

// Splits v into hi + lo, both doubles, when their extended sum is exactly v.
bool SplitExactly(const Extended& v, double& hi, double& lo) {
    hi = static_cast<double>(v);
    if (!std::isfinite(hi)) return false;
    lo = static_cast<double>(v - static_cast<Extended>(hi));
    return static_cast<Extended>(hi) + static_cast<Extended>(lo) == v;
}

void StartLane(Lane& lane, const Extended& cr, int column, const Extended& ci, std::uint32_t limit,
               TTrapFinder& traps) {
    std::uint32_t entry = 0;
    lane.trap = kFirstTrapLook < limit ? traps.Prepare(cr, ci, column, entry) : 0;
    lane.stop = lane.trap != 0 && entry < limit ? (entry > kFirstTrapLook ? entry : kFirstTrapLook) : limit;
    // x, y, sx and sy to +0 as bytes: assigned as values, the compiler
    // stores and loads back 80-bit values, slow on this unit.
    std::memset(static_cast<void*>(&lane.x), 0, offsetof(Lane, cr));
    std::memset(static_cast<void*>(&lane.sx), 0, offsetof(Lane, count) - offsetof(Lane, sx));
    lane.sxHi = lane.sxLo = 0;
    lane.cr = cr;
    lane.count = 0;
    lane.checkpoint = 1;
    lane.column = column;
    lane.near = lane.trap != 0 ? 0 : kFirstNear;
    lane.wakeNear = 0;
}

// Remembers the pair at a checkpoint, as the x87 loop does.
void Remember(Lane& lane) {
    lane.sx = lane.x;
    lane.sy = lane.y;
    if (!SplitExactly(lane.x, lane.sxHi, lane.sxLo)) lane.sxHi = lane.sxLo = std::nan("");
    lane.checkpoint *= 2;
}

// The lane's x came within `near` of the remembered x on a count divisible
// by 8 in the x87 loop, by 2 in FinishLane (the pair is that count's, its
// checkpoint not yet looked at): true if its count is now final, the limit.
bool LookCloser(Lane& lane, const Extended& ci, std::uint32_t limit, TTrapFinder& traps) {
    if (lane.x == lane.sx && lane.y == lane.sy) {
        lane.count = limit;
        return true;
    }
    // Only x was compared: a y as near is what makes a look worth its cost.
    if (lane.near > 0 && std::fabs(lane.y - lane.sy) <= lane.near) {
        // The finder searches a cycle whose period is at most the return,
        // or at most kMaxTrapPeriod after a later return. After such a late
        // one the lane goes on at once with a smaller `near` (no wait, which
        // would cost one more stop).
        const int returned = static_cast<int>(lane.count - lane.checkpoint / 2);
        const bool late = returned > kMaxTrapPeriod;
        if (traps.Proves(lane.cr, ci, lane.x, lane.y, returned, lane.column)) {
            lane.count = limit;
            return true;
        }
        const double smaller = lane.near * kNearShrink < kNearFloor ? 0 : lane.near * kNearShrink;
        if (!late && smaller > 0) {
            lane.wakeNear = smaller;
            lane.near = 0;
            lane.stop = 2 * lane.count < limit ? 2 * lane.count : limit;
        } else {
            // An orbit that comes back near itself only after so long mostly
            // hovers near a repelling cycle: it is let come much nearer first.
            lane.near = late ? smaller * kNearShrink : smaller;
        }
    }
    if (lane.count == lane.checkpoint) Remember(lane);
    return false;
}

// The lane stopped at the count it was to be looked at in the kept trap, or
// has its final count: true if that count is final (the limit, the escape).
bool AtStop(Lane& lane, const Extended& ci, std::uint32_t limit, TTrapFinder& traps) {
    if (lane.count >= limit || lane.x * lane.x + lane.y * lane.y >= 100) return true;
    if (lane.wakeNear > 0) {  // the wait after a failed attempt is over
        lane.near = lane.wakeNear;
        lane.wakeNear = 0;
        lane.stop = limit;
        return false;
    }
    const std::uint32_t step = lane.stop / 8 > 0 ? lane.stop / 8 : 1;
    lane.stop = lane.stop + step < limit ? lane.stop + step : limit;
    // The trap may have made way for newer ones; then it is prepared again,
    // and where that fails the lane is left to its returns.
    std::uint32_t entry;
    if (!traps.Keeps(lane.trap, lane.column)) lane.trap = traps.Prepare(lane.cr, ci, lane.column, entry);
    if (lane.trap == 0) {
        lane.stop = limit;
        lane.near = kFirstNear;
        return false;
    }
    if (traps.Holds(lane.trap, lane.column, lane.x, lane.y)) {
        lane.count = limit;
        return true;
    }
    return false;
}

// A point to be looked at in its trap after a few iterations is taken there
// in a plain loop, its state in registers, before it is put in flight at all:
// most such points are then done without the cost of a lane's start and
// stop in the x87 loop. True if its count is final (escaped, or the limit
// reached); otherwise the lane holds the state at the count `until`, its
// escape test not yet made, with the pairs remembered as the x87 loop would.
constexpr std::uint32_t kLongestFirstRun = 16;

bool RunAhead(Lane& lane, const Extended& ci, std::uint32_t until, std::uint32_t limit) {
    Extended x = lane.x, y = lane.y;
    const Extended cr = lane.cr;
    std::uint32_t count = lane.count;
    bool final = false;
    while (count < until) {
        const Extended x2 = x * x, y2 = y * y;
        if (x2 + y2 >= 100 || count >= limit) {
            final = true;
            break;
        }
        y = (x * 2) * y + ci;
        x = (x2 - y2) + cr;
        ++count;
        if (count == lane.checkpoint) {
            lane.x = x;
            lane.y = y;
            Remember(lane);
        }
    }
    lane.x = x;
    lane.y = y;
    lane.count = count;
    return final;
}

// Runs one lane from its current state to its final count.
void FinishLane(Lane& lane, const Extended& ci, std::uint32_t limit, TTrapFinder& traps) {
    for (;;) {
        const Extended x2 = lane.x * lane.x, y2 = lane.y * lane.y;
        if (x2 + y2 >= 100 || lane.count >= limit) break;
        if (lane.count >= lane.stop && AtStop(lane, ci, limit, traps)) break;
        lane.y = (lane.x * 2) * lane.y + ci;
        lane.x = (x2 - y2) + lane.cr;
        ++lane.count;
        if (lane.count % 2 == 0 && std::fabs(lane.x - lane.sx) <= lane.near) {
            if (LookCloser(lane, ci, limit, traps)) break;
            continue;
        }
        if (lane.x == lane.sx && lane.y == lane.sy) {
            lane.count = limit;
            break;
        }
        if (lane.count == lane.checkpoint) Remember(lane);
    }
}

const float kHundred = 100.0f;

// The x87 loop. The stack holds both lanes' pairs, ci and 100 for the
// bailout test: [.. .. .. .. ci 100], two registers left for temporaries,
// so no operand is loaded in the loop but cr (as two doubles) and the
// compare of every eighth count. Each lane's step leaves its x where its y
// was and its y where its x was, and the loop body runs each lane twice, so
// that no register is exchanged to bring a pair to the top: the pairs stay
// where they are and the steps address them there.
//
// One iteration of the lane LANE (a register name) whose x is st(X) and
// y st(Y), XP and YP the same plus one; SUBP is "st(YP) = st(YP) - st(0),
// then pop", given as its bytes: the two-register forms of the
// non-commutative operations with another destination than st(0) are the
// ones assemblers disagree about. The operations and their order on each
// value are the plain loop's: (x*2)*y + ci, (x*x - y*y) + cr and
// x*x + y*y >= 100. The stop test comes first, with the pair untouched, and
// leaves through the lane's stop exit; a bailout leaves through its escape
// exit, an x near the remembered one through its near exit.
// clang-format off: the columns of the x87 stack picture are the point
// That step is made of three pieces that the three-lane loop's step
// (VORLUNE_X87_STEP3) shares: the stop test and (x*2)*y; the squares and
// their sum; x2-y2 + cr with the compare of every eighth count and the
// checkpoint. Between them each loop adds ci and makes the bailout test in
// its own way.
#define VORLUNE_X87_STEP_START(ID, LANE, X, YP)                               \
    "movl 92(%%" LANE "), %%eax\n\t"                                          \
    "cmpl %%eax, 80(%%" LANE ")\n\t"                                          \
    "jae .Lvl_stop" ID "_%=\n\t"         /* count >= stop */                  \
    "fld %%st(" X ")\n\t"                /* [x ..] */                         \
    "fadd %%st(0), %%st\n\t"             /* [x*2 ..] */                       \
    "fmul %%st(" YP "), %%st\n\t"        /* [(x*2)*y ..] */

#define VORLUNE_X87_STEP_SQUARES(XP, YP)                                      \
    "fxch %%st(" XP ")\n\t"              /* [x ..], y' where x was */         \
    "fmul %%st(0), %%st\n\t"             /* [x2 ..] */                        \
    "fxch %%st(" YP ")\n\t"              /* [y ..], x2 where y was */         \
    "fmul %%st(0), %%st\n\t"             /* [y2 ..] */                        \
    "fld %%st(" YP ")\n\t"               /* [x2 y2 ..] */                     \
    "fadd %%st(1), %%st\n\t"             /* [x2+y2 y2 ..] */

#define VORLUNE_X87_STEP_END(ID, LANE, X, Y, YP, SUBP)                        \
    SUBP "\n\t"                          /* x2-y2 where y was */              \
    "fldl 96(%%" LANE ")\n\t"                                                 \
    "faddl 104(%%" LANE ")\n\t"          /* [cr ..] */                        \
    "faddp %%st, %%st(" YP ")\n\t"       /* x' where y was, y' where x was */ \
    "incl 80(%%" LANE ")\n\t"                                                 \
    "testl $7, 80(%%" LANE ")\n\t"       /* compare on every eighth count */  \
    "jnz .Lvl_nocycle" ID "_%=\n\t"                                           \
    "fldl 112(%%" LANE ")\n\t"                                                \
    "faddl 120(%%" LANE ")\n\t"          /* [sx ..] */                        \
    "fsub %%st(" YP "), %%st\n\t"        /* [sx-x' ..] */                     \
    "fabs\n\t"                                                                \
    "fldl 128(%%" LANE ")\n\t"           /* [near |sx-x'| ..] */              \
    "fucomip %%st(1), %%st\n\t"                                               \
    "fstp %%st(0)\n\t"                                                        \
    "jae .Lvl_near" ID "_%=\n\t"         /* near >= |sx-x'| (a NaN never is) */ \
    ".Lvl_nocycle" ID "_%=:\n\t"                                              \
    "movl 80(%%" LANE "), %%eax\n\t"                                          \
    "cmpl 84(%%" LANE "), %%eax\n\t"                                          \
    "jne .Lvl_done" ID "_%=\n\t"                                              \
    "fld %%st(" Y ")\n\t"                /* checkpoint: remember x and y */   \
    "fstpt 48(%%" LANE ")\n\t"                                                \
    "fld %%st(" X ")\n\t"                                                     \
    "fstpt 64(%%" LANE ")\n\t"                                                \
    "fld %%st(" Y ")\n\t"                /* and x as two doubles, checked */  \
    "fstl 112(%%" LANE ")\n\t"           /* to be exact */                    \
    "fsubl 112(%%" LANE ")\n\t"                                               \
    "fstpl 120(%%" LANE ")\n\t"                                               \
    "fldl 112(%%" LANE ")\n\t"                                                \
    "faddl 120(%%" LANE ")\n\t"                                               \
    "fucomip %%st(" YP "), %%st\n\t"                                          \
    "jne .Lvl_inexact" ID "_%=\n\t"                                           \
    "jnp .Lvl_saved" ID "_%=\n\t"                                             \
    ".Lvl_inexact" ID "_%=:\n\t"         /* a NaN: no x will ever equal it */ \
    "movl $0, 112(%%" LANE ")\n\t"                                            \
    "movl $0x7FF80000, 116(%%" LANE ")\n\t"                                   \
    ".Lvl_saved" ID "_%=:\n\t"                                                \
    "shll $1, 84(%%" LANE ")\n\t"                                             \
    ".Lvl_done" ID "_%=:\n\t"

#define VORLUNE_X87_STEP(ID, LANE, X, Y, XP, YP, SUBP)                        \
    VORLUNE_X87_STEP_START(ID, LANE, X, YP)                                   \
    "fadd %%st(5), %%st\n\t"             /* [y' ..] */                        \
    VORLUNE_X87_STEP_SQUARES(XP, YP)                                          \
    "fcomip %%st(7), %%st\n\t"           /* against 100, popped: [y2 ..] */   \
    "jae .Lvl_escaped" ID "_%=\n\t"      /* >= 100 (unordered sets CF) */     \
    VORLUNE_X87_STEP_END(ID, LANE, X, Y, YP, SUBP)

// The same step for three lanes in flight, their pairs in six registers:
// ci (as its two doubles, whose extended sum it is) and 100 come from
// memory, and the bailout test's flags through the status word.
#define VORLUNE_X87_STEP3(ID, LANE, X, Y, XP, YP, SUBP)                       \
    VORLUNE_X87_STEP_START(ID, LANE, X, YP)                                   \
    "fldl (%%rdx)\n\t"                                                        \
    "faddl 8(%%rdx)\n\t"                 /* [ci (x*2)*y ..] */                \
    "faddp %%st, %%st(1)\n\t"            /* [y' ..] */                        \
    VORLUNE_X87_STEP_SQUARES(XP, YP)                                          \
    "fcomps %[h]\n\t"                    /* against 100, popped: [y2 ..] */   \
    "fnstsw %%ax\n\t"                                                         \
    "testb $1, %%ah\n\t"                 /* C0: less, or unordered */         \
    "jz .Lvl_escaped" ID "_%=\n\t"       /* >= 100 */                         \
    VORLUNE_X87_STEP_END(ID, LANE, X, Y, YP, SUBP)

// Stores the pair whose x is st(X) and y st(Y) in LANE.
#define VORLUNE_X87_STORE(X, Y, LANE) \
    "fld %%st(" X ")\n\t"             \
    "fstpt 0(%%" LANE ")\n\t"         \
    "fld %%st(" Y ")\n\t"             \
    "fstpt 16(%%" LANE ")\n\t"

// The exits of one step: at its stop (before the step) and near (after it)
// both pairs are kept, the lane's at X, Y and after the step at Y, X, the
// other's at OX, OY; after an escape (one temporary still on the stack)
// only the other lane's, at EX, EY. %eax says why, %rcx which lane.
#define VORLUNE_X87_EXITS(ID, LANE, OTHER, X, Y, OX, OY, EX, EY)                                 \
    ".Lvl_stop" ID "_%=:\n\t" VORLUNE_X87_STORE(X, Y, LANE) VORLUNE_X87_STORE(OX, OY, OTHER)     \
    "movl $2, %%eax\n\t"                                                                         \
    "movq %%" LANE ", %%rcx\n\t"                                                                 \
    "jmp .Lvl_exit_%=\n\t"                                                                       \
    ".Lvl_near" ID "_%=:\n\t" VORLUNE_X87_STORE(Y, X, LANE) VORLUNE_X87_STORE(OX, OY, OTHER)     \
    "movl $1, %%eax\n\t"                                                                         \
    "movq %%" LANE ", %%rcx\n\t"                                                                 \
    "jmp .Lvl_exit_%=\n\t"                                                                       \
    ".Lvl_escaped" ID "_%=:\n\t" VORLUNE_X87_STORE(EX, EY, OTHER) "fstp %%st(0)\n\t"             \
    "xorl %%eax, %%eax\n\t"                                                                      \
    "movq %%" LANE ", %%rcx\n\t"                                                                 \
    "jmp .Lvl_exit_%=\n\t"

// The exits of one step of the three-lane loop, as VORLUNE_X87_EXITS with
// two other lanes, at O1X, O1Y and O2X, O2Y (after an escape at E1X, E1Y
// and E2X, E2Y).
#define VORLUNE_X87_EXITS3(ID, LANE, O1, O2, X, Y, O1X, O1Y, O2X, O2Y, E1X, E1Y, E2X, E2Y)     \
    ".Lvl_stop" ID "_%=:\n\t" VORLUNE_X87_STORE(X, Y, LANE)                                    \
    VORLUNE_X87_STORE(O1X, O1Y, O1) VORLUNE_X87_STORE(O2X, O2Y, O2)                             \
    "movl $2, %%eax\n\t"                                                                       \
    "movq %%" LANE ", %%rcx\n\t"                                                               \
    "jmp .Lvl_exit_%=\n\t"                                                                     \
    ".Lvl_near" ID "_%=:\n\t" VORLUNE_X87_STORE(Y, X, LANE)                                    \
    VORLUNE_X87_STORE(O1X, O1Y, O1) VORLUNE_X87_STORE(O2X, O2Y, O2)                             \
    "movl $1, %%eax\n\t"                                                                       \
    "movq %%" LANE ", %%rcx\n\t"                                                               \
    "jmp .Lvl_exit_%=\n\t"                                                                     \
    ".Lvl_escaped" ID "_%=:\n\t" VORLUNE_X87_STORE(E1X, E1Y, O1) VORLUNE_X87_STORE(E2X, E2Y, O2) \
    "fstp %%st(0)\n\t"                                                                         \
    "xorl %%eax, %%eax\n\t"                                                                    \
    "movq %%" LANE ", %%rcx\n\t"                                                               \
    "jmp .Lvl_exit_%=\n\t"

// Why RunPair handed a lane back.
enum class Stopped { Escaped, Near, AtStop };

// The loops' %eax at their exit: 0 escaped, 1 near, 2 at the stop.
Stopped WhyStopped(std::uint32_t reason) {
    return reason == 0 ? Stopped::Escaped : reason == 1 ? Stopped::Near : Stopped::AtStop;
}

// The common exit of both loops: the six registers the lanes' pairs (and
// in the pair loop ci and 100) held are emptied.
#define VORLUNE_X87_EXIT \
    ".Lvl_exit_%=:\n\t"  \
    "fstp %%st(0)\n\t"   \
    "fstp %%st(0)\n\t"   \
    "fstp %%st(0)\n\t"   \
    "fstp %%st(0)\n\t"   \
    "fstp %%st(0)\n\t"   \
    "fstp %%st(0)\n\t"

// Iterates two pixels in turn until one of them escapes, reaches its stop
// count or comes near its remembered pair; returns that lane, and in `why`
// which of the three. The two chains are independent, so the processor
// overlaps them: one pixel alone waits on the latency of its own operations.
Lane* RunPair(Lane* a, Lane* b, const double* ci, Stopped& why) {
    Lane* done;
    std::uint32_t reason;
    asm volatile(
        "flds %[h]\n\t"
        "fldl (%%rdx)\n\t"
        "faddl 8(%%rdx)\n\t"  // ci, exactly
        "fldt 16(%%rdi)\n\t"
        "fldt 0(%%rdi)\n\t"
        "fldt 16(%%rsi)\n\t"
        "fldt 0(%%rsi)\n\t"  // [xa ya xb yb ci 100]
        ".Lvl_loop_%=:\n\t"
        //               ID   LANE   X    Y    XP   YP   SUBP: st(YP) -= st(0), pop
        VORLUNE_X87_STEP("1", "rsi", "0", "1", "1", "2", ".byte 0xde, 0xea")  // -> [ya xa xb yb]
        VORLUNE_X87_STEP("2", "rdi", "2", "3", "3", "4", ".byte 0xde, 0xec")  // -> [ya xa yb xb]
        VORLUNE_X87_STEP("3", "rsi", "1", "0", "2", "1", ".byte 0xde, 0xe9")  // -> [xa ya yb xb]
        VORLUNE_X87_STEP("4", "rdi", "3", "2", "4", "3", ".byte 0xde, 0xeb")  // -> [xa ya xb yb]
        "jmp .Lvl_loop_%=\n\t"
        //                ID   LANE   OTHER  X    Y    OX   OY   EX   EY
        VORLUNE_X87_EXITS("1", "rsi", "rdi", "0", "1", "2", "3", "3", "4")
        VORLUNE_X87_EXITS("2", "rdi", "rsi", "2", "3", "1", "0", "2", "1")
        VORLUNE_X87_EXITS("3", "rsi", "rdi", "1", "0", "3", "2", "4", "3")
        VORLUNE_X87_EXITS("4", "rdi", "rsi", "3", "2", "0", "1", "1", "2")
        VORLUNE_X87_EXIT
        : "+S"(a), "+D"(b), "=&a"(reason), "=&c"(done)
        : "d"(ci), [h] "m"(kHundred)
        : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    why = WhyStopped(reason);
    return done;
}

// RunPair for three pixels: the x87 unit's additions and multiplications
// take several cycles each, and three chains keep it busier than two.
Lane* RunTriple(Lane* a, Lane* b, Lane* c, const double* ci, Stopped& why) {
    Lane* done;
    std::uint32_t reason;
    register Lane* third asm("r8") = c;
    asm volatile(
        "fldt 16(%%r8)\n\t"
        "fldt 0(%%r8)\n\t"
        "fldt 16(%%rdi)\n\t"
        "fldt 0(%%rdi)\n\t"
        "fldt 16(%%rsi)\n\t"
        "fldt 0(%%rsi)\n\t"  // [xa ya xb yb xc yc]
        ".Lvl_loop_%=:\n\t"
        //                ID   LANE   X    Y    XP   YP   SUBP: st(YP) -= st(0), pop
        VORLUNE_X87_STEP3("1", "rsi", "0", "1", "1", "2", ".byte 0xde, 0xea")  // -> [ya xa xb yb xc yc]
        VORLUNE_X87_STEP3("2", "rdi", "2", "3", "3", "4", ".byte 0xde, 0xec")  // -> [ya xa yb xb xc yc]
        VORLUNE_X87_STEP3("3", "r8", "4", "5", "5", "6", ".byte 0xde, 0xee")   // -> [ya xa yb xb yc xc]
        VORLUNE_X87_STEP3("4", "rsi", "1", "0", "2", "1", ".byte 0xde, 0xe9")  // -> [xa ya yb xb yc xc]
        VORLUNE_X87_STEP3("5", "rdi", "3", "2", "4", "3", ".byte 0xde, 0xeb")  // -> [xa ya xb yb yc xc]
        VORLUNE_X87_STEP3("6", "r8", "5", "4", "6", "5", ".byte 0xde, 0xed")   // -> [xa ya xb yb xc yc]
        "jmp .Lvl_loop_%=\n\t"
        //                 ID   LANE   O1     O2     X    Y    O1X  O1Y  O2X  O2Y  E1X  E1Y  E2X  E2Y
        VORLUNE_X87_EXITS3("1", "rsi", "rdi", "r8", "0", "1", "2", "3", "4", "5", "3", "4", "5", "6")
        VORLUNE_X87_EXITS3("2", "rdi", "rsi", "r8", "2", "3", "1", "0", "4", "5", "2", "1", "5", "6")
        VORLUNE_X87_EXITS3("3", "r8", "rsi", "rdi", "4", "5", "1", "0", "3", "2", "2", "1", "4", "3")
        VORLUNE_X87_EXITS3("4", "rsi", "rdi", "r8", "1", "0", "3", "2", "5", "4", "4", "3", "6", "5")
        VORLUNE_X87_EXITS3("5", "rdi", "rsi", "r8", "3", "2", "0", "1", "5", "4", "1", "2", "6", "5")
        VORLUNE_X87_EXITS3("6", "r8", "rsi", "rdi", "5", "4", "0", "1", "2", "3", "1", "2", "3", "4")
        VORLUNE_X87_EXIT
        : "+S"(a), "+D"(b), "+r"(third), "=&a"(reason), "=&c"(done)
        : "d"(ci), [h] "m"(kHundred)
        : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    why = WhyStopped(reason);
    return done;
}

#undef VORLUNE_X87_STEP_START
#undef VORLUNE_X87_STEP_SQUARES
#undef VORLUNE_X87_STEP_END
#undef VORLUNE_X87_STEP
#undef VORLUNE_X87_STEP3
#undef VORLUNE_X87_EXITS3
#undef VORLUNE_X87_STORE
#undef VORLUNE_X87_EXITS
#undef VORLUNE_X87_EXIT
// clang-format on

// True if the lane RunPair handed back has its final count.
bool Final(Lane* lane, Stopped why, const Extended& ci, std::uint32_t limit, TTrapFinder& traps) {
    switch (why) {
        case Stopped::Escaped: return true;
        case Stopped::Near: return LookCloser(*lane, ci, limit, traps);
        case Stopped::AtStop: break;
    }
    return AtStop(*lane, ci, limit, traps);
}

// Three lanes go in flight together only when none of them is to stop
// within kTripleRun iterations: a stop costs the loop of three more than
// the loop of two (every pair is stored and loaded again), and near traps
// lanes stop often.
constexpr std::uint32_t kTripleRun = 256;

bool FarFromStops(const Lane* lanes) {
    for (int k = 0; k < 3; ++k) {
        if (lanes[k].stop - lanes[k].count < kTripleRun) return false;
    }
    return true;
}

// Rows of a poster are cut into pieces, each a row of its own here: a few
// rows' guides are kept, so that each piece finds the one of the piece above.
constexpr int kGuides = 4;

}  // namespace

struct TFastRowCounter::TLearnt {
    // Neighbours share their traps, along the row and from row to row.
    TTrapFinder traps;
    // The guides of the last few rows, the oldest replaced first.
    TScreenGuide guides[kGuides];
    int replaced = 0;
    std::vector<int> rest;  // the points the screen left, for the x87 loops

    // The guide that learnt from the row above this one, or the oldest.
    TScreenGuide& GuideFor(const Extended* cr, int n, std::uint16_t limit) {
        TScreenGuide* guide = nullptr;
        for (TScreenGuide& g : guides) {
            if (g.Follows(cr, n, limit)) guide = &g;
        }
        if (guide == nullptr) {
            guide = &guides[replaced];
            replaced = (replaced + 1) % kGuides;
        }
        return *guide;
    }
};

TFastRowCounter::TFastRowCounter() : FLearnt(std::make_unique<TLearnt>()) {}
TFastRowCounter::~TFastRowCounter() = default;
TFastRowCounter::TFastRowCounter(TFastRowCounter&&) noexcept = default;
TFastRowCounter& TFastRowCounter::operator=(TFastRowCounter&&) noexcept = default;

void TFastRowCounter::Count(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts) {
    double ciParts[2];
    const bool ciSplits = SplitExactly(ci, ciParts[0], ciParts[1]);
    TTrapFinder& traps = FLearnt->traps;
    traps.SetSpacing(n >= 2 ? std::fabs(static_cast<double>(cr[1] - cr[0])) : 0);
    // The counts of most points outside the set are proven in double
    // precision, several at a time, and only the rest are iterated here, as
    // far as the guide planned from the row before on the same columns.
    std::vector<int>& rest = FLearnt->rest;
    if (rest.size() < static_cast<size_t>(n)) rest.resize(static_cast<size_t>(n));
    TScreenGuide* guide = &FLearnt->GuideFor(cr, n, limit);
    guide->Plan(cr, n, ci, limit);
    const int points = ScreenEscapes(cr, n, ci, limit, guide->Reach(), counts, rest.data(), guide->Undecided());
    Lane lanes[3];
    int active = 0;  // lanes[0..active) are in flight
    int next = 0;    // the next of the points left
    // Fills the free lanes; a point whose coordinate has no exact two-double
    // form (only absurd maps have one) is computed on its own at once.
    const auto fill = [&]() {
        while (active < 3 && next < points) {
            Lane& lane = lanes[active];
            const int column = rest[static_cast<size_t>(next)];
            StartLane(lane, cr[column], column, ci, limit, traps);
            ++next;
            if (lane.trap != 0 && lane.stop <= kLongestFirstRun && lane.stop < limit &&
                (RunAhead(lane, ci, lane.stop, limit) || AtStop(lane, ci, limit, traps))) {
                counts[lane.column] = static_cast<std::int32_t>(lane.count);
                continue;
            }
            if (ciSplits && SplitExactly(lane.cr, lane.crHi, lane.crLo)) {
                ++active;
            } else {
                FinishLane(lane, ci, limit, traps);
                counts[lane.column] = static_cast<std::int32_t>(lane.count);
            }
        }
    };
    Stopped why;
    // Three pixels in flight while there are points for them, then the last
    // two.
    for (fill(); active >= 2; fill()) {
        Lane* done;
        do {
            done = active == 3 && FarFromStops(lanes) ? RunTriple(&lanes[0], &lanes[1], &lanes[2], ciParts, why)
                                                      : RunPair(&lanes[0], &lanes[1], ciParts, why);
        } while (!Final(done, why, ci, limit, traps));
        counts[done->column] = static_cast<std::int32_t>(done->count);
        --active;
        if (done != &lanes[active]) *done = lanes[active];
    }
    if (active == 1) {
        // The last point goes on in the x87 loop, paired with a copy of
        // itself (the pair's second chain costs next to nothing), rather than
        // in the far slower loop of FinishLane. Whichever copy stops first
        // is the one that counts.
        Lane* done;
        for (;;) {
            lanes[1] = lanes[0];
            done = RunPair(&lanes[0], &lanes[1], ciParts, why);
            if (Final(done, why, ci, limit, traps)) break;
            if (done == &lanes[1]) lanes[0] = lanes[1];
        }
        counts[done->column] = static_cast<std::int32_t>(done->count);
    }
    guide->Learn(counts);
}

void CalcRowCounts(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts) {
    // What the thread learnt lives as long as the thread.
    static thread_local TFastRowCounter counter;
    counter.Count(cr, n, ci, limit, counts);
}

}  // namespace vorlune
