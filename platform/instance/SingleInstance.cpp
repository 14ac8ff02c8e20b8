/*
 * Lets one process per user and name hold a lock and listen on a Unix socket, while later starts
 * hand it a frame of bytes. Both sides derive the same folder and socket name, so they meet
 * without further configuration. Claim takes the lock, then binds the socket and starts a thread
 * that accepts connections one at a time. A sender connects, writes its frame, closes its writing
 * side to mark the end and waits for one acknowledging byte. Each side checks the other's user id
 * before frame bytes are sent or read.
 */
#include "platform/instance/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/fs/UniqueFd.h"
#include "platform/paths/XdgDirs.h"

namespace plat {
namespace {

constexpr int kReadTimeoutMs = 2000;  // a peer that stalls is dropped
constexpr int kAckTimeoutMs = 10000;  // the receiver answers as soon as it has queued the frame
constexpr uint8_t kAck = 1;

using Fd = UniqueFd;

// The path must be shorter than sun_path, so that the zeroed buffer leaves a terminating null:
// with Linux's 108 bytes, 107 characters fit and 108 are refused.
bool FillAddress(const std::filesystem::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string& s = path.native();
    if (s.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, s.data(), s.size());
    return true;
}

// Waits for fd to be ready; false on timeout or error.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        // A hangup or socket error also counts as ready; the caller's next read reports which it
        // was.
        if (r > 0) return true;
        if (r < 0 && errno == EINTR) continue;
        return false;
    }
}

// Slashes and dots become underscores, so a name cannot lead out of its folder: "a/b.c" gives
// "a_b_c". Different names can therefore meet in one result, as "a.b" and "a/b" do. The cast is
// needed because isalnum is undefined for negative char values.
std::string SafeName(std::string_view name) {
    std::string out;
    for (char c : name) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out;
}

std::string SocketName(std::string_view name) { return SafeName(name) + "-instance.sock"; }

// A private folder /tmp/<stem> (mode 0700, owned by us), made on demand; empty when the path is
// somebody else's folder or a symlink planted in /tmp.
std::filesystem::path PrivateTmpFolder(const std::string& stem) {
    std::filesystem::path folder = std::filesystem::path("/tmp") / stem;
    ::mkdir(folder.c_str(), 0700);
    // The result of mkdir is not needed, since the folder usually exists from an earlier start.
    // What lstat finds decides, and it does not follow a symlink.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return {};
    return folder;
}

}  // namespace

std::filesystem::path InstanceFolder(std::string_view name) {
    std::string stem = SafeName(name) + "-" + std::to_string(::getuid());
    std::filesystem::path runtime = RuntimeDir();
    if (runtime.empty()) return PrivateTmpFolder(stem);
    // The same limit as in FillAddress. For the name "app", /run/user/1000/app-instance.sock has
    // 32 characters and fits, so the runtime folder itself is used.
    if ((runtime / SocketName(name)).native().size() < sizeof(sockaddr_un::sun_path)) return runtime;
    // A runtime folder too deep for a socket address: a private folder named after it, so every
    // start that sees the same runtime folder still meets the same socket.
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : runtime.native()) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return PrivateTmpFolder(stem + "-" + hex);
}

struct InstanceServer::Impl {
    std::filesystem::path socketPath;
    std::filesystem::path lockPath;
    Fd lockFd;
    Fd listenFd;
    // A byte written to this pipe ends the endless poll in Run, which is how the destructor stops
    // the thread.
    Fd wakeRead, wakeWrite;
    size_t maxFrame = 0;
    Handler handler;
    std::thread thread;
    // Atomic because the server thread counts while RefusedCount reads from other threads.
    std::atomic<size_t> refused{0};

    void Run() {
        for (;;) {
            pollfd fds[2] = {{listenFd.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
            int r = ::poll(fds, 2, -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the listening socket, so a shutdown wins over connections still
            // waiting.
            if (fds[1].revents) return;
            if (fds[0].revents & POLLIN) {
                // Non-blocking, so a read after a false wake-up returns EAGAIN instead of holding
                // up the thread. Other senders wait in the listen queue meanwhile.
                Fd conn(::accept4(listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
                if (conn) Serve(conn.get());
            }
        }
    }

    // Frames carry no length: the end of the stream ends the frame, and a peer that merely pauses
    // longer than kReadTimeoutMs is dropped. A refused connection closes without an
    // acknowledgement, which the sender sees as Failed.
    void Serve(int fd) {
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred ||
            cred.uid != ::getuid()) {
            ++refused;
            return;
        }
        std::vector<uint8_t> frame;
        uint8_t buf[4096];
        for (;;) {
            if (!WaitFor(fd, POLLIN, kReadTimeoutMs)) {
                ++refused;
                return;
            }
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) {
                ++refused;
                return;
            }
            if (n == 0) break;
            // Tested before the insert, so a peer cannot make the buffer outgrow maxFrame.
            if (frame.size() + static_cast<size_t>(n) > maxFrame) {
                ++refused;
                return;
            }
            frame.insert(frame.end(), buf, buf + n);
        }
        // Runs on the server thread and before the acknowledgement, so a handler must return
        // quickly. One that takes longer than kAckTimeoutMs makes the sender report Failed
        // although the frame was handled.
        handler(std::move(frame));
        uint8_t ack = kAck;
        (void)!::send(fd, &ack, 1, MSG_NOSIGNAL);
    }
};

InstanceServer::InstanceServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// A null result has two meanings, told apart by the error text: empty when another process holds
// the lock, a reason when the setup failed.
std::unique_ptr<InstanceServer> InstanceServer::Claim(std::string_view name, size_t maxFrame, Handler handler,
                                                      std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<InstanceServer> {
        if (error) *error = why;
        return nullptr;
    };
    std::filesystem::path folder = InstanceFolder(name);
    if (folder.empty()) return fail("no private folder for the instance socket");
    auto impl = std::make_unique<Impl>();
    impl->socketPath = folder / SocketName(name);
    impl->lockPath = folder / (SafeName(name) + "-instance.lock");
    impl->maxFrame = maxFrame;
    impl->handler = std::move(handler);

    // The lock file is left in place on exit. Were it removed, one process could hold a lock on
    // the deleted file while another locked a new one under the same name.
    impl->lockFd = Fd(::open(impl->lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!impl->lockFd) return fail("cannot open " + impl->lockPath.string() + ": " + std::strerror(errno));
    if (::flock(impl->lockFd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (error) error->clear();
        return nullptr;  // another instance is alive
    }
    // We hold the lock: any socket file here is left over from a process that died.
    ::unlink(impl->socketPath.c_str());
    sockaddr_un addr{};
    if (!FillAddress(impl->socketPath, addr)) return fail("socket path too long");
    impl->listenFd = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!impl->listenFd) return fail(std::string("socket: ") + std::strerror(errno));
    // The mask makes bind create the socket file for its owner only. It is put back before the
    // result is examined, so the failure path restores it too.
    mode_t old = ::umask(077);
    int b = ::bind(impl->listenFd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (b != 0) return fail(std::string("bind: ") + std::strerror(errno));
    if (::listen(impl->listenFd.get(), 8) != 0) return fail(std::string("listen: ") + std::strerror(errno));
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    impl->wakeRead = Fd(pipeFds[0]);
    impl->wakeWrite = Fd(pipeFds[1]);
    // The Impl lives on the heap, so this pointer stays good when the unique_ptr moves into the
    // server. The destructor joins the thread before the Impl goes away.
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->Run(); });
    return std::unique_ptr<InstanceServer>(new InstanceServer(std::move(impl)));
}

InstanceServer::~InstanceServer() {
    if (!impl_) return;
    uint8_t b = 0;
    (void)!::write(impl_->wakeWrite.get(), &b, 1);
    if (impl_->thread.joinable()) impl_->thread.join();
    ::unlink(impl_->socketPath.c_str());
    impl_->listenFd.reset();
    impl_->lockFd.reset();  // releases the lock last, so a new first instance finds no socket of ours
}

const std::filesystem::path& InstanceServer::SocketPath() const { return impl_->socketPath; }
size_t InstanceServer::RefusedCount() const { return impl_->refused.load(); }

// NoInstance means nobody listens: the socket file is missing (ENOENT) or was left by a dead
// process (ECONNREFUSED). Other connection errors give Failed.
SendResult SendToInstance(std::string_view name, std::span<const uint8_t> frame) {
    std::filesystem::path folder = InstanceFolder(name);
    if (folder.empty()) return SendResult::NoInstance;
    sockaddr_un addr{};
    if (!FillAddress(folder / SocketName(name), addr)) return SendResult::NoInstance;
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return SendResult::Failed;
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return (errno == ENOENT || errno == ECONNREFUSED) ? SendResult::NoInstance : SendResult::Failed;
    // The listener must be our own user too: never hand a path to somebody else's process.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
        return SendResult::Failed;
    size_t off = 0;
    while (off < frame.size()) {
        // A stream socket may take only part of the frame, so off tracks what has gone.
        // MSG_NOSIGNAL turns a vanished receiver into an error instead of a SIGPIPE that would end
        // the process.
        ssize_t n = ::send(fd.get(), frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return SendResult::Failed;
        off += static_cast<size_t>(n);
    }
    ::shutdown(fd.get(), SHUT_WR);
    if (!WaitFor(fd.get(), POLLIN, kAckTimeoutMs)) return SendResult::Failed;
    uint8_t ack = 0;
    ssize_t n = ::read(fd.get(), &ack, 1);
    // Reading 0 bytes means the receiver closed without accepting, for example because the frame
    // exceeded its limit.
    return (n == 1 && ack == kAck) ? SendResult::Delivered : SendResult::Failed;
}

}  // namespace plat
