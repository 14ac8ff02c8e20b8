/*
 * Turns a page rectangle, margins and row counts into a list of page starts, without drawing
 * anything. Margins converted by PrintMarginToDevice go into MakePrintArea, which sets
 * rowsPerPage; LayOutPrintedPages reads that number, so it has to run afterwards. The row counts
 * it asks for can come from the size of WrapPrintedLine's result. Page Setup values are loaded and
 * saved through one table that pairs value names with fields.
 */
#include "texteditor/view/PrintLayout.h"

#include <algorithm>
#include <cstdint>

#include "texteditor/view/TextColumns.h"

namespace orv {

int PrintMarginToDevice(int hundredthsMm, int dotsPerInch) {
    // An inch is 2540 hundredths of a millimetre, and adding half of that rounds to the nearest
    // unit: 1000 at 600 dpi gives 601270 / 2540 = 236. The product can pass the range of int,
    // hence 64 bits.
    int64_t v = int64_t(std::max(0, hundredthsMm)) * std::max(1, dotsPerInch);
    return int(std::min<int64_t>((v + 1270) / 2540, INT32_MAX / 4));
}

PrintLayout MakePrintArea(const PrintPageGeometry& g) {
    PrintLayout layout;
    ClientRect page = g.page;
    if (page.right < page.left) std::swap(page.left, page.right);
    if (page.bottom < page.top) std::swap(page.top, page.bottom);
    int lineHeight = std::max(1, g.lineHeight);
    int band = lineHeight + lineHeight / 2;
    ClientRect area{page.left + g.marginLeft, page.top + g.marginTop, page.right - g.marginRight,
                    page.bottom - g.marginBottom};
    if (g.header) {
        layout.headerBand = {area.left, area.top, area.right, area.top + band};
        area.top += band;
    }
    // The footer band lies inside the bottom margin's edge, so the text stops above it.
    if (g.footer) {
        area.bottom -= band;
        layout.footerBand = {area.left, area.bottom, area.right, area.bottom + band};
    }
    // Margins wider or taller than the page still leave one cell and one row to print in.
    if (area.right <= area.left) area.right = area.left + 1;
    if (area.bottom - area.top < lineHeight) area.bottom = area.top + lineHeight;
    layout.area = area;
    // Only whole rows count: 1010 units at 20 a row give 50 rows.
    layout.rowsPerPage = std::max(1, (area.bottom - area.top) / lineHeight);
    return layout;
}

void LayOutPrintedPages(PrintLayout& layout, int lineCount, const std::function<int(int line)>& rowsOfLine) {
    layout.pageStarts.clear();
    layout.pageStarts.push_back({0, 0});
    int perPage = std::max(1, layout.rowsPerPage);
    int used = 0;  // rows filled on the current page
    for (int line = 0; line < lineCount; ++line) {
        int rows = std::max(1, rowsOfLine(line));
        if (used + rows <= perPage) {
            used += rows;
            continue;
        }
        if (used > 0) {
            layout.pageStarts.push_back({line, 0});
            used = 0;
        }
        // A line taller than a page goes on over the following pages.
        int row = 0;
        // With 50 rows a page, a line of 120 rows adds starts at rows 50 and 100 and leaves used
        // at 20. The strict comparison keeps a line of exactly 100 rows from adding an empty page.
        while (rows - row > perPage) {
            row += perPage;
            layout.pageStarts.push_back({line, row});
        }
        used = rows - row;
    }
}

std::vector<int> WrapPrintedLine(std::string_view text, int cellsPerRow, bool singleByte) {
    std::vector<int> starts{0};
    int length = int(text.size());
    cellsPerRow = std::max(1, cellsPerRow);
    int rowStart = 0, cells = 0, breakAfterSpace = -1;
    for (int i = 0; i < length;) {
        int n = CharLengthAt(text.data(), length, i, singleByte);
        int w = CodePointCells(CodePointAt(text.data(), length, i, singleByte));
        // With 5 cells a row, "ab cd ef" overflows at i = 5 and the new row starts at 3, after the
        // first space. The test i > rowStart lets a character wider than the row stand alone
        // instead of opening empty rows.
        if (cells + w > cellsPerRow && i > rowStart) {
            int next = breakAfterSpace > rowStart ? breakAfterSpace : i;
            starts.push_back(next);
            rowStart = next;
            breakAfterSpace = -1;
            cells = 0;
            // i does not move back, so the cells of the word carried over are counted again.
            for (int j = rowStart; j < i;) {
                cells += CodePointCells(CodePointAt(text.data(), length, j, singleByte));
                j += CharLengthAt(text.data(), length, j, singleByte);
            }
        }
        cells += w;
        if (text[size_t(i)] == ' ') breakAfterSpace = i + 1;
        i += n;
    }
    return starts;
}

std::string MakePrintFooterText(int page, int pageCount) {
    return "Page " + std::to_string(page) + "/" + std::to_string(pageCount);
}

}  // namespace orv

#include "texteditor/RegistryAccess.h"

namespace orv {

namespace {
struct SetupField {
    const char* name;
    int PrintPageSetup::*field;
};
constexpr SetupField kSetupFields[] = {
    {"PageWidth", &PrintPageSetup::paperWidth}, {"PageHeight", &PrintPageSetup::paperHeight},
    {"PageLeft", &PrintPageSetup::left},        {"PageRight", &PrintPageSetup::right},
    {"PageTop", &PrintPageSetup::top},          {"PageBottom", &PrintPageSetup::bottom},
};
// Larger values are no paper or margin (a metre); they are not taken.
constexpr uint32_t kSetupLimit = 100000;
}  // namespace

PrintPageSetup LoadPrintPageSetup(RegistryKeyHandle* root, const char* keyPath) {
    PrintPageSetup setup;
    if (!root) return setup;
    for (const SetupField& f : kSetupFields) {
        uint32_t v = 0;
        // A missing or too large value leaves the field at its default.
        if (LoadRegistryNumber(root, keyPath, f.name, v) && v <= kSetupLimit) setup.*f.field = int(v);
    }
    return setup;
}

bool SavePrintPageSetup(RegistryKeyHandle* root, const char* keyPath, const PrintPageSetup& setup) {
    if (!root) return false;
    bool ok = true;
    // The save stands before "&& ok", so one failure does not keep the remaining values from being
    // written.
    for (const SetupField& f : kSetupFields)
        ok = SaveRegistryNumber(root, keyPath, f.name, uint32_t(std::max(0, setup.*f.field))) && ok;
    return ok;
}

}  // namespace orv
