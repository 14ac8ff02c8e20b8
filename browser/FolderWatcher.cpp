/*
 * Turns folder events from inotify and changes of the mount table into WM_OV_FOLDERS_CHANGED
 * posts. SetFolders makes the watches follow a list of paths; OnBatch filters what the service
 * reports, and the mount thread waits in poll. Both sources end in Changed, which posts at once
 * or, while disarmed, leaves a pending mark that SetWatchArmed redeems. The mutex guards the watch
 * map and the dead descriptors, while the armed and pending flags are atomics used without it.
 */
#include "browser/FolderWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <fstream>

#include "common/ShellItemsSpecial.h"

namespace orv {

namespace {

// IN_IGNORED, IN_Q_OVERFLOW and IN_UNMOUNT are not requested here: the kernel sends them unasked.
constexpr uint32_t kWatchMask =
    IN_ONLYDIR | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Half the limit, kept within 1 to 100000: a limit of 524288 gives 100000, a limit of 1 gives 1,
// and an unreadable file counts as 8192 and gives 4096.
size_t DefaultCap() {
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    long long limit = 0;
    if (!(in >> limit) || limit <= 0) limit = 8192;
    // Other programs of the user need watches too.
    return static_cast<size_t>(std::max<long long>(1, std::min<long long>(limit / 2, 100000)));
}

void LowerThreadPriority() {
    sched_param param{};
    ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param);
}

}  // namespace

FolderWatcher::FolderWatcher(MessageSink& sink, size_t maxWatches, int quietMs, int maxDelayMs, bool watchMounts)
    : sink_(sink), cap_(maxWatches ? maxWatches : DefaultCap()) {
    stop_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    service_ = std::make_unique<InotifyService>([this](std::vector<FsEvent>&& e) { OnBatch(std::move(e)); }, quietMs,
                                                maxDelayMs);
    if (stop_ && watchMounts) {
        // Opened and read here, so that a mount from now on is seen however late the thread runs.
        mounts_.reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        DrainMountTable();
        mountThread_ = std::thread([this] { RunMountMonitor(); });
    }
}

// The eventfd wakes the mount thread from its endless poll, so the write must come before the
// join.
FolderWatcher::~FolderWatcher() {
    if (stop_) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(stop_.get(), &one, sizeof one);
    }
    if (mountThread_.joinable()) mountThread_.join();
    service_.reset();  // joins the inotify thread
}

bool FolderWatcher::Ok() const { return service_ && service_->Ok(); }

bool FolderWatcher::IsWatchable(const std::string& path) {
    const DriveKind kind = GetDriveKindOfPath(path);
    return kind == DriveKind::kFixed || kind == DriveKind::kRamDisk;
}

void FolderWatcher::SetFolders(const std::vector<std::string>& paths) {
    if (!Ok()) return;
    std::set<std::string> wanted(paths.begin(), paths.end());
    std::lock_guard lock(mutex_);
    // Removals first: a renamed folder keeps its descriptor, and adding its new path returns it.
    for (auto it = watches_.begin(); it != watches_.end();) {
        // A dead descriptor is already gone from the kernel, so its entry is only erased; if the
        // path is still wanted, the loop below watches it anew.
        const bool dead = dead_.count(it->second) != 0;
        if (!wanted.count(it->first) || dead) {
            if (!dead) service_->RemoveWatch(it->second);
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
    dead_.clear();
    for (const std::string& path : wanted) {
        // Watches already held keep their place; at the cap, the remaining new paths in sorted
        // order go unwatched.
        if (watches_.size() >= cap_) break;
        if (watches_.count(path) || !IsWatchable(path)) continue;
        const int wd = service_->AddWatch(path, kWatchMask);
        // A failed path is not recorded, so the next call tries it again.
        if (wd >= 0) watches_.emplace(path, wd);
    }
}

size_t FolderWatcher::WatchCount() const {
    std::lock_guard lock(mutex_);
    return watches_.size();
}

void FolderWatcher::SetWatchArmed(bool armed) {
    armed_ = armed;
    if (armed && pending_.exchange(false)) sink_.Post(WM_OV_FOLDERS_CHANGED);
}

void FolderWatcher::Changed() {
    if (armed_.load()) {
        sink_.Post(WM_OV_FOLDERS_CHANGED);
        return;
    }
    // If arming falls between the first test and this store, SetWatchArmed finds no mark to post;
    // the second test catches that case.
    pending_ = true;
    // Armed again meanwhile: whoever takes the pending mark posts it, once.
    if (armed_.load() && pending_.exchange(false)) sink_.Post(WM_OV_FOLDERS_CHANGED);
}

void FolderWatcher::OnBatch(std::vector<FsEvent>&& events) {
    bool changed = false;
    for (const FsEvent& e : events) {
        if (e.mask & IN_IGNORED) {
            std::lock_guard lock(mutex_);
            dead_.insert(e.watch);
        }
        // These count without IN_ISDIR; an overflow means events were lost, so a change is
        // assumed. A plain file being created matches neither test.
        if (e.mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
            changed = true;
        else if ((e.mask & IN_ISDIR) && (e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
            changed = true;
    }
    if (changed) Changed();
}

void FolderWatcher::DrainMountTable() {
    if (!mounts_) return;
    char buf[4096];
    ::lseek(mounts_.get(), 0, SEEK_SET);
    while (::read(mounts_.get(), buf, sizeof buf) > 0) {
    }
}

void FolderWatcher::RunMountMonitor() {
    LowerThreadPriority();
    for (;;) {
        pollfd fds[2] = {{stop_.get(), POLLIN, 0}, {mounts_.get(), POLLPRI, 0}};
        const int n = ::poll(fds, mounts_ ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the mount table, so a stop request wins when both are ready.
        if (fds[0].revents) return;
        if (fds[1].revents & (POLLPRI | POLLERR)) {
            DrainMountTable();
            Changed();
        }
    }
}

}  // namespace orv
