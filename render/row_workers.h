// The rows of a map computed on worker threads, for maps whose rows cost far
// more than a tick of the window's timer (deep maps: from milliseconds to
// seconds a row). The threads take rows bottom-up, one at a time, and write
// each into a buffer of their own; a row is marked done once its levels are
// all there. The one thread that shows the map (the window's, or a test's)
// asks which rows are done and copies them out; it never waits on a row.
//
// Handoff: a row's bytes are written by the one worker that took it, then
// its flag is set with release order; a reader that sees the flag (acquire)
// sees the bytes. Nothing else is shared but the stop flag, the row counter
// and the function the rows come from, which the workers only read.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorlune {

// The levels of row `row` (0 = bottom) into `levels` (the map's width of
// bytes). Called on several threads at once; false when it gave up because
// `stop` was set (the row is then not done).
using TRowFunction = std::function<bool(int row, std::uint8_t* levels, const std::atomic<bool>& stop)>;

// Makes the row function; run once, on a worker thread, before the first row
// (a deep map's reference orbit takes a while, and nothing of it may fall on
// the window's thread). It is given the workers' stop flag, which it should
// look at now and then: the window's exit and a new map wait for it. May
// throw: the failure's text is kept.
using TRowFunctionMaker = std::function<TRowFunction(const std::atomic<bool>* stop)>;

// The threads a computation over all cores takes: the processors this
// process may run on (so `taskset` gives fewer), at least one.
int WorkerThreadCount();

class TRowWorkers {
public:
    using TClock = std::chrono::steady_clock;

    // Starts `threads` (at least one) on a map of width x height levels.
    // `clock` (called on a worker) stamps RowsBegan; the steady clock if none.
    TRowWorkers(int width, int height, int threads, TRowFunctionMaker make,
                std::function<TClock::time_point()> clock = nullptr);
    // Stops the threads and waits for them: a row under way gives up at its
    // next look at the stop flag.
    ~TRowWorkers();
    TRowWorkers(const TRowWorkers&) = delete;
    TRowWorkers& operator=(const TRowWorkers&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Threads() const { return static_cast<int>(FThreads.size()); }

    // Asks the threads to end; returns at once. No row is begun after it.
    void Stop();
    // Paused, a thread begins no row; a row under way is finished. Returns
    // at once. (The window pauses its workers while the exit question is open.)
    void Pause(bool paused);
    // Waits for the threads (after Stop: until each has given up its row).
    void Join();
    // Every thread has ended (all rows done, stopped, or failed).
    bool Finished() const { return FRunning.load(std::memory_order_acquire) == 0; }

    bool RowDone(int row) const;
    // The levels of a row that is done; they never change afterwards.
    const std::uint8_t* Levels(int row) const { return FLevels.data() + static_cast<size_t>(row) * FWidth; }
    int DoneCount() const { return FDone.load(std::memory_order_acquire); }
    // Every row's flag is set. The count follows each flag a moment later,
    // so a reader that has just seen the last flag (TakeDone) may find it
    // short: the flags decide.
    bool Complete() const;
    // Rows 0 to n - 1 are all done: n.
    int DoneFromBottom() const;

    // Appends the rows done since the last call, in increasing order; true
    // once every row has been given out so (a map complete at the end of the
    // call may still have rows this call did not see: it says false). For one
    // reading thread only (it keeps its own account).
    bool TakeDone(std::vector<int>& rows);

    // The text of what the maker or a row threw; the threads then end.
    std::optional<std::string> Failure() const;

    // When the row function was ready, so the first row began; nothing before.
    std::optional<TClock::time_point> RowsBegan() const;

private:
    void Work();
    void Fail(const std::string& text);

    const int FWidth;
    const int FHeight;
    TRowFunctionMaker FMake;
    std::function<TClock::time_point()> FClock;
    std::vector<std::uint8_t> FLevels;
    std::unique_ptr<std::atomic<std::uint8_t>[]> FRowDone;
    std::atomic<int> FDone{0};
    std::atomic<int> FNextRow{0};
    std::atomic<bool> FStop{false};
    bool FPaused = false;  // under FMutex
    std::atomic<int> FRunning{0};
    std::vector<bool> FTaken;  // the reader's account of what TakeDone gave
    int FTakenCount = 0;

    // The row function, made by the first thread that gets to it; the others
    // wait for it (or for the stop) here.
    mutable std::mutex FMutex;
    std::condition_variable FReady;
    bool FMaking = false;
    bool FMade = false;
    TRowFunction FRow;
    std::optional<std::string> FFailure;
    std::optional<TClock::time_point> FRowsBegan;

    std::vector<std::thread> FThreads;  // last: started once all above exists
};

}  // namespace vorlune
