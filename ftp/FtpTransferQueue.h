// Downloads of chosen files over an FtpConnection, one item after another, as states of the
// connection: TYPE, PASV or PORT, REST when resuming, RETR, and the data connection's bytes
// written to a DownloadTarget. Nothing blocks: every step is sent by the handler of the reply
// or data event before it.
//
// An item completes only when the server's 226 or 250 and the clean end of the data connection
// have both been seen; only then does the file take its final name. A transfer broken off
// (425, 426, 450, 451, a broken or silent data connection) is tried again up to the retry limit,
// resuming from the partial file when the server takes REST. Failed items go to the failed list;
// at the end of a queue with failures (or a cancel) a TransferDoneRecord leaves through the
// events.
#pragma once

#include <cstdint>
#include <string>

#include "ftp/FtpConnection.h"
#include "ftp/FtpLocalFile.h"

namespace orv::ftp {

class FtpTransferQueue {
public:
    FtpTransferQueue(FtpConnection& connection, FtpEvents& events, const FtpSettings& settings);
    ~FtpTransferQueue();
    FtpTransferQueue(const FtpTransferQueue&) = delete;
    FtpTransferQueue& operator=(const FtpTransferQueue&) = delete;

    // Downloads the items of each record from the remote `sourceFolder` into the local
    // `targetFolder`. False when the connection is not Ready.
    bool Download(RemoteFolderList records);
    // Stops the running transfer: the data connection is closed, the partial file kept, and the
    // server's answer to the broken transfer consumed before the connection is Ready again.
    void Cancel();
    bool Running() const { return running_; }

private:
    void RunQueue();
    void StartItem();
    void SendType();
    void OnReply(int code, const std::string& text);
    void OnDataBytes(const char* data, size_t length);
    void OnDataEnded(const std::string& failure);
    bool OnTimeout();
    void OpenAndRetrieve();
    void TryComplete();
    // The item's transfer is over with `result`; after a broken-off transfer the server's final
    // reply is awaited first when it has not come yet.
    void EndTransfer(int32_t result, const std::string& why);
    void FinishItem();
    void FailItem(const std::string& why);
    void PassItem();
    void EndQueue();
    RemoteFolder* Record();
    RemoteItem* Item();

    FtpConnection& c_;
    FtpEvents& events_;
    FtpSettings settings_;
    bool running_ = false;
    size_t record_ = 0;
    int32_t step_ = 0;
    int32_t result_ = 0;
    int32_t retries_ = 0;
    int passivePort_ = 0;  // the 227 port of the running attempt (the host is the control peer)
    bool finalSeen_ = false;
    bool dataEnded_ = false;
    std::string dataFailure_;
    bool draining_ = false;  // the data connection was broken off; the server's reply is awaited
    bool cancelled_ = false;
    bool savingLogged_ = false;
    uint64_t received_ = 0;
    std::string failure_;
    std::filesystem::path finalPath_;
    DownloadTarget target_;
};

}  // namespace orv::ftp
