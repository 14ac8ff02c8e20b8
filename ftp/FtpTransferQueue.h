// Downloads and uploads of chosen files over an FtpConnection, one item after another, as
// states of the connection. A download: TYPE, PASV or PORT, REST when resuming, RETR, and the
// data connection's bytes written to a DownloadTarget. An upload: the target folder entered
// (made when missing), a listing that shows whether the target exists, TYPE, PASV or PORT, REST
// when resuming, STOR fed from an UploadSource as the socket takes bytes, and with temporary
// names DELE, RNFR and RNTO. Nothing blocks: every step is sent by the handler of the reply or
// data event before it.
//
// An item completes only when the server's 226 or 250 and the clean end of the data connection
// have both been seen and, in binary mode, the bytes received are the size the listing gave;
// only then does the file take its final name (it is written under a temporary name until
// then). A transfer broken off (425, 426, 450, 451, a broken or silent data connection, a 226
// after too few bytes) is tried again up to the retry limit, resuming from the partial file when
// the server takes REST. A reply that never comes on the control connection ends the session:
// the client and the server no longer agree on what is answered. Failed items go to the failed list;
// at the end of a queue with failures (or a cancel) a TransferDoneRecord leaves through the
// events.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "ftp/FtpConnection.h"
#include "ftp/FtpDataSocket.h"
#include "ftp/FtpLocalFile.h"
#include "ftp/FtpReplacePrompt.h"

namespace orv::ftp {

// Open kinds of an open-after-download record besides the program's file-type codes.
constexpr int16_t kOpenWithDefaultProgram = 503;
constexpr int16_t kOpenInEditor = 505;
// Why an item or a folder whose name holds CR, LF or NUL was not transferred.
inline constexpr char kLineBreakInName[] = "the name holds a line break";
inline constexpr char kNulInName[] = "the name holds a NUL byte";

class FtpTransferQueue {
public:
    FtpTransferQueue(FtpConnection& connection, FtpEvents& events, const FtpSettings& settings);
    ~FtpTransferQueue();
    FtpTransferQueue(const FtpTransferQueue&) = delete;
    FtpTransferQueue& operator=(const FtpTransferQueue&) = delete;

    // Downloads the items of each record from the remote `sourceFolder` into the local
    // `targetFolder`. False when the connection is not Ready.
    bool Download(RemoteFolderList records);
    // Uploads the items of each record (local paths, or names below the record's local
    // `sourceFolder`) into the remote `targetFolder`. False when the connection is not Ready.
    bool Upload(RemoteFolderList records);
    // Takes a remote folder and everything below it into a local folder, depth first: each
    // folder is entered and listed, its files downloaded, then its subfolders in listing order.
    // The site's name filters choose the entries. Links are taken as files; folders deeper than
    // kMaxFolderDepth levels are skipped.
    bool DownloadFolder(const std::string& remoteFolder, const std::string& localFolder);
    // Sends a local folder and everything below it into a remote folder, depth first.
    bool UploadFiles(const std::string& localFolder, const std::string& remoteFolder);
    // Lists a remote folder (and, `recursive`, every folder below it) and reports each folder's
    // entries through FtpEvents::OnSearchFolder, then FtpEvents::OnSearchDone. The name pattern,
    // the lists and the dates choose the files reported; folders are always walked.
    bool SearchFolders(const std::string& remoteFolder, bool recursive);
    static constexpr int32_t kMaxFolderDepth = 64;
    // Starts a kept failed list again (records of either direction, as they were kept).
    bool Restart(RemoteFolderList records);
    // New settings (a changed transfer mode, say): they count from the next item on.
    void SetSettings(const FtpSettings& settings) { settings_ = settings; }
    // The replace question's asker; without one an existing target is replaced.
    void SetReplacePrompt(ReplacePrompt* prompt) { prompt_ = prompt; }
    // The answer to the open replace question `id` (a REPLACE_* value).
    void AnswerReplace(uint64_t id, int32_t answer);
    void SetDownloadOpener(DownloadOpener* opener) { opener_ = opener; }
    // Stops the running transfer: the data connection is closed, the partial file kept, and the
    // server's answer to the broken transfer consumed before the connection is Ready again.
    void Cancel();
    bool Running() const { return running_; }

private:
    bool Start(RemoteFolderList records, int progressKind);
    void RunQueue();
    void StartItem();
    void StartDownloadItem();
    // Decides what happens to a download whose target exists; false when it waits for the
    // replace answer (the item then goes on from the answer).
    void CheckExistingTarget();
    void ApplyDownloadAnswer(int32_t answer);
    void ContinueDownload();
    bool IsAsciiName(const std::string& name) const;
    void Ask(ReplaceQuestion question, std::function<void(int32_t)> then);
    void CancelFromQuestion();
    void OpenAfterDownload(const RemoteFolder& r);
    // Folder walks (FtpFolderTransfer.cpp).
    bool StartWalk(RemoteFolder root, int progressKind);
    void ListSourceFolder();
    void OnCwdPwdReply(int code, const std::string& text);
    void OnFolderListing(FtpConnection::ListingOutcome outcome);
    void TakeFolderListing(RemoteItemList entries);
    void TakeSearchListing(RemoteItemList entries);
    void ScanUploadFolder();
    void SkipFolder(const std::string& why);
    // Logs the folder `r` of a walk as not walked and keeps it in the failed list, to be listed
    // again by a retry (a search keeps none).
    void KeepFailedFolder(RemoteFolder& r, const std::string& why);
    // Uploads (FtpUpload.cpp).
    void StartUploadItem();
    void EnterTargetFolder();
    void OnFolderReply(int32_t status, int code, const std::string& text);
    void OnMkdDone();
    void FailRecord(const std::string& line);
    void OnUploadReply(int code, const std::string& text);
    void OnTargetListing(FtpConnection::ListingOutcome outcome);
    void ConfirmUploadTarget(const RemoteItem* existing);
    void SendUploadType();
    void OpenAndStore();
    void PumpUpload();
    void OnUploadDataEnded(const std::string& failure);
    void UploadCompleted();
    void SendRename();
    void EndUpload(int32_t result, const std::string& why);
    // Lists the target folder and ends the upload as done only when it shows the name as sent.
    void VerifyUploadedName();
    void FinishUploadItem();
    void FailUploadItem(const std::string& why);
    std::string LocalPathOf(const RemoteFolder& r, const RemoteItem& item) const;
    std::string UploadNameOf(const RemoteItem& item) const;
    void SendType();
    // A link's size before its RETR (see FtpTransferQueue.cpp): SIZE, MLST, then the listing of
    // the folder that holds its target (entered by CWD), each answer taken by TakeLinkSize,
    // OnLinkFolderEntered or OnLinkListing.
    void AskLinkSize();
    void TakeLinkSize(int code, const std::string& text);
    void ListLinkTargetFolder();
    void OnLinkFolderEntered(int code, const std::string& text);
    void OnLinkListing(FtpConnection::ListingOutcome outcome);
    // What the listing of a link target's folder said of each name: a plain file and its size,
    // or something else (0). The first entry of a name counts.
    struct TargetEntry {
        bool plainFile = false;
        uint64_t size = 0;
    };
    using TargetFolder = std::unordered_map<std::string, TargetEntry>;
    // Takes the running link's size from its target folder's listing (nullopt: it failed).
    void SizeFromTargetFolder(const std::optional<TargetFolder>& folder);
    void UseLinkSize(std::optional<uint64_t> size);
    static constexpr int32_t kStepLinkSize = 4;
    static constexpr int32_t kStepLinkFacts = 11;
    static constexpr int32_t kStepLinkListing = 12;
    static constexpr int32_t kStepLinkType = 13;
    static constexpr int32_t kStepLinkFolder = 14;
    void OpenDownloadData();
    void OpenUploadData();
    void OnReply(int code, const std::string& text);
    void OnDataBytes(const char* data, size_t length);
    void OnDataEnded(const std::string& failure);
    bool OnTimeout();
    void OpenAndRetrieve();
    void TryComplete();
    // Why the bytes received are not the file (binary transfers of a known size); "" when they are.
    std::string WrongSize() const;
    // After a failure: the temporary file is removed unless a later attempt can resume it.
    void DropPartialUnlessResumable();
    // The item's transfer is over with `result`; after a broken-off transfer the server's final
    // reply is awaited first when it has not come yet.
    void EndTransfer(int32_t result, const std::string& why);
    void FinishItem();
    void FailItem(const std::string& why);
    void PassItem();
    void EndQueue();
    // The progress window moves to the next file / shows a file passed over with `line`.
    void StartItemProgress(const std::string& name);
    void SkipItemProgress(const std::string& line);
    RemoteFolder* Record();
    RemoteItem* Item();

    FtpConnection& c_;
    FtpEvents& events_;
    FtpSettings settings_;
    ReplacePrompt* prompt_ = nullptr;
    DownloadOpener* opener_ = nullptr;
    bool running_ = false;
    // Answers that last to the operation's end.
    bool overwriteAll_ = false, skipAll_ = false, renameAll_ = false;
    // The open replace question: its id and what its answer does.
    uint64_t questionId_ = 0;
    bool questionOpen_ = false;
    std::function<void(int32_t)> onAnswer_;
    int32_t uploadRetries_ = 0;  // over the whole operation
    // The progress window's batch: files counted and the number of the running one.
    int64_t fileCount_ = 0, fileNumber_ = 0;
    std::string batchCaption_;
    // Uploads: the local file, the names of the running item.
    UploadSource source_;
    std::string localPath_, remoteName_;
    bool mkdTried_ = false;
    bool relist_ = false;               // an upload ran: the server's folder is listed again at the end
    bool searching_ = false;            // the queue is a search: its end is reported as such
    std::vector<std::string> visited_;  // the server's names of the folders a walk listed
    bool sendingDone_ = false;
    size_t record_ = 0;
    int32_t step_ = 0;
    int32_t result_ = 0;
    int32_t retries_ = 0;
    int passivePort_ = 0;  // the 227 port of the running attempt (the host is the control peer)
    // The representation type the server last took from this queue ('A' or 'I'), 0 when unknown
    // (before the first TYPE, after a listing, which sends its own, and after a refused TYPE).
    // An item whose type is the same sends none: a thousand small files cost no extra round trip.
    char transferType_ = 0;
    char typeAsked_ = 0;
    bool finalSeen_ = false;
    bool dataEnded_ = false;
    bool finalFailed_ = false;  // a broken-off final reply waits for the data's end
    std::string dataFailure_;
    bool draining_ = false;  // the data connection was broken off; the server's reply is awaited
    bool cancelled_ = false;
    bool savingLogged_ = false;
    bool sizeUnchecked_ = false;  // the running link's size could not be had: nothing to check
    // The running link's target: the folder that holds it and its name there.
    std::string linkTargetFolder_, linkTargetName_;
    // The target folders listed for links in this queue, failed listings too: fifty links into
    // one large folder list it once.
    std::map<std::string, std::optional<TargetFolder>> targetFolders_;
    uint64_t received_ = 0;
    std::string failure_;
    std::filesystem::path finalPath_;
    DownloadTarget target_;
    // The running download's temporary file until it takes its name, with what decides whether
    // a later attempt can resume it.
    std::filesystem::path partialPath_;
    bool partialAscii_ = false;
    uint64_t partialExpected_ = 0;
};

}  // namespace orv::ftp
