// The Burn wizard's core: settings, the disc tree from real folders, reserve and progress
// figures, kit error lines and the run over a kit in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

#include <optional>

#include "output/BurnRun.h"
#include "tests/support/TestSupport.h"
#include "output/BurnTexts.h"
#include "platform/profile/Profile.h"
#include "tests/output/FakeDiscKit.h"

namespace orv::output {
namespace {

namespace fs = std::filesystem;
using test::FakeDiscKit;
using test::FakeDrive;

// A file with its folders.
void WriteFile(const fs::path& p, const std::string& data) {
    // Folders that already exist are no error here, so several files can go below one folder in
    // turn.
    fs::create_directories(p.parent_path());
    orv::test::WriteFile(p, data);
}

TEST(BurnSettings, OptionsAreWrittenInTheirOrderAndReadBackByTheNextOpening) {
    plat::Profile profile;
    // Seeded before the first read. The values then go through `first`, back to the store and into
    // `second`, which shows that writing the options does not lose them.
    profile.WriteInt("Burn", "Finalize", 1);
    profile.WriteInt("Burn", "Import All", 0);
    BurnSettings first;
    ReadBurnName(profile, first);
    ReadBurnOptions(profile, first);
    // The store holds no speed or folder yet, so these two are the defaults a first opening shows.
    EXPECT_EQ(first.speed, kSpeedSlow);
    EXPECT_EQ(first.discFolder, "/");
    first.name = "Holiday";
    first.drive = 2;
    first.speed = kSpeedHigh;
    first.udf = 1;
    first.verify = 1;
    WriteBurnName(profile, first);
    WriteBurnOptions(profile, first);

    BurnSettings second;
    ReadBurnName(profile, second);
    ReadBurnOptions(profile, second);
    EXPECT_EQ(second.name, "Holiday");
    EXPECT_EQ(second.drive, 2);
    EXPECT_EQ(second.speed, kSpeedHigh);
    EXPECT_EQ(second.udf, 1);
    EXPECT_EQ(second.verify, 1);
    // Values no control edits keep what the store held.
    EXPECT_EQ(second.finalize, 1);
    EXPECT_EQ(second.importAll, 0);

    // A fresh store shows the write order of each section.
    plat::Profile fresh;
    // WriteBurnName is not called on this store, so the lists below hold the option values alone.
    // An added, renamed or moved value fails the comparison.
    WriteBurnOptions(fresh, first);
    EXPECT_EQ(fresh.ValueNames("Burn"), (std::vector<std::string>{"Eject", "Finalize", "Import All"}));
    EXPECT_EQ(fresh.ValueNames("CD"), (std::vector<std::string>{"Drive", "Speed", "UDF", "Verify"}));
}

TEST(BurnDrives, WriterPositionsMapToKitDrives) {
    FakeDiscKit kit;
    // The reader at index 0 sets the two countings apart: position 0 among the writers is kit
    // drive 1, position 1 is kit drive 2.
    kit.drives = {{"reader", false}, {"writer A", true}, {"writer B", true}};
    const struct {
        const char* name;
        int position;
        int kitDrive;
    } rows[] = {
        {"first writer", 0, 1},
        {"second writer", 1, 2},
        {"beyond the writers falls back to the first", 5, 1},
        {"negative falls back to the first", -1, 1},
    };
    EXPECT_EQ(WriterDrives(kit), (std::vector<int>{1, 2}));
    for (const auto& r : rows) {
        EXPECT_EQ(ChooseKitDrive(kit, r.position), r.kitDrive) << r.name;
        // Choosing also selects: the kit's current drive must be the returned one, not just the
        // number be right.
        EXPECT_EQ(kit.current, r.kitDrive) << r.name;
    }
    // With no writer at all there is no first writer to fall back to, and the answer is kit drive
    // 0.
    FakeDiscKit readers;
    readers.drives = {{"reader", false}, {"reader", false}};
    EXPECT_EQ(ChooseKitDrive(readers, 0), 0);
}

TEST(BurnFigures, ReserveAndProgressText) {
    // The rows fix a reserve of 50 MiB on a blank medium and 28 MiB on an appendable one: 100
    // gives 50 and 72. Free space at or below the reserve gives 0. The figures are unsigned, so a
    // plain subtraction for 20 MiB would wrap to a huge number.
    const uint64_t MiB = 1024 * 1024;
    const struct {
        uint64_t freeBytes;
        bool appendable;
        uint64_t shown;
    } reserves[] = {
        {100 * MiB, false, 50 * MiB}, {20 * MiB, false, 0}, {100 * MiB, true, 72 * MiB},
        {28 * MiB, true, 0},          {0, false, 0},
    };
    for (const auto& r : reserves)
        EXPECT_EQ(FreeAfterReserve(r.freeBytes, r.appendable), r.shown) << r.freeBytes << " " << r.appendable;

    // Done and total count blocks of 2048 bytes: 3000 blocks are 6,144,000 bytes, or 5.86 MB at
    // 1,048,576 bytes each, and 512 blocks are exactly 1.00. A total of 0 must not be divided by:
    // the text drops its percentage and the permille is -1.
    const struct {
        bool verifying;
        uint64_t done, total;
        const char* text;
        int permille;
    } progress[] = {
        {false, 3000, 6000, "Burning... 5.86/11.72 MB (50%)", 500},
        {true, 3000, 6000, "Verifying... 5.86/11.72 MB (50%)", 500},
        {false, 512, 0, "Burning... 1.00/0.00 MB", -1},
        {false, 6000, 6000, "Burning... 11.72/11.72 MB (100%)", 1000},
    };
    for (const auto& p : progress) {
        EXPECT_EQ(ProgressText(p.verifying, p.done, p.total), p.text);
        EXPECT_EQ(ProgressPermille(p.done, p.total), p.permille) << p.text;
    }
}

TEST(BurnTexts, ErrorLinesAndMessageMapping) {
    EXPECT_EQ(BurnerErrorText(4), "Burner error - Aborts by user");
    EXPECT_EQ(BurnerErrorText(12), "Burner error - Disc read error");
    // A code without a text of its own is shown as its number.
    EXPECT_EQ(BurnerErrorText(40), "Burner error - 40");
    // Messages that sound alike go to different codes: too little space on the medium is an
    // invalid disc, while no space left on the device is a file that cannot be created. Text that
    // matches nothing ends as the internal error.
    const struct {
        const char* message;
        int code;
    } rows[] = {
        {"Burn run aborted by user", kKitAborted},
        {"Cannot open data source: No such file or directory", kKitCannotRead},
        {"Failed to open file: Permission denied", kKitCannotRead},
        {"Read error on disc at sector 123", kKitDiscReadError},
        {"Not enough space on medium", kKitInvalidDisc},
        {"Write error on stdio: No space left on device", kKitCannotCreate},
        {"Unsuitable write mode", kKitInvalidWriteMode},
        {"Name is not unique", kKitInvalidName},
        {"Something odd happened", kKitInternal},
    };
    for (const auto& r : rows) EXPECT_EQ(KitErrorForMessage(r.message), r.code) << r.message;
}

TEST(BurnTexts, LabelsAndNamesAreCutAtCharacterBoundaries) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // four bytes, two UTF-16 units
    // A cut at byte 32 would fall after two of the emoji's four bytes. The whole character goes
    // instead, which leaves 30 bytes.
    const std::string label = std::string(30, 'a') + emoji + "bbb";
    EXPECT_EQ(CutUtf8Bytes(label, 32), std::string(30, 'a'));
    EXPECT_EQ(CutUtf8Bytes("short", 32), "short");
    // This limit counts UTF-16 units: 15 letters and a two-unit emoji make 17, one over 16, and
    // half a pair is not kept.
    EXPECT_EQ(CutUtf8Chars(std::string(15, 'a') + emoji, 16), std::string(15, 'a'));
    // An accented letter is two bytes but one unit, so a limit of 2 keeps three bytes.
    EXPECT_EQ(CutUtf8Chars("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");

    // Valid UTF-8 passes unchanged, and each invalid byte becomes one underscore. The overlong
    // form is two bad bytes and so gives two, which keeps a disguised slash out of a disc name.
    const struct {
        std::string bytes, name;
        bool changed;
    } names[] = {
        {"plain.txt", "plain.txt", false}, {"caf\xC3\xA9", "caf\xC3\xA9", false},
        {"bad\xFFname", "bad_name", true}, {"cut\xC3", "cut_", true},
        {"\xC0\xAF", "__", true},  // an overlong "/"
    };
    for (const auto& n : names) {
        // Set back for each row, so a flag left by the row before cannot pass for this one's.
        bool changed = false;
        EXPECT_EQ(DiscNameOf(n.bytes, &changed), n.name);
        EXPECT_EQ(changed, n.changed) << n.name;
    }
}

TEST(DiscTree, FoldersGoOnTheDiscWithTheirContent) {
    const orv::test::ScratchDir scratch;
    const fs::path dir = scratch.Path();
    WriteFile(dir / "a/one.txt", "1");
    WriteFile(dir / "a/sub/deep/two.txt", "22");
    fs::create_directories(dir / "a/empty");
    WriteFile(dir / "b/one.txt", "333");  // same name as a/one.txt, selected beside it
    WriteFile(dir / "c/Read.me", "4444");
    WriteFile(dir / "c/read.me", "55555");
    WriteFile(dir / "target.bin", "666666");
    // Unlike the link to a folder below, a selected link to a file is followed: the disc gets the
    // target's content under the link's name.
    fs::create_symlink(dir / "target.bin", dir / "link.bin");
    fs::create_symlink(dir / "a", dir / "a/sub/loop");  // a loop, never followed
    // A pipe is neither file nor folder. Opening one to read would block until something writes to
    // it, so it must be left out.
    ASSERT_EQ(::mkfifo((dir / "a/pipe").c_str(), 0600), 0);
    // The literal is in two parts because "b" is a hex digit and would otherwise be read as part
    // of the escape before it.
    WriteFile(dir / ("bad\xFF"
                     "byte"),
              "7");

    DiscFolder root;
    std::vector<std::string> lines;
    // Order decides between equal names: a/one.txt comes first and takes the name at the top, so
    // b/one.txt is left out. The copy inside folder a is no clash, as names need to differ only
    // within one folder.
    AddSelectionToDiscFolder(
        root,
        {dir / "a", dir / "a/one.txt", dir / "b/one.txt", dir / "c", dir / "link.bin", dir / "missing",
         dir / ("bad\xFF"
                "byte")},
        [&](const std::string& l) { lines.push_back(l); });

    // The tree: a with its subfolders, the first one.txt, c with both case twins, the link's file.
    ASSERT_NE(root.FindSubfolder("a"), nullptr);
    const DiscFolder& a = *root.FindSubfolder("a");
    EXPECT_NE(a.FindSubfolder("empty"), nullptr);
    // ASSERT ends the test here on a null pointer, since the lines below call through it.
    ASSERT_NE(a.FindSubfolder("sub"), nullptr);
    ASSERT_NE(a.FindSubfolder("sub")->FindSubfolder("deep"), nullptr);
    EXPECT_EQ(a.FindSubfolder("sub")->FindSubfolder("deep")->Files().at(0).name, "two.txt");
    EXPECT_EQ(a.FindSubfolder("sub")->FindSubfolder("loop"), nullptr);
    EXPECT_FALSE(a.HasName("pipe"));
    EXPECT_EQ(root.FindSubfolder("c")->Files().size(), 2u);
    ASSERT_EQ(root.Files().size(), 3u);
    EXPECT_EQ(root.Files()[0].source, dir / "a/one.txt");
    EXPECT_EQ(root.Files()[1].name, "link.bin");
    EXPECT_EQ(root.Files()[1].source, fs::canonical(dir / "target.bin"));
    EXPECT_EQ(root.Files()[1].size, 6u);
    EXPECT_EQ(root.Files()[2].name, "bad_byte");

    const DiscTreeTotals t = TotalsOf(root);
    // In order: one.txt and two.txt below a, one.txt again at the top, the twins in c, the link
    // with its target's 6 bytes, and the renamed file, 20 in all. A file selected both by itself
    // and through its folder counts twice.
    EXPECT_EQ(t.bytes, 1u + 2u + 1u + 4u + 5u + 6u + 1u);
    EXPECT_EQ(t.items, 12u);  // 5 folders (a, empty, sub, deep, c) and 7 files

    // Each left-out or changed entry is told once.
    auto told = [&](const std::string& what) {
        // Counts lines, not hits within a line, so a path that repeats the word in one line still
        // counts once.
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_EQ(told("b/one.txt"), 1);
    EXPECT_EQ(told("loop"), 1);
    EXPECT_EQ(told("pipe"), 1);
    EXPECT_EQ(told("missing"), 1);
    EXPECT_EQ(told("differ only in case"), 1);
    EXPECT_EQ(told("bad_byte"), 1);
}

TEST(DiscTree, NamesMatchExactlyBothWays) {
    DiscFolder root;
    ASSERT_NE(root.AddSubfolder("Photos"), nullptr);
    EXPECT_EQ(root.AddSubfolder("Photos"), nullptr);
    // Files and folders share one set of names within a folder, so a file cannot take a folder's
    // name.
    EXPECT_FALSE(root.AddFile("Photos", "/x", 1));
    EXPECT_NE(root.AddSubfolder("photos"), nullptr);
    EXPECT_TRUE(root.AddFile("PHOTOS", "/x", 1));
    DiscFolder* made = EnsureDiscFolder(root, "/Photos/2024");
    ASSERT_NE(made, nullptr);
    // Photos exists and is walked into. Just the missing 2024 is made, and the last folder of the
    // path is returned.
    EXPECT_EQ(made, root.FindSubfolder("Photos")->FindSubfolder("2024"));
    EXPECT_EQ(EnsureDiscFolder(root, "/Photos/2024/"), made);
    EXPECT_EQ(EnsureDiscFolder(root, "/"), &root);
    EXPECT_EQ(EnsureDiscFolder(root, "relative"), nullptr);
    EXPECT_EQ(EnsureDiscFolder(root, "/PHOTOS/x"), nullptr);  // a file holds that name
}

// The page as the run sees it: lines, buttons and boxes with scripted answers.
class FakePage : public IBurnPage {
public:
    std::vector<std::string> lines;
    std::string progressText;
    int progress = 0;
    bool cancelEnabled = true, backEnabled = true, cancelIsClose = false, timer = false;
    // Counts the waits begun, not the time waited.
    int mediumWaits = 0;
    bool retryAnswer = false, writeAnyway = true;
    int retryAsked = 0, spaceAsked = 0;

    void AppendStatus(const std::string& l) override { lines.push_back(l); }
    void SetProgressText(const std::string& t) override { progressText = t; }
    void SetProgress(int p) override { progress = p; }
    bool AskRetryMedium() override {
        ++retryAsked;
        return retryAnswer;
    }
    bool AskWriteAnyway() override {
        ++spaceAsked;
        return writeAnyway;
    }
    void EnableCancel(bool e) override { cancelEnabled = e; }
    void EnableBack(bool e) override { backEnabled = e; }
    // Nothing here sets this back, so a test that still finds it false knows the call did not
    // come.
    void CancelReadsClose() override { cancelIsClose = true; }
    void StartProgressTimer() override { timer = true; }
    void StopProgressTimer() override { timer = false; }
    // No clock runs behind this: a test plays the timer by calling OnMediumWaitTick itself.
    void StartMediumWait(int) override { ++mediumWaits; }
    void StopMediumWait() override {}
    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

// Messages of the run's threads, taken on the test's thread.
class QueueSink : public MessageSink {
public:
    using MessageSink::Post;
    // Called from other threads, so it just stores the message under the lock. The run acts on it
    // when the test hands it to OnMessage, on the test's own thread.
    void Post(PostedMessage m) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(m));
        posted_.notify_all();
    }
    // The next message, waiting for it up to 30 s.
    std::optional<PostedMessage> Take(bool wait) {
        std::unique_lock lock(mutex_);
        // The predicate returns at once for a message posted earlier and sleeps on after a false
        // wake-up. The lock is released during the wait, so Post can get in. A timeout needs no
        // check of its own: the queue is then still empty.
        if (wait) posted_.wait_for(lock, std::chrono::seconds(30), [&] { return !queue_.empty(); });
        if (queue_.empty()) return std::nullopt;
        PostedMessage m = std::move(queue_.front());
        queue_.pop_front();
        return m;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<PostedMessage> queue_;
};

struct RunFixture : ::testing::Test {
    FakeDiscKit kit;
    BurnSettings settings;
    FakePage page;
    QueueSink sink;
    // The run works on these very objects, not on copies: tests change settings after this line
    // and the run follows them. It is declared after all four, so it is built last of them and
    // destroyed before them.
    BurnRun run{kit, settings, page, sink};
    orv::test::ScratchDir scratch;
    fs::path dir = scratch.Path();

    void SetUp() override {
        // Both files hold 5 bytes, and the size figures in the tests below count on that.
        WriteFile(dir / "one.txt", "hello");
        WriteFile(dir / "folder/two.txt", "world");
        kit.drives = {{"writer", true}};
        kit.SelectDrive(0);
    }
    // Takes what is already queued and does not wait. It suits messages a test has just caused
    // itself, not work still going on in a thread.
    void Drain() {
        while (std::optional<PostedMessage> m = sink.Take(false)) run.OnMessage(*m);
    }
    // Start, then the messages up to the end of the selection's walk.
    void Start(const std::vector<fs::path>& paths) {
        run.Start(paths);
        // Handling the walk's last message goes straight on to the drive. On return the run may be
        // writing, waiting for a medium or already over.
        while (run.BuildingTree()) {
            std::optional<PostedMessage> m = sink.Take(true);
            ASSERT_TRUE(m) << "the walk of the selection did not end";
            run.OnMessage(*m);
        }
    }
};

TEST_F(RunFixture, WriteThenVerifyEndsWithClose) {
    settings.name = "My Disc";
    settings.verify = 1;
    settings.speed = kSpeedMedium;
    Start({dir / "one.txt", dir / "folder"});
    EXPECT_EQ(page.lines.front(), "Processing Item List... Please wait.");
    EXPECT_TRUE(page.Has("Start burning..."));
    // Three items: two files and the folder.
    EXPECT_TRUE(page.Has("Add 3 of 3"));
    EXPECT_EQ(kit.files, (std::vector<std::string>{"/one.txt", "/folder/two.txt"}));
    EXPECT_EQ(kit.folders, (std::vector<std::string>{"/|folder"}));
    // The whole list is compared, so an extra or reordered call fails. An import is absent because
    // this medium is not set appendable, and the added files and folders are recorded apart, in
    // the two lists above.
    EXPECT_EQ(kit.calls, (std::vector<std::string>{"load", "clear", "no udf", "label My Disc", "speed 1", "no finalize",
                                                   "layout"}));
    EXPECT_TRUE(run.Busy());
    EXPECT_FALSE(page.backEnabled);

    // Total first, then done: 3000 of 6000 blocks. The run reads the figures on its tick, so
    // nothing shows before the next line.
    kit.write = {6000, 3000};
    run.OnProgressTick();
    EXPECT_EQ(page.progressText, "Burning... 5.86/11.72 MB (50%)");
    EXPECT_EQ(page.progress, 500);

    kit.writeDone(false);  // from the kit's thread: nothing happens until the page takes it
    EXPECT_FALSE(page.Has("Burn Operation Completed."));
    Drain();
    EXPECT_TRUE(page.Has("Burn Operation Completed."));
    EXPECT_TRUE(page.Has("Start verifying..."));
    // The number is the file's place in the order added, so 0 is /one.txt and 1 is
    // /folder/two.txt. A negative one ends the verify, and its flag says that some file failed, so
    // the last line goes without "No error".
    kit.verifyReport(0, false);
    kit.verifyReport(1, true);
    kit.verifyReport(-1, true);
    Drain();
    EXPECT_TRUE(page.Has("File '/one.txt' verified done.  No error"));
    EXPECT_TRUE(page.Has("Failed to verify /folder/two.txt"));
    EXPECT_EQ(page.lines.back(), "Verify done.");
    EXPECT_FALSE(run.Busy());
    EXPECT_TRUE(page.backEnabled);
    EXPECT_FALSE(page.cancelIsClose);
}

TEST_F(RunFixture, CancelWhileWritingReportsTheAbortAndSkipsVerify) {
    settings.verify = 1;
    Start({dir / "one.txt"});
    ASSERT_TRUE(run.Busy());
    EXPECT_FALSE(run.QueryCancel());  // the wizard stays open
    EXPECT_EQ(kit.calls.back(), "abort");
    // The abort is only a request. The run stays busy until the kit reports the end of the write,
    // which the test does here in its place.
    kit.writeDone(true);
    Drain();
    EXPECT_EQ(page.lines.back(), "Burner error - Aborts by user");
    EXPECT_FALSE(page.Has("Start verifying..."));
    EXPECT_TRUE(page.backEnabled);
    EXPECT_FALSE(run.Busy());
    EXPECT_TRUE(run.QueryCancel());
}

TEST_F(RunFixture, CancelWhileTheTreeIsBuiltEndsTheRunBeforeTheDrive) {
    // A selection large enough that the walk is still going when Cancel comes; Cancel before the
    // walk's end is taken stops the run whatever the walk had reached.
    for (int i = 0; i < 2000; ++i) WriteFile(dir / "many" / ("f" + std::to_string(i)), "x");
    run.Start({dir / "many"});
    EXPECT_TRUE(run.Busy());
    EXPECT_TRUE(page.cancelEnabled) << "Cancel can be pressed during the walk";
    EXPECT_TRUE(page.timer) << "the progress bar moves during the walk";
    EXPECT_FALSE(run.QueryCancel()) << "the wizard stays open";
    // Loops on Busy, not on BuildingTree as the fixture's Start does, because here the end of the
    // walk must also end the run.
    while (run.Busy()) {
        std::optional<PostedMessage> m = sink.Take(true);
        ASSERT_TRUE(m);
        run.OnMessage(*m);
    }
    EXPECT_EQ(page.lines.back(), "Burner error - Aborts by user");
    EXPECT_TRUE(kit.calls.empty()) << "the drive was never asked";
    EXPECT_TRUE(page.backEnabled);
    EXPECT_FALSE(page.timer);
    EXPECT_TRUE(run.QueryCancel()) << "a second Cancel closes";
    // Burn again builds the whole tree.
    Start({dir / "many"});
    // Exactly 2000: whatever the cancelled walk had reached neither shortens the new tree nor adds
    // to it.
    EXPECT_EQ(run.Root().FindSubfolder("many")->Files().size(), 2000u);
}

TEST_F(RunFixture, MediumWaitRunsOnTicksAndCancelEndsIt) {
    // High enough that the drive does not become ready within this test.
    kit.drives[0].readyAfter = 100;
    Start({dir / "one.txt"});
    EXPECT_EQ(page.mediumWaits, 1);
    EXPECT_TRUE(page.cancelEnabled);
    for (int i = 0; i < 3; ++i) run.OnMediumWaitTick();
    // Start begins the first wait and each tick without a disc begins another: 1 + 3 = 4, the "4
    // of 7" shown below.
    EXPECT_EQ(page.mediumWaits, 4);
    EXPECT_EQ(page.progressText, "Waiting for the disc... (4 of 7)");
    // Nothing is being written, so the run ends inside this call. No message has to be taken
    // first, unlike a cancel during the write.
    EXPECT_FALSE(run.QueryCancel());
    EXPECT_FALSE(run.Busy());
    EXPECT_TRUE(page.backEnabled);
    run.OnMediumWaitTick();  // a tick already queued does nothing
    EXPECT_EQ(page.mediumWaits, 4);
    EXPECT_TRUE(kit.files.empty());
}

TEST_F(RunFixture, NoMediumAtAllGivesUpAfterTheWaits) {
    kit.drives[0].readyAfter = 100;
    page.retryAnswer = false;
    Start({dir / "one.txt"});
    // Seven ticks use up the first round of waits. The box is then asked and answered no, yet the
    // run goes on to prepare the image and waits a second round, which the next loop uses up.
    for (int i = 0; i < 7; ++i) run.OnMediumWaitTick();
    EXPECT_EQ(page.retryAsked, 1);
    EXPECT_TRUE(page.Has("Device isn't ready."));
    EXPECT_TRUE(page.Has("Please wait.  It is preparing ISO file..."));
    for (int i = 0; i < 7; ++i) run.OnMediumWaitTick();
    EXPECT_EQ(page.lines.back(), "Device or Disc is not ready.");
    EXPECT_FALSE(run.Busy());
    // Two rounds, each with one question at its start and one on each of its seven ticks: 2 x (1 +
    // 7) = 16.
    EXPECT_EQ(kit.readyQuestions, 16);
}

TEST_F(RunFixture, SpaceWarningAndFolderOnlySelections) {
    kit.drives[0].freeBlocks = 20 * 1024 * 1024 / 2048;  // 20 MiB: nothing left after the reserve
    // Answering no ends the run before a file is added to the kit.
    page.writeAnyway = false;
    Start({dir / "one.txt"});
    EXPECT_EQ(page.spaceAsked, 1);
    // The selection's 5 bytes, then the free space after the reserve: 20 MiB less 50 stops at 0.
    // The third figure does not follow freeBlocks, or it would read 20.00MB.
    EXPECT_TRUE(page.Has("5 bytes/0 bytes/1.91GB"));
    EXPECT_FALSE(run.Busy());
    EXPECT_TRUE(kit.files.empty());

    // An empty folder: nothing to write.
    fs::create_directories(dir / "empty");
    // Ample space again, so the missing files alone can be what ends this run. A folder without
    // files is an item in the tree but gives nothing to write.
    kit.drives[0].freeBlocks = 1000000;
    Start({dir / "empty"});
    EXPECT_EQ(page.lines.back(), "Failed creating ISO file.");
    EXPECT_FALSE(run.Busy());
    EXPECT_TRUE(page.backEnabled);
}

TEST_F(RunFixture, AppendableMediumImportsAndARefusedStartIsReported) {
    kit.drives[0].appendable = true;
    kit.refuseWrite = true;
    Start({dir / "one.txt"});
    // Searched for rather than compared as a whole list, since only the import matters here.
    EXPECT_NE(std::find(kit.calls.begin(), kit.calls.end(), "import"), kit.calls.end());
    // A refused start brings no end-of-write message, so the run must report it and stop the timer
    // by itself, before Start returns.
    EXPECT_EQ(page.lines.back(), "Burner error - The track isn't prepared");
    EXPECT_FALSE(page.timer);
    EXPECT_FALSE(run.Busy());
    // Pressing "Burn" again builds the same tree once more, nothing twice.
    kit.refuseWrite = false;
    Start({dir / "one.txt"});
    EXPECT_EQ(kit.files, (std::vector<std::string>{"/one.txt"}));
    // The total starts afresh with each run: a sum carried over from the refused one would give
    // 10.
    EXPECT_EQ(run.TotalBytes(), 5u);
}

}  // namespace
}  // namespace orv::output
