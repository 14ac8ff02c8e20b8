// The progress window's exports: creation, batches, the pump and the two message entries.
#include <wx/app.h>
#include <wx/evtloop.h>

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "ovmessage/OVMessage.h"
#include "ovmessage/ProgressDlg.h"

namespace orv::ovmessage {

namespace {

// Handles given out and not yet closed: a message to anything else (a closed window's pointer)
// answers 0 instead of touching freed memory.
std::mutex liveMutex;
std::unordered_set<ProgressWindow*>& Live() {
    static std::unordered_set<ProgressWindow*> live;
    return live;
}

bool IsLive(ProgressWindow* h) {
    std::lock_guard lock(liveMutex);
    return h && Live().count(h) != 0;
}

ProgressDlg* WindowOf(ProgressWindow* h) {
    if (!IsLive(h) || !wxIsMainThread()) return nullptr;
    ProgressDlg* dlg = h->dlg;
    return dlg && !dlg->Gone() ? dlg : nullptr;
}

// Frees the handle and destroys its window (deferred). Answers whether a window was destroyed.
intptr_t CloseHandle(ProgressWindow* h) {
    {
        std::lock_guard lock(liveMutex);
        if (!h || Live().erase(h) == 0) return 0;
    }
    ProgressDlg* dlg = h->dlg;
    delete h;
    if (!dlg) return 0;
    bool open = !dlg->Gone();
    dlg->CloseFromCaller();  // also when the window is already going: it forgets the handle
    return open ? 1 : 0;
}

}  // namespace

}  // namespace orv::ovmessage

using namespace orv::ovmessage;

OV_EXPORT ProgressWindow* CreateProgress(const _PROGRESS_INIT* init) {
    auto* h = new ProgressWindow;
    {
        std::lock_guard lock(liveMutex);
        Live().insert(h);
    }
    if (!init || !wxIsMainThread()) return h;
    h->dlg = ProgressDlg::Make(*init, h);
    if (h->dlg && init->bShow) h->dlg->ShowRaised();
    return h;
}

OV_EXPORT void InitProgress(ProgressWindow* progress, int totalFirst, int totalLast, int fileLow, int fileHigh,
                            const char* caption) {
    if (ProgressDlg* dlg = WindowOf(progress))
        dlg->InitBatch(totalFirst, totalLast, fileLow, fileHigh, caption ? caption : "");
}

OV_EXPORT int MessageDelete(void* block, int) {
    ::operator delete(block);
    return 0;
}

OV_EXPORT void ProgressPump(ProgressWindow*) {
    // The handle is not read: a CLOSE among the pending messages frees it during the pump.
    // Keyboard handling of the dialog (Tab, Escape, Enter) is the toolkit's own.
    if (!wxTheApp || !wxIsMainThread()) return;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        if (loop->IsYielding()) return;
        loop->Yield(true);
    } else {
        wxTheApp->Yield(true);
    }
    // The windows show what the posts handled in this pump left them, once.
    std::vector<ProgressDlg*> windows;
    {
        std::lock_guard lock(liveMutex);
        for (ProgressWindow* h : Live())
            if (h->dlg) windows.push_back(h->dlg);
    }
    for (ProgressDlg* dlg : windows) dlg->ShowPending();
}

OV_EXPORT intptr_t ProgressSendMessage(ProgressWindow* progress, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!IsLive(progress) || !wxIsMainThread()) return 0;
    if (message == WM_OV_PROGRESS_CLOSE) return CloseHandle(progress);
    ProgressDlg* dlg = WindowOf(progress);
    if (!dlg) return 0;
    const char* text = message == WM_OV_PROGRESS_SET_STATUS ? reinterpret_cast<const char*>(wParam) : nullptr;
    return dlg->Handle(message, wParam, lParam, text);
}

OV_EXPORT intptr_t ProgressPostMessage(ProgressWindow* progress, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!IsLive(progress) || !wxIsMainThread()) return 0;
    ProgressDlg* dlg = WindowOf(progress);
    if (!dlg) {
        // A window that could not be made: only CLOSE means something (the handle goes).
        if (message == WM_OV_PROGRESS_CLOSE) CloseHandle(progress);
        return 0;
    }
    // The text is copied now: the caller's buffer need not outlive the post.
    std::string text;
    if (message == WM_OV_PROGRESS_SET_STATUS && wParam) text = reinterpret_cast<const char*>(wParam);
    // Queued on the dialog: if it is deleted first, the call is dropped with it.
    dlg->CallAfter([dlg, progress, message, wParam, lParam, text = std::move(text)] {
        if (dlg->Gone()) return;
        if (message == WM_OV_PROGRESS_CLOSE)
            CloseHandle(progress);
        else
            dlg->Handle(message, wParam, lParam, text.c_str(), false);
    });
    return 1;
}
