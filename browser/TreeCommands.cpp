/*
 * Decides when the tree's commands are enabled and does the path, text and directory work behind
 * New Folder, renaming and the delete question. The functions share no state and can be called in
 * any order. The enable rules read only the TreeCommandState they are given, so the caller has to
 * fill it in anew before asking. MakeNewFolder takes its candidate names from NewFolderName and is
 * the one function here that changes the disk.
 */
#include "browser/TreeCommands.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/ResourceText.h"
#include "platform/shell/FileOperations.h"
#include "platform/shell/ShellFolder.h"

namespace orv {

using namespace plat::shell;

std::span<const int> TreeCommands() {
    static constexpr int kCommands[] = {kCmdTreeCopy,       kCmdTreeCut,    kCmdTreePaste,       kCmdTreeTrash,
                                        kCmdTreeDelete,     kCmdTreeRename, kCmdTreeContextMenu, kCmdTreeNewFolder,
                                        kCmdTreeProperties, kCmdTreeZip,    kCmdTreeEditor};
    return kCommands;
}

// An id without a case, such as kCmdCreateShortcut, ends in the default and reads as disabled.
bool TreeCommandEnabled(int id, const TreeCommandState& s) {
    switch (id) {
    case kCmdTreeCopy: return (s.commandItemAttributes & kAttrCanCopy) != 0;
    case kCmdTreeCut:
    case kCmdTreeTrash:
    case kCmdTreeDelete: return (s.commandItemAttributes & kAttrCanDelete) != 0;
    case kCmdTreePaste: return s.focusIsFileSystem && s.clipboardHasFiles;
    case kCmdTreeRename: return (s.commandItemAttributes & kAttrCanRename) != 0;
    case kCmdTreeContextMenu: return s.hasSelectedItem;
    case kCmdTreeNewFolder: return s.hasCurrentItem;
    case kCmdTreeProperties: return true;
    case kCmdTreeZip: return s.zipAvailable && s.focusIsFileSystem && !s.zipDialogOpen;
    case kCmdTreeEditor: return s.programFolderKnown;
    default: return false;
    }
}

std::string NewFolderName(unsigned number, std::string_view base) {
    std::string name(base);
    if (number > 1) name += " (" + std::to_string(number) + ")";
    return name;
}

int MakeNewFolder(const std::string& parent, std::string& made, std::string_view base) {
    std::string folder = parent;
    if (folder.empty() || folder.back() != '/') folder += '/';
    for (unsigned n = 1; n < 10000; ++n) {
        const std::string name = NewFolderName(n, base);
        // The mkdir call is itself the test for a free name, so no other process can take the name
        // between a check and the creation.
        if (::mkdir((folder + name).c_str(), 0777) == 0) {
            made = name;
            return 0;
        }
        // Only a taken name is worth another number; an error such as EACCES would come back for
        // each of them.
        if (errno != EEXIST) return errno;
    }
    return ENOSPC;
}

std::optional<std::string> RenamedPath(const std::string& oldPath, std::string_view newName) {
    if (!IsValidEntryName(newName)) return std::nullopt;
    const size_t slash = oldPath.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    // The slash stays in the kept part: "/a/b" renamed to "c" gives "/a/" plus "c".
    std::string path = oldPath.substr(0, slash + 1) + std::string(newName);
    if (path == oldPath) return std::nullopt;
    return path;
}

std::string DeleteFolderQuestion(const std::string& path, bool permanent) {
    std::string text = LoadResourceText(permanent ? 691 : 694);
    const size_t at = text.find("%s");
    // Only the first "%s" is filled in; a text without one is returned as loaded.
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

}  // namespace orv
