// Files opened from an FTP folder go back to it. The site tree remembers, for every downloaded
// file it opens, the tree path of the folder it came from; Publish uploads an edited copy into
// that folder through the same tree.
#pragma once

#include <filesystem>
#include <string>

namespace orv::ftp::gui {

class CFTPTreeView;

// Every file `tree` opens after a download is remembered with its folder's tree path (the tree's
// onOpenFile is wrapped: set it before). The tree becomes the one Publish uploads through.
void TrackOpenedDownloads(CFTPTreeView* tree);

// The tree path ("FTP Neighborhood\site\<root>\folder\") of the folder a downloaded and opened
// file came from; empty for any other file.
std::string RemoteOriginOf(const std::filesystem::path& local);

enum class PublishResult {
    Started,       // the upload is queued on the site's connection
    NoTree,        // the program has no FTP site tree
    NoFolder,      // the tree path names no folder of the tree
    NotConnected,  // the folder's site is not connected (connecting it has started)
    Busy,          // the site is busy with another command or transfer
    NoFile,        // the file to upload is not there
};

// Uploads `file` into the folder `treePath` names.
PublishResult PublishToRemoteFolder(const std::filesystem::path& file, const std::string& treePath);

}  // namespace orv::ftp::gui
