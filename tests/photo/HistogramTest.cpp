// Histogram counting and the pictures drawn from it; counts checked against netpbm and libvips on
// pictures ImageMagick makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <vector>

#include "AdjustTestSupport.h"
#include "../imaging/ImagingTestSupport.h"
#include "imaging/LoadDispatch.h"
#include "imaging/PixelRegion.h"
#include "photo/Histogram.h"
#include "photo/HistogramPlot.h"
#include "tests/support/TestSupport.h"

namespace {

using orv::test::Bgr;
using photo::Histogram;

// Channel 0 holds the largest component, and 1, 2 and 3 hold red, green and blue. Test pixels are
// written blue first, so {0, 0, 255} is pure red and lands in channel 1.
TEST(Histogram, CountsChannelsOfColourAndGreyPictures) {
    img::CDibImage red;
    orv::test::FillColorPicture(red, 5, 3, [](int, int) { return Bgr{0, 0, 255}; });
    Histogram h;
    h.CalculateImage(red);
    ASSERT_EQ(h.Channels(), 4);
    EXPECT_EQ(h.Value(1, 255), 15);
    EXPECT_EQ(h.Value(2, 0), 15);
    EXPECT_EQ(h.Value(3, 0), 15);
    EXPECT_EQ(h.Value(0, 255), 15);  // the value channel is the largest component
    // Count sums the bins from the first to the last argument, so the full range gives the pixel
    // total, 5 * 3 = 15.
    EXPECT_EQ(h.Count(0, 255), 15);
    EXPECT_EQ(h.Maximum(1), 15);

    img::CDibImage grey;
    orv::test::FillGreyPicture(grey, 4, 4, [](int x, int) { return uint8_t(x * 10); });
    // The same object is used again, so the 15 pixels counted for red must be cleared first.
    h.CalculateImage(grey);
    EXPECT_EQ(h.ChannelCount(), 1);
    EXPECT_EQ(h.Value(0, 30), 4);
    // Bin 0 of channel 3 held 15 for the red picture, so a stale count would show up here. Asking
    // for a channel that a grey histogram lacks gives 0.
    for (int i : {0, 30, 255}) EXPECT_EQ(h.Value(3, i), 0) << "channel 3 of a grey histogram";
    // Bins below 0 or above 255 read as 0, as does the maximum of a channel that does not exist.
    EXPECT_EQ(h.Value(0, -1), 0);
    EXPECT_EQ(h.Value(0, 256), 0);
    EXPECT_EQ(h.Maximum(7), 0);
    // Both ends are included: levels 10 and 20 have four pixels each.
    EXPECT_EQ(h.Count(10, 20), 8);
}

// The corner pixel (5, 3) has blue 5, green 3 and red 5 + 3 = 8, a combination that tells the
// channels apart.
TEST(Histogram, RegionLimitsTheCount) {
    img::CDibImage image;
    orv::test::FillColorPicture(image, 6, 4, [](int x, int y) { return Bgr{uint8_t(x), uint8_t(y), uint8_t(x + y)}; });
    img::PixelRegion r;
    img::InitPixelRegion(r, &image, 5, 3, 1, 1, false);  // the bottom-right corner
    Histogram h;
    h.Calculate(r);
    EXPECT_EQ(h.Count(0, 255), 1);
    EXPECT_EQ(h.Value(1, 8), 1);
    EXPECT_EQ(h.Value(3, 5), 1);
    // Column 5 plus a width of 2 reaches 7 in a picture 6 wide. The refused region must leave an
    // empty histogram, not the counts of the previous call.
    img::InitPixelRegion(r, &image, 5, 3, 2, 1, false);  // past the right edge: refused
    h.Calculate(r);
    EXPECT_EQ(h.Channels(), 0);
}

// The counting loop takes four pixels at a time: every width's last pixels, each pixel size and
// a buffer whose rows lie apart from each other are counted exactly once.
TEST(Histogram, EveryPixelSizeAndWidthCountsLikeAPlainLoop) {
    // The widths cover each remainder of a division by four, including rows too short for even one
    // group of four.
    for (int bytes : {1, 3, 4})
        for (int w : {1, 2, 3, 4, 5, 7, 8, 9, 13}) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes, width " << w);
            const int h = 3, stride = w * bytes + 5;  // rows padded: the padding is never counted
            // Padding bytes are 0xEE while pixel bytes stay between 0 and 7, so a padding byte
            // counted by mistake would appear in a bin that should be empty.
            std::vector<uint8_t> data(size_t(stride) * h, 0xEE);
            // The seed depends only on width and pixel size, so a failing case repeats exactly.
            uint32_t seed = uint32_t(w * 31 + bytes);
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < w * bytes; ++i) {
                    // Unsigned arithmetic wraps by definition, so the sequence is the same on
                    // every platform.
                    seed = seed * 1103515245u + 12345u;
                    data[size_t(y) * stride + size_t(i)] = uint8_t(seed >> 20) & 7;  // few values: repeats
                }
            img::PixelRegion r;
            img::InitBufferRegion(r, data.data(), nullptr, w, h, bytes);
            // The region is set up without being told about the padding, so the real row distance
            // has to be filled in afterwards.
            r.rowstride = stride;
            Histogram h1;
            h1.Calculate(r);
            // A one-byte picture is expected to report two channels, of which only the first is
            // filled; the second must stay zero throughout.
            std::vector<std::array<double, 256>> want(bytes == 1 ? 2 : 4, std::array<double, 256>{});
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = &data[size_t(y) * stride + size_t(x) * bytes];
                    if (bytes == 1) {
                        ++want[0][p[0]];
                        continue;
                    }
                    // Bytes lie in the order blue, green, red. The fourth byte of a four-byte
                    // pixel is left out, both here and of the maximum.
                    ++want[0][std::max({p[0], p[1], p[2]})];
                    ++want[1][p[2]];
                    ++want[2][p[1]];
                    ++want[3][p[0]];
                }
            ASSERT_EQ(h1.Channels(), int(want.size()));
            for (int c = 0; c < h1.Channels(); ++c)
                for (int i = 0; i < 256; ++i) ASSERT_EQ(h1.Value(c, i), want[size_t(c)][size_t(i)]) << c << " " << i;
            // Catches a pixel skipped or counted twice at the end of a row: width 13 must give 13
            // * 3 = 39.
            EXPECT_EQ(h1.Count(0, 255), double(w * h));
        }
}

TEST(Histogram, IndexedPicturesCountThroughTheirColourTable) {
    // A colour table other than the grey ramp: indexes mean nothing as levels.
    img::CDibImage image;
    std::vector<img::PaletteEntry> entries(256);
    // Three different components show that red, green and blue are each looked up in their own
    // field.
    entries[0] = {200, 10, 30, 0};
    entries[1] = {5, 5, 5, 0};
    img::Palette pal(entries);
    ASSERT_TRUE(image.Create(3, 2, 8, &pal));
    // The first column gets index 1 and the other two index 0, so over two rows entry 1 is used
    // twice and entry 0 four times.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) image.GetPixelAddress(x, y)[0] = uint8_t(x == 0 ? 1 : 0);
    Histogram h;
    h.CalculateImage(image);
    ASSERT_EQ(h.Channels(), 4);
    EXPECT_EQ(h.Value(1, 200), 4);
    EXPECT_EQ(h.Value(3, 30), 4);
    EXPECT_EQ(h.Value(0, 200), 4);
    // Entry 1 is a grey of 5, so its two pixels are found at level 5 and not at their index.
    EXPECT_EQ(h.Value(0, 5), 2);

    // A 1-bit black and white picture is a grey one of 0 and 255.
    img::CDibImage bw;
    std::vector<img::PaletteEntry> two{{0, 0, 0, 0}, {255, 255, 255, 0}};
    img::Palette bwPal(two);
    // Nine pixels at one bit each need a second byte, so the count must carry on past a byte
    // boundary.
    ASSERT_TRUE(bw.Create(9, 1, 1, &bwPal));
    for (int x = 0; x < 9; ++x) bw.SetPixel(x, 0, x < 3 ? 1u : 0u);
    h.CalculateImage(bw);
    ASSERT_EQ(h.Channels(), 2);
    EXPECT_EQ(h.Value(0, 255), 3);
    EXPECT_EQ(h.Value(0, 0), 6);
    // The white pixels have index 1. A count of raw indexes would put them in this bin instead of
    // 255.
    EXPECT_EQ(h.Value(0, 1), 0);
}

// The bar height is ln(bin) / ln(largest) of the plot height.
TEST(HistogramPlot, BarsAreLogarithmicAndABinOfOneDrawsNothing) {
    // For example, ln 100 / ln 10000 is 0.5, which gives 50 of 100. A largest bin of 1 would
    // divide by ln 1 = 0, and an empty bin has no finite logarithm, so those rows must give 0
    // without using the formula.
    struct Row {
        const char* name;
        double bin, maximum;
        int height;
    } rows[] = {
        {"largest bin is full height", 1000, 1000, 100},
        {"square root of the largest is half", 100, 10000, 50},
        {"a bin of 1 has ln 1 = 0", 1, 1000, 0},
        {"largest bin of 1 gives no bars", 1, 1, 0},
        {"empty bin", 0, 50, 0},
        {"empty channel", 0, 0, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(photo::HistogramBarHeight(r.bin, r.maximum, 100), r.height) << r.name;
}

// The comparison adds 1 for a pixel matching in all three components and 0 otherwise.
int CountColour(const photo::HistogramPicture& p, photo::Rgb c) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* q = p.Pixel(x, y);
            n += q[0] == c.r && q[1] == c.g && q[2] == c.b;
        }
    return n;
}

TEST(HistogramPlot, SingleChannelBarsRangeAndChannelReset) {
    const photo::Rgb bg{212, 208, 200}, ink{0, 0, 0};
    Histogram flat;  // every pixel in one bin: maximum 1 pixel picture
    img::CDibImage one;
    // One pixel puts a 1 in one bin of each channel, and a bin of 1 has no height, so only the
    // base line is left to count.
    orv::test::FillColorPicture(one, 1, 1, [](int, int) { return Bgr{1, 2, 3}; });
    flat.CalculateImage(one);
    // Only the base line: row 101 from column 1 to 255.
    photo::HistogramPicture p = photo::RenderHistogramBars(&flat, 1, bg, ink);
    ASSERT_EQ(p.width, 258);
    ASSERT_EQ(p.height, 102);
    EXPECT_EQ(CountColour(p, ink), 255);

    img::CDibImage image;
    orv::test::FillColorPicture(image, 100, 1, [](int x, int) { return Bgr{0, 0, uint8_t(x < 90 ? 10 : 20)}; });
    Histogram h;
    h.CalculateImage(image);
    // Bin i is drawn in column i + 1, because the plot keeps a column free at the left.
    p = photo::RenderHistogramBars(&h, 1, bg, ink);
    // Bin 10 (90 pixels) is full height, at column 11; bin 20 (10 pixels): ln 10 / ln 90 of 100.
    EXPECT_EQ(p.Pixel(11, 2)[0], 0);
    // A full bar of 100 covers rows 2 to 101, so row 1 must still be background.
    EXPECT_EQ(p.Pixel(11, 1)[0], bg.r);
    // ln 10 / ln 90 is about 0.512, so the bar is 51 high. Its top pixel is in row 101 - 51 + 1 =
    // 51, and row 50 is background.
    const int short20 = photo::HistogramBarHeight(10, 90, 100);
    EXPECT_EQ(p.Pixel(21, 101 - short20 + 1)[0], 0);
    EXPECT_EQ(p.Pixel(21, 101 - short20)[0], bg.r);

    // The range shows inverted; inverting it again gives the bars back.
    photo::HistogramPicture ranged = p;
    // The ends are given in reverse on purpose. Either order marks bins 5 to 30, which are columns
    // 6 to 31.
    photo::InvertHistogramRange(ranged, 30, 5);
    EXPECT_EQ(ranged.Pixel(6, 50)[0], 255 - bg.r);
    EXPECT_EQ(ranged.Pixel(31, 50)[0], 255 - bg.r);
    EXPECT_EQ(ranged.Pixel(32, 50)[0], bg.r);
    EXPECT_EQ(ranged.Pixel(11, 50)[0], 255);  // the bar under the range
    photo::InvertHistogramRange(ranged, 30, 5);
    EXPECT_EQ(ranged.rgb, p.rgb);
    // A negative end means there is no range, so the picture must stay as it is.
    photo::InvertHistogramRange(ranged, -1, 30);
    EXPECT_EQ(ranged.rgb, p.rgb);

    photo::HistogramViewState view;
    // The channel is chosen before any histogram is present and must be kept once one with blue
    // arrives.
    view.SetChannel(3);
    view.SetHistogram(&h);
    EXPECT_EQ(view.Channel(), 3);  // blue is held
    Histogram grey;
    img::CDibImage g;
    orv::test::FillGreyPicture(g, 2, 2, [](int, int) { return uint8_t(7); });
    grey.CalculateImage(g);
    view.SetHistogram(&grey);
    // A grey histogram has no blue channel, so the view falls back to channel 0.
    EXPECT_EQ(view.Channel(), 0);
}

// All ten pixels share one level per channel, so each bar has full height and row 50 lies inside
// it. Each channel draws into its own colour plane, and overlapping bars mix.
TEST(HistogramPlot, ColourOverlayMixesPlanesAndDrawsGreyHistogramsInGrey) {
    img::CDibImage image;
    // Red and green share level 40 (their bars overlap: yellow); blue is at 200.
    orv::test::FillColorPicture(image, 10, 1, [](int, int) { return Bgr{200, 40, 40}; });
    Histogram h;
    h.CalculateImage(image);
    photo::HistogramPicture p = photo::RenderColorHistogram(&h);
    const uint8_t* yellow = p.Pixel(41, 50);
    EXPECT_EQ(yellow[0], 255);
    EXPECT_EQ(yellow[1], 255);
    EXPECT_EQ(yellow[2], 0);
    const uint8_t* blue = p.Pixel(201, 50);
    EXPECT_EQ(blue[0], 0);
    EXPECT_EQ(blue[2], 255);
    // Or-ing the components gives 0 only if all three are 0, so a column without bars is black.
    EXPECT_EQ(p.Pixel(100, 50)[0] | p.Pixel(100, 50)[1] | p.Pixel(100, 50)[2], 0);

    img::CDibImage g;
    orv::test::FillGreyPicture(g, 3, 3, [](int x, int) { return uint8_t(x == 0 ? 90 : 91); });
    h.CalculateImage(g);
    p = photo::RenderColorHistogram(&h);
    // Level 91 has six of the nine pixels and so a full-height bar in column 92. It is drawn in
    // all three planes at once and comes out white.
    const uint8_t* white = p.Pixel(92, 60);
    EXPECT_EQ(white[0], 255);
    EXPECT_EQ(white[1], 255);
    EXPECT_EQ(white[2], 255);
}

// --- Against netpbm and libvips -------------------------------------------------------------

std::vector<double> ParsePgmhist(const std::string& text) {
    // Starts with 256 zeros, so levels that the tool leaves out count as empty.
    std::vector<double> bins(256, 0);
    std::istringstream in(text);
    int value;
    double count;
    while (in >> value >> count)
        if (value >= 0 && value < 256) bins[size_t(value)] = count;
    return bins;
}

// Here the position in the text is the level, so the result may be shorter than 256 and the caller
// has to pad it.
std::vector<double> ParseVipsCsv(const std::string& text) {
    std::vector<double> bins;
    std::istringstream in(text);
    double v;
    while (in >> v) bins.push_back(v);
    return bins;
}

// Each fixture is loaded through the real reader, then compared bin by bin with two independent
// counters. The test is skipped unless all three tools are installed.
TEST(HistogramCompare, EqualsPgmhistAndVipsBinForBin) {
    for (const char* tool : {"/usr/bin/convert", "/usr/bin/pgmhist", "/usr/bin/vips"})
        if (!orv::test::HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
    orv::test::ScratchDir dir;
    const std::string plasma = (dir / "plasma.png").string();
    using orv::test::Run;
    // A fixed seed makes the same picture on each run. At 67 pixels wide, each row leaves three
    // over after the groups of four.
    ASSERT_TRUE(
        Run({"/usr/bin/convert", "-size", "67x43", "-seed", "11", "plasma:fractal", "-depth", "8", "PNG24:" + plasma}));
    struct Fixture {
        const char* name;
        std::vector<std::string> make;  // convert arguments between the plasma and the output
        uint16_t type;
        int channels;  // of our histogram (0: as the reader gives it)
        int bands;     // of the file, as libvips sees it
    } fixtures[] = {
        {"plasma.png", {}, img::kTypePng, 4, 3},
        {"palette.gif", {"-colors", "50"}, img::kTypeGif, 4, 3},
        {"grey.png", {"-colorspace", "Gray", "-depth", "8", "-define", "png:color-type=0"}, img::kTypePng, 0, 1},
        {"rgba.png",
         {"-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "-depth", "8", "-define", "png:color-type=6"},
         img::kTypePng,
         4,
         3},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string path = (dir / f.name).string();
        // The plasma picture already exists under this name and is the source of the other
        // fixtures, so it is not made again.
        if (std::string(f.name) != "plasma.png") {
            std::vector<std::string> argv{"/usr/bin/convert", plasma};
            argv.insert(argv.end(), f.make.begin(), f.make.end());
            argv.push_back(path);
            ASSERT_TRUE(Run(argv));
        }
        img::CDibImage image;
        ASSERT_TRUE(image.LoadFile(path, f.type, true));
        Histogram h;
        h.CalculateImage(image);
        // For the grey file either a grey or a colour histogram is accepted, depending on how the
        // reader delivers it.
        if (f.channels) {
            ASSERT_EQ(h.Channels(), f.channels);
        }
        ASSERT_GE(h.Channels(), 2);

        // Channel 0 is the largest component; colour channels each separated.
        std::vector<std::pair<int, std::vector<std::string>>> refs;
        // Alpha is turned off first, otherwise an opaque alpha of 255 would win the maximum for
        // the RGBA file.
        refs.push_back({0, {"-alpha", "off", "-separate", "-evaluate-sequence", "max"}});
        if (h.Channels() == 4) {
            refs.push_back({1, {"-alpha", "off", "-channel", "R", "-separate"}});
            refs.push_back({2, {"-alpha", "off", "-channel", "G", "-separate"}});
            refs.push_back({3, {"-alpha", "off", "-channel", "B", "-separate"}});
        }
        for (auto& [channel, args] : refs) {
            std::vector<std::string> argv{"/usr/bin/convert", path};
            argv.insert(argv.end(), args.begin(), args.end());
            argv.insert(argv.end(), {"-depth", "8", (dir / "c.pgm").string()});
            ASSERT_TRUE(Run(argv));
            // The machine format prints bare pairs of level and count, which is what the parser
            // expects.
            auto text = Run({"/usr/bin/pgmhist", "-machine", (dir / "c.pgm").string()});
            ASSERT_TRUE(text);
            const std::vector<double> expected = ParsePgmhist(*text);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(h.Value(channel, i), expected[size_t(i)]) << "channel " << channel << " bin " << i;
        }
        // libvips counts each band of the file as it stands.
        for (int band = 0; band < f.bands; ++band) {
            const std::string csv = (dir / "h.csv").string();
            ASSERT_TRUE(Run({"/usr/bin/vips", "hist_find", path, csv, "--band", std::to_string(band)}));
            std::vector<double> bins = ParseVipsCsv(orv::test::ReadFile(csv));
            // The table ends at the largest value present for some loaders.
            ASSERT_LE(bins.size(), 256u);
            ASSERT_GT(bins.size(), 0u);
            // Missing upper levels have no pixels, so zeros make the table comparable over all 256
            // bins.
            bins.resize(256, 0.0);
            // A single grey band matches the value channel. Colour bands start at red, so band 0
            // is channel 1.
            const int channel = f.bands == 1 ? 0 : band + 1;
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(h.Value(channel, i), bins[size_t(i)]) << "vips band " << band << " bin " << i;
        }
    }
}

}  // namespace
