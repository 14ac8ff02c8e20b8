/*
 * Carries a worker dialog through its states: idle, running, and closing while a run goes on.
 * StartRun and EndRun bracket a run on the UI thread. Cancel or the close box during a run sets
 * the sink's flag and waits for the worker's report, upon which EndRun closes a dialog that was
 * hidden meanwhile.
 */
#include "archives/gui/WorkerDialog.h"

#include <wx/gauge.h>
#include <wx/stattext.h>

#include <algorithm>

#include "archives/ArchiveViewModel.h"
#include "common/ResourceText.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::archives::gui {

// A window destroyed during a run still tells its worker to stop.
CWorkerDialog::~CWorkerDialog() {
    if (progress_) progress_->Cancel();
}

void CWorkerDialog::SetUpWorkerControls(wxGauge* gauge, wxStaticText* status) {
    gauge_ = gauge;
    status_ = status;
    status_->SetLabel(orv::gui::ToolkitText(LoadResourceText(65220)));
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (running_) {
                if (progress_) progress_->Cancel();
                return;
            }
            CloseDialog();
        },
        wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        if (running_) {
            // The worker stops at its next step; the dialog closes when it reports.
            closing_ = true;
            if (progress_) progress_->Cancel();
            Hide();
            return;
        }
        CloseDialog();
    });
}

std::shared_ptr<PostedProgress> CWorkerDialog::StartRun() {
    running_ = true;
    gauge_->SetValue(0);
    progress_ =
        std::make_shared<PostedProgress>(token_, [this](const PostedProgress::Snapshot& s) { ShowProgress(s); });
    return progress_;
}

bool CWorkerDialog::EndRun() {
    running_ = false;
    progress_.reset();
    status_->SetLabel(orv::gui::ToolkitText(LoadResourceText(65220)));
    if (!closing_) return false;
    CloseDialog();
    return true;
}

void CWorkerDialog::ShowProgress(const PostedProgress::Snapshot& s) {
    // The gauge's range is an int: totals of any size are shown in thousandths.
    const int64_t high = std::max<int64_t>(s.high, 1);
    gauge_->SetRange(1000);
    // Position 50 of 200 gives 250. A high of 0 has been raised to 1, which avoids a division by
    // zero; low is not used.
    gauge_->SetValue(int(std::clamp<int64_t>(s.pos * 1000 / high, 0, 1000)));
    if (!s.status.empty()) status_->SetLabel(orv::gui::ShownText(DisplayText(s.status, false)));
}

void CWorkerDialog::CloseDialog() {
    // The token goes first: Destroy may delete the window later, and calls posted until then must
    // find the token expired.
    token_.reset();
    Destroy();
}

}  // namespace orv::archives::gui
