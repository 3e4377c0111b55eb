// --flight: the zoom from the root of MAPNO's tree down to MAPNO, every frame
// computed as a poster of its rectangle (render/flight.h). Into a video,
// streamed into ffmpeg and kept on disk nowhere else; or one PNG a frame into
// a folder, where frames that exist are kept, so that a second run resumes an
// interrupted one and --frames A:B spreads a long flight over machines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/c_format.h"
#include "platform/file_io.h"
#include "render/flight.h"
#include "render/map_rows.h"
#include "render/poster.h"
#include "render/poster_file.h"
#include "tools/render/commands.h"
#include "tools/render/console.h"
#include "tools/render/ffmpeg_encoder.h"
#include "tools/render/shared.h"

namespace vorlune::render_tool {

namespace {

// "1 frame", "2 frames"
std::string FrameCount(long long n) { return FormatC(n == 1 ? "%lld frame" : "%lld frames", n); }

// The maps from the top of the tree down to `node`.
std::vector<TZoomPrm> PathTo(const TMapNode* node) {
    std::vector<TZoomPrm> path;
    for (const TMapNode* n = node; n; n = n->Parent()) path.push_back(n->Data);
    std::reverse(path.begin(), path.end());
    return path;
}

// What every frame's computation shares: the plan, the threads, the stop
// flag and the progress line.
struct TFlightRun {
    const TFlightPlan& plan;
    int width;
    unsigned jobs;
    long long framesToDo;  // by this run, for the progress line
    long long framesDone = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<int> linesDone{0};

    TFlightRun(const TFlightPlan& p, int w, unsigned j, long long toDo)
        : plan(p), width(w), jobs(j), framesToDo(toDo) {}

    // How a frame's lines are computed: on `jobs` threads, stopped by Ctrl+C,
    // with the progress line on a terminal.
    TPosterRun PosterRun(int frameLines) {
        TPosterRun run;
        run.jobs = jobs;
        run.stop = &Interrupted();
        linesDone = 0;
        run.linesDone = &linesDone;
        TConsole& console = Console();
        if (console.Terminal() && framesToDo > 0) {
            run.tick = [this, frameLines, &console]() {
                // at most all: a frame removed meanwhile is computed too
                const long long lines =
                    std::min(framesDone * frameLines + linesDone.load(), framesToDo * frameLines);
                console.Progress(
                    FlightProgress(lines, frameLines, framesToDo, std::chrono::steady_clock::now() - start));
            };
            run.tick();
        }
        return run;
    }
};

// ---- a folder of frames ----

// The folder OUT, made when it is missing (its parent must exist).
bool PrepareFolder(const std::string& out, std::string& message) {
    struct stat st {};
    if (Stat(out, st)) {
        if (S_ISDIR(st.st_mode)) return true;
        message =
            "cannot write frames into " + Quoted(out) + ": it is a file, not a folder (a video's name ends in .mp4)";
        return false;
    }
    if (::mkdir(out.c_str(), 0777) == 0 || errno == EEXIST) return true;  // another machine's run may make it too
    const int err = errno;
    message = "cannot make the folder " + Quoted(out) + ": " +
              (err == ENOENT ? std::string("the folder it lies in does not exist") : std::string(std::strerror(err)));
    return false;
}

int FlyIntoFolder(const TArguments& a, const TFlightPlan& plan, long long first, long long last) {
    std::string message;
    if (!PrepareFolder(a.out, message)) return Fail(message);
    const std::string folder = a.out.back() == '/' ? a.out : a.out + "/";
    // The frames missing are counted, not listed, so that memory does not
    // grow with the flight's length; each is looked for again before it is
    // computed, in case another run wrote it meanwhile.
    long long toDo = 0, firstToDo = -1;
    for (long long k = first; k <= last; ++k) {
        if (FileExists(folder + FlightFrameName(k))) continue;
        if (firstToDo < 0) firstToDo = k;
        ++toDo;
    }
    // a folder that cannot be written into is told before any work
    if (toDo > 0) {
        TAtomicFileStream probe;
        if (FileResult r = probe.Open(folder + FlightFrameName(firstToDo)); !r) return Fail(r.message);
    }

    CatchInterrupts();
    TFlightRun run(plan, a.width, Jobs(a), toDo);
    const int height = PosterHeight(a.width);
    for (long long k = std::max(first, firstToDo); toDo > 0 && k <= last; ++k) {
        if (FileExists(folder + FlightFrameName(k))) continue;
        const TFlightFrame frame = plan.Frame(k, &Interrupted());
        const TPosterPlan poster(frame.prm, a.width, 1, frame.rgb.data(), &Interrupted());
        const std::string path = folder + FlightFrameName(k);
        const TPosterOutcome outcome = WritePosterPng(poster, run.PosterRun(height), path, message);
        if (outcome != TPosterOutcome::Written) {
            Console().EndProgress();
            if (outcome == TPosterOutcome::Failed) {
                Console().Message(message);
                return kExitFailed;
            }
            Console().Message(
                "interrupted; " + FrameCount(run.framesDone) + " written, each complete (run it again to go on)");
            return kExitInterrupted;
        }
        ++run.framesDone;
    }
    Console().EndProgress();
    const long long kept = last - first + 1 - run.framesDone;
    std::string summary = FormatC("flight to map %d: frames %lld to %lld in ", a.mapNo, first, last) + Quoted(a.out) +
                          FormatC(", %d x %d pixels; %lld written", a.width, height, run.framesDone);
    if (kept > 0) summary += FormatC(", %lld already there", kept);
    Console().Plain(summary + ", in " + Elapsed(run.start));
    return 0;
}

// ---- a video through ffmpeg ----

int FlyIntoVideo(const TArguments& a, const TFlightPlan& plan) {
    std::string message;
    if (!FfmpegInstalled()) {
        return Fail("cannot write " + Quoted(a.out) +
                    ": ffmpeg is not installed (Debian's package ffmpeg: sudo apt install ffmpeg)");
    }
    if (!OutFolderExists(a.out, message) || !NotReadByTheRun(a.out, a.mapFile, "", message)) return Fail(message);
    TAtomicFileStream out;  // its destructor removes an unfinished video
    if (FileResult r = out.Open(a.out); !r) return Fail(r.message);

    CatchInterrupts();
    std::signal(SIGPIPE, SIG_IGN);  // an ffmpeg that ended is told by write()
    const int height = PosterHeight(a.width);
    // H.264 in 4:2:0 takes even sizes only: an odd last column or line is left out.
    const int videoWidth = a.width & ~1, videoHeight = height & ~1;
    TFfmpegEncoder encoder;
    if (!encoder.Start(videoWidth, videoHeight, a.fps, out.Descriptor(), message)) return Fail(message);

    TFlightRun run(plan, a.width, Jobs(a), plan.FrameCount());
    std::vector<std::uint8_t> rgb(static_cast<size_t>(a.width) * 3);
    bool written = true;
    for (long long k = 0; k < plan.FrameCount() && written; ++k) {
        const TFlightFrame frame = plan.Frame(k, &Interrupted());
        const TPosterPlan poster(frame.prm, a.width, 1, frame.rgb.data(), &Interrupted());
        int line = 0;
        written = RenderPosterLines(poster, run.PosterRun(height), [&](const std::uint8_t* levels) {
            if (line++ >= videoHeight) return true;
            PosterLineToRgb(poster, levels, rgb.data());
            return encoder.Write(rgb.data(), static_cast<size_t>(videoWidth) * 3, Interrupted());
        });
        if (written) ++run.framesDone;
    }
    Console().EndProgress();
    if (Interrupted().load()) {
        encoder.Kill();
        out.Abandon();
        return InterruptedNothingWritten();
    }
    const bool finished = encoder.Finish(message, Interrupted());
    // Ctrl+C while ffmpeg finished the video still means no video
    if (Interrupted().load()) {
        out.Abandon();
        return InterruptedNothingWritten();
    }
    if (!finished || !written) {
        out.Abandon();
        Console().Message(message.empty() ? std::string("ffmpeg stopped reading the frames") : message);
        return kExitFailed;
    }
    if (FileResult r = out.Commit(/*durable=*/true); !r) {
        Console().Message(r.message);
        return kExitFailed;
    }
    Console().Plain(FormatC("flight to map %d written to ", a.mapNo) + Quoted(a.out) +
                    ", " + FrameCount(plan.FrameCount()) + FormatC(" of %d x %d pixels, in ", videoWidth, videoHeight) +
                    Elapsed(run.start));
    return 0;
}

}  // namespace

int FlightCommand(const TArguments& a, const TMapTree& tree) {
    // A standard stream the caller closed (">&-") is opened on /dev/null
    // first, so that no file of the flight takes its number: ffmpeg's
    // standard output would be set over the video's descriptor, and the
    // messages would land in a frame.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
    const TMapNode* node = FindMap(tree, a.mapNo);
    if (!node) return Fail(NoSuchMap(a.mapFile, a.mapNo));
    const TFlightPlan plan(PathTo(node), a.fps, a.halvingSeconds);
    if (!plan.Valid()) return Fail(plan.Refusal());
    for (size_t i = 0; i < plan.MapCount(); ++i) {
        if (!TMapRows::Computable(plan.Map(i), a.width)) return Fail(TooDeep(plan.Map(i).MapNo, a.width, 1));
    }
    const bool video = EndsWithNoCase(a.out, ".mp4");
    const bool range = a.firstFrame >= 0;
    if (range && video) {
        return Fail("--frames writes frames into a folder, not into the video " + Quoted(a.out));
    }
    if (range && a.lastFrame >= plan.FrameCount()) {
        return Fail(FormatC("--frames %lld:%lld goes beyond the flight, whose frames are 0 to %lld", a.firstFrame,
                            a.lastFrame, plan.FrameCount() - 1));
    }
    if (video) return FlyIntoVideo(a, plan);
    return FlyIntoFolder(a, plan, range ? a.firstFrame : 0, range ? a.lastFrame : plan.FrameCount() - 1);
}

}  // namespace vorlune::render_tool
