// The opening-filters database: six groups of named entries, each entry a list of file-name
// patterns and the file-type code those patterns give, and the merged pattern table that
// file-type matching (common/FileTypeCodes.h) searches.
//
// The file ("filter115.pbn", and the older "filter.pbn" and "ov9.fbn" in the same layout) is,
// all numbers little-endian:
//   u16 header word (written as 4, ignored when read)
//   six times, groups 0-5 in order: u16 record count, then count records of 322 bytes:
//     60 bytes name (NUL-terminated, at most 59 bytes), 260 bytes pattern list ("*.bmp;*.dib",
//     NUL-terminated, at most 259 bytes), u16 code (0: the record takes no part in matching).
// A group's record area was read and written with a 16-bit byte count, so a group holds at
// most 203 records (203 x 322 = 65,366 bytes); files announcing more are refused as damaged.
// The patterns of all records together are bounded too (kMaxFilterPatterns): a full file could
// hold 158,000 one-letter patterns, which no list of file types needs.
//
// Threads: the groups are read and changed on the UI thread only. The merged table is an
// immutable snapshot, replaced as a whole on every rebuild, that any thread may read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/FileTypeCodes.h"

namespace plat {
class Profile;
}

namespace orv {

constexpr int kFilterGroupCount = 6;
constexpr size_t kFilterNameBytes = 60;
constexpr size_t kFilterPatternBytes = 260;
constexpr size_t kFilterRecordBytes = kFilterNameBytes + kFilterPatternBytes + 2;  // 322
constexpr size_t kMaxFilterRecords = 203;
constexpr uint16_t kFilterFileHeaderWord = 4;
// Patterns (non-empty ";" pieces of records whose code is not 0) a database may hold.
constexpr size_t kMaxFilterPatterns = 16384;

// Group indexes, in file and menu order.
enum FilterGroupIndex : int {
    kGeneralGroup = 0,
    kDocumentGroup = 1,
    kDrawingGroup = 2,
    kImageGroup = 3,
    kMultimediaGroup = 4,
    kLanguageGroup = 5,
};

struct OpeningFilterRecord {
    std::string name;      // at most 59 bytes
    std::string patterns;  // at most 259 bytes, ";"-separated
    uint16_t code = 0;

    bool operator==(const OpeningFilterRecord&) const = default;
};

using OpeningFilterGroup = std::vector<OpeningFilterRecord>;
using OpeningFilterGroups = std::array<OpeningFilterGroup, kFilterGroupCount>;

// What the built-in table says about a group.
struct FilterGroupInfo {
    uint16_t codeBase;      // code of the group's first position
    uint16_t builtInCount;  // built-in entries
    unsigned firstString;   // string-table text of the first built-in entry
    unsigned nameString;    // string-table text of the group's default name
};
const FilterGroupInfo& GetFilterGroupInfo(int group);

// Cuts UTF-8 text to at most maxBytes without splitting a character.
std::string CutFilterText(std::string text, size_t maxBytes);

// Cuts a "name|patterns|" text at its last two "|": `text` keeps the name and the pattern
// part comes back. With fewer than two "|" the text is left whole and returned.
std::string SplitFilterString(std::string& text);

// Makes a record from a "name|patterns|" string-table text, the fields cut to their sizes.
OpeningFilterRecord RecordFromFilterText(unsigned stringId, uint16_t code);

// The 84 built-in entries: names and patterns from the string table, codes by position (or
// the fixed 500, 501, 550 of some entries).
OpeningFilterGroups BuiltInOpeningFilters();

// The six groups' display names: profile section "Default", keys "button name 0" to
// "button name 5", else the texts 231-236 ("General" ... "Language"); at most 63 bytes each.
// The names are not part of the filter file.
constexpr size_t kFilterGroupNameBytes = 64;
std::array<std::string, kFilterGroupCount> LoadFilterGroupNames(const plat::Profile& profile);

// The name of the built-in entry that the default numbering gives a code, else "Unknown".
std::string GetDefaultTypeName(uint16_t code);

// The file layout above. Serialize writes exactly 2 + 6 x 2 + 322 x records bytes (groups
// over 203 records must not reach it: the database refuses them). Parse fails on a file
// shorter than its counts announce, on a count above 203 and on more than kMaxFilterPatterns
// patterns; bytes after group 5 are ignored.
std::vector<uint8_t> SerializeOpeningFilters(const OpeningFilterGroups& groups);
bool ParseOpeningFilters(std::span<const uint8_t> bytes, OpeningFilterGroups& groups);

// The merged table: one upper-cased entry per non-empty pattern of every record whose code is
// not 0, groups 0-5 and records in order, then sorted (SortFilterPatterns).
OpeningPatternTable BuildOpeningPatternTable(const OpeningFilterGroups& groups);

// Orders the merged table for first-match lookup: a stable sort over sort keys (a pattern with
// its first "?" made "y", or else the "*" of its first ".*" made "z"), comparing them the way
// the platform's word sort does; every pattern containing "*.*" goes last. The keys keep a
// pattern with a wildcard behind the literal patterns it overlaps ("*.JPG" before "*.JP?").
void SortFilterPatterns(std::vector<FilterPatternEntry>& entries);

// The patterns a record (0 for code 0) or the whole database adds to the merged table.
size_t CountFilterPatterns(const OpeningFilterRecord& record);
size_t CountFilterPatterns(const OpeningFilterGroups& groups);

// The string comparison of the sort: case-insensitive by a word-sort weight (symbols, then
// digits, then letters; "-" and "'" ignored), then lower case before upper, then bytes.
int CompareFilterKeys(std::string_view a, std::string_view b);

class OpeningFilterDatabase {
public:
    struct Folders {
        std::filesystem::path userData;  // "filter115.pbn", "filter.pbn" and "filter115.learned"
        std::filesystem::path program;   // "ov9.fbn", only read
    };
    // The user data folder and the program's folder of this process.
    static Folders DefaultFolders();

    enum class Source { Defaults, CurrentFile, OldFile, ProgramCopy };

    // With publishForMatching, every rebuilt merged table is also published to
    // FileTypeOf/MatchOpeningFilters (the application's database does this).
    explicit OpeningFilterDatabase(Folders folders, bool publishForMatching = false);

    // (Re)loads the whole database from the first of "filter115.pbn", "filter.pbn" and
    // "ov9.fbn" that reads whole (a missing, short or damaged file passes to the next one),
    // else from the built-in entries; upgrades an older list, adds to a saved list the patterns
    // the built-in entries have gained since it was written (its own entries stay); rebuilds the
    // merged table.
    void LoadOpeningFilters();

    // Writes the six groups to "filter115.pbn" atomically, and beside it which learned patterns
    // the list has had. -1 when the list cannot be written, 0 when it was; the groups keep their
    // content either way.
    int SaveOpeningFilters();

    // Rebuilds and publishes the merged pattern table from the six groups.
    void BuildMergedFilterTable();

    const OpeningFilterGroups& Groups() const { return groups_; }
    const OpeningFilterGroup& Group(int group) const { return groups_.at(static_cast<size_t>(group)); }

    // Appends a record (name and patterns cut to their sizes at a character boundary). False,
    // and nothing changes, when the group already holds 203 records or the database would hold
    // more than kMaxFilterPatterns patterns. Rebuild afterwards.
    bool AddRecord(int group, OpeningFilterRecord record);
    // Replaces a group's records (the dialogs' edits). False when there are more than 203, or
    // more than kMaxFilterPatterns patterns in the database.
    bool ReplaceGroup(int group, OpeningFilterGroup records);

    // The current merged table (never null after construction). Safe on any thread.
    OpeningPatternSnapshot MergedTable() const { return merged_.Load(); }

    Source LoadedFrom() const { return source_; }

    std::filesystem::path GetFilterFilePath() const;         // userData/"filter115.pbn"
    std::filesystem::path GetOldFilterFilePath() const;      // userData/"filter.pbn"
    std::filesystem::path GetProgramFilterCopyPath() const;  // program/"ov9.fbn" (empty: none)

private:
    bool LoadFrom(const std::filesystem::path& file);
    // Adds the patterns built-in entries have gained since a saved list was written and that
    // the list has never had (one the user removed stays removed); true when the list changed.
    bool AddLearnedPatterns();
    std::filesystem::path GetLearnedRecordPath() const;  // userData/"filter115.learned"
    std::set<std::string> ReadLearnedRecord() const;
    bool WriteLearnedRecord() const;

    Folders folders_;
    bool publish_;
    OpeningFilterGroups groups_;
    Source source_ = Source::Defaults;
    // The learned patterns (upper case) the list has had, added or already there.
    std::set<std::string> learnedHad_;
    OpeningPatternSlot merged_;
};

}  // namespace orv
