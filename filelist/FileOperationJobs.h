// File operations of a list on workers: each request runs on its own thread with the caller's
// observer (progress, collisions, cancel); its result is handed to `post`, which the list turns
// into a call on its own thread (WM_OV_FILE_OPERATION_DONE). The pending count tells the frame
// whether it may close; closing the jobs cancels what runs and joins the threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/FileOperations.h"

namespace orv {

struct FileOperationRequest {
    plat::shell::FileOpKind kind = plat::shell::FileOpKind::kCopy;
    std::vector<std::string> sources;
    std::string targetFolder;  // copy and move
    // Kind 1 of the drop menus: a copy into the folder that already holds the item takes a new
    // name. Paths compare exactly.
    bool renameOnCollision = false;
};

// The classic kind-1 test: the first source lies directly in the target folder.
bool CopiesIntoOwnFolder(const FileOperationRequest& request);

// Runs one request now (on the calling thread).
plat::shell::FileOpResult RunFileOperation(const FileOperationRequest& request, plat::shell::FileOpObserver& observer);

// A local file to open for a location without a local path: its FUSE path when GIO has one, else
// a read-only copy in a new folder of its own inside the program's private temporary folder.
// Empty with `error` set when neither can be had. Blocks while the copy runs: call it on a worker.
std::string OpenableLocalFile(const std::string& location, std::string* error);

// An observer the jobs can cancel (closing the list cancels what still runs).
class CancellableFileOpObserver : public plat::shell::FileOpObserver {
public:
    bool Cancelled() const override { return cancelled_.load(); }
    virtual void Cancel() { cancelled_.store(true); }

private:
    std::atomic<bool> cancelled_{false};
};

class FileOperationJobs {
public:
    // `post` runs its argument later on the owner's thread.
    explicit FileOperationJobs(std::function<void(std::function<void()>)> post) : post_(std::move(post)) {}
    ~FileOperationJobs() { Close(); }
    FileOperationJobs(const FileOperationJobs&) = delete;
    FileOperationJobs& operator=(const FileOperationJobs&) = delete;

    using Done = std::function<void(plat::shell::FileOpResult)>;
    // Starts a request; `done` runs on the owner's thread after the pending count went down.
    void Start(FileOperationRequest request, std::shared_ptr<CancellableFileOpObserver> observer, Done done);
    // Other work of the owner on a worker (not counted as pending): `work` runs there and returns
    // what then runs on the owner's thread.
    void Run(std::function<std::function<void()>()> work);
    // Owner's thread only.
    bool HasPending() const { return pending_ > 0; }
    size_t Pending() const { return pending_; }
    // Called on the owner's thread whenever the pending count falls to 0.
    std::function<void()> onIdle;
    // Cancels what runs and joins every thread (their results are no longer delivered).
    void Close();

private:
    std::function<void(std::function<void()>)> post_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    size_t pending_ = 0;
    void Launch(std::function<std::function<void()>()> work, std::shared_ptr<CancellableFileOpObserver> observer);
    struct Job {
        std::thread thread;
        std::shared_ptr<CancellableFileOpObserver> observer;
    };
    std::mutex mutex_;
    std::map<uint64_t, Job> jobs_;
    uint64_t nextId_ = 0;
};

}  // namespace orv
