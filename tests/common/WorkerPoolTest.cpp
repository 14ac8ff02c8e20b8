// The worker pool: every job once, stop wins over queued jobs, discards in queue order, restart.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "common/WorkerPool.h"

namespace {

using orv::CWorkerJob;
using orv::CWorkerPool;

// What the jobs of one test report. Jobs hold a reference to it, so each test declares it before
// its pool and it is destroyed after the pool. The mutex guards both lists; the count is atomic
// because destructors raise it without the lock.
struct Log {
    std::mutex mutex;
    std::vector<int> ran, discarded;
    std::atomic<int> destroyed{0};
};

class RecordingJob : public CWorkerJob {
public:
    RecordingJob(Log& log, int id, std::function<void()> body = {}) : log_(log), id_(id), body_(std::move(body)) {}
    ~RecordingJob() override { ++log_.destroyed; }
    void Run(int) override {
        // The body runs before the lock is taken, so a job held at a gate does not block the
        // others from recording. If the body throws, the id never reaches `ran`.
        if (body_) body_();
        std::lock_guard lock(log_.mutex);
        log_.ran.push_back(id_);
    }
    void Discard() override {
        std::lock_guard lock(log_.mutex);
        log_.discarded.push_back(id_);
    }

private:
    Log& log_;
    int id_;
    std::function<void()> body_;
};

// A gate that holds jobs until it is opened.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // Counts arrivals and never goes down, so WaitForWaiting(2) returns once two jobs have reached
    // the gate, even if it has been opened since.
    int waiting = 0;
    void Wait() {
        std::unique_lock lock(m);
        ++waiting;
        // Jobs and the test wait on the same condition variable. Waking just one waiter could pick
        // another held job and leave the test asleep.
        cv.notify_all();
        // The predicate lets a job that arrives after Open pass straight through.
        cv.wait(lock, [&] { return open; });
    }
    void WaitForWaiting(int n) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return waiting >= n; });
    }
    void Open() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
};

}  // namespace

TEST(WorkerPoolTest, EveryJobRunsOnce) {
    Log log;
    CWorkerPool pool;
    ASSERT_TRUE(pool.Start(10));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(pool.PostJob(std::make_unique<RecordingJob>(log, i)));
    // Stop would discard what is still queued: wait until every job has run.
    for (;;) {
        {
            std::lock_guard lock(log.mutex);
            if (log.ran.size() == 100) break;
        }
        std::this_thread::yield();
    }
    pool.Stop();
    // Ten threads finish in any order. Once sorted, the 100 entries must be exactly 0 to 99, which
    // rules out a job missing or run twice.
    std::sort(log.ran.begin(), log.ran.end());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(log.ran[static_cast<size_t>(i)], i);
    EXPECT_TRUE(log.discarded.empty());
    EXPECT_EQ(log.destroyed, 100);
}

TEST(WorkerPoolTest, StopEndsRunningJobsThenDiscardsQueuedInOrder) {
    Log log;
    Gate gate;
    CWorkerPool pool;
    ASSERT_TRUE(pool.Start(2));
    for (int i = 0; i < 2; ++i) pool.PostJob(std::make_unique<RecordingJob>(log, 100 + i, [&] { gate.Wait(); }));
    gate.WaitForWaiting(2);  // both threads busy
    // Both threads are held at the gate, so these ten are certain to stay queued.
    for (int i = 0; i < 10; ++i) pool.PostJob(std::make_unique<RecordingJob>(log, i));
    // The running jobs end only once Stop has been asked: a job let go earlier would free its
    // thread for the queued ones.
    pool.OnStopAskedForTest([&] { gate.Open(); });
    pool.Stop();
    // Either held job may finish first, so `ran` is sorted. `discarded` is not, because its order
    // is what is being checked.
    std::sort(log.ran.begin(), log.ran.end());
    EXPECT_EQ(log.ran, (std::vector<int>{100, 101}));
    EXPECT_EQ(log.discarded, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Two jobs that ran and ten discarded.
    EXPECT_EQ(log.destroyed, 12);  // nothing leaks
    EXPECT_FALSE(pool.IsStarted());
}

// A new round of work drops the old round's queue without stopping the threads.
TEST(WorkerPoolTest, DiscardQueuedKeepsRunningJobsAndThreads) {
    Log log;
    Gate gate;
    CWorkerPool pool;
    ASSERT_TRUE(pool.Start(1));
    pool.PostJob(std::make_unique<RecordingJob>(log, 100, [&] { gate.Wait(); }));
    gate.WaitForWaiting(1);
    for (int i = 0; i < 5; ++i) pool.PostJob(std::make_unique<RecordingJob>(log, i));
    pool.DiscardQueued();
    EXPECT_EQ(log.discarded, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(pool.IsStarted());
    gate.Open();
    // Posted after the discard, so it must survive and run on the thread that job 100 held.
    ASSERT_TRUE(pool.PostJob(std::make_unique<RecordingJob>(log, 7)));
    for (;;) {
        {
            std::lock_guard lock(log.mutex);
            if (log.ran.size() == 2) break;
        }
        std::this_thread::yield();
    }
    pool.Stop();
    // No sorting is needed: a single thread runs 100 and then 7.
    EXPECT_EQ(log.ran, (std::vector<int>{100, 7}));
    // Two jobs that ran and five discarded.
    EXPECT_EQ(log.destroyed, 7);
}

TEST(WorkerPoolTest, NoThreadsKeepsJobsQueuedAndRestartWorks) {
    Log log;
    CWorkerPool pool;
    pool.Stop();  // never started: nothing happens
    // Starting with zero threads succeeds and jobs are accepted, but nothing takes them off the
    // queue until Stop discards them.
    ASSERT_TRUE(pool.Start(0));
    pool.PostJob(std::make_unique<RecordingJob>(log, 1));
    pool.PostJob(std::make_unique<RecordingJob>(log, 2));
    pool.Stop();
    EXPECT_EQ(log.discarded, (std::vector<int>{1, 2}));
    EXPECT_TRUE(log.ran.empty());
    EXPECT_FALSE(pool.PostJob(std::make_unique<RecordingJob>(log, 3)));  // stopped: discarded at once
    EXPECT_EQ(log.discarded.back(), 3);

    // Restart after Stop; a throwing job does not end its thread.
    ASSERT_TRUE(pool.Start(1));
    pool.PostJob(std::make_unique<RecordingJob>(log, 4, [] { throw std::runtime_error("job failed"); }));
    pool.PostJob(std::make_unique<RecordingJob>(log, 5));
    for (;;) {
        {
            std::lock_guard lock(log.mutex);
            // Job 4 throws before it is recorded, so 5 is the only id to wait for. On a pool of
            // one thread, its arrival shows that the thread outlived the exception.
            if (!log.ran.empty() && log.ran.back() == 5) break;
        }
        std::this_thread::yield();
    }
    pool.Stop();
    // Jobs 1, 2 and 3 were discarded, 4 threw and 5 ran; each is destroyed once.
    EXPECT_EQ(log.destroyed, 5);
}

TEST(WorkerPoolTest, FailedThreadStartLeavesAStoppedPool) {
    Log log;
    CWorkerPool pool;
    pool.FailThreadStartForTest(2);
    EXPECT_FALSE(pool.Start(5));
    EXPECT_FALSE(pool.IsStarted());
    // With -1 the forced failure is off, and the same pool can start again.
    pool.FailThreadStartForTest(-1);
    EXPECT_TRUE(pool.Start(3));
    std::vector<int> params{7, 8, 9};
    pool.Stop();
    std::atomic<int> sum{0};
    struct ParamJob : CWorkerJob {
        std::atomic<int>& sum;
        explicit ParamJob(std::atomic<int>& s) : sum(s) {}
        void Run(int p) override { sum += p; }
    };
    // The span covers only the first element, so the single thread passes 7 to Run and the sum
    // ends at 7; 8 and 9 are not handed over.
    ASSERT_TRUE(pool.Start(1, std::span<const int>(params.data(), 1)));
    pool.PostJob(std::make_unique<ParamJob>(sum));
    while (sum.load() == 0) std::this_thread::yield();
    // `sum` is declared after the pool and so is destroyed before it; stopping here ends the
    // thread while `sum` still exists.
    pool.Stop();
    EXPECT_EQ(sum.load(), 7);
}
