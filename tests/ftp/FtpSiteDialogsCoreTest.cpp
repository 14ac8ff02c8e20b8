// The transfer report's rows and removals, the permission mode text, and the remote find
// dialog's date range and row order.
#include <gtest/gtest.h>

#include "common/ResourceText.h"
#include "ftp/FtpSiteDialogsCore.h"

namespace {

using namespace orv::ftp;

// currentItem is left at its default here; a test that needs a partly done folder sets it
// afterwards.
RemoteFolder Record(const char* source, std::initializer_list<const char*> names, int32_t code) {
    RemoteFolder r;
    r.sourceFolder = source;
    r.reportCode = code;
    for (const char* n : names) {
        RemoteItem item;
        item.name = n;
        r.items.push_back(item);
    }
    return r;
}

// Three records that give five rows: position 0 is only.txt, 1 to 3 are the entries of /data, and
// 4 is the folder without items. The removal table below counts on these positions, so a change
// here shifts its numbers.
RemoteFolderList Chain() {
    RemoteFolderList chain;
    chain.push_back(Record("/pub", {"only.txt"}, 550));
    chain.push_back(Record("/data", {"a", "b", "c"}, REPORT_OPEN_FILE_FAILED));
    chain.push_back(Record("/empty/folder", {}, REPORT_COLLIDE_WITH_FOLDER));
    return chain;
}

// Goes through BuildReportRows, so the tests compare full paths as the report shows them, and a
// record without items appears under its folder's own path.
std::vector<std::string> Names(const RemoteFolderList& chain) {
    std::vector<std::string> out;
    for (const ReportRow& row : BuildReportRows(chain)) out.push_back(row.name);
    return out;
}

TEST(TransferReport, RowsInChainOrderWithTheirReasons) {
    RemoteFolderList chain = Chain();
    chain[1].currentItem = 1;  // "a" was done before the failure
    std::vector<ReportRow> rows = BuildReportRows(chain);
    // Entries before currentItem give no row: 1 from /pub, 2 of the 3 in /data and 1 folder row
    // make 4.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(Names(chain), (std::vector<std::string>{"/pub/only.txt", "/data/b", "/data/c", "/empty/folder"}));
    EXPECT_EQ(rows[0].error, "550");
    // This code shows as a resource text, while the server's 550 above shows as the bare number.
    EXPECT_EQ(rows[1].error, ::LoadResourceText(65152));
    EXPECT_TRUE(rows[3].folder);
}

// The Error column says why in words wherever no refusal of the server does; a user's cancel
// alone is no failure.
TEST(TransferReport, ErrorColumnAndFailedEntries) {
    // 550 and 426 show their number even when a text is there. With 0, 150 and 226 the text is
    // shown, and "Not transferred" stands in when it is empty. A cancel ignores the text it is
    // given.
    const struct {
        int32_t code;
        const char* text;
        std::string shown;
    } rows[] = {
        {550, "", "550"},
        {426, "data connection timed out", "426"},
        {0, "the server closed the connection", "the server closed the connection"},
        {226, "short transfer: 3 of 10 bytes", "short transfer: 3 of 10 bytes"},
        {150, "", "Not transferred"},
        {0, "", "Not transferred"},
        {REPORT_USER_CANCEL, "anything", ::LoadResourceText(65150)},
        {REPORT_COLLIDE_WITH_FOLDER, "", ::LoadResourceText(65149)},
    };
    for (const auto& row : rows) EXPECT_EQ(ReportErrorText(row.code, row.text), row.shown) << row.code << row.text;

    RemoteFolderList cancelled;
    cancelled.push_back(Record("/pub", {"a", "b"}, REPORT_USER_CANCEL));
    cancelled.push_back(Record("/pub/sub", {"c"}, REPORT_USER_CANCEL));
    EXPECT_FALSE(HasFailedEntries(cancelled));
    // The failure goes in front of two cancelled records, so the answer can't come from the last
    // record alone.
    cancelled.insert(cancelled.begin(), Record("/pub", {"x"}, 550));
    EXPECT_TRUE(HasFailedEntries(cancelled));
}

TEST(TransferReport, RemovalTable) {
    struct Case {
        const char* name;
        std::vector<size_t> rowsToRemove;  // positions in BuildReportRows
        std::vector<std::string> left;
        // Counts the records apart from the names: a record that loses its last item must leave
        // the chain, because a record without items stands for a folder row, as /empty/folder
        // does.
        size_t records;
    } cases[] = {
        {"the only entry takes its record", {0}, {"/data/a", "/data/b", "/data/c", "/empty/folder"}, 2},
        {"first entry: the second becomes first", {1}, {"/pub/only.txt", "/data/b", "/data/c", "/empty/folder"}, 3},
        {"two entries of one record", {1, 3}, {"/pub/only.txt", "/data/b", "/empty/folder"}, 3},
        {"middle entry", {2}, {"/pub/only.txt", "/data/a", "/data/c", "/empty/folder"}, 3},
        {"all entries of a record", {1, 2, 3}, {"/pub/only.txt", "/empty/folder"}, 2},
        {"a folder row", {4}, {"/pub/only.txt", "/data/a", "/data/b", "/data/c"}, 2},
        {"everything", {0, 1, 2, 3, 4}, {}, 0},
    };
    for (const Case& c : cases) {
        RemoteFolderList chain = Chain();
        // The rows are all built before anything is removed, so positions refer to the untouched
        // chain. With {1, 3} both "a" and "c" go, and taking out "a" must not make the second
        // removal hit a wrong neighbour.
        std::vector<ReportRow> all = BuildReportRows(chain), chosen;
        for (size_t k : c.rowsToRemove) chosen.push_back(all[k]);
        RemoveReportRows(chain, chosen);
        EXPECT_EQ(Names(chain), c.left) << c.name;
        EXPECT_EQ(chain.size(), c.records) << c.name;
    }
}

TEST(PermissionDialog, ModeTextAndValidation) {
    // Each group of three flags weighs 4, 2 and 1 and gives one digit: true, false, true is 4 + 1
    // = 5.
    const bool defaults[9] = {true, false, true, true, false, true, true, false, true};
    const bool all[9] = {true, true, true, true, true, true, true, true, true};
    const bool readOnly[9] = {true, false, false, true, false, false, true, false, false};
    EXPECT_EQ(PermissionModeText(defaults), "555");
    EXPECT_EQ(PermissionModeText(all), "777");
    EXPECT_EQ(PermissionModeText(readOnly), "444");
    // Three or four octal digits pass. "789" fails on 8 and 9, "77777" on its length, and a
    // trailing line end is refused and not trimmed.
    for (const char* good : {"755", "0644", "1777"}) EXPECT_TRUE(IsValidPermissionMode(good)) << good;
    for (const char* bad : {"", "75", "77777", "7777 x", "789", "75\r\n", "rwx"})
        EXPECT_FALSE(IsValidPermissionMode(bad)) << bad;
}

TEST(FindDialog, DateRangeAndRowOrder) {
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 10 March 2024, 15:30 local time; -1
    // lets mktime find out about daylight saving.
    tm.tm_year = 124, tm.tm_mon = 2, tm.tm_mday = 10, tm.tm_hour = 15, tm.tm_min = 30, tm.tm_isdst = -1;
    const std::time_t first = std::mktime(&tm);
    // The minutes stay at 30, giving 12 March, 09:30.
    tm.tm_mday = 12, tm.tm_hour = 9;
    const std::time_t second = std::mktime(&tm);
    // The range is widened to whole local days: from 00:00:00 on the first to 23:59:59 on the
    // last, which is 23 * 3600 + 59 * 60 + 59 = 86399 seconds into the day.
    auto [from, to] = FindDateRange(true, first, second);
    std::time_t f = std::time_t(from), t = std::time_t(to);
    std::tm a{}, b{};
    localtime_r(&f, &a);
    localtime_r(&t, &b);
    EXPECT_EQ(a.tm_mday, 10);
    EXPECT_EQ(a.tm_hour * 3600 + a.tm_min * 60 + a.tm_sec, 0);
    EXPECT_EQ(b.tm_mday, 12);
    EXPECT_EQ(b.tm_hour * 3600 + b.tm_min * 60 + b.tm_sec, 86399);
    EXPECT_EQ(FindDateRange(false, first, second), std::make_pair(int64_t(0), int64_t(0)));

    // 3000000000 lies above 2147483647, so a comparison through a signed 32-bit int would read it
    // as negative and turn the order round.
    FindRow big{"b.iso", 3000000000ull, "Disc image", 200, "/x"}, small{"A.txt", 2000000000ull, "text", 100, "/y"};
    EXPECT_LT(CompareFindRows(small, big, 1, 1), 0);  // 64-bit sizes
    EXPECT_GT(CompareFindRows(small, big, 1, -1), 0);
    EXPECT_LT(CompareFindRows(small, big, 0, 1), 0);  // names without case
    EXPECT_GT(CompareFindRows(big, small, 3, 1), 0);  // later is greater
    EXPECT_EQ(CompareFindRows(big, small, 4, 1), 0);  // folders all equal
}

}  // namespace
