// The LHA reader against old archives from real writers (tests/fixtures/lha), archives written
// at test time by a Java LHA library (tools/lha-writer), checked with lhasa's lha and 7z, and
// hand-built headers for what no writer makes.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "archives/ArchiveListing.h"
#include "archives/ExtractDriver.h"
#include "archives/formats/Crc16.h"
#include "archives/formats/LhaReader.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

constexpr const char* kLha = "/usr/bin/lha";

fs::path Fixture(const std::string& name) {
    fs::path source = orv::test::SourceDir();
    if (source.empty()) source = ORV_TEST_SOURCE_DIR;
    return source / "tests" / "fixtures" / "lha" / name;
}

// Every entry of the archive, extracted; the bytes by listing name.
std::map<std::string, std::string> ExtractAll(const fs::path& archive, const fs::path& out,
                                              std::vector<ZIPINFO>& listed, std::string* failures) {
    std::map<std::string, std::string> files;
    ListLhaEntries(archive, listed);
    ExtractBudget budget;
    for (size_t i = 0; i < listed.size(); ++i) {
        fs::path written;
        std::string error;
        if (ExtractLhaEntry(archive, listed[i].name, int(i), true, out, budget, &written, &error)) {
            if (fs::is_regular_file(written)) files[listed[i].name] = ReadFile(written);
        } else if (failures) {
            *failures += listed[i].name + ": " + error + "\n";
        }
    }
    return files;
}

// Old archives: each entry decodes to its stored CRC-16 and to what lhasa's lha prints.
TEST(LhaFixtureTest, OldWritersDecodeToTheirCrc) {
    struct Case {
        const char* file;
        const char* name;
        uint16_t method;
        uint64_t size;
        uint16_t crc;
    } cases[] = {
        {"lharc113-lh1.lzh", "GPL-2", 1, 18092, 0xa33a},
        {"lharc113-long.lzh", "LONG.TXT", 1, 1241658, 0x6a7c},  // many tree rebuilds
        {"lharc113-sfx.com", "GPL-2", 1, 18092, 0xa33a},        // stub of 1,265 bytes
        {"lharc113-subdir.lzh", "SUBDIR\\SUBDIR2\\HELLO.TXT", 0, 12, 0x9778},
        {"larc333-lz5.lzs", "GPL-2", 7, 18092, 0xa33a},
        {"larc333-initial.lzs", "initial.bin", 7, 4234, 0x6005},  // dumps the preset window
        {"larc333-lz4.lzs", "GPL-2.GZ", 6, 6829, 0xb6d5},
        {"larc333-sfx.com", "GPL-2.GZ", 6, 6829, 0xb6d5},
        {"generated-lzs.lzs", "GPL-2", kLhaNoMethodCode, 18092, 0xa33a},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<ZIPINFO> listed;
        std::string failures;
        auto files = ExtractAll(Fixture(c.file), dir / c.file, listed, &failures);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].name, c.name);
        EXPECT_EQ(listed[0].method, c.method);
        EXPECT_EQ(listed[0].unpackedSize, c.size);
        EXPECT_EQ(listed[0].crc, c.crc);
        EXPECT_EQ(failures, "");
        ASSERT_EQ(files.size(), 1u);
        const std::string& data = files.begin()->second;
        EXPECT_EQ(data.size(), c.size);
        EXPECT_EQ(UpdateCrc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size()), c.crc);
        if (orv::test::HaveTool(kLha)) EXPECT_EQ(data, Capture({kLha, "pq", Fixture(c.file).string()}));
    }
}

}  // namespace
