// The drop side of text drag and drop on an edit view (10 x 10 pixel cells, a 20 pixel
// margin): what a drag over offers, the drop indicator, drops from other programs, moves
// within the buffer (one undo step), drops inside the dragged text, and drag scrolling.
#include <gtest/gtest.h>

#include <string>

#include "tests/texteditor/EditViewTestSupport.h"
#include "texteditor/view/TextDropTarget.h"
#include "texteditor/view/TextViewMouse.h"

namespace orv::test {
namespace {

// Records the last indicator request instead of drawing it. HideDropCaret clears only `shown`, so
// x, y and height keep the values of the last ShowDropCaret call.
class FakeDropOwner : public TextDropOwner {
public:
    bool shown = false;
    int x = -1, y = -1, height = 0;
    void ShowDropCaret(int px, int py, int h) override {
        shown = true;
        x = px;
        y = py;
        height = h;
    }
    void HideDropCaret() override { shown = false; }
};

// Stands in for the system's drag loop: RunTextDrag hands the data to `onDrag` and returns its
// drop effect to the mouse code. The capture and timer calls do nothing.
class DragOwner : public TextMouseOwner {
public:
    // Must be set before a drag can start, since calling an empty std::function throws.
    std::function<int(const TextDragData&)> onDrag;
    void CaptureMouse() override {}
    void ReleaseMouse() override {}
    void StartSelectionTimer(int) override {}
    void StopSelectionTimer() override {}
    int RunTextDrag(const TextDragData& data, int) override { return onDrag(data); }
};

// X gives the left edge of a column's cell and Y a point 3 pixels below the top of a row, so X(3)
// is 50 and Y(1) is 13, inside the row that covers 10 to 19.
int X(int column) { return 20 + 10 * column; }
int Y(int row) { return 10 * row + 3; }

// Joins both ends of a drag on one edit view. Member order matters: `target` and `mouse` are built
// from `view` in the base and from the owners declared just before them.
struct DropRig : EditRig {
    FakeDropOwner dropOwner;
    CEditViewDropTarget target{view, dropOwner};
    DragOwner dragOwner;
    TextViewMouse mouse{view, dragOwner};
    using EditRig::EditRig;

    // Drags the selection by pressing at `from` and dropping at `to` (cells) of `into`.
    void DragSelection(TextPos from, CEditViewDropTarget& into, TextPos to, unsigned keys,
                       const CCrystalTextView* source) {
        // The lambda holds references to this call's arguments, so it is good only until
        // DragSelection returns; each call installs a new one.
        dragOwner.onDrag = [&](const TextDragData& data) {
            TextDropData drop{true, data.exact, true};
            // A refused enter ends the drag without a drop, and the source is told that nothing
            // happened.
            if (into.OnDragEnter(true, X(to.x), Y(to.y), keys) == DROPEFFECT_NONE) return int(DROPEFFECT_NONE);
            bool done = into.OnDrop(drop, X(to.x), Y(to.y), source);
            return done ? ((keys & MK_CTRL_DOWN) ? int(DROPEFFECT_COPY) : int(DROPEFFECT_MOVE)) : int(DROPEFFECT_NONE);
        };
        // The press has to land on selected text, and the move of 20 pixels each way is what turns
        // it into a drag instead of a click.
        mouse.OnLButtonDown(X(from.x), Y(from.y), 0);
        mouse.OnMouseMove(X(from.x) + 20, Y(from.y) + 20, 0);
    }
};

TEST(TextDropTarget, OffersTextOnlyToAnEditableView) {
    struct Row {
        const char* name;
        bool hasText, readOnly, disabled;
        unsigned keys;
        int effect;
    } rows[] = {
        {"text moves", true, false, false, 0, DROPEFFECT_MOVE},
        {"ctrl copies", true, false, false, MK_CTRL_DOWN, DROPEFFECT_COPY},
        {"no text (a file list only)", false, false, false, 0, DROPEFFECT_NONE},
        {"read-only text", true, true, false, 0, DROPEFFECT_NONE},
        {"drag and drop off", true, false, true, 0, DROPEFFECT_NONE},
    };
    // Each row gets a new rig, because an accepted drop changes the text.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DropRig rig("abc\ndef");
        rig.buffer.SetWriteProtected(r.readOnly);
        rig.view.SetDragDropDisabled(r.disabled);
        // Enter answers exactly what over answers.
        EXPECT_EQ(rig.target.OnDragEnter(r.hasText, X(1), Y(1), r.keys), r.effect);
        EXPECT_EQ(rig.target.OnDragOver(r.hasText, X(2), Y(1), r.keys), r.effect);
        EXPECT_EQ(rig.dropOwner.shown, r.effect != DROPEFFECT_NONE);
        EXPECT_EQ(rig.target.OnDrop({r.hasText, "xy", false}, X(2), Y(1), nullptr), r.effect != DROPEFFECT_NONE);
        // The indicator must be gone after a refused drop as well as after an accepted one.
        EXPECT_FALSE(rig.dropOwner.shown);
        // Column 2 of "def" lies between e and f, so "xy" gives "dexyf". The source here is null,
        // so a move and a copy leave the same text.
        EXPECT_EQ(rig.Text(), r.effect != DROPEFFECT_NONE ? "abc\ndexyf" : "abc\ndef");
    }
}

TEST(TextDropTarget, IndicatorSitsAtTheDropPositionAndRestoresTheCaret) {
    DropRig rig("abcdef\nghi");
    rig.Caret(1, 0);
    // Pixel 52 is 32 past the margin, which falls in column 3, the end of "ghi". The indicator
    // then snaps to that cell's left edge, 50, and to the row's top, 10.
    rig.target.OnDragOver(true, X(3) + 2, Y(1), 0);
    EXPECT_TRUE(rig.target.IsIndicatorShown());
    EXPECT_EQ(rig.target.LastDropPos(), (TextPos{3, 1}));
    EXPECT_EQ(rig.dropOwner.x, X(3));
    EXPECT_EQ(rig.dropOwner.y, 10);
    EXPECT_EQ(rig.dropOwner.height, 10);
    // The view's own caret is hidden while the indicator shows, and leaving brings it back at its
    // old position.
    EXPECT_FALSE(rig.owner.caretShown);
    rig.target.OnDragLeave();
    EXPECT_FALSE(rig.dropOwner.shown);
    EXPECT_TRUE(rig.owner.caretShown);
    EXPECT_EQ(rig.view.QueryCaretPos(), (TextPos{1, 0}));

    // Left of the horizontal offset the indicator hides.
    DropRig wide(std::string(200, 'x'), 10, 5);
    wide.view.ScrollToColumn(50);
    // Pixel 22 is just past the margin, so it hits column 50, the first one visible after the
    // scroll.
    wide.target.OnDragOver(true, 22, Y(0), 0);
    EXPECT_TRUE(wide.dropOwner.shown);
    wide.target.OnDragOver(true, 2, Y(0), 0);  // over the margin: column 0
    EXPECT_FALSE(wide.dropOwner.shown);
}

TEST(TextDropTarget, DropsFromOtherProgramsBecomeBufferLines) {
    struct Row {
        const char* name;
        std::string dropped;
        const char* result;
    } rows[] = {
        {"LF lines", "one\ntwo", "aone\ntwob"},
        {"CR LF lines", "one\r\ntwo", "aone\ntwob"},
        {"ends at the first NUL", std::string("xy\0z", 4), "axyb"},
        {"nothing", "", "ab"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DropRig rig("ab");
        rig.target.OnDrop({true, r.dropped, false}, X(1), Y(0), nullptr);
        EXPECT_EQ(rig.Text(), r.result);
    }
    DropRig rig("ab");
    ASSERT_TRUE(rig.target.OnDrop({true, "one\ntwo", false}, X(1), Y(0), nullptr));
    EXPECT_EQ(rig.Selection(), std::make_pair(TextPos{1, 0}, TextPos{3, 1}));
    EXPECT_EQ(rig.view.QueryCaretPos(), (TextPos{3, 1}));
}

TEST(TextDropTarget, MoveWithinTheViewIsOneUndoStep) {
    DropRig rig("alpha beta gamma");
    rig.Select(6, 0, 10, 0);  // "beta"
    // Inserting "beta" at column 0 pushes the original from columns 6-10 to 10-14, and that
    // shifted range is the one to delete. Deleting 6-10 would take "pha " out of "alpha" instead.
    rig.DragSelection({7, 0}, rig.target, {0, 0}, 0, &rig.view);
    EXPECT_EQ(rig.Text(), "betaalpha  gamma");
    // A single undo has to take back both the insertion and the deletion.
    rig.view.RunCommand(ID_EDIT_UNDO);
    EXPECT_EQ(rig.Text(), "alpha beta gamma");

    // Behind itself too: the dragged range follows the insertion.
    rig.Select(0, 0, 5, 0);
    rig.DragSelection({1, 0}, rig.target, {16, 0}, 0, &rig.view);
    EXPECT_EQ(rig.Text(), " beta gammaalpha");
    rig.view.RunCommand(ID_EDIT_UNDO);
    EXPECT_EQ(rig.Text(), "alpha beta gamma");

    // Ctrl copies.
    rig.Select(6, 0, 10, 0);
    rig.DragSelection({7, 0}, rig.target, {0, 0}, MK_CTRL_DOWN, &rig.view);
    EXPECT_EQ(rig.Text(), "betaalpha beta gamma");
}

TEST(TextDropTarget, DropInsideTheDraggedTextMovesNothing) {
    DropRig rig("alpha beta gamma");
    rig.Select(6, 0, 10, 0);
    // Column 8 lies within the dragged range 6-10, so the text stays and the selection collapses
    // to a caret at the drop position.
    rig.DragSelection({7, 0}, rig.target, {8, 0}, 0, &rig.view);
    EXPECT_EQ(rig.Text(), "alpha beta gamma");
    EXPECT_EQ(rig.view.QueryCaretPos(), (TextPos{8, 0}));
    EXPECT_EQ(rig.Selection(), std::make_pair(TextPos{8, 0}, TextPos{8, 0}));

    // The same drop in a second view of the buffer.
    DropRig source("alpha beta gamma");
    // A second view on the same buffer, borrowing the first rig's owner and clipboard. It needs a
    // size of its own before points are dropped on it.
    CCrystalEditView other(&source.owner, &source.clipboard);
    other.ConnectBuffer(&source.buffer);
    other.OnSize(400, 100);
    FakeDropOwner otherOwner;
    CEditViewDropTarget otherTarget(other, otherOwner);
    source.Select(6, 0, 10, 0);
    // The source view passed here differs from the target's view, so the target has to recognise
    // the dragged range through the shared buffer.
    source.DragSelection({7, 0}, otherTarget, {9, 0}, 0, &source.view);
    EXPECT_EQ(source.Text(), "alpha beta gamma");
    // Outside the dragged text the other view's drop moves it.
    source.Select(6, 0, 10, 0);
    source.DragSelection({7, 0}, otherTarget, {16, 0}, 0, &source.view);
    EXPECT_EQ(source.Text(), "alpha  gammabeta");
    // `other` is destroyed before `source`, which owns the buffer, so it lets go of the buffer
    // first.
    other.DisconnectBuffer();
}

TEST(TextDropTarget, ScrollsInTheBandAlongTheEdges) {
    std::string text;
    // Fifty lines of 100 characters leave room to scroll both ways in a window of 20 columns by 10
    // rows.
    for (int i = 0; i < 50; ++i) text += std::string(100, 'a' + i % 26) + "\n";
    DropRig rig(text, 20, 10);  // 220 x 100 pixels
    rig.view.ScrollTopToLine(10);
    rig.view.ScrollToColumn(10);
    struct Row {
        const char* name;
        int x, y, top, offset;
        bool scrolled;
    } rows[] = {
        {"top band", 100, 2, 9, 10, true},      {"middle", 100, 50, 9, 10, false},
        {"bottom band", 100, 97, 10, 10, true}, {"left band", 22, 50, 10, 9, true},
        {"right band", 217, 50, 10, 10, true},
    };
    // The rows share one rig and build on each other, so their order matters: the top band takes
    // the top line from 10 to 9, the bottom band returns it to 10, and the left and right bands do
    // the same with the offset.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(rig.target.ScrollForDrag(r.x, r.y), r.scrolled);
        EXPECT_EQ(rig.view.QueryTopLine(), r.top);
        EXPECT_EQ(rig.view.QueryOffsetChar(), r.offset);
        if (r.scrolled) {
            EXPECT_TRUE(rig.target.IsIndicatorShown());
        }
    }
}

TEST(TextDropTarget, ReloadDuringTheDragMovesNothing) {
    DropRig rig("alpha beta gamma\nsecond line");
    rig.Select(0, 1, 11, 1);
    rig.dragOwner.onDrag = [&](const TextDragData&) {
        rig.buffer.ClearAll();  // the file is read again while the drag runs
        FillBuffer(rig.buffer, "short");
        return int(DROPEFFECT_MOVE);
    };
    rig.mouse.OnLButtonDown(X(3), Y(1), 0);
    rig.mouse.OnMouseMove(X(3) + 20, Y(1) + 20, 0);
    EXPECT_EQ(rig.Text(), "short");
}

// An undo group that records nothing (a drag whose drop moved nothing) does not hand an older
// edit to the view again: automatic indentation would change text nobody touched.
TEST(TextDropTarget, EmptyUndoGroupRunsNoFollowUp) {
    // Counts the follow-up calls made after edits. It is never attached to the buffer, only passed
    // as the view that makes the edit.
    struct Counting : TextBufferView {
        int calls = 0;
        void OnBufferChanged(TextBufferView*, const BufferChangeContext*, unsigned, int) override {}
        void AfterEditAction(int, std::string_view) override { ++calls; }
    } view;
    CCrystalTextBuffer buffer;
    FillBuffer(buffer, "x");
    int el = 0, ec = 0;
    buffer.InsertTextAt(&view, 0, 0, "ab", el, ec, UNDO_TYPING);
    EXPECT_EQ(view.calls, 1);
    buffer.OpenUndoGroup(false);
    // The group is empty, but the earlier insertion of "ab" is still in the undo history and must
    // not be reported a second time.
    buffer.CloseUndoGroup(&view);
    EXPECT_EQ(view.calls, 1);
    buffer.OpenUndoGroup(false);
    buffer.InsertTextAt(&view, 0, 0, "c", el, ec, UNDO_TYPING);
    buffer.CloseUndoGroup(&view);
    // A group holding one insertion adds exactly one call, taking the count from 1 to 2.
    EXPECT_EQ(view.calls, 2);
}

}  // namespace
}  // namespace orv::test
