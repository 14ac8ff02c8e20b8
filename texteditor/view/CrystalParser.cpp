#include "texteditor/view/CrystalParser.h"

#include <algorithm>

#include "texteditor/view/TextColumns.h"

namespace orv {

int PairList::InsertSorted(uint32_t key, uint32_t value) {
    int n = *m_count;
    Pair* end = m_pairs + n;
    Pair* at = std::lower_bound(m_pairs, end, key, [](const Pair& p, uint32_t k) { return p.first < k; });
    if (at != end && at->first == key) {
        at->second = value;
        return 1;
    }
    if (n >= m_capacity) return 0;
    std::move_backward(at, end, end + 1);
    *at = {key, value};
    *m_count = n + 1;
    return 1;
}

void CCrystalParser::ComputeWrapPositions(int line, int width, std::vector<int>* positions, int& count) const {
    if (!m_view) return;
    const char* text = m_view->QueryLineText(line);
    int n = m_view->QueryLineLength(line);
    if (!text || n <= 0) return;
    width = std::max(width, 1);
    int tabSize = std::max(m_view->QueryTabSize(), 1);
    bool single = m_view->IsSingleByteText();

    int rowWidth = 0, column = 0;
    int breakChar = 0, breakColumn = 0;
    bool afterBlank = false;
    int lastBreak = 0;       // start of the current row
    int rowStartColumn = 0;  // line column where the current row's first character starts
    auto record = [&](int at) {
        if (at >= n) return;  // the row ends with the line
        if (positions) positions->push_back(at);
        ++count;
        lastBreak = at;
    };
    for (int i = 0; i < n;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int len = c < 0x80 ? 1 : CharLengthAt(text, n, i, single);
        if (afterBlank) {
            breakChar = i;
            breakColumn = column;
            afterBlank = false;
        }
        int w = c < 0x80 && c != '\t' ? 1 : CharCellsAt(text, n, i, column, tabSize, single);
        bool wordStarted = breakChar > lastBreak;
        // A wide character that does not fit what is left of the row begins the next one.
        if (w > 1 && column > rowStartColumn && column - rowStartColumn + w > width) {
            if (!wordStarted) {
                breakChar = i;
                breakColumn = column;
            }
            record(breakChar);
            rowStartColumn = breakColumn;
            rowWidth = column - breakColumn;
            wordStarted = false;
        }
        rowWidth += w;
        column += w;
        if (c == '\t' || c == ' ') afterBlank = true;
        if (rowWidth >= width) {
            if (!wordStarted) {
                // The row is one word: it is cut here, this character opening the next row
                // unless it is the row's only one.
                breakChar = i > lastBreak ? i : i + len;
                breakColumn = column;
                rowStartColumn = breakChar == i ? column - w : column;
            } else {
                rowStartColumn = breakColumn;
            }
            record(breakChar);
            rowWidth = column - breakColumn;
        }
        i += len;
    }
}

}  // namespace orv
