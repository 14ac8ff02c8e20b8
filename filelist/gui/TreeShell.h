#pragma once
// The folder tree's file commands: its context menu, copy, cut and paste through the clipboard,
// trash and delete, rename, New Folder, properties, and the tree as a drag source and a drop
// target. Attached once to a tree; it lives as long as the tree does.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/gdicmn.h>

class wxTreeEvent;
class wxWindow;

#include "browser/FolderTreeModel.h"
#include "platform/shell/ShellNamespace.h"

namespace orv {

class CFolderTreeView;
class CShellActions;
class CShellDropTarget;

class CTreeShell {
public:
    CTreeShell(CFolderTreeView& tree, plat::shell::NamespaceRoots roots);
    ~CTreeShell();

    // The menu of an item at a screen point (or one verb without it); the menu's answer.
    int ShowItemMenu(TreeItem item, const wxPoint& screen, int verb = 0);
    // The command item: the drop-highlighted item, else the selected one.
    TreeItem CommandItem() const;
    bool CopyToClipboard(bool cut);
    bool PasteToSelection();
    void DeleteSelectedFolder(bool permanent);
    // Renames an item's folder and the item with it; false (with the reason shown) when refused.
    bool RenameItem(TreeItem item, const std::string& newName);
    // Starts the in-place edit of an item's name; false when the item cannot be renamed.
    bool StartLabelEdit(TreeItem item);
    // An in-place edit starts (true) or ends: the frame keeps its keys away meanwhile.
    std::function<void(bool active)> onLabelEdit;
    // A new folder in the selected folder; its name ("" when none was made, the reason shown).
    std::string NewFolder();
    // Told the path of each folder New Folder made.
    std::function<void(const std::string& path)> onNewFolder;
    void ShowProperties();
    // Create Shortcut: asks where the link points and makes "Link to <name>" in the selected
    // folder (the desktop folder for the root); the link's path, "" when none was made.
    std::string CreateShortcut();
    // Stand-in for the question of Create Shortcut (tests); false when cancelled.
    std::function<bool(const std::string& folder, std::string& target)> askShortcutTarget;
    // Alt+E: starts the separate editor program.
    void OpenEditorProgram();
    bool Enabled(int commandId) const;
    bool RunCommand(int commandId);

    // Zip: opens the program's Zip dialog over the tree for the paths (false when none was
    // opened), and whether that dialog is open. The command is off until the program sets them.
    std::function<bool(const std::vector<std::string>& paths, wxWindow* over)> openZipDialog;
    std::function<bool()> zipDialogOpen;
    CShellActions& Actions() { return *actions_; }
    CShellDropTarget* DropTarget() const { return drop_; }
    const plat::shell::ShellNamespace& Namespace() const { return ns_; }

private:
    void BeginDrag(TreeItem item, bool rightButton);
    bool CanRename(TreeItem item) const;
    void OnBeginLabelEdit(wxTreeEvent& e);
    void OnEndLabelEdit(wxTreeEvent& e);

    CFolderTreeView& tree_;
    plat::shell::ShellNamespace ns_;
    std::unique_ptr<CShellActions> actions_;
    CShellDropTarget* drop_ = nullptr;  // owned by the tree window
    TreeItem dropHighlight_ = 0;
    bool editing_ = false;
    TreeItem editedItem_ = 0;  // the folder whose name is being edited in place
};

// Gives the tree its commands, menu and drops (kept by the tree's host hooks).
std::shared_ptr<CTreeShell> AttachTreeShell(CFolderTreeView& tree, plat::shell::NamespaceRoots roots);
// The commands of a tree that has them attached; null otherwise.
CTreeShell* TreeShellOf(const CFolderTreeView& tree);

}  // namespace orv
