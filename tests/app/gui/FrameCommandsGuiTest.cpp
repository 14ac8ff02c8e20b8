// The main frame's commands on a real display: the navigation toolbar's label modes and button
// set, saved band state, the update answers of the menu items, the step and tree commands
// against recording panes, Maximize Editor, the sheets, attention requests and scanned pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <thread>
#include <tuple>

#include <sys/stat.h>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/taskbar.h>
#include <wx/listctrl.h>
#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/print.h>
#include <wx/propdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/xrc/xmlres.h>

#include "app/ChevronReBar.h"
#include "app/AboutDialog.h"
#include "app/CustomToolBar.h"
#include "app/MainFrame.h"
#include "app/PlaceholderViewer.h"
#include "app/ScanOptionsDialog.h"
#include "app/StubPanes.h"
#include "app/core/AppContext.h"
#include "app/core/MainMenu.h"
#include "common/FileDropList.h"
#include "common/UserFolders.h"
#include "common/gui/PrintPreviewHome.h"
#include "imaging/PackedDib.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"
#include "ftp/gui/FtpSiteDialogs.h"
#include "texteditor/RegistryAccess.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/gui/EditorOptionsPage.h"

using namespace orv::app;
namespace fs = std::filesystem;

namespace {

// A list pane that records what the frame asks of it.
class RecordingListPane : public wxPanel, public IListPane {
public:
    RecordingListPane(wxWindow* parent, int number) : wxPanel(parent), number(number) {}
    int HasListItems() const override { return items; }
    bool IsLocked() const override { return false; }
    void LockList() override {}
    void Refresh() override { ++refreshes; }
    void SaveRebarState() override {}
    void SelectDateRange(std::time_t, std::time_t) override {}
    void ShowCurrentFolder() override {}
    void StartSlideshow() override { ++slideshows; }
    void StepFile(const std::string& from, int direction) override { steps.emplace_back(from, direction); }
    int PendingOperations() const override { return 0; }
    void ReapplyTypeFilter() override { ++filterReapplied; }

    int number;
    int items = 0;
    int refreshes = 0;
    int filterReapplied = 0;
    int slideshows = 0;
    std::vector<std::pair<std::string, int>> steps;
};

struct Fixture {
    orv::test::ScratchDir scratch;
    orv::test::ScopedEnv config{"XDG_CONFIG_HOME", (scratch / "config").string()};
    plat::Profile profile{scratch / "p.ini"};
    std::unique_ptr<AppContext> ctx = std::make_unique<AppContext>(profile, scratch.Path());
    CMainFrame* frame = nullptr;
    RecordingListPane* list[3] = {nullptr, nullptr, nullptr};
    std::vector<wxString> messages;

    void Make() {
        InstallPlaceholderViews(ctx->viewers);
        ctx->panes.list = [this](void* parent, int n) {
            auto* p = new RecordingListPane(static_cast<wxWindow*>(parent), n);
            list[n] = p;
            return PaneInstance<IListPane>{p, p};
        };
        frame = new CMainFrame(*ctx);
        frame->onMessage = [this](const wxString& t) { messages.push_back(t); };
        frame->Show();
        Pump();
    }
    void Remake() {
        Destroy();
        ctx = std::make_unique<AppContext>(profile, scratch.Path());
        Make();
    }
    void Pump() {
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
    void Destroy() {
        if (!frame) return;
        frame->Destroy();
        frame = nullptr;
        Pump();
    }
    // The answer the menu bar's item of a command shows after an update pass.
    wxMenuItem* Item(int command) { return frame->GetMenuBar()->FindItem(frame->UiId(command)); }
    void Update() { frame->UpdateWindowUI(wxUPDATE_UI_RECURSE); }
    void Run(int command) {
        wxCommandEvent e(wxEVT_MENU, frame->UiId(command));
        frame->GetEventHandler()->ProcessEvent(e);
    }
    ~Fixture() { Destroy(); }
};

// Opens the preference sheet and runs `answer` on it from inside its modal loop, as a user would;
// a sheet the answer left open is closed with Cancel (and the test fails).
void AnswerPreferenceSheet(Fixture& f, std::function<void(wxPropertySheetDialog&)> answer) {
    f.frame->onModalDialog = nullptr;
    wxTheApp->CallAfter([answer] {
        wxPropertySheetDialog* sheet = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxPropertySheetDialog*>(w); d && d->IsModal()) sheet = d;
        if (!sheet) {
            ADD_FAILURE() << "no preference sheet";
            return;
        }
        answer(*sheet);
        if (sheet->IsModal()) {
            ADD_FAILURE() << "the sheet stayed open";
            sheet->EndModal(wxID_CANCEL);
        }
    });
    f.Run(cmd::kPreference);
}

std::vector<wxString> ToolLabels(wxAuiToolBar* bar) {
    std::vector<wxString> labels;
    for (size_t i = 0; i < bar->GetToolCount(); ++i) labels.push_back(bar->FindToolByIndex(int(i))->GetLabel());
    return labels;
}

}  // namespace

TEST(FrameCommandsGui, NavigationToolbarLabelModesAndRebuild) {
    Fixture f;
    f.Make();
    CCustomToolBar* bar = f.frame->NavigationToolBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(ToolLabels(bar), (std::vector<wxString>{"Folders", "Search", "Server", "Slideshow", "Maximize"}));
    EXPECT_TRUE(bar->GetWindowStyleFlag() & wxAUI_TB_HORZ_LAYOUT) << "mode 0: labels right of the icons";

    f.Run(cmd::kTextOnBottom);
    bar = f.frame->NavigationToolBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->LabelMode(), 1);
    EXPECT_TRUE(bar->HasFlag(wxAUI_TB_TEXT) && !(bar->GetWindowStyleFlag() & wxAUI_TB_HORZ_LAYOUT));
    EXPECT_EQ(bar->ButtonWidth(), bar->GetLabelWidth());
    EXPECT_EQ(f.profile.GetInt("APP", "Text Label Toolbar", -5), 1) << "written at once";
    f.Update();
    EXPECT_TRUE(f.Item(cmd::kTextOnBottom)->IsChecked());
    EXPECT_FALSE(f.Item(cmd::kTextOnRight)->IsChecked());

    f.Run(cmd::kNoText);
    bar = f.frame->NavigationToolBar();
    EXPECT_EQ(bar->ButtonWidth(), 30);
    for (const wxString& l : ToolLabels(bar)) EXPECT_TRUE(l.empty());
    EXPECT_TRUE(f.frame->IsPaneShown(kPaneNavBar));

    // A stored mode out of range starts with labels right of the icons.
    for (int bad : {3, -1}) {
        f.profile.WriteInt("APP", "Text Label Toolbar", bad);
        f.Remake();
        EXPECT_EQ(f.frame->NavigationToolBar()->LabelMode(), 0) << bad;
    }
    // Hidden band: rebuilt hidden.
    f.Run(cmd::kNavigationToolbar);
    EXPECT_FALSE(f.frame->IsPaneShown(kPaneNavBar));
    f.Run(cmd::kTextOnBottom);
    EXPECT_FALSE(f.frame->IsPaneShown(kPaneNavBar));
}

TEST(FrameCommandsGui, CustomisedButtonsSurviveARestartAndResetRestoresThem) {
    Fixture f;
    f.Make();
    CCustomToolBar* bar = f.frame->NavigationToolBar();
    const ButtonSet mine = {{4, true}, {1, true}, {0, false}, {2, false}, {3, true}};
    ASSERT_TRUE(bar->ApplyButtonSet(mine));
    EXPECT_EQ(ToolLabels(bar), (std::vector<wxString>{"Maximize", "Search", "Slideshow"}));
    EXPECT_EQ(f.profile.GetString(kNavButtonsSection, kNavButtonsKey), "43547,10834,-43385,-43865,10880");

    f.Remake();
    bar = f.frame->NavigationToolBar();
    EXPECT_EQ(bar->Buttons(), mine);
    EXPECT_EQ(ToolLabels(bar), (std::vector<wxString>{"Maximize", "Search", "Slideshow"}));
    // A label mode change keeps the user's set.
    f.Run(cmd::kTextOnBottom);
    EXPECT_EQ(f.frame->NavigationToolBar()->Buttons(), mine);

    // Every button removed: an empty bar, kept so.
    bar = f.frame->NavigationToolBar();
    ASSERT_TRUE(bar->ApplyButtonSet({{0, false}, {1, false}, {2, false}, {3, false}, {4, false}}));
    EXPECT_EQ(bar->GetToolCount(), 0u);
    f.Remake();
    EXPECT_EQ(f.frame->NavigationToolBar()->GetToolCount(), 0u);

    // Show Default Buttons: the default set, and no value left in the profile.
    f.Run(cmd::kShowDefaultButtons);
    EXPECT_EQ(f.frame->NavigationToolBar()->GetToolCount(), 5u);
    EXPECT_EQ(f.profile.GetString(kNavButtonsSection, kNavButtonsKey, "none"), "none");

    // Floating, the set may be reordered but no button comes or goes.
    f.frame->Aui().GetPane(kPaneNavBar).Float();
    f.frame->Aui().Update();
    bar = f.frame->NavigationToolBar();
    EXPECT_EQ(bar->MakeContextMenu(), nullptr) << "no context menu while floating";
    bar->ApplyButtonSet({{1, true}, {0, true}, {2, false}, {3, true}, {4, true}});
    EXPECT_EQ(bar->Buttons(), (ButtonSet{{1, true}, {0, true}, {2, true}, {3, true}, {4, true}}));
    f.frame->Aui().GetPane(kPaneNavBar).Dock();
    f.frame->Aui().Update();
    std::unique_ptr<wxMenu> menu(bar->MakeContextMenu());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->FindItem(f.frame->UiId(cmd::kCustomizeButtons)));
    EXPECT_TRUE(menu->FindItem(f.frame->UiId(cmd::kShowDefaultButtons)));
}

TEST(FrameCommandsGui, BandStateRoundTripsReorderedBandsWithBreaksAndHiddenFlags) {
    Fixture f;
    f.Make();
    wxAuiManager& mgr = f.frame->Aui();
    CChevronReBar rebar(mgr, wxAUI_DOCK_BOTTOM, 0);
    auto makeBar = [&](int tools) {
        auto* bar = new wxAuiToolBar(f.frame, wxID_ANY);
        for (int i = 0; i < tools; ++i) bar->AddTool(wxID_HIGHEST + 100 + i, "t", wxArtProvider::GetBitmap(wxART_NEW));
        return bar;
    };
    wxAuiToolBar* a = makeBar(2);
    wxAuiToolBar* b = makeBar(3);
    wxAuiToolBar* c = makeBar(4);
    ASSERT_TRUE(rebar.AddChevronBar(a, 1, "a", 0, "band1"));
    ASSERT_TRUE(rebar.AddChevronBar(b, 2, "b", kBandBreak, "band2"));
    ASSERT_TRUE(rebar.AddChevronBar(c, 3, "c", kBandHidden, "band3"));
    auto* panel = new wxPanel(f.frame);
    EXPECT_TRUE(rebar.AddChevronBar(panel, 4, "p", kBandUseChevron, "band4"));
    EXPECT_FALSE(rebar.AddChevronBar(panel, 4, "p", 0, "band4b")) << "an id is one band";
    EXPECT_TRUE(a->GetOverflowVisible()) << "a toolbar band gets the overflow button";
    mgr.Update();
    f.Pump();
    std::vector<BandInfo> saved = rebar.Bands();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0].id, 1);
    EXPECT_EQ(saved[1].id, 2);
    EXPECT_TRUE(saved[1].style & kBandBreak);
    EXPECT_TRUE(saved[2].style & kBandHidden);
    EXPECT_FALSE(saved[3].style & kBandUseChevron) << "no chevron for a child that is not a toolbar";
    rebar.SaveBandState(f.profile, "ListRebar11");

    // The user moves band 3 to the front on one row with the others and shows it.
    rebar.ApplyBands({{3, 80, 0}, {1, 60, 0}, {2, 70, 0}, {4, 50, 0}});
    EXPECT_EQ(rebar.Bands()[0].id, 3);
    EXPECT_TRUE(mgr.GetPane("band3").IsShown());
    rebar.RestoreBandState(f.profile, "ListRebar11");
    const std::vector<BandInfo> back = rebar.Bands();
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0].id, 1);
    EXPECT_EQ(back[1].id, 2);
    EXPECT_EQ(back[2].id, 3);
    EXPECT_TRUE(back[1].style & kBandBreak) << "the stored break comes back";
    EXPECT_FALSE(mgr.GetPane("band3").IsShown()) << "the stored hidden flag comes back";
    EXPECT_EQ(mgr.GetPane("band2").dock_row, mgr.GetPane("band1").dock_row + 1);

    // A damaged text changes nothing.
    f.profile.WriteString("ListRebar11", kBandStateKey, "garbage\nwID=zz");
    rebar.RestoreBandState(f.profile, "ListRebar11");
    EXPECT_EQ(rebar.Bands().size(), 4u);
    EXPECT_EQ(rebar.Bands()[0].id, 1);
}

TEST(FrameCommandsGui, UpdateAnswersAndSettingsWrittenAtOnce) {
    Fixture f;
    f.Make();
    f.Update();
    EXPECT_FALSE(f.Item(cmd::kCloseActive)->IsEnabled()) << "no viewer window";
    EXPECT_FALSE(f.Item(cmd::kPrevious)->IsEnabled()) << "no step file";
    EXPECT_TRUE(f.Item(cmd::kFolders)->IsChecked());
    EXPECT_TRUE(f.Item(cmd::kFileList)->IsChecked());
    EXPECT_FALSE(f.Item(cmd::kDoubleFileLists)->IsChecked());
    // Select Source is there as soon as SANE is installed; it reads the device list when chosen.
    EXPECT_EQ(f.Item(cmd::kSelectSource)->IsEnabled(),
              plat::scan::ScanHelper(orv::GetModuleFolder() / "OrvixScan").Available());
    EXPECT_FALSE(f.Item(cmd::kCreateShortcut)->IsEnabled()) << "no folder selected";
    if (!wxTaskBarIcon::IsAvailable()) {
        EXPECT_FALSE(f.Item(cmd::kToggleTrayIcon)->IsEnabled()) << "no tray: the icon cannot be turned on";
        EXPECT_FALSE(f.Item(cmd::kCloseApp)->IsEnabled());
        f.Run(cmd::kToggleTrayIcon);
        f.Run(cmd::kCloseApp);
        f.Pump();
        EXPECT_TRUE(f.frame->IsShown()) << "a hidden frame without a tray icon could not be reached";
    }

    f.Run(cmd::kSingleClickOpen);
    EXPECT_EQ(f.profile.GetInt("Default", "no preview", -1), 0) << "written at once, not at close";
    f.Run(cmd::kZipClickOpen);
    EXPECT_EQ(f.profile.GetInt("Default", "no zip preview", -1), 0);
    f.Update();
    EXPECT_TRUE(f.Item(cmd::kSingleClickOpen)->IsChecked());
    f.Run(cmd::kFtpAscii);
    f.Update();
    EXPECT_TRUE(f.Item(cmd::kFtpAscii)->IsChecked());
    EXPECT_EQ(f.profile.GetInt("FTP", "Trans Mode", -1), 1);

    // A viewer window opens: close commands come on, Owner only with the focus in an archive member.
    orv::test::WriteFile(f.scratch / "a.txt", "x");
    ASSERT_TRUE(f.frame->OpenInViewerKind(ViewerKind::Source, (f.scratch / "a.txt").string(), "", 0, 0));
    f.Update();
    EXPECT_TRUE(f.Item(cmd::kCloseActive)->IsEnabled());
    EXPECT_TRUE(f.Item(cmd::kFindCurrentFolder)->IsEnabled());
    EXPECT_FALSE(f.Item(cmd::kOwner)->IsEnabled());
    f.Run(cmd::kMaximizeEditor);
    f.Update();
    EXPECT_FALSE(f.Item(cmd::kCloseActive)->IsEnabled()) << "not while the editor is maximised";
    f.Run(cmd::kCloseActive);
    EXPECT_EQ(f.frame->Children().Count(), 1) << "the key of a disabled command does nothing";
    f.Run(cmd::kMaximizeEditor);
    f.Run(cmd::kCloseActive);
    f.Pump();
    EXPECT_EQ(f.frame->Children().Count(), 0);

    // The restore item of the notification-area menu names what it will do.
    std::unique_ptr<wxMenu> m(new wxMenu);
    m->Append(f.frame->UiId(cmd::kTrayRestore), "x");
    wxUpdateUIEvent u(f.frame->UiId(cmd::kTrayRestore));
    f.frame->GetEventHandler()->ProcessEvent(u);
    EXPECT_EQ(u.GetText(), "Hide Window");

    // The file-type menu: six groups of at most 80.
    wxMenu types;
    types.Append(wxID_ANY, "old item");
    f.frame->BuildFileTypeMenu(&types);
    EXPECT_EQ(types.GetMenuItemCount(), 6u);
    for (wxMenuItem* item : types.GetMenuItems()) EXPECT_LE(item->GetSubMenu()->GetMenuItemCount(), 80u);
}

TEST(FrameCommandsGui, StepAndTreeCommandsReachThePanes) {
    Fixture f;
    f.Make();
    ASSERT_TRUE(f.list[1] && f.list[2]);
    // End on first use chooses list pane 1 (the only visible one) and asks it for the last file.
    f.Run(cmd::kEnd);
    ASSERT_EQ(f.list[1]->steps.size(), 1u);
    EXPECT_EQ(f.list[1]->steps[0].second, 4);
    f.Run(cmd::kNext);
    EXPECT_EQ(f.list[1]->steps.size(), 1u) << "Next without a step file does nothing";
    f.ctx->frame.stepFilePath = "/x/a.txt";
    f.Run(cmd::kNext);
    ASSERT_EQ(f.list[1]->steps.size(), 2u);
    EXPECT_EQ(f.list[1]->steps[1], (std::pair<std::string, int>("/x/a.txt", 1)));

    // Both lists visible and no pane chosen: which one is meant is unclear, nothing happens.
    f.ctx->frame.stepListPane = nullptr;
    f.Run(cmd::kDoubleFileLists);
    EXPECT_TRUE(f.frame->IsPaneShown(kPaneList2));
    f.Run(cmd::kFirst);
    EXPECT_EQ(f.list[1]->steps.size() + f.list[2]->steps.size(), 2u);
    // No list visible: nothing either.
    f.frame->ShowPane(kPaneList1, false);
    f.frame->ShowPane(kPaneList2, false);
    f.Run(cmd::kFirst);
    EXPECT_EQ(f.list[1]->steps.size() + f.list[2]->steps.size(), 2u);

    f.frame->ShowPane(kPaneList2, false);

    // F4 twice hides the tree pane (mode -1); F6 shows folders again.
    f.Run(cmd::kSearch);
    EXPECT_EQ(f.frame->TreePane()->Mode(), 1);
    EXPECT_EQ(f.ctx->frame.folderMode, 1);
    f.Run(cmd::kSearch);
    EXPECT_FALSE(f.frame->IsPaneShown(kPaneTree));
    EXPECT_EQ(f.ctx->frame.folderMode, -1);
    IFolderTree* tree = f.frame->TreePane()->FolderTree();
    ASSERT_TRUE(tree);
    tree->SelectFolders(f.scratch.Path().string(), 0);
    f.Run(cmd::kFolders);
    EXPECT_TRUE(f.frame->IsPaneShown(kPaneTree));
    EXPECT_EQ(f.frame->TreePane()->Mode(), 0);
    EXPECT_EQ(f.list[1]->filterReapplied, 1) << "Folders applies list 1's type filter again";

    f.frame->ShowPane(kPaneList1, true);
    f.Run(cmd::kRefreshFileList);
    EXPECT_EQ(f.list[1]->refreshes, 1);
    EXPECT_EQ(f.list[2]->refreshes, 0) << "hidden panes are not refreshed";

    f.Run(cmd::kTopHorizontalFileList);
    EXPECT_EQ(f.frame->Aui().GetPane(kPaneList1).dock_direction, wxAUI_DOCK_TOP);
    f.Run(cmd::kVerticalFileList);
    EXPECT_EQ(f.frame->Aui().GetPane(kPaneList1).dock_direction, wxAUI_DOCK_LEFT);
}

TEST(FrameCommandsGui, SlideshowStartsTheFocusedListOrThePreviousShowOrAListWithPictures) {
    Fixture f;
    f.Make();
    f.frame->slideshowSettingsFile = f.scratch / "data" / "glvss.ini";
    fs::create_directories(f.scratch / "data");
    // A stand-in slideshow program writes down the arguments it was started with.
    const fs::path programs = f.scratch / "bin";
    const fs::path got = f.scratch / "glvss-args";
    fs::create_directories(programs);
    orv::test::WriteFile(programs / "glvss", "#!/bin/sh\nfor a; do echo \"$a\"; done > '" + got.string() +
                                                 ".part'\nmv '" + got.string() + ".part' '" + got.string() + "'\n");
    fs::permissions(programs / "glvss", fs::perms::owner_all);
    orv::test::ScopedEnv programDir("ORVELLA_PROGRAM_DIR", programs.string());
    int asked = 0;
    int answer = wxNO;
    f.frame->askPreviousSlideshow = [&](const wxString&) {
        ++asked;
        return answer;
    };
    auto shows = [&] { return std::make_pair(f.list[1]->slideshows, f.list[2]->slideshows); };

    // Nothing in either list and no previous show: the user is told to pick files.
    f.Run(cmd::kSlideshow);
    EXPECT_EQ(shows(), std::make_pair(0, 0));
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages[0], "Please select files for Slideshow.");
    // List 2 shown with pictures; list 1 empty.
    f.list[2]->items = 3;
    f.frame->ShowPane(kPaneList2, true);
    f.Run(cmd::kSlideshow);
    EXPECT_EQ(shows(), std::make_pair(0, 1));
    // List 1 with pictures comes first.
    f.list[1]->items = 2;
    f.Run(cmd::kSlideshow);
    EXPECT_EQ(shows(), std::make_pair(1, 1));
    // The focus in list 2: its own show.
    f.list[2]->SetFocus();
    wxYield();
    if (wxWindow::FindFocus() == f.list[2]) {
        f.Run(cmd::kSlideshow);
        EXPECT_EQ(shows(), std::make_pair(1, 2));
        f.frame->SetFocus();
    }
    EXPECT_EQ(asked, 0) << "no previous show to ask about";

    // A previous show: No goes on to the lists, Cancel does nothing, Yes starts the program on
    // the settings file as it stands.
    orv::test::WriteFile(f.frame->slideshowSettingsFile, "[previous]\n");
    const auto before = shows();
    answer = wxNO;
    f.Run(cmd::kSlideshow);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shows().first + shows().second, before.first + before.second + 1);
    answer = wxCANCEL;
    f.Run(cmd::kSlideshow);
    EXPECT_EQ(shows().first + shows().second, before.first + before.second + 1);
    answer = wxYES;
    f.Run(cmd::kSlideshow);
    EXPECT_EQ(asked, 3);
    for (int i = 0; i < 200 && !fs::exists(got); ++i) wxMilliSleep(25);
    EXPECT_EQ(orv::test::ReadFile(got), f.frame->slideshowSettingsFile.string() + "\n");
    EXPECT_EQ(orv::test::ReadFile(f.frame->slideshowSettingsFile), "[previous]\n");
    EXPECT_EQ(shows().first + shows().second, before.first + before.second + 1);

    // A folder of that name is no settings file: no question.
    fs::remove(f.frame->slideshowSettingsFile);
    fs::create_directories(f.frame->slideshowSettingsFile);
    f.Run(cmd::kSlideshow);
    EXPECT_EQ(asked, 3);
}

TEST(FrameCommandsGui, MaximizeEditorLeavesFloatingPanesAndRestoresDockedOnes) {
    Fixture f;
    f.Make();
    wxAuiManager& mgr = f.frame->Aui();
    mgr.GetPane(kPaneList1).Float();
    mgr.Update();
    f.Run(cmd::kMaximizeEditor);
    EXPECT_TRUE(f.frame->EditorMaximized());
    EXPECT_FALSE(f.frame->IsPaneShown(kPaneTree));
    EXPECT_TRUE(f.frame->IsPaneShown(kPaneList1)) << "a floating pane stays";
    f.Run(cmd::kMaximizeEditor);
    EXPECT_TRUE(f.frame->IsPaneShown(kPaneTree));
    // With every pane hidden the mode still turns on and off (its check mark follows).
    f.frame->ShowPane(kPaneTree, false);
    f.frame->ShowPane(kPaneList1, false);
    f.Run(cmd::kMaximizeEditor);
    f.Update();
    EXPECT_TRUE(f.Item(cmd::kMaximizeEditor)->IsChecked());
    f.Run(cmd::kMaximizeEditor);
    f.Update();
    EXPECT_FALSE(f.Item(cmd::kMaximizeEditor)->IsChecked());
}

// The editor's option page in the preference sheet: it opens greyed over no view with the first
// type's values; OK writes the selected types as the editor's own Options sheet does, Cancel
// writes nothing.
TEST(FrameCommandsGui, ThePreferenceSheetHoldsTheEditorPage) {
    Fixture f;
    orv::SourceTypeTable types(orv::EditorProgram::Orvix);
    f.ctx->sourceTypes = &types;
    f.Make();
    constexpr int kCpp = 4, kJava = 8;  // rows of the source-type table
    types.Row(kCpp).flags = (types.Row(kCpp).flags & ~0x60u) | orv::SRC_BRACE_STYLE_A;
    types.Row(kCpp).tabSize = 3;
    types.Row(kJava).tabSize = 5;
    const uint32_t cpp = types.Row(kCpp).flags, java = types.Row(kJava).flags;

    struct Step {
        const char* what;
        std::vector<int> rows;
        const char* radio;    // chosen on the page (null: none)
        const char* tabSize;  // typed on the page (null: untouched)
        bool ok;              // OK, else Cancel
    } steps[] = {
        {"two types, indent braces, OK", {kCpp, kJava}, "IDC_INDENT_BRACES", nullptr, true},
        {"one type, tab size, OK", {kJava}, nullptr, "7", true},
        {"one type, keep tabs and a size, Cancel", {kCpp}, "IDC_KEEP_TABS", "2", false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        bool greyed = false, closed = false;
        AnswerPreferenceSheet(f, [&](wxPropertySheetDialog& dialog) {
            wxPropertySheetDialog* sheet = &dialog;
            // The editor's page is "Text::HTML and Syntax", the fifth of the eleven, made when
            // first shown.
            wxBookCtrlBase* book = sheet->GetBookCtrl();
            ASSERT_EQ(book->GetPageCount(), 11u);
            EXPECT_TRUE(book->GetPage(4)->GetChildren().empty());
            book->SetSelection(4);
            ASSERT_EQ(book->GetSelection(), 4);
            ASSERT_EQ(book->GetPage(4)->GetChildren().size(), 1u);
            auto* page = dynamic_cast<orv::CEditorOptionsPage*>(book->GetPage(4)->GetChildren().front());
            ASSERT_TRUE(page);
            auto* size = dynamic_cast<wxTextCtrl*>(page->FindWindow(XRCID("IDC_TAB_SIZE")));
            ASSERT_TRUE(size);
            greyed = page->SelectedRows().empty() && !size->IsEnabled() &&
                     size->GetValue() == wxString::Format("%d", types.Row(0).tabSize);
            page->SelectRows(s.rows);
            if (s.radio) dynamic_cast<wxRadioButton*>(page->FindWindow(XRCID(s.radio)))->SetValue(true);
            if (s.tabSize) size->ChangeValue(s.tabSize);
            wxCommandEvent press(wxEVT_BUTTON, s.ok ? wxID_OK : wxID_CANCEL);
            wxWindow* button = sheet->FindWindow(s.ok ? wxID_OK : wxID_CANCEL);
            ASSERT_TRUE(button);
            press.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(press);
            closed = !sheet->IsModal();
        });
        EXPECT_TRUE(greyed);
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(types.Row(kCpp).flags, (cpp & ~0x60u) | orv::SRC_BRACE_STYLE_B);
    EXPECT_EQ(types.Row(kJava).flags, (java & ~0x60u) | orv::SRC_BRACE_STYLE_B);
    EXPECT_EQ(types.Row(kCpp).tabSize, 3) << "several types keep their sizes; Cancel stores nothing";
    EXPECT_EQ(types.Row(kJava).tabSize, 7);
}

// A settings file the user made read-only: OK on the preference sheet says it cannot save and
// stays open, Cancel then leaves the editor's types as they were, and closing the program says
// that the settings could not be written. The file stays as the user left it.
TEST(FrameCommandsGui, PreferencesThatCannotBeSavedAreNotInEffectAndTheCloseSaysSo) {
    Fixture f;
    orv::SourceTypeTable types(orv::EditorProgram::Orvix);
    f.ctx->sourceTypes = &types;
    f.ctx->saveSourceTypes = [&] {
        orv::RegistryRoot root(f.profile);
        return types.SaveSourceTypeSettings(root.Key());
    };
    f.Make();
    constexpr int kJava = 8;
    types.Row(kJava).tabSize = 5;
    ASSERT_TRUE(f.profile.Save());
    const fs::path ini = f.scratch / "p.ini";
    const std::string before = orv::test::ReadFile(ini);
    fs::permissions(ini, fs::perms::owner_read);

    // The sheet's own messages.
    struct Boxes : wxModalDialogHook {
        std::vector<std::string> texts;
        int Enter(wxDialog* dialog) override {
            auto* box = dynamic_cast<wxMessageDialog*>(dialog);
            if (!box) return wxID_NONE;
            texts.push_back(box->GetMessage().utf8_string());
            return wxID_OK;
        }
        void Exit(wxDialog*) override {}
    } boxes;
    boxes.Register();
    bool keptOpen = false, closed = false;
    AnswerPreferenceSheet(f, [&](wxPropertySheetDialog& dialog) {
        wxPropertySheetDialog* sheet = &dialog;
        wxBookCtrlBase* book = sheet->GetBookCtrl();
        book->SetSelection(4);
        auto* page = dynamic_cast<orv::CEditorOptionsPage*>(book->GetPage(4)->GetChildren().front());
        ASSERT_TRUE(page);
        page->SelectRows({kJava});
        dynamic_cast<wxTextCtrl*>(page->FindWindow(XRCID("IDC_TAB_SIZE")))->ChangeValue("7");
        for (int id : {wxID_OK, wxID_CANCEL}) {
            wxWindow* button = sheet->FindWindow(id);
            ASSERT_TRUE(button);
            wxCommandEvent press(wxEVT_BUTTON, id);
            press.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(press);
            if (id == wxID_OK) keptOpen = sheet->IsModal();
        }
        closed = !sheet->IsModal();
    });
    boxes.Unregister();
    EXPECT_TRUE(keptOpen);
    EXPECT_TRUE(closed);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("read-only"), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(types.Row(kJava).tabSize, 5) << "the rows the OK stored are taken back";

    f.messages.clear();
    f.frame->Close(false);
    f.frame = nullptr;
    f.Pump();
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_NE(f.messages[0].utf8_string().find("The settings could not be saved"), std::string::npos) << f.messages[0];
    EXPECT_NE(f.messages[0].utf8_string().find("read-only"), std::string::npos) << f.messages[0];
    EXPECT_EQ(orv::test::ReadFile(ini), before);
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
}

// FTP sites as the frame sees them: each reload of the stored options, with the download retry
// count the profile held at that moment.
struct ReloadRecordingSites : IFtpTree {
    const plat::Profile* profile = nullptr;
    std::vector<int> reloads;
    void SetItemText(FtpTreeItem, const std::string&) override {}
    void SelectParent(FtpTreeItem) override {}
    FtpTreeItem GetSiteItem(FtpTreeItem i) const override { return i; }
    bool ConnectSite(FtpTreeItem, const std::string&) override { return false; }
    bool SetSiteText(FtpTreeItem, const std::string&) override { return false; }
    bool SetSiteFolder(FtpTreeItem, const std::string&) override { return false; }
    bool TakeFolderList(FtpTreeItem, std::unique_ptr<orv::MessagePayload>) override { return false; }
    void MarkReconnected(FtpTreeItem) override {}
    void Notify(uint64_t, int64_t) override {}
    void ReloadSettings() override { reloads.push_back(profile->GetInt("Download", "Retry", -1)); }
};

class SitesTreePane : public wxPanel, public ITreePane {
public:
    SitesTreePane(wxWindow* parent, IFtpTree& sites) : wxPanel(parent), sites_(sites) {}
    int Mode() const override { return 2; }
    void SetTreeMode(int, int) override {}
    IFolderTree* FolderTree() override { return nullptr; }
    IFtpTree* FtpTree() override { return &sites_; }
    IFtpView* FtpTargetView() override { return nullptr; }

private:
    IFtpTree& sites_;
};

// Preferences OK: connected FTP sites take up the options just stored (a retry count typed on
// the transfer page), as after the FTP menu's mode toggle; Cancel leaves them as they were.
TEST(FrameCommandsGui, PreferenceOkReachesConnectedFtpSites) {
    Fixture f;
    ReloadRecordingSites sites;
    sites.profile = &f.profile;
    f.ctx->panes.tree = [&sites](void* parent) {
        auto* pane = new SitesTreePane(static_cast<wxWindow*>(parent), sites);
        return PaneInstance<ITreePane>{pane, pane};
    };
    f.Make();
    // The sheet runs modally, as for the user: the answer is given from inside its loop.
    f.frame->onModalDialog = nullptr;
    for (const auto& [typed, ok] : {std::pair<const char*, bool>{"7", true}, {"9", false}}) {
        SCOPED_TRACE(typed);
        wxTheApp->CallAfter([typed = typed, ok = ok] {
            wxPropertySheetDialog* sheet = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxPropertySheetDialog*>(w); d && d->IsModal()) sheet = d;
            ASSERT_TRUE(sheet);
            wxBookCtrlBase* book = sheet->GetBookCtrl();
            wxTextCtrl* retry = nullptr;
            for (size_t i = 0; i < book->GetPageCount() && !retry; ++i) {
                book->SetSelection(i);
                retry = dynamic_cast<wxTextCtrl*>(book->GetPage(i)->FindWindow(XRCID("IDC_DOWNLOAD_RETRY")));
            }
            EXPECT_TRUE(retry);
            if (retry) retry->ChangeValue(typed);
            wxWindow* button = sheet->FindWindow(ok && retry ? wxID_OK : wxID_CANCEL);
            wxCommandEvent press(wxEVT_BUTTON, button->GetId());
            press.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(press);
        });
        f.Run(cmd::kPreference);
    }
    EXPECT_EQ(sites.reloads, std::vector<int>{7});
}

// "Notify file changes" set in the sheet is in effect at its OK, for the windows already open
// (they read it when their files change) and the ones still to come; Cancel changes nothing.
// A check box of the sheet, ticked or cleared, against the running value it stands for: set at
// OK, left at Cancel.
static void OptionCountsFromThePreferencesOk(const char* boxId, int orv::app::ProcessDefaults::*field) {
    Fixture f;
    f.Make();
    ASSERT_EQ(f.ctx->defaults.*field, 0);
    for (const auto& [on, ok, want] : {std::tuple{true, false, 0}, {true, true, 1}, {false, true, 0}}) {
        SCOPED_TRACE(std::string(on ? "on" : "off") + (ok ? ", OK" : ", Cancel"));
        AnswerPreferenceSheet(f, [boxId, on = on, ok = ok](wxPropertySheetDialog& sheet) {
            wxBookCtrlBase* book = sheet.GetBookCtrl();
            wxCheckBox* box = nullptr;
            for (size_t i = 0; i < book->GetPageCount() && !box; ++i) {
                book->SetSelection(i);
                box = dynamic_cast<wxCheckBox*>(book->GetPage(i)->FindWindow(XRCID(boxId)));
            }
            ASSERT_TRUE(box);
            box->SetValue(on);
            wxWindow* button = sheet.FindWindow(ok ? wxID_OK : wxID_CANCEL);
            wxCommandEvent press(wxEVT_BUTTON, button->GetId());
            press.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(press);
        });
        EXPECT_EQ(f.ctx->defaults.*field, want);
    }
}

TEST(FrameCommandsGui, NotifyFileChangesCountsFromThePreferencesOk) {
    OptionCountsFromThePreferencesOk("IDC_NOTIFY_CHANGE", &orv::app::ProcessDefaults::notifyChange);
}

// "Auto reload" the same way: the open windows read it when their files change.
TEST(FrameCommandsGui, AutoReloadCountsFromThePreferencesOk) {
    OptionCountsFromThePreferencesOk("IDC_AUTO_RELOAD", &orv::app::ProcessDefaults::autoReload);
}

TEST(FrameCommandsGui, SheetsAttentionAndScannedPictures) {
    Fixture f;
    f.Make();
    // The preference sheet: a page tree of its eleven pages and no Apply button.
    int pages = -1;
    bool tree = false, apply = true;
    f.frame->onModalDialog = [&](wxWindow* w) {
        auto* sheet = dynamic_cast<wxPropertySheetDialog*>(w);
        ASSERT_TRUE(sheet);
        pages = static_cast<int>(sheet->GetBookCtrl()->GetPageCount());
        tree = dynamic_cast<wxTreebook*>(sheet->GetBookCtrl()) != nullptr;
        apply = sheet->FindWindow(wxID_APPLY) != nullptr;
    };
    orv::SourceTypeTable types(orv::EditorProgram::Orvix);
    f.ctx->sourceTypes = &types;
    f.Run(cmd::kPreference);
    EXPECT_EQ(pages, 11);
    EXPECT_TRUE(tree);
    EXPECT_FALSE(apply);

    // The print sheet: its pages by page set; a second one is refused while it is open.
    bool second = true;
    f.frame->onModalDialog = [&](wxWindow* w) {
        pages = static_cast<int>(dynamic_cast<wxPropertySheetDialog*>(w)->GetBookCtrl()->GetPageCount());
        EXPECT_TRUE(f.frame->PrintSheetOpen());
        auto other = std::make_unique<orv::FileDropList>();
        other->Add("/tmp/b");
        second = f.frame->RunPrintSheet(std::move(other), 3);
    };
    auto files = std::make_unique<orv::FileDropList>();
    files->Add("/tmp/a");
    EXPECT_TRUE(f.frame->RunPrintSheet(std::move(files), 2));
    EXPECT_EQ(pages, 2) << "general and image";
    EXPECT_FALSE(second);
    EXPECT_FALSE(f.frame->PrintSheetOpen());
    EXPECT_FALSE(f.frame->RunPrintSheet(std::make_unique<orv::FileDropList>(), 0)) << "no files";

    // An attention request from a file watcher thread runs on the UI thread.
    std::thread::id asked;
    f.frame->onAttentionRequest = [&] { asked = std::this_thread::get_id(); };
    std::thread watcher([&] { f.frame->FlashUntilActive(); });
    watcher.join();
    f.Pump();
    if (!f.frame->IsActive()) EXPECT_EQ(asked, std::this_thread::get_id());
    EXPECT_NE(asked, watcher.get_id());

    // A scanned picture shows in a new window; a compressed one is refused.
    orv::GlobalBlock dib = img::CreateEmptyDib(8, 6, 24);
    ASSERT_FALSE(dib.IsNull());
    EXPECT_TRUE(f.frame->ProcessScannedImage(dib));
    EXPECT_EQ(f.frame->Children().Count(), 1);
    ASSERT_TRUE(f.frame->ActiveViewer());
    EXPECT_EQ(f.frame->ActiveViewer()->Document().Kind(), ViewerKind::Image);
    dib.Data()[16] = 1;  // the header's compression field
    EXPECT_FALSE(f.frame->ProcessScannedImage(dib));
    ASSERT_FALSE(f.messages.empty());
    EXPECT_EQ(f.messages.back(), "Scan format is not supported");
    EXPECT_EQ(f.frame->Children().Count(), 1);
}

namespace {

// The SANE test back end alone, for the scanning programs the frame starts, and chosen.
struct ScanFixture : Fixture {
    orv::test::ScratchDir saneConfig;
    std::unique_ptr<orv::test::ScopedEnv> saneEnv;
    int ended = -2;

    bool Ready() {
        if (!plat::scan::ScanHelper(orv::GetModuleFolder() / "OrvixScan").Available() ||
            !orv::test::HaveTool("/usr/bin/scanimage"))
            return false;
        orv::test::WriteFile(saneConfig / "dll.conf", "test\n");
        saneEnv = std::make_unique<orv::test::ScopedEnv>("SANE_CONFIG_DIR", saneConfig.Path().string());
        profile.WriteString("Scan", "Source", "test");
        Make();
        frame->onScanEnded = [this](int pages) { ended = pages; };
        return true;
    }
    // Acquire, to its end; false when it took more than two minutes (a loaded machine scans
    // slowly under the sanitizers).
    bool Acquire() {
        ended = -2;
        frame->AcquireScan();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (ended == -2 && std::chrono::steady_clock::now() < deadline) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
            wxMilliSleep(5);
        }
        Pump();
        return ended != -2;
    }
};

}  // namespace

TEST(FrameCommandsGui, AcquireOpensAWindowPerScannedPageAndNoneForACancelledOne) {
    ScanFixture f;
    if (!f.Ready()) ORV_SKIP_MISSING() << "SANE (libsane1, sane-utils) is not installed";
    auto scan = [&](std::function<void(plat::scan::ScanRequest&)> settings) {
        f.frame->askScanSettings = [settings](plat::scan::ScanRequest& r) {
            r.mode = "Gray";
            r.resolution = 25;
            r.source = "Flatbed";
            r.options = {{"read-return-value", "Default"}, {"read-limit", "no"}};
            settings(r);
            return true;
        };
        return f.Acquire();
    };

    // A feeder of ten pages: ten picture windows.
    ASSERT_TRUE(scan([](plat::scan::ScanRequest& r) { r.source = "Automatic Document Feeder"; }));
    EXPECT_EQ(f.ended, 10);
    EXPECT_EQ(f.frame->Children().Count(), 10);
    EXPECT_TRUE(f.messages.empty());

    // A jammed scanner says so and opens nothing.
    ASSERT_TRUE(scan([](plat::scan::ScanRequest& r) { r.options[0].second = "SANE_STATUS_JAMMED"; }));
    EXPECT_EQ(f.ended, 0);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_NE(f.messages[0].Lower().Find("jammed"), wxNOT_FOUND) << f.messages[0];

    // Cancel while a slow page is read: no window, no message, and the frame is free again.
    ASSERT_TRUE(scan([&](plat::scan::ScanRequest& r) {
        r.resolution = 200;
        r.options.push_back({"read-delay", "yes"});
        r.options.push_back({"read-delay-duration", "200000"});
        r.options[1].second = "yes";
        r.options.push_back({"read-limit-size", "1024"});
        // The flag is the one the progress window's Cancel button sets.
        std::thread([&] {
            wxMilliSleep(500);
            wxTheApp->CallAfter([&] { f.frame->CancelScan(); });
        }).detach();
    }));
    EXPECT_EQ(f.ended, 0);
    EXPECT_EQ(f.frame->Children().Count(), 10);
    EXPECT_EQ(f.messages.size(), 1u);
    EXPECT_FALSE(f.frame->Scanning());
}

TEST(FrameCommandsGui, TheScanDialogOffersTheScannersOwnSettings) {
    ScanFixture f;
    if (!f.Ready()) ORV_SKIP_MISSING() << "SANE (libsane1, sane-utils) is not installed";
    ScanOptionsDialog* seen = nullptr;
    std::function<void(ScanOptionsDialog&)> answer;
    f.frame->onModalDialog = [&](wxWindow* w) {
        seen = dynamic_cast<ScanOptionsDialog*>(w);
        ASSERT_TRUE(seen);
        answer(*seen);
    };

    // The lists are the scanner's: its modes and sources, its resolution range, its area in mm.
    answer = [](ScanOptionsDialog& d) {
        ASSERT_TRUE(d.Mode());
        EXPECT_NE(d.Mode()->FindString("Gray"), wxNOT_FOUND);
        EXPECT_NE(d.Mode()->FindString("Color"), wxNOT_FOUND);
        ASSERT_TRUE(d.Source());
        EXPECT_NE(d.Source()->FindString("Automatic Document Feeder"), wxNOT_FOUND);
        ASSERT_TRUE(d.ResolutionRange() || d.ResolutionList());
        ASSERT_TRUE(d.Area(0) && d.Area(3));
        EXPECT_GE(d.Area(2)->GetMax(), 200.0) << "the test scanner's bed is 200 mm wide";
        d.Mode()->SetStringSelection("Gray");
        d.Source()->SetStringSelection("Flatbed");
        if (d.ResolutionRange()) d.ResolutionRange()->SetValue(50);
        // Left and right the wrong way round still make the area between them.
        d.Area(0)->SetValue(60);
        d.Area(1)->SetValue(20);
        d.Area(2)->SetValue(10);
        d.Area(3)->SetValue(60);
        d.SetReturnCode(wxID_OK);
    };
    ASSERT_TRUE(f.Acquire());
    ASSERT_TRUE(seen);
    EXPECT_EQ(f.ended, 1);
    ASSERT_EQ(f.frame->Children().Count(), 1);
    EXPECT_TRUE(f.messages.empty());
    // The settings are kept, the area in order.
    EXPECT_EQ(f.profile.GetString("Scan", "Area"), "10,20,60,60");
    EXPECT_EQ(f.profile.GetInt("Scan", "Resolution", 0), 50);

    // The next time the dialog starts where this one ended; Cancel there scans nothing.
    answer = [](ScanOptionsDialog& d) {
        EXPECT_EQ(d.Mode()->GetStringSelection(), "Gray");
        EXPECT_DOUBLE_EQ(d.Area(0)->GetValue(), 10.0);
        EXPECT_DOUBLE_EQ(d.Area(3)->GetValue(), 60.0);
        if (d.ResolutionRange()) {
            EXPECT_EQ(d.ResolutionRange()->GetValue(), 50);
        }
        d.SetReturnCode(wxID_CANCEL);
    };
    ASSERT_TRUE(f.Acquire());
    EXPECT_EQ(f.ended, -1);
    EXPECT_EQ(f.frame->Children().Count(), 1);
    EXPECT_FALSE(f.frame->Scanning());

    // Select Source lists the scanners SANE finds (the test back end's two) and keeps the one
    // chosen.
    wxArrayString names;
    f.frame->onModalDialog = [&](wxWindow* w) {
        auto* choose = dynamic_cast<wxSingleChoiceDialog*>(w);
        ASSERT_TRUE(choose);
        for (unsigned i = 0; i < choose->GetChildren().GetCount(); ++i)
            if (auto* list = dynamic_cast<wxListBox*>(choose->GetChildren()[i])) names = list->GetStrings();
        choose->SetSelection(1);
        choose->SetReturnCode(wxID_OK);
    };
    f.Run(cmd::kSelectSource);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (names.empty() && std::chrono::steady_clock::now() < deadline) {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(5);
    }
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[1].Find("(test:1)"), wxNOT_FOUND) << names[1];
    EXPECT_EQ(f.profile.GetString("Scan", "Source"), "test:1");
    f.frame->onModalDialog = [&](wxWindow* w) {
        seen = dynamic_cast<ScanOptionsDialog*>(w);
        ASSERT_TRUE(seen);
        answer(*seen);
    };

    // A chosen scanner that is gone: said, no dialog.
    seen = nullptr;
    f.profile.WriteString("Scan", "Source", "nosuchbackend:0");
    ASSERT_TRUE(f.Acquire());
    EXPECT_FALSE(seen);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_NE(f.messages[0].Find("nosuchbackend"), wxNOT_FOUND) << f.messages[0];
}

TEST(FrameCommandsGui, FtpLogShowsTheLogAndItsClearButtonEmptiesIt) {
    Fixture f;
    const fs::path log = f.scratch / "ftp.log";
    f.profile.WriteString("Log", "Name", log.string());
    f.Make();
    ASSERT_TRUE(f.Item(cmd::kFtpShowLog)) << "on the FTP menu";
    f.Update();
    EXPECT_TRUE(f.Item(cmd::kFtpShowLog)->IsEnabled());
    orv::test::WriteFile(log, "12:00:01 220 Welcome\r\n12:00:02 USER anonymous\r\n");
    // The dialog runs modally: it is read, and its Clear button pressed, from inside its loop.
    wxString shown;
    wxTheApp->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<orv::ftp::gui::CFtpLogDlg*>(w); d && d->IsModal()) {
                shown = XRCCTRL(*d, "IDC_LOG_TEXT", wxTextCtrl)->GetValue();
                wxCommandEvent click(wxEVT_BUTTON, XRCID("IDC_CLEAR"));
                click.SetEventObject(XRCCTRL(*d, "IDC_CLEAR", wxButton));
                d->GetEventHandler()->ProcessEvent(click);
            }
    });
    f.Run(cmd::kFtpShowLog);
    EXPECT_NE(shown.Find("USER anonymous"), wxNOT_FOUND) << shown;
    EXPECT_EQ(fs::file_size(log), 0u) << "Clear empties the log";

    // An empty log, none at all, or a FIFO by its name: no window, and no wait.
    bool opened = false;
    f.frame->onModalDialog = [&](wxWindow*) { opened = true; };
    f.Run(cmd::kFtpShowLog);
    fs::remove(log);
    f.Run(cmd::kFtpShowLog);
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    f.Run(cmd::kFtpShowLog);
    EXPECT_FALSE(opened);
}

TEST(FrameCommandsGui, AboutShowsTheVersionAndTheComputersFacts) {
    Fixture f;
    f.Make();
    std::vector<std::pair<wxString, wxString>> rows;
    wxString version;
    f.frame->onModalDialog = [&](wxWindow* w) {
        auto* about = dynamic_cast<CAboutDialog*>(w);
        ASSERT_TRUE(about);
        version = XRCCTRL(*about, "IDC_VERSION", wxStaticText)->GetLabel();
        for (long i = 0; i < about->List()->GetItemCount(); ++i)
            rows.emplace_back(about->List()->GetItemText(i, 0), about->List()->GetItemText(i, 1));
    };
    f.Run(cmd::kAbout);
    EXPECT_EQ(version, "Version 0.1 (Build 1)");
    auto value = [&](const wxString& name) {
        for (const auto& [n, v] : rows)
            if (n == name) return v;
        return wxString("(missing)");
    };
    EXPECT_TRUE(value("Total Physical Memory").EndsWith("KB")) << value("Total Physical Memory");
    EXPECT_NE(value("OS Version"), "(missing)");
    EXPECT_NE(value("Drive / Free Space"), "(missing)") << "the root file system is local";
    for (const auto& [n, v] : rows) EXPECT_FALSE(n.StartsWith("Drive /proc")) << n;
}

TEST(FrameCommandsGui, ClosingWithAPrintPreviewOpenClosesThePreviewFirst) {
    struct Page : wxPrintout {
        bool OnPrintPage(int) override { return true; }
    };
    Fixture f;
    f.Make();
    auto* preview = new wxPrintPreview(new Page, new Page);
    ASSERT_TRUE(preview->IsOk());
    wxWeakRef<wxPreviewFrame> shown = orv::gui::ShowPrintPreview(preview, f.frame, "Preview", false);
    f.Pump();
    ASSERT_TRUE(orv::gui::IsPrintPreviewOpen());
    // A user's close: the preview goes, the program stays.
    EXPECT_FALSE(f.frame->Close(false));
    f.Pump();
    EXPECT_FALSE(shown) << "the preview frame was closed";
    EXPECT_FALSE(orv::gui::IsPrintPreviewOpen());
    EXPECT_TRUE(f.frame->IsShown()) << "the program stays";
    // The File menu's Print Files answers with the list's selection only.
    f.Update();
    ASSERT_NE(f.Item(cmd::kPrintFiles), nullptr);
    EXPECT_FALSE(f.Item(cmd::kPrintFiles)->IsEnabled()) << "no selected rows";
}

TEST(FrameCommandsGui, HiddenIdleToolBarIsNotUpdated) {
    Fixture f;
    f.Make();
    auto* bar = new CIdleToolBar(f.frame, wxID_ANY);
    bar->AddTool(f.frame->UiId(cmd::kFirst), "first", wxArtProvider::GetBitmap(wxART_GO_BACK));
    bar->Realize();
    f.frame->Aui().AddPane(bar, wxAuiPaneInfo().Name("idle").ToolbarPane().Top().Row(3));
    f.frame->Aui().Update();
    f.Pump();
    bar->UpdateWindowUI(wxUPDATE_UI_NONE);
    EXPECT_GT(bar->updates, 0);
    f.frame->Aui().GetPane("idle").Hide();
    f.frame->Aui().Update();
    const int before = bar->updates;
    bar->UpdateWindowUI(wxUPDATE_UI_NONE);
    EXPECT_EQ(bar->updates, before);
}

// A view that records the commands it is offered.
class RecordingView : public ViewerView {
public:
    RecordingView(wxWindow* parent, std::vector<int>& got) : panel_(new wxPanel(parent)) {
        panel_->Bind(wxEVT_MENU, [&got](wxCommandEvent& e) { got.push_back(e.GetId()); });
    }
    void* Window() override { return panel_; }

private:
    wxPanel* panel_;
};

TEST(FrameCommandsGui, ViewerCommandsGoToTheViewerUnlessTypingElsewhere) {
    Fixture f;
    std::vector<int> got;
    f.ctx->viewers[ViewerKind::Source].makeView = [&got](ViewerDocument&, void* parent) {
        return std::unique_ptr<ViewerView>(new RecordingView(static_cast<wxWindow*>(parent), got));
    };
    f.Make();
    orv::test::WriteFile(f.scratch / "a.txt", "x");
    ASSERT_TRUE(f.frame->OpenInViewerKind(ViewerKind::Source, (f.scratch / "a.txt").string(), "", 0, 0));
    constexpr int kPaste = 43910;
    f.Run(kPaste);
    EXPECT_EQ(got.size(), 1u) << "a viewer command reaches the active viewer";
    // The user types into a text box of a pane (an address box): the key's command is not also
    // carried out in the document.
    auto* box = new wxTextCtrl(f.list[1], wxID_ANY, "address");
    box->SetFocus();
    f.Pump();
    if (wxWindow::FindFocus() != box) ORV_SKIP_MISSING() << "no keyboard focus on this display";
    f.Run(kPaste);
    EXPECT_EQ(got.size(), 1u);
}
