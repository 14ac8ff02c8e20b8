// The PNG calls over bare DIBs: the same pictures as the image-object calls give.
#include <gtest/gtest.h>

#include <atomic>

#include "imaging/DibImage.h"
#include "imaging/formats/PngFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

// ImageMagick makes one interlaced PNG with a varying alpha channel, and both readers decode that
// same file, so the image-object call serves as the reference for the DIB call.
TEST(PngDibPair, ReadGivesThePictureAndItsFlags) {
    if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "needs ImageMagick";
    ScratchDir dir;
    const auto png = dir / "alpha.png";
    ASSERT_TRUE(Magick({"-size", "21x13", "gradient:red-blue", "(", "-size", "21x13", "gradient:", ")", "-alpha", "off",
                        "-compose", "CopyOpacity", "-composite", "-interlace", "PNG", "PNG32:" + png.string()}));
    int32_t colour = 0, interlaced = 0, transparency = 0;
    const img::PackedDib dib = img::ReadPngFileToDib(png, &colour, &interlaced, &transparency);
    ASSERT_FALSE(dib.IsNull());
    // Alpha does not make the DIB 32-bit: only the colours come back, and the transparency output
    // tells that there was alpha.
    EXPECT_EQ(img::GetDibBitCount(dib.Data()), 24);
    EXPECT_EQ(interlaced, 1);
    EXPECT_EQ(transparency, 1);
    int32_t laced = 0, colour2 = -1, saved = 0;
    auto image = img::ReadPngFile(png, &laced, &colour2, &saved, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(colour, colour2);
    EXPECT_TRUE(SameRgb(DibRgb(dib), ImageRgb(*image)));
    // The flag is false before the call starts, so the read gives up with a null DIB although the
    // file is good.
    std::atomic<bool> keepGoing{false};
    EXPECT_TRUE(img::ReadPngFileToDib(png, nullptr, nullptr, nullptr, &keepGoing).IsNull());
}

TEST(PngDibPair, WriteKeepsThePictureAndMarksTheTransparentEntry) {
    ScratchDir dir;
    img::PackedDib dib = MakeTestDib(8, 17, 9, 4);
    // The colour table follows the 40-byte header, 4 bytes an entry, stored blue, green, red;
    // index 3 starts at byte 52.
    const uint8_t* entry = dib.Data() + 40 + 4 * 3;  // the fourth colour becomes transparent
    // The colour argument has red in its low byte, the reverse of the table's order.
    const int32_t transparent = int32_t(entry[2] | entry[1] << 8 | entry[0] << 16);
    const auto png = dir / "ours.png";
    ASSERT_EQ(img::WritePngFileFromDib(png, dib, false, true, transparent), 1);
    int32_t laced = 0, colour = -1, saved = 0;
    auto image = img::ReadPngFile(png, &laced, &colour, &saved, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(saved, 8);
    EXPECT_TRUE(image->HasMask());
    EXPECT_TRUE(SameRgb(ImageRgb(*image), DibRgb(dib)));
    // The folder does not exist, so the file cannot be made and the call answers 0.
    EXPECT_EQ(img::WritePngFileFromDib(dir / "missing" / "x.png", dib, false, false, -1), 0);
}

}  // namespace
}  // namespace orv::test
