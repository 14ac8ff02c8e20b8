#include "common/FileChangeMonitor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScratchDir;
using test::WriteFile;

struct Seen {
    int flags;
    fs::path path;
};

class RecordingMonitor : public CFileChangeMonitor {
public:
    ~RecordingMonitor() override { StopAndWait(); }

    // Waits until `count` reports have arrived (false after five seconds).
    bool WaitFor(size_t count) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 5s, [&] { return seen_.size() >= count; });
    }
    // Waits until a report of `path` has arrived (false after five seconds).
    bool WaitForPath(const fs::path& path) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 5s, [&] {
            return std::any_of(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.path == path; });
        });
    }
    std::vector<Seen> Reports() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Lets events that would be reported arrive: a marker file in `folder` is watched and
    // changed, and its report, which comes after everything before it, is waited for.
    bool Settle(const fs::path& folder) {
        const fs::path marker = folder / ".settle";
        WriteFile(marker, "");
        AddFile(marker);
        const size_t before = Reports().size();
        WriteFile(marker, "changed");
        const bool ok = WaitFor(before + 1);
        RemoveFile(marker);
        std::lock_guard lock(mutex_);
        std::erase_if(seen_, [&](const Seen& s) { return s.path == marker; });
        return ok;
    }

protected:
    void OnWatchedFileChanged(int flags, const fs::path& path) override {
        std::lock_guard lock(mutex_);
        seen_.push_back({flags, path});
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Seen> seen_;
};

TEST(FileChangeMonitorTest, FoldersAreCountedPerFile) {
    ScratchDir dir;
    WriteFile(dir / "a.txt", "a");
    WriteFile(dir / "b.txt", "b");
    fs::create_directory(dir / "sub");
    WriteFile(dir / "sub" / "c.txt", "c");
    RecordingMonitor m;
    ASSERT_TRUE(m.Start());
    m.AddFile(dir / "a.txt");
    m.AddFile(dir / "b.txt");
    m.AddFile(dir / "b.txt");
    m.AddFile(dir / "sub" / "c.txt");
    EXPECT_EQ(m.FolderCountForTest(), 2u);
    EXPECT_EQ(m.FileCountForTest(dir.Path()), 2);
    m.RemoveFile(dir / "a.txt");
    m.RemoveFile(dir / "sub" / "c.txt");
    m.RemoveFile(dir / "never-added");
    EXPECT_EQ(m.FolderCountForTest(), 1u);

    // The file left in the folder is still reported.
    WriteFile(dir / "b.txt", "bigger");
    ASSERT_TRUE(m.WaitFor(1));
    EXPECT_EQ(m.Reports()[0].path, dir / "b.txt");
    EXPECT_EQ(m.Reports()[0].flags, CFileChangeMonitor::kSizeChanged | CFileChangeMonitor::kNewer);
}

TEST(FileChangeMonitorTest, ReplaceDeleteAndRenameOver) {
    ScratchDir dir;
    WriteFile(dir / "doc.txt", "first");
    WriteFile(dir / "gone.txt", "x");
    WriteFile(dir / "saved.txt", "same size");
    RecordingMonitor m;
    m.AddFile(dir / "doc.txt");
    m.AddFile(dir / "gone.txt");
    m.AddFile(dir / "saved.txt");
    ASSERT_TRUE(m.Start());

    // Replaced from outside by a file of another size: size and time at the first report.
    WriteFile(dir / "other.txt", "a longer replacement");
    ASSERT_EQ(RunProcess({"/bin/cp", (dir / "other.txt").string(), (dir / "doc.txt").string()}), 0);
    ASSERT_TRUE(m.WaitFor(1));
    EXPECT_EQ(m.Reports()[0].flags, 6);

    // Deleted: one report with 8; the name coming back later is not reported again.
    fs::remove(dir / "gone.txt");
    ASSERT_TRUE(m.Settle(dir.Path()));
    WriteFile(dir / "gone.txt", "back again");
    ASSERT_TRUE(m.Settle(dir.Path()));

    // An editor's save: a new file of the same size and time renamed over the old one.
    WriteFile(dir / ".saved.tmp", "same SIZE");
    ASSERT_EQ(RunProcess({"/usr/bin/touch", "-r", (dir / "saved.txt").string(), (dir / ".saved.tmp").string()}), 0);
    fs::rename(dir / ".saved.tmp", dir / "saved.txt");
    ASSERT_TRUE(m.Settle(dir.Path()));

    int deletes = 0, renames = 0;
    for (const Seen& s : m.Reports()) {
        if (s.path == dir / "gone.txt") {
            ++deletes;
            EXPECT_EQ(s.flags, CFileChangeMonitor::kUnopenable);
        }
        if (s.path == dir / "saved.txt") {
            ++renames;
            EXPECT_EQ(s.flags, CFileChangeMonitor::kNewer);
        }
        if (s.path == dir / "doc.txt") {
            EXPECT_NE(s.flags & 6, 0);
        }
    }
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(renames, 1);
}

TEST(FileChangeMonitorTest, StoppedMonitorReportsNothingAndStartsAgain) {
    ScratchDir dir;
    WriteFile(dir / "f.txt", "1");
    RecordingMonitor m;
    m.AddFile(dir / "f.txt");
    ASSERT_TRUE(m.Start());
    m.Stop();
    EXPECT_FALSE(m.IsRunning());
    WriteFile(dir / "f.txt", "22");
    m.StopAndWait();
    EXPECT_TRUE(m.Reports().empty());
    // Restarted: the change made while stopped is found at the next event of the folder.
    ASSERT_TRUE(m.Start());
    WriteFile(dir / "f.txt", "333");
    ASSERT_TRUE(m.WaitFor(1));
    EXPECT_EQ(m.Reports()[0].flags & CFileChangeMonitor::kSizeChanged, CFileChangeMonitor::kSizeChanged);
    // A folder added while running is watched without a restart.
    fs::create_directory(dir / "late");
    WriteFile(dir / "late" / "g.txt", "g");
    m.AddFile(dir / "late" / "g.txt");
    WriteFile(dir / "late" / "g.txt", "gg");
    // The rewrite of f.txt above may come as more than one report; g.txt's comes after them.
    EXPECT_TRUE(m.WaitForPath(dir / "late" / "g.txt"));
}

TEST(FileChangeMonitorTest, FileUnreadableWhenAddedIsReportedOnceReadable) {
    if (geteuid() == 0) ORV_SKIP_FOR_THIS_USER() << "root reads any file";
    ScratchDir dir;
    WriteFile(dir / "locked.txt", "secret");
    ASSERT_EQ(chmod((dir / "locked.txt").c_str(), 0), 0);
    RecordingMonitor m;
    m.AddFile(dir / "locked.txt");
    ASSERT_TRUE(m.Start());
    ASSERT_EQ(chmod((dir / "locked.txt").c_str(), 0644), 0);
    ASSERT_TRUE(m.WaitFor(1));
    EXPECT_EQ(m.Reports()[0].flags, CFileChangeMonitor::kSizeChanged | CFileChangeMonitor::kNewer);
}

}  // namespace
}  // namespace orv
