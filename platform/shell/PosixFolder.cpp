/*
 * Presents a directory of the local file system as a shell folder. Enumerate reads raw directory
 * blocks, turns each entry into an item for the sink, and lets a helper thread read ahead when the
 * folder exceeds one block. GetAttributes, GetData and BindToObject turn a relative id into a path
 * with ChildPath and ask the file system at that moment, so an item that has gone gives 0, false
 * or null. StatChild supplies the same facts to Enumerate and GetData, judging write access by the
 * user and group ids that the constructor read once.
 */
#include "platform/shell/PosixFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/fs/UniqueFd.h"

namespace plat::shell {
namespace {

using Fd = plat::UniqueFd;

// The length test must come first: with a longer tail the subtraction would wrap around and substr
// would throw.
bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// Returns an empty string when the file cannot be read or parsed or has no such key, so callers
// can compare the result without a separate error path.
std::string DesktopEntryType(const std::string& path) {
    GKeyFile* file = g_key_file_new();
    std::string type;
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        if (gchar* value = g_key_file_get_string(file, "Desktop Entry", "Type", nullptr)) {
            type = value;
            g_free(value);
        }
    }
    g_key_file_free(file);
    return type;
}

PosixFolder::PosixFolder(std::string path, ShellId absolute)
    : path_(std::move(path)), absolute_(std::move(absolute)), euid_(::geteuid()) {
    // The effective group is added by hand because getgroups need not include it.
    groups_.push_back(::getegid());
    // A size of 0 only asks for the number of groups. If the second call fails, for instance
    // because the list grew in between, only the effective group is kept.
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> extra(static_cast<size_t>(n));
        const int got = ::getgroups(n, extra.data());
        if (got > 0) groups_.insert(groups_.end(), extra.begin(), extra.begin() + got);
    }
}

// The first class that matches decides alone, as in the kernel's own check: the owner of a file
// with mode 0466 may not write it, although its group and others may. Only mode bits are looked
// at, so access lists and read-only mounts do not show here.
bool PosixFolder::Writable(uid_t owner, gid_t group, uint32_t mode) const {
    if (euid_ == 0) return true;
    if (owner == euid_) return (mode & S_IWUSR) != 0;
    if (std::find(groups_.begin(), groups_.end(), group) != groups_.end()) return (mode & S_IWGRP) != 0;
    return (mode & S_IWOTH) != 0;
}

// Fills out for one entry of an open directory; name must end in NUL. False means that the entry
// itself could not be read, and out is then unchanged.
bool PosixFolder::StatChild(int dirfd, const char* name, ItemData& out) const {
    struct stat st {};
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Must be taken before st is replaced by the target's data, which no longer shows that the
    // entry is a link.
    out.isLink = S_ISLNK(st.st_mode);
    if (out.isLink) {
        // A link shows its target's facts; a dangling link or a loop keeps its own.
        struct stat target {};
        if (::fstatat(dirfd, name, &target, 0) == 0) st = target;
    }
    out.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    out.mtimeSec = st.st_mtim.tv_sec;
    out.mtimeNsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    out.mode = st.st_mode;
    out.device = st.st_dev;
    // Combines the entry's own name with the mode and owner in st, which for a working link are
    // the target's.
    out.fileAttributes = FileAttributesFor(st.st_mode, name, Writable(st.st_uid, st.st_gid, st.st_mode));
    return true;
}

namespace {

constexpr size_t kDirBlockBytes = 64 * 1024;
// A linux_dirent64 with a name of 255 bytes, its NUL and its padding.
constexpr size_t kLongestDirEntry = 280;

// Repeats a read that a signal interrupted. Otherwise it returns the number of bytes, 0 at the end
// of the folder, or a negative value on failure.
long ReadDirBlock(int fd, std::vector<char>& block) {
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, block.data(), block.size());
        if (n >= 0 || errno != EINTR) return n;
    }
}

// A large folder is read ahead: a second thread asks the kernel for the next entries while the
// caller turns the ones already read into items, so the two costs overlap. The blocks are made
// before the thread starts and go round between the two; the thread stops at the end of the
// folder, at a failed read, or when the reader is destroyed (after its current read).
class DirReadAhead {
public:
    struct Block {
        std::vector<char> bytes = std::vector<char>(kDirBlockBytes);
        long length = 0;  // what the read returned: < 0 failed, 0 the end
    };

    explicit DirReadAhead(int fd) : fd_(fd) {
        // All blocks start out free. The queues hold pointers into blocks_, so the object must
        // stay where it was made.
        for (auto& b : blocks_) free_.push_back(&b);
        thread_ = std::thread([this] { Run(); });
    }
    ~DirReadAhead() {
        {
            // The flag is set under the mutex so that the thread cannot miss it between testing
            // its condition and going to sleep.
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        // Waits for the thread, which may still be inside a read, so the descriptor must stay open
        // until this returns.
        thread_.join();
    }
    DirReadAhead(const DirReadAhead&) = delete;
    DirReadAhead& operator=(const DirReadAhead&) = delete;

    // The next block read, in order; waits for it.
    Block& Next() {
        std::unique_lock lock(mutex_);
        // Must not be called again after a block with a length of 0 or less: the thread has ended
        // by then, nothing more would arrive, and this would wait forever.
        changed_.wait(lock, [&] { return !full_.empty(); });
        Block* b = full_.front();
        full_.pop_front();
        return *b;
    }
    // Hands a block taken with Next back for another read.
    void Done(Block& b) {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(&b);
        }
        changed_.notify_all();
    }

private:
    void Run() {
        for (;;) {
            Block* b = nullptr;
            {
                std::unique_lock lock(mutex_);
                // With all blocks full or in use the thread sleeps here, which limits how far it
                // reads ahead.
                changed_.wait(lock, [&] { return quit_ || !free_.empty(); });
                if (quit_) return;
                b = free_.front();
                free_.pop_front();
            }
            // The read runs without the lock. The block is in neither queue at this point, so no
            // other thread touches it, and the caller can take finished blocks meanwhile.
            b->length = ReadDirBlock(fd_, b->bytes);
            {
                std::lock_guard lock(mutex_);
                // The end and a failed read are queued as well, since the caller learns of them
                // only through the block's length.
                full_.push_back(b);
            }
            changed_.notify_all();
            if (b->length <= 0) return;
        }
    }

    // Borrowed: the creator closes it, after this object is gone.
    int fd_;
    std::array<Block, 4> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // These queues and quit_ are shared by both threads and are touched only under mutex_.
    std::deque<Block*> free_, full_;
    bool quit_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

EnumResult PosixFolder::Enumerate(const EnumFlags& flags, std::stop_token stop,
                                  const std::function<bool(EnumEntry&&)>& sink) {
    Fd dir(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return EnumResult::kFailed;
    // Turns one block of entries into items; kDone here means "go on with the next block".
    const auto takeBlock = [&](const std::vector<char>& buffer, size_t total) {
        // struct linux_dirent64: u64 d_ino, s64 d_off, u16 d_reclen, u8 d_type, char d_name[].
        size_t offset = 0;
        // The fixed fields take 8 + 8 + 2 + 1 = 19 bytes, so the name starts at offset 19, and an
        // entry is read only if at least one byte of name lies in the block.
        while (offset + 19 < total) {
            uint16_t reclen = 0;
            // Copied out bytewise, so the read does not depend on alignment.
            std::memcpy(&reclen, buffer.data() + offset + 16, sizeof reclen);
            // A record length of 0 would loop forever, and one beyond the rest of the block would
            // read past it.
            if (reclen < 20 || reclen > total - offset) return EnumResult::kFailed;
            const unsigned char type = static_cast<unsigned char>(buffer[offset + 18]);
            const char* namePtr = buffer.data() + offset + 19;
            const size_t nameLen = strnlen(namePtr, reclen - 19);
            // Advanced before the tests below, so that each continue goes on to the next entry.
            offset += reclen;
            const std::string_view name(namePtr, nameLen);
            if (name.empty() || name == "." || name == "..") continue;
            if (stop.stop_requested()) return EnumResult::kStopped;
            const bool hidden = name[0] == '.';
            if (hidden && !flags.includeHidden) continue;

            bool isDir = type == DT_DIR;
            bool isLink = type == DT_LNK;
            std::optional<ItemData> data;
            // The type in the directory entry is enough for plain files and folders. A stat is
            // made only when data is wanted, the type is unknown, or a link's target must be
            // looked at.
            if (flags.wantData || type == DT_UNKNOWN || isLink) {
                ItemData read;
                if (StatChild(dir.get(), namePtr, read)) {
                    // From the target's mode, so a link to a folder is listed as a folder that is
                    // also a link.
                    isDir = S_ISDIR(read.mode);
                    isLink = read.isLink;
                    if (flags.wantData) data = read;
                } else if (type == DT_UNKNOWN) {
                    continue;  // gone between the read and the stat
                }
            }
            if (isDir ? !flags.folders : !flags.nonfolders) continue;
            auto id = ShellId::Child(name);
            // A name that cannot become an id is left out, and the rest of the folder is still
            // listed.
            if (!id) continue;
            // Made with its id: a default id would be one more allocation for every entry.
            EnumEntry entry{.id = std::move(*id),
                            .name = flags.names ? std::string(name) : std::string(),
                            .attributes = kAttrFileSystem | (isDir ? kAttrFolder | kAttrFileSysAncestor : 0) |
                                          (isLink ? kAttrLink : 0) | (hidden ? kAttrHiddenBit | kAttrGhosted : 0),
                            .data = data};
            if (!sink(std::move(entry))) return EnumResult::kStopped;
        }
        return EnumResult::kDone;
    };

    std::vector<char> buffer(kDirBlockBytes);
    const long first = ReadDirBlock(dir.get(), buffer);
    if (first < 0) return EnumResult::kFailed;
    if (first == 0) return EnumResult::kDone;
    // A folder of more than one block is read on beside the caller's work (unless no thread
    // can be started): when the first read left less room than the longest entry takes, or at
    // the second block.
    std::optional<DirReadAhead> ahead;
    bool triedAhead = false;
    const auto readAhead = [&] {
        // One attempt per enumeration. If the thread cannot start, ahead stays empty and the loop
        // below reads in this thread.
        if (triedAhead) return;
        triedAhead = true;
        try {
            ahead.emplace(dir.get());
        } catch (const std::system_error&) {
        }
    };
    // The block has 65536 bytes, so a first read of more than 65256 may have stopped for lack of
    // room. The thread then starts before the first block is handled.
    if (static_cast<size_t>(first) + kLongestDirEntry > buffer.size()) readAhead();
    if (const EnumResult r = takeBlock(buffer, static_cast<size_t>(first)); r != EnumResult::kDone) return r;
    // Once ahead exists, only its thread reads the directory. Both sides share one file position,
    // so a read here as well would take blocks away from it.
    for (;;) {
        if (ahead) {
            DirReadAhead::Block& block = ahead->Next();
            if (block.length < 0) return EnumResult::kFailed;
            if (block.length == 0) return EnumResult::kDone;
            const EnumResult r = takeBlock(block.bytes, static_cast<size_t>(block.length));
            if (r != EnumResult::kDone) return r;
            // Given back only after takeBlock, because the names it works on point into the block.
            // The early returns may keep it, as the destructor does not need it.
            ahead->Done(block);
        } else {
            const long n = ReadDirBlock(dir.get(), buffer);
            if (n < 0) return EnumResult::kFailed;
            if (n == 0) return EnumResult::kDone;
            // Block n is already in buffer, so the thread continues with the one after it and the
            // order is kept.
            readAhead();
            const EnumResult r = takeBlock(buffer, static_cast<size_t>(n));
            if (r != EnumResult::kDone) return r;
        }
    }
}

// Returns an empty string if an item is not a file system child; callers treat that as a failure.
// An id without items gives path_ itself.
std::string PosixFolder::ChildPath(const ShellId& relative) const {
    std::string out = path_;
    for (size_t i = 0, n = relative.ItemCount(); i < n; ++i) {
        const ShellId item = relative.ItemAt(i);
        if (item.FirstKind() != ItemKind::kFsChild) return {};
        // Avoids a double slash below the root: "/" and "etc" give "/etc".
        if (out.empty() || out.back() != '/') out += '/';
        out += item.FirstIdentity();
    }
    return out;
}

uint32_t PosixFolder::GetAttributes(const ShellId& child, uint32_t mask) {
    const std::string path = ChildPath(child);
    if (path.empty() || child.IsDesktop()) return 0;
    const std::string name = child.LastIdentity();
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) != 0) return 0;
    struct stat st = lst;
    const bool isLink = S_ISLNK(lst.st_mode);
    // A link is described by its target; a dangling one falls back to its own data.
    if (isLink && ::stat(path.c_str(), &st) != 0) st = lst;
    const bool isDir = S_ISDIR(st.st_mode);
    uint32_t attrs = kAttrFileSystem | kAttrCanCopy | kAttrCanLink;
    if (isDir) attrs |= kAttrFolder | kAttrFileSysAncestor | kAttrDropTarget;
    if (isLink) attrs |= kAttrLink;
    if (name[0] == '.') attrs |= kAttrHiddenBit | kAttrGhosted;
    // Renaming or removing a direct child changes the folder that holds it, not the child, so
    // path_ is tested. Like the other costly checks below, it runs only if the mask asks for it.
    if (mask & (kAttrCanRename | kAttrCanDelete | kAttrCanMove)) {
        if (::access(path_.c_str(), W_OK) == 0) attrs |= kAttrCanRename | kAttrCanDelete | kAttrCanMove;
    }
    const bool desktopFile = S_ISREG(st.st_mode) && EndsWith(name, ".desktop");
    // The file is opened and parsed only when one of the two bits that depend on its type is
    // wanted.
    if (desktopFile && (mask & (kAttrLink | kAttrDropTarget))) {
        const std::string type = DesktopEntryType(path);
        if (type == "Link") attrs |= kAttrLink;
        if (type == "Application") attrs |= kAttrDropTarget;
    } else if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) {
        attrs |= kAttrDropTarget;  // an executable takes dropped files as arguments
    }
    if (isDir && (mask & kAttrHasSubfolder)) {
        // Lazy probe: the first subfolder found is enough.
        if (DIR* d = ::opendir(path.c_str())) {
            while (dirent* e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                bool sub = e->d_type == DT_DIR;
                // For these types the entry alone does not tell. The target is looked at, so a
                // link to a folder counts as a subfolder.
                if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
                    struct stat s {};
                    sub = ::fstatat(::dirfd(d), e->d_name, &s, 0) == 0 && S_ISDIR(s.st_mode);
                }
                if (sub) {
                    attrs |= kAttrHasSubfolder;
                    break;
                }
            }
            ::closedir(d);
        }
    }
    // Some bits were set without looking at the mask; this removes those not asked for.
    return attrs & mask;
}

std::optional<std::string> PosixFolder::DisplayName(const ShellId& child, NameKind kind) {
    if (child.IsDesktop()) return std::nullopt;
    const std::string path = ChildPath(child);
    if (path.empty()) return std::nullopt;
    // The parsing name is the path itself: bytes, so that it parses back to the same item.
    if (kind == NameKind::kForParsing) return path;
    return DisplayFileName(child.LastIdentity());
}

bool PosixFolder::GetData(const ShellId& child, ItemData& out) {
    const std::string path = ChildPath(child);
    if (path.empty() || child.IsDesktop()) return false;
    const size_t slash = path.rfind('/');
    // "/etc" has its last slash at 0 and its folder is "/", since substr would give an empty path;
    // "/a/b" gives "/a".
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return false;
    return StatChild(dir.get(), path.c_str() + slash + 1, out);
}

std::shared_ptr<ShellFolder> PosixFolder::BindToObject(const ShellId& relative) {
    if (relative.IsDesktop()) return shared_from_this();
    const std::string path = ChildPath(relative);
    struct stat st {};
    // stat follows links, so a link to a folder can be opened. The new folder keeps the path
    // through the link.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    return std::make_shared<PosixFolder>(path, absolute_.Concat(relative));
}

// Splits at slashes and skips empty parts, so "a//b/" gives the items "a" and "b", and a leading
// slash still means below this folder.
std::optional<ShellId> PosixFolder::ParseDisplayName(std::string_view name) {
    ShellId out;
    size_t pos = 0;
    while (pos < name.size()) {
        size_t slash = name.find('/', pos);
        if (slash == std::string_view::npos) slash = name.size();
        const std::string_view part = name.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) continue;
        if (!IsValidChildName(part)) return std::nullopt;
        out.Append(*ShellId::Child(part));
    }
    if (out.IsDesktop()) return std::nullopt;
    struct stat st {};
    // lstat only asks whether the entry itself exists, so the name of a dangling link parses too.
    if (::lstat(ChildPath(out).c_str(), &st) != 0) return std::nullopt;
    return out;
}

// Works on a direct child only, and the new name must be a single valid one, so the entry stays in
// this folder. The kernel tests for an existing target and renames in one step, leaving no gap for
// another program. Any failure gives nullopt, without the reason.
std::optional<ShellId> PosixFolder::SetNameOf(const ShellId& child, std::string_view newName) {
    if (!IsValidChildName(newName) || child.ItemCount() != 1) return std::nullopt;
    const std::string from = ChildPath(child);
    if (from.empty()) return std::nullopt;
    const std::string to = path_ + (path_.back() == '/' ? "" : "/") + std::string(newName);
    // Never replace an existing entry.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return std::nullopt;
    return ShellId::Child(newName);
}

}  // namespace plat::shell
