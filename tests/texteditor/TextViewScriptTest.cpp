// Scripted runs of the source view model: each row of a table is a text, then steps (resize,
// keys through the key table, commands, scroll codes, wheel, client points, edits) and checks
// ("=" steps) of caret, anchor, selection, top row, offset, scroll bars and redrawn rows.
//
// Step words: cols C R (client of C columns and R rows of 10 x 10 pixel cells), size W H,
// cell H W, wrap 0|1, tab N, caret X Y, select AX AY CX CY, key Shift+Down, cmd ID, wheel D,
// vscroll CODE [POS], hscroll CODE [POS], jump N rel|abs, ensure X Y, insert X Y TEXT ('|' is a
// line break), delete X1 Y1 X2 Y2, save, restore, clear (forget redraws), scrolltop ROW.
// Checks: =caret X Y, =anchor X Y, =sel X1 Y1 X2 Y2 (ordered), =top ROW, =topline L,
// =offset C, =vbar MIN MAX PAGE POS, =hbar MIN MAX PAGE POS, =redrawn FIRST END (rows),
// =rows N, =column N, =hit PX PY X Y, =locate X Y PX PY, =row2line ROW LINE ROWINLINE,
// =line2row LINE ROW.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/texteditor/TextViewTestSupport.h"
#include "texteditor/view/TextViewKeys.h"

using namespace orv;
using namespace orv::test;

namespace {

// One row of a table. RunScript builds a view on text and runs steps, which are separated by
// semicolons; name labels the row in failure messages.
struct Script {
    const char* name;
    std::string text;
    const char* steps;
};

// Gives -1 for an unknown name, which RunScript turns into a failure. The Windows codes for left
// and right have the same values as those for up and down, so one set of names serves both bars:
// "hscroll linedown" moves one column to the right.
int ScrollCodeFromName(const std::string& name) {
    static const std::map<std::string, int> codes = {
        {"lineup", SB_LINEUP}, {"linedown", SB_LINEDOWN}, {"pageup", SB_PAGEUP},    {"pagedown", SB_PAGEDOWN},
        {"top", SB_TOP},       {"bottom", SB_BOTTOM},     {"thumb", SB_THUMBTRACK}, {"end", SB_ENDSCROLL},
    };
    auto it = codes.find(name);
    return it == codes.end() ? -1 : it->second;
}

// Keeps empty pieces and returns at least one: "a;;b" gives "a", "" and "b", and an empty string
// gives one empty piece.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece has no separator after it, so the loop has not stored it yet.
    out.push_back(cur);
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Script.
// Without it a failing row would be printed as raw bytes instead of by its name.
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

// Runs the steps in order on one view, so each step starts from the state the earlier ones left. A
// failed ASSERT returns from here and drops the rest of the script, whereas a failed EXPECT is
// noted and the run goes on. ASSERT also requires the function to return void.
void RunScript(const Script& script) {
    ViewRig rig(script.text);
    CCrystalTextView& v = rig.view;
    RecordingOwner& o = rig.owner;
    int stepNo = 0;
    for (std::string step : Split(script.steps, ';')) {
        ++stepNo;
        std::istringstream in(step);
        std::string word;
        // Skips empty pieces, such as the one after a closing semicolon; they still count in the
        // step number.
        if (!(in >> word)) continue;
        // The trace lives until the end of this turn of the loop, so a failure names the step it
        // belongs to.
        SCOPED_TRACE(std::string(script.name) + ", step " + std::to_string(stepNo) + ": " + step);
        // Gives 0 when the step has no more numbers, which is what makes POS optional in the
        // scroll steps. It also means that a number forgotten in a check is compared as 0 and not
        // reported as missing.
        auto num = [&] {
            long long n = 0;
            in >> n;
            return int(n);
        };
        // Separate statements make sure that X is read before Y.
        auto pos = [&] {
            int x = num();
            int y = num();
            return TextPos{x, y};
        };
        if (word == "cols") {
            int c = num(), r = num();
            // The margin takes 20 pixels and a cell 10 by 10, so "cols 40 10" is a client area of
            // 420 by 100.
            v.OnSize(20 + 10 * c, 10 * r);
        } else if (word == "size") {
            int w = num(), h = num();
            v.OnSize(w, h);
        } else if (word == "cell") {
            // Height comes first here, unlike in "size". The owner must hold the new numbers
            // before the view is called.
            o.rowHeight = num();
            o.charWidth = num();
            v.GrowFont(0);
        } else if (word == "wrap") {
            v.SetWordWrap(num() != 0);
        } else if (word == "tab") {
            v.SetTabSize(num());
        } else if (word == "caret") {
            // Anchor, selection and caret are set separately, so a plain caret step has to set all
            // three; a left-over anchor would otherwise be the starting point of a later Shift
            // move.
            TextPos p = pos();
            v.SetAnchor(p);
            v.SetSelectionRange(p, p);
            v.MoveCaretTo(p);
        } else if (word == "select") {
            // The first position becomes the anchor and the second the caret, in either text
            // order: "select 4 0 1 0" leaves the caret at the front of the selection.
            TextPos a = pos(), c = pos();
            v.SetAnchor(a);
            v.SetSelectionRange(a, c);
            v.MoveCaretTo(c);
        } else if (word == "key") {
            std::string name;
            in >> name;
            unsigned mods = 0;
            // Fills in mods as well as returning the key, so it must run before the lookup. Going
            // through the key table means that these scripts test the bindings together with the
            // commands.
            int key = KeyFromName(name, mods);
            int id = LookupKeyCommand(key, mods);
            ASSERT_NE(id, 0) << "unbound key " << name;
            ASSERT_TRUE(v.RunCommand(id));
        } else if (word == "cmd") {
            ASSERT_TRUE(v.RunCommand(num()));
        } else if (word == "wheel") {
            // Positive amounts scroll up. A notch of 120 is three rows, or 40 units a row, so 39
            // units move nothing.
            v.OnMouseWheel(num());
        } else if (word == "vscroll" || word == "hscroll") {
            std::string code;
            in >> code;
            // Read even when the script gives no position. In "vscroll thumb 50; vscroll end" the
            // second step passes 0, and the top must still stay at 50.
            int track = num();
            int c = ScrollCodeFromName(code);
            ASSERT_GE(c, 0);
            if (word == "vscroll")
                v.OnVScroll(c, track);
            else
                v.OnHScroll(c, track);
        } else if (word == "jump") {
            int n = num();
            std::string mode;
            in >> mode;
            v.JumpToLine(n, mode == "rel");
        } else if (word == "ensure") {
            v.EnsurePositionVisible(pos());
        } else if (word == "insert") {
            // The text is read as one word, so it cannot hold blanks. "x|y|z" brings two line
            // breaks and moves the lines below down by two.
            TextPos p = pos();
            std::string t;
            in >> t;
            std::string crlf;
            // The whole conditional is evaluated before it is appended; both branches are strings
            // so that they have one type.
            for (char c : t) crlf += c == '|' ? std::string("\r\n") : std::string(1, c);
            int el, ec;
            // Edits go straight to the buffer, which takes the line before the column. The view is
            // not told by the script, so later checks show whether its caret, selection and top
            // line followed the change.
            ASSERT_TRUE(rig.buffer.InsertTextAt(nullptr, p.y, p.x, crlf, el, ec, UNDO_TYPING));
        } else if (word == "delete") {
            TextPos a = pos(), b = pos();
            ASSERT_TRUE(rig.buffer.DeleteTextRange(nullptr, a.y, a.x, b.y, b.x, UNDO_DELETE));
        } else if (word == "save") {
            v.SaveCaretPos();
        } else if (word == "restore") {
            v.RestoreCaretPos();
        } else if (word == "clear") {
            // Without this, =redrawn would also cover the rows redrawn by the steps that set the
            // scene.
            o.ClearRecords();
        } else if (word == "scrolltop") {
            v.ScrollTopToRow(num());
        } else if (word == "=caret") {
            EXPECT_EQ(v.QueryCaretPos(), pos());
        } else if (word == "=anchor") {
            EXPECT_EQ(v.QueryAnchor(), pos());
        } else if (word == "=sel") {
            // The view reports the ends in text order, however the selection was made; =anchor and
            // =caret tell its direction.
            TextPos a = pos(), b = pos(), s, e;
            v.QuerySelection(s, e);
            EXPECT_EQ(s, a);
            EXPECT_EQ(e, b);
        } else if (word == "=top") {
            EXPECT_EQ(v.QueryTopRow(), num());
        } else if (word == "=topline") {
            EXPECT_EQ(v.QueryTopLine(), num());
        } else if (word == "=offset") {
            EXPECT_EQ(v.QueryOffsetChar(), num());
        } else if (word == "=vbar" || word == "=hbar") {
            ScrollBarState want;
            // Read one at a time in the order MIN MAX PAGE POS. For 30 lines in ten rows after one
            // notch down this is 0 29 10 3: the last row, the visible rows and the top row.
            want.min = num();
            want.max = num();
            want.page = num();
            want.pos = num();
            // Taken from the owner, so the check covers what the view reported to its window and
            // not only its own state.
            const ScrollBarState& got = word == "=vbar" ? o.vbar : o.hbar;
            EXPECT_EQ(got.min, want.min);
            EXPECT_EQ(got.max, want.max);
            EXPECT_EQ(got.page, want.page);
            EXPECT_EQ(got.pos, want.pos);
        } else if (word == "=redrawn") {
            int first = num(), end = num();
            // The end is exclusive: moving the caret from row 8 to row 9 redraws both, which is 8
            // 10.
            EXPECT_EQ(o.InvalidatedRows(), std::make_pair(first, end));
        } else if (word == "=rows") {
            EXPECT_EQ(v.CountScreenRows(), num());
        } else if (word == "=column") {
            // The column that vertical moves aim for, which may lie beyond the caret: going down
            // from column 20 to a line of three characters gives caret 3 but column 20.
            EXPECT_EQ(v.QueryCaretColumn(), num());
        } else if (word == "=hit") {
            // Both pixels are read beforehand because the order in which function arguments are
            // evaluated is not fixed; this leaves one reading call inside the check.
            int px = num(), py = num();
            EXPECT_EQ(v.ClientPointToText(px, py), pos());
        } else if (word == "=locate") {
            TextPos p = pos();
            int px = num(), py = num(), x = 0, y = 0;
            // With twelve columns and wrap, position 12 of the long line is the third cell of row
            // 1, whose text starts at 10: x is 20 + 2 * 10 = 40 and y is 10.
            v.LocateTextPos(p, x, y);
            EXPECT_EQ(x, px);
            EXPECT_EQ(y, py);
        } else if (word == "=row2line") {
            int row = num(), line = 0, rowIn = 0;
            v.ScreenRowToLine(row, line, rowIn);
            EXPECT_EQ(line, num());
            EXPECT_EQ(rowIn, num());
        } else if (word == "=line2row") {
            int line = num();
            EXPECT_EQ(v.LineToFirstScreenRow(line), num());
        } else {
            // A misspelt word must fail; skipped silently, it would take its check away without a
            // sign.
            FAIL() << "unknown step word " << word;
        }
    }
}

// 30 lines "line 0" .. "line 29".
std::string NumberedLines(int n, const std::string& prefix = "line ") {
    std::string t;
    // The break goes before every line but the first, so n lines come out as n; a closing break
    // would add an empty one.
    for (int i = 0; i < n; ++i) t += (i ? "\n" : "") + prefix + std::to_string(i);
    return t;
}

// Defined ahead of the tables that copy it, since globals of one source file are initialized in
// the order in which they appear.
const std::string kThirty = NumberedLines(30);
// Ten groups of four with single blanks between them. At twelve columns a row holds two groups and
// the blank after them, so rows start at 0, 10, 20, 30 and 40, and End from position 12 stops at
// 19, before the blank.
const std::string kLong = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj";  // 49 characters

// Rows, scrolling, positions and scroll bars.
const Script kRowScripts[] = {
    {"wheel notch scrolls three rows each way, 39 units none", kThirty,
     "cols 40 10; wheel -120; =top 3; =topline 3; =vbar 0 29 10 3; wheel 120; =top 0; wheel 39; =top 0;"
     "wheel -39; =top 0; wheel -32768; =top 29; wheel 32767; =top 0"},
    {"page down from the top with 20 visible rows keeps one row", NumberedLines(100),
     "cols 40 20; vscroll pagedown; =top 19; vscroll pageup; =top 0; vscroll bottom; =top 81; vscroll top; =top 0;"
     "vscroll thumb 50; =top 50; vscroll end; =top 50; vscroll linedown; =top 51; vscroll thumb 500; =top 99"},
    {"a window grown until everything fits scrolls back to row 0", kThirty,
     "cols 40 10; scrolltop 12; =top 12; =topline 12; cols 40 29; =top 12; cols 40 30; =top 0; =topline 0;"
     "=vbar 0 29 30 0"},
    {"ensure visible scrolls just enough, both ways", kThirty,
     "cols 5 10; ensure 0 15; =top 6; ensure 0 2; =top 2; ensure 6 2; =offset 1; =hbar 0 6 5 1; ensure 0 2; =offset 0"},
    {"caret down past the window scrolls one row and redraws the two lines", kThirty,
     "cols 40 10; caret 3 8; clear; key Down; =caret 3 9; =top 0; =redrawn 8 10; key Down; =caret 3 10; =top 1"},
    {"identity rows without wrap", kThirty, "=row2line 7 7 0; =line2row 7 7; =rows 30"},
    {"wrap: rows of a long line, hit test and caret placement", kLong,
     "cols 12 10; wrap 1; =rows 5; =row2line 1 0 1; =line2row 0 0; =hit 20 10 10 0; =hit 1000 10 19 0;"
     "=hit 0 0 0 0; =locate 12 0 40 10; =locate 10 0 20 10"},
    {"wrap: horizontal requests change nothing", kLong,
     "cols 12 10; wrap 1; hscroll linedown; =offset 0; hscroll thumb 20; =offset 0; ensure 49 0; =offset 0; =top 0"},
    {"wrap: a resize that rewraps lines above the top keeps the top line", kLong + "\n" + kLong + "\n" + kThirty,
     "cols 12 5; wrap 1; scrolltop 10; =topline 2; =top 10; cols 30 5; =topline 2; =top 4; cols 6 5; =topline 2;"
     "=row2line 20 2 0; =top 20"},
    {"wrap: the row moves of End and Home on a wrapped row", kLong,
     "cols 12 10; wrap 1; caret 12 0; key End; =caret 19 0; key Home; =caret 10 0; key Ctrl+End; =caret 49 0;"
     "key Home; =caret 40 0"},
    {"wrap: Down walks rows of one line keeping the column", kLong,
     "cols 12 10; wrap 1; caret 2 0; key Down; =caret 12 0; key Down; =caret 22 0; key Up; key Up; =caret 2 0"},
    {"relative and absolute jumps", kThirty,
     "caret 3 10; jump 1 rel; =caret 3 11; caret 3 10; jump -1 rel; =caret 3 9; jump 1 abs; =caret 3 0;"
     "caret 3 10; jump 0 abs; =caret 3 0; jump 2147483647 abs; =caret 3 29; jump -2147483648 abs; =caret 3 29;"
     "jump -2147483648 rel; =caret 3 29; jump 2147483647 rel; =caret 3 29; =anchor 3 29; =sel 3 29 3 29"},
    {"a jump to a shorter line keeps inside it", "abcdef\nab\n\nabcdef",
     "caret 5 0; jump 2 abs; =caret 1 1; jump 3 abs; =caret 0 2"},
    {"restore after the saved line was deleted does nothing", "one\ntwo\nthree\nfour",
     "caret 4 3; save; caret 1 0; delete 0 2 0 3; restore; =caret 1 0"},
    {"restore after characters of the saved line were deleted goes to its start", "one\ntwo\nthree",
     "caret 4 2; save; caret 0 0; delete 2 2 5 2; restore; =caret 0 2; =anchor 0 2"},
    {"an insertion above moves caret, selection and top line with the text", kThirty,
     "cols 40 5; scrolltop 10; select 1 12 3 12; insert 0 2 x|y|z; =sel 1 14 3 14; =caret 3 14; =topline 12; =top 12;"
     "=vbar 0 31 5 12"},
    {"the buffer emptied under caret and selection", kThirty,
     "cols 40 5; scrolltop 20; select 2 21 4 25; delete 0 0 7 29; =caret 0 0; =sel 0 0 0 0; =topline 0; =top 0;"
     "key Down; =caret 0 0; key Ctrl+Shift+End; =sel 0 0 0 0; =rows 1"},
    {"horizontal scroll codes and their limits", "abcdefghijklmnopqrstuvwxyz0123456789",
     "cols 10 5; =hbar 0 35 10 0; hscroll linedown; =offset 1; hscroll pagedown; =offset 10; hscroll bottom; =offset "
     "27;"
     "hscroll thumb 500; =offset 35; hscroll top; =offset 0; hscroll lineup; =offset 0"},
    {"scroll-only keys move neither caret nor selection", kThirty,
     "cols 40 5; select 0 1 2 1; key Ctrl+Down; key Ctrl+Down; =topline 2; =sel 0 1 2 1; key Ctrl+Up; =topline 1;"
     "key Ctrl+Up; key Ctrl+Up; =topline 0"},
    {"wrap: the rows of aaa bbb ccc at width 6", "aaa bbb ccc\nabcdefghij",
     "cols 6 10; wrap 1; =rows 5; =row2line 2 0 2; =line2row 1 3; caret 0 0; key End; =caret 3 0; key Down;"
     "=caret 7 0; key Down; =caret 11 0; key Down; =caret 3 1; key End; =caret 4 1; key Down; =caret 9 1; key Down;"
     "=caret 9 1"},
    {"wrap: wheel, page and bottom codes count rows, not lines", kLong + "\n" + kLong + "\n" + kThirty,
     "cols 12 10; wrap 1; =rows 40; =vbar 0 39 10 0; wheel -120; =top 3; =topline 0; wheel -120; =top 6; =topline 1;"
     "vscroll pagedown; =top 15; =topline 7; vscroll bottom; =top 31; wheel -32768; =top 39; =topline 31"},
    {"wrap: growing the window until all rows fit scrolls to the top", kLong + "\n" + kLong,
     "cols 12 4; wrap 1; scrolltop 6; =top 6; cols 12 10; =top 0; =vbar 0 9 10 0"},
    {"extending the selection redraws the lines it changes", kThirty,
     "cols 40 10; caret 0 2; key Shift+Down; clear; key Shift+Down; =redrawn 3 5; key Shift+Up; =sel 0 2 0 3;"
     "clear; key Up; =sel 0 1 0 1; =redrawn 1 4"},
};

// Caret, selection and movement commands.
const Script kMoveScripts[] = {
    {"word stops leftwards", "foo  ;;bar",
     "caret 10 0; key Ctrl+Left; =caret 7 0; key Ctrl+Left; =caret 5 0;"
     "key Ctrl+Left; =caret 0 0; key Ctrl+Left; =caret 0 0"},
    {"word stops rightwards", "foo  ;;bar",
     "caret 0 0; key Ctrl+Right; =caret 5 0; key Ctrl+Right; =caret 7 0;"
     "key Ctrl+Right; =caret 10 0"},
    {"ctrl+right passes one empty line", "abc\n\nxyz", "caret 3 0; key Ctrl+Right; =caret 0 2"},
    {"word moves across line ends", "abc\ndef",
     "caret 0 1; key Ctrl+Left; =caret 0 0; key Ctrl+Right; =caret 3 0;"
     "key Ctrl+Right; =caret 0 1"},
    {"word left at the text start keeps the anchor of an extension", "abc def",
     "caret 4 0; key Shift+Left; key Ctrl+Shift+Left; =sel 0 0 4 0; key Ctrl+Shift+Left; =anchor 4 0; =sel 0 0 4 0"},
    {"word right at the text end does nothing", "abc",
     "select 0 0 3 0; key Ctrl+Shift+Right; =sel 0 0 3 0; =anchor 0 0"},
    {"up and down keep the column over a short line",
     "0123456789012345678901234567890\nabc\n0123456789012345678901234567890",
     "caret 20 0; key Down; =caret 3 1; =column 20; key Down; =caret 20 2; key Up; key Up; =caret 20 0; key Down;"
     "key Left; =column 2; key Down; =caret 2 2"},
    {"home toggles between indentation and row start", "    x\n   ",
     "caret 5 0; key Home; =caret 4 0; key Home; =caret 0 0; key Home; =caret 4 0; caret 2 1; key Home; =caret 0 1"},
    {"left and right collapse a selection without moving further", "abcdef",
     "select 1 0 4 0; key Left; =caret 1 0; =sel 1 0 1 0; select 4 0 1 0; key Right; =caret 4 0; =sel 4 0 4 0;"
     "select 1 0 4 0; key Ctrl+Left; =caret 1 0; select 1 0 4 0; key Ctrl+Right; =caret 4 0"},
    {"up and down from a selection go on from its ends with the remembered column", "abcdef\nabcdef\nabcdef",
     "select 2 1 5 1; key Up; =caret 5 0; =sel 5 0 5 0; select 5 1 2 1; key Down; =caret 2 2"},
    {"left and right cross line ends and stop at the text ends", "ab\ncd",
     "caret 0 1; key Left; =caret 2 0; key Right; =caret 0 1; caret 0 0; key Left; =caret 0 0; caret 2 1; key Right;"
     "=caret 2 1"},
    {"shift extends from the anchor", "abcdef\nabcdef",
     "caret 2 0; key Shift+Right; key Shift+Right; =sel 2 0 4 0; =anchor 2 0; key Shift+Down; =sel 2 0 4 1;"
     "key Shift+Home; =sel 2 0 0 1; key Shift+Ctrl+Home; =sel 0 0 2 0; key Ctrl+Shift+End; =sel 2 0 6 1"},
    {"select all keeps the anchor", "abc\ndef\nghi",
     "caret 1 1; cmd 43912; =sel 0 0 3 2; =caret 3 2; =anchor 1 1; key Shift+Left; =sel 1 1 2 2"},
    {"page down near the end never passes the last row", NumberedLines(25),
     "cols 40 10; caret 0 20; scrolltop 18; key PgDn; =top 24; =caret 0 24; key PgDn; =top 24; =caret 0 24;"
     "key PgUp; =top 15; =caret 0 15"},
    {"page moves keep the caret's screen row", NumberedLines(100),
     "cols 40 10; caret 2 3; key PgDn; =top 9; =caret 2 12; key Shift+PgDn; =top 18; =caret 2 21; =sel 2 12 2 21;"
     "key PgUp; =top 9; =caret 2 12; =sel 2 12 2 12"},
    {"wrap: word stops and column memory across wrapped rows", "foo  ;;bar\n0123456789012345678901234567\nab",
     "cols 8 10; wrap 1; caret 10 0; key Ctrl+Left; =caret 7 0; key Ctrl+Left; =caret 5 0; key Ctrl+Left; =caret 0 0;"
     "key Ctrl+Right; =caret 5 0; caret 5 1; key Down; =caret 12 1; key Down; =caret 20 1; key Down; =caret 28 1;"
     "key Down; =caret 2 2; =column 5; key Up; =caret 28 1; key Up; =caret 20 1"},
    {"wrap: select all keeps the anchor and page down stops at the last row", kThirty,
     "cols 4 10; wrap 1; caret 2 5; cmd 43912; =anchor 2 5; key Shift+Left; =sel 2 5 6 29; key Ctrl+Home; key PgDn;"
     "key PgDn; key PgDn; key PgDn; key PgDn; key PgDn; key PgDn; key PgDn; =top 59; key PgUp; =top 50"},
    {"end and text ends", "  abc\nxy",
     "caret 0 0; key End; =caret 5 0; key Ctrl+End; =caret 2 1; key Ctrl+Home;"
     "=caret 0 0"},
};

// An empty fixture of its own gives this table its own suite, which can be picked by a test
// filter.
class RowScript : public ::testing::TestWithParam<Script> {};
// Runs once for each row with a view built anew, so the rows do not depend on one another.
TEST_P(RowScript, Runs) { RunScript(GetParam()); }
// The rows are numbered by their place in the table, so adding one in the middle shifts the test
// names after it; the name printed by PrintTo stays the same.
INSTANTIATE_TEST_SUITE_P(TextView, RowScript, ::testing::ValuesIn(kRowScripts));

class MoveScript : public ::testing::TestWithParam<Script> {};
TEST_P(MoveScript, Runs) { RunScript(GetParam()); }
// Shares the TextView prefix with the table above; the fixture name keeps the two sets of tests
// apart.
INSTANTIATE_TEST_SUITE_P(TextView, MoveScript, ::testing::ValuesIn(kMoveScripts));

}  // namespace
