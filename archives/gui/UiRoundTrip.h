// The two ways a worker of the archive dialogs reaches the UI thread: a question that waits on
// the worker while the UI thread shows a dialog, and a progress sink whose reports are posted
// (coalesced) to the window that shows them; make it with std::make_shared. A window going away is noticed through a
// token the window owns, so nothing is posted to a destroyed window.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <wx/app.h>

#include "common/ProgressSink.h"

namespace orv::archives::gui {

// Alive while its window is: workers hold a weak reference.
struct WindowToken {};
using WindowTokenPtr = std::shared_ptr<WindowToken>;

// Runs `show` on the UI thread and waits for its result on this (worker) thread. Gives nullopt
// when `cancel` becomes true first or the window is gone; the dialog may then still be shown,
// and its answer is dropped.
template <typename T>
std::optional<T> AskOnUiThread(std::function<T()> show, const std::weak_ptr<WindowToken>& token,
                               const std::atomic<bool>* cancel) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> answer = promise->get_future();
    if (!wxTheApp) return std::nullopt;
    wxTheApp->CallAfter([promise, show = std::move(show), token] {
        if (token.expired()) {
            promise->set_exception(std::make_exception_ptr(std::runtime_error("window closed")));
            return;
        }
        promise->set_value(show());
    });
    for (;;) {
        if (answer.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) break;
        if ((cancel && cancel->load()) || token.expired()) return std::nullopt;
    }
    try {
        return answer.get();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Progress of a worker shown by a window: the latest range, position and text are kept, and at
// most one update is waiting on the UI thread at a time. Cancel is an atomic flag.
class PostedProgress final : public ProgressSink, public std::enable_shared_from_this<PostedProgress> {
public:
    struct Snapshot {
        int64_t low = 0, high = 0, pos = 0;
        std::string status;
    };
    using Show = std::function<void(const Snapshot&)>;

    PostedProgress(std::weak_ptr<WindowToken> token, Show show) : token_(std::move(token)), show_(std::move(show)) {}

    void SetRange(int64_t low, int64_t high) override {
        std::lock_guard<std::mutex> lock(mutex_);
        latest_.low = low;
        latest_.high = high;
        PostLocked();
    }
    void SetPos(int64_t pos) override {
        std::lock_guard<std::mutex> lock(mutex_);
        latest_.pos = pos;
        PostLocked();
    }
    void SetStatus(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        latest_.status = text;
        PostLocked();
    }
    bool IsCancelled() const override { return cancelled_.load(); }
    void Cancel() { cancelled_.store(true); }
    const std::atomic<bool>& CancelFlag() const { return cancelled_; }

private:
    void PostLocked() {
        if (posted_ || !wxTheApp) return;
        posted_ = true;
        std::weak_ptr<PostedProgress> self = weak_from_this();
        wxTheApp->CallAfter([self, token = token_] {
            auto s = self.lock();
            if (!s || token.expired()) return;
            Snapshot snap;
            {
                std::lock_guard<std::mutex> lock(s->mutex_);
                snap = s->latest_;
                s->posted_ = false;
            }
            s->show_(snap);
        });
    }

    std::weak_ptr<WindowToken> token_;
    Show show_;
    std::mutex mutex_;
    Snapshot latest_;
    bool posted_ = false;
    std::atomic<bool> cancelled_{false};
};

}  // namespace orv::archives::gui
