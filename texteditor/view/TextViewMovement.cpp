// Caret movement and selection commands of the view model: characters, words, rows, pages,
// row start and end, text start and end (each plain or extending the selection), the
// scroll-only commands, Copy and Select All.
#include <algorithm>
#include <cctype>

#include "texteditor/view/CrystalTextView.h"
#include "texteditor/view/TextColumns.h"

namespace orv {

namespace {

// The cast matters because std::isspace is undefined for negative values, which the bytes of a
// UTF-8 sequence are wherever char is signed.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsWord(char c) { return IsIdentChar(static_cast<unsigned char>(c)); }

}  // namespace

// Shared ending of the caret commands. Without extend the anchor joins the caret, so the selection
// becomes empty; with extend the anchor stays and the selection runs from it to the new caret, in
// either direction.
void CCrystalTextView::FinishCaretMove(bool extend, bool recomputeColumn) {
    if (recomputeColumn) m_caretColumn = TextToColumn(m_caret);
    // Scrolling comes before RefreshCaret, because the caret's client point is worked out from the
    // scroll offsets.
    EnsurePositionVisible(m_caret);
    RefreshCaret();
    if (!extend) m_anchor = m_caret;
    SetSelectionRange(m_anchor, m_caret);
}

// Caret, selection and anchor placed outside the text (by a caller, or never placed) are put
// back inside it before a command moves from them.
void CCrystalTextView::ClampCaretState() {
    // The line is clamped first, since the limit for x is the length of the line that results. The
    // text must have at least one line, or the upper bound would fall below the lower one, which
    // std::clamp does not allow.
    auto clamp = [this](TextPos& p) {
        p.y = std::clamp(p.y, 0, QueryLineCount() - 1);
        p.x = std::clamp(p.x, 0, QueryLineLength(p.y));
    };
    clamp(m_caret);
    clamp(m_selStart);
    clamp(m_selEnd);
    clamp(m_anchor);
}

// A plain move with text selected goes to the selection's earlier end and no further. At column 0
// the caret crosses to the end of the previous line.
void CCrystalTextView::CaretCharLeft(bool extend) {
    ClampCaretState();
    NormalizeSelection();
    if (!(m_drawSelStart == m_drawSelEnd) && !extend) {
        m_caret = m_drawSelStart;
    } else if (m_caret.x == 0) {
        if (m_caret.y > 0) m_caret = {QueryLineLength(m_caret.y - 1), m_caret.y - 1};
    } else {
        // Steps back over a whole character, so that in UTF-8 text the caret does not stop between
        // the bytes of one.
        m_caret.x =
            PreviousCharStart(QueryLineText(m_caret.y), QueryLineLength(m_caret.y), m_caret.x, IsSingleByteText());
    }
    FinishCaretMove(extend);
}

void CCrystalTextView::CaretCharRight(bool extend) {
    ClampCaretState();
    NormalizeSelection();
    int length = QueryLineLength(m_caret.y);
    if (!(m_drawSelStart == m_drawSelEnd) && !extend) {
        // NormalizeSelection has put the drawn ends in order, so this is the later end even when
        // the selection was made backwards.
        m_caret = m_drawSelEnd;
    } else if (m_caret.x >= length) {
        if (m_caret.y < QueryLineCount() - 1) m_caret = {0, m_caret.y + 1};
    } else {
        m_caret.x += CharLengthAt(QueryLineText(m_caret.y), length, m_caret.x, IsSingleByteText());
    }
    FinishCaretMove(extend);
}

void CCrystalTextView::CaretWordLeft(bool extend) {
    ClampCaretState();
    NormalizeSelection();
    // A selection only collapses here; no word is skipped. CaretCharLeft does the collapse and
    // finishes the move.
    if (!(m_drawSelStart == m_drawSelEnd) && !extend) {
        CaretCharLeft(false);
        return;
    }
    if (m_caret.x == 0 && m_caret.y == 0) return;
    // From a line start the search goes on in the previous line: below the line "foo bar" the
    // caret goes to its end, 7, and then on to 4, the start of "bar".
    if (m_caret.x == 0) m_caret = {QueryLineLength(m_caret.y - 1), m_caret.y - 1};
    const char* text = QueryLineText(m_caret.y);
    int i = m_caret.x;
    if (text) {
        while (i > 0 && IsBlank(text[i - 1])) --i;
        // After the blanks, one run is passed: either word characters or other non-blank ones. In
        // "a += b" a caret at 5 skips the blank to 4 and then the "+=" run to 2.
        if (i > 0 && IsWord(text[i - 1])) {
            while (i > 0 && IsWord(text[i - 1])) --i;
        } else {
            while (i > 0 && !IsWord(text[i - 1]) && !IsBlank(text[i - 1])) --i;
        }
    }
    m_caret.x = i;
    FinishCaretMove(extend);
}

void CCrystalTextView::CaretWordRight(bool extend) {
    ClampCaretState();
    NormalizeSelection();
    if (!(m_drawSelStart == m_drawSelEnd) && !extend) {
        CaretCharRight(false);
        return;
    }
    int length = QueryLineLength(m_caret.y);
    if (m_caret.x >= length) {
        if (m_caret.y >= QueryLineCount() - 1) return;
        m_caret = {0, m_caret.y + 1};
        // Coming from a line end, the caret stops at the start of the next line without skipping
        // its leading blanks. An empty line is passed with one more step, so the caret lands on
        // the line after it, if there is one.
        if (QueryLineLength(m_caret.y) == 0) {
            CaretCharRight(extend);
            return;
        }
        FinishCaretMove(extend);
        return;
    }
    const char* text = QueryLineText(m_caret.y);
    int i = m_caret.x;
    // Passes one run of word or of other non-blank characters and then the blanks behind it. In
    // "foo  bar" a caret at 0 goes through 3 to 5; from a blank neither run loop moves, and the
    // blanks alone are skipped.
    if (IsWord(text[i])) {
        while (i < length && IsWord(text[i])) ++i;
    } else {
        while (i < length && !IsWord(text[i]) && !IsBlank(text[i])) ++i;
    }
    while (i < length && IsBlank(text[i])) ++i;
    m_caret.x = i;
    FinishCaretMove(extend);
}

void CCrystalTextView::CaretRowUp(bool extend) { CaretRowStep(-1, extend); }

void CCrystalTextView::CaretRowDown(bool extend) { CaretRowStep(1, extend); }

// One screen row up (-1) or down (1). A selection collapses to the end the move leaves from;
// the remembered caret column is kept, so a run of steps keeps it over short lines.
void CCrystalTextView::CaretRowStep(int direction, bool extend) {
    ClampCaretState();
    NormalizeSelection();
    if (!(m_drawSelStart == m_drawSelEnd) && !extend) m_caret = direction < 0 ? m_drawSelStart : m_drawSelEnd;
    int offset, rowInLine;
    CharToRowPosition(m_caret.y, m_caret.x, offset, rowInLine);
    int row = LineToFirstScreenRow(m_caret.y) + rowInLine;
    // On the first or last row there is nowhere to go, but FinishCaretMove still runs, so a
    // selection collapsed above is also updated.
    if (direction < 0 ? row > 0 : row < CountScreenRows() - 1) {
        // A column of -1 means none is remembered, so it is taken from the caret before the move.
        if (m_caretColumn == -1) m_caretColumn = TextToColumn(m_caret);
        m_caret = RowColumnToText(m_caretColumn, row + direction);
        m_caret.x = std::min(m_caret.x, QueryLineLength(m_caret.y));
    }
    FinishCaretMove(extend, false);
}

void CCrystalTextView::CaretPageUp(bool extend) {
    ClampCaretState();
    // One row less than the window shows, so a row of the old page stays in view: 20 visible rows
    // give a page of 19. The minimum of 1 keeps the command moving in a very low window.
    int page = std::max(1, VisibleRowCount() - 1);
    int top = std::max(0, m_topRow - page);
    if (top != m_topRow) {
        ScrollTopToRow(top, true);
        SyncSplitterPanes(true);
    }
    int offset, rowInLine;
    CharToRowPosition(m_caret.y, m_caret.x, offset, rowInLine);
    // The caret moves by the same number of rows as the view, so it keeps its height in the window
    // unless one of the two reaches the first row.
    int row = std::max(0, LineToFirstScreenRow(m_caret.y) + rowInLine - page);
    if (m_caretColumn == -1) m_caretColumn = TextToColumn(m_caret);
    m_caret = RowColumnToText(m_caretColumn, row);
    FinishCaretMove(extend);
}

void CCrystalTextView::CaretPageDown(bool extend) {
    ClampCaretState();
    int page = std::max(1, VisibleRowCount() - 1);
    int rows = CountScreenRows();
    // Summed in 64 bits so that a large row number cannot overflow. The limit is the last row,
    // which may end up alone at the top: with 100 rows, a top of 90 and a page of 19, 109 becomes
    // 99.
    int64_t top = int64_t(m_topRow) + page;
    if (top >= rows) top = rows - 1;
    top = std::max<int64_t>(top, 0);
    if (top != m_topRow) {
        ScrollTopToRow(int(top), true);
        SyncSplitterPanes(true);
    }
    int offset, rowInLine;
    CharToRowPosition(m_caret.y, m_caret.x, offset, rowInLine);
    int64_t row = int64_t(LineToFirstScreenRow(m_caret.y)) + rowInLine + page;
    row = std::min<int64_t>(row, rows - 1);
    if (m_caretColumn == -1) m_caretColumn = TextToColumn(m_caret);
    m_caret = RowColumnToText(m_caretColumn, int(row));
    FinishCaretMove(extend);
}

void CCrystalTextView::CaretRowHome(bool extend) {
    ClampCaretState();
    int offset, rowInLine;
    CharToRowPosition(m_caret.y, m_caret.x, offset, rowInLine);
    int start = RowStartChar(m_caret.y, rowInLine);
    const char* text = QueryLineText(m_caret.y);
    int length = QueryLineLength(m_caret.y);
    int i = start;
    while (i < length && IsBlank(text[i])) ++i;
    // Goes to the first non-blank character, or to the row start when the caret is already there
    // or only blanks follow. On "    foo" repeated calls from the end give 4, 0, 4.
    m_caret.x = (i == length || m_caret.x == i) ? start : i;
    FinishCaretMove(extend);
}

void CCrystalTextView::CaretRowEnd(bool extend) {
    ClampCaretState();
    int offset, rowInLine;
    CharToRowPosition(m_caret.y, m_caret.x, offset, rowInLine);
    m_caret.x = RowEndChar(m_caret.y, rowInLine);
    FinishCaretMove(extend);
}

void CCrystalTextView::CaretTextStart(bool extend) {
    ClampCaretState();
    m_caret = {0, 0};
    FinishCaretMove(extend);
}

void CCrystalTextView::CaretTextEnd(bool extend) {
    ClampCaretState();
    int last = QueryLineCount() - 1;
    m_caret = {QueryLineLength(last), last};
    FinishCaretMove(extend);
}

// Scrolls by text lines, not screen rows, so with word wrap a whole wrapped line is passed at
// once. The caret and the selection stay where they are in the text.
void CCrystalTextView::ScrollLineUp() {
    if (m_topLine <= 0) return;
    ScrollTopToLine(m_topLine - 1);
    SyncSplitterPanes(true);
}

void CCrystalTextView::ScrollLineDown() {
    if (m_topLine >= QueryLineCount() - 1) return;
    ScrollTopToLine(m_topLine + 1);
    SyncSplitterPanes(true);
}

void CCrystalTextView::ScrollColumnLeft() {
    if (m_offsetChar <= 0) return;
    ScrollToColumn(m_offsetChar - 1);
    RefreshCaret();
}

void CCrystalTextView::ScrollColumnRight() {
    // The offset stops at the last column of the longest line, so one column of it can still be
    // seen.
    if (m_offsetChar >= LongestLineWidth() - 1) return;
    ScrollToColumn(m_offsetChar + 1);
    RefreshCaret();
}

// Returns the position unchanged when no word character follows it: in "foo bar", 1 gives 3 and 3
// gives 3. Only x is clamped; the line must exist.
TextPos CCrystalTextView::WordEndFrom(TextPos pos) const {
    const char* text = QueryLineText(pos.y);
    int length = QueryLineLength(pos.y);
    int i = std::clamp(pos.x, 0, length);
    while (i < length && IsWord(text[i])) ++i;
    return {i, pos.y};
}

// The counterpart of WordEndFrom, looking at the character before the position: in "foo bar", 6
// gives 4, and 4 stays because a blank precedes it.
TextPos CCrystalTextView::WordStartBefore(TextPos pos) const {
    const char* text = QueryLineText(pos.y);
    int i = std::clamp(pos.x, 0, QueryLineLength(pos.y));
    while (i > 0 && IsWord(text[i - 1])) --i;
    return {i, pos.y};
}

void CCrystalTextView::CopySelection() {
    // With nothing selected the clipboard keeps what it holds.
    if (!HasSelection()) return;
    NormalizeSelection();
    std::string text;
    CopyTextRange(m_drawSelStart, m_drawSelEnd, text);
    CopyTextToClipboard(text);
}

// The caret goes to the end of the text, but the view does not scroll there, as
// EnsurePositionVisible is not called.
void CCrystalTextView::SelectAllText() {
    int last = QueryLineCount() - 1;
    m_caret = {QueryLineLength(last), last};
    SetSelectionRange({0, 0}, m_caret);
    RefreshCaret();
}

}  // namespace orv
