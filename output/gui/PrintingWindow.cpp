#include "output/gui/PrintingWindow.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/cmndata.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "common/AppSharedState.h"
#include "common/LocaleDates.h"
#include "common/ResourceText.h"
#include "output/PrintTexts.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::output::gui {

namespace {

class PrintingWindow;

// The job's state shared by its thread and its window.
struct JobState : std::enable_shared_from_this<JobState> {
    std::mutex mutex;
    std::deque<std::filesystem::path> queue;
    PrintOptions options;
    std::atomic<bool> cancel{false};
    bool finished = false;  // the thread took its last file (under the mutex)
    std::thread thread;
    wxWeakRef<PrintingWindow> window;
    wxWeakRef<wxWindow> parent;  // the window that asked (it may close before the job ends)
    // User-interface thread only: messages of the job on the screen, and the job's end waiting
    // for them (the job's windows stay until the last message is answered).
    int messagesShown = 0;
    bool endWaiting = false;
    ~JobState() {
        // The last owner may be the job's own thread (its window's hand-over never ran).
        if (thread.joinable()) {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }
};

AreaSizeQuestion& AreaSizeSlot() {
    static AreaSizeQuestion question;
    return question;
}

// An answer the user-interface thread gives the job's thread.
struct AreaAnswer {
    std::mutex mutex;
    std::condition_variable ready;
    bool given = false;
    std::optional<wxSize> size;
};

std::shared_ptr<JobState>& CurrentJob() {
    static std::shared_ptr<JobState> job;
    return job;
}

std::string FillPercent(std::string text, const std::string& detail) {
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, detail);
    return text;
}

class PrintingWindow : public wxDialog {
public:
    PrintingWindow(wxWindow* parent, std::shared_ptr<JobState> job)
        : wxDialog(parent, wxID_ANY, orv::gui::ToolkitText(LoadResourceText(3681)), wxDefaultPosition, wxDefaultSize,
                   wxCAPTION),
          job_(std::move(job)) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        jobText_ = new wxStaticText(this, wxID_ANY, orv::gui::ToolkitText(LoadResourceText(3681)));
        onText_ = new wxStaticText(this, wxID_ANY, wxString());
        pageText_ = new wxStaticText(this, wxID_ANY, orv::gui::ToolkitText(LoadResourceText(3683)));
        for (wxStaticText* t : {jobText_, onText_, pageText_})
            sizer->Add(t, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 10);
        auto* cancel = new wxButton(this, wxID_CANCEL);
        sizer->Add(cancel, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
        SetSizerAndFit(sizer);
        SetMinSize(FromDIP(wxSize(360, -1)));
        Fit();
        // Cancel, Enter and Escape all cancel the job; the window stays until the thread ends.
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); }, wxID_CANCEL);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            Cancel();
            if (e.CanVeto()) e.Veto();
        });
        cancel->SetFocus();
    }
    void Cancel() {
        job_->cancel = true;
        if (wxWindow* b = FindWindow(wxID_CANCEL)) b->Disable();
    }
    void SetJob(const std::string& name, const std::string& on) {
        jobText_->SetLabel(orv::gui::ShownText(name));
        onText_->SetLabel(orv::gui::ToolkitText(on));
        Layout();
        Fit();
    }
    void SetPage(const std::string& text) { pageText_->SetLabel(orv::gui::ToolkitText(text)); }

private:
    std::shared_ptr<JobState> job_;
    wxStaticText* jobText_;
    wxStaticText* onText_;
    wxStaticText* pageText_;
};

// The job's end on the user-interface thread: its window closes and another job may start. While
// a message of the job is on the screen the end waits for its answer, so that neither the
// message's owner nor the window that asked for the job goes away under it.
void EndJob(const std::shared_ptr<JobState>& job) {
    if (job->messagesShown > 0) {
        job->endWaiting = true;
        return;
    }
    job->endWaiting = false;
    if (job->thread.joinable()) job->thread.join();
    if (job->window) job->window->Destroy();
    if (CurrentJob() == job) CurrentJob().reset();
}

// Runs `show` (a modal question or message) over the job's window, else over the window that
// asked for the job while it is open, else over the program's main window; a job whose end came
// meanwhile ends once it is answered.
template <class Show>
auto ShowOver(JobState& job, Show show) {
    wxWindow* over = job.window ? static_cast<wxWindow*>(job.window.get()) : job.parent.get();
    if (!over || over->IsBeingDeleted()) over = wxTheApp->GetTopWindow();
    ++job.messagesShown;
    auto answer = show(over);
    --job.messagesShown;
    if (job.messagesShown == 0 && job.endWaiting) {
        wxTheApp->CallAfter([self = job.shared_from_this()] { EndJob(self); });
    }
    return answer;
}

// Passes the job's news to its window on the user-interface thread.
class WindowObserver : public PrintJobObserver {
public:
    explicit WindowObserver(std::shared_ptr<JobState> job) : job_(std::move(job)) {}
    void JobStarted(const std::string& name, const std::string& destination, const std::string& device) override {
        const std::string on = PrinterOnText(destination, device);
        Post([name, on](PrintingWindow& w) { w.SetJob(name, on); });
    }
    void PageStarted(const std::string& text) override {
        Post([text](PrintingWindow& w) { w.SetPage(text); });
    }
    bool Cancelled() override { return job_->cancel; }
    bool AskAreaSize(int& width, int& height) override {
        if (!AreaSizeSlot()) return true;
        auto answer = std::make_shared<AreaAnswer>();
        std::shared_ptr<JobState> job = job_;
        const wxSize offered(width, height);
        wxTheApp->CallAfter([job, answer, offered] {
            std::optional<wxSize> size;
            if (!job->cancel) size = ShowOver(*job, [&](wxWindow* over) { return AreaSizeSlot()(over, offered); });
            std::lock_guard lock(answer->mutex);
            answer->size = size;
            answer->given = true;
            answer->ready.notify_all();
        });
        // The job waits for the answer; Cancel (or the program's exit) ends the wait.
        std::unique_lock lock(answer->mutex);
        while (!answer->given)
            if (!answer->ready.wait_for(lock, std::chrono::milliseconds(100), [&] { return answer->given; }) &&
                job_->cancel)
                return false;
        if (!answer->size) return false;
        width = answer->size->x;
        height = answer->size->y;
        return true;
    }
    void Report(unsigned id, const std::string& detail) override {
        const wxString text = PrintJobMessage(id, detail);
        std::shared_ptr<JobState> job = job_;
        wxTheApp->CallAfter([job, text] {
            ShowOver(*job, [&](wxWindow* over) { return wxMessageBox(text, wxString(), wxOK | wxICON_ERROR, over); });
        });
    }

private:
    template <class F>
    void Post(F f) {
        std::shared_ptr<JobState> job = job_;
        wxTheApp->CallAfter([job, f] {
            if (job->window) f(*job->window);
        });
    }
    std::shared_ptr<JobState> job_;
};

void RunJob(std::shared_ptr<JobState> job) {
    WindowObserver observer(job);
    std::unique_ptr<PrintSpooler> spooler = MakeCupsSpooler(job->options.destination);
    PrintJobRunner runner(job->options, *spooler, observer, DateLocale::User());
    for (;;) {
        std::filesystem::path next;
        {
            std::lock_guard lock(job->mutex);
            if (job->queue.empty() || job->cancel) {
                job->finished = true;
                break;
            }
            next = job->queue.front();
            job->queue.pop_front();
        }
        if (spooler->Destination().empty()) {
            // No printer set up, or no printing component to ask (3694 says which file and why).
            const std::string unavailable = spooler->Unavailable();
            observer.Report(unavailable.empty() ? 3684 : 3694, unavailable);
            std::lock_guard lock(job->mutex);
            job->finished = true;
            break;
        }
        runner.PrintFile(next);
    }
    wxTheApp->CallAfter([job] { EndJob(job); });
}

}  // namespace

wxString PrintJobMessage(unsigned id, const std::string& detail) {
    return orv::gui::ShownText(FillPercent(LoadResourceText(id), detail));
}

PrintOptions PrintOptionsFrom(const AppSharedState& state, const wxPrintData* setup) {
    PrintOptions o;
    o.pictureOption = state.view.printOption ? state.view.printOption : 3701;
    o.scaleX = state.view.printXScale > 0 ? state.view.printXScale : 1;
    o.scaleY = state.view.printYScale > 0 ? state.view.printYScale : 1;
    o.margins = {state.marginLeft, state.marginTop, state.marginRight, state.marginBottom};
    o.header = state.printHeader != 0;
    o.textOutput = state.printOutput;
    o.layoutRow = state.printLayout;
    o.a4 = state.paperSize != 0;
    o.landscape = state.printOrientation == 2;
    o.tabLength = state.printTab >= 1 && state.printTab <= 32 ? state.printTab : 8;
    o.useHtmlPrinter = state.useActiveXPrint != 0;
    if (setup && setup->IsOk()) {
        o.destination = orv::gui::TextFromToolkit(setup->GetPrinterName());
        o.copies = setup->GetNoCopies();
    }
    return o;
}

bool PrintFiles(wxWindow* parent, std::vector<std::filesystem::path> files, const PrintOptions& options) {
    if (files.empty()) return false;
    if (std::shared_ptr<JobState> running = CurrentJob()) {
        std::lock_guard lock(running->mutex);
        // Files asked for while a job runs join its queue; once its thread has taken its last
        // file, they make a job of their own (the old one ends by itself).
        if (!running->finished && !running->cancel) {
            for (auto& f : files) running->queue.push_back(std::move(f));
            return true;
        }
    }
    auto job = std::make_shared<JobState>();
    job->options = options;
    job->parent = parent;
    job->queue.assign(files.begin(), files.end());
    auto* window = new PrintingWindow(parent, job);
    job->window = window;
    window->Show();
    CurrentJob() = job;
    job->thread = std::thread(RunJob, job);
    return true;
}

void SetAreaSizeQuestion(AreaSizeQuestion question) { AreaSizeSlot() = std::move(question); }

bool IsPrintJobRunning() { return CurrentJob() != nullptr; }

void CancelPrintJobAndWait() {
    std::shared_ptr<JobState> job = CurrentJob();
    if (!job) return;
    job->cancel = true;
    if (job->thread.joinable()) job->thread.join();
    if (job->window) job->window->Destroy();
    CurrentJob().reset();
}

}  // namespace orv::output::gui
