// The part the Unzip and Zip dialogs share: one run at a time on a worker, its progress shown
// in the dialog's gauge and status line, Cancel that stops a run (or closes the idle dialog),
// and closing while a run goes on, which cancels it and closes once the worker has reported.
#pragma once

#include <memory>

#include <wx/dialog.h>

#include "archives/gui/UiRoundTrip.h"

class wxGauge;
class wxStaticText;

namespace orv::archives::gui {

class CWorkerDialog : public wxDialog {
public:
    ~CWorkerDialog() override;
    bool Running() const { return running_; }

protected:
    // Binds Cancel and the close box; the gauge and status line show the runs' progress.
    void SetUpWorkerControls(wxGauge* gauge, wxStaticText* status);
    // A new run's progress sink (shown by this dialog while it lives).
    std::shared_ptr<PostedProgress> StartRun();
    // The run ended: true when the dialog has been closed meanwhile (then it is closing now).
    bool EndRun();
    // Saves what must be saved and destroys the dialog.
    virtual void CloseDialog();

    WindowTokenPtr token_ = std::make_shared<WindowToken>();
    wxGauge* gauge_ = nullptr;
    wxStaticText* status_ = nullptr;

private:
    void ShowProgress(const PostedProgress::Snapshot& s);

    bool running_ = false;
    bool closing_ = false;
    std::shared_ptr<PostedProgress> progress_;
};

}  // namespace orv::archives::gui
