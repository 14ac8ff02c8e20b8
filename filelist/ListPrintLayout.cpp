/*
 * Turns printer metrics and a row count into page geometry, then cuts the rows into pages and the
 * columns into boxes, keeping no state. RowsOfPage works from the plan of PlanListPrint, so both
 * need the same row count.
 */
#include "filelist/ListPrintLayout.h"

#include <algorithm>

namespace orv {

ListPrintPlan PlanListPrint(const ListPrintMetrics& m, size_t rowCount) {
    ListPrintPlan plan;
    plan.top = 0;
    plan.bottom = m.pageHeight;
    if (m.tractorFeed) {
        plan.top += m.dpiY;
        plan.bottom -= m.dpiY;
    }
    const int lh = std::max(1, m.lineHeight);
    // A page too small for the header and footer still prints one row a page (never a division by 0).
    plan.rowsPerPage = std::max(1, (plan.bottom - plan.top) / lh - 8);
    const size_t per = static_cast<size_t>(plan.rowsPerPage);
    // Rounds up so a part page counts: 101 rows at 46 a page give (101 + 45) / 46 = 3.
    plan.pageCount = static_cast<int>(std::max<size_t>(1, (rowCount + per - 1) / per));
    return plan;
}

std::pair<size_t, size_t> RowsOfPage(const ListPrintPlan& plan, int page, size_t rowCount) {
    if (page < 1) return {0, 0};
    const size_t per = static_cast<size_t>(plan.rowsPerPage);
    // A page past the end becomes an empty range: with those 101 rows, page 3 is {92, 101} and
    // page 4 {101, 101}.
    const size_t first = std::min(rowCount, static_cast<size_t>(page - 1) * per);
    return {first, std::min(rowCount, first + per)};
}

std::vector<PrintColumnBox> PrintColumnBoxes(const ListColumnLayout& screen, const ListPrintMetrics& m) {
    std::vector<PrintColumnBox> boxes;
    const int sc = std::max(1, m.screenCharWidth);
    int x = 0;
    for (int column : screen.order) {
        if (column < 0 || column >= kListColumnCount) continue;
        if (x >= m.pageWidth) break;
        // The added character makes up for the fraction the division drops: 100 pixels at 7 each
        // is 14 + 1 = 15.
        const int width = (screen.widths[static_cast<size_t>(column)] / sc + 1) * m.charWidth;
        boxes.push_back({column, x, width});
        x += width;
    }
    return boxes;
}

std::string PrintTitle(const std::string& listTitle, const std::string& documentTitle) {
    return listTitle.size() > 68 ? documentTitle : listTitle;
}

}  // namespace orv
