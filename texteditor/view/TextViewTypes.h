// What the source view model hands to its window and what it reads from it: the owner
// interface (redraws, scrolling, caret, scroll bars, cell measuring), the clipboard, the
// display list of a paint, and the command ids of the view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

struct ClientRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const ClientRect&, const ClientRect&) = default;
};

struct ScrollBarState {
    int min = 0, max = 0, page = 0, pos = 0;
    bool positionOnly = false;  // only `pos` is meant
    friend bool operator==(const ScrollBarState&, const ScrollBarState&) = default;
};

// A font the window makes: face and pixel height of the base font, bold and italic of the slot.
struct TextFontSpec {
    std::string face;
    int height = 0;  // pixels; 0 = the window's default size
    bool bold = false;
    bool italic = false;
};

// The window of a view model. Everything is in client pixels.
class TextViewOwner {
public:
    virtual ~TextViewOwner() = default;
    // Repaint this area later (no background erase).
    virtual void InvalidateRect(const ClientRect& area) = 0;
    // Move the painted contents of `area` by (dx, dy); what is uncovered gets repainted.
    virtual void ScrollWindowBy(int dx, int dy, const ClientRect& area) = 0;
    // Paint what is invalid now.
    virtual void UpdateWindowNow() {}
    // A solid caret of the given size at (x, y), shown; or no caret.
    virtual void PlaceCaret(int x, int y, int width, int height) = 0;
    virtual void HideCaret() = 0;
    virtual void SetScrollBar(bool vertical, const ScrollBarState& state) = 0;
    // The fixed-pitch cell of the font: row height and character width in pixels.
    virtual void MeasureCharCell(const TextFontSpec& font, int& rowHeight, int& charWidth) = 0;
    // Runs a view command later, from the window's event loop.
    virtual void PostViewCommand(int /*id*/) {}
    // A command over a whole text (a block indent of millions of lines) asks now and then with the
    // lines done of `total`; false stops it before it changes anything. It ends with EndLongCommand.
    virtual bool ContinueLongCommand(int /*done*/, int /*total*/) { return true; }
    virtual void EndLongCommand() {}
    // Whether the window calls MeasureWidthsWhenIdle and ColourWhenIdle from its idle time, so
    // that the widths and colours of a long text may be worked out there instead of all at once.
    virtual bool MeasuresWhenIdle() const { return false; }
};

// The desktop clipboard as plain UTF-8 text with LF between lines.
class TextClipboard {
public:
    virtual ~TextClipboard() = default;
    virtual bool HasText() const = 0;
    virtual bool SetText(const std::string& utf8) = 0;
    virtual bool GetText(std::string& utf8) = 0;
};

// COLORREF-style colour: 0x00BBGGRR. kDefaultColor: "use the default".
using TextColor = uint32_t;
constexpr TextColor RGBColor(int r, int g, int b) { return TextColor(r) | (TextColor(g) << 8) | (TextColor(b) << 16); }
constexpr TextColor kDefaultColor = 0xFFFFFFFFu;

// One drawing step of a paint.
enum class DisplayOp { Text, Fill, Symbol };
struct DisplayItem {
    DisplayOp op = DisplayOp::Fill;
    int line = -1;        // the text line drawn (-1: below the text)
    int rowInLine = 0;    // Text and row fills: the screen row within the line
    ClientRect rect;      // client pixels (Text: the cells of `text`)
    int column = 0;       // Text: row column of the first cell of `text`
    std::string text;     // Text: expanded UTF-8, one or two cells per character
    int colorIndex = -1;  // Text: colour index of its colour block; Fill: index used, -1 for a line colour
    TextColor textColor = kDefaultColor;
    TextColor backColor = kDefaultColor;  // Fill: the colour filled
    bool bold = false;
    bool italic = false;
    bool selected = false;
    int symbol = -1;  // Symbol: margin image 0-14
};
using DisplayList = std::vector<DisplayItem>;

// Command ids of the view.
enum TextViewCommand : int {
    ID_EDIT_CHAR_LEFT = 37100,
    ID_EDIT_EXT_CHAR_LEFT = 37101,
    ID_EDIT_CHAR_RIGHT = 37102,
    ID_EDIT_EXT_CHAR_RIGHT = 37103,
    ID_EDIT_WORD_LEFT = 37104,
    ID_EDIT_EXT_WORD_LEFT = 37105,
    ID_EDIT_WORD_RIGHT = 37106,
    ID_EDIT_EXT_WORD_RIGHT = 37107,
    ID_EDIT_LINE_UP = 37108,
    ID_EDIT_EXT_LINE_UP = 37109,
    ID_EDIT_LINE_DOWN = 37110,
    ID_EDIT_EXT_LINE_DOWN = 37111,
    ID_EDIT_SCROLL_UP = 37112,
    ID_EDIT_SCROLL_DOWN = 37113,
    ID_EDIT_PAGE_UP = 37114,
    ID_EDIT_EXT_PAGE_UP = 37115,
    ID_EDIT_PAGE_DOWN = 37116,
    ID_EDIT_EXT_PAGE_DOWN = 37117,
    ID_EDIT_LINE_END = 37118,
    ID_EDIT_EXT_LINE_END = 37119,
    ID_EDIT_HOME = 37120,
    ID_EDIT_EXT_HOME = 37121,
    ID_EDIT_TEXT_BEGIN = 37122,
    ID_EDIT_EXT_TEXT_BEGIN = 37123,
    ID_EDIT_TEXT_END = 37124,
    ID_EDIT_EXT_TEXT_END = 37125,
    ID_EDIT_COPY = 43909,
    ID_EDIT_SELECT_ALL = 43912,
    ID_VIEW_REPAINT = 41000,
};

// What a menu or tool bar shows for a command.
struct CommandState {
    bool handled = false;  // the view knows the command
    bool enabled = false;
    bool checked = false;
    std::string text;  // empty: keep the menu's own text
};

// Scroll-bar request codes (line and page steps, ends, thumb).
enum ScrollCode : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};

}  // namespace orv
