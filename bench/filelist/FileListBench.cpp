// The folder fill (warm cache) against ls on the same folder:
//   FillFirstRows   time until the first 100 sorted rows reach the view  vs  ls -U1 (names only)
//   FillNames       the complete fill sorted by name (no stat)           vs  ls -1 (sorted)
//   FillNamesLsU    the same fill                                        vs  ls -U1 (unsorted)
//   FillBySize      the complete fill sorted by size (a stat per row)    vs  ls -l --sort=size
//   PerEntryFillByName/N  the fill by name of folders of 10,000, 100,000 and 1,000,000 entries: the cost
//                   per row (per_entry_us), which should not grow with the folder
// The pairs use a folder of 100,000 entries. FillBySize also reports the heap bytes per row the
// fill hands to the view. The folders are made before the timed runs and removed at exit.
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "filelist/FileListFill.h"
#include "platform/shell/PosixFolder.h"

namespace {

constexpr int kEntries = 100000;

// Scratch folders of `entries` files with seeded sizes (sparse: made with ftruncate), made once.
const std::string& FolderOf(int entries) {
    static std::map<int, std::string> made;
    auto it = made.find(entries);
    if (it != made.end()) return it->second;
    std::string templ = (std::filesystem::temp_directory_path() / "orv-bench-fill-XXXXXX").string();
    if (!::mkdtemp(templ.data())) ORV_BENCH_FAIL();
    std::mt19937_64 rng(12345);
    for (int i = 0; i < entries; ++i) {
        const std::string name = templ + "/file" + std::to_string(rng() % 1000000) + "_" + std::to_string(i) + ".dat";
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) ORV_BENCH_FAIL();
        if (::ftruncate(fd, static_cast<off_t>(rng() % (1u << 20))) != 0) ORV_BENCH_FAIL();
        ::close(fd);
    }
    if (made.empty())
        std::atexit([] {
            std::error_code ec;
            for (const auto& [n, path] : made) std::filesystem::remove_all(path, ec);
        });
    return made.emplace(entries, templ).first->second;
}

const std::string& BigFolder() { return FolderOf(kEntries); }

class TimingSink : public orv::FileListRowSink {
public:
    explicit TimingSink(size_t firstRows) : firstRows_(firstRows) {}
    void BeginFill(uint64_t, const std::string&) override {}
    void SetItemCount(uint64_t, size_t) override {}
    void AddRows(uint64_t, std::vector<std::unique_ptr<orv::FileListItem>> rows) override {
        std::lock_guard lock(mutex_);
        for (auto& r : rows) rows_.push_back(std::move(r));
        if (rows_.size() >= firstRows_) cv_.notify_all();
    }
    void EndFill(uint64_t, orv::FillOutcome, const orv::FillTotals&) override {
        std::lock_guard lock(mutex_);
        ended_ = true;
        cv_.notify_all();
    }
    void WaitFirstRows() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return rows_.size() >= firstRows_ || ended_; });
    }
    void WaitEnd() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return ended_; });
    }
    size_t RowCount() {
        std::lock_guard lock(mutex_);
        return rows_.size();
    }

private:
    size_t firstRows_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<orv::FileListItem>> rows_;
    bool ended_ = false;
};

orv::FillRequest Request(int key, int entries = kEntries) {
    orv::FillRequest r;
    r.folder = std::make_shared<plat::shell::PosixFolder>(FolderOf(entries), plat::shell::ShellId());
    r.sort.key = key;
    return r;
}

void RunLs(benchmark::State& state, std::vector<std::string> argv) {
    BigFolder();
    orv::RunProcessCapture(argv);  // warm, as the fill is
    for (auto _ : state) {
        int code = 0;
        auto out = orv::RunProcessCapture(argv, &code);
        if (!out || code != 0) state.SkipWithError("ls failed");
        benchmark::DoNotOptimize(out);
    }
}

void FirstRowsOurs(benchmark::State& state) {
    BigFolder();
    for (auto _ : state) {
        TimingSink sink(100);
        orv::CFileListFill fill(sink, nullptr);
        fill.StartFolderFill(Request(orv::kColName));
        sink.WaitFirstRows();
        state.PauseTiming();  // the rest of the fill and the clean-up are not part of this figure
        sink.WaitEnd();
        fill.Close();
        state.ResumeTiming();
    }
}

// One complete fill by name of a folder of `entries`; false when rows are missing.
bool FillByName(int entries) {
    TimingSink sink(static_cast<size_t>(entries));
    orv::CFileListFill fill(sink, nullptr);
    fill.StartFolderFill(Request(orv::kColName, entries));
    sink.WaitEnd();
    fill.Close();
    return sink.RowCount() == static_cast<size_t>(entries);
}

void NamesOurs(benchmark::State& state) {
    BigFolder();
    FillByName(kEntries);  // warm
    for (auto _ : state)
        if (!FillByName(kEntries)) state.SkipWithError("rows missing");
}

void NamesGrowth(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    FolderOf(entries);
    FillByName(entries);  // warm
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!FillByName(entries)) state.SkipWithError("rows missing");
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    state.counters["per_entry_us"] = spent.count() / (static_cast<double>(entries) * double(state.iterations()));
}

void BySizeOurs(benchmark::State& state) {
    BigFolder();
    double bytesPerRow = 0;
    for (auto _ : state) {
        const size_t before = ::mallinfo2().uordblks;
        TimingSink sink(kEntries);
        orv::CFileListFill fill(sink, nullptr);
        fill.StartFolderFill(Request(orv::kColSize));
        sink.WaitEnd();
        fill.Close();
        bytesPerRow = double(::mallinfo2().uordblks - before) / kEntries;
        if (sink.RowCount() != kEntries) state.SkipWithError("rows missing");
    }
    state.counters["heap_bytes_per_row"] = bytesPerRow;
}

void LsNames(benchmark::State& state) { RunLs(state, {"/usr/bin/ls", "-U1", "--", BigFolder()}); }
void LsSorted(benchmark::State& state) { RunLs(state, {"/usr/bin/ls", "-1", "--", BigFolder()}); }
void LsBySize(benchmark::State& state) { RunLs(state, {"/usr/bin/ls", "-l", "--sort=size", "--", BigFolder()}); }

}  // namespace

ORV_BENCH_PAIR(FillFirstRows, FirstRowsOurs, LsNames);
ORV_BENCH_PAIR(FillNames, NamesOurs, LsSorted);
ORV_BENCH_PAIR(FillNamesLsU, NamesOurs, LsNames);
BENCHMARK(NamesGrowth)
    ->Name("PerEntryFillByName")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
ORV_BENCH_PAIR(FillBySize, BySizeOurs, LsBySize);
