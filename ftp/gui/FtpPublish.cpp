#include "ftp/gui/FtpPublish.h"

#include <wx/weakref.h>

#include <map>

#include "ftp/gui/FtpTreeView.h"

namespace orv::ftp::gui {

namespace {

// Both live on the UI thread only.
wxWeakRef<CFTPTreeView>& PublishTree() {
    static wxWeakRef<CFTPTreeView> tree;
    return tree;
}

std::map<std::filesystem::path, std::string>& OpenedDownloads() {
    static std::map<std::filesystem::path, std::string> origins;
    return origins;
}

}  // namespace

void TrackOpenedDownloads(CFTPTreeView* tree) {
    if (!tree) return;
    PublishTree() = tree;
    auto next = std::move(tree->onOpenFile);
    tree->onOpenFile = [tree, next](const OpenFileRequest& request) {
        const SiteItemId folder = tree->Model().FindRemoteItem(request.origin, request.remoteFolder);
        if (folder && !request.localPath.empty())
            OpenedDownloads()[std::filesystem::path(request.localPath).lexically_normal()] =
                tree->Model().GetItemPath(folder);
        if (next) next(request);
    };
}

std::string RemoteOriginOf(const std::filesystem::path& local) {
    auto it = OpenedDownloads().find(local.lexically_normal());
    return it == OpenedDownloads().end() ? std::string() : it->second;
}

PublishResult PublishToRemoteFolder(const std::filesystem::path& file, const std::string& treePath) {
    CFTPTreeView* tree = PublishTree();
    if (!tree) return PublishResult::NoTree;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return PublishResult::NoFile;
    const SiteItemId item = tree->Model().FindItemByTreePath(treePath);
    if (!item || tree->Model().Kind(item) != FTP_ITEM_REMOTE_FOLDER) return PublishResult::NoFolder;
    const FtpSite* site = tree->Model().GetItemSite(item);
    if (!site || !site->Connected()) {
        // The folder's site is connected (and the folder selected when it comes); the user
        // publishes again once it is there.
        tree->LocateRemotePath(treePath);
        return PublishResult::NotConnected;
    }
    // The folder is not selected first: showing it would list it, and the upload would find
    // the site busy.
    if (!site->Ready()) return PublishResult::Busy;
    return tree->UploadDroppedFiles(item, {file.string()}) ? PublishResult::Started : PublishResult::Busy;
}

}  // namespace orv::ftp::gui
