// What the user's locale says about numbers and measurement (the C library's locale, after the
// program called setlocale(LC_ALL, "")).
#pragma once

#include <string>

namespace plat {

struct MonetarySeparators {
    std::string decimal;    // UTF-8; "." when the locale gives none
    std::string thousands;  // UTF-8, may be several bytes (U+202F); "," when the locale gives none
};

MonetarySeparators LocaleMonetarySeparators();

// True when the locale's measurement system is the U.S. one (LC_MEASUREMENT 2).
bool LocaleUsesUsMeasurement();

}  // namespace plat
