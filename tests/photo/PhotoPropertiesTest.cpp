// The photo properties box: which record it reports for a file, and the unknown-file answer.
#include <gtest/gtest.h>

#include <cstring>

#include "photo/PhotoProperties.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each case passes a stub identifier in place of a real decoder. The stubs count their calls, so
// the test checks the text and also whether the file's type led to a question at all.
TEST(PhotoProperties, RecordFoundSizeAloneOrUnknown) {
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
    orv::test::ScratchDir dir;
    // A JPEG without EXIF, as ImageMagick writes it.
    const auto jpeg = dir / "plain.jpg";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "8x6", "xc:#336699", "-strip", jpeg.string()}));
    int asked = 0;
    // Refuses and leaves the record untouched, so a size in the report can only be the one passed
    // in.
    const img::PhotoIdentifier nothing = [&](const std::filesystem::path&, img::ExifInfo&) {
        ++asked;
        return false;
    };
    // Fills in 4000 x 3000, unlike any size the cases pass in, so the text shows whether the
    // record or the given size was used.
    const img::PhotoIdentifier camera = [&](const std::filesystem::path&, img::ExifInfo& record) {
        ++asked;
        std::strcpy(record.cameraMake, "Testmaker");
        record.width = 4000;
        record.height = 3000;
        return true;
    };
    struct Case {
        const char* name;
        std::filesystem::path path;
        int code, width, height;
        const img::PhotoIdentifier* identify;
        bool known;
        int asks;
        std::vector<std::string> parts;
    };
    // The same PNG path appears with and without a size: 5 x 7 makes it known, 0 x 0 does not.
    // Both pass the camera stub yet expect no call to it.
    const Case cases[] = {
        {"JPEG without EXIF: the size given",
         jpeg,
         203,
         8,
         6,
         &nothing,
         true,
         1,
         {"Width x Height   : 8 x 6\n", "Flash used   : No\n"}},
        {"camera raw: the decoder's record",
         dir / "x.nef",
         219,
         10,
         10,
         &camera,
         true,
         1,
         {"Testmaker", "4000 x 3000"}},
        {"TIFF: the decoder's record", dir / "x.tif", 208, 1, 1, &camera, true, 1, {"Testmaker"}},
        {"PNG: not asked, the size", dir / "x.png", 202, 5, 7, &camera, true, 0, {"5 x 7"}},
        {"no record and no size", dir / "x.png", 202, 0, 0, &camera, false, 0, {"Unknown file type!"}},
        {"missing JPEG, no size", dir / "gone.jpg", 203, 0, 0, &nothing, false, 1, {"Unknown file type!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both stubs add to this one counter, so it restarts for each case.
        asked = 0;
        const photo::PhotoPropertiesReport r =
            photo::MakePhotoPropertiesReport(c.path, c.code, c.width, c.height, *c.identify);
        EXPECT_EQ(r.known, c.known);
        EXPECT_EQ(asked, c.asks);
        for (const std::string& part : c.parts) EXPECT_TRUE(Contains(r.text, part)) << r.text;
    }
    // Both boxes go to the user through the notifier.
    orv::test::RecordingNotifierScope notes;
    // The notifier scope above must already be in place, since it collects the texts in the order
    // shown.
    photo::ShowPhotoProperties(jpeg, 203, 8, 6, nothing);
    img::ExifInfo record;
    record.width = 2;
    record.height = 3;
    photo::ShowPhotoPropertiesBox(record, 203);
    // Stops here on a wrong count, before the lines below index the list.
    ASSERT_EQ(notes.shown.size(), 2u);
    EXPECT_TRUE(Contains(notes.shown[0], "8 x 6"));
    EXPECT_TRUE(Contains(notes.shown[1], "2 x 3"));
}

}  // namespace
