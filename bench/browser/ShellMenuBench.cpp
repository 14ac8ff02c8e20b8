// The context menu and drops of the browser against command-line references:
//   OpenWithLookup  the recommended applications of a type           vs  gio mime TYPE
//   ItemMenu        the menu of 1,000 rows in 10 folders, 200 Send To entries and 30 applications
//                   (grouping, attributes, the Send To folder, merging)  vs  gio mime TYPE
//   DropMove        10,000 files dropped on a folder of the same file system (the dropped
//                   text/uri-list read, then the move)  vs  mv
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/SideBySide.h"
#include "browser/ShellContextMenu.h"
#include "common/FileDropList.h"
#include "common/Process.h"
#include "filelist/FileOperationJobs.h"
#include "platform/shell/AppLaunch.h"
#include "platform/shell/SendToFolder.h"
#include "platform/shell/ShellNamespace.h"

namespace {

namespace fs = std::filesystem;

// Times the application lookup, the item menu and the file drop against gio and mv. Input() builds
// one set of rows and Send To entries per process, which the menu benchmark only reads.
// MakeDropFolders() makes a new source and target for each iteration instead, because a move
// empties the source. Building and removing those folders happens with the clock paused, so the
// drop timings cover the move and the work leading up to it.
std::string MakeScratch(const char* stem) {
    std::string templ = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (!::mkdtemp(templ.data())) ORV_BENCH_FAIL();
    return templ;
}

void Touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) ORV_BENCH_FAIL();
    ::close(fd);
}

// The Send To folder lies inside root, so removing root clears away everything.
struct MenuInput {
    std::string root;
    std::vector<std::string> paths;
    std::string sendTo;
};

const MenuInput& Input() {
    static const MenuInput input = [] {
        MenuInput in;
        in.root = MakeScratch("orv-bench-menu");
        for (int f = 0; f < 10; ++f) {
            const std::string folder = in.root + "/folder" + std::to_string(f);
            fs::create_directories(folder);
            for (int i = 0; i < 100; ++i) {
                in.paths.push_back(folder + "/file" + std::to_string(i) + ".txt");
                Touch(in.paths.back());
            }
        }
        in.sendTo = in.root + "/SendTo";
        fs::create_directories(in.sendTo);
        for (int i = 0; i < 200; ++i) {
            // Every fourth entry is an application, the rest are links to one folder: app0, app4
            // and so on make 50, the links 150.
            if (i % 4 == 0) {
                std::ofstream(in.sendTo + "/app" + std::to_string(i) + ".desktop")
                    << "[Desktop Entry]\nType=Application\nName=App " << i << "\nExec=/bin/true %F\n";
            } else {
                fs::create_symlink(in.root + "/folder0", in.sendTo + "/target " + std::to_string(i));
            }
        }
        // The handler outlives the input's destruction: it keeps its own copy of the path.
        static const std::string* root = new std::string(in.root);
        // The error code keeps a failed removal from throwing; an exception leaving an exit
        // handler would terminate the program.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*root, ec);
        });
        return in;
    }();
    return input;
}

void OpenWithLookupOurs(benchmark::State& state) {
    // DoNotOptimize keeps the compiler from dropping a result that nothing else uses.
    for (auto _ : state) benchmark::DoNotOptimize(plat::shell::RecommendedApps("text/plain"));
}

// Serves as the reference for two pairs, the lookup and the whole menu. Starting gio and reading
// its output are part of the time.
void GioMime(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orv::RunProcessCapture({"/usr/bin/gio", "mime", "text/plain"}));
}

void ItemMenuOurs(benchmark::State& state) {
    const MenuInput& in = Input();
    // Made once before the loop, so its construction is not timed.
    plat::shell::ShellNamespace ns(plat::shell::DefaultRoots());
    for (auto _ : state) {
        // Menu and context are new in each iteration, so grouping the paths, looking up the
        // applications and reading the Send To folder are all paid for again.
        orv::ShellContextMenu menu;
        menu.SetPaths(ns, in.paths);
        orv::ShellMenuContext ctx;
        // How many applications are found depends on the machine, so the list is filled up to 30:
        // with 4 found, 26 entries are added. A longer list stays as it is.
        for (const auto& app : plat::shell::RecommendedApps("text/plain"))
            ctx.openWith.push_back({app.id, app.name, app.iconName});
        while (ctx.openWith.size() < 30) ctx.openWith.push_back({"extra.desktop", "Extra", ""});
        std::vector<orv::SendToChoice> choices;
        for (const auto& e : plat::shell::ReadSendToFolder(in.sendTo))
            choices.push_back({orv::SendToChoice::Kind::kFolder, e.name, e.path, e.iconName, {}});
        // The choices can be moved out because the next iteration builds its own.
        ctx.sendTo = std::move(choices);
        benchmark::DoNotOptimize(menu.BuildMenu(ctx));
    }
}

constexpr int kDropFiles = 10000;

// A source folder of kDropFiles empty files and an empty target beside it.
std::pair<std::string, std::string> MakeDropFolders() {
    const std::string root = MakeScratch("orv-bench-drop");
    fs::create_directories(root + "/src");
    fs::create_directories(root + "/dst");
    for (int i = 0; i < kDropFiles; ++i) Touch(root + "/src/f" + std::to_string(i));
    // The first value is the root, not the source folder: callers derive the source paths from it
    // and later delete everything through it. With both folders below it, the move stays on one
    // file system.
    return {root, root + "/dst"};
}

void DropMoveOurs(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto [root, target] = MakeDropFolders();
        // What the drop hands over: the URIs of the dragged files.
        orv::FileDropList dragged;
        for (int i = 0; i < kDropFiles; ++i) dragged.Add(root + "/src/f" + std::to_string(i));
        // Writing the list is the work of the program dragged from, so it happens before the clock
        // resumes; parsing it belongs to the drop and is timed.
        const std::string uris = dragged.ToUriList();
        state.ResumeTiming();
        orv::FileOperationRequest request;
        request.kind = plat::shell::FileOpKind::kMove;
        const orv::FileDropList dropped = orv::FileDropList::FromUriList(uris);
        for (const auto& p : dropped.Paths()) request.sources.push_back(p.string());
        request.targetFolder = target;
        plat::shell::FileOpObserver observer;
        benchmark::DoNotOptimize(orv::RunFileOperation(request, observer));
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(root, ec);
        // The clock must run again before the iteration ends, because the next one starts by
        // pausing it.
        state.ResumeTiming();
    }
}

void DropMoveMv(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto [root, target] = MakeDropFolders();
        // With -t the target comes first, and "--" ends the options, so what follows is taken as
        // file names.
        std::vector<std::string> argv{"/usr/bin/mv", "-t", target, "--"};
        // All 10,000 paths go into one command. With /tmp as the temporary folder they take about
        // 370 KB, below the usual Linux limit of 2 MB for arguments.
        for (int i = 0; i < kDropFiles; ++i) argv.push_back(root + "/src/f" + std::to_string(i));
        state.ResumeTiming();
        benchmark::DoNotOptimize(orv::RunProcess(argv));
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(root, ec);
        state.ResumeTiming();
    }
}

}  // namespace

ORV_BENCH_PAIR(OpenWithLookup, OpenWithLookupOurs, GioMime);
ORV_BENCH_PAIR(ItemMenu, ItemMenuOurs, GioMime);
ORV_BENCH_PAIR(DropMove, DropMoveOurs, DropMoveMv);
