// The hex document over a fake owner: opening, saving, changes on disk, the file commands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/FileChangeMonitor.h"
#include "common/Notifier.h"
#include "docviewers/HexDoc.h"
#include "tests/docviewers/HexTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace orv::docviewers;
using orv::test::ScratchDir;

namespace {

// Runs COrvixHexDoc against a fake owner and a fake notifier that record questions, messages,
// posts and file commands instead of carrying them out. A test sets the owner's switches and the
// ready-made answer first, opens a file in a scratch folder, and then compares the recorded lists,
// the document and the bytes on disk. Changes on disk are tested by two routes: OnFileChanged
// called directly with chosen flags, and the real watcher, whose work waits in the posted queue
// until RunPosted runs it on the test's thread.
class FakeNotifier : public orv::Notifier {
public:
    void Show(orv::NoticeKind kind, const std::string& text, const std::string&) override {
        shown.push_back({kind, text});
    }
    // The reply is called before AskAsync returns, so whatever the answer sets off has already
    // happened when the caller gets control back and a test can check the result at once.
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override {
        asked.push_back(q.text);
        reply({answer, {}});
    }
    std::vector<std::pair<orv::NoticeKind, std::string>> shown;
    std::vector<std::string> asked;
    // No is the default, so a test that expects a reload after a question must set Yes before the
    // change is handled.
    orv::NoticeAnswer answer = orv::NoticeAnswer::No;
};

class FakeOwner : public HexDocOwner {
public:
    orv::Notifier& GetNotifier() override { return notifier; }
    bool NotifyChange() const override { return notify; }
    bool AutoReload() const override { return autoReload; }
    bool ReadOnly() const override { return false; }
    // The lock lets another thread post while the test thread looks at or empties the queue in
    // RunPosted.
    void PostToUi(std::function<void()> fn) override {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(fn));
    }
    void Beep() override { ++beeps; }
    bool CanPublishFiles() const override { return true; }
    bool CanUpdateZipItems() const override { return true; }
    // Keeps only the folder and reports success, so an entry in published proves that the document
    // got as far as the upload step.
    bool PublishFile(const std::filesystem::path&, const std::string& folder) override {
        published.push_back(folder);
        return true;
    }
    bool UpdateZipItem(const std::filesystem::path&, const std::string& entry, const std::filesystem::path&) override {
        zipped.push_back(entry);
        return true;
    }
    // Runs what the watcher posted, waiting up to 5 s for the first post.
    int RunPosted() {
        // 500 rounds of 10 ms make up the 5 s. The lock is released before each sleep; held
        // through it, it would keep the poster out.
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex);
                if (!posted.empty()) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::deque<std::function<void()>> run;
        {
            std::lock_guard lock(mutex);
            // The queue is taken under the lock and run without it. A callback that posts again
            // would otherwise block on the mutex its own thread holds; such a post waits for the
            // next call.
            run.swap(posted);
        }
        for (auto& f : run) f();
        return static_cast<int>(run.size());
    }

    FakeNotifier notifier;
    bool notify = true;
    bool autoReload = false;
    int beeps = 0;
    std::vector<std::string> published, zipped;
    // Guards posted alone; the other fields are read and written without it.
    std::mutex mutex;
    std::deque<std::function<void()>> posted;
};

constexpr int kChanged = orv::CFileChangeMonitor::kSizeChanged | orv::CFileChangeMonitor::kNewer;
constexpr int kGone = orv::CFileChangeMonitor::kUnopenable;

}  // namespace

TEST(HexDoc, OpenEmptyAndBadFiles) {
    ScratchDir dir;
    FakeOwner owner;
    owner.notify = false;
    orv::test::WriteFile(dir / "empty", "");
    COrvixHexDoc doc(owner);
    // An empty file is a valid document: it opens with length 0, and saving it writes an empty
    // file again.
    ASSERT_TRUE(doc.Open(dir / "empty"));
    EXPECT_EQ(doc.Length(), 0u);
    EXPECT_TRUE(doc.Save());
    EXPECT_EQ(std::filesystem::file_size(dir / "empty"), 0u);

    COrvixHexDoc bad(owner);
    EXPECT_FALSE(bad.Open(dir.Path()));
    EXPECT_FALSE(bad.Open(dir / "missing"));
    // One message for each of the two failed opens. The assertion also protects the index on the
    // next line.
    ASSERT_EQ(owner.notifier.shown.size(), 2u);
    EXPECT_NE(owner.notifier.shown[0].second.find("not a regular file"), std::string::npos);
}

TEST(HexDoc, ChangeOnDiskReactions) {
    ScratchDir dir;
    const auto f = dir / "f";
    struct Row {
        const char* name;
        bool notify, autoReload, modified;
        int flags;
        orv::NoticeAnswer answer;
        size_t asked, shown;
        bool reloaded;
    } rows[] = {
        {"without Notify Change nothing happens", false, false, false, kChanged, orv::NoticeAnswer::Yes, 0, 0, false},
        {"a change asks; Yes reloads", true, false, false, kChanged, orv::NoticeAnswer::Yes, 1, 0, true},
        {"a change asks; No keeps the bytes", true, false, false, kChanged, orv::NoticeAnswer::No, 1, 0, false},
        {"Auto Reload reloads silently", true, true, false, kChanged, orv::NoticeAnswer::No, 0, 0, true},
        {"Auto Reload over unsaved edits asks first", true, true, true, kChanged, orv::NoticeAnswer::No, 1, 0, false},
        {"a vanished file gives the message and keeps the data", true, false, false, kGone, orv::NoticeAnswer::No, 0, 1,
         false},
        {"with Auto Reload a vanished file gives no message", true, true, false, kGone, orv::NoticeAnswer::No, 0, 0,
         false},
    };
    for (const Row& r : rows) {
        // The file starts with 10 bytes and is later rewritten with 3, so the length alone tells a
        // reload (3) from kept data (10).
        orv::test::WriteFile(f, "0123456789");
        FakeOwner owner;
        owner.notify = r.notify;
        owner.autoReload = r.autoReload;
        owner.notifier.answer = r.answer;
        COrvixHexDoc doc(owner);
        ASSERT_TRUE(doc.Open(f)) << r.name;
        if (r.modified) {
            doc.Data().Overwrite(0, reinterpret_cast<const uint8_t*>("X"), 1);
            doc.SetModified();
        }
        int replaced = 0;
        // Hooked up after Open, so only a replacement caused by the change is counted.
        doc.onDataReplaced = [&] { ++replaced; };
        orv::test::WriteFile(f, "abc");
        // The reaction follows the flags passed here: in the kGone rows the file still exists with
        // its 3 bytes. Anything the watcher posts meanwhile stays in the queue, because this test
        // never runs it.
        doc.OnFileChanged(r.flags);
        EXPECT_EQ(owner.notifier.asked.size(), r.asked) << r.name;
        EXPECT_EQ(owner.notifier.shown.size(), r.shown) << r.name;
        EXPECT_EQ(replaced, r.reloaded ? 1 : 0) << r.name;
        EXPECT_EQ(doc.Length(), r.reloaded ? 3u : 10u) << r.name;
        if (r.modified && !r.reloaded) EXPECT_TRUE(doc.IsModified()) << r.name;
    }
}

TEST(HexDoc, TheWatcherOnlyPostsAndAReloadClampsNothingItCannotRead) {
    ScratchDir dir;
    const auto f = dir / "f";
    orv::test::WriteFile(f, std::string(100, 'a'));
    FakeOwner owner;
    owner.notifier.answer = orv::NoticeAnswer::Yes;
    COrvixHexDoc doc(owner);
    ASSERT_TRUE(doc.Open(f));
    // Appending on disk reaches the document only through a post.
    { std::ofstream(f, std::ios::app) << "more"; }
    // At least one, not exactly one, since a single append may be noticed more than once. The
    // single question checked next shows that extra posts must not ask again.
    ASSERT_GE(owner.RunPosted(), 1);
    EXPECT_EQ(owner.notifier.asked.size(), 1u);
    // 100 bytes plus the 4 appended.
    EXPECT_EQ(doc.Length(), 104u);
    EXPECT_GE(owner.beeps, 1);
    // Removed: the message, the data stays; saving makes the file again.
    std::filesystem::remove(f);
    ASSERT_GE(owner.RunPosted(), 1);
    ASSERT_FALSE(owner.notifier.shown.empty());
    EXPECT_NE(owner.notifier.shown.back().second.find("deleted or renamed"), std::string::npos);
    EXPECT_EQ(doc.Length(), 104u);
    EXPECT_TRUE(doc.Save());
    EXPECT_EQ(std::filesystem::file_size(f), 104u);
}

TEST(HexDoc, SaveFailureKeepsTheFileAndTheEdits) {
    ScratchDir dir;
    const auto f = dir / "f";
    orv::test::WriteFile(f, "keep");
    FakeOwner owner;
    owner.notify = false;
    COrvixHexDoc doc(owner);
    ASSERT_TRUE(doc.Open(f));
    doc.Data().Overwrite(0, reinterpret_cast<const uint8_t*>("K"), 1);
    doc.SetModified();
    {
        // The limit of 2 bytes is below the 4 that a save must write. It ends with this block,
        // which lets the Publish further down succeed.
        orv::test::hex::FileSizeLimit full(2);  // the disk is full
        EXPECT_FALSE(doc.Save());
        // Publish saves first and stops when that fails.
        doc.openMode = orv::app::kOpenFtpDownload;
        doc.secondPath = "FTP Neighborhood\\site\\dir";
        EXPECT_FALSE(doc.Publish());
    }
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(orv::test::ReadFile(f), "keep");
    // One message from Save and one from the save inside Publish.
    ASSERT_EQ(owner.notifier.shown.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(owner.notifier.shown[0].second.rfind("File " + f.string() + " cannot be saved.", 0), 0u);
    EXPECT_TRUE(owner.published.empty());
    // With the limit gone, the same call saves the edit that survived both failures and then
    // publishes: the file changes from "keep" to "Keep" and the modified mark is cleared.
    EXPECT_TRUE(doc.Publish());
    EXPECT_EQ(owner.published.size(), 1u);
    EXPECT_EQ(orv::test::ReadFile(f), "Keep");
    EXPECT_FALSE(doc.IsModified());
}

TEST(HexDoc, CommandsEnabledByOrigin) {
    FakeOwner owner;
    COrvixHexDoc doc(owner);
    // No file is opened; both commands are judged from the fields alone. The fake owner allows
    // publishing and zip updates, so a false result comes from the row's mode or paths.
    doc.path = "/tmp/x";
    struct Row {
        const char* name;
        uint16_t mode;
        const char* display;
        const char* second;  // the archive, or the FTP folder of a download
        bool publish, zip;
    } rows[] = {
        {"local file", orv::app::kOpenOrdinary, "/tmp/x", "", false, false},
        {"download", orv::app::kOpenFtpDownload, "/tmp/x", "FTP Neighborhood\\s\\d", true, false},
        {"download of unknown origin", orv::app::kOpenFtpDownload, "/tmp/x", "", false, false},
        {"archive entry", orv::app::kOpenArchiveCopy, "dir/x", "/tmp/a.zip", false, true},
        {"archive entry without an archive", orv::app::kOpenArchiveCopy, "dir/x", "", false, false},
        {"archive entry without a name", orv::app::kOpenArchiveCopy, "", "/tmp/a.zip", false, false},
    };
    for (const Row& r : rows) {
        doc.openMode = r.mode;
        doc.displayPath = r.display;
        doc.secondPath = r.second;
        EXPECT_EQ(doc.CanPublish(), r.publish) << r.name;
        EXPECT_EQ(doc.CanUpdateZip(), r.zip) << r.name;
    }
}
