// Region scaling and subsampling: named cases, and libvips resizing the same smooth pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/RegionScale.h"
#include "tests/imaging/regions/RegionsTestSupport.h"

namespace {

using orv::test::MaxDifference;
using orv::test::SmoothChannel;

// Owns an interleaved pixel buffer with rows packed end to end, plus one mask byte per pixel. The
// regions it hands out are views on these vectors, so a Picture must outlive its regions and its
// vectors must not be resized once a region exists.
struct Picture {
    int w = 0, h = 0, bytes = 3;
    // The mask is allocated and filled with 255 in every Picture, but a region gets to see it only
    // when withMask is set.
    std::vector<uint8_t> px, mask;
    bool withMask = false;
    Picture(int width, int height, int n = 3, bool masked = false)
        : w(width),
          h(height),
          bytes(n),
          px(size_t(width) * height * n),
          mask(size_t(width) * height, 255),
          withMask(masked) {}
    img::PixelRegion Region() {
        img::PixelRegion r;
        img::InitBufferRegion(r, px.data(), withMask ? mask.data() : nullptr, w, h, bytes);
        return r;
    }
};

Picture SmoothPicture(int w, int h) {
    Picture p(w, h);
    const auto r = SmoothChannel(w, h, 1), g = SmoothChannel(w, h, 2), b = SmoothChannel(w, h, 3);
    // i counts pixels, 3 * i bytes. Each colour has its own seed, so swapped channels would show
    // up in a comparison.
    for (size_t i = 0; i < r.px.size(); ++i)
        p.px[3 * i] = r.px[i], p.px[3 * i + 1] = g.px[i], p.px[3 * i + 2] = b.px[i];
    return p;
}

// Expects a three-byte picture, since P6 holds three bytes per pixel and the buffer is written as
// it stands. Binary mode keeps byte 10 from being translated on platforms that do so.
void WritePpm(const std::filesystem::path& path, const Picture& p) {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << p.w << " " << p.h << "\n255\n";
    f.write(reinterpret_cast<const char*>(p.px.data()), std::streamsize(p.px.size()));
}

// Sets w and h from the header. A file that can't be opened leaves every field at 0, so the result
// is an empty vector and width 0, which the caller's width check catches.
std::vector<uint8_t> ReadPpm(const std::filesystem::path& path, int& w, int& h) {
    std::ifstream f(path, std::ios::binary);
    // Header fields separated by white space, comment lines skipped.
    int fields[4] = {};
    for (int i = 0; i < 4 && f;) {
        f >> std::ws;
        // A comment line is dropped without advancing i, so the four fields still land in order:
        // magic word, width, height, largest value. The magic word turns into 0 and isn't used.
        if (f.peek() == '#') {
            std::string comment;
            std::getline(f, comment);
            continue;
        }
        std::string word;
        f >> word;
        fields[i] = std::atoi(word.c_str());
        ++i;
    }
    w = fields[1], h = fields[2];
    // Takes exactly one white-space byte after the last field. Skipping with std::ws here would
    // also swallow leading pixels whose value is 10 or 32.
    f.get();
    std::vector<uint8_t> px(size_t(w) * h * 3);
    f.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
    return px;
}

TEST(RegionScaling, NamedCases) {
    {  // Same size copies; a partial mask may move colour by rounding only.
        // q starts as zeros, so equality with p proves that the pixels were written.
        Picture p = SmoothPicture(9, 6), q(9, 6);
        img::PixelRegion s = p.Region(), d = q.Region();
        ASSERT_TRUE(img::ScalePixelRegion(s, d));
        EXPECT_EQ(p.px, q.px);
        Picture m(3, 1, 3, true), n(3, 1, 3, true);
        m.px = {100, 150, 200, 10, 20, 30, 1, 2, 3};
        m.mask = {255, 100, 37};
        img::PixelRegion ms = m.Region(), md = n.Region();
        ASSERT_TRUE(img::ScalePixelRegion(ms, md));
        EXPECT_EQ(m.mask, n.mask);
        EXPECT_LE(MaxDifference(m.px, n.px), 1);
    }
    {  // A two-pixel row widened to four: s0, s0, (s0 + s1) / 2, s1.
        // The expected row fits source positions (x - 1) / 2 held at the start of the row: -0.5
        // and 0 give 10, 0.5 gives (10 + 30) / 2 = 20, and 1 gives 30.
        Picture p(2, 1, 1), q(4, 1, 1);
        p.px = {10, 30};
        img::PixelRegion s = p.Region(), d = q.Region();
        ASSERT_TRUE(img::ScalePixelRegion(s, d, img::RegionInterpolation::Linear));
        EXPECT_EQ((std::vector<uint8_t>{10, 10, 20, 30}), q.px);
    }
    {  // A pixel with mask 0 scales to all zeros.
        // The hidden colour is 200, so any leak of it through mask 0 would appear in q. The mask
        // of q starts at 255, so its zeros must come from the scaling. 5 x 5 pixels make 75 colour
        // bytes and 25 mask bytes.
        Picture p(2, 2, 3, true), q(5, 5, 3, true);
        std::fill(p.px.begin(), p.px.end(), 200);
        std::fill(p.mask.begin(), p.mask.end(), 0);
        img::PixelRegion s = p.Region(), d = q.Region();
        for (auto how : {img::RegionInterpolation::Linear, img::RegionInterpolation::Cubic}) {
            ASSERT_TRUE(img::ScalePixelRegion(s, d, how));
            EXPECT_EQ(std::vector<uint8_t>(75, 0), q.px);
            EXPECT_EQ(std::vector<uint8_t>(25, 0), q.mask);
        }
    }
    {  // Nearest neighbour from 3 to 6 repeats every pixel twice.
        Picture p(3, 1, 1), q(6, 1, 1);
        p.px = {1, 2, 3};
        img::PixelRegion s = p.Region(), d = q.Region();
        ASSERT_TRUE(img::ScalePixelRegion(s, d, img::RegionInterpolation::Nearest));
        EXPECT_EQ((std::vector<uint8_t>{1, 1, 2, 2, 3, 3}), q.px);
    }
    {  // Subsampling averages areas of the pixels taken.
        // Pixel (x, y) holds 10 * (4y + x). The first 2 x 2 block is 0, 10, 40, 50 with mean 25;
        // the last is 100, 110, 140, 150 with mean 125.
        Picture p(4, 4, 1), q(2, 2, 1);
        for (int i = 0; i < 16; ++i) p.px[size_t(i)] = uint8_t(i * 10);
        img::PixelRegion s = p.Region(), d = q.Region();
        ASSERT_TRUE(img::SubsamplePixelRegion(s, d, 1));
        EXPECT_EQ((std::vector<uint8_t>{25, 45, 105, 125}), q.px);
        Picture one(1, 1, 1);
        img::PixelRegion o = one.Region();
        // Step 2 takes every second column and row, which leaves 0, 20, 80 and 100, and their mean
        // is 50.
        ASSERT_TRUE(img::SubsamplePixelRegion(s, o, 2));
        EXPECT_EQ(50, one.px[0]) << "pixels 0, 2, 8 and 10";
        Picture third(3, 1, 1);
        img::PixelRegion t = third.Region();
        Picture row(4, 1, 1);
        row.px = {0, 36, 60, 96};
        img::PixelRegion rr = row.Region();
        // Each output covers 4/3 source pixels. The first is (0 + 36/3) / (4/3) = 9, the second
        // (36 * 2/3 + 60 * 2/3) / (4/3) = 48, the third (60/3 + 96) / (4/3) = 87.
        ASSERT_TRUE(img::SubsamplePixelRegion(rr, t, 1));
        EXPECT_EQ((std::vector<uint8_t>{9, 48, 87}), third.px) << "fractional windows of 4/3 pixels";
    }
}

TEST(RegionScaling, RefusedRegions) {
    Picture p(8, 8, 3), q(4, 4, 3), masked(4, 4, 3, true), grey(4, 4, 1);
    img::PixelRegion s = p.Region(), d = q.Region(), m = masked.Region(), g = grey.Region();
    uint8_t spare[3] = {};
    img::PixelRegion e;
    // The empty region still gets a valid pointer, so its size of 0 x 0 is the only thing wrong
    // with it.
    img::InitBufferRegion(e, spare, nullptr, 0, 0, 3);
    EXPECT_FALSE(img::ScalePixelRegion(e, d));
    EXPECT_FALSE(img::ScalePixelRegion(s, e));
    EXPECT_FALSE(img::ScalePixelRegion(s, m)) << "one region with a mask, one without";
    EXPECT_FALSE(img::ScalePixelRegion(s, g)) << "different depths";
    EXPECT_FALSE(img::SubsamplePixelRegion(s, d, 0)) << "step 0";
    EXPECT_FALSE(img::SubsamplePixelRegion(s, d, -2));
    EXPECT_FALSE(img::SubsamplePixelRegion(s, d, 3)) << "8 / 3 = 2 pixels of extent, 4 asked";
    EXPECT_FALSE(img::SubsamplePixelRegion(e, d, 1));
    Picture big(9, 9, 3);
    img::PixelRegion b = big.Region();
    EXPECT_FALSE(img::SubsamplePixelRegion(s, b, 1)) << "destination larger than the source";
    // The exact fit is accepted: 8 / 2 = 4 pixels of extent for 4 asked. It also shows that s and
    // d themselves weren't the cause of the refusals above.
    EXPECT_TRUE(img::SubsamplePixelRegion(s, d, 2));
}

// Up by 2 and 3, linear and cubic, beside `vips resize`: the sampling grids differ by part of a
// pixel, so on a smooth picture the two stay within 6 levels of each other away from the edges.
// Down by whole factors beside `vips shrink` (box averages): within 1.
TEST(RegionScaling, MatchesLibvips) {
    // auto keeps the RegionsTemp type. Declared as a plain path, dir would be a copy of the name
    // only, and the temporary would remove the folder at the end of this statement.
    const auto dir = orv::test::RegionsTempDir("scale");
    // 48 and 36 both divide by 2, 3 and 4, so every reduction below gives whole sizes.
    Picture src = SmoothPicture(48, 36);
    WritePpm(dir / "in.ppm", src);
    struct Up {
        const char* kernel;
        img::RegionInterpolation how;
        int factor;
    };
    for (const Up& up :
         {Up{"linear", img::RegionInterpolation::Linear, 2}, Up{"cubic", img::RegionInterpolation::Cubic, 2},
          Up{"linear", img::RegionInterpolation::Linear, 3}, Up{"cubic", img::RegionInterpolation::Cubic, 3}}) {
        const auto out = dir / "up.ppm";
        ASSERT_TRUE(orv::test::Run({"/usr/bin/vips", "resize", (dir / "in.ppm").string(), out.string(),
                                    std::to_string(up.factor), "--kernel", up.kernel}));
        int w = 0, h = 0;
        const auto reference = ReadPpm(out, w, h);
        ASSERT_EQ(48 * up.factor, w);
        // Sized from the reference, so one index addresses the same byte in both buffers.
        Picture mine(w, h);
        img::PixelRegion s = src.Region(), d = mine.Region();
        ASSERT_TRUE(img::ScalePixelRegion(s, d, up.how));
        int worst = 0;
        // Two source pixels at each edge, measured in output pixels: 4 when doubling, 6 when
        // tripling.
        const int margin = 2 * up.factor;
        for (int y = margin; y < h - margin; ++y)
            for (int x = 3 * margin; x < 3 * (w - margin); ++x) {
                // x already counts bytes, hence the factor 3 in its bounds. At factor 2 the width
                // is 96 and x runs from 12 to 275 of 288 bytes.
                const size_t i = size_t(y) * size_t(3 * w) + size_t(x);
                worst = std::max(worst, std::abs(int(reference[i]) - int(mine.px[i])));
            }
        EXPECT_LE(worst, 6) << up.kernel << " x" << up.factor;
    }
    for (int factor : {2, 3, 4}) {
        const auto out = dir / "down.ppm";
        const std::string f = std::to_string(factor);
        ASSERT_TRUE(orv::test::Run({"/usr/bin/vips", "shrink", (dir / "in.ppm").string(), out.string(), f, f}));
        int w = 0, h = 0;
        const auto reference = ReadPpm(out, w, h);
        Picture mine(48 / factor, 36 / factor);
        ASSERT_EQ(mine.w, w);
        img::PixelRegion s = src.Region(), d = mine.Region();
        ASSERT_TRUE(img::ScalePixelRegion(s, d));
        // MaxDifference gives 256 for buffers of unequal length, so a wrong height fails here
        // although only the width was asserted.
        EXPECT_LE(MaxDifference(reference, mine.px), 1) << "down by " << factor;
    }
}

}  // namespace
