#pragma once
// The rules of the folder-browse dialog that need no window: what OK does with a typed path,
// when New Folder may be used, and how a typed path finds its item in the folder tree.
#include <string>
#include <vector>

namespace orv {

// A typed path as the dialog reads it: "~" and "~/..." become the home folder's, trailing "/"
// go (the root stays "/"), white space around it is dropped.
std::string NormaliseTypedFolder(const std::string& typed, const std::string& home);

// The root, accepted without a look at the disk.
bool IsBrowseRootPath(const std::string& path);

enum class BrowseOkVerdict {
    kAccept,
    kDoesNotExist,  // 65193 "This file or folder %s does not exist." (also a path that is no path)
    kIsAFile,       // 65191 "... already exists as a file."
};
// OK with a normalised path. `pathKind` is GetPathKind's answer for it (0 nothing, 1 a file,
// 2 a folder). With New Folder allowed, a folder that does not exist yet may be chosen, as long
// as the path could be one.
BrowseOkVerdict JudgeBrowseOk(const std::string& path, bool allowNewFolder, int pathKind);
// Whether New Folder may make the typed path: a well-formed absolute path with nothing there.
bool CanMakeNewFolder(const std::string& path, int pathKind);

// The names of an absolute path below "/", in order ("" and "." skipped; ".." steps back).
std::vector<std::string> BrowsePathComponents(const std::string& path);
// The child a component names: the exact name first; otherwise a name equal ignoring case, but
// only when it is the only such one. -1 when none.
int PickBrowseChild(const std::vector<std::string>& names, const std::string& component);

}  // namespace orv
