#include "common/LocaleDates.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

constexpr FileTime kTicksPerMs = 10000;

std::optional<DateLocale> LocaleOrSkip(const std::string& name) { return DateLocale::Open(name); }

#define OPEN_LOCALE_OR_SKIP(var, name)                                           \
    auto var##_opt = LocaleOrSkip(name);                                         \
    if (!var##_opt) ORV_SKIP_MISSING() << "locale " << name << " not installed"; \
    const DateLocale& var = *var##_opt

int64_t UnixSeconds(FileTime t) {
    return (int64_t(t) - int64_t(kFileTimeUnixEpoch)) / int64_t(kFileTimeTicksPerSecond);
}

// GNU date's complaints about the invalid texts (the expected answer) stay out of the test log.
std::optional<std::string> RunQuietly(const std::vector<std::string>& argv, int* exitCode) {
    const int saved = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) ::dup2(null, 2);
    auto out = RunProcessCapture(argv, exitCode);
    if (saved >= 0) {
        ::dup2(saved, 2);
        ::close(saved);
    }
    if (null >= 0) ::close(null);
    return out;
}

// The locale of a table row; a missing one fails the row (the set-up installs every locale).
std::optional<DateLocale> RowLocale(const char* name) {
    auto loc = DateLocale::Open(name);
    if (!loc) ADD_FAILURE() << "locale " << name << " not installed";
    return loc;
}

FileTime Day(int y, int m, int d) { return *FileTimeFromFields(y, m, d, 0, 0, 0, 0); }

// The time zone for one test; tzset so that mktime and localtime see it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& tz) : env_("TZ", tz) { ::tzset(); }
    ~ScopedTimeZone() { ::tzset(); }

private:
    test::ScopedEnv env_;
};

TEST(FileTimeFromFields, EpochsAndRange) {
    EXPECT_EQ(FileTimeFromFields(1601, 1, 1, 0, 0, 0, 0), FileTime(0));
    EXPECT_EQ(FileTimeFromFields(1970, 1, 1, 0, 0, 0, 0), kFileTimeUnixEpoch);
    EXPECT_EQ(FileTimeFromFields(2004, 2, 29, 12, 30, 15, 7),
              kFileTimeUnixEpoch + (FileTime(1078057815) * 1000 + 7) * kTicksPerMs);
    EXPECT_FALSE(FileTimeFromFields(1600, 12, 31, 0, 0, 0, 0));
    EXPECT_FALSE(FileTimeFromFields(30828, 1, 1, 0, 0, 0, 0));
    EXPECT_FALSE(FileTimeFromFields(1900, 2, 29, 0, 0, 0, 0));  // not a leap year
    EXPECT_TRUE(FileTimeFromFields(2000, 2, 29, 0, 0, 0, 0));   // a leap year
}

struct ShortDateRow {
    const char* locale;
    const char* text;
    int year, month, day;  // year 0: refused
};

// The user's typed date in each real locale's short-date form.
TEST(ParseShortDate, RealLocales) {
    const ShortDateRow rows[] = {
        // C: %m/%d/%y
        {"C", "2/29/04", 2004, 2, 29},
        {"C", "2/30/04", 0, 0, 0},
        {"C", "1/2/29", 2029, 1, 2},
        {"C", "1/2/30", 1930, 1, 2},
        {"C", "1/2/2005", 2005, 1, 2},  // four digits typed into a two-digit form: that year
        {"C", "12/31", 0, 0, 0},
        {"C", "00/00/00", 0, 0, 0},
        {"C", "13/1/04", 0, 0, 0},
        {"C", "abc", 0, 0, 0},
        {"C", "", 0, 0, 0},
        {"C", "2/29/04/1", 0, 0, 0},
        {"C", " 2 / 29 / 04 ", 2004, 2, 29},
        // en_US: %m/%d/%Y, the year as typed
        {"en_US.UTF-8", "2/29/2004", 2004, 2, 29},
        {"en_US.UTF-8", "02/29/2004", 2004, 2, 29},
        {"en_US.UTF-8", "2/30/2004", 0, 0, 0},
        {"en_US.UTF-8", "12/31", 0, 0, 0},
        {"en_US.UTF-8", "2/29/04", 0, 0, 0},  // year 4 lies before the first file time
        {"en_US.UTF-8", "12/31/30827", 30827, 12, 31},
        {"en_US.UTF-8", "1/1/30828", 0, 0, 0},
        {"en_US.UTF-8", "2/29/2004x", 0, 0, 0},
        {"en_US.UTF-8", "2-29-2004", 0, 0, 0},
        {"en_US.UTF-8", "99999999999/1/2004", 0, 0, 0},
        // de_DE: %d.%m.%Y
        {"de_DE.UTF-8", "29.02.2004", 2004, 2, 29},
        {"de_DE.UTF-8", "29.2.2004", 2004, 2, 29},
        {"de_DE.UTF-8", "30.02.2004", 0, 0, 0},
        {"de_DE.UTF-8", "29/2/2004", 2004, 2, 29},
        {"de_DE.UTF-8", "2/29/2004", 0, 0, 0},
        {"de_DE.UTF-8", "31.12.", 0, 0, 0},
        // ja_JP: %Y年%m月%d日
        {"ja_JP.UTF-8", "2004年2月29日", 2004, 2, 29},
        {"ja_JP.UTF-8", "2004年02月29日", 2004, 2, 29},
        {"ja_JP.UTF-8", "2004/2/29", 2004, 2, 29},
        {"ja_JP.UTF-8", "2004年2月30日", 0, 0, 0},
        {"ja_JP.UTF-8", "2月29日", 0, 0, 0},
        // A locale in another code set: its forms are read as UTF-8 all the same.
        {"ja_JP.eucJP", "2004年2月29日", 2004, 2, 29},
        // en_GB: %d/%m/%y, two-digit years pivot at 30
        {"en_GB.UTF-8", "01/02/29", 2029, 2, 1},
        {"en_GB.UTF-8", "01/02/30", 1930, 2, 1},
        {"en_GB.UTF-8", "01/02/2005", 2005, 2, 1},
        {"en_GB.UTF-8", "29/02/2004", 2004, 2, 29},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " \"" + row.text + "\"");
        const auto loc = RowLocale(row.locale);
        if (!loc) continue;
        FileTime start = 7, end = 7;
        const int okStart = ParseShortDateStart(row.text, start, *loc);
        const int okEnd = ParseShortDateEnd(row.text, end, *loc);
        if (row.year == 0) {
            EXPECT_EQ(okStart, 0);
            EXPECT_EQ(okEnd, 0);
            EXPECT_EQ(start, 7u);  // untouched on failure
            EXPECT_EQ(end, 7u);
        } else {
            ASSERT_EQ(okStart, 1);
            ASSERT_EQ(okEnd, 1);
            EXPECT_EQ(start, Day(row.year, row.month, row.day));
            // The end of the day is 23:59:59.099.
            EXPECT_EQ(end - start, FileTime(86399099) * kTicksPerMs);
        }
    }
}

TEST(ParseShortDate, NotChangedByTimeZone) {
    OPEN_LOCALE_OR_SKIP(us, "en_US.UTF-8");
    ScopedTimeZone tz("Asia/Tokyo");
    FileTime t = 0;
    ASSERT_EQ(ParseShortDateStart("3/1/2024", t, us), 1);
    EXPECT_EQ(t, Day(2024, 3, 1));
}

struct DateTimeRow {
    const char* locale;
    const char* date;
    const char* time;
    const char* tz;
    int64_t unix;  // expected seconds since 1970 UTC; INT64_MIN: refused
};
constexpr int64_t kRefused = INT64_MIN;

TEST(ParseDateTimeToUtc, LocalesClocksAndZones) {
    // 2004-02-29 14:05:09 UTC = 1078063509
    const DateTimeRow rows[] = {
        {"C", "2/29/04", "14:05:09", "UTC", 1078063509},
        {"C", "2/29/04", "14:05", "UTC", kRefused},  // seconds are required
        {"C", "2/29/04", "25:00:00", "UTC", kRefused},
        {"C", "2/29/04", "14:60:00", "UTC", kRefused},
        {"C", "2/29/04", "ab:cd:ef", "UTC", kRefused},
        {"C", "2/30/04", "14:05:09", "UTC", kRefused},
        {"C", "2/29/04", "2:05:09 PM", "UTC", 1078063509},
        {"en_US.UTF-8", "2/29/2004", "2:05:09 PM", "UTC", 1078063509},
        {"en_US.UTF-8", "2/29/2004", "2:05:09 pm", "UTC", 1078063509},
        {"en_US.UTF-8", "2/29/2004", "14:05:09", "UTC", 1078063509},
        {"en_US.UTF-8", "2/29/2004", "12:00:00 AM", "UTC", 1078012800},
        {"en_US.UTF-8", "2/29/2004", "12:00:00 PM", "UTC", 1078056000},
        {"en_US.UTF-8", "2/29/2004", "13:00:00 PM", "UTC", kRefused},
        {"en_US.UTF-8", "2/29/2004", "0:00:00 AM", "UTC", kRefused},
        {"en_US.UTF-8", "2/29/2004", "2:05:09 XM", "UTC", kRefused},
        {"de_DE.UTF-8", "29.02.2004", "14:05:09", "UTC", 1078063509},
        {"de_DE.UTF-8", "29.02.2004", "2:05:09 PM", "UTC", kRefused},  // no 12-hour clock here
        {"de_DE.UTF-8", "29.02.2004", "14:05:09", "Europe/Berlin", 1078063509 - 3600},
        {"de_DE.UTF-8", "29.07.2004", "14:05:09", "Europe/Berlin", 1091109909 - 7200},
        {"ja_JP.UTF-8", "2004年2月29日", "14時05分09秒", "Asia/Tokyo", 1078063509 - 9 * 3600},
        {"ja_JP.UTF-8", "2004年2月29日", "午後2時05分09秒", "Asia/Tokyo", 1078063509 - 9 * 3600},
        {"ja_JP.UTF-8", "2004年2月29日", "14:05:09", "Asia/Tokyo", kRefused},
        // The hour repeated when summer time ends: the earlier moment (still daylight time).
        {"en_US.UTF-8", "11/1/2026", "1:30:00", "America/New_York", 1793511000},
        // An hour skipped when summer time starts: read with standard time.
        {"en_US.UTF-8", "3/8/2026", "2:30:00", "America/New_York", 1772955000},
        // Before the first file time once converted to universal time.
        {"en_US.UTF-8", "1/1/1601", "0:30:00", "Europe/Berlin", kRefused},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " \"" + row.date + "\" \"" + row.time + "\" " + row.tz);
        const auto loc = RowLocale(row.locale);
        if (!loc) continue;
        ScopedTimeZone tz(row.tz);
        FileTime t = 7;
        const int ok = ParseDateTimeToUtc(row.date, row.time, t, *loc);
        if (row.unix == kRefused) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(t, 7u);
        } else {
            ASSERT_EQ(ok, 1);
            EXPECT_EQ(UnixSeconds(t), row.unix);
            EXPECT_EQ((t - kFileTimeUnixEpoch) % kFileTimeTicksPerSecond, 0u);
        }
    }
}

// GNU date reads US dates the same way; it is the reference for valid and invalid texts alike.
TEST(ParseDateTimeToUtc, AgreesWithGnuDate) {
    const std::filesystem::path date = "/usr/bin/date";
    if (!test::HaveTool(date)) ORV_SKIP_MISSING() << "no " << date;
    OPEN_LOCALE_OR_SKIP(us, "en_US.UTF-8");
    struct Case {
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {"2/29/2004", "14:05:09"},  {"2/30/2004", "14:05:09"},   {"1/1/1970", "0:00:00"},   {"12/31/1999", "23:59:59"},
        {"7/4/2026", "2:30:00 PM"}, {"7/4/2026", "12:15:00 AM"}, {"13/1/2004", "10:00:00"}, {"2/29/2100", "10:00:00"},
        {"2/29/2000", "10:00:00"},  {"6/31/2010", "10:00:00"},   {"6/30/2010", "25:00:00"}, {"3/14/2015", "9:26:53"},
        {"11/2/2025", "0:59:59"},   {"1/19/2038", "3:14:08"},    {"4/31/2024", "08:00:00"},
    };
    for (const char* zone : {"UTC", "America/New_York", "Australia/Sydney"}) {
        ScopedTimeZone tz(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.date + " " + c.time);
            int exitCode = -1;
            const auto output = RunQuietly({date.string(), "-d", std::string(c.date) + " " + c.time, "+%s"}, &exitCode);
            ASSERT_TRUE(output.has_value());
            FileTime t = 0;
            const int ok = ParseDateTimeToUtc(c.date, c.time, t, us);
            EXPECT_EQ(ok == 1, exitCode == 0) << "date said: " << *output;
            if (ok == 1 && exitCode == 0) {
                const int64_t reference = std::stoll(*output);
                EXPECT_EQ(UnixSeconds(t), reference);
            }
        }
    }
    // Date-only texts: the start of the day as typed, which is GNU date's midnight in UTC.
    ScopedTimeZone utc("UTC");
    for (const char* text : {"2/29/2004", "2/30/2004", "12/31/1999", "1/1/2000", "9/31/2021", "10/10/2010"}) {
        SCOPED_TRACE(text);
        int exitCode = -1;
        const auto output = RunQuietly({date.string(), "-u", "-d", text, "+%s"}, &exitCode);
        ASSERT_TRUE(output.has_value());
        FileTime t = 0;
        const int ok = ParseShortDateStart(text, t, us);
        EXPECT_EQ(ok == 1, exitCode == 0);
        if (ok == 1 && exitCode == 0) {
            EXPECT_EQ(UnixSeconds(t), std::stoll(*output));
        }
    }
}

TEST(ReadTimeZoneOnce, NamesTheSystemZoneOnlyWhenTzIsUnset) {
    // Local times of both halves of a year and the epoch, as the C library gives them.
    const std::time_t moments[] = {0, 1078063509, 1752000000, 2000000000};
    auto localTimes = [&] {
        std::vector<std::string> out;
        for (std::time_t t : moments) {
            struct tm tm {};
            ::localtime_r(&t, &tm);
            char text[64];
            std::strftime(text, sizeof text, "%F %T %z %Z", &tm);
            out.push_back(text);
        }
        return out;
    };
    {
        test::ScopedEnv unset("TZ", nullptr);
        ::tzset();
        const auto before = localTimes();
        ReadTimeZoneOnce();
        ASSERT_NE(std::getenv("TZ"), nullptr);
        EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
        EXPECT_EQ(localTimes(), before);
    }
    {
        test::ScopedEnv tokyo("TZ", "Asia/Tokyo");
        ReadTimeZoneOnce();
        EXPECT_STREQ(std::getenv("TZ"), "Asia/Tokyo") << "a zone the user set is kept";
        std::time_t t = 0;
        struct tm tm {};
        ::localtime_r(&t, &tm);
        EXPECT_EQ(tm.tm_hour, 9);
    }
    ::tzset();
}

TEST(FormatDateTimeText, ArchiveDatesInRealLocales) {
    struct Row {
        const char* locale;
        const char* text;
        const char* expected;  // nullptr: refused
    };
    const Row rows[] = {
        {"C", "02/29/2004 14:05", "02/29/04 14:05"},
        {"C", "2/29/2004 14:05:33", "02/29/04 14:05"},
        {"en_US.UTF-8", "02/29/2004 14:05", "02/29/2004 02:05 PM"},
        {"de_DE.UTF-8", "02/29/2004 14:05", "29.02.2004 14:05"},
        {"ja_JP.UTF-8", "02/29/2004 14:05", "2004年02月29日 14時05分"},
        {"ja_JP.eucJP", "02/29/2004 14:05", "2004年02月29日 14時05分"},
        {"C", "02/29 14:05", nullptr},       // no year part
        {"C", "02/29/ 14:05", nullptr},      // empty year
        {"C", "02/29/2004", nullptr},        // no time
        {"C", "02/29/2004 14", nullptr},     // no minute
        {"C", "02/30/2004 14:05", nullptr},  // no such day
        {"C", "02/29/2004 24:00", nullptr},  // no such hour
        {"C", "02/29/04 14:05", nullptr},    // the year as written: 4 is before file times
        {"C", "xx/29/2004 14:05", nullptr},
        {"C", "", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " \"" + row.text + "\"");
        const auto loc = RowLocale(row.locale);
        if (!loc) continue;
        std::string out = "unchanged";
        const int ok = FormatDateTimeText(row.text, out, *loc);
        if (row.expected) {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(out, row.expected);
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(out, "unchanged");
        }
    }
}

// Each call works on its own locale object: threads using different locales at once never see
// each other's forms.
TEST(LocaleDates, ThreadsWithDifferentLocales) {
    struct Job {
        const char* locale;
        const char* text;
    };
    const Job jobs[] = {{"C", "2/29/04"},
                        {"en_US.UTF-8", "2/29/2004"},
                        {"de_DE.UTF-8", "29.02.2004"},
                        {"ja_JP.UTF-8", "2004年2月29日"}};
    std::vector<std::optional<DateLocale>> locales;
    for (const auto& j : jobs) {
        locales.push_back(DateLocale::Open(j.locale));
        if (!locales.back()) ORV_SKIP_MISSING() << j.locale << " not installed";
    }
    std::vector<int> failures(std::size(jobs), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(jobs); ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 300; ++k) {
                FileTime t = 0;
                std::string text;
                if (ParseShortDateStart(jobs[i].text, t, *locales[i]) != 1 || t != Day(2004, 2, 29)) ++failures[i];
                if (FormatDateTimeText("02/29/2004 14:05", text, *locales[i]) != 1) ++failures[i];
            }
        });
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < std::size(jobs); ++i) EXPECT_EQ(failures[i], 0) << jobs[i].locale;
}

TEST(LocaleDates, UserLocaleFollowsTheEnvironment) {
    // The user's locale is read once; it must at least open and read something sensible.
    const DateLocale& user = DateLocale::User();
    EXPECT_FALSE(user.ShortDateFormat().empty());
    EXPECT_FALSE(user.DateSeparators().empty());
    OPEN_LOCALE_OR_SKIP(de, "de_DE.UTF-8");
    EXPECT_TRUE(de.FourDigitYear());
    EXPECT_EQ(de.Order()[0], DateLocale::Field::Day);
    EXPECT_EQ(de.Order()[1], DateLocale::Field::Month);
    EXPECT_EQ(de.ShortTimeFormat(), "%H:%M");
}

}  // namespace
}  // namespace orv
