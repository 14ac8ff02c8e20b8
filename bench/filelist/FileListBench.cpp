// The folder fill on a 100,000-entry folder (warm cache), against ls on the same folder:
//   FillFirstRows  time until the first 100 sorted rows reach the view   vs  ls -U1 (names only)
//   FillNames      the complete fill sorted by name (no stat)            vs  ls -U1
//   FillBySize     the complete fill sorted by size (a stat per row)     vs  ls -l --sort=size
// FillBySize also reports the heap bytes per row the fill hands to the view.
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "filelist/FileListFill.h"
#include "platform/shell/PosixFolder.h"

namespace {

constexpr int kEntries = 100000;

// A scratch folder of kEntries files with seeded sizes (sparse: made with ftruncate).
const std::string& BigFolder() {
    static const std::string path = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "orv-bench-fill-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        std::mt19937_64 rng(12345);
        for (int i = 0; i < kEntries; ++i) {
            const std::string name =
                templ + "/file" + std::to_string(rng() % 1000000) + "_" + std::to_string(i) + ".dat";
            const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            if (::ftruncate(fd, static_cast<off_t>(rng() % (1u << 20))) != 0) std::abort();
            ::close(fd);
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(BigFolder(), ec);
        });
        return templ;
    }();
    return path;
}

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

orv::FillRequest Request(int key) {
    orv::FillRequest r;
    r.folder = std::make_shared<plat::shell::PosixFolder>(BigFolder(), plat::shell::ShellId());
    r.sort.key = key;
    return r;
}

void RunLs(benchmark::State& state, std::vector<std::string> argv) {
    BigFolder();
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

void NamesOurs(benchmark::State& state) {
    BigFolder();
    for (auto _ : state) {
        TimingSink sink(kEntries);
        orv::CFileListFill fill(sink, nullptr);
        fill.StartFolderFill(Request(orv::kColName));
        sink.WaitEnd();
        fill.Close();
        if (sink.RowCount() != kEntries) state.SkipWithError("rows missing");
    }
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
void LsBySize(benchmark::State& state) { RunLs(state, {"/usr/bin/ls", "-l", "--sort=size", "--", BigFolder()}); }

}  // namespace

ORV_BENCH_PAIR(FillFirstRows, FirstRowsOurs, LsNames);
ORV_BENCH_PAIR(FillNames, NamesOurs, LsNames);
ORV_BENCH_PAIR(FillBySize, BySizeOurs, LsBySize);
