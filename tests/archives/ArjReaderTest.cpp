// The ARJ reader against archives made by the arj tool at test time, checked with 7z, and
// hand-built archives for what the tool does not make (stubs, damaged headers, unsafe names).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <sstream>

#include "archives/ArchiveListing.h"
#include "archives/ExtractDriver.h"
#include "archives/UnzipRun.h"
#include "archives/formats/ArjReader.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "archives/formats/Crc32.h"
#include "platform/fs/UniqueFd.h"
#include "tests/archives/ArchiveTestUtil.h"
#include "tests/archives/CutArchiveChecks.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Checks the ARJ reader from two sides. The fixture packs a small source tree with each set of
// options, then compares the listing with what 7z prints and the extracted files with the tree
// itself. The hand tests assemble archives byte by byte from one header builder, so that a single
// byte, name or length can be spoiled while the rest stays valid. Names are held with "\" in
// listings and with "/" on disk, so most comparisons first turn one into the other.
constexpr const char* kArj = "/usr/bin/arj";
constexpr const char* kArj7z = "/usr/bin/7z";

struct ArjToolEntry {
    uint64_t size = 0;
    uint32_t crc = 0;
};

// Path -> size and CRC from `7z l -slt`, names with "\" as the listing shows them.
std::map<std::string, ArjToolEntry> ArjSevenZipListing(const fs::path& archive) {
    std::map<std::string, ArjToolEntry> out;
    std::istringstream in(Capture({kArj7z, "l", "-slt", archive.string()}));
    std::string line, path;
    bool inEntries = false;
    while (std::getline(in, line)) {
        // The block above this rule describes the archive itself and has a "Path = " line of its
        // own, which must not become an entry.
        if (line == "----------") inEntries = true;
        if (!inEntries) continue;
        if (line.rfind("Path = ", 0) == 0) {
            path = line.substr(7);
            for (char& c : path)
                if (c == '/') c = '\\';
            // Creates the entry at once with size 0 and CRC 0, so that a path with no value lines
            // after it is still in the map.
            out[path];
        } else if (line.rfind("Size = ", 0) == 0 && !path.empty()) {
            // The match is anchored at the start of the line, so "Packed Size = " is not taken for
            // the size.
            out[path].size = std::stoull(line.substr(7));
        } else if (line.rfind("CRC = ", 0) == 0 && !path.empty() && line.size() > 6) {
            // A CRC line may have no value; the length check keeps stoul from throwing on an empty
            // string. The digits are hexadecimal.
            out[path].crc = uint32_t(std::stoul(line.substr(6), nullptr, 16));
        }
    }
    return out;
}

// One header: id, size, basic header, its CRC-32, and an empty extended-header chain.
std::string Header(const std::string& name, uint8_t host, uint8_t method, uint32_t dosTime, uint32_t packed,
                   uint32_t unpacked, uint32_t crc, uint16_t mode, uint8_t flags = 0) {
    std::string b;
    // The fixed part is 30 bytes and counts this byte too: 8 single bytes, four 4-byte fields and
    // three 2-byte fields. Adding or removing a field below means changing this number.
    b += char(30);  // first-header size
    b += char(11);  // archiver version
    b += char(1);   // minimum version
    b += char(host);
    b += char(flags);
    b += char(method);
    b += char(0);  // binary
    b += char(0);
    AppendLe(b, dosTime, 4);
    AppendLe(b, packed, 4);
    AppendLe(b, unpacked, 4);
    AppendLe(b, crc, 4);
    AppendLe(b, 0, 2);
    AppendLe(b, mode, 2);
    AppendLe(b, 0, 2);
    // Two zero-terminated strings close the basic header, the name and an empty comment. For
    // "a.txt" the whole is 30 + 5 + 2 = 37 bytes, and 37 is the size written after the id.
    b += name + '\0' + '\0';
    std::string h = "\x60\xEA";
    AppendLe(h, uint32_t(b.size()), 2);
    h += b;
    // The CRC covers the basic header only, not the id and size before it. Changing one byte of
    // the name later, with the length kept, is therefore enough to make the header fail.
    AppendLe(h, UpdateCrc32(0, reinterpret_cast<const uint8_t*>(b.data()), b.size()), 4);
    AppendLe(h, 0, 2);
    return h;
}

// Filled by position in the tests: a third value sets the mode and a fourth the host. The defaults
// give an MS-DOS entry with just the archive attribute, 0x20.
struct HandEntry {
    std::string name, data;
    uint16_t mode = 0x20;
    uint8_t host = 0;
};

// MS-DOS packed time, date in the high half and time in the low: 1980 + 23 = 2003, month 3, day 7,
// 09:33, seconds zero. The date test expects exactly "03/07/2003 09:33" from it.
constexpr uint32_t kMarch2003 = (23u << 25) | (3u << 21) | (7u << 16) | (9u << 11) | (33u << 5);

// A stored-method archive after `stub`.
std::string HandArchive(const std::vector<HandEntry>& entries, const std::string& stub = "") {
    // The archive's own header comes first, in the same layout as an entry but with no data behind
    // it. It is not counted as an entry.
    std::string a = stub + Header("hand.arj", 0, 0, kMarch2003, 0, 0, 0, 0);
    for (const HandEntry& e : entries) {
        uint32_t crc = UpdateCrc32(0, reinterpret_cast<const uint8_t*>(e.data.data()), e.data.size());
        // Method 0 stores the data as it is, so the packed and unpacked sizes are the same number
        // and tests can find and alter the text directly in the archive.
        a += Header(e.name, e.host, 0, kMarch2003, uint32_t(e.data.size()), uint32_t(e.data.size()), crc, e.mode);
        a += e.data;
    }
    // The end mark is a header id followed by a size of 0, four bytes in all.
    a += "\x60\xEA";
    AppendLe(a, 0, 2);
    return a;
}

class ArjToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kArj) || !fs::exists(kArj7z)) ORV_SKIP_MISSING() << "arj or 7z missing";
        fs::create_directories(src_ / "sub" / "deeper");
        WriteFile(src_ / "bin.dat", SampleBytes(70000, 1));  // more than two windows
        WriteFile(src_ / "sub" / "text.txt", SampleBytes(23893, 2));
        // Random bytes hardly compress, which gives the compressing methods a hard input beside
        // the sample text.
        WriteFile(src_ / "sub" / "deeper" / "rand.bin", RandomBytes(5000));
        WriteFile(src_ / "empty", "");
        WriteFile(src_ / "caf\xC3\xA9.txt", "hi\n");
        // The execute bits let the mode check tell a restored Unix mode from a plain 0644.
        fs::permissions(src_ / "bin.dat", fs::perms(0755));
    }
    static std::string RandomBytes(size_t n) {
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        std::mt19937 rng(7);
        std::string s(n, '\0');
        for (char& c : s) c = char(rng());
        return s;
    }
    fs::path Make(const std::vector<std::string>& options) {
        // A new number for each archive matters because "a" adds to an archive that already
        // exists. The archive also lies outside src_, so it is not packed into itself.
        fs::path archive = dir_ / ("t" + std::to_string(count_++) + ".arj");
        std::vector<std::string> argv{kArj, "a"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"-r", "-y", archive.string(), "*"});
        // Run from inside the source folder, so that the stored names are relative to it and can
        // be joined to src_ or an output folder later.
        RunTool(argv, src_);
        return archive;
    }

    // Must stay declared before src_, whose initializer uses it; members are initialized in
    // declaration order.
    ScratchDir dir_;
    fs::path src_ = dir_ / "src";
    int count_ = 0;
};

TEST_F(ArjToolTest, EveryMethodListsAsSevenZipAndExtractsByteIdentical) {
    // The last case is the only one with two options. Its last one, "-2d", serves both as the
    // trace label and as the test for the MS-DOS host below.
    const std::vector<std::vector<std::string>> cases = {{"-m0"}, {"-m1"}, {"-m2"}, {"-m3"}, {"-m4"}, {"-m1", "-2d"}};
    for (const auto& options : cases) {
        SCOPED_TRACE(options.back());
        fs::path archive = Make(options);
        auto expected = ArjSevenZipListing(archive);
        std::vector<ZIPINFO> listed;
        // Five files were written in SetUp; the two subfolders do not count as entries.
        ASSERT_EQ(ListArjEntries(archive, listed), 5);
        EXPECT_EQ(CountArjEntries(archive), 5);
        for (const ZIPINFO& z : listed) {
            auto it = expected.find(z.name);
            ASSERT_NE(it, expected.end()) << z.name;
            EXPECT_EQ(z.unpackedSize, it->second.size) << z.name;
            EXPECT_EQ(z.crc, it->second.crc) << z.name;
            std::string rel = z.name;
            for (char& c : rel)
                if (c == '\\') c = '/';
            std::time_t t = MtimeOf(src_ / rel);
            // The expected text is built from the source file's local time. tm counts years from
            // 1900 and months from 0, hence the two additions. Seconds are not part of the text.
            struct tm tm {};
            ::localtime_r(&t, &tm);
            EXPECT_EQ(z.dateText,
                      FormatEntryDateLongYear(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min));
        }
        // Make has already raised count_, so each case gets a folder of its own and files from an
        // earlier method cannot stand in for this one's.
        fs::path out = dir_ / ("out" + std::to_string(count_));
        ExtractBudget budget;
        for (size_t i = 0; i < listed.size(); ++i) {
            fs::path written;
            std::string error;
            // The entry number is the position in the listing, so listing and extraction must walk
            // the archive in the same order.
            ASSERT_TRUE(ExtractArjEntry(archive, int(i), true, out, budget, &written, &error)) << error;
            std::string rel = listed[i].name;
            for (char& c : rel)
                if (c == '\\') c = '/';
            EXPECT_EQ(written, out / rel);
            EXPECT_EQ(ReadFile(written), ReadFile(src_ / rel)) << rel;
        }
        // With "-2d" the 0755 of the source is not expected back: the file comes out as 0644. Both
        // expectations are then reduced by the process umask.
        bool dosHost = options.back() == "-2d";
        // umask can only be read by setting it, so the second call puts the old value back.
        mode_t mask = ::umask(022);
        ::umask(mask);
        EXPECT_EQ(ModeOf(out / "bin.dat"), dosHost ? (0644 & ~mask) : (0755 & ~mask));
        // MS-DOS times count in steps of two seconds, so the restored time may differ from the
        // source by that much.
        EXPECT_NEAR(double(MtimeOf(out / "bin.dat")), double(MtimeOf(src_ / "bin.dat")), 2.0);
    }
}

TEST_F(ArjToolTest, GarbledEntryListsButFailsAndLeavesNothing) {
    fs::path archive = Make({"-m1", "-gsecret"});
    std::vector<ZIPINFO> listed;
    ASSERT_EQ(ListArjEntries(archive, listed), 5);
    ExtractBudget budget;
    fs::path out = dir_ / "out";
    for (size_t i = 0; i < listed.size(); ++i) {
        std::string error;
        EXPECT_FALSE(ExtractArjEntry(archive, int(i), true, out, budget, nullptr, &error)) << listed[i].name;
    }
    EXPECT_FALSE(fs::exists(out / "bin.dat"));
}

// Through the listing and the extraction driver: an entry in a subfolder opens, a garbled
// one fails with the ARJ message.
TEST_F(ArjToolTest, ListsAndExtractsThroughTheDriver) {
    ShownNotices notices;
    // The notifier is held by pointer, so it is set back to null before `notices` goes out of
    // scope.
    orv::SetNotifier(&notices);
    for (bool garbled : {false, true}) {
        fs::path archive = garbled ? Make({"-m2", "-gsecret"}) : Make({"-m2"});
        ListingContext ctx;
        ASSERT_TRUE(ListArchive(ctx, archive, kArchiveDetect));
        EXPECT_EQ(ctx.listing.kind, kArchiveArj);
        auto block = ctx.TakeListingBlock();
        ASSERT_TRUE(block);
        // The block's size stands for "not found"; the assertion after the loop catches it before
        // it is used as an index.
        size_t position = block->size();
        for (size_t i = 0; i < block->size(); ++i)
            if ((*block)[i].name == "sub\\deeper\\rand.bin") position = i;
        ASSERT_LT(position, block->size());
        // The driver is given a pointer to the block, which therefore has to outlive it.
        ExtractDriver driver({kArchiveArj, archive, &*block}, {}, dir_ / "tmp");
        EXPECT_EQ(driver.ExtractArchiveEntry(position, kExtractToArchiveFolder), !garbled) << driver.LastError();
        if (!garbled) {
            EXPECT_EQ(ReadFile(driver.ExtractedEntryName()), ReadFile(src_ / "sub/deeper/rand.bin"));
        }
    }
    orv::SetNotifier(nullptr);
    // One notice for both passes together: the plain pass must stay silent and the garbled one
    // must report once.
    ASSERT_EQ(notices.shown.size(), 1u);
    // Only the start is compared, so further text may follow the message.
    EXPECT_EQ(notices.shown[0].rfind(LoadResourceText(65313), 0), 0u);
}

// An archive cut short lists the entries before the cut and says that it ends early: the
// listing warns once, and an Unzip run extracts those entries and reports the archive as not
// extracted whole. Only the archive read to its end mark is silent.
TEST_F(ArjToolTest, CutArchiveListsWhatWasReadAndSaysItEndsEarly) {
    const fs::path whole = Make({"-m1"});
    const std::string bytes = ReadFile(whole);
    std::vector<ArjEntryHeader> headers;
    {
        plat::UniqueFd fd(::open(whole.c_str(), O_RDONLY | O_CLOEXEC));
        // Read from the whole archive, these headers give the byte offsets from which every cut
        // and every expected count is worked out.
        headers = ReadArjHeaders(fd.get());
    }
    ASSERT_EQ(headers.size(), 5u);
    // Counts the leading entries whose data ends at or before `size`. An archive cut exactly at
    // the end of the second entry still gives 2, and one cut a byte earlier gives 1.
    const auto entriesWhole = [&](size_t size) {
        size_t n = 0;
        while (n < headers.size() && headers[n].dataStart + headers[n].packedSize <= size) ++n;
        return n;
    };
    const size_t afterSecond = headers[1].dataStart + headers[1].packedSize;
    const struct Cut {
        const char* what;
        size_t size;
    } cuts[] = {
        {"whole", bytes.size()},
        {"cut to 60 percent", bytes.size() * 6 / 10},
        {"cut between two entries", afterSecond},
        {"cut by one byte, inside the end mark", bytes.size() - 1},
        {"cut inside the first header", headers[0].dataStart - 3},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        // Not the same as having all entries: losing one byte of the end mark leaves all five
        // readable, yet the archive must still be reported as ending early.
        const bool isWhole = cut.size == bytes.size();
        const size_t read = entriesWhole(cut.size);
        const fs::path archive = dir_ / "cut.arj";
        WriteFile(archive, bytes.substr(0, cut.size));
        const ListingBlock block = ListCutArchive(archive, isWhole, read, 65313);
        ASSERT_EQ(block.size(), read);
        for (size_t i = 0; i < read; ++i) {
            std::string name = headers[i].name;
            // The raw headers hold "/" where the listing shows "\".
            std::replace(name.begin(), name.end(), '/', '\\');
            EXPECT_EQ(block[i].name, name);
        }

        // The run extracts what was read, names the archive and says the rest is missing.
        const fs::path folder = dir_ / ("unzip " + std::string(cut.what));
        const CutExtraction run = ExtractCutArchive(archive, folder, isWhole, 65313);
        if (!isWhole) {
            EXPECT_NE(run.result, kUnzipOk);
            // With no entry read there is nothing to extract, and the test asks only that the run
            // does not report success.
            if (read > 0) {
                EXPECT_EQ(run.result, kUnzipUnexpectedEnd);
                // The total counts the entries that were listed, not those of the uncut archive: a
                // cut after the second entry gives "2 of 2 extracted".
                EXPECT_NE(run.detail.find(std::to_string(read) + " of " + std::to_string(read) + " extracted"),
                          std::string::npos)
                    << run.detail;
            }
        }
        EXPECT_EQ(run.extracted, read);
        for (size_t i = 0; i < read; ++i)
            EXPECT_EQ(ReadFile(folder / headers[i].name), ReadFile(src_ / headers[i].name));
    }
}

TEST(ArjHandTest, StubsHeadersAndDates) {
    ScratchDir dir;
    const std::string data = SampleBytes(10000, 3);
    // A false 0x60 0xEA pair in the stub, and archives at 20,000 and past 25,000 bytes.
    std::string falsePair = std::string("MZ\x60\xEA\x10\x00", 6) + std::string(100, 'x');
    struct Case {
        const char* label;
        size_t stubSize;
        int entries;
    } cases[] = {{"plain", 0, 1}, {"stub at 20000", 20000, 1}, {"stub past 25000", 25010, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The false pair with its filler is 106 bytes, so 19,894 more bring the stub to exactly
        // 20,000. The two bytes after the pair read as a header size of 16, but no valid header
        // follows, so the search has to go on past it.
        std::string stub = c.stubSize ? falsePair + std::string(c.stubSize - falsePair.size(), 'z') : "";
        fs::path archive = dir / (std::string(c.label) + ".arj");
        WriteFile(archive, HandArchive({{"docs/a.txt", data}}, stub));
        std::vector<ZIPINFO> listed;
        ASSERT_EQ(ListArjEntries(archive, listed), c.entries);
        // An archive that starts past the search range lists nothing, so there is no entry to
        // check.
        if (c.entries == 0) continue;
        EXPECT_EQ(listed[0].name, "docs\\a.txt");
        EXPECT_EQ(listed[0].dateText, "03/07/2003 09:33");
        ExtractBudget budget;
        fs::path written;
        ASSERT_TRUE(ExtractArjEntry(archive, 0, true, dir / c.label, budget, &written));
        EXPECT_EQ(ReadFile(dir / c.label / "docs" / "a.txt"), data);
    }
}

TEST(ArjHandTest, BadEntriesFailWithoutOutput) {
    ScratchDir dir;
    ExtractBudget budget;
    // Unsafe names never reach the disk; a 0xFF byte and a UTF-8 name keep their bytes.
    for (const char* name : {"../x", "/etc/x", "..\\x"}) {
        fs::path archive = dir / "unsafe.arj";
        WriteFile(archive, HandArchive({{name, "data"}}));
        std::vector<ZIPINFO> listed;
        // The name is refused at extraction, not in the listing, so the user still sees the entry.
        ASSERT_EQ(ListArjEntries(archive, listed), 1) << name;
        EXPECT_FALSE(ExtractArjEntry(archive, 0, true, dir / "out", budget)) << name;
    }
    // "../x" taken from the "out" folder would land exactly here.
    EXPECT_FALSE(fs::exists(dir / "x"));
    {
        fs::path archive = dir / "names.arj";
        WriteFile(archive, HandArchive({{"caf\xC3\xA9/\xFF.txt", "d", 0x20, 2}}));
        std::vector<ZIPINFO> listed;
        ASSERT_EQ(ListArjEntries(archive, listed), 1);
        EXPECT_EQ(listed[0].name, "caf\xC3\xA9\\\xFF.txt");
    }
    // Damaged data: the CRC fails, and neither a file nor a temporary stays.
    std::string good = HandArchive({{"a.txt", "hello world"}, {"b.txt", "second"}});
    std::string damaged = good;
    // Turns "hello world" into "Jello world". The length stays the same and the data is stored, so
    // only the CRC-32 can show the damage.
    damaged[damaged.find("hello")] = 'J';
    fs::path archive = dir / "damaged.arj";
    WriteFile(archive, damaged);
    fs::path out = dir / "damaged";
    EXPECT_FALSE(ExtractArjEntry(archive, 0, true, out, budget));
    EXPECT_TRUE(ExtractArjEntry(archive, 1, true, out, budget));
    // The one file is b.txt from the successful call above; a second item would be a.txt or a
    // temporary left by the failed one.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    // A damaged second header ends the walk after the first entry.
    std::string badHeader = good;
    // The first match is the name in the second header, not its data. The header CRC no longer
    // fits, while all offsets stay as they were.
    badHeader[good.find("b.txt")] = 'c';
    WriteFile(archive, badHeader);
    EXPECT_EQ(CountArjEntries(archive), 1);
    // Truncated inside the data of the last entry: it is not listed.
    WriteFile(archive, good.substr(0, good.find("second") + 3));
    EXPECT_EQ(CountArjEntries(archive), 1);
    // A read-only MS-DOS entry extracts read-only.
    WriteFile(archive, HandArchive({{"ro.txt", "x", 0x21}}));
    ASSERT_TRUE(ExtractArjEntry(archive, 0, true, dir / "ro", budget));
    // Tests the write bits of owner, group and others together, so the result does not depend on
    // the umask.
    EXPECT_EQ(ModeOf(dir / "ro" / "ro.txt") & 0222, 0u);
}

}  // namespace
