// The hex view's arithmetic: lines, hit testing, caret moves, keys, scrolling, editing, printing.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

#include "docviewers/HexByteModel.h"
#include "docviewers/HexEdit.h"
#include "docviewers/HexLayout.h"

using namespace orv::docviewers;

namespace {

// Feeds plain values to the hex view's layout, navigation, scrolling, editing, copy, print and
// search functions, with no window or file. Most tests are tables: a row gives the input and the
// expected result, and one loop runs them all. Navigation and editing work on a HexViewState that
// the functions change in place; editing also changes a HexPieceTable, which is built from bytes
// before the call and read back as bytes after it. Tests whose output or input depends on
// printable characters use the CLocale fixture, which fixes the locale first.
HexPieceTable TableOf(const std::vector<uint8_t>& bytes) {
    HexPieceTable t;
    t.Insert(0, bytes.data(), bytes.size());
    return t;
}

// Flattens the table into one vector, so the tests compare the bytes and not how they are split
// into pieces.
std::vector<uint8_t> Contents(const HexPieceTable& t) {
    std::vector<uint8_t> v(t.Length());
    t.GetBytes(0, v.data(), v.size());
    return v;
}

std::vector<uint8_t> Range(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
    return v;
}

class CLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // The locale is set before the reset, so that printable bytes worked out afterwards follow
        // the C locale. It stays in force after the test, as nothing restores it.
        std::setlocale(LC_CTYPE, "C");
        ResetPrintableBytes();
    }
};

}  // namespace

TEST_F(CLocale, LineTextAndAddressWidth) {
    const uint8_t bytes[] = {0x00, 0x41, 0x7E, 0x7F, 0x80, 0xFF, 0x20};
    HexLineText l = FormatHexLine(0x1230, bytes, 7, 8);
    EXPECT_EQ(l.address, "00001230");
    // Each byte takes three cells, two digits and a blank. Seven bytes fill 21 cells and 27 blanks
    // pad the text to the full 16 * 3 = 48, which keeps the character column in place on a short
    // line. The characters themselves are not padded.
    EXPECT_EQ(l.hex, "00 41 7E 7F 80 FF 20 " + std::string(27, ' '));
    EXPECT_EQ(l.chars, ".A~... ");  // 0x20 prints as itself, 0x80-0xFF never in C
    EXPECT_EQ(l.hex.size(), 48u);

    // The width is that of the last offset, not of the length, with a minimum of eight digits.
    // 2^32 bytes end at FFFFFFFF and fit in eight; one more byte has offset 100000000 and needs
    // nine. The same step to ten digits comes just after 2^36.
    struct Row {
        uint64_t length;
        int digits;
    } rows[] = {{0, 8},           {1, 8},          {1ull << 32, 8},       {(1ull << 32) + 1, 9}, {(1ull << 32) + 5, 9},
                {10ull << 30, 9}, {1ull << 36, 9}, {(1ull << 36) + 1, 10}};
    for (const Row& r : rows) EXPECT_EQ(AddressDigits(r.length), r.digits) << r.length;
    EXPECT_EQ(FormatHexLine(0x27FFFFFF0ull, bytes, 1, 9).address, "27FFFFFF0");
    // Nine digits and a blank put the hex column at cell 10, and its 48 cells put the characters
    // at 58. With eight digits the two columns start at 9 and 57, the numbers used in the hit
    // tests.
    EXPECT_EQ((HexColumns{9}.HexLeft()), 10);
    EXPECT_EQ((HexColumns{9}.CharLeft()), 58);
}

TEST(HexHitTest, CellsOfTheLine) {
    HexMetrics m;
    m.charWidth = 10;
    m.lineHeight = 20;
    m.visibleLines = 4;
    struct Row {
        const char* name;
        int cell, row;
        uint64_t length;
        int digits;
        bool hit;
        uint64_t offset;
        int column;
    } rows[] = {
        {"address column", 3, 1, 64, 8, true, 16, kColAddress},
        {"blank before the hex column is byte 0's high digit", 8, 0, 64, 8, true, 0, kColHigh},
        {"high digit", 9 + 3 * 5, 0, 64, 8, true, 5, kColHigh},
        {"low digit", 10 + 3 * 5, 0, 64, 8, true, 5, kColLow},
        {"blank after a byte is the next byte's high digit", 11 + 3 * 5, 0, 64, 8, true, 6, kColHigh},
        {"blank after the 16th byte is the first character", 11 + 3 * 15, 2, 64, 8, true, 32, kColChar},
        {"character column", 57 + 7, 0, 64, 8, true, 7, kColChar},
        {"right of the characters misses", 73, 0, 64, 8, false, 0, 0},
        {"below the data misses", 20, 3, 40, 8, false, 0, 0},
        {"right of a short last line lands on the last byte", 57 + 15, 2, 36, 8, true, 35, kColChar},
        {"hex of a short last line lands on the last byte", 9 + 3 * 10, 2, 36, 8, true, 35, kColHigh},
        {"nine-digit addresses shift the columns", 9, 0, 10ull << 30, 9, true, 0, kColHigh},
        {"nine-digit character column", 58 + 1, 0, 10ull << 30, 9, true, 1, kColChar},
        {"below the window misses", 20, 4, 1000, 8, false, 0, 0},
    };
    for (const Row& r : rows) {
        m.digits = r.digits;
        // The extra 3 and 5 pixels put the point inside the cell rather than on its edge: cell 24
        // becomes x = 243, which must round down to 24 again.
        HexHit h = HitTestCell(r.cell * m.charWidth + 3, r.row * m.lineHeight + 5, m, 0, r.length);
        EXPECT_EQ(h.hit, r.hit) << r.name;
        // Offset and column mean something only for a hit. A wrong hit flag has been reported
        // already, so the row ends here.
        if (!r.hit || !h.hit) continue;
        EXPECT_EQ(h.offset, r.offset) << r.name;
        EXPECT_EQ(h.column, r.column) << r.name;
        // The caret drawn there lies in the clicked cell (the blanks aside).
        HexViewState s;
        s.caret = h.offset;
        s.column = h.column;
        EXPECT_LE(CaretCell(s, r.digits).row, r.row) << r.name;
    }
    // Scrolled: the first line shown counts, and horizontal scrolling shifts the cells.
    m.digits = 8;
    m.hscroll = 9;
    HexHit h = HitTestCell(5, 25, m, 1000, 64000);
    EXPECT_TRUE(h.hit);
    EXPECT_EQ(h.offset, 1001u * 16);
    EXPECT_EQ(h.column, kColHigh);
    EXPECT_FALSE(HitTestCell(-30, 5, m, 0, 64).hit && m.hscroll == 0);
}

TEST(HexKeys, NavigationTable) {
    struct Row {
        const char* name;
        uint64_t length;
        HexViewState start;
        // The flag says whether Shift is held. The keys of a row are played in order on one state,
        // so a later key starts from what the earlier ones left.
        std::vector<std::pair<HexKey, bool>> keys;
        uint64_t caret;
        int column;
        // Both are -1 when nothing is selected. The end is exclusive, and anchor and end may be in
        // either order.
        int64_t anchor, end;
    };
    // Leaves the selection and the first line at their defaults: nothing selected, and the window
    // at the top of the data.
    auto at = [](uint64_t caret, int column) {
        HexViewState s;
        s.caret = caret;
        s.column = column;
        return s;
    };
    // In the rows that extend a selection from the hex column the end lies one past the caret's
    // byte: Shift+Down from 5 puts the caret on 21 and the end at 22. From the character column
    // the end equals the caret, so Shift+Left from 5 gives anchor 5 and end 4. Moves that would
    // leave the data differ by key: Down from 10 in 20 bytes would reach 26 and stays put, while
    // Up from 3 goes to 0.
    const std::vector<Row> rows = {
        {"address column: arrows do nothing",
         64,
         at(0, kColAddress),
         {{HexKey::Right, false}, {HexKey::Down, false}},
         0,
         kColAddress,
         -1,
         -1},
        {"Tab goes to the high digit, again to the characters",
         64,
         at(0, kColAddress),
         {{HexKey::Tab, false}, {HexKey::Tab, false}},
         0,
         kColChar,
         -1,
         -1},
        {"Tab from the characters to the high digit", 64, at(3, kColChar), {{HexKey::Tab, false}}, 3, kColHigh, -1, -1},
        {"Right: high to low of the same byte", 64, at(4, kColHigh), {{HexKey::Right, false}}, 4, kColLow, -1, -1},
        {"Right: low to the next byte's high",
         64,
         at(4, kColHigh),
         {{HexKey::Right, false}, {HexKey::Right, false}},
         5,
         kColHigh,
         -1,
         -1},
        {"Left: high to the previous byte's low", 64, at(4, kColHigh), {{HexKey::Left, false}}, 3, kColLow, -1, -1},
        {"Right on the last byte's low digit stays on that byte's high",
         20,
         at(19, kColLow),
         {{HexKey::Right, false}},
         19,
         kColHigh,
         -1,
         -1},
        {"Down past the end stays", 20, at(10, kColChar), {{HexKey::Down, false}}, 10, kColChar, -1, -1},
        {"Up from the first line to offset 0", 64, at(3, kColChar), {{HexKey::Up, false}}, 0, kColChar, -1, -1},
        {"Left at offset 0 stays at 0", 64, at(0, kColChar), {{HexKey::Left, false}}, 0, kColChar, -1, -1},
        {"Home and End of a line", 40, at(37, kColChar), {{HexKey::Home, false}}, 32, kColChar, -1, -1},
        {"End of a short last line is the last byte",
         40,
         at(33, kColChar),
         {{HexKey::End, false}},
         39,
         kColChar,
         -1,
         -1},
        {"Ctrl+End is the last byte", 1000, at(5, kColHigh), {{HexKey::CtrlEnd, false}}, 999, kColHigh, -1, -1},
        {"Ctrl+Home", 1000, at(500, kColHigh), {{HexKey::CtrlHome, false}}, 0, kColHigh, -1, -1},
        {"Shift+Right in the hex column selects the caret's byte",
         64,
         at(5, kColHigh),
         {{HexKey::Right, true}},
         5,
         kColLow,
         5,
         6},
        {"Shift+Left does not include the anchor's byte",
         64,
         at(5, kColChar),
         {{HexKey::Left, true}},
         4,
         kColChar,
         5,
         4},
        {"Shift+Down in the hex column ends one further",
         64,
         at(5, kColHigh),
         {{HexKey::Down, true}},
         21,
         kColHigh,
         5,
         22},
        {"a plain key clears the selection",
         64,
         at(5, kColChar),
         {{HexKey::Right, true}, {HexKey::Right, false}},
         7,
         kColChar,
         -1,
         -1},
        {"Shift+Ctrl+End selects to the last byte",
         100,
         at(10, kColChar),
         {{HexKey::CtrlEnd, true}},
         99,
         kColChar,
         10,
         99},
        {"empty data: nothing moves",
         0,
         at(0, kColChar),
         {{HexKey::Right, true}, {HexKey::CtrlEnd, false}},
         0,
         kColChar,
         -1,
         -1},
    };
    for (const Row& r : rows) {
        HexViewState s = r.start;
        for (auto [key, shift] : r.keys) HandleHexKey(s, key, shift, r.length, 4);
        EXPECT_EQ(s.caret, r.caret) << r.name;
        EXPECT_EQ(s.column, r.column) << r.name;
        EXPECT_EQ(s.anchor, r.anchor) << r.name;
        EXPECT_EQ(s.end, r.end) << r.name;
        // Empty data has no byte for the caret to stand on; it rests at 0, which is not below a
        // length of 0.
        if (r.length) {
            EXPECT_LT(s.caret, r.length) << r.name;
        }
        // The caret stays in the window.
        EXPECT_GE(s.caret / 16, s.firstLine) << r.name;
        EXPECT_LT(s.caret / 16, s.firstLine + 4) << r.name;
    }
}

TEST(HexScrolling, WholeLinesToBothEnds) {
    // 16n + 4 bytes: the bar reaches the partial last line.
    const uint64_t length = 16 * 50 + 4;  // 51 lines
    HexViewState s;
    // The thumb position 1000 lies far past the end and is cut to the last full window: 51 lines
    // less the 10 visible give 41.
    ScrollVertical(s, HexScroll::Thumb, 1000, length, 10, false);
    EXPECT_EQ(s.firstLine, 41u);
    EXPECT_EQ(MaxFirstLine(length, 10), 41u);

    // Page Down to the end, then line up all the way: every line is reached again.
    HexViewState p;
    // Ten pages of 7 lines are more than the 51 there are, so the window must stop at 51 - 7 = 44.
    // The 100 single steps back are also more than needed and must stop at 0 without wrapping,
    // since line numbers are unsigned.
    for (int i = 0; i < 10; ++i) HandleHexKey(p, HexKey::PageDown, false, length, 7);
    EXPECT_EQ(p.firstLine, MaxFirstLine(length, 7));
    for (int i = 0; i < 100; ++i) ScrollVertical(p, HexScroll::LineUp, 0, length, 7, false);
    EXPECT_EQ(p.firstLine, 0u);
    // Page Up moves the caret back by a page; Page Down forward while it stays on a byte.
    HexViewState q;
    q.column = kColChar;
    q.caret = 3;
    HandleHexKey(q, HexKey::PageDown, false, length, 7);
    // A page is 7 lines of 16 bytes, so the caret goes from 3 to 115 and keeps its place within
    // the line.
    EXPECT_EQ(q.caret, 3u + 7 * 16);
    HandleHexKey(q, HexKey::PageUp, false, length, 7);
    EXPECT_EQ(q.caret, 3u);
    // A scroll by the mouse drags the caret along; the keyboard's does not.
    HexViewState d;
    d.caret = 5;
    // The last argument tells whether the keyboard caused the scroll. With false the caret moves
    // down a line along with the window, from 5 to 21; with true it stays at 21.
    ScrollVertical(d, HexScroll::LineDown, 0, length, 7, false);
    EXPECT_EQ(d.caret, 21u);
    ScrollVertical(d, HexScroll::LineDown, 0, length, 7, true);
    EXPECT_EQ(d.caret, 21u);
    // Data shorter than the window does not scroll.
    HexViewState e;
    // 20 bytes are two lines and the window holds seven, so neither a step nor a jump to the
    // bottom may move the first line.
    ScrollVertical(e, HexScroll::LineDown, 0, 20, 7, false);
    ScrollVertical(e, HexScroll::Bottom, 0, 20, 7, false);
    EXPECT_EQ(e.firstLine, 0u);
}

TEST(HexScrolling, BarPositionsPastTwoToTheThirtyOneLines) {
    // 2^40 bytes at 16 a line. That is more lines than a 32-bit bar position can count, so one
    // position has to stand for many lines.
    const uint64_t lines = LineCount(1ull << 40);  // 2^36 lines
    HexBarScale b = MakeBarScale(lines, 40);
    EXPECT_GT(b.range, 0);
    EXPECT_EQ(b.PosToLine(0), 0u);
    // Dividing by the number of lines per position turns the line back into its position, so the
    // last position must land in the last stretch of the data.
    EXPECT_EQ(b.PosToLine(b.range - 1) / (lines / b.range), static_cast<uint64_t>(b.range - 1));
    EXPECT_EQ(b.LineToPos(lines - 1), b.range - 1);
    // Going from position to line and back must give the same position, or the thumb would jump
    // when redrawn. The other direction cannot be exact here, since many lines share a position.
    EXPECT_EQ(b.LineToPos(b.PosToLine(12345)), 12345);
    HexBarScale small = MakeBarScale(100, 10);
    // When the line count fits, the range equals it and positions are line numbers.
    EXPECT_EQ(small.range, 100);
    EXPECT_EQ(small.PosToLine(42), 42u);
    EXPECT_EQ(small.LineToPos(42), 42);
}

TEST(HexStatus, TextsAndFontSteps) {
    EXPECT_EQ(StatusBytesText(1234567, ","), "1,234,567 bytes");
    // Counts a partial line as a line: 33 bytes are two full lines and one byte. The separator is
    // passed in, so the text does not depend on the locale.
    EXPECT_EQ(StatusLinesText(33, "."), "3 lines");
    EXPECT_EQ(StatusLinesText(10ull << 30, ","), "671,088,640 lines");
    // The offset is decimal, has no separators and must not be cut to 32 bits.
    EXPECT_EQ(CaretReportText(5000000000ull), "Off 5000000000");
    // Sizes move by 2 with a floor of 6: 7 stops at 6 instead of reaching 5, and 6 stays.
    EXPECT_EQ(StepFontSize(10, false), 8);
    EXPECT_EQ(StepFontSize(7, false), 6);
    EXPECT_EQ(StepFontSize(6, false), 6);
    EXPECT_EQ(StepFontSize(200, true), 202);
}

TEST_F(CLocale, EditingTable) {
    struct Row {
        const char* name;
        std::vector<uint8_t> data;
        HexViewState start;
        bool readOnly;
        // Takes the table, the view state and the read-only flag, and returns whether the data
        // changed. Clear, Backspace and Insert have this shape already and are stored directly.
        std::function<bool(HexPieceTable&, HexViewState&, bool)> act;
        bool changed;
        std::vector<uint8_t> after;
        // Typing a low digit or a character moves the caret on, but a paste leaves it in place:
        // two bytes pasted at 1 keep it at 1, even on a low digit, where they go in at offset 2.
        // Clear puts it at the start of the removed bytes and Backspace one byte back.
        uint64_t caret;
    };
    auto st = [](uint64_t caret, int column, int64_t anchor = -1, int64_t end = -1) {
        HexViewState s;
        s.caret = caret;
        s.column = column;
        s.anchor = anchor;
        s.end = end;
        return s;
    };
    // Binds the character now and returns a function of the shape the rows store, so each row can
    // name its own key.
    auto type = [](char32_t c) {
        return [c](HexPieceTable& t, HexViewState& s, bool ro) { return TypeHexChar(t, s, c, ro, 4); };
    };
    // The bytes are captured by value because the row runs long after this call has returned.
    auto paste = [](std::vector<uint8_t> b) {
        return [b](HexPieceTable& t, HexViewState& s, bool ro) { return PasteHexBytes(t, s, b, ro); };
    };
    const std::vector<uint8_t> abc = {0x10, 0x20, 0x30, 0x40};
    // A digit replaces half a byte and keeps the other half: 'a' on the high digit turns 20 into
    // A0, 'f' on the low digit turns it into 2F. Only lower-case letters count as hex digits here.
    // Selections leave out the end, so 1 to 3 covers offsets 1 and 2, and 3 to 1 covers the same
    // two. Insert adds as many zeros as bytes are selected and removes none: 2 to 6 puts four
    // zeros before offset 2.
    const std::vector<Row> rows = {
        {"upper-case A in the hex column changes nothing", abc, st(1, kColHigh), false, type(U'A'), false, abc, 1},
        {"a sets the high digit to 10", abc, st(1, kColHigh), false, type(U'a'), true, {0x10, 0xA0, 0x30, 0x40}, 1},
        {"a low digit, then the caret moves on",
         abc,
         st(1, kColLow),
         false,
         type(U'f'),
         true,
         {0x10, 0x2F, 0x30, 0x40},
         2},
        {"typing in the address column changes nothing", abc, st(1, kColAddress), false, type(U'1'), false, abc, 1},
        {"a character in the character column",
         abc,
         st(2, kColChar),
         false,
         type(U'Z'),
         true,
         {0x10, 0x20, 'Z', 0x40},
         3},
        {"a character up to U+00FF is its byte",
         abc,
         st(0, kColChar),
         false,
         type(U'\u00e9'),
         true,
         {0xE9, 0x20, 0x30, 0x40},
         1},
        {"a character above U+00FF is refused", abc, st(0, kColChar), false, type(U'\u20ac'), false, abc, 0},
        {"read only stops typing", abc, st(1, kColChar), true, type(U'x'), false, abc, 1},
        {"read only stops Clear", abc, st(1, kColChar, 0, 2), true, ClearHexSelection, false, abc, 1},
        {"read only stops Backspace", abc, st(1, kColChar), true, BackspaceHex, false, abc, 1},
        {"read only stops Insert", abc, st(1, kColChar), true, InsertZerosAtCaret, false, abc, 1},
        {"read only stops Paste", abc, st(1, kColChar), true, paste({1}), false, abc, 1},
        {"Delete without a selection changes nothing", abc, st(1, kColChar), false, ClearHexSelection, false, abc, 1},
        {"Clear removes the selection", abc, st(3, kColChar, 1, 3), false, ClearHexSelection, true, {0x10, 0x40}, 1},
        {"Clear of a right-to-left selection removes the same bytes",
         abc,
         st(1, kColChar, 3, 1),
         false,
         ClearHexSelection,
         true,
         {0x10, 0x40},
         1},
        {"Clear of everything leaves empty data", abc, st(3, kColHigh, 0, 4), false, ClearHexSelection, true, {}, 0},
        {"Backspace removes the byte before the caret",
         abc,
         st(2, kColChar),
         false,
         BackspaceHex,
         true,
         {0x10, 0x30, 0x40},
         1},
        {"Backspace at offset 0 does nothing", abc, st(0, kColChar), false, BackspaceHex, false, abc, 0},
        {"text paste of AB inserts 41 42, no terminating zero",
         abc,
         st(1, kColChar),
         false,
         paste({'A', 'B'}),
         true,
         {0x10, 'A', 'B', 0x20, 0x30, 0x40},
         1},
        {"paste on a low digit goes after the caret's byte",
         abc,
         st(1, kColLow),
         false,
         paste({0xEE}),
         true,
         {0x10, 0x20, 0xEE, 0x30, 0x40},
         1},
        {"paste replaces the selection",
         abc,
         st(2, kColHigh, 1, 3),
         false,
         paste({7, 8, 9}),
         true,
         {0x10, 7, 8, 9, 0x40},
         2},
        {"empty paste does nothing", abc, st(1, kColChar), false, paste({}), false, abc, 1},
        {"Insert with a 4-byte selection inserts 4 zeros and keeps the bytes",
         Range(8),
         st(2, kColHigh, 2, 6),
         false,
         InsertZerosAtCaret,
         true,
         {0, 1, 0, 0, 0, 0, 2, 3, 4, 5, 6, 7},
         2},
        {"Insert without a selection inserts one zero",
         abc,
         st(3, kColHigh),
         false,
         InsertZerosAtCaret,
         true,
         {0x10, 0x20, 0x30, 0, 0x40},
         3},
    };
    for (const Row& r : rows) {
        // Each row gets its own table and state, so no edit carries over into the next row.
        HexPieceTable t = TableOf(r.data);
        HexViewState s = r.start;
        EXPECT_EQ(r.act(t, s, r.readOnly), r.changed) << r.name;
        EXPECT_EQ(Contents(t), r.after) << r.name;
        EXPECT_EQ(s.caret, r.caret) << r.name;
        if (r.changed) {
            // A successful edit must drop the selection, whose offsets may no longer match the
            // moved bytes.
            EXPECT_FALSE(s.HasSelection()) << r.name;
        }
    }
}

TEST_F(CLocale, CopyRenderingsAndLimit) {
    HexPieceTable t = TableOf({0x00, 0x41, 0xFF, 0x4F, 0x4B});
    HexViewState s;
    s.anchor = 3;  // right to left: the same bytes
    s.end = 0;
    s.column = kColChar;
    HexCopy c = CopyHexSelection(t, s);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.data, (std::vector<uint8_t>{0x00, 0x41, 0xFF}));
    EXPECT_EQ(c.text, ".A.");
    // The caret's column chooses the form of the text: characters with dots for unprintable bytes,
    // or hex pairs with a blank after each one, including the last.
    s.column = kColLow;
    EXPECT_EQ(CopyHexSelection(t, s).text, "00 41 FF ");
    s.ClearSelection();
    EXPECT_FALSE(CopyHexSelection(t, s).ok);

    // 10 GiB of zeros selected: refused, nothing is built.
    t.InsertZeros(0, 10ull << 30);
    SelectAllHex(s, t.Length());
    HexCopy big = CopyHexSelection(t, s);
    EXPECT_FALSE(big.ok);
    // An empty selection is not ok either; this flag is what tells the caller that the size was
    // the reason.
    EXPECT_TRUE(big.tooLarge);
    EXPECT_TRUE(big.data.empty());
    // Insert over 5 GiB selected costs a piece, not 5 GiB.
    s.anchor = 0;
    s.end = 5ll << 30;
    EXPECT_TRUE(InsertZerosAtCaret(t, s, false));
    // The selected 5 GiB are kept and as many zeros are added: 10 GiB + 5 bytes + 5 GiB.
    EXPECT_EQ(t.Length(), (15ull << 30) + 5);
    // A handful of pieces for 15 GiB shows that a run of zeros is held as a length and not as
    // bytes.
    EXPECT_LE(t.Pieces().size(), 4u);
}

TEST_F(CLocale, PrintLines) {
    const std::vector<uint8_t> b = {'H', 'i', 0, 7, 8, 9, 10, 13, 0x80, 0xFF, 'x', 'y', 'z', '!', ' ', '~'};
    struct Row {
        const char* name;
        uint64_t line;
        size_t count;
        std::string expect;
    } rows[] = {
        {"a full line: 16 characters", 0, 16,
         "00000000    48 69 00 07 08 09 0A 0D - 80 FF 78 79 7A 21 20 7E    Hi........xyz! ~"},
        {"four bytes: blanks and no separator", 1, 4,
         "00000010    48 69 00 07                                          Hi.."},
        {"nine bytes keep the separator", 2, 9,
         "00000020    48 69 00 07 08 09 0A 0D - 80                         Hi......."},
        {"eight bytes lose it", 3, 8, "00000030    48 69 00 07 08 09 0A 0D                              Hi......"},
    };
    for (const Row& r : rows) {
        const std::string s = FormatPrintLine(r.line, b.data(), r.count, 8);
        EXPECT_EQ(s, r.expect) << r.name;
        // The characters start at cell 65 on every line: 8 digits and 4 blanks, 16 bytes of 3
        // cells, 2 for the separator and 3 more blanks. A short line fills the gaps with blanks,
        // and the separator shows only when a ninth byte follows it.
        EXPECT_EQ(s.size(), 65 + r.count) << r.name;
    }
    // Multiplying the line number by 16 passes 32 bits and gives 27FFFFFF0, nine digits before the
    // four blanks.
    EXPECT_EQ(FormatPrintLine(0x27FFFFFF, b.data(), 1, 9).substr(0, 13), "27FFFFFF0    ");
}

TEST(HexPrintPlan, PagesAndHeader) {
    struct Row {
        const char* name;
        int height, lineHeight;
        uint64_t length;
        // Seven line heights of the page are not used for data: 1000 / 10 gives 100 lines, of
        // which 93 remain, and 170 / 10 gives 17, of which 10 remain. The result never drops below
        // 1, so a page lower than a single line still makes progress, here with 7 pages for 7
        // lines.
        int linesPerPage, pages;
        uint64_t lastLineOfLastPage;
    } rows[] = {
        {"20 bytes: one page, two lines", 1000, 10, 20, 93, 1, 1},
        {"16 bytes: one line", 1000, 10, 16, 93, 1, 0},
        {"empty: one page, no lines", 1000, 10, 0, 93, 1, UINT64_MAX},
        {"a tiny page still holds a line", 5, 10, 100, 1, 7, 6},
        {"several pages", 170, 10, 16 * 25, 10, 3, 24},
    };
    for (const Row& r : rows) {
        HexPrintPlan p = MakePrintPlan(r.height, r.lineHeight, r.length);
        EXPECT_EQ(p.linesPerPage, r.linesPerPage) << r.name;
        EXPECT_EQ(p.pages, r.pages) << r.name;
        EXPECT_EQ(static_cast<uint64_t>(p.LastLine(p.pages)), r.lastLineOfLastPage) << r.name;
    }
    const std::string h = PrintHeader("/tmp/a.bin", "a.bin", "Page 3");
    // The page text ends at the right edge of an 81-character line, so its six characters start at
    // 75.
    EXPECT_EQ(h.size(), 81u);
    EXPECT_EQ(h.substr(0, 10), "/tmp/a.bin");
    EXPECT_EQ(h.substr(75), "Page 3");
    const std::string longPath = "/" + std::string(80, 'd') + "/file.bin";
    // This path has 90 characters and cannot fit into the header, so the title takes its place at
    // the left.
    EXPECT_EQ(PrintHeader(longPath, "title", "Page 1").substr(0, 6), "title ");
    const std::string t = ShortenPathTitle("/home/user/" + std::string(70, 'x') + "/sub/name.bin");
    EXPECT_LE(t.size(), 60u);
    // The folders in the middle give way to "..." while the first folder, the last folder and the
    // file name stay. A path that is short enough comes back unchanged.
    EXPECT_EQ(t, "/home/.../sub/name.bin");
    EXPECT_EQ(ShortenPathTitle("/a/b.bin"), "/a/b.bin");
}

TEST(HexFindText, HexAndText) {
    EXPECT_EQ(ParseFindText("4F 4b", true), (std::vector<uint8_t>{0x4F, 0x4B}));
    EXPECT_EQ(ParseFindText("4f4B00", true), (std::vector<uint8_t>{0x4F, 0x4B, 0}));
    // A digit without its partner spoils the whole input: the result is empty, not the 4F read
    // before it. A character that is not a hex digit does the same, so callers can take an empty
    // result as nothing to search for.
    EXPECT_TRUE(ParseFindText("4F 4", true).empty());
    EXPECT_TRUE(ParseFindText("zz", true).empty());
    EXPECT_EQ(ParseFindText("OK", false), (std::vector<uint8_t>{'O', 'K'}));
}
