// What the Confirm File Replace dialog shows and answers, without a display: the lines about the
// existing file (from stat) and the archive entry (its size and date text), and the mapping of
// the dialog's buttons to the numbers Confirm returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::archives {
struct ZIPINFO;
}

namespace orv::ovmessage {

// The buttons of the dialog and the numbers Confirm returns for them.
enum class ConfirmButton { Yes, YesToAll, No, NoToAll, Cancel, None };
enum ConfirmResult : int {
    kConfirmYes = 0,
    kConfirmYesToAll = 1,
    kConfirmNo = 2,
    kConfirmNoToAll = 3,
    kConfirmCancel = 4
};
// None (the dialog could not be shown) answers No: nobody was asked, so nothing is replaced.
int ConfirmResultOf(ConfirmButton button);

// A date and time of an entry's date text.
struct EntryDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool operator==(const EntryDate&) const = default;
};
// Reads "m/d/y h:m": the month up to the first "/", the day up to the next, the year up to the
// next blank, the hour up to ":" and the minute after it; leading blanks are skipped. A year
// below 30 is 20yy, any other 1900 + y (so 103 is 2003). nullopt when a part is missing or not
// a number, or the date or time does not exist.
std::optional<EntryDate> ParseEntryDate(std::string_view text);

// The entry's date in the user's short date, a blank and the time without seconds; the text as
// it stands when it cannot be read.
std::string EntryDateText(std::string_view text);

struct ConfirmLines {
    std::string exists;        // "The file '...' already exists."
    std::string existingSize;  // "1,048,576 bytes"; empty when the file cannot be read
    std::string existingDate;  // "modified on <date> <time>"; likewise
    std::string entrySize;
    std::string entryDate;  // "modified on <date> <time>"
};
// The five lines for an existing path and an entry (may be null: its lines stay empty).
ConfirmLines MakeConfirmLines(const std::string& existingPath, const archives::ZIPINFO* entry);

}  // namespace orv::ovmessage
