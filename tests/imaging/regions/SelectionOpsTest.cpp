// Selection channels: feather, grow, shrink, border and the distance map, and region convolution;
// named cases and scipy.ndimage on channels made here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "imaging/RegionConvolve.h"
#include "imaging/SelectionOps.h"
#include "tests/imaging/regions/RegionsTestSupport.h"

namespace {

using orv::test::BlobChannel;
using orv::test::MaxDifference;
using orv::test::SmoothChannel;
using orv::test::TestChannel;

// Builds expected results: 255 inside the rectangle, 0 elsewhere. x1 and y1 are exclusive, and the
// rectangle must lie inside the channel because at() doesn't check.
TestChannel Filled(int w, int h, int x0, int y0, int x1, int y1) {
    TestChannel c(w, h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) c.at(x, y) = 255;
    return c;
}

TEST(SelectionChannel, NamedCases) {
    {  // Feather with radii 0 changes nothing; a full channel stays full (the edges extend the curve).
        TestChannel c = BlobChannel(20, 15, 3);
        // The operations work in place, so the input has to be saved before the call.
        const auto before = c.px;
        img::PixelRegion r = c.Region();
        ASSERT_TRUE(img::FeatherPixelRegion(r, 0, 0));
        EXPECT_EQ(before, c.px);
        TestChannel full(20, 15, 255);
        img::PixelRegion f = full.Region();
        ASSERT_TRUE(img::FeatherPixelRegion(f, 6, 4));
        EXPECT_EQ(std::vector<uint8_t>(full.px.size(), 255), full.px);
    }
    {  // Grow 1 x 1 turns one pixel into a 3 x 3 block.
        TestChannel c(7, 7);
        c.at(3, 3) = 255;
        img::PixelRegion r = c.Region();
        ASSERT_TRUE(img::GrowPixelRegion(r, 1, 1));
        // Columns and rows 2 to 4, corners included, so radius 1 gives a full square and not a
        // cross.
        EXPECT_EQ(Filled(7, 7, 2, 2, 5, 5).px, c.px);
    }
    {  // Shrink 1 x 1 clears the outer ring without the edge lock and keeps all with it.
        TestChannel open(6, 5, 255), locked(6, 5, 255);
        img::PixelRegion o = open.Region(), l = locked.Region();
        ASSERT_TRUE(img::ShrinkPixelRegion(o, 1, 1, false));
        ASSERT_TRUE(img::ShrinkPixelRegion(l, 1, 1, true));
        // Without the lock the area outside counts as unselected and the outer pixels go: 4 x 3 of
        // the 6 x 5 pixels stay.
        EXPECT_EQ(Filled(6, 5, 1, 1, 5, 4).px, open.px);
        EXPECT_EQ(std::vector<uint8_t>(30, 255), locked.px);
    }
    {  // Border 0 clears; 1 x 1 leaves the inner outline of a rectangle.
        TestChannel c = Filled(10, 8, 2, 2, 7, 6);
        img::PixelRegion r = c.Region();
        ASSERT_TRUE(img::BorderPixelRegion(r, 1, 1));
        // The rectangle covers 5 x 4 pixels. Clearing its inner 3 x 2 leaves the 14 pixels of the
        // outline.
        TestChannel outline = Filled(10, 8, 2, 2, 7, 6);
        for (int y = 3; y < 5; ++y)
            for (int x = 3; x < 6; ++x) outline.at(x, y) = 0;
        EXPECT_EQ(outline.px, c.px);
        // One radius of 0 is enough to clear the channel, although the other is 3.
        ASSERT_TRUE(img::BorderPixelRegion(r, 0, 3));
        EXPECT_EQ(std::vector<uint8_t>(80, 0), c.px);
    }
    {  // The distance map: 255/256 everywhere for an empty channel, 1 + 255/256 at the corner of a
       // full one.
        TestChannel empty(5, 4), full(5, 4, 255);
        // Starts at -1, which is no distance, so an element the call fails to write is noticed.
        std::vector<float> map(20, -1);
        img::PixelRegion out;
        // The floats are presented as pixels of four bytes, so the map needs one element per
        // pixel: 5 * 4 = 20.
        img::InitBufferRegion(out, reinterpret_cast<uint8_t*>(map.data()), nullptr, 5, 4, 4);
        img::PixelRegion e = empty.Region(), f = full.Region();
        EXPECT_FLOAT_EQ(0.99609375f, img::DistanceMapPixelRegion(e, out));
        for (float v : map) EXPECT_FLOAT_EQ(0.99609375f, v);
        img::DistanceMapPixelRegion(f, out);
        // Element 19 is the last pixel, column 4 of row 3. Its value is 1 + 255/256, and element 0
        // in the opposite corner gets exactly 1.
        EXPECT_FLOAT_EQ(1.99609375f, map[19]);
        EXPECT_FLOAT_EQ(1.0f, map[0]) << "the outside before the first row and column counts as unselected";
    }
}

TEST(SelectionChannel, BadRadiiAndRegions) {
    TestChannel c = BlobChannel(12, 9, 5);
    const auto before = c.px;
    img::PixelRegion r = c.Region();
    // Negative radii do nothing.
    EXPECT_TRUE(img::GrowPixelRegion(r, -1, 3));
    // One negative radius suffices, whatever the other is. These calls return true, and since they
    // all work on the same channel, the single comparison after them covers all four.
    EXPECT_TRUE(img::ShrinkPixelRegion(r, 2, -1, true));
    EXPECT_TRUE(img::BorderPixelRegion(r, -1, -1));
    EXPECT_TRUE(img::FeatherPixelRegion(r, -1, -1));
    EXPECT_EQ(before, c.px);
    // Radii far beyond the region: bounded work, and the whole channel takes its extreme.
    ASSERT_TRUE(img::GrowPixelRegion(r, 32767, 32767));
    EXPECT_EQ(std::vector<uint8_t>(c.px.size(), 255), c.px);
    // r still points into c.px, so the restored contents must have the same length; a longer
    // vector could move the buffer.
    c.px = before;
    // The edge lock is on, so the zeros expected here must spread from unselected pixels of the
    // channel itself and not from outside it.
    ASSERT_TRUE(img::ShrinkPixelRegion(r, 32767, 32767, true));
    EXPECT_EQ(std::vector<uint8_t>(c.px.size(), 0), c.px);
    c.px = before;
    EXPECT_TRUE(img::BorderPixelRegion(r, 32767, 32767));
    EXPECT_TRUE(img::FeatherPixelRegion(r, 32767, 32767));
    // A radius of 32767 on an empty region, and a 1 x 1 region.
    TestChannel one(1, 1, 200);
    uint8_t spare = 0;
    img::PixelRegion n, o = one.Region();
    // A region without pixels, yet with a valid pointer and a depth of one byte. Growing it is a
    // success with nothing to do.
    img::InitBufferRegion(n, &spare, nullptr, 0, 0, 1);
    EXPECT_TRUE(img::GrowPixelRegion(n, 32767, 32767));
    EXPECT_TRUE(img::BorderPixelRegion(o, 5, 5));
    EXPECT_EQ(0, one.px[0]) << "a lone pixel has no edge inside the region";
    // The border call has just cleared the pixel, so the value is set again before growing.
    one.px[0] = 200;
    ASSERT_TRUE(img::GrowPixelRegion(o, 3, 3));
    // Growing takes the largest value in reach and doesn't raise grey to 255, so a lone 200 stays
    // 200.
    EXPECT_EQ(200, one.px[0]);
    // Pixels of more than one byte are not a selection channel.
    std::vector<uint8_t> rgb(12 * 3);
    img::PixelRegion wide;
    img::InitBufferRegion(wide, rgb.data(), nullptr, 12, 1, 3);
    EXPECT_FALSE(img::GrowPixelRegion(wide, 1, 1));
}

// Grow and shrink against scipy's grey dilation and erosion with the same elliptical footprint.
TEST(SelectionChannel, GrowAndShrinkMatchScipy) {
    // Pairs a finished result with the index of its scipy job, because the references exist only
    // after the whole batch has run.
    struct Job {
        std::string what;
        std::vector<uint8_t> mine;
        size_t reference;
    };
    std::vector<Job> jobs;
    orv::test::ScipyBatch scipy;
    // Equal and unequal radii both occur. With radius 40 the footprint is 81 pixels wide, more
    // than the 57 of the channel.
    const std::pair<int, int> radii[] = {{1, 1}, {2, 5}, {6, 3}, {10, 10}, {40, 2}};
    for (const auto& [rx, ry] : radii)
        for (unsigned seed : {1u, 2u}) {
            const std::string sx = std::to_string(rx), sy = std::to_string(ry);
            TestChannel base = BlobChannel(57, 43, seed);
            // Grown in a copy, so scipy is handed the untouched base.
            TestChannel grown = base;
            img::PixelRegion g = grown.Region();
            ASSERT_TRUE(img::GrowPixelRegion(g, rx, ry));
            jobs.push_back({"grow " + sx + "x" + sy, grown.px, scipy.Add("dilate", 57, 43, base.px, {sx, sy})});
            for (int lock : {0, 1}) {
                TestChannel shrunk = base;
                // Blobs cover little of the channel; inverted, large areas are selected and reach
                // the edges, where the lock makes a difference.
                for (auto& v : shrunk.px) v = uint8_t(255 - v);  // mostly selected
                // Saved before the shrink overwrites the channel, because scipy must start from
                // the same pixels.
                const auto input = shrunk.px;
                img::PixelRegion s = shrunk.Region();
                ASSERT_TRUE(img::ShrinkPixelRegion(s, rx, ry, lock != 0));
                jobs.push_back({"shrink " + sx + "x" + sy + " lock " + std::to_string(lock), shrunk.px,
                                scipy.Add("erode", 57, 43, input, {sx, sy, std::to_string(lock)})});
            }
        }
    ASSERT_TRUE(scipy.Run());
    // Compared byte for byte with no tolerance, since dilation and erosion only pick existing
    // values and never round.
    for (const Job& j : jobs) EXPECT_EQ(scipy.Result(j.reference), j.mine) << j.what;
}

// The feather is a Gaussian whose curve falls to 1/255 at the radius, in integers: within 3 of
// scipy's Gaussian filter truncated at the same length.
TEST(SelectionChannel, FeatherMatchesGaussianFilter) {
    orv::test::ScipyBatch scipy;
    std::vector<std::vector<uint8_t>> mine;
    const double radii[] = {3.0, 8.0, 17.0};
    for (double radius : radii) {
        TestChannel c = BlobChannel(64, 48, 7);
        const auto input = c.px;
        img::PixelRegion r = c.Region();
        ASSERT_TRUE(img::FeatherPixelRegion(r, radius, radius));
        // Solves exp(-radius^2 / (2 sigma^2)) = 1/255 for sigma. The logarithm is negative, hence
        // the minus sign. Radius 8 gives sqrt(64 / 11.08), about 2.40.
        const double sigma = std::sqrt(-(radius * radius) / (2 * std::log(1.0 / 255)));
        int length = 0;
        // Called only for the length it stores in its second argument; the curve it returns isn't
        // used. Scipy then cuts its own curve at that length.
        img::MakeGaussianCurve(sigma, length);
        // The returned index is dropped: one job is added per radius, so job i, mine[i] and
        // radii[i] belong together. Adding another job in this loop would break that.
        scipy.Add("gaussian", 64, 48, input, {std::to_string(sigma), std::to_string(length)});
        mine.push_back(c.px);
    }
    ASSERT_TRUE(scipy.Run());
    for (size_t i = 0; i < mine.size(); ++i)
        EXPECT_LE(MaxDifference(scipy.Result(i), mine[i]), 3) << "radius " << radii[i];
}

TEST(RegionConvolution, NamedCases) {
    // Weights run row by row, so element 4 is the centre of a 3 x 3 kernel.
    const std::vector<int32_t> identity = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    const std::vector<int32_t> edges = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    TestChannel src = BlobChannel(9, 7, 2), dst(9, 7);
    img::PixelRegion s = src.Region(), d = dst.Region();
    ASSERT_TRUE(img::ConvolvePixelRegion(s, d, identity, 3, 1, img::ConvolveMode::Normal));
    EXPECT_EQ(src.px, dst.px) << "the identity kernel copies";
    TestChannel flat(5, 5, 77), out(5, 5);
    img::PixelRegion f = flat.Region(), o = out.Region();
    ASSERT_TRUE(img::ConvolvePixelRegion(f, o, edges, 3, 1, img::ConvolveMode::Offset));
    // The weights sum to 8 - 8 = 0, so a flat 77 gives 0 before the offset and 128 after it.
    EXPECT_EQ(128, out.at(2, 2)) << "a zero-sum kernel offsets a uniform region to 128";
    // A result of -40: 0 in normal mode, 40 in absolute mode.
    TestChannel dot(3, 3, 0);
    dot.at(1, 1) = 40;
    const std::vector<int32_t> negate = {0, 0, 0, 0, -1, 0, 0, 0, 0};
    img::PixelRegion dr = dot.Region();
    TestChannel res(3, 3);
    img::PixelRegion rr = res.Region();
    ASSERT_TRUE(img::ConvolvePixelRegion(dr, rr, negate, 3, 1, img::ConvolveMode::Normal));
    EXPECT_EQ(0, res.at(1, 1));
    ASSERT_TRUE(img::ConvolvePixelRegion(dr, rr, negate, 3, 1, img::ConvolveMode::Absolute));
    EXPECT_EQ(40, res.at(1, 1));
    // A 1-pixel-wide region and a 5 x 5 kernel: left as it is.
    TestChannel thin(1, 9, 5), thinOut(1, 9, 9);
    img::PixelRegion ts = thin.Region(), to = thinOut.Region();
    ASSERT_TRUE(img::ConvolvePixelRegion(ts, to, std::vector<int32_t>(25, 1), 5, 1, img::ConvolveMode::Normal));
    EXPECT_EQ(std::vector<uint8_t>(9, 9), thinOut.px);
}

TEST(RegionConvolution, BadKernels) {
    // The destination is filled with 3, and its comparison further down covers the three refused
    // calls as well as the oversized kernel.
    TestChannel src = BlobChannel(10, 10, 4), dst(10, 10, 3);
    img::PixelRegion s = src.Region(), d = dst.Region();
    EXPECT_FALSE(img::ConvolvePixelRegion(s, d, std::vector<int32_t>(9, 1), 3, 0, img::ConvolveMode::Normal))
        << "divisor 0";
    // A size of 3 needs 9 weights and gets 8.
    EXPECT_FALSE(img::ConvolvePixelRegion(s, d, std::vector<int32_t>(8, 1), 3, 1, img::ConvolveMode::Normal))
        << "kernel shorter than 3 x 3";
    EXPECT_FALSE(img::ConvolvePixelRegion(s, d, {}, 0, 1, img::ConvolveMode::Normal)) << "size 0";
    // 99 x 99 on 10 x 10: nothing happens.
    EXPECT_TRUE(img::ConvolvePixelRegion(s, d, std::vector<int32_t>(99 * 99, 1), 99, 1, img::ConvolveMode::Normal));
    EXPECT_EQ(std::vector<uint8_t>(100, 3), dst.px);
    // Weights near 2^31 sum in 64 bits: 255 x 9 x (2^31 - 1) / (2^31 - 1) is 2295, clamped to 255.
    const std::vector<int32_t> huge(9, INT32_MAX);
    TestChannel full(4, 4, 255), out(4, 4);
    img::PixelRegion fs = full.Region(), fo = out.Region();
    ASSERT_TRUE(img::ConvolvePixelRegion(fs, fo, huge, 3, INT32_MAX, img::ConvolveMode::Normal));
    EXPECT_EQ(255, out.at(1, 1));
    // The two products nearly cancel: 255 * (2^31 - 1) - 255 * 2^31 = -255. Divided by 2^24 toward
    // zero this is 0, so the result is 128; rounding down would give 127.
    const std::vector<int32_t> mixed = {INT32_MAX, INT32_MIN, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(img::ConvolvePixelRegion(fs, fo, mixed, 3, 1 << 24, img::ConvolveMode::Offset));
    EXPECT_EQ(128 + (255LL * INT32_MAX + 255LL * INT32_MIN) / (1 << 24), out.at(1, 1));
    // Pixels of five bytes are refused.
    std::vector<uint8_t> five(5 * 16);
    // The buffer really holds 4 * 4 * 5 = 80 bytes, so the depth is the only reason for the
    // refusal.
    img::PixelRegion wide;
    img::InitBufferRegion(wide, five.data(), nullptr, 4, 4, 5);
    EXPECT_FALSE(img::ConvolvePixelRegion(wide, wide, std::vector<int32_t>(9, 1), 3, 1, img::ConvolveMode::Normal));
}

// Colour pixels against scipy's correlation divided toward zero, margins copied.
TEST(RegionConvolution, MatchesScipyCorrelate) {
    // Unequal sides, so that swapping width and height can't go unnoticed.
    const int w = 31, h = 23;
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    TestChannel a = SmoothChannel(w, h, 1), b = BlobChannel(w, h, 9), c = SmoothChannel(w, h, 4);
    for (size_t i = 0; i < a.px.size(); ++i)
        pixels[3 * i] = a.px[i], pixels[3 * i + 1] = b.px[i], pixels[3 * i + 2] = c.px[i];
    // mode is a plain number because it goes two ways: cast to ConvolveMode for the call and
    // written as text for the script. Both must number the modes alike.
    struct Row {
        int size, divisor, mode;
        std::vector<int32_t> kernel;
    };
    // Covers odd and even sizes, a negative divisor and sums beyond a byte: the 5 x 5 weights add
    // up to 63, so with divisor 7 a flat 30 gives 270.
    const Row rows[] = {
        {3, 1, 0, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
        {3, -3, 1, {1, 2, 1, 0, 0, 0, -1, -2, -1}},
        {2, 2, 2, {1, -1, 3, -2}},
        {5, 7, 0, {1, 2, 3, 2, 1, 2, 4, 6, 4, 2, 3, 6, -9, 6, 3, 2, 4, 6, 4, 2, 1, 2, 3, 2, 1}},
        {1, 3, 2, {-5}},
    };
    orv::test::ScipyBatch scipy;
    std::vector<std::vector<uint8_t>> mine;
    for (const Row& r : rows) {
        // src is a fresh copy for each kernel, and scipy is given pixels itself. dst starts at 0,
        // so the copied margins have to be written by the call.
        std::vector<uint8_t> src = pixels, dst(pixels.size(), 0);
        img::PixelRegion s, d;
        img::InitBufferRegion(s, src.data(), nullptr, w, h, 3);
        img::InitBufferRegion(d, dst.data(), nullptr, w, h, 3);
        ASSERT_TRUE(img::ConvolvePixelRegion(s, d, r.kernel, r.size, r.divisor, img::ConvolveMode(r.mode)));
        std::vector<std::string> args = {"3", std::to_string(r.size), std::to_string(r.divisor),
                                         std::to_string(r.mode)};
        // The weights go last because their number varies with the kernel size, from 1 to 25.
        for (int32_t k : r.kernel) args.push_back(std::to_string(k));
        scipy.Add("correlate", w, h, pixels, args);
        mine.push_back(dst);
    }
    ASSERT_TRUE(scipy.Run());
    // Jobs were added in the order of rows, so i names the same kernel in both lists. Both sides
    // divide toward zero, which allows an exact comparison.
    for (size_t i = 0; i < mine.size(); ++i) EXPECT_EQ(scipy.Result(i), mine[i]) << "kernel " << i;
}

}  // namespace
