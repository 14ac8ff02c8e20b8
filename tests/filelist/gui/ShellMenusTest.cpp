// The list's context menus, paste and drops, with the menu's choice and the drops handed to the
// list directly (no pointer or keys through the shared display).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "common/Process.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"
#include "browser/TreeCommands.h"
#include "browser/gui/TreePane.h"
#include "filelist/gui/ChooseProgramDlg.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/TreeShell.h"
#include "filelist/gui/ShellActions.h"
#include "filelist/gui/ShellDropTarget.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ShellNamespace.h"
#include "browser/gui/ShellMenuPresenter.h"
#include "tests/imaging/HugePictures.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/GuiPump.h"
#include "tests/support/TestSupport.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

// Picks the entry with a caption from whatever menu the list shows.
int PickCaption(const std::vector<ShellMenuEntry>& entries, const std::string& caption) {
    for (const auto& e : entries) {
        if (e.id && CompareMenuText(e.text, caption) == 0) return e.id;
        if (int id = PickCaption(e.submenu, caption)) return id;
    }
    return 0;
}

struct Fixture {
    orv::test::ScratchDir dir;
    orv::test::ScopedEnv data{"XDG_DATA_HOME", (dir / "xdg-data").string()};  // a trash of its own
    plat::Profile profile;
    plat::shell::ShellNamespace ns{plat::shell::DefaultRoots()};
    ListPaneState state{0};
    wxFrame* frame = nullptr;
    CFileListView* list = nullptr;
    std::string pick;
    std::vector<std::string> shownMenus, errors;

    Fixture() {
        fs::create_directories(dir / "xdg-data");
        fs::create_directories(dir / "shown" / "folder" / "inner");
        fs::create_directories(dir / "outside");
        for (const char* name : {"a.txt", "b.txt"}) orv::test::WriteFile(dir / "shown" / name, name);
        for (const char* name : {"x.txt", "y.txt"}) orv::test::WriteFile(dir / "outside" / name, name);
        frame = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(20, 20), wxSize(600, 400));
        list = new CFileListView(frame, state, profile, ns);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        list->confirm = [](const std::string&) { return true; };
        list->showError = [this](const std::string& e) { errors.push_back(e); };
        list->Actions().popup = [this](const ShellMenu& menu, const wxPoint&) {
            std::string line;
            for (const auto& e : menu.entries) line += e.kind == ShellEntryKind::kSeparator ? "|" : e.text + ";";
            shownMenus.push_back(line);
            return PickCaption(menu.entries, pick);
        };
        list->SetViewMode(1);  // details: rows are found by their rectangles
        list->ShowFolder((dir / "shown").string());
        orv::test::PumpUntil([&] { return !list->IsFilling(); });
    }
    ~Fixture() { delete frame; }

    long Row(const std::string& name) const { return list->FindItemByPath((dir / "shown" / name).string()); }
    // A point inside a row, in the coordinates of the window that holds the rows (the drop target's).
    wxPoint RowPoint(long row) const {
        wxRect r;
        EXPECT_TRUE(list->Details()->GetItemRect(row, r, wxLIST_RECT_BOUNDS)) << row;
        wxWindow* rows = list->Details()->RowWindow();
        const wxPoint inRows =
            rows ? rows->ScreenToClient(list->Details()->ClientToScreen(r.GetTopLeft())) : r.GetTopLeft();
        const wxPoint at = inRows + wxPoint(8, r.height / 2);
        int flags = 0;
        EXPECT_EQ(list->Details()->HitTest(at, flags), row);
        return at;
    }
    int Drop(const wxPoint& at, std::vector<std::string> paths, int effect, bool own = false, bool alt = false) {
        DroppedItems items{std::move(paths), own};
        return list->DropTargetOf(true)->DropItems(at, items, effect, alt);
    }
    std::string Outside(const char* name) const { return (dir / "outside" / name).string(); }
};

constexpr int kNoKey = kDropEffectMove | kDropEffectCopy;

}  // namespace

// An application's icon named by a path in its desktop entry is a file anyone may have written:
// it is read through the gate for pixels. A small one is drawn in the menu; the 48 KB PNG of
// 20000 x 20000 is refused from its header (no icon, the live heap no larger for it).
TEST(ListShellMenus, IconFilesOfEntriesGoThroughTheGate) {
    test::ScratchDir dir;
    test::WriteFile(dir / "small.png", test::huge::LargePng(48));
    test::WriteFile(dir / "large.png", test::huge::LargePng());
    ShellMenu menu;
    for (const char* name : {"small.png", "large.png"}) {
        ShellMenuEntry e;
        e.id = int(menu.entries.size()) + 100;
        e.text = name;
        e.iconName = (dir / name).string();
        menu.entries.push_back(e);
    }
    const long before = test::LiveHeapKb();
    const std::unique_ptr<wxMenu> shown = MakeShellWxMenu(menu);
    EXPECT_LT(test::LiveHeapKb() - before, 64 * 1024);
    ASSERT_TRUE(shown->FindItem(100) && shown->FindItem(101));
    EXPECT_TRUE(shown->FindItem(100)->GetBitmap().IsOk());
    EXPECT_FALSE(shown->FindItem(101)->GetBitmap().IsOk());
}

TEST(ListShellMenus, RowMenuRunsTheChosenVerb) {
    Fixture f;
    const long a = f.Row("a.txt");
    ASSERT_GE(a, 0);
    f.list->SetSelectedRows({size_t(a)}, a);
    f.pick = "create link";
    const wxPoint at(100, 100);
    EXPECT_EQ(f.list->RunItemContextMenu(a, &at, kVerbPopup), kMenuRan);
    ASSERT_EQ(f.shownMenus.size(), 1u);
    EXPECT_NE(f.shownMenus[0].find("Rena&me;"), std::string::npos) << f.shownMenus[0];
    EXPECT_TRUE(fs::is_symlink(f.dir / "shown" / "Link to a.txt"));

    // Open (Alt+O) runs the default command of the first selected row only, and only for a file.
    std::vector<std::string> opened;
    f.list->openFile = [&](const std::string& path, const std::string&) { opened.push_back(path); };
    const long b = f.Row("b.txt");
    f.list->SetSelectedRows({size_t(a), size_t(b)}, a);
    EXPECT_TRUE(f.list->OpenSelection());
    EXPECT_EQ(opened, std::vector<std::string>{(f.dir / "shown" / "a.txt").string()});
    f.list->SetSelectedRows({size_t(f.Row("folder")), size_t(b)}, f.Row("folder"));
    EXPECT_FALSE(f.list->OpenSelection());
    EXPECT_EQ(opened.size(), 1u);
    f.list->SetSelectedRows({size_t(a)}, a);

    // Rename is handed back to the list (its label edit); a cancelled menu does nothing.
    f.pick = "";
    EXPECT_EQ(f.list->RunItemContextMenu(a, &at, kVerbPopup), kMenuNothing);
    // Explore of a folder row shows that folder.
    const long folder = f.Row("folder");
    f.list->SetSelectedRows({size_t(folder)}, folder);
    f.pick = "explore";
    EXPECT_EQ(f.list->RunItemContextMenu(folder, &at, kVerbPopup), kMenuExplore);
    orv::test::PumpUntil([&] { return !f.list->IsFilling(); });
    EXPECT_EQ(f.list->ShownFolderPath(), (f.dir / "shown" / "folder").string());
}

TEST(ListShellMenus, SeveralRowsShareOneMenuWithoutRename) {
    Fixture f;
    const long a = f.Row("a.txt"), b = f.Row("b.txt");
    f.list->SetSelectedRows({size_t(a), size_t(b)}, a);
    f.pick = "delete";
    const wxPoint at(50, 50);
    EXPECT_EQ(f.list->RunItemContextMenu(a, &at, kVerbPopup), -1);
    ASSERT_EQ(f.shownMenus.size(), 1u);
    EXPECT_EQ(f.shownMenus[0].find("Rena&me"), std::string::npos);
    // Both went to the trash in one operation.
    orv::test::PumpUntil(
        [&] { return !fs::exists(f.dir / "shown" / "a.txt") && !fs::exists(f.dir / "shown" / "b.txt"); });
    EXPECT_FALSE(fs::exists(f.dir / "shown" / "a.txt"));
    EXPECT_FALSE(fs::exists(f.dir / "shown" / "b.txt"));
}

TEST(ListShellMenus, DropsFollowTheRules) {
    Fixture f;
    const long folderRow = f.Row("folder");
    const long fileRow = f.Row("a.txt");
    const wxPoint background(300, 330);
    // Another program's files onto the background, no key, one device: moved into the shown folder,
    // reported to the source as a copy so that it deletes nothing.
    EXPECT_EQ(f.Drop(background, {f.Outside("x.txt")}, kNoKey), kDropEffectCopy);
    orv::test::PumpUntil([&] { return fs::exists(f.dir / "shown" / "x.txt"); });
    EXPECT_FALSE(fs::exists(f.Outside("x.txt")));
    // Ctrl copies onto a folder row; Ctrl+Shift links.
    EXPECT_EQ(f.Drop(f.RowPoint(folderRow), {f.Outside("y.txt")}, kDropEffectCopy), kDropEffectCopy);
    orv::test::PumpUntil([&] { return fs::exists(f.dir / "shown" / "folder" / "y.txt"); });
    EXPECT_TRUE(fs::exists(f.Outside("y.txt")));
    EXPECT_EQ(f.Drop(f.RowPoint(folderRow), {f.Outside("y.txt")}, kDropEffectLink), kDropEffectLink);
    EXPECT_TRUE(fs::is_symlink(f.dir / "shown" / "folder" / "Link to y.txt"));
    // A plain file row takes nothing; a folder never goes into its own subfolder.
    EXPECT_EQ(f.Drop(f.RowPoint(fileRow), {f.Outside("y.txt")}, kNoKey), kDropEffectNone);
    EXPECT_EQ(f.Drop(f.RowPoint(folderRow), {(f.dir / "shown").string()}, kNoKey), kDropEffectNone);
    EXPECT_EQ(f.Drop(f.RowPoint(folderRow), {(f.dir / "shown" / "folder").string()}, kDropEffectMove), kDropEffectNone);

    // A drag over a folder row highlights that row; over a file row or the background nothing;
    // leaving clears it.
    CShellDropTarget* target = f.list->DropTargetOf(true);
    const wxPoint overFolder = f.RowPoint(folderRow);
    target->OnEnter(overFolder.x, overFolder.y, wxDragMove);
    EXPECT_EQ(f.list->DropHighlightRow(), folderRow);
    const wxPoint overFile = f.RowPoint(fileRow);
    target->OnDragOver(overFile.x, overFile.y, wxDragMove);
    EXPECT_EQ(f.list->DropHighlightRow(), -1);
    target->OnDragOver(overFolder.x, overFolder.y, wxDragMove);
    EXPECT_EQ(f.list->DropHighlightRow(), folderRow);
    target->OnLeave();
    EXPECT_EQ(f.list->DropHighlightRow(), -1);

    // Alt asks: the drop menu of another program's data has no Move.
    f.pick = "&Copy Here";
    EXPECT_EQ(f.Drop(background, {f.Outside("y.txt")}, kNoKey, false, true), kDropEffectCopy);
    EXPECT_EQ(f.shownMenus.back(), "&Copy Here;Create &Shortcut(s) Here;|Cancel;");
    f.pick = "Cancel";
    EXPECT_EQ(f.Drop(background, {f.Outside("y.txt")}, kNoKey, true, true), kDropEffectNone);
    EXPECT_EQ(f.shownMenus.back(), "&Move Here;&Copy Here;Create &Shortcut(s) Here;|Cancel;");
    orv::test::PumpUntil([&] { return fs::exists(f.dir / "shown" / "y.txt"); });
    EXPECT_TRUE(f.errors.empty()) << f.errors.front();

    // Another program's file URIs arrive as their paths.
    const std::string uris = "file://" + f.Outside("u.txt") + "\r\nfile://" + f.Outside("v.txt") + "\r\n";
    ASSERT_TRUE(target->GetDataObject()->SetData(wxDataFormat("text/uri-list"), uris.size(), uris.data()));
    EXPECT_EQ(target->ReceivedItems().paths, (std::vector<std::string>{f.Outside("u.txt"), f.Outside("v.txt")}));
}

TEST(ListShellMenus, ProgramRowGetsTheDroppedPathsAsArguments) {
    Fixture f;
    const fs::path record = f.dir / "args.rec";
    const fs::path program = f.dir / "shown" / "tool.sh";
    orv::test::WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record.string() +
                                      ".part'\nmv '" + record.string() + ".part' '" + record.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    f.list->RefreshRows();
    orv::test::PumpUntil([&] { return f.Row("tool.sh") >= 0 && !f.list->IsRefreshing(); });
    const long row = f.Row("tool.sh");
    ASSERT_GE(row, 0);
    const std::string odd = (f.dir / "outside" / "-n $(id) \"q\"\nz.txt").string();
    orv::test::WriteFile(odd, "z");
    EXPECT_EQ(f.Drop(f.RowPoint(row), {odd, f.Outside("x.txt")}, kNoKey), kDropEffectCopy);
    orv::test::PumpUntil([&] { return fs::exists(record); });
    std::ifstream in(record, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), odd + std::string(1, '\0') + f.Outside("x.txt") + std::string(1, '\0'));

    // A program that cannot start says why.
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(f.list->Actions().RunProgramWith(program.string() + ".missing", {odd}));
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_NE(f.errors[0].find("tool.sh.missing"), std::string::npos) << f.errors[0];
}

TEST(ListShellMenus, TrashDropsTrashAndPlansAreTables) {
    // Every drop on the Trash trashes (a copy or a link too), never a move into its folder.
    DropSpot trash;
    trash.valid = true;
    trash.isTrash = true;
    const DroppedItems outside{{"/tmp/a"}, false}, own{{"/tmp/a"}, true};
    const struct {
        const char* name;
        DropSpot spot;
        DroppedItems items;
        int effect;
        bool alt, right;
        DropPlan::Kind kind;
        DropAction action;
        DropMenuKind menu;
    } cases[] = {
        {"plain on trash", trash, own, kNoKey, false, false, DropPlan::Kind::kAction, DropAction::kTrash, {}},
        {"ctrl on trash",
         trash,
         outside,
         kDropEffectCopy,
         false,
         false,
         DropPlan::Kind::kAction,
         DropAction::kTrash,
         {}},
        {"link on trash", trash, own, kDropEffectLink, false, false, DropPlan::Kind::kAction, DropAction::kTrash, {}},
        {"own right drag on trash", trash, own, kNoKey, false, true, DropPlan::Kind::kMenu, {}, DropMenuKind::kTrash},
        {"another program's right drag",
         trash,
         outside,
         kNoKey,
         false,
         true,
         DropPlan::Kind::kAction,
         DropAction::kTrash,
         {}},
        {"alt from another program",
         trash,
         outside,
         kNoKey,
         true,
         false,
         DropPlan::Kind::kMenu,
         {},
         DropMenuKind::kTrash},
        {"nothing dropped", trash, {{}, false}, kNoKey, false, false, DropPlan::Kind::kNothing, {}, {}},
    };
    for (const auto& c : cases) {
        const DropPlan plan = PlanDrop(c.spot, c.items, c.effect, c.alt, c.right);
        EXPECT_EQ(plan.kind, c.kind) << c.name;
        if (plan.kind == DropPlan::Kind::kAction) EXPECT_EQ(plan.action, c.action) << c.name;
        if (plan.kind == DropPlan::Kind::kMenu) EXPECT_EQ(plan.menuKind, c.menu) << c.name;
    }
    // /dev/shm is another file system: a plain drop there copies.
    if (fs::is_directory("/dev/shm")) {
        DropSpot shm;
        shm.valid = true;
        shm.folder = "/dev/shm";
        EXPECT_EQ(PlanDrop(shm, {{"/usr/share/doc"}, true}, kNoKey, false, false).action, DropAction::kCopy);
    }

    // A trash drop really trashes: `gio list trash://` shows it.
    Fixture f;
    const std::string victim = f.Outside("x.txt");
    EXPECT_EQ(f.list->Actions().PerformDrop(DropAction::kTrash, {victim}, ""), kDropEffectNone);
    orv::test::PumpUntil([&] { return !fs::exists(victim); });
    EXPECT_FALSE(fs::exists(victim));
    if (!f.errors.empty()) ORV_SKIP_MISSING() << "no trash here: " << f.errors.front();
    // The freedesktop trash holds it with its info file (read directly: `gio list trash://`
    // needs the desktop's trash service, which a test machine may lack).
    bool found = false;
    for (const auto& trashDir : plat::shell::DefaultRoots().trashDirs)
        found = found || (fs::exists(fs::path(trashDir) / "files" / "x.txt") &&
                          fs::exists(fs::path(trashDir) / "info" / "x.txt.trashinfo"));
    EXPECT_TRUE(found);
}

namespace {

struct TreeFixture {
    orv::test::ScratchDir dir;
    orv::test::ScopedEnv data{"XDG_DATA_HOME", (dir / "xdg-data").string()};
    fs::path home = dir / "home";
    plat::Profile profile{dir / "p.ini"};
    wxFrame* frame = nullptr;
    COrvoTreeView* pane = nullptr;
    std::shared_ptr<CTreeShell> shell;
    int64_t now = 1000;
    std::string pick;
    std::vector<std::string> errors;

    TreeFixture() {
        fs::create_directories(dir / "xdg-data");
        fs::create_directories(home / "docs/letters");
        fs::create_directories(home / "music");
        orv::test::WriteFile(dir / "song.ogg", "s");
        plat::shell::NamespaceRoots roots;
        roots.home = roots.desktopDir = home.string();
        TreePaneHost host;
        host.isPaneShown = [](int) { return false; };
        host.isPaneLocked = [](int) { return false; };
        host.showFolder = [](int, const std::string&, const FolderTreeNode&) {};
        frame = new wxFrame(nullptr, wxID_ANY, "tree", wxDefaultPosition, wxSize(400, 600));
        pane = new COrvoTreeView(frame, profile, plat::shell::ShellNamespace(roots), std::move(host), false);
        shell = AttachTreeShell(pane->Tree(), roots);
        shell->DropTarget()->clock = [this] { return now; };
        shell->Actions().showError = [this](const std::string& e) { errors.push_back(e); };
        shell->Actions().popup = [this](const ShellMenu& menu, const wxPoint&) {
            return PickCaption(menu.entries, pick);
        };
        frame->Show();
        std::string none;
        pane->Tree().SelectStartFolder(none);
    }
    ~TreeFixture() {
        shell.reset();
        frame->Destroy();
    }
    FolderTreeModel& Model() { return pane->Tree().Model(); }
    TreeItem Child(TreeItem parent, const std::string& text) {
        Model().Expand(parent);
        for (TreeItem c : Model().Children(parent))
            if (Model().Node(c)->text == text) return c;
        return 0;
    }
    wxPoint Point(TreeItem item) {
        pane->Tree().EnsureVisible(pane->Tree().IdOf(item));
        // The control lays its items out again when it is idle after an expansion.
        for (int i = 0; i < 20; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            wxTheApp->ProcessIdle();
            wxMilliSleep(5);
        }
        wxRect r;
        EXPECT_TRUE(pane->Tree().GetBoundingRect(pane->Tree().IdOf(item), r, true));
        const wxPoint at = r.GetTopLeft() + wxPoint(3, r.height / 2);
        int flags = 0;
        EXPECT_EQ(pane->Tree().ItemOf(pane->Tree().HitTest(at, flags)), item);
        return at;
    }
};

}  // namespace

TEST(TreeShellMenus, HoverExpandsDropsMoveAndTheTrashTrashes) {
    TreeFixture t;
    const TreeItem homeItem = t.Child(t.Model().Root(), "Home");
    ASSERT_TRUE(homeItem);
    const TreeItem docs = t.Child(homeItem, "docs");
    const TreeItem music = t.Child(homeItem, "music");
    ASSERT_TRUE(docs && music);
    t.Model().Collapse(docs, false);
    auto* target = t.shell->DropTarget();

    // Resting over a closed folder with children opens it after two seconds, not before.
    const wxPoint overDocs = t.Point(docs);
    target->OnEnter(overDocs.x, overDocs.y, wxDragMove);
    t.now += 1500;
    target->OnDragOver(overDocs.x, overDocs.y, wxDragMove);
    EXPECT_FALSE(t.Model().Node(docs)->expanded);
    t.now += 600;
    target->OnDragOver(overDocs.x, overDocs.y, wxDragMove);
    EXPECT_TRUE(t.Model().Node(docs)->expanded);
    target->OnLeave();

    // A drop on a folder of the same file system moves.
    const std::string song = (t.dir / "song.ogg").string();
    EXPECT_EQ(target->DropItems(t.Point(music), {{song}, false}, kNoKey, false), kDropEffectCopy);
    orv::test::PumpUntil([&] { return fs::exists(t.home / "music/song.ogg"); });
    EXPECT_FALSE(fs::exists(song));

    // The Trash node trashes what is dropped on it.
    const TreeItem trash = t.Child(t.Model().Root(), "Trash");
    ASSERT_TRUE(trash);
    const std::string moved = (t.home / "music/song.ogg").string();
    EXPECT_EQ(target->DropItems(t.Point(trash), {{moved}, false}, kDropEffectCopy, false), kDropEffectNone);
    orv::test::PumpUntil([&] { return !fs::exists(moved) || !t.errors.empty(); });
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_TRUE(t.errors.empty()) << t.errors.front();

    // The menu of a tree folder: Create Link makes a link beside it.
    t.pick = "create link";
    EXPECT_EQ(t.shell->ShowItemMenu(music, wxPoint(5, 5)), kMenuRan);
    EXPECT_TRUE(fs::is_symlink(t.home / "Link to music"));
    // New Folder numbers its names.
    t.Model().Select(music);
    EXPECT_EQ(t.shell->NewFolder(), "New Folder");
    EXPECT_EQ(t.shell->NewFolder(), "New Folder (2)");
}

// F2 edits a folder's name in place: Enter renames the folder on disk, Escape and names the
// file system refuses leave it as it was; the root is never edited.
TEST(TreeShellMenus, InPlaceRenameAndCreateShortcut) {
    TreeFixture t;
    const TreeItem homeItem = t.Child(t.Model().Root(), "Home");
    const TreeItem music = t.Child(homeItem, "music");
    ASSERT_TRUE(music);
    std::vector<bool> keysAway;
    t.shell->onLabelEdit = [&](bool active) { keysAway.push_back(active); };
    CFolderTreeView& tree = t.pane->Tree();
    t.Model().Select(music);
    const wxTreeItemId id = tree.IdOf(music);
    struct Case {
        const char* name;
        const char* typed;
        bool cancel;
        const char* expected;  // the folder's name afterwards
        bool error;
    } cases[] = {
        {"Escape cancels", "gone", true, "music", false},
        {"a slash is refused", "a/b", false, "music", true},
        {"an empty name changes nothing", "", false, "music", false},
        {"a dot-dot is refused", "..", false, "music", true},
        {"Enter renames", "tunes", false, "tunes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.errors.clear();
        keysAway.clear();
        ASSERT_TRUE(t.shell->RunCommand(kCmdTreeRename));
        wxTextCtrl* edit = tree.GetEditControl();
        ASSERT_NE(edit, nullptr);
        edit->SetValue(wxString::FromUTF8(c.typed));
        tree.EndEditLabel(id, c.cancel);
        orv::test::PumpUntil([&] {
            return tree.GetEditControl() == nullptr && fs::exists(t.home / c.expected) && t.errors.empty() != c.error;
        });
        orv::test::PumpUntil([] { return false; }, 50);  // a late rename or message would show now
        EXPECT_TRUE(fs::is_directory(t.home / c.expected));
        EXPECT_EQ(t.Model().Node(music)->text, c.expected);
        EXPECT_EQ(tree.GetItemText(id).utf8_string(), c.expected);
        EXPECT_EQ(!t.errors.empty(), c.error);
        EXPECT_EQ(keysAway, (std::vector<bool>{true, false}));
    }
    EXPECT_EQ(t.Model().Node(music)->path, (t.home / "tunes").string());
    // A name taken by another folder is refused with the reason; nothing is replaced.
    t.errors.clear();
    EXPECT_FALSE(t.shell->RenameItem(music, "docs"));
    EXPECT_EQ(t.errors.size(), 1u);
    EXPECT_TRUE(fs::is_directory(t.home / "tunes"));
    // The root keeps its name.
    t.Model().Select(t.Model().Root());
    EXPECT_FALSE(t.shell->RunCommand(kCmdTreeRename));
    EXPECT_EQ(tree.GetEditControl(), nullptr);

    // Create Shortcut: a link in the selected folder to the location asked for; a location that
    // is not there makes nothing.
    t.Model().Select(music);
    std::string answer = (t.dir / "song.ogg").string();
    t.shell->askShortcutTarget = [&](const std::string& folder, std::string& target) {
        EXPECT_EQ(folder, (t.home / "tunes").string());
        target = answer;
        return true;
    };
    EXPECT_EQ(t.shell->CreateShortcut(), (t.home / "tunes" / "Link to song.ogg").string());
    EXPECT_EQ(fs::read_symlink(t.home / "tunes" / "Link to song.ogg"), t.dir / "song.ogg");
    t.errors.clear();
    answer = (t.dir / "missing").string();
    EXPECT_EQ(t.shell->CreateShortcut(), "");
    EXPECT_EQ(t.errors.size(), 1u);
    EXPECT_FALSE(fs::is_symlink(t.home / "tunes" / "Link to missing"));
}

// Zip: off until the program gives the tree its Zip dialog, then it opens that dialog over the
// tree for the selected folder, and is off again while the dialog is open.
// F2 on folders whose names are not UTF-8: the box starts from the name's bytes (the toolkit's
// file-name text, not the readable \xE9 text) and a name typed around them keeps them on disk; the
// folder's files go with it, nothing else is made.
TEST(TreeShellMenus, InPlaceRenameKeepsTheBytesOfTheNameTypedAround) {
    TreeFixture t;
    const struct {
        const char* what;
        std::string name, added, result;
    } rows[] = {
        {"Latin-1", "dossier\xe9", "-old", "dossier\xe9-old"},
        {"a lone continuation byte and UTF-8", "\x80caf\xc3\xa9", "2",
         "\x80caf\xc3\xa9"
         "2"},
    };
    for (const auto& r : rows) {
        fs::create_directories(t.home / r.name);
        orv::test::WriteFile(t.home / r.name / "inside.txt", "i");
    }
    const TreeItem homeItem = t.Child(t.Model().Root(), "Home");
    CFolderTreeView& tree = t.pane->Tree();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        t.Model().RefreshChildren(homeItem);
        TreeItem item = 0;
        for (TreeItem c : t.Model().Children(homeItem))
            if (t.Model().Node(c)->path == (t.home / r.name).string()) item = c;
        ASSERT_TRUE(item);
        t.Model().Select(item);
        ASSERT_TRUE(t.shell->RunCommand(kCmdTreeRename));
        wxTextCtrl* edit = tree.GetEditControl();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetValue(), orv::gui::ToolkitFileName(r.name));
        edit->SetInsertionPointEnd();
        edit->WriteText(orv::gui::ToolkitText(r.added));
        tree.EndEditLabel(tree.IdOf(item), false);
        orv::test::PumpUntil([&] { return fs::exists(t.home / r.result); });
        EXPECT_TRUE(t.errors.empty()) << (t.errors.empty() ? "" : t.errors.front());
        EXPECT_TRUE(fs::is_regular_file(t.home / r.result / "inside.txt"));
        EXPECT_FALSE(fs::exists(t.home / r.name));
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(t.home)) names.insert(e.path().filename().native());
        std::set<std::string> want{"docs", "music", r.result};
        for (const auto& other : rows)
            if (&other != &r) want.insert(fs::exists(t.home / other.result) ? other.result : other.name);
        EXPECT_EQ(names, want);
        // The item shows its readable text once the edit is over.
        EXPECT_EQ(tree.GetItemText(tree.IdOf(item)), orv::gui::ToolkitText(t.Model().Node(item)->text));
        EXPECT_NE(tree.GetItemText(tree.IdOf(item)), orv::gui::ToolkitFileName(r.result));
    }
}

TEST(TreeShellMenus, ZipOpensTheProgramsDialogForTheSelectedFolder) {
    TreeFixture t;
    const TreeItem music = t.Child(t.Child(t.Model().Root(), "Home"), "music");
    ASSERT_TRUE(music);
    t.Model().Select(music);
    EXPECT_FALSE(t.shell->Enabled(kCmdTreeZip));
    EXPECT_FALSE(t.shell->RunCommand(kCmdTreeZip));
    std::vector<std::vector<std::string>> asked;
    wxWindow* over = nullptr;
    bool open = false;
    t.shell->openZipDialog = [&](const std::vector<std::string>& paths, wxWindow* parent) {
        asked.push_back(paths);
        over = parent;
        return open = true;
    };
    t.shell->zipDialogOpen = [&] { return open; };
    EXPECT_TRUE(t.shell->Enabled(kCmdTreeZip));
    EXPECT_TRUE(t.shell->RunCommand(kCmdTreeZip));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::vector<std::string>{(t.home / "music").string()});
    EXPECT_EQ(over, &t.pane->Tree());
    EXPECT_FALSE(t.shell->Enabled(kCmdTreeZip));  // one Zip dialog at a time
    EXPECT_FALSE(t.shell->RunCommand(kCmdTreeZip));
    EXPECT_EQ(asked.size(), 1u);
}

// "Choose Program...": the typed command runs from an argument vector, the file names whole.
TEST(ListShellMenus, ChooseProgramRunsTheTypedCommandWithoutAShell) {
    orv::test::ScratchDir dir;
    const fs::path odd = dir / "a b;$(touch pwned)\"q\".txt";
    orv::test::WriteFile(odd, "x");
    const fs::path record = dir / "argv.txt";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "choose");
    {
        CChooseProgramDlg dlg(frame, {odd.string()});
        // Every shown application is offered once.
        std::set<std::string> ids;
        for (const auto& c : dlg.Choices()) EXPECT_TRUE(ids.insert(c.appId).second) << c.appId;
        EXPECT_EQ(dlg.Programs()->GetCount(), dlg.Choices().size());
        const std::string script = "import sys; open(sys.argv[1], 'w').write('\\0'.join(sys.argv[2:]))";
        dlg.CommandField()->SetValue(
            wxString::FromUTF8("/usr/bin/python3 -c \"" + script + "\" '" + record.string() + "' %F"));
        std::string error;
        ASSERT_TRUE(dlg.StartChoice(&error)) << error;
        orv::test::PumpUntil([&] { return fs::exists(record) && fs::file_size(record) > 0; });
        EXPECT_EQ(orv::test::ReadFile(record), odd.string());
        EXPECT_FALSE(fs::exists(dir / "pwned"));
        // A command cut short is refused with its reason; nothing starts.
        dlg.CommandField()->SetValue("/usr/bin/python3 'open");
        EXPECT_FALSE(dlg.StartChoice(&error));
        EXPECT_FALSE(error.empty());
        dlg.CommandField()->SetValue("/nonexistent/program");
        EXPECT_FALSE(dlg.StartChoice(&error));
        EXPECT_NE(error.find("/nonexistent/program"), std::string::npos) << error;
    }
    frame->Destroy();
}

// Opening a row: in the viewer while "no preview" is on; otherwise the default command (the
// desktop's application for a file; for a shortcut to a folder, the folder).
TEST(ListShellMenus, OpeningRunsTheDefaultCommandUnlessNoPreview) {
    Fixture f;
    fs::create_directory_symlink(f.dir / "shown" / "folder", f.dir / "shown" / "to-folder");
    // Desktop entries of type Link are shortcuts whatever their names.
    orv::test::WriteFile(f.dir / "shown" / "place", "[Desktop Entry]\nType=Link\nName=p\nURL=file://" +
                                                        (f.dir / "shown" / "folder").string() + "\n");
    orv::test::WriteFile(f.dir / "shown" / "site.desktop",
                         "[Desktop Entry]\nType=Link\nName=s\nURL=https://example.org/a b\n");
    f.list->ShowFolder((f.dir / "shown").string());
    orv::test::PumpUntil([&] { return !f.list->IsFilling(); });
    std::vector<std::string> viewer, launched;
    f.list->openFile = [&](const std::string& path, const std::string&) { viewer.push_back(path); };
    f.list->launchDefault = [&](const std::string& path, std::string* error) {
        launched.push_back(path);
        *error = "no application";
        return path.find("b.txt") == std::string::npos;
    };
    const std::string a = (f.dir / "shown" / "a.txt").string();
    for (const int noPreview : {1, 0}) {
        f.profile.WriteInt("Default", "no preview", noPreview);
        EXPECT_TRUE(f.list->OpenItem(size_t(f.Row("a.txt"))));
    }
    EXPECT_EQ(viewer, std::vector<std::string>{a});
    EXPECT_EQ(launched, std::vector<std::string>{a});
    // A failed start is told, with its reason.
    EXPECT_FALSE(f.list->OpenItem(size_t(f.Row("b.txt"))));
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_NE(f.errors[0].find("no application"), std::string::npos);
    EXPECT_TRUE(f.list->OpenItem(size_t(f.Row("site.desktop"))));
    EXPECT_EQ(launched.back(), "https://example.org/a b");
    EXPECT_TRUE(f.list->OpenItem(size_t(f.Row("place"))));
    orv::test::PumpUntil([&] { return !f.list->IsFilling(); });
    EXPECT_EQ(f.list->ShownFolderPath(), (f.dir / "shown" / "folder").string());
    f.list->ShowFolder((f.dir / "shown").string());
    orv::test::PumpUntil([&] { return !f.list->IsFilling(); });
    EXPECT_TRUE(f.list->OpenItem(size_t(f.Row("to-folder"))));
    orv::test::PumpUntil([&] { return !f.list->IsFilling(); });
    EXPECT_EQ(f.list->ShownFolderPath(), (f.dir / "shown" / "to-folder").string());
}
