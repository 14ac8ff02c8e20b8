/*
 * Builds the texts for asking whether an archive entry may replace a file, and turns the chosen
 * button into a result number. MakeConfirmLines gathers the lines: those for the file come from
 * stat, those for the entry from its record. The entry's date text goes through EntryDateText,
 * which parses it with ParseEntryDate and then formats it the same way as the file's own date.
 * Nothing here keeps state between calls, and a part that cannot be read costs only its own line
 * or falls back to the raw text.
 */
#include "ovmessage/core/ConfirmReplace.h"

#include <sys/stat.h>

#include <ctime>
#include <utility>

#include "archives/ArchiveEntry.h"
#include "common/LocaleDates.h"
#include "ovmessage/core/MessageTexts.h"

namespace orv::ovmessage {

int ConfirmResultOf(ConfirmButton button) {
    switch (button) {
    case ConfirmButton::Yes: return kConfirmYes;
    case ConfirmButton::YesToAll: return kConfirmYesToAll;
    case ConfirmButton::No: return kConfirmNo;
    case ConfirmButton::NoToAll: return kConfirmNoToAll;
    case ConfirmButton::Cancel: return kConfirmCancel;
    case ConfirmButton::None: break;
    }
    // Reached by None and by a value outside the enumeration, so an unexpected button never leads
    // to a replacement.
    return kConfirmNo;
}

namespace {

// The number in `text` from `pos` up to `stop`: leading blanks, then at least one digit and
// nothing else. Moves `pos` past the stop character.
std::optional<int> ReadField(std::string_view text, size_t& pos, char stop) {
    size_t end = text.find(stop, pos);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view field = text.substr(pos, end - pos);
    // Moved before the field is checked, so a caller must not go on reading from `pos` after a
    // nullopt.
    pos = end + 1;
    size_t k = 0;
    while (k < field.size() && field[k] == ' ') ++k;
    // At most six digits are taken, so the value stays below 1,000,000 and the int cannot
    // overflow.
    if (k == field.size() || field.size() - k > 6) return std::nullopt;
    int value = 0;
    for (; k < field.size(); ++k) {
        if (field[k] < '0' || field[k] > '9') return std::nullopt;
        value = value * 10 + (field[k] - '0');
    }
    return value;
}

// The user's short date and time without seconds.
std::pair<std::string, std::string> FormatLocal(const struct tm& when) {
    const DateLocale& locale = DateLocale::User();
    return {locale.Format(locale.ShortDateFormat(), when), locale.Format(locale.ShortTimeFormat(), when)};
}

}  // namespace

std::optional<EntryDate> ParseEntryDate(std::string_view text) {
    std::string s(text);
    // The added colon gives the minute a stop character: in "12/31/99 23:59" the last field is
    // then closed like the others. A text that ends after the hour still fails, because the colon
    // closes the hour and nothing is left for the minute.
    s += ':';
    size_t pos = 0;
    auto month = ReadField(s, pos, '/');
    auto day = month ? ReadField(s, pos, '/') : std::nullopt;
    // The year runs to the next blank; blanks right after the "/" belong to it.
    if (day)
        while (pos < s.size() && s[pos] == ' ') ++pos;
    auto year = day ? ReadField(s, pos, ' ') : std::nullopt;
    auto hour = year ? ReadField(s, pos, ':') : std::nullopt;
    auto minute = hour ? ReadField(s, pos, ':') : std::nullopt;
    if (!minute) return std::nullopt;
    EntryDate d;
    d.year = *year < 30 ? 2000 + *year : 1900 + *year;
    d.month = *month;
    d.day = *day;
    d.hour = *hour;
    d.minute = *minute;
    // ReadField lets through numbers such as month 13 or hour 25. Hour and minute are checked
    // here, and the calendar date by the conversion, whose result is only tested.
    if (d.hour > 23 || d.minute > 59 || !FileTimeFromFields(d.year, d.month, d.day, d.hour, d.minute, 0, 0))
        return std::nullopt;
    return d;
}

std::string EntryDateText(std::string_view text) {
    auto d = ParseEntryDate(text);
    if (!d) return std::string(text);
    struct tm when {};
    when.tm_year = d->year - 1900;
    when.tm_mon = d->month - 1;
    when.tm_mday = d->day;
    when.tm_hour = d->hour;
    when.tm_min = d->minute;
    when.tm_isdst = -1;
    // timegm works on a copy because it may rewrite the other fields. It reads them as UTC, so no
    // time zone shifts the day; only the weekday and the day of the year are taken back.
    struct tm normal = when;
    timegm(&normal);  // fills the day of the week for formats that show it
    when.tm_wday = normal.tm_wday;
    when.tm_yday = normal.tm_yday;
    auto [date, time] = FormatLocal(when);
    if (date.empty() && time.empty()) return std::string(text);
    return date + " " + time;
}

ConfirmLines MakeConfirmLines(const std::string& existingPath, const archives::ZIPINFO* entry) {
    ConfirmLines lines;
    lines.exists = LibraryTextWith(57359, {ToValidUtf8(existingPath)});
    struct stat st {};
    // stat gets the path's own bytes, not the display form used in the line above. If it fails,
    // size and date stay empty; if only localtime_r fails, the size is still shown.
    if (::stat(existingPath.c_str(), &st) == 0) {
        lines.existingSize = LibraryTextWith(kTextBytes, {FormatBytesWithCommas(uint64_t(st.st_size))});
        struct tm local {};
        time_t t = st.st_mtime;
        if (localtime_r(&t, &local)) {
            auto [date, time] = FormatLocal(local);
            lines.existingDate = LibraryTextWith(kTextModifiedOnDateTime, {date, time});
        }
    }
    if (entry) {
        lines.entrySize = LibraryTextWith(kTextBytes, {FormatBytesWithCommas(entry->unpackedSize)});
        lines.entryDate = LibraryTextWith(kTextModifiedOn, {ToValidUtf8(EntryDateText(entry->dateText))});
    }
    return lines;
}

}  // namespace orv::ovmessage
