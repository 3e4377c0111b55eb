#include "render/poster_file.h"

#include "platform/file_io.h"
#include "render/png_file.h"

namespace vorlune {

TPosterOutcome WritePosterPng(const TPosterPlan& plan, const TPosterRun& run, const std::string& path,
                              std::string& message) {
    TAtomicFileStream out;  // its destructor removes an unfinished file
    if (FileResult r = out.Open(path); !r) {
        message = r.message;
        return TPosterOutcome::Failed;
    }
    TPngLineWriter png(out, path);
    if (FileResult r = png.Begin(plan.Width(), plan.Height(), plan.Indexed() ? plan.Palette() : nullptr); !r) {
        message = r.message;
        return TPosterOutcome::Failed;
    }
    const bool complete =
        RenderPosterLines(plan, run, [&png](const std::uint8_t* line) { return png.WriteLine(line); });
    if (!complete) {
        out.Abandon();
        if (!png.Error().empty()) {
            message = png.Error();
            return TPosterOutcome::Failed;
        }
        message = "interrupted";
        return TPosterOutcome::Interrupted;
    }
    // Ctrl+C after the last line still means no file: the user cannot tell
    // a moment before from a moment after it.
    if (run.stop && run.stop->load()) {
        out.Abandon();
        message = "interrupted";
        return TPosterOutcome::Interrupted;
    }
    if (FileResult r = png.Finish(); !r) {
        message = r.message;
        return TPosterOutcome::Failed;
    }
    if (FileResult r = out.Commit(/*durable=*/true); !r) {
        message = r.message;
        return TPosterOutcome::Failed;
    }
    return TPosterOutcome::Written;
}

}  // namespace vorlune
