// Benchmarks of the core. Run: build/bench/core_bench (see README).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "maps/map_file.h"
#include "maps/map_tree.h"
#include "maps/zoom_prm.h"
#include "platform/cp932.h"
#include "platform/help_text.h"
#include "render/bmp256.h"
#include "render/fast/escape_screen.h"
#include "render/fast/fast_iteration.h"
#include "render/flight.h"
#include "render/image_cache.h"
#include "render/iteration.h"
#include "render/palette.h"
#include "render/poster.h"
#include "render/poster_file.h"
#include "render/reference/brent_iteration.h"
#include "render/reference/map_levels.h"
#include "render/relief.h"
#include "zoom_prm_at.h"

using namespace vorlune;

namespace {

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

// Runs a benchmark on one build of the escape screen, whatever the
// processor would pick; false (the benchmark skipped) if it cannot run it.
bool OnPath(benchmark::State& state, TScreenPath path) {
    if (ForceScreenPath(path)) return true;
    state.SkipWithError((std::string(ScreenPathName(path)) + " cannot run on this processor").c_str());
    return false;
}

// The fast path, with its speed-up over the plain loop: the plain loop is
// timed in the same run (its best of two) and reported beside it, and so is
// the fast path with cycle detection alone (brent_ms, its best of two, and
// the gain over it, speedup_vs_brent), on the build `path` of the screen.
void PlainVsFast(benchmark::State& state, TZoomPrm prm, int rows, TScreenPath path) {
    if (!OnPath(state, path)) return;
    auto bmp = std::make_unique<TBmp256>();
    const double plain =
        std::min(SecondsFor(prm, rows, ComputeRowPlain, *bmp), SecondsFor(prm, rows, ComputeRowPlain, *bmp));
    const double brent =
        std::min(SecondsFor(prm, rows, ComputeRowBrent, *bmp), SecondsFor(prm, rows, ComputeRowBrent, *bmp));
    double fastTotal = 0;
    for (auto _ : state) {
        fastTotal += SecondsFor(prm, rows, ComputeRow, *bmp);
        benchmark::DoNotOptimize(bmp->Bits.data());
    }
    UseNativeScreenPath();
    const double fast = fastTotal / static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain * 1e3;
    state.counters["fast_ms"] = fast * 1e3;
    state.counters["speedup"] = plain / fast;
    state.counters["brent_ms"] = brent * 1e3;
    state.counters["speedup_vs_brent"] = brent / fast;
}

// Points that all escape late, far from any component (the boundary map of
// span 3e-4 beside Seahorse valley's spiral, at 5000): every 8th row's 384
// points.
std::vector<std::vector<Extended>> LateEscapeRows(Extended& ciFirst, Extended& ciStep) {
    const TZoomPrm prm = ZoomPrmAt(-0.7437938870372L, 0.1316759042053L, 3e-4L, 5000);
    TScanState scan;
    PrepareScan(scan, prm);
    std::vector<std::vector<Extended>> rows;
    ciFirst = scan.FScanI;
    ciStep = scan.FScanStep * 8;
    std::vector<Extended> cr(kMapWidth);
    for (int j = 0; j < kMapWidth; ++j) cr[static_cast<size_t>(j)] = scan.FScanR + scan.FScanStep * j;
    for (int row = 0; row < kMapHeight; row += 8) rows.push_back(cr);
    return rows;
}

// What one screened iteration of one point costs on the build `path`, with
// every lane busy: the late-escape rows screened to the limit, in ns per
// iteration of the points it proves ("cost" is that over an iteration of
// the x87 loop, measured the same way in the same run).
double PairLoopNsPerIteration(const std::vector<std::vector<Extended>>& rows, Extended ci, Extended step,
                              double& plainNs);

void ScreenIteration(benchmark::State& state, TScreenPath path) {
    if (!OnPath(state, path)) return;
    UseNativeScreenPath();
    Extended ci0, step;
    const auto rows = LateEscapeRows(ci0, step);
    std::vector<std::int32_t> counts(kMapWidth), reach(kMapWidth, 5000);
    std::vector<int> rest(kMapWidth);
    double iterations = 0, seconds = 0, listed = 0;
    for (auto _ : state) {
        ForceScreenPath(path);
        const auto start = std::chrono::steady_clock::now();
        Extended ci = ci0;
        for (const auto& cr : rows) {
            std::fill(counts.begin(), counts.end(), 0);
            const int left = ScreenEscapes(cr.data(), kMapWidth, ci, 5000, reach.data(), counts.data(), rest.data());
            listed += left;
            for (const std::int32_t c : counts) iterations += c;
            ci = ci + step;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    UseNativeScreenPath();
    double plainNs = 0;
    const double pairNs = PairLoopNsPerIteration(rows, ci0, step, plainNs);
    const double ns = seconds * 1e9 / iterations;
    state.counters["lanes"] = ScreenLanes(path);
    state.counters["left_per_row"] = listed / static_cast<double>(rows.size() * state.iterations());
    state.counters["ns_per_iteration"] = ns;
    state.counters["x87_pair_ns"] = pairNs;
    state.counters["cost"] = ns / pairNs;
    state.counters["cost_used"] = ScreenCost(path);
}

// The x87 loop alone (the screen off) on the same rows, and the plain loop,
// in ns per iteration: every point escapes, so no cycle or trap is found.
double PairLoopNsPerIteration(const std::vector<std::vector<Extended>>& rows, Extended ci0, Extended step,
                              double& plainNs) {
    ForceScreenPath(TScreenPath::Off);
    std::vector<std::int32_t> counts(kMapWidth);
    double pair = 1e30, plain = 1e30, iterations = 0;
    for (int round = 0; round < 3; ++round) {
        iterations = 0;
        auto start = std::chrono::steady_clock::now();
        Extended ci = ci0;
        for (const auto& cr : rows) {
            CalcRowCounts(cr.data(), kMapWidth, ci, 5000, counts.data());
            for (const std::int32_t c : counts) iterations += c;
            ci = ci + step;
        }
        pair = std::min(pair, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        start = std::chrono::steady_clock::now();
        ci = ci0;
        for (const auto& cr : rows) {
            for (int j = 0; j < kMapWidth; ++j)
                benchmark::DoNotOptimize(CalcPixel(cr[static_cast<size_t>(j)], ci, 5000));
            ci = ci + step;
        }
        plain = std::min(plain, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    UseNativeScreenPath();
    plainNs = plain * 1e9 / iterations;
    return pair * 1e9 / iterations;
}

// The x87 loop against the plain loop, per iteration.
void PairLoopIteration(benchmark::State& state) {
    Extended ci0, step;
    const auto rows = LateEscapeRows(ci0, step);
    double pair = 0, plain = 0;
    for (auto _ : state) {
        double p = 0;
        pair += PairLoopNsPerIteration(rows, ci0, step, p);
        plain += p;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["pair_ns"] = pair / n;
    state.counters["plain_ns"] = plain / n;
    state.counters["speedup"] = plain / pair;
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
    std::string b = title +
                    "\r\n-2.20000000000000E+0000\r\n-1.20000000000000E+0000\r\n 3.00000000000000E+0000\r\n"
                    "100\r\n" +
                    std::to_string(mapNo) + "\r\n";
    for (const char* line :
         {"0", "0", "0", "128", "0", "255", "0", "0", "0", "0", "128", "0", "0", "255", "255", "255", "40"}) {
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

// Help mode reads the help text file anew on every click. The file is
// written to /tmp once per benchmark; each iteration is one whole lookup:
// open, read, find the section and key, decode the value.
void HelpLookup(benchmark::State& state, const std::string& bytes, const char* section, const char* key) {
    const std::string path = "/tmp/vorlune-bench.hlp";
    if (!WriteFileAtomically(path, bytes, false)) state.SkipWithError("cannot write");
    const TIniFile help(path);
    for (auto _ : state) benchmark::DoNotOptimize(ReadHelpText(help, section, key));
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
    std::remove(path.c_str());
}

// A help text file of about 1 MB whose key is the very last one: thousands of
// sections of Japanese texts to pass over first.
std::string LargeHelpFile() {
    const std::string text = Utf8ToCp932("地図の各点について反復をくり返し、発散するまでの回数で色を決めます。<cr>");
    std::string file;
    for (int s = 0; file.size() < (1 << 20); ++s) {
        file += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 8; ++k) file += "Key" + std::to_string(k) + "=" + text + text + "\r\n";
        file += "\r\n";
    }
    return file + "[EditPalette]\r\nTrackBarSeparator1=" + text + "\r\n";
}

std::string GarbageHelpFile() {
    std::mt19937 random(11);
    std::string file(1 << 20, '\0');
    for (char& c : file) c = static_cast<char>(random() & 0xFF);
    return file;
}

// A header line of 10 MB that never closes, of double-byte characters whose
// second byte is the closing bracket's.
std::string TenMegabyteHeaderFile() {
    std::string file = "[";
    for (int i = 0; i < (5 << 20); ++i) file += "\x83\x5D";
    return file + "\r\n[Help]\r\nHelpMode=x\r\n";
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
        RenderMap(ZoomPrmAt(-0.7436438870372L, 0.1318259042053L, 1.2e-11L, 5000), *b);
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

// One poster written as vorlune-render --poster writes it: lines on `jobs`
// threads, streamed through libpng into a file renamed into place and
// flushed to disk. Wall-clock seconds.
double PosterSeconds(const TPosterPlan& plan, unsigned jobs, const std::string& path) {
    TPosterRun run;
    run.jobs = jobs;
    std::string message;
    const auto start = std::chrono::steady_clock::now();
    if (WritePosterPng(plan, run, path, message) != TPosterOutcome::Written) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The lines alone, handed to a sink that drops them: what the PNG costs.
double PosterLinesSeconds(const TPosterPlan& plan, unsigned jobs) {
    TPosterRun run;
    run.jobs = jobs;
    const auto start = std::chrono::steady_clock::now();
    RenderPosterLines(plan, run, [](const std::uint8_t*) { return true; });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A 1920 x 1600 poster with one and with two jobs, in turn in every
// iteration so that both see the same load on a shared machine; the speed-up
// of the second core is their ratio. "lines_only_1job_s" is the same poster
// with one job and no PNG, once.
void Poster1920(benchmark::State& state, TZoomPrm prm) {
    const TPosterPlan plan(prm, 1920, 1);
    const std::string path = "/tmp/vorlune-bench-poster.png";
    double one = 0, two = 0;
    for (auto _ : state) {
        const double a = PosterSeconds(plan, 1, path), b = PosterSeconds(plan, 2, path);
        if (a < 0 || b < 0) state.SkipWithError("cannot write the poster");
        one += a;
        two += b;
    }
    std::remove(path.c_str());
    const auto n = static_cast<double>(state.iterations());
    state.counters["one_job_s"] = one / n;
    state.counters["two_jobs_s"] = two / n;
    state.counters["speedup"] = one / two;
    state.counters["lines_only_1job_s"] = PosterLinesSeconds(plan, 1);
}

using RowCountsFunction = void (*)(const Extended*, int, const Extended&, std::uint16_t, std::int32_t*);

// Every point row of a poster's plan, as its lines compute them, one job.
double PosterRowsSeconds(const TPosterPlan& plan, RowCountsFunction rowCounts) {
    std::vector<std::int32_t> counts(static_cast<size_t>(plan.PointColumns()));
    const auto start = std::chrono::steady_clock::now();
    for (int row = 0; row < plan.PointRows(); ++row) {
        rowCounts(&plan.PointR(0), plan.PointColumns(), plan.PointI(row), plan.Limit(), counts.data());
        benchmark::DoNotOptimize(counts.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The counts of a 1920 x 1600 poster with the fast path and with cycle
// detection alone, in turn in every iteration.
void PosterRowsBrentVsFast(benchmark::State& state, TZoomPrm prm, TScreenPath path) {
    if (!OnPath(state, path)) return;
    const TPosterPlan plan(prm, 1920, 1);
    double brent = 0, fast = 0;
    for (auto _ : state) {
        brent += PosterRowsSeconds(plan, CalcRowCountsBrent);
        fast += PosterRowsSeconds(plan, CalcRowCounts);
    }
    UseNativeScreenPath();
    const auto n = static_cast<double>(state.iterations());
    state.counters["brent_s"] = brent / n;
    state.counters["fast_s"] = fast / n;
    state.counters["speedup"] = brent / fast;
}

// The flight from the entire map down to a Seahorse-valley map two zooms
// deep (about 9.6 halvings of the span), as vorlune-render --flight makes it.
std::vector<TZoomPrm> SeahorseFlight() {
    return {DefaultRootZoomPrm(), ZoomPrmAt(-0.79L, 0.05L, 0.1L, 300), ZoomPrmAt(-0.7522L, 0.0958L, 0.0048L, 1000)};
}

// CPU time of the whole process, all threads, in seconds.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct TTimes {
    double wall = 0, cpu = 0;
};

// Frame `k` of the flight computed as the video gets it: its lines on `jobs`
// threads, each line turned into red, green and blue.
TTimes FlightFrameTimes(const TFlightPlan& plan, long long k, int width, unsigned jobs) {
    std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * 3);
    const double cpu = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const TFlightFrame frame = plan.Frame(k);
    const TPosterPlan poster(frame.prm, width, 1, frame.rgb.data());
    TPosterRun run;
    run.jobs = jobs;
    RenderPosterLines(poster, run, [&](const std::uint8_t* line) {
        PosterLineToRgb(poster, line, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
        return true;
    });
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), ProcessCpuSeconds() - cpu};
}

// A flight at 1280 pixels across (1280 x 1067: a frame is as high as a
// poster of that width), F 30, H 1: five frames spread over it (the first,
// the last, three between), each with one and then with two jobs, so that
// both see the same load on a shared machine; in frames a second, and the
// speed-up of the second core as their ratio. On a machine whose cores are
// busy with other work the speed-up tells little: "cores_2jobs" is the CPU
// time the two jobs got over their wall-clock time (2 on two idle cores),
// and "cpu_ratio" the CPU time of two jobs over that of one (1 when sharing
// a frame's rows costs nothing).
void Flight1280(benchmark::State& state) {
    const TFlightPlan plan(SeahorseFlight(), 30, 1.0);
    const long long n = plan.FrameCount();
    const long long frames[] = {0, n / 4, n / 2, 3 * n / 4, n - 1};
    constexpr int kWidth = 1280;
    TTimes one, two;
    for (auto _ : state) {
        for (const long long k : frames) {
            const TTimes a = FlightFrameTimes(plan, k, kWidth, 1), b = FlightFrameTimes(plan, k, kWidth, 2);
            one.wall += a.wall;
            one.cpu += a.cpu;
            two.wall += b.wall;
            two.cpu += b.cpu;
        }
    }
    const double computed = static_cast<double>(std::size(frames)) * static_cast<double>(state.iterations());
    state.counters["flight_frames"] = static_cast<double>(n);
    state.counters["frame_height"] = PosterHeight(kWidth);
    state.counters["fps_1job"] = computed / one.wall;
    state.counters["fps_2jobs"] = computed / two.wall;
    state.counters["speedup"] = one.wall / two.wall;
    state.counters["cores_2jobs"] = two.cpu / two.wall;
    state.counters["cpu_ratio"] = two.cpu / one.cpu;
}

}  // namespace

BENCHMARK_CAPTURE(ComputeWholeMap, Entire_100, ZoomPrmAt(-2.2L, -1.2L, 3.0L, 100))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComputeWholeMap, Entire_5000, ZoomPrmAt(-2.2L, -1.2L, 3.0L, 5000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComputeWholeMap, Seahorse_1000, ZoomPrmAt(-0.7522L, 0.0958L, 0.0048L, 1000))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComputeWholeMap, MostlyInside_5000, ZoomPrmAt(-0.45L, -0.25L, 0.6L, 5000))
    ->Unit(benchmark::kMillisecond);
// Plain loop against the fast path, on every build of the screen (v4,
// avx2, base; a build the processor cannot run is skipped). "WorstRow" is
// one row of 384 points inside the set: the real axis from -0.7 to 0.2.
// "LateEscape" is a boundary map where no point is inside and every point
// escapes late; "LongPeriods" one where about half the points lie in
// components of periods 39 to a few hundred.
#define VORLUNE_ON_EVERY_PATH(FUNCTION, NAME, ...)                                                           \
    BENCHMARK_CAPTURE(FUNCTION, NAME##_v4, __VA_ARGS__, TScreenPath::V4)->Unit(benchmark::kMillisecond);     \
    BENCHMARK_CAPTURE(FUNCTION, NAME##_avx2, __VA_ARGS__, TScreenPath::Avx2)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(FUNCTION, NAME##_base, __VA_ARGS__, TScreenPath::Baseline)->Unit(benchmark::kMillisecond)
VORLUNE_ON_EVERY_PATH(PlainVsFast, Entire_100, ZoomPrmAt(-2.2L, -1.2L, 3.0L, 100), 320);
VORLUNE_ON_EVERY_PATH(PlainVsFast, Entire_5000, ZoomPrmAt(-2.2L, -1.2L, 3.0L, 5000), 320);
VORLUNE_ON_EVERY_PATH(PlainVsFast, MostlyInside_5000, ZoomPrmAt(-0.45L, -0.25L, 0.6L, 5000), 320);
VORLUNE_ON_EVERY_PATH(PlainVsFast, Seahorse_1000, ZoomPrmAt(-0.7522L, 0.0958L, 0.0048L, 1000), 320);
VORLUNE_ON_EVERY_PATH(PlainVsFast, DeepBoundary_5000, ZoomPrmAt(-0.7436438870372L, 0.1318259042053L, 1.2e-11L, 5000),
                      320);
VORLUNE_ON_EVERY_PATH(PlainVsFast, WorstRow_5000, ZoomPrmAt(-0.7L, 0.0L, 0.9L, 5000), 1);
VORLUNE_ON_EVERY_PATH(PlainVsFast, LateEscape_5000, ZoomPrmAt(-0.7437938870372L, 0.1316759042053L, 3e-4L, 5000), 320);
VORLUNE_ON_EVERY_PATH(PlainVsFast, LongPeriods_5000, ZoomPrmAt(-0.7436447860L, 0.1318262536L, 3e-6L, 5000), 320);
BENCHMARK_CAPTURE(ScreenIteration, v4, TScreenPath::V4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScreenIteration, avx2, TScreenPath::Avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScreenIteration, base, TScreenPath::Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(PairLoopIteration)->Iterations(1)->Unit(benchmark::kMillisecond);

// Posters, 1920 wide: the entire map at the limit 1000 (broad flat ground,
// cheap lines) and a Seahorse-valley map whose every line crosses filaments
// of the boundary (dear lines of unequal cost).
BENCHMARK_CAPTURE(Poster1920, Entire_1000, ZoomPrmAt(-2.2L, -1.2L, 3.0L, 1000))
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
#define VORLUNE_POSTER_ROWS(NAME, PRM, PATH, SUFFIX, ITERATIONS)                   \
    BENCHMARK_CAPTURE(PosterRowsBrentVsFast, NAME##SUFFIX, PRM, TScreenPath::PATH) \
        ->Iterations(ITERATIONS)                                                   \
        ->UseRealTime()                                                            \
        ->Unit(benchmark::kSecond)
VORLUNE_POSTER_ROWS(Entire_1000, ZoomPrmAt(-2.2L, -1.2L, 3.0L, 1000), V4, _v4, 2);
VORLUNE_POSTER_ROWS(Entire_1000, ZoomPrmAt(-2.2L, -1.2L, 3.0L, 1000), Avx2, _avx2, 2);
VORLUNE_POSTER_ROWS(Entire_1000, ZoomPrmAt(-2.2L, -1.2L, 3.0L, 1000), Baseline, _base, 2);
VORLUNE_POSTER_ROWS(SeahorseValley_1000, ZoomPrmAt(-0.75L, 0.109L, 0.01L, 1000), V4, _v4, 1);
VORLUNE_POSTER_ROWS(SeahorseValley_1000, ZoomPrmAt(-0.75L, 0.109L, 0.01L, 1000), Avx2, _avx2, 1);
VORLUNE_POSTER_ROWS(SeahorseValley_1000, ZoomPrmAt(-0.75L, 0.109L, 0.01L, 1000), Baseline, _base, 1);
BENCHMARK_CAPTURE(Poster1920, SeahorseValley_1000, ZoomPrmAt(-0.75L, 0.109L, 0.01L, 1000))
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(Flight1280)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK(BM_SetPalette);
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseMapFileCounterAtTop)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(MakeRelief, Entire_30_30, EntireMap, 30, 30, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MakeRelief, Entire_0_0, EntireMap, 0, 0, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MakeRelief, Entire_60_m120_Valleys, EntireMap, 60, -120, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MakeRelief, DeepBoundary_30_30, DeepBoundaryMap, 30, 30, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MakeRelief, DeepBoundary_0_0, DeepBoundaryMap, 0, 0, false)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(HelpLookup, LastKeyOf1MB, LargeHelpFile(), "EditPalette", "TrackBarSeparator1")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HelpLookup, Garbage1MB, GarbageHelpFile(), "Help", "HelpMode")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HelpLookup, TenMegabyteHeader, TenMegabyteHeaderFile(), "Help", "HelpMode")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
