// Writing an edited entry back into a ZIP made by Info-ZIP's zip: unzip gives the new text, the
// other entries stay byte-identical, and archives of other kinds are refused untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "archives/ZipEntryUpdate.h"
#include "common/ProgressSink.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;

namespace orv::archives::test {
namespace {

// An entry's data as unzip extracts it.
std::string EntryBytes(const fs::path& archive, const std::string& name) {
    return Capture({"/usr/bin/unzip", "-p", archive.string(), name});
}

class ZipEntryUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORV_NEED_TOOL("/usr/bin/zip");
        ORV_NEED_TOOL("/usr/bin/unzip");
        src_ = dir_.Path() / "src";
        fs::create_directories(src_ / "docs");
        orv::test::WriteFile(src_ / "readme.txt", "old text\n");
        orv::test::WriteFile(src_ / "docs" / "notes.txt", SampleBytes(20000, 7));
        orv::test::WriteFile(src_ / "data.bin", SampleBytes(5000, 11));
        archive_ = dir_.Path() / "pack.zip";
        RunTool({"/usr/bin/zip", "-q", "-r", archive_.string(), "readme.txt", "docs", "data.bin"}, src_);
    }

    orv::test::ScratchDir dir_;
    fs::path src_, archive_;
};

TEST_F(ZipEntryUpdateTest, ReplacedEntryReadsBackAndTheOthersStayByteIdentical) {
    ::chmod(archive_.c_str(), 0640);
    const std::string dataBefore = EntryBytes(archive_, "data.bin");

    const fs::path edited = dir_.Path() / "edit" / "notes.txt";
    fs::create_directories(edited.parent_path());
    orv::test::WriteFile(edited, "the edited notes\n");
    std::string why;
    ASSERT_EQ(UpdateZipEntry(edited, "docs\\notes.txt", archive_, &why), ZipUpdateResult::Updated) << why;

    EXPECT_EQ(EntryBytes(archive_, "docs/notes.txt"), "the edited notes\n");
    EXPECT_EQ(EntryBytes(archive_, "readme.txt"), "old text\n");
    EXPECT_EQ(EntryBytes(archive_, "data.bin"), dataBefore);
    int code = -1;
    Capture({"/usr/bin/unzip", "-tq", archive_.string()}, &code);
    EXPECT_EQ(code, 0) << "unzip -t finds the archive damaged";
    EXPECT_EQ(ModeOf(archive_), 0640u);
    // Nothing is left beside the archive.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 3);
}

TEST_F(ZipEntryUpdateTest, EntriesBeforeTheReplacedOneKeepTheirPlaceByteForByte) {
    // data.bin is the last entry: everything before its local header is the old archive's start,
    // kept as it was (not rewritten), and the archive still reads whole.
    const std::string before = orv::test::ReadFile(archive_);
    const size_t header = before.rfind(std::string("PK\x03\x04", 4));
    ASSERT_NE(header, std::string::npos);
    ASSERT_EQ(before.compare(header + 30, 8, "data.bin"), 0) << "the fixture's last entry moved";
    const fs::path edited = dir_.Path() / "data.bin";
    orv::test::WriteFile(edited, SampleBytes(70000, 13));
    std::string why;
    ASSERT_EQ(UpdateZipEntry(edited, "data.bin", archive_, &why), ZipUpdateResult::Updated) << why;
    const std::string after = orv::test::ReadFile(archive_);
    ASSERT_GT(after.size(), header);
    EXPECT_TRUE(after.compare(0, header, before, 0, header) == 0) << "the entries before it were rewritten";
    EXPECT_EQ(EntryBytes(archive_, "data.bin"), SampleBytes(70000, 13));
    EXPECT_EQ(EntryBytes(archive_, "readme.txt"), "old text\n");
    int code = -1;
    Capture({"/usr/bin/zip", "-T", archive_.string()}, &code);
    EXPECT_EQ(code, 0) << "zip -T finds the updated archive damaged";
}

TEST_F(ZipEntryUpdateTest, UntouchedEntriesKeepTheirCompressedBytes) {
    // data.bin is stored with Info-ZIP's own deflate; a rewrite that recompressed it would give
    // other bytes (libzip's deflate level differs), so equal crc and compressed size per entry
    // show that the raw data was copied.
    auto sizes = [&] { return Capture({"/usr/bin/zipinfo", "-l", archive_.string(), "data.bin", "readme.txt"}); };
    const std::string before = sizes();
    const fs::path edited = dir_.Path() / "x.txt";
    orv::test::WriteFile(edited, SampleBytes(30000, 3));
    ASSERT_EQ(UpdateZipEntry(edited, "docs/notes.txt", archive_), ZipUpdateResult::Updated);
    const std::string after = sizes();
    // zipinfo -l prints the compressed sizes; the dates and names are the same lines.
    auto body = [](const std::string& s) {
        const size_t start = s.find('\n');
        const size_t end = s.rfind('\n', s.size() - 2);
        return s.substr(start, end - start);
    };
    EXPECT_EQ(body(before), body(after));
}

TEST_F(ZipEntryUpdateTest, AMissingEntryIsAddedUnderItsName) {
    const fs::path edited = dir_.Path() / "new.txt";
    orv::test::WriteFile(edited, "fresh\n");
    ASSERT_EQ(UpdateZipEntry(edited, "docs/new.txt", archive_), ZipUpdateResult::Updated);
    EXPECT_EQ(EntryBytes(archive_, "docs/new.txt"), "fresh\n");
    EXPECT_EQ(EntryBytes(archive_, "readme.txt"), "old text\n");
}

TEST_F(ZipEntryUpdateTest, ALinkedArchiveStaysALink) {
    const fs::path link = dir_.Path() / "link.zip";
    fs::create_symlink(archive_, link);
    const fs::path edited = dir_.Path() / "r.txt";
    orv::test::WriteFile(edited, "through the link\n");
    ASSERT_EQ(UpdateZipEntry(edited, "readme.txt", link), ZipUpdateResult::Updated);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(EntryBytes(archive_, "readme.txt"), "through the link\n");
}

TEST_F(ZipEntryUpdateTest, RefusalsLeaveTheArchiveAsItWas) {
    ORV_NEED_TOOL("/usr/bin/tar");
    const fs::path edited = dir_.Path() / "e.txt";
    orv::test::WriteFile(edited, "edited\n");
    const fs::path tarball = dir_.Path() / "pack.tar";
    RunTool({"/usr/bin/tar", "-cf", tarball.string(), "readme.txt"}, src_);
    const std::string tarBefore = orv::test::ReadFile(tarball);
    const std::string zipBefore = orv::test::ReadFile(archive_);
    struct Case {
        const char* name;
        fs::path file;
        std::string entry;
        fs::path archive;
        ZipUpdateResult expected;
    } cases[] = {
        {"another archive kind", edited, "readme.txt", tarball, ZipUpdateResult::NotZip},
        {"no entry name", edited, "", archive_, ZipUpdateResult::MissingEntryName},
        {"a folder entry", edited, "docs/", archive_, ZipUpdateResult::MissingEntryName},
        {"a parent step", edited, "../x", archive_, ZipUpdateResult::UnsafeEntryName},
        {"only a parent step", edited, "..", archive_, ZipUpdateResult::UnsafeEntryName},
        {"an absolute name", edited, "/x", archive_, ZipUpdateResult::UnsafeEntryName},
        {"a step out below a folder", edited, "a/../../b", archive_, ZipUpdateResult::UnsafeEntryName},
        {"a Windows parent step", edited, "docs\\..\\..\\b", archive_, ZipUpdateResult::UnsafeEntryName},
        {"no archive", edited, "readme.txt", {}, ZipUpdateResult::MissingArchive},
        {"edited file gone", dir_.Path() / "gone.txt", "readme.txt", archive_, ZipUpdateResult::CannotReadFile},
        {"archive gone", edited, "readme.txt", dir_.Path() / "none.zip", ZipUpdateResult::Failed},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(UpdateZipEntry(c.file, c.entry, c.archive, &why), c.expected) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    EXPECT_EQ(orv::test::ReadFile(tarball), tarBefore);
    EXPECT_EQ(orv::test::ReadFile(archive_), zipBefore);

    // An entry under a password would go back in the clear: refused, the archive untouched.
    const fs::path locked = dir_.Path() / "locked.zip";
    RunTool({"/usr/bin/zip", "-q", "-P", "secret", locked.string(), "readme.txt"}, src_);
    const std::string lockedBefore = orv::test::ReadFile(locked);
    std::string why;
    EXPECT_EQ(UpdateZipEntry(edited, "readme.txt", locked, &why), ZipUpdateResult::Failed);
    EXPECT_NE(why.find("encrypted"), std::string::npos) << why;
    EXPECT_EQ(orv::test::ReadFile(locked), lockedBefore);
}

// Counts the positions it is given and asks to stop once the write has passed a given percentage.
class StoppingProgress : public RecordingProgress {
public:
    explicit StoppingProgress(int64_t stopAt) : stopAt_(stopAt) {}
    void SetPos(int64_t pos) override {
        RecordingProgress::SetPos(pos);
        maxPos_ = std::max(maxPos_, pos);
        ++calls_;
        if (pos >= stopAt_) Cancel();
    }
    int64_t maxPos_ = -1;
    int calls_ = 0;

private:
    int64_t stopAt_;
};

TEST_F(ZipEntryUpdateTest, ProgressRunsToTheEndAndCancelLeavesTheArchiveWhole) {
    // A big incompressible entry beside the edited one gives the write many steps.
    const fs::path big = src_ / "big.bin";
    orv::test::WriteFile(big, SampleBytes(8 << 20, 5));
    RunTool({"/usr/bin/zip", "-q", "-0", archive_.string(), "big.bin"}, src_);
    const fs::path edited = dir_.Path() / "dir a b.txt";
    orv::test::WriteFile(edited, "spaces in the name\n");

    const std::string before = orv::test::ReadFile(archive_);
    StoppingProgress stopping(30);
    std::string why;
    EXPECT_EQ(UpdateZipEntry(edited, "dir/a b.txt", archive_, &why, &stopping), ZipUpdateResult::Cancelled) << why;
    EXPECT_LT(stopping.maxPos_, 100);
    EXPECT_EQ(orv::test::ReadFile(archive_), before) << "a cancelled update changed the archive";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 3)
        << "a cancelled update left a temporary file beside the archive";

    StoppingProgress going(1000);
    ASSERT_EQ(UpdateZipEntry(edited, "dir/a b.txt", archive_, &why, &going), ZipUpdateResult::Updated) << why;
    EXPECT_EQ(going.High(), 100);
    EXPECT_EQ(going.maxPos_, 100);
    EXPECT_GT(going.calls_, 2);
    EXPECT_EQ(EntryBytes(archive_, "dir/a b.txt"), "spaces in the name\n");
    int code = -1;
    Capture({"/usr/bin/zip", "-T", archive_.string()}, &code);
    EXPECT_EQ(code, 0) << "zip -T finds the updated archive damaged";
}

TEST_F(ZipEntryUpdateTest, CancelWhileTheKeptStartIsCopiedLeavesTheArchiveWhole) {
    // The last entry changes, so the archive's start is copied first; Cancel at once stops there.
    const std::string before = orv::test::ReadFile(archive_);
    const fs::path edited = dir_.Path() / "data.bin";
    orv::test::WriteFile(edited, "new data\n");
    StoppingProgress stopping(0);
    std::string why;
    EXPECT_EQ(UpdateZipEntry(edited, "data.bin", archive_, &why, &stopping), ZipUpdateResult::Cancelled) << why;
    EXPECT_EQ(orv::test::ReadFile(archive_), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 3)
        << "a cancelled update left a temporary file beside the archive";
}

// A copy saved in another format goes in beside its entry: the entry's name in its folder with
// the copy's extension, a dot in a folder's name or at a name's start being no extension; and
// the archive is asked whether it holds that name already.
TEST_F(ZipEntryUpdateTest, CopyOfAnotherFormatIsNamedBesideItsEntry) {
    const struct {
        const char* entry;
        const char* copy;
        const char* name;
    } cases[] = {
        {"pics/p.ppm", "/tmp/saved/copy.jpg", "pics/p.jpg"},
        {"pics\\p.ppm", "p.png", "pics/p.png"},
        {"p.old.ppm", "x.jpg", "p.old.jpg"},
        {"dir.v2/pic", "x.jpg", "dir.v2/pic.jpg"},
        {"dir/.hidden", "x.jpg", "dir/.hidden.jpg"},
        {"p.ppm", "x.ppm", "p.ppm"},
    };
    for (const auto& c : cases) EXPECT_EQ(EntryNameForCopy(c.entry, c.copy), c.name) << c.entry << " " << c.copy;
    EXPECT_TRUE(ZipHasEntry(archive_, "docs/notes.txt"));
    EXPECT_TRUE(ZipHasEntry(archive_, "docs\\notes.txt"));
    EXPECT_FALSE(ZipHasEntry(archive_, "docs/notes.jpg"));
    EXPECT_FALSE(ZipHasEntry(dir_.Path() / "missing.zip", "readme.txt"));
}

}  // namespace
}  // namespace orv::archives::test
