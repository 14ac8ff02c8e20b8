/*
 * Answers questions about paths by asking the file system afresh on each call, with no state kept
 * between calls. The size and kind lookups share one routine that also resolves wildcards in the
 * last path component, while the open and folder tests take the path literally. The removable-disk
 * test climbs to something that exists, takes the device number from its status and looks that
 * device up in sysfs. Failures come back as 0, except from the open test, which returns an errno
 * value.
 */
#include "common/FileProbes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/NameHelpers.h"

namespace orv {
namespace {

// "*" any run of characters, "?" any one; everything else literal.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // After a mismatch the last star takes one more character and the rest of the pattern
            // is tried again. For "*ab" against "aab" the star first takes nothing, "b" fails on
            // the second "a", then the star takes one "a" and "ab" matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The status of the first entry that matches the path (see GetFileSizeLow).
std::optional<struct stat> FindFirstMatch(std::string_view path) {
    // A NUL inside the path would end the C string early, and the answer would be about a
    // different, shorter path.
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string_view name = GetFileNamePart(path);
    struct stat st {};
    if (name.find_first_of("*?") == std::string_view::npos) {
        if (::stat(std::string(path).c_str(), &st) != 0) return std::nullopt;
        return st;
    }
    std::string folder(path.substr(0, path.size() - name.size()));
    if (folder.find_first_of("*?") != std::string::npos) return std::nullopt;
    std::string dirPath = folder.empty() ? std::string(".") : folder;
    DIR* dir = ::opendir(dirPath.c_str());
    if (dir == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = ::readdir(dir)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (!WildcardMatch(name, entry)) continue;
        // readdir promises no order, so the smallest name is kept to make the answer repeatable.
        if (!best || entry < *best) best = std::string(entry);
    }
    ::closedir(dir);
    if (!best) return std::nullopt;
    // The folder part still ends in its slash, or is empty for the current folder, so plain
    // joining gives the path. If this entry has no status, as with a dangling link, no other match
    // is tried.
    if (::stat((folder + *best).c_str(), &st) != 0) return std::nullopt;
    return st;
}

// The path itself when it exists, else its nearest existing ancestor (relative paths climb to ".").
std::optional<struct stat> NearestExisting(std::string path) {
    struct stat st {};
    while (!path.empty()) {
        if (::stat(path.c_str(), &st) == 0) return st;
        // Only a missing component is a reason to climb. Other errors, such as EACCES, leave open
        // what is there, so the search ends without an answer.
        if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
        if (path == "/") return std::nullopt;
        std::string parent = GetParentFolder(StripTrailingSlash(path));
        if (parent == path) return std::nullopt;
        path = parent.empty() ? std::string(".") : parent;
    }
    return std::nullopt;
}

std::string ReadSmallFile(const std::string& p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    return s;
}

}  // namespace

int FileOpenError(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return EINVAL;
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    int fd = ::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat st {};
    int err = 0;
    // Opening a folder read-only succeeds, so the status is needed to tell it apart. The error is
    // stored before close() can change errno.
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    ::close(fd);
    return err;
}

int FileExists(std::string_view path) { return FileOpenError(path) == 0 ? 1 : 0; }

int IsFolderPath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return 0;
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

uint64_t GetFileSizeLow(std::string_view path) {
    auto st = FindFirstMatch(path);
    // An empty file, a folder and no match all give 0 here; GetPathKindAndSize tells them apart.
    if (!st || S_ISDIR(st->st_mode)) return 0;
    return static_cast<uint64_t>(st->st_size);
}

int GetPathKindAndSize(std::string_view path, uint64_t& size) {
    auto st = FindFirstMatch(path);
    if (!st) return 0;
    if (S_ISDIR(st->st_mode)) return 2;
    size = static_cast<uint64_t>(st->st_size);
    return 1;
}

void TruncateFile(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return;
    // O_TRUNC does the emptying, so nothing is written. With O_NONBLOCK a FIFO that has no reader
    // fails at once instead of waiting.
    int fd = ::open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) ::close(fd);
}

int IsRemovableDrivePath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return 0;
    auto st = NearestExisting(std::string(path));
    if (!st) return 0;
    unsigned maj = major(st->st_dev), min = minor(st->st_dev);
    if (maj == 0) return 0;  // no block device behind it (network, tmpfs, fuse)
    // Optical drives (SCSI CD-ROM major) are not counted as removable disks.
    if (maj == 11) return 0;
    std::string dev = "/sys/dev/block/" + std::to_string(maj) + ":" + std::to_string(min);
    std::error_code ec;
    // The sysfs entry is a symbolic link. It must be resolved first, because the parent step below
    // works on the path's text: 8:17 becomes a folder ending in "sdb/sdb1", whose parent "sdb" is
    // the disk.
    std::string devDir = std::filesystem::canonical(dev, ec).native();
    if (ec) return 0;
    // A partition keeps the "removable" flag in its disk's folder.
    if (::access((devDir + "/partition").c_str(), F_OK) == 0) devDir = GetParentFolder(devDir);
    return ReadSmallFile(devDir + "/removable") == "1" ? 1 : 0;
}

}  // namespace orv
