#include "common/gui/UiBatchCall.h"

#include <wx/app.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>

namespace orv::gui {

struct UiBatchCall::Core {
    // The timer of a run that waits for its interval; made on the UI thread when first needed,
    // and released there.
    class WaitTimer final : public wxTimer {
    public:
        explicit WaitTimer(Core& core) : core_(core) {}
        void Notify() override { core_.Fire(); }

    private:
        Core& core_;
    };

    Core(std::chrono::milliseconds interval, std::function<void()> run) : interval(interval), run(std::move(run)) {}

    // UI thread: a queued request arrived.
    void Due() {
        // A RunPending since the request took its batch.
        if (closed || !requested) return;
        const auto now = std::chrono::steady_clock::now();
        if (runs > 0 && now - last < interval) {
            if (!timer) timer = std::make_unique<WaitTimer>(*this);
            if (!timer->IsRunning()) {
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(interval - (now - last));
                timer->StartOnce(std::max<int>(1, int(wait.count())));
            }
            return;
        }
        Fire();
    }
    // UI thread: the run.
    void Fire() {
        if (closed) return;
        if (timer && timer->IsRunning()) timer->Stop();
        // Cleared first: what comes while `run` takes the batch asks for the next run.
        requested = false;
        last = std::chrono::steady_clock::now();
        ++runs;
        run();
    }

    const std::chrono::milliseconds interval;
    const std::function<void()> run;
    std::atomic<bool> requested{false};
    std::atomic<bool> closed{false};
    // UI thread only.
    std::chrono::steady_clock::time_point last;
    uint64_t runs = 0;
    std::unique_ptr<WaitTimer> timer;
};

UiBatchCall::UiBatchCall(std::chrono::milliseconds interval, std::function<void()> run)
    : core_(std::make_shared<Core>(interval, std::move(run))) {}

UiBatchCall::~UiBatchCall() {
    core_->closed = true;
    if (wxIsMainThread()) {
        core_->timer.reset();
    } else if (wxTheApp) {
        // The timer is the UI thread's: the core's last hold goes there.
        wxTheApp->CallAfter([core = std::move(core_)] { core->timer.reset(); });
    } else {
        (void)core_->timer.release();  // the toolkit is gone: nothing may touch its objects
    }
}

void UiBatchCall::Request() {
    if (core_->closed || core_->requested.exchange(true)) return;
    if (!wxTheApp) return;
    wxTheApp->CallAfter([weak = std::weak_ptr<Core>(core_)] {
        if (auto core = weak.lock()) core->Due();
    });
}

void UiBatchCall::RunPending() {
    if (core_->requested) core_->Fire();
}

uint64_t UiBatchCall::Runs() const { return core_->runs; }

}  // namespace orv::gui
