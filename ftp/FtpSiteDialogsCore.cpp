/*
 * Does the work behind the FTP dialogs in plain functions that keep no state between calls.
 * BuildReportRows turns a chain of failed transfers into rows that remember their positions in it,
 * and RemoveReportRows uses those positions to take chosen rows out again. A removal shifts the
 * positions, so rows must be built anew before the next one. The other functions format and check
 * a permission mode, widen two times to whole days and order search results.
 */
#include "ftp/FtpSiteDialogsCore.h"

#include <strings.h>

#include <algorithm>
#include <map>

#include "common/ResourceText.h"

namespace orv::ftp {

std::string ReportErrorText(int32_t code, const std::string& text) {
    switch (code) {
    case REPORT_COLLIDE_WITH_FOLDER: return LoadResourceText(65149);
    case REPORT_USER_CANCEL: return LoadResourceText(65150);
    case REPORT_OPEN_FILE_FAILED: return LoadResourceText(65152);
    default: break;
    }
    // The number wins over the text: 550 with a message gives "550", while 226 with a message
    // gives the message.
    if (code >= 400 && code < 600) return std::to_string(code);
    if (!text.empty()) return text;
    return "Not transferred";
}

bool HasFailedEntries(const RemoteFolderList& kept) {
    return std::any_of(kept.begin(), kept.end(),
                       [](const RemoteFolder& r) { return r.reportCode != REPORT_USER_CANCEL; });
}

std::vector<ReportRow> BuildReportRows(const RemoteFolderList& failed) {
    std::vector<ReportRow> rows;
    for (size_t r = 0; r < failed.size(); ++r) {
        const RemoteFolder& rec = failed[r];
        const std::string error = ReportErrorText(rec.reportCode, rec.reportText);
        if (rec.currentItem >= rec.items.size()) {
            rows.push_back({r, std::nullopt, rec.sourceFolder, error, true});
            continue;
        }
        // Entries before currentItem are done: with 5 items and currentItem 3, rows are made for 3
        // and 4.
        for (size_t i = rec.currentItem; i < rec.items.size(); ++i) {
            const std::string& name = rec.items[i].name;
            std::string text = (!name.empty() && name.front() == '/') || rec.sourceFolder.empty()
                                   ? name
                                   : JoinPathWithSeparator(rec.sourceFolder, name, '/');
            rows.push_back({r, i, std::move(text), error, false});
        }
    }
    return rows;
}

void RemoveReportRows(RemoteFolderList& failed, const std::vector<ReportRow>& rows) {
    // Entries to drop per record; a record goes whole on a folder row or when nothing is left.
    std::map<size_t, std::vector<size_t>> items;
    std::vector<bool> dropRecord(failed.size(), false);
    for (const ReportRow& row : rows) {
        if (row.record >= failed.size()) continue;
        if (!row.item)
            dropRecord[row.record] = true;
        else if (*row.item >= failed[row.record].currentItem && *row.item < failed[row.record].items.size())
            items[row.record].push_back(*row.item);
    }
    for (auto& [r, list] : items) {
        RemoteFolder& rec = failed[r];
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        // Erasing from the highest index down keeps the lower ones valid. currentItem need not
        // change, as only entries from it onward go: with items a, b, c, d, currentItem 1 and rows
        // 1 and 2, a and d stay and currentItem now means d.
        for (auto it = list.rbegin(); it != list.rend(); ++it) rec.items.erase(rec.items.begin() + std::ptrdiff_t(*it));
        if (rec.currentItem >= rec.items.size()) dropRecord[r] = true;
    }
    RemoteFolderList kept;
    kept.reserve(failed.size());
    for (size_t r = 0; r < failed.size(); ++r)
        if (!dropRecord[r]) kept.push_back(std::move(failed[r]));
    failed = std::move(kept);
}

std::string PermissionModeText(const bool boxes[9]) {
    std::string mode;
    // Each group of three boxes adds 4, 2 and 1: all set for the user, and read and execute for
    // the others, gives "755".
    for (int who = 0; who < 3; ++who)
        mode += char('0' + (boxes[who * 3] ? 4 : 0) + (boxes[who * 3 + 1] ? 2 : 0) + (boxes[who * 3 + 2] ? 1 : 0));
    return mode;
}

bool IsValidPermissionMode(const std::string& mode) {
    if (mode.size() != 3 && mode.size() != 4) return false;
    return std::all_of(mode.begin(), mode.end(), [](char c) { return c >= '0' && c <= '7'; });
}

std::pair<int64_t, int64_t> FindDateRange(bool enabled, std::time_t first, std::time_t second) {
    if (!enabled) return {0, 0};
    auto dayStart = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
        // Lets mktime decide whether daylight saving applies at the new hour, which can differ
        // from the hour passed in.
        tm.tm_isdst = -1;
        return int64_t(std::mktime(&tm));
    };
    auto dayEnd = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        tm.tm_hour = 23;
        tm.tm_min = tm.tm_sec = 59;
        tm.tm_isdst = -1;
        return int64_t(std::mktime(&tm));
    };
    return {dayStart(first), dayEnd(second)};
}

int CompareFindRows(const FindRow& a, const FindRow& b, int column, int direction) {
    int c = 0;
    switch (column) {
    case 0: c = ::strcasecmp(a.name.c_str(), b.name.c_str()); break;
    case 1: c = a.size < b.size ? -1 : a.size > b.size ? 1 : 0; break;
    case 2: c = ::strcasecmp(a.type.c_str(), b.type.c_str()); break;
    case 3: c = a.modified < b.modified ? -1 : a.modified > b.modified ? 1 : 0; break;
    default: c = 0; break;
    }
    // strcasecmp may return any number, so only its sign is kept before the direction is applied.
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
    return c * (direction < 0 ? -1 : 1);
}

}  // namespace orv::ftp
