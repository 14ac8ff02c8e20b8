/*
 * Turns byte sizes, plain numbers and object counts into display text. Unit names and count
 * phrases come from resource texts, while decimal separators come from the locale or the caller.
 * ObjectCountTexts combines a filled-in phrase with FormatByteSize for the status panes.
 * FormatSizeInKilobytes is separate, with its own rounding and a group separator taken from a
 * resource pattern.
 */
#include "common/ByteSizeText.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "common/DigitGrouping.h"
#include "common/ResourceText.h"
#include "platform/locale/Locale.h"

namespace orv {

namespace {

constexpr unsigned kKbText = 65491;            // "KB"
constexpr unsigned kBytesText = 65492;         // "bytes"
constexpr unsigned kMbText = 65493;            // "MB"
constexpr unsigned kGbText = 65494;            // "GB"
constexpr unsigned kThousandsPattern = 65508;  // "%lu,%03lu%s"
constexpr unsigned kSelectedText = 123;        // "%lu object(s) selected"
constexpr unsigned kObjectsText = 124;         // "%lu object(s) "
constexpr unsigned kScanningText = 126;        // "Scanning..."
constexpr size_t kLastStatusBytes = 59;

// Appends the decimal digits of `v`.
void AppendUnsigned(std::string& out, uint64_t v) {
    // A 64-bit value has at most 20 digits, so the conversion cannot run out of room and its error
    // code is not tested.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

// The first "%s", "%u" or "%lu" of a text replaced by `value`; a text without one gets the value
// in front, so a broken translation still shows the number.
std::string FillCount(std::string_view pattern, std::string_view value) {
    // Tokens are tried in this order, so "%lu" is replaced even if a "%s" stands before it.
    for (const char* token : {"%lu", "%s", "%u"}) {
        const size_t at = pattern.find(token);
        if (at != std::string_view::npos) {
            std::string out(pattern.substr(0, at));
            out += value;
            out += pattern.substr(at + std::strlen(token));
            return out;
        }
    }
    std::string out(value);
    out += ' ';
    out += pattern;
    return out;
}

// The separator the thousands pattern writes between its two numbers ("," in "%lu,%03lu%s").
std::string_view KilobyteGroupSeparator() {
    const std::string_view pattern = LoadResourceTextView(kThousandsPattern);
    const size_t first = pattern.find("%lu");
    const size_t second = pattern.find("%03lu");
    // A missing number, a reversed order or nothing between the two falls back to a comma. In
    // "%lu,%03lu%s" the positions are 0 and 4, which leaves the one character at 3.
    if (first == std::string_view::npos || second == std::string_view::npos || second <= first + 3) return ",";
    return pattern.substr(first + 3, second - first - 3);
}

}  // namespace

// Takes the locale's monetary separators, so plain numbers are written with the same marks as
// amounts of money.
NumberSeparators UserNumberSeparators() {
    const plat::MonetarySeparators s = plat::LocaleMonetarySeparators();
    return {s.decimal, s.thousands};
}

// Units change at powers of ten but divide by powers of two, which keeps KB and MB values below
// 1000. A size of 1000 is therefore already in KB: 100000 / 1024 is 97 with rest 672, more than
// half, so it rounds to 98 hundredths and reads 0.98KB.
std::string FormatByteSize(uint64_t size, std::string_view decimalSeparator) {
    std::string out;
    if (size < 1000) {
        AppendUnsigned(out, size);
        out += ' ';
        out += LoadResourceTextView(kBytesText);
        return out;
    }
    unsigned shift = 10;
    unsigned unit = kKbText;
    if (size >= 1000000000u) {
        shift = 30;
        unit = kGbText;
    } else if (size >= 1000000u) {
        shift = 20;
        unit = kMbText;
    }
    // Hundredths of the unit from the exact quotient, halves to even: size * 100 needs 71 bits.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(size) * 100u;
    const unsigned __int128 divisor = static_cast<unsigned __int128>(1) << shift;
    uint64_t hundredths = static_cast<uint64_t>(scaled >> shift);
    const unsigned __int128 rest = scaled & (divisor - 1);
    // An exact half goes to the even neighbour: 1152 bytes is 112.5 hundredths of a KB and stays
    // 1.12, while 1408 bytes is 137.5 and becomes 1.38.
    if (rest * 2 > divisor || (rest * 2 == divisor && (hundredths & 1u))) ++hundredths;
    AppendUnsigned(out, hundredths / 100);
    out += decimalSeparator;
    out += char('0' + hundredths % 100 / 10);
    out += char('0' + hundredths % 10);
    out += LoadResourceTextView(unit);
    return out;
}

std::string FormatByteSize(uint64_t size) { return FormatByteSize(size, plat::LocaleMonetarySeparators().decimal); }

// Sizes below 1 MiB round up, so a file that is not empty never shows 0: 1025 bytes gives 2. From
// 1 MiB the kilobytes are cut off instead, and from 1 GiB whole megabytes are shown, also cut off.
std::string FormatSizeInKilobytes(uint64_t size) {
    std::string out;
    unsigned unit = kKbText;
    if (size == 0) {
        out = "0";
    } else if (size <= 1024) {
        out = "1";
    } else {
        uint64_t n = 0;
        if (size < (uint64_t(1) << 20))
            n = size / 1024 + (size % 1024 != 0);
        else if (size < (uint64_t(1) << 30))
            n = size / 1024;
        else {
            n = size >> 20;
            unit = kMbText;
        }
        AppendUnsigned(out, n);
        InsertThousandsSeparators(out, KilobyteGroupSeparator());
    }
    out += LoadResourceTextView(unit);
    return out;
}

// Infinite and NaN values give an empty text, and decimals is held to 0 through 17. For example,
// -1234.5 with two decimals is split into "1234" and "50", and the sign is added only after
// grouping, so the separators are placed among digits alone.
std::string FormatNumberText(double value, int decimals, bool group, const NumberSeparators& seps) {
    if (!std::isfinite(value)) return {};
    decimals = decimals < 0 ? 0 : decimals > 17 ? 17 : decimals;
    // The magnitude rounded exactly (halves to even), whatever the C library's locale: at most
    // 309 integer digits, the point and 17 decimals.
    char digits[352];
    const auto r = std::to_chars(digits, digits + sizeof digits, std::fabs(value), std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return {};
    const std::string_view text(digits, size_t(r.ptr - digits));
    const size_t point = text.find('.');
    std::string integer(text.substr(0, point));
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (group) InsertThousandsSeparators(integer, seps.thousands);
    std::string out;
    // -0.004 shown with two decimals is 0.00, not -0.00.
    if (std::signbit(value) && text.find_first_of("123456789") != std::string_view::npos) out = "-";
    out += integer;
    if (!fraction.empty()) {
        out += seps.decimal;
        out += fraction;
    }
    return out;
}

std::string FormatNumberText(double value, int decimals, bool group) {
    return FormatNumberText(value, decimals, group, UserNumberSeparators());
}

// Modes 0 and 1 differ only in the phrase, and both add the size. Mode 2 assigns an empty second
// text, whereas modes 3 and 4 leave it as constructed, and an unknown mode leaves both so. Mode 3
// ignores the count and size.
ObjectCountPaneTexts ObjectCountTexts(uint64_t count, uint64_t size, int mode) {
    ObjectCountPaneTexts t;
    std::string number;
    AppendUnsigned(number, count);
    switch (mode) {
    case 0:
        t.pane0 = FillCount(LoadResourceTextView(kSelectedText), number);
        t.pane1 = FormatByteSize(size);
        break;
    case 1:
        t.pane0 = FillCount(LoadResourceTextView(kObjectsText), number);
        t.pane1 = FormatByteSize(size);
        break;
    case 2:
        t.pane0 = FillCount(LoadResourceTextView(kObjectsText), number);
        t.pane1 = std::string();
        break;
    case 3: t.pane0 = std::string(LoadResourceTextView(kScanningText)); break;
    case 4: t.pane0 = FillCount(LoadResourceTextView(kObjectsText), number); break;
    default: break;
    }
    return t;
}

// Keeps at most 59 bytes of UTF-8 text. If a two-byte character fills bytes 58 and 59, the cut
// moves back to 58 and the whole character is dropped.
std::string LastStatusTextOf(std::string_view pane0) {
    if (pane0.size() <= kLastStatusBytes) return std::string(pane0);
    size_t cut = kLastStatusBytes;
    // Back over continuation bytes to the start of the character that would be split.
    while (cut > 0 && (static_cast<unsigned char>(pane0[cut]) & 0xC0) == 0x80) --cut;
    return std::string(pane0.substr(0, cut));
}

}  // namespace orv
