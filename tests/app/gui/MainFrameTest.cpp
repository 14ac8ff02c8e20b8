// The main frame on a real display: panes, bars, saved layout and placement, close sequence,
// hand-over handling and private messages.
#include <gtest/gtest.h>

#include <set>

#include <wx/app.h>
#include <wx/mdi.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/print.h>
#include <wx/statusbr.h>
#include <wx/taskbar.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "app/MainFrame.h"
#include "app/PlaceholderViewer.h"
#include "app/StubPanes.h"
#include "app/core/AppContext.h"
#include "app/core/FrameCommands.h"
#include "app/core/MainMenu.h"
#include "browser/gui/TreePane.h"
#include "common/gui/PrintPreviewHome.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/FindForm.h"
#include "filelist/gui/ListPane.h"
#include "filelist/gui/ShellActions.h"
#include "ftp/gui/FtpTreeView.h"
#include "platform/profile/Profile.h"
#include "preview/gui/PreviewView.h"
#include "tests/ftp/FtpTestSupport.h"
#include "tests/ftp/gui/FtpGuiTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace orv::app;
namespace fs = std::filesystem;

namespace {

// A frame over its own context and settings; destroyed (and its pending deletion run) at the end.
struct FrameFixture {
    orv::test::ScratchDir scratch;
    orv::test::ScopedEnv config{"XDG_CONFIG_HOME", (scratch / "config").string()};
    plat::Profile profile;
    AppContext ctx{profile, scratch.Path()};
    CMainFrame* frame = nullptr;

    void Make() {
        InstallPlaceholderViews(ctx.viewers);
        frame = new CMainFrame(ctx);
    }
    void Pump() {
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
    void CloseAndWait() {
        frame->RequestExit();
        frame->Close(true);
        Pump();
        frame = nullptr;
    }
    ~FrameFixture() {
        if (frame) {
            frame->Destroy();
            Pump();
        }
    }
};

}  // namespace

TEST(MainFrame, BuildsMenusBarsStatusAndPanes) {
    FrameFixture f;
    f.Make();
    CMainFrame& fr = *f.frame;
    EXPECT_TRUE(fr.Aui().GetPane(kPaneTree).IsOk());
    EXPECT_TRUE(fr.Aui().GetPane(kPaneList1).IsOk());
    EXPECT_TRUE(fr.Aui().GetPane(kPaneList2).IsOk());
    EXPECT_FALSE(fr.IsPaneShown(kPaneList2)) << "list pane 2 starts hidden";
    EXPECT_TRUE(fr.IsPaneShown(kPaneNavBar));
    EXPECT_EQ(fr.Aui().GetPane(kPaneTree).caption, "All Folders");
    ASSERT_TRUE(fr.GetStatusBar());
    EXPECT_EQ(fr.GetStatusBar()->GetFieldsCount(), 2);
    ASSERT_TRUE(fr.GetMenuBar());
    EXPECT_NE(fr.GetMenuBar()->FindMenu("&Edit"), wxNOT_FOUND);
    std::unique_ptr<wxMenuBar> own(fr.BuildTemplateMenu(0));
    EXPECT_TRUE(own);
    EXPECT_EQ(fr.BuildTemplateMenu(8), nullptr);
    EXPECT_TRUE(fr.TreePane());
    EXPECT_TRUE(fr.ListPane(1));
    EXPECT_EQ(fr.ListPane(3), nullptr);
    EXPECT_EQ(fr.UiId(100), 100);
    int big = fr.UiId(43918);
    EXPECT_LT(big, 0) << "commands above the toolkit's menu range get an id of its own range";
    EXPECT_EQ(fr.CommandOf(big), 43918);
    EXPECT_EQ(fr.UiId(43918), big);
}

// List 2 and the menus' pictures come after the first frame; whichever way list 2 is asked for,
// a real list fills its pane, and the menus end up as they were always built.
TEST(MainFrame, SecondListAndMenuPicturesAreThereOnceTheWindowIsUp) {
    // A layout file that shows both lists, loaded before the window was ever idle: list 2 is on
    // show and fills its pane.
    {
        FrameFixture first;
        first.Make();
        first.frame->OnStartup(kShowNormal);
        first.frame->ShowPane(kPaneList2, true);
        first.Pump();
        ASSERT_TRUE(first.frame->SaveLayoutFile());
        first.CloseAndWait();
        FrameFixture f;
        orv::test::ScopedEnv config{"XDG_CONFIG_HOME", (first.scratch / "config").string()};
        f.Make();
        f.frame->Show();
        ASSERT_TRUE(f.frame->LoadLayoutFile());
        f.Pump();
        ASSERT_TRUE(f.frame->IsPaneShown(kPaneList2));
        auto* list2 = dynamic_cast<orv::CListPane*>(f.frame->ListPane(2));
        ASSERT_TRUE(list2);
        wxWindow* pane = f.frame->Aui().GetPane(kPaneList2).window;
        EXPECT_TRUE(list2->IsShownOnScreen());
        EXPECT_GT(list2->GetSize().x, 50);
        EXPECT_EQ(list2->GetSize(), pane->GetClientSize()) << "the list fills its pane";
        EXPECT_TRUE(list2->List().HasFolder());
    }
    // Not shown at the start: made once the window is up, and shown in its pane's place later.
    FrameFixture f;
    f.Make();
    f.frame->OnStartup(kShowNormal);
    f.Pump();
    EXPECT_FALSE(f.frame->IsPaneShown(kPaneList2));
    auto* list2 = dynamic_cast<orv::CListPane*>(f.frame->ListPane(2));
    ASSERT_TRUE(list2);
    EXPECT_FALSE(list2->IsShownOnScreen());
    ASSERT_TRUE(f.frame->ExecuteCommand(cmd::kDoubleFileLists));
    f.Pump();
    EXPECT_EQ(f.frame->ListPane(2), list2);
    EXPECT_TRUE(list2->IsShownOnScreen());
    EXPECT_TRUE(list2->List().HasFolder()) << "list 2 shows the home folder when first shown";
    EXPECT_EQ(list2->GetSize(), f.frame->Aui().GetPane(kPaneList2).window->GetClientSize());

    // The menus: Open and Select Source with their theme pictures, in their places; the frame's
    // Edit menu without any.
    wxMenuBar* bar = f.frame->GetMenuBar();
    ASSERT_TRUE(bar);
    for (int command : {cmd::kOpen, cmd::kSelectSource}) {
        wxMenu* menu = nullptr;
        wxMenuItem* item = bar->FindItem(f.frame->UiId(command), &menu);
        ASSERT_TRUE(item) << command;
        EXPECT_TRUE(item->GetBitmapBundle().IsOk()) << command;
    }
    wxMenu* file = bar->GetMenu(0);
    size_t openAt = 0;
    ASSERT_TRUE(file->FindChildItem(f.frame->UiId(cmd::kOpen), &openAt));
    std::unique_ptr<wxMenuBar> fresh(f.frame->BuildTemplateMenu(7));
    wxMenuItem* builtAt = fresh->GetMenu(0)->FindItemByPosition(openAt);
    EXPECT_EQ(builtAt->GetId(), f.frame->UiId(cmd::kOpen)) << "the item went back to its place";
    wxMenu* edit = bar->GetMenu(bar->FindMenu("&Edit"));
    for (wxMenuItem* item : edit->GetMenuItems()) EXPECT_FALSE(item->GetBitmapBundle().IsOk());
}

TEST(MainFrame, NavigationBandHiddenByButtonsSetting) {
    FrameFixture f;
    f.profile.WriteInt("Default", "buttons", 0);
    f.Make();
    EXPECT_TRUE(f.frame->Aui().GetPane(kPaneNavBar).IsOk()) << "built";
    EXPECT_FALSE(f.frame->IsPaneShown(kPaneNavBar)) << "but hidden";
}

TEST(MainFrame, ContextToolBarFollowsKindAndPreviewBarSetting) {
    FrameFixture f;
    f.profile.WriteInt("Default", "previewbar", 0);
    f.Make();
    CMainFrame& fr = *f.frame;
    EXPECT_FALSE(fr.SetContextToolBar(0)) << "no bar and none asked";
    EXPECT_TRUE(fr.SetContextToolBar(366));
    EXPECT_FALSE(fr.SetContextToolBar(366)) << "same kind twice";
    ASSERT_TRUE(fr.Aui().GetPane(kPaneContextBar).IsOk());
    EXPECT_FALSE(fr.IsPaneShown(kPaneContextBar)) << "previewbar 0: built but hidden";
    auto* bar = dynamic_cast<wxAuiToolBar*>(fr.Aui().GetPane(kPaneContextBar).window);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->GetToolCount(), 21u);
    EXPECT_TRUE(fr.SetContextToolBar(10836));
    bar = dynamic_cast<wxAuiToolBar*>(fr.Aui().GetPane(kPaneContextBar).window);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->GetToolCount(), 22u) << "21 buttons and the position slider";
    EXPECT_TRUE(fr.SetContextToolBar(0));
    EXPECT_FALSE(fr.Aui().GetPane(kPaneContextBar).IsOk());
}

TEST(MainFrame, SavedLayoutIsRestoredAndADamagedOneIgnored) {
    std::string saved;
    {
        FrameFixture f;
        f.Make();
        f.frame->ShowPane(kPaneList1, false);
        f.frame->ShowPane(kPaneList2, true);
        saved = f.frame->Aui().SavePerspective().utf8_string();
    }
    struct Row {
        const char* name;
        std::string text;
        bool fits;
    } rows[] = {
        {"good", saved, true},
        {"empty", "", false},
        {"unknown pane", saved + "name=ghost;dir=4|", false},
        {"cut off", saved.substr(0, saved.size() / 2), false},
        {"garbage", "\x01\x02 not a layout", false},
    };
    for (const Row& r : rows) {
        FrameFixture f;
        f.profile.WriteString("DockBars", "Layout", r.text);
        f.Make();
        EXPECT_EQ(f.frame->CheckDockState(), r.fits) << r.name;
        f.frame->OnStartup(kShowNormal);
        // The start without a path hides list pane 2 and, in folder mode 0, keeps the default.
        EXPECT_EQ(f.frame->IsPaneShown(kPaneList1), !r.fits) << r.name;
        EXPECT_TRUE(f.frame->IsPaneShown(kPaneTree)) << r.name;
    }
}

TEST(MainFrame, LayoutFileRoundTripAndDamagedFile) {
    FrameFixture f;
    f.Make();
    f.frame->ShowPane(kPaneTree, false);
    ASSERT_TRUE(f.frame->SaveLayoutFile());
    fs::path file = LayoutFilePath();
    EXPECT_EQ(file, f.scratch / "config" / "Kestrane" / "Orvella" / "mylayout.out");
    f.frame->ShowPane(kPaneTree, true);
    ASSERT_TRUE(f.frame->LoadLayoutFile());
    EXPECT_FALSE(f.frame->IsPaneShown(kPaneTree));

    orv::test::WriteFile(file, "layout2|name=tree;dir=4");  // cut off
    f.frame->ShowPane(kPaneTree, true);
    EXPECT_FALSE(f.frame->LoadLayoutFile());
    EXPECT_TRUE(f.frame->IsPaneShown(kPaneTree)) << "a damaged file leaves the layout";
    fs::remove(file);
    EXPECT_FALSE(f.frame->LoadLayoutFile());
}

TEST(MainFrame, CloseSavesPlacementLayoutAndOptions) {
    FrameFixture f;
    f.profile.WriteString("Frame", "Window Placement", "0,1,-1,-1,-1,-1,100,100,900,700");
    f.Make();
    f.frame->OnStartup(kShowNormal);
    f.frame->SetSize(wxRect(30, 40, 700, 500));
    f.frame->ShowPane(kPaneList2, true);
    f.frame->ListPane(2)->LockList();
    f.ctx.options.speed = 5;
    f.CloseAndWait();
    auto placement = ReadWindowPlacement(f.profile, kPlacementSection, kPlacementKey);
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->normal.Width(), 700);
    EXPECT_EQ(placement->normal.Height(), 500);
    EXPECT_TRUE(f.profile.HasValue("DockBars", "Layout"));
    EXPECT_EQ(f.profile.GetInt("Default", "2 file panels", -1), 1);
    EXPECT_EQ(f.profile.GetInt("Default", "Lock", -1), 2);
    EXPECT_EQ(f.profile.GetInt("Default", "speed", -1), 5);
    EXPECT_EQ(f.profile.GetInt("Frame", "folder mode", -1), 0);
}

// A print preview open over the frame: a user's close closes only the preview; an end from outside
// (a termination signal, the session's end) closes the preview and the program, which saves its
// settings as it does without a preview.
TEST(MainFrame, AnEndFromOutsideClosesAnOpenPrintPreviewAndTheProgram) {
    class BlankPage : public wxPrintout {
    public:
        bool HasPage(int page) override { return page == 1; }
        void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
            *minPage = *maxPage = *from = *to = 1;
        }
        bool OnPrintPage(int) override { return true; }
    };
    for (bool sessionEnds : {false, true}) {
        SCOPED_TRACE(sessionEnds ? "the session ends" : "a termination signal");
        FrameFixture f;
        f.Make();
        f.frame->OnStartup(kShowNormal);
        f.Pump();
        orv::gui::ShowPrintPreview(new wxPrintPreview(new BlankPage, new BlankPage), f.frame, "preview");
        ASSERT_TRUE(orv::gui::IsPrintPreviewOpen());
        f.frame->Close();  // the user's close
        f.Pump();
        EXPECT_FALSE(orv::gui::IsPrintPreviewOpen());
        ASSERT_TRUE(f.frame->IsShown()) << "the user's close ended the program";
        EXPECT_FALSE(f.profile.HasValue(kPlacementSection, kPlacementKey));

        orv::gui::ShowPrintPreview(new wxPrintPreview(new BlankPage, new BlankPage), f.frame, "preview");
        wxWeakRef<CMainFrame> frame(f.frame);
        if (sessionEnds) f.ctx.frame.systemShutdown = true;
        f.CloseAndWait();  // as the program ends on the signal or the session's end
        EXPECT_FALSE(frame) << "the frame stayed";
        EXPECT_FALSE(orv::gui::IsPrintPreviewOpen());
        EXPECT_TRUE(f.profile.HasValue(kPlacementSection, kPlacementKey)) << "the settings were not saved";
    }
}

TEST(MainFrame, SingleFileStartSavesNoOptionsButDeletesTempFiles) {
    FrameFixture f;
    orv::test::WriteFile(f.scratch / "one.txt", "x");
    orv::test::WriteFile(f.scratch / "temp.bin", "x");
    f.ctx.tempFiles.Add(f.scratch / "temp.bin");
    f.ctx.frame.startPath = (f.scratch / "one.txt").string();
    f.Make();
    f.frame->OnStartup(kShowNormal);
    f.Pump();  // the posted open command
    EXPECT_EQ(f.ctx.frame.folderMode, 99);
    EXPECT_TRUE(f.frame->GetActiveChild()) << "the start file opened in a viewer";
    EXPECT_FALSE(f.frame->IsPaneShown(kPaneTree));
    f.CloseAndWait();
    EXPECT_FALSE(f.profile.HasValue("Default", "speed"));
    EXPECT_FALSE(f.profile.HasValue("DockBars", "Layout"));
    EXPECT_TRUE(f.profile.HasValue(kPlacementSection, kPlacementKey));
    EXPECT_FALSE(fs::exists(f.scratch / "temp.bin"));
}

TEST(MainFrame, SavedPlacementIsAppliedOnScreenAndBadTextIgnored) {
    {
        FrameFixture f;
        f.profile.WriteString("Frame", "Window Placement", "0,1,-1,-1,-1,-1,200,100,800,500");
        f.Make();
        f.frame->OnStartup(kShowNormal);
        wxRect r = f.frame->GetRect();
        EXPECT_EQ(r.width, 600);
        EXPECT_EQ(r.height, 400);
        EXPECT_FALSE(f.frame->IsMaximized());
    }
    {
        FrameFixture f;
        f.profile.WriteString("Frame", "Window Placement", "0,1,-1,-1,-1,-1,9000,9000,9600,9400");
        f.Make();
        f.frame->OnStartup(kShowNormal);
        EXPECT_TRUE(f.frame->IsMaximized()) << "off every display: the default placement";
    }
    {
        FrameFixture f;
        f.profile.WriteString("Frame", "Window Placement", "0,1,-1,-1,-1,-1,10,10,600");  // nine numbers
        f.Make();
        f.frame->OnStartup(kShowNormal);
        EXPECT_TRUE(f.frame->IsMaximized()) << "unreadable placement: maximised";
    }
}

TEST(MainFrame, HandOverOfFolderFileAndNothing) {
    FrameFixture f;
    f.Make();
    f.frame->OnStartup(kShowNormal);
    f.frame->ShowPane(kPaneTree, false);
    f.frame->ShowPane(kPaneList1, false);
    f.frame->OnHandOver({HandOverKind::Raise, ""});
    EXPECT_FALSE(f.frame->IsPaneShown(kPaneTree)) << "raise only";

    f.frame->OnHandOver({HandOverKind::OpenPath, f.scratch.Path().string()});
    EXPECT_TRUE(f.frame->IsPaneShown(kPaneTree));
    EXPECT_TRUE(f.frame->IsPaneShown(kPaneList1));
    auto* pane = dynamic_cast<orv::COrvoTreeView*>(f.frame->TreePane());
    ASSERT_TRUE(pane);
    auto& model = pane->Tree().Model();
    ASSERT_TRUE(model.Node(model.Selected()));
    EXPECT_EQ(model.Node(model.Selected())->path, f.scratch.Path().string());

    orv::test::WriteFile(f.scratch / "b c.txt", "x");
    f.frame->OnHandOver({HandOverKind::OpenPath, (f.scratch / "b c.txt").string()});
    f.Pump();
    EXPECT_EQ(f.ctx.frame.noPreview, 0) << "single-click open switched on";
    auto* child = dynamic_cast<ViewerChildFrame*>(f.frame->GetActiveChild());
    ASSERT_TRUE(child);
    EXPECT_EQ(child->Document().path, f.scratch / "b c.txt");
}

TEST(MainFrame, PostedMessagesReachTheFrameAndPendingOnesAreReleased) {
    FrameFixture f;
    f.Make();
    orv::test::WriteFile(f.scratch / "dl.bin", "x");
    auto req = std::make_unique<OpenFileRequest>();
    req->localPath = (f.scratch / "dl.bin").string();
    req->displayPath = "/remote/dl.bin";
    req->openMode = 4;
    req->typeCode = 29;
    f.frame->Sink().Post(WM_OV_OPEN_FILE, 0, 0, std::move(req));
    f.Pump();
    auto* child = dynamic_cast<ViewerChildFrame*>(f.frame->GetActiveChild());
    ASSERT_TRUE(child);
    EXPECT_EQ(child->Document().typeCode, 29);
    EXPECT_EQ(child->Document().displayPath, "/remote/dl.bin");
    EXPECT_EQ(f.ctx.state.currentPath, "/remote/dl.bin");

    // A message still queued when the frame goes is deleted with its payload.
    struct Tracked : orv::MessagePayload {
        bool* gone;
        explicit Tracked(bool* g) : gone(g) {}
        ~Tracked() override { *gone = true; }
    };
    bool gone = false;
    f.frame->Sink().Post(WM_OV_FREE_BLOCK, 0, 0, std::make_unique<Tracked>(&gone));
    f.frame->Destroy();
    f.frame = nullptr;
    f.Pump();
    EXPECT_TRUE(gone);
}

TEST(MainFrame, EditMenuFollowsTheActiveViewerKind) {
    FrameFixture f;
    orv::test::WriteFile(f.scratch / "x.bin", "x");
    int made = 0;
    auto hexEdit = [&made]() -> void* {
        ++made;
        auto* m = new wxMenu;
        m->Append(wxID_ANY, "Hex edit item");
        return m;
    };
    f.ctx.viewers[ViewerKind::Hex].makeEditMenu = hexEdit;
    f.ctx.viewers[ViewerKind::Image].makeEditMenu = hexEdit;  // no Edit menu of its own: never asked
    f.Make();
    auto editItems = [&] {
        wxMenuBar* bar = f.frame->GetMenuBar();
        int i = bar->FindMenu("&Edit");
        return i == wxNOT_FOUND ? -1 : static_cast<int>(bar->GetMenu(static_cast<size_t>(i))->GetMenuItemCount());
    };
    EXPECT_EQ(editItems(), 2) << "the frame's own Edit menu: Undo and Redo";
    ASSERT_TRUE(f.frame->OpenInViewerKind(ViewerKind::Hex, (f.scratch / "x.bin").string(), "", 0, 0));
    EXPECT_EQ(editItems(), 1) << "the hex viewer's Edit menu";
    ASSERT_TRUE(f.frame->OpenInViewerKind(ViewerKind::Image, (f.scratch / "x.bin").string(), "", 0, 0));
    EXPECT_EQ(editItems(), 2) << "the frame's Edit menu is back";
    EXPECT_EQ(made, 1);
    EXPECT_EQ(f.frame->ContextToolBarKind(), 366);
    EXPECT_FALSE(f.frame->OpenInViewerKind(ViewerKind::Hex, (f.scratch / "missing").string(), "", 0, 0));
}

TEST(MainFrame, TrayStartWithoutNotificationAreaClosesNormally) {
    if (wxTaskBarIcon::IsAvailable()) ORV_SKIP_MISSING() << "needs a desktop without a notification area";
    FrameFixture f;
    f.ctx.frame.trayStart = true;
    f.Make();
    f.frame->OnStartup(kShowNormal);
    f.Pump();
    // (The start asks to be minimised; without a window manager nothing minimises, so only the
    // close is checked.) Closing is not diverted into a tray that does not exist.
    f.CloseAndWait();
    EXPECT_TRUE(f.profile.HasValue("Default", "speed"));
    EXPECT_EQ(f.profile.GetInt("APP", "Tray Icon", -1), 0);
}

// Settings written by ordinary use that crashed or shrank the next start: an un-maximized size
// seen during a restore, a layout with a zero or negative proportion, a floating and a closed
// pane. Each starts with a usable window and the frame saves a usable placement again.
TEST(MainFrame, SettingsThatBrokeTheNextStartStartCleanly) {
    std::string own;
    {
        FrameFixture f;
        f.Make();
        own = f.frame->Aui().SavePerspective().utf8_string();
    }
    auto edit = [&own](const std::string& from, const std::string& to) {
        std::string s = own;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    struct Row {
        const char* name;
        std::string placement;
        std::string layout;
        bool list1Floating;
    } rows[] = {
        {"tiny un-maximized placement", "0,1,-1,-1,-1,-1,100,60,344,110", own, false},
        {"placement of an unrealized window", "0,1,-1,-1,-1,-1,0,0,4,26", own, false},
        {"negative proportion", "0,1,-1,-1,-1,-1,100,60,900,700",
         edit("name=tree;caption=All Folders;state=2099196;dir=4;layer=0;row=0;pos=0;prop=100000;bestw=240",
              "name=tree;caption=All Folders;state=2099196;dir=4;layer=0;row=0;pos=0;prop=-100000;bestw=-280"),
         false},
        {"floating list pane", "0,1,-1,-1,-1,-1,100,60,900,700",
         edit("name=list1;caption=File List;state=2099196;dir=4;layer=0;row=1;pos=0;prop=100000;bestw=560;"
              "besth=400;minw=120;minh=80;maxw=-1;maxh=-1;floatx=-1;floaty=-1",
              "name=list1;caption=File List;state=2099197;dir=4;layer=0;row=1;pos=0;prop=100000;bestw=560;"
              "besth=400;minw=120;minh=80;maxw=-1;maxh=-1;floatx=300;floaty=200"),
         true},
        {"closed tree pane", "0,3,-1,-1,-1,-1,100,60,900,700",
         edit("name=tree;caption=All Folders;state=2099196", "name=tree;caption=All Folders;state=2099198"), false},
    };
    for (const Row& r : rows) {
        FrameFixture f;
        f.profile.WriteString("Frame", "Window Placement", r.placement);
        f.profile.WriteString("DockBars", "Layout", r.layout);
        f.Make();
        f.frame->OnStartup(kShowNormal);
        f.Pump();
        const wxSize size = f.frame->GetSize();
        EXPECT_TRUE(f.frame->IsMaximized() || (size.x >= 400 && size.y >= 300))
            << r.name << ": " << size.x << " x " << size.y;
        EXPECT_EQ(f.frame->Aui().GetPane(kPaneList1).IsFloating(), r.list1Floating) << r.name;
        EXPECT_TRUE(f.frame->Aui().GetPane("mdiclient").IsShown()) << r.name;
        EXPECT_GT(f.frame->Aui().GetPane(kPaneTree).dock_proportion, 0) << r.name;
        f.CloseAndWait();
        auto saved = ReadWindowPlacement(f.profile, kPlacementSection, kPlacementKey);
        ASSERT_TRUE(saved) << r.name;
        EXPECT_GE(saved->normal.Width(), 400) << r.name;
        EXPECT_GE(saved->normal.Height(), 300) << r.name;
    }
}

TEST(MainFrame, DefaultLayoutPutsTheListBesideTheTreeAndResetBringsItBack) {
    FrameFixture f;
    f.Make();
    f.frame->OnStartup(kShowNormal);
    f.Pump();
    wxAuiManager& m = f.frame->Aui();
    const wxAuiPaneInfo& tree = m.GetPane(kPaneTree);
    const wxAuiPaneInfo& list = m.GetPane(kPaneList1);
    EXPECT_EQ(tree.dock_direction, list.dock_direction);
    EXPECT_NE(tree.dock_row, list.dock_row) << "side by side, not one under the other";
    EXPECT_GT(list.best_size.x, tree.best_size.x) << "the list is the main working area";
    EXPECT_GE(list.floating_size.x, 300) << "an undocked list is not a small window";

    f.frame->ShowPane(kPaneTree, false);
    m.GetPane(kPaneList1).Float();
    m.Update();
    f.frame->ResetLayout();
    EXPECT_TRUE(f.frame->IsPaneShown(kPaneTree));
    EXPECT_FALSE(m.GetPane(kPaneList1).IsFloating());
    EXPECT_TRUE(f.frame->IsPaneShown(kPaneList1));
}

TEST(MainFrame, BarButtonsHaveThemeIconsAndTipsAndViewChecksFollowThePanes) {
    FrameFixture f;
    f.Make();
    CMainFrame& fr = *f.frame;
    ASSERT_TRUE(fr.SetContextToolBar(366));  // the picture bar
    auto* bar = dynamic_cast<wxAuiToolBar*>(fr.Aui().GetPane(kPaneContextBar).window);
    ASSERT_TRUE(bar);
    std::set<std::string> images;
    int buttons = 0;
    for (size_t i = 0; i < bar->GetToolCount(); ++i) {
        wxAuiToolBarItem* item = bar->FindToolByIndex(static_cast<int>(i));
        if (item->GetKind() == wxITEM_SEPARATOR) continue;
        ++buttons;
        EXPECT_FALSE(item->GetShortHelp().empty()) << "button " << i << " has no tool tip";
        wxImage img = item->GetBitmapBundle().GetBitmap(wxSize(16, 16)).ConvertToImage();
        ASSERT_TRUE(img.IsOk()) << i;
        images.insert(
            std::string(reinterpret_cast<const char*>(img.GetData()), size_t(img.GetWidth()) * img.GetHeight() * 3));
    }
    EXPECT_EQ(buttons, 18);
    EXPECT_GE(images.size(), 15u) << "the buttons' icons differ";

    // View's check marks, whichever way a pane was shown or closed.
    wxMenuBar* menus = fr.GetMenuBar();
    const int treeItem = menus->FindMenuItem("&View", "&Folders");
    ASSERT_NE(treeItem, wxNOT_FOUND);
    fr.ShowPane(kPaneTree, false);
    fr.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(menus->IsChecked(treeItem));
    fr.ShowPane(kPaneTree, true);
    fr.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(menus->IsChecked(treeItem));

    // The navigation bar's Maximize hides the docked panes and brings them back.
    fr.ToggleMaximizeEditor();
    EXPECT_FALSE(fr.IsPaneShown(kPaneTree));
    EXPECT_FALSE(fr.IsPaneShown(kPaneList1));
    fr.ToggleMaximizeEditor();
    EXPECT_TRUE(fr.IsPaneShown(kPaneTree));
    EXPECT_TRUE(fr.IsPaneShown(kPaneList1));
    EXPECT_FALSE(fr.IsPaneShown(kPaneList2)) << "only the panes it hid";
}

namespace {

template <typename T>
T* FindChildOfType(wxWindow* w) {
    if (auto* t = dynamic_cast<T*>(w)) return t;
    for (wxWindow* c : w->GetChildren())
        if (T* t = FindChildOfType<T>(c)) return t;
    return nullptr;
}

}  // namespace

// The FTP menu's Stop/Pause and Disconnect reach the site tree's current site also while the tree
// pane shows the folders, with the tree's own answers for their state.
TEST(MainFrame, FtpStopAndDisconnectReachTheSiteTreeOnAnyTreePage) {
    using namespace orv::ftp;
    using namespace orv::ftp::gui::test;
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3 missing";
    // One server answers the logon and lists; the other falls silent after USER.
    orv::test::ScratchDir dirs[2];
    const char* scripts[2] = {
        R"({"listing": "drwxr-xr-x 1 u g 0 Jan 01 2020 pub\\r\\n"})",
        R"({"steps": [{"expect": "USER anonymous", "reply": ["331 Go on."]}, {"then": "hang"}]})"};
    test::ServerProcess servers[2];
    for (int i = 0; i < 2; ++i) {
        orv::test::WriteFile(dirs[i] / "script.json", scripts[i]);
        ASSERT_TRUE(test::StartTestServer(
            servers[i], dirs[i].Path(),
            {"script", "--script", (dirs[i] / "script.json").string(), "--record", (dirs[i] / "record.txt").string()}));
    }
    FrameFixture f;
    f.Make();
    f.frame->Show();
    EXPECT_FALSE(f.frame->Snapshot().ftpTreeExists) << "no site tree before the server page is made";
    ASSERT_TRUE(f.frame->ExecuteCommand(cmd::kServer));
    auto* tree = FindChildOfType<orv::ftp::gui::CFTPTreeView>(f.frame);
    ASSERT_NE(tree, nullptr);
    FtpSiteTree& m = tree->Model();
    const SiteItemId site = m.InsertSite(LoopbackSite(servers[0].port), m.Root());
    ASSERT_TRUE(tree->ConnectSite(site));
    ASSERT_TRUE(PumpUntil([&] { return StartFolderShown(*tree, site); }));
    ASSERT_TRUE(f.frame->ExecuteCommand(cmd::kFolders));
    ASSERT_EQ(f.frame->TreePane()->Mode(), 0);
    CommandSnapshot s = f.frame->Snapshot();
    EXPECT_TRUE(s.ftpTreeExists);
    EXPECT_TRUE(s.ftpTreeCanDisconnect);
    EXPECT_FALSE(s.ftpTreeCanStop) << "nothing runs on a Ready site";
    ASSERT_TRUE(f.frame->ExecuteCommand(cmd::kFtpDisconnect));
    ASSERT_TRUE(PumpUntil([&] { return !m.Site(site)->connection; }));
    EXPECT_FALSE(f.frame->Snapshot().ftpTreeCanDisconnect);

    // A logon the server leaves hanging: Stop ends the attempt.
    m.Site(site)->port = servers[1].port;
    tree->Select(site);
    ASSERT_TRUE(tree->ConnectSite(site));
    ASSERT_TRUE(
        PumpUntil([&] { return orv::test::ReadFile(dirs[1] / "record.txt").find("PASS") != std::string::npos; }));
    s = f.frame->Snapshot();
    EXPECT_TRUE(s.ftpTreeCanStop);
    EXPECT_FALSE(s.ftpTreeCanDisconnect);
    ASSERT_TRUE(f.frame->ExecuteCommand(cmd::kFtpStop));
    EXPECT_TRUE(PumpUntil([&] { return !m.Site(site)->connection; }, 3000));

    // A PostScript page that never comes in a preview window: the site tree's Stop ends its load.
    orv::preview::RegisterPreviewViewer(f.ctx.viewers, {});
    orv::test::WriteFile(f.scratch / "loop.ps", "%!PS\n{} loop\n");
    EXPECT_FALSE(tree->IsCommandEnabled(orv::ftp::CMD_FTP_STOP));
    ASSERT_TRUE(f.frame->OpenInViewerKind(ViewerKind::Preview, (f.scratch / "loop.ps").string(), "", 0, 29));
    EXPECT_TRUE(orv::preview::AnyPreviewLoading());
    EXPECT_TRUE(tree->IsCommandEnabled(orv::ftp::CMD_FTP_STOP));
    EXPECT_TRUE(tree->RunCommand(orv::ftp::CMD_FTP_STOP));
    EXPECT_FALSE(orv::preview::AnyPreviewLoading());
    EXPECT_FALSE(tree->IsCommandEnabled(orv::ftp::CMD_FTP_STOP));
}

TEST(MainFrame, ContextToolBarTakesNoRowOfItsOwn) {
    // The first viewer's bar must not push the panes down under the pointer.
    FrameFixture f;
    f.Make();
    f.frame->OnStartup(kShowNormal);
    f.Pump();
    wxAuiManager& m = f.frame->Aui();
    const wxRect before = m.GetPane(kPaneList1).rect;
    ASSERT_GT(before.height, 0);
    for (int kind : {366, 10836, 0, 366}) {
        f.frame->SetContextToolBar(kind);
        f.Pump();
        EXPECT_EQ(m.GetPane(kPaneList1).rect, before) << "context bar kind " << kind;
    }
}

TEST(MainFrame, LastFolderComesBackOrItsNearestParentWithAWord) {
    const auto listFolder = [](FrameFixture& f) {
        auto* pane = dynamic_cast<orv::CListPane*>(f.frame->ListPane(1));
        return pane ? pane->State().CurrentFolder() : std::string("<no list>");
    };
    orv::test::ScratchDir files;
    fs::create_directories(files / "album" / "summer");
    const std::string summer = (files / "album" / "summer").string();
    {
        FrameFixture f;
        f.profile.WriteString("Frame", "Last Folder", summer);
        f.Make();
        f.frame->OnStartup(kShowNormal);
        f.Pump();
        EXPECT_EQ(listFolder(f), summer);
        f.CloseAndWait();
        EXPECT_EQ(f.profile.GetString("Frame", "Last Folder"), summer);
    }
    fs::remove(files / "album" / "summer");
    {
        FrameFixture f;
        f.profile.WriteString("Frame", "Last Folder", summer);
        f.Make();
        f.frame->OnStartup(kShowNormal);
        f.Pump();
        EXPECT_EQ(listFolder(f), (files / "album").string());
        const std::string status = f.frame->GetStatusBar()->GetStatusText(0).utf8_string();
        EXPECT_NE(status.find("No longer there"), std::string::npos) << status;
        EXPECT_NE(status.find(summer), std::string::npos) << status;
        f.CloseAndWait();
        EXPECT_EQ(f.profile.GetString("Frame", "Last Folder"), (files / "album").string());
    }
}

TEST(MainFrame, TheFileMenusListCommandsActOnTheSelectedRowsOfAList) {
    // Mark, Unmark and Create Shortcut of the File menu, chosen while the menu holds the focus,
    // reach the list whose rows are selected; List Views steps that list's view; Back (Alt+Left)
    // steps its history.
    orv::test::ScratchDir files;
    orv::test::WriteFile(files / "a.txt", "a\n");
    orv::test::WriteFile(files / "b.txt", "b\n");
    fs::create_directories(files / "sub");
    FrameFixture f;
    f.Make();
    f.frame->OnStartup(kShowNormal);
    f.Pump();
    auto* pane = dynamic_cast<orv::CListPane*>(f.frame->ListPane(1));
    ASSERT_TRUE(pane);
    orv::CFileListView& list = pane->List();
    ASSERT_TRUE(pane->ShowFolder(files.Path().string()));
    ASSERT_TRUE(orv::ftp::gui::test::PumpUntil([&] { return list.RowCount() == 3; }));
    const long a = list.FindItemByPath((files / "a.txt").string());
    ASSERT_GE(a, 0);
    list.SetSelectedRows({size_t(a)}, a);
    const auto run = [&](int command) {
        wxCommandEvent e(wxEVT_MENU, f.frame->UiId(command));
        f.frame->GetEventHandler()->ProcessEvent(e);
        f.Pump();
    };

    run(cmd::kMark);
    EXPECT_TRUE(list.Row(size_t(a)).marked);
    run(cmd::kUnmark);
    EXPECT_FALSE(list.Row(size_t(a)).marked);
    run(cmd::kCreateShortcuts);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(files.Path())) ++entries;
    EXPECT_EQ(entries, 4u) << "a shortcut beside a.txt";

    const int mode = pane->State().ViewMode();
    run(cmd::kListViews);
    EXPECT_EQ(pane->State().ViewMode(), orv::NextViewMode(mode));

    ASSERT_TRUE(pane->ShowFolder((files / "sub").string()));
    f.Pump();
    EXPECT_TRUE(pane->ExecuteListCommand(43415));
    EXPECT_EQ(pane->State().CurrentFolder(), files.Path().string());
    EXPECT_TRUE(pane->ExecuteListCommand(43416));
    EXPECT_EQ(pane->State().CurrentFolder(), (files / "sub").string());
    f.CloseAndWait();
}

// Keys pressed in the FTP site tree act on it, not on the folder tree hidden behind the server
// page: F2 edits the site's caption there, Ctrl+D removes the site; the local folder selected in
// the hidden tree is neither edited nor sent to the Trash. Keys the site tree has no command for
// (Copy, Properties, the context menu) do nothing.
TEST(MainFrame, KeysInTheSiteTreeActOnItAndNeverOnTheHiddenFolderTree) {
    using namespace orv::ftp;
    orv::test::ScratchDir files;
    fs::create_directories(files / "keepme");
    FrameFixture f;
    f.Make();
    f.frame->OnStartup(kShowNormal);
    f.Pump();
    auto* pane = dynamic_cast<orv::COrvoTreeView*>(f.frame->TreePane());
    ASSERT_TRUE(pane);
    orv::CFolderTreeView& folders = pane->Tree();
    folders.SelectFolders((files / "keepme").string(), 0);
    f.Pump();
    ASSERT_EQ(folders.SelectedFolderPath(), (files / "keepme").string());

    ASSERT_TRUE(f.frame->ExecuteCommand(cmd::kServer));
    auto* tree = FindChildOfType<orv::ftp::gui::CFTPTreeView>(f.frame);
    ASSERT_NE(tree, nullptr);
    FtpSiteTree& m = tree->Model();
    const SiteItemId first = m.InsertSite(orv::ftp::gui::test::LoopbackSite(2121, "first"), m.Root());
    const SiteItemId second = m.InsertSite(orv::ftp::gui::test::LoopbackSite(2122, "second"), m.Root());
    int asked = 0;
    tree->confirm = [&](const std::string&) { return ++asked, true; };
    tree->Select(second);
    tree->Tree()->SetFocus();
    f.Pump();
    if (wxWindow::FindFocus() != tree->Tree()) ORV_SKIP_MISSING() << "no keyboard focus on this display";
    // A key's command, as the frame's accelerator table sends it.
    const auto key = [&](int command) {
        wxCommandEvent e(wxEVT_MENU, f.frame->UiId(command));
        f.frame->GetEventHandler()->ProcessEvent(e);
        f.Pump();
    };

    key(43024);  // F2
    ASSERT_EQ(folders.GetEditControl(), nullptr) << "the hidden folder tree started an edit";
    ASSERT_NE(tree->Tree()->GetEditControl(), nullptr) << "the site tree did not start its rename";
    tree->Tree()->EndEditLabel(tree->TreeItemOf(second), true);
    f.Pump();
    // Ctrl+Shift+C, Ctrl+Shift+X, Alt+Enter, Shift+F10, Ctrl+C: none of the site tree's.
    for (int command : {43930, 43929, 43617, 43027, 43909}) {
        key(command);
        EXPECT_EQ(folders.GetEditControl(), nullptr) << command;
    }
    key(41080);  // Ctrl+D
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(m.Exists(second)) << "Delete removes the selected site";
    EXPECT_TRUE(m.Exists(first));
    EXPECT_TRUE(fs::is_directory(files / "keepme"));
    EXPECT_EQ(folders.SelectedFolderPath(), (files / "keepme").string());

    // Back in the folder tree the same key is its own again.
    ASSERT_TRUE(f.frame->ExecuteCommand(cmd::kFolders));
    folders.SetFocus();
    f.Pump();
    if (wxWindow::FindFocus() == &folders) {
        key(43024);
        EXPECT_NE(folders.GetEditControl(), nullptr) << "F2 renames in the folder tree";
        if (wxTextCtrl* edit = folders.GetEditControl()) edit->SetValue("keepme");
        folders.EndEditLabel(folders.GetSelection(), true);
        f.Pump();
    }
}

// Makes the frame and opens a text file in a source viewer whose view records every command
// that reaches it; the view's window, or null when the file did not open.
wxWindow* OpenRecordingViewer(FrameFixture& f, const fs::path& file, std::vector<int>& reached) {
    f.ctx.viewers[ViewerKind::Source].makeView = [&reached](ViewerDocument& doc,
                                                            void* parent) -> std::unique_ptr<ViewerView> {
        auto v = std::make_unique<PlaceholderView>(doc, static_cast<wxWindow*>(parent));
        static_cast<wxWindow*>(v->Window())->Bind(wxEVT_MENU, [&reached](wxCommandEvent& e) {
            reached.push_back(e.GetId());
        });
        return v;
    };
    f.Make();
    f.frame->OnStartup(kShowNormal);
    f.Pump();
    f.ctx.state.scratchPath = f.ctx.state.currentPath = file;
    ViewerDocument* doc = f.frame->OpenCurrentFile(false, false);
    f.Pump();
    ViewerChildFrame* child = doc ? f.frame->FrameOf(doc) : nullptr;
    ViewerView* view = child ? child->FirstView() : nullptr;
    return view ? static_cast<wxWindow*>(view->Window()) : nullptr;
}

// Every key of the frame's table pressed while a page of the tree pane other than the folders
// holds the focus stays there: it reaches neither the active viewer nor the folder tree behind the
// page. (The frame's own commands, such as F6 and F10, act on the frame wherever the focus is.)
TEST(MainFrame, EveryKeyPressedInTheTreePanesOtherPagesStaysThere) {
    orv::test::ScratchDir files;
    fs::create_directories(files / "keepme");
    orv::test::WriteFile(files / "notes.txt", "alpha\n");
    FrameFixture f;
    // The viewer records every command that reaches its view.
    std::vector<int> reachedViewer;
    ASSERT_TRUE(OpenRecordingViewer(f, files / "notes.txt", reachedViewer));
    auto* pane = dynamic_cast<orv::COrvoTreeView*>(f.frame->TreePane());
    ASSERT_TRUE(pane);
    orv::CFolderTreeView& folders = pane->Tree();
    folders.SelectFolders((files / "keepme").string(), 0);
    f.Pump();
    ASSERT_TRUE(f.frame->ExecuteCommand(cmd::kServer));
    auto* tree = FindChildOfType<orv::ftp::gui::CFTPTreeView>(f.frame);
    ASSERT_NE(tree, nullptr);
    tree->confirm = [](const std::string&) { return false; };  // Delete of a site: kept
    const orv::ftp::SiteItemId site =
        tree->Model().InsertSite(orv::ftp::gui::test::LoopbackSite(2121, "site"), tree->Model().Root());
    tree->Select(site);

    struct Page {
        const char* name;
        int command;  // the frame's command that shows the page
        std::function<wxWindow*()> focus;
    };
    const Page pages[] = {
        {"the FTP site tree", cmd::kServer, [&] { return static_cast<wxWindow*>(tree->Tree()); }},
        {"the find form", cmd::kSearch,
         [&]() -> wxWindow* {
             auto* form = FindChildOfType<orv::CFindFileDlg>(pane);
             return form ? FindChildOfType<wxTextCtrl>(form) : nullptr;
         }},
    };
    const auto& frameOwn = FrameUpdateCommands();
    for (const Page& page : pages) {
        for (const AccelEntry& a : FrameAccelerators()) {
            if (std::find(frameOwn.begin(), frameOwn.end(), a.command) != frameOwn.end()) continue;
            if (pane->Mode() != (page.command == cmd::kServer ? 2 : 1))
                ASSERT_TRUE(f.frame->ExecuteCommand(page.command));
            wxWindow* target = page.focus();
            ASSERT_TRUE(target) << page.name;
            target->SetFocus();
            f.Pump();
            if (wxWindow::FindFocus() != target) ORV_SKIP_MISSING() << "no keyboard focus on this display";
            reachedViewer.clear();
            wxCommandEvent key(wxEVT_MENU, f.frame->UiId(a.command));
            f.frame->GetEventHandler()->ProcessEvent(key);
            f.Pump();
            const std::string what = std::string(page.name) + ", key " + KeyText(a.key);
            EXPECT_TRUE(reachedViewer.empty()) << what << " reached the viewer";
            EXPECT_EQ(folders.GetEditControl(), nullptr) << what << " started an edit in the hidden folder tree";
            EXPECT_TRUE(fs::is_directory(files / "keepme")) << what;
            if (wxTextCtrl* edit = tree->Tree()->GetEditControl()) {
                (void)edit;
                tree->Tree()->EndEditLabel(tree->Tree()->GetSelection(), true);
                f.Pump();
            }
        }
    }
    EXPECT_TRUE(tree->Model().Exists(site)) << "Delete was answered No";
}

// Every key of the frame's table pressed with the focus in a viewer is that viewer's: one the
// frame does not run itself reaches the viewer and never a file list behind it (Delete, Ctrl+C,
// F2 on the files the user is not looking at).
TEST(MainFrame, EveryKeyPressedInAViewerReachesThatViewer) {
    orv::test::ScratchDir files;
    orv::test::WriteFile(files / "notes.txt", "alpha\n");
    FrameFixture f;
    std::vector<int> reachedViewer;
    wxWindow* viewWindow = OpenRecordingViewer(f, files / "notes.txt", reachedViewer);
    ASSERT_TRUE(viewWindow);
    // The focus on a control inside the view, as on an editor's text.
    auto* inView = new wxTextCtrl(viewWindow, wxID_ANY);
    const auto& frameOwn = FrameUpdateCommands();
    std::string missed;
    for (const AccelEntry& a : FrameAccelerators()) {
        if (std::find(frameOwn.begin(), frameOwn.end(), a.command) != frameOwn.end()) continue;
        inView->SetFocus();
        f.Pump();
        if (wxWindow::FindFocus() != inView) ORV_SKIP_MISSING() << "no keyboard focus on this display";
        reachedViewer.clear();
        wxCommandEvent key(wxEVT_MENU, f.frame->UiId(a.command));
        f.frame->GetEventHandler()->ProcessEvent(key);
        f.Pump();
        if (reachedViewer.empty()) missed += "\n  " + KeyText(a.key) + " (" + std::to_string(a.command) + ")";
    }
    EXPECT_TRUE(missed.empty()) << "pressed in the viewer, but taken elsewhere:" << missed;
    EXPECT_TRUE(fs::exists(files / "notes.txt"));
}

// Every key of the frame's table pressed with the focus in a file list stays with the list: none
// reaches the viewer open beside it. Each question or dialog a key brings up is cancelled, and
// each window it opens closed, so the next key finds the list as the user left it.
TEST(MainFrame, EveryKeyPressedInAFileListStaysWithTheList) {
    orv::test::ScratchDir files;
    orv::test::ScopedEnv data{"XDG_DATA_HOME", (files / "data").string()};
    fs::create_directories(files / "shown" / "sub");
    orv::test::WriteFile(files / "shown" / "a.txt", "a\n");
    orv::test::WriteFile(files / "notes.txt", "alpha\n");
    FrameFixture f;
    std::vector<int> reachedViewer;
    ASSERT_TRUE(OpenRecordingViewer(f, files / "notes.txt", reachedViewer));
    auto* pane = dynamic_cast<orv::CListPane*>(f.frame->ListPane(1));
    ASSERT_TRUE(pane);
    orv::CFileListView& list = pane->List();

    struct CancelEveryDialog : wxModalDialogHook {
        std::vector<std::string> titles;
        int Enter(wxDialog* d) override {
            titles.push_back(d->GetTitle().utf8_string());
            return wxID_CANCEL;
        }
        void Exit(wxDialog*) override {}
    } hook;
    hook.Register();
    // The context menu key's menu is shown and closed without a choice.
    int menusShown = 0;
    list.Actions().popup = [&](const orv::ShellMenu&, const wxPoint&) { return ++menusShown, 0; };
    pane->popupMenu = [&](wxMenu&, const wxPoint&) { return ++menusShown, 0; };
    const auto& frameOwn = FrameUpdateCommands();
    std::string missed;
    for (const AccelEntry& a : FrameAccelerators()) {
        if (std::find(frameOwn.begin(), frameOwn.end(), a.command) != frameOwn.end()) continue;
        // The list shows its folder with a.txt selected, whatever the key before did to it.
        if (pane->State().CurrentFolder() != (files / "shown").string()) {
            ASSERT_TRUE(pane->ShowFolder((files / "shown").string()));
        }
        ASSERT_TRUE(orv::ftp::gui::test::PumpUntil([&] {
            return list.FindItemByPath((files / "shown" / "a.txt").string()) >= 0;
        })) << "after "
            << KeyText(a.key);
        const long row = list.FindItemByPath((files / "shown" / "a.txt").string());
        list.SetSelectedRows({size_t(row)}, row);
        list.SetFocus();
        f.Pump();
        wxWindow* focus = wxWindow::FindFocus();
        if (!focus || !(focus == &list || list.IsDescendant(focus)))
            ORV_SKIP_MISSING() << "no keyboard focus on this display (before " << KeyText(a.key) << ")";
        reachedViewer.clear();
        wxCommandEvent key(wxEVT_MENU, f.frame->UiId(a.command));
        f.frame->GetEventHandler()->ProcessEvent(key);
        f.Pump();
        if (!reachedViewer.empty()) missed += "\n  " + KeyText(a.key) + " (" + std::to_string(a.command) + ")";
        // What the key opened beside the frame (a modeless tool, a dialog) goes.
        for (wxWindow* w : wxTopLevelWindows)
            if (w != f.frame && w->IsShown() && !dynamic_cast<wxMDIChildFrame*>(w)) w->Close(true);
        f.Pump();
        if (!fs::exists(files / "shown" / "a.txt")) orv::test::WriteFile(files / "shown" / "a.txt", "a\n");
    }
    hook.Unregister();
    EXPECT_TRUE(missed.empty()) << "pressed in the file list, but reached the viewer:" << missed;
    EXPECT_EQ(menusShown, 1) << "the context menu key shows the selected row's menu";
    EXPECT_EQ(orv::test::ReadFile(files / "notes.txt"), "alpha\n") << "the viewed file is untouched";
}
