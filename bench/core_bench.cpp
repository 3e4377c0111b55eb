// Benchmarks of the core. Run: build/bench/core_bench (see README).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "maps/map_file.h"
#include "maps/map_tree.h"
#include "maps/zoom_prm.h"
#include "render/bmp256.h"
#include "render/image_cache.h"
#include "render/iteration.h"
#include "render/palette.h"
#include "render/relief.h"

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

using RowFunction = void (*)(TScanState&, TBmp256&);

// `rows` rows of the map from the bottom, computed with `compute`.
void ComputeRows(const TZoomPrm& prm, int rows, RowFunction compute, TBmp256& bmp) {
    TScanState state;
    PrepareScan(state, prm);
    for (state.FScanRow = 0; state.FScanRow < rows; ++state.FScanRow) compute(state, bmp);
}

double SecondsFor(const TZoomPrm& prm, int rows, RowFunction compute, TBmp256& bmp) {
    const auto start = std::chrono::steady_clock::now();
    ComputeRows(prm, rows, compute, bmp);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fast path, with its speed-up over the plain loop: the plain loop is
// timed in the same run (its best of two) and reported beside it.
void PlainVsFast(benchmark::State& state, TZoomPrm prm, int rows) {
    auto bmp = std::make_unique<TBmp256>();
    const double plain = std::min(SecondsFor(prm, rows, ComputeRowPlain, *bmp), SecondsFor(prm, rows, ComputeRowPlain, *bmp));
    double fastTotal = 0;
    for (auto _ : state) {
        fastTotal += SecondsFor(prm, rows, ComputeRow, *bmp);
        benchmark::DoNotOptimize(bmp->Bits.data());
    }
    const double fast = fastTotal / static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain * 1e3;
    state.counters["fast_ms"] = fast * 1e3;
    state.counters["speedup"] = plain / fast;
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

// One map's 23 lines as a map file holds them.
std::string MapBlock(const std::string& title, std::int32_t mapNo) {
    std::string b = title + "\r\n-2.20000000000000E+0000\r\n-1.20000000000000E+0000\r\n 3.00000000000000E+0000\r\n"
                    "100\r\n" + std::to_string(mapNo) + "\r\n";
    for (const char* line : {"0", "0", "0", "128", "0", "255", "0", "0", "0", "0", "128", "0", "0", "255", "255", "255", "40"}) {
        b += line;
        b += "\r\n";
    }
    return b;
}

// A hand-edited map file: a root numbered 2,147,483,647 (so the counter
// stands at the top of the 32-bit range) and `children` maps numbered -1
// below it, each of which then gets the lowest number not yet used.
void ParseMapFileCounterAtTop(benchmark::State& state) {
    const auto children = static_cast<int>(state.range(0));
    std::string file = "[MapTree]\r\n" + MapBlock("Entire Map", std::numeric_limits<std::int32_t>::max());
    for (int i = 0; i < children; ++i) file += "\r\nGotoChild\r\n" + MapBlock("New", -1) + "GotoParent\r\n";
    file += "[EndSection]\r\n";
    for (auto _ : state) {
        TMapTree tree;
        ParseMapFile(tree, file);
        if (tree.Root()->ChildCount() != children || tree.Root()->Child(children - 1)->Data.MapNo != children) {
            state.SkipWithError("wrong numbering");
        }
    }
    state.SetItemsProcessed(state.iterations() * children);
}

// The maps of the relief benchmarks, each computed once: the entire map
// (broad flat ground and the set's plateau) and a deep map at the edge of
// the set whose levels change from pixel to pixel (a side drawn for almost
// every point, and the most horizon updates).
const TBmp256& EntireMap() {
    static const std::unique_ptr<TBmp256> bmp = [] {
        auto b = std::make_unique<TBmp256>();
        RenderMap(DefaultRootZoomPrm(), *b);
        return b;
    }();
    return *bmp;
}

const TBmp256& DeepBoundaryMap() {
    static const std::unique_ptr<TBmp256> bmp = [] {
        auto b = std::make_unique<TBmp256>();
        RenderMap(Map(-0.7436438870372L, 0.1318259042053L, 1.2e-11L, 5000), *b);
        return b;
    }();
    return *bmp;
}

// The 3D view's picture, drawn again on every change of the current map or
// its palette (each mouse move of a colour pick).
void MakeRelief(benchmark::State& state, const TBmp256& (*map)(), int thetaX, int thetaZ, bool depthDown) {
    const TBmp256& bmp = map();
    auto pixels = std::make_unique<TReliefPixels>();
    for (auto _ : state) {
        MakeRotBmp(bmp, thetaX, thetaZ, depthDown, *pixels);
        benchmark::DoNotOptimize(pixels->data());
    }
}

}  // namespace

BENCHMARK_CAPTURE(ComputeWholeMap, Entire_100, Map(-2.2L, -1.2L, 3.0L, 100))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComputeWholeMap, Entire_5000, Map(-2.2L, -1.2L, 3.0L, 5000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComputeWholeMap, Seahorse_1000, Map(-0.7522L, 0.0958L, 0.0048L, 1000))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComputeWholeMap, MostlyInside_5000, Map(-0.45L, -0.25L, 0.6L, 5000))
    ->Unit(benchmark::kMillisecond);
// Plain loop against the fast path. "WorstRow" is one row of 384 points
// inside the set: the real axis from -0.7 to 0.2.
BENCHMARK_CAPTURE(PlainVsFast, Entire_5000, Map(-2.2L, -1.2L, 3.0L, 5000), 320)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainVsFast, MostlyInside_5000, Map(-0.45L, -0.25L, 0.6L, 5000), 320)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainVsFast, DeepBoundary_5000, Map(-0.7436438870372L, 0.1318259042053L, 1.2e-11L, 5000), 320)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainVsFast, WorstRow_5000, Map(-0.7L, 0.0L, 0.9L, 5000), 1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SetPalette);
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseMapFileCounterAtTop)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(MakeRelief, Entire_30_30, EntireMap, 30, 30, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MakeRelief, Entire_0_0, EntireMap, 0, 0, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MakeRelief, Entire_60_m120_Valleys, EntireMap, 60, -120, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MakeRelief, DeepBoundary_30_30, DeepBoundaryMap, 30, 30, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MakeRelief, DeepBoundary_0_0, DeepBoundaryMap, 0, 0, false)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
