/*
 * Parses, checks and formats the text of a numeric field. ReadNumber does the parsing, IsValid
 * classifies its result, and GetValue, ChangeBy and CheckEdit build on that classification. Text
 * is produced by Format, which first lets ConstructFormat raise the shared decimal count, so
 * formatting one value can lengthen how later ones are shown.
 */
#include "ui/core/NumEditModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orv::ui {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Reads a number as "%f" would in the C locale: leading blanks, a sign, then the number; a
// magnitude past the float's range reads as infinity. `rest` is what follows.
bool ReadNumber(std::string_view text, float& value, std::string_view& rest) {
    std::string s(text);
    // One character replaces another, so offsets in this copy also hold for text, which the
    // computation of rest relies on.
    std::replace(s.begin(), s.end(), ',', '.');
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // from_chars accepts a minus sign itself, so without this test "+-5" would read as a number.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) return false;
    double d = 0;
    const char* first = s.data() + i;
    const char* last = s.data() + s.size();
    auto r = std::from_chars(first, last, d, std::chars_format::general);
    if (r.ptr == first) return false;
    // On a range error from_chars leaves d unset but still moves ptr past the number, so 1e400
    // becomes infinity here and 1e-400 zero.
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero.
        d = 0;
        bool big = false;
        for (const char* p = first; p < r.ptr; ++p)
            if (*p == 'e' || *p == 'E') big = p + 1 < r.ptr && p[1] != '-';
        if (big) d = std::numeric_limits<double>::infinity();
    }
    value = float(negative ? -d : d);
    rest = text.substr(size_t(r.ptr - s.data()));
    return true;
}

std::string Fixed(float value, int decimals) {
    // Decimals reach at most 9 (0.000123456), so even FLT_MAX with its 39 digits fits.
    char text[80];
    auto r = std::to_chars(text, text + sizeof text, double(value), std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return {};
    return std::string(text, r.ptr);
}

}  // namespace

int NumEditModel::IsValid(std::string_view text) const {
    if (text == "+" || text == "-") return kNumLoneSign;
    float v = 0;
    std::string_view rest;
    if (!ReadNumber(text, v, rest)) return kNumNotNumber;
    // Anything but blanks after the number is a second item.
    if (std::any_of(rest.begin(), rest.end(), [](char c) { return !IsSpace(c); })) return kNumNotNumber;
    // The negated comparison also rejects NaN, which from_chars can read and which fails every
    // ordering test.
    if (v > maximum_ || !(v >= minimum_)) return kNumOutOfRange;
    return kNumValid;
}

float NumEditModel::GetValue(std::string_view text) const {
    if (IsValid(text) != kNumValid) return minimum_;
    float v = 0;
    std::string_view rest;
    ReadNumber(text, v, rest);
    return v;
}

// Six significant digits hide float noise: 0.1f counts one decimal, 0.125 three. The count never
// falls, and exponent digits are not counted.
int NumEditModel::ConstructFormat(float value) {
    char text[80];
    auto r = std::to_chars(text, text + sizeof text, double(value), std::chars_format::general, 6);
    if (r.ec == std::errc()) {
        std::string_view shown(text, size_t(r.ptr - text));
        const size_t dot = shown.find('.');
        if (dot != std::string_view::npos) {
            int digits = 0;
            for (size_t i = dot + 1; i < shown.size() && shown[i] >= '0' && shown[i] <= '9'; ++i) ++digits;
            decimals_ = std::max(decimals_, digits);
        }
    }
    return decimals_;
}

std::optional<std::string> NumEditModel::Format(float value) {
    if (value > maximum_ || value < minimum_ || std::isnan(value)) return std::nullopt;
    return Fixed(value, ConstructFormat(value));
}

std::optional<std::string> NumEditModel::ChangeBy(std::string_view text, int steps) {
    // Invalid text steps from the minimum: with range 0..10 and delta 0.5, two steps up from "abc"
    // give 1.
    float v = GetValue(text) + float(steps) * delta_;
    if (v > maximum_) v = maximum_;
    if (v < minimum_) v = minimum_;
    return Format(v);
}

// With range 0..100, changing "50" to "500" puts back 50, written with the decimals reached so
// far.
std::optional<std::string> NumEditModel::CheckEdit(std::string_view before, std::string_view after) {
    switch (IsValid(after)) {
    case kNumValid: ConstructFormat(GetValue(after)); return std::nullopt;
    case kNumLoneSign: return std::nullopt;
    default: break;
    }
    const float previous = GetValue(before);
    if (auto text = Format(previous)) return text;
    return std::string(before);
}

}  // namespace orv::ui
