/*
 * Keeps the last seen state of each file in files_ and a count of files per folder in folders_,
 * and watches folders rather than files so that a rename over a file is noticed. Events reach
 * OnEvents on the watcher thread, which picks the files concerned, compares them through CheckFile
 * and calls OnWatchedFileChanged after releasing mutex_. The service and running_ are separate:
 * Stop only mutes the reports, while StopAndWait also destroys the service, and Start recovers
 * from either.
 */
#include "common/FileChangeMonitor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/InotifyService.h"

namespace orv {

namespace {

// IN_ONLYDIR makes the watch fail when the path is not a directory.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct FileState {
    int64_t mtimeNs = 0;
    uint64_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

// The file's state when it can be opened for reading (it is opened without blocking, so a FIFO
// put in its place cannot hold the watcher).
bool ReadState(const std::filesystem::path& path, FileState& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok) return false;
    out.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    out.size = uint64_t(st.st_size);
    out.device = st.st_dev;
    out.inode = st.st_ino;
    return true;
}

}  // namespace

CFileChangeMonitor::CFileChangeMonitor() = default;

CFileChangeMonitor::~CFileChangeMonitor() { StopAndWait(); }

bool CFileChangeMonitor::Start() {
    std::lock_guard lock(mutex_);
    if (!service_) {
        auto service =
            std::make_unique<InotifyService>([this](std::vector<FsEvent>&& events) { OnEvents(std::move(events)); });
        if (!service->Ok()) return false;
        service_ = std::move(service);
    }
    // Covers folders added before the first Start, those reset by StopAndWait and those whose
    // watch the kernel dropped.
    for (auto& [folder, entry] : folders_)
        if (entry.wd < 0) WatchFolderLocked(folder, entry);
    running_ = true;
    return true;
}

// The watches stay and the stored states are not refreshed. A batch of events already past the
// check in OnEvents can still report after this returns.
void CFileChangeMonitor::Stop() {
    std::lock_guard lock(mutex_);
    running_ = false;
}

// Not to be called from OnWatchedFileChanged: that runs on the very thread joined here.
void CFileChangeMonitor::StopAndWait() {
    std::unique_ptr<InotifyService> old;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        old = std::move(service_);
        // The descriptors belonged to the old service; -1 makes Start ask the new one for its own.
        for (auto& [folder, entry] : folders_) entry.wd = -1;
    }
    old.reset();  // joins the watcher thread outside the lock its callback takes
}

bool CFileChangeMonitor::IsRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void CFileChangeMonitor::AddFile(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    if (files_.count(path)) return;
    WatchedFile file;
    file.folder = path.parent_path();
    file.name = path.filename().native();
    FileState state;
    // On failure the fields stay zero, and inode 0 later tells CheckFile that the file has not
    // been seen yet.
    if (ReadState(path, state)) {
        file.mtimeNs = state.mtimeNs;
        file.size = state.size;
        file.device = state.device;
        file.inode = state.inode;
    }
    files_.emplace(path, file);
    WatchedFolder& folder = folders_[file.folder];
    // The folder's first file sets the watch and later ones share it. Without a service, Start
    // does it.
    if (++folder.fileCount == 1 && service_) WatchFolderLocked(file.folder, folder);
}

void CFileChangeMonitor::RemoveFile(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    RemoveFileLocked(path);
}

// The caller holds mutex_. The folder is looked up before the erase, which destroys the entry its
// path is read from. When the count reaches zero, the watch and the folder entry go too.
void CFileChangeMonitor::RemoveFileLocked(const std::filesystem::path& path) {
    const auto it = files_.find(path);
    if (it == files_.end()) return;
    const auto folder = folders_.find(it->second.folder);
    files_.erase(it);
    if (folder == folders_.end() || --folder->second.fileCount > 0) return;
    if (folder->second.wd >= 0 && service_) service_->RemoveWatch(folder->second.wd);
    folders_.erase(folder);
}

// Needs mutex_ held and service_ set. A failure is stored as -1, so the next Start tries again.
void CFileChangeMonitor::WatchFolderLocked(const std::filesystem::path& folder, WatchedFolder& entry) {
    const int wd = service_->AddWatch(folder, kWatchMask);
    entry.wd = wd >= 0 ? wd : -1;
}

size_t CFileChangeMonitor::FolderCountForTest() const {
    std::lock_guard lock(mutex_);
    return folders_.size();
}

int CFileChangeMonitor::FileCountForTest(const std::filesystem::path& folder) const {
    std::lock_guard lock(mutex_);
    const auto it = folders_.find(folder);
    return it == folders_.end() ? 0 : it->second.fileCount;
}

// Called while files_ is being iterated, so a file that cannot be opened is only noted in gone. A
// file replaced by one of another size gives kNewer and kSizeChanged together, 6.
void CFileChangeMonitor::CheckFile(const std::filesystem::path& key, WatchedFile& file, std::vector<Report>& reports,
                                   std::vector<std::filesystem::path>& gone) {
    FileState now;
    if (!ReadState(key, now)) {
        reports.push_back({kUnopenable, key});
        gone.push_back(key);
        return;
    }
    int flags = 0;
    if (file.mtimeNs < now.mtimeNs) flags |= kNewer;
    if (file.size != now.size) flags |= kSizeChanged;
    // Saved by writing a new file and renaming it over the old one: a change even when the time
    // and size happen to match.
    if ((file.inode != now.inode || file.device != now.device) && file.inode != 0) flags |= kNewer;
    // Keeps the latest time seen, so a clock set back and then restored does not count as newer.
    file.mtimeNs = std::max(file.mtimeNs, now.mtimeNs);
    file.size = now.size;
    file.device = now.device;
    file.inode = now.inode;
    if (flags) reports.push_back({flags, key});
}

void CFileChangeMonitor::OnEvents(std::vector<FsEvent>&& events) {
    std::vector<Report> reports;
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        bool all = false;
        std::map<std::filesystem::path, bool> wholeFolders;  // folder -> every file
        std::map<std::filesystem::path, std::vector<std::string>> names;
        for (const FsEvent& e : events) {
            // The kernel's queue was full and events were lost, so nothing tells which files
            // changed.
            if (e.mask & IN_Q_OVERFLOW) {
                all = true;
                continue;
            }
            for (auto& [folder, entry] : folders_) {
                if (entry.wd != e.watch) continue;
                if (e.mask & IN_IGNORED) entry.wd = -1;  // the folder went away; Start retries it
                // An event without a name concerns the folder itself, so all its files are
                // checked.
                if (e.name.empty())
                    wholeFolders[folder] = true;
                else
                    names[folder].push_back(e.name);
                break;
            }
        }
        std::vector<std::filesystem::path> gone;
        for (auto& [key, file] : files_) {
            // However many events a batch holds for a file, it is checked once and gives at most
            // one report.
            bool check = all || wholeFolders.count(file.folder);
            if (!check) {
                const auto n = names.find(file.folder);
                if (n != names.end())
                    for (const std::string& name : n->second)
                        if (name == file.name) check = true;
            }
            if (check) CheckFile(key, file, reports, gone);
        }
        // Erasing inside the loop above would invalidate its iterator.
        for (const auto& path : gone) RemoveFileLocked(path);
    }
    // Outside the lock: a callback may add or remove files.
    for (const Report& r : reports) OnWatchedFileChanged(r.flags, r.path);
}

}  // namespace orv
