// The compound-file reader against two independent readers (gsf and olefile) on files with 512-
// and 4096-byte sectors, and on damaged forms of such a file.
#include "common/CompoundFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "common/ByteReader.h"
#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using orv::CompoundFile;
using orv::CompoundResult;

namespace {

// The generated files are shared by the tests of the suite and only read; a test that needs a
// damaged file changes its own copy in memory.
class CompoundFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new orv::test::ScratchDir();
        const fs::path gen = orv::test::SourceDir() / "tools" / "docfixtures" / "docfixtures.py";
        // Only exit code 0 counts as generated. Otherwise the tests see the flag and report what
        // is missing instead of failing on absent files.
        generated_ = orv::RunProcess({"/usr/bin/python3", gen.string(), dir_->Path().string()}) == 0;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::vector<uint8_t> Load(const char* name) {
        const std::string s = orv::test::ReadFile(dir_->Path() / name);
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    static inline orv::test::ScratchDir* dir_ = nullptr;
    static inline bool generated_ = false;
};

// Turns a failure into a text in angle brackets instead of stopping the test, so the caller's
// comparison fails and the reason can be seen in the result.
std::string StreamOf(CompoundFile& cf, const std::string& name) {
    const int64_t i = cf.FindRootStream(name);
    if (i < 0) return "<missing>";
    std::vector<uint8_t> out;
    if (cf.ReadStream(uint32_t(i), out) != CompoundResult::Ok) return "<failed: " + cf.Reason() + ">";
    return std::string(out.begin(), out.end());
}

}  // namespace

TEST_F(CompoundFileTest, EveryStreamMatchesGsfAndOlefileForBothSectorSizes) {
    if (!generated_) ORV_SKIP_MISSING() << "the fixture generator did not run (python3)";
    if (!orv::test::HaveTool("/usr/bin/gsf")) ORV_SKIP_MISSING() << "gsf missing (libgsf-bin)";
    for (const char* file : {"cfb-512.bin", "cfb-4096.bin"}) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bytes = Load(file);
        CompoundFile cf;
        ASSERT_EQ(cf.Open(bytes), CompoundResult::Ok) << cf.Reason();
        EXPECT_EQ(cf.SectorSize(), std::strcmp(file, "cfb-512.bin") == 0 ? 512u : 4096u);
        const fs::path path = dir_->Path() / file;
        std::vector<std::string> names;
        // RootStreams gives indexes into Entries(), not names.
        for (uint32_t i : cf.RootStreams()) names.push_back(cf.Entries()[i].name);
        ASSERT_EQ(names.size(), 5u);
        for (const std::string& name : names) {
            int rc = -1;
            auto gsf = orv::RunProcessCapture({"/usr/bin/gsf", "cat", path.string(), name}, &rc);
            ASSERT_TRUE(gsf && rc == 0) << name;
            // Writes through sys.stdout.buffer, since the text layer of Python's stdout takes no
            // raw bytes.
            auto ole = orv::RunProcessCapture(
                {"/usr/bin/python3", "-c",
                 "import sys, olefile; "
                 "sys.stdout.buffer.write(olefile.OleFileIO(sys.argv[1]).openstream(sys.argv[2]).read())",
                 path.string(), name},
                &rc);
            ASSERT_TRUE(ole && rc == 0) << name << " (python3-olefile)";
            const std::string ours = StreamOf(cf, name);
            EXPECT_EQ(ours.size(), gsf->size()) << name;
            // Compared inside EXPECT_TRUE so that a mismatch does not print whole binary streams;
            // the size check before it gives the useful numbers.
            EXPECT_TRUE(ours == *gsf) << name;
            EXPECT_TRUE(ours == *ole) << name;
        }
        // A stream inside a nested storage is not the root's.
        EXPECT_EQ(cf.FindRootStream("WordDocument"), -1);
        EXPECT_EQ(cf.FindRootStream("objectpool"), -1);  // a storage, not a stream
        EXPECT_GE(cf.FindRootStream("large"), 0);        // names compare without case
    }
}

// Damaged forms of the 512-byte-sector file: every one fails with a reason, none reads outside.
TEST_F(CompoundFileTest, DamagedFilesFailWithAReason) {
    if (!generated_) ORV_SKIP_MISSING() << "the fixture generator did not run (python3)";
    const std::vector<uint8_t> good = Load("cfb-512.bin");
    CompoundFile probe;
    ASSERT_EQ(probe.Open(good), CompoundResult::Ok);
    // The header's sector list starts at 0x4C, so this is the first FAT sector; 0x30 holds the
    // first directory sector.
    const uint32_t fatSector = orv::LoadU32LE(good.data() + 0x4C);
    const uint32_t dirSector = orv::LoadU32LE(good.data() + 0x30);
    const int64_t large = probe.FindRootStream("Large");
    const int64_t small = probe.FindRootStream("Small");
    ASSERT_GE(large, 0);
    const uint32_t largeStart = probe.Entries()[large].start;
    // The header fills the first 512 bytes, so sector s starts at (s + 1) * 512: sector 0 is at
    // byte 512. Only the first FAT sector is addressed, which covers n up to 127 at four bytes per
    // entry.
    auto fatAt = [&](std::vector<uint8_t>& b, uint32_t n) { return b.data() + (fatSector + 1) * 512 + 4 * n; };
    // Directory entries take 128 bytes, four to a sector; an index above 3 is right only if the
    // directory's sectors follow each other in the file.
    auto entryAt = [&](std::vector<uint8_t>& b, int64_t i) { return b.data() + (dirSector + 1) * 512 + 128 * i; };

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool opens;  // Open succeeds; the read of "Large" (or "Small") fails
        // The result of Open when opens is false, otherwise that of ReadStream.
        CompoundResult expected;
        const char* reasonPart;
    };
    // The chain cases change the link at largeStart + 3, which presumes that the first sectors of
    // "Large" lie one after another. Pointing it back to largeStart makes a loop, and 0xFFFFFFFE
    // is the end mark, put there before the stream's size is reached.
    const Case cases[] = {
        {"FAT chain loops", [&](auto& b) { orv::StoreU32LE(fatAt(b, largeStart + 3), largeStart); }, true,
         CompoundResult::Damaged, "loops"},
        {"FAT chain leaves the file", [&](auto& b) { orv::StoreU32LE(fatAt(b, largeStart + 3), 0x00FFFFF0); }, true,
         CompoundResult::Damaged, "leaves"},
        {"FAT chain ends early", [&](auto& b) { orv::StoreU32LE(fatAt(b, largeStart + 3), 0xFFFFFFFE); }, true,
         CompoundResult::Truncated, "ends early"},
        {"header counts FAT sectors the DIFAT does not list", [&](auto& b) { orv::StoreU32LE(b.data() + 0x2C, 3); },
         false, CompoundResult::Damaged, "DIFAT"},
        {"FAT count beyond the file", [&](auto& b) { orv::StoreU32LE(b.data() + 0x2C, 100000); }, false,
         CompoundResult::Damaged, "FAT sectors"},
        {"directory chain loops", [&](auto& b) { orv::StoreU32LE(fatAt(b, dirSector), dirSector); }, false,
         CompoundResult::Damaged, "loops"},
        {"directory siblings in a cycle", [&](auto& b) { orv::StoreU32LE(entryAt(b, 3) + 72, 1); }, false,
         CompoundResult::Damaged, "cycle"},
        {"sibling link past the directory", [&](auto& b) { orv::StoreU32LE(entryAt(b, 2) + 68, 5000); }, false,
         CompoundResult::Damaged, "past the directory"},
        {"stream size 2^32 + 10",
         [&](auto& b) {
             // The size is two 32-bit halves, low one first: 1 * 2^32 + 10. A reader that looked
             // at the low half alone would see a stream of 10 bytes and miss the limit.
             orv::StoreU32LE(entryAt(b, large) + 120, 10);
             orv::StoreU32LE(entryAt(b, large) + 124, 1);
         },
         true, CompoundResult::TooLarge, "limit"},
        {"sector shift 20", [&](auto& b) { b[0x1E] = 20; }, false, CompoundResult::Damaged, "shift"},
        {"mini sector shift 9", [&](auto& b) { b[0x20] = 9; }, false, CompoundResult::Damaged, "shift"},
        {"cut after the header", [&](auto& b) { b.resize(600); }, false, CompoundResult::Damaged,
         "more than the file holds"},
        {"cut before the FAT", [&](auto& b) { b.resize(b.size() - 40000); }, false, CompoundResult::Damaged, "outside"},
        {"mini chain loops",
         [&](auto& b) {
             // The small stream's first mini sector points to itself in the mini FAT.
             const uint32_t miniFat = orv::LoadU32LE(b.data() + 0x3C);
             // For a stream kept in the mini stream, start is a mini sector number, so it indexes
             // the mini FAT and not the FAT.
             const uint32_t first = probe.Entries()[small].start;
             orv::StoreU32LE(b.data() + (miniFat + 1) * 512 + 4 * first, first);
         },
         true, CompoundResult::Damaged, "loops"},
        {"cut header", [&](auto& b) { b.resize(300); }, false, CompoundResult::Truncated, "header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that damage does not add up.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        CompoundFile cf;
        const CompoundResult opened = cf.Open(bytes);
        if (!c.opens) {
            EXPECT_EQ(opened, c.expected) << cf.Reason();
            EXPECT_NE(cf.Reason().find(c.reasonPart), std::string::npos) << cf.Reason();
            continue;
        }
        ASSERT_EQ(opened, CompoundResult::Ok) << cf.Reason();
        // The case's name picks the stream: a case that opens and is meant to read "Small" must
        // have a name starting with "mini".
        const int64_t index = cf.FindRootStream(std::string_view(c.name).starts_with("mini") ? "Small" : "Large");
        ASSERT_GE(index, 0);
        std::vector<uint8_t> out;
        EXPECT_EQ(cf.ReadStream(uint32_t(index), out), c.expected) << cf.Reason();
        EXPECT_NE(cf.Reason().find(c.reasonPart), std::string::npos) << cf.Reason();
    }

    // A DIFAT sector count that disagrees with the chain is not needed: the FAT count decides.
    std::vector<uint8_t> bytes = good;
    orv::StoreU32LE(bytes.data() + 0x48, 7);
    CompoundFile cf;
    ASSERT_EQ(cf.Open(bytes), CompoundResult::Ok) << cf.Reason();
    // The size alone proves success here, as the failure texts of StreamOf are far shorter than
    // 10000 bytes.
    EXPECT_EQ(StreamOf(cf, "Mid").size(), 10000u);

    // 600 bytes are more than a header, so the signature and not the length decides; the 300-byte
    // case above, with a good signature, gives Truncated instead. Using cf again also checks Open
    // on a reader that already holds a file.
    const uint8_t text[600] = {'n', 'o', 't'};
    EXPECT_EQ(cf.Open(std::span<const uint8_t>(text, sizeof text)), CompoundResult::NotCompound);
}
