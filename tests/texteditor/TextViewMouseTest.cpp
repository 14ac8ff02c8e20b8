// The mouse controller of a view, driven by scripted events on a view of 10 x 10 pixel cells
// (the margin is 20 pixels wide): clicks, double clicks, row selection in the margin, the
// auto-scroll tick, right clicks, and the drag that starts from a press inside the selection.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/texteditor/EditViewTestSupport.h"
#include "texteditor/view/TextDropTarget.h"
#include "texteditor/view/TextViewMouse.h"

namespace orv::test {
namespace {

// Records what the controller asks of its window instead of doing it. captured and timerMs hold
// the present state rather than counts, so a test can see both that a selection started them and
// that its end undid them.
class FakeMouseOwner : public TextMouseOwner {
public:
    bool captured = false;
    int timerMs = 0;
    int ibeam = 0;
    int drags = 0;
    TextDragData lastDrag;
    int lastEffects = 0;
    // May be left empty; RunTextDrag then reports DROPEFFECT_NONE, which stands for a drag that
    // nobody accepted.
    std::function<int(const TextDragData&)> onDrag;

    void CaptureMouse() override { captured = true; }
    void ReleaseMouse() override { captured = false; }
    void StartSelectionTimer(int ms) override { timerMs = ms; }
    // Zero stands for a stopped timer, so a running one must be started with a nonzero period to
    // be told apart.
    void StopSelectionTimer() override { timerMs = 0; }
    void ShowIBeamCursor() override { ++ibeam; }
    // Returns at once and keeps a copy of the data, so a test can look at the payload and the
    // offered effects after OnMouseMove has come back.
    int RunTextDrag(const TextDragData& data, int effects) override {
        ++drags;
        lastDrag = data;
        lastEffects = effects;
        return onDrag ? onDrag(data) : DROPEFFECT_NONE;
    }
};

// The left edge of a cell (the controller rounds by half a cell, so this stays in the cell).
int X(int column) { return 20 + 10 * column; }
// Three pixels below the top edge of the row: Y(1) is 13, inside the second row, which covers 10
// to 19.
int Y(int row) { return 10 * row + 3; }

// The controller is built on references to the view and the owner, so mouseOwner has to be
// declared before mouse: members are constructed in declaration order and destroyed in reverse.
struct MouseRig : EditRig {
    FakeMouseOwner mouseOwner;
    TextViewMouse mouse{view, mouseOwner};
    using EditRig::EditRig;
};

// Each row presses once on a fresh rig, checks the selection and the caret, then releases at the
// same point. In "foo bar baz" the words cover columns 0 to 3, 4 to 7 and 8 to 11, so a ctrl click
// at column 5 gives 4 to 7, and extending from column 1 to column 9 gives 0 to 11.
TEST(TextViewMouse, ClicksSelectByCharactersWordsAndRows) {
    const std::string text = "int a=_x1;\nfoo bar baz\nlast";
    struct Row {
        const char* name;
        int x, y;
        unsigned keys;
        TextPos anchorBefore;  // where a previous plain click left the anchor
        // The selection ends are in text order, while the caret may sit at either one: a backward
        // extension and a margin click leave it at the start.
        TextPos selStart, selEnd, caret;
    };
    const Row rows[] = {
        {"plain click places the caret", X(4), Y(1), 0, {0, 0}, {4, 1}, {4, 1}, {4, 1}},
        {"shift click extends from the anchor", X(4), Y(1), MK_SHIFT_DOWN, {1, 0}, {1, 0}, {4, 1}, {4, 1}},
        {"ctrl click selects the word", X(5), Y(1), MK_CTRL_DOWN, {0, 0}, {4, 1}, {7, 1}, {7, 1}},
        {"shift ctrl click selects whole words from the anchor's word",
         X(9),
         Y(1),
         MK_SHIFT_DOWN | MK_CTRL_DOWN,
         {1, 1},
         {0, 1},
         {11, 1},
         {11, 1}},
        {"shift ctrl click before the anchor",
         X(1),
         Y(1),
         MK_SHIFT_DOWN | MK_CTRL_DOWN,
         {9, 1},
         {0, 1},
         {11, 1},
         {0, 1}},
        {"margin click selects the screen row", 5, Y(1), 0, {0, 0}, {0, 1}, {0, 2}, {0, 1}},
        {"margin click on the last row ends at its end", 5, Y(2), 0, {0, 0}, {0, 2}, {4, 2}, {0, 2}},
        {"ctrl margin click selects everything", 5, Y(1), MK_CTRL_DOWN, {0, 0}, {0, 0}, {4, 2}, {4, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MouseRig rig(text);
        // Needed by the shift rows, which extend from the anchor set here; the other rows must
        // ignore it.
        rig.Caret(r.anchorBefore.x, r.anchorBefore.y);
        rig.mouse.OnLButtonDown(r.x, r.y, r.keys);
        auto [s, e] = rig.Selection();
        EXPECT_EQ(s, r.selStart) << s.x << "," << s.y;
        EXPECT_EQ(e, r.selEnd) << e.x << "," << e.y;
        EXPECT_EQ(rig.view.QueryCaretPos(), r.caret);
        // A ctrl click in the margin, left of pixel 20, selects the whole text in one go. No
        // capture or release belongs to it, so the checks below do not apply.
        if (r.x < 20 && r.keys == MK_CTRL_DOWN) {
            EXPECT_FALSE(rig.mouse.IsSelecting()) << "select all extends nothing";
            continue;
        }
        EXPECT_TRUE(rig.mouse.IsSelecting());
        EXPECT_TRUE(rig.mouseOwner.captured);
        EXPECT_EQ(rig.mouseOwner.timerMs, SELECTION_TIMER_MS);
        // Releasing without having moved must leave the selection as the press made it; a word or
        // row must not shrink to the characters between anchor and pointer.
        rig.mouse.OnLButtonUp(r.x, r.y, r.keys);
        EXPECT_FALSE(rig.mouse.IsSelecting());
        EXPECT_FALSE(rig.mouseOwner.captured);
        EXPECT_EQ(rig.mouseOwner.timerMs, 0);
        auto [s2, e2] = rig.Selection();
        EXPECT_EQ(s2, r.selStart) << "after button up";
        EXPECT_EQ(e2, r.selEnd) << "after button up";
    }
}

// The word _x1 covers columns 2 to 5, since the underscore and the digit count as word characters;
// a double click on its first, middle or last cell gives the same selection. On the equals sign
// the selection stays empty.
TEST(TextViewMouse, DoubleClickSelectsTheWordOrNothing) {
    for (int column : {2, 3, 4}) {
        MouseRig rig("a=_x1;");
        rig.mouse.OnLButtonDblClk(X(column), Y(0), 0);
        EXPECT_EQ(rig.Selection(), std::make_pair(TextPos{2, 0}, TextPos{5, 0})) << "column " << column;
        EXPECT_TRUE(rig.mouse.IsWordMode());
        rig.mouse.OnLButtonUp(X(column), Y(0), 0);
    }
    MouseRig rig("a=_x1;");
    // The pixels are 31 and 38. Rounded by half a cell, 38 would give column 2, the start of _x1,
    // so expecting column 1 pins down that the cell under the pointer decides.
    for (int x : {X(1) + 1, X(1) + 8}) {  // either half of the equals sign
        rig.mouse.OnLButtonDblClk(x, Y(0), 0);
        EXPECT_EQ(rig.Selection(), std::make_pair(TextPos{1, 0}, TextPos{1, 0}));
        EXPECT_EQ(rig.view.QueryCaretPos(), (TextPos{1, 0}));
        rig.mouse.OnLButtonUp(x, Y(0), 0);
    }
}

TEST(TextViewMouse, MarginDragSelectsRowsUntilThePointerLeavesTheMargin) {
    MouseRig rig("zero\none\ntwo\nthree\nfour");
    rig.mouse.OnLButtonDown(5, Y(1), 0);
    rig.mouse.OnMouseMove(5, Y(3), 0);
    EXPECT_TRUE(rig.mouse.IsLineMode());
    // Whole rows end at the start of the row after them: rows 1 to 3 give (0,1) to (0,4).
    EXPECT_EQ(rig.Selection(), std::make_pair(TextPos{0, 1}, TextPos{0, 4}));
    rig.mouse.OnMouseMove(5, Y(0), 0);  // above the anchor's row: rows 0 and 1
    // The row of the press stays selected when the drag turns upwards, so the end is the start of
    // row 2 and not of row 1.
    EXPECT_EQ(rig.Selection(), std::make_pair(TextPos{0, 0}, TextPos{0, 2}));
    EXPECT_EQ(rig.view.QueryCaretPos(), (TextPos{0, 0}));

    rig.mouse.OnMouseMove(X(2), Y(3), 0);  // into the text: characters from the anchor
    EXPECT_FALSE(rig.mouse.IsLineMode());
    EXPECT_EQ(rig.mouseOwner.ibeam, 1);
    EXPECT_EQ(rig.Selection(), std::make_pair(TextPos{0, 1}, TextPos{2, 3}));
    // Leaving row mode is one-way within a drag; otherwise the selection would jump from
    // characters to whole rows whenever the pointer strayed to the left.
    rig.mouse.OnMouseMove(5, Y(4), 0);  // back in the margin: stays in character mode
    EXPECT_FALSE(rig.mouse.IsLineMode());
    // The release counts as a last move: the selection ends at its own point, (3,2), although the
    // move before it was on row 4.
    rig.mouse.OnLButtonUp(X(3), Y(2), 0);
    EXPECT_EQ(rig.Selection(), std::make_pair(TextPos{0, 1}, TextPos{3, 2}));
}

// The window is ten rows high, so y from 0 to 99 is inside. A tick scrolls one row while the
// pointer is less than a row outside and three rows beyond that: from top 10, y 100 gives 11 and y
// 110 gives 13.
TEST(TextViewMouse, TimerScrollsByDistanceOutsideTheWindow) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
    struct Row {
        const char* name;
        int startTop, x, y;
        int top;
    } rows[] = {
        {"just below", 10, X(1), 100, 11},           {"a row below", 10, X(1), 110, 13},
        {"two rows below", 10, X(1), 120, 13},       {"just above", 10, X(1), -1, 9},
        {"more than a row above", 10, X(1), -11, 7}, {"inside: nothing", 10, X(1), 50, 10},
        {"above the first line", 0, X(1), -30, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MouseRig rig(text, 40, 10);
        rig.view.ScrollTopToLine(r.startTop);
        rig.mouse.OnLButtonDown(X(1), Y(5), 0);
        TextPos caret = rig.view.QueryCaretPos();
        rig.mouse.OnSelectionTimer(r.x, r.y);
        EXPECT_EQ(rig.view.QueryTopLine(), r.top);
        // Where the top cannot change, either because the pointer is inside or because row 0 is
        // already on top, the caret must stay as well.
        if (r.top != r.startTop) {
            TextPos now = rig.view.QueryCaretPos();
            // The added 5 pixels are the half cell by which the controller rounds, so both sides
            // name the same text position, measured after the scroll.
            EXPECT_EQ(rig.view.ClientPointToText(r.x + 5, r.y), now);
            EXPECT_EQ(rig.view.QueryAnchor(), (TextPos{1, r.startTop + 5}));
            auto [s, e] = rig.Selection();
            // Scrolling up puts the caret before the anchor and scrolling down puts it after, so
            // either order is right.
            EXPECT_TRUE((s == now && e == rig.view.QueryAnchor()) || (e == now && s == rig.view.QueryAnchor()));
        } else {
            EXPECT_EQ(rig.view.QueryCaretPos(), caret);
        }
    }
    // Without a selection under way the timer does nothing.
    MouseRig idle(text, 40, 10);
    // y 200 is far below the window and would scroll if a selection were under way.
    idle.mouse.OnSelectionTimer(X(1), 200);
    EXPECT_EQ(idle.view.QueryTopLine(), 0);
}

TEST(TextViewMouse, PressInsideSelectionCollapsesOrDrags) {
    MouseRig rig("hello world");
    rig.Select(0, 0, 5, 0);
    // Column 2 lies within the selected 0 to 5, so the controller cannot know yet whether a click
    // or a drag is meant; it waits for movement or release.
    rig.mouse.OnLButtonDown(X(2), Y(0), 0);
    EXPECT_TRUE(rig.mouse.IsDragPending());
    EXPECT_FALSE(rig.mouse.IsSelecting());
    rig.mouse.OnMouseMove(X(2) + 3, Y(0), 0);  // within the threshold
    EXPECT_EQ(rig.mouseOwner.drags, 0);
    // The waiting press ends as a click: the selection collapses to the point of release, column
    // 3, not to the point of the press, and the anchor stays where it was.
    rig.mouse.OnLButtonUp(X(3), Y(0), 0);
    EXPECT_EQ(rig.Selection(), std::make_pair(TextPos{3, 0}, TextPos{3, 0}));
    EXPECT_EQ(rig.view.QueryAnchor(), (TextPos{0, 0}));

    rig.Select(0, 0, 5, 0);
    rig.mouse.OnLButtonDown(X(2), Y(0), 0);
    // 40 pixels from the press is past the threshold. The drag runs to its end inside this call,
    // hence IsDraggingOut is already false below.
    rig.mouse.OnMouseMove(X(6), Y(0), 0);
    EXPECT_EQ(rig.mouseOwner.drags, 1);
    EXPECT_EQ(rig.mouseOwner.lastDrag.utf8, "hello");
    EXPECT_EQ(rig.mouseOwner.lastEffects, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_FALSE(rig.mouse.IsDraggingOut());
    EXPECT_EQ(rig.Text(), "hello world") << "a drag that ends with no effect changes nothing";

    // With drag and drop off a press inside the selection starts a new selection.
    rig.view.SetDragDropDisabled(true);
    rig.mouse.OnLButtonDown(X(2), Y(0), 0);
    EXPECT_FALSE(rig.mouse.IsDragPending());
    EXPECT_TRUE(rig.mouse.IsSelecting());
}

// The utf8 form separates lines with a bare line feed, while the exact form carries the carriage
// return and line feed pair.
TEST(TextViewMouse, DragTextLeavesInBothForms) {
    MouseRig rig("one\ntwo");
    rig.Select(1, 0, 2, 1);
    rig.mouse.OnLButtonDown(X(2), Y(0), 0);
    rig.mouse.OnMouseMove(X(2), Y(5), 0);
    EXPECT_EQ(rig.mouseOwner.lastDrag.utf8, "ne\ntw");
    EXPECT_EQ(rig.mouseOwner.lastDrag.exact, "ne\r\ntw");

    // Bytes that are not UTF-8 may be copied out, never moved.
    MouseRig bad(
        "a\xff"
        "b");
    // The literal above is in two pieces because the b would otherwise be read as another digit of
    // the hex escape. The invalid byte takes one position, so 0 to 3 covers the three bytes.
    bad.Select(0, 0, 3, 0);
    bad.mouse.OnLButtonDown(X(1), Y(0), 0);
    bad.mouse.OnMouseMove(X(1), Y(4), 0);
    EXPECT_EQ(bad.mouseOwner.lastEffects, DROPEFFECT_COPY);

    // A read-only text offers copy only.
    MouseRig ro("read only");
    ro.buffer.SetWriteProtected(true);
    ro.Select(0, 0, 4, 0);
    ro.mouse.OnLButtonDown(X(1), Y(0), 0);
    ro.mouse.OnMouseMove(X(1), Y(4), 0);
    EXPECT_EQ(ro.mouseOwner.lastEffects, DROPEFFECT_COPY);
}

// Column 1 is inside the selection and keeps it, so that a command on the selected text still has
// its target; column 8 is outside and moves the caret there.
TEST(TextViewMouse, RightClickKeepsOrMovesTheSelection) {
    MouseRig rig("hello world");
    rig.Select(0, 0, 5, 0);
    rig.mouse.OnRButtonDown(X(1), Y(0));
    EXPECT_EQ(rig.Selection(), std::make_pair(TextPos{0, 0}, TextPos{5, 0}));
    rig.mouse.OnRButtonDown(X(8), Y(0));
    EXPECT_EQ(rig.Selection(), std::make_pair(TextPos{8, 0}, TextPos{8, 0}));
    EXPECT_EQ(rig.view.QueryCaretPos(), (TextPos{8, 0}));
}

TEST(TextViewMouse, LostCaptureEndsTheSelectionWhereThePointerWas) {
    MouseRig rig("hello world");
    rig.mouse.OnLButtonDown(X(1), Y(0), 0);
    rig.mouse.OnMouseMove(X(4), Y(0), 0);
    rig.mouse.OnCaptureLost();
    EXPECT_FALSE(rig.mouse.IsSelecting());
    // The fake clears this flag in ReleaseMouse alone, so the controller has to call it even when
    // the capture is already gone.
    EXPECT_FALSE(rig.mouseOwner.captured);
    EXPECT_EQ(rig.mouseOwner.timerMs, 0);
    // OnCaptureLost gets no coordinates, so the end at column 4 comes from the last move.
    EXPECT_EQ(rig.Selection(), std::make_pair(TextPos{1, 0}, TextPos{4, 0}));
}

}  // namespace
}  // namespace orv::test
