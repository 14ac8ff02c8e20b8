// The inotify service: named events in order, batches gathered over the quiet time, a removed
// folder forgets its watch, and the destructor stops a thread that waits for events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "common/InotifyService.h"

namespace fs = std::filesystem;
using orv::FsEvent;
using orv::InotifyService;

namespace {

// The service runs the callback on its own thread, so the mutex guards batches on both sides. The
// callback holds a pointer to this object, which is why each test declares the collector before
// the service: locals are destroyed in reverse order, and the service ends first.
struct Collector {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<FsEvent>> batches;

    InotifyService::BatchCallback Callback() {
        return [this](std::vector<FsEvent>&& batch) {
            std::lock_guard lock(mutex);
            batches.push_back(std::move(batch));
            changed.notify_all();
        };
    }
    // Waits until some event satisfies `pred`; false after five seconds.
    template <class Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock lock(mutex);
        // The search starts again from the first batch on every wake, so events that arrived
        // before the call count too. The predicate runs with the mutex held and must not call All,
        // which locks it again.
        return changed.wait_for(lock, std::chrono::seconds(5), [&] {
            for (auto& b : batches)
                for (auto& e : b)
                    if (pred(e)) return true;
            return false;
        });
    }
    // Flattens the batches in arrival order into a copy. Batch borders are lost, so a test that
    // counts batches locks the mutex and reads them directly.
    std::vector<FsEvent> All() {
        std::lock_guard lock(mutex);
        std::vector<FsEvent> all;
        for (auto& b : batches) all.insert(all.end(), b.begin(), b.end());
        return all;
    }
};

class InotifyServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer; dir_ is set
        // only once the folder exists.
        std::string templ = (fs::temp_directory_path() / "orv-inotify-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The temporary stream closes at the end of the statement, so one call gives a create event
    // and then a close-after-write event.
    void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
    fs::path dir_;
};

TEST_F(InotifyServiceTest, NamedEventsInOrderWithRenameCookies) {
    Collector got;
    InotifyService service(got.Callback());
    ASSERT_TRUE(service.Ok());
    // IN_MODIFY and IN_OPEN are left out, otherwise the write inside Touch would add entries to
    // the exact list compared below.
    int wd = service.AddWatch(dir_, IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE);
    ASSERT_GE(wd, 0);
    EXPECT_EQ(service.PathOf(wd), dir_);

    Touch(dir_ / "a\xff.txt");  // names are bytes, not always UTF-8
    fs::rename(dir_ / "a\xff.txt", dir_ / "b.txt");
    fs::create_directory(dir_ / "sub");
    fs::remove(dir_ / "b.txt");
    // This deletion is the last change made, and inotify keeps order, so once it is seen all the
    // earlier events have arrived.
    ASSERT_TRUE(got.WaitFor([](const FsEvent& e) { return (e.mask & IN_DELETE) && e.name == "b.txt"; }));

    auto all = got.All();
    std::vector<std::pair<uint32_t, std::string>> seen;
    uint32_t fromCookie = 0, toCookie = 0;
    for (auto& e : all) {
        EXPECT_EQ(e.watch, wd);
        seen.emplace_back(e.mask & ~IN_ISDIR, e.name);
        if (e.mask & IN_MOVED_FROM) fromCookie = e.cookie;
        if (e.mask & IN_MOVED_TO) toCookie = e.cookie;
        if (e.name == "sub") {
            EXPECT_TRUE(e.mask & IN_ISDIR);
        }
    }
    std::vector<std::pair<uint32_t, std::string>> expected = {
        {IN_CREATE, "a\xff.txt"}, {IN_CLOSE_WRITE, "a\xff.txt"}, {IN_MOVED_FROM, "a\xff.txt"}, {IN_MOVED_TO, "b.txt"},
        {IN_CREATE, "sub"},       {IN_DELETE, "b.txt"}};
    EXPECT_EQ(seen, expected);
    // Both cookies start at zero and would compare equal if no rename event came, so the nonzero
    // check has to stand beside the equality.
    EXPECT_NE(fromCookie, 0u);
    EXPECT_EQ(fromCookie, toCookie);
}

TEST_F(InotifyServiceTest, QuietTimeGathersABurstIntoOneBatch) {
    Collector got;
    InotifyService service(got.Callback(), 150, 2000);
    ASSERT_GE(service.AddWatch(dir_, IN_CREATE), 0);
    for (int i = 0; i < 200; ++i) Touch(dir_ / ("f" + std::to_string(i)));
    // f199 is the last file created, so the whole burst has been delivered before the batches are
    // counted.
    ASSERT_TRUE(got.WaitFor([](const FsEvent& e) { return e.name == "f199"; }));
    std::lock_guard lock(got.mutex);
    EXPECT_LE(got.batches.size(), 2u);  // one burst, at most split once by the maximum delay
}

TEST_F(InotifyServiceTest, RemovedFolderForgetsItsWatchAndErrorsAreReported) {
    Collector got;
    InotifyService service(got.Callback());
    fs::create_directory(dir_ / "gone");
    int wd = service.AddWatch(dir_ / "gone", IN_DELETE_SELF);
    ASSERT_GE(wd, 0);
    fs::remove(dir_ / "gone");
    // The kernel sends IN_IGNORED without being asked for it in the mask. PathOf is queried as
    // soon as this event is seen, so the service must drop its entry before it delivers the batch.
    ASSERT_TRUE(got.WaitFor([&](const FsEvent& e) { return e.watch == wd && (e.mask & IN_IGNORED); }));
    EXPECT_TRUE(service.PathOf(wd).empty());

    EXPECT_EQ(service.AddWatch(dir_ / "missing", IN_CREATE), -ENOENT);
    service.RemoveWatch(12345);  // unknown: nothing happens
}

TEST_F(InotifyServiceTest, DestructorStopsAnIdleServiceAndNoCallbackFollows) {
    Collector got;
    auto start = std::chrono::steady_clock::now();
    {
        // A quiet time of ten minutes: a destructor that waited for it would not end in time.
        InotifyService service(got.Callback(), 600000, 600000);
        ASSERT_GE(service.AddWatch(dir_, IN_CREATE), 0);
        Touch(dir_ / "pending");  // held back by the long quiet time
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    Touch(dir_ / "after");
    std::lock_guard lock(got.mutex);
    for (auto& b : got.batches)
        for (auto& e : b) {
            // The pending file may or may not be reported; what is ruled out is an event for a
            // file made after the destructor returned.
            EXPECT_NE(e.name, "after");
        }
}

}  // namespace
