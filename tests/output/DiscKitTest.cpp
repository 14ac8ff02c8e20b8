// The disc kit on file-backed drives: the whole run writes an image that the system's ISO tools
// read back, verify finds a changed byte, a second session keeps the first one's files, and the
// UDF bridge image reads as UDF.
#include <gtest/gtest.h>

#include <regex>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

#include "common/Process.h"
#include "output/BurnRun.h"
#include "tests/support/TestSupport.h"
#include "output/DiscKit.h"

namespace orv::output {
namespace {

namespace fs = std::filesystem;

// A file with its folders.
void WriteFile(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    test::WriteFile(p, data);
}

// A file of `size` bytes that takes no room (a hole), with its folders.
void SparseFile(const fs::path& p, uint64_t size) {
    WriteFile(p, "");
    ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(size)), 0);
}

std::string Tool(const std::vector<std::string>& argv, int* code = nullptr) {
    int c = -1;
    std::string out = RunProcessCapture(argv, &c).value_or("");
    if (code) *code = c;
    return out;
}

// The page of a run without a window: status lines collected, every box answered "go on".
class Page : public IBurnPage {
public:
    std::vector<std::string> lines;
    int spaceAsked = 0;
    void AppendStatus(const std::string& l) override { lines.push_back(l); }
    std::string progressText;
    int progress = -1;
    void SetProgressText(const std::string& t) override { progressText = t; }
    void SetProgress(int p) override { progress = p; }
    bool AskRetryMedium() override { return false; }
    bool writeAnyway = true;
    bool AskWriteAnyway() override {
        ++spaceAsked;
        return writeAnyway;
    }
    void EnableCancel(bool) override {}
    void EnableBack(bool) override {}
    void CancelReadsClose() override {}
    void StartProgressTimer() override {}
    void StopProgressTimer() override {}
    // The wait for a medium is a timer: the loop below ticks it at once.
    void StartMediumWait(int) override { waitPending = true; }
    bool waitPending = false;
    void StopMediumWait() override {}
    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    std::string All() const {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }
};

// Messages from the kit's threads, taken on the test's thread.
class WaitingSink : public MessageSink {
public:
    using MessageSink::Post;
    void Post(PostedMessage m) override {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(m));
        cv_.notify_all();
    }
    bool Take(PostedMessage& m, std::chrono::seconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, timeout, [&] { return !queue_.empty(); })) return false;
        m = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<PostedMessage> queue_;
};

// One run of the wizard's Status page on a file-backed drive, to its end.
Page Burn(DiscKit& kit, const BurnSettings& settings, const std::vector<fs::path>& paths,
          const std::function<void(BurnRun&)>& whileWriting = {}, Page page = {}) {
    WaitingSink sink;
    BurnRun run(kit, settings, page, sink);
    ChooseKitDrive(kit, settings.drive);
    run.Start(paths);
    bool poked = false;
    while (run.Busy()) {
        if (whileWriting && !poked && page.Has("Start burning...")) {
            whileWriting(run);
            poked = true;
        }
        if (page.waitPending) {
            page.waitPending = false;
            run.OnMediumWaitTick();
            continue;
        }
        PostedMessage m;
        if (!sink.Take(m, std::chrono::seconds(300))) {
            ADD_FAILURE() << "the run did not end\n" << page.All();
            break;
        }
        run.OnMessage(m);
    }
    return page;
}

struct DiscKitTest : ::testing::Test {
    test::ScratchDir scratch;
    fs::path dir = scratch.Path(), src = dir / "src", image = dir / "disc.iso";
};

TEST_F(DiscKitTest, ImageHoldsTheSelectionForEveryReader) {
    const std::string longName(200, 'n');
    const std::string utf8 = "\xC3\xA9t\xC3\xA9 \xE2\x98\x80.txt";
    const struct {
        const char* row;
        std::string path;  // below src; "/" at the end makes a folder
        std::string data;
    } tree[] = {
        {"nesting", "top/mid/low/deep.txt", "deep"},
        {"empty folder", "top/empty/", ""},
        {"empty file", "top/zero.bin", ""},
        {"spaces", "top/with some spaces.txt", "spaces"},
        {"UTF-8", "top/" + utf8, "utf8"},
        {"a 200-byte name", "top/" + longName, "long"},
        {"a dash name", "top/-rf", "dash"},
        {"case twin upper", "top/Case.txt", "upper"},
        {"case twin lower", "top/case.txt", "lower"},
    };
    for (const auto& r : tree) {
        if (r.path.back() == '/')
            fs::create_directories(src / r.path);
        else
            WriteFile(src / r.path, r.data);
    }
    WriteFile(src / "single.txt", "single file");
    // A file's own attributes stay on this computer.
    const bool attributeSet = ::setxattr((src / "single.txt").c_str(), "user.note", "private", 7, 0) == 0;

    DiscKit kit({"stdio:" + image.string()}, false);
    ASSERT_EQ(kit.DriveCount(), 1);
    BurnSettings settings;
    settings.name = "Holiday 2024";
    settings.verify = 1;
    const Page page = Burn(kit, settings, {src / "top", src / "single.txt"});
    EXPECT_TRUE(page.Has("Burn Operation Completed.")) << page.All();
    EXPECT_TRUE(page.Has("Verify done. No error")) << page.All();
    EXPECT_TRUE(page.Has("File '/top/mid/low/deep.txt' verified done.  No error")) << page.All();

    EXPECT_NE(Tool({"/usr/bin/isoinfo", "-d", "-i", image.string()}).find("Volume id: Holiday 2024"),
              std::string::npos);
    const std::string rock = Tool({"/usr/bin/isoinfo", "-l", "-R", "-i", image.string()});
    const std::string joliet = Tool({"/usr/bin/isoinfo", "-l", "-J", "-i", image.string()});
    const std::string tar = Tool({"/usr/bin/bsdtar", "-tvf", image.string()});
    const std::string seven = Tool({"/usr/bin/7z", "l", image.string()});
    for (const auto& r : tree) {
        const std::string last = r.path.back() == '/' ? fs::path(r.path).parent_path().filename().string()
                                                      : fs::path(r.path).filename().string();
        EXPECT_NE(rock.find(last), std::string::npos) << r.row << " (isoinfo -R)";
        EXPECT_NE(tar.find(last), std::string::npos) << r.row << " (bsdtar)";
        // Joliet keeps 103 characters of a name.
        const std::string jolietName = last.substr(0, 103);
        EXPECT_NE(seven.find(jolietName), std::string::npos) << r.row << " (7z)";
        EXPECT_NE(joliet.find(r.row == std::string("UTF-8") ? "t" : jolietName.substr(0, 64)), std::string::npos)
            << r.row << " (isoinfo -J)";
    }
    int code = -1;
    const std::string compare = Tool({"/usr/bin/xorriso", "-abort_on", "NEVER", "-return_with", "SORRY", "32", "-indev",
                                      "stdio:" + image.string(), "-compare_r", (src / "top").string(), "/top"},
                                     &code);
    EXPECT_EQ(code, 0) << compare;
    // Every file's MD5 is on the disc, and the files match them.
    const std::string sums = Tool({"/usr/bin/xorriso", "-abort_on", "NEVER", "-return_with", "SORRY", "32", "-md5",
                                   "on", "-indev", "stdio:" + image.string(), "-check_md5_r", "sorry", "/", "--"},
                                  &code);
    EXPECT_EQ(code, 0) << sums;
    EXPECT_NE(sums.find("File contents and their MD5 checksums match."), std::string::npos) << sums;
    if (attributeSet) {
        const std::string attributes =
            Tool({"/usr/bin/xorriso", "-xattr", "on", "-indev", "stdio:" + image.string(), "-getfattr_r", "/", "--"});
        EXPECT_EQ(attributes.find("user.note"), std::string::npos) << attributes;
    }
}

// The progress line ends at the run's end state: the megabytes written (or verified) of the whole,
// never the counters of a write that is over.
TEST_F(DiscKitTest, TheProgressLineEndsAtTheWholeWritten) {
    WriteFile(src / "a.bin", std::string(3 << 20, 'a'));
    WriteFile(src / "b.txt", "small");
    const std::regex whole(R"((Burning|Verifying)\.\.\. ([0-9.]+)/([0-9.]+) MB \(100%\))");
    const struct {
        const char* name;
        const char* file;
        int verify;
        double leastMb;  // of the line's figure
    } rows[] = {
        {"3 MB, no verify", "a.bin", 0, 3.0},
        {"3 MB, verified", "a.bin", 1, 3.0},
        {"a few bytes, no verify: a write quicker than a look at it", "b.txt", 0, 0.01},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove(image);
        DiscKit kit({"stdio:" + image.string()}, false);
        BurnSettings settings;
        settings.verify = r.verify;
        const Page page = Burn(kit, settings, {src / r.file});
        ASSERT_TRUE(page.Has("Burn Operation Completed.")) << page.All();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(page.progressText, m, whole)) << page.progressText;
        EXPECT_EQ(m[1].str(), r.verify ? "Verifying" : "Burning");
        EXPECT_EQ(m[2].str(), m[3].str());
        EXPECT_GE(std::stod(m[2].str()), r.leastMb);
        // The track written, within the image (which adds the volume's header area).
        EXPECT_LE(std::stod(m[2].str()), double(fs::file_size(image)) / 1048576.0);
        EXPECT_EQ(page.progress, 1000);
    }
}

TEST_F(DiscKitTest, FileOfMoreThanFourGigabytesIsShownAndWrittenWhole) {
    // A sparse file of 4.1 GiB with a marker in its last bytes, beside a small one. The image
    // holds the 4.1 GiB for real: no verify here (the MD5 check reads it all again).
    const uint64_t size = 4402341478;  // 4.1 GiB
    const std::string marker = "END-OF-BIG-FILE!";
    WriteFile(src / "small.txt", "small");
    SparseFile(src / "big.bin", size);
    {
        std::fstream f(src / "big.bin", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size - marker.size()));
        f << marker;
    }
    DiscKit kit({"stdio:" + image.string()}, false);
    BurnSettings settings;
    const Page page = Burn(kit, settings, {src / "big.bin", src / "small.txt"});
    EXPECT_TRUE(page.Has("Burn Operation Completed.")) << page.All();
    // The summary names the selection's size as the user knows it.
    const auto summary = std::find_if(page.lines.begin(), page.lines.end(),
                                      [](const std::string& l) { return l.rfind("4.10GB/", 0) == 0; });
    EXPECT_NE(summary, page.lines.end()) << page.All();
    // Every reader lists the whole size, and the file's last bytes lie past 4 GiB in the image.
    const std::string tar = Tool({"/usr/bin/bsdtar", "-tvf", image.string()});
    EXPECT_NE(tar.find(std::to_string(size)), std::string::npos) << tar;
    const std::string listing = Tool({"/usr/bin/xorriso", "-indev", "stdio:" + image.string(), "-lsl", "/big.bin"});
    EXPECT_NE(listing.find(std::to_string(size)), std::string::npos) << listing;
    const uint64_t imageSize = fs::file_size(image);
    ASSERT_GT(imageSize, size);
    std::ifstream in(image, std::ios::binary);
    const uint64_t tailStart = size;  // the data start past the image's first blocks
    in.seekg(static_cast<std::streamoff>(tailStart));
    std::string tail(static_cast<size_t>(imageSize - tailStart), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    EXPECT_NE(tail.find(marker), std::string::npos) << "the end of the file is on the disc";
    fs::remove(image);
}

TEST_F(DiscKitTest, SmallMediumWarnsBeforeAnythingIsWritten) {
    // A 64 MiB disc: after the 50 MiB kept free on a blank disc, a 20 MiB selection does not fit.
    if (::geteuid() != 0) ORV_SKIP_FOR_THIS_USER() << "a loop device needs root";
    const fs::path backing = dir / "small-disc.img";
    SparseFile(backing, 64 << 20);
    int code = -1;
    std::string device = Tool({"/usr/sbin/losetup", "-f", "--show", backing.string()}, &code);
    // A container may give root no loop devices: nothing the set-up can install changes that.
    if (code != 0 && !fs::exists("/dev/loop-control")) ORV_SKIP_FOR_THIS_USER() << "no loop devices here: " << device;
    ASSERT_EQ(code, 0) << device;
    device.erase(device.find_last_not_of("\n") + 1);
    struct Detach {
        std::string device;
        ~Detach() { Tool({"/usr/sbin/losetup", "-d", device}); }
    } detach{device};
    SparseFile(src / "twenty.bin", 20 << 20);

    DiscKit kit({"stdio:" + device}, false);
    ASSERT_EQ(kit.DriveCount(), 1);
    BurnSettings settings;
    Page answer;
    answer.writeAnyway = false;
    const Page page = Burn(kit, settings, {src / "twenty.bin"}, {}, answer);
    EXPECT_EQ(page.spaceAsked, 1) << page.All();
    EXPECT_TRUE(page.Has("20.00MB/13.94MB/63.94MB")) << page.All();
    EXPECT_FALSE(page.Has("Start burning...")) << page.All();
    // Nothing reached the disc.
    const std::string head = test::ReadFile(backing).substr(32768, 6);
    EXPECT_EQ(head, std::string(6, '\0'));
}

TEST_F(DiscKitTest, VerifyNamesAFileChangedAfterWriting) {
    WriteFile(src / "keep.txt", std::string(5000, 'k'));
    const std::string marker = "MARKER-0123456789-";
    std::string data;
    for (int i = 0; i < 300; ++i) data += marker;
    WriteFile(src / "flip.txt", data);
    DiscKit kit({"stdio:" + image.string()}, false);
    BurnSettings settings;
    const Page first = Burn(kit, settings, {src / "keep.txt", src / "flip.txt"});
    ASSERT_TRUE(first.Has("Burn Operation Completed.")) << first.All();

    // Change one byte of flip.txt's data inside the image.
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    f.seekp(static_cast<std::streamoff>(at));
    f.put('X');
    f.close();

    Page page;
    WaitingSink sink;
    BurnRun run(kit, settings, page, sink);
    ASSERT_TRUE(
        kit.StartVerifying([&](int file, bool failed) { sink.Post(kMsgBurnVerifyReport, failed ? 1 : 0, file); }));
    std::vector<std::pair<std::string, bool>> reports;
    for (;;) {
        PostedMessage m;
        ASSERT_TRUE(sink.Take(m, std::chrono::seconds(60)));
        if (m.lParam < 0) {
            EXPECT_EQ(m.wParam, 1u);
            break;
        }
        reports.emplace_back(kit.FileName(static_cast<int>(m.lParam)), m.wParam != 0);
    }
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, bool>>{{"/keep.txt", false}, {"/flip.txt", true}}));
}

TEST_F(DiscKitTest, SecondSessionKeepsTheFirstOnesFiles) {
    WriteFile(src / "first/a.txt", "a");
    WriteFile(src / "second/b.txt", "b");
    DiscKit kit({"stdio:" + image.string()}, false);
    BurnSettings settings;
    settings.importAll = 1;
    Page one = Burn(kit, settings, {src / "first"});
    ASSERT_TRUE(one.Has("Burn Operation Completed.")) << one.All();
    kit.SelectDrive(0);
    EXPECT_TRUE(kit.MediumAppendable());
    Page two = Burn(kit, settings, {src / "second"});
    ASSERT_TRUE(two.Has("Burn Operation Completed.")) << two.All();
    const std::string listing = Tool({"/usr/bin/xorriso", "-indev", "stdio:" + image.string(), "-ls", "/*"});
    EXPECT_NE(listing.find("a.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("b.txt"), std::string::npos) << listing;
}

TEST_F(DiscKitTest, SecondSessionReplacesFilesOfTheFirst) {
    // The same names burned twice, the second time with other contents (a file at the top and
    // one in a folder) and a new file beside them; with the first session's files taken along,
    // and without (the new session then starts empty).
    for (const int importAll : {1, 0}) {
        SCOPED_TRACE(importAll ? "previous files taken along" : "previous files left behind");
        const fs::path disc = dir / ("disc" + std::to_string(importAll) + ".iso");
        WriteFile(src / "letter.txt", "first version\n");
        WriteFile(src / "album/beach.txt", "sand\n");
        WriteFile(src / "old.txt", "old\n");
        DiscKit kit({"stdio:" + disc.string()}, false);
        BurnSettings settings;
        settings.importAll = importAll;
        Page one = Burn(kit, settings, {src / "letter.txt", src / "album", src / "old.txt"});
        ASSERT_TRUE(one.Has("Burn Operation Completed.")) << one.All();
        WriteFile(src / "letter.txt", "second version, a longer one\n");
        WriteFile(src / "album/beach.txt", "sand and sea\n");
        WriteFile(src / "notes.txt", "new\n");
        kit.SelectDrive(0);
        Page two = Burn(kit, settings, {src / "letter.txt", src / "album", src / "notes.txt"});
        ASSERT_TRUE(two.Has("Burn Operation Completed.")) << two.All();
        const std::string toc = Tool({"/usr/bin/xorriso", "-indev", "stdio:" + disc.string(), "-toc"});
        size_t sessions = 0;
        for (size_t at = 0; (at = toc.find("ISO session", at)) != std::string::npos; ++at) ++sessions;
        EXPECT_EQ(sessions, 2u) << toc;
        // Each session read back as it was written.
        const auto extract = [&](int session, const std::string& path) {
            const fs::path out = dir / ("out" + std::to_string(session) + fs::path(path).filename().string());
            fs::remove(out);
            Tool({"/usr/bin/xorriso", "-indev", "stdio:" + disc.string(), "-load", "session", std::to_string(session),
                  "-osirrox", "on", "-extract", path, out.string()});
            return fs::exists(out) ? test::ReadFile(out) : std::string("<missing>");
        };
        EXPECT_EQ(extract(1, "/letter.txt"), "first version\n");
        EXPECT_EQ(extract(1, "/album/beach.txt"), "sand\n");
        EXPECT_EQ(extract(2, "/letter.txt"), "second version, a longer one\n");
        EXPECT_EQ(extract(2, "/album/beach.txt"), "sand and sea\n");
        EXPECT_EQ(extract(2, "/notes.txt"), "new\n");
        EXPECT_EQ(extract(2, "/old.txt"), importAll ? "old\n" : "<missing>");
    }
}

TEST_F(DiscKitTest, CancelWhileWritingAbortsWithoutVerify) {
    // Large enough that the write is still running when Cancel comes.
    fs::create_directories(src);
    {
        std::ofstream big(src / "big.bin", std::ios::binary);
        std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 300; ++i) big.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    DiscKit kit({"stdio:" + image.string()}, false);
    BurnSettings settings;
    settings.verify = 1;
    const Page page = Burn(kit, settings, {src / "big.bin"}, [](BurnRun& run) { EXPECT_FALSE(run.QueryCancel()); });
    EXPECT_EQ(page.lines.back(), "Burner error - Aborts by user") << page.All();
    EXPECT_FALSE(page.Has("Start verifying...")) << page.All();
}

TEST_F(DiscKitTest, UdfBridgeImageReadsAsUdfAndIso) {
    WriteFile(src / "pics/one.jpg", "jpeg data");
    WriteFile(src / "pics/sub/two.txt", "two");
    fs::create_directories(src / "pics/empty");
    DiscKit kit({"stdio:" + image.string()}, false);
    BurnSettings settings;
    settings.udf = 1;
    settings.verify = 1;
    settings.name = "Bridge";
    const Page page = Burn(kit, settings, {src / "pics"});
    ASSERT_TRUE(page.Has("Burn Operation Completed.")) << page.All();
    EXPECT_TRUE(page.Has("Verify done. No error")) << page.All();
    int code = -1;
    const std::string udf = Tool({"/usr/bin/udfinfo", image.string()}, &code);
    EXPECT_EQ(code, 0) << udf;
    EXPECT_NE(udf.find("Bridge"), std::string::npos) << udf;
    const std::string seven = Tool({"/usr/bin/7z", "l", image.string()});
    EXPECT_NE(seven.find("pics/sub/two.txt"), std::string::npos) << seven;
    EXPECT_NE(seven.find("pics/one.jpg"), std::string::npos) << seven;
}

TEST_F(DiscKitTest, NoDriveAndAMissingImageMaker) {
    DiscKit none({}, false);
    EXPECT_EQ(none.DriveCount(), 0);
    BurnSettings settings;
    WriteFile(src / "a.txt", "a");
    const Page page = Burn(none, settings, {src / "a.txt"});
    EXPECT_TRUE(page.Has("Device isn't ready.")) << page.All();
    EXPECT_EQ(page.lines.back(), "Device or Disc is not ready.");

    // The UDF image maker missing, or there but not a program: the page names it, the image
    // stays unwritten.
    WriteFile(dir / "not-a-program", "text");
    for (const fs::path& maker : {dir / "no-such-genisoimage", dir / "not-a-program"}) {
        DiscKit kit({"stdio:" + image.string()}, false);
        kit.SetImageMaker(maker);
        settings.udf = 1;
        const Page udf = Burn(kit, settings, {src / "a.txt"});
        EXPECT_FALSE(udf.Has("Burn Operation Completed.")) << udf.All();
        EXPECT_EQ(udf.lines.back(), "Burner error - " + maker.string() +
                                        " is not installed: it makes the UDF disc image (Debian package genisoimage).")
            << udf.All();
        EXPECT_FALSE(fs::exists(image) && fs::file_size(image) > 0);
    }
}

}  // namespace
}  // namespace orv::output
