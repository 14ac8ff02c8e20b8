#include "filelist/ListRunGate.h"

#include <memory>
#include <utility>

namespace orv {

// One queued run: skipped when stopped before it began; either way it counts as ended after.
class ListRunGate::RunJob : public CWorkerJob {
    struct Ended {
        ListRunGate& gate;
        ~Ended() { gate.RunEnded(); }
    };

public:
    RunJob(ListRunGate& gate, std::function<void(std::stop_token, uint64_t)> work, std::stop_token token,
           uint64_t generation)
        : gate_(gate), work_(std::move(work)), token_(std::move(token)), generation_(generation) {}
    // The work (and what it holds) goes before the run counts as ended, so that a caller of
    // StopAndWait may free what the work refers to as soon as it returns.
    void Run(int) override {
        Ended ended{gate_};
        auto work = std::move(work_);
        if (!token_.stop_requested()) work(token_, generation_);
    }
    void Discard() override {
        Ended ended{gate_};
        auto work = std::move(work_);
    }

private:
    ListRunGate& gate_;
    std::function<void(std::stop_token, uint64_t)> work_;
    std::stop_token token_;
    uint64_t generation_;
};

ListRunGate::~ListRunGate() {
    StopAndWait();
    runner_.Stop();
}

void ListRunGate::RunEnded() {
    std::lock_guard lock(mutex_);
    if (--pending_ == 0) idle_.notify_all();
}

uint64_t ListRunGate::Launch(std::function<void(std::stop_token, uint64_t)> work) {
    // Called with mutex_ held.
    if (!runner_.IsStarted()) runner_.Start(1);
    currentStop_.request_stop();
    std::stop_source mine;
    currentStop_ = mine;
    const uint64_t generation = ++generation_;
    ++pending_;
    auto job = std::make_unique<RunJob>(*this, std::move(work), mine.get_token(), generation);
    // A pool that could not start discards the job, which ends the run; RunEnded takes mutex_.
    if (!runner_.IsStarted()) {
        --pending_;
        if (pending_ == 0) idle_.notify_all();
        return generation;
    }
    runner_.PostJob(std::move(job));
    return generation;
}

uint64_t ListRunGate::StartNewestWins(std::function<void(std::stop_token, uint64_t)> work) {
    std::lock_guard lock(mutex_);
    return Launch(std::move(work));
}

bool ListRunGate::TryStart(std::function<void(std::stop_token, uint64_t)> work) {
    std::lock_guard lock(mutex_);
    if (pending_.load() > 0) return false;
    Launch(std::move(work));
    return true;
}

void ListRunGate::Stop() {
    std::lock_guard lock(mutex_);
    currentStop_.request_stop();
}

void ListRunGate::StopAndWait() {
    std::unique_lock lock(mutex_);
    currentStop_.request_stop();
    idle_.wait(lock, [this] { return pending_.load() == 0; });
}

}  // namespace orv
