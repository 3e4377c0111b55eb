// The fast path's entry: the counts of a row of points, every one bit for
// bit the count of CalcPixel, only reached with less work. A row meets the
// escape screen first (the escapes and limits it proves in double
// precision), then the x87 loops for the points left, with traps that prove
// an orbit never escapes; render/fast/README.md tells the stages and why
// each count is exact.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/extended.h"

namespace vorlune {

// Counts rows with what it learnt from the rows before: the traps found
// (neighbours share them, along a row and from row to row) and how far the
// screen follows each point (learnt from the row above on the same columns).
// What it keeps only decides how much work a count takes, never the count.
// One counter belongs to one thread at a time: a worker or a poster job
// holds its own.
class TFastRowCounter {
public:
    TFastRowCounter();
    ~TFastRowCounter();
    TFastRowCounter(const TFastRowCounter&) = delete;
    TFastRowCounter& operator=(const TFastRowCounter&) = delete;
    TFastRowCounter(TFastRowCounter&&) noexcept;
    TFastRowCounter& operator=(TFastRowCounter&&) noexcept;

    // The counts of `n` points of one row (real coordinates cr[0..n),
    // imaginary ci) into counts[0..n).
    void Count(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts);

private:
    struct TLearnt;
    std::unique_ptr<TLearnt> FLearnt;
};

// The same with the calling thread's own counter.
void CalcRowCounts(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts);

}  // namespace vorlune
