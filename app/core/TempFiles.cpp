#include "app/core/TempFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include "common/TempFolder.h"

namespace orv::app {

bool TempFileList::IsDeletableInside(const std::filesystem::path& root, const std::filesystem::path& path) {
    if (root.empty() || !root.is_absolute() || !path.is_absolute()) return false;
    std::filesystem::path r = root.lexically_normal();
    std::filesystem::path p = path.lexically_normal();
    auto ri = r.begin(), pi = p.begin();
    for (; ri != r.end(); ++ri, ++pi) {
        if (ri->empty()) break;  // trailing separator of the root
        if (pi == p.end() || *ri != *pi) return false;
    }
    if (pi == p.end() || pi->empty()) return false;  // the root itself is not a temporary file
    // Every folder from the root down to the entry's parent must be a real folder.
    std::filesystem::path walk = r;
    struct stat st {};
    if (::lstat(walk.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    for (auto it = pi; it != p.end(); ++it) {
        auto next = std::next(it);
        if (next == p.end() || next->empty()) break;
        walk /= *it;
        if (::lstat(walk.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

size_t TempFileList::DeleteAll() {
    size_t failures = 0;
    for (const std::filesystem::path& path : paths_) {
        if (!IsDeletableInside(root_, path)) {
            ++failures;
            continue;
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;  // already gone
        if (S_ISDIR(st.st_mode)) {
            failures += orv::RemoveTreeNoFollow(path) ? 1 : 0;
        } else if (::unlink(path.c_str()) != 0) {
            ++failures;
        }
    }
    paths_.clear();
    return failures;
}

}  // namespace orv::app
