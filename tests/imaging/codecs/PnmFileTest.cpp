// Netpbm files: files made by netpbm's own tools (PAM by pamchannel) read as pamtopnm reads them (samples scaled to
// 0-255 by value x 255 / maxval), several images make pages, and byte-built files show the
// header rules, the thumbnails and the refusals.
#include <gtest/gtest.h>

#include <sstream>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/BinaryReader.h"
#include "imaging/formats/PnmFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

// A string of every byte of a literal, NULs included.
template <size_t N>
std::string S(const char (&s)[N]) {
    // N includes the NUL that ends the literal; taking one off keeps the NULs inside it, which are
    // pixel bytes in these files.
    return std::string(s, N - 1);
}

// The span only points into the string, so the string must outlive whatever reads through it.
std::span<const uint8_t> Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Raw PNM images (P4, P5, P6, one after another) as RGB bytes a page, scaled by truncation.
std::vector<std::string> RawPnmPagesRgb(const std::string& bytes) {
    // A deliberately small second reader for reference pictures. It knows the raw forms without
    // header comments, which is why plain files have to go through pamtopnm first or be replaced
    // by their raw twin.
    std::vector<std::string> pages;
    std::istringstream in(bytes);
    for (;;) {
        std::string magic;
        int w = 0, h = 0, maxval = 1;
        // Running out of data fails the extraction and ends the loop; this is the normal way out
        // after the last image.
        if (!(in >> magic >> w >> h)) break;
        if (magic != "P4") in >> maxval;
        // Exactly one whitespace byte separates header and pixels. Skipping more would swallow
        // pixels whose value happens to be a space or line end.
        in.get();
        std::string rgb;
        const int depth = magic == "P6" ? 3 : 1;
        for (int y = 0; y < h; ++y) {
            std::string row;
            if (magic == "P4") {
                // Each bitmap row is padded to a whole byte: 13 pixels take 2 bytes. The leftmost
                // pixel is the highest bit, and a set bit is black.
                row.resize(size_t((w + 7) / 8));
                in.read(row.data(), std::streamsize(row.size()));
                for (int x = 0; x < w; ++x)
                    rgb.append(3, (uint8_t(row[size_t(x / 8)]) >> (7 - x % 8)) & 1 ? 0 : char(255));
                continue;
            }
            // A maxval above 255 means two bytes a sample, high byte first.
            const int sb = maxval > 255 ? 2 : 1;
            row.resize(size_t(w * depth * sb));
            in.read(row.data(), std::streamsize(row.size()));
            for (int i = 0; i < w * depth; ++i) {
                unsigned v = sb == 2 ? (uint8_t(row[size_t(2 * i)]) << 8 | uint8_t(row[size_t(2 * i + 1)]))
                                     : uint8_t(row[size_t(i)]);
                // Grey samples are repeated for red, green and blue. The division truncates: 512
                // at maxval 1023 gives 127, not 128, and our reader is held to the same rounding.
                rgb.append(depth == 1 ? 3 : 1, char(uint64_t(v) * 255 / unsigned(maxval)));
            }
        }
        pages.push_back(rgb);
    }
    return pages;
}

// Reads from memory without a file or dispatcher. The reason and the document are optional, and
// null is passed on for either when a test does not need it.
std::unique_ptr<img::CDibImage> ReadBytes(const std::string& bytes, img::DecodeResult* result = nullptr,
                                          img::ImageDocValues* doc = nullptr, bool firstPageOnly = false) {
    img::PnmReadOptions options;
    options.firstPageOnly = firstPageOnly;
    return img::ReadPnmMemory(Span(bytes), doc, options, result);
}

// Collects the pages in link order, each as its own RGB string, so pages may differ in size.
std::vector<std::string> PagesRgb(img::CDibImage* first) {
    std::vector<std::string> out;
    for (img::CDibImage* p = first; p; p = p->NextPage()) out.push_back(ImageRgb(*p));
    return out;
}

class PnmFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("/usr/bin/pamtopnm") || !HaveTool("/usr/bin/ppmpat")) ORV_SKIP_MISSING() << "netpbm missing";
    }
    // Runs a netpbm pipeline step, its output written to dir/name.
    std::filesystem::path Make(const std::string& name, const std::vector<std::string>& argv) {
        // A failed tool is recorded but does not stop here, because gtest's ASSERT macros need a
        // function that returns void. An empty file is written instead, and the test goes on with
        // its path.
        auto out = orv::test::Run(argv);
        EXPECT_TRUE(out) << argv[0];
        WriteFile(dir / name, out ? *out : std::string());
        return dir / name;
    }
    ScratchDir dir;
};

TEST_F(PnmFilesTest, NetpbmFilesReadAsPamtopnmReadsThem) {
    const auto pbm = Make("a.pbm", {"/usr/bin/pbmmake", "-gray", "13", "7"});
    const auto pgm = Make("a.pgm", {"/usr/bin/pgmramp", "-diagonal", "21", "9"});
    const auto ppm = Make("a.ppm", {"/usr/bin/ppmpat", "-madras", "--randomseed=3", "23", "11"});
    // The entries of a braced list are evaluated from first to last. The final PAM relies on this:
    // it reads 65535.ppm, which an earlier entry makes.
    const std::vector<std::filesystem::path> files = {
        pbm,
        pgm,
        ppm,
        Make("plain.pbm", {"/usr/bin/pnmtoplainpnm", pbm.string()}),
        Make("plain.pgm", {"/usr/bin/pnmtoplainpnm", pgm.string()}),
        Make("plain.ppm", {"/usr/bin/pnmtoplainpnm", ppm.string()}),
        Make("1023.ppm", {"/usr/bin/pamdepth", "1023", ppm.string()}),
        Make("65535.ppm", {"/usr/bin/pamdepth", "65535", ppm.string()}),
        Make("1023.pgm", {"/usr/bin/pamdepth", "1023", pgm.string()}),
        Make("65535.pgm", {"/usr/bin/pamdepth", "65535", pgm.string()}),
        Make("15.pgm", {"/usr/bin/pamdepth", "15", pgm.string()}),
        Make("rgb.pam", {"/usr/bin/pamchannel", "-infile", ppm.string(), "-tupletype", "RGB", "0", "1", "2"}),
        Make("grey.pam", {"/usr/bin/pamchannel", "-infile", pgm.string(), "-tupletype", "GRAYSCALE", "0"}),
        Make("bw.pam", {"/usr/bin/pamchannel", "-infile", pbm.string(), "-tupletype", "BLACKANDWHITE", "0"}),
        Make("16.pam",
             {"/usr/bin/pamchannel", "-infile", (dir / "65535.ppm").string(), "-tupletype", "RGB", "0", "1", "2"}),
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        // Whatever the input form, pamtopnm's output is a raw image that the small reference
        // reader understands.
        auto reference = orv::test::Run({"/usr/bin/pamtopnm", file.string()});
        ASSERT_TRUE(reference);
        img::DecodeResult result{};
        auto image = ReadBytes(ReadFile(file), &result);
        ASSERT_TRUE(image) << int(result);
        const auto pages = RawPnmPagesRgb(*reference);
        // A reader that took trailing bytes for another image would be noticed through the page
        // count; here the reference must hold one image only.
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(SameRgb(ImageRgb(*image), pages[0]));
    }
}

TEST_F(PnmFilesTest, ConcatenatedImagesArePagesThroughTheDispatcher) {
    const auto ppm = Make("a.ppm", {"/usr/bin/ppmpat", "-gingham2", "9", "5"});
    const auto pgm = Make("b.pgm", {"/usr/bin/pgmramp", "-lr", "6", "4"});
    const auto plain = Make("c.ppm", {"/usr/bin/pnmtoplainpnm", ppm.string()});
    WriteFile(dir / "all.pnm", ReadFile(ppm) + ReadFile(pgm) + ReadFile(plain) + ReadFile(ppm));
    // The third page is the plain copy of the first, and the reference reader takes raw images
    // only, so the raw original stands in for it with the same pixels.
    const auto expected = RawPnmPagesRgb(ReadFile(ppm) + ReadFile(pgm) + ReadFile(ppm) + ReadFile(ppm));

    FakeImageDocument doc;
    img::CDibImage image;
    image.owner = &doc;
    // The last argument asks for the first page only when true; false loads all four and links
    // them from this image.
    ASSERT_TRUE(image.LoadFile(dir / "all.pnm", img::kTypePnm, false));
    const auto pages = PagesRgb(&image);
    ASSERT_EQ(pages.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(SameRgb(pages[i], expected[i])) << "page " << i;
    EXPECT_EQ(doc.values.pageCount, 4);
    EXPECT_EQ(image.NextPage()->GetBitsPerPixel(), 8);  // the grey image keeps its own kind

    img::CDibImage first;
    // The same file with first-page loading: the three images that follow must not be linked.
    ASSERT_TRUE(first.LoadFile(dir / "all.pnm", img::kTypePnm, true));
    EXPECT_EQ(first.NextPage(), nullptr);
}

// Top rows of a page alike in both pictures.
int RowsAlike(img::CDibImage& part, img::CDibImage& whole) {
    const std::string a = ImageRgb(part), b = ImageRgb(whole);
    const size_t row = size_t(whole.GetWidth()) * 3;
    // Different sizes or an empty row give -1, which fails the lower bound of the callers and
    // keeps the loop below from running with a step of 0.
    if (a.size() != b.size() || row == 0) return -1;
    int same = 0;
    // Counting stops at the first row that differs, so later rows that happen to match do not
    // count.
    for (size_t at = 0; at < a.size() && a.compare(at, row, b, at, row) == 0; at += row) ++same;
    return same;
}

// Files that lost their end, by a few bytes or inside a later image: the rows read are shown
// with the reason (the rest of the page 0), never as whole pictures; a page of which not a row
// is left is no page.
TEST_F(PnmFilesTest, CutFilesShowTheRowsReadAndSaySo) {
    using img::DecodeResult;
    const auto ramp = Make("ramp.pgm", {"/usr/bin/pgmramp", "-lr", "4", "2"});
    const auto ppm = Make("a.ppm", {"/usr/bin/ppmpat", "-madras", "--randomseed=5", "23", "11"});
    const auto deep = Make("deep.ppm", {"/usr/bin/pamdepth", "65535", ppm.string()});
    const auto pgm = Make("a.pgm", {"/usr/bin/pgmramp", "-diagonal", "21", "9"});
    const auto pbm = Make("a.pbm", {"/usr/bin/pbmmake", "-gray", "13", "7"});
    const std::string plainPgm = ReadFile(Make("plain.pgm", {"/usr/bin/pnmtoplainpnm", pgm.string()}));
    const std::string plainPpm = ReadFile(Make("plain.ppm", {"/usr/bin/pnmtoplainpnm", ppm.string()}));
    const std::string plainPbm = ReadFile(Make("plain.pbm", {"/usr/bin/pnmtoplainpnm", pbm.string()}));
    const std::string plainDeep = ReadFile(Make("plaindeep.ppm", {"/usr/bin/pnmtoplainpnm", deep.string()}));
    const std::string two = ReadFile(pgm) + ReadFile(ramp);
    const auto less = [](const std::string& bytes, size_t n) { return bytes.substr(0, bytes.size() - n); };
    struct Row {
        const char* name;
        std::string file, whole;
        size_t pages;      // pages shown, the last of them cut
        // Both figures are bounds, not exact counts: the rows before the cut must match, and at
        // least rowsLost rows must not. The upper bound catches a cut picture that is passed off
        // as whole.
        int rowsAlike;     // top rows of the last page as in the whole file, at least
        int rowsLost = 1;  // rows of the last page not as in the whole file, at least
    };
    // The numbers follow from the row sizes. A 16-bit row of 23 pixels takes 138 bytes, so losing
    // 190 spoils two of the 11 rows and leaves 9. For the 4 x 2 greymap, 3 bytes less leave one
    // full row and a single sample. A cut inside the second header leaves the first page complete,
    // hence no lost rows, but the result still has to say truncated.
    const Row rows[] = {
        {"P5 4 x 2 less 3 bytes", less(ReadFile(ramp), 3), ReadFile(ramp), 1, 1},
        {"16-bit PPM less 190 bytes", less(ReadFile(deep), 190), ReadFile(deep), 1, 9, 2},
        {"16-bit PPM less one byte", less(ReadFile(deep), 1), ReadFile(deep), 1, 10},
        {"raw PPM half", ReadFile(ppm).substr(0, ReadFile(ppm).size() / 2), ReadFile(ppm), 1, 4, 5},
        {"raw PBM less one byte", less(ReadFile(pbm), 1), ReadFile(pbm), 1, 6},
        {"plain PGM less its last number",
         plainPgm.substr(0, plainPgm.find_last_of(" \n", plainPgm.find_last_not_of(" \n")) + 1), plainPgm, 1, 8},
        {"plain PPM half", plainPpm.substr(0, plainPpm.size() / 2), plainPpm, 1, 4, 5},
        {"plain PBM less 3 bytes", less(plainPbm, 3), plainPbm, 1, 6},
        {"plain 16-bit PPM half", plainDeep.substr(0, plainDeep.size() / 2), plainDeep, 1, 4, 5},
        {"two PGMs, the second header cut", two.substr(0, ReadFile(pgm).size() + 4), two, 1, 9, 0},
        {"two PGMs, the second less a byte", less(two, 1), two, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both start with a value the test does not expect, so a reader that leaves the result
        // unset fails.
        DecodeResult wholeResult = DecodeResult::Damaged, result = DecodeResult::Ok;
        auto whole = ReadBytes(row.whole, &wholeResult);
        ASSERT_TRUE(whole);
        EXPECT_EQ(wholeResult, DecodeResult::Ok);
        FakeImageDocument doc;
        auto cut = ReadBytes(row.file, &result, &doc.values);
        ASSERT_TRUE(cut);
        EXPECT_EQ(result, DecodeResult::Truncated);
        img::CDibImage* last = cut.get();
        img::CDibImage* wholeLast = whole.get();
        // Pages before the last must be complete; the pointers move through both pictures in step,
        // so the last page is compared with its own original.
        for (size_t i = 1; i < row.pages; ++i) {
            EXPECT_EQ(RowsAlike(*last, *wholeLast), wholeLast->GetHeight()) << "page " << i;
            last = last->NextPage(), wholeLast = wholeLast->NextPage();
            ASSERT_TRUE(last && wholeLast);
        }
        EXPECT_EQ(last->NextPage(), nullptr);
        EXPECT_EQ(doc.values.pageCount, int(row.pages));
        const int alike = RowsAlike(*last, *wholeLast);
        EXPECT_GE(alike, row.rowsAlike);
        EXPECT_LE(alike, wholeLast->GetHeight() - row.rowsLost);
    }
    // The whole file through the dispatcher: no reason; cut, the partial-load reason.
    WriteFile(dir / "cut.pgm", less(ReadFile(ramp), 3));
    img::CDibImage image;
    ASSERT_TRUE(image.LoadFile(ramp, img::kTypePnm, false));
    EXPECT_EQ(image.lastLoadResult, DecodeResult::Ok);
    // Loading again into the same object must replace the earlier Ok with the reason for this
    // file.
    ASSERT_TRUE(image.LoadFile(dir / "cut.pgm", img::kTypePnm, false));
    EXPECT_EQ(image.lastLoadResult, DecodeResult::Truncated);
}

// A header claiming a large picture over data that cannot hold a fair part of it is refused
// before the picture is made: a few bytes cost no more than their refusal.
TEST(PnmBytes, ClaimsFarBeyondTheDataAreRefusedCheaply) {
    using img::DecodeResult;
    ScratchDir dir;
    struct Row {
        const char* name;
        std::string file;
    };
    // The claims are far larger than the data: 16,000 x 16,000 is 256 million samples against four
    // present, and the pixmap would need 240 million bytes but has one row of 48,000.
    const Row rows[] = {
        {"plain bitmap of 44,444 x 4,044 with no pixels", "P1 44444 4044"},
        {"plain bitmap of that size with a row of digits", "P1 44444 4044\n" + std::string(44444, '1')},
        {"plain greymap of 16,000 x 16,000 with a few samples", "P2 16000 16000 255\n1 2 3 4\n"},
        {"raw pixmap of 16,000 x 5,000 with a row", "P6 16000 5000 255\n" + std::string(48000, '\x7f')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dir / "claim.pnm", row.file);
        const BoundedRun run = RunBounded(
            [&] {
                // Refusal alone is not enough: the reason must be truncation, so a file turned
                // down on other grounds does not pass.
                img::CDibImage image;
                return !image.LoadFile(dir / "claim.pnm", img::kTypePnm, false) &&
                       image.lastLoadResult == DecodeResult::Truncated;
            },
            20);
        EXPECT_TRUE(run.ok);
        // The bound is 48 MB. Setting aside even one byte a sample for the greymap would take
        // about 256 MB, so a reader that makes the picture before it checks the data goes over.
        EXPECT_LT(run.growthKb, 48 * 1024);
    }
}

std::string Grey(std::initializer_list<int> levels) {
    // One level becomes three equal bytes, the form in which grey pixels come out of ImageRgb.
    std::string s;
    for (int v : levels) s.append(3, char(v));
    return s;
}

TEST(PnmBytes, SamplesAndHeaders) {
    struct Row {
        const char* name;
        std::string file;
        std::string rgb;
    };
    // Scaling is value x 255 / maxval after clamping: at maxval 3, the sample 9 counts as 3 and
    // gives 255, and 1 gives 85. The two-byte sample 80 00 gives 127; read low byte first it would
    // give 0. In the thumbnail, 0x1D splits into red 0, green 7 and blue 1, which become 0, 255
    // and 85.
    const Row rows[] = {
        {"P2 maxval 1023 scales through its table", "P2 2 1 1023 1023 512\n", Grey({255, 127})},
        {"P5 maxval 65535 takes the high byte first", std::string("P5 1 1 65535\n\x80\x00", 15), Grey({127})},
        {"P6 maxval 255 is passed through", S("P6 2 1 255\n\x01\x02\x03\xfd\xfe\xff"), S("\x01\x02\x03\xfd\xfe\xff")},
        {"P1 spaced digits: 0 white, 1 black", "P1 3 1\n0 1 0\n", Grey({255, 0, 255})},
        {"P1 digits without spaces read the same", "P1 3 1\n010\n", Grey({255, 0, 255})},
        {"P4 set bits are black, rows start on a byte", S("P4 3 2\n\xa0\x40"), Grey({0, 255, 0, 255, 0, 255})},
        {"P2 samples above maxval clamp to white", "P2 2 1 3 9 1\n", Grey({255, 85})},
        {"P3 samples above maxval clamp", "P3 1 1 7 9 0 7\n", S("\xff\x00\xff")},
        {"plain data cut short reads as zeros", "P2 3 1 255 7 ", Grey({7, 0, 0})},
        {"comments between header numbers", "P2 #a\n 1 #b\n 1 255 # c\n 44\n", Grey({44})},
        {"raw last row cut short reads as zeros", S("P5 2 2 255\n\x01\x02\x03"), Grey({1, 2, 3, 0})},
        {"xv thumbnail is 3-3-2 colour", S("P7 332\n#END_OF_COMMENTS\n2 1 255\n\xff\x1d"),
         S("\xff\xff\xff\x00\xff\x55")},
        {"PAM greyscale with alpha",
         S("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x40\x80"), Grey({64})},
        {"PAM black and white: 1 is white",
         S("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x01\x00"), Grey({255, 0})},
        {"PAM without a tuple type: RGB by its depth",
         S("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n\x05\x06\x07"), S("\x05\x06\x07")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        img::DecodeResult result{};
        auto image = ReadBytes(row.file, &result);
        // Cut data also has to give a picture here: the missing samples read as zeros.
        ASSERT_TRUE(image) << int(result);
        EXPECT_TRUE(SameRgb(ImageRgb(*image), row.rgb));
    }
}

// With maxval 15 the alpha samples are scaled like colours: 15 becomes 255 and 5 becomes 85
// (0x55). The colour of the second pixel stays full green, so alpha is not multiplied in.
TEST(PnmBytes, AlphaBecomesTheMask) {
    auto image =
        ReadBytes(S("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 15\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                    "\x0f\x00\x00\x0f\x00\x0f\x00\x05"));
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->HasMask());
    EXPECT_EQ(PictureMask(*image), std::string("\xff\x55", 2));
    EXPECT_TRUE(SameRgb(ImageRgb(*image), std::string("\xff\x00\x00\x00\xff\x00", 6)));
}

TEST(PnmBytes, RefusedFiles) {
    using img::DecodeResult;
    struct Row {
        const char* name;
        std::string file;
        DecodeResult result;
    };
    // The reasons are kept apart: a form that is not read is Unsupported, impossible header values
    // are Damaged, a valid size beyond the limits is TooLarge, and data that ends too early is
    // Truncated. The 4 x 4 pixmap has 3 bytes where a single row needs 12, so there is no full row
    // to show.
    const Row rows[] = {
        {"not P", S("Q5 1 1 255\n\x00"), DecodeResult::Unsupported},
        {"type digit 8", S("P8 1 1 255\n\x00"), DecodeResult::Unsupported},
        {"width 0", "P5 0 1 255\n", DecodeResult::Damaged},
        {"width beyond 32 bits", S("P5 99999999999 1 255\n\x00"), DecodeResult::Damaged},
        {"width beyond the limits", S("P5 9999999 9999999 255\n\x00"), DecodeResult::TooLarge},
        {"maxval 0", S("P5 1 1 0\n\x00"), DecodeResult::Damaged},
        {"maxval 65536", S("P5 1 1 65536\n\x00\x00"), DecodeResult::Damaged},
        {"raw rows missing", S("P6 4 4 255\n\x01\x02\x03"), DecodeResult::Truncated},
        // Stated to be a million rows long: ends where the data does, without reading on.
        {"plain rows of a huge picture missing", "P1 4 1000000\n0101\n1010\n", DecodeResult::Truncated},
        {"header cut short", "P6 4", DecodeResult::Truncated},
        {"P7 other than 332", S("P7 331\n1 1 255\n\x00"), DecodeResult::Unsupported},
        {"PAM depth 0", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 0\nMAXVAL 255\nENDHDR\n", DecodeResult::Damaged},
        {"PAM other tuple type", S("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n\x00"),
         DecodeResult::Unsupported},
        {"PAM depth against tuple type", S("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\x00"),
         DecodeResult::Damaged},
        {"PAM without ENDHDR", "P7\nWIDTH 1\nHEIGHT 1\n", DecodeResult::Truncated},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No row expects Ok, so a refusal that leaves the result untouched is caught.
        DecodeResult result = DecodeResult::Ok;
        EXPECT_FALSE(ReadBytes(row.file, &result));
        EXPECT_EQ(result, row.result);
    }
}

TEST(PnmBytes, CommentsBecomeTagsAndPagesCount) {
    FakeImageDocument doc;
    // The second image starts directly after the last sample of the first, with no line end
    // between them.
    const std::string two = S("P6 1 1 255\n\x01\x02\x03P6 1 1 255\n\x04\x05\x06");
    // Each comment becomes a tag of its own in file order, holding the text after the # sign with
    // its line end; the space after the sign is kept as well.
    auto image = ReadBytes("P2\n# first\n#second\n1 1 255 9\n", nullptr, &doc.values);
    ASSERT_TRUE(image);
    ASSERT_EQ(doc.values.tags.Tags().size(), 2u);
    EXPECT_EQ(doc.values.tags.Tags()[0]->Text(), " first\n");
    EXPECT_EQ(doc.values.tags.Tags()[1]->Text(), "second\n");

    FakeImageDocument xv;
    ASSERT_TRUE(ReadBytes(S("P7 332\n#XVVERSION:1\n#END_OF_COMMENTS\n1 1 255\n\x00"), nullptr, &xv.values));
    // The line that closes a thumbnail's comments counts as a tag too, but its text is empty.
    ASSERT_EQ(xv.values.tags.Tags().size(), 2u);
    EXPECT_EQ(xv.values.tags.Tags()[1]->Text(), "");

    FakeImageDocument pages;
    image = ReadBytes(two, nullptr, &pages.values);
    ASSERT_TRUE(image && image->NextPage());
    EXPECT_EQ(pages.values.pageCount, 2);
    EXPECT_EQ(image->NextPage()->pageIndex, 1);
    EXPECT_EQ(ImageRgb(*image->NextPage()), S("\x04\x05\x06"));
    // First-page reading ends after the first image even though a complete second one follows.
    EXPECT_FALSE(ReadBytes(two, nullptr, nullptr, true)->NextPage());

    // A comment without a line end is kept only up to its cap.
    FakeImageDocument big;
    // The header goes on after the long comment. The file loads only if the part beyond the cap is
    // skipped and not taken for the maxval.
    ASSERT_TRUE(ReadBytes("P5 1 1 #" + std::string(100000, 'x') + S("\n255\n\x07"), nullptr, &big.values));
    ASSERT_EQ(big.values.tags.Tags().size(), 1u);
    EXPECT_LE(big.values.tags.Tags()[0]->Size(), 4097u);
}

// Follows one reader through its edge cases in order: each check depends on the position left by
// the calls before it, so inserting a read changes the expectations that follow.
TEST(BinaryReader, SentinelsEndFlagAndSeeks) {
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    img::BinaryReader r;
    img::ReaderAttachMemory(r, data);
    EXPECT_EQ(img::ReaderGetU16LE(r), 0x0201);
    EXPECT_EQ(img::ReaderGetU32BE(r), 0x03040506u);
    // The last argument is the origin: 0 counts from the start, and 2, used further down, from the
    // end.
    ASSERT_EQ(img::ReaderSeek(r, 8, 0), 8);
    uint8_t out[4] = {};
    // Only two bytes are left of the four asked for; the call returns what it got, and coming up
    // short sets the end flag.
    EXPECT_EQ(img::ReaderRead(r, 4, out), 2u);
    EXPECT_TRUE(img::ReaderAtEnd(r));
    // With no byte left, the 16-bit and 32-bit calls give all ones, which are also possible values
    // in a file. The end flag is what tells the two apart.
    EXPECT_EQ(img::ReaderGetU16LE(r), 0xFFFF);
    EXPECT_EQ(img::ReaderGetU32LE(r), 0xFFFFFFFFu);
    EXPECT_EQ(img::ReaderGetByte(r), -1);
    // Position 11 lies past the ten bytes, so the seek is refused and both the position and the
    // end flag stay as they were.
    EXPECT_EQ(img::ReaderSeek(r, 11, 0), -1);
    EXPECT_EQ(img::ReaderTell(r), 10);
    EXPECT_TRUE(img::ReaderAtEnd(r));
    EXPECT_EQ(img::ReaderSeek(r, -1, 2), 9);
    // A seek that succeeds clears the flag, so reading can go on after the end was reached.
    EXPECT_FALSE(img::ReaderAtEnd(r));
    EXPECT_EQ(img::ReaderGetU16BE(r), 0x0A00);  // the missing byte reads as 0

    const std::string lines = "one\r\ntwo\n" + std::string(3000, 'z');
    img::ReaderAttachMemory(r, Span(lines));
    // One byte more than the longest line, for the NUL that ends it.
    char buffer[img::kReaderLineMax + 1];
    EXPECT_STREQ(img::ReaderGetLine(r, buffer), "one");
    // Carriage return and line feed each end a line, so a CR LF pair yields an extra empty line.
    EXPECT_STREQ(img::ReaderGetLine(r, buffer), "");
    EXPECT_STREQ(img::ReaderGetLine(r, buffer), "two");
    // The 3000 letters have no line end and exceed the limit, so the line is handed out cut at the
    // maximum, which still fits the buffer.
    EXPECT_EQ(std::strlen(img::ReaderGetLine(r, buffer)), img::kReaderLineMax);
    EXPECT_EQ(img::ReaderGetLine(r, buffer), nullptr);  // the rest ends without a line end
}

}  // namespace
}  // namespace orv::test
