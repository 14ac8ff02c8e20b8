/*
 * Reads the properties of items with lstat, so a link is described as itself, and adds up what
 * folders hold. CountItems counts each listed item and passes folders to CountFolder, which opens
 * the folder and leaves the walk to the recursive Tally. The stop flag is polled before each item
 * and each entry, so a cancelled count returns partial totals. Entries that cannot be read are
 * passed over without an error.
 */
#include "filelist/ItemProperties.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/shell/FileOperations.h"

namespace orv {

namespace {

// The found name points into buf, so it is copied out on return. An id without an entry is shown
// as its number, such as "1001".
std::string UserName(uid_t uid) {
    std::vector<char> buf(16384);
    struct passwd pw, *found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    std::vector<char> buf(16384);
    struct group gr, *found = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found) return found->gr_name;
    return std::to_string(gid);
}

// Takes over dirFd: closedir closes it, and it is closed by hand when fdopendir fails. Each level
// of the recursion keeps one descriptor open until its subfolders are done.
void Tally(int dirFd, dev_t dev, FolderTally& tally, const std::atomic<bool>& stop) {
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (dirent* e = ::readdir(dir)) {
        if (stop.load()) break;
        const char* n = e->d_name;
        // Skips only "." and "..", which would lead the walk round in circles or out of the
        // folder; other dot names are counted.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        struct stat st;
        // Without following links, a link to a folder counts as a file and is not entered, so
        // links cannot form a loop.
        if (::fstatat(::dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            ++tally.folders;
            // The mount point itself has been counted by now; only its content is left out.
            if (st.st_dev != dev) continue;  // another file system mounted here
            const int fd = ::openat(::dirfd(dir), n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) Tally(fd, dev, tally, stop);
        } else {
            ++tally.files;
            // Adds the file's length, not the disk blocks it uses, and a file with two hard links
            // in the tree adds it twice.
            if (S_ISREG(st.st_mode)) tally.bytes += static_cast<uint64_t>(st.st_size);
        }
    }
    ::closedir(dir);
}

}  // namespace

std::string PermissionText(mode_t mode) {
    std::string s(10, '-');
    if (S_ISDIR(mode)) s[0] = 'd';
    if (S_ISLNK(mode)) s[0] = 'l';
    if (S_ISFIFO(mode)) s[0] = 'p';
    if (S_ISCHR(mode)) s[0] = 'c';
    if (S_ISBLK(mode)) s[0] = 'b';
    if (S_ISSOCK(mode)) s[0] = 's';
    const char* rwx = "rwx";
    // Shifts 0400 right through the nine permission bits from owner read to others execute: 0754
    // gives "rwxr-xr--".
    for (int i = 0; i < 9; ++i)
        if (mode & (0400 >> i)) s[size_t(1 + i)] = rwx[i % 3];
    auto special = [&](size_t at, bool set, char lower, char upper) {
        // Must run after the loop above, since it reads the execute letter it replaces: 04755
        // gives "rws" for the owner, 04644 gives "rwS".
        if (set) s[at] = s[at] == 'x' ? lower : upper;
    };
    special(3, mode & S_ISUID, 's', 'S');
    special(6, mode & S_ISGID, 's', 'S');
    special(9, mode & S_ISVTX, 't', 'T');
    return s;
}

std::optional<ItemProperties> ReadItemProperties(const std::string& path) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    ItemProperties p;
    const size_t slash = path.find_last_of('/');
    p.name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "/srv/a.txt" lies in "/srv", "/a" in "/", and a bare "a" in ".".
    p.place = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    // A path ending in a slash, such as "/", leaves no name behind it, so the whole path is shown.
    if (p.name.empty()) p.name = path;
    p.isFolder = S_ISDIR(st.st_mode);
    if (S_ISLNK(st.st_mode)) p.linkTarget = plat::shell::ResolveShortcut(path);
    p.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    p.modified = st.st_mtim.tv_sec;
    p.accessed = st.st_atim.tv_sec;
    p.changed = st.st_ctim.tv_sec;
    p.owner = UserName(st.st_uid);
    p.group = GroupName(st.st_gid);
    p.permissions = PermissionText(st.st_mode);
    return p;
}

// The folder itself is not in the tally, only what lies below it. A path that is a link or no
// folder gives zeros.
FolderTally CountFolder(const std::string& path, const std::atomic<bool>& stop) {
    FolderTally tally;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return tally;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) Tally(fd, st.st_dev, tally, stop);
    return tally;
}

ItemsSummary SummarizeItems(const std::vector<std::string>& paths) {
    ItemsSummary summary;
    bool first = true;
    for (const std::string& path : paths) {
        struct stat st;
        if (path.empty() || ::lstat(path.c_str(), &st) != 0) continue;
        ++summary.items;
        if (S_ISDIR(st.st_mode))
            ++summary.folders;
        else
            ++summary.files;
        const size_t slash = path.find_last_of('/');
        const std::string place = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : path.substr(0, slash);
        // Since place is never empty, a summary cleared by the first difference matches no later
        // item and stays empty.
        if (first)
            summary.place = place;
        else if (summary.place != place)
            summary.place.clear();
        first = false;
    }
    return summary;
}

FolderTally CountItems(const std::vector<std::string>& paths, const std::atomic<bool>& stop) {
    FolderTally total;
    for (const std::string& path : paths) {
        if (stop.load()) break;
        struct stat st;
        if (path.empty() || ::lstat(path.c_str(), &st) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            ++total.files;
            if (S_ISREG(st.st_mode)) total.bytes += static_cast<uint64_t>(st.st_size);
            continue;
        }
        // Counted here because CountFolder leaves it out: a folder with two files and one empty
        // subfolder gives two files and two folders.
        ++total.folders;
        const FolderTally inner = CountFolder(path, stop);
        total.bytes += inner.bytes;
        total.files += inner.files;
        total.folders += inner.folders;
    }
    return total;
}

}  // namespace orv
