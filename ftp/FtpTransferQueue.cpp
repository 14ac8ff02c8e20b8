#include "ftp/FtpTransferQueue.h"

#include <sys/stat.h>

#include <charconv>
#include <system_error>

#include "common/FileTypeCodes.h"
#include "common/NameForDisplay.h"
#include "common/Notifier.h"
#include "common/ShellItems.h"
#include "ftp/FtpProtocolText.h"
#include "ftp/FtpTransport.h"

namespace orv::ftp {

namespace fs = std::filesystem;

namespace {
bool IsBrokenOff(int code) { return code == 425 || code == 426 || code == 450 || code == 451; }

std::optional<uint64_t> RegularFileSize(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}
}  // namespace

FtpTransferQueue::FtpTransferQueue(FtpConnection& connection, FtpEvents& events, const FtpSettings& settings)
    : c_(connection), events_(events), settings_(settings) {
    c_.SetReplyHandler(FTP_DOWNLOAD_FILE,
                       [this](FtpConnection&, int code, const std::string& text) { OnReply(code, text); });
    c_.SetReplyHandler(FTP_UPLOAD_FILE,
                       [this](FtpConnection&, int code, const std::string& text) { OnUploadReply(code, text); });
    c_.SetReplyHandler(FTP_CWD_TARGET, [this](FtpConnection&, int code, const std::string& text) {
        OnFolderReply(FTP_CWD_TARGET, code, text);
    });
    c_.SetReplyHandler(FTP_CWD_SOURCE,
                       [this](FtpConnection&, int code, const std::string& text) { OnCwdPwdReply(code, text); });
    c_.SetTransferQueueDriver([this](FtpConnection&) { OnMkdDone(); });
}

FtpTransferQueue::~FtpTransferQueue() {
    c_.SetReplyHandler(FTP_DOWNLOAD_FILE, nullptr);
    c_.SetReplyHandler(FTP_UPLOAD_FILE, nullptr);
    c_.SetReplyHandler(FTP_CWD_TARGET, nullptr);
    c_.SetReplyHandler(FTP_CWD_SOURCE, nullptr);
    c_.SetTransferQueueDriver(nullptr);
    c_.ClearDataReceiver();
}

RemoteFolder* FtpTransferQueue::Record() { return c_.CurrentTransfer(); }

RemoteItem* FtpTransferQueue::Item() {
    RemoteFolder* r = Record();
    return r ? r->Current() : nullptr;
}

bool FtpTransferQueue::Download(RemoteFolderList records) {
    searching_ = false;
    for (RemoteFolder& r : records) r.isDownload = 1;
    return Start(std::move(records), 9);
}

bool FtpTransferQueue::Upload(RemoteFolderList records) {
    searching_ = false;
    for (RemoteFolder& r : records) r.isDownload = 0;
    return Start(std::move(records), 10);
}

bool FtpTransferQueue::Restart(RemoteFolderList records) {
    searching_ = false;
    return Start(std::move(records), 11);
}

bool FtpTransferQueue::Start(RemoteFolderList records, int progressKind) {
    // Ready means no operation runs (a session that closed mid-queue ended it too).
    if (c_.Status() != FTP_READY) return false;
    for (RemoteFolder& r : records) {
        r.done = 0;
        r.result = 0;
    }
    c_.SetTransferList(std::move(records), 0);
    // Whatever a queue that ended with its session left open is let go.
    target_.Abandon();
    DropPartialUnlessResumable();
    source_.Close();
    running_ = true;
    cancelled_ = false;
    record_ = 0;
    overwriteAll_ = skipAll_ = renameAll_ = false;
    questionOpen_ = false;
    uploadRetries_ = 0;
    relist_ = false;
    mkdTried_ = false;
    transferType_ = 0;       // commands between queues may have changed it
    targetFolders_.clear();  // a new queue sees the server as it is now
    FtpConnection::DataReceiver receiver;
    receiver.bytes = [this](const char* data, size_t length) {
        if (c_.Status() != FTP_UPLOAD_FILE) OnDataBytes(data, length);
    };
    receiver.ended = [this](const std::string& failure) {
        if (c_.Status() == FTP_UPLOAD_FILE) return OnUploadDataEnded(failure);
        OnDataEnded(failure);
    };
    receiver.connected = [this] {
        if (c_.Status() == FTP_UPLOAD_FILE) PumpUpload();
    };
    receiver.writable = [this] {
        if (c_.Status() == FTP_UPLOAD_FILE) PumpUpload();
    };
    receiver.timedOut = [this] { return OnTimeout(); };
    c_.SetDataReceiver(std::move(receiver));
    c_.SetStatus(FTP_TRANSFER_IDLE);
    fileCount_ = fileNumber_ = 0;
    batchCaption_.clear();
    if (progressKind) {
        c_.CreateProgressWindow(progressKind, false, false);
        // A kept list counts its first record; the others all their files.
        const RemoteFolderList& list = c_.TransferList();
        for (size_t i = 0; i < list.size() && (progressKind != 11 || i == 0); ++i)
            fileCount_ += int64_t(list[i].items.size());
        batchCaption_ = progressKind == 9    ? "Starting to download files"
                        : progressKind == 10 ? "Starting to upload files"
                                             : "Start to transfer files";
        auto* window = dynamic_cast<FtpTransferProgress*>(c_.Progress());
        if (window && fileCount_ > 0) window->StartBatch(fileCount_, batchCaption_);
    }
    RunQueue();
    return true;
}

void FtpTransferQueue::StartItemProgress(const std::string& name) {
    ++fileNumber_;
    ProgressSink* sink = c_.Progress();
    if (!sink) return;
    auto* window = dynamic_cast<FtpTransferProgress*>(sink);
    if (!window) {
        sink->SetPos(0);
        sink->SetStatus(name);
        return;
    }
    if (fileNumber_ > fileCount_) {
        // A walk learns its files folder by folder: the batch grows by what this folder holds.
        const RemoteFolder* r = Record();
        const size_t left = r && r->currentItem < r->items.size() ? r->items.size() - r->currentItem : 1;
        fileCount_ = fileNumber_ - 1 + int64_t(left);
        window->StartBatch(fileCount_, batchCaption_);
    }
    window->StartFile(fileNumber_, name);
}

void FtpTransferQueue::SkipItemProgress(const std::string& line) {
    ProgressSink* sink = c_.Progress();
    if (!sink) return;
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (auto* window = dynamic_cast<FtpTransferProgress*>(sink)) return window->SkipFile(fileNumber_, text);
    sink->SetPos(100);
    sink->SetStatus(text);
}

// Moves to the next item that is not done and starts it; ends the queue after the last one.
void FtpTransferQueue::RunQueue() {
    while (running_) {
        if (!cancelled_ && c_.IsCancelled()) {
            // Stop/Pause between two items: the queue ends as after a Cancel.
            cancelled_ = true;
            return EndQueue();
        }
        RemoteFolder* r = Record();
        if (!r) return EndQueue();
        if (r->needsListing && !r->done) {
            // A folder of a walk: its contents are learned first.
            if (r->isDownload) return ListSourceFolder();
            ScanUploadFolder();
            continue;
        }
        // A folder of an upload walk is made on the server even without files of its own: its
        // subfolders are made inside it.
        if (!r->isDownload && r->isRecursive && !r->done && r->targetFolder != c_.CurrentFolder())
            return EnterTargetFolder();
        if (r->done || !r->Current()) {
            r->done = 1;
            c_.SetCurrentTransferIndex(++record_);
            continue;
        }
        if (!r->isDownload && r->targetFolder != c_.CurrentFolder()) return EnterTargetFolder();
        retries_ = 0;
        StartItemProgress(r->isDownload ? r->Current()->name : fs::path(r->Current()->name).filename().string());
        StartItem();
        return;
    }
}

void FtpTransferQueue::StartItem() {
    // A failure of this item is reported with its own reason, never an earlier item's.
    Record()->reportCode = 0;
    Record()->reportText.clear();
    if (Record()->isDownload)
        StartDownloadItem();
    else
        StartUploadItem();
}

bool FtpTransferQueue::IsAsciiName(const std::string& name) const {
    if (settings_.transferMode == 1) return true;
    if (settings_.transferMode != 2) return false;
    std::string extension = fs::path(name).extension().string();
    return IsExtensionInList(settings_.asciiExtensions, extension) != 0;
}

void FtpTransferQueue::StartDownloadItem() {
    RemoteFolder& r = *Record();
    RemoteItem& item = *r.Current();
    item.asciiFlag = IsAsciiName(item.name) ? 1 : 0;
    // No command can carry such a path: the item fails alone, before anything is sent for it.
    if (HasLineBreakOrNul(JoinPathWithSeparator(r.sourceFolder, item.name, '/')))
        return FailItem(item.name.find('\0') != std::string::npos ? kNulInName : kLineBreakInName);
    std::string why;
    const auto path = LocalTargetFor(r.targetFolder, item.name, &why);
    if (!path) return FailItem(why);
    std::error_code ec;
    fs::create_directories(r.targetFolder, ec);
    finalPath_ = *path;
    r.targetPath = path->string();
    r.resume = 0;
    r.resumeOffset = 0;
    if (!item.altPath.empty()) {
        // A repeated attempt: the partial file of the earlier one is what counts, whether or not
        // anything exists at the final name. The name it was meant for (a free name the user
        // chose, say) stays its name: a file the user kept is never replaced by it.
        const fs::path alt(item.altPath);
        if (alt.parent_path() != path->parent_path()) return FailItem("the earlier partial file is elsewhere");
        const std::string altName = alt.filename().string();
        const std::string ext = kTempExtension;
        if (altName != item.name + ext && altName.size() > ext.size() &&
            altName.compare(altName.size() - ext.size(), ext.size(), ext) == 0 && altName != item.name)
            finalPath_ = alt.parent_path() / altName.substr(0, altName.size() - ext.size());
        else if (altName != item.name + ext)
            finalPath_ = alt;
        r.targetPath = finalPath_.string();
        const bool canResume = c_.RestSupported() && !item.asciiFlag;
        switch (ClassifyPartial(RegularFileSize(item.altPath), item.size)) {
        case PartialState::Complete:
            if (item.altPath != r.targetPath) {
                DownloadTarget done;
                if (!done.OpenPartial(finalPath_, item.altPath, item.size, &why) ||
                    !done.Commit(settings_.keepServerTime ? item.modified : 0, &why))
                    return FailItem(why);
            }
            c_.AppendLog("Skip download in update or resume mode: " + item.name + "\r\n");
            SkipItemProgress("Skip download in update or resume mode: " + item.name);
            return PassItem();
        case PartialState::Resume:
            if (canResume) {
                r.resume = 1;
                r.resumeOffset = static_cast<int64_t>(*RegularFileSize(item.altPath));
            }
            break;
        default: break;
        }
        return SendType();
    }
    struct stat st {};
    if (::lstat(finalPath_.c_str(), &st) == 0) return CheckExistingTarget();
    SendType();
}

void FtpTransferQueue::CheckExistingTarget() {
    RemoteFolder& r = *Record();
    const RemoteItem& item = *r.Current();
    struct stat st {};
    const bool folder = ::lstat(finalPath_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (r.openAfterDownload) return ApplyDownloadAnswer(folder ? REPLACE_AUTO_RENAME : REPLACE_YES);
    if (skipAll_) return ApplyDownloadAnswer(REPLACE_NO);
    if (renameAll_) return ApplyDownloadAnswer(REPLACE_AUTO_RENAME);
    if (overwriteAll_) return ApplyDownloadAnswer(REPLACE_YES);
    ReplaceQuestion q;
    q.existingPath = finalPath_.string();
    q.existingIsFolder = folder;
    q.existingSize = folder ? 0 : static_cast<uint64_t>(st.st_size);
    q.existingModified = st.st_mtime;
    q.incomingPath = JoinPathWithSeparator(r.sourceFolder, item.name, '/');
    q.incomingSize = item.size;
    q.incomingModified = item.modified;
    q.renameOnly = folder;
    Ask(std::move(q), [this](int32_t answer) { ApplyDownloadAnswer(answer); });
}

void FtpTransferQueue::ApplyDownloadAnswer(int32_t answer) {
    RemoteFolder& r = *Record();
    RemoteItem& item = *r.Current();
    switch (answer) {
    case REPLACE_CANCEL: return CancelFromQuestion();
    case REPLACE_NO_TO_ALL: skipAll_ = true; [[fallthrough]];
    case REPLACE_NO:
        c_.AppendLog("Skip download in update or resume mode: " + item.name + "\r\n");
        SkipItemProgress("Skip download in update or resume mode: " + item.name);
        r.result = TR_LOCAL_FILE_MISSING;
        return PassItem();
    case REPLACE_RENAME_ALL: renameAll_ = true; [[fallthrough]];
    case REPLACE_AUTO_RENAME: {
        // A free name beside the target; a template that leads elsewhere fails the item.
        const fs::path folder = finalPath_.parent_path();
        const fs::path unique = MakeUniqueNameFromTemplate(finalPath_.string(), settings_.renameTemplate);
        std::string why;
        const auto safe = LocalTargetFor(folder, unique.filename().string(), &why);
        if (!safe || unique.parent_path() != folder || *safe == finalPath_)
            return FailItem("no free name for " + finalPath_.string());
        finalPath_ = *safe;
        r.targetPath = finalPath_.string();
        break;
    }
    case REPLACE_YES_TO_ALL: overwriteAll_ = true; break;
    default: break;  // Yes
    }
    SendType();
}

void FtpTransferQueue::Ask(ReplaceQuestion question, std::function<void(int32_t)> then) {
    question.id = ++questionId_;
    questionOpen_ = true;
    onAnswer_ = std::move(then);
    if (!prompt_) {
        // Nobody to ask: a file is replaced, a folder kept and the file put beside it.
        return AnswerReplace(question.id, question.existingIsFolder ? REPLACE_AUTO_RENAME : REPLACE_YES);
    }
    prompt_->Ask(question);
}

void FtpTransferQueue::AnswerReplace(uint64_t id, int32_t answer) {
    if (!running_ || !questionOpen_ || id != questionId_) return;
    questionOpen_ = false;
    if (c_.Status() < FTP_TRANSFER_IDLE || c_.Status() > FTP_MKD_TARGET) {
        // The session closed while the question was open: the queue is over (the connection
        // reported what was left).
        running_ = false;
        onAnswer_ = nullptr;
        return;
    }
    auto then = std::move(onAnswer_);
    onAnswer_ = nullptr;
    if (then) then(answer);
}

void FtpTransferQueue::CancelFromQuestion() {
    cancelled_ = true;
    EndQueue();
}

void FtpTransferQueue::SendType() {
    step_ = 0;
    finalSeen_ = dataEnded_ = draining_ = savingLogged_ = finalFailed_ = false;
    dataFailure_.clear();
    received_ = 0;
    result_ = 0;
    c_.SetStatus(FTP_DOWNLOAD_FILE);
    const RemoteItem* item = Item();
    c_.SetCurrentFile(0, item ? item->size : 0);
    const char type = item && item->asciiFlag ? 'A' : 'I';
    if (type == transferType_) return AskLinkSize();
    typeAsked_ = type;
    c_.SendCommand("TYPE", std::string(1, type));
}

// A symbolic link's listing gives the link's own size (the length of its target's name), not
// the size of the file it leads to: the server is asked for that one (a binary transfer's bytes
// are checked against it), by SIZE, else by MLST, else by the listing of the folder that holds
// the link's target. That listing comes over a data connection like any other: a link to a
// folder of any size costs one listing, never a reply on the control connection that could
// outgrow it. A size of 0, or one that is not a number, says nothing about the file (servers
// give 0 for what they cannot measure): the next way is asked. When none of them says, the file
// is fetched unchecked and the item is reported as such, never as a plain success.
void FtpTransferQueue::AskLinkSize() {
    const RemoteFolder* r = Record();
    const RemoteItem* item = Item();
    sizeUnchecked_ = false;
    if (!r || !item || !item->isLink || item->asciiFlag) return OpenDownloadData();
    step_ = kStepLinkSize;
    c_.SendCommand("SIZE", JoinPathWithSeparator(r->sourceFolder, item->name, '/'));
}

void FtpTransferQueue::TakeLinkSize(int code, const std::string& text) {
    std::optional<uint64_t> size;
    if (step_ == kStepLinkSize && code == 213) size = ParseSizeReply(text);
    if (step_ == kStepLinkFacts && code == 250) size = ParseMlstFileSize(text);
    if (size == uint64_t(0)) size.reset();
    if (size) return UseLinkSize(size);
    if (step_ == kStepLinkSize) {
        step_ = kStepLinkFacts;
        c_.SendCommand("MLST", JoinPathWithSeparator(Record()->sourceFolder, Item()->name, '/'));
        return;
    }
    ListLinkTargetFolder();
}

void FtpTransferQueue::ListLinkTargetFolder() {
    const std::string& target = Item()->linkTarget;
    const std::string& source = Record()->sourceFolder;
    const std::string path =
        !target.empty() && target.front() == '/' ? target : JoinPathWithSeparator(source, target, '/');
    const size_t slash = path.find_last_of('/');
    linkTargetName_ = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    linkTargetFolder_ = slash == 0 ? std::string("/") : path.substr(0, slash == std::string::npos ? 0 : slash);
    // Without the target's own name there is nothing to look for ("." and ".." are folders), and
    // a folder whose name holds a line break cannot be sent. The folder is entered, not named to
    // LIST (which would take a name as a pattern or an option, and hide dot files); the items
    // are fetched by absolute paths, so only a record of an absolute folder lets the server's
    // current folder move.
    if (target.empty() || source.empty() || source.front() != '/' || linkTargetName_.empty() ||
        linkTargetName_ == "." || linkTargetName_ == ".." || linkTargetFolder_.empty() ||
        HasLineBreakOrNul(linkTargetFolder_))
        return UseLinkSize(std::nullopt);
    // A folder listed for an earlier link of this queue is not listed again.
    if (const auto known = targetFolders_.find(linkTargetFolder_); known != targetFolders_.end())
        return SizeFromTargetFolder(known->second);
    step_ = kStepLinkFolder;
    c_.SendCommand("CWD", AppendCharIfMissing(linkTargetFolder_, '/'));
}

void FtpTransferQueue::OnLinkFolderEntered(int code, const std::string& text) {
    if (code != 250) {
        c_.AppendLog("The folder of the target of " + Item()->name + " could not be entered (" + text + ")\r\n");
        targetFolders_[linkTargetFolder_].reset();
        return UseLinkSize(std::nullopt);
    }
    c_.SetCurrentFolder(linkTargetFolder_);
    step_ = kStepLinkListing;
    transferType_ = 0;  // the listing sends its own TYPE
    c_.RunListing("TYPE", "-a", [this](FtpConnection::ListingOutcome outcome) { OnLinkListing(std::move(outcome)); });
}

void FtpTransferQueue::OnLinkListing(FtpConnection::ListingOutcome outcome) {
    if (!running_) return;
    if (cancelled_) return EndQueue();
    std::optional<TargetFolder>& folder = targetFolders_[linkTargetFolder_];
    folder.reset();
    if (outcome.complete) {
        folder.emplace();
        // Only a plain file's entry gives its size: a folder has none, a link its own.
        for (const RemoteItem& entry : outcome.items)
            folder->try_emplace(entry.name,
                                TargetEntry{!entry.isFolder && !entry.isLink && entry.isRetrievable != 0, entry.size});
    } else {
        c_.AppendLog("The folder of the target of " + Item()->name + " could not be listed (" + outcome.failure +
                     ")\r\n");
    }
    SizeFromTargetFolder(folder);
}

void FtpTransferQueue::SizeFromTargetFolder(const std::optional<TargetFolder>& folder) {
    std::optional<uint64_t> size;
    const auto entry = folder ? folder->find(linkTargetName_) : TargetFolder::const_iterator{};
    if (folder && entry != folder->end() && entry->second.plainFile) {
        if (entry->second.size != 0) size = entry->second.size;
    }
    UseLinkSize(size);
}

void FtpTransferQueue::UseLinkSize(std::optional<uint64_t> size) {
    RemoteItem& item = *Item();
    item.size = size.value_or(0);
    sizeUnchecked_ = !size;
    if (sizeUnchecked_) c_.AppendLog("The size of " + item.name + " is not known: it cannot be checked\r\n");
    c_.SetCurrentFile(0, item.size);
    if (transferType_ == 'I') return OpenDownloadData();
    // A listing of the target's folder left the server in ASCII mode.
    step_ = kStepLinkType;
    typeAsked_ = 'I';
    c_.SendCommand("TYPE", "I");
}

void FtpTransferQueue::OpenDownloadData() {
    step_ = 1;
    if (c_.Passive()) {
        c_.SendCommand("PASV");
        return;
    }
    const std::string local = c_.Transport().ControlLocalAddress();
    const int port = local.empty() ? -1 : c_.Transport().ListenData();
    if (port <= 0) return EndTransfer(TR_DOWNLOAD_FAILED, "PORT (cannot listen)");
    c_.SendCommand("PORT", MakePortArgument(local, port));
}

void FtpTransferQueue::OnReply(int code, const std::string& text) {
    if (!running_ || code == 0) return;
    if (draining_) {
        if (code >= 100 && code < 200) return;
        draining_ = false;
        return FinishItem();
    }
    RemoteFolder* r = Record();
    if (!r) return;
    if (cancelled_) {
        // A command's answer came in after the cancel; no transfer runs.
        if (code >= 100 && code < 200) return;
        return EndQueue();
    }
    switch (step_) {
    case 0:
        if (code != 200) {
            transferType_ = 0;
            return EndTransfer(TR_DOWNLOAD_FAILED, "TYPE " + text);
        }
        transferType_ = typeAsked_;
        return AskLinkSize();
    case kStepLinkSize:
    case kStepLinkFacts:
        if (code < 200) return;
        return TakeLinkSize(code, text);
    case kStepLinkFolder:
        if (code < 200) return;
        return OnLinkFolderEntered(code, text);
    case kStepLinkType:
        if (code != 200) {
            transferType_ = 0;
            return EndTransfer(TR_DOWNLOAD_FAILED, "TYPE " + text);
        }
        transferType_ = typeAsked_;
        return OpenDownloadData();
    case 1:
        if (c_.Passive()) {
            std::string host;
            if (code != 227 || !ParsePasvReply(text, host, passivePort_))
                return EndTransfer(TR_DOWNLOAD_FAILED, "PASV " + text);
        } else if (code != 200) {
            return EndTransfer(TR_DOWNLOAD_FAILED, "PORT " + text);
        }
        if (r->resume) {
            step_ = 2;
            c_.SendCommand("REST", std::to_string(r->resumeOffset));
            return;
        }
        return OpenAndRetrieve();
    case 2:
        if (code != 350) {
            // The server cannot resume: resuming is off for this connection and the item
            // starts again from byte 0.
            c_.SetRestSupported(0);
            r->resume = 0;
            r->resumeOffset = 0;
            c_.AppendLog("REST refused, download starts again: " + Item()->name + "\r\n");
            c_.Transport().CloseData();
            return SendType();
        }
        return OpenAndRetrieve();
    case 3:
        if (code < 200) return;  // 125, 150: the transfer runs
        finalSeen_ = true;
        if (code == 226 || code == 250) return TryComplete();
        result_ = IsBrokenOff(code) ? TR_DOWNLOAD_BROKEN : TR_DOWNLOAD_FAILED;
        failure_ = text;
        if (result_ == TR_DOWNLOAD_BROKEN && !dataEnded_ && target_.IsOpen()) {
            // The reply often overtakes the last bytes the server sent: they are read to the
            // data connection's end, so the partial file a resume starts from keeps them.
            finalFailed_ = true;
            return;
        }
        c_.Transport().CloseData();
        target_.Abandon();
        return FinishItem();
    default: return;
    }
}

void FtpTransferQueue::OpenAndRetrieve() {
    RemoteFolder& r = *Record();
    RemoteItem& item = *r.Current();
    std::string why;
    const bool opened = r.resume ? target_.OpenPartial(finalPath_, item.altPath, uint64_t(r.resumeOffset), &why)
                                 : target_.Open(finalPath_, 0, &why);
    if (!opened) {
        r.reportCode = REPORT_OPEN_FILE_FAILED;
        c_.Transport().CloseData();
        return EndTransfer(TR_DOWNLOAD_FAILED, why);
    }
    item.altPath = target_.WritePath().string();
    partialPath_.clear();
    if (target_.WritePath() != target_.FinalPath()) partialPath_ = target_.WritePath();
    partialAscii_ = item.asciiFlag != 0;
    partialExpected_ = item.size;
    received_ = uint64_t(r.resumeOffset);
    step_ = 3;
    if (!c_.SendCommand("RETR", JoinPathWithSeparator(r.sourceFolder, item.name, '/'))) return;
    if (c_.Passive() && !c_.Transport().ConnectData(passivePort_)) {
        target_.Abandon();
        // RETR is out: its answer is consumed before the item ends.
        result_ = TR_DOWNLOAD_FAILED;
        failure_ = "PASV (cannot connect)";
        draining_ = true;
    }
}

void FtpTransferQueue::OnDataBytes(const char* data, size_t length) {
    if (!running_ || step_ != 3 || dataEnded_ || !target_.IsOpen()) return;
    if (!savingLogged_) {
        savingLogged_ = true;
        c_.AppendLog("FTP: Saving File: " + target_.WritePath().string() + "\r\n");
    }
    std::string why;
    if (!target_.Write(data, length, &why)) {
        Record()->reportCode = REPORT_OPEN_FILE_FAILED;
        c_.Transport().CloseData();
        dataEnded_ = true;
        target_.Abandon();
        result_ = TR_DOWNLOAD_FAILED;
        failure_ = why;
        if (finalSeen_) return FinishItem();
        draining_ = true;
        return;
    }
    received_ += length;
    c_.RearmDeadline();  // data moving: the time-out measures silence only
    if (!c_.ReportReceiveProgress(received_, static_cast<int64_t>(Item()->size))) Cancel();
}

void FtpTransferQueue::OnDataEnded(const std::string& failure) {
    if (!running_ || step_ != 3 || dataEnded_) return;
    dataEnded_ = true;
    dataFailure_ = failure;
    c_.RearmDeadline();
    if (finalSeen_) TryComplete();
}

void FtpTransferQueue::TryComplete() {
    if (!finalSeen_ || !dataEnded_) return;  // the other half is awaited
    if (finalFailed_) {
        target_.Abandon();
        return FinishItem();
    }
    std::string why;
    if (!dataFailure_.empty()) {
        target_.Abandon();
        result_ = TR_DOWNLOAD_BROKEN;
        failure_ = dataFailure_;
    } else if (!target_.IsOpen()) {
        result_ = TR_DOWNLOAD_FAILED;
    } else if (const std::string wrong = WrongSize(); !wrong.empty()) {
        // A server may end a transfer it cut short with a 226 all the same: in binary mode the
        // bytes are counted against the size the listing gave. A short file stays in its
        // temporary (a retry resumes it); the target keeps what it had.
        target_.Abandon();
        result_ = received_ < Item()->size ? TR_DOWNLOAD_BROKEN : TR_DOWNLOAD_FAILED;
        failure_ = wrong;
    } else {
        const RemoteItem& item = *Item();
        if (!target_.Commit(settings_.keepServerTime ? item.modified : 0, &why)) {
            result_ = TR_DOWNLOAD_FAILED;
            failure_ = why;
        } else {
            result_ = TR_OK;
            partialPath_.clear();
        }
    }
    FinishItem();
}

std::string FtpTransferQueue::WrongSize() const {
    const RemoteItem* item = c_.CurrentTransfer() ? c_.CurrentTransfer()->Current() : nullptr;
    // ASCII changes line ends on the way, and a size of 0 may be one the listing did not know.
    if (!item || item->asciiFlag || item->size == 0 || received_ == item->size) return {};
    return (received_ < item->size ? "short transfer: " : "more bytes than listed: ") + std::to_string(received_) +
           " of " + std::to_string(item->size) + " bytes";
}

void FtpTransferQueue::DropPartialUnlessResumable() {
    if (partialPath_.empty()) return;
    const fs::path path = std::move(partialPath_);
    partialPath_.clear();
    // Only a binary partial that is not empty and shorter than the file can be resumed; any
    // other one would only lie beside the target.
    const auto size = RegularFileSize(path.string());
    if (!size) return;
    const bool resumable = !partialAscii_ && *size > 0 && (partialExpected_ == 0 || *size < partialExpected_);
    if (!resumable) ::unlink(path.c_str());
}

bool FtpTransferQueue::OnTimeout() {
    if (!running_) return false;
    // The user is being asked: no command is out, nothing can time out.
    if (questionOpen_) return true;
    const bool upload = c_.Status() == FTP_UPLOAD_FILE;
    if (draining_ && cancelled_) {
        // No answer to the transfer the user broke off: the queue ends without it.
        draining_ = false;
        upload ? FinishUploadItem() : FinishItem();
        return true;
    }
    if (draining_ || dataEnded_) {
        // The server's answer to the transfer never came: the control connection has lost a
        // reply, and every later reply would be taken for the wrong command. The connection
        // ends the session (and reports what was left) instead of trying the item again; the
        // queue ends with it.
        draining_ = false;
        running_ = false;
        c_.Transport().CloseData();
        target_.Abandon();
        DropPartialUnlessResumable();
        source_.Close();
        return false;
    }
    if (upload) {
        if (step_ != 6 || cancelled_) return false;
        // The upload or its final reply fell silent: broken off.
        c_.Transport().CloseData();
        source_.Close();
        result_ = TR_UPLOAD_BROKEN;
        failure_ = "data connection timed out";
        if (finalSeen_) {
            FinishUploadItem();
        } else {
            dataEnded_ = true;
            draining_ = true;
            c_.RearmDeadline();
        }
        return true;
    }
    if (step_ != 3 || cancelled_) return false;
    // The data connection (or the final reply) fell silent: broken off.
    c_.Transport().CloseData();
    target_.Abandon();
    result_ = TR_DOWNLOAD_BROKEN;
    failure_ = "data connection timed out";
    if (finalSeen_) {
        FinishItem();
    } else {
        dataEnded_ = true;
        draining_ = true;
        c_.RearmDeadline();
    }
    return true;
}

void FtpTransferQueue::EndTransfer(int32_t result, const std::string& why) {
    result_ = result;
    failure_ = why;
    FinishItem();
}

void FtpTransferQueue::FinishItem() {
    c_.Transport().CloseData();
    target_.Abandon();
    if (cancelled_) return EndQueue();
    if (result_ != TR_OK) DropPartialUnlessResumable();
    RemoteFolder& r = *Record();
    RemoteItem& item = *r.Current();
    r.result = result_;
    if (result_ == TR_DOWNLOAD_BROKEN) {
        ++retries_;
        if (settings_.downloadRetryLimit >= retries_) {
            c_.AppendLog("Retrying download...\r\n");
            return StartItem();
        }
        c_.AppendLog("No more retries, " + item.name + " download failed...\r\n");
        return FailItem(failure_);
    }
    if (result_ != TR_OK) return FailItem(failure_);
    // A size of 0 is no size (servers give it for what they cannot measure), also when no byte
    // came: an empty file and a transfer that sent nothing look alike.
    if (sizeUnchecked_) {
        // The bytes are kept under the name (nothing says they are wrong), and the report says
        // that nothing said they are right either.
        const std::string line = "Unchecked download: " + item.name + " (" + kSizeUncheckedText + ")";
        c_.AppendLog(line + "\r\n");
        if (r.openAfterDownload) {
            // The file opened from the site has no report to go to: the user is told here.
            GetNotifier().Show(NoticeKind::Warning,
                               "The size of " + NameForDisplay(item.name) +
                                   " could not be checked: the file that opens may be incomplete.");
            OpenAfterDownload(r);
            return PassItem();
        }
        r.result = TR_SIZE_UNCHECKED;
        r.reportText = kSizeUncheckedText;
        c_.AddToFailedList(CopyRemoteFolder(r, false));
        r.result = TR_OK;
        r.reportText.clear();
        return PassItem();
    }
    c_.AppendLog("Successful download: " + item.name + "\r\n");
    if (r.openAfterDownload) OpenAfterDownload(r);
    PassItem();
}

void FtpTransferQueue::OpenAfterDownload(const RemoteFolder& r) {
    const std::string path = finalPath_.string();
    // The folder the file was fetched from (its RETR names it whole): the connection's current
    // folder may be another one, and Publish sends the file back to this one.
    const std::string folder = r.sourceFolder.empty() ? c_.CurrentFolder() : r.sourceFolder;
    if (r.openKind == kOpenWithDefaultProgram || (r.openKind == kOpenInEditor && IsBinaryFile(path))) {
        if (!opener_ || !opener_->OpenWithDefaultProgram(path, folder)) c_.AppendLog("Cannot open " + path + "\r\n");
        return;
    }
    if (r.openKind == kOpenInEditor) {
        if (!opener_ || !opener_->OpenInEditor(path, folder)) c_.AppendLog("Cannot open " + path + "\r\n");
        return;
    }
    auto request = std::make_unique<OpenFileRequest>();
    request->localPath = path;
    request->remoteFolder = folder;
    request->openMode = 4;
    request->fileType = r.openKind ? static_cast<uint16_t>(r.openKind) : FileTypeOf(path);
    request->origin = c_.SiteItem();
    events_.OnOpenFile(std::move(request));
}

void FtpTransferQueue::FailItem(const std::string& why) {
    RemoteFolder& r = *Record();
    RemoteItem& item = *r.Current();
    const std::string line = "Fail download: " + item.name + (why.empty() ? std::string() : " (" + why + ")");
    c_.AppendLog(line + "\r\n");
    SkipItemProgress(line);
    if (r.result == TR_OK) r.result = TR_DOWNLOAD_FAILED;
    r.reportText = why;
    if (!r.openAfterDownload) c_.AddToFailedList(CopyRemoteFolder(r, false));
    PassItem();
}

void FtpTransferQueue::PassItem() {
    RemoteFolder& r = *Record();
    ++r.currentItem;
    r.targetPath.clear();
    RunQueue();
}

void FtpTransferQueue::Cancel() {
    if (!running_ || cancelled_) return;
    cancelled_ = true;
    target_.Abandon();
    source_.Close();
    if (questionOpen_) {
        // Nothing is out on the connection while the question waits.
        questionOpen_ = false;
        return EndQueue();
    }
    // A listing is broken off; its ending ends the queue.
    if (c_.ListingRunning()) return c_.AbortListing();
    const bool upload = c_.Status() == FTP_UPLOAD_FILE;
    const bool dataStep = upload ? step_ == 6 : step_ == 3;
    if (dataStep && !finalSeen_) {
        // The transfer is broken off; the server's answer to it is consumed before the
        // connection takes another command.
        c_.Transport().AbortData();
        dataEnded_ = true;
        draining_ = true;
        c_.RearmDeadline();
        return;
    }
    // The final reply is in and only the data's end is awaited: nothing more comes.
    if (dataStep) return EndQueue();
    // A command is out; its answer ends the queue (OnReply).
}

void FtpTransferQueue::EndQueue() {
    if (!running_) return;
    running_ = false;
    questionOpen_ = false;
    c_.Transport().CloseData();
    target_.Abandon();
    DropPartialUnlessResumable();
    source_.Close();
    RemoteFolderList failed = c_.TakeFailedList();
    if (!cancelled_ && !searching_ && settings_.endSound) events_.PlayEndSound();
    std::unique_ptr<TransferDoneRecord> record;
    const RemoteFolder* current = Record();
    // A search transfers nothing: its end is its own event, with no chain of records.
    if (cancelled_ && !searching_ && !(current && current->openAfterDownload) && (current || !failed.empty())) {
        c_.AppendLog("User cancels, stops, or pauses transfer\r\n ");
        record = std::make_unique<TransferDoneRecord>();
        record->siteItem = c_.SiteItem();
        record->folders = std::move(failed);
        // What was left: the running record from its current item on, and every record after it
        // (a folder of a walk not listed yet too: Resume walks it).
        RemoteFolderList& list = c_.TransferList();
        for (size_t i = record_; i < list.size(); ++i) {
            if (!list[i].Current() && !(list[i].needsListing && !list[i].done)) continue;
            RemoteFolder copy = CopyRemoteFolder(list[i]);
            copy.reportCode = REPORT_USER_CANCEL;
            copy.done = 0;
            record->folders.push_back(std::move(copy));
        }
        record->flag = 0;  // cancelled: kept, not reported
    } else if (!cancelled_ && !failed.empty()) {
        record = std::make_unique<TransferDoneRecord>();
        record->siteItem = c_.SiteItem();
        record->folders = std::move(failed);
    }
    c_.ClearDataReceiver();
    // The record leaves before the connection is Ready, so whoever waits for Ready finds it.
    if (record) events_.OnTransferDone(std::move(record));
    if (searching_) {
        searching_ = false;
        events_.OnSearchDone(c_.SiteItem(), cancelled_);
    }
    c_.EndOperation(true);
    // Uploads changed the server's folder: its listing is shown again.
    if (relist_ && !cancelled_) c_.ListFolder(c_.CurrentFolder());
}

}  // namespace orv::ftp
