#include "texteditor/view/TextColumns.h"

#include <cstring>

#include "platform/text/Utf16Text.h"

#include <algorithm>
#include <iterator>

namespace orv {

namespace {

// Length of a well-formed UTF-8 sequence at `i`, or 0 when the bytes there are not one.
int SequenceLength(const unsigned char* s, int length, int i) {
    unsigned char b = s[i];
    if (b < 0x80) return 1;
    int n;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;  // overlong
        if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;  // overlong
        if (b == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (i + n > length) return 0;
    if (s[i + 1] < lo || s[i + 1] > hi) return 0;
    for (int k = 2; k < n; ++k)
        if ((s[i + k] & 0xC0) != 0x80) return 0;
    return n;
}

struct Range {
    uint32_t first, last;
};

// Code points shown in two cells (East Asian Wide and Fullwidth, emoji presentation blocks).
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

}  // namespace

int CharLengthAt(const char* text, int length, int i, bool singleByte) {
    if (singleByte) return 1;
    int n = SequenceLength(reinterpret_cast<const unsigned char*>(text), length, i);
    return n == 0 ? 1 : n;
}

int PreviousCharStart(const char* text, int length, int i, bool singleByte) {
    if (singleByte || i <= 1) return i - 1;
    auto* s = reinterpret_cast<const unsigned char*>(text);
    // The longest well-formed sequence that ends exactly at i; a byte that is not part of one
    // is a character of its own.
    for (int k = 4; k >= 2; --k) {
        int j = i - k;
        if (j < 0) continue;
        if (SequenceLength(s, length, j) == k) return j;
    }
    return i - 1;
}

uint32_t CodePointAt(const char* text, int length, int i, bool singleByte) {
    auto* s = reinterpret_cast<const unsigned char*>(text);
    if (singleByte) return s[i];
    int n = SequenceLength(s, length, i);
    switch (n) {
    case 2: return (uint32_t(s[i] & 0x1F) << 6) | (s[i + 1] & 0x3F);
    case 3: return (uint32_t(s[i] & 0x0F) << 12) | (uint32_t(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    case 4:
        return (uint32_t(s[i] & 0x07) << 18) | (uint32_t(s[i + 1] & 0x3F) << 12) | (uint32_t(s[i + 2] & 0x3F) << 6) |
               (s[i + 3] & 0x3F);
    default: return s[i];
    }
}

int CodePointCells(uint32_t cp) {
    if (cp < 0x1100) return 1;
    auto it = std::upper_bound(std::begin(kWide), std::end(kWide), cp,
                               [](uint32_t v, const Range& r) { return v < r.first; });
    if (it == std::begin(kWide)) return 1;
    --it;
    return cp <= it->last ? 2 : 1;
}

int CharCellsAt(const char* text, int length, int i, int column, int tabSize, bool singleByte) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '\t') return tabSize - column % tabSize;
    if (b < 0x80 || singleByte) return 1;
    return CodePointCells(CodePointAt(text, length, i, false));
}

int ColumnOfChar(const char* text, int length, int end, int tabSize, bool singleByte) {
    if (end > length) end = length;
    int column = 0;
    for (int i = 0; i < end;) {
        // Eight ASCII bytes without a tab at a time: one cell each (whole lines of a large file
        // are measured for the horizontal scroll bar).
        while (end - i >= 8) {
            uint64_t w;
            std::memcpy(&w, text + i, 8);
            if (!OneCellEach(w)) break;
            column += 8;
            i += 8;
        }
        if (i >= end) break;
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80 && b != '\t') {  // the common case, without decoding
            ++column;
            ++i;
            continue;
        }
        int n = CharLengthAt(text, length, i, singleByte);
        if (i + n > end) break;  // `end` inside a character: its start
        column += CharCellsAt(text, length, i, column, tabSize, singleByte);
        i += n;
    }
    return column;
}

void AppendUtf8(std::string& out, uint32_t cp) { plat::text::AppendUtf8(out, cp); }

}  // namespace orv
