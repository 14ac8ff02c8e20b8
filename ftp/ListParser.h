// Directory listing line parsers. A LIST reply is free text in whatever layout the server
// chooses; these turn one line (without its line end) into one entry.
//
// `ParseListLine` recognises four layouts by their first byte: EPLF ("+facts<TAB>name", the
// Easily Parsed LIST Format), the UNIX long listing ("drwxr-xr-x ... Apr  9  2004 name", with
// the "folder" column variant and NetWare's bracketed rights), VMS ("NAME.DIR;1 ...") and DOS
// with AM/PM clock readings. `ParseDosListLine` is a field-by-field fallback for DOS/IIS lines
// the general parser refuses (24-hour clocks, odd spacing).
//
// The input is untrusted: every field is bounded by the line length, numbers saturate instead of
// overflowing, and nothing is allocated but short temporary texts. Tests: tests/ftp/
// ListParserTest.cpp (a table of real lines), fuzz target tests/ftp/fuzz/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv::ftp {

struct RemoteItem;

struct ListLineInfo {
    const char* name = nullptr;  // into the caller's line, not NUL-terminated
    int32_t nameLength = 0;
    int32_t mayBeFolder = 0;
    int32_t mayBeFile = 0;
    // A symbolic link (UNIX layout "l"): neither folder nor file until it is opened.
    int32_t isLink = 0;
    const char* linkTarget = nullptr;  // what follows " -> ", into the caller's line
    int32_t linkTargetLength = 0;
    int32_t sizeKnown = 0;
    uint64_t size = 0;
    int32_t timeKnown = 0;
    int64_t time = 0;  // seconds since 1970, the clock reading taken as UTC
};

// The clock a listing is read against: lines that show a clock reading instead of a year get
// their year from it. Injected so that parsing is deterministic in tests.
struct ListClock {
    int64_t now = 0;         // seconds since 1970 (UTC)
    int currentYear = 1970;  // UTC calendar year of `now`
    static ListClock At(int64_t now);
    static ListClock Now();
};

// 1 when the line is an entry (info filled), 0 when not.
int ParseListLine(ListLineInfo& info, const char* line, size_t length, const ListClock& clock);
// Fallback for DOS/IIS lines; writes name, size, isFolder, modified of the item.
int ParseDosListLine(RemoteItem& item, const char* line, size_t length);

// Decimal digits of exactly the given characters. A non-digit makes the result 0 (and `ok`
// false); values beyond the range saturate at UINT64_MAX.
uint64_t ParseDecimal(const char* text, size_t length, bool* ok = nullptr);
// 0..11 for a three-letter English month name in any letter case, else -1.
int ParseMonthName(const char* text, size_t length);
// Seconds from 1970-01-01 to 00:00 of the day (proleptic Gregorian; days past the month's end
// count on). 64-bit throughout.
int64_t CalendarToSeconds(int64_t year, int month, int64_t day);
// For a listed month/day without a year: the first year from last year on whose date lies less
// than 350 days before now.
int64_t GuessYearTime(int month, int64_t day, const ListClock& clock);
// The n-th field (separator runs count as one); 0 and an empty `out` when there is none.
int GetListField(std::string& out, std::string_view line, int n, char separator);
// The n-th field and everything after it.
int GetListFieldRest(std::string& out, std::string_view line, int n, char separator);
// 1 when every character after the first is a digit; the first is not examined; "" gives 0.
int IsNumberTail(std::string_view text);

}  // namespace orv::ftp
