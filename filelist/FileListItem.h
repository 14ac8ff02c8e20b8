#pragma once
// One row of a file list: its identity (folder + relative id), what the fill collected for
// sorting, the details read on demand, and the picture and thumbnail state of the image jobs.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/ShellItems.h"

namespace orv {

// Columns of the folder list, in the order of the classic layout.
enum ListColumn : int {
    kColName = 0,
    kColFolder = 1,
    kColType = 2,
    kColSize = 3,
    kColModified = 4,
    kColAttributes = 5,
    kColImageSize = 6,
    kColFreeSpace = 7,
    kListColumnCount = 8,
};

// Thumbnail pixels made by a worker (RGBA, row by row); turned into a bitmap by the gui.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

struct FileListItem {
    FileListItem() = default;
    // A row made with its id (a default id costs an allocation of its own).
    explicit FileListItem(plat::shell::ShellId id) : relative(std::move(id)) {}

    std::shared_ptr<plat::shell::ShellFolder> folder;  // the folder that holds the item
    plat::shell::ShellId relative;                     // one-item id inside that folder
    uint32_t shellAttributes = 0;                      // from the enumeration
    ShellFindData details;                             // size (64-bit), time, RHSA; detailsRead
    std::string sortText;  // collation key of the name (or the type text when sorting by type)
    uint32_t pictureWidth = 0, pictureHeight = 0;
    bool pictureSizeRead = false;
    bool marked = false;
    bool thumbnailRequested = false;
    uint32_t thumbWidth = 0, thumbHeight = 0;
    std::shared_ptr<const RgbaImage> thumbnail;
    int largeIcon = -1;      // the icon index a job named for a row without a picture
    int8_t unreadable = -1;  // -1 not looked at yet, else whether the user may not read it
    // A handle that outlives the row: jobs name rows by it, never by pointer or index.
    uint64_t handle = 0;

    // The raw name bytes (for file-system children) or the identity of the item.
    std::string_view Name() const { return relative.FirstIdentity(); }
    bool IsFolder() const { return IsFolderAttributes(shellAttributes) != 0; }
    plat::shell::ShellId AbsoluteId() const;
    const plat::shell::ShellId& ParentId() const;
    ShellItemRef Ref() const { return {folder, relative}; }
};

// Totals of a list's rows.
struct FillTotals {
    uint64_t count = 0;
    uint64_t totalSize = 0;    // of the rows whose size is known
    int64_t earliestTime = 0;  // UTC seconds; 0 while no row has a time
    int64_t latestTime = 0;
};

// Sort key (a column) and one direction per column (+1 ascending, -1 descending).
struct ListSortState {
    int key = kColName;
    std::array<int, kListColumnCount> directions{1, 1, 1, 1, 1, 1, 1, 1};
    int Direction() const { return key >= 0 && key < kListColumnCount ? directions[static_cast<size_t>(key)] : 1; }
    // Columns whose order needs the stat data of each row.
    bool NeedsData() const { return key == kColSize || key == kColModified || key == kColAttributes; }
};

// Column widths and order of a list (the gui stores them in the profile).
struct ListColumnLayout {
    std::array<int, kListColumnCount> widths{};
    std::array<int, kListColumnCount> order{0, 1, 2, 3, 4, 5, 6, 7};
};

// Collation key of a name for ordering by name ("file10" after "file9"); invalid bytes are
// first made visible the way the list shows them.
std::string NameCollationKey(std::string_view nameBytes);

// The comparison of the list's sort: negative, 0 or positive by the state's key and direction.
// Name, type, size, modified and attribute orders put folders first (before the direction);
// Folder and Free Space compare equal; Image Size compares widths only.
int CompareFileListItems(const FileListItem& a, const FileListItem& b, const ListSortState& state);
// Fills sortText for the key (name collation key, or the type description for Type).
void PrepareSortText(FileListItem& item, int key);
// The name keys (sortText) of rows and whether each is a folder, gathered in one block in the
// rows' order: sorting by name reads them there rather than from rows spread over the heap.
class NameKeyBlock {
public:
    void Reserve(size_t rows, size_t bytes);
    // The next row's key; on a failed allocation the block keeps the rows added before.
    void Add(std::string_view key, bool folder);
    // Keeps the first `rows` keys.
    void Truncate(size_t rows);
    size_t Count() const { return ends_.size(); }
    std::string_view Key(size_t i) const;
    bool Folder(size_t i) const { return folders_[i] != 0; }
    // Starts reading where key i lies, and then its bytes, for reads out of order.
    void PrefetchPlace(size_t i) const { __builtin_prefetch(&ends_[i == 0 ? 0 : i - 1]); }
    void PrefetchKey(size_t i) const {
        const size_t from = i == 0 ? 0 : ends_[i - 1];
        __builtin_prefetch(bytes_.data() + from);
        __builtin_prefetch(bytes_.data() + ends_[i] - 1);
    }

private:
    std::string bytes_;
    std::vector<size_t> ends_;
    std::vector<uint8_t> folders_;
};

// The order of rows by name: the indexes of `keys` (one key per row), folders first, in the
// direction given (+1 or -1). `name(i)` gives row i's name bytes, which order rows whose keys are
// equal.
std::vector<uint32_t> NameOrder(const NameKeyBlock& keys, const std::function<std::string_view(size_t)>& name,
                                int direction);
// Sorts rows by the state; equal rows keep no promised order.
void SortFileListItems(std::vector<std::unique_ptr<FileListItem>>& items, const ListSortState& state);

}  // namespace orv
