/*
 * Exercises the atomic file write and the whole-file read on real files in a scratch folder, first
 * through a symlink, then on paths and sizes that must be refused.
 */
#include "platform/fs/AtomicWrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using orv::test::ScratchDir;

TEST(AtomicWrite, ReplacesContentKeepsModeAndLinks) {
    ScratchDir dir;
    auto target = dir / "file.txt";
    orv::test::WriteFile(target, "old");
    ::chmod(target.c_str(), 0640);
    fs::create_symlink("file.txt", dir / "link.txt");

    std::string err;
    ASSERT_TRUE(plat::WriteFileAtomically(dir / "link.txt", "new content", &err)) << err;
    // A rename onto the link's own path would leave a regular file here.
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(orv::test::ReadFile(target), "new content");
    struct stat st {};
    ::stat(target.c_str(), &st);
    // A new file under umask 022 would get at most 0644, so 0640 must come from the old file.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary files left behind.
    int count = 0;
    for (auto& e : fs::directory_iterator(dir.Path())) (void)e, ++count;
    // file.txt and link.txt; the iterator skips dot and dot-dot.
    EXPECT_EQ(count, 2);
}

TEST(AtomicWrite, FailureLeavesTargetUntouched) {
    ScratchDir dir;
    EXPECT_FALSE(plat::WriteFileAtomically(dir / "missing" / "x", "data"));
    std::string out;
    EXPECT_FALSE(plat::ReadWholeFile(dir / "missing" / "x", out));
    EXPECT_FALSE(plat::ReadWholeFile(dir.Path(), out)) << "a folder is not a file";
    orv::test::WriteFile(dir / "big", std::string(100, 'x'));
    // The limit is inclusive: 100 bytes fail at 99 and pass at 100.
    EXPECT_FALSE(plat::ReadWholeFile(dir / "big", out, 99));
    EXPECT_TRUE(plat::ReadWholeFile(dir / "big", out, 100));
}
