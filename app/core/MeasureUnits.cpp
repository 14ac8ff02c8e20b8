/*
 * Converts between measurement texts and whole twips by way of a seven-row unit table. The
 * constructor fills the rows with built-in abbreviations, which LoadUnitNames may replace; from
 * then on both directions use the new names. TextToTwips has ReadDecimal take the number, looks up
 * the word after it and scales. TwipsToText writes in the unit chosen by the public `unitIndex`,
 * which TextToTwips uses only when the text names no unit.
 */
#include "app/core/MeasureUnits.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <vector>

#include "common/ResourceText.h"

namespace orv::app {

MeasureUnits::MeasureUnits()
    : units_{{
          {1440, 180, 720, 1440, 90, 65169, 0, "\""},
          {568, 142, 284, 568, 142, 65189, 1, "cm"},
          {20, 120, 720, 720, 100, 65190, 1, "pt"},
          {240, 240, 1440, 1440, 120, 65201, 1, "pi"},
          {1440, 180, 720, 1440, 90, 65170, 0, "in"},
          {1440, 180, 720, 1440, 90, 65178, 0, "inch"},
          {1440, 180, 720, 1440, 90, 65179, 0, "inches"},
      }} {}

void MeasureUnits::LoadUnitNames() {
    for (MeasureUnit& u : units_) {
        std::string text = LoadResourceText(static_cast<unsigned>(u.abbreviationId));
        // A text that comes back empty leaves the built-in abbreviation in place.
        if (!text.empty()) u.abbreviation = std::move(text);
    }
}

const MeasureUnit& MeasureUnits::Unit(int index) const {
    // Falls back to row 0, so TwipsToText always has a divisor other than zero; GetUnitTwips
    // answers 0 instead.
    if (index < 0 || index >= kUnitCount) index = 0;
    return units_[static_cast<size_t>(index)];
}

int MeasureUnits::GetUnitTwips(int index) const {
    if (index < 0 || index >= kUnitCount) return 0;
    return units_[static_cast<size_t>(index)].twipsPerUnit;
}

const std::string& MeasureUnits::GetUnitName(int index) const {
    static const std::string empty;
    if (index < 0 || index >= kUnitCount) return empty;
    return units_[static_cast<size_t>(index)].abbreviation;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// strtod in the C locale, whatever the process locale says: "2.5" must read the same in a
// locale whose decimal separator is a comma. Only plain decimal numbers are taken: strtod would
// also accept "nan", "inf" and hexadecimal forms.
bool ReadDecimal(std::string_view text, double& value, size_t& used) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        size_t expDigits = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++expDigits;
        // An exponent counts only if it has digits: "2em" is read as 2 and leaves "em" as the unit
        // word.
        if (expDigits) i = j;
    }
    std::string number(text.substr(0, i));
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (!c) return false;
    char* end = nullptr;
    value = strtod_l(number.c_str(), &end, c);
    freelocale(c);
    used = i;
    return std::isfinite(value);
}

}  // namespace

bool MeasureUnits::TextToTwips(std::string_view text, int& twips) const {
    if (text.empty()) return false;
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;  // strtod skips leading blanks
    double value = 0;
    size_t used = 0;
    if (!ReadDecimal(text.substr(start), value, used)) return false;
    // The number is rounded to single precision before it is scaled.
    float number = static_cast<float>(value);
    // A value such as 1e39 is finite as a double but not in single precision.
    if (!std::isfinite(number)) return false;
    size_t pos = start + used;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    int unit = unitIndex;
    std::string_view rest = text.substr(pos);
    if (!rest.empty()) {
        unit = -1;
        for (int i = 0; i < kUnitCount; ++i) {
            const std::string& name = units_[static_cast<size_t>(i)].abbreviation;
            // Comparing the lengths first keeps "i" from matching "in". Blanks after the unit word
            // are part of `rest`, so "2 cm " is refused.
            if (name.size() == rest.size() && strncasecmp(name.data(), rest.data(), rest.size()) == 0) {
                unit = i;
                break;
            }
        }
        if (unit < 0) return false;
    }
    double scaled = static_cast<double>(number) * GetUnitTwips(unit);
    // Rounds halves away from zero once trunc has cut the fraction.
    scaled = scaled >= 0 ? scaled + 0.5 : scaled - 0.5;
    scaled = std::trunc(scaled);
    if (!(scaled >= INT32_MIN && scaled <= INT32_MAX)) return false;
    twips = static_cast<int>(scaled);
    return true;
}

std::string MeasureUnits::TwipsToText(int twips, int decimals) const {
    const MeasureUnit& unit = Unit(unitIndex);
    const int64_t u = unit.twipsPerUnit;
    if (decimals < 0) decimals = 0;
    if (decimals > 9) decimals = 9;
    std::vector<int64_t> digits(static_cast<size_t>(decimals) + 1);
    // Widened before the negation, since the lowest int has no positive counterpart.
    int64_t c = twips < 0 ? -static_cast<int64_t>(twips) : twips;
    for (int64_t& d : digits) {
        d = c / u;
        c = (c - d * u) * 10;
    }
    // `c` already holds ten times the remainder. For 570 twips in cm with two decimals the digits
    // are 1, 0, 0 and c is 2000, at least 284, so the last digit becomes 1 and both decimals stay.
    if (c >= u / 2) {
        digits.back() += 1;
        // Carries tens leftwards: 1135 twips give 1, 9, 10, then 2, 0, 0, hence "2 cm". The first
        // element holds the whole part and may exceed 9.
        for (size_t i = digits.size() - 1; i > 0 && digits[i] == 10; --i) {
            digits[i] = 0;
            digits[i - 1] += 1;
        }
    }
    int n = decimals;
    while (n > 0 && digits[static_cast<size_t>(n)] == 0) --n;
    char buf[64];
    // The digits only decided how many decimals to show; the number and its sign come from `twips`
    // itself.
    std::snprintf(buf, sizeof buf, "%.*f", n, static_cast<double>(twips) / static_cast<double>(u));
    std::string out(buf);
    // "%f" follows the process locale; the texts of the editor use a point.
    for (char& ch : out)
        if (ch == ',') ch = '.';
    if (unit.blankBeforeAbbreviation == 1) out += ' ';
    out += unit.abbreviation;
    return out;
}

}  // namespace orv::app
