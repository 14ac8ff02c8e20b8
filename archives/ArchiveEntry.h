// The one shape in which every archive or mail container is described to the rest of the
// program: a list of ZIPINFO entry records plus the ArchiveListing summary of the container.
//
// The records used to be fixed 310-byte structs in a movable memory block handed from the
// lister to whoever adopted it. Here the block is a move-only ListingBlock: the lister fills it
// and leaves it in the ListingContext; the adopter takes it (TakeListingBlock), after which the
// context holds none. Nothing persists the byte layout, so sizes are 64-bit and names are
// strings of any length.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::archives {

// Attribute bits of ZIPINFO::attributes beyond the DOS byte.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrFolder = 0x10;
inline constexpr uint32_t kAttrEncrypted = 0x8000;
inline constexpr uint32_t kAttrLongName = 0x10000;
// The gzip reader marks an entry whose name is the archive's own bare name.
inline constexpr uint32_t kAttrNameFromArchive = 0x80000000u;

// Method code of an entry filled from a plain file on disk.
inline constexpr uint16_t kMethodFromFile = 99;

// An entry size that cannot be known without decompressing a large file: shown as unknown and
// left out of the totals.
inline constexpr uint64_t kUnknownSize = ~uint64_t(0);

struct ZIPINFO {
    uint32_t index = 0;         // entry number in the container
    uint64_t unpackedSize = 0;  // kUnknownSize when unknown
    uint64_t packedSize = 0;
    uint16_t method = 0;
    uint16_t reserved = 0;
    uint16_t folderLength = 0;  // offset of the name's last backslash, 0 when none
    uint32_t crc = 0;
    std::string dateText;  // "month/day/year hour:minute", the writer's year form
    std::string name;      // backslash-separated, raw bytes of the container
    uint32_t attributes = 0;
};

enum ArchiveKind : int32_t {
    kArchiveDetect = 0,
    kArchiveZip = 1,
    kArchiveUuencode = 2,
    kArchiveMime = 3,
    kArchiveGzip = 4,
    kArchiveTar = 5,
    kArchiveBinHex = 7,
    kArchiveCab = 8,
    kArchiveArj = 9,
    kArchiveLha = 10,
    kArchiveRar = 11,
};

inline constexpr size_t kArchiveCommentMax = 5000;

struct ArchiveListing {
    int32_t kind = 0;
    int32_t count = 0;
    uint64_t totalUnpacked = 0;
    uint64_t totalPacked = 0;
    int32_t savedPercentage = 0;
    uint32_t flags[2] = {0, 0};
    std::time_t archiveTime = 0;  // the archive file's last-write time
    std::string archivePath;
    std::string ArchiveCommentText;  // at most kArchiveCommentMax bytes
    // Why the entries listed are not the whole archive (it ends early, a header is damaged):
    // where the walk stopped and how many entries came before. Empty when it was read whole.
    std::string unread;
};

// The records of one listing, in listing order. Move-only: one owner at a time.
class ListingBlock {
public:
    ListingBlock() = default;
    explicit ListingBlock(size_t count) : entries_(count) {}
    ListingBlock(ListingBlock&&) noexcept = default;
    ListingBlock& operator=(ListingBlock&&) noexcept = default;
    ListingBlock(const ListingBlock&) = delete;
    ListingBlock& operator=(const ListingBlock&) = delete;

    std::vector<ZIPINFO>& Entries() { return entries_; }
    const std::vector<ZIPINFO>& Entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    ZIPINFO& operator[](size_t i) { return entries_[i]; }
    const ZIPINFO& operator[](size_t i) const { return entries_[i]; }

private:
    std::vector<ZIPINFO> entries_;
};

// What the program-wide listing state held: the summary, the path of the latest successful
// listing and the block waiting to be adopted. One per caller, so workers can list at once.
struct ListingContext {
    ArchiveListing listing;
    std::string CurrentArchivePath;
    std::optional<ListingBlock> ListingBlockHandle;

    // Adopts the block: the context holds none afterwards. Empty optional when there is none.
    std::optional<ListingBlock> TakeListingBlock() {
        std::optional<ListingBlock> out = std::move(ListingBlockHandle);
        ListingBlockHandle.reset();
        return out;
    }
};

// Empties the paths, kind, percentage, totals, count, comment and unread note. Leaves the block
// alone.
void ClearArchiveListing(ListingContext& context);

// Fills the saved percentage, archive time and archive path; clears the first flag word.
void SetCurrentArchiveEntry(ListingContext& context, const std::filesystem::path& archive);

// The end of an unread note: how many entries were read before the place it names ("only the
// 2 entries before it were read").
std::string EntriesReadText(size_t n);

void SetEntryNameOffset(ZIPINFO& entry);
void MarkLongEntryName(ZIPINFO& entry);
// The file-name part of an entry's name (after folderLength's backslash).
std::string_view EntryFileNamePart(const ZIPINFO& entry);

// Fills an entry from a file on disk: sizes, attributes, local-time date text. False when the
// file cannot be found.
bool StatFileIntoEntry(const std::filesystem::path& path, ZIPINFO& entry);

// "%2u/%02u/%02u %2u:%02u": month, day, years since 1900, hour, minute.
std::string FormatEntryDateShortYear(int year, int month, int day, int hour, int minute);
// "%02u/%02u/%04u %02u:%02u": month, day, four-digit year, hour, minute.
std::string FormatEntryDateLongYear(int year, int month, int day, int hour, int minute);
// A time_t in local time in the short-year form; "" when it cannot be converted.
std::string FormatLocalTimeShortYear(std::time_t t);
// An MS-DOS date (high 16 bits) and time (low 16 bits), taken as they are.
std::string FormatDosDateTime(uint32_t dosDateTime, bool fourDigitYear);

struct ArchiveDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    auto operator<=>(const ArchiveDate&) const = default;
};
// Reads a date text of any of the forms back for comparisons; missing parts stay 0.
ArchiveDate ParseArchiveDateText(std::string_view text);

}  // namespace orv::archives
