#include "common/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "common/NameForDisplay.h"
#include "common/ResourceText.h"
#include "platform/paths/XdgDirs.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

std::mutex g_mutex;
fs::path g_folder;
int g_lockFd = -1;  // the held lock file of g_folder
pid_t g_owner = 0;  // the process that made g_folder (a forked child never removes it)

void RemoveAtExit() {
    if (::getpid() == g_owner) RemoveProgramTempFolder();
}

// Takes the folder's lock for the life of the process (closed on exec: a started program
// does not keep a folder alive). The file gets its name only once it is locked, so another
// start never finds it unlocked while this one is still starting.
void HoldFolderLock(const fs::path& folder) {
    const fs::path made = folder / (std::string(kTempFolderLockName) + ".new");
    int fd = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(made.c_str(), (folder / kTempFolderLockName).c_str()) != 0) {
        ::unlink(made.c_str());
        ::close(fd);
        return;
    }
    g_lockFd = fd;
}

void ReleaseFolderLock() {
    if (g_lockFd >= 0) ::close(g_lockFd);
    g_lockFd = -1;
}

fs::path TempBase() {
    if (fs::path r = plat::RuntimeDir(); !r.empty()) return r;
    const char* t = std::getenv("TMPDIR");
    std::error_code ec;
    if (t && t[0] == '/' && fs::is_directory(t, ec)) return fs::path(t);
    return fs::path("/tmp");
}

// Removes the entries of the open folder fd, then nothing else. Counts failures.
size_t RemoveContentsAt(int dirfd, const std::atomic<bool>* stop) {
    size_t failures = 0;
    DIR* d = ::fdopendir(dirfd);
    if (!d) {
        ::close(dirfd);
        return 1;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    for (const std::string& n : names) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            ++failures;
            break;
        }
        struct stat st {};
        if (::fstatat(::dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            int sub = ::openat(::dirfd(d), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) failures += RemoveContentsAt(sub, stop);
            if (::unlinkat(::dirfd(d), n.c_str(), AT_REMOVEDIR) != 0) ++failures;
        } else if (::unlinkat(::dirfd(d), n.c_str(), 0) != 0) {
            ++failures;
        }
    }
    ::closedir(d);
    return failures;
}

// The name mkdtemp gives a private folder: the prefix and six characters.
constexpr std::string_view kFolderPrefix = "Orvix-";

bool IsPrivateFolderName(const std::string& name) {
    return name.size() == kFolderPrefix.size() + 6 && name.compare(0, kFolderPrefix.size(), kFolderPrefix) == 0;
}

// `path` with its symlinks resolved as far as it exists; lexically normal.
fs::path Resolved(const fs::path& path) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(path, ec);
    return (ec ? path : r).lexically_normal();
}

// True when `inner` is `outer` or below it (both resolved).
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace

bool IsRemovedAtExit(const fs::path& path) {
    if (path.empty() || !path.is_absolute()) return false;
    const fs::path p = Resolved(path);
    {
        std::lock_guard lock(g_mutex);
        if (!g_folder.empty() && IsWithin(p, Resolved(g_folder))) return true;
    }
    // Another instance's folder (or this one's made under a base since changed) goes at that
    // instance's exit: a folder named as the private ones are, directly under the base.
    for (const fs::path& base : {TempBase(), fs::path("/tmp")}) {
        const fs::path b = Resolved(base);
        if (!IsWithin(p, b)) continue;
        const fs::path rel = p.lexically_relative(b);
        if (!rel.empty() && IsPrivateFolderName(rel.begin()->string())) return true;
    }
    return false;
}

std::string KeptFolder(std::string folder) {
    if (!folder.empty() && IsRemovedAtExit(folder)) folder.clear();
    return folder;
}

std::string RemovedAtExitText(const fs::path& file) {
    constexpr unsigned kRemovedAtExit = 33453;  // "%s was saved in the program's temporary folder..."
    std::string text = LoadResourceText(kRemovedAtExit);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, NameForDisplay(file.string()));
    return text;
}

const fs::path& ProgramTempFolder() {
    std::lock_guard lock(g_mutex);
    std::error_code ec;
    if (!g_folder.empty() && fs::is_directory(g_folder, ec)) return g_folder;
    std::string tmpl = (TempBase() / (std::string(kFolderPrefix) + "XXXXXX")).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ReleaseFolderLock();
    if (::mkdtemp(buf.data()) != nullptr) {
        g_folder = fs::path(buf.data());
        HoldFolderLock(g_folder);
        // Every program (the tools and test programs too) leaves nothing behind at a normal exit.
        static const bool removeAtExit = [] { return std::atexit(RemoveAtExit) == 0; }();
        (void)removeAtExit;
        g_owner = ::getpid();
    } else {
        g_folder.clear();
    }
    return g_folder;
}

fs::path MakeTempFile(std::string_view prefix, std::string_view suffix) {
    fs::path folder = ProgramTempFolder();
    if (folder.empty()) return {};
    std::string tmpl = (folder / (std::string(prefix) + "XXXXXX" + std::string(suffix))).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    ::close(fd);
    return fs::path(buf.data());
}

size_t RemoveTreeNoFollow(const fs::path& root, const std::atomic<bool>* stop) {
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) return ::unlink(root.c_str()) == 0 ? 0 : 1;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    size_t failures = fd >= 0 ? RemoveContentsAt(fd, stop) : 1;
    if (::rmdir(root.c_str()) != 0) ++failures;
    return failures;
}

void RemoveProgramTempFolder() {
    std::lock_guard lock(g_mutex);
    if (g_folder.empty()) return;
    RemoveTreeNoFollow(g_folder);
    ReleaseFolderLock();
    g_folder.clear();
}

}  // namespace orv
