// Work that worker threads hand to the UI thread, done there in batches. A worker that reports
// every item (a log line, a file begun, a batch of search results) would otherwise post one event
// per item: the UI thread then does nothing but take them, and while they come faster than it
// takes them the window neither repaints nor answers.
//
// Request() may be called on any thread, as often as it likes. `run` then runs on the UI thread
// once for all the requests made until it starts: at once when the last run is at least
// `interval` ago, else when `interval` has passed since it. So the UI thread is told a few times a
// second however fast the items come, and an item that comes alone is shown without delay. `run`
// takes what piled up from the caller's own store (under the caller's own lock); a request made
// while it runs brings one more run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace orv::gui {

class UiBatchCall {
public:
    // May be made on any thread.
    UiBatchCall(std::chrono::milliseconds interval, std::function<void()> run);
    // On any thread. No run starts after it; a run under way on the UI thread may still end, so
    // `run` should hold (share) what it uses.
    ~UiBatchCall();
    UiBatchCall(const UiBatchCall&) = delete;
    UiBatchCall& operator=(const UiBatchCall&) = delete;

    // Any thread: asks for a run.
    void Request();
    // UI thread: runs now when a request waits, whatever the interval (before something that
    // must come after what the batch holds).
    void RunPending();
    // The number of runs so far (read on the UI thread).
    uint64_t Runs() const;

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace orv::gui
