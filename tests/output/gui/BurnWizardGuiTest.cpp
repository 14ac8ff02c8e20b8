// The Burn wizard's wait for a disc on the page's own timers: a drive that becomes ready while the
// page waits is taken at the next look, and a drive that never does gets the retry question after
// the seventh look. The drive is a file-backed one whose folder does not exist until the test
// makes it.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/wizard.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/gui/HelpPages.h"
#include "output/gui/BurnWizard.h"
#include "platform/profile/Profile.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::output::gui;
using Clock = std::chrono::steady_clock;

// What the Status page shows.
std::string ProgressText(wxWizard& w) {
    auto* text = dynamic_cast<wxStaticText*>(w.FindWindow(XRCID("IDC_BURN_PROGRESS_TEXT")));
    return text ? text->GetLabel().utf8_string() : std::string();
}
std::vector<std::string> StatusLines(wxWizard& w) {
    std::vector<std::string> lines;
    if (auto* list = dynamic_cast<wxListCtrl*>(w.FindWindow(XRCID("IDC_BURN_STATUS"))))
        for (long i = 0; i < list->GetItemCount(); ++i) lines.push_back(list->GetItemText(i).utf8_string());
    return lines;
}
bool HasLine(wxWizard& w, const std::string& line) {
    const std::vector<std::string> lines = StatusLines(w);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Steps over the modal wizard, each asked on every tick until it says it is done; every tick
// also notes the progress text when it changed. Past the time limit the wizard is closed.
class Script : public wxTimer {
public:
    Script(std::vector<std::function<bool(wxWizard&)>> steps, std::chrono::seconds limit)
        : steps_(std::move(steps)), until_(Clock::now() + limit) {
        Start(20);
    }
    ~Script() override { Stop(); }
    size_t StepsDone() const { return next_; }
    void Note(const std::string& text) {
        if (texts.empty() || texts.back() != text) texts.push_back(text);
    }
    // Notes the progress text at each tick of the page's timers too, before the tick runs: no
    // text is missed when the machine is slow.
    bool WatchPageTimers(wxWizard& w) {
        w.GetCurrentPage()->Bind(wxEVT_TIMER, [this, &w](wxTimerEvent& e) {
            Note(ProgressText(w));
            e.Skip();
        });
        return true;
    }
    // The progress texts in the order shown, each once in a row.
    std::vector<std::string> texts;

    void Notify() override {
        for (wxWindow* win : wxTopLevelWindows) {
            auto* w = dynamic_cast<wxWizard*>(win);
            if (!w || !w->IsModal()) continue;
            const std::string text = ProgressText(*w);
            Note(text);
            if (Clock::now() > until_) {
                ADD_FAILURE() << "timed out at step " << next_ << ", progress text \"" << text << "\"";
                Stop();
                w->EndModal(wxID_CANCEL);
            } else if (next_ < steps_.size() && steps_[next_](*w)) {
                ++next_;
            }
            return;
        }
    }

private:
    std::vector<std::function<bool(wxWizard&)>> steps_;
    Clock::time_point until_;
    size_t next_ = 0;
};

// Answers the wizard's "retry?" question in turn and notes the progress text shown before it.
class RetryAnswers : public wxModalDialogHook {
public:
    RetryAnswers(std::vector<int> answers, const Script& script) : answers_(std::move(answers)), script_(script) {
        Register();
    }
    ~RetryAnswers() override { Unregister(); }
    std::vector<std::string> textBefore;

protected:
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box) return wxID_NONE;
        EXPECT_EQ(box->GetMessage().utf8_string(), "Device isn't ready.  Do you want to retry?");
        textBefore.push_back(script_.texts.empty() ? std::string() : script_.texts.back());
        if (asked_ >= answers_.size()) return wxID_NO;
        return answers_[asked_++];
    }
    void Exit(wxDialog*) override {}

private:
    std::vector<int> answers_;
    const Script& script_;
    size_t asked_ = 0;
};

std::string Waiting(int n) { return "Waiting for the disc... (" + std::to_string(n) + " of 7)"; }

struct BurnSetup {
    orv::test::ScratchDir dir;
    plat::Profile profile;
    std::filesystem::path image = dir / "later" / "disc.iso";
    BurnSetup() {
        orv::test::WriteFile(dir / "a.txt", "some text\n");
        profile.WriteStringList("CD", "Drive Addresses", {"stdio:" + image.string()});
        profile.WriteInt("CD", "Verify", 0);
    }
};

bool Next(wxWizard& w) {
    orv::test::ClickButton(w, wxID_FORWARD);
    return true;
}

TEST(BurnWizardGui, ADiscThatBecomesReadyIsTakenAtTheNextLook) {
    wxFrame frame(nullptr, wxID_ANY, "owner");
    BurnSetup s;
    Clock::time_point waitSeen, writtenSeen;
    Script script({
                      Next,
                      Next,  // Burn
                      [&](wxWizard& w) {
                          if (ProgressText(w) != Waiting(1)) return false;
                          // The drive is ready from now on; the page sees it at its next look.
                          waitSeen = Clock::now();
                          std::filesystem::create_directory(s.image.parent_path());
                          return true;
                      },
                      [&](wxWizard& w) {
                          if (!HasLine(w, "Burn Operation Completed.")) return false;
                          writtenSeen = Clock::now();
                          return true;
                      },
                      [](wxWizard& w) {
                          w.EndModal(wxID_CANCEL);
                          return true;
                      },
                  },
                  std::chrono::seconds(40));
    EXPECT_TRUE(RunBurnWizard(&frame, s.profile, {s.dir / "a.txt"}));
    ASSERT_EQ(script.StepsDone(), 5u);
    EXPECT_GE(writtenSeen - waitSeen, std::chrono::milliseconds(5500)) << "the page looks again after six seconds";
    EXPECT_EQ(std::count(script.texts.begin(), script.texts.end(), Waiting(2)), 0) << "the first look again took it";
    std::error_code ec;
    EXPECT_GT(std::filesystem::file_size(s.image, ec), 0u) << "the disc was written";
}

TEST(BurnWizardGui, ADriveNeverReadyIsAskedAboutAfterSevenLooks) {
    wxFrame frame(nullptr, wxID_ANY, "owner");
    BurnSetup s;
    SetBurnMediumWaitForTest(150);
    std::vector<std::string> pages;
    orv::SetHelpOpenerForTest([&](const std::filesystem::path& page) { pages.push_back(page.filename()); });
    Script script({
                      Next,
                      Next,  // Burn
                      [&script](wxWizard& w) { return script.WatchPageTimers(w); },
                      [](wxWizard& w) { return HasLine(w, "Device or Disc is not ready."); },
                      [](wxWizard& w) {
                          wxWindow* help = w.FindWindow(wxID_HELP);
                          EXPECT_TRUE(help && help->IsEnabled()) << "Help is offered on the Status page";
                          orv::test::ClickButton(w, wxID_HELP);
                          return true;
                      },
                      [](wxWizard& w) {
                          w.EndModal(wxID_CANCEL);
                          return true;
                      },
                  },
                  std::chrono::seconds(40));
    // Yes waits seven looks more; No gives up the wait for the summary and the write's own wait
    // ends the run.
    RetryAnswers answers({wxID_YES, wxID_NO}, script);
    EXPECT_TRUE(RunBurnWizard(&frame, s.profile, {s.dir / "a.txt"}));
    SetBurnMediumWaitForTest(0);
    orv::SetHelpOpenerForTest(nullptr);
    ASSERT_EQ(script.StepsDone(), 6u);

    std::vector<std::string> waits;
    for (const std::string& t : script.texts)
        if (t.rfind("Waiting", 0) == 0) waits.push_back(t);
    std::vector<std::string> expected;
    for (int round = 0; round < 3; ++round)
        for (int n = 1; n <= 7; ++n) expected.push_back(Waiting(n));
    EXPECT_EQ(waits, expected);
    EXPECT_EQ(answers.textBefore, (std::vector<std::string>{Waiting(7), Waiting(7)}));
    EXPECT_FALSE(std::filesystem::exists(s.image));
    EXPECT_EQ(pages, std::vector<std::string>{"30320.html"}) << "Help on the Status page opens its own page";
}

}  // namespace
