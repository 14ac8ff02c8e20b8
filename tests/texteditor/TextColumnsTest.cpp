// Characters and columns of UTF-8 lines, and the caret stepping over them.
#include <gtest/gtest.h>

#include <string>

#include "tests/texteditor/TextViewTestSupport.h"
#include "texteditor/view/TextColumns.h"

using namespace orv;
using namespace orv::test;

namespace {

struct CharCase {
    const char* name;
    std::string text;  // "a" + the character + "b"
    int length;        // bytes of the character
    int cells;         // columns it takes
};

const CharCase kChars[] = {
    {"two-byte e acute",
     "a\xC3\xA9"
     "b",
     2, 1},
    {"three-byte euro",
     "a\xE2\x82\xAC"
     "b",
     3, 1},
    {"three-byte CJK (wide)",
     "a\xE4\xB8\xAD"
     "b",
     3, 2},
    {"four-byte emoji (wide)",
     "a\xF0\x9F\x98\x80"
     "b",
     4, 2},
    {"four-byte Gothic letter",
     "a\xF0\x90\x8C\xB0"
     "b",
     4, 1},
    {"lone continuation byte",
     "a\x80"
     "b",
     1, 1},
    {"truncated three-byte sequence",
     "a\xE2\x82"
     "b",
     1, 1},
    {"overlong two-byte NUL",
     "a\xC0\x80"
     "b",
     1, 1},
    {"UTF-16 surrogate",
     "a\xED\xA0\x80"
     "b",
     1, 1},
    {"byte 0xFF",
     "a\xFF"
     "b",
     1, 1},
};

class CharTable : public ::testing::TestWithParam<CharCase> {};

TEST_P(CharTable, LengthCellsAndCaretSteps) {
    const CharCase& c = GetParam();
    const char* t = c.text.data();
    int n = int(c.text.size());
    EXPECT_EQ(CharLengthAt(t, n, 1, false), c.length);
    EXPECT_EQ(PreviousCharStart(t, n, 1 + c.length, false), 1);
    EXPECT_EQ(ColumnOfChar(t, n, 1 + c.length, 4, false), 1 + c.cells);
    // In a single-byte code page every byte is one character and one column.
    EXPECT_EQ(CharLengthAt(t, n, 1, true), 1);
    EXPECT_EQ(ColumnOfChar(t, n, n, 4, true), n);

    // The caret passes the whole character, and a click on either of its cells finds it.
    ViewRig rig(c.text);
    CCrystalTextView& v = rig.view;
    v.MoveCaretTo({1, 0});
    v.CaretCharRight(false);
    EXPECT_EQ(v.QueryCaretPos(), (TextPos{1 + c.length, 0}));
    EXPECT_EQ(v.TextToColumn(v.QueryCaretPos()), 1 + c.cells);
    v.CaretCharLeft(false);
    EXPECT_EQ(v.QueryCaretPos(), (TextPos{1, 0}));
    EXPECT_EQ(v.ClientPointToText(20 + 10 * c.cells, 0), (TextPos{1, 0}));
    EXPECT_EQ(v.ClientPointToText(20 + 10 * (1 + c.cells), 0), (TextPos{1 + c.length, 0}));
    int x = 0, y = 0;
    v.LocateTextPos({1 + c.length, 0}, x, y);
    EXPECT_EQ(x, 20 + 10 * (1 + c.cells));
}

INSTANTIATE_TEST_SUITE_P(TextColumns, CharTable, ::testing::ValuesIn(kChars), [](const auto& info) {
    std::string s;
    for (char ch : std::string(info.param.name)) s += std::isalnum((unsigned char)ch) ? ch : '_';
    return s;
});

TEST(TextColumns, TabsRunToTheNextStopOfTheLineColumn) {
    std::string t = "a\xE4\xB8\xAD\tb\t";  // a, wide (2 cells), tab to 4, b, tab to 8
    int n = int(t.size());
    EXPECT_EQ(ColumnOfChar(t.data(), n, 4, 4, false), 3);
    EXPECT_EQ(ColumnOfChar(t.data(), n, 5, 4, false), 4);
    EXPECT_EQ(ColumnOfChar(t.data(), n, n, 4, false), 8);
    EXPECT_EQ(ColumnOfChar(t.data(), n, n, 1, false), 6);
    // An end inside a character stops at its start.
    EXPECT_EQ(ColumnOfChar(t.data(), n, 2, 4, false), 1);
}

// Long runs of plain letters are counted eight at a time: a tab, a wide character or an end at any
// place of such a run still counts as it does alone.
TEST(TextColumns, ColumnsOfLongLinesWithOneOddCharacterAnywhere) {
    struct Odd {
        std::string text;
        int cells;  // at an even column; a tab's depend on the column
    } odds[] = {{"\t", -1}, {"\xC3\xA9", 1}, {"\xE4\xB8\xAD", 2}, {"\xFF", 1}};
    for (const Odd& odd : odds) {
        for (int at = 0; at < 20; ++at) {
            SCOPED_TRACE(testing::Message() << "odd " << odd.cells << " at " << at);
            std::string t = std::string(size_t(at), 'a') + odd.text + std::string(21, 'b');
            int n = int(t.size());
            int cells = odd.cells < 0 ? 4 - at % 4 : odd.cells;
            EXPECT_EQ(ColumnOfChar(t.data(), n, n, 4, false), at + cells + 21);
            EXPECT_EQ(ColumnOfChar(t.data(), n, at, 4, false), at);
            EXPECT_EQ(ColumnOfChar(t.data(), n, at + 1, 4, false), odd.text.size() == 1 ? at + cells : at);
            EXPECT_EQ(ColumnOfChar(t.data(), n, n - 3, 4, false), at + cells + 18);
        }
    }
}

TEST(TextColumns, ExpandedLineMarksTabsAndSpacesInCells) {
    ViewRig rig("a\tb");
    CCrystalTextView& v = rig.view;
    std::string out;
    const char* text = rig.buffer.QueryLineText(0);
    v.SetWhitespaceShown(true);
    v.ExpandLineText(text, 3, 0, 3, out);
    EXPECT_EQ(out, "a\xC2\xBB  b");
    v.SetWhitespaceShown(false);
    v.ExpandLineText(text, 3, 0, 3, out);
    EXPECT_EQ(out, "a   b");
    // A piece keeps the tab stops of the whole line.
    v.ExpandLineText(text, 3, 1, 1, out);
    EXPECT_EQ(out, "   ");
    v.ExpandLineText(text, 3, 1, 0, out);
    EXPECT_EQ(out, "");

    ViewRig spaces("a b\xFF");
    spaces.view.SetWhitespaceShown(true);
    spaces.view.ExpandLineText(spaces.buffer.QueryLineText(0), 4, 0, 4, out);
    EXPECT_EQ(out,
              "a\xE2\x80\xA2"
              "b\xEF\xBF\xBD");  // the space mark, and U+FFFD for the stray byte
}

TEST(TextColumns, ExpandedLengthsFollowTabSizeAndEdits) {
    ViewRig rig("\t\t\t\nab\n");
    CCrystalTextView& v = rig.view;
    EXPECT_EQ(v.QueryExpandedLineLength(0), 12);
    EXPECT_EQ(v.LongestLineWidth(), 12);
    v.SetTabSize(8);
    EXPECT_EQ(v.QueryExpandedLineLength(0), 24);
    EXPECT_EQ(v.LongestLineWidth(), 24);
    EXPECT_EQ(rig.owner.hbar.max, 23);
    int el, ec;
    rig.buffer.InsertTextAt(nullptr, 1, 2, std::string(30, 'x'), el, ec, UNDO_TYPING);
    EXPECT_EQ(v.QueryExpandedLineLength(1), 32);
    EXPECT_EQ(v.LongestLineWidth(), 32);
    EXPECT_EQ(rig.owner.hbar.max, 31);
    rig.buffer.DeleteTextRange(nullptr, 1, 0, 1, 32, UNDO_DELETE);
    EXPECT_EQ(v.LongestLineWidth(), 24);
}

// A long text shown by a window that measures when idle: the bar starts from the line with the
// most bytes and the lines seen, the caret can always reach its column, and idle time brings the
// exact width of every line.
TEST(TextColumns, LongTextWidthsAreMeasuredWhenIdle) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        if (i == 100)
            text += std::string(60, 'x');  // the most bytes
        else if (i == 9500)
            text += std::string(20, '\t');  // fewer bytes, 80 columns
        else if (i == 9000)
            text += std::string(22, '\t');  // 88 columns
        else
            text += "line " + std::to_string(i);
        text += '\n';
    }
    struct Rig {
        CCrystalTextBuffer buffer;
        RecordingOwner owner;
        CCrystalTextView view{&owner};
        explicit Rig(const std::string& text) {
            owner.idleMeasuring = true;
            FillBuffer(buffer, text);
            view.ConnectBuffer(&buffer);
            view.OnSize(20 + 10 * 40, 100);
            view.OnSetFocus();
        }
        ~Rig() { view.DisconnectBuffer(); }
    };

    {
        Rig rig(text);
        EXPECT_TRUE(rig.view.IsWidthGuessed());
        EXPECT_GT(rig.view.MeasureCache().UnsettledWidthBlocks(), 16) << "nothing walked every line";
        EXPECT_EQ(rig.owner.hbar.max, 59);
        EXPECT_TRUE(rig.view.MeasureWidthsWhenIdle(1000)) << "a small budget leaves work for later";
        while (rig.view.MeasureWidthsWhenIdle(1000)) {
        }
        EXPECT_FALSE(rig.view.IsWidthGuessed());
        EXPECT_EQ(rig.view.LongestLineWidth(), 88);
        EXPECT_EQ(rig.owner.hbar.max, 87);
    }
    {
        // Before idle time: the caret taken to the wide line can still be scrolled to.
        Rig rig(text);
        rig.view.MoveCaretTo({20, 9500});
        rig.view.EnsurePositionVisible({20, 9500});
        EXPECT_EQ(rig.owner.hbar.max, 79);
        EXPECT_EQ(rig.view.QueryOffsetChar(), 40);
        EXPECT_TRUE(rig.view.IsWidthGuessed());
        // Lines scrolled into view and lines made wider widen it too.
        rig.view.ScrollTopToLine(8995);
        EXPECT_EQ(rig.owner.hbar.max, 87);
        int el = 0, ec = 0;
        rig.buffer.InsertTextAt(nullptr, 5002, 0, std::string(200, 'y'), el, ec, UNDO_TYPING);
        EXPECT_GE(rig.owner.hbar.max, 200 - 1);
    }
    {
        // A view without idle measuring knows the exact width at once.
        ViewRig eager(text);
        EXPECT_FALSE(eager.view.IsWidthGuessed());
        EXPECT_EQ(eager.owner.hbar.max, 87);
    }
}

}  // namespace
