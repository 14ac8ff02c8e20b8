// The printed picture's place on the page and its transparency flattened onto the paper.
#include <gtest/gtest.h>

#include "imaging/DibImage.h"
#include "photo/PrintLayout.h"

namespace {

// The smaller of the two scales wins and the leftover is halved. For 400 x 300 in 800 x 1000 the
// width allows 2 and the height 3.33, so the result is 800 x 600 at y = 20 + (1000 - 600) / 2 =
// 220.
TEST(PrintLayout, WholePictureCentredWithItsProportions) {
    struct Case {
        const char* name;
        int pw, ph, ax, ay, aw, ah;
        photo::PrintPlacement want;
    };
    // A side never shrinks to nothing: 5000 x 1 at width 100 would be 0.02 high, but stays 1, at y
    // = 99 / 2 = 49. An empty picture or area expects all zeros.
    const Case cases[] = {
        {"landscape on portrait: width-bound", 400, 300, 10, 20, 800, 1000, {10, 220, 800, 600}},
        {"portrait on landscape: height-bound", 300, 400, 0, 0, 1000, 800, {200, 0, 600, 800}},
        {"same proportions: fills the area", 50, 25, 5, 5, 200, 100, {5, 5, 200, 100}},
        {"small picture enlarged", 2, 1, 0, 0, 100, 100, {0, 25, 100, 50}},
        {"huge picture reduced", 6000, 4000, 0, 0, 300, 300, {0, 50, 300, 200}},
        {"one row keeps one pixel", 5000, 1, 0, 0, 100, 100, {0, 49, 100, 1}},
        {"one column keeps one pixel", 1, 5000, 0, 0, 100, 100, {49, 0, 1, 100}},
        {"odd leftover split, extra to the far side", 3, 1, 0, 0, 9, 4, {0, 0, 9, 3}},
        {"empty picture", 0, 10, 0, 0, 100, 100, {}},
        {"empty area", 10, 10, 0, 0, 0, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const photo::PrintPlacement p = photo::FitPictureOnPage(c.pw, c.ph, c.ax, c.ay, c.aw, c.ah);
        EXPECT_EQ(p.x, c.want.x);
        EXPECT_EQ(p.y, c.want.y);
        EXPECT_EQ(p.width, c.want.width);
        EXPECT_EQ(p.height, c.want.height);
    }
}

TEST(PrintLayout, TransparencyFlattensOntoTheColour) {
    img::CDibImage picture;
    ASSERT_TRUE(picture.Create(3, 1, 24));
    uint8_t rgb[9] = {200, 100, 0, 200, 100, 0, 200, 100, 0};
    const uint8_t before[9] = {200, 100, 0, 200, 100, 0, 200, 100, 0};
    // The colours come from rgb; the picture supplies only the mask.
    photo::FlattenOverColour(rgb, 3, 1, picture, 0xFFFFFF);  // no mask: unchanged
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 9), std::vector<uint8_t>(before, before + 9));
    // All pixels start opaque, so pixel 0 keeps its colour.
    picture.CreateMask(255);
    picture.SetMaskValue(1, 0, 0);
    picture.SetMaskValue(2, 0, 128);
    photo::FlattenOverColour(rgb, 3, 1, picture, 0xFFFFFF);
    // Mask 128 mixes by 128 parts to 127: (200 * 128 + 255 * 127) / 255 = 227.
    const uint8_t want[9] = {200, 100, 0, 255, 255, 255, 227, 177, 127};
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 9), std::vector<uint8_t>(want, want + 9));
}

}  // namespace
