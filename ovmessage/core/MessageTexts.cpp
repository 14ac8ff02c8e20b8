/*
 * Looks up the library's texts by number, fills in their places, and formats numbers and names for
 * display. LibraryTextWith joins the first two steps, and values are turned into strings before
 * they reach it. The functions keep no state and return strings of their own.
 */
#include "ovmessage/core/MessageTexts.h"

#include <cmath>
#include <cstdio>

#include "common/DigitGrouping.h"
#include "common/NameForDisplay.h"
#include "common/ResourceText.h"

// Declared outside the namespace on purpose: inside it, the same line would name a different
// function and the link would fail.
const res::StringTable& OVMessageStringTable();

namespace orv::ovmessage {

std::string LibraryText(unsigned id) {
    const char* text = OVMessageStringTable().Find(id);
    return text ? std::string(text) : std::string();
}

// Reads the template once and never rescans what it inserted. "%s of %d" with "3" and "9" gives "3
// of 9"; both kinds of place take the text unchanged, and surplus values are ignored. "%%" is no
// escape: "%%s" with "x" gives "%x".
std::string FillTemplate(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(text.size() + 32);
    auto next = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
            next != values.end()) {
            out.append(*next++);
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string LibraryTextWith(unsigned id, std::initializer_list<std::string_view> values) {
    return FillTemplate(LibraryText(id), values);
}

std::string FormatWithCommas(uint32_t value) { return FormatInt64WithCommas(int64_t(value)); }

std::string FormatSizeWithCommas(double value) {
    if (!(value >= 0.5)) return "0";  // also NaN
    // Large enough for the biggest finite double, which has 309 digits.
    char digits[400];
    // Rounded first because "%.0f" alone usually takes halves to the even number: 2.5 would print
    // as 2 instead of 3.
    std::snprintf(digits, sizeof digits, "%.0f", std::round(value));
    std::string text = digits;
    InsertThousandsSeparators(text, ",");
    return text;
}

std::string FormatBytesWithCommas(uint64_t value) {
    std::string text = std::to_string(value);
    InsertThousandsSeparators(text, ",");
    return text;
}

std::string ToValidUtf8(std::string_view text) { return orv::NameForDisplay(text); }

// Bytes outside A to Z are compared exactly, so accented letters in UTF-8 that differ in case
// count as different.
bool DiffersIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return true;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return true;
    }
    return false;
}

}  // namespace orv::ovmessage
