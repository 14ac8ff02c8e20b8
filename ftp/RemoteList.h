// The remote file list without a display: the rows of one listed folder (a shared read-only
// snapshot of the site tree's cached listing, so a row never outlives what it shows), their
// filter, order, totals and date span, the stepping and date-range rules of the list pane, the
// saved list of names, the transfer records of a download, and where a row opened for viewing
// is downloaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ftp/RemoteItem.h"

namespace orv::ftp {

// Sort keys of the remote list, and its columns: Name, Type, Size, Modified, Attributes.
enum RemoteSortKey : int { kRemoteKeyName = 0, kRemoteKeySize = 1, kRemoteKeyType = 2, kRemoteKeyDate = 3 };
inline constexpr int kRemoteColumnCount = 5;
// The key a column sorts by (-1: the column does not sort), and the column of a key.
int RemoteColumnSortKey(int column);
int RemoteSortKeyColumn(int key);

// Folders before files in ascending order (after them in descending order); then by the key:
// name and type without case, size and time by value. `direction` is +1 or -1.
int CompareRemoteItems(const RemoteItem& a, const RemoteItem& b, int key, int direction);

// "Server - <path>", with " [filtered]" unless the filter is exactly "*.*".
std::string RemoteListCaption(const std::string& remotePath, const std::string& typeFilter);

// The name part of a remote path: the text after its last "/".
std::string RemoteNamePart(const std::string& path);

struct RemoteSelectionTotals {
    size_t count = 0;        // rows, folders included
    uint64_t fileBytes = 0;  // sizes of the files only
};

class RemoteListModel {
public:
    // Accepts a file's name for the list; null accepts every file. Folders are always listed.
    using FileFilter = std::function<bool(const std::string& name)>;

    // The folder on show and its listing; the rows stay empty until Fill.
    void Show(std::string remotePath, std::shared_ptr<const RemoteItemList> listing);
    void Clear();
    bool HasFolder() const { return listing_ != nullptr; }
    const std::string& RemotePath() const { return path_; }

    // The rows in the listing's order: folders, and files the filter accepts.
    void Fill(const FileFilter& accept);
    // A stable sort by the key and direction.
    void Sort(int key, int direction);
    size_t RowCount() const { return rows_.size(); }
    const RemoteItem& Row(size_t row) const { return (*listing_)[rows_[row]]; }

    // Sum of the sizes of every row, folders included.
    uint64_t TotalSize() const;
    // The oldest and newest modified time of the rows (seconds since 1970); nothing when no row
    // has a time.
    std::optional<std::pair<int64_t, int64_t>> DateSpan() const;
    RemoteSelectionTotals SelectionTotals(const std::vector<size_t>& rows) const;
    // The row named exactly `name`, -1 when none.
    long FindRow(const std::string& name) const;
    // Rows whose local day date lies from the day of `first` to the day of `last` (both
    // inclusive); rows without a time are no hits.
    std::vector<size_t> DateRangeHits(int64_t first, int64_t last) const;

    // The saved list: the remote path and a tab, then one name per row in the rows' order, each
    // line ending with CR LF.
    std::string SavedListText() const;

    // The download records of the selected rows: one record for all selected files (when there
    // is one), then one record per selected folder. A folder whose name cannot be a local name
    // below `localFolder` is left out and its name added to *skipped.
    RemoteFolderList BuildTransferList(const std::vector<size_t>& selected, const std::string& localFolder,
                                       std::vector<std::string>* skipped = nullptr) const;

private:
    std::string path_;
    std::shared_ptr<const RemoteItemList> listing_;
    std::vector<size_t> rows_;  // indexes into the listing
};

// The download records of remote entries of the folder `remotePath` (the rule of
// BuildTransferList, over entries that need not be rows of a model: a drag keeps copies).
RemoteFolderList BuildDownloadRecords(const std::string& remotePath, const std::vector<const RemoteItem*>& items,
                                      const std::string& localFolder, std::vector<std::string>* skipped = nullptr);

// Stepping through the list: mode 0 the row named by the caller (its index `start`), 1 the next
// row, 2 the previous row, 3 the first row, 4 the last row. `start` is -1 when no row was found.
// `result` is what the pane's step answers; `select` the row to select and open, -1 for none.
struct RemoteStep {
    int result = 0;
    long select = -1;
};
RemoteStep StepRemoteList(int mode, size_t rowCount, long start);

// Whether a row is downloaded for viewing: a folder is on show, the row is a file with a size,
// and (with the view limit on) the size is within the limit.
bool ShouldOpenRemoteRow(const RemoteItem& item, bool folderOnShow, bool viewLimitOn, uint64_t limit);

// Where a file opened for viewing goes: <temp root>/Orvix90/<remote path>/<name>. Nothing
// (with the reason in *why) when the name is empty, "." or "..", or holds "/" or NUL, or when a
// part of the remote path steps out with "..".
struct RemoteOpenTarget {
    std::filesystem::path folder;
    std::filesystem::path file;
};
std::optional<RemoteOpenTarget> MakeRemoteOpenTarget(const std::filesystem::path& tempRoot,
                                                     const std::string& remotePath, const std::string& name,
                                                     std::string* why = nullptr);

// The local day boundaries of a time: the start of its day and of the next day.
std::pair<int64_t, int64_t> LocalDayBounds(int64_t when);

}  // namespace orv::ftp
