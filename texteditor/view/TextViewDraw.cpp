// Painting of the view model as a display list: each visible line's margin and rows, split
// into runs by colour block and selection, with fills for what lies right of the text.
//
// A line is coloured with one heap block array reused from draw to draw, bounded like the
// parsers' output, so a line of many megabytes costs no stack. Only cells inside the client
// area become items; rows above or below it are walked only for their columns.
#include <algorithm>
#include <climits>

#include "texteditor/view/CrystalTextView.h"
#include "texteditor/view/TextColumns.h"

namespace orv {

namespace {

// Pixel positions are computed in 64 bits and cut to int here. A line wrapped into 200,000,000
// rows of 16 pixels is 3,200,000,000 pixels tall, which would overflow an int; its bottom becomes
// INT_MAX instead.
int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Margin symbols by line flag, in order of precedence: the image is the flag's place here.
constexpr uint32_t kMarginSymbolFlags[] = {
    0x10000,
    0x20000,
    0x40000,
    LINE_NUMBERED_BOOKMARK(1),
    LINE_NUMBERED_BOOKMARK(2),
    LINE_NUMBERED_BOOKMARK(3),
    LINE_NUMBERED_BOOKMARK(4),
    LINE_NUMBERED_BOOKMARK(5),
    LINE_NUMBERED_BOOKMARK(6),
    LINE_NUMBERED_BOOKMARK(7),
    LINE_NUMBERED_BOOKMARK(8),
    LINE_NUMBERED_BOOKMARK(9),
    LINE_NUMBERED_BOOKMARK(0),
    LINE_BOOKMARK,
    0x100000,
};

}  // namespace

// A colorIndex of 0 or more is looked up and `color` is ignored; a negative one uses `color` as
// given. An empty or inverted rectangle adds no item, so a caller that wants to change the new
// item must first check that the list grew.
void CCrystalTextView::Fill(DisplayList& out, const ClientRect& r, int line, int colorIndex, TextColor color) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    DisplayItem item;
    item.op = DisplayOp::Fill;
    item.line = line;
    item.rect = r;
    item.colorIndex = colorIndex;
    item.backColor = colorIndex >= 0 ? QueryColor(colorIndex) : color;
    item.selected = colorIndex == SCI_SELBACKGROUND;
    out.push_back(std::move(item));
}

void CCrystalTextView::OnDraw(DisplayList& out) { OnDraw(out, ClientArea()); }

void CCrystalTextView::OnDraw(DisplayList& out, const ClientRect& update) {
    out.clear();
    if (m_clientWidth <= 0 || m_clientHeight <= 0) return;
    int rowHeight = QueryRowHeight();
    int count = QueryLineCount();
    NormalizeSelection();
    int margin = MarginWidth();
    // Negative when the window starts inside a wrapped line: if the top line begins at screen row
    // 10, m_topRow is 12 and rows are 16 pixels high, the line starts at -32.
    int64_t y = (int64_t(LineToFirstScreenRow(m_topLine)) - m_topRow) * rowHeight;
    int64_t stop = std::min(m_clientHeight, update.bottom);
    // The loop runs on past the last line until the area is filled; such lines are one row high
    // and are passed on as -1, which draws an empty margin and background.
    for (int line = m_topLine; y < stop; ++line) {
        bool real = line >= 0 && line < count;
        int64_t rows = real ? QueryRowsOfLine(line) : 1;
        int64_t bottom = y + rows * rowHeight;
        if (bottom <= update.top) {  // above the area to paint
            y = bottom;
            continue;
        }
        ClientRect marginCell{0, ClampToInt(y), margin, ClampToInt(bottom)};
        ClientRect textCell{margin, ClampToInt(y), m_clientWidth, ClampToInt(bottom)};
        DrawSelectionMargin(out, marginCell, real ? line : -1);
        DrawTextLine(out, textCell, real ? line : -1);
        y = bottom;
    }
}

void CCrystalTextView::DrawSelectionMargin(DisplayList& out, const ClientRect& rect, int line) {
    if (!m_selMarginShown) {
        Fill(out, rect, line, SCI_BACKGROUND, 0);
        return;
    }
    Fill(out, rect, line, SCI_SELMARGIN, 0);
    // Added after the margin's fill, so this one-pixel strip lies on top of it.
    Fill(out, {rect.right - 1, rect.top, rect.right, rect.bottom}, line, SCI_MARGINEDGE, 0);
    if (line < 0) return;
    uint32_t flags = QueryLineFlags(line);
    // The first flag that matches wins and its index becomes the symbol, so reordering the table
    // changes both precedence and image. A line with numbered bookmark 1 and a plain bookmark gets
    // symbol 3, not 13.
    for (int i = 0; i < int(std::size(kMarginSymbolFlags)); ++i) {
        if (!(flags & kMarginSymbolFlags[i])) continue;
        DisplayItem item;
        item.op = DisplayOp::Symbol;
        item.line = line;
        item.symbol = i;
        // Centred in the line's first row, not in the full height of a wrapped line.
        int top = rect.top + (QueryRowHeight() - MARGIN_SYMBOL_SIZE) / 2;
        item.rect = {rect.left + 2, top, rect.left + 2 + MARGIN_SYMBOL_SIZE, top + MARGIN_SYMBOL_SIZE};
        out.push_back(std::move(item));
        break;
    }
}

void CCrystalTextView::DrawTextLine(DisplayList& out, const ClientRect& rect, int line) {
    if (line < 0) {
        Fill(out, rect, -1, SCI_WHITESPACE, 0);
        return;
    }
    LineDrawState st;
    st.line = line;
    st.text = QueryLineText(line);
    st.length = QueryLineLength(line);
    QueryLineColors(line, st.background, st.textColor, st.drawWhitespace);
    // Only the background is resolved here. A default text colour is left as it is, because
    // DrawTextRun replaces it with the colour of each run's block.
    if (st.background == kDefaultColor) st.background = QueryColor(SCI_BACKGROUND);
    st.clip = {rect.left, std::max(rect.top, 0), rect.right, std::min(rect.bottom, m_clientHeight)};
    int rowHeight = QueryRowHeight();
    int charWidth = QueryCharWidth();

    auto restFill = [&](ClientRect r) {
        if (st.drawWhitespace)
            Fill(out, r, line, -1, st.background);
        else
            Fill(out, r, line, SCI_WHITESPACE, 0);
    };
    // An empty line has no character to highlight, so a selection over it shows as a block one
    // character wide. With the text starting at 20 and characters 8 wide, the block covers 20 to
    // 28 and the remaining fill starts at 28.
    if (st.length == 0 || !st.text) {
        ClientRect r{rect.left, rect.top, rect.right, rect.top + rowHeight};
        if (IsInsideSelection({0, line})) {
            Fill(out, {r.left, r.top, r.left + charWidth, r.bottom}, line, SCI_SELBACKGROUND, 0);
            r.left += charWidth;
        }
        restFill(r);
        return;
    }

    // Colour blocks: the state left by the line above, then this line's blocks (at most two per
    // byte and the first; a longer line keeps the colour of its last block that fitted).
    ParseState cookie = QueryDrawCookie(line - 1);
    // Worked out in 64 bits because doubling a very long length would overflow an int. A line of
    // 10 bytes gets 21 entries.
    int64_t capacity = std::min<int64_t>(int64_t(st.length) * 2 + 1, MAX_COLOR_BLOCKS_PER_LINE);
    if (m_blocks.size() < size_t(capacity)) m_blocks.resize(size_t(capacity));
    // This entry gives the line a colour from character 0 even with no parser set; the block count
    // therefore starts at 1.
    m_blocks[0] = {0, SCI_NORMALTEXT};
    ColorBlockArray blocks{m_blocks.data(), 1, int(capacity)};
    if (m_parse) {
        ParseState end = m_parse(cookie, st.text, st.length, &blocks);
        // The end state is kept so that the line below can be parsed from it. The whole line is
        // parsed before any row is drawn, so leaving the row loop early does not lose this state.
        m_cookies.StoreEndState(line, end);
    }
    int blockCount = blocks.count;

    // Each wrap point is where a further row starts: a line of 100 bytes with points 40 and 80 has
    // the rows 0 to 40, 40 to 80 and 80 to 100. Without points the loop runs once, over the whole
    // line.
    const std::vector<int>& points = WrapPointsOf(line);
    RunCursor cursor;
    // Horizontal scrolling starts the row left of the text area: with the area at 20, characters 8
    // wide and an offset of 5, x starts at -20.
    cursor.x = ClampToInt(int64_t(rect.left) - int64_t(charWidth) * (m_wordWrap ? 0 : m_offsetChar));
    cursor.y = rect.top;
    int current = 0;
    int rowStart = 0;
    for (size_t r = 0; r <= points.size(); ++r) {
        int rowEnd = r < points.size() ? points[r] : st.length;
        st.rowInLine = int(r);
        DrawColoredSegment(out, cursor, st, rowStart, rowEnd - rowStart, current, blockCount);
        rowStart = rowEnd;
        if (cursor.y >= m_clientHeight && r < points.size()) break;  // the rest is below the window
    }
}

// Draws one row of a line and moves the cursor to the start of the next. `current` and
// cursor.lineColumn carry over from row to row, so rows have to be passed in order, hidden ones
// included; otherwise a later row would start with the wrong colour block or tab position.
void CCrystalTextView::DrawColoredSegment(DisplayList& out, RunCursor& cursor, LineDrawState& st, int first, int count,
                                          int& current, int blockCount) {
    int rowHeight = QueryRowHeight();
    int charWidth = QueryCharWidth();
    int originX = cursor.x;
    int end = first + count;
    ClientRect row{st.clip.left, cursor.y, st.clip.right, cursor.y + rowHeight};
    bool visible = row.bottom > 0 && row.top < m_clientHeight;
    if (!visible) {
        // Only the columns and the colour block move on.
        cursor.lineColumn += ExpandPiece(st.text, st.length, first, count, cursor.lineColumn, nullptr);
        while (current < blockCount - 1 && m_blocks[size_t(current) + 1].charPos <= end) ++current;
        cursor.x = originX;
        cursor.y += rowHeight;
        return;
    }
    if (blockCount > 0 && current < blockCount - 1 && m_blocks[size_t(current) + 1].charPos >= first &&
        m_blocks[size_t(current) + 1].charPos <= end) {
        int i = current;
        // Blocks are cut to the row. For the row 40 to 80 with blocks starting at 30, 50 and 70,
        // the loop draws 40 to 50 and 50 to 70, and the call after it draws 70 to 80. A block
        // starting exactly at the row's end becomes current with an empty run, ready for the next
        // row.
        for (; i < blockCount - 1 && m_blocks[size_t(i) + 1].charPos <= end; ++i) {
            int from = std::clamp(m_blocks[size_t(i)].charPos, first, end);
            int to = std::clamp(m_blocks[size_t(i) + 1].charPos, from, end);
            DrawRunWithSelection(out, cursor, st, m_blocks[size_t(i)].colorIndex, from, to - from);
        }
        current = i;
        int from = std::clamp(m_blocks[size_t(current)].charPos, first, end);
        DrawRunWithSelection(out, cursor, st, m_blocks[size_t(current)].colorIndex, from, end - from);
    } else {
        int color = blockCount > 0 ? m_blocks[size_t(current)].colorIndex : SCI_NORMALTEXT;
        DrawRunWithSelection(out, cursor, st, color, first, count);
    }

    // When the view is scrolled beyond the end of the text, cursor.x lies left of the text area;
    // the fill must not start there or it would cover the margin.
    int x = std::max(cursor.x, st.clip.left);
    if (cursor.x < st.clip.right) {
        // Shows a selected line end as one highlighted cell after the last character, on the
        // line's last row.
        if (end == st.length && IsInsideSelection({st.length, st.line})) {
            DisplayList::size_type before = out.size();
            Fill(out, {x, row.top, x + charWidth, row.bottom}, st.line, SCI_SELBACKGROUND, 0);
            if (out.size() > before) out.back().rowInLine = st.rowInLine;
            x += charWidth;
        }
        ClientRect rest{x, row.top, row.right, row.bottom};
        DisplayList::size_type before = out.size();
        if (st.drawWhitespace)
            Fill(out, rest, st.line, -1, st.background);
        else
            Fill(out, rest, st.line, SCI_WHITESPACE, 0);
        if (out.size() > before) out.back().rowInLine = st.rowInLine;
    }
    cursor.x = originX;
    cursor.y += rowHeight;
}

// Splits a run into at most three parts: before, inside and after the selection. For a run of 20
// from character 10 and a selection from 15 to 18 on the same line, selBegin is 5 and selEnd is 8,
// which gives 10 to 15 plain, 15 to 18 selected and 18 to 30 plain. A selection wholly above the
// line gives 0 for both, and one wholly below gives the full count; either way the run stays
// plain.
void CCrystalTextView::DrawRunWithSelection(DisplayList& out, RunCursor& cursor, LineDrawState& st, int colorIndex,
                                            int first, int count) {
    if (count < 1) return;
    // Where the selection begins and ends within the run.
    auto place = [&](const TextPos& p) {
        if (st.line < p.y) return count;
        if (st.line == p.y) return std::clamp(p.x - first, 0, count);
        return 0;
    };
    int selBegin = place(m_drawSelStart);
    int selEnd = place(m_drawSelEnd);
    if (selBegin > 0) DrawTextRun(out, cursor, st, colorIndex, first, selBegin, false);
    if (selEnd > selBegin) DrawTextRun(out, cursor, st, colorIndex, first + selBegin, selEnd - selBegin, true);
    int rest = std::max(selBegin, selEnd);
    if (rest < count) DrawTextRun(out, cursor, st, colorIndex, first + rest, count - rest, false);
}

void CCrystalTextView::DrawTextRun(DisplayList& out, RunCursor& cursor, LineDrawState& st, int colorIndex, int first,
                                   int count, bool selected) {
    if (count < 1) return;
    int charWidth = QueryCharWidth();
    bool single = IsSingleByteText();
    // Without wrap nothing of a line right of the window is needed again.
    if (!m_wordWrap && cursor.x >= st.clip.right) return;

    DisplayItem item;
    item.op = DisplayOp::Text;
    item.line = st.line;
    item.rowInLine = st.rowInLine;
    item.colorIndex = colorIndex;
    item.selected = selected;
    TextFontSpec font = GetCachedFont(IsItalicColorIndex(colorIndex), IsBoldColorIndex(colorIndex));
    item.bold = font.bold;
    item.italic = font.italic;
    if (selected) {
        item.textColor = QueryColor(SCI_SELTEXT);
        item.backColor = QueryColor(SCI_SELBACKGROUND);
    } else {
        // A text colour set for the line wins over the colour of the block; selected text uses
        // neither.
        item.textColor = st.textColor != kDefaultColor ? st.textColor : QueryColor(colorIndex);
        item.backColor = st.background;
    }

    int64_t x = cursor.x;
    int column = cursor.lineColumn;
    int64_t keptX = -1;
    int keptCells = 0;
    int end = std::min(st.length, first + count);
    // Characters left of the window are still measured, because a tab's width depends on its
    // column: with tabs of 4, one at column 5 takes 3 cells. With word wrap the walk also goes on
    // past the right edge, since the next row needs the column reached here.
    for (int i = first; i < end;) {
        int n = CharLengthAt(st.text, st.length, i, single);
        int w = CharCellsAt(st.text, st.length, i, column, m_tabSize, single);
        int64_t right = x + int64_t(w) * charWidth;
        if (right > st.clip.left && x < st.clip.right) {
            if (keptX < 0) keptX = x;
            ExpandPiece(st.text, st.length, i, n, column, &item.text);
            keptCells += w;
        } else if (!m_wordWrap && x >= st.clip.right) {
            x = right;
            break;
        }
        x = right;
        column += w;
        i += n;
    }
    if (keptX >= 0) {
        item.rect = {ClampToInt(keptX), cursor.y, ClampToInt(keptX + int64_t(keptCells) * charWidth),
                     cursor.y + QueryRowHeight()};
        // Takes the scroll offset back out, so the column counts from the row's first cell. With
        // the area at 20, characters 8 wide and an offset of 5, the origin is -20, and text kept
        // from x = 20 has column 5.
        int64_t rowOrigin = int64_t(st.clip.left) - int64_t(charWidth) * (m_wordWrap ? 0 : m_offsetChar);
        item.column = ClampToInt((keptX - rowOrigin) / charWidth);
        out.push_back(std::move(item));
    }
    cursor.x = ClampToInt(x);
    cursor.lineColumn = column;
}

}  // namespace orv
