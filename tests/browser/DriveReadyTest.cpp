// The drive check: fixed drives pass without a look, removable ones must be readable, a refused
// medium asks once and a Cancel makes the next check of that drive only beep.
#include "browser/DriveReady.h"

#include <gtest/gtest.h>

#include "common/Notifier.h"

using namespace orv;

namespace {

class ScriptedNotifier : public Notifier {
public:
    void Show(NoticeKind, const std::string&, const std::string&) override {}
    void AskAsync(Question q, AnswerCallback reply) override {
        asked.push_back(q.text);
        Answer a;
        a.button = answers.empty() ? NoticeAnswer::Cancel : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        if (beforeAnswer) beforeAnswer();
        reply(a);
    }
    std::vector<std::string> asked;
    std::vector<NoticeAnswer> answers;
    std::function<void()> beforeAnswer;
};

}  // namespace

TEST(DriveReady, FixedPassesRemovableAsksCancelIsRemembered) {
    auto gate = std::make_shared<DriveReadyGate>();
    bool mediumIn = false;
    int reads = 0;
    gate->isRemovable = [](const std::string& p) { return p.rfind("/media/", 0) == 0; };
    gate->isReadable = [&](const std::string&) {
        ++reads;
        return mediumIn;
    };
    gate->driveOf = [](const std::string& p) { return p.substr(0, p.find('/', 7)); };
    ScriptedNotifier n;
    int beeps = 0, ready = 0;
    auto beep = [&] { ++beeps; };

    // A fixed (or stalled network) folder is never touched.
    EXPECT_TRUE(gate->EnsureDriveReady("/home/u/docs", n, nullptr, beep));
    EXPECT_EQ(reads, 0);

    // Removable without a medium: asked (text with the drive), Cancel.
    EXPECT_FALSE(gate->EnsureDriveReady(
        "/media/cd/dir", n, [&] { ++ready; }, beep));
    ASSERT_EQ(n.asked.size(), 1u);
    EXPECT_NE(n.asked[0].find("/media/cd is not accessible."), std::string::npos);
    // The same drive again: only a beep.
    EXPECT_FALSE(gate->EnsureDriveReady("/media/cd/other", n, nullptr, beep));
    EXPECT_EQ(n.asked.size(), 1u);
    EXPECT_EQ(beeps, 1);
    // Another drive is asked about; a successful check of any drive clears the memory.
    EXPECT_FALSE(gate->EnsureDriveReady("/media/usb/x", n, nullptr, beep));
    EXPECT_EQ(n.asked.size(), 2u);
    EXPECT_TRUE(gate->EnsureDriveReady("/home/u", n, nullptr, beep));
    // Retry with the medium put in meanwhile: the caller hears that it is ready.
    n.answers = {NoticeAnswer::Retry};
    n.beforeAnswer = [&] { mediumIn = true; };
    EXPECT_FALSE(gate->EnsureDriveReady(
        "/media/cd/dir", n, [&] { ++ready; }, beep));
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(gate->EnsureDriveReady("/media/cd/dir", n, nullptr, beep));
    EXPECT_EQ(beeps, 1);
}
