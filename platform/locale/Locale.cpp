#include "platform/locale/Locale.h"

#include <langinfo.h>

namespace plat {

MonetarySeparators LocaleMonetarySeparators() {
    // nl_langinfo reads the locale's own data and, unlike localeconv, writes no shared buffer:
    // list workers format sizes at the same time as the UI thread.
    MonetarySeparators s{".", ","};
    if (const char* d = nl_langinfo(__MON_DECIMAL_POINT); d && *d) s.decimal = d;
    if (const char* t = nl_langinfo(__MON_THOUSANDS_SEP); t && *t) s.thousands = t;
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
