// The file batch tools' dialogs under a display: their Help buttons open their own pages of the
// help book beside the program, and the Rename Files dialog says what each control does.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/wizard.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "batch/files/gui/BatchFileDialogs.h"
#include "common/ResourceText.h"
#include "common/gui/HelpPages.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestSupport.h"

namespace {

// The help pages opened while it lives.
struct OpenedPages {
    std::vector<std::string> names;
    OpenedPages() {
        orv::SetHelpOpenerForTest([this](const std::filesystem::path& page) { names.push_back(page.filename()); });
    }
    ~OpenedPages() { orv::SetHelpOpenerForTest(nullptr); }
};

// Runs `show` (which returns when its modal window has closed) while `steps` act on that window,
// found among the top-level windows once it is modal.
void WhileShown(const std::function<void()>& show, std::vector<std::function<void(wxDialog&)>> steps) {
    orv::test::AnswerModal<wxDialog> answer(std::move(steps));
    show();
    EXPECT_EQ(answer.StepsRun(), 2u);
}

}  // namespace

// Help in Rename Files and Change File Properties opens each one's topic and leaves the dialog
// open; the Organize wizard's Help names the page shown (options, then status).
TEST(BatchFileDialogs, HelpButtonsOpenTheirTopics) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "a.txt", "a");
    const std::vector<std::string> files{(dir / "a.txt").string()};
    OpenedPages pages;
    auto help = [](wxDialog& d) {
        ASSERT_NE(d.FindWindow(wxID_HELP), nullptr) << d.GetTitle();
        orv::test::ClickButton(d, wxID_HELP);
        EXPECT_TRUE(d.IsShown());
    };
    auto close = [](wxDialog& d) { d.EndModal(wxID_CANCEL); };
    WhileShown([&] { orv::batch::gui::RunRenameFilesDialog(nullptr, files); }, {help, close});
    WhileShown([&] { orv::batch::gui::RunChangeFilePropsDialog(nullptr, files); }, {help, close});
    // The wizard: Help on the options page, then on the status page.
    orv::test::AnswerModal<wxWizard> answer({[](wxWizard& w) {
                                                 orv::test::ClickButton(w, wxID_HELP);
                                                 ASSERT_TRUE(w.GetCurrentPage() && w.GetCurrentPage()->GetNext());
                                                 w.ShowPage(w.GetCurrentPage()->GetNext());
                                             },
                                             [](wxWizard& w) { orv::test::ClickButton(w, wxID_HELP); },
                                             [](wxWizard& w) { w.EndModal(wxID_CANCEL); }});
    orv::batch::gui::RunOrganizeWizard(nullptr, files);
    EXPECT_EQ(answer.StepsRun(), 3u);
    EXPECT_EQ(pages.names, (std::vector<std::string>{"102.html", "3987.html", "30316.html", "30317.html"}));
}

// Every working control of Rename Files has its "What's This?" text; Cancel and Help have none.
TEST(BatchFileDialogs, RenameFilesSaysWhatEachControlDoes) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "a.txt", "a");
    const std::vector<std::string> files{(dir / "a.txt").string()};
    auto check = [](wxDialog& d) {
        for (const char* name :
             {"IDC_NAME_MASK_EDIT", "IDC_EXT_MASK_EDIT", "IDC_NAME_CODES", "IDC_EXT_CODES", "IDC_DIGITS", "IDC_START",
              "IDC_CREATE_UNDO", "IDC_FILE_LIST", "IDC_PREVIEW", "IDC_LOAD_UNDO", "IDC_APPLY"}) {
            wxWindow* w = d.FindWindow(name);
            ASSERT_NE(w, nullptr) << name;
            EXPECT_GT(w->GetHelpText().length(), 20u) << name;
        }
        for (int id : {wxID_CANCEL, wxID_HELP}) EXPECT_TRUE(d.FindWindow(id)->GetHelpText().empty()) << id;
    };
    WhileShown([&] { orv::batch::gui::RunRenameFilesDialog(nullptr, files); },
               {check, [](wxDialog& d) { d.EndModal(wxID_CANCEL); }});
}
