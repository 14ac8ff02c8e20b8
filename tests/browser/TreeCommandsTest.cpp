// The tree's commands without a window: enable rules, New Folder naming, renamed paths.
#include "browser/TreeCommands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/shell/ShellFolder.h"
#include "tests/support/TestSupport.h"

using namespace orv;
using namespace plat::shell;

// The same table runs against four states, so a row shows which condition switches its command.
// Properties is the one command listed that stays enabled in a default-constructed state.
TEST(TreeCommands, EnableRules) {
    TreeCommandState none;
    TreeCommandState all;
    all.commandItemAttributes = kAttrCanCopy | kAttrCanDelete | kAttrCanRename;
    all.hasSelectedItem = all.hasCurrentItem = all.focusIsFileSystem = all.clipboardHasFiles = true;
    all.programFolderKnown = true;
    // Copied once the full state is filled in, so the attribute bits are the only difference.
    // Without delete and rename, Cut, Trash, Delete and Rename go off, while Copy, Paste and New
    // Folder stay on.
    TreeCommandState readOnly = all;  // a folder whose parent may not be written
    readOnly.commandItemAttributes = kAttrCanCopy;
    TreeCommandState zip = all;
    zip.zipAvailable = true;
    const struct {
        int id;
        bool none, all, readOnly, zip;
    } cases[] = {
        {kCmdTreeCopy, false, true, true, true},
        {kCmdTreeCut, false, true, false, true},
        {kCmdTreeTrash, false, true, false, true},
        {kCmdTreeDelete, false, true, false, true},
        {kCmdTreeRename, false, true, false, true},
        {kCmdTreePaste, false, true, true, true},
        {kCmdTreeContextMenu, false, true, true, true},
        {kCmdTreeNewFolder, false, true, true, true},
        {kCmdTreeProperties, true, true, true, true},
        {kCmdTreeEditor, false, true, true, true},
        // Zip waits for the archive views.
        {kCmdTreeZip, false, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TreeCommandEnabled(c.id, none), c.none) << c.id;
        EXPECT_EQ(TreeCommandEnabled(c.id, all), c.all) << c.id;
        EXPECT_EQ(TreeCommandEnabled(c.id, readOnly), c.readOnly) << c.id;
        EXPECT_EQ(TreeCommandEnabled(c.id, zip), c.zip) << c.id;
    }
    // Set after the table has run, because the zip column expects the command enabled. An open
    // dialog wins over zipAvailable.
    zip.zipDialogOpen = true;
    EXPECT_FALSE(TreeCommandEnabled(kCmdTreeZip, zip));
}

TEST(TreeCommands, NewFolderTakesTheFirstFreeNumber) {
    orv::test::ScratchDir dir;
    const std::string root = dir.Path().string();
    std::filesystem::create_directory(root + "/New Folder");
    // A dangling link holds its name too.
    ASSERT_EQ(::symlink("/nonexistent/target", (root + "/New Folder (2)").c_str()), 0);
    std::string made;
    // The plain name and number 2 are both taken, so 3 is the first free one. The name comes back
    // bare, without its path.
    ASSERT_EQ(MakeNewFolder(root, made), 0);
    EXPECT_EQ(made, "New Folder (3)");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/New Folder (3)"));
    // The folder just made now holds its name too, so the number moves on to 4.
    ASSERT_EQ(MakeNewFolder(root, made), 0);
    EXPECT_EQ(made, "New Folder (4)");
    EXPECT_EQ(NewFolderName(1), "New Folder");
    // A folder that does not exist: the error, not a loop.
    EXPECT_EQ(MakeNewFolder(root + "/gone", made), ENOENT);
}

TEST(TreeCommands, RenamedPaths) {
    const struct {
        const char* old;
        const char* name;
        const char* result;  // nullptr: refused
    } cases[] = {
        {"/a/b", "c", "/a/c"},   {"/a/b", "b", nullptr}, {"/a/b", "x/y", nullptr},
        {"/a/b", "..", nullptr}, {"/a/b", "", nullptr},  {"/b", "c d", "/c d"},
    };
    // Only the last component changes: "/a/b" with "c" gives "/a/c", and a parent of "/" gains no
    // second slash. An unchanged name is refused like an invalid one.
    for (const auto& c : cases) {
        const auto got = RenamedPath(c.old, c.name);
        if (c.result)
            EXPECT_EQ(got.value_or("<refused>"), c.result) << c.name;
        else
            EXPECT_FALSE(got) << c.name;
    }
    // The explicit length keeps the zero byte inside the view; a plain literal would end at "x",
    // an ordinary name.
    EXPECT_FALSE(RenamedPath("/a/b", std::string_view("x\0y", 3)));
}
