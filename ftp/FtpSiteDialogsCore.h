// The arithmetic of the FTP site dialogs, without a display: the transfer report's rows and
// their removal from the failed chain, the permission dialog's mode text, and the remote find
// dialog's date range and row order.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "ftp/RemoteItem.h"

namespace orv::ftp {

// ---- transfer report ----

// One row: a record's entry (item set) or a record without entries (a folder row). Positions
// refer to the chain as it was when the rows were made.
struct ReportRow {
    size_t record = 0;
    std::optional<size_t> item;  // index into the record's items
    std::string name;
    std::string error;
    bool folder = false;
};

// "Collide with folder and skip " (900), "User cancel the operation " (901), "Fail to open
// file" (902); a server's refusal (400 to 599) as its number; else `text`, the failure in words
// (a code below 400 is no reason: a file cut short comes with a 226, a session that ended with
// none), or "Not transferred" when there is none.
std::string ReportErrorText(int32_t code, const std::string& text = {});
// Whether a kept list holds entries that failed, not only ones a user's cancel left.
bool HasFailedEntries(const RemoteFolderList& kept);
// Rows record by record: one per entry not yet done (names joined to the source folder when
// relative), or one folder row for a record without such entries.
std::vector<ReportRow> BuildReportRows(const RemoteFolderList& failed);
// Removes the rows from the chain: an entry, or a whole record when it was its last entry or a
// folder row. Rows must come from BuildReportRows of this chain.
void RemoveReportRows(RemoteFolderList& failed, const std::vector<ReportRow>& rows);

// ---- permission dialog ----

// Nine boxes, user/group/world × read/write/execute, as three octal digits.
std::string PermissionModeText(const bool boxes[9]);
// A mode the server may be sent: 3 or 4 octal digits, nothing else.
bool IsValidPermissionMode(const std::string& mode);

// ---- remote find ----

// From the start of the first day to the end of the second, in local time; (0, 0) when off.
std::pair<int64_t, int64_t> FindDateRange(bool enabled, std::time_t first, std::time_t second);

// The rows own their data: a stopped search frees its records while the rows stay.
struct FindRow {
    std::string name;
    uint64_t size = 0;
    std::string type;
    int64_t modified = 0;
    std::string folder;
};
// Column 0 name, 1 size, 2 type, 3 modified, 4 folder (all equal); direction +1 or -1.
int CompareFindRows(const FindRow& a, const FindRow& b, int column, int direction);

}  // namespace orv::ftp
