#include "common/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(orv::ProgramTempFolder(), folder) << "one folder per process";

    fs::path f = orv::MakeTempFile("zip", ".tmp");
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.parent_path(), folder);
    EXPECT_EQ(f.extension(), ".tmp");
    fs::create_directory(folder / "sub");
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
