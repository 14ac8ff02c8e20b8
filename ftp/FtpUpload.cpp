// The upload steps of the transfer queue, by step:
//   2  the listing of the target folder ("Type A", PASV or PORT, "LIST -a": the connection's
//      listing)                        -> the target's entry, if any, decides (replace question)
//   3  TYPE A or I                     -> PASV or PORT
//   4  PASV / PORT                     -> REST when resuming, else STOR
//   5  REST                            -> STOR
//   6  STOR and the data               -> done, or with a temporary name DELE
//   7  DELE (any answer)               -> RNFR of the temporary name
//   8  RNFR                            -> RNTO of the final name
//   9  RNTO                            -> done
// The target folder is entered first (CWD, PWD), and made when it is missing (MKD, CWD).
#include <sys/stat.h>

#include <algorithm>

#include "common/ShellItems.h"
#include "ftp/FtpProtocolText.h"
#include "ftp/FtpTransferQueue.h"
#include "ftp/FtpTransport.h"

namespace orv::ftp {

namespace fs = std::filesystem;

namespace {
bool IsBrokenUpload(int code) { return code == 425 || code == 426 || code == 450 || code == 451 || code == 452; }
}  // namespace

std::string FtpTransferQueue::LocalPathOf(const RemoteFolder& r, const RemoteItem& item) const {
    if (!item.name.empty() && item.name[0] == '/') return item.name;
    return JoinPathWithSeparator(r.sourceFolder, item.name, '/');
}

// The name the existence listing looks for: the temporary name of an earlier attempt, else the
// file's own name.
std::string FtpTransferQueue::UploadNameOf(const RemoteItem& item) const {
    return item.altPath.empty() ? remoteName_ : item.altPath;
}

// --- the target folder ------------------------------------------------------------------------

void FtpTransferQueue::EnterTargetFolder() {
    c_.SetStatus(FTP_CWD_TARGET);
    step_ = 0;
    c_.SendCommand("CWD", AppendCharIfMissing(Record()->targetFolder, '/'));
}

void FtpTransferQueue::OnFolderReply(int32_t, int code, const std::string& text) {
    if (!running_ || code < 200) return;
    if (cancelled_) return EndQueue();
    RemoteFolder& r = *Record();
    if (step_ == 0) {
        if (code == 250) {
            step_ = 1;
            c_.SendCommand("PWD");
            return;
        }
        if (!mkdTried_) {
            // The folder is missing (or cannot be entered): it is made, then entered again.
            mkdTried_ = true;
            r.result = TR_OK;
            c_.SetStatus(FTP_MKD_TARGET);
            c_.SendCommand("MKD", r.targetFolder);
            return;
        }
        return FailRecord("Fail CWD: " + r.targetFolder);
    }
    if (code != 257) return FailRecord("Fail CWD: " + r.targetFolder);
    // A PWD answer without a quoted name, or with a line break in it, keeps the folder that was
    // entered.
    const std::string folder = FolderAfterPwd(text, r.targetFolder);
    c_.SetCurrentFolder(folder);
    r.targetFolder = folder;
    mkdTried_ = false;
    RunQueue();
}

void FtpTransferQueue::OnMkdDone() {
    if (!running_) return;
    if (cancelled_) return EndQueue();
    RemoteFolder& r = *Record();
    if (r.result == TR_MKD_FAILED) return FailRecord("Fail MKD: " + r.targetFolder);
    EnterTargetFolder();
}

// The record's folder cannot be used: every item left in it goes to the failed list.
void FtpTransferQueue::FailRecord(const std::string& line) {
    RemoteFolder& r = *Record();
    c_.AppendLog(line + "\r\n");
    r.reportText = line;
    if (!r.openAfterDownload && !r.searchOnly) c_.AddToFailedList(CopyRemoteFolder(r, true));
    r.done = 1;
    mkdTried_ = false;
    c_.SetStatus(FTP_TRANSFER_IDLE);
    RunQueue();
}

// --- one item -----------------------------------------------------------------------------------

void FtpTransferQueue::StartUploadItem() {
    RemoteFolder& r = *Record();
    RemoteItem& item = *r.Current();
    relist_ = true;
    localPath_ = LocalPathOf(r, item);
    remoteName_ = fs::path(localPath_).filename().string();
    step_ = 0;
    finalSeen_ = dataEnded_ = draining_ = sendingDone_ = false;
    dataFailure_.clear();
    result_ = TR_OK;
    failure_.clear();
    r.resume = 0;
    r.resumeOffset = 0;
    c_.SetStatus(FTP_UPLOAD_FILE);
    struct stat st {};
    if (::stat(localPath_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        c_.AppendLog("This file or folder " + localPath_ + " does not exist.\r\n");
        r.result = TR_LOCAL_FILE_MISSING;
        r.reportText = "no such local file";
        c_.AddToFailedList(CopyRemoteFolder(r, false));
        return PassItem();
    }
    // No command can carry such a name: the item fails alone, before anything is sent for it.
    if (HasLineBreakOrNul(remoteName_)) return FailUploadItem(kLineBreakInName);
    item.size = static_cast<uint64_t>(st.st_size);
    item.modified = st.st_mtime;
    item.asciiFlag = IsAsciiName(localPath_) ? 1 : 0;
    c_.SetCurrentFile(0, item.size);
    if (r.renamePending) {
        r.renamePending = 0;
        return SendRename();
    }
    // The opening command is "Type A", in this mixed case. The whole folder, hidden entries too:
    // a name given to LIST would be taken as a pattern or an option ("*.c", "-rf"), and a folder
    // of that name would list its contents.
    step_ = 2;
    transferType_ = 0;  // the listing sends its own
    c_.RunListing("Type", "-a", [this](FtpConnection::ListingOutcome outcome) { OnTargetListing(std::move(outcome)); });
}

void FtpTransferQueue::OnUploadReply(int code, const std::string& text) {
    if (!running_ || code == 0) return;
    if (draining_) {
        if (code >= 100 && code < 200) return;
        draining_ = false;
        return FinishUploadItem();
    }
    if (!Record()) return;
    if (cancelled_) {
        if (code >= 100 && code < 200) return;
        return EndQueue();
    }
    switch (step_) {
    case 3:
        if (code != 200) {
            transferType_ = 0;
            return EndUpload(TR_UPLOAD_FAILED, "TYPE " + text);
        }
        transferType_ = typeAsked_;
        return OpenUploadData();
    case 4: {
        std::string host;
        if (c_.Passive() ? (code != 227 || !ParsePasvReply(text, host, passivePort_)) : code != 200)
            return EndUpload(TR_UPLOAD_FAILED, (c_.Passive() ? "PASV " : "PORT ") + text);
        // The 227 port is kept for the STOR that follows a REST.
        if (Record()->resume) {
            step_ = 5;
            c_.SendCommand("REST", std::to_string(Record()->resumeOffset));
            return;
        }
        return OpenAndStore();
    }
    case 5:
        if (code != 350) {
            c_.Transport().CloseData();
            return EndUpload(TR_UPLOAD_REST_REFUSED, "REST " + text);
        }
        return OpenAndStore();
    case 6:
        if (code < 200) return;  // 110, 125, 150: the data flow
        finalSeen_ = true;
        if (code == 226 || code == 250) {
            if (!sendingDone_) {
                // "Complete" before the whole file went: the server has less than the file.
                c_.Transport().CloseData();
                return EndUpload(TR_UPLOAD_FAILED, "STOR ended early: " + text);
            }
            return UploadCompleted();
        }
        c_.Transport().CloseData();
        source_.Close();
        return EndUpload(IsBrokenUpload(code) ? TR_UPLOAD_BROKEN : TR_UPLOAD_FAILED, "STOR " + text);
    case 7:
        step_ = 8;
        c_.SendCommand("RNFR", Record()->Current()->altPath);
        return;
    case 8:
        if (code != 350) return EndUpload(TR_UPLOAD_FAILED, "RNFR " + text);
        step_ = 9;
        c_.SendCommand("RNTO", remoteName_);
        return;
    case 9:
        if (code != 250) return EndUpload(TR_UPLOAD_FAILED, "RNTO " + text);
        return EndUpload(TR_OK, {});
    default: return;
    }
}

// --- the existence listing ----------------------------------------------------------------------

void FtpTransferQueue::OnTargetListing(FtpConnection::ListingOutcome outcome) {
    if (!running_) return;
    if (cancelled_) return EndQueue();
    if (outcome.complete) {
        const std::string name = UploadNameOf(*Record()->Current());
        for (const RemoteItem& entry : outcome.items)
            if (entry.name == name) return ConfirmUploadTarget(&entry);
        return ConfirmUploadTarget(nullptr);
    }
    // The server refused to list the folder: the target is taken as missing.
    if (outcome.stage == 2 && outcome.code >= 400) return ConfirmUploadTarget(nullptr);
    static const char* const kStage[] = {"TYPE ", "PASV ", "LIST "};
    const std::string word = outcome.stage == 1 && !c_.Passive() ? "PORT " : kStage[std::clamp(outcome.stage, 0, 2)];
    EndUpload(TR_LIST_FAILED, outcome.failure.rfind(word, 0) == 0 ? outcome.failure : word + outcome.failure);
}

void FtpTransferQueue::OnUploadDataEnded(const std::string& failure) {
    if (!running_ || dataEnded_) return;
    if (step_ != 6 || sendingDone_) return;
    // The server ended the data connection before the whole file went.
    dataEnded_ = true;
    c_.Transport().AbortData();
    source_.Close();
    result_ = TR_UPLOAD_BROKEN;
    failure_ = failure.empty() ? "data connection closed by the server" : failure;
    if (finalSeen_) return FinishUploadItem();
    draining_ = true;
    c_.RearmDeadline();
}

// What to do with an existing target (`existing` null: there is none).
void FtpTransferQueue::ConfirmUploadTarget(const RemoteItem* existing) {
    RemoteFolder& r = *Record();
    RemoteItem& item = *r.Current();
    r.resume = 0;
    r.resumeOffset = 0;
    if (!existing) return SendUploadType();
    if (item.altPath.empty()) {
        if (existing->isFolder) {
            r.reportCode = REPORT_COLLIDE_WITH_FOLDER;
            c_.AppendLog("Collide with folder and skip: " + localPath_ + "\r\n");
            c_.AddToFailedList(CopyRemoteFolder(r, false));
            return PassItem();
        }
        auto skip = [this] {
            RemoteFolder& rec = *Record();
            rec.result = TR_LOCAL_FILE_MISSING;
            c_.AppendLog("Skip upload in update or resume mode: " + localPath_ + "\r\n");
            SkipItemProgress("Skip upload in update or resume mode: " + localPath_);
            PassItem();
        };
        if (skipAll_) return skip();
        if (overwriteAll_) return SendUploadType();
        ReplaceQuestion q;
        q.existingPath = JoinPathWithSeparator(c_.CurrentFolder(), existing->name, '/');
        q.existingSize = existing->size;
        q.existingModified = existing->modified;
        q.incomingPath = localPath_;
        q.incomingSize = item.size;
        q.incomingModified = item.modified;
        q.isUpload = true;
        Ask(std::move(q), [this, skip](int32_t answer) {
            switch (answer) {
            case REPLACE_CANCEL: return CancelFromQuestion();
            case REPLACE_NO_TO_ALL: skipAll_ = true; return skip();
            case REPLACE_YES_TO_ALL: overwriteAll_ = true; return SendUploadType();
            case REPLACE_YES: return SendUploadType();
            // An upload offers no other name: any other answer (a renaming one, say) keeps the
            // server's file.
            default: return skip();
            }
        });
        return;
    }
    // A repeated attempt: the listing showed what the earlier one left under its name.
    if (item.asciiFlag || existing->isFolder) return SendUploadType();
    struct stat st {};
    if (::stat(localPath_.c_str(), &st) != 0) return SendUploadType();
    const uint64_t localSize = static_cast<uint64_t>(st.st_size);
    if (existing->size == localSize && item.altPath != remoteName_) {
        // The temporary file is whole (all 64 bits of the size agree): only its rename is missing.
        return SendRename();
    }
    if (existing->size > 0 && localSize > existing->size && c_.RestSupported()) {
        r.resume = 1;
        r.resumeOffset = static_cast<int64_t>(existing->size);
    }
    SendUploadType();
}

void FtpTransferQueue::SendUploadType() {
    step_ = 3;
    const char type = Record()->Current()->asciiFlag ? 'A' : 'I';
    if (type == transferType_) return OpenUploadData();
    typeAsked_ = type;
    c_.SendCommand("TYPE", std::string(1, type));
}

void FtpTransferQueue::OpenUploadData() {
    step_ = 4;
    if (c_.Passive()) {
        c_.SendCommand("PASV");
        return;
    }
    const std::string local = c_.Transport().ControlLocalAddress();
    const int port = local.empty() ? -1 : c_.Transport().ListenData();
    if (port <= 0) return EndUpload(TR_UPLOAD_FAILED, "PORT (cannot listen)");
    c_.SendCommand("PORT", MakePortArgument(local, port));
}

void FtpTransferQueue::OpenAndStore() {
    RemoteFolder& r = *Record();
    RemoteItem& item = *r.Current();
    std::string why;
    if (!source_.Open(localPath_, r.resume ? uint64_t(r.resumeOffset) : 0, item.asciiFlag != 0, &why)) {
        r.reportCode = REPORT_OPEN_FILE_FAILED;
        c_.Transport().CloseData();
        return EndUpload(TR_UPLOAD_FAILED, why);
    }
    c_.AppendLog("FTP: Opening File: " + localPath_ + "\r\n");
    if (settings_.uploadToTemp) {
        if (item.altPath.empty()) item.altPath = remoteName_ + kTempExtension;
    } else {
        item.altPath = remoteName_;
    }
    step_ = 6;
    sendingDone_ = dataEnded_ = finalSeen_ = false;
    item.size = source_.FileSize();
    c_.SetCurrentFile(0, item.size);
    if (!c_.SendCommand("STOR", item.altPath)) return;
    if (c_.Passive() && !c_.Transport().ConnectData(passivePort_)) {
        source_.Close();
        result_ = TR_UPLOAD_FAILED;
        failure_ = "PASV (cannot connect)";
        draining_ = true;  // STOR is out: its answer is consumed first
        return;
    }
    c_.Transport().WantDataWritable(true);
}

// Hands the file to the data connection as fast as it takes it. A bounded amount per call: the
// rest follows on the next writable event, so the control channel is served in between.
void FtpTransferQueue::PumpUpload() {
    if (!running_ || cancelled_ || step_ != 6 || sendingDone_ || dataEnded_ || !source_.IsOpen()) return;
    FtpTransport& t = c_.Transport();
    for (int round = 0; round < 16; ++round) {
        const char* data = nullptr;
        size_t length = 0;
        std::string why;
        const bool readable = source_.Peek(&data, &length, &why);
        if (!readable) Record()->reportCode = REPORT_OPEN_FILE_FAILED;
        if (!readable || length == 0) {
            if (!readable || source_.FilePosition() != source_.FileSize()) {
                // Reading failed, or the file changed while it was sent: what went is not the
                // file. The data connection is broken off so that the server never sees an end.
                if (readable) why = "the local file changed during the upload";
                result_ = TR_UPLOAD_FAILED;
                t.AbortData();
                source_.Close();
                dataEnded_ = true;
                failure_ = why;
                if (finalSeen_) return FinishUploadItem();
                draining_ = true;
                return;
            }
            // All bytes are out: closing the data connection tells the server the file ended.
            sendingDone_ = true;
            source_.Close();
            t.CloseData();
            c_.RearmDeadline();
            return;
        }
        const int64_t n = t.SendData(data, length);
        if (n < 0) return OnUploadDataEnded("data connection failed while sending");
        if (n == 0) break;
        source_.Consume(static_cast<size_t>(n));
        c_.RearmDeadline();  // data moving: the time-out measures silence only
        if (!c_.ReportSendProgress(source_.Sent(), static_cast<int64_t>(Record()->Current()->size))) {
            Cancel();
            return;
        }
    }
    t.WantDataWritable(true);
}

void FtpTransferQueue::UploadCompleted() {
    if (settings_.uploadToTemp && Record()->Current()->altPath != remoteName_) {
        step_ = 7;
        c_.SendCommand("DELE", remoteName_);
        return;
    }
    EndUpload(TR_OK, {});
}

void FtpTransferQueue::SendRename() {
    step_ = 8;
    c_.SendCommand("RNFR", Record()->Current()->altPath);
}

void FtpTransferQueue::EndUpload(int32_t result, const std::string& why) {
    // A name with a byte 0xFF went doubled, as the Telnet rule asks; a server that does not
    // follow the rule stores another name. Such an upload is done only when the folder's listing
    // shows the name as it was sent.
    if (result == TR_OK && remoteName_.find('\xff') != std::string::npos && step_ != 10) return VerifyUploadedName();
    result_ = result;
    failure_ = why;
    FinishUploadItem();
}

void FtpTransferQueue::VerifyUploadedName() {
    step_ = 10;
    transferType_ = 0;  // the listing sends its own
    c_.RunListing("TYPE", "-a", [this](FtpConnection::ListingOutcome outcome) {
        if (!running_) return;
        if (cancelled_) return EndQueue();
        bool found = false;
        for (const RemoteItem& entry : outcome.items) found = found || (entry.name == remoteName_ && !entry.isFolder);
        if (!outcome.complete) return EndUpload(TR_UPLOAD_FAILED, "the uploaded name could not be checked");
        EndUpload(found ? TR_OK : TR_UPLOAD_FAILED, found ? std::string() : "the server did not keep the name as sent");
    });
}

void FtpTransferQueue::FinishUploadItem() {
    c_.Transport().CloseData();
    source_.Close();
    targetFolders_.clear();  // the server's folders changed: links' targets are looked at anew
    if (cancelled_) return EndQueue();
    RemoteFolder& r = *Record();
    r.result = result_;
    if (result_ == TR_UPLOAD_REST_REFUSED) {
        // The server cannot resume: resuming is off for this connection, the item starts anew.
        c_.SetRestSupported(0);
        c_.AppendLog("REST refused, upload starts again: " + localPath_ + "\r\n");
        return StartUploadItem();
    }
    if (result_ == TR_UPLOAD_BROKEN) {
        ++uploadRetries_;
        if (settings_.uploadRetryLimit >= uploadRetries_) {
            c_.AppendLog("Retrying upload...\r\n");
            return StartUploadItem();
        }
        c_.AppendLog("No more retries, " + localPath_ + " upload failed...\r\n");
        return FailUploadItem(failure_);
    }
    if (result_ != TR_OK) return FailUploadItem(failure_);
    c_.AppendLog("Successful upload: " + localPath_ + "\r\n");
    PassItem();
}

void FtpTransferQueue::FailUploadItem(const std::string& why) {
    RemoteFolder& r = *Record();
    const std::string line = "Fail upload: " + localPath_ + (why.empty() ? std::string() : " (" + why + ")");
    c_.AppendLog(line + "\r\n");
    SkipItemProgress(line);
    if (r.result == TR_OK) r.result = TR_UPLOAD_FAILED;
    r.reportText = why;
    if (!r.openAfterDownload) c_.AddToFailedList(CopyRemoteFolder(r, false));
    PassItem();
}

}  // namespace orv::ftp
