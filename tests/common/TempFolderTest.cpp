/*
 * Follows the program's private temp folder from creation to removal, including what happens when
 * a process exits or forks. ProgramTempFolder makes the folder on first use, below XDG_RUNTIME_DIR
 * or else TMPDIR, and then keeps returning the same one. For that reason the tests set the
 * environment first and call RemoveProgramTempFolder before asking for a folder; otherwise they
 * could get one made under an earlier base.
 */
#include "common/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using orv::test::ScopedEnv;
using orv::test::ScratchDir;

TEST(TempFolder, PrivateUnderRuntimeDirAndRemovedWithoutFollowingLinks) {
    ScratchDir runtime;
    ScratchDir outside;
    orv::test::WriteFile(outside / "keep.txt", "precious");
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
    orv::RemoveProgramTempFolder();

    fs::path folder = orv::ProgramTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.parent_path(), runtime.Path());
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    // Only the owner may enter, list or change the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(orv::ProgramTempFolder(), folder) << "one folder per process";

    fs::path f = orv::MakeTempFile("zip", ".tmp");
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.parent_path(), folder);
    EXPECT_EQ(f.extension(), ".tmp");
    fs::create_directory(folder / "sub");
    // Both links lead out of the folder. Removal has to delete the links themselves, which the
    // intact keep.txt proves at the end.
    fs::create_directory_symlink(outside.Path(), folder / "sub" / "escape");
    fs::create_symlink(outside / "keep.txt", folder / "link.txt");

    orv::RemoveProgramTempFolder();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(orv::test::ReadFile(outside / "keep.txt"), "precious");
}

TEST(TempFolder, FallsBackToTmpdir) {
    ScratchDir tmp;
    ScopedEnv r("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv t("TMPDIR", tmp.Path().string());
    orv::RemoveProgramTempFolder();
    EXPECT_EQ(orv::ProgramTempFolder().parent_path(), tmp.Path());
    orv::RemoveProgramTempFolder();
}

// A program that ends normally leaves no folder behind; a forked child that ends never removes
// its parent's folder.
TEST(TempFolder, GoesAtNormalExitButNotWithAForkedChild) {
    ScratchDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
    orv::RemoveProgramTempFolder();

    // The child sends its folder's path back through this pipe, because the parent cannot see the
    // child's memory.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        const std::string made = orv::ProgramTempFolder().string();
        (void)!::write(fds[1], made.data(), made.size());
        ::close(fds[1]);
        // std::exit runs the exit handlers, which _exit would skip, and the cleanup being tested
        // happens at normal exit.
        std::exit(0);
    }
    ::close(fds[1]);
    std::string made;
    char buf[512];
    // Reads until the end of the stream. That end comes only because the parent has closed its own
    // writing end above; with it open, read would wait for ever.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) made.append(buf, size_t(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(fs::path(made).parent_path(), runtime.Path());
    EXPECT_FALSE(fs::exists(made)) << "the child's folder outlived it";

    // Made before the fork, so the child inherits the knowledge of this folder and could remove it
    // on exit.
    const fs::path mine = orv::ProgramTempFolder();
    ASSERT_FALSE(mine.empty());
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) std::exit(0);
    ::waitpid(pid, nullptr, 0);
    // Looks for the lock file inside, so a folder that was emptied but left standing fails as
    // well.
    EXPECT_TRUE(fs::exists(mine / orv::kTempFolderLockName)) << "a forked child removed its parent's folder";
    orv::RemoveProgramTempFolder();
}

// The folders the program removes: its own private folder and anything in it (also reached
// through a symlink), another instance's beside it; never the base itself, a look-alike name
// or a folder elsewhere.
TEST(TempFolder, TellsTheFoldersRemovedAtExit) {
    ScratchDir runtime;
    ScratchDir elsewhere;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
    orv::RemoveProgramTempFolder();
    const fs::path own = orv::ProgramTempFolder();
    ASSERT_FALSE(own.empty());
    fs::create_directories(own / "Orvix90" / "pics");
    fs::create_directories(runtime / "Orvix-a1B2c3" / "open-x");
    // Eight characters follow the dash here, against six in "Orvix-a1B2c3", so this name does not
    // count as another instance's folder.
    fs::create_directories(runtime / "Orvix-toolong1");
    fs::create_directory_symlink(own / "Orvix90", elsewhere / "link");
    const struct {
        fs::path path;
        bool removed;
    } cases[] = {
        {own, true},
        {own / "Orvix90" / "pics", true},
        {own / "not-made-yet", true},
        {own / "Orvix90" / ".." / "x", true},
        {elsewhere / "link" / "pics", true},
        {runtime / "Orvix-a1B2c3" / "open-x", true},
        {runtime.Path(), false},
        {runtime / "Orvix-toolong1", false},
        {elsewhere.Path(), false},
        {own.parent_path() / (own.filename().string() + "x"), false},
        {"relative/Orvix-a1B2c3", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(orv::IsRemovedAtExit(c.path), c.removed) << c.path;
    // KeptFolder gives the folder back unchanged when it will outlive the program, and an empty
    // text when it will be removed.
    EXPECT_EQ(orv::KeptFolder((own / "Orvix90").string()), "");
    EXPECT_EQ(orv::KeptFolder(elsewhere.Path().string()), elsewhere.Path().string());
    EXPECT_NE(orv::RemovedAtExitText(own / "a.jpg").find("a.jpg"), std::string::npos);
    orv::RemoveProgramTempFolder();
}
