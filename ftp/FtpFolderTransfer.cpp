// Folder walks of the transfer queue: whole-folder downloads and uploads, and remote searches.
//
// A walk starts from one record marked `needsListing`. When the queue reaches such a record it
// learns the folder's contents first: a remote folder is entered (CWD, PWD) and listed over a
// data connection, a local one is read with readdir. Files become the record's items; each
// subfolder becomes a new record inserted right after the current one (after the ones inserted
// before it), so the tree is walked depth first, folder by folder, in listing order.
//
// What keeps a walk finite: links are never entered (a link to "." would loop for ever); they
// are taken as files, and a link to a folder fails as that item. A server that shows links as
// folders, or an endless tree, stops at kMaxFolderDepth levels and at a folder whose name the
// server gave before. Names with line breaks never reach a command line: such a file or folder
// fails as an item of the walk, and the failed list names it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/SafeJoin.h"
#include "ftp/FtpProtocolText.h"
#include "ftp/FtpTransferQueue.h"

namespace orv::ftp {

namespace {

RemoteFolder WalkRoot(const std::string& source, const std::string& target) {
    RemoteFolder r;
    r.isRecursive = 1;
    r.needsListing = 1;
    r.sourceFolder = r.sourceRoot = source;
    r.targetFolder = r.targetRoot = target;
    return r;
}

}  // namespace

bool FtpTransferQueue::DownloadFolder(const std::string& remoteFolder, const std::string& localFolder) {
    if (remoteFolder.empty() || localFolder.empty() || HasLineBreakOrNul(remoteFolder)) return false;
    RemoteFolder root = WalkRoot(remoteFolder, localFolder);
    root.isDownload = 1;
    return StartWalk(std::move(root), 9);
}

bool FtpTransferQueue::UploadFiles(const std::string& localFolder, const std::string& remoteFolder) {
    if (remoteFolder.empty() || localFolder.empty() || HasLineBreakOrNul(remoteFolder)) return false;
    return StartWalk(WalkRoot(localFolder, remoteFolder), 10);
}

bool FtpTransferQueue::SearchFolders(const std::string& remoteFolder, bool recursive) {
    if (remoteFolder.empty() || HasLineBreakOrNul(remoteFolder)) return false;
    RemoteFolder root = WalkRoot(remoteFolder, {});
    root.isDownload = 1;
    root.searchOnly = 1;
    root.isRecursive = recursive ? 1 : 0;
    return StartWalk(std::move(root), 0);
}

bool FtpTransferQueue::StartWalk(RemoteFolder root, int progressKind) {
    const bool search = root.searchOnly != 0;
    RemoteFolderList list;
    list.push_back(std::move(root));
    visited_.clear();
    searching_ = search;
    if (!Start(std::move(list), progressKind)) {
        searching_ = false;
        return false;
    }
    return true;
}

// --- remote folders -----------------------------------------------------------------------------

void FtpTransferQueue::ListSourceFolder() {
    RemoteFolder& r = *Record();
    if (r.depth > kMaxFolderDepth) return SkipFolder("deeper than " + std::to_string(kMaxFolderDepth) + " levels");
    if (HasLineBreakOrNul(r.sourceFolder)) {
        r.result = TR_CWD_FAILED;
        return SkipFolder(kLineBreakInName);
    }
    step_ = 0;
    c_.SetStatus(FTP_CWD_SOURCE);
    c_.SendCommand("CWD", AppendCharIfMissing(r.sourceFolder, '/'));
}

// CWD, then PWD: the server's own name of the folder becomes the record's source folder, from
// which the subfolders' paths are made.
void FtpTransferQueue::OnCwdPwdReply(int code, const std::string& text) {
    if (!running_ || code < 200) return;
    if (cancelled_) return EndQueue();
    RemoteFolder& r = *Record();
    if (step_ == 0) {
        if (code == 250) {
            step_ = 1;
            c_.SendCommand("PWD");
            return;
        }
        r.result = code == 550 ? TR_FOLDER_NOT_FOUND : TR_CWD_FAILED;
        c_.AppendLog("Fail CWD: " + r.sourceFolder + "\r\n");
        return SkipFolder("CWD " + text);
    }
    if (code != 257) {
        r.result = TR_CWD_FAILED;
        return SkipFolder("PWD " + text);
    }
    // A PWD answer without a quoted name keeps the folder that was entered: an empty name would
    // send every subfolder to the server's root. So does a name with a line break (a folder
    // reached through a link): no command could carry the paths made from it.
    const std::string named = ParsePwdReply(text);
    const std::string folder = FolderAfterPwd(text, r.sourceFolder);
    c_.SetCurrentFolder(folder);
    if (r.sourceFolder == r.sourceRoot) r.sourceRoot = folder;
    r.sourceFolder = folder;
    // Loops are told by the server's own name, whichever path is used.
    const std::string& seen = named.empty() ? folder : named;
    if (std::find(visited_.begin(), visited_.end(), seen) != visited_.end())
        return SkipFolder("listed before in this walk");
    visited_.push_back(seen);
    c_.SetStatus(r.searchOnly ? FTP_LIST_SEARCH_FOLDER : FTP_LIST_TRANSFER_FOLDER);
    transferType_ = 0;  // the listing sends its own
    c_.RunListing("TYPE", {}, [this](FtpConnection::ListingOutcome outcome) { OnFolderListing(std::move(outcome)); });
}

void FtpTransferQueue::OnFolderListing(FtpConnection::ListingOutcome outcome) {
    if (!running_) return;
    if (cancelled_) return EndQueue();
    RemoteFolder& r = *Record();
    // A listing that did not complete is no folder: nothing of it is taken.
    if (!outcome.complete) {
        r.result = TR_LIST_FAILED;
        return SkipFolder(outcome.failure);
    }
    if (!r.items.empty()) {
        // The record holds its items already: the listing only brings their times.
        for (RemoteItem& item : r.items)
            for (const RemoteItem& entry : outcome.items)
                if (entry.name == item.name) {
                    if (entry.modified) item.modified = entry.modified;
                    break;
                }
        r.needsListing = 0;
    } else if (r.searchOnly) {
        c_.FilterSearchItems(outcome.items);
        TakeSearchListing(std::move(outcome.items));
    } else {
        // A name holding a NUL stays in the walk as an item that fails when its turn comes, as
        // a name with a line break does: what the folder holds is never left out in silence.
        for (std::string& name : outcome.nulNames) {
            RemoteItem item;
            item.name = std::move(name);
            item.isRetrievable = 1;
            outcome.items.push_back(std::move(item));
        }
        c_.FilterItems(outcome.items);
        TakeFolderListing(std::move(outcome.items));
    }
    c_.SetStatus(FTP_TRANSFER_IDLE);
    RunQueue();
}

// The folder cannot be walked: it is logged, kept in the failed list (a retry walks it again)
// and the queue goes on with the next record.
void FtpTransferQueue::SkipFolder(const std::string& why) {
    RemoteFolder& r = *Record();
    KeepFailedFolder(r, why);
    r.done = 1;
    c_.SetStatus(FTP_TRANSFER_IDLE);
    RunQueue();
}

void FtpTransferQueue::KeepFailedFolder(RemoteFolder& r, const std::string& why) {
    c_.AppendLog("Skip list: " + r.sourceFolder + (why.empty() ? std::string() : " (" + why + ")") + "\r\n");
    r.reportText = why;
    if (r.result == TR_OK) r.result = TR_LIST_FAILED;
    if (r.searchOnly) return;
    RemoteFolder copy = CopyRemoteFolder(r, true);
    copy.needsListing = 1;  // what it holds is still to be learned: a retry walks it
    copy.done = 0;
    c_.AddToFailedList(std::move(copy));
}

void FtpTransferQueue::TakeFolderListing(RemoteItemList entries) {
    const size_t current = record_;
    RemoteFolderList subfolders;
    RemoteItemList files;
    {
        RemoteFolder& r = c_.TransferList()[current];
        r.needsListing = 0;
        // A file or folder whose name holds a line break stays in the walk: it fails when its
        // turn comes (no command can name it), and the failed list holds it.
        for (RemoteItem& entry : entries) {
            if (!entry.isFolder || entry.isLink) {
                files.push_back(std::move(entry));
                continue;
            }
            if (entry.name == "." || entry.name == "..") continue;
            std::string why;
            const auto target = SafeJoin(r.targetFolder, entry.name, &why, SafeJoinOptions{false});
            RemoteFolder sub = WalkRoot(JoinPathWithSeparator(r.sourceFolder, entry.name, '/'),
                                        target ? target->string() : std::string());
            sub.isDownload = 1;
            sub.sourceRoot = r.sourceRoot;
            sub.targetRoot = r.targetRoot;
            sub.depth = r.depth + 1;
            if (!target) {
                // No local folder can take it.
                sub.result = TR_LIST_FAILED;
                KeepFailedFolder(sub, why);
                continue;
            }
            subfolders.push_back(std::move(sub));
        }
        r.items = std::move(files);
        r.currentItem = 0;
    }
    RemoteFolderList& list = c_.TransferList();
    list.insert(list.begin() + static_cast<ptrdiff_t>(current + 1), std::make_move_iterator(subfolders.begin()),
                std::make_move_iterator(subfolders.end()));
}

void FtpTransferQueue::TakeSearchListing(RemoteItemList entries) {
    const size_t current = record_;
    RemoteFolderList subfolders;
    auto report = std::make_unique<SearchFolderRecord>();
    {
        RemoteFolder& r = c_.TransferList()[current];
        r.needsListing = 0;
        for (RemoteItem& entry : entries) {
            const bool folder = entry.isFolder && !entry.isLink;
            if (folder && (entry.name == "." || entry.name == "..")) continue;
            if (folder && r.isRecursive) {
                if (HasLineBreakOrNul(entry.name)) {
                    c_.AppendLog("Skip list: " + JoinPathWithSeparator(r.sourceFolder, entry.name, '/') +
                                 " (line break in name)\r\n");
                    continue;
                }
                RemoteFolder sub = WalkRoot(JoinPathWithSeparator(r.sourceFolder, entry.name, '/'), {});
                sub.isDownload = 1;
                sub.searchOnly = 1;
                sub.sourceRoot = r.sourceRoot;
                sub.depth = r.depth + 1;
                subfolders.push_back(std::move(sub));
                continue;
            }
            report->items.push_back(std::move(entry));
        }
        report->folder = r.sourceFolder;
        report->siteItem = c_.SiteItem();
        // Nothing of this folder is transferred: the record is over once it is reported.
        r.done = 1;
    }
    // The receiver owns what it gets; the queue keeps nothing it refers to.
    events_.OnSearchFolder(std::move(report));
    RemoteFolderList& list = c_.TransferList();
    list.insert(list.begin() + static_cast<ptrdiff_t>(current + 1), std::make_move_iterator(subfolders.begin()),
                std::make_move_iterator(subfolders.end()));
}

// --- local folders ------------------------------------------------------------------------------

// Reads the record's local folder: files (and links, sent as files) become items, folders new
// records. Names are bytes as the file system holds them; "\" is an ordinary character.
void FtpTransferQueue::ScanUploadFolder() {
    const size_t current = record_;
    RemoteFolder& r = c_.TransferList()[current];
    r.needsListing = 0;
    r.currentItem = 0;
    if (r.depth > kMaxFolderDepth) {
        KeepFailedFolder(r, "deeper than " + std::to_string(kMaxFolderDepth) + " levels");
        r.done = 1;
        return;
    }
    // A local folder whose name holds a line break has no name on the server.
    if (HasLineBreakOrNul(r.targetFolder)) {
        r.result = TR_MKD_FAILED;
        KeepFailedFolder(r, kLineBreakInName);
        r.done = 1;
        return;
    }
    // The walk's root may be reached through a link; below it nothing is followed (a folder
    // swapped for a link during the walk is not entered).
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (r.depth > 0 ? O_NOFOLLOW : 0);
    const int fd = ::open(r.sourceFolder.c_str(), flags);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        c_.AppendLog("Fail scan: " + r.sourceFolder + " (" + std::strerror(error) + ")\r\n");
        KeepFailedFolder(r, std::strerror(error));
        r.done = 1;
        return;
    }
    struct Entry {
        std::string name;
        struct stat st;
    };
    std::vector<Entry> entries;
    while (dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        Entry e{name, {}};
        if (::fstatat(::dirfd(dir), name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    RemoteFolderList subfolders;
    for (const Entry& e : entries) {
        const std::string path = JoinPathWithSeparator(r.sourceFolder, e.name, '/');
        const bool folder = S_ISDIR(e.st.st_mode);
        if (!folder && !S_ISREG(e.st.st_mode) && !S_ISLNK(e.st.st_mode)) {
            // A FIFO would block the reader; sockets and devices are no files to send.
            c_.AppendLog("Skip upload: " + path + " (not a regular file)\r\n");
            continue;
        }
        if (c_.IsNameFiltered(e.name, folder)) continue;
        // A name with a line break stays in the walk: its item fails alone when its turn comes
        // (a folder's record when it is scanned), and the failed list holds it.
        if (folder) {
            RemoteFolder sub = WalkRoot(path, JoinPathWithSeparator(r.targetFolder, e.name, '/'));
            sub.sourceRoot = r.sourceRoot;
            sub.targetRoot = r.targetRoot;
            sub.depth = r.depth + 1;
            subfolders.push_back(std::move(sub));
            continue;
        }
        RemoteItem item;
        item.name = e.name;
        item.size = static_cast<uint64_t>(e.st.st_size);
        item.modified = static_cast<int64_t>(e.st.st_mtime);  // seconds since 1970, UTC
        r.items.push_back(std::move(item));
    }
    RemoteFolderList& list = c_.TransferList();
    list.insert(list.begin() + static_cast<ptrdiff_t>(current + 1), std::make_move_iterator(subfolders.begin()),
                std::make_move_iterator(subfolders.end()));
}

}  // namespace orv::ftp
