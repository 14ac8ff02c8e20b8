// JPEG decoding and encoding, checked against the reference decoder on files the reference
// encoders made at test time.
#include <gtest/gtest.h>

#include <thread>

#include "../ImagingTestSupport.h"
#include "FilesTestSupport.h"
#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/JpegFile.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::test;

// Each test runs on its own fixture object, so it makes its JPEG files afresh from the source
// picture written in SetUp.
class JpegFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/cjpeg", "/usr/bin/djpeg", "/usr/bin/convert"})
            if (!HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
        // Neither side is a multiple of 8: 203 is 25 blocks and 3 pixels, 117 is 14 blocks and 5.
        // Decoders must therefore crop the padded blocks at the right and bottom edges.
        WritePpm(dir / "src.ppm", 203, 117);
    }
    ScratchDir dir;
};

// Runs each encoder variant through four comparisons: file, memory and reduced decoding against
// djpeg, plus the progressive flag. Equality is exact, with no tolerance, so the decoder has to
// make the same upsampling and rounding choices as djpeg.
TEST_F(JpegFileTest, DecodesLikeTheReferenceDecoder) {
    struct Case {
        const char* name;
        std::vector<std::string> make;  // arguments before the output; the input comes last
    };
    const std::string src = (dir / "src.ppm").string();
    const std::vector<Case> cases = {
        {"baseline", {"/usr/bin/cjpeg", "-quality", "85"}},
        {"progressive", {"/usr/bin/cjpeg", "-progressive"}},
        {"grey", {"/usr/bin/cjpeg", "-grayscale"}},
        {"restart", {"/usr/bin/cjpeg", "-restart", "1", "-sample", "1x1"}},
        {"optimized444", {"/usr/bin/cjpeg", "-optimize", "-sample", "1x1,1x1,1x1"}},
        {"magick", {"/usr/bin/convert"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = (dir / (std::string(c.name) + ".jpg")).string();
        std::vector<std::string> argv = c.make;
        // convert takes its input first and its output last, while cjpeg names the output with an
        // option and ends with the input.
        if (argv[0] == "/usr/bin/convert") {
            argv.insert(argv.end(), {src, "-quality", "90", out});
        } else {
            argv.insert(argv.end(), {"-outfile", out, src});
        }
        ASSERT_TRUE(orv::test::Run(argv));
        bool progressive = false;
        img::PackedDib dib = img::ReadJpegFile(out, &progressive);
        ASSERT_FALSE(dib.IsNull());
        // Greyscale files also come out as 24 bits. djpeg writes them as P5, and ParsePnm triples
        // each sample, so both sides still have three bytes a pixel.
        EXPECT_EQ(img::GetDibBitCount(dib.Data()), 24);
        EXPECT_EQ(progressive, std::string(c.name) == "progressive");
        RgbPicture ref = RunToPnm({"/usr/bin/djpeg", "-pnm", out});
        // A failed djpeg run gives a picture of width 0; stopping here tells that apart from a
        // decoding difference.
        ASSERT_GT(ref.width, 0);
        EXPECT_TRUE(DibToRgb(dib) == ref);

        // From memory, and at a quarter size through DCT scaling like `djpeg -scale 1/4`.
        std::string bytes = ReadBytes(out);
        img::PackedDib fromMemory = img::ReadJpegMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_TRUE(DibToRgb(fromMemory) == ref);
        // The minimum size picks the scale: a quarter gives 51 x 30, which covers 40 x 20, while
        // an eighth would give 26 x 15 and fall short. Sizes round up, as 203 / 4 = 50.75 becomes
        // 51.
        img::JpegDecodeOptions small;
        small.minWidth = 40;
        small.minHeight = 20;
        img::PackedDib quarter = img::ReadJpegFile(out, nullptr, small);
        RgbPicture refQuarter = RunToPnm({"/usr/bin/djpeg", "-pnm", "-scale", "1/4", out});
        EXPECT_EQ(img::GetDibWidth(quarter.Data()), 51);
        EXPECT_TRUE(DibToRgb(quarter) == refQuarter);
    }
}

TEST_F(JpegFileTest, CmykMatchesImageMagickWithinTolerance) {
    // ImageMagick writes CMYK JPEGs with the Adobe marker and inverted samples; its own
    // conversion back to sRGB is the reference. Tolerance: 3 levels (rounding of the x k rule).
    auto cmyk = dir / "cmyk.jpg";
    ASSERT_TRUE(orv::test::Run(
        {"/usr/bin/convert", (dir / "src.ppm").string(), "-colorspace", "CMYK", "-quality", "95", cmyk.string()}));
    img::PackedDib dib = img::ReadJpegFile(cmyk);
    ASSERT_FALSE(dib.IsNull());
    // Raw RGB output has no header, so the depth is fixed at 8 bits to get one byte a sample, and
    // the size has to be filled in by hand below. If the byte count did not fit,
    // MaxSampleDifference would return 1000 and the check would fail.
    auto ref = orv::test::Run({"/usr/bin/convert", cmyk.string(), "-colorspace", "sRGB", "-depth", "8", "rgb:-"});
    ASSERT_TRUE(ref);
    RgbPicture expected{203, 117, *ref};
    EXPECT_LE(MaxSampleDifference(DibToRgb(dib), expected), 3);
}

// Each damaged file goes through both the file and the memory reader, and both must return a null
// DIB. The size probe and an arithmetic-coded file are checked at the end.
TEST_F(JpegFileTest, DamagedFilesFailCleanly) {
    auto good = dir / "good.jpg";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/cjpeg", "-outfile", good.string(), (dir / "src.ppm").string()}));
    const std::string bytes = ReadBytes(good);
    struct Case {
        const char* name;
        std::string data;
    };
    std::string zeroWidth = bytes;
    // The SOF0 frame: FF C0, length, precision, height (2), width (2).
    size_t sof = zeroWidth.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // Counted from the FF byte, the width is at offsets 7 and 8, after marker, length, precision
    // and height.
    zeroWidth[sof + 7] = 0;
    zeroWidth[sof + 8] = 0;
    std::string badLength = bytes;
    size_t dqt = badLength.find("\xFF\xDB");
    // A segment's length counts its own two bytes, so 2 is the smallest legal value and 1 cannot
    // be skipped over sensibly.
    badLength[dqt + 2] = 0;
    badLength[dqt + 3] = 1;  // a marker length of 1
    ASSERT_TRUE(orv::test::Run(
        {"/usr/bin/cjpeg", "-arithmetic", "-outfile", (dir / "arith.jpg").string(), (dir / "src.ppm").string()}));
    const std::vector<Case> cases = {
        {"empty", ""},
        {"not a jpeg", "GIF89a and some more text"},
        {"before SOF", bytes.substr(0, sof)},
        {"mid scan", bytes.substr(0, bytes.size() / 2)},
        {"zero width", zeroWidth},
        {"length 1", badLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / "case.jpg";
        WriteBytes(path, c.data);
        EXPECT_TRUE(img::ReadJpegFile(path).IsNull());
        EXPECT_TRUE(img::ReadJpegMemory(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size()).IsNull());
    }
    // The odd starting value shows that a failed probe leaves the caller's width alone; 0 could
    // not be told from a width that was reset.
    int w = -7, h = -7;
    WriteBytes(dir / "text.jpg", "hello");
    EXPECT_FALSE(img::GetJpegImageSize(dir / "text.jpg", &w, &h));
    EXPECT_EQ(w, -7);
    EXPECT_FALSE(img::GetJpegImageSize(dir / "missing.jpg", &w, &h));
    EXPECT_TRUE(img::GetJpegImageSize(good, &w, &h));
    EXPECT_EQ(w, 203);
    EXPECT_EQ(h, 117);
    // Arithmetic coding is decoded by this libjpeg-turbo build: it must decode like djpeg.
    img::PackedDib arith = img::ReadJpegFile(dir / "arith.jpg");
    EXPECT_TRUE(DibToRgb(arith) == RunToPnm({"/usr/bin/djpeg", "-pnm", (dir / "arith.jpg").string()}));
}

// A file cut short (as a broken download leaves it) gives the rows it holds, as the reference
// decoder shows them, with the reason; the picture loads with that reason for the notice. The
// thumbnail readers' whole-or-nothing calls still refuse it.
TEST_F(JpegFileTest, CutShortFilesGiveTheRowsDecodedAsDjpegDoes) {
    const auto baseline = dir / "baseline.jpg", progressive = dir / "progressive.jpg";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/cjpeg", "-outfile", baseline.string(), (dir / "src.ppm").string()}));
    ASSERT_TRUE(orv::test::Run(
        {"/usr/bin/cjpeg", "-progressive", "-outfile", progressive.string(), (dir / "src.ppm").string()}));
    struct Row {
        const char* name;
        std::filesystem::path source;
        double keep;  // the share of the file left
    };
    const Row rows[] = {
        {"baseline cut in the middle", baseline, 0.5},
        {"baseline cut early in the scan", baseline, 0.2},
        {"progressive cut in a later scan", progressive, 0.6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto cut = dir / "cut.jpg";
        // The cut is made on a copy because the baseline file serves two rows and is loaded whole
        // after the loop.
        std::filesystem::copy_file(row.source, cut, std::filesystem::copy_options::overwrite_existing);
        const auto size = std::filesystem::file_size(cut);
        ASSERT_TRUE(
            orv::test::Run({"/usr/bin/truncate", "-s", std::to_string(uint64_t(size * row.keep)), cut.string()}));
        const std::string bytes = ReadBytes(cut);
        // The span only points into bytes, which therefore has to live as long as the reader uses
        // it.
        const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

        img::JpegReader reader;
        // The headers survive all three cuts, so opening succeeds and the missing data shows up
        // only in Decode, which still fills the DIB.
        ASSERT_EQ(reader.Open(span), img::DecodeResult::Ok);
        img::PackedDib dib;
        EXPECT_EQ(reader.Decode(dib), img::DecodeResult::Truncated);
        ASSERT_FALSE(dib.IsNull());
        const RgbPicture ours = DibToRgb(dib);
        // djpeg writes what it decoded and ends with status 2 for the warning.
        const auto pnm = dir / "cut.pnm";
        // The shell's exit 0 hides djpeg's warning status. The paths are passed as $1 and $2, with
        // "sh" filling $0, so they need no quoting inside the script.
        orv::test::Run(
            {"/bin/sh", "-c", "/usr/bin/djpeg -pnm -outfile \"$2\" \"$1\"; exit 0", "sh", cut.string(), pnm.string()});
        const RgbPicture reference = ParsePnm(ReadBytes(pnm));
        ASSERT_EQ(reference.width, 203);
        EXPECT_TRUE(ours == reference) << "largest difference " << MaxSampleDifference(ours, reference);

        img::CDibImage image;
        // LoadFile returns true for a partial picture, so lastLoadResult is the only sign here
        // that rows are missing.
        EXPECT_TRUE(image.LoadFile(cut, img::kTypeJpeg, false));
        EXPECT_EQ(image.lastLoadResult, img::DecodeResult::Truncated);
        EXPECT_EQ(image.GetWidth(), 203);
        EXPECT_TRUE(img::ReadJpegFile(cut).IsNull());
    }
    // A whole file loads without a reason; a file cut before its first row gives none.
    img::CDibImage whole;
    EXPECT_TRUE(whole.LoadFile(baseline, img::kTypeJpeg, false));
    EXPECT_EQ(whole.lastLoadResult, img::DecodeResult::Ok);
    const std::string bytes = ReadBytes(baseline);
    const size_t sos = bytes.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    // Keeps the start-of-scan marker but nothing of its segment, so no row can be decoded. The
    // result is Truncated as in the loop above, but LoadFile returns false: the return value says
    // whether there is a picture, the result says why it is incomplete.
    WriteBytes(dir / "header.jpg", bytes.substr(0, sos + 2));
    img::CDibImage none;
    EXPECT_FALSE(none.LoadFile(dir / "header.jpg", img::kTypeJpeg, false));
    EXPECT_EQ(none.lastLoadResult, img::DecodeResult::Truncated);
}

TEST_F(JpegFileTest, WritesUprightWithCommentAndDensity) {
    img::PackedDib dib = MakeTestDib(24, 64, 40, 3);
    auto out = dir / "written.jpg";
    ASSERT_TRUE(img::WriteJpegFile(dib, out, 95, false, "hello there", 300, 150));
    // The reference decoder sees the same picture as ours, upright and close to the source.
    RgbPicture ref = RunToPnm({"/usr/bin/djpeg", "-pnm", out.string()});
    EXPECT_TRUE(DibToRgb(img::ReadJpegFile(out)) == ref);
    EXPECT_EQ(ref.width, 64);
    EXPECT_EQ(ref.height, 40);
    const std::string bytes = ReadBytes(out);
    EXPECT_NE(bytes.find("hello there"), std::string::npos);
    // JFIF APP0: units 1, X density 300, Y density 150.
    size_t jfif = bytes.find("JFIF");
    ASSERT_NE(jfif, std::string::npos);
    // Offsets count from the J: four letters, a zero byte and two version bytes come before the
    // units. Densities are big-endian, so 300 is stored as 1, 44. Using different values for X and
    // Y would expose swapped axes.
    EXPECT_EQ(uint8_t(bytes[jfif + 7]), 1);
    EXPECT_EQ((uint8_t(bytes[jfif + 8]) << 8) | uint8_t(bytes[jfif + 9]), 300);
    EXPECT_EQ((uint8_t(bytes[jfif + 10]) << 8) | uint8_t(bytes[jfif + 11]), 150);

    // Progressive into memory; a 1 x 1 picture works (the output buffer grows).
    std::vector<uint8_t> memory;
    ASSERT_TRUE(img::WriteJpegMemory(dib, 80, true, memory));
    bool progressive = false;
    EXPECT_FALSE(img::ReadJpegMemory(memory.data(), memory.size(), &progressive).IsNull());
    EXPECT_TRUE(progressive);
    img::PackedDib tiny = MakeTestDib(24, 1, 1);
    // Reuses the vector that still holds the larger progressive file; reading back a width of 1
    // shows that the old contents were replaced.
    ASSERT_TRUE(img::WriteJpegMemory(tiny, 100, false, memory));
    EXPECT_GT(memory.size(), 3u);
    EXPECT_EQ(img::GetDibWidth(img::ReadJpegMemory(memory.data(), memory.size()).Data()), 1);

    // Only 24-bit pictures are written.
    for (int bits : {1, 8, 32}) {
        EXPECT_FALSE(img::WriteJpegFile(MakeTestDib(bits, 8, 8), dir / "no.jpg", 90, false, nullptr, 0, 0));
        EXPECT_FALSE(img::WriteJpegMemory(MakeTestDib(bits, 8, 8), 90, false, memory));
    }
}

// Eight threads decode the same file five times each and compare with a decode made beforehand on
// one thread, so state shared between decoder calls would show up as a lower count.
TEST_F(JpegFileTest, DecodesOnManyThreadsAtOnce) {
    auto path = dir / "threads.jpg";
    ASSERT_TRUE(
        orv::test::Run({"/usr/bin/cjpeg", "-progressive", "-outfile", path.string(), (dir / "src.ppm").string()}));
    const RgbPicture expected = DibToRgb(img::ReadJpegFile(path));
    // Each thread writes only its own element, so no lock is needed. That would not hold for a
    // vector of bool, which packs several elements into one byte.
    std::vector<int> same(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                img::JpegDecodeOptions options;
                bool progressive = false;
                if (DibToRgb(img::ReadJpegFile(path, &progressive, options)) == expected && progressive) ++same[t];
            }
        });
    // All threads must be joined before the counts are read, and destroying a joinable thread
    // would end the program.
    for (auto& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(same[t], 5);

    // The flag means carry on: false before the call gives a null DIB, true lets the same file
    // decode.
    std::atomic<bool> keepGoing{false};
    EXPECT_TRUE(img::ReadJpegFileCancellable(path, &keepGoing).IsNull());
    keepGoing = true;
    EXPECT_FALSE(img::ReadJpegFileCancellable(path, &keepGoing).IsNull());
}

TEST_F(JpegFileTest, ReadsAndWritesThroughAnImage) {
    img::CDibImage image;
    ASSERT_TRUE(image.Attach(MakeTestDib(24, 30, 20, 5)));
    ASSERT_TRUE(img::WriteJpegFile(image, dir / "i.jpg", 90, false, nullptr, 0, 0));
    img::CDibImage back;
    // Starts as true so that the false expected below has to come from the reader.
    bool progressive = true;
    ASSERT_TRUE(img::ReadJpegFile(dir / "i.jpg", back, &progressive));
    EXPECT_FALSE(progressive);
    EXPECT_EQ(back.GetWidth(), 30);
    EXPECT_EQ(back.GetHeight(), 20);
    EXPECT_EQ(back.GetBitsPerPixel(), 24);
    EXPECT_FALSE(img::ReadJpegFile(dir / "missing.jpg", back));
    // A failed read leaves the image with the picture it held before.
    EXPECT_EQ(back.GetWidth(), 30);
}

}  // namespace
