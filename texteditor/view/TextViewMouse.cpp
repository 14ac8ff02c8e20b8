/*
 * Turns mouse presses, moves and releases into selections, and starts a text drag when the press
 * was on selected text. A press either begins selecting or only arms a drag through m_dragPending;
 * moves then extend the selection or start the drag, and the release settles whichever is open.
 * Selecting goes by characters, words or screen rows, as m_wordMode and m_lineMode say. The last
 * pointer position is kept so that a lost capture can be ended like a release.
 */
#include "texteditor/view/TextViewMouse.h"

#include <algorithm>
#include <cstdlib>

#include "texteditor/view/CrystalTextView.h"
#include "texteditor/view/TextColumns.h"

namespace orv {

namespace {

bool Before(TextPos a, TextPos b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

// Whether every byte of `text` belongs to a well-formed UTF-8 character.
bool IsValidUtf8(const std::string& text) {
    int length = int(text.size());
    for (int i = 0; i < length;) {
        int n = CharLengthAt(text.data(), length, i, false);
        // A length of 1 on a byte of 0x80 or above means that the byte starts no complete
        // character.
        if (n == 1 && static_cast<unsigned char>(text[size_t(i)]) >= 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

// The point moved half a character right, so a click on a character's right half lands after it.
TextPos TextViewMouse::PointToText(int x, int y) const {
    // With characters 8 pixels wide, a click 3 pixels into one becomes 7 and stays on it; a click
    // 5 pixels in becomes 9 and falls on the next.
    return m_view.ClientPointToText(x + m_view.QueryCharWidth() / 2, y);
}

TextPos TextViewMouse::RowStartOf(TextPos pos) const {
    int offset = 0, rowInLine = 0;
    m_view.CharToRowPosition(pos.y, pos.x, offset, rowInLine);
    return {m_view.RowStartChar(pos.y, rowInLine), pos.y};
}

TextPos TextViewMouse::RowEndOf(TextPos pos) const {
    int offset = 0, rowInLine = 0;
    m_view.CharToRowPosition(pos.y, pos.x, offset, rowInLine);
    int row = m_view.LineToFirstScreenRow(pos.y) + rowInLine;
    if (row >= m_view.CountScreenRows() - 1) return {m_view.RowEndChar(pos.y, rowInLine), pos.y};
    int line = 0, nextRowInLine = 0;
    m_view.ScreenRowToLine(row + 1, line, nextRowInLine);
    return {m_view.RowStartChar(line, nextRowInLine), line};
}

// The selection's ends for a pointer at (x, y) in character or word mode; the caret goes to
// `second`. Words grow from the anchor's word (fixed when the selection began) to the word of
// the character under the pointer, so a release where the press was changes nothing.
void TextViewMouse::OrderedEnds(int x, int y, TextPos& first, TextPos& second) const {
    if (!m_wordMode) {
        first = m_view.QueryAnchor();
        second = PointToText(x, y);
        return;
    }
    TextPos p = m_view.ClientPointToText(x, y);
    // The fixed end switches sides so that the anchor's word stays selected. With that word at 10
    // to 15, a pointer in a word at 3 to 7 gives 15 and 3, and a pointer in a word at 18 to 24
    // gives 10 and 24.
    if (Before(p, m_anchorWordStart)) {
        first = m_anchorWordEnd;
        second = m_view.WordStartBefore(p);
    } else {
        first = m_anchorWordStart;
        second = m_view.WordEndFrom(p);
    }
}

// The timer runs alongside the capture because a pointer resting outside the window sends no
// moves, yet the view has to keep scrolling.
void TextViewMouse::BeginSelecting(bool wordMode, bool lineMode) {
    m_owner.CaptureMouse();
    m_owner.StartSelectionTimer(SELECTION_TIMER_MS);
    m_wordMode = wordMode;
    m_lineMode = lineMode;
    m_selecting = true;
}

void TextViewMouse::EndSelecting() {
    m_owner.ReleaseMouse();
    m_owner.StopSelectionTimer();
    m_selecting = false;
}

void TextViewMouse::OnLButtonDown(int x, int y, unsigned keys) {
    bool shift = keys & MK_SHIFT_DOWN, ctrl = keys & MK_CTRL_DOWN;
    m_pressX = m_lastX = x;
    m_pressY = m_lastY = y;
    if (x < m_view.MarginWidth()) {
        if (ctrl) {
            // The whole text, kept as it is: there are no rows to extend by.
            m_view.SelectAllText();
            return;
        } else {
            // Without Shift the anchor and caret both go to the row's start, and the selection
            // runs back from the row's end to the caret, covering the whole row.
            TextPos caret = RowStartOf(PointToText(x, y));
            if (!shift) m_view.SetAnchor(caret);
            m_view.MoveCaretTo(caret);
            m_view.EnsurePositionVisible(caret);
            m_view.SetSelectionRange(RowEndOf(m_view.QueryAnchor()), caret);
        }
        BeginSelecting(false, true);
        return;
    }
    TextPos pos = m_view.ClientPointToText(x, y);
    // The selection is left alone here, since the press may still become a drag. If the pointer
    // never moves far enough, OnLButtonUp treats it as a plain click.
    if (m_view.IsTextPosSelected(pos) && !m_view.IsDragDropDisabled()) {
        m_dragPending = true;
        return;
    }
    TextPos caret = PointToText(x, y);
    // With Ctrl the anchor is the character under the pointer; the half-character shift could put
    // it in the next word.
    if (!shift) m_view.SetAnchor(ctrl ? pos : caret);
    TextPos anchor = m_view.QueryAnchor();
    m_anchorWordStart = m_view.WordStartBefore(anchor);
    m_anchorWordEnd = m_view.WordEndFrom(anchor);
    TextPos first, second;
    // OrderedEnds reads the mode, so it is set here, ahead of BeginSelecting.
    m_wordMode = ctrl;
    OrderedEnds(x, y, first, second);
    m_view.MoveCaretTo(second);
    m_view.EnsurePositionVisible(second);
    m_view.SetSelectionRange(first, second);
    BeginSelecting(ctrl, false);
}

void TextViewMouse::OnLButtonDblClk(int x, int y, unsigned /*keys*/) {
    if (m_selecting) return;
    // The first click of the pair may have armed a drag; the double click selects instead.
    m_dragPending = false;
    // The word of the character under the pointer; on any other character nothing is selected.
    TextPos pos = m_view.ClientPointToText(x, y);
    m_view.SetAnchor(pos);
    TextPos first = pos, second = pos;
    // The word's end lies beyond the position only when the pointer is on a word character.
    // Otherwise both ends stay at the position, and later moves grow from that empty word.
    if (m_view.WordEndFrom(pos).x > pos.x) {
        first = m_view.WordStartBefore(pos);
        second = m_view.WordEndFrom(pos);
    }
    m_anchorWordStart = first;
    m_anchorWordEnd = second;
    m_view.MoveCaretTo(second);
    m_view.EnsurePositionVisible(second);
    m_view.SetSelectionRange(first, second);
    BeginSelecting(true, false);
}

void TextViewMouse::OnMouseMove(int x, int y, unsigned /*keys*/) {
    m_lastX = x;
    m_lastY = y;
    if (m_dragPending) {
        // Passing the threshold in either direction starts the drag: with a threshold of 4, a move
        // of 4 pixels keeps waiting and one of 5 starts it.
        if (std::abs(x - m_pressX) <= m_owner.DragThreshold() && std::abs(y - m_pressY) <= m_owner.DragThreshold())
            return;
        m_dragPending = false;
        StartDrag();
        return;
    }
    if (!m_selecting) return;
    bool inMargin = x < m_view.MarginWidth();
    TextPos p = PointToText(x, y);
    if (m_lineMode && inMargin) {
        TextPos anchor = m_view.QueryAnchor();
        TextPos near, far;  // the end on p's side, the end on the anchor's side
        if (Before(p, anchor)) {
            far = RowEndOf(anchor);
            near = RowStartOf(p);
            m_view.MoveCaretTo(near);
        } else {
            far = RowStartOf(anchor);
            near = RowEndOf(p);
            m_view.MoveCaretTo(RowStartOf(p));
        }
        m_view.SetSelectionRange(near, far);
        return;
    }
    // Leaving the margin ends row mode for the rest of this press; moving back into it goes on
    // selecting by characters.
    if (m_lineMode) {
        m_owner.ShowIBeamCursor();
        m_lineMode = false;
        m_wordMode = false;
    }
    TextPos first, second;
    OrderedEnds(x, y, first, second);
    m_view.MoveCaretTo(second);
    m_view.SetSelectionRange(first, second);
}

void TextViewMouse::OnLButtonUp(int x, int y, unsigned /*keys*/) {
    m_lastX = x;
    m_lastY = y;
    if (m_selecting) {
        TextPos p = PointToText(x, y);
        TextPos anchor = m_view.QueryAnchor();
        TextPos first, second;
        if (m_lineMode) {
            if (Before(p, anchor)) {
                first = RowStartOf(p);
                second = RowEndOf(anchor);
                m_view.MoveCaretTo(first);
            } else {
                first = RowEndOf(p);
                second = RowStartOf(anchor);
                m_view.MoveCaretTo(first);
            }
        } else {
            OrderedEnds(x, y, first, second);
            m_view.MoveCaretTo(second);
        }
        m_view.EnsurePositionVisible(m_view.QueryCaretPos());
        m_view.RefreshCaret();
        m_view.SetSelectionRange(first, second);
        EndSelecting();
    }
    // The press on the selection never became a drag, so it counts as a click and the selection
    // collapses to the pointer.
    if (m_dragPending) {
        m_dragPending = false;
        TextPos pos = PointToText(x, y);
        m_view.MoveCaretTo(pos);
        m_view.EnsurePositionVisible(pos);
        m_view.SetSelectionRange(pos, pos);
    }
}

// Ends an open selection or an armed drag at the last known pointer position, so neither stays
// open without a release.
void TextViewMouse::OnCaptureLost() {
    if (m_selecting || m_dragPending) OnLButtonUp(m_lastX, m_lastY, 0);
}

void TextViewMouse::OnRButtonDown(int x, int y) {
    TextPos pos = PointToText(x, y);
    // A right click on selected text keeps the selection; elsewhere it moves the caret there and
    // leaves nothing selected.
    if (m_view.IsTextPosSelected(pos)) return;
    m_view.SetAnchor(pos);
    m_view.MoveCaretTo(pos);
    m_view.SetSelectionRange(pos, pos);
    m_view.EnsurePositionVisible(pos);
    m_view.RefreshCaret();
}

void TextViewMouse::OnSelectionTimer(int x, int y) {
    if (!m_selecting) return;
    m_lastX = x;
    m_lastY = y;
    bool scrolled = false;
    int rowHeight = m_view.QueryRowHeight();
    int step = 0;
    // One line per tick close to the edge and three further out: with rows of 16 pixels, y = -5
    // steps by -1 and y = -20 by -3.
    if (y < 0) step = y < -rowHeight ? -3 : -1;
    int bottom = m_view.ClientHeight();
    if (y >= bottom) step = y >= bottom + rowHeight ? 3 : 1;
    if (step) {
        int lines = m_view.QueryLineCount();
        int top = std::clamp(m_view.QueryTopLine() + step, 0, std::max(0, lines - 1));
        if (top != m_view.QueryTopLine()) {
            m_view.ScrollTopToLine(top);
            m_view.SyncSplitterPanes(true);
            scrolled = true;
        }
    }
    int hstep = x < 0 ? -1 : (x >= m_view.ClientWidth() ? 1 : 0);
    if (hstep && !m_view.IsWordWrapOn()) {
        int offset = std::clamp(m_view.QueryOffsetChar() + hstep, 0, std::max(0, m_view.LongestLineWidth() - 1));
        if (offset != m_view.QueryOffsetChar()) {
            m_view.ScrollToColumn(offset);
            m_view.RefreshCaret();
            m_view.SyncSplitterPanes(false);
            scrolled = true;
        }
    }
    if (!scrolled) return;
    // Scrolling has put other text under a pointer that may not have moved, so the selection is
    // extended here without waiting for a move.
    TextPos p = PointToText(x, y);
    if (!(p == m_view.QueryCaretPos())) m_view.MoveCaretTo(p);
    m_view.SetSelectionRange(m_view.QueryAnchor(), m_view.QueryCaretPos());
}

void TextViewMouse::StartDrag() {
    TextDragData data;
    if (!m_view.MakeDragTextBlock(data.utf8)) return;
    m_view.CopyTextRange(m_view.DraggedStart(), m_view.DraggedEnd(), data.exact);
    int effects = m_view.QueryDropEffects();
    // Bytes that are not UTF-8 cannot travel to other programs unchanged: never move them out.
    if (!m_view.IsSingleByteText() && !IsValidUtf8(data.exact)) effects &= DROPEFFECT_COPY;
    CCrystalTextBuffer* buffer = m_view.Buffer();
    // The group spans the whole drag, so a drop into this same buffer and the deletion after it
    // are undone together.
    if (buffer) buffer->OpenUndoGroup(false);
    m_draggingOut = true;
    m_view.SetDragInProgress(true);
    int effect = m_owner.RunTextDrag(data, effects);
    // Called while the drag is still marked as in progress, because AfterDragMove does nothing
    // otherwise. It also ignores a copy, so the effect needs no further test here.
    if (effect != DROPEFFECT_NONE) m_view.AfterDragMove(effect);
    m_view.SetDragInProgress(false);
    m_draggingOut = false;
    if (buffer) buffer->CloseUndoGroup(&m_view);
}

}  // namespace orv
