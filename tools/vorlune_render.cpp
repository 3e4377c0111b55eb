// vorlune-render: computes every map of a map file into its image cache file,
// so that the program later reads the maps instead of computing them; or
// writes the 3D view's relief of one map as a picture file; or computes one
// map as a poster, a PNG of up to 16384 pixels across, on every core.
//
// Every number it prints is formatted by FormatC (platform/c_format.h), as
// the program formats its map file: under the "C" locale, whatever locale
// anything in the process sets, so no decimal comma ever shows up.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "maps/map_file.h"
#include "platform/c_format.h"
#include "platform/file_io.h"
#include "render/bmp256.h"
#include "render/image_cache.h"
#include "render/iteration.h"
#include "render/palette.h"
#include "render/picture_file.h"
#include "render/png_file.h"
#include "render/poster.h"
#include "render/relief.h"

using namespace vorlune;

namespace {

constexpr const char* kUsage =
    "Usage: vorlune-render [--force] [--jobs N] MAPFILE [OUTDIR]\n"
    "       vorlune-render --list MAPFILE\n"
    "       vorlune-render --relief MAPNO [--theta-x DEG] [--theta-z DEG] [--valleys]\n"
    "                      MAPFILE OUTFILE\n"
    "       vorlune-render --poster MAPNO --width W [--supersample K] [--jobs N]\n"
    "                      MAPFILE OUTFILE.png\n"
    "       vorlune-render --help\n"
    "\n"
    "Computes every map of the map file MAPFILE (Vrl.map) and writes each one as\n"
    "its image cache file Map<number>.bmp into OUTDIR (default: MAPFILE's folder),\n"
    "exactly as Vorlune writes it when it computes that map. Put the files beside\n"
    "the program and it shows those maps at once instead of computing them.\n"
    "\n"
    "  --force    compute and rewrite maps whose cache file already exists\n"
    "             (without it, existing files are kept)\n"
    "  --jobs N   compute N maps at a time (default: one per processor core;\n"
    "             with --poster, N rows of the poster at a time)\n"
    "  --list     print the tree of maps, one a line, and compute nothing:\n"
    "             map number, title, R1, I1, Span and iteration limit, indented\n"
    "             by nest level (maps nested deeper than 40 levels keep the\n"
    "             indent of level 40 and begin with \"[depth N]\"); in titles,\n"
    "             control characters show as \\xHH (\\u00HH for those of Unicode's\n"
    "             C1 range), bytes that are not UTF-8 as \\xHH, a backslash as \\\\\n"
    "  --help     show this text\n"
    "\n"
    "With --relief, writes the 3D view's picture of the map numbered MAPNO (the\n"
    "number --list shows) as Vorlune's 3D window draws it: 544 x 544 pixels, each\n"
    "point of the map standing as a column whose height follows its level. The\n"
    "map's image is read from its cache file Map<MAPNO>.bmp beside MAPFILE when\n"
    "there is one that Vorlune would accept, and computed otherwise. OUTFILE ending\n"
    "in .bmp gets an uncompressed 24-bit BMP, ending in .png a PNG.\n"
    "\n"
    "  --theta-x DEG  elevation: 0 looks at the map edge-on, 90 straight down\n"
    "                 (a whole number from 0 to 90; default 30)\n"
    "  --theta-z DEG  rotation of the map about the vertical axis (a whole number\n"
    "                 from -180 to 180; default 30)\n"
    "  --valleys      higher levels lie lower (default: they stand higher)\n"
    "\n"
    "With --poster, writes the map numbered MAPNO as a PNG picture of the map's\n"
    "rectangle, W pixels wide and W x 320 / 384 high, rounded to the nearest whole\n"
    "number with a half going to the even one (1920 gives 1600; 387 gives 322.5,\n"
    "so 322). Every pixel is computed as Vorlune computes a map, only with the step\n"
    "Span / W: the map's iteration limit (one outside 1 to 5000 is computed with\n"
    "the nearest of the two), its level table and its palette, so --width 384\n"
    "gives exactly the colours of the map's cache file. The rows are shared out\n"
    "among all cores (--jobs N for N) and written as they are done, so memory\n"
    "stays small at any width; Ctrl+C stops the work and leaves no file.\n"
    "\n"
    "  --width W        384 to 16384\n"
    "  --supersample K  K x K points a pixel (1 to 4; default 1), at the places of\n"
    "                   the points of a picture K times as wide; the pixel is the\n"
    "                   mean of their colours, red, green and blue each rounded to\n"
    "                   the nearest whole number, a half to the even one\n"
    "\n"
    "On a terminal the progress (maps done of all, time so far; for a poster a bar\n"
    "with the share of rows done, rows a second and the time left) is shown on the\n"
    "error output. The exit status is 0 when every map was written or kept, 1 when\n"
    "a map could not be written, 2 when the arguments or the map file are wrong\n"
    "(with --relief or --poster also when MAPNO is not in the map file or OUTFILE\n"
    "cannot be written), 130 when interrupted. A cache file or OUTFILE is never\n"
    "left half written: OUTFILE is written under another name beside it and\n"
    "renamed when complete. Nothing the run reads is written over: an OUTFILE (or\n"
    "a cache file to be written) that is the map file, or the cache file a relief\n"
    "is made from, is refused, also under another name or through a link.\n";

constexpr const char* kSeeHelp = " (vorlune-render --help shows the usage)";

// Deeper maps are listed with this indent and their depth as a number: an
// indent that grows with the depth makes the listing of a file nested
// 100,000 deep ten gigabytes long.
constexpr int kMaxIndentLevels = 40;

std::atomic<bool> gInterrupted{false};

extern "C" void OnSignal(int) { gInterrupted = true; }

struct Job {
    TZoomPrm prm;
    std::string path;
};

void AppendHexEscape(std::string& out, char prefix, unsigned value, int digits) {
    constexpr char kHex[] = "0123456789abcdef";
    out += '\\';
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The length of the well-formed UTF-8 sequence at s[i] with its code point,
// or 0 when the bytes there are not one (overlong forms and surrogates
// included, so that nothing passes that a terminal might read otherwise).
size_t Utf8Sequence(std::string_view s, size_t i, char32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    size_t n;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Text from a file or the command line, made safe for a terminal and kept on
// one line: control characters (DEL and the C1 range too) and bytes that are
// not UTF-8 are shown escaped; Japanese and other UTF-8 text stays as it is.
// With `escapeBackslash` a backslash is doubled, so that every escape reads
// back unambiguously (titles); messages of the core keep their backslashes.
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

// The error output: one message a line. On a terminal it also carries the
// progress line, which a message first wipes (the next tick redraws it), so
// that no message is glued to the progress and none is followed by a blank
// line; elsewhere (a log file) there is no progress line at all.
class Console {
public:
    Console() : FTerminal(::isatty(STDERR_FILENO) == 1) {}
    bool Terminal() const { return FTerminal; }

    void Message(std::string_view text) {
        std::string line = "vorlune-render: ";
        AppendPrintable(line, text, /*escapeBackslash=*/false);
        line += '\n';
        Write(line);
    }

    // A line that is not an error (the summary), put as it is.
    void Plain(std::string_view text) { Write(std::string(text) + "\n"); }

    void Progress(std::string_view text) {
        std::lock_guard<std::mutex> lock(FLock);
        std::string line = "\r";
        line.append(text);
        line += "\033[K";  // erases what a longer line before left
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        FProgressShown = true;
    }

    void EndProgress() {
        std::lock_guard<std::mutex> lock(FLock);
        WipeProgress();
    }

private:
    void Write(const std::string& line) {
        std::lock_guard<std::mutex> lock(FLock);
        WipeProgress();
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }

    void WipeProgress() {
        if (!FProgressShown) return;
        std::fputs("\r\033[K", stderr);
        FProgressShown = false;
    }

    const bool FTerminal;
    std::mutex FLock;
    bool FProgressShown = false;
};

Console gConsole;

int Fail(const std::string& message) {
    gConsole.Message(message);
    return 2;
}

// What stands at `path`; errno tells why when nothing can be found there.
bool Stat(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// One line a map, in tree order. Writing fails only when stdout does.
bool ListTree(const TMapTree& tree) {
    std::string line;
    tree.ForEach([&](TMapNode* node) {
        const int level = node->Level();
        line.assign(static_cast<size_t>(std::min(level, kMaxIndentLevels)) * 2, ' ');
        if (level > kMaxIndentLevels) line += FormatC("[depth %d]  ", level);
        line += FormatC("%d", node->Data.MapNo);
        line += "  ";
        AppendPrintable(line, node->Text, /*escapeBackslash=*/true);
        line += "  R1 " + FormatExtended(node->Data.R1);
        line += "  I1 " + FormatExtended(node->Data.I1);
        line += "  Span " + FormatExtended(node->Data.Span);
        line += FormatC("  MaxIteration %d", node->Data.MaxIteration);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    });
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// "12.3 s", rounded to tenths in integers.
std::string Elapsed(std::chrono::steady_clock::time_point start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const long long tenths = (ms.count() + 50) / 100;
    return FormatC("%lld.%lld s", tenths / 10, tenths % 10);
}

// "--name VALUE" or "--name=VALUE" at argv[i]: true when it is the option,
// with its value (`missing` when nothing follows); i then stands on the
// last argument used.
bool OptionValue(int argc, char** argv, int& i, std::string_view name, std::string& value, bool& missing) {
    const std::string_view a = argv[i];
    if (a == name) {
        missing = i + 1 >= argc;
        if (!missing) value = argv[++i];
        return true;
    }
    if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
        value = std::string(a.substr(name.size() + 1));
        return true;
    }
    return false;
}

// Decimal digits with an optional minus sign, nothing else, within lo..hi.
bool ParseWhole(const std::string& text, long long lo, long long hi, long long& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && out >= lo && out <= hi;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

// The 3D view at start: 30 degrees up, 30 degrees round, peaks.
struct ReliefOptions {
    bool on = false;
    std::int32_t mapNo = 0;
    int thetaX = kInitialThetaX;
    int thetaZ = kInitialThetaZ;
    bool valleys = false;
};

// --relief: the map's image as the program would show it (its cache file
// when the program would read it, else computed), turned into the 3D view's
// picture and written in one piece.
// The first map of the tree numbered `mapNo`, or null.
const TMapNode* FindMap(const TMapTree& tree, std::int32_t mapNo) {
    const TMapNode* node = nullptr;
    tree.ForEach([&](TMapNode* n) {
        if (!node && n->Data.MapNo == mapNo) node = n;
    });
    return node;
}

std::string NoSuchMap(const std::string& mapFile, std::int32_t mapNo) {
    return Quoted(mapFile) + FormatC(" holds no map numbered %d (--list shows the numbers)", mapNo);
}

// A missing folder is told before a long computation, not after it.
bool OutFolderExists(const std::string& outFile, std::string& message) {
    const std::string outDir = FolderOf(outFile);
    struct stat st {};
    if (!outDir.empty() && (!Stat(outDir, st) || !S_ISDIR(st.st_mode))) {
        message = "cannot write " + Quoted(outFile) + ": folder " + Quoted(outDir) + " does not exist";
        return false;
    }
    return true;
}

// Whether the two paths name one existing file, however they reach it
// (another spelling, a symbolic link, a hard link).
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return Stat(a, sa) && Stat(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A run never writes over a file it reads: the map file, or the cache file
// (`cache`, "" for none) a picture is made from. Told before any work.
bool NotReadByTheRun(const std::string& outFile, const std::string& mapFile, const std::string& cache,
                     std::string& message) {
    if (SameFile(outFile, mapFile)) {
        message = "cannot write " + Quoted(outFile) + ": it is the map file " + Quoted(mapFile);
        return false;
    }
    if (!cache.empty() && SameFile(outFile, cache)) {
        message =
            "cannot write " + Quoted(outFile) + ": it is the cache file " + Quoted(cache) + " the map is read from";
        return false;
    }
    return true;
}

int WriteRelief(const TMapTree& tree, const std::string& mapFile, const std::string& outFile, const ReliefOptions& o) {
    const TMapNode* node = FindMap(tree, o.mapNo);
    if (!node) return Fail(NoSuchMap(mapFile, o.mapNo));
    if (std::string message; !OutFolderExists(outFile, message)) return Fail(message);
    const std::string cache = ImageFileName(FolderOf(mapFile), o.mapNo);
    if (std::string message; !NotReadByTheRun(outFile, mapFile, cache, message)) return Fail(message);

    auto bmp = std::make_unique<TBmp256>();
    bool read = false;
    // a map that got its number on reading has no cache file of its own yet
    if (!node->NumberedNew && FileExists(cache)) {
        // the program shows the same refusal and computes the map instead
        if (FileResult r = bmp->LoadFromFile(cache); r) {
            read = true;
        } else {
            gConsole.Message(r.message + " (the map is computed instead)");
        }
    }
    if (!read) {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        if (!RenderMap(node->Data, *bmp, &gInterrupted)) {
            gConsole.Message("interrupted; nothing written");
            return 130;
        }
    }

    auto pixels = std::make_unique<TReliefPixels>();
    MakeRotBmp(*bmp, o.thetaX, o.thetaZ, o.valleys, *pixels);
    const std::uint32_t* p = pixels->data();
    const FileResult r =
        EndsWithNoCase(outFile, ".png")
            ? WritePicturePng(p, kReliefSide, kReliefSide, outFile)
            : WriteFileAtomically(outFile, PictureToBmp24(p, kReliefSide, kReliefSide), /*durable=*/true);
    if (!r) return Fail(r.message);
    return 0;
}

struct PosterOptions {
    bool on = false;
    std::int32_t mapNo = 0;
    int width = 0;  // 0: not given
    int supersample = 1;
};

// "[#########...........]  45%  12.5 rows/s  1:05 left", in integers; the
// rate and the time left once a row is done.
std::string PosterProgress(int done, int total, std::chrono::steady_clock::duration elapsed) {
    constexpr int kBar = 24;
    const int filled = static_cast<int>(static_cast<long long>(done) * kBar / total);
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBar - filled), '.') + "]";
    const long long percent = static_cast<long long>(done) * 100 / total;
    line += FormatC("%4lld%%", percent);
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    if (done == 0 || ms <= 0) return line + "  -- rows/s  --:-- left";
    const long long tenths = (static_cast<long long>(done) * 10000 + ms / 2) / ms;
    line += FormatC("  %lld.%lld rows/s", tenths / 10, tenths % 10);
    // the time the rows left take at the rate so far, rounded up to a second
    const long long left = (static_cast<long long>(total - done) * ms + static_cast<long long>(done) * 1000 - 1) /
                           (static_cast<long long>(done) * 1000);
    line += left >= 3600 ? FormatC("  %lld:%02lld", left / 3600, left / 60 % 60) : FormatC("  %lld", left / 60);
    line += FormatC(":%02lld left", left % 60);
    return line;
}

// --poster: the map at W pixels across, its rows computed on `jobs` threads
// and streamed into the PNG as they are done.
int WritePoster(const TMapTree& tree, const std::string& mapFile, const std::string& outFile, const PosterOptions& o,
                unsigned jobs) {
    const TMapNode* node = FindMap(tree, o.mapNo);
    if (!node) return Fail(NoSuchMap(mapFile, o.mapNo));
    if (std::string message; !OutFolderExists(outFile, message)) return Fail(message);
    if (std::string message; !NotReadByTheRun(outFile, mapFile, "", message)) return Fail(message);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const auto start = std::chrono::steady_clock::now();
    const TPosterPlan plan(node->Data, o.width, o.supersample);
    std::atomic<int> linesDone{0};
    TPosterRun run;
    run.jobs = jobs;
    run.stop = &gInterrupted;
    run.linesDone = &linesDone;
    if (gConsole.Terminal()) {
        run.tick = [&]() {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            gConsole.Progress(PosterProgress(linesDone.load(), plan.Height(), elapsed));
        };
        run.tick();  // the bar stands from the start, not only after the first tick
    }
    std::string message;
    const TPosterOutcome outcome = WritePosterPng(plan, run, outFile, message);
    gConsole.EndProgress();
    switch (outcome) {
        case TPosterOutcome::Interrupted: gConsole.Message("interrupted; nothing written"); return 130;
        case TPosterOutcome::Failed: return Fail(message);
        case TPosterOutcome::Written: break;
    }
    gConsole.Plain(FormatC("map %d written to ", o.mapNo) + Quoted(outFile) +
                   FormatC(", %d x %d pixels, in ", plan.Width(), plan.Height()) + Elapsed(start));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool force = false, list = false, jobsGiven = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    ReliefOptions relief;
    bool reliefOnly = false;  // an option that means nothing without --relief
    PosterOptions poster;
    bool posterOnly = false;  // one that means nothing without --poster
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        bool missing = false;
        const auto option = [&](std::string_view name) { return OptionValue(argc, argv, i, name, value, missing); };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--force") {
            force = true;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--valleys") {
            relief.valleys = true;
            reliefOnly = true;
        } else if (option("--jobs")) {
            if (missing) return Fail(std::string("--jobs needs a number") + kSeeHelp);
            long long n = 0;
            if (!ParseWhole(value, 1, 1024, n)) {
                return Fail("--jobs takes a whole number from 1 to 1024, not " + Quoted(value));
            }
            jobs = static_cast<unsigned>(n);
            jobsGiven = true;
        } else if (option("--relief")) {
            if (missing) return Fail(std::string("--relief needs a map number") + kSeeHelp);
            long long n = 0;
            using Limits = std::numeric_limits<std::int32_t>;
            if (!ParseWhole(value, Limits::min(), Limits::max(), n)) {
                return Fail("--relief takes a map number, not " + Quoted(value));
            }
            relief.on = true;
            relief.mapNo = static_cast<std::int32_t>(n);
        } else if (option("--poster")) {
            if (missing) return Fail(std::string("--poster needs a map number") + kSeeHelp);
            long long n = 0;
            using Limits = std::numeric_limits<std::int32_t>;
            if (!ParseWhole(value, Limits::min(), Limits::max(), n)) {
                return Fail("--poster takes a map number, not " + Quoted(value));
            }
            poster.on = true;
            poster.mapNo = static_cast<std::int32_t>(n);
        } else if (option("--width")) {
            if (missing) return Fail(std::string("--width needs a number of pixels") + kSeeHelp);
            long long w = 0;
            if (!ParseWhole(value, kMinPosterWidth, kMaxPosterWidth, w)) {
                return Fail(FormatC("--width takes a whole number of pixels from %d to %d, not ", kMinPosterWidth,
                                    kMaxPosterWidth) +
                            Quoted(value));
            }
            poster.width = static_cast<int>(w);
            posterOnly = true;
        } else if (option("--supersample")) {
            if (missing) return Fail(std::string("--supersample needs a number") + kSeeHelp);
            long long k = 0;
            if (!ParseWhole(value, 1, kMaxSupersample, k)) {
                return Fail(FormatC("--supersample takes a whole number from 1 to %d, not ", kMaxSupersample) +
                            Quoted(value));
            }
            poster.supersample = static_cast<int>(k);
            posterOnly = true;
        } else if (option("--theta-x") || option("--theta-z")) {
            const bool x = a.rfind("--theta-x", 0) == 0;
            const char* name = x ? "--theta-x" : "--theta-z";
            if (missing) return Fail(std::string(name) + " needs a number of degrees" + kSeeHelp);
            const int lo = x ? kMinThetaX : kMinThetaZ, hi = x ? kMaxThetaX : kMaxThetaZ;
            long long deg = 0;
            if (!ParseWhole(value, lo, hi, deg)) {
                return Fail(FormatC("%s takes a whole number of degrees from %d to %d, not ", name, lo, hi) +
                            Quoted(value));
            }
            (x ? relief.thetaX : relief.thetaZ) = static_cast<int>(deg);
            reliefOnly = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Fail("unknown option " + Quoted(a) + kSeeHelp);
        } else {
            paths.push_back(a);
        }
    }
    if (relief.on && (force || list || jobsGiven)) {
        return Fail(std::string("--relief does not go with --force, --jobs or --list") + kSeeHelp);
    }
    if (reliefOnly && !relief.on) {
        return Fail(std::string("--theta-x, --theta-z and --valleys go with --relief only") + kSeeHelp);
    }
    if (poster.on && (relief.on || force || list)) {
        return Fail(std::string("--poster does not go with --relief, --force or --list") + kSeeHelp);
    }
    if (posterOnly && !poster.on) {
        return Fail(std::string("--width and --supersample go with --poster only") + kSeeHelp);
    }
    if (poster.on && poster.width == 0) {
        return Fail(FormatC("--poster needs --width W, from %d to %d pixels", kMinPosterWidth, kMaxPosterWidth) +
                    kSeeHelp);
    }
    if (paths.empty()) return Fail(std::string("no MAPFILE given") + kSeeHelp);
    if (paths.size() > (list ? 1u : 2u)) {
        return Fail("too many arguments from " + Quoted(paths[list ? 1 : 2]) + " on" + kSeeHelp);
    }
    if (poster.on) {
        if (paths.size() < 2) return Fail(std::string("--poster needs an OUTFILE after MAPFILE") + kSeeHelp);
        if (!EndsWithNoCase(paths[1], ".png")) return Fail("OUTFILE " + Quoted(paths[1]) + " must end in .png");
    }
    if (relief.on) {
        if (paths.size() < 2) return Fail(std::string("--relief needs an OUTFILE after MAPFILE") + kSeeHelp);
        if (!EndsWithNoCase(paths[1], ".bmp") && !EndsWithNoCase(paths[1], ".png")) {
            return Fail("OUTFILE " + Quoted(paths[1]) + " must end in .bmp or .png");
        }
    }

    const std::string& mapFile = paths[0];
    struct stat st {};
    if (!Stat(mapFile, st)) {
        const int err = errno;
        return Fail("cannot read map file " + Quoted(mapFile) + ": " +
                    (err == ENOENT ? std::string("no such file") : std::string(std::strerror(err))));
    }
    if (S_ISDIR(st.st_mode)) return Fail("cannot read map file " + Quoted(mapFile) + ": it is a folder, not a file");
    TMapTree tree;
    if (FileResult r = LoadMapFile(tree, mapFile); !r) return Fail(r.message);
    if (tree.Empty()) return Fail(Quoted(mapFile) + " holds no tree of maps (no [MapTree] section)");

    if (list) {
        if (!ListTree(tree)) {
            gConsole.Message(std::string("cannot write the list: ") + std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (relief.on) return WriteRelief(tree, mapFile, paths[1], relief);
    if (poster.on) return WritePoster(tree, mapFile, paths[1], poster, jobs);

    std::string outDir = paths.size() > 1 ? paths[1] : FolderOf(mapFile);
    if (outDir.empty()) outDir = "./";
    if (!Stat(outDir, st)) {
        const int err = errno;
        // ENOTDIR: a file stands where a folder of the path should be
        if (err == ENOENT || err == ENOTDIR) return Fail("output folder " + Quoted(outDir) + " does not exist");
        return Fail("cannot use output folder " + Quoted(outDir) + ": " + std::strerror(err));
    }
    if (S_ISREG(st.st_mode)) return Fail("output folder " + Quoted(outDir) + " is a file, not a folder");
    if (!S_ISDIR(st.st_mode)) return Fail("output folder " + Quoted(outDir) + " is not a folder");
    if (outDir.back() != '/') outDir += '/';
    if (::access(outDir.c_str(), W_OK) != 0) {
        return Fail("cannot write into " + Quoted(outDir) + ": " + std::strerror(errno));
    }

    // One job a map number: two maps of a hand-edited file that share a
    // number would otherwise race for the same file.
    std::vector<Job> todo;
    std::set<std::int32_t> seen;
    int kept = 0, total = 0;
    tree.ForEach([&](TMapNode* node) {
        ++total;
        if (!seen.insert(node->Data.MapNo).second) {
            gConsole.Message("map " + Quoted(node->Text) +
                             FormatC(" shares the number %d with an earlier map; skipped", node->Data.MapNo));
            return;
        }
        std::string path = ImageFileName(outDir, node->Data.MapNo);
        // a map numbered on reading: a file under that number is not its own
        if (!force && !node->NumberedNew && FileExists(path)) {
            ++kept;
            return;
        }
        todo.push_back({node->Data, path});
    });
    // a map file named like a cache file, in the output folder, with --force
    for (const Job& job : todo) {
        if (std::string message; !NotReadByTheRun(job.path, mapFile, "", message)) return Fail(message);
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    const auto start = std::chrono::steady_clock::now();
    std::atomic<size_t> next{0}, done{0};
    std::atomic<int> failures{0};
    const auto worker = [&]() {
        auto bmp = std::make_unique<TBmp256>();
        for (size_t i; !gInterrupted && (i = next++) < todo.size();) {
            if (!RenderMap(todo[i].prm, *bmp, &gInterrupted)) break;
            if (FileResult r = bmp->SaveToFile(todo[i].path); !r) {
                ++failures;
                gConsole.Message(r.message);
            }
            ++done;
        }
    };
    const unsigned threads = std::min<unsigned>(jobs, static_cast<unsigned>(std::max<size_t>(todo.size(), 1)));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);

    if (gConsole.Terminal()) {
        while (done < todo.size() && !gInterrupted) {
            gConsole.Progress(FormatC("%zu of %zu maps computed, ", done.load(), todo.size()) + Elapsed(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    for (auto& t : pool) t.join();
    gConsole.EndProgress();

    if (gInterrupted) {
        gConsole.Message(FormatC("interrupted after %zu of %zu maps", done.load(), todo.size()));
        return 130;
    }
    gConsole.Plain(FormatC("%zu maps computed, %d kept, of %d in the map file, in ",
                           done.load() - static_cast<size_t>(failures.load()), kept, total) +
                   Elapsed(start));
    return failures > 0 ? 1 : 0;
}
