#include "render/poster.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "render/palette.h"

namespace vorlune {

namespace {

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// The counts of point row `row`, all columns, into `counts`.
bool PointRowCounts(const TPosterPlan& plan, int row, TFastRowCounter& rows, std::int32_t* counts,
                    const std::atomic<bool>* stop) {
    return plan.Rows().PointRowCounts(row, counts, stop, &rows);
}

}  // namespace

int PosterHeight(int width) {
    const int numerator = width * kMapHeight;
    int height = numerator / kMapWidth;
    const int twiceRest = 2 * (numerator % kMapWidth);
    if (twiceRest > kMapWidth || (twiceRest == kMapWidth && height % 2 != 0)) ++height;
    return height;
}

std::uint8_t AverageByte(unsigned sum, unsigned count) {
    unsigned mean = sum / count;
    const unsigned twiceRest = 2 * (sum % count);
    if (twiceRest > count || (twiceRest == count && mean % 2 != 0)) ++mean;
    return static_cast<std::uint8_t>(mean);
}

TPosterPlan::TPosterPlan(const TZoomPrm& prm, int width, int supersample, const std::uint8_t* rgb,
                         const std::atomic<bool>* stop) {
    const int w = std::clamp(width, kMinPosterWidth, kMaxPosterWidth);
    FRows = std::make_shared<const TMapRows>(prm, w, PosterHeight(w), std::clamp(supersample, 1, kMaxSupersample), stop);
    if (rgb) {
        std::copy(rgb, rgb + FRgb.size(), FRgb.begin());
    } else {
        FRgb = MapPaletteRgb(prm);
    }
}

bool ComputePosterLine(const TPosterPlan& plan, int line, TPosterScratch& scratch, std::uint8_t* out,
                       const std::atomic<bool>* stop) {
    const int width = plan.Width();
    const int k = plan.Supersample();
    const int pixelRow = plan.Height() - 1 - line;  // rows count from the bottom, lines from the top
    scratch.counts.resize(static_cast<size_t>(plan.PointColumns()));
    std::int32_t* counts = scratch.counts.data();

    if (k == 1) {
        if (!PointRowCounts(plan, pixelRow, scratch.rows, counts, stop)) return false;
        for (int c = 0; c < width; ++c) out[c] = plan.Level(counts[c]);
        return true;
    }

    // Pixel (c, r) holds the points (c K + t, r K + s), t and s from 0 to
    // K - 1: the points of the picture K times as wide that fall in it.
    scratch.sums.assign(static_cast<size_t>(width) * 3, 0);
    std::uint16_t* sums = scratch.sums.data();
    for (int s = 0; s < k; ++s) {
        if (!PointRowCounts(plan, pixelRow * k + s, scratch.rows, counts, stop)) return false;
        for (int c = 0; c < width; ++c) {
            for (int t = 0; t < k; ++t) {
                const std::uint8_t* colour = plan.Rgb(plan.Level(counts[c * k + t]));
                sums[3 * c] = static_cast<std::uint16_t>(sums[3 * c] + colour[0]);
                sums[3 * c + 1] = static_cast<std::uint16_t>(sums[3 * c + 1] + colour[1]);
                sums[3 * c + 2] = static_cast<std::uint16_t>(sums[3 * c + 2] + colour[2]);
            }
        }
    }
    const auto points = static_cast<unsigned>(k * k);
    for (int i = 0; i < 3 * width; ++i) out[i] = AverageByte(sums[i], points);
    return true;
}

void PosterLineToRgb(const TPosterPlan& plan, const std::uint8_t* line, std::uint8_t* rgb) {
    const size_t width = static_cast<size_t>(plan.Width());
    if (!plan.Indexed()) {
        std::copy(line, line + 3 * width, rgb);
        return;
    }
    for (size_t c = 0; c < width; ++c) std::copy(plan.Rgb(line[c]), plan.Rgb(line[c]) + 3, rgb + 3 * c);
}

int PosterWindowLines(unsigned threads, int height) {
    // Four lines a thread let the others run on past one slow line; beyond
    // that a line's neighbours cost about what it costs, and more lines in
    // waiting only cost memory (48 KB each at the widest).
    const long wanted = std::max(16L, 4L * static_cast<long>(threads));
    return static_cast<int>(std::min<long>(wanted, height));
}

bool RenderPosterLines(const TPosterPlan& plan, const TPosterRun& run, const PosterLineSink& sink) {
    const int height = plan.Height();
    const unsigned threads = std::clamp<unsigned>(run.jobs, 1u, static_cast<unsigned>(height));
    const int window = PosterWindowLines(threads, height);
    const size_t lineBytes = plan.LineBytes();

    // Line L is computed into slot L % window, which is free once line
    // L - window has gone to the sink. Everything below is guarded by `lock`
    // except the slots' bytes, which belong to one thread at a time: to the
    // thread computing the line, then (after `ready` is set) to the one
    // passing it on.
    std::vector<std::uint8_t> slots(lineBytes * static_cast<size_t>(window));
    std::vector<char> ready(static_cast<size_t>(window), 0);
    std::mutex lock;
    std::condition_variable slotFreed, threadEnded;
    int written = 0;       // lines handed to the sink
    bool passing = false;  // a thread is handing lines to the sink
    bool quit = false;     // stopped, or the sink failed
    unsigned ended = 0;
    std::atomic<int> nextLine{0};

    const auto worker = [&]() {
        TPosterScratch scratch;
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            if (quit) break;
            guard.unlock();
            const int line = nextLine.fetch_add(1);
            guard.lock();
            if (line >= height) break;
            // Lines are drawn in order, so the one the sink waits for is
            // always being computed by a thread that is not waiting here.
            while (!quit && line >= written + window) {
                if (Stopped(run.stop)) {
                    quit = true;
                    slotFreed.notify_all();
                    break;
                }
                slotFreed.wait_for(guard, std::chrono::milliseconds(100));
            }
            if (quit) break;
            const size_t slot = static_cast<size_t>(line % window);
            guard.unlock();
            const bool computed = ComputePosterLine(plan, line, scratch, &slots[slot * lineBytes], run.stop);
            guard.lock();
            if (!computed) {
                quit = true;
                slotFreed.notify_all();
                break;
            }
            if (run.linesDone) run.linesDone->fetch_add(1, std::memory_order_relaxed);
            ready[slot] = 1;
            if (passing) continue;  // the thread passing lines on will find this one
            passing = true;
            while (!quit && ready[static_cast<size_t>(written % window)]) {
                const size_t at = static_cast<size_t>(written % window);
                guard.unlock();
                const bool ok = sink(&slots[at * lineBytes]);
                guard.lock();
                ready[at] = 0;
                ++written;
                if (!ok) quit = true;
                slotFreed.notify_all();
            }
            passing = false;
        }
        ++ended;
        threadEnded.notify_all();
    };

    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    {
        std::unique_lock<std::mutex> guard(lock);
        while (ended < threads) {
            threadEnded.wait_for(guard, std::chrono::milliseconds(std::max(1, run.tickMs)));
            if (run.tick && ended < threads) {
                guard.unlock();
                run.tick();
                guard.lock();
            }
        }
    }
    for (std::thread& t : pool) t.join();
    return !quit && written == height;
}

}  // namespace vorlune
