/*
 * Presents one adopted archive listing as a table of rows and columns that can be sorted, and
 * gives the counts and page figures around it. Load takes the block out of a ListingContext and
 * numbers the rows; sorting then reorders only those row numbers, never the entries. Cell text is
 * made on demand from the entry behind a row. The name helpers split each stored name into folder,
 * name and extension, and both the display and the sort keys are built on them. The chosen column
 * and the directions outlive a block, so the next Load sorts by them again.
 */
#include "archives/ArchiveViewModel.h"

#include <algorithm>
#include <numeric>

#include "archives/ZipEngine.h"
#include "common/ByteSizeText.h"
#include "common/DigitGrouping.h"
#include "common/LocaleDates.h"
#include "common/NameForDisplay.h"
#include "common/ResourceText.h"

namespace orv::archives {

namespace {

// One row of the column table. The start value is the direction before the first sort; SortBy
// flips it before use, so a column starting at +1 is first sorted in descending order.
struct ColumnDef {
    unsigned textId;  // 0: the fixed header below
    const char* header;
    int width;
    bool right;
    int start;
};

// Indexed by column number, so the order here must match the kCol constants, and a new column
// needs its place in both.
constexpr ColumnDef kColumns[kViewColumnCount] = {
    {65035, "", 155, false, +1}, {65036, "", 40, false, -1}, {65037, "", 80, true, +1},  {65038, "", 80, true, +1},
    {65039, "", 120, false, +1}, {0, "%", 40, true, -1},     {65040, "", 80, false, -1}, {0, "R", 25, false, -1},
    {0, "H", 25, false, -1},     {0, "S", 25, false, -1},    {0, "A", 25, false, -1},    {0, "En", 25, false, -1},
    {0, "LFN", 35, false, -1},   {0, "P", 25, false, -1},    {0, "CRC", 50, true, -1},   {65041, "", 200, false, -1},
};

// Columns 7-13: the attribute bit and the text shown when it is set.
struct FlagDef {
    uint32_t bit;
    const char* text;
};
// Indexed by column minus kColReadOnly. The last bit is 0 because the path column has no
// attribute: HasFlag answers it from the folder part before it looks at this table.
constexpr FlagDef kFlags[7] = {{kAttrReadOnly, "r"},   {0x02, "h"}, {0x04, "s"}, {0x20, "a"}, {kAttrEncrypted, "en"},
                               {kAttrLongName, "lfn"}, {0, "p"}};

// Only valid for columns from kColReadOnly to kColPath; another number would index outside kFlags.
// Both callers test the range first.
bool HasFlag(const ZIPINFO& e, int column) {
    if (column == kColPath) return !EntryFolderPart(e).empty();
    return (e.attributes & kFlags[column - kColReadOnly].bit) != 0;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Compares with "<" and does not subtract, since the difference of two 64-bit sizes may not fit an
// int. An unknown size is the largest value and so sorts beyond all known ones.
template <typename T>
int Cmp(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::string SizeText(uint64_t size) {
    if (size == kUnknownSize) return {};
    std::string text = std::to_string(size);
    InsertThousandsSeparators(text);
    return text;
}

// What a sort compares of an entry, taken from it once per sort.
struct EntryKeys {
    // The pointer and the views refer to the entry's own strings, so keys must not outlive the
    // entry or a change to its name.
    const ZIPINFO* e = nullptr;
    std::string_view name, ext, folder;
    ArchiveDate date;  // only for the Modified column
};

EntryKeys KeysOf(const ZIPINFO& e, bool withDate) {
    EntryKeys k;
    k.e = &e;
    k.name = EntryNamePart(e);
    k.ext = EntryExtPart(e);
    if (k.ext.empty()) k.ext = " ";  // no extension sorts as a single blank
    k.folder = EntryFolderPart(e);
    // Reading the date back from text is extra work, so it is done only when the sort needs it.
    if (withDate) k.date = ParseArchiveDateText(e.dateText);
    return k;
}

// Tie-breaks after the column's own key: name (unless `skipName`), extension, folder.
int TieBreak(const EntryKeys& a, const EntryKeys& b, int d, int folderDir, bool skipName) {
    int r = 0;
    if (!skipName) r = CompareNoCase(a.name, b.name) * d;
    if (r == 0) r = CompareNoCase(a.ext, b.ext) * d;
    if (r == 0) r = CompareNoCase(a.folder, b.folder) * folderDir;
    return r;
}

// Gives a negative, zero or positive result with the direction already applied. The folder
// tie-break follows the folder column's own direction, not that of the sorted column. Zero means
// that the keys and the tie-breaks are all equal.
int CompareKeys(const EntryKeys& ka, const EntryKeys& kb, int column, const int directions[kViewColumnCount]) {
    const ZIPINFO& a = *ka.e;
    const ZIPINFO& b = *kb.e;
    const int d = directions[column];
    const int f = directions[kColFolder];
    if (column >= kColReadOnly && column <= kColPath) {
        bool fa = HasFlag(a, column), fb = HasFlag(b, column);
        // With direction +1 the entries that have the flag come first.
        if (fa != fb) return fa ? -d : d;
        return TieBreak(ka, kb, d, f, false);
    }
    if (column == kColFolder) {
        int r = 0;
        // With direction +1 entries without a folder come before those inside one. Two entries
        // without a folder go straight on to the name.
        if (ka.folder.empty() != kb.folder.empty())
            r = ka.folder.empty() ? -f : f;
        else if (!ka.folder.empty())
            r = CompareNoCase(ka.folder, kb.folder) * f;
        if (r == 0) r = CompareNoCase(ka.name, kb.name) * f;
        if (r == 0) r = CompareNoCase(ka.ext, kb.ext) * f;
        return r;
    }
    int r = 0;
    switch (column) {
    case kColName: r = CompareNoCase(ka.name, kb.name) * d; return r != 0 ? r : TieBreak(ka, kb, d, f, true);
    case kColExt:
        r = CompareNoCase(ka.ext, kb.ext) * d;
        if (r != 0) return r;
        // The extension is the key: the names break the tie, then the folders.
        r = CompareNoCase(ka.name, kb.name) * d;
        return r != 0 ? r : CompareNoCase(ka.folder, kb.folder) * f;
    case kColSize: r = Cmp(a.unpackedSize, b.unpackedSize); break;
    case kColCompSize: r = Cmp(a.packedSize, b.packedSize); break;
    case kColModified: r = Cmp(ka.date, kb.date); break;
    case kColPercent:
        r = Cmp(EntrySavedPercentage(a.unpackedSize, a.packedSize), EntrySavedPercentage(b.unpackedSize, b.packedSize));
        break;
    case kColMethod: r = Cmp(a.method, b.method); break;
    case kColCrc: r = Cmp(a.crc, b.crc); break;
    default: return 0;
    }
    // The direction is applied here for the numeric keys and the date; TieBreak has already
    // applied it to its own result.
    return r != 0 ? r * d : TieBreak(ka, kb, d, f, false);
}

}  // namespace

ViewColumnInfo GetViewColumnInfo(int column) {
    ViewColumnInfo info;
    // A column out of range gets the default info, not an error.
    if (column < 0 || column >= kViewColumnCount) return info;
    const ColumnDef& c = kColumns[column];
    info.header = c.textId ? LoadResourceText(c.textId) : std::string(c.header);
    info.width = c.width;
    info.rightAligned = c.right;
    info.startDirection = c.start;
    return info;
}

int EntrySavedPercentage(uint64_t unpacked, uint64_t packed) {
    // An entry that grew when packed shows 0, not a negative figure, and an unknown size shows 0
    // as well. The first test also rules out a division by zero.
    if (unpacked == 0 || unpacked == kUnknownSize || unpacked < packed) return 0;
    // 128-bit product: sizes near 2^64 do not overflow.
    unsigned __int128 saved = unpacked - packed;
    // The division drops the fraction: 3 bytes packed to 1 give 200 / 3, so 66.
    return int(saved * 100 / unpacked);
}

// Pads to two digits: 7 becomes "07%", while 100 stays "100%".
std::string PercentText(int percent) { return (percent < 10 ? "0" : "") + std::to_string(percent) + "%"; }

// The method number only has meaning together with the kind. A ZIP method without a text is shown
// as its number, 14 as "14"; an LHA number above 8 gives an empty text.
std::string MethodText(int32_t kind, uint16_t method) {
    switch (kind & 0xFFFF) {
    case kArchiveZip:
        if (method == 0) return LoadResourceText(65047);
        if (method == 1) return LoadResourceText(65042);
        if (method >= 2 && method <= 5) return LoadResourceText(65043);
        if (method == 6) return LoadResourceText(65044);
        if (method == 7) return LoadResourceText(65045);
        if (method == 8) return LoadResourceText(65046);
        return std::to_string(method);
    case kArchiveLha: {
        static constexpr const char* kIds[9] = {"-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-",
                                                "-lh5-", "-lz4-", "-lz5-", "-lhd-"};
        return method < 9 ? kIds[method] : std::string();
    }
    default: return {};  // the other readers record no method the user would know
    }
}

namespace {
// The name without the trailing backslash of a folder entry ("docs\\" is the folder "docs").
std::string_view TrimmedName(const ZIPINFO& e) {
    std::string_view n(e.name);
    // A name that is a single backslash is kept. Only one trailing backslash is removed.
    if (n.size() > 1 && n.back() == '\\') n.remove_suffix(1);
    return n;
}
}  // namespace

// For "docs\guide\" this gives "guide", and EntryFolderPart gives "docs". The results are views
// into the entry's name and end with it.
std::string_view EntryNamePart(const ZIPINFO& e) {
    std::string_view n = TrimmedName(e);
    size_t cut = n.rfind('\\');
    return cut == std::string_view::npos ? n : n.substr(cut + 1);
}

std::string_view EntryExtPart(const ZIPINFO& e) {
    std::string_view n = EntryNamePart(e);
    size_t dot = n.rfind('.');
    // Only the last dot counts: "a.tar.gz" gives "gz". A leading dot counts too, so ".profile"
    // gives "profile".
    return dot == std::string_view::npos ? std::string_view() : n.substr(dot + 1);
}

std::string_view EntryFolderPart(const ZIPINFO& e) {
    std::string_view n = TrimmedName(e);
    size_t cut = n.rfind('\\');
    return cut == std::string_view::npos ? std::string_view() : n.substr(0, cut);
}

std::string DisplayText(std::string_view raw, bool lowerCase) {
    static constexpr const char kReplacement[] = "\xEF\xBF\xBD";
    // Names read as every other name is shown; then a control character (a line break in a
    // stored name) is shown as one mark, so each entry stays on its row.
    const std::string shown = orv::NameForDisplay(raw);
    std::string out;
    out.reserve(shown.size());
    for (char ch : shown) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            out += kReplacement;
        else
            out += lowerCase && c < 0x80 ? LowerAscii(ch) : ch;
    }
    return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is
        // signed.
        unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
        unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text begins with the other, the shorter comes first: "doc" before "docs".
    return Cmp(a.size(), b.size());
}

// Builds the keys of both entries on each call, which suits a single comparison; Resort prepares
// them once for a whole sort.
int CompareEntries(const ZIPINFO& a, const ZIPINFO& b, int column, const int directions[kViewColumnCount]) {
    if (column < 0 || column >= kViewColumnCount) return 0;
    const bool withDate = column == kColModified;
    return CompareKeys(KeysOf(a, withDate), KeysOf(b, withDate), column, directions);
}

ArchiveViewModel::ArchiveViewModel() {
    for (int c = 0; c < kViewColumnCount; ++c) directions_[c] = kColumns[c].start;
}

bool ArchiveViewModel::Load(ListingContext& context) {
    // A model that still holds a block refuses another, and the waiting block stays in the
    // context. DropBlock must come first.
    if (block_ || !context.ListingBlockHandle) return false;
    block_ = std::make_shared<const ListingBlock>(std::move(*context.TakeListingBlock()));
    listing_ = context.listing;
    rows_.resize(block_->size());
    std::iota(rows_.begin(), rows_.end(), size_t(0));
    // A column chosen for an earlier listing, or before any was loaded, is applied to the new one.
    if (sortColumn_ >= 0) Resort();
    return true;
}

// The rows and the summary stay: PositionAt and the count and totals texts still answer, while
// EntryAt gives null and the cells are empty.
void ArchiveViewModel::DropBlock() { block_.reset(); }

// Changes no order by itself. SortBy flips the value first, so after -1 the next sort of a column
// is ascending.
void ArchiveViewModel::SetAllDirections(int direction) {
    for (int& d : directions_) d = direction < 0 ? -1 : 1;
}

// Turns a displayed row into the entry's place in the block, which sorting does not change.
std::optional<size_t> ArchiveViewModel::PositionAt(size_t row) const {
    if (row >= rows_.size()) return std::nullopt;
    return rows_[row];
}

const ZIPINFO* ArchiveViewModel::EntryAt(size_t row) const {
    if (!block_ || row >= rows_.size() || rows_[row] >= block_->size()) return nullptr;
    return &(*block_)[rows_[row]];
}

std::string ArchiveViewModel::ColumnText(size_t row, int column) const {
    const ZIPINFO* e = EntryAt(row);
    if (!e) return {};
    switch (column) {
    case kColName: return DisplayText(EntryNamePart(*e), true);
    case kColExt: return DisplayText(EntryExtPart(*e), true);
    case kColSize: return SizeText(e->unpackedSize);
    case kColCompSize: return SizeText(e->packedSize);
    case kColModified: {
        // The readers write several year forms: read the text back, then show the user's form.
        ArchiveDate d = ParseArchiveDateText(e->dateText);
        std::string out;
        // Text without a usable year, or that cannot be formatted, is shown as the archive stored
        // it.
        if (d.year > 0 && FormatDateTimeText(FormatEntryDateLongYear(d.year, d.month, d.day, d.hour, d.minute), out))
            return out;
        return DisplayText(e->dateText, false);
    }
    case kColPercent: return PercentText(EntrySavedPercentage(e->unpackedSize, e->packedSize));
    case kColMethod: return MethodText(listing_.kind, e->method);
    case kColCrc: return std::to_string(e->crc);
    case kColFolder: {
        std::string folder = DisplayText(EntryFolderPart(*e), false);
        std::replace(folder.begin(), folder.end(), '\\', '/');
        return folder;
    }
    default:
        if (column >= kColReadOnly && column <= kColPath)
            return HasFlag(*e, column) ? kFlags[column - kColReadOnly].text : "";
        return {};
    }
}

void ArchiveViewModel::SortBy(int column) {
    if (column < 0 || column >= kViewColumnCount) return;
    // Flipped before the sort, so choosing the same column again reverses it.
    directions_[column] = -directions_[column];
    sortColumn_ = column;
    Resort();
}

void ArchiveViewModel::Resort() {
    if (!block_ || sortColumn_ < 0) return;
    // The keys are taken once per entry, not once per comparison.
    const ListingBlock& b = *block_;
    std::vector<EntryKeys> keys;
    keys.reserve(b.size());
    for (size_t i = 0; i < b.size(); ++i) keys.push_back(KeysOf(b[i], sortColumn_ == kColModified));
    // Rows hold block positions, and the keys were built in block order, so a row's value finds
    // its key directly. The stable sort leaves fully equal entries in the order they were shown in
    // before.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [&](size_t x, size_t y) { return CompareKeys(keys[x], keys[y], sortColumn_, directions_) < 0; });
}

std::string ArchiveViewModel::FileCountText() const {
    if (listing_.count <= 0) return LoadResourceText(10122).empty() ? " " : LoadResourceText(10122);
    return ResourceTextWith(61208, {FormatInt64WithCommas(listing_.count)});
}

std::string ArchiveViewModel::TotalsText() const {
    // A zero total shows as a blank. Unknown sizes are not in the total, so an archive with only
    // such entries has a blank on the left.
    auto side = [](uint64_t v) { return v == 0 ? std::string(" ") : FormatSizeInKilobytes(v); };
    return side(listing_.totalUnpacked) + " - " + side(listing_.totalPacked);
}

int PrintEntriesPerPage(int areaHeight, int lineHeight) {
    if (lineHeight <= 0) return 1;
    // Eight lines of each page are held back. An area of 600 with lines of 10 gives 60 - 8 = 52
    // entries; one too small for any still gives 1, so printing can advance.
    return std::max(1, areaHeight / lineHeight - 8);
}

int PrintPageCount(size_t items, int entriesPerPage) {
    if (entriesPerPage <= 0) return 1;
    // Rounds up: 105 entries at 52 a page make 2 full pages and a third for the last one. No
    // entries still make one page.
    size_t pages = items / size_t(entriesPerPage) + (items % size_t(entriesPerPage) ? 1 : 0);
    return int(std::max<size_t>(1, pages));
}

}  // namespace orv::archives
