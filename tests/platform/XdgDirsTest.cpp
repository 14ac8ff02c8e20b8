/*
 * Checks how the per-user folders follow from the environment, with HOME pointed at a scratch
 * folder, and how a private folder is made on disk.
 */
#include "platform/paths/XdgDirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TestSupport.h"

using orv::test::ScopedEnv;
using orv::test::ScratchDir;

TEST(XdgDirs, EnvironmentAndFallbacks) {
    ScratchDir dir;
    ScopedEnv home("HOME", dir.Path().string());
    {
        ScopedEnv c("XDG_CONFIG_HOME", nullptr);
        // A relative value counts as unset, so the path falls back to the one under HOME.
        ScopedEnv s("XDG_STATE_HOME", "relative/is/ignored");
        EXPECT_EQ(plat::ConfigHome(), dir.Path() / ".config");
        EXPECT_EQ(plat::StateHome(), dir.Path() / ".local" / "state");
        EXPECT_EQ(plat::SettingsFolder(), dir.Path() / ".config" / "Kestrane");
        EXPECT_EQ(plat::ProgramStateFolder(), dir.Path() / ".local/state/Kestrane/Orvella");
    }
    ScopedEnv c("XDG_CONFIG_HOME", (dir / "cfg").string());
    EXPECT_EQ(plat::ProgramConfigFolder(), dir / "cfg" / "Kestrane" / "Orvella");
    // The named folder does not exist, so the result is empty instead of an unusable path.
    ScopedEnv r("XDG_RUNTIME_DIR", (dir / "no-such-folder").string());
    EXPECT_TRUE(plat::RuntimeDir().empty());
}

TEST(XdgDirs, EnsurePrivateFolderMakesParents) {
    ScratchDir dir;
    auto deep = dir / "a" / "b" / "c";
    ASSERT_TRUE(plat::EnsurePrivateFolder(deep));
    struct stat st {};
    ::stat(deep.c_str(), &st);
    // The mask drops the file type bits and leaves the permissions, which must be the owner's
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(plat::EnsurePrivateFolder(deep)) << "an existing folder is fine";
    orv::test::WriteFile(dir / "file", "x");
    EXPECT_FALSE(plat::EnsurePrivateFolder(dir / "file" / "sub"));
}
