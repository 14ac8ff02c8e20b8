// The progress window: a modeless dialog over a ProgressModel. Callers reach it only through
// the exports (OVMessage.h), by messages posted to it or sent to it.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "ovmessage/OVMessage.h"
#include "ovmessage/core/ProgressModel.h"

class wxButton;
class wxGauge;
class wxStaticText;

namespace orv::ovmessage {

class ProgressDlg : public wxDialog {
public:
    // Made from dialog 129, hidden; null when the dialog cannot be made.
    static ProgressDlg* Make(const _PROGRESS_INIT& init, ProgressWindow* handle);
    ~ProgressDlg() override;

    void ShowRaised();
    // Handles one message and returns its answer. `text` is the status text of SET_STATUS.
    // A sent message shows at once; a posted one (`showNow` false) only changes the model, and
    // the controls show its latest state once the pump or the idle loop gets to them.
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam, const char* text, bool showNow = true);
    // Shows what posted messages changed since the controls were last updated.
    void ShowPending() {
        if (viewPending_ && !gone_) ShowView();
    }
    void InitBatch(int totalFirst, int totalLast, int fileLow, int fileHigh, const std::string& caption);
    // The caller's close: the dialog forgets its handle and is deleted once the event loop is
    // idle; messages still queued for it are dropped.
    void CloseFromCaller();
    bool Gone() const { return gone_; }

    const ProgressModel& Model() const { return model_; }

private:
    ProgressDlg(const _PROGRESS_INIT& init, ProgressWindow* handle);
    bool Build(wxWindow* parent, bool showPause);
    void ShowView();
    void DoCancel();
    void OnCancel(wxCommandEvent& event);
    void OnPause(wxCommandEvent& event);
    void OnCloseBox(wxCloseEvent& event);
    void OnQueryEndSession(wxCloseEvent& event);
    void OnEndSession(wxCloseEvent& event);
    void OnIdle(wxIdleEvent& event);
    void Unhook();

    ProgressModel model_;
    ProgressWindow* handle_;  // cleared when the handle is freed or the window goes
    bool gone_ = false;
    bool hooked_ = false;
    bool viewPending_ = false;  // the model changed after the controls were last updated
    wxStaticText* status_ = nullptr;
    wxStaticText* filePercent_ = nullptr;
    wxStaticText* totalPercent_ = nullptr;
    wxGauge* fileBar_ = nullptr;
    wxGauge* totalBar_ = nullptr;
    wxButton* cancel_ = nullptr;
    wxButton* pause_ = nullptr;
    ProgressView shown_;  // what the controls show, to touch only what changed
};

// The library's resources (dialogs and icon), loaded once.
bool LoadLibraryResources();

}  // namespace orv::ovmessage

// The handle callers hold. `dlg` is null for a window that could not be made and once the
// window is gone.
struct ProgressWindow {
    orv::ovmessage::ProgressDlg* dlg = nullptr;
};
