// The output file of an extracted entry, and the clean-up of what a killed extraction left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "archives/EntryOutput.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;

TEST(EntryOutput, EntryBitsAndTimesReplaceTheOldFilesOnCommitOnly) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "a.txt", "old");
    fs::permissions(dir / "a.txt", fs::perms::owner_read);
    {
        EntryOutput out;
        ASSERT_TRUE(out.Open(dir / "a.txt", 0640));
        ASSERT_TRUE(out.Write("new", 3));
        // Not committed: the old file stays and no temporary is left.
    }
    EXPECT_EQ(orv::test::ReadFile(dir / "a.txt"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    EntryOutput out;
    ASSERT_TRUE(out.Open(dir / "a.txt", 0640));
    ASSERT_TRUE(out.Write("new", 3));
    ASSERT_TRUE(out.Commit(std::nullopt, std::time_t(1300000000)));
    EXPECT_EQ(orv::test::ReadFile(dir / "a.txt"), "new");
    EXPECT_EQ(ModeOf(dir / "a.txt"), 0640 & ~CurrentUmask());
    EXPECT_EQ(MtimeOf(dir / "a.txt"), 1300000000);
}

TEST(EntryOutput, StaleTemporariesOfKilledExtractionsAreRemoved) {
    orv::test::ScratchDir dir;
    auto make = [&](const fs::path& p, std::time_t mtime) {
        fs::create_directories(p.parent_path());
        orv::test::WriteFile(p, "partial");
        struct timespec ts[2] = {{mtime, 0}, {mtime, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
    };
    std::time_t now = std::time(nullptr), old = now - 2 * 86400;
    make(dir / "Orvix-abc123" / "Orvix90" / "p.zip" / ".big.bin.0123abcd.orvpart", old);
    make(dir / "Orvix-abc123" / ".a.txt.89abcdef.orvpart", old);
    make(dir / "Orvix-abc123" / ".b.txt.00000000.orvpart", now);  // an extraction going on
    make(dir / "Orvix-abc123" / "old-but-complete.txt", old);
    make(dir / "Other-xyz" / ".c.txt.11111111.orvpart", old);  // not this program's folder
    fs::create_directories(dir / "elsewhere");
    make(dir / "elsewhere" / ".d.txt.22222222.orvpart", old);
    fs::create_directory_symlink(dir / "elsewhere", dir / "Orvix-abc123" / "link");

    EXPECT_EQ(RemoveStaleExtractionTemporaries(dir.Path()), 2u);
    EXPECT_FALSE(fs::exists(dir / "Orvix-abc123" / "Orvix90" / "p.zip" / ".big.bin.0123abcd.orvpart"));
    EXPECT_FALSE(fs::exists(dir / "Orvix-abc123" / ".a.txt.89abcdef.orvpart"));
    for (const char* kept : {"Orvix-abc123/.b.txt.00000000.orvpart", "Orvix-abc123/old-but-complete.txt",
                             "Other-xyz/.c.txt.11111111.orvpart", "elsewhere/.d.txt.22222222.orvpart"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
}
