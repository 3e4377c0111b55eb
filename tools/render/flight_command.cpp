// --flight: the zoom from the root of MAPNO's tree down to MAPNO, every frame
// computed as a poster of its rectangle (render/flight.h). Into a video,
// streamed into ffmpeg and kept on disk nowhere else; or one PNG a frame into
// a folder, where frames that exist are kept, so that a second run resumes an
// interrupted one and --frames A:B spreads a long flight over machines.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/c_format.h"
#include "platform/file_io.h"
#include "render/flight.h"
#include "render/poster.h"
#include "render/poster_file.h"
#include "tools/render/commands.h"
#include "tools/render/console.h"
#include "tools/render/shared.h"

extern char** environ;

namespace vorlune::render_tool {

namespace {

// "1 frame", "2 frames"
std::string FrameCount(long long n) { return FormatC(n == 1 ? "%lld frame" : "%lld frames", n); }

constexpr const char* kFfmpeg = "ffmpeg";
// H.264 at this quality keeps the filaments of the boundary; lower is finer.
constexpr const char* kCrf = "18";
// How often a wait on ffmpeg looks at Ctrl+C, in milliseconds.
constexpr int kLookMs = 50;

// The maps from the top of the tree down to `node`.
std::vector<TZoomPrm> PathTo(const TMapNode* node) {
    std::vector<TZoomPrm> path;
    for (const TMapNode* n = node; n; n = n->Parent()) path.push_back(n->Data);
    std::reverse(path.begin(), path.end());
    return path;
}

// Whether an executable `name` stands in one of PATH's folders.
bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (folder.empty()) folder = ".";
        const std::string file = folder + "/" + name;
        struct stat st {};
        if (Stat(file, st) && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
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
        const TFlightFrame frame = plan.Frame(k);
        const TPosterPlan poster(frame.prm, a.width, 1, frame.rgb.data());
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

// ffmpeg, reading raw frames on its standard input and writing the video into
// the new file of a TAtomicFileStream through /proc/self/fd: the video has no
// name until it is complete. In a process group of its own, so that Ctrl+C
// on the terminal reaches this program only, which then ends ffmpeg itself.
class TEncoder {
public:
    ~TEncoder() { Kill(); }

    bool Start(int width, int height, int fps, int outFd, std::string& message) {
        int in[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return Failed(message, "cannot start ffmpeg", errno);
        if (::pipe2(err, O_CLOEXEC) != 0) {
            const int e = errno;
            ::close(in[0]);
            ::close(in[1]);
            return Failed(message, "cannot start ffmpeg", e);
        }
        const std::string size = FormatC("%dx%d", width, height), rate = FormatC("%d", fps);
        std::vector<std::string> args = {
            kFfmpeg,          "-hide_banner", "-loglevel",   "error",      "-nostats",   "-f",   "rawvideo",
            "-pix_fmt",       "rgb24",        "-video_size", size,         "-framerate", rate,   "-i",
            "pipe:0",         "-c:v",         "libx264",     "-preset",    "medium",     "-crf", kCrf,
            "-pix_fmt",       "yuv420p",      "-movflags",   "+faststart", "-f",         "mp4",  "-y",
            "/proc/self/fd/3"};
        std::vector<char*> argv;
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outFd, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        const int spawned = ::posix_spawnp(&FPid, kFfmpeg, &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(in[0]);
        ::close(err[1]);
        if (spawned != 0) {
            FPid = -1;
            ::close(in[1]);
            ::close(err[0]);
            return Failed(message, "cannot start ffmpeg", spawned);
        }
        FIn = in[1];
        // Writes that find the pipe full return at once, so that Ctrl+C is
        // answered while ffmpeg is busy encoding.
        ::fcntl(FIn, F_SETFL, ::fcntl(FIn, F_GETFL) | O_NONBLOCK);
        FErrors = std::thread([this, fd = err[0]]() {
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                FErrorText.append(buffer, static_cast<size_t>(n));
                if (FErrorText.size() > 65536) FErrorText.erase(0, FErrorText.size() - 4096);
            }
            ::close(fd);
        });
        return true;
    }

    // False when ffmpeg stopped reading, or once `stop` is set: a write
    // never waits on a busy ffmpeg for longer than a glance at `stop`.
    bool Write(const std::uint8_t* bytes, size_t count, const std::atomic<bool>& stop) {
        while (count > 0) {
            const ssize_t n = ::write(FIn, bytes, count);
            if (n > 0) {
                bytes += n;
                count -= static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                if (stop.load()) return false;
                pollfd ready{FIn, POLLOUT, 0};
                ::poll(&ready, 1, kLookMs);
                continue;
            }
            return false;
        }
        return true;
    }

    // Ends the input and waits for ffmpeg; true when it wrote the video.
    // Once `stop` is set, ffmpeg is ended instead of waited for.
    bool Finish(std::string& message, const std::atomic<bool>& stop) {
        CloseInput();
        const int status = Wait(&stop);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
        std::string said = FErrorText;
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
        if (const size_t nl = said.rfind('\n'); nl != std::string::npos) said.erase(0, nl + 1);
        message = "ffmpeg could not write the video" + (said.empty() ? std::string() : ": " + said);
        return false;
    }

    void Kill() {
        if (FPid > 0) ::kill(FPid, SIGKILL);
        CloseInput();
        Wait();
    }

private:
    static bool Failed(std::string& message, const char* what, int err) {
        message = std::string(what) + ": " + std::strerror(err);
        return false;
    }
    void CloseInput() {
        if (FIn >= 0) ::close(FIn);
        FIn = -1;
    }
    // Reaps ffmpeg; with `stop`, looks at it every kLookMs milliseconds and
    // ends ffmpeg once it is set (Ctrl+C does not interrupt waitpid).
    int Wait(const std::atomic<bool>* stop = nullptr) {
        int status = -1;
        if (FPid > 0) {
            bool killed = false;
            for (;;) {
                const pid_t reaped = ::waitpid(FPid, &status, stop && !killed ? WNOHANG : 0);
                if (reaped == FPid || (reaped < 0 && errno != EINTR)) break;
                if (reaped == 0 && stop->load()) {
                    ::kill(FPid, SIGKILL);
                    killed = true;
                } else if (reaped == 0) {
                    ::poll(nullptr, 0, kLookMs);
                }
            }
            FPid = -1;
        }
        if (FErrors.joinable()) FErrors.join();
        return status;
    }

    pid_t FPid = -1;
    int FIn = -1;
    std::thread FErrors;
    std::string FErrorText;
};

int FlyIntoVideo(const TArguments& a, const TFlightPlan& plan) {
    std::string message;
    if (!OnPath(kFfmpeg)) {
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
    TEncoder encoder;
    if (!encoder.Start(videoWidth, videoHeight, a.fps, out.Descriptor(), message)) return Fail(message);

    TFlightRun run(plan, a.width, Jobs(a), plan.FrameCount());
    std::vector<std::uint8_t> rgb(static_cast<size_t>(a.width) * 3);
    bool written = true;
    for (long long k = 0; k < plan.FrameCount() && written; ++k) {
        const TFlightFrame frame = plan.Frame(k);
        const TPosterPlan poster(frame.prm, a.width, 1, frame.rgb.data());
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
