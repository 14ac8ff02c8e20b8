#pragma once
// The folder tree's commands without a window: their enable rules, New Folder naming and the path
// a rename gives.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv {

// Command ids of the tree.
enum TreeCommandId : int {
    kCmdTreeCopy = 43930,
    kCmdTreeCut = 43929,
    kCmdTreePaste = 43931,
    kCmdTreeTrash = 41080,
    kCmdTreeDelete = 41349,
    kCmdTreeRename = 43024,
    kCmdTreeContextMenu = 43027,
    kCmdTreeNewFolder = 43377,
    kCmdTreeProperties = 43617,
    kCmdTreeZip = 43074,
    kCmdTreeEditor = 43661,
    kCmdCreateShortcut = 43524,
};

// What the enable rules look at.
struct TreeCommandState {
    uint32_t commandItemAttributes = 0;  // of the command item, from its parent folder (root: 0)
    bool hasSelectedItem = false;
    bool hasCurrentItem = false;
    bool focusIsFileSystem = false;
    bool clipboardHasFiles = false;
    bool programFolderKnown = false;
    bool zipAvailable = false;  // the program has given the tree its Zip dialog
    bool zipDialogOpen = false;
};

// Every command the tree answers (CTreeShell::RunCommand), in menu order.
std::span<const int> TreeCommands();

// Whether a tree command is enabled; false for ids the tree does not carry.
bool TreeCommandEnabled(int id, const TreeCommandState& state);

// "New Folder" for 1, else "New Folder (n)".
std::string NewFolderName(unsigned number, std::string_view base = "New Folder");
// Makes the first free "New Folder", "New Folder (2)", ... in `parent` (a name taken by anything,
// a dangling link too, is passed over). 0 with the name made in `made`, or the errno that stopped
// it (ENOSPC when no number is left).
int MakeNewFolder(const std::string& parent, std::string& made, std::string_view base = "New Folder");

// The path a label edit renames `oldPath` to: the same folder with the new name; nullopt for a
// name no entry can have ("", ".", "..", "/" or NUL in it) or when nothing changes.
std::optional<std::string> RenamedPath(const std::string& oldPath, std::string_view newName);

// The question before deleting a folder: 694 (to the Trash) or 691 (for good), with the path.
std::string DeleteFolderQuestion(const std::string& path, bool permanent);

}  // namespace orv
