// Scanning through the SANE test back end: every kind of page equals what scanimage writes with
// the same options, a feeder is read until it is empty, Cancel and failures end the scan with
// nothing half-made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "common/Process.h"
#include "platform/scan/SaneScanner.h"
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

// libsane and its back ends keep blocks until the process ends (SANE stays open while the
// program runs); the leak checker of the sanitizer build is told they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane\n"; }

#define NEED_SANE()                                                     \
    if (!SaneAvailable() || !orv::test::HaveTool("/usr/bin/scanimage")) \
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

// The test back end keeps its option values from one open to the next within a process: every
// request sets the options the cases change, back to their defaults first.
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
        const std::string pnm = orv::RunProcessCapture(ScanimageArgs(c.request), &code).value_or("");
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

}  // namespace
}  // namespace plat::scan
