// A message sink that counts WM_OV_FOLDERS_CHANGED posts and lets a test (or a benchmark) wait
// for the next one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "browser/FolderWatcher.h"

namespace orv::test {

class PostCounter : public MessageSink {
public:
    using MessageSink::Post;
    void Post(PostedMessage m) override {
        std::lock_guard lock(mutex_);
        if (m.id == WM_OV_FOLDERS_CHANGED) ++count_;
        cv_.notify_all();
    }
    // Waits until more than `seen` posts arrived; the count then (`seen` after the timeout).
    int WaitBeyond(int seen, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, timeout, [&] { return count_ > seen; });
        return count_;
    }
    int Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_ = 0;
};

}  // namespace orv::test
