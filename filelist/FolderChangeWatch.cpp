/*
 * Keeps a map from watch descriptor to shown folder and boils each batch of inotify events down to
 * one change set. SetFolders replaces the map on the caller's thread, and OnBatch looks events up
 * in it on the watcher's thread, so both take mutex_. Close ends the service for good: from then
 * on Ok and SetFolders return false.
 */
#include "filelist/FolderChangeWatch.h"

#include "common/InotifyService.h"

namespace orv {

namespace {

// Names coming and going, contents and attributes changing, and the folder itself going away.
constexpr uint32_t kListWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

CFolderChangeWatch::CFolderChangeWatch(ChangeCallback onChange, int quietMs, int maxDelayMs)
    : onChange_(std::move(onChange)),
      service_(std::make_unique<InotifyService>([this](std::vector<FsEvent>&& e) { OnBatch(std::move(e)); }, quietMs,
                                                maxDelayMs)) {}

CFolderChangeWatch::~CFolderChangeWatch() { Close(); }

bool CFolderChangeWatch::Ok() const { return service_ && service_->Ok(); }

void CFolderChangeWatch::Close() { service_.reset(); }

bool CFolderChangeWatch::SetFolders(const std::vector<std::filesystem::path>& folders) {
    if (!service_) return false;
    // Held until the new map is complete, so a batch for a watch just added waits instead of being
    // dropped as unknown.
    std::lock_guard lock(mutex_);
    for (const auto& [wd, path] : watches_) service_->RemoveWatch(wd);
    watches_.clear();
    bool ok = true;
    for (const auto& folder : folders) {
        const int wd = service_->AddWatch(folder, kListWatchMask);
        if (wd >= 0)
            watches_[wd] = folder;
        else
            ok = false;
    }
    return ok;
}

void CFolderChangeWatch::OnBatch(std::vector<FsEvent>&& events) {
    FolderChangeSet change;
    {
        std::lock_guard lock(mutex_);
        for (const FsEvent& e : events) {
            // Tested before the lookup, since inotify reports an overflow with descriptor -1,
            // which is not in the map. Events were lost, so names alone no longer suffice.
            if (e.mask & IN_Q_OVERFLOW) {
                change.all = true;
                continue;
            }
            if (!watches_.count(e.watch)) continue;  // a folder shown before
            // The kernel has ended this watch, so its descriptor is forgotten. Watches that
            // SetFolders removed have already left the map and do not get this far.
            if (e.mask & IN_IGNORED) {
                watches_.erase(e.watch);
                change.all = true;
                continue;
            }
            if (e.name.empty())
                change.all = true;  // the folder itself was deleted or moved
            else if (!change.all)
                change.names.insert(e.name);
        }
        if (change.all) change.names.clear();
    }
    // Called with the lock released, so a callback that reaches SetFolders does not deadlock on
    // the mutex.
    if (!change.Empty() && onChange_) onChange_(std::move(change));
}

}  // namespace orv
