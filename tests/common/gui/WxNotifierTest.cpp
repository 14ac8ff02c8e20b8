#include "common/gui/WxNotifier.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/frame.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace orv {
namespace {

// Answers every modal dialog instead of the user, and notes where and what it was.
class AnsweringHook : public wxModalDialogHook {
public:
    std::function<int(wxDialog*)> answer;
    std::atomic<int> dialogs{0};
    std::atomic<bool> allOnUiThread{true};
    wxString message;
    bool masked = false;

    int Enter(wxDialog* dialog) override {
        ++dialogs;
        if (!wxIsMainThread()) allOnUiThread = false;
        if (auto* md = dynamic_cast<wxMessageDialog*>(dialog)) message = md->GetMessage();
        if (dynamic_cast<wxPasswordEntryDialog*>(dialog)) {
            for (wxWindow* child : dialog->GetChildren()) {
                auto* text = dynamic_cast<wxTextCtrl*>(child);
                if (text && text->HasFlag(wxTE_PASSWORD)) masked = true;
            }
        }
        return answer(dialog);
    }
};

// Keeps everything logged through the toolkit.
class CapturingLog : public wxLog {
public:
    wxString all;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { all += msg + "\n"; }
};

// Runs `job` on a worker while the UI thread processes its queued calls; returns when it ends.
void RunOnWorker(const std::function<void()>& job) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        job();
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < until) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
}

struct Toolkit : testing::Test {
    void SetUp() override { ASSERT_TRUE(init.IsOk()) << "no display"; }
    wxInitializer init;
};

TEST_F(Toolkit, WorkerQuestionReachesADialogOnTheUiThreadAndTheAnswerComesBack) {
    AnsweringHook hook;
    hook.Register();
    WxNotifierInstallation installed;

    struct Row {
        NoticeButtons buttons;
        int dialogReturns;
        NoticeAnswer expected;
    };
    const Row rows[] = {
        {NoticeButtons::YesNo, wxID_YES, NoticeAnswer::Yes},
        {NoticeButtons::YesNoCancel, wxID_CANCEL, NoticeAnswer::Cancel},
        {NoticeButtons::RetryCancel, wxID_OK, NoticeAnswer::Retry},
        {NoticeButtons::AbortRetryIgnore, wxID_NO, NoticeAnswer::Retry},
        // Closed by the title bar's button: a Yes/No box has no Cancel to answer.
        {NoticeButtons::YesNo, wxID_CANCEL, NoticeAnswer::No},
    };
    for (const Row& r : rows) {
        hook.answer = [&](wxDialog*) { return r.dialogReturns; };
        NoticeAnswer got = NoticeAnswer::Ignore;
        RunOnWorker([&] {
            got = GetNotifier().Ask(NoticeKind::Question, "Replace the existing file a.txt?", r.buttons,
                                    NoticeAnswer::No);
        });
        EXPECT_EQ(got, r.expected) << int(r.buttons);
    }
    EXPECT_EQ(hook.dialogs, 5);
    EXPECT_TRUE(hook.allOnUiThread);
    EXPECT_EQ(hook.message, "Replace the existing file a.txt?");

    // The asynchronous form: the reply runs on the UI thread, once.
    hook.answer = [](wxDialog*) { return wxID_NO; };
    std::atomic<int> replies{0};
    std::atomic<bool> replyOnUi{false};
    RunOnWorker([&] {
        GetNotifier().AskAsync(Question::ReplaceFile("/x/a.txt", "Replace?", NoticeButtons::YesNo, NoticeAnswer::Yes),
                               [&](Answer a) {
                                   replyOnUi = wxIsMainThread();
                                   if (a.button == NoticeAnswer::No) ++replies;
                               });
    });
    for (int i = 0; i < 200 && replies == 0; ++i) wxTheApp->Yield(true);
    EXPECT_EQ(replies, 1);
    EXPECT_TRUE(replyOnUi);
    hook.Unregister();
}

TEST_F(Toolkit, PasswordIsMaskedDeliveredAndNeverLogged) {
    AnsweringHook hook;
    hook.Register();
    WxNotifierInstallation installed;
    CapturingLog* log = new CapturingLog;
    wxLog* previous = wxLog::SetActiveTarget(log);
    wxLog::SetVerbose(true);
    testing::internal::CaptureStderr();

    hook.answer = [](wxDialog* d) {
        static_cast<wxPasswordEntryDialog*>(d)->SetValue("s3cret-42");
        return wxID_OK;
    };
    std::optional<std::string> secret;
    RunOnWorker([&] { secret = GetNotifier().AskPassword("Password for archive.zip", "Extract"); });
    hook.answer = [](wxDialog* d) {
        static_cast<wxPasswordEntryDialog*>(d)->SetValue("typed-then-cancelled");
        return wxID_CANCEL;
    };
    std::optional<std::string> cancelled = std::string("unset");
    RunOnWorker([&] { cancelled = GetNotifier().AskPassword("Password for archive.zip"); });

    wxLog::FlushActive();
    const std::string err = testing::internal::GetCapturedStderr();
    wxLog::SetActiveTarget(previous);
    const wxString logged = log->all;
    delete log;
    hook.Unregister();

    EXPECT_EQ(secret, "s3cret-42");
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(hook.masked) << "the field is a password field";
    EXPECT_TRUE(hook.allOnUiThread);
    EXPECT_EQ(err.find("s3cret"), std::string::npos) << err;
    EXPECT_FALSE(logged.Contains("s3cret")) << logged;
}

// A question waited for on the UI thread (a command's handler) is shown there at once as a
// modal box and its answer used, for every kind of question.
TEST_F(Toolkit, UiThreadAskShowsTheBoxAndUsesItsAnswer) {
    AnsweringHook hook;
    hook.Register();
    WxNotifierInstallation installed;
    for (int button : {wxID_YES, wxID_NO}) {
        hook.answer = [button](wxDialog*) { return button; };
        EXPECT_EQ(GetNotifier().Ask(NoticeKind::Question, "Replace b.txt?", NoticeButtons::YesNo, NoticeAnswer::No),
                  button == wxID_YES ? NoticeAnswer::Yes : NoticeAnswer::No);
    }
    EXPECT_EQ(hook.message, "Replace b.txt?");
    hook.answer = [](wxDialog* d) {
        static_cast<wxPasswordEntryDialog*>(d)->SetValue("typed here");
        return wxID_OK;
    };
    EXPECT_EQ(GetNotifier().AskPassword("Password for c.zip"), "typed here");
    EXPECT_TRUE(hook.masked);
    EXPECT_EQ(hook.dialogs, 3);
    EXPECT_TRUE(hook.allOnUiThread);
    hook.Unregister();
}

// The window a question's box stands on goes while the box is open (a timer destroys it, as
// another part of the program may): the program goes on, the box goes with its window, and the
// question takes its fallback, which the user is told. The real boxes are shown: the toolkit's
// message box, the password box, and a worker's question.
TEST_F(Toolkit, AQuestionWhoseWindowGoesTakesItsFallback) {
    WxNotifierInstallation installed;
    // Only the note of the answer taken is answered here; the questions are shown for real.
    AnsweringHook hook;
    std::vector<wxString> notes;
    hook.answer = [&](wxDialog* d) {
        auto* box = dynamic_cast<wxMessageDialog*>(d);
        if (!box || !box->GetMessage().Contains("closed before it was answered")) return int(wxID_NONE);
        notes.push_back(box->GetMessage());
        return int(wxID_OK);
    };
    hook.Register();
    const struct {
        const char* name;
        std::function<NoticeAnswer()> ask;
        NoticeAnswer fallback;
    } cases[] = {
        {"a Yes/No question on the UI thread",
         [] { return GetNotifier().Ask(NoticeKind::Question, "Keep a.txt?", NoticeButtons::YesNo, NoticeAnswer::No); },
         NoticeAnswer::No},
        {"a password",
         [] { return GetNotifier().AskPassword("Password for b.zip") ? NoticeAnswer::Ok : NoticeAnswer::Cancel; },
         NoticeAnswer::Cancel},
        {"a worker's question",
         [] {
             NoticeAnswer got = NoticeAnswer::Ignore;
             RunOnWorker([&] {
                 got = GetNotifier().Ask(NoticeKind::Question, "Replace c.txt?", NoticeButtons::YesNoCancel,
                                         NoticeAnswer::Cancel);
             });
             return got;
         },
         NoticeAnswer::Cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        auto* frame = new wxFrame(nullptr, wxID_ANY, "top");
        frame->Show();
        wxTheApp->SetTopWindow(frame);
        wxTimer goes;
        goes.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) { frame->Destroy(); });
        goes.StartOnce(300);
        EXPECT_EQ(c.ask(), c.fallback);
        for (int i = 0; i < 500 && notes.empty(); ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(2);
        }
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_TRUE(notes[0].Contains(c.fallback == NoticeAnswer::No ? "answered No" : "answered Cancel")) << notes[0];
        // No box is left open.
        for (wxWindow* top : wxTopLevelWindows) EXPECT_FALSE(dynamic_cast<wxDialog*>(top) && top->IsShown());
    }
    hook.Unregister();
}

}  // namespace
}  // namespace orv
