// One FTP connection on its own worker thread: POSIX non-blocking sockets under poll(2), the
// connection's state machine above them, and a 100 ms tick for time-outs and the periodic reply
// pass. Requests from other threads are queued and run on the worker; events leave through the
// FtpEvents given at construction, called on the worker.
#pragma once

#include <functional>
#include <memory>

#include "ftp/FtpConnection.h"

namespace orv::ftp {

class FtpSession {
public:
    FtpSession(FtpEvents& events, const FtpSettings& settings, FtpLoginMemory* loginMemory = nullptr);
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Runs the request on the worker thread, in order. Dropped after Shutdown.
    void Post(std::function<void(FtpConnection&)> request);
    // Stops the worker and closes every socket; no event is called after it returns.
    void Shutdown();

    // Counts data connections refused because they came from another address than the server.
    int RejectedDataConnections() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;  // shared only with weak handles of late answers
};

}  // namespace orv::ftp
