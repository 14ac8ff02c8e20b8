// The entry record's small routines: folder offsets, long names, date texts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "archives/ArchiveEntry.h"
#include "tests/support/TestSupport.h"

using namespace orv::archives;

TEST(ArchiveEntry, FolderLengthAndLongNames) {
    struct Case {
        const char* name;
        uint16_t folderLength;
        bool isLong;
    };
    const Case cases[] = {
        {"docs\\readme.txt", 4, false},
        {"README", 0, false},
        {"a\\b\\longfilename.txt", 3, true},  // 12 characters before the dot
        {"a.html", 0, true},                  // a dot and four characters
        {"a.b.c", 0, true},                   // a second dot
        {"ABCDEFGHIJKL", 0, true},            // 12 characters, no dot
        {"ABCDEFGHIJK", 0, false},
        {"\\root.txt", 0, false},  // a backslash at offset 0 gives 0
    };
    for (const Case& c : cases) {
        ZIPINFO e;
        e.name = c.name;
        // folderLength is the index of the last backslash, so it counts the folder text without
        // its separator: 4 for "docs\readme.txt", 3 for "a\b\longfilename.txt". A 0 covers both a
        // name without a folder and one whose only backslash comes first.
        SetEntryNameOffset(e);
        MarkLongEntryName(e);
        EXPECT_EQ(e.folderLength, c.folderLength) << c.name;
        EXPECT_EQ((e.attributes & kAttrLongName) != 0, c.isLong) << c.name;
    }
}

TEST(ArchiveEntry, DateTextsRoundTrip) {
    // The short form prints the year minus 1900, so 2012 gives 112 and takes three digits. Month
    // and hour are padded with a blank, day and minute with a zero.
    EXPECT_EQ(FormatEntryDateShortYear(2012, 3, 5, 9, 7), " 3/05/112  9:07");
    // Widths and padding as printf's "%2u/%02u/%02u %2u:%02u" gives them, out-of-range DOS fields included.
    EXPECT_EQ(FormatEntryDateShortYear(1905, 12, 31, 23, 59), "12/31/05 23:59");
    EXPECT_EQ(FormatEntryDateShortYear(1980, 10, 1, 0, 0), "10/01/80  0:00");
    // These are the largest values the DOS bit fields hold (year 1980 + 127, month 15, hour 31,
    // minute 63) with day 0; they are printed, not rejected.
    EXPECT_EQ(FormatEntryDateShortYear(2107, 15, 0, 31, 63), "15/00/207 31:63");
    // 1899 - 1900 is -1, which as an unsigned 32-bit number prints as 4294967295.
    EXPECT_EQ(FormatEntryDateShortYear(1899, 1, 2, 3, 4), " 1/02/4294967295  3:04");
    EXPECT_EQ(FormatEntryDateLongYear(2012, 3, 5, 9, 7), "03/05/2012 09:07");
    // DOS date 2011-12-31, time 23:59:58, taken as it is.
    uint32_t dos = (uint32_t((2011 - 1980) << 9 | 12 << 5 | 31) << 16) | (23 << 11 | 59 << 5 | 29);
    EXPECT_EQ(FormatDosDateTime(dos, false), "12/31/111 23:59");
    EXPECT_EQ(FormatDosDateTime(dos, true), "12/31/2011 23:59");

    struct Case {
        const char* text;
        ArchiveDate date;
    };
    const Case cases[] = {
        {" 3/05/112  9:07", {2012, 3, 5, 9, 7, 0}},  {"03/05/12 09:07", {2012, 3, 5, 9, 7, 0}},
        {"1/1/99 0:00", {1999, 1, 1, 0, 0, 0}},      {"1/1/30 0:00", {1930, 1, 1, 0, 0, 0}},
        {"03/05/2012 09:07", {2012, 3, 5, 9, 7, 0}}, {"7/", {0, 7, 0, 0, 0, 0}},
    };
    // Years of three digits count from 1900 (112 is 2012) and four digits stand as written. Of two
    // digits, 12 becomes 2012 but 30 and 99 stay in the 1900s. Fields the text lacks stay 0, as in
    // "7/".
    for (const Case& c : cases) EXPECT_EQ(ParseArchiveDateText(c.text), c.date) << c.text;
}

TEST(ArchiveEntry, StatFileIntoEntry) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "f.txt", "12345");
    struct tm tm {};
    tm.tm_year = 112;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 9;
    tm.tm_min = 7;
    // -1 lets mktime work out daylight saving, so the expected local-time text holds in whatever
    // zone the test runs.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ::utimensat(AT_FDCWD, (dir / "f.txt").c_str(), ts, 0);
    ZIPINFO e;
    // A stale checksum, to show that the call resets it to 0.
    e.crc = 77;
    ASSERT_TRUE(StatFileIntoEntry(dir / "f.txt", e));
    EXPECT_EQ(e.unpackedSize, 5u);
    EXPECT_EQ(e.packedSize, 5u);
    EXPECT_EQ(e.method, kMethodFromFile);
    EXPECT_EQ(e.crc, 0u);
    EXPECT_EQ(e.dateText, " 3/05/112  9:07");
    EXPECT_FALSE(StatFileIntoEntry(dir / "missing", e));
}

TEST(ArchiveEntry, SetCurrentArchiveEntryFinishesTheSummary) {
    orv::test::ScratchDir dir;
    auto archive = dir / "a.zip";
    orv::test::WriteFile(archive, "x");
    // The first time is the access time, the second the modification time; they differ so that
    // archiveTime shows which one was read.
    struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
    struct Case {
        uint64_t packed, unpacked;
        int32_t percent;
    } cases[] = {{0, 0, 0}, {0, 100, 0}, {100, 0, 0}, {25, 100, 75}, {1, 3, 66}, {150, 100, -50}};
    // The percentage is the saved share of the unpacked total, cut toward zero: 1 of 3 saves
    // 66.67, giving 66, and 150 of 100 gives -50. A zero on either side gives 0, unlike
    // EntrySavedPercentage, where a packed size of 0 counts as 100.
    for (const Case& c : cases) {
        ListingContext ctx;
        ctx.listing.totalPacked = c.packed;
        ctx.listing.totalUnpacked = c.unpacked;
        // Leftover values, so that a 0 expected below must have been written by the call.
        ctx.listing.savedPercentage = 12345;
        ctx.listing.flags[0] = 7;
        SetCurrentArchiveEntry(ctx, archive);
        EXPECT_EQ(ctx.listing.savedPercentage, c.percent) << c.packed << "/" << c.unpacked;
        EXPECT_EQ(ctx.listing.flags[0], 0u);
        EXPECT_EQ(ctx.listing.archiveTime, 1234567890);
        EXPECT_EQ(ctx.listing.archivePath, archive.string());
    }
    ListingContext gone;
    SetCurrentArchiveEntry(gone, dir / "gone.zip");
    EXPECT_EQ(gone.listing.archiveTime, 0);
}
