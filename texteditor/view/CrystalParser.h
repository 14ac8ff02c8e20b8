// The parser object a text view asks where a long line breaks into screen rows, and the
// per-line hook for language-specific processing (no language uses it; it answers 0).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace orv {

// What the wrap computation reads of a view.
class WrapLineSource {
public:
    virtual ~WrapLineSource() = default;
    virtual int QueryLineLength(int line) const = 0;
    virtual const char* QueryLineText(int line) const = 0;
    virtual int QueryTabSize() const = 0;
    // One character per byte (a buffer in a single-byte code page); else UTF-8.
    virtual bool IsSingleByteText() const { return false; }
};

// A sorted list of (key, value) pairs over a caller's array of fixed capacity.
class PairList {
public:
    using Pair = std::pair<uint32_t, uint32_t>;
    PairList(Pair* pairs, int capacity, int* count) : m_pairs(pairs), m_capacity(capacity), m_count(count) {}
    // Puts (key, value) in key order; an equal key has its value replaced. 1 on success, 0 when
    // a new key does not fit (the list is unchanged).
    int InsertSorted(uint32_t key, uint32_t value);

private:
    Pair* m_pairs;
    int m_capacity;
    int* m_count;
};

class CCrystalParser {
public:
    virtual ~CCrystalParser() = default;

    void SetView(const WrapLineSource* view) { m_view = view; }
    const WrapLineSource* View() const { return m_view; }

    // The language hook: the base does nothing and answers 0.
    virtual uint32_t ParseLineHook(int /*line*/, uint32_t /*argument*/, PairList* /*pairs*/) { return 0; }

    // Adds to `count` the row breaks of `line` for rows of `width` columns (at least 1) and,
    // with `positions`, appends each break (the first character of the next row). A line breaks
    // before the word that would reach the width, the blanks staying at the end of the row; a
    // word that fills a row alone is cut; a row ends when it reaches the width. A wide character
    // that would cross the width starts the next row; no break makes an empty row.
    virtual void ComputeWrapPositions(int line, int width, std::vector<int>* positions, int& count) const;

private:
    const WrapLineSource* m_view = nullptr;
};

}  // namespace orv
