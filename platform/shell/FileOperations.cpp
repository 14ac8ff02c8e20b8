#include "platform/shell/FileOperations.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/fs/UniqueFd.h"

namespace plat::shell {

namespace {

std::string ParentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const size_t slash = p.find_last_of('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool Lstat(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

bool Exists(const std::string& path) {
    struct stat st;
    return Lstat(path, st) || errno != ENOENT;
}

std::optional<std::string> RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string out(resolved);
    ::free(resolved);
    return out;
}

// True when `folder` (a target folder) is `source` or lies inside it.
bool IsInsideOf(const std::string& folder, const std::string& source) {
    const auto f = RealPath(folder);
    const auto s = RealPath(source);
    if (!f || !s) return false;
    if (*f == *s) return true;
    const std::string prefix = *s == "/" ? "/" : *s + "/";
    return f->compare(0, prefix.size(), prefix) == 0;
}

// A path cut into its folder and its last name, for the *at calls. `name` points into the path
// itself (NUL-terminated); empty when the path has no plain last name (a trailing slash, ".",
// "..", "/"), which the path-based calls then handle.
struct PathParts {
    std::string_view folder;
    const char* name = nullptr;
};

PathParts SplitPath(const std::string& path) {
    PathParts parts;
    if (path.empty() || path.back() == '/') return parts;
    const size_t slash = path.find_last_of('/');
    const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return parts;
    if (slash == std::string::npos)
        parts.folder = ".";
    else if (slash == 0)
        parts.folder = "/";
    else
        parts.folder = std::string_view(path).substr(0, slash);
    parts.name = name;
    return parts;
}

// The folder of the last item, kept open: the items of one transfer mostly share their source
// folder and their target folder, so each is looked up once instead of once per item.
class FolderHandle {
public:
    // A descriptor of `folder` (valid until the next call), or -1 when it cannot be opened.
    int Open(std::string_view folder) {
        if (!opened_ || folder != path_) {
            opened_ = true;
            path_.assign(folder);
            fd_.reset(::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            struct stat st;
            haveDev_ = fd_ && ::fstat(fd_.get(), &st) == 0;
            dev_ = haveDev_ ? st.st_dev : 0;
        }
        return fd_.get();
    }
    // The device of the folder last opened, when known.
    std::optional<dev_t> Device() const { return haveDev_ ? std::optional<dev_t>(dev_) : std::nullopt; }

private:
    std::string path_;
    UniqueFd fd_;
    dev_t dev_ = 0;
    bool opened_ = false;
    bool haveDev_ = false;
};

// An item reached through open folders: its source folder and name, its target folder and name.
struct ItemAt {
    int fromFd;
    const char* fromName;
    int toFd;
    const char* toName;
    bool counted;      // its bytes are already part of the total
    bool freshTarget;  // the target folder was made by this copy: no name in it can be taken
};

// Shortens `stem` so that stem + tail fits a 255-byte name, cutting at a UTF-8 boundary.
std::string FitName(std::string stem, const std::string& tail) {
    constexpr size_t kMaxName = 255;
    if (stem.size() + tail.size() <= kMaxName) return stem + tail;
    if (tail.size() >= kMaxName) return {};
    size_t keep = kMaxName - tail.size();
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    stem.resize(keep);
    return stem + tail;
}

bool IsDots(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// The names in an open folder ("." and ".." left out). The descriptor stays open.
int ReadNames(int folderFd, std::vector<std::string>& names) {
    const int fd = ::dup(folderFd);
    if (fd < 0) return errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    ::rewinddir(dir);
    while (dirent* e = ::readdir(dir))
        if (!IsDots(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(dir);
    return 0;
}

// Copies, moves and merges trees for one operation; keeps the totals and the cancel state.
//
// A file is copied into an unnamed file of the target folder (O_TMPFILE) that gets its name
// with linkat once its data, mode and times are complete: a failed copy leaves nothing behind,
// and linkat never replaces a name. Where the file system has no unnamed files, and for a
// replace, a hidden temporary name is renamed into place instead.
class Transfer {
public:
    Transfer(bool move, FileOpObserver& observer, const TransferOptions& options)
        : move_(move), observer_(observer), options_(options) {
        procFds_ = ::access("/proc/self/fd", X_OK) == 0;
    }

    void AddToTotal(const std::string& path) {
        struct stat st;
        if (!Lstat(path, st)) return;
        if (S_ISREG(st.st_mode)) total_ += static_cast<uint64_t>(st.st_size);
        if (!S_ISDIR(st.st_mode)) return;
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd) AddFolderToTotal(fd.get());
    }

    // One top-level item, described by `st`. Returns 0 or errno; `arrived` gets the final target
    // path. Given `at`, the item is reached through its open folders (a move renames first).
    int Run(const std::string& source, const struct stat& st, const std::string& target, std::string& arrived,
            const ItemAt* at) {
        if (S_ISDIR(st.st_mode) && IsInsideOf(ParentOf(target), source)) return ELOOP;
        return Item(source, st, target, arrived, true, at);
    }

    bool cancelled() const { return cancelled_; }

private:
    // Sums the sizes of the regular files below an open folder.
    void AddFolderToTotal(int folderFd) {
        std::vector<std::string> names;
        if (ReadNames(folderFd, names) != 0) return;
        for (const std::string& name : names) {
            struct stat st;
            if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(st.st_mode)) {
                total_ += static_cast<uint64_t>(st.st_size);
            } else if (S_ISDIR(st.st_mode)) {
                UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (fd) AddFolderToTotal(fd.get());
            }
        }
    }

    bool CheckCancel() {
        if (!cancelled_ && observer_.Cancelled()) cancelled_ = true;
        return cancelled_;
    }

    // Transfers `source` (described by `st`) to `target`, resolving a collision there.
    int Item(const std::string& source, const struct stat& st, std::string target, std::string& arrived, bool top,
             const ItemAt* at) {
        if (CheckCancel()) return ECANCELED;
        observer_.Progress(done_, total_, source);
        const bool isDir = S_ISDIR(st.st_mode);
        // The common case of a move is one rename that also tells whether the name is taken
        // (EEXIST: ask below) or the target is on another file system (EXDEV: copy below).
        bool crossDevice = false;
        if (move_ && at && top) {
            if (::renameat2(at->fromFd, at->fromName, at->toFd, at->toName, RENAME_NOREPLACE) == 0) {
                arrived = std::move(target);
                return 0;
            }
            if (errno == EXDEV) {
                crossDevice = true;
                if (!at->counted) AddToTotal(source);
            } else if (errno != EEXIST) {
                return errno;
            }
        }
        ItemAt here = at ? *at : ItemAt{};
        std::string newName;  // the target's name after a rename, kept for `here`
        bool replace = false;
        struct stat existing;
        const bool taken = at ? !at->freshTarget && ::fstatat(at->toFd, at->toName, &existing, AT_SYMLINK_NOFOLLOW) == 0
                              : Lstat(target, existing);
        if (taken) {
            const bool sameItem = existing.st_dev == st.st_dev && existing.st_ino == st.st_ino;
            CollisionChoice choice;
            if (sameItem && move_) {
                arrived = target;  // moved onto itself: nothing to do
                return 0;
            }
            if (sameItem && top && options_.renameCopyOntoItself) {
                choice = CollisionChoice::kRename;
            } else {
                choice = observer_.OnCollision({source, target, isDir, S_ISDIR(existing.st_mode)});
            }
            switch (choice) {
            case CollisionChoice::kSkip: return EEXIST;
            case CollisionChoice::kCancel: cancelled_ = true; return ECANCELED;
            case CollisionChoice::kRename: {
                target = FreeNameIn(ParentOf(target), NameOf(target), isDir);
                if (target.empty()) return EEXIST;
                newName = NameOf(target);
                here.toName = newName.c_str();
                break;
            }
            case CollisionChoice::kReplace:
                if (sameItem) return EEXIST;  // a file cannot replace itself
                if (isDir != S_ISDIR(existing.st_mode)) return isDir ? ENOTDIR : EISDIR;
                replace = true;
                break;
            }
        }
        arrived = target;
        if (move_ && !crossDevice) {
            const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
            if (!(replace && isDir) && ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), flags) == 0)
                return 0;
            if (!(replace && isDir) && errno != EXDEV) return errno;
        }
        const ItemAt* where = at ? &here : nullptr;
        if (isDir) return Folder(source, st, target, replace, where);
        return NonFolder(source, st, target, replace, where);
    }

    int Folder(const std::string& source, const struct stat& st, const std::string& target, bool merge,
               const ItemAt* at) {
        if (!merge && (at ? ::mkdirat(at->toFd, at->toName, 0700) : ::mkdir(target.c_str(), 0700)) != 0) return errno;
        constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        UniqueFd from(at ? ::openat(at->fromFd, at->fromName, kOpenFolder) : ::open(source.c_str(), kOpenFolder));
        std::vector<std::string> names;
        const int readError = from ? ReadNames(from.get(), names) : errno;
        if (readError) {
            if (!merge) ::rmdir(target.c_str());
            return readError;
        }
        // The children are reached through the two open folders; without the target's (it is
        // not reachable any more) they go by path.
        constexpr int kOpenTarget = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        UniqueFd to(at ? ::openat(at->toFd, at->toName, kOpenTarget) : ::open(target.c_str(), kOpenTarget));
        int first = 0;
        for (const std::string& name : names) {
            struct stat child;
            if (::fstatat(from.get(), name.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;  // vanished meanwhile
                if (!first) first = errno;
                continue;
            }
            const ItemAt childAt{from.get(), name.c_str(), to.get(), name.c_str(), true, !merge};
            std::string arrived;
            const int err =
                Item(Join(source, name), child, Join(target, name), arrived, false, to ? &childAt : nullptr);
            if (err == ECANCELED) {
                first = ECANCELED;
                break;
            }
            if (err && !first) first = err;
        }
        if (!merge) {
            ::chmod(target.c_str(), st.st_mode & 01777);
            const timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, target.c_str(), times, 0);
        }
        if (move_ && !first) {
            if (::rmdir(source.c_str()) != 0) return errno;
        }
        return first;
    }

    int NonFolder(const std::string& source, const struct stat& st, const std::string& target, bool replace,
                  const ItemAt* at) {
        int err = 0;
        if (S_ISREG(st.st_mode)) {
            err = CopyRegular(source, st, target, replace, at);
        } else if (S_ISLNK(st.st_mode)) {
            err = CopySpecial(source, st, target, replace);
        } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
            err = CopySpecial(source, st, target, replace);
        } else {
            err = ENOTSUP;  // sockets and the like have no copy
        }
        if (err) return err;
        // A move across file systems: the source goes only now that its copy is complete.
        if (move_ && (at ? ::unlinkat(at->fromFd, at->fromName, 0) : ::unlink(source.c_str())) != 0) return errno;
        return 0;
    }

    // Links, FIFOs and device nodes: made under a temporary name, then renamed into place.
    int CopySpecial(const std::string& source, const struct stat& st, const std::string& target, bool replace) {
        const std::string folder = ParentOf(target);
        std::string tmp;
        int err = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            tmp = Join(folder, ".orv-part-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_));
            int rc;
            if (S_ISLNK(st.st_mode)) {
                std::string dest(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
                const ssize_t n = ::readlink(source.c_str(), dest.data(), dest.size());
                if (n < 0) return errno;
                dest.resize(static_cast<size_t>(n));
                rc = ::symlink(dest.c_str(), tmp.c_str());
            } else if (S_ISFIFO(st.st_mode)) {
                rc = ::mkfifo(tmp.c_str(), st.st_mode & 0777);
            } else {
                rc = ::mknod(tmp.c_str(), st.st_mode & (S_IFMT | 0777), st.st_rdev);
            }
            if (rc == 0) break;
            err = errno;
            if (err != EEXIST) return err;
            tmp.clear();
        }
        if (tmp.empty()) return err;
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, tmp.c_str(), times, AT_SYMLINK_NOFOLLOW);
        if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), replace ? 0 : RENAME_NOREPLACE) != 0) {
            err = errno;
            ::unlink(tmp.c_str());
            return err;
        }
        return 0;
    }

    int CopyRegular(const std::string& source, const struct stat& st, const std::string& target, bool replace,
                    const ItemAt* at) {
        // Non-blocking: a FIFO put in the file's place meanwhile must not hang the copy.
        constexpr int kOpenSource = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        UniqueFd in(at ? ::openat(at->fromFd, at->fromName, kOpenSource) : ::open(source.c_str(), kOpenSource));
        if (!in) return errno;
        struct stat now;
        if (::fstat(in.get(), &now) != 0) return errno;
        if (!S_ISREG(now.st_mode)) return EINVAL;
        if (now.st_size > (off_t{1} << 20)) ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        if (!replace && procFds_) {
            const int err = CopyUnnamed(in.get(), st, target, at);
            if (err != EOPNOTSUPP) return err;
        }
        return CopyNamed(in.get(), st, target, replace);
    }

    // Copies into an unnamed file of the target folder, named at the end (never replacing).
    // EOPNOTSUPP when the target file system has no unnamed files.
    int CopyUnnamed(int in, const struct stat& st, const std::string& target, const ItemAt* at) {
        constexpr int kOpenUnnamed = O_TMPFILE | O_WRONLY | O_CLOEXEC;
        UniqueFd folder;
        int folderFd = at ? at->toFd : -1;
        if (!at) {
            folder.reset(::open(ParentOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!folder) return errno;
            folderFd = folder.get();
        }
        UniqueFd out(::openat(folderFd, ".", kOpenUnnamed, st.st_mode & 0777));
        if (!out) return errno == EISDIR || errno == EINVAL || errno == EOPNOTSUPP ? EOPNOTSUPP : errno;
        int err = CopyData(in, out.get());
        if (err) return err;
        if (::fchmod(out.get(), st.st_mode & 01777) != 0) return errno;
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.get(), times);
        const std::string name = at ? std::string(at->toName) : NameOf(target);
        // Named from its descriptor where the kernel lets this process do so, else through /proc.
        if (!flink_ || ::linkat(out.get(), "", folderFd, name.c_str(), AT_EMPTY_PATH) != 0) {
            if (flink_ && errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
            flink_ = false;
            char self[40];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", out.get());
            if (::linkat(AT_FDCWD, self, folderFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
        }
        return out.close() != 0 ? errno : 0;
    }

    // Copies into a hidden temporary name renamed into place once complete.
    int CopyNamed(int in, const struct stat& st, const std::string& target, bool replace) {
        std::string tmp = Join(ParentOf(target), ".orv-part-XXXXXX");
        UniqueFd out(::mkostemp(tmp.data(), O_CLOEXEC));
        if (!out) return errno;
        int err = CopyData(in, out.get());
        if (!err) {
            if (::fchmod(out.get(), st.st_mode & 01777) != 0) err = errno;
            const timespec times[2] = {st.st_atim, st.st_mtim};
            ::futimens(out.get(), times);
        }
        if (out.close() != 0 && !err) err = errno;
        if (!err && ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), replace ? 0 : RENAME_NOREPLACE) != 0)
            err = errno;
        if (err) ::unlink(tmp.c_str());
        return err;
    }

    int CopyData(int in, int out) {
        constexpr size_t kChunk = size_t{16} << 20;
        bool useRange = true;
        std::vector<char> buffer;
        for (;;) {
            if (CheckCancel()) return ECANCELED;
            ssize_t n = -1;
            if (useRange) {
                n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
                if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                    useRange = false;
                    continue;
                }
                if (n < 0) return errno;
            } else {
                if (buffer.empty()) buffer.resize(size_t{1} << 20);
                n = ::read(in, buffer.data(), buffer.size());
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return errno;
                }
                for (ssize_t off = 0; off < n;) {
                    const ssize_t w = ::write(out, buffer.data() + off, static_cast<size_t>(n - off));
                    if (w < 0) {
                        if (errno == EINTR) continue;
                        return errno;
                    }
                    off += w;
                }
            }
            if (n == 0) return 0;
            done_ += static_cast<uint64_t>(n);
            observer_.Progress(done_, total_, {});
        }
    }

    bool move_;
    FileOpObserver& observer_;
    TransferOptions options_;
    bool procFds_ = false;  // linkat can name an unnamed file through /proc/self/fd
    bool flink_ = true;     // linkat can name it from its descriptor (AT_EMPTY_PATH), until refused once
    uint64_t total_ = 0;
    uint64_t done_ = 0;
    uint64_t counter_ = 0;
    bool cancelled_ = false;
};

// Deletes `name` in the folder `parentFd`, never following links nor leaving the device `dev`.
int DeleteAt(int parentFd, const char* name, dev_t dev, FileOpObserver& observer) {
    if (observer.Cancelled()) return ECANCELED;
    struct stat st;
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parentFd, name, 0) == 0 ? 0 : errno;
    if (st.st_dev != dev) return EXDEV;  // a mount point: what lies below belongs elsewhere
    struct statx stx;
    if (::statx(parentFd, name, AT_SYMLINK_NOFOLLOW, 0, &stx) == 0 &&
        (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return EXDEV;  // a bind mount of the same file system
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    std::vector<std::string> names;
    int first = ReadNames(fd, names);
    for (const std::string& child : names) {
        const int err = DeleteAt(fd, child.c_str(), dev, observer);
        if (err == ECANCELED) {
            first = err;
            break;
        }
        if (err && !first) first = err;
    }
    ::close(fd);
    if (first) return first;
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

int TrashOne(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const gboolean ok = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (ok) return 0;
    int err = EIO;
    if (error && error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_NOT_FOUND: err = ENOENT; break;
        case G_IO_ERROR_NOT_SUPPORTED: err = ENOTSUP; break;
        case G_IO_ERROR_PERMISSION_DENIED: err = EACCES; break;
        default: break;
        }
    }
    if (error) g_error_free(error);
    return err;
}

// An entry deleted from a trash folder's files/ takes its record in info/ with it: the trash
// lists no entry whose file is gone.
void ForgetTrashInfo(const std::string& path) {
    const std::string files = ParentOf(path);
    if (NameOf(files) != "files") return;
    // The freedesktop trash folders: "<data home>/Trash", "<top>/.Trash-<uid>", "<top>/.Trash/<uid>".
    const std::string trash = ParentOf(files);
    const std::string trashName = NameOf(trash), uid = std::to_string(::getuid());
    if (trashName != "Trash" && trashName != ".Trash-" + uid &&
        !(trashName == uid && NameOf(ParentOf(trash)) == ".Trash"))
        return;
    const std::string info = Join(Join(trash, "info"), NameOf(path) + ".trashinfo");
    struct stat st;
    if (!Lstat(info, st) || !S_ISREG(st.st_mode)) return;
    ::unlink(info.c_str());
}

}  // namespace

bool FileOpResult::Succeeded() const {
    return !cancelled && std::all_of(items.begin(), items.end(), [](const FileOpItem& i) { return i.done; });
}

int FileOpResult::FirstError() const {
    for (const FileOpItem& i : items)
        if (i.error) return i.error;
    return 0;
}

FileOpResult TransferPairs(bool move, const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                           FileOpObserver& observer, const TransferOptions& options) {
    FileOpResult result;
    Transfer transfer(move, observer, options);
    const size_t n = std::min(sources.size(), targets.size());
    result.items.reserve(n);
    FolderHandle fromFolder, toFolder;
    // A rename moves no bytes; only copies (and moves that turn into copies) count them. Items of
    // a folder on the target's device are taken to rename; one that turns out to need a copy after
    // all (a mount in between) is counted when its copy starts.
    std::vector<bool> counted(n, !move);
    for (size_t i = 0; i < n; ++i) {
        if (move) {
            const PathParts from = SplitPath(sources[i]), to = SplitPath(targets[i]);
            if (from.name && to.name && fromFolder.Open(from.folder) >= 0 && toFolder.Open(to.folder) >= 0 &&
                fromFolder.Device() && fromFolder.Device() == toFolder.Device())
                continue;
            struct stat st, dest;
            if (!Lstat(sources[i], st) || ::stat(ParentOf(targets[i]).c_str(), &dest) != 0 || st.st_dev == dest.st_dev)
                continue;
        }
        transfer.AddToTotal(sources[i]);
        counted[i] = true;
    }
    for (size_t i = 0; i < n; ++i) {
        FileOpItem item{sources[i], {}, 0, false};
        if (transfer.cancelled() || observer.Cancelled()) {
            result.cancelled = true;
            item.error = ECANCELED;
            result.items.push_back(std::move(item));
            continue;
        }
        // Reached through the open folders where the paths allow it: one lookup of the name
        // instead of a walk of the whole path for each call.
        std::optional<ItemAt> at;
        const PathParts from = SplitPath(sources[i]), to = SplitPath(targets[i]);
        if (from.name && to.name) {
            const int fromFd = fromFolder.Open(from.folder);
            const int toFd = toFolder.Open(to.folder);
            if (fromFd >= 0 && toFd >= 0) at = ItemAt{fromFd, from.name, toFd, to.name, counted[i], false};
        }
        struct stat st;
        const bool found =
            at ? ::fstatat(at->fromFd, at->fromName, &st, AT_SYMLINK_NOFOLLOW) == 0 : Lstat(sources[i], st);
        const int statError = found ? 0 : errno;
        const bool isFolder = found && S_ISDIR(st.st_mode);
        std::string arrived;
        item.error = found ? transfer.Run(sources[i], st, targets[i], arrived, at ? &*at : nullptr) : statError;
        item.done = item.error == 0;
        if (item.done) {
            observer.ItemDone(move ? FileOpKind::kMove : FileOpKind::kCopy, sources[i], arrived, isFolder);
            item.target = std::move(arrived);
        }
        if (item.error == ECANCELED) result.cancelled = true;
        result.items.push_back(std::move(item));
    }
    if (transfer.cancelled()) result.cancelled = true;
    return result;
}

namespace {
std::vector<std::string> TargetsIn(const std::vector<std::string>& sources, const std::string& folder) {
    std::vector<std::string> targets;
    targets.reserve(sources.size());
    for (const std::string& s : sources) targets.push_back(Join(folder, NameOf(s)));
    return targets;
}
}  // namespace

namespace {
bool AnyLocation(const std::vector<std::string>& sources, const std::string& targetFolder) {
    return IsLocationUri(targetFolder) ||
           std::any_of(sources.begin(), sources.end(), [](const std::string& s) { return IsLocationUri(s); });
}
}  // namespace

FileOpResult CopyItems(const std::vector<std::string>& sources, const std::string& targetFolder,
                       FileOpObserver& observer, const TransferOptions& options) {
    if (AnyLocation(sources, targetFolder)) return TransferLocations(false, sources, targetFolder, observer);
    return TransferPairs(false, sources, TargetsIn(sources, targetFolder), observer, options);
}

FileOpResult MoveItems(const std::vector<std::string>& sources, const std::string& targetFolder,
                       FileOpObserver& observer) {
    if (AnyLocation(sources, targetFolder)) return TransferLocations(true, sources, targetFolder, observer);
    return TransferPairs(true, sources, TargetsIn(sources, targetFolder), observer);
}

FileOpResult TrashItems(const std::vector<std::string>& paths, FileOpObserver& observer) {
    FileOpResult result;
    for (size_t i = 0; i < paths.size(); ++i) {
        FileOpItem item{paths[i], {}, 0, false};
        if (observer.Cancelled()) {
            result.cancelled = true;
            item.error = ECANCELED;
        } else {
            observer.Progress(i, paths.size(), paths[i]);
            struct stat st;
            const bool isFolder = Lstat(paths[i], st) && S_ISDIR(st.st_mode);
            item.error = IsLocationUri(paths[i]) ? TrashLocation(paths[i]) : TrashOne(paths[i]);
            item.done = item.error == 0;
            if (item.done) observer.ItemDone(FileOpKind::kTrash, paths[i], {}, isFolder);
        }
        result.items.push_back(std::move(item));
    }
    return result;
}

FileOpResult DeleteItems(const std::vector<std::string>& paths, FileOpObserver& observer) {
    FileOpResult result;
    for (size_t i = 0; i < paths.size(); ++i) {
        FileOpItem item{paths[i], {}, 0, false};
        const std::string name = NameOf(paths[i]);
        struct stat st;
        if (observer.Cancelled()) {
            result.cancelled = true;
            item.error = ECANCELED;
        } else if (IsLocationUri(paths[i])) {
            observer.Progress(i, paths.size(), paths[i]);
            item.error = DeleteLocation(paths[i], observer);
            item.done = item.error == 0;
            if (item.done) observer.ItemDone(FileOpKind::kDelete, paths[i], {}, false);
            if (item.error == ECANCELED) result.cancelled = true;
        } else if (name.empty() || name == "/" || name == "." || name == "..") {
            item.error = EINVAL;
        } else if (!Lstat(paths[i], st)) {
            item.error = errno;
        } else {
            observer.Progress(i, paths.size(), paths[i]);
            plat::UniqueFd parent(::open(ParentOf(paths[i]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            item.error = parent ? DeleteAt(parent.get(), name.c_str(), st.st_dev, observer) : errno;
            item.done = item.error == 0;
            if (item.done) ForgetTrashInfo(paths[i]);
            if (item.done) observer.ItemDone(FileOpKind::kDelete, paths[i], {}, S_ISDIR(st.st_mode));
            if (item.error == ECANCELED) result.cancelled = true;
        }
        result.items.push_back(std::move(item));
    }
    return result;
}

bool IsValidEntryName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

int RenameEntry(const std::string& path, std::string_view newName, std::string* newPath) {
    if (!IsValidEntryName(newName)) return EINVAL;
    if (IsLocationUri(path)) return RenameLocation(path, newName, newPath);
    const std::string oldName = NameOf(path);
    if (!IsValidEntryName(oldName)) return EINVAL;
    const std::string folder = ParentOf(path);
    const std::string target = Join(folder, std::string(newName));
    if (newPath) *newPath = target;
    if (oldName == newName) return 0;
    plat::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return errno;
    if (::renameat2(dir.get(), oldName.c_str(), dir.get(), std::string(newName).c_str(), RENAME_NOREPLACE) != 0)
        return errno;
    return 0;
}

int ForceDeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

std::string FreeNameIn(const std::string& folder, const std::string& name, bool isFolder) {
    if (!Exists(Join(folder, name))) return Join(folder, name);
    std::string stem = name, ext;
    const size_t dot = name.find_last_of('.');
    if (!isFolder && dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    for (int n = 2; n < 10000; ++n) {
        const std::string candidate = FitName(stem, " (" + std::to_string(n) + ")" + ext);
        if (candidate.empty()) return {};
        if (!Exists(Join(folder, candidate))) return Join(folder, candidate);
    }
    return {};
}

int CreateShortcut(const std::string& linkPath, const std::string& target) {
    if (target.empty()) return EINVAL;
    return ::symlink(target.c_str(), linkPath.c_str()) == 0 ? 0 : errno;
}

int CreateShortcutInFolder(const std::string& folder, const std::string& target, std::string* linkPath) {
    std::string name = NameOf(target);
    if (name.empty() || name == "/") name = target == "/" ? "Root" : target;
    name = FitName("Link to " + name, {});
    if (name.empty()) return ENAMETOOLONG;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // A link never replaces: when the free name is taken meanwhile, look again.
        const std::string path = FreeNameIn(folder, name, false);
        if (path.empty()) return EEXIST;
        const int err = CreateShortcut(path, target);
        if (err != EEXIST) {
            if (!err && linkPath) *linkPath = path;
            return err;
        }
    }
    return EEXIST;
}

std::string ResolveShortcut(const std::string& path) {
    std::string dest(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), dest.data(), dest.size());
    if (n < 0) return {};
    dest.resize(static_cast<size_t>(n));
    return dest;
}

bool IsShortcut(const std::string& path) {
    struct stat st;
    if (!Lstat(path, st)) return false;
    if (S_ISLNK(st.st_mode)) return true;
    if (!S_ISREG(st.st_mode) || st.st_size > 65536) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string text(static_cast<size_t>(st.st_size), '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    // The [Desktop Entry] group's Type key decides; other groups may follow it.
    const size_t group = text.find("[Desktop Entry]");
    if (group == std::string::npos) return false;
    size_t pos = text.find('\n', group);
    while (pos != std::string::npos) {
        const size_t start = pos + 1;
        pos = text.find('\n', start);
        const std::string line = text.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
        if (!line.empty() && line[0] == '[') break;
        if (line.rfind("Type", 0) == 0) {
            size_t i = 4;
            while (i < line.size() && line[i] == ' ') ++i;
            if (i >= line.size() || line[i] != '=') continue;
            ++i;
            while (i < line.size() && line[i] == ' ') ++i;
            std::string value = line.substr(i);
            while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
            return value == "Link";
        }
    }
    return false;
}

}  // namespace plat::shell
