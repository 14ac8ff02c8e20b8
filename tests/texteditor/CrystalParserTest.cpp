// Wrap points of the parser object, the sorted pair list and the language hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "texteditor/view/CrystalParser.h"
#include "texteditor/view/TextColumns.h"

using namespace orv;

namespace {

// Serves one text for whatever line number is asked. The length is in bytes, not in characters or
// columns.
class OneLine : public WrapLineSource {
public:
    std::string text;
    int tab = 4;
    bool single = false;
    int QueryLineLength(int) const override { return int(text.size()); }
    const char* QueryLineText(int) const override { return text.data(); }
    int QueryTabSize() const override { return tab; }
    bool IsSingleByteText() const override { return single; }
};

// The width is in columns, while the breaks are byte offsets at which a new row starts.
struct WrapCase {
    const char* name;
    std::string text;
    int width;
    std::vector<int> breaks;
};

// Two rows traced: "ab\tcdefgh" has its tab at column 2, which fills up to column 4, so the first
// row is the three bytes "ab\t" and the next starts at offset 3. In the four-byte case the rows
// start at 2 and at 2 + 4 = 6, past the whole first character.
const WrapCase kWraps[] = {
    {"words break before the word reaching the width", "aaa bbb ccc", 6, {4, 8}},
    {"a word alone is cut, the first row one short", "abcdefghij", 4, {3, 7}},
    {"a row ends when it reaches the width", "abcdefgh", 4, {3, 7}},
    {"shorter than the width", "abc", 4, {}},
    {"empty line", "", 4, {}},
    {"a tab at column 2 adds 2", "ab\tcdefgh", 6, {3, 8}},
    {"tabs only, one per row", "\t\t\t\t", 6, {1, 2, 3}},
    {"a run of blanks breaks like words", "ab    cd", 4, {3, 6}},
    {"width 1 makes no empty row", "abc", 1, {1, 2}},
    {"width 0 is taken as 1", "abc", 0, {1, 2}},
    {"a wide character that does not fit starts the next row",
     "abc\xE4\xB8\xAD"
     "d",
     4,
     {3}},
    {"wide characters at a width of one", "\xE4\xB8\xAD\xE4\xB8\xAD", 1, {3}},
    {"a four-byte character is never split", "ab\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 3, {2, 6}},
    {"invalid bytes are characters of their own", "\x80\x80\x80\x80\x80", 3, {2}},
};

class Wraps : public ::testing::TestWithParam<WrapCase> {};

// Runs each case twice, once collecting the breaks and once with a null list, since callers may
// ask for the count alone and both must agree.
TEST_P(Wraps, BreaksAndCountOnlyAgree) {
    const WrapCase& c = GetParam();
    OneLine line;
    line.text = c.text;
    CCrystalParser parser;
    parser.SetView(&line);
    std::vector<int> breaks;
    int count = 0;
    parser.ComputeWrapPositions(0, c.width, &breaks, count);
    EXPECT_EQ(breaks, c.breaks);
    EXPECT_EQ(count, int(c.breaks.size()));
    int countOnly = 0;
    parser.ComputeWrapPositions(0, c.width, nullptr, countOnly);
    EXPECT_EQ(countOnly, count);
    // Every break is a character start strictly inside the line, in rising order.
    std::vector<int> starts;
    // Steps by whole characters, so starts holds only offsets below the text's length; a break at
    // the very end of the line would therefore fail the search below.
    for (int i = 0; i < int(c.text.size()); i += CharLengthAt(c.text.data(), int(c.text.size()), i, false))
        starts.push_back(i);
    // Starting from 0 with a strict comparison also rejects a break at offset 0, which would make
    // an empty first row.
    int last = 0;
    for (int b : breaks) {
        EXPECT_GT(b, last);
        EXPECT_TRUE(std::find(starts.begin(), starts.end(), b) != starts.end()) << "inside a character at " << b;
        last = b;
    }
}

INSTANTIATE_TEST_SUITE_P(CrystalParser, Wraps, ::testing::ValuesIn(kWraps), [](const auto& info) {
    std::string s;
    // Test names may hold only letters, digits and underscores, so "empty line" becomes
    // "empty_line". Two case names must not become equal this way.
    for (char ch : std::string(info.param.name)) s += std::isalnum((unsigned char)ch) ? ch : '_';
    return s;
});

// The six bytes are two characters in UTF-8 but six here. At width 4 the first row takes three of
// them, as it does for "abcdefgh" in the table, and the other three fit the second row.
TEST(CrystalParser, SingleByteBufferWrapsByBytes) {
    OneLine line;
    line.text = "\xE4\xB8\xAD\xE4\xB8\xAD";
    line.single = true;
    CCrystalParser parser;
    parser.SetView(&line);
    std::vector<int> breaks;
    int count = 0;
    parser.ComputeWrapPositions(0, 4, &breaks, count);
    EXPECT_EQ(breaks, (std::vector<int>{3}));
}

// SetView is not called, so there is no line to ask for; the call must still be harmless and leave
// the count at 0.
TEST(CrystalParser, WithoutViewNothingBreaks) {
    CCrystalParser parser;
    int count = 0;
    parser.ComputeWrapPositions(0, 4, nullptr, count);
    EXPECT_EQ(count, 0);
}

// The list works on the caller's array and counter, which is why the test reads pairs and count
// directly. Keys arrive as 5, 1, 3 and end up as 1, 3, 5; the second 3 replaces the value 'c' with
// 'd' and still returns 1, without using a fourth place.
TEST(PairList, InsertSortedKeepsKeysUniqueAndRespectsCapacity) {
    PairList::Pair pairs[3];
    int count = 0;
    PairList list(pairs, 3, &count);
    EXPECT_EQ(list.InsertSorted(5, 'a'), 1);
    EXPECT_EQ(list.InsertSorted(1, 'b'), 1);
    EXPECT_EQ(list.InsertSorted(3, 'c'), 1);
    EXPECT_EQ(list.InsertSorted(3, 'd'), 1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(pairs[0], (PairList::Pair{1, 'b'}));
    EXPECT_EQ(pairs[1], (PairList::Pair{3, 'd'}));
    EXPECT_EQ(pairs[2], (PairList::Pair{5, 'a'}));
    // Full: a new key is refused and nothing moves; an existing key still takes a new value.
    EXPECT_EQ(list.InsertSorted(2, 'e'), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(pairs[1], (PairList::Pair{3, 'd'}));
    EXPECT_EQ(list.InsertSorted(5, 'f'), 1);
    EXPECT_EQ(pairs[2], (PairList::Pair{5, 'f'}));
}

// The list is already full with two pairs, and both it and a null list must be accepted.
TEST(CrystalParser, HookAnswersZeroAndLeavesTheList) {
    CCrystalParser parser;
    PairList::Pair pairs[2] = {{7, 8}, {9, 10}};
    int count = 2;
    PairList list(pairs, 2, &count);
    EXPECT_EQ(parser.ParseLineHook(3, 42, &list), 0u);
    EXPECT_EQ(parser.ParseLineHook(3, 42, nullptr), 0u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(pairs[0], (PairList::Pair{7, 8}));
}

}  // namespace
