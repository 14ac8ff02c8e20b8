// Tells a document that the file it shows was changed, replaced or deleted by another program.
// The folders of the watched files are watched with inotify; on an event for a watched name (or
// after lost events, for every file) the file's size and time are compared with those last seen.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orv {

class InotifyService;
struct FsEvent;

class CFileChangeMonitor {
public:
    // Bits of OnWatchedFileChanged's flags.
    static constexpr int kSizeChanged = 2;
    static constexpr int kNewer = 4;       // a newer last-write time, or the file was replaced
    static constexpr int kUnopenable = 8;  // gone or unreadable: reported once, then not watched

    CFileChangeMonitor();
    // Stops and joins the watcher. A derived class whose OnWatchedFileChanged uses its own members
    // must call StopAndWait in its own destructor, before those members go.
    virtual ~CFileChangeMonitor();
    CFileChangeMonitor(const CFileChangeMonitor&) = delete;
    CFileChangeMonitor& operator=(const CFileChangeMonitor&) = delete;

    // Starts watching (true when running). Folders that could not be watched before are tried again.
    bool Start();
    // Stops reporting; returns at once. Changes that arrive while stopped are not reported.
    void Stop();
    // Stops and waits until no callback runs any more; the watcher thread is gone afterwards.
    void StopAndWait();
    bool IsRunning() const;

    // Watches a file (a path already watched changes nothing). Its size and time are read now; a
    // file that cannot be opened starts at zero time and size.
    void AddFile(const std::filesystem::path& path);
    void RemoveFile(const std::filesystem::path& path);

    // Tests: how many folders are watched and how many files one folder holds.
    size_t FolderCountForTest() const;
    int FileCountForTest(const std::filesystem::path& folder) const;

protected:
    // Called on the watcher thread, never on the UI thread: an implementation posts to its window.
    virtual void OnWatchedFileChanged(int flags, const std::filesystem::path& path) = 0;

private:
    struct WatchedFile {
        std::filesystem::path folder;
        std::string name;
        int64_t mtimeNs = 0;
        uint64_t size = 0;
        dev_t device = 0;
        ino_t inode = 0;
    };
    struct WatchedFolder {
        int fileCount = 0;
        int wd = -1;  // -1 while not watched
    };
    struct Report {
        int flags;
        std::filesystem::path path;
    };

    void OnEvents(std::vector<FsEvent>&& events);
    // Compares one file with what was seen last; adds a report when it changed.
    void CheckFile(const std::filesystem::path& key, WatchedFile& file, std::vector<Report>& reports,
                   std::vector<std::filesystem::path>& gone);
    void WatchFolderLocked(const std::filesystem::path& folder, WatchedFolder& entry);
    void RemoveFileLocked(const std::filesystem::path& path);

    mutable std::mutex mutex_;  // everything below
    std::map<std::filesystem::path, WatchedFile> files_;
    std::map<std::filesystem::path, WatchedFolder> folders_;
    bool running_ = false;
    std::unique_ptr<InotifyService> service_;
};

}  // namespace orv
