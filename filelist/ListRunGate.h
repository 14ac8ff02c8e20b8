#pragma once
// The run protocol of a list: fills and relayouts ("newest wins") and refreshes ("only when
// idle") run one at a time, in order, on the list's one run thread (made on the first run and
// kept for the life of the list). A new fill asks the running one to stop and starts once it has
// ended; the caller never waits. Closing stops the run and waits.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

#include "common/WorkerPool.h"

namespace orv {

class ListRunGate {
public:
    ListRunGate() = default;
    ~ListRunGate();
    ListRunGate(const ListRunGate&) = delete;
    ListRunGate& operator=(const ListRunGate&) = delete;

    // Stops the running run (at its next item) and queues this one behind it. Returns the run's
    // generation (1, 2, ...): the newest generation is the one whose results count.
    uint64_t StartNewestWins(std::function<void(std::stop_token, uint64_t generation)> work);
    // Starts the run only when no run is running or queued; false otherwise.
    bool TryStart(std::function<void(std::stop_token, uint64_t generation)> work);
    // True while a run is running or queued (a fill, relayout or refresh holds the list).
    bool IsRunning() const { return pending_.load() > 0; }
    uint64_t Generation() const { return generation_.load(); }
    // Stops the running run and waits for every run to end. Must not be called from a run.
    void StopAndWait();
    // Asks the running run to stop at its next item and returns at once (a queued run that has
    // not begun is skipped).
    void Stop();

private:
    class RunJob;
    uint64_t Launch(std::function<void(std::stop_token, uint64_t)> work);
    void RunEnded();

    std::mutex mutex_;
    std::condition_variable idle_;
    std::stop_source currentStop_;
    std::atomic<int> pending_{0};
    std::atomic<uint64_t> generation_{0};
    CWorkerPool runner_;  // one thread: runs one at a time, in the order they came
};

}  // namespace orv
