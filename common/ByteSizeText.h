// Sizes, object counts and numbers as the texts that lists, status bars and dialogs show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// The characters the size and number texts use, UTF-8 (a separator may take several bytes,
// U+202F in French).
struct NumberSeparators {
    std::string decimal = ".";
    std::string thousands = ",";
};

// The user locale's monetary separators ("." and "," where the locale has none, as in C).
NumberSeparators UserNumberSeparators();

// A compact size with two decimals and no blank before the unit: "0 bytes", "999 bytes",
// "0.98KB" (1000), "976.56KB", "0.95MB" (1,000,000), "0.93GB" (10^9); GB is the largest unit,
// so 10^13 bytes read "9313.23GB". The thresholds are decimal, the divisors powers of two; the
// hundredths are rounded exactly (halves to even) from the exact quotient.
std::string FormatByteSize(uint64_t size, std::string_view decimalSeparator);
// The same with the user's decimal separator.
std::string FormatByteSize(uint64_t size);

// A whole-number size in kilobytes: "0KB", "1KB" up to 1024 bytes, the kilobytes rounded up
// below 1 MiB ("2KB" for 1025, "1,000KB"), rounded down up to 1 GiB ("1,048,575KB"), then whole
// megabytes ("2,048MB", "1,048,576MB" at 1 TiB). Groups of three digits are separated by the
// string table's separator.
std::string FormatSizeInKilobytes(uint64_t size);

// `value` rounded to `decimals` digits after the separator (clamped to 0..17), with the integer
// digits grouped by `seps.thousands` when `group` is set. A value that rounds to zero has no
// "-"; one that is not finite gives "".
std::string FormatNumberText(double value, int decimals, bool group, const NumberSeparators& seps);
// The same with the user's separators.
std::string FormatNumberText(double value, int decimals, bool group);

// The texts of the two status-bar panes for an object count and a size; an absent text leaves
// its pane as it is. Modes:
//   0 "<n> object(s) selected" | size      1 "<n> object(s)" | size     2 "<n> object(s)" | ""
//   3 "Scanning..."            | unchanged 4 "<n> object(s)" | unchanged
// Any other mode changes nothing.
struct ObjectCountPaneTexts {
    std::optional<std::string> pane0;
    std::optional<std::string> pane1;
};
ObjectCountPaneTexts ObjectCountTexts(uint64_t count, uint64_t size, int mode);

// A pane-0 text as the frame keeps it to show again after a menu closed: at most 59 bytes, cut
// before a character that would not fit whole.
std::string LastStatusTextOf(std::string_view pane0);

}  // namespace orv
