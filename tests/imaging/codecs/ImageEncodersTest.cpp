// The writers found by MIME type: each writes a picture that `file` names by that very type and
// ImageMagick reads; a type of no writer, spelt otherwise or with a blank, finds nothing.
#include <gtest/gtest.h>

#include "common/Process.h"
#include "imaging/ImageEncoders.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(ImageEncoders, EachMimeTypeFindsTheWriterOfThatType) {
    if (!orv::test::HaveTool("/usr/bin/file") || !orv::test::HaveTool("/usr/bin/identify"))
        ORV_SKIP_MISSING() << "file or ImageMagick missing";
    orv::test::ScratchDir dir;
    const char* const types[] = {"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"};
    for (const char* type : types) {
        img::ImageEncoderId id;
        const int index = img::FindImageEncoderClsid(type, &id);
        ASSERT_GE(index, 0) << type;
        EXPECT_EQ(id.index, index) << type;
        img::ImageSaveRequest request;
        request.path = dir / ("picture-" + std::to_string(index));
        // The GIF writer takes palette pictures; the others true colour.
        request.dib = orv::test::MakeTestDib(id.formatCode == img::kSaveGif ? 8 : 24, 13, 7);
        request.formatCode = id.formatCode;
        ASSERT_TRUE(img::WriteImageFile(request)) << type;
        int status = -1;
        const auto named = orv::RunProcessCapture({"/usr/bin/file", "-b", "--mime-type", request.path.string()});
        EXPECT_EQ(named.value_or(""), std::string(type) + "\n");
        const auto read =
            orv::RunProcessCapture({"/usr/bin/identify", "-format", "%w %h", request.path.string()}, &status);
        EXPECT_EQ(status, 0) << type;
        EXPECT_EQ(read.value_or(""), "13 7") << type;
    }
}

TEST(ImageEncoders, OtherTypesFindNothingAndLeaveTheAnswerAlone) {
    for (const char* type : {"image/JPEG", "image/webp", "", "image/jpeg ", " image/png", "image/jpg", "bmp"}) {
        img::ImageEncoderId id{42, img::kSaveTga};
        EXPECT_EQ(img::FindImageEncoderClsid(type, &id), -1) << '"' << type << '"';
        EXPECT_EQ(id.index, 42);
        EXPECT_EQ(id.formatCode, img::kSaveTga);
    }
    EXPECT_EQ(img::FindImageEncoderClsid("image/png", nullptr), 4);
}

}  // namespace
