// ffmpeg as a child process, turning raw frames into an H.264 video.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace vorlune::render_tool {

// Whether an executable ffmpeg stands in one of PATH's folders.
bool FfmpegInstalled();

// ffmpeg, reading raw frames on its standard input and writing the video into
// the new file of a TAtomicFileStream through /proc/self/fd: the video has no
// name until it is complete. In a process group of its own, so that Ctrl+C
// on the terminal reaches this program only, which then ends ffmpeg itself.
class TFfmpegEncoder {
public:
    TFfmpegEncoder() = default;
    ~TFfmpegEncoder() { Kill(); }
    TFfmpegEncoder(const TFfmpegEncoder&) = delete;
    TFfmpegEncoder& operator=(const TFfmpegEncoder&) = delete;

    // Frames of `width` x `height` pixels in red, green, blue, `fps` a
    // second, into the file open on `outFd`.
    bool Start(int width, int height, int fps, int outFd, std::string& message);

    // False when ffmpeg stopped reading, or once `stop` is set: a write
    // never waits on a busy ffmpeg for longer than a glance at `stop`.
    bool Write(const std::uint8_t* bytes, size_t count, const std::atomic<bool>& stop);

    // Ends the input and waits for ffmpeg; true when it wrote the video.
    // Once `stop` is set, ffmpeg is ended instead of waited for.
    bool Finish(std::string& message, const std::atomic<bool>& stop);

    void Kill();

private:
    void CloseInput();
    // Reaps ffmpeg; with `stop`, looks at it every 50 milliseconds
    // and ends ffmpeg once it is set (Ctrl+C does not interrupt waitpid).
    int Wait(const std::atomic<bool>* stop = nullptr);

    pid_t FPid = -1;
    int FIn = -1;
    std::thread FErrors;
    std::string FErrorText;
};

}  // namespace vorlune::render_tool
