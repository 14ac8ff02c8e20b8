#include "archives/EntryOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <span>
#include <string_view>
#include <vector>

#include "common/TempFolder.h"
#include "platform/fs/UniqueFd.h"

namespace fs = std::filesystem;

namespace orv::archives {

bool EntryOutput::Open(const fs::path& target, mode_t mode, std::string* error) {
    mode_ = mode & 0777;
    written_ = 0;
    target_ = target;
    plat::AtomicOutputOptions options;
    options.newMode = mode_;
    options.tempSuffix = kExtractTempSuffix;
    options.syncNewFiles = false;      // an existing file that the user agreed to replace is still flushed
    options.keepReplacedMode = false;  // the entry's own bits, not the replaced file's
    options.followTargetLink = false;  // Finish refuses anything but a plain file at the target
    options.unnamedTemp = true;
    if (file_.Open(target, options)) return true;
    if (error) *error = file_.Error();
    return false;
}

bool EntryOutput::Write(const void* data, size_t size) {
    if (!file_.Write(std::span<const std::byte>(static_cast<const std::byte*>(data), size))) return false;
    written_ += size;
    return true;
}

bool EntryOutput::Commit(std::optional<std::time_t> atime, std::optional<std::time_t> mtime, std::string* error) {
    if (!file_.IsOpen()) return false;
    if (atime || mtime) {
        struct timespec ts[2];
        ts[0].tv_sec = atime ? *atime : 0;
        ts[0].tv_nsec = atime ? 0 : UTIME_OMIT;
        ts[1].tv_sec = mtime ? *mtime : 0;
        ts[1].tv_nsec = mtime ? 0 : UTIME_OMIT;
        ::futimens(file_.Fd(), ts);
    }
    if (!file_.Commit()) {
        if (error) *error = file_.Error();
        return false;
    }
    return true;
}

bool EntryOutput::Finish(ExtractBudget& budget, const std::string& entryName, std::optional<std::time_t> atime,
                         std::optional<std::time_t> mtime, std::string* error) {
    std::string why;
    switch (CheckExistingTarget(target_, entryName, budget, &why)) {
    case TargetState::Write: break;
    case TargetState::Keep: Abort(); return true;
    case TargetState::Refuse:
        Abort();
        if (error) *error = why;
        return false;
    }
    if (Commit(atime, mtime, &why)) return true;
    if (error) *error = entryName + ": cannot write the output: " + why;
    return false;
}

namespace {

constexpr std::string_view kFolderPrefix = "Orvix-";
constexpr std::string_view kGonePrefix = "Orvix-gone-";

// A folder of this user, not a link.
bool IsOwnFolder(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Whether the process that made the folder is gone: its lock file is there and nobody holds
// it. A folder without one is being made right now (or came from an older build): not ours to
// judge. The folder is then renamed out of the way under the lock, so that two starts never
// both take it and a stopped removal is finished by a later start.
bool ClaimGoneFolder(const fs::path& folder, fs::path& claimed) {
    plat::UniqueFd lock(::open((folder / kTempFolderLockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return false;
    const std::string name = folder.filename().string();
    claimed = folder.parent_path() / (std::string(kGonePrefix) + name.substr(kFolderPrefix.size()));
    return ::rename(folder.c_str(), claimed.c_str()) == 0;
}

}  // namespace

size_t RemoveOrphanedTempFolders(const fs::path& base, const std::atomic<bool>* stop) {
    size_t removed = 0;
    std::vector<fs::path> gone;
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        const std::string name = folder.filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0 || !IsOwnFolder(folder)) continue;
        fs::path claimed;
        if (name.rfind(kGonePrefix, 0) == 0)
            gone.push_back(folder);  // a removal a stopped start left half done
        else if (ClaimGoneFolder(folder, claimed))
            gone.push_back(claimed);
    }
    for (const fs::path& folder : gone) {
        if (stop && stop->load(std::memory_order_relaxed)) break;
        if (RemoveTreeNoFollow(folder, stop) == 0) ++removed;
    }
    return removed;
}

}  // namespace orv::archives
