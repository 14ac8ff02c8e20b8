/*
 * Matches texts against shell patterns through MatchShellPattern, first with no flags and then
 * with single flags and values out of range. The result follows fnmatch: 0 for a match and 1 for
 * none, with -1 for flags that are not accepted.
 */
#include "common/ShellPattern.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace orv {
namespace {

struct PatternCase {
    const char* what;
    const char* pattern;
    const char* text;
    int expected;
};

TEST(ShellPatternTest, MatchesWithDefaultFlags) {
    const PatternCase cases[] = {
        {"star matches any run", "*.JPG", "PHOTO.JPG", 0},
        {"star matches a slash", "A*B", "A/X/B", 0},
        {"star matches a leading dot", "*RC", ".BASHRC", 0},
        {"star-dot-star needs a dot", "*.*", "README", 1},
        {"question mark is one character", "IMG?.PNG", "IMG1.PNG", 0},
        {"question mark is not zero characters", "IMG?.PNG", "IMG.PNG", 1},
        {"bracket set", "[ABC].TXT", "B.TXT", 0},
        {"bracket range", "FILE[0-9]", "FILE7", 0},
        {"bracket negation with !", "FILE[!0-9]", "FILE7", 1},
        {"bracket negation with ^", "FILE[^0-9]", "FILEX", 0},
        {"unclosed bracket is literal", "A[B", "A[B", 0},
        {"backslash escapes a star", "A\\*", "A*", 0},
        {"escaped star is no wildcard", "A\\*", "AB", 1},
        {"case-sensitive", "*.jpg", "PHOTO.JPG", 1},
        {"empty pattern matches only empty text", "", "", 0},
        {"empty pattern and text", "", "X", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchShellPattern(c.pattern, c.text, 0), c.expected) << c.what;
}

TEST(ShellPatternTest, FlagsAboveSevenAreRejected) {
    // Cleared first, so that the EINVAL below can only come from the call being tested.
    errno = 0;
    EXPECT_EQ(MatchShellPattern("*", "x", 8), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(MatchShellPattern("*", "x", -1), -1);
    // Smaller flags map to fnmatch's own: a path-aware star stops at "/", a period rule keeps a
    // leading dot literal, no-escape makes "\" an ordinary character.
    EXPECT_EQ(MatchShellPattern("A*B", "A/B", 2), 1);
    EXPECT_EQ(MatchShellPattern("*RC", ".BASHRC", 4), 1);
    // With flag 1 the backslash in the pattern stands for itself. Without it, the same pattern
    // would treat the "B" as escaped and match "AB" instead.
    EXPECT_EQ(MatchShellPattern("A\\B", "A\\B", 1), 0);
}

}  // namespace
}  // namespace orv
