// The folder tree and its pane in a real window: the control mirrors the model, keyboard browsing
// hands over once the arrows rest, other programs' mkdir/mv/rmdir show on their own, and the pane
// switches its pages.
#include "browser/gui/FolderTreeView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include "browser/FolderWatcher.h"
#include "browser/gui/CaptionBar.h"
#include "browser/gui/TreePane.h"
#include "common/Process.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/support/TestSupport.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

// Runs the event loop until `done` holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    }
    return true;
}

struct TreeWindow {
    orv::test::ScratchDir dir;
    fs::path home = dir / "home";
    plat::Profile profile{dir / "p.ini"};
    wxFrame* frame = nullptr;
    COrvoTreeView* pane = nullptr;
    std::vector<std::pair<int, std::string>> shown;

    explicit TreeWindow(bool watch) {
        fs::create_directories(home / "docs/letters");
        fs::create_directories(home / "music");
        plat::shell::NamespaceRoots roots;
        roots.home = roots.desktopDir = home.string();
        plat::shell::ShellNamespace ns(roots);
        TreePaneHost host;
        host.isPaneShown = [](int i) { return i == 0; };
        host.isPaneLocked = [](int) { return false; };
        host.showFolder = [this](int i, const std::string& target, const FolderTreeNode&) {
            shown.emplace_back(i, target);
        };
        frame = new wxFrame(nullptr, wxID_ANY, "tree", wxDefaultPosition, wxSize(400, 600));
        pane = new COrvoTreeView(frame, profile, ns, std::move(host), watch);
        frame->Show();
        std::string none;
        profile.WriteInt("Options", "Start C:", 0);
        Tree().SelectStartFolder(none);
    }
    ~TreeWindow() { frame->Destroy(); }
    CFolderTreeView& Tree() { return pane->Tree(); }
    // The texts of the control's children of an item, as the control holds them.
    std::vector<std::string> ControlTexts(TreeItem item) {
        std::vector<std::string> out;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = Tree().GetFirstChild(Tree().IdOf(item), cookie); c.IsOk();
             c = Tree().GetNextChild(Tree().IdOf(item), cookie))
            out.push_back(Tree().GetItemText(c).utf8_string());
        return out;
    }
};

}  // namespace

TEST(FolderTreeView, ControlMirrorsTheModelAndKeyboardBrowsingWaitsForRest) {
    TreeWindow w(false);
    auto& tree = w.Tree();
    auto& m = tree.Model();
    EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), "Desktop");
    EXPECT_EQ(w.ControlTexts(m.Root()), (std::vector<std::string>{"Home", "Computer", "Trash"}));
    ASSERT_EQ(w.shown.size(), 1u);  // the start: the desktop, in the first pane

    // Expanding through the control reads the folder.
    const TreeItem home = m.FindDrivePathItem(w.home.string());
    tree.Collapse(tree.IdOf(home));
    tree.Expand(tree.IdOf(home));
    EXPECT_EQ(w.ControlTexts(home), (std::vector<std::string>{"docs", "music"}));
    EXPECT_TRUE(tree.ItemHasChildren(tree.IdOf(m.FindDrivePathItem((w.home / "docs").string()))));
    EXPECT_FALSE(tree.ItemHasChildren(tree.IdOf(m.FindDrivePathItem((w.home / "music").string()))));

    // Arrow keys: ten selection changes, one hand-over after the rest.
    w.shown.clear();
    const std::vector<TreeItem> stops = {home, m.FindDrivePathItem((w.home / "docs").string()),
                                         m.FindDrivePathItem((w.home / "music").string())};
    for (int i = 0; i < 10; ++i) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = WXK_DOWN;
        wxTreeEvent e(wxEVT_TREE_KEY_DOWN, &tree, wxTreeItemId());
        e.SetEventObject(&tree);
        e.SetKeyEvent(key);
        tree.GetEventHandler()->ProcessEvent(e);
        tree.SelectItem(tree.IdOf(stops[i % 3]));
    }
    EXPECT_TRUE(w.shown.empty());
    ASSERT_TRUE(PumpUntil([&] { return !w.shown.empty(); }, std::chrono::seconds(3)));
    wxMilliSleep(700);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    ASSERT_EQ(w.shown.size(), 1u);
    EXPECT_EQ(w.shown[0].second, m.Node(stops[0])->path);

    // Numpad keys act on the selection; Up One Level selects the parent.
    tree.Model().Select(stops[1]);
    tree.ExpandSelected();
    EXPECT_TRUE(tree.IsExpanded(tree.IdOf(stops[1])));
    tree.CollapseSelected();
    EXPECT_FALSE(tree.IsExpanded(tree.IdOf(stops[1])));
    tree.OnUpOneLevel();
    EXPECT_EQ(tree.GetSelection(), tree.IdOf(home));
}

TEST(FolderTreeView, OtherProgramsFolderChangesShowOnTheirOwn) {
    TreeWindow w(true);
    auto& tree = w.Tree();
    auto& m = tree.Model();
    if (!tree.Watcher() || !tree.Watcher()->Ok() || !FolderWatcher::IsWatchable(w.home.string())) {
        ORV_SKIP_MISSING() << "inotify on the scratch folder";
    }
    const TreeItem docs = m.FindDrivePathItem((w.home / "docs/letters").string());
    ASSERT_TRUE(docs);
    tree.Model().Select(docs);
    const TreeItem docsItem = m.Parent(docs);
    const std::string d = (w.home / "docs").string();
    // The folders read by the lookup get their watches once the window is idle.
    ASSERT_TRUE(PumpUntil([&] { return tree.Watcher()->WatchCount() >= 2; }));
    ASSERT_EQ(RunProcess({"/usr/bin/mkdir", "--", d + "/new"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return w.ControlTexts(docsItem).size() == 2; }));
    EXPECT_EQ(w.ControlTexts(docsItem), (std::vector<std::string>{"letters", "new"}));
    ASSERT_EQ(RunProcess({"/usr/bin/mv", "--", d + "/letters", d + "/post"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return w.ControlTexts(docsItem) == std::vector<std::string>{"new", "post"}; }));
    EXPECT_EQ(tree.GetSelection(), tree.IdOf(docs));  // the renamed folder kept its item and selection
    ASSERT_EQ(RunProcess({"/usr/bin/rmdir", "--", d + "/new"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return w.ControlTexts(docsItem) == std::vector<std::string>{"post"}; }));
    // Closing while the watchers wait: the destructor joins them (the sanitizer build checks it).
}

TEST(FolderTreePane, PagesAreMadeOnFirstUseAndTitlesFollowTheMode) {
    TreeWindow w(false);
    std::vector<std::string> titles;
    w.pane->onTitle = [&](const std::string& t) { titles.push_back(t); };
    EXPECT_EQ(w.pane->FindForm(), nullptr);
    EXPECT_EQ(w.pane->FtpTargetView(), nullptr);
    w.pane->SetTreeMode(1, 0);
    ASSERT_NE(w.pane->FindForm(), nullptr);
    EXPECT_TRUE(w.pane->FindForm()->IsShown());
    EXPECT_FALSE(w.Tree().IsShown());
    wxWindow* form = w.pane->FindForm();
    w.pane->SetTreeMode(2, 0);
    w.pane->SetTreeMode(1, 0);
    EXPECT_EQ(w.pane->FindForm(), form);  // made once
    EXPECT_FALSE(w.pane->ServerForm()->IsShown());
    w.pane->SetTreeMode(0, 0);
    EXPECT_TRUE(w.Tree().IsShown());
    EXPECT_EQ(titles, (std::vector<std::string>{"Search", "Server", "Search", "All Folders"}));
    EXPECT_EQ(w.pane->FtpTargetView(), nullptr);

    auto* bar = new CMyDialogBar(w.frame);
    bar->SetCaption("C:\\ caption");
    EXPECT_EQ(bar->Caption(), "C:\\ caption");
    EXPECT_EQ(bar->GetBackgroundColour(), wxColour(88, 92, 98));
}
