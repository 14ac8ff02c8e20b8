// The arithmetic of the editor's font page: point sizes and font heights at the screen's pixels
// per inch, and the scripts the page offers with the character sets they stand for.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orv::textavo {

// a * b / c rounded half away from zero, computed without overflow; -1 when c is 0 or the
// result does not fit an int.
int MulDiv(int a, int b, int c);

// The size the page shows for a font height (negative: a character height in pixels).
int PointSizeFromHeight(int height, int pixelsPerInch);
// The height for the size field's text: its leading decimal digits (after blanks and a sign) as
// points; a text that is no number gives 0, the default height.
int HeightFromSizeText(std::string_view text, int pixelsPerInch);

inline constexpr int kSizeTextMax = 32;
inline constexpr std::array<int, 16> kFontSizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct ScriptCharset {
    const char* script;
    uint8_t charset;
};
inline constexpr std::array<ScriptCharset, 8> kScriptCharsets = {{{"Western", 0},
                                                                  {"Hebrew", 177},
                                                                  {"Arabic", 178},
                                                                  {"Greek", 161},
                                                                  {"Turkish", 162},
                                                                  {"Baltic", 186},
                                                                  {"Central European", 238},
                                                                  {"Cyrillic", 204}}};
// The script list index of a character set; one not in the table is "Western" (0).
int ScriptIndexOfCharset(uint8_t charset);
// The character set of a script list index; an index outside the list is 0.
uint8_t CharsetOfScriptIndex(int index);

}  // namespace orv::textavo
