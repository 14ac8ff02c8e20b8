#pragma once
// Keeps the folder tree up to date with folders other programs make, rename and remove.
//
// inotify is not recursive, so every folder the tree has read gets its own watch, for folder-name
// events only; folders on removable media and network file systems are not watched (their
// changes show at the next refresh or re-expansion). The mount table is watched as well (POLLPRI
// on /proc/self/mountinfo). What is seen is posted as one WM_OV_FOLDERS_CHANGED per batch of
// at most about 100 ms. The number of watches stays below the user's inotify limit.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/InotifyService.h"
#include "common/MessageSink.h"
#include "platform/fs/UniqueFd.h"

namespace orv {

inline constexpr MessageId WM_OV_FOLDERS_CHANGED = 0x4E2F;

class FolderWatcher {
public:
    // `sink` receives WM_OV_FOLDERS_CHANGED from the watcher's threads. `maxWatches` 0 takes half
    // of the user's inotify watch limit. A batch ends after `quietMs` without events, or
    // `maxDelayMs` after its first: one mkdir shows at once, a burst refreshes a few times a second.
    // `watchMounts` false leaves the mount table out (only the folders' own changes are posted).
    explicit FolderWatcher(MessageSink& sink, size_t maxWatches = 0, int quietMs = 10, int maxDelayMs = 100,
                           bool watchMounts = true);
    // Stops both threads and waits for them; nothing is posted after it returns.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    bool Ok() const;
    // The folders to watch (the tree's read folders); watches follow the list.
    void SetFolders(const std::vector<std::string>& paths);
    size_t WatchCount() const;
    size_t Cap() const { return cap_; }

    // While disarmed (a refresh runs) nothing is posted; a change seen meanwhile is posted when
    // the watcher is armed again, so no change is lost.
    void SetWatchArmed(bool armed);
    bool IsWatchArmed() const { return armed_.load(); }

    // Local, non-removable file systems are watched.
    static bool IsWatchable(const std::string& path);

private:
    void OnBatch(std::vector<FsEvent>&& events);
    void Changed();
    void RunMountMonitor();
    void DrainMountTable();

    MessageSink& sink_;
    size_t cap_;
    std::atomic<bool> armed_{true};
    std::atomic<bool> pending_{false};
    mutable std::mutex mutex_;
    std::map<std::string, int> watches_;  // path -> watch descriptor
    std::set<int> dead_;                  // descriptors the kernel dropped (folder gone, unmounted)
    plat::UniqueFd stop_;
    plat::UniqueFd mounts_;  // /proc/self/mountinfo, polled by the mount thread
    std::unique_ptr<InotifyService> service_;
    std::thread mountThread_;
};

}  // namespace orv
