// The preference sheet in a real window over a temporary settings file: a page never shown stores
// nothing, a page with a bad entry cannot be left and OK keeps the sheet open on it, the buttons
// that act at once survive Cancel, and "Add" appends the chosen extensions in display order.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <memory>

#include "common/Process.h"
#include "filelist/MarkedFiles.h"
#include "tests/ui/PrefTestHost.h"
#include "ui/PreferenceSheet.h"

using namespace orv;
using namespace orv::prefs;
using orv::prefs::fake::Fixture;

namespace {

struct Sheet : ::testing::Test {
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "prefs");
        frame->Show();
        sheet = std::make_unique<CPreferenceSheet>(frame, "Preference", f.env);
        sheet->showMessage = [this](const wxString& text) { messages.push_back(text.utf8_string()); };
        sheet->AddStandardPages(nullptr, nullptr, {}, {});
        sheet->LayoutDialog();
        sheet->Show();
        wxTheApp->ProcessPendingEvents();
    }
    void TearDown() override {
        sheet.reset();
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    // Shows the page of a caption as a click in the tree does; false when the sheet refused.
    bool Select(const wxString& caption) {
        CPrefPage* page = sheet->FindPage(caption);
        EXPECT_NE(page, nullptr) << caption;
        const int index = sheet->BookCtrl()->FindPage(page);
        sheet->BookCtrl()->SetSelection(index);
        wxTheApp->ProcessPendingEvents();
        return sheet->BookCtrl()->GetSelection() == index;
    }
    template <class T>
    T* Field(const wxString& caption, const char* name) {
        CPrefPage* page = sheet->FindPage(caption);
        T* w = page ? dynamic_cast<T*>(page->Field(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Press(const wxString& caption, const char* name) {
        auto* button = Field<wxButton>(caption, name);
        ASSERT_NE(button, nullptr);
        wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
        ev.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(ev);
    }

    Fixture f;
    wxFrame* frame = nullptr;
    std::unique_ptr<CPreferenceSheet> sheet;
    std::vector<std::string> messages;
};

TEST_F(Sheet, TreeHoldsThePagesAndOkStoresOnlyThePagesShown) {
    auto* book = sheet->BookCtrl();
    ASSERT_EQ(book->GetPageCount(), 10u);  // the editor's page comes from the text editor
    EXPECT_EQ(book->GetPageText(0), "General");
    EXPECT_EQ(book->GetPageText(1), "View Windows");
    EXPECT_EQ(book->GetPageText(9), "Transfer");

    f.options.previewSizeLimit = 1234;
    ASSERT_TRUE(sheet->CheckAndStore());
    plat::Profile first(f.iniPath);
    EXPECT_TRUE(first.HasValue("Options", "One Instance"));  // the first page is shown
    EXPECT_FALSE(first.HasValue("Default", "view size"));
    EXPECT_FALSE(first.HasValue("FTP", "Silent"));
    EXPECT_EQ(f.options.previewSizeLimit, 1234);

    ASSERT_TRUE(Select("General::View Windows"));
    Field<wxCheckBox>("General::View Windows", "IDC_VIEW_LIMIT")->SetValue(true);
    Field<wxTextCtrl>("General::View Windows", "IDC_VIEW_SIZE")->ChangeValue("2");
    Field<wxChoice>("General::View Windows", "IDC_VIEW_UNIT")->SetSelection(2);
    ASSERT_TRUE(sheet->CheckAndStore());
    EXPECT_EQ(f.options.previewSizeLimit, 2000000);
    plat::Profile second(f.iniPath);
    EXPECT_EQ(second.GetInt("Default", "view size", 0), 2);
    EXPECT_EQ(second.GetInt("Default", "view unit", 0), 2);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Sheet, ABadEntryKeepsItsPageAndTheSheet) {
    ASSERT_TRUE(Select("General::View Windows"));
    Field<wxTextCtrl>("General::View Windows", "IDC_NUMBER_OF_VIEW")->ChangeValue("0");
    EXPECT_FALSE(Select("FTP"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Please enter an integer between 1 and 65535.");
    EXPECT_FALSE(sheet->CheckAndStore());
    EXPECT_FALSE(plat::Profile(f.iniPath).HasValue("Default", "number of view"));

    Field<wxTextCtrl>("General::View Windows", "IDC_NUMBER_OF_VIEW")->ChangeValue("65535");
    ASSERT_TRUE(Select("FTP"));
    Field<wxCheckBox>("FTP", "IDC_LOG")->SetValue(true);
    Field<wxTextCtrl>("FTP", "IDC_LOG_NAME")->ChangeValue("");
    messages.clear();
    EXPECT_FALSE(sheet->CheckAndStore());  // the sheet stays open and the page keeps its values
    EXPECT_FALSE(Select("General"));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Please enter log file name.");
    EXPECT_EQ(sheet->BookCtrl()->GetPageText(sheet->BookCtrl()->GetSelection()), "FTP");
    EXPECT_FALSE(plat::Profile(f.iniPath).HasValue("Default", "number of view"));
}

TEST_F(Sheet, OkSaysWhatCouldNotBeWrittenAndStaysOpen) {
    // The settings file's name is taken by a folder, the menu entries' folder by a file.
    std::filesystem::create_directories(f.iniPath / "in the way");
    std::filesystem::create_directories(f.dir / "data");
    orv::test::WriteFile(f.dir / "data" / "applications", "not a folder");
    Field<wxCheckBox>("General", "IDC_START_MENU")->SetValue(true);
    EXPECT_FALSE(sheet->CheckAndStore());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("The menu entry could not be made"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("The settings could not be saved"), std::string::npos) << messages[0];

    // Once both can be written, OK stores and closes.
    std::filesystem::remove_all(f.iniPath);
    std::filesystem::remove(f.dir / "data" / "applications");
    messages.clear();
    EXPECT_TRUE(sheet->CheckAndStore());
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_TRUE(plat::Profile(f.iniPath).HasValue("Options", "One Instance"));
    EXPECT_TRUE(HasProgramShortcut(ShortcutPlace::kStartMenu));
}

// An OK that cannot write the settings file leaves the program as it was (the tray icon, the
// options, the store in memory, the launchers) while the pages keep what was typed; another OK
// starts from there, and once the file can be written OK puts everything in effect.
TEST_F(Sheet, OkThatCannotWriteTheSettingsPutsNothingInEffect) {
    f.profile.WriteInt("Default", "view size", 7);
    std::filesystem::remove(f.iniPath);
    std::filesystem::create_directories(f.iniPath / "in the way");
    f.options.previewSizeLimit = 1234;
    Field<wxCheckBox>("General", "IDC_TRAY")->SetValue(true);
    // The desktop shortcut was there and is unticked; the menu and start-up entries are ticked.
    ASSERT_TRUE(CreateProgramShortcut(ShortcutPlace::kDesktop, "/usr/bin/true"));
    Field<wxCheckBox>("General", "IDC_DESKTOP")->SetValue(false);
    Field<wxCheckBox>("General", "IDC_START_MENU")->SetValue(true);
    Field<wxCheckBox>("General", "IDC_STARTUP")->SetValue(true);
    ASSERT_TRUE(Select("General::View Windows"));
    Field<wxCheckBox>("General::View Windows", "IDC_VIEW_LIMIT")->SetValue(true);
    Field<wxTextCtrl>("General::View Windows", "IDC_VIEW_SIZE")->ChangeValue("2");
    Field<wxChoice>("General::View Windows", "IDC_VIEW_UNIT")->SetSelection(2);
    for (int ok = 0; ok < 2; ++ok) {
        EXPECT_FALSE(sheet->CheckAndStore()) << ok;
        EXPECT_FALSE(f.host.tray) << ok;
        EXPECT_EQ(f.options.previewSizeLimit, 1234) << ok;
        EXPECT_EQ(f.profile.GetInt("Default", "view size", 0), 7) << ok;
        EXPECT_FALSE(f.profile.HasValue("Options", "One Instance")) << ok;
        EXPECT_TRUE(Field<wxCheckBox>("General", "IDC_TRAY")->GetValue()) << ok;
        EXPECT_TRUE(HasProgramShortcut(ShortcutPlace::kDesktop)) << ok;
        EXPECT_FALSE(HasProgramShortcut(ShortcutPlace::kStartMenu)) << ok;
        EXPECT_FALSE(HasProgramShortcut(ShortcutPlace::kStartup)) << ok;
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[1].find("The settings could not be saved"), std::string::npos) << messages[1];

    std::filesystem::remove_all(f.iniPath);
    messages.clear();
    EXPECT_TRUE(sheet->CheckAndStore());
    EXPECT_FALSE(HasProgramShortcut(ShortcutPlace::kDesktop));
    EXPECT_TRUE(HasProgramShortcut(ShortcutPlace::kStartMenu));
    EXPECT_TRUE(HasProgramShortcut(ShortcutPlace::kStartup));
    EXPECT_TRUE(f.host.tray);
    EXPECT_EQ(f.options.previewSizeLimit, 2000000);
    EXPECT_EQ(plat::Profile(f.iniPath).GetInt("Default", "view size", 0), 2);
}

// A settings file the user made read-only is left as it is: OK says so and keeps the sheet open.
TEST_F(Sheet, OkLeavesAReadOnlySettingsFileAndSaysSo) {
    f.profile.WriteInt("Default", "view size", 7);
    const std::string before = orv::test::ReadFile(f.iniPath);
    std::filesystem::permissions(f.iniPath, std::filesystem::perms::owner_read);
    Field<wxCheckBox>("General", "IDC_TRAY")->SetValue(true);
    EXPECT_FALSE(sheet->CheckAndStore());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("The settings could not be saved"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("read-only"), std::string::npos) << messages[0];
    EXPECT_EQ(orv::test::ReadFile(f.iniPath), before);
    EXPECT_EQ(std::filesystem::status(f.iniPath).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read);
    EXPECT_FALSE(f.host.tray);
    std::filesystem::permissions(f.iniPath, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// An OK kept open by a launcher that cannot be made has written the settings; the next OK leaves
// the tray icon as the box says.
TEST_F(Sheet, SecondOkKeepsTheTrayIconAsTicked) {
    std::filesystem::create_directories(f.dir / "data");
    orv::test::WriteFile(f.dir / "data" / "applications", "not a folder");
    Field<wxCheckBox>("General", "IDC_START_MENU")->SetValue(true);
    Field<wxCheckBox>("General", "IDC_TRAY")->SetValue(true);
    EXPECT_FALSE(sheet->CheckAndStore());
    EXPECT_TRUE(f.host.tray);
    EXPECT_FALSE(sheet->CheckAndStore());
    EXPECT_TRUE(f.host.tray);
    EXPECT_EQ(f.host.toggles, 1);
}

TEST_F(Sheet, ClearButtonsActAtOnceAndCancelKeepsThatDone) {
    SharedMarkedFiles().Clear();
    SharedMarkedFiles().Add("/tmp/a.png");
    ASSERT_TRUE(SharedMarkedFiles().Save(GetTagIniPath()));
    ASSERT_TRUE(std::filesystem::exists(GetTagIniPath()));
    Press("General", "IDC_CLEAR_MARKS");
    Press("General", "IDC_CLEAR_LOCAL");
    Press("General", "IDC_CLEAR_SERVER");
    sheet.reset();  // closed without OK
    EXPECT_FALSE(std::filesystem::exists(GetTagIniPath()));
    EXPECT_TRUE(SharedMarkedFiles().Empty());
    EXPECT_EQ(f.host.unmarks, 1);
    EXPECT_EQ(f.host.localClears, 1);
    EXPECT_EQ(f.host.serverClears, 1);
}

TEST_F(Sheet, AddAppendsTheChosenExtensionsInDisplayOrder) {
    ASSERT_TRUE(Select("FTP::Transfer"));
    auto* list = Field<wxListCtrl>("FTP::Transfer", "IDC_SUGGESTIONS");
    ASSERT_EQ(list->GetItemCount(), 11);
    for (long i = 0; i < list->GetItemCount(); ++i)
        if (list->GetItemText(i) == ".txt" || list->GetItemText(i) == ".php")
            list->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Press("FTP::Transfer", "IDC_ADD");
    Press("FTP::Transfer", "IDC_ADD");
    EXPECT_EQ(Field<wxTextCtrl>("FTP::Transfer", "IDC_EXTENSION")->GetValue(), ".php;.txt;.php;.txt;");
    ASSERT_TRUE(sheet->CheckAndStore());
    EXPECT_EQ(plat::Profile(f.iniPath).GetString("FTP", "Extension"), ".php;.txt;.php;.txt;");
}

// "Default" on the text font fills the working copy only; the box names the stored face and
// the face fontconfig draws for it (as fc-match answers).
TEST_F(Sheet, DefaultTextFontShowsTheFaceDrawnAndCancelKeepsTheFont) {
    f.state.view.textLogFont.faceName = "Liberation Serif";
    f.state.view.textLogFont.height = -20;
    f.state.logPixelsY = 96;
    ASSERT_TRUE(Select("Text"));
    auto* kind = Field<wxChoice>("Text", "IDC_FONT_KIND");
    kind->SetSelection(1);
    wxCommandEvent ev(wxEVT_CHOICE, kind->GetId());
    ev.SetEventObject(kind);
    kind->GetEventHandler()->ProcessEvent(ev);
    Press("Text", "IDC_FONT_DEFAULT");
    const std::string shown = Field<wxTextCtrl>("Text", "IDC_FONT_NAME")->GetValue().utf8_string();
    if (orv::test::HaveTool("/usr/bin/fc-match")) {
        std::string used = RunProcessCapture({"/usr/bin/fc-match", "MS Sans Serif", "family"}).value_or("");
        while (!used.empty() && (used.back() == '\n' || used.back() == ' ')) used.pop_back();
        EXPECT_EQ(shown, used == "MS Sans Serif" || used.empty() ? "MS Sans Serif" : "MS Sans Serif (" + used + ")");
    }
    sheet.reset();  // closed without OK
    EXPECT_EQ(f.state.view.textLogFont.faceName, "Liberation Serif");
    EXPECT_EQ(f.state.view.textLogFont.height, -20);
}

// The first page gets its controls when the sheet is shown, the others (the editor's too) when
// chosen. OK with only the first page seen stores that page: every other page's values stay as
// they were, also those the pages would write back otherwise (a limit recomputed, numbers
// clamped), and the editor's page is neither asked nor saved. The first page still refuses a bad
// entry, writing nothing, and cannot be left until it is mended.
TEST(SheetOpening, OkWithOnlyTheFirstPageSeenKeepsTheOtherPagesValues) {
    Fixture f;
    f.options.viewLimit = 1;
    f.options.viewSize = 2;
    f.options.viewUnit = 2;  // MB: a store would make the limit 2,000,000
    f.options.previewSizeLimit = 1234;
    f.options.numberOfView = 0;        // a store would make it 1
    f.options.connection.retry = 250;  // a store would make it 100
    f.app.margins = {-100, 1440, 1440, 1440};
    ASSERT_TRUE(f.profile.WriteInt("Connection", "Retry", 250));
    ASSERT_TRUE(f.profile.WriteString("Log", "Name", "/no/such/folder/ftp.log"));
    const std::filesystem::path file = f.dir / "not-a-folder";
    orv::test::WriteFile(file, "x");
    ASSERT_TRUE(f.profile.WriteString("Options", "Default Dir", file.string()));
    ASSERT_TRUE(f.profile.WriteInt("Options", "Start C:", 1));
    const std::string before = orv::test::ReadFile(f.iniPath);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "prefs");
    frame->Show();
    std::vector<std::string> messages;
    int made = 0, asked = 0, saved = 0;
    {
        CPreferenceSheet sheet(frame, "Preference", f.env);
        sheet.showMessage = [&](const wxString& text) { messages.push_back(text.utf8_string()); };
        sheet.AddStandardPages(
            nullptr,
            [&made](wxWindow* parent) {
                ++made;
                return new wxPanel(parent);
            },
            [&asked] { return ++asked > 0; }, [&saved] { ++saved; });
        sheet.LayoutDialog();
        wxBookCtrlBase* book = sheet.BookCtrl();
        ASSERT_EQ(book->GetPageCount(), 11u);
        EXPECT_FALSE(sheet.PageAt(0)->Loaded());
        sheet.Show();
        wxTheApp->ProcessPendingEvents();
        ASSERT_TRUE(sheet.PageAt(0)->Loaded());
        for (size_t i = 1; i < book->GetPageCount(); ++i)
            if (CPrefPage* page = sheet.PageAt(i)) EXPECT_FALSE(page->Loaded()) << page->Caption();
        EXPECT_EQ(made, 0);

        // The start folder is a file: OK and leaving the page are refused, nothing is written.
        EXPECT_FALSE(sheet.CheckAndStore());
        book->SetSelection(book->FindPage(sheet.FindPage("FTP")));
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(book->GetSelection(), 0);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], "The start folder is not a folder:\n" + file.string());
        EXPECT_EQ(messages[1], messages[0]);
        EXPECT_EQ(orv::test::ReadFile(f.iniPath), before);

        auto* folder = dynamic_cast<wxTextCtrl*>(sheet.PageAt(0)->Field("IDC_START_FOLDER"));
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->GetValue().utf8_string(), file.string());
        folder->ChangeValue(wxString::FromUTF8(f.dir.Path().string()));
        ASSERT_TRUE(sheet.CheckAndStore());
        EXPECT_EQ(made + asked + saved, 0);

        plat::Profile after(f.iniPath);
        EXPECT_EQ(after.GetString("Options", "Default Dir"), f.dir.Path().string());
        EXPECT_TRUE(after.HasValue("Options", "One Instance"));
        EXPECT_EQ(after.GetString("Connection", "Retry"), "250");
        EXPECT_EQ(after.GetString("Log", "Name"), "/no/such/folder/ftp.log");
        for (const char* key : {"view size", "view unit", "view limit", "number of view", "skip type"})
            EXPECT_FALSE(after.HasValue("Default", key)) << key;
        EXPECT_FALSE(after.HasValue("FTP", "Silent"));
        EXPECT_EQ(f.options.previewSizeLimit, 1234);
        EXPECT_EQ(f.options.numberOfView, 0);
        EXPECT_EQ(f.options.connection.retry, 250);
        EXPECT_EQ(f.app.margins[0], -100);

        // The editor's page, once shown, is asked and saved by OK.
        const int editor = 4;
        EXPECT_EQ(book->GetPageText(editor), "HTML and Syntax");
        book->SetSelection(editor);
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(made, 1);
        ASSERT_TRUE(sheet.CheckAndStore());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(saved, 1);
    }
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

}  // namespace
