#include "platform/fs/AtomicOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <random>

namespace fs = std::filesystem;

namespace plat {

fs::path ResolveWriteTarget(const fs::path& target) {
    std::error_code ec;
    fs::path p = target;
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        fs::path next = fs::read_symlink(p, ec);
        if (ec) break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

namespace {
std::atomic<int> g_umaskForNewFiles{-1};
}

unsigned CurrentUmask() {
    // umask() itself cannot read without writing, and a write races with every thread that
    // creates a file meanwhile; the kernel reports the value in the status file.
    unsigned mask = 022;
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned v = 0;
            if (std::sscanf(line, "Umask: %o", &v) == 1) {
                mask = v & 0777;
                break;
            }
        }
        std::fclose(f);
    }
    g_umaskForNewFiles.store(static_cast<int>(mask), std::memory_order_relaxed);
    return mask;
}

unsigned UmaskForNewFiles() {
    int known = g_umaskForNewFiles.load(std::memory_order_relaxed);
    return known >= 0 ? static_cast<unsigned>(known) : CurrentUmask();
}

AtomicOutputFile::~AtomicOutputFile() { Abort(); }

AtomicOutputFile::AtomicOutputFile(AtomicOutputFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      target_(std::move(other.target_)),
      real_(std::move(other.real_)),
      temp_(std::move(other.temp_)),
      kept_(std::move(other.kept_)),
      unnamed_(other.unnamed_),
      options_(std::move(other.options_)),
      error_(std::move(other.error_)),
      errno_(other.errno_) {
    other.temp_.clear();
}

AtomicOutputFile& AtomicOutputFile::operator=(AtomicOutputFile&& other) noexcept {
    if (this != &other) {
        Abort();
        fd_ = std::move(other.fd_);
        target_ = std::move(other.target_);
        real_ = std::move(other.real_);
        temp_ = std::move(other.temp_);
        kept_ = std::move(other.kept_);
        unnamed_ = other.unnamed_;
        options_ = std::move(other.options_);
        error_ = std::move(other.error_);
        errno_ = other.errno_;
        other.temp_.clear();
    }
    return *this;
}

bool AtomicOutputFile::Fail(const std::string& what, int err) {
    errno_ = err;
    error_ = what + ": " + std::strerror(err);
    return false;
}

namespace {

// Whether a descriptor's file can be named through /proc (linkat of an unnamed file needs it
// unless the process may link by descriptor, which asks for a capability).
bool ProcFdUsable() {
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

}  // namespace

bool AtomicOutputFile::Open(const fs::path& target, const AtomicOutputOptions& options) {
    Abort();
    error_.clear();
    errno_ = 0;
    options_ = options;
    kept_.clear();
    unnamed_ = false;
    target_ = target;
    real_ = options.followTargetLink ? ResolveWriteTarget(target) : target;
    fs::path dir = real_.parent_path();
    if (options.unnamedTemp && !options.keepTempOnFailedRename && ProcFdUsable()) {
        // 0600 until Commit gives the final mode: nobody else reads a half-written file.
        int fd = ::open(dir.empty() ? "." : dir.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_.reset(fd);
            unnamed_ = true;
            return true;
        }
        // Not supported here (or the folder is missing, which the named path reports).
    }
    return OpenNamedTemp(dir);
}

fs::path AtomicOutputFile::RandomTempName(const fs::path& dir) const {
    const std::string prefix =
        options_.tempPrefix.empty() ? "." + real_.filename().string() + "." : options_.tempPrefix;
    // Seeded once per thread: a random device per file costs more than the file itself when an
    // archive of many small entries is extracted.
    thread_local std::mt19937 gen{std::random_device{}()};
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(gen()));
    return dir / (prefix + hex + options_.tempSuffix);
}

bool AtomicOutputFile::OpenNamedTemp(const fs::path& dir) {
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        fs::path name = RandomTempName(dir);
        // 0600 until Commit gives the final mode: nobody else reads a half-written file.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            fd_.reset(fd);
            temp_ = std::move(name);
            return true;
        }
        err = errno;
    }
    return Fail("cannot create a temporary file in " + (dir.empty() ? std::string(".") : dir.string()), err);
}

bool AtomicOutputFile::Write(std::span<const std::byte> bytes) {
    if (!fd_.valid()) return errno_ ? false : Fail("cannot write " + target_.string(), EBADF);
    const auto* p = reinterpret_cast<const char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd_.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || static_cast<size_t>(n) != left) {
            // A short write is the disk running full: the rest would not fit either.
            int err = n < 0 ? errno : ENOSPC;
            Abort();
            return Fail("cannot write " + target_.string(), err);
        }
        p += n;
        left = 0;
    }
    return true;
}

bool AtomicOutputFile::Write(std::string_view bytes) {
    return Write(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
}

bool AtomicOutputFile::Commit() {
    if (!fd_.valid()) return errno_ ? false : Fail("cannot write " + target_.string(), EBADF);
    const std::string what = "cannot write " + target_.string();
    if (unnamed_) return CommitUnnamed(what);
    struct stat old {};
    const bool replacing = ::stat(real_.c_str(), &old) == 0;
    const bool sync = replacing || options_.syncNewFiles;
    if (replacing) {
        // Keep the owner where we may (root, or a group we belong to); otherwise the file
        // becomes ours, as any save by a user does.
        if (::fchown(fd_.get(), old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd_.get(), static_cast<uid_t>(-1), old.st_gid);
    }
    const mode_t mode = replacing && options_.keepReplacedMode
                            ? old.st_mode & 07777
                            : static_cast<mode_t>(options_.newMode & ~UmaskForNewFiles() & 07777);
    // After fchown: a change of owner clears the set-id bits.
    if (::fchmod(fd_.get(), mode) != 0) {
        int err = errno;
        Abort();
        return Fail(what, err);
    }
    if ((sync && ::fsync(fd_.get()) != 0) || fd_.close() != 0) {
        int err = errno;
        Abort();
        return Fail(what, err);
    }
    if (::rename(temp_.c_str(), real_.c_str()) != 0) {
        int err = errno;
        if (options_.keepTempOnFailedRename) {
            kept_ = std::move(temp_);
            temp_.clear();
            return Fail(what, err);
        }
        Abort();
        return Fail(what, err);
    }
    temp_.clear();
    if (!sync) return true;
    // Make the rename itself durable.
    fs::path dir = real_.parent_path();
    UniqueFd dfd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd) ::fsync(dfd.get());
    return true;
}

bool AtomicOutputFile::LinkUnnamedAs(const fs::path& name) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_.get());
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool AtomicOutputFile::CommitUnnamed(const std::string& what) {
    // A new file: give it its bits and its name in one step; the name is taken only when free,
    // so nothing that appeared meanwhile is replaced without the checks below.
    const mode_t newMode = static_cast<mode_t>(options_.newMode & ~UmaskForNewFiles() & 07777);
    if (!options_.syncNewFiles) {
        if (::fchmod(fd_.get(), newMode) != 0) {
            int err = errno;
            Abort();
            return Fail(what, err);
        }
        if (LinkUnnamedAs(real_)) {
            if (fd_.close() != 0) {
                int err = errno;
                ::unlink(real_.c_str());
                return Fail(what, err);
            }
            return true;
        }
        if (errno != EEXIST) {
            int err = errno;
            Abort();
            return Fail(what, err);
        }
    }
    // Something is at the target (or every file is to be flushed): as with a named temporary,
    // flush, take the old file's owner and bits, name the file beside the target and rename it.
    struct stat old {};
    const bool replacing =
        (options_.followTargetLink ? ::stat(real_.c_str(), &old) : ::lstat(real_.c_str(), &old)) == 0;
    if (replacing && ::fchown(fd_.get(), old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd_.get(), static_cast<uid_t>(-1), old.st_gid);
    const mode_t mode = replacing && options_.keepReplacedMode ? old.st_mode & 07777 : newMode;
    if (::fchmod(fd_.get(), mode) != 0 || ::fsync(fd_.get()) != 0) {
        int err = errno;
        Abort();
        return Fail(what, err);
    }
    const fs::path dir = real_.parent_path();
    int err = EEXIST;
    fs::path name;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        name = RandomTempName(dir);
        err = LinkUnnamedAs(name) ? 0 : errno;
    }
    if (err != 0) {
        Abort();
        return Fail(what, err);
    }
    unnamed_ = false;
    temp_ = name;
    if (fd_.close() != 0) {
        err = errno;
        Abort();
        return Fail(what, err);
    }
    if (::rename(temp_.c_str(), real_.c_str()) != 0) {
        err = errno;
        Abort();
        return Fail(what, err);
    }
    temp_.clear();
    UniqueFd dfd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd) ::fsync(dfd.get());
    return true;
}

void AtomicOutputFile::Abort() {
    fd_.reset();
    unnamed_ = false;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace plat
