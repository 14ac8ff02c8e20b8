/*
 * Turns typed dates and times into file times, and archive date texts into the locale's own form,
 * using what it learns once from the locale's strftime forms. Load breaks those forms into tokens,
 * which give the field order, the separators and an output form without seconds. Parsing splits
 * the text at the separators, reads the parts as plain numbers, places them by the field order and
 * checks their ranges. Typed times then go through mktime for the zone's rules, while plain dates
 * need calendar arithmetic alone. Text is UTF-8 here and is converted only around the C library's
 * locale calls.
 */
#include "common/LocaleDates.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/TextFold.h"

namespace orv {
namespace {

constexpr int kMinYear = 1601;   // file times start in 1601
constexpr int kMaxYear = 30827;  // the last year the system's time records hold

locale_t Loc(const std::shared_ptr<void>& p) { return static_cast<locale_t>(p.get()); }

// ---- UTF-8 ---------------------------------------------------------------------------------

size_t CharLength(unsigned char lead) {
    // The lead byte alone decides the length and the bytes after it are not checked, so callers
    // must cap the result at what is left of the text.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;  // a stray byte stands alone
}

// Splits UTF-8 text into characters.
std::vector<std::string_view> Characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < text.size();) {
        // The cap covers a character cut off at the end of the text. The length is at least 1, so
        // the loop always moves on.
        const size_t n = std::min(CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// Some of these blanks take several bytes, so callers must pass a whole character, not a single
// byte.
bool IsBlank(std::string_view ch) { return ch == " " || ch == "\t" || ch == "\xC2\xA0" || ch == "\xE2\x80\xAF"; }

// Converts text between the locale's code set and UTF-8 (locales such as ja_JP.eucJP keep their
// forms and names in their own code set). Empty when the text cannot be converted.
std::string Recode(const std::string& bytes, const char* to, const char* from) {
    // Pure ASCII is returned as it is, which spares most forms an iconv call and relies on the
    // code set sharing the ASCII range. An empty input takes this path too, so an empty result
    // alone does not tell failure from empty text.
    bool ascii = true;
    for (unsigned char c : bytes) ascii = ascii && c < 0x80;
    if (ascii || std::strcmp(to, from) == 0) return bytes;
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return {};
    std::string out(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == size_t(-1) || inLeft != 0) return {};
    out.resize(out.size() - dstLeft);
    return out;
}

// The code set as iconv names it; plain ASCII and UTF-8 need no conversion.
std::string NormalCodeset(const char* codeset) {
    const std::string c = codeset ? codeset : "";
    if (c.empty() || c == "ANSI_X3.4-1968" || c == "UTF-8") return "UTF-8";
    return c;
}

// ---- strftime forms ------------------------------------------------------------------------

struct FormatToken {
    // In a literal, conversion is 0 and a "%%" of the form is already a single '%'.
    bool isField = false;
    char conversion = 0;  // the conversion letter of a field
    std::string text;     // the literal, or the whole field ("%-d")
};

// Splits a strftime form into fields and literals, expanding the composite fields.
void Tokenize(std::string_view fmt, std::string_view ampmForm, std::vector<FormatToken>& out, int depth = 0) {
    std::string literal;
    auto flush = [&] {
        // Empty literals are not stored, which lets WithoutSeconds read text[0] of a literal
        // unchecked.
        if (!literal.empty()) out.push_back({false, 0, literal});
        literal.clear();
    };
    for (size_t i = 0; i < fmt.size(); ++i) {
        // A '%' that ends the form has no conversion letter and stays a literal.
        if (fmt[i] != '%' || i + 1 >= fmt.size()) {
            literal += fmt[i];
            continue;
        }
        size_t j = i + 1;
        while (j < fmt.size() && std::strchr("-_0^#", fmt[j])) ++j;
        while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') ++j;
        if (j < fmt.size() && (fmt[j] == 'E' || fmt[j] == 'O')) ++j;
        if (j >= fmt.size()) {
            literal.append(fmt.substr(i));
            break;
        }
        const char c = fmt[j];
        // The whole field is kept with its flags for output, while the bare letter serves to
        // recognize it: "%-d" is stored with conversion 'd'.
        const std::string whole(fmt.substr(i, j - i + 1));
        i = j;
        if (c == '%') {
            literal += '%';
            continue;
        }
        const char* expansion = nullptr;
        switch (c) {
        case 'D': expansion = "%m/%d/%y"; break;
        case 'F': expansion = "%Y-%m-%d"; break;
        case 'T': expansion = "%H:%M:%S"; break;
        case 'R': expansion = "%H:%M"; break;
        case 'r': expansion = ampmForm.empty() ? "%I:%M:%S %p" : nullptr; break;
        case 'n': literal += '\n'; continue;
        case 't': literal += '\t'; continue;
        default: break;
        }
        flush();
        // The AM/PM form is passed on as empty, so a "%r" inside it opens to the built-in form
        // instead of itself. The depth limit ends the recursion in any case; a composite field met
        // beyond it stays a field.
        if (c == 'r' && !expansion && depth < 2) {
            Tokenize(ampmForm, {}, out, depth + 1);
        } else if (expansion && depth < 2) {
            Tokenize(expansion, ampmForm, out, depth + 1);
        } else {
            out.push_back({true, c, whole});
        }
    }
    flush();
}

// Undoes Tokenize for strftime: a '%' in a literal is doubled again, or it would start a field.
std::string Join(const std::vector<FormatToken>& tokens) {
    std::string s;
    for (const auto& t : tokens) {
        if (t.isField) {
            s += t.text;
        } else {
            for (char c : t.text) {
                s += c;
                if (c == '%') s += '%';
            }
        }
    }
    return s;
}

// Each character of the literal becomes a separator of its own, added once. Blanks are left out
// because ReadNumber trims them around a number.
void AddSeparators(const std::string& literal, std::vector<std::string>& seps) {
    for (std::string_view ch : Characters(literal)) {
        if (IsBlank(ch) || ch == "\n") continue;
        std::string s(ch);
        if (std::find(seps.begin(), seps.end(), s) == seps.end()) seps.push_back(s);
    }
}

// The time form without its seconds: "%H:%M:%S" -> "%H:%M", "%I:%M:%S %p" -> "%I:%M %p",
// "%H時%M分%S秒" -> "%H時%M分" (a unit after the seconds goes with them, else the separator
// before them does).
std::vector<FormatToken> WithoutSeconds(std::vector<FormatToken> tokens) {
    // Tracing "%I:%M:%S %p": %S goes first, then the ":" before it, leaving "%I:%M" and " %p".
    // Only the first seconds field is treated.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].isField || tokens[i].conversion != 'S') continue;
        // A unit is a word such as 秒; ASCII punctuation after the seconds is a separator.
        const bool unitAfter = i + 1 < tokens.size() && !tokens[i + 1].isField &&
                               static_cast<unsigned char>(tokens[i + 1].text[0]) >= 0x80 &&
                               !IsBlank(Characters(tokens[i + 1].text).front());
        if (unitAfter) {
            // Keep any blank that follows the unit ("%S秒 %Z").
            std::string rest = tokens[i + 1].text;
            const auto chars = Characters(rest);
            size_t cut = 0;
            for (auto ch : chars) {
                if (IsBlank(ch)) break;
                cut += ch.size();
            }
            rest.erase(0, cut);
            // Once the field is erased, the literal that followed it sits at index i.
            tokens.erase(tokens.begin() + long(i));
            if (rest.empty())
                tokens.erase(tokens.begin() + long(i));
            else
                tokens[i].text = rest;
        } else {
            tokens.erase(tokens.begin() + long(i));
            if (i > 0 && !tokens[i - 1].isField) tokens.erase(tokens.begin() + long(i - 1));
        }
        break;
    }
    return tokens;
}

// ---- numbers -------------------------------------------------------------------------------

std::string_view Trim(std::string_view s) {
    while (!s.empty()) {
        const size_t firstLen = std::min(CharLength(static_cast<unsigned char>(s.front())), s.size());
        size_t lastStart = s.size() - 1;
        // Steps back over at most three continuation bytes to the start of the last character, so
        // a blank of several bytes is removed whole.
        while (lastStart > 0 && s.size() - lastStart < 4 && (static_cast<unsigned char>(s[lastStart]) & 0xC0) == 0x80)
            --lastStart;
        if (IsBlank(s.substr(0, firstLen)))
            s.remove_prefix(firstLen);
        else if (IsBlank(s.substr(lastStart)))
            s.remove_suffix(s.size() - lastStart);
        else
            break;
    }
    return s;
}

struct Number {
    int value = 0;
    // Leading zeros count, so "0030" has four digits and is not taken for a two-digit year.
    size_t digits = 0;
};

// A part that is nothing but decimal digits (blanks around it allowed).
std::optional<Number> ReadNumber(std::string_view part) {
    part = Trim(part);
    // Nine digits give at most 999999999, which fits an int, so the sum below cannot overflow.
    // Signs are refused by the digit test.
    if (part.empty() || part.size() > 9) return std::nullopt;
    Number n;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        n.value = n.value * 10 + (c - '0');
    }
    n.digits = part.size();
    return n;
}

// Splits at any of the separator characters; runs of separators count as one and empty parts
// are dropped, so a form with a unit after its last field ("29日") reads cleanly.
std::vector<std::string> SplitAt(std::string_view text, const std::vector<std::string>& seps) {
    std::vector<std::string> parts;
    std::string current;
    // With the separators 年 月 日, "2004年2月29日" gives "2004", "2" and "29". Blanks do not split, so
    // "29 2 2004" stays one part, which ReadNumber then refuses.
    for (std::string_view ch : Characters(text)) {
        if (std::find(seps.begin(), seps.end(), ch) != seps.end()) {
            if (!Trim(current).empty()) parts.push_back(current);
            current.clear();
        } else {
            current.append(ch);
        }
    }
    if (!Trim(current).empty()) parts.push_back(current);
    return parts;
}

// ---- calendar ------------------------------------------------------------------------------

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; callers test the month first.
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day last, and grouped in eras of 400 years
    // or 146097 days. For 2004-02-29 y becomes 2003, era 5, yoe 3, doy 337 + 28 = 365 and doe 1095
    // + 365 = 1460, so the result is 730485 + 1460 - 719468 = 12477.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Date {
    int year = 0, month = 0, day = 0;
};

// Exactly three numbers are required; the locale's field order decides which is the day, the month
// and the year.
std::optional<Date> ReadShortDate(std::string_view text, const DateLocale& loc) {
    const auto parts = SplitAt(text, loc.DateSeparators());
    if (parts.size() != 3) return std::nullopt;
    Date date;
    for (int i = 0; i < 3; ++i) {
        const auto n = ReadNumber(parts[size_t(i)]);
        if (!n) return std::nullopt;
        switch (loc.Order()[i]) {
        case DateLocale::Field::Day: date.day = n->value; break;
        case DateLocale::Field::Month: date.month = n->value; break;
        case DateLocale::Field::Year:
            // A year typed with more than two digits is that year, whatever the form says;
            // two digits in a two-digit-year form pivot at 30.
            if (loc.FourDigitYear() || n->digits > 2)
                date.year = n->value;
            else
                date.year = n->value < 30 ? 2000 + n->value : 1900 + n->value;
            break;
        }
    }
    // The month is tested before DaysInMonth uses it as an index, so this order must stay.
    if (date.year < kMinYear || date.year > kMaxYear || date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > DaysInMonth(date.year, date.month))
        return std::nullopt;
    return date;
}

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
};

// Strips the AM or PM text from the start or the end; 0 none, 1 AM, 2 PM.
int TakeMeridiem(std::string_view& text, const DateLocale& loc) {
    // For each marker the end of the text is tried before the start. Empty markers are skipped,
    // since they would match every text; in a locale without them a time is read on the 24-hour
    // clock.
    const std::string* markers[] = {&loc.AmText(), &loc.PmText()};
    for (int k = 0; k < 2; ++k) {
        const std::string& m = *markers[k];
        if (m.empty() || text.size() < m.size()) continue;
        if (EqualNoCase(text.substr(text.size() - m.size()), m)) {
            text = Trim(text.substr(0, text.size() - m.size()));
            return k + 1;
        }
        if (EqualNoCase(text.substr(0, m.size()), m)) {
            text = Trim(text.substr(m.size()));
            return k + 1;
        }
    }
    return 0;
}

std::optional<TimeOfDay> ReadTime(std::string_view text, const DateLocale& loc) {
    text = Trim(text);
    // The marker must go before the split, or "05 PM" would remain as the seconds and fail as a
    // number.
    const int meridiem = TakeMeridiem(text, loc);
    const auto parts = SplitAt(text, loc.TimeSeparators());
    if (parts.size() != 3) return std::nullopt;
    const auto h = ReadNumber(parts[0]), m = ReadNumber(parts[1]), s = ReadNumber(parts[2]);
    if (!h || !m || !s) return std::nullopt;
    TimeOfDay t{h->value, m->value, s->value};
    if (meridiem != 0) {
        if (t.hour < 1 || t.hour > 12) return std::nullopt;
        // The remainder turns 12 into 0, so 12 AM is hour 0, 12 PM is hour 12 and 3 PM is hour 15.
        t.hour = t.hour % 12 + (meridiem == 2 ? 12 : 0);
    }
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    return t;
}

// Compares only the fields a user types; tm_isdst is left out because LocalToUnix tries both of
// its values.
bool SameWallClock(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// Local wall-clock time to seconds since 1970 UTC, in the process's time zone (TZ).
std::optional<int64_t> LocalToUnix(const Date& d, const TimeOfDay& t) {
    std::tm wall{};
    wall.tm_year = d.year - 1900;
    wall.tm_mon = d.month - 1;
    wall.tm_mday = d.day;
    wall.tm_hour = t.hour;
    wall.tm_min = t.minute;
    wall.tm_sec = t.second;
    std::optional<int64_t> best;
    for (int dst : {0, 1}) {
        // mktime rewrites its argument, so each try starts from a fresh copy.
        std::tm probe = wall;
        probe.tm_isdst = dst;
        const std::time_t when = std::mktime(&probe);
        std::tm back{};
        // A wrong guess about summer time comes back shifted and is dropped here. The round trip
        // also stands in for an error check, since mktime's -1 is a valid moment as well.
        if (!::localtime_r(&when, &back) || !SameWallClock(back, wall)) continue;
        // In the repeated hour both tries survive, usually an hour apart, and the smaller value is
        // the earlier moment.
        if (!best || int64_t(when) < *best) best = int64_t(when);
    }
    if (best) return best;
    // Skipped by a change to summer time: read with standard time.
    std::tm probe = wall;
    probe.tm_isdst = 0;
    const std::time_t when = std::mktime(&probe);
    std::tm back{};
    if (!::localtime_r(&when, &back)) return std::nullopt;
    return int64_t(when);
}

int ParseShortDateAt(std::string_view text, FileTime& out, const DateLocale& loc, bool endOfDay) {
    const auto date = ReadShortDate(text, loc);
    if (!date) return 0;
    const auto ft = endOfDay ? FileTimeFromFields(date->year, date->month, date->day, 23, 59, 59, 99)
                             : FileTimeFromFields(date->year, date->month, date->day, 0, 0, 0, 0);
    if (!ft) return 0;
    out = *ft;
    return 1;
}

}  // namespace

// ---- DateLocale ----------------------------------------------------------------------------

std::optional<DateLocale> DateLocale::Open(const std::string& name) {
    locale_t l = ::newlocale(LC_ALL_MASK, name.c_str(), locale_t(0));
    if (l == locale_t(0)) return std::nullopt;
    DateLocale d;
    // Copies of a DateLocale share this one locale object, and the last one to go frees it. Load
    // reads locale_, so it must be set before that call.
    d.locale_ = std::shared_ptr<void>(static_cast<void*>(l), [](void* p) { ::freelocale(static_cast<locale_t>(p)); });
    d.Load();
    return d;
}

const DateLocale& DateLocale::User() {
    // Built once, on first use, and safe when threads meet here; later changes to the environment
    // are not seen. The C locale is always available, so its result is used without a test.
    static const DateLocale user = [] {
        if (auto d = Open("")) return std::move(*d);
        return std::move(*Open("C"));
    }();
    return user;
}

void DateLocale::Load() {
    const locale_t l = Loc(locale_);
    // Must come first, as item converts each text from this code set.
    codeset_ = NormalCodeset(::nl_langinfo_l(CODESET, l));
    auto item = [&](nl_item it) { return Recode(::nl_langinfo_l(it, l), "UTF-8", codeset_.c_str()); };
    const std::string dateForm = item(D_FMT);
    const std::string timeForm = item(T_FMT);
    const std::string ampmForm = item(T_FMT_AMPM);
    am_ = item(AM_STR);
    pm_ = item(PM_STR);

    // Short date: order, year digits and separators.
    std::vector<FormatToken> tokens;
    Tokenize(dateForm, ampmForm, tokens);
    std::vector<Field> order;
    bool named = false, year4 = false;
    std::vector<std::string> seps;
    for (const auto& t : tokens) {
        if (!t.isField) {
            AddSeparators(t.text, seps);
            continue;
        }
        switch (t.conversion) {
        case 'd':
        case 'e': order.push_back(Field::Day); break;
        case 'm': order.push_back(Field::Month); break;
        case 'b':
        case 'B':
        case 'h':
            order.push_back(Field::Month);
            // The literals of a form with names do not suit a date typed in numbers, so its
            // separators are dropped and "/" alone remains. A weekday in the form has the same
            // effect.
            named = true;
            break;
        case 'y': order.push_back(Field::Year); break;
        case 'Y':
        case 'G':
            order.push_back(Field::Year);
            year4 = true;
            break;
        case 'a':
        case 'A':
        case 'u':
        case 'w': named = true; break;
        default: break;
        }
    }
    // Three entries that include all three fields mean that each occurs exactly once.
    const bool complete = order.size() == 3 && std::find(order.begin(), order.end(), Field::Day) != order.end() &&
                          std::find(order.begin(), order.end(), Field::Month) != order.end() &&
                          std::find(order.begin(), order.end(), Field::Year) != order.end();
    if (complete) {
        std::copy(order.begin(), order.end(), order_);
        fourDigitYear_ = year4;
        shortDateFormat_ = dateForm;
        dateSeparators_ = named ? std::vector<std::string>{} : seps;
    } else {
        // Only the reading of typed dates falls back here; output still uses the locale's own form
        // unless that is empty.
        order_[0] = Field::Month, order_[1] = Field::Day, order_[2] = Field::Year;
        fourDigitYear_ = false;
        shortDateFormat_ = dateForm.empty() ? "%m/%d/%y" : dateForm;
        dateSeparators_.clear();
    }
    // "/" is read in every locale: it is the separator when none can be had, and what people
    // type anywhere ("2004/2/29" in ja_JP, "29/2/2004" in de_DE).
    if (std::find(dateSeparators_.begin(), dateSeparators_.end(), "/") == dateSeparators_.end())
        dateSeparators_.push_back("/");

    // Time: separators and the form without seconds.
    tokens.clear();
    // Both forms may be composite: "%r" with the AM/PM form "%I:%M:%S %p" yields the separator ":"
    // and, further down, the short form "%I:%M %p".
    Tokenize(timeForm.empty() ? std::string("%H:%M:%S") : timeForm, ampmForm, tokens);
    for (const auto& t : tokens)
        if (!t.isField) AddSeparators(t.text, timeSeparators_);
    if (timeSeparators_.empty()) timeSeparators_ = {":"};
    // Works on the opened tokens, because a "%T" in the original form would hide its seconds.
    shortTimeFormat_ = Join(WithoutSeconds(tokens));
}

std::string DateLocale::Format(const std::string& format, const struct tm& when) const {
    // Forms are kept in UTF-8; strftime works in the locale's code set.
    const std::string native = Recode(format, codeset_.c_str(), "UTF-8");
    if (native.empty()) return {};
    std::string buf(256, '\0');
    // strftime gives 0 when the buffer is too small but also for an empty result, so the tries are
    // limited. They use 256, 1024, 4096 and 16384 bytes.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const size_t n = ::strftime_l(buf.data(), buf.size(), native.c_str(), &when, Loc(locale_));
        if (n > 0) return Recode(buf.substr(0, n), "UTF-8", codeset_.c_str());
        buf.resize(buf.size() * 4);
    }
    return {};
}

// ---- conversions ---------------------------------------------------------------------------

std::optional<FileTime> FileTimeFromFields(int year, int month, int day, int hour, int minute, int second,
                                           int millisecond) {
    if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return std::nullopt;
    // Counts days from 1601, then milliseconds, then 100-nanosecond ticks. For 1970-01-01 the days
    // are 0 + 134774, which makes 11644473600 seconds and so kFileTimeUnixEpoch. The year check
    // keeps the count from going negative before it becomes unsigned.
    const int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(kMinYear, 1, 1);
    const int64_t ms = ((days * 24 + hour) * 60 + minute) * 60000 + int64_t(second) * 1000 + millisecond;
    return FileTime(ms) * 10000;
}

int ParseShortDateStart(std::string_view text, FileTime& out, const DateLocale& locale) {
    return ParseShortDateAt(text, out, locale, false);
}

int ParseShortDateEnd(std::string_view text, FileTime& out, const DateLocale& locale) {
    return ParseShortDateAt(text, out, locale, true);
}

int ParseDateTimeToUtc(std::string_view dateText, std::string_view timeText, FileTime& out, const DateLocale& locale) {
    const auto date = ReadShortDate(dateText, locale);
    if (!date) return 0;
    const auto time = ReadTime(timeText, locale);
    if (!time) return 0;
    const auto unix = LocalToUnix(*date, *time);
    if (!unix) return 0;
    constexpr int64_t kEpochSeconds = int64_t(kFileTimeUnixEpoch / kFileTimeTicksPerSecond);
    // East of Greenwich the first local hours of 1601 fall before the epoch in universal time;
    // without this test the sum would wrap to a huge unsigned value.
    if (*unix < -kEpochSeconds) return 0;  // before 1601 in universal time
    const FileTime ft = FileTime(*unix + kEpochSeconds) * kFileTimeTicksPerSecond;
    // West of Greenwich the last local hours of the final year pass this limit in universal time.
    // The fields are valid constants, so the optional holds a value.
    const FileTime last = *FileTimeFromFields(kMaxYear, 12, 31, 23, 59, 59, 999);
    if (ft > last) return 0;
    out = ft;
    return 1;
}

int FormatDateTimeText(std::string_view archiveText, std::string& out, const DateLocale& locale) {
    // "m/d/yyyy h:mm": month up to the first '/', day up to the next, year up to the blank,
    // then hour and minute separated by ':' (seconds, when present, are not shown).
    const std::string text(archiveText);
    const size_t slash1 = text.find('/');
    if (slash1 == std::string::npos) return 0;
    const size_t slash2 = text.find('/', slash1 + 1);
    if (slash2 == std::string::npos) return 0;
    const size_t blank = text.find(' ', slash2 + 1);
    if (blank == std::string::npos) return 0;
    // ReadNumber refuses an empty part, so a missing number such as in "2//2004 10:00" ends here.
    const auto month = ReadNumber(std::string_view(text).substr(0, slash1));
    const auto day = ReadNumber(std::string_view(text).substr(slash1 + 1, slash2 - slash1 - 1));
    const auto year = ReadNumber(std::string_view(text).substr(slash2 + 1, blank - slash2 - 1));
    if (!month || !day || !year) return 0;
    const std::string_view clock = Trim(std::string_view(text).substr(blank + 1));
    const size_t colon = clock.find(':');
    if (colon == std::string_view::npos) return 0;
    // A second colon only marks where the minutes end; what follows it is not checked.
    const size_t colon2 = clock.find(':', colon + 1);
    const auto hour = ReadNumber(clock.substr(0, colon));
    const auto minute = ReadNumber(
        clock.substr(colon + 1, colon2 == std::string_view::npos ? std::string_view::npos : colon2 - colon - 1));
    if (!hour || !minute) return 0;
    // Called only to check the ranges; the file time itself is not used.
    if (!FileTimeFromFields(year->value, month->value, day->value, hour->value, minute->value, 0, 0)) return 0;

    std::tm when{};
    when.tm_year = year->value - 1900;
    when.tm_mon = month->value - 1;
    when.tm_mday = day->value;
    when.tm_hour = hour->value;
    when.tm_min = minute->value;
    // strftime does not work out the weekday, and mktime would bring in the time zone, so it is
    // computed here. The remainder lies in -6 to 6 and adding 11 makes it positive, with day 0
    // giving 11 % 7 = 4, Thursday. For 2004-02-29, 12477 % 7 = 3 and 14 % 7 = 0, a Sunday.
    when.tm_wday =
        int(((DaysFromCivil(year->value, month->value, day->value) % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    // Counted from 0 on January 1, so 2004-02-29 gives 59.
    when.tm_yday = int(DaysFromCivil(year->value, month->value, day->value) - DaysFromCivil(year->value, 1, 1));
    when.tm_isdst = -1;
    // With the forms "%d.%m.%Y" and "%H:%M", "2/29/2004 15:07" becomes "29.02.2004 15:07".
    const std::string datePart = locale.Format(locale.ShortDateFormat(), when);
    const std::string timePart = locale.Format(locale.ShortTimeFormat(), when);
    if (datePart.empty() || timePart.empty()) return 0;
    out = datePart + " " + timePart;
    return 1;
}

void ReadTimeZoneOnce() {
    // The leading colon tells the C library that a file is named. setenv changes the environment
    // of the whole process, so no other thread may be reading it at this point.
    if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

}  // namespace orv
