// File operations on workers: the kind-1 own-folder rule, results delivered on the owner's thread,
// the pending count and closing while a job waits for an answer.
#include "filelist/FileOperationJobs.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>

#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using plat::shell::FileOpKind;

// The owner's thread: posted calls wait in a queue until the test runs them.
struct OwnerQueue {
    // Guards calls. Post runs on whichever thread finishes a job, while RunOne runs on the test's
    // thread.
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> calls;
    void Post(std::function<void()> f) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(f));
        cv.notify_all();
    }
    // Blocks until a call has been posted, then runs exactly one. The lock is released before f()
    // because the call may post again, and this mutex is not recursive.
    void RunOne() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return !calls.empty(); });
        auto f = std::move(calls.front());
        calls.pop_front();
        lock.unlock();
        f();
    }
};

TEST(FileOperationJobs, OwnFolderRuleComparesExactly) {
    struct Row {
        std::string source, target;
        bool own;
    };
    // A trailing slash on the target makes no difference, but case does. Only the direct parent
    // counts: "/A/B/x.txt" copied to "/A" leaves its own folder "/A/B", so the rule does not
    // apply.
    const Row rows[] = {
        {"/A/x.txt", "/A", true},  {"/A/x.txt", "/A/", true}, {"/A/x.txt", "/a", false},
        {"/A/x.txt", "/B", false}, {"/x.txt", "/", true},     {"/A/B/x.txt", "/A", false},
    };
    for (const Row& r : rows) {
        FileOperationRequest request{FileOpKind::kCopy, {r.source}, r.target, true};
        EXPECT_EQ(CopiesIntoOwnFolder(request), r.own) << r.source << " -> " << r.target;
    }
    FileOperationRequest move{FileOpKind::kMove, {"/A/x.txt"}, "/A", true};
    EXPECT_FALSE(CopiesIntoOwnFolder(move));
}

TEST(FileOperationJobs, ResultsArriveOnTheOwnersThread) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "a.txt", "a");
    fs::create_directory(dir / "to");
    // Declared before jobs, so it is destroyed after it and can still take calls posted while jobs
    // closes.
    OwnerQueue owner;
    FileOperationJobs jobs([&](std::function<void()> f) { owner.Post(std::move(f)); });
    int idle = 0;
    jobs.onIdle = [&] { ++idle; };
    std::vector<plat::shell::FileOpResult> results;
    // Runs inside RunOne on the test's thread, so results needs no lock.
    auto keep = [&](plat::shell::FileOpResult r) { results.push_back(std::move(r)); };
    // Kind 1 into its own folder: a numbered copy; kind 2 the same: the existing file stays alone.
    jobs.Start({FileOpKind::kCopy, {(dir / "a.txt").string()}, dir.Path().string(), true},
               std::make_shared<CancellableFileOpObserver>(), keep);
    jobs.Start({FileOpKind::kCopy, {(dir / "a.txt").string()}, (dir / "to").string(), false},
               std::make_shared<CancellableFileOpObserver>(), keep);
    // This holds even if a worker has already finished: a job stays pending until its posted call
    // runs, and nothing has run the queue yet.
    EXPECT_EQ(jobs.Pending(), 2u);
    owner.RunOne();
    owner.RunOne();
    EXPECT_FALSE(jobs.HasPending());
    // onIdle fires when the count falls to zero, not after each result, so two jobs give one call.
    EXPECT_EQ(idle, 1);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(fs::exists(dir / "a (2).txt"));
    EXPECT_TRUE(fs::exists(dir / "to" / "a.txt"));
}

// Waits for an answer until cancelled, like a collision dialog nobody answers.
class WaitingObserver : public CancellableFileOpObserver {
public:
    plat::shell::CollisionChoice OnCollision(const plat::shell::Collision&) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // Set under the mutex so WaitAsked cannot miss it. Both waits share cv_ with different
        // conditions, hence notify_all.
        asked_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return Cancelled(); });
        return plat::shell::CollisionChoice::kCancel;
    }
    // Sets the base class's flag first, so the woken wait finds Cancelled() true. Taking the mutex
    // before notifying closes the gap between the worker's check and its sleep; without it the
    // wake-up could be lost and the join would hang.
    void Cancel() override {
        CancellableFileOpObserver::Cancel();
        std::lock_guard<std::mutex> lock(mutex_);
        cv_.notify_all();
    }
    void WaitAsked() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return asked_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool asked_ = false;
};

TEST(FileOperationJobs, ClosingCancelsAJobWaitingForAnAnswer) {
    orv::test::ScratchDir dir;
    fs::create_directories(dir / "to");
    orv::test::WriteFile(dir / "f", "new");
    orv::test::WriteFile(dir / "to" / "f", "old");
    OwnerQueue owner;
    bool delivered = false;
    auto observer = std::make_shared<WaitingObserver>();
    {
        FileOperationJobs jobs([&](std::function<void()> f) { owner.Post(std::move(f)); });
        jobs.Start({FileOpKind::kMove, {(dir / "f").string()}, (dir / "to").string(), false}, observer,
                   [&](plat::shell::FileOpResult) { delivered = true; });
        // Makes sure the worker is really inside OnCollision before the scope ends; otherwise the
        // job could be cancelled before it ever asked.
        observer->WaitAsked();
    }                // closes: cancels and joins
    owner.RunOne();  // the late result is dropped
    EXPECT_FALSE(delivered);
    EXPECT_EQ(orv::test::ReadFile(dir / "f"), "new");
    EXPECT_EQ(orv::test::ReadFile(dir / "to" / "f"), "old");
}

}  // namespace
}  // namespace orv
