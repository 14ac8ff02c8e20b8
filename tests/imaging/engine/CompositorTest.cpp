// Compositing of regions: the combination table, the named cases of each combination code,
// invariants over every mode, code, opacity, mask and active flag, the four-byte mask path against
// the per-pixel rule, rows of any length, refusals, and the modes against netpbm's pamarith on
// ImageMagick pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "tests/imaging/ImagingTestSupport.h"
#include "imaging/BlendModes.h"
#include "imaging/Compositor.h"
#include "tests/imaging/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::test;
using img::PixelRegion;

// The table is indexed first by the type argument and then by the byte count, so type 0 with 3
// bytes must give 6 and with 4 bytes 7. A cell of -1 is a pair with no combination. The other
// numbers are the codes that the rest of the tests pass to the compositor.
TEST(CompositorTest, EveryCellOfTheCombinationTable) {
    const int expected[6][5] = {
        {-1, -1, -1, 6, 7}, {-1, -1, -1, 8, 9}, {-1, 6, 7, -1, -1},
        {-1, 8, 9, -1, -1}, {-1, 0, 1, -1, -1}, {-1, -1, 2, -1, -1},
    };
    for (int type = 0; type < 6; ++type)
        for (int bytes = 0; bytes < 5; ++bytes)
            EXPECT_EQ(img::ValidCombination(type, bytes), expected[type][bytes]) << type << "," << bytes;
    // Each pair steps just outside one index range: types -1 and 6, byte counts -1 and 5. A lookup
    // that skipped the range check would read outside the 6 by 5 table.
    for (auto [type, bytes] : {std::pair{-1, 3}, {6, 3}, {0, -1}, {0, 5}})
        EXPECT_EQ(img::ValidCombination(type, bytes), img::kCombineRefused) << type << "," << bytes;
}

// The ids have gaps, so a mode's id is not its position in the table: Replace has id 17 but is
// entry 12. Callers must go through FindLayerMode instead of indexing by id.
TEST(CompositorTest, LayerModeTableHoldsTheModesThatReachTheCompositor) {
    struct Row {
        int id;
        std::string name;
        // True for Normal, Dissolve and Replace alone. For the other modes the compositor leaves
        // the destination's alpha as it was, which the named Multiply case checks with an alpha of
        // 100.
        bool affectsAlpha;
    };
    const std::vector<Row> expected = {
        {0, "Normal", true},   {1, "Dissolve", true},     {3, "Multiply (Burn)", false}, {4, "Screen", false},
        {5, "Overlay", false}, {6, "Difference", false},  {9, "Darken Only", false},     {10, "Lighten Only", false},
        {11, "Hue", false},    {12, "Saturation", false}, {13, "Color", false},          {14, "Value", false},
        {17, "Replace", true},
    };
    const auto table = img::LayerModeTable();
    // Stops the test on a size mismatch, because the loop below indexes expected with positions
    // taken from table.
    ASSERT_EQ(table.size(), expected.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].id, expected[i].id);
        EXPECT_EQ(table[i].name, expected[i].name);
        EXPECT_EQ(table[i].affectsAlpha, expected[i].affectsAlpha);
        // Compares addresses, not contents: the lookup must return the entry of the very table
        // that LayerModeTable exposes. Returning a copy of the table from either function would
        // break this.
        EXPECT_EQ(img::FindLayerMode(expected[i].id), &table[i]);
    }
    // These are -1 and ids in the gaps of the table. A null result is also how the invariants test
    // below recognises a mode that must merge as Normal.
    for (int id : {-1, 2, 7, 8, 15, 16}) EXPECT_EQ(img::FindLayerMode(id), nullptr) << id;
}

// One pixel through the compositor: source 1 is also the destination.
struct OnePixel {
    // The length picks the picture format: one byte makes an 8-bit picture, three bytes a 24-bit
    // one. Both vectors need the same length except where a case tests Replace.
    std::vector<uint8_t> s1, s2;
    int a1 = -1, a2 = -1;  // -1: that picture has no mask plane
    int mask = -1;         // -1: no mask region
    int opacity = 255;
    int mode = img::kModeNormal;
    // The first three flags belong to the colour bytes in memory order and the fourth to alpha, so
    // {1, 1, 1, 0} blends colour and leaves alpha alone.
    img::ActiveFlags active = img::kAllActive;
    // The default suits three-byte pixels without alpha. A case that sets a1 or a2, or uses
    // one-byte pixels, has to name the matching code itself.
    int code = img::kCombineIntensity;
};

struct Outcome {
    bool ok;
    std::vector<uint8_t> pixel;
    int alpha;  // -1 without a mask plane
};

// Builds a 1 x 1 picture, with a mask plane only when alpha is 0 or more. The copy below writes
// bytes.size() bytes into a single pixel, so only lengths 1 and 3 fit. A picture that can't be
// created gives null.
std::unique_ptr<img::CDibImage> PixelImage(const std::vector<uint8_t>& bytes, int alpha) {
    auto image = std::make_unique<img::CDibImage>();
    if (bytes.size() == 1 ? !image->CreateGray(1, 1) : !image->Create(1, 1, 24)) return nullptr;
    std::memcpy(image->GetPixelAddress(0, 0), bytes.data(), bytes.size());
    if (alpha >= 0) image->CreateMask(uint8_t(alpha));
    return image;
}

Outcome Combine(const OnePixel& c) {
    auto one = PixelImage(c.s1, c.a1), two = PixelImage(c.s2, c.a2);
    // The mask picture is built even when the case has none, with -1 raised to 0 so that it stays
    // a valid byte. Whether it takes part is decided by the pointer passed to CombineRegions
    // below.
    auto mask = PixelImage({uint8_t(std::max(c.mask, 0))}, -1);
    // The destination region covers the same picture as source 1, so the result is read back from
    // that picture and its former pixels are gone after the call.
    PixelRegion r1 = WholeRegion(*one), r2 = WholeRegion(*two), d = WholeRegion(*one, true), m = WholeRegion(*mask);
    Outcome out;
    // No mask and a mask of 255 are different inputs: Replace without a mask ignores the opacity,
    // while Replace with one follows the mask byte.
    out.ok = img::CombineRegions(r1, r2, d, c.mask >= 0 ? &m : nullptr, c.opacity, c.mode, c.active, c.code);
    const uint8_t* p = one->GetPixelAddress(0, 0);
    out.pixel.assign(p, p + c.s1.size());
    out.alpha = one->HasMask() ? one->GetMaskValue(0, 0) : -1;
    return out;
}

TEST(CompositorTest, NamedCasesOfEachCode) {
    // The two colours differ in every byte, so a result taken from the wrong source, or a byte
    // skipped by mistake, shows up.
    const std::vector<uint8_t> c1 = {10, 20, 30}, c2 = {200, 100, 50};
    // The blend is source 1 plus the weighted difference, over 255. At opacity 128 the bytes 0 and
    // 200 give 200 * 128 / 255 = 100, and 100 and 50 give 75. Mask and source alpha scale the
    // weight the same way: white over black under a mask byte of 128 gives 128, and with an alpha
    // of 51 gives 51.
    struct Case {
        const char* name;
        // An indexed pixel can't be mixed, so it is taken whole once its weight reaches 128 and
        // left alone below that. This is why the cases come in pairs such as opacity 127 and 128,
        // or alpha 127 and 128.
        OnePixel in;
        std::vector<uint8_t> pixel;
        // Where alpha is blended, Normal raises it by source 2's share of what is left: alpha 100
        // under 255 becomes 100 + 155 = 255, and alpha 0 under 128 becomes 128. Where the
        // destination has no mask plane the expected value is -1.
        int alpha;
    } cases[] = {
        {"normal, opacity 255, no mask: source 2", {c1, c2}, c2, -1},
        {"normal, opacity 128: about the mean",
         {.s1 = {0, 100, 255}, .s2 = {200, 50, 0}, .opacity = 128},
         {100, 75, 127},
         -1},
        {"opacity 0 changes nothing", {.s1 = c1, .s2 = c2, .opacity = 0}, c1, -1},
        {"mask byte weighs the opacity", {.s1 = {0, 0, 0}, .s2 = {255, 255, 255}, .mask = 128}, {128, 128, 128}, -1},
        {"indexed, opacity 127: source 1 whole", {.s1 = {4}, .s2 = {9}, .opacity = 127, .code = 0}, {4}, -1},
        {"indexed, opacity 128: source 2 whole", {.s1 = {4}, .s2 = {9}, .opacity = 128, .code = 0}, {9}, -1},
        {"indexed under a mask byte of 100", {.s1 = {4}, .s2 = {9}, .mask = 100, .code = 0}, {4}, -1},
        {"indexed with alpha 128 taken", {.s1 = {4}, .s2 = {9}, .a2 = 128, .code = 1}, {9}, -1},
        {"indexed with alpha 127 not taken", {.s1 = {4}, .s2 = {9}, .a2 = 127, .code = 1}, {4}, -1},
        {"both indexed with alpha: taken makes it opaque",
         {.s1 = {4}, .s2 = {9}, .a1 = 0, .a2 = 200, .code = 2},
         {9},
         255},
        {"both indexed with alpha: not taken keeps it", {.s1 = {4}, .s2 = {9}, .a1 = 30, .a2 = 20, .code = 2}, {4}, 30},
        {"source alpha weighs source 2",
         {.s1 = {0, 0, 0}, .s2 = {255, 255, 255}, .a2 = 51, .code = 7},
         {51, 51, 51},
         -1},
        {"source 1 transparent, opacity 255: source 2 and opaque", {.s1 = c1, .s2 = c2, .a1 = 0, .code = 8}, c2, 255},
        {"source 1 transparent, opacity 0: nothing", {.s1 = c1, .s2 = c2, .a1 = 0, .opacity = 0, .code = 8}, c1, 0},
        {"both alpha, source 1 transparent: source 2 and its alpha",
         {.s1 = c1, .s2 = c2, .a1 = 0, .a2 = 128, .code = 9},
         c2,
         128},
        {"both alpha, source 1 opaque: shared by alpha 2",
         {.s1 = {0, 0, 0}, .s2 = {255, 255, 255}, .a1 = 255, .a2 = 128, .code = 9},
         {128, 128, 128},
         255},
        {"a mode that leaves alpha: alpha 1 kept",
         {.s1 = {100, 100, 100}, .s2 = {255, 255, 255}, .a1 = 100, .a2 = 255, .mode = 3, .code = 9},
         {100, 100, 100},
         100},
        {"normal on the same pixels raises alpha",
         {.s1 = {100, 100, 100}, .s2 = {100, 100, 100}, .a1 = 100, .a2 = 255, .code = 9},
         {100, 100, 100},
         255},
        {"alpha flag off: alpha 1 kept",
         {.s1 = c1, .s2 = c2, .a1 = 100, .a2 = 255, .active = {1, 1, 1, 0}, .code = 9},
         c2,
         100},
        {"an inactive byte is never changed", {.s1 = c1, .s2 = c2, .active = {1, 0, 1, 1}}, {200, 20, 50}, -1},
        {"replace under mask 0: pixel and alpha unchanged",
         {.s1 = c1, .s2 = c2, .a1 = 10, .a2 = 240, .mask = 0, .mode = 17, .code = 9},
         c1,
         10},
        {"replace under mask 255: source 2 and its alpha",
         {.s1 = c1, .s2 = c2, .a1 = 10, .a2 = 240, .mask = 255, .mode = 17, .code = 9},
         c2,
         240},
        {"replace without a mask ignores the opacity",
         {.s1 = c1, .s2 = c2, .a1 = 10, .a2 = 240, .opacity = 0, .mode = 17, .code = 9},
         c2,
         240},
        {"replace from a source without alpha keeps alpha 1",
         {.s1 = c1, .s2 = c2, .a1 = 10, .mask = 255, .mode = 17, .code = 8},
         c2,
         10},
        {"dissolve at opacity 255: source 2", {.s1 = c1, .s2 = c2, .mode = 1}, c2, -1},
        {"dissolve at opacity 0: nothing", {.s1 = c1, .s2 = c2, .opacity = 0, .mode = 1}, c1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = Combine(c.in);
        // A refused call leaves the pixel untouched, which would look like a pass in the cases
        // that expect no change, so success is asserted before the bytes are compared.
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.pixel, c.pixel);
        EXPECT_EQ(out.alpha, c.alpha);
    }
}

// A compositing run over random pictures; source 1 is the destination.
struct Scene {
    std::unique_ptr<img::CDibImage> one, two, mask;
    // Equal arguments give byte-identical scenes, which lets the tests below compare two runs
    // without copying pictures. The seeds seed, seed + 1 and seed + 2 keep the two sources and the
    // mask different from one another.
    Scene(int w, int h, int bits, int code, unsigned seed) {
        // The alpha planes follow the code: 2, 8 and 9 need one on source 1, and 1, 2, 7 and 9
        // need one on source 2. A new code with alpha has to be added here as well.
        const bool alpha1 = code == 2 || code == 8 || code == 9;
        const bool alpha2 = code == 1 || code == 2 || code == 7 || code == 9;
        one = RandomImage(w, h, bits, seed, alpha1);
        two = RandomImage(w, h, bits, seed + 1, alpha2);
        mask = RandomImage(w, h, 8, seed + 2, false);
    }
    // Each successful run overwrites picture one, so a scene serves for one comparison and a
    // second run needs a fresh scene. It calls the detail function so that wordPath can switch the
    // four-byte mask path off.
    bool Run(int opacity, int mode, const img::ActiveFlags& active, int code, bool withMask, bool wordPath = true) {
        PixelRegion r1 = WholeRegion(*one), r2 = WholeRegion(*two), d = WholeRegion(*one, true), m = WholeRegion(*mask);
        return img::detail::CombineRegions(r1, r2, d, withMask ? &m : nullptr, opacity, mode, active, code, wordPath);
    }
};

// Over every mode (and ids outside the table), code, opacity, mask and active flags: inactive
// components never change, opacity 0 changes nothing (Replace without a mask aside: it ignores
// the opacity), and unknown modes merge as Normal.
TEST(CompositorTest, InvariantsOverModesCodesOpacitiesAndFlags) {
    const int modes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 16, 17};
    // The first and third colour bytes may change, while the second and the alpha must not. The
    // checks on after below rely on exactly this pattern.
    const img::ActiveFlags someActive = {1, 0, 1, 0};
    for (int code : {6, 7, 8, 9})
        for (int mode : modes)
            for (int opacity : {0, 127, 128, 255})
                for (bool withMask : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "code " << code << " mode " << mode << " opacity " << opacity
                                                    << (withMask ? " mask" : ""));
                    // A row of 13 pixels takes 39 bytes, which is not a multiple of four, so code
                    // that confuses the row length with the padded row distance goes wrong here.
                    Scene scene(13, 5, 24, code, unsigned(code * 100 + opacity));
                    // Holds 13 * 5 * 3 = 195 colour bytes, followed by 65 mask bytes when the code
                    // gives picture one an alpha plane. The offsets below depend on this layout.
                    const std::vector<uint8_t> before = ImageBytes(*scene.one);

                    Scene none(13, 5, 24, code, unsigned(code * 100 + opacity));
                    ASSERT_TRUE(none.Run(opacity, mode, {0, 0, 0, 0}, code, withMask));
                    EXPECT_EQ(ImageBytes(*none.one), before);

                    ASSERT_TRUE(scene.Run(opacity, mode, someActive, code, withMask));
                    const std::vector<uint8_t> after = ImageBytes(*scene.one);
                    // Steps a whole pixel at a time and looks at its second byte, the colour byte
                    // whose flag is 0.
                    for (size_t i = 0; i < 13 * 5 * 3; i += 3) {
                        ASSERT_EQ(after[i + 1], before[i + 1]);
                    }
                    // Only these two codes give picture one a mask plane in this test. For 6 and 7
                    // there is nothing after the colour bytes to compare.
                    if (code == 8 || code == 9)  // alpha flag off: alpha 1 kept
                        ASSERT_TRUE(std::equal(after.begin() + 13 * 5 * 3, after.end(), before.begin() + 13 * 5 * 3));

                    if (opacity == 0 && (mode != 17 || withMask)) {
                        Scene zero(13, 5, 24, code, unsigned(code * 100 + opacity));
                        ASSERT_TRUE(zero.Run(0, mode, img::kAllActive, code, withMask));
                        EXPECT_EQ(ImageBytes(*zero.one), before);
                    }
                    // Of the modes tried, this holds for -1, 2 and 16. Both scenes use the same
                    // seed, so any difference comes from the mode alone.
                    if (!img::FindLayerMode(mode)) {
                        Scene unknown(13, 5, 24, code, 7), normal(13, 5, 24, code, 7);
                        ASSERT_TRUE(unknown.Run(opacity, mode, img::kAllActive, code, withMask));
                        ASSERT_TRUE(normal.Run(opacity, img::kModeNormal, img::kAllActive, code, withMask));
                        EXPECT_EQ(ImageBytes(*unknown.one), ImageBytes(*normal.one));
                    }
                }
}

// Indexed pixels (codes 0-2): no component changes while inactive, opacity 0 changes nothing,
// and the layer mode plays no part.
TEST(CompositorTest, InvariantsOfIndexedCodes) {
    for (int code : {0, 1, 2})
        for (int opacity : {0, 127, 128, 255})
            for (bool withMask : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "code " << code << " opacity " << opacity << (withMask ? " mask" : ""));
                const unsigned seed = unsigned(code * 10 + opacity);
                // Four equal scenes, because every run overwrites its own picture one: none runs
                // with all flags off, zero with opacity 0, and the last two differ only in the
                // mode.
                Scene none(11, 4, 8, code, seed), zero(11, 4, 8, code, seed), normal(11, 4, 8, code, seed),
                    multiply(11, 4, 8, code, seed);
                const std::vector<uint8_t> before = ImageBytes(*none.one);
                ASSERT_TRUE(none.Run(opacity, 0, {0, 0, 0, 0}, code, withMask));
                EXPECT_EQ(ImageBytes(*none.one), before);
                ASSERT_TRUE(zero.Run(0, 0, img::kAllActive, code, withMask));
                EXPECT_EQ(ImageBytes(*zero.one), before);
                ASSERT_TRUE(normal.Run(opacity, img::kModeNormal, img::kAllActive, code, withMask));
                ASSERT_TRUE(multiply.Run(opacity, img::kModeMultiply, img::kAllActive, code, withMask));
                EXPECT_EQ(ImageBytes(*normal.one), ImageBytes(*multiply.one));
            }
}

// The four-mask-bytes-at-a-time path of code 9 gives the per-pixel rule's pixels, wherever the
// mask rows start relative to a four-byte boundary.
TEST(CompositorTest, MaskWordPathEqualsThePerPixelRule) {
    // The mask rows are packed 37 bytes apart, and 37 leaves 1 when divided by 4, so each row
    // starts one byte further from a four-byte boundary than the row before. The offset shifts the
    // first row as well.
    for (int offset = 0; offset < 4; ++offset)
        for (int mode : {0, 1, 3, 13, 17})
            for (bool separateDestination : {false, true}) {
                SCOPED_TRACE(testing::Message() << "offset " << offset << " mode " << mode
                                                << (separateDestination ? " separate destination" : ""));
                const int w = 37, h = 6;
                // The pictures are 41 pixels wide so that a 37-pixel region still fits at the
                // largest starting column, 3 for source 1 and 4 for source 2.
                Scene fast(w + 4, h, 24, 9, 41), slow(w + 4, h, 24, 9, 41);
                // Selection-like mask: long runs of 0 with selected islands and soft edges.
                std::vector<uint8_t> mask(size_t(w) * h + 8, 0);
                // The eight spare bytes in the buffer leave room for shifting the rows by up to 3.
                uint8_t* rows = mask.data() + offset;
                // Each row has 255 at columns 10 to 16 and one soft byte at column 20 + y, with
                // values 1, 31, 61, 91, 121 and 151 from top to bottom. Groups of four mask bytes
                // therefore come out all zero, all 255 or mixed.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        rows[y * w + x] = (x > 9 && x < 17) ? 255 : (x == 20 + y ? uint8_t(30 * y + 1) : 0);
                PixelRegion m;
                img::InitBufferRegion(m, rows, nullptr, w, h, 1);
                // Source 1 and the destination start at the same column, so blending in place
                // lines up pixel for pixel. Source 2 starts at 4 - offset, a different column
                // except when the offset is 2.
                auto run = [&](Scene& s, img::CDibImage& destination, bool wordPath) {
                    PixelRegion r1, r2, d;
                    img::InitPixelRegion(r1, s.one.get(), offset, 0, w, h, false);
                    img::InitPixelRegion(r2, s.two.get(), 4 - offset, 0, w, h, false);
                    img::InitPixelRegion(d, &destination, offset, 0, w, h, true);
                    return img::detail::CombineRegions(r1, r2, d, &m, 255, mode, img::kAllActive, 9, wordPath);
                };
                // Both output pictures start from the same random bytes, so pixels that neither
                // run writes compare equal too.
                auto fastOut = RandomImage(w + 4, h, 24, 5, true), slowOut = RandomImage(w + 4, h, 24, 5, true);
                ASSERT_TRUE(run(fast, separateDestination ? *fastOut : *fast.one, true));
                ASSERT_TRUE(run(slow, separateDestination ? *slowOut : *slow.one, false));
                // When source 1 is the destination, this comparison carries the result. With a
                // separate destination the one below does.
                EXPECT_EQ(ImageBytes(*fast.one), ImageBytes(*slow.one));
                EXPECT_EQ(ImageBytes(*fastOut), ImageBytes(*slowOut));
            }
}

// Rows far longer than any fixed buffer, and one pixel wide.
TEST(CompositorTest, RowsOfAnyLength) {
    for (int w : {1, 2001, 30000})
        for (int mode : {img::kModeMultiply, img::kModeDissolve, img::kModeHue}) {
            SCOPED_TRACE(testing::Message() << w << " mode " << mode);
            // The pictures are made with alpha planes but merged with code 6, which blends the
            // colour bytes alone. At 30000 pixels a row takes 90000 bytes.
            Scene scene(w, 2, 24, 9, unsigned(w));
            // Copied before the run, because the run overwrites picture one and the expected
            // products need its old bytes.
            const std::vector<uint8_t> one = ImageBytes(*scene.one), two = ImageBytes(*scene.two);
            ASSERT_TRUE(scene.Run(255, mode, img::kAllActive, 6, false));
            // For Dissolve and Hue it is enough that the call succeeds at every width. Multiply
            // has a per-byte formula, so its output is checked in full.
            if (mode != img::kModeMultiply) continue;
            const std::vector<uint8_t> after = ImageBytes(*scene.one);
            for (size_t i = 0; i < size_t(w) * 2 * 3; ++i) ASSERT_EQ(after[i], img::IntMult(one[i], two[i])) << i;
        }
}

TEST(CompositorTest, BadCodesSizesAndDepthsAreRefusedWithNothingWritten) {
    Scene scene(9, 4, 24, 9, 3);
    const std::vector<uint8_t> before = ImageBytes(*scene.one);
    // 3 and 5 lie between the indexed codes and the codes from 6 up, and 10, 22 and 28 lie above
    // the highest code. The runs can share one scene because a refused call must write nothing.
    for (int code : {-1, 3, 5, 10, 22, 28}) EXPECT_FALSE(scene.Run(255, 0, img::kAllActive, code, true)) << code;
    EXPECT_FALSE(scene.Run(255, 0, img::kAllActive, 0, false)) << "indexed code on colour pictures";

    // One mismatch per picture: small is a column narrower, grey has one byte per pixel instead of
    // three, and colourMask has three bytes per pixel where a mask needs one.
    auto small = RandomImage(8, 4, 24, 1, true);
    auto grey = RandomImage(9, 4, 8, 1, true);
    auto colourMask = RandomImage(9, 4, 24, 1, false);
    PixelRegion r1 = WholeRegion(*scene.one), d = WholeRegion(*scene.one, true);
    PixelRegion smaller = WholeRegion(*small), greyRegion = WholeRegion(*grey), badMask = WholeRegion(*colourMask);
    PixelRegion r2 = WholeRegion(*scene.two);
    EXPECT_FALSE(img::CombineRegions(r1, smaller, d, nullptr, 255, 0, img::kAllActive, 9));
    EXPECT_FALSE(img::CombineRegions(r1, greyRegion, d, nullptr, 255, 0, img::kAllActive, 9));
    EXPECT_FALSE(img::CombineRegions(r1, r2, d, &badMask, 255, 0, img::kAllActive, 9));
    // A single comparison after all the refusals is enough, since a write by any of them would
    // still show here. It has to come before the Replace call, which does change the picture.
    EXPECT_EQ(ImageBytes(*scene.one), before);

    // Replace merges the bytes both pictures have.
    EXPECT_TRUE(img::CombineRegions(r1, greyRegion, d, nullptr, 255, img::kModeReplace, img::kAllActive, 9));
    // Grey has one byte per pixel, so Replace overwrites only the first byte of each colour pixel.
    // At column 2 of row 1 the second byte is before[34], and it must be unchanged.
    EXPECT_EQ(scene.one->GetPixelAddress(2, 1)[0], grey->GetPixelAddress(2, 1)[0]);
    EXPECT_EQ(scene.one->GetPixelAddress(2, 1)[1], before[(1 * 9 + 2) * 3 + 1]);
}

TEST(CompositorDeathTest, RegionsOutsideThePictureAreRefused) {
    // In this style the child process runs the test binary again from the start instead of
    // carrying on from a fork, so the set-up below is executed in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Scene scene(9, 4, 24, 9, 3);
    const std::vector<uint8_t> before = ImageBytes(*scene.one);
    PixelRegion r1, r2 = WholeRegion(*scene.two), d;
    // Nine columns starting at 1 end at column 9, while the picture's last column is 8. Source 2
    // stays a valid region, so the refusal is due to the other two.
    img::InitPixelRegion(r1, scene.one.get(), 1, 0, 9, 4, false);
    img::InitPixelRegion(d, scene.one.get(), 1, 0, 9, 4, true);
    // In a debug build the statement must end the process with this message. With NDEBUG set it
    // runs in this process instead, and the inner check expects a plain refusal.
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(img::CombineRegions(r1, r2, d, nullptr, 255, 0, img::kAllActive, 9)),
                       "outside its image");
    // This matters in the build without the death check: a child process that dies can't change
    // the pictures of this one.
    EXPECT_EQ(ImageBytes(*scene.one), before);
}

TEST(CompositorTest, DissolveGivesTheSamePixelsInEveryRunAndThread) {
    // Each call builds its own scene, so the threads share no pictures. Any difference would have
    // to come from state kept by the compositor itself, such as a shared random sequence for
    // Dissolve.
    auto run = [] {
        Scene scene(301, 40, 24, 7, 12);
        scene.Run(160, img::kModeDissolve, img::kAllActive, 7, true);
        return ImageBytes(*scene.one);
    };
    const std::vector<uint8_t> first = run();
    std::vector<std::future<std::vector<uint8_t>>> threads;
    // The async policy forces separate threads. The default policy would allow the runs to be
    // deferred and done one after another inside get().
    for (int t = 0; t < 6; ++t) threads.push_back(std::async(std::launch::async, run));
    for (auto& t : threads) EXPECT_EQ(t.get(), first);
    // A last run after the threads have finished shows that they left nothing behind that changes
    // later results.
    EXPECT_EQ(run(), first);
}

// The blend modes on ImageMagick pictures against netpbm's pamarith (and, for Screen and
// Overlay, their formulas in double precision).
class CompositorReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/convert", "/usr/bin/pamarith"})
            if (!HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
    }
    // Runs convert with the given arguments and leaves the picture in the scratch directory under
    // its name, where Arith finds it. Gives nothing when the tool fails or its output isn't a PAM
    // with a maxval of 255.
    std::optional<Pam> Make(const std::string& name, std::vector<std::string> args) {
        std::vector<std::string> argv{"/usr/bin/convert"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("pam:" + (dir / name).string());
        if (!orv::test::Run(argv)) return std::nullopt;
        return ParsePam(ReadFile(dir / name));
    }
    // Takes names, not pictures: both files must have been written by Make first. The result comes
    // from the tool's standard output and is not saved.
    std::optional<Pam> Arith(const char* op, const std::string& a, const std::string& b) {
        auto out = orv::test::Run({"/usr/bin/pamarith", op, (dir / a).string(), (dir / b).string()});
        return out ? ParsePam(*out) : std::nullopt;
    }
    ScratchDir dir;
};

constexpr int kW = 211, kH = 67;  // odd width: rows with padding

TEST_F(CompositorReferenceTest, ModesMatchPamarithAndTheirFormulas) {
    const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
    // The fixed seed keeps the plasma picture the same from run to run, and the TrueColor type
    // gives three planes even if the colours happen to be few.
    auto a = Make("a.pam", {"-size", size, "-seed", "7", "plasma:", "-depth", "8", "-type", "TrueColor"});
    auto b =
        Make("b.pam", {"-size", size, "gradient:#ff2000-#0030ff", "-swirl", "90", "-depth", "8", "-type", "TrueColor"});
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->depth, 3);
    // Multiply divides a product by 255, and two ways of rounding can differ by 1. The other three
    // pick or subtract whole bytes, so they have to match exactly.
    struct Case {
        int mode;
        const char* op;
        int tolerance;
    } cases[] = {{img::kModeMultiply, "-multiply", 1},
                 {img::kModeDarken, "-minimum", 0},
                 {img::kModeLighten, "-maximum", 0},
                 {img::kModeDifference, "-difference", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        auto expected = Arith(c.op, "a.pam", "b.pam");
        ASSERT_TRUE(expected);
        // Converted afresh for each mode, because the previous merge wrote its result into picture
        // one.
        auto one = ImageFromPam(*a), two = ImageFromPam(*b);
        PixelRegion r1 = WholeRegion(*one), r2 = WholeRegion(*two), d = WholeRegion(*one, true);
        ASSERT_TRUE(img::CombineRegions(r1, r2, d, nullptr, 255, c.mode, img::kAllActive, 6));
        // The largest error over all samples. PAM planes run red, green, blue while the picture
        // stores blue first, hence the index 2 - k.
        int worst = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(one->GetPixelAddress(x, y)[2 - k] - expected->At(x, y, k)));
        EXPECT_LE(worst, c.tolerance);
    }
    using Formula = double (*)(double, double);
    // For s1 = 100 and s2 = 200, Screen gives 255 - 155 * 55 / 255 = 221.6 and Overlay gives 100 *
    // (100 + 400 * 155 / 255) / 255 = 134.6. Overlay isn't symmetric, so swapping the sources
    // would fail.
    const std::pair<int, Formula> formulas[] = {
        {img::kModeScreen, [](double s1, double s2) { return 255 - (255 - s1) * (255 - s2) / 255; }},
        {img::kModeOverlay, [](double s1, double s2) { return s1 * (s1 + 2 * s2 * (255 - s1) / 255) / 255; }},
    };
    for (const auto& [mode, formula] : formulas) {
        SCOPED_TRACE(mode);
        auto one = ImageFromPam(*a), two = ImageFromPam(*b);
        PixelRegion r1 = WholeRegion(*one), r2 = WholeRegion(*two), d = WholeRegion(*one, true);
        ASSERT_TRUE(img::CombineRegions(r1, r2, d, nullptr, 255, mode, img::kAllActive, 6));
        double worst = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(
                        worst, std::abs(one->GetPixelAddress(x, y)[2 - k] - formula(a->At(x, y, k), b->At(x, y, k))));
        // The formulas keep their fractions while the compositor stores whole bytes, so an error
        // of up to 1 is accepted.
        EXPECT_LE(worst, 1.0);
    }
}

// Pictures with alpha: the blended colour still matches pamarith, and the blended alpha is the
// smaller of the two alphas (pamarith -minimum on the alpha plane).
TEST_F(CompositorReferenceTest, ModesWithAlphaMatchPamarith) {
    const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
    // The gradient becomes the alpha plane here and is turned upside down for the second picture.
    // The alphas run in opposite directions, so each picture has the smaller one over part of the
    // area.
    auto a = Make("a.pam", {"-size", size, "-seed", "3", "plasma:", "(", "-size", size, "gradient:", ")", "-alpha",
                            "off", "-compose", "CopyOpacity", "-composite", "-depth", "8"});
    auto b = Make("b.pam", {"-size", size, "-seed", "4", "plasma:", "(", "-size", size, "gradient:", "-rotate", "180",
                            ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite", "-depth", "8"});
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->depth, 4);
    // The minimum is computed on all four planes, but only plane 3, the alpha, is used from it.
    auto minimum = Arith("-minimum", "a.pam", "b.pam");
    ASSERT_TRUE(minimum);
    using Fn = void (*)(const img::BlendRow&);
    // The row functions are called directly because CombineRegions weighs colours by alpha and
    // keeps alpha 1 for these modes, so the plain blended values can't be read from its result.
    const std::tuple<Fn, const char*, int> cases[] = {{img::MultiplyRow, "-multiply", 1},
                                                      {img::DarkenRow, "-minimum", 0},
                                                      {img::LightenRow, "-maximum", 0},
                                                      {img::DifferenceRow, "-difference", 0}};
    // One conversion serves all the modes here, since the rows are written to separate buffers and
    // not back into picture one.
    auto one = ImageFromPam(*a), two = ImageFromPam(*b);
    for (const auto& [fn, op, tolerance] : cases) {
        SCOPED_TRACE(op);
        auto expected = Arith(op, "a.pam", "b.pam");
        ASSERT_TRUE(expected);
        int worst = 0, worstAlpha = 0;
        std::vector<uint8_t> out(size_t(kW) * 3), outAlpha(static_cast<size_t>(kW));
        for (int y = 0; y < kH; ++y) {
            // The fields are set by position: both sources and the output, then both alpha rows
            // and the output alpha, the length in pixels and the bytes per pixel of each source.
            // Moving a field in BlendRow would change their meaning here.
            img::BlendRow row{one->GetPixelAddress(0, y),
                              two->GetPixelAddress(0, y),
                              out.data(),
                              one->GetMaskPtr(0, y),
                              two->GetMaskPtr(0, y),
                              outAlpha.data(),
                              kW,
                              3,
                              3,
                              true,
                              true};
            fn(row);
            for (int x = 0; x < kW; ++x) {
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(out[size_t(x) * 3 + size_t(2 - k)] - expected->At(x, y, k)));
                worstAlpha = std::max(worstAlpha, std::abs(outAlpha[size_t(x)] - minimum->At(x, y, 3)));
            }
        }
        EXPECT_LE(worst, tolerance);
        // Holds for Lighten as well: its colours take the larger value, but its alpha is still the
        // smaller of the two.
        EXPECT_EQ(worstAlpha, 0);
    }
}

}  // namespace
