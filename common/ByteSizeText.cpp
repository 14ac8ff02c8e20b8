#include "common/ByteSizeText.h"

#include <cstdio>
#include <iterator>

namespace orv {

std::string FormatByteSize(uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    size_t unit = 0;
    // Hundredths of the unit, kept in integers so that nothing rounds up.
    uint64_t whole = bytes / 1024, rest = bytes % 1024;
    while (whole >= 1024 && unit + 1 < std::size(kUnits)) {
        rest = whole % 1024;
        whole /= 1024;
        ++unit;
    }
    const uint64_t hundredths = rest * 100 / 1024;
    char text[48];
    if (whole >= 100)
        std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(whole), kUnits[unit]);
    else if (whole >= 10)
        std::snprintf(text, sizeof text, "%llu.%llu %s", static_cast<unsigned long long>(whole),
                      static_cast<unsigned long long>(hundredths / 10), kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%llu.%02llu %s", static_cast<unsigned long long>(whole),
                      static_cast<unsigned long long>(hundredths), kUnits[unit]);
    return text;
}

}  // namespace orv
