// Size, count and number texts in the C, U.S., German and French locales: named rows, then
// random sizes and numbers checked against bc and the C library's printf under the same locale.
// Rows marked "changed" differ from the older texts on purpose (64-bit sizes and counts, full
// digit grouping, the locale's decimal separator, no sign on a zero, no grouped sign).
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <sstream>

#include "common/ByteSizeText.h"
#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv;

// The order matters: the text arrays have one column per entry here, and the FormatNumberText
// tests take index 0 as the locale without grouping, 2 as German and 3 as French.
const char* const kLocales[] = {"C", "en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"};
constexpr const char* kNarrowNbsp = "\u202f";  // the French digit-group separator

// Switches the process and its children to a locale for the life of the object.
class InLocale {
public:
    // setlocale changes only this process; LC_ALL in the environment is what a child such as
    // printf reads at its start. When the locale is not installed, setlocale returns null and
    // leaves the old one in force, so Ok() must be checked before texts are compared.
    explicit InLocale(const char* name) {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
        ::setenv("LC_ALL", name, 1);
    }
    // Goes back to the C locale and removes LC_ALL instead of restoring earlier values, so two of
    // these objects must not overlap. The loops below create one per iteration.
    ~InLocale() {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LC_ALL");
    }
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Splits at newlines and drops them. A newline at the very end adds no empty line, so the count
// can be compared with the number of values given to a tool.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One expected text per locale, in the order of kLocales.
struct Row {
    const char* name;
    uint64_t size;
    const char* text[4];
};

// The unit changes at powers of ten but the divisor is a power of two, which is why texts below
// 1.00 occur: 1000 / 1024 = 0.9766 gives 0.98KB, and 1000000 / 1048576 gives 0.95MB.
TEST(ByteSizeText, FormatByteSizeRowsInFourLocales) {
    const Row rows[] = {
        {"zero", 0, {"0 bytes", "0 bytes", "0 bytes", "0 bytes"}},
        {"largest byte count", 999, {"999 bytes", "999 bytes", "999 bytes", "999 bytes"}},
        {"first kilobyte text", 1000, {"0.98KB", "0.98KB", "0,98KB", "0,98KB"}},
        {"one kilobyte", 1024, {"1.00KB", "1.00KB", "1,00KB", "1,00KB"}},
        {"largest kilobyte text", 999999, {"976.56KB", "976.56KB", "976,56KB", "976,56KB"}},
        {"first megabyte text", 1000000, {"0.95MB", "0.95MB", "0,95MB", "0,95MB"}},
        {"ten million", 10000000, {"9.54MB", "9.54MB", "9,54MB", "9,54MB"}},
        {"first gigabyte text", 1000000000, {"0.93GB", "0.93GB", "0,93GB", "0,93GB"}},
        {"changed: 4 GiB is not 0", uint64_t(1) << 32, {"4.00GB", "4.00GB", "4,00GB", "4,00GB"}},
        {"changed: GB stays the unit", 10000000000000, {"9313.23GB", "9313.23GB", "9313,23GB", "9313,23GB"}},
        {"changed: largest size rounds up",
         UINT64_MAX,
         {"17179869184.00GB", "17179869184.00GB", "17179869184,00GB", "17179869184,00GB"}},
        {"1.125 KB rounds down to even", 1152, {"1.12KB", "1.12KB", "1,12KB", "1,12KB"}},
        {"1.375 KB rounds up to even", 1408, {"1.38KB", "1.38KB", "1,38KB", "1,38KB"}},
    };
    for (size_t l = 0; l < std::size(kLocales); ++l) {
        InLocale locale(kLocales[l]);
        if (!locale.Ok()) ORV_SKIP_MISSING() << kLocales[l] << " missing (locales-all)";
        for (const Row& r : rows) EXPECT_EQ(FormatByteSize(r.size), r.text[l]) << kLocales[l] << ": " << r.name;
    }
}

// The rows pin both rounding directions: 1025 bytes rounds up to 2KB and 1048575 to 1,024KB, but
// 1073741823, which is 1048575.999 KB, is cut to 1,048,575KB. From 2^30 the unit is MB, and
// UINT64_MAX, just under 2^44 MB, is cut as well.
TEST(ByteSizeText, FormatSizeInKilobytesRows) {
    const struct {
        const char* name;
        uint64_t size;
        const char* text;
    } rows[] = {
        {"zero", 0, "0KB"},
        {"one byte", 1, "1KB"},
        {"one kilobyte", 1024, "1KB"},
        {"just over rounds up", 1025, "2KB"},
        {"below 1000 KB", 999 * 1024, "999KB"},
        {"1023 KB is grouped", 1023 * 1024, "1,023KB"},
        {"thousand kilobytes", 1024000, "1,000KB"},
        {"just under 1 MiB rounds up", 1048575, "1,024KB"},
        {"one mebibyte", 1048576, "1,024KB"},
        {"changed: largest kilobyte text grouped", 1073741823, "1,048,575KB"},
        {"one gibibyte", 1073741824, "1,024MB"},
        {"two gibibytes", 2147483648, "2,048MB"},
        {"changed: 4 GiB is not 0KB", uint64_t(1) << 32, "4,096MB"},
        {"changed: one tebibyte", uint64_t(1) << 40, "1,048,576MB"},
        {"changed: largest size", UINT64_MAX, "17,592,186,044,415MB"},
    };
    for (const char* name : kLocales) {
        InLocale locale(name);
        if (!locale.Ok()) ORV_SKIP_MISSING() << name << " missing (locales-all)";
        // The thousands pattern of the string table, not the locale, separates the groups.
        for (const auto& r : rows) EXPECT_EQ(FormatSizeInKilobytes(r.size), r.text) << name << ": " << r.name;
    }
}

TEST(ByteSizeText, FormatNumberTextRowsInFourLocales) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double value;
        // Clamped to 0 to 17: -1 acts as 0, so 7.75 gives "8", and 100 acts as 17, so 0.5 gives
        // "0." and 17 digits, 19 bytes in all.
        int decimals;
        // With grouping on, the C locale is expected to use the comma too, although the C library
        // defines no group separator for it.
        bool group;
        const char* text[4];
    } rows[] = {
        {"grouped integer", 1234567.0, 0, true, {"1,234,567", "1,234,567", "1.234.567", "1\u202f234\u202f567"}},
        {"below a half is 0", 0.4, 0, true, {"0", "0", "0", "0"}},
        {"ungrouped with decimals", 1234.5, 2, false, {"1234.50", "1234.50", "1234,50", "1234,50"}},
        {"changed: locale decimal after grouping", 1234.5, 1, true, {"1,234.5", "1,234.5", "1.234,5", "1\u202f234,5"}},
        {"changed: the sign is no digit group",
         -123456.0,
         0,
         true,
         {"-123,456", "-123,456", "-123.456", "-123\u202f456"}},
        {"changed: below one keeps its 0", -0.25, 2, true, {"-0.25", "-0.25", "-0,25", "-0,25"}},
        {"changed: a negative zero has no sign", -0.4, 0, true, {"0", "0", "0", "0"}},
        {"changed: tiny negative with decimals", -0.004, 2, false, {"0.00", "0.00", "0,00", "0,00"}},
        {"halves to even", 2.5, 0, false, {"2", "2", "2", "2"}},
        {"changed: decimals below 0 are 0", 7.75, -1, false, {"8", "8", "8", "8"}},
        {"changed: NaN", nan, 2, true, {"", "", "", ""}},
        {"changed: infinity", inf, 2, true, {"", "", "", ""}},
        {"changed: minus infinity", -inf, 0, false, {"", "", "", ""}},
    };
    for (size_t l = 0; l < std::size(kLocales); ++l) {
        InLocale locale(kLocales[l]);
        if (!locale.Ok()) ORV_SKIP_MISSING() << kLocales[l] << " missing (locales-all)";
        for (const auto& r : rows)
            EXPECT_EQ(FormatNumberText(r.value, r.decimals, r.group), r.text[l]) << kLocales[l] << ": " << r.name;
        // Decimals above 17 are 17; a huge value keeps all its digits.
        EXPECT_EQ(FormatNumberText(0.5, 100, false).size(), 19u) << kLocales[l];
        // 1e300 has 301 digits before the point: one leading digit and 100 groups of three, hence
        // 100 separators. The French one takes three bytes in UTF-8, so the text has 601 bytes
        // there and 401 in the other locales.
        const std::string huge = FormatNumberText(1e300, 0, true);
        const std::string sep = l == 2 ? "." : l == 3 ? kNarrowNbsp : ",";
        EXPECT_EQ(huge.size(), 301 + 100 * sep.size()) << kLocales[l];
        EXPECT_EQ(huge.substr(0, 1 + sep.size()), "1" + sep) << kLocales[l];
    }
}

TEST(ByteSizeText, ObjectCountTextsByMode) {
    const struct {
        const char* name;
        uint64_t count;
        uint64_t size;
        int mode;
        // nullopt means that the pane keeps its present text, an empty string that it is cleared.
        // Comparing the optionals themselves keeps the two apart: mode 2 gives "" for pane1, mode
        // 4 gives nullopt.
        std::optional<std::string> pane0, pane1;
    } rows[] = {
        {"selection", 3, 2048, 0, "3 object(s) selected", "2.00KB"},
        {"list totals", 12, 999, 1, "12 object(s)", "999 bytes"},
        {"count, size pane emptied", 12, 999, 2, "12 object(s)", ""},
        {"scanning leaves the size", 12, 999, 3, "Scanning...", std::nullopt},
        {"count alone", 7, 999, 4, "7 object(s)", std::nullopt},
        {"changed: counts from 2^32", uint64_t(1) << 32, 0, 4, "4294967296 object(s)", std::nullopt},
        {"unknown mode changes nothing", 1, 1, 5, std::nullopt, std::nullopt},
        {"negative mode changes nothing", 1, 1, -1, std::nullopt, std::nullopt},
    };
    for (const auto& r : rows) {
        const ObjectCountPaneTexts t = ObjectCountTexts(r.count, r.size, r.mode);
        EXPECT_EQ(t.pane0, r.pane0) << r.name;
        EXPECT_EQ(t.pane1, r.pane1) << r.name;
    }
}

TEST(ByteSizeText, LastStatusTextIsCutAtACharacterBoundary) {
    EXPECT_EQ(LastStatusTextOf("3 object(s) selected"), "3 object(s) selected");
    const std::string ascii(70, 'a');
    // The limit is 59 and counts bytes, not characters.
    EXPECT_EQ(LastStatusTextOf(ascii), std::string(59, 'a'));
    // 58 ASCII bytes, then a three-byte character that would cross byte 59.
    const std::string text = std::string(58, 'a') + "\u202f" + "b";
    // 58 + 3 = 61 bytes pass the limit, so the whole character is dropped and the result is one
    // byte shorter than allowed, instead of ending in part of a UTF-8 sequence.
    EXPECT_EQ(LastStatusTextOf(text), std::string(58, 'a'));
    // 56 + 3 = 59: the character ends exactly at the limit and stays; only the letters after it
    // go.
    const std::string fits = std::string(56, 'a') + "\u202f" + "bbbb";
    EXPECT_EQ(LastStatusTextOf(fits), std::string(56, 'a') + "\u202f");
}

// 10,000 sizes spread over every threshold up to 2^64-1: the number part equals printf's "%.2f"
// of the exact quotient that bc computes, under the same locale.
TEST(ByteSizeText, FormatByteSizeAgreesWithBcAndPrintf) {
    if (!test::HaveTool("/usr/bin/bc") || !test::HaveTool("/usr/bin/printf")) ORV_SKIP_MISSING() << "bc or printf";
    std::mt19937_64 rng(20261215);
    // The sizes at the unit changes are listed by hand, since a random draw would hardly hit them.
    std::vector<uint64_t> sizes = {1000,      1023, 1024, 999999, 1000000, 999999999, 1000000000, uint64_t(1) << 32,
                                   UINT64_MAX};
    while (sizes.size() < 10000) {
        const int bits = int(rng() % 64) + 1;  // every magnitude equally often
        // bits is 1 to 64, so the shift is 0 to 63; a shift by 64 would be undefined.
        uint64_t v = rng() >> (64 - bits);
        // Smaller sizes are written in "bytes" without decimals, so they fit neither the division
        // nor the removal of a two-letter unit below.
        if (v >= 1000) sizes.push_back(v);
    }
    test::ScratchDir dir;
    // A quotient by 2^30 has at most 30 decimal places, so 40 keep it exact; with bc's default
    // scale of 0 it would be cut to an integer.
    std::string program = "scale=40\n";
    for (uint64_t v : sizes) {
        // Must follow the thresholds of FormatByteSize: 999999 is still divided by 2^10, 1000000
        // already by 2^20.
        const int shift = v >= 1000000000 ? 30 : v >= 1000000 ? 20 : 10;
        program += std::to_string(v) + "/" + std::to_string(uint64_t(1) << shift) + "\n";
    }
    program += "quit\n";
    test::WriteFile(dir / "sizes.bc", program);
    ::setenv("BC_LINE_LENGTH", "0", 1);
    int status = -1;
    const auto quotients = RunProcessCapture({"/usr/bin/bc", "-q", (dir / "sizes.bc").string()}, &status);
    ::unsetenv("BC_LINE_LENGTH");
    ASSERT_TRUE(quotients && status == 0);
    const std::vector<std::string> q = Lines(*quotients);
    // Quotients and sizes are paired by index, so one line too many or too few would make the
    // later comparisons meaningless.
    ASSERT_EQ(q.size(), sizes.size());
    for (const char* name : kLocales) {
        InLocale locale(name);
        if (!locale.Ok()) ORV_SKIP_MISSING() << name << " missing (locales-all)";
        // The doubled backslash leaves \n for printf itself to expand. printf repeats its format
        // until the arguments run out, so a single process writes one line per quotient.
        std::vector<std::string> argv = {"/usr/bin/printf", "%.2f\\n"};
        argv.insert(argv.end(), q.begin(), q.end());
        const auto printed = RunProcessCapture(argv, &status);
        ASSERT_TRUE(printed && status == 0) << name;
        const std::vector<std::string> p = Lines(*printed);
        ASSERT_EQ(p.size(), sizes.size()) << name;
        // Ends the comparison after five mismatches in a locale, so that a general error does not
        // fill the log with thousands of failures.
        int wrong = 0;
        for (size_t i = 0; i < sizes.size() && wrong < 5; ++i) {
            const std::string text = FormatByteSize(sizes[i]);
            const std::string number = text.substr(0, text.size() - 2);  // without "KB", "MB" or "GB"
            if (number != p[i]) {
                ++wrong;
                ADD_FAILURE() << name << ": " << sizes[i] << " gave " << text << ", printf " << p[i];
            }
        }
    }
}

// Random values with 0 to 6 decimals against printf "%'.Nf" (grouping as the locale does it); in
// the C locale, which has no group separator, against "%.Nf" without grouping.
TEST(ByteSizeText, FormatNumberTextAgreesWithPrintf) {
    if (!test::HaveTool("/usr/bin/printf")) ORV_SKIP_MISSING() << "printf";
    std::mt19937_64 rng(7);
    // Chosen for ties and carries: 2.5 is a tie at 0 decimals and 0.125 at 2, while 999.9999999
    // rounds up into a new digit group.
    std::vector<double> values = {1.5, 2.5, -2.5, 0.125, 1e15 + 0.5, 999.9999999, 1.0};
    while (values.size() < 2000) {
        // The top 53 bits divided by 2^53 give a double from 0 to just under 1, which ldexp then
        // scales by 2^0 to 2^44.
        const double magnitude = std::ldexp(double(rng() >> 11) / double(uint64_t(1) << 53), int(rng() % 45));
        // Keeps the absolute value at 1 or more, so no negative value rounds to zero. There printf
        // writes "-0" while FormatNumberText drops the sign, and the two would differ.
        double v = 1.0 + magnitude;
        if (rng() % 4 == 0) v = std::floor(v) + double(rng() % 8) / 8.0;  // exact halves and eighths
        values.push_back(rng() % 3 == 0 ? -v : v);
    }
    // The exact decimal expansion of each value, so printf reads the very same number.
    std::vector<std::string> exact;
    for (double v : values) {
        // 80 decimals are enough, as a double of at least 1 has at most 52 binary places and 0.125
        // has three. With up to 16 digits before the point and a sign, the text fits.
        char buf[160];
        std::snprintf(buf, sizeof buf, "%.80f", v);  // C locale here
        exact.push_back(buf);
    }
    for (size_t l = 0; l < std::size(kLocales); ++l) {
        InLocale locale(kLocales[l]);
        if (!locale.Ok()) ORV_SKIP_MISSING() << kLocales[l] << " missing (locales-all)";
        // Grouping is off for C because FormatNumberText puts commas there and printf's ' flag
        // adds nothing.
        const bool group = l != 0;
        for (int decimals = 0; decimals <= 6; ++decimals) {
            std::vector<std::string> argv = {"/usr/bin/printf",
                                             std::string(group ? "%'." : "%.") + std::to_string(decimals) + "f\\n"};
            argv.insert(argv.end(), exact.begin(), exact.end());
            int status = -1;
            const auto printed = RunProcessCapture(argv, &status);
            ASSERT_TRUE(printed && status == 0) << kLocales[l];
            const std::vector<std::string> p = Lines(*printed);
            ASSERT_EQ(p.size(), values.size());
            int wrong = 0;
            for (size_t i = 0; i < values.size() && wrong < 5; ++i) {
                const std::string text = FormatNumberText(values[i], decimals, group);
                if (text != p[i]) {
                    ++wrong;
                    ADD_FAILURE() << kLocales[l] << " " << decimals << ": " << exact[i] << " gave " << text
                                  << ", printf " << p[i];
                }
            }
        }
    }
}

}  // namespace
