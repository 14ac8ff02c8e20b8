#include "archives/EntryOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>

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

size_t RemoveStaleExtractionTemporaries(const fs::path& base, std::chrono::seconds age) {
    size_t removed = 0;
    const std::string suffix = kExtractTempSuffix;
    const std::time_t cutoff = std::time(nullptr) - std::time_t(age.count());
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        struct stat st {};
        if (folder.filename().string().rfind("Orvix-", 0) != 0 || ::lstat(folder.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        std::error_code walk;
        for (fs::recursive_directory_iterator f(folder, fs::directory_options::skip_permission_denied, walk), fend;
             !walk && f != fend; f.increment(walk)) {
            const std::string name = f->path().filename().string();
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            struct stat fst {};
            if (::lstat(f->path().c_str(), &fst) == 0 && S_ISREG(fst.st_mode) && fst.st_mtime < cutoff &&
                ::unlink(f->path().c_str()) == 0)
                ++removed;
        }
    }
    return removed;
}

}  // namespace orv::archives
