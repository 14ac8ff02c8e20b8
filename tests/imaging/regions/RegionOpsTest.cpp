// Region compositing: the named cases of each operation and the row rules under them.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/RegionOps.h"
#include "tests/imaging/regions/RegionsTestSupport.h"

namespace {

using orv::test::TestChannel;

// A w x h buffer of `bytes` bytes a pixel with a mask of its own.
struct MaskedBuffer {
    int w, h, bytes;
    std::vector<uint8_t> px, mask;
    // Pixels start at zero and the mask at 255, fully opaque, so a test sets only what it needs.
    // The sizes leave no padding between rows.
    MaskedBuffer(int width, int height, int n)
        : w(width), h(height), bytes(n), px(size_t(width) * height * n), mask(size_t(width) * height, 255) {}
    // The region points into px and mask without owning them. The buffer must outlive it, and the
    // vectors may be changed in place but not resized while it is in use. Without the mask the
    // region gets a null mask pointer.
    img::PixelRegion Region(bool withMask = true) {
        img::PixelRegion r;
        img::InitBufferRegion(r, px.data(), withMask ? mask.data() : nullptr, w, h, bytes);
        return r;
    }
};

TEST(RegionCompositing, PremultiplyThenUnpremultiply) {
    // Pixel (bytes, mask) -> after premultiply -> after unpremultiply.
    struct Row {
        const char* name;
        std::array<uint8_t, 3> in;
        uint8_t mask;
        std::array<uint8_t, 3> premultiplied, back;
    };
    // Both directions round to the nearest value. With mask 128, 201 x 128 / 255 = 100.9 gives
    // 101, and 101 x 255 / 128 = 201.2 gives 201 again. With mask 64, 7 and 9 both become 2 (1.76
    // and 2.26), and 2 x 255 / 64 = 7.97 brings both back as 8.
    const Row rows[] = {
        {"opaque pixel unchanged", {10, 128, 255}, 255, {10, 128, 255}, {10, 128, 255}},
        {"transparent pixel black", {10, 128, 255}, 0, {0, 0, 0}, {0, 0, 0}},
        {"half mask halves, then rounds back", {100, 201, 255}, 128, {50, 101, 128}, {100, 201, 255}},
        {"quarter mask loses precision", {7, 9, 255}, 64, {2, 2, 64}, {8, 8, 255}},
    };
    for (const Row& row : rows) {
        MaskedBuffer b(1, 1, 3);
        std::copy(row.in.begin(), row.in.end(), b.px.begin());
        b.mask[0] = row.mask;
        img::PixelRegion r = b.Region();
        ASSERT_TRUE(img::PremultiplyPixelRegion(r)) << row.name;
        EXPECT_EQ(std::vector<uint8_t>(row.premultiplied.begin(), row.premultiplied.end()), b.px) << row.name;
        ASSERT_TRUE(img::UnpremultiplyPixelRegion(r)) << row.name;
        EXPECT_EQ(std::vector<uint8_t>(row.back.begin(), row.back.end()), b.px) << row.name;
        // Neither step may touch the mask: the second divides by the same values the first
        // multiplied by.
        EXPECT_EQ(row.mask, b.mask[0]) << row.name;
    }
    MaskedBuffer none(2, 2, 3);
    img::PixelRegion unmasked = none.Region(false);
    EXPECT_FALSE(img::PremultiplyPixelRegion(unmasked)) << "a region without a mask has nothing to multiply by";
}

TEST(RegionCompositing, ShadeBlendsTowardsTheColour) {
    const uint8_t colour[3] = {200, 0, 255};
    struct Row {
        const char* name;
        int blend;
        std::array<uint8_t, 3> expected;
    };
    // The weights are 255 - blend for the source and blend for the colour. At 128 the middle byte
    // is 100 x 127 / 255 = 49.8 and must come out as 49, which rounding would make 50.
    const Row rows[] = {
        {"blend 0 copies the source", 0, {10, 100, 250}},
        {"blend 255 writes the colour", 255, {200, 0, 255}},
        {"blend 128 truncates", 128, {(10 * 127 + 128 * 200) / 255, (100 * 127) / 255, (250 * 127 + 128 * 255) / 255}},
    };
    for (const Row& row : rows) {
        MaskedBuffer src(1, 1, 3), dst(1, 1, 3);
        src.px = {10, 100, 250};
        // 77 differs from the 255 the destination's mask starts with, so the check below fails if
        // the mask is not carried over.
        src.mask[0] = 77;
        img::PixelRegion s = src.Region(), d = dst.Region();
        ASSERT_TRUE(img::ShadePixelRegion(s, d, colour, row.blend)) << row.name;
        EXPECT_EQ(std::vector<uint8_t>(row.expected.begin(), row.expected.end()), dst.px) << row.name;
        EXPECT_EQ(77, dst.mask[0]) << row.name << ": the mask is the source's";
    }
    MaskedBuffer src(1, 1, 3), dst(1, 1, 3);
    img::PixelRegion s = src.Region(), d = dst.Region();
    // 255 is the largest blend accepted; one more is refused through the return value.
    EXPECT_FALSE(img::ShadePixelRegion(s, d, colour, 256));
}

TEST(RegionCompositing, InitialIndexedAlphaThresholdsTheAlpha) {
    // Type 3, opacity 255, no mask region: opaque exactly where the source alpha is 128 or more.
    MaskedBuffer src(6, 1, 1);
    src.px = {0, 1, 1, 0, 1, 0};
    // 127 and 128 stand on either side of the threshold, so an error of one in the comparison
    // shows.
    src.mask = {0, 127, 128, 129, 255, 64};
    MaskedBuffer dst(6, 1, 3);
    // A stale value that is neither 0 nor 255 shows any mask byte the operation fails to write.
    std::fill(dst.mask.begin(), dst.mask.end(), 9);
    // Three bytes an entry: index 0 is red, index 1 is blue.
    const std::vector<uint8_t> map = {255, 0, 0, 0, 0, 255};  // red, blue
    img::PixelRegion s = src.Region(), d = dst.Region();
    ASSERT_TRUE(img::InitialPixelRegion(s, d, nullptr, 255, 0, img::kAllActive, img::kRegionIndexedAlpha, map));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255, 255, 0}), dst.mask) << "thresholds at 128";
    // Pixel 0 has index 0, red, stored blue first as 0, 0, 255; pixel 1 has index 1, blue, stored
    // as 255, 0, 0. Both have alpha below 128, so the colour is written even where the mask
    // becomes 0.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255, 0, 0}), std::vector<uint8_t>(dst.px.begin(), dst.px.begin() + 6))
        << "the map's red-green-blue in DIB order";
}

TEST(RegionCompositing, InitialIntensityTakesOpacityAndAffectedBytes) {
    MaskedBuffer src(2, 1, 3), dst(2, 1, 3);
    src.px = {10, 20, 30, 40, 50, 60};
    TestChannel selection(2, 1);
    selection.px = {255, 100};
    img::PixelRegion s = src.Region(false), d = dst.Region(), m = selection.Region();
    // The four flags follow the byte order of the pixel with alpha last, so {1, 0, 1, 1} leaves
    // out green only.
    ASSERT_TRUE(img::InitialPixelRegion(s, d, &m, 200, 0, {1, 0, 1, 1}, img::kRegionIntensity, {}));
    EXPECT_EQ((std::vector<uint8_t>{10, 0, 30, 40, 0, 60}), dst.px) << "the unaffected green is cleared";
    // The first pixel is fully selected and keeps 200; the second gives 200 x 100 / 255 = 78.4, so
    // 78.
    EXPECT_EQ((std::vector<uint8_t>{200, 78}), dst.mask) << "opacity times the mask";
    ASSERT_TRUE(img::InitialPixelRegion(s, d, nullptr, 200, 0, {1, 1, 1, 0}, img::kRegionIntensity, {}));
    EXPECT_EQ((std::vector<uint8_t>{0, 0}), dst.mask) << "alpha not affected";

    // Dissolve scatters: about half of a 50 % layer is opaque, the rest clear, nothing between.
    MaskedBuffer wide(64, 64, 3), out(64, 64, 3);
    std::fill(wide.px.begin(), wide.px.end(), 90);
    img::PixelRegion ws = wide.Region(false), wd = out.Region();
    // Opacity 128 of 255 is 0.502, so about half of the 4096 pixels should be opaque.
    ASSERT_TRUE(
        img::InitialPixelRegion(ws, wd, nullptr, 128, img::kModeDissolve, img::kAllActive, img::kRegionIntensity, {}));
    const auto opaque = std::count(out.mask.begin(), out.mask.end(), uint8_t(255));
    const auto clear = std::count(out.mask.begin(), out.mask.end(), uint8_t(0));
    // The two counts add up to the whole mask only if no value lies between 0 and 255.
    EXPECT_EQ(size_t(opaque + clear), out.mask.size());
    // The scatter need not hit half exactly; 0.05 allows about 205 pixels either way.
    EXPECT_NEAR(double(opaque) / out.mask.size(), 0.5, 0.05);
}

TEST(RegionCompositing, ExtractMaskAndCutOut) {
    MaskedBuffer src(3, 1, 3);
    src.px = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    src.mask = {0, 128, 255};
    TestChannel out(3, 1, 7);
    img::PixelRegion s = src.Region(), o = out.Region();
    ASSERT_TRUE(img::ExtractMaskRegion(s, nullptr, o));
    EXPECT_EQ(src.mask, out.px) << "without a channel the mask is copied";
    TestChannel channel(3, 1);
    channel.px = {255, 255, 128};
    img::PixelRegion c = channel.Region();
    ASSERT_TRUE(img::ExtractMaskRegion(s, &c, o));
    // Mask times channel over 255: 0 stays 0, 128 x 255 / 255 = 128, and 255 x 128 / 255 = 128.
    EXPECT_EQ((std::vector<uint8_t>{0, 128, 128}), out.px);

    // Cut with alpha: the selection moves from the source's alpha into the destination's.
    TestChannel selection(3, 1);
    selection.px = {255, 255, 0};
    MaskedBuffer dst(3, 1, 3);
    img::PixelRegion d = dst.Region(), sel = selection.Region();
    // The last two arguments ask for alpha and for the cut, in that order. The background may be
    // empty here because the cut clears the source's alpha and leaves its colour bytes alone.
    ASSERT_TRUE(img::ExtractFromPixelRegion(s, d, &sel, {}, {}, img::kRegionChannel, true, true));
    EXPECT_EQ(src.px, dst.px);
    EXPECT_EQ((std::vector<uint8_t>{0, 128, 0}), dst.mask);
    // What the destination gained the source lost: 0, 128, 0 and 0, 0, 255 add up to the original
    // 0, 128, 255.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255}), src.mask);

    // Cut without alpha: selected pixels take the background.
    MaskedBuffer plain(2, 1, 3), taken(2, 1, 3);
    plain.px = {10, 20, 30, 40, 50, 60};
    TestChannel half(2, 1);
    half.px = {255, 0};
    const uint8_t background[3] = {255, 255, 255};
    // The source has no mask here, so a cut cannot make its pixels transparent and has to paint
    // them with the background instead.
    img::PixelRegion p = plain.Region(false), t = taken.Region(), hs = half.Region();
    ASSERT_TRUE(img::ExtractFromPixelRegion(p, t, &hs, {}, background, img::kRegionChannel, false, true));
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 40, 50, 60}), plain.px);
    // With no source alpha to multiply by, the destination's mask is the selection itself.
    EXPECT_EQ((std::vector<uint8_t>{255, 0}), taken.mask);
    EXPECT_FALSE(img::ExtractFromPixelRegion(p, t, &hs, {}, background, img::kRegionChannel, true, false))
        << "alpha asked of a source without one";
}

TEST(RegionCompositing, FlattenAndOpaqueCopy) {
    MaskedBuffer src(2, 1, 3), dst(2, 1, 3);
    src.px = {100, 100, 100, 0, 0, 0};
    src.mask = {255, 0};
    const uint8_t white[3] = {255, 255, 255};
    img::PixelRegion s = src.Region(), d = dst.Region();
    ASSERT_TRUE(img::FlattenPixelRegion(s, d, white));
    // The opaque pixel keeps its grey, and the fully transparent one shows only the white behind
    // it.
    EXPECT_EQ((std::vector<uint8_t>{100, 100, 100, 255, 255, 255}), dst.px);
    // Filling in place keeps the pointer held by d valid, and 3 makes any mask byte left unwritten
    // visible.
    std::fill(dst.mask.begin(), dst.mask.end(), 3);
    ASSERT_TRUE(img::CopyPixelRegionOpaque(s, d));
    EXPECT_EQ(src.px, dst.px);
    // The second source pixel has mask 0 and still arrives opaque: this copy ignores the source's
    // mask.
    EXPECT_EQ((std::vector<uint8_t>{255, 255}), dst.mask);
}

TEST(RegionCompositing, ReplaceMixesByAlphaUnderTheMask) {
    struct Row {
        const char* name;
        uint8_t s1, a1, s2, a2, mask, opacity;
        uint8_t expected, expectedAlpha;
    };
    // w = mask x opacity / 65536, a = a1 + w (a2 - a1), v = (s1 a1 + w (s2 a2 - s1 a1)) / a.
    const Row rows[] = {
        {"mask 0 keeps the first", 10, 255, 200, 255, 0, 255, 10, 255},
        {"full mask and opacity nearly replace", 10, 255, 200, 255, 255, 255, 199, 255},
        {"half into a transparent first", 10, 0, 200, 255, 255, 128, 200, 127},
        {"both transparent mix the bytes", 0, 0, 200, 0, 255, 128, 100, 0},
    };
    for (const Row& r : rows) {
        MaskedBuffer a(1, 1, 1), b(1, 1, 1), d(1, 1, 1);
        a.px = {r.s1}, a.mask = {r.a1}, b.px = {r.s2}, b.mask = {r.a2};
        TestChannel m(1, 1, r.mask);
        img::PixelRegion ra = a.Region(), rb = b.Region(), rd = d.Region(), rm = m.Region();
        // For the second row w = 255 x 255 / 65536 = 0.992, so v = 10 + 0.992 x 190 = 198.5,
        // giving 199: dividing by 65536 keeps full strength just short of a replacement. For the
        // third w = 0.498 and a = 127, and the transparent first adds no colour, so v stays 200.
        // In the last a is 0 and cannot divide, so the bytes are mixed directly: 0.498 x 200 =
        // 99.6, giving 100.
        ASSERT_TRUE(img::ReplacePixelRegions(ra, rb, rd, rm, r.opacity, img::kAllActive)) << r.name;
        EXPECT_EQ(r.expected, d.px[0]) << r.name;
        EXPECT_EQ(r.expectedAlpha, d.mask[0]) << r.name;
    }
    MaskedBuffer one(1, 1, 1), three(1, 1, 3), d(1, 1, 1);
    // A marker value, set before the region is taken, that shows whether the destination was
    // written.
    d.px = {42};
    TestChannel m(1, 1, 255);
    img::PixelRegion r1 = one.Region(), r3 = three.Region(), rd = d.Region(), rm = m.Region();
    // Mismatched depths still return true, so a caller cannot tell from the result that nothing
    // was done.
    ASSERT_TRUE(img::ReplacePixelRegions(r1, r3, rd, rm, 255, img::kAllActive));
    EXPECT_EQ(42, d.px[0]) << "sources of different depths change nothing";
}

TEST(RegionCompositing, OverImagesWalksBottomUpRows) {
    // The same operation over an image (bottom-up DIB with a mask plane) and over own buffers.
    img::CDibImage image;
    // Five pixels of 24 bits take 15 bytes and a DIB row is padded to 16, so the walk must step by
    // the row's stride and not by its width.
    ASSERT_TRUE(image.Create(5, 4, 24));
    image.CreateMask(0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            uint8_t* p = image.GetPixelAddress(x, y);
            p[0] = uint8_t(10 * x), p[1] = uint8_t(20 * y), p[2] = uint8_t(x + y);
            // Each mask value names its own place, at most 60 x 3 + 4 = 184, so a wrong row or
            // column is visible in the result.
            image.SetMaskValue(x, y, uint8_t(60 * y + x));
        }
    img::PixelRegion r;
    img::InitPixelRegion(r, &image, 1, 1, 3, 2, true);
    TestChannel out(3, 2);
    img::PixelRegion o = out.Region();
    ASSERT_TRUE(img::ExtractMaskRegion(r, nullptr, o));
    // Columns 1 to 3 of rows 1 and 2, counted from the top. Walking the rows in storage order
    // would put 121 first.
    EXPECT_EQ((std::vector<uint8_t>{61, 62, 63, 121, 122, 123}), out.px);
}

TEST(RegionCompositing, EmptyRegionsAndRegionsOntoThemselves) {
    // An empty region's rows have no address: nothing is copied, filled or expanded, and
    // nothing is handed to the block copies. A region copied or extracted onto itself stays as
    // it was (the two ranges are the same memory).
    MaskedBuffer picture(3, 2, 3), grey(3, 2, 1);
    // Multiples of 7 and 11 stay below 256 here, so every byte of a buffer is different and a
    // shifted copy would show.
    for (size_t i = 0; i < picture.px.size(); ++i) picture.px[i] = uint8_t(i * 7);
    for (size_t i = 0; i < grey.px.size(); ++i) grey.px[i] = uint8_t(i * 11);
    const std::vector<uint8_t> pictureBefore = picture.px, greyBefore = grey.px;
    img::PixelRegion empty;
    // No width but two rows and a real pixel pointer; the grey region below has neither width nor
    // height.
    img::InitBufferRegion(empty, picture.px.data(), nullptr, 0, 2, 3);
    img::PixelRegion emptyGrey;
    img::InitBufferRegion(emptyGrey, grey.px.data(), nullptr, 0, 0, 1);
    img::PixelRegion whole = picture.Region(false), wholeGrey = grey.Region(false);
    const uint8_t colour[4] = {1, 2, 3, 4};
    struct Row {
        const char* name;
        std::function<bool()> run;
    };
    // The calls share the regions and buffers captured by reference and run in this order. None
    // may change a byte, so one snapshot serves for all of them.
    const Row rows[] = {
        {"fill an empty region", [&] { return img::FillPixelRegion(empty, colour); }},
        {"copy an empty region", [&] { return img::CopyPixelRegion(empty, whole); }},
        {"copy an empty region opaque", [&] { return img::CopyPixelRegionOpaque(empty, whole); }},
        {"expand an empty grey region", [&] { return img::ExpandGrayPixelRegion(emptyGrey, wholeGrey); }},
        {"expand a grey region onto itself", [&] { return img::ExpandGrayPixelRegion(wholeGrey, wholeGrey); }},
        {"copy a region onto itself opaque", [&] { return img::CopyPixelRegionOpaque(whole, whole); }},
        {"extract a region onto itself",
         [&] { return img::ExtractFromPixelRegion(whole, whole, nullptr, {}, {}, img::kRegionChannel, false, false); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Having nothing to do counts as success, not as a refusal.
        EXPECT_TRUE(row.run());
        EXPECT_EQ(picture.px, pictureBefore);
        EXPECT_EQ(grey.px, greyBefore);
    }
}

}  // namespace
