// The archive view and the Unzip and Zip dialogs in real windows: the resources load, the view
// lists, sorts, reloads and opens entries, questions from extraction workers reach dialogs on
// the UI thread and their answers come back, and the dialogs' runs end as the tools agree.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "app/core/CommandIds.h"
#include "archives/ArchiveListing.h"
#include "archives/UnzipRun.h"
#include "archives/ZipEngine.h"
#include "archives/gui/ArchivePrintout.h"
#include "archives/gui/SmallDialogs.h"
#include "archives/gui/UnzipFilesDlg.h"
#include "archives/gui/ZipFilesDlg.h"
#include "archives/gui/ZipListView.h"
#include "common/GeneralOptions.h"
#include "common/ResourceText.h"
#include "common/gui/HelpPages.h"
#include "common/gui/WxNotifier.h"
#include "filelist/gui/FileGridCtrl.h"
#include "platform/profile/Profile.h"
#include "tests/archives/ArchiveTestUtil.h"
#include "tests/archives/FakeMedia.h"
#include "tests/support/ModalAnswer.h"
#include "ui/SmallDialogs.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::gui;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Answers every modal dialog instead of the user and notes which ones it saw.
class AnsweringHook : public wxModalDialogHook {
public:
    std::function<int(wxDialog*)> answer;
    std::vector<std::string> names;  // the dialogs' titles
    std::atomic<bool> allOnUiThread{true};
    int Enter(wxDialog* dialog) override {
        if (!wxIsMainThread()) allOnUiThread = false;
        names.push_back(std::string(dialog->GetTitle().utf8_str()));
        return answer ? answer(dialog) : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Runs the UI thread's queue until `done` holds (or 30 s pass).
void PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < until) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    wxTheApp->ProcessPendingEvents();
}

struct ArchiveToolkit : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(wxTheApp);
        frame = new wxFrame(nullptr, wxID_ANY, "archives");
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    wxFrame* frame = nullptr;
    ScratchDir dir;
};

ArchiveGuiContext ContextFor(plat::Profile* profile, orv::GeneralOptions* options) {
    ArchiveGuiContext c;
    c.profile = profile;
    c.options = options;
    return c;
}

std::vector<std::string> DialogNamesInXrc() {
    std::ifstream in(ORV_ARCHIVES_XRC);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    std::regex dialog("class=\"wxDialog\" name=\"([A-Z_]+)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), dialog), end; it != end; ++it) names.push_back((*it)[1]);
    return names;
}

}  // namespace

TEST_F(ArchiveToolkit, EveryArchiveDialogResourceLoads) {
    InitArchiveResources();
    std::vector<std::string> names = DialogNamesInXrc();
    ASSERT_GE(names.size(), 5u);
    for (const std::string& name : names) {
        wxDialog dlg;
        EXPECT_TRUE(wxXmlResource::Get()->LoadDialog(&dlg, frame, name)) << name;
    }
    // The code fields are masked.
    wxDialog code;
    ASSERT_TRUE(wxXmlResource::Get()->LoadDialog(&code, frame, "IDD_DECRYPTION_CODE"));
    EXPECT_TRUE(XRCCTRL(code, "IDC_CODE", wxTextCtrl)->HasFlag(wxTE_PASSWORD));
    wxDialog zip;
    ASSERT_TRUE(wxXmlResource::Get()->LoadDialog(&zip, frame, "IDD_ZIP_FILES"));
    EXPECT_TRUE(XRCCTRL(zip, "IDC_CODE", wxTextCtrl)->HasFlag(wxTE_PASSWORD));
}

TEST_F(ArchiveToolkit, ViewListsSortsReloadsAndOpensEntriesIntoFreshFolders) {
    ORV_NEED_TOOL("/usr/bin/zip");
    fs::create_directories(dir / "src" / "docs");
    WriteFile(dir / "src" / "b.txt", "bb");
    WriteFile(dir / "src" / "docs" / "a.txt", std::string(500, 'a'));
    RunTool({"/usr/bin/zip", "-q", "-r", (dir / "v.zip").string(), "b.txt", "docs"}, dir / "src");
    plat::Profile profile;
    orv::GeneralOptions options;
    options.noPreview = 1;
    ArchiveGuiContext c = ContextFor(&profile, &options);
    c.tempRoot = dir / "tmp";
    std::vector<std::string> status;
    c.setStatus = [&](const std::vector<std::string>& texts, const fs::path&) { status = texts; };
    std::vector<std::pair<fs::path, uint32_t>> opened;
    c.openInViewer = [&](const fs::path& file, const std::string&, const fs::path& archive, uint32_t code, bool) {
        EXPECT_EQ(archive, dir / "v.zip");
        opened.emplace_back(file, code);
        return true;
    };
    ListingContext listing;
    ASSERT_TRUE(ListArchive(listing, dir / "v.zip", kArchiveDetect));
    auto view = MakeArchiveContentsView(frame, c, listing, dir / "v.zip", "v.zip");
    ASSERT_TRUE(view);
    COrvoZIPListView* list = view->List();
    EXPECT_EQ(list->GetColumnCount(), kViewColumnCount);
    EXPECT_EQ(list->GetItemCount(), 3);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_NE(status[0].find('3'), std::string::npos);

    list->SortByColumn(kColSize);  // largest first
    EXPECT_EQ(list->GetItemText(0, kColName), "a.txt");
    EXPECT_EQ(list->GetItemText(0, kColFolder), "docs");
    EXPECT_EQ(list->GetSortIndicator(), kColSize);

    // Two opens in a row: the newer one supersedes the first; each gets its own folder.
    list->Select(0);
    list->OpenSelected(0);
    list->Select(0, false);
    list->Select(1);
    list->OpenSelected(550);
    PumpUntil([&] { return list->PendingOpens() == 0; });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second, 550u);
    EXPECT_EQ(opened[0].first.parent_path().parent_path(), dir / "tmp");
    list->OpenSelected(0);
    PumpUntil([&] { return list->PendingOpens() == 0; });
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0].first.parent_path(), opened[1].first.parent_path());
    EXPECT_EQ(ReadFile(opened[1].first), ReadFile(opened[0].first));

    // The archive changes; Reload shows the new entries with the same sixteen columns.
    WriteFile(dir / "src" / "c.txt", "c");
    RunTool({"/usr/bin/zip", "-q", (dir / "v.zip").string(), "c.txt"}, dir / "src");
    list->Reload();
    PumpUntil([&] { return list->Model().HasBlock(); });
    EXPECT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(list->GetColumnCount(), kViewColumnCount);
    static_cast<wxWindow*>(view->Window())->Destroy();
}

// Send Files via E-mail in the view: the selected entries (a folder entry left out) are
// extracted each into a folder of its own, so two entries of one name both arrive, and handed
// to the frame's mail service in one call.
TEST_F(ArchiveToolkit, MailSelectedEntriesHandsTheExtractedFilesToTheMailService) {
    ORV_NEED_TOOL("/usr/bin/zip");
    fs::create_directories(dir / "src" / "docs");
    WriteFile(dir / "src" / "a.txt", "top");
    WriteFile(dir / "src" / "docs" / "a.txt", "inner");
    RunTool({"/usr/bin/zip", "-q", "-r", (dir / "m.zip").string(), "a.txt", "docs"}, dir / "src");
    ArchiveGuiContext c = ContextFor(nullptr, nullptr);
    c.tempRoot = dir / "tmp";
    std::vector<std::vector<fs::path>> mailed;
    c.mailFiles = [&](const std::vector<fs::path>& files) {
        mailed.push_back(files);
        return true;
    };
    std::vector<fs::path> temps;
    c.addTempFile = [&](const fs::path& f) { temps.push_back(f); };
    ListingContext listing;
    ASSERT_TRUE(ListArchive(listing, dir / "m.zip", kArchiveDetect));
    auto view = MakeArchiveContentsView(frame, c, listing, dir / "m.zip", "m.zip");
    ASSERT_TRUE(view);
    COrvoZIPListView* list = view->List();
    ASSERT_EQ(list->GetItemCount(), 3);  // a.txt, docs/, docs/a.txt
    for (long row = 0; row < 3; ++row) list->Select(row);
    list->MailSelected();
    PumpUntil([&] { return list->PendingOpens() == 0; });
    ASSERT_EQ(mailed.size(), 1u);
    ASSERT_EQ(mailed[0].size(), 2u);
    std::vector<std::string> bodies;
    for (const fs::path& f : mailed[0]) {
        EXPECT_EQ(f.filename(), "a.txt");
        bodies.push_back(ReadFile(f));
    }
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"inner", "top"}));
    EXPECT_EQ(temps, mailed[0]);
    static_cast<wxWindow*>(view->Window())->Destroy();
}

// An entry that cannot be unpacked is left out of the message with its reason told; when none
// can, no message is made and the user is told why.
TEST_F(ArchiveToolkit, MailSaysWhichEntriesCouldNotBeUnpacked) {
    ORV_NEED_TOOL("/usr/bin/zip");
    fs::create_directories(dir / "src");
    WriteFile(dir / "src" / "good.txt", "good bytes");
    WriteFile(dir / "src" / "bad.txt", "bytes that will not survive");
    RunTool({"/usr/bin/zip", "-q", "-0", (dir / "m.zip").string(), "good.txt", "bad.txt"}, dir / "src");
    std::string bytes = ReadFile(dir / "m.zip");
    const size_t at = bytes.find("will not survive");  // stored: the data's own bytes, its CRC fails
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'W';
    WriteFile(dir / "m.zip", bytes);
    ShownNotices notices;
    orv::SetNotifier(&notices);
    ArchiveGuiContext c = ContextFor(nullptr, nullptr);
    c.tempRoot = dir / "tmp";
    std::vector<std::vector<fs::path>> mailed;
    c.mailFiles = [&](const std::vector<fs::path>& files) {
        mailed.push_back(files);
        return true;
    };
    ListingContext listing;
    ASSERT_TRUE(ListArchive(listing, dir / "m.zip", kArchiveDetect));
    auto view = MakeArchiveContentsView(frame, c, listing, dir / "m.zip", "m.zip");
    ASSERT_TRUE(view);
    COrvoZIPListView* list = view->List();
    ASSERT_EQ(list->GetItemCount(), 2);
    long badRow = list->GetItemText(0, kColName) == "bad.txt" ? 0 : 1;

    // Both selected: the good one is mailed, the bad one named with why.
    list->Select(0);
    list->Select(1);
    list->MailSelected();
    PumpUntil([&] { return list->PendingOpens() == 0; });
    ASSERT_EQ(mailed.size(), 1u);
    ASSERT_EQ(mailed[0].size(), 1u);
    EXPECT_EQ(ReadFile(mailed[0][0]), "good bytes");
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown[0].rfind(LoadResourceText(65381) + "\nbad.txt: ", 0), 0u) << notices.shown[0];

    // Only the bad one: no message to mail, and the user is told so.
    list->Select(1 - badRow, false);
    list->MailSelected();
    PumpUntil([&] { return list->PendingOpens() == 0; });
    EXPECT_EQ(mailed.size(), 1u);
    ASSERT_EQ(notices.shown.size(), 2u);
    EXPECT_EQ(notices.shown[1].rfind(LoadResourceText(65382) + "\nbad.txt: ", 0), 0u) << notices.shown[1];
    orv::SetNotifier(nullptr);
    static_cast<wxWindow*>(view->Window())->Destroy();
}

// Cancel on an encrypted entry's code question ends the open, the open with the desktop's
// program, the preview's open and the mail without an error box and without opening anything.
TEST_F(ArchiveToolkit, CancelOfTheCodeQuestionIsNoErrorOnAnyRoute) {
    ORV_NEED_TOOL("/usr/bin/zip");
    fs::create_directories(dir / "src");
    WriteFile(dir / "src" / "a.txt", "secret");
    RunTool({"/usr/bin/zip", "-q", "-P", "pw", (dir / "e.zip").string(), "a.txt"}, dir / "src");
    ShownNotices notices;  // a password question gets its fallback: Cancel
    orv::SetNotifier(&notices);
    orv::GeneralOptions options;
    options.noPreview = 1;
    ArchiveGuiContext c = ContextFor(nullptr, &options);
    c.tempRoot = dir / "tmp";
    int opened = 0, mailed = 0;
    c.openInViewer = [&](const fs::path&, const std::string&, const fs::path&, uint32_t, bool) {
        ++opened;
        return true;
    };
    c.mailFiles = [&](const std::vector<fs::path>&) {
        ++mailed;
        return true;
    };
    ListingContext listing;
    ASSERT_TRUE(ListArchive(listing, dir / "e.zip", kArchiveDetect));
    auto view = MakeArchiveContentsView(frame, c, listing, dir / "e.zip", "e.zip");
    ASSERT_TRUE(view);
    COrvoZIPListView* list = view->List();
    list->Select(0);
    list->OpenSelected(0);  // Open As and the preview's open
    PumpUntil([&] { return list->PendingOpens() == 0; });
    list->OpenWithDesktop();  // Open
    PumpUntil([&] { return list->PendingOpens() == 0; });
    list->MailSelected();
    PumpUntil([&] { return list->PendingOpens() == 0; });
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(mailed, 0);
    EXPECT_TRUE(notices.shown.empty()) << notices.shown.front();
    orv::SetNotifier(nullptr);
    static_cast<wxWindow*>(view->Window())->Destroy();
}

// The profile's view mode picks the rows' window: a grid of the matching mode for icons, small
// icons and list, the report list otherwise. In a grid the selection, the sort and the opening
// work as in the report, and the mode is written back as it was read.
TEST_F(ArchiveToolkit, ViewModesShowTheEntriesInAGridOrTheReport) {
    ORV_NEED_TOOL("/usr/bin/zip");
    fs::create_directories(dir / "src" / "docs");
    WriteFile(dir / "src" / "b.txt", "bb");
    WriteFile(dir / "src" / "docs" / "a.txt", std::string(500, 'a'));
    RunTool({"/usr/bin/zip", "-q", "-r", (dir / "v.zip").string(), "b.txt", "docs"}, dir / "src");
    struct Case {
        int viewMode;
        int gridMode;  // -1: the report
    };
    for (Case c : {Case{0, 0}, Case{1, 2}, Case{2, 3}, Case{3, -1}, Case{9, -1}}) {
        SCOPED_TRACE(c.viewMode);
        plat::Profile profile;
        profile.WriteInt("Views", "View Mode", c.viewMode);
        orv::GeneralOptions options;
        options.noPreview = 1;
        ArchiveGuiContext context = ContextFor(&profile, &options);
        context.tempRoot = dir / "tmp";
        std::vector<fs::path> opened;
        context.openInViewer = [&](const fs::path& file, const std::string&, const fs::path&, uint32_t, bool) {
            opened.push_back(file);
            return true;
        };
        ListingContext listing;
        ASSERT_TRUE(ListArchive(listing, dir / "v.zip", kArchiveDetect));
        auto view = MakeArchiveContentsView(frame, context, listing, dir / "v.zip", "v.zip");
        ASSERT_TRUE(view);
        auto* panel = static_cast<wxWindow*>(view->Window());
        COrvoZIPListView* list = view->List();
        EXPECT_EQ(list->ViewMode(), c.viewMode);
        if (c.gridMode < 0) {
            ASSERT_EQ(list->Grid(), nullptr);
            EXPECT_EQ(list->ShownWindow(), list);
            EXPECT_TRUE(list->IsShown());
            panel->Destroy();
            EXPECT_EQ(profile.GetInt("Views", "View Mode", -1), c.viewMode);
            continue;
        }
        orv::CFileGridCtrl* grid = list->Grid();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(list->ShownWindow(), grid);
        EXPECT_EQ(grid->GetParent(), panel);
        EXPECT_FALSE(list->IsShown());
        EXPECT_EQ(grid->Mode(), c.gridMode);
        ASSERT_EQ(list->Model().RowCount(), 3u);

        // The grid's selection is the view's: it follows its entry through a sort and opens it.
        list->SortByColumn(kColSize);  // largest first: docs/a.txt
        grid->Select(0);
        ASSERT_EQ(list->SelectedPositions().size(), 1u);
        const size_t position = list->SelectedPositions()[0];
        EXPECT_EQ(list->Model().Block()->Entries()[position].name, "docs\\a.txt");
        list->SortByColumn(kColSize);  // smallest first: the entry moves, the selection with it
        ASSERT_EQ(grid->SelectedRows().size(), 1u);
        EXPECT_EQ(list->Model().PositionAt(grid->SelectedRows()[0]), position);
        list->OpenSelected(0);
        PumpUntil([&] { return list->PendingOpens() == 0; });
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(ReadFile(opened[0]), std::string(500, 'a'));
        panel->Destroy();
        EXPECT_EQ(profile.GetInt("Views", "View Mode", -1), c.viewMode);
    }
}

// Every open command of the view's menu (the file-type submenu's too) extracts the selected
// entry and hands the viewers its own type code.
TEST_F(ArchiveToolkit, OpenCommandsHandTheViewersTheirTypeCodes) {
    ORV_NEED_TOOL("/usr/bin/zip");
    fs::create_directories(dir / "src");
    WriteFile(dir / "src" / "page.html", "<p>entry</p>");
    RunTool({"/usr/bin/zip", "-q", (dir / "k.zip").string(), "page.html"}, dir / "src");
    plat::Profile profile;
    profile.WriteInt("Views", "View Mode", 3);
    orv::GeneralOptions options;
    options.noPreview = 1;
    ArchiveGuiContext context = ContextFor(&profile, &options);
    context.tempRoot = dir / "tmp";
    std::vector<uint32_t> codes;
    std::vector<std::string> bytes;
    context.openInViewer = [&](const fs::path& file, const std::string&, const fs::path&, uint32_t code, bool) {
        codes.push_back(code);
        bytes.push_back(ReadFile(file));
        return true;
    };
    ListingContext listing;
    ASSERT_TRUE(ListArchive(listing, dir / "k.zip", kArchiveDetect));
    auto view = MakeArchiveContentsView(frame, context, listing, dir / "k.zip", "k.zip");
    ASSERT_TRUE(view);
    COrvoZIPListView* list = view->List();
    list->Select(0);
    const std::pair<int, uint32_t> cases[] =
        {
            {kCmdOpenAsDefault, 0},    {kCmdOpenAsText, 550},      {kCmdOpenAsHtml, 557},
            {kCmdOpenAsResource, 504}, {kCmdOpenMediaPlayer, 500}, {kCmdOpenUsingWebView, 501},
            {45904 + 3 * 80 + 5, 205},  // the Image group's sixth type
            {45904 + 5 * 80 + 7, 557},  // the Language group's eighth
        };
    for (const auto& [command, code] : cases) {
        SCOPED_TRACE(command);
        codes.clear();
        bytes.clear();
        wxCommandEvent e(wxEVT_MENU, orv::app::ProgramCommandIds().UiId(command, [] { return int(wxNewId()); }));
        e.SetEventObject(list);
        EXPECT_TRUE(list->GetEventHandler()->ProcessEvent(e));
        PumpUntil([&] { return list->PendingOpens() == 0; });
        ASSERT_EQ(codes.size(), 1u);
        EXPECT_EQ(codes[0], code);
        EXPECT_EQ(bytes[0], "<p>entry</p>");
    }
    static_cast<wxWindow*>(view->Window())->Destroy();
}

// The replace question of an extraction running on a worker goes through the installed gui
// notifier: a dialog on the UI thread, and the answer reaches the worker.
TEST_F(ArchiveToolkit, ReplaceQuestionFromTheExtractionWorkerShowsADialogAndTheAnswerArrives) {
    ORV_NEED_TOOL("/usr/bin/zip");
    fs::create_directories(dir / "src");
    WriteFile(dir / "src" / "a.txt", "archived");
    RunTool({"/usr/bin/zip", "-q", (dir / "p.zip").string(), "a.txt"}, dir / "src");
    orv::WxNotifierInstallation notifier;
    AnsweringHook hook;
    hook.Register();
    for (int button : {wxID_YES, wxID_NO}) {
        fs::create_directories(dir / "out");
        WriteFile(dir / "out" / "a.txt", "old");
        hook.names.clear();
        hook.answer = [&](wxDialog* d) {
            EXPECT_NE(dynamic_cast<wxMessageDialog*>(d), nullptr);
            return button;
        };
        UnzipSettings s;
        s.folder = (dir / "out").string();
        s.overwrite = kOverwritePrompt;
        std::atomic<int> result{-1};
        std::thread worker([&] {
            ExtractRun run(s, nullptr);
            result = run.ExtractArchive(dir / "p.zip");
        });
        PumpUntil([&] { return result.load() != -1; });
        worker.join();
        EXPECT_EQ(result.load(), kUnzipOk);
        EXPECT_EQ(hook.names.size(), 1u);
        EXPECT_EQ(ReadFile(dir / "out" / "a.txt"), button == wxID_YES ? "archived" : "old");
    }
    EXPECT_TRUE(hook.allOnUiThread.load());
    hook.Unregister();
}

// Help in Zip and in UnZip opens each one's page of the help book beside the program; the dialog
// stays open.
TEST_F(ArchiveToolkit, ZipAndUnzipHelpOpenTheirPages) {
    ORV_NEED_TOOL("/usr/bin/zip");
    WriteFile(dir / "a.txt", "a");
    RunTool({"/usr/bin/zip", "-q", (dir / "a.zip").string(), "a.txt"}, dir.Path());
    std::vector<std::string> pages;
    orv::SetHelpOpenerForTest([&](const fs::path& page) { pages.push_back(page.filename().string()); });
    plat::Profile profile;
    struct Row {
        const char* dialog;
        wxDialog* shown;
        const char* page;
    };
    const Row rows[] = {
        {"Zip", new CZipFilesDlg(frame, ContextFor(&profile, nullptr), {dir / "a.txt"}), "3990.html"},
        {"UnZip", new CUnzipFilesDlg(frame, ContextFor(&profile, nullptr), {dir / "a.zip"}), "3991.html"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dialog);
        r.shown->Show();
        ASSERT_NE(r.shown->FindWindow(wxID_HELP), nullptr) << "no Help button";
        pages.clear();
        orv::test::ClickButton(*r.shown, wxID_HELP);
        EXPECT_EQ(pages, std::vector<std::string>{r.page});
        EXPECT_TRUE(r.shown->IsShown());
        r.shown->Destroy();
    }
    orv::SetHelpOpenerForTest(nullptr);
    wxTheApp->ProcessPendingEvents();
}

// The Unzip dialog from a view with three selected rows of an encrypted archive: the code is
// asked once (Use for All) in the masked dialog, the worker gets it, and the dialog closes.
TEST_F(ArchiveToolkit, UnzipDialogAsksTheCodeFromItsWorkerAndExtractsTheChosenEntries) {
    ORV_NEED_TOOL("/usr/bin/zip");
    fs::create_directories(dir / "src");
    std::vector<std::string> argv = {"/usr/bin/zip", "-q", "-P", "sesame", (dir / "e.zip").string()};
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        WriteFile(dir / "src" / n, std::string("secret ") + n);
        argv.push_back(n);
    }
    RunTool(argv, dir / "src");
    ListingContext listing;
    ASSERT_TRUE(ListArchive(listing, dir / "e.zip", kArchiveDetect));
    auto block = std::make_shared<ListingBlock>(std::move(*listing.TakeListingBlock()));
    plat::Profile profile;
    AnsweringHook hook;
    hook.Register();
    int asked = 0;
    bool masked = false;
    hook.answer = [&](wxDialog* d) {
        auto* code = dynamic_cast<CDecryptionCodeDlg*>(d);
        if (!code) return int(wxID_CANCEL);
        ++asked;
        auto* field = XRCCTRL(*d, "IDC_CODE", wxTextCtrl);
        masked = field->HasFlag(wxTE_PASSWORD);
        field->ChangeValue("sesame");
        return kCodeUseForAll;
    };
    bool closed = false;
    auto* dlg = new CUnzipFilesDlg(frame, ContextFor(&profile, nullptr), dir / "e.zip", kArchiveZip, block,
                                   std::vector<size_t>{0, 2, 3});
    dlg->SetOnClosed([&] { closed = true; });
    UnzipSettings s;
    s.folder = (dir / "out").string();
    dlg->ApplySettings(s);
    // Browse... then Cancel (the hook cancels the folder chooser) keeps the typed folder.
    wxCommandEvent browse(wxEVT_BUTTON, XRCID("IDC_BROWSE"));
    browse.SetEventObject(dlg->FindWindow(XRCID("IDC_BROWSE")));
    dlg->GetEventHandler()->ProcessEvent(browse);
    EXPECT_EQ(dlg->Settings().folder, s.folder);
    dlg->StartExtract();
    PumpUntil([&] { return closed; });
    hook.Unregister();
    ASSERT_TRUE(closed);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(masked);
    EXPECT_EQ(ReadFile(dir / "out" / "a.txt"), "secret a.txt");
    EXPECT_FALSE(fs::exists(dir / "out" / "b.txt"));
    EXPECT_EQ(ReadFile(dir / "out" / "d.txt"), "secret d.txt");
    // The settings are saved when it closes.
    EXPECT_EQ(profile.GetString("unzip", "folder", ""), s.folder);
}

TEST_F(ArchiveToolkit, ZipDialogZipsReplacesAndMailsTheArchive) {
    ORV_NEED_TOOL("/usr/bin/unzip");
    fs::create_directories(dir / "items" / "sub");
    WriteFile(dir / "items" / "one.txt", "one");
    WriteFile(dir / "items" / "sub" / "two.txt", "two");
    // A recording xdg-email first on PATH.
    fs::create_directories(dir / "bin");
    WriteFile(dir / "bin" / "xdg-email",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (dir / "mail.log").string() + "\"\n");
    fs::permissions(dir / "bin" / "xdg-email", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    orv::test::ScopedEnv path("PATH", (dir / "bin").string() + ":" + (oldPath ? oldPath : ""));
    plat::Profile profile;
    auto run = [&](bool mail, int replaceAnswer, const ZipSettings& s) {
        auto* dlg = new CZipFilesDlg(frame, ContextFor(&profile, nullptr),
                                     {dir / "items" / "one.txt", dir / "items" / "sub", dir / "items" / "gone.txt"});
        bool destroyed = false;
        dlg->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == dlg) destroyed = true;
            e.Skip();
        });
        dlg->ApplySettings(s, (dir / "out" / "new.zip").string(), "");
        dlg->StartZip(mail, replaceAnswer);
        PumpUntil([&] { return destroyed || !dlg->Running(); });
        PumpUntil([&] { return destroyed; });
        return destroyed;
    };
    ZipSettings s;
    s.path = true;
    s.relativePath = true;
    ASSERT_TRUE(run(false, -1, s));  // the missing item is left out; its folder is made
    EXPECT_EQ(orv::archives::test::Capture({"/usr/bin/unzip", "-Z1", (dir / "out" / "new.zip").string()}),
              "one.txt\nsub/two.txt\n");
    // Replace: the archive is made afresh; then mailed through xdg-email with the archive attached.
    s.relativePath = false;
    s.path = false;
    ASSERT_TRUE(run(true, 1, s));
    EXPECT_EQ(orv::archives::test::Capture({"/usr/bin/unzip", "-Z1", (dir / "out" / "new.zip").string()}),
              "one.txt\ntwo.txt\n");
    PumpUntil([&] { return fs::exists(dir / "mail.log"); });
    EXPECT_EQ(ReadFile(dir / "mail.log"), "--attach\n" + (dir / "out" / "new.zip").string() + "\n");
    EXPECT_EQ(profile.GetInt("zip", "path", 1), 0);
}

TEST_F(ArchiveToolkit, PrintoutPagesHoldTheRowsWithHeaderAndFooter) {
    ORV_NEED_TOOL("/usr/bin/zip");
    fs::create_directories(dir / "src");
    std::vector<std::string> argv = {"/usr/bin/zip", "-q", (dir / "p.zip").string()};
    for (int i = 0; i < 70; ++i) {
        WriteFile(dir / "src" / ("row" + std::to_string(i) + ".txt"), "x");
        argv.push_back("row" + std::to_string(i) + ".txt");
    }
    RunTool(argv, dir / "src");
    ListingContext listing;
    ASSERT_TRUE(ListArchive(listing, dir / "p.zip", kArchiveDetect));
    auto view = MakeArchiveContentsView(frame, ArchiveGuiContext{}, listing, dir / "p.zip", "p.zip");
    ASSERT_TRUE(view);
    wxBitmap page(600, 800, 24);
    wxMemoryDC dc(page);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    CArchiveListPrintout printout(*view->List());
    printout.SetDC(&dc);
    printout.SetPPIScreen(72, 72);
    printout.SetPPIPrinter(72, 72);
    printout.SetPageSizePixels(600, 800);
    printout.SetPaperRectPixels(wxRect(0, 0, 600, 800));
    printout.OnPreparePrinting();
    ASSERT_GT(printout.EntriesPerPage(), 1);
    EXPECT_EQ(printout.Pages(), (70 + printout.EntriesPerPage() - 1) / printout.EntriesPerPage());
    EXPECT_TRUE(printout.HasPage(printout.Pages()));
    EXPECT_FALSE(printout.HasPage(printout.Pages() + 1));
    ASSERT_TRUE(printout.OnPrintPage(1));
    const int lh = std::max(1, int(dc.GetCharHeight()));
    dc.SelectObject(wxNullBitmap);
    wxImage img = page.ConvertToImage();
    auto ink = [&](int y0, int y1) {
        for (int y = std::max(0, y0); y < std::min(img.GetHeight(), y1); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (img.GetRed(x, y) < 128) return true;
        return false;
    };
    EXPECT_TRUE(ink(0, 3 * lh));          // title and date
    EXPECT_TRUE(ink(5 * lh, 7 * lh));     // the first rows
    EXPECT_TRUE(ink(800 - 3 * lh, 800));  // the page number
    static_cast<wxWindow*>(view->Window())->Destroy();
}

// Zip to a removable drive as a user does: the "multiple volume" check box, the Multi-Volume
// Options dialog (Delete existing files), then the program's disk questions as message boxes
// from the gui notifier, each answered once the next medium is in. Opened from its last disk,
// the set is read disk by disk and reads in 7z and in the archive view equal to the source. To
// a fixed disk the same settings give one plain archive and no options dialog.
TEST_F(ArchiveToolkit, ZipDialogWritesAMultiVolumeSetAcrossRemovableMedia) {
    ORV_NEED_TOOL("/usr/bin/7z");
    ORV_NEED_TOOL("/usr/bin/unzip");
    std::mt19937 rng(11);
    std::string noise(150 * 1024, '\0');
    for (char& c : noise) c = char(rng());
    fs::create_directories(dir / "src" / "sub");
    WriteFile(dir / "src" / "photo.raw", noise);
    WriteFile(dir / "src" / "sub" / "notes.txt", "notes");
    FakeMedia media(dir / "media", std::vector<uint64_t>(4, 60000));
    WriteFile(media.Medium(1) / "old.txt", "old");
    WriteFile(media.Medium(2) / "old.txt", "old");
    orv::WxNotifierInstallation notifier;
    AnsweringHook hook;
    hook.Register();
    std::vector<std::string> options, questions;
    hook.answer = [&](wxDialog* d) -> int {
        if (auto* mv = dynamic_cast<orv::ui::CMultiVolumeDlg*>(d)) {
            options.push_back(std::string(mv->m_strMessage.utf8_str()));
            XRCCTRL(*d, "IDC_DELETE_FILES", wxRadioButton)->SetValue(true);
            return wxID_OK;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(d)) {
            questions.push_back(std::string(box->GetMessage().utf8_str()));
            media.InsertNext();
            return wxID_OK;
        }
        return wxID_CANCEL;
    };
    plat::Profile profile;
    auto zipTo = [&](const fs::path& archive) {
        auto* dlg = new CZipFilesDlg(frame, ContextFor(&profile, nullptr), {dir / "src"});
        bool destroyed = false;
        dlg->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == dlg) destroyed = true;
            e.Skip();
        });
        ZipSettings s;
        s.path = s.relativePath = s.recurse = true;
        s.multi = false;
        dlg->ApplySettings(s, archive.string(), "");
        XRCCTRL(*dlg, "IDC_MULTI", wxCheckBox)->SetValue(true);
        dlg->StartZip(false);
        PumpUntil([&] { return destroyed; });
        return destroyed;
    };
    ASSERT_TRUE(zipTo(media.Drive() / "set.zip"));
    hook.Unregister();
    EXPECT_EQ(options, (std::vector<std::string>{"Orvella will create a Multi-Volume ZIP file on " +
                                                 media.Drive().string() + " using the following options:"}));
    ASSERT_EQ(media.Inserted(), 3u);
    EXPECT_EQ(questions, (std::vector<std::string>{ResourceTextWith(602, {"2"}), ResourceTextWith(602, {"3"})}));
    EXPECT_FALSE(fs::exists(media.Medium(1) / "old.txt"));  // Delete existing files, on every disk
    EXPECT_FALSE(fs::exists(media.Medium(2) / "old.txt"));
    EXPECT_EQ(profile.GetInt("zip", "multi", 0), 1);

    // The last disk is in the drive: opening it asks for the others (the last one, left in at
    // first, is not taken for disk 1) and reads them; 7z agrees on what was read.
    const std::vector<size_t> inserted = {3, 1, 2};  // what the user puts in at each question
    size_t next = 0;
    hook.answer = [&](wxDialog* d) -> int {
        auto* box = dynamic_cast<wxMessageDialog*>(d);
        if (!box || next == inserted.size()) return wxID_CANCEL;
        questions.push_back(std::string(box->GetMessage().utf8_str()));
        media.Insert(inserted[next++]);
        return wxID_OK;
    };
    questions.clear();
    fs::path set = media.Drive() / "set.zip";
    hook.Register();
    ASSERT_TRUE(GatherSpannedSetFromMedia(frame, set));
    hook.Unregister();
    EXPECT_EQ(questions, (std::vector<std::string>{ResourceTextWith(602, {"1"}), ResourceTextWith(602, {"1"}),
                                                   ResourceTextWith(602, {"2"})}));
    ASSERT_NE(set, media.Drive() / "set.zip");
    RunTool({"/usr/bin/7z", "x", "-y", "-bd", "-o" + (dir / "by7z").string(), set.string()}, dir.Path());
    EXPECT_EQ(ReadFile(dir / "by7z" / "src" / "photo.raw"), noise);
    EXPECT_EQ(ReadFile(dir / "by7z" / "src" / "sub" / "notes.txt"), "notes");

    // The archive view lists the set and opens its largest entry.
    orv::GeneralOptions viewOptions;
    viewOptions.noPreview = 1;
    ArchiveGuiContext context = ContextFor(&profile, &viewOptions);
    context.tempRoot = dir / "tmp";
    std::vector<std::string> viewed;
    context.openInViewer = [&](const fs::path& file, const std::string&, const fs::path&, uint32_t, bool) {
        viewed.push_back(ReadFile(file));
        return true;
    };
    ListingContext listing;
    ASSERT_TRUE(ListArchive(listing, set, kArchiveDetect));
    const fs::path opened = media.Drive() / "set.zip";
    auto view = MakeArchiveContentsView(frame, context, listing, set, opened.string());
    ASSERT_TRUE(view);
    COrvoZIPListView* list = view->List();
    EXPECT_EQ(list->GetItemCount(), 2);
    list->SortByColumn(kColSize);  // largest first
    EXPECT_EQ(list->GetItemText(0, kColName), "photo.raw");
    list->Select(0);
    list->OpenSelected(0);
    PumpUntil([&] { return list->PendingOpens() == 0 && !viewed.empty(); });
    ASSERT_EQ(viewed.size(), 1u);
    EXPECT_TRUE(viewed[0] == noise);
    // Extract with no folder given: beside the set as it was opened, not in its private copy.
    list->Extract();
    ASSERT_TRUE(list->HasUnzipDialog());
    UnzipSettings unzip = list->UnzipDialog()->Settings();
    unzip.folder.clear();
    list->UnzipDialog()->ApplySettings(unzip);
    list->UnzipDialog()->StartExtract();
    PumpUntil([&] { return !list->HasUnzipDialog(); });
    EXPECT_TRUE(ReadFile(opened.parent_path() / "src" / "photo.raw") == noise);
    static_cast<wxWindow*>(view->Window())->Destroy();

    // Unzip of the file list's rows with the last disk in: the same questions, and the set is
    // extracted beside itself as the user chose it, into its own subfolder.
    media.Insert(3);
    next = 0;
    questions.clear();
    hook.Register();
    CUnzipFilesDlg* unzipDlg = OpenUnzipFilesDialog(frame, context, {opened});
    hook.Unregister();
    ASSERT_NE(unzipDlg, nullptr);
    EXPECT_EQ(questions, (std::vector<std::string>{ResourceTextWith(602, {"1"}), ResourceTextWith(602, {"1"}),
                                                   ResourceTextWith(602, {"2"})}));
    bool unzipClosed = false;
    unzipDlg->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == unzipDlg) unzipClosed = true;
        e.Skip();
    });
    unzip = unzipDlg->Settings();
    unzip.folder.clear();
    unzip.subfolder = true;
    unzipDlg->ApplySettings(unzip);
    unzipDlg->StartExtract();
    PumpUntil([&] { return unzipClosed; });
    EXPECT_TRUE(ReadFile(opened.parent_path() / "set_zip" / "src" / "photo.raw") == noise);
    EXPECT_EQ(ReadFile(opened.parent_path() / "set_zip" / "src" / "sub" / "notes.txt"), "notes");

    // A fixed disk: nothing is asked, the archive is a plain one.
    hook.Register();
    options.clear();
    questions.clear();
    ASSERT_TRUE(zipTo(dir / "fixed" / "one.zip"));
    hook.Unregister();
    EXPECT_TRUE(options.empty());
    EXPECT_TRUE(questions.empty());
    int code = -1;
    Capture({"/usr/bin/unzip", "-tq", (dir / "fixed" / "one.zip").string()}, &code);
    EXPECT_EQ(code, 0);
}

// Add To an archive on a removable disk, each disk mounted at a path of its own as a desktop
// mounts sticks by label: the Zip dialog writes a set that keeps the earlier entry, each next
// disk taken where it is mounted and asked for once; opened from its last disk, the archive
// view lists both entries.
TEST_F(ArchiveToolkit, ZipDialogAddsToAnArchiveOnMediaMountedByLabel) {
    std::mt19937 rng(12);
    std::string noise(150 * 1024, '\0');
    for (char& c : noise) c = char(rng());
    fs::create_directories(dir / "src");
    WriteFile(dir / "src" / "photo.raw", noise);
    FakeMedia media(dir / "media", std::vector<uint64_t>(4, 60000), true);
    const fs::path first = media.Drive();
    fs::create_directories(dir / "earlier");
    WriteFile(dir / "earlier" / "letter.txt", "written before");
    ZipSettings s;
    s.path = s.relativePath = s.recurse = true;
    ZipCommandRecord earlier;
    FillZipRecord(earlier, s, first / "set.zip", {dir / "earlier"}, "", false);
    ASSERT_EQ(dzipS(earlier), kZipOk) << earlier.errorDetail;

    orv::WxNotifierInstallation notifier;
    AnsweringHook hook;
    std::vector<std::string> questions;
    std::vector<size_t> inserted = {2, 3};  // what the user puts in at each question
    size_t next = 0;
    hook.answer = [&](wxDialog* d) -> int {
        if (dynamic_cast<orv::ui::CMultiVolumeDlg*>(d)) return wxID_OK;  // keep existing files
        auto* box = dynamic_cast<wxMessageDialog*>(d);
        if (!box || next == inserted.size()) return wxID_CANCEL;
        questions.push_back(std::string(box->GetMessage().utf8_str()));
        media.Insert(inserted[next++]);
        return wxID_OK;
    };
    plat::Profile profile;
    auto* dlg = new CZipFilesDlg(frame, ContextFor(&profile, nullptr), {dir / "src"});
    bool destroyed = false;
    dlg->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == dlg) destroyed = true;
        e.Skip();
    });
    s.multi = true;
    dlg->ApplySettings(s, (first / "set.zip").string(), "");
    hook.Register();
    dlg->StartZip(false, 0);  // Add To
    PumpUntil([&] { return destroyed; });
    hook.Unregister();
    ASSERT_TRUE(destroyed);
    EXPECT_EQ(questions, (std::vector<std::string>{ResourceTextWith(602, {"2"}), ResourceTextWith(602, {"3"})}));
    ASSERT_EQ(media.Inserted(), 3u);

    // The last disk is in: the view asks for disks 1 and 2 and lists the earlier entry too.
    inserted = {1, 2};
    next = 0;
    questions.clear();
    fs::path set = media.Drive() / "set.zip";
    hook.Register();
    ASSERT_TRUE(GatherSpannedSetFromMedia(frame, set));
    hook.Unregister();
    EXPECT_EQ(questions, (std::vector<std::string>{ResourceTextWith(602, {"1"}), ResourceTextWith(602, {"2"})}));
    ArchiveGuiContext context = ContextFor(&profile, nullptr);
    ListingContext listing;
    ASSERT_TRUE(ListArchive(listing, set, kArchiveDetect));
    auto view = MakeArchiveContentsView(frame, context, listing, set, set.string());
    ASSERT_TRUE(view);
    COrvoZIPListView* list = view->List();
    std::vector<std::string> names;
    for (long i = 0; i < list->GetItemCount(); ++i)
        names.push_back(std::string(list->GetItemText(i, kColName).utf8_str()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"letter.txt", "photo.raw"}));
    static_cast<wxWindow*>(view->Window())->Destroy();
}
