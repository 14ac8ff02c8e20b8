// File operations on real folders: copies and moves (also across file systems), collisions,
// cancel, deletes that must not follow links, trash, renames that never overwrite, shortcuts.
#include "platform/shell/FileOperations.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace plat::shell {
namespace {

namespace fs = std::filesystem;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

// Plays the user's part in an operation and records what it reports. Collisions are answered from
// a prepared list, a callback decides about cancelling, and finished items are logged in order.
// With nothing set, it skips at each collision and does not cancel.
class ScriptedObserver : public FileOpObserver {
public:
    std::vector<CollisionChoice> answers;  // taken in order; Skip when they run out
    // Doubles as the position in answers: its size after a push is the number of the question
    // being answered.
    std::vector<Collision> asked;
    std::vector<std::string> doneSources;
    std::vector<bool> doneFolders;
    // It runs in the middle of an operation, so a test can also use it as a hook that changes the
    // disk while data is being copied.
    std::function<bool(uint64_t)> cancelWhen;  // given the bytes copied so far
    // Holds the latest report, not a sum. It stays 0 when no progress is reported, which the tests
    // of plain renames rely on.
    uint64_t lastDone = 0;
    uint64_t lastTotal = 0;

    void Progress(uint64_t done, uint64_t total, const std::string&) override {
        lastDone = done;
        lastTotal = total;
    }
    // An unset function means no cancelling. It is tested first because calling an empty
    // std::function throws.
    bool Cancelled() const override { return cancelWhen && cancelWhen(lastDone); }
    CollisionChoice OnCollision(const Collision& c) override {
        asked.push_back(c);
        // The question has already been pushed here. With one answer prepared, the first question
        // sees size 1 and takes answers[0]; the second sees size 2 and gets Skip.
        if (asked.size() > answers.size()) return CollisionChoice::kSkip;
        return answers[asked.size() - 1];
    }
    // Both lists grow together, so one index describes the same finished item in each.
    void ItemDone(FileOpKind, const std::string& source, const std::string&, bool isFolder) override {
        doneSources.push_back(source);
        doneFolders.push_back(isFolder);
    }
};

// Directory order is unspecified, so the names are sorted to compare with a literal list. The
// order is by bytes: "a (2).txt" comes before "a.txt" because a space sorts below a dot.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Looks through the whole tree, since a temporary file could be left at any depth. Searching
// backwards from position 0 can match only at the start of the name, which makes rfind a prefix
// test.
bool NoPartFiles(const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().rfind(".orv-part-", 0) == 0) return false;
    return true;
}

// A folder on another file system than the scratch folders (tmpfs /dev/shm), removed afterwards.
class OtherFsDir {
public:
    // mkdtemp writes the final name into its argument, so the template has to be a writable array.
    // If it fails, path_ stays empty; callers can test for that, and the destructor then removes
    // nothing.
    OtherFsDir() {
        char tmpl[] = "/dev/shm/orvtest-XXXXXX";
        if (::mkdtemp(tmpl)) path_ = tmpl;
    }
    // The overload with an error_code reports a failed removal there instead of throwing out of a
    // destructor.
    ~OtherFsDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Compares the device numbers of the two paths; a path that cannot be read counts as different. A
// bind mount has the same number as its origin, so a true result does not promise that a rename
// between the two works.
bool SameDevice(const fs::path& a, const fs::path& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// Binding a Unix socket to a path creates an entry in the folder, and that entry outlives the
// closed descriptor. The function returns void because the ASSERT macros leave it with a plain
// return.
void MakeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// A tree with the kinds of entries a copy must get right.
void MakeTree(const fs::path& root, const fs::path& outside) {
    fs::create_directories(root / "sub" / "deeper");
    WriteFile(root / "a.txt", "alpha");
    WriteFile(root / "sub" / "b.bin", std::string(100000, 'b'));
    WriteFile(root / "sub" / "deeper" / "c", "");
    ::chmod((root / "a.txt").c_str(), 04754);  // setuid must not survive a copy
    // One link leads to a real folder outside the tree, the other to nothing. A copy that followed
    // links would bring in the outside file or fail on the dangling one.
    fs::create_directory_symlink(outside, root / "link-out");
    fs::create_symlink("no-such-target", root / "dangling");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0640), 0);
    // Access time first, then modification time. They are set after the content is written,
    // because a later write would move the modification time to the present.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, (root / "a.txt").c_str(), old, 0);
}

// Copies the tree of MakeTree into an existing folder and checks that each kind of entry arrives
// as what it is, not as what it points to.
TEST(FileOperations, CopyKeepsContentModeTimesAndLinks) {
    ScratchDir dir;
    fs::create_directory(dir / "outside");
    WriteFile(dir / "outside" / "keep", "x");
    MakeTree(dir / "src", dir / "outside");
    fs::create_directory(dir / "dst");
    ScriptedObserver obs;
    const auto result = CopyItems({(dir / "src").string()}, (dir / "dst").string(), obs);
    ASSERT_TRUE(result.Succeeded()) << result.FirstError();
    const fs::path out = dir / "dst" / "src";
    EXPECT_EQ(ReadFile(out / "a.txt"), "alpha");
    EXPECT_EQ(ReadFile(out / "sub" / "b.bin"), std::string(100000, 'b'));
    EXPECT_TRUE(fs::exists(out / "sub" / "deeper" / "c"));
    struct stat st;
    ASSERT_EQ(::stat((out / "a.txt").c_str(), &st), 0);
    // The source has mode 04754. The mask must include the special bits: with 0777 a surviving
    // setuid bit would go unnoticed.
    EXPECT_EQ(st.st_mode & 07777, 0754u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_TRUE(fs::is_symlink(out / "link-out"));
    EXPECT_EQ(fs::read_symlink(out / "link-out"), dir / "outside");
    EXPECT_TRUE(fs::is_symlink(out / "dangling"));
    EXPECT_EQ(fs::read_symlink(out / "dangling"), "no-such-target");
    // The pipe has to be made anew as a node. Opening it to read its content would wait for a
    // writer.
    EXPECT_TRUE(fs::is_fifo(out / "pipe"));
    EXPECT_EQ(Listing(dir / "outside"), std::vector<std::string>{"keep"});
    EXPECT_TRUE(NoPartFiles(dir.Path()));
    // One report for the whole tree: ItemDone is called for the item that was passed in, not for
    // the files inside it.
    EXPECT_EQ(obs.doneSources, std::vector<std::string>{(dir / "src").string()});
}

// Runs the same collision, "new" copied onto an existing "old", once for each answer.
TEST(FileOperations, CollisionAnswers) {
    struct Row {
        const char* name;
        CollisionChoice answer;
        std::vector<std::string> listing;
        // The content of a.txt in the target folder afterwards, which after Replace is that of the
        // source file.
        std::string existingAfter;
        bool done;
    };
    const Row rows[] = {
        {"skip leaves the existing file", CollisionChoice::kSkip, {"a.txt"}, "old", false},
        {"rename keeps both", CollisionChoice::kRename, {"a (2).txt", "a.txt"}, "old", true},
        {"replace takes the new content", CollisionChoice::kReplace, {"a.txt"}, "new", true},
        {"cancel stops", CollisionChoice::kCancel, {"a.txt"}, "old", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "dst");
        WriteFile(dir / "src" / "a.txt", "new");
        WriteFile(dir / "dst" / "a.txt", "old");
        ScriptedObserver obs;
        obs.answers = {row.answer};
        const auto result = CopyItems({(dir / "src" / "a.txt").string()}, (dir / "dst").string(), obs);
        // An ASSERT, because the next line reads the first question. Rename also asks just once,
        // since the numbered name is free.
        ASSERT_EQ(obs.asked.size(), 1u);
        EXPECT_EQ(obs.asked[0].target, (dir / "dst" / "a.txt").string());
        EXPECT_EQ(Listing(dir / "dst"), row.listing);
        EXPECT_EQ(ReadFile(dir / "dst" / "a.txt"), row.existingAfter);
        EXPECT_EQ(result.items.at(0).done, row.done);
        // Skip and Cancel both leave the item not done, so this flag is what tells them apart.
        EXPECT_EQ(result.cancelled, row.answer == CollisionChoice::kCancel);
    }
}

// Covers two cases where names meet without a plain file collision: a copy next to its own source,
// and a folder copied onto a folder of the same name.
TEST(FileOperations, CopyIntoOwnFolderNumbersTheNameAndMergeAsksPerFile) {
    ScratchDir dir;
    WriteFile(dir / "x.txt", "x");
    ScriptedObserver obs;
    const auto result = CopyItems({(dir / "x.txt").string()}, dir.Path().string(), obs);
    ASSERT_TRUE(result.Succeeded());
    EXPECT_TRUE(obs.asked.empty());
    // The number goes before the extension and starts at 2, so x.txt becomes x (2).txt. The
    // observer is not asked, as the source itself holds the name.
    EXPECT_EQ(result.items[0].target, (dir / "x (2).txt").string());
    EXPECT_EQ(ReadFile(dir / "x (2).txt"), "x");

    // A folder onto a folder with Replace merges: files inside ask again.
    fs::create_directories(dir / "A" / "f");
    fs::create_directories(dir / "B" / "f");
    WriteFile(dir / "A" / "f" / "one", "1");
    WriteFile(dir / "A" / "f" / "two", "2new");
    WriteFile(dir / "B" / "f" / "two", "2old");
    ScriptedObserver merge;
    // The first answer is for the folder f, the second for the file two inside it. The file one
    // has no counterpart in B, so it arrives without a question, and Skip keeps the old content of
    // two.
    merge.answers = {CollisionChoice::kReplace, CollisionChoice::kSkip};
    CopyItems({(dir / "A" / "f").string()}, (dir / "B").string(), merge);
    ASSERT_EQ(merge.asked.size(), 2u);
    EXPECT_TRUE(merge.asked[0].sourceIsFolder && merge.asked[0].targetIsFolder);
    EXPECT_EQ(ReadFile(dir / "B" / "f" / "one"), "1");
    EXPECT_EQ(ReadFile(dir / "B" / "f" / "two"), "2old");
}

// Tries a copy and a move of a folder to places directly and more deeply inside itself. Both must
// be refused before anything is created, or a copy could go on to meet its own output.
TEST(FileOperations, FolderIntoItselfIsRefused) {
    ScratchDir dir;
    fs::create_directories(dir / "top" / "inner");
    WriteFile(dir / "top" / "f", "f");
    for (const bool move : {false, true}) {
        for (const fs::path& into : {dir / "top", dir / "top" / "inner"}) {
            ScriptedObserver obs;
            // TransferPairs takes the full target path of each source, not a folder to put it in.
            // The targets here are top/top and top/inner/top.
            const auto result = TransferPairs(move, {(dir / "top").string()}, {(into / "top").string()}, obs);
            EXPECT_EQ(result.items.at(0).error, ELOOP) << into;
            EXPECT_FALSE(fs::exists(into / "top"));
        }
    }
    EXPECT_EQ(ReadFile(dir / "top" / "f"), "f");
}

// A rename cannot cross file systems, so the move has to copy and then delete. The socket makes
// one part of it fail, which shows whether the deletion keeps to the entries that arrived.
TEST(FileOperations, MoveAcrossFileSystemsDeletesOnlyWhatArrived) {
    ScratchDir dir;
    OtherFsDir other;
    ASSERT_FALSE(other.Path().empty());
    if (SameDevice(dir.Path(), other.Path())) ORV_SKIP_MISSING() << "no second file system";
    fs::create_directories(dir / "m" / "sub");
    WriteFile(dir / "m" / "f1", "one");
    WriteFile(dir / "m" / "sub" / "f2", "two");
    fs::create_symlink("f1", dir / "m" / "ln");
    MakeSocket(dir / "m" / "sock");  // cannot be copied: it and its folder stay
    WriteFile(dir / "plain", "plain");
    ScriptedObserver obs;
    const auto result = MoveItems({(dir / "m").string(), (dir / "plain").string()}, other.Path().string(), obs);
    // The folder carries the error of the one entry that could not be copied, although its other
    // entries have moved. The second item is not affected.
    EXPECT_EQ(result.items.at(0).error, ENOTSUP);
    EXPECT_TRUE(result.items.at(1).done);
    EXPECT_EQ(ReadFile(other.Path() / "m" / "f1"), "one");
    EXPECT_EQ(ReadFile(other.Path() / "m" / "sub" / "f2"), "two");
    // The link is recreated with its relative text as it stood, so it now leads to the f1 that
    // arrived beside it.
    EXPECT_EQ(fs::read_symlink(other.Path() / "m" / "ln"), "f1");
    EXPECT_EQ(ReadFile(other.Path() / "plain"), "plain");
    // The files, the link and the folder sub are gone from the source; sock alone keeps the folder
    // m in place.
    EXPECT_EQ(Listing(dir / "m"), std::vector<std::string>{"sock"});
    EXPECT_FALSE(fs::exists(dir / "plain"));
    EXPECT_TRUE(NoPartFiles(other.Path()));
}

// The observer has no answers prepared, so it says Skip. The skipped item comes back with EEXIST
// and both files keep their content.
TEST(FileOperations, MoveNeverReplacesUnlessAsked) {
    ScratchDir dir;
    fs::create_directories(dir / "to");
    WriteFile(dir / "a", "mine");
    WriteFile(dir / "to" / "a", "theirs");
    ScriptedObserver obs;
    const auto result = MoveItems({(dir / "a").string()}, (dir / "to").string(), obs);
    EXPECT_EQ(result.items.at(0).error, EEXIST);
    EXPECT_EQ(ReadFile(dir / "a"), "mine");
    EXPECT_EQ(ReadFile(dir / "to" / "a"), "theirs");
    // Moving onto itself is no change and no question.
    ScriptedObserver self;
    // The target folder is the one that already holds the item. A copy to the same place would
    // make a numbered second file, but a move has nothing to do.
    EXPECT_TRUE(MoveItems({(dir / "a").string()}, dir.Path().string(), self).Succeeded());
    EXPECT_TRUE(self.asked.empty());
}

// A drop of many items from several folders at once: each item keeps its own outcome whatever
// its neighbours did, and nothing that exists is replaced without the answer that allows it.
TEST(FileOperations, MoveOfManyItemsFromSeveralFolders) {
    ScratchDir dir;
    // The folder merge exists on both sides, which makes its move a merge instead of a plain
    // rename.
    for (const char* folder : {"a", "b", "to", "to/merge", "a/merge", "a/sub"}) fs::create_directories(dir / folder);
    WriteFile(dir / "a" / "sub" / "inner", "i");
    WriteFile(dir / "a" / "merge" / "new", "n");
    WriteFile(dir / "to" / "merge" / "kept", "k");
    WriteFile(dir / "a" / "taken", "mine");
    WriteFile(dir / "to" / "taken", "theirs");
    WriteFile(dir / "b" / "replaced", "new");
    WriteFile(dir / "to" / "replaced", "old");
    WriteFile(dir / "to" / "here", "here");
    fs::create_symlink("nowhere", dir / "b" / "dangling");
    struct Row {
        std::string source;  // below the scratch folder
        int error;
        std::string arrived;  // below "to"; empty when nothing may arrive
        bool folder;
    };
    // The order matters in two ways: rows, sources and results share one index, and the three
    // colliding rows use up the observer's answers in the order in which they stand here.
    const std::vector<Row> rows = {
        {"a/f0", 0, "f0", false},
        {"b/f1", 0, "f1", false},
        {"a/f2", 0, "f2", false},
        {"a/sub", 0, "sub", true},
        {"b/dangling", 0, "dangling", false},
        {"a/taken", EEXIST, "", false},        // answered Skip
        {"b/replaced", 0, "replaced", false},  // answered Replace
        {"a/merge", 0, "merge", true},         // answered Replace: merged
        {"a/vanished", ENOENT, "", false},
        {"to/here", 0, "here", false},   // already there: no question
        {"b/slash/", 0, "slash", true},  // a folder named with its trailing slash
        {"b/f3", 0, "f3", false},
    };
    // Each file holds its own source path, so items mixed up with their neighbours would show:
    // to/f3 must contain "b/f3".
    for (const char* f : {"a/f0", "b/f1", "a/f2", "b/f3"}) WriteFile(dir / f, f);
    fs::create_directories(dir / "b" / "slash");
    std::vector<std::string> sources;
    for (const Row& row : rows) sources.push_back((dir / row.source).string());
    ScriptedObserver obs;
    obs.answers = {CollisionChoice::kSkip, CollisionChoice::kReplace, CollisionChoice::kReplace};
    const auto result = MoveItems(sources, (dir / "to").string(), obs);
    ASSERT_EQ(obs.asked.size(), 3u);
    EXPECT_EQ(obs.asked[0].target, (dir / "to" / "taken").string());
    EXPECT_TRUE(obs.asked[2].sourceIsFolder && obs.asked[2].targetIsFolder);
    ASSERT_EQ(result.items.size(), rows.size());
    // Position in the observer's lists, which hold finished items alone, while i also counts the
    // failed ones. After a/taken fails at i = 5, b/replaced has i = 6 but is finished item 5.
    size_t done = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.source);
        EXPECT_EQ(result.items[i].error, row.error);
        EXPECT_EQ(result.items[i].done, row.error == 0);
        if (row.error) continue;
        EXPECT_EQ(result.items[i].target, (dir / "to" / row.arrived).string());
        // symlink_status looks at the link itself. A plain exists would follow the dangling link
        // and report that nothing arrived.
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "to" / row.arrived)));
        ASSERT_LT(done, obs.doneFolders.size());
        EXPECT_EQ(obs.doneSources[done], sources[i]);
        EXPECT_EQ(obs.doneFolders[done], row.folder);
        ++done;
    }
    // Catches reports for items that did not finish: ten of the twelve rows succeed, so there must
    // be exactly ten.
    EXPECT_EQ(done, obs.doneSources.size());
    EXPECT_EQ(ReadFile(dir / "a" / "taken"), "mine");
    EXPECT_EQ(ReadFile(dir / "to" / "taken"), "theirs");
    EXPECT_EQ(ReadFile(dir / "to" / "replaced"), "new");
    EXPECT_EQ(ReadFile(dir / "to" / "sub" / "inner"), "i");
    // The merged folder holds the newly moved file as well as the one that was there before.
    EXPECT_EQ(ReadFile(dir / "to" / "merge" / "new"), "n");
    EXPECT_EQ(ReadFile(dir / "to" / "merge" / "kept"), "k");
    EXPECT_EQ(fs::read_symlink(dir / "to" / "dangling"), "nowhere");
    EXPECT_EQ(ReadFile(dir / "to" / "f3"), "b/f3");
    // The emptied source folder of the merge is gone as well; just the skipped file is left.
    EXPECT_EQ(Listing(dir / "a"), std::vector<std::string>{"taken"});
    EXPECT_TRUE(Listing(dir / "b").empty());
    EXPECT_EQ(obs.lastTotal, 0u);  // renames move no bytes
}

// A second mount of the same file system refuses renames: the move copies instead, and the bytes
// it copies count in the progress although the folders' devices are the same.
TEST(FileOperations, MoveIntoABindMountOfTheSameFileSystemCopies) {
    ScratchDir dir;
    fs::create_directories(dir / "from");
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "bound");
    // Mounting needs rights that an ordinary user usually lacks, so a refusal skips the test
    // instead of failing it.
    if (::mount((dir / "real").c_str(), (dir / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
        ORV_SKIP_FOR_THIS_USER();
    WriteFile(dir / "from" / "f", std::string(5000, 'f'));
    WriteFile(dir / "from" / "g", "g");
    // Written through the original folder but visible through the mount as well, so moving g there
    // meets a collision.
    WriteFile(dir / "real" / "g", "old");
    ScriptedObserver obs;
    const auto result =
        MoveItems({(dir / "from" / "f").string(), (dir / "from" / "g").string()}, (dir / "bound").string(), obs);
    ::umount((dir / "bound").c_str());
    // The mount is already undone here. The checks look into the folder behind it, where the moved
    // data really lies.
    EXPECT_TRUE(result.items.at(0).done) << result.items.at(0).error;
    EXPECT_EQ(result.items.at(1).error, EEXIST);  // asked and skipped, not replaced
    EXPECT_EQ(obs.asked.size(), 1u);
    EXPECT_EQ(ReadFile(dir / "real" / "f"), std::string(5000, 'f'));
    EXPECT_EQ(ReadFile(dir / "real" / "g"), "old");
    EXPECT_EQ(Listing(dir / "from"), std::vector<std::string>{"g"});
    // The 5,000 bytes of f and nothing else: had the skipped g been copied too, its one byte would
    // make this 5,001.
    EXPECT_EQ(obs.lastDone, 5000u);
    // Just a lower bound, because the total may or may not include the skipped g.
    EXPECT_GE(obs.lastTotal, obs.lastDone);
    EXPECT_TRUE(NoPartFiles(dir / "real"));
}

// Cancels a copy that has begun to write, on the same file system and on another, then checks that
// a missing source does not stop the item after it.
TEST(FileOperations, CancelAndVanishedSourcesLeaveNoPartialFile) {
    ScratchDir dir;
    OtherFsDir other;
    fs::create_directories(dir / "to");
    // 48 << 20 is 50,331,648 bytes. The file has to be large enough for progress to be reported
    // before its copy is complete, since the cancel depends on that report.
    const std::string big(48 << 20, 'z');
    WriteFile(dir / "big", big);
    for (const fs::path& target : {dir / "to", other.Path()}) {
        ScriptedObserver obs;
        // Stays false until Progress has reported some bytes, so the cancel comes after data was
        // copied and not before the start.
        obs.cancelWhen = [](uint64_t done) { return done > 0; };
        const auto result = CopyItems({(dir / "big").string(), (dir / "never").string()}, target.string(), obs);
        EXPECT_TRUE(result.cancelled);
        EXPECT_FALSE(result.items.at(0).done);
        // An empty folder rules out both a cut-off file under the final name and a leftover
        // temporary one.
        EXPECT_TRUE(Listing(target).empty()) << target;
    }
    ScriptedObserver obs;
    // The cancelled runs left this folder empty, so big meets no collision here. The missing first
    // source fails by itself and the second is still copied.
    const auto result = CopyItems({(dir / "gone").string(), (dir / "big").string()}, (dir / "to").string(), obs);
    EXPECT_EQ(result.items.at(0).error, ENOENT);
    EXPECT_TRUE(result.items.at(1).done);
}

TEST(FileOperations, ANameTakenDuringTheCopyIsNeverReplaced) {
    // The target name appears while the data is copied (a file of a tree copied into a new
    // folder, and a single file): the copy fails with EEXIST, the newcomer keeps its content, and
    // nothing of the copy is left, on this file system and on another one.
    ScratchDir dir;
    OtherFsDir other;
    fs::create_directories(dir / "src" / "sub");
    WriteFile(dir / "src" / "sub" / "f", std::string(1 << 20, 's'));
    WriteFile(dir / "g", std::string(1 << 20, 'g'));
    for (const fs::path& to : {dir / "to", other.Path() / "to"}) {
        fs::create_directories(to);
        struct Case {
            std::string source;
            // For the tree, this path lies in a folder that the copy itself creates, so the file
            // cannot be put there beforehand.
            fs::path intruder;
        } cases[] = {{(dir / "src").string(), to / "src" / "sub" / "f"}, {(dir / "g").string(), to / "g"}};
        for (const Case& c : cases) {
            ScriptedObserver obs;
            // Used as a hook, not to cancel: once the first bytes are reported it creates the file
            // under the target name, then returns false so that the copy goes on. The exists test
            // keeps later calls from writing it again.
            obs.cancelWhen = [&](uint64_t done) {
                if (done > 0 && !fs::exists(c.intruder)) WriteFile(c.intruder, "newcomer");
                return false;
            };
            const auto result = CopyItems({c.source}, to.string(), obs);
            EXPECT_EQ(result.items.at(0).error, EEXIST) << c.intruder;
            EXPECT_EQ(ReadFile(c.intruder), "newcomer");
            EXPECT_TRUE(obs.asked.empty()) << "nothing to ask: the name was free when looked at";
            EXPECT_TRUE(NoPartFiles(to));
        }
    }
}

TEST(FileOperations, FullTargetLeavesNoPartialFile) {
    ScratchDir dir;
    fs::create_directories(dir / "small");
    // The file of 1 << 20 = 1,048,576 bytes is sixteen times the 65,536 this file system may hold,
    // so the copy runs out of space.
    if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0) ORV_SKIP_FOR_THIS_USER();
    WriteFile(dir / "f", std::string(1 << 20, 'f'));
    ScriptedObserver obs;
    const auto result = CopyItems({(dir / "f").string()}, (dir / "small").string(), obs);
    EXPECT_EQ(result.items.at(0).error, ENOSPC);
    // Has to come before the unmount. Afterwards the path would show the folder underneath, which
    // is empty whatever the copy left behind.
    EXPECT_TRUE(Listing(dir / "small").empty());
    ::umount((dir / "small").c_str());
}

TEST(FileOperations, ReadOnlyTargetFails) {
    if (::geteuid() == 0) ORV_SKIP_FOR_THIS_USER();  // root writes anyway
    ScratchDir dir;
    fs::create_directories(dir / "ro");
    WriteFile(dir / "f", "f");
    ::chmod((dir / "ro").c_str(), 0555);
    ScriptedObserver obs;
    // Mode 0555 lets the folder be listed and entered, but no entry can be created in it.
    EXPECT_EQ(CopyItems({(dir / "f").string()}, (dir / "ro").string(), obs).items.at(0).error, EACCES);
    ::chmod((dir / "ro").c_str(), 0755);
    EXPECT_TRUE(Listing(dir / "ro").empty());
}

// Deletes a tree with a link inside, a link named directly and a folder named with a trailing
// slash. The links must go while the folder they lead to keeps its file.
TEST(FileOperations, DeleteNeverFollowsLinksNorCrossesMounts) {
    ScratchDir dir;
    fs::create_directories(dir / "outside");
    WriteFile(dir / "outside" / "precious", "p");
    fs::create_directories(dir / "tree" / "sub");
    WriteFile(dir / "tree" / "sub" / "f", "f");
    fs::create_directory_symlink(dir / "outside", dir / "tree" / "sub" / "to-outside");
    fs::create_directory_symlink(dir / "outside", dir / "top-link");
    fs::create_directories(dir / "slash" / "x");
    ScriptedObserver obs;
    const auto result =
        DeleteItems({(dir / "tree").string(), (dir / "top-link").string(), (dir / "slash").string() + "/"}, obs);
    EXPECT_TRUE(result.Succeeded()) << result.FirstError();
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_FALSE(fs::is_symlink(dir / "top-link"));
    EXPECT_FALSE(fs::exists(dir / "slash"));
    EXPECT_EQ(ReadFile(dir / "outside" / "precious"), "p");

    fs::create_directories(dir / "holder" / "mnt");
    // Without the right to mount, the test ends here as passed, since the checks on links have
    // already run.
    if (::mount("tmpfs", (dir / "holder" / "mnt").c_str(), "tmpfs", 0, "size=64k") != 0) return;
    WriteFile(dir / "holder" / "mnt" / "other-fs", "o");
    const auto crossing = DeleteItems({(dir / "holder").string()}, obs);
    // Deleting the holder would mean emptying another file system first. The operation has to
    // report a failure and leave the mounted content alone.
    EXPECT_FALSE(crossing.Succeeded());
    EXPECT_EQ(ReadFile(dir / "holder" / "mnt" / "other-fs"), "o");
    ::umount((dir / "holder" / "mnt").c_str());
}

TEST(FileOperations, TrashIsRestorableAndFailsWithoutMovingAnything) {
    ScratchDir dir;
    // Moves the trash into the scratch folder, where the checks below look for it under
    // data/Trash.
    orv::test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    fs::create_directories(dir / "data");
    WriteFile(dir / "t.txt", "t");
    fs::create_directories(dir / "folder" / "x");
    ScriptedObserver obs;
    const auto result = TrashItems({(dir / "t.txt").string(), (dir / "folder").string()}, obs);
    ASSERT_TRUE(result.Succeeded()) << result.FirstError();
    EXPECT_FALSE(fs::exists(dir / "t.txt"));
    EXPECT_EQ(ReadFile(dir / "data" / "Trash" / "files" / "t.txt"), "t");
    // The info file records the original path and the time of deletion, without which the item
    // could not be restored to its place.
    EXPECT_TRUE(fs::exists(dir / "data" / "Trash" / "info" / "t.txt.trashinfo"));
    EXPECT_TRUE(fs::is_directory(dir / "data" / "Trash" / "files" / "folder" / "x"));

    const auto missing = TrashItems({(dir / "nothing").string()}, obs);
    EXPECT_EQ(missing.items.at(0).error, ENOENT);

    // A read-only file system offers no trash: the item stays where it was.
    fs::create_directories(dir / "ro");
    if (::mount("tmpfs", (dir / "ro").c_str(), "tmpfs", 0, "size=64k") != 0) return;
    // Has to be written before the remount below makes the file system read-only.
    WriteFile(dir / "ro" / "stay", "s");
    ASSERT_EQ(::mount(nullptr, (dir / "ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    const auto refused = TrashItems({(dir / "ro" / "stay").string()}, obs);
    EXPECT_FALSE(refused.items.at(0).done);
    // Leaves the exact error open; what counts is that a refused item carries one.
    EXPECT_NE(refused.items.at(0).error, 0);
    EXPECT_EQ(ReadFile(dir / "ro" / "stay"), "s");
    ::umount((dir / "ro").c_str());
}

// Tries the refused names first, checking after each that both files are unchanged, then sends one
// file through a chain of unusual names that are valid.
TEST(FileOperations, RenameRefusesBadNamesAndNeverOverwrites) {
    ScratchDir dir;
    WriteFile(dir / "a", "a");
    WriteFile(dir / "b", "b");
    struct Row {
        std::string name;
        int error;
    };
    // The explicit length 3 keeps the zero byte inside the name; from the literal alone the string
    // would end after x and be valid. The name of 256 bytes is one over the limit of 255, which
    // the list below reaches exactly.
    const Row rows[] = {
        {"", EINVAL},
        {".", EINVAL},
        {"..", EINVAL},
        {"x/y", EINVAL},
        {std::string("x\0y", 3), EINVAL},
        {"b", EEXIST},
        {std::string(256, 'n'), ENAMETOOLONG},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RenameEntry((dir / "a").string(), row.name, nullptr), row.error) << row.name;
        EXPECT_EQ(ReadFile(dir / "a"), "a");
        EXPECT_EQ(ReadFile(dir / "b"), "b");
    }
    // Awkward but valid names go through as bytes.
    std::string current = (dir / "a").string();
    // Each rename starts from the path the previous one returned, so the same file passes through
    // all six names and must keep its content.
    for (const std::string& name : std::vector<std::string>{"new\nline", "\"quoted'", "$(touch pwned)", "-leading",
                                                            "bad\xff\xfe utf8", std::string(255, 'L')}) {
        std::string next;
        ASSERT_EQ(RenameEntry(current, name, &next), 0) << name;
        EXPECT_EQ(ReadFile(next), "a");
        current = next;
    }
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST(FileOperations, ShortcutsAreNumberedLinks) {
    ScratchDir dir;
    WriteFile(dir / "a.jpg", "j");
    WriteFile(dir / "a.png", "p");
    std::string first, second, third;
    ASSERT_EQ(CreateShortcutInFolder(dir.Path().string(), (dir / "a.jpg").string(), &first), 0);
    ASSERT_EQ(CreateShortcutInFolder(dir.Path().string(), (dir / "a.jpg").string(), &second), 0);
    // The full name with its extension decides about a clash: "Link to a.png" is free although
    // "Link to a.jpg" exists, so it gets no number.
    ASSERT_EQ(CreateShortcutInFolder(dir.Path().string(), (dir / "a.png").string(), &third), 0);
    EXPECT_EQ(first, (dir / "Link to a.jpg").string());
    EXPECT_EQ(second, (dir / "Link to a (2).jpg").string());
    EXPECT_EQ(third, (dir / "Link to a.png").string());
    EXPECT_EQ(ResolveShortcut(first), (dir / "a.jpg").string());
    EXPECT_TRUE(IsShortcut(first));
    EXPECT_FALSE(IsShortcut((dir / "a.jpg").string()));
    // CreateShortcut takes the exact link path and does not look for a free number. A taken name
    // is refused, and the existing link still leads to its old target.
    EXPECT_EQ(CreateShortcut(first, "/elsewhere"), EEXIST);
    EXPECT_EQ(ResolveShortcut(first), (dir / "a.jpg").string());

    // A dangling link is still a shortcut; ForceDeleteFile removes the link, not its target.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_TRUE(IsShortcut((dir / "dangling").string()));
    EXPECT_EQ(ForceDeleteFile(first), 0);
    EXPECT_EQ(ReadFile(dir / "a.jpg"), "j");

    // Desktop entries of type Link are shortcuts whatever their name.
    WriteFile(dir / "web", "[Desktop Entry]\nName=Site\nType = Link\nURL=https://example.invalid/\n");
    // The counterpart to the file above: the name ends in .desktop, but the type is Application,
    // so it is no shortcut. The spaces around the equals sign in the Link entry must not matter.
    WriteFile(dir / "app.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    EXPECT_TRUE(IsShortcut((dir / "web").string()));
    EXPECT_FALSE(IsShortcut((dir / "app.desktop").string()));
}

}  // namespace
}  // namespace plat::shell
