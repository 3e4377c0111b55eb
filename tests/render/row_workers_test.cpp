#include "render/row_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vorlune {
namespace {

constexpr int kW = 7;

// A level that tells row and column apart.
std::uint8_t LevelOf(int row, int column) { return static_cast<std::uint8_t>(row * 13 + column * 3 + 1); }

TRowFunction Pattern() {
    return [](int row, std::uint8_t* levels, const std::atomic<bool>&) {
        for (int j = 0; j < kW; ++j) levels[j] = LevelOf(row, j);
        return true;
    };
}

// Waits (without a time limit: ctest's own ends a hang) until `done` holds.
template <typename F>
void WaitUntil(F done) {
    while (!done()) std::this_thread::yield();
}

// Rows that wait for the test: a row is computed once the test lets it.
class Gate {
public:
    void Let(int row) {
        {
            std::lock_guard<std::mutex> lock(m);
            let.insert(row);
        }
        cv.notify_all();
    }
    // true when let, false when stopped first
    bool Wait(int row, const std::atomic<bool>& stop) {
        std::unique_lock<std::mutex> lock(m);
        ++waiting;
        // the stop flag is not under this mutex: look at it now and then
        while (!let.count(row)) {
            if (stop.load()) return false;
            cv.wait_for(lock, std::chrono::milliseconds(1));
        }
        return true;
    }
    int Waiting() {
        std::lock_guard<std::mutex> lock(m);
        return waiting;
    }

private:
    std::mutex m;
    std::condition_variable cv;
    std::set<int> let;
    int waiting = 0;
};

TEST(RowWorkers, EveryRowLandsInItsPlaceOnceWhateverTheNumberOfThreads) {
    for (int threads : {1, 2, 5, 16}) {
        SCOPED_TRACE(threads);
        std::atomic<int> made{0};
        TRowWorkers workers(kW, 40, threads, [&](const std::atomic<bool>*) {
            ++made;
            return Pattern();
        });
        EXPECT_EQ(workers.Threads(), threads);
        std::vector<int> taken;
        // until every row was given out (a row done during a call may come
        // only with the next)
        while (!workers.TakeDone(taken)) {
        }
        workers.Join();
        EXPECT_EQ(made.load(), 1);  // one reference orbit for all threads
        ASSERT_TRUE(workers.Complete());
        EXPECT_EQ(workers.DoneFromBottom(), 40);
        EXPECT_FALSE(workers.Failure());
        std::set<int> once(taken.begin(), taken.end());
        EXPECT_EQ(once.size(), taken.size());
        EXPECT_EQ(taken.size(), 40u);
        for (int r = 0; r < 40; ++r) {
            for (int j = 0; j < kW; ++j) ASSERT_EQ(workers.Levels(r)[j], LevelOf(r, j)) << r << " " << j;
        }
    }
}

TEST(RowWorkers, ARowStillUnderWayHoldsBackTheCountFromTheBottomButNotTheRowsAboveIt) {
    Gate gate;
    TRowWorkers workers(kW, 6, 3, [&](const std::atomic<bool>*) {
        return [&](int row, std::uint8_t* levels, const std::atomic<bool>& stop) {
            if (!gate.Wait(row, stop)) return false;
            levels[0] = LevelOf(row, 0);
            return true;
        };
    });
    std::vector<int> taken;
    gate.Let(1);
    gate.Let(2);
    WaitUntil([&] { return workers.DoneCount() == 2; });
    EXPECT_FALSE(workers.TakeDone(taken));
    EXPECT_EQ(taken, (std::vector<int>{1, 2}));
    EXPECT_FALSE(workers.RowDone(0));
    EXPECT_EQ(workers.DoneFromBottom(), 0);
    gate.Let(0);
    WaitUntil([&] { return workers.DoneCount() == 3; });
    taken.clear();
    workers.TakeDone(taken);
    EXPECT_EQ(taken, (std::vector<int>{0}));  // 1 and 2 are not given twice
    EXPECT_EQ(workers.DoneFromBottom(), 3);
    for (int r : {3, 4, 5}) gate.Let(r);
    workers.Join();
    EXPECT_TRUE(workers.Complete());
    taken.clear();
    EXPECT_TRUE(workers.TakeDone(taken));
    EXPECT_EQ(taken, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(workers.Levels(5)[0], LevelOf(5, 0));
}

TEST(RowWorkers, AStopEndsTheRowsUnderWayAndNoneIsMarkedDone) {
    Gate gate;
    auto workers = std::make_unique<TRowWorkers>(kW, 100, 4, [&](const std::atomic<bool>*) {
        return [&](int row, std::uint8_t*, const std::atomic<bool>& stop) { return gate.Wait(row, stop); };
    });
    gate.Let(0);
    WaitUntil([&] { return workers->DoneCount() == 1 && gate.Waiting() == 5; });  // row 0, and four waiting
    EXPECT_FALSE(workers->Finished());
    workers->Stop();
    workers->Join();  // returns: each row gave up at its look at the flag
    EXPECT_TRUE(workers->Finished());
    EXPECT_EQ(workers->DoneCount(), 1);
    EXPECT_EQ(workers->DoneFromBottom(), 1);
    EXPECT_FALSE(workers->Failure());
    gate.Let(1);  // too late: nobody takes a row after the stop
    EXPECT_FALSE(workers->RowDone(1));
    workers.reset();
}

TEST(RowWorkers, PausedTheyFinishTheRowsUnderWayAndBeginNoneUntilResumed) {
    Gate gate;
    std::atomic<int> begun{0};
    TRowWorkers workers(kW, 20, 3, [&](const std::atomic<bool>*) {
        return [&](int row, std::uint8_t*, const std::atomic<bool>& stop) {
            ++begun;
            return gate.Wait(row, stop);
        };
    });
    WaitUntil([&] { return gate.Waiting() == 3; });  // rows 0, 1 and 2 under way
    workers.Pause(true);
    for (int r = 0; r < 20; ++r) gate.Let(r);
    WaitUntil([&] { return workers.DoneCount() == 3; });  // the rows under way are finished
    // The threads are at the pause (or about to be): none can begin a row
    // while it holds, however long this test looked.
    for (int k = 0; k < 1000; ++k) std::this_thread::yield();
    EXPECT_EQ(begun.load(), 3);
    EXPECT_EQ(workers.DoneCount(), 3);
    workers.Pause(false);
    workers.Join();
    EXPECT_TRUE(workers.Complete());
    EXPECT_EQ(begun.load(), 20);
}

TEST(RowWorkers, AStopEndsAPause) {
    std::atomic<bool> letMaker{false};
    TRowWorkers workers(kW, 1000, 2, [&](const std::atomic<bool>*) {
        WaitUntil([&] { return letMaker.load(); });
        return Pattern();
    });
    workers.Pause(true);
    letMaker = true;  // the rows could begin now, but for the pause
    workers.Stop();
    workers.Join();  // returns
    EXPECT_TRUE(workers.Finished());
    EXPECT_EQ(workers.DoneCount(), 0);
}

// The maker is given the workers' stop flag: a slow one (a deep map's
// reference orbit) gives up at Stop instead of holding the Join.
TEST(RowWorkers, TheMakerIsGivenTheStopFlag) {
    std::atomic<bool> makerBegan{false};
    std::atomic<bool> sawStop{false};
    TRowWorkers workers(kW, 10, 3, [&](const std::atomic<bool>* stop) {
        makerBegan = true;
        if (stop) {
            WaitUntil([&] { return stop->load(); });
            sawStop = true;
        }
        return Pattern();
    });
    WaitUntil([&] { return makerBegan.load(); });
    workers.Stop();
    workers.Join();
    EXPECT_TRUE(sawStop.load());
    EXPECT_EQ(workers.DoneCount(), 0);
}

TEST(RowWorkers, TheDestructorStopsThreadsWaitingForTheRowFunction) {
    // The maker (a deep map's reference orbit) is slow; the other threads wait
    // for it, and the stop reaches them too.
    std::atomic<bool> letMaker{false};
    std::atomic<bool> makerBegan{false};
    std::atomic<int> rows{0};
    {
        TRowWorkers workers(kW, 10, 4, [&](const std::atomic<bool>*) {
            makerBegan = true;
            WaitUntil([&] { return letMaker.load(); });
            return TRowFunction([&](int, std::uint8_t*, const std::atomic<bool>&) {
                ++rows;
                return true;
            });
        });
        WaitUntil([&] { return makerBegan.load(); });
        EXPECT_FALSE(workers.RowsBegan());
        workers.Stop();
        letMaker = true;
        workers.Join();
        EXPECT_TRUE(workers.Finished());
        EXPECT_TRUE(workers.RowsBegan());
    }
    EXPECT_EQ(rows.load(), 0);
}

TEST(RowWorkers, AFailureIsKeptAndEndsTheThreads) {
    struct Case {
        bool makerThrows;
        const char* text;
    };
    for (const Case& c : {Case{true, "no memory for the orbit"}, Case{false, "row failed"}}) {
        SCOPED_TRACE(c.text);
        TRowWorkers workers(kW, 50, 3, [&](const std::atomic<bool>*) -> TRowFunction {
            if (c.makerThrows) throw std::runtime_error(c.text);
            return [&](int row, std::uint8_t*, const std::atomic<bool>&) {
                if (row == 20) throw std::runtime_error(c.text);
                return true;
            };
        });
        workers.Join();
        ASSERT_TRUE(workers.Failure());
        EXPECT_EQ(*workers.Failure(), c.text);
        EXPECT_FALSE(workers.Complete());
        EXPECT_FALSE(workers.RowDone(20));
        if (c.makerThrows) {
            EXPECT_EQ(workers.DoneCount(), 0);
        }
    }
}

}  // namespace
}  // namespace vorlune
