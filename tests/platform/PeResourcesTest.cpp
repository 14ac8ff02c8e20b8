// The PE resource reader over DLLs linked by mingw-w64 at test time, compared with wrestool's
// listing, and over damaged copies of them: each damage must end in a clean answer, never a read
// outside the file (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <sstream>

#include "platform/pe/PeResources.h"
#include "tests/platform/PeFixtures.h"
#include "tests/support/BoundedRun.h"

using namespace plat::pe;
using orv::test::CaptureOut;

namespace {

const char kScript[] = R"(1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 5,6,7,8
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "CompanyName", "Kestrel Test Co"
      VALUE "FileVersion", "1.2.3.4"
    END
  END
END
7 ICON "a.ico"
APPICON ICON "a.ico"
)";

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class PeResourcesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!orv::test::HavePeTools() || !orv::test::HaveTool("/usr/bin/icotool") ||
            !orv::test::HaveTool("/usr/bin/wrestool") || !orv::test::HaveTool("/usr/bin/convert"))
            ORV_SKIP_MISSING() << "mingw-w64 binutils, icoutils or ImageMagick missing";
        orv::test::RunOk({"/usr/bin/convert", "-size", "16x16", "xc:red", "r.png"}, dir_.Path());
        orv::test::RunOk({"/usr/bin/convert", "-size", "32x32", "xc:blue", "b.png"}, dir_.Path());
        orv::test::RunOk({"/usr/bin/icotool", "-c", "-o", "a.ico", "r.png", "b.png"}, dir_.Path());
        dll_ = orv::test::MakePe(dir_.Path(), "t", kScript, GetParam());
        file_ = orv::test::ReadFile(dll_);
    }
    // A file offset of the DLL as pefile computes it.
    size_t PefileOffset(const std::string& expr) {
        const std::string out =
            CaptureOut({"/usr/bin/python3", "-c", "import pefile,sys; p=pefile.PE(sys.argv[1]); print(" + expr + ")",
                        dll_.string()});
        return std::stoul(out);
    }
    orv::test::ScratchDir dir_;
    std::filesystem::path dll_;
    std::string file_;
};

TEST_P(PeResourcesTest, ListsWhatWrestoolLists) {
    std::vector<uint8_t> b = Bytes(file_);
    std::optional<PeResources> pe = PeResources::Parse(b);
    ASSERT_TRUE(pe);
    EXPECT_EQ(pe->Is64(), GetParam());
    // wrestool -l: "--type=3 --name=1 --language=1033 [type=icon offset=0x... size=176]"
    std::istringstream listing(CaptureOut({"/usr/bin/wrestool", "-l", dll_.string()}));
    std::vector<std::string> expected, actual;
    for (std::string line; std::getline(listing, line);) {
        const size_t size = line.find("size=");
        const size_t end = line.find(" [");
        expected.push_back(line.substr(0, end) + " " + line.substr(size + 5, line.find(']') - size - 5));
    }
    for (const ResourceEntry& e : pe->Entries()) {
        auto name = [](const ResId& id) { return id.isName ? "'" + id.name + "'" : std::to_string(id.id); };
        actual.push_back("--type=" + name(pe->Id(e.type)) + " --name=" + name(pe->Id(e.name)) +
                         " --language=" + std::to_string(e.language) + " " + std::to_string(e.data.size()));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
    // Named resources are found whatever the case of the name asked for.
    EXPECT_TRUE(pe->Find(ResId::Number(kRtGroupIcon), ResId::Named("appicon")));
    EXPECT_FALSE(pe->Find(ResId::Number(kRtGroupIcon), ResId::Number(99)));
}

TEST_P(PeResourcesTest, DamagedFilesGiveCleanAnswers) {
    const size_t lfanew = 0x3C;
    const size_t resDirField = PefileOffset("p.OPTIONAL_HEADER.DATA_DIRECTORY[2].get_file_offset()");
    const size_t resRoot = PefileOffset("p.get_offset_from_rva(p.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress)");
    auto patch32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    {  // e_lfanew past the end
        std::vector<uint8_t> b = Bytes(file_);
        patch32(b, lfanew, uint32_t(b.size() + 100));
        EXPECT_FALSE(PeResources::Parse(b));
    }
    {  // the resource RVA lies in no section: a PE without resources
        std::vector<uint8_t> b = Bytes(file_);
        patch32(b, resDirField, 0x7FFFFFF0u);
        std::optional<PeResources> pe = PeResources::Parse(b);
        ASSERT_TRUE(pe);
        EXPECT_TRUE(pe->Entries().empty());
    }
    {  // the first type entry points back at the root directory: the walk still ends
        std::vector<uint8_t> b = Bytes(file_);
        patch32(b, resRoot + 16 + 4, 0x80000000u);
        std::optional<PeResources> pe = PeResources::Parse(b);
        ASSERT_TRUE(pe);
        EXPECT_LT(pe->Entries().size(), 16u);
    }
    {  // a directory claiming 65535 entries
        std::vector<uint8_t> b = Bytes(file_);
        b[resRoot + 14] = 0xFF;
        b[resRoot + 15] = 0xFF;
        EXPECT_TRUE(PeResources::Parse(b));
    }
    // Every truncation of the file parses or fails cleanly.
    for (size_t n = 0; n < file_.size(); n += 13) {
        std::vector<uint8_t> b(file_.begin(), file_.begin() + n);
        if (std::optional<PeResources> pe = PeResources::Parse(b))
            for (const ResourceEntry& e : pe->Entries())
                if (pe->Id(e.type).id == kRtVersion) VersionResource::Parse(e.data);
    }
}

INSTANTIATE_TEST_SUITE_P(Pe32AndPe32Plus, PeResourcesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PE32plus" : "PE32"; });

TEST(LookupIconIdFromDirectory, PicksTheWantedSizeThenTheNextLargerThenTheLargest) {
    // Entries: width, bit count, id.
    auto group = [](std::vector<std::tuple<int, int, int>> entries) {
        std::vector<uint8_t> g = {0, 0, 1, 0, uint8_t(entries.size()), 0};
        for (auto [w, bits, id] : entries) {
            const uint8_t e[14] = {uint8_t(w), uint8_t(w), 0, 0, 1, 0, uint8_t(bits), 0, 0, 0, 0, 0, uint8_t(id), 0};
            g.insert(g.end(), e, e + 14);
        }
        return g;
    };
    struct Row {
        const char* name;
        std::vector<std::tuple<int, int, int>> entries;
        int wanted;
        uint16_t id;
    } rows[] = {
        {"exact size, deepest colour", {{16, 32, 1}, {32, 8, 2}, {32, 32, 3}, {48, 32, 4}}, 32, 3},
        {"next larger", {{16, 32, 1}, {64, 8, 2}, {48, 4, 3}}, 32, 3},
        {"largest of the smaller", {{16, 32, 1}, {24, 8, 2}}, 32, 2},
        {"width byte 0 is 256", {{0, 32, 9}, {128, 32, 8}}, 200, 9},
        {"first of equals", {{32, 8, 5}, {32, 8, 6}}, 32, 5},
    };
    for (const Row& r : rows) EXPECT_EQ(LookupIconIdFromDirectory(group(r.entries), r.wanted), r.id) << r.name;
    EXPECT_EQ(LookupIconIdFromDirectory(std::vector<uint8_t>{0, 0, 1, 0, 5, 0}), 0) << "entries past the end";
    EXPECT_EQ(LookupIconIdFromDirectory(std::vector<uint8_t>{0, 0}), 0);
}

// Crafted trees of a few hundred kilobytes that made the reader take gigabytes: entries sharing
// subdirectories (256 x 256 resources out of two directories) and names that all start inside one
// long run (each claiming the rest of it). Each is read in a child process within seconds and a
// few megabytes; what it lists is no more than the file's directories hold.
TEST(PeResources, CraftedTreesAreReadWithinTimeAndMemory) {
    struct Row {
        const char* name;
        uint32_t types, names;
        bool shareLanguages;
    } rows[] = {
        {"types and names sharing their subdirectories", 256, 256, true},
        {"thousands of names each nearly as long as the file", 1, 4096, false},
        {"both", 64, 4096, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<uint8_t> b = Bytes(orv::test::HostileResourcePe(r.types, r.names, r.shareLanguages));
        const orv::test::BoundedRun run = orv::test::RunBounded(
            [&] {
                std::optional<PeResources> pe = PeResources::Parse(b);
                return pe && !pe->Entries().empty() && pe->Entries().size() <= b.size() / 24;
            },
            10, 1024);
        EXPECT_TRUE(run.ok) << b.size() << " bytes: " << run.cpuSeconds << " s of processor time, "
                            << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.cpuSeconds, 10);
        EXPECT_LT(run.growthKb, 64 * 1024);
    }
}

TEST(PeResources, SixtyFiveThousandGroupsAreListedOnceAndEachIsFound) {
    std::vector<orv::test::PeResourceSpec> specs;
    for (uint32_t n = 1; n <= 65535; ++n) specs.push_back({kRtGroupIcon, uint16_t(n), "group " + std::to_string(n)});
    const std::vector<uint8_t> b = Bytes(orv::test::BuildResourcePe(specs));
    std::optional<PeResources> pe = PeResources::Parse(b);
    ASSERT_TRUE(pe);
    const std::vector<ResId> groups = pe->Names(ResId::Number(kRtGroupIcon));
    ASSERT_EQ(groups.size(), 65535u);
    EXPECT_EQ(groups.front(), ResId::Number(1));
    EXPECT_EQ(groups.back(), ResId::Number(65535));
    auto text = [](std::optional<std::span<const uint8_t>> data) {
        return data ? std::string(data->begin(), data->end()) : std::string("<none>");
    };
    for (uint16_t n : {1, 40000, 65535})
        EXPECT_EQ(text(pe->Find(ResId::Number(kRtGroupIcon), ResId::Number(n))), "group " + std::to_string(n));
    EXPECT_EQ(text(pe->Find(ResId::Number(kRtIcon), ResId::Number(1))), "<none>");

    // One name in three languages: listed once, each language found, the first when the one
    // asked for is not there.
    const std::vector<uint8_t> languages = Bytes(orv::test::BuildResourcePe(
        {{kRtIcon, 7, "english", 1033}, {kRtIcon, 7, "german", 1031}, {kRtIcon, 7, "french", 1036}}));
    pe = PeResources::Parse(languages);
    ASSERT_TRUE(pe);
    EXPECT_EQ(pe->Names(ResId::Number(kRtIcon)), std::vector<ResId>{ResId::Number(7)});
    struct Row {
        std::optional<uint16_t> language;
        const char* data;
    };
    const Row rows[] = {{std::nullopt, "english"}, {1031, "german"}, {1036, "french"}, {1040, "english"}};
    for (const Row& r : rows)
        EXPECT_EQ(text(pe->Find(ResId::Number(kRtIcon), ResId::Number(7), r.language)), r.data)
            << r.language.value_or(0);
}

TEST(VersionResource, ANodeLongerThanItsParentEndsTheWalk) {
    // VS_VERSION_INFO with no fixed part and one StringFileInfo child claiming 0xFFFF bytes.
    std::vector<uint8_t> b;
    auto u16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto key = [&](const char* k) {
        for (; *k; ++k) u16(uint16_t(*k));
        u16(0);
        while (b.size() % 4) b.push_back(0);
    };
    u16(0);  // length, patched below
    u16(0);
    u16(1);
    key("VS_VERSION_INFO");
    u16(0xFFFF);
    u16(0);
    u16(1);
    key("StringFileInfo");
    b[0] = uint8_t(b.size());
    std::optional<VersionResource> v = VersionResource::Parse(b);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->Fixed());
    EXPECT_TRUE(v->Blocks().empty());
}

}  // namespace
