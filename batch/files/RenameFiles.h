// Renaming many files by a name template and an extension template: the template language, the
// running number, the pass that computes and checks the new names, the rename loop that never
// replaces an existing entry, and the rename undo file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv::batch {

inline constexpr int kTemplateOk = 0;
inline constexpr int kTemplateBadCode = 102;      // "/" followed by no code, or at the end
inline constexpr int kTemplateOutputFull = 4169;  // the result outgrew a file name; it was stopped

// Rewrites `source` by `tmpl`, character by character:
//   "*"  copies every remaining character      "?"  copies one (a space once none remain)
//   "/-" skips one                             "/i" toggles insert mode
//   "/u" toggles upper case, "/l" lower case   "/n" writes the counter text
// Any other character is written as it stands. Outside insert mode every written literal or
// counter character also skips one source character. Case applies to copied characters only.
int RenameTemplate(std::string_view source, std::string_view tmpl, std::string_view counter, std::string& out);

// The running number's text: (row + start) with leading zeros, its last `digits` digits.
std::string CounterText(uint64_t row, uint64_t start, unsigned digits);
// The number of decimal digits of `count` (1 for 0).
unsigned DecimalDigits(uint64_t count);

// Markers shown in place of a new name.
inline constexpr const char* kBlankMarker = "<<BLANK>>";
inline constexpr const char* kTooLongMarker = "<<NAME TOO LONG>>";

// One file of the list. The folder ends with "/".
struct RenameRow {
    std::string folder;
    std::string name;  // the present name
    std::string base;  // name up to its last dot
    std::string ext;   // after the last dot; empty without one
    std::string newName;
    bool computed = false;  // newName comes from a pass (or from an undo file)

    std::string Path() const { return folder + name; }
};
// Splits a full path into a row (folder, name, base, extension).
RenameRow RowFromPath(std::string_view path);
// The new name made of a base result and an extension result: no dot when the extension is empty.
std::string JoinNewName(std::string_view base, std::string_view ext);
// True when the name's extension is that of a program file (.exe, .dll, ...).
bool IsProgramFileName(std::string_view name);

// What a pass asks of the file system.
class NameProbe {
public:
    virtual ~NameProbe() = default;
    // Something (file, folder, link) is there.
    virtual bool Exists(const std::string& path) const = 0;
    // Both paths name one file (same device and inode): a case-only rename on a case-folding mount.
    virtual bool SameFile(const std::string& a, const std::string& b) const = 0;
};
const NameProbe& DiskProbe();

struct RenameSettings {
    std::string nameMask = "*/n";
    std::string extMask = "*";
    int digits = 0;  // 0: the field is empty, take the minimum
    uint64_t start = 0;
    size_t fileCount = 0;  // files loaded (does not shrink when rows vanish)
};

// Status texts of a pass (string ids).
enum RenameStatus : unsigned {
    kStatusReady = 508,
    kStatusTooLong = 65053,
    kStatusClash = 65054,
    kStatusDuplicates = 65055,
    kStatusDuplicatesAndClash = 65056,
    kStatusBlank = 65062,
};

struct RenamePass {
    bool badCode = false;  // a mask holds "/" with no code: names invalid, status unchanged
    bool namesValid = false;
    unsigned status = kStatusReady;
    bool digitsRaised = false;  // digits went up to the minimum (message 65059)
    bool startLowered = false;  // start went down (message 65058)
    unsigned digits = 0;        // the digits used
    uint64_t start = 0;         // the start used
    unsigned minDigits = 0;
    size_t vanished = 0;  // rows removed because their file is gone
};

// Computes and checks the new name of every row in list order. Rows whose file is gone are removed
// and the numbers of later rows close up.
RenamePass ComputeNewNames(std::vector<RenameRow>& rows, const RenameSettings& settings, const NameProbe& probe);

// Renames `from` to `to` inside `folder` (names, not paths) without ever replacing an entry. Where
// the file system refuses the no-replace flag, a hard link and an unlink do the same. A change of
// letter case only, which a case-folding mount sees as the same entry, goes through a temporary
// name. 0 or an errno value (EEXIST when `to` is taken by another file).
int RenameNoReplace(const std::string& folder, const std::string& from, const std::string& to);

class RenameFs {
public:
    virtual ~RenameFs() = default;
    virtual int Rename(const std::string& folder, const std::string& from, const std::string& to) = 0;
};
RenameFs& DiskRenameFs();

struct ApplyResult {
    size_t renamed = 0;  // rows done from the top
    bool failed = false;
    size_t failedRow = 0;
    int error = 0;
};
// Renames each row from its name to its new name in list order; stops at the first failure.
// Rows whose new name equals the present one count as done.
ApplyResult ApplyRenames(const std::vector<RenameRow>& rows, RenameFs& fs);
// Puts the old names back for the first `count` rows (failures are skipped).
void RestoreRenames(const std::vector<RenameRow>& rows, size_t count, RenameFs& fs);

// ---- the rename undo file ----

// OVRenameUndo.dat in the program's state folder.
std::filesystem::path RenameUndoPath();
// Whether an undo file written in this run is there to load (clear at start).
bool RenameUndoAvailable();
void SetRenameUndoAvailable(bool on);

enum class UndoWrite { kWritten, kUnwritableName, kWriteError };
// The undo file's text for rows renamed to their new names: a count line, then one line per row,
// "folder" "new name" "old name", CRLF. An old name without an extension is written with a
// trailing dot (read back as no extension). Fails when a name or folder holds `"`, CR or LF.
bool FormatRenameUndo(const std::vector<RenameRow>& rows, std::string& out);
// Writes it atomically; on success the undo is available.
UndoWrite WriteRenameUndo(const std::vector<RenameRow>& rows, const std::filesystem::path& file);
// Reads the undo file as rows (present name = new name of the renaming, new name = the old name).
// A missing file fails quietly; a damaged one (count beyond its lines, a folder that is not
// absolute, a name with "/" or that is "." or "..") fails and is deleted. A failed read leaves
// `rows` empty and the undo unavailable.
enum class UndoRead { kOk, kMissing, kDamaged };
UndoRead ReadRenameUndo(const std::filesystem::path& file, std::vector<RenameRow>& rows);
UndoRead ParseRenameUndo(std::string_view text, std::vector<RenameRow>& rows);

}  // namespace orv::batch
