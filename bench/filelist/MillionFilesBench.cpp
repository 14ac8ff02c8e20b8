// The name search over a tree of 1,000,000 files (1,000 folders of 1,000 empty files), warm
// cache, beside find(1) over the same tree:
//   MillionFew  "*77*7*" (a few thousand matches)  vs  find DIR -iname '*77*7*'
//   MillionAll  "*" (every file and folder)        vs  find DIR
// The tree is made once and kept in the temporary folder for later runs (about 1 GB of inodes
// and no data); "found" counts what the search delivered.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "filelist/SearchThread.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 1000;

class CountingSink : public orv::ISearchSink {
public:
    void SearchBatch(uint64_t, std::vector<orv::FoundFileInfo> records, uint64_t) override {
        std::lock_guard lock(mutex_);
        found += records.size();
    }
    void SearchEnded(uint64_t, orv::SearchOutcome, uint64_t) override {
        std::lock_guard lock(mutex_);
        ended = true;
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return ended; });
    }
    size_t found = 0;
    bool ended = false;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

const fs::path& MillionTree() {
    static const fs::path root = [] {
        const fs::path dir = fs::temp_directory_path() / ("orv-bench-million-" + std::to_string(::getuid()));
        const fs::path done = dir / ".complete";
        if (fs::exists(done)) return dir;
        fs::remove_all(dir);
        for (int d = 0; d < kFolders; ++d) {
            const fs::path folder = dir / ("folder" + std::to_string(d));
            fs::create_directories(folder);
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const std::string name =
                    (folder / ("file" + std::to_string(d * kFilesPerFolder + f) + ".dat")).string();
                const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0) ::close(fd);
            }
        }
        std::ofstream(done) << "made\n";
        return dir;
    }();
    return root;
}

size_t Search(const char* pattern) {
    orv::SearchRunRequest q;
    q.folder = MillionTree();
    q.recurse = true;
    q.filter.pattern = pattern;
    CountingSink sink;
    orv::CSearchThread thread(sink);
    thread.Start(std::move(q));
    sink.Wait();
    return sink.found;
}

void RunFind(benchmark::State& state, std::vector<std::string> tail) {
    std::vector<std::string> argv{"/usr/bin/find", MillionTree().string()};
    argv.insert(argv.end(), tail.begin(), tail.end());
    for (auto _ : state) {
        auto out = orv::RunProcessCapture(argv, nullptr, size_t(256) << 20);
        benchmark::DoNotOptimize(out);
    }
}

void FewOurs(benchmark::State& state) {
    for (auto _ : state) state.counters["found"] = double(Search("*77*7*"));
}
void FewFind(benchmark::State& state) { RunFind(state, {"-iname", "*77*7*"}); }
ORV_BENCH_PAIR(MillionFew, FewOurs, FewFind);

void AllOurs(benchmark::State& state) {
    for (auto _ : state) state.counters["found"] = double(Search("*"));
}
void AllFind(benchmark::State& state) { RunFind(state, {}); }
ORV_BENCH_PAIR(MillionAll, AllOurs, AllFind);

}  // namespace
