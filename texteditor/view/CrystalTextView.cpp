// The view model's state, settings, caches, buffer notices, panes, clipboard and commands.
// Rows, positions and scrolling are in TextViewRows.cpp, movement in TextViewMovement.cpp,
// drawing in TextViewDraw.cpp.
#include "texteditor/view/CrystalTextView.h"

#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/Notifier.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/view/TextColumns.h"

namespace orv {

namespace {

// The desktop's monospace face stands in for a face name the desktop does not have.
std::string FaceOrMonospace(const std::string& face) {
    // An empty name and "FixedSys" in any letter case both become "Monospace"; other names pass
    // through unchanged, whether or not the desktop has them.
    if (face.empty() || strcasecmp(face.c_str(), "FixedSys") == 0) return "Monospace";
    return face;
}

// Converts between UTF-8 and the single-byte encoding of a code-page buffer; false (and `out`
// untouched) when the converter is missing or the text does not convert.
bool Recode(const std::string& in, std::string& out, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return false;
    // The result is built in its own string because a caller may pass one string as both `in` and
    // `out`, as BufferTextToClipboard does; `out` is replaced after the whole text has converted.
    std::string result;
    // Four output bytes for each input byte plus 16 spare, so a text of 10 bytes gets 56. Running
    // out of room would make iconv fail and count as text that does not convert.
    result.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = result.data();
    size_t dstLeft = result.size();
    bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok) return false;
    // iconv lowers `dstLeft` as it writes, so the difference is the number of bytes produced.
    result.resize(result.size() - dstLeft);
    out = std::move(result);
    return true;
}

}  // namespace

CCrystalTextView::CCrystalTextView(TextViewOwner* owner, TextClipboard* clipboard)
    : m_owner(owner),
      m_clipboard(clipboard),
      m_sysWindow(RGBColor(255, 255, 255)),
      m_sysWindowText(RGBColor(0, 0, 0)),
      m_sysButtonFace(RGBColor(240, 240, 240)),
      m_sysButtonShadow(RGBColor(160, 160, 160)) {
    m_ownParser.SetView(this);
    // Inside the constructor this call reaches this class's version even when the object is a
    // CCrystalEditView; the override of a derived class does not run here.
    ClearViewState();
}

CCrystalTextView::~CCrystalTextView() {
    // The linked panes hold plain pointers to this view, so their lists must lose it before it is
    // gone; the buffer is told for the same reason.
    UnlinkPanes();
    if (m_buffer) m_buffer->DetachView(this);
}

// --- life cycle --------------------------------------------------------------------------------

void CCrystalTextView::ClearViewState() {
    // Puts the positions and caches back to the start but leaves word wrap, fonts, colours and the
    // shown margin alone. It reads the line count of the current buffer, so `m_buffer` must
    // already be the right one when this runs.
    m_topLine = 0;
    m_topRow = 0;
    m_topRowInLine = 0;
    m_offsetChar = 0;
    ++m_changeStamp;
    // A value of -1 marks a measurement as unknown. QueryRowHeight measures the cell again when it
    // finds a value below 1, and LongestLineWidth works again when its cached width is negative.
    m_rowHeight = -1;
    m_charWidth = -1;
    // The tab size falls back to 4 here as well, so one set before ConnectBuffer, or before a
    // CHANGE_ALL notice, does not survive it.
    m_tabSize = 4;
    m_longestLine = -1;
    m_widthGuess = -1;
    m_visibleRows = -1;
    m_visibleColumns = -1;
    m_caretColumn = -1;
    m_anchor = {};
    m_cookies.Invalidate(0);
    m_measures.Reset(QueryLineCount());
    m_measureWidth = -1;
    m_measureTab = -1;
    m_caret = m_selStart = m_selEnd = m_drawSelStart = m_drawSelEnd = {};
    m_dragging = false;
    m_hScrollLocked = false;
    if (m_owner) RefreshCaret();
}

// The order matters: the old buffer lets go of the view first, then the pointer changes, and after
// that the state is cleared, because the measure cache is sized by the new buffer's line count. A
// null `buffer` leaves a view that counts one empty line.
void CCrystalTextView::ConnectBuffer(CCrystalTextBuffer* buffer) {
    if (m_buffer) m_buffer->DetachView(this);
    m_buffer = buffer;
    if (m_buffer) m_buffer->AttachView(this);
    ClearViewState();
    UpdateVerticalScrollBar();
    UpdateHorizontalScrollBar();
}

// The pointer is cleared before the state so that the reset sees no buffer and sizes its cache for
// one line. Without a buffer the call does nothing and keeps the present state.
void CCrystalTextView::DisconnectBuffer() {
    if (!m_buffer) return;
    m_buffer->DetachView(this);
    m_buffer = nullptr;
    ClearViewState();
}

// Height 0 means no height was chosen; GrowFont then starts from its default of 15.
void CCrystalTextView::OnCreateWindow() {
    m_fontFace = "Monospace";
    m_fontHeight = 0;
    ResetMeasuredCell();
}

// --- text access -------------------------------------------------------------------------------

int CCrystalTextView::QueryLineCount() const { return m_buffer ? m_buffer->QueryLineCount() : 1; }

// A line outside the text has length 0 here and a null text in QueryLineText, so callers may ask
// about such a line but must test the pointer before reading it.
int CCrystalTextView::QueryLineLength(int line) const {
    if (!m_buffer || line < 0 || line >= m_buffer->QueryLineCount()) return 0;
    return m_buffer->QueryLineLength(line);
}

const char* CCrystalTextView::QueryLineText(int line) const {
    if (!m_buffer || line < 0 || line >= m_buffer->QueryLineCount()) return nullptr;
    return m_buffer->QueryLineText(line);
}

// Code reading lines through this adapter gets an empty string in place of null for a line outside
// the text, which spares it the test.
const char* CCrystalTextView::Lines::QueryLineText(int line) const {
    const char* text = m_view.QueryLineText(line);
    return text ? text : "";
}

uint32_t CCrystalTextView::QueryLineFlags(int line) const {
    if (!m_buffer || line < 0 || line >= m_buffer->QueryLineCount()) return 0;
    return m_buffer->QueryLineFlags(line);
}

// A code page of 0 or more means one byte per character; a negative one, or no buffer at all,
// means the text is handled as UTF-8.
bool CCrystalTextView::IsSingleByteText() const { return m_buffer && m_buffer->QueryCodePage() >= 0; }

int CCrystalTextView::QueryExpandedLineLength(int line) {
    // The cache must have the buffer's line count before a line is looked up in it. The width is
    // the column after the last character: with tab size 4, "a", a tab and "b" end at column 5.
    SyncMeasures();
    return m_measures.WidthOfLine(line, [this](int l) {
        return ColumnOfChar(QueryLineText(l), QueryLineLength(l), QueryLineLength(l), m_tabSize, IsSingleByteText());
    });
}

void CCrystalTextView::CopyTextRange(TextPos start, TextPos end, std::string& out) const {
    out.clear();
    if (!m_buffer) return;
    int count = QueryLineCount();
    auto clampPos = [&](TextPos& p) {
        // The line is limited first because the limit of `x` is the length of the line finally
        // chosen. A position below the text lands on the last line, with `x` cut to that line's
        // length.
        p.y = std::clamp(p.y, 0, count - 1);
        p.x = std::clamp(p.x, 0, QueryLineLength(p.y));
    };
    clampPos(start);
    clampPos(end);
    // A range given backwards is turned round, so callers may pass an anchor and a caret in either
    // order.
    if (end.y < start.y || (end.y == start.y && end.x < start.x)) std::swap(start, end);
    m_buffer->CopyText(start.y, start.x, end.y, end.x, out, "\r\n");
}

// --- settings ----------------------------------------------------------------------------------

void CCrystalTextView::SetTabSize(int size) {
    // A size outside the limits is ignored and not clamped, so the old size stays in force.
    if (size < TAB_SIZE_MIN || size > TAB_SIZE_MAX || size == m_tabSize) return;
    m_tabSize = size;
    // Tabs change the cells a line takes, so the cached widths and both the exact and the guessed
    // longest width are void. Wrapped rows need no call here: SyncMeasures sees that the tab size
    // differs from `m_measureTab` and drops them.
    m_measures.DropAllWidths();
    m_longestLine = -1;
    m_widthGuess = -1;
    UpdateHorizontalScrollBar();
    if (m_wordWrap) UpdateVerticalScrollBar();
    InvalidateAll();
    RefreshCaret();
}

void CCrystalTextView::SetWhitespaceShown(bool on) {
    if (on == m_whitespaceShown) return;
    m_whitespaceShown = on;
    InvalidateAll();
}

void CCrystalTextView::SetViewFlags(uint32_t flags) {
    if (flags == m_viewFlags) return;
    m_viewFlags = flags;
    InvalidateAll();
}

void CCrystalTextView::SetSelectionMarginShown(bool on) {
    if (on == m_selMarginShown) return;
    m_selMarginShown = on;
    // The margin takes part of the window's width, so the number of visible columns has to be
    // worked out again before the scroll bar is updated.
    m_visibleColumns = -1;
    InvalidateAll();
    UpdateHorizontalScrollBar();
}

void CCrystalTextView::SetWordWrap(bool on) {
    if (on == m_wordWrap) return;
    m_wordWrap = on;
    // Rows mean something else now: the top line stays at the top, and there is no
    // horizontal scrolling with wrapped rows.
    if (on) m_offsetChar = 0;
    m_topRow = LineToFirstScreenRow(std::clamp(m_topLine, 0, QueryLineCount() - 1));
    m_topRowInLine = 0;
    // Without an owner there is nothing to redraw; the fields above are already consistent for
    // such a view.
    if (!m_owner) return;
    RedrawLineRange(0, -1);
    UpdateVerticalScrollBar();
    UpdateHorizontalScrollBar();
    RefreshCaret();
}

int CCrystalTextView::QueryLineEndStyle() const { return m_buffer ? m_buffer->QueryLineEndStyle() : -1; }

// A negative style is ignored. QueryLineEndStyle answers -1 without a buffer, so passing its
// answer back here is harmless.
void CCrystalTextView::SetLineEndStyle(int style) {
    if (m_buffer && style >= 0) m_buffer->ChangeLineEndStyle(style);
}

CCrystalParser* CCrystalTextView::SetParser(CCrystalParser* parser) {
    CCrystalParser* old = m_parser;
    // Null selects the view's own parser, so `m_parser` is not null after this call. The return
    // value is the parser used before, which may be the view's own.
    m_parser = parser ? parser : &m_ownParser;
    m_parser->SetView(this);
    // No wrap width equals -1, so the next SyncMeasures with word wrap on drops the row counts
    // that the previous parser gave.
    m_measureWidth = -1;
    ++m_changeStamp;  // another parser may break rows elsewhere
    return old;
}

void CCrystalTextView::SetParseFunction(ParseLineProc proc) {
    m_parse = proc;
    m_cookies.SetParser(proc);
    InvalidateAll();
}

// --- fonts -------------------------------------------------------------------------------------

void CCrystalTextView::ResetMeasuredCell() {
    // These four values depend on the font's cell. They are marked unknown before the scroll bars
    // are updated, since the bars must be computed from the new cell.
    m_visibleRows = -1;
    m_visibleColumns = -1;
    m_charWidth = -1;
    m_rowHeight = -1;
    if (!m_owner) return;
    UpdateVerticalScrollBar();
    UpdateHorizontalScrollBar();
    RefreshCaret();
    InvalidateAll();
}

void CCrystalTextView::SetBaseFont(const std::string& face, int height) {
    m_fontFace = FaceOrMonospace(face);
    // Log fonts may give the height as a negative number, and only its size counts here. INT_MIN
    // is handled apart because its absolute value does not fit an int.
    height = height == INT_MIN ? FONT_HEIGHT_MAX : std::abs(height);
    // Zero is kept as "not set" and is not raised to the smallest height; any other height is
    // clamped to the limits.
    m_fontHeight = height == 0 ? 0 : std::clamp(height, FONT_HEIGHT_MIN, FONT_HEIGHT_MAX);
    ResetMeasuredCell();
}

void CCrystalTextView::SetBaseFont(const EditorLogFont& font) { SetBaseFont(font.faceName, font.height); }

void CCrystalTextView::GrowFont(int pixels) {
    // An unset height is the 11-point default at 96 pixels per inch.
    int64_t old = m_fontHeight != 0 ? m_fontHeight : 15;
    // The sum is made in 64 bits, so even an extreme `pixels` cannot overflow before the clamp.
    // From an unset height, a step of 2 asks for 17.
    int64_t height = std::clamp<int64_t>(old + pixels, FONT_HEIGHT_MIN, FONT_HEIGHT_MAX);
    m_fontHeight = int(height);
    ResetMeasuredCell();
}

TextFontSpec CCrystalTextView::GetCachedFont(bool /*italic*/, bool bold) const {
    TextFontSpec font;
    font.face = m_fontFace;
    font.height = m_fontHeight;
    // Bold is kept for the one face whose bold glyphs keep the cell width; nothing is italic.
    font.bold = bold && strncasecmp(m_fontFace.c_str(), "Courier New", 11) == 0;
    font.italic = false;
    return font;
}

// The cell is measured on first use and kept until ResetMeasuredCell or ClearViewState voids it.
// Without an owner it is 16 by 8. Both values are at least 1, so callers can divide by them.
int CCrystalTextView::QueryRowHeight() {
    if (m_rowHeight < 1 || m_charWidth < 1) {
        int h = 16, w = 8;
        if (m_owner) m_owner->MeasureCharCell(GetCachedFont(false, false), h, w);
        m_rowHeight = std::max(1, h);
        m_charWidth = std::max(1, w);
    }
    return m_rowHeight;
}

int CCrystalTextView::QueryCharWidth() {
    // Both cell sizes are measured together, so asking for the row height makes sure that
    // `m_charWidth` is known.
    QueryRowHeight();
    return m_charWidth;
}

// --- colours -----------------------------------------------------------------------------------

void CCrystalTextView::SetSystemColors(TextColor window, TextColor windowText, TextColor buttonFace,
                                       TextColor buttonShadow) {
    m_sysWindow = window;
    m_sysWindowText = windowText;
    m_sysButtonFace = buttonFace;
    m_sysButtonShadow = buttonShadow;
    InvalidateAll();
}

TextColor CCrystalTextView::QueryColor(int colorIndex) const {
    switch (colorIndex) {
    // The first four cases follow the desktop colours given to SetSystemColors; the remaining ones
    // are fixed values.
    case SCI_WHITESPACE:
    case SCI_BACKGROUND: return m_sysWindow;
    case SCI_NORMALTEXT: return m_sysWindowText;
    case SCI_SELMARGIN: return m_sysButtonFace;
    case SCI_MARGINEDGE: return m_sysButtonShadow;
    case SCI_SELBACKGROUND: return RGBColor(0, 0, 0);
    case SCI_SELTEXT: return RGBColor(255, 255, 255);
    case SCI_KEYWORD: return RGBColor(0, 0, 255);
    case SCI_FUNCNAME: return RGBColor(128, 0, 128);
    case SCI_COMMENT: return RGBColor(0, 128, 0);
    case SCI_NUMBER: return RGBColor(255, 0, 0);
    case SCI_OPERATOR: return RGBColor(96, 96, 96);
    case SCI_STRING: return RGBColor(128, 0, 0);
    case SCI_PREPROCESSOR: return RGBColor(0, 128, 192);
    case SCI_USER1: return RGBColor(0, 0, 128);
    case SCI_USER2: return RGBColor(0, 128, 192);
    default: return RGBColor(128, 0, 0);
    }
}

void CCrystalTextView::QueryLineColors(int line, TextColor& background, TextColor& text, bool& drawWhitespace) const {
    uint32_t flags = QueryLineFlags(line);
    drawWhitespace = true;
    text = RGBColor(255, 255, 255);
    // The flags are tried in order of importance: a line that has both a breakpoint and the
    // execution mark is shown in the execution colour. A line with none of the three gets the
    // default colours, leaving the choice to the drawing code.
    if (flags & LINE_EXECUTION) {
        background = RGBColor(0, 128, 0);
    } else if (flags & LINE_BREAKPOINT) {
        background = RGBColor(255, 0, 0);
    } else if (flags & LINE_INVALID_BREAKPOINT) {
        background = RGBColor(128, 128, 0);
    } else {
        background = kDefaultColor;
        text = kDefaultColor;
        drawWhitespace = false;
    }
}

// --- cookies and expansion ---------------------------------------------------------------------

namespace {
// A line this many lines past the parsed ones is parsed up to exactly when drawn; a line
// farther away is coloured provisionally while the rest is parsed when idle.
constexpr int kLinesParsedAtOnce = 20000;
}  // namespace

ParseState CCrystalTextView::QueryParseCookie(int line) {
    if (line < 0 || !m_buffer || !m_parse) return 0;
    line = std::min(line, QueryLineCount() - 1);
    return m_cookies.StateBefore(*m_buffer, line + 1);
}

ParseState CCrystalTextView::QueryDrawCookie(int line) {
    if (line < 0 || !m_buffer || !m_parse) return 0;
    // A provisional state is of use only when the owner offers idle time in which ColourWhenIdle
    // can make it exact; otherwise the lines are parsed up to here at once.
    if (!m_owner || !m_owner->MeasuresWhenIdle()) return QueryParseCookie(line);
    line = std::min(line, QueryLineCount() - 1);
    return m_cookies.DrawStateBefore(*m_buffer, line + 1, kLinesParsedAtOnce);
}

bool CCrystalTextView::ColourWhenIdle(int lineBudget) {
    // Returns whether work remains, so the window knows to call again. A redraw is asked for only
    // when the step reports that it is needed.
    if (!m_buffer || !m_cookies.HasProvisional()) return false;
    bool redraw = false;
    const bool more = m_cookies.StepExact(*m_buffer, lineBudget, redraw);
    if (redraw) InvalidateAll();
    return more;
}

int CCrystalTextView::ExpandPiece(const char* text, int length, int first, int count, int column,
                                  std::string* out) const {
    // `column` is the line column where character `first` stands, and tab widths are taken from
    // `column + cells`. With tab size 4, a tab at column 5 fills 3 cells: three spaces, or a mark
    // and two spaces when whitespace is shown. The return value counts the cells of this piece
    // alone.
    bool single = IsSingleByteText();
    int end = std::min(length, first + count);
    int cells = 0;
    for (int i = std::max(first, 0); i < end;) {
        // A plain ASCII character other than a tab takes one cell and one byte, so counting can
        // skip the two lookups below. With an output string the slower path is needed to append
        // the text.
        if (!out && static_cast<unsigned char>(text[i]) < 0x80 && text[i] != '\t') {  // counting only
            ++cells;
            ++i;
            continue;
        }
        int n = CharLengthAt(text, length, i, single);
        int w = CharCellsAt(text, length, i, column + cells, m_tabSize, single);
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (out) {
            if (c == '\t') {
                if (m_whitespaceShown) {
                    AppendUtf8(*out, TAB_MARK);
                    out->append(size_t(w - 1), ' ');
                } else {
                    out->append(size_t(w), ' ');
                }
            } else if (c == ' ' && m_whitespaceShown) {
                AppendUtf8(*out, SPACE_MARK);
            } else if (!single && n == 1 && c >= 0x80) {
                AppendUtf8(*out, 0xFFFD);  // a byte that is no character of its own
            } else {
                out->append(text + i, size_t(n));
            }
        }
        cells += w;
        i += n;
    }
    return cells;
}

void CCrystalTextView::ExpandLineText(const char* text, int length, int first, int count, std::string& out) const {
    out.clear();
    if (!text || count <= 0 || first < 0 || first >= length) return;
    // The piece may start in the middle of a line, so its starting column is computed from the
    // line's beginning; otherwise its tabs would expand to the wrong stops.
    int column = ColumnOfChar(text, length, first, m_tabSize, IsSingleByteText());
    ExpandPiece(text, length, first, count, column, &out);
}

namespace {
// Up to this many blocks of unmeasured lines (LineMeasureCache keeps 512 lines a block) are
// measured at once when the width is asked for; more wait for the window's idle time.
constexpr int kWidthBlocksMeasuredAtOnce = 16;
}  // namespace

int CCrystalTextView::LongestLineWidth() {
    if (m_longestLine >= 0) return m_longestLine;
    SyncMeasures();
    // With 512 lines a block, more than 16 unsettled blocks means about 8192 lines still to
    // measure. The guess is returned without filling `m_longestLine`, so later calls come back
    // here until enough blocks are settled.
    if (m_owner && m_owner->MeasuresWhenIdle() && m_measures.UnsettledWidthBlocks() > kWidthBlocksMeasuredAtOnce) {
        if (m_widthGuess < 0) StartWidthGuess();
        return m_widthGuess;
    }
    m_longestLine = m_measures.MaxWidth([this](int l) {
        return ColumnOfChar(QueryLineText(l), QueryLineLength(l), QueryLineLength(l), m_tabSize, IsSingleByteText());
    });
    m_widthGuess = -1;
    return m_longestLine;
}

// Walking every line's characters would keep a long text's first paint waiting for all of it. The
// line with the most bytes is nearly always the widest one (tabs and wide characters aside), so
// its width, with the caret's line and the lines in view, sizes the bar until every line has
// been measured; the bar then grows only if a line proves wider.
void CCrystalTextView::StartWidthGuess() {
    int count = QueryLineCount(), longest = 0, bytes = -1;
    for (int l = 0; l < count; ++l) {
        int n = QueryLineLength(l);
        if (n > bytes) {
            bytes = n;
            longest = l;
        }
    }
    // The guess must be set to 0 before the calls below, because CoverLineWidth does nothing while
    // no guess is in use.
    m_widthGuess = 0;
    CoverLineWidth(longest);
    CoverLineWidth(m_caret.y);
    int top = std::clamp(m_topLine, 0, count - 1);
    // The range takes in a row that is partly visible: a client height of 100 and rows of 16 give
    // 6, so lines `top` to `top + 6` are measured, seven in all.
    int last = std::min(count - 1, top + std::max(1, m_clientHeight / QueryRowHeight()));
    for (int l = top; l <= last; ++l) CoverLineWidth(l);
}

bool CCrystalTextView::CoverLineWidth(int line) {
    if (!IsWidthGuessed() || line < 0 || line >= QueryLineCount()) return false;
    // The guess can only grow here. The return value tells the caller whether it did, and so
    // whether the scroll bar needs an update.
    int width = QueryExpandedLineLength(line);
    if (width <= m_widthGuess) return false;
    m_widthGuess = width;
    return true;
}

void CCrystalTextView::CoverVisibleLineWidths() {
    if (!IsWidthGuessed() || m_wordWrap) return;
    bool grew = false;
    int last = std::min(QueryLineCount() - 1, m_topLine + VisibleRowCount());
    // CoverLineWidth stands on the left of the `||` on purpose: the other way round, the first
    // line that grew the guess would keep the rest from being measured.
    for (int l = m_topLine; l <= last; ++l) grew = CoverLineWidth(l) || grew;
    if (grew) UpdateHorizontalScrollBar();
}

bool CCrystalTextView::MeasureWidthsWhenIdle(int64_t byteBudget) {
    if (!IsWidthGuessed()) return false;
    SyncMeasures();
    int64_t spent = 0;
    auto measure = [&](int l) {
        int length = QueryLineLength(l);
        // The extra 1 makes empty lines use up budget too, so a long run of them cannot keep the
        // loop going without end.
        spent += length + 1;
        return ColumnOfChar(QueryLineText(l), length, length, m_tabSize, IsSingleByteText());
    };
    // The budget is tested between blocks, so one call may exceed it by part of a block. The loop
    // also stops once 16 or fewer blocks remain, since LongestLineWidth measures those at once.
    while (spent < byteBudget && m_measures.UnsettledWidthBlocks() > kWidthBlocksMeasuredAtOnce)
        m_measures.SettleWidthBlock(measure);
    if (m_measures.UnsettledWidthBlocks() > kWidthBlocksMeasuredAtOnce) return true;
    int shown = m_widthGuess;
    // With the guess cleared and few enough blocks left, the next call computes the exact width.
    // The bar is updated only if that differs from the width shown so far.
    m_widthGuess = -1;
    if (LongestLineWidth() != shown && !m_hScrollLocked) UpdateHorizontalScrollBar();
    return false;
}

// --- buffer notices ----------------------------------------------------------------------------

void CCrystalTextView::OnBufferChanged(TextBufferView* /*source*/, const BufferChangeContext* context, unsigned flags,
                                       int line) {
    // After a change of everything no old position or measurement can be carried over, so the view
    // starts again from the top and the context is not used.
    if (flags & CHANGE_ALL) {
        ClearViewState();
        UpdateVerticalScrollBar();
        UpdateHorizontalScrollBar();
        InvalidateAll();
        return;
    }
    ++m_changeStamp;
    if (line < 0) line = 0;
    int count = QueryLineCount();
    const bool sameCells = (flags & CHANGE_SAME_CELLS) != 0;
    if (flags & CHANGE_SINGLE_LINE) {
        // Parser states are dropped from the changed line on, since its text can change the state
        // in which the lines below begin. Its width survives a change that keeps the cells, but
        // its row count does not, because the places where it may break can move.
        m_cookies.Invalidate(line);
        if (!sameCells) m_measures.DropWidth(line);
        m_measures.DropRows(line);
    } else {
        m_cookies.Invalidate(line);
        bool shifted = false;
        const bool inserted = dynamic_cast<const InsertionContext*>(context) != nullptr;
        if (context && (flags & CHANGE_LINE_COUNT) && (inserted || dynamic_cast<const DeletionContext*>(context))) {
            // Lines after the first of the change came or went; the counts of the others move
            // with them.
            int span = context->m_end.y - context->m_start.y;
            int expected = m_measures.LineCount() + (inserted ? span : -span);
            if (span > 0 && expected == count) {
                if (inserted)
                    m_measures.InsertLines(context->m_start.y + 1, span);
                else
                    m_measures.EraseLines(context->m_start.y + 1, span);
                m_measures.DropWidth(context->m_start.y);
                m_measures.DropRows(context->m_start.y);
                shifted = true;
            }
        }
        if (!shifted) {
            // When the change could not be followed, a different line count voids the whole cache;
            // with an equal count the lines above `line` keep their values.
            if (m_measures.LineCount() != count) {
                m_measures.Reset(count);
            } else {
                m_measures.DropFrom(line, sameCells);
            }
        }
    }
    // The redraw runs from the changed line to the end even for a change in one line, because the
    // lines below may be coloured differently or stand elsewhere.
    RedrawLineRange(line, -1);
    if (context) {
        context->AdjustPosition(m_caret);
        context->AdjustPosition(m_selStart);
        context->AdjustPosition(m_selEnd);
        context->AdjustPosition(m_anchor);
        // The dragged range is moved along with the text while a drag is under way, so text
        // dropped into this same buffer does not leave the range pointing at other characters.
        if (m_dragging) {
            context->AdjustPosition(m_draggedStart);
            context->AdjustPosition(m_draggedEnd);
        }
        // The top line is treated as a position at its first character, so lines inserted or
        // deleted above it carry it along and the same text stays at the top.
        TextPos top{0, m_topLine};
        context->AdjustPosition(top);
        m_topLine = std::clamp(top.y, 0, count - 1);
        if (m_wordWrap) {
            // The top row keeps its place in the top line (as far as the line still reaches).
            int oldTopRow = m_topRow;
            // The top line may now wrap into fewer rows than before, so the row inside it is
            // limited to its last one before the absolute row is computed.
            m_topRowInLine = std::min(m_topRowInLine, QueryRowsOfLine(m_topLine) - 1);
            m_topRow = LineToFirstScreenRow(m_topLine) + m_topRowInLine;
            if (m_topRow != oldTopRow) InvalidateAll();
        } else {
            m_topRow = m_topLine;
        }
        RefreshCaret();
    }
    // With word wrap even an edit inside one line can change the number of rows, so the vertical
    // bar is updated whether or not the line count changed.
    if ((flags & CHANGE_LINE_COUNT) || m_wordWrap) UpdateVerticalScrollBar();
    if (flags & CHANGE_TEXT) {
        if (!sameCells) m_longestLine = -1;
        // While the widths are guessed, the changed line and the caret's are covered at once.
        CoverLineWidth(line);
        CoverLineWidth(m_caret.y);
        if (!m_hScrollLocked) UpdateHorizontalScrollBar();
    }
}

void CCrystalTextView::SyncMeasures() {
    // This catches a line count that changed without the cache having followed it; every cached
    // measurement is then given up, and the longest width with it.
    if (m_measures.LineCount() != QueryLineCount()) {
        m_measures.Reset(QueryLineCount());
        m_longestLine = -1;
    }
    if (!m_wordWrap) return;
    int width = WrapWidth();
    // Row counts hold for one wrap width and one tab size. Comparing both here, just before use,
    // means that code changing either need not clear the rows itself.
    if (width != m_measureWidth || m_tabSize != m_measureTab) {
        m_measures.DropAllRows();
        m_measureWidth = width;
        m_measureTab = m_tabSize;
    }
}

// --- panes -------------------------------------------------------------------------------------

void CCrystalTextView::LinkPanes(CCrystalTextView& a, CCrystalTextView& b, bool sameRow, bool sameColumn) {
    if (&a == &b) return;
    if (sameRow) {
        // Each link is entered on both sides, so scrolling either pane moves the other and
        // UnlinkPanes can find every list that names a view.
        a.m_rowPanes.push_back(&b);
        b.m_rowPanes.push_back(&a);
    }
    if (sameColumn) {
        a.m_columnPanes.push_back(&b);
        b.m_columnPanes.push_back(&a);
    }
}

void CCrystalTextView::UnlinkPanes() {
    for (auto* list : {&m_rowPanes, &m_columnPanes}) {
        for (CCrystalTextView* other : *list) {
            // The other pane forgets this view in both of its lists. LinkPanes refuses to link a
            // view to itself, so these erasures do not touch the list being walked.
            std::erase(other->m_rowPanes, this);
            std::erase(other->m_columnPanes, this);
        }
        list->clear();
    }
}

void CCrystalTextView::SyncSplitterPanes(bool vertical) {
    for (CCrystalTextView* pane : vertical ? m_rowPanes : m_columnPanes) pane->FollowPaneScroll(this, vertical);
}

void CCrystalTextView::FollowPaneScroll(CCrystalTextView* source, bool vertical) {
    if (!source || source == this) return;
    if (vertical) {
        // A pane already at the source's line is not scrolled, which also ends the exchange when
        // two linked panes answer each other.
        if (source->m_topLine != m_topLine) ScrollTopToLine(source->m_topLine, false);
    } else {
        if (source->m_offsetChar != m_offsetChar) ScrollToColumn(source->m_offsetChar, false);
    }
    RefreshCaret();
}

// This sets the position without drawing or updating scroll bars. The horizontal offset comes from
// the pane above and is skipped with word wrap, which has no horizontal scrolling; the line comes
// from the pane on the left and is limited to this view's text.
void CCrystalTextView::CopyPanePosition(const CCrystalTextView* above, const CCrystalTextView* left) {
    if (above && !m_wordWrap) m_offsetChar = above->m_offsetChar;
    if (left) {
        m_topLine = std::clamp(left->m_topLine, 0, QueryLineCount() - 1);
        m_topRow = LineToFirstScreenRow(m_topLine);
        m_topRowInLine = 0;
    }
}

// --- drag source -------------------------------------------------------------------------------

bool CCrystalTextView::MakeDragTextBlock(std::string& text) {
    text.clear();
    // The ordered ends `m_drawSelStart` and `m_drawSelEnd` must be brought up to date before they
    // are compared. On success the range is kept as the dragged one, apart from the selection,
    // which may change before the drop.
    NormalizeSelection();
    if (m_drawSelStart == m_drawSelEnd) return false;
    std::string raw;
    CopyTextRange(m_drawSelStart, m_drawSelEnd, raw);
    text = BufferTextToClipboard(raw);
    m_draggedStart = m_drawSelStart;
    m_draggedEnd = m_drawSelEnd;
    return true;
}

// --- clipboard ---------------------------------------------------------------------------------

std::string CCrystalTextView::BufferTextToClipboard(const std::string& text) const {
    std::string lf;
    lf.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Just the CR of a CR LF pair is dropped; a CR standing alone is text and stays, so
        // "a\r\nb\rc" becomes "a\nb\rc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lf += text[i];
    }
    // The same string is source and target here; if the conversion fails, the unconverted text is
    // returned.
    if (IsSingleByteText()) Recode(lf, lf, "UTF-8", "CP1250");
    return lf;
}

std::string CCrystalTextView::ClipboardTextToBuffer(const std::string& utf8) const {
    std::string recoded;
    if (IsSingleByteText()) {
        recoded = utf8;  // kept when the text cannot be recoded
        // The //TRANSLIT suffix lets iconv put a similar character where the code page lacks the
        // exact one, so fewer pastes fail to convert.
        Recode(utf8, recoded, "CP1250//TRANSLIT", "UTF-8");
    }
    const std::string& text = IsSingleByteText() ? recoded : utf8;
    // Each LF without a CR before it gets one; the text between goes over whole (a paste of
    // megabytes is copied once, not a byte at a time).
    std::string crlf;
    // The reserve assumes that each LF needs a CR, which is the upper bound, so the appends below
    // do not have to grow the string.
    crlf.reserve(text.size() + size_t(std::count(text.begin(), text.end(), '\n')));
    for (size_t at = 0; at < text.size();) {
        const size_t lf = text.find('\n', at);
        const size_t end = lf == std::string::npos ? text.size() : lf;
        crlf.append(text, at, end - at);
        if (lf == std::string::npos) break;
        // An LF that already has its CR is left as it is, so "a\nb\r\nc" becomes "a\r\nb\r\nc" and
        // not a doubled CR.
        if (lf == 0 || text[lf - 1] != '\r') crlf += '\r';
        crlf += '\n';
        at = lf + 1;
    }
    return crlf;
}

std::string CCrystalTextView::ClipboardTextToBuffer(std::string&& utf8) const {
    if (IsSingleByteText()) return ClipboardTextToBuffer(static_cast<const std::string&>(utf8));
    // The same text as the copy above, made in place: the CRs to add are counted, the text grows
    // by them once (within its room when the clipboard left some) and its lines move back from
    // the end, so a paste of megabytes is neither copied nor held twice.
    char* d = utf8.data();
    size_t in = utf8.size(), add = 0;
    for (const char* lf = static_cast<const char*>(std::memchr(d, '\n', in)); lf;
         lf = static_cast<const char*>(std::memchr(lf + 1, '\n', size_t(d + in - lf - 1))))
        if (lf == d || lf[-1] != '\r') ++add;
    // Text whose lines already end in CR LF, or that has no line end at all, is handed back
    // without a byte being moved.
    if (add == 0) return std::move(utf8);
    // Without room for the added CRs, resizing would move the text to a new block anyway, so the
    // copying version does the work.
    if (utf8.capacity() < in + add) return ClipboardTextToBuffer(static_cast<const std::string&>(utf8));
    utf8.resize(in + add);
    d = utf8.data();
    size_t out = in + add;
    // `in` is the length not yet moved and `out` the place where the moved part starts; they
    // differ by `add`, so at 0 the front is already in place. For "a\nb\n", `in` is 4 and `out` 6:
    // the first pass writes CR LF at 4 and 5, the second moves "b" to 3 and writes CR LF at 1 and
    // 2. While `add` is above 0 an LF remains, so memrchr finds one.
    while (add > 0) {
        const size_t lf = size_t(static_cast<const char*>(memrchr(d, '\n', in)) - d);
        const size_t tail = in - lf - 1;
        out -= tail;
        // Source and target overlap when the gap is smaller than the tail, which is why memmove is
        // needed here.
        std::memmove(d + out, d + lf + 1, tail);
        d[--out] = '\n';
        if (lf == 0 || d[lf - 1] != '\r') {
            d[--out] = '\r';
            --add;
        }
        in = lf;
    }
    return std::move(utf8);
}

bool CCrystalTextView::ClipboardHasText() const { return m_clipboard && m_clipboard->HasText(); }

bool CCrystalTextView::CopyTextToClipboard(const std::string& text) {
    // An empty text is refused before the clipboard is touched, so copying nothing keeps what the
    // clipboard held.
    if (text.empty() || !m_clipboard) return false;
    return m_clipboard->SetText(BufferTextToClipboard(text));
}

bool CCrystalTextView::PasteTextFromClipboard(std::string& text) {
    std::string utf8;
    // On failure `text` keeps its old value; the clipboard's text is first read into a string of
    // its own.
    if (!m_clipboard || !m_clipboard->GetText(utf8)) return false;
    text = ClipboardTextToBuffer(std::move(utf8));
    return true;
}

// --- commands ----------------------------------------------------------------------------------

bool CCrystalTextView::RunCommand(int id) {
    // The ids alternate between a plain movement and its extending twin, so an odd distance from
    // ID_EDIT_CHAR_LEFT means that the selection grows. New movement ids must keep this pairing;
    // for ids outside the movements the value has no meaning and is not used.
    bool extend = (id - ID_EDIT_CHAR_LEFT) % 2 == 1;
    switch (id) {
    case ID_EDIT_CHAR_LEFT:
    case ID_EDIT_EXT_CHAR_LEFT: CaretCharLeft(extend); return true;
    case ID_EDIT_CHAR_RIGHT:
    case ID_EDIT_EXT_CHAR_RIGHT: CaretCharRight(extend); return true;
    case ID_EDIT_WORD_LEFT:
    case ID_EDIT_EXT_WORD_LEFT: CaretWordLeft(extend); return true;
    case ID_EDIT_WORD_RIGHT:
    case ID_EDIT_EXT_WORD_RIGHT: CaretWordRight(extend); return true;
    case ID_EDIT_LINE_UP:
    case ID_EDIT_EXT_LINE_UP: CaretRowUp(extend); return true;
    case ID_EDIT_LINE_DOWN:
    case ID_EDIT_EXT_LINE_DOWN: CaretRowDown(extend); return true;
    case ID_EDIT_SCROLL_UP: ScrollLineUp(); return true;
    case ID_EDIT_SCROLL_DOWN: ScrollLineDown(); return true;
    case ID_EDIT_PAGE_UP:
    case ID_EDIT_EXT_PAGE_UP: CaretPageUp(extend); return true;
    case ID_EDIT_PAGE_DOWN:
    case ID_EDIT_EXT_PAGE_DOWN: CaretPageDown(extend); return true;
    case ID_EDIT_LINE_END:
    case ID_EDIT_EXT_LINE_END: CaretRowEnd(extend); return true;
    case ID_EDIT_HOME:
    case ID_EDIT_EXT_HOME: CaretRowHome(extend); return true;
    case ID_EDIT_TEXT_BEGIN:
    case ID_EDIT_EXT_TEXT_BEGIN: CaretTextStart(extend); return true;
    case ID_EDIT_TEXT_END:
    case ID_EDIT_EXT_TEXT_END: CaretTextEnd(extend); return true;
    case ID_EDIT_COPY: CopySelection(); return true;
    case ID_EDIT_SELECT_ALL: SelectAllText(); return true;
    default: return RunSourceViewCommand(id);
    }
}

CommandState CCrystalTextView::QueryCommandState(int id) const {
    CommandState state;
    // The test takes in every id between the two ends, so an id placed in that range counts as
    // handled and enabled even if RunCommand has no case for it.
    if ((id >= ID_EDIT_CHAR_LEFT && id <= ID_EDIT_EXT_TEXT_END) || id == ID_EDIT_SELECT_ALL) {
        state.handled = state.enabled = true;
    } else if (id == ID_EDIT_COPY) {
        state.handled = true;
        state.enabled = HasSelection();
    } else {
        QuerySourceViewCommand(id, state);
    }
    return state;
}

Notifier& CCrystalTextView::ViewNotifier() { return GetNotifier(); }

}  // namespace orv
