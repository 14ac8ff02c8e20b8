// CFTPTreeView: the FTP sites on the tree pane's server page. A wxTreeCtrl mirrors the
// display-free FtpSiteTree; a 100 ms timer runs the model's site timer; each connected site
// has an engine session on its own worker, whose events come back to the UI thread. Sites are
// read from the site file at start and saved after each change on the saver's worker.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ftp/FtpSiteStore.h"
#include "ftp/FtpEvents.h"
#include "ftp/FtpReplacePrompt.h"
#include "ftp/FtpSiteTree.h"
#include "ftp/FtpStatusLog.h"
#include "ftp/FtpTreeDrop.h"
#include "ftp/gui/FolderNameQuestion.h"
#include "ftp/gui/FtpDragDrop.h"

namespace plat {
class Profile;
class SecretStore;
}  // namespace plat

namespace orv::ftp {
struct FtpSettings;
}

namespace orv::ftp::gui {

class CFtpFindDlg;

// Where a shown folder's listing goes; the FTP file view of the list pane takes it when it
// exists (until then, whoever set it: tests record it). Folder 0 without a listing: the folder
// on show went, nothing is to be shown.
using FtpTargetView = std::function<void(SiteItemId folder, const std::string& remotePath, SharedListing listing)>;

// Makes the progress window of a transfer a site starts: `kind` 9 download, 10 upload, 11
// transfer; `parent` is the view's top-level window. Called on the site's engine thread.
using FtpProgressWindowFactory =
    std::function<std::unique_ptr<ProgressSink>(int kind, wxWindow* parent, bool showPause)>;

struct FtpTreeViewOptions {
    std::filesystem::path siteFile;        // empty: SiteFilePath()
    plat::SecretStore* secrets = nullptr;  // null: the desktop keyring
    std::function<int64_t()> clock;        // seconds; null: the steady clock
    std::string zipPassword;               // empty: the default
};

// Every command the site tree answers, and the commands its context menu sends.
std::span<const int> FtpTreeCommands();
std::vector<int> FtpTreeMenuCommands();

class CFTPTreeView : public wxPanel, private FtpSiteTreeObserver, private IFtpDropHandler {
public:
    CFTPTreeView(wxWindow* parent, plat::Profile& profile, FtpTreeViewOptions options = {});
    ~CFTPTreeView() override;

    // The program sets the progress window once at start-up, before any site connects; without
    // one, transfers show no window.
    static void SetProgressWindowFactory(FtpProgressWindowFactory factory);

    FtpSiteTree& Model() { return *model_; }
    wxTreeCtrl* Tree() const { return tree_; }
    wxTreeItemId TreeItemOf(SiteItemId item) const;
    SiteItemId ItemOf(const wxTreeItemId& id) const;
    SiteItemId CurrentItem() const;

    void SetTargetView(FtpTargetView view) { targetView_ = std::move(view); }
    // The engine's log rows and its downloaded files to open (the FTP file view takes them), on
    // the UI thread.
    std::function<void(std::vector<StatusRow> rows)> onStatusRows;
    std::function<void(const OpenFileRequest& request)> onOpenFile;
    // Stop (41061): whether the program's file lists are still listing a folder, and stopping
    // them there; without the program's answer Stop stays disabled.
    std::function<bool()> browsing;
    std::function<void()> stopBrowsing;
    void Select(SiteItemId item);
    // Runs a command on the current item, as the menu does; false when it is disabled.
    bool RunCommand(int command);
    bool IsCommandEnabled(int command) const;
    // Connects the site (the wait window shows while the engine reaches the server); the start
    // folder's listing is shown and selected when it comes.
    bool ConnectSite(SiteItemId siteItem, const std::string& startFolder = {});
    // Lists a server folder of the item's site and goes there when the listing comes (a typed
    // address); false when the site is not Ready.
    bool ListFolderToShow(SiteItemId anyItemOfSite, const std::string& remotePath);
    // Uploads local paths into the remote folder of `target`: plain files as one list, one folder's
    // contents into the folder itself, several entries each on its own (folders into subfolders).
    bool UploadDroppedFiles(SiteItemId target, const std::vector<std::string>& localPaths);
    // Sessions start with the FTP settings of the stored options; after a change of them (the FTP
    // menu's transfer mode, the options pages) the running sessions take them up from here.
    void ReloadSettings();
    // Selects the remote folder of a server path below the most recently connected site.
    SiteItemId SelectRemotePath(const std::string& remotePath);
    // The item of a path made by FtpSiteTree::GetItemPath: selected when its site is connected, its
    // site connected when it is a site; 0 when the path names nothing.
    SiteItemId LocateRemotePath(const std::string& treePath);
    // The drop menu over `target`: Upload Files uploads the paths. True when an upload started.
    bool ChooseDropAction(SiteItemId target, const std::vector<std::string>& localPaths, const wxPoint& screenPoint);
    // Remote entries dropped on `target`: a tree folder moves into it, rows of a file view move
    // into it, both only on the same Ready connection and never into themselves.
    bool DropTreeItemOnRemoteFolder(SiteItemId target, const FtpRemoteDrop& drop);
    // The site of the selected item loses its connection now.
    void DisconnectSelected();
    // Writes the site file now (on the saver's worker), with passwords for the keyring.
    void SaveSiteFile(std::vector<PendingSecret> secrets = {});
    // This tree's id among the drag sources, and its drop target.
    uint64_t DragSourceId() const { return dragSourceId_; }
    FtpDropTarget* DropTarget() const { return dropTarget_; }
    // Saves now (on the saver's worker) and waits for it.
    void FlushSave();
    // Why the keyring cannot keep passwords ("" when it can; known after the first probe).
    const std::string& NoKeyringReason() const { return noKeyringReason_; }
    bool KeyringProbed() const { return keyringProbed_; }

    // Hooks for the dialogs (tests hand in answers instead of showing a window).
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> askText;
    std::function<bool(const std::string& text)> confirm;
    std::function<bool(std::string& mode)> askPermission;
    std::function<bool(RemoteFolderList& list)> showReport;  // true: Retry
    // The drop menu's choice (a command id, 0 for none) instead of the menu.
    std::function<int(SiteItemId target)> chooseDropCommand;
    // The replace question's answer (a REPLACE_* value) instead of the Confirm File Replace dialog.
    std::function<int32_t(const ReplaceQuestion& question)> askReplace;

private:
    class SessionLink;
    friend class SessionLink;

    // FtpSiteTreeObserver
    void OnItemInserted(SiteItemId item, size_t index) override;
    void OnItemDeleting(SiteItemId item) override;
    void OnItemChanged(SiteItemId item) override;
    void OnItemExpand(SiteItemId item) override;

    // IFtpDropHandler
    wxDragResult OnFtpDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
    void OnFtpDragEnter(wxCoord x, wxCoord y) override;
    void OnFtpDragLeave() override;
    bool OnFtpDropFiles(wxCoord x, wxCoord y, const std::vector<std::string>& paths, bool menu) override;
    bool OnFtpDropRemote(wxCoord x, wxCoord y, const FtpRemoteDrop& drop, wxDragResult effect) override;
    SiteItemId ItemAt(wxCoord x, wxCoord y) const;
    void SetDropHighlight(SiteItemId item);
    void OnBeginDrag(wxTreeEvent& e, bool right);

    void Build(SiteItemId item, const wxTreeItemId& parent, size_t index);
    void ScheduleSave();
    void OnTimer();
    void OnSelChanging(wxTreeEvent& e);
    void OnSelChanged(wxTreeEvent& e);
    void OnActivated(wxTreeEvent& e);
    void OnContextMenu(wxTreeEvent& e);
    void OnBeginLabelEdit(wxTreeEvent& e);
    void OnEndLabelEdit(wxTreeEvent& e);
    void OnKey(wxTreeEvent& e);
    void ShowInList(SiteItemId folder, const std::string& path, SharedListing listing);
    // A listing from the engine: cached, and shown when it is the folder on show or selected, or
    // one asked for to show (`show`), which the tree then selects.
    void TakeListing(SiteItemId siteItem, const std::string& path, RemoteItemList items, bool show);
    void StartConnect(SiteItemId siteItem, const std::string& startFolder, std::string password,
                      std::string firewallPassword);
    void OpenFind(SiteItemId siteItem);
    void Retry(SiteItemId siteItem);
    void PlayFtpSound(bool endOfQueue);
    void DeleteCurrent();
    bool AskText(const std::string& caption, const std::string& prompt, std::string& value,
                 FolderQuestionAnswer answer = FolderQuestionAnswer::Name);
    bool Confirm(const std::string& text);
    int64_t Now() const;
    FtpSettings StoredSettings() const;
    // The log rows every session's worker adds, handed to onStatusRows a few times a second (a
    // transfer of many small files logs about eight rows a file); FlushStatusRows hands on what
    // waits now, before an event that must come after those rows.
    struct LogQueue;
    void TakeStatusRows();
    void FlushStatusRows();

    plat::Profile& profile_;
    FtpTreeViewOptions options_;
    std::shared_ptr<plat::SecretStore> ownSecrets_;  // shared with the keyring's worker threads
    plat::SecretStore* secrets_ = nullptr;
    std::unique_ptr<FtpSiteTree> model_;
    std::unique_ptr<FtpSiteSaver> saver_;
    wxTreeCtrl* tree_ = nullptr;
    wxTimer timer_;
    std::unordered_map<SiteItemId, wxTreeItemId> items_;
    FtpTargetView targetView_;
    SiteItemId currentItem_ = 0;
    SiteItemId previousItem_ = 0;
    SiteItemId oldSelection_ = 0;
    SiteItemId connectItem_ = 0;
    // A folder renamed with F2: the server's new path, selected again once its parent's listing
    // brings it back under the new name.
    SiteItemId renamedSite_ = 0;
    std::string renamedPath_;
    uint64_t showCount_ = 0;  // folders handed to the list so far
    CFtpFindDlg* findDlg_ = nullptr;
    SiteItemId findSite_ = 0;
    bool loading_ = false;
    bool keyringProbed_ = false;
    bool legacyNoticeShown_ = false;
    std::string noKeyringReason_;
    std::shared_ptr<bool> alive_;
    std::shared_ptr<LogQueue> logQueue_;  // shared with the sessions' workers
    uint64_t dragSourceId_ = 0;
    FtpDropTarget* dropTarget_ = nullptr;  // owned by the tree control
    DragHoverState hover_;
    SiteItemId dropHighlight_ = 0;
    bool dragging_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace orv::ftp::gui
