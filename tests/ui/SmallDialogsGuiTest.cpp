// The small dialogs in real modal runs: their resources, presets, answers and refusals.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <vector>

#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"
#include "ui/SmallDialogs.h"

using namespace orv::ui;
namespace fs = std::filesystem;

namespace {

// Runs each small dialog through a real ShowModal() and checks what it shows, what it returns and
// what it leaves in its members. RunModal feeds a list of steps into the dialog's own event loop,
// and Click presses a button from within such a step. Steps copy control values into locals of the
// test, which are compared once the modal run is over. Message boxes and file pickers are replaced
// by hooks, so no second modal window waits for a user. The start folder checks need no modal run
// at all.
struct SmallDialogs : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(wxTheApp);
        frame = new wxFrame(nullptr, wxID_ANY, "dialogs");
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    wxFrame* frame = nullptr;
};

// Runs the dialog modally; `steps` run one after another while it is shown (each after the
// events of the one before), the last of them ends it.
int RunModal(wxDialog& dlg, std::vector<std::function<void()>> steps) {
    // The callbacks outlive the statement that queues them, so the steps are held by a shared
    // pointer that each of them can reach.
    auto queue = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    // The function captures the pointer that owns it, which is a reference cycle; emptying it
    // after the modal run lets both be freed.
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [queue, next](size_t i) {
        // The last step queues a successor too, and this test ends the chain there.
        if (i >= queue->size()) return;
        (*queue)[i]();
        // Queued only after the step has returned, so events the step itself posted come first.
        wxTheApp->CallAfter([next, i] { (*next)(i + 1); });
    };
    // ShowModal() blocks until the dialog ends, so the first step has to be queued before it and
    // runs inside its loop.
    wxTheApp->CallAfter([next] { (*next)(0); });
    int rc = dlg.ShowModal();
    *next = nullptr;
    return rc;
}

// Sends the button's command event straight to the button; command events travel up to the parent,
// so the dialog's handlers see it. The handlers have run when this returns.
void Click(wxWindow& dlg, wxWindowID id) {
    wxWindow* button = dlg.FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent ev(wxEVT_BUTTON, id);
    ev.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(ev);
}

TEST_F(SmallDialogs, EveryResourceLoads) {
    InitSmallDialogResources();
    // Every dialog the resource file holds.
    const std::string xrc = orv::test::ReadFile(orv::test::SourceDir() / "resources/Orvix/smalldialogs.xrc");
    // Names are taken from the raw text, so a dialog counts only when class and name stand in
    // exactly this order and spacing.
    const std::regex dialog("<object class=\"wxDialog\" name=\"([^\"]+)\"");
    int count = 0;
    for (std::sregex_iterator it(xrc.begin(), xrc.end(), dialog), end; it != end; ++it, ++count) {
        wxDialog dlg;
        EXPECT_TRUE(wxXmlResource::Get()->LoadDialog(&dlg, frame, (*it)[1].str())) << (*it)[1].str();
    }
    // Without this count a pattern that matched nothing would let the loop pass with no dialog
    // loaded.
    EXPECT_EQ(count, 4);
}

TEST_F(SmallDialogs, MultiVolumeOptions) {
    CMultiVolumeDlg dlg(frame, "/media/usb");
    // Checked before the modal run, so the constructor itself must put the folder into the text.
    EXPECT_EQ(dlg.m_strMessage.utf8_string(),
              "Orvella will create a Multi-Volume ZIP file on /media/usb using the following options:");
    bool keepSelected = false, formatEnabled = false;
    int rc = RunModal(dlg, {[&] {
                                keepSelected = XRCCTRL(dlg, "IDC_KEEP_FILES", wxRadioButton)->GetValue();
                                formatEnabled = XRCCTRL(dlg, "IDC_FORMAT_DISK", wxRadioButton)->IsEnabled();
                                // SetValue() sends no radio button event, so the choice has to be
                                // read from the control when OK is pressed.
                                XRCCTRL(dlg, "IDC_DELETE_FILES", wxRadioButton)->SetValue(true);
                            },
                            [&] { Click(dlg, wxID_OK); }});
    EXPECT_TRUE(keepSelected);
    EXPECT_TRUE(formatEnabled);
    EXPECT_EQ(rc, wxID_OK);
    EXPECT_EQ(dlg.m_nDiskChoice, CMultiVolumeDlg::kDeleteFiles);

    CMultiVolumeDlg cancelled(frame, "/media/usb");
    EXPECT_EQ(RunModal(cancelled, {[&] { Click(cancelled, wxID_CANCEL); }}), wxID_CANCEL);
    // Cancel leaves the preset choice in the member.
    EXPECT_EQ(cancelled.m_nDiskChoice, CMultiVolumeDlg::kKeepFiles);
}

TEST_F(SmallDialogs, EnterFilePathRefusesEmptyAndRemembersTheBrowseFolder) {
    // A new profile holds no remembered folder, which is why the first browse below starts at an
    // empty path.
    plat::SetAppProfile(std::make_unique<plat::Profile>());
    std::vector<wxString> messages;
    std::vector<std::filesystem::path> startFolders;
    // Stands in for the message box and the file picker and records each call; a real one would
    // stop the steps until somebody answered it.
    auto make = [&](CEnterFilePathDlg& dlg) {
        dlg.showMessage = [&](wxWindow*, const wxString& text, long) { messages.push_back(text); };
        dlg.chooseFile = [&](wxWindow*, const std::filesystem::path& start) -> std::optional<std::string> {
            startFolders.push_back(start);
            return std::string("/srv/Photos/a.jpg");
        };
    };
    CEnterFilePathDlg dlg(frame);
    make(dlg);
    bool stayedOpen = false;
    wxString shown;
    // OK is pressed on the empty box first and must leave the dialog modal. Browse then fills in
    // the path, and the second OK ends the run.
    int rc = RunModal(
        dlg,
        {[&] { Click(dlg, wxID_OK); }, [&] { stayedOpen = dlg.IsModal(); }, [&] { Click(dlg, XRCID("IDC_BROWSE")); },
         [&] { shown = XRCCTRL(dlg, "IDC_PATH", wxTextCtrl)->GetValue(); }, [&] { Click(dlg, wxID_OK); }});
    EXPECT_TRUE(stayedOpen);
    // An ASSERT, because the next check indexes the list and must not run when it is empty.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].utf8_string(), "Please enter full path and file name.");
    EXPECT_EQ(rc, wxID_OK);
    EXPECT_EQ(shown.utf8_string(), "/srv/Photos/a.jpg");
    EXPECT_EQ(dlg.m_strPath, "/srv/Photos/a.jpg");
    EXPECT_EQ(plat::AppProfile().GetString("Reconnect", "Dir"), "/srv/Photos");

    // The next browse starts there; Cancel changes nothing.
    CEnterFilePathDlg again(frame);
    make(again);
    EXPECT_EQ(RunModal(again, {[&] { Click(again, XRCID("IDC_BROWSE")); }, [&] { Click(again, wxID_CANCEL); }}),
              wxID_CANCEL);
    ASSERT_EQ(startFolders.size(), 2u);
    EXPECT_EQ(startFolders[0], "");
    EXPECT_EQ(startFolders[1], "/srv/Photos");
    // Drops the remembered folder again so that later tests do not start from it.
    plat::SetAppProfile(std::make_unique<plat::Profile>());
}

TEST_F(SmallDialogs, FolderNameRefusesLineBreaksAndNul) {
    const struct {
        const char* name;
        wxString value;
        bool accepted;
    } rows[] = {
        {"plain name", "New Folder", true},
        {"4,000 characters (no 260 cap; changed)", wxString('x', 4000), true},
        {"only blanks", "   ", true},
        {"non-Latin", wxString::FromUTF8("Фото 写真"), true},
        {"CR LF and a second command", "x\r\nDELE y", false},
        {"LF alone", "a\nb", false},
    };
    for (const auto& row : rows) {
        CFolderNameDlg dlg(frame);
        std::vector<wxString> messages;
        dlg.showMessage = [&](wxWindow*, const wxString& text, long) { messages.push_back(text); };
        dlg.m_strCaption = "Create Folder";
        dlg.m_strPrompt = "Name of the new folder:";
        wxString title, prompt;
        // A value with a line break cannot be typed into a one-line box: it arrives by paste.
        int rc = RunModal(dlg, {[&] {
                                    title = dlg.GetTitle();
                                    prompt = XRCCTRL(dlg, "IDC_PROMPT", wxStaticText)->GetLabel();
                                    // ChangeValue() sets the text without a text event, unlike
                                    // SetValue().
                                    XRCCTRL(dlg, "IDC_VALUE", wxTextCtrl)->ChangeValue(row.value);
                                },
                                [&] { Click(dlg, wxID_OK); },
                                [&] {
                                    // A refused name leaves the dialog open, so this step ends the
                                    // run with Cancel. After an accepted name the dialog is no
                                    // longer modal and nothing is pressed.
                                    if (dlg.IsModal()) Click(dlg, wxID_CANCEL);
                                }});
        EXPECT_EQ(title, "Create Folder") << row.name;
        EXPECT_EQ(prompt, "Name of the new folder:") << row.name;
        if (row.accepted) {
            EXPECT_EQ(rc, wxID_OK) << row.name;
            EXPECT_EQ(dlg.m_strValue, row.value) << row.name;
            EXPECT_TRUE(messages.empty()) << row.name;
        } else {
            EXPECT_EQ(rc, wxID_CANCEL) << row.name;
            EXPECT_EQ(messages.size(), 1u) << row.name;
        }
    }
    // The edit box cuts text at a NUL, so the check is asked directly.
    EXPECT_FALSE(IsAcceptableFolderName(wxString("a") + wxUniChar(0) + "b"));
    // Without caption and prompt the dialog keeps its own; the start value is shown.
    CFolderNameDlg plain(frame);
    plain.m_strValue = "pub";
    wxString title, prompt, value;
    RunModal(plain, {[&] {
                 title = plain.GetTitle();
                 prompt = XRCCTRL(plain, "IDC_PROMPT", wxStaticText)->GetLabel();
                 value = XRCCTRL(plain, "IDC_VALUE", wxTextCtrl)->GetValue();
                 Click(plain, wxID_CANCEL);
             }});
    EXPECT_EQ(title, "Get Folder Name");
    EXPECT_EQ(prompt, "Folder name:");
    EXPECT_EQ(value, "pub");
}

TEST_F(SmallDialogs, PhotoCdSize) {
    CPhotoCdSizeDlg dlg(frame);
    wxString shown;
    unsigned count = 0;
    EXPECT_EQ(RunModal(dlg, {[&] {
                           auto* choice = XRCCTRL(dlg, "IDC_SIZE", wxChoice);
                           count = choice->GetCount();
                           shown = choice->GetStringSelection();
                           Click(dlg, wxID_OK);
                       }}),
              wxID_OK);
    // The entry at index 3 of the seven is the preset, and its label begins with a blank.
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(shown, " 512 x 768");
    EXPECT_EQ(dlg.m_nSize, 3);

    // Index 0 is a real answer, to be told apart from the -1 that stands for Cancel below.
    CPhotoCdSizeDlg smallest(frame);
    RunModal(smallest,
             {[&] { XRCCTRL(smallest, "IDC_SIZE", wxChoice)->SetSelection(0); }, [&] { Click(smallest, wxID_OK); }});
    EXPECT_EQ(smallest.m_nSize, 0);

    // AskPhotoCdSize() makes its own dialog, so the test has no variable for it and searches the
    // top-level windows. The two dialogs above still exist, and the IsModal() check passes over
    // them.
    wxTheApp->CallAfter([] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<CPhotoCdSizeDlg*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(AskPhotoCdSize(frame), -1);
}

TEST_F(SmallDialogs, FolderBrowserStartFolder) {
    orv::test::ScratchDir dir;
    fs::create_directories(dir / "a" / "b");
    orv::test::WriteFile(dir / "a" / "file.txt", "x");
    // For the missing folder neither "gone" nor "deeper" exists, so the search climbs two levels
    // to "a".
    const struct {
        const char* name;
        fs::path given, start;
    } rows[] = {
        {"a folder", dir / "a" / "b", dir / "a" / "b"},
        {"a file opens its folder", dir / "a" / "file.txt", dir / "a"},
        {"a missing folder opens the nearest one above", dir / "a" / "gone" / "deeper", dir / "a"},
        {"empty: the current folder", fs::path(), fs::current_path()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CSimpleFolderBrowser(false, row.given, frame).StartFolder(), row.start) << row.name;

    // Two pickers keep their own start folders.
    CSimpleFolderBrowser first(false, dir / "a", frame), second(true, dir / "a" / "b", frame);
    // Asked after the second picker was built, so a start folder shared between them would show
    // here.
    EXPECT_EQ(first.StartFolder(), dir / "a");
    EXPECT_EQ(second.StartFolder(), dir / "a" / "b");
}

}  // namespace
