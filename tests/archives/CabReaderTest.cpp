// The cabinet reader against cabinets made by gcab, and hand-built cabinet sets.
#include <gtest/gtest.h>

#include <optional>

#include "archives/formats/CabReader.h"
#include "common/ResourceText.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

struct HandFile {
    std::string name;
    uint32_t size, offset;
    uint16_t folder;
};

// One cabinet of a set: one uncompressed folder of one data block holding `data`. A block
// split between two cabinets states no size in its first part (`blockSize` 0) and the whole
// block's size in its second.
std::string HandCabinet(const std::vector<HandFile>& files, const std::string& data, const std::string& prev,
                        const std::string& next, std::optional<uint32_t> blockSize = std::nullopt) {
    uint16_t flags = uint16_t((prev.empty() ? 0 : 1) | (next.empty() ? 0 : 2));
    std::string names;
    if (!prev.empty()) names += prev + '\0' + "disk0" + '\0';
    if (!next.empty()) names += next + '\0' + "disk2" + '\0';
    uint32_t headerSize = 36 + uint32_t(names.size());
    uint32_t folderAt = headerSize, filesAt = folderAt + 8;
    std::string fileTable;
    for (const HandFile& f : files) {
        AppendLe(fileTable, f.size, 4);
        AppendLe(fileTable, f.offset, 4);
        AppendLe(fileTable, f.folder, 2);
        AppendLe(fileTable, (32 << 9) | (5 << 5) | 6, 2);  // 2012-05-06
        AppendLe(fileTable, (10 << 11) | (20 << 5), 2);    // 10:20
        AppendLe(fileTable, 0x20, 2);
        fileTable += f.name + '\0';
    }
    uint32_t dataAt = filesAt + uint32_t(fileTable.size());
    std::string cab = "MSCF";
    AppendLe(cab, 0, 4);
    AppendLe(cab, dataAt + 8 + uint32_t(data.size()), 4);
    AppendLe(cab, 0, 4);
    AppendLe(cab, filesAt, 4);
    AppendLe(cab, 0, 4);
    cab += '\3';
    cab += '\1';
    AppendLe(cab, 1, 2);
    AppendLe(cab, uint32_t(files.size()), 2);
    AppendLe(cab, flags, 2);
    AppendLe(cab, 0x1234, 2);
    AppendLe(cab, prev.empty() ? 0 : 1, 2);
    cab += names;
    AppendLe(cab, dataAt, 4);  // CFFOLDER
    AppendLe(cab, 1, 2);
    AppendLe(cab, 0, 2);  // stored
    cab += fileTable;
    AppendLe(cab, 0, 4);  // CFDATA, no checksum
    AppendLe(cab, uint32_t(data.size()), 2);
    AppendLe(cab, blockSize.value_or(uint32_t(data.size())), 2);
    cab += data;
    return cab;
}

}  // namespace

TEST(CabReader, ListsAndExtractsWhatGcabWrote) {
    ORV_NEED_TOOL("/usr/bin/gcab");
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        ScratchDir dir;
        fs::create_directories(dir / "src" / "sub");
        WriteFile(dir / "src" / "a.txt", "hello cabinet\n");
        WriteFile(dir / "src" / "sub" / "readme.txt", SampleBytes(70000, 9));
        WriteFile(dir / "src" / "c.bin", SampleBytes(3000, 10));
        std::vector<std::string> argv = {"/usr/bin/gcab", "-c"};
        if (compressed) argv.push_back("-z");
        argv.insert(argv.end(), {(dir / "t.cab").string(), "a.txt", "sub/readme.txt", "c.bin"});
        RunTool(argv, dir / "src");

        std::vector<ZIPINFO> entries;
        ASSERT_EQ(CountCabEntries(dir / "t.cab"), 3);
        ASSERT_EQ(ListCabEntries(dir / "t.cab", entries), 3);
        const char* names[] = {"a.txt", "sub\\readme.txt", "c.bin"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(entries[i].name, names[i]);
            EXPECT_EQ(entries[i].index, i);
            EXPECT_EQ(entries[i].packedSize, entries[i].unpackedSize);
            ASSERT_EQ(entries[i].dateText.size(), 16u);  // four-digit year
        }
        EXPECT_EQ(entries[1].unpackedSize, 70000u);

        ExtractBudget budget;
        fs::path written;
        ASSERT_TRUE(ExtractCabEntry(dir / "t.cab", dir / "out", 1, true, budget, &written));
        EXPECT_EQ(written, dir / "out" / "sub" / "readme.txt");
        EXPECT_EQ(ReadFile(written), ReadFile(dir / "src" / "sub" / "readme.txt"));
        ASSERT_TRUE(ExtractCabEntry(dir / "t.cab", dir / "flat", 1, false, budget, &written));
        EXPECT_EQ(written, dir / "flat" / "readme.txt");
        // An existing file stays unless the replace question allows replacing it.
        WriteFile(dir / "out" / "a.txt", "old");
        ASSERT_TRUE(ExtractCabEntry(dir / "t.cab", dir / "out", 0, true, budget, &written));
        EXPECT_EQ(ReadFile(written), "old");
        ExtractBudget replacing({}, [](const fs::path&, bool) { return ReplaceChoice::Replace; });
        ASSERT_TRUE(ExtractCabEntry(dir / "t.cab", dir / "out", 0, true, replacing, &written));
        EXPECT_EQ(ReadFile(written), "hello cabinet\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);

        // One extractor for a whole run, entries in any order: going back in a solid folder
        // decompresses it again from its start.
        CabExtractor run(dir / "t.cab");
        ExtractBudget runBudget;
        for (int n : {2, 0, 1, 2}) {
            std::string why;
            ASSERT_TRUE(run.Extract(n, true, dir / "run", runBudget, &written, &why)) << why;
        }
        EXPECT_EQ(ReadFile(dir / "run" / "a.txt"), "hello cabinet\n");
        EXPECT_EQ(ReadFile(dir / "run" / "sub" / "readme.txt"), ReadFile(dir / "src" / "sub" / "readme.txt"));
        EXPECT_EQ(ReadFile(dir / "run" / "c.bin"), ReadFile(dir / "src" / "c.bin"));
    }
}

// An entry that fails (a size limit, damaged data) ends with a message that names it, and the
// run goes on with a fresh decompressor: the next entry comes out whole.
TEST(CabReader, AFailedEntryIsNamedAndTheNextOneExtracts) {
    ORV_NEED_TOOL("/usr/bin/gcab");
    ScratchDir dir;
    fs::create_directories(dir / "src");
    WriteFile(dir / "src" / "big.bin", SampleBytes(3 << 20, 5));
    WriteFile(dir / "src" / "small.txt", "small and after");
    struct Case {
        const char* label;
        bool compressed;
        uint64_t entryLimit;
        bool damage;
        const char* reason;
    } cases[] = {
        {"over the size limit", false, 1 << 20, false, nullptr},
        {"damaged compressed data", true, 0, true, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path cab = dir / (std::string(c.label) + ".cab");
        std::vector<std::string> argv = {"/usr/bin/gcab", "-c"};
        if (c.compressed) argv.push_back("-z");
        argv.insert(argv.end(), {cab.string(), "big.bin", "small.txt"});
        RunTool(argv, dir / "src");
        if (c.damage) {
            std::string bytes = ReadFile(cab);
            for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = char(~bytes[i]);
            WriteFile(cab, bytes);
        }
        ExtractLimits limits;
        if (c.entryLimit) limits.maxEntryBytes = c.entryLimit;
        ExtractBudget budget(limits);
        CabExtractor run(cab);
        const fs::path out = dir / "out" / c.label;
        std::string error;
        EXPECT_FALSE(run.Extract(0, true, out, budget, nullptr, &error));
        EXPECT_EQ(error.rfind("big.bin: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason ? std::string(c.reason) : LimitExceededText()), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(out / "big.bin"));
        if (c.damage) continue;  // the next entry lies in the same damaged stream
        fs::path written;
        ASSERT_TRUE(run.Extract(1, true, out, budget, &written, &error)) << error;
        EXPECT_EQ(ReadFile(written), "small and after");
    }
}

TEST(CabReader, SetsAndDamage) {
    ScratchDir dir;
    std::string a = "AAAAAAAAAA", b1 = "BBBBB", b2 = "bbbbbbb", c = "CCCC";
    // set1.cab: a whole, then the start of b; set2.cab: the rest of b, then c.
    WriteFile(dir / "set1.cab",
              HandCabinet({{"a.txt", 10, 0, 0}, {"dir\\b.txt", 12, 10, 0xFFFE}}, a + b1, "", "set2.cab", 0));
    WriteFile(dir / "set2.cab", HandCabinet({{"dir\\b.txt", 12, 10, 0xFFFD}, {"c.txt", 4, 22, 0}}, b2 + c, "set1.cab",
                                            "", uint32_t(a.size() + b1.size() + b2.size() + c.size())));
    std::vector<ZIPINFO> second;
    ASSERT_EQ(ListCabEntries(dir / "set2.cab", second), 2);
    EXPECT_EQ(second[0].name, LoadResourceText(48) + "dir\\b.txt");
    EXPECT_EQ(second[0].index, 0u);
    EXPECT_EQ(second[1].name, "c.txt");
    EXPECT_EQ(second[1].dateText, "05/06/2012 10:20");

    ExtractBudget budget;
    fs::path written;
    std::string why;
    ASSERT_TRUE(ExtractCabEntry(dir / "set1.cab", dir / "out", 0, true, budget, &written, &why)) << why;
    EXPECT_EQ(ReadFile(written), a);
    EXPECT_FALSE(ExtractCabEntry(dir / "set2.cab", dir / "out", 0, true, budget));  // a partial file
    // A file that goes on into the next cabinet, and one in a folder that began in the one
    // before: both need the other cabinet of the set, opened by name while extracting.
    ASSERT_TRUE(ExtractCabEntry(dir / "set1.cab", dir / "out", 1, true, budget, &written, &why)) << why;
    EXPECT_EQ(written, dir / "out" / "dir" / "b.txt");
    EXPECT_EQ(ReadFile(written), b1 + b2);
    ASSERT_TRUE(ExtractCabEntry(dir / "set2.cab", dir / "out", 1, true, budget, &written, &why)) << why;
    EXPECT_EQ(ReadFile(written), c);
    fs::remove(dir / "out" / "dir" / "b.txt");
    // The whole file that runs into the next cabinet needs it.
    fs::rename(dir / "set2.cab", dir / "moved.cab");
    std::string error;
    EXPECT_FALSE(ExtractCabEntry(dir / "set1.cab", dir / "out", 1, true, budget, nullptr, &error));
    EXPECT_FALSE(fs::exists(dir / "out" / "dir" / "b.txt"));

    // Damaged directories and hostile names.
    std::string good = HandCabinet({{"..\\evil.txt", 4, 0, 0}, {"\\abs.txt", 4, 0, 0}}, "EVIL", "", "");
    WriteFile(dir / "evil.cab", good);
    std::vector<ZIPINFO> evil;
    ASSERT_EQ(ListCabEntries(dir / "evil.cab", evil), 2);
    EXPECT_FALSE(ExtractCabEntry(dir / "evil.cab", dir / "out" / "deep", 0, true, budget));
    EXPECT_FALSE(ExtractCabEntry(dir / "evil.cab", dir / "out" / "deep", 1, true, budget));
    EXPECT_FALSE(fs::exists(dir / "out" / "evil.txt"));
    for (size_t cut : {size_t(3), size_t(20), size_t(40), good.size() - 8}) {
        WriteFile(dir / "cut.cab", good.substr(0, cut));
        std::vector<ZIPINFO> none;
        EXPECT_EQ(CountCabEntries(dir / "cut.cab") > 0 && ListCabEntries(dir / "cut.cab", none) > 0,
                  cut == good.size() - 8)
            << cut;
    }
}
