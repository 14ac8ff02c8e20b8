#pragma once
// FolderTreeModel: the folder tree from the desktop down, without a window. It owns the nodes
// and their structure; a view mirrors it through ITreeSink (items are inserted with their text,
// icons and button already known, the way a tree control keeps display data once asked), and the
// list panes receive the chosen folder through the same sink.
//
// Children are read on first expansion: folders only (hidden ones by the flag), kept when they
// are file-system folders or hold such folders, plus the Trash. "Has subfolders" never blocks:
// st_nlink answers on file systems that count subfolders there, else a probe (run by the view on
// a worker) answers later and the item shows its button until then.
//
// A refresh re-reads every expanded folder and merges: a child is matched by its id, else by
// device and inode (a renamed folder keeps its item, subtree and expansion), never by text.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/shell/ShellFolder.h"
#include "platform/shell/ShellId.h"

namespace plat {
class Profile;
}

namespace orv {

using plat::shell::ShellFolder;
using plat::shell::ShellId;

using TreeItem = uint64_t;  // 0: no item

inline constexpr uint16_t kNodeDesktop = 0x02;
inline constexpr uint16_t kNodeRecycleBin = 0x80;

enum class ChildButton : uint8_t { kUnknown, kYes, kNo };

struct FolderTreeNode {
    std::shared_ptr<ShellFolder> parentFolder;  // null for the root
    ShellId relative;                           // the item inside its parent
    ShellId absolute;                           // from the tree's root folder
    uint16_t flags = 0;                         // kNodeDesktop, kNodeRecycleBin
    uint32_t attributes = 0;                    // kAttrFileSystem | kAttrFileSysAncestor
    // Display data, set when the item is made.
    std::string text;       // UTF-8 display name
    std::string nameBytes;  // the raw name of a file-system child ("" for other kinds)
    std::string sortKey;
    std::string path;  // file-system path ("" when none)
    int image = 0;
    int selectedImage = 0;
    bool dimmed = false;  // a dot folder
    bool isLink = false;  // a symlinked folder
    ChildButton button = ChildButton::kUnknown;
    uint64_t device = 0;
    uint64_t inode = 0;
    // Structure and state.
    TreeItem parent = 0;
    std::vector<TreeItem> children;
    bool expanded = false;
    bool expandedOnce = false;  // children were read
    bool ShowsButton() const { return button != ChildButton::kNo; }
};

// What the tree needs from its window and from the list panes.
class ITreeSink {
public:
    virtual ~ITreeSink() = default;
    // The view mirror. Items arrive with their parent already present; index is the position
    // among the parent's children. A deleted item goes with its whole subtree.
    virtual void OnItemInserted(TreeItem item, TreeItem parent, size_t index) = 0;
    virtual void OnItemDeleted(TreeItem item) = 0;
    virtual void OnItemChanged(TreeItem item) = 0;  // text, icons or button
    virtual void OnChildrenSorted(TreeItem parent) = 0;
    virtual void OnItemExpanded(TreeItem item, bool expanded) = 0;
    virtual void OnItemSelected(TreeItem item) = 0;
    // The list panes (0 first, 1 second).
    virtual bool IsListPaneShown(int index) const = 0;
    virtual bool IsListPaneLocked(int index) const = 0;
    virtual int TargetListPaneIndex() const { return -1; }  // -1 automatic
    virtual void ShowTreeFolder(int index, TreeItem item, const FolderTreeNode& node) = 0;
    virtual void ClearFolder(int /*index*/) {}
    virtual void OnTreeFolderRemoved(int /*index*/, TreeItem /*item*/) {}
    // Asks the list of a pane to select the file named in the shared name buffer.
    virtual void SelectListItem(int /*index*/) {}
    // Removable media: true when the path can be read (the user may be asked); others true.
    virtual bool EnsureDriveReady(const std::string& /*path*/) { return true; }
    virtual bool IsRemovablePath(const std::string& /*path*/) { return false; }
    virtual void Beep() {}
    // Folders whose "has subfolders" the model could not tell at once; the view probes them off
    // the UI thread and answers with SetHasSubfolders. Without an override they are probed here.
    virtual bool ProbeLater(TreeItem /*item*/, const std::string& /*path*/) { return false; }
};

struct TreeOptions {
    bool showHidden = false;
    std::string home;  // paths below it are found through Desktop, Home
    std::string rootText = "Desktop";
};

class FolderTreeModel {
public:
    // `desktop` is the namespace root folder (the real desktop, or a fake in tests).
    FolderTreeModel(std::shared_ptr<ShellFolder> desktop, ITreeSink& sink, TreeOptions options);
    ~FolderTreeModel();
    FolderTreeModel(const FolderTreeModel&) = delete;
    FolderTreeModel& operator=(const FolderTreeModel&) = delete;

    TreeOptions& Options() { return options_; }

    // ---- nodes ----
    TreeItem Root() const { return root_; }
    const FolderTreeNode* Node(TreeItem item) const;
    TreeItem Parent(TreeItem item) const;
    const std::vector<TreeItem>& Children(TreeItem item) const;
    size_t ItemCount() const { return nodes_.size(); }
    bool IsInSubtree(TreeItem item, TreeItem top) const;

    // ---- reset, expansion ----
    // Empties both panes and the tree and inserts the desktop root.
    void ResetTree();
    // The view is about to expand the item: reads its children when needed. False refuses.
    bool OnExpanding(TreeItem item);
    void OnCollapsed(TreeItem item);
    // The model's own expansion and collapse (the view is told to follow).
    bool Expand(TreeItem item);
    void Collapse(TreeItem item, bool reset);
    // A probe's answer; ignored when the item is gone or now names another path.
    void SetHasSubfolders(TreeItem item, const std::string& path, bool has);

    // Numpad "*": expands everything below an item, a bounded number of items per step, never
    // descending a symlinked folder or a folder already seen (bind mounts).
    class ExpandAllJob {
    public:
        // True while there is more to do.
        bool Step(FolderTreeModel& model, size_t budget);

    private:
        friend class FolderTreeModel;
        std::vector<TreeItem> stack_;
        std::unordered_set<std::string> seen_;  // "dev:ino" of expanded folders
    };
    ExpandAllJob StartExpandAll(TreeItem item);

    // ---- selection and hand-over ----
    TreeItem Selected() const { return selected_; }
    TreeItem Current() const { return current_; }
    TreeItem Previous() const { return previous_; }
    int TargetPane() const { return targetPane_; }
    // The view's selection is changing: false refuses (the drive is not ready).
    bool OnSelChanging(TreeItem newItem);
    // The view's selection changed; the view decides when it is handed over (keyboard rest).
    void OnSelChanged(TreeItem item);
    // Selects an item as the model (the view follows) and hands it to a pane. False when the
    // selection was refused.
    bool Select(TreeItem item);
    // Hands the item to a list pane; 1 when one took it.
    int ShowFolderInPane(TreeItem item);
    // The given item, else the current, else the selected one, to a pane.
    void ShowSelectedFolder(TreeItem item = 0);
    // A list pane went to a folder by itself: the item of its path (or of its deepest ancestor in
    // the tree) becomes the selected and current one, and the pane's folder is not handed back.
    // The item, or 0 when the path has none.
    TreeItem FollowListFolder(int pane, const std::string& path);
    // A click on the already selected item.
    void OnSelectedItemClicked(TreeItem item);
    void ForgetItem(TreeItem item);
    // Up One Level: false (and a beep) at the root or without an item.
    bool UpOneLevel();
    bool CanUpOneLevel() const;
    TreeItem FocusItem() const { return selected_ ? selected_ : current_; }

    // ---- refresh ----
    void RefreshTree();
    void RefreshChildren(TreeItem item);
    // The file-system paths of every read folder (watch candidates); changes bump the revision.
    std::vector<std::string> ReadFolderPaths() const;
    uint64_t ReadFoldersRevision() const { return readRevision_; }

    // ---- lookups and paths ----
    TreeItem SelectPathItem(bool driveMode, const std::string& path);
    TreeItem FindTextPathItem(const std::string& path, bool checkDrives);
    TreeItem FindDrivePathItem(const std::string& path);
    TreeItem SelectFolders(const std::string& paths, int flag, int folderMode = 0);
    TreeItem SelectPath(const std::string& path, int flag, int folderMode = 0);
    TreeItem SelectChildByName(const std::string& name, TreeItem item);
    TreeItem FindNearItemByText(const std::string& text);
    TreeItem FindNodeByPidl(TreeItem item, const ShellId& absolute) const;
    // The texts from the root down, encoded and joined with "\"; "" without an item.
    std::string GetTreeItemTextPath(TreeItem item) const;
    std::string GetTreeItemFolderPath(TreeItem item) const;
    bool GetSelectedPath(std::string& out) const;
    bool GetSelectedFolderPath(std::string& out) const;
    // The current folder for the find form; settings decide when the tree has no item.
    std::string GetCurrentFolderPath(const plat::Profile& profile, const std::string& documents) const;
    // After a rename of the item's folder: new ids and path for it and its subtree.
    bool ReparseShellItemName(TreeItem item, const std::string& newName);

    // ---- saved state ----
    void SaveTreeState(plat::Profile& profile) const;
    // Command 43644: resets the tree and, on the first fill, selects the start folder (a start
    // path, "Start C:"/"Default Dir", else the saved "dir"). Clears startPath when it was used.
    void RestoreFolders(std::string& startPath, const plat::Profile& profile, const std::string& documents);
    bool FirstFillDone() const { return !firstFill_; }

private:
    struct Entry;
    FolderTreeNode& N(TreeItem item) { return *nodes_.at(item); }
    const FolderTreeNode& N(TreeItem item) const { return *nodes_.at(item); }
    std::shared_ptr<ShellFolder> BindFolder(TreeItem item);
    std::vector<Entry> ReadChildren(TreeItem item, std::shared_ptr<ShellFolder> folder);
    void FillChildren(TreeItem item);
    TreeItem Insert(TreeItem parent, Entry&& e, size_t index);
    void FillDisplay(FolderTreeNode& node);
    void DeleteChildren(TreeItem item);
    void DeleteItem(TreeItem item);
    void DropSubtree(TreeItem item);
    void SortChildren(TreeItem item);
    void RebaseSubtree(TreeItem item);
    void RefreshExpanded(TreeItem item);
    void SetButton(TreeItem item, ChildButton b);
    TreeItem FindChildByText(TreeItem parent, const std::string& text, bool ignoreCase) const;
    TreeItem FindChild(TreeItem parent, const std::function<bool(const FolderTreeNode&)>& match) const;
    bool IsRemovable(const FolderTreeNode& node);
    void PostSelectListItem();

    std::shared_ptr<ShellFolder> desktop_;
    ITreeSink& sink_;
    TreeOptions options_;
    std::unordered_map<TreeItem, std::unique_ptr<FolderTreeNode>> nodes_;
    std::vector<TreeItem> noChildren_;
    TreeItem nextId_ = 1;
    TreeItem root_ = 0;
    TreeItem selected_ = 0;
    TreeItem current_ = 0;
    TreeItem previous_ = 0;
    int targetPane_ = 0;
    bool refilling_ = false;
    bool handingOver_ = false;  // a pane is being given the current item
    bool firstFill_ = true;
    uint64_t readRevision_ = 0;
};

// The small and the small open icon indexes of an item (indexes of the themed icon map; the view
// loads the pixels on the UI thread).
void SetTreeItemImagesFromPidl(const ShellId& absolute, FolderTreeNode& node);
// The order of sibling nodes: names by the locale-independent sort key, then by bytes; the special
// roots keep their own order, first.
int CompareFolderTreeNodes(const FolderTreeNode& a, const FolderTreeNode& b);

// True when a folder holds at least one sub-folder (stops at the first; symlinks to folders
// count). Hidden ones only with the flag.
bool ProbeHasSubfolder(const std::string& path, bool includeHidden);

}  // namespace orv
