// The library's progress window as the FTP engine's transfer progress. The engine calls it on
// its own thread; every call reaches the window on the UI thread, in order, as the messages the
// window understands (InitProgress for a batch, SET_POS and SET_STATUS with the file's number).
// Cancel, Pause and the close box are read back after each call into a flag the engine polls.
// The parent the window disables is enabled again when the last such window on it closes.
#pragma once

#include <wx/app.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ftp/FtpEvents.h"
#include "ovmessage/OVMessage.h"
#include "ovmessage/core/ProgressModel.h"

namespace orv::ovmessage {

class TransferProgressWindow final : public ftp::FtpTransferProgress {
public:
    // `kind`: 9 download, 10 upload, 11 transfer. `parent` (may be null) is disabled while the
    // window lives; it may go first.
    TransferProgressWindow(int kind, wxWindow* parent, bool showPause) : state_(std::make_shared<State>()) {
        OnUi([kind, parent, showPause](State& s) {
            _PROGRESS_INIT init;
            init.bShow = 1;
            init.nKind = kind;
            init.pParentWnd = parent;
            init.bShowPause = showPause ? 1 : 0;
            s.window = CreateProgress(&init);
            if (s.window && parent && !parent->IsEnabled()) {
                s.parent = parent;
                s.parentKey = parent;
                ++Holds()[parent];
            }
        });
    }
    ~TransferProgressWindow() override {
        OnUi([](State& s) {
            if (s.window) ProgressSendMessage(s.window, WM_OV_PROGRESS_CLOSE, 0, 0);
            s.window = nullptr;
            if (!s.parentKey) return;
            auto held = Holds().find(s.parentKey);
            if (held == Holds().end()) return;
            if (!s.parent) {
                Holds().erase(held);  // the parent is gone
            } else if (--held->second == 0) {
                Holds().erase(held);
                s.parent->Enable();
            }
            s.parentKey = nullptr;
        });
    }
    TransferProgressWindow(const TransferProgressWindow&) = delete;
    TransferProgressWindow& operator=(const TransferProgressWindow&) = delete;

    // The file bar is always 0-100 (the engine reports percentages).
    void SetRange(int64_t, int64_t) override {}
    void SetPos(int64_t pos) override {
        const int32_t percent = int32_t(std::clamp<int64_t>(pos, 0, 100));
        // Blocks arrive far more often than the percentage changes.
        if (lastPercent_.exchange(percent) == percent) return;
        Post(WM_OV_PROGRESS_SET_POS, uintptr_t(percent), file_);
    }
    void SetStatus(const std::string& text) override { PostStatus(text, 0); }
    bool IsCancelled() const override {
        // A silent transfer still learns of a cancel: the next look at the window is queued.
        if (!state_->refreshQueued.exchange(true)) OnUi([](State&) {});
        return state_->cancelled.load();
    }

    void StartBatch(int64_t fileCount, const std::string& caption) override {
        const int count = int(std::clamp<int64_t>(fileCount, 0, INT32_MAX));
        OnUi([count, caption](State& s) {
            if (s.window) InitProgress(s.window, 0, count, 0, 100, caption.c_str());
        });
    }
    void StartFile(int64_t fileNumber, const std::string& name) override {
        file_ = int32_t(std::clamp<int64_t>(fileNumber, 0, INT32_MAX));
        lastPercent_ = 0;
        Post(WM_OV_PROGRESS_SET_POS, 0, file_);
        PostStatus(name, file_);
    }
    void SkipFile(int64_t fileNumber, const std::string& text) override {
        file_ = int32_t(std::clamp<int64_t>(fileNumber, 0, INT32_MAX));
        lastPercent_ = 100;
        Post(WM_OV_PROGRESS_SET_POS, 100, file_);
        PostStatus(text, 0);
    }

private:
    struct State {
        ProgressWindow* window = nullptr;  // UI thread only
        wxWeakRef<wxWindow> parent;        // the window it disabled (UI thread only)
        const wxWindow* parentKey = nullptr;
        std::atomic<bool> cancelled{false};
        std::atomic<bool> refreshQueued{false};  // a look at the cancel state is on its way
    };

    // How many of these windows hold each parent disabled (UI thread only).
    static std::unordered_map<const wxWindow*, int>& Holds() {
        static std::unordered_map<const wxWindow*, int> holds;
        return holds;
    }

    void Post(uint32_t message, uintptr_t wParam, int32_t lParam) {
        OnUi([message, wParam, lParam](State& s) {
            if (s.window) ProgressPostMessage(s.window, message, wParam, lParam);
        });
    }
    void PostStatus(const std::string& text, int32_t fileNumber) {
        OnUi([text, fileNumber](State& s) {
            if (s.window)
                ProgressPostMessage(s.window, WM_OV_PROGRESS_SET_STATUS, reinterpret_cast<uintptr_t>(text.c_str()),
                                    fileNumber);
        });
    }
    // Runs `step` on the UI thread (now when called there), then reads the window's cancel state.
    // The state is shared with the queued calls: they may run after this object is gone.
    void OnUi(std::function<void(State&)> step) const {
        auto run = [state = state_, step = std::move(step)] {
            step(*state);
            if (state->window)
                state->cancelled = ProgressSendMessage(state->window, WM_OV_PROGRESS_IS_CANCELLED, 0, 0) != 0;
            state->refreshQueued = false;
        };
        if (wxIsMainThread())
            run();
        else if (wxTheApp)
            wxTheApp->CallAfter(std::move(run));
    }

    std::shared_ptr<State> state_;
    std::atomic<int32_t> file_{0};
    std::atomic<int32_t> lastPercent_{-1};
};

}  // namespace orv::ovmessage
