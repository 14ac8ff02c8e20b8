// Watches the folders a list shows and reports what changed in them, coalesced: the events of a
// burst (a copy of many files, an editor's save by rename) arrive as one change set, so a
// refresh follows each burst once.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "filelist/FileListRefresh.h"

namespace orv {

class InotifyService;
struct FsEvent;

class CFolderChangeWatch {
public:
    // Called on the watcher's own thread with each coalesced change: post it, never wait.
    using ChangeCallback = std::function<void(FolderChangeSet&&)>;
    // A burst ends after `quietMs` without events, and is cut at `maxDelayMs` after its first.
    explicit CFolderChangeWatch(ChangeCallback onChange, int quietMs = 150, int maxDelayMs = 500);
    ~CFolderChangeWatch();  // no callback runs after it returns
    CFolderChangeWatch(const CFolderChangeWatch&) = delete;
    CFolderChangeWatch& operator=(const CFolderChangeWatch&) = delete;

    bool Ok() const;
    // Watches exactly these folders from now on (an empty list watches nothing); false when one
    // could not be watched. Events of folders no longer watched are dropped.
    bool SetFolders(const std::vector<std::filesystem::path>& folders);
    // Stops watching and waits for the watcher thread.
    void Close();

private:
    void OnBatch(std::vector<FsEvent>&& events);

    ChangeCallback onChange_;
    std::mutex mutex_;  // watches_
    std::map<int, std::filesystem::path> watches_;
    std::unique_ptr<InotifyService> service_;  // last: its thread ends before the rest goes
};

}  // namespace orv
