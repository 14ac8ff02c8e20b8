/*
 * Drives the notifier interface through three situations: the built-in console notifier, which
 * answers with the fallback at once, a test notifier that replies from another thread, and waits
 * that must end without an answer. Ask and AskPassword block on top of AskAsync, so the test
 * notifier only has to supply AskAsync, Show and IsUiThread. SetNotifier installs a notifier by
 * pointer, so a test that installs a local one puts nullptr back before that object goes away.
 */
#include "common/Notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "common/ProgressSink.h"

namespace {

// Answers from another thread some time later, as a gui notifier does from its event loop.
struct LateAnswering : orv::Notifier {
    std::vector<std::string> shown;
    std::vector<orv::Question> asked;
    // Copied into the replying thread when a question is asked, so it has to be set before the Ask
    // it is meant for.
    orv::Answer answer;
    bool never = false;  // keep the question open for ever
    bool uiThread = false;
    std::vector<std::thread> repliers;
    std::mutex mutex;
    // Waits for each replying thread. Destroying a std::thread that is still joinable would end
    // the whole program.
    ~LateAnswering() override {
        for (auto& t : repliers) t.join();
    }
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    bool IsUiThread() const override { return uiThread; }
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override {
        std::lock_guard lock(mutex);
        asked.push_back(q);
        if (never) {
            // The callback is captured by value, because AskAsync has returned long before it is
            // called.
            repliers.emplace_back([reply] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                reply({orv::NoticeAnswer::Yes, {}});  // after the waiter gave up: harmless
            });
            return;
        }
        repliers.emplace_back([reply, a = answer] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            reply(a);
        });
    }
};

}  // namespace

TEST(Notifier, ConsoleAnswersWithTheFallbackAtOnce) {
    // With nullptr installed, GetNotifier falls back to the console notifier.
    orv::SetNotifier(nullptr);
    EXPECT_EQ(orv::GetNotifier().Ask(orv::NoticeKind::Question, "Overwrite?", orv::NoticeButtons::YesNo,
                                     orv::NoticeAnswer::No),
              orv::NoticeAnswer::No);
    EXPECT_FALSE(orv::GetNotifier().AskPassword("Password"));
    int replies = 0;
    orv::GetNotifier().AskAsync(orv::Question::ReplaceFile("/tmp/x", "Replace /tmp/x?", orv::NoticeButtons::YesNoCancel,
                                                           orv::NoticeAnswer::Cancel),
                                [&](orv::Answer a) {
                                    ++replies;
                                    EXPECT_EQ(a.button, orv::NoticeAnswer::Cancel);
                                });
    EXPECT_EQ(replies, 1) << "replied exactly once, before AskAsync returned";
}

TEST(Notifier, WaitingAskGetsTheLateAnswerOfTheInstalledOne) {
    LateAnswering n;
    orv::SetNotifier(&n);
    orv::NotifyError("disk full");
    EXPECT_EQ(n.shown, std::vector<std::string>{"disk full"});

    n.answer = {orv::NoticeAnswer::Yes, {}};
    EXPECT_EQ(
        orv::GetNotifier().Ask(orv::NoticeKind::Question, "Replace?", orv::NoticeButtons::YesNo, orv::NoticeAnswer::No),
        orv::NoticeAnswer::Yes);
    n.answer = {orv::NoticeAnswer::Ok, std::string("s3cret")};
    EXPECT_EQ(orv::GetNotifier().AskPassword("Password for a.zip", "Extract"), "s3cret");
    // NotifyError went to Show, so only the two waiting calls were recorded as questions.
    ASSERT_EQ(n.asked.size(), 2u);
    EXPECT_EQ(n.asked[1].kind, orv::QuestionKind::Password);
    EXPECT_EQ(n.asked[1].text, "Password for a.zip");
    EXPECT_EQ(n.asked[1].fallback, orv::NoticeAnswer::Cancel);
    // The button decides: after Cancel there is no password, even though the answer carries a
    // text.
    n.answer = {orv::NoticeAnswer::Cancel, std::string("typed then cancelled")};
    EXPECT_FALSE(orv::GetNotifier().AskPassword("again"));
    orv::SetNotifier(nullptr);
}

TEST(Notifier, CancelledJobAndUiThreadStopWaitingWithTheFallback) {
    LateAnswering n;
    n.never = true;
    orv::RecordingProgress job;
    std::thread canceller([&] {
        // The cancel comes at about 100 ms and the late reply at 300 ms, so it is the cancel that
        // ends the wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        job.Cancel();
    });
    EXPECT_EQ(
        n.Ask(orv::NoticeKind::Warning, "Continue?", orv::NoticeButtons::OkCancel, orv::NoticeAnswer::Cancel, {}, &job),
        orv::NoticeAnswer::Cancel);
    canceller.join();

    // Asked on the notifier's own UI thread, where a wait would never end: a notifier without a
    // box of its own there takes an answer given at once; a later one is not waited for, and the
    // question is still said.
    n.never = false;
    n.uiThread = true;
    n.answer = {orv::NoticeAnswer::Yes, {}};
    // The reply would come after 30 ms with Yes, but on the UI thread Ask does not wait for it and
    // returns the fallback No. Its text goes to Show instead.
    EXPECT_EQ(n.Ask(orv::NoticeKind::Question, "Replace?", orv::NoticeButtons::YesNo, orv::NoticeAnswer::No),
              orv::NoticeAnswer::No);
    EXPECT_EQ(n.asked.size(), 2u);
    EXPECT_EQ(n.shown, std::vector<std::string>{"Replace?"});

    // Replies inside AskAsync itself, so the answer is already there when Ask looks for it: Yes is
    // returned even on the UI thread and nothing needs to be shown.
    struct AtOnce : orv::Notifier {
        std::vector<std::string> shown;
        void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
        bool IsUiThread() const override { return true; }
        void AskAsync(orv::Question, orv::AnswerCallback reply) override { reply({orv::NoticeAnswer::Yes, {}}); }
    } atOnce;
    EXPECT_EQ(atOnce.Ask(orv::NoticeKind::Question, "Replace?", orv::NoticeButtons::YesNo, orv::NoticeAnswer::No),
              orv::NoticeAnswer::Yes);
    EXPECT_TRUE(atOnce.shown.empty());
}
