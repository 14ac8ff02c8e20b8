/*
 * Decides what a typed folder path means to the browse dialog, from strings and a path kind that
 * the caller passes in. Text is normalised first, since the verdicts expect a path without
 * surrounding blanks, "~" or trailing slashes. To find the path in the tree, it is split into
 * names, and each name is then matched against the children of one level.
 */
#include "common/FolderBrowseRules.h"

#include <cctype>

#include "common/PathHelpers.h"

namespace orv {

namespace folder_browse {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace folder_browse

std::string NormaliseTypedFolder(const std::string& typed, const std::string& home) {
    size_t a = 0, b = typed.size();
    while (a < b && std::isspace(static_cast<unsigned char>(typed[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(typed[b - 1]))) --b;
    std::string path = typed.substr(a, b - a);
    // With home "/home/u", "~/pics" becomes "/home/u/pics"; "~bob" is left as typed.
    if (path == "~" || path.rfind("~/", 0) == 0) path = home + path.substr(1);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsBrowseRootPath(const std::string& path) { return path == "/"; }

BrowseOkVerdict JudgeBrowseOk(const std::string& path, bool allowNewFolder, int pathKind) {
    if (IsBrowseRootPath(path)) return BrowseOkVerdict::kAccept;
    // Only absolute, well-formed paths: a relative one would depend on where the program runs.
    if (!IsValidPathSyntax(path)) return BrowseOkVerdict::kDoesNotExist;
    if (pathKind == 2) return BrowseOkVerdict::kAccept;
    // Where only existing folders will do, a file counts as a folder that does not exist.
    if (pathKind == 1) return allowNewFolder ? BrowseOkVerdict::kIsAFile : BrowseOkVerdict::kDoesNotExist;
    return allowNewFolder ? BrowseOkVerdict::kAccept : BrowseOkVerdict::kDoesNotExist;
}

bool CanMakeNewFolder(const std::string& path, int pathKind) { return IsValidPathSyntax(path) && pathKind == 0; }

std::vector<std::string> BrowsePathComponents(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    // The end position is included, so a trailing slash yields one last empty part, which is
    // skipped. "/a//b/../c/" gives "a", "c".
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        // ".." is resolved on the text alone, without following links, and has no effect at the
        // root.
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    return parts;
}

int PickBrowseChild(const std::vector<std::string>& names, const std::string& component) {
    // Exact names get a full pass first, so "docs" finds its own entry even when "Docs" is listed
    // earlier; "DOCS" would match both and give -1.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == component) return int(i);
    int found = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!folder_browse::SameIgnoringCase(names[i], component)) continue;
        if (found >= 0) return -1;  // more than one: the typed case does not say which
        found = int(i);
    }
    return found;
}

}  // namespace orv
