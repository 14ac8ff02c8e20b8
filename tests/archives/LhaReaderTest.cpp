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
#include "archives/UnzipRun.h"
#include "archives/formats/Crc16.h"
#include "archives/formats/LhaDecoders.h"
#include "archives/formats/LhaReader.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "tests/archives/ArchiveTestUtil.h"
#include "tests/archives/CutArchiveChecks.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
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
                    // reference is unar's reading, and the CRC decides the extraction. Where
                    // such a stream runs out before its stated size, unar goes on with zeros
                    // and we stop: ours is then the start of unar's.
                    if (!orv::test::HaveTool(kUnar)) continue;
                    fs::path unarOut = dir_ / ("unar" + std::to_string(level));
                    Capture({kUnar, "-q", "-f", "-D", "-o", unarOut.string(), archive.string()});
                    ASSERT_TRUE(fs::exists(unarOut / name)) << name;
                    const std::string unar = ReadFile(unarOut / name);
                    EXPECT_TRUE(decoded.size() == unar.size() || decoded.size() < z.unpackedSize) << name;
                    EXPECT_TRUE(unar.compare(0, decoded.size(), decoded) == 0) << name;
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

// An archive cut short lists the entries before the cut and says that it ends early, in the
// listing and in an Unzip run (which extracts those entries and is no success). The LHA writers
// close an archive with a 0 byte, so one cut between two entries, or by its last byte, has lost
// what followed; LArc writes no end mark, and its archives, like the other old writers', are
// read whole without a word.
TEST_F(LhaToolTest, CutArchiveListsWhatWasReadAndSaysItEndsEarly) {
#ifdef ORV_LHA_WRITER_JAR
    const fs::path whole = dir_ / "whole.lzh";
    RunTool({kJava, "-cp", std::string(ORV_LHA_WRITER_JAR) + ":" + ORV_JLHA_JAR, "LhaWriter", whole.string(), "-lh5-",
             "1", "text.txt", "sub/deeper/noise.bin", "sub/one", "empty"},
            src_);
#endif
    const std::string bytes = ReadFile(whole);
    ASSERT_EQ(bytes.back(), '\0');  // the end mark
    std::vector<LhaEntryHeader> headers;
    {
        const int fd = ::open(whole.c_str(), O_RDONLY | O_CLOEXEC);
        headers = ReadLhaHeaders(fd, false);
        ::close(fd);
    }
    ASSERT_EQ(headers.size(), 4u);
    const auto entriesWhole = [&](size_t size) {
        size_t n = 0;
        while (n < headers.size() && headers[n].dataStart + headers[n].packedSize <= size) ++n;
        return n;
    };
    const struct Cut {
        const char* what;
        size_t size;
    } cuts[] = {
        {"whole", bytes.size()},
        {"cut to 60 percent", bytes.size() * 6 / 10},
        {"cut between two entries", size_t(headers[1].dataStart + headers[1].packedSize)},
        {"cut by its end mark", bytes.size() - 1},
        {"cut inside the first header", size_t(headers[0].dataStart - 2)},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        const bool isWhole = cut.size == bytes.size();
        const size_t read = entriesWhole(cut.size);
        const fs::path archive = dir_ / "cut.lzh";
        WriteFile(archive, bytes.substr(0, cut.size));
        const ListingBlock block = ListCutArchive(archive, isWhole, read, 65314);
        ASSERT_EQ(block.size(), read);
        for (size_t i = 0; i < read; ++i) EXPECT_EQ(block[i].name, LhaListingName(headers[i]));

        const fs::path folder = dir_ / ("unzip " + std::string(cut.what));
        const CutExtraction run = ExtractCutArchive(archive, folder, isWhole, 65314);
        if (!isWhole) EXPECT_EQ(run.result, read > 0 ? kUnzipUnexpectedEnd : kUnzipOpenError);
        EXPECT_EQ(run.extracted, read);
        for (size_t i = 0; i < read; ++i)
            EXPECT_EQ(ReadFile(folder / headers[i].name), ReadFile(src_ / headers[i].name));
    }
}

// The archives of the old writers, with an end mark or (LArc) without, are read to their end.
TEST(LhaFixtureTest, OldWritersArchivesAreReadWhole) {
    for (const fs::directory_entry& e : fs::directory_iterator(Fixture(""))) {
        if (e.path().filename() == "README") continue;
        SCOPED_TRACE(e.path().filename().string());
        std::vector<ZIPINFO> listed;
        std::string unread = "not set";
        ListLhaEntries(e.path(), listed, &unread);
        EXPECT_EQ(unread, "");
    }
}

uint16_t Crc16Of(const std::string& data) {
    return UpdateCrc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

// A level-0 or level-1 header: `tail` is what follows the name (CRC, system id, extensions).
std::string Level01(int level, const std::string& method, uint32_t packed, uint32_t unpacked, const std::string& name,
                    const std::string& tail) {
    std::string b = method;
    AppendLe(b, packed, 4);
    AppendLe(b, unpacked, 4);
    AppendLe(b, (23u << 25) | (3u << 21) | (7u << 16) | (9u << 11) | (33u << 5), 4);  // 03/07/2003 09:33
    b += char(0x20);
    b += char(level);
    b += char(name.size());
    b += name + tail;
    unsigned sum = 0;
    for (char c : b) sum += uint8_t(c);
    std::string h;
    h += char(b.size());
    h += char(sum);
    return h + b;
}

// A stored level-0 entry with CRC, system id and one byte of extension (24 bytes after the
// name, counting the 22 fixed ones).
std::string Stored0(const std::string& name, const std::string& data, char system = 'M',
                    const std::string& method = "-lh0-") {
    std::string tail;
    AppendLe(tail, Crc16Of(data), 2);
    tail += system;
    tail += '\0';
    return Level01(0, method, uint32_t(data.size()), uint32_t(data.size()), name, tail) + data;
}

// A level-2 header with the given extended headers (each: type and data).
std::string Level2(const std::string& method, const std::string& data, char system,
                   const std::vector<std::pair<uint8_t, std::string>>& ext, uint32_t unixTime) {
    std::string exts;
    for (size_t i = 0; i < ext.size(); ++i) {
        AppendLe(exts, uint32_t(ext[i].second.size() + 3), 2);
        exts += char(ext[i].first);
        exts += ext[i].second;
    }
    AppendLe(exts, 0, 2);
    std::string h;
    AppendLe(h, uint32_t(24 + exts.size()), 2);
    h += method;
    AppendLe(h, uint32_t(data.size()), 4);
    AppendLe(h, uint32_t(data.size()), 4);
    AppendLe(h, unixTime, 4);
    h += char(0x20);
    h += char(2);
    AppendLe(h, Crc16Of(data), 2);
    h += system;
    return h + exts + data;
}

std::vector<std::string> ListedNames(const fs::path& archive) {
    std::vector<ZIPINFO> listed;
    ListLhaEntries(archive, listed);
    std::vector<std::string> names;
    for (const ZIPINFO& z : listed) names.push_back(z.name);
    return names;
}

TEST(LhaHeaderTest, LevelsExtensionsAndDamage) {
    ScratchDir dir;
    const std::string data = "hello, world\n";
    // Level 1 with a name extension and a folder extension holding "docs", 0xFF, "old", 0xFF:
    // the packed size on disk counts the extensions, the listing does not.
    std::string ext;
    AppendLe(ext, 3 + 6, 2);  // size of the first extension
    std::string chain;
    chain += char(0x01);
    chain += "b.txt\0"s.substr(0, 5) + char(0);  // file name, NUL padded
    AppendLe(chain, 3 + 9, 2);
    chain += char(0x02);
    chain += "docs\xFFold\xFF";
    AppendLe(chain, 0, 2);
    std::string tail;
    AppendLe(tail, Crc16Of(data), 2);
    tail += 'M';
    tail += ext;
    std::string level1 =
        Level01(1, "-lh0-", uint32_t(data.size() + chain.size()), uint32_t(data.size()), "a.txt", tail) + chain + data;
    struct tm tm {};
    tm.tm_year = 110;
    tm.tm_mon = 0;
    tm.tm_mday = 2;
    tm.tm_hour = 3;
    tm.tm_min = 4;
    tm.tm_isdst = -1;
    const uint32_t unixTime = uint32_t(std::mktime(&tm));
    std::string level2 = Level2("-lh0-", data, 'U', {{0x01, "c.txt"}, {0x50, "\xA4\x81"}}, unixTime);
    std::string wrong21 = Level01(0, "-lh0-", 3, 3, "z", std::string(1, 'x')) + "abc";  // L - N = 21

    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::string> names;
    } cases[] = {
        {"level 0, DOS folders", Stored0("SUB\\A.TXT", data), {"SUB\\A.TXT"}},
        {"level 1 extensions", level1, {"docs\\old\\b.txt"}},
        {"level 2", level2, {"c.txt"}},
        {"after the name 21 bytes: not a header", Stored0("a", "1") + wrong21 + Stored0("b", "2"), {"a"}},
        {"packed size past the end", Stored0("a", "1") + Stored0("b", "22").substr(0, 28), {"a"}},
        {"level-2 size below 26", Stored0("a", "1") + "\x10\x00-lh0-" + std::string(30, '\0'), {"a"}},
        {"unknown level 3", Stored0("a", "1") + Level2("-lh0-", "x", 'U', {}, 0).replace(20, 1, "\x03"), {"a"}},
        {"extension of size 2",
         Stored0("a", "1") + Level2("-lh0-", "x", 'U', {{0x01, "n"}}, 0).replace(24, 2, "\x02\x00"),
         {"a"}},
        {"extension chain to the end of the file",
         Stored0("a", "1") + Level2("-lh0-", "x", 'U', {{0x01, "n"}}, 0).replace(24, 2, "\xF0\x00"),
         {"a"}},
        {"end mark", Stored0("a", "1") + std::string(1, '\0') + Stored0("b", "2"), {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::path archive = dir / "t.lzh";
        WriteFile(archive, c.bytes);
        EXPECT_EQ(ListedNames(archive), c.names);
        EXPECT_EQ(CountLhaEntries(archive), int(c.names.size()));
        ExtractBudget budget;
        std::string error;
        fs::path out = dir / "out";
        fs::remove_all(out);
        EXPECT_TRUE(ExtractLhaEntry(archive, c.names[0], 0, true, out, budget, nullptr, &error)) << error;
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(out), fs::recursive_directory_iterator()),
                  std::count(c.names[0].begin(), c.names[0].end(), '\\') + 1);
    }
    // Sizes, method code and the date of a level-1 and a level-2 header.
    fs::path archive = dir / "dates.lzh";
    WriteFile(archive, level1 + level2);
    std::vector<ZIPINFO> listed;
    ASSERT_EQ(ListLhaEntries(archive, listed), 2);
    EXPECT_EQ(listed[0].packedSize, data.size());
    EXPECT_EQ(listed[0].dateText, "03/07/2003 09:33");
    EXPECT_EQ(listed[1].dateText, "01/02/2010 03:04");
    EXPECT_EQ(listed[0].method, 0);
    EXPECT_EQ(listed[0].crc, Crc16Of(data));
}

TEST(LhaHeaderTest, ExtractionRefusalsAndFolders) {
    ScratchDir dir;
    ExtractBudget budget;
    auto extract = [&](const std::string& bytes, const std::string& name, int position, bool keep = true) {
        fs::path archive = dir / "t.lzh";
        WriteFile(archive, bytes);
        return ExtractLhaEntry(archive, name, position, keep, dir / "out", budget);
    };
    const std::string two = Stored0("a.txt", "1") + Stored0("b.txt", "2") + Stored0("c.txt", "3") +
                            Stored0("d.txt", "4") + Stored0("e.txt", "5");
    // Position and name must agree; the name compares without regard to ASCII case.
    EXPECT_FALSE(extract(two, "e.txt", 3));
    EXPECT_TRUE(extract(two, "E.TXT", 4));
    // -LH5- lists as method 5 but does not extract; neither does -lhd- from an MS-DOS writer.
    fs::path upper = dir / "upper.lzh";
    WriteFile(upper, Stored0("u.txt", "x", 'M', "-LH5-"));
    std::vector<ZIPINFO> listed;
    ASSERT_EQ(ListLhaEntries(upper, listed), 1);
    EXPECT_EQ(listed[0].method, 5);
    EXPECT_FALSE(extract(Stored0("u.txt", "x", 'M', "-LH5-"), "u.txt", 0));
    EXPECT_FALSE(extract(Stored0("dosdir", "", 'M', "-lhd-"), "dosdir", 0));
    // Unsafe names never reach the disk; a leading "/" is dropped.
    for (const char* name : {"..\\x.txt", "../x.txt", "a/../../x.txt"})
        EXPECT_FALSE(extract(Stored0(name, "bad"), fs::path(name).string() == name ? Slashes(name) : name, 0)) << name;
    EXPECT_FALSE(fs::exists(dir / "x.txt"));
    auto dotdot = ListedNames(Fixture("dotdot.lzh"));
    ASSERT_EQ(dotdot.size(), 2u);
    for (size_t i = 0; i < dotdot.size(); ++i)
        EXPECT_FALSE(ExtractLhaEntry(Fixture("dotdot.lzh"), dotdot[i], int(i), true, dir / "dots" / "in", budget))
            << dotdot[i];
    EXPECT_FALSE(fs::exists(dir / "dots"));
    ASSERT_TRUE(ExtractLhaEntry(Fixture("abspath.lzh"), "\\tmp\\absolute_path.txt", 0, true, dir / "abs", budget));
    EXPECT_TRUE(fs::exists(dir / "abs" / "tmp" / "absolute_path.txt"));
    // A Unix folder entry makes the folder, unless folders are stripped; a symlink entry fails,
    // the file after it extracts.
    EXPECT_TRUE(ExtractLhaEntry(Fixture("dir.lzh"), "dir\\", 0, false, dir / "nodir", budget));
    EXPECT_FALSE(fs::exists(dir / "nodir"));
    EXPECT_TRUE(ExtractLhaEntry(Fixture("dir.lzh"), "dir\\", 0, true, dir / "withdir", budget));
    EXPECT_TRUE(fs::is_directory(dir / "withdir" / "dir"));
    auto links = ListedNames(Fixture("symlink1.lzh"));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_FALSE(ExtractLhaEntry(Fixture("symlink1.lzh"), links[0], 0, true, dir / "links", budget));
    EXPECT_TRUE(ExtractLhaEntry(Fixture("symlink1.lzh"), links[1], 1, true, dir / "links", budget));
    EXPECT_FALSE(fs::is_symlink(dir / "links" / "foo.txt"));
    // Damaged data fails by its CRC and leaves neither a file nor a temporary.
    std::string damaged = Stored0("dam.txt", "hello world");
    damaged[damaged.find("hello")] = 'J';
    fs::remove_all(dir / "out");
    EXPECT_FALSE(extract(damaged, "dam.txt", 0));
    EXPECT_FALSE(fs::exists(dir / "out") && !fs::is_empty(dir / "out"));
}

// A symbolic link is stored as "-lhd-" named "link|target". Whatever mode its writer gave it (a
// folder's, when the mode was taken from what the link points to) it makes nothing: no folder
// named after the link, nothing where it points; the entry after it extracts.
TEST(LhaHeaderTest, LinkEntriesMakeNothingWhateverTheirMode) {
    ScratchDir dir;
    const std::pair<const char*, std::string> modes[] = {{"folder mode", "\xED\x41"}, {"link mode", "\xFF\xA1"}};
    for (const auto& [label, mode] : modes) {
        SCOPED_TRACE(label);
        const fs::path archive = dir / "link.lzh";
        WriteFile(archive,
                  Level2("-lhd-", "", 'U', {{0x01, "symlink1|.."}, {0x50, mode}}, 0) + Stored0("after.txt", "after"));
        const auto names = ListedNames(archive);
        ASSERT_EQ(names.size(), 2u);
        const fs::path out = dir / "out" / label;
        fs::create_directories(out);
        ExtractBudget budget;
        std::string error;
        EXPECT_FALSE(ExtractLhaEntry(archive, names[0], 0, true, out, budget, nullptr, &error));
        EXPECT_NE(error.find("link"), std::string::npos) << error;
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_TRUE(ExtractLhaEntry(archive, names[1], 1, true, out, budget, nullptr, &error)) << error;
        EXPECT_EQ(ReadFile(out / "after.txt"), "after");
    }
}

TEST(LhaHeaderTest, SelfExtractorStubs) {
    ScratchDir dir;
    const std::string archive = Stored0("in.txt", "inside");
    struct Case {
        const char* name;
        size_t stub;
        size_t entries;
    } cases[] = {{"at1500.exe", 1500, 1}, {"at1500.lzh", 1500, 0}, {"past4096.exe", 4100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A stub with a false "-lh" that fails the checksum.
        std::string stub = "MZ\x30\x00-lh0-" + std::string(c.stub - 9, 'z');
        WriteFile(dir / c.name, stub + archive);
        EXPECT_EQ(ListedNames(dir / c.name).size(), c.entries);
    }
    EXPECT_EQ(ListedNames(Fixture("lhmelt-winsfx-stub-past-4096.exe")).size(), 0u);
}

// Through the listing and the extraction driver: an entry in a subfolder opens; an -lh6- entry
// lists and fails with the LHA message.
TEST(LhaDriverTest, ListsAndExtractsThroughTheDriver) {
    ScratchDir dir;
    ShownNotices notices;
    orv::SetNotifier(&notices);
    std::string lh6 = Stored0("six.txt", "6", 'M', "-lh6-");
    fs::path archive = dir / "t.lzh";
    WriteFile(archive, Stored0("docs\\deep\\a.txt", "payload") + lh6 + std::string(1, '\0'));  // and the end mark
    ListingContext ctx;
    ASSERT_TRUE(ListArchive(ctx, archive, kArchiveDetect));
    EXPECT_EQ(ctx.listing.kind, kArchiveLha);
    auto block = ctx.TakeListingBlock();
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), 2u);
    EXPECT_EQ((*block)[0].name, "docs\\deep\\a.txt");
    EXPECT_EQ((*block)[1].method, kLhaNoMethodCode);
    ExtractDriver driver({kArchiveLha, archive, &*block}, {}, dir / "tmp");
    ASSERT_TRUE(driver.ExtractArchiveEntry(0, kExtractToArchiveFolder)) << driver.LastError();
    EXPECT_EQ(ReadFile(driver.ExtractedEntryName()), "payload");
    EXPECT_FALSE(driver.ExtractArchiveEntry(1, kExtractToArchiveFolder));
    orv::SetNotifier(nullptr);
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown[0].rfind(LoadResourceText(65314), 0), 0u);
}

}  // namespace
