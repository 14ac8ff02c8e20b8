/*
 * Answers row and width queries by turning a line number into a block and an offset, then reading
 * or filling that block's entries. The row tree sums known rows only, so a prefix is exact once
 * every block it covers has been settled; the dirty sets name the blocks where that work is still
 * due. Widths have no tree: each block keeps a maximum, and the overall one is a scan over the
 * blocks. Edits and drops must keep entries, block sums, unknown counts, dirty marks and trees in
 * step. Since the dirty sets hold block numbers, they are made anew whenever blocks are split or
 * removed.
 */
#include "texteditor/view/LineMeasureCache.h"

#include <algorithm>

namespace orv {

// --- Fenwick tree --------------------------------------------------------------------------

void LineMeasureCache::Fenwick::Build(const std::vector<int64_t>& values) {
    // Slot 0 is unused, so value i goes to slot i + 1. Going upward, each slot is complete when it
    // is added to its parent, which makes the build linear. Values 3, 1, 4 give slots 3, 4, 4.
    m_tree.assign(values.size() + 1, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        m_tree[i + 1] += values[i];
        size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
        if (parent < m_tree.size()) m_tree[parent] += m_tree[i + 1];
    }
}

void LineMeasureCache::Fenwick::Add(int i, int64_t delta) {
    // k & (~k + 1) is the lowest set bit of k; adding it leads to the next slot whose range
    // includes this value.
    for (size_t k = size_t(i) + 1; k < m_tree.size(); k += k & (~k + 1)) m_tree[k] += delta;
}

int64_t LineMeasureCache::Fenwick::Prefix(int end) const {
    int64_t sum = 0;
    // Removing the lowest bit moves to the range just before. For 3, 1, 4, Prefix(3) adds slot 3
    // (4) and slot 2 (4) to get 8. `end` must not exceed Size().
    for (size_t k = size_t(end); k > 0; k -= k & (~k + 1)) sum += m_tree[k];
    return sum;
}

// Goes down by powers of two, taking a step when its whole range fits in the target; this needs
// values that aren't negative. With 3, 1, 4 and target 3, the step of 2 fails (4 > 3), the step of
// 1 fits, and the result is 1. Because the test is <=, entries of 0 are passed over, which
// EraseLines depends on.
int LineMeasureCache::Fenwick::LowerBound(int64_t target) const {
    size_t n = m_tree.size() - 1;
    size_t pos = 0;
    size_t step = 1;
    while (step * 2 <= n) step *= 2;
    for (; step > 0; step /= 2) {
        if (pos + step <= n && m_tree[pos + step] <= target) {
            pos += step;
            target -= m_tree[pos];
        }
    }
    return int(pos);
}

// --- structure -----------------------------------------------------------------------------

void LineMeasureCache::Reset(int lineCount) {
    if (lineCount < 0) lineCount = 0;
    m_blocks.clear();
    m_dirtyRows.clear();
    m_dirtyWidths.clear();
    m_lineCount = lineCount;
    // 1100 lines become blocks of 512, 512 and 76.
    for (int first = 0; first < lineCount; first += kBlock) {
        Block b;
        int n = std::min(kBlock, lineCount - first);
        b.rows.assign(size_t(n), -1);
        b.widths.assign(size_t(n), -1);
        b.unknownRows = n;
        m_blocks.push_back(std::move(b));
    }
    Rebuild();
}

void LineMeasureCache::Rebuild() {
    // Empty blocks go; oversized ones are split.
    std::vector<Block> blocks;
    blocks.reserve(m_blocks.size());
    for (Block& b : m_blocks) {
        if (b.rows.empty()) continue;
        // Blocks may grow to 1024 lines before they are split, so a fresh block of 512 takes many
        // insertions before the next rebuild. One of 1025 becomes 512, 512 and 1.
        if (int(b.rows.size()) <= 2 * kBlock) {
            blocks.push_back(std::move(b));
            continue;
        }
        for (size_t first = 0; first < b.rows.size(); first += kBlock) {
            size_t last = std::min(b.rows.size(), first + kBlock);
            Block part;
            // Only the entries are copied; Recount below derives the sums and marks of each part.
            part.rows.assign(b.rows.begin() + long(first), b.rows.begin() + long(last));
            part.widths.assign(b.widths.begin() + long(first), b.widths.begin() + long(last));
            blocks.push_back(std::move(part));
        }
    }
    m_blocks = std::move(blocks);
    // Block numbers may have shifted, so the old marks are useless; Recount sets new ones.
    m_dirtyRows.clear();
    m_dirtyWidths.clear();
    std::vector<int64_t> lines(m_blocks.size()), rows(m_blocks.size());
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        Recount(int(i));
        lines[i] = int64_t(m_blocks[i].rows.size());
        rows[i] = m_blocks[i].rowSum;
    }
    m_lines.Build(lines);
    m_rows.Build(rows);
}

// Sums, unknown counts and the dirty marks of one block from its entries (not the trees).
void LineMeasureCache::Recount(int block) {
    // Adds dirty marks but doesn't remove any, so callers clear the old ones first.
    Block& b = m_blocks[size_t(block)];
    b.rowSum = 0;
    b.unknownRows = 0;
    bool widthsKnown = true;
    b.maxWidth = 0;
    for (int r : b.rows) {
        if (r < 0)
            ++b.unknownRows;
        else
            b.rowSum += r;
    }
    for (int w : b.widths) {
        if (w < 0)
            widthsKnown = false;
        else
            b.maxWidth = std::max(b.maxWidth, w);
    }
    if (b.unknownRows) m_dirtyRows.insert(block);
    if (!widthsKnown) m_dirtyWidths.insert(block);
}

int LineMeasureCache::Locate(int line, int& offset) const {
    // Finds the block whose lines reach past `line`. At LineCount there is none and the result
    // would be one past the last block, so callers check the range first.
    int block = m_lines.LowerBound(line);
    offset = line - int(m_lines.Prefix(block));
    return block;
}

void LineMeasureCache::InsertLines(int at, int count) {
    if (count <= 0) return;
    at = std::clamp(at, 0, m_lineCount);
    if (m_blocks.empty()) {
        Reset(count);
        return;
    }
    int offset;
    int block;
    // The end of the text lies in no block, so appended lines join the last one.
    if (at == m_lineCount) {
        block = int(m_blocks.size()) - 1;
        offset = int(m_blocks.back().rows.size());
    } else {
        block = Locate(at, offset);
    }
    Block& b = m_blocks[size_t(block)];
    b.rows.insert(b.rows.begin() + offset, size_t(count), -1);
    b.widths.insert(b.widths.begin() + offset, size_t(count), -1);
    // Unknown rows aren't part of rowSum, so the row tree needs no change here.
    b.unknownRows += count;
    m_dirtyRows.insert(block);
    m_dirtyWidths.insert(block);
    m_lineCount += count;
    // Rebuild makes the line tree from the new sizes; adding the count as well would be needed
    // only when it doesn't run.
    if (int(b.rows.size()) > 2 * kBlock)
        Rebuild();
    else
        m_lines.Add(block, count);
}

void LineMeasureCache::EraseLines(int at, int count) {
    if (at < 0) {
        count += at;
        at = 0;
    }
    count = std::min(count, m_lineCount - at);
    if (count <= 0) return;
    bool emptied = false;
    int left = count;
    while (left > 0) {
        int offset;
        // Located afresh on each pass, since the lines behind the gap move up to `at`. With 1100
        // lines, erasing 600 from 500 takes 12, then 512, then 76; the emptied second block counts
        // 0 lines and is skipped on the third pass.
        int block = Locate(at, offset);
        Block& b = m_blocks[size_t(block)];
        int n = std::min(left, int(b.rows.size()) - offset);
        int64_t oldSum = b.rowSum;
        b.rows.erase(b.rows.begin() + offset, b.rows.begin() + offset + n);
        b.widths.erase(b.widths.begin() + offset, b.widths.begin() + offset + n);
        m_dirtyRows.erase(block);
        m_dirtyWidths.erase(block);
        Recount(block);
        m_rows.Add(block, b.rowSum - oldSum);
        m_lines.Add(block, -n);
        m_lineCount -= n;
        left -= n;
        if (b.rows.empty()) emptied = true;
    }
    // Done once after the loop, so block numbers hold steady during it.
    if (emptied) Rebuild();
}

// --- dropping ------------------------------------------------------------------------------

void LineMeasureCache::DropRows(int line) {
    if (line < 0 || line >= m_lineCount) return;
    int offset;
    int block = Locate(line, offset);
    Block& b = m_blocks[size_t(block)];
    int& r = b.rows[size_t(offset)];
    // An unknown entry is in no sum and already counted, so dropping it again would upset both.
    if (r < 0) return;
    b.rowSum -= r;
    m_rows.Add(block, -r);
    r = -1;
    ++b.unknownRows;
    m_dirtyRows.insert(block);
}

void LineMeasureCache::DropAllRows() {
    std::vector<int64_t> zeros(m_blocks.size(), 0);
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        Block& b = m_blocks[i];
        std::fill(b.rows.begin(), b.rows.end(), -1);
        b.rowSum = 0;
        b.unknownRows = int(b.rows.size());
        m_dirtyRows.insert(int(i));
    }
    // Rebuilding from zeros replaces one tree update per block; the line tree stays valid.
    m_rows.Build(zeros);
}

void LineMeasureCache::DropWidth(int line) {
    if (line < 0 || line >= m_lineCount) return;
    int offset;
    int block = Locate(line, offset);
    m_blocks[size_t(block)].widths[size_t(offset)] = -1;
    // The block's maximum may have come from this line, so it has to be taken again.
    m_dirtyWidths.insert(block);
}

void LineMeasureCache::DropAllWidths() {
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        std::fill(m_blocks[i].widths.begin(), m_blocks[i].widths.end(), -1);
        m_dirtyWidths.insert(int(i));
    }
}

void LineMeasureCache::DropFrom(int line, bool keepWidths) {
    if (line < 0) line = 0;
    if (line >= m_lineCount) return;
    int offset;
    const int first = Locate(line, offset);
    for (size_t i = size_t(first); i < m_blocks.size(); ++i) {
        Block& b = m_blocks[i];
        int64_t dropped = 0;
        // The first block is dropped from the line's offset on, later blocks from their start. The
        // loss is summed so that the tree gets one update per block.
        for (size_t k = i == size_t(first) ? size_t(offset) : 0; k < b.rows.size(); ++k) {
            if (b.rows[k] >= 0) {
                dropped += b.rows[k];
                b.rows[k] = -1;
                ++b.unknownRows;
            }
            if (!keepWidths) b.widths[k] = -1;
        }
        if (dropped != 0) {
            b.rowSum -= dropped;
            m_rows.Add(int(i), -dropped);
        }
        if (b.unknownRows) m_dirtyRows.insert(m_dirtyRows.end(), int(i));
        // Blocks come in ascending order, so the end is a good hint; a wrong hint costs only time.
        if (!keepWidths) m_dirtyWidths.insert(m_dirtyWidths.end(), int(i));
    }
}

// --- rows ----------------------------------------------------------------------------------

void LineMeasureCache::SettleRows(int block, const Measure& rows) {
    Block& b = m_blocks[size_t(block)];
    if (b.unknownRows) {
        int first = int(m_lines.Prefix(block));
        int64_t added = 0;
        for (size_t i = 0; i < b.rows.size(); ++i) {
            if (b.rows[i] >= 0) continue;
            // At least 1 row per line, so that each line can be found by some row in LineOfRow.
            // The function must not change this cache while it runs, because `b` refers into it.
            b.rows[i] = std::max(1, rows(first + int(i)));
            added += b.rows[i];
        }
        b.rowSum += added;
        b.unknownRows = 0;
        m_rows.Add(block, added);
    }
    m_dirtyRows.erase(block);
}

// Settles `block` itself too. The set is sorted and SettleRows removes the mark, so the loop moves
// forward and ends.
void LineMeasureCache::SettleRowsUpTo(int block, const Measure& rows) {
    while (!m_dirtyRows.empty() && *m_dirtyRows.begin() <= block) SettleRows(*m_dirtyRows.begin(), rows);
}

int LineMeasureCache::RowsOfLine(int line, const Measure& rows) {
    if (line < 0 || line >= m_lineCount) return 1;
    int offset;
    int block = Locate(line, offset);
    Block& b = m_blocks[size_t(block)];
    int& r = b.rows[size_t(offset)];
    if (r < 0) {
        // Measures this line alone and leaves the block's other unknown lines; the mark goes when
        // the last of them is known.
        r = std::max(1, rows(line));
        b.rowSum += r;
        m_rows.Add(block, r);
        if (--b.unknownRows == 0) m_dirtyRows.erase(block);
    }
    return r;
}

int64_t LineMeasureCache::RowsBefore(int line, const Measure& rows) {
    if (line <= 0) return 0;
    if (line >= m_lineCount) return TotalRows(rows);
    int offset;
    int block = Locate(line, offset);
    // Blocks settle whole, so lines behind `line` in the same block are measured as well.
    SettleRowsUpTo(block, rows);
    const Block& b = m_blocks[size_t(block)];
    int64_t sum = m_rows.Prefix(block);
    for (int i = 0; i < offset; ++i) sum += b.rows[size_t(i)];
    return sum;
}

int64_t LineMeasureCache::TotalRows(const Measure& rows) {
    // The block count is above every block number, so all dirty blocks are settled.
    SettleRowsUpTo(int(m_blocks.size()), rows);
    return m_rows.Prefix(int(m_blocks.size()));
}

int LineMeasureCache::LineOfRow(int64_t row, int64_t& firstRowOfLine, const Measure& rows) {
    int64_t total = TotalRows(rows);
    if (row < 0) row = 0;
    if (row >= total) {
        firstRowOfLine = total;
        return m_lineCount;
    }
    int block = m_rows.LowerBound(row);
    int64_t sum = m_rows.Prefix(block);
    int line = int(m_lines.Prefix(block));
    for (int r : m_blocks[size_t(block)].rows) {
        if (sum + r > row) break;
        sum += r;
        ++line;
    }
    firstRowOfLine = sum;
    return line;
}

int LineMeasureCache::KnownRows(int line) const {
    if (line < 0 || line >= m_lineCount) return -1;
    int offset;
    int block = Locate(line, offset);
    return m_blocks[size_t(block)].rows[size_t(offset)];
}

// --- widths --------------------------------------------------------------------------------

void LineMeasureCache::SettleWidths(int block, const Measure& width) {
    Block& b = m_blocks[size_t(block)];
    int first = int(m_lines.Prefix(block));
    // The maximum is taken over all entries, known ones included, as a dropped width may have been
    // the largest.
    b.maxWidth = 0;
    for (size_t i = 0; i < b.widths.size(); ++i) {
        if (b.widths[i] < 0) b.widths[i] = std::max(0, width(first + int(i)));
        b.maxWidth = std::max(b.maxWidth, b.widths[i]);
    }
    m_dirtyWidths.erase(block);
}

int LineMeasureCache::WidthOfLine(int line, const Measure& width) {
    if (line < 0 || line >= m_lineCount) return 0;
    int offset;
    int block = Locate(line, offset);
    Block& b = m_blocks[size_t(block)];
    int& w = b.widths[size_t(offset)];
    if (w < 0) w = std::max(0, width(line));  // the block stays dirty until its maximum is taken again
    return w;
}

bool LineMeasureCache::SettleWidthBlock(const Measure& width) {
    if (m_dirtyWidths.empty()) return false;
    // Takes the lowest-numbered block, at most 1024 lines, so a caller can spread the measuring
    // over several calls.
    SettleWidths(*m_dirtyWidths.begin(), width);
    return true;
}

int LineMeasureCache::MaxWidth(const Measure& width) {
    while (!m_dirtyWidths.empty()) SettleWidths(*m_dirtyWidths.begin(), width);
    int best = 0;
    for (const Block& b : m_blocks) best = std::max(best, b.maxWidth);
    return best;
}

}  // namespace orv
