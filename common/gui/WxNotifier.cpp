#include "common/gui/WxNotifier.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/thread.h>

#include <atomic>
#include <cstdio>

#include "common/ResourceText.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv {
namespace {

long IconStyle(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::Information: return wxICON_INFORMATION;
    case NoticeKind::Warning: return wxICON_WARNING;
    case NoticeKind::Error: return wxICON_ERROR;
    case NoticeKind::Question: return wxICON_QUESTION;
    }
    return wxICON_INFORMATION;
}

wxString Caption(const std::string& caption) {
    return caption.empty() ? (wxTheApp ? wxTheApp->GetAppDisplayName() : wxString()) : gui::ShownText(caption);
}

WxNotifier::ReplaceDialog& ReplaceDialogSlot() {
    static WxNotifier::ReplaceDialog dialog;
    return dialog;
}

wxWindow* DialogParent() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// Calls the reply exactly once: with the dialog's answer, or with the fallback when the queued
// question is dropped unshown (the program ends first).
class ReplyOnce {
public:
    ReplyOnce(AnswerCallback reply, NoticeAnswer fallback) : reply_(std::move(reply)), fallback_(fallback) {}
    ~ReplyOnce() { Send(Answer{fallback_, {}}); }
    void Send(Answer a) {
        if (done_.exchange(true)) return;
        if (reply_) reply_(std::move(a));
    }

private:
    AnswerCallback reply_;
    NoticeAnswer fallback_;
    std::atomic<bool> done_{false};
};

// Watches the parent of a question's box while the box is open. A window that goes deletes its
// child windows, and a box shown modal is one of them (or keeps a pointer to it, the toolkit's
// own message box): the box would be deleted under its own event loop, or would reach the freed
// parent as it ends. When the parent goes, every box on it is let go of it first and closed, so
// that the box ends on the stack where it was made, and the question takes its fallback.
class ParentWatch {
public:
    explicit ParentWatch(wxWindow* parent) : parent_(parent) {
        if (parent_) parent_->Bind(wxEVT_DESTROY, &ParentWatch::OnDestroy, this);
    }
    ~ParentWatch() {
        if (parent_ && !gone_) parent_->Unbind(wxEVT_DESTROY, &ParentWatch::OnDestroy, this);
    }
    ParentWatch(const ParentWatch&) = delete;
    ParentWatch& operator=(const ParentWatch&) = delete;

    // The toolkit's message box being asked (not listed among the parent's children).
    void Watch(wxDialog* box) { box_ = box; }
    bool ParentGone() const { return gone_; }

private:
    void OnDestroy(wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() != parent_ || gone_) return;
        gone_ = true;
        // The dialogs of our own and of the program's library (the replace box) are its
        // children; each is let go and its modal loop ended.
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(top);
            if (!dialog || dialog->GetParent() != parent_) continue;
            parent_->RemoveChild(dialog);
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        }
        if (box_ && box_->GetParent() == parent_) {
            box_->SetParent(nullptr);
            // Shown by the toolkit's own loop (gtk_dialog_run), which a response ends.
            if (GtkWidget* w = static_cast<GtkWidget*>(box_->GetHandle()); w && GTK_IS_DIALOG(w))
                gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT);
        }
    }

    wxWindow* parent_;
    wxDialog* box_ = nullptr;
    bool gone_ = false;
};

// The answer of a question whose window went while it was asked: its fallback, and the user is
// told which answer the question took.
Answer AnswerOfGoneWindow(const Question& q) {
    constexpr unsigned kClosedWithWindow = 33454;  // "The question ... was closed with its window ..."
    static const char* const kAnswerNames[] = {"OK", "Cancel", "Yes", "No", "Retry", "Abort", "Ignore"};
    const auto at = size_t(q.fallback);
    std::string text = LoadResourceText(kClosedWithWindow);
    for (const std::string& value : {q.text, std::string(at < std::size(kAnswerNames) ? kAnswerNames[at] : "Cancel")})
        if (size_t p = text.find("%s"); p != std::string::npos) text.replace(p, 2, value);
    std::fprintf(stderr, "%s\n", text.c_str());
    if (wxTheApp)
        wxTheApp->CallAfter([text, caption = q.caption] {
            wxMessageDialog dlg(DialogParent(), gui::ShownText(text), Caption(caption), wxOK | wxICON_INFORMATION);
            dlg.ShowModal();
        });
    return Answer{q.fallback, {}};
}

}  // namespace

WxNotifier::WxNotifier() = default;
WxNotifier::~WxNotifier() = default;

bool WxNotifier::IsUiThread() const { return wxIsMainThread(); }

void WxNotifier::Show(NoticeKind kind, const std::string& text, const std::string& caption) {
    if (!wxTheApp) {
        // Nothing to show on (before start or after exit): the text still reaches the terminal.
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    wxTheApp->CallAfter([kind, text, caption] {
        wxMessageDialog dlg(DialogParent(), gui::ShownText(text), Caption(caption), wxOK | IconStyle(kind));
        dlg.ShowModal();
    });
}

void WxNotifier::AskAsync(Question question, AnswerCallback reply) {
    auto once = std::make_shared<ReplyOnce>(std::move(reply), question.fallback);
    if (!wxTheApp) return;  // `once` replies with the fallback as it goes
    wxTheApp->CallAfter([q = std::move(question), once] { once->Send(RunDialog(q, DialogParent())); });
}

Answer WxNotifier::AskHere(const Question& question) {
    if (!wxTheApp) {  // nothing to show on (before start or after exit): said on the terminal
        Show(question.icon, question.text, question.caption);
        return Answer{question.fallback, {}};
    }
    return RunDialog(question, DialogParent());
}

void WxNotifier::SetReplaceDialog(ReplaceDialog dialog) { ReplaceDialogSlot() = std::move(dialog); }

Answer WxNotifier::RunDialog(const Question& q, wxWindow* parent) {
    ParentWatch watch(parent);
    if (q.kind == QuestionKind::ReplaceFile && ReplaceDialogSlot()) {
        Answer a = ReplaceDialogSlot()(q, parent);
        return watch.ParentGone() ? AnswerOfGoneWindow(q) : a;
    }
    if (q.kind == QuestionKind::Password) {
        wxPasswordEntryDialog dlg(parent, gui::ShownText(q.text), Caption(q.caption));
        const int rc = dlg.ShowModal();
        if (watch.ParentGone()) return AnswerOfGoneWindow(q);
        if (rc != wxID_OK) return Answer{NoticeAnswer::Cancel, {}};
        return Answer{NoticeAnswer::Ok, gui::TextFromToolkit(dlg.GetValue())};
    }

    long style = IconStyle(q.icon);
    switch (q.buttons) {
    case NoticeButtons::Ok: style |= wxOK; break;
    case NoticeButtons::OkCancel:
    case NoticeButtons::RetryCancel: style |= wxOK | wxCANCEL; break;
    case NoticeButtons::YesNo: style |= wxYES_NO; break;
    case NoticeButtons::YesNoCancel:
    case NoticeButtons::AbortRetryIgnore: style |= wxYES_NO | wxCANCEL; break;
    }
    wxMessageDialog dlg(parent, gui::ShownText(q.text), Caption(q.caption), style);
    if (q.buttons == NoticeButtons::RetryCancel) dlg.SetOKCancelLabels(_("&Retry"), _("Cancel"));
    if (q.buttons == NoticeButtons::AbortRetryIgnore) dlg.SetYesNoCancelLabels(_("&Abort"), _("&Retry"), _("&Ignore"));
    watch.Watch(&dlg);
    const int rc = dlg.ShowModal();
    if (watch.ParentGone()) return AnswerOfGoneWindow(q);
    NoticeAnswer a = q.fallback;
    if (q.buttons == NoticeButtons::AbortRetryIgnore) {
        a = rc == wxID_YES ? NoticeAnswer::Abort : rc == wxID_NO ? NoticeAnswer::Retry : NoticeAnswer::Ignore;
    } else if (q.buttons == NoticeButtons::RetryCancel) {
        a = rc == wxID_OK ? NoticeAnswer::Retry : NoticeAnswer::Cancel;
    } else {
        switch (rc) {
        case wxID_OK: a = NoticeAnswer::Ok; break;
        case wxID_YES: a = NoticeAnswer::Yes; break;
        case wxID_NO: a = NoticeAnswer::No; break;
        // A Yes/No box has no Cancel: closed by its title bar's button, it answers No.
        case wxID_CANCEL: a = q.buttons == NoticeButtons::YesNo ? NoticeAnswer::No : NoticeAnswer::Cancel; break;
        default: break;
        }
    }
    return Answer{a, {}};
}

WxNotifierInstallation::WxNotifierInstallation() { SetNotifier(&notifier_); }
WxNotifierInstallation::~WxNotifierInstallation() {
    if (&GetNotifier() == &notifier_) SetNotifier(nullptr);
}

}  // namespace orv
