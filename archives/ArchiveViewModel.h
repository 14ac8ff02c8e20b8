// The data behind the archive contents view: the adopted listing block, the sixteen column
// texts made on demand, the status texts, and the sort of the rows (a permutation of entry
// positions; the records themselves are never changed, so readers always get stored names).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archives/ArchiveEntry.h"

namespace orv::archives {

enum ViewColumn : int {
    kColName = 0,
    kColExt,
    kColSize,
    kColCompSize,
    kColModified,
    kColPercent,
    kColMethod,
    kColReadOnly,
    kColHidden,
    kColSystem,
    kColArchive,
    kColEncrypted,
    kColLongName,
    kColPath,
    kColCrc,
    kColFolder,
    kViewColumnCount
};

struct ViewColumnInfo {
    std::string header;
    int width = 0;
    bool rightAligned = false;
    int startDirection = -1;  // +1 or -1: the first click negates it
};
ViewColumnInfo GetViewColumnInfo(int column);

// The saved share of an entry: 0 when its unpacked size is 0 or below the packed size, else
// (unpacked - packed) * 100 / unpacked without overflow.
int EntrySavedPercentage(uint64_t unpacked, uint64_t packed);
// "07%", "45%", "100%".
std::string PercentText(int percent);
// The compression method's text for an entry of an archive kind ("" when the kind has none).
std::string MethodText(int32_t kind, uint16_t method);

// The parts of an entry name ("folder\sub\name.ext"): the name after the last backslash, its
// extension (after the last dot of that name, "" when none) and the folder before it.
std::string_view EntryNamePart(const ZIPINFO& entry);
std::string_view EntryExtPart(const ZIPINFO& entry);
std::string_view EntryFolderPart(const ZIPINFO& entry);

// Shown text of raw name bytes: lower-cased (ASCII) when asked, invalid UTF-8 and control
// characters (a newline in a name) shown as U+FFFD, so one entry stays one line.
std::string DisplayText(std::string_view raw, bool lowerCase);

// Case-insensitive byte order (ASCII letters folded), the order of `sort -f` in the C locale.
int CompareNoCase(std::string_view a, std::string_view b);

// Orders two entries for a column: `directions` holds +1 or -1 per column. Ties fall back to
// the name, the extension and the folder (the folder with the Folder column's direction).
int CompareEntries(const ZIPINFO& a, const ZIPINFO& b, int column, const int directions[kViewColumnCount]);

class ArchiveViewModel {
public:
    ArchiveViewModel();

    // Adopts the block the lister left in the context, with a copy of its summary. False when
    // the context holds no block or the model has one already.
    bool Load(ListingContext& context);
    // Frees the block (Reload): the rows stay countable but show nothing.
    void DropBlock();
    bool HasBlock() const { return block_ != nullptr; }
    const ListingBlock* Block() const { return block_.get(); }
    // The block for a worker that must keep it while the view reloads.
    std::shared_ptr<const ListingBlock> SharedBlock() const { return block_; }
    const ArchiveListing& Listing() const { return listing_; }

    size_t RowCount() const { return rows_.size(); }
    // The entry position shown at a row (rows follow the sort); nullopt past the end.
    std::optional<size_t> PositionAt(size_t row) const;
    const ZIPINFO* EntryAt(size_t row) const;
    std::string ColumnText(size_t row, int column) const;

    // A header click: negates the column's direction and sorts by it.
    void SortBy(int column);
    int SortColumn() const { return sortColumn_; }
    int Direction(int column) const { return directions_[column]; }
    // Every column's direction (the Unzip dialog's list starts all of them at +1).
    void SetAllDirections(int direction);

    // "12 File(s)" (" " when empty) and "1.2 MB - 800 KB" (a blank side for a 0 total).
    std::string FileCountText() const;
    std::string TotalsText() const;

private:
    void Resort();

    std::shared_ptr<const ListingBlock> block_;
    ArchiveListing listing_;
    std::vector<size_t> rows_;
    int directions_[kViewColumnCount];
    int sortColumn_ = -1;
};

// Print page arithmetic: the entries one page holds (the area's lines less header and footer,
// at least 1) and the pages of a list.
int PrintEntriesPerPage(int areaHeight, int lineHeight);
int PrintPageCount(size_t items, int entriesPerPage);

}  // namespace orv::archives
