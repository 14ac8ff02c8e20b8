#include "filelist/ListRunGate.h"

namespace orv {

uint64_t ListRunGate::Launch(std::function<void(std::stop_token, uint64_t)> work) {
    // Called with mutex_ held.
    currentStop_.request_stop();
    std::stop_source mine;
    currentStop_ = mine;
    const uint64_t generation = ++generation_;
    ++pending_;
    std::jthread previous = std::move(last_);
    last_ = std::jthread([this, previous = std::move(previous), work = std::move(work), token = mine.get_token(),
                          generation](std::stop_token) mutable {
        // One run at a time: the stopped run ends before this one begins.
        if (previous.joinable()) previous.join();
        if (!token.stop_requested()) work(token, generation);
        --pending_;
    });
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

void ListRunGate::StopAndWait() {
    std::jthread last;
    {
        std::lock_guard lock(mutex_);
        currentStop_.request_stop();
        last = std::move(last_);
    }
    if (last.joinable()) last.join();
}

}  // namespace orv
