// The background fill: order, filters, sort keys, the newest-request-wins rule, vanished folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/ByteSizeText.h"
#include "filelist/FileListFill.h"
#include "filelist/FileListText.h"
#include "filelist/FileListTotals.h"
#include "platform/shell/MemFolder.h"
#include "platform/shell/PosixFolder.h"
#include "tests/support/TestSupport.h"

using namespace orv;
using namespace plat::shell;
namespace fs = std::filesystem;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// What one fill reported, filed under its generation number. The outcome stays empty until
// EndFill, which is how a waiter tells an ended run from a running one. The announced count can
// exceed the rows received when a fill is stopped between batches.
struct FillRun {
    std::string title;
    bool begun = false;
    size_t announced = 0;
    std::vector<std::unique_ptr<FileListItem>> rows;
    size_t batches = 0;
    std::optional<FillOutcome> outcome;
    FillTotals totals;
};

// Records what fills report, so that a test can wait for a generation and then inspect it. The
// fill thread writes and the test thread reads, with one mutex over the map. References handed out
// by Wait stay good while later fills add entries, because inserting into a std::map moves no
// element.
class RecordingSink : public FileListRowSink {
public:
    void BeginFill(uint64_t g, const std::string& title) override {
        std::lock_guard lock(mutex_);
        runs_[g].title = title;
        runs_[g].begun = true;
    }
    void SetItemCount(uint64_t g, size_t count) override {
        std::lock_guard lock(mutex_);
        runs_[g].announced = count;
    }
    // The hook runs before the lock is taken: the mutex is not recursive, so a hook that called
    // back into the sink would otherwise deadlock. The batch is still recorded after the hook
    // returns, even if the hook has just started another fill.
    void AddRows(uint64_t g, std::vector<std::unique_ptr<FileListItem>> rows) override {
        if (onRows) onRows(g);
        std::lock_guard lock(mutex_);
        auto& run = runs_[g];
        ++run.batches;
        for (auto& r : rows) run.rows.push_back(std::move(r));
    }
    // Outcome and totals are set under one lock before the wake-up, so a waiter that sees the
    // outcome sees the totals too. All waiters are woken since each may be waiting for a different
    // generation.
    void EndFill(uint64_t g, FillOutcome outcome, const FillTotals& totals) override {
        std::lock_guard lock(mutex_);
        runs_[g].outcome = outcome;
        runs_[g].totals = totals;
        done_.notify_all();
    }
    // Waits for the end of a run (no clock: the fill always ends).
    FillRun& Wait(uint64_t g) {
        // The caller reads the returned run without the lock, which relies on EndFill being the
        // last call for that generation. The lookup also creates an empty entry for a generation
        // not seen yet, so Has answers true after a Wait on it.
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return runs_[g].outcome.has_value(); });
        return runs_[g];
    }
    // Counts only runs with an outcome; a run that has begun or delivered rows is left out. The
    // release test uses this to learn whether the new fill had already ended.
    size_t EndedRuns() {
        std::lock_guard lock(mutex_);
        return size_t(
            std::count_if(runs_.begin(), runs_.end(), [](const auto& r) { return r.second.outcome.has_value(); }));
    }
    // Looks with count rather than the index operator, so that asking about a generation does not
    // create it.
    bool Has(uint64_t g) {
        std::lock_guard lock(mutex_);
        return runs_.count(g) != 0;
    }
    // Waits for the end first, so the list is complete; the names are in the order in which the
    // rows arrived across batches.
    std::vector<std::string> Names(uint64_t g) {
        FillRun& run = Wait(g);
        std::vector<std::string> out;
        for (auto& r : run.rows) out.emplace_back(r->Name());
        return out;
    }
    // Called on the thread that delivers the rows, and read without the lock: set it only while no
    // fill is delivering.
    std::function<void(uint64_t)> onRows;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::map<uint64_t, FillRun> runs_;
};

// The folder is handed over already bound, so these requests work with a fill that was given no
// shell namespace.
FillRequest MemRequest(const std::shared_ptr<MemTree>& tree, int key = kColName) {
    FillRequest r;
    r.folder = MemFolder::Root(tree);
    r.title = "mem";
    r.sort.key = key;
    return r;
}

}  // namespace

TEST(FileListFillTest, RowsComeSortedInBatchesAfterTheCount) {
    auto tree = std::make_shared<MemTree>();
    for (const char* n : {"file10", "file9", "File1", "b", "a"}) tree->AddFile(n);
    tree->AddFolder("zdir");
    tree->AddFolder("Adir");
    RecordingSink sink;
    CFileListFill fill(sink, nullptr);
    FillRequest r = MemRequest(tree);
    // Seven rows in batches of three arrive as 3, 3 and 1, hence the three batches expected below.
    r.batchSize = 3;
    const uint64_t g = fill.StartFolderFill(r);
    // Folders first, then names in natural order ("file9" before "file10"); "File1" and "file10"
    // stay distinct rows.
    EXPECT_EQ(sink.Names(g), (std::vector<std::string>{"Adir", "zdir", "a", "b", "File1", "file9", "file10"}));
    // The run has already ended by now, so this second wait returns at once.
    FillRun& run = sink.Wait(g);
    EXPECT_EQ(run.title, "mem");
    EXPECT_EQ(run.announced, 7u);
    EXPECT_EQ(run.batches, 3u);
    EXPECT_EQ(*run.outcome, FillOutcome::kFinished);
    EXPECT_EQ(run.totals.count, 7u);
    // Each row carries its own handle.
    EXPECT_NE(run.rows[0]->handle, run.rows[1]->handle);
    fill.Close();
    EXPECT_FALSE(fill.IsFillRunning());
}

TEST(FileListFillTest, ThePreviousRowsGoOnTheFillThreadAfterTheNewRowsAreOut) {
    auto tree = std::make_shared<MemTree>();
    for (const char* n : {"a", "b", "c"}) tree->AddFile(n);
    RecordingSink sink;
    CFileListFill fill(sink, nullptr);
    std::atomic<bool> released = false;
    std::thread::id releasedOn;
    size_t endedWhenReleased = 0;
    // These stand for the rows of the list being replaced. The custom deleter below tells when and
    // on which thread the fill lets go of them.
    auto previous = std::make_shared<std::vector<std::unique_ptr<FileListItem>>>();
    previous->push_back(std::make_unique<FileListItem>());
    // The deleter frees nothing itself: its captured copy of the shared pointer keeps the rows
    // alive, and they go when the deleter is destroyed.
    std::shared_ptr<void> release(previous.get(), [&, keep = previous](void*) {
        releasedOn = std::this_thread::get_id();
        endedWhenReleased = sink.EndedRuns();
        released = true;
    });
    previous.reset();
    // Moved, not copied: a reference left here could be the last one, and the release would then
    // happen on the test's thread.
    const uint64_t g = fill.StartFolderFill(MemRequest(tree), std::move(release));
    EXPECT_EQ(sink.Names(g), (std::vector<std::string>{"a", "b", "c"}));
    // Names returns at EndFill, which may come before the release. Close waits for the fill
    // thread, so the three recorded values can be read afterwards without a race.
    fill.Close();
    ASSERT_TRUE(released);
    EXPECT_NE(releasedOn, std::this_thread::get_id());
    // One ended run at the time of the release means that EndFill had already been called for the
    // new rows.
    EXPECT_EQ(endedWhenReleased, 1u);
}

TEST(FileListFillTest, SortKeysUseValuesGatheredDuringTheFill) {
    auto tree = std::make_shared<MemTree>();
    tree->AddFile("small", 10, 300);
    // Cut to 32 bits, 5 GiB would equal 1 GiB and tie with "one-gib", so the expected orders hold
    // only if sizes are compared in full.
    tree->AddFile("five-gib", 5ull << 30, 100);
    tree->AddFile("four-gib-plus-1", (4ull << 30) + 1, 200);  // low 32 bits = 1
    tree->AddFile("one-gib", 1ull << 30, 400);
    tree->AddFile("pic.png", 0, 0).data.fileAttributes = kFileReadOnly;
    tree->AddFolder("dir");
    RecordingSink sink;
    CFileListFill fill(sink, nullptr);

    // Descending order turns the whole list round, folder included, so "dir" comes last there.
    // Under the attributes key only "pic.png" differs among the files; the other four tie and fall
    // back to name order.
    struct Case {
        int key;
        int direction;
        std::vector<std::string> expected;
    } cases[] = {
        {kColSize, 1, {"dir", "pic.png", "small", "one-gib", "four-gib-plus-1", "five-gib"}},
        {kColSize, -1, {"five-gib", "four-gib-plus-1", "one-gib", "small", "pic.png", "dir"}},
        {kColModified, 1, {"dir", "pic.png", "five-gib", "four-gib-plus-1", "small", "one-gib"}},
        {kColAttributes, 1, {"dir", "pic.png", "five-gib", "four-gib-plus-1", "one-gib", "small"}},
    };
    for (const auto& c : cases) {
        FillRequest r = MemRequest(tree, c.key);
        // Each column has its own direction, indexed by its key, so the entry set must be the one
        // of the column being sorted.
        r.sort.directions[static_cast<size_t>(c.key)] = c.direction;
        const uint64_t g = fill.StartFolderFill(r);
        EXPECT_EQ(sink.Names(g), c.expected) << "key " << c.key << " direction " << c.direction;
    }
    // Sizes were gathered by the fill (details already read), and the totals add all 64 bits.
    FillRequest r = MemRequest(tree, kColSize);
    const uint64_t g = fill.StartFolderFill(r);
    FillRun& run = sink.Wait(g);
    EXPECT_TRUE(run.rows.back()->details.detailsRead);
    // The sum is 10 GiB plus 11 bytes: 5, 4 and 1 GiB, the extra byte and the 10 of "small". The
    // folder and the empty picture add nothing.
    EXPECT_EQ(run.totals.totalSize, 10 + (5ull << 30) + (4ull << 30) + 1 + (1ull << 30));
    // "pic.png" has time 0 and still does not become the earliest: a zero time counts as no time.
    EXPECT_EQ(run.totals.earliestTime, 100);
    EXPECT_EQ(run.totals.latestTime, 400);
}

// Guards the link between a row and its values while the rows are reordered. Each file's size and
// time are computed from the number in its name, so a mix-up shows as a wrong value and not just
// as a wrong order.
TEST(FileListFillTest, EachRowKeepsItsOwnDetailsWhateverTheOrder) {
    // Names read in an order far from the list's, with ties in their first bytes; each file's
    // size, time and folder flag name it, so a row that took another entry's values shows.
    auto tree = std::make_shared<MemTree>();
    std::map<std::string, uint64_t> sizes;
    for (int i = 0; i < 600; ++i) {
        // 7919 shares no factor with 600, so n takes each value from 0 to 599 once, in scattered
        // order: 0, 119, 238 and so on. For n = 119 the file is "Holiday_0_119.jpg" with size 1119
        // and time 5119.
        const int n = (i * 7919) % 600;
        const std::string name =
            "Holiday_" + std::to_string(n % 7) + "_" + std::to_string(n) + (n % 2 ? ".jpg" : ".PNG");
        tree->AddFile(name, 1000 + static_cast<uint64_t>(n), 5000 + n);
        sizes[name] = 1000 + static_cast<uint64_t>(n);
    }
    for (const char* folder : {"zz", "Aa", "holiday_3"}) tree->AddFolder(folder);
    RecordingSink sink;
    CFileListFill fill(sink, nullptr);
    for (const int key : {kColName, kColType}) {
        for (const int direction : {1, -1}) {
            FillRequest r = MemRequest(tree, key);
            // Neither key sorts by size or time, so the details are asked for outright; the checks
            // below need them read.
            r.wantDetails = true;
            r.sort.directions[static_cast<size_t>(key)] = direction;
            FillRun& run = sink.Wait(fill.StartFolderFill(r));
            ASSERT_EQ(run.rows.size(), sizes.size() + 3);
            std::set<uint64_t> handles;
            for (size_t i = 0; i < run.rows.size(); ++i) {
                const FileListItem& row = *run.rows[i];
                const std::string name(row.Name());
                handles.insert(row.handle);
                // Neighbours are compared with the request's own sort state, so the same check
                // serves both directions.
                if (i > 0) EXPECT_LE(CompareFileListItems(*run.rows[i - 1], row, r.sort), 0) << name;
                // Only files were put in the map, so a name not found there must be one of the
                // three folders. The early exit also keeps the index operator below from adding
                // entries.
                if (!sizes.count(name)) {
                    EXPECT_TRUE(row.IsFolder()) << name;
                    continue;
                }
                EXPECT_FALSE(row.IsFolder()) << name;
                ASSERT_TRUE(row.details.detailsRead) << name;
                EXPECT_EQ(row.details.size, sizes[name]) << name;
                // Sizes start at 1000 and times at 5000 for the same n, so the time is always the
                // size plus 4000.
                EXPECT_EQ(row.details.mtimeSec, int64_t(sizes[name]) + 4000) << name;
                if (key == kColName) EXPECT_EQ(row.sortText, NameCollationKey(name)) << name;
            }
            // A set drops duplicates, so equal counts mean that no two rows share a handle.
            EXPECT_EQ(handles.size(), run.rows.size());
            uint64_t total = 0;
            for (const auto& [name, size] : sizes) total += size;
            EXPECT_EQ(run.totals.totalSize, total);
            EXPECT_EQ(run.totals.count, run.rows.size());
        }
    }
}

TEST(FileListFillTest, HiddenFilesAndTypeFilter) {
    auto tree = std::make_shared<MemTree>();
    for (const char* n : {".hidden.jpg", "a.JPG", "b.jpeg", "c.png", "notes"}) tree->AddFile(n);
    tree->AddFolder("photos");
    RecordingSink sink;
    CFileListFill fill(sink, nullptr);

    FillRequest all = MemRequest(tree);
    all.showHidden = false;
    EXPECT_EQ(sink.Names(fill.StartFolderFill(all)),
              (std::vector<std::string>{"photos", "a.JPG", "b.jpeg", "c.png", "notes"}));
    // One JPEG entry: files of that extension in any case, no folders; hidden ones while shown.
    FillRequest jpg = MemRequest(tree);
    // The extension must match whole, so "b.jpeg" is left out although it is a JPEG name too,
    // while "a.JPG" passes because case is ignored.
    jpg.typeFilter = ".jpg;";
    EXPECT_EQ(sink.Names(fill.StartFolderFill(jpg)), (std::vector<std::string>{".hidden.jpg", "a.JPG"}));
    // Lists everything, even "notes", which has no dot, and the folder: five files and one folder.
    jpg.typeFilter = "*.*";
    EXPECT_EQ(sink.Names(fill.StartFolderFill(jpg)).size(), 6u);
}

TEST(FileListFillTest, NewRequestDuringAHugeFillReplacesIt) {
    auto big = std::make_shared<MemTree>();
    for (int i = 0; i < 100000; ++i) big->AddFile("f" + std::to_string(i), static_cast<uint64_t>(i));
    auto small = std::make_shared<MemTree>();
    small->AddFile("only");
    RecordingSink sink;
    CFileListFill fill(sink, nullptr);

    // While the big folder is being read, the user picks another folder.
    uint64_t second = 0;
    // The new request is made from inside the read of the old one. StartFolderFill therefore must
    // not wait for the running fill to end, or this call would wait for itself.
    big->beforeItem = [&](size_t index) {
        if (index == 500) second = fill.StartFolderFill(MemRequest(small));
    };
    const uint64_t first = fill.StartFolderFill(MemRequest(big));
    FillRun& firstRun = sink.Wait(first);
    EXPECT_EQ(*firstRun.outcome, FillOutcome::kStopped);
    EXPECT_TRUE(firstRun.rows.empty());  // stopped at its next item, before any row was shown
    // The hook set this value before the first run ended, and waiting for that end makes it
    // visible here.
    ASSERT_NE(second, 0u);
    EXPECT_EQ(sink.Names(second), std::vector<std::string>{"only"});
    EXPECT_EQ(fill.Generation(), second);
    // Without this the next fill of the big folder would be replaced at item 500 again and never
    // reach the insertion under test.
    big->beforeItem = nullptr;

    // A stop during the insertion: the rows not handed over are freed (the leak checker watches).
    uint64_t third = 0;
    // The hook needs the number before StartFolderFill has returned it. Generations go up by one
    // per request, and the assertion below checks the guess.
    const uint64_t bigAgain = fill.Generation() + 1;
    sink.onRows = [&](uint64_t g) {
        // The zero test limits this to one request, however many batches follow.
        if (g == bigAgain && third == 0) third = fill.StartFolderFill(MemRequest(small));
    };
    FillRequest r = MemRequest(big);
    r.batchSize = 1000;
    ASSERT_EQ(fill.StartFolderFill(r), bigAgain);
    FillRun& stopped = sink.Wait(bigAgain);
    EXPECT_EQ(*stopped.outcome, FillOutcome::kStopped);
    // The count is announced before the first batch, so it is the full 100000 although only one
    // batch was delivered.
    EXPECT_EQ(stopped.announced, 100000u);
    EXPECT_EQ(stopped.rows.size(), 1000u);  // the batch in hand when the stop came
    EXPECT_EQ(sink.Names(third), std::vector<std::string>{"only"});
}

// Two requests in a row, then the fill object goes out of scope with work still pending. The sink
// and the tree are declared outside the block because the fill thread uses them until the
// destructor has finished.
TEST(FileListFillTest, ClosingStopsAndWaits) {
    auto big = std::make_shared<MemTree>();
    for (int i = 0; i < 20000; ++i) big->AddFile("f" + std::to_string(i));
    RecordingSink sink;
    uint64_t g = 0;
    {
        CFileListFill fill(sink, nullptr);
        // The hook refers to the fill by reference, so it may run only while the block is open. It
        // also checks that the fill reports itself as running from within its own work.
        big->beforeItem = [&](size_t index) {
            if (index == 10) {
                EXPECT_TRUE(fill.IsFillRunning());
            }
        };
        g = fill.StartFolderFill(MemRequest(big));
        fill.StartFolderFill(MemRequest(big));  // replaces it; both end before Close returns
    }
    // The first request may be replaced before it reports anything. Waiting for it then would
    // never end, so Has is asked first; a run that did begin must also have ended.
    EXPECT_TRUE(sink.Has(g) ? sink.Wait(g).outcome.has_value() : true);
}

// Fills make no pool threads; the row pool's threads are made once, on first use, and a new fill
// drops only the jobs the previous fill left queued.
TEST(FileListFillTest, RowPoolIsMadeOnceOnFirstUse) {
    // Linux keeps one directory entry per thread under this path. The error-code overloads end the
    // count on a failure instead of throwing.
    auto threadCount = [] {
        std::error_code ec;
        size_t n = 0;
        for (auto it = fs::directory_iterator("/proc/self/task", ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            ++n;
        return n;
    };
    auto tree = std::make_shared<MemTree>();
    for (const char* n : {"a", "b", "c"}) tree->AddFile(n);
    RecordingSink sink;
    CFileListFill fill(sink, nullptr);
    for (int i = 0; i < 3; ++i) sink.Wait(fill.StartFolderFill(MemRequest(tree)));
    // EndFill comes while the fill's thread is still alive, so without this wait the thread could
    // be counted as idle ones are and spoil the comparison below.
    fill.Gate().StopAndWait();  // the last fill's own thread is gone too
    const size_t idle = threadCount();

    // Tells the two ends of a job apart: each posted job is either run or discarded, and each end
    // has its own counter.
    struct CountingJob : CWorkerJob {
        std::atomic<int>& ran;
        std::atomic<int>& discarded;
        CountingJob(std::atomic<int>& r, std::atomic<int>& d) : ran(r), discarded(d) {}
        void Run(int) override { ++ran; }
        void Discard() override { ++discarded; }
    };
    std::atomic<int> ran{0}, discarded{0};
    // This first call is the one that starts the pool's threads, so the idle count above had to be
    // taken before it.
    CWorkerPool& pool = fill.Pool();
    EXPECT_EQ(&pool, &fill.Pool());
    EXPECT_TRUE(pool.IsStarted());
    const size_t withPool = threadCount();
    EXPECT_GT(withPool, idle);
    ASSERT_TRUE(pool.PostJob(std::make_unique<CountingJob>(ran, discarded)));
    while (ran.load() == 0) std::this_thread::yield();

    for (int i = 0; i < 3; ++i) sink.Wait(fill.StartFolderFill(MemRequest(tree)));
    // Again the fill's own thread must be gone, or the count could be one above the pool's.
    fill.Gate().StopAndWait();
    EXPECT_EQ(threadCount(), withPool) << "a fill neither restarts nor adds pool threads";
    fill.Close();
    EXPECT_FALSE(fill.Pool().IsStarted()) << "closed for good";
    EXPECT_FALSE(fill.Pool().PostJob(std::make_unique<CountingJob>(ran, discarded)));
    // The first job was run, so the single discard belongs to the job refused after Close: a
    // refused job still gets its Discard call.
    EXPECT_EQ(discarded.load(), 1);
}

TEST(FileListFillTest, VanishedUnboundAndRealFolders) {
    RecordingSink sink;
    ScratchDir dir;
    fs::create_directory(dir / "real");
    // Linux allows all of these names. The lone byte E9 is not valid UTF-8, so the row must carry
    // raw bytes and only its display text may be changed.
    for (const char* n : {"b\\slash", "pi|pe", "new\nline", "bad\xE9", "z"}) WriteFile(dir / "real" / n, "1");
    // The two links point at each other, so a stat that follows them fails. They must still be
    // listed, although the size key asks for the details of every row.
    fs::create_symlink("loop2", dir / "real" / "loop1");
    fs::create_symlink("loop1", dir / "real" / "loop2");
    // The fill keeps a pointer to the namespace, so the namespace is declared first and destroyed
    // after it.
    ShellNamespace ns(NamespaceRoots{dir.Path().string(), dir.Path().string(), {}});
    CFileListFill fill(sink, &ns);

    // Bound on the fill thread from an absolute id; awkward names and link loops are rows.
    FillRequest r;
    r.absolute = *ns.Parse((dir / "real").string());
    r.sort.key = kColSize;  // needs a stat of every row, loops included
    const uint64_t g = fill.StartFolderFill(r);
    auto names = sink.Names(g);
    // The rows are sorted by bytes here because this test is about which rows come, not about the
    // order of files of equal size.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b\\slash", "bad\xE9", "loop1", "loop2", "new\nline", "pi|pe", "z"}));
    FillRun& run = sink.Wait(g);
    for (auto& row : run.rows) {
        if (row->Name() == "bad\xE9") {
            // The byte that is not UTF-8 is shown as a backslash, "x" and two hex digits, while
            // Name still returns the byte itself.
            EXPECT_EQ(GetItemText(*row, kColName), "bad\\xE9");
        }
    }

    // A folder that cannot be bound lists nothing.
    FillRequest gone;
    gone.absolute = *ShellId::Item(ItemKind::kMount, "/no/such/folder");
    // A folder that cannot be bound still ends its run with an outcome, otherwise this wait would
    // hang.
    EXPECT_EQ(*sink.Wait(fill.StartFolderFill(gone)).outcome, FillOutcome::kNotBound);

    // A folder that vanishes mid-read: the rows read so far, and the outcome says so.
    auto tree = std::make_shared<MemTree>();
    for (int i = 0; i < 10; ++i) tree->AddFile("f" + std::to_string(i));
    tree->beforeItem = [&](size_t index) {
        // Set just before the fifth item, so items 0 to 3 are already read and make up the four
        // rows expected.
        if (index == 4) tree->Root().vanished = true;
    };
    FillRun& vanished = sink.Wait(fill.StartFolderFill(MemRequest(tree)));
    EXPECT_EQ(*vanished.outcome, FillOutcome::kIncomplete);
    EXPECT_EQ(vanished.rows.size(), 4u);
}

TEST(FileListTextTest, RowTexts) {
    struct Case {
        uint64_t size;
        const char* text;
    } sizes[] = {{0, "0 KB"}, {1, "1 KB"}, {1024, "1 KB"}, {1025, "2 KB"}, {5ull << 30, "5,242,880 KB"}};
    // Sizes are rounded up to whole kilobytes, so 1 byte shows as 1 KB and 1025 as 2 KB, while 0
    // stays 0. Thousands are grouped with commas.
    for (const auto& c : sizes) EXPECT_EQ(FormatSizeInKB(c.size), c.text) << c.size;
    EXPECT_EQ(FormatListDateTime(0), "");

    auto tree = std::make_shared<MemTree>();
    tree->AddFile("f.txt", 2048, 0).data.fileAttributes = kFileReadOnly | kFileHidden;
    tree->AddFolder("d");
    auto root = MemFolder::Root(tree);
    // Built by hand with no fill behind it, so the size and attribute texts have to be found
    // through the folder and the relative id.
    FileListItem file;
    file.folder = root;
    file.relative = *ShellId::Child("f.txt");
    EXPECT_EQ(GetItemText(file, kColSize), "2 KB");
    EXPECT_EQ(GetItemText(file, kColModified), "");  // time zero: empty
    EXPECT_EQ(GetItemText(file, kColAttributes), "RH");
    EXPECT_EQ(GetItemText(file, kColImageSize), "");
    // The picture columns are empty until this flag is set, as the check above shows; the width
    // and height count only together with it.
    file.pictureSizeRead = true;
    file.pictureWidth = 640;
    file.pictureHeight = 480;
    EXPECT_EQ(GetItemText(file, kColImageSize), "(640,480)");
    FileListItem folder;
    folder.folder = root;
    folder.relative = *ShellId::Child("d");
    // The item is known as a folder by this attribute, which a hand-built row must set itself.
    folder.shellAttributes = kAttrFolder;
    EXPECT_EQ(GetItemText(folder, kColSize), "");  // folders show no size
    EXPECT_EQ(GetItemText(folder, kColType), "File Folder");
}

// Cell labels wrap at blanks, cut long words between characters (never inside a UTF-8
// character) and end the last line with "..."; here every character is one unit wide.
TEST(FileListTextTest, CellLabelsWrapAndEndInAnEllipsis) {
    const auto width = [](std::string_view s) {
        int n = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the two
        // bytes C3 A9 measure as one unit.
        for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    };
    struct Case {
        const char* name;
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits on one line", "a.jpg", 10, {"a.jpg"}},
        {"breaks at the last fitting blank", "my holiday photo.jpg", 10, {"my holiday", "photo.jpg"}},
        {"a long word is cut", "abcdefghijklmnop.jpg", 8, {"abcdefgh", "ijklm..."}},
        {"left-over text ends in an ellipsis", "one two three four five", 8, {"one two", "three..."}},
        {"characters are never split",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         3,
         {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"}},
        {"blanks around are dropped", "  a  b  ", 10, {"a  b"}},
        {"nothing fits: one character a line", "abc", 0, {"a", "..."}},
        {"empty", "", 5, {}},
    };
    // At most two lines. For the long word at width 8, the first line takes eight letters and the
    // second five, which leaves room for the three dots. At width 0 a line still takes one
    // character, so wrapping always moves on.
    for (const Case& c : cases) EXPECT_EQ(WrapCellLabel(c.text, c.width, 2, width), c.lines) << c.name;
    // On the last line even one letter with the dots would be four units wide, so the dots stand
    // alone.
    EXPECT_EQ(WrapCellLabel("one two three", 3, 3, width), (std::vector<std::string>{"one", "two", "..."}));
}

TEST(FileListTextTest, TotalsStatus) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 bytes"}, {999, "999 bytes"}, {1024, "1.00KB"}, {1536, "1.50KB"}, {5ull << 30, "5.00GB"}};
    // Below 1024 the bytes are written out; from there on the value has two decimals and a unit.
    // The second argument is the decimal separator.
    for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.bytes, "."), c.text) << c.bytes;

    FillTotals totals;
    totals.count = 3;
    totals.totalSize = 2048;
    const auto withFree = MakeTotalsStatus(totals, uint64_t{1536});
    EXPECT_EQ(withFree.sizeText, "2.00KB (Disk free space: 1.50KB)");
    EXPECT_EQ(withFree.countMode, 4);
    EXPECT_EQ(MakeTotalsPaneTexts(withFree).count, "3 object(s)");
    EXPECT_EQ(MakeTotalsPaneTexts(withFree).size, withFree.sizeText);
    // With no free space known the status leaves its size text empty, and the pane text is made
    // from the total instead: 2048 bytes give "2.00KB".
    const auto without = MakeTotalsStatus(totals, std::nullopt);
    EXPECT_EQ(without.sizeText, "");
    EXPECT_EQ(without.countMode, 1);
    EXPECT_EQ(without.totalSize, 2048u);
    EXPECT_EQ(MakeTotalsPaneTexts(without).count, "3 object(s)");
    EXPECT_EQ(MakeTotalsPaneTexts(without).size, "2.00KB");
}

TEST(FileListFill, TypeFilterPatternsAndExtensions) {
    struct Case {
        const char* name;
        const char* filter;
        bool listed;
    };
    const Case cases[] = {
        {"a.BMP", "*.bmp;*.dib;", true}, {"a.dib", "*.bmp;*.dib", true}, {"a.jpeg", "*.jpe;", false},
        {"a.tar.gz", ".gz;", true},      {"a.tgz", ".gz;", false},       {"a.jpg", ".jpg;.png;", true},
        {"img01.png", "img??.*", true},  {"img1.png", "img??.*", false}, {"a.txt", " *.txt ; *.md", true},
        {"noext", "*.bmp;", false},      {"a.bmp", ";;", false},
    };
    // Patterns are split at semicolons, blanks around them are dropped and case is ignored. An
    // entry such as ".gz" compares the last extension, so "a.tar.gz" passes and "a.tgz" does not.
    // Each "?" takes exactly one character, and a filter of empty entries matches nothing.
    for (const Case& c : cases) EXPECT_EQ(MatchesTypeFilter(c.name, c.filter), c.listed) << c.name << " / " << c.filter;
}

// Uses a plain stable sort over CompareFileListItems as the reference for SortFileListItems, so
// any shortcut the list's own sort takes must lead to the same order.
TEST(FileListSortTest, ByNameAgreesWithTheRowComparisonInBothDirections) {
    using Names = std::vector<std::pair<std::string, bool>>;
    const Names mixed = {
        // Keys that tie in their first 16 bytes and differ later, keys shorter than 16 bytes and
        // their extensions, names that differ only by case, digit runs and names outside ASCII.
        {"aaaaaaaaaaaaaaaaaaab", false},
        {"aaaaaaaaaaaaaaaaaaaa", false},
        {"aaaaaaaaaaaaaaaa", false},
        {"aaaaaaaaaaaaaaa", false},
        {"AAAAAAAAAAAAAAAA", false},
        {"aaaaaaaaaaaaaaaa", true},
        {"photo_2024_0001.jpg", false},
        {"photo_2024_001.jpg", false},
        {"photo_2024_1.jpg", false},
        {"photo_2024_10.jpg", false},
        {"photo_2024_9.jpg", false},
        {"Été", false},
        {"ete", false},
        {"b", true},
        {"B", false},
        {"", false},
    };
    // Every key starts with the same long prefix, one key is that prefix alone, and keys tie on
    // the bytes after it for longer than a machine word.
    const Names prefixed = {
        {"holiday_photos_2024_", false},
        {"holiday_photos_2024_", true},
        {"holiday_photos_2024_z", true},
        {"holiday_photos_2024_1.jpg", false},
        {"holiday_photos_2024_01.jpg", false},
        {"holiday_photos_2024_10.jpg", false},
        {"holiday_photos_2024_9.jpg", false},
        {"holiday_photos_2024_9.JPG", false},
        {"holiday_photos_2024_9.jpeg", false},
        {"holiday_photos_2024_100000000000000002.jpg", false},
        {"holiday_photos_2024_100000000000000001.jpg", false},
        {"holiday_photos_2024_100000000000000001.jpg.bak", false},
        {"Holiday_photos_2024_100000000000000001.jpg", false},
    };
    for (const Names* names : {&mixed, &prefixed}) {
        for (const int direction : {1, -1}) {
            std::vector<std::unique_ptr<FileListItem>> rows;
            for (const auto& [name, folder] : *names) {
                // The table's empty name gets "x" as its child id, so this row is sorted as "x".
                auto id = ShellId::Child(name.empty() ? "x" : name);
                ASSERT_TRUE(id);
                auto item = std::make_unique<FileListItem>();
                item->relative = *id;
                item->shellAttributes = kAttrFileSystem | (folder ? kAttrFolder | kAttrFileSysAncestor : 0);
                // No fill prepares these rows, so the sort text is made here, before either sort
                // runs.
                PrepareSortText(*item, kColName);
                rows.push_back(std::move(item));
            }
            ListSortState state;
            state.directions[kColName] = direction;
            // Plain pointers stay valid through the sort below, because it moves the owning
            // pointers and not the items they own.
            std::vector<const FileListItem*> expected;
            for (const auto& r : rows) expected.push_back(r.get());
            std::stable_sort(expected.begin(), expected.end(), [&](const FileListItem* a, const FileListItem* b) {
                return CompareFileListItems(*a, *b, state) < 0;
            });
            SortFileListItems(rows, state);
            for (size_t i = 0; i < rows.size(); ++i) {
                // Rows that compare equal are the same name: their order is free.
                EXPECT_EQ(CompareFileListItems(*rows[i], *expected[i], state), 0)
                    << "row " << i << ": " << rows[i]->Name() << " where " << expected[i]->Name() << " belongs";
            }
        }
    }
}

TEST(FileListFillTest, AFolderOfManyReadsListsEveryEntryOnceInNameOrder) {
    // Long numbered names in a real folder: the folder takes many reads of the kernel's entries.
    ScratchDir dir;
    const std::string stem(120, 'n');
    std::set<std::string> made;
    for (int i = 0; i < 3000; ++i) {
        // 3001 is prime, so the numbers for i below 3000 are all different and no file overwrites
        // another; i = 1 gives 1917 and ".jpg".
        const std::string name = stem + "_" + std::to_string(i * 7919 % 3001) + (i % 3 ? ".jpg" : ".PNG");
        WriteFile(dir / name, "");
        made.insert(name);
    }
    fs::create_directory(dir / (stem + "_dir"));
    made.insert(stem + "_dir");
    for (const int direction : {1, -1}) {
        RecordingSink sink;
        CFileListFill fill(sink, nullptr);
        FillRequest r;
        r.folder = std::make_shared<PosixFolder>(dir.Path().string(), ShellId());
        r.sort.directions[kColName] = direction;
        const uint64_t g = fill.StartFolderFill(r);
        FillRun& run = sink.Wait(g);
        ASSERT_EQ(*run.outcome, FillOutcome::kFinished);
        std::set<std::string> listed;
        for (const auto& row : run.rows) listed.emplace(row->Name());
        EXPECT_EQ(listed, made);
        // The set comparison finds missing or foreign names but hides repeats; equal counts rule
        // those out.
        ASSERT_EQ(run.rows.size(), made.size());
        EXPECT_EQ(run.totals.count, made.size());
        // Strictly less, since all names differ: two neighbours that compare equal would be a
        // fault too.
        for (size_t i = 1; i < run.rows.size(); ++i)
            ASSERT_LT(CompareFileListItems(*run.rows[i - 1], *run.rows[i], r.sort), 0)
                << run.rows[i - 1]->Name() << " before " << run.rows[i]->Name();
        // The only folder leads in ascending order and closes the list in descending order, at
        // index 3000 of 3001 rows.
        EXPECT_EQ(run.rows[direction > 0 ? 0 : made.size() - 1]->Name(), stem + "_dir");
    }
}
