// Commands on the server's files and folders: rename, move, delete, make and remove a folder, and
// the answer to a raw command. Each is one operation of the connection: the starter sends the
// first command from Ready, the handler of its status sends the next one or ends the operation,
// and a change is followed by a listing of the folder it happened in.
//
// Every path is absolute. The folder a view shows need not be the server's current folder (a
// cached listing is shown without CWD; a transfer leaves the server elsewhere), so a bare name
// could rename or delete another file of that name.
#include "ftp/FtpConnection.h"
#include "ftp/FtpConnectionEntry.h"

namespace orv::ftp {

namespace {

// The folder part of a path ("/a/b" -> "/a", "/b" -> "/"); empty for a bare name.
std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void FtpConnection::RegisterCommandHandlers() {
    SetReplyHandler(FTP_RENAME_FILE,
                    [](FtpConnection& c, int code, const std::string&) { c.OnRenameReply(code, false); });
    SetReplyHandler(FTP_RENAME_FOLDER,
                    [](FtpConnection& c, int code, const std::string&) { c.OnRenameReply(code, true); });
    SetReplyHandler(FTP_MOVE_ITEMS, [](FtpConnection& c, int code, const std::string&) { c.OnMoveReply(code); });
    SetReplyHandler(FTP_DELETE_ITEMS, [](FtpConnection& c, int code, const std::string&) { c.OnDeleteReply(code); });
    SetReplyHandler(FTP_MAKE_FOLDER,
                    [](FtpConnection& c, int code, const std::string&) { c.OnFolderCommandReply(code, true); });
    SetReplyHandler(FTP_REMOVE_FOLDER,
                    [](FtpConnection& c, int code, const std::string&) { c.OnFolderCommandReply(code, false); });
    SetReplyHandler(FTP_QUOTE, [](FtpConnection& c, int code, const std::string&) { c.OnQuoteReply(code); });
}

// The failure line, the end of the operation and, when `relist` is set, a listing of it.
void FtpConnection::CommandFailed(const std::string& word, const std::string& relist) {
    Log("Fail FTP Command: " + word + "\r\n");
    EndOperation(true);
    if (!relist.empty()) ListFolder(relist);
}

// --- rename -----------------------------------------------------------------------------------

bool FtpConnection::RenameItem(const std::string& fromPath, const std::string& toPath) {
    ORV_FTP_ENTRY();
    if (status_ != FTP_READY || fromPath.empty() || toPath.empty()) return false;
    renameFrom_ = fromPath;
    renameTo_ = toPath;
    // A bare name acts in the server's current folder, which is then the one listed.
    commandFolder_ = fromPath.find('/') == std::string::npos ? currentFolder_ : ParentOf(fromPath);
    SetStatus(FTP_RENAME_FILE);
    return SendCommand("RNFR", fromPath);
}

bool FtpConnection::RenameFolder(const std::string& fromPath, const std::string& toPath) {
    ORV_FTP_ENTRY();
    if (status_ != FTP_READY || fromPath.empty() || toPath.empty()) return false;
    renameFrom_ = fromPath;
    renameTo_ = toPath;
    commandFolder_ = ParentOf(toPath);
    SetStatus(FTP_RENAME_FOLDER);
    return SendCommand("RNFR", fromPath);
}

void FtpConnection::OnRenameReply(int code, bool folder) {
    if (code < 200) return;
    const char* word = folder ? "RENAMEDIR" : "RENAME";
    if (step_ == 0) {
        if (code != 350) return CommandFailed(word, {});
        step_ = 1;
        SendCommand("RNTO", renameTo_);
        return;
    }
    if (code != 250) return CommandFailed(word, {});
    const std::string folderToList = commandFolder_;
    EndOperation(true);
    if (!folderToList.empty()) ListFolder(folderToList);
}

// --- move ---------------------------------------------------------------------------------------

bool FtpConnection::MoveItems(std::vector<std::string> paths, const std::string& targetFolder) {
    ORV_FTP_ENTRY();
    if (status_ != FTP_READY || paths.empty() || targetFolder.empty()) return false;
    moveList_.assign(paths.begin(), paths.end());
    renameTo_ = targetFolder;
    const std::string& first = moveList_.front();
    commandFolder_ = first.find('/') == std::string::npos ? currentFolder_ : ParentOf(first);
    MoveNext();
    return status_ == FTP_MOVE_ITEMS;
}

void FtpConnection::MoveNext() {
    if (moveList_.empty()) {
        const std::string folderToList = commandFolder_;
        EndOperation(true);
        ListFolder(folderToList);
        return;
    }
    renameFrom_ = std::move(moveList_.front());
    moveList_.pop_front();
    SetStatus(FTP_MOVE_ITEMS);
    SendCommand("RNFR", renameFrom_);
}

void FtpConnection::OnMoveReply(int code) {
    if (code < 200) return;
    if (step_ == 0) {
        if (code != 350) {
            // The first failure stops the move; what moved so far is shown.
            moveList_.clear();
            return CommandFailed("RNTO", commandFolder_);
        }
        step_ = 1;
        SendCommand("RNTO", JoinPathWithSeparator(renameTo_, NameOf(renameFrom_), '/'));
        return;
    }
    if (code != 250) {
        moveList_.clear();
        return CommandFailed("RNTO", commandFolder_);
    }
    MoveNext();
}

// --- delete -------------------------------------------------------------------------------------

bool FtpConnection::DeleteItems(const std::string& folder, RemoteItemList items) {
    ORV_FTP_ENTRY();
    if (status_ != FTP_READY || items.empty()) return false;
    deleteList_ = std::move(items);
    deleteCursor_ = 0;
    commandFolder_ = folder.empty() ? currentFolder_ : folder;
    DeleteNext();
    return true;
}

void FtpConnection::DeleteNext() {
    while (deleteCursor_ < deleteList_.size()) {
        const RemoteItem& item = deleteList_[deleteCursor_++];
        // A link is removed with DELE whatever it points to: RMD would act on its target.
        deleteWord_ = item.isFolder && !item.isLink ? "RMD" : "DELE";
        const std::string path = JoinPathWithSeparator(commandFolder_, item.name, '/');
        if (HasLineBreakOrNul(path)) {
            // Such a name would smuggle a second command; the others are still deleted.
            Log("Fail FTP Command: " + deleteWord_ + " (line break in name)\r\n");
            continue;
        }
        SetStatus(FTP_DELETE_ITEMS);
        SendCommand(deleteWord_, path);
        return;
    }
    RemoteItemList().swap(deleteList_);
    deleteCursor_ = 0;
    const std::string folderToList = commandFolder_;
    EndOperation(true);
    ListFolder(folderToList);
}

void FtpConnection::OnDeleteReply(int code) {
    if (code < 200) return;
    // RMD answers 250 (some servers 257); a failed item does not stop the others.
    if (code != 250 && code != 257) Log("Fail FTP Command: " + deleteWord_ + "\r\n");
    DeleteNext();
}

// --- make and remove a folder -------------------------------------------------------------------

bool FtpConnection::MakeFolder(const std::string& path) {
    ORV_FTP_ENTRY();
    if (status_ != FTP_READY || path.empty()) return false;
    renameFrom_ = path;
    commandFolder_ = path.find('/') == std::string::npos ? currentFolder_ : ParentOf(path);
    SetStatus(FTP_MAKE_FOLDER);
    return SendCommand("MKD", path);
}

bool FtpConnection::RemoveFolder(const std::string& path) {
    ORV_FTP_ENTRY();
    if (status_ != FTP_READY || path.empty()) return false;
    renameFrom_ = path;
    commandFolder_ = ParentOf(path);
    SetStatus(FTP_REMOVE_FOLDER);
    return SendCommand("RMD", path);
}

void FtpConnection::OnFolderCommandReply(int code, bool make) {
    if (code < 200) return;
    if (code != 250 && code != 257) return CommandFailed(make ? "MKD" : "RMD", {});
    const std::string folderToList = commandFolder_;
    EndOperation(true);
    if (!folderToList.empty()) ListFolder(folderToList);
}

// --- raw commands -------------------------------------------------------------------------------

// Any command may be sent this way: SITE CHMOD answers 200, HELP 214, STAT 211. A positive
// answer (2xx, or 3xx that awaits a next command the user sends) ends it well; 1xx is a mark
// before the final answer.
void FtpConnection::OnQuoteReply(int code) {
    if (code < 200) return;
    if (code >= 400) return CommandFailed("QUOTE", {});
    EndOperation(true);
}

}  // namespace orv::ftp
