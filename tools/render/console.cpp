/*
 * Builds the texts of the renderer's error output and writes them to stderr. TConsole's writes all
 * happen under FLock, so threads can send messages while another draws progress. Message and Plain
 * both end in Write, which first wipes a progress line if FProgressShown says one is drawn.
 * PosterProgress and FlightProgress print nothing: they turn their counts into a string through
 * ProgressBar, for the caller to hand to Progress.
 */
#include "tools/render/console.h"

#include <unistd.h>

#include <cstdio>

#include "platform/c_format.h"
#include "platform/utf8.h"

namespace vorlune::render_tool {

namespace {

// Emits exactly `digits` hex digits, highest first and zero-padded: value 0x1B with 2 digits gives
// \x1b.
void AppendHexEscape(std::string& out, char prefix, unsigned value, int digits) {
    constexpr char kHex[] = "0123456789abcdef";
    out += '\\';
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

void AppendPrintable(std::string& out, std::string_view s, bool escapeBackslash) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) {
            AppendHexEscape(out, 'x', c, 2);
            ++i;
        } else if (c == '\\' && escapeBackslash) {
            out += "\\\\";
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (char32_t cp = 0; size_t n = Utf8Sequence(s, i, cp)) {
            if (cp <= 0x9F) {
                AppendHexEscape(out, 'u', static_cast<unsigned>(cp), 4);  // C1 control (CSI is U+009B)
            } else {
                out.append(s.substr(i, n));
            }
            i += n;
        } else {
            // Only one byte is consumed, so a valid character right after a stray byte is still
            // recognised.
            AppendHexEscape(out, 'x', c, 2);
            ++i;
        }
    }
}

std::string Printable(std::string_view s) {
    std::string out;
    AppendPrintable(out, s, /*escapeBackslash=*/true);
    return out;
}

std::string Quoted(std::string_view s) { return "\"" + Printable(s) + "\""; }

TConsole::TConsole() : FTerminal(::isatty(STDERR_FILENO) == 1) {}

void TConsole::Message(std::string_view text) {
    std::string line = "vorlune-render: ";
    // Names in `text` have often been through Quoted already; doubling backslashes again would
    // garble their escapes. A newline inside becomes \x0a, which keeps the message on one line.
    AppendPrintable(line, text, /*escapeBackslash=*/false);
    line += '\n';
    Write(line);
}

// Nothing is escaped here, so callers pass names through Quoted first.
void TConsole::Plain(std::string_view text) { Write(std::string(text) + "\n"); }

void TConsole::Progress(std::string_view text) {
    std::lock_guard<std::mutex> lock(FLock);
    std::string line = "\r";
    line.append(text);
    line += "\033[K";  // erases what a longer line before left
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    FProgressShown = true;
}

void TConsole::EndProgress() {
    std::lock_guard<std::mutex> lock(FLock);
    WipeProgress();
}

void TConsole::Write(const std::string& line) {
    std::lock_guard<std::mutex> lock(FLock);
    WipeProgress();
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The caller must hold FLock; std::mutex is not recursive, so locking again here would deadlock.
void TConsole::WipeProgress() {
    if (!FProgressShown) return;
    std::fputs("\r\033[K", stderr);
    FProgressShown = false;
}

TConsole& Console() {
    static TConsole console;
    return console;
}

std::string Elapsed(std::chrono::steady_clock::time_point start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Adding 50 rounds to the nearest tenth: 1250 ms gives 13, shown as "1.3 s".
    const long long tenths = (ms.count() + 50) / 100;
    return FormatC("%lld.%lld s", tenths / 10, tenths % 10);
}

namespace {

// "[#####.....]  45%", then the rate in `unit`s a second (`per` of `done` to
// a unit) and the time left, all in integers.
std::string ProgressBar(long long done, long long total, long long per, const char* unit, const std::string& count,
                        std::chrono::steady_clock::duration elapsed) {
    constexpr long long kBar = 24;
    // Needs total > 0 and done within 0 to total, or the division fails or a string length goes
    // negative. 45 of 100 fills 10 of the 24 cells.
    const long long filled = done * kBar / total;
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBar - filled), '.') + "]";
    const long long percent = done * 100 / total;
    line += FormatC("%4lld%%", percent) + count;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Both figures below divide by the time or by `done`, so neither may be zero.
    if (done == 0 || ms <= 0) return line + FormatC("  -- %s/s  --:-- left", unit);
    // Half the divisor is added to round: 250 lines at 100 a frame in 2000 ms give 13 tenths, "1.3
    // frames/s".
    const long long tenths = (done * 10000 + ms * per / 2) / (ms * per);
    line += FormatC("  %lld.%lld %s/s", tenths / 10, tenths % 10, unit);
    // the time the rest takes at the rate so far, rounded up to a second
    const long long left = ((total - done) * ms + done * 1000 - 1) / (done * 1000);
    // Hours appear only from 3600 s on: 3725 gives "1:02", and the next line adds ":05".
    line += left >= 3600 ? FormatC("  %lld:%02lld", left / 3600, left / 60 % 60) : FormatC("  %lld", left / 60);
    line += FormatC(":%02lld left", left % 60);
    return line;
}

}  // namespace

std::string PosterProgress(int done, int total, std::chrono::steady_clock::duration elapsed) {
    return ProgressBar(done, total, 1, "rows", "", elapsed);
}

std::string FlightProgress(long long linesDone, int frameLines, long long frames,
                           std::chrono::steady_clock::duration elapsed) {
    const long long total = frames * frameLines;
    // Integer division counts finished frames only: 530 lines of 100 a frame show as 5.
    const std::string count = FormatC("  %lld/%lld frames", linesDone / frameLines, frames);
    return ProgressBar(linesDone, total, frameLines, "frames", count, elapsed);
}

}  // namespace vorlune::render_tool
