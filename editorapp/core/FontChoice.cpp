/*
 * Converts between point sizes and font heights through one 64-bit rounding division, and between
 * script list positions and character sets by table lookup. Unusable input gives a fixed fallback
 * value instead of an error.
 */
#include "editorapp/core/FontChoice.h"

#include <climits>
#include <cstdlib>

namespace orv::textavo {

namespace {

// n / d rounded half away from zero (d not 0).
int64_t RoundedDiv(int64_t n, int64_t d) {
    int64_t q = n / d;
    // A remainder of at least half the divisor moves the quotient one step away from zero: -5 / 2
    // truncates to -2, then becomes -3.
    if (std::llabs(n % d) * 2 >= std::llabs(d)) q += ((n < 0) != (d < 0)) ? -1 : 1;
    return q;
}

}  // namespace

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const int64_t result = RoundedDiv(int64_t(a) * int64_t(b), c);
    if (result > INT_MAX || result < INT_MIN) return -1;
    return static_cast<int>(result);
}

// Height -16 at 96 pixels per inch gives 12 points.
int PointSizeFromHeight(int height, int pixelsPerInch) { return -MulDiv(height, 72, pixelsPerInch); }

int HeightFromSizeText(std::string_view text, int pixelsPerInch) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t size = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        size = size * 10 + (text[i] - '0');
        // Stops before the accumulator can overflow on a long run of digits.
        if (size > INT_MAX) return 0;
    }
    if (negative) size = -size;
    // Negated to mean a character height: "10" at 96 gives 13.33, so -13.
    const int64_t height = -RoundedDiv(size * pixelsPerInch, 72);
    return height > INT_MAX || height < INT_MIN ? 0 : static_cast<int>(height);
}

int ScriptIndexOfCharset(uint8_t charset) {
    for (size_t i = 0; i < kScriptCharsets.size(); ++i)
        if (kScriptCharsets[i].charset == charset) return static_cast<int>(i);
    return 0;
}

uint8_t CharsetOfScriptIndex(int index) {
    if (index < 0 || static_cast<size_t>(index) >= kScriptCharsets.size()) return 0;
    return kScriptCharsets[static_cast<size_t>(index)].charset;
}

}  // namespace orv::textavo
