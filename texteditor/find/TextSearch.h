// The search engine of the source views: one piece of text, a range of lines forward or backward
// with one wrap-around pass, plain text (with or without case, whole words) or the editor's
// regular expressions (RegExp.h).
//
// Positions are (char, line) = TextPos{x, y}: x is a byte offset in the line. A hit is a start
// position and a length in bytes; a hit spanning lines counts each line break as one byte.
// The engine reads the text only through a SearchLineSource.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "texteditor/TextBuffer.h"
#include "texteditor/find/RegExp.h"

namespace orv {

enum SearchFlags : uint32_t {
    SEARCH_MATCH_CASE = 0x01,
    SEARCH_WHOLE_WORD = 0x02,  // plain text only: no word character right before or after a hit
    SEARCH_REGEXP = 0x04,      // the find text is a regular expression
    SEARCH_BACKWARD = 0x10,
};

// Read access to the lines being searched.
class SearchLineSource {
public:
    virtual ~SearchLineSource() = default;
    virtual int QueryLineCount() const = 0;
    virtual int QueryLineLength(int line) const = 0;
    virtual const char* QueryLineText(int line) const = 0;
    std::string_view QueryLine(int line) const { return {QueryLineText(line), size_t(QueryLineLength(line))}; }
    // The lines [first, first + count) into `out` (count places).
    virtual void QueryLines(int first, int count, std::string_view* out) const {
        for (int i = 0; i < count; ++i) out[i] = QueryLine(first + i);
    }
};

// The lines of a text buffer.
class BufferLineSource final : public SearchLineSource {
public:
    explicit BufferLineSource(const CCrystalTextBuffer& buffer) : m_buffer(buffer) {}
    int QueryLineCount() const override { return m_buffer.QueryLineCount(); }
    int QueryLineLength(int line) const override { return m_buffer.QueryLineLength(line); }
    const char* QueryLineText(int line) const override { return m_buffer.QueryLineText(line); }
    void QueryLines(int first, int count, std::string_view* out) const override {
        for (int i = 0; i < count; ++i) out[i] = m_buffer.QueryLine(first + i);
    }

private:
    const CCrystalTextBuffer& m_buffer;
};

enum class SearchResult { NotFound = 0, Found = 1, OutOfSteps = 2 };

// What a search leaves behind for the next one and for the replacement of its hit.
struct SearchState {
    int lastMatchLength = 0;
    PatternPtr compiledPattern;  // the pattern of the last regular-expression search
    std::string compiledFrom;    // its text: a search for the same text reuses it
    PatternMatch lastMatch;      // groups of the last regular-expression hit, in matchedText
    std::string matchedText;     // the text the last hit was found in (folded when without case)
    bool hasMatchedText = false;
};

// A copy in which ASCII letters and every UTF-8 character whose simple upper-case form has the
// same byte length are upper-cased; all other bytes stay. Offsets in the copy are offsets in the
// text, so plain search without case can compare folded copies.
std::string FoldSearchCase(std::string_view text);
void FoldSearchCaseInPlace(std::string& text);

// Non-overlapping occurrences of `sub`, scanning left to right (0 for an empty `sub`).
int CountSubstring(std::string_view text, std::string_view sub);
int CountCharacter(std::string_view text, char c);

// One search in `text` between `from` and `limit` (a hit must end at or before `limit`); the
// anchors, word tests and whole-word checks see all of `text`. With SEARCH_REGEXP `pattern` is run
// (null finds nothing) and `match` receives its groups; else `findText` is looked for as it is
// (callers fold both sides for a search without case). Returns the hit's offset in `text`, or -1
// with `outOfSteps` set when the budget ran out.
int SearchInLine(std::string_view text, int from, int limit, std::string_view findText, uint32_t flags, int& hitLength,
                 const CompiledPattern* pattern, PatternMatch& match, MatchBudget& budget, bool& outOfSteps);

// Searches from `start` within [rangeStart, rangeEnd] (forward) or toward the text start
// (backward), with one wrap-around pass when `wrap` is set. On a hit, `hit` holds its start and
// state.lastMatchLength its length. One budget covers the whole call.
SearchResult SearchInRange(const SearchLineSource& lines, SearchState& state, std::string_view findText, TextPos start,
                           TextPos rangeStart, TextPos rangeEnd, uint32_t flags, bool wrap, TextPos& hit);

// SearchInRange over the whole text.
SearchResult SearchText(const SearchLineSource& lines, SearchState& state, std::string_view findText, TextPos start,
                        uint32_t flags, bool wrap, TextPos& hit);

// The end of a hit of `length` bytes starting at `start` (a line break counts as one byte).
TextPos HitEndPosition(const SearchLineSource& lines, TextPos start, int length);

}  // namespace orv
