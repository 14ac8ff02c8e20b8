/*
 * Tracks a text drag over an edit view, inserts what is dropped, and deletes the original when the
 * view was the source of a move. While the indicator is up the view's own caret is concealed and
 * its position is kept in m_savedCaret; hiding the indicator puts it back. Insertion and deletion
 * are separate steps: DropText adds the text at the drop point, and AfterDragMove removes the
 * source range once the drag has ended.
 */
#include "texteditor/view/TextDropTarget.h"

#include "texteditor/view/CrystalEditView.h"
#include "texteditor/view/TextViewMouse.h"

namespace orv {

namespace {

bool Before(TextPos a, TextPos b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

int EffectFor(unsigned keys) { return (keys & MK_CTRL_DOWN) ? DROPEFFECT_COPY : DROPEFFECT_MOVE; }

}  // namespace

bool CEditViewDropTarget::AcceptsText(bool hasText) const {
    return hasText && m_view.CanEdit() && !m_view.IsDragDropDisabled();
}

// Enter asks what over asks: a read-only view must not show an indicator it then refuses.
int CEditViewDropTarget::OnDragEnter(bool hasText, int x, int y, unsigned keys) {
    return OnDragOver(hasText, x, y, keys);
}

int CEditViewDropTarget::OnDragOver(bool hasText, int x, int y, unsigned keys) {
    if (!AcceptsText(hasText)) {
        HideDropIndicator();
        return DROPEFFECT_NONE;
    }
    ShowDropIndicator(x, y);
    return EffectFor(keys);
}

void CEditViewDropTarget::OnDragLeave() { HideDropIndicator(); }

bool CEditViewDropTarget::OnDrop(const TextDropData& data, int x, int y, const CCrystalTextView* dragSource) {
    // Hiding puts the caret back where it was before the drag, so it has to come before DropText,
    // which leaves the caret at the end of the inserted text.
    HideDropIndicator();
    if (!AcceptsText(data.hasText)) return false;
    return DropText(data, x, y, dragSource);
}

int CEditViewDropTarget::OnDragScroll(int x, int y, unsigned keys) {
    ScrollForDrag(x, y);
    return EffectFor(keys);
}

void CEditViewDropTarget::ShowDropIndicator(int x, int y) {
    if (!m_indicatorShown) {
        m_view.ConcealCaret();
        m_savedCaret = m_view.QueryCaretPos();
        m_indicatorShown = true;
    }
    m_lastDropPos = m_view.ClientPointToText(x, y);
    // A position scrolled off to the left gets no bar: with the view scrolled to column 10, a
    // position in column 4 hides it. m_indicatorShown stays true, so HideDropIndicator still
    // restores the caret.
    if (m_view.TextToColumn(m_lastDropPos) < (m_view.IsWordWrapOn() ? 0 : m_view.QueryOffsetChar())) {
        m_owner.HideDropCaret();
        return;
    }
    int px = 0, py = 0;
    m_view.LocateTextPos(m_lastDropPos, px, py);
    m_owner.ShowDropCaret(px, py, m_view.QueryRowHeight());
}

void CEditViewDropTarget::HideDropIndicator() {
    if (!m_indicatorShown) return;
    m_owner.HideDropCaret();
    m_indicatorShown = false;
    // The text may have changed under the drag (a reload): keep the saved caret inside it.
    TextPos p = m_savedCaret;
    int lines = m_view.QueryLineCount();
    if (p.y >= lines) p.y = lines - 1;
    if (p.y < 0) p.y = 0;
    if (p.x > m_view.QueryLineLength(p.y)) p.x = m_view.QueryLineLength(p.y);
    m_view.MoveCaretTo(p);
    m_view.RevealCaret();
}

bool CEditViewDropTarget::DropText(const TextDropData& data, int x, int y, const CCrystalTextView* dragSource) {
    if (!data.hasText) return false;
    CCrystalTextBuffer* buffer = m_view.Buffer();
    if (!buffer) return false;
    TextPos pos = m_view.ClientPointToText(x, y);
    // A drop inside the text being dragged moves nothing, in whichever view of its buffer it
    // lands: inserting it there and deleting the grown range afterwards would lose the text.
    if (dragSource && dragSource->Buffer() == buffer) {
        TextPos s = dragSource->DraggedStart(), e = dragSource->DraggedEnd();
        // Both ends count as inside: for a range from character 4 to 9 of one line, drops at 4, 6
        // and 9 all just place the caret.
        if (!Before(pos, s) && !Before(e, pos)) {
            m_view.SetAnchor(pos);
            m_view.SetSelectionRange(pos, pos);
            m_view.MoveCaretTo(pos);
            m_view.EnsurePositionVisible(pos);
            return false;
        }
    }
    std::string text = data.exact ? data.text : m_view.ClipboardTextToBuffer(data.text);
    // The text ends at its first NUL, so one that starts with a NUL counts as empty and is
    // refused.
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    if (text.empty()) return false;
    int endLine = 0, endChar = 0;
    if (!buffer->InsertTextAt(&m_view, pos.y, pos.x, text, endLine, endChar, UNDO_DRAG_AND_DROP)) return false;
    // TextPos takes the character first and the line second, the reverse of InsertTextAt's
    // arguments.
    TextPos end{endChar, endLine};
    m_view.SetAnchor(pos);
    m_view.SetSelectionRange(pos, end);
    m_view.MoveCaretTo(end);
    m_view.EnsurePositionVisible(end);
    return true;
}

// The top and bottom bands are tested first, so a corner scrolls by rows. The indicator is hidden
// before the content moves and placed again after the redraw, because another text position may
// now lie under the pointer.
bool CEditViewDropTarget::ScrollForDrag(int x, int y) {
    int right = m_view.ClientWidth(), bottom = m_view.ClientHeight();
    if (y < DRAG_SCROLL_BAND) {
        HideDropIndicator();
        m_view.ScrollLineUp();
    } else if (y < bottom - DRAG_SCROLL_BAND) {
        if (x < m_view.MarginWidth() + DRAG_SCROLL_BAND) {
            HideDropIndicator();
            m_view.ScrollColumnLeft();
        } else if (x >= right - DRAG_SCROLL_BAND) {
            HideDropIndicator();
            m_view.ScrollColumnRight();
        } else {
            return false;
        }
    } else {
        HideDropIndicator();
        m_view.ScrollLineDown();
    }
    m_view.RedrawNow();
    ShowDropIndicator(x, y);
    return true;
}

// --- the edit view as a drag source -------------------------------------------------------------

int CCrystalEditView::QueryDropEffects() const {
    return CanEdit() ? (DROPEFFECT_COPY | DROPEFFECT_MOVE) : DROPEFFECT_COPY;
}

// Depends on m_dragging, so it has to run before the drag is marked as finished.
void CCrystalEditView::AfterDragMove(int effect) {
    if (!m_dragging || effect != DROPEFFECT_MOVE || !CanEdit()) return;
    TextPos s = m_draggedStart, e = m_draggedEnd;
    // A reload under the drag leaves the range pointing into text that is gone.
    if (s == e || Before(e, s) || !IsValidTextPosition(s) || !IsValidTextPosition(e)) return;
    m_buffer->DeleteTextRange(this, s.y, s.x, e.y, e.x, UNDO_DRAG_AND_DROP);
}

}  // namespace orv
