// TIFF files in the lists: the size probe and the thumbnail go through the TIFF reader (first
// page only), honour the keep-going flag, and give nothing for damaged files.
#include <gtest/gtest.h>

#include <cmath>

#include "common/Process.h"
#include "filelist/PictureThumbnails.h"
#include "imaging/LoadDispatch.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(TiffThumbnailsTest, SizesAndThumbnailsOfTheFirstPage) {
    if (!test::HaveTool("/usr/bin/convert") || !test::HaveTool("/usr/bin/tiffcp"))
        ORV_SKIP_MISSING() << "ImageMagick or libtiff-tools missing";
    test::ScratchDir dir;
    const fs::path rgb = dir / "rgb.tif", fax = dir / "fax.tif", pages = dir / "pages.tif";
    ASSERT_EQ(
        RunProcess({"/usr/bin/convert", "-size", "640x400", "gradient:red-blue", "-compress", "lzw", rgb.string()}), 0);
    ASSERT_EQ(RunProcess({"/usr/bin/convert", "-size", "300x500", "pattern:checkerboard", "-monochrome", "-compress",
                          "group4", fax.string()}),
              0);
    ASSERT_EQ(RunProcess({"/usr/bin/tiffcp", fax.string(), rgb.string(), pages.string()}), 0);
    const struct {
        fs::path path;
        PictureSize size;
    } rows[] = {{rgb, {640, 400}}, {fax, {300, 500}}, {pages, {300, 500}}};
    for (const auto& r : rows) {
        EXPECT_EQ(GetImageFileSize(r.path, img::kTypeTiff), r.size) << r.path;
        PictureSize picture, thumb;
        auto image = MakeThumbnailImage(r.path, nullptr, img::kTypeTiff, &picture, &thumb);
        ASSERT_NE(image, nullptr) << r.path;
        EXPECT_EQ(picture, r.size);
        EXPECT_EQ(thumb, FitToThumbnailCell(r.size.width, r.size.height));
    }
    // The gradient's corners survive the shrinking: red at the top, blue at the bottom.
    auto image = MakeThumbnailImage(rgb, nullptr, img::kTypeTiff, nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_GT(image->pixels[0], 200);
    EXPECT_LT(image->pixels[2], 50);
    const size_t last = image->pixels.size() - 4;
    EXPECT_LT(image->pixels[last], 50);
    EXPECT_GT(image->pixels[last + 2], 200);

    std::atomic<bool> keepGoing{false};
    EXPECT_EQ(MakeThumbnailImage(rgb, &keepGoing, img::kTypeTiff, nullptr, nullptr), nullptr);
    std::string damaged = test::ReadFile(rgb).substr(0, 20);
    test::WriteFile(dir / "damaged.tif", damaged);
    EXPECT_EQ(MakeThumbnailImage(dir / "damaged.tif", nullptr, img::kTypeTiff, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetImageFileSize(dir / "damaged.tif", img::kTypeTiff), (PictureSize{}));
}

}  // namespace
}  // namespace orv
