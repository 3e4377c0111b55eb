// Benchmarks of the deep engine, in core_bench. Each reports, besides the
// time: the share of points each stage decided (double, 80-bit,
// double-double, the definition), the mean count, the reference orbit's length, the frame's
// memory and the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "render/deep/deep_engine.h"

using namespace vorlune;

namespace {

// The edge of a minibrot at 1e-100 reached by diving into Seahorse valley
// (counts 72,000 to 80,000), and the spiral about the Misiurewicz point i
// (counts in the hundreds to thousands) at 1e-100 and 1e-300.
constexpr const char* kEdgeRe =
    "-7.43643887037158704754591530282773999917002591666695883440094612309619971154133839624140151619642612357298587000e-"
    "01";
constexpr const char* kEdgeIm =
    "1.31825904205311970494187480143889033205000375000000003940996892063315201510993353890534000407014280491769833667e-"
    "01";

struct TDeepView {
    const char* re;
    const char* im;
    const char* span;
};

const TDeepView kEdge100{kEdgeRe, kEdgeIm, "1e-100"};
const TDeepView kSpiral100{"3e-101", "1.0000000000000000000000000000000000000000000000000000000000000000000000000000"
                                     "000000000000000000000001",
                           "1e-100"};
const TDeepView kSpiral300{"1e-301", "1", "1e-300"};

long PeakResidentKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Rows 0, rowStep, 2 rowStep, ... of a width x height frame (rowStep 1: the
// whole frame) on `jobs` threads, each taking the next row from a counter.
// The vector paths: as the processor has them (0), 256-bit vectors without
// fused multiply-adds (1), one point after the other without them, as on
// processors without 256-bit vectors (2).
enum TPath { kAsProcessor = 0, kUnfused = 1, kNarrow = 2 };

void DeepFrame(benchmark::State& state, TDeepView view, int width, int height, std::int32_t limit, bool skip = true,
               int path = kAsProcessor) {
    const int rowStep = static_cast<int>(state.range(0));
    const unsigned jobs = static_cast<unsigned>(state.range(1));
    const auto place = TDeepPlace::FromCentre(view.re, view.im, view.span);
    if (!place) {
        state.SkipWithError("no place");
        return;
    }
    TDeepStageCounts stages;
    double sum = 0;
    std::int32_t refLength = 0;
    size_t memory = 0;
    for (auto _ : state) {
        ReleaseKeptDeepReference();  // each frame computes its reference
        TDeepFaults noSkip;
        noSkip.noSkip = !skip;
        noSkip.fusedMultiplyAdd = path == kUnfused || path == kNarrow ? -1 : 0;
        noSkip.narrow = path == kNarrow;
        const TDeepFrame frame(*place, width, height, limit, noSkip);
        refLength = frame.ReferenceLength();
        memory = frame.MemoryBytes();
        std::atomic<int> next{0};
        std::vector<TDeepStageCounts> perThread(jobs);
        std::vector<double> sums(jobs, 0);
        const auto worker = [&](unsigned t) {
            std::vector<std::int32_t> counts(static_cast<size_t>(width));
            for (;;) {
                const int k = next.fetch_add(1);
                const int row = k * rowStep;
                if (row >= height) break;
                CalcDeepRowCounts(frame, row, counts.data(), &perThread[t]);
                for (std::int32_t c : counts) sums[t] += c;
            }
        };
        std::vector<std::thread> threads;
        for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(worker, t);
        worker(0);
        for (std::thread& t : threads) t.join();
        stages = {};
        sum = 0;
        for (unsigned t = 0; t < jobs; ++t) {
            stages.Add(perThread[t]);
            sum += sums[t];
        }
    }
    double points = 0;
    for (std::int64_t p : stages.points) points += static_cast<double>(p);
    state.counters["skip_share"] = static_cast<double>(stages.points[4]) / points;
    state.counters["fallback_share"] = 1 - static_cast<double>(stages.points[4]) / points;
    // of the iterations the skipping stage went through (up to its counts,
    // or to where it left a point): the share it skipped
    const double through = static_cast<double>(stages.skipped + stages.stepped);
    state.counters["steps_skipped"] = through > 0 ? static_cast<double>(stages.skipped) / through : 0;
    state.counters["double_share"] = static_cast<double>(stages.points[0]) / points;
    state.counters["x87_share"] = static_cast<double>(stages.points[1]) / points;
    state.counters["dd_share"] = static_cast<double>(stages.points[2]) / points;
    state.counters["mpfr_share"] = static_cast<double>(stages.points[3]) / points;
    state.counters["mean_count"] = sum / points;
    state.counters["rows"] = static_cast<double>((height + rowStep - 1) / rowStep);
    state.counters["ref_length"] = refLength;
    state.counters["frame_MB"] = static_cast<double>(memory) / 1e6;
    state.counters["peak_RSS_MB"] = static_cast<double>(PeakResidentKilobytes()) / 1e3;
}

}  // namespace

// Args: every n-th row (1: the whole frame), threads.
BENCHMARK_CAPTURE(DeepFrame, Map384_MinibrotEdge_1e100_1e5, kEdge100, 384, 320, 100000)
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({8, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
// The same without the skipping stage, in the same run, for comparison.
BENCHMARK_CAPTURE(DeepFrame, Map384_MinibrotEdge_1e100_1e5_NoSkip, kEdge100, 384, 320, 100000, false)
    ->Args({1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
// The other vector paths, with and without skipping, every 8th row.
BENCHMARK_CAPTURE(DeepFrame, Map384_MinibrotEdge_1e100_1e5_Unfused, kEdge100, 384, 320, 100000, true, kUnfused)
    ->Args({8, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DeepFrame, Map384_MinibrotEdge_1e100_1e5_Narrow, kEdge100, 384, 320, 100000, true, kNarrow)
    ->Args({8, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DeepFrame, Map384_MinibrotEdge_1e100_1e5_NoSkip_Unfused, kEdge100, 384, 320, 100000, false,
                  kUnfused)
    ->Args({8, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DeepFrame, Map384_MinibrotEdge_1e100_1e5_NoSkip_Narrow, kEdge100, 384, 320, 100000, false, kNarrow)
    ->Args({8, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DeepFrame, Map384_Spiral_1e300_1e6, kSpiral300, 384, 320, 1000000)
    ->Args({1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DeepFrame, Map384_Spiral_1e300_1e5_NoSkip, kSpiral300, 384, 320, 100000, false)
    ->Args({1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DeepFrame, Map384_Spiral_1e100_1e5, kSpiral100, 384, 320, 100000)
    ->Args({1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DeepFrame, Map384_Spiral_1e300_1e5, kSpiral300, 384, 320, 100000)
    ->Args({1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
// 1920 x 1600 takes 25 maps' time: every 40th row measures it in a
// fortieth (multiply the time by 40 for the whole frame), the whole frame
// on all cores.
BENCHMARK_CAPTURE(DeepFrame, Frame1920_MinibrotEdge_1e100_1e5, kEdge100, 1920, 1600, 100000)
    ->Args({40, 1})
    ->Args({40, 2})
    ->Args({1, 15})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DeepFrame, Frame1920_Spiral_1e100_1e5, kSpiral100, 1920, 1600, 100000)
    ->Args({1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
