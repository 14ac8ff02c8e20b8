/*
 * Builds number texts from the last character to the first, because groups are counted from the
 * right, and reverses them at the end. One path edits a text with the caller's or the user's
 * separator; the other formats an integer and reads no locale.
 */
#include "common/DigitGrouping.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>

namespace orv {

void InsertThousandsSeparators(std::string& text, std::string_view separator) {
    if (text.empty()) return;
    std::string rev;  // the result, built back to front
    rev.reserve(text.size() + text.size() / 3 * (separator.size() + 1));
    // Reversed beforehand, or the final reversal would scramble the bytes of a UTF-8 separator.
    std::string sepRev(separator.rbegin(), separator.rend());
    bool inInteger = text.find('.') == std::string::npos;
    int count = 0;
    for (size_t i = text.size(); i-- > 0;) {
        char c = text[i];
        rev.push_back(c);
        if (c == '.') {
            inInteger = true;
            continue;
        }
        if (!inInteger) continue;
        // The test of i keeps a separator off the front: 123456 gets just one.
        if (++count == 3 && i != 0) {
            rev += sepRev;
            count = 0;
        }
    }
    text.assign(rev.rbegin(), rev.rend());
}

void InsertThousandsSeparators(std::string& text) { InsertThousandsSeparators(text, UserThousandsSeparator()); }

std::string UserThousandsSeparator() {
    std::string sep;
    // A separate locale object leaves the process-wide locale alone; the text is copied before it
    // is freed.
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        if (const char* s = nl_langinfo_l(THOUSEP, loc)) sep = s;
        freelocale(loc);
    }
    return sep.empty() ? std::string(",") : sep;
}

std::string FormatInt64WithCommas(int64_t value) {
    // Work on the magnitude as unsigned so that INT64_MIN has one.
    uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string rev;
    int count = 0;
    do {
        if (count == 3) {
            rev.push_back(',');
            count = 0;
        }
        rev.push_back(static_cast<char>('0' + mag % 10));
        mag /= 10;
        ++count;
    } while (mag != 0);
    if (value < 0) rev.push_back('-');
    return std::string(rev.rbegin(), rev.rend());
}

}  // namespace orv
