// Every message and question for the user that core code raises: errors, warnings, "overwrite?",
// passwords. Core code never opens a window; the gui installs a Notifier that shows the box on
// the UI thread. Without one installed, messages go to standard error and questions take their
// fallback answer.
//
// Which way to ask:
//  - AskAsync: the question is sent and the reply comes later, exactly once (on the UI thread
//    for the gui notifier). Engines that run as a state machine (the FTP engine) use it and wait
//    in their state; nobody blocks.
//  - Ask / AskPassword: wait for the answer. From a synchronous job loop on its own worker thread
//    (an extraction loop) the box is shown on the UI thread while the worker waits; pass the
//    job's ProgressSink so that cancelling the job stops the wait. On the UI thread itself the
//    box is shown at once as a modal dialog, whose own event loop runs until it is answered.
// Secrets (password answers) are never logged or printed by any notifier.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orv {

class ProgressSink;

enum class NoticeKind { Information, Warning, Error, Question };

enum class NoticeButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

enum class NoticeAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

enum class QuestionKind {
    Confirm,      // a message with buttons
    ReplaceFile,  // "replace the existing file?" about `path`
    Password,     // a masked field; `text` is the prompt
};

struct Question {
    QuestionKind kind = QuestionKind::Confirm;
    NoticeKind icon = NoticeKind::Question;
    std::string text;
    std::string caption;
    NoticeButtons buttons = NoticeButtons::YesNo;
    // The answer when nobody can be asked, and when the wait is cancelled.
    NoticeAnswer fallback = NoticeAnswer::No;
    std::filesystem::path path;  // ReplaceFile: the file that would be replaced
    // ReplaceFile: what would replace it, when known: its size and its "m/d/y h:m" date text.
    std::optional<uint64_t> incomingSize;
    std::string incomingDate;

    static Question Confirm(NoticeKind icon, std::string text, NoticeButtons buttons, NoticeAnswer fallback,
                            std::string caption = {});
    static Question ReplaceFile(std::filesystem::path path, std::string text, NoticeButtons buttons,
                                NoticeAnswer fallback, std::string caption = {});
    static Question Password(std::string prompt, std::string caption = {});
};

struct Answer {
    NoticeAnswer button = NoticeAnswer::Cancel;
    // Password questions answered with Ok: what the user typed.
    std::optional<std::string> secret;
    // Yes or No meant for this file and every later one of the same operation (Yes To All,
    // No To All); only replace questions answer it.
    bool forAll = false;
};

using AnswerCallback = std::function<void(Answer)>;

class Notifier {
public:
    virtual ~Notifier() = default;

    // Shows a message; may return before the user has closed it.
    virtual void Show(NoticeKind kind, const std::string& text, const std::string& caption = {}) = 0;

    // Asks; `reply` is called exactly once with the answer, possibly before AskAsync returns.
    virtual void AskAsync(Question question, AnswerCallback reply) = 0;

    // True on the thread where this notifier shows its boxes (a wait there would never end).
    virtual bool IsUiThread() const { return false; }

    // Asked on the UI thread: shows the question now in a modal box (its own event loop) and
    // returns the answer. This one takes an answer AskAsync gives before it returns; otherwise
    // the question is shown as a message (never dropped unsaid) and the fallback taken.
    virtual Answer AskHere(const Question& question);

    // Asks and waits for the answer (see above). `cancel` (optional) ends the wait with the
    // fallback once it reports IsCancelled().
    Answer Ask(Question question, const ProgressSink* cancel = nullptr);
    NoticeAnswer Ask(NoticeKind kind, const std::string& text, NoticeButtons buttons, NoticeAnswer fallback,
                     const std::string& caption = {}, const ProgressSink* cancel = nullptr);
    // A secret from a masked field; nullopt when the user cancels or nobody can be asked.
    std::optional<std::string> AskPassword(const std::string& prompt, const std::string& caption = {},
                                           const ProgressSink* cancel = nullptr);
};

// The installed notifier (a console one until the gui installs its own). Thread-safe.
Notifier& GetNotifier();
// Installs a notifier; nullptr puts the console one back. The caller keeps ownership and keeps
// it alive until it is replaced.
void SetNotifier(Notifier* notifier);

// Shortcuts.
inline void NotifyError(const std::string& text) { GetNotifier().Show(NoticeKind::Error, text); }
inline void NotifyWarning(const std::string& text) { GetNotifier().Show(NoticeKind::Warning, text); }

}  // namespace orv
