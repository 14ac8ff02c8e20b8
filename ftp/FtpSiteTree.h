// The FTP site tree without a display: the root, site folders, sites, and below a connected
// site its "<root>" and the server's folders with their cached listings. The gui's tree control
// mirrors it through an observer; every rule (where a new item goes, paths, the listing merge,
// the directory cache, the site timer, which command is enabled) lives here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ftp/FtpSite.h"
#include "ftp/RemoteItem.h"

namespace orv::ftp {

using SiteItemId = uint32_t;  // 0: no item

enum FtpItemKind : uint16_t {
    FTP_ITEM_ROOT = 0x1000,
    FTP_ITEM_SITE_FOLDER = 0x3000,
    FTP_ITEM_SITE = 0x5000,
    FTP_ITEM_REMOTE_FOLDER = 0x9000,
};

// A cached listing: shared read-only with the views that show it.
using SharedListing = std::shared_ptr<const RemoteItemList>;

class FtpSiteTreeObserver {
public:
    virtual ~FtpSiteTreeObserver() = default;
    // The item is new at position `index` among its parent's children.
    virtual void OnItemInserted(SiteItemId item, size_t index) = 0;
    // The item and its subtree are about to go.
    virtual void OnItemDeleting(SiteItemId item) = 0;
    // Caption, bold mark (a cached listing) or has-children mark changed.
    virtual void OnItemChanged(SiteItemId item) = 0;
    virtual void OnItemExpand(SiteItemId item) = 0;
};

// Commands of the tree, by their menu ids.
enum FtpTreeCommand : int {
    CMD_FTP_CONNECT = 43104,
    CMD_FTP_DISCONNECT = 43105,
    CMD_FTP_STOP_PAUSE = 43656,
    CMD_FTP_REFRESH = 43651,
    CMD_FTP_CACHING = 43120,
    CMD_FTP_NEW_FOLDER = 43654,
    CMD_FTP_RENAME = 43024,
    CMD_FTP_DELETE = 41080,
    CMD_FTP_SHIFT_DELETE = 41349,
    CMD_FTP_MOVE_TO = 43705,
    CMD_FTP_QUOTE = 43819,
    CMD_FTP_HELP = 43862,
    CMD_FTP_CHMOD = 30001,
    CMD_FTP_UPLOAD_FILES = 43106,
    CMD_FTP_UPLOAD_FOLDERS = 43650,
    CMD_FTP_DOWNLOAD_FOLDERS = 43107,
    CMD_FTP_REMEMBER_FOLDER = 43850,
    CMD_FTP_RESUME = 43867,
    CMD_FTP_RETRY = 43876,
    CMD_FTP_FIND = 41095,
    CMD_FTP_MOVE_UP = 41778,
    CMD_FTP_BACK = 43415,
    CMD_FTP_FORWARD = 43416,
    CMD_FTP_EXPAND = 43526,
    CMD_FTP_EXPAND_ALL = 43529,
    CMD_FTP_COLLAPSE = 43527,
    CMD_FTP_STOP = 41061,
};

// What a command's enable rule looks at besides the tree.
struct FtpCommandContext {
    SiteItemId current = 0;   // GetCurrentItem: drop-highlighted, else selected, else on show
    SiteItemId selected = 0;  // drop-highlighted or selected only (Find, QUOTE, HELP, Delete)
    bool findDialogOpen = false;
    bool historyCanForward = false;
    bool historyExists = false;  // a connect has made the folder history
    bool browsingOrLoading = false;
};

// What a selection change asks for.
struct SelectionOutcome {
    enum Kind { Nothing, ShowCached, ListFolder } kind = Nothing;
    std::string remotePath;
    SharedListing listing;
};

// A site the timer found ready with Find waiting.
struct TimerOutcome {
    std::vector<SiteItemId> openFind;
};

class FtpSiteTree {
public:
    // `rootCaption` and `serverRootCaption` are the texts of the root and of "<root>".
    FtpSiteTree(std::string rootCaption, std::string serverRootCaption);
    ~FtpSiteTree();
    FtpSiteTree(const FtpSiteTree&) = delete;
    FtpSiteTree& operator=(const FtpSiteTree&) = delete;

    void SetObserver(FtpSiteTreeObserver* observer) { observer_ = observer; }

    // ---- items ----
    SiteItemId Root() const { return root_; }
    bool Exists(SiteItemId item) const { return Find(item) != nullptr; }
    FtpItemKind Kind(SiteItemId item) const;
    const std::string& Caption(SiteItemId item) const;
    SiteItemId Parent(SiteItemId item) const;
    const std::vector<SiteItemId>& Children(SiteItemId item) const;
    bool HasChildrenMark(SiteItemId item) const;
    bool IsBold(SiteItemId item) const { return Listing(item) != nullptr; }
    SharedListing Listing(SiteItemId item) const;
    FtpSite* Site(SiteItemId item) const;  // the record of a site item, else null
    size_t Count() const { return count_; }

    // ---- building (site file, quick connect) ----
    // Finds or makes the items along a "/"-separated path below `parent`; with a site record
    // the whole path is one site name. Returns the last item.
    SiteItemId InsertPathItems(const std::string& path, SiteItemId parent, std::unique_ptr<FtpSite> site);
    // Index among the parent's children where a new item goes: site folders after the existing
    // site folders (file order), sites in byte order of their names after them.
    size_t FindInsertPosition(SiteItemId parent, const std::string& name, bool isSite) const;
    std::string MakeUniqueSiteName(const std::string& name, const std::string& address, SiteItemId parent) const;
    SiteItemId InsertSite(const FtpSiteRecord& record, SiteItemId parent);
    // Every site below `start` (root when 0), depth first, with its GetItemSitePath.
    std::vector<std::pair<SiteItemId, std::string>> AllSites(SiteItemId start = 0) const;

    // ---- paths ----
    SiteItemId GetSiteItem(SiteItemId item) const;
    FtpSite* GetItemSite(SiteItemId item) const { return Site(GetSiteItem(item)); }
    std::string GetRemotePath(SiteItemId item) const;
    std::string GetItemPath(SiteItemId item) const;
    std::string GetItemSitePath(SiteItemId item) const;
    SiteItemId FindItemByPath(SiteItemId firstParent, const std::string& path, char separator) const;
    SiteItemId FindItemByTreePath(const std::string& path) const;
    SiteItemId FindRemoteItem(SiteItemId siteItem, const std::string& remotePath) const;
    SiteItemId ServerRoot(SiteItemId siteItem) const;

    // ---- listings and the directory cache ----
    SiteItemId InsertRemotePath(const std::string& path, SiteItemId anyItemOfSite);
    // A new listing of `remotePath` for the site of `siteItem`: the folder item is found or made,
    // its cache replaced, missing subfolders made, children missing from the listing dropped.
    // Returns the folder item (0 when the site item is gone).
    SiteItemId ApplyListing(SiteItemId siteItem, const std::string& remotePath, RemoteItemList items);
    bool AllowSelectionChange(SiteItemId item) const;
    SelectionOutcome OnSelectionChanged(SiteItemId item, SiteItemId oldSelection, bool cacheOn);
    // Drops the cached listings of every remote folder of the site except `keep`.
    void DropCachedListings(SiteItemId siteItem, SiteItemId keep);

    // ---- changes ----
    // Deletes the item and its subtree (site records and their connections with them).
    void DeleteItem(SiteItemId item);
    void DeleteChildren(SiteItemId item);
    // Counts the sites and site folders an item's deletion removes (itself included).
    size_t CountSitesAndFolders(SiteItemId item) const;
    bool CanEditLabel(SiteItemId item) const { return item != root_ && Exists(item); }
    // A site folder or site takes the new caption (a site also as its name). Remote folders are
    // renamed on the server instead (see RenameRemoteFolderPaths).
    bool SetCaption(SiteItemId item, const std::string& caption);
    // The site lost its connection: drop it and the site's "<root>" subtree.
    void SiteClosed(SiteItemId anyItemOfSite);

    // ---- timer and commands ----
    // Every 100 ms: restarts, Find waiting for Ready, and the keep-alive NOOP after 120 s.
    TimerOutcome OnSiteTimer(int64_t nowSeconds, bool keepAlive);
    bool IsCommandEnabled(int command, const FtpCommandContext& context, bool cacheOn) const;
    bool IsSelectionConnected(SiteItemId current) const;

    void ForEachSite(const std::function<void(SiteItemId, FtpSite&)>& fn) const;

private:
    struct Node;
    // What a listing merge works in; kept between merges,
    // so a refresh of a big folder allocates nothing.
    struct MergeScratch {
        std::vector<uint32_t> table;  // open-addressed entry positions + 1; 0 is empty
        std::vector<uint32_t> canon;  // per entry: the first entry with its name
        std::vector<uint8_t> marks;   // per entry: makes a folder, has its child item
        std::vector<uint32_t> tags;   // per entry: high bits of its name's hash
        std::vector<SiteItemId> kept;
    };
    static constexpr size_t kChunkNodes = 256;

    Node* Find(SiteItemId item) const;
    Node* SlotNode(uint32_t slot) const;
    Node& N(SiteItemId item) const;
    // A cleared node for the new item `id`, and back to the free nodes with an item that goes.
    Node& Alloc(SiteItemId id);
    void Free(SiteItemId item);
    SiteItemId NewItem(SiteItemId parent, size_t index, FtpItemKind kind, std::string caption);
    void Remove(SiteItemId item);
    void SetListing(SiteItemId item, SharedListing listing);
    void Changed(SiteItemId item);

    // The items by id: the node's slot + 1 (ids are never reused; 0 and items that went hold 0).
    // Nodes live in chunks of `kChunkNodes`, small enough to stay on the heap; freed nodes are
    // chained through their parent field and reused; chunks stay until the tree goes.
    std::vector<uint32_t> byId_;
    std::vector<std::unique_ptr<Node[]>> chunks_;
    size_t chunkUsed_ = 0;
    uint32_t freeSlot_ = 0;  // first free node's slot + 1
    // Rarely set, so kept beside the nodes: cached listings and site records by item.
    std::unordered_map<SiteItemId, SharedListing> listings_;
    std::unordered_map<SiteItemId, std::unique_ptr<FtpSite>> sites_;
    MergeScratch scratch_;
    size_t count_ = 0;
    SiteItemId root_ = 0;
    SiteItemId nextId_ = 1;
    std::string serverRootCaption_;
    FtpSiteTreeObserver* observer_ = nullptr;
};

// ---- the commands' path arithmetic ----

// RenameRemoteFolder: (old path, new path), or nothing for "<root>" (no parent remains).
std::optional<std::pair<std::string, std::string>> RenameRemoteFolderPaths(const std::string& oldRemotePath,
                                                                           const std::string& newName);
// Move to: the new path of a folder captioned `caption` moved into `typedFolder`.
std::string MoveToTargetPath(const std::string& typedFolder, const std::string& caption);
// Remember Current FTP Folder: sets ftpFolder and address (host, else the address's host part).
void RememberFolder(FtpSiteRecord& site, const std::string& remotePath);
// Upload Folders: the remote target for a chosen local folder (its last component below the path).
std::string UploadFolderTarget(const std::string& remotePath, const std::string& localFolder);
// Download Folders: the local target; "<root>" takes the site's host as its name.
std::string DownloadFolderTarget(const std::string& localFolder, const std::string& caption, bool isServerRoot,
                                 const FtpSiteRecord& site);
// The connect address: `address` without a start folder, else host and folder joined by one "/".
std::string ConnectAddress(const FtpSiteRecord& site, const std::string& startFolder);
// Connect is possible: an address, and (unless anonymous) a user; the login asks the password.
bool CanConnectSite(const FtpSiteRecord& site);

// The upload a drop or Upload Files makes: plain files only → one source; one folder → its
// contents into the target; several entries → one record each, folders into their own subfolder.
struct DroppedUploadPlan {
    enum Kind { None, Files, OneFolder, Records } kind = None;
    TransferSource files;      // Files
    std::string folder;        // OneFolder: the local folder
    RemoteFolderList records;  // Records
};
DroppedUploadPlan PlanDroppedUpload(const std::string& remotePath, const std::vector<std::string>& localPaths);

}  // namespace orv::ftp
