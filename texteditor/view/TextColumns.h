// Characters and display columns of a line of bytes.
//
// Positions in the editor are byte offsets; columns belong to the view. A character is one
// well-formed UTF-8 sequence or, failing that, one lone byte (a stray continuation byte, a
// truncated or overlong sequence). It takes one display cell, two for wide characters (East
// Asian wide and full-width forms, most emoji); a tab runs to the next tab stop. A buffer in a
// single-byte code page has one character and one cell per byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Byte length (1-4) of the character starting at `i` (i < length).
int CharLengthAt(const char* text, int length, int i, bool singleByte);
// Start of the character that ends just before `i` (0 < i <= length); i - 1 for a lone byte.
int PreviousCharStart(const char* text, int length, int i, bool singleByte);
// The code point at `i` (the byte itself for a lone byte or a single-byte buffer).
uint32_t CodePointAt(const char* text, int length, int i, bool singleByte);
// Cells of a code point other than a tab: 2 for wide characters, else 1.
int CodePointCells(uint32_t cp);
// Cells taken by the character at `i` that starts at line column `column` (tabs need it).
int CharCellsAt(const char* text, int length, int i, int column, int tabSize, bool singleByte);
// Column after the characters [0, end) of a line (end is moved back to a character start).
int ColumnOfChar(const char* text, int length, int end, int tabSize, bool singleByte);
// Whether each of eight bytes (read as one word) takes one cell wherever it stands, in every kind
// of buffer: ASCII and not a tab.
inline bool OneCellEach(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t tabs = w ^ (kOnes * '\t');
    return (w & kHigh) == 0 && ((tabs - kOnes) & ~tabs & kHigh) == 0;
}

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, uint32_t cp);

// Whitespace marks drawn in place of a tab's first cell and of a space.
constexpr uint32_t TAB_MARK = 0x00BB;
constexpr uint32_t SPACE_MARK = 0x2022;

}  // namespace orv
