// The TAR reader against archives made by GNU tar in each of its formats.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "archives/formats/TarReader.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// This prefix is 79 characters with its slashes and goes two folders deep, so packing the top one
// makes tar store three entries: both folders and the file below them.
const std::string kLongFolder = "a-folder-name-that-is-quite-long-on-purpose/and-another-one-below-it-also-long/";
// The prefix and the 54 characters added here make 133, more than the 100 bytes of a tar header's
// name field. ustar still fits the name by splitting it at a slash between its prefix and name
// fields, while gnu and pax keep it in extra blocks before the header.
const std::string kLongName = kLongFolder + "and-a-file-name-that-passes-one-hundred-characters.txt";

// A tree with a folder, an empty file, a symlink between files and (optionally) a long name.
void MakeTree(const fs::path& root, bool longNames) {
    fs::create_directories(root / "docs");
    fs::create_directories(root / "empty-folder");
    // 600 bytes fill one 512-byte block and part of a second, and the 70000 of the next file end
    // inside their 137th block. A reader that forgets to round up to whole blocks loses the header
    // that follows.
    WriteFile(root / "docs" / "a.txt", SampleBytes(600, 1));
    WriteFile(root / "docs" / "b.bin", SampleBytes(70000, 2));
    WriteFile(root / "empty.txt", "");
    // The target is stored as the text given here, relative to the folder the link is in, so it
    // resolves to root/docs/a.txt wherever the tree is made.
    fs::create_symlink("docs/a.txt", root / "link");
    // The name sorts behind "link", so in the archive this file's header comes right after the
    // link's, which has no data. The wrong step past a link shows up here.
    WriteFile(root / "z-after-link.txt", SampleBytes(1000, 3));
    ::chmod((root / "z-after-link.txt").c_str(), 0600);
    // Access and modification time get the same whole second, far in the past. A matching time
    // after extraction must then come from the header and not from the moment of writing.
    struct timespec ts[2] = {{1300000000, 0}, {1300000000, 0}};
    ::utimensat(AT_FDCWD, (root / "docs" / "b.bin").c_str(), ts, AT_SYMLINK_NOFOLLOW);
    if (longNames) {
        fs::create_directories(root / kLongFolder);
        WriteFile(root / kLongName, SampleBytes(2000, 4));
    }
}

// Every entry in archive order, as GNU tar lists it.
std::vector<std::string> TarNames(const fs::path& tarFile) {
    // The installed tar serves as the reference for names and order. It prints one name a line and
    // ends folder names with a slash, which the callers strip or turn round as they need.
    std::istringstream list(Capture({"/usr/bin/tar", "-tf", tarFile.string()}));
    std::vector<std::string> out;
    for (std::string line; std::getline(list, line);) out.push_back(line);
    return out;
}

// The offset of the header whose name field begins with `name`.
size_t HeaderOf(const std::string& tar, const std::string& name) {
    // Headers start on 512-byte boundaries, so the search goes block by block. Data blocks are
    // compared too, so `name` must not be the start of some file's data. "d/" finds the folder
    // itself, as tar stores a folder before what is in it.
    for (size_t at = 0; at + 512 <= tar.size(); at += 512)
        if (tar.compare(at, name.size(), name) == 0) return at;
    // A function that returns a value cannot use the ASSERT macros, so the failure is recorded and
    // the search returns 0. The caller then goes on with the first header in a test that has
    // already failed.
    ADD_FAILURE() << name << " has no header";
    return 0;
}

// Writes an octal field into the header at `at` and makes its checksum right again.
void SetOctal(std::string& tar, size_t at, size_t offset, size_t length, uint64_t value) {
    // The field gets length - 1 digits and a closing NUL. For length 12 and value 600 that is
    // "00000001130", as 600 is 1130 in octal.
    std::snprintf(&tar[at + offset], length, "%0*llo", int(length - 1), static_cast<unsigned long long>(value));
    // The checksum is defined with its own eight bytes counted as blanks, so they must be blanked
    // before the sum is taken.
    std::memset(&tar[at + 148], ' ', 8);
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i) sum += uint8_t(tar[at + i]);
    // Six digits and a NUL take seven bytes, and the eighth keeps its blank from above, which is
    // the usual layout of the field. The largest sum, 512 * 255 = 130560, is 377000 in octal and
    // still fits.
    std::snprintf(&tar[at + 148], 8, "%06o", sum);
}

// tar prints names with slashes and the reader lists them with backslashes, so expected names pass
// through here before they are compared. The argument is a copy, and the caller's string keeps its
// slashes.
std::string Backslashed(std::string s) {
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

}  // namespace

// One tree is packed in each of four formats. The listing is held against tar's own and against
// the files on disk, then the entries are extracted through one TarArchive and compared with their
// originals.
TEST(TarReader, ListsAndExtractsEveryGnuTarFormat) {
    ORV_NEED_TOOL("/usr/bin/tar");
    for (const char* format : {"v7", "ustar", "gnu", "pax"}) {
        SCOPED_TRACE(format);
        ScratchDir dir;
        // A v7 header has just the 100-byte name field, so the 133-character name is left out for
        // that format.
        bool longNames = std::string(format) != "v7";
        MakeTree(dir / "src", longNames);
        // tar keeps the order of its arguments, so "link" comes right before "z-after-link.txt".
        // Sorting by name applies to what is found inside the folders.
        std::vector<std::string> items = {"docs", "empty-folder", "empty.txt", "link", "z-after-link.txt"};
        // The top folder alone is passed, up to the first slash, and tar goes down into it by
        // itself.
        if (longNames) items.push_back(kLongFolder.substr(0, kLongFolder.find('/')));
        std::vector<std::string> argv = {"/usr/bin/tar", "--sort=name", std::string("--format=") + format, "-cf",
                                         (dir / "t.tar").string()};
        argv.insert(argv.end(), items.begin(), items.end());
        // Running in src makes the stored names relative, so each can be joined to dir / "src"
        // below to find its original.
        RunTool(argv, dir / "src");

        // Folders, the link and the empty file are listed too, as GNU tar lists them.
        std::vector<std::string> expected = TarNames(dir / "t.tar");
        // Seven is the tree without the long name: docs/ with two files, empty-folder/, empty.txt,
        // link and z-after-link.txt. Without this floor an empty list from tar would let the loops
        // below check nothing and pass.
        ASSERT_GE(expected.size(), 7u);
        std::vector<ZIPINFO> entries;
        // This must stop the test on a mismatch, as the loops index `entries` by positions in
        // `expected`.
        ASSERT_EQ(ListTarEntries(dir / "t.tar", entries), int(expected.size()));
        EXPECT_EQ(CountTarEntries(dir / "t.tar"), int(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            fs::path original = dir / "src" / expected[i];
            // symlink_status looks at the link itself. With a following call, "link" would count
            // as a regular file and be expected to have the 600 bytes of its target.
            bool folder = fs::is_directory(fs::symlink_status(original));
            bool file = fs::is_regular_file(fs::symlink_status(original));
            EXPECT_EQ(entries[i].name, Backslashed(expected[i]));
            EXPECT_EQ(entries[i].index, i);
            EXPECT_EQ(entries[i].unpackedSize, file ? fs::file_size(original) : 0u) << expected[i];
            // tar does not compress, and the padding up to the block end is not counted: the
            // 600-byte file has 600 as both sizes, not 1024.
            EXPECT_EQ(entries[i].packedSize, entries[i].unpackedSize);
            EXPECT_EQ((entries[i].attributes & kAttrFolder) != 0, folder) << expected[i];
        }

        // One budget runs through all the extractions of this format, the flat one at the end
        // included.
        ExtractBudget budget;
        TarArchive archive(dir / "t.tar");
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i]);
            fs::path written;
            std::string error;
            fs::path original = dir / "src" / expected[i];
            // The entry is asked for by its listed name and its index together. The flag after the
            // index keeps the stored folders; the call at the end of the loop passes false there
            // to drop them.
            bool ok = archive.Extract(entries[i].name, int(i), true, dir / "out", budget, &written, &error);
            if (fs::is_symlink(original)) {
                // Links are refused, and the message names the entry.
                EXPECT_FALSE(ok);
                // rfind with position 0 tests for a prefix, so the message must begin with "link:
                // ".
                EXPECT_EQ(error.rfind(expected[i] + ": ", 0), 0u) << error;
                continue;
            }
            ASSERT_TRUE(ok) << error;
            std::string stored = expected[i];
            // A path that ends in a slash has an empty last element and differs from the same path
            // without it, so "docs/" has to become "docs" before the comparison.
            if (stored.back() == '/') stored.pop_back();
            EXPECT_EQ(written, dir / "out" / stored);
            if (fs::is_directory(original)) {
                EXPECT_TRUE(fs::is_directory(written));
                continue;
            }
            EXPECT_EQ(ReadFile(written), ReadFile(original));
            EXPECT_EQ(MtimeOf(written), MtimeOf(original));
            // The stored mode is reduced by the umask as for a newly created file. The 0600 of
            // z-after-link.txt stays 0600 under a umask of 022.
            EXPECT_EQ(ModeOf(written), ModeOf(original) & ~CurrentUmask());
        }
        // Without folders the file goes into the destination itself.
        fs::path flat;
        size_t aFile = size_t(std::find(expected.begin(), expected.end(), "docs/a.txt") - expected.begin());
        // std::find gives the end when the name is absent, which makes aFile equal to the size and
        // fails here.
        ASSERT_LT(aFile, expected.size());
        ASSERT_TRUE(ExtractTarEntry(dir / "t.tar", "", int(aFile), false, dir / "flat", budget, &flat));
        EXPECT_EQ(flat, dir / "flat" / "a.txt");
    }
}

// Packing "." stores "./docs/a.txt". The listing drops the dot and turns the slashes, which leaves
// a backslash in front, and extraction must still put the file below the destination.
TEST(TarReader, DotSlashNamesListWithALeadingBackslash) {
    ORV_NEED_TOOL("/usr/bin/tar");
    ScratchDir dir;
    fs::create_directories(dir / "src" / "docs");
    WriteFile(dir / "src" / "docs" / "a.txt", "hello");
    // No sorting is needed here, since each folder holds a single item and the order can't vary.
    RunTool({"/usr/bin/tar", "-cf", (dir / "t.tar").string(), "."}, dir / "src");
    std::vector<ZIPINFO> entries;
    ASSERT_EQ(ListTarEntries(dir / "t.tar", entries), 3);  // "./", "./docs/" and the file
    EXPECT_EQ(entries[2].name, "\\docs\\a.txt");
    ExtractBudget budget;
    fs::path written;
    // The listed name goes back in as it is, leading backslash included. It must be read as
    // relative to the destination, not as a path from the root.
    ASSERT_TRUE(ExtractTarEntry(dir / "t.tar", entries[2].name, 2, true, dir / "out", budget, &written));
    EXPECT_EQ(written, dir / "out" / "docs" / "a.txt");
}

TEST(TarReader, OctalFields) {
    struct Case {
        std::string text;
        int64_t value;
    };
    // 1750 in octal is 512 + 448 + 40 = 1000, and eleven sevens are 8^11 - 1. A first byte of 0x80
    // marks a binary number: its 0x01 has four bytes behind it and so counts 2^32. A digit outside
    // octal and an all-blank field give -1. Strings with an explicit length keep their NULs, where
    // a plain literal would end at the first one.
    const Case cases[] = {
        {"0000001750 ", 1000},
        {"  17\0", 15},
        {std::string("00000000000\0", 12), 0},
        {"77777777777", 8589934591},  // beyond 32 bits
        {"12x", -1},
        {"    ", -1},
        {std::string("\x80\0\0\0\0\0\0\x01\0\0\0\0", 12), int64_t(1) << 32},  // base-256
    };
    for (const Case& c : cases) EXPECT_EQ(ParseTarOctal(c.text.size(), c.text.data()), c.value) << c.text;
}

TEST(TarReader, DamagedOrHostileArchives) {
    ORV_NEED_TOOL("/usr/bin/tar");
    ScratchDir dir;
    MakeTree(dir / "src", false);
    RunTool(
        {"/usr/bin/tar", "--sort=name", "--format=ustar", "-cf", (dir / "t.tar").string(), "docs", "z-after-link.txt"},
        dir / "src");
    std::string bytes = ReadFile(dir / "t.tar");

    // A wrong checksum in the second file's header ends the walk there.
    std::vector<ZIPINFO> all;
    ASSERT_EQ(ListTarEntries(dir / "t.tar", all), 4);     // docs/, two files in it, z-after-link.txt
    // This is 512 + 512 + 1024 = 2048. The 600 bytes of a.txt round up to two blocks, as 1111 /
    // 512 is 2.
    size_t second = 512 + 512 + (600 + 511) / 512 * 512;  // after docs/ and docs/a.txt with its data
    ASSERT_EQ(bytes.substr(second, 10), "docs/b.bin");
    std::string damaged = bytes;
    // The name becomes docs/X.bin while the stored checksum stays, so the sum no longer matches.
    damaged[second + 5] = 'X';
    WriteFile(dir / "bad.tar", damaged);
    std::vector<ZIPINFO> some;
    std::string why;
    // docs/ and docs/a.txt, found before the damage, stay in the list.
    EXPECT_EQ(ListTarEntries(dir / "bad.tar", some, &why), 2);
    EXPECT_NE(why.find("damaged"), std::string::npos) << why;

    // Truncated data: listing stops with a message naming the entry whose size passes the end.
    WriteFile(dir / "cut.tar", bytes.substr(0, second + 512 + 1000));
    std::vector<ZIPINFO> cut;
    // The cut leaves the header of b.bin whole and 1000 of its 70000 bytes. The entry itself is
    // not counted, so the result is again the two before it.
    EXPECT_EQ(ListTarEntries(dir / "cut.tar", cut, &why), 2);
    EXPECT_EQ(why.rfind("docs/b.bin: ", 0), 0u) << why;
    EXPECT_NE(why.find("70000"), std::string::npos) << why;

    // Names that would leave the destination are refused.
    fs::create_directories(dir / "deep" / "inner");
    WriteFile(dir / "deep" / "escape.txt", "x");
    // tar strips a leading "../" unless -P is given. The working folder is deep/inner so that the
    // name leads to the file written above.
    RunTool({"/usr/bin/tar", "-P", "-cf", (dir / "evil.tar").string(), "../escape.txt"}, dir / "deep" / "inner");
    std::vector<ZIPINFO> evil;
    ASSERT_EQ(ListTarEntries(dir / "evil.tar", evil), 1);
    ExtractBudget budget;
    std::string error;
    EXPECT_FALSE(ExtractTarEntry(dir / "evil.tar", "", 0, true, dir / "out", budget, nullptr, &error));
    // dir / "out" / "../escape.txt" would be this path, so a file here would mean the name was
    // followed.
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_NE(error.find("unsafe"), std::string::npos);

    // A file name through an existing symlink in the destination is refused.
    fs::create_directories(dir / "out2");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out2" / "docs");
    // Index 1 is docs/a.txt. With out2/docs leading to the other folder, a plain write would
    // create a.txt there, which the next check rules out.
    EXPECT_FALSE(ExtractTarEntry(dir / "t.tar", "", 1, true, dir / "out2", budget, nullptr, &error));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

    // An entry count limit.
    ExtractLimits one;
    one.maxEntries = 1;
    // The count is kept in the budget, so both calls must share this one: the first extraction
    // uses up the single entry allowed and the second is refused.
    ExtractBudget small(one);
    EXPECT_TRUE(ExtractTarEntry(dir / "t.tar", "", 1, true, dir / "out3", small));
    EXPECT_FALSE(ExtractTarEntry(dir / "t.tar", "", 2, true, dir / "out3", small));
}

TEST(TarReader, SparseFilesListTheirRealSizeAndExtractWithHoles) {
    ORV_NEED_TOOL("/usr/bin/tar");
    ScratchDir dir;
    fs::create_directories(dir / "src");
    // 3 MiB with data at the start, in the middle and at the very end; holes between.
    const uint64_t size = 3u << 20;
    {
        std::string a = SampleBytes(5000, 7), b = SampleBytes(70000, 8), c = SampleBytes(100, 9);
        int fd = ::open((dir / "src" / "sparse.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, a.data(), a.size(), 0), ssize_t(a.size()));
        // A write past the end of the file leaves a hole in between. This block starts at 1 MiB,
        // long after the 5000 bytes of the first write.
        ASSERT_EQ(::pwrite(fd, b.data(), b.size(), 1 << 20), ssize_t(b.size()));
        // The last 100 bytes end exactly at 3 MiB, which gives the file its full length without a
        // truncate call.
        ASSERT_EQ(::pwrite(fd, c.data(), c.size(), off_t(size - c.size())), ssize_t(c.size()));
        ::close(fd);
    }
    // This entry is found only when the reader steps over the stored size of the sparse file. A
    // step by its real size of 3 MiB would pass the end of the archive.
    WriteFile(dir / "src" / "after.txt", "after the sparse file");
    struct Case {
        const char* label;
        std::vector<std::string> options;
    };
    // The four keep the map of data pieces in different places: old GNU in the header and blocks
    // behind it, pax 0.0 and 0.1 in records of the extended header, and pax 1.0 in front of the
    // data itself.
    const Case cases[] = {
        {"old GNU", {"--format=gnu"}},
        {"pax 0.0", {"--format=pax", "--sparse-version=0.0"}},
        {"pax 0.1", {"--format=pax", "--sparse-version=0.1"}},
        {"pax 1.0", {"--format=pax", "--sparse-version=1.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::path tarFile = dir / (std::string(c.label) + ".tar");
        std::vector<std::string> argv = {"/usr/bin/tar", "--sparse", "-cf", tarFile.string()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {"sparse.bin", "after.txt"});
        RunTool(argv, dir / "src");
        // The three pieces are 75100 bytes, so an archive of some 3 MiB would mean that tar saw no
        // holes and the case tests nothing sparse.
        ASSERT_LT(fs::file_size(tarFile), 200000u);  // the holes are not stored

        std::vector<ZIPINFO> entries;
        std::string error;
        ASSERT_EQ(ListTarEntries(tarFile, entries, &error), 2) << error;
        // In pax 0.1 and 1.0 the plain header carries a made-up name with GNUSparseFile in it, so
        // the real one has to come from the extended header.
        EXPECT_EQ(entries[0].name, "sparse.bin");
        EXPECT_EQ(entries[0].unpackedSize, size);
        EXPECT_EQ(entries[1].name, "after.txt");

        ExtractBudget budget;
        TarArchive archive(tarFile);
        fs::path out = dir / "out" / c.label, written;
        ASSERT_TRUE(archive.Extract("", 0, true, out, budget, &written, &error)) << error;
        EXPECT_EQ(ReadFile(written), ReadFile(dir / "src" / "sparse.bin"));
        struct stat st {};
        ASSERT_EQ(::stat(written.c_str(), &st), 0);
        // st_blocks counts 512-byte units whatever the block size of the file system. Half the
        // size is 1.5 MiB, far above what 75100 bytes of data need.
        EXPECT_LT(uint64_t(st.st_blocks) * 512, size / 2);  // written with holes
        ASSERT_TRUE(archive.Extract("", 1, true, out, budget, &written, &error)) << error;
        EXPECT_EQ(ReadFile(written), "after the sparse file");
    }
}

TEST(TarReader, FolderDataIsPassedOverAndSizesPastTheEndAreRefused) {
    ScratchDir dir;
    // Python's tarfile writes a folder entry with a size and data blocks when told to.
    RunTool({"/usr/bin/python3", "-c",
             "import io,sys,tarfile\n"
             "t=tarfile.open(sys.argv[1],'w',format=tarfile.GNU_FORMAT)\n"
             "d=tarfile.TarInfo('folder/'); d.type=tarfile.DIRTYPE; d.size=1000\n"
             "t.addfile(d, io.BytesIO(b'x'*1000))\n"
             "f=tarfile.TarInfo('folder/next.txt'); f.size=5\n"
             "t.addfile(f, io.BytesIO(b'hello'))\n"
             "t.close()",
             (dir / "d.tar").string()},
            dir.Path());
    std::vector<ZIPINFO> entries;
    // The folder header says 1000 bytes, stored as 1024, so the second header is at 1536. A reader
    // that takes folders to have no data would look for it at 512, among the x bytes.
    ASSERT_EQ(ListTarEntries(dir / "d.tar", entries), 2);
    EXPECT_EQ(entries[0].name, "folder\\");
    EXPECT_EQ(entries[0].unpackedSize, 0u);
    EXPECT_TRUE(entries[0].attributes & kAttrFolder);
    EXPECT_EQ(entries[1].name, "folder\\next.txt");
    ExtractBudget budget;
    fs::path written;
    ASSERT_TRUE(ExtractTarEntry(dir / "d.tar", "", 0, true, dir / "out", budget, &written));
    EXPECT_TRUE(fs::is_directory(dir / "out" / "folder"));
    ASSERT_TRUE(ExtractTarEntry(dir / "d.tar", "", 1, true, dir / "out", budget, &written));
    EXPECT_EQ(ReadFile(dir / "out" / "folder" / "next.txt"), "hello");

    // Archives of only folders, links and empty files list them.
    fs::create_directories(dir / "src" / "f");
    WriteFile(dir / "src" / "f" / "empty", "");
    fs::create_symlink("empty", dir / "src" / "f" / "link");
    RunTool({"/usr/bin/tar", "--sort=name", "-cf", (dir / "hollow.tar").string(), "f"}, dir / "src");
    std::vector<ZIPINFO> hollow;
    ASSERT_EQ(ListTarEntries(dir / "hollow.tar", hollow), 3);
    EXPECT_EQ(hollow[1].name, "f\\empty");
    EXPECT_EQ(hollow[2].name, "f\\link");

    // A size field that goes past the end of the file refuses the entry, by name.
    std::string bytes = ReadFile(dir / "d.tar");
    std::string big = bytes;
    const size_t second = 512 + 1024;  // folder header and its two data blocks
    ASSERT_EQ(big.substr(second, 15), "folder/next.txt");
    // The eleven digits stand for 8589934591 bytes, and the field's twelfth byte keeps the
    // terminator it had.
    std::memcpy(&big[second + 124], "77777777777", 11);
    unsigned sum = 0;
    std::memset(&big[second + 148], ' ', 8);
    for (size_t i = 0; i < 512; ++i) sum += uint8_t(big[second + i]);
    std::snprintf(&big[second + 148], 8, "%06o", sum);
    WriteFile(dir / "big.tar", big);
    std::vector<ZIPINFO> some;
    std::string error;
    // The folder before it is still counted. Extraction of index 1 below must then fail with the
    // same entry's name in the message, although the listing left it out.
    EXPECT_EQ(ListTarEntries(dir / "big.tar", some, &error), 1);
    EXPECT_EQ(error.rfind("folder/next.txt: ", 0), 0u) << error;
    EXPECT_FALSE(ExtractTarEntry(dir / "big.tar", "", 1, true, dir / "out2", budget, nullptr, &error));
    EXPECT_NE(error.find("folder/next.txt"), std::string::npos) << error;
}

// Sizes with no data behind them: a hard link that carries its target's size and a v7 folder
// entry of size 1 (the entries after them stay listed and right); a hard link whose data does
// follow (pax) is passed over whole; and a pax 1.0 sparse map that begins with comment lines.
TEST(TarReader, LinksAndFoldersWithASizeAndCommentedSparseMaps) {
    ORV_NEED_TOOL("/usr/bin/tar");
    ScratchDir dir;
    const fs::path src = dir / "src";
    fs::create_directories(src / "d" / "e");
    WriteFile(src / "a.txt", SampleBytes(600, 1));
    fs::create_hard_link(src / "a.txt", src / "b.txt");
    WriteFile(src / "c.txt", SampleBytes(1500, 2));
    WriteFile(src / "d" / "e" / "f.txt", "in the folder");
    // a.txt comes first and gets the data, so tar stores b.txt, the same file under a second name,
    // as a link to it.
    RunTool({"/usr/bin/tar", "--format=gnu", "-cf", (dir / "links.tar").string(), "a.txt", "b.txt", "c.txt"}, src);
    RunTool({"/usr/bin/tar", "--format=v7", "-cf", (dir / "v7.tar").string(), "d"}, src);
    const std::string links = ReadFile(dir / "links.tar");
    const size_t link = HeaderOf(links, "b.txt");
    // Offset 156 is the type byte, and '1' is a hard link. Without this check the patches below
    // could change an ordinary file's header.
    ASSERT_EQ(links[link + 156], '1');

    std::string sized = links;
    // The size field is 12 bytes at offset 124. The link now claims the 600 bytes of a.txt, yet
    // the header of c.txt still follows directly.
    SetOctal(sized, link, 124, 12, 600);
    std::string withData = sized;  // the link's 600 bytes follow its header
    // 600 bytes take two blocks, so 1024 are put in behind the link's header and later headers
    // stay on block boundaries. The header is the same as in the case before, so the reader has to
    // tell the two by what follows.
    withData.insert(link + 512, std::string(1024, 'L'));
    std::string v7 = ReadFile(dir / "v7.tar");
    const size_t folder = HeaderOf(v7, "d/");
    // Type '0' is an ordinary file, which leaves the slash at the end of "d/" as the mark of a
    // folder. The size of 1 set next has no data block behind it.
    v7[folder + 156] = '0';
    SetOctal(v7, folder, 124, 12, 1);

    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::string> names;
        std::string lastFile, lastBytes;  // the last entry, extracted
    } cases[] = {
        {"hard link with a size", sized, {"a.txt", "b.txt", "c.txt"}, "c.txt", ReadFile(src / "c.txt")},
        {"hard link with its data", withData, {"a.txt", "b.txt", "c.txt"}, "c.txt", ReadFile(src / "c.txt")},
        {"v7 folder of size 1", v7, {"d\\", "d\\e\\", "d\\e\\f.txt"}, "d/e/f.txt", "in the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path archive = dir / (std::string(c.label) + ".tar");
        WriteFile(archive, c.bytes);
        std::vector<ZIPINFO> entries;
        std::string error;
        // The names are compared in place of the returned count, so a failure prints both lists
        // along with the error.
        ListTarEntries(archive, entries, &error);
        std::vector<std::string> names;
        for (const ZIPINFO& z : entries) names.push_back(z.name);
        EXPECT_EQ(names, c.names) << error;
        // The loop and the checks below depend on the expected names and their order, so a wrong
        // listing moves on to the next case.
        if (names != c.names) continue;
        TarArchive tar(archive);
        ExtractBudget budget;
        const fs::path out = dir / "out" / c.label;
        fs::path written;
        for (size_t i = 0; i < names.size(); ++i) {
            const bool ok = tar.Extract("", int(i), true, out, budget, &written, &error);
            EXPECT_EQ(ok, names[i] != "b.txt") << names[i] << ": " << error;  // links are not extracted
        }
        EXPECT_EQ(ReadFile(out / c.lastFile), c.lastBytes);
        if (names[0] == "d\\") EXPECT_TRUE(fs::is_directory(out / "d"));
    }

    // pax 1.0 keeps the sparse map as lines in front of the data; comment lines may come first.
    {
        const uint64_t size = 1 << 20;
        const std::string head = SampleBytes(3000, 7), tail = SampleBytes(200, 8);
        // The expected content is built in memory: 3000 bytes, zeros up to 1048376, then 200
        // bytes. The file on disk gets the same pieces through pwrite and has a hole where this
        // one has zeros.
        std::string file(size, '\0');
        file.replace(0, head.size(), head);
        file.replace(size - tail.size(), tail.size(), tail);
        {
            // Written with a hole, which tar --sparse looks for.
            int fd = ::open((src / "sparse.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
            ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t(size - tail.size())), ssize_t(tail.size()));
            ::close(fd);
        }
        RunTool({"/usr/bin/tar", "--sparse", "--format=pax", "--sparse-version=1.0", "-cf",
                 (dir / "sparse.tar").string(), "sparse.bin", "c.txt"},
                src);
        std::string tar = ReadFile(dir / "sparse.tar");
        // The name stands in the plain header of the sparse entry, behind the extended header and
        // its records.
        const size_t header = tar.find("GNUSparseFile");
        ASSERT_NE(header, std::string::npos);
        // Rounding down gives the start of that header, and 512 more the first block of the map. A
        // hit at 1026 gives 1024 + 512 = 1536.
        const size_t data = header / 512 * 512 + 512;
        const std::string comment = "# sparse map\n# of sparse.bin\n";
        // The comment is 29 bytes long, and the last 29 bytes of the map's block must be zero
        // padding. Otherwise the erase below would cut off a part of the map.
        ASSERT_EQ(tar.compare(data + 512 - comment.size(), comment.size(), std::string(comment.size(), '\0')), 0);
        tar.insert(data, comment);
        // The insert pushed the 29 padding bytes past the end of the block, where they are
        // removed. All that follows is back at its old offset, and the sizes in the header stay
        // right.
        tar.erase(data + 512, comment.size());  // the map's block keeps its size
        WriteFile(dir / "commented.tar", tar);
        std::vector<ZIPINFO> entries;
        std::string error;
        ASSERT_EQ(ListTarEntries(dir / "commented.tar", entries, &error), 2) << error;
        EXPECT_EQ(entries[0].unpackedSize, size);
        TarArchive archive(dir / "commented.tar");
        ExtractBudget budget;
        fs::path written;
        ASSERT_TRUE(archive.Extract("", 0, true, dir / "sparse-out", budget, &written, &error)) << error;
        EXPECT_EQ(ReadFile(written), file);
        ASSERT_TRUE(archive.Extract("", 1, true, dir / "sparse-out", budget, &written, &error)) << error;
        EXPECT_EQ(ReadFile(written), ReadFile(src / "c.txt"));
    }
}
