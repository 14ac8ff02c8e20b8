// The frame's services without a display: the About box's facts against the system's own tools,
// the Slideshow command's choice, the web page addresses and the FTP log file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "app/core/FtpLog.h"
#include "app/core/ServicePages.h"
#include "app/core/SlideshowChoice.h"
#include "app/core/SystemFacts.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace orv::app {
namespace {

// Everything but the digits is skipped, so "1,234,567 KB" gives 1234567 whichever grouping sign
// the text uses. A text without digits gives 0, and a decimal point would be dropped and its
// digits joined on, so this suits whole numbers only.
uint64_t DigitsOf(const std::string& text) {
    uint64_t v = 0;
    for (char c : text)
        if (c >= '0' && c <= '9') v = v * 10 + uint64_t(c - '0');
    return v;
}

TEST(SystemFacts, ReadersTakeTheKernelsTexts) {
    struct {
        const char* name;
        const char* osRelease;
        const char* expected;
    } names[] = {
        {"double quotes", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"single quotes keep backslashes", "PRETTY_NAME='A \\ B'\n", "A \\ B"},
        {"escaped quote", "PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"bare value", "PRETTY_NAME=Plain\n", "Plain"},
        {"no pretty name: the name", "ID=x\nNAME=\"Only Name\"\n", "Only Name"},
        {"nothing", "", ""},
    };
    // Double quotes resolve backslash escapes and single quotes do not, as in a shell. PRETTY_NAME
    // is preferred even where NAME comes first in the text, and NAME serves only when the other is
    // absent.
    for (const auto& c : names) EXPECT_EQ(OsPrettyName(c.osRelease), c.expected) << c.name;

    const MemoryFigures m = ParseMemInfo(
        "MemTotal:       16318440 kB\nMemFree:          123 kB\nMemAvailable:   9000001 kB\n"
        "SwapTotal:       2097148 kB\nSwapFree:        1048576 kB\n");
    EXPECT_EQ(m.totalKB, 16318440u);
    EXPECT_EQ(m.availableKB, 9000001u);
    EXPECT_EQ(m.swapTotalKB, 2097148u);
    EXPECT_EQ(m.swapFreeKB, 1048576u);
    // A line that is absent must not turn into a made-up figure, so the value tests as false.
    EXPECT_FALSE(ParseMemInfo("MemTotal: 5 kB\n").availableKB);

    // Local file systems only, each once; the kernel's \040 is a space.
    const std::string mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "server:/export /mnt/nfs nfs4 rw 0 0\n"
        "//server/share /mnt/smb cifs rw 0 0\n"
        "user@host: /mnt/ssh fuse.sshfs rw 0 0\n"
        "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
        "/dev/sda1 / ext4 rw 0 0\n"
        "overlay /var/lib/x overlay rw 0 0\n"
        "/dev/loop0 /snap/core squashfs ro 0 0\n";
    // The remote mounts (nfs4, cifs and fuse.sshfs) are dropped, and so are proc, tmpfs and the
    // squashfs image. The overlay stays although no device stands behind it. The root is listed
    // twice but comes back once, in its first place.
    EXPECT_EQ(LocalMountPoints(mounts), (std::vector<fs::path>{"/", "/media/usb stick", "/var/lib/x"}));
}

TEST(SystemFacts, RowsComeInOrderAndAnUnreadableDriveKeepsAnEmptyValue) {
    res::RegisterStringTable(OrvixStringTable());
    FactSources src;
    src.osRelease = "PRETTY_NAME=\"Test OS 1\"\n";
    src.kernelRelease = "6.1.0-test";
    src.kernelVersion = "#1 SMP";
    src.meminfo = "MemTotal: 2048 kB\nMemAvailable: 1024 kB\nSwapTotal: 300 kB\nSwapFree: 100 kB\n";
    src.mounts = "/dev/a / ext4 rw 0 0\n/dev/b /data xfs rw 0 0\n";
    // The free space of a drive comes from this function, so the test needs no real disks. It
    // returns a number for the root and nothing for /data, as when a drive cannot be read.
    const auto rows = BuildFactRows(src, [](const fs::path& p) -> std::optional<uint64_t> {
        if (p == "/") return 1234567;
        return std::nullopt;
    });
    std::vector<std::pair<std::string, std::string>> got;
    for (const FactRow& r : rows) got.emplace_back(r.name, r.value);
    const std::vector<std::pair<std::string, uint64_t>> want = {{"Total Physical Memory", 2048},
                                                                {"Free Physical Memory", 1024},
                                                                {"Paging File Used", 200},
                                                                {"Paging File Remaining", 100},
                                                                {"Drive / Free Space", 1234567}};
    // Three system rows, five figures and the drive that could not be read make nine. This must
    // stop the test on a mismatch, since the lines below index up to that count.
    ASSERT_EQ(got.size(), 3 + want.size() + 1);
    EXPECT_EQ(got[0], (std::pair<std::string, std::string>{"OS Name", "Test OS 1"}));
    EXPECT_EQ(got[1], (std::pair<std::string, std::string>{"OS Version", "6.1.0-test"}));
    EXPECT_EQ(got[2], (std::pair<std::string, std::string>{"OS Build", "#1 SMP"}));
    // Used swap is not a source value but a difference: 300 - 100 = 200. Numbers are compared by
    // their digits so that the grouping of thousands does not matter, and the unit is checked
    // apart from them.
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[3 + i].first, want[i].first);
        EXPECT_EQ(DigitsOf(got[3 + i].second), want[i].second) << got[3 + i].second;
        EXPECT_EQ(got[3 + i].second.substr(got[3 + i].second.size() - 2), "KB");
    }
    EXPECT_EQ(got.back(), (std::pair<std::string, std::string>{"Drive /data Free Space", ""}));
}

// Reads one number column of a tool's output by its heading.
std::map<std::string, uint64_t> FreeColumns() {
    int code = -1;
    // If the tool cannot be run, the output is taken as empty and the map comes back empty too.
    // The caller's at() then throws instead of comparing with zeros.
    const std::string out = RunProcessCapture({"/usr/bin/free", "-k"}, &code).value_or("");
    std::istringstream in(out);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> heads;
    std::istringstream h(line);
    for (std::string w; h >> w;) heads.push_back(w);
    std::map<std::string, uint64_t> figures;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string label;
        // The heading line has no title above the row labels, while each row begins with one, so
        // the label is read first to keep the numbers in line with their headings. The keys then
        // look like "Mem:total" or "Swap:used".
        f >> label;
        uint64_t v;
        // The swap row has fewer numbers than there are headings. Reading stops at the first
        // number that is not there, so no entry is made for the columns that are left.
        for (size_t i = 0; i < heads.size() && (f >> v); ++i) figures[label + heads[i]] = v;
    }
    return figures;
}

TEST(SystemFacts, ThisMachinesFiguresAgreeWithFreeAndDf) {
    if (!orv::test::HaveTool("/usr/bin/free") || !orv::test::HaveTool("/usr/bin/df"))
        ORV_SKIP_MISSING() << "procps or coreutils missing";
    res::RegisterStringTable(OrvixStringTable());
    const auto rows = CollectSystemFacts();
    const auto free = FreeColumns();
    std::map<std::string, std::string> byName;
    for (const FactRow& r : rows) byName[r.name] = r.value;
    // Installed memory does not change while the test runs, so unlike the figures below it must
    // match exactly.
    EXPECT_EQ(DigitsOf(byName["Total Physical Memory"]), free.at("Mem:total"));
    // Available memory and swap move while the tests run beside us: within 5 %.
    auto near = [](uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) <= std::max<uint64_t>(b / 20, 65536); };
    // The 5 % has a floor of 65536 KB, which applies to figures below 1310720 KB. Without it, a
    // small or zero swap figure would allow almost no difference.
    EXPECT_TRUE(near(DigitsOf(byName["Free Physical Memory"]), free.at("Mem:available")));
    EXPECT_TRUE(near(DigitsOf(byName["Paging File Used"]), free.at("Swap:used")));
    EXPECT_TRUE(near(DigitsOf(byName["Paging File Remaining"]), free.at("Swap:free")));
    EXPECT_FALSE(byName["OS Version"].empty());

    // Every drive row has the free space df gives for its mount (disks fill as tests run: 1 %).
    int drives = 0;
    for (const FactRow& r : rows) {
        if (r.kind != FactRow::Kind::Drive) continue;
        ++drives;
        const std::string prefix = "Drive ", suffix = " Free Space";
        // The mount point is cut out of the row's name, which is the only place that holds it
        // here. "Drive / Free Space" has 18 characters, and taking off 6 in front and 11 behind
        // leaves "/".
        const std::string target = r.name.substr(prefix.size(), r.name.size() - prefix.size() - suffix.size());
        int code = -1;
        const std::string df =
            RunProcessCapture({"/usr/bin/df", "-k", "--output=avail,target", target}, &code).value_or("");
        if (code != 0) continue;  // a mount this user may not look into
        std::istringstream in(df);
        std::string heading;
        std::getline(in, heading);
        uint64_t theirs = 0;
        ASSERT_TRUE(in >> theirs) << df;
        const uint64_t mine = DigitsOf(r.value);
        // The larger number comes first in the subtraction because both are unsigned and a
        // negative result would wrap round. The allowed gap is 1 % but at least 102400 KB, so the
        // floor decides for drives with less than 10240000 KB free.
        EXPECT_LE(mine > theirs ? mine - theirs : theirs - mine, std::max<uint64_t>(theirs / 100, 102400)) << target;
    }
    EXPECT_GT(drives, 0) << "the root file system at least is local";
}

// The six flags are, in order: a list has the focus, that list has rows, a settings file exists,
// list 1 has rows, list 2 is visible, list 2 has rows. The command may ask twice: NotAsked with a
// settings file returns AskPrevious, and the caller then calls again with the user's answer and
// the same flags.
TEST(SlideshowChoice, EachBranchOfTheCommand) {
    using A = PreviousAnswer;
    using S = SlideshowStep;
    struct {
        const char* name;
        SlideshowInputs in;
        A answer;
        S expected;
    } cases[] = {
        {"focused list with rows", {true, true, true, true, true, true}, A::NotAsked, S::FocusedList},
        {"empty focused list, no settings: list 1", {true, false, false, true, false, false}, A::NotAsked, S::List1},
        {"settings file: ask first", {false, false, true, true, true, true}, A::NotAsked, S::AskPrevious},
        {"yes: the previous show", {false, false, true, true, true, true}, A::Yes, S::RunPrevious},
        {"no: list 1", {false, false, true, true, true, true}, A::No, S::List1},
        {"cancel: nothing", {false, false, true, true, true, true}, A::Cancel, S::Nothing},
        {"list 1 empty: visible list 2", {false, false, false, false, true, true}, A::NotAsked, S::List2},
        {"list 2 hidden: nothing to show", {false, false, false, false, false, true}, A::NotAsked, S::NoFiles},
        {"no: both empty", {false, false, true, false, true, false}, A::No, S::NoFiles},
    };
    // A focused list with rows wins even over a settings file. Otherwise list 1 comes before list
    // 2, and a hidden list 2 does not count even if it has rows.
    for (const auto& c : cases) EXPECT_EQ(ChooseSlideshow(c.in, c.answer), c.expected) << c.name;
}

TEST(ServicePages, AddressesAreHttpsWithEscapedValuesAndNoInstallationId) {
    // Values are escaped one by one before they are filled in. The '&' in "beta&x" becomes %26,
    // since it would otherwise begin a new parameter, and the '/' becomes %2F.
    EXPECT_EQ(FillPageUrl("https://h/p?ver=%s&build=%s", {"1.0 beta&x", "7/8"}),
              "https://h/p?ver=1.0%20beta%26x&build=7%2F8");
    EXPECT_EQ(FillPageUrl("http://h/p?ver=%s", {"1"}), "") << "only https pages open";
    EXPECT_EQ(FillPageUrl("file:///etc/passwd", {}), "");
    res::RegisterStringTable(OrvixStringTable());
    // The real addresses must have all their placeholders filled, so no "%s" may be left over, and
    // they must not carry an "iid" parameter.
    for (unsigned id : {kUpdatePageUrl, kSupportPageUrl}) {
        const std::string url = ServicePageUrl(id);
        EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
        EXPECT_EQ(url.find("iid"), std::string::npos) << url;
        EXPECT_EQ(url.find("%s"), std::string::npos) << url;
    }
    EXPECT_NE(ServicePageUrl(kUpdatePageUrl).find("ver=" + EscapeUrlValue(LoadResourceText(47924))), std::string::npos);
}

// The log's lines without their time stamps ("mm/dd/yy HH:MM:SS  text").
std::vector<std::string> LogTexts(const fs::path& file) {
    std::vector<std::string> texts;
    std::istringstream in(orv::test::ReadFile(file));
    for (std::string line; std::getline(in, line);) {
        // The log ends its lines with CR LF, and getline takes away only the LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_GE(line.size(), 19u) << line;
        EXPECT_EQ(line[2], '/') << line;
        // The stamp has 17 characters and two blanks follow, so the text starts at 19. The check
        // above only records a failure and goes on, so the length is tested again before the cut,
        // as substr throws when it starts past the end.
        texts.push_back(line.size() > 19 ? line.substr(19) : std::string());
    }
    return texts;
}

TEST(FtpLogFile, StartedLineThenLinesWhileOnAndANewNameStartsAgain) {
    res::RegisterStringTable(OrvixStringTable());
    orv::test::ScratchDir dir;
    // The "logs" folder does not exist yet, so opening the log has to create it.
    const fs::path first = dir.Path() / "logs" / "ftp.log";
    FtpLog log;
    // There is no file to write to at this point, so the line is dropped and not kept for later.
    // It must be absent from the texts compared below, just like the one written while the log was
    // switched off.
    log.Append("before the log exists\r\n");
    log.Open(first);
    log.Append("FTP: Connected: host\r\n");
    log.SetEnabled(false);
    log.Append("while off\r\n");
    log.SetEnabled(true);
    log.Append("Disconnect: host\r\n");
    EXPECT_EQ(LogTexts(first),
              (std::vector<std::string>{"Orvella FTP Log Started", "FTP: Connected: host", "Disconnect: host"}));

    const fs::path second = dir.Path() / "other.log";
    // Opening a second name moves all further lines there and begins with the start line again.
    // The first file keeps its three lines.
    log.Open(second);
    log.Append("Keep alive: host\r\n");
    EXPECT_EQ(LogTexts(second), (std::vector<std::string>{"Orvella FTP Log Started", "Keep alive: host"}));
    EXPECT_EQ(LogTexts(first).size(), 3u) << "the old file is left as it was";

    // Clearing leaves the file in place with no content at all, not even a new start line.
    log.Clear();
    EXPECT_EQ(orv::test::ReadFile(second), "");
}

TEST(FtpLogFile, TheNameComesFromTheOptionsAndAFifoNeverHangsTheWriter) {
    res::RegisterStringTable(OrvixStringTable());
    orv::test::ScratchDir dir;
    orv::test::ScopedEnv home("HOME", dir.Path().string());
    orv::test::ScopedEnv documents("XDG_DOCUMENTS_DIR", (dir.Path() / "Documents").string());
    plat::Profile profile(dir.Path() / "p.ini");
    // Without a stored name the file name is ftp.log. HOME and the documents folder point into the
    // scratch folder, so the default path does not depend on who runs the test.
    EXPECT_EQ(FtpLogPath(profile).filename(), "ftp.log");
    profile.WriteString("Log", "Name", (dir.Path() / "mine.log").string());
    EXPECT_EQ(FtpLogPath(profile), dir.Path() / "mine.log");

    // Opening a FIFO for writing normally blocks until someone opens it for reading, and here
    // nobody does. The log therefore has to get through opening, appending and clearing without
    // waiting for a reader.
    const fs::path fifo = dir.Path() / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The calls run on a thread of their own so that the test can put a limit of ten seconds on
    // them and report a hang as a failure.
    auto done = std::async(std::launch::async, [&] {
        FtpLog log;
        log.Open(fifo);
        log.Append("line\r\n");
        log.Clear();
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "writing to a FIFO hung";
}

}  // namespace
}  // namespace orv::app
