// The library's progress window as the FTP engine's transfer progress. The engine calls it on
// its own thread, for every file and every percent; the window is told on the UI thread a few
// times a second, with the latest state, as the messages it understands (InitProgress for a
// batch, SET_POS and SET_STATUS with the file's number): a folder of thousands of small files
// would otherwise keep the UI thread too busy to repaint the window at all. Cancel, Pause and
// the close box are read back at each of those turns into a flag the engine polls.
// The parent the window disables is enabled again when the last such window on it closes.
#pragma once

#include <wx/app.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/gui/UiBatchCall.h"
#include "ftp/FtpEvents.h"
#include "ovmessage/OVMessage.h"
#include "ovmessage/core/ProgressModel.h"

namespace orv::ovmessage {

class TransferProgressWindow final : public ftp::FtpTransferProgress {
public:
    // `kind`: 9 download, 10 upload, 11 transfer. `parent` (may be null) is disabled while the
    // window lives; it may go first.
    TransferProgressWindow(int kind, wxWindow* parent, bool showPause)
        : state_(std::make_shared<State>()), show_(kShowInterval, [state = state_] { ShowLatest(*state); }) {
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
        Change([&](Latest& l) { l.SetPos(percent, file_); });
    }
    void SetStatus(const std::string& text) override {
        Change([&](Latest& l) { l.SetStatus(text, 0); });
    }
    bool IsCancelled() const override {
        // A silent transfer still learns of a cancel: a look at the window is asked for.
        Look();
        return state_->cancelled.load();
    }

    void StartBatch(int64_t fileCount, const std::string& caption) override {
        const int count = int(std::clamp<int64_t>(fileCount, 0, INT32_MAX));
        // The batch starts the bars and the status line again: what was set before it is
        // replaced, and what follows it is shown after it.
        Change([&](Latest& l) {
            l = Latest{};
            l.batch = true;
            l.count = count;
            l.caption = caption;
        });
    }
    void StartFile(int64_t fileNumber, const std::string& name) override {
        file_ = int32_t(std::clamp<int64_t>(fileNumber, 0, INT32_MAX));
        lastPercent_ = 0;
        Change([&](Latest& l) {
            l.SetPos(0, file_);
            l.SetStatus(name, file_);
        });
    }
    void SkipFile(int64_t fileNumber, const std::string& text) override {
        file_ = int32_t(std::clamp<int64_t>(fileNumber, 0, INT32_MAX));
        lastPercent_ = 100;
        Change([&](Latest& l) {
            l.SetPos(100, file_);
            l.SetStatus(text, 0);
        });
    }

private:
    static constexpr std::chrono::milliseconds kShowInterval{200};

    // What the window is to show at its next turn (what changed since the last one).
    struct Latest {
        bool batch = false;
        int count = 0;
        std::string caption;
        bool pos = false;
        int32_t percent = 0;
        int32_t posFile = 0;
        bool status = false;
        std::string text;
        int32_t statusFile = 0;
        void SetPos(int32_t p, int32_t file) {
            pos = true;
            percent = p;
            posFile = file;
        }
        void SetStatus(const std::string& t, int32_t file) {
            status = true;
            text = t;
            statusFile = file;
        }
    };
    struct State {
        ProgressWindow* window = nullptr;  // UI thread only
        wxWeakRef<wxWindow> parent;        // the window it disabled (UI thread only)
        const wxWindow* parentKey = nullptr;
        std::atomic<bool> cancelled{false};
        std::mutex m;
        Latest latest;  // under m
    };

    template <typename F>
    void Change(F&& change) {
        {
            std::lock_guard lock(state_->m);
            change(state_->latest);
        }
        Look();
    }
    // The window takes the latest state at its next turn (at once when called on the UI thread).
    void Look() const {
        if (wxIsMainThread())
            ShowLatest(*state_);
        else
            show_.Request();
    }
    // UI thread: the window shows the latest state at once (its labels, not only at its next
    // idle time), and its cancel state is read.
    static void ShowLatest(State& s) {
        Latest l;
        {
            std::lock_guard lock(s.m);
            l = std::exchange(s.latest, Latest{});
        }
        if (!s.window) return;
        if (l.batch) InitProgress(s.window, 0, l.count, 0, 100, l.caption.c_str());
        if (l.pos) ProgressSendMessage(s.window, WM_OV_PROGRESS_SET_POS, uintptr_t(l.percent), l.posFile);
        if (l.status)
            ProgressSendMessage(s.window, WM_OV_PROGRESS_SET_STATUS, reinterpret_cast<uintptr_t>(l.text.c_str()),
                                l.statusFile);
        s.cancelled = ProgressSendMessage(s.window, WM_OV_PROGRESS_IS_CANCELLED, 0, 0) != 0;
    }

    // How many of these windows hold each parent disabled (UI thread only).
    static std::unordered_map<const wxWindow*, int>& Holds() {
        static std::unordered_map<const wxWindow*, int> holds;
        return holds;
    }

    // Runs `step` on the UI thread (now when called there), then reads the window's cancel state:
    // the window's making and closing. The state is shared with the queued calls: they may run
    // after this object is gone.
    void OnUi(std::function<void(State&)> step) const {
        auto run = [state = state_, step = std::move(step)] {
            step(*state);
            if (state->window)
                state->cancelled = ProgressSendMessage(state->window, WM_OV_PROGRESS_IS_CANCELLED, 0, 0) != 0;
        };
        if (wxIsMainThread())
            run();
        else if (wxTheApp)
            wxTheApp->CallAfter(std::move(run));
    }

    std::shared_ptr<State> state_;
    mutable orv::gui::UiBatchCall show_;
    std::atomic<int32_t> file_{0};
    std::atomic<int32_t> lastPercent_{-1};
};

}  // namespace orv::ovmessage
