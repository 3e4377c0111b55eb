// vorlune-render: computes every map of a map file into its image cache file,
// so that the program later reads the maps instead of computing them.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "app/file_io.h"
#include "maps/map_file.h"
#include "render/bmp256.h"
#include "render/image_cache.h"
#include "render/iteration.h"
#include "render/palette.h"

using namespace vorlune;

namespace {

constexpr const char* kUsage =
    "Usage: vorlune-render [--force] [--jobs N] MAPFILE [OUTDIR]\n"
    "       vorlune-render --list MAPFILE\n"
    "       vorlune-render --help\n"
    "\n"
    "Computes every map of the map file MAPFILE (Vrl.map) and writes each one as\n"
    "its image cache file Map<number>.bmp into OUTDIR (default: MAPFILE's folder),\n"
    "exactly as Vorlune writes it when it computes that map. Put the files beside\n"
    "the program and it shows those maps at once instead of computing them.\n"
    "\n"
    "  --force    compute and rewrite maps whose cache file already exists\n"
    "             (without it, existing files are kept)\n"
    "  --jobs N   compute N maps at a time (default: one per processor core)\n"
    "  --list     print the tree of maps, one a line, and compute nothing:\n"
    "             map number, title, R1, I1, Span and iteration limit, indented\n"
    "             by nest level\n"
    "  --help     show this text\n"
    "\n"
    "On a terminal the progress (maps done of all, time so far) is shown on the\n"
    "error output. The exit status is 0 when every map was written or kept, 1 when\n"
    "a map could not be written, 2 when the arguments or the map file are wrong,\n"
    "130 when interrupted. A cache file is never left half written.\n";

std::atomic<bool> gInterrupted{false};

extern "C" void OnSignal(int) { gInterrupted = true; }

struct Job {
    TZoomPrm prm;
    std::string path;
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "vorlune-render: %s\n", message.c_str());
    return 2;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ListTree(const TMapTree& tree) {
    tree.ForEach([](TMapNode* node) {
        std::printf("%*s%d  %s  R1 %s  I1 %s  Span %s  MaxIteration %d\n", node->Level() * 2, "",
                    node->Data.MapNo, node->Text.c_str(), FormatExtended(node->Data.R1).c_str(),
                    FormatExtended(node->Data.I1).c_str(), FormatExtended(node->Data.Span).c_str(),
                    node->Data.MaxIteration);
    });
}

// Computes the map row by row, so that an interrupt is answered within a row.
bool Render(const TZoomPrm& prm, TBmp256& bmp) {
    TScanState state;
    PrepareScan(state, prm);
    for (state.FScanRow = 0; state.FScanRow < kMapHeight; ++state.FScanRow) {
        if (gInterrupted) return false;
        ComputeRow(state, bmp);
    }
    SetPalette(bmp, prm);
    return true;
}

std::string Elapsed(std::chrono::steady_clock::time_point start) {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", s);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    bool force = false, list = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--force") {
            force = true;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--jobs" || a.rfind("--jobs=", 0) == 0) {
            std::string value;
            if (a == "--jobs") {
                if (i + 1 >= argc) return Fail("--jobs needs a number\n" + std::string(kUsage));
                value = argv[++i];
            } else {
                value = a.substr(7);
            }
            char* end = nullptr;
            long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 1 || n > 1024) {
                return Fail("--jobs takes a whole number from 1 to 1024, not \"" + value + "\"");
            }
            jobs = static_cast<unsigned>(n);
        } else if (a.size() > 1 && a[0] == '-') {
            return Fail("unknown option " + a + "\n" + kUsage);
        } else {
            paths.push_back(a);
        }
    }
    if (paths.empty() || paths.size() > (list ? 1u : 2u)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    const std::string& mapFile = paths[0];
    if (!FileExists(mapFile)) return Fail("cannot read map file \"" + mapFile + "\": no such file");
    TMapTree tree;
    if (FileResult r = LoadMapFile(tree, mapFile); !r) return Fail(r.message);
    if (tree.Empty()) return Fail("\"" + mapFile + "\" holds no tree of maps (no [MapTree] section)");

    if (list) {
        ListTree(tree);
        return 0;
    }

    std::string outDir = paths.size() > 1 ? paths[1] : FolderOf(mapFile);
    if (outDir.empty()) outDir = "./";
    if (!IsDirectory(outDir)) return Fail("output folder \"" + outDir + "\" does not exist");
    if (outDir.back() != '/') outDir += '/';
    if (::access(outDir.c_str(), W_OK) != 0) {
        return Fail("cannot write into \"" + outDir + "\": " + std::strerror(errno));
    }

    // One job a map number: two maps of a hand-edited file that share a
    // number would otherwise race for the same file.
    std::vector<Job> todo;
    std::set<std::int32_t> seen;
    int kept = 0, total = 0;
    tree.ForEach([&](TMapNode* node) {
        ++total;
        if (!seen.insert(node->Data.MapNo).second) {
            std::fprintf(stderr, "vorlune-render: map \"%s\" shares the number %d with an earlier map; skipped\n",
                         node->Text.c_str(), node->Data.MapNo);
            return;
        }
        std::string path = ImageFileName(outDir, node->Data.MapNo);
        if (!force && FileExists(path)) {
            ++kept;
            return;
        }
        todo.push_back({node->Data, path});
    });

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    const auto start = std::chrono::steady_clock::now();
    std::atomic<size_t> next{0}, done{0};
    std::atomic<int> failures{0};
    std::mutex errorLock;
    const auto worker = [&]() {
        auto bmp = std::make_unique<TBmp256>();
        for (size_t i; !gInterrupted && (i = next++) < todo.size();) {
            if (!Render(todo[i].prm, *bmp)) break;
            if (FileResult r = bmp->SaveToFile(todo[i].path); !r) {
                ++failures;
                std::lock_guard<std::mutex> lock(errorLock);
                std::fprintf(stderr, "\nvorlune-render: %s\n", r.message.c_str());
            }
            ++done;
        }
    };
    const unsigned threads = std::min<unsigned>(jobs, static_cast<unsigned>(std::max<size_t>(todo.size(), 1)));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);

    const bool terminal = ::isatty(STDERR_FILENO);
    if (terminal) {
        while (done < todo.size() && !gInterrupted) {
            std::fprintf(stderr, "\r%zu of %zu maps computed, %s", done.load(), todo.size(), Elapsed(start).c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    for (auto& t : pool) t.join();
    if (terminal) std::fputc('\r', stderr);

    if (gInterrupted) {
        std::fprintf(stderr, "vorlune-render: interrupted after %zu of %zu maps\n", done.load(), todo.size());
        return 130;
    }
    std::fprintf(stderr, "%zu maps computed, %d kept, of %d in the map file, in %s\n", done.load() - failures,
                 kept, total, Elapsed(start).c_str());
    return failures > 0 ? 1 : 0;
}
