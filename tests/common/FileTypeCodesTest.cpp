// File-type matching and the file probes of common/FileTypeCodes.h.
#include "common/FileTypeCodes.h"

#include "common/AppSharedState.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace orv;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// The subject has the form FileTypeSubject produces: empty, or the last dot and what follows, with
// ASCII letters in upper case.
struct PatternCase {
    const char* why;
    const char* pattern;
    const char* subject;
    bool matches;
};

TEST(FilterPattern, MatchingRules) {
    // A pattern without a star may begin matching later in the subject: "TAR" fails on the dot and
    // then fits the rest of ".TAR". It never retries from characters already used, so "AA" does
    // not fit ".AAA", although a search that stepped back would find it at the end. Otherwise the
    // whole subject must be used up, which is why "*.TIF" refuses ".TIFF".
    const PatternCase cases[] = {
        {"exact extension", "*.JPG", ".JPG", true},
        {"longer extension", "*.JPG", ".JPEG", false},
        {"extra trailing character", "*.JPG", ".JPGX", false},
        {"? stands for one character", "*.JP?", ".JPG", true},
        {"? any character", "*.JP?", ".JPE", true},
        {"? needs a character", "*.JP?", ".JP", false},
        {"? only one character", "*.JP?", ".JPEG", false},
        {"shorter pattern of two", "*.TIF", ".TIFF", false},
        {"longer pattern of two", "*.TIFF", ".TIFF", true},
        {"pattern without a star restarts", "TAR", ".TAR", true},
        {"restart does not step back", "AA", ".AAA", false},
        {"star without a dot", "*AIF", ".AIF", true},
        {"star without a dot, longer", "*AIFF", ".AIFF", true},
        {"trailing star takes the rest", "*.*", ".ANYTHING", true},
        {"trailing star after a prefix", "*.BAK*", ".BAK1", true},
        {"trailing star takes nothing", "*.BAK*", ".BAK", true},
        {"trailing star still needs its prefix", "*.BAK*", ".TXT", false},
        {"lone star", "*", ".X", true},
        {"empty subject", "*.JPG", "", false},
        {"case is the caller's job", "*.JPG", ".jpg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchFilterPattern(c.pattern, c.subject), c.matches)
            << c.why << ": " << c.pattern << " vs " << c.subject;
}

TEST(FilterPattern, SubjectIsTheNamesLastDotOn) {
    EXPECT_EQ(FileTypeSubject("x.TiFf"), ".TIFF");
    EXPECT_EQ(FileTypeSubject("/a/b/archive.tar.gz"), ".GZ");
    // Without an extension the subject is empty, not the name, so FileTypeOf finds no type for
    // such a file, even with "*.*" in its table.
    EXPECT_EQ(FileTypeSubject("README"), "");
    EXPECT_EQ(FileTypeSubject("/home/u/my.dir/readme"), "");  // a folder's dot is no extension
    EXPECT_EQ(FileTypeSubject(".bashrc"), "");                // a hidden name, not an extension
    EXPECT_EQ(FileTypeSubject("/x/.hidden.tar"), ".TAR");
    EXPECT_EQ(FileTypeSubject("name."), ".");
    EXPECT_EQ(FileTypeSubject("caf\xC3\xA9.\xC3\xA9jpg"), ".\xC3\xA9JPG");  // only ASCII changes case
}

TEST(FileTypeOf, FirstMatchingEntryWinsAndNoTableGivesZero) {
    OpeningPatternTable table;
    // The order decides: a.jpg fits all three patterns and gets 203 from the first, a.JPX misses
    // "*.JPG" and gets 211, and a.zzz falls through to 502. A catch-all placed first would hide
    // the others.
    table.entries = {{"*.JPG", 203}, {"*.JP?", 211}, {"*.*", 502}};
    EXPECT_EQ(FileTypeOf("a.jpg", table), 203);
    EXPECT_EQ(FileTypeOf("a.JPX", table), 211);
    EXPECT_EQ(FileTypeOf("a.zzz", table), 502);
    EXPECT_EQ(FileTypeOf("noext", table), 0);

    // No table published: every code is 0, and MatchOpeningFilters still answers 1.
    PublishOpeningPatternTable(nullptr);
    AppSharedState state;
    // Starts from a code that is not 0, to show that a failed lookup overwrites the old value
    // instead of leaving it.
    state.currentTypeCode = 77;
    EXPECT_EQ(MatchOpeningFilters("a.jpg", state), 1);
    EXPECT_EQ(state.currentTypeCode, 0);

    PublishOpeningPatternTable(std::make_shared<const OpeningPatternTable>(table));
    EXPECT_EQ(FileTypeOf("/tmp/b.Jpg"), 203);
    // c.jpe misses "*.JPG" but fits "*.JP?", so the state receives 211. The return value is 1 and
    // does not carry the code.
    EXPECT_EQ(UpdateCurrentFileType("c.jpe", state), 1);
    EXPECT_EQ(state.currentTypeCode, 211);
    EXPECT_EQ(FileTypeOf(".jpg", table), 0);  // hidden name
    // The published table is shared by the whole process, so it is withdrawn here and other tests
    // start without one.
    PublishOpeningPatternTable(nullptr);
    EXPECT_EQ(FileTypeOf("/tmp/b.Jpg"), 0);
}

TEST(FileTypeCodes, CommandIdToFileType) {
    // From 45904 on, the ids form six blocks of 80, each with its own first code; inside a block
    // the code rises with the id. For example 46383 is 79 past 46304, giving 550 + 79 = 629, and
    // 46384 lies after the last block and gives 0. The large id is 65536 + 46144, which is cut to
    // 46144 and gives 200.
    const std::pair<uint32_t, uint16_t> cases[] = {
        {45903, 0},
        {45904, 1},
        {45983, 80},
        {45984, 301},
        {46064, 20},
        {46144, 200},
        {46224, 100},
        {46304, 550},
        {46383, 629},
        {46384, 0},
        {0, 0},
        {65535, 0},
        {0x10000u + 46144, 200},  // only the low 16 bits count
    };
    for (auto [id, code] : cases) EXPECT_EQ(CommandIdToFileType(id), code) << id;
}

TEST(FileTypeCodes, IsBinaryFileByFirstBytes) {
    ScratchDir dir;
    struct Case {
        const char* why;
        std::string bytes;
        int binary;
    };
    // A high byte in the first or second place makes the file binary, while one in the third place
    // does not. Strings holding a NUL are given a length, because the constructor would otherwise
    // stop at it. The "ab\x80" literal is split because the letters c to f would be read as more
    // hex digits.
    const Case cases[] = {
        {"empty", "", 1},
        {"UTF-16 text", std::string("\xFF\xFEh\0i\0", 6), 1},
        {"plain ASCII", "hello world\nsecond line\n", 0},
        {"NUL first", std::string("\0abc", 4), 1},
        {"high byte first", "\xE9t\xE9", 1},
        {"one plain, then high", "a\x80zzzz", 1},
        {"two plain, one high, then plain",
         "ab\x80"
         "cdefgh",
         0},
        {"UTF-8 text with few accents", "caf\xC3\xA9 au lait", 0},
        {"NUL beyond the first 512 bytes", std::string(600, 'x') + std::string(1, '\0'), 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each case its own file, so no case reads what another one wrote.
        fs::path p = dir / ("f" + std::to_string(n++));
        WriteFile(p, c.bytes);
        EXPECT_EQ(IsBinaryFile(p), c.binary) << c.why;
    }
}

TEST(FileTypeCodes, ProbesOpenRegularFilesOnly) {
    ScratchDir dir;
    fs::path fifo = dir / "pipe.zip";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO with no writer would block an open() for reading: each probe must answer at once.
    EXPECT_EQ(IsBinaryFile(fifo), 1);
    EXPECT_EQ(IsZipArchive(fifo), 0);
    EXPECT_EQ(IsPhotoCdFile(fifo), 0);
    // Whatever cannot be probed gives 1 here, the same answer as for a real binary file, so a
    // caller cannot tell a missing file from a binary one by this result.
    EXPECT_EQ(IsBinaryFile("/dev/null"), 1);
    EXPECT_EQ(IsBinaryFile(dir.Path()), 1);
    EXPECT_EQ(IsBinaryFile(dir / "missing"), 1);
    EXPECT_EQ(IsZipArchive(dir / "missing"), 0);
    EXPECT_EQ(IsZipArchive(dir.Path()), 0);
}

TEST(FileTypeCodes, ExtensionTests) {
    EXPECT_EQ(IsGzipExtension("FILE.Z"), 1);
    EXPECT_EQ(IsGzipExtension("file.zip"), 0);
    EXPECT_EQ(IsGzipExtension("a.tar.Gz"), 1);
    EXPECT_EQ(IsGzipExtension("x.TGZ"), 1);
    EXPECT_EQ(IsGzipExtension("x.taz"), 1);
    EXPECT_EQ(IsTarExtension("x.TAR"), 1);
    // The name needs a dot: "tar" alone is a file name without an extension.
    EXPECT_EQ(IsTarExtension("tar"), 0);
    EXPECT_EQ(IsExeFile("/w/SETUP.Exe"), 1);
    // The ".exe" belongs to the folder, and only the file's own name is looked at.
    EXPECT_EQ(IsExeFile("/w.exe/setup"), 0);
    for (const char* name : {"a.mme", "a.MIM", "a.eml", "a.b64"}) EXPECT_EQ(IsMimeExtension(name), 1) << name;
    EXPECT_EQ(IsMimeExtension("a.mime"), 0);
    EXPECT_EQ(IsBinHexExtension("a.HQX"), 1);
    EXPECT_EQ(IsBinHexExtension("a.bhx"), 1);
    EXPECT_EQ(IsBinHexExtension("a.hq"), 0);
}

TEST(FileTypeCodes, IsExecutableName) {
    ScratchDir dir;
    struct Case {
        const char* why;
        std::string name;
        int result;
        std::string upper;
    };
    // "my.company.txt" gives 1 because ".COM" stands inside it; the match need not be at the end
    // of the name.
    std::vector<Case> cases = {
        {"substring anywhere", "my.company.txt", 1, "MY.COMPANY.TXT"},
        {"windows program", "Setup.exe", 1, "SETUP.EXE"},
        {"batch file", "run.bat", 1, "RUN.BAT"},
        {"plain name, no file", "notes.txt", 0, "NOTES.TXT"},
    };
    for (auto& c : cases) {
        // The function rewrites its argument in upper case, even when the answer is 0, so it gets
        // a copy and the copy is checked afterwards.
        std::string buffer = c.name;
        EXPECT_EQ(IsExecutableName(buffer), c.result) << c.why;
        EXPECT_EQ(buffer, c.upper) << c.why;
    }

    auto check = [&](const char* why, const std::string& file, const std::string& content, mode_t mode, int expected) {
        fs::path p = dir / file;
        WriteFile(p, content);
        // Sets the exact mode after writing, so the result does not depend on the mode the file
        // was created with.
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
        std::string buffer = p.string();
        // The lower-case file must be found on disk although the buffer ends up in upper case, so
        // the lookup has to use the name as it was passed.
        EXPECT_EQ(IsExecutableName(buffer), expected) << why;
    };
    check("script with an execute bit", "tool", "#!/bin/sh\n", 0755, 1);
    check("group execute bit only", "tool2", "#!/bin/sh\n", 0610, 1);
    check("script without one", "notes", "#!/bin/sh\n", 0644, 0);
    // There is no execute bit here, so the content alone decides. Spaces around the "=" are
    // allowed.
    check("launcher", "app.desktop", "[Desktop Entry]\nName=App\nType = Application\nExec=app\n", 0644, 1);
    check("link entry", "link.desktop", "[Desktop Entry]\nType=Link\nURL=x\n", 0644, 0);
    check("Type in another group", "other.desktop", "[Desktop Entry]\nName=x\n[Desktop Action new]\nType=Application\n",
          0644, 0);
    check("not a .desktop name", "app.txt", "[Desktop Entry]\nType=Application\n", 0644, 0);
}

TEST(FileTypeCodes, IsZipArchiveAsksTheRegisteredTest) {
    ScratchDir dir;
    WriteFile(dir / "a.txt", "text");
    EXPECT_EQ(IsZipArchive(dir / "a.txt"), 0);  // nothing registered: no ZIP test
    // This test goes by the name and the file holds plain text, so the 1 below can only come from
    // the registered function.
    RegisterZipArchiveTest([](const fs::path& p) { return p.filename() == "a.txt" ? 1 : 0; });
    EXPECT_EQ(IsZipArchive(dir / "a.txt"), 1);
    EXPECT_EQ(IsZipArchive(dir / "b.txt"), 0);
    RegisterZipArchiveTest(nullptr);
}

TEST(FileTypeCodes, IsPhotoCdFileBySignature) {
    ScratchDir dir;
    // The signature starts at byte 2048, after the filler. The short file of 2050 bytes keeps just
    // its first two letters, and the last file is long enough but has other bytes there.
    std::string pcd = std::string(2048, '\xFF') + "PCD_IPI" + std::string(100, '\0');
    WriteFile(dir / "a.pcd", pcd);
    EXPECT_EQ(IsPhotoCdFile(dir / "a.pcd"), 1);
    WriteFile(dir / "short.pcd", pcd.substr(0, 2050));
    EXPECT_EQ(IsPhotoCdFile(dir / "short.pcd"), 0);
    WriteFile(dir / "other.pcd", std::string(4096, 'x'));
    EXPECT_EQ(IsPhotoCdFile(dir / "other.pcd"), 0);
}

}  // namespace
