// dBASE tables written by shapelib's dbfcreate/dbfadd at test time: the values we list equal what
// dbfdump prints, the list is built per record on demand, and damaged tables are refused.
#include <gtest/gtest.h>

#include <sstream>

#include "common/LocaleDates.h"
#include "preview/DbaseTable.h"
#include "tests/platform/PeFixtures.h"

using namespace orv::preview;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Strips spaces from both ends and leaves tabs alone, so the tab that starts a listed field line
// survives. A string of nothing but spaces is already emptied by the first erase.
std::string Trim(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    // With no other character left, find_last_not_of gives npos; adding 1 wraps it to 0, which is
    // a valid position even in an empty string.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Gives each test a fresh table of three records with a 10-character name, a whole number 5 wide
// and a number 8 wide with 2 decimals. With the deletion mark in front, a record takes 1 + 10 + 5
// + 8 = 24 bytes.
class DbaseFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orv::test::HaveTool("/usr/bin/dbfcreate") || !orv::test::HaveTool("/usr/bin/dbfdump"))
            ORV_SKIP_MISSING() << "shapelib tools missing";
        path_ = dir_ / "t.dbf";
        orv::test::RunOk({"/usr/bin/dbfcreate", path_.string(), "-s", "name", "10", "-n", "count", "5", "0", "-n",
                          "price", "8", "2"});
        for (auto [n, c, p] :
             {std::tuple{"Ann", "3", "1.5"}, std::tuple{"B\xc3\xb6rk", "12", "22.25"}, std::tuple{"Cy", "0", "0"}})
            orv::test::RunOk({"/usr/bin/dbfadd", path_.string(), n, c, p});
        // Read after the last dbfadd, so file_ holds the finished table. Tests patch a copy of it
        // and leave the file on disk as dbfdump should see it.
        file_ = orv::test::ReadFile(path_);
    }
    orv::test::ScratchDir dir_;
    std::filesystem::path path_;
    std::string file_;
};

TEST_F(DbaseFiles, ValuesEqualDbfdump) {
    const std::vector<uint8_t> b = Bytes(file_);
    std::optional<DbaseTable> t = DbaseTable::Open(b);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->RecordCount(), 3u);
    ASSERT_EQ(t->Fields().size(), 3u);
    // dbfdump -m -r: "Record: n", then "field: value" lines.
    std::istringstream dump(orv::test::CaptureOut({"/usr/bin/dbfdump", "-m", "-r", path_.string()}));
    // Until the first "Record: " line this stays -1, so a "name: value" line in dbfdump's preamble
    // is not taken for a field.
    int record = -1;
    size_t field = 0, compared = 0;
    for (std::string line; std::getline(dump, line);) {
        // Must be tested before the colon search, because "Record: 0" contains ": " as well and
        // would be compared as a field.
        if (line.rfind("Record: ", 0) == 0) {
            record = std::stoi(line.substr(8));
            field = 0;
        } else if (const size_t colon = line.find(": "); colon != std::string::npos && record >= 0) {
            EXPECT_EQ(line.substr(0, colon), t->Fields()[field].name);
            // Both sides are trimmed, so only the value counts here and not the padding to the
            // field's width. The name above is compared exactly.
            EXPECT_EQ(Trim(t->ValueText(uint64_t(record), field)), Trim(line.substr(colon + 2)));
            ++field;
            ++compared;
        }
    }
    // 3 records of 3 fields. Without this count an empty or differently worded dump would pass
    // with nothing compared.
    EXPECT_EQ(compared, 9u);
}

TEST_F(DbaseFiles, DeletedRecordsShowOnlyTheirHeading) {
    std::string f = file_;
    // Both lengths are little-endian 16-bit values. The uint8_t casts matter where char is signed:
    // a low byte of 0x81 (129) would otherwise become -127 and spoil the sum.
    const size_t header = size_t(uint8_t(f[8])) | (size_t(uint8_t(f[9])) << 8);
    const size_t recordLength = size_t(uint8_t(f[10])) | (size_t(uint8_t(f[11])) << 8);
    // The first byte of a record is its deletion mark, a space for a live record and '*' for a
    // deleted one. Record 0 starts at header, so header + recordLength is the mark of record 1.
    f[header + recordLength] = '*';  // the second record
    const std::vector<uint8_t> b = Bytes(f);
    std::optional<DbaseTable> t = DbaseTable::Open(b);
    ASSERT_TRUE(t);
    std::vector<std::string> lines;
    for (uint64_t i = 0; i < t->LineCount(); ++i) lines.push_back(t->Line(i, orv::DateLocale::User()));
    // 16 lines: 3 of summary, a column heading, 3 fields, then 4 for each live record and 1 for
    // the deleted one. The deleted record still counts in the total and keeps its number. The date
    // line is copied from the output, as it changes with the day and the locale.
    const std::vector<std::string> expected = {
        "Number of data records:\t3",
        "Length of one record:\t24",
        lines[2],
        "#\tField Name\tType\tWidth\tDec",
        "1\tname      \tC\t10\t0",
        "2\tcount     \tN\t5\t0",
        "3\tprice     \tN\t8\t2",
        "Data Record 1:",
        "\tname        Ann       ",
        "\tcount           3",
        "\tprice           1.50",
        "Data Record 2:",
        "Data Record 3:",
        "\tname        Cy        ",
        "\tcount           0",
        "\tprice           0.00",
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        if (i != 2) EXPECT_EQ(Trim(lines[i]), Trim(expected[i])) << "line " << i;
    // rfind from position 0 is a prefix test; the date after the tab is left open.
    EXPECT_EQ(lines[2].rfind("Date of last update:\t", 0), 0u);
}

// A table built by hand: header, descriptors, terminator, records.
std::string Table(uint8_t version, uint32_t records, const std::vector<std::pair<std::string, uint8_t>>& fields,
                  uint16_t recordLength, const std::vector<std::string>& rows, bool terminator = true,
                  std::array<uint8_t, 3> date = {99, 12, 31}) {
    std::string h(32, '\0');
    h[0] = char(version);
    h[1] = char(date[0]), h[2] = char(date[1]), h[3] = char(date[2]);
    for (int i = 0; i < 4; ++i) h[4 + i] = char(records >> (8 * i));
    // One field gives 32 + 32 + 1 = 65; the final 1 is the terminator byte.
    const uint16_t headerLength = uint16_t(32 + 32 * fields.size() + 1);
    h[8] = char(headerLength), h[9] = char(headerLength >> 8);
    h[10] = char(recordLength), h[11] = char(recordLength >> 8);
    for (const auto& [name, len] : fields) {
        std::string d(32, '\0');
        // The replaced and the inserted part have the same length, at most 11, so the descriptor
        // stays 32 bytes long.
        d.replace(0, std::min<size_t>(name.size(), 11), name.substr(0, 11));
        d[11] = 'C';
        d[16] = char(len);
        h += d;
    }
    // A missing terminator is replaced by a space and not dropped, so the records still start
    // where the header length says.
    h += terminator ? '\x0D' : ' ';
    // Rows are appended as given, with their deletion mark first. Nothing ties them to the claimed
    // count or record length, which lets a test make the two disagree.
    for (const std::string& r : rows) h += r;
    return h;
}

TEST(DbaseTable, DamagedTablesAreRefusedAndLyingCountsCut) {
    const auto one = std::vector<std::pair<std::string, uint8_t>>{{"A", 3}};
    std::vector<std::pair<std::string, uint8_t>> many;
    // 256 one-byte fields and the mark make 257, the record length passed below, so the number of
    // fields is the only thing wrong with that table.
    for (int i = 0; i < 256; ++i) many.push_back({"F" + std::to_string(i), 1});
    // Field "A" is 3 wide, so 4 is the matching record length and 3 is too short. In the last row
    // 7 bytes of records follow the header: 7 / 4 leaves one whole record, and the claimed count
    // is cut to 1.
    struct Row {
        const char* name;
        std::string bytes;
        bool opens;
        uint64_t records;
    } rows[] = {
        {"good", Table(3, 2, one, 4, {" abc", " def"}), true, 2},
        {"version 0x30", Table(0x30, 2, one, 4, {" abc", " def"}), false, 0},
        {"FoxPro 0xF5", Table(0xF5, 1, one, 4, {" abc"}), true, 1},
        {"fields longer than the record", Table(3, 1, one, 3, {" ab"}), false, 0},
        {"fields shorter than the record", Table(3, 1, {{"A", 3}, {"B", 9}}, 8, {" abcdefg"}), false, 0},
        {"record length 0", Table(3, 1, one, 0, {}), false, 0},
        {"256 descriptors", Table(3, 0, many, 257, {}), false, 0},
        {"no 0x0D", Table(3, 1, one, 4, {" abc"}, false), false, 0},
        {"a field of length 0", Table(3, 1, {{"Z", 0}, {"A", 3}}, 4, {" abc"}), false, 0},
        {"2^32-1 records claimed, 2 present", Table(3, 0xFFFFFFFFu, one, 4, {" abc", " de"}), true, 1},
    };
    for (const Row& r : rows) {
        const std::vector<uint8_t> b = Bytes(r.bytes);
        std::optional<DbaseTable> t = DbaseTable::Open(b);
        EXPECT_EQ(t.has_value(), r.opens) << r.name;
        if (!t) continue;
        EXPECT_EQ(t->RecordCount(), r.records) << r.name;
        // Every line can be built, and the one past the end is empty.
        for (uint64_t i = 0; i < t->LineCount(); ++i) EXPECT_FALSE(t->Line(i, orv::DateLocale::User()).empty());
        EXPECT_EQ(t->Line(t->LineCount(), orv::DateLocale::User()), "");
    }
}

TEST(DbaseTable, DatesFollowTheLocaleAndOddBytesStayNumbers) {
    const auto one = std::vector<std::pair<std::string, uint8_t>>{{"A", 3}};
    std::optional<orv::DateLocale> us = orv::DateLocale::Open("en_US.UTF-8");
    std::optional<orv::DateLocale> de = orv::DateLocale::Open("de_DE.UTF-8");
    if (!us || !de) ORV_SKIP_MISSING() << "locales en_US and de_DE";
    // The year byte counts from 1900, so 125 is 2025. Month 0 or 13 makes no calendar date, and
    // both locales then get the same plain year-month-day numbers.
    struct Row {
        std::array<uint8_t, 3> date;
        const char* us;
        const char* de;
    } rows[] = {
        {{99, 12, 31}, "12/31/1999", "31.12.1999"},
        {{125, 1, 2}, "01/02/2025", "02.01.2025"},
        {{0, 0, 0}, "1900-00-00", "1900-00-00"},
        {{99, 13, 13}, "1999-13-13", "1999-13-13"},
    };
    for (const Row& r : rows) {
        const std::vector<uint8_t> b = Bytes(Table(3, 0, one, 4, {}, true, r.date));
        std::optional<DbaseTable> t = DbaseTable::Open(b);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->FormatDate(*us), r.us);
        EXPECT_EQ(t->FormatDate(*de), r.de);
    }
}

TEST(DbaseTable, ValuesThatAreNotUtf8AreReadAsCp1252) {
    // 0xE9 is e-acute and 0x80 the euro sign in cp1252, and neither is valid UTF-8 where it
    // stands. The digits are written as escapes because "\x8010" would be read as one long hex
    // escape.
    const std::vector<uint8_t> b = Bytes(Table(3, 2, {{"A", 4}}, 5, {" caf\xe9", " \x80\x31\x30 "}));
    std::optional<DbaseTable> t = DbaseTable::Open(b);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ValueText(0, 0), "caf\xc3\xa9");
    // The trailing space is part of the 4-byte field and is kept: ValueText does not trim.
    EXPECT_EQ(t->ValueText(1, 0),
              "\xe2\x82\xac"
              "10 ");
}

}  // namespace
