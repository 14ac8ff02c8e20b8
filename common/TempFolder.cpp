#include "common/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/paths/XdgDirs.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

std::mutex g_mutex;
fs::path g_folder;

fs::path TempBase() {
    if (fs::path r = plat::RuntimeDir(); !r.empty()) return r;
    const char* t = std::getenv("TMPDIR");
    std::error_code ec;
    if (t && t[0] == '/' && fs::is_directory(t, ec)) return fs::path(t);
    return fs::path("/tmp");
}

// Removes the entries of the open folder fd, then nothing else. Counts failures.
size_t RemoveContentsAt(int dirfd) {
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
        struct stat st {};
        if (::fstatat(::dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            int sub = ::openat(::dirfd(d), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) failures += RemoveContentsAt(sub);
            if (::unlinkat(::dirfd(d), n.c_str(), AT_REMOVEDIR) != 0) ++failures;
        } else if (::unlinkat(::dirfd(d), n.c_str(), 0) != 0) {
            ++failures;
        }
    }
    ::closedir(d);
    return failures;
}

}  // namespace

const fs::path& ProgramTempFolder() {
    std::lock_guard lock(g_mutex);
    std::error_code ec;
    if (!g_folder.empty() && fs::is_directory(g_folder, ec)) return g_folder;
    std::string tmpl = (TempBase() / "Orvix-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) != nullptr)
        g_folder = fs::path(buf.data());
    else
        g_folder.clear();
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

size_t RemoveTreeNoFollow(const fs::path& root) {
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) return ::unlink(root.c_str()) == 0 ? 0 : 1;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    size_t failures = fd >= 0 ? RemoveContentsAt(fd) : 1;
    if (::rmdir(root.c_str()) != 0) ++failures;
    return failures;
}

void RemoveProgramTempFolder() {
    std::lock_guard lock(g_mutex);
    if (g_folder.empty()) return;
    RemoveTreeNoFollow(g_folder);
    g_folder.clear();
}

}  // namespace orv
