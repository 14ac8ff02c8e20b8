// File operations through GIO (the way taken for locations without a local path), run on real
// folders: new folders, renames and copies that never replace unasked, deletes that do not follow
// links; and deletes in a trash filled by `gio trash`, which take the entries' records along.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/shell/FileOperations.h"
#include "tests/support/TestSupport.h"

namespace plat::shell {
namespace locationtest {

namespace fs = std::filesystem;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

// Location operations run here on real files in scratch folders, and both the errno value each
// call reports and what is left on disk are compared. Answers stands in for the user: it hands out
// its scripted choices in order and answers kSkip once they run out, so a collision the test did
// not plan for leaves the target alone. The trash test fills a private trash through GioTrash,
// which runs the real tool in a child process, and then deletes the entries by the names Listing
// finds there.
class Answers : public FileOpObserver {
public:
    std::vector<CollisionChoice> answers;
    // Counts the questions asked, also those past the end of the script, and doubles as the index
    // of the next answer.
    size_t asked = 0;
    CollisionChoice OnCollision(const Collision&) override {
        // With answers = {kRename} the first call returns kRename and sets asked to 1; the second
        // finds 1 < 1 false, sets asked to 2 and returns kSkip.
        return asked < answers.size() ? answers[asked++] : (++asked, CollisionChoice::kSkip);
    }
};

// Directory iteration has no defined order, so the names are sorted before they are compared. It
// does not descend into subfolders, and a missing folder throws.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LocationOperations, TellsLocationsFromPaths) {
    struct Row {
        const char* text;
        bool location;
    };
    // A location needs a scheme that starts with a letter and stands at the very beginning of the
    // text. "file:" is the exception, as it names a local path.
    const Row rows[] = {
        {"sftp://host/dir", true},
        {"ftp://127.0.0.1:2121/a b", true},
        {"trash:///x", true},
        {"smb+x://s/share", true},
        {"file:///home/u", false},
        {"/home/u/x://y", false},
        {"://x", false},
        {"1ab://x", false},
        {"", false},
        {"a b://x", false},
    };
    for (const Row& r : rows) EXPECT_EQ(IsLocationUri(r.text), r.location) << r.text;
}

TEST(LocationOperations, NewFoldersAndRenamesNeverTakeAnExistingName) {
    ScratchDir dir;
    std::string made;
    ASSERT_EQ(MakeFolderAt(dir.Path().string(), "New Folder", made), 0);
    EXPECT_EQ(made, "New Folder");
    // The folder from the first call is in the way now, so the name gets a number; made reports
    // the name really used, not a path.
    ASSERT_EQ(MakeFolderAt(dir.Path().string(), "New Folder", made), 0);
    EXPECT_EQ(made, "New Folder (2)");
    // A missing parent is an error and is not created on the way.
    EXPECT_EQ(MakeFolderAt((dir / "missing").string(), "New Folder", made), ENOENT);

    WriteFile(dir / "a", "a");
    WriteFile(dir / "b", "b");
    // Each of these is no name for a single entry. The refusals must leave "a" untouched, since
    // the rename below still needs it.
    for (const char* bad : {"", ".", "..", "x/y"}) EXPECT_EQ(RenameLocation((dir / "a").string(), bad), EINVAL) << bad;
    EXPECT_EQ(RenameLocation((dir / "a").string(), "b"), EEXIST);
    EXPECT_EQ(ReadFile(dir / "b"), "b");
    std::string renamed;
    // The bar, the backslash and the space are ordinary characters in a Linux file name and must
    // arrive unchanged; the out parameter gets the full new path, not just the name.
    ASSERT_EQ(RenameLocation((dir / "a").string(), "a|\\ c", &renamed), 0);
    EXPECT_EQ(renamed, (dir / "a|\\ c").string());
    EXPECT_EQ(ReadFile(dir / "a|\\ c"), "a");
    EXPECT_EQ(RenameLocation((dir / "gone").string(), "x"), ENOENT);
}

TEST(LocationOperations, CopyAndMoveAskBeforeReplacingAndKeepLinks) {
    ScratchDir dir;
    fs::create_directories(dir / "src" / "tree" / "sub");
    WriteFile(dir / "src" / "tree" / "sub" / "deep.txt", "deep");
    // A copy that followed this link would pull in the contents of /etc; the is_symlink check
    // below shows that the link itself was copied.
    fs::create_symlink("/etc", dir / "src" / "tree" / "link");
    WriteFile(dir / "src" / "a.txt", "new");
    fs::create_directories(dir / "dst");
    WriteFile(dir / "dst" / "a.txt", "old");

    Answers skip;
    const std::string a = (dir / "src" / "a.txt").string(), tree = (dir / "src" / "tree").string();
    // False means copy, true means move. The skipped a.txt reports EEXIST in its own entry, and
    // the tree after it is still copied; results stand in the order of the sources.
    FileOpResult r = TransferLocations(false, {a, tree}, (dir / "dst").string(), skip);
    EXPECT_EQ(r.items.at(0).error, EEXIST);
    EXPECT_EQ(ReadFile(dir / "dst" / "a.txt"), "old");
    ASSERT_TRUE(r.items.at(1).done) << r.items.at(1).error;
    EXPECT_EQ(ReadFile(dir / "dst" / "tree" / "sub" / "deep.txt"), "deep");
    EXPECT_TRUE(fs::is_symlink(dir / "dst" / "tree" / "link"));

    Answers rename;
    // The number goes before the extension, and the item's target tells the caller which name was
    // chosen.
    rename.answers = {CollisionChoice::kRename};
    r = TransferLocations(false, {a}, (dir / "dst").string(), rename);
    ASSERT_TRUE(r.Succeeded());
    EXPECT_EQ(r.items.at(0).target, (dir / "dst" / "a (2).txt").string());
    EXPECT_EQ(ReadFile(dir / "dst" / "a.txt"), "old");

    Answers replace;
    replace.answers = {CollisionChoice::kReplace};
    // A move with kReplace has two effects to check: the target holds the new content and the
    // source is gone.
    r = TransferLocations(true, {a}, (dir / "dst").string(), replace);
    ASSERT_TRUE(r.Succeeded()) << r.FirstError();
    EXPECT_EQ(ReadFile(dir / "dst" / "a.txt"), "new");
    EXPECT_FALSE(fs::exists(dir / "src" / "a.txt"));

    // Never into itself.
    Answers none;
    r = TransferLocations(true, {tree}, tree, none);
    EXPECT_EQ(r.items.at(0).error, ELOOP);
    EXPECT_TRUE(fs::exists(dir / "src" / "tree" / "sub" / "deep.txt"));
}

TEST(LocationOperations, DeleteTakesFoldersWholeButNeverFollowsLinks) {
    ScratchDir dir;
    fs::create_directories(dir / "outside");
    WriteFile(dir / "outside" / "precious", "p");
    fs::create_directories(dir / "tree" / "sub");
    WriteFile(dir / "tree" / "sub" / "f", "f");
    // The link sits two levels down, so a recursive delete that went through it would remove the
    // file "precious" outside the tree.
    fs::create_directory_symlink(dir / "outside", dir / "tree" / "sub" / "to-outside");
    Answers obs;
    EXPECT_EQ(DeleteLocation((dir / "tree").string(), obs), 0);
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_EQ(ReadFile(dir / "outside" / "precious"), "p");
    // The tree is gone by now, so a repeated delete reports ENOENT instead of success.
    EXPECT_EQ(DeleteLocation((dir / "tree").string(), obs), ENOENT);
}

TEST(LocationOperations, CopyToOpenIsReadOnlyAndNeverReplaces) {
    ScratchDir dir;
    fs::create_directories(dir / "into");
    fs::create_directories(dir / "folder");
    WriteFile(dir / "note.txt", "the content\n");
    ::chmod((dir / "note.txt").c_str(), 0666);
    std::string made;
    ASSERT_EQ(CopyLocationToFolder((dir / "note.txt").string(), (dir / "into").string(), made), 0);
    EXPECT_EQ(made, (dir / "into" / "note.txt").string());
    EXPECT_EQ(ReadFile(made), "the content\n");
    // The source has mode 0666, yet the copy has the owner's read bit and nothing else:
    // permissions are not taken over from the source.
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_read);
    // A second copy finds the first there and leaves it.
    EXPECT_EQ(CopyLocationToFolder((dir / "note.txt").string(), (dir / "into").string(), made), EEXIST);
    EXPECT_EQ(CopyLocationToFolder((dir / "folder").string(), (dir / "into").string(), made), EISDIR);
    EXPECT_EQ(CopyLocationToFolder((dir / "gone").string(), (dir / "into").string(), made), ENOENT);
    // The three failed calls left nothing behind, neither a numbered second copy nor an empty
    // folder.
    EXPECT_EQ(Listing(dir / "into"), std::vector<std::string>{"note.txt"});
    // A local file is its own local path.
    EXPECT_EQ(LocalPathOfLocation((dir / "note.txt").string()), (dir / "note.txt").string());
}

// `gio trash` in a private data folder.
void GioTrash(const fs::path& dataHome, const fs::path& item) {
    // The variable is set in the child only, so the test process keeps its own environment. _exit
    // is reached just when exec fails; it ends the child at once, without running the test
    // program's exit handlers.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        ::execl("/usr/bin/gio", "gio", "trash", item.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A failed ASSERT returns from this helper only and the calling test goes on, which is why the
    // test counts the trash entries itself.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << item;
}

TEST(LocationOperations, DeletingTrashEntriesTakesTheirRecords) {
    if (!orv::test::HaveTool("/usr/bin/gio")) ORV_SKIP_MISSING() << "gio missing";
    ScratchDir dir;
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "one" / "Photos");
    fs::create_directories(dir / "two" / "Photos");
    WriteFile(dir / "one" / "Photos" / "a.jpg", "a");
    WriteFile(dir / "note.txt", "n");
    GioTrash(dir / "data", dir / "one" / "Photos");
    GioTrash(dir / "data", dir / "two" / "Photos");
    GioTrash(dir / "data", dir / "note.txt");
    const fs::path trash = dir / "data" / "Trash";
    // Two of the items are called Photos and cannot share one name in the trash, so the names are
    // read back from the folder instead of being assumed.
    const std::vector<std::string> files = Listing(trash / "files");
    ASSERT_EQ(files.size(), 3u);

    std::vector<std::string> paths;
    for (const std::string& name : files) paths.push_back((trash / "files" / name).string());
    Answers obs;
    const FileOpResult r = DeleteItems(paths, obs);
    ASSERT_TRUE(r.Succeeded()) << r.FirstError();
    EXPECT_TRUE(Listing(trash / "files").empty());
    // Only paths below files/ were passed in; the empty info/ shows that the matching records went
    // with them.
    EXPECT_TRUE(Listing(trash / "info").empty());

    // A folder that only looks like one keeps its other files.
    fs::create_directories(dir / "project" / "files");
    // The layout and the record's name match a trash, but the parent folder is called "project". A
    // delete that went by files/ and info/ alone would take x.trashinfo too.
    fs::create_directories(dir / "project" / "info");
    WriteFile(dir / "project" / "files" / "x", "x");
    WriteFile(dir / "project" / "info" / "x.trashinfo", "keep");
    ASSERT_TRUE(DeleteItems({(dir / "project" / "files" / "x").string()}, obs).Succeeded());
    EXPECT_EQ(ReadFile(dir / "project" / "info" / "x.trashinfo"), "keep");
}

}  // namespace locationtest
}  // namespace plat::shell
