/*
 * Turns offsets and bytes into the hex view's lines, and keys, scrolling and mouse positions into
 * caret and scroll changes. A screen line is an address, a blank, sixteen three-character hex
 * cells and a character column; painting, caret placement and hit testing have to agree on those
 * columns. MoveCaret, HandleHexKey and ScrollVertical change a HexViewState in place, where the
 * caret is a byte offset and firstLine a line number. The table of printable bytes is shared by
 * the whole process and built on first use. The remaining functions format status, clipboard,
 * print and title text and parse search input.
 */
#include "docviewers/HexLayout.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>

#include "common/DigitGrouping.h"
#include "common/ResourceText.h"

namespace orv::docviewers {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// std::isprint follows the C locale, so the table reflects the locale in force when it is built.
// ResetPrintableBytes makes the next use build it again.
std::array<bool, 256> ReadPrintable() {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = std::isprint(b) != 0;
    return t;
}

std::mutex g_printableMutex;
std::array<bool, 256> g_printable;
std::array<char, 256> g_shown;  // the character column's character for each byte
// Set with release order after both tables are filled, so a thread whose acquire load sees true
// also sees their contents.
std::atomic<bool> g_printableRead{false};

// Each byte's hex cell "HH " in the low three bytes of a word (memory order), so that a cell is
// one 4-byte store whose fourth byte the next cell overwrites.
constexpr std::array<uint32_t, 256> MakeHexCells() {
    std::array<uint32_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        const auto hi = static_cast<unsigned char>(kHexDigits[b >> 4]);
        const auto lo = static_cast<unsigned char>(kHexDigits[b & 15]);
        // For 0x4F this is '4' in the low byte, 'F' in the next and a blank in the third. Stored
        // on a little-endian machine it gives the bytes 34 46 20 00.
        t[b] = hi | (lo << 8) | (uint32_t{' '} << 16);
    }
    return t;
}
constexpr std::array<uint32_t, 256> kHexCells = MakeHexCells();

const std::array<char, 256>& ShownChars() {
    // Called for its side effect: g_shown is filled together with g_printable.
    PrintableBytes();
    return g_shown;
}

void PutWord(char* out, uint32_t word) {
    // The cell table is in memory order for a little-endian machine.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &word, 4);
    } else {
        for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(word >> (8 * i));
    }
}

// Fills from the right and stops when the offset runs out, which leaves the leading zeros: 0x1F0
// with 8 digits gives "000001F0". Higher digits that do not fit are dropped.
std::string HexAddress(uint64_t offset, int digits) {
    std::string s(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0 && offset; --i, offset >>= 4) s[static_cast<size_t>(i)] = kHexDigits[offset & 15];
    return s;
}

// Rounds down, where plain division rounds toward zero. With b = 16, a = -1 gives -((1 + 15) / 16)
// = -1, so a point just above or left of the view does not count as row or column 0. b must be
// positive.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

const std::array<bool, 256>& PrintableBytes() {
    // Read once, then without a lock: every painted line asks.
    if (!g_printableRead.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_printableMutex);
        // Another thread may have filled the tables while this one waited for the lock. The lock
        // already orders the memory, so a relaxed load is enough.
        if (!g_printableRead.load(std::memory_order_relaxed)) {
            g_printable = ReadPrintable();
            for (int b = 0; b < 256; ++b) g_shown[b] = g_printable[b] ? static_cast<char>(b) : '.';
            g_printableRead.store(true, std::memory_order_release);
        }
    }
    return g_printable;
}

void ResetPrintableBytes() {
    std::lock_guard lock(g_printableMutex);
    // Only the flag is dropped; the next PrintableBytes call refills the tables in place.
    g_printableRead.store(false, std::memory_order_release);
}

int AddressDigits(uint64_t length) {
    const uint64_t last = length > 0 ? (length - 1) & ~uint64_t{15} : 0;
    int digits = 8;
    while (digits < 16 && (last >> (4 * digits)) != 0) ++digits;
    return digits;
}

HexLineText FormatHexLine(uint64_t offset, const uint8_t* bytes, size_t count, int digits) {
    count = std::min<size_t>(count, kBytesPerLine);
    const auto& printable = PrintableBytes();
    HexLineText line;
    line.address = HexAddress(offset, digits);
    // The hex part keeps its full width of 16 * 3 on a short line, while chars holds just the
    // bytes present.
    line.hex.assign(48, ' ');
    line.chars.resize(count);
    for (size_t i = 0; i < count; ++i) {
        line.hex[3 * i] = kHexDigits[bytes[i] >> 4];
        line.hex[3 * i + 1] = kHexDigits[bytes[i] & 15];
        line.chars[i] = printable[bytes[i]] ? static_cast<char>(bytes[i]) : '.';
    }
    return line;
}

// Writes no terminator and answers the number of characters written. That is at most 16 + 1 + 48 +
// 16 = 81, and out must have room for them.
size_t FormatHexLineTo(char* out, uint64_t offset, const uint8_t* bytes, size_t count, int digits) {
    count = std::min<size_t>(count, kBytesPerLine);
    digits = std::clamp(digits, 1, 16);
    const auto& shown = ShownChars();
    char* p = out;
    for (int i = digits - 1; i >= 0; --i, offset >>= 4) p[i] = kHexDigits[offset & 15];
    p += digits;
    *p++ = ' ';
    // Each store puts a zero byte just past its cell. The next cell, the blanks or the first shown
    // character covers it, so this loop must run before those steps.
    for (size_t i = 0; i < count; ++i) PutWord(p + 3 * i, kHexCells[bytes[i]]);
    if (count < kBytesPerLine) std::memset(p + 3 * count, ' ', 3 * (kBytesPerLine - count));
    p += 3 * kBytesPerLine;
    for (size_t i = 0; i < count; ++i) p[i] = shown[bytes[i]];
    return static_cast<size_t>(p - out) + count;
}

// The highest first line that still fills the window: 100 lines with 30 visible give 70. Data that
// fits in the window gives 0.
uint64_t MaxFirstLine(uint64_t length, int visibleLines) {
    const uint64_t lines = LineCount(length);
    const uint64_t visible = static_cast<uint64_t>(std::max(1, visibleLines));
    return lines > visible ? lines - visible : 0;
}

HexCell CaretCell(const HexViewState& s, int digits) {
    const HexColumns cols{digits};
    const int64_t i = static_cast<int64_t>(s.caret % kBytesPerLine);
    HexCell cell;
    switch (s.column) {
    case kColChar: cell.x = cols.CharLeft() + i; break;
    case kColHigh: cell.x = cols.HexLeft() + 3 * i; break;
    case kColLow: cell.x = cols.HexLeft() + 3 * i + 1; break;
    default: cell.x = 0; break;
    }
    const int64_t line = static_cast<int64_t>(s.caret / kBytesPerLine);
    // The row is relative to the view: negative when the caret is above it, and not limited at the
    // bottom.
    cell.row = line - static_cast<int64_t>(s.firstLine);
    return cell;
}

HexHit HitTestCell(int x, int y, const HexMetrics& m, uint64_t firstLine, uint64_t length) {
    HexHit h;
    if (m.lineHeight <= 0 || m.charWidth <= 0 || length == 0) return h;
    const int64_t row = FloorDiv(y, m.lineHeight);
    if (row < 0 || row >= m.visibleLines) return h;
    const uint64_t lineStart = (firstLine + static_cast<uint64_t>(row)) * kBytesPerLine;
    if (lineStart >= length) return h;
    const HexColumns cols{m.digits};
    const int64_t c = FloorDiv(x, m.charWidth) + m.hscroll;
    if (c < 0) return h;
    int64_t byte = 0;
    if (c < cols.digits) {
        h.column = kColAddress;
    } else if (c < cols.CharLeft()) {
        // k / 3 is the byte and k % 3 the part of its cell: k = 7 is the low digit of byte 2.
        const int64_t k = c - cols.HexLeft();
        if (k < 0) {
            h.column = kColHigh;  // the blank before the column
        } else if (k % 3 == 0) {
            h.column = kColHigh;
            byte = k / 3;
        } else if (k % 3 == 1) {
            h.column = kColLow;
            byte = k / 3;
        } else if (k / 3 + 1 < kBytesPerLine) {
            h.column = kColHigh;  // the blank after a byte: the next byte
            byte = k / 3 + 1;
        } else {
            h.column = kColChar;  // the blank after the last byte: the line's first character
        }
    } else if (c < cols.TotalWidth()) {
        h.column = kColChar;
        byte = c - cols.CharLeft();
    } else {
        return h;
    }
    h.hit = true;
    // A point past the end of a short last line picks the last byte: with 20 bytes, cell 9 of the
    // second line gives min(16 + 9, 19) = 19.
    h.offset = std::min(lineStart + static_cast<uint64_t>(byte), length - 1);
    return h;
}

namespace {

void ScrollCaretIntoView(HexViewState& s, int visibleLines) {
    const uint64_t line = s.caret / kBytesPerLine;
    const uint64_t visible = static_cast<uint64_t>(std::max(1, visibleLines));
    if (line < s.firstLine)
        s.firstLine = line;
    else if (line >= s.firstLine + visible)
        s.firstLine = line - visible + 1;
}

}  // namespace

// Moves by dx characters and dy lines. In the hex column a sideways step is one digit, so the
// offset changes only when the step leaves the byte. With dx and dy both 0 it just scrolls the
// caret into view.
void MoveCaret(HexViewState& s, int dx, int64_t dy, uint64_t length, int visibleLines) {
    if (s.column == kColAddress || length == 0) return;
    int64_t delta = 16 * dy;
    if (s.column == kColChar) {
        delta += dx;
    } else if (dx != 0) {
        if (s.column == kColHigh) {
            // From a high digit both directions land on a low digit: right on that of the same
            // byte, left on that of the byte before.
            s.column = kColLow;
            if (dx < 0) delta -= 1;
        } else {
            s.column = kColHigh;
            if (dx > 0) delta += 1;
        }
    }
    // Signed, so that a move before the start shows as negative and goes to 0: Up from byte 5
    // gives 5 - 16 = -11.
    const int64_t moved = static_cast<int64_t>(s.caret) + delta;
    if (moved < 0)
        s.caret = 0;
    else if (static_cast<uint64_t>(moved) < length)
        s.caret = static_cast<uint64_t>(moved);
    // At or past the end the move is taken back (the column switch stays).
    ScrollCaretIntoView(s, visibleLines);
}

void HandleHexKey(HexViewState& s, HexKey key, bool shift, uint64_t length, int visibleLines) {
    if (key == HexKey::Tab) {
        s.column = (s.column == kColAddress || s.column == kColChar) ? kColHigh : kColChar;
        MoveCaret(s, 0, 0, length, visibleLines);
        return;
    }
    if (length == 0) return;
    if (shift) {
        // Set before the caret moves, so the selection starts at the old offset. An anchor already
        // there stays, and further shifted keys extend the same selection.
        if (!s.HasSelection()) s.anchor = static_cast<int64_t>(s.caret);
    } else {
        s.ClearSelection();
    }
    // The selection's end is exclusive, so in the hex column Right and Down also take in the byte
    // the caret lands on. Shift+Right from the low digit of byte 4 moves to byte 5 and selects [4,
    // 6).
    bool plusOne = false;
    switch (key) {
    case HexKey::PageUp: ScrollVertical(s, HexScroll::PageUp, 0, length, visibleLines, true); break;
    case HexKey::PageDown: ScrollVertical(s, HexScroll::PageDown, 0, length, visibleLines, true); break;
    case HexKey::Home: s.caret -= s.caret % kBytesPerLine; break;
    case HexKey::End: s.caret = std::min(s.caret - s.caret % kBytesPerLine + 15, length - 1); break;
    case HexKey::CtrlHome:
        s.firstLine = 0;
        s.caret = 0;
        break;
    case HexKey::CtrlEnd:
        s.caret = length - 1;
        s.firstLine = MaxFirstLine(length, visibleLines);
        break;
    case HexKey::Left: MoveCaret(s, -1, 0, length, visibleLines); break;
    case HexKey::Up: MoveCaret(s, 0, -1, length, visibleLines); break;
    case HexKey::Right:
        MoveCaret(s, 1, 0, length, visibleLines);
        plusOne = true;
        break;
    case HexKey::Down:
        MoveCaret(s, 0, 1, length, visibleLines);
        plusOne = true;
        break;
    case HexKey::Tab: break;
    }
    // Home and End change the caret without scrolling; this call brings it into view.
    MoveCaret(s, 0, 0, length, visibleLines);
    if (shift) {
        const bool hex = s.column == kColHigh || s.column == kColLow;
        s.end = static_cast<int64_t>(s.caret) + (plusOne && hex ? 1 : 0);
    }
}

// `line` matters only for Thumb. The two page cases move the caret themselves and return before
// the mouse rule at the end.
void ScrollVertical(HexViewState& s, HexScroll code, uint64_t line, uint64_t length, int visibleLines, bool keyboard) {
    if (length == 0) return;
    const uint64_t maxFirst = MaxFirstLine(length, visibleLines);
    const uint64_t visible = static_cast<uint64_t>(std::max(1, visibleLines));
    const uint64_t old = s.firstLine;
    switch (code) {
    case HexScroll::LineUp:
        if (s.firstLine > 0) --s.firstLine;
        break;
    case HexScroll::LineDown:
        if (s.firstLine < maxFirst) ++s.firstLine;
        break;
    case HexScroll::PageUp:
        if (s.firstLine > 0) {
            const uint64_t step = std::min(visible, s.firstLine);
            s.firstLine -= step;
            if (s.caret >= step * kBytesPerLine) s.caret -= step * kBytesPerLine;
        }
        return;
    case HexScroll::PageDown:
        if (s.firstLine < maxFirst) {
            s.firstLine = std::min(s.firstLine + visible, maxFirst);
            // The caret goes a full page even when the view stopped early at maxFirst, but stays
            // put if that would leave the data.
            if (s.caret + visible * kBytesPerLine < length) s.caret += visible * kBytesPerLine;
        }
        return;
    case HexScroll::Thumb: s.firstLine = std::min(line, maxFirst); break;
    case HexScroll::Top: s.firstLine = 0; break;
    case HexScroll::Bottom: s.firstLine = maxFirst; break;
    }
    // A mouse scroll down drags the caret along while it stays on a byte.
    if (!keyboard && s.firstLine > old) {
        const uint64_t grow = (s.firstLine - old) * kBytesPerLine;
        if (s.caret + grow < length) s.caret += grow;
    }
}

HexBarScale MakeBarScale(uint64_t lines, int visibleLines) {
    (void)visibleLines;
    HexBarScale b;
    b.lines = lines;
    // Bar positions are ints, so the range stops at 2^30. Up to that many lines map one to one;
    // beyond it several lines share a position.
    constexpr uint64_t kMaxRange = 1u << 30;
    b.range = static_cast<int>(std::min<uint64_t>(lines, kMaxRange));
    return b;
}

int HexBarScale::LineToPos(uint64_t line) const {
    if (lines == 0 || range <= 0) return 0;
    if (lines <= static_cast<uint64_t>(range)) return static_cast<int>(std::min(line, lines - 1));
    const unsigned __int128 p = static_cast<unsigned __int128>(line) * static_cast<unsigned>(range) / lines;
    return static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(p), static_cast<uint64_t>(range - 1)));
}

uint64_t HexBarScale::PosToLine(int pos) const {
    if (pos <= 0 || lines == 0 || range <= 0) return 0;
    if (lines <= static_cast<uint64_t>(range)) return static_cast<uint64_t>(pos);
    const unsigned __int128 l = static_cast<unsigned __int128>(pos) * lines / static_cast<unsigned>(range);
    return std::min<uint64_t>(static_cast<uint64_t>(l), lines - 1);
}

std::string StatusBytesText(uint64_t length, std::string_view separator) {
    std::string n = std::to_string(length);
    InsertThousandsSeparators(n, separator);
    return n + LoadResourceText(65461);
}

std::string StatusLinesText(uint64_t length, std::string_view separator) {
    std::string n = std::to_string(LineCount(length));
    InsertThousandsSeparators(n, separator);
    return n + LoadResourceText(65460);
}

std::string CaretReportText(uint64_t offset) {
    std::string format = LoadResourceText(43587);  // "Off %u"
    const auto at = format.find("%u");
    if (at == std::string::npos) return format + std::to_string(offset);
    // The number goes in as text, since a printf "%u" takes an unsigned int and offsets are
    // 64-bit.
    return format.replace(at, 2, std::to_string(offset));
}

int StepFontSize(int size, bool larger) { return larger ? size + 2 : std::max(6, size - 2); }

// Any column other than kColChar gives the hex form, with a blank after the last byte too: 0A FF
// becomes "0A FF ".
std::string ClipboardText(const uint8_t* bytes, size_t count, int column) {
    std::string out;
    if (column == kColChar) {
        const auto& printable = PrintableBytes();
        out.resize(count);
        for (size_t i = 0; i < count; ++i) out[i] = printable[bytes[i]] ? static_cast<char>(bytes[i]) : '.';
        return out;
    }
    out.resize(count * 3);
    for (size_t i = 0; i < count; ++i) {
        out[3 * i] = kHexDigits[bytes[i] >> 4];
        out[3 * i + 1] = kHexDigits[bytes[i] & 15];
        out[3 * i + 2] = ' ';
    }
    return out;
}

std::string FormatPrintLine(uint64_t line, const uint8_t* bytes, size_t count, int digits) {
    count = std::min<size_t>(count, kBytesPerLine);
    const auto& printable = PrintableBytes();
    std::string s = HexAddress(line * kBytesPerLine, digits) + "    ";
    const size_t hexAt = s.size();
    for (size_t k = 0; k < kBytesPerLine; ++k) {
        // Lands 8 * 3 = 24 characters into the hex part, the place blanked below for short lines.
        // Keeping the two characters there lines up the character column on every line.
        if (k == 8) s += "- ";
        const uint8_t b = k < count ? bytes[k] : 0;
        s += k < count ? kHexDigits[b >> 4] : ' ';
        s += k < count ? kHexDigits[b & 15] : ' ';
        s += ' ';
    }
    s += "   ";
    // Without byte 8 the separator goes too.
    if (count <= 8) s[hexAt + 24] = ' ';
    for (size_t k = 0; k < count; ++k) s += printable[bytes[k]] ? static_cast<char>(bytes[k]) : '.';
    return s;
}

int64_t HexPrintPlan::LastLine(int page) const {
    const int64_t last = static_cast<int64_t>(page) * linesPerPage - 1;
    return std::min<int64_t>(last, static_cast<int64_t>(lineCount) - 1);
}

HexPrintPlan MakePrintPlan(int printableHeight, int lineHeight, uint64_t length) {
    HexPrintPlan p;
    // Seven line heights are kept free of data lines: a height of 3000 with lines of 40 leaves
    // (3000 - 280) / 40 = 68 lines.
    if (lineHeight > 0) p.linesPerPage = std::max(1, (printableHeight - 7 * lineHeight) / lineHeight);
    p.lineCount = LineCount(length);
    // Rounds up: 137 lines at 68 a page give (137 + 67) / 68 = 3 pages. Empty data still gets one
    // page from the clamp.
    const uint64_t pages = (p.lineCount + static_cast<uint64_t>(p.linesPerPage) - 1) / p.linesPerPage;
    p.pages = static_cast<int>(std::clamp<uint64_t>(pages, 1, INT_MAX));
    return p;
}

std::string PrintHeader(const std::string& path, const std::string& title, const std::string& pageText) {
    std::string h = path.size() > 68 ? title : path;
    // The comparison comes first because the unsigned subtraction would wrap for a page text wider
    // than the line.
    const size_t room = kPrintWidthChars > static_cast<int>(pageText.size()) ? kPrintWidthChars - pageText.size() : 0;
    if (h.size() < room) h.resize(room, ' ');
    return h + pageText;
}

// With a limit of 20, "/home/user/work/docs/a.txt" becomes "/home/.../docs/a.txt", exactly 20
// characters. When not even the first folder, the dots and the name fit, the bare name is
// returned, however long it is.
std::string ShortenPathTitle(const std::string& path, size_t limit) {
    if (path.size() <= limit) return path;
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return path;
    const std::string name = path.substr(slash);  // "/name"
    // The first folder stays ("/home/"), then "...", then as many trailing folders as fit.
    const auto second = path.find('/', 1);
    const std::string head = second != std::string::npos && second < slash ? path.substr(0, second + 1) : "/";
    if (head.size() + 3 + name.size() > limit) return path.substr(slash + 1);
    size_t from = slash;
    while (true) {
        const auto prev = from == 0 ? std::string::npos : path.rfind('/', from - 1);
        // Stops before the trailing part runs into the head, which would show a folder twice.
        if (prev == std::string::npos || prev < head.size()) break;
        if (head.size() + 3 + (path.size() - prev) > limit) break;
        from = prev;
    }
    return head + "..." + path.substr(from);
}

// An empty result stands for empty text and for hex that does not parse. Blanks may separate whole
// bytes only: "4d 5A" and "4d5A" both give 4D 5A, while "4 d" gives nothing.
std::vector<uint8_t> ParseFindText(std::string_view text, bool hex) {
    std::vector<uint8_t> out;
    if (!hex) return {text.begin(), text.end()};
    int pending = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (pending >= 0) return {};  // a lone digit before a blank
            continue;
        }
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) return {};
        if (pending < 0) {
            pending = v;
        } else {
            out.push_back(static_cast<uint8_t>(pending * 16 + v));
            pending = -1;
        }
    }
    // A digit left over, as in "4D5", rejects the whole text instead of searching for 4D alone.
    if (pending >= 0) return {};
    return out;
}

}  // namespace orv::docviewers
