/*
 * Checks how SafeJoin puts an untrusted relative name below a base folder, or refuses it with a
 * reason. The first test covers the name's text alone, the second covers links already on disk,
 * and the third switches off the Windows reading of backslashes and drive letters. A refusal is an
 * empty result, so each test looks at that before using the path.
 */
#include "common/SafeJoin.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

TEST(SafeJoin, RefusesNamesThatLeaveTheBase) {
    orv::test::ScratchDir dir;
    struct Row {
        // A ".." component is refused even where the path would stay inside, as in "a/..", while
        // "..." and "..name" are ordinary names. Names that come down to the base itself, such as
        // "." and "./", are refused too.
        std::string name;
        const char* expected;  // relative result, or nullptr when refused
    } rows[] = {
        {"file.txt", "file.txt"},
        {"a/b/c.txt", "a/b/c.txt"},
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"./a//b/./c", "a/b/c"},
        {"..", nullptr},
        {"../x", nullptr},
        {"a/../../x", nullptr},
        {"a/..", nullptr},
        {"..\\x", nullptr},
        {"/etc/passwd", nullptr},
        {"\\x", nullptr},
        {"C:\\x", nullptr},
        {"c:x", nullptr},
        {"\\\\server\\share\\x", nullptr},
        {"", nullptr},
        {".", nullptr},
        {"./", nullptr},
        {std::string("a\0b", 3), nullptr},
        {"...", "..."},
        {"..name", "..name"},
    };
    for (const Row& row : rows) {
        std::string why;
        auto got = orv::SafeJoin(dir.Path(), row.name, &why);
        if (row.expected == nullptr) {
            EXPECT_FALSE(got) << "'" << row.name << "' gave " << (got ? got->string() : "");
            EXPECT_FALSE(why.empty());
        } else {
            ASSERT_TRUE(got) << row.name << ": " << why;
            EXPECT_EQ(*got, dir.Path() / row.expected) << row.name;
        }
    }
}

TEST(SafeJoin, RefusesExistingSymlinksOnTheWay) {
    orv::test::ScratchDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory_symlink("/tmp", dir / "link");
    // The last part need not exist yet; only links that are already there count.
    EXPECT_TRUE(orv::SafeJoin(dir.Path(), "real/x"));
    EXPECT_FALSE(orv::SafeJoin(dir.Path(), "link/x"));
    EXPECT_FALSE(orv::SafeJoin(dir.Path(), "link")) << "writing onto a link would follow it";
}

TEST(SafeJoin, PosixNamesKeepBackslashesAndColons) {
    orv::test::ScratchDir dir;
    orv::SafeJoinOptions posix;
    // This also makes "c:x" a plain name, but a leading slash and ".." are still refused.
    posix.backslashIsSeparator = false;
    struct Row {
        const char* name;
        const char* expected;  // relative result, or nullptr when refused
    } rows[] = {
        {"a\\b", "a\\b"},     {"A:B.jpg", "A:B.jpg"}, {"J: Smith/party/a.jpg", "J: Smith/party/a.jpg"},
        {"c:x", "c:x"},       {"C:\\x", "C:\\x"},     {"x/C:", "x/C:"},
        {"../a\\b", nullptr}, {"/C:x", nullptr},      {"C:/../../x", nullptr},
    };
    for (const Row& row : rows) {
        std::string why;
        auto got = orv::SafeJoin(dir.Path(), row.name, &why, posix);
        if (row.expected == nullptr) {
            EXPECT_FALSE(got) << "'" << row.name << "' gave " << (got ? got->string() : "");
        } else {
            ASSERT_TRUE(got) << row.name << ": " << why;
            EXPECT_EQ(*got, dir.Path() / row.expected) << row.name;
        }
    }
}
