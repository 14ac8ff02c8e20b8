/*
 * Tells whether a folder can be listed by really opening it, words a failure from its errno, and
 * climbs from a lost folder to the closest parent that opens. The messages are resource texts
 * whose "%s" places Fill replaces.
 */
#include "filelist/FolderProblems.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/ResourceText.h"

namespace orv {
namespace {

constexpr unsigned kFolderUnreadableText = 61780;  // "The folder %s cannot be read: %s"
constexpr unsigned kFolderNoPermissionText = 61782;
constexpr unsigned kFolderMissingText = 61783;
constexpr unsigned kFolderGoneText = 61781;

// The second search starts behind the inserted text, so a path that itself holds "%s" is not taken
// for the second place.
std::string Fill(unsigned id, const std::string& first, const std::string& second = {}) {
    std::string text = LoadResourceText(id);
    size_t at = text.find("%s");
    if (at == std::string::npos) return text;
    text.replace(at, 2, first);
    at = text.find("%s", at + first.size());
    if (at != std::string::npos) text.replace(at, 2, second);
    return text;
}

bool IsListableFolder(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Opening is needed as well as stat, which also succeeds on a folder the user may not read.
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    ::closedir(dir);
    return true;
}

}  // namespace

std::string FolderReadProblem(const std::string& path) {
    if (path.empty()) return {};
    DIR* dir = ::opendir(path.c_str());
    if (dir) {
        ::closedir(dir);
        return {};
    }
    // Copied at once, because later calls may overwrite errno.
    const int err = errno;
    if (err == ENOENT) return Fill(kFolderMissingText, path);
    if (err == EACCES || err == EPERM) return Fill(kFolderNoPermissionText, path);
    return Fill(kFolderUnreadableText, path, std::strerror(err));
}

std::string NearestExistingFolder(const std::string& path) {
    std::filesystem::path p(path);
    if (!p.is_absolute()) return {};
    p = p.lexically_normal();
    for (;;) {
        std::string s = p.string();
        // The parent of "/a/b/" is "/a/b", so a kept slash would cost a round on the same folder.
        if (s.size() > 1 && s.back() == '/') s.pop_back();
        if (IsListableFolder(s)) return s;
        // Only "/" is left here and it failed too, so the climb ends.
        if (!p.has_relative_path()) return {};
        p = std::filesystem::path(s).parent_path();
    }
}

std::string FolderGoneText(const std::string& gone, const std::string& shown) {
    return Fill(kFolderGoneText, gone, shown);
}

}  // namespace orv
