// Print jobs end to end into PDF: the documents the spooler would get are read back with the
// poppler tools (pdfinfo, pdftotext, pdftoppm); pictures and texts are made by real tools.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "common/LocaleDates.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "output/PrintJob.h"
#include "output/PrintTexts.h"
#include "tests/imaging/EmfTestSupport.h"
#include "tests/imaging/HugePictures.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TestSupport.h"

// Fontconfig keeps its configuration for the process's life.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace orv::output;
using orv::test::ScratchDir;

// Keeps a copy of each document it is handed.
class FileSpooler : public PrintSpooler {
public:
    explicit FileSpooler(std::filesystem::path folder, double border = 0)
        : folder_(std::move(folder)), border_(border) {}
    std::string Destination() override { return "pdf"; }
    std::string DeviceUri() override { return "file:///dev/null"; }
    // In inches: at 100 dpi, 0.25 moves the printable area 25 pixels in from each paper edge,
    // which the expected rectangles below include.
    void PaperBorder(double& x, double& y) override { x = y = border_; }
    bool Submit(const std::filesystem::path& pdf, const std::string& title, std::string& error) override {
        titles.push_back(title);
        // Names start again at job1.pdf with each new spooler, and copy_file throws when the
        // target exists. A test that makes several spoolers over one folder has to remove the
        // documents between them or give each its own folder. The copy is needed because the
        // runner's own PDF is expected to be gone after the job.
        const auto copy = folder_ / ("job" + std::to_string(titles.size()) + ".pdf");
        std::filesystem::copy_file(pdf, copy);
        documents.push_back(copy);
        // Runs after the document is recorded, so a cancel raised here comes after the first copy
        // and before the second.
        if (onSubmit) onSubmit();
        return true;
    }
    std::vector<std::string> titles;
    std::vector<std::filesystem::path> documents;
    std::function<void()> onSubmit;

private:
    std::filesystem::path folder_;
    double border_;
};

// Answers the runner from plain members: a test sets cancel or answer beforehand and reads
// reports, pages and offered afterwards. Cancelled can be overridden once more, so a derived
// observer can cancel at a chosen page.
class Observer : public PrintJobObserver {
public:
    bool cancel = false;
    std::vector<unsigned> reports;
    std::vector<std::string> pages;
    std::string name, on;
    void JobStarted(const std::string& n, const std::string& d, const std::string& u) override {
        name = n;
        on = PrinterOnText(d, u);
    }
    void PageStarted(const std::string& t) override { pages.push_back(t); }
    bool Cancelled() override { return cancel; }
    void Report(unsigned id, const std::string&) override { reports.push_back(id); }
    bool AskAreaSize(int& width, int& height) override {
        // Stored before answer may write through the references, so offered keeps the size the
        // runner proposed. With no answer set, the proposal is accepted as it stands.
        offered.emplace_back(width, height);
        return !answer || answer(width, height);
    }
    std::function<bool(int&, int&)> answer;
    std::vector<std::pair<int, int>> offered;
};

bool HaveTools() {
    for (const char* t : {"/usr/bin/pdfinfo", "/usr/bin/pdftotext", "/usr/bin/pdftoppm", "/usr/bin/convert"})
        if (!orv::test::HaveTool(t)) return false;
    return true;
}

std::string RunTool(const std::vector<std::string>& argv) {
    // Starts as a failure: if the program never runs and the code is left alone, the check below
    // still fails. The test then goes on with an empty output.
    int code = -1;
    std::optional<std::string> out = orv::RunProcessCapture(argv, &code);
    EXPECT_EQ(code, 0) << argv[0];
    return out.value_or("");
}

// Takes the value from the line that starts with the key and a colon: "Pages:   3" gives "3". The
// colon keeps "Page" from matching "Pages", and a key that is not there gives an empty string.
std::string PdfInfo(const std::filesystem::path& pdf, const std::string& key) {
    std::istringstream in(RunTool({"/usr/bin/pdfinfo", pdf.string()}));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) {
            std::string v = line.substr(key.size() + 1);
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    return {};
}

// The bounds of the red pixels of the PDF's first page rastered at dpi: left, top, right, bottom
// (exclusive).
Rect RedBounds(const std::filesystem::path& pdf, int dpi, const ScratchDir& dir) {
    RunTool({"/usr/bin/pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1", "-singlefile", pdf.string(),
             (dir / "page").string()});
    std::ifstream in(dir / "page.ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // One whitespace byte separates the header of a binary PPM from its pixels. The stream
    // extraction stops in front of it; left unread, it would shift each colour by one byte.
    in.get();
    std::vector<unsigned char> px(size_t(w) * h * 3);
    in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
    // Starts inside out, so the first red pixel sets all four sides. A page without red keeps {w,
    // h, 0, 0}, which fails the comparisons made with it.
    Rect r{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &px[(size_t(y) * w + x) * 3];
            if (p[0] > 200 && p[1] < 60 && p[2] < 60) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
        }
    return r;
}

void ExpectNoJobFilesLeft() {
    for (const auto& e : std::filesystem::directory_iterator(orv::ProgramTempFolder()))
        EXPECT_NE(e.path().extension(), ".pdf") << "left behind: " << e.path();
}

TEST(PrintJob, RedSquareLandsWhereTheModePutsIt) {
    if (!HaveTools()) ORV_SKIP_MISSING() << "poppler-utils or ImageMagick missing";
    ScratchDir dir;
    const auto png = dir / "red.png";
    RunTool({"/usr/bin/convert", "-size", "100x50", "xc:red", png.string()});
    // On the 850 x 1100 pixels of Letter the 100 x 50 picture becomes 850 x 425, and (1100 - 425)
    // / 2 = 337.5 gives the top. The header takes 100 pixels, one inch: 100 + (1000 - 425) / 2 =
    // 387.5. Within the border the picture is 800 x 400, at 25 + (1050 - 400) / 2 = 350.
    struct Row {
        const char* name;
        int option, sx, sy;
        bool header;
        double border;
        PictureMargins margins;
        Rect want;  // in 100 dpi pixels of the paper
    } rows[] = {
        {"best fit", 3701, 1, 1, false, 0, {}, {0, 337, 850, 762}},
        {"best fit under the header", 3701, 1, 1, true, 0, {}, {0, 387, 850, 812}},
        {"best fit inside a quarter-inch border", 3701, 1, 1, false, 0.25, {}, {25, 350, 825, 750}},
        {"scale 3 x 2 at the corner", 3704, 3, 2, false, 0.25, {}, {25, 25, 325, 125}},
        {"margins of one inch", 3703, 1, 1, false, 0, {1, 1, 1, 1}, {100, 387, 750, 712}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PrintOptions o;
        o.dpi = 100;
        o.pictureOption = r.option;
        o.scaleX = r.sx;
        o.scaleY = r.sy;
        o.header = r.header;
        o.margins = r.margins;
        FileSpooler spooler(dir.Path(), r.border);
        Observer observer;
        PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
        EXPECT_EQ(runner.PrintFile(png, 209), PrintOutcome::Picture);
        ASSERT_EQ(spooler.documents.size(), 1u);
        EXPECT_EQ(spooler.titles[0], "Printing: red.png");
        EXPECT_EQ(PdfInfo(spooler.documents[0], "Page size"), "612 x 792 pts (letter)");
        const Rect got = RedBounds(spooler.documents[0], 100, dir);
        EXPECT_NEAR(got.left, r.want.left, 1);
        EXPECT_NEAR(got.top, r.want.top, 1);
        EXPECT_NEAR(got.right, r.want.right, 1);
        EXPECT_NEAR(got.bottom, r.want.bottom, 1);
        // The next row's spooler writes job1.pdf into the same folder again, so this one has to go
        // first.
        std::filesystem::remove(spooler.documents[0]);
        ExpectNoJobFilesLeft();
    }
}

TEST(PrintJob, PalettesAlphaAndTinyPictures) {
    if (!HaveTools()) ORV_SKIP_MISSING() << "poppler-utils or ImageMagick missing";
    ScratchDir dir;
    struct Row {
        const char* name;
        std::vector<std::string> make;  // convert's arguments before the output
        // The part before the colon is ImageMagick's format prefix, which fixes how the PNG is
        // stored; the rest is the file name. The code below puts the folder between the two:
        // "PNG8:pal.png" becomes "PNG8:", the folder, then "pal.png".
        std::string file;
        // The half-transparent picture is still placed as a 100 x 50 whole, so its red half ends
        // at 850 / 2 = 425. A 1 x 1 picture grows to 850 x 850, with (1100 - 850) / 2 = 125 above
        // it.
        Rect want;  // red, in 100 dpi pixels of the paper
    } rows[] = {
        {"palette picture", {"-size", "100x50", "xc:red", "-type", "Palette"}, "PNG8:pal.png", {0, 337, 850, 762}},
        // The transparent half prints as paper, not black.
        {"alpha: the transparent half is white",
         {"-size", "100x50", "xc:none", "-fill", "red", "-draw", "rectangle 0,0 49,49"},
         "PNG32:alpha.png",
         {0, 337, 425, 762}},
        {"one pixel fills the width", {"-size", "1x1", "xc:red"}, "PNG24:one.png", {0, 125, 850, 975}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> argv{"/usr/bin/convert"};
        argv.insert(argv.end(), r.make.begin(), r.make.end());
        const std::string name = r.file.substr(r.file.find(':') + 1);
        argv.push_back(r.file.substr(0, r.file.find(':') + 1) + (dir / name).string());
        RunTool(argv);
        PrintOptions o;
        o.dpi = 100;
        FileSpooler spooler(dir.Path());
        Observer observer;
        PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
        EXPECT_EQ(runner.PrintFile(dir / name, 209), PrintOutcome::Picture);
        ASSERT_EQ(spooler.documents.size(), 1u);
        const Rect got = RedBounds(spooler.documents[0], 100, dir);
        EXPECT_NEAR(got.left, r.want.left, 1);
        EXPECT_NEAR(got.top, r.want.top, 1);
        EXPECT_NEAR(got.right, r.want.right, 1);
        EXPECT_NEAR(got.bottom, r.want.bottom, 1);
        // Nothing of the page is black: a transparent part becomes paper.
        RunTool(
            {"/usr/bin/pdftoppm", "-r", "20", "-singlefile", spooler.documents[0].string(), (dir / "small").string()});
        const std::string ppm = orv::test::ReadFile(dir / "small.ppm");
        size_t dark = 0;
        // At 20 dpi Letter is 170 x 220 pixels of 3 bytes. Counting that many bytes back from the
        // end skips the PPM header without reading it.
        for (size_t i = ppm.size() - size_t(170) * 220 * 3; i + 2 < ppm.size(); i += 3)
            dark += uint8_t(ppm[i]) < 60 && uint8_t(ppm[i + 1]) < 60 && uint8_t(ppm[i + 2]) < 60;
        EXPECT_EQ(dark, 0u);
        std::filesystem::remove(spooler.documents[0]);
    }
}

TEST(PrintJob, AMakerOfAPictureCodeWinsAndGivingNothingPrintsTheFile) {
    // The preview registers such a maker for animated GIFs: the frame the user entered, else
    // nothing (the list's print takes the file's first picture).
    if (!HaveTools()) ORV_SKIP_MISSING() << "poppler-utils or ImageMagick missing";
    ScratchDir dir;
    const auto gif = dir / "anim.gif";
    RunTool({"/usr/bin/convert", "-delay", "10", "-size", "100x50", "xc:red", "xc:blue", "-loop", "0", gif.string()});
    bool chosen = false;
    // Captures locals by reference, while the registration would outlast the test. The empty maker
    // registered at the end takes it out again; without that, a later print of code 202 would call
    // into dead variables.
    RegisterPrintPictureMaker(202, [&](const std::filesystem::path& path) -> img::PackedDib {
        EXPECT_EQ(path, gif);
        // A null picture is no failure: the runner then loads the file itself, as the first row
        // expects.
        if (!chosen) return {};
        // A standing red frame of its own size.
        std::vector<uint8_t> px(size_t(50) * 100 * 4, 255);
        // All bytes start at 255, opaque white; clearing green and blue leaves opaque red.
        for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = px[i + 2] = 0;
        return PackedDibFromRgba(50, 100, px);
    });
    struct Row {
        const char* name;
        bool chosen;
        Rect want;  // red, in 100 dpi pixels of the paper (best fit)
    } rows[] = {
        {"nothing chosen: the first picture of the file", false, {0, 337, 850, 762}},
        {"the maker's frame", true, {150, 0, 700, 1100}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The maker reads this variable when it is called, so one registration serves both rows.
        // Its 50 x 100 frame fills the height as 550 x 1100, with (850 - 550) / 2 = 150 on the
        // left, which the file's wide picture could not give.
        chosen = r.chosen;
        PrintOptions o;
        o.dpi = 100;
        FileSpooler spooler(dir.Path());
        Observer observer;
        PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
        EXPECT_EQ(runner.PrintFile(gif, 202), PrintOutcome::Picture);
        ASSERT_EQ(spooler.documents.size(), 1u);
        const Rect got = RedBounds(spooler.documents[0], 100, dir);
        EXPECT_NEAR(got.left, r.want.left, 1);
        EXPECT_NEAR(got.top, r.want.top, 1);
        EXPECT_NEAR(got.right, r.want.right, 1);
        EXPECT_NEAR(got.bottom, r.want.bottom, 1);
        std::filesystem::remove(spooler.documents[0]);
    }
    RegisterPrintPictureMaker(202, {});
}

TEST(PrintJob, AMakerOutOfMemoryOverADamagedFileSaysSoAndTheJobGoesOn) {
    ScratchDir dir;
    const auto program = dir / "tool.dll";
    orv::test::WriteFile(program, "MZ");
    // Throws from inside the runner's call. PrintFile has to catch it and answer Failed with one
    // report; if it escaped, a request of several files would end at this one.
    RegisterPrintPictureMaker(5, [](const std::filesystem::path&) -> img::PackedDib { throw std::bad_alloc(); });
    PrintOptions o;
    FileSpooler spooler(dir.Path());
    Observer observer;
    PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
    EXPECT_EQ(runner.PrintFile(program, 5), PrintOutcome::Failed);
    EXPECT_EQ(observer.reports, std::vector<unsigned>{3695});  // the file is damaged
    EXPECT_TRUE(spooler.documents.empty());
    RegisterPrintPictureMaker(5, {});
}

TEST(PrintJob, HtmlWithTheOptionGoesToTheHtmlPrinterElseItsText) {
    // The web engine's printer stands in as a fake that writes a document of its own.
    if (!HaveTools()) ORV_SKIP_MISSING() << "poppler-utils missing";
    ScratchDir dir;
    const auto html = dir / "page.html";
    orv::test::WriteFile(html, "<html><body><p>page words</p></body></html>\n");
    bool answer = true;
    std::vector<HtmlPrintRequest> asked;
    // Writes to the path the runner chose, and only on success. The text is not a real PDF, which
    // does no harm here since the spooler only copies the file and the test compares its bytes.
    RegisterHtmlPrinter([&](const HtmlPrintRequest& r) {
        asked.push_back(r);
        if (answer) orv::test::WriteFile(r.pdf, "rendered page");
        return answer;
    });
    // asked counts renderings and documents counts jobs: two copies with the engine give 1 and 2,
    // one rendered file submitted twice. A failing engine is asked once, and one text job follows.
    struct Row {
        const char* name;
        bool option, engineAnswers;
        int copies;
        PrintOutcome outcome;
        size_t asked, documents;
    } rows[] = {
        {"option on: the rendered page, a job a copy", true, true, 2, PrintOutcome::Html, 1, 2},
        {"the engine fails: the file's text", true, false, 1, PrintOutcome::Text, 1, 1},
        {"option off: the file's text", false, true, 1, PrintOutcome::Text, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        asked.clear();
        answer = r.engineAnswers;
        PrintOptions o;
        o.useHtmlPrinter = r.option;
        o.copies = r.copies;
        o.a4 = true;
        FileSpooler spooler(dir.Path());
        Observer observer;
        PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
        EXPECT_EQ(runner.PrintFile(html, 557), r.outcome);
        ASSERT_EQ(asked.size(), r.asked);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].html, html);
            EXPECT_TRUE(asked[0].a4);
        }
        ASSERT_EQ(spooler.documents.size(), r.documents);
        for (const auto& d : spooler.documents) {
            const std::string sent = orv::test::ReadFile(d);
            if (r.outcome == PrintOutcome::Html)
                EXPECT_EQ(sent, "rendered page");
            else
                EXPECT_NE(RunTool({"/usr/bin/pdftotext", d.string(), "-"}).find("<p>page words</p>"),
                          std::string::npos);
            std::filesystem::remove(d);
        }
        EXPECT_EQ(spooler.titles.empty() ? "" : spooler.titles[0], r.documents ? "Printing: page.html" : "");
        ExpectNoJobFilesLeft();
    }
    RegisterHtmlPrinter({});
}

TEST(PrintJob, MarginsLeavingNoRoomPrintNothingAndSaySo) {
    ScratchDir dir;
    const auto png = dir / "red.png";
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    RunTool({"/usr/bin/convert", "-size", "4x4", "xc:red", png.string()});
    PrintOptions o;
    o.pictureOption = 3703;
    // 5 + 5 inches across is more than the 8.5 of Letter, so no width is left. The runner must
    // find this out before spooling: one report and no document.
    o.margins = {5, 1, 5, 1};
    FileSpooler spooler(dir.Path());
    Observer observer;
    PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
    runner.PrintFile(png, 209);
    EXPECT_TRUE(spooler.documents.empty());
    EXPECT_EQ(observer.reports, std::vector<unsigned>{3685});
}

std::string Lines(int n, const std::string& prefix = "line ") {
    std::string s;
    for (int i = 1; i <= n; ++i) s += prefix + std::to_string(i) + "\n";
    return s;
}

TEST(PrintJob, TextLayoutRowsOnLetterAndA4) {
    if (!HaveTools()) ORV_SKIP_MISSING() << "poppler-utils missing";
    ScratchDir dir;
    const auto txt = dir / "notes.txt";
    orv::test::WriteFile(txt, Lines(150));
    // 150 lines at 68 a page make 68 + 68 + 14, three pages; A4 with the header takes 66 + 66 +
    // 18, also three. With two columns on a sheet, two pages are enough.
    struct Row {
        const char* name;
        int layout;
        bool a4, header;
        std::string size;
        int pages;
        double secondColumnX;  // points; 0: one column
    } rows[] = {
        {"row 0, Letter: 68 lines a page", 0, false, false, "612 x 792 pts (letter)", 3, 0},
        {"row 0, A4, header: 66 lines a page", 0, true, true, "595.276 x 841.89 pts (A4)", 3, 0},
        {"row 1, Letter: two columns a landscape sheet", 1, false, false, "792 x 612 pts (letter)", 2, 405},
        {"row 1, A4: the A4 column positions", 1, true, false, "841.89 x 595.276 pts (A4)", 2, 438.6},
        {"row 2, Letter: one landscape column", 2, false, false, "792 x 612 pts (letter)", 3, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PrintOptions o;
        o.layoutRow = r.layout;
        o.a4 = r.a4;
        o.header = r.header;
        FileSpooler spooler(dir.Path());
        Observer observer;
        PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
        EXPECT_EQ(runner.PrintFile(txt), PrintOutcome::Text);
        ASSERT_EQ(spooler.documents.size(), 1u);
        const auto pdf = spooler.documents[0];
        EXPECT_EQ(spooler.titles[0], "Printing: notes.txt");
        EXPECT_EQ(PdfInfo(pdf, "Page size"), r.size);
        EXPECT_EQ(PdfInfo(pdf, "Pages"), std::to_string(r.pages));
        const std::string text = RunTool({"/usr/bin/pdftotext", "-layout", pdf.string(), "-"});
        EXPECT_TRUE(text.find("line 1\n") != std::string::npos || text.find("line 1 ") != std::string::npos);
        EXPECT_NE(text.find("line 150"), std::string::npos);
        if (r.header) {
            EXPECT_NE(text.find("File name: notes.txt"), std::string::npos);
            EXPECT_NE(text.find("Page: 3"), std::string::npos);
        }
        if (r.secondColumnX > 0) {
            // The first line of the second column: its word's left edge in points.
            const std::string bbox = RunTool({"/usr/bin/pdftotext", "-bbox", "-f", "1", "-l", "1", pdf.string(), "-"});
            // Lines run down the first column before the second begins, so the one at the top of
            // column two has this number.
            const int second = orv::output::TextLayoutRow(r.layout).linesPerColumn + 1;
            // The -bbox output has one element per word, with its coordinates before the text, so
            // "line" and its number are separate words. Including both ends of the element's text
            // makes the match a whole word and not a part of a longer number.
            const std::string word = ">" + std::to_string(second) + "</word>";
            const size_t at = bbox.find(word);
            ASSERT_NE(at, std::string::npos);
            // The word before the number: "line".
            const size_t x = bbox.rfind("xMin=\"", bbox.rfind("xMin=\"", at) - 1);
            // The search goes back twice: the first xMin before the match belongs to the number,
            // the one before that to "line". Its name, equals sign and opening quote are the six
            // characters skipped, and stod stops at the closing quote.
            EXPECT_NEAR(std::stod(bbox.substr(x + 6)), r.secondColumnX, 1.0);
        }
        std::filesystem::remove(pdf);
    }
    ExpectNoJobFilesLeft();
}

TEST(PrintJob, TextOfAnyScriptTabsAndFormFeeds) {
    if (!HaveTools()) ORV_SKIP_MISSING() << "poppler-utils missing";
    ScratchDir dir;
    const auto txt = dir / "mixed.txt";
    orv::test::WriteFile(txt, "\xC3\xA9t\xC3\xA9\tend\n\xE6\x97\xA5\xE6\x9C\xAC\n\fsecond page\n");
    FileSpooler spooler(dir.Path());
    Observer observer;
    PrintJobRunner runner(PrintOptions{}, spooler, observer, orv::DateLocale::User());
    EXPECT_EQ(runner.PrintFile(txt), PrintOutcome::Text);
    ASSERT_EQ(spooler.documents.size(), 1u);
    EXPECT_EQ(PdfInfo(spooler.documents[0], "Pages"), "2");
    const std::string text = RunTool({"/usr/bin/pdftotext", "-layout", spooler.documents[0].string(), "-"});
    // The tab has to become spaces and not vanish or print as a character, so at least one space
    // is asked for, but no fixed number.
    EXPECT_TRUE(std::regex_search(text, std::regex("\xC3\xA9t\xC3\xA9 +end"))) << text;
    EXPECT_NE(text.find("\xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos);
    EXPECT_NE(text.find("\fsecond page"), std::string::npos);

    // A byte that is no UTF-8 in a text the older rule calls text prints as U+FFFD.
    const auto bad = dir / "bad.txt";
    orv::test::WriteFile(bad, "plain text with one bad \xFF byte\n");
    EXPECT_EQ(runner.PrintFile(bad), PrintOutcome::Text);
    ASSERT_EQ(spooler.documents.size(), 2u);
    EXPECT_NE(
        RunTool({"/usr/bin/pdftotext", "-layout", spooler.documents[1].string(), "-"}).find("bad \xEF\xBF\xBD byte"),
        std::string::npos);
}

TEST(PrintJob, SimplePrinterReadsOnlyAndEndsWithoutAnEmptyPage) {
    if (!HaveTools()) ORV_SKIP_MISSING() << "poppler-utils missing";
    ScratchDir dir;
    const auto txt = dir / "short.txt";
    orv::test::WriteFile(txt, "first line\nsecond line\n");
    std::filesystem::permissions(txt, std::filesystem::perms::owner_read);  // a read-only file prints
    PrintOptions o;
    o.textOutput = 1;
    o.copies = 2;
    FileSpooler spooler(dir.Path());
    Observer observer;
    PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
    EXPECT_EQ(runner.PrintFile(txt), PrintOutcome::Text);
    ASSERT_EQ(spooler.documents.size(), 2u);
    EXPECT_EQ(spooler.titles[1], "Printing: short.txt");
    EXPECT_EQ(PdfInfo(spooler.documents[0], "Pages"), "1") << "no empty page after the text";
    EXPECT_NE(RunTool({"/usr/bin/pdftotext", "-layout", spooler.documents[0].string(), "-"}).find("second line"),
              std::string::npos);
}

TEST(PrintJob, SeparatorsAndCarriageReturnsPrintOnTheirOwnRows) {
    if (!HaveTools()) ORV_SKIP_MISSING() << "poppler-utils missing";
    ScratchDir dir;
    const auto separated = dir / "separated.txt";
    // Octal escapes end after three digits. In hexadecimal, the b and e of "beta" would be read as
    // further digits of the last byte.
    orv::test::WriteFile(separated, "alpha\342\200\250beta\342\200\251gamma\nnext row\n");  // U+2028, U+2029
    const auto crText = dir / "cr.txt";
    orv::test::WriteFile(crText, "first\rsecond\rthird\r");
    for (int simple : {0, 1}) {
        SCOPED_TRACE(simple ? "simple printer" : "formatted printer");
        PrintOptions o;
        o.textOutput = simple;
        // Both passes start with job1.pdf, so each gets its own folder. The spooler only stores
        // the path, which lets the folder be made one statement later.
        FileSpooler spooler(dir.Path() / (simple ? "s" : "f"));
        std::filesystem::create_directory(dir.Path() / (simple ? "s" : "f"));
        Observer observer;
        PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
        EXPECT_EQ(runner.PrintFile(separated), PrintOutcome::Text);
        EXPECT_EQ(runner.PrintFile(crText), PrintOutcome::Text);
        ASSERT_EQ(spooler.documents.size(), 2u);
        const std::string one = RunTool({"/usr/bin/pdftotext", "-layout", spooler.documents[0].string(), "-"});
        // Separators and carriage returns are told apart: the two separators leave alpha, beta and
        // gamma on one row with spaces between, while each lone carriage return ends a row. The
        // patterns allow blank lines that -layout may put between rows.
        EXPECT_TRUE(std::regex_search(one, std::regex("alpha +beta +gamma *\n+ *next row"))) << one;
        const std::string two = RunTool({"/usr/bin/pdftotext", "-layout", spooler.documents[1].string(), "-"});
        EXPECT_TRUE(std::regex_search(two, std::regex("first *\n+ *second *\n+ *third"))) << two;
    }
}

TEST(PrintJob, CopiesAreJobsAndCancelStopsBeforeTheNextCopy) {
    ScratchDir dir;
    const auto txt = dir / "copies.txt";
    orv::test::WriteFile(txt, Lines(10));
    PrintOptions o;
    o.copies = 3;
    {
        FileSpooler spooler(dir.Path());
        Observer observer;
        PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
        runner.PrintFile(txt);
        // Each copy is a full Submit of its own, not a count given to the spooler, so three copies
        // give three equal titles.
        EXPECT_EQ(spooler.titles, std::vector<std::string>(3, "Printing: copies.txt")) << "each copy keeps the name";
        for (auto& d : spooler.documents) std::filesystem::remove(d);
    }
    {
        FileSpooler spooler(dir.Path());
        Observer observer;
        // The runner looks at the flag between copies, so the copy already handed over stays and
        // the second and third are not submitted.
        spooler.onSubmit = [&] { observer.cancel = true; };
        PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
        runner.PrintFile(txt);
        EXPECT_EQ(spooler.titles.size(), 1u);
        for (auto& d : spooler.documents) std::filesystem::remove(d);
    }
    {
        // Cancel at once: nothing reaches the spooler.
        FileSpooler spooler(dir.Path());
        Observer observer;
        observer.cancel = true;
        PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
        runner.PrintFile(txt);
        EXPECT_TRUE(spooler.titles.empty());
    }
    ExpectNoJobFilesLeft();
}

TEST(PrintJob, CancelMidJobDropsTheDocument) {
    ScratchDir dir;
    const auto txt = dir / "long.txt";
    orv::test::WriteFile(txt, Lines(1000));
    FileSpooler spooler(dir.Path());
    // Cancels as soon as three pages have been announced. 1000 lines at 68 a page need 15 pages,
    // so the job is far from its end; pages staying at exactly three shows that the flag is asked
    // before a further page starts, and the half-made document is not submitted.
    struct CancelOnPage3 : Observer {
        bool Cancelled() override { return pages.size() >= 3; }
    } observer;
    PrintJobRunner runner(PrintOptions{}, spooler, observer, orv::DateLocale::User());
    runner.PrintFile(txt);
    EXPECT_EQ(observer.pages, (std::vector<std::string>{"Page: 1", "Page: 2", "Page: 3"}));
    EXPECT_TRUE(spooler.titles.empty());
    ExpectNoJobFilesLeft();
}

TEST(PrintJob, RefusalsAndErrors) {
    ScratchDir dir;
    struct Row {
        const char* name;
        // The binary row gives a length because a string built from the literal alone would end at
        // the first NUL, after two bytes.
        std::string bytes;  // empty with fifo: a FIFO
        bool fifo;
        PrintOutcome want;
        std::vector<unsigned> reports;
    } rows[] = {
        {"binary", std::string("\x01\x02\0\0\xFF\xFE binary", 11), false, PrintOutcome::RefusedBinary, {33450}},
        {"empty: no line end to find", "", false, PrintOutcome::Failed, {542}},
        {"a FIFO is refused without opening it", "", true, PrintOutcome::RefusedBinary, {33450}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto p = dir / "input.dat";
        // A FIFO of the same name must be gone before a row writes here, as opening one for
        // writing waits for a reader; mkfifo in turn fails on an existing path.
        std::filesystem::remove(p);
        if (r.fifo)
            ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        else
            orv::test::WriteFile(p, r.bytes);
        FileSpooler spooler(dir.Path());
        Observer observer;
        PrintJobRunner runner(PrintOptions{}, spooler, observer, orv::DateLocale::User());
        EXPECT_EQ(runner.PrintFile(p), r.want);
        EXPECT_EQ(observer.reports, r.reports);
        EXPECT_TRUE(spooler.titles.empty());
    }
}

TEST(PrintJob, DocumentsPrintTheirTextAndTheTemporaryTextGoes) {
    if (!HaveTools() || !orv::test::HaveTool("/usr/bin/soffice")) ORV_SKIP_MISSING() << "soffice or poppler missing";
    ScratchDir dir;
    orv::test::WriteFile(dir / "letter.txt", "Dear reader,\nthe harvest was good.\n");
    int code = -1;
    // soffice gets a profile of its own, so a running office or the user's settings do not
    // interfere. Its exit code is not checked; the existence of letter.doc is what decides.
    orv::RunProcessCapture(
        {"/usr/bin/soffice", "-env:UserInstallation=file://" + (dir / "profile").string(), "--headless", "--convert-to",
         "doc:MS Word 97", "--outdir", dir.Path().string(), (dir / "letter.txt").string()},
        &code);
    ASSERT_TRUE(std::filesystem::exists(dir / "letter.doc"));
    PrintOptions o;
    o.header = true;
    FileSpooler spooler(dir.Path());
    Observer observer;
    PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
    EXPECT_EQ(runner.PrintFile(dir / "letter.doc", 302), PrintOutcome::DocumentText);
    ASSERT_EQ(spooler.documents.size(), 1u);
    const std::string text = RunTool({"/usr/bin/pdftotext", "-layout", spooler.documents[0].string(), "-"});
    EXPECT_NE(text.find("the harvest was good."), std::string::npos) << text;
    EXPECT_NE(text.find("File name: letter.doc"), std::string::npos) << "the header names the document";
    std::filesystem::remove(spooler.documents[0]);
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(orv::ProgramTempFolder()))
        left += e.path().filename() != orv::kTempFolderLockName;
    EXPECT_EQ(left, 0u) << "the private folder is empty after the job";
}

TEST(PrintTexts, HeaderDateIsTheLocalesShortDate) {
    // A day above 12 shows whether month and day come in the locale's order, and midnight UTC is
    // still the 14th in any zone west of it, so a wrong zone is seen.
    const std::time_t when = 1797292800;  // 2026-12-15 00:00 UTC
    for (const char* name : {"en_US.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(name);
        std::optional<orv::DateLocale> locale = orv::DateLocale::Open(name);
        if (!locale) {
            ORV_NOTE_MISSING() << name << " not installed";
            continue;
        }
        // The date program is the reference: %x is the locale's short date. env sets the locale
        // and zone for that process only; the test's own zone is set separately below.
        std::string want = RunTool({"/usr/bin/env", std::string("LC_ALL=") + name, "TZ=UTC", "/usr/bin/date", "-d",
                                    "@" + std::to_string(when), "+%x"});
        while (!want.empty() && want.back() == '\n') want.pop_back();
        orv::test::ScopedEnv tz("TZ", "UTC");
        // The C library need not read TZ again by itself, so it is told of the change here, and
        // once more after the scope of ScopedEnv has ended.
        tzset();
        EXPECT_EQ(LocalizedDateText(*locale, when), want);
    }
    tzset();
}

TEST(PrintTexts, DocumentNames) {
    const std::filesystem::path temp = "/run/user/1/orvella-x";
    // Three cases replace the file name: .TMP in capitals gives Graphics for a picture, with no
    // "Printing: " in front, and Draft for the simple printer; a file in the private folder gives
    // Text. The folder must match as a whole component, so orvella-xy does not count.
    struct Row {
        const char* name;
        std::filesystem::path path;
        JobKind kind;
        std::string want;
    } rows[] = {
        {"a picture", "/home/a/cat.png", JobKind::Picture, "Printing: cat.png"},
        {".TMP picture: Graphics", "/home/a/X.TMP", JobKind::Picture, "Graphics"},
        {".tmp in lower case counts not", "/home/a/x.tmp", JobKind::Picture, "Printing: x.tmp"},
        {"private folder: temporary", "/run/user/1/orvella-x/doc.txt", JobKind::FormattedText, "Printing: Text"},
        {"simple printer: Draft", "/a/B.TMP", JobKind::SimpleText, "Printing: Draft"},
        {"a folder merely named like it", "/run/user/1/orvella-xy/doc.txt", JobKind::FormattedText,
         "Printing: doc.txt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PrintDocumentName(r.path, r.kind, temp), r.want);
    }
    EXPECT_EQ(MakeHeaderTexts("12/15/26", "/x/y/report.txt", 4).page, "Page: 4");
    EXPECT_EQ(PrinterOnText("office", "file:///tmp/out.pdf"), "on office on file:///tmp/out.pdf");
}

}  // namespace

namespace {

// A CGM of one red square filling its extent of (0, 0)-(100, 100).
std::string RedSquareCgm() {
    // Each element begins with a 16-bit word: class in the top 4 bits, element number in the next
    // 7, length of the parameters in bytes in the low 5. Fill colour is class 5, number 23, length
    // 3: 0x5000 + 0x2E0 + 3 = 0x52E3.
    std::string s;
    auto words = [&](std::initializer_list<int> ws) {
        for (int w : ws) s += char((w >> 8) & 0xFF), s += char(w & 0xFF);
    };
    words({(0 << 12) | (1 << 5) | 0});                   // BEGIN METAFILE
    words({(2 << 12) | (2 << 5) | 2, 1});                // direct colour
    words({(2 << 12) | (6 << 5) | 8, 0, 0, 100, 100});   // VDC EXTENT
    // The three colour bytes are FF 00 00; the fourth byte only fills the 16-bit word and is not
    // counted in the length. Direct colour, set above, is what makes these bytes a colour rather
    // than a table index.
    words({(5 << 12) | (23 << 5) | 3, 0xFF00, 0x0000});  // FILL COLOUR red (3 bytes, 1 pad)
    words({(4 << 12) | (11 << 5) | 8, 0, 0, 100, 100});  // RECTANGLE
    words({(0 << 12) | (2 << 5) | 0});                   // END METAFILE
    return s;
}

}  // namespace

TEST(PrintJob, DrawingsPlayIntoThePrintableAreaOnce) {
    if (!HaveTools()) ORV_SKIP_MISSING() << "poppler-utils or ImageMagick missing";
    ScratchDir dir;
    const auto cgm = dir / "square.cgm";
    {
        std::ofstream out(cgm, std::ios::binary);
        out << RedSquareCgm();
    }
    PrintOptions o;
    o.dpi = 100;
    // A quarter-inch border: the square fills the printable area's width, centred on its height,
    // and is not shifted by the border a second time.
    FileSpooler spooler(dir.Path(), 0.25);
    Observer observer;
    PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
    EXPECT_EQ(runner.PrintFile(cgm, 23), PrintOutcome::Drawing);
    ASSERT_EQ(spooler.documents.size(), 1u);
    EXPECT_EQ(spooler.titles[0], "Printing: square.cgm");
    const Rect got = RedBounds(spooler.documents[0], 100, dir);
    // The printable area is 800 x 1050, so the square is 800 wide from 25 to 825, and its top is
    // 25 + (1050 - 800) / 2 = 150. Adding the border twice would put the left edge at 50.
    EXPECT_NEAR(got.left, 25, 1);
    EXPECT_NEAR(got.right, 825, 1);
    EXPECT_NEAR(got.top, 150, 1);
    EXPECT_NEAR(got.bottom, 950, 1);
    ExpectNoJobFilesLeft();
    // A file that is no drawing goes on to the other printers.
    const auto bad = dir / "bad.cgm";
    {
        std::ofstream out(bad, std::ios::binary);
        out << std::string(64, '\x7f');
    }
    EXPECT_NE(runner.PrintFile(bad, 23), PrintOutcome::Drawing);
}

// An enhanced metafile prints as the metafile played into the printable area; a clipboard file
// prints its text as text (the file's text, from its Western code page) through a private file
// that is gone after the job.
TEST(PrintJob, MetafilesAndClipboardFilesPrint) {
    if (!HaveTools()) ORV_SKIP_MISSING() << "poppler-utils or ImageMagick missing";
    ScratchDir dir;
    orv::test::EmfBuilder emf;
    emf.Rec(39, {1, 0, 0x0000FF, 0}).Rec(37, {1}).Rec(37, {0x80000008}).Rec(43, {0, 0, 96, 96});
    const auto square = dir / "square.emf";
    orv::test::WriteFile(square, emf.File());
    // The explicit length keeps the NUL bytes. These 6 bytes are the 4 of the file header and the
    // first 2 of the entry, its format.
    std::string clp("\x50\xC3\x01\x00\x01\x00", 6);  // 3.1 layout, one entry: text
    const std::string text = "caf\xE9 line\r\nsecond line";
    // Text length, then text offset, low byte first. The entry has 2 + 4 + 4 + 79 = 89 bytes, the
    // last 79 being the empty name, so after the 4-byte header the text starts at 93.
    for (uint32_t v : {uint32_t(text.size()), uint32_t(4 + 89)})
        for (int i = 0; i < 4; ++i) clp += char((v >> (8 * i)) & 0xFF);
    clp += std::string(79, '\0') + text;
    const auto saved = dir / "saved.clp";
    orv::test::WriteFile(saved, clp);

    PrintOptions o;
    o.dpi = 100;
    FileSpooler spooler(dir.Path(), 0.25);
    Observer observer;
    PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
    EXPECT_EQ(runner.PrintFile(square, 22), PrintOutcome::Picture);
    ASSERT_EQ(spooler.documents.size(), 1u);
    const Rect got = RedBounds(spooler.documents[0], 100, dir);
    EXPECT_NEAR(got.left, 25, 2);
    EXPECT_NEAR(got.right, 825, 2);

    // Code 20 counts as a drawing although its text is what prints. The accented letter must have
    // been turned from one byte into UTF-8 for the search below to find it.
    EXPECT_EQ(runner.PrintFile(saved, 20), PrintOutcome::Drawing);
    ASSERT_EQ(spooler.documents.size(), 2u);
    const std::string printed = RunTool({"/usr/bin/pdftotext", spooler.documents[1].string(), "-"});
    EXPECT_NE(printed.find("café line"), std::string::npos) << printed;
    EXPECT_NE(printed.find("second line"), std::string::npos) << printed;
    for (const auto& e : std::filesystem::directory_iterator(orv::ProgramTempFolder()))
        EXPECT_NE(e.path().filename().string().rfind("clp", 0), 0u) << "left behind: " << e.path();
    ExpectNoJobFilesLeft();
}

// An enhanced metafile printed from the list is made into a picture at the size "Define Area
// Size" answers, its own size offered; Cancel and a side of 0 print nothing and say nothing.
TEST(PrintJob, EnhancedMetafilePrintsAtTheAskedSize) {
    if (!HaveTools()) ORV_SKIP_MISSING() << "poppler-utils or ImageMagick missing";
    ScratchDir dir;
    orv::test::EmfBuilder emf;
    emf.Rec(39, {1, 0, 0x0000FF, 0}).Rec(37, {1}).Rec(37, {0x80000008}).Rec(43, {0, 0, 96, 96});
    const auto square = dir / "square.emf";
    orv::test::WriteFile(square, emf.File());
    struct Row {
        const char* name;
        std::function<bool(int&, int&)> answer;
        bool printed;
        // Asked for 200 x 100, the picture fits as 800 x 400 pixels; the square keeps its shape,
        // 400 wide, with (800 - 400) / 2 = 200 on each side: 25 + 200 = 225 to 625.
        int redLeft, redRight;  // at 100 dpi, the printable area 25 to 825 wide
    };
    const Row rows[] = {
        // A picture twice as wide as high: the square fills its middle half, best fit on the page.
        {"200x100", [](int& w, int& h) { return w = 200, h = 100, true; }, true, 225, 625},
        {"offered", nullptr, true, 25, 825},
        {"cancel", [](int&, int&) { return false; }, false, 0, 0},
        {"zero width", [](int& w, int&) { return w = 0, true; }, false, 0, 0},
    };
    for (const Row& r : rows) {
        ScratchDir out;
        PrintOptions o;
        o.dpi = 100;
        FileSpooler spooler(out.Path(), 0.25);
        Observer observer;
        observer.answer = r.answer;
        PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
        runner.PrintFile(square, 22);
        // Checked for the rows that print nothing too: the size is asked for exactly once, so the
        // absence of a document comes from the answer and not from an earlier failure.
        ASSERT_EQ(observer.offered.size(), 1u) << r.name;
        EXPECT_EQ(observer.offered[0], std::make_pair(96, 96)) << r.name;
        EXPECT_TRUE(observer.reports.empty()) << r.name;
        ASSERT_EQ(spooler.documents.size(), r.printed ? 1u : 0u) << r.name;
        if (!r.printed) continue;
        const Rect got = RedBounds(spooler.documents[0], 100, out);
        EXPECT_NEAR(got.left, r.redLeft, 2) << r.name;
        EXPECT_NEAR(got.right, r.redRight, 2) << r.name;
    }
    ExpectNoJobFilesLeft();
}

// The CUPS spooler comes from the module beside the program: with no server to reach, it names no
// destination and a job handed to it fails with CUPS's reason, not with a module that is missing.
TEST(CupsSpooler, ComesFromTheModuleAndSaysWhyWithoutAServer) {
    ScratchDir dir;
    // Names a socket that does not exist, set before the spooler is made, so that neither the
    // lookups nor the submit reach a print server of the machine running the test.
    orv::test::ScopedEnv server("CUPS_SERVER", (dir.Path() / "no-cups.sock").string());
    std::unique_ptr<PrintSpooler> spooler = MakeCupsSpooler("");
    ASSERT_TRUE(spooler);
    EXPECT_EQ(spooler->Destination(), "");
    EXPECT_EQ(spooler->DeviceUri(), "");
    const std::filesystem::path pdf = dir.Path() / "page.pdf";
    std::ofstream(pdf) << "%PDF-1.4\n";
    std::string error;
    EXPECT_FALSE(spooler->Submit(pdf, "page", error));
    EXPECT_FALSE(error.empty());
    // Any other reason will do; only the text for a module that did not load is excluded, and the
    // empty Unavailable below confirms that the module was there.
    EXPECT_EQ(error.find("could not be loaded"), std::string::npos) << error;
    EXPECT_EQ(spooler->Unavailable(), "");
}

// The pictures a print job reads go through the gate for pixels: the 48 KB PNG of 20000 x 20000
// prints nothing, refused from its header; a GIF of 50,000 frames prints its first. In a child
// whose address space may grow by 512 MB.
TEST(PrintJob, HugePicturesAreRefusedOrReadBounded) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "large.png", orv::test::huge::LargePng());
    orv::test::WriteFile(dir / "frames.gif", orv::test::huge::ManyFrameGif());
    struct Row {
        const char* name;
        int side;  // 0: nothing to print
    };
    for (const Row& r : {Row{"large.png", 0}, Row{"frames.gif", 16}}) {
        SCOPED_TRACE(r.name);
        // A full decode of 20000 x 20000 pixels needs 1.2 GB at 3 bytes each, past the 512 MB, so
        // a loader that decodes before it checks the size fails in the child and not in the test
        // program.
        const orv::test::BoundedRun run = orv::test::RunBounded(
            [&] {
                const img::PackedDib dib = orv::output::LoadPrintableDib(dir / r.name, 0);
                return r.side == 0 ? dib.IsNull() : !dib.IsNull() && img::GetDibWidth(dib.Data()) == r.side;
            },
            10, 512);
        EXPECT_TRUE(run.ok) << run.seconds << " s, " << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.seconds, 3);
        // Counted in KB, so the limit is 64 MB, far below the hard 512 MB: staying alive is not
        // enough, the load has to stay small.
        EXPECT_LT(run.growthKb, 64 * 1024);
    }
}
