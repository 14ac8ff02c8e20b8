// Change File Properties: one modification time and the read-only state for many files, and the
// property undo file that keeps each file's earlier time and mode.
//
// Read-only is the write bits: set, all three are cleared; cleared, the owner's write bit and those
// the umask allows come back. Hidden is a leading dot of the name (shown, not set here).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/LocaleDates.h"

namespace orv::batch {

struct PropRecord {
    std::string path;
    FileTime mtime = 0;  // UTC, 100 ns units since 1601
    uint32_t mode = 0;   // permission bits (07777)
    bool failed = false;
};

// The record of a file on disk (its target when it is a link); nullopt when it cannot be read.
std::optional<PropRecord> LoadPropRecord(const std::string& path);
// Records of the paths that can be read, sorted by path.
std::vector<PropRecord> LoadPropRecords(const std::vector<std::string>& paths);
// The "Attributes" column: "R" without write bits, "H" for a name with a leading dot.
std::string AttributeText(const PropRecord& record);

struct PropChange {
    std::optional<FileTime> mtime;  // the wanted modification time (UTC)
    std::optional<bool> readOnly;   // set or clear read-only
    std::optional<uint32_t> mode;   // restore exactly these permission bits (undo)
};

class PropFs {
public:
    virtual ~PropFs() = default;
    virtual int Stat(const std::string& path, uint32_t& mode) = 0;
    virtual int SetMtime(const std::string& path, FileTime when) = 0;
    virtual int SetMode(const std::string& path, uint32_t mode) = 0;
};
PropFs& DiskPropFs();

// The mode a read-only change gives: all write bits off, or the owner's (and what the umask
// allows) back on.
uint32_t ReadOnlyMode(uint32_t mode, bool readOnly, uint32_t umask);
// Changes one file; true only when every asked change succeeded. The file is never opened.
bool ApplyPropChange(const std::string& path, const PropChange& change, PropFs& fs);
// Changes every record in order, marking the failed ones; the number of failures.
size_t ApplyPropChanges(std::vector<PropRecord>& records, const PropChange& change, PropFs& fs);
// Undo-list mode: each record's own stored time and mode go back.
size_t RestorePropRecords(std::vector<PropRecord>& records, PropFs& fs);

// ---- the property undo file ----
// Little-endian: the count N, then N entries of: path length L (with its terminating zero), the
// path and a zero, the time (UTC file time, 8 bytes), the mode (4 bytes).
std::filesystem::path PropUndoPath();
bool PropUndoAvailable();
void SetPropUndoAvailable(bool on);
std::string FormatPropUndo(const std::vector<PropRecord>& records);
// Written atomically; true on success, which makes the undo available.
bool WritePropUndo(const std::vector<PropRecord>& records, const std::filesystem::path& file);
// nullopt when the data is damaged (short, L of 0 or beyond a path's length, a path that is not
// absolute or holds a zero).
std::optional<std::vector<PropRecord>> ParsePropUndo(std::string_view data);
enum class PropUndoRead { kOk, kMissing, kDamaged };
// A damaged or unreadable file is deleted and the undo becomes unavailable.
PropUndoRead ReadPropUndo(const std::filesystem::path& file, std::vector<PropRecord>& records);

}  // namespace orv::batch
