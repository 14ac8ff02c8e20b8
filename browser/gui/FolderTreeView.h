#pragma once
// CFolderTreeView: the folder tree window. A wxTreeCtrl that mirrors FolderTreeModel: items get
// their text, icons and button when they are inserted (the control asks nothing back), children
// are read on expansion, keyboard browsing hands a folder over after the arrows rest for 500 ms,
// sub-folder probes run on a worker, and folder watchers refresh the expanded parts.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include <wx/timer.h>
#include <wx/treectrl.h>

#include "app/core/Panes.h"
#include "browser/FolderTreeModel.h"

class wxImageList;

namespace plat {
class Profile;
}
namespace plat::shell {
class ShellNamespace;
}

namespace orv {

class DriveReadyGate;
class FolderWatcher;

// What the tree asks of the main frame's list panes (0 first, 1 second).
struct TreePaneHost {
    std::function<bool(int)> isPaneShown;
    std::function<bool(int)> isPaneLocked;
    std::function<int()> targetPaneIndex;  // -1 automatic
    // `target` is the folder's path, or its URI when it has none (trash:///, computer:///).
    std::function<void(int, const std::string& target, const FolderTreeNode&)> showFolder;
    std::function<void(int)> clearFolder;
    // The folder a pane showed went away; `path` is its last path ("" when it had none).
    std::function<void(int, const std::string& path)> folderRemoved;
    std::function<void(int)> selectListItem;
    // Asks whether a removable folder can be read (may ask the user); true when ready.
    std::function<bool(const std::string&)> ensureDriveReady;
    // Hooks for the item menu and the Delete key (commands 41080 and 41349).
    std::function<void(TreeItem, const wxPoint&)> itemMenu;
    std::function<void(bool shift)> deleteCommand;
};

class CFolderTreeView : public wxTreeCtrl, public ITreeSink, public app::IFolderTree {
public:
    // `watch` false leaves the folder watchers out (tests that change folders on purpose).
    CFolderTreeView(wxWindow* parent, plat::Profile& profile, const plat::shell::ShellNamespace& ns, TreePaneHost host,
                    bool watch = true);
    ~CFolderTreeView() override;

    FolderTreeModel& Model() { return *model_; }
    TreePaneHost& Host() { return host_; }
    wxTreeItemId IdOf(TreeItem item) const;
    TreeItem ItemOf(const wxTreeItemId& id) const;

    // Commands: numpad +, *, -, Up One Level, Refresh (F5).
    void ExpandSelected();
    void ExpandAllBelowSelected();
    void CollapseSelected();
    void OnUpOneLevel();
    void RefreshTree() override;
    bool IsExpandingAll() const { return expandAll_.has_value(); }
    FolderWatcher* Watcher() { return watcher_.get(); }
    // A folder's name edited in place: its item holds the name as the toolkit's file-name text
    // while the edit lasts (the edit box starts from the name's bytes, not from its shown text);
    // ShowItemText puts the shown text back.
    void ShowNameForEdit(TreeItem item);
    void ShowItemText(TreeItem item);

    // app::IFolderTree
    bool IsFilled() const override { return filled_; }
    void SetFilled() override { filled_ = true; }
    void SelectStartFolder(std::string& startPath) override;
    void SelectFolders(const std::string& path, int flag) override;
    void SaveState() override;
    int PendingOperations() const override { return 0; }
    bool HasSelection() const override { return GetSelection().IsOk(); }
    void FollowListFolder(int index, const std::string& path) override;
    std::string SelectedFolderPath() const override;

    // ITreeSink
    void OnItemInserted(TreeItem item, TreeItem parent, size_t index) override;
    void OnItemDeleted(TreeItem item) override;
    void OnItemChanged(TreeItem item) override;
    void OnChildrenSorted(TreeItem parent) override;
    void OnItemExpanded(TreeItem item, bool expanded) override;
    void OnItemSelected(TreeItem item) override;
    bool IsListPaneShown(int index) const override;
    bool IsListPaneLocked(int index) const override;
    int TargetListPaneIndex() const override;
    void ShowTreeFolder(int index, TreeItem item, const FolderTreeNode& node) override;
    void ClearFolder(int index) override;
    void OnTreeFolderRemoved(int index, TreeItem item) override;
    void SelectListItem(int index) override;
    bool EnsureDriveReady(const std::string& path) override;
    bool IsRemovablePath(const std::string& path) override;
    void Beep() override;
    bool ProbeLater(TreeItem item, const std::string& path) override;

protected:
    int OnCompareItems(const wxTreeItemId& a, const wxTreeItemId& b) override;

private:
    void OnExpanding(wxTreeEvent& e);
    void OnCollapsed(wxTreeEvent& e);
    void OnSelChanging(wxTreeEvent& e);
    void OnSelChanged(wxTreeEvent& e);
    void OnKeyDown(wxTreeEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnContextMenu(wxContextMenuEvent& e);
    void OnRestTimer(wxTimerEvent& e);
    void OnExpandAllTick(wxTimerEvent& e);
    void OnFoldersChanged(wxThreadEvent& e);
    void OnProbeResults(wxThreadEvent& e);
    void ApplyDisplay(const wxTreeItemId& id, const FolderTreeNode& node);
    int ImageIndex(int iconIndex);
    void SyncWatches();
    void ProbeLoop();

    plat::Profile& profile_;
    TreePaneHost host_;
    std::unique_ptr<FolderTreeModel> model_;
    std::unordered_map<TreeItem, wxTreeItemId> ids_;
    std::unordered_map<TreeItem, size_t> sortRank_;
    std::unique_ptr<wxImageList> images_;
    std::unordered_map<int, int> imageOfIcon_;  // icon index -> image-list index
    int suppress_ = 0;                          // > 0 while the model drives the control
    bool lastKeyWasArrow_ = false;
    bool filled_ = false;
    wxTimer restTimer_;
    wxTimer expandAllTimer_;
    bool singleExpand_ = false;
    std::shared_ptr<DriveReadyGate> driveGate_;
    std::optional<FolderTreeModel::ExpandAllJob> expandAll_;
    uint64_t syncedRevision_ = ~uint64_t(0);
    std::string documents_;

    // Sub-folder probes: a worker thread answers "has sub-folders" for the queued paths.
    std::mutex probeMutex_;
    std::condition_variable probeCv_;
    std::deque<std::pair<TreeItem, std::string>> probeQueue_;
    std::vector<std::tuple<TreeItem, std::string, bool>> probeResults_;
    bool probeStop_ = false;
    bool probeResultsPosted_ = false;
    std::thread probeThread_;

    std::unique_ptr<MessageSink> watchSink_;
    std::unique_ptr<FolderWatcher> watcher_;
};

}  // namespace orv
