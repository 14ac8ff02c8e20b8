// Rename templates, the name pass over real files and the rename loop.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <fstream>

#include "batch/files/NameText.h"
#include "batch/files/RenameFiles.h"
#include "tests/support/TestSupport.h"

namespace orv::batch {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Checks renaming in stages: templates expanded on plain strings, then the name pass over rows
// built from paths, then the renames on disk and their restoration. ComputeNewNames fills each
// row's newName, and ApplyRenames acts on those names, so the pass has to come first. Touch writes
// a file's own name into it as content, so a later read shows which file now sits under a name.
// The name pass asks a NameProbe what exists, which lets one test replace the disk with a list in
// memory.
void Touch(const fs::path& p) { std::ofstream(p) << p.filename().string(); }

TEST(RenameTemplate, TableOfTemplates) {
    struct Row {
        const char* name;
        const char* source;
        const char* tmpl;
        const char* counter;
        const char* want;
    };
    // A literal or counter uses up as many source characters as it writes, unless /i came before
    // it: "07" over "photo" gives "07oto", inserted it gives "07photo". Case codes act on what is
    // copied after them, so in "?/u*" the ? copies "p" unchanged and the * copies "HOTO". Source
    // text that no code copies is dropped.
    const Row rows[] = {
        {"default masks number the name", "photo", "*/n", "00", "photo00"},
        {"upper case from the start", "photo", "/u*", "00", "PHOTO"},
        {"upper case after one copied character", "photo", "?/u*", "00", "pHOTO"},
        {"lower then upper", "Photo", "/l?/u*", "00", "pHOTO"},
        {"a literal overwrites one character", "photo", "x*", "00", "xhoto"},
        {"a literal in insert mode", "photo", "/ix*", "00", "xphoto"},
        {"the counter alone drops the rest", "photo", "/n", "07", "07"},
        {"the counter overwrites", "photo", "/n*", "07", "07oto"},
        {"the counter inserted", "photo", "/i/n*", "07", "07photo"},
        {"copying past the end gives a space", "ab", "???", "00", "ab "},
        {"skip one character", "photo", "/-*", "00", "hoto"},
        {"upper case of a two-byte character", "\xC3\xA9t\xC3\xA9", "/u*", "00", "\xC3\x89T\xC3\x89"},
        {"? copies a whole UTF-8 character", "\xE6\x97\xA5\xE6\x9C\xAC", "?", "00", "\xE6\x97\xA5"},
        {"a literal overwrites a whole character", "\xE6\x97\xA5\xE6\x9C\xAC", "x*", "00", "x\xE6\x9C\xAC"},
        {"an invalid byte counts as one character", "\xFF\xC3\xA9", "?/u*", "00", "\xFF\xC3\x89"},
        {"no star keeps only what is copied", "photo", "??", "00", "ph"},
        {"codes are case-insensitive", "photo", "/I/N/U*", "3", "3PHOTO"},
    };
    for (const Row& r : rows) {
        std::string out;
        EXPECT_EQ(RenameTemplate(r.source, r.tmpl, r.counter, out), kTemplateOk) << r.name;
        EXPECT_EQ(out, r.want) << r.name;
    }
}

TEST(RenameTemplate, BadCodesAndLongResultsStop) {
    std::string out;
    // A slash with nothing after it is refused just like a slash before an unknown letter.
    EXPECT_EQ(RenameTemplate("photo", "*/", "00", out), kTemplateBadCode);
    EXPECT_EQ(RenameTemplate("photo", "*/x", "00", out), kTemplateBadCode);
    // A template that grows past a file name stops instead of running on.
    EXPECT_EQ(RenameTemplate("photo", std::string(1000, 'a'), "00", out), kTemplateOutputFull);
    // The stop comes once the text has passed 255 bytes, the usual limit for a file name, and well
    // before all 1000 literals are written. The partial text stays in out.
    EXPECT_GT(out.size(), 255u);
    EXPECT_LT(out.size(), 300u);
}

TEST(RenameCounter, LastDigitsOfNineAndDigitCount) {
    EXPECT_EQ(CounterText(0, 0, 2), "00");
    // The arguments are row index, start and digit count: row 3 from start 997 gives 3 + 997 =
    // 1000. Smaller sums are padded with zeros on the left, as with row 5 below.
    EXPECT_EQ(CounterText(3, 997, 4), "1000");
    EXPECT_EQ(CounterText(0, 999999999, 9), "999999999");
    EXPECT_EQ(CounterText(5, 0, 9), "000000005");
    // Zero still takes one digit to write, so the count is never 0 here.
    EXPECT_EQ(DecimalDigits(0), 1u);
    EXPECT_EQ(DecimalDigits(150), 3u);
}

TEST(RenameSplit, FolderBaseAndExtension) {
    // The dot in the folder name must not be taken for the start of an extension; only the last
    // path component is split.
    RenameRow r = RowFromPath("/tmp/My.Pictures/readme");
    EXPECT_EQ(r.folder, "/tmp/My.Pictures/");
    EXPECT_EQ(r.base, "readme");
    EXPECT_EQ(r.ext, "");
    // The split is at the last dot, so "tar" stays in the base and a name mask still sees it.
    r = RowFromPath("/a/photo.tar.gz");
    EXPECT_EQ(r.base, "photo.tar");
    EXPECT_EQ(r.ext, "gz");
    // Case is ignored, but the whole extension has to match: "exe1" merely begins with one.
    EXPECT_TRUE(IsProgramFileName("SETUP.EXE"));
    EXPECT_FALSE(IsProgramFileName("setup.exe1"));
    EXPECT_EQ(JoinNewName("photo00", ""), "photo00");  // no trailing dot
}

// A folder of files and the rows that list them.
struct Folder {
    ScratchDir dir;
    std::vector<RenameRow> rows;
    // The file is created before its row is used, because the name pass drops rows whose file is
    // gone.
    void Add(const std::string& name) {
        Touch(dir / name);
        rows.push_back(RowFromPath((dir / name).string()));
    }
};

TEST(ComputeNewNames, DigitsAndStartLimits) {
    Folder f;
    for (int i = 0; i < 150; ++i) f.Add("f" + std::to_string(i) + ".jpg");
    RenameSettings s;
    // 150 files need three digits, so 2 is raised to 3. The last row would then get 900 + 149 =
    // 1049, which no longer fits, so the start drops to 850 and the last counter is 999.
    s.digits = 2;
    s.start = 900;
    s.fileCount = 150;
    const RenamePass pass = ComputeNewNames(f.rows, s, DiskProbe());
    EXPECT_TRUE(pass.digitsRaised);
    EXPECT_EQ(pass.digits, 3u);
    EXPECT_TRUE(pass.startLowered);
    EXPECT_EQ(pass.start, 850u);
    // This is "f0" followed by the counter 850, not a four-digit counter.
    EXPECT_EQ(f.rows[0].newName, "f0850.jpg");
    EXPECT_EQ(f.rows[149].newName, "f149999.jpg");
    EXPECT_TRUE(pass.namesValid);
}

TEST(ComputeNewNames, StatusOfEachProblem) {
    struct Row {
        std::string name;
        std::vector<std::string> files;
        std::string nameMask;
        std::string extMask;
        unsigned status;
        std::string firstNewName;
    };
    // Two files under the mask "b" both become b.jpg, which is a duplicate, and a.jpg also meets
    // the b.jpg on disk, hence the combined status. The length limit counts the dot: 250 + 1 + 4 =
    // 255 passes, 251 + 1 + 4 = 256 does not. Blank and overlong results put a marker in newName,
    // while clashes and duplicates keep the computed name.
    const Row rows[] = {
        {"ready", {"a.jpg", "b.jpg"}, "*/n", "*", kStatusReady, "a00.jpg"},
        {"empty extension result gives no dot", {"photo.jpg"}, "*/n", "", kStatusReady, "photo00"},
        {"both results empty", {"a.jpg"}, "", "", kStatusBlank, kBlankMarker},
        {"clash with a file on disk", {"a.jpg", "b.jpg"}, "b", "*", kStatusDuplicatesAndClash, "b.jpg"},
        {"clash only", {"a.jpg"}, "x", "png", kStatusClash, "x.png"},
        {"upper-case names", {"a.jpg", "b.jpg"}, "/u?", "*", kStatusReady, "A.jpg"},
        {"duplicates without regard to case", {"ab.jpg", "AB.png"}, "*", "jpg", kStatusDuplicates, "ab.jpg"},
        {"case-only change of the file itself is no clash", {"A.JPG"}, "/l*", "/l*", kStatusReady, "a.jpg"},
        {"a name of 255 bytes",
         {"a.jpg"},
         std::string(250, 'n'),
         "jpeg",
         kStatusReady,
         std::string(250, 'n') + ".jpeg"},
        {"a name of 256 bytes", {"a.jpg"}, std::string(251, 'n'), "jpeg", kStatusTooLong, kTooLongMarker},
    };
    for (const Row& r : rows) {
        Folder f;
        for (const std::string& name : r.files) f.Add(name);
        // This file is on disk but not in the rows, so the result is a clash without a duplicate.
        if (r.name == "clash only") Touch(f.dir / "x.png");
        RenameSettings s;
        s.nameMask = r.nameMask;
        s.extMask = r.extMask;
        s.digits = 2;
        s.fileCount = f.rows.size();
        const RenamePass pass = ComputeNewNames(f.rows, s, DiskProbe());
        EXPECT_EQ(pass.status, r.status) << r.name;
        EXPECT_EQ(pass.namesValid, r.status == kStatusReady) << r.name;
        EXPECT_EQ(f.rows[0].newName, r.firstNewName) << r.name;
    }
}

// A case-folding mount (vfat): names that differ in case find the same entry.
class FoldingProbe : public NameProbe {
public:
    std::vector<std::string> entries;  // paths as stored
    bool Exists(const std::string& path) const override {
        for (const std::string& e : entries)
            if (EqualFolded(e, path)) return true;
        return false;
    }
    // There are no real files to compare, so two spellings of one path count as the same file.
    bool SameFile(const std::string& a, const std::string& b) const override { return EqualFolded(a, b); }
    // The strings are taken by value so that folding them leaves the caller's paths alone.
    static bool EqualFolded(std::string a, std::string b) {
        // The cast to unsigned char matters because tolower is undefined for negative values,
        // which bytes above 127 can be where char is signed.
        for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return a == b;
    }
};

TEST(ComputeNewNames, OnACaseFoldingMountOnlyTheFileItselfIsNoClash) {
    FoldingProbe probe;
    // Lower-casing A.JPG finds an entry, but SameFile shows it is the row's own file, so the row
    // is ready. The name other.jpg finds Other.jpg, a different file, so that is a clash.
    probe.entries = {"/m/A.JPG", "/m/Other.jpg"};
    std::vector<RenameRow> rows = {RowFromPath("/m/A.JPG")};
    RenameSettings s;
    s.nameMask = "/l*";
    s.extMask = "/l*";
    s.fileCount = 1;
    EXPECT_EQ(ComputeNewNames(rows, s, probe).status, kStatusReady);
    rows = {RowFromPath("/m/A.JPG")};
    s.nameMask = "other";
    EXPECT_EQ(ComputeNewNames(rows, s, probe).status, kStatusClash);
}

TEST(ComputeNewNames, VanishedRowsCloseUpAndBadCodeStops) {
    Folder f;
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) f.Add(n);
    // The file disappears after its row was made, as when another program deletes it while the
    // list is open.
    fs::remove(f.dir / "b.jpg");
    RenameSettings s;
    s.digits = 2;
    s.fileCount = 3;
    RenamePass pass = ComputeNewNames(f.rows, s, DiskProbe());
    EXPECT_EQ(pass.vanished, 1u);
    ASSERT_EQ(f.rows.size(), 2u);
    // Counters follow the positions after the gap has closed: c.jpg is now the second row and gets
    // 01, not 02.
    EXPECT_EQ(f.rows[1].newName, "c01.jpg");
    s.nameMask = "*/q";
    pass = ComputeNewNames(f.rows, s, DiskProbe());
    EXPECT_TRUE(pass.badCode);
    EXPECT_FALSE(pass.namesValid);
}

TEST(ApplyRenames, NameCreatedAfterPreviewIsNeverOverwrittenAndRestoreBringsNamesBack) {
    ScratchDir root;
    fs::create_directories(root / "one");
    fs::create_directories(root / "two");
    std::vector<RenameRow> rows;
    for (const char* p : {"one/a.txt", "two/b.txt", "one/c.txt"}) {
        Touch(root / p);
        rows.push_back(RowFromPath((root / p).string()));
    }
    RenameSettings s;
    // With one digit the rows become new0.txt, new1.txt and new2.txt, the last of them in folder
    // "one".
    s.nameMask = "new/n";
    s.digits = 1;
    s.fileCount = rows.size();
    ASSERT_TRUE(ComputeNewNames(rows, s, DiskProbe()).namesValid);
    // After the preview another program takes the third new name.
    std::ofstream(root / "one" / rows[2].newName) << "precious";
    // The loop stops at the third row, with the first two already renamed.
    const ApplyResult r = ApplyRenames(rows, DiskRenameFs());
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.failedRow, 2u);
    EXPECT_EQ(r.error, EEXIST);
    EXPECT_EQ(test::ReadFile(root / "one" / rows[2].newName), "precious");
    EXPECT_TRUE(fs::exists(root / "two" / rows[1].newName));
    // r.renamed carries what was actually done, so the restore reverses the first two renames.
    // c.txt never moved, and the other program's file must survive the restore too.
    RestoreRenames(rows, r.renamed, DiskRenameFs());
    for (const char* p : {"one/a.txt", "two/b.txt", "one/c.txt"}) EXPECT_TRUE(fs::exists(root / p)) << p;
    EXPECT_EQ(test::ReadFile(root / "one" / "a.txt"), "a.txt");
    EXPECT_EQ(test::ReadFile(root / "one" / rows[2].newName), "precious");
}

TEST(RenameNoReplace, CaseOnlyChangeAndTakenNames) {
    ScratchDir dir;
    Touch(dir / "A.JPG");
    Touch(dir / "b.jpg");
    // The folder ends in a slash, the same form RowFromPath gives.
    const std::string folder = dir.Path().string() + "/";
    // The steps below rely on this rename, since they start from a.jpg.
    EXPECT_EQ(RenameNoReplace(folder, "A.JPG", "a.jpg"), 0);
    EXPECT_TRUE(fs::exists(dir / "a.jpg"));
    EXPECT_EQ(RenameNoReplace(folder, "a.jpg", "b.jpg"), EEXIST);
    // A new name containing a slash is refused, so a rename cannot move a file out of its folder.
    EXPECT_EQ(RenameNoReplace(folder, "a.jpg", "../escape"), EINVAL);
    EXPECT_EQ(RenameNoReplace(folder, "gone", "c.jpg"), ENOENT);
}

}  // namespace
}  // namespace orv::batch
