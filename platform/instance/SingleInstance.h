// One running instance per user: the first start of a program listens on a Unix socket in
// $XDG_RUNTIME_DIR; a later start connects and sends one frame of bytes, then ends.
//
// Who is first is decided by an advisory lock (flock) on a file beside the socket, not by the
// socket file: the kernel drops the lock when the holder dies, even by kill -9, so a stale
// socket left behind never blocks the next start (the new holder removes it).
//
// The receiver accepts only peers of its own user (SO_PEERCRED) and at most `maxFrame` bytes
// per connection; anything else is closed unread. What the bytes mean is the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The folder for the socket and lock of `name`: $XDG_RUNTIME_DIR, else a private folder
// /tmp/<name>-<uid> (mode 0700, owned by us) made on demand. Empty when none can be had.
std::filesystem::path InstanceFolder(std::string_view name);

class InstanceServer {
public:
    // Called on the server's own thread with each accepted frame; post it to the UI thread.
    using Handler = std::function<void(std::vector<uint8_t> frame)>;

    // Becomes the first instance of `name`. Null when another live process holds it (or the
    // folder cannot be used; `error` then says why).
    static std::unique_ptr<InstanceServer> Claim(std::string_view name, size_t maxFrame, Handler handler,
                                                 std::string* error = nullptr);
    ~InstanceServer();  // stops the thread, removes the socket, releases the lock

    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    const std::filesystem::path& SocketPath() const;

    // Counts of connections refused (other user, oversize, read error); for tests.
    size_t RefusedCount() const;

    struct Impl;

private:
    explicit InstanceServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

enum class SendResult {
    Delivered,   // the running instance took the frame
    NoInstance,  // nobody listens (no socket, or a stale one)
    Failed,      // somebody listens but the frame was not acknowledged
};

// Sends one frame to the running instance of `name` and waits (bounded) for its answer.
SendResult SendToInstance(std::string_view name, std::span<const uint8_t> frame);

}  // namespace plat
