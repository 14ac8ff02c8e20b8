/*
 * Keeps a text as an array of line records, edits it, tells the attached views and holds the undo
 * history. The raw functions (RawInsertText, RawDeleteText, SwapLineRun, SwapRangeBytes) change
 * lines, notify the views and mark the text modified; the editing functions call one of them and
 * then RecordUndo, inside a group they open themselves if none is open. Undo and redo move
 * m_undoPos through the records and use the same raw functions, so they record nothing. A line's
 * text has its own allocation or lies in a shared block, as the deleter's inBlock flag says.
 */
#include "texteditor/TextBuffer.h"

#include "common/ResourceText.h"
#include "texteditor/CodePage.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/find/TextSearch.h"
#include "texteditor/view/TextColumns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orv {

namespace {

// Blocks are over-allocated in steps of 16 so typing reallocates only every 16 characters.
int BlockCapacity(int n) { return (n / 16) * 16 + 16; }

// v & (v - 1) clears the lowest set bit: 4 & 3 is 0, so 4 passes, while 6 & 5 leaves 4 and fails.
bool OneBitSet(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Exchanges two byte ranges that do not overlap, in registers. Most ranges are one line, a few
// dozen bytes: a copy through a buffer is made of string instructions that take longer to start
// than such a line takes to swap. Says whether every byte of both ranges takes one cell (ASCII,
// no tab), so that the line keeps its width.
bool SwapBytes(char* a, char* b, size_t n) {
    // One index runs through all the loops, each taking up where the last stopped. With SSE2, 29
    // bytes go as 16, then 8, then 5 single ones.
    size_t i = 0;
    bool oneCell = true;
#ifdef __SSE2__
    // Sixteen bytes at a time, the tabs and high bits of both sides gathered in one register.
    const __m128i tab = _mm_set1_epi8('\t');
    __m128i marks = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), y);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), x);
        // Only the top bit of each byte matters here. A byte outside ASCII has it set already, and
        // the comparison turns a tab into 0xFF, so one movemask after the loop answers for both.
        marks = _mm_or_si128(
            marks, _mm_or_si128(_mm_or_si128(x, y), _mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(y, tab))));
    }
    oneCell = _mm_movemask_epi8(marks) == 0;
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        std::memcpy(a + i, &y, 8);
        std::memcpy(b + i, &x, 8);
        oneCell &= OneCellEach(x) & OneCellEach(y);
    }
    for (; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        oneCell &= x < 0x80 && y < 0x80 && x != '\t' && y != '\t';
        std::swap(a[i], b[i]);
    }
    return oneCell;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Change contexts

void InsertionContext::AdjustPosition(TextPos& pos) const {
    if (pos.y < m_start.y) return;
    if (pos.y > m_start.y) {
        pos.y += m_end.y - m_start.y;
        return;
    }
    if (pos.x <= m_start.x) return;
    pos.y = m_end.y;
    pos.x += m_end.x - m_start.x;
}

void DeletionContext::AdjustPosition(TextPos& pos) const {
    if (pos.y < m_start.y) return;
    if (pos.y > m_end.y) {
        pos.y -= m_end.y - m_start.y;
        return;
    }
    if (pos.y == m_end.y && pos.x >= m_end.x) {
        pos.y = m_start.y;
        pos.x = pos.x - m_end.x + m_start.x;
        return;
    }
    if (pos.y > m_start.y) {
        pos = m_start;
        return;
    }
    if (pos.x > m_start.x) pos.x = m_start.x;
}

void LineRunContext::AdjustPosition(TextPos& pos) const {
    if (pos.y < m_start.y) return;
    if (pos.y >= m_end.y) {
        pos.y += m_newLines - (m_end.y - m_start.y);
        return;
    }
    pos = m_start;
}

// ---------------------------------------------------------------------------------------------
// Construction and lifetime

CCrystalTextBuffer::CCrystalTextBuffer(const SourceTypeTable* sourceTypes, bool readOnlyDefault)
    : m_sourceTypes(sourceTypes), m_readOnlyDefault(readOnlyDefault) {
    m_readOnly = readOnlyDefault;
    m_codePage = sourceTypes ? NormalizeCodePage(sourceTypes->DefaultEncoding) : -1;
}

CCrystalTextBuffer::~CCrystalTextBuffer() = default;

void CCrystalTextBuffer::SetCodePage(int row) { m_codePage = NormalizeCodePage(row); }

// All history positions are reset together. With m_undoPos and m_savedPos both 0, the present text
// counts as the saved one.
void CCrystalTextBuffer::ResetHistory() {
    m_modified = false;
    m_inGroup = false;
    m_groupStartPending = false;
    m_groupRecorded = false;
    m_undoLimit = UNDO_SIZE_LIMIT;
    m_undo.clear();
    m_newestGroupStart = 0;
    m_undoPos = 0;
    m_savedPos = 0;
}

bool CCrystalTextBuffer::StartEmpty(int lineEndStyle) {
    // A text has at least one line, even when empty. The line is appended, so the buffer must hold
    // no lines at this point.
    AddLineRecord("", 0);
    m_readOnly = m_readOnlyDefault;
    m_lineEndStyle = lineEndStyle;
    m_fileEncoding = TextFileEncoding::Bytes;
    m_utf16Damage = Utf16Damage::NotDamaged;
    ResetHistory();
    NotifyViews(nullptr, nullptr, CHANGE_ALL, -1);
    m_lastChange = {-1, -1};
    return true;
}

// Line records and the runs in the undo history can both point into m_lineBlocks, so all three are
// emptied together. Afterwards there is no line at all until one is added, and the views are not
// told.
void CCrystalTextBuffer::ClearAll() {
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_lineBlocks.Clear();
    m_undo.clear();
    m_newestGroupStart = 0;
    m_undoPos = 0;
    m_savedPos = 0;
    m_lastChange = {-1, -1};
}

void CCrystalTextBuffer::ChangeLineEndStyle(int style) {
    // A source type without a line-end style of its own passes -1, which keeps the buffer's style.
    if (style < 0) return;
    m_lineEndStyle = style;
}

bool CCrystalTextBuffer::IsTrailByteAt(int line, int charIndex) const {
    if (line < 0 || line >= QueryLineCount()) return false;
    const LineRecord& rec = m_lines[line];
    if (charIndex < 0 || charIndex >= rec.length) return false;
    auto b = static_cast<unsigned char>(rec.text[charIndex]);
    // UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9) the byte at index 0 gives
    // false and the one at index 1 true.
    return (b & 0xC0) == 0x80;
}

// ---------------------------------------------------------------------------------------------
// Line records

void CCrystalTextBuffer::SetLineText(LineRecord& rec, const char* text, int length) {
    // The capacity is at least 16, so an empty line has a valid text pointer too.
    int cap = BlockCapacity(length);
    rec.text.reset(new char[cap]);
    // The flag changes only after reset(), because reset() hands the old pointer to the deleter
    // while the flag must still describe that pointer.
    rec.text.get_deleter().inBlock = false;
    if (length > 0) std::memcpy(rec.text.get(), text, length);
    rec.length = length;
    rec.capacity = cap;
}

void CCrystalTextBuffer::AddLineRecord(const char* text, int length, int index) {
    // A negative length means the text ends with a null byte. An index outside the existing lines
    // appends.
    if (length < 0) length = static_cast<int>(std::strlen(text));
    LineRecord rec;
    SetLineText(rec, text, length);
    if (index < 0 || index >= QueryLineCount())
        m_lines.push_back(std::move(rec));
    else
        m_lines.insert(size_t(index), std::move(rec));
}

CCrystalTextBuffer::LineRecord CCrystalTextBuffer::InPlaceLine(char* text, size_t length) {
    if (length > size_t(INT32_MAX - 64)) throw std::length_error("line too long");
    LineRecord rec;
    rec.text.reset(text);
    rec.text.get_deleter().inBlock = true;
    rec.length = int(length);
    // Capacity equals length because other text may follow directly in the block. The first
    // ExtendLine that adds bytes therefore moves the line to its own allocation instead of writing
    // over its neighbour.
    rec.capacity = int(length);
    return rec;
}

void CCrystalTextBuffer::AddLineInPlace(GapArray<LineRecord>& lines, char* text, size_t length) {
    lines.push_back(InPlaceLine(text, length));
}

void CCrystalTextBuffer::ExtendLine(int line, const char* text, int length) {
    if (length < 0) length = static_cast<int>(std::strlen(text));
    if (length == 0) return;
    LineRecord& rec = m_lines[line];
    // Subtracting on the right keeps the test itself from overflowing, and the 32 spare bytes
    // leave room for rounding the capacity up.
    if (length > INT32_MAX - 32 - rec.length) throw std::bad_alloc();
    int newLength = rec.length + length;
    if (newLength > rec.capacity) {
        // Grow geometrically past the 16-byte step so that very long lines build in linear time.
        int cap = BlockCapacity(newLength);
        // A full line of 8192 bytes that gets one more would have a capacity of 8208 by the step
        // alone; here it gets 12288.
        if (rec.capacity > 4096)
            cap = std::max<int64_t>(cap, std::min<int64_t>(INT32_MAX - 16, int64_t(rec.capacity) * 3 / 2));
        // The old text must live until it has been copied, so the new block has an owner of its
        // own before reset() lets the old one go.
        std::unique_ptr<char[]> block(new char[cap]);
        if (rec.length > 0) std::memcpy(block.get(), rec.text.get(), rec.length);
        rec.text.reset(block.release());
        rec.text.get_deleter().inBlock = false;
        rec.capacity = cap;
    }
    std::memcpy(rec.text.get() + rec.length, text, length);
    rec.length = newLength;
}

// The range must be in order and inside the text; only a reversed range on a single line is
// caught, and gives an empty result. The last line gets no line end.
void CCrystalTextBuffer::CopyText(int startLine, int startChar, int endLine, int endChar, std::string& out,
                                  const char* lineEnd) const {
    if (!lineEnd) lineEnd = "\r\n";
    size_t eolLen = std::strlen(lineEnd);
    out.clear();
    if (startLine == endLine) {
        if (endChar > startChar) out.assign(m_lines[startLine].text.get() + startChar, endChar - startChar);
        return;
    }
    // The first and last lines are counted in full, so the total is an upper bound and the appends
    // need no further allocation.
    size_t total = 0;
    for (int l = startLine; l <= endLine; ++l) total += size_t(m_lines[l].length) + eolLen;
    out.reserve(total);
    const LineRecord& first = m_lines[startLine];
    out.append(first.text.get() + startChar, first.length - startChar);
    out.append(lineEnd, eolLen);
    for (int l = startLine + 1; l < endLine; ++l) {
        out.append(m_lines[l].text.get(), m_lines[l].length);
        out.append(lineEnd, eolLen);
    }
    out.append(m_lines[endLine].text.get(), endChar);
}

// ---------------------------------------------------------------------------------------------
// Line flags and bookmarks

int CCrystalTextBuffer::FindLineWithAnyFlag(uint32_t mask) const {
    for (int l = 0; l < QueryLineCount(); ++l)
        if (m_lines[l].flags & mask) return l;
    return -1;
}

int CCrystalTextBuffer::FindLineWithFlag(uint32_t flag) const {
    if (!OneBitSet(flag)) return -1;
    return FindLineWithAnyFlag(flag);
}

void CCrystalTextBuffer::ChangeLineFlag(int line, uint32_t flag, bool on, bool exclusive) {
    if (!OneBitSet(flag)) return;
    // Line -1 stands for the line that carries the flag now. This lets a caller clear a flag
    // without knowing where it is; setting it this way changes nothing.
    if (line == -1) {
        line = FindLineWithFlag(flag);
        if (line == -1) return;
        exclusive = false;
    }
    if (line < 0 || line >= QueryLineCount()) return;
    uint32_t old = m_lines[line].flags;
    uint32_t now = on ? (old | flag) : (old & ~flag);
    if (now == old) return;
    if (exclusive && on) {
        // Takes the flag from the first other line that has it, which is enough while the flag is
        // set exclusively each time. Views hear of that line before the new one.
        int other = FindLineWithFlag(flag);
        if (other >= 0 && other != line) {
            m_lines[other].flags &= ~flag;
            NotifyViews(nullptr, nullptr, CHANGE_SINGLE_LINE | CHANGE_FLAGS_ONLY, other);
        }
    }
    m_lines[line].flags = now;
    NotifyViews(nullptr, nullptr, CHANGE_SINGLE_LINE | CHANGE_FLAGS_ONLY, line);
}

int CCrystalTextBuffer::NextBookmarkedLine(int line) const {
    int n = QueryLineCount();
    if (n == 0) return -1;
    if (line < 0) line = 0;
    int start = line;
    if (line < n && (m_lines[line].flags & LINE_BOOKMARK)) start = line + 1;
    for (int l = start; l < n; ++l)
        if (m_lines[l].flags & LINE_BOOKMARK) return l;
    for (int l = 0; l < n; ++l)
        if (m_lines[l].flags & LINE_BOOKMARK) return l;
    return -1;
}

int CCrystalTextBuffer::PreviousBookmarkedLine(int line) const {
    int n = QueryLineCount();
    if (n == 0) return -1;
    // Mirrors NextBookmarkedLine. A negative line skips the first loop and so finds the last
    // bookmark of the text.
    if (line >= n) line = n - 1;
    int start = line;
    if (line >= 0 && (m_lines[line].flags & LINE_BOOKMARK)) start = line - 1;
    for (int l = start; l >= 0; --l)
        if (m_lines[l].flags & LINE_BOOKMARK) return l;
    for (int l = n - 1; l >= 0; --l)
        if (m_lines[l].flags & LINE_BOOKMARK) return l;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Raw editing

bool CCrystalTextBuffer::RawInsertText(TextBufferView* view, int line, int charIndex, std::string_view text,
                                       int& endLine, int& endChar) {
    if (m_readOnly) return false;
    LineRecord& rec = m_lines[line];
    // The rest of the line is copied out first, because the ExtendLine calls write over it or move
    // the line to another block.
    std::string tail(rec.text.get() + charIndex, rec.length - charIndex);
    rec.length = charIndex;

    // Segments end at CR; one LF or CR after a CR is part of the same break. A lone LF stays.
    // The new lines go into the array in one step, so a paste of many lines stays linear.
    std::vector<LineRecord> added;
    size_t pos = 0;
    bool first = true;
    for (;;) {
        // "a\r\nb\rc" gives the segments "a", "b" and "c", so two lines are added. A text that
        // ends with CR gives a last empty segment, and the tail then starts a line of its own.
        size_t cr = text.find('\r', pos);
        size_t segEnd = cr == std::string_view::npos ? text.size() : cr;
        std::string_view seg = text.substr(pos, segEnd - pos);
        if (first) {
            ExtendLine(line, seg.data(), static_cast<int>(seg.size()));
            first = false;
        } else {
            added.emplace_back();
            SetLineText(added.back(), seg.data(), static_cast<int>(seg.size()));
        }
        if (cr == std::string_view::npos) break;
        pos = cr + 1;
        if (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) ++pos;
    }
    int curLine = line + static_cast<int>(added.size());
    // Inserting may move the line records, so `rec` must not be used from here on.
    m_lines.insert(size_t(line) + 1, added.begin(), added.end());
    endLine = curLine;
    // Measured before the tail is joined on, so that it marks the end of the inserted text and not
    // the end of the line.
    endChar = m_lines[curLine].length;
    ExtendLine(curLine, tail.data(), static_cast<int>(tail.size()));

    InsertionContext context({charIndex, line}, {endChar, endLine});
    NotifyViews(view, &context,
                endLine != line ? (CHANGE_TEXT | CHANGE_LINE_COUNT) : (CHANGE_SINGLE_LINE | CHANGE_TEXT), line);
    if (!m_modified) SetModifiedState(true);
    m_lastChange = {endChar, endLine};
    return true;
}

// The counterpart of RawInsertText for text that is already divided into lines. CR bytes inside
// them stay where they are, which is how undo restores a deletion whose lines held some.
bool CCrystalTextBuffer::RawInsertLines(int line, int charIndex, const std::vector<std::string>& lines, int& endLine,
                                        int& endChar) {
    if (m_readOnly || lines.empty()) return false;
    LineRecord& rec = m_lines[line];
    std::string tail(rec.text.get() + charIndex, rec.length - charIndex);
    rec.length = charIndex;
    ExtendLine(line, lines[0].data(), static_cast<int>(lines[0].size()));
    std::vector<LineRecord> added(lines.size() - 1);
    for (size_t i = 1; i < lines.size(); ++i)
        SetLineText(added[i - 1], lines[i].data(), static_cast<int>(lines[i].size()));
    int curLine = line + static_cast<int>(added.size());
    m_lines.insert(size_t(line) + 1, added.begin(), added.end());
    endLine = curLine;
    endChar = m_lines[curLine].length;
    ExtendLine(curLine, tail.data(), static_cast<int>(tail.size()));
    InsertionContext context({charIndex, line}, {endChar, endLine});
    NotifyViews(nullptr, &context,
                endLine != line ? (CHANGE_TEXT | CHANGE_LINE_COUNT) : (CHANGE_SINGLE_LINE | CHANGE_TEXT), line);
    if (!m_modified) SetModifiedState(true);
    m_lastChange = {endChar, endLine};
    return true;
}

bool CCrystalTextBuffer::RawDeleteText(TextBufferView* view, int startLine, int startChar, int endLine, int endChar) {
    if (m_readOnly) return false;
    unsigned flags;
    if (startLine == endLine) {
        LineRecord& rec = m_lines[startLine];
        // Source and target may overlap, hence memmove. The line only gets shorter, so this works
        // in place even for text inside a shared block.
        std::memmove(rec.text.get() + startChar, rec.text.get() + endChar, rec.length - endChar);
        rec.length -= endChar - startChar;
        flags = CHANGE_SINGLE_LINE | CHANGE_TEXT;
    } else {
        // The remainder of the last line has to be copied before the erase, which destroys that
        // line's record.
        std::string kept(m_lines[endLine].text.get() + endChar, m_lines[endLine].length - endChar);
        m_lines.erase(size_t(startLine) + 1, size_t(endLine) + 1);
        m_lines[startLine].length = startChar;
        ExtendLine(startLine, kept.data(), static_cast<int>(kept.size()));
        flags = CHANGE_TEXT | CHANGE_LINE_COUNT;
    }
    DeletionContext context({startChar, startLine}, {endChar, endLine});
    NotifyViews(view, &context, flags, startLine);
    if (!m_modified) SetModifiedState(true);
    m_lastChange = {startChar, startLine};
    return true;
}

// ---------------------------------------------------------------------------------------------
// Editing with undo

bool CCrystalTextBuffer::InsertTextAt(TextBufferView* view, int line, int charIndex, std::string_view text,
                                      int& endLine, int& endChar, int action) {
    // A long text of many lines (a paste of megabytes) goes in as a run of whole lines: its lines
    // sit in blocks, not one allocation each, and undo and redo exchange the runs without copying.
    if (text.size() >= kRunInsertBytes && !m_readOnly && text.find('\r') != std::string_view::npos)
        return InsertAsLineRun(view, line, charIndex, text, endLine, endChar, action);
    // The raw edit comes first: it supplies the end position for the record, and if it refuses, no
    // undo record is made.
    if (!RawInsertText(view, line, charIndex, text, endLine, endChar)) return false;
    bool opened = false;
    // Inside an open group the record simply joins it. Otherwise this edit becomes a group of its
    // own and is undone alone.
    if (!m_inGroup) {
        OpenUndoGroup(false);
        opened = true;
    }
    RecordUndo(true, {charIndex, line}, {endChar, endLine}, std::string(text), action, nullptr);
    if (opened) CloseUndoGroup(view);
    return true;
}

bool CCrystalTextBuffer::InsertTakenText(TextBufferView* view, int line, int charIndex, std::string&& text,
                                         int& endLine, int& endChar, int action) {
    // Only a long text with line breaks is taken over without a copy. Anything else goes through
    // InsertTextAt, which copies it into the lines and the undo record.
    if (text.size() >= kRunInsertBytes && !m_readOnly && text.find('\r') != std::string::npos)
        return InsertAsLineRun(view, line, charIndex, text, endLine, endChar, action, &text);
    return InsertTextAt(view, line, charIndex, text, endLine, endChar, action);
}

bool CCrystalTextBuffer::InsertAsLineRun(TextBufferView* view, int line, int charIndex, std::string_view text,
                                         int& endLine, int& endChar, int action, std::string* taken) {
    // This view stays usable because the buffer is not touched until ReplaceLines at the end.
    const std::string_view old = QueryLine(line);
    const size_t breaks = size_t(CountCharacter(text, '\r'));
    LineRewrite rewrite;
    // When the new lines outnumber the others, their array has room for all, so that it becomes
    // the buffer's (see SwapLineRun) instead of being moved into a new one.
    const size_t others = size_t(QueryLineCount()) - 1;
    // In a buffer of 100 lines, a paste with 500 breaks reserves 501 + 99 = 600 records, while one
    // with 10 breaks reserves just 11. A CR CR pair is counted twice, so the number may be a
    // little high.
    rewrite.m_lines.reserve(breaks + 1 + (breaks + 1 >= others ? others : 0));
    // The text is kept as it is (or copied into a block of its own at once); the lines between
    // its first and its last stay there where they are, as a loaded file's lines do. The first
    // and the last are joined with the two parts of the line the text goes into.
    char* block = nullptr;
    if (taken) {
        // The searches below still read through `text`, so the bytes must stay at their address
        // when the string changes hands.
        block = rewrite.m_blocks.Keep(std::move(*taken));
    } else {
        block = rewrite.m_blocks.TakeOwnBlock(text.size() + 1);
        std::memcpy(block, text.data(), text.size());
    }
    // The same line breaks as RawInsertText: a CR, with one LF or CR right after it.
    const auto next = [&text](size_t cr) {
        size_t pos = cr + 1;
        if (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) ++pos;
        return pos;
    };
    rewrite.Append(old.substr(0, size_t(charIndex)));
    size_t cr = text.find('\r');
    rewrite.Append(text.substr(0, cr));
    size_t pos = text.size();
    if (cr != std::string_view::npos) {
        rewrite.EndLine();
        pos = next(cr);
        for (cr = text.find('\r', pos); cr != std::string_view::npos; cr = text.find('\r', pos)) {
            // In "a\r\nbb\rc" the first break ends at offset 3 and the next CR is at 5, so this
            // line is the two bytes at block + 3. The final "c" is joined with the old line's
            // tail.
            rewrite.AddLineInPlace(block + pos, cr - pos);
            pos = next(cr);
        }
        rewrite.Append(text.substr(pos));
    }
    // Taken before the tail is appended, as in RawInsertText, so it is the end of the pasted text.
    // ReplaceLines closes this last line itself.
    const TextPos end{int(rewrite.CurrentLength()), line + int(rewrite.EndedLines())};
    rewrite.Append(old.substr(size_t(charIndex)));
    if (!ReplaceLines(view, line, line, std::move(rewrite), {charIndex, line}, end, action)) return false;
    endLine = end.y;
    endChar = end.x;
    return true;
}

bool CCrystalTextBuffer::DeleteTextRange(TextBufferView* view, int startLine, int startChar, int endLine, int endChar,
                                         int action) {
    if (m_readOnly) return false;
    std::string text;
    CopyText(startLine, startChar, endLine, endChar, text);
    // Lines that hold CR bytes of their own would split differently when the CR LF join is
    // inserted again; keep them exactly.
    std::unique_ptr<std::vector<std::string>> lines;
    // A range within one line shows its own CR bytes in `text`. Over several lines the text also
    // holds the CR of each join, so the lines themselves must be searched.
    if (startLine != endLine || text.find('\r') != std::string::npos) {
        bool hasCr = false;
        for (int l = startLine; l <= endLine && !hasCr; ++l)
            hasCr = std::memchr(m_lines[l].text.get(), '\r', m_lines[l].length) != nullptr;
        if (hasCr) {
            lines = std::make_unique<std::vector<std::string>>();
            for (int l = startLine; l <= endLine; ++l) {
                int from = l == startLine ? startChar : 0;
                int to = l == endLine ? endChar : m_lines[l].length;
                lines->emplace_back(m_lines[l].text.get() + from, to - from);
            }
        }
    }
    if (!RawDeleteText(view, startLine, startChar, endLine, endChar)) return false;
    bool opened = false;
    if (!m_inGroup) {
        OpenUndoGroup(false);
        opened = true;
    }
    // Both forms are recorded. Undo prefers `lines` when present, while the text also goes to the
    // view after the edit.
    RecordUndo(false, {startChar, startLine}, {endChar, endLine}, std::move(text), action, std::move(lines));
    if (opened) CloseUndoGroup(view);
    return true;
}

// Replaces a range by text of exactly the same shape, so bytes change places and no line is
// resized. Every check comes before the first change: when it returns false, buffer and caller's
// text are as they were.
bool CCrystalTextBuffer::OverwriteTextRange(TextBufferView* view, TextPos start, TextPos end, std::string& text,
                                            int action) {
    if (m_readOnly || start.y < 0 || end.y >= QueryLineCount() || end.y < start.y) return false;
    if (start.x < 0 || start.x > m_lines[start.y].length || end.x < 0 || end.x > m_lines[end.y].length) return false;
    if (start.y == end.y && end.x < start.x) return false;
    // The shape: each line's part as long as before, CR LF between them, and no CR inside a line
    // (the text's CR bytes all stand between the lines when there are as many as line ends).
    if (CountCharacter(text, '\r') != end.y - start.y) return false;
    size_t at = 0;
    for (int l = start.y; l <= end.y; ++l) {
        const LineRecord& rec = m_lines[l];
        const int from = l == start.y ? start.x : 0;
        const int to = l == end.y ? end.x : rec.length;
        const size_t n = size_t(to - from);
        // The size test also keeps `at` within the text, so the substr below cannot throw.
        if (at + n > text.size() || std::memchr(rec.text.get() + from, '\r', n)) return false;
        at += n;
        if (l < end.y) {
            if (std::string_view(text).substr(at, 2) != "\r\n") return false;
            at += 2;
        }
    }
    // For two lines of two bytes each and "AB\r\nCD", `at` goes from 2 to 4 to 6, the size of the
    // text. Anything left over means the shape differs.
    if (at != text.size()) return false;
    std::string bytes;
    bytes.swap(text);
    // Afterwards `bytes` holds the old text. Because the same swap also reverses itself, one
    // record serves undo and redo without a second copy.
    SwapRangeBytes(view, start, end, bytes);
    bool opened = false;
    if (!m_inGroup) {
        OpenUndoGroup(false);
        opened = true;
    }
    RecordUndo(false, start, end, std::move(bytes), action, nullptr);
    // RecordUndo has just put this edit's record at the back, so that is the one to mark.
    m_undo.back().flags |= UNDO_OVERWRITE;
    if (opened) CloseUndoGroup(view);
    return true;
}

void CCrystalTextBuffer::SwapRangeBytes(TextBufferView* view, TextPos start, TextPos end, std::string& bytes) {
    size_t at = 0;
    bool oneCell = true;
    for (int l = start.y; l <= end.y; ++l) {
        LineRecord& rec = m_lines[l];
        const int from = l == start.y ? start.x : 0;
        const int to = l == end.y ? end.x : rec.length;
        // SwapBytes must stand before the &&. The other way round, the first line with a tab or a
        // non-ASCII byte would keep the later lines from being swapped.
        oneCell = SwapBytes(rec.text.get() + from, bytes.data() + at, size_t(to - from)) && oneCell;
        // The 2 steps over the CR LF between lines, which stays in `bytes` untouched.
        at += size_t(to - from) + 2;
    }
    // A case change of ASCII text, and its undo, leave every line as wide as it was.
    const unsigned cells = oneCell ? CHANGE_SAME_CELLS : 0;
    // No context is passed because no position moves: each line keeps its length in bytes.
    NotifyViews(view, nullptr, (start.y == end.y ? (CHANGE_SINGLE_LINE | CHANGE_TEXT) : CHANGE_TEXT) | cells, start.y);
    if (!m_modified) SetModifiedState(true);
    m_lastChange = end;
}

// ---------------------------------------------------------------------------------------------
// Runs of whole lines

void CCrystalTextBuffer::LineRewrite::Reserve(size_t bytes, size_t lines) {
    // One byte more per line covers empty lines, for which EndLine takes a byte.
    m_blocks.ExpectBytes(bytes + lines);
    m_lines.reserve(lines);
}

void CCrystalTextBuffer::LineRewrite::Append(std::string_view bytes) {
    if (bytes.empty()) return;
    // m_currentLength stays within the limit, so the subtraction cannot wrap around.
    if (bytes.size() > size_t(INT32_MAX - 64) - m_currentLength) throw std::length_error("line too long");
    m_current = m_current ? m_blocks.Grow(m_current, m_currentLength, bytes.size()) : m_blocks.Take(bytes.size());
    std::memcpy(m_current + m_currentLength, bytes.data(), bytes.size());
    m_currentLength += bytes.size();
}

void CCrystalTextBuffer::LineRewrite::EndLine() {
    // An empty line still points at a byte of a block: its text is never null.
    if (!m_current) m_current = m_blocks.Take(1);
    LineRecord rec;
    rec.text.reset(m_current);
    rec.text.get_deleter().inBlock = true;
    rec.length = int(m_currentLength);
    // No spare room is claimed, for the same reason as in InPlaceLine.
    rec.capacity = rec.length;
    m_lines.push_back(std::move(rec));
    m_current = nullptr;
    m_currentLength = 0;
}

void CCrystalTextBuffer::LineRewrite::AddLineInPlace(char* text, size_t length) {
    m_lines.push_back(InPlaceLine(text, length));
}

// Exchanges `count` lines of the buffer from `first` with those in `other`, and sets `count` to
// the number now in the buffer. When 3 lines give way to 5, `other` ends up with the 3 and count
// is 5, so the same call again restores the old state. That is what undo and redo do.
void CCrystalTextBuffer::SwapLineRun(int first, int& count, LineRun& other, TextPos caret) {
    const int oldCount = count;
    const int newCount = int(other.size());
    if (oldCount == newCount) {
        // With equal counts the records change places one by one, and no line after the run has to
        // move.
        for (int i = 0; i < oldCount; ++i) std::swap(m_lines[size_t(first + i)], other[size_t(i)]);
    } else if (!m_lines.ReplaceWithStorage(size_t(first), size_t(oldCount), other)) {
        LineRun out;
        out.reserve(size_t(oldCount));
        // The slower way, used when the array declines to take over the storage of `other`: the
        // old lines are moved out, the new ones in, and `other` receives the old.
        for (int i = 0; i < oldCount; ++i) out.push_back(std::move(m_lines[size_t(first + i)]));
        m_lines.erase(size_t(first), size_t(first + oldCount));
        m_lines.insert(size_t(first), other.begin(), other.end());
        other.swap(out);
    }
    count = newCount;
    LineRunContext context(first, oldCount, newCount);
    NotifyViews(nullptr, &context,
                oldCount == 1 && newCount == 1 ? (CHANGE_SINGLE_LINE | CHANGE_TEXT)
                                               : (CHANGE_TEXT | (oldCount != newCount ? CHANGE_LINE_COUNT : 0)),
                first);
    if (!m_modified) SetModifiedState(true);
    m_lastChange = caret;
}

bool CCrystalTextBuffer::ReplaceLines(TextBufferView* view, int first, int last, LineRewrite&& rewrite,
                                      TextPos undoCaret, TextPos redoCaret, int action) {
    if (m_readOnly || first < 0 || last < first || last >= QueryLineCount()) return false;
    // Closes the line still being built, so the run has at least one line and the buffer cannot
    // end up without any. Callers must leave their last line open, or an extra empty one appears.
    rewrite.EndLine();
    auto run = std::make_unique<LineRun>(std::move(rewrite.m_lines));
    // The buffer takes the blocks over because the new lines point into them, both while they are
    // in the text and while they wait in the undo history.
    m_lineBlocks.Adopt(std::move(rewrite.m_blocks));
    // Bookmarks stay on the line of the same place.
    for (size_t i = 0; i < run->size() && int(i) <= last - first; ++i)
        (*run)[i].flags = m_lines[size_t(first) + i].flags;
    int count = last - first + 1;
    SwapLineRun(first, count, *run, redoCaret);
    bool opened = false;
    if (!m_inGroup) {
        OpenUndoGroup(false);
        opened = true;
    }
    // The carets are stored as start and end, with no text. The run now holds the replaced lines,
    // and the record gets it together with its place below.
    RecordUndo(false, undoCaret, redoCaret, std::string(), action, nullptr);
    UndoRecord& rec = m_undo.back();
    rec.flags |= UNDO_LINES;
    rec.run = std::move(run);
    rec.runFirst = first;
    rec.runCount = count;
    if (opened) CloseUndoGroup(view);
    return true;
}

void CCrystalTextBuffer::OpenUndoGroup(bool merge) {
    m_inGroup = true;
    m_groupRecorded = false;
    // When merging, the next record does not start a group and is undone together with the one
    // before it. At position 0 there is none to join, so a new group starts anyway.
    m_groupStartPending = !(merge && m_undoPos > 0);
}

void CCrystalTextBuffer::CloseUndoGroup(TextBufferView* view) {
    // Only a group that recorded an edit hands it on: an empty group (a drag that moved
    // nothing) must not replay an older edit's follow-up (automatic indentation).
    if (view && m_undoPos > 0 && m_groupRecorded) {
        // The view may edit in AfterEditAction while m_inGroup is still set. Such edits open no
        // group by themselves, and the pending start puts them in a group after this one, to be
        // undone separately.
        m_groupStartPending = true;
        const UndoRecord& last = m_undo[m_undoPos - 1];
        view->AfterEditAction(last.action, last.text);
    }
    m_inGroup = false;
    m_groupRecorded = false;
}

void CCrystalTextBuffer::RecordUndo(bool insertion, TextPos start, TextPos end, std::string text, int action,
                                    std::unique_ptr<std::vector<std::string>> lines) {
    // Drop the redo tail. When the saved text lay in it, it can no longer be reached.
    if (m_undoPos < static_cast<int>(m_undo.size())) {
        // If the text was saved at position 5 and undone to 3, a new edit means that position 5
        // will stand for a different text.
        if (m_savedPos > m_undoPos) m_savedPos = -1;
        m_undo.erase(m_undo.begin() + m_undoPos, m_undo.end());
        // The newest group began in the dropped tail, so walk back to the start of the last group
        // that remains.
        if (m_newestGroupStart >= m_undo.size()) {
            m_newestGroupStart = m_undo.empty() ? 0 : m_undo.size() - 1;
            while (m_newestGroupStart > 0 && !(m_undo[m_newestGroupStart].flags & UNDO_BEGINGROUP))
                --m_newestGroupStart;
        }
    }
    bool startsGroup = m_groupStartPending || m_undo.empty();

    // Keep the history within the limit by dropping the oldest whole group. The group still
    // being built is never dropped: it may outgrow the limit until it is closed. While it is all
    // that is left, nothing is looked for (a block edit of many lines stays linear).
    bool onlyGroupBeingBuilt = !startsGroup && m_newestGroupStart == 0;
    if (static_cast<int>(m_undo.size()) >= m_undoLimit && !onlyGroupBeingBuilt) {
        size_t next = 1;
        while (next < m_undo.size() && !(m_undo[next].flags & UNDO_BEGINGROUP)) ++next;
        // If there is no second group, the whole history is one group. It may go only when the new
        // record starts another; otherwise it is the group still being built.
        if (next < m_undo.size() || startsGroup) {
            int dropped = static_cast<int>(next);
            m_undo.erase(m_undo.begin(), m_undo.begin() + dropped);
            // Every stored position shifts with the records. With groups starting at 0, 3 and 7
            // and m_undoPos at 10, three records go, m_undoPos becomes 7 and the newest group
            // starts at 4.
            m_undoPos -= dropped;
            if (m_savedPos >= 0) {
                m_savedPos -= dropped;
                // The saved state lay among the dropped records and can no longer be reached. A
                // state right at the cut becomes position 0 and can.
                if (m_savedPos < 0) m_savedPos = -1;
            }
            m_newestGroupStart = m_newestGroupStart >= next ? m_newestGroupStart - next : 0;
            if (m_undo.empty()) startsGroup = true;
        }
    }

    UndoRecord rec;
    rec.flags = insertion ? UNDO_INSERT : 0;
    if (startsGroup) rec.flags |= UNDO_BEGINGROUP;
    // Used up by this record, so the following ones join its group until a new start is pending.
    m_groupStartPending = false;
    rec.start = start;
    rec.end = end;
    rec.action = action;
    rec.text = std::move(text);
    rec.lines = std::move(lines);
    m_undo.push_back(std::move(rec));
    m_groupRecorded = true;
    if (startsGroup) m_newestGroupStart = m_undo.size() - 1;
    m_undoPos = static_cast<int>(m_undo.size());
}

void CCrystalTextBuffer::UpdateModifiedAfterHistoryMove() {
    // The raw edits of an undo or redo mark the text modified; this takes the mark back when the
    // history stands at the saved position. A saved position of -1 matches nothing.
    bool atSaved = m_savedPos >= 0 && m_undoPos == m_savedPos;
    if (m_modified && atSaved)
        SetModifiedState(false);
    else if (!m_modified && !atSaved)
        SetModifiedState(true);
}

bool CCrystalTextBuffer::UndoLastGroup(TextPos& caret) {
    if (m_readOnly || m_undoPos <= 0) return false;
    for (;;) {
        // m_undoPos counts the applied records, so the one to take back lies just before it. Going
        // backwards matters: each record's positions fit the text as it was right after that edit.
        --m_undoPos;
        UndoRecord& rec = m_undo[m_undoPos];
        int el = 0, ec = 0;
        if (rec.flags & UNDO_LINES) {
            // runCount is passed by reference and the run is exchanged, which leaves the record
            // ready for redo.
            SwapLineRun(rec.runFirst, rec.runCount, *rec.run, rec.start);
            caret = rec.start;
        } else if (rec.flags & UNDO_OVERWRITE) {
            SwapRangeBytes(nullptr, rec.start, rec.end, rec.text);
            caret = rec.end;
        } else if (rec.flags & UNDO_INSERT) {
            RawDeleteText(nullptr, rec.start.y, rec.start.x, rec.end.y, rec.end.x);
            caret = rec.start;
        } else {
            // Lines with CR bytes of their own are put back exactly as kept; inserting the joined
            // text would divide them anew at each CR.
            if (rec.lines)
                RawInsertLines(rec.start.y, rec.start.x, *rec.lines, el, ec);
            else
                RawInsertText(nullptr, rec.start.y, rec.start.x, rec.text, el, ec);
            caret = rec.end;
        }
        if ((rec.flags & UNDO_BEGINGROUP) || m_undoPos == 0) break;
    }
    UpdateModifiedAfterHistoryMove();
    return true;
}

bool CCrystalTextBuffer::RedoNextGroup(TextPos& caret) {
    if (m_readOnly || m_undoPos >= static_cast<int>(m_undo.size())) return false;
    for (;;) {
        UndoRecord& rec = m_undo[m_undoPos];
        int el = 0, ec = 0;
        if (rec.flags & UNDO_LINES) {
            SwapLineRun(rec.runFirst, rec.runCount, *rec.run, rec.end);
            caret = rec.end;
        } else if (rec.flags & UNDO_OVERWRITE) {
            SwapRangeBytes(nullptr, rec.start, rec.end, rec.text);
            caret = rec.end;
        } else if (rec.flags & UNDO_INSERT) {
            RawInsertText(nullptr, rec.start.y, rec.start.x, rec.text, el, ec);
            caret = rec.end;
        } else {
            RawDeleteText(nullptr, rec.start.y, rec.start.x, rec.end.y, rec.end.x);
            caret = rec.start;
        }
        ++m_undoPos;
        // Stops in front of the next group's first record, so a redo covers the same records as
        // the undo did.
        if (m_undoPos >= static_cast<int>(m_undo.size()) || (m_undo[m_undoPos].flags & UNDO_BEGINGROUP)) break;
    }
    UpdateModifiedAfterHistoryMove();
    return true;
}

bool CCrystalTextBuffer::GetUndoActionText(int action, std::string& out) const {
    static constexpr unsigned ids[] = {8619, 8620, 8621, 8622, 8624, 8625, 8626, 8627, 8628, 8623,
                                       8629, 8630, 8631, 8632, 8633, 8634, 8635, 8636, 8637, 8638};
    // The action is the index into the table, whose numbers are not in sequence. Anything outside
    // 1 to 19 gets the general entry 0.
    unsigned id = (action >= 1 && action <= 19) ? ids[action] : ids[0];
    out = LoadResourceText(id);
    return !out.empty();
}

bool CCrystalTextBuffer::DescribeUndo(std::string& out) const {
    out.clear();
    if (m_undoPos <= 0) return false;
    // The group is named after its first record, so walk back to it. DescribeRedo needs no walk,
    // since m_undoPos already stands at the start of a group, and both show the same name.
    int i = m_undoPos - 1;
    while (i > 0 && !(m_undo[i].flags & UNDO_BEGINGROUP)) --i;
    if (!GetUndoActionText(m_undo[i].action, out)) {
        out.clear();
        return false;
    }
    return true;
}

bool CCrystalTextBuffer::DescribeRedo(std::string& out) const {
    out.clear();
    if (m_undoPos >= static_cast<int>(m_undo.size())) return false;
    if (!GetUndoActionText(m_undo[m_undoPos].action, out)) {
        out.clear();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Views

void CCrystalTextBuffer::AttachView(TextBufferView* view) { m_views.push_back(view); }

void CCrystalTextBuffer::DetachView(TextBufferView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it != m_views.end()) m_views.erase(it);
}

void CCrystalTextBuffer::NotifyViews(TextBufferView* source, const BufferChangeContext* context, unsigned flags,
                                     int line) {
    if (m_views.empty()) return;
    // A view may detach itself while it is told; walk a copy.
    std::vector<TextBufferView*> views = m_views;
    for (TextBufferView* v : views) v->OnBufferChanged(source, context, flags, line);
}

const SourceTypeEntry* CCrystalTextBuffer::ApplySourceTypeToViews(const std::string& path) {
    if (!m_sourceTypes) return nullptr;
    // The row is null when no pattern matches. The views are told all the same, and each decides
    // what that means for it.
    const SourceTypeEntry* row = m_sourceTypes->FindSourceTypeForExtension(ExtensionOfPath(path));
    std::vector<TextBufferView*> views = m_views;
    for (TextBufferView* v : views) v->SelectSourceType(row);
    return row;
}

}  // namespace orv
