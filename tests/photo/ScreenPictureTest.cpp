// Reducing a picture to its size on the screen: against ImageMagick's box scaling where the
// blocks are whole, the block means where they are not, and the pictures it leaves to others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../imaging/ImagingTestSupport.h"
#include "imaging/LoadDispatch.h"
#include "photo/ImageDocumentModel.h"
#include "photo/ScreenPicture.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::test;

// Checks the reduction of a 24-bit picture against two references: ImageMagick's output and block
// means summed here pixel by pixel. Each test writes its source file with ImageMagick, loads it
// into the fixture's one document and hands that document's image to the reducer. Opening another
// file replaces the picture, so the image must be taken from the document after the open it
// belongs to.
class ScreenPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
    }
    // The arguments go between the program name and the output path, whose extension picks the
    // format written. The checks are non-fatal because a fatal one needs a void function, so a
    // failed open still returns the document.
    photo::ImageDocumentModel& Open(const std::string& name, uint16_t code, std::vector<std::string> args) {
        const auto path = dir / name;
        std::vector<std::string> argv{"/usr/bin/convert"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(path.string());
        EXPECT_TRUE(orv::test::Run(argv));
        EXPECT_TRUE(doc.Open(path, code));
        return doc;
    }
    ScratchDir dir;
    photo::ImageDocumentModel doc;
};

TEST_F(ScreenPictureTest, WholeBlocksMatchImageMagicksBoxScaling) {
    Open("p.png", img::kTypePng, {"-size", "96x64", "-seed", "3", "plasma:", "-depth", "8", "-type", "TrueColor"});
    ASSERT_EQ(doc.Image().bitCount, 24);
    // Each factor divides both 96 and 64, so all blocks are whole squares; factor 8 gives 12 x 8.
    for (int factor : {2, 4, 8}) {
        SCOPED_TRACE(factor);
        photo::ScreenPixels px;
        ASSERT_TRUE(photo::ReduceToScreen(doc.Image(), 96 / factor, 64 / factor, px));
        // The "!" forces the exact size whatever the aspect ratio, and "rgb:-" sends bare RGB
        // bytes to standard output, with no header to skip.
        const auto expected = orv::test::Run({"/usr/bin/convert", (dir / "p.png").string(), "-scale",
                                              std::to_string(96 / factor) + "x" + std::to_string(64 / factor) + "!",
                                              "-depth", "8", "rgb:-"});
        ASSERT_TRUE(expected);
        // Three bytes per pixel without row padding; a shorter buffer on either side would spoil
        // the byte-by-byte loop below.
        ASSERT_EQ(expected->size(), size_t(px.width) * px.height * 3);
        int worst = 0;
        for (size_t i = 0; i < expected->size(); ++i)
            worst = std::max(worst, std::abs(int(uint8_t((*expected)[i])) - int(px.rgb.get()[i])));
        EXPECT_LE(worst, 1);
    }
}

TEST_F(ScreenPictureTest, UnevenBlocksAreTheirPixelsMeans) {
    // 7 x 5 to 3 x 2: columns 0-1, 2-3, 4-6 and rows 0-1, 2-4.
    Open("u.bmp", img::kTypeBmp,
         {"-size", "7x5", "-seed", "5", "plasma:", "-depth", "8", "-type", "TrueColor", "-compress", "None", "-define",
          "bmp:format=bmp3"});
    img::CDibImage& image = doc.Image();
    ASSERT_EQ(image.bitCount, 24);
    photo::ScreenPixels px;
    ASSERT_TRUE(photo::ReduceToScreen(image, 3, 2, px));
    // Edges are the rounded-down multiples of 7/3 and 5/2: 14/3 gives 4, so the last column block
    // takes three pixels.
    const int xs[] = {0, 2, 4, 7}, ys[] = {0, 2, 5};
    for (int oy = 0; oy < 2; ++oy)
        for (int ox = 0; ox < 3; ++ox) {
            unsigned sum[3] = {}, n = 0;
            for (int y = ys[oy]; y < ys[oy + 1]; ++y)
                for (int x = xs[ox]; x < xs[ox + 1]; ++x, ++n) {
                    uint32_t c = 0;
                    image.GetPixelColor(x, y, c);  // 0x00BBGGRR
                    for (int k = 0; k < 3; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
                }
            // Adding n / 2 rounds to nearest: the last block has 3 x 3 pixels, so a sum of 50
            // gives (50 + 4) / 9 = 6, not 5.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(px.rgb.get()[(oy * 3 + ox) * 3 + k], (sum[k] + n / 2) / n) << ox << "," << oy << " " << k;
        }
    // The whole picture into one pixel, and the picture's own size.
    ASSERT_TRUE(photo::ReduceToScreen(image, 1, 1, px));
    EXPECT_EQ(px.width, 1);
    ASSERT_TRUE(photo::ReduceToScreen(image, 7, 5, px));
}

TEST_F(ScreenPictureTest, LeavesOtherPicturesAlone) {
    Open("m.png", img::kTypePng, {"-size", "8x8", "xc:rgba(255,0,0,0.5)"});
    photo::ScreenPixels px;
    EXPECT_FALSE(photo::ReduceToScreen(doc.Image(), 4, 4, px)) << "a masked picture";
    Open("g.gif", img::kTypeGif, {"-size", "8x8", "gradient:red-blue"});
    EXPECT_FALSE(photo::ReduceToScreen(doc.Image(), 4, 4, px)) << "an indexed picture";
    Open("c.bmp", img::kTypeBmp, {"-size", "8x8", "xc:green", "-type", "TrueColor", "-define", "bmp:format=bmp3"});
    // Rules out depth as the cause of the refusals below, leaving only the sizes: zero, negative,
    // or larger than 8 on one side.
    ASSERT_EQ(doc.Image().bitCount, 24);
    for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {9, 4}, {4, 9}, {-1, -1}})
        EXPECT_FALSE(photo::ReduceToScreen(doc.Image(), w, h, px)) << w << "x" << h;
    // The same result object went through every refusal above, so none of them may have allocated
    // pixels.
    EXPECT_EQ(px.rgb, nullptr);
    img::CDibImage empty;
    EXPECT_FALSE(photo::ReduceToScreen(empty, 1, 1, px));
}

}  // namespace
