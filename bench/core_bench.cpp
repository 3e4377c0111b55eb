// Benchmarks of the core. Run: build/bench/core_bench (see README).
#include <benchmark/benchmark.h>

#include <memory>

#include "maps/zoom_prm.h"
#include "render/bmp256.h"
#include "render/image_cache.h"
#include "render/iteration.h"
#include "render/palette.h"

using namespace vorlune;

namespace {

TZoomPrm Map(Extended r1, Extended i1, Extended span, int maxIteration) {
    TZoomPrm p = DefaultRootZoomPrm();
    p.R1 = r1;
    p.I1 = i1;
    p.Span = span;
    p.MaxIteration = maxIteration;
    return p;
}

void ComputeWholeMap(benchmark::State& state, TZoomPrm prm) {
    auto bmp = std::make_unique<TBmp256>();
    for (auto _ : state) {
        ComputeMapLevels(prm, *bmp);
        benchmark::DoNotOptimize(bmp->Bits.data());
    }
}

void BM_SetPalette(benchmark::State& state) {
    auto bmp = std::make_unique<TBmp256>();
    const TZoomPrm p = DefaultRootZoomPrm();
    for (auto _ : state) {
        SetPalette(*bmp, p);
        benchmark::DoNotOptimize(bmp->Palette.data());
    }
}

void BM_SaveToFile(benchmark::State& state) {
    auto bmp = std::make_unique<TBmp256>();
    RenderMap(DefaultRootZoomPrm(), *bmp);
    const std::string path = "/tmp/vorlune-bench-Map1.bmp";
    for (auto _ : state) {
        if (!bmp->SaveToFile(path)) state.SkipWithError("cannot write");
    }
    std::remove(path.c_str());
}

void BM_LoadFromFile(benchmark::State& state) {
    auto bmp = std::make_unique<TBmp256>();
    RenderMap(DefaultRootZoomPrm(), *bmp);
    const std::string path = "/tmp/vorlune-bench-load-Map1.bmp";
    if (!bmp->SaveToFile(path)) state.SkipWithError("cannot write");
    for (auto _ : state) {
        if (!bmp->LoadFromFile(path)) state.SkipWithError("cannot read");
    }
    std::remove(path.c_str());
}

}  // namespace

BENCHMARK_CAPTURE(ComputeWholeMap, Entire_100, Map(-2.2L, -1.2L, 3.0L, 100))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComputeWholeMap, Entire_5000, Map(-2.2L, -1.2L, 3.0L, 5000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComputeWholeMap, Seahorse_1000, Map(-0.7522L, 0.0958L, 0.0048L, 1000))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComputeWholeMap, MostlyInside_5000, Map(-0.45L, -0.25L, 0.6L, 5000))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPalette);
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
