/*
 * Watches folders through one inotify descriptor and hands the events on in batches from a
 * background thread. Run waits in poll, Drain empties the descriptor into the batch, and the
 * callback gets it once the quiet time or the longest delay has passed. The map from watch
 * descriptor to folder is shared with calling threads under the mutex, while the batch belongs to
 * the reader thread alone. An eventfd wakes that thread so the destructor can join it.
 */
#include "common/InotifyService.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace orv {

// maxDelayMs_ is raised to at least quietMs_, so 200/50 becomes 200/200. Its initializer reads
// quietMs_, which must stay declared before it.
InotifyService::InotifyService(BatchCallback onBatch, int quietMs, int maxDelayMs)
    : onBatch_(std::move(onBatch)),
      quietMs_(quietMs < 0 ? 0 : quietMs),
      maxDelayMs_(maxDelayMs < quietMs_ ? quietMs_ : maxDelayMs) {
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    stop_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    ok_ = inotify_.valid() && stop_.valid();
    if (ok_) thread_ = std::thread([this] { Run(); });
}

// The callback must not destroy the service, as the thread would then join itself.
InotifyService::~InotifyService() {
    if (thread_.joinable()) {
        uint64_t one = 1;
        while (::write(stop_.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
}

int InotifyService::AddWatch(const std::filesystem::path& folder, uint32_t mask) {
    if (!ok_) return -EBADF;
    // The lock spans the kernel call and the map entry, so Drain cannot handle an early IN_IGNORED
    // before the path is stored.
    std::lock_guard lock(mutex_);
    int wd = ::inotify_add_watch(inotify_.get(), folder.c_str(), mask);
    if (wd < 0) return -errno;
    paths_[wd] = folder;
    return wd;
}

void InotifyService::RemoveWatch(int wd) {
    std::lock_guard lock(mutex_);
    auto it = paths_.find(wd);
    if (it == paths_.end()) return;
    paths_.erase(it);
    ::inotify_rm_watch(inotify_.get(), wd);
}

std::filesystem::path InotifyService::PathOf(int wd) const {
    std::lock_guard lock(mutex_);
    auto it = paths_.find(wd);
    return it == paths_.end() ? std::filesystem::path() : it->second;
}

bool InotifyService::Drain(std::vector<FsEvent>& out) {
    alignas(struct inotify_event) char buffer[16 * 1024];
    for (;;) {
        ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN;
        }
        if (got == 0) return false;
        std::vector<int> gone;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= got;) {
            struct inotify_event head;
            std::memcpy(&head, buffer + at, sizeof head);
            size_t nameStart = static_cast<size_t>(at) + sizeof head;
            if (nameStart + head.len > static_cast<size_t>(got)) break;
            FsEvent event;
            event.watch = head.wd;
            event.mask = head.mask;
            event.cookie = head.cookie;
            // The kernel pads names with NULs and counts them in len, so the name ends at the
            // first one.
            if (head.len > 0) event.name.assign(buffer + nameStart, ::strnlen(buffer + nameStart, head.len));
            if (head.mask & IN_IGNORED) gone.push_back(head.wd);
            out.push_back(std::move(event));
            at = static_cast<ssize_t>(nameStart + head.len);
        }
        if (!gone.empty()) {
            std::lock_guard lock(mutex_);
            for (int wd : gone) paths_.erase(wd);
        }
    }
}

void InotifyService::Run() {
    using Clock = std::chrono::steady_clock;
    std::vector<FsEvent> batch;
    Clock::time_point first{};
    Clock::time_point last{};
    for (;;) {
        int timeout = -1;
        if (!batch.empty()) {
            auto now = Clock::now();
            auto untilQuiet = last + std::chrono::milliseconds(quietMs_) - now;
            auto untilMax = first + std::chrono::milliseconds(maxDelayMs_) - now;
            auto wait = std::min(untilQuiet, untilMax);
            // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the batch is due.
            // With delays 100/250, a last event 80 ms ago and a first one 200 ms ago, the waits
            // are 20 and 50, so poll gets 20.
            timeout =
                wait.count() <= 0 ? 0 : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
        }
        struct pollfd fds[2] = {{stop_.get(), POLLIN, 0}, {inotify_.get(), POLLIN, 0}};
        // A due batch skips poll, so a steady stream of events cannot hold it past the longest
        // delay.
        int ready = (!batch.empty() && timeout == 0) ? 0 : ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (ready > 0 && (fds[0].revents & POLLIN)) return;
        if (ready > 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) {
            size_t before = batch.size();
            bool alive = Drain(batch);
            if (batch.size() > before) {
                last = Clock::now();
                if (before == 0) first = last;
            }
            if (!alive) {
                if (!batch.empty() && onBatch_) onBatch_(std::move(batch));
                return;
            }
            // With a quiet time set, the wait is worked out again; without one, the batch goes out
            // right after the read, whatever maxDelayMs_ is.
            if (quietMs_ > 0 || batch.empty()) continue;
        }
        if (batch.empty()) continue;
        auto now = Clock::now();
        if (quietMs_ == 0 || now >= last + std::chrono::milliseconds(quietMs_) ||
            now >= first + std::chrono::milliseconds(maxDelayMs_)) {
            std::vector<FsEvent> out;
            out.swap(batch);
            if (onBatch_) onBatch_(std::move(out));
        }
    }
}

}  // namespace orv
