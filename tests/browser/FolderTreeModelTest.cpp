// The folder tree without a window: fill, hand-over to the panes, lookups, merge, saved state.
#include "browser/FolderTreeModel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "browser/TreeTextPath.h"
#include "platform/profile/Profile.h"
#include "platform/shell/MemFolder.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/support/TestSupport.h"

using namespace orv;
using namespace plat::shell;
namespace fs = std::filesystem;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Mirrors the model as a view would, checking that every item arrives under a known parent, and
// plays the two list panes.
class RecordingSink : public ITreeSink {
public:
    // Parent 0 is allowed for the root alone in practice, as the others need a parent already in
    // the mirror. The second check catches an item that is inserted twice without a deletion
    // between.
    void OnItemInserted(TreeItem item, TreeItem parent, size_t) override {
        EXPECT_TRUE(parent == 0 || shown.count(parent)) << "item " << item << " under unknown " << parent;
        EXPECT_FALSE(shown.count(item));
        shown[item] = parent;
    }
    // One call stands for a whole branch, so the mirror drops the descendants itself. A separate
    // call for a descendant after its ancestor would fail the first check.
    void OnItemDeleted(TreeItem item) override {
        EXPECT_TRUE(shown.count(item));
        // The list grows while it is walked, so each item found has its own children looked up in
        // turn. The loop uses an index because push_back can invalidate iterators.
        std::vector<TreeItem> gone{item};
        for (size_t i = 0; i < gone.size(); ++i)
            for (auto& [k, p] : shown)
                if (p == gone[i]) gone.push_back(k);
        for (TreeItem g : gone) shown.erase(g);
        ++deleted;
    }
    void OnItemChanged(TreeItem) override { ++changed; }
    void OnChildrenSorted(TreeItem) override {}
    void OnItemExpanded(TreeItem, bool) override {}
    // Kept apart from the model's own selection so that tests can check that the view was told of
    // a change.
    void OnItemSelected(TreeItem item) override { viewSelection = item; }
    bool IsListPaneShown(int i) const override { return paneShown[i]; }
    bool IsListPaneLocked(int i) const override { return paneLocked[i]; }
    int TargetListPaneIndex() const override { return target; }
    // The hand-over is recorded before the callback runs, because the callback may call back into
    // the model while Select is still at work.
    void ShowTreeFolder(int index, TreeItem item, const FolderTreeNode& node) override {
        handed.emplace_back(index, item);
        if (onShowFolder) onShowFolder(index, node.path);
    }
    void OnTreeFolderRemoved(int index, TreeItem item) override { removed.emplace_back(index, item); }
    void SelectListItem(int index) override { listSelects.push_back(index); }
    void Beep() override { ++beeps; }

    // Maps each item the view knows to its parent, which is enough to rebuild the branches on a
    // deletion.
    std::map<TreeItem, TreeItem> shown;
    int deleted = 0, changed = 0, beeps = 0;
    TreeItem viewSelection = 0;
    bool paneShown[2] = {true, false};
    bool paneLocked[2] = {false, false};
    // With -1 the model chooses the pane itself; 0 or 1 fixes it.
    int target = -1;
    // Pairs of pane index and item, in the order of the calls.
    std::vector<std::pair<int, TreeItem>> handed, removed;
    std::vector<int> listSelects;
    // The pane that takes a folder tells the tree where it went, as the program's lists do.
    std::function<void(int index, const std::string& path)> onShowFolder;
};

// The texts come in the order of the model, so comparing the result with a list checks the sorting
// too.
std::vector<std::string> Texts(const FolderTreeModel& m, TreeItem item) {
    std::vector<std::string> out;
    for (TreeItem c : m.Children(item)) out.push_back(m.Node(c)->text);
    return out;
}

// Compares the text exactly and returns 0, which is no item, when no child has it. It does not
// expand anything, so the parent must have been read before.
TreeItem ChildNamed(const FolderTreeModel& m, TreeItem item, const std::string& text) {
    for (TreeItem c : m.Children(item))
        if (m.Node(c)->text == text) return c;
    return 0;
}

// A home folder in a scratch folder, the real namespace over it.
struct TreeOnDisk {
    // The order of the members matters: home is built from dir, and the model holds on to the
    // sink, so the sink is declared first and outlives it.
    ScratchDir dir;
    fs::path home = dir / "home";
    RecordingSink sink;
    std::unique_ptr<FolderTreeModel> model;

    // The home folder has to exist before the namespace is laid over it. Tests add their folders
    // afterwards, which works because a branch is read only when it is opened.
    TreeOnDisk() {
        fs::create_directories(home);
        Make();
    }
    // Starts over with a new model on the same disk content. The old model is destroyed, so
    // references and item numbers taken from it must not be used after this call.
    void Make(bool showHidden = false) {
        NamespaceRoots roots;
        roots.home = home.string();
        roots.desktopDir = home.string();
        ShellNamespace ns(roots);
        TreeOptions o;
        o.home = home.string();
        o.showHidden = showHidden;
        // Assigned in place, so the sink keeps its address but loses its records, pane settings
        // and callback.
        sink = RecordingSink();
        model = std::make_unique<FolderTreeModel>(ns.Desktop(), sink, o);
        model->ResetTree();
    }
    // Opens the branches on the way as needed, so the path need not have been expanded before.
    // When the path does not exist, the result is the deepest existing folder and not 0, so a
    // non-zero item alone does not prove a match.
    TreeItem Find(const fs::path& p) { return model->FindDrivePathItem(p.string()); }
    std::string P(const std::string& rel) const { return (home / rel).string(); }
};

}  // namespace

TEST(FolderTreeFill, DesktopHomeComputerTrashAndFoldersOnlySortedWithButtons) {
    TreeOnDisk t;
    fs::create_directories(t.home / "b/inner");
    fs::create_directories(t.home / "A");
    fs::create_directories(t.home / "c");
    fs::create_directories(t.home / ".hidden/x");
    WriteFile(t.home / "file.txt", "x");
    fs::create_directory_symlink(t.home / "b", t.home / "linked");

    auto& m = *t.model;
    // The folders were made after the model was, and are still found, because this is the first
    // time the branch is read.
    ASSERT_TRUE(m.Expand(m.Root()));
    EXPECT_EQ(Texts(m, m.Root()), (std::vector<std::string>{"Home", "Computer", "Trash"}));
    const TreeItem trash = ChildNamed(m, m.Root(), "Trash");
    // Compared for equality, so the trash may carry no other flag.
    EXPECT_EQ(m.Node(trash)->flags, kNodeRecycleBin);
    const TreeItem computer = ChildNamed(m, m.Root(), "Computer");
    ASSERT_TRUE(m.Expand(computer));
    ASSERT_FALSE(m.Children(computer).empty());
    EXPECT_EQ(m.Node(m.Children(computer)[0])->path, "/");

    const TreeItem home = ChildNamed(m, m.Root(), "Home");
    ASSERT_TRUE(m.Expand(home));
    // The plain file and the hidden folder are left out, while the symbolic link counts as a
    // folder because its target is one.
    EXPECT_EQ(Texts(m, home), (std::vector<std::string>{"A", "b", "c", "linked"}));
    // The button is known before the folder itself is expanded: "b" holds "inner", "A" holds
    // nothing.
    EXPECT_EQ(m.Node(ChildNamed(m, home, "b"))->button, ChildButton::kYes);
    EXPECT_EQ(m.Node(ChildNamed(m, home, "A"))->button, ChildButton::kNo);
    EXPECT_TRUE(m.Node(ChildNamed(m, home, "linked"))->isLink);
    EXPECT_EQ(m.Node(ChildNamed(m, home, "b"))->path, t.P("b"));

    // Hidden folders only with the flag, and dimmed.
    t.Make(true);
    // Make has replaced the model, so a new reference and a new home item are needed.
    auto& m2 = *t.model;
    const TreeItem home2 = m2.FindDrivePathItem(t.home.string());
    ASSERT_TRUE(m2.Expand(home2));
    const TreeItem hidden = ChildNamed(m2, home2, ".hidden");
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(m2.Node(hidden)->dimmed);
}

// Uses a tree in memory, where reads can be counted and a folder can be made to fail on purpose.
TEST(FolderTreeFill, FakeNamespaceReadOnceAndFailedReadLeavesNoChildren) {
    auto tree = std::make_shared<MemTree>();
    tree->AddFolder("photos/2020");
    tree->AddFolder("music");
    tree->AddFile("readme.txt");
    tree->AddFolder("gone/x");
    size_t reads = 0;
    tree->beforeItem = [&](size_t) { ++reads; };
    RecordingSink sink;
    FolderTreeModel m(MemFolder::Root(tree), sink, {});
    m.ResetTree();
    ASSERT_TRUE(m.Expand(m.Root()));
    EXPECT_EQ(Texts(m, m.Root()), (std::vector<std::string>{"gone", "music", "photos"}));
    EXPECT_EQ(m.Node(ChildNamed(m, m.Root(), "photos"))->button, ChildButton::kYes);
    EXPECT_EQ(m.Node(ChildNamed(m, m.Root(), "music"))->button, ChildButton::kNo);

    // A second expansion of a fixed-disk folder does not read it again.
    const TreeItem photos = ChildNamed(m, m.Root(), "photos");
    ASSERT_TRUE(m.Expand(photos));
    // The count is taken after the first expansion, so only reads caused by the second one could
    // change it.
    const size_t after = reads;
    m.Collapse(photos, false);
    ASSERT_TRUE(m.Expand(photos));
    EXPECT_EQ(reads, after);

    const TreeItem gone = ChildNamed(m, m.Root(), "gone");
    // The folder still has its item in the tree but can no longer be read. Expand then reports
    // false, and the button goes too, so that the view offers nothing to open.
    tree->Find("gone")->vanished = true;
    EXPECT_FALSE(m.Expand(gone));
    EXPECT_TRUE(m.Children(gone).empty());
    EXPECT_EQ(m.Node(gone)->button, ChildButton::kNo);
}

TEST(FolderTreePanes, PaneChoiceFollowsAlternationLockAndVisibility) {
    struct Row {
        const char* name;
        bool shown0, shown1, locked0, locked1;
        int target;
        std::vector<int> panes;  // pane of each of three selections, -1 for none
    };
    // In the automatic mode the panes take turns, so a, b and c go to 0, 1 and 0. A locked or
    // hidden pane is passed over and the other takes all three. A fixed target of 1 is used even
    // though that pane is locked.
    const Row rows[] = {
        {"both shown, automatic: first, second, first", true, true, false, false, -1, {0, 1, 0}},
        {"second locked: all to the first", true, true, false, true, -1, {0, 0, 0}},
        {"first locked: all to the second", true, true, true, false, -1, {1, 1, 1}},
        {"fixed target wins over locks", true, true, false, true, 1, {1, 1, 1}},
        {"only the first shown", true, false, false, false, -1, {0, 0, 0}},
        {"only the second shown: it shows the folder", false, true, false, false, -1, {1, 1, 1}},
        {"no pane shown", false, false, false, false, -1, {-1, -1, -1}},
    };
    auto tree = std::make_shared<MemTree>();
    tree->AddFolder("a");
    tree->AddFolder("b");
    tree->AddFolder("c");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets its own sink and model, as the turn of the panes is state that would
        // otherwise carry over from the row before.
        RecordingSink sink;
        sink.paneShown[0] = r.shown0;
        sink.paneShown[1] = r.shown1;
        sink.paneLocked[0] = r.locked0;
        sink.paneLocked[1] = r.locked1;
        sink.target = r.target;
        FolderTreeModel m(MemFolder::Root(tree), sink, {});
        m.ResetTree();
        m.Expand(m.Root());
        std::vector<int> got;
        for (const char* name : {"a", "b", "c"}) {
            // Cleared before each selection, so that the first entry belongs to this one and an
            // empty list means no pane took it.
            sink.handed.clear();
            m.Select(ChildNamed(m, m.Root(), name));
            got.push_back(sink.handed.empty() ? -1 : sink.handed[0].first);
        }
        EXPECT_EQ(got, r.panes);
    }
}

TEST(FolderTreePanes, ForgetItemTellsOnePaneAndUpOneLevelStopsAtTheRoot) {
    auto tree = std::make_shared<MemTree>();
    tree->AddFolder("a/b");
    struct Row {
        bool shown0, shown1;
        int target;
        int pane;
    };
    // A fixed target is the pane that is told. In the automatic mode with both shown the notice
    // goes to pane 1, and with a single pane shown it goes to that one. With none shown nobody is
    // told.
    for (const Row& r : {Row{true, true, 0, 0}, Row{true, true, -1, 1}, Row{true, false, -1, 0},
                         Row{false, true, -1, 1}, Row{false, false, -1, -1}}) {
        RecordingSink sink;
        sink.paneShown[0] = r.shown0;
        sink.paneShown[1] = r.shown1;
        sink.target = r.target;
        FolderTreeModel m(MemFolder::Root(tree), sink, {});
        m.ResetTree();
        m.Expand(m.Root());
        const TreeItem a = ChildNamed(m, m.Root(), "a");
        m.Select(a);
        m.ForgetItem(a);
        // The current folder is given up in every row, also when there is no pane to tell.
        EXPECT_EQ(m.Current(), 0u);
        if (r.pane < 0)
            EXPECT_TRUE(sink.removed.empty());
        else
            EXPECT_EQ(sink.removed, (std::vector<std::pair<int, TreeItem>>{{r.pane, a}}));
    }

    RecordingSink sink;
    FolderTreeModel m(MemFolder::Root(tree), sink, {});
    m.ResetTree();
    // There is no selection yet, so the call fails with a beep. The failed call at the root adds
    // the second beep, while asking CanUpOneLevel makes no sound.
    EXPECT_FALSE(m.UpOneLevel());  // no item
    m.Select(m.Root());
    EXPECT_FALSE(m.CanUpOneLevel());
    EXPECT_FALSE(m.UpOneLevel());
    EXPECT_EQ(sink.beeps, 2);
    // The inner call runs first and gives the parent for "b". With 0 as its parent, "a" is found
    // below the root, which is also the selected item here.
    const TreeItem b = m.SelectChildByName("b", m.SelectChildByName("a", 0));
    ASSERT_TRUE(b);
    EXPECT_TRUE(m.UpOneLevel());
    EXPECT_EQ(m.Node(m.Selected())->text, "a");
    EXPECT_EQ(sink.viewSelection, m.Selected());
}

TEST(FolderTreePanes, FollowingAListSelectsItsFolderWithoutHandingItBack) {
    TreeOnDisk t;
    fs::create_directories(t.home / "docs/letters");
    fs::create_directories(t.home / ".cache/thumbs");
    auto& m = *t.model;
    // Looking the folder up opens its branch but neither selects it nor hands it to a pane, so the
    // sink is still empty for the checks below.
    const TreeItem letters = t.Find(t.home / "docs/letters");
    ASSERT_TRUE(letters);
    // The list went to a folder: the tree selects it (the view too) and gives it to no pane.
    EXPECT_EQ(m.FollowListFolder(1, t.P("docs/letters")), letters);
    EXPECT_EQ(m.Selected(), letters);
    EXPECT_EQ(m.Current(), letters);
    // The pane that reported its folder has become the target pane.
    EXPECT_EQ(m.TargetPane(), 1);
    EXPECT_EQ(t.sink.viewSelection, letters);
    EXPECT_TRUE(t.sink.handed.empty());
    // A folder the tree does not list (hidden) selects its nearest listed ancestor; a place
    // without a path selects nothing.
    EXPECT_EQ(m.FollowListFolder(0, t.P(".cache/thumbs")), t.Find(t.home));
    EXPECT_EQ(m.FollowListFolder(0, ""), 0u);
    EXPECT_EQ(m.FollowListFolder(0, "trash:///"), 0u);
    // The two calls that returned 0 left the earlier selection in place.
    EXPECT_EQ(m.Selected(), t.Find(t.home));

    // The home folder chosen through Computer stays the item the user chose when the list then
    // reports that folder (by the Home route the same path has another item).
    const TreeItem parent = m.FindDrivePathItem(t.dir.Path().string());
    // The scratch folder lies outside the home folder, so it is reached through Computer. Its
    // child "home" is the same folder on disk as the Home item, but another item in the tree.
    ASSERT_TRUE(parent);
    m.Expand(parent);
    const TreeItem viaComputer = ChildNamed(m, parent, "home");
    ASSERT_TRUE(viaComputer);
    ASSERT_NE(viaComputer, t.Find(t.home));
    // The pane that takes the folder reports it at once, while the tree hands it over.
    t.sink.onShowFolder = [&](int index, const std::string& path) { EXPECT_EQ(m.FollowListFolder(index, path), 0u); };
    t.sink.handed.clear();
    // Select calls the pane, which calls FollowListFolder before Select has returned. That inner
    // call has to give 0 and change nothing, or the selection would jump to the Home item that has
    // the same path.
    ASSERT_TRUE(m.Select(viaComputer));
    EXPECT_EQ(t.sink.handed.size(), 1u);
    // The callback expects 0, which holds only during a hand-over, so it is taken off before the
    // pane's report is made from outside.
    t.sink.onShowFolder = nullptr;
    // The selected item already has this path, so it is kept instead of the one the path lookup
    // would find.
    EXPECT_EQ(m.FollowListFolder(0, t.home.string()), viaComputer);
    EXPECT_EQ(m.Selected(), viaComputer);
    EXPECT_EQ(t.sink.handed.size(), 1u);
}

TEST(FolderTreeLookup, NamesDifferingInCaseAndOddBytesAreFoundExactly) {
    TreeOnDisk t;
    // The names hold the characters that mean something in a tree text path, such as the
    // backslash, the bar and the percent sign. The last two differ only in a byte that is not
    // valid UTF-8, so a lookup by a cleaned-up text could not tell them apart.
    const std::vector<std::string> names = {"a", "A", "back\\slash", "pi|pe", "50%", "new\nline", "bad\xff", "bad\xfe"};
    for (const auto& n : names) fs::create_directories(t.home / n / "sub");
    auto& m = *t.model;
    for (const auto& n : names) {
        SCOPED_TRACE(n);
        const TreeItem item = t.Find(t.home / n);
        ASSERT_TRUE(item);
        // The raw bytes are compared, as the display text need not hold them for a name that is
        // not valid UTF-8.
        EXPECT_EQ(m.Node(item)->nameBytes, n);
        // The tree text path leads back to the same item, and so does the path below it.
        const std::string text = m.GetTreeItemTextPath(item);
        // SelectFolders splits its input at the bar, so a bar from a name must not appear in the
        // text path as it is.
        EXPECT_EQ(text.find('|'), std::string::npos);
        EXPECT_EQ(m.FindTextPathItem(text, false), item);
        const TreeItem sub = t.Find(t.home / n / "sub");
        ASSERT_TRUE(sub);
        EXPECT_EQ(m.FindTextPathItem(m.GetTreeItemTextPath(sub), false), sub);
    }
    const TreeItem home = t.Find(t.home);
    const TreeItem lower = t.Find(t.home / "a"), upper = t.Find(t.home / "A");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(m.SelectChildByName("A", home), upper);
    EXPECT_EQ(m.SelectChildByName("a", home), lower);
    // Text lookups fall back on case only when no exact text exists.
    fs::create_directories(t.home / "Only");
    // Home was read before "Only" was made, so the tree has to be refreshed before a lookup by
    // text can see the folder.
    m.RefreshTree();
    EXPECT_EQ(m.Node(m.SelectChildByName("ONLY", home))->text, "Only");
    EXPECT_EQ(m.FindNearItemByText("home"), home);
    EXPECT_EQ(m.FindNearItemByText("desktop"), m.Root());
    EXPECT_EQ(m.FindNearItemByText("nothing"), 0u);

    // Drive paths compare names exactly; a trailing or doubled "/" changes nothing.
    EXPECT_EQ(t.Find(t.home / "a" / ""), lower);
    // The doubled and the trailing slash are both dropped before the components are compared.
    EXPECT_EQ(m.FindDrivePathItem(t.P("a") + "//sub/"), t.Find(t.home / "a/sub"));
    // A relative path gives no item at all, unlike an absolute one with a missing part, which
    // gives the folder above it.
    EXPECT_EQ(m.FindDrivePathItem("relative/path"), 0u);
    // A missing component ends the walk at the deepest existing folder (a file names its folder).
    WriteFile(t.home / "a/sub/file.txt", "x");
    EXPECT_EQ(m.FindDrivePathItem(t.P("a/sub/file.txt")), t.Find(t.home / "a/sub"));
    EXPECT_EQ(m.FindDrivePathItem(t.P("a/sub/gone/deeper")), t.Find(t.home / "a/sub"));
    // Outside the home folder the walk goes through Computer and a mount point.
    const TreeItem outside = m.FindDrivePathItem(t.dir.Path().string());
    ASSERT_TRUE(outside);
    EXPECT_EQ(m.Node(outside)->path, t.dir.Path().string());
    // Searching with rfind from position 0 finds the text only at the very start, so this checks
    // the prefix.
    EXPECT_EQ(m.GetTreeItemTextPath(outside).rfind("Desktop\\Computer\\", 0), 0u);
}

TEST(FolderTreeLookup, TextPathsSkipTheFirstComponentAndTakeTheFirstOfSeveral) {
    TreeOnDisk t;
    fs::create_directories(t.home / "docs/letters");
    fs::create_directories(t.home / "music");
    auto& m = *t.model;
    const TreeItem letters = t.Find(t.home / "docs/letters");
    // The first component stands for the root and is not compared, so "Anything" works as well as
    // "Desktop". The backslash at the end adds no component.
    EXPECT_EQ(m.FindTextPathItem("Anything\\Home\\docs\\letters\\", false), letters);
    EXPECT_EQ(m.FindTextPathItem("Desktop\\home\\DOCS", false), t.Find(t.home / "docs"));
    // A component that is not found stops the walk, and the item reached so far is the result,
    // here Home.
    EXPECT_EQ(m.FindTextPathItem("Desktop\\Home\\nothing\\here", false), t.Find(t.home));
    EXPECT_EQ(m.FindTextPathItem("DESKTOP", false), m.Root());

    // The bar divides two paths and the first one is selected, although "docs" would come first in
    // the tree.
    EXPECT_EQ(m.SelectFolders("Desktop\\Home\\music|Desktop\\Home\\docs", 1), t.Find(t.home / "music"));
    EXPECT_EQ(m.Selected(), t.Find(t.home / "music"));
    EXPECT_EQ(t.sink.listSelects, std::vector<int>{0});
    // A file-system path is taken as one.
    EXPECT_EQ(m.SelectFolders(t.P("docs/letters"), 0), letters);

    // A percent sign that is not followed by two hex digits is kept as it is.
    EXPECT_EQ(DecodeTreeTextComponent("100%"), "100%");
    // The split at the backslash comes before the decoding, so "a%5Cb" stays one component and
    // becomes "a\b".
    EXPECT_EQ(TreeTextPathComponents("a%5Cb\\c%7Cd\\%25"), (std::vector<std::string>{"a\\b", "c|d", "%"}));
    // A path with a drive letter has no place here and becomes the home folder, while a server
    // share turns into an smb address with forward slashes.
    EXPECT_EQ(LocalizeForeignPath("c:\\", "/home/u"), "/home/u");
    EXPECT_EQ(LocalizeForeignPath("\\\\server\\share\\dir", "/home/u"), "smb://server/share/dir");
}

// The items are looked up before the disk changes and used again after RefreshTree, which shows
// that the merge keeps the nodes instead of building the tree anew.
TEST(FolderTreeMerge, CreateRenameDeleteAndButtonsFollowTheDisk) {
    TreeOnDisk t;
    fs::create_directories(t.home / "proj/src/deep");
    fs::create_directories(t.home / "proj/docs");
    fs::create_directories(t.home / "empty");
    fs::create_directories(t.home / "full/only");
    auto& m = *t.model;
    const TreeItem proj = t.Find(t.home / "proj");
    const TreeItem src = t.Find(t.home / "proj/src/deep");
    ASSERT_TRUE(src);
    // The variable src holds the item of "deep"; srcItem is the folder "src" above it, the one
    // that is renamed below.
    const TreeItem srcItem = m.Parent(src);
    m.Expand(srcItem);
    m.Select(src);
    const TreeItem empty = t.Find(t.home / "empty");
    const TreeItem full = t.Find(t.home / "full");
    EXPECT_EQ(m.Node(empty)->button, ChildButton::kNo);
    // Expanded so that the refresh has to take back an open folder once its last sub-folder is
    // gone.
    m.Expand(full);

    // Create: the new folder arrives in sorted position.
    fs::create_directories(t.home / "proj/lib");
    // Rename: the item, its expansion and its subtree stay, with new names and paths.
    fs::rename(t.home / "proj/src", t.home / "proj/source");
    // First sub-folder and last sub-folder.
    fs::create_directories(t.home / "empty/first");
    fs::remove(t.home / "full/only");
    m.RefreshTree();

    EXPECT_EQ(Texts(m, proj), (std::vector<std::string>{"docs", "lib", "source"}));
    // The same item number under the new name shows that the rename was not taken as a deletion
    // and an insertion, which would have lost the expansion and the selection.
    EXPECT_EQ(ChildNamed(m, proj, "source"), srcItem);
    EXPECT_TRUE(m.Node(srcItem)->expanded);
    EXPECT_EQ(m.Node(srcItem)->path, t.P("proj/source"));
    // The name of "deep" did not change, but its path did, so the merge has to carry a new path
    // down the whole branch.
    EXPECT_EQ(m.Node(src)->path, t.P("proj/source/deep"));
    EXPECT_EQ(m.Selected(), src);
    EXPECT_EQ(m.GetTreeItemTextPath(src), "Desktop\\Home\\proj\\source\\deep");
    EXPECT_EQ(m.Node(empty)->button, ChildButton::kYes);
    EXPECT_EQ(m.Node(full)->button, ChildButton::kNo);
    // A folder without children may not stay marked as expanded.
    EXPECT_FALSE(m.Node(full)->expanded);
    EXPECT_TRUE(m.Children(full).empty());

    // Delete: the selected expanded folder goes with its subtree; the pane that showed it is
    // told, and the selection moves to the parent.
    t.sink.removed.clear();
    fs::remove_all(t.home / "proj/source");
    m.RefreshTree();
    // Node returns null for an item that is gone, so an old item number can still be asked about.
    EXPECT_EQ(m.Node(src), nullptr);
    EXPECT_EQ(m.Node(srcItem), nullptr);
    // One notice covers the whole branch, although two items went with it.
    EXPECT_EQ(t.sink.removed.size(), 1u);
    EXPECT_EQ(m.Selected(), proj);
    EXPECT_EQ(t.sink.viewSelection, proj);
    EXPECT_EQ(Texts(m, proj), (std::vector<std::string>{"docs", "lib"}));
    // Each item of the view exists in the model, and with equal counts the two hold the same
    // items, so no deletion or insertion went unreported.
    for (auto& [item, parent] : t.sink.shown) EXPECT_TRUE(m.Node(item)) << item;
    EXPECT_EQ(t.sink.shown.size(), m.ItemCount());

    // A folder read before but collapsed now is read again at its next expansion.
    const TreeItem docs = ChildNamed(m, proj, "docs");
    m.Expand(docs);
    m.Collapse(docs, false);
    fs::create_directories(t.home / "proj/docs/new");
    m.RefreshTree();
    // The refresh does not read a collapsed folder. It only clears the mark that the folder was
    // read, which makes the next Expand go to the disk.
    EXPECT_FALSE(m.Node(docs)->expandedOnce);
    m.Expand(docs);
    EXPECT_EQ(Texts(m, docs), std::vector<std::string>{"new"});
}

TEST(FolderTreeMerge, ReparseAfterARenameUpdatesTheSubtree) {
    TreeOnDisk t;
    fs::create_directories(t.home / "old/child/grand");
    auto& m = *t.model;
    const TreeItem grand = t.Find(t.home / "old/child/grand");
    // Two steps up from "grand": past "child" to "old".
    const TreeItem old = m.Parent(m.Parent(grand));
    fs::rename(t.home / "old", t.home / "new");
    // The disk is renamed first, because the new name must lead to an existing folder. The item
    // keeps its number, and the nodes below it get their new paths in the same call.
    ASSERT_TRUE(m.ReparseShellItemName(old, "new"));
    EXPECT_EQ(m.Node(old)->text, "new");
    EXPECT_EQ(m.Node(grand)->path, t.P("new/child/grand"));
    // The absolute id of the descendant was rebuilt too, since a lookup with it from the root
    // arrives at the same item.
    EXPECT_EQ(m.FindNodeByPidl(m.Root(), m.Node(grand)->absolute), grand);
    EXPECT_FALSE(m.ReparseShellItemName(old, "gone"));  // a name that does not parse keeps the node
    EXPECT_EQ(m.Node(old)->text, "new");
    // The root has no parent in which a new name could be looked up, so it is refused.
    EXPECT_FALSE(m.ReparseShellItemName(m.Root(), "x"));
}

TEST(FolderTreeMerge, NamesDifferingOnlyInCaseStayApartAcrossARename) {
    TreeOnDisk t;
    fs::create_directories(t.home / "a/x");
    auto& m = *t.model;
    const TreeItem a = t.Find(t.home / "a/x");
    const TreeItem aItem = m.Parent(a);
    m.Expand(aItem);
    // The new folder sorts before the old one and differs only in case. A merge that ignored case
    // could give it the item, and with it the expansion, of "a".
    fs::create_directories(t.home / "A");
    m.RefreshTree();
    const TreeItem home = t.Find(t.home);
    EXPECT_EQ(Texts(m, home), (std::vector<std::string>{"A", "a"}));
    EXPECT_EQ(ChildNamed(m, home, "a"), aItem);
    EXPECT_TRUE(m.Node(aItem)->expanded);
    EXPECT_FALSE(m.Node(ChildNamed(m, home, "A"))->expanded);
}

TEST(FolderTreeExpandAll, SymlinkLoopsAreNotEnteredAndStepsAreBounded) {
    TreeOnDisk t;
    fs::create_directories(t.home / "top/a/b");
    fs::create_directories(t.home / "top/c");
    // The link leads back to the folder where the expansion starts, so following it would go
    // through top/a/b/loop without end.
    fs::create_directory_symlink(t.home / "top", t.home / "top/a/b/loop");
    auto& m = *t.model;
    const TreeItem top = t.Find(t.home / "top");
    auto job = m.StartExpandAll(top);
    // Step returns true while work is left. The limit makes the test fail instead of running on if
    // the loop is entered after all.
    int steps = 0;
    while (job.Step(m, 1)) ASSERT_LT(++steps, 50);
    EXPECT_TRUE(m.Node(t.Find(t.home / "top/a/b"))->expanded);
    const TreeItem loop = ChildNamed(m, t.Find(t.home / "top/a/b"), "loop");
    // The link is listed like other folders; it is only not opened.
    ASSERT_TRUE(loop);
    EXPECT_FALSE(m.Node(loop)->expanded);
}

// All rows share one profile file, while the model is made anew for each, as the start folder is
// chosen only in the first restore of a model.
TEST(FolderTreeState, SaveRestoreAndStartFolderChoice) {
    TreeOnDisk t;
    fs::create_directories(t.home / "docs/letters/old");
    fs::create_directories(t.home / "Documents");
    WriteFile(t.home / "docs/letters/note.txt", "x");
    plat::Profile profile(t.dir / "test.ini");
    // Asks t.model anew at each call because Make replaces it. It must not be called when nothing
    // is selected, as the node is dereferenced.
    auto selectedPath = [&] { return t.model->Node(t.model->Selected())->path; };

    // "Start C:" (default on) with no "Default Dir" starts at the documents folder.
    std::string start;
    t.model->RestoreFolders(start, profile, t.P("Documents"));
    EXPECT_EQ(selectedPath(), t.P("Documents"));
    EXPECT_EQ(t.sink.handed.size(), 1u);
    // Later restores only reset to the desktop.
    t.model->RestoreFolders(start, profile, t.P("Documents"));
    // The same model was restored before, so the documents folder is not chosen again.
    EXPECT_EQ(t.model->Selected(), t.model->Root());

    struct Row {
        const char* name;
        std::string startPath;
        int startC;
        std::string defaultDir;
        std::string dir;
        std::string expected;
    };
    const std::string lettersText = "Desktop\\Home\\docs\\letters";
    // The start path wins even with "Start C:" on. With that setting on and no start path,
    // "Default Dir" decides; with it off, the saved dir does. Paths that no longer fit fall back
    // to the nearest folder that exists, or to the desktop.
    const Row rows[] = {
        {"a start path naming a file selects its folder", t.P("docs/letters/note.txt"), 1, "", "", t.P("docs/letters")},
        {"Default Dir", "", 1, t.P("docs"), "", t.P("docs")},
        {"a foreign Default Dir means home", "", 1, "c:\\", "", t.home.string()},
        {"the saved dir", "", 0, "", lettersText, t.P("docs/letters")},
        {"a saved dir gone: its deepest existing ancestor", "", 0, "", lettersText + "\\gone\\deeper",
         t.P("docs/letters")},
        {"a garbage saved dir: the desktop", "", 0, "", "\x01\xff\\\\|||%%", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        t.Make();
        // Every setting is written in each row, since the values of the row before are still in
        // the profile.
        profile.WriteInt("Options", "Start C:", r.startC);
        profile.WriteString("Options", "Default Dir", r.defaultDir);
        // The value is removed and not left empty, so that these rows run without any "Default
        // Dir".
        if (r.defaultDir.empty()) profile.DeleteValue("Options", "Default Dir");
        profile.WriteString("Default", "dir", r.dir);
        profile.WriteInt("Default", "dir num", 1);
        // RestoreFolders takes the start path by reference and empties it, as checked below, so it
        // gets a copy and not the row's constant.
        std::string sp = r.startPath;
        t.model->RestoreFolders(sp, profile, t.P("Documents"));
        // An empty expectation stands for the desktop, which is compared by item because it is no
        // folder path to check.
        if (r.expected.empty())
            EXPECT_EQ(t.model->Selected(), t.model->Root());
        else
            EXPECT_EQ(selectedPath(), r.expected);
        EXPECT_TRUE(sp.empty());
    }

    // Closing saves the current folder as a tree text path; a restart restores it.
    t.Make();
    // Switched off so that the restart below uses the saved dir and not the start folder.
    profile.WriteInt("Options", "Start C:", 0);
    std::string none;
    t.model->RestoreFolders(none, profile, "");
    t.model->SelectPath(t.P("docs/letters/old"), 0);
    t.model->SaveTreeState(profile);
    EXPECT_EQ(profile.GetString("Default", "dir"), lettersText + "\\old");
    // The rows left 1 in this value and the default asked for is 1 as well, so the 0 can only come
    // from the save after pane 0 was given to SelectPath.
    EXPECT_EQ(profile.GetInt("Default", "dir num", 1), 0);
    // Stands for the restart: nothing but the profile passes from the old model to the new one.
    t.Make();
    t.model->RestoreFolders(none, profile, "");
    EXPECT_EQ(selectedPath(), t.P("docs/letters/old"));

    std::string path;
    EXPECT_TRUE(t.model->GetSelectedFolderPath(path));
    EXPECT_EQ(path, t.P("docs/letters/old"));
    EXPECT_EQ(t.model->GetCurrentFolderPath(profile, ""), t.P("docs/letters/old"));
}

// ResetTree is not called here, so the tree has no item and the answer can only come from the
// profile and the options.
TEST(FolderTreeState, CurrentFolderPathOfAnEmptyTreeComesFromTheSettings) {
    auto tree = std::make_shared<MemTree>();
    RecordingSink sink;
    TreeOptions o;
    o.home = "/home/someone";
    FolderTreeModel m(MemFolder::Root(tree), sink, o);
    ScratchDir dir;
    plat::Profile profile(dir / "p.ini");
    // With an empty profile "Start C:" counts as on, which gives the documents folder, or the home
    // folder when the caller names none.
    EXPECT_EQ(m.GetCurrentFolderPath(profile, "/home/someone/Documents"), "/home/someone/Documents");
    EXPECT_EQ(m.GetCurrentFolderPath(profile, ""), "/home/someone");
    profile.WriteInt("Options", "Start C:", 0);
    // With "Start C:" off the saved search folder is used. Its drive letter means nothing here, so
    // it is turned into the home folder.
    profile.WriteString("Default", "search folder name", "c:\\");
    EXPECT_EQ(m.GetCurrentFolderPath(profile, ""), "/home/someone");
}
