// The one include builds on its own and reaches the library's operations.
#include "imaging/Imaging.h"

#include <gtest/gtest.h>

TEST(ImagingNames, TheOneIncludeReachesTheOperations) {
    img::PackedDib d = img::CreateStandardColorDib(8, 3, 2, 10);
    ASSERT_FALSE(d.IsNull());
    // The asked count of 10 is kept, so the table measures ten four-byte entries, 40 bytes, and
    // not the 1024 of a full 8-bit table.
    EXPECT_EQ(img::GetDibColorTableSize(d.Data()), 10 * 4);
    ASSERT_TRUE(img::SetDibPixelValue(2, 1, 7, d.Data()));
    uint32_t v = 0;
    ASSERT_TRUE(img::GetDibPixelValue(2, 1, v, d.Data()));
    EXPECT_EQ(v, 7u);
    img::LogPalette rec;
    EXPECT_EQ(img::CreateVgaPalette(&rec)->GetEntryCount(), 16);
}

#include "common/GeneralOptions.h"

TEST(ImagingNames, SettingsFromTheSharedRecordAndOptions) {
    orv::GeneralOptions options;
    orv::AppSharedState state;
    options.undoLevel = 5;
    options.paletteType = 1;
    state.paletteDevice = 1;
    state.saveBitDepth = 8;
    img::ImagingSettings s = img::MakeImagingSettings(options, state);
    EXPECT_EQ(s.undoLevel, 5);
    EXPECT_EQ(s.displayPaletteType, 1);
    EXPECT_TRUE(s.paletteDevice);
    EXPECT_EQ(s.saveBitDepth, 8);
    // The image takes its undo depth from the settings it is built with, so the value set in the
    // options reaches it by way of MakeImagingSettings.
    img::CDibImage im(s);
    EXPECT_EQ(im.undoLevel, 5);
}
