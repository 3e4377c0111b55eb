// The renderer's error output, and text made safe for a terminal.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace vorlune::render_tool {

// Text from a file or the command line, made safe for a terminal and kept on
// one line: control characters (DEL and the C1 range too) and bytes that are
// not UTF-8 are shown escaped; Japanese and other UTF-8 text stays as it is.
// With `escapeBackslash` a backslash is doubled, so that every escape reads
// back unambiguously (titles); messages of the core keep their backslashes.
void AppendPrintable(std::string& out, std::string_view s, bool escapeBackslash);

// A title or a path as it is shown: escaped, backslashes doubled.
std::string Printable(std::string_view s);
// The same in double quotes, as every message names a file or a value.
std::string Quoted(std::string_view s);

// The error output: one message a line. On a terminal it also carries the
// progress line, which a message first wipes (the next tick redraws it), so
// that no message is glued to the progress and none is followed by a blank
// line; elsewhere (a log file) there is no progress line at all.
class TConsole {
public:
    TConsole();
    bool Terminal() const { return FTerminal; }

    // "vorlune-render: " and the text, escaped, on a line of its own.
    void Message(std::string_view text);
    // A line that is not an error (the summary), put as it is.
    void Plain(std::string_view text);
    // Draws the progress line over the one before.
    void Progress(std::string_view text);
    void EndProgress();

private:
    void Write(const std::string& line);
    void WipeProgress();

    const bool FTerminal;
    std::mutex FLock;
    bool FProgressShown = false;
};

// The one console of the process.
TConsole& Console();

// The time since `start`: "12.3 s", rounded to tenths in integers.
std::string Elapsed(std::chrono::steady_clock::time_point start);

// A poster's progress bar: "[#########...........]  45%  12.5 rows/s  1:05
// left", in integers; the rate and the time left once a row is done.
std::string PosterProgress(int done, int total, std::chrono::steady_clock::duration elapsed);

// A flight's progress bar over the `frames` frames of `frameLines` lines each
// that this run computes: "[#####...]  21%  52/250 frames  1.3 frames/s  2:32
// left", the share and the rate counted in lines, so that it moves within a
// frame too.
std::string FlightProgress(long long linesDone, int frameLines, long long frames,
                           std::chrono::steady_clock::duration elapsed);

}  // namespace vorlune::render_tool
