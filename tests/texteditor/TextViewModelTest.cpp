// The view model beyond single scripts: row sums against a walk over every line after random
// edits, very large inputs, the clipboard, linked panes, settings limits, bad inputs, and the
// find commands running on the model.
#include <gtest/gtest.h>

#include <climits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "common/Notifier.h"
#include "tests/texteditor/TextViewTestSupport.h"
#include "texteditor/find/FindCommands.h"
#include "texteditor/view/TextViewKeys.h"

using namespace orv;
using namespace orv::test;

namespace {

// Rows of every line counted afresh by the parser, the walk the cache must agree with.
std::vector<int> WalkRows(CCrystalTextView& v) {
    CCrystalParser parser;
    parser.SetView(&v);
    // A window too narrow for one text column still has to give rows, so the walk wraps at one
    // column at the least.
    int width = std::max(1, v.QueryVisibleColumns());
    std::vector<int> rows;
    for (int l = 0; l < v.QueryLineCount(); ++l) {
        int count = 0;
        // No positions are wanted, so the array is null. The count is of breaks, not rows: a line
        // with 2 breaks takes 3 rows, and one with none still takes 1.
        parser.ComputeWrapPositions(l, width, nullptr, count);
        rows.push_back(count + 1);
    }
    return rows;
}

// Checks the view's row answers against prefix sums built from the walk: the total first, then 20
// random lines and rows in both directions. A failed ASSERT here leaves only this helper; the
// calling test runs on.
void ExpectRowsMatchWalk(CCrystalTextView& v, std::mt19937& rng) {
    std::vector<int> rows = WalkRows(v);
    std::vector<int> first(rows.size() + 1, 0);
    // first[i] is the number of rows above line i, and the last element is the total. Rows of {1,
    // 3, 2} give first = {0, 1, 4, 6}.
    for (size_t i = 0; i < rows.size(); ++i) first[i + 1] = first[i] + rows[i];
    ASSERT_EQ(v.CountScreenRows(), first.back());
    for (int k = 0; k < 20; ++k) {
        int line = int(rng() % rows.size());
        ASSERT_EQ(v.LineToFirstScreenRow(line), first[size_t(line)]) << "line " << line;
        ASSERT_EQ(v.QueryRowsOfLine(line), rows[size_t(line)]) << "line " << line;
        int row = int(rng() % unsigned(first.back()));
        int gotLine = 0, gotRow = 0;
        v.ScreenRowToLine(row, gotLine, gotRow);
        int wantLine = int(std::upper_bound(first.begin(), first.end(), row) - first.begin()) - 1;
        ASSERT_EQ(gotLine, wantLine) << "row " << row;
        ASSERT_EQ(gotRow, row - first[size_t(wantLine)]) << "row " << row;
    }
    // A row past the end answers with the line count itself, one past the last valid line index.
    int past = 0, pastRow = 0;
    v.ScreenRowToLine(first.back() + 3, past, pastRow);
    EXPECT_EQ(past, v.QueryLineCount());
}

// Joins up to 29 random pieces per line: blanks, tabs, characters of two and three bytes, and a
// lone 0x80 byte that is not valid UTF-8. A line may come out empty, and the last one gets no line
// feed, so one line can yield an empty string.
std::string RandomText(std::mt19937& rng, int lines) {
    static const char* pieces[] = {"word ", "longerword", "\t", " ", "x", "\xE4\xB8\xAD", "\xC3\xA9", "\x80", ";;"};
    std::string t;
    for (int l = 0; l < lines; ++l) {
        int n = int(rng() % 30);
        for (int k = 0; k < n; ++k) t += pieces[rng() % std::size(pieces)];
        if (l + 1 < lines) t += '\n';
    }
    return t;
}

TEST(TextViewModel, RowCacheEqualsTheWalkAfterRandomEditsResizesAndTabSizes) {
    // A fixed seed makes each run repeat the same edits, so the step number in a failure's trace
    // leads back to the same state.
    std::mt19937 rng(27);
    ViewRig rig(RandomText(rng, 2000), 30, 20);
    CCrystalTextView& v = rig.view;
    v.SetWordWrap(true);
    ExpectRowsMatchWalk(v, rng);
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        int lines = rig.buffer.QueryLineCount();
        // Of ten values, 0-3 insert, 4-6 delete, 7 resizes, 8 changes the tab size and 9 undoes.
        int op = int(rng() % 10);
        if (op < 4) {
            int line = int(rng() % unsigned(lines));
            // The + 1 lets the insertion land at the line's end and keeps the modulus from being
            // zero on an empty line.
            int x = int(rng() % unsigned(rig.buffer.QueryLineLength(line) + 1));
            std::string text = RandomText(rng, 1 + int(rng() % 3));
            std::string crlf;
            // RandomText breaks lines with a bare LF, while text handed to the buffer here carries
            // CR LF: "a\nb" goes in as "a\r\nb".
            for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            if (rng() % 5 == 0) crlf += std::string(1000, 'z');  // a line that wraps many times
            int el, ec;
            if (!crlf.empty()) rig.buffer.InsertTextAt(nullptr, line, x, crlf, el, ec, UNDO_TYPING);
        } else if (op < 7) {
            int a = int(rng() % unsigned(lines));
            // A deletion may span up to 600 lines, clamped to the last one, so large parts of the
            // kept row counts go at once.
            int b = std::min(lines - 1, a + int(rng() % 600));
            int ax = int(rng() % unsigned(rig.buffer.QueryLineLength(a) + 1));
            int bx = int(rng() % unsigned(rig.buffer.QueryLineLength(b) + 1));
            // On a single line the two random columns may come out reversed, and the range must
            // run forward.
            if (a == b && bx < ax) std::swap(ax, bx);
            rig.buffer.DeleteTextRange(nullptr, a, ax, b, bx, UNDO_DELETE);
        } else if (op == 7) {
            // Widths run from 0 to 699 pixels, so some leave no text column at all beside the
            // margin.
            v.OnSize(int(rng() % 700), 200);
        } else if (op == 8) {
            // 0, 65 and -4 lie outside the limits that SettingsKeepTheirLimits checks. Whatever
            // size the view then uses, its rows must agree with the walk.
            static const int sizes[] = {1, 2, 3, 4, 8, 64, 0, 65, -4};
            v.SetTabSize(sizes[rng() % std::size(sizes)]);
        } else {
            TextPos caret;
            rig.buffer.UndoLastGroup(caret);
        }
        // The walk wraps every line again, so it runs on each tenth step and after each resize,
        // tab change or undo, not after every insert or delete.
        if (step % 10 == 0 || op >= 7) ExpectRowsMatchWalk(v, rng);
        // The top row must stay inside the text even when a deletion or a wider window has just
        // removed the rows it stood on.
        ASSERT_TRUE(v.QueryTopRow() >= 0 && v.QueryTopRow() < std::max(1, v.CountScreenRows()));
    }
    ExpectRowsMatchWalk(v, rng);
}

TEST(TextViewModel, TenMegabyteLineWithAndWithoutWrap) {
    std::string line;
    line.reserve(10u << 20);
    while (line.size() < (10u << 20)) line += "token\t\xE4\xB8\xAD; ";
    ViewRig rig(line, 80, 30);
    CCrystalTextView& v = rig.view;
    v.SetParseFunction(ColorizeLineC);
    int len = rig.buffer.QueryLineLength(0);
    DisplayList list;
    v.OnDraw(list);
    int cells = 0;
    // Cells are 10 pixels wide, so the summed run widths divided by 10 give the columns drawn.
    for (const DisplayItem& i : list)
        if (i.op == DisplayOp::Text) cells += (i.rect.right - i.rect.left) / 10;
    EXPECT_LE(cells, 81);  // only what the window shows
    v.RunCommand(ID_EDIT_LINE_END);
    EXPECT_EQ(v.QueryCaretPos(), (TextPos{len, 0}));
    // At the line's end the view is scrolled so that the longest line's width ends at the right
    // edge of the 80 columns.
    EXPECT_EQ(v.QueryOffsetChar(), v.LongestLineWidth() - 80);
    v.OnDraw(list);
    EXPECT_FALSE(list.empty());

    v.SetWordWrap(true);
    // Wrapped text has nothing to the right of the window, so turning wrap on has to drop the
    // large horizontal offset left by the jump to the line's end.
    EXPECT_EQ(v.QueryOffsetChar(), 0);
    int rows = v.CountScreenRows();
    // 10485760 bytes at 80 to a row make 131072, and the wrapped line must take more rows than
    // that.
    EXPECT_GT(rows, (10 << 20) / 80);
    v.RunCommand(ID_EDIT_TEXT_END);
    EXPECT_EQ(v.QueryTopRow(), rows - 30);
    v.OnDraw(list);
    std::vector<std::string> texts;
    for (const DisplayItem& i : list)
        if (i.op == DisplayOp::Text && i.rect.top >= 0) texts.push_back(i.text);
    EXPECT_FALSE(texts.empty());
    TextPos hit = v.ClientPointToText(25, 5);
    int offset, rowInLine;
    v.CharToRowPosition(0, hit.x, offset, rowInLine);
    EXPECT_EQ(rowInLine, rows - 30);
    v.RunCommand(ID_EDIT_PAGE_UP);
    // A page is 29 of the 30 rows, one staying in sight: rows - 30 - 29 = rows - 59.
    EXPECT_EQ(v.QueryTopRow(), rows - 59);
}

// Checks at scale that an edit shifts the row sums below it and leaves those above alone. A full
// walk is made only after the text has been cut down.
TEST(TextViewModel, MillionLinesWithWrapKeepRowsInStepWithEdits) {
    std::string text;
    text.reserve(30u << 20);
    for (int i = 0; i < 1'000'000; ++i) {
        text += "line ";
        text += std::to_string(i);
        text += i % 10 == 0 ? " with a tail long enough to wrap at twenty\n" : "\n";
    }
    // Without the last line feed the text has exactly 1,000,000 lines and no empty one after them,
    // which the row sum below counts on.
    text.pop_back();
    ViewRig rig(text, 20, 40);
    CCrystalTextView& v = rig.view;
    v.SetWordWrap(true);
    int rows = v.CountScreenRows();
    EXPECT_EQ(rows, 900'000 + 100'000 * v.QueryRowsOfLine(0));
    // JumpToLine counts lines from 1 and caret positions from 0, hence 500,001 against 500,000.
    v.JumpToLine(500'001, false);
    EXPECT_EQ(v.QueryCaretPos().y, 500'000);
    for (int i = 0; i < 1000; ++i) v.RunCommand(ID_EDIT_LINE_DOWN);
    int line = v.QueryCaretPos().y;
    EXPECT_GT(line, 500'000);
    int top = v.QueryTopRow();
    // Enter mid-file: one more line and one more row; the rows above are untouched.
    int el, ec;
    rig.buffer.InsertTextAt(nullptr, line, 0, "\r\n", el, ec, UNDO_TYPING);
    EXPECT_EQ(v.CountScreenRows(), rows + 1);
    EXPECT_EQ(v.LineToFirstScreenRow(line + 1), v.LineToFirstScreenRow(line) + 1);
    EXPECT_EQ(v.QueryTopRow(), top);
    v.RunCommand(ID_EDIT_TEXT_END);
    EXPECT_EQ(v.QueryTopRow(), rows + 1 - 40);
    // The caret stands on the last line from the jump before, so it must move up with the text and
    // still be on the last line after 999,000 lines above it go.
    rig.buffer.DeleteTextRange(nullptr, 0, 0, 999'000, 0, UNDO_DELETE);
    std::vector<int> walk = WalkRows(v);
    EXPECT_EQ(v.CountScreenRows(), std::accumulate(walk.begin(), walk.end(), 0));
    EXPECT_EQ(v.QueryCaretPos().y, v.QueryLineCount() - 1);
}

TEST(TextViewModel, ClipboardCarriesUtf8WithLineFeeds) {
    ViewRig rig("one\ntw\xC3\xB6\nthree");
    CCrystalTextView& v = rig.view;
    v.RunCommand(ID_EDIT_COPY);  // nothing selected: the clipboard stays untouched
    EXPECT_EQ(rig.clipboard.sets, 0);
    EXPECT_FALSE(v.QueryCommandState(ID_EDIT_COPY).enabled);
    // Positions are {column, line}: from column 1 of "one" to column 2 of "three", which copies
    // "ne", the whole middle line and "th".
    v.SetSelectionRange({1, 0}, {2, 2});
    EXPECT_TRUE(v.QueryCommandState(ID_EDIT_COPY).enabled);
    v.RunCommand(ID_EDIT_COPY);
    EXPECT_EQ(rig.clipboard.text, "ne\ntw\xC3\xB6\nth");

    // Inward, LF and CR LF both become line breaks of the buffer.
    rig.clipboard.text = "a\nb\r\nc";
    std::string pasted;
    ASSERT_TRUE(v.PasteTextFromClipboard(pasted));
    EXPECT_EQ(pasted, "a\r\nb\r\nc");
    int el, ec;
    rig.buffer.InsertTextAt(nullptr, 0, 0, pasted, el, ec, UNDO_PASTE);
    // Two line breaks pasted into three lines make five; the pasted "c" joins the old first line.
    EXPECT_EQ(rig.buffer.QueryLineCount(), 5);
    EXPECT_EQ(rig.buffer.QueryLine(1), "b");

    // Empty text is refused rather than replacing what the clipboard holds.
    EXPECT_FALSE(v.CopyTextToClipboard(""));
    // A view built without a clipboard must fail each call quietly.
    CCrystalTextView bare;
    std::string out;
    EXPECT_FALSE(bare.PasteTextFromClipboard(out));
    EXPECT_FALSE(bare.CopyTextToClipboard("x"));
    EXPECT_FALSE(bare.ClipboardHasText());
}

TEST(TextViewModel, CodePageBufferGoesToTheClipboardAsUtf8) {
    // The literal is split because a hex escape takes every hex digit that follows it: "\x9Aa" in
    // one piece would read the a as part of the number.
    ViewRig rig(
        "\x9A"
        "a");  // CP1250 s caron
    rig.buffer.SetCodePage(1);
    CCrystalTextView& v = rig.view;
    EXPECT_TRUE(v.CopyTextToClipboard(std::string(rig.buffer.QueryLine(0))));
    EXPECT_EQ(rig.clipboard.text,
              "\xC5\xA1"
              "a");
    // The way back makes both conversions: two UTF-8 bytes become the one code page byte, and LF
    // becomes CR LF.
    rig.clipboard.text = "\xC5\xA1\n";
    std::string in;
    ASSERT_TRUE(v.PasteTextFromClipboard(in));
    EXPECT_EQ(in, "\x9A\r\n");
}

// Three views on one buffer: a and b share their vertical scroll, a and c their horizontal one.
// The test scrolls from either side of a link, edits through one pane and lets a linked pane die.
TEST(TextViewModel, LinkedPanesFollowEachOther) {
    CCrystalTextBuffer buffer;
    std::string text;
    for (int i = 0; i < 100; ++i) text += std::string(size_t(i), 'x') + "\n";
    FillBuffer(buffer, text);
    RecordingOwner oa, ob, oc;
    // Declared after the buffer and the owners they point to, so the views are destroyed first.
    CCrystalTextView a(&oa), b(&ob), c(&oc);
    for (CCrystalTextView* v : {&a, &b, &c}) {
        v->ConnectBuffer(&buffer);
        v->OnSize(220, 100);
    }
    CCrystalTextView::LinkPanes(a, b, true, false);  // side by side: rows follow
    CCrystalTextView::LinkPanes(a, c, false, true);  // one above the other: columns follow
    a.EnsurePositionVisible({50, 60});
    EXPECT_EQ(a.QueryTopLine(), 51);
    EXPECT_EQ(b.QueryTopLine(), 51);
    EXPECT_EQ(c.QueryTopLine(), 0);
    EXPECT_EQ(a.QueryOffsetChar(), 30);
    EXPECT_EQ(c.QueryOffsetChar(), 30);
    EXPECT_EQ(b.QueryOffsetChar(), 0);
    // The link works both ways: scrolling b moves a.
    b.ScrollLineDown();
    EXPECT_EQ(a.QueryTopLine(), 52);
    b.FollowPaneScroll(&b, true);  // a pane never follows itself
    // An edit through one pane moves the other's caret with the text.
    b.MoveCaretTo({3, 70});
    int el, ec;
    buffer.InsertTextAt(&a, 10, 0, "\r\n\r\n", el, ec, UNDO_TYPING);
    EXPECT_EQ(b.QueryCaretPos(), (TextPos{3, 72}));
    {
        CCrystalTextView d;
        d.ConnectBuffer(&buffer);
        CCrystalTextView::LinkPanes(a, d, true, true);
    }  // a pane that goes away unlinks itself
    // This scroll reaches a's linked panes after d is gone; a link left behind would lead to a
    // destroyed view.
    a.EnsurePositionVisible({0, 0});
    EXPECT_EQ(b.QueryTopLine(), 0);
    for (CCrystalTextView* v : {&a, &b, &c}) v->DisconnectBuffer();
}

TEST(TextViewModel, SettingsKeepTheirLimits) {
    ViewRig rig("\tx");
    CCrystalTextView& v = rig.view;
    for (int bad : {0, 65, -4, INT_MIN, INT_MAX}) {
        v.SetTabSize(bad);
        EXPECT_EQ(v.QueryTabSize(), 4) << bad;
    }
    v.SetTabSize(1);
    EXPECT_EQ(v.QueryExpandedLineLength(0), 2);
    v.SetTabSize(64);
    // The tab fills 64 columns and the x one more.
    EXPECT_EQ(v.QueryExpandedLineLength(0), 65);

    v.GrowFont(-1000);
    EXPECT_EQ(v.BaseFontHeight(), FONT_HEIGHT_MIN);
    // INT_MAX added to a positive height does not fit in an int, so the limit has to hold without
    // the sum wrapping round.
    v.GrowFont(INT_MAX);
    EXPECT_EQ(v.BaseFontHeight(), FONT_HEIGHT_MAX);
    v.GrowFont(INT_MIN);
    EXPECT_EQ(v.BaseFontHeight(), FONT_HEIGHT_MIN);
    // A negative height counts by its size, so -13 gives 13.
    v.SetBaseFont("Courier New", -13);
    EXPECT_EQ(v.BaseFontHeight(), 13);
    EXPECT_EQ(rig.owner.lastMeasured.face, "Courier New");

    // A new font is measured again; odd cells still give sane rows and columns.
    for (int cell : {1, 500}) {
        rig.owner.rowHeight = rig.owner.charWidth = cell;
        // Growing by 0 keeps the height but makes the view measure the font again, which is how it
        // learns of the owner's new cell size.
        v.GrowFont(0);
        EXPECT_EQ(v.QueryRowHeight(), cell);
        EXPECT_EQ(rig.owner.caretHeight, cell) << "the caret takes the new height before it moves";
        EXPECT_EQ(v.VisibleRowCount(), 100 / cell);
        // The default window is 420 by 100 pixels with a 20 pixel margin. One-pixel cells give 400
        // columns and 100 rows; 500-pixel cells give 0 of both.
        EXPECT_EQ(v.QueryVisibleColumns(), std::max(0, (420 - 20) / cell));
    }
    rig.owner.rowHeight = rig.owner.charWidth = 0;  // a broken measure still gives 1 pixel
    v.GrowFont(0);
    EXPECT_EQ(v.QueryRowHeight(), 1);
    EXPECT_EQ(v.QueryCharWidth(), 1);
}

TEST(TextViewModel, KeyTableAndCommandStates) {
    EXPECT_EQ(LookupKeyCommand('[', KEYMOD_CTRL), 37302);
    EXPECT_EQ(LookupKeyCommand(']', KEYMOD_CTRL), 37302);
    // 0 means that no command is bound to the key.
    EXPECT_EQ(LookupKeyCommand(KEY_ESCAPE, KEYMOD_NONE), 0);
    EXPECT_EQ(LookupKeyCommand('a', KEYMOD_CTRL), 43912);
    EXPECT_EQ(LookupKeyCommand('A', KEYMOD_NONE), 0);
    EXPECT_EQ(LookupKeyCommand(KEY_INSERT, KEYMOD_CTRL), 43909);
    EXPECT_EQ(LookupKeyCommand(KEY_END, KEYMOD_CTRL | KEYMOD_SHIFT), 37125);
    // Every key bound once.
    const auto& table = TextViewKeyTable();
    for (size_t i = 0; i < table.size(); ++i)
        for (size_t j = i + 1; j < table.size(); ++j)
            EXPECT_FALSE(table[i].key == table[j].key && table[i].modifiers == table[j].modifiers) << i << " " << j;

    CCrystalTextView v;
    // Runs through the movement commands by number, on a view with no buffer: each must still be
    // enabled and report that it ran.
    for (int id = ID_EDIT_CHAR_LEFT; id <= ID_EDIT_EXT_TEXT_END; ++id) {
        CommandState s = v.QueryCommandState(id);
        EXPECT_TRUE(s.handled && s.enabled) << id;
        EXPECT_TRUE(v.RunCommand(id)) << id;
    }
    EXPECT_TRUE(v.QueryCommandState(ID_EDIT_SELECT_ALL).enabled);
    // Editing commands belong to the edit view; the paired-bracket command is the text view's.
    EXPECT_FALSE(v.QueryCommandState(43910).handled);
    EXPECT_FALSE(v.RunCommand(43910));
    EXPECT_TRUE(v.QueryCommandState(37302).handled);
}

// Every query with positions past the text, with no buffer, an empty buffer and odd windows.
TEST(TextViewModel, BadInputsGiveLimitedAnswers) {
    // Positions before, past and far outside the text; the INT_MAX and INT_MIN pairs also catch
    // arithmetic that would overflow.
    const TextPos odd[] = {{-5, 0}, {0, -5}, {1000, 0}, {0, 1000}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}};
    const std::pair<int, int> sizes[] = {{0, 0}, {1, 1}, {10, 300}, {420, 100}};
    // Kind 0 has no buffer, 1 an empty one and 2 text with tabs, a stray byte and characters of
    // several bytes.
    for (int kind = 0; kind < 3; ++kind) {
        for (bool wrap : {false, true}) {
            for (auto [w, h] : sizes) {
                SCOPED_TRACE(std::to_string(kind) + (wrap ? " wrap " : " ") + std::to_string(w) + "x" +
                             std::to_string(h));
                RecordingOwner owner;
                MemoryClipboard clip;
                CCrystalTextBuffer buffer;
                CCrystalTextView v(&owner, &clip);
                if (kind == 1) {
                    buffer.StartEmpty();
                    v.ConnectBuffer(&buffer);
                } else if (kind == 2) {
                    FillBuffer(buffer, "\t\t\t\n\x80\xF0\x9F\x98\x80\xE4\xB8\xAD\nabc");
                    v.ConnectBuffer(&buffer);
                }
                v.OnSize(w, h);
                v.SetWordWrap(wrap);
                v.OnSetFocus();
                // The same pair serves as text position, row and column, and pixel point. Most of
                // these calls only have to return; those that yield a text position must yield a
                // valid one.
                for (TextPos p : odd) {
                    int x, y, off, row;
                    v.LocateTextPos(p, x, y);
                    v.TextToColumn(p);
                    v.CharToRowPosition(p.y, p.x, off, row);
                    v.EnsurePositionVisible(p);
                    v.MoveCaretTo(p);
                    v.SetSelectionRange({0, 0}, p);
                    v.RowColumnToChar(p.y, p.x, 0);
                    TextPos t = v.ClientPointToText(p.x, p.y);
                    EXPECT_TRUE(v.IsValidTextPosition(t));
                    t = v.RowColumnToText(p.x, p.y);
                    EXPECT_TRUE(v.IsValidTextPosition(t));
                    v.QueryWrapPoints(p.y, nullptr);
                    v.QueryRowsOfLine(p.y);
                    v.LineToFirstScreenRow(p.y);
                    std::string expanded;
                    v.ExpandLineText(v.QueryLineText(0), v.QueryLineLength(0), p.x, p.y, expanded);
                    for (int id = ID_EDIT_CHAR_LEFT; id <= ID_EDIT_EXT_TEXT_END; ++id) {
                        // Each command starts from the odd position again, since the one before
                        // may have moved the caret to a sound place.
                        v.MoveCaretTo(p);
                        v.RunCommand(id);
                        if (id != ID_EDIT_SCROLL_UP && id != ID_EDIT_SCROLL_DOWN)  // these leave the caret
                            EXPECT_TRUE(v.IsValidTextPosition(v.QueryCaretPos())) << id;
                    }
                    v.RunCommand(ID_EDIT_SELECT_ALL);
                    v.RunCommand(ID_EDIT_COPY);
                }
                // The ends of the 16-bit range, then one wheel notch each way.
                for (int d : {-32768, 32767, 120, -120}) v.OnMouseWheel(d);
                for (int code = SB_LINEUP; code <= SB_ENDSCROLL; ++code) {
                    v.OnVScroll(code, INT_MAX);
                    v.OnHScroll(code, INT_MIN);
                }
                for (int n : {INT_MIN, INT_MAX, 0, -1}) {
                    v.JumpToLine(n, true);
                    v.JumpToLine(n, false);
                }
                EXPECT_TRUE(v.IsValidTextPosition(v.QueryCaretPos()));
                EXPECT_GE(v.QueryTopRow(), 0);
                // A view may count no rows at all, and top row 0 must still pass then.
                EXPECT_LT(v.QueryTopRow(), std::max(1, v.CountScreenRows()));
                DisplayList list;
                v.OnDraw(list);
                v.DisconnectBuffer();
            }
        }
    }
}

// The find commands run on the model through FindView.
TEST(TextViewModel, FindCommandsSelectTheHitAndScrollToIt) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += (i == 40 ? "here is the needle" : "hay") + std::string("\n");
    ViewRig rig(text, 40, 10);
    CCrystalTextView& v = rig.view;
    FindCommands find(v, nullptr, "");
    TextPos hit;
    ASSERT_EQ(find.SearchText("needle", {0, 0}, 0, false, hit), SearchResult::Found);
    // "here is the " is 12 characters long and the hit 6, so the selection runs from column 12 to
    // 18 with the caret at its end.
    EXPECT_TRUE(find.SelectFoundText(hit, 6, false));
    TextPos s, e;
    v.QuerySelection(s, e);
    EXPECT_EQ(s, (TextPos{12, 40}));
    EXPECT_EQ(e, (TextPos{18, 40}));
    EXPECT_EQ(v.QueryCaretPos(), (TextPos{18, 40}));
    EXPECT_LE(v.QueryTopRow(), 40);
    EXPECT_GT(v.QueryTopRow() + 10, 40);
}

}  // namespace

namespace {

TEST(TextViewModel, CursorShapeOverMarginSelectionAndText) {
    ViewRig rig("abcdef\nabcdef");
    CCrystalTextView& v = rig.view;
    v.SetSelectionRange({1, 0}, {4, 0});
    using Shape = CCrystalTextView::CursorShape;
    // The margin takes the first 20 pixels, so x = 5 is in it. In the text, offset 25 is column 2,
    // inside the selected columns 1 to 3, and offset 55 is column 5, outside them.
    EXPECT_EQ(v.QueryCursorShape(5, 5), Shape::Margin);
    EXPECT_EQ(v.QueryCursorShape(20 + 25, 5), Shape::Arrow);  // over the c
    EXPECT_EQ(v.QueryCursorShape(20 + 55, 5), Shape::IBeam);
    EXPECT_EQ(v.QueryCursorShape(20 + 25, 15), Shape::IBeam);
    v.SetDragDropDisabled(true);
    // With dragging off, the selected text no longer asks for the arrow, and the view leaves the
    // cursor as it is.
    EXPECT_EQ(v.QueryCursorShape(20 + 25, 5), Shape::Unchanged);
}

TEST(TextViewModel, SourceTypeSettingsReachTheView) {
    ViewRig rig(std::string(100, 'x'), 30, 10);
    SourceTypeTable table;
    SourceTypeEntry& row = table.Row(1);
    // No flag for the selection margin is set here, so selecting this type must also hide the
    // margin.
    row.flags = SRC_WORD_WRAP | SRC_SHOW_WHITESPACE | SRC_LINE_END_LF;
    row.tabSize = 8;
    SourceTypeSelection selection(table, rig.view);
    ASSERT_TRUE(selection.SelectSourceType(&row));
    EXPECT_TRUE(rig.view.IsWordWrapOn());
    EXPECT_TRUE(rig.view.IsWhitespaceShown());
    EXPECT_FALSE(rig.view.IsSelectionMarginShown());
    EXPECT_EQ(rig.view.QueryTabSize(), 8);
    EXPECT_EQ(rig.view.QueryLineEndStyle(), LINE_END_LF);
    // The window is 20 + 30 * 10 = 320 pixels wide; less a 1 pixel band that leaves 31 whole
    // columns, and 100 characters need 4 rows.
    EXPECT_EQ(rig.view.CountScreenRows(), 4);  // 31 columns without the margin band
}

}  // namespace
