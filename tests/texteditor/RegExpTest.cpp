#include "texteditor/find/RegExp.h"

#include "tests/support/TestSupport.h"
#include "tests/texteditor/fuzz/RegExpFuzzInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace orv;

namespace {

constexpr int kNoCompile = -2;
constexpr int kNoMatch = -1;

struct Row {
    const char* name;
    std::string pattern;
    std::string text;
    bool matchCase;
    int start;  // kNoCompile, kNoMatch, or the match start
    int end;
    std::vector<std::pair<int, int>> groups;  // groups 1.. (start, end)
};

std::string RunRow(const Row& r) {
    PatternPtr p = CompilePattern(r.pattern);
    if (!p) return "no compile";
    PatternMatch m;
    PatternResult res = ExecutePattern(p.get(), r.text.data(), int(r.text.size()), 0, m, r.matchCase);
    if (res == PatternResult::OutOfSteps) return "out of steps";
    if (res == PatternResult::NoMatch) return "no match";
    std::string s = std::to_string(m.start[0]) + "-" + std::to_string(m.end[0]);
    for (int g = 1; g <= PatternGroupCount(p.get()); ++g)
        s += " " + std::to_string(m.start[g]) + "," + std::to_string(m.end[g]);
    return s;
}

std::string Expect(const Row& r) {
    if (r.start == kNoCompile) return "no compile";
    if (r.start == kNoMatch) return "no match";
    std::string s = std::to_string(r.start) + "-" + std::to_string(r.end);
    for (auto [a, b] : r.groups) s += " " + std::to_string(a) + "," + std::to_string(b);
    return s;
}

}  // namespace

TEST(RegExp, DialectTable) {
    const std::string nested(10000, '(');
    const std::string nestedPlain(10000, '{');
    std::string groups63, groups64, groups300;
    for (int i = 0; i < 63; ++i) groups63 += "(a)";
    groups64 = groups63 + "(a)";
    for (int i = 0; i < 300; ++i) groups300 += "(a)";
    std::string depthOk(kMaxPatternNesting, '{'), depthOver(kMaxPatternNesting + 1, '{');
    depthOk += "a";
    depthOver += "a";
    std::vector<std::pair<int, int>> g63;
    for (int i = 0; i < 63; ++i) g63.push_back({i, i + 1});

    const Row rows[] = {
        // first success, greedy and lazy
        {"greedy plus", "a+b", "xaab", true, 1, 4, {}},
        {"lazy plus", "a#b", "xaab", true, 1, 4, {}},
        {"lazy star takes nothing", "a@", "aa", true, 0, 0, {}},
        {"star matches empty at 0", "a*", "bab", true, 0, 0, {}},
        {"lazy star then literal", "a@b", "aab", true, 0, 3, {}},
        {"question", "ab?c", "ac abc", true, 0, 2, {}},
        // groups keep their first pass
        {"group in star: first pass", "(a)*", "aa", true, 0, 2, {{0, 1}}},
        {"nested groups in loop", "((a)b)+", "abab", true, 0, 4, {{0, 2}, {0, 1}}},
        {"group on failed path unset", "(x)?a", "a", true, 0, 1, {{-1, -1}}},
        {"plain group has no number", "{ab}+(c)", "ababc", true, 0, 5, {{4, 5}}},
        {"closer closes either kind", "(ab}c", "abc", true, 0, 3, {{0, 2}}},
        {"group open at the end is closed", "x(ab", "xab", true, 0, 3, {{1, 3}}},
        // single-element alternation
        {"alternation abd", "ab|cd", "abd", true, 0, 3, {}},
        {"alternation acd", "ab|cd", "acd", true, 0, 3, {}},
        {"alternation not ab alone", "ab|cd", "ab", true, kNoMatch, 0, {}},
        {"a| matches empty", "a|", "a", true, 0, 0, {}},
        {"alternation chain", "xa|b|cy", "xcy", true, 0, 3, {}},
        {"alternation chain first", "xa|b|cy", "xay", true, 0, 3, {}},
        {"alternation of groups", "(ab)|(cd)e", "cde", true, 0, 3, {{-1, -1}, {0, 2}}},
        {"alternation skips the right group", "(ab)|(cd)e", "abe", true, 0, 3, {{0, 2}, {-1, -1}}},
        // sets
        {"set digit class", "[\\d]", "d5", true, 1, 2, {}},
        {"set range", "[b-d]+", "abcde", true, 1, 4, {}},
        {"set dash after class", "[\\d-]+", "a-1-", true, 1, 4, {}},
        {"set leading dash", "[-a]+", "x-a", true, 1, 3, {}},
        {"empty set matches nothing", "[]", "abc", true, kNoMatch, 0, {}},
        {"negated empty set matches any", "[^]", "\n", true, 0, 1, {}},
        {"negated set", "[^a-c]", "abcd", true, 3, 4, {}},
        {"set ignores case flag", "[a-z]", "A", false, kNoMatch, 0, {}},
        {"set with escapes", "[\\x41\\t]+", "xA\tA", true, 1, 4, {}},
        {"set of bytes 0x80 and up", "[\\x80-\\xFF]+", "a\xC3\xA9z", true, 1, 3, {}},
        // classes
        {"upper class ignores case flag", "\\U", "aB", false, 1, 2, {}},
        {"word class", "\\w+", "__ab1_", true, 2, 5, {}},
        {"space class", "\\s+", "a \t\r\nb", true, 1, 5, {}},
        {"not digit", "\\D", "12x", true, 2, 3, {}},
        {"any takes line feed", "a.b", "a\nb", true, 0, 3, {}},
        // byte escapes and case
        {"decimal escape", "\\N065", "A", true, 0, 1, {}},
        {"octal escape", "\\o101", "A", true, 0, 1, {}},
        {"hex escape", "\\x41", "A", true, 0, 1, {}},
        {"decimal escape without case", "\\N065", "a", false, 0, 1, {}},
        {"octal escape without case", "\\o101", "a", false, 0, 1, {}},
        {"hex escape without case", "\\x41", "a", false, 0, 1, {}},
        {"hex escape with case", "\\x41", "a", true, kNoMatch, 0, {}},
        {"hex escape lower-case digits", "\\x4a", "J", true, 0, 1, {}},
        {"decimal escape keeps low 8 bits", "\\N999", "\xE7", true, 0, 1, {}},
        {"NUL byte", "a\\x00b", std::string("xa\0b", 4), true, 1, 4, {}},
        {"literal bytes 0x80 and up", "\xC3\xA9", "caf\xC3\xA9", true, 3, 5, {}},
        {"case on inside pattern", "\\Ca", "Aa", false, 1, 2, {}},
        {"case off inside pattern", "\\ca", "xA", true, 1, 2, {}},
        {"case flag comes back on backtracking", "{\\Ca}?A", "A", false, 0, 1, {}},
        {"simple escapes", "\\t\\.", "a\t.", true, 1, 3, {}},
        // anchors
        {"word start at text start before a blank", "<", " x", true, 0, 0, {}},
        {"word end at end of non-empty text", ">", " ", true, 1, 1, {}},
        {"word start", "<b", "ab b", true, 3, 4, {}},
        {"word end", "a>", "ba b", true, 1, 2, {}},
        {"underscore is no word byte for < >", "<b", "_b", true, 1, 2, {}},
        {"line start", "^a", "ba", true, kNoMatch, 0, {}},
        {"line end", "a$", "aba", true, 2, 3, {}},
        // loops that can match empty text end
        {"empty pass of a loop fails", "(a*)*", "aaa", true, 0, 3, {{0, 3}}},
        {"empty pass, lazy", "(a*)@b", "aab", true, 0, 3, {{0, 2}}},
        {"empty first pass of plus allowed", "(a*)+b", "b", true, 0, 1, {{0, 0}}},
        {"optional inside plus", "{a?b?}+c", "abbc", true, 0, 4, {}},
        // patterns that do not compile
        {"operator twice", "a**", "a", true, kNoCompile, 0, {}},
        {"star after question", "a?*", "a", true, kNoCompile, 0, {}},
        {"operator first", "*a", "a", true, kNoCompile, 0, {}},
        {"operator first in group", "(*a)", "a", true, kNoCompile, 0, {}},
        {"star after anchor", "^*", "a", true, kNoCompile, 0, {}},
        {"empty group", "()", "", true, kNoCompile, 0, {}},
        {"empty plain group", "{}", "", true, kNoCompile, 0, {}},
        {"lone open bracket", "(", "", true, kNoCompile, 0, {}},
        {"lone backslash", "\\", "", true, kNoCompile, 0, {}},
        {"trailing backslash", "ab\\", "", true, kNoCompile, 0, {}},
        {"set not closed", "[abc", "", true, kNoCompile, 0, {}},
        {"range cut by ]", "[a-]", "", true, kNoCompile, 0, {}},
        {"range backwards", "[z-a]", "", true, kNoCompile, 0, {}},
        {"range ending in a class", "[a-\\d]", "", true, kNoCompile, 0, {}},
        {"set with trailing backslash", "[\\", "", true, kNoCompile, 0, {}},
        {"short hex escape", "\\x4", "", true, kNoCompile, 0, {}},
        {"wrong octal digit", "\\o108", "", true, kNoCompile, 0, {}},
        {"closer first", ")x", "x", true, kNoCompile, 0, {}},
        {"empty pattern", "", "", true, kNoCompile, 0, {}},
        {"10,000 nested (", nested, "", true, kNoCompile, 0, {}},
        {"10,000 nested {", nestedPlain, "", true, kNoCompile, 0, {}},
        {"nesting at the limit", depthOk, "a", true, 0, 1, {}},
        {"nesting over the limit", depthOver, "a", true, kNoCompile, 0, {}},
        {"63 groups", groups63, std::string(63, 'a'), true, 0, 63, g63},
        {"64 groups", groups64, "a", true, kNoCompile, 0, {}},
        {"300 groups", groups300, "a", true, kNoCompile, 0, {}},
        {"closer at the top ends the pattern", "ab)cd", "xabx", true, 1, 3, {}},
        {"question after star is allowed", "a*?b", "aab", true, 0, 3, {}},
    };
    for (const Row& r : rows) EXPECT_EQ(RunRow(r), Expect(r)) << r.name << ": /" << r.pattern.substr(0, 40) << "/";
}

TEST(RegExp, StartPositionLimitAndAnchorsJudgeTheWholeText) {
    PatternMatch m;
    const std::string text = "ab ab";
    struct Case {
        const char* pattern;
        int start;
        int limit;
        int expect;  // match start or -1
    } cases[] = {
        {"^ab", 3, -1, -1},                    // "^" is the text start, not the search start
        {"<ab", 1, -1, 3},                     // the byte before the search start is seen
        {"ab$", 0, 2, -1},                     // "$" is the text end, not the limit
        {"ab>", 0, 2, 0},                      // ">" sees the blank after the limit
        {"b>", 0, 1, -1},                      // a match may not consume past the limit
        {"ab", 4, -1, -1},  {"x*", 5, -1, 5},  // an empty match at the text end
    };
    for (const Case& c : cases) {
        PatternPtr p = CompilePattern(c.pattern);
        ASSERT_TRUE(p) << c.pattern;
        MatchBudget budget;
        PatternResult r = ExecutePattern(p.get(), text.data(), int(text.size()), c.start, m, true, budget, c.limit);
        EXPECT_EQ(r == PatternResult::Match ? m.start[0] : -1, c.expect) << c.pattern << " from " << c.start;
    }
}

TEST(RegExp, CatastrophicPatternsEndThroughTheBudget) {
    // The text holds the byte every match needs, so the shortcuts leave it to the matcher.
    const std::string as = std::string(40, 'a') + "!B";
    for (const char* pattern : {"(a+)+b", "{a#}+b", "(.*)*\\d", "(a|aa)+b", "((a*)*)*b"}) {
        PatternPtr p = CompilePattern(pattern);
        ASSERT_TRUE(p) << pattern;
        PatternMatch m;
        MatchBudget budget;
        budget.AddBytes(as.size());
        // Without case the required letter is found in either case: the matcher runs.
        EXPECT_EQ(ExecutePattern(p.get(), as.data(), int(as.size()), 0, m, false, budget), PatternResult::OutOfSteps)
            << pattern;
        EXPECT_TRUE(budget.spent);
        EXPECT_EQ(m.start[0], -1);
        // A spent budget stays spent for the rest of the command.
        PatternPtr plain = CompilePattern("a");
        EXPECT_EQ(ExecutePattern(plain.get(), as.data(), int(as.size()), 0, m, true, budget),
                  PatternResult::OutOfSteps);
    }
}

// A text without the bytes every match must hold is answered at once; a leading loop is not
// tried again inside the run it already covered; a literal prefix is looked for as a whole.
TEST(RegExp, ShortcutsAnswerWithoutTheBudget) {
    struct Case {
        const char* pattern;
        std::string text;
        int start, limit;
        int expectStart, expectEnd;  // -1: no match
    } cases[] = {
        {"(a+)+b", std::string(40, 'a'), 0, -1, -1, -1},
        {"((a*)*)*b", std::string(40, 'a'), 0, -1, -1, -1},
        {"(.*)*x", std::string(40, 'a'), 0, -1, -1, -1},
        // The required bytes before the start or past the limit do not count.
        {"(a+)+b", "b" + std::string(40, 'a'), 1, -1, -1, -1},
        {"(a+)+b", std::string(40, 'a') + "b", 0, 40, -1, -1},
        {"(a+)+b", std::string(40, 'a') + "b", 0, -1, 0, 41},
        // A megabyte of letters without "_t" after them: linear, not one attempt per byte.
        {"[a-z_]+_t", std::string(1 << 20, 'a') + " _t", 0, -1, -1, -1},
        {"[a-z_]+_t", std::string(1 << 20, 'a') + " x_t", 0, -1, (1 << 20) + 1, (1 << 20) + 4},
        {"\\L*;", std::string(1 << 20, 'q') + "Q;", 0, -1, (1 << 20) + 1, (1 << 20) + 2},
        {"([a-z]#)1", std::string(1 << 20, 'z') + "-z1", 0, -1, (1 << 20) + 1, (1 << 20) + 3},
        {"struct", "a struc struct", 0, -1, 8, 14},
        {"st+ruct", "a struc sttruct", 0, -1, 8, 15},
        {"abc", "ababc", 1, 4, -1, -1},
        {"abc", "ababc", 1, -1, 2, 5},
    };
    for (const Case& c : cases) {
        PatternPtr p = CompilePattern(c.pattern);
        ASSERT_TRUE(p) << c.pattern;
        PatternMatch m;
        MatchBudget budget;  // the floor alone: far fewer steps than an attempt per byte would take
        PatternResult r = ExecutePattern(p.get(), c.text.data(), int(c.text.size()), c.start, m, true, budget, c.limit);
        EXPECT_FALSE(budget.spent) << c.pattern;
        EXPECT_EQ(r, c.expectStart < 0 ? PatternResult::NoMatch : PatternResult::Match) << c.pattern;
        if (r == PatternResult::Match) {
            EXPECT_EQ(m.start[0], c.expectStart) << c.pattern;
            EXPECT_EQ(m.end[0], c.expectEnd) << c.pattern;
        }
    }
}

TEST(RegExp, LongLinesNeedNoStackPerByte) {
    const std::string line(10u << 20, 'a');
    PatternMatch m;
    for (const char* pattern : {"a+", "(a)*", "a@$", "[a]#$"}) {
        PatternPtr p = CompilePattern(pattern);
        MatchBudget budget;
        budget.AddBytes(line.size());
        ASSERT_EQ(ExecutePattern(p.get(), line.data(), int(line.size()), 0, m, true, budget), PatternResult::Match)
            << pattern;
        EXPECT_EQ(m.start[0], 0);
        EXPECT_EQ(m.end[0], int(line.size())) << pattern;
        if (PatternGroupCount(p.get()) == 1) {
            EXPECT_EQ(m.start[1], 0);
            EXPECT_EQ(m.end[1], 1);
        }
    }
    // ".*\\d" has no hit: it ends when the steps run out, never through the call stack.
    PatternPtr p = CompilePattern(".*\\d");
    MatchBudget floorOnly;
    EXPECT_EQ(ExecutePattern(p.get(), line.data(), int(line.size()), 0, m, false, floorOnly),
              PatternResult::OutOfSteps);
}

TEST(RegExp, ExpandReplacement) {
    const std::string text = "abc def";
    PatternMatch m;
    m.start[0] = 0, m.end[0] = 7;
    m.start[1] = 0, m.end[1] = 3;
    m.start[2] = 4, m.end[2] = 7;
    struct Case {
        const char* replacement;
        int result;
        std::string out;
    } cases[] = {
        {"\\u\\1", 0, "Abc"},
        {"\\U\\1\\E-\\2", 0, "ABC-def"},
        {"\\L\\UX\\2", 0, "XDEF"},  // upper case wins over lower case
        {"\\l\\U\\1", 0, "aBC"},    // "\l" changes the first byte after the case change
        {"\\u\\3x", 0, "X"},        // group 3 is unset: no text, and the case change goes to the next byte
        {"<\\9>", 0, "<>"},
        {"\\d100", 0, "d"},
        {"\\o101\\x42\\t", 0, "AB\t"},
        {"x\\d1", 0, ""},  // a missing digit ends the expansion with an empty result
        {"\\", -1, ""},
        {"ab\\", -1, ""},
        {"[\\0]", 0, "[abc def]"},
        {"\\\\n\\n\\q", 0, "\\n\nq"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(ExpandReplacement(c.replacement, text, m, out), c.result) << c.replacement;
        EXPECT_EQ(out, c.out) << c.replacement;
    }
    // Offsets outside the matched text fail instead of reading past it.
    PatternMatch bad;
    bad.start[1] = 2, bad.end[1] = 99;
    std::string out;
    EXPECT_EQ(ExpandReplacement("\\1", text, bad, out), -1);
}

// A replacement is looked at before anything is replaced with it.
TEST(RegExp, CheckReplacement) {
    struct Case {
        const char* replacement;
        int groups;
        int result;
    } cases[] = {
        {"row \\1", 1, 0},
        {"row \\2 of", 1, 2},
        {"\\0", 0, 0},
        {"\\1", 0, 1},
        {"\\\\2", 1, 0},              // an escaped backslash, then a plain "2"
        {"\\x41\\d065\\o101", 0, 0},  // byte escapes take their digits
        {"\\d9", 0, 0},               // too few digits: "9" is no group
        {"a\\", 3, -1},
        {"", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckReplacement(c.replacement, c.groups), c.result) << c.replacement;
}

// The saved fuzz corpus (and every fixed crash file) through the fuzzer's checks.
TEST(RegExp, ReplaysTheFuzzCorpus) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ORV_REGEXP_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = orv::test::ReadFile(entry.path());
        orv::fuzz::RunRegExpInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++files;
    }
    EXPECT_GT(files, 0u);
}
