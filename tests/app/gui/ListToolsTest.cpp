// The row menu of the program's own file list reaching the tools the frame owns: Unzip
// extracting the selected archives, Print Files opening the print sheet, each dialog once at a
// time.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/propdlg.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/MainFrame.h"
#include "app/PlaceholderViewer.h"
#include "app/core/AppContext.h"
#include "archives/ZipEngine.h"
#include "batch/gui/ImageManagerDlg.h"
#include "browser/ShellContextMenu.h"
#include "common/Process.h"
#include "filelist/ListCommands.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListPane.h"
#include "filelist/gui/ShellActions.h"
#include "platform/profile/Profile.h"
#include "tests/support/GuiPump.h"
#include "tests/support/TestSupport.h"

using namespace orv::app;
namespace fs = std::filesystem;

namespace {

// Walks the menu tree depth first and returns the id of the first enabled entry whose text matches
// the caption. The result becomes the popup's answer, so 0 means nothing was chosen. A greyed
// entry is passed over like a missing one, and the test then sees no dialog open.
int PickCaption(const std::vector<orv::ShellMenuEntry>& entries, const std::string& caption) {
    for (const auto& e : entries) {
        if (e.id && e.enabled && orv::CompareMenuText(e.text, caption) == 0) return e.id;
        if (int id = PickCaption(e.submenu, caption)) return id;
    }
    return 0;
}

// The shown dialog holding a control of this XRC name.
wxDialog* ShownDialogWith(const char* control) {
    // A closed window can stay in wxTopLevelWindows until its deferred deletion runs, so IsShown
    // keeps a dialog that is already hidden from counting as open.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->FindWindow(XRCID(control))) return d;
    return nullptr;
}

// Notes the message boxes shown and answers them with No (or Cancel).
class MessageHook : public wxModalDialogHook {
public:
    std::vector<std::string> messages;
    // Any result other than wxID_NONE makes ShowModal return at once without showing the dialog,
    // so nothing waits for a click. This holds for every modal dialog while the hook is
    // registered, but only message boxes leave their text in messages.
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) messages.push_back(box->GetMessage().utf8_string());
        return dialog->GetAffirmativeId() == wxID_YES ? wxID_NO : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// The main frame over a profile of its own, closed at the end; list 1 is its first list pane.
struct ListFrame {
    // Must stay declared before ctx, which is built from it: members are constructed in this order
    // and destroyed in the reverse one.
    plat::Profile profile;
    AppContext ctx;
    CMainFrame* frame;
    explicit ListFrame(const fs::path& state) : ctx{profile, state} {
        InstallPlaceholderViews(ctx.viewers);
        frame = new CMainFrame(ctx);
        frame->Show();
    }
    // wxWidgets deletes a closed top-level window later, from idle processing. The rounds below
    // give that deletion its chance while ctx and profile, destroyed after this body, still exist.
    ~ListFrame() {
        frame->RequestExit();
        frame->Close(true);
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
    orv::CFileListView& List() {
        auto* pane = dynamic_cast<orv::CListPane*>(frame->ListPane(1));
        EXPECT_TRUE(pane);
        return pane->List();
    }
};

}  // namespace

TEST(ListTools, RowMenuUnzipExtractsTheSelectedArchivesAndPrintFilesOpensTheSheet) {
    if (!orv::test::HaveTool("/usr/bin/zip")) ORV_SKIP_MISSING() << "zip missing";
    orv::test::ScratchDir scratch;
    // Set before the frame is made, so that settings kept under the configuration folder land in
    // the scratch folder and not in the user's own.
    orv::test::ScopedEnv config{"XDG_CONFIG_HOME", (scratch / "config").string()};
    fs::create_directories(scratch / "shown");
    fs::create_directories(scratch / "made");
    fs::create_directories(scratch / "out");
    orv::test::WriteFile(scratch / "made" / "x.txt", "from the first archive\n");
    orv::test::WriteFile(scratch / "made" / "y y.txt", "from the second\n");
    orv::test::WriteFile(scratch / "shown" / "note.txt", "print me\n");
    // The -j option stores the bare file name, so the entry is x.txt without its folders. The
    // sources lie in "made" to keep the listed folder at three rows: a.zip, b.zip and note.txt.
    ASSERT_EQ(orv::RunProcess({"/usr/bin/zip", "-q", "-j", (scratch / "shown" / "a.zip").string(),
                               (scratch / "made" / "x.txt").string()}),
              0);
    ASSERT_EQ(orv::RunProcess({"/usr/bin/zip", "-q", "-j", (scratch / "shown" / "b.zip").string(),
                               (scratch / "made" / "y y.txt").string()}),
              0);

    orv::archives::RegisterFileTypeTests();  // as the program does at start-up
    MessageHook hook;
    hook.Register();
    // A failed ASSERT returns from the test at once, so a destructor does the unregistering.
    // Declared before the frame's owner, it runs after the frame has closed, and questions asked
    // during that close are still answered.
    struct Unhook {
        MessageHook& h;
        ~Unhook() { h.Unregister(); }
    } unhook{hook};
    ListFrame run(scratch.Path());
    orv::CFileListView& list = run.List();
    std::string pick;
    // Stands in for the menu on screen. It holds pick by reference, so each call answers with the
    // caption set last.
    list.Actions().popup = [&](const orv::ShellMenu& menu, const wxPoint&) { return PickCaption(menu.entries, pick); };
    list.ShowFolder((scratch / "shown").string());
    ASSERT_TRUE(orv::test::PumpUntil([&] { return !list.IsFilling() && list.RowCount() == 3; }));
    // Selects the named rows, with the first as the current one, and runs the row menu on it. The
    // caption must be in pick before the menu runs, because the popup reads it during that call.
    auto choose = [&](const std::vector<const char*>& names, const std::string& caption) {
        std::vector<size_t> rows;
        for (const char* n : names) rows.push_back(size_t(list.FindItemByPath((scratch / "shown" / n).string())));
        list.SetSelectedRows(rows, long(rows.front()));
        pick = caption;
        const wxPoint at(5, 5);
        list.RunItemContextMenu(long(rows.front()), &at, orv::kVerbPopup);
        // The condition is never true, so this pumps events for its whole time limit.
        orv::test::PumpUntil([] { return false; }, 150);  // the command runs after the menu closed
    };

    // Unzip of two archive rows: the dialog over both; while it is open the entry is off.
    choose({"a.zip", "b.zip"}, "&Unzip...");
    wxDialog* unzip = ShownDialogWith("IDC_EXTRACT");
    ASSERT_TRUE(unzip);
    EXPECT_FALSE(list.IsRowCommandEnabled(orv::listcmd::kUnzip));
    XRCCTRL(*unzip, "IDC_FOLDER", wxTextCtrl)->ChangeValue(wxString::FromUTF8((scratch / "out").string()));
    // Without a subfolder x.txt lands directly in "out", where the checks below read it.
    XRCCTRL(*unzip, "IDC_SUBFOLDER", wxCheckBox)->SetValue(false);
    // Handing the dialog a button event does what a click would, without needing the pointer or
    // the focus.
    wxCommandEvent extract(wxEVT_BUTTON, XRCID("IDC_EXTRACT"));
    extract.SetEventObject(unzip);
    unzip->GetEventHandler()->ProcessEvent(extract);
    // The outcome is kept until the messages are reported: asserting here would end the test
    // before it could say what the dialog complained about.
    const bool closed = orv::test::PumpUntil([&] { return !ShownDialogWith("IDC_EXTRACT"); });
    for (const std::string& m : hook.messages) ADD_FAILURE() << "told: " << m;
    ASSERT_TRUE(closed);
    EXPECT_EQ(orv::test::ReadFile(scratch / "out" / "x.txt"), "from the first archive\n");
    EXPECT_EQ(orv::test::ReadFile(scratch / "out" / "y y.txt"), "from the second\n");
    // The answer depends on the selection, so each try finds the row by path and selects it again
    // before asking.
    ASSERT_TRUE(orv::test::PumpUntil([&] {
        list.SetSelectedRows({size_t(list.FindItemByPath((scratch / "shown" / "a.zip").string()))});
        return list.IsRowCommandEnabled(orv::listcmd::kUnzip);
    })) << "a closed dialog lets Unzip open again";

    // Print Files: the print sheet with all its pages (General, Image, Text); a second one is
    // not offered while it is open.
    int pages = -1;
    bool offeredDuring = true;
    // Called while the sheet is up. The ASSERT inside leaves only this lambda, in which case pages
    // stays at -1 and the check after it fails too.
    run.frame->onModalDialog = [&](wxWindow* w) {
        auto* sheet = dynamic_cast<wxPropertySheetDialog*>(w);
        ASSERT_TRUE(sheet);
        pages = int(sheet->GetBookCtrl()->GetPageCount());
        offeredDuring = list.IsRowCommandEnabled(orv::listcmd::kPrintFiles);
    };
    choose({"note.txt"}, "&Print Files...");
    EXPECT_EQ(pages, 3);
    EXPECT_FALSE(offeredDuring);
    EXPECT_FALSE(run.frame->PrintSheetOpen());
    EXPECT_TRUE(list.IsRowCommandEnabled(orv::listcmd::kPrintFiles));
}

TEST(ListTools, ImageManagerCommandsAreOffWhileItIsOpen) {
    orv::test::ScratchDir scratch;
    orv::test::ScopedEnv config{"XDG_CONFIG_HOME", (scratch / "config").string()};
    fs::create_directories(scratch / "shown");
    orv::test::WriteFile(scratch / "shown" / "a.jpg", "not looked at before Start");
    ListFrame run(scratch.Path());
    orv::CFileListView& list = run.List();
    list.ShowFolder((scratch / "shown").string());
    ASSERT_TRUE(orv::test::PumpUntil([&] { return !list.IsFilling() && list.RowCount() == 1; }));
    list.SetSelectedRows({0}, 0);
    // These six commands share one dialog, so opening it through any of them must switch off the
    // whole set.
    const int commands[] = {orv::listcmd::kImageSound,  orv::listcmd::kImageFormat, orv::listcmd::kImageRotate,
                            orv::listcmd::kImageResize, orv::listcmd::kImageFix,    orv::listcmd::kPhotoExport};
    // Checked first so that the refusals further down can be put down to the open dialog and not
    // to the row.
    for (int c : commands) EXPECT_TRUE(list.IsRowCommandEnabled(c)) << c;

    ASSERT_TRUE(list.RunRowCommand(orv::listcmd::kImageRotate));
    batch::gui::CImageManagerDlg* open = batch::gui::TheImageManager();
    ASSERT_TRUE(open);
    for (int c : commands) EXPECT_FALSE(list.IsRowCommandEnabled(c)) << c << " offered with the Image Manager open";

    open->Close(true);
    // Closing takes effect only as events are processed, so the pointer is polled until it is null
    // before the commands are asked again.
    ASSERT_TRUE(orv::test::PumpUntil([] { return batch::gui::TheImageManager() == nullptr; }));
    for (int c : commands) EXPECT_TRUE(list.IsRowCommandEnabled(c)) << c << " stays off after the Image Manager closed";
}
