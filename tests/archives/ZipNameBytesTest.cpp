// Entry names are bytes: files whose names are not UTF-8 go into an archive under those bytes
// (the UTF-8 flag only on names that are UTF-8), unzip lists and extracts them as the same bytes,
// and the engine reads back the same bytes from its own archives and from Info-ZIP zip's.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "archives/ZipEngine.h"
#include "archives/ZipEntryUpdate.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;

namespace orv::archives::test {
namespace {

using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

struct NameRow {
    const char* what;
    std::string name;
    bool utf8;           // stored with the UTF-8 flag
    bool unzipExtracts;  // unzip writes the same bytes (it drops a line break and 0xFF)
};

std::vector<NameRow> Names() {
    return {
        {"Latin-1", "caf\xe9.txt", false, true},
        {"a lone continuation byte",
         "a\x80"
         "b.txt",
         false, true},
        {"0xFE and six continuation bytes", "\xfe\x82\x80\x80\x80\x80\x80.txt", false, true},
        {"0xFF", "\xff.dat", false, false},  // unzip drops the byte, also from zip's archives
        {"valid UTF-8", "caf\xc3\xa9 \xe2\x82\xac.txt", true, true},
        {"a line break", "two\nlines.txt", false, false},
        {"255 bytes of Latin-1", std::string(251, '\xe9') + ".txt", false, true},
    };
}

// The names and general-purpose flags of the central directory, read from the file's bytes.
std::vector<std::pair<std::string, uint16_t>> CentralNames(const fs::path& zip) {
    const std::string d = ReadFile(zip);
    const auto u16 = [&](size_t at) { return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8); };
    std::vector<std::pair<std::string, uint16_t>> out;
    for (size_t at = d.find("PK\x01\x02"); at != std::string::npos && at + 46 <= d.size();
         at = d.find("PK\x01\x02", at + 46)) {
        const size_t length = u16(at + 28);
        out.emplace_back(d.substr(at + 46, length), u16(at + 8));
    }
    return out;
}

std::vector<ZIPINFO> ListAll(const fs::path& zip) {
    UnzipCommandRecord r;
    InitUnzipCommand(r);
    r.function = kUnzipCount;
    r.zipFile = zip.string();
    std::vector<ZIPINFO> out;
    if (dunzipS(r) != kUnzipOk) return out;
    ZIPINFO z;
    r.zipInfo = &z;
    r.function = kUnzipNextEntry;
    for (uint32_t i = 0, n = r.returnCount; i < n; ++i) {
        EXPECT_EQ(dunzipS(r), kUnzipOk);
        out.push_back(z);
    }
    return out;
}

int ExtractAll(const fs::path& zip, const fs::path& dest, std::string* detail) {
    UnzipCommandRecord r;
    InitUnzipCommand(r);
    r.function = kUnzipExtract;
    r.zipFile = zip.string();
    r.fileSpec = "*.*";
    r.destination = dest.string();
    r.overwrite = 1;
    r.noPrompt = 1;
    const int rc = dunzipS(r);
    *detail = r.errorDetail;
    return rc;
}

std::set<std::string> FolderNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.insert(e.path().filename().native());
    return names;
}

int Zip(int function, const fs::path& zip, const std::vector<fs::path>& files, std::string* detail) {
    ZipCommandRecord z;
    InitZipCommand(z);
    z.function = uint32_t(function);
    z.zipFile = zip.string();
    z.items = files;
    z.noDirectoryNames = 1;
    const int rc = dzipS(z);
    *detail = z.errorDetail;
    return rc;
}

TEST(ZipNameBytes, NamesThatAreNotUtf8GoInAndComeOutAsTheirBytes) {
    ORV_NEED_TOOL("/usr/bin/unzip");
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    fs::create_directories(dir / "src");
    std::vector<fs::path> files;
    for (const NameRow& r : Names()) {
        files.push_back(dir / "src" / r.name);
        WriteFile(files.back(), "the bytes of " + r.name);
    }
    const fs::path zip = dir / "names.zip";
    std::string detail;
    ASSERT_EQ(Zip(kZipAdd, zip, files, &detail), kZipOk) << detail;

    // Stored as the bytes, flagged UTF-8 only where they are.
    const auto central = CentralNames(zip);
    ASSERT_EQ(central.size(), Names().size());
    for (const NameRow& r : Names()) {
        SCOPED_TRACE(r.what);
        auto it = std::find_if(central.begin(), central.end(), [&](const auto& c) { return c.first == r.name; });
        ASSERT_NE(it, central.end());
        EXPECT_EQ((it->second & 0x800) != 0, r.utf8);
    }

    // unzip lists the same bytes (a line break as "^J") and extracts them.
    int code = -1;
    const std::string listed =
        Capture({"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/unzip", "-Z1", zip.string()}, &code);
    EXPECT_EQ(code, 0);
    fs::create_directories(dir / "by-unzip");
    Capture({"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/unzip", "-q", zip.string(), "-d", (dir / "by-unzip").string()},
            &code);
    EXPECT_EQ(code, 0);
    const std::set<std::string> byUnzip = FolderNames(dir / "by-unzip");
    for (const NameRow& r : Names()) {
        SCOPED_TRACE(r.what);
        std::string shown = r.name;
        if (size_t at = shown.find('\n'); at != std::string::npos) shown.replace(at, 1, "^J");
        EXPECT_NE(listed.find(shown + "\n"), std::string::npos) << listed;
        if (r.unzipExtracts) {
            EXPECT_EQ(ReadFile(dir / "by-unzip" / r.name), "the bytes of " + r.name);
        }
    }

    // The engine lists and extracts the same bytes, from its own archive and from zip's.
    RunTool({"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/zip", "-q", "-r", (dir / "by-zip.zip").string(), "."},
            dir / "src");
    for (const fs::path& archive : {zip, dir / "by-zip.zip"}) {
        SCOPED_TRACE(archive.filename().string());
        std::set<std::string> listedNames;
        for (const ZIPINFO& e : ListAll(archive)) listedNames.insert(e.name);
        const fs::path out = dir / ("out-" + archive.stem().string());
        ASSERT_EQ(ExtractAll(archive, out, &detail), kUnzipOk) << detail;
        EXPECT_EQ(FolderNames(out).size(), Names().size());
        for (const NameRow& r : Names()) {
            SCOPED_TRACE(r.what);
            EXPECT_EQ(listedNames.count(r.name), 1u);
            EXPECT_EQ(ReadFile(out / r.name), "the bytes of " + r.name);
        }
    }

    // Updated, each file replaces its own entry: no second entry under another reading of the name.
    for (const fs::path& f : files) {
        WriteFile(f, "changed " + f.filename().native());
        fs::last_write_time(f, fs::file_time_type::clock::now() + std::chrono::hours(1));
    }
    ASSERT_EQ(Zip(kZipUpdate, zip, files, &detail), kZipOk) << detail;
    EXPECT_EQ(CentralNames(zip).size(), Names().size());
    // An edited entry written back replaces it.
    WriteFile(dir / "edited", "edited text");
    ASSERT_EQ(UpdateZipEntry(dir / "edited", "caf\xe9.txt", zip, &detail), ZipUpdateResult::Updated) << detail;
    EXPECT_TRUE(ZipHasEntry(zip, "caf\xe9.txt"));
    EXPECT_EQ(CentralNames(zip).size(), Names().size());
    EXPECT_EQ(Capture({"/usr/bin/unzip", "-p", zip.string(), "caf\xe9.txt"}), "edited text");
}

}  // namespace
}  // namespace orv::archives::test
