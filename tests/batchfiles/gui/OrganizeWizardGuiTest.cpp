// The Organize wizard in a real window, driven as a user does (target and pattern typed, Next,
// Organize): a run that moved every file closes, a run with failed moves stays open on its
// report, a run refused for a name leading out of the target says so and moves nothing.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/wizard.h>
#include <wx/xrc/xmlres.h>

#include "batch/files/gui/BatchFileDialogs.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

void Click(wxWindow* parent, wxWindowID id) {
    wxWindow* button = parent->FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
}

// What the user saw once the run had ended.
struct Seen {
    bool openAfterRun = false;
    std::vector<std::string> rows;      // the report's rows
    std::vector<std::string> messages;  // message boxes, each answered with OK
};

Seen Organize(const std::vector<std::string>& files, const fs::path& target, const std::string& pattern) {
    Seen seen;
    struct Messages : wxModalDialogHook {
        std::vector<std::string>* out = nullptr;
        int Enter(wxDialog* dialog) override {
            auto* box = dynamic_cast<wxMessageDialog*>(dialog);
            if (!box) return wxID_NONE;  // the wizard itself
            out->push_back(box->GetMessage().utf8_string());
            return wxID_OK;
        }
        void Exit(wxDialog*) override {}
    } messages;
    messages.out = &seen.messages;
    messages.Register();
    int stage = 0, ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxWizard* wizard = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* z = dynamic_cast<wxWizard*>(w); z && z->IsModal()) wizard = z;
        if (!wizard) {
            if (stage == 2) timer.Stop();  // it closed by itself after the run
            return;
        }
        if (++ticks > 1500) {  // 30 s
            ADD_FAILURE() << "the run did not end";
            wizard->EndModal(wxID_CANCEL);
            return;
        }
        switch (stage) {
        case 0:
            XRCCTRL(*wizard, "IDC_TARGET_FOLDER", wxTextCtrl)->ChangeValue(wxString::FromUTF8(target.string()));
            XRCCTRL(*wizard, "IDC_SUB_NAME", wxRadioButton)->SetValue(true);
            XRCCTRL(*wizard, "IDC_SUB_FOLDER", wxTextCtrl)->ChangeValue(wxString());
            XRCCTRL(*wizard, "IDC_PATTERN", wxComboBox)->SetValue(wxString::FromUTF8(pattern));
            Click(wizard, wxID_FORWARD);  // Next
            stage = 1;
            break;
        case 1:
            Click(wizard, wxID_FORWARD);  // Organize
            stage = 2;
            break;
        case 2: {
            if (!XRCCTRL(*wizard, "IDC_TEST", wxButton)->IsEnabled()) break;  // still running
            seen.openAfterRun = true;
            auto* list = XRCCTRL(*wizard, "IDC_STATUS_LIST", wxListCtrl);
            for (long r = 0; r < list->GetItemCount(); ++r) seen.rows.push_back(list->GetItemText(r).utf8_string());
            timer.Stop();
            Click(wizard, wxID_CANCEL);
            break;
        }
        }
    });
    timer.Start(20);
    orv::batch::gui::RunOrganizeWizard(nullptr, files);
    timer.Stop();
    messages.Unregister();
    return seen;
}

TEST(OrganizeWizardGui, TheReportStaysWhenAMoveFailed) {
    orv::test::ScratchDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "target");
    std::vector<std::string> files;
    for (const char* name : {"a.jpg", "b.jpg"}) {
        orv::test::WriteFile(dir / "src" / name, name);
        files.push_back((dir / "src" / name).string());
    }

    // The folder cannot be made (a file has its name): both moves fail, the report stays.
    orv::test::WriteFile(dir / "target" / "photos", "in the way");
    Seen failed = Organize(files, dir / "target", "photos\\<File Name>");
    EXPECT_TRUE(failed.openAfterRun) << "the wizard closed over its failures";
    ASSERT_EQ(failed.rows.size(), 4u);
    EXPECT_EQ(failed.rows[0], "Failed rename " + files[0]);
    EXPECT_TRUE(failed.messages.empty());
    EXPECT_TRUE(fs::exists(files[0]) && fs::exists(files[1]));

    // A name that leads out of the target: said, nothing moved, the wizard stays.
    Seen refused = Organize(files, dir / "target", "\\photos\\<File Name>");
    EXPECT_TRUE(refused.openAfterRun);
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_NE(refused.messages[0].find("No file was moved"), std::string::npos) << refused.messages[0];
    EXPECT_NE(refused.messages[0].find("\"/photos/a.jpg\""), std::string::npos) << refused.messages[0];
    EXPECT_TRUE(refused.rows.empty());
    EXPECT_TRUE(fs::exists(files[0]) && fs::exists(files[1]));
    EXPECT_FALSE(fs::exists("/photos/a.jpg"));

    // With the way free every file moves and the wizard closes by itself.
    fs::remove(dir / "target" / "photos");
    Seen moved = Organize(files, dir / "target", "photos\\<File Name>");
    EXPECT_FALSE(moved.openAfterRun);
    EXPECT_EQ(orv::test::ReadFile(dir / "target" / "photos" / "a.jpg"), "a.jpg");
    EXPECT_EQ(orv::test::ReadFile(dir / "target" / "photos" / "b.jpg"), "b.jpg");
}

}  // namespace
