// Version records of DLLs linked by mingw-w64 at test time equal what python3-pefile reads from
// them: both PE kinds, both cases of the block key, a German-only block, long values.
#include <gtest/gtest.h>

#include "preview/IconResource.h"
#include "preview/VersionInfo.h"
#include "tests/platform/PeFixtures.h"
#include "tests/support/BoundedRun.h"

using namespace orv::preview;

namespace {

// Both arguments go into the script unescaped, so they must hold no quotes or line breaks. Only
// the block key varies: the Translation value stays 0x409, 1200 (1200 is 0x04B0) even for a German
// block. The numeric versions differ from the version strings, so a reader that mixes them up is
// caught.
std::string Script(const std::string& block, const std::string& comments) {
    return "1 VERSIONINFO\nFILEVERSION 1,2,3,4\nPRODUCTVERSION 5,6,7,8\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  "
           "BLOCK \"" +
           block +
           "\"\n  BEGIN\n"
           "   VALUE \"CompanyName\", \"Kestrel Test Co\"\n"
           "   VALUE \"FileVersion\", \"1.2.3.4-beta\"\n"
           "   VALUE \"ProductVersion\", \"5.6 Gr\xc3\xbc\xc3\x9f\x65\"\n"
           "   VALUE \"FileDescription\", \"A test library\"\n"
           "   VALUE \"InternalName\", \"tlib\"\n"
           "   VALUE \"LegalCopyright\", \"(c) nobody\"\n"
           "   VALUE \"OriginalFilename\", \"t.dll\"\n"
           "   VALUE \"ProductName\", \"Test Product\"\n"
           "   VALUE \"Comments\", \"" +
           comments +
           "\"\n"
           "   VALUE \"LegalTrademarks\", \"TM\"\n"
           "   VALUE \"PrivateBuild\", \"pb\"\n"
           "   VALUE \"SpecialBuild\", \"sb\"\n"
           "  END\n END\n BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", 0x409, 1200\n END\nEND\n";
}

// What pefile reads: the eight numbers, then the twelve strings of the en-US UTF-16 block.
std::string PefileRecord(const std::filesystem::path& dll) {
    // Each version is held in two 32-bit words with two numbers apiece, so the high word of
    // 1,2,3,4 gives 1 by the shift and 2 by the mask. A missing key prints an empty line, which
    // keeps the line count fixed, and values are cut to 255 characters to match what the reader
    // keeps.
    const char* program = R"(import pefile, sys
p = pefile.PE(sys.argv[1])
f = p.VS_FIXEDFILEINFO[0]
print(f.FileVersionMS >> 16, f.FileVersionMS & 0xFFFF, f.FileVersionLS >> 16, f.FileVersionLS & 0xFFFF,
      f.ProductVersionMS >> 16, f.ProductVersionMS & 0xFFFF, f.ProductVersionLS >> 16, f.ProductVersionLS & 0xFFFF)
values = {}
for info in p.FileInfo[0]:
    for table in getattr(info, 'StringTable', []):
        if table.LangID.decode().lower() == '040904b0':
            values = {k.decode(): v.decode() for k, v in table.entries.items()}
for key in sys.argv[2:]:
    print(values.get(key, '')[:255])
)";
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", program, dll.string()};
    // The keys go in the order of kVersionStringKeys, which is also the order of the record's
    // strings, so the printed lines can be compared without sorting.
    for (const char* k : kVersionStringKeys) argv.push_back(k);
    return orv::test::CaptureOut(argv);
}

// Has to match the Python output byte for byte: eight numbers with single spaces between them, a
// line break after the last, then one line per string, empty ones included.
std::string OurRecord(const FileVersionInfo& v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += std::to_string(v.fileVersion[i]) + " ";
    for (int i = 0; i < 4; ++i) s += std::to_string(v.productVersion[i]) + (i < 3 ? " " : "\n");
    for (const std::string& str : v.strings) s += str + "\n";
    return s;
}

TEST(VersionInfo, RecordsEqualPefile) {
    if (!orv::test::HavePeTools() || !orv::test::HaveTool("/usr/bin/python3")) ORV_SKIP_MISSING() << "mingw-w64";
    orv::test::ScratchDir dir;
    const std::string longComment(300, 'c');
    struct Row {
        const char* name;
        bool is64;
        const char* block;
        std::string comments;
    } rows[] = {
        {"PE32, lower-case key", false, "040904b0", "short"},
        {"PE32+, upper-case key", true, "040904B0", "short"},
        {"300-character comment cut to 255", true, "040904b0", longComment},
    };
    for (const Row& r : rows) {
        const std::filesystem::path dll =
            orv::test::MakePe(dir.Path(), r.is64 ? "v64" : "v32", Script(r.block, r.comments), r.is64);
        FileVersionInfo info;
        // The blanks around the path are deliberate input: the reader must trim them to open the
        // file, and the record must hold the trimmed path.
        ASSERT_TRUE(CQvlVersionInfo().ReadFileVersion(info, "  " + dll.string() + " ")) << r.name;
        EXPECT_EQ(info.path, dll.string());
        EXPECT_EQ(OurRecord(info), PefileRecord(dll)) << r.name;
        // Checked apart from pefile, whose output is cut by the script above: 300 characters give
        // 255, and "short" keeps its 5.
        EXPECT_EQ(info.strings[kVsComments].size(), std::min<size_t>(r.comments.size(), 255)) << r.name;
    }
}

// The numbers don't belong to any language block, so they are read even when the default reader
// finds no en-US block and leaves all strings empty.
TEST(VersionInfo, AGermanOnlyBlockGivesTheNumbersAndEmptyStrings) {
    if (!orv::test::HavePeTools()) ORV_SKIP_MISSING() << "mingw-w64";
    orv::test::ScratchDir dir;
    const std::filesystem::path dll = orv::test::MakePe(dir.Path(), "de", Script("040704b0", "x"), true);
    FileVersionInfo info;
    ASSERT_TRUE(CQvlVersionInfo().ReadFileVersion(info, dll.string()));
    EXPECT_EQ(info.fileVersion, (std::array<uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(info.productVersion, (std::array<uint16_t, 4>{5, 6, 7, 8}));
    for (const std::string& s : info.strings) EXPECT_EQ(s, "");
    // The German block is there for a reader asking for it.
    FileVersionInfo de;
    // The code page comes first here and the language second, the reverse of the block key
    // 040704b0.
    ASSERT_TRUE(CQvlVersionInfo(0x04B0, 0x0407).ReadFileVersion(de, dll.string()));
    EXPECT_EQ(de.strings[kVsCompanyName], "Kestrel Test Co");
}

TEST(VersionInfo, FilesWithoutVersionsGiveFalseAndAnEmptyRecord) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "t.txt", "just text\n");
    const FileVersionInfo empty;
    // Four ways to have no version: a file that is no program, a path that doesn't exist, a path
    // of blanks only, and the running test itself, which on Linux is an ELF file and not a PE
    // file.
    for (const std::string& path : {(dir / "t.txt").string(), (dir / "missing.dll").string(), std::string("   "),
                                    std::string("/proc/self/exe")}) {
        FileVersionInfo info;
        // Proves that a failed read clears the record; otherwise a caller reusing one would show
        // the strings of the file before.
        info.strings[0] = "stale";
        EXPECT_FALSE(CQvlVersionInfo().ReadFileVersion(info, path)) << path;
        EXPECT_EQ(info, empty) << path;
    }
    EXPECT_EQ(VersionListLines(empty, false), std::vector<std::string>{"Version information is not available"});
}

TEST(VersionInfo, TheListShowsTheStringsButNotTheTrademarks) {
    FileVersionInfo v;
    v.path = "/x/t.dll";
    for (size_t i = 0; i < kVersionStringCount; ++i) v.strings[i] = kVersionStringKeys[i] + std::string("-value");
    const std::vector<std::string> lines = VersionListLines(v, true);
    // Two lines come before the strings, and eleven of the twelve strings follow, as the
    // trademarks are left out: 2 + 11 = 13. Some labels differ from their keys, such as
    // ProdVersion for ProductVersion.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[1], "ModuleName: /x/t.dll");
    EXPECT_EQ(lines[2], "FileVersion: FileVersion-value");
    EXPECT_EQ(lines[3], "ProdVersion: ProductVersion-value");
    EXPECT_EQ(lines[8], "OriginalFileName: OriginalFilename-value");
    EXPECT_EQ(lines[12], "SpecialBuild: SpecialBuild-value");
    for (const std::string& l : lines) EXPECT_EQ(l.find("Trademarks"), std::string::npos);
    v.Reset();
    EXPECT_EQ(v, FileVersionInfo());
}

}  // namespace

// Program files of a few hundred kilobytes whose resource directories share subdirectories and
// whose names overlap: the version list and the printed icon read them within seconds and
// megabytes, as files without version or icon (a child process under a memory cap).
TEST(VersionInfo, CraftedProgramFilesAreReadWithinTimeAndMemory) {
    orv::test::ScratchDir dir;
    struct Row {
        const char* name;
        // The type and name counts multiply to 256 x 256 = 65,536 pairs in the first row and 64 x
        // 4096 = 262,144 in the second, so work per pair has to stay small.
        uint32_t types, names;
        bool share;
    } rows[] = {{"shared.dll", 256, 256, true}, {"names.dll", 64, 4096, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::filesystem::path path = dir / r.name;
        orv::test::WriteFile(path, orv::test::HostileResourcePe(r.types, r.names, r.share));
        const orv::test::BoundedRun run = orv::test::RunBounded(
            [&] {
                FileVersionInfo info;
                // Starts as true, so the run succeeds only if the icon reader clears it. It is
                // tested last because the call before it does the writing.
                bool damaged = true;
                return !CQvlVersionInfo().ReadFileVersion(info, path.string()) &&
                       !ProgramIconPictureOfFile(path, &damaged) && !damaged;
            },
            10, 1024);
        EXPECT_TRUE(run.ok) << run.cpuSeconds << " s of processor time, " << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.cpuSeconds, 10);
        // 64 MB in kilobytes, a much tighter bound than the limit passed to RunBounded.
        EXPECT_LT(run.growthKb, 64 * 1024);
    }
}
