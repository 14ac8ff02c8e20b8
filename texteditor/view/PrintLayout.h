// Page layout of printed source text, without a printer: the text area of a page (margins,
// header and footer bands taken off), the rows of each printed line (word breaks at the
// printer's character cells), and where every page starts. Lines move whole to the next page
// when they do not fit in the rest of one; a line taller than a page starts a page and goes on
// over as many pages as it needs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "texteditor/view/TextViewTypes.h"

namespace orv {

// Page margins in hundredths of a millimetre, the unit the page-setup settings are kept in.
constexpr int PRINT_MARGIN_DEFAULT = 1000;

struct PrintPageGeometry {
    ClientRect page;  // the page's drawing rectangle in device units
    int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;  // device units
    int lineHeight = 1;                                                    // one printed row
    bool header = false;
    bool footer = true;
};

struct PrintRowRef {
    int line = 0;
    int row = 0;  // printed row within the line
    friend bool operator==(const PrintRowRef&, const PrintRowRef&) = default;
};

struct PrintLayout {
    ClientRect area;        // where the text goes
    ClientRect headerBand;  // above the area (empty when there is no header)
    ClientRect footerBand;  // below the area, inside the bottom margin's edge
    int rowsPerPage = 1;
    std::vector<PrintRowRef> pageStarts;
    int PageCount() const { return int(pageStarts.size()); }
    // The first row after page `page` (0-based): the next page's start, or past the text.
    PrintRowRef PageEnd(int page, int lineCount) const {
        return page + 1 < PageCount() ? pageStarts[size_t(page) + 1] : PrintRowRef{lineCount, 0};
    }
};

// A margin of hundredths of a millimetre in device units at `dotsPerInch`.
int PrintMarginToDevice(int hundredthsMm, int dotsPerInch);

// The area and bands of a page (the area keeps at least one row, even under huge margins).
PrintLayout MakePrintArea(const PrintPageGeometry& geometry);
// Lays out `lineCount` lines; `rowsOfLine` gives a line's printed rows (1 for an empty line).
void LayOutPrintedPages(PrintLayout& layout, int lineCount, const std::function<int(int line)>& rowsOfLine);

// Where the rows of an expanded line start (byte offsets; the first is 0) when a row holds
// `cellsPerRow` cells: rows break after a space; a word wider than a row breaks inside.
std::vector<int> WrapPrintedLine(std::string_view expanded, int cellsPerRow, bool singleByte);

// "Page n/N".
std::string MakePrintFooterText(int page, int pageCount);

}  // namespace orv

namespace orv {

struct RegistryKeyHandle;

// Paper size and margins of Page Setup, hundredths of a millimetre; the paper size is 0 when
// none was chosen.
struct PrintPageSetup {
    int paperWidth = 0, paperHeight = 0;
    int left = PRINT_MARGIN_DEFAULT, right = PRINT_MARGIN_DEFAULT;
    int top = PRINT_MARGIN_DEFAULT, bottom = PRINT_MARGIN_DEFAULT;
};

// The values "PageWidth", "PageHeight", "PageLeft", "PageRight", "PageTop", "PageBottom" of a
// settings key; missing values keep their defaults.
PrintPageSetup LoadPrintPageSetup(RegistryKeyHandle* root, const char* keyPath);
bool SavePrintPageSetup(RegistryKeyHandle* root, const char* keyPath, const PrintPageSetup& setup);

}  // namespace orv
