/*
 * Checks the remote folder list from raw listing to transfer and open requests, without a server.
 * Most tests hand a listing to a model with Show, call Fill to turn it into rows, and only then
 * sort, search or total them. Row numbers mean positions after that step, so selections and hits
 * are given as row indexes. Comparison, stepping, caption and open-target rules are free functions
 * and are checked straight from tables. The last test covers the address box's history, where
 * letter case decides whether two paths are one entry.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/TempFolder.h"
#include "filelist/FileListFill.h"
#include "filelist/HistoryComboList.h"
#include "ftp/RemoteList.h"
#include "tests/support/TestSupport.h"

namespace orv::ftp {
namespace {

// A modified time of 0 stands for "undated": the date span and date range tests rely on that
// default to have such rows ignored.
RemoteItem File(std::string name, uint64_t size, int64_t modified = 0) {
    RemoteItem i;
    i.name = std::move(name);
    i.size = size;
    i.modified = modified;
    return i;
}
// The default size is not zero, because a folder's listed size counts in the model's total but not
// in the selection's file bytes.
RemoteItem Folder(std::string name, uint64_t size = 4096, int64_t modified = 0) {
    RemoteItem i = File(std::move(name), size, modified);
    i.isFolder = 1;
    return i;
}

std::shared_ptr<const RemoteItemList> Listing(std::initializer_list<RemoteItem> items) {
    return std::make_shared<const RemoteItemList>(items);
}

std::vector<std::string> Names(const RemoteListModel& m) {
    std::vector<std::string> names;
    for (size_t r = 0; r < m.RowCount(); ++r) names.push_back(m.Row(r).name);
    return names;
}

// Unsigned 64-bit on purpose: 5 * kGB is 5368709120, which does not fit in 32 bits.
constexpr uint64_t kGB = 1024ull * 1024 * 1024;

TEST(RemoteList, CompareTable) {
    struct Row {
        const char* what;
        RemoteItem a, b;
        int key, direction, want;
    };
    // Direction -1 turns the whole order round, the folder rule included, so a folder then
    // compares after a file. The 5 GB against 1 GB row would catch a cut to 32 bits: 5 GB modulo 4
    // GB leaves 1 GB, and the result would be 0 instead of 1. A key that is not known makes two
    // files equal.
    const Row rows[] = {
        {"folder before file ascending", Folder("z"), File("a", 1), kRemoteKeyName, 1, -1},
        {"folder after file descending", Folder("z"), File("a", 1), kRemoteKeyName, -1, 1},
        {"file against folder", File("a", 1), Folder("z"), kRemoteKeySize, 1, 1},
        {"name without case", File("Apple", 1), File("apple", 2), kRemoteKeyName, 1, 0},
        {"name order", File("b", 1), File("A", 2), kRemoteKeyName, 1, 1},
        {"5 GB after 1 GB", File("x", 5 * kGB), File("y", kGB), kRemoteKeySize, 1, 1},
        {"5 GB after 4 GB + 1 (no 32-bit cut)", File("x", 5 * kGB), File("y", 4 * kGB + 1), kRemoteKeySize, 1, 1},
        {"equal sizes", File("x", 7), File("y", 7), kRemoteKeySize, 1, 0},
        {"size reversed", File("x", 5 * kGB), File("y", kGB), kRemoteKeySize, -1, -1},
        {"later date", File("x", 1, 200), File("y", 1, 100), kRemoteKeyDate, 1, 1},
        {"earlier date reversed", File("x", 1, 100), File("y", 1, 200), kRemoteKeyDate, -1, 1},
        {"unknown key", File("x", 1), File("y", 2), 7, 1, 0},
    };
    // Results are compared exactly, so the function must return -1, 0 or 1 and not just a value of
    // the right sign.
    for (const Row& r : rows) EXPECT_EQ(CompareRemoteItems(r.a, r.b, r.key, r.direction), r.want) << r.what;
}

TEST(RemoteList, ColumnsMapToTheirOwnKeys) {
    // Name, Type, Size, Modified, Attributes: Type and Size must not sort by each other's key.
    const int want[] = {kRemoteKeyName, kRemoteKeyType, kRemoteKeySize, kRemoteKeyDate, -1};
    for (int c = 0; c < kRemoteColumnCount; ++c) {
        EXPECT_EQ(RemoteColumnSortKey(c), want[c]) << c;
        // The last column has no sort key, so the way back from key to column is checked only
        // where a key exists.
        if (want[c] >= 0) {
            EXPECT_EQ(RemoteSortKeyColumn(want[c]), c);
        }
    }
}

TEST(RemoteList, FoldersFirstThenReverse) {
    RemoteListModel m;
    // Scrambled and with mixed case, so the result can come only from the sort: "B" must land
    // between "a" and "c", which a plain byte comparison would not do.
    m.Show("/pub", Listing({File("e.txt", 5), Folder("B"), File("a.txt", 1), Folder("c"), File("d.txt", 4), Folder("a"),
                            File("b.txt", 2), File("c.txt", 3)}));
    m.Fill(nullptr);
    m.Sort(kRemoteKeyName, 1);
    EXPECT_EQ(Names(m), (std::vector<std::string>{"a", "B", "c", "a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
    m.Sort(kRemoteKeyName, -1);
    EXPECT_EQ(Names(m), (std::vector<std::string>{"e.txt", "d.txt", "c.txt", "b.txt", "a.txt", "c", "B", "a"}));
}

TEST(RemoteList, FilterCaptionAndTotals) {
    struct Row {
        const char* filter;
        std::vector<std::string> names;
        const char* caption;
    };
    // The folder stays under each filter, even "*.png", which no file matches. "README" has no dot
    // and must still show for "*.*", which counts as no filter at all and so leaves the caption
    // unmarked.
    const Row rows[] = {
        {"*.txt", {"docs", "a.txt", "B.TXT"}, "Server - /pub [filtered]"},
        {"*.*", {"docs", "a.txt", "B.TXT", "README", "p.jpg"}, "Server - /pub"},
        {"*.png", {"docs"}, "Server - /pub [filtered]"},
    };
    for (const Row& r : rows) {
        RemoteListModel m;
        m.Show("/pub", Listing({Folder("docs", 4096), File("a.txt", 10), File("B.TXT", 20), File("README", 30),
                                File("p.jpg", 40)}));
        // A std::string copy lets the lambda below own its filter text.
        const std::string filter = r.filter;
        m.Fill(IsAllTypesFilter(filter) ? RemoteListModel::FileFilter()
                                        : [filter](const std::string& n) { return MatchesTypeFilter(n, filter); });
        EXPECT_EQ(Names(m), r.names) << r.filter;
        EXPECT_EQ(RemoteListCaption("/pub", r.filter), r.caption);
    }
    // Totals count the folder's listed size; the selection adds files only (but counts folders).
    RemoteListModel m;
    m.Show("/pub", Listing({Folder("docs", 4096), File("a", 5 * kGB), File("b", 1)}));
    m.Fill(nullptr);
    EXPECT_EQ(m.TotalSize(), 4096 + 5 * kGB + 1);
    // Row 99 does not exist and is passed over. Rows 0 and 1 give a count of 2, but only the 5 GB
    // file adds bytes; the folder's 4096 stays out.
    const RemoteSelectionTotals sel = m.SelectionTotals({0, 1, 99});
    EXPECT_EQ(sel.count, 2u);
    EXPECT_EQ(sel.fileBytes, 5 * kGB);
}

TEST(RemoteList, DateSpanSkipsUndatedRows) {
    RemoteListModel m;
    // The undated row comes first; if it were counted, the span would start at 0 instead of 100. A
    // listing with nothing but undated rows has no span.
    m.Show("/", Listing({File("a", 1, 0), File("b", 1, 500), File("c", 1, 100), File("d", 1, 900)}));
    m.Fill(nullptr);
    ASSERT_TRUE(m.DateSpan());
    EXPECT_EQ(*m.DateSpan(), std::make_pair(int64_t(100), int64_t(900)));
    m.Show("/", Listing({File("a", 1, 0)}));
    m.Fill(nullptr);
    EXPECT_FALSE(m.DateSpan());
}

TEST(RemoteList, DateRangeHitsWholeLocalDays) {
    // Day boundaries are local: run in a fixed zone.
    const char* old = getenv("TZ");
    // Copied before setenv, since changing the variable may invalidate the pointer getenv
    // returned.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new zone for its local time conversions.
    tzset();
    const int64_t day = 86400, d0 = 20000 * day;  // a midnight
    RemoteListModel m;
    // The stamps sit one second either side of the window's edges. Two whole days from d0 run up
    // to but not including d0 + 2 * day, so "first" and "late" are in, while "before" and "after"
    // are just out.
    m.Show("/", Listing({File("before", 1, d0 - 1), File("first", 1, d0), File("late", 1, d0 + 2 * day - 1),
                         File("after", 1, d0 + 2 * day), File("undated", 1, 0)}));
    m.Fill(nullptr);
    // From the first day to the second (inclusive), given at any time of those days.
    EXPECT_EQ(m.DateRangeHits(d0 + 3600, d0 + day + 60), (std::vector<size_t>{1, 2}));
    // One moment given as both ends still means its full day. "late" falls on the second day, so
    // only row 1 remains.
    EXPECT_EQ(m.DateRangeHits(d0, d0), (std::vector<size_t>{1}));
    // An unset TZ differs from an empty one, so it is removed again and not set to "". The checks
    // above are EXPECTs, which do not return early, so the zone is put back even when one fails.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(RemoteList, Stepping) {
    struct Row {
        int mode;
        size_t count;
        long start;
        int result;
        long select;
    };
    // Result and select are separate answers. Stepping off either end gives result 0, but a name
    // not in the list or an unknown mode gives result 1 with select -1, so result 1 alone does not
    // promise a usable row.
    const Row rows[] = {
        {1, 0, 0, 0, -1},   // empty list
        {3, 5, -1, 1, 0},   // first
        {4, 5, -1, 1, 4},   // last
        {0, 5, 2, 1, 2},    // the named row
        {1, 5, 2, 1, 3},    // next
        {1, 5, 4, 0, -1},   // next from the last row
        {2, 5, 0, 0, -1},   // previous from row 0
        {2, 5, 3, 1, 2},    // previous
        {0, 5, -1, 1, -1},  // a name not in the list
        {9, 5, 1, 1, -1},   // an unknown mode
    };
    for (const Row& r : rows) {
        const RemoteStep s = StepRemoteList(r.mode, r.count, r.start);
        EXPECT_EQ(s.result, r.result) << r.mode << " " << r.start;
        EXPECT_EQ(s.select, r.select) << r.mode << " " << r.start;
    }
    EXPECT_EQ(RemoteNamePart("/pub/a\\b:c.txt"), "a\\b:c.txt");  // only "/" splits
    RemoteListModel m;
    m.Show("/", Listing({File("x", 1), File("a\\b", 1)}));
    m.Fill(nullptr);
    EXPECT_EQ(m.FindRow("a\\b"), 1);
    EXPECT_EQ(m.FindRow("A\\B"), -1);
}

TEST(RemoteList, SavedListBytes) {
    RemoteListModel m;
    m.Show("/pub", Listing({File("a", 1), File("b", 2)}));
    m.Fill(nullptr);
    // The folder line ends in a tab before its CR LF, and each name has a line of its own; the
    // bytes must match exactly.
    EXPECT_EQ(m.SavedListText(), "/pub\t\r\na\r\nb\r\n");
}

TEST(RemoteList, TransferRecords) {
    RemoteListModel m;
    RemoteItem link = File("link", 5);
    link.isLink = 1;  // the download asks the server for the size of what it leads to
    // Rows are 0 "one", 1 "dir", 2 "two", 3 "..", 4 "three", 5 "link". Row 4 is not selected
    // below, so it must not turn up in the records.
    m.Show("/pub", Listing({File("one", 11, 5), Folder("dir"), File("two", 22), Folder(".."), File("three", 3), link}));
    m.Fill(nullptr);
    std::vector<std::string> skipped;
    // Two files, a link and a folder, selected folder first: the files' record comes first anyway.
    const RemoteFolderList list = m.BuildTransferList({1, 0, 2, 3, 5}, "/home/u/dl", &skipped);
    ASSERT_EQ(list.size(), 2u);
    const RemoteFolder& files = list[0];
    EXPECT_EQ(files.isDownload, 1);
    EXPECT_EQ(files.needsListing, 0);
    EXPECT_EQ(files.isRecursive, 0);
    EXPECT_EQ(files.sourceFolder, "/pub");
    EXPECT_EQ(files.sourceRoot, "/pub");
    EXPECT_EQ(files.targetFolder, "/home/u/dl");
    EXPECT_EQ(files.targetRoot, "/home/u/dl");
    // Within the record the files keep the order of the selection: rows 0, 2, 5.
    ASSERT_EQ(files.items.size(), 3u);
    EXPECT_EQ(files.items[0].name, "one");
    EXPECT_EQ(files.items[0].size, 11u);
    EXPECT_EQ(files.items[0].modified, 5);
    EXPECT_EQ(files.items[0].isLink, 0);
    EXPECT_EQ(files.items[1].name, "two");
    EXPECT_EQ(files.items[2].name, "link");
    EXPECT_EQ(files.items[2].isLink, 1);
    EXPECT_EQ(files.currentItem, 0u);
    // A folder gets its own record with no items; needsListing says its contents have still to be
    // fetched. Its name is joined to both the source and the target, so the tree lands below
    // "/home/u/dl/dir".
    const RemoteFolder& dir = list[1];
    EXPECT_EQ(dir.isDownload, 1);
    EXPECT_EQ(dir.needsListing, 1);
    EXPECT_EQ(dir.isRecursive, 1);
    EXPECT_TRUE(dir.items.empty());
    EXPECT_EQ(dir.sourceFolder, "/pub/dir");
    EXPECT_EQ(dir.sourceRoot, "/pub/dir");
    EXPECT_EQ(dir.targetFolder, "/home/u/dl/dir");
    // A folder named ".." would be written outside the chosen folder: left out.
    EXPECT_EQ(skipped, (std::vector<std::string>{".."}));
}

TEST(RemoteList, OpenDecisionAndTarget) {
    EXPECT_FALSE(ShouldOpenRemoteRow(File("a", 0), true, false, 0));   // size 0
    EXPECT_FALSE(ShouldOpenRemoteRow(Folder("d"), true, false, 0));    // a folder
    EXPECT_FALSE(ShouldOpenRemoteRow(File("a", 5), false, false, 0));  // nothing on show
    // The same 2 MiB file and 1 MiB limit as in the next check; only the second flag differs, so
    // the limit counts only when that flag is set.
    EXPECT_FALSE(ShouldOpenRemoteRow(File("a", 2 << 20), true, true, 1 << 20));
    EXPECT_TRUE(ShouldOpenRemoteRow(File("a", 2 << 20), true, false, 1 << 20));

    const std::filesystem::path root = MakeTempFile("remoteopen").parent_path() / "roots";
    struct Row {
        const char* path;
        const char* name;
        const char* want;  // below root; nullptr: refused
    };
    // Empty and "." parts of the server path drop out, so "//pub//./x" becomes "pub/x". A ".." is
    // refused and not resolved, and the name must be a single path component; a backslash or
    // semicolon is an ordinary character in it.
    const Row rows[] = {
        {"/pub/doc", "a.txt", "Orvix90/pub/doc/a.txt"},
        {"/", "a b ü.txt", "Orvix90/a b ü.txt"},
        {"//pub//./x", "a;b", "Orvix90/pub/x/a;b"},
        {"/pub", "back\\slash", "Orvix90/pub/back\\slash"},
        {"/pub", "..", nullptr},
        {"/pub", ".", nullptr},
        {"/pub", "", nullptr},
        {"/pub", "a/b", nullptr},
        {"/pub/../../etc", "passwd", nullptr},
    };
    for (const Row& r : rows) {
        std::string why;
        const auto t = MakeRemoteOpenTarget(root, r.path, r.name, &why);
        if (!r.want) {
            EXPECT_FALSE(t) << r.path << " " << r.name;
            continue;
        }
        ASSERT_TRUE(t) << r.path << " " << r.name << ": " << why;
        EXPECT_EQ(t->file, root / r.want);
        EXPECT_EQ(t->folder, t->file.parent_path());
    }
    // The explicit length keeps the NUL inside the string; built from the literal alone it would
    // end at "a", which is a valid name.
    const std::string withNul("a\0b", 3);
    EXPECT_FALSE(MakeRemoteOpenTarget(root, "/pub", withNul));
    EXPECT_FALSE(MakeRemoteOpenTarget({}, "/pub", "a"));
}

}  // namespace
}  // namespace orv::ftp

namespace orv {
namespace {

TEST(RemoteList, FtpAddressBoxKeepsCase) {
    // Server paths differ by case: "/Pub" and "/pub" are two items; the folder list's box merges them.
    HistoryComboList ftp("s", "p");
    // Without this call the box folds case, as the second list shows. With it, the third Add
    // matches the first entry exactly and the list stays at two.
    ftp.SetCaseSensitive(true);
    ftp.Add("/pub", {});
    ftp.Add("/Pub", {});
    ftp.Add("/pub", {});
    ASSERT_EQ(ftp.Items().size(), 2u);
    EXPECT_EQ(ftp.Items()[0].text, "/pub");
    EXPECT_EQ(ftp.Items()[1].text, "/Pub");
    HistoryComboList local("s", "p");
    local.Add("/pub", {});
    local.Add("/Pub", {});
    EXPECT_EQ(local.Items().size(), 1u);
}

}  // namespace
}  // namespace orv
