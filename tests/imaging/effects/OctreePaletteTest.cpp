// The octree palette: named pictures, counts, depths, objects on two threads.
#include <gtest/gtest.h>

#include <thread>

#include "imaging/OctreePalette.h"
#include "tests/imaging/effects/EffectsTestSupport.h"

namespace octree_palette_test {

using img::OctreePalette;
using img::PaletteEntry;

std::vector<PaletteEntry> Build(img::CDibImage& image, int colours) {
    OctreePalette octree;
    if (!octree.Init(colours) || !octree.AddImage(image) || !octree.BuildPalette()) return {};
    return octree.GetPalette().Entries();
}

TEST(OctreePalette, NamedPictures) {
    // One colour: one entry of that colour.
    auto solid = orv::test::SolidPicture(7, 5, 12, 200, 77);
    EXPECT_EQ(Build(*solid, 256), (std::vector<PaletteEntry>{{12, 200, 77, 0}}));

    // Three black pixels and one white, one colour: their mean by count, (255 + 2) / 4.
    auto pair = orv::test::PictureFromRgb(4, 1, std::string(9, '\0') + std::string(3, '\xff'));
    EXPECT_EQ(Build(*pair, 1), (std::vector<PaletteEntry>{{64, 64, 64, 0}}));
    // Enough colours: both stay, black first (child 0 before child 7).
    EXPECT_EQ(Build(*pair, 2), (std::vector<PaletteEntry>{{0, 0, 0, 0}, {255, 255, 255, 0}}));

    // 127 and 128 lie in different halves at the first level: even a request of 2 keeps them.
    auto halves = orv::test::PictureFromRgb(2, 1, std::string("\x7f\x7f\x7f\x80\x80\x80", 6));
    EXPECT_EQ(Build(*halves, 2).size(), 2u);
}

TEST(OctreePalette, CountsAndDepths) {
    auto noise = orv::test::NoisePicture(64, 64, 9);
    // 0 reads as 256, above 256 is cut to 256; negative counts are refused.
    const auto full = Build(*noise, 256);
    EXPECT_GT(full.size(), 200u);
    EXPECT_LE(full.size(), 256u);
    EXPECT_EQ(Build(*noise, 0), full);
    EXPECT_EQ(Build(*noise, 257), full);
    EXPECT_EQ(Build(*noise, 1).size(), 1u);
    for (int n : {2, 16, 100}) EXPECT_LE(Build(*noise, n).size(), size_t(n)) << n;
    OctreePalette octree;
    EXPECT_FALSE(octree.Init(-5));
    // Depth: 256 colours 6 levels, 16 four, 2 two.
    for (auto [n, depth] : {std::pair{256, 6}, {16, 4}, {2, 2}, {1, 2}}) {
        ASSERT_TRUE(octree.Init(n));
        EXPECT_EQ(octree.Depth(), depth) << n;
    }
    // Only 24-bit pictures are classified.
    img::CDibImage grey;
    ASSERT_TRUE(grey.CreateGray(8, 8));
    EXPECT_FALSE(octree.AddImage(grey));
    // Without Init the first picture starts a tree of 256 colours; a second adds to it.
    OctreePalette implicit;
    auto red = orv::test::SolidPicture(3, 3, 255, 0, 0), blue = orv::test::SolidPicture(2, 2, 0, 0, 255);
    ASSERT_TRUE(implicit.AddImage(*red));
    ASSERT_TRUE(implicit.AddImage(*blue));
    ASSERT_TRUE(implicit.BuildPalette());
    EXPECT_EQ(implicit.GetPalette().GetEntryCount(), 2);
}

TEST(OctreePalette, PrunesPastTheLiveNodeLimitAndBuildsOnTwoThreads) {
    // 1024 x 1024 of noise overflows the live-node limit at depth 6: a level is pruned.
    auto big = orv::test::NoisePicture(1024, 1024, 5);
    OctreePalette octree;
    ASSERT_TRUE(octree.Init(256));
    ASSERT_TRUE(octree.AddImage(*big));
    EXPECT_LT(octree.Depth(), 6);
    EXPECT_LE(octree.LiveNodes(), OctreePalette::kLiveNodeLimit + 8 * 1024);
    ASSERT_TRUE(octree.BuildPalette());
    EXPECT_LE(octree.GetPalette().GetEntryCount(), 256);

    auto a = orv::test::NoisePicture(200, 150, 1), b = orv::test::NoisePicture(180, 120, 2);
    const auto expectA = Build(*a, 64), expectB = Build(*b, 32);
    std::vector<PaletteEntry> gotA, gotB;
    std::thread first([&] { gotA = Build(*a, 64); });
    std::thread second([&] { gotB = Build(*b, 32); });
    first.join();
    second.join();
    EXPECT_EQ(gotA, expectA);
    EXPECT_EQ(gotB, expectB);
}

}  // namespace octree_palette_test
