// MAPFILE [OUTDIR]: every map computed as the program computes it and written
// as its cache file, several maps at a time.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/c_format.h"
#include "platform/file_io.h"
#include "render/image_cache.h"
#include "tools/render/commands.h"
#include "tools/render/console.h"
#include "tools/render/shared.h"

namespace vorlune::render_tool {

namespace {

struct Job {
    TZoomPrm prm;
    std::string path;
};

// OUTDIR, or MAPFILE's folder, ending with its separator; false with the
// refusal when it is not a folder this run can write into.
bool OutputFolder(const TArguments& a, std::string& outDir, std::string& message) {
    outDir = a.out.empty() ? FolderOf(a.mapFile) : a.out;
    if (outDir.empty()) outDir = "./";
    struct stat st {};
    if (!Stat(outDir, st)) {
        const int err = errno;
        // ENOTDIR: a file stands where a folder of the path should be
        if (err == ENOENT || err == ENOTDIR) {
            message = "output folder " + Quoted(outDir) + " does not exist";
        } else {
            message = "cannot use output folder " + Quoted(outDir) + ": " + std::strerror(err);
        }
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        message = "output folder " + Quoted(outDir) + " is a file, not a folder";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        message = "output folder " + Quoted(outDir) + " is not a folder";
        return false;
    }
    if (outDir.back() != '/') outDir += '/';
    if (::access(outDir.c_str(), W_OK) != 0) {
        message = "cannot write into " + Quoted(outDir) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

int CacheCommand(const TArguments& a, const TMapTree& tree) {
    std::string outDir, message;
    if (!OutputFolder(a, outDir, message)) return Fail(message);
    TConsole& console = Console();

    // One job a map number: two maps of a hand-edited file that share a
    // number would otherwise race for the same file.
    std::vector<Job> todo;
    std::set<std::int32_t> seen;
    int kept = 0, total = 0;
    tree.ForEach([&](TMapNode* node) {
        ++total;
        if (!seen.insert(node->Data.MapNo).second) {
            console.Message("map " + Quoted(node->Text) +
                            FormatC(" shares the number %d with an earlier map; skipped", node->Data.MapNo));
            return;
        }
        std::string path = ImageFileName(outDir, node->Data.MapNo);
        // a map numbered on reading: a file under that number is not its own
        if (!a.force && !node->NumberedNew && FileExists(path)) {
            ++kept;
            return;
        }
        todo.push_back({node->Data, path});
    });
    // a map file named like a cache file, in the output folder, with --force
    for (const Job& job : todo) {
        if (!NotReadByTheRun(job.path, a.mapFile, "", message)) return Fail(message);
    }

    // Ordinary maps are computed several at a time, one map a thread; a deep
    // map's rows take from milliseconds to seconds each, so each deep map has
    // all the threads for its rows, one deep map after the other.
    std::vector<const Job*> ordinary, deep;
    for (const Job& job : todo) (job.prm.Deep ? deep : ordinary).push_back(&job);

    CatchInterrupts();
    const std::atomic<bool>& interrupted = Interrupted();
    const auto start = std::chrono::steady_clock::now();
    std::atomic<size_t> next{0}, done{0};
    std::atomic<int> failures{0};
    const auto save = [&](const TBmp256& bmp, const Job& job) {
        if (FileResult r = bmp.SaveToFile(job.path); !r) {
            ++failures;
            console.Message(r.message);
        }
        ++done;
    };
    const auto worker = [&]() {
        auto bmp = std::make_unique<TBmp256>();
        for (size_t i; !interrupted && (i = next++) < ordinary.size();) {
            if (!RenderMap(ordinary[i]->prm, *bmp, &interrupted)) break;
            save(*bmp, *ordinary[i]);
        }
    };
    std::atomic<int> deepRows{0};
    std::atomic<std::int32_t> deepMapNo{0};
    std::atomic<bool> deepUnderWay{false};
    std::atomic<bool> finished{false};
    const unsigned jobs = Jobs(a);
    std::thread runner([&]() {
        const unsigned threads = std::min<unsigned>(jobs, static_cast<unsigned>(std::max<size_t>(ordinary.size(), 1)));
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
        for (auto& t : pool) t.join();
        auto bmp = std::make_unique<TBmp256>();
        for (const Job* job : deep) {
            if (interrupted) break;
            deepRows = 0;
            deepMapNo = job->prm.MapNo;
            deepUnderWay = true;
            if (!RenderMap(job->prm, *bmp, &interrupted, jobs, &deepRows)) break;
            save(*bmp, *job);
        }
        deepUnderWay = false;
        finished = true;
    });

    if (console.Terminal()) {
        while (!finished && !interrupted) {
            std::string line = FormatC("%zu of %zu maps computed, ", done.load(), todo.size());
            if (deepUnderWay) {
                line += FormatC("deep map %d at %d%%, ", deepMapNo.load(), deepRows.load() * 100 / kMapHeight);
            }
            console.Progress(line + Elapsed(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    runner.join();
    console.EndProgress();

    if (interrupted) {
        console.Message(FormatC("interrupted after %zu of %zu maps", done.load(), todo.size()));
        return kExitInterrupted;
    }
    console.Plain(FormatC("%zu maps computed, %d kept, of %d in the map file, in ",
                          done.load() - static_cast<size_t>(failures.load()), kept, total) +
                  Elapsed(start));
    return failures > 0 ? kExitFailed : 0;
}

}  // namespace vorlune::render_tool
