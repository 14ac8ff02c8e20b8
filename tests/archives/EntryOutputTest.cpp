// The output file of an extracted entry, and the clean-up of what a killed extraction left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "archives/EntryOutput.h"
#include "common/TempFolder.h"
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

namespace {

// A process of its own that makes its private temporary folder under the scratch base, puts a
// file in it and reports the path; it ends at once (`stay` false) or runs until told to end.
struct TempFolderOwner {
    pid_t pid = -1;
    int release = -1;
    fs::path folder;

    explicit TempFolderOwner(bool stay) {
        int path[2], hold[2];
        if (::pipe(path) != 0 || ::pipe(hold) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(path[0]);
            ::close(hold[1]);
            const fs::path& f = orv::ProgramTempFolder();
            orv::test::WriteFile(f / ".big.bin.0123abcd.orvpart", "partial");
            (void)!::write(path[1], f.c_str(), f.native().size());
            ::close(path[1]);
            char c;
            if (stay) (void)!::read(hold[0], &c, 1);
            ::_exit(0);  // as a killed process: nothing removed on the way out
        }
        ::close(path[1]);
        ::close(hold[0]);
        release = hold[1];
        char buf[4096];
        ssize_t n = ::read(path[0], buf, sizeof buf);
        ::close(path[0]);
        if (n > 0) folder = std::string(buf, static_cast<size_t>(n));
        if (!stay) End();
    }
    void End() {
        if (release >= 0) ::close(release);
        release = -1;
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~TempFolderOwner() { End(); }
};

}  // namespace

TEST(TempFolderSweep, RemovesOnlyFoldersOfInstancesThatAreGone) {
    orv::test::ScratchDir base;
    orv::test::ScopedEnv runtime("XDG_RUNTIME_DIR", base.Path().string());
    orv::RemoveProgramTempFolder();  // this process's own folder is made under the scratch base below
    TempFolderOwner killed(false), running(true);
    ASSERT_FALSE(killed.folder.empty());
    ASSERT_FALSE(running.folder.empty());
    const fs::path own = orv::ProgramTempFolder();
    ASSERT_EQ(own.parent_path(), base.Path());

    // A killed instance's folder holding a link out of it.
    fs::create_directories(base / "elsewhere");
    orv::test::WriteFile(base / "elsewhere" / "keep.txt", "precious");
    fs::create_directory_symlink(base / "elsewhere", killed.folder / "link");
    // A folder being made (no lock yet), one a stopped sweep renamed, another program's, and a
    // link named like a folder of ours pointing at a gone instance's folder.
    fs::create_directories(base / "Orvix-Mk0001");
    fs::create_directories(base / "Orvix-gone-Ab12Cd" / "sub");
    fs::create_directories(base / "Other-xyz");
    orv::test::WriteFile(base / "Orvix-gone-Ab12Cd" / "sub" / "x.tmp", "x");
    orv::test::WriteFile(base / "Other-xyz" / ".c.txt.11111111.orvpart", "x");
    fs::create_directories(base / "target");
    orv::test::WriteFile(base / "target" / orv::kTempFolderLockName, "");
    fs::create_directory_symlink(base / "target", base / "Orvix-Ln0001");

    EXPECT_EQ(RemoveOrphanedTempFolders(base.Path()), 2u);
    struct Row {
        const char* what;
        fs::path path;
        bool kept;
    } rows[] = {
        {"a killed instance's folder", killed.folder, false},
        {"its folder under the claimed name", base / ("Orvix-gone-" + killed.folder.filename().string().substr(6)),
         false},
        {"what its link pointed at", base / "elsewhere" / "keep.txt", true},
        {"a running instance's folder", running.folder / ".big.bin.0123abcd.orvpart", true},
        {"this process's own folder", own / orv::kTempFolderLockName, true},
        {"a folder being made", base / "Orvix-Mk0001", true},
        {"a half-removed claimed folder", base / "Orvix-gone-Ab12Cd", false},
        {"another program's folder", base / "Other-xyz" / ".c.txt.11111111.orvpart", true},
        {"a link named like ours", base / "Orvix-Ln0001", true},
        {"the link's target", base / "target" / orv::kTempFolderLockName, true},
    };
    for (const Row& r : rows) EXPECT_EQ(fs::exists(fs::symlink_status(r.path)), r.kept) << r.what;

    // Once the running instance is gone too, its folder goes; a set stop leaves everything.
    running.End();
    std::atomic<bool> stop{true};
    EXPECT_EQ(RemoveOrphanedTempFolders(base.Path(), &stop), 0u);
    EXPECT_EQ(RemoveOrphanedTempFolders(base.Path()), 1u);
    EXPECT_FALSE(fs::exists(running.folder));
    EXPECT_TRUE(fs::exists(own));
    orv::RemoveProgramTempFolder();
}
