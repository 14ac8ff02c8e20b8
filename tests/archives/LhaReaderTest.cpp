// The LHA reader against old archives from real writers (tests/fixtures/lha), archives written
// at test time by a Java LHA library (tools/lha-writer), checked with lhasa's lha and 7z, and
// hand-built headers for what no writer makes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "archives/ArchiveListing.h"
#include "archives/ExtractDriver.h"
#include "archives/formats/Crc16.h"
#include "archives/formats/LhaDecoders.h"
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
constexpr const char* k7z = "/usr/bin/7z";
constexpr const char* kJava = "/usr/bin/java";
constexpr const char* kUnar = "/usr/bin/unar";

std::string Slashes(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

fs::path Fixture(const std::string& name) {
    fs::path source = orv::test::SourceDir();
    if (source.empty()) source = ORV_TEST_SOURCE_DIR;
    return source / "tests" / "fixtures" / "lha" / name;
}

uint16_t ListingMethodOf(const std::string& id) {
    const std::string ids[] = {"-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-", "-lh5-", "-lz4-", "-lz5-", "-lhd-"};
    for (uint16_t i = 0; i < 9; ++i)
        if (ids[i] == id) return i;
    return kLhaNoMethodCode;
}

// What the entry at `index` decodes to, whether or not its CRC matches.
std::string DecodeEntry(const fs::path& archive, size_t index) {
    int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    auto headers = ReadLhaHeaders(fd, false);
    std::string out;
    LhaMethod method;
    if (index < headers.size() && LhaMethodFromId(headers[index].method, method)) {
        uint64_t at = headers[index].dataStart, left = headers[index].packedSize;
        LhaInput in([&](uint8_t* buf, size_t cap) -> size_t {
            ssize_t got = ::pread(fd, buf, size_t(std::min<uint64_t>(left, cap)), off_t(at));
            if (got <= 0) return 0;
            at += uint64_t(got);
            left -= uint64_t(got);
            return size_t(got);
        });
        DecodeLhaData(method, headers[index].unpackedSize, in, [&out](const uint8_t* p, size_t n) {
            out.append(reinterpret_cast<const char*>(p), n);
            return true;
        });
    }
    ::close(fd);
    return out;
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

struct ToolEntry {
    uint64_t size = 0, packed = 0;
    uint32_t crc = 0;
    std::string method;
};

// Path -> sizes, CRC and method from `7z l -slt`, folders without their trailing separator.
std::map<std::string, ToolEntry> SevenZipListing(const fs::path& archive) {
    std::map<std::string, ToolEntry> out;
    std::istringstream in(Capture({k7z, "l", "-slt", archive.string()}));
    std::string line, path;
    bool inEntries = false;
    while (std::getline(in, line)) {
        if (line == "----------") inEntries = true;
        if (!inEntries) continue;
        auto value = [&line](const char* key) {
            std::string k = std::string(key) + " = ";
            return line.rfind(k, 0) == 0 ? std::optional<std::string>(line.substr(k.size())) : std::nullopt;
        };
        if (auto v = value("Path")) {
            path = *v;
            out[path];
        } else if (path.empty()) {
            continue;
        } else if (auto v = value("Size")) {
            out[path].size = std::stoull(*v);
        } else if (auto v = value("Packed Size")) {
            out[path].packed = std::stoull(*v);
        } else if (auto v = value("CRC"); v && !v->empty()) {
            out[path].crc = uint32_t(std::stoul(*v, nullptr, 16));
        } else if (auto v = value("Method")) {
            out[path].method = *v;
        }
    }
    return out;
}

// Name -> "method crc" from `lha v`.
std::map<std::string, std::string> LhaListing(const fs::path& archive) {
    std::map<std::string, std::string> out;
    std::istringstream in(Capture({kLha, "v", archive.string()}));
    std::string line;
    int rules = 0;
    while (std::getline(in, line)) {
        if (line.rfind("----------", 0) == 0) {
            ++rules;
            continue;
        }
        if (rules != 1) continue;
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string t; fields >> t;) f.push_back(t);
        if (f.size() < 10 || f[0][0] != '[') continue;
        out[f[9]] = f[4] + " " + f[5];
    }
    return out;
}

class LhaToolTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef ORV_LHA_WRITER_JAR
        ORV_SKIP_MISSING() << "the Java LHA writer was not built";
#else
        for (const char* tool : {kJava, kLha, k7z})
            if (!orv::test::HaveTool(tool)) ORV_SKIP_MISSING() << tool << " is not installed";
#endif
        fs::create_directories(src_ / "sub" / "deeper");
        // Long enough for the adaptive trees to be rebuilt (32,768 symbols) and the -lh2-
        // position tree to grow to its full size.
        std::string text;
        std::mt19937 lines(1);
        while (text.size() < 150000) text += "line of sample text " + std::to_string(lines() % 1000) + "\n";
        WriteFile(src_ / "text.txt", text);
        std::string noise(5000, '\0');
        std::mt19937 rng(5);
        for (char& c : noise) c = char(rng());
        WriteFile(src_ / "sub" / "deeper" / "noise.bin", noise);
        WriteFile(src_ / "sub" / "one", "x");
        WriteFile(src_ / "empty", "");
        // A fixed local time with even seconds, which MS-DOS times hold exactly.
        struct tm tm {};
        tm.tm_year = 121;
        tm.tm_mon = 4;
        tm.tm_mday = 6;
        tm.tm_hour = 7;
        tm.tm_min = 8;
        tm.tm_sec = 10;
        tm.tm_isdst = -1;
        stamp_ = std::mktime(&tm);
        for (const char* f : {"text.txt", "sub/deeper/noise.bin", "sub/one", "empty", "sub/deeper", "sub"}) {
            fs::last_write_time(src_ / f,
                                fs::file_time_type::clock::now() + std::chrono::seconds(stamp_ - std::time(nullptr)));
        }
    }

    fs::path Make(const std::string& method, int level) {
        fs::path archive = dir_ / ("t" + method + std::to_string(level) + ".lzh");
#ifdef ORV_LHA_WRITER_JAR
        RunTool(
            {kJava, "-cp", std::string(ORV_LHA_WRITER_JAR) + ":" + ORV_JLHA_JAR, "LhaWriter", archive.string(), method,
             std::to_string(level), "text.txt", "sub", "sub/deeper", "sub/deeper/noise.bin", "sub/one", "empty"},
            src_);
#endif
        return archive;
    }

    ScratchDir dir_;
    fs::path src_ = dir_ / "src";
    std::time_t stamp_ = 0;
};

TEST_F(LhaToolTest, EveryMethodAndLevelListsAsTheToolsAndExtractsTheInput) {
    // Every method once, the header levels taken in turn, and -lh5- at every level.
    const std::pair<const char*, int> cases[] = {{"-lh0-", 0}, {"-lh1-", 1}, {"-lh2-", 2}, {"-lh3-", 0}, {"-lh4-", 1},
                                                 {"-lh5-", 2}, {"-lh5-", 0}, {"-lh5-", 1}, {"-lh6-", 2}, {"-lh7-", 0},
                                                 {"-lzs-", 1}, {"-lz5-", 2}, {"-lz4-", 0}};
    struct tm tm {};
    ::localtime_r(&stamp_, &tm);
    const std::string date =
        FormatEntryDateLongYear(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    for (const auto& [method, level] : cases) {
        {
            SCOPED_TRACE(std::string(method) + " level " + std::to_string(level));
            fs::path archive = Make(method, level);
            auto seven = SevenZipListing(archive);
            auto lha = LhaListing(archive);
            std::vector<ZIPINFO> listed;
            std::string failures;
            auto files =
                ExtractAll(archive, dir_ / ("out" + std::string(method) + std::to_string(level)), listed, &failures);
            ASSERT_EQ(listed.size(), 6u);
            EXPECT_EQ(CountLhaEntries(archive), 6);
            for (const ZIPINFO& z : listed) {
                std::string name = Slashes(z.name);
                bool folder = name.back() == '/';
                std::string trimmed = folder ? name.substr(0, name.size() - 1) : name;
                ASSERT_TRUE(seven.count(trimmed)) << trimmed;
                const ToolEntry& t = seven[trimmed];
                EXPECT_EQ(z.unpackedSize, t.size) << name;
                EXPECT_EQ(z.packedSize, t.packed) << name;
                EXPECT_EQ(z.crc, t.crc) << name;
                // Files the writer cannot compress are stored as -lh0-.
                const std::string id = t.method;
                char crcText[8];
                std::snprintf(crcText, sizeof crcText, "%04x", unsigned(z.crc));
                EXPECT_EQ(lha[name], id + " " + crcText) << name;
                EXPECT_EQ(z.dateText, date) << name;
                EXPECT_EQ(z.method, ListingMethodOf(id)) << name;
                EXPECT_TRUE(id == method || id == "-lh0-" || (folder && id == "-lhd-")) << name << " " << id;
                if (folder) continue;
                if (id == "-lh6-" || id == "-lh7-") {
                    EXPECT_EQ(files.count(z.name), 0u) << name;  // listed, not extracted
                    continue;
                }
                std::string decoded = DecodeEntry(archive, size_t(&z - listed.data()));
                if (id == "-lh2-") {
                    // The writer's -lh2- streams differ from the format after a few hundred
                    // bytes (its own reader agrees with it, other readers do not): the
                    // reference is unar's reading, and the CRC decides the extraction.
                    if (!orv::test::HaveTool(kUnar)) continue;
                    fs::path unarOut = dir_ / ("unar" + std::to_string(level));
                    Capture({kUnar, "-q", "-f", "-D", "-o", unarOut.string(), archive.string()});
                    ASSERT_TRUE(fs::exists(unarOut / name)) << name;
                    EXPECT_TRUE(decoded == ReadFile(unarOut / name)) << name;
                    EXPECT_EQ(files.count(z.name), decoded == ReadFile(src_ / name) ? 1u : 0u) << name;
                    continue;
                }
                EXPECT_TRUE(decoded == ReadFile(src_ / name)) << name;
                ASSERT_EQ(files.count(z.name), 1u) << name << "\n" << failures;
                EXPECT_TRUE(files[z.name] == ReadFile(src_ / name)) << name;
                if (id != "-lh3-")  // lhasa reads neither -lh2- nor -lh3-
                    EXPECT_TRUE(files[z.name] == Capture({kLha, "pq", archive.string(), name})) << name;
            }
        }
    }
}

}  // namespace
