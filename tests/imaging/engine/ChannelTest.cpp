// Selection channels: the bounds cache, the archive form with its refused name lengths, and the
// colour-similarity grow against an independent flood fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <tuple>
#include <vector>

#include "tests/imaging/ImagingTestSupport.h"
#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "common/ResourceText.h"
#include "imaging/BlendModes.h"
#include "imaging/Channel.h"
#include "tests/imaging/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::test;
using img::CChannel;

using Bounds = std::tuple<bool, int, int, int, int>;

// Packs the four out values and the result into one tuple, so a single EXPECT_EQ checks them
// together. Right and bottom are exclusive. With nothing selected the flag is false but the
// coordinates still count: the tests expect the whole plane then.
Bounds BoundsOf(CChannel& c) {
    int x1, y1, x2, y2;
    const bool any = c.GetBounds(x1, y1, x2, y2);
    return {any, x1, y1, x2, y2};
}

// Writes straight into the plane, past the channel's bounds cache. A test that wants the byte
// noticed must call InvalidateBounds afterwards.
void SetByte(CChannel& c, int x, int y, uint8_t v) { c.Plane()->GetPixelAddress(x, y)[0] = v; }

// Does nothing and reports nothing to undo. The test needs it only for its address, to see that
// both the channel and its plane point back to the owner.
class FakeOwner : public img::IImageOwner {
public:
    void AddUndoStep(img::UndoStep) override {}
    bool Undo() override { return false; }
    void UpdateAfterUndo() override {}
};

// A fresh channel must start with its bounds already cached as empty, so the first question about
// it costs no scan.
TEST(ChannelTest, NewSelectionChannelIsEmptyWithoutLookingAtThePlane) {
    FakeOwner owner;
    auto c = img::CreateSelectionChannel(23, 11, &owner);
    ASSERT_TRUE(c);
    // The two name checks differ: the first ties the name to the resource entry, the second pins
    // the text that entry must yield.
    EXPECT_EQ(c->Name(), LoadResourceText(img::kTextSelection));
    EXPECT_EQ(c->Name(), "Selection");
    EXPECT_EQ(c->opacity, 127);
    EXPECT_EQ(c->owner, &owner);
    EXPECT_EQ(c->Plane()->owner, &owner);
    EXPECT_EQ(c->Plane()->GetBitsPerPixel(), 8);
    // A byte written without InvalidateBounds is not seen: the cache answers.
    SetByte(*c, 4, 4, 255);
    EXPECT_TRUE(c->IsEmpty());
    EXPECT_EQ(BoundsOf(*c), Bounds(false, 0, 0, 23, 11));
    // The rectangle form carries no flag, so an empty channel and a fully selected one give the
    // same rectangle here.
    EXPECT_EQ(c->GetBoundsRect(), (img::Rect{0, 0, 23, 11}));
}

// Expected boxes are half-open: one byte at (5, 7) gives left 5, top 7, right 6, bottom 8, and a
// byte in the last column, 22, gives right 23, the plane's width.
TEST(ChannelTest, BoundsOfSelectedBytes) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> bytes;
        Bounds expected;
    } cases[] = {
        {"nothing selected: the whole plane", {}, {false, 0, 0, 23, 11}},
        {"one byte at (5, 7)", {{5, 7}}, {true, 5, 7, 6, 8}},
        {"first and last bytes: the whole plane", {{0, 0}, {22, 10}}, {true, 0, 0, 23, 11}},
        {"two corners of a box", {{3, 9}, {17, 2}}, {true, 3, 2, 18, 10}},
        {"last column only", {{22, 4}}, {true, 22, 4, 23, 5}},
        {"first column, last row", {{0, 10}}, {true, 0, 10, 1, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto channel = img::CreateSelectionChannel(23, 11, nullptr);
        for (auto [x, y] : c.bytes) SetByte(*channel, x, y, 255);
        // Without this the new channel would go on answering from its cached emptiness and miss
        // the bytes just written.
        channel->InvalidateBounds();
        EXPECT_EQ(BoundsOf(*channel), c.expected);
        EXPECT_TRUE(channel->BoundsKnown());
    }
}

// Finding one set byte proves the channel is not empty but says nothing about the box, so the
// bounds stay unknown. Finding none means the whole plane was read, and that is the complete
// answer, so it is cached.
TEST(ChannelTest, IsEmptyStopsAtTheFirstByteAndRemembersOnlyEmptiness) {
    auto c = img::CreateSelectionChannel(9, 9, nullptr);
    // Value 1 in the very last position: any non-zero byte counts as selected, not just 255, and a
    // scan that stopped short of the end would miss it.
    SetByte(*c, 8, 8, 1);
    c->InvalidateBounds();
    EXPECT_FALSE(c->IsEmpty());
    EXPECT_FALSE(c->BoundsKnown());
    EXPECT_EQ(BoundsOf(*c), Bounds(true, 8, 8, 9, 9));
    SetByte(*c, 8, 8, 0);
    c->InvalidateBounds();
    EXPECT_TRUE(c->IsEmpty());
    EXPECT_TRUE(c->BoundsKnown());
}

// The word-at-a-time scan against a byte-by-byte one, on widths around the word size and
// planes with a few scattered bytes.
TEST(ChannelTest, BoundsScanAgreesWithAPlainScan) {
    // A fixed seed gives the same planes on every run, so a reported size and trial can be
    // reproduced.
    std::mt19937 rng(5);
    // Widths run 1, 5, 9 up to 41, each one more than a multiple of 4, so every row leaves bytes
    // over after its last whole word.
    for (int w = 1; w <= 41; w += 4)
        for (int trial = 0; trial < 12; ++trial) {
            const int h = 1 + int(rng() % 9);
            auto c = img::CreateSelectionChannel(w, h, nullptr);
            // Zero to three bytes, so some planes stay empty and take the branch where the whole
            // plane is expected.
            const int count = int(rng() % 4);
            // The box starts inside out, so the first byte placed sets all four sides through min
            // and max.
            int l = w, t = h, r = -1, b = -1;
            for (int i = 0; i < count; ++i) {
                const int x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h));
                // The value lies in 1..255, never 0, so every byte placed is a selected one.
                // Hitting the same position twice just replaces one non-zero value with another
                // and leaves the expected box right.
                SetByte(*c, x, y, uint8_t(1 + rng() % 255));
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            }
            c->InvalidateBounds();
            // The corner shortcut answers the whole plane once both corners are set.
            const Bounds expected = count == 0 ? Bounds(false, 0, 0, w, h) : Bounds(true, l, t, r + 1, b + 1);
            EXPECT_EQ(BoundsOf(*c), expected) << w << "x" << h << " trial " << trial;
        }
}

// The length is passed explicitly because the record is binary: zero bytes inside it must not end
// the string.
std::string Archive(const CChannel& c) {
    orv::ByteWriter out;
    c.Serialize(out);
    return std::string(reinterpret_cast<const char*>(out.Data().data()), out.Data().size());
}

TEST(ChannelTest, ArchiveRoundTrip) {
    const uint8_t red[3] = {255, 0, 0};
    CChannel c(6, 4, "Mask one", 99, red, nullptr);
    // The constructor is used directly here instead of CreateSelectionChannel, so the plane has to
    // be attached by hand.
    c.plane = std::make_unique<img::CDibImage>();
    ASSERT_TRUE(c.plane->CreateGray(6, 4));
    SetByte(c, 2, 3, 200);
    c.InvalidateBounds();
    // Asking for the bounds also fills the cache before archiving. The loaded channel must still
    // report them as unknown below, then work out the same box from its own plane.
    ASSERT_EQ(BoundsOf(c), Bounds(true, 2, 3, 3, 4));
    const std::string bytes = Archive(c);

    auto loaded = CChannel::CreateObject();
    orv::ByteReader in(bytes);
    ASSERT_TRUE(loaded->Serialize(in));
    // The reader must take exactly what the writer produced; bytes left over would shift whatever
    // follows the channel in a longer archive.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(loaded->Name(), "Mask one");
    EXPECT_EQ(loaded->opacity, 99);
    EXPECT_EQ(loaded->color, (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(loaded->flag, 1);
    EXPECT_FALSE(loaded->BoundsKnown());
    ASSERT_TRUE(loaded->Plane());
    EXPECT_EQ(ImageBytes(*loaded->Plane()), ImageBytes(*c.Plane()));
    EXPECT_EQ(BoundsOf(*loaded), Bounds(true, 2, 3, 3, 4));
}

// The stored name's length (terminator included) comes from the file: only 0..260 with that
// many bytes present is taken; a refused record leaves the channel as it was.
TEST(ChannelTest, ArchivedNameLengthsOutsideTheFieldAreRefused) {
    struct Case {
        const char* name;
        int32_t length;
        size_t present;  // name bytes actually in the record
        bool accepted;
        size_t kept;  // characters of the loaded name
    } cases[] = {
        {"length 0: no name", 0, 0, true, 0},
        {"length 1: the terminator", 1, 1, true, 0},
        {"length 260: 259 characters", 260, 260, true, 259},
        {"length 261", 261, 261, false, 0},
        {"length 2^31 (negative)", INT32_MIN, 16, false, 0},
        {"length past the data", 100, 10, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orv::ByteWriter out;
        // The fixed fields before the name. The first is the opacity, which is why an accepted
        // record shows 50 below.
        for (int32_t v : {50, 1, 2, 3, 1, 0, 0, 4, 4}) out.I32LE(v);
        out.I32LE(c.length);
        std::string name(c.present, 'n');
        // The stored length includes the terminator, so it replaces the last 'n': 260 bytes become
        // 259 characters and a zero. Refused records get none, as their length alone must be
        // enough to turn them down.
        if (c.present > 0 && c.accepted) name.back() = '\0';
        out.Text(name);
        if (c.accepted) out.U16LE(0);  // no plane
        const std::string bytes(reinterpret_cast<const char*>(out.Data().data()), out.Data().size());
        // The starting name and opacity differ from those in the record. Since the opacity is
        // stored ahead of the name, finding 7 after a refusal shows that no field is applied
        // before the name length has been accepted.
        CChannel channel(4, 4, "before", 7, nullptr, nullptr);
        orv::ByteReader in(bytes);
        EXPECT_EQ(channel.Serialize(in), c.accepted);
        EXPECT_EQ(channel.Name(), c.accepted ? std::string(c.kept, 'n') : "before");
        EXPECT_EQ(channel.opacity, c.accepted ? 50 : 7);
    }
}

TEST(ChannelTest, ArchivedPlaneMustBeAnEightBitPicture) {
    CChannel c(3, 3, "colour plane", 1, nullptr, nullptr);
    // Writing does not check the depth, so a 24-bit plane can be archived, and it is the reader
    // that has to refuse it.
    c.plane = RandomImage(3, 3, 24, 1, false);
    const std::string bytes = Archive(c);
    auto loaded = CChannel::CreateObject();
    orv::ByteReader in(bytes);
    EXPECT_FALSE(loaded->Serialize(in));
    EXPECT_EQ(loaded->Plane(), nullptr);
    // A record cut short inside the plane is refused too.
    c.plane = RandomImage(3, 3, 8, 1, false);
    // Same channel with an 8-bit plane, which is acceptable in itself, so losing the last five
    // bytes is the only reason left to refuse the record.
    const std::string grey = Archive(c);
    orv::ByteReader cut(std::string_view(grey).substr(0, grey.size() - 5));
    EXPECT_FALSE(loaded->Serialize(cut));
}

// The similarity rule, written from its description: hue (below 50 counted 255 higher) within
// the threshold, at most just under 3 x threshold less saturated, value within 3 x threshold.
bool SimilarByRule(const uint8_t* seedBgr, const uint8_t* bgr, int threshold) {
    int h0, s0, v0, h1, s1, v1;
    // Pixels lie in memory as blue, green, red, while the conversion takes red first, hence the
    // indexes 2, 1, 0.
    img::RgbToHsv255(seedBgr[2], seedBgr[1], seedBgr[0], h0, s0, v0);
    img::RgbToHsv255(bgr[2], bgr[1], bgr[0], h1, s1, v1);
    // Moves the break in the hue circle from 0 to 50, so that reds on both sides of 0 compare as
    // neighbours. Hue 10 becomes 265 and lies 15 from hue 250, but 205 from hue 60.
    if (h0 < 50) h0 += 255;
    if (h1 < 50) h1 += 255;
    if (std::abs(h0 - h1) > threshold) return false;
    // One-sided: a pixel more saturated than the seed always passes. The division truncates, so at
    // threshold 30 a loss of 89 gives 29 and passes, while 90 gives 30 and is rejected.
    if (s1 <= s0 && (s0 - s1) / 3 >= threshold) return false;
    // Here the threshold itself still passes, so at threshold 30 a difference of 92 is accepted
    // (92 / 3 = 30) and 93 is not.
    return std::abs(v0 - v1) / 3 <= threshold;
}

// Breadth-first 4-connected flood fill of the pixels similar to the seed inside the rectangle.
std::vector<uint8_t> FloodFill(img::CDibImage& image, int threshold, int sx, int sy, img::Rect rect) {
    const int w = image.GetWidth(), h = image.GetHeight();
    // Serves as both the result and the record of visited pixels.
    std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
    const uint8_t* seed = image.GetPixelAddress(sx, sy);
    // The rectangle test comes first because it guards the indexing after it. The picture's own
    // edges are not tested, so callers must pass a rectangle that lies inside the picture.
    auto ok = [&](int x, int y) {
        if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return false;
        if (out[size_t(y) * size_t(w) + size_t(x)]) return false;
        if (image.HasMask() && image.GetMaskValue(x, y) == 0) return false;
        // Each pixel is compared with the seed, not with the neighbour it was reached from, so a
        // slow gradient cannot carry the selection far from the seed colour.
        return SimilarByRule(seed, image.GetPixelAddress(x, y), threshold);
    };
    std::deque<std::pair<int, int>> queue;
    // A seed that is masked out or outside the rectangle never enters the queue, and the result
    // stays all zero.
    if (ok(sx, sy)) {
        out[size_t(sy) * size_t(w) + size_t(sx)] = 255;
        queue.emplace_back(sx, sy);
    }
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}})
            if (ok(nx, ny)) {
                // Marked when queued, not when taken out, so a pixel reachable from several
                // neighbours is queued only once.
                out[size_t(ny) * size_t(w) + size_t(nx)] = 255;
                queue.emplace_back(nx, ny);
            }
    }
    return out;
}

std::vector<uint8_t> PlaneOf(CChannel& c) { return ImageBytes(*c.Plane()); }

// Each case puts the seed and one other pixel side by side, so the second byte of the plane gives
// the verdict. At threshold 30, a value 85 lower passes (85 / 3 = 28) and one 155 lower fails
// (51).
TEST(SimilarColorTest, SimilarityRules) {
    struct Case {
        const char* name;
        std::vector<uint8_t> seed, other;  // red, green, blue
        bool similar;
    } cases[] = {
        {"hues 10 and 250 lie together across 0", {255, 61, 0}, {255, 0, 29}, true},
        {"hues 10 and 60 do not", {255, 61, 0}, {149, 255, 0}, false},
        {"much less saturated is rejected", {255, 0, 0}, {255, 165, 165}, false},
        {"much more saturated is accepted", {255, 165, 165}, {255, 0, 0}, true},
        {"value 85 lower is accepted", {255, 0, 0}, {170, 0, 0}, true},
        {"value 155 lower is rejected", {255, 0, 0}, {100, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = std::make_unique<img::CDibImage>();
        ASSERT_TRUE(image->Create(2, 1, 24));
        uint8_t* p = image->GetPixelAddress(0, 0);
        // The table lists red first but memory wants blue first: red (k = 0) goes to byte 2 of the
        // first pixel and byte 5 of the second.
        for (int k = 0; k < 3; ++k) p[2 - k] = c.seed[size_t(k)], p[5 - k] = c.other[size_t(k)];
        auto channel = img::SelectSimilarColor(nullptr, *image, 30, 0, 0, img::Rect{0, 0, 2, 1});
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->Plane()->GetPixelAddress(0, 0)[0], 255);
        EXPECT_EQ(channel->Plane()->GetPixelAddress(1, 0)[0], c.similar ? 255 : 0);
        EXPECT_EQ(BoundsOf(*channel), Bounds(true, 0, 0, c.similar ? 2 : 1, 1));
    }
}

TEST(SimilarColorTest, SeedsOutsideMaskedOrOffTheRectangle) {
    auto image = RandomImage(10, 6, 24, 3, true, 1);  // one colour everywhere
    // All 60 mask bytes are set before two pixels are cleared, so the full rectangle selects 60 -
    // 2 = 58.
    std::fill(image->mask.get(), image->mask.get() + 60, 255);
    image->SetMaskValue(4, 2, 0);
    image->SetMaskValue(5, 2, 0);
    // A seed off the picture yields no channel at all, while a seed that is on the picture but
    // cannot be selected yields an empty one. The clipped rectangle keeps columns 5 to 9 and rows
    // 3 to 5, so 5 x 3 = 15 pixels.
    struct Case {
        const char* name;
        int x, y;
        img::Rect rect;
        bool channel;
        int selected;
    } cases[] = {
        {"seed left of the picture", -1, 0, {0, 0, 10, 6}, false, 0},
        {"seed below the picture", 0, 6, {0, 0, 10, 6}, false, 0},
        {"seed on a mask-0 pixel: empty", 4, 2, {0, 0, 10, 6}, true, 0},
        {"seed outside the rectangle: empty", 9, 5, {0, 0, 5, 5}, true, 0},
        {"zero-width rectangle: empty", 3, 3, {3, 0, 3, 6}, true, 0},
        {"masked pixels are left out", 0, 0, {0, 0, 10, 6}, true, 58},
        {"rectangle past the picture is clipped", 9, 5, {5, 3, 20, 20}, true, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto channel = img::SelectSimilarColor(nullptr, *image, 30, c.x, c.y, c.rect);
        ASSERT_EQ(channel != nullptr, c.channel);
        if (!channel) continue;
        const std::vector<uint8_t> plane = PlaneOf(*channel);
        EXPECT_EQ(std::count(plane.begin(), plane.end(), 255), c.selected);
        EXPECT_EQ(channel->IsEmpty(), c.selected == 0);
    }
    auto grey = RandomImage(4, 4, 8, 1, false);
    // An 8-bit picture is refused with a null channel, even with a valid seed and rectangle.
    EXPECT_EQ(img::SelectSimilarColor(nullptr, *grey, 30, 1, 1, img::Rect{0, 0, 4, 4}), nullptr);
}

// The grow equals an independent flood fill on random pictures of few colours (regions of many
// shapes), with and without a mask plane, over rectangles of several placements.
TEST(SimilarColorTest, GrowEqualsAFloodFill) {
    std::mt19937 rng(17);
    for (int trial = 0; trial < 60; ++trial) {
        const int w = 1 + int(rng() % 60), h = 1 + int(rng() % 40);
        const bool withMask = trial % 2 == 1;
        auto image = RandomImage(w, h, 24, unsigned(trial), withMask, 2 + trial % 3);
        // Replaces the mask with one where about one pixel in seven is 0, enough to break regions
        // up. The seed may land on such a pixel; both fills must then come out empty.
        if (withMask)
            for (int i = 0; i < w * h; ++i) image->mask[size_t(i)] = rng() % 7 == 0 ? 0 : 255;
        const int x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h));
        // Left and top fall in 0..x and 0..y, right and bottom in x + 1..w and y + 1..h. The
        // rectangle therefore always holds the seed and stays inside the picture, as FloodFill
        // requires.
        img::Rect rect{int(rng() % unsigned(x + 1)), int(rng() % unsigned(y + 1)), x + 1 + int(rng() % unsigned(w - x)),
                       y + 1 + int(rng() % unsigned(h - y))};
        if (trial % 5 == 0) rect = {0, 0, w, h};
        const int threshold = trial % 4 == 0 ? 10 : 30;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << w << "x" << h << " seed " << x << "," << y);
        auto channel = img::SelectSimilarColor(nullptr, *image, threshold, x, y, rect);
        ASSERT_TRUE(channel);
        EXPECT_EQ(PlaneOf(*channel), FloodFill(*image, threshold, x, y, rect));
    }
}

TEST(SimilarColorTest, GrowEqualsAFloodFillOnARealPicture) {
    if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
    ScratchDir dir;
    // The fixed seed is there to make the plasma picture repeatable between runs.
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "160x120", "-seed", "11", "plasma:red-blue", "-depth", "8",
                                "pam:" + (dir / "p.pam").string()}));
    auto pam = ParsePam(ReadFile(dir / "p.pam"));
    ASSERT_TRUE(pam);
    auto image = ImageFromPam(*pam);
    for (auto [x, y] : {std::pair{10, 10}, {80, 60}, {150, 100}})
        for (bool withMask : {false, true}) {
            SCOPED_TRACE(testing::Message() << x << "," << y << (withMask ? " mask" : ""));
            if (withMask) {
                image->CreateMask(255);
                // The wall runs from (30, 0) to (149, 119) and misses all three seeds. Though one
                // pixel thick and joined only at corners, it stops the fill, which never steps
                // diagonally.
                for (int i = 0; i < 120; ++i) image->SetMaskValue(i + 30, i, 0);  // a diagonal wall
            } else {
                // The image is shared by all the passes, so the mask left by the previous seed has
                // to go before the unmasked pass.
                image->FreeMask();
            }
            // Up to 60 columns either side of the seed, cut at the picture's edges: seed 10 gives
            // 0..70 and seed 150 gives 90..160.
            const img::Rect rect{x - 60 < 0 ? 0 : x - 60, 0, std::min(160, x + 60), 120};
            auto channel = img::SelectSimilarColor(nullptr, *image, 30, x, y, rect);
            ASSERT_TRUE(channel);
            const std::vector<uint8_t> plane = PlaneOf(*channel);
            EXPECT_EQ(plane, FloodFill(*image, 30, x, y, rect));
            // Equality alone would also hold if both fills stopped at the seed, so this makes sure
            // that something really grew.
            EXPECT_GT(std::count(plane.begin(), plane.end(), 255), 1);
        }
}

// A uniform 4000 x 4000 picture grows completely without deep recursion.
TEST(SimilarColorTest, LargeUniformRectangleGrows) {
    auto image = std::make_unique<img::CDibImage>();
    ASSERT_TRUE(image->Create(4000, 4000, 24));
    image->FillColor(0x3366CC);
    // The seed lies well inside, so the selection has to spread in all four directions to reach
    // the edges.
    auto channel = img::SelectSimilarColor(nullptr, *image, 30, 1234, 2345, img::Rect{0, 0, 4000, 4000});
    ASSERT_TRUE(channel);
    EXPECT_EQ(BoundsOf(*channel), Bounds(true, 0, 0, 4000, 4000));
    const std::vector<uint8_t> plane = PlaneOf(*channel);
    // The bounds would be complete with only the outermost pixels selected; the count of
    // 16,000,000 shows there are no holes.
    EXPECT_EQ(std::count(plane.begin(), plane.end(), 255), 4000L * 4000L);
}

}  // namespace
