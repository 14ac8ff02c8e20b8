// Photo Print's sheets: page arithmetic, the cells of each layout on Letter paper, pictures
// cropped or fitted into their cells, and printed pages read back from the PDF with pdftoppm
// (a picture of its own colour in each cell).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "common/Process.h"
#include "common/TempFolder.h"
#include "output/PhotoPrintJob.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::output;
using orv::test::ScratchDir;

// Checks photo sheets in two stages. The PhotoLayout tests compare page counts, cells and picture
// rectangles with worked numbers. Most PhotoPrint tests then draw plain coloured pictures with
// ImageMagick, run PrintPhotoPage against MediaSpooler, which keeps a copy of the submitted PDF,
// and raster that copy to find the colours again. The expected places come from PhotoCell on the
// same Letter metrics that the spooler's paper and resolution imply, so both must use the same
// dpi.
PageMetrics Letter(int dpi, bool landscape, int border = 0) {
    PageMetrics m;
    m.dpiX = m.dpiY = dpi;
    // 8.5 inches written as 17/2 in whole numbers: multiplying first gives exactly 2550 dots at
    // 300 dpi and 5100 at 600.
    m.paperWidth = dpi * 17 / 2;
    m.paperHeight = dpi * 11;
    m.offsetX = m.offsetY = border;
    // Only the paper's sides change places; the border is the same on both axes and needs no swap.
    if (landscape) std::swap(m.paperWidth, m.paperHeight);
    return m;
}

TEST(PhotoLayout, PagesAndFirstPictures) {
    // Picture numbers count from zero. A contact sheet holds 42, so 1000 pictures fill 23 sheets
    // with 966 and leave 34 for the 24th, whose first picture is number 966.
    struct Row {
        const char* name;
        int layout, pictures, pages, lastPageFirst, lastPageCount;
    } rows[] = {
        {"5 full pages", kPhotoFullPage, 5, 5, 4, 1},
        {"5 on 4 x 6", kPhoto4x6, 5, 3, 4, 1},
        {"5 on 3.5 x 5", kPhoto35x5, 5, 2, 4, 1},
        {"5 on a contact sheet", kPhotoContactSheet, 5, 1, 0, 5},
        {"none", kPhoto4x6, 0, 0, 0, 0},
        {"42 on a contact sheet", kPhotoContactSheet, 42, 1, 0, 42},
        {"43 on contact sheets", kPhotoContactSheet, 43, 2, 42, 1},
        {"1000 on contact sheets", kPhotoContactSheet, 1000, 24, 966, 34},
        {"1 on 3.5 x 5", kPhoto35x5, 1, 1, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PhotoPageCount(r.layout, r.pictures), r.pages);
        // Without pages there is no last page, and the calls below would be asked about page -1.
        if (r.pages == 0) continue;
        const int first = PhotoFirstPicture(r.layout, r.pages - 1);
        EXPECT_EQ(first, r.lastPageFirst);
        EXPECT_EQ(PhotoPicturesOnPage(r.layout, r.pictures, first), r.lastPageCount);
    }
}

// Cells in inches on Letter (x, y, w, h of the first and last cell), the same at 300 and 600 dpi.
TEST(PhotoLayout, CellsOfEachLayoutAndOrientation) {
    // The cells are centred with 0.2 inch between them. For 4 x 6 portrait the height adds up as
    // 1.4 + 4 + 0.2 + 4 + 1.4 = 11, and the width as 1.25 + 6 + 1.25 = 8.5.
    struct Row {
        const char* name;
        int layout;
        bool landscape;
        int last;  // index of the last cell
        double first[4], lastCell[4];
    } rows[] = {
        {"full page portrait", kPhotoFullPage, false, 0, {0, 0, 8.5, 11}, {0, 0, 8.5, 11}},
        {"full page landscape", kPhotoFullPage, true, 0, {0, 0, 11, 8.5}, {0, 0, 11, 8.5}},
        {"4 x 6 portrait", kPhoto4x6, false, 1, {1.25, 1.4, 6, 4}, {1.25, 5.6, 6, 4}},
        {"4 x 6 landscape side by side", kPhoto4x6, true, 1, {1.4, 1.25, 4, 6}, {5.6, 1.25, 4, 6}},
        {"3.5 x 5 portrait", kPhoto35x5, false, 3, {0.65, 0.4, 3.5, 5}, {4.35, 5.6, 3.5, 5}},
        {"3.5 x 5 landscape", kPhoto35x5, true, 3, {0.4, 0.65, 5, 3.5}, {5.6, 4.35, 5, 3.5}},
    };
    for (int dpi : {300, 600})
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(dpi));
            const PageMetrics page = Letter(dpi, r.landscape);
            // Checking the first and last cell pins down both the margins and the spacing. A full
            // page has one cell, so it is checked twice.
            for (auto [j, want] : {std::pair{0, r.first}, {r.last, r.lastCell}}) {
                const Rect c = PhotoCell(page, !r.landscape, r.layout, j, j);
                // One dot of slack allows for rounding when inches become whole dots.
                EXPECT_NEAR(c.left, want[0] * dpi, 1);
                EXPECT_NEAR(c.top, want[1] * dpi, 1);
                EXPECT_NEAR(c.Width(), want[2] * dpi, 1);
                EXPECT_NEAR(c.Height(), want[3] * dpi, 1);
            }
        }
    // The contact sheet: 6 x 7 portrait, 7 x 6 landscape, inside the printable area.
    for (bool landscape : {false, true}) {
        // A border of 75 dots at 600 dpi is an eighth of an inch, so a cell placed from the
        // paper's edge instead of the printable area would show.
        const PageMetrics page = Letter(600, landscape, 75);
        const int columns = landscape ? 7 : 6, rowsOnPage = landscape ? 6 : 7;
        const Rect first = PhotoCell(page, !landscape, kPhotoContactSheet, 0, 0);
        const Rect last = PhotoCell(page, !landscape, kPhotoContactSheet, 41, 41);
        EXPECT_EQ(first.left, 75);
        EXPECT_EQ(first.top, 75);
        // Each column takes an equal share of the printable width and gives 60 dots of it to the
        // gap. In portrait that is (5100 - 150) / 6 = 825, less 60, so cells are 765 wide.
        EXPECT_EQ(first.Width(), (page.paperWidth - 150) / columns - 60);
        // Cells repeat every width plus gap. In portrait the sixth column starts at 75 + 5 * 825 =
        // 4200 and ends at 4965, inside the limit of 5025.
        EXPECT_EQ(last.left, first.left + (columns - 1) * (first.Width() + 60));
        EXPECT_EQ(last.top, first.top + (rowsOnPage - 1) * (first.Height() + 60));
        EXPECT_LE(last.right, page.paperWidth - 75);
        EXPECT_LE(last.bottom, page.paperHeight - 75);
    }
}

TEST(PhotoLayout, CropCoversScaleFits) {
    // Cropping takes the larger of the two scale factors and fitting the smaller, both centred on
    // the cell. A 30 x 30 picture grows to 600 x 600 when cropped, overhanging the cell by 100 at
    // top and bottom, but to 400 x 400 when fitted. The rectangle may therefore reach outside the
    // cell or go negative. A picture without width gives an empty rectangle at the cell's corner.
    const Rect cell{100, 100, 700, 500};  // 600 x 400
    struct Row {
        const char* name;
        int w, h;
        bool crop;
        Rect expected;
    } rows[] = {
        {"small picture cropped is enlarged to cover", 30, 30, true, {100, 0, 700, 600}},
        {"wide picture cropped is cut at the sides", 1200, 400, true, {-200, 100, 1000, 500}},
        {"tall picture cropped is cut top and bottom", 300, 600, true, {100, -300, 700, 900}},
        {"same aspect cropped fills exactly", 3000, 2000, true, {100, 100, 700, 500}},
        {"wide picture scaled fits the width", 1200, 400, false, {100, 200, 700, 400}},
        {"small picture scaled is enlarged", 30, 30, false, {200, 100, 600, 500}},
        {"empty picture", 0, 10, true, {100, 100, 100, 100}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Rect got = PhotoPictureRect(cell, r.w, r.h, r.crop);
        EXPECT_EQ(got, r.expected) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
}

TEST(PhotoLayout, PrinterTexts) {
    EXPECT_EQ(PhotoPaperText(Letter(600, false)), "8.5 x 11.0");
    EXPECT_EQ(PhotoResolutionText(Letter(600, false)), "600 dpi");
    // A4 does not come out in whole tenths of an inch: 2480 / 300 is 8.27 and 3508 / 300 is 11.69,
    // so this checks that the text rounds to 8.3 and 11.7.
    PageMetrics a4;
    a4.dpiX = a4.dpiY = 300;
    a4.paperWidth = 2480;
    a4.paperHeight = 3508;
    EXPECT_EQ(PhotoPaperText(a4), "8.3 x 11.7");
    EXPECT_EQ(PhotoResolutionText(a4), "300 dpi");
}

// A destination with a paper and resolution of its own; keeps each document it is handed.
class MediaSpooler : public PrintSpooler {
public:
    MediaSpooler(std::filesystem::path folder, int dpi, bool present = true)
        : folder_(std::move(folder)), dpi_(dpi), present_(present) {}
    // An empty name stands for having no printer, which NoDestinationSaysSoAndPrintsNothing relies
    // on.
    std::string Destination() override { return present_ ? "photo" : ""; }
    std::string DeviceUri() override { return "file:///dev/null"; }
    // Paper and resolution are fixed here, which is what lets a test rebuild the page with
    // Letter(dpi) and predict where the pictures land.
    bool DefaultMedia(PaperSize& paper, int& dpi) override {
        paper = LetterPaper();
        dpi = dpi_;
        return true;
    }
    bool Submit(const std::filesystem::path& pdf, const std::string& title, std::string&) override {
        titles.push_back(title);
        // The title is stored first so that its count numbers the file: the first job becomes
        // job1.pdf. Titles and documents share their index.
        documents.push_back(folder_ / ("job" + std::to_string(titles.size()) + ".pdf"));
        // copy_file throws if the target exists. Numbering restarts with each spooler, so spoolers
        // that share a folder need the earlier document removed first.
        std::filesystem::copy_file(pdf, documents.back());
        return true;
    }
    std::vector<std::string> titles;
    std::vector<std::filesystem::path> documents;

private:
    std::filesystem::path folder_;
    int dpi_;
    bool present_;
};

class QuietObserver : public PrintJobObserver {
public:
    void Report(unsigned, const std::string&) override {}
};

bool PhotoTools() {
    for (const char* t : {"/usr/bin/convert", "/usr/bin/pdftoppm", "/usr/bin/pdfinfo"})
        if (!orv::test::HaveTool(t)) return false;
    return true;
}

// Runs convert with the given arguments. The output file must come last, because the failure
// message names it. A failed ASSERT returns from this function but not from the test that called
// it.
void Make(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Starting at -1 makes the check fail if the run leaves no exit code behind.
    int code = -1;
    orv::RunProcessCapture(argv, &code);
    ASSERT_EQ(code, 0) << args.back();
}

// The page rastered at `dpi`: width, height and RGB bytes.
struct Raster {
    int w = 0, h = 0;
    // Three bytes a pixel, row after row from the top, without padding.
    std::vector<unsigned char> px;
    // Bounds of the pixels near the colour: left, top, right, bottom (exclusive); empty if none.
    Rect Bounds(unsigned rgb) const {
        // Starts inside out, with left and top at the far edges and right and bottom at zero, so
        // the first match sets all four sides. Without a match it stays that way, which callers
        // test with IsEmpty.
        Rect r{w, h, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &px[(size_t(y) * w + x) * 3];
                // A channel may be off by less than 40, which absorbs small shifts from colour
                // conversion. The test colours lie much further apart: red and amber differ by 192
                // in green.
                if (std::abs(p[0] - int(rgb >> 16)) < 40 && std::abs(p[1] - int((rgb >> 8) & 255)) < 40 &&
                    std::abs(p[2] - int(rgb & 255)) < 40) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
            }
        return r;
    }
};
// With -singlefile, pdftoppm writes raster.ppm without a page number in the name. A later call in
// the same folder replaces that file, so the pixels are read into memory before returning.
Raster Rasterize(const std::filesystem::path& pdf, int dpi, const ScratchDir& dir, int page = 1) {
    int code = -1;
    orv::RunProcessCapture({"/usr/bin/pdftoppm", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l",
                            std::to_string(page), "-singlefile", pdf.string(), (dir / "raster").string()},
                           &code);
    EXPECT_EQ(code, 0);
    std::ifstream in(dir / "raster.ppm", std::ios::binary);
    std::string magic;
    int max = 0;
    Raster r;
    in >> magic >> r.w >> r.h >> max;
    // One whitespace byte separates the PPM header from the pixels. Taking exactly one matters,
    // since a pixel byte can itself look like whitespace.
    in.get();
    r.px.resize(size_t(r.w) * r.h * 3);
    in.read(reinterpret_cast<char*>(r.px.data()), std::streamsize(r.px.size()));
    return r;
}

int PdfPages(const std::filesystem::path& pdf) {
    int code = -1;
    const std::string out = orv::RunProcessCapture({"/usr/bin/pdfinfo", pdf.string()}, &code).value_or("");
    const size_t at = out.find("Pages:");
    // The label is six characters long, and stoi skips the padding before the number. A missing
    // label gives -1, which matches no expected page count.
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + 6));
}

// The same colours twice, as numbers to compare pixels with and as names for convert. Both lists
// must keep the same order, because tests use one index for both.
const unsigned kColours[] = {0xFF0000, 0x00C000, 0x0000FF, 0xFFC000};
const char* const kColourNames[] = {"#FF0000", "#00C000", "#0000FF", "#FFC000"};

// Each layout and orientation at 300 and 600 dpi: the coloured pictures (scaled to fit, the
// same aspect as the cells so they fill them) land in the cells on the printed page.
TEST(PhotoPrint, PrintedCellsMatchTheLayout) {
    if (!PhotoTools()) ORV_SKIP_MISSING() << "ImageMagick or poppler-utils missing";
    ScratchDir dir;
    std::vector<std::filesystem::path> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(dir / ("p" + std::to_string(i) + ".png"));
        Make({"-size", "30x20", "xc:" + std::string(kColourNames[i]), pictures.back().string()});
    }
    // A coarse raster keeps the pixel scan short. At 300 dpi one raster pixel covers 6 printer
    // dots, at 600 dpi 12, so the tolerance of 1 below means one raster pixel.
    constexpr int kRaster = 50;
    for (int dpi : {300, 600})
        for (int layout : {kPhotoFullPage, kPhoto4x6, kPhoto35x5})
            for (bool landscape : {false, true}) {
                SCOPED_TRACE("layout " + std::to_string(layout) + (landscape ? " landscape " : " portrait ") +
                             std::to_string(dpi));
                MediaSpooler spooler(dir.Path(), dpi);
                QuietObserver observer;
                PhotoPageRequest request;
                // One, two or four pictures for the layouts tried here, so the four colours
                // suffice and no colour appears twice on a page.
                const int n = PhotoPicturesPerPage(layout);
                request.pictures.assign(pictures.begin(), pictures.begin() + n);
                request.layout = layout;
                // With crop set a picture covers its cell even where the shapes differ, such as 30
                // x 20 on a full 8.5 x 11 page. The colour then reaches all four edges, and its
                // bounds can be compared with the cell.
                request.crop = true;
                request.landscape = landscape;
                const PhotoPageResult result = PrintPhotoPage(request, spooler, observer);
                ASSERT_EQ(result.message, 0u);
                ASSERT_EQ(spooler.documents.size(), 1u);
                const Raster page = Rasterize(spooler.documents[0], kRaster, dir);
                const PageMetrics metrics = Letter(dpi, landscape);
                // Also shows that the page was turned: 2550 * 50 / 300 = 425 pixels wide in
                // portrait, 3300 * 50 / 300 = 550 in landscape.
                EXPECT_EQ(page.w, metrics.paperWidth * kRaster / dpi);
                for (int j = 0; j < n; ++j) {
                    const Rect cell = PhotoCell(metrics, !landscape, layout, j, j);
                    const Rect got = page.Bounds(kColours[j]);
                    EXPECT_NEAR(got.left, cell.left * kRaster / dpi, 1) << "cell " << j;
                    EXPECT_NEAR(got.top, cell.top * kRaster / dpi, 1) << "cell " << j;
                    EXPECT_NEAR(got.right, cell.right * kRaster / dpi, 1) << "cell " << j;
                    EXPECT_NEAR(got.bottom, cell.bottom * kRaster / dpi, 1) << "cell " << j;
                }
                // The next round's spooler starts again at job1.pdf in the same folder, and its
                // copy would throw if this one were still there.
                std::filesystem::remove(spooler.documents[0]);
            }
}

// A contact sheet whose third picture cannot be read closes up: the fourth lands in the third
// cell; the failure is counted and named. Two copies make two pages of one job.
TEST(PhotoPrint, ContactSheetClosesUpBehindAFailedPicture) {
    if (!PhotoTools()) ORV_SKIP_MISSING() << "ImageMagick or poppler-utils missing";
    ScratchDir dir;
    std::vector<std::filesystem::path> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(dir / ("p" + std::to_string(i) + ".png"));
        Make({"-size", "40x40", "xc:" + std::string(kColourNames[i]), pictures.back().string()});
    }
    // The third is a truncated PNG.
    std::filesystem::resize_file(pictures[2], 30);
    MediaSpooler spooler(dir.Path(), 300);
    QuietObserver observer;
    PhotoPageRequest request;
    request.pictures = pictures;
    request.layout = kPhotoContactSheet;
    request.crop = true;
    request.copies = 2;
    const PhotoPageResult result = PrintPhotoPage(request, spooler, observer);
    EXPECT_EQ(result.message, 0u);
    // The unreadable picture counts once although two copies are printed, and the message above
    // stays 0 because the rest of the sheet still goes out.
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.lastFailed, pictures[2].string());
    ASSERT_EQ(spooler.documents.size(), 1u);
    EXPECT_EQ(spooler.titles[0], "contact sheet");
    EXPECT_EQ(PdfPages(spooler.documents[0]), 2);
    // Looks at the second page, so the copy must have closed up as well, not just the first sheet.
    const Raster page = Rasterize(spooler.documents[0], 50, dir, 2);
    const PageMetrics metrics = Letter(300, false);
    // Picture 3 in place 2. Elsewhere the two numbers are equal; here they part because the failed
    // picture gave up its place.
    const Rect third = PhotoCell(metrics, true, kPhotoContactSheet, 3, 2);
    const Rect got = page.Bounds(kColours[3]);
    EXPECT_NEAR(got.left, third.left * 50 / 300, 1);
    EXPECT_NEAR(got.top, third.top * 50 / 300, 1);
    // The unreadable picture's colour must not appear anywhere on the sheet.
    EXPECT_TRUE(page.Bounds(kColours[2]).IsEmpty());
}

// More pictures than the sheet decodes at once: each still lands in its own cell, in order.
TEST(PhotoPrint, ContactSheetKeepsThePicturesInOrder) {
    if (!PhotoTools()) ORV_SKIP_MISSING() << "ImageMagick or poppler-utils missing";
    ScratchDir dir;
    std::vector<std::filesystem::path> colours;
    for (int i = 0; i < 4; ++i) {
        colours.push_back(dir / ("c" + std::to_string(i) + ".png"));
        Make({"-size", "40x40", "xc:" + std::string(kColourNames[i]), colours.back().string()});
    }
    PhotoPageRequest request;
    // 0 1 2 3 3 2 1 0 0 1 2 3 3 2: no colour follows itself in the same way twice.
    for (int i = 0; i < 14; ++i) request.pictures.push_back(colours[size_t((i / 4) % 2 ? 3 - i % 4 : i % 4)]);
    request.layout = kPhotoContactSheet;
    request.crop = true;
    MediaSpooler spooler(dir.Path(), 300);
    QuietObserver observer;
    ASSERT_EQ(PrintPhotoPage(request, spooler, observer).message, 0u);
    ASSERT_EQ(spooler.documents.size(), 1u);
    const Raster page = Rasterize(spooler.documents[0], 50, dir);
    const PageMetrics metrics = Letter(300, false);
    // Fourteen pictures fill two rows of six and begin a third, so a mistake in moving to the next
    // row would show too.
    for (int j = 0; j < 14; ++j) {
        const Rect cell = PhotoCell(metrics, true, kPhotoContactSheet, j, j);
        // Samples the cell's centre, scaled from 300 to 50 dpi. Bounds would not do here, because
        // a colour that occurs in several cells would give one rectangle around them all.
        const int x = (cell.left + cell.right) / 2 * 50 / 300, y = (cell.top + cell.bottom) / 2 * 50 / 300;
        const unsigned char* px = &page.px[(size_t(y) * size_t(page.w) + size_t(x)) * 3];
        // Repeats the rule that filled the request: for j = 5 the group 5 / 4 = 1 is odd, so the
        // colour is 3 - 1 = 2.
        const unsigned want = kColours[(j / 4) % 2 ? 3 - j % 4 : j % 4];
        EXPECT_NEAR(px[0], int(want >> 16), 40) << "cell " << j;
        EXPECT_NEAR(px[1], int((want >> 8) & 255), 40) << "cell " << j;
        EXPECT_NEAR(px[2], int(want & 255), 40) << "cell " << j;
    }
}

// Cancel while the pictures load: nothing reaches the spooler, and it is no error.
TEST(PhotoPrint, CancelWhileLoadingPrintsNothing) {
    if (!PhotoTools()) ORV_SKIP_MISSING() << "ImageMagick missing";
    ScratchDir dir;
    const auto picture = dir / "big.jpg";
    Make({"-size", "2000x1500", "plasma:", picture.string()});
    class CancelAfter : public QuietObserver {
    public:
        // The first question is answered no and later ones yes, so the job gets under way before
        // it is cancelled.
        bool Cancelled() override { return ++asked > 1; }
        int asked = 0;
    } observer;
    PhotoPageRequest request;
    request.pictures.assign(12, picture);
    request.layout = kPhotoContactSheet;
    MediaSpooler spooler(dir.Path(), 300);
    const PhotoPageResult result = PrintPhotoPage(request, spooler, observer);
    // A cancelled job reports neither a message nor failed pictures, so the empty document list is
    // what tells it from a printed one.
    EXPECT_EQ(result.message, 0u);
    EXPECT_EQ(result.failed, 0);
    // A second question proves that the job really received the yes; otherwise the test could pass
    // without a cancel.
    EXPECT_GE(observer.asked, 2);
    EXPECT_TRUE(spooler.documents.empty());
}

TEST(PhotoPrint, NoDestinationSaysSoAndPrintsNothing) {
    ScratchDir dir;
    MediaSpooler spooler(dir.Path(), 600, false);
    QuietObserver observer;
    PhotoPageRequest request;
    // This file does not exist, and the test needs no ImageMagick, since the missing destination
    // alone has to stop the job.
    request.pictures = {dir / "missing.png"};
    EXPECT_EQ(PrintPhotoPage(request, spooler, observer).message, 65535u);
    EXPECT_TRUE(spooler.documents.empty());
}

// Pictures of every awkward kind load for a cell, or are refused without harm.
TEST(PhotoPrint, AwkwardPicturesLoadOrFail) {
    if (!PhotoTools()) ORV_SKIP_MISSING() << "ImageMagick missing";
    ScratchDir dir;
    // Twice as wide as high, so the 4:3 and square pictures below overhang it when cropped while
    // the 64 x 32 ones match its shape.
    const Rect cell{0, 0, 200, 100};
    struct Row {
        const char* name;
        std::vector<std::string> make;  // convert's arguments, the file last; empty: written below
        bool loads;
        unsigned centre;  // the colour at the cell's centre
    } rows[] = {
        {"jpeg", {"-size", "4000x3000", "xc:#0000FF", (dir / "big.jpg").string()}, true, 0x0000FF},
        {"1x1", {"-size", "1x1", "xc:#FF0000", (dir / "one.png").string()}, true, 0xFF0000},
        {"cmyk jpeg",
         {"-size", "64x32", "xc:#00C000", "-colorspace", "CMYK", (dir / "cmyk.jpg").string()},
         true,
         0x00C000},
        {"transparent png on white", {"-size", "64x32", "xc:none", (dir / "alpha.png").string()}, true, 0xFFFFFF},
        {"folder", {}, false, 0},
        {"fifo", {}, false, 0},
        {"truncated jpeg", {}, false, 0},
    };
    std::filesystem::create_directory(dir / "folder");
    // An ordinary open for reading on a fifo waits until someone writes to it. Nobody does here,
    // so a loader that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Rows without convert arguments use their name as the file name, so "folder" and "fifo"
        // must match the two entries created above.
        std::filesystem::path file = dir / r.name;
        if (!r.make.empty()) {
            Make(r.make);
            file = r.make.back();
        } else if (std::string(r.name) == "truncated jpeg") {
            Make({"-size", "64x64", "plasma:", file.string() + ".jpg"});
            file += ".jpg";
            // Keeps just the first 200 bytes, so the file still begins like a JPEG but its picture
            // is incomplete.
            std::filesystem::resize_file(file, 200);
        }
        const auto picture = LoadPhotoPicture(file, cell, true);
        ASSERT_EQ(picture.has_value(), r.loads);
        if (!picture) continue;
        // A large picture must be reduced while loading: 4000 x 3000 cropped into this cell covers
        // 200 x 150, so the bitmap may be at most 200 wide.
        EXPECT_LE(picture->bitmap.width, std::max(picture->rect.Width(), 1));
        const PrintBitmap& b = picture->bitmap;
        // Takes the middle pixel and masks off the alpha byte, leaving red, green and blue to
        // compare.
        const uint32_t px = b.argb[size_t(b.height / 2) * size_t(b.width) + size_t(b.width / 2)] & 0xFFFFFF;
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int((px >> shift) & 255), int((r.centre >> shift) & 255), 40) << std::hex << px;
    }
}

}  // namespace
