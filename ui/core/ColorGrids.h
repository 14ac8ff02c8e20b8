// The grids of the Web Safe Colors and Named Web Colors pages: which cell lies where (cells are
// counted down the columns), the colour of each cell and the texts the pages show for it.
#pragma once

#include <cstdint>
#include <string>

#include "ui/core/CustomColor.h"

namespace orv::ui {

struct ColorGridShape {
    int columns;
    int rows;
    int Cells() const { return columns * rows; }
};

constexpr ColorGridShape kNamedGrid{14, 10};
constexpr ColorGridShape kWebSafeGrid{18, 12};

// The frame cut down to whole cells.
IntRect TrimGridRect(const IntRect& frame, ColorGridShape shape);
// The index of the cell under a point of the (trimmed) grid; -1 outside it.
int GridCellAt(const IntRect& grid, ColorGridShape shape, int x, int y);
IntRect GridCellRect(const IntRect& grid, ColorGridShape shape, int index);

// The 216 web-safe colours, white first, black last, blue changing fastest; black outside 0..215.
uint32_t WebSafeColor(int index);
// The last web-safe entry equal to the colour; -1 when the colour is not web-safe.
int FindWebSafeIndex(uint32_t colorref);
bool IsWebSafe(uint8_t r, uint8_t g, uint8_t b);

// "(#RRGGBB)" and "(r, g, b)" of a colour.
std::string HashHexText(uint32_t colorref);
std::string RgbTupleText(uint32_t colorref);
// The named page's colour text for a colour: "name (#RRGGBB)" when useName and the colour is
// named, else "(#RRGGBB)".
std::string NamedColorText(uint32_t colorref, bool useName);
// The same for a picked cell: the cell's name always, " (#" with useName, "(#" without.
std::string NamedCellText(int index, bool useName);

}  // namespace orv::ui
