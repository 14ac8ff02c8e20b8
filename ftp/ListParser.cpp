/*
 * Turns one line of a server's folder listing into a name, a size, a time and a folder or file
 * mark. ParseListLine chooses a layout by the line's first character and fills a ListLineInfo
 * whose name points into the caller's buffer, so that buffer must outlive the result.
 * ParseDosListLine is a separate entry point that walks space-separated fields and copies the name
 * into a RemoteItem. Both get their numbers from ParseDecimal, but the first does its own calendar
 * arithmetic without a time zone, while the second goes through mktime and the system's local
 * time. A result of 0 means the line gave no usable entry.
 */
#include "ftp/ListParser.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>

#include "ftp/RemoteItem.h"

namespace orv::ftp {

namespace {

// On POSIX systems time values count seconds from 1970-01-01 00:00 UTC, so the base that
// converts a calendar count into a system time value is 0.
constexpr int64_t kTimeBase = 0;
// 350 days: a listed date without a year this close before now belongs to this year.
constexpr int64_t kRecentWindow = 30240000;
// Calendar fields from a line are clamped to this before they enter date arithmetic, which
// keeps every product well inside 64 bits.
constexpr uint64_t kCalendarFieldMax = 100000000;

// ParseDecimal returns 0 for text with a non-digit in it and for empty text, so a damaged calendar
// field becomes 0 here instead of an error. The result is never negative.
int64_t Small(const char* text, size_t length) {
    return static_cast<int64_t>(std::min(ParseDecimal(text, length), kCalendarFieldMax));
}
int64_t Small(std::string_view s) { return Small(s.data(), s.size()); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A cursor over one line for the VMS and DOS layouts: each step that would run past the end of
// the line fails the whole line.
class Cursor {
public:
    Cursor(const char* p, size_t n) : p_(p), n_(n) {}
    bool AtEnd() const { return i_ >= n_; }
    // Does no range check. Call it only after UpTo, UpToAny or Skip succeeded, since those leave
    // the cursor on a character of the line, or after testing AtEnd.
    char Peek() const { return p_[i_]; }
    size_t Pos() const { return i_; }
    // The text from here to the next occurrence of c (not passed).
    bool UpTo(char c, std::string_view& out) {
        const void* hit = i_ < n_ ? std::memchr(p_ + i_, c, n_ - i_) : nullptr;
        if (!hit) return false;
        const size_t end = static_cast<const char*>(hit) - p_;
        out = std::string_view(p_ + i_, end - i_);
        i_ = end;
        return true;
    }
    // Stops on the found character without passing it, so the caller can still Peek at which one
    // it was. strchr also matches the terminator of the set, so a NUL byte in the line ends the
    // search too.
    bool UpToAny(const char* set, std::string_view& out) {
        size_t end = i_;
        while (end < n_ && !std::strchr(set, p_[end])) ++end;
        if (end >= n_) return false;
        out = std::string_view(p_ + i_, end - i_);
        i_ = end;
        return true;
    }
    // Passes over a run of c (at least none); fails at the end of the line.
    bool Skip(char c) {
        while (i_ < n_ && p_[i_] == c) ++i_;
        // Reaching the end counts as failure even when separators were passed, because the layouts
        // expect another field after each run.
        return i_ < n_;
    }
    bool Pass() {
        if (i_ >= n_) return false;
        ++i_;
        return true;
    }
    std::string_view Rest() const { return std::string_view(p_ + i_, n_ - i_); }

private:
    const char* p_;
    size_t n_;
    size_t i_ = 0;
};

// Reads comma-ended facts after the leading '+', then takes what follows the first tab as the
// name. With "+/,m5,<tab>docs" the fact "/" marks a folder, "m5" sets the time to 5 and the name
// is "docs". Text between the last comma and the tab is not read as a fact, and a line without a
// tab returns 0.
int ParseEplf(ListLineInfo& info, const char* line, size_t length) {
    size_t factStart = 1;
    for (size_t i = 1; i < length; ++i) {
        const char c = line[i];
        if (c == '\t') {
            info.name = line + i + 1;
            info.nameLength = static_cast<int32_t>(std::min<size_t>(length - i - 1, INT32_MAX));
            return 1;
        }
        if (c != ',') continue;
        if (i > factStart) {
            const char* fact = line + factStart;
            const size_t factLength = i - factStart;
            switch (fact[0]) {
            case '/': info.mayBeFolder = 1; break;
            case 'r': info.mayBeFile = 1; break;
            case 's':
                info.sizeKnown = 1;
                info.size = ParseDecimal(fact + 1, factLength - 1);
                break;
            case 'm': {
                info.timeKnown = 1;
                const uint64_t t = ParseDecimal(fact + 1, factLength - 1);
                // The cap is applied before the cast, so a huge number cannot turn into a negative
                // time.
                info.time = kTimeBase + static_cast<int64_t>(std::min<uint64_t>(t, INT64_MAX / 2));
                break;
            }
            default: break;
            }
        }
        factStart = i + 1;
    }
    return 0;
}

// A state machine over space-separated fields, where the state says which column comes next. In
// "-rw-r--r-- 1 ann staff 120 Jan 5 2020 a.txt", state 4 reads "staff" as size 0, state 5 replaces
// that with 120 and "Jan" ends the search. Without the group column, state 4 reads 120 itself and
// state 5 meets the month at once. A line that ends before state 7 has read its field returns 0.
int ParseUnix(ListLineInfo& info, const char* line, size_t length, const ListClock& clock) {
    // A link may lead to a folder or to a file; which one shows only when it is opened.
    if (line[0] == 'd') info.mayBeFolder = 1;
    if (line[0] == '-') info.mayBeFile = 1;
    if (line[0] == 'l') info.isLink = 1;

    int state = 1;
    int month = 0;
    int64_t day = 0;
    uint64_t size = 0;
    size_t pos = 0;
    while (state < 8) {
        if (pos >= length) return 0;
        size_t end = pos;
        while (end < length && line[end] != ' ') ++end;
        const char* field = line + pos;
        const size_t fieldLength = end - pos;
        switch (state) {
        case 1: state = 2; break;
        // A word such as "folder" in the second column means one column fewer before the size. In
        // "drwx folder 2 May 10 1996 x", going to state 3 would pass over "2", read "May" as the
        // size and never find a month.
        case 2: state = (fieldLength == 6 && field[0] == 'f') ? 4 : 3; break;
        case 3: state = 4; break;
        case 4:
            size = ParseDecimal(field, fieldLength);
            state = 5;
            break;
        case 5: {
            const int m = ParseMonthName(field, fieldLength);
            if (m >= 0) {
                month = m;
                state = 6;
            } else {
                // Each field that is not a month overwrites the size, so the last one before the
                // month wins.
                size = ParseDecimal(field, fieldLength);
            }
            break;
        }
        case 6:
            day = Small(field, fieldLength);
            state = 7;
            break;
        case 7: {
            const size_t L = fieldLength;
            // A one-digit hour, as in "9:05": the minutes start at offset 2, against offset 3 in
            // "09:05". These forms carry no year, so GuessYearTime supplies it.
            if (L == 4 && field[1] == ':') {
                info.time =
                    kTimeBase + GuessYearTime(month, day, clock) + Small(field, 1) * 3600 + Small(field + 2, 2) * 60;
            } else if (L == 5 && field[2] == ':') {
                info.time =
                    kTimeBase + GuessYearTime(month, day, clock) + Small(field, 2) * 3600 + Small(field + 3, 2) * 60;
            } else if (L >= 4) {
                bool ok = false;
                const uint64_t year = ParseDecimal(field, L, &ok);
                if (!ok) {
                    // Not a year: keep the entry without a time rather than invent one.
                    info.time = 0;
                    info.timeKnown = -1;
                } else {
                    info.time = kTimeBase +
                                CalendarToSeconds(static_cast<int64_t>(std::min(year, kCalendarFieldMax)), month, day);
                }
            } else {
                return 0;
            }
            // The -1 set above is only a mark within this step; it becomes 0 here, so the caller
            // sees 0 for unknown and 1 for known.
            info.timeKnown = info.timeKnown < 0 ? 0 : 1;
            // Exactly one space is passed after the time or year, so further leading spaces remain
            // part of the name. A line that ends here gives an empty name and still returns 1.
            const size_t nameStart = end < length ? end + 1 : length;
            info.name = line + nameStart;
            info.nameLength = static_cast<int32_t>(std::min<size_t>(length - nameStart, INT32_MAX));
            state = 8;
            break;
        }
        default: break;
        }
        pos = end;
        while (pos < length && line[pos] == ' ') ++pos;
    }

    info.sizeKnown = 1;
    info.size = size;

    if (line[0] == 'l') {
        const std::string_view name(info.name, static_cast<size_t>(info.nameLength));
        // The first arrow splits the text: for "a -> b" it is found at 1, the name keeps length 1
        // and the target starts at offset 5 with length 1. Without an arrow the whole text stays
        // the name.
        const size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos && arrow + 3 < name.size()) {
            info.nameLength = static_cast<int32_t>(arrow);
            info.linkTarget = info.name + arrow + 4;
            info.linkTargetLength = static_cast<int32_t>(name.size() - arrow - 4);
        }
    }
    // NetWare puts three extra spaces before the name.
    if (length > 1 && (line[1] == ' ' || line[1] == '[') && info.nameLength > 3 &&
        std::memcmp(info.name, "   ", 3) == 0) {
        info.name += 3;
        info.nameLength -= 3;
    }
    return 1;
}

// The line must contain a ';', because the search result is used unchecked; ParseListLine tests
// for it first. The name ends before the ';', so the version number is dropped, and "DOCS.DIR;1"
// becomes the folder "DOCS". The length test keeps a bare ".DIR" from becoming an empty name.
int ParseVms(ListLineInfo& info, const char* line, size_t length) {
    const char* semi = static_cast<const char*>(std::memchr(line, ';', length));
    size_t nameLength = semi - line;
    if (nameLength > 4 && std::memcmp(line + nameLength - 4, ".DIR", 4) == 0) {
        nameLength -= 4;
        info.mayBeFolder = 1;
    } else {
        info.mayBeFile = 1;
    }
    info.name = line;
    info.nameLength = static_cast<int32_t>(std::min<size_t>(nameLength, INT32_MAX));

    Cursor c(line, length);
    std::string_view skipped, dayText, monthText, yearText, hourText, minuteText;
    // Passes over the name and the column after it; the date is expected as the third column.
    if (!c.UpTo(' ', skipped) || !c.Skip(' ') || !c.UpTo(' ', skipped) || !c.Skip(' ')) return 0;
    if (!c.UpTo('-', dayText) || !c.Skip('-')) return 0;
    if (!c.UpTo('-', monthText) || !c.Skip('-')) return 0;
    if (!c.UpTo(' ', yearText) || !c.Skip(' ')) return 0;
    if (!c.UpTo(':', hourText) || !c.Skip(':')) return 0;
    if (!c.UpToAny(": ", minuteText)) return 0;
    int month = ParseMonthName(monthText.data(), monthText.size());
    // An unknown month name counts as January, so the entry is kept with an approximate time.
    if (month < 0) month = 0;
    info.time = kTimeBase + CalendarToSeconds(Small(yearText), month, Small(dayText)) + Small(hourText) * 3600 +
                Small(minuteText) * 60;
    info.timeKnown = 1;
    return 1;
}

int ParseDosAmPm(ListLineInfo& info, const char* line, size_t length) {
    Cursor c(line, length);
    std::string_view monthText, dayText, yearText, hourText, minuteText, sizeText, skipped;
    if (!c.UpTo('-', monthText) || !c.Skip('-')) return 0;
    if (!c.UpTo('-', dayText) || !c.Skip('-')) return 0;
    if (!c.UpTo(' ', yearText) || !c.Skip(' ')) return 0;
    if (!c.UpTo(':', hourText) || !c.Skip(':')) return 0;
    if (!c.UpToAny("AP", minuteText)) return 0;
    int64_t year = Small(yearText);
    // Two-digit years below 50 fall in the 2000s and the others in the 1900s: 07 gives 2007, 99
    // gives 1999. The order matters, since 2007 must already be past the second test. A four-digit
    // year passes unchanged.
    if (year < 50) year += 2000;
    if (year < 1000) year += 1900;
    int64_t hour = Small(hourText);
    // Hour 12 becomes 0 before the afternoon adds 12, so 12:05AM gives hour 0 and 12:05PM gives
    // hour 12.
    if (hour == 12) hour = 0;
    if (c.Peek() == 'A') {
        if (!c.Pass()) return 0;
    } else {
        hour += 12;
        if (!c.Pass()) return 0;
    }
    // Pass may have moved the cursor to the very end, where Peek must not read. The "M" after the
    // letter is optional.
    if (c.AtEnd()) return 0;
    if (c.Peek() == 'M' && !c.Pass()) return 0;
    if (!c.Skip(' ')) return 0;
    if (c.Peek() == '<') {
        info.mayBeFolder = 1;
        if (!c.UpTo(' ', skipped)) return 0;
    } else {
        if (!c.UpTo(' ', sizeText)) return 0;
        info.size = ParseDecimal(sizeText.data(), sizeText.size());
        info.sizeKnown = 1;
        info.mayBeFile = 1;
    }
    if (!c.Skip(' ')) return 0;
    const std::string_view name = c.Rest();
    info.name = name.data();
    info.nameLength = static_cast<int32_t>(std::min<size_t>(name.size(), INT32_MAX));
    // Months count from 0 in CalendarToSeconds. A month of "00" gives -1, which the arithmetic
    // treats as December of the year before; the clamp keeps the cast to int in range.
    const int64_t month = Small(monthText) - 1;
    info.time = kTimeBase +
                CalendarToSeconds(year, static_cast<int>(std::clamp<int64_t>(month, -1, 1000)), Small(dayText)) +
                hour * 3600 + Small(minuteText) * 60;
    info.timeKnown = 1;
    return 1;
}

}  // namespace

// The year is taken in UTC, matching the zone-free arithmetic it is compared with in
// GuessYearTime. If gmtime_r fails, currentYear keeps its initial value.
ListClock ListClock::At(int64_t now) {
    ListClock c;
    c.now = now;
    const time_t t = static_cast<time_t>(now);
    struct tm tm {};
    if (gmtime_r(&t, &tm)) c.currentYear = tm.tm_year + 1900;
    return c;
}

ListClock ListClock::Now() { return At(static_cast<int64_t>(std::time(nullptr))); }

// One non-digit anywhere makes the whole result 0 with ok false, while empty text gives 0 with ok
// true. Too large a number stays at the 64-bit maximum with ok true, and scanning goes on so that
// a later non-digit is still noticed.
uint64_t ParseDecimal(const char* text, size_t length, bool* ok) {
    uint64_t value = 0;
    bool saturated = false;
    for (size_t i = 0; i < length; ++i) {
        if (!IsDigit(text[i])) {
            if (ok) *ok = false;
            return 0;
        }
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Tests before multiplying, so the product cannot wrap. At 1844674407370955161 a next
        // digit of 5 still fits and gives the exact maximum, while 6 saturates.
        if (saturated || value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            saturated = true;
            value = std::numeric_limits<uint64_t>::max();
        } else {
            value = value * 10 + digit;
        }
    }
    if (ok) *ok = true;
    return value;
}

// Returns 0 for January to 11 for December, or -1. Upper and lower case may be mixed, as each
// letter is compared in both forms.
int ParseMonthName(const char* text, size_t length) {
    static const char kMonths[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    if (length != 3) return -1;
    for (int m = 0; m < 12; ++m) {
        bool match = true;
        for (int k = 0; k < 3 && match; ++k) {
            const char want = kMonths[m * 3 + k];
            match = text[k] == want || text[k] == want - ('a' - 'A');
        }
        if (match) return m;
    }
    return -1;
}

// Takes a month counted from 0 and a day counted from 1. The year is split into 4-, 100- and
// 400-year blocks while r gathers the days. For 1 January 1970 the shifted date is month 10 of
// 1969 and r starts at 306; the blocks bring it to 135080, and the last step adds -146097 + 11017,
// which gives 0.
int64_t CalendarToSeconds(int64_t y, int m, int64_t d) {
    // Days counted from a March-based year so that the leap day falls at the year's end; integer
    // division truncates toward zero.
    int64_t mm = m;
    if (mm >= 2) {
        mm -= 2;
    } else {
        mm += 10;
        y -= 1;
    }
    int64_t r = ((d - 1) * 10 + 5 + 306 * mm) / 10;
    // A valid date reaches 365 only on 29 February, the last day of its four-year block, hence
    // 1460.
    if (r == 365) {
        y -= 3;
        r = 1460;
    } else {
        r += 365 * (y % 4);
    }
    y /= 4;
    r += 1461 * (y % 25);
    y /= 25;
    // The same case one level up: 29 February 2000 arrives with r at 36524 and must become the
    // last day, 146096, of its 400-year block instead of starting a fifth century.
    if (r == 36524) {
        y -= 3;
        r = 146096;
    } else {
        r += 36524 * (y % 4);
    }
    y /= 4;
    // 11017 is the day number of 1 March 2000, where five whole 400-year blocks end.
    r += 146097 * (y - 5) + 11017;
    return r * 86400;
}

// Tries last year first and takes the first year that puts the date less than 350 days before now.
// On 10 January 2021, "Dec 20" gives 2020, but "Jan 5" of 2020 is 371 days old, so 2021 is taken.
// A date slightly ahead of the clock is accepted too.
int64_t GuessYearTime(int month, int64_t day, const ListClock& clock) {
    const int64_t now = clock.now - kTimeBase;
    for (int64_t y = clock.currentYear - 1; y <= clock.currentYear + 99; ++y) {
        const int64_t t = CalendarToSeconds(y, month, day);
        if (now - t < kRecentWindow) return t;
    }
    return 0;
}

namespace {

// Leaves pos at the start of field n, counted from 0, treating a run of separators as one.
// Separators at the very start are not passed for n = 0, so field 0 of " a" is empty and field 1
// is "a".
bool SkipFields(std::string_view line, int n, char separator, size_t& pos) {
    pos = 0;
    for (int k = 0; k < n; ++k) {
        const size_t sep = line.find(separator, pos);
        if (sep == std::string_view::npos) return false;
        pos = sep;
        while (pos < line.size() && line[pos] == separator) ++pos;
    }
    return true;
}

}  // namespace

int GetListField(std::string& out, std::string_view line, int n, char separator) {
    size_t pos = 0;
    if (!SkipFields(line, n, separator, pos)) {
        out.clear();
        return 0;
    }
    const size_t end = line.find(separator, pos);
    out.assign(line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    return 1;
}

// Unlike GetListField this runs to the end of the line and keeps the separators inside, which is
// how a name with spaces stays whole.
int GetListFieldRest(std::string& out, std::string_view line, int n, char separator) {
    size_t pos = 0;
    if (!SkipFields(line, n, separator, pos)) {
        out.clear();
        return 0;
    }
    out.assign(line.substr(pos));
    return 1;
}

// The first character is not tested: "12" and "-12" pass, "1x" and empty text do not. Callers
// needing a real number must still check ParseDecimal's ok.
int IsNumberTail(std::string_view text) {
    if (text.empty()) return 0;
    for (size_t i = 1; i < text.size(); ++i)
        if (!IsDigit(text[i])) return 0;
    return 1;
}

int ParseListLine(ListLineInfo& info, const char* line, size_t length, const ListClock& clock) {
    info = ListLineInfo{};
    if (length < 2) return 0;
    switch (line[0]) {
    case '+': return ParseEplf(info, line, length);
    case 'b':
    case 'c':
    case 'd':
    case 'l':
    case 'p':
    case 's':
    case '-': return ParseUnix(info, line, length, clock);
    default: break;
    }
    int result = 0;
    // The ';' is tested before the digit because a VMS name may itself begin with a digit.
    if (std::memchr(line, ';', length))
        result = ParseVms(info, line, length);
    else if (IsDigit(line[0]))
        result = ParseDosAmPm(info, line, length);
    // A failed VMS or DOS attempt may have set some fields already. The EPLF and Unix branches
    // return without this reset, so the fields have meaning only when the result is 1.
    if (!result) info = ListLineInfo{};
    return result;
}

// Recognises fields by their shape, not their position, until one fits no shape and starts the
// name. It succeeds only with a name and at least one date or time field. A line starting with a
// space returns 0, since its empty first field is taken as the start of the name before a date was
// seen.
int ParseDosListLine(RemoteItem& item, const char* line, size_t length) {
    item.name.clear();
    item.size = 0;
    item.isFolder = 0;
    item.isRetrievable = 0;
    item.modified = 0;
    if (length == 0) return 0;

    const std::string_view text(line, length);
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool dateOrTime = false, sizeTaken = false, nameTaken = false, yearValid = true;
    std::string field;
    for (int n = 0;; ++n) {
        if (!GetListField(field, text, n, ' ')) {
            if (n == 0) return 0;
            break;
        }
        const size_t dash = field.find('-');
        if (dash != std::string::npos && IsNumberTail(std::string_view(field).substr(0, dash))) {
            month = Small(std::string_view(field).substr(0, dash));
            if (month != 0) month -= 1;
            const std::string_view rest = std::string_view(field).substr(dash + 1);
            const size_t dash2 = rest.find('-');
            if (dash2 == std::string_view::npos) return 0;
            day = Small(rest.substr(0, dash2));
            const std::string_view yearText = rest.substr(dash2 + 1);
            year = Small(yearText);
            // The split lies at 70 here, not at 50 as in ParseDosAmPm: 69 gives 2069 and 70 gives
            // 1970.
            year += year < 70 ? 2000 : 1900;
            // A four-digit year here would become 1900 + 2003; such a date is not trusted.
            yearValid = yearText.size() <= 2;
            dateOrTime = true;
            continue;
        }
        const size_t colon = field.find(':');
        if (colon != std::string::npos) {
            hour = Small(std::string_view(field).substr(0, colon));
            dateOrTime = true;
            std::string_view rest = std::string_view(field).substr(colon + 1);
            std::string_view last;
            const size_t colon2 = rest.find(':');
            if (colon2 != std::string_view::npos) {
                minute = Small(rest.substr(0, colon2));
                last = rest.substr(colon2 + 1);
            } else {
                last = rest;
            }
            size_t marker = last.find('a');
            if (marker == std::string_view::npos) marker = last.find('A');
            int kind = marker != std::string_view::npos ? 1 : 0;
            if (!kind) {
                marker = last.find('p');
                if (marker == std::string_view::npos) marker = last.find('P');
                if (marker != std::string_view::npos) kind = 2;
            }
            // The number before the a or p mark is the seconds if there was a second colon, else
            // the minutes. "09:15p" gives minute 15 and hour 21; "10:05:30" gives minute 5 and
            // second 30.
            const int64_t number = Small(kind ? last.substr(0, marker) : last);
            if (colon2 != std::string_view::npos)
                second = number;
            else
                minute = number;
            if (kind == 1 && hour == 12) hour = 0;
            if (kind == 2 && hour != 12) hour += 12;
            continue;
        }
        if (field == "<DIR>" || field == "DIR") {
            item.isFolder = 1;
            continue;
        }
        if (field == ".." || field == ".") return 0;
        // Only the first numeric field is the size; a later one starts the name, so "5 2020
        // report" after the date gives size 5 and the name "2020 report".
        if (!sizeTaken && IsNumberTail(field)) {
            bool ok = false;
            const uint64_t v = ParseDecimal(field.data(), field.size(), &ok);
            item.size = ok ? v : 0;
            sizeTaken = true;
            continue;
        }
        if (!GetListFieldRest(item.name, text, n, ' ')) return 0;
        nameTaken = true;
        break;
    }
    if (!dateOrTime || !nameTaken) return 0;

    item.modified = 0;
    if (yearValid) {
        // The listed clock reading as local time without daylight saving, its UTC calendar
        // fields read back as local time with the system's daylight saving rule.
        struct tm tm {};
        // The clamps keep the casts within int. mktime then normalises fields beyond their range,
        // such as a day 30 in February, instead of refusing them.
        tm.tm_year = static_cast<int>(std::clamp<int64_t>(year, 0, 100000) - 1900);
        tm.tm_mon = static_cast<int>(std::clamp<int64_t>(month, 0, 100000));
        tm.tm_mday = static_cast<int>(std::clamp<int64_t>(day, 0, 100000));
        tm.tm_hour = static_cast<int>(std::clamp<int64_t>(hour, 0, 100000));
        tm.tm_min = static_cast<int>(std::clamp<int64_t>(minute, 0, 100000));
        tm.tm_sec = static_cast<int>(std::clamp<int64_t>(second, 0, 100000));
        tm.tm_isdst = 0;
        const time_t first = mktime(&tm);
        struct tm utc {};
        // mktime reports failure as -1; the entry is then kept with modified at 0.
        if (first != static_cast<time_t>(-1) && gmtime_r(&first, &utc)) {
            utc.tm_isdst = -1;
            const time_t second = mktime(&utc);
            if (second != static_cast<time_t>(-1)) item.modified = static_cast<int64_t>(second);
        }
    }
    return 1;
}

}  // namespace orv::ftp
