// The file search, warm cache (each side runs once before it is timed), without a display (the
// walk on one thread on each side; our content searches read files on several, their count
// printed as "threads"), beside the tools a user would run instead. A new search lists every
// subfolder and the files whose names match, so find is asked the same question
// (-mindepth 1 ( -type d -o -iname PATTERN )); the runs fail when the two counts differ.
//   NameSearch        "*config*" over /usr                       vs  find /usr ...
//   ContentFixed      "strlen" over /usr/include                 vs  grep -rlF strlen
//   ContentWordNoCase "strlen" whole words, any case             vs  grep -rliwF strlen
//   ContentRipgrep    "strlen"                                    vs  rg -l -F strlen, both thread
//                                                                    counts printed
//   ContentReadSize   the same search with 8 KiB reads            vs  the default read size
//   StopLatency       stop request to the end of a content search (reported alone)
//   ResultsInto       100,000 found records into the result collection (rows, totals) vs a copy
//                     of the same records into a vector
//   MillionFew        "*77*7*" over a tree of 1,000,000 empty files (1,000 folders of 1,000; a few
//                     thousand matches)                        vs  find DIR ... -iname '*77*7*'
//   MillionAll        "*" over the same tree (every entry)     vs  find DIR -mindepth 1 -printf with
//                                                                    the size and times each record holds
//   PerEntryNameSearch/N  "*77*7*" over parts of the tree of 10,000, 100,000 and 1,000,000 files:
//                     the cost per entry (per_entry_us), which should not grow with the tree
// The tree is made before the timed runs and removed at exit.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "bench/RemoveTree.h"
#include "bench/SideBySide.h"
#include "common/Process.h"
#include "filelist/SearchResults.h"
#include "filelist/SearchThread.h"

namespace {

using orv::FoundFileInfo;
using orv::SearchOutcome;

class CountingSink : public orv::ISearchSink {
public:
    void SearchBatch(uint64_t, std::vector<FoundFileInfo> records, uint64_t) override {
        std::lock_guard lock(mutex_);
        found += records.size();
    }
    void SearchEnded(uint64_t, SearchOutcome, uint64_t) override {
        std::lock_guard lock(mutex_);
        ended = true;
        endedAt = std::chrono::steady_clock::now();
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return ended; });
    }
    size_t found = 0;
    bool ended = false;
    std::chrono::steady_clock::time_point endedAt;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

size_t RunSearch(orv::SearchRunRequest request) {
    CountingSink sink;
    orv::CSearchThread thread(sink);
    thread.Start(std::move(request));
    sink.Wait();
    return sink.found;
}

orv::SearchRunRequest ContentRequest(const char* text, bool matchCase, bool wholeWord, size_t) {
    orv::SearchRunRequest q;
    q.folder = "/usr/include";
    q.recurse = true;
    q.filter.pattern = "*.*";
    q.content.text = text;
    q.content.matchCase = matchCase;
    q.content.wholeWord = wholeWord;
    return q;
}

void RunTool(benchmark::State& state, const std::vector<std::string>& argv) {
    orv::RunProcessCapture(argv);  // warm
    for (auto _ : state) {
        auto out = orv::RunProcessCapture(argv);
        benchmark::DoNotOptimize(out);
    }
}

size_t LineCount(const std::optional<std::string>& out) {
    return out ? static_cast<size_t>(std::count(out->begin(), out->end(), '\n')) : 0;
}

// The question a name search asks, put to find: every subfolder, and the other entries whose
// names match.
std::vector<std::string> FindArgv(const std::string& folder, const char* pattern) {
    return {"/usr/bin/find", folder, "-mindepth", "1", "(", "-type", "d", "-o", "-iname", pattern, ")"};
}

size_t NameSearchIn(const std::filesystem::path& folder, const char* pattern) {
    orv::SearchRunRequest q;
    q.folder = folder;
    q.recurse = true;
    q.filter.pattern = pattern;
    return RunSearch(std::move(q));
}

// Runs our search, after a first run (it warms the cache) whose count must equal find's.
void TimeNameSearch(benchmark::State& state, const std::filesystem::path& folder, const char* pattern) {
    const size_t found = NameSearchIn(folder, pattern);
    const size_t expected = LineCount(orv::RunProcessCapture(FindArgv(folder, pattern), nullptr, size_t(256) << 20));
    if (found != expected) {
        state.SkipWithError(("found " + std::to_string(found) + ", find " + std::to_string(expected)).c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(NameSearchIn(folder, pattern));
    state.counters["found"] = double(found);
}

void TimeFind(benchmark::State& state, const std::filesystem::path& folder, const char* pattern) {
    const auto argv = FindArgv(folder, pattern);
    size_t found = LineCount(orv::RunProcessCapture(argv, nullptr, size_t(256) << 20));  // warm
    for (auto _ : state) found = LineCount(orv::RunProcessCapture(argv, nullptr, size_t(256) << 20));
    state.counters["found"] = double(found);
}

void NameOurs(benchmark::State& state) { TimeNameSearch(state, "/usr", "*config*"); }
void NameFind(benchmark::State& state) { TimeFind(state, "/usr", "*config*"); }
ORV_BENCH_PAIR(NameSearch, NameOurs, NameFind);

void FixedOurs(benchmark::State& state) {
    RunSearch(ContentRequest("strlen", true, false, 0));  // warm
    for (auto _ : state) state.counters["found"] = double(RunSearch(ContentRequest("strlen", true, false, 0)));
    state.counters["threads"] = double(orv::ContentSearchThreadCount());
}
void FixedGrep(benchmark::State& state) {
    RunTool(state, {"/usr/bin/env", "LC_ALL=C", "/bin/grep", "-rlF", "strlen", "/usr/include"});
}
ORV_BENCH_PAIR(ContentFixed, FixedOurs, FixedGrep);

void WordOurs(benchmark::State& state) {
    RunSearch(ContentRequest("strlen", false, true, 0));  // warm
    for (auto _ : state) state.counters["found"] = double(RunSearch(ContentRequest("strlen", false, true, 0)));
    state.counters["threads"] = double(orv::ContentSearchThreadCount());
}
void WordGrep(benchmark::State& state) {
    RunTool(state, {"/usr/bin/env", "LC_ALL=C", "/bin/grep", "-rliwF", "strlen", "/usr/include"});
}
ORV_BENCH_PAIR(ContentWordNoCase, WordOurs, WordGrep);

void RipgrepOurs(benchmark::State& state) { FixedOurs(state); }
void RipgrepRef(benchmark::State& state) {
    // rg's own choice of threads, printed beside the result and beside ours.
    state.counters["threads"] = double(std::min(12u, std::max(1u, std::thread::hardware_concurrency())));
    RunTool(state, {"/usr/bin/rg", "-l", "-F", "strlen", "/usr/include"});
}
ORV_BENCH_PAIR(ContentRipgrep, RipgrepOurs, RipgrepRef);

// The read size: the default against the 8 KiB reads the search was first written with, one
// file test at a time over the same files.
void ReadSizeTest(benchmark::State& state, size_t readSize) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/include", ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    orv::ContentSearch search(readSize);
    orv::ContentSearchOptions o;
    o.text = "no such text anywhere";
    o.matchCase = true;
    search.Begin(o);
    for (auto _ : state) {
        size_t n = 0;
        for (const auto& f : files) n += size_t(search.SearchFileContent(f));
        benchmark::DoNotOptimize(n);
    }
}
void ReadDefault(benchmark::State& state) { ReadSizeTest(state, orv::kContentDefaultReadSize); }
void Read8K(benchmark::State& state) { ReadSizeTest(state, 8192); }
ORV_BENCH_PAIR(ContentReadSize, ReadDefault, Read8K);

// Time from the stop request to the end of the run (a whole-word search of /usr/include that
// finds nothing), measured by hand; the goal is under 100 ms. No reference: reported alone.
void StopLatency(benchmark::State& state) {
    for (auto _ : state) {
        CountingSink sink;
        orv::CSearchThread thread(sink);
        thread.Start(ContentRequest("no such text anywhere", false, true, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto asked = std::chrono::steady_clock::now();
        thread.RequestStop();
        sink.Wait();
        state.SetIterationTime(std::chrono::duration<double>(sink.endedAt - asked).count());
    }
}
// The 20 ms before each stop are outside the measured time: a fixed number of runs, not as many
// as the measured time would ask for.
BENCHMARK(StopLatency)->Name("StopLatency/ours")->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

std::vector<FoundFileInfo> MakeRecords() {
    std::vector<FoundFileInfo> records(100000);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].path = "/data/folder" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".jpg";
        records[i].attributes = 0;
        records[i].size = i * 37;
        records[i].modified = std::time_t(1600000000 + i);
    }
    return records;
}
void ResultsOurs(benchmark::State& state) {
    const auto records = MakeRecords();
    for (auto _ : state) {
        orv::SearchResults results;
        // In batches as the search thread posts them.
        for (size_t i = 0; i < records.size(); i += 2000)
            results.Append(std::vector<FoundFileInfo>(records.begin() + long(i), records.begin() + long(i + 2000)),
                           orv::SearchShowRule{});
        benchmark::DoNotOptimize(results.Totals());
    }
}
void ResultsCopy(benchmark::State& state) {
    const auto records = MakeRecords();
    for (auto _ : state) {
        std::vector<FoundFileInfo> copy(records);
        benchmark::DoNotOptimize(copy.data());
    }
}
ORV_BENCH_PAIR(ResultsInto, ResultsOurs, ResultsCopy);

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 1000;

// The million-file tree, nested so that parts of it hold 10,000 and 100,000 files:
//   root/folder0..folder899, root/s100k/folder900..folder989, root/s100k/s10k/folder990..folder999
struct Million {
    std::filesystem::path root, part100k, part10k;
};

const Million& MillionTree() {
    static const Million tree = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "orv-bench-million-XXXXXX").string();
        if (!::mkdtemp(templ.data())) ORV_BENCH_FAIL();
        Million t{templ, std::filesystem::path(templ) / "s100k", std::filesystem::path(templ) / "s100k" / "s10k"};
        for (int d = 0; d < kFolders; ++d) {
            const std::filesystem::path& parent = d < 900 ? t.root : d < 990 ? t.part100k : t.part10k;
            const std::filesystem::path folder = parent / ("folder" + std::to_string(d));
            std::filesystem::create_directories(folder);
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const std::string name =
                    (folder / ("file" + std::to_string(d * kFilesPerFolder + f) + ".dat")).string();
                const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0) ::close(fd);
            }
        }
        // Removed at exit by a copy of its name: the static tree is gone by then.
        static const std::string* made = new std::string(templ);
        std::atexit([] { orv_bench::RemoveTree(*made); });
        return t;
    }();
    return tree;
}

void FewOurs(benchmark::State& state) { TimeNameSearch(state, MillionTree().root, "*77*7*"); }
void FewFind(benchmark::State& state) { TimeFind(state, MillionTree().root, "*77*7*"); }
ORV_BENCH_PAIR(MillionFew, FewOurs, FewFind);

void AllOurs(benchmark::State& state) { TimeNameSearch(state, MillionTree().root, "*"); }
// Each record holds the entry's size and times: find reads them too (-printf), as ls -l would.
void AllFind(benchmark::State& state) {
    const std::vector<std::string> argv{"/usr/bin/find", MillionTree().root.string(), "-mindepth", "1",
                                        "-printf",       "%s %A@ %T@ %C@ %p\n"};
    size_t found = LineCount(orv::RunProcessCapture(argv, nullptr, size_t(512) << 20));  // warm
    for (auto _ : state) found = LineCount(orv::RunProcessCapture(argv, nullptr, size_t(512) << 20));
    state.counters["found"] = double(found);
}
ORV_BENCH_PAIR(MillionAll, AllOurs, AllFind);

void SearchGrowth(benchmark::State& state) {
    const Million& tree = MillionTree();
    const long files = state.range(0);
    const std::filesystem::path& folder = files <= 10000 ? tree.part10k : files <= 100000 ? tree.part100k : tree.root;
    NameSearchIn(folder, "*77*7*");  // warm
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(NameSearchIn(folder, "*77*7*"));
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    state.counters["per_entry_us"] = spent.count() / (double(files) * double(state.iterations()));
}
BENCHMARK(SearchGrowth)
    ->Name("PerEntryNameSearch")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
