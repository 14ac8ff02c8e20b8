/*
 * Checks a wildcard matcher for file names against a table of fixed cases, a list of malformed
 * patterns, the C library's fnmatch and a pattern built to backtrack heavily. The loops over
 * patterns assert validity first, so a 0 from the matcher means a mismatch and not a badly formed
 * pattern.
 */
#include "texteditor/find/FilePattern.h"

#include <gtest/gtest.h>

#include <fnmatch.h>
#include <string>

using namespace orv;

// Letter case is ignored, inside sets too. A backtick makes the next character literal: "[a`-z]"
// holds a, - and z, so "m" fails. The \x1A wildcard stops at a dot, and a leading "!" inverts the
// result.
TEST(FilePattern, MatchTable) {
    struct Row {
        const char* pattern;
        const char* name;
        int match;
    } rows[] = {
        {"C", "c", 1},          {"htm?", "html", 1},
        {"htm?", "htm", 0},     {"h", "hpp", 0},
        {"*", "", 1},           {"", "", 1},
        {"", "x", 0},           {"[a-c]pp", "bpp", 1},
        {"[a-c]pp", "Bpp", 1},  {"[!a-c]pp", "dpp", 1},
        {"[!a-c]pp", "app", 0}, {"[!a]", "", 0},
        {"!c*", "h", 1},        {"!c*", "cpp", 0},
        {"!c*", "", 1},         {"*.tar", "a.b.tar", 1},
        {"\x1A.c", "abc.c", 1}, {"\x1A", "ab.c", 0},
        {"\x1A*", "ab.c", 1},   {"`*", "*", 1},
        {"`*", "x", 0},         {"[`]]", "]", 1},
        {"[a`-z]", "-", 1},     {"[a`-z]", "m", 0},
        {"*a*b", "xaxxb", 1},   {"*a*b", "xaxx", 0},
        {"php?", "php4", 1},    {"[]", "a", 0},
        {"[!]", "a", 1},        {"?", "", 0},
        {"ß", "ß", 1},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(IsValidFilePattern(r.pattern), 1) << r.pattern;
        EXPECT_EQ(MatchFilePattern(r.pattern, r.name), r.match) << "'" << r.pattern << "' vs '" << r.name << "'";
    }
    EXPECT_EQ(MatchFilePattern(nullptr, "x"), 0);
    EXPECT_EQ(MatchFilePattern("x", nullptr), 0);
}

TEST(FilePattern, MalformedPatterns) {
    // Each of these breaks off early: a set without its "]", or a final "!" or backtick with
    // nothing after it.
    for (const char* p : {"[abc", "abc!", "abc`", "[a-", "[a`", "[!"}) EXPECT_EQ(IsValidFilePattern(p), 0) << p;
    EXPECT_EQ(IsValidFilePattern(nullptr), 0);
    EXPECT_EQ(IsValidFilePattern(std::string(kMaxFilePattern + 1, 'a').c_str()), 0);
    for (const char* p : {"[]", "[!]", "!x", "`!", "*?[a-z]"}) EXPECT_EQ(IsValidFilePattern(p), 1) << p;
}

TEST(FilePattern, AgreesWithFnmatchOnTheCommonSubset) {
    const char* patterns[] = {"*",      "?",    "*.c",       "[a-c]*", "[!x]?z", "a*b*c", "??",
                              "*[0-9]", "h*pp", "[abc][!d]", "*?*",    "x",      "X?",    "[A-C]x"};
    const char* names[] = {"", "a", "abc", "x", "xyz", "a1", "hpp", "h.pp", "ABC", "cdz", "b9", "aXbYc", "Xq"};
    for (const char* p : patterns) {
        ASSERT_EQ(IsValidFilePattern(p), 1);
        for (const char* n : names) {
            // fnmatch returns 0 for a match, hence the inversion. The patterns avoid backtick,
            // \x1A and a leading "!", which fnmatch reads differently.
            int expected = fnmatch(p, n, FNM_CASEFOLD) == 0 ? 1 : 0;
            EXPECT_EQ(MatchFilePattern(p, n), expected) << "'" << p << "' vs '" << n << "'";
        }
    }
}

TEST(FilePattern, PathologicalPatternGivesUpInsteadOfHanging) {
    std::string pattern;
    for (int i = 0; i < 60; ++i) pattern += "*a";
    pattern += "b";
    std::string name(200, 'a');
    ASSERT_EQ(IsValidFilePattern(pattern.c_str()), 1);
    EXPECT_EQ(MatchFilePattern(pattern.c_str(), name.c_str()), 0);
    // Were giving up treated as a plain mismatch, the "!" would turn it into 1.
    EXPECT_EQ(MatchFilePattern(("!" + pattern).c_str(), name.c_str()), 0);
}
