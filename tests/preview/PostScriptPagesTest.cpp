// PostScript and PDF pages: margin trimming and fitting, then files made by groff and ps2pdf
// rendered by the worker and compared with the interpreter's own PNG output trimmed by
// ImageMagick; a looping file, a file that reads another file, a blank page and a stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "preview/ps/PostScriptPages.h"
#include "tests/support/TestSupport.h"

using namespace orv::preview;
using orv::test::ScratchDir;

namespace {

using namespace std::chrono_literals;

// Three bytes a pixel, rows packed without padding, 255 for white. The product is taken in size_t,
// so large pages do not overflow an int.
RgbPage WhitePage(int w, int h) {
    RgbPage p;
    p.width = w;
    p.height = h;
    p.rgb.assign(size_t(w) * 3 * size_t(h), 255);
    return p;
}

// Pixel (x, y) starts at byte (y * width + x) * 3; in a page 20 wide, (7, 3) is at 201. The three
// values differ so that a shift by one byte would show. The place is not checked and must lie
// within the page.
void Dot(RgbPage& p, int x, int y) {
    uint8_t* px = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
    px[0] = 10, px[1] = 20, px[2] = 30;
}

// A picture read through ImageMagick as binary PPM.
std::optional<RgbPage> ReadPicture(const std::string& convertArgs) {
    FILE* p = popen(("/usr/bin/convert " + convertArgs + " ppm:- 2>/dev/null").c_str(), "r");
    if (!p) return std::nullopt;
    RgbPage page;
    int max = 0;
    // A binary PPM starts with P6, width, height and the highest value. Only 255 is taken, because
    // a higher one may mean two bytes a channel. A failed convert writes no such header and ends
    // here too.
    if (std::fscanf(p, "P6 %d %d %d", &page.width, &page.height, &max) != 3 || max != 255) {
        pclose(p);
        return std::nullopt;
    }
    // Exactly one white-space byte parts the header from the pixels. Skipping white space in the
    // scanf format instead could swallow first pixels whose bytes look like spaces or line ends.
    std::fgetc(p);
    page.rgb.resize(size_t(page.width) * 3 * size_t(page.height));
    const size_t got = std::fread(page.rgb.data(), 1, page.rgb.size(), p);
    pclose(p);
    // A short read means a cut picture, which is refused instead of being compared with zeros at
    // its end.
    if (got != page.rgb.size()) return std::nullopt;
    return page;
}

// The mean distance of a channel value, from 0 to 255. It runs over the bytes of `a` and indexes
// `b` with them, so callers must first make sure that both sizes are equal and not zero.
double MeanDifference(const RgbPage& a, const RgbPage& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / double(a.rgb.size());
}

// Runs a command line whose own redirections stand (its messages are dropped).
bool MakeWith(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

}  // namespace

TEST(PageTrim, MarginsGoAndBlankPagesAreDropped) {
    RgbPage one = WhitePage(20, 10);
    Dot(one, 7, 3);
    RgbPage box = WhitePage(20, 10);
    // Both corners belong to the box: 15 - 2 + 1 = 14 wide and 8 - 1 + 1 = 8 high.
    Dot(box, 2, 1), Dot(box, 15, 8);
    RgbPage full = WhitePage(4, 3);
    Dot(full, 0, 0), Dot(full, 3, 2);
    struct Row {
        const char* name;
        RgbPage page;
        std::optional<std::pair<int, int>> size;
    } rows[] = {
        {"all white is dropped", WhitePage(30, 20), std::nullopt},
        {"one pixel becomes 1 x 1", one, std::pair(1, 1)},
        {"content box", box, std::pair(14, 8)},
        {"content at every edge stays whole", full, std::pair(4, 3)},
    };
    for (const Row& r : rows) {
        std::optional<RgbPage> t = TrimWhiteMargins(r.page);
        // Both sides must agree on whether there is a page before either is dereferenced below.
        ASSERT_EQ(t.has_value(), r.size.has_value()) << r.name;
        if (t) EXPECT_EQ(std::pair(t->width, t->height), *r.size) << r.name;
    }
    // The content box keeps its corners where they were.
    std::optional<RgbPage> t = TrimWhiteMargins(box);
    // The first byte and the third from the end are the red values of the top left and bottom
    // right pixels, where the two dots must now lie.
    EXPECT_EQ(t->rgb[0], 10);
    EXPECT_EQ(t->rgb[t->rgb.size() - 3], 10);
}

TEST(PageTrim, PagesFitBothSidesAndAreNeverEnlarged) {
    struct Row {
        const char* name;
        int w, h, cw, ch;
        std::pair<int, int> size;
    } rows[] = {
        {"small page stays", 100, 50, 800, 600, {100, 50}},
        {"tall page fits the height", 600, 1200, 800, 600, {300, 600}},
        {"wide page fits the width too", 2000, 500, 800, 600, {800, 200}},
        {"200-inch page", 14400, 14400, 800, 600, {600, 600}},
    };
    // The smaller of the two ratios is used, and at most 1. For 600 x 1200 that is 600 / 1200 =
    // 0.5, giving 300 x 600; for 2000 x 500 it is 800 / 2000 = 0.4, giving 800 x 200.
    for (const Row& r : rows) EXPECT_EQ(FitPageSize(r.w, r.h, r.cw, r.ch), r.size) << r.name;
}

class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/gs", "/usr/bin/groff", "/usr/bin/ps2pdf", "/usr/bin/convert"})
            if (!orv::test::HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
        // The worker is a program of its own that rendering needs. Unlike an absent tool, its
        // absence fails the test.
        ASSERT_TRUE(std::filesystem::exists(PageWorkerPath())) << PageWorkerPath();
    }
    ScratchDir dir;
};

TEST_F(Pages, LastPagesEqualTheInterpretersOwnTrimmed) {
    // The spaces, brackets and percent sign are there on purpose; the single quotes in the
    // commands keep the shell from reading them.
    const auto roff = dir / "doc.ms", ps = dir / "report (draft) 100%.ps", pdf = dir / "report.pdf";
    std::string text = ".TL\nThe first page\n.PP\nSome words on page one.\n.bp\n.PP\n";
    // The .bp before these lines starts page two, so this text stands on the last page only.
    for (int i = 0; i < 12; ++i) text += "The last page holds line " + std::to_string(i) + " of the report.\n.br\n";
    orv::test::WriteFile(roff, text);
    // groff writes to standard output, so the command needs a redirection of its own, which Make
    // would override.
    ASSERT_TRUE(MakeWith("/usr/bin/groff -ms -Tps '" + roff.string() + "' > '" + ps.string() + "'"));
    ASSERT_TRUE(MakeWith("/usr/bin/ps2pdf '" + ps.string() + "' '" + pdf.string() + "'"));
    // The worker names the PDF in the interpreter's own language: brackets and backslashes.
    const auto oddPdf = dir / "report (draft) \\ 100%.pdf";
    std::filesystem::copy_file(pdf, oddPdf);
    struct Row {
        const char* name;
        std::filesystem::path file;
        bool pdf;
    } rows[] = {{"PostScript runs whole", ps, false},
                {"PDF renders its last page", pdf, true},
                {"PDF with brackets in its name", oddPdf, true},
                {"PostScript taken for a PDF runs whole", ps, true}};
    for (const Row& r : rows) {
        PageRun run = RenderLastPage(r.file, r.pdf, nullptr);
        ASSERT_EQ(run.outcome, PageOutcome::Shown) << r.name << ": " << run.message;
        // gs puts the page number in place of %d, giving ref-1.png and ref-2.png. Each row writes
        // the same names over again.
        const auto ref = dir / "ref-%d.png";
        ASSERT_TRUE(
            MakeWith("/usr/bin/gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=png16m -r72 -dTextAlphaBits=4 "
                     "-dGraphicsAlphaBits=4 -sOutputFile='" +
                     ref.string() + "' '" + r.file.string() + "'"))
            << r.name;
        // -trim cuts the even border away, as the worker does with white margins, and +repage
        // forgets where the piece lay on the page.
        std::optional<RgbPage> want = ReadPicture("'" + (dir / "ref-2.png").string() + "' -trim +repage");
        ASSERT_TRUE(want) << r.name;
        // No third page, so page two, compared here, really is the last.
        EXPECT_FALSE(std::filesystem::exists(dir / "ref-3.png")) << r.name;
        ASSERT_EQ(std::pair(run.page->width, run.page->height), std::pair(want->width, want->height)) << r.name;
        // Less than 2 of 255 on average lets smoothed letter edges differ slightly; the equal
        // sizes asserted above are what MeanDifference needs.
        EXPECT_LT(MeanDifference(*run.page, *want), 2.0) << r.name;
    }
}

TEST_F(Pages, HostileAndEmptyFilesEndWithAMessage) {
    const auto loop = dir / "loop.ps", reader = dir / "reader.ps", blank = dir / "blank.ps";
    // An empty procedure repeated without end: no page comes and no error either, so only the time
    // limit or a stop can finish it.
    orv::test::WriteFile(loop, "%!PS\n{} loop\n");
    // Were the read allowed, the first line of the other file would be drawn and a page shown.
    orv::test::WriteFile(reader,
                         "%!PS\n/Helvetica findfont 20 scalefont setfont 72 72 moveto\n"
                         "(/etc/passwd) (r) file 80 string readline pop show showpage\n");
    // showpage runs without error, but nothing is drawn, so the outcome is NoPage and not Failed.
    orv::test::WriteFile(blank, "%!PS\nshowpage\n");
    const auto started = std::chrono::steady_clock::now();
    PageRun looped = RenderLastPage(loop, false, nullptr, 1500ms);
    EXPECT_EQ(looped.outcome, PageOutcome::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);  // the file loops for ever; margin for a busy machine
    EXPECT_FALSE(looped.message.empty());

    PageRun read = RenderLastPage(reader, false, nullptr);
    EXPECT_EQ(read.outcome, PageOutcome::Failed);  // refused: nothing of the other file is drawn
    EXPECT_FALSE(read.page);

    PageRun empty = RenderLastPage(blank, false, nullptr);
    EXPECT_EQ(empty.outcome, PageOutcome::NoPage);
    EXPECT_FALSE(empty.message.empty());

    // Read by the rendering while another thread sets it, hence atomic.
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        stop = true;
    });
    // The same looping file without a limit of 1500 ms given: Stopped, not TimedOut, shows that
    // the flag ended it.
    PageRun stopped = RenderLastPage(loop, false, &stop);
    // Joined before the checks and before `stop` goes away, since the thread writes to it by
    // reference and a thread still joinable when destroyed ends the program.
    stopper.join();
    EXPECT_EQ(stopped.outcome, PageOutcome::Stopped);
}

TEST(PdfPages, EveryPageOfAPdfInOrderForAPreview) {
    if (!orv::test::HaveTool("/usr/bin/ps2pdf")) ORV_SKIP_MISSING() << "ps2pdf missing";
    ScratchDir dir;
    // Three pages filled red, green and blue.
    const auto ps = dir / "three.ps", pdf = dir / "three.pdf";
    orv::test::WriteFile(ps,
                         "%!PS\n1 0 0 setrgbcolor 0 0 612 792 rectfill showpage\n"
                         "0 0.753 0 setrgbcolor 0 0 612 792 rectfill showpage\n"
                         "0 0 1 setrgbcolor 0 0 612 792 rectfill showpage\n");
    ASSERT_TRUE(MakeWith("/usr/bin/ps2pdf '" + ps.string() + "' '" + pdf.string() + "'"));
    std::string message;
    const std::vector<RgbPage> pages = RenderPdfPages(pdf, message);
    // Asserted, not only expected: `want` has three rows, and a further page would be looked up
    // beyond them.
    ASSERT_EQ(pages.size(), 3u) << message;
    // The green of 0.753 x 255 is 192.
    const uint8_t want[3][3] = {{255, 0, 0}, {0, 192, 0}, {0, 0, 255}};
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        // Whole pages, white margins kept: the middle pixel has the page's colour.
        ASSERT_GT(pages[i].width, 100);
        // The offset of the middle pixel: for a page of 612 x 792 pixels it is (396 * 612 + 306) *
        // 3 = 727974.
        const uint8_t* mid =
            &pages[i].rgb[(size_t(pages[i].height / 2) * size_t(pages[i].width) + size_t(pages[i].width / 2)) * 3];
        // The wide tolerance allows for colours shifted on the way through the PDF; it still tells
        // the three pages apart, and so proves their order.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(mid[c], want[i][c], 40);
    }
    // No file, or no PDF: no pages, and why.
    EXPECT_TRUE(RenderPdfPages(dir / "absent.pdf", message).empty());
    EXPECT_FALSE(message.empty());
    orv::test::WriteFile(dir / "not.pdf", "plain words\n");
    EXPECT_TRUE(RenderPdfPages(dir / "not.pdf", message).empty());
    EXPECT_FALSE(message.empty());
}
