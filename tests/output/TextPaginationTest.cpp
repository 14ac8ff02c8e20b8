// Text laid out for printing: line ends, the characters of a column, the two printers' pages.
#include <gtest/gtest.h>

#include "output/TextPagination.h"

namespace {

using namespace orv::output;

// Puts each text at the index of its row, so a gap between rows shows as an empty string. A row
// with no line and a row with an empty line therefore look the same, and lines at or past the
// given number of rows are dropped. Rows must not be negative, as they are used as an index.
std::vector<std::string> Texts(const std::vector<TextLine>& lines, int rows) {
    std::vector<std::string> out;
    out.resize(size_t(rows));
    for (const TextLine& l : lines)
        if (l.row < rows) out[size_t(l.row)] = l.text;
    return out;
}

// In the last row the 1,024 carriage returns take indexes 0 to 1023, so the line feed at index
// 1024 lies just past the part looked at and the answer stays a carriage return.
TEST(DetectLineEnd, NamedRows) {
    struct Row {
        const char* name;
        std::string bytes;
        uint8_t want;
    } rows[] = {
        {"line feeds", "a\nb\n", '\n'},
        {"CR LF: line feed", "a\r\nb", '\n'},
        {"carriage returns only", "a\rb\r", '\r'},
        {"neither: line feed", "abc", '\n'},
        {"empty: none", "", 0},
        {"a line feed past 1,024 bytes is not seen", std::string(1024, '\r') + "\n", '\r'},
    };
    for (const Row& r : rows) {
        // The rows share the same assertions, so a failure tells which row it came from only
        // through this name.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(DetectLineEnd(std::string_view(r.bytes)), r.want);
    }
}

// A tab runs to the next multiple of the tab length: after 5 characters with length 4 that is 8,
// so 3 blanks. The lengths 0 and 33 give the same result as 8: after one character, 7 blanks.
TEST(PrintTextColumn, NamedRows) {
    struct Row {
        const char* name;
        // A text with a NUL inside is built with its length, since a plain literal would end at
        // the NUL.
        std::string text;
        // In order: characters in a line, lines in the column, tab length, line end.
        TextColumnParams params;
        // Needs one entry for each line of the column, with "" for rows that stay unused, because
        // the comparison covers the full height.
        std::vector<std::string> want;  // the column's rows
        // Tab blanks still owed when the column ends. "abcdef" and a tab in a line of 8 owes none:
        // its 2 blanks just fill the line.
        int wantPending;
        bool wantFormFeed;
    } rows[] = {
        {"lines at their rows, empty lines kept", "ab\n\ncd\n", {10, 4, 8, '\n'}, {"ab", "", "cd", ""}, 0, false},
        {"tab at position 5, length 4: 3 blanks", "abcde\tf", {20, 2, 4, '\n'}, {"abcde   f", ""}, 0, false},
        {"tab 0 reads as 8", "a\tb", {20, 1, 0, '\n'}, {"a       b"}, 0, false},
        {"tab 33 reads as 8", "a\tb", {20, 1, 33, '\n'}, {"a       b"}, 0, false},
        {"hard wrap at C", "abcdefgh", {3, 4, 8, '\n'}, {"abc", "def", "gh", ""}, 0, false},
        {"form feed ends the column", "ab\fcd", {10, 4, 8, '\n'}, {"ab", "", "", ""}, 0, true},
        {"CR-only file: line feeds print as blanks", "a\nb\rc\r", {10, 3, 8, '\r'}, {"a b", "c", ""}, 0, false},
        {"CR LF: no blank before the line end", "ab\r\ncd\r\n", {3, 3, 8, '\n'}, {"ab", "cd", ""}, 0, false},
        {"a full line then its end: an empty row", "abc\nd", {3, 3, 8, '\n'}, {"abc", "", "d"}, 0, false},
        {"control bytes become blanks",
         std::string("a\x01"
                     "b\0c",
                     5),
         {10, 1, 8, '\n'},
         {"a b c"},
         0,
         false},
        {"UTF-8: counted as characters, not split",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xE6\x97\xA5",
         {2, 3, 8, '\n'},
         {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xE6\x97\xA5", ""},
         0,
         false},
        {"invalid bytes print as U+FFFD",
         "a\xFF"
         "b",
         {10, 1, 8, '\n'},
         {"a\xEF\xBF\xBD"
          "b"},
         0,
         false},
        {"tab blanks fill the line to its end", "abcdef\tx", {8, 1, 8, '\n'}, {"abcdef  "}, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TextCursor text = TextCursor::OverText(r.text);
        int pending = 0;
        // A line wraps as soon as it is full. With 3 characters a line, "abc\nd" moves to row 1
        // after the c, the line feed ends that empty row, and d lands on row 2.
        const TextColumn column = PrintTextColumn(text, r.params, pending);
        EXPECT_EQ(Texts(column.lines, r.params.lines), r.want);
        EXPECT_EQ(pending, r.wantPending);
        EXPECT_EQ(column.formFeed, r.wantFormFeed);
    }
}

TEST(PrintTextColumn, PendingTabBlanksGoOnInTheNextColumn) {
    // "ab\t" with tab 8 owes 6 blanks; a column of one line of 4 characters takes 2 of them.
    TextCursor text = TextCursor::OverText("ab\tZ");
    int pending = 0;
    // The column is full after its only row, so Z stays unread in the cursor and 6 - 2 = 4 blanks
    // stay owed.
    TextColumn first = PrintTextColumn(text, {4, 1, 8, '\n'}, pending);
    EXPECT_EQ(Texts(first.lines, 1), std::vector<std::string>{"ab  "});
    EXPECT_EQ(pending, 4);
    // The same cursor and count must be passed on. The 4 owed blanks come first and fill row 0,
    // which pushes Z to row 1.
    TextColumn second = PrintTextColumn(text, {4, 2, 8, '\n'}, pending);
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(Texts(second.lines, 2), (std::vector<std::string>{"    ", "Z"}));
    EXPECT_EQ(pending, 0);
}

TEST(TextCursor, CharactersAcrossBlockBoundaries) {
    // Blocks of 8 bytes cut the three-byte characters; none is lost or split.
    std::string text;
    for (int i = 0; i < 50; ++i)
        text +=
            "\xE6\x97\xA5"
            "a";
    auto data = std::make_shared<std::string>(text);
    // The read position is shared, so a copy of the reading function goes on where the last read
    // stopped.
    auto at = std::make_shared<size_t>(0);
    TextCursor cursor(
        [data, at](char* b, size_t n) {
            // The last read is cut to what is left; after that each read returns 0.
            const size_t k = std::min(n, data->size() - *at);
            std::copy_n(data->data() + *at, k, b);
            *at += k;
            return k;
        },
        8);
    int wide = 0, narrow = 0;
    while (auto c = cursor.Next()) {
        // The bytes E6 97 A5 carry the bits 0110, 010111 and 100101, which join to 0x65E5.
        if (*c == 0x65E5)
            ++wide;
        else if (*c == 'a')
            ++narrow;
        else
            ADD_FAILURE() << "unexpected character " << uint32_t(*c);
    }
    EXPECT_EQ(wide, 50);
    EXPECT_EQ(narrow, 50);
    // Counts bytes, not characters: 50 times 3 + 1 is 200, for 100 characters.
    EXPECT_EQ(cursor.BytesRead(), text.size());
}

TEST(SimpleTextPaginator, PagesOfNPlusOneLinesWithoutATrailingEmptyPage) {
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
    TextCursor cursor = TextCursor::OverText(text);
    // A setting of 60 gives pages of 61 lines, so 100 lines split into 61 and 39.
    SimpleTextPaginator pages(cursor, 80, 60);
    std::vector<TextLine> lines;
    ASSERT_TRUE(pages.NextPage(lines));
    ASSERT_EQ(lines.size(), 61u);
    EXPECT_EQ(lines.front().text, "line 1");
    EXPECT_EQ(lines.back().text, "line 61");
    ASSERT_TRUE(pages.NextPage(lines));
    // The vector is reused between calls; 39 and not 100 shows that a page replaces the one
    // before.
    ASSERT_EQ(lines.size(), 39u);
    EXPECT_EQ(lines.back().text, "line 100");
    EXPECT_FALSE(pages.NextPage(lines)) << "no empty page after the text";
}

TEST(SimpleTextPaginator, LongLineInPiecesOfCMinusOne) {
    TextCursor cursor = TextCursor::OverText(std::string(300, 'x') + "\n" + "end\n");
    SimpleTextPaginator pages(cursor, 256, 60);
    std::vector<TextLine> lines;
    ASSERT_TRUE(pages.NextPage(lines));
    // 300 characters in pieces of 255 leave 45, and the short piece is not joined with the next
    // line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text.size(), 255u);
    EXPECT_EQ(lines[1].text.size(), 45u);
    EXPECT_EQ(lines[2].text, "end");
}

// Every printed line is drawn as one row: a character that would start a new line inside it
// (the line and paragraph separators, a carriage return) or cut it (NUL) never reaches the
// drawing. Both printers read the same table; the simple printer keeps its tabs for the face.
TEST(TextPagination, LineSeparatorsCarriageReturnsAndNulTable) {
    const std::string ls = "\xE2\x80\xA8", ps = "\xE2\x80\xA9";
    struct Row {
        const char* name;
        std::string text;
        char32_t lineEnd;
        std::vector<std::string> formatted;  // the formatted column's first rows (10 characters)
        std::vector<std::string> simple;     // the simple printer's lines (9 characters)
    } rows[] = {
        {"line separator", "one" + ls + "two\nthree\n", '\n', {"one two", "three", ""}, {"one two", "three"}},
        {"paragraph separator", "one" + ps + "two\n", '\n', {"one two", ""}, {"one two"}},
        {"separator at a line's end", "one" + ls + "\nx\n", '\n', {"one ", "x", ""}, {"one ", "x"}},
        {"CR-ended text: each CR ends a line",
         "one\rtwo\rthree\r",
         '\r',
         {"one", "two", "three"},
         {"one", "two", "three"}},
        {"CR LF text: the CR is part of the end", "one\r\ntwo\r\n", '\n', {"one", "two", ""}, {"one", "two"}},
        {"a lone CR in a line-feed text: a blank", "one\rtwo\n", '\n', {"one two", ""}, {"one two"}},
        {"NUL keeps the rest of its line",
         std::string("one\0two\nnext\n", 13),
         '\n',
         {"one two", "next", ""},
         {"one two", "next"}},
        {"other controls: blanks", "a\vb\037c\177d\n", '\n', {"a b c d", ""}, {"a b c d"}},
        {"tab: expanded, or left to the simple printer's face", "a\tb\n", '\n', {"a       b", ""}, {"a\tb"}},
        {"CR LF after a full simple line: no empty line",
         "123456789\r\nx\n",
         '\n',
         {"123456789", "x", ""},
         {"123456789", "x"}},
        {"lone CR after a full simple line: the next line's blank",
         "123456789\rx\n",
         '\n',
         {"123456789 ", "x", ""},
         {"123456789", " x"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TextCursor text = TextCursor::OverText(r.text);
        int pending = 0;
        // The expected rows also set the column's height, so text beyond them would go unnoticed
        // here.
        const int n = int(r.formatted.size());
        EXPECT_EQ(Texts(PrintTextColumn(text, {10, n, 8, r.lineEnd}, pending).lines, n), r.formatted);

        // The first printer has used up its cursor, so the second needs a new one over the same
        // text.
        TextCursor again = TextCursor::OverText(r.text);
        // The width of 10 gives lines of 9. In "123456789\rx" the column still has room for the
        // blank as its tenth character, while here it opens the next line.
        SimpleTextPaginator pages(again, 10, 60, r.lineEnd);
        std::vector<TextLine> lines;
        ASSERT_TRUE(pages.NextPage(lines));
        std::vector<std::string> got;
        // Collected in order and not by row, so a stray empty line would show up as an extra
        // entry.
        for (const TextLine& l : lines) got.push_back(l.text);
        EXPECT_EQ(got, r.simple);
        EXPECT_FALSE(pages.NextPage(lines));
    }
}

TEST(FormattedTextPaginator, TwoColumnSheetsWithOneHeaderEach) {
    std::string text;
    for (int i = 1; i <= 200; ++i) text += std::to_string(i) + "\n";
    TextCursor cursor = TextCursor::OverText(text);
    FormattedLayout layout;
    layout.row = 1;  // two landscape columns of 66 lines
    // The header costs each column two of its 66 lines, leaving 64.
    layout.header = true;
    layout.charsPerLine = 80;
    FormattedTextPaginator pages(cursor, layout);
    FormattedSheet sheet;
    std::vector<std::pair<int, int>> numbers;
    int lines = 0;
    while (pages.NextSheet(sheet)) {
        numbers.push_back({sheet.number, sheet.firstPage});
        for (const PlacedColumn& c : sheet.columns) {
            // Down is negative: -720 less two steps of 150 is -1020.
            EXPECT_EQ(c.y, -720 + 2 * -150) << "two line steps lower under the header";
            lines += int(c.lines.size());
        }
    }
    // 64 lines a column: pages 1-2 on sheet 1, 3-4 on sheet 2.
    EXPECT_EQ(numbers, (std::vector<std::pair<int, int>>{{1, 1}, {2, 3}}));
    // Sheet 1 holds 64 + 64 = 128 lines and sheet 2 the other 64 + 8 = 72, so none is lost or
    // printed twice between columns.
    EXPECT_EQ(lines, 200);
}

TEST(FormattedTextPaginator, FormFeedStartsTheNextPageAndEmptyTextGivesOneSheet) {
    TextCursor cursor = TextCursor::OverText("one\ftwo\n");
    FormattedLayout layout;
    FormattedTextPaginator pages(cursor, layout);
    FormattedSheet sheet;
    ASSERT_TRUE(pages.NextSheet(sheet));
    EXPECT_EQ(sheet.columns[0].lines, (std::vector<TextLine>{{0, "one"}}));
    ASSERT_TRUE(pages.NextSheet(sheet));
    // Rows count from 0 again on the new page, and the form feed itself leaves no character in
    // either text.
    EXPECT_EQ(sheet.columns[0].lines, (std::vector<TextLine>{{0, "two"}}));
    EXPECT_FALSE(pages.NextSheet(sheet));

    TextCursor empty = TextCursor::OverText("");
    FormattedTextPaginator none(empty, layout);
    // Only the first call on an empty text gives a sheet; the second must end the loop of a caller
    // that prints until false.
    EXPECT_TRUE(none.NextSheet(sheet));
    EXPECT_FALSE(none.NextSheet(sheet));
}

}  // namespace
