// The display-free arithmetic of the hex view: the text of a screen line, where its cells lie,
// hit testing, caret moves, the key and scroll tables, the status texts, the printed line and the
// page plan. The view paints exactly these strings.
//
// A line shows 16 bytes: the address (8 upper-case hex digits, more for data past 4 GiB, the same
// width on every line of a document), a blank, 16 cells "HH " and the 16 characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::docviewers {

inline constexpr int kBytesPerLine = 16;

// Which bytes show as themselves in the character column: isprint() in the locale in force at
// the first call (the program sets the user's locale at start-up). Reset re-reads it (tests).
const std::array<bool, 256>& PrintableBytes();
void ResetPrintableBytes();

// Hex digits of the address column: 8 while every line address fits, else as many as the last
// line's address needs.
int AddressDigits(uint64_t length);

struct HexColumns {
    int digits = 8;
    int HexLeft() const { return digits + 1; }        // first cell of byte 0's high digit
    int CharLeft() const { return digits + 1 + 48; }  // first character cell
    int TotalWidth() const { return CharLeft() + kBytesPerLine; }
};

struct HexLineText {
    std::string address;  // `digits` upper-case hex digits
    std::string hex;      // 48 characters: "HH " per byte, blanks for missing bytes
    std::string chars;    // one per byte present: the byte, or "." when not printable
};
HexLineText FormatHexLine(uint64_t offset, const uint8_t* bytes, size_t count, int digits);

// The same line as one text, written to `out` without allocating: the address, a blank, the 48
// hex cells and the characters. `out` must hold kHexLineCapacity bytes (a little more than the
// text, which is written in word-sized pieces); returns the length of the text.
inline constexpr size_t kHexLineCapacity = 16 + 1 + 48 + kBytesPerLine + 8;
size_t FormatHexLineTo(char* out, uint64_t offset, const uint8_t* bytes, size_t count, int digits);

enum HexColumn { kColAddress = 0, kColChar = 1, kColHigh = 2, kColLow = 3 };

// The view's position: first line shown (always a whole line), caret and selection.
struct HexViewState {
    uint64_t firstLine = 0;
    uint64_t caret = 0;
    int column = kColAddress;
    int64_t anchor = -1;  // -1: no selection
    int64_t end = -1;
    bool HasSelection() const { return anchor >= 0 && end >= 0; }
    uint64_t Lower() const { return static_cast<uint64_t>(anchor < end ? anchor : end); }
    uint64_t Higher() const { return static_cast<uint64_t>(anchor < end ? end : anchor); }
    void ClearSelection() { anchor = end = -1; }
};

inline uint64_t LineCount(uint64_t length) { return (length + kBytesPerLine - 1) / kBytesPerLine; }
// The highest first line that still fills the window (0 for data shorter than the window).
uint64_t MaxFirstLine(uint64_t length, int visibleLines);

// The caret's cell: x in character cells from the line's start (before horizontal scrolling),
// row relative to the first line shown (may be negative or beyond the window).
struct HexCell {
    int64_t x = 0;
    int64_t row = 0;
};
HexCell CaretCell(const HexViewState& s, int digits);

struct HexMetrics {
    int charWidth = 8;
    int lineHeight = 16;
    int visibleLines = 1;
    int hscroll = 0;  // characters
    int digits = 8;
};

struct HexHit {
    bool hit = false;
    uint64_t offset = 0;
    int column = kColAddress;
};
// The byte and column under a point of the client area; a point right of a short last line
// lands on the data's last byte.
HexHit HitTestCell(int x, int y, const HexMetrics& m, uint64_t firstLine, uint64_t length);

// Moves the caret by dx (-1, 0, 1) bytes or digits and dy lines, then scrolls it into view.
void MoveCaret(HexViewState& s, int dx, int64_t dy, uint64_t length, int visibleLines);

enum class HexKey { Tab, PageUp, PageDown, Home, End, CtrlHome, CtrlEnd, Left, Up, Right, Down };
// A navigation key with or without Shift (Shift extends the selection).
void HandleHexKey(HexViewState& s, HexKey key, bool shift, uint64_t length, int visibleLines);

enum class HexScroll { LineUp, LineDown, PageUp, PageDown, Thumb, Top, Bottom };
// Vertical scrolling in whole lines; `line` is the target of Thumb. The caret follows page moves
// (and, unless `keyboard`, every move down) when it still lands on a byte.
void ScrollVertical(HexViewState& s, HexScroll code, uint64_t line, uint64_t length, int visibleLines, bool keyboard);

// Scroll bar positions are ints: past 2^31 lines a position stands for several lines.
struct HexBarScale {
    uint64_t lines = 0;
    int range = 0;  // bar positions 0 .. range - 1
    int LineToPos(uint64_t line) const;
    uint64_t PosToLine(int pos) const;
};
HexBarScale MakeBarScale(uint64_t lines, int visibleLines);

// Status texts: "1,234 bytes", "78 lines", "Off 1234".
std::string StatusBytesText(uint64_t length, std::string_view separator);
std::string StatusLinesText(uint64_t length, std::string_view separator);
std::string CaretReportText(uint64_t offset);

// Font size steps: 2 points down (not below 6) or up.
int StepFontSize(int size, bool larger);

// Clipboard text of the selected bytes: from the character column the bytes with "." for the
// unprintable ones; otherwise "HH " per byte.
std::string ClipboardText(const uint8_t* bytes, size_t count, int column);
// The most the clipboard takes in one copy.
inline constexpr uint64_t kMaxClipboardBytes = 256ull << 20;

// Printing: the 81-character line of print line n (16 bytes from 16n, `count` of them present).
inline constexpr int kPrintWidthChars = 81;
std::string FormatPrintLine(uint64_t line, const uint8_t* bytes, size_t count, int digits);
inline const char* kPrintRuler = "---------1---------2---------3---------4---------5---------6---------7---------8-";

struct HexPrintPlan {
    int linesPerPage = 1;
    uint64_t lineCount = 0;
    int pages = 1;
    // Print lines of page p (1-based): [first, last]; empty when first > last.
    uint64_t FirstLine(int page) const { return static_cast<uint64_t>(page - 1) * linesPerPage; }
    int64_t LastLine(int page) const;
};
// Lines per page = (printable height - 7 lines) / line height, at least 1.
HexPrintPlan MakePrintPlan(int printableHeight, int lineHeight, uint64_t length);
// The header: the path, or the title when the path is longer than 68 characters, then
// `pageText` at the right end of the 81 characters.
std::string PrintHeader(const std::string& path, const std::string& title, const std::string& pageText);

// The title of a document: the path shortened to at most `limit` characters, keeping the file name
// ("/home/u/…/dir/name.bin").
std::string ShortenPathTitle(const std::string& path, size_t limit = 60);

// The bytes to look for: hex digit pairs (blanks between them allowed) or text as its UTF-8
// bytes. Empty when the hex text is not whole pairs of digits.
std::vector<uint8_t> ParseFindText(std::string_view text, bool hex);

}  // namespace orv::docviewers
