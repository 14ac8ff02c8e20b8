/*
 * Cuts path texts at their last "/" or extension dot by scanning bytes from the end, without
 * asking the file system or keeping any state.
 */
#include "common/NameHelpers.h"

namespace orv {

std::string_view GetFileExtension(std::string_view path) {
    // The test runs before the decrement, so the unsigned index handles position 0 and stops
    // without wrapping; an empty path skips the loop.
    for (size_t i = path.size(); i-- > 0;) {
        char c = path[i];
        if (c == '/') break;
        if (c == '.') {
            // A leading dot of the last component names a hidden file.
            if (i == 0 || path[i - 1] == '/') break;
            return path.substr(i + 1);
        }
    }
    return path.substr(path.size());
}

void SplitPath(std::string* folder, std::string* name, std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        if (folder) folder->clear();
        if (name) name->assign(path);
        return;
    }
    // `path` must not view the string behind `folder`, which is overwritten here before the name
    // is read from `path`.
    if (folder) folder->assign(path.substr(0, slash + 1));
    if (name) name->assign(path.substr(slash + 1));
}

std::string_view GetFileNamePart(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view GetNameAfterBackslash(std::string_view path) { return GetFileNamePart(path); }

std::string GetParentFolder(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    // Only the last "/" goes, so "a//b" gives "a/".
    return std::string(path.substr(0, slash));
}

std::string StripTrailingSlash(std::string_view path) {
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

void ConvertSlashesToBackslashes(std::string& path) { (void)path; }

}  // namespace orv
