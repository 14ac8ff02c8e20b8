// The folder tree against find and inotifywait on the same folders (warm cache):
//   TreeExpandChildren  expanding a folder of 5,000 sub-folders (half with their own) until its
//                       children are in the tree                vs  find -mindepth 1 -maxdepth 1 -type d
//   TreeExpandButtons   the same until every button is settled   vs  find -mindepth 1 -maxdepth 2 -type d
//   TreeRefresh1000     refreshing 1,000 expanded folders       vs  find reading the same folders
//   TreeMkdirVisible    mkdir by another program until the item is in the tree  vs  inotifywait -m
//                       printing the event
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bench/RemoveTree.h"
#include "bench/SideBySide.h"
#include "browser/FolderTreeModel.h"
#include "browser/FolderWatcher.h"
#include "common/Process.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/browser/PostCounter.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;

// Times the folder tree model against find and inotifywait on generated folders. WideHome() and
// ManyHome() each build their folders once, on first use, while the two mkdir benchmarks make a
// folder of their own per run. MakeModel() puts a model over such a home and reports to a
// BenchSink, whose answer to ProbeLater() decides whether expanding also settles the children's
// buttons. The references either start find anew in each iteration through RunFind() or keep one
// inotifywait running and wait for its output.
std::string MakeTemp(const char* tag) {
    std::string templ = (fs::temp_directory_path() / (std::string("orv-bench-") + tag + "-XXXXXX")).string();
    if (!::mkdtemp(templ.data())) ORV_BENCH_FAIL();
    return templ;
}

// home/wide: 5,000 folders, every second one with a sub-folder.
const std::string& WideHome() {
    static const std::string home = [] {
        const std::string root = MakeTemp("tree");
        for (int i = 0; i < 5000; ++i) {
            const fs::path d = fs::path(root) / "wide" / ("folder" + std::to_string(i));
            // Odd numbers get the sub-folder: folder0 stays empty and folder1 holds "inner", which
            // makes 2,500 of the 5,000.
            fs::create_directories(i % 2 ? d / "inner" : d);
        }
        std::atexit([] { orv_bench::RemoveTree(WideHome()); });
        return root;
    }();
    return home;
}

// home/deep: 1,000 folders of 3 sub-folders each, all expanded by the benchmark.
const std::string& ManyHome() {
    static const std::string home = [] {
        const std::string root = MakeTemp("refresh");
        for (int i = 0; i < 1000; ++i)
            for (int j = 0; j < 3; ++j)
                fs::create_directories(fs::path(root) / "deep" / ("f" + std::to_string(i)) / ("s" + std::to_string(j)));
        std::atexit([] { orv_bench::RemoveTree(ManyHome()); });
        return root;
    }();
    return home;
}

// Counts insertions and ignores the other notifications. The flag given at construction is the
// answer to each ProbeLater() call: true puts off the check for sub-folders, false has it done at
// once.
class BenchSink : public ITreeSink {
public:
    explicit BenchSink(bool probeLater) : probeLater_(probeLater) {}
    void OnItemInserted(TreeItem, TreeItem, size_t) override { ++inserted; }
    void OnItemDeleted(TreeItem) override {}
    void OnItemChanged(TreeItem) override {}
    void OnChildrenSorted(TreeItem) override {}
    void OnItemExpanded(TreeItem, bool) override {}
    void OnItemSelected(TreeItem) override {}
    // Claims that the first list pane alone is visible, and no pane is locked.
    bool IsListPaneShown(int i) const override { return i == 0; }
    bool IsListPaneLocked(int) const override { return false; }
    void ShowTreeFolder(int, TreeItem, const FolderTreeNode&) override {}
    bool ProbeLater(TreeItem, const std::string&) override { return probeLater_; }
    size_t inserted = 0;

private:
    bool probeLater_;
};

// The model reports to the sink by reference, so the callers declare the sink first and it is
// destroyed after the model. ResetTree() has run when this returns, so callers can look up paths
// straight away.
std::unique_ptr<FolderTreeModel> MakeModel(const std::string& home, ITreeSink& sink) {
    plat::shell::NamespaceRoots roots;
    // Home and desktop both point into the generated folder, which keeps the real home folder out
    // of the measurement.
    roots.home = roots.desktopDir = home;
    plat::shell::ShellNamespace ns(roots);
    TreeOptions o;
    o.home = home;
    auto m = std::make_unique<FolderTreeModel>(ns.Desktop(), sink, o);
    m->ResetTree();
    return m;
}

// Each iteration needs a new model, because a folder that is already expanded would have its
// children in the tree. Building the model and finding the item happen with the clock paused.
void Expand(benchmark::State& state, bool settleButtons) {
    const std::string wide = WideHome() + "/wide";
    for (auto _ : state) {
        state.PauseTiming();
        // The flag is inverted: to settle the buttons within Expand(), the sink must refuse to put
        // the probes off.
        BenchSink sink(!settleButtons);
        auto m = MakeModel(WideHome(), sink);
        const TreeItem item = m->FindDrivePathItem(wide);
        state.ResumeTiming();
        m->Expand(item);
        if (m->Children(item).size() != 5000) state.SkipWithError("wrong child count");
    }
}

void BM_TreeExpandChildren(benchmark::State& state) { Expand(state, false); }
void BM_TreeExpandButtons(benchmark::State& state) { Expand(state, true); }

void RunFind(benchmark::State& state, const std::vector<std::string>& argv) {
    for (auto _ : state) {
        // Starts at -1, so a code that was never filled in counts as a failure. The capture limit
        // of 64 << 20 is 67,108,864 bytes, far more than these few thousand paths need.
        int code = -1;
        auto out = RunProcessCapture(argv, &code, 64 << 20);
        if (!out || code != 0) state.SkipWithError("find failed");
    }
}

void BM_FindChildren(benchmark::State& state) {
    RunFind(state, {"/usr/bin/find", WideHome() + "/wide", "-mindepth", "1", "-maxdepth", "1", "-type", "d"});
}
void BM_FindButtons(benchmark::State& state) {
    // One level deeper than BM_FindChildren(): find has to open each of the 5,000 folders, as
    // settling the buttons does, and prints 7,500 paths.
    RunFind(state, {"/usr/bin/find", WideHome() + "/wide", "-mindepth", "1", "-maxdepth", "2", "-type", "d"});
}

void BM_TreeRefresh1000(benchmark::State& state) {
    BenchSink sink(false);
    auto m = MakeModel(ManyHome(), sink);
    const TreeItem deep = m->FindDrivePathItem(ManyHome() + "/deep");
    // The folder and its 1,000 children are expanded before the loop, so the loop times nothing
    // but the refresh.
    m->Expand(deep);
    for (TreeItem c : m->Children(deep)) m->Expand(c);
    for (auto _ : state) m->RefreshTree();
}

void BM_FindRefresh1000(benchmark::State& state) {
    // Prints 1,000 folders and their 3,000 sub-folders, without opening the latter.
    RunFind(state, {"/usr/bin/find", ManyHome() + "/deep", "-mindepth", "1", "-maxdepth", "2", "-type", "d"});
}

void BM_TreeMkdirVisible(benchmark::State& state) {
    const std::string home = MakeTemp("watch");
    fs::create_directories(fs::path(home) / "w" / "seed");  // an empty folder cannot be expanded
    BenchSink sink(false);
    auto m = MakeModel(home, sink);
    const TreeItem w = m->FindDrivePathItem(home + "/w");
    m->Expand(w);
    orv::test::PostCounter posts;
    FolderWatcher watcher(posts);
    // Comes after Expand(), so that w is among the folders already read and gets watched.
    watcher.SetFolders(m->ReadFolderPaths());
    int n = 0;
    for (auto _ : state) {
        // The count is taken before the folder is made. Taken afterwards, it could already include
        // the new post, and WaitBeyond() would wait for one more.
        const int seen = posts.Count();
        fs::create_directory(fs::path(home) / "w" / std::to_string(n++));
        posts.WaitBeyond(seen);
        m->RefreshTree();
        // n has already been increased, and "seed" is the extra one: after the first iteration n
        // is 1 and two children are expected.
        if (m->Children(w).size() != static_cast<size_t>(n) + 1) state.SkipWithError("item not visible");
    }
    orv_bench::RemoveTree(home);
}

void BM_InotifywaitMkdir(benchmark::State& state) {
    const std::string home = MakeTemp("iw");
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) ORV_BENCH_FAIL();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec, but the duplicate on descriptor 1 does not, so the child keeps
    // its standard output and no other end of the pipe.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {"/usr/bin/inotifywait", "-m", "-q", "-e", "create", "--", home};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the process
    // has been started.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns an error number directly, and 0 means the child was started.
    const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::optional<pid_t> pid;
    if (rc == 0) pid = child;
    if (!pid) {
        state.SkipWithError("inotifywait missing");
        return;
    }
    ::usleep(300000);  // its watch is in place
    char buf[4096];
    int n = 0;
    for (auto _ : state) {
        fs::create_directory(fs::path(home) / std::to_string(n++));
        pollfd p{out[0], POLLIN, 0};
        // Waits up to 5 seconds. The parent has closed its own write end, so if inotifywait dies
        // the read returns 0 and counts as a failure instead of blocking.
        if (::poll(&p, 1, 5000) <= 0 || ::read(out[0], buf, sizeof buf) <= 0) state.SkipWithError("no event");
    }
    ::kill(*pid, SIGTERM);
    ::waitpid(*pid, nullptr, 0);
    ::close(out[0]);
    orv_bench::RemoveTree(home);
}

}  // namespace

ORV_BENCH_PAIR(TreeExpandChildren, BM_TreeExpandChildren, BM_FindChildren);
ORV_BENCH_PAIR(TreeExpandButtons, BM_TreeExpandButtons, BM_FindButtons);
ORV_BENCH_PAIR(TreeRefresh1000, BM_TreeRefresh1000, BM_FindRefresh1000);
ORV_BENCH_PAIR(TreeMkdirVisible, BM_TreeMkdirVisible, BM_InotifywaitMkdir);
