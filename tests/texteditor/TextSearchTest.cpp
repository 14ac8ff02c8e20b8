/*
 * Checks text search over an in-memory line buffer: plain and regular-expression finds, forward
 * and backward, with wrapping, ranges, whole words and case folding, plus the small helpers around
 * them. A test fills or loads a buffer, puts a BufferLineSource over it, and passes that with a
 * SearchState to the search call, which reports a position and leaves the hit's length, text and
 * groups in the state. Because the state describes the latest hit, anything read from it has to be
 * read before the next search. Small cases are tables with hand-worked answers; the random tests
 * compare the search with a simple reference built on the standard library's find. Positions are
 * {column, line}, both counted from 0, and columns and lengths count bytes.
 */
#include "texteditor/find/TextSearch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "texteditor/parsers/SyntaxParser.h"

using namespace orv;

namespace {

// A buffer holding `text`, lines separated by "\n".
void Fill(CCrystalTextBuffer& b, const std::string& text) {
    // The buffer is set to LF ends, yet the text goes in with CR LF breaks, so "a\nb" is inserted
    // as "a\r\nb". The expected lengths in the tables still count a line break as one byte.
    b.StartEmpty(LINE_END_LF);
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += "\r\n";
        else
            crlf += c;
    }
    // The insert call needs two variables for its output, which nothing here reads. Empty text
    // skips the insert, so the "empty buffer" rows search the buffer just as StartEmpty left it.
    int el = 0, ec = 0;
    if (!crlf.empty()) b.RawInsertText(nullptr, 0, 0, crlf, el, ec);
}

}  // namespace

TEST(TextSearch, SearchInRangeCases) {
    struct Row {
        const char* name;
        // A std::string rather than a char pointer, because the NUL row needs an explicit length:
        // built from a plain literal, "a\0b a\0c" would stop after its first byte.
        std::string text;
        std::string find;
        // Zero means a forward plain search that ignores case; the SEARCH_ bits change that one by
        // one and can be combined.
        uint32_t flags;
        // Forward, a hit may begin at this column. Backward, a plain hit may begin here too, but a
        // regexp hit that needs the byte at this column is out: "a" in "abca" from column 3 gives
        // 3 plain and 0 as a regexp. An empty regexp hit can still sit on the column, as "x*" in
        // "abc" from 3 shows.
        TextPos start;
        bool wrap;
        // OutOfSteps is kept apart from NotFound. The pattern "(a+)+b" can split a run of 40 a's
        // in 2^39 ways before giving up at the first start, so the search has to stop on its
        // budget. The b after the "!" means that merely looking for a b in the line cannot rule it
        // out early.
        SearchResult result;
        TextPos hit;
        // Counted in bytes, with a line break as one. "CAF\xC3\x89" gives 3 + 2 = 5, and "a\\nb"
        // across two lines gives 3.
        int length;
    } rows[] = {
        {"empty find text", "ab", "", 0, {0, 0}, true, SearchResult::NotFound, {}, 0},
        {"forward from char 1 finds the second", "ab ab", "ab", 0, {1, 0}, false, SearchResult::Found, {3, 0}, 2},
        {"forward from char 4 wraps to char 0", "ab ab", "ab", 0, {4, 0}, true, SearchResult::Found, {0, 0}, 2},
        {"forward from char 4 without wrap", "ab ab", "ab", 0, {4, 0}, false, SearchResult::NotFound, {}, 0},
        {"whole word skips the inner hit",
         "xa a",
         "a",
         SEARCH_WHOLE_WORD,
         {0, 0},
         false,
         SearchResult::Found,
         {3, 0},
         1},
        {"whole word at the end of a line",
         "ab_a\nba a",
         "a",
         SEARCH_WHOLE_WORD,
         {0, 0},
         false,
         SearchResult::Found,
         {3, 1},
         1},
        {"whole word sees the byte before the start",
         "ba a",
         "a",
         SEARCH_WHOLE_WORD,
         {1, 0},
         false,
         SearchResult::Found,
         {3, 0},
         1},
        {"bytes 0x80 and up are word bytes",
         "\xC3\xA9"
         "a a",
         "a",
         SEARCH_WHOLE_WORD,
         {0, 0},
         false,
         SearchResult::Found,
         {4, 0},
         1},
        {"without case", "x ABC", "abc", 0, {0, 0}, false, SearchResult::Found, {2, 0}, 3},
        {"with case", "x ABC abc", "abc", SEARCH_MATCH_CASE, {0, 0}, false, SearchResult::Found, {6, 0}, 3},
        {"without case folds UTF-8 letters",
         "x CAF\xC3\x89",
         "caf\xC3\xA9",
         0,
         {0, 0},
         false,
         SearchResult::Found,
         {2, 0},
         5},
        {"a fold that changes length leaves offsets alone",
         "x\xC4\xB1I",
         "i",
         0,
         {0, 0},
         false,
         SearchResult::Found,
         {3, 0},
         1},
        {"NUL bytes are text",
         std::string("a\0b a\0c", 7),
         std::string("a\0c", 3),
         SEARCH_MATCH_CASE,
         {0, 0},
         false,
         SearchResult::Found,
         {4, 0},
         3},
        {"next line", "xx\nab", "ab", 0, {1, 0}, false, SearchResult::Found, {0, 1}, 2},
        {"backward plain includes the start column",
         "abca",
         "a",
         SEARCH_BACKWARD,
         {3, 0},
         false,
         SearchResult::Found,
         {3, 0},
         1},
        {"backward regexp excludes the start column",
         "abca",
         "a",
         SEARCH_BACKWARD | SEARCH_REGEXP,
         {3, 0},
         false,
         SearchResult::Found,
         {0, 0},
         1},
        {"backward regexp reports the last hit's own start and length",
         "aa b aaa",
         "a+",
         SEARCH_BACKWARD | SEARCH_REGEXP,
         {8, 0},
         false,
         SearchResult::Found,
         {5, 0},
         3},
        {"backward regexp steps by each hit",
         "aaa",
         "a#",
         SEARCH_BACKWARD | SEARCH_REGEXP,
         {3, 0},
         false,
         SearchResult::Found,
         {2, 0},
         1},
        {"backward empty hits end",
         "abc",
         "x*",
         SEARCH_BACKWARD | SEARCH_REGEXP,
         {3, 0},
         false,
         SearchResult::Found,
         {3, 0},
         0},
        {"backward wraps to the whole last line",
         "x\nab a",
         "a",
         SEARCH_BACKWARD,
         {0, 0},
         true,
         SearchResult::Found,
         {3, 1},
         1},
        {"backward without wrap", "x\nab a", "a", SEARCH_BACKWARD, {0, 0}, false, SearchResult::NotFound, {}, 0},
        {"^ is the line start, not the search start",
         "aaa\nab",
         "^a",
         SEARCH_REGEXP,
         {1, 0},
         false,
         SearchResult::Found,
         {0, 1},
         1},
        {"< is judged on the real line",
         "abc def",
         "<\\w",
         SEARCH_REGEXP,
         {1, 0},
         false,
         SearchResult::Found,
         {4, 0},
         1},
        {"$ is the line end, not the backward start",
         "ab\ncd",
         "$",
         SEARCH_REGEXP | SEARCH_BACKWARD,
         {1, 1},
         false,
         SearchResult::Found,
         {2, 0},
         0},
        {"$ backward with wrap",
         "ab",
         "$",
         SEARCH_REGEXP | SEARCH_BACKWARD,
         {1, 0},
         true,
         SearchResult::Found,
         {2, 0},
         0},
        {"empty hit at the caret is found again",
         "ab\ncd",
         "$",
         SEARCH_REGEXP,
         {2, 0},
         true,
         SearchResult::Found,
         {2, 0},
         0},
        {"$ forward: the end of the last line is the range end, so the wrap finds line 0",
         "ab\ncd",
         "$",
         SEARCH_REGEXP,
         {2, 1},
         true,
         SearchResult::Found,
         {2, 0},
         0},
        {"< backward with wrap finds the last word start",
         "\nab cd",
         "<",
         SEARCH_REGEXP | SEARCH_BACKWARD,
         {0, 0},
         true,
         SearchResult::Found,
         {3, 1},
         0},
        {"< backward before the start column",
         "ab cd",
         "<",
         SEARCH_REGEXP | SEARCH_BACKWARD,
         {4, 0},
         false,
         SearchResult::Found,
         {3, 0},
         0},
        {"x* forward matches empty at the start",
         "ab",
         "x*",
         SEARCH_REGEXP,
         {1, 0},
         true,
         SearchResult::Found,
         {1, 0},
         0},
        {"a\\nb spans lines", "xa\nby", "a\\nb", SEARCH_REGEXP, {0, 0}, false, SearchResult::Found, {1, 0}, 3},
        {"a\\nb on the last line", "xb\nya", "a\\nb", SEARCH_REGEXP, {0, 0}, true, SearchResult::NotFound, {}, 0},
        {"a\\nb backward",
         "a\nb\nx",
         "a\\nb",
         SEARCH_REGEXP | SEARCH_BACKWARD,
         {1, 2},
         false,
         SearchResult::Found,
         {0, 0},
         3},
        {"regexp without case", "xAB", "ab", SEARCH_REGEXP, {0, 0}, false, SearchResult::Found, {1, 0}, 2},
        {"malformed regexp finds nothing", "a(b", "a(", SEARCH_REGEXP, {0, 0}, true, SearchResult::NotFound, {}, 0},
        {"empty buffer", "", "a", 0, {0, 0}, true, SearchResult::NotFound, {}, 0},
        {"empty buffer regexp", "", "x*", SEARCH_REGEXP | SEARCH_BACKWARD, {0, 0}, true, SearchResult::NotFound, {}, 0},
        {"catastrophic pattern ends through the budget",
         "x\n" + std::string(40, 'a') + "!b",
         "(a+)+b",
         SEARCH_REGEXP,
         {0, 0},
         true,
         SearchResult::OutOfSteps,
         {},
         0},
    };
    // Buffer and state are made anew for every row, so a length or hit left by one row cannot make
    // a later one pass.
    for (const Row& r : rows) {
        CCrystalTextBuffer b;
        Fill(b, r.text);
        BufferLineSource lines(b);
        SearchState state;
        // Starts at a position that is no place in a buffer, so a search that returns Found
        // without setting the hit fails the comparison.
        TextPos hit{-7, -7};
        SearchResult res = SearchText(lines, state, r.find, r.start, r.flags, r.wrap, hit);
        // EXPECT lets the remaining rows run after a mismatch. The position and length are
        // compared only when both results are Found, since otherwise they carry no meaning and
        // would add noise to the first failure.
        EXPECT_EQ(int(res), int(r.result)) << r.name;
        if (res == SearchResult::Found && r.result == SearchResult::Found) {
            EXPECT_EQ(hit, r.hit) << r.name << ": got (" << hit.x << "," << hit.y << ")";
            EXPECT_EQ(state.lastMatchLength, r.length) << r.name;
        }
    }
}

TEST(TextSearch, RangeEndsThePassAndWrapReturnsToTheRangeStart) {
    CCrystalTextBuffer b;
    Fill(b, "ab\nab ab\nab");
    BufferLineSource lines(b);
    SearchState state;
    TextPos hit;
    // A hit at or beyond the range end does not count; the wrap pass starts at the range start.
    EXPECT_EQ(SearchInRange(lines, state, "ab", {1, 1}, {0, 1}, {3, 1}, 0, false, hit), SearchResult::NotFound);
    EXPECT_EQ(SearchInRange(lines, state, "ab", {1, 1}, {0, 1}, {3, 1}, 0, true, hit), SearchResult::Found);
    EXPECT_EQ(hit, (TextPos{0, 1}));
    // A hit that starts before the end and runs past it counts.
    EXPECT_EQ(SearchInRange(lines, state, "ab", {1, 1}, {0, 1}, {4, 1}, 0, false, hit), SearchResult::Found);
    // The hit covers columns 3 and 4 while the range ends at 4, so only its first byte is inside.
    EXPECT_EQ(hit, (TextPos{3, 1}));
    // A start before the range start begins at the range start.
    EXPECT_EQ(SearchInRange(lines, state, "ab", {0, 0}, {1, 1}, {0, 2}, 0, false, hit), SearchResult::Found);
    EXPECT_EQ(hit, (TextPos{3, 1}));
    // Moving the start up to {1, 1} makes it equal to the range end. The range is then empty, and
    // wrapping adds nothing to it.
    EXPECT_EQ(SearchInRange(lines, state, "ab", {0, 0}, {1, 1}, {1, 1}, 0, true, hit), SearchResult::NotFound);
}

TEST(TextSearch, RegexpHitKeepsItsTextAndGroupsForTheReplacement) {
    CCrystalTextBuffer b;
    Fill(b, "int x = 1;\nlong yy = 22;");
    BufferLineSource lines(b);
    SearchState state;
    TextPos hit;
    // Column 3 is the blank after "int", so the first possible hit is "x = 1" at column 4, with
    // "x" and "1" as its groups.
    ASSERT_EQ(SearchText(lines, state, "(\\w+) = (\\d+)", {3, 0}, SEARCH_REGEXP, false, hit), SearchResult::Found);
    EXPECT_EQ(hit, (TextPos{4, 0}));
    std::string out;
    // The groups are read together with the text they were matched in, so both must come from the
    // same search. A return of 0 is the success case here.
    ASSERT_EQ(ExpandReplacement("\\2 = \\1", state.matchedText, state.lastMatch, out), 0);
    EXPECT_EQ(out, "1 = x");
    // Backward, the groups of the hit that is reported are kept (not those of a later try).
    ASSERT_EQ(SearchText(lines, state, "(\\w+) = (\\d+)", {13, 1}, SEARCH_REGEXP | SEARCH_BACKWARD, false, hit),
              SearchResult::Found);
    EXPECT_EQ(hit, (TextPos{5, 1}));
    ASSERT_EQ(ExpandReplacement("\\2 = \\1", state.matchedText, state.lastMatch, out), 0);
    EXPECT_EQ(out, "22 = yy");
}

TEST(TextSearch, LongTextsAndFindTexts) {
    CCrystalTextBuffer b;
    Fill(b, "x\n" + std::string(10u << 20, 'a') + "\ny");
    BufferLineSource lines(b);
    SearchState state;
    TextPos hit;
    ASSERT_EQ(SearchText(lines, state, "a+", {0, 0}, SEARCH_REGEXP, false, hit), SearchResult::Found);
    EXPECT_EQ(hit, (TextPos{0, 1}));
    // The whole run has to come back as a single hit: a long but simple repetition must not end as
    // OutOfSteps or be cut short.
    EXPECT_EQ(state.lastMatchLength, 10 << 20);
    // The $ can match only at the line end, so a hit that starts at {0, 1} again has the length of
    // the full run.
    ASSERT_EQ(SearchText(lines, state, "a@$", {0, 1}, SEARCH_REGEXP, false, hit), SearchResult::Found);
    EXPECT_EQ(state.lastMatchLength, 10 << 20);
    const std::string huge(1u << 20, 'a');
    EXPECT_EQ(SearchText(lines, state, huge, {0, 0}, 0, true, hit), SearchResult::Found);
    // The a's of the find text agree at more than nine million places in the line and only the
    // final b differs. Comparing byte by byte from the front at every place would take about 10^13
    // steps, so this also guards the running time.
    EXPECT_EQ(SearchText(lines, state, huge + "b", {0, 0}, 0, true, hit), SearchResult::NotFound);
    // The same megabyte of text now has to get through the regexp parser as a pattern and match as
    // one.
    EXPECT_EQ(SearchText(lines, state, huge, {0, 0}, SEARCH_REGEXP | SEARCH_MATCH_CASE, true, hit),
              SearchResult::Found);
}

TEST(TextSearch, HelpersCountAndFold) {
    // The arguments are a backslash followed by n, not line breaks. The doubled backslash before
    // the last n is not treated as an escape, so its second half counts with the n and the total
    // is 3.
    EXPECT_EQ(CountSubstring("a\\nb\\n\\\\n", "\\n"), 3);
    // Hits do not overlap: "aaaa" holds "aa" at 0 and 2, while the one at 1 is skipped.
    EXPECT_EQ(CountSubstring("aaaa", "aa"), 2);
    EXPECT_EQ(CountSubstring("abc", ""), 0);
    EXPECT_EQ(CountCharacter("a\nb\n", '\n'), 2);
    // Lengths around the 16-byte steps and past 255 of them (4080 bytes), the match in every place.
    std::string text;
    // A CR falls on every seventh index and also on 1, 4094 and 8187, which breaks the regular
    // spacing and puts extra ones near the 4080 and 8191 boundaries.
    for (int i = 0; i < 9000; ++i) text += i % 7 == 0 || i % 4093 == 1 ? '\r' : char('a' + i % 26);
    for (size_t n : {0, 1, 15, 16, 17, 31, 4079, 4080, 4081, 4096, 8191, 9000}) {
        const std::string_view part = std::string_view(text).substr(0, n);
        EXPECT_EQ(CountCharacter(part, '\r'), int(std::count(part.begin(), part.end(), '\r'))) << n;
    }
    // With every byte a match, 5000 bytes make 312 full steps of 16, so a count kept in one byte
    // per lane would overflow unless it is emptied in time. The value 0xFF also checks a char that
    // is negative where char is signed.
    EXPECT_EQ(CountCharacter(std::string(5000, '\xff'), '\xff'), 5000);
    // Valid UTF-8 letters fold when the upper case has the same length; invalid bytes stay.
    EXPECT_EQ(FoldSearchCase("abc \xC3\xA9\xC3\xBF \xC4\xB1 \xFF\xC3"), "ABC \xC3\x89\xC5\xB8 \xC4\xB1 \xFF\xC3");
    // A two-byte and a three-byte letter, each with an upper case of its own size. The dotless i
    // above stays as it is because its upper case is the one-byte I.
    EXPECT_EQ(FoldSearchCase("\xD0\xB6\xE1\xBA\xA1"), "\xD0\x96\xE1\xBA\xA0");
}

TEST(TextSearch, HitEndCountsLineBreaksAsOneByte) {
    CCrystalTextBuffer b;
    Fill(b, "xa\nb\ncd");
    BufferLineSource lines(b);
    EXPECT_EQ(HitEndPosition(lines, {1, 0}, 1), (TextPos{2, 0}));
    EXPECT_EQ(HitEndPosition(lines, {1, 0}, 3), (TextPos{1, 1}));
    EXPECT_EQ(HitEndPosition(lines, {1, 0}, 5), (TextPos{1, 2}));
    EXPECT_EQ(HitEndPosition(lines, {1, 0}, 0), (TextPos{1, 0}));
}

// Plain search in a line (with and without whole words, from and up to any place) against the
// standard library's find, over texts of a small alphabet where hits overlap and sit at every
// place of the 16-byte steps, and NUL bytes are ordinary bytes.
TEST(TextSearch, PlainSearchInLineAgreesWithStringFind) {
    // A fixed seed makes every run use the same texts, so a failing round can be reproduced.
    uint32_t seed = 12345;
    // Returns a value from 0 to n - 1, so n must not be 0; callers add 1 where a size could be 0.
    // The lowest bits of such a generator repeat after very few steps, which is why 8 of them are
    // shifted out.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // A braced list has no terminating NUL, so sizeof is exactly the number of choices and the
    // '\0' in it is a deliberate one.
    const char alphabet[] = {'a', 'b', '_', '\0', ' '};
    auto randomText = [&](size_t length) {
        std::string t;
        for (size_t i = 0; i < length; ++i) t += alphabet[next(sizeof alphabet)];
        return t;
    };
    auto isWord = [](char c) { return c == 'a' || c == 'b' || c == '_'; };
    for (int round = 0; round < 4000; ++round) {
        const std::string text = randomText(next(90));
        // Find texts are 1 to 5 bytes long, short enough to hit often; every third round allows up
        // to 24, longer than one 16-byte step.
        const std::string find = randomText(1 + next(round % 3 == 0 ? 24 : 5));
        const int from = int(next(uint32_t(text.size()) + 1));
        // Keeps 0 <= from <= limit <= size. With 10 bytes and from at 4, the limit lies between 4
        // and 10, so empty stretches are tried as well.
        const int limit = from + int(next(uint32_t(text.size() - size_t(from)) + 1));
        for (uint32_t flags : {uint32_t(SEARCH_MATCH_CASE), uint32_t(SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD)}) {
            int expected = -1;
            // The text is cut at the limit before the find, so a hit must end at or before it.
            // After a rejected hit the next try is one byte further on, because a valid whole-word
            // hit may overlap the rejected one.
            for (size_t at = std::string_view(text).substr(0, size_t(limit)).find(find, size_t(from));
                 at != std::string_view::npos;
                 at = std::string_view(text).substr(0, size_t(limit)).find(find, at + 1)) {
                const bool wordBefore = at > 0 && isWord(text[at - 1]);
                // The neighbours are looked up in the full text, not in the cut one. With text
                // "ab", limit 1 and find "a", the hit lies inside the limit but the b after it
                // still makes it part of a longer word.
                const bool wordAfter = at + find.size() < text.size() && isWord(text[at + find.size()]);
                if (!(flags & SEARCH_WHOLE_WORD) || (!wordBefore && !wordAfter)) {
                    expected = int(at);
                    break;
                }
            }
            int length = 0;
            PatternMatch match;
            MatchBudget budget;
            bool outOfSteps = false;
            const int got = SearchInLine(text, from, limit, find, flags, length, nullptr, match, budget, outOfSteps);
            ASSERT_EQ(got, expected) << "round " << round << " flags " << flags;
            if (got >= 0) EXPECT_EQ(length, int(find.size()));
        }
    }
}

// Every hit of a forward search with case from the top, each search starting at the end of the
// hit before, against the same search line by line, over files read from disk (whose lines lie
// one after the other in memory, with their line ends between them): LF, CR LF and CR ends, lines
// holding CR or LF bytes of their own, a last line with and without a line end, find texts that
// would match across a line end, whole words; and again after edits that shorten a line, join two
// lines and add a line, so bytes left behind in memory are never found. Without case the search
// takes the per-line way and must give the same hits too.
TEST(TextSearch, ForwardPlainSearchOverLoadedFilesAgreesLineByLine) {
    uint32_t seed = 777;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // The order matters: randomText draws from the first `letters` entries, so 5 gives text
    // without line-end bytes and the full size adds CR and LF.
    const char alphabet[] = {'a', 'b', 'A', '_', ' ', '\r', '\n'};
    auto randomText = [&](size_t length, size_t letters) {
        std::string t;
        for (size_t i = 0; i < length; ++i) t += alphabet[next(uint32_t(letters))];
        return t;
    };
    // The find text must not be empty, or the next search would start on the same hit and the loop
    // would not end. Callers pass at least one byte.
    auto allHits = [](const SearchLineSource& lines, const std::string& find, uint32_t flags) {
        std::vector<TextPos> hits;
        SearchState state;
        TextPos pos{0, 0}, hit;
        while (SearchText(lines, state, find, pos, flags, false, hit) == SearchResult::Found) {
            hits.push_back(hit);
            // A plain search also leaves the searched line in matchedText: the line itself with
            // case, its folded form without.
            EXPECT_EQ(state.matchedText, (flags & SEARCH_MATCH_CASE) ? std::string(lines.QueryLine(hit.y))
                                                                     : FoldSearchCase(lines.QueryLine(hit.y)));
            pos = HitEndPosition(lines, hit, int(find.size()));
        }
        return hits;
    };
    // The reference folds both sides when case is ignored, then steps like allHits: past the whole
    // hit when it is accepted, by one byte when the whole-word test rejects it. In "aaaa" the find
    // text "aa" gives columns 0 and 2.
    auto lineByLine = [](const SearchLineSource& lines, const std::string& find, uint32_t flags) {
        std::vector<TextPos> hits;
        const bool fold = !(flags & SEARCH_MATCH_CASE);
        const std::string f = fold ? FoldSearchCase(find) : find;
        for (int y = 0; y < lines.QueryLineCount(); ++y) {
            const std::string line = fold ? FoldSearchCase(lines.QueryLine(y)) : std::string(lines.QueryLine(y));
            for (size_t at = line.find(f); at != std::string::npos;) {
                const bool before = at > 0 && IsIdentChar(static_cast<unsigned char>(line[at - 1]));
                const bool after =
                    at + f.size() < line.size() && IsIdentChar(static_cast<unsigned char>(line[at + f.size()]));
                if ((flags & SEARCH_WHOLE_WORD) && (before || after)) {
                    at = line.find(f, at + 1);
                    continue;
                }
                hits.push_back(TextPos{int(at), y});
                at = line.find(f, at + f.size());
            }
        }
        return hits;
    };
    test::ScratchDir dir;
    const std::string path = (dir.Path() / "text.txt").string();
    const char* ends[] = {"\n", "\r\n", "\r"};
    int checked = 0;
    for (int round = 0; round < 150; ++round) {
        // The line end changes with round % 3 and the final line end with round % 2, so six rounds
        // in a row cover every combination.
        const std::string end = ends[round % 3];
        std::string file;
        const int lineCount = 1 + int(next(120));
        for (int i = 0; i < lineCount; ++i) {
            // Bytes of the other line ends inside lines; never the file's own line end.
            std::string line = randomText(next(40), sizeof alphabet);
            // Repeats because an erase can bring a new line end together: in "\r\r\n\n" removing
            // the middle pair leaves "\r\n".
            for (size_t at; (at = line.find(end)) != std::string::npos;) line.erase(at, end.size());
            if (end == "\r\n" && !line.empty() && line.back() == '\r') line.pop_back();
            file += line;
            if (i + 1 < lineCount || round % 2 == 0) file += end;
        }
        test::WriteFile(path, file);
        CCrystalTextBuffer b;
        ASSERT_TRUE(b.ReadTextFile(path));
        // Made once and used both before and after the edits, so it has to show the buffer's
        // current lines, not those at the time it was built.
        BufferLineSource lines(b);
        for (int edit = 0; edit < 2; ++edit) {
            if (edit == 1) {
                // A shorter line, two lines joined and a line added in the middle.
                const int y = int(next(uint32_t(b.QueryLineCount())));
                // Removes columns 1 and 2; the length test keeps both inside the line.
                if (b.QueryLineLength(y) >= 3) b.DeleteTextRange(nullptr, y, 1, y, 3, 0);
                if (b.QueryLineCount() > 2) b.DeleteTextRange(nullptr, 0, b.QueryLineLength(0), 1, 0, 0);
                int el = 0, ec = 0;
                // The new text puts "ab_A" on a line of its own and sets "ab" in front of the line
                // that was there.
                b.InsertTextAt(nullptr, b.QueryLineCount() / 2, 0, "ab_A\r\nab", el, ec, 0);
            }
            for (int f = 0; f < 6; ++f) {
                // Letters only, or with the line ends' bytes (a hit across a line end).
                const std::string find = randomText(1 + next(4), f < 3 ? 5 : sizeof alphabet);
                for (uint32_t flags : {uint32_t(SEARCH_MATCH_CASE), uint32_t(SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD),
                                       uint32_t(0), uint32_t(SEARCH_WHOLE_WORD)}) {
                    // Computed from the buffer's own lines, not from the generated file, so the
                    // comparison does not depend on how the file was split when read.
                    const auto expected = lineByLine(lines, find, flags);
                    ASSERT_EQ(allHits(lines, find, flags), expected)
                        << "round " << round << " edit " << edit << " find \"" << find << "\" flags " << flags;
                    checked += int(expected.size());
                }
            }
        }
    }
    // Two empty hit lists also agree, so this makes sure that the random texts really produced
    // hits to compare.
    EXPECT_GT(checked, 1000);
}

// A hit on the very last byte of a file without a final line end, one that spans a line end of
// the file (never found), and a CR LF file whose line end bytes are not part of a line.
TEST(TextSearch, HitsAtTheEndAndAcrossLineEndsOfALoadedFile) {
    test::ScratchDir dir;
    const std::string path = (dir.Path() / "t.txt").string();
    // In "x int\nint2" the hit at column 2 ends right at the line break. The break must not count
    // as a word byte, nor may the check look past it to the "int2" that follows in the file.
    struct Row {
        const char* name;
        std::string file, find;
        uint32_t flags;
        SearchResult result;
        TextPos hit;
    } rows[] = {
        {"last byte, no line end", "ab\r\ncd\r\nxyz", "z", SEARCH_MATCH_CASE, SearchResult::Found, {2, 2}},
        {"last word, no line end",
         "ab\ncd\nx int",
         "int",
         SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD,
         SearchResult::Found,
         {2, 2}},
        {"across a LF", "ab\ncd", "bc", SEARCH_MATCH_CASE, SearchResult::NotFound, {}},
        {"across a CR LF", "ab\r\ncd", "b\r\nc", SEARCH_MATCH_CASE, SearchResult::NotFound, {}},
        {"CR of a CR LF line end", "ab\r\ncd", "\r", SEARCH_MATCH_CASE, SearchResult::NotFound, {}},
        {"CR of a line in a LF file", "ab\ncd\r\n", "\r", SEARCH_MATCH_CASE, SearchResult::Found, {2, 1}},
        {"word before a line end",
         "x int\nint2",
         "int",
         SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD,
         SearchResult::Found,
         {2, 0}},
        {"word after a line end",
         "xint\nint y",
         "int",
         SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD,
         SearchResult::Found,
         {0, 1}},
        {"no case", "ab\r\nxY\r\n", "Xy", 0, SearchResult::Found, {0, 1}},
    };
    // All rows share one path. The buffer is local to the loop body, so it is gone before the next
    // row overwrites the file.
    for (const Row& r : rows) {
        test::WriteFile(path, r.file);
        CCrystalTextBuffer b;
        ASSERT_TRUE(b.ReadTextFile(path)) << r.name;
        BufferLineSource lines(b);
        SearchState state;
        TextPos hit;
        ASSERT_EQ(SearchText(lines, state, r.find, {0, 0}, r.flags, false, hit), r.result) << r.name;
        if (r.result == SearchResult::Found) EXPECT_EQ(hit, r.hit) << r.name;
    }
}
