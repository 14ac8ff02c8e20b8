// One inotify descriptor with its own reader thread. Clients add watches on folders and receive the
// events in batches on that thread; they never touch a window from there but post what they learnt.
#pragma once

#include <sys/inotify.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/UniqueFd.h"

namespace orv {

struct FsEvent {
    int watch = -1;       // watch descriptor; -1 with IN_Q_OVERFLOW when events were lost
    uint32_t mask = 0;    // IN_* bits as the kernel gives them (IN_ISDIR, IN_IGNORED included)
    uint32_t cookie = 0;  // pairs IN_MOVED_FROM with IN_MOVED_TO
    std::string name;     // entry name inside the watched folder (raw bytes), empty for the folder itself
};

class InotifyService {
public:
    // Runs on the service's own thread with each batch of events. A batch gathers what arrives until
    // quietMs pass without a new event, and at most maxDelayMs after its first event (0/0: each read).
    using BatchCallback = std::function<void(std::vector<FsEvent>&&)>;

    explicit InotifyService(BatchCallback onBatch, int quietMs = 0, int maxDelayMs = 0);
    ~InotifyService();  // stops and joins; no callback runs after it returns
    InotifyService(const InotifyService&) = delete;
    InotifyService& operator=(const InotifyService&) = delete;

    bool Ok() const { return ok_; }
    // Watches `folder` with `mask` (IN_* bits; replaces the mask of an existing watch on the same
    // folder). Returns the watch descriptor, or -errno.
    int AddWatch(const std::filesystem::path& folder, uint32_t mask);
    void RemoveWatch(int wd);
    std::filesystem::path PathOf(int wd) const;

private:
    void Run();
    // Reads what is queued on the inotify descriptor into `out`; false when the descriptor failed.
    bool Drain(std::vector<FsEvent>& out);

    BatchCallback onBatch_;
    int quietMs_;
    int maxDelayMs_;
    plat::UniqueFd inotify_;
    plat::UniqueFd stop_;
    bool ok_ = false;
    mutable std::mutex mutex_;
    std::map<int, std::filesystem::path> paths_;
    std::thread thread_;
};

}  // namespace orv
