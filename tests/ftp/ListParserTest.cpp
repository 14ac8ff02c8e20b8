#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <limits>

#include "ftp/FtpDataSocket.h"
#include "ftp/ListParser.h"
#include "tests/support/TestSupport.h"

namespace orv::ftp {
namespace {

int64_t Utc(int y, int mon, int d, int h = 0, int mi = 0, int s = 0) {
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return static_cast<int64_t>(timegm(&tm));
}

// The listings below are read on 2024-06-20 12:00 UTC.
const ListClock kClock = ListClock::At(Utc(2024, 6, 20, 12));

struct LineCase {
    const char* what;  // the server or quirk the row covers
    std::string line;
    int result;
    std::string name;
    int folder, file;
    int sizeKnown;
    uint64_t size;
    int timeKnown;
    int64_t time;
};

TEST(ListParser, GeneralParserTable) {
    const uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const LineCase rows[] = {
        {"unix folder with year", "drwxr-xr-x  3 anna  staff  512 Apr  9  2004 docs", 1, "docs", 1, 0, 1, 512, 1,
         Utc(2004, 4, 9)},
        {"unix file, clock reading, inner space", "-rw-r--r--  1 anna  staff  2048 Jun 14 08:15 notes 2.txt", 1,
         "notes 2.txt", 0, 1, 1, 2048, 1, Utc(2024, 6, 14, 8, 15)},
        {"clock reading of a later month: last year", "-rw-r--r--  1 anna  staff  1 Dec 25 9:05 xmas", 1, "xmas", 0, 1,
         1, 1, 1, Utc(2023, 12, 25, 9, 5)},
        {"symlink: neither folder nor file, target cut off",
         "lrwxrwxrwx  1 anna  staff  9 Feb  2  2005 latest -> docs/current", 1, "latest", 0, 0, 1, 9, 1,
         Utc(2005, 2, 2)},
        {"name with a leading space: one space after the year",
         "-rw-r--r-- 1 u g 5 Jan  1  2020  one leading space.txt", 1, " one leading space.txt", 0, 1, 1, 5, 1,
         Utc(2020, 1, 1)},
        {"name with leading spaces after a clock reading", "-rw-r--r-- 1 u g 5 Jun 14 08:15    three", 1, "   three", 0,
         1, 1, 5, 1, Utc(2024, 6, 14, 8, 15)},
        {"netware rights, three extra spaces", "d [RWCEAFMS] anna  512 Oct  3 11:20    shared", 1, "shared", 1, 0, 1,
         512, 1, Utc(2023, 10, 3, 11, 20)},
        {"last number before the month is the size", "-rw-r--r--  1 anna  staff  100 200 Jul  7  2001 x", 1, "x", 0, 1,
         1, 200, 1, Utc(2001, 7, 7)},
        {"'folder' column variant", "drwxrwxr-x  folder  4 Aug  1  1999 tools", 1, "tools", 1, 0, 1, 4, 1,
         Utc(1999, 8, 1)},
        {"vsftpd numeric ids", "-rw-r--r--    1 0        0               6 Dec 13  2023 f1.txt", 1, "f1.txt", 0, 1, 1,
         6, 1, Utc(2023, 12, 13)},
        {"pyftpdlib", "-rw-r--r--   1 root     root         3000000000 Jan 01  2020 big.iso", 1, "big.iso", 0, 1, 1,
         3000000000ULL, 1, Utc(2020, 1, 1)},
        {"size beyond 2^64 saturates", "-rw-r--r-- 1 u g 99999999999999999999999 Jan 1 2020 huge", 1, "huge", 0, 1, 1,
         kMax, 1, Utc(2020, 1, 1)},
        {"year field that is no number: no time", "-rw-r--r-- 1 u g 5 Jan 1 20x0 odd", 1, "odd", 0, 1, 1, 5, 0, 0},
        {"block device", "brw-rw----  1 root disk 8, 0 Jan  1  2020 sda", 1, "sda", 0, 0, 1, 0, 1, Utc(2020, 1, 1)},
        {"unix line that ends early", "drwxr-xr-x 3 anna staff 512 Apr", 0, "", 0, 0, 0, 0, 0, 0},
        {"unix line with a short time field", "drwxr-xr-x 3 anna staff 512 Apr 9 04 x", 0, "", 0, 0, 0, 0, 0, 0},
        {"eplf file", "+r,s4096,\treport.pdf", 1, "report.pdf", 0, 1, 1, 4096, 0, 0},
        {"eplf folder with time", "+i8388621.48594,m1000000000,/,\tpics", 1, "pics", 1, 0, 0, 0, 1, 1000000000},
        {"eplf without a tab", "+r,s4096,", 0, "", 0, 0, 0, 0, 0, 0},
        {"vms folder", "BACKUP.DIR;1   3  12-MAR-2001 09:30 [USER] (RWE,RWE,,)", 1, "BACKUP", 1, 0, 0, 0, 1,
         Utc(2001, 3, 12, 9, 30)},
        {"vms file", "README.TXT;4  2  11-APR-1999 10:00 [USER] (RWED,RWED,,)", 1, "README.TXT", 0, 1, 0, 0, 1,
         Utc(1999, 4, 11, 10)},
        {"vms line cut short", "README.TXT;4  2  11-APR-1999", 0, "", 0, 0, 0, 0, 0, 0},
        {"dos folder PM", "11-05-03  10:45PM  <DIR>  archive", 1, "archive", 1, 0, 0, 0, 1, Utc(2003, 11, 5, 22, 45)},
        {"dos file 12 AM", "03-01-04  12:10AM  4096 a.txt", 1, "a.txt", 0, 1, 1, 4096, 1, Utc(2004, 3, 1, 0, 10)},
        {"dos 12 PM stays noon", "03-01-04  12:10PM  1 noon.txt", 1, "noon.txt", 0, 1, 1, 1, 1,
         Utc(2004, 3, 1, 12, 10)},
        {"dos 24-hour clock is left to the fallback", "11-05-03  22:45  <DIR>  archive", 0, "", 0, 0, 0, 0, 0, 0},
        {"total line", "total 14", 0, "", 0, 0, 0, 0, 0, 0},
        {"heading", "Directory of /pub", 0, "", 0, 0, 0, 0, 0, 0},
        {"one byte", "d", 0, "", 0, 0, 0, 0, 0, 0},
    };
    for (const LineCase& r : rows) {
        ListLineInfo info;
        const int result = ParseListLine(info, r.line.data(), r.line.size(), kClock);
        ASSERT_EQ(result, r.result) << r.what;
        if (!result) continue;
        EXPECT_EQ(std::string(info.name, info.nameLength), r.name) << r.what;
        EXPECT_EQ(info.mayBeFolder, r.folder) << r.what;
        EXPECT_EQ(info.mayBeFile, r.file) << r.what;
        EXPECT_EQ(info.sizeKnown != 0, r.sizeKnown != 0) << r.what;
        if (r.sizeKnown) {
            EXPECT_EQ(info.size, r.size) << r.what;
        }
        EXPECT_EQ(info.timeKnown != 0, r.timeKnown != 0) << r.what;
        if (r.timeKnown) {
            EXPECT_EQ(info.time, r.time) << r.what;
        }
    }
}

TEST(ListParser, SymbolicLinksKeepTheirTarget) {
    struct Row {
        const char* line;
        const char* name;
        const char* target;
    };
    const Row rows[] = {
        {"lrwxrwxrwx  1 anna  staff  9 Feb  2  2005 latest -> docs/current", "latest", "docs/current"},
        {"lrwxrwxrwx 1 0 0 4 Jan 01 2020 to dir -> sub dir", "to dir", "sub dir"},  // spaces on both sides
        {"lrwxrwxrwx 1 0 0 4 Jan 01 2020 odd ->", "odd ->", ""},                    // no target given
    };
    for (const Row& r : rows) {
        ListLineInfo info;
        ASSERT_EQ(ParseListLine(info, r.line, std::strlen(r.line), kClock), 1) << r.line;
        EXPECT_EQ(info.isLink, 1) << r.line;
        EXPECT_EQ(std::string(info.name, info.nameLength), r.name) << r.line;
        EXPECT_EQ(std::string(info.linkTarget ? info.linkTarget : "", info.linkTargetLength), r.target) << r.line;
    }
    // Through the listing: a link is its own kind, never a plain file.
    FtpDataSocket s(LIST_FORMAT_NONE, kClock);
    const std::string text = std::string(rows[0].line) + "\r\n";
    s.Append(text.data(), text.size());
    s.ParseListing();
    const RemoteItemList items = s.TakeItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].isLink, 1);
    EXPECT_EQ(items[0].isFolder, 0);
    EXPECT_EQ(items[0].isRetrievable, 0);
    EXPECT_EQ(items[0].linkTarget, "docs/current");
}

TEST(ListParser, HelperFunctions) {
    bool ok = true;
    EXPECT_EQ(ParseDecimal("0042", 4), 42u);
    EXPECT_EQ(ParseDecimal("4a2", 3, &ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ParseDecimal("18446744073709551615", 20, &ok), std::numeric_limits<uint64_t>::max());
    EXPECT_TRUE(ok);
    EXPECT_EQ(ParseDecimal("18446744073709551616", 20), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(ParseMonthName("Dec", 3), 11);
    EXPECT_EQ(ParseMonthName("DEC", 3), 11);
    EXPECT_EQ(ParseMonthName("dEc", 3), 11);
    EXPECT_EQ(ParseMonthName("jan", 3), 0);
    EXPECT_EQ(ParseMonthName("June", 4), -1);
    EXPECT_EQ(ParseMonthName("xyz", 3), -1);
    EXPECT_EQ(IsNumberTail("x123"), 1);  // the first character is not examined
    EXPECT_EQ(IsNumberTail("1"), 1);
    EXPECT_EQ(IsNumberTail(""), 0);
    EXPECT_EQ(IsNumberTail("12a"), 0);
    std::string f;
    EXPECT_EQ(GetListField(f, "a  b c", 1, ' '), 1);
    EXPECT_EQ(f, "b");
    EXPECT_EQ(GetListField(f, " lead", 0, ' '), 1);
    EXPECT_EQ(f, "");  // a leading separator makes field 0 empty
    EXPECT_EQ(GetListField(f, "a b", 2, ' '), 0);
    EXPECT_EQ(f, "");
    EXPECT_EQ(GetListFieldRest(f, "10:00  1  my  file", 2, ' '), 1);
    EXPECT_EQ(f, "my  file");
    // The year guess: a date up to 350 days back is this year or last.
    EXPECT_EQ(GuessYearTime(5, 14, kClock), Utc(2024, 6, 14));
    EXPECT_EQ(GuessYearTime(6, 15, kClock), Utc(2023, 7, 15));  // 341 days back
    EXPECT_EQ(GuessYearTime(6, 1, kClock), Utc(2024, 7, 1));    // 355 days back would be too far
    EXPECT_EQ(GuessYearTime(5, 25, kClock), Utc(2024, 6, 25));  // a few days ahead: this year
}

TEST(ListParser, CalendarArithmeticMatchesTheCLibrary) {
    // Every 3rd day over four centuries, leap days and century years included.
    for (int64_t t = Utc(1801, 1, 1); t < Utc(2401, 1, 1); t += 3 * 86400) {
        const time_t tt = static_cast<time_t>(t);
        struct tm tm {};
        gmtime_r(&tt, &tm);
        ASSERT_EQ(CalendarToSeconds(tm.tm_year + 1900, tm.tm_mon, tm.tm_mday), t)
            << tm.tm_year + 1900 << "-" << tm.tm_mon + 1 << "-" << tm.tm_mday;
    }
    EXPECT_EQ(CalendarToSeconds(2024, 1, 29), Utc(2024, 2, 29));
    EXPECT_EQ(CalendarToSeconds(2023, 0, 32), Utc(2023, 2, 1));  // days past the month's end count on
    // Year 0 and absurd years do not overflow.
    CalendarToSeconds(0, 0, 1);
    CalendarToSeconds(100000000, 11, 100000000);
}

TEST(ListParser, DosFallbackParser) {
    orv::test::ScopedEnv tz("TZ", std::string("UTC"));
    tzset();
    struct Row {
        const char* line;
        int result;
        const char* name;
        int folder;
        uint64_t size;
        int64_t time;
    };
    const Row rows[] = {
        {"11-05-03  22:45  <DIR>  archive", 1, "archive", 1, 0, Utc(2003, 11, 5, 22, 45)},
        {"11-05-03  12:30PM  100 a.txt", 1, "a.txt", 0, 100, Utc(2003, 11, 5, 12, 30)},
        {"11-05-03  12:30AM  100 b.txt", 1, "b.txt", 0, 100, Utc(2003, 11, 5, 0, 30)},
        {"11-05-03  09:15:30AM  7 sec.txt", 1, "sec.txt", 0, 7, Utc(2003, 11, 5, 9, 15, 30)},
        {"11-05-99  10:00  3000000000  my file.iso", 1, "my file.iso", 0, 3000000000ULL, Utc(1999, 11, 5, 10)},
        {"11-05-03  10:00  DIR  iisdir", 1, "iisdir", 1, 0, Utc(2003, 11, 5, 10)},
        // A four-digit year is not trusted: the entry stays, without a time.
        {"02-28-2003  10:00  55 four.txt", 1, "four.txt", 0, 55, 0},
        {"11-05-03  10:45PM  <DIR>  ..", 0, "", 0, 0, 0},
        {"no date in this line", 0, "", 0, 0, 0},
        {"11-05  10:00  1 x", 0, "", 0, 0, 0},  // a date without its second "-"
        {"", 0, "", 0, 0, 0},
    };
    for (const Row& r : rows) {
        RemoteItem item;
        const std::string line = r.line;
        ASSERT_EQ(ParseDosListLine(item, line.data(), line.size()), r.result) << r.line;
        if (!r.result) continue;
        EXPECT_EQ(item.name, r.name) << r.line;
        EXPECT_EQ(item.isFolder, r.folder) << r.line;
        EXPECT_EQ(item.size, r.size) << r.line;
        EXPECT_EQ(item.modified, r.time) << r.line;
        EXPECT_EQ(item.isRetrievable, 0) << r.line;
    }
}

std::vector<std::string> Names(FtpDataSocket& s) {
    s.ParseListing();
    std::vector<std::string> names;
    for (const RemoteItem& item : s.TakeItems()) names.push_back(item.name);
    return names;
}

TEST(ListParser, ListingSplitsLinesAndKeepsTheLastOne) {
    // LF-only lines, a CR LF line, and a last line without any line end.
    FtpDataSocket s(LIST_FORMAT_NONE, kClock);
    const std::string text =
        "total 3\n-rw-r--r-- 1 u g 1 Jan  1  2020 a\r\n-rw-r--r-- 1 u g 2 Jan  1  2020 b\n-rw-r--r-- 1 u g 3 Jan  1  "
        "2020 c";
    // Delivered in pieces cut inside lines, as a data connection does.
    for (size_t i = 0; i < text.size(); i += 7) s.Append(text.data() + i, std::min<size_t>(7, text.size() - i));
    EXPECT_EQ(Names(s), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s.ListFormat(), LIST_FORMAT_GENERAL);
}

// Servers list names as they are: an LF inside a name is no line end, in a listing whose lines
// end in CR LF or in LF alone, however the bytes arrive. A name holding a NUL is no entry, but it
// is kept aside for a walk to name.
TEST(ListParser, AnLfInANameStaysInTheName) {
    const auto line = [](const std::string& name) { return "-rw-r--r-- 1 u g 1 Jan  1  2020 " + name; };
    const std::string nul("x\0y", 3);
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> names;
    } rows[] = {
        {"CR LF lines",
         line("a") + "\r\n" + line("two\nlines") + "\r\n" + line("z") + "\r\n",
         {"a", "two\nlines", "z"}},
        {"LF lines", line("a") + "\n" + line("two\nlines") + "\n" + line("z") + "\n", {"a", "two\nlines", "z"}},
        {"first and last, no end", line("\nlead") + "\r\n" + line("trail\n\nx"), {"\nlead", "trail\n\nx"}},
        {"an LF at the name's end", line("end\n") + "\r\n" + line("b") + "\r\n", {"end\n", "b"}},
        {"a NUL", line("a") + "\r\n" + line(nul) + "\r\n", {"a"}},
    };
    for (const auto& row : rows) {
        for (size_t piece : {size_t(1), size_t(5), row.text.size()}) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(piece));
            FtpDataSocket s(LIST_FORMAT_NONE, kClock);
            for (size_t i = 0; i < row.text.size(); i += piece)
                ASSERT_TRUE(s.Append(row.text.data() + i, std::min(piece, row.text.size() - i)));
            EXPECT_EQ(Names(s), row.names);
            if (row.text.find(nul) != std::string::npos) EXPECT_EQ(s.TakeNulNames(), std::vector<std::string>{nul});
        }
    }
}

TEST(ListParser, ListingFormatIsLearnedAndSticky) {
    // General lines first: a later 24-hour DOS line is not tried with the DOS parser.
    FtpDataSocket general(LIST_FORMAT_NONE, kClock);
    const std::string mixed = "-rw-r--r-- 1 u g 1 Jan  1  2020 a\r\n11-05-03  22:45  <DIR>  archive\r\n";
    general.Append(mixed.data(), mixed.size());
    EXPECT_EQ(Names(general), std::vector<std::string>{"a"});
    // An IIS server: the general parser refuses its lines, the DOS parser takes them.
    FtpDataSocket iis(LIST_FORMAT_NONE, kClock);
    const std::string dos = "11-05-03  22:45  <DIR>  archive\r\n11-05-03  10:45  12  notes.txt\r\n";
    iis.Append(dos.data(), dos.size());
    EXPECT_EQ(Names(iis), (std::vector<std::string>{"archive", "notes.txt"}));
    EXPECT_EQ(iis.ListFormat(), LIST_FORMAT_DOS);
    // A server known to speak the general format drops lines only the DOS parser reads.
    FtpDataSocket known(LIST_FORMAT_GENERAL, kClock);
    known.Append(dos.data(), dos.size());
    EXPECT_TRUE(Names(known).empty());
}

TEST(ListParser, HostileNamesAndLines) {
    FtpDataSocket s(LIST_FORMAT_NONE, kClock);
    std::string text;
    const auto add = [&text](const std::string& name) { text += "-rw-r--r-- 1 u g 1 Jan  1  2020 " + name + "\r\n"; };
    add(".");
    add("..");
    add("../etc/passwd");
    add("a/b");
    add(std::string("nul\0name", 8));
    add("ctl\x01\x1b[31m");                    // control bytes are legal in a name here
    add("bad\xff\xfeutf8");                    // bytes kept as received
    add("star*?\"<>|");                        // legal on this system
    add(std::string(65536, 'n'));              // a 64 KiB name
    text += std::string(65536, 'x') + "\r\n";  // a 64 KiB line of nothing
    text += std::string("\0\0\0\r\n", 5);
    text += "+/,\t   spaced\r\n";  // the name is what follows the tab, spaces and all
    s.Append(text.data(), text.size());
    const std::vector<std::string> want = {"ctl\x01\x1b[31m", "bad\xff\xfeutf8", "star*?\"<>|", std::string(65536, 'n'),
                                           "   spaced"};
    EXPECT_EQ(Names(s), want);
    EXPECT_TRUE(IsAcceptableListedName("ok"));
    EXPECT_FALSE(IsAcceptableListedName(""));
}

TEST(ListParser, ListingMemoryStaysUnderItsLimit) {
    // What a listing holds is counted as it grows (entries, their texts, an unfinished line):
    // a refused listing never held more than its limit, however its bytes are shaped.
    constexpr uint64_t kLimit = 1 << 20;
    struct Row {
        const char* what;
        std::string unit;
        size_t units;
        bool fits;
    };
    const Row rows[] = {
        // Short lines make entries far larger than their text: 2 MiB of these is refused.
        {"tiny entries", "+r,\tx\r\n", 400000, false},
        {"one endless line", std::string(4096, 'z'), 512, false},
        {"long names", "-rw-r--r-- 1 u g 1 Jan  1  2020 " + std::string(3000, 'n') + "\r\n", 400, false},
        {"a listing that fits", "-rw-r--r-- 1 u g 1 Jan  1  2020 name.txt\r\n", 2000, true},
    };
    for (const Row& r : rows) {
        FtpDataSocket s(LIST_FORMAT_NONE, kClock, kLimit);
        std::string stream;
        for (size_t i = 0; i < r.units; ++i) stream += r.unit;
        bool accepted = true;
        for (size_t i = 0; i < stream.size() && accepted; i += 65536)
            accepted = s.Append(stream.data() + i, std::min<size_t>(65536, stream.size() - i));
        EXPECT_EQ(accepted, r.fits) << r.what;
        EXPECT_EQ(s.IsRefused(), !r.fits) << r.what;
        EXPECT_LE(s.PeakHeldBytes(), kLimit) << r.what;
        s.ParseListing();
        EXPECT_EQ(s.TakeItems().size(), r.fits ? r.units : 0u) << r.what;
    }
}

}  // namespace
}  // namespace orv::ftp
