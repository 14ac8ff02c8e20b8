#pragma once
// A fixed set of worker threads serving one first-in, first-out queue of jobs. Jobs are owned by
// the queue until a thread takes one (then by that thread for the length of Run); jobs still
// queued at Stop are discarded in queue order and freed.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace orv {

class CWorkerJob {
public:
    virtual ~CWorkerJob() = default;
    // Runs on a worker thread with the parameter the pool gave that thread.
    virtual void Run(int threadParam) = 0;
    // Called by Stop for a job that never ran.
    virtual void Discard() {}
};

class CWorkerPool {
public:
    CWorkerPool() = default;
    ~CWorkerPool();  // stops the pool when its owner did not
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    // Starts `count` threads; params holds one value per thread or is empty (all get 0).
    // False when a thread cannot be made: the threads already started are stopped again.
    bool Start(unsigned count, std::span<const int> params = {});
    // Appends a job; false (and the job is discarded) when the pool is not started.
    bool PostJob(std::unique_ptr<CWorkerJob> job);
    // Discards the jobs still queued, in queue order; running jobs go on and the threads stay.
    void DiscardQueued();
    // Ends the threads (running jobs finish first), then discards the jobs still queued, in queue
    // order. Safe when never started or already stopped. Must not be called from a job.
    void Stop();
    bool IsStarted() const;

    // Tests: makes the thread with this index fail to start (-1: none).
    void FailThreadStartForTest(int index) { failThreadAt_ = index; }
    // Tests: called by Stop once no further job can start, before it waits for the running ones.
    void OnStopAskedForTest(std::function<void()> hook) { onStopAsked_ = std::move(hook); }

private:
    void Worker(std::stop_token stop, int param);

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::unique_ptr<CWorkerJob>> queue_;
    std::vector<std::jthread> threads_;
    std::stop_source stopSource_;
    bool started_ = false;
    int failThreadAt_ = -1;
    std::function<void()> onStopAsked_;
};

}  // namespace orv
