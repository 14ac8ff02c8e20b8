// What the main frame asks of its docking panes (the folder tree pane, the two file-list panes)
// and of the FTP site tree and file view inside them. The browser, file-list and FTP subsystems
// implement these; until they do, the frame shows stub panes.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "common/MessageSink.h"

namespace orv::app {

class IFtpView;

// An item of the FTP site tree, as the tree hands it out (0 is no item).
using FtpTreeItem = uint64_t;

// What the status rows of the FTP view show of a connection.
struct FtpConnectionInfo {
    std::string displayText;
    std::string host;
    int port = 21;
    std::string userName;
};

class IFolderTree {
public:
    virtual ~IFolderTree() = default;
    virtual bool IsFilled() const = 0;
    virtual void SetFilled() = 0;
    // Command 43644: fills the tree and selects the start folder (it reads and empties the
    // start path itself).
    virtual void SelectStartFolder(std::string& startPath) = 0;
    virtual void SelectFolders(const std::string& path, int flag) = 0;
    virtual void SaveState() = 0;
    virtual int PendingOperations() const = 0;
    // The tree has a selected folder (Create Shortcut and the type filter of Folders need one).
    virtual bool HasSelection() const { return false; }
    // Refresh File List: the selected folder is read again.
    virtual void RefreshTree() {}
    // Create Shortcut: a new empty shortcut in the selected folder.
    virtual void CreateShortcut() {}
    // List pane `index` (0 first, 1 second) went to `path` by itself (an address, Back, Up, a
    // folder row): the tree selects and shows that folder without handing it back to a pane.
    virtual void FollowListFolder(int /*index*/, const std::string& /*path*/) {}
    // The path of the selected folder ("" when none has one).
    virtual std::string SelectedFolderPath() const { return {}; }
};

class IFtpTree {
public:
    virtual ~IFtpTree() = default;
    virtual void SetItemText(FtpTreeItem item, const std::string& text) = 0;
    virtual void SelectParent(FtpTreeItem item) = 0;
    virtual FtpTreeItem GetSiteItem(FtpTreeItem item) const = 0;
    // Connects the site if needed and lists the path; false when no connection came of it.
    virtual bool ConnectSite(FtpTreeItem siteItem, const std::string& remotePath) = 0;
    // The site record of an item: its first text, its folder (each marked changed).
    virtual bool SetSiteText(FtpTreeItem siteItem, const std::string& text) = 0;
    virtual bool SetSiteFolder(FtpTreeItem siteItem, const std::string& folder) = 0;
    // Gives the site a new remote folder list (current and shown); false when the item has no site.
    virtual bool TakeFolderList(FtpTreeItem siteItem, std::unique_ptr<MessagePayload> list) = 0;
    virtual void MarkReconnected(FtpTreeItem siteItem) = 0;
    virtual void Notify(uint64_t value, int64_t connection) = 0;
    // The Stop/Pause and Disconnect commands and whether they apply now.
    virtual bool CanStop() const { return false; }
    virtual void Stop() {}
    virtual bool CanDisconnect() const { return false; }
    virtual void Disconnect() {}
    // The stored FTP options changed: connected sites take them up.
    virtual void ReloadSettings() {}
};

class IFtpView {
public:
    virtual ~IFtpView() = default;
    virtual void AddReceiveRow(const std::string& code, const std::string& line) = 0;
    virtual void AddSendRow(const std::string& command, const std::string& line) = 0;
    virtual void AddConnectedRow(const FtpConnectionInfo& c) = 0;
    virtual void AddConnectingRow(const FtpConnectionInfo& c) = 0;
    virtual void AddConnectFailRow(const FtpConnectionInfo& c) = 0;
    virtual void AddDisconnectedRow(const FtpConnectionInfo& c) = 0;
    // Takes a chain of remote folder records.
    virtual void ShowFolder(uint64_t flag, std::unique_ptr<MessagePayload> folders) = 0;
    // Remember Current FTP Folder: stores the view's folder with its site.
    virtual bool CanRememberFolder() const { return false; }
    virtual void RememberFolder() {}
    // Connection Status: the view's status list shows or hides.
    virtual void ShowStatusList(bool show) { (void)show; }
};

class ITreePane {
public:
    virtual ~ITreePane() = default;
    virtual int Mode() const = 0;  // 0 folders, 1 search, 2 FTP sites
    virtual void SetTreeMode(int mode, int flag) = 0;
    virtual IFolderTree* FolderTree() = 0;
    virtual IFtpTree* FtpTree() = 0;        // null until made
    virtual IFtpView* FtpTargetView() = 0;  // the FTP view of a list pane, or null
};

class IListPane {
public:
    virtual ~IListPane() = default;
    virtual int HasListItems() const = 0;
    virtual bool IsLocked() const = 0;
    virtual void LockList() = 0;  // command 9938: toggles the lock
    virtual void Refresh() = 0;
    virtual void SaveRebarState() = 0;
    virtual void SelectDateRange(std::time_t first, std::time_t last) = 0;
    virtual void ShowCurrentFolder() = 0;
    virtual void StartSlideshow() = 0;
    // Step commands: 1 next, 2 previous, 3 first, 4 last, from the given file.
    virtual void StepFile(const std::string& fromPath, int direction) = 0;
    virtual int PendingOperations() const = 0;
    // Applies the type filter again (the tree shows folders again after Folders).
    virtual void ReapplyTypeFilter() {}
};

// Where the subsystem that builds the real panes registers them. A slot left empty gets a stub.
// `parent` is the frame's native parent window, opaque here.
template <typename Interface>
struct PaneInstance {
    void* window = nullptr;     // the pane's window, owned by its parent
    Interface* pane = nullptr;  // lives as long as the window
};

struct PaneSlots {
    std::function<PaneInstance<ITreePane>(void* parent)> tree;
    std::function<PaneInstance<IListPane>(void* parent, int number)> list;  // number 1 or 2
};

}  // namespace orv::app
