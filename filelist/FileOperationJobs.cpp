/*
 * Runs file operations on worker threads and brings their results back to the owner's thread. A
 * worker does its work, then posts a function that takes the job off the map, joins the worker and
 * runs the follow-up. The mutex guards the job map and the ids, while the pending count is left to
 * the owner's thread. The post function must queue and return, because a wait for the owner would
 * deadlock with the join in Close.
 */
#include "filelist/FileOperationJobs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/TempFolder.h"

namespace orv {

using namespace plat::shell;

bool CopiesIntoOwnFolder(const FileOperationRequest& request) {
    if (request.kind != FileOpKind::kCopy || request.sources.empty()) return false;
    const std::string& first = request.sources.front();
    const size_t slash = first.find_last_of('/');
    if (slash == std::string::npos) return false;
    // For "/a/b.txt" the folder is "/a", and a target of "/a/" loses its slash and matches; a
    // source in the root gives "/".
    std::string folder = slash == 0 ? "/" : first.substr(0, slash);
    std::string target = request.targetFolder;
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    return folder == target;
}

FileOpResult RunFileOperation(const FileOperationRequest& request, FileOpObserver& observer) {
    switch (request.kind) {
    case FileOpKind::kCopy: {
        TransferOptions options;
        options.renameCopyOntoItself = request.renameOnCollision && CopiesIntoOwnFolder(request);
        return CopyItems(request.sources, request.targetFolder, observer, options);
    }
    case FileOpKind::kMove: return MoveItems(request.sources, request.targetFolder, observer);
    case FileOpKind::kTrash: return TrashItems(request.sources, observer);
    case FileOpKind::kDelete: return DeleteItems(request.sources, observer);
    }
    return {};
}

void FileOperationJobs::Start(FileOperationRequest request, std::shared_ptr<CancellableFileOpObserver> observer,
                              Done done) {
    ++pending_;
    Launch(
        [this, request = std::move(request), observer, done = std::move(done)]() mutable -> std::function<void()> {
            // Held by a shared pointer, so that copies of the returned closure share one result
            // instead of copying it.
            auto result = std::make_shared<FileOpResult>(RunFileOperation(request, *observer));
            return [this, result, done = std::move(done)] {
                if (pending_ > 0) --pending_;
                if (done) done(std::move(*result));
                // The count is read again after done, which may have started another request; the
                // jobs are then not idle.
                if (pending_ == 0 && onIdle) onIdle();
            };
        },
        observer);
}

void FileOperationJobs::Run(std::function<std::function<void()>()> work) {
    // The work does not get this observer, so Close cannot cut it short and waits for it to end.
    Launch(std::move(work), std::make_shared<CancellableFileOpObserver>());
}

void FileOperationJobs::Launch(std::function<std::function<void()>()> work,
                               std::shared_ptr<CancellableFileOpObserver> observer) {
    // Close drops the owning pointer, so a function still in the queue sees it expired and returns
    // before it touches this object.
    std::weak_ptr<bool> alive = alive_;
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t id = nextId_++;
    auto job = [this, id, alive, work = std::move(work)]() mutable {
        std::function<void()> then = work();
        post_([this, id, alive, then = std::move(then)] {
            if (alive.expired()) return;
            {
                // The thread has posted its last word: it ends now, join it.
                std::unique_lock<std::mutex> lock(mutex_);
                auto it = jobs_.find(id);
                if (it != jobs_.end()) {
                    std::thread t = std::move(it->second.thread);
                    jobs_.erase(it);
                    lock.unlock();
                    if (t.joinable()) t.join();
                }
            }
            // Runs without the lock, since the follow-up may start a job and so take the mutex
            // again.
            if (then) then();
        });
    };
    jobs_[id] = Job{std::thread(std::move(job)), std::move(observer)};
}

void FileOperationJobs::Close() {
    alive_.reset();
    std::map<uint64_t, Job> jobs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs.swap(jobs_);
    }
    // The jobs are told to stop before the first join, so they wind down side by side.
    for (auto& [id, job] : jobs) job.observer->Cancel();
    for (auto& [id, job] : jobs)
        if (job.thread.joinable()) job.thread.join();
}

std::string OpenableLocalFile(const std::string& location, std::string* error) {
    if (std::string fuse = plat::shell::LocalPathOfLocation(location); !fuse.empty()) return fuse;
    const std::filesystem::path& temp = ProgramTempFolder();
    // Reported when there is no temporary folder to copy into.
    int err = ENOENT;
    if (!temp.empty()) {
        // A folder of its own, so that the copy keeps the location's name beside other copies.
        std::string folder = (temp / "open-XXXXXX").string();
        if (::mkdtemp(folder.data())) {
            std::string made;
            if ((err = plat::shell::CopyLocationToFolder(location, folder, made)) == 0) return made;
            std::error_code ec;
            std::filesystem::remove(folder, ec);
        } else {
            err = errno;
        }
    }
    if (error) *error = location + ": " + std::strerror(err);
    return {};
}

}  // namespace orv
