// Lines to screen rows, positions to columns and client points, the caret and selection
// primitives, scrolling and the scroll-bar numbers of the view model.
//
// With word wrap the rows of each line are kept in LineMeasureCache, so the row queries cost
// O(log n) and give what a walk over every line's rows would give; without word wrap a row is
// a line.
#include <algorithm>
#include <climits>

#include "texteditor/view/CrystalTextView.h"
#include "texteditor/view/TextColumns.h"

namespace orv {

namespace {

// Row and pixel sums are made in 64 bits and limited here, so a huge text gives an extreme
// coordinate instead of one wrapped round to the other sign.
int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

// --- rows --------------------------------------------------------------------------------------

int CCrystalTextView::WrapWidth() { return std::max(1, QueryVisibleColumns()); }

// Without a parser nothing is written, so callers set count to 0 beforehand and the line then
// counts as one row. A null points asks for the count alone.
void CCrystalTextView::ComputeLineWraps(int line, int width, std::vector<int>* points, int& count) {
    if (m_parser) m_parser->ComputeWrapPositions(line, width, points, count);
}

// A line has one row more than it has wrap points: two points make three rows, and a line that
// does not wrap has one.
int CCrystalTextView::ComputeRowsOfLine(int line) {
    int count = 0;
    ComputeLineWraps(line, WrapWidth(), nullptr, count);
    return count + 1;
}

int CCrystalTextView::QueryWrapPoints(int line, std::vector<int>* points) {
    if (points) points->clear();
    if (!m_wordWrap) return 0;
    // The count alone comes from the cached row counts, without building the list of points.
    if (!points) return QueryRowsOfLine(line) - 1;
    *points = WrapPointsOf(line);
    return int(points->size());
}

// Returns a reference to the one-line memo, which a call for another line overwrites. Callers must
// finish with it, or copy it, before asking about a different line.
const std::vector<int>& CCrystalTextView::WrapPointsOf(int line) {
    if (!m_wordWrap) {
        m_wrapMemo.clear();
        m_wrapMemoLine = -1;
        return m_wrapMemo;
    }
    int width = WrapWidth();
    // The wrap points depend on the line, the wrap width, the tab size and the text itself, which
    // m_changeStamp stands for. A new input to wrapping has to be compared and stored here too, or
    // old points would be returned.
    if (line != m_wrapMemoLine || width != m_wrapMemoWidth || m_tabSize != m_wrapMemoTab ||
        m_changeStamp != m_wrapMemoStamp) {
        m_wrapMemo.clear();
        int count = 0;
        ComputeLineWraps(line, width, &m_wrapMemo, count);
        m_wrapMemoLine = line;
        m_wrapMemoWidth = width;
        m_wrapMemoTab = m_tabSize;
        m_wrapMemoStamp = m_changeStamp;
    }
    return m_wrapMemo;
}

int CCrystalTextView::QueryRowsOfLine(int line) {
    if (!m_wordWrap) return 1;
    SyncMeasures();
    return m_measures.RowsOfLine(line, [this](int l) { return ComputeRowsOfLine(l); });
}

int CCrystalTextView::CountScreenRows() {
    if (!m_wordWrap) return QueryLineCount();
    SyncMeasures();
    return ClampToInt(m_measures.TotalRows([this](int l) { return ComputeRowsOfLine(l); }));
}

int CCrystalTextView::LineToFirstScreenRow(int line) {
    if (!m_wordWrap) return line;
    SyncMeasures();
    line = std::clamp(line, 0, QueryLineCount() - 1);
    return ClampToInt(m_measures.RowsBefore(line, [this](int l) { return ComputeRowsOfLine(l); }));
}

void CCrystalTextView::ScreenRowToLine(int row, int& line, int& rowInLine) {
    // The row is passed on unchecked, so the line can be negative or past the last one. Callers
    // limit either the row beforehand or the line afterwards.
    if (!m_wordWrap) {
        line = row;
        rowInLine = 0;
        return;
    }
    SyncMeasures();
    int64_t first = 0;
    line = m_measures.LineOfRow(row, first, [this](int l) { return ComputeRowsOfLine(l); });
    rowInLine = ClampToInt(std::max<int64_t>(0, int64_t(row) - first));
}

void CCrystalTextView::DropLineCaches(int first, int last) {
    int count = m_measures.LineCount();
    // A last of -1 means up to the end of the text. If that covers every line, or first is past
    // the cached lines, all rows are dropped in one call instead of line by line.
    if (last == -1) {
        if (first <= 0 || first >= count) {
            m_measures.DropAllRows();
            return;
        }
        last = count - 1;
    }
    if (first > last) std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    for (int l = first; l <= last; ++l) m_measures.DropRows(l);
}

int CCrystalTextView::VisibleRowCount() {
    // A negative value marks the count as not yet known; OnSize sets it again after the client
    // area changes. A row cut off at the bottom does not count: 205 pixels at 20 per row give 10.
    if (m_visibleRows < 0) m_visibleRows = std::max(0, m_clientHeight / QueryRowHeight());
    return m_visibleRows;
}

int CCrystalTextView::QueryVisibleColumns() {
    // The margin takes no text columns, and a window narrower than the margin has 0. WrapWidth
    // raises that to 1.
    if (m_visibleColumns < 0) m_visibleColumns = std::max(0, (m_clientWidth - MarginWidth()) / QueryCharWidth());
    return m_visibleColumns;
}

// --- positions ---------------------------------------------------------------------------------

int CCrystalTextView::CharToRowPosition(int line, int charIndex, int& offset, int& rowInLine) {
    // These values stand when the line has a single row: the offset is then the character index
    // itself and the row starts at 0.
    rowInLine = 0;
    offset = charIndex;
    if (!m_wordWrap) return 0;
    const std::vector<int>& points = WrapPointsOf(line);
    if (points.empty()) return 0;
    // upper_bound puts an index equal to a wrap point on the row that starts there. With points 10
    // and 20, index 9 is on row 0, index 10 on row 1 with offset 0, and index 25 on row 2 with
    // offset 5.
    auto it = std::upper_bound(points.begin(), points.end(), charIndex);
    rowInLine = int(it - points.begin());
    int first = rowInLine > 0 ? points[size_t(rowInLine - 1)] : 0;
    offset = charIndex - first;
    return first;
}

int CCrystalTextView::RowStartChar(int line, int rowInLine) {
    if (!m_wordWrap || rowInLine <= 0) return 0;
    const std::vector<int>& points = WrapPointsOf(line);
    int count = int(points.size());
    if (count == 0) return 0;
    // Row n starts at point n - 1, and a row past the last one is taken as the last: with points
    // 10 and 20, row 1 starts at 10 and row 5 gives 20.
    return points[size_t(std::min(rowInLine, count) - 1)];
}

int CCrystalTextView::RowEndChar(int line, int rowInLine) {
    int length = QueryLineLength(line);
    if (!m_wordWrap) return length;
    const std::vector<int>& points = WrapPointsOf(line);
    int count = int(points.size());
    // The last row, and any row number outside the line, ends at the line's length, after its
    // final character.
    if (count == 0 || rowInLine < 0 || rowInLine >= count) return length;
    // The character before the next row's first one: a caret there stays on this row.
    return PreviousCharStart(QueryLineText(line), length, points[size_t(rowInLine)], IsSingleByteText());
}

int CCrystalTextView::RowColumnToChar(int line, int column, int rowInLine) {
    const char* text = QueryLineText(line);
    int length = QueryLineLength(line);
    if (!text || length == 0) return 0;
    bool single = IsSingleByteText();
    const std::vector<int>& points = WrapPointsOf(line);
    size_t point = 0;
    // Two columns are counted: rowColumn restarts on each screen row and is compared with the
    // target, while lineColumn runs on from the line start, because a tab's width depends on where
    // in the line it stands.
    int row = 0, rowColumn = 0, lineColumn = 0;
    for (int i = 0; i < length;) {
        if (point < points.size() && i == points[point]) {
            // The wanted row ended before reaching the column, so the answer is its last
            // character. Returning i would put the position on the next row.
            if (row == rowInLine) return PreviousCharStart(text, length, i, single);
            ++row;
            ++point;
            rowColumn = 0;
        }
        int w = CharCellsAt(text, length, i, lineColumn, m_tabSize, single);
        rowColumn += w;
        lineColumn += w;
        // A column inside a wide character gives that character's start. With a tab size of 4,
        // column 2 of a line that begins with a tab falls in the tab, whose cells reach 4, so the
        // answer is 0.
        if (row == rowInLine && rowColumn > column) return i;
        i += CharLengthAt(text, length, i, single);
    }
    return length;
}

TextPos CCrystalTextView::RowColumnToText(int column, int row) {
    int line = 0, rowInLine = 0;
    ScreenRowToLine(row, line, rowInLine);
    int count = QueryLineCount();
    if (line >= count) {
        line = count - 1;
        rowInLine = QueryRowsOfLine(line) - 1;
    } else if (line < 0) {
        line = 0;
        rowInLine = 0;
    }
    return {RowColumnToChar(line, column, rowInLine), line};
}

int CCrystalTextView::TextToColumn(TextPos pos) {
    const char* text = QueryLineText(pos.y);
    if (!text || pos.x <= 0) return 0;
    int length = QueryLineLength(pos.y);
    int x = std::min(pos.x, length);
    int offset, rowInLine;
    int first = CharToRowPosition(pos.y, x, offset, rowInLine);
    int column = LineColumnOf(pos.y, x);
    // On a wrapped row the column counts from the row's first character: without tabs, and with
    // the row starting at 10, position 13 is at column 3. Both columns are measured from the line
    // start, so tabs keep the widths they have in RowColumnToChar.
    return first > 0 ? column - LineColumnOf(pos.y, first) : column;
}

int CCrystalTextView::LineColumnOf(int line, int charIndex) {
    // A command asks for the caret's column several times over; on a long line each answer is
    // a walk from the line start, so the last few are kept.
    for (const ColumnMemo& m : m_columnMemo)
        if (m.line == line && m.charIndex == charIndex && m.tab == m_tabSize && m.stamp == m_changeStamp)
            return m.column;
    int column = ColumnOfChar(QueryLineText(line), QueryLineLength(line), charIndex, m_tabSize, IsSingleByteText());
    // The slots are filled in turn, so a new answer replaces the oldest. Entries made before a
    // text change no longer match, since the stamp is part of the key.
    m_columnMemo[m_columnMemoNext] = {line, charIndex, m_tabSize, m_changeStamp, column};
    m_columnMemoNext = (m_columnMemoNext + 1) % int(std::size(m_columnMemo));
    return column;
}

TextPos CCrystalTextView::ClientPointToText(int x, int y) {
    int rowHeight = QueryRowHeight();
    int rows = CountScreenRows();
    // Division rounds toward zero, so a y of -5 would otherwise count as the top row. Using -1
    // makes a point above the window mean the row just above it, however far away the point is.
    int64_t row = int64_t(y >= 0 ? y / rowHeight : -1) + m_topRow;
    row = std::clamp<int64_t>(row, 0, std::max(0, rows - 1));
    int line = 0, rowInLine = 0;
    ScreenRowToLine(int(row), line, rowInLine);
    int count = QueryLineCount();
    if (line >= count) {
        line = count - 1;
        rowInLine = QueryRowsOfLine(line) - 1;
    }
    // A point anywhere in a cell belongs to that cell: with a margin of 20 and cells 8 wide, x =
    // 45 is column 3. In a view scrolled sideways, a point in the margin can give a column left of
    // the first one shown.
    int64_t column = (int64_t(x) - MarginWidth()) / QueryCharWidth() + (m_wordWrap ? 0 : m_offsetChar);
    column = std::clamp<int64_t>(column, 0, INT_MAX);
    return {RowColumnToChar(line, int(column), rowInLine), line};
}

// The way back from ClientPointToText. The position is clamped into the text, but the point may
// lie outside the window and is negative for rows above the top one.
void CCrystalTextView::LocateTextPos(TextPos pos, int& x, int& y) {
    int count = QueryLineCount();
    pos.y = std::clamp(pos.y, 0, count - 1);
    pos.x = std::clamp(pos.x, 0, QueryLineLength(pos.y));
    int offset, rowInLine;
    CharToRowPosition(pos.y, pos.x, offset, rowInLine);
    int64_t row = int64_t(LineToFirstScreenRow(pos.y)) + rowInLine - m_topRow;
    y = ClampToInt(row * QueryRowHeight());
    int64_t column = int64_t(TextToColumn(pos)) - (m_wordWrap ? 0 : m_offsetChar);
    x = ClampToInt(column * QueryCharWidth() + MarginWidth());
}

// Besides the line index this checks the view's own scroll position, so it also fails while the
// top line or the column offset is negative.
bool CCrystalTextView::IsLineIndexValid(TextPos pos) const {
    return QueryLineCount() > 0 && m_topLine >= 0 && m_offsetChar >= 0 && pos.y >= 0 && pos.y < QueryLineCount();
}

bool CCrystalTextView::IsValidTextPosition(TextPos pos) const {
    // An x equal to the length is valid: it is the caret's place after the last character.
    return IsLineIndexValid(pos) && pos.x >= 0 && pos.x <= QueryLineLength(pos.y);
}

// --- caret and selection -----------------------------------------------------------------------

void CCrystalTextView::MoveCaretTo(TextPos pos) {
    // Sets the caret and its remembered column and nothing else. Selection, anchor and scrolling
    // are left to the caller, as RestoreCaretPos and JumpToLine show.
    m_caret = pos;
    m_caretColumn = TextToColumn(pos);
    RefreshCaret();
}

void CCrystalTextView::RefreshCaret() {
    if (!m_owner) return;
    // A caret left of the first shown column is hidden, as it would otherwise be drawn over the
    // margin. With word wrap there is no sideways offset, so that test passes for any column.
    if (m_focused && !m_caretHidden && TextToColumn(m_caret) >= (m_wordWrap ? 0 : m_offsetChar)) {
        int x = 0, y = 0;
        LocateTextPos(m_caret, x, y);
        m_owner->PlaceCaret(x, y, 2, QueryRowHeight());
    } else {
        m_owner->HideCaret();
    }
}

void CCrystalTextView::RevealCaret() {
    // This lifts only the concealment; without the focus RefreshCaret still hides the caret.
    m_caretHidden = false;
    RefreshCaret();
}

void CCrystalTextView::ConcealCaret() {
    m_caretHidden = true;
    RefreshCaret();
}

void CCrystalTextView::RestoreCaretPos() {
    TextPos p = m_savedCaret;
    // If the saved line no longer exists, everything stays as it is. If the line exists but is now
    // too short for the saved column, the caret goes to the line's start.
    if (!IsLineIndexValid(p)) return;
    if (!IsValidTextPosition(p)) p.x = 0;
    MoveCaretTo(p);
    SetSelectionRange(p, p);
    SetAnchor(p);
    EnsurePositionVisible(p);
}

void CCrystalTextView::SetSelectionRange(TextPos start, TextPos end) {
    if (!(start == m_selStart)) {
        RedrawLineRange(start.y, end.y);
        RedrawLineRange(m_selStart.y, m_selEnd.y);
    } else if (!(end == m_selEnd)) {
        RedrawLineRange(end.y, m_selEnd.y);
    }
    // The ends are stored as given, so the start may lie after the end when selecting backwards.
    // Code that needs them in order goes through QuerySelection or NormalizeSelection.
    m_selStart = start;
    m_selEnd = end;
}

namespace {
bool Before(TextPos a, TextPos b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }
}  // namespace

// m_drawSelStart and m_drawSelEnd are an ordered copy that SetSelectionRange does not update, so
// this must be called before they are read.
void CCrystalTextView::NormalizeSelection() { QuerySelection(m_drawSelStart, m_drawSelEnd); }

void CCrystalTextView::QuerySelection(TextPos& start, TextPos& end) const {
    start = m_selStart;
    end = m_selEnd;
    if (Before(end, start)) std::swap(start, end);
}

bool CCrystalTextView::IsTextPosSelected(TextPos pos) {
    NormalizeSelection();
    return IsInsideSelection(pos);
}

// Works on the ordered copy, so NormalizeSelection must have run since the selection last changed.
// The start is included and the end is not, hence an empty selection contains no position.
bool CCrystalTextView::IsInsideSelection(TextPos pos) const {
    const TextPos& s = m_drawSelStart;
    const TextPos& e = m_drawSelEnd;
    if (pos.y < s.y || pos.y > e.y) return false;
    if (pos.y > s.y && pos.y < e.y) return true;
    if (s.y == e.y) return pos.x >= s.x && pos.x < e.x;
    if (pos.y == s.y) return pos.x >= s.x;
    return pos.x < e.x;
}

void CCrystalTextView::RedrawLineRange(int first, int last) {
    if (!m_owner) return;
    int64_t rowHeight = QueryRowHeight();
    int count = QueryLineCount();
    int64_t top, bottom;
    if (last == -1) {
        // A last of -1 redraws down to the bottom of the window, which also covers the area below
        // the last line.
        top = (int64_t(LineToFirstScreenRow(std::min(first, count))) - m_topRow) * rowHeight;
        bottom = m_clientHeight;
    } else {
        if (first > last) std::swap(first, last);
        top = (int64_t(LineToFirstScreenRow(first)) - m_topRow) * rowHeight;
        int64_t lastRow = last >= 0 && last < count ? int64_t(LineToFirstScreenRow(last)) + QueryRowsOfLine(last)
                                                    : int64_t(LineToFirstScreenRow(last)) + 1;
        bottom = (lastRow - m_topRow) * rowHeight;
    }
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, m_clientHeight);
    // After clipping to the window, a range wholly above or below it is empty and nothing is
    // invalidated.
    if (top >= bottom) return;
    Invalidate({0, int(top), m_clientWidth, int(bottom)});
}

void CCrystalTextView::Invalidate(const ClientRect& r) {
    if (m_owner) m_owner->InvalidateRect(r);
}

void CCrystalTextView::InvalidateAll() { Invalidate(ClientArea()); }

// --- scrolling ---------------------------------------------------------------------------------

void CCrystalTextView::ScrollTopToRow(int row, bool updateBar) {
    row = std::clamp(row, 0, std::max(0, CountScreenRows() - 1));
    // Nothing is scrolled or redrawn when the limited row is already at the top, so callers need
    // not check for it.
    if (row == m_topRow) return;
    int old = m_topRow;
    m_topRow = row;
    int line = 0, rowInLine = 0;
    ScreenRowToLine(m_topRow, line, rowInLine);
    // The top row, the top line and the row within that line describe one place and have to change
    // together.
    m_topRowInLine = line < QueryLineCount() ? rowInLine : 0;
    m_topLine = std::clamp(line, 0, QueryLineCount() - 1);
    if (m_owner) {
        // Moving to an earlier row shifts the picture down: from row 10 to row 7 with rows 20
        // high, dy is 60.
        int dy = ClampToInt((int64_t(old) - row) * QueryRowHeight());
        m_owner->ScrollWindowBy(0, dy, ClientArea());
        m_owner->UpdateWindowNow();
    }
    if (updateBar) UpdateVerticalScrollBar(true);
    InvalidateAll();
    CoverVisibleLineWidths();
}

void CCrystalTextView::ScrollTopToLine(int line, bool updateBar) {
    // A line that already holds the top row is left as it is, even when its first rows are above
    // the window.
    if (line != m_topLine) ScrollTopToRow(LineToFirstScreenRow(line), updateBar);
}

void CCrystalTextView::ScrollToColumn(int column, bool updateBar) {
    // Wrapped text does not scroll sideways. The column is not limited here, so callers pass one
    // within the longest line.
    if (m_wordWrap || column == m_offsetChar) return;
    int old = m_offsetChar;
    m_offsetChar = column;
    if (m_owner) {
        int dx = ClampToInt((int64_t(old) - column) * QueryCharWidth());
        // The scrolled area starts right of the margin, so the margin stays in place while the
        // text moves.
        m_owner->ScrollWindowBy(dx, 0, {MarginWidth(), 0, m_clientWidth, m_clientHeight});
        m_owner->UpdateWindowNow();
    }
    if (updateBar) UpdateHorizontalScrollBar(true);
}

void CCrystalTextView::EnsurePositionVisible(TextPos pos) {
    int count = QueryLineCount();
    pos.y = std::clamp(pos.y, 0, count - 1);
    pos.x = std::clamp(pos.x, 0, QueryLineLength(pos.y));
    int offset, rowInLine;
    CharToRowPosition(pos.y, pos.x, offset, rowInLine);
    int64_t row = int64_t(LineToFirstScreenRow(pos.y)) + rowInLine;
    int64_t visible = std::max(1, VisibleRowCount());
    int64_t top = m_topRow;
    // Scrolls by the least that shows the row: with 20 visible rows and a top of 0, row 25 gives a
    // top of 6 and becomes the last one shown. A row above the top becomes the top row.
    if (row >= top + visible) top = row - visible + 1;
    if (row < top) top = row;
    top = std::clamp<int64_t>(top, 0, std::max(0, CountScreenRows() - 1));
    if (top != m_topRow) {
        ScrollTopToRow(int(top), true);
        RefreshCaret();
        SyncSplitterPanes(true);
    }
    if (m_wordWrap) return;
    // The caret's line may be wider than the widths known so far.
    if (CoverLineWidth(pos.y)) UpdateHorizontalScrollBar();
    int64_t column = TextToColumn(pos);
    int64_t columns = QueryVisibleColumns();
    int64_t newOffset = m_offsetChar;
    // A caret exactly at the right edge still counts as visible: with 80 columns and offset 0,
    // column 80 does not scroll, while column 81 gives offset 1.
    if (column > newOffset + columns) newOffset = column - columns;
    if (column < newOffset) newOffset = column;
    newOffset = std::min<int64_t>(newOffset, int64_t(LongestLineWidth()) - 1);
    // This comes after the upper limit because a longest width of 0 makes that limit -1, which
    // must end up as 0.
    newOffset = std::max<int64_t>(newOffset, 0);
    if (newOffset != m_offsetChar) {
        ScrollToColumn(int(newOffset), true);
        RefreshCaret();
        SyncSplitterPanes(false);
    }
}

void CCrystalTextView::UpdateVerticalScrollBar(bool positionOnly) {
    if (!m_owner) return;
    if (positionOnly) {
        m_owner->SetScrollBar(true, {0, 0, 0, m_topRow, true});
        return;
    }
    int rows = CountScreenRows();
    int visible = VisibleRowCount();
    // When every row fits, an old scroll position would leave the first rows out of sight, so the
    // view returns to the top: 30 visible rows, 25 in all and a top of 5 give 0. The caret is
    // placed again because its client point moved.
    if (visible >= rows && m_topRow > 0) {
        m_topRow = 0;
        m_topLine = 0;
        m_topRowInLine = 0;
        InvalidateAll();
        RefreshCaret();
    }
    m_owner->SetScrollBar(true, {0, std::max(0, rows - 1), visible, m_topRow, false});
}

void CCrystalTextView::UpdateHorizontalScrollBar(bool positionOnly) {
    if (!m_owner) return;
    if (positionOnly) {
        m_owner->SetScrollBar(false, {0, 0, 0, m_offsetChar, true});
        return;
    }
    int longest = LongestLineWidth();
    int visible = QueryVisibleColumns();
    // The same reset for columns: once the longest line fits, the text goes back to offset 0.
    if (visible >= longest && m_offsetChar > 0) {
        m_offsetChar = 0;
        InvalidateAll();
        RefreshCaret();
    }
    m_owner->SetScrollBar(false, {0, std::max(0, longest - 1), visible, m_offsetChar, false});
}

namespace {

// The position a scroll-bar request (SB_LINEUP..SB_BOTTOM) asks for. `page` is what the window
// shows; `bottom` the position of the last page.
int64_t ScrollRequestTarget(int code, int trackPos, int64_t pos, int64_t page, int64_t bottom) {
    switch (code) {
    case SB_LINEUP: return pos - 1;
    case SB_LINEDOWN: return pos + 1;
    // A page leaves one row or column of the previous view in sight and moves by at least 1, even
    // when the window shows none.
    case SB_PAGEUP: return pos - std::max<int64_t>(1, page - 1);
    case SB_PAGEDOWN: return pos + std::max<int64_t>(1, page - 1);
    case SB_TOP: return 0;
    case SB_BOTTOM: return bottom;
    default: return trackPos;  // the thumb
    }
}

}  // namespace

void CCrystalTextView::OnVScroll(int code, int trackPos) {
    if (code < SB_LINEUP || code > SB_BOTTOM) return;  // the end of a drag, or unknown
    int64_t rows = CountScreenRows();
    int64_t page = VisibleRowCount();
    // The bottom request asks for rows - page + 1: with 100 rows and a page of 20 that is row 81,
    // so one empty row shows below the text. The limits that follow also cover a text shorter than
    // a page.
    int64_t top = ScrollRequestTarget(code, trackPos, m_topRow, page, rows - page + 1);
    top = std::max<int64_t>(top, 0);
    top = std::min<int64_t>(top, std::max<int64_t>(0, rows - 1));
    ScrollTopToRow(int(top), true);
}

void CCrystalTextView::OnHScroll(int code, int trackPos) {
    if (code < SB_LINEUP || code > SB_BOTTOM) return;  // the end of a drag, or unknown
    int64_t longest = LongestLineWidth();
    int64_t page = QueryVisibleColumns();
    int64_t offset = ScrollRequestTarget(code, trackPos, m_offsetChar, page, longest - page + 1);
    // The upper limit is applied first, so that a longest width of 0, which makes it -1, still
    // ends at offset 0.
    offset = std::min<int64_t>(offset, longest - 1);
    offset = std::max<int64_t>(offset, 0);
    ScrollToColumn(int(offset), true);
    RefreshCaret();
}

void CCrystalTextView::OnMouseWheel(int delta) {
    // Only the low 16 bits count, read as signed, so 65416 means -120. A negative delta moves down
    // the text. The division drops the remainder, and a delta smaller than one row's units does
    // not scroll.
    int64_t top = int64_t(m_topRow) - int64_t(static_cast<int16_t>(delta)) / WHEEL_UNITS_PER_ROW;
    top = std::clamp<int64_t>(top, 0, std::max(0, CountScreenRows() - 1));
    ScrollTopToRow(int(top), true);
}

void CCrystalTextView::OnSize(int width, int height) {
    // The text at the top stays at the top: remembered under the old width, found again under
    // the new one.
    TextPos top{0, 0};
    if (m_topRow > 0) top = RowColumnToText(0, m_topRow);
    m_clientWidth = std::max(0, width);
    m_clientHeight = std::max(0, height);
    // Both counts must be forgotten before rows are measured again, because the wrap width comes
    // from the visible columns.
    m_visibleRows = -1;
    m_visibleColumns = -1;
    DropLineCaches(0, -1);
    int offset, rowInLine;
    // The remembered character is looked up in the new wrapping: if it is character 40 and the
    // line now wraps at 30 and 60, it is on the line's second row, and that row becomes the top.
    CharToRowPosition(top.y, top.x, offset, rowInLine);
    m_topLine = top.y;
    m_topRow = m_wordWrap ? LineToFirstScreenRow(top.y) + rowInLine : top.y;
    m_topRowInLine = m_wordWrap ? rowInLine : 0;
    RefreshCaret();
    CoverVisibleLineWidths();
    UpdateVerticalScrollBar();
    UpdateHorizontalScrollBar();
    if (m_owner) m_owner->PostViewCommand(ID_VIEW_REPAINT);
}

// --- focus -------------------------------------------------------------------------------------

void CCrystalTextView::OnSetFocus() {
    m_focused = true;
    if (HasSelection()) {
        NormalizeSelection();
        RedrawLineRange(m_drawSelStart.y, m_drawSelEnd.y);
    }
    RefreshCaret();
}

void CCrystalTextView::OnKillFocus() {
    // Cleared before RefreshCaret, which hides the caret because it finds no focus.
    m_focused = false;
    RefreshCaret();
    if (HasSelection()) {
        NormalizeSelection();
        RedrawLineRange(m_drawSelStart.y, m_drawSelEnd.y);
    }
}

CCrystalTextView::CursorShape CCrystalTextView::QueryCursorShape(int x, int y) {
    // The margin is tested first, because ClientPointToText turns a point there into a text
    // position, which might be selected.
    if (x < MarginWidth()) return CursorShape::Margin;
    if (!IsTextPosSelected(ClientPointToText(x, y))) return CursorShape::IBeam;
    return m_dragDropDisabled ? CursorShape::Unchanged : CursorShape::Arrow;
}

// --- line jump ---------------------------------------------------------------------------------

void CCrystalTextView::JumpToLine(int number, bool relative) {
    // An absolute number counts from 1, so 10 means index 9, and 0 is taken as the first line as
    // well. A relative number is added to the caret's line: -3 from index 5 gives 2.
    int64_t line = relative ? int64_t(m_caret.y) + number : (number == 0 ? 0 : int64_t(number) - 1);
    // A target before the first line is ignored and the caret stays, while one past the end goes
    // to the last line.
    if (line < 0) return;
    line = std::min<int64_t>(line, QueryLineCount() - 1);
    int length = QueryLineLength(int(line));
    // The caret keeps its column as far as the new line allows, but goes no further than its last
    // character: x = 9 on a line of length 5 becomes 4.
    int x = length == 0 ? 0 : std::clamp(m_caret.x, 0, length - 1);
    TextPos p{x, int(line)};
    // A character boundary, not the middle of a UTF-8 sequence.
    if (x > 0 && !IsSingleByteText()) {
        const char* text = QueryLineText(p.y);
        int i = 0;
        // Finds the last character start that is not after x. With a 2-byte character followed by
        // a 3-byte one and x = 3, the walk reaches 2, sees that the next character ends at 5, and
        // stops there.
        while (i < length) {
            int n = CharLengthAt(text, length, i, false);
            if (i + n > x) break;
            i += n;
        }
        p.x = i;
    }
    // Anchor, selection and caret all get the same position, which leaves the selection empty and
    // lets a later extending move start from here.
    SetAnchor(p);
    SetSelectionRange(p, p);
    MoveCaretTo(p);
    EnsurePositionVisible(p);
}

}  // namespace orv
