// Per-line measures of a text view: the screen rows of each line under word wrap and each
// line's width in columns, with the sums and the maximum a view asks for on every keystroke.
//
// Lines are kept in blocks of a few hundred; a Fenwick tree over the blocks holds the line
// count and the row sum of every block. So the rows before a line, the line of a row and the
// total cost O(log n) plus one block scan, and inserting or deleting lines touches one block
// (a block that grows too large is split, an emptied one removed; both rebuild the trees in
// O(n / block)). A measure not yet known is -1 and is computed through the caller's function the
// first time a query needs it; a query only computes the lines it depends on being unknown.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace orv {

class LineMeasureCache {
public:
    using Measure = std::function<int(int line)>;

    LineMeasureCache() { Reset(0); }

    // `lineCount` lines, nothing known.
    void Reset(int lineCount);
    int LineCount() const { return m_lineCount; }

    // New lines (unknown measures) at `at` (0..LineCount); lines [at, at + count) removed.
    void InsertLines(int at, int count);
    void EraseLines(int at, int count);

    // Forget measures: of one line, or of every line.
    void DropRows(int line);
    void DropAllRows();
    void DropWidth(int line);
    void DropAllWidths();
    // Forget the rows and widths (or the rows alone) of every line from `line` on, a block at a time.
    void DropFrom(int line, bool keepWidths = false);

    // The rows of one line (computed when unknown); rows before `line` (line <= LineCount);
    // all rows; the line holding `row` with the first row of that line (LineCount and the
    // total when the row is past the end).
    int RowsOfLine(int line, const Measure& rows);
    int64_t RowsBefore(int line, const Measure& rows);
    int64_t TotalRows(const Measure& rows);
    int LineOfRow(int64_t row, int64_t& firstRowOfLine, const Measure& rows);

    int WidthOfLine(int line, const Measure& width);
    int MaxWidth(const Measure& width);
    // Blocks with a width not yet known or not yet taken into their maximum; MaxWidth measures
    // them all, SettleWidthBlock the first of them (false when there is none).
    int UnsettledWidthBlocks() const { return int(m_dirtyWidths.size()); }
    bool SettleWidthBlock(const Measure& width);

    // The cached value or -1, without computing (for tests and the reference walk).
    int KnownRows(int line) const;

private:
    struct Block {
        std::vector<int> rows, widths;
        int64_t rowSum = 0;  // of the known rows
        int unknownRows = 0;
        int maxWidth = 0;  // valid when the block is not in m_dirtyWidths
    };
    class Fenwick {
    public:
        void Build(const std::vector<int64_t>& values);
        void Add(int i, int64_t delta);
        int64_t Prefix(int end) const;  // sum of [0, end)
        // Smallest i with Prefix(i + 1) > target (size when none).
        int LowerBound(int64_t target) const;
        int Size() const { return int(m_tree.size()) - 1; }

    private:
        std::vector<int64_t> m_tree{0};
    };

    static constexpr int kBlock = 512;

    // Block of a line (line < LineCount) and the line's offset in it.
    int Locate(int line, int& offset) const;
    void Rebuild();
    void SettleRows(int block, const Measure& rows);
    void SettleRowsUpTo(int block, const Measure& rows);
    void SettleWidths(int block, const Measure& width);
    void Recount(int block);

    std::vector<Block> m_blocks;
    Fenwick m_lines, m_rows;
    std::set<int> m_dirtyRows, m_dirtyWidths;
    int m_lineCount = 0;
};

}  // namespace orv
