// What the FTP engine tells the program, in place of the main window's FTP messages. The engine
// calls these on its own worker thread; the gui implements the interface by posting
// WM_OV_FTP_* messages through a MessageSink, a console tool by printing. Texts never carry a
// password: command lines with PASS arrive masked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/ProgressSink.h"
#include "ftp/FtpLogHook.h"
#include "ftp/RemoteItem.h"

namespace orv::ftp {

// Travels with a finished listing: the folder it shows and the site it belongs to.
struct ListingRecord {
    std::string remotePath;
    uint32_t siteItem = 0;
    uint32_t reserved = 0;
};

// One folder of a remote search: its path as the server named it and the entries found in it
// (the receiver owns them).
struct SearchFolderRecord {
    std::string folder;
    RemoteItemList items;
    uint32_t siteItem = 0;
};

// The report of a session that closed while a transfer was running.
struct TransferDoneRecord {
    uint32_t siteItem = 0;
    RemoteFolderList folders;
    size_t current = 0;  // index into `folders`
    int32_t flag = 1;
};

// A downloaded file to open in the program (a file fetched from an FTP server: mode 4).
struct OpenFileRequest {
    std::string localPath;
    std::string remoteFolder;
    int16_t openMode = 4;
    uint16_t fileType = 0;
    uint32_t origin = 0;  // the site item
};

struct FtpPasswordAnswer {
    std::string password;
    bool save = false;
};

enum class FtpPasswordMode { Site, Firewall };

// The login's question for a password. The engine waits in its state (the login does not go on)
// until FtpConnection::AnswerPassword brings the answer with the same id.
struct FtpPasswordQuestion {
    uint64_t id = 0;
    FtpPasswordMode mode = FtpPasswordMode::Site;
    std::string user;
    bool saveDefault = false;  // the Save box's first state
};

// The progress window of a transfer queue. Besides the bar of the running file (the sink's
// range 0-100 and position) it shows where the file stands in the batch and its name. The
// engine calls it on its own thread, like the events.
class FtpTransferProgress : public ProgressSink {
public:
    // A batch of `fileCount` files begins (or grows, as a folder walk learns its files): the
    // bars start again; the status line stays.
    virtual void StartBatch(int64_t fileCount, const std::string& caption) = 0;
    // File `fileNumber` (from 1) of the batch begins: its bar at 0, its name in the status line.
    virtual void StartFile(int64_t fileNumber, const std::string& name) = 0;
    // File `fileNumber` is passed over: its bar at 100, `text` alone in the status line.
    virtual void SkipFile(int64_t fileNumber, const std::string& text) = 0;
};

class FtpEvents {
public:
    virtual ~FtpEvents() = default;

    // A reply: "code;site" and the reply text.
    virtual void OnReply(const std::string& codeAndSite, const std::string& text) {}
    // A command sent: "command;site" and the line (PASS lines masked).
    virtual void OnCommand(const std::string& commandAndSite, const std::string& line) {}
    // The status word changed; `text` is its status-bar text (empty for most operations).
    virtual void OnStatus(int status, const std::string& text) {}
    // Connect started (the connection's host text is known).
    virtual void OnConnecting(const std::string& hostText) {}
    // The TCP connection could not be made; the session is over.
    virtual void OnConnectFailed(const std::string& reason) {}
    // Logged in and probed: the connection is established.
    virtual void OnConnectionReady(const std::string& hostText) {}
    virtual void OnDisconnected() {}
    virtual void OnSiteClosed(uint32_t siteItem) {}
    virtual void OnTransferDone(std::unique_ptr<TransferDoneRecord> record) {}
    // A download finished whose record asked to open it in the program.
    virtual void OnOpenFile(std::unique_ptr<OpenFileRequest> request) {}
    // A remote search: one call per folder listed, then one at the end (also after a Cancel).
    virtual void OnSearchFolder(std::unique_ptr<SearchFolderRecord> record) {}
    virtual void OnSearchDone(uint32_t siteItem, bool cancelled) {}
    // A listing: the entries (the receiver owns them) and where they come from.
    virtual void OnTreeNotify(RemoteItemList items, std::unique_ptr<ListingRecord> record) {}
    // Reconnect the site to this folder (after a keep-alive 421).
    virtual void OnTreePath(uint32_t siteItem, const std::string& folder) {}
    // A password typed at the login prompt whose Save box was ticked: store it in the site.
    virtual void OnSetSitePassword(uint32_t siteItem, const std::string& password) {}
    virtual void OnSetSiteFirewallPassword(uint32_t siteItem, const std::string& password) {}
    // One FTP log line, ending in CR LF: by default to the program's FTP log.
    virtual void AppendFtpLog(const std::string& line) { WriteFtpLog(line); }
    virtual void PlayConnectSound() {}
    // A transfer queue ran to its end (not cancelled, not a search) with "End Sound" on.
    virtual void PlayEndSound() {}
    // A progress window for the running operation (kinds: 9 download, 10 upload, 11 transfer);
    // destroying the sink closes it. nullptr: no window. A sink that is an FtpTransferProgress
    // also shows each file's number and name.
    virtual std::unique_ptr<ProgressSink> CreateProgressWindow(int kind, bool hidden, bool noPause) { return nullptr; }
    // The login needs a password: show the prompt (with its Save box) and return at once; the
    // answer goes to FtpConnection::AnswerPassword on the engine's thread (FtpSession::Post),
    // nullopt for Cancel. False: the engine asks through the program's Notifier instead.
    virtual bool AskPassword(const FtpPasswordQuestion& question) { return false; }
    // A symbolic link that was opened is no folder (the server refused to change into it): the
    // caller opens `remotePath` as a file.
    virtual void OnLinkIsFile(uint32_t siteItem, const std::string& remotePath) {}
};

}  // namespace orv::ftp
