/*
 * Drives one FTP control connection and its data channel from a single worker thread. Loop polls a
 * wake descriptor and the open sockets and turns what it finds into calls on the FtpConnection,
 * which calls back into PosixTransport to connect, listen, send and close. Other threads reach the
 * connection through Post, which queues a request under a mutex and wakes the poll. Once the
 * worker has started, sockets and connection are used there without locks. Stop refuses new
 * requests, ends the loop and joins the thread, and the worker closes the sockets on its way out.
 */
#include "ftp/FtpSession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ftp/FtpTransport.h"
#include "platform/fs/UniqueFd.h"

namespace orv::ftp {

namespace {

constexpr int kTickMs = 100;
// Must not exceed kDataReadSize, because control reads go into the same buffer, which has that
// size.
constexpr size_t kControlReadSize = 16384;
// With 16 reads per round, one poll round takes at most 16 × 256 KiB = 4 MiB of data.
constexpr size_t kDataReadSize = 256 * 1024;
// Reads per poll round on the data channel, so a fast listing cannot starve the control channel.
constexpr int kDataReadsPerRound = 16;

std::string Dotted(const sockaddr_in& a) {
    // Zeroed, so a failed conversion gives an empty string.
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    return buf;
}

// Gives the outcome of a non-blocking connect, 0 for success. Reading SO_ERROR also clears it, so
// the value must be kept from the one call.
int SocketError(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

// The sockets of one connection. Single-threaded: used only on the session's worker.
class PosixTransport final : public FtpTransport {
public:
    // Set by Impl, which owns both objects; AcceptData reports through it.
    FtpConnection* connection = nullptr;
    plat::UniqueFd controlFd;
    bool controlConnecting = false;
    // Command bytes the kernel has not taken yet. While there are some, Loop also polls the
    // control socket for POLLOUT.
    std::string outbound;
    // At most one of dataFd and listenFd is open: ConnectData and ListenData close both first, and
    // AcceptData drops the listener before it stores the accepted socket.
    plat::UniqueFd dataFd;
    bool dataConnecting = false;
    // POLLOUT is asked for only while this is set. An idle socket is nearly always writable, so
    // asking all the time would make poll return at once, round after round.
    bool wantWrite = false;
    plat::UniqueFd listenFd;
    int rejected = 0;

    // Returning true means only that the connect is under way; ControlEvent reports how it ended.
    // The name lookup blocks the worker, so queued requests and Stop wait until it returns.
    bool ConnectControl(const std::string& host, int port, std::string& error) override {
        CloseControl();
        if (port <= 0 || port > 65535) {
            error = "Invalid port";
            return false;
        }
        addrinfo hints{};
        hints.ai_family = AF_INET;  // PORT and PASV speak IPv4 only
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        const std::string service = std::to_string(port);
        const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &res);
        if (rc != 0 || !res) {
            // This second lookup serves only to choose the message. The connect fails either way,
            // and the resolver text comes from the first lookup's code.
            hints.ai_family = AF_INET6;
            addrinfo* res6 = nullptr;
            if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &res6) == 0 && res6) {
                ::freeaddrinfo(res6);
                error = "The host has only IPv6 addresses; IPv6 is not supported";
            } else {
                error = std::string("Cannot resolve host: ") + ::gai_strerror(rc);
            }
            return false;
        }
        sockaddr_in addr{};
        std::memcpy(&addr, res->ai_addr, std::min<size_t>(sizeof addr, res->ai_addrlen));
        ::freeaddrinfo(res);
        controlFd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!controlFd) {
            error = std::string("Cannot create socket: ") + std::strerror(errno);
            return false;
        }
        // Commands are short, so they are sent at once instead of being held back to be joined
        // with later ones.
        const int one = 1;
        ::setsockopt(controlFd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(controlFd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
            error = std::string("Cannot connect: ") + std::strerror(errno);
            controlFd.reset();
            return false;
        }
        // Set even when connect succeeded at once; the socket then polls as writable and takes the
        // same path through ControlEvent.
        controlConnecting = true;
        return true;
    }

    // True can mean that some bytes still wait in outbound. New bytes are appended behind those,
    // which keeps the commands in order.
    bool SendControl(const std::string& bytes) override {
        if (!controlFd || controlConnecting) return false;
        outbound += bytes;
        return Flush();
    }

    bool Flush() {
        while (!outbound.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // SIGPIPE would by default end the process.
            const ssize_t n = ::send(controlFd.get(), outbound.data(), outbound.size(), MSG_NOSIGNAL);
            if (n > 0) {
                outbound.erase(0, static_cast<size_t>(n));
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return true;  // the rest goes when the socket is writable
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return false;
            }
        }
        return true;
    }

    void CloseControl() override {
        controlFd.reset();
        controlConnecting = false;
        // Unsent commands must not go out on the next connection.
        outbound.clear();
        CloseData();
    }

    // The socket's own address when local is true, the server's when false. The output is to be
    // used only when this returns true.
    bool Address(bool local, sockaddr_in& out) {
        if (!controlFd) return false;
        socklen_t len = sizeof out;
        const int rc = local ? ::getsockname(controlFd.get(), reinterpret_cast<sockaddr*>(&out), &len)
                             : ::getpeername(controlFd.get(), reinterpret_cast<sockaddr*>(&out), &len);
        return rc == 0 && out.sin_family == AF_INET;
    }

    std::string ControlLocalAddress() override {
        sockaddr_in a{};
        return Address(true, a) ? Dotted(a) : std::string();
    }
    std::string ControlPeerAddress() override {
        sockaddr_in a{};
        return Address(false, a) ? Dotted(a) : std::string();
    }

    // Only the port comes from the caller. The address is that of the control connection's peer,
    // so data goes to the same host as the commands. As with the control socket, true means the
    // connect has begun.
    bool ConnectData(int port) override {
        CloseData();
        sockaddr_in peer{};
        if (port <= 0 || port > 65535 || !Address(false, peer)) return false;
        peer.sin_port = htons(static_cast<uint16_t>(port));
        dataFd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!dataFd) return false;
        if (::connect(dataFd.get(), reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
            dataFd.reset();
            return false;
        }
        dataConnecting = true;
        return true;
    }

    int ListenData() override {
        CloseData();
        sockaddr_in local{};
        if (!Address(true, local)) return -1;
        // Port 0 lets the system choose a free port, and getsockname below reads back which one it
        // took. The address stays the one the control connection uses, which the server can
        // already reach.
        local.sin_port = 0;
        listenFd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!listenFd) return -1;
        socklen_t len = sizeof local;
        if (::bind(listenFd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::listen(listenFd.get(), 5) != 0 ||
            ::getsockname(listenFd.get(), reinterpret_cast<sockaddr*>(&local), &len) != 0) {
            listenFd.reset();
            return -1;
        }
        return ntohs(local.sin_port);
    }

    void CloseData() override {
        dataFd.reset();
        listenFd.reset();
        dataConnecting = false;
        wantWrite = false;
    }

    // Returns the bytes taken, which may be fewer than length, 0 when nothing can be sent now, or
    // -1 on failure. After a short count the caller sends the rest once WantDataWritable has
    // brought an OnDataWritable call.
    int64_t SendData(const char* data, size_t length) override {
        if (!dataFd) return -1;
        if (dataConnecting || length == 0) return 0;
        for (;;) {
            const ssize_t n = ::send(dataFd.get(), data, length, MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            return -1;
        }
    }

    void WantDataWritable(bool want) override { wantWrite = want; }

    void AbortData() override {
        if (dataFd && !dataConnecting) {
            // Linger on with a time of 0 makes close send a reset instead of a normal end, so the
            // server does not see a cut-off upload end like a complete file.
            const linger reset{1, 0};
            ::setsockopt(dataFd.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        CloseData();
    }

    // The steady clock does not jump when the system time is changed. Only differences between two
    // values have a meaning.
    int64_t NowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // A data connection is taken only from the server's own address.
    void AcceptData() {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const int fd =
            ::accept4(listenFd.get(), reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        plat::UniqueFd accepted(fd);
        sockaddr_in peer{};
        if (from.sin_family != AF_INET || !Address(false, peer) || from.sin_addr.s_addr != peer.sin_addr.s_addr) {
            // The listener stays open, so the server's own connection can still arrive; the
            // refused socket closes when accepted goes out of scope.
            ++rejected;
            return;
        }
        // One listener serves one connection. The state is complete before the callback, which may
        // send on the new channel or close it.
        listenFd.reset();
        dataFd = std::move(accepted);
        dataConnecting = false;
        connection->OnDataConnected();
    }
};

}  // namespace

struct FtpSession::Impl {
    // Declared before connection, which takes a reference to it, so it is built first and
    // destroyed last.
    PosixTransport transport;
    FtpConnection connection;
    plat::UniqueFd wakeFd;
    // Guards queue and accepting.
    std::mutex mutex;
    std::vector<std::function<void(FtpConnection&)>> queue;
    bool accepting = true;
    std::atomic<bool> stop{false};
    std::atomic<int> rejected{0};
    std::thread worker;
    // Shared by control and data reads. The next read overwrites it, so a callback must use or
    // copy the bytes before it returns.
    std::vector<char> buffer;

    Impl(FtpEvents& events, const FtpSettings& settings, FtpLoginMemory* memory)
        : connection(transport, events, settings, memory) {
        transport.connection = &connection;
        wakeFd.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        buffer.resize(kDataReadSize);
    }

    void Start() {
        worker = std::thread([this] { Loop(); });
    }

    // Callable from any thread. The wake comes after the lock is released, so the worker does not
    // wake just to wait for the mutex.
    void Post(std::function<void(FtpConnection&)> request) {
        {
            std::lock_guard lock(mutex);
            if (!accepting) return;
            queue.push_back(std::move(request));
        }
        Wake();
    }

    ~Impl() { Stop(); }

    // Must not run on the worker, which cannot join itself, so an event handler must not shut down
    // its own session. A second call finds nothing to join, so Shutdown followed by the destructor
    // is fine.
    void Stop() {
        {
            std::lock_guard lock(mutex);
            accepting = false;
        }
        stop = true;
        Wake();
        if (worker.joinable()) worker.join();
    }

    // The eventfd adds up its writes, so several wakes before the worker reads it become one.
    void Wake() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd.get(), &one, sizeof one);
    }

    void RunRequests() {
        uint64_t count = 0;
        // The counter is cleared before the queue is taken. In the other order, a request posted
        // between the two steps would lose its wake and sit in the queue until another one came.
        [[maybe_unused]] ssize_t n = ::read(wakeFd.get(), &count, sizeof count);
        std::vector<std::function<void(FtpConnection&)>> batch;
        {
            std::lock_guard lock(mutex);
            // Requests run without the lock, so they may call Post themselves; what they add runs
            // in a later round.
            batch.swap(queue);
        }
        for (auto& request : batch) {
            if (stop) return;
            request(connection);
        }
    }

    void ControlEvent(short revents) {
        PosixTransport& t = transport;
        if (t.controlConnecting) {
            if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
            // Poll reports a finished connect the same way whether it worked or not; only the
            // socket error tells them apart.
            const int err = SocketError(t.controlFd.get());
            if (err == 0) {
                t.controlConnecting = false;
                connection.OnControlConnected();
            } else {
                connection.OnControlConnectFailed(std::string("Cannot connect: ") + std::strerror(err));
            }
            return;
        }
        if ((revents & POLLOUT) && !t.Flush()) {
            connection.OnControlClosed();
            return;
        }
        // Hang-up and error are read too: recv first returns bytes that are still waiting, then 0
        // or the error. One read per round is enough, since poll reports again while bytes remain.
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(t.controlFd.get(), buffer.data(), kControlReadSize, 0);
            if (n > 0) {
                connection.OnControlBytes(buffer.data(), static_cast<size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                connection.OnControlClosed();
            }
        }
    }

    void DataEvent(short revents) {
        PosixTransport& t = transport;
        if (t.dataConnecting) {
            if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
            if (const int err = SocketError(t.dataFd.get()); err != 0) {
                // Closed before the callback, so the connection finds no data channel and may open
                // a new one.
                t.dataFd.reset();
                t.dataConnecting = false;
                connection.OnDataFailed(std::string("could not be made: ") + std::strerror(err));
                return;
            }
            t.dataConnecting = false;
            connection.OnDataConnected();
            return;
        }
        // Remembered to notice when OnDataWritable closes or replaces the channel.
        const int fd = t.dataFd.get();
        if ((revents & POLLOUT) && t.wantWrite) {
            connection.OnDataWritable();
            // The upload may have ended the channel (last byte sent, or a failure).
            if (!t.dataFd.valid() || t.dataFd.get() != fd) return;
        }
        if (!(revents & (POLLIN | POLLHUP | POLLERR))) return;
        // The validity test is repeated because OnDataBytes may close the channel between reads.
        for (int i = 0; i < kDataReadsPerRound && t.dataFd.valid(); ++i) {
            const ssize_t n = ::recv(t.dataFd.get(), buffer.data(), buffer.size(), 0);
            if (n > 0) {
                connection.OnDataBytes(buffer.data(), static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n < 0 && errno == EINTR) continue;
            // End of the data (0 bytes), or an error such as a reset: the data are then not
            // complete, whatever the server replies.
            const int err = n < 0 ? errno : 0;
            t.dataFd.reset();
            if (err == 0)
                connection.OnDataClosed();
            else
                connection.OnDataFailed(err == ECONNRESET ? std::string("reset")
                                                          : std::string("failed: ") + std::strerror(err));
            return;
        }
    }

    void Loop() {
        int64_t nextTick = transport.NowMs() + kTickMs;
        while (!stop) {
            // Room for the wake descriptor, data socket, listener and control socket. The wake
            // descriptor is in slot 0 at all times; the others take a slot only when open.
            pollfd fds[4];
            int n = 0;
            fds[n++] = {wakeFd.get(), POLLIN, 0};
            const int dataIndex = transport.dataFd.valid() ? n : -1;
            if (dataIndex >= 0)
                fds[n++] = {transport.dataFd.get(),
                            static_cast<short>(transport.dataConnecting ? POLLOUT
                                               : transport.wantWrite    ? POLLIN | POLLOUT
                                                                        : POLLIN),
                            0};
            const int listenIndex = transport.listenFd.valid() ? n : -1;
            if (listenIndex >= 0) fds[n++] = {transport.listenFd.get(), POLLIN, 0};
            const int controlIndex = transport.controlFd.valid() ? n : -1;
            if (controlIndex >= 0) {
                short ev = POLLIN;
                // During a connect only its completion matters. Afterwards replies are polled for,
                // and writability only while commands wait.
                if (transport.controlConnecting || !transport.outbound.empty())
                    ev = transport.controlConnecting ? POLLOUT : POLLIN | POLLOUT;
                fds[n++] = {transport.controlFd.get(), ev, 0};
            }
            const int64_t wait = std::max<int64_t>(0, nextTick - transport.NowMs());
            const int rc = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(wait));
            if (stop) break;
            if (rc > 0) {
                // Requests and handlers may close or replace sockets that were polled, so the
                // branches below first check that a slot's descriptor is still the current one.
                if (fds[0].revents) RunRequests();
                // Data first: when the listing's end and its 226 arrive together, the close is
                // then already known when the reply is handled.
                if (dataIndex >= 0 && fds[dataIndex].revents && transport.dataFd.get() == fds[dataIndex].fd)
                    DataEvent(fds[dataIndex].revents);
                if (listenIndex >= 0 && fds[listenIndex].revents && transport.listenFd.get() == fds[listenIndex].fd) {
                    transport.AcceptData();
                    // Copies the worker's plain count to the atomic that other threads read.
                    rejected = transport.rejected;
                }
                if (controlIndex >= 0 && fds[controlIndex].revents && transport.controlFd.get() == fds[controlIndex].fd)
                    ControlEvent(fds[controlIndex].revents);
            }
            const int64_t now = transport.NowMs();
            if (now >= nextTick) {
                // Counted from now, so a delay gives one tick and no burst: a tick due at 1000 but
                // reached at 1350 runs once, and the next is due at 1450.
                nextTick = now + kTickMs;
                connection.Tick();
            }
        }
        transport.CloseControl();
    }
};

FtpSession::FtpSession(FtpEvents& events, const FtpSettings& settings, FtpLoginMemory* loginMemory)
    : impl_(std::make_shared<Impl>(events, settings, loginMemory)) {
    // Answers from other threads (the notifier's) come back through the queue, as long as the
    // session is there to take them.
    impl_->connection.SetPoster([weak = std::weak_ptr<Impl>(impl_)](std::function<void(FtpConnection&)> request) {
        if (const auto impl = weak.lock()) impl->Post(std::move(request));
    });
    // Started last, so the poster is in place before the worker can touch the connection.
    impl_->Start();
}

FtpSession::~FtpSession() { Shutdown(); }

void FtpSession::Post(std::function<void(FtpConnection&)> request) { impl_->Post(std::move(request)); }

void FtpSession::Shutdown() { impl_->Stop(); }

int FtpSession::RejectedDataConnections() const { return impl_->rejected.load(); }

}  // namespace orv::ftp
