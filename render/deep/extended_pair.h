// Numbers held as the unevaluated sum of two 80-bit numbers (128 bits), for
// the skipping tables' products, whose roundings would otherwise add up
// along every merge of two runs. Error-free transformations in 80-bit
// (binary, 64-bit significand, rounding to nearest): Knuth's TwoSum,
// Veltkamp's split at 32 bits and Dekker's product. They are exact without
// overflow and where nothing falls below the normal range; the tables keep
// the moduli of their numbers within 2^-5000 and 2^5000, but a part or a low
// part may be smaller, and a product of them may lose up to 2^-16440 or so,
// absolutely: the tables' bounds cover that (their terms for these roundings
// are at least 2^-10128, and 2^-16122 for the series runs, of the same
// units).
#pragma once

#include "platform/extended.h"

namespace vorlune {

// hi + lo with |lo| <= 2^-64 |hi| (hi is the sum rounded).
struct TPairX {
    Extended hi = 0, lo = 0;
};

// a + b = s + e exactly.
inline TPairX TwoSumX(Extended a, Extended b) {
    const Extended s = a + b;
    const Extended bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}
// a + b = s + e exactly, where |a| >= |b| (or a = 0).
inline TPairX FastTwoSumX(Extended a, Extended b) {
    const Extended s = a + b;
    return {s, b - (s - a)};
}
// a b = p + e exactly.
inline TPairX TwoProdX(Extended a, Extended b) {
    constexpr Extended kSplit = 0x1p32L + 1;
    const Extended ca = kSplit * a, cb = kSplit * b;
    const Extended ah = ca - (ca - a), al = a - ah;
    const Extended bh = cb - (cb - b), bl = b - bh;
    const Extended p = a * b;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// The pair arithmetic below errs by at most 8 u^2 |a| |b| for a product (u
// = 2^-64: the cross terms' roundings, the dropped lo lo and the low parts'
// sum) and by 4 u^2 (|a| + |b|) for a sum (the low parts' sums, however the
// high parts cancel); a complex product's parts, each two products and a
// sum, by 12 u^2 (|a.x| |b.x| + |a.y| |b.y|) <= 12 u^2 |a| |b|, so its
// modulus by 17 u^2 |a| |b|; a complex sum's modulus by 6 u^2 (|a| + |b|)
// (4 u^2 in each part).
inline TPairX MulX(const TPairX& a, const TPairX& b) {
    const TPairX p = TwoProdX(a.hi, b.hi);
    return FastTwoSumX(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}
inline TPairX AddX(const TPairX& a, const TPairX& b) {
    const TPairX s = TwoSumX(a.hi, b.hi);
    return TwoSumX(s.hi, s.lo + (a.lo + b.lo));
}
inline TPairX NegX(const TPairX& a) { return {-a.hi, -a.lo}; }
// A pair times a power of two (exact, within the normal range).
inline TPairX ScaleX(const TPairX& a, Extended twoToThe) { return {a.hi * twoToThe, a.lo * twoToThe}; }

struct TComplexPairX {
    TPairX x, y;
};
inline TComplexPairX MulX(const TComplexPairX& a, const TComplexPairX& b) {
    return {AddX(MulX(a.x, b.x), NegX(MulX(a.y, b.y))), AddX(MulX(a.x, b.y), MulX(a.y, b.x))};
}
inline TComplexPairX AddX(const TComplexPairX& a, const TComplexPairX& b) { return {AddX(a.x, b.x), AddX(a.y, b.y)}; }

}  // namespace vorlune
