// The sockets beneath an FtpConnection: one control channel and at most one data channel. All
// calls are non-blocking; their outcomes come back as calls of the FtpConnection's On* event
// operations, made on the same thread. PosixTransport (FtpSession.cpp) is the real one; tests
// may put a scripted one in its place.
#pragma once

#include <cstdint>
#include <string>

namespace orv::ftp {

class FtpTransport {
public:
    virtual ~FtpTransport() = default;

    // Starts connecting the control channel (IPv4). False with `error` when it cannot even start.
    virtual bool ConnectControl(const std::string& host, int port, std::string& error) = 0;
    // Queues bytes for the control channel; false when the channel is broken.
    virtual bool SendControl(const std::string& bytes) = 0;
    virtual void CloseControl() = 0;
    // Dotted IPv4 addresses of the control channel's two ends; empty when not connected.
    virtual std::string ControlLocalAddress() = 0;
    virtual std::string ControlPeerAddress() = 0;

    // Passive data channel: connects to the control channel's peer address at `port` (the
    // address a PASV reply names is never used).
    virtual bool ConnectData(int port) = 0;
    // Active data channel: listens on the control channel's local address; returns the port,
    // or -1. Only a connection from the control peer's address is accepted.
    virtual int ListenData() = 0;
    virtual void CloseData() = 0;
    // Sends bytes on the connected data channel: returns how many the socket took (0 when it is
    // full or not connected yet), or -1 when the channel is broken. Closing the channel after
    // the last byte (CloseData) tells the peer that the file is complete; bytes taken are
    // still delivered.
    virtual int64_t SendData(const char* data, size_t length) = 0;
    // While set, the connection's OnDataWritable is called whenever the connected data channel
    // can take more bytes (an upload waits for it after a short send). CloseData clears it.
    virtual void WantDataWritable(bool want) = 0;
    // Breaks the data channel off (a reset, not an orderly end): a peer receiving a file then
    // never takes the bytes it has for the whole file.
    virtual void AbortData() { CloseData(); }

    // Monotonic milliseconds.
    virtual int64_t NowMs() = 0;
};

}  // namespace orv::ftp
