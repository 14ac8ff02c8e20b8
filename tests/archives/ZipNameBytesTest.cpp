// Entry names are bytes: files whose names are not UTF-8 go into an archive under those bytes
// (the UTF-8 flag only on names that are UTF-8), unzip lists and extracts them as the same bytes,
// and the engine reads back the same bytes from its own archives and from Info-ZIP zip's.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "archives/ArchiveListing.h"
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

int ExtractAll(const fs::path& zip, const fs::path& dest, std::string* detail, bool keepFolders = false) {
    UnzipCommandRecord r;
    InitUnzipCommand(r);
    r.function = kUnzipExtract;
    r.zipFile = zip.string();
    r.fileSpec = "*.*";
    r.destination = dest.string();
    r.overwrite = 1;
    r.noPrompt = 1;
    r.noDirectoryNames = keepFolders ? 0 : 1;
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

// A selected file is packed as the name it is, never as a pattern: "a?.txt" packs that file, not
// "ab.txt" beside it; "*" packs one file. Every byte string a name can be (a control byte, a
// backslash, a byte that starts no character, 255 bytes) is stored as itself, and the engine and
// unzip read it back: the engine as the same bytes; unzip as far as it writes such names at all.
TEST(ZipNameBytes, SelectedNamesArePackedAsThemselvesNeverAsPatterns) {
    ORV_NEED_TOOL("/usr/bin/unzip");
    ScratchDir dir;
    fs::create_directories(dir / "src");
    const std::string longUtf8 = [] {
        std::string n;
        for (int i = 0; i < 125; ++i) n += "\xc3\xa9";
        return n + "x.txt";  // 255 bytes
    }();
    struct Row {
        const char* what;
        std::string name;
        std::optional<std::string> unzipListed, unzipWrites;  // nullopt: unzip lists or writes none
    };
    const std::vector<Row> rows = {
        {"a question mark", "a?.txt", "a?.txt", "a?.txt"},
        {"a star", "*", "*", "*"},
        {"brackets", "[x]", "[x]", "[x]"},
        {"an escape byte", "esc\x1b.txt", "esc^[.txt", "esc.txt"},  // unzip shows and writes it so
        {"a backslash", "a\\b", "a\\b", "a\\b"},
        {"a lone 0xFF", "\xff", "\xff", std::nullopt},  // unzip writes no name it cannot convert
        {"255 bytes of UTF-8", longUtf8, longUtf8, longUtf8},
    };
    // Files the patterns would take, beside the selected ones; none of them is selected.
    for (const char* other : {"ab.txt", "ax.txt", "x", "b"}) WriteFile(dir / "src" / other, "not selected");
    std::vector<fs::path> selected;
    for (const Row& r : rows) {
        selected.push_back(dir / "src" / r.name);
        WriteFile(selected.back(), "the bytes of " + r.name);
    }
    ASSERT_EQ(fs::path(longUtf8).native().size(), 255u);
    const fs::path zip = dir / "selected.zip";
    std::string detail;
    ASSERT_EQ(Zip(kZipAdd, zip, selected, &detail), kZipOk) << detail;

    // The archive holds the selected names, each once, and nothing else.
    std::multiset<std::string> stored;
    for (const auto& [name, flags] : CentralNames(zip)) stored.insert(name);
    std::multiset<std::string> expected;
    for (const Row& r : rows) expected.insert(r.name);
    EXPECT_EQ(stored, expected);

    // The engine lists and extracts the same bytes, each a file of its own in the folder.
    std::set<std::string> listed;
    for (const ZIPINFO& e : ListAll(zip)) listed.insert(e.name);
    EXPECT_EQ(listed, std::set<std::string>(expected.begin(), expected.end()));
    ASSERT_EQ(ExtractAll(zip, dir / "out", &detail), kUnzipOk) << detail;
    EXPECT_EQ(FolderNames(dir / "out"), std::set<std::string>(expected.begin(), expected.end()));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ReadFile(dir / "out" / r.name), "the bytes of " + r.name);
    }

    // unzip lists every name as its bytes and writes those it writes under the same bytes.
    const std::string unzipListing = Capture({"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/unzip", "-Z1", zip.string()});
    fs::create_directories(dir / "by-unzip");
    Capture(
        {"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/unzip", "-q", zip.string(), "-d", (dir / "by-unzip").string()});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_NE(("\n" + unzipListing).find("\n" + *r.unzipListed + "\n"), std::string::npos) << unzipListing;
        if (r.unzipWrites) {
            EXPECT_EQ(ReadFile(dir / "by-unzip" / *r.unzipWrites), "the bytes of " + r.name);
        }
    }
}

// Python's zipfile writes an archive of the given entries: each name's bytes, whether its UTF-8
// flag (general purpose bit 11) is set whatever the bytes are, and the writer's system (0
// MS-DOS, 3 Unix). Entry k holds "bytes of entry k".
struct RawEntry {
    std::string name;
    bool utf8Flag;
    int system;
};

void WriteRawNamedZip(const fs::path& zip, const std::vector<RawEntry>& entries) {
    const char* script =
        "import sys, zipfile, struct\n"
        "out = sys.argv[1]\n"
        "entries = [a.split(':') for a in sys.argv[2:]]\n"
        "z = zipfile.ZipFile(out, 'w')\n"
        "for k, (name, flag, system) in enumerate(entries):\n"
        "    i = zipfile.ZipInfo('%0*d' % (len(bytes.fromhex(name)), k))\n"
        "    i.create_system = int(system)\n"
        "    z.writestr(i, b'bytes of entry %d' % k)\n"
        "z.close()\n"
        "b = bytearray(open(out, 'rb').read())\n"
        "z = zipfile.ZipFile(out)\n"
        "for k, info in enumerate(z.infolist()):\n"
        "    name, flag = bytes.fromhex(entries[k][0]), entries[k][1] == '1'\n"
        "    at = info.header_offset\n"
        "    b[at + 30:at + 30 + len(name)] = name\n"
        "    if flag: b[at + 7] |= 0x08\n"
        "end = b.rfind(b'PK\\x05\\x06')\n"
        "at = struct.unpack('<I', b[end + 16:end + 20])[0]\n"
        "for k in range(len(entries)):\n"
        "    name, flag = bytes.fromhex(entries[k][0]), entries[k][1] == '1'\n"
        "    n, x, c = struct.unpack('<HHH', b[at + 28:at + 34])\n"
        "    b[at + 46:at + 46 + n] = name\n"
        "    if flag: b[at + 9] |= 0x08\n"
        "    at += 46 + n + x + c\n"
        "open(out, 'wb').write(b)\n";
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, zip.string()};
    for (const RawEntry& e : entries) {
        std::string hex;
        for (unsigned char c : e.name) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        argv.push_back(hex + ":" + (e.utf8Flag ? "1" : "0") + ":" + std::to_string(e.system));
    }
    RunTool(argv, zip.parent_path());
}

// Archives whose writers got their names wrong still list and extract whole: a name under the
// UTF-8 flag that is not UTF-8 is read as its bytes (libzip alone refuses the whole archive),
// and a code page 932 name whose second byte is 0x5C ("表" is 0x95 0x5C) stays one name, its
// 0x5C no folder separator, while a "\\" an MS-DOS writer put between folders still is one.
TEST(ZipNameBytes, MisflaggedAndDoubleByteNamesListAndExtractAsOneName) {
    ORV_NEED_TOOL("/usr/bin/python3");
    ORV_NEED_TOOL("/usr/bin/unzip");
    ScratchDir dir;
    const std::string hyo = "\x95\x5c", so = "\x83\x5c";  // 表 and ソ in code page 932
    struct Case {
        const char* what;
        std::vector<RawEntry> entries;
        std::vector<std::string> read;  // the engine's names, "/" between folders
    };
    const Case cases[] = {
        {"UTF-8 flag on code page 932 names (MS-DOS writer)",
         {{"good.txt", false, 0}, {hyo + ".txt", true, 0}, {"sub/" + so + ".txt", true, 0}},
         {"good.txt", hyo + ".txt", "sub/" + so + ".txt"}},
        {"UTF-8 flag on a Latin-1 name (Unix writer)",
         {{"caf\xe9.txt", true, 3}, {"plain.txt", false, 3}},
         {"caf\xe9.txt", "plain.txt"}},
        // No flag, MS-DOS writer: the bytes are read as code page 437 ("ò\\" for 表), folders
        // with a "\\" between them.
        {"code page 932 names without the flag",
         {{hyo + ".txt", false, 0}, {"dir\\" + so + ".txt", false, 0}, {"dir/" + hyo + "2.txt", false, 0}},
         {"\xc3\xb2\\.txt", "dir/\xc3\xa2\\.txt", "dir/\xc3\xb2\\2.txt"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path zip = dir / ("names" + std::to_string(n++) + ".zip");
        WriteRawNamedZip(zip, c.entries);
        EXPECT_TRUE(orv::IsZipArchive(zip));
        std::vector<std::string> names;
        for (const ZIPINFO& e : ListAll(zip)) names.push_back(e.name);
        EXPECT_EQ(names, c.read);
        const fs::path out = dir / ("out" + std::to_string(n));
        std::string detail;
        ASSERT_EQ(ExtractAll(zip, out, &detail, true), kUnzipOk) << detail;
        size_t files = 0;
        for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it)
            files += it->is_regular_file();
        EXPECT_EQ(files, c.read.size());
        for (size_t k = 0; k < c.read.size(); ++k)
            EXPECT_EQ(ReadFile(out / c.read[k]), "bytes of entry " + std::to_string(k)) << k;
        // The listing of the archive view: every entry, folders shown with "\\".
        ListingContext listing;
        ASSERT_TRUE(ListArchive(listing, zip, kArchiveDetect));
        EXPECT_EQ(listing.listing.count, int32_t(c.read.size()));
        // unzip lists them all too.
        int code = -1;
        const std::string unzipListing = Capture({"/usr/bin/unzip", "-Z1", zip.string()}, &code);
        EXPECT_EQ(code, 0) << unzipListing;
    }

    // A ZIP64 archive (its central directory found through the ZIP64 end record), made by zip,
    // its one name turned into Latin-1 bytes under the UTF-8 flag.
    ORV_NEED_TOOL("/usr/bin/zip");
    fs::create_directories(dir / "z64");
    WriteFile(dir / "z64" / "QQQQ.txt", "zip64 entry");
    RunTool({"/usr/bin/zip", "-q", "-fz", (dir / "z64.zip").string(), "QQQQ.txt"}, dir / "z64");
    RunTool({"/usr/bin/python3", "-c",
             "import sys\n"
             "b = bytearray(open(sys.argv[1], 'rb').read())\n"
             "b = b.replace(b'QQQQ.txt', b'caf\\xe9.txt')\n"
             "for sig, at in ((b'PK\\x03\\x04', 7), (b'PK\\x01\\x02', 9)): b[b.find(sig) + at] |= 0x08\n"
             "open(sys.argv[1], 'wb').write(b)\n",
             (dir / "z64.zip").string()},
            dir.Path());
    std::vector<std::string> names;
    for (const ZIPINFO& e : ListAll(dir / "z64.zip")) names.push_back(e.name);
    EXPECT_EQ(names, std::vector<std::string>{"caf\xe9.txt"});
    std::string detail;
    ASSERT_EQ(ExtractAll(dir / "z64.zip", dir / "out64", &detail), kUnzipOk) << detail;
    EXPECT_EQ(ReadFile(dir / "out64" / "caf\xe9.txt"), "zip64 entry");
}

}  // namespace
}  // namespace orv::archives::test
