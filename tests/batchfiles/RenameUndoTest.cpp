// The rename undo file: what is written, what is read back, and damaged files.
#include <fstream>

#include "batch/files/RenameFiles.h"
#include "tests/support/TestSupport.h"

namespace orv::batch {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Checks the undo file of a rename: the text written, the rows read back and the refusal of
// damaged files. Each line holds folder, new name and old name; reading swaps the two names, so
// the resulting rows can go straight to ApplyRenames to reverse the renames. Writing and reading
// also change a shared availability flag, which tests set to the opposite value first so that the
// change shows. Renamed builds a row as it stands after the name pass, so the format can be tested
// with made-up paths.
RenameRow Renamed(const std::string& path, const std::string& newName) {
    RenameRow r = RowFromPath(path);
    r.newName = newName;
    return r;
}

TEST(RenameUndo, WrittenLinesAndRoundTrip) {
    ScratchDir dir;
    const std::vector<RenameRow> rows = {
        Renamed("/photos/photo.jpg", "photo00.jpg"),
        Renamed("/photos/My.Pictures/readme", "readme01"),       // no extension: third field ends in "."
        Renamed("/photos/\xC3\xA9t\xC3\xA9 1.png", "x 02.png"),  // UTF-8 and spaces
        Renamed("/photos/trailing.", "t03"),                     // a name that itself ends in a dot
    };
    std::string text;
    ASSERT_TRUE(FormatRenameUndo(rows, text));
    // rfind with position 0 matches only at the start of the text, so this pins the count line and
    // the first row together.
    EXPECT_EQ(text.rfind("4\r\n\"/photos/\" \"photo00.jpg\" \"photo.jpg\"\r\n", 0), 0u);
    EXPECT_NE(text.find("\"/photos/My.Pictures/\" \"readme01\" \"readme.\"\r\n"), std::string::npos);

    const fs::path file = dir / "OVRenameUndo.dat";
    // Cleared first, so that the true value below can only come from the write.
    SetRenameUndoAvailable(false);
    ASSERT_EQ(WriteRenameUndo(rows, file), UndoWrite::kWritten);
    EXPECT_TRUE(RenameUndoAvailable());
    std::vector<RenameRow> back;
    ASSERT_EQ(ReadRenameUndo(file, back), UndoRead::kOk);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(back[i].folder, rows[i].folder);
        EXPECT_EQ(back[i].name, rows[i].newName);  // the present name
        EXPECT_EQ(back[i].newName, rows[i].name);  // the name to go back to
    }
    // A good file stays on disk after reading, unlike a damaged one.
    EXPECT_TRUE(fs::exists(file));
}

TEST(RenameUndo, NamesTheFormatCannotHoldWriteNoFile) {
    ScratchDir dir;
    // Quotes delimit the fields and line breaks end the rows, so a name holding either could not
    // be read back. One such name stops the whole write.
    for (const char* bad : {"/p/say \"hi\".txt", "/p/line\nbreak.txt", "/p/cr\r.txt"}) {
        const fs::path file = dir / "undo.dat";
        EXPECT_EQ(WriteRenameUndo({Renamed(bad, "ok.txt")}, file), UndoWrite::kUnwritableName) << bad;
        EXPECT_FALSE(fs::exists(file)) << bad;
    }
}

TEST(RenameUndo, DamagedFilesAreRefusedAndDeleted) {
    struct Row {
        const char* name;
        std::string text;
    };
    // The old name loses its final dot on reading, so "..." would become "..", the parent folder.
    // The huge count is about 10^20, more than 64 bits can hold.
    const Row rows[] = {
        {"count beyond the lines", "3\r\n\"/p/\" \"a\" \"b.\"\r\n"},
        {"a huge count", "99999999999999999999\r\n\"/p/\" \"a\" \"b.\"\r\n"},
        {"fewer than six quotes", "1\r\n\"/p/\" \"a\" b\r\n"},
        {"old name climbs up", "1\r\n\"/p/\" \"a\" \"...\"\r\n"},
        {"old name with a slash", "1\r\n\"/p/\" \"a\" \"../../etc/x\"\r\n"},
        {"present name with a slash", "1\r\n\"/p/\" \"sub/a\" \"b\"\r\n"},
        {"relative folder", "1\r\n\"p/\" \"a\" \"b\"\r\n"},
        {"folder with ..", "1\r\n\"/p/../q/\" \"a\" \"b\"\r\n"},
        {"empty file", ""},
    };
    ScratchDir dir;
    for (const Row& r : rows) {
        const fs::path file = dir / "OVRenameUndo.dat";
        // Written anew for each row, because the previous read deleted it.
        test::WriteFile(file, r.text);
        SetRenameUndoAvailable(true);
        // A leftover row shows that a failed read empties the list instead of leaving old entries
        // to be applied.
        std::vector<RenameRow> back = {RowFromPath("/stale/row")};
        EXPECT_EQ(ReadRenameUndo(file, back), UndoRead::kDamaged) << r.name;
        EXPECT_TRUE(back.empty()) << r.name;
        EXPECT_FALSE(fs::exists(file)) << r.name;
        EXPECT_FALSE(RenameUndoAvailable()) << r.name;
    }
}

TEST(RenameUndo, CountZeroIsAnEmptyListAndMissingFileFailsQuietly) {
    ScratchDir dir;
    std::vector<RenameRow> back;
    test::WriteFile(dir / "u.dat", "0\r\n");
    EXPECT_EQ(ReadRenameUndo(dir / "u.dat", back), UndoRead::kOk);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(ReadRenameUndo(dir / "none.dat", back), UndoRead::kMissing);
}

TEST(RenameUndo, UndoOnDiskPutsNamesBack) {
    ScratchDir dir;
    const std::string folder = dir.Path().string() + "/";
    std::vector<RenameRow> rows;
    for (const char* n : {"a b.jpg", "noext", "\xE6\x97\xA5\xE6\x9C\xAC.txt"}) {
        test::WriteFile(dir / n, n);
        rows.push_back(RowFromPath(folder + n));
    }
    RenameSettings s;
    // Insert mode puts the counter and "x_" in front and keeps the whole old base name after them.
    s.nameMask = "/i/nx_*";
    s.fileCount = rows.size();
    ASSERT_TRUE(ComputeNewNames(rows, s, DiskProbe()).namesValid);
    ASSERT_FALSE(ApplyRenames(rows, DiskRenameFs()).failed);
    // The "undo" folder does not exist yet, so the write has to create it.
    ASSERT_EQ(WriteRenameUndo(rows, dir / "undo" / "OVRenameUndo.dat"), UndoWrite::kWritten);
    std::vector<RenameRow> undo;
    ASSERT_EQ(ReadRenameUndo(dir / "undo" / "OVRenameUndo.dat", undo), UndoRead::kOk);
    ASSERT_FALSE(ApplyRenames(undo, DiskRenameFs()).failed);
    // Each file was filled with its own name, so matching content proves that every file got its
    // own name back, not another's.
    for (const char* n : {"a b.jpg", "noext", "\xE6\x97\xA5\xE6\x9C\xAC.txt"}) EXPECT_EQ(test::ReadFile(dir / n), n);
}

}  // namespace
}  // namespace orv::batch
