// The source text view without its window: the state and caches of a view over one text
// buffer, lines to screen rows (word wrap), positions, scrolling and scroll-bar numbers, the
// caret and selection with their movement commands, the clipboard commands, and each row's
// drawing as a display list.
//
// The window supplies numbers (client size, the character cell it measures) and events
// (commands by id, scroll codes, wheel, resize, focus); what the window must do goes out
// through TextViewOwner. Positions are byte offsets into lines (TextPos); columns are display
// cells (TextColumns.h). Rows are counted from the first line of the text.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "texteditor/SourceTypes.h"
#include "texteditor/TextBuffer.h"
#include "texteditor/find/FindCommands.h"
#include "texteditor/find/TextSearch.h"
#include "texteditor/parsers/ParseStateCache.h"
#include "texteditor/parsers/SyntaxParser.h"
#include "texteditor/view/CrystalParser.h"
#include "texteditor/view/LineMeasureCache.h"
#include "texteditor/view/SourceViewCommands.h"
#include "texteditor/view/TextViewTypes.h"

namespace orv {

// Line flags with a colour of their own or a margin symbol.
constexpr uint32_t LINE_EXECUTION = 0x10000;
constexpr uint32_t LINE_BREAKPOINT = 0x20000;
constexpr uint32_t LINE_COMPILATION_ERROR = 0x40000;
constexpr uint32_t LINE_INVALID_BREAKPOINT = 0x100000;

constexpr int MARGIN_WIDTH_SHOWN = 20;
constexpr int MARGIN_SYMBOL_SIZE = 16;
constexpr int FONT_HEIGHT_MIN = 4, FONT_HEIGHT_MAX = 200;
constexpr int TAB_SIZE_MIN = 1, TAB_SIZE_MAX = 64;
constexpr int WHEEL_UNITS_PER_ROW = 40;

class CCrystalTextView : public TextBufferView, public FindView, public WrapLineSource, public SourceTypeViewSettings {
public:
    explicit CCrystalTextView(TextViewOwner* owner = nullptr, TextClipboard* clipboard = nullptr);
    ~CCrystalTextView() override;
    CCrystalTextView(const CCrystalTextView&) = delete;
    CCrystalTextView& operator=(const CCrystalTextView&) = delete;

    // --- life cycle ------------------------------------------------------------------------
    virtual void ClearViewState();
    void ConnectBuffer(CCrystalTextBuffer* buffer);
    void DisconnectBuffer();
    CCrystalTextBuffer* Buffer() const { return m_buffer; }
    void SetOwner(TextViewOwner* owner) { m_owner = owner; }
    void SetClipboard(TextClipboard* clipboard) { m_clipboard = clipboard; }
    // The window exists from here: the base font becomes the desktop's monospace face.
    void OnCreateWindow();
    bool HasWindow() const { return m_owner != nullptr; }

    // --- text access (one empty line without a buffer) -------------------------------------
    int QueryLineCount() const;
    int QueryLineLength(int line) const override;
    const char* QueryLineText(int line) const override;
    uint32_t QueryLineFlags(int line) const;
    int QueryExpandedLineLength(int line);
    void CopyTextRange(TextPos start, TextPos end, std::string& out) const;
    bool IsSingleByteText() const override;

    // --- settings --------------------------------------------------------------------------
    // 1..64; other values are ignored.
    void SetTabSize(int size) override;
    int QueryTabSize() const override { return m_tabSize; }
    void SetWhitespaceShown(bool on) override;
    bool IsWhitespaceShown() const { return m_whitespaceShown; }
    void SetViewFlags(uint32_t flags) override;
    uint32_t QueryViewFlags() const { return m_viewFlags; }
    void SetSelectionMarginShown(bool on) override;
    bool IsSelectionMarginShown() const { return m_selMarginShown; }
    int MarginWidth() const { return m_selMarginShown ? MARGIN_WIDTH_SHOWN : 1; }
    void SetWordWrap(bool on) override;
    bool IsWordWrapOn() const { return m_wordWrap; }
    int QueryLineEndStyle() const;
    void SetLineEndStyle(int style) override;
    void SetDragDropDisabled(bool on) { m_dragDropDisabled = on; }
    bool IsDragDropDisabled() const { return m_dragDropDisabled; }
    // The wrap parser (null: the view's own); returns the one replaced.
    CCrystalParser* SetParser(CCrystalParser* parser);
    // The parse function of the source type (null: plain text).
    void SetParseFunction(ParseLineProc proc);

    // --- fonts and the character cell ------------------------------------------------------
    // Face and pixel height of the base font (a "FixedSys" or empty face: the monospace face).
    void SetBaseFont(const std::string& face, int height);
    void SetBaseFont(const EditorLogFont& font);
    const std::string& BaseFontFace() const { return m_fontFace; }
    int BaseFontHeight() const { return m_fontHeight; }
    // Character height grows by `pixels` (negative: shrinks), kept within 4..200.
    void GrowFont(int pixels);
    TextFontSpec GetCachedFont(bool italic, bool bold) const;
    int QueryRowHeight();
    int QueryCharWidth();

    // --- colours ---------------------------------------------------------------------------
    // The desktop's colours for the window, window text, button face and button shadow.
    void SetSystemColors(TextColor window, TextColor windowText, TextColor buttonFace, TextColor buttonShadow);
    virtual TextColor QueryColor(int colorIndex) const;
    virtual void QueryLineColors(int line, TextColor& background, TextColor& text, bool& drawWhitespace) const;
    virtual bool IsItalicColorIndex(int colorIndex) const { return colorIndex == SCI_COMMENT; }
    virtual bool IsBoldColorIndex(int colorIndex) const { return colorIndex == SCI_KEYWORD; }

    // --- parse cookies and expansion -------------------------------------------------------
    ParseState QueryParseCookie(int line);
    // The state drawing starts the next line with: QueryParseCookie, but in a window that works
    // when idle a line far past the parsed ones is coloured from a provisional state at once.
    ParseState QueryDrawCookie(int line);
    // Parses about `lineBudget` more lines towards the provisionally coloured ones and redraws
    // when their exact colours differ; true while more remain.
    bool ColourWhenIdle(int lineBudget);
    // The piece [first, first + count) of a line with tabs expanded from its line column; with
    // whitespace marks a tab starts with », a space is •.
    void ExpandLineText(const char* text, int length, int first, int count, std::string& out) const;
    // The width in columns of the longest line. In a long text shown by a window that measures
    // when idle, this is at first the width of the longest line in bytes, of the caret's line
    // and of the lines in view (IsWidthGuessed), and grows as more lines are seen; the exact
    // width follows once MeasureWidthsWhenIdle has measured every line.
    int LongestLineWidth();
    bool IsWidthGuessed() const { return m_longestLine < 0 && m_widthGuess >= 0; }
    // Measures about `byteBudget` bytes of lines whose width is not known yet; true while
    // more remain. The horizontal scroll bar takes the exact width when the last is measured.
    bool MeasureWidthsWhenIdle(int64_t byteBudget);

    // --- buffer notices --------------------------------------------------------------------
    void OnBufferChanged(TextBufferView* source, const BufferChangeContext* context, unsigned flags, int line) override;

    // --- rows ------------------------------------------------------------------------------
    int QueryWrapPoints(int line, std::vector<int>* points);
    // The wrap points of a line (empty without word wrap); valid until the next call.
    const std::vector<int>& WrapPointsOf(int line);
    int QueryRowsOfLine(int line);
    virtual int CountScreenRows();
    virtual int LineToFirstScreenRow(int line);
    virtual void ScreenRowToLine(int row, int& line, int& rowInLine);
    void DropLineCaches(int first, int last);
    int VisibleRowCount();
    int QueryVisibleColumns();

    // --- positions -------------------------------------------------------------------------
    int CharToRowPosition(int line, int charIndex, int& offset, int& rowInLine);
    int RowStartChar(int line, int rowInLine);
    int RowEndChar(int line, int rowInLine);
    int RowColumnToChar(int line, int column, int rowInLine);
    TextPos RowColumnToText(int column, int row);
    int TextToColumn(TextPos pos);
    // The line column before character `charIndex` (tabs expanded from the line start).
    int LineColumnOf(int line, int charIndex);
    TextPos ClientPointToText(int x, int y);
    void LocateTextPos(TextPos pos, int& x, int& y);
    bool IsValidTextPosition(TextPos pos) const;
    bool IsLineIndexValid(TextPos pos) const;

    // --- caret and selection ---------------------------------------------------------------
    TextPos QueryCaretPos() const override { return m_caret; }
    void MoveCaretTo(TextPos pos) override;
    void RefreshCaret() override;
    void RevealCaret();
    void ConcealCaret();
    void SaveCaretPos() { m_savedCaret = m_caret; }
    void RestoreCaretPos();
    void SetAnchor(TextPos pos) override { m_anchor = pos; }
    TextPos QueryAnchor() const { return m_anchor; }
    void SetSelectionRange(TextPos start, TextPos end) override;
    void NormalizeSelection();
    void QuerySelection(TextPos& start, TextPos& end) const override;
    bool HasSelection() const override { return !(m_selStart == m_selEnd); }
    bool IsTextPosSelected(TextPos pos);
    bool IsInsideSelection(TextPos pos) const;
    void RedrawLineRange(int first, int last);
    // Paints what is invalid now (after a scroll the pointer is still over).
    void RedrawNow() {
        if (m_owner) m_owner->UpdateWindowNow();
    }
    int QueryCaretColumn() const { return m_caretColumn; }

    // --- scrolling -------------------------------------------------------------------------
    void ScrollTopToRow(int row, bool updateBar = true);
    void ScrollTopToLine(int line, bool updateBar = true);
    void ScrollToColumn(int column, bool updateBar = true);
    void EnsurePositionVisible(TextPos pos) override;
    void UpdateVerticalScrollBar(bool positionOnly = false);
    void UpdateHorizontalScrollBar(bool positionOnly = false);
    void OnVScroll(int code, int trackPos);
    void OnHScroll(int code, int trackPos);
    void OnMouseWheel(int delta);
    void OnSize(int width, int height);
    int QueryTopRow() const { return m_topRow; }
    int QueryTopLine() const { return m_topLine; }
    int QueryOffsetChar() const { return m_offsetChar; }
    int ClientWidth() const { return m_clientWidth; }
    int ClientHeight() const { return m_clientHeight; }

    // --- focus -----------------------------------------------------------------------------
    void OnSetFocus();
    void OnKillFocus();
    bool HasFocus() const { return m_focused; }

    // --- mouse cursor ----------------------------------------------------------------------
    enum class CursorShape { Margin, IBeam, Arrow, Unchanged };
    // The cursor over a client point: the margin's own left of the text, an arrow over the
    // selection (nothing changes when drag and drop is off), else the I-beam.
    CursorShape QueryCursorShape(int x, int y);

    // --- panes over one buffer -------------------------------------------------------------
    // `a` and `b` share a row (they scroll together vertically) and/or a column (horizontally).
    static void LinkPanes(CCrystalTextView& a, CCrystalTextView& b, bool sameRow, bool sameColumn);
    void UnlinkPanes();
    virtual void SyncSplitterPanes(bool vertical);
    virtual void FollowPaneScroll(CCrystalTextView* source, bool vertical);
    // A pane opened below or beside an existing one takes over its offset or top line.
    void CopyPanePosition(const CCrystalTextView* above, const CCrystalTextView* left);

    // --- drag source -----------------------------------------------------------------------
    // The selection's text (UTF-8, LF between lines) for a drag; false when nothing is selected.
    bool MakeDragTextBlock(std::string& text);
    virtual int QueryDropEffects() const { return 1; }
    virtual void AfterDragMove(int /*effect*/) {}
    // The mouse code's drag of this view's text is under way: buffer changes move its range.
    void SetDragInProgress(bool on) { m_dragging = on; }
    TextPos DraggedStart() const { return m_draggedStart; }
    TextPos DraggedEnd() const { return m_draggedEnd; }

    // --- line jump -------------------------------------------------------------------------
    void JumpToLine(int number, bool relative);

    // --- movement --------------------------------------------------------------------------
    void CaretCharLeft(bool extend);
    void CaretCharRight(bool extend);
    void CaretWordLeft(bool extend);
    void CaretWordRight(bool extend);
    void CaretRowUp(bool extend);
    void CaretRowDown(bool extend);
    void CaretPageUp(bool extend);
    void CaretPageDown(bool extend);
    void CaretRowHome(bool extend);
    void CaretRowEnd(bool extend);
    void CaretTextStart(bool extend);
    void CaretTextEnd(bool extend);
    void ScrollLineUp();
    void ScrollLineDown();
    void ScrollColumnLeft();
    void ScrollColumnRight();
    TextPos WordEndFrom(TextPos pos) const;
    TextPos WordStartBefore(TextPos pos) const;
    void CopySelection();
    void SelectAllText();

    // --- clipboard slots -------------------------------------------------------------------
    virtual bool ClipboardHasText() const;
    // Buffer text (CR LF between lines) to the clipboard as UTF-8 with LF.
    virtual bool CopyTextToClipboard(const std::string& text);
    // Clipboard text with LF or CR LF between lines to buffer text with CR LF.
    virtual bool PasteTextFromClipboard(std::string& text);
    // The two conversions behind them (LF and UTF-8 outside, CR LF and the buffer's bytes inside).
    std::string BufferTextToClipboard(const std::string& text) const;
    std::string ClipboardTextToBuffer(const std::string& utf8) const;
    std::string ClipboardTextToBuffer(std::string&& utf8) const;

    // --- commands --------------------------------------------------------------------------
    // Runs a command of the view; false when the id is not one of them.
    virtual bool RunCommand(int id);
    virtual CommandState QueryCommandState(int id) const;

    // --- source type and the source view commands (SourceViewCommands.cpp) ------------------
    // Makes a row of the shared source-type table current and hands its settings to the view.
    // The row is shared: the margin and word-wrap toggles write its flags.
    virtual bool ApplySourceTypeSettings(SourceTypeEntry* row);
    SourceTypeEntry* CurrentSourceType() const { return m_sourceType; }
    void SetSourceViewHost(SourceViewHost* host) { m_host = host; }
    bool MarksPresent() const { return m_marksPresent; }
    void OnSetNumberedBookmark(int id);
    void OnGoNumberedBookmark(int id);
    void OnClearNumberedBookmarks();
    void OnToggleMark();
    void OnNextMark();
    void OnPreviousMark();
    void OnClearMarks();
    void OnGoToPairedBracket();
    void OnSwitchSourceHeader();
    void OnToggleMargin();
    void OnToggleWordWrap();
    void OnRepaintAll();

    // --- drawing ---------------------------------------------------------------------------
    // The whole client area, row by row.
    void OnDraw(DisplayList& out);
    // The rows that meet `update` only.
    void OnDraw(DisplayList& out, const ClientRect& update);
    virtual void DrawTextLine(DisplayList& out, const ClientRect& rect, int line);
    virtual void DrawSelectionMargin(DisplayList& out, const ClientRect& rect, int line);

    // --- FindView --------------------------------------------------------------------------
    const SearchLineSource& SearchLines() const override { return m_lines; }
    Notifier& ViewNotifier() override;

    // --- for tests and benchmarks ----------------------------------------------------------
    LineMeasureCache& MeasureCache() { return m_measures; }
    ParseStateCache& CookieCache() { return m_cookies; }
    TextPos QuerySelectionStart() const { return m_selStart; }
    TextPos QuerySelectionEnd() const { return m_selEnd; }

protected:
    // The rows of a line counted by the parser (no caching).
    int ComputeRowsOfLine(int line);
    virtual void ComputeLineWraps(int line, int width, std::vector<int>* points, int& count);
    // Makes the row cache match the current wrap width, tab size and line count.
    void SyncMeasures();
    int WrapWidth();
    // Common ending of the caret commands.
    void FinishCaretMove(bool extend, bool recomputeColumn = true);
    void ClampCaretState();
    void CaretRowStep(int direction, bool extend);
    void Invalidate(const ClientRect& r);
    void InvalidateAll();
    ClientRect ClientArea() const { return {0, 0, m_clientWidth, m_clientHeight}; }
    void ResetMeasuredCell();
    // The width guess of a long text (LongestLineWidth) covers these lines too.
    void StartWidthGuess();
    bool CoverLineWidth(int line);
    void CoverVisibleLineWidths();
    int Clamp(int v, int lo, int hi) const { return v < lo ? lo : (v > hi ? hi : v); }

    // Source view commands and their states; false when the id is not one of them.
    bool RunSourceViewCommand(int id);
    bool QuerySourceViewCommand(int id, CommandState& state) const;
    // Caret, collapsed selection and anchor to `pos`, made visible.
    void GoToPosition(TextPos pos);

    // Drawing helpers.
    struct RunCursor {
        int x = 0;           // pixels
        int y = 0;           // top of the row
        int lineColumn = 0;  // line column of the next character
    };
    struct LineDrawState {
        const char* text = nullptr;
        int length = 0;
        int line = 0;
        TextColor background = 0;
        TextColor textColor = kDefaultColor;
        bool drawWhitespace = false;
        ClientRect clip;
        int rowInLine = 0;
    };
    void DrawColoredSegment(DisplayList& out, RunCursor& cursor, LineDrawState& st, int first, int count,
                            int& currentBlock, int blockCount);
    void DrawRunWithSelection(DisplayList& out, RunCursor& cursor, LineDrawState& st, int colorIndex, int first,
                              int count);
    void DrawTextRun(DisplayList& out, RunCursor& cursor, LineDrawState& st, int colorIndex, int first, int count,
                     bool selected);
    // Expands characters [first, first+count) starting at line column `column`; returns the cells.
    int ExpandPiece(const char* text, int length, int first, int count, int column, std::string* out) const;
    void Fill(DisplayList& out, const ClientRect& r, int line, int colorIndex, TextColor color);

    // --- state -----------------------------------------------------------------------------
    TextViewOwner* m_owner;
    TextClipboard* m_clipboard;
    SourceViewHost* m_host = nullptr;
    SourceTypeEntry* m_sourceType = nullptr;
    bool m_marksPresent = false;
    CCrystalTextBuffer* m_buffer = nullptr;

    bool m_caretHidden = false;
    int m_rowHeight = -1, m_charWidth = -1;
    int m_tabSize = 4;
    bool m_whitespaceShown = false;
    bool m_selMarginShown = true;
    uint32_t m_viewFlags = 0;
    int m_visibleRows = -1, m_visibleColumns = -1;
    int m_longestLine = -1;
    int m_widthGuess = -1;  // the bar's width while the lines are measured when idle
    int m_caretColumn = -1;
    bool m_focused = false;
    TextPos m_anchor;
    std::string m_fontFace = "Monospace";
    int m_fontHeight = 0;
    TextPos m_drawSelStart, m_drawSelEnd;  // ordered selection
    TextPos m_caret, m_savedCaret, m_selStart, m_selEnd;
    bool m_hScrollLocked = false;
    bool m_dragging = false;
    TextPos m_draggedStart, m_draggedEnd;
    bool m_dragDropDisabled = false;
    bool m_wordWrap = false;
    CCrystalParser m_ownParser;
    CCrystalParser* m_parser = &m_ownParser;
    int m_topLine = 0, m_offsetChar = 0, m_topRow = 0;
    int m_clientWidth = 0, m_clientHeight = 0;
    TextColor m_sysWindow, m_sysWindowText, m_sysButtonFace, m_sysButtonShadow;

    ParseLineProc m_parse = nullptr;
    ParseStateCache m_cookies;
    LineMeasureCache m_measures;
    int m_measureWidth = -1, m_measureTab = -1;  // what the row counts were computed with
    int m_topRowInLine = 0;
    struct ColumnMemo {
        int line = -1, charIndex = -1, tab = 0;
        uint64_t stamp = 0;
        int column = 0;
    };
    ColumnMemo m_columnMemo[4];
    int m_columnMemoNext = 0;  // the top row's place within the top line
    // The wrap points of the line asked last, valid while nothing they depend on changes.
    std::vector<int> m_wrapMemo;
    int m_wrapMemoLine = -1, m_wrapMemoWidth = -1, m_wrapMemoTab = -1;
    uint64_t m_wrapMemoStamp = 0, m_changeStamp = 1;
    std::vector<ColorBlock> m_blocks;  // reused across draws

    std::vector<CCrystalTextView*> m_rowPanes, m_columnPanes;

    class Lines final : public SearchLineSource {
    public:
        explicit Lines(const CCrystalTextView& view) : m_view(view) {}
        int QueryLineCount() const override { return m_view.QueryLineCount(); }
        int QueryLineLength(int line) const override { return m_view.QueryLineLength(line); }
        const char* QueryLineText(int line) const override;

    private:
        const CCrystalTextView& m_view;
    };
    Lines m_lines{*this};
};

// Colour-block capacity of a line drawn: two per byte and the first, up to this many.
constexpr int MAX_COLOR_BLOCKS_PER_LINE = 1 << 16;

}  // namespace orv
