#pragma once
// The page layout of a printed file list: rows per page, page count, the rows of a page and the
// column boxes, in printer units. The printout draws; this only measures.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "filelist/FileListItem.h"

namespace orv {

struct ListPrintMetrics {
    int pageWidth = 0;  // printable area, printer pixels
    int pageHeight = 0;
    int dpiY = 0;              // printer pixels per inch, vertically
    bool tractorFeed = false;  // continuous paper: one inch less at top and bottom
    int lineHeight = 1;        // of the printer font
    int charWidth = 1;         // average character width of the printer font
    int screenCharWidth = 1;   // width of "a" in the list's font on screen
};

struct ListPrintPlan {
    int top = 0, bottom = 0;  // the page rectangle's top and bottom
    int rowsPerPage = 1;
    int pageCount = 1;
};

// Rows per page = page height / line height - 8 (header and footer lines), at least 1; pages
// enough for every row, at least one (the header of an empty list).
ListPrintPlan PlanListPrint(const ListPrintMetrics& m, size_t rowCount);

// The rows [first, end) of a page (numbered from 1).
std::pair<size_t, size_t> RowsOfPage(const ListPrintPlan& plan, int page, size_t rowCount);

struct PrintColumnBox {
    int column = 0;
    int left = 0;
    int width = 0;
};

// The columns in display order, each (screen width / screen character width + 1) printer
// characters wide; a column that would start at or past the right edge ends the line.
std::vector<PrintColumnBox> PrintColumnBoxes(const ListColumnLayout& screen, const ListPrintMetrics& m);

// The page header's title: the list's title, or the document's when the list's is longer than
// 68 characters.
std::string PrintTitle(const std::string& listTitle, const std::string& documentTitle);

}  // namespace orv
