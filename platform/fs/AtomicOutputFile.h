// Replacing a file's content so that readers see the old file or the new one, never a part.
//
// Open() creates an exclusive temporary file in the folder of the file really written (a symlink
// is followed: the link stays and what it points to is replaced); Write() streams into it;
// Commit() flushes it to disk, gives it the old file's mode and owner (a new file gets the given
// mode less the umask), renames it over the target and flushes the folder. Until Commit()
// succeeds the target is untouched; Abort(), a failed Commit() and the destructor remove the
// temporary file (unless keepTempOnFailedRename asks to keep a complete one).
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/fs/UniqueFd.h"

namespace plat {

struct AtomicOutputOptions {
    // Permission bits of a file that does not exist yet (the umask is taken off).
    unsigned newMode = 0644;
    // The temporary's name is prefix + 8 random hex digits + suffix. An empty prefix means
    // "." + the target's name + ".".
    std::string tempPrefix;
    std::string tempSuffix;
    // When the final rename fails the complete temporary file stays (TempPath() names it).
    bool keepTempOnFailedRename = false;
    // A file that replaces an existing one is always flushed to disk before the rename, so a
    // crash leaves the old content or the new, never an empty file. Bulk writers of new files
    // (an archive extracted into fresh names) may skip the flushes there: a crash then loses
    // only files that did not exist before, and thousands of small files are not each
    // waited for.
    bool syncNewFiles = true;
    // A file that replaces an existing one keeps the old file's permission bits; writers whose
    // output brings its own bits (an extracted entry) set this to false, and the replacement then
    // gets newMode less the umask as a new file does.
    bool keepReplacedMode = true;
    // A symlink at the target is followed (the link stays, what it points to is replaced).
    // Writers that refuse links themselves (an extracted entry) turn this off and save the walk.
    bool followTargetLink = true;
    // The temporary may be an unnamed file in the target's folder (O_TMPFILE), given its name
    // only by Commit: nothing is left behind when the process dies, and a new file costs one
    // name instead of a name and a rename. Folders that cannot hold unnamed files get a named
    // temporary as usual. Not with keepTempOnFailedRename (an unnamed file cannot be kept).
    bool unnamedTemp = false;
};

class AtomicOutputFile {
public:
    AtomicOutputFile() = default;
    ~AtomicOutputFile();
    AtomicOutputFile(AtomicOutputFile&& other) noexcept;
    AtomicOutputFile& operator=(AtomicOutputFile&& other) noexcept;
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Creates the temporary file. False (Error() says why) when it cannot be made.
    bool Open(const std::filesystem::path& target, const AtomicOutputOptions& options = {});
    // Appends bytes. A failed or short write is an error; after one, Write and Commit fail.
    bool Write(std::span<const std::byte> bytes);
    bool Write(std::string_view bytes);
    // Makes the written bytes the target's content. False (Error() says why) on any failure;
    // the target is then unchanged.
    bool Commit();
    // Drops the temporary file; the target stays as it was. Safe to call at any time.
    void Abort();

    bool IsOpen() const { return fd_.valid(); }
    // The temporary's descriptor, for writers that need a FILE* (dup it) or a library callback.
    // Do not close it; -1 when not open.
    int Fd() const { return fd_.get(); }
    // The file that Commit() replaces (the target with its symlinks followed).
    const std::filesystem::path& ResolvedTarget() const { return real_; }
    // The temporary file; after a failed rename with keepTempOnFailedRename, the kept file.
    // Empty while the temporary is an unnamed file.
    std::filesystem::path TempPath() const { return temp_.empty() ? kept_ : temp_; }
    // errno-style text of the last failure ("cannot write /x/y: No space left on device").
    const std::string& Error() const { return error_; }
    // errno of the last failure, 0 when none.
    int ErrorNumber() const { return errno_; }

private:
    bool Fail(const std::string& what, int err);
    std::filesystem::path RandomTempName(const std::filesystem::path& dir) const;
    bool OpenNamedTemp(const std::filesystem::path& dir);
    bool CommitUnnamed(const std::string& what);
    bool LinkUnnamedAs(const std::filesystem::path& name);

    UniqueFd fd_;
    std::filesystem::path target_;
    std::filesystem::path real_;
    std::filesystem::path temp_;
    std::filesystem::path kept_;
    bool unnamed_ = false;
    AtomicOutputOptions options_;
    std::string error_;
    int errno_ = 0;
};

// The file a write to `target` really changes: symlinks are followed (at most 40 hops).
std::filesystem::path ResolveWriteTarget(const std::filesystem::path& target);

// The process's umask, read afresh without changing it (/proc/self/status; 022 when
// unreadable). The value read is also what UmaskForNewFiles() answers from then on.
unsigned CurrentUmask();
// The umask new files are given: read once, as the program never changes its umask (reading
// it costs a walk of the process's status, too much for each of many thousand files).
unsigned UmaskForNewFiles();

}  // namespace plat
