// Refreshing a shown folder: the comparison with a fresh listing, applying it to the rows, the
// coalesced folder watch, and the row jobs (pictures, icons, totals).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "common/FileTypeCodes.h"
#include "common/Process.h"
#include "filelist/FileListFill.h"
#include "filelist/FileListJobs.h"
#include "filelist/FileListRefresh.h"
#include "filelist/FolderChangeWatch.h"
#include "imaging/LoadDispatch.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/filelist/ListTestHelpers.h"
#include "tests/support/TestSupport.h"

using namespace orv;
using namespace plat::shell;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orv::test::LsA;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Collects what a fill and its refreshes hand over.
class Sink : public FileListRowSink {
public:
    void BeginFill(uint64_t, const std::string&) override {}
    void SetItemCount(uint64_t, size_t) override {}
    // Rows are moved in under the mutex, but the tests read rows_ without it. That works only
    // after WaitFill has returned, so touch rows_ no earlier.
    void AddRows(uint64_t, std::vector<std::unique_ptr<FileListItem>> rows) override {
        std::lock_guard lock(mutex_);
        for (auto& r : rows) rows_.push_back(std::move(r));
    }
    void EndFill(uint64_t, FillOutcome, const FillTotals&) override {
        std::lock_guard lock(mutex_);
        ++ends_;
        cv_.notify_all();
    }
    void RefreshDone(uint64_t, RefreshResult result) override {
        std::lock_guard lock(mutex_);
        refreshes_.push_back(std::move(result));
        cv_.notify_all();
    }
    // ends_ counts up and is not reset, so this waits for the first fill only. A second fill on
    // the same sink would find the condition already true and return at once.
    void WaitFill() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return ends_ > 0; });
    }
    // Results queue up, so a refresh that finishes before this call is not lost. Each call takes
    // the oldest one, so pair every StartRefresh with one wait. There is no timeout: a refresh
    // that never reports back hangs the test.
    RefreshResult WaitRefresh() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return !refreshes_.empty(); });
        RefreshResult r = std::move(refreshes_.front());
        refreshes_.erase(refreshes_.begin());
        return r;
    }
    std::vector<std::unique_ptr<FileListItem>> rows_;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int ends_ = 0;
    std::vector<RefreshResult> refreshes_;
};

// Takes a snapshot of the rows as handle and identity pairs, which is all the comparison gets to
// know about them. It goes stale once a refresh adds or removes rows and must then be taken again.
std::vector<RefreshRowKey> Keys(const std::vector<std::unique_ptr<FileListItem>>& rows) {
    std::vector<RefreshRowKey> keys;
    for (const auto& r : rows) keys.push_back({r->handle, RowIdentity(*r)});
    return keys;
}

// A set, so it can be compared with the directory listing whatever the sort order. Two rows with
// the same name would collapse into one here; the separate count of rows catches that.
std::set<std::string> Names(const std::vector<std::unique_ptr<FileListItem>>& rows) {
    std::set<std::string> out;
    for (const auto& r : rows) out.insert(std::string(r->Name()));
    return out;
}

// The row stays owned by the vector. Sorting moves the unique_ptrs and not the items, so the
// pointer holds until that row is erased. Callers that dereference it directly rely on the name
// being present.
const FileListItem* ByName(const std::vector<std::unique_ptr<FileListItem>>& rows, std::string_view name) {
    for (const auto& r : rows)
        if (r->Name() == name) return r.get();
    return nullptr;
}

}  // namespace

// cp, rm and mv by other programs, then a refresh: the rows equal `ls -A`, the named kept row
// has its new size, its old thumbnail is dropped, and the row that had the focus is found by
// its handle wherever it moved.
TEST(FileListRefreshTest, RowsFollowCopyRemoveAndRename) {
    ScratchDir dir;
    const fs::path folder = dir / "shown";
    fs::create_directory(folder);
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) WriteFile(folder / n, "1");
    ShellNamespace ns(NamespaceRoots{dir.Path().string(), dir.Path().string(), {}});
    // Declared before the fill that reports to it, so it is destroyed after the fill.
    Sink sink;
    CFileListFill fill(sink, &ns);
    FillRequest request;
    request.absolute = *ns.Parse(folder.string());
    request.wantDetails = true;
    fill.StartFolderFill(request);
    sink.WaitFill();
    auto& rows = sink.rows_;
    ASSERT_EQ(rows.size(), 4u);
    const uint64_t focused = ByName(rows, "d.txt")->handle;
    // An empty image stands in for a loaded thumbnail. It only has to be non-null, so that the
    // null check after the refresh shows it was dropped.
    const_cast<FileListItem*>(ByName(rows, "b.txt"))->thumbnail = std::make_shared<RgbaImage>();
    const uint64_t bHandle = ByName(rows, "b.txt")->handle;

    // Written beside the shown folder, not in it, so only the copy e.txt turns up in the listing.
    WriteFile(dir / "new.txt", "hello");
    ASSERT_EQ(RunProcess({"/bin/cp", (dir / "new.txt").string(), (folder / "e.txt").string()}), 0);
    ASSERT_EQ(RunProcess({"/bin/rm", (folder / "a.txt").string()}), 0);
    ASSERT_EQ(RunProcess({"/bin/mv", (folder / "c.txt").string(), (folder / "0.txt").string()}), 0);
    WriteFile(folder / "b.txt", "longer now");

    RefreshRequest refresh;
    refresh.list = request;
    refresh.shown = Keys(rows);
    // A rename gives two names, the old and the new. Shown are a, b, c, d and the fresh listing
    // has 0, b, d, e: a and c are removed, 0 and e added, b and d kept. Of the kept rows only b is
    // named here, so it alone is updated.
    refresh.changed.names = {"e.txt", "a.txt", "c.txt", "0.txt", "b.txt"};
    fill.StartRefresh(refresh);
    RefreshResult result = sink.WaitRefresh();
    EXPECT_EQ(result.removed.size(), 2u);  // a.txt and c.txt
    EXPECT_EQ(result.added.size(), 2u);    // e.txt and 0.txt
    ASSERT_EQ(result.updated.size(), 1u);  // b.txt
    for (const auto& item : result.added) EXPECT_TRUE(item->details.detailsRead) << "totals need the details";

    // The result is moved from here, so its counts have to be checked before this call.
    const RefreshApplied applied = ApplyRefresh(rows, std::move(result), request.sort, true);
    EXPECT_EQ(Names(rows), LsA(folder));
    // Only the kept row whose content changed is reported; the two added rows are not in this
    // list.
    EXPECT_EQ(applied.newPictures, std::vector<uint64_t>{bHandle});
    const FileListItem* b = ByName(rows, "b.txt");
    EXPECT_EQ(b->details.size, 10u);
    EXPECT_EQ(b->thumbnail, nullptr);
    EXPECT_EQ(ByName(rows, "0.txt"), rows.front().get()) << "sorted again";
    // Positions change when rows come, go and are sorted again, while a kept row keeps its handle.
    // That is why the focus is remembered as a handle and not as an index.
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r->handle == focused; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ((*it)->Name(), "d.txt");
    const FillTotals totals = SumRowTotals(rows);
    EXPECT_EQ(totals.count, 4u);
    // In row order: 0.txt has 1 byte, b.txt 10, d.txt 1 and e.txt 5, which makes 17.
    EXPECT_EQ(totals.totalSize, 1u + 10u + 1u + 5u);

    // Only rows named by events are read again; after lost events every kept row is.
    WriteFile(folder / "d.txt", "22");
    // The old snapshot still lists a.txt and c.txt and lacks 0.txt and e.txt, so reusing it would
    // report those changes a second time.
    refresh.shown = Keys(rows);
    refresh.changed = {};
    fill.StartRefresh(refresh);
    result = sink.WaitRefresh();
    EXPECT_TRUE(result.updated.empty());
    // The snapshot can be used again because the last result changed nothing and was not applied.
    refresh.changed.all = true;
    fill.StartRefresh(refresh);
    result = sink.WaitRefresh();
    EXPECT_EQ(result.updated.size(), 4u);
    ApplyRefresh(rows, std::move(result), request.sort, true);
    EXPECT_EQ(ByName(rows, "d.txt")->details.size, 2u);

    // The shown folder deleted: the refresh says so and the rows go.
    fs::remove_all(folder);
    fill.StartRefresh(refresh);
    result = sink.WaitRefresh();
    EXPECT_TRUE(result.folderGone);
    ApplyRefresh(rows, std::move(result), request.sort, true);
    EXPECT_TRUE(rows.empty());
    fill.Close();
}

TEST(FileListRefreshTest, DiffIsByIdentityAndHonoursStop) {
    // 100,000 shown rows compared with a listing of the same plus two: a hash, not a scan per row.
    std::vector<RefreshRowKey> shown;
    std::vector<std::unique_ptr<FileListItem>> fresh;
    // Every thousandth name (0, 1000, up to 99000) is left out of the fresh listing, which gives
    // the 100 removed rows. Handles start at 1.
    for (int i = 0; i < 100000; ++i) {
        const std::string name = "f" + std::to_string(i);
        auto item = std::make_unique<FileListItem>();
        item->relative = *ShellId::Child(name);
        item->details.detailsRead = true;
        // The identity has to be read before the item is moved into the fresh list.
        shown.push_back({uint64_t(i + 1), RowIdentity(*item)});
        if (i % 1000 != 0) fresh.push_back(std::move(item));
    }
    for (const char* n : {"new1", "new2"}) {
        auto item = std::make_unique<FileListItem>();
        item->relative = *ShellId::Child(n);
        item->details.detailsRead = true;
        fresh.push_back(std::move(item));
    }
    FolderChangeSet none;
    const RefreshResult r = DiffFolderRows(shown, std::move(fresh), none, {});
    EXPECT_EQ(r.removed.size(), 100u);
    EXPECT_EQ(r.added.size(), 2u);
    EXPECT_TRUE(r.updated.empty());

    std::stop_source stop;
    stop.request_stop();
    std::vector<std::unique_ptr<FileListItem>> one;
    one.push_back(std::make_unique<FileListItem>());
    // The 100,000 shown keys are still there and the fresh list holds one unnamed item, so a
    // comparison that ran to its end would report removals. Empty lists therefore show that the
    // stop request was honoured.
    const RefreshResult stopped = DiffFolderRows(shown, std::move(one), none, stop.get_token());
    EXPECT_TRUE(stopped.removed.empty() && stopped.added.empty());

    FolderChangeSet a, b;
    a.names = {"x"};
    b.names = {"y"};
    a.Merge(std::move(b));
    EXPECT_TRUE(a.Names("x") && a.Names("y") && !a.Names("z"));
    FolderChangeSet all;
    all.all = true;
    // Once `all` has been merged in, Names answers true for any name, even one that neither set
    // listed.
    a.Merge(std::move(all));
    EXPECT_TRUE(a.Names("z"));
}

namespace {

class ChangeLog {
public:
    void Add(FolderChangeSet&& c) {
        std::lock_guard lock(mutex_);
        sets_.push_back(std::move(c));
        cv_.notify_all();
    }
    // Waits until the changes seen hold every name (or `all`); false after ten seconds.
    bool WaitForNames(const std::set<std::string>& names, bool wantAll = false) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 10s, [&] {
            std::set<std::string> seen;
            for (const auto& s : sets_) {
                // A set marked `all` carries no certain list of names, so it satisfies any wait.
                if (s.all) return true;
                seen.insert(s.names.begin(), s.names.end());
            }
            // Without this line a wait for `all` with no names would succeed at once, since an
            // empty range is included in every other.
            if (wantAll) return false;
            // The names are pooled over all sets, because one burst may be split between several.
            // std::includes needs sorted input, which std::set provides.
            return std::includes(seen.begin(), seen.end(), names.begin(), names.end());
        });
    }
    size_t Count() {
        std::lock_guard lock(mutex_);
        return sets_.size();
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        sets_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<FolderChangeSet> sets_;
};

}  // namespace

TEST(FolderChangeWatchTest, BurstsCoalesceAndOldFoldersAreDropped) {
    ScratchDir dir;
    fs::create_directory(dir / "one");
    fs::create_directory(dir / "two");
    // The callback holds a reference to the log, so the log is declared first and outlives the
    // watch.
    ChangeLog log;
    CFolderChangeWatch watch([&](FolderChangeSet&& c) { log.Add(std::move(c)); });
    ASSERT_TRUE(watch.Ok());
    ASSERT_TRUE(watch.SetFolders({dir / "one"}));

    // An editor's save: a temporary file renamed over the document.
    WriteFile(dir / "one" / "doc.txt", "v1");
    WriteFile(dir / "one" / ".doc.tmp", "v2");
    fs::rename(dir / "one" / ".doc.tmp", dir / "one" / "doc.txt");
    ASSERT_TRUE(log.WaitForNames({"doc.txt", ".doc.tmp"}));

    // 2,000 creations in a burst arrive in a few change sets, not one per file.
    log.Clear();
    std::set<std::string> made;
    for (int i = 0; i < 2000; ++i) {
        const std::string n = "burst" + std::to_string(i);
        WriteFile(dir / "one" / n, "");
        made.insert(n);
    }
    ASSERT_TRUE(log.WaitForNames(made));
    // At most 20 sets for 2,000 files means 100 or more files per set on average. The margin
    // leaves room for slow machines and for late events of the save above.
    EXPECT_LE(log.Count(), 20u);

    // Another folder shown: the first one's events no longer count.
    log.Clear();
    ASSERT_TRUE(watch.SetFolders({dir / "two"}));
    WriteFile(dir / "one" / "ignored.txt", "");
    WriteFile(dir / "two" / "seen.txt", "");
    ASSERT_TRUE(log.WaitForNames({"seen.txt"}));
    log.Clear();
    // The shown folder deleted: every row counts.
    fs::remove_all(dir / "two");
    EXPECT_TRUE(log.WaitForNames({}, true));
    EXPECT_FALSE(watch.SetFolders({dir / "missing"}));
}

class RowJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto table = std::make_shared<OpeningPatternTable>();
        table->entries = {{"*.JPG", img::kTypeJpeg}, {"*.PNG", img::kTypePng}};
        // The table is shared by the whole process, so TearDown withdraws it again before other
        // tests run.
        PublishOpeningPatternTable(table);
    }
    void TearDown() override { PublishOpeningPatternTable(nullptr); }
    ScratchDir dir_;
};

TEST_F(RowJobsTest, PicturesGetThumbnailsOtherFilesNameTheirIcon) {
    if (!test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    ASSERT_EQ(RunProcess({"/usr/bin/convert", "-size", "400x300", "xc:red", (dir_ / "p.jpg").string()}), 0);
    WriteFile(dir_ / "notes.txt", "plain text\n");
    WriteFile(dir_ / "app.desktop", "[Desktop Entry]\nType=Application\nName=X\nIcon=accessories-calculator\n");
    WriteFile(dir_ / "broken.jpg", "not a picture at all");
    // Opening a FIFO for reading blocks until a writer appears. If the row job opened it, this
    // test would hang instead of failing.
    ASSERT_EQ(mkfifo((dir_ / "x.jpg").c_str(), 0600), 0);

    auto make = [&](const char* name, bool folder = false) {
        ItemImageRequest r;
        r.handle = 7;
        r.path = dir_ / name;
        r.name = name;
        r.isFolder = folder;
        return MakeItemImage(r, nullptr);
    };
    const ItemImageResult picture = make("p.jpg");
    ASSERT_NE(picture.thumbnail, nullptr);
    EXPECT_EQ(picture.handle, 7u);
    // The shape is kept: 300 * 181 / 400 = 135.75, rounded to 136. The size of the picture itself
    // is reported separately as 400 by 300.
    EXPECT_EQ(picture.thumbSize, (PictureSize{181, 136}));
    EXPECT_EQ(picture.pictureSize, (PictureSize{400, 300}));
    EXPECT_TRUE(picture.pictureSizeRead);

    struct Row {
        const char* name;
        bool folder;
        const char* icon;
    };
    const Row rows[] = {
        {"app.desktop", false, "accessories-calculator"},
        {"notes.txt", false, "text-plain"},
        {"some folder", true, "folder"},
        {"x.jpg", false, nullptr},       // a FIFO: never opened, still an icon
        {"broken.jpg", false, nullptr},  // a picture that does not decode
    };
    for (const Row& row : rows) {
        // "some folder" is never created on disk; its icon follows from the isFolder flag alone.
        const ItemImageResult r = make(row.name, row.folder);
        EXPECT_EQ(r.thumbnail, nullptr) << row.name;
        EXPECT_FALSE(r.iconName.empty()) << row.name;
        // A null icon means the exact name is left open and any non-empty one will do.
        if (row.icon) {
            EXPECT_EQ(r.iconName, row.icon) << row.name;
        }
        // An icon is no picture: its size stays unknown.
        EXPECT_EQ(r.pictureSize, (PictureSize{})) << row.name;
    }
}

TEST_F(RowJobsTest, TotalsReadDetailsAndPictureSizes) {
    if (!test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    ASSERT_EQ(RunProcess({"/usr/bin/convert", "-size", "64x32", "xc:blue", (dir_ / "p.png").string()}), 0);
    WriteFile(dir_ / "t.txt", "12345");
    ShellNamespace ns(NamespaceRoots{dir_.Path().string(), dir_.Path().string(), {}});
    auto folder = ns.Bind(*ns.Parse(dir_.Path().string()));
    ASSERT_NE(folder, nullptr);
    std::vector<TotalsRequestRow> request;
    for (const char* n : {"p.png", "t.txt"}) {
        TotalsRequestRow r;
        // Read before the push, so the handles are 1 and 2.
        r.handle = request.size() + 1;
        r.ref = {folder, *ShellId::Child(n)};
        r.needDetails = true;
        r.needPictureSize = true;
        r.path = dir_ / n;
        request.push_back(r);
    }
    const auto rows = ReadRowTotals(request, nullptr);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].pictureSize, (PictureSize{64, 32}));
    EXPECT_TRUE(rows[1].details.detailsRead);
    EXPECT_EQ(rows[1].details.size, 5u);
    EXPECT_EQ(rows[1].pictureSize, (PictureSize{}));
    // The size was looked for and there is none. The flag tells this apart from a row whose
    // picture size has not been read yet, as both have an empty size.
    EXPECT_TRUE(rows[1].pictureSizeRead);
    std::atomic<bool> stop{false};
    EXPECT_TRUE(ReadRowTotals(request, &stop).empty());
}
