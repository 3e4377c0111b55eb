// Benchmarks of the main window's drawing on Qt's offscreen platform: showing
// a whole map image, and one tick of the scan (a row computed, drawn and
// repainted). A tick must stay well under the 10 ms of the timer, also while
// a deep map is computed on worker threads over every core.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "maps/deep_place.h"
#include "maps/map_files.h"
#include "platform/ini_file.h"
#include "render/color_sample.h"
#include "render/image_cache.h"
#include "render/map_rows.h"
#include "render/palette.h"
#include "render/row_workers.h"
#include "ui/auxiliary/edit_palette_dlg.h"
#include "ui/auxiliary/view3d_dlg.h"
#include "ui/common/map_image.h"
#include "ui/common/message_box.h"
#include "ui/common/qt_text.h"
#include "ui/common/seams.h"
#include "ui/main/close_query_dlg.h"
#include "ui/main/form_main.h"
#include "ui/main/zoom_in_dlg.h"
#include "ui/main/zoom_prm_dlg.h"
#include "zoom_prm_at.h"

using namespace vorlune;
using namespace vorlune::ui;

namespace {

// The program's windows in a fresh folder whose map file holds one root map.
struct Program {
    std::string folder;
    std::unique_ptr<TIniFile> ini;
    std::unique_ptr<TFormMain> form;
    std::unique_ptr<TZoomPrmDlg> tree;
    std::unique_ptr<TView3DDlg> view3D;
    std::unique_ptr<TEditPaletteDlg> palette;

    explicit Program(const TZoomPrm& root) {
        TMapTree mapTree;
        mapTree.AddZoomPrm(nullptr, "bench", root);
        Open(mapTree);
    }
    explicit Program(const TMapTree& mapTree) { Open(mapTree); }
    void Open(const TMapTree& mapTree) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorlune-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        SaveMapFiles(mapTree, folder + "/Vrl.map");
        ini = std::make_unique<TIniFile>(folder + "/vorlune.ini");
        ini->WriteBool("MainForm", "ImageFile", false);
        form = std::make_unique<TFormMain>(Q(folder + "/"), ini.get());
        form->TimerIdle->stop();
        tree = std::make_unique<TZoomPrmDlg>(form.get(), ini.get());
        view3D = std::make_unique<TView3DDlg>(ini.get());
        palette = std::make_unique<TEditPaletteDlg>(ini.get());
        form->SetZoomPrmDlg(tree.get());
        form->SetView3DDlg(view3D.get());
        form->SetEditPaletteDlg(palette.get());
        form->LoadIniFile();
        form->show();
    }
    // Ticks until the command under way has ended.
    void Ready() {
        do {
            form->Idle();
        } while (form->MainMode() != mmReady);
    }
    ~Program() {
        palette.reset();
        view3D.reset();
        tree.reset();
        form.reset();
        std::filesystem::remove_all(folder);
    }
};

TZoomPrm InsideMap() { return ZoomPrmAt(-0.45L, -0.25L, 0.6L, 5000); }

void BM_DrawBmp256(benchmark::State& state) {
    Program program(DefaultRootZoomPrm());
    auto bmp = std::make_unique<TBmp256>();
    RenderMap(DefaultRootZoomPrm(), *bmp);
    for (auto _ : state) {
        program.form->ImageCurrent->Draw(*bmp);
        program.form->ImageCurrent->repaint();
    }
}

// One tick of the scan of a map whose every point lies inside the set at
// the limit 5000: the slowest rows there are.
void BM_ScanTick(benchmark::State& state, TZoomPrm root) {
    Program program(root);
    program.form->Idle();  // the first tick builds the tree and does row 0
    double slowest = 0;
    for (auto _ : state) {
        if (program.form->ScanMode() != slEntire) {
            state.SkipWithError("the map was finished before the benchmark");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        program.form->Idle();
        program.form->ImageEntire->repaint();
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["slowest_tick_us"] = slowest * 1e6;
}

// A deep map computed in the window, as a user sees it: the jump to it, the
// workers on every core this process may run on (`taskset -c 12,13` gives
// two), and ticks of the 10 ms timer, each showing the rows done by then and
// repainting the view, until the last row is shown. One iteration is one
// whole map; the counters give the ticks' times (the slowest, the 99th
// percentile, the median) while the workers fill every core. The map knows
// its level base, as one does once computed: its rows alone are timed.
void BM_DeepMapInTheWindow(benchmark::State& state, const char* re, const char* im, const char* span,
                           std::int32_t limit) {
    std::optional<TDeepPlace> place = TDeepPlace::FromCentre(re, im, span);
    if (!place) {
        state.SkipWithError("no such place");
        return;
    }
    TZoomPrm deep = DefaultRootZoomPrm();
    deep.MaxIteration = limit;
    deep = WithDeepPlace(deep, *place);
    EnsureLevelBase(deep);
    TMapTree mapTree;
    TMapNode* root = mapTree.AddZoomPrm(nullptr, "Entire Map", DefaultRootZoomPrm());
    mapTree.AddZoomPrm(root, "deep", deep);
    Program program(mapTree);
    program.Ready();
    TMapNode* deepNode = program.tree->Tree().Root()->Child(0);
    std::vector<double> ticks;
    int threads = 0;
    for (auto _ : state) {
        program.form->JumpTree(deepNode);
        auto next = std::chrono::steady_clock::now();
        do {
            const auto start = std::chrono::steady_clock::now();
            program.form->Idle();
            program.form->ImageCurrent->repaint();
            program.form->LabelStatus->repaint();
            ticks.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (const TRowWorkers* w = program.form->Workers()) threads = w->Threads();
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        } while (program.form->MainMode() != mmReady);
        state.PauseTiming();
        program.form->JumpTree(program.tree->Tree().Root());
        program.Ready();
        state.ResumeTiming();
    }
    std::sort(ticks.begin(), ticks.end());
    const auto at = [&](double q) { return ticks[std::min(ticks.size() - 1, static_cast<size_t>(q * ticks.size()))]; };
    state.counters["tick_max_us"] = ticks.back() * 1e6;
    state.counters["tick_p99_us"] = at(0.99) * 1e6;
    state.counters["tick_median_us"] = at(0.5) * 1e6;
    state.counters["ticks"] = static_cast<double>(ticks.size());
    state.counters["workers"] = threads;
}

// One move of the mouse over the palette editor's colour sample with the left
// button held: the pick, the preview (the current map's palette rebuilt and
// the 384 x 320 map image drawn and repainted), then the selected swatch and
// the palette strip repainted. The 3D view's share of the preview is not in it.
void BM_PalettePick(benchmark::State& state) {
    TZoomPrm prm = DefaultRootZoomPrm();
    auto bmp = std::make_unique<TBmp256>();
    RenderMap(prm, *bmp);
    TMapImage imageCurrent;
    imageCurrent.resize(kMapWidth, kMapHeight);
    imageCurrent.show();
    TEditPaletteDlg dlg(nullptr);  // no settings file
    dlg.CurrentPrm = [&] { return &prm; };
    dlg.CurrentBmp = [&]() -> const TBmp256* { return bmp.get(); };
    dlg.ChangeCurrentMapPaletteTemporary = [&] {
        SetPalette(*bmp, prm);
        imageCurrent.Draw(*bmp);
        imageCurrent.repaint();
    };
    dlg.show();
    int x = 0;
    for (auto _ : state) {
        x = (x + 37) % kColorSampleWidth;  // another colour on every move
        const QPointF at(x, 72);
        QMouseEvent move(QEvent::MouseMove, at, dlg.ImageColorSample->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(dlg.ImageColorSample, &move);
        dlg.SelectedSpeedButton()->repaint();
        dlg.ImagePalette->repaint();
    }
    dlg.hide();
}

// A new current map or palette reaching the 3D view: the copy, the relief
// rendered into the window's bitmap and the window repainted, the 544 x 544
// picture scaled into its place in a window of the design size.
void BM_View3DSrcBmpChanged(benchmark::State& state, TZoomPrm prm) {
    auto bmp = std::make_unique<TBmp256>();
    RenderMap(prm, *bmp);
    TView3DDlg dlg(nullptr);  // no settings file
    dlg.showNormal();
    QApplication::processEvents();
    for (auto _ : state) {
        dlg.SrcBmpChanged(*bmp);
        dlg.repaint();
    }
    dlg.hide();
}

// One move of the mouse while a handle of the resize box is dragged: the box
// recomputed (aspect, minimum, clips), the eight handles placed and the
// current map's panel repainted with the box over the map.
void BM_ResizeBoxDragStep(benchmark::State& state) {
    Program program(DefaultRootZoomPrm());
    program.Ready();
    program.form->ShowResizeBox();
    program.form->ResizeBoxMouseDown(program.form->ResizeBoxRB, 2, 2);
    int step = 0;
    for (auto _ : state) {
        // out and back in, so that every move changes the box
        const int d = (step++ % 2) ? -7 : 7;
        program.form->ResizeBoxMouseMove(program.form->ResizeBoxRB, 2 + d, 2 + d);
        program.form->ImageCurrent->repaint();  // the map under the box, and the box over it
        program.form->ResizeBox->repaint();
    }
    program.form->ResizeBoxMouseUp(program.form->ResizeBoxRB);
}

// Zoom in to a child: the mode and the current map changed, the old current
// image copied into the Wide view, the scan prepared, and the first tick (the
// first row computed and drawn) with the views repainted.
void BM_ZoomInFirstTick(benchmark::State& state) {
    Program program(DefaultRootZoomPrm());
    program.Ready();
    TZoomPrm child = DefaultRootZoomPrm();
    child.R1 = -1.45L;
    child.I1 = -0.575L;
    child.Span = 1.5L;
    TMapNode* node = program.tree->AddZoomPrm(program.form->MapNode(slCurrent), "child", child);
    for (auto _ : state) {
        program.form->ZoomIn(node);
        program.form->Idle();
        program.form->PanelClient->repaint();
        state.PauseTiming();
        program.Ready();
        program.form->ZoomOut();
        program.Ready();
        state.ResumeTiming();
    }
}

// A new map made by the zoom-in command in a tree of 1,000 maps: the resize
// box, the dialog answered, the new map added and the whole tree written to
// the map file at once (safely: a new file flushed to disk, then renamed),
// the zoom in and its first tick with the views repainted. All of it happens
// between two ticks of the 10 ms timer.
void BM_NewMapFirstTick_1000Maps(benchmark::State& state) {
    // root, 9 children, 10 grandchildren each, 10 great-grandchildren each
    TMapTree mapTree;
    TMapNode* root = mapTree.AddZoomPrm(nullptr, "Entire Map", DefaultRootZoomPrm());
    for (int a = 0; a < 9; ++a) {
        TMapNode* na = mapTree.AddZoomPrm(root, "a", ZoomPrmAt(-1.45L + a * 0.01L, -0.575L, 1.5L));
        for (int b = 0; b < 10; ++b) {
            TMapNode* nb = mapTree.AddZoomPrm(na, "b", ZoomPrmAt(-1.4L, -0.5L + b * 0.01L, 0.3L));
            for (int c = 0; c < 10; ++c) mapTree.AddZoomPrm(nb, "c", ZoomPrmAt(-1.39L, -0.49L, 0.03L * (c + 1)));
        }
    }
    Program program(DefaultRootZoomPrm());
    SaveMapFiles(mapTree, program.folder + "/Vrl.map");
    auto* zoomInDlg = new TZoomInDlg(program.form.get());
    program.form->SetZoomInDlg(zoomInDlg);
    Seams().ZoomIn = [](QDialog&) { return int(QDialog::Accepted); };
    program.Ready();
    if (program.tree->Tree().Count() != 1000) state.SkipWithError("the tree does not hold 1,000 maps");
    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        program.form->SpeedButtonNewZoomBox->click();
        program.form->SpeedButtonZoomIn->click();
        program.form->Idle();
        program.form->PanelClient->repaint();
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        TMapNode* made = program.form->MapNode(slCurrent);
        program.Ready();
        program.form->ZoomOut();
        program.Ready();
        program.tree->DeleteZoomPrm(made);  // back to 1,000 maps
        state.ResumeTiming();
    }
    state.counters["slowest_us"] = slowest * 1e6;
    state.counters["map_file_bytes"] = static_cast<double>(std::filesystem::file_size(program.folder + "/Vrl.map"));
    Seams().ZoomIn = nullptr;
}

// One move of the mouse over the palette editor's sample in the running
// program: the pick, the current map's palette rebuilt and the map redrawn
// and repainted, the 3D relief rendered again, the swatch and strip redrawn.
void BM_PalettePickInTheProgram(benchmark::State& state) {
    Program program(DefaultRootZoomPrm());
    program.Ready();
    program.view3D->showNormal();
    TEditPaletteDlg& dlg = *program.palette;
    dlg.show();
    int x = 0;
    for (auto _ : state) {
        x = (x + 37) % kColorSampleWidth;
        const QPointF at(x, 72);
        QMouseEvent move(QEvent::MouseMove, at, dlg.ImageColorSample->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(dlg.ImageColorSample, &move);
        program.form->ImageCurrent->repaint();
        program.view3D->repaint();
        dlg.SelectedSpeedButton()->repaint();
        dlg.ImagePalette->repaint();
    }
    dlg.hide();
}

}  // namespace

BENCHMARK(BM_ResizeBoxDragStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomInFirstTick)->Iterations(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewMapFirstTick_1000Maps)->Iterations(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PalettePickInTheProgram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawBmp256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PalettePick)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScanTick, Inside_5000, InsideMap())->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScanTick, Entire_5000, ZoomPrmAt(-2.2L, -1.2L, 3.0L, 5000))
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_ScanTick, DeepBoundary_5000, ZoomPrmAt(-0.7436438870372L, 0.1318259042053L, 1.2e-11L, 5000))
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_View3DSrcBmpChanged, Entire, DefaultRootZoomPrm())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_View3DSrcBmpChanged, DeepBoundary_5000,
                  ZoomPrmAt(-0.7436438870372L, 0.1318259042053L, 1.2e-11L, 5000))
    ->Unit(benchmark::kMicrosecond);

// c = i, where the dendrite crosses every scale: counts of about 270 to 330,
// all decided by the perturbation in double.
BENCHMARK_CAPTURE(BM_DeepMapInTheWindow, Dendrite_1e100_1e5, "0", "1", "1e-100", 100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// The edge of the period-2 disc at the internal angle of one radian: every
// point reaches the limit, the most a map of this limit costs the engine.
BENCHMARK_CAPTURE(BM_DeepMapInTheWindow, DiscEdge_1e100_1e4,
                  "-0.864924423532965070649765848139255849066922394845519443082475686154724901306382058870512036",
                  "0.2103677462019741266631255804075747499056407651995927664181879274979776010978099172371599358",
                  "1e-100", 10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeepMapInTheWindow, DiscEdge_1e100_1e5,
                  "-0.864924423532965070649765848139255849066922394845519443082475686154724901306382058870512036",
                  "0.2103677462019741266631255804075747499056407651995927664181879274979776010978099172371599358",
                  "1e-100", 100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Seams().ErrorBox = [](const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); };
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
