/*
 * Holds the rows of one remote folder and answers what a list pane asks of them: order, totals,
 * date hits, stepping and downloads. The model keeps a shared read-only listing plus a vector of
 * indexes into it; filtering and sorting change only the indexes. Show comes first and leaves no
 * rows, Fill builds them, and Sort then reorders them, so another Fill brings back the listing's
 * order. Row numbers passed in and out are positions in that vector, not in the listing. The free
 * functions hold rules that need no model, such as building download records and choosing where an
 * opened file goes.
 */
#include "ftp/RemoteList.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "common/ResourceText.h"
#include "common/SafeJoin.h"

namespace orv::ftp {

namespace {

// Column → key: Name, Type, Size, Modified; Attributes does not sort.
constexpr int kColumnKeys[kRemoteColumnCount] = {kRemoteKeyName, kRemoteKeyType, kRemoteKeySize, kRemoteKeyDate, -1};

constexpr unsigned kServerCaptionText = 47945;  // "Server - %s"
constexpr unsigned kFilteredText = 82;          // " [filtered]"

// Folds only ASCII letters, so the order does not depend on the locale. Other bytes compare as
// unsigned values, which puts UTF-8 multibyte characters after all ASCII. When one text is a
// prefix of the other, the shorter comes first.
int CompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The folder test comes before the key, so d also decides which end the folders take: folder
// against file gives -1 ascending and 1 descending. An unknown key makes entries of the same kind
// equal, and a stable sort then keeps their order. typeA and typeB are type names looked up
// beforehand; without both, they are looked up here.
int CompareWithTypes(const RemoteItem& a, const RemoteItem& b, int key, int d, const std::string* typeA,
                     const std::string* typeB) {
    if (a.isFolder && !b.isFolder) return -d;
    if (!a.isFolder && b.isFolder) return d;
    switch (key) {
    case kRemoteKeyName: return Sign(CompareNoCase(a.name, b.name)) * d;
    // Compared rather than subtracted, since an unsigned difference would wrap for the smaller
    // size.
    case kRemoteKeySize: return (a.size > b.size ? 1 : (a.size < b.size ? -1 : 0)) * d;
    case kRemoteKeyType: {
        if (typeA && typeB) return Sign(CompareNoCase(*typeA, *typeB)) * d;
        return Sign(CompareNoCase(GetShellTypeNameByName(a.name), GetShellTypeNameByName(b.name))) * d;
    }
    case kRemoteKeyDate: return (a.modified > b.modified ? 1 : (a.modified < b.modified ? -1 : 0)) * d;
    default: return 0;
    }
}

// Refuses names that cannot stand as a single path component. A NUL matters because a C path call
// would stop reading there.
bool IsUnsafeName(const std::string& name) {
    return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
           name.find('\0') != std::string::npos;
}

}  // namespace

int RemoteColumnSortKey(int column) { return column >= 0 && column < kRemoteColumnCount ? kColumnKeys[column] : -1; }

int RemoteSortKeyColumn(int key) {
    for (int c = 0; c < kRemoteColumnCount; ++c)
        if (kColumnKeys[c] == key) return c;
    return -1;
}

// Any negative direction means descending; 0 counts as ascending.
int CompareRemoteItems(const RemoteItem& a, const RemoteItem& b, int key, int direction) {
    return CompareWithTypes(a, b, key, direction < 0 ? -1 : 1, nullptr, nullptr);
}

std::string RemoteListCaption(const std::string& remotePath, const std::string& typeFilter) {
    std::string text = LoadResourceText(kServerCaptionText);
    // Plain replacement instead of formatting, so a percent sign in the path stays literal. A text
    // without the placeholder gets the path at its end.
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, remotePath);
    else
        text += remotePath;
    if (typeFilter != "*.*") text += LoadResourceText(kFilteredText);
    return text;
}

// A path ending in "/" gives an empty name.
std::string RemoteNamePart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void RemoteListModel::Show(std::string remotePath, std::shared_ptr<const RemoteItemList> listing) {
    path_ = std::move(remotePath);
    listing_ = std::move(listing);
    // Rows index the previous listing and would point at wrong or absent entries in the new one.
    rows_.clear();
}

void RemoteListModel::Clear() {
    path_.clear();
    listing_.reset();
    rows_.clear();
}

void RemoteListModel::Fill(const FileFilter& accept) {
    rows_.clear();
    if (!listing_) return;
    rows_.reserve(listing_->size());
    for (size_t i = 0; i < listing_->size(); ++i) {
        const RemoteItem& item = (*listing_)[i];
        // A symbolic link has isFolder clear, so it passes through the filter like a file.
        if (!item.isFolder && accept && !accept(item.name)) continue;
        rows_.push_back(i);
    }
}

void RemoteListModel::Sort(int key, int direction) {
    if (!listing_) return;
    const int d = direction < 0 ? -1 : 1;
    const RemoteItemList& items = *listing_;
    if (key == kRemoteKeyType) {
        // A type name is looked up once per row, not once per comparison.
        std::vector<std::string> types(items.size());
        // Slots follow listing positions, because the values being sorted are such positions.
        // Entries the filter left out keep an empty slot that is not read.
        for (size_t r : rows_) types[r] = GetShellTypeNameByName(items[r].name);
        std::stable_sort(rows_.begin(), rows_.end(), [&](size_t x, size_t y) {
            return CompareWithTypes(items[x], items[y], key, d, &types[x], &types[y]) < 0;
        });
        return;
    }
    std::stable_sort(rows_.begin(), rows_.end(), [&](size_t x, size_t y) {
        return CompareWithTypes(items[x], items[y], key, d, nullptr, nullptr) < 0;
    });
}

// Without a listing there are no rows, since Show and Clear empty them, so the pointer is not
// touched then.
uint64_t RemoteListModel::TotalSize() const {
    uint64_t total = 0;
    for (size_t r : rows_) total += (*listing_)[r].size;
    return total;
}

std::optional<std::pair<int64_t, int64_t>> RemoteListModel::DateSpan() const {
    std::optional<std::pair<int64_t, int64_t>> span;
    for (size_t r : rows_) {
        const int64_t t = (*listing_)[r].modified;
        // A missing time counted as 0 would pull the oldest date back to 1970.
        if (t == 0) continue;
        if (!span)
            span = std::make_pair(t, t);
        else {
            span->first = std::min(span->first, t);
            span->second = std::max(span->second, t);
        }
    }
    return span;
}

// Row numbers past the end are ignored, while a repeated one counts again. A folder with two files
// of 100 and 50 bytes gives a count of 3 and 150 bytes.
RemoteSelectionTotals RemoteListModel::SelectionTotals(const std::vector<size_t>& rows) const {
    RemoteSelectionTotals totals;
    for (size_t r : rows) {
        if (r >= rows_.size()) continue;
        ++totals.count;
        const RemoteItem& item = Row(r);
        if (!item.isFolder) totals.fileBytes += item.size;
    }
    return totals;
}

long RemoteListModel::FindRow(const std::string& name) const {
    for (size_t r = 0; r < rows_.size(); ++r)
        if (Row(r).name == name) return static_cast<long>(r);
    return -1;
}

std::pair<int64_t, int64_t> LocalDayBounds(int64_t when) {
    const time_t t = static_cast<time_t>(when);
    struct tm local {};
    localtime_r(&t, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // -1 lets mktime work out daylight saving for each midnight itself.
    local.tm_isdst = -1;
    struct tm next = local;
    // Stepping the calendar day instead of adding 86400 seconds stays right on days of 23 or 25
    // hours. mktime turns a day past the month's end into the first of the next month.
    ++next.tm_mday;
    return {static_cast<int64_t>(mktime(&local)), static_cast<int64_t>(mktime(&next))};
}

std::vector<size_t> RemoteListModel::DateRangeHits(int64_t first, int64_t last) const {
    std::vector<size_t> hits;
    const int64_t from = LocalDayBounds(first).first;
    // The end is the midnight after the last day and is excluded, so the whole last day counts.
    const int64_t until = LocalDayBounds(last).second;
    for (size_t r = 0; r < rows_.size(); ++r) {
        const int64_t t = Row(r).modified;
        if (t != 0 && t >= from && t < until) hits.push_back(r);
    }
    return hits;
}

std::string RemoteListModel::SavedListText() const {
    std::string text = path_ + "\t\r\n";
    for (size_t r = 0; r < rows_.size(); ++r) {
        text += Row(r).name;
        text += "\r\n";
    }
    return text;
}

// Files share one record, which is added first; each folder gets its own record without entries,
// marked as needing a listing. Null entries are passed over. For "docs" in "/pub" going to
// "/home/u", the record leads from "/pub/docs" to "/home/u/docs".
RemoteFolderList BuildDownloadRecords(const std::string& remotePath, const std::vector<const RemoteItem*>& items,
                                      const std::string& localFolder, std::vector<std::string>* skipped) {
    RemoteFolderList list;
    RemoteFolder files;
    for (const RemoteItem* item : items) {
        if (!item || item->isFolder) continue;
        RemoteItem copy;
        copy.name = item->name;
        copy.size = item->size;
        copy.modified = item->modified;
        copy.isLink = item->isLink;  // its size is the server's SIZE of what it leads to
        files.items.push_back(std::move(copy));
    }
    if (!files.items.empty()) {
        files.isDownload = 1;
        files.sourceFolder = files.sourceRoot = remotePath;
        files.targetFolder = files.targetRoot = localFolder;
        list.push_back(std::move(files));
    }
    for (const RemoteItem* item : items) {
        if (!item || !item->isFolder) continue;
        const std::string& name = item->name;
        // The folder's local copy must stay below the chosen folder.
        if (IsUnsafeName(name) || !SafeJoin(localFolder, name, nullptr, SafeJoinOptions{false})) {
            if (skipped) skipped->push_back(name);
            continue;
        }
        RemoteFolder folder;
        folder.isDownload = 1;
        folder.needsListing = 1;
        folder.isRecursive = 1;
        folder.sourceFolder = folder.sourceRoot = JoinPathWithSeparator(remotePath, name, '/');
        folder.targetFolder = folder.targetRoot = JoinPathWithSeparator(localFolder, name, '/');
        list.push_back(std::move(folder));
    }
    return list;
}

RemoteFolderList RemoteListModel::BuildTransferList(const std::vector<size_t>& selected, const std::string& localFolder,
                                                    std::vector<std::string>* skipped) const {
    std::vector<const RemoteItem*> items;
    items.reserve(selected.size());
    // The pointers lead into the listing, which the model keeps alive during the call.
    for (size_t r : selected)
        if (r < rows_.size()) items.push_back(&Row(r));
    return BuildDownloadRecords(path_, items, localFolder, skipped);
}

RemoteStep StepRemoteList(int mode, size_t rowCount, long start) {
    if (rowCount == 0) return {0, -1};
    // First and last need no starting row, so they are settled before start is checked.
    if (mode == 3) return {1, 0};
    if (mode == 4) return {1, static_cast<long>(rowCount) - 1};
    // Rows exist but the start is unknown: the step still answers 1, with nothing to select. The
    // sign is tested before the cast, which would turn -1 into a huge index.
    if (start < 0 || static_cast<size_t>(start) >= rowCount) return {1, -1};
    switch (mode) {
    case 0: return {1, start};
    // Stepping past either end answers 0. With 3 rows and start 2, next gives {0, -1} and previous
    // gives {1, 1}.
    case 1: return static_cast<size_t>(start) + 1 >= rowCount ? RemoteStep{0, -1} : RemoteStep{1, start + 1};
    case 2: return start == 0 ? RemoteStep{0, -1} : RemoteStep{1, start - 1};
    default: return {1, -1};
    }
}

bool ShouldOpenRemoteRow(const RemoteItem& item, bool folderOnShow, bool viewLimitOn, uint64_t limit) {
    if (!folderOnShow || item.isFolder || item.size == 0) return false;
    // A size equal to the limit still opens.
    return !(viewLimitOn && item.size > limit);
}

std::optional<RemoteOpenTarget> MakeRemoteOpenTarget(const std::filesystem::path& tempRoot,
                                                     const std::string& remotePath, const std::string& name,
                                                     std::string* why) {
    if (IsUnsafeName(name)) {
        if (why) *why = "unsafe file name";
        return std::nullopt;
    }
    if (tempRoot.empty()) {
        if (why) *why = "no private temporary folder";
        return std::nullopt;
    }
    const std::filesystem::path base = tempRoot / "Orvix90";
    // The server's path below the folder: its leading "/" and empty parts are dropped, ".."
    // (or a NUL) refuses the whole path.
    std::string relative;
    // Splits at each "/". "/pub//a/." becomes "pub/a". The last part has no slash after it, so end
    // is set to the length, and pos then passes it and ends the loop.
    for (size_t pos = 0; pos <= remotePath.size();) {
        size_t end = remotePath.find('/', pos);
        if (end == std::string::npos) end = remotePath.size();
        const std::string part = remotePath.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (!relative.empty()) relative += '/';
        relative += part;
    }
    // The remote root leaves no parts, so its files go directly into the base folder.
    std::optional<std::filesystem::path> folder = relative.empty()
                                                      ? std::optional<std::filesystem::path>(base)
                                                      : SafeJoin(base, relative, why, SafeJoinOptions{false});
    if (!folder) return std::nullopt;
    std::optional<std::filesystem::path> file = SafeJoin(*folder, name, why, SafeJoinOptions{false});
    if (!file) return std::nullopt;
    return RemoteOpenTarget{*folder, *file};
}

}  // namespace orv::ftp
