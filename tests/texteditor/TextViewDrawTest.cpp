// The display list of a paint: runs by colour block and selection, fills, margin symbols,
// whitespace marks, fonts, and how many lines the colouring parses again after an edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/texteditor/TextViewTestSupport.h"
#include "texteditor/parsers/ParseStateCache.h"
#include "texteditor/parsers/SyntaxParser.h"
#include "texteditor/view/TextViewKeys.h"

using namespace orv;
using namespace orv::test;

namespace {

std::vector<DisplayItem> ItemsOf(const DisplayList& list, DisplayOp op, int line) {
    std::vector<DisplayItem> out;
    for (const DisplayItem& i : list)
        if (i.op == op && i.line == line) out.push_back(i);
    return out;
}

DisplayList Draw(CCrystalTextView& v) {
    DisplayList list;
    v.OnDraw(list);
    return list;
}

TEST(TextViewDraw, SelectedEmptyLineAndLineEndShowOneCell) {
    ViewRig rig("ab\n\ncd", 20, 5);
    CCrystalTextView& v = rig.view;
    v.SetSelectionRange({1, 0}, {1, 2});
    DisplayList list = Draw(v);

    auto line0 = ItemsOf(list, DisplayOp::Text, 0);
    ASSERT_EQ(line0.size(), 2u);
    EXPECT_EQ(line0[0].text, "a");
    EXPECT_FALSE(line0[0].selected);
    EXPECT_EQ(line0[1].text, "b");
    EXPECT_TRUE(line0[1].selected);
    EXPECT_EQ(line0[1].rect, (ClientRect{30, 0, 40, 10}));
    EXPECT_EQ(line0[1].textColor, v.QueryColor(SCI_SELTEXT));
    auto fills0 = ItemsOf(list, DisplayOp::Fill, 0);
    // margin, margin edge, the selected line end, the rest of the row
    ASSERT_EQ(fills0.size(), 4u);
    EXPECT_EQ(fills0[2].colorIndex, SCI_SELBACKGROUND);
    EXPECT_EQ(fills0[2].rect, (ClientRect{40, 0, 50, 10}));
    EXPECT_EQ(fills0[3].colorIndex, SCI_WHITESPACE);
    EXPECT_EQ(fills0[3].rect, (ClientRect{50, 0, 220, 10}));

    auto fills1 = ItemsOf(list, DisplayOp::Fill, 1);
    ASSERT_EQ(fills1.size(), 4u);
    EXPECT_EQ(fills1[2].colorIndex, SCI_SELBACKGROUND);
    EXPECT_EQ(fills1[2].rect, (ClientRect{20, 10, 30, 20}));
    EXPECT_EQ(fills1[3].rect, (ClientRect{30, 10, 220, 20}));

    // The selection ends inside line 2: no extra cell there.
    auto fills2 = ItemsOf(list, DisplayOp::Fill, 2);
    ASSERT_EQ(fills2.size(), 3u);
    EXPECT_EQ(fills2[2].colorIndex, SCI_WHITESPACE);
    EXPECT_EQ(fills2[2].rect, (ClientRect{40, 20, 220, 30}));

    // Rows below the text are whitespace, margin included.
    auto below = ItemsOf(list, DisplayOp::Fill, -1);
    ASSERT_FALSE(below.empty());
    EXPECT_EQ(below.back().rect, (ClientRect{20, 40, 220, 50}));
    EXPECT_EQ(below.back().colorIndex, SCI_WHITESPACE);
}

TEST(TextViewDraw, KeywordsBoldOnlyInCourierNewAndNothingItalic) {
    ViewRig rig("int x; /* note */");
    CCrystalTextView& v = rig.view;
    v.SetParseFunction(ColorizeLineC);
    struct Face {
        const char* face;
        bool bold;
    } faces[] = {{"", false},           {"FixedSys", false},        {"Monospace", false}, {"Courier New", true},
                 {"courier new", true}, {"COURIER NEW Bold", true}, {"Courier", false}};
    for (const Face& f : faces) {
        SCOPED_TRACE(f.face);
        v.SetBaseFont(f.face, 12);
        DisplayList list = Draw(v);
        auto runs = ItemsOf(list, DisplayOp::Text, 0);
        bool sawKeyword = false, sawComment = false;
        for (const DisplayItem& r : runs) {
            EXPECT_FALSE(r.italic);
            if (r.colorIndex == SCI_KEYWORD) {
                sawKeyword = true;
                EXPECT_EQ(r.text, "int");
                EXPECT_EQ(r.bold, f.bold);
                EXPECT_EQ(r.textColor, RGBColor(0, 0, 255));
            } else {
                EXPECT_FALSE(r.bold);
            }
            if (r.colorIndex == SCI_COMMENT) sawComment = true;
        }
        EXPECT_TRUE(sawKeyword);
        EXPECT_TRUE(sawComment);
    }
    // The face measured is the monospace face for an empty or missing one.
    v.SetBaseFont("FixedSys", 0);
    v.QueryRowHeight();
    EXPECT_EQ(rig.owner.lastMeasured.face, "Monospace");
    EXPECT_FALSE(v.GetCachedFont(true, true).italic);
}

// A parser that counts its calls per line (the line's number is its text) and opens a block
// comment on a line holding "/*".
struct CountingParser {
    static inline std::vector<int> stateOnly, withBlocks;
    static ParseState Parse(ParseState state, const char* text, int length, ColorBlockArray* blocks) {
        int line = std::atoi(std::string(text, size_t(length)).c_str());
        auto& calls = blocks ? withBlocks : stateOnly;
        if (line >= 0 && line < int(calls.size())) ++calls[size_t(line)];
        if (std::string(text, size_t(length)).find("/*") != std::string::npos) state |= PS_BLOCK_COMMENT;
        return state;
    }
    static void Reset(int lines) {
        stateOnly.assign(size_t(lines), 0);
        withBlocks.assign(size_t(lines), 0);
    }
};

TEST(TextViewDraw, AnEditParsesAgainOnlyFromTheChangedLine) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += std::to_string(i) + (i == 3 ? " /*" : "") + (i < 39 ? "\n" : "");
    ViewRig rig(text, 40, 10);
    CCrystalTextView& v = rig.view;
    v.SetParseFunction(CountingParser::Parse);
    v.ScrollTopToRow(20);
    CountingParser::Reset(40);
    Draw(v);
    for (int l = 0; l < 20; ++l) EXPECT_EQ(CountingParser::stateOnly[size_t(l)], 1) << l;
    for (int l = 20; l < 30; ++l) EXPECT_EQ(CountingParser::withBlocks[size_t(l)], 1) << l;
    EXPECT_EQ(CountingParser::withBlocks[30], 0);
    EXPECT_EQ(v.QueryParseCookie(25) & PS_BLOCK_COMMENT, PS_BLOCK_COMMENT);

    // One character changes on line 10: lines 0-9 keep their states.
    int el, ec;
    rig.buffer.InsertTextAt(nullptr, 10, 2, "x", el, ec, UNDO_TYPING);
    CountingParser::Reset(40);
    Draw(v);
    for (int l = 0; l < 10; ++l) EXPECT_EQ(CountingParser::stateOnly[size_t(l)], 0) << l;
    for (int l = 10; l < 20; ++l) EXPECT_EQ(CountingParser::stateOnly[size_t(l)], 1) << l;
    for (int l = 30; l < 40; ++l)
        EXPECT_EQ(CountingParser::stateOnly[size_t(l)] + CountingParser::withBlocks[size_t(l)], 0);

    // A new line inside the kept range: only the states from it on go.
    rig.buffer.InsertTextAt(nullptr, 5, 1, "\r\n5", el, ec, UNDO_TYPING);
    CountingParser::Reset(41);
    Draw(v);
    for (int l = 0; l < 5; ++l) EXPECT_EQ(CountingParser::stateOnly[size_t(l)], 0) << l;
    EXPECT_GT(CountingParser::stateOnly[5], 0);
}

TEST(TextViewDraw, MarginSymbolPrecedence) {
    struct Case {
        uint32_t flags;
        int symbol;
    } cases[] = {
        {0x10000, 0},
        {0x20000, 1},
        {0x40000, 2},
        {LINE_NUMBERED_BOOKMARK(1), 3},
        {LINE_NUMBERED_BOOKMARK(9), 11},
        {LINE_NUMBERED_BOOKMARK(0), 12},
        {LINE_BOOKMARK, 13},
        {0x100000, 14},
        {LINE_NUMBERED_BOOKMARK(0) | LINE_BOOKMARK, 12},
        {LINE_BOOKMARK | LINE_NUMBERED_BOOKMARK(4), 6},
        {0x100000 | 0x20000, 1},
        {0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ViewRig rig("a long line that wraps into rows\nb", 10, 10);
        rig.owner.rowHeight = 20;
        rig.view.GrowFont(0);
        rig.view.SetWordWrap(true);
        for (int bit = 0; bit < 21; ++bit)
            if (c.flags & (1u << bit)) rig.buffer.ChangeLineFlag(0, 1u << bit, true, false);
        DisplayList list = Draw(rig.view);
        auto symbols = ItemsOf(list, DisplayOp::Symbol, 0);
        if (c.symbol < 0) {
            EXPECT_TRUE(symbols.empty());
            continue;
        }
        ASSERT_EQ(symbols.size(), 1u);  // one for the line, on its first row
        EXPECT_EQ(symbols[0].symbol, c.symbol);
        EXPECT_EQ(symbols[0].rect, (ClientRect{2, 2, 18, 18}));
        // Hidden margin: a background band, no symbol.
        rig.view.SetSelectionMarginShown(false);
        list = Draw(rig.view);
        EXPECT_TRUE(ItemsOf(list, DisplayOp::Symbol, 0).empty());
        EXPECT_EQ(ItemsOf(list, DisplayOp::Fill, 0).front().colorIndex, SCI_BACKGROUND);
        EXPECT_EQ(ItemsOf(list, DisplayOp::Fill, 0).front().rect.right, 1);
    }
}

TEST(TextViewDraw, WhitespaceMarksAndTabsInWrappedRows) {
    ViewRig rig("a\tb\nabcdefg\tx", 6, 10);
    CCrystalTextView& v = rig.view;
    v.SetWhitespaceShown(true);
    auto runs = ItemsOf(Draw(v), DisplayOp::Text, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "a\xC2\xBB  b");
    EXPECT_EQ(runs[0].rect, (ClientRect{20, 0, 70, 10}));

    // Wrapped at 6 columns: "abcde" | "fg\tx"; the tab stands at line column 7, so it takes
    // one cell, not the two a row-start expansion would give it.
    v.SetWhitespaceShown(false);
    v.SetWordWrap(true);
    auto rows = ItemsOf(Draw(v), DisplayOp::Text, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "abcde");
    EXPECT_EQ(rows[1].text, "fg x");
    EXPECT_EQ(rows[1].rowInLine, 1);
    EXPECT_EQ(rows[1].rect, (ClientRect{20, 20, 60, 30}));
}

TEST(TextViewDraw, LineColoursAndHorizontalOffset) {
    ViewRig rig("0123456789abcdef\nxy", 5, 4);
    CCrystalTextView& v = rig.view;
    rig.buffer.ChangeLineFlag(1, LINE_BREAKPOINT, true, false);
    v.ScrollToColumn(3);
    DisplayList list = Draw(v);
    auto runs = ItemsOf(list, DisplayOp::Text, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "34567");
    EXPECT_EQ(runs[0].column, 3);
    EXPECT_EQ(runs[0].rect.left, 20);

    // The breakpoint line: white on red, its own background right of the text. Scrolled past
    // its end it shows only that background.
    auto fills = ItemsOf(list, DisplayOp::Fill, 1);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[2].colorIndex, -1);
    EXPECT_EQ(fills[2].backColor, RGBColor(255, 0, 0));
    EXPECT_EQ(fills[2].rect, (ClientRect{20, 10, 70, 20}));
    v.ScrollToColumn(0);
    runs = ItemsOf(Draw(v), DisplayOp::Text, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].textColor, RGBColor(255, 255, 255));
    EXPECT_EQ(runs[0].backColor, RGBColor(255, 0, 0));
}

TEST(TextViewDraw, TopRowInsideAWrappedLineStartsItAboveTheWindow) {
    ViewRig rig("aaa bbb ccc ddd\nnext", 5, 3);
    CCrystalTextView& v = rig.view;
    v.SetWordWrap(true);
    v.ScrollTopToRow(2);
    DisplayList list = Draw(v);
    auto runs = ItemsOf(list, DisplayOp::Text, 0);
    ASSERT_EQ(runs.size(), 2u);  // rows 2 and 3 of line 0; rows 0 and 1 are above the window
    EXPECT_EQ(runs[0].text, "ccc ");
    EXPECT_EQ(runs[0].rect.top, 0);
    EXPECT_EQ(runs[1].text, "ddd");
    auto next = ItemsOf(list, DisplayOp::Text, 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].rect.top, 20);
}

}  // namespace

// Ctrl+End in a long C text: a window that works when idle colours the last lines from a
// provisional state parsed near them, then parses the rest in steps and draws again where
// the exact colours differ; without idle work the jump parses from the top at once.
TEST(TextViewDraw, AJumpFarDownColoursNearItAndTheRestFollowsWhenIdle) {
    constexpr int kLines = 60000;
    struct Case {
        const char* name;
        bool idle;
        bool openComment;  // line 0 opens a comment no line closes
    } cases[] = {{"idle, comment open", true, true}, {"idle, nothing open", true, false}, {"no idle", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.openComment ? "/* open\n" : "int first;\n";
        for (int i = 1; i < kLines; ++i) text += i + 1 < kLines ? "int x;\n" : "int x;";
        ViewRig rig(text, 40, 10);
        rig.owner.idleMeasuring = c.idle;
        CCrystalTextView& v = rig.view;
        v.SetParseFunction(ColorizeLineC);
        v.RunCommand(LookupKeyCommand(KEY_END, KEYMOD_CTRL));
        ASSERT_EQ(v.QueryCaretPos().y, kLines - 1);
        const int64_t before = v.CookieCache().LinesParsed();
        DisplayList list = Draw(v);
        auto lastRuns = [&] { return ItemsOf(list, DisplayOp::Text, v.QueryLineCount() - 1); };
        ASSERT_FALSE(lastRuns().empty());
        const int parsed = int(v.CookieCache().LinesParsed() - before);
        if (!c.idle) {
            EXPECT_GE(parsed, kLines - 10);
            EXPECT_EQ(lastRuns().front().colorIndex, SCI_COMMENT);
            EXPECT_FALSE(v.ColourWhenIdle(1000));
            continue;
        }
        EXPECT_LE(parsed, ParseStateCache::kLookBack + 10) << "only the lines near the jump";
        EXPECT_EQ(lastRuns().front().colorIndex, SCI_KEYWORD) << "provisional: nothing open above the window";

        rig.owner.ClearRecords();
        int steps = 0;
        while (v.ColourWhenIdle(10000)) ++steps;
        EXPECT_GE(steps, kLines / 10000 - 1) << "the rest is parsed in steps";
        EXPECT_EQ(!rig.owner.invalidated.empty(), c.openComment) << "drawn again only when a colour was wrong";
        list = Draw(v);
        EXPECT_EQ(lastRuns().front().colorIndex, c.openComment ? SCI_COMMENT : SCI_KEYWORD);
        EXPECT_FALSE(v.ColourWhenIdle(10000));

        // An edit above the window drops it: its lines moved, and what it coloured is drawn
        // again once exact.
        v.CookieCache().Invalidate(0);
        Draw(v);
        ASSERT_TRUE(v.CookieCache().HasProvisional());
        int el, ec;
        rig.buffer.InsertTextAt(nullptr, 5, 0, "\r\n", el, ec, UNDO_TYPING);
        EXPECT_FALSE(v.CookieCache().HasProvisional());
        Draw(v);  // the repaint the edit asked for
        rig.owner.ClearRecords();
        while (v.ColourWhenIdle(100000)) {
        }
        EXPECT_EQ(!rig.owner.invalidated.empty(), c.openComment);
        list = Draw(v);
        EXPECT_EQ(lastRuns().front().colorIndex, c.openComment ? SCI_COMMENT : SCI_KEYWORD);
    }
}
