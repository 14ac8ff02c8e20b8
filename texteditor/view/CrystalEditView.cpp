// Editing commands of the source view model: typing, paste, cut, clear, Backspace, word deletes,
// Tab and Shift+Tab, overwrite mode, undo and redo, go to last change and the case commands.
#include "texteditor/view/CrystalEditView.h"

#include <glib.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/ResourceText.h"
#include "texteditor/view/TextColumns.h"

namespace orv {

namespace {

// These helpers do not depend on the process locale: bytes above 127 fail every test and come back
// unchanged from both case functions.
bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsAsciiLetter(unsigned char c) { return IsAsciiLower(c) || IsAsciiUpper(c); }
char AsciiUpper(unsigned char c) { return IsAsciiLower(c) ? char(c - 32) : char(c); }
char AsciiLower(unsigned char c) { return IsAsciiUpper(c) ? char(c + 32) : char(c); }

// Upper- and lower-case tables of the code-page buffer encoding (CP1250): each byte mapped by
// its character's simple case mapping when the mapped character has a byte there too.
struct SingleByteCaseTables {
    std::array<unsigned char, 256> upper{}, lower{};
    SingleByteCaseTables() {
        // Code point 0 marks a byte that has no character; byte 0 is the one entry where 0 is a
        // real value.
        std::array<uint32_t, 256> codePoint{};
        for (int b = 0; b < 256; ++b) codePoint[size_t(b)] = b < 128 ? uint32_t(b) : 0;
        iconv_t cd = iconv_open("UTF-32LE", "CP1250");
        // Without a converter the upper half stays marked as undefined and maps to itself, while
        // ASCII letters still change case.
        if (cd != iconv_t(-1)) {
            for (int b = 128; b < 256; ++b) {
                char in = char(b);
                unsigned char out[4] = {};
                char* src = &in;
                char* dst = reinterpret_cast<char*>(out);
                size_t srcLeft = 1, dstLeft = 4;
                // Resets the converter, so that a byte it rejected cannot affect the next one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // Only a whole four-byte unit counts. The fourth byte is not read, since code
                // points end at 0x10FFFF and fit in three.
                if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && dstLeft == 0)
                    codePoint[size_t(b)] = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16;
            }
            iconv_close(cd);
        }
        auto byteOf = [&](uint32_t cp) -> int {
            for (int b = 0; b < 256; ++b)
                if (codePoint[size_t(b)] == cp && (cp != 0 || b == 0)) return b;
            // The other case may lie outside the code page: the micro sign (0xB5) has a Greek
            // capital that has no byte here, so it keeps its own value.
            return -1;
        };
        for (int b = 0; b < 256; ++b) {
            // Every byte starts as its own mapping, so the steps below only have to store what
            // differs. Byte 0xB3 (ł), for example, gets 0xA3 (Ł) as its upper case.
            upper[size_t(b)] = lower[size_t(b)] = static_cast<unsigned char>(b);
            uint32_t cp = codePoint[size_t(b)];
            if (b >= 128 && cp == 0) continue;
            int u = byteOf(g_unichar_toupper(cp)), l = byteOf(g_unichar_tolower(cp));
            if (u >= 0) upper[size_t(b)] = static_cast<unsigned char>(u);
            if (l >= 0) lower[size_t(b)] = static_cast<unsigned char>(l);
        }
    }
};

// How many bytes from `p` on are ASCII (below 0x80).
size_t AsciiRunLength(const char* p, size_t n) {
    size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        // The mask has one bit per byte, the lowest for the first byte, so the count of trailing
        // zeros is the offset of the first high byte: mask 0x0008 gives i + 3.
        if (high != 0) return i + size_t(__builtin_ctz(unsigned(high)));
    }
#endif
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
}

// Maps the case of `n` ASCII bytes from `p` into `o`: the letters of the one case flip bit 0x20.
void MapAsciiCase(const char* p, size_t n, char* o, bool upper) {
    const char from = upper ? 'a' : 'A';
    // Each byte or block is read before its place is written, so `o` may be `p` itself, as
    // MapCaseInPlace passes it.
    size_t i = 0;
#ifdef __SSE2__
    // ASCII bytes are positive as signed bytes, so the signed compares bound the letter range.
    const __m128i below = _mm_set1_epi8(char(from - 1)), above = _mm_set1_epi8(char(from + 26));
    const __m128i bit = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(c, below), _mm_cmplt_epi8(c, above));
        // `letter` is 0xFF where the byte is in range and 0 elsewhere, which leaves 0x20 or 0 to
        // flip: 'a' (0x61) becomes 'A' (0x41), and '1' stays.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_xor_si128(c, _mm_and_si128(letter, bit)));
    }
#endif
    // Takes the last bytes, fewer than 16, or the whole text where SSE2 is not built in.
    for (; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        o[i] = char(b >= static_cast<unsigned char>(from) && b < static_cast<unsigned char>(from + 26) ? b ^ 0x20 : b);
    }
}

// Lower or Upper case of `text` in its own bytes: all of a code-page text, a UTF-8 text up to its
// first byte above ASCII (the case of what follows may change its length). Says how many bytes
// are done.
size_t MapCaseInPlace(std::string& text, bool upper, bool singleByte) {
    if (singleByte) {
        // Built at the first use and kept, since filling the tables costs an iconv call per high
        // byte and many searches.
        static const SingleByteCaseTables tables;
        const auto& table = upper ? tables.upper : tables.lower;
        for (char& c : text) c = char(table[static_cast<unsigned char>(c)]);
        return text.size();
    }
    // A result below the text's size tells TakeChangedCase where the Unicode mapping has to go on.
    const size_t ascii = AsciiRunLength(text.data(), text.size());
    MapAsciiCase(text.data(), ascii, text.data(), upper);
    return ascii;
}

// Lower or Upper case of UTF-8 text into a new string.
std::string MapUnicodeCase(std::string_view text, bool upper) {
    std::string out;
    // The extra eighth is only headroom for characters that grow; the string still expands if it
    // is not enough.
    out.reserve(text.size() + text.size() / 8);
    const char* p = text.data();
    int length = int(text.size());
    for (int i = 0; i < length;) {
        auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x80) {
            // A run of ASCII bytes in one go.
            const size_t run = AsciiRunLength(p + i, size_t(length - i));
            const size_t at = out.size();
            out.resize(at + run);
            MapAsciiCase(p + i, run, out.data() + at, upper);
            i += int(run);
            continue;
        }
        int n = CharLengthAt(p, length, i, false);
        if (n == 1) {
            out += char(c);  // a lone invalid byte stays as it is
        } else {
            uint32_t cp = CodePointAt(p, length, i, false);
            AppendUtf8(out, upper ? g_unichar_toupper(cp) : g_unichar_tolower(cp));
        }
        i += n;
    }
    return out;
}

}  // namespace

std::string ChangeTextCase(std::string_view text, TextCase mode, bool singleByte) {
    return TakeChangedCase(std::string(text), mode, singleByte);
}

// Lower and Upper change what they can in the string's own bytes and append the rest newly built.
// The other modes touch ASCII letters only, so they keep the length of the text in either
// encoding.
std::string TakeChangedCase(std::string text, TextCase mode, bool singleByte) {
    if (mode == TextCase::Lower || mode == TextCase::Upper) {
        const bool upper = mode == TextCase::Upper;
        const size_t done = MapCaseInPlace(text, upper, singleByte);
        // Not reached for code-page text, where MapCaseInPlace reports every byte as done.
        if (done < text.size()) {
            std::string rest = MapUnicodeCase(std::string_view(text).substr(done), upper);
            text.resize(done);
            text += rest;
        }
        return text;
    }
    // The start of the text counts as the start of a word and of a sentence, even when a selection
    // begins inside a word: "orld" becomes "Orld".
    bool capitalize = true;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        switch (mode) {
        // AsciiLower leaves anything but a capital alone, so this branch also serves digits,
        // punctuation and bytes above 127.
        case TextCase::Toggle: text[i] = IsAsciiLower(c) ? AsciiUpper(c) : AsciiLower(c); break;
        case TextCase::Title:
            if (IsAsciiSpace(c)) {
                capitalize = true;
            } else if (IsAsciiLetter(c)) {
                text[i] = capitalize ? AsciiUpper(c) : AsciiLower(c);
                capitalize = false;
            }
            break;
        case TextCase::Sentence:
            if (IsAsciiSpace(c)) break;
            if (c == '.') {
                // A dot before a digit does not end a sentence, nor is a dot at the very end
                // looked past: "v1.5 is out. new" becomes "V1.5 is out. New".
                if (i + 1 < text.size() && !(text[i + 1] >= '0' && text[i + 1] <= '9')) capitalize = true;
            } else if (IsAsciiLetter(c)) {
                text[i] = capitalize ? AsciiUpper(c) : AsciiLower(c);
                capitalize = false;
            }
            break;
        default: break;
        }
    }
    return text;
}

CCrystalEditView::CCrystalEditView(TextViewOwner* owner, TextClipboard* clipboard)
    : CCrystalTextView(owner, clipboard) {}

void CCrystalEditView::SetAbbreviationSource(HREGKEY root, std::string keyPath) {
    m_abbrevRoot = root;
    m_abbrevKeyPath = std::move(keyPath);
}

bool CCrystalEditView::ApplySourceTypeSettings(SourceTypeEntry* row) {
    // A null row leaves the editing flags and abbreviations as they are, but the base class is
    // still called.
    if (row) {
        insertTabs = (row->flags & SRC_INSERT_TABS) != 0;
        // The member has the opposite sense of the flag: without the flag, Backspace at the start
        // of a line does not join it to the line above.
        noJoinAtLineStart = (row->flags & SRC_BACKSPACE_JOINS_LINES) == 0;
        autoIndent = (row->flags & SRC_AUTO_INDENT) != 0;
        LoadAbbreviations(*row);
    }
    return CCrystalTextView::ApplySourceTypeSettings(row);
}

void CCrystalEditView::ClearViewState() {
    overwriteMode = false;
    CCrystalTextView::ClearViewState();
}

// --- helpers -----------------------------------------------------------------------------------

void CCrystalEditView::SettleAt(TextPos pos) {
    // The selection is empty after this, so a caller that still needs its ends must read them with
    // QuerySelection first.
    SetAnchor(pos);
    SetSelectionRange(pos, pos);
    MoveCaretTo(pos);
    EnsurePositionVisible(pos);
}

std::string CCrystalEditView::IndentUnit(int charIndex) const {
    if (insertTabs) return "\t";
    int t = QueryTabSize();
    // Fills up to the next multiple of the tab size: with size 4, index 6 gives two spaces and
    // index 8 gives four. The tab size must not be 0.
    return std::string(size_t(t - charIndex % t), ' ');
}

bool CCrystalEditView::NextCharRange(TextPos pos, TextPos& end) const {
    int length = QueryLineLength(pos.y);
    // At the end of a line the "character" is the line break, so the range runs to the start of
    // the next line. At the end of the text there is none, and `end` is left untouched.
    if (pos.x >= length) {
        if (pos.y >= QueryLineCount() - 1) return false;
        end = {0, pos.y + 1};
        return true;
    }
    end = {pos.x + CharLengthAt(QueryLineText(pos.y), length, pos.x, IsSingleByteText()), pos.y};
    return true;
}

TextPos CCrystalEditView::WordStartBeforeCaret() const {
    // Going back by single bytes is enough, because IsIdentChar takes every byte above 127 as a
    // letter and so crosses a UTF-8 character whole. With no word before the caret the result is
    // the caret itself.
    const char* text = QueryLineText(m_caret.y);
    int x = m_caret.x;
    while (text && x > 0 && IsIdentChar(static_cast<unsigned char>(text[x - 1]))) --x;
    return {x, m_caret.y};
}

bool CCrystalEditView::BackspaceAtCaret(int action) {
    // The caller has already asked CanEdit and dealt with a selection; any selection left would be
    // dropped by SettleAt. `action` is the undo code under which the deletion is recorded.
    ClampCaretState();
    TextPos old = m_caret, pos = m_caret;
    if (pos.x > 0)
        pos.x = PreviousCharStart(QueryLineText(pos.y), QueryLineLength(pos.y), pos.x, IsSingleByteText());
    else if (pos.y > 0 && !noJoinAtLineStart)
        pos = {QueryLineLength(pos.y - 1), pos.y - 1};
    // The caret leaves the range before the text goes; `old` keeps the end of the range for the
    // deletion.
    SettleAt(pos);
    // Nothing was before the caret to delete: it stands at the start of the text, or at the start
    // of a line that may not be joined.
    if (pos == old) return false;
    m_buffer->DeleteTextRange(this, pos.y, pos.x, old.y, old.x, action);
    return true;
}

// --- typing ------------------------------------------------------------------------------------

void CCrystalEditView::OnChar(uint32_t codePoint) {
    if (!m_buffer) return;
    ClampCaretState();
    if (codePoint == '\r') {
        // In overwrite mode Enter only steps to the next line. That changes no text, so it comes
        // before the CanEdit test; on the last line Enter inserts a line break as usual.
        if (overwriteMode && m_caret.y < QueryLineCount() - 1) {
            SettleAt({0, m_caret.y + 1});
            return;
        }
        if (!CanEdit()) return;
    } else if (codePoint < 32 || !CanEdit()) {
        return;
    }
    std::string text;
    if (codePoint == '\r') {
        text = "\r\n";
    } else {
        // Surrogates and values above 0x10FFFF are not characters and have no valid UTF-8 form.
        if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return;
        AppendUtf8(text, codePoint);
        if (IsSingleByteText()) {
            // The code page's byte of the character; one that has none is not typed.
            text = ClipboardTextToBuffer(text);
            // Two signs of a failed conversion are tested: a result that is not one byte long, and
            // an ASCII byte coming back for a character beyond ASCII.
            if (text.size() != 1 || (codePoint >= 128 && static_cast<unsigned char>(text[0]) < 128)) return;
        }
    }
    // A typed character joins the step before it; a space or a line break starts a new one.
    m_buffer->OpenUndoGroup(codePoint != ' ' && codePoint != '\r');
    TextPos pos = m_caret;
    if (HasSelection()) {
        TextPos s, e;
        QuerySelection(s, e);
        m_buffer->DeleteTextRange(this, s.y, s.x, e.y, e.x, UNDO_TYPING);
        // The caret may have stood at the far end of the selection, a position that went with the
        // text, so the insertion goes to the start.
        pos = s;
    } else if (overwriteMode && codePoint != '\r') {
        TextPos next;
        // At the end of a line nothing is deleted: typing there lengthens the line and does not
        // swallow its line break.
        if (pos.x < QueryLineLength(pos.y) && NextCharRange(pos, next))
            m_buffer->DeleteTextRange(this, pos.y, pos.x, next.y, next.x, UNDO_TYPING);
    }
    int el = 0, ec = 0;
    m_buffer->InsertTextAt(this, pos.y, pos.x, text, el, ec, UNDO_TYPING);
    SettleAt({ec, el});
    // No path returns between OpenUndoGroup and this call; an early exit added in between would
    // leave the group open.
    m_buffer->CloseUndoGroup(this);
}

// --- paste, cut, delete ------------------------------------------------------------------------

void CCrystalEditView::PasteText(std::string text) {
    if (!CanEdit()) return;
    // An empty argument asks for the clipboard's text; if that gives nothing either, no undo group
    // is opened and the selection stays.
    if (text.empty() && (!PasteTextFromClipboard(text) || text.empty())) return;
    ClampCaretState();
    m_buffer->OpenUndoGroup(false);
    TextPos pos = m_caret;
    if (HasSelection()) {
        TextPos s, e;
        QuerySelection(s, e);
        m_buffer->DeleteTextRange(this, s.y, s.x, e.y, e.x, UNDO_PASTE);
        pos = s;
    }
    int el = 0, ec = 0;
    // The text is moved into the buffer, so `text` must not be read after this; `el` and `ec`
    // receive the line and index where the inserted text ends.
    m_buffer->InsertTakenText(this, pos.y, pos.x, std::move(text), el, ec, UNDO_PASTE);
    SettleAt({ec, el});
    m_buffer->CloseUndoGroup(this);
}

std::string CCrystalEditView::QueryEditableSelection() const {
    std::string text;
    // The empty result stands both for text that cannot be edited and for no selection.
    if (!CanEdit() || !HasSelection()) return text;
    TextPos s, e;
    QuerySelection(s, e);
    CopyTextRange(s, e, text);
    return text;
}

bool CCrystalEditView::DeleteSelection() {
    if (!m_buffer || !HasSelection()) return false;
    ClampCaretState();
    TextPos s, e;
    QuerySelection(s, e);
    SettleAt(s);
    return m_buffer->DeleteTextRange(this, s.y, s.x, e.y, e.x, UNDO_DELETE_SELECTION);
}

void CCrystalEditView::OnEditCut() {
    if (!CanEdit() || !HasSelection()) return;
    ClampCaretState();
    TextPos s, e;
    QuerySelection(s, e);
    std::string text;
    CopyTextRange(s, e, text);
    CopyTextToClipboard(text);  // the text goes even when the clipboard refuses it
    SettleAt(s);
    m_buffer->DeleteTextRange(this, s.y, s.x, e.y, e.x, UNDO_CUT);
}

void CCrystalEditView::OnEditDelete() {
    if (!CanEdit()) return;
    ClampCaretState();
    TextPos s, e;
    if (HasSelection()) {
        QuerySelection(s, e);
    } else {
        s = m_caret;
        // Without a selection the character at the caret goes, or the line break at the end of a
        // line. At the end of the text the command does nothing.
        if (!NextCharRange(s, e)) return;
    }
    SettleAt(s);
    m_buffer->DeleteTextRange(this, s.y, s.x, e.y, e.x, UNDO_DELETE);
}

void CCrystalEditView::OnEditDeleteBack() {
    // A selection makes Backspace the same as Delete, and OnEditDelete asks CanEdit itself.
    if (HasSelection()) {
        OnEditDelete();
        return;
    }
    if (CanEdit()) BackspaceAtCaret(UNDO_BACKSPACE);
}

void CCrystalEditView::OnEditDeleteWord(bool left) {
    if (!m_buffer) return;
    ClampCaretState();
    if (!HasSelection()) {
        // The word is found by moving the caret with the selection extending, so a deletion covers
        // just what the word movement would cross. An existing selection is deleted instead.
        if (left)
            CaretWordLeft(true);
        else
            CaretWordRight(true);
        // The caret could not move, so there is no word to delete on that side.
        if (!HasSelection()) return;
    }
    TextPos s, e;
    QuerySelection(s, e);
    // Where the text cannot be edited, the selection is dropped and the caret put at its start.
    // After a leftward move that makes the command a plain word step.
    if (!CanEdit()) {
        SettleAt(s);
        return;
    }
    m_buffer->OpenUndoGroup(false);
    m_buffer->DeleteTextRange(this, s.y, s.x, e.y, e.x, UNDO_DELETE);
    SettleAt(s);
    m_buffer->CloseUndoGroup(this);
}

// --- Tab and Shift+Tab -------------------------------------------------------------------------

void CCrystalEditView::BlockIndent(TextPos start, TextPos end, bool indent) {
    int first = start.y;
    int last = end.x == 0 ? end.y - 1 : end.y;
    TextPos newStart{0, start.y};
    TextPos newEnd = end;
    const std::string tab = IndentUnit(m_caret.x);
    const int t = QueryTabSize();

    // The new lines are built once and put in as one change with one undo record: a block of a
    // million lines costs what copying its text costs, and so do its undo and redo.
    CCrystalTextBuffer::LineRewrite rewrite;
    // The size is summed first so that the new text is reserved in one piece. For an unindent the
    // sum is an upper limit.
    size_t bytes = 0;
    for (int line = first; line <= last; ++line) bytes += size_t(QueryLineLength(line));
    rewrite.Reserve(bytes + (indent ? tab.size() * size_t(last - first + 1) : 0), size_t(last - first + 1));
    bool changed = false;
    int lastCut = 0;  // what the last line lost (unindent) or gained (indent)
    // The destructor ends the long command on every way out, including the return after a stop.
    struct EndLong {
        TextViewOwner* owner;
        ~EndLong() {
            if (owner) owner->EndLongCommand();
        }
    } endLong{m_owner};
    // The owner is asked once in 65,536 lines, first at offset 65,535, so a shorter block is never
    // interrupted.
    for (int line = first; line <= last; ++line) {
        // A stop leaves the text as it was: nothing is changed before the new lines are whole.
        if (((line - first) & 0xFFFF) == 0xFFFF && m_owner &&
            !m_owner->ContinueLongCommand(line - first, last - first + 1))
            return;
        const std::string_view text = m_buffer->QueryLine(line);
        // The line end goes before each line but the first, so the rewrite does not finish with an
        // extra break.
        if (line > first) rewrite.EndLine();
        if (indent) {
            rewrite.Append(tab);
            rewrite.Append(text);
            lastCut = int(tab.size());
            changed = true;
            continue;
        }
        // Removes one leading tab or up to a tab size of spaces, and a tab after fewer spaces goes
        // with them. With size 4, six spaces become two, two spaces and a tab go together, and a
        // line starting with text loses nothing.
        int n = 0;
        while (n < int(text.size())) {
            if (text[size_t(n)] == '\t') {
                ++n;
                break;
            }
            if (text[size_t(n)] != ' ') break;
            if (++n == t) break;
        }
        rewrite.Append(text.substr(size_t(n)));
        changed = changed || n > 0;
        lastCut = -n;
    }
    // An end at index 0 stays where it is. Otherwise `last` is the line of the end, and its length
    // is still the one before the change: 10 bytes with 4 spaces cut give an end of 6.
    if (end.x != 0) {
        // The selection reaches the end of its last line, or the start of the next one.
        newEnd =
            end.y == QueryLineCount() - 1 ? TextPos{QueryLineLength(end.y) + lastCut, end.y} : TextPos{0, end.y + 1};
    }
    m_buffer->OpenUndoGroup(false);
    m_hScrollLocked = true;
    // When no line had anything to remove, the buffer is not touched, but the selection still
    // widens to whole lines below.
    if (changed) m_buffer->ReplaceLines(this, first, last, std::move(rewrite), newStart, newEnd, UNDO_INDENT);
    m_hScrollLocked = false;
    SetAnchor(newStart);
    SetSelectionRange(newStart, newEnd);
    MoveCaretTo(newEnd);
    EnsurePositionVisible(newEnd);
    // Called once, after the lock is released and the caret and selection are set.
    UpdateHorizontalScrollBar();
    m_buffer->CloseUndoGroup(this);
}

void CCrystalEditView::OnEditTab() {
    if (!CanEdit()) return;
    ClampCaretState();
    TextPos s, e;
    QuerySelection(s, e);
    // Only a selection across lines is indented as a block; one inside a single line is replaced
    // by the tab like any typed text.
    if (HasSelection() && s.y != e.y) {
        BlockIndent(s, e, true);
        return;
    }
    int length = QueryLineLength(m_caret.y);
    if (overwriteMode && m_caret.x < length) {
        // Overwrite mode steps over the text to the next tab stop instead.
        int t = QueryTabSize();
        // Counts from the screen column, not the index: with tab size 4, column 6 leaves two steps
        // to column 8.
        int steps = t - LineColumnOf(m_caret.y, m_caret.x) % t;
        const char* text = QueryLineText(m_caret.y);
        int x = m_caret.x;
        while (steps-- > 0 && x < length) {
            bool tab = text[x] == '\t';
            x += CharLengthAt(text, length, x, IsSingleByteText());
            // A tab character already reaches to a stop, so crossing one ends the walk whatever
            // steps are left.
            if (tab) break;
        }
        SettleAt({x, m_caret.y});
        return;
    }
    std::string tab = IndentUnit(m_caret.x);
    m_buffer->OpenUndoGroup(false);
    TextPos pos = m_caret;
    if (HasSelection()) {
        m_buffer->DeleteTextRange(this, s.y, s.x, e.y, e.x, UNDO_TYPING);
        pos = s;
    }
    int el = 0, ec = 0;
    m_buffer->InsertTextAt(this, pos.y, pos.x, tab, el, ec, UNDO_TYPING);
    SettleAt({ec, el});
    m_buffer->CloseUndoGroup(this);
}

void CCrystalEditView::OnEditUntab() {
    if (!CanEdit()) return;
    ClampCaretState();
    TextPos s, e;
    QuerySelection(s, e);
    if (HasSelection() && s.y != e.y) {
        BlockIndent(s, e, false);
        return;
    }
    // From here on the command only moves the caret back; no text is removed.
    if (m_caret.x == 0) return;
    int t = QueryTabSize();
    int column = LineColumnOf(m_caret.y, m_caret.x);
    // On a stop the target is the one before it, otherwise the stop just passed: with size 4,
    // column 8 goes to 4, column 6 to 4 and column 3 to 0.
    int target = column % t == 0 && column > 0 ? column - t : column / t * t;
    const char* text = QueryLineText(m_caret.y);
    int length = QueryLineLength(m_caret.y);
    bool single = IsSingleByteText();
    int x = 0, walked = 0;
    // The target is a column and the caret an index, so the line is walked from its start. Where a
    // tab or wide character spans the target, the caret lands after it, but never beyond where it
    // was.
    while (x < m_caret.x && walked < target) {
        walked += CharCellsAt(text, length, x, walked, t, single);
        x += CharLengthAt(text, length, x, single);
    }
    SettleAt({x, m_caret.y});
}

// --- undo, redo, last change -------------------------------------------------------------------

void CCrystalEditView::OnEditUndo() {
    TextPos pos;
    // UndoLastGroup fills in `pos`, so the caret moves only when that call succeeds.
    if (m_buffer && m_buffer->HasUndo() && m_buffer->UndoLastGroup(pos)) SettleAt(pos);
}

void CCrystalEditView::OnEditRedo() {
    TextPos pos;
    if (m_buffer && m_buffer->HasRedo() && m_buffer->RedoNextGroup(pos)) SettleAt(pos);
}

void CCrystalEditView::OnGoToLastChange() {
    if (!m_buffer) return;
    TextPos pos = m_buffer->QueryLastChange();
    // A negative part means that there is no change to go to; QueryCommandState disables the
    // command by the same test.
    if (pos.x < 0 || pos.y < 0) return;
    // The text may be shorter now than at that change. The line is limited first, because the
    // limit of the index depends on it.
    pos.y = std::min(pos.y, QueryLineCount() - 1);
    pos.x = std::min(pos.x, QueryLineLength(pos.y));
    MoveCaretTo(pos);
    SetSelectionRange(pos, pos);
    EnsurePositionVisible(pos);
}

// --- case --------------------------------------------------------------------------------------

void CCrystalEditView::OnChangeCase(TextCase mode) {
    if (!CanEdit() || !HasSelection()) return;
    ClampCaretState();
    // Indexed by the mode's value, so the order must follow the enumerators of TextCase.
    static constexpr int actions[] = {UNDO_LOWER_CASE, UNDO_UPPER_CASE, UNDO_SWAP_CASE, UNDO_CAPITALIZE,
                                      UNDO_SENTENCIZE};
    int action = actions[int(mode)];
    TextPos s, e;
    QuerySelection(s, e);
    std::string text;
    CopyTextRange(s, e, text);
    m_buffer->OpenUndoGroup(false);
    TextPos newEnd = e;
    int el = 0, ec = 0;
    // A copied range has one CR for each line break it spans, so an equal count means that no line
    // holds a CR of its own.
    if (CountCharacter(text, '\r') == e.y - s.y) {
        // The size has to be taken before the text is moved away in the next statement.
        const size_t before = text.size();
        std::string changed = TakeChangedCase(std::move(text), mode, IsSingleByteText());
        // Where every line keeps its length (always in single-byte text) the bytes are changed
        // in place; else the range is replaced.
        if (changed.size() != before || !m_buffer->OverwriteTextRange(this, s, e, changed, action)) {
            // `changed` is taken only where the range was overwritten.
            m_buffer->DeleteTextRange(this, s.y, s.x, e.y, e.x, action);
            m_buffer->InsertTextAt(this, s.y, s.x, changed, el, ec, action);
            // Only a replacement can move the end of the range; after an overwrite the old end
            // still holds.
            newEnd = {ec, el};
        }
    } else {
        // Lines holding CR bytes of their own would split when inserted again: each run between
        // CR bytes is replaced by itself, the last run of a line first.
        for (int line = s.y; line <= e.y; ++line) {
            int from = line == s.y ? s.x : 0;
            int to = line == e.y ? e.x : QueryLineLength(line);
            int runEnd = to;
            // Going from right to left keeps the positions still to be visited valid when a run
            // changes its length. In "ab\rcd" the run 3 to 5 comes first, then 0 to 2.
            while (runEnd > from) {
                // Fetched again on each pass, since the edit of the run before may have moved the
                // line's bytes. `piece` is a copy for the same reason.
                std::string_view lineText(QueryLineText(line), size_t(QueryLineLength(line)));
                size_t cr = lineText.substr(0, size_t(runEnd)).rfind('\r');
                // A CR left of the selected part does not count; the run then starts at the edge
                // of the selection.
                int runStart = cr == std::string_view::npos || int(cr) < from ? from : int(cr) + 1;
                std::string piece(lineText.substr(size_t(runStart), size_t(runEnd - runStart)));
                std::string changed = ChangeTextCase(piece, mode, IsSingleByteText());
                // A run that stays the same is skipped, so it adds nothing to the undo group.
                if (changed != piece) {
                    m_buffer->DeleteTextRange(this, line, runStart, line, runEnd, action);
                    m_buffer->InsertTextAt(this, line, runStart, changed, el, ec, action);
                    // Only edits on the last line shift the end of the selection.
                    if (line == e.y) newEnd.x += int(changed.size()) - int(piece.size());
                }
                // This is the index of the CR, and as an exclusive end it keeps the CR out of the
                // next run. After the leftmost run it falls below `from` and ends the loop.
                runEnd = runStart - 1;
            }
        }
    }
    // The changed text stays selected up to its new end, so another case command can be applied to
    // it at once.
    SetAnchor(s);
    MoveCaretTo(s);
    SetSelectionRange(s, newEnd);
    EnsurePositionVisible(s);
    m_buffer->CloseUndoGroup(this);
}

// --- commands ----------------------------------------------------------------------------------

bool CCrystalEditView::RunCommand(int id) {
    // True says that the id was handled here, not that anything changed: the commands test their
    // own preconditions and return quietly. Other ids go to the base class.
    switch (id) {
    case ID_EDIT_PASTE: OnEditPaste(); return true;
    case ID_EDIT_CUT: OnEditCut(); return true;
    case ID_EDIT_DELETE: OnEditDelete(); return true;
    case ID_EDIT_DELETE_BACK: OnEditDeleteBack(); return true;
    case ID_EDIT_DELETE_WORD_BACK: OnEditDeleteWord(true); return true;
    case ID_EDIT_DELETE_WORD: OnEditDeleteWord(false); return true;
    case ID_EDIT_TAB: OnEditTab(); return true;
    case ID_EDIT_UNTAB: OnEditUntab(); return true;
    case ID_EDIT_SWITCH_OVRMODE: overwriteMode = !overwriteMode; return true;
    case ID_EDIT_UNDO: OnEditUndo(); return true;
    case ID_EDIT_REDO: OnEditRedo(); return true;
    case ID_EDIT_LOWERCASE: OnChangeCase(TextCase::Lower); return true;
    case ID_EDIT_UPPERCASE: OnChangeCase(TextCase::Upper); return true;
    case ID_EDIT_SWAPCASE: OnChangeCase(TextCase::Toggle); return true;
    case ID_EDIT_CAPITALIZE: OnChangeCase(TextCase::Title); return true;
    case ID_EDIT_SENTENCE: OnChangeCase(TextCase::Sentence); return true;
    case ID_EDIT_GOTO_LAST_CHANGE: OnGoToLastChange(); return true;
    case ID_EDIT_AUTOCOMPLETE: CompleteWord(); return true;
    case ID_EDIT_AUTOEXPAND: ExpandAbbreviation(); return true;
    default: return CCrystalTextView::RunCommand(id);
    }
}

CommandState CCrystalEditView::QueryCommandState(int id) const {
    CommandState state;
    // These defaults hold for the ids listed below; for any other id the base class's answer is
    // returned instead.
    state.handled = true;
    state.enabled = true;
    auto menuText = [](unsigned format, unsigned fallback, bool has, const std::string& name) {
        if (!has) return LoadResourceText(fallback);
        std::string text = LoadResourceText(format);
        // The name is put in by replacement, not by formatting, so a percent sign inside it does
        // no harm. A format without "%s" is shown as it is.
        size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, name);
        return text;
    };
    switch (id) {
    case ID_EDIT_PASTE: state.enabled = ClipboardHasText(); break;
    case ID_EDIT_CUT:
    case ID_EDIT_LOWERCASE:
    case ID_EDIT_UPPERCASE:
    case ID_EDIT_SWAPCASE:
    case ID_EDIT_CAPITALIZE:
    // Only the selection decides here; whether the text may be edited is tested when the command
    // runs.
    case ID_EDIT_SENTENCE: state.enabled = HasSelection(); break;
    case ID_EDIT_DELETE:
    case ID_EDIT_CLEAR:
    case ID_EDIT_DELETE_BACK:
    case ID_EDIT_DELETE_WORD_BACK:
    case ID_EDIT_DELETE_WORD:
    case ID_EDIT_TAB:
    // These stay enabled, because each can act without a selection.
    case ID_EDIT_UNTAB: break;
    case ID_EDIT_SWITCH_OVRMODE: state.checked = overwriteMode; break;
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO: {
        bool undo = id == ID_EDIT_UNDO;
        state.enabled = m_buffer && (undo ? m_buffer->HasUndo() : m_buffer->HasRedo());
        std::string name;
        // Without a buffer, or without a description for the step, the menu shows the default
        // text.
        bool has = m_buffer && (undo ? m_buffer->DescribeUndo(name) : m_buffer->DescribeRedo(name));
        state.text = undo ? menuText(IDS_MENU_UNDO_FORMAT, IDS_MENU_UNDO_DEFAULT, has, name)
                          : menuText(IDS_MENU_REDO_FORMAT, IDS_MENU_REDO_DEFAULT, has, name);
        break;
    }
    case ID_EDIT_GOTO_LAST_CHANGE: {
        // The pair of -1 stands in for a missing buffer and fails the test below like an absent
        // change.
        TextPos last = m_buffer ? m_buffer->QueryLastChange() : TextPos{-1, -1};
        state.enabled = last.x >= 0 && last.y >= 0;
        break;
    }
    case ID_EDIT_AUTOCOMPLETE: state.enabled = CanCompleteWord(); break;
    // Expanding needs a loaded abbreviation list on top of what completion needs.
    case ID_EDIT_AUTOEXPAND: state.enabled = !m_abbreviations.empty() && CanCompleteWord(); break;
    case ID_EDIT_INDICATOR_OVR:
        // For the two indicators, enabled means that the mode is on; the label is set either way.
        state.enabled = overwriteMode;
        state.text = LoadResourceText(ID_EDIT_INDICATOR_OVR);
        break;
    case ID_EDIT_INDICATOR_READ:
        state.enabled = m_buffer && m_buffer->IsWriteProtected();
        state.text = LoadResourceText(ID_EDIT_INDICATOR_READ);
        break;
    default: return CCrystalTextView::QueryCommandState(id);
    }
    return state;
}

}  // namespace orv
