// Path and file helpers on POSIX paths.
#include "common/PathHelpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/ResourceText.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using orv::test::ScratchDir;

TEST(PathHelpers, TextFunctions) {
    struct Case {
        const char* path;
        // Index of the dot before the extension, or the length of the text when there is no such
        // dot: ".bashrc" gives 7. "name." gives 4, the place of its final dot, although its
        // extension is just as empty.
        size_t dotPos;
        const char* ext;
        // Index of the first character after the last slash. It equals the length when the path
        // ends in a slash, as for "/" with 1.
        size_t namePos;
        // The text from namePos up to dotPos: in "/a/b\c.d" these are 3 and 6, which leaves "b\c".
        const char* base;
    };
    const Case cases[] = {
        {"archive.tar.gz", 11, "gz", 0, "archive.tar"},
        {"/x/report.final.doc", 15, "doc", 3, "report.final"},
        {"dir.d/file", 10, "", 6, "file"},
        {".bashrc", 7, "", 0, ".bashrc"},
        {"/home/u/.bashrc", 15, "", 8, ".bashrc"},
        {"name.", 4, "", 0, "name"},
        {"/", 1, "", 1, ""},
        {"", 0, "", 0, ""},
        {"a:b.c", 3, "c", 0, "a:b"},
        {"/a/b\\c.d", 6, "d", 3, "b\\c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(orv::GetExtensionDotPos(c.path), c.dotPos);
        EXPECT_EQ(orv::GetExtensionText(c.path), c.ext);
        EXPECT_EQ(orv::GetFileNamePos(c.path), c.namePos);
        EXPECT_EQ(orv::GetFileBaseName(c.path), c.base);
    }
}

TEST(PathHelpers, JoiningAndCutting) {
    // The two joining functions differ on an empty folder: JoinPath puts a slash in front and
    // gives "/x", AppendPathPart leaves the relative "x".
    struct Join {
        const char* folder;
        const char* name;
        const char* joined;    // JoinPath
        const char* appended;  // AppendPathPart
    };
    const Join joins[] = {
        {"/a/", "b", "/a/b", "/a/b"}, {"/a", "/b", "/a/b", "/a/b"},    {"/", "/x", "/x", "/x"},
        {"", "x", "/x", "x"},         {"/a", "//b", "/a//b", "/a//b"},  // only one leading "/" is dropped
        {"/a", "", "/a/", "/a/"},
    };
    for (const Join& j : joins) {
        SCOPED_TRACE(std::string(j.folder) + " + " + j.name);
        EXPECT_EQ(orv::JoinPath(j.folder, j.name), j.joined);
        std::string buf = j.folder;
        EXPECT_EQ(orv::AppendPathPart(buf, j.name), j.appended);
    }

    struct Strip {
        const char* in;
        // 1 when the text holds a slash, also for the root, which stays as it is. A loop that cuts
        // parts until it gets 0 would therefore never end on an absolute path.
        int result;
        const char* out;
    };
    // A trailing slash counts as the last part: "a/b/" loses only that slash and becomes "a/b".
    const Strip strips[] = {{"/a/b", 1, "/a"}, {"/a", 1, "/"}, {"/", 1, "/"},
                            {"a", 0, "a"},     {"", 0, ""},    {"a/b/", 1, "a/b"}};
    for (const Strip& s : strips) {
        std::string t = s.in;
        EXPECT_EQ(orv::StripLastPathPart(t), s.result) << s.in;
        EXPECT_EQ(t, s.out) << s.in;
    }

    // On these paths it is "/" that gets added, and only when the text does not end in one
    // already; the empty text becomes the root.
    for (auto [in, out] : {std::pair{"/a", "/a/"}, {"/a/", "/a/"}, {"", "/"}}) {
        std::string t = in;
        EXPECT_EQ(orv::AddBackslash(t), out);
    }
}

TEST(PathHelpers, ValidPathSyntax) {
    // One byte over the longest name allowed; the row with 255 characters marks the other side of
    // the limit.
    const std::string longName(256, 'n');
    const std::string longPath = "/" + std::string(4200, 'p');
    struct Case {
        std::string path;
        int valid;
    };
    // Only absolute paths pass, and "~" is not expanded. The row with the NUL gives its length
    // explicitly, since the text would otherwise end at "/a".
    const Case cases[] = {
        {"/x", 1},
        {"/", 1},
        {"/a b/c:d/e\\f/g?*", 1},  // every byte but NUL is a name character
        {"/a//b/", 1},
        {"relative/x", 0},
        {"~/x", 0},
        {"", 0},
        {std::string("/a\0b", 4), 0},
        {"/" + longName, 0},
        {"/" + std::string(255, 'n'), 1},
        {longPath, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(orv::IsValidPathSyntax(c.path), c.valid) << c.path.substr(0, 40);
}

TEST(PathHelpers, CreateDirectoryPath) {
    ScratchDir dir;
    const std::string d = dir.Path().native();
    EXPECT_EQ(orv::CreateDirectoryPath(d + "/a/b"), 1);
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    EXPECT_EQ(orv::CreateDirectoryPath(d + "/a/b"), 1) << "a second call";
    EXPECT_EQ(orv::CreateDirectoryPath(d + "/c//./d/"), 1) << "empty and '.' components are passed over";
    EXPECT_TRUE(fs::is_directory(dir / "c" / "d"));
    // The ".." steps back out of "e", so "f" has to appear directly in the scratch folder.
    EXPECT_EQ(orv::CreateDirectoryPath(d + "/e/../f"), 1);
    EXPECT_TRUE(fs::is_directory(dir / "f"));

    orv::test::WriteFile(dir / "file", "x");
    EXPECT_EQ(orv::CreateDirectoryPath(d + "/file/sub"), 0) << "a file in the chain";
    EXPECT_EQ(orv::CreateDirectoryPath(d + "/file"), 0) << "a file at the end is no folder";
    EXPECT_EQ(orv::CreateDirectoryPath(""), 0);
    EXPECT_EQ(orv::CreateDirectoryPath(d + "/" + std::string(300, 'n')), 0) << "name too long";

    // A relative path is made below the working folder.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(d.c_str()), 0);
    // The result is kept and checked only after the old working folder is back. That folder
    // belongs to the whole process, and later tests would otherwise run inside a scratch folder.
    int rel = orv::CreateDirectoryPath("r1/r2");
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(rel, 1);
    EXPECT_TRUE(fs::is_directory(dir / "r1" / "r2"));
}

TEST(PathHelpers, FileStateProbes) {
    ScratchDir dir;
    const std::string d = dir.Path().native();
    orv::test::WriteFile(dir / "empty", "");
    orv::test::WriteFile(dir / "full", "abc");
    fs::create_directory(dir / "sub");
    struct Case {
        std::string path;
        // empty is 1 only for a file of size 0, not for a folder or a missing path. kind is 0 for
        // nothing, 1 for a file and 2 for a folder. ready asks about the drive behind the path, so
        // a missing file still gives 1, while an empty or overlong path gives 0.
        int empty, kind, exists, ready;
    };
    const Case cases[] = {
        {d + "/empty", 1, 1, 1, 1},
        {d + "/full", 0, 1, 1, 1},
        {d + "/sub", 0, 2, 1, 1},
        {d + "/missing", 0, 0, 0, 1},  // the drive behind it is there
        {d + "/missing/deeper/x", 0, 0, 0, 1},
        {"/", 0, 2, 1, 1},
        {"", 0, 0, 0, 0},
        {d + "/" + std::string(5000, 'n'), 0, 0, 0, 0},  // longer than PATH_MAX
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        EXPECT_EQ(orv::IsFileEmpty(c.path), c.empty);
        EXPECT_EQ(orv::GetPathKind(c.path), c.kind);
        EXPECT_EQ(orv::FileStatusExists(c.path), c.exists);
        EXPECT_EQ(orv::IsDriveReady(c.path), c.ready);
    }
    // Root may open the file whatever its permission bits say, so the check would fail there.
    if (::geteuid() != 0) {
        // Not writable: IsFileEmpty opens for reading and writing.
        fs::permissions(dir / "empty", fs::perms::owner_read);
        EXPECT_EQ(orv::IsFileEmpty((dir / "empty").native()), 0);
    }
}

TEST(PathHelpers, TextConversions) {
    // The four characters take one, two, three and four bytes in UTF-8. The last one needs a
    // surrogate pair, so the result has five UTF-16 units.
    EXPECT_EQ(orv::AnsiToWide("A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), u"A\u00e9\u20ac\U0001F600");
    EXPECT_EQ(orv::WideToAnsi(u"A\u00e9\u20ac\U0001F600"), "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    // The good characters before the bad byte are dropped as well. A caller cannot tell this
    // result from that of an empty input.
    EXPECT_EQ(orv::AnsiToWide("bad \xff byte"), u"") << "a failed conversion gives an empty result";
    EXPECT_EQ(orv::WideToAnsi(std::u16string(1, char16_t(0xD800))), "") << "an unpaired surrogate";
    EXPECT_EQ(orv::AnsiToWide(""), u"");

    // The limit includes one place for a terminator, so 4 leaves room for three bytes.
    EXPECT_EQ(orv::CopyTextLimited("abcdef", 4), "abc");
    EXPECT_EQ(orv::CopyTextLimited("abc", 10), "abc");
    EXPECT_EQ(orv::CopyTextLimited("abc", 0), "");
    // Three bytes would fit, but the third is the first half of a two-byte character, so the cut
    // moves back to "ab". With a limit of 5 all four bytes fit.
    EXPECT_EQ(orv::CopyTextLimited("ab\xc3\xa9", 4), "ab") << "no half character";
    EXPECT_EQ(orv::CopyTextLimited("ab\xc3\xa9", 5), "ab\xc3\xa9");

    using namespace std::string_view_literals;
    // The sv suffix keeps the NULs inside the literal. Counting finds "a" and "bc" and stops at
    // the empty string that closes the list.
    EXPECT_EQ(orv::CountMultiStrings("a\0bc\0\0"sv), 2u);
    EXPECT_EQ(orv::CountMultiStrings("\0\0"sv), 1u) << "a first empty string counts as 1";
    EXPECT_EQ(orv::CountMultiStrings(""sv), 0u);
    EXPECT_EQ(orv::CountMultiStrings("a\0b"sv), 1u) << "an unterminated string is not counted";

    EXPECT_EQ(orv::CStringFromResource(483), LoadResourceText(483));
    EXPECT_EQ(orv::CStringFromResource(483), "Out of memory");
    EXPECT_EQ(orv::CStringFromResource(0xFFFFFFF0u), "");
}
