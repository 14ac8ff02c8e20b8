// The gui's Notifier: messages in a message box, questions with Yes/No/Cancel (and the other
// button sets), passwords in a masked field. Callable from any thread: every box is shown on
// the UI thread (queued with CallAfter) and a question's reply is called there, exactly once.
// A question waited for on the UI thread itself is shown there at once, modal.
#pragma once

#include "common/Notifier.h"

class wxWindow;

namespace orv {

class WxNotifier final : public Notifier {
public:
    WxNotifier();
    ~WxNotifier() override;
    WxNotifier(const WxNotifier&) = delete;
    WxNotifier& operator=(const WxNotifier&) = delete;

    void Show(NoticeKind kind, const std::string& text, const std::string& caption = {}) override;
    void AskAsync(Question question, AnswerCallback reply) override;
    bool IsUiThread() const override;
    // On the UI thread: the question's dialog, modal, shown now.
    Answer AskHere(const Question& question) override;

    // Shows the question's dialog now (UI thread only) and returns the answer.
    static Answer RunDialog(const Question& question, wxWindow* parent);

    // The dialog that asks every replace question (the program sets the OVMessage library's
    // Confirm File Replace at start-up; UI thread). Empty: a message box with the question's text.
    using ReplaceDialog = std::function<Answer(const Question& question, wxWindow* parent)>;
    static void SetReplaceDialog(ReplaceDialog dialog);
};

// Installs a WxNotifier for the life of the object (the program's start to its exit) and puts
// the console notifier back afterwards.
class WxNotifierInstallation {
public:
    WxNotifierInstallation();
    ~WxNotifierInstallation();
    WxNotifierInstallation(const WxNotifierInstallation&) = delete;
    WxNotifierInstallation& operator=(const WxNotifierInstallation&) = delete;

private:
    WxNotifier notifier_;
};

}  // namespace orv
