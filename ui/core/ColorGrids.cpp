/*
 * Converts between points, cell indexes and cell rectangles of a colour grid, and between web-safe
 * indexes, colours and their texts. Cell sizes are whole-number quotients of the grid's size, so
 * cells fill the grid exactly when it has first been cut by TrimGridRect.
 */
#include "ui/core/ColorGrids.h"

#include <cstdio>

#include "ui/core/HtmlColors.h"

namespace orv::ui {

IntRect TrimGridRect(const IntRect& frame, ColorGridShape shape) {
    IntRect r = frame;
    // Integer division drops the remainder: a frame 365 wide with 18 columns gets cells of 20 and
    // a width of 360.
    r.right = r.left + (frame.Width() / shape.columns) * shape.columns;
    r.bottom = r.top + (frame.Height() / shape.rows) * shape.rows;
    return r;
}

int GridCellAt(const IntRect& grid, ColorGridShape shape, int x, int y) {
    const int cw = grid.Width() / shape.columns, ch = grid.Height() / shape.rows;
    if (cw <= 0 || ch <= 0 || !grid.Contains(x, y)) return -1;
    const int c = (x - grid.left) / cw, r = (y - grid.top) / ch;
    // Reached in an untrimmed grid: at width 365 the offset 362 gives column 18, past the last
    // one.
    if (c >= shape.columns || r >= shape.rows) return -1;
    return c * shape.rows + r;
}

// Reverses GridCellAt without a range check: with 12 rows, index 27 is column 2, row 3.
IntRect GridCellRect(const IntRect& grid, ColorGridShape shape, int index) {
    const int cw = grid.Width() / shape.columns, ch = grid.Height() / shape.rows;
    const int c = index / shape.rows, r = index % shape.rows;
    const int left = grid.left + c * cw, top = grid.top + r * ch;
    return {left, top, left + cw, top + ch};
}

uint32_t WebSafeColor(int index) {
    if (index < 0 || index >= 216) return 0;
    // The index is read as three base-6 digits, counted down from 5: 40 gives 4, 5, 1, which is
    // (204, 255, 51).
    const int r = 5 - index / 36, g = 5 - (index / 6) % 6, b = 5 - index % 6;
    return MakeColorRef(uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51));
}

bool IsWebSafe(uint8_t r, uint8_t g, uint8_t b) { return r % 51 == 0 && g % 51 == 0 && b % 51 == 0; }

int FindWebSafeIndex(uint32_t colorref) {
    for (int i = 215; i >= 0; --i)
        if (WebSafeColor(i) == colorref) return i;
    return -1;
}

std::string HashHexText(uint32_t colorref) { return "(#" + CHtmlColor(colorref).FormatHex() + ")"; }

std::string RgbTupleText(uint32_t colorref) {
    const CHtmlColor c(colorref);
    char text[32];
    std::snprintf(text, sizeof text, "(%u, %u, %u)", unsigned(c.GetRed()), unsigned(c.GetGreen()),
                  unsigned(c.GetBlue()));
    return text;
}

std::string NamedColorText(uint32_t colorref, bool useName) {
    std::string name;
    if (useName && FindNamedColor(colorref & 0xFFFFFF, name) >= 0) return name + " " + HashHexText(colorref);
    return HashHexText(colorref);
}

std::string NamedCellText(int index, bool useName) {
    return GetNamedColorName(index) + (useName ? " " : "") +
           HashHexText(CHtmlColor::FromNamedColor(index).GetColorRef());
}

}  // namespace orv::ui
