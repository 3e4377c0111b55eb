/*
 * Feeds raw RGB frames through a pipe to a spawned ffmpeg, whose video goes into a descriptor the
 * caller owns. Start makes the pipes, the child and a thread that collects its error output; Write
 * pushes the bytes; Finish or Kill closes the input and reaps the child through Wait. Wait also
 * joins the thread, so that Finish reads FErrorText only once nothing appends to it. FPid and FIn
 * are -1 while there is no child or open pipe, which lets the destructor call Kill again after
 * Finish or a failed Start.
 */
#include "tools/render/ffmpeg_encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/c_format.h"
#include "tools/render/shared.h"

extern char** environ;

namespace vorlune::render_tool {

namespace {

constexpr const char* kFfmpeg = "ffmpeg";
// H.264 at this quality keeps the filaments of the boundary; lower is finer.
constexpr const char* kCrf = "18";
// How often a wait on ffmpeg looks at Ctrl+C, in milliseconds.
constexpr int kLookMs = 50;

// Whether an executable `name` stands in one of PATH's folders.
bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry, as in "/usr/bin::/bin", means the current folder.
        if (folder.empty()) folder = ".";
        const std::string file = folder + "/" + name;
        struct stat st {};
        if (Stat(file, st) && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// Returns false so that a caller can fail in one statement; the error is a parameter because
// posix_spawnp returns its error instead of setting errno.
bool Failed(std::string& message, const char* what, int err) {
    message = std::string(what) + ": " + std::strerror(err);
    return false;
}

}  // namespace

bool FfmpegInstalled() { return OnPath(kFfmpeg); }

bool TFfmpegEncoder::Start(int width, int height, int fps, int outFd, std::string& message) {
    int in[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return Failed(message, "cannot start ffmpeg", errno);
    if (::pipe2(err, O_CLOEXEC) != 0) {
        // Saved first, since close may change errno.
        const int e = errno;
        ::close(in[0]);
        ::close(in[1]);
        return Failed(message, "cannot start ffmpeg", e);
    }
    const std::string size = FormatC("%dx%d", width, height), rate = FormatC("%d", fps);
    // The first -pix_fmt describes the input, the second the output, whose yuv420p needs an even
    // width and height. The output path has no ending to tell the format, hence -f mp4, and it
    // already exists, hence -y.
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
    // The copies made by dup2 lose O_CLOEXEC while the pipes' own descriptors keep it. Were in[1]
    // inherited, ffmpeg would hold its own input open and never see its end.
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
    // A signal ignored here would stay ignored across exec, so these go back to their defaults in
    // the child.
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
        // A failed spawn may leave any value here, and Kill would signal it.
        FPid = -1;
        ::close(in[1]);
        ::close(err[0]);
        return Failed(message, "cannot start ffmpeg", spawned);
    }
    FIn = in[1];
    // Writes that find the pipe full return at once, so that Ctrl+C is
    // answered while ffmpeg is busy encoding.
    ::fcntl(FIn, F_SETFL, ::fcntl(FIn, F_GETFL) | O_NONBLOCK);
    // Reads until the child's end of the pipe closes, so that ffmpeg never blocks on a full error
    // pipe while frames are being written.
    FErrors = std::thread([this, fd = err[0]]() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            FErrorText.append(buffer, static_cast<size_t>(n));
            // Bounds the memory and keeps the end, where the last message stands: at 65,537 bytes
            // the first 61,441 go and 4,096 stay.
            if (FErrorText.size() > 65536) FErrorText.erase(0, FErrorText.size() - 4096);
        }
        ::close(fd);
    });
    return true;
}

// A pipe may take part of a line, so the loop goes on from the first byte not taken. SIGPIPE must
// be ignored by the caller, or a write to an ended ffmpeg ends this process instead of returning
// false.
bool TFfmpegEncoder::Write(const std::uint8_t* bytes, size_t count, const std::atomic<bool>& stop) {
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

bool TFfmpegEncoder::Finish(std::string& message, const std::atomic<bool>& stop) {
    // The end of the input is what tells ffmpeg to complete the file; waiting first would never
    // return unless stopped.
    CloseInput();
    const int status = Wait(&stop);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    std::string said = FErrorText;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    if (const size_t nl = said.rfind('\n'); nl != std::string::npos) said.erase(0, nl + 1);
    message = "ffmpeg could not write the video" + (said.empty() ? std::string() : ": " + said);
    return false;
}

void TFfmpegEncoder::Kill() {
    // Killed before the input closes, so that ffmpeg does not take the end of input for a finished
    // video. The check matters: kill with -1 would signal every process it may.
    if (FPid > 0) ::kill(FPid, SIGKILL);
    CloseInput();
    Wait();
}

void TFfmpegEncoder::CloseInput() {
    if (FIn >= 0) ::close(FIn);
    FIn = -1;
}

int TFfmpegEncoder::Wait(const std::atomic<bool>* stop) {
    int status = -1;
    if (FPid > 0) {
        bool killed = false;
        for (;;) {
            // Without `stop`, or once ffmpeg is killed, this blocks; otherwise it returns 0 while
            // the child runs, so `stop` is never null in the branches below.
            const pid_t reaped = ::waitpid(FPid, &status, stop && !killed ? WNOHANG : 0);
            if (reaped == FPid || (reaped < 0 && errno != EINTR)) break;
            if (reaped == 0 && stop->load()) {
                ::kill(FPid, SIGKILL);
                killed = true;
            } else if (reaped == 0) {
                ::poll(nullptr, 0, kLookMs);
            }
        }
        // A reaped number may be given to another process, so it must not be signalled again.
        FPid = -1;
    }
    if (FErrors.joinable()) FErrors.join();
    return status;
}

}  // namespace vorlune::render_tool
