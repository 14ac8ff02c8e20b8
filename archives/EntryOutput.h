// The output file of one extracted entry, over the project's atomic output file: the entry is
// written to an exclusive temporary in its target's folder and named only when complete, so a
// failed or cancelled extraction leaves what was there before. Where the file system allows,
// the temporary is an unnamed file (a killed extraction leaves nothing); otherwise, and while a
// replaced file is renamed over, it is named ".<name>.<random>.orvpart", so that a later start
// can find what a killed extraction left (RemoveOrphanedTempFolders).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "archives/ExtractLimits.h"
#include "platform/fs/AtomicOutputFile.h"

namespace orv::archives {

inline constexpr const char* kExtractTempSuffix = ".orvpart";

class EntryOutput {
public:
    // Creates the temporary file. `mode` holds the entry's permission bits (setuid, setgid and
    // sticky are dropped; the umask applies).
    bool Open(const std::filesystem::path& target, mode_t mode = 0644, std::string* error = nullptr);
    bool Write(const void* data, size_t size);
    // Sets the times when given (access, modification), renames over the target and gives it
    // the entry's permission bits (an existing file's bits do not carry over).
    bool Commit(std::optional<std::time_t> atime = std::nullopt, std::optional<std::time_t> mtime = std::nullopt,
                std::string* error = nullptr);
    // The end of an entry: when a file is already at the target the budget's replace question
    // is asked, and the existing file either is replaced (Commit) or stays (the temporary goes).
    // True when the target holds the entry or the kept file; false with the reason, naming the
    // entry, when the question cancelled, something not a file is in the way, or the write failed.
    bool Finish(ExtractBudget& budget, const std::string& entryName, std::optional<std::time_t> atime,
                std::optional<std::time_t> mtime, std::string* error);
    void Abort() { file_.Abort(); }
    // The temporary file's descriptor (for seeking past holes); -1 when not open.
    int Fd() const { return file_.Fd(); }
    uint64_t BytesWritten() const { return written_; }

private:
    plat::AtomicOutputFile file_;
    std::filesystem::path target_;
    mode_t mode_ = 0644;
    uint64_t written_ = 0;
};

// Removes the private temporary folders ("Orvix-*" under `base`, one per process) that processes
// of this user left when they were killed: only a folder whose lock nobody holds is taken, and
// it goes whole (with any extraction temporaries in it), symlinks never followed. A running
// process's folder is never opened. A set `stop` ends the work early; a later call finishes
// what was claimed. Returns how many folders were removed.
size_t RemoveOrphanedTempFolders(const std::filesystem::path& base, const std::atomic<bool>* stop = nullptr);

}  // namespace orv::archives
