// Colour values in the web's terms: a COLORREF (red in the low byte) with its six-digit text, and
// the table of the 140 named web colours the Named Web Colors page lists.
//
// The table follows the CSS keywords with two departures kept on purpose, because palettes and
// texts made with them name these values: entry 17 is "cornflower" (the cornflowerblue value),
// and darkseagreen is 143,188,139. Aqua/cyan and fuchsia/magenta share one value each; a search
// by value finds the first of the two.
#pragma once

#include <cstdint>
#include <string>

namespace orv::ui {

constexpr uint32_t MakeColorRef(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

class CHtmlColor {
public:
    CHtmlColor() = default;
    explicit CHtmlColor(uint32_t colorref) : color_(colorref & 0xFFFFFF) {}

    uint32_t GetColorRef() const { return color_; }
    int GetRed() const { return int(color_ & 0xFF); }
    int GetGreen() const { return int((color_ >> 8) & 0xFF); }
    int GetBlue() const { return int((color_ >> 16) & 0xFF); }
    // "RRGGBB", upper case, no number sign.
    std::string FormatHex() const;

    // The colour of a table entry; black for an index outside 0..139.
    static CHtmlColor FromNamedColor(int index);

private:
    uint32_t color_ = 0;
};

constexpr int kNamedColorCount = 140;

// The entry's name; empty for an index outside 0..139.
std::string GetNamedColorName(int index);
// The first entry holding exactly this colour: its index and name; -1 (name untouched) for none.
int FindNamedColor(uint32_t colorref, std::string& name);
int FindNamedColorEntry(uint32_t colorref, CHtmlColor& out);

}  // namespace orv::ui
