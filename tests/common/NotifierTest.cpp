#include "common/Notifier.h"

#include <gtest/gtest.h>

namespace {

struct Recording : orv::Notifier {
    std::vector<std::string> shown;
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    orv::NoticeAnswer Ask(orv::NoticeKind, const std::string&, orv::NoticeButtons, orv::NoticeAnswer,
                          const std::string&) override {
        return orv::NoticeAnswer::Yes;
    }
    std::optional<std::string> AskPassword(const std::string&, const std::string&) override { return "pw"; }
};

}  // namespace

TEST(Notifier, ConsoleTakesDefaultsAndInstalledOneAnswers) {
    orv::SetNotifier(nullptr);
    EXPECT_EQ(orv::GetNotifier().Ask(orv::NoticeKind::Question, "Overwrite?", orv::NoticeButtons::YesNo,
                                     orv::NoticeAnswer::No),
              orv::NoticeAnswer::No);
    EXPECT_FALSE(orv::GetNotifier().AskPassword("Password"));
    Recording r;
    orv::SetNotifier(&r);
    orv::NotifyError("disk full");
    EXPECT_EQ(r.shown, std::vector<std::string>{"disk full"});
    EXPECT_EQ(orv::GetNotifier().AskPassword("p"), "pw");
    orv::SetNotifier(nullptr);
}
