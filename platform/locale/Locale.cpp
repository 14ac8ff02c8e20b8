#include "platform/locale/Locale.h"

#include <clocale>
#include <langinfo.h>

namespace plat {

MonetarySeparators LocaleMonetarySeparators() {
    MonetarySeparators s{".", ","};
    const lconv* lc = std::localeconv();
    if (lc) {
        if (lc->mon_decimal_point && *lc->mon_decimal_point) s.decimal = lc->mon_decimal_point;
        if (lc->mon_thousands_sep && *lc->mon_thousands_sep) s.thousands = lc->mon_thousands_sep;
    }
    return s;
}

bool LocaleUsesUsMeasurement() {
#ifdef _NL_MEASUREMENT_MEASUREMENT
    const char* m = nl_langinfo(_NL_MEASUREMENT_MEASUREMENT);
    return m && m[0] == 2;
#else
    return false;
#endif
}

}  // namespace plat
