// Change File Properties: times and read-only on real files, in two locales, and the undo file.
#include <sys/stat.h>

#include <cerrno>

#include "batch/files/FileProps.h"
#include "tests/batchfiles/BatchFilesTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::batch {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Reads time and mode through the stat program, so the result does not rest on the code under
// test. The line holds the time with nine decimals, the zone offset, the octal mode and a newline.
std::string StatTimeMode(const fs::path& p) { return test::RunTool({"/usr/bin/stat", "-c", "%y %a", p.string()}); }

TEST(FileProps, DateInTheUsersLocaleMatchesDateAndReadOnlyStays) {
    struct Row {
        const char* locale;
        const char* date;
        const char* time;
    };
    const Row rows[] = {{"de_DE.UTF-8", "15.03.2024", "13:45:30"}, {"en_US.UTF-8", "03/15/2024", "13:45:30"}};
    for (const Row& r : rows) {
        const std::optional<DateLocale> loc = DateLocale::Open(r.locale);
        // A row whose locale is not installed is noted and passed over, and the other row still
        // runs.
        if (!loc) {
            ORV_NOTE_MISSING() << r.locale << " is not installed";
            continue;
        }
        ScratchDir dir;
        test::WriteFile(dir / "ro.txt", "x");
        test::WriteFile(dir / "rw.txt", "y");
        ::chmod((dir / "ro.txt").c_str(), 0444);
        ::chmod((dir / "rw.txt").c_str(), 0640);
        // The paths are given in reverse order on purpose, so the check below shows the sorting.
        std::vector<PropRecord> records = LoadPropRecords({(dir / "rw.txt").string(), (dir / "ro.txt").string()});
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].path, (dir / "ro.txt").string());  // sorted by path
        EXPECT_EQ(AttributeText(records[0]), "R");
        PropChange change;
        FileTime when = 0;
        ASSERT_EQ(ParseDateTimeToUtc(r.date, r.time, when, *loc), 1) << r.locale;
        change.mtime = when;
        EXPECT_EQ(ApplyPropChanges(records, change, DiskPropFs()), 0u) << r.locale;
        // The date program works out the expected text, including the zone offset valid on that
        // day, so the test holds in any time zone. Its final newline is cut off before the mode is
        // added.
        const std::string want =
            test::RunTool({"/usr/bin/date", "-d", "2024-03-15 13:45:30", "+%Y-%m-%d %H:%M:%S.000000000 %z"});
        EXPECT_EQ(StatTimeMode(dir / "ro.txt"), want.substr(0, want.size() - 1) + " 444\n") << r.locale;
        EXPECT_EQ(StatTimeMode(dir / "rw.txt"), want.substr(0, want.size() - 1) + " 640\n") << r.locale;
    }
    FileTime when = 0;
    EXPECT_EQ(ParseDateTimeToUtc("31.02.2024", "10:00:00", when, *DateLocale::Open("de_DE.UTF-8")), 0);
}

TEST(FileProps, ReadOnlySetAndClearedWithinTheUmask) {
    // Setting read-only takes away every write bit. Clearing it adds the write bits the umask
    // allows and leaves the read bits alone: with 022 only the owner's 0200 is added, so 0444
    // becomes 0644, while 002 allows 0220 and turns 0400 into 0620.
    EXPECT_EQ(ReadOnlyMode(0755, true, 022), 0555u);
    EXPECT_EQ(ReadOnlyMode(0444, false, 022), 0644u);
    EXPECT_EQ(ReadOnlyMode(0444, false, 077), 0644u);
    EXPECT_EQ(ReadOnlyMode(0400, false, 002), 0620u);
}

// A file system where one path's mode cannot be changed.
class RefusingModes : public PropFs {
public:
    std::string refused;
    int Stat(const std::string& p, uint32_t& m) override { return DiskPropFs().Stat(p, m); }
    int SetMtime(const std::string& p, FileTime t) override { return DiskPropFs().SetMtime(p, t); }
    // The refusal comes back as an errno value, and every other path goes to the real disk.
    int SetMode(const std::string& p, uint32_t m) override { return p == refused ? EPERM : DiskPropFs().SetMode(p, m); }
};

TEST(FileProps, AFileSucceedsOnlyWhenEveryAskedChangeDid) {
    ScratchDir dir;
    test::WriteFile(dir / "a", "a");
    test::WriteFile(dir / "b", "b");
    std::vector<PropRecord> records =
        LoadPropRecords({(dir / "a").string(), (dir / "b").string(), (dir / "gone").string()});
    // The path that does not exist is left out when the records are loaded.
    ASSERT_EQ(records.size(), 2u);
    // Added by hand, this record stands for a file that disappeared after loading.
    records.push_back(PropRecord{(dir / "gone").string(), 0, 0644, false});
    RefusingModes fs;
    fs.refused = (dir / "a").string();
    PropChange change;
    // One billion seconds after the Unix epoch falls in September 2001, which the last check looks
    // for.
    change.mtime = kFileTimeUnixEpoch + 1000000000ULL * kFileTimeTicksPerSecond;
    change.readOnly = true;
    // The result counts files that failed, not changes: "a" and "gone" make 2.
    EXPECT_EQ(ApplyPropChanges(records, change, fs), 2u);
    EXPECT_TRUE(records[0].failed);  // its time was set, its read-only was not
    EXPECT_FALSE(records[1].failed);
    EXPECT_TRUE(records[2].failed);  // gone
    EXPECT_EQ(StatTimeMode(dir / "b").substr(0, 4), "2001");
}

TEST(FileProps, UndoFileRestoresTimeTo100NsAndMode) {
    ScratchDir dir;
    const fs::path f = dir / "photo.jpg";
    test::WriteFile(f, "x");
    int status = -1;
    test::RunTool({"/usr/bin/touch", "-d", "2039-07-01 08:09:10.123456789", f.string()}, &status);
    ASSERT_EQ(status, 0);
    ::chmod(f.c_str(), 0640);
    std::vector<PropRecord> records = LoadPropRecords({f.string()});
    // The folder "state" does not exist yet, so writing the undo file has to create it.
    const fs::path undo = dir / "state" / "OVPropUndo.dat";
    // Cleared first, so that the true seen below can only come from the writing.
    SetPropUndoAvailable(false);
    ASSERT_TRUE(WritePropUndo(records, undo));
    EXPECT_TRUE(PropUndoAvailable());

    PropChange change;
    change.mtime = kFileTimeUnixEpoch;
    change.readOnly = true;
    EXPECT_EQ(ApplyPropChanges(records, change, DiskPropFs()), 0u);
    EXPECT_EQ(StatTimeMode(f).substr(0, 4), "1970");

    std::vector<PropRecord> loaded;
    ASSERT_EQ(ReadPropUndo(undo, loaded), PropUndoRead::kOk);
    EXPECT_EQ(RestorePropRecords(loaded, DiskPropFs()), 0u);
    // Back to the 100 ns: the last two digits of the nanoseconds are below the file time's unit.
    EXPECT_EQ(StatTimeMode(f).substr(0, 29), "2039-07-01 08:09:10.123456700");
    EXPECT_EQ(StatTimeMode(f).substr(StatTimeMode(f).size() - 4), "640\n");
}

TEST(FileProps, DamagedUndoFilesAreRefusedAndDeleted) {
    // Builds one entry: the length in four bytes, lowest first, then the path and twelve zero
    // bytes. A length of 3 is written as 03 00 00 00 and includes the path's terminating zero.
    const auto entry = [](uint32_t len, std::string path) {
        std::string e;
        for (int i = 0; i < 4; ++i) e += static_cast<char>((len >> (8 * i)) & 0xFF);
        e += path;
        e += std::string(12, '\0');
        return e;
    };
    const auto count = [](uint32_t n) {
        std::string c;
        for (int i = 0; i < 4; ++i) c += static_cast<char>((n >> (8 * i)) & 0xFF);
        return c;
    };
    struct Row {
        const char* name;
        std::string data;
    };
    // Each row breaks one rule of the format. The explicit lengths keep the zero bytes inside the
    // strings, which would otherwise end at the first one.
    const Row rows[] = {
        {"count beyond the entries", count(3) + entry(3, std::string("/a\0", 3))},
        {"length 0", count(1) + entry(0, "")},
        {"length 5000", count(1) + entry(5000, std::string(4999, 'a') + '\0')},
        {"relative path", count(1) + entry(3, std::string("a/\0", 3))},
        {"no terminating zero", count(1) + entry(3, "/ab")},
        {"short count", std::string("\x01\x00", 2)},
    };
    ScratchDir dir;
    for (const Row& r : rows) {
        const fs::path file = dir / "OVPropUndo.dat";
        // Written anew for each row, because a refused read deletes the file.
        test::WriteFile(file, r.data);
        SetPropUndoAvailable(true);
        std::vector<PropRecord> loaded;
        EXPECT_EQ(ReadPropUndo(file, loaded), PropUndoRead::kDamaged) << r.name;
        EXPECT_TRUE(loaded.empty()) << r.name;
        EXPECT_FALSE(fs::exists(file)) << r.name;
        EXPECT_FALSE(PropUndoAvailable()) << r.name;
    }
}

}  // namespace
}  // namespace orv::batch
