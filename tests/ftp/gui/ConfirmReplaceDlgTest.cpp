// The Confirm File Replace dialog under a display: its three forms (download, upload, a folder
// in the way) with the right buttons pressable, sizes with commas, times without seconds, and
// Escape answering Cancel. With ORV_FTP_SHOTS set to a folder, each form leaves a screenshot of
// the screen there.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>

#include "common/Process.h"
#include "tests/ftp/gui/FtpGuiTestSupport.h"
#include "ftp/gui/ConfirmReplaceDlg.h"

using namespace orv::ftp;
using namespace orv::ftp::gui;
namespace fs = std::filesystem;
using namespace orv::ftp::gui::test;

namespace {

std::string Label(wxDialog& dlg, const char* name) {
    return XRCCTRL(dlg, name, wxStaticText)->GetLabel().utf8_string();
}

ReplaceQuestion Question() {
    ReplaceQuestion q;
    q.existingPath = "/home/anna/Downloads/report.txt";
    q.existingSize = 5000000000ull;
    q.existingModified = 1589710845;  // 45 seconds past the minute
    q.incomingPath = "/pub/report.txt";
    q.incomingSize = 1234;
    q.incomingModified = 0;  // the server gave no time
    return q;
}

TEST(FtpConfirmReplaceDlg, ThreeFormsEnableTheirButtons) {
    const char* buttons[] = {"IDC_YES",         "IDC_YES_TO_ALL", "IDC_NO",     "IDC_NO_TO_ALL",
                             "IDC_AUTO_RENAME", "IDC_RENAME_ALL", "wxID_CANCEL"};
    const struct {
        const char* form;
        bool isUpload, renameOnly;
        const char* pressable;  // one letter a row of `buttons`
    } rows[] = {
        {"download", false, false, "yyyyyyy"},
        {"upload", true, false, "yyyynny"},
        {"folder in the way", false, true, "nnnnyyy"},
    };
    for (const auto& row : rows) {
        ReplaceQuestion q = Question();
        q.isUpload = row.isUpload;
        q.renameOnly = q.existingIsFolder = row.renameOnly;
        auto* dlg = new CFtpConfirmReplaceDlg(nullptr, q);
        for (size_t i = 0; i < std::size(buttons); ++i) {
            wxWindow* b = dlg->FindWindow(i + 1 == std::size(buttons) ? wxID_CANCEL : XRCID(buttons[i]));
            ASSERT_NE(b, nullptr) << buttons[i];
            EXPECT_EQ(b->IsEnabled(), row.pressable[i] == 'y') << row.form << " " << buttons[i];
            EXPECT_TRUE(b->IsShown()) << buttons[i];
        }
        // Resume is never offered.
        EXPECT_FALSE(XRCCTRL(*dlg, "IDC_RESUME", wxButton)->IsShown());
        EXPECT_FALSE(XRCCTRL(*dlg, "IDC_RESUME_ALL", wxButton)->IsShown());
        EXPECT_EQ(Label(*dlg, "IDC_HEADING"), "The file '/home/anna/Downloads/report.txt' already exists.");
        EXPECT_EQ(Label(*dlg, "IDC_SIZE_EXISTING"), row.renameOnly ? "folder" : "5,000,000,000 bytes");
        EXPECT_EQ(Label(*dlg, "IDC_SIZE_INCOMING"), "1,234 bytes");
        const std::string time = Label(*dlg, "IDC_TIME_EXISTING");
        EXPECT_EQ(time, ReplaceTimeText(q.existingModified));
        EXPECT_EQ(time.rfind("modified on ", 0), 0u);
        EXPECT_EQ(time.find(":45"), std::string::npos) << time;  // no seconds
        EXPECT_EQ(Label(*dlg, "IDC_TIME_INCOMING"), "");
        dlg->Show();
        Shot(std::string("confirm-replace-") + (row.isUpload ? "upload" : row.renameOnly ? "folder" : "download"));
        dlg->Destroy();
        Pump();
    }
}

TEST(FtpConfirmReplaceDlg, EscapeAnswersCancelAndButtonsAnswerTheirIds) {
    // The keys go to the dialog itself, not through the X server: the screen is shared with other
    // tests' windows, and a key sent there may land in one of them. Escape goes through the
    // dialog's key hook; Enter presses the default button, which is what the toolkit does with it.
    const struct {
        int key;
        int32_t answer;
    } rows[] = {{WXK_ESCAPE, REPLACE_CANCEL}, {WXK_RETURN, REPLACE_YES}};
    for (const auto& row : rows) {
        CFtpConfirmReplaceDlg dlg(nullptr, Question());
        int ticks = 0;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!dlg.IsModal()) return;
            if (++ticks > 50) {
                dlg.EndModal(-7);  // never hang the run
                return;
            }
            if (row.key == WXK_ESCAPE) {
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                key.m_keyCode = WXK_ESCAPE;
                key.SetEventObject(&dlg);
                dlg.GetEventHandler()->ProcessEvent(key);
            } else if (wxWindow* def = dlg.GetDefaultItem()) {
                wxCommandEvent click(wxEVT_BUTTON, def->GetId());
                click.SetEventObject(def);
                def->GetEventHandler()->ProcessEvent(click);
            }
        });
        timer.Start(100);
        EXPECT_EQ(dlg.Ask(), row.answer) << row.key;
        timer.Stop();
        EXPECT_LE(ticks, 50) << "the dialog did not take the key";
    }
}

}  // namespace
