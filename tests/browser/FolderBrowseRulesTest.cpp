// The folder-browse dialog's rules on real paths: what OK takes, when New Folder may make a
// folder, and which tree child a typed name picks.
#include <gtest/gtest.h>

#include "common/FolderBrowseRules.h"
#include "common/PathHelpers.h"
#include "tests/support/TestSupport.h"

using namespace orv;

namespace {

// Each row runs the chain a typed text takes: normalise it against the home folder, read the kind
// of the result from disk, then ask the rules. The home used here is the scratch "folder", so "~"
// names an existing folder.
TEST(FolderBrowseRules, OkAndNewFolderOnTypedPaths) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "folder");
    test::WriteFile(dir / "file.txt", "x");
    const std::string home = (dir / "folder").string();
    struct Row {
        const char* name;
        std::string typed;
        BrowseOkVerdict withoutNew, withNew;
        bool newFolder;
    };
    using V = BrowseOkVerdict;
    // A missing absolute path is accepted only when new folders are allowed. A file is told apart
    // as kIsAFile only in that mode. Empty, relative and overlong input is refused in both modes.
    const Row rows[] = {
        {"root, unseen", "/", V::kAccept, V::kAccept, false},
        {"a folder", dir.Path().string(), V::kAccept, V::kAccept, false},
        {"a folder with slashes after it", dir.Path().string() + "//", V::kAccept, V::kAccept, false},
        {"home by ~", "~", V::kAccept, V::kAccept, false},
        {"a file", (dir / "file.txt").string(), V::kDoesNotExist, V::kIsAFile, false},
        {"nothing there yet", (dir / "new" / "deeper").string(), V::kDoesNotExist, V::kAccept, true},
        {"below a file", (dir / "file.txt" / "sub").string(), V::kDoesNotExist, V::kAccept, true},
        {"empty", "", V::kDoesNotExist, V::kDoesNotExist, false},
        {"relative", "..", V::kDoesNotExist, V::kDoesNotExist, false},
        {"relative name", "folder", V::kDoesNotExist, V::kDoesNotExist, false},
        {"5,000 bytes", "/" + std::string(5000, 'a'), V::kDoesNotExist, V::kDoesNotExist, false},
        {"a name past 255 bytes", "/tmp/" + std::string(300, 'b'), V::kDoesNotExist, V::kDoesNotExist, false},
    };
    for (const Row& r : rows) {
        const std::string path = NormaliseTypedFolder(r.typed, home);
        const int kind = GetPathKind(path);
        // The verdicts are compared as int so that a failure prints readable numbers.
        EXPECT_EQ(int(JudgeBrowseOk(path, false, kind)), int(r.withoutNew)) << r.name;
        EXPECT_EQ(int(JudgeBrowseOk(path, true, kind)), int(r.withNew)) << r.name;
        EXPECT_EQ(CanMakeNewFolder(path, kind), r.newFolder) << r.name;
    }
    // Blanks around the text and the slash at the end are dropped, and "~/" becomes the home
    // folder.
    EXPECT_EQ(NormaliseTypedFolder("  ~/x/  ", "/home/u"), "/home/u/x");
    EXPECT_EQ(NormaliseTypedFolder("~user", "/home/u"), "~user");  // another user's home is not guessed
}

// The pick is an index into the children, or -1 for none. An exact match wins wherever it stands;
// a match that ignores case counts only when it is the sole one.
TEST(FolderBrowseRules, TypedNamesPickExactThenUniqueCaseBlind) {
    struct Row {
        const char* name;
        std::vector<std::string> children;
        std::string component;
        int pick;
    };
    // A part of a name is no match: "Doc" does not pick "Docs". Names that are not valid UTF-8
    // still match byte for byte.
    const Row rows[] = {
        {"exact", {"Docs", "docs"}, "docs", 1},
        {"exact before case-blind", {"DOCS", "Docs"}, "Docs", 1},
        {"case-blind when unique", {"Music", "Docs"}, "DOCS", 1},
        {"case-blind but ambiguous", {"Docs", "DOCS"}, "docs", -1},
        {"none", {"Docs"}, "Doc", -1},
        {"non-UTF-8 bytes", {"\xff\xfe", "a"}, "\xff\xfe", 0},
    };
    for (const Row& r : rows) EXPECT_EQ(PickBrowseChild(r.children, r.component), r.pick) << r.name;
    // Empty and "." components vanish and ".." takes away the one before it, so "c" is dropped and
    // "a", "b", "d" remain.
    EXPECT_EQ(BrowsePathComponents("/a//b/./c/../d/"), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_TRUE(BrowsePathComponents("/").empty());
}

}  // namespace
