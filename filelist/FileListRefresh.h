// Keeping a shown folder list current: what changed in the folder (named entries, or everything
// after lost events), the comparison of a fresh enumeration with the rows shown, and applying
// that comparison to the rows on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "filelist/FileListItem.h"

namespace orv {

// The entries of the shown folders that events named since the last refresh.
struct FolderChangeSet {
    bool all = false;  // events were lost, or the folder itself changed: every entry counts
    std::unordered_set<std::string> names;

    bool Empty() const { return !all && names.empty(); }
    bool Names(std::string_view name) const { return all || (!names.empty() && names.count(std::string(name)) != 0); }
    void Merge(FolderChangeSet&& other);
};

// A shown row as the refresh sees it: its handle and identity (the relative id's bytes).
struct RefreshRowKey {
    uint64_t handle = 0;
    std::string identity;
};
std::string RowIdentity(const FileListItem& item);

// New details of a kept row that an event named.
struct RefreshUpdate {
    uint64_t handle = 0;
    ShellFindData details;
};

struct RefreshResult {
    std::vector<uint64_t> removed;  // handles of rows no longer in the folder
    std::vector<RefreshUpdate> updated;
    std::vector<std::unique_ptr<FileListItem>> added;  // in enumeration order
    bool folderGone = false;                           // the folder could not be listed at all
};

// The comparison of a refresh, made while the folder is read: each entry is looked up among the
// shown rows by identity (a hash) as it comes, so only entries that are not shown become rows.
class RefreshDiffer {
public:
    // `shown` and `changed` must outlive the differ.
    RefreshDiffer(const std::vector<RefreshRowKey>& shown, const FolderChangeSet& changed);
    // Whether the entry is a shown row not met before in this pass: it is then kept, and when
    // events named it, its fresh details (from `details`) become an update.
    template <typename Details>
    bool Keep(std::string_view identity, std::string_view name, Details&& details) {
        const size_t row = Find(identity);
        if (row == kNone || kept_[row]) return false;
        kept_[row] = 1;
        if (changed_.Names(name)) result_.updated.push_back({shown_[row].handle, details()});
        return true;
    }
    // A fresh row that is not shown (its details are read when the fill did not read them).
    void Add(std::unique_ptr<FileListItem> item);
    // The removed rows (shown, never kept) complete the result.
    RefreshResult Finish();

private:
    const std::vector<RefreshRowKey>& shown_;
    const FolderChangeSet& changed_;
    static constexpr size_t kNone = ~size_t(0);
    // The shown row with an identity, kNone when none.
    size_t Find(std::string_view identity) const;
    // An open-addressed table of row numbers + 1 (0: empty), one allocation for all rows.
    std::vector<uint32_t> slots_;
    size_t mask_ = 0;
    std::vector<char> kept_;
    RefreshResult result_;
};

// Compares fresh rows with the shown ones by identity (a hash, not a scan per row). Kept rows
// that `changed` names get their fresh details (read through `readDetails` when the fresh row
// has none); fresh rows that are not shown become `added`. Nothing when stopped.
RefreshResult DiffFolderRows(const std::vector<RefreshRowKey>& shown, std::vector<std::unique_ptr<FileListItem>> fresh,
                             const FolderChangeSet& changed, std::stop_token stop);

struct RefreshApplied {
    size_t removed = 0;
    size_t added = 0;
    size_t updated = 0;
    std::vector<uint64_t> newPictures;  // rows whose thumbnail must be made again
};

// Applies a comparison to the rows: removes the vanished, writes the new details of the kept
// (a row whose size or time changed loses its thumbnail and picture size, to be made again),
// appends the added, and sorts again by `sort` unless `resort` is false.
RefreshApplied ApplyRefresh(std::vector<std::unique_ptr<FileListItem>>& rows, RefreshResult&& result,
                            const ListSortState& sort, bool resort);

// The totals of rows whose details are read.
FillTotals SumRowTotals(const std::vector<std::unique_ptr<FileListItem>>& rows);
// Counts one row into totals (the same sums, one row at a time).
void AddRowTotals(FillTotals& totals, const FileListItem& item);

}  // namespace orv
