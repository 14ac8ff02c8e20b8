// Camera raw files in the lists: the size probe takes LibRaw's output size for raw, JPEG and TIFF
// codes, the thumbnail is the raw file's embedded preview with the sensor's size, and files LibRaw
// does not read as raw data keep their own routes; DICOM, DCX and PNM have neither.
#include <gtest/gtest.h>

#include "common/Process.h"
#include "filelist/PictureThumbnails.h"
#include "imaging/LoadDispatch.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(RawThumbnailsTest, SizesAndThumbnailsByCode) {
    if (!test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    test::ScratchDir dir;
    fs::path source = test::SourceDir();
    if (source.empty()) source = fs::path(__FILE__).parent_path().parent_path().parent_path();
    const fs::path script = source / "tests" / "imaging" / "codecs" / "make-dng.py";
    const fs::path preview = dir / "preview.jpg", dng = dir / "turned.dng", jpeg = dir / "plain.jpg";
    ASSERT_EQ(RunProcess({"/usr/bin/convert", "-size", "40x30", "gradient:red-blue", preview.string()}), 0);
    ASSERT_EQ(RunProcess({"/usr/bin/python3", script.string(), dng.string(), "--orientation", "6", "--preview",
                          preview.string()}),
              0);
    ASSERT_EQ(RunProcess({"/usr/bin/convert", "-size", "90x70", "gradient:red-blue", jpeg.string()}), 0);

    for (uint16_t code : {img::kTypeCameraRaw, img::kTypeTiff, img::kTypeJpeg}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(GetImageFileSize(dng, code), (PictureSize{48, 64}));  // turned by its orientation
        DecodedPicture pic = LoadPictureForThumbnail(dng, nullptr, code);
        ASSERT_TRUE(pic.Ok());
        EXPECT_EQ(img::GetDibWidth(pic.dib.Data()), 40);
        EXPECT_EQ(pic.full, (PictureSize{64, 48}));  // the sensor's size
    }
    EXPECT_EQ(GetImageFileSize(jpeg, img::kTypeJpeg), (PictureSize{90, 70}));
    EXPECT_TRUE(LoadPictureForThumbnail(jpeg, nullptr, img::kTypeJpeg).Ok());
    std::atomic<bool> stop{false};
    EXPECT_FALSE(LoadPictureForThumbnail(dng, &stop, img::kTypeCameraRaw).Ok());
    for (uint16_t code : {img::kTypeDcx, img::kTypeDicom, img::kTypePnm})
        EXPECT_EQ(GetImageFileSize(dng, code), (PictureSize{0, 0})) << code;
}

}  // namespace
}  // namespace orv
