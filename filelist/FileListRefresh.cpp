/*
 * Compares a fresh listing of a folder with the rows on show and carries the difference over to
 * those rows. A differ is built over the shown keys, is asked about each fresh entry, and at the
 * end turns the shown rows that no entry claimed into removals. The outcome names rows by handle,
 * so it still applies when the row vector has been reordered since. Applying removes first, then
 * updates, then appends and sorts.
 */
#include "filelist/FileListRefresh.h"

#include <algorithm>

namespace orv {

void FolderChangeSet::Merge(FolderChangeSet&& other) {
    all = all || other.all;
    // Once everything counts as changed the names carry no information, and Names() answers true
    // without them.
    if (all) {
        names.clear();
        return;
    }
    if (names.empty())
        names = std::move(other.names);
    else
        names.merge(other.names);
}

namespace {
// The identity bytes of a row without a copy.
std::string_view IdentityView(const FileListItem& item) {
    const auto& bytes = item.relative.Bytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
}  // namespace

std::string RowIdentity(const FileListItem& item) { return std::string(IdentityView(item)); }

RefreshDiffer::RefreshDiffer(const std::vector<RefreshRowKey>& shown, const FolderChangeSet& changed)
    : shown_(shown), changed_(changed), kept_(shown.size(), 0) {
    // The capacity is a power of two, so that the mask can replace a modulo, and at least twice
    // the row count: 10 rows need 20, which gives 32 slots and mask 31. The table is at most half
    // full, so a probe meets an empty slot to end at.
    size_t capacity = 16;
    while (capacity < shown.size() * 2) capacity *= 2;
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    const std::hash<std::string_view> hash;
    // A shown row that repeats an identity gets no slot, so it cannot be kept and Finish lists it
    // as removed.
    for (size_t i = 0; i < shown.size(); ++i) {
        // The first row of an identity wins, as a lookup finds it first.
        if (Find(shown[i].identity) != kNone) continue;
        size_t at = hash(shown[i].identity) & mask_;
        while (slots_[at]) at = (at + 1) & mask_;
        slots_[at] = static_cast<uint32_t>(i + 1);
    }
}

size_t RefreshDiffer::Find(std::string_view identity) const {
    for (size_t at = std::hash<std::string_view>()(identity) & mask_; slots_[at]; at = (at + 1) & mask_) {
        const size_t row = slots_[at] - 1;
        if (shown_[row].identity == identity) return row;
    }
    return kNone;
}

void RefreshDiffer::Add(std::unique_ptr<FileListItem> item) {
    if (!item->details.detailsRead) LoadShellItemFindData(item->Ref(), item->details);
    result_.added.push_back(std::move(item));
}

RefreshResult RefreshDiffer::Finish() {
    for (size_t i = 0; i < shown_.size(); ++i)
        if (!kept_[i]) result_.removed.push_back(shown_[i].handle);
    return std::move(result_);
}

RefreshResult DiffFolderRows(const std::vector<RefreshRowKey>& shown, std::vector<std::unique_ptr<FileListItem>> fresh,
                             const FolderChangeSet& changed, std::stop_token stop) {
    RefreshDiffer differ(shown, changed);
    for (auto& item : fresh) {
        // Stopping gives up the partial comparison, since rows not yet met would count as removed.
        // The empty result looks like one without changes, so the caller has to ask the stop token
        // itself.
        if (stop.stop_requested()) return {};
        FileListItem& row = *item;
        // The lambda runs when an event named the entry, so an unnamed kept row costs no read of
        // its details.
        const bool kept = differ.Keep(IdentityView(row), row.Name(), [&row] {
            if (!row.details.detailsRead) LoadShellItemFindData(row.Ref(), row.details);
            return row.details;
        });
        if (!kept) differ.Add(std::move(item));
    }
    return differ.Finish();
}

RefreshApplied ApplyRefresh(std::vector<std::unique_ptr<FileListItem>>& rows, RefreshResult&& result,
                            const ListSortState& sort, bool resort) {
    RefreshApplied applied;
    if (result.folderGone) {
        applied.removed = rows.size();
        rows.clear();
        return applied;
    }
    if (!result.removed.empty()) {
        const std::unordered_set<uint64_t> gone(result.removed.begin(), result.removed.end());
        const size_t before = rows.size();
        std::erase_if(rows, [&](const auto& r) { return gone.count(r->handle) != 0; });
        applied.removed = before - rows.size();
    }
    if (!result.updated.empty()) {
        std::unordered_map<uint64_t, const ShellFindData*> updates;
        for (const RefreshUpdate& u : result.updated) updates.emplace(u.handle, &u.details);
        for (auto& row : rows) {
            const auto it = updates.find(row->handle);
            if (it == updates.end()) continue;
            const ShellFindData& d = *it->second;
            // Compared before the old details are overwritten. The nanoseconds catch a file
            // rewritten within the same second at the same size; a change of attributes alone
            // keeps the thumbnail.
            const bool contentChanged = !row->details.detailsRead || row->details.size != d.size ||
                                        row->details.mtimeSec != d.mtimeSec || row->details.mtimeNsec != d.mtimeNsec;
            row->details = d;
            ++applied.updated;
            if (!contentChanged) continue;
            // The picture may be another one now: its size and thumbnail are made again.
            row->pictureSizeRead = false;
            row->pictureWidth = row->pictureHeight = 0;
            // Tested before both fields are cleared; rows that neither had nor awaited a thumbnail
            // are not reported.
            if (row->thumbnail || row->thumbnailRequested) applied.newPictures.push_back(row->handle);
            row->thumbnail.reset();
            row->thumbnailRequested = false;
            row->thumbWidth = row->thumbHeight = 0;
        }
    }
    applied.added = result.added.size();
    const int key = sort.key;
    for (auto& item : result.added) {
        if (key == kColName || key == kColType) PrepareSortText(*item, key);
        rows.push_back(std::move(item));
    }
    if (resort) SortFileListItems(rows, sort);
    return applied;
}

void AddRowTotals(FillTotals& totals, const FileListItem& item) {
    ++totals.count;
    if (!item.details.detailsRead) return;
    totals.totalSize += item.details.size;
    const int64_t t = item.details.mtimeSec;
    // Time 0 stands for no time: rows with 0, 500 and 300 give earliest 300 and latest 500.
    if (t != 0) {
        if (totals.earliestTime == 0 || t < totals.earliestTime) totals.earliestTime = t;
        if (t > totals.latestTime) totals.latestTime = t;
    }
}

FillTotals SumRowTotals(const std::vector<std::unique_ptr<FileListItem>>& rows) {
    FillTotals totals;
    for (const auto& item : rows) AddRowTotals(totals, *item);
    return totals;
}

}  // namespace orv
