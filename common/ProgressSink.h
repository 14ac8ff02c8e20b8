// Progress of a long operation: range, position, status text and a cancel request. Workers
// call it; the gui implementation forwards to a progress window on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace orv {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void SetRange(int64_t low, int64_t high) = 0;
    virtual void SetPos(int64_t pos) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual bool IsCancelled() const = 0;
};

// A sink that only records: for tests and for callers that show nothing.
class RecordingProgress : public ProgressSink {
public:
    void SetRange(int64_t low, int64_t high) override {
        low_ = low;
        high_ = high;
    }
    void SetPos(int64_t pos) override { pos_ = pos; }
    void SetStatus(const std::string& text) override { status_ = text; }
    bool IsCancelled() const override { return cancelled_.load(); }
    void Cancel() { cancelled_.store(true); }

    int64_t Low() const { return low_; }
    int64_t High() const { return high_; }
    int64_t Pos() const { return pos_; }
    const std::string& Status() const { return status_; }

private:
    int64_t low_ = 0, high_ = 0, pos_ = 0;
    std::string status_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace orv
