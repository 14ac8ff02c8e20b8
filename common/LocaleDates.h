// Date and time texts in the user's locale: a typed short date read as the first or last moment
// of that day (the date range of the file search), a typed date and time read as local time and
// converted to universal time (the batch change of file dates), and the fixed
// "month/day/year hour:minute" text of archive listings shown as the user's short date and time.
//
// The locale's forms come from nl_langinfo_l (D_FMT, T_FMT, T_FMT_AMPM, AM_STR, PM_STR) of a
// locale object made with newlocale, so nothing here touches the process locale and every call
// is thread-safe. From the strftime form of the short date we take the order of day, month and
// year (%d %e / %m / %y %Y), whether the year has four digits (%Y) and the separator characters
// (every non-blank literal character of the form: "/" in en_US, "." in de_DE, 年 月 日 in
// ja_JP), plus "/" everywhere. A form that spells the month out reads typed numbers in its own
// order; a form without all three fields reads month/day/two-digit year, like the C locale.
//
// Results are file times: 100-nanosecond intervals since 1601-01-01 00:00 (the stored form of
// file dates throughout the program). Every function answers 1 on success and 0 for a text that
// is not a valid date or time; out values are written only on success.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

using FileTime = uint64_t;
// The file time of 1970-01-01 00:00 UTC.
inline constexpr FileTime kFileTimeUnixEpoch = 116444736000000000ULL;
inline constexpr uint64_t kFileTimeTicksPerSecond = 10000000ULL;

class DateLocale {
public:
    enum class Field { Day, Month, Year };

    // The user's locale (LC_ALL, LC_TIME, LANG), or the C locale when that cannot be opened.
    static const DateLocale& User();
    // A named locale ("de_DE.UTF-8", "C"); nullopt when it is not installed.
    static std::optional<DateLocale> Open(const std::string& name);

    // Order of the three numbers of a typed short date.
    const Field* Order() const { return order_; }
    bool FourDigitYear() const { return fourDigitYear_; }
    // Separator characters (UTF-8, one character each).
    const std::vector<std::string>& DateSeparators() const { return dateSeparators_; }
    const std::vector<std::string>& TimeSeparators() const { return timeSeparators_; }
    const std::string& AmText() const { return am_; }
    const std::string& PmText() const { return pm_; }
    // strftime forms used for output: the short date, the time without seconds.
    const std::string& ShortDateFormat() const { return shortDateFormat_; }
    const std::string& ShortTimeFormat() const { return shortTimeFormat_; }

    // strftime in this locale, the result converted to UTF-8. Empty on failure.
    std::string Format(const std::string& format, const struct tm& when) const;

private:
    DateLocale() = default;
    void Load();

    std::shared_ptr<void> locale_;  // a locale_t, released with freelocale
    std::string codeset_;
    Field order_[3] = {Field::Month, Field::Day, Field::Year};
    bool fourDigitYear_ = false;
    std::vector<std::string> dateSeparators_;
    std::vector<std::string> timeSeparators_;
    std::string am_, pm_;
    std::string shortDateFormat_;
    std::string shortTimeFormat_;
};

// The typed short date at 00:00:00.000, as typed (no time-zone conversion).
int ParseShortDateStart(std::string_view text, FileTime& out, const DateLocale& locale = DateLocale::User());
// The typed short date at 23:59:59.099 (the end of day the date search has always used).
int ParseShortDateEnd(std::string_view text, FileTime& out, const DateLocale& locale = DateLocale::User());

// A typed short date and a typed time (hour, minute and second, all three required; a 24-hour
// clock unless the locale's AM or PM text leads or follows it) read as local time and converted
// to universal time. Local times that occur twice (the hour repeated when summer time ends) take
// the earlier moment; times skipped when summer time starts are read with standard time.
int ParseDateTimeToUtc(std::string_view dateText, std::string_view timeText, FileTime& out,
                       const DateLocale& locale = DateLocale::User());

// An archive listing's "m/d/yyyy h:mm" as the user's short date, a blank and the user's time
// without seconds. The year is taken as written.
int FormatDateTimeText(std::string_view archiveText, std::string& out, const DateLocale& locale = DateLocale::User());

// Names the system's time zone file in TZ when TZ is unset, before any thread starts. Unset, the
// C library looks at /etc/localtime again on every mktime (a stat each time: a third of the time
// of listing an archive of many entries, whose library converts every entry's date); named, it
// reads the zone once. Local times stay the same; a zone changed while the program runs is seen
// at its next start. A TZ the user set is left as it is.
void ReadTimeZoneOnce();

// The file time of a calendar date and time of day (no time-zone conversion); nullopt outside
// 1601-01-01 .. 30827-12-31 or for an invalid date or time.
std::optional<FileTime> FileTimeFromFields(int year, int month, int day, int hour, int minute, int second,
                                           int millisecond);

}  // namespace orv
