// --poster: the map at W pixels across, its rows computed on --jobs threads
// and streamed into the PNG as they are done.
#include <atomic>
#include <chrono>
#include <string>

#include "platform/c_format.h"
#include "render/map_rows.h"
#include "render/poster.h"
#include "render/poster_file.h"
#include "tools/render/commands.h"
#include "tools/render/console.h"
#include "tools/render/shared.h"

namespace vorlune::render_tool {

int PosterCommand(const TArguments& a, const TMapTree& tree) {
    std::string message;
    const TMapNode* node = MapForOutFile(tree, a.mapFile, a.mapNo, a.out, "", message);
    if (!node) return Fail(message);
    if (!TMapRows::Computable(node->Data, a.width, a.supersample)) return Fail(TooDeep(a.mapNo, a.width, a.supersample));

    CatchInterrupts();
    const auto start = std::chrono::steady_clock::now();
    TConsole& console = Console();
    // a deep map's reference orbit (and its level base, when the record has
    // none) come before its first row
    if (console.Terminal() && node->Data.Deep) console.Progress(FormatC("map %d: preparing the deep map", a.mapNo));
    const TPosterPlan plan(node->Data, a.width, a.supersample, nullptr, &Interrupted());
    std::atomic<int> linesDone{0};
    TPosterRun run;
    run.jobs = Jobs(a);
    run.stop = &Interrupted();
    run.linesDone = &linesDone;
    if (console.Terminal()) {
        run.tick = [&]() {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            console.Progress(PosterProgress(linesDone.load(), plan.Height(), elapsed));
        };
        run.tick();  // the bar stands from the start, not only after the first tick
    }
    const TPosterOutcome outcome = WritePosterPng(plan, run, a.out, message);
    console.EndProgress();
    switch (outcome) {
        case TPosterOutcome::Interrupted: return InterruptedNothingWritten();
        case TPosterOutcome::Failed: return Fail(message);
        case TPosterOutcome::Written: break;
    }
    console.Plain(FormatC("map %d written to ", a.mapNo) + Quoted(a.out) +
                  FormatC(", %d x %d pixels, in ", plan.Width(), plan.Height()) + Elapsed(start));
    return 0;
}

}  // namespace vorlune::render_tool
