// The result collection of a search list, owned by the UI thread: every record a search found
// (subfolders and records the type filter hides included), the rows shown (each naming its
// record), and the totals and date span of the shown rows. Batches from the search thread are
// appended here; a refill rebuilds the rows under a changed type filter or folder option.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "common/FolderScanner.h"

namespace orv {

// Which records become rows: files (and folders while includeFolders is on) that are not
// missing and pass the type filter (all types, or the name matches it, or with excludeTypes it
// does not).
struct SearchShowRule {
    bool includeFolders = true;
    std::string typeFilter = "*.*";
    bool excludeTypes = false;
};
bool IsSearchRecordShown(const FoundFileInfo& record, const SearchShowRule& rule);

struct SearchTotals {
    uint64_t count = 0;
    uint64_t totalSize = 0;
    std::time_t earliest = 0;  // last-write times (UTC seconds) of the shown rows; 0 when none
    std::time_t latest = 0;
};

class SearchResults {
public:
    void Clear();
    // Appends records and adds rows for those the rule shows; the number of rows added.
    size_t Append(std::vector<FoundFileInfo> records, const SearchShowRule& rule);
    // Rebuilds the rows from every record; the row count.
    size_t Refill(const SearchShowRule& rule);

    size_t RecordCount() const { return records_.size(); }
    size_t RowCount() const { return rows_.size(); }
    // Records are kept in a deque: references stay valid while records are appended.
    FoundFileInfo& RowRecord(size_t row) { return records_[rows_[row]]; }
    const FoundFileInfo& RowRecord(size_t row) const { return records_[rows_[row]]; }
    size_t RecordIndexOfRow(size_t row) const { return rows_[row]; }
    FoundFileInfo& Record(size_t index) { return records_[index]; }
    // Copies of the shown rows' records in row order (the input of "Find in previous results").
    std::vector<FoundFileInfo> RowRecords() const;
    // Removes rows (and, with dropRecords, their records) and recounts the totals.
    void RemoveRows(std::vector<size_t> rows, bool dropRecords);
    // The number of shown rows whose record is marked.
    size_t CountMarkedRows() const;

    const SearchTotals& Totals() const { return totals_; }

private:
    void AddToTotals(const FoundFileInfo& record);

    std::deque<FoundFileInfo> records_;
    std::vector<size_t> rows_;
    SearchTotals totals_;
};

}  // namespace orv
