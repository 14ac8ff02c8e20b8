#pragma once
// The run protocol of a list: fills and relayouts ("newest wins") and refreshes ("only when
// idle") each run on their own thread, one at a time. A new fill asks the running one to stop
// and starts only once it has ended; the caller never waits. Closing stops the run and waits.
#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace orv {

class ListRunGate {
public:
    ListRunGate() = default;
    ~ListRunGate() { StopAndWait(); }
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
    // Stops the running run and waits for every run to end.
    void StopAndWait();

private:
    uint64_t Launch(std::function<void(std::stop_token, uint64_t)> work);

    std::mutex mutex_;
    std::jthread last_;
    std::stop_source currentStop_;
    std::atomic<int> pending_{0};
    std::atomic<uint64_t> generation_{0};
};

}  // namespace orv
