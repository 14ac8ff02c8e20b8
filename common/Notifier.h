// Every message and question for the user that core code raises: errors, warnings, "overwrite?",
// passwords. Core code never opens a window; the gui installs a Notifier that shows the box on
// the UI thread (and waits for the answer when a worker asks). Without one installed, messages
// go to standard error and questions take their default answer.
#pragma once

#include <optional>
#include <string>

namespace orv {

enum class NoticeKind { Information, Warning, Error, Question };

enum class NoticeButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

enum class NoticeAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

class Notifier {
public:
    virtual ~Notifier() = default;

    // Shows a message; may return before the user has closed it.
    virtual void Show(NoticeKind kind, const std::string& text, const std::string& caption = {}) = 0;

    // Asks and waits for the answer. `fallback` is the answer when nobody can be asked.
    virtual NoticeAnswer Ask(NoticeKind kind, const std::string& text, NoticeButtons buttons,
                             NoticeAnswer fallback, const std::string& caption = {}) = 0;

    // Asks for a secret (a masked field). nullopt when the user cancels or nobody can be asked.
    // The answer is never logged.
    virtual std::optional<std::string> AskPassword(const std::string& prompt, const std::string& caption = {}) = 0;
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
