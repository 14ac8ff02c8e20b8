/*
 * Connects a file operation on a worker thread with windows that belong to the owner's thread.
 * Progress and OnCollision run on the worker and post their window work with CallAfter; the posted
 * lambdas hold a weak_ptr, so one that runs after the observer has gone does nothing. OnCollision
 * then sleeps on cv_ until a reply or Cancel wakes it. The mutex guards answer_, forAll_ and
 * lastPostMs_. The observer has to be owned by a shared_ptr, since weak_from_this is empty
 * otherwise and the posted calls would be dropped.
 */
#include "filelist/gui/FileOpDialogs.h"

#include <cstring>

#include <chrono>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/richmsgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include "common/gui/ShownText.h"

namespace orv {

using plat::shell::Collision;
using plat::shell::CollisionChoice;

namespace {
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
constexpr int64_t kShowAfterMs = 300;  // short operations show no window
constexpr int64_t kPostEveryMs = 100;
}  // namespace

CFileOpWindowObserver::CFileOpWindowObserver(wxWindow* owner, std::string title, Ask ask)
    : owner_(owner), title_(std::move(title)), ask_(std::move(ask)), startMs_(NowMs()) {
    // Capturing this is enough here: ask_ is called through a locked shared_ptr, which keeps the
    // observer alive until the modal dialog returns.
    if (!ask_) ask_ = [this](const Collision& c, Reply reply) { AskWithDialog(owner_.get(), c, std::move(reply)); };
}

CFileOpWindowObserver::~CFileOpWindowObserver() {
    if (window_) window_->Destroy();
}

void CFileOpWindowObserver::Progress(uint64_t done, uint64_t total, const std::string& current) {
    const int64_t now = NowMs();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Updates that come too early are dropped, not queued. With updates at 200, 310, 350 and
        // 420 ms after the start, those at 310 and 420 are posted.
        if (now - startMs_ < kShowAfterMs || now - lastPostMs_ < kPostEveryMs) return;
        lastPostMs_ = now;
    }
    wxWindow* owner = owner_.get();
    if (!owner) return;
    std::weak_ptr<CFileOpWindowObserver> self = weak_from_this();
    owner->CallAfter([self, done, total, current] {
        if (auto me = self.lock()) me->ShowProgress(done, total, current);
    });
}

void CFileOpWindowObserver::ShowProgress(uint64_t done, uint64_t total, const std::string& current) {
    // A call posted before Finish can still run after it; without this test it would open the
    // window again.
    if (finished_ || !owner_) return;
    if (!window_) {
        window_ =
            new wxFrame(wxGetTopLevelParent(owner_.get()), wxID_ANY, orv::gui::ShownText(title_), wxDefaultPosition,
                        wxSize(420, -1), wxCAPTION | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT);
        auto* panel = new wxPanel(window_);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        text_ =
            new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxSize(400, -1), wxST_ELLIPSIZE_MIDDLE);
        // The range is fixed at 1000, so byte totals beyond an int still fit the gauge.
        gauge_ = new wxGauge(panel, wxID_ANY, 1000);
        auto* cancel = new wxButton(panel, wxID_CANCEL);
        std::weak_ptr<CFileOpWindowObserver> self = weak_from_this();
        cancel->Bind(wxEVT_BUTTON, [self](wxCommandEvent&) {
            if (auto me = self.lock()) me->Cancel();
        });
        sizer->Add(text_, 0, wxEXPAND | wxALL, 8);
        sizer->Add(gauge_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
        sizer->Add(cancel, 0, wxALIGN_RIGHT | wxALL, 8);
        panel->SetSizer(sizer);
        sizer->SetSizeHints(window_);
        window_->CentreOnParent();
        window_->Show();
    }
    if (!current.empty()) text_->SetLabel(orv::gui::ShownText(current));
    // A total of 0 leaves the gauge as it is. 3 of 8 gives 375, and the minimum holds the gauge at
    // 1000 when done exceeds total.
    if (total > 0) gauge_->SetValue(static_cast<int>(std::min<uint64_t>(1000, done * 1000 / total)));
}

CollisionChoice CFileOpWindowObserver::OnCollision(const Collision& collision) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (forAll_) return *forAll_;
    // An answer left from the previous collision would end the wait below at once.
    answer_.reset();
    wxWindow* owner = owner_.get();
    if (!owner) return CollisionChoice::kSkip;
    std::weak_ptr<CFileOpWindowObserver> self = weak_from_this();
    owner->CallAfter([self, collision] {
        auto me = self.lock();
        if (!me) return;
        me->ask_(collision, [self](CollisionChoice choice, bool forAll) {
            auto me = self.lock();
            if (!me) return;
            std::lock_guard<std::mutex> lock(me->mutex_);
            me->answer_ = choice;
            // Cancel is not remembered for later collisions, even with the box checked.
            if (forAll && choice != CollisionChoice::kCancel) me->forAll_ = choice;
            me->cv_.notify_all();
        });
    });
    // The wait releases the mutex, which the reply needs to store its answer. The predicate also
    // covers spurious wakeups.
    cv_.wait(lock, [&] { return answer_.has_value() || Cancelled(); });
    return answer_.value_or(CollisionChoice::kCancel);
}

void CFileOpWindowObserver::Cancel() {
    // The base call comes before the notify so that the woken worker finds Cancelled() true.
    // Notifying under the mutex keeps the wakeup from falling between the worker's test and its
    // sleep.
    CancellableFileOpObserver::Cancel();
    std::lock_guard<std::mutex> lock(mutex_);
    cv_.notify_all();
}

void CFileOpWindowObserver::Finish() {
    finished_ = true;
    if (window_) window_->Destroy();
    // Destroy may delete the frame later, so the reference is cleared here and not left to the
    // deletion.
    window_ = nullptr;
}

void CFileOpWindowObserver::AskWithDialog(wxWindow* owner, const Collision& collision, Reply reply) {
    const wxString text =
        wxString::Format("\"%s\" already exists.\n\nReplace it with \"%s\"?", orv::gui::ShownText(collision.target),
                         orv::gui::ShownText(collision.source));
    wxRichMessageDialog dlg(owner ? wxGetTopLevelParent(owner) : nullptr, text, "Confirm File Replace",
                            wxYES_NO | wxCANCEL | wxHELP | wxICON_QUESTION);
    dlg.SetYesNoCancelLabels(collision.sourceIsFolder && collision.targetIsFolder ? "&Merge" : "&Replace", "&Skip",
                             "Cancel");
    // The Help button serves as the fourth choice and comes back as wxID_HELP, which maps to
    // kRename.
    dlg.SetHelpLabel("&Keep Both");
    dlg.ShowCheckBox("Do this for all conflicts");
    const int answer = dlg.ShowModal();
    // Closing the dialog in another way than by the three mapped buttons counts as Cancel.
    CollisionChoice choice = CollisionChoice::kCancel;
    if (answer == wxID_YES) choice = CollisionChoice::kReplace;
    if (answer == wxID_NO) choice = CollisionChoice::kSkip;
    if (answer == wxID_HELP) choice = CollisionChoice::kRename;
    reply(choice, dlg.IsCheckBoxChecked());
}

std::string FileOpFailureText(const plat::shell::FileOpResult& result, plat::shell::FileOpKind kind) {
    using plat::shell::FileOpKind;
    std::string message;
    size_t failed = 0;
    for (const auto& item : result.items) {
        if (item.done || item.error == ECANCELED || item.error == EEXIST) continue;  // chosen by the user
        // The count goes on past the ten listed items: 12 failures give ten lines, "..." and "12
        // item(s)".
        if (++failed <= 10) message += item.source + ": " + std::strerror(item.error) + "\n";
    }
    if (!failed) return {};
    if (failed > 10) message += "...\n";
    const char* what = kind == FileOpKind::kTrash    ? "could not be moved to the Trash"
                       : kind == FileOpKind::kDelete ? "could not be deleted"
                       : kind == FileOpKind::kMove   ? "could not be moved"
                                                     : "could not be copied";
    return std::to_string(failed) + " item(s) " + what + ":\n\n" + message;
}

}  // namespace orv
