/*
 * Keeps all found records in one list and the shown rows as indexes into it, so a changed rule can
 * rebuild the rows without a new search. Append and Refill put records through the same rule and
 * count the shown ones into the totals. Since rows are positions, dropping records means
 * renumbering the rows that stay.
 */
#include "filelist/SearchResults.h"

#include <algorithm>

#include "common/NameHelpers.h"
#include "filelist/FileListFill.h"

namespace orv {

bool IsSearchRecordShown(const FoundFileInfo& record, const SearchShowRule& rule) {
    if (record.missing) return false;
    if (record.IsFolder() && !rule.includeFolders) return false;
    // The all-types filter returns before excludeTypes is looked at, so that flag hides nothing
    // here.
    if (IsAllTypesFilter(rule.typeFilter)) return true;
    const bool listed = MatchesTypeFilter(GetFileNamePart(record.path.native()), rule.typeFilter);
    return listed != rule.excludeTypes;
}

void SearchResults::Clear() {
    records_.clear();
    rows_.clear();
    totals_ = {};
}

void SearchResults::AddToTotals(const FoundFileInfo& record) {
    totals_.totalSize += record.size;
    // The first row sets both dates; otherwise the initial 0 would stay as the earliest.
    if (totals_.count == 0) {
        totals_.earliest = totals_.latest = record.modified;
    } else if (record.modified < totals_.earliest) {
        totals_.earliest = record.modified;
    } else if (record.modified > totals_.latest) {
        totals_.latest = record.modified;
    }
    ++totals_.count;
}

size_t SearchResults::Append(std::vector<FoundFileInfo> records, const SearchShowRule& rule) {
    size_t added = 0;
    for (FoundFileInfo& record : records) {
        records_.push_back(std::move(record));
        // The record was moved from, so the rule and totals must read the stored one.
        const FoundFileInfo& stored = records_.back();
        if (!IsSearchRecordShown(stored, rule)) continue;
        rows_.push_back(records_.size() - 1);
        AddToTotals(stored);
        ++added;
    }
    return added;
}

size_t SearchResults::Refill(const SearchShowRule& rule) {
    rows_.clear();
    totals_ = {};
    for (size_t i = 0; i < records_.size(); ++i) {
        if (!IsSearchRecordShown(records_[i], rule)) continue;
        rows_.push_back(i);
        AddToTotals(records_[i]);
    }
    return rows_.size();
}

std::vector<FoundFileInfo> SearchResults::RowRecords() const {
    std::vector<FoundFileInfo> out;
    out.reserve(rows_.size());
    for (size_t index : rows_) out.push_back(records_[index]);
    return out;
}

// Duplicate and out-of-range row numbers are ignored. Without dropRecords the records stay, and a
// later Refill can show them again.
void SearchResults::RemoveRows(std::vector<size_t> rows, bool dropRecords) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<bool> dropRow(rows_.size(), false);
    for (size_t r : rows)
        if (r < rows_.size()) dropRow[r] = true;
    std::vector<size_t> kept;
    std::vector<bool> dropRecord(records_.size(), false);
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (dropRow[r])
            dropRecord[rows_[r]] = true;
        else
            kept.push_back(rows_[r]);
    }
    if (dropRecords) {
        // New indexes of the records that stay.
        std::vector<size_t> newIndex(records_.size());
        std::deque<FoundFileInfo> left;
        for (size_t i = 0; i < records_.size(); ++i) {
            // With four records and record 2 dropped, newIndex is 0, 1, 2, 2, so kept rows {0, 3}
            // become {0, 2}. A dropped record's entry is never read, because no kept row names it.
            newIndex[i] = left.size();
            if (!dropRecord[i]) left.push_back(std::move(records_[i]));
        }
        records_ = std::move(left);
        for (size_t& k : kept) k = newIndex[k];
    }
    rows_ = std::move(kept);
    // Recounted from nothing, since a removed earliest or latest date cannot be subtracted.
    totals_ = {};
    for (size_t index : rows_) AddToTotals(records_[index]);
}

size_t SearchResults::CountMarkedRows() const {
    return static_cast<size_t>(
        std::count_if(rows_.begin(), rows_.end(), [&](size_t index) { return records_[index].marked != 0; }));
}

}  // namespace orv
