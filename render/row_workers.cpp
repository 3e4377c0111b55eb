/*
 * Spreads a map's rows over threads that share one row counter. The first thread to take the lock
 * in Work makes the row function while the others sleep on FReady; then each loops: wait out a
 * pause, look at the stop flag, claim a row, compute it, set its flag. Stop, Pause and Fail change
 * state under FMutex and then notify, so no sleeper misses a change. The reader polls the row
 * flags without that lock.
 */
#include "render/row_workers.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace vorlune {

int WorkerThreadCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call can fail, for instance where the kernel's mask is larger than cpu_set_t; the
    // library's count then serves, and its 0 means unknown.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

TRowWorkers::TRowWorkers(int width, int height, int threads, TRowFunctionMaker make,
                         std::function<TClock::time_point()> clock)
    : FWidth(width),
      FHeight(height),
      FMake(std::move(make)),
      FClock(std::move(clock)),
      FLevels(static_cast<size_t>(width) * static_cast<size_t>(height)),
      FRowDone(std::make_unique<std::atomic<std::uint8_t>[]>(static_cast<size_t>(height))),
      FTaken(static_cast<size_t>(height)) {
    for (int r = 0; r < height; ++r) FRowDone[static_cast<size_t>(r)].store(0, std::memory_order_relaxed);
    const int n = threads < 1 ? 1 : threads;
    // Set before any thread starts: each one subtracts itself on leaving, so a later store could
    // overwrite that.
    FRunning.store(n, std::memory_order_relaxed);
    FThreads.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) FThreads.emplace_back([this] { Work(); });
}

TRowWorkers::~TRowWorkers() {
    Stop();
    Join();
}

void TRowWorkers::Stop() {
    {
        // under the lock, so that a thread about to wait for the row function sees it
        std::lock_guard<std::mutex> lock(FMutex);
        FStop.store(true, std::memory_order_relaxed);
    }
    FReady.notify_all();
}

void TRowWorkers::Pause(bool paused) {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FPaused = paused;
    }
    FReady.notify_all();
}

void TRowWorkers::Join() {
    for (std::thread& t : FThreads) {
        // The check lets Join run twice, as when a caller joins and the destructor follows.
        if (t.joinable()) t.join();
    }
}

bool TRowWorkers::RowDone(int row) const {
    if (row < 0 || row >= FHeight) return false;
    return FRowDone[static_cast<size_t>(row)].load(std::memory_order_acquire) != 0;
}

int TRowWorkers::DoneFromBottom() const {
    int n = 0;
    while (n < FHeight && RowDone(n)) ++n;
    return n;
}

bool TRowWorkers::Complete() const {
    if (DoneCount() == FHeight) return true;
    for (int r = 0; r < FHeight; ++r) {
        if (!RowDone(r)) return false;
    }
    return true;
}

bool TRowWorkers::TakeDone(std::vector<int>& rows) {
    // Looks at the rows from 0 on each call because they can finish out of order: with 0 and 2
    // done it gives both, and 1 in a later call.
    for (int r = 0; r < FHeight && FTakenCount < FHeight; ++r) {
        if (FTaken[static_cast<size_t>(r)] || !RowDone(r)) continue;
        FTaken[static_cast<size_t>(r)] = true;
        ++FTakenCount;
        rows.push_back(r);
    }
    return FTakenCount == FHeight;
}

std::optional<std::string> TRowWorkers::Failure() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FFailure;
}

std::optional<TRowWorkers::TClock::time_point> TRowWorkers::RowsBegan() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRowsBegan;
}

void TRowWorkers::Fail(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Only the first failure's text is kept; later ones just set the stop again.
        if (!FFailure) FFailure = text;
        FStop.store(true, std::memory_order_relaxed);
    }
    FReady.notify_all();
}

namespace {
std::string TextOf(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown failure";
    }
}
}  // namespace

void TRowWorkers::Work() {
    struct Leaving {
        std::atomic<int>& running;
        ~Leaving() { running.fetch_sub(1, std::memory_order_acq_rel); }
    } leaving{FRunning};
    // Below the window's thread: when every core computes, the ticks still
    // get their share at once. (Raising a thread's own niceness needs no
    // privilege; a failure leaves it as it was.)
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice + 5);

    {
        std::unique_lock<std::mutex> lock(FMutex);
        if (!FMaking) {
            FMaking = true;
            // The maker runs unlocked, so Stop can take the lock and set the flag the maker was
            // given.
            lock.unlock();
            TRowFunction made;
            std::exception_ptr failed;
            try {
                made = FMake(&FStop);
            } catch (...) {
                failed = std::current_exception();
            }
            if (failed) {
                // Fail locks FMutex itself, so the lock must be free here.
                Fail(TextOf(failed));
                return;
            }
            lock.lock();
            FRow = std::move(made);
            FMade = true;
            FRowsBegan = FClock ? FClock() : TClock::now();
            lock.unlock();
            FReady.notify_all();
        } else {
            FReady.wait(lock, [this] { return FMade || FStop.load(std::memory_order_relaxed); });
            // Stopped before a function existed: FRow is empty and must not be called.
            if (!FMade) return;
        }
    }
    // FRow is never changed once made: read without the lock.
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(FMutex);
            // A stop ends a pause too; otherwise Join would wait forever on a paused thread.
            FReady.wait(lock, [this] { return !FPaused || FStop.load(std::memory_order_relaxed); });
        }
        if (FStop.load(std::memory_order_relaxed)) return;
        // The atomic step gives each row to one thread. The counter runs past the end: with 320
        // rows, four threads leave on 320 to 323.
        const int row = FNextRow.fetch_add(1, std::memory_order_relaxed);
        if (row >= FHeight) return;
        bool done = false;
        try {
            done = FRow(row, FLevels.data() + static_cast<size_t>(row) * static_cast<size_t>(FWidth), FStop);
        } catch (...) {
            Fail(TextOf(std::current_exception()));
            return;
        }
        if (!done) return;  // stopped
        // Flag first, then count: a full count therefore proves every flag set, which Complete's
        // shortcut relies on.
        FRowDone[static_cast<size_t>(row)].store(1, std::memory_order_release);
        FDone.fetch_add(1, std::memory_order_acq_rel);
    }
}

}  // namespace vorlune
