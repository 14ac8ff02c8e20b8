// Folder watchers over real folders: coreutils change them, the watcher posts, the tree merges.
#include "browser/FolderWatcher.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "browser/FolderTreeModel.h"
#include "common/Process.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/browser/PostCounter.h"
#include "tests/support/TestSupport.h"

using namespace orv;
namespace fs = std::filesystem;
using orv::test::ScratchDir;
using orv::test::WriteFile;
using namespace std::chrono_literals;

namespace {

using CountingSink = orv::test::PostCounter;

class NullTreeSink : public ITreeSink {
public:
    void OnItemInserted(TreeItem, TreeItem, size_t) override {}
    void OnItemDeleted(TreeItem) override {}
    void OnItemChanged(TreeItem) override {}
    void OnChildrenSorted(TreeItem) override {}
    void OnItemExpanded(TreeItem, bool) override {}
    void OnItemSelected(TreeItem) override {}
    bool IsListPaneShown(int i) const override { return i == 0; }
    bool IsListPaneLocked(int) const override { return false; }
    void ShowTreeFolder(int, TreeItem, const FolderTreeNode&) override {}
};

void RunTool(const std::vector<std::string>& argv) { ASSERT_EQ(RunProcess(argv), 0) << argv[0]; }

}  // namespace

TEST(FolderWatcher, FolderChangesByOtherProgramsArePostedAndMergedFilesAreNot) {
    ScratchDir dir;
    const fs::path home = dir / "home";
    fs::create_directories(home / "work/keep/inner");
    if (!FolderWatcher::IsWatchable(home.string())) {
        ORV_SKIP_MISSING() << "a local file system for the scratch folder";
    }
    plat::shell::NamespaceRoots roots;
    roots.home = roots.desktopDir = home.string();
    plat::shell::ShellNamespace ns(roots);
    NullTreeSink treeSink;
    TreeOptions o;
    o.home = home.string();
    FolderTreeModel model(ns.Desktop(), treeSink, o);
    model.ResetTree();
    const TreeItem keep = model.FindDrivePathItem((home / "work/keep/inner").string());
    ASSERT_TRUE(keep);
    model.Expand(keep);
    model.Select(model.Parent(keep));

    CountingSink sink;
    // Other tests mount and unmount file systems meanwhile: the mount table is left out here.
    FolderWatcher watcher(sink, 0, 20, 100, false);
    ASSERT_TRUE(watcher.Ok());
    watcher.SetFolders(model.ReadFolderPaths());
    EXPECT_GE(watcher.WatchCount(), 3u);

    // A file written into a watched folder wakes nobody.
    WriteFile(home / "work/file.txt", "x");
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(sink.Count(), 0);

    const TreeItem work = model.FindDrivePathItem((home / "work").string());
    struct Step {
        std::vector<std::string> argv;
        std::vector<std::string> expected;  // texts under "work" after the refresh
    };
    const std::string w = (home / "work").string();
    const Step steps[] = {
        {{"/usr/bin/mkdir", "--", w + "/new"}, {"keep", "new"}},
        {{"/usr/bin/mv", "--", w + "/keep", w + "/moved"}, {"moved", "new"}},
        {{"/usr/bin/rmdir", "--", w + "/new"}, {"moved"}},
    };
    int seen = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.argv[0]);
        RunTool(s.argv);
        const int now = sink.WaitBeyond(seen);
        ASSERT_GT(now, seen);
        seen = now;
        watcher.SetWatchArmed(false);
        model.RefreshTree();
        watcher.SetWatchArmed(true);
        watcher.SetFolders(model.ReadFolderPaths());
        std::vector<std::string> texts;
        for (TreeItem c : model.Children(work)) texts.push_back(model.Node(c)->text);
        EXPECT_EQ(texts, s.expected);
    }
    // The renamed folder kept its item, its expansion and the selection below it.
    const TreeItem moved = model.FindDrivePathItem((home / "work/moved").string());
    EXPECT_EQ(moved, model.Parent(keep));
    EXPECT_TRUE(model.Node(moved)->expanded);
    EXPECT_EQ(model.Selected(), moved);
    EXPECT_EQ(model.Node(keep)->path, (home / "work/moved/inner").string());

    // A change while disarmed is posted when armed again.
    seen = sink.Count();
    watcher.SetWatchArmed(false);
    fs::create_directory(home / "work/during");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sink.Count(), seen);
    watcher.SetWatchArmed(true);
    EXPECT_GT(sink.WaitBeyond(seen), seen);
}

TEST(FolderWatcher, CapLimitsWatchesAndClosingWhileWaitingJoins) {
    ScratchDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
        fs::create_directories(dir / std::to_string(i));
        paths.push_back((dir / std::to_string(i)).string());
    }
    if (!FolderWatcher::IsWatchable(dir.Path().string())) {
        ORV_SKIP_MISSING() << "a local file system for the scratch folder";
    }
    CountingSink sink;
    {
        FolderWatcher watcher(sink, 4, 10, 100, false);
        watcher.SetFolders(paths);
        EXPECT_EQ(watcher.WatchCount(), 4u);
        // Folders that go away drop their watches; the freed places go to others.
        fs::remove(paths[0]);
        sink.WaitBeyond(0);
        paths.erase(paths.begin());
        watcher.SetFolders(paths);
        EXPECT_EQ(watcher.WatchCount(), 4u);
        // A burst of folders is coalesced into a few posts.
        const int before = sink.Count();
        for (int i = 0; i < 300; ++i) fs::create_directory(fs::path(paths[1]) / ("b" + std::to_string(i)));
        sink.WaitBeyond(before);
        std::this_thread::sleep_for(300ms);
        EXPECT_LT(sink.Count() - before, 20);
    }  // destroyed while both threads wait: joined, nothing posted later
    const int final = sink.Count();
    fs::create_directory(fs::path(paths[1]) / "after");
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(sink.Count(), final);
}

// A file system mounted or unmounted anywhere is posted: the drives under the tree change.
TEST(FolderWatcher, MountsAndUnmountsArePosted) {
    if (::geteuid() != 0) ORV_SKIP_FOR_THIS_USER() << "mounting needs root";
    ScratchDir dir;
    fs::create_directory(dir / "point");
    CountingSink sink;
    FolderWatcher watcher(sink, 0, 10, 100);
    ASSERT_TRUE(watcher.Ok());
    if (::mount("tmpfs", (dir / "point").c_str(), "tmpfs", 0, "size=64k") != 0) ORV_SKIP_FOR_THIS_USER();
    const int mounted = sink.WaitBeyond(0);
    EXPECT_GT(mounted, 0);
    ASSERT_EQ(::umount((dir / "point").c_str()), 0);
    EXPECT_GT(sink.WaitBeyond(mounted), mounted);
}
