// Digit-group separators in number texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Inserts `separator` between groups of three characters of the integer part, counted from the
// right; the part after the last "." (the fraction) is left as it is. Every character of the
// integer part counts as a digit, a sign included ("-123" gives "-,123"): callers pass unsigned
// counts and sizes. 1234567 gives 1,234,567; 1234.5678 gives 1,234.5678; 123 stays 123.
void InsertThousandsSeparators(std::string& text, std::string_view separator);
// The same with the user's separator (UserThousandsSeparator()).
void InsertThousandsSeparators(std::string& text);

// The user locale's thousands separator (LC_NUMERIC of the environment), "," when the locale
// has none (the C locale). Read on each call; callers that format many numbers keep a copy.
std::string UserThousandsSeparator();

// Decimal digits with a fixed "," between groups of three, counted from the right, a leading
// "-" for negative values; "0" for zero. Every 64-bit value, INT64_MIN included.
std::string FormatInt64WithCommas(int64_t value);

}  // namespace orv
