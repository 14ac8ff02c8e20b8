#include "common/gui/WxNotifier.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/thread.h>

#include <atomic>
#include <cstdio>

#include "common/gui/ShownText.h"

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
    if (q.kind == QuestionKind::ReplaceFile && ReplaceDialogSlot()) return ReplaceDialogSlot()(q, parent);
    if (q.kind == QuestionKind::Password) {
        wxPasswordEntryDialog dlg(parent, gui::ShownText(q.text), Caption(q.caption));
        if (dlg.ShowModal() != wxID_OK) return Answer{NoticeAnswer::Cancel, {}};
        return Answer{NoticeAnswer::Ok, std::string(dlg.GetValue().utf8_str())};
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
    const int rc = dlg.ShowModal();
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
        case wxID_CANCEL: a = NoticeAnswer::Cancel; break;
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
