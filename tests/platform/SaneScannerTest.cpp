// Scanning through the scanning program and the SANE test back end: every kind of page equals
// what scanimage writes with the same options, a feeder is read until it is empty, the settings
// come from the device's own lists, Cancel and failures end the scan with nothing half-made, and
// a scanning program that hangs, crashes or talks nonsense never holds up or misleads the caller.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/Process.h"
#include "platform/scan/ScanHelper.h"
#include "platform/scan/ScanProtocol.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace plat::scan {
namespace {

// The back end list holds only the test back end, set before SANE starts in this process.
class SaneTestBackEnd : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<orv::test::ScratchDir>();
        orv::test::WriteFile(dir_->Path() / "dll.conf", "test\n");
        ::setenv("SANE_CONFIG_DIR", dir_->Path().c_str(), 1);
    }
    std::unique_ptr<orv::test::ScratchDir> dir_;
};
const auto* const kBackEnd = ::testing::AddGlobalTestEnvironment(new SaneTestBackEnd);

// libsane is looked at (loaded and let go) to tell whether it is installed; what its libraries
// keep is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane\n"; }

// SANE's test back end cancels its reader thread asynchronously at the end of each page; now
// and then, on a busy machine, that thread dies holding a lock (of its memory arena, or of the
// dynamic loader), and the process that runs SANE then waits for it for ever: scanimage in
// sane_read or sane_exit, the scanning program in the next sane_start. The scanning program
// stops answering, and ends as such; a scan or a scanimage run that met this is made again (a
// few times at most), so the back end's fault neither holds up a case nor fails it.
ScanHelper Helper() {
    ScanHelper helper(orv::test::ProgramDir() / "OrvixScan");
    // The test back end answers at once: a minute of silence is that fault.
    helper.silenceLimit = std::chrono::minutes(1);
    return helper;
}

// The scan through the scanning program; the pages of the run that ended are handed over.
ScanOutcome ScanPages(const ScanRequest& r, const std::function<void(std::vector<uint8_t>)>& page,
                      const std::atomic<bool>& cancel, const std::function<void(int)>& progress = {}) {
    for (int attempt = 1;; ++attempt) {
        std::vector<std::vector<uint8_t>> pages;
        const ScanOutcome out = Helper().Scan(
            r, [&](std::vector<uint8_t> dib) { pages.push_back(std::move(dib)); }, cancel, progress);
        if (attempt < 3 && out.result == ScanResult::Failed && out.why == "the scanner stopped answering") continue;
        for (auto& dib : pages) page(std::move(dib));
        return out;
    }
}

#define NEED_SANE()                                                          \
    if (!Helper().Available() || !orv::test::HaveTool("/usr/bin/scanimage")) \
    ORV_SKIP_MISSING() << "SANE (libsane1, sane-utils) is not installed"

// A picture as rows of 8-bit samples (1-bit pages: one sample per pixel, 1 for black).
struct Picture {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> samples;
    bool operator==(const Picture&) const = default;
};

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

Picture FromDib(const std::vector<uint8_t>& dib) {
    Picture p;
    p.width = int(U32(dib, 4));
    p.height = int(U32(dib, 8));
    const int bits = dib[14];
    const uint32_t colours = U32(dib, 32);
    const size_t header = 40 + 4 * size_t(colours);
    const size_t stride = (size_t(p.width) * size_t(bits) + 31) / 32 * 4;
    p.channels = bits == 24 ? 3 : 1;
    EXPECT_EQ(dib.size(), header + stride * size_t(p.height));
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = dib.data() + header + stride * size_t(p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            if (bits == 1) {
                // The palette says which index is black.
                const int index = (row[x / 8] >> (7 - x % 8)) & 1;
                p.samples.push_back(U32(dib, 40 + 4 * size_t(index)) == 0 ? 1 : 0);
            } else if (bits == 8) {
                p.samples.push_back(row[x]);
            } else {
                for (int c = 2; c >= 0; --c) p.samples.push_back(row[3 * x + c]);
            }
        }
    }
    return p;
}

// scanimage's PNM output, 16-bit samples cut to their high byte as the DIB keeps them.
Picture FromPnm(const std::string& pnm) {
    Picture p;
    size_t at = 0;
    auto token = [&] {
        while (at < pnm.size() && (std::isspace((unsigned char)pnm[at]) || pnm[at] == '#')) {
            if (pnm[at] == '#')
                while (at < pnm.size() && pnm[at] != '\n') ++at;
            else
                ++at;
        }
        const size_t start = at;
        while (at < pnm.size() && !std::isspace((unsigned char)pnm[at])) ++at;
        return pnm.substr(start, at - start);
    };
    const std::string magic = token();
    p.width = std::stoi(token());
    p.height = std::stoi(token());
    const int maxval = magic == "P4" ? 1 : std::stoi(token());
    ++at;  // the one white space before the data
    p.channels = magic == "P6" ? 3 : 1;
    const auto* data = reinterpret_cast<const uint8_t*>(pnm.data() + at);
    if (magic == "P4") {
        const size_t rowBytes = (size_t(p.width) + 7) / 8;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.samples.push_back((data[size_t(y) * rowBytes + size_t(x) / 8] >> (7 - x % 8)) & 1);
        return p;
    }
    const size_t count = size_t(p.width) * size_t(p.height) * size_t(p.channels);
    for (size_t i = 0; i < count; ++i) p.samples.push_back(maxval > 255 ? data[2 * i] : data[i]);
    return p;
}

// Every request sets the options the cases change, back to their defaults first: the test back
// end keeps its option values from one open to the next within a process.
ScanRequest Req(const char* mode, int dpi, std::vector<std::pair<std::string, std::string>> extra = {},
                const char* source = "", int maxPages = 1) {
    ScanRequest r{"test",
                  mode,
                  dpi,
                  source,
                  {{"hand-scanner", "no"},
                   {"depth", "8"},
                   {"read-limit", "no"},
                   {"read-return-value", "Default"},
                   {"test-picture", "Solid black"}},
                  maxPages};
    if (std::string(mode) == "Color") r.options.emplace_back("three-pass", "no");
    r.options.insert(r.options.end(), extra.begin(), extra.end());
    return r;
}

std::vector<std::string> ScanimageArgs(const ScanRequest& r) {
    std::vector<std::string> argv = {"/usr/bin/scanimage", "-d", r.device, "--format=pnm"};
    if (!r.mode.empty()) argv.insert(argv.end(), {"--mode", r.mode});
    if (r.resolution) argv.insert(argv.end(), {"--resolution", std::to_string(r.resolution)});
    for (const auto& [name, value] : r.options) argv.push_back("--" + name + "=" + value);
    return argv;
}

// scanimage's page; a run that hangs (see Helper) is killed and made again.
std::string RunScanimage(std::vector<std::string> argv, int* code) {
    argv.insert(argv.begin(), {"/usr/bin/timeout", "--signal=KILL", "30"});
    std::string pnm;
    for (int attempt = 0; attempt < 3; ++attempt) {
        pnm = orv::RunProcessCapture(argv, code).value_or("");
        if (*code != 128 + SIGKILL) break;
    }
    return pnm;
}

TEST(SaneScanner, EveryKindOfPageEqualsScanimage) {
    NEED_SANE();
    struct Case {
        const char* name;
        ScanRequest request;
    } cases[] = {
        {"colour", Req("Color", 50, {{"test-picture", "Color pattern"}})},
        {"grey", Req("Gray", 50, {{"test-picture", "Color pattern"}})},
        {"line art", Req("Gray", 50, {{"depth", "1"}, {"test-picture", "Grid"}})},
        {"16-bit grey", Req("Gray", 50, {{"depth", "16"}, {"test-picture", "Color pattern"}})},
        {"16-bit colour", Req("Color", 40, {{"depth", "16"}, {"test-picture", "Color pattern"}})},
        {"three-pass colour",
         Req("Color", 50, {{"three-pass", "yes"}, {"three-pass-order", "GBR"}, {"test-picture", "Color pattern"}})},
        {"unknown length", Req("Gray", 50, {{"hand-scanner", "yes"}, {"test-picture", "Grid"}})},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> pages;
        std::atomic<bool> cancel{false};
        const ScanOutcome out = ScanPages(
            c.request, [&](std::vector<uint8_t> dib) { pages.push_back(std::move(dib)); }, cancel);
        ASSERT_EQ(out.result, ScanResult::Done) << c.name << ": " << out.why;
        ASSERT_EQ(pages.size(), 1u) << c.name;
        int code = -1;
        const std::string pnm = RunScanimage(ScanimageArgs(c.request), &code);
        ASSERT_EQ(code, 0) << c.name;
        const Picture mine = FromDib(pages[0]), theirs = FromPnm(pnm);
        EXPECT_GT(mine.width, 0) << c.name;
        EXPECT_EQ(mine.width, theirs.width) << c.name;
        EXPECT_EQ(mine.height, theirs.height) << c.name;
        EXPECT_EQ(mine.channels, theirs.channels) << c.name;
        EXPECT_TRUE(mine.samples == theirs.samples) << c.name << ": the pixels differ";
    }
}

TEST(SaneScanner, AFeederIsReadUntilEmptyAndAFlatbedGivesOnePage) {
    NEED_SANE();
    std::atomic<bool> cancel{false};
    int pages = 0;
    ScanRequest feeder = Req("Gray", 25, {}, "Automatic Document Feeder", 100);
    ScanOutcome out = ScanPages(
        feeder, [&](std::vector<uint8_t>) { ++pages; }, cancel);
    EXPECT_EQ(out.result, ScanResult::Done) << out.why;
    EXPECT_EQ(pages, 10) << "the test feeder holds ten pages";
    EXPECT_EQ(out.pages, 10);

    pages = 0;
    feeder.maxPages = 3;
    EXPECT_EQ(ScanPages(
                  feeder, [&](std::vector<uint8_t>) { ++pages; }, cancel)
                  .result,
              ScanResult::Done);
    EXPECT_EQ(pages, 3);

    pages = 0;
    ScanRequest flatbed = Req("Gray", 25, {}, "Flatbed", 100);
    EXPECT_EQ(ScanPages(
                  flatbed, [&](std::vector<uint8_t>) { ++pages; }, cancel)
                  .result,
              ScanResult::Done);
    EXPECT_EQ(pages, 1);
}

TEST(SaneScanner, CancelAndFailuresHandOverNoPage) {
    NEED_SANE();
    struct Case {
        const char* name;
        ScanRequest request;
        bool cancelMidPage;
        ScanResult expected;
        const char* why;  // a part of the text the user is shown
    } cases[] = {
        {"cancel in the middle of a page", Req("Color", 100, {{"read-limit", "yes"}, {"read-limit-size", "4096"}}),
         true, ScanResult::Cancelled, ""},
        {"a jammed feeder says so", Req("Gray", 25, {{"read-return-value", "SANE_STATUS_JAMMED"}}), false,
         ScanResult::Failed, "jammed"},
        {"a back end that fails reading", Req("Gray", 25, {{"read-return-value", "SANE_STATUS_IO_ERROR"}}), false,
         ScanResult::Failed, "rror"},
        {"no such scanner", {"nosuchbackend:0", "Gray", 25}, false, ScanResult::NoDevice, ""},
        {"an option the scanner lacks", Req("Gray", 25, {{"no-such-option", "1"}}), false, ScanResult::Failed,
         "no-such-option"},
    };
    for (const Case& c : cases) {
        std::atomic<bool> cancel{false};
        int pages = 0;
        const ScanOutcome out = ScanPages(
            c.request, [&](std::vector<uint8_t>) { ++pages; }, cancel,
            [&](int percent) {
                if (c.cancelMidPage && percent >= 30) cancel = true;
            });
        EXPECT_EQ(out.result, c.expected) << c.name << ": " << out.why;
        EXPECT_EQ(pages, 0) << c.name;
        EXPECT_NE(out.why.find(c.why), std::string::npos) << c.name << ": " << out.why;
    }

    // A page larger than a picture may be is refused before it is read.
    ScanRequest big = Req("Color", 300);
    big.maxPixels = 1000;
    std::atomic<bool> cancel{false};
    int pages = 0;
    const ScanOutcome out = ScanPages(
        big, [&](std::vector<uint8_t>) { ++pages; }, cancel);
    EXPECT_EQ(out.result, ScanResult::Failed);
    EXPECT_EQ(pages, 0);
    EXPECT_NE(out.why.find("larger"), std::string::npos) << out.why;
}

TEST(SaneScanner, TheSettingsComeFromTheDevicesOwnListsAndTheAreaIsScanned) {
    NEED_SANE();
    std::string device;  // none chosen: the first scanner, named back
    std::vector<ScanOption> options;
    std::string why;
    ASSERT_EQ(Helper().ReadOptions(device, options, &why), ScanResult::Done) << why;
    EXPECT_EQ(device.rfind("test", 0), 0u) << device;
    auto find = [&](const std::string& name) -> const ScanOption* {
        for (const auto& o : options)
            if (o.name == name) return &o;
        return nullptr;
    };
    const ScanOption* mode = find("mode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->kind, ScanOption::Kind::String);
    EXPECT_NE(std::find(mode->choices.begin(), mode->choices.end(), "Color"), mode->choices.end());
    EXPECT_NE(std::find(mode->choices.begin(), mode->choices.end(), "Gray"), mode->choices.end());
    const ScanOption* source = find("source");
    ASSERT_TRUE(source);
    EXPECT_NE(std::find(source->choices.begin(), source->choices.end(), "Automatic Document Feeder"),
              source->choices.end());
    const ScanOption* resolution = find("resolution");
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->unit, "dpi");
    EXPECT_TRUE(resolution->range || !resolution->choices.empty());
    for (const char* edge : {"tl-x", "tl-y", "br-x", "br-y"}) {
        const ScanOption* o = find(edge);
        ASSERT_TRUE(o) << edge;
        EXPECT_EQ(o->unit, "mm") << edge;
        EXPECT_TRUE(o->range) << edge;
        EXPECT_GT(o->max, o->min) << edge;
    }

    // An area of 50 x 40 mm from (10, 20): the page scanimage makes of the same area.
    std::atomic<bool> cancel{false};
    std::vector<std::vector<uint8_t>> pages;
    const ScanRequest area =
        Req("Gray", 50,
            {{"test-picture", "Color pattern"}, {"tl-x", "10"}, {"tl-y", "20"}, {"br-x", "60"}, {"br-y", "60"}});
    const ScanOutcome out = ScanPages(
        area, [&](std::vector<uint8_t> dib) { pages.push_back(std::move(dib)); }, cancel);
    ASSERT_EQ(out.result, ScanResult::Done) << out.why;
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> argv = {"/usr/bin/scanimage",
                                     "-d",
                                     "test",
                                     "--format=pnm",
                                     "--mode",
                                     "Gray",
                                     "--resolution",
                                     "50",
                                     "-l",
                                     "10",
                                     "-t",
                                     "20",
                                     "-x",
                                     "50",
                                     "-y",
                                     "40"};
    for (const auto& [name, value] : area.options)
        if (name != "tl-x" && name != "tl-y" && name != "br-x" && name != "br-y")
            argv.push_back("--" + name + "=" + value);
    int code = -1;
    const std::string pnm = RunScanimage(argv, &code);
    ASSERT_EQ(code, 0);
    const Picture theirs = FromPnm(pnm);
    const Picture mine = FromDib(pages[0]);
    EXPECT_EQ(mine.width, theirs.width);
    EXPECT_EQ(mine.height, theirs.height);
    EXPECT_LT(mine.width, 120) << "the whole bed was scanned";
    EXPECT_TRUE(mine.samples == theirs.samples);

    // A scanner that is not there says so.
    device = "nosuchbackend:0";
    EXPECT_EQ(Helper().ReadOptions(device, options, &why), ScanResult::NoDevice);
    EXPECT_TRUE(options.empty());
    EXPECT_NE(why.find("nosuchbackend"), std::string::npos) << why;
}

// Stand-ins for the scanning program, written in Python: each speaks (or fails to speak) the
// protocol on its standard input as a scanning program in trouble might.
std::string Frame(char type, const std::string& payload) { return proto::EncodeFrame(type, payload); }

std::string PyBytes(const std::string& bytes) {
    std::string out = "b'";
    char hex[8];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    return out + "'";
}

TEST(ScanHelper, AScanningProgramInTroubleNeverHoldsUpOrMisleadsTheCaller) {
    if (!orv::test::HaveTool("/usr/bin/python3")) ORV_SKIP_MISSING() << "python3 is not installed";
    orv::test::ScratchDir dir;
    const std::string end = Frame(proto::kEnd, proto::EncodeFields({"0", "1", ""}));
    const std::string page =
        Frame(proto::kPageStart, "44") + Frame(proto::kRows, std::string(44, '\0')) + Frame(proto::kPageEnd, "");
    struct Case {
        const char* name;
        std::string body;  // Python after "import os, sys, time, signal"
        bool cancelSoon;
        ScanResult expected;
        const char* why;
        int pages;
        // The request is larger than the socket holds, and the program ends without reading it.
        bool requestUnread = false;
    } cases[] = {
        {"a program that crashes", "os.kill(os.getpid(), signal.SIGSEGV)", false, ScanResult::Failed, "signal 11", 0},
        {"a program that ends without a word", "sys.exit(0)", false, ScanResult::Failed, "ended early", 0},
        {"a back end that hangs past Cancel", "time.sleep(60)", true, ScanResult::Cancelled, "", 0},
        {"a silent back end", "time.sleep(60)", false, ScanResult::Failed, "stopped answering", 0},
        {"nonsense", "os.write(0, b'Z\\xff\\xff\\xff\\xff' + b'x' * 64); time.sleep(60)", false, ScanResult::Failed,
         "broken", 0},
        {"a page longer than it said",
         "os.write(0, " + PyBytes(Frame(proto::kPageStart, "44") + Frame(proto::kRows, std::string(80, '\0'))) +
             "); time.sleep(60)",
         false, ScanResult::Failed, "broken", 0},
        {"a page larger than a picture may be",
         "os.write(0, " + PyBytes(Frame(proto::kPageStart, "99999999999")) + "); time.sleep(60)", false,
         ScanResult::Failed, "broken", 0},
        {"a whole page, then the end", "os.write(0, " + PyBytes(page + end) + ")", false, ScanResult::Done, "", 1},
        {"a page cut short by its end",
         "os.write(0, " +
             PyBytes(Frame(proto::kPageStart, "44") + Frame(proto::kRows, std::string(20, '\0')) +
                     Frame(proto::kPageEnd, "") + end) +
             ")",
         false, ScanResult::Failed, "broken", 0},
        {"an answer given without reading the request", "os.write(0, " + PyBytes(page + end) + ")", false,
         ScanResult::Done, "", 1, true},
        {"a page cut short, given without reading the request",
         "os.write(0, " +
             PyBytes(Frame(proto::kPageStart, "44") + Frame(proto::kRows, std::string(20, '\0')) +
                     Frame(proto::kPageEnd, "") + end) +
             ")",
         false, ScanResult::Failed, "broken", 0, true},
        {"a program that never reads a large request", "time.sleep(60)", false, ScanResult::Failed, "stopped answering",
         0, true},
    };
    for (const Case& c : cases) {
        const auto program = dir / "scanner";
        orv::test::WriteFile(program, "#!/usr/bin/python3\nimport os, sys, time, signal\n" + c.body + "\n");
        fs::permissions(program, fs::perms::owner_all);
        ScanHelper helper(program);
        helper.cancelGrace = std::chrono::milliseconds(300);
        // Only a silent program waits out the silence limit: the others have said all they will
        // well before it, also on a busy machine.
        const bool silent = std::string_view(c.why) == "stopped answering";
        helper.silenceLimit = std::chrono::milliseconds(c.cancelSoon ? 60000 : silent ? 1500 : 8000);
        std::atomic<bool> cancel{false};
        std::thread canceller;
        if (c.cancelSoon)
            canceller = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                cancel = true;
            });
        int pages = 0;
        const auto started = std::chrono::steady_clock::now();
        ScanRequest request;
        if (c.requestUnread) request.options.emplace_back("note", std::string(size_t(8) << 20, 'x'));
        const ScanOutcome out = helper.Scan(
            request, [&](std::vector<uint8_t>) { ++pages; }, cancel);
        const auto took = std::chrono::steady_clock::now() - started;
        if (canceller.joinable()) canceller.join();
        EXPECT_EQ(out.result, c.expected) << c.name << ": " << out.why;
        EXPECT_NE(out.why.find(c.why), std::string::npos) << c.name << ": " << out.why;
        EXPECT_EQ(pages, c.pages) << c.name;
        EXPECT_EQ(out.pages, c.pages) << c.name;
        EXPECT_LT(took, std::chrono::seconds(10)) << c.name;
    }

    // No scanning program: said, not a hang.
    std::atomic<bool> cancel{false};
    const ScanOutcome out = ScanHelper(dir / "missing")
                                .Scan(
                                    ScanRequest{}, [](std::vector<uint8_t>) {}, cancel);
    EXPECT_EQ(out.result, ScanResult::NoSane);
    EXPECT_NE(out.why.find("missing"), std::string::npos) << out.why;
    EXPECT_FALSE(ScanHelper(dir / "missing").Available());
}

}  // namespace
}  // namespace plat::scan
