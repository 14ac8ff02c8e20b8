// Text the edit view writes for the user: automatic indentation and brace placement after a
// typed line break or bracket, word completion from the text above, and abbreviations expanded
// from the source type's table in the settings.
#include "texteditor/view/CrystalEditView.h"

#include <algorithm>

namespace orv {

namespace {

bool IsBlankByte(char c) {
    auto u = static_cast<unsigned char>(c);
    return u == ' ' || (u >= '\t' && u <= '\r');
}
bool IsOpeningBracket(char c) { return c == '(' || c == '[' || c == '{' || c == '<'; }
bool IsClosingBracket(char c) { return c == ')' || c == ']' || c == '}' || c == '>'; }

// True when the line is blanks and then `bracket` as its last byte.
bool IsBlanksThenBracket(std::string_view line, char bracket) {
    // A line holding just the bracket passes too, since all_of over an empty range is true; the
    // closing-bracket rule below tests the caret column because it needs a blank in front.
    if (line.empty() || line.back() != bracket) return false;
    return std::all_of(line.begin(), line.end() - 1, IsBlankByte);
}

}  // namespace

// Expects the typed text to be in the buffer already with the caret right behind it, and applies
// at most one rule per call. With style B, a tab size of 4 and four-space units, a block goes like
// this: `{` typed at column 0 moves to column 4, the line break after it indents to 8, `}` typed
// there falls back to 4, and the next line break returns to column 0.
void CCrystalEditView::AfterEditAction(int action, std::string_view text) {
    // The edits below are recorded as UNDO_AUTO_INDENT, so a call made for one of them would stop
    // here instead of indenting again.
    if (!autoIndent || action != UNDO_TYPING || !m_buffer) return;
    uint32_t flags = QueryViewFlags();
    bool braceRules = (flags & (SRC_BRACE_STYLE_A | SRC_BRACE_STYLE_B)) != 0;
    bool indentBraces = (flags & SRC_BRACE_STYLE_B) != 0;
    int t = QueryTabSize();
    ClampCaretState();
    TextPos caret = m_caret;
    // This only points at the line's text, so each branch reads it before its own edit and not
    // after.
    std::string_view line(QueryLineText(caret.y), size_t(QueryLineLength(caret.y)));
    int el = 0, ec = 0;

    if (text == "\r\n") {
        if (overwriteMode || caret.y < 1) return;
        std::string_view prev(QueryLineText(caret.y - 1), size_t(QueryLineLength(caret.y - 1)));
        int length = int(prev.size());
        int n = 0;
        while (n < length && IsBlankByte(prev[size_t(n)])) ++n;
        // Just the last byte counts: with a blank after the bracket, the new line merely copies
        // the indent.
        bool opens = length > 0 && braceRules && IsOpeningBracket(prev.back());
        std::string insert;
        if (n == 0) {
            if (opens) insert = IndentUnit(0);
        } else {
            // Only style B does this, because there the closing bracket itself stands one level
            // in. Eight leading spaces and a tab size of 4 leave 4.
            if (indentBraces && n == length - 1 && IsClosingBracket(prev.back())) {
                // A line that only closes a block: the next one drops a level.
                n -= prev[size_t(n - 1)] == '\t' ? 1 : t - n % t;
                // One leading space with a tab size of 4 gives 1 - 3 = -2; converted to size_t,
                // that would make substr copy the whole line.
                n = std::max(n, 0);
            }
            insert.assign(prev.substr(0, size_t(n)));
            if (opens) insert += IndentUnit(n);
        }
        if (insert.empty()) return;
        // el and ec come back as the line and column where the inserted text ends, while a TextPos
        // takes the column first.
        m_buffer->InsertTextAt(nullptr, caret.y, caret.x, insert, el, ec, UNDO_AUTO_INDENT);
        SettleAt({ec, el});
        return;
    }
    // With this flag a `(` ends here, so it doesn't reach the opening-bracket rule below even when
    // no space is added.
    if ((flags & SRC_FUNCTION_BRACE) && text == "(") {
        // The caret is behind the `(`, so the byte before the bracket is at caret.x - 2. For
        // `foo(` the caret is at 4, byte 2 is `o`, the space goes in at 3 and the caret moves to
        // 5.
        if (caret.x >= 2 && caret.x <= int(line.size()) &&
            IsIdentChar(static_cast<unsigned char>(line[size_t(caret.x - 2)]))) {
            m_buffer->InsertTextAt(nullptr, caret.y, caret.x - 1, " ", el, ec, UNDO_AUTO_INDENT);
            SettleAt({caret.x + 1, caret.y});
        }
        return;
    }
    if (text.size() != 1) return;
    if (indentBraces && IsOpeningBracket(text[0])) {
        // The bracket must be the only text on the line with the caret at its end; the unit goes
        // in front of it, which moves the caret by the unit's length.
        if (caret.x == int(line.size()) && IsBlanksThenBracket(line, text[0])) {
            std::string unit = IndentUnit(caret.x - 1);
            m_buffer->InsertTextAt(nullptr, caret.y, caret.x - 1, unit, el, ec, UNDO_AUTO_INDENT);
            SettleAt({caret.x + int(unit.size()), caret.y});
        }
        return;
    }
    if (braceRules && IsClosingBracket(text[0])) {
        // A caret below 2 means there is no blank before the bracket to take out, and reading
        // line[n - 1] below relies on that test.
        if (caret.y == 0 || caret.x != int(line.size()) || caret.x < 2 || !IsBlanksThenBracket(line, text[0])) return;
        int n = caret.x - 1;
        // Eight spaces and `}` put the caret at 9: n is 8, k is 4 with a tab size of 4, and the
        // bracket ends at column 4 with the caret at 5. The min below keeps the deletion from
        // starting before column 0.
        int k = line[size_t(n - 1)] == '\t' ? 1 : t - (caret.x - 1) % t;
        k = std::min(k, n);
        m_buffer->DeleteTextRange(nullptr, caret.y, caret.x - 1 - k, caret.y, caret.x - 1, UNDO_AUTO_INDENT);
        SettleAt({caret.x - k, caret.y});
    }
}

// --- completion --------------------------------------------------------------------------------

bool CCrystalEditView::CanCompleteWord() const {
    if (!m_buffer) return false;
    TextPos c = m_caret;
    if (c.y <= 0 || c.y >= QueryLineCount() || c.x < 1) return false;
    int length = QueryLineLength(c.y);
    if (c.x > length) return false;
    const char* text = QueryLineText(c.y);
    // The caret must stand at the end of a word. The length is compared first on the next line, so
    // text[c.x] isn't read at the end of the line.
    if (!IsIdentChar(static_cast<unsigned char>(text[c.x - 1]))) return false;
    return c.x == length || !IsIdentChar(static_cast<unsigned char>(text[c.x]));
}

// Searches backward from the start of the typed word, then forward from the caret, and inserts
// only what follows the match in the word found: after `Cr`, a hit on `Crystal` inserts `ystal`.
void CCrystalEditView::CompleteWord() {
    if (!CanEdit() || !CanCompleteWord()) return;
    TextPos caret = m_caret;
    TextPos start = WordStartBeforeCaret();
    std::string pattern = "<";
    pattern.append(QueryLineText(caret.y) + start.x, size_t(caret.x - start.x));
    TextPos hit;
    SearchResult result = SearchText(m_lines, m_completion, pattern, start,
                                     SEARCH_MATCH_CASE | SEARCH_REGEXP | SEARCH_BACKWARD, true, hit);
    // Only a plain miss leads to the forward search; any other result of the backward one is
    // final.
    if (result == SearchResult::NotFound)
        result = SearchText(m_lines, m_completion, pattern, caret, SEARCH_MATCH_CASE | SEARCH_REGEXP, true, hit);
    // A search that ran out of steps completes nothing.
    if (result != SearchResult::Found) return;
    std::string_view line(QueryLineText(hit.y), size_t(QueryLineLength(hit.y)));
    size_t from = std::min(line.size(), size_t(hit.x) + size_t(m_completion.lastMatchLength));
    size_t to = from;
    while (to < line.size() && IsIdentChar(static_cast<unsigned char>(line[to]))) ++to;
    // The word found ends where the match does, so there is nothing to add, and no further hit is
    // tried.
    if (to == from) return;
    // Copied out because the insertion can change the text that `line` points at.
    std::string completion(line.substr(from, to - from));
    int el = 0, ec = 0;
    m_buffer->OpenUndoGroup(false);
    m_buffer->InsertTextAt(this, caret.y, caret.x, completion, el, ec, UNDO_AUTO_COMPLETE);
    SettleAt({ec, el});
    m_buffer->CloseUndoGroup(this);
}

// --- abbreviations -----------------------------------------------------------------------------

void CCrystalEditView::LoadAbbreviations(const SourceTypeEntry& row) {
    // Cleared before the key is opened, so a source type without a key gets an empty table instead
    // of keeping the previous one.
    m_abbreviations.clear();
    if (!m_abbrevRoot) return;
    std::string path = m_abbrevKeyPath + "\\" + row.name + "\\Expand";
    RegistryKey key;
    if (!key.Open(m_abbrevRoot, path.c_str(), KEY_READ)) return;
    std::string name;
    RegistryValue value;
    for (bool more = key.FirstValue(name, value); more; more = key.NextValue(name, value)) {
        if (value.type != REG_SZ && value.type != REG_EXPAND_SZ && value.type != REG_LINK && value.type != REG_MULTI_SZ)
            continue;
        // The text up to its first terminator (the first string of a multi-string).
        auto end = std::find(value.data.begin(), value.data.end(), uint8_t(0));
        // The value's name is the abbreviation. Without a zero byte, all of the data is taken;
        // variables in REG_EXPAND_SZ text stay as written.
        m_abbreviations[name] = std::string(value.data.begin(), end);
    }
    key.EndValueScan();
}

void CCrystalEditView::ExpandAbbreviation() {
    if (!CanEdit() || m_abbreviations.empty() || !CanCompleteWord()) return;
    TextPos caret = m_caret;
    TextPos start = WordStartBeforeCaret();
    std::string word(QueryLineText(caret.y) + start.x, size_t(caret.x - start.x));
    auto it = m_abbreviations.find(word);
    if (it == m_abbreviations.end() || it->second.empty()) return;
    const std::string expansion = it->second;

    // The group spans the deletion, every piece and any indentation AfterEditAction adds.
    m_buffer->OpenUndoGroup(false);
    m_buffer->DeleteTextRange(this, start.y, start.x, caret.y, caret.x, UNDO_AUTO_EXPAND);
    // insertHere writes at m_caret, so the caret must be at the word's old start first; each
    // insertion then leaves it where the next one begins.
    SettleAt(start);
    int el = 0, ec = 0;
    auto insertHere = [&](std::string_view text) {
        TextPos pos = m_caret;
        m_buffer->InsertTextAt(this, pos.y, pos.x, text, el, ec, UNDO_AUTO_EXPAND);
        SettleAt({ec, el});
    };
    // Text without a backslash goes in whole and AfterEditAction isn't called for it.
    if (expansion.find('\\') == std::string::npos) {
        insertHere(expansion);
    } else {
        size_t at = 0;
        for (;;) {
            size_t slash = expansion.find('\\', at);
            // The text up to the next backslash, or all the rest. `a\nb` gives `a`, then a line
            // break, then `b`.
            std::string_view piece =
                std::string_view(expansion).substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            if (!piece.empty()) {
                insertHere(piece);
                // Reported as typing so that the brace rules apply, for instance to a piece that
                // is a single bracket.
                AfterEditAction(UNDO_TYPING, piece);
            }
            // A lone backslash at the end is dropped.
            if (slash == std::string::npos || slash + 1 >= expansion.size()) break;
            ClampCaretState();
            switch (expansion[slash + 1]) {
            case 'b': BackspaceAtCaret(UNDO_AUTO_EXPAND); break;
            case 'd': CaretRowDown(false); break;
            case 'u': CaretRowUp(false); break;
            case 'f': CaretRowEnd(false); break;
            case 'h': CaretRowHome(false); break;
            case 'l': CaretCharLeft(false); break;
            case 'r': CaretCharRight(false); break;
            case 'e': {
                TextPos end;
                if (NextCharRange(m_caret, end))
                    m_buffer->DeleteTextRange(this, m_caret.y, m_caret.x, end.y, end.x, UNDO_AUTO_EXPAND);
                break;
            }
            case 'n':
                insertHere("\r\n");
                AfterEditAction(UNDO_TYPING, "\r\n");
                break;
            case 't': insertHere(IndentUnit(m_caret.x)); break;
            default: break;  // any other character does nothing
            }
            // Steps over the backslash and its letter; a doubled backslash is therefore consumed
            // without inserting one.
            at = slash + 2;
        }
    }
    EnsurePositionVisible(m_caret);
    m_buffer->CloseUndoGroup(this);
}

}  // namespace orv
