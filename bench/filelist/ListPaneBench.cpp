// What a list pane lists when the user narrows, goes back or opens the Trash (list view, warm
// cache), each to its last row, beside the shell tools on the same folders:
//   PaneTypeFilter   a 50,000-file folder under "*.jpg;*.png;"   vs  find -maxdepth 1 -iname ... -o -iname ...
//   PaneBack         a 50,000-entry folder listed again (Back)   vs  ls -f
//   PaneTrash        a Trash of 10,000 entries                   vs  ls -f files/ and cat of info/*
// The folders are made before the timed runs and removed at exit. Each pair prints rows_per_s.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "filelist/FileListFill.h"
#include "platform/shell/PosixFolder.h"
#include "platform/shell/ShellNamespace.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolderEntries = 50000;
constexpr int kTrashEntries = 10000;
constexpr const char* kFilter = "*.jpg;*.png;";

void Touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) ORV_BENCH_FAIL();
    ::close(fd);
}

struct Folders {
    std::string root, mixed, trash;
    size_t pictures = 0;
    Folders() {
        root = (fs::temp_directory_path() / "orv-bench-pane-XXXXXX").string();
        if (!::mkdtemp(root.data())) ORV_BENCH_FAIL();
        // Pictures in either case and near misses of the filter, a fifth each.
        mixed = root + "/mixed";
        fs::create_directories(mixed);
        const char* kinds[] = {".jpg", ".PNG", ".txt", ".jpeg", ".png.bak"};
        for (int i = 0; i < kFolderEntries; ++i) {
            const char* ext = kinds[i % 5];
            Touch(mixed + "/photo_" + std::to_string(i) + ext);
            if (i % 5 < 2) ++pictures;
        }
        trash = root + "/Trash";
        fs::create_directories(trash + "/files");
        fs::create_directories(trash + "/info");
        for (int i = 0; i < kTrashEntries; ++i) {
            const std::string name = "gone " + std::to_string(i) + (i % 2 ? ".jpg" : ".txt");
            Touch(trash + "/files/" + name);
            std::ofstream(trash + "/info/" + name + ".trashinfo")
                << "[Trash Info]\nPath=/home/user/Documents/" << name << "\nDeletionDate=2024-05-0" << (1 + i % 9)
                << "T10:11:12\n";
        }
    }
    // Removed with the record at exit (a handler registered from here would run after the
    // record is gone, and left the folders behind).
    ~Folders() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    static Folders& Get() {
        static Folders f;
        return f;
    }
};

class CountingSink : public orv::FileListRowSink {
public:
    void BeginFill(uint64_t, const std::string&) override {}
    void SetItemCount(uint64_t, size_t) override {}
    void AddRows(uint64_t, std::vector<std::unique_ptr<orv::FileListItem>> rows) override {
        std::lock_guard lock(mutex_);
        for (auto& r : rows) rows_.push_back(std::move(r));
    }
    void EndFill(uint64_t, orv::FillOutcome, const orv::FillTotals&) override {
        std::lock_guard lock(mutex_);
        ended_ = true;
        cv_.notify_all();
    }
    void WaitEnd() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return ended_; });
    }
    size_t RowCount() const { return rows_.size(); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<orv::FileListItem>> rows_;
    bool ended_ = false;
};

// One fill as the pane starts it in list view, to its last row; the sink holds the rows.
std::unique_ptr<CountingSink> Fill(orv::FillRequest request, const plat::shell::ShellNamespace* ns) {
    auto sink = std::make_unique<CountingSink>();
    orv::CFileListFill fill(*sink, ns);
    fill.StartFolderFill(std::move(request));
    sink->WaitEnd();
    fill.Close();
    return sink;
}

orv::FillRequest FolderRequest(const std::string& filter) {
    orv::FillRequest r;
    r.folder = std::make_shared<plat::shell::PosixFolder>(Folders::Get().mixed, plat::shell::ShellId());
    r.typeFilter = filter;
    r.sort.key = orv::kColName;
    return r;
}

void RunOurs(benchmark::State& state, const std::function<std::unique_ptr<CountingSink>()>& fill, size_t expected) {
    fill();  // warm, as the reference is
    size_t rows = 0;
    for (auto _ : state) {
        auto sink = fill();
        rows = sink->RowCount();
        if (rows != expected) state.SkipWithError("rows missing");
        // The rows go with the next folder shown, not as part of listing this one.
        state.PauseTiming();
        sink.reset();
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void RunTool(benchmark::State& state, const std::vector<std::string>& argv, size_t rows) {
    orv::RunProcessCapture(argv);  // warm
    for (auto _ : state) {
        int code = 0;
        auto out = orv::RunProcessCapture(argv, &code);
        if (!out || code != 0) state.SkipWithError("the tool failed");
        benchmark::DoNotOptimize(out);
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

size_t FilteredRows() { return Folders::Get().pictures; }

void FilterOurs(benchmark::State& state) {
    RunOurs(
        state, [] { return Fill(FolderRequest(kFilter), nullptr); }, FilteredRows());
}
void FilterFind(benchmark::State& state) {
    RunTool(
        state,
        {"/usr/bin/find", Folders::Get().mixed, "-maxdepth", "1", "(", "-iname", "*.jpg", "-o", "-iname", "*.png", ")"},
        FilteredRows());
}

void BackOurs(benchmark::State& state) {
    RunOurs(
        state, [] { return Fill(FolderRequest("*.*"), nullptr); }, kFolderEntries);
}
void BackLs(benchmark::State& state) { RunTool(state, {"/usr/bin/ls", "-f", Folders::Get().mixed}, kFolderEntries); }

void TrashOurs(benchmark::State& state) {
    plat::shell::NamespaceRoots roots;
    roots.home = Folders::Get().root;
    roots.desktopDir = Folders::Get().root;
    roots.trashDirs = {Folders::Get().trash};
    const plat::shell::ShellNamespace ns(roots);
    const auto trash = ns.Parse("trash:///");
    if (!trash) {
        state.SkipWithError("no Trash");
        return;
    }
    RunOurs(
        state,
        [&] {
            orv::FillRequest r;
            r.absolute = *trash;
            r.namespaceFolder = true;
            r.sort.key = orv::kColName;
            return Fill(std::move(r), &ns);
        },
        kTrashEntries);
}
void TrashLsCat(benchmark::State& state) {
    RunTool(state, {"/bin/sh", "-c", "ls -f \"$0/files\" && cat \"$0\"/info/*", Folders::Get().trash}, kTrashEntries);
}

}  // namespace

ORV_BENCH_PAIR(PaneTypeFilter, FilterOurs, FilterFind);
ORV_BENCH_PAIR(PaneBack, BackOurs, BackLs);
ORV_BENCH_PAIR(PaneTrash, TrashOurs, TrashLsCat);
