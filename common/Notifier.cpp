/*
 * Carries messages and questions from core code to the installed notifier, or to a static console
 * one when none is set. The waiting calls rest on AskAsync: Ask gives it a callback that stores
 * the answer in a shared Rendezvous, then waits until the answer is there or the job is cancelled.
 * On the UI thread Ask turns to AskHere instead. The shorter Ask and AskPassword only build a
 * Question and unpack its Answer.
 */
#include "common/Notifier.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "common/ProgressSink.h"

namespace orv {
namespace {

class ConsoleNotifier final : public Notifier {
public:
    void Show(NoticeKind kind, const std::string& text, const std::string& caption) override {
        const char* tag = kind == NoticeKind::Error ? "error" : kind == NoticeKind::Warning ? "warning" : "note";
        std::fprintf(stderr, "%s%s%s: %s\n", caption.c_str(), caption.empty() ? "" : " ", tag, text.c_str());
    }
    // Replies before returning, so Ask finds the answer already stored and never waits. A password
    // question falls back to Cancel, which AskPassword turns into nullopt.
    void AskAsync(Question question, AnswerCallback reply) override { reply(Answer{question.fallback, {}}); }
};

ConsoleNotifier g_console;
std::atomic<Notifier*> g_current{nullptr};

// Where a waiting Ask and the reply meet. Shared, so that a reply arriving after the waiter
// gave up (cancelled) lands in memory that is still alive.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Answer> answer;
};

}  // namespace

Question Question::Confirm(NoticeKind icon, std::string text, NoticeButtons buttons, NoticeAnswer fallback,
                           std::string caption) {
    Question q;
    q.kind = QuestionKind::Confirm;
    q.icon = icon;
    q.text = std::move(text);
    q.caption = std::move(caption);
    q.buttons = buttons;
    q.fallback = fallback;
    return q;
}

Question Question::ReplaceFile(std::filesystem::path path, std::string text, NoticeButtons buttons,
                               NoticeAnswer fallback, std::string caption) {
    Question q = Confirm(NoticeKind::Question, std::move(text), buttons, fallback, std::move(caption));
    q.kind = QuestionKind::ReplaceFile;
    q.path = std::move(path);
    return q;
}

Question Question::Password(std::string prompt, std::string caption) {
    // Cancel as the fallback keeps a cancelled wait from looking like a confirmed password.
    Question q = Confirm(NoticeKind::Question, std::move(prompt), NoticeButtons::OkCancel, NoticeAnswer::Cancel,
                         std::move(caption));
    q.kind = QuestionKind::Password;
    return q;
}

Answer Notifier::Ask(Question question, const ProgressSink* cancel) {
    // Taken before `question` is moved into AskAsync below, since the cancel path still needs it.
    const Answer fallback{question.fallback, {}};
    // A wait here would stop the very loop that shows the box: the box runs a loop of its own.
    if (IsUiThread()) return AskHere(question);
    auto meet = std::make_shared<Rendezvous>();
    AskAsync(std::move(question), [meet](Answer a) {
        std::lock_guard lock(meet->mutex);
        // The first reply wins; a second one changes nothing.
        if (!meet->answer) meet->answer = std::move(a);
        meet->ready.notify_all();
    });
    std::unique_lock lock(meet->mutex);
    while (!meet->answer) {
        if (cancel && cancel->IsCancelled()) return fallback;
        // Cancelling does not signal `ready`, so the wait wakes at least about every 50 ms to look
        // at `cancel`. A stored answer is tested first and wins over a cancel.
        meet->ready.wait_for(lock, std::chrono::milliseconds(50));
    }
    return std::move(*meet->answer);
}

Answer Notifier::AskHere(const Question& question) {
    auto meet = std::make_shared<Rendezvous>();
    AskAsync(question, [meet](Answer a) {
        std::lock_guard lock(meet->mutex);
        if (!meet->answer) meet->answer = std::move(a);
    });
    {
        std::lock_guard lock(meet->mutex);
        if (meet->answer) return std::move(*meet->answer);
    }
    // Reached only when AskAsync returned without an answer. The lock is already released, so a
    // reply arriving during or after Show can still take it, but its answer is no longer read.
    Show(question.icon, question.text, question.caption);
    return Answer{question.fallback, {}};
}

NoticeAnswer Notifier::Ask(NoticeKind kind, const std::string& text, NoticeButtons buttons, NoticeAnswer fallback,
                           const std::string& caption, const ProgressSink* cancel) {
    return Ask(Question::Confirm(kind, text, buttons, fallback, caption), cancel).button;
}

std::optional<std::string> Notifier::AskPassword(const std::string& prompt, const std::string& caption,
                                                 const ProgressSink* cancel) {
    Answer a = Ask(Question::Password(prompt, caption), cancel);
    if (a.button != NoticeAnswer::Ok) return std::nullopt;
    return std::move(a.secret);
}

Notifier& GetNotifier() {
    // Loaded once, so a SetNotifier(nullptr) on another thread cannot make the pointer null
    // between the test and its use.
    Notifier* n = g_current.load();
    return n ? *n : g_console;
}

void SetNotifier(Notifier* notifier) { g_current.store(notifier); }

}  // namespace orv
