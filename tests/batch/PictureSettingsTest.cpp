// Target sizes, save formats, the rules between the Change Format and Optimize settings, the
// settings in the profile, and the Resize and Thumbnail dialog's arithmetic.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "batch/OptimizeSave.h"
#include "batch/OptimizeSettings.h"
#include "batch/ResizeModel.h"
#include "batch/ResizeSettings.h"
#include "common/FileTypeCodes.h"
#include "imaging/formats/OpeningFilters.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace batch;

// One case for ComputeTargetSize: W and H are the picture's size, w and h the expected target.
// Proportion 0 leaves the sides free, 1 makes the height follow the width, and 2 makes the width
// follow the height, in which case the text of the following side is ignored.
struct TargetRow {
    const char* name;
    int unit;
    int proportion;
    const char* widthText;
    const char* heightText;
    int64_t W, H;
    int resolution;
    int64_t w, h;
};

TEST(BatchTargetSize, UnitsAndProportionModes) {
    // Percentages round: 50% of 1001 is 500.5 and gives 501. Inches truncate: "7.9" at resolution
    // 0, taken as 1, gives 7. Centimetres go through inches, so 2.54 at 100 per inch gives 100. A
    // following side keeps the picture's ratio: 1.5 inches at 200 is 300 high, and 1000 x 300 /
    // 500 makes it 600 wide.
    const TargetRow rows[] = {
        {"percent, height follows the width's percentage", kUnitPercent, 1, "50", "10", 1001, 600, 96, 501, 300},
        {"percent, width follows the height's percentage", kUnitPercent, 2, "10", "50", 1001, 600, 96, 501, 300},
        {"percent, free", kUnitPercent, 0, "50", "10", 1001, 600, 96, 501, 60},
        {"pixels, width follows height", kUnitPixels, 2, "1", "300", 1000, 600, 96, 500, 300},
        {"pixels, height follows width", kUnitPixels, 1, "250", "1", 1000, 600, 96, 250, 150},
        {"pixels, free", kUnitPixels, 0, "250", "40", 1000, 600, 96, 250, 40},
        {"inches, height follows width", kUnitInches, 1, "2", "9", 1000, 500, 300, 600, 300},
        {"inches at resolution 0 use 1", kUnitInches, 0, "7.9", "3", 1000, 500, 0, 7, 3},
        {"inches, width follows height", kUnitInches, 2, "0", "1.5", 1000, 500, 200, 600, 300},
        {"centimetres", kUnitCentimetres, 0, "2.54", "5.08", 10, 10, 100, 100, 200},
        {"centimetres at resolution 0", kUnitCentimetres, 0, "254", "2.54", 10, 10, 0, 100, 1},
    };
    for (const TargetRow& r : rows) {
        ResizeSettings s;
        // Only the height's unit is set, and the expected widths follow it too: ComputeTargetSize
        // measures both sides in that unit.
        s.heightUnit = r.unit;
        s.widthText = r.widthText;
        s.heightText = r.heightText;
        s.resolution = r.resolution;
        TargetSize t = ComputeTargetSize(s, r.W, r.H, r.proportion);
        EXPECT_EQ(t.width, r.w) << r.name;
        EXPECT_EQ(t.height, r.h) << r.name;
    }
}

TEST(BatchTargetSize, SizesNoResampleCanMakeAreRefused) {
    // The width text decides these cases. "1e309" is beyond the range of a double, and 99999999999
    // percent of 800 is far past the largest side, 65535. Text after a leading number is ignored,
    // so "  +12xyz" counts as 12.
    struct Row {
        const char* widthText;
        int unit;
        bool usable;
    } rows[] = {
        {"0", kUnitPixels, false},       {"-5", kUnitPixels, false},    {"1e309", kUnitInches, false},
        {"nan", kUnitInches, false},     {"abc", kUnitPixels, false},   {"99999999999", kUnitPercent, false},
        {"65535", kUnitPixels, true},    {"65536", kUnitPixels, false}, {"640", kUnitPixels, true},
        {"  +12xyz", kUnitPixels, true},
    };
    for (const Row& r : rows) {
        ResizeSettings s;
        s.heightUnit = r.unit;
        s.widthText = r.widthText;
        s.heightText = "100";
        TargetSize t = ComputeTargetSize(s, 800, 600, kProportionFree);
        EXPECT_EQ(t.IsUsable(), r.usable) << r.widthText;
    }
    // Both sides allowed, the area not: 65535 x 65535 is past the imaging limits.
    EXPECT_FALSE((TargetSize{65535, 65535}.IsUsable()));
    // This is 268,435,456 pixels and still passes, while the square above has about 4.29 billion.
    EXPECT_TRUE((TargetSize{16384, 16384}.IsUsable()));
}

TEST(BatchTargetSize, OneSideInItsOwnUnit) {
    ResizeSettings s;
    s.widthText = "50";
    s.widthUnit = kUnitPercent;
    s.heightText = "2";
    s.heightUnit = kUnitCentimetres;
    s.resolution = 254;
    // Unlike ComputeTargetSize, the two single-side functions each use their own side's unit. The
    // width is 50% of 1001, rounded up to 501. The height is 2 / 2.54 x 254 = 200, and the
    // picture's 999 plays no part in it.
    EXPECT_EQ(TargetWidthFor(s, 1001), 501);
    EXPECT_EQ(TargetHeightFor(s, 999), 200);
    s.heightUnit = kUnitInches;
    s.resolution = 0;
    // Resolution 0 counts as 1 here as well, so 2 inches become 2 pixels.
    EXPECT_EQ(TargetHeightFor(s, 999), 2);
}

TEST(BatchSaveFormat, ByTypeOfThePath) {
    orv::test::ScratchDir dir;
    orv::OpeningFilterDatabase db({dir.Path(), dir.Path()}, true);
    db.LoadOpeningFilters();
    struct Row {
        const char* path;
        int format;
    } rows[] = {
        {"/p/a.bmp", 0},  {"/p/a.DIB", 1},  {"/p/a.rle", 2},   {"/p/a.gif", 3},  {"/p/a.jpg", 4},
        {"/p/a.pcx", 5},  {"/p/a.tga", 6},  {"/p/a.tif", 7},   {"/p/a.png", 10}, {"/p/a.psd", 11},
        {"/p/a.nef", 11}, {"/p/a.cr2", 11}, {"/p/a.b.JPG", 4}, {"/p/noext", 11},
    };
    // The last extension decides, whatever its case: "a.b.JPG" gives 4. Types that can be opened
    // but not saved, such as .nef, give 11, the same as a path without an extension.
    for (const Row& r : rows) EXPECT_EQ(GetSaveFormatForPath(r.path), r.format) << r.path;

    // A choice past the format list keeps the target's type, PNG for a type nothing writes.
    OptimizeSettings s;
    s.formatIndex = 7;
    EXPECT_EQ(ApplyOptimizeSaveSettings(s, "/p/x.psd").formatCode, img::kSavePng);
    EXPECT_EQ(ApplyOptimizeSaveSettings(s, "/p/x.tif").formatCode, img::kSaveTiff);
    // Done while db is still alive, so that no table published from it is left for later tests.
    orv::PublishOpeningPatternTable(nullptr);
}

// Progressive and interlace are set to opposite values, so a format that took the wrong one of the
// two would be noticed.
TEST(BatchSaveOptions, EachFormatTakesItsOwnSettings) {
    OptimizeSettings s;
    s.quality = 33;
    s.progressive = 1;
    s.optimized = 1;
    s.interlace = 0;
    s.transparency = 1;
    s.matteColor = 0x123456;
    s.bitDepth = 24;
    s.formatIndex = kFormatJpeg;
    OptimizeSaveOptions j = ApplyOptimizeSaveSettings(s, "/x.png");
    EXPECT_EQ(j.formatCode, img::kSaveJpeg);
    EXPECT_EQ(j.shared.jpegQuality, 33);
    EXPECT_EQ(j.shared.interlaced, 1);  // progressive
    EXPECT_EQ(j.optimizedCoding, 1);
    EXPECT_EQ(j.shared.keepAlpha, 0);
    s.formatIndex = kFormatGif;
    // The depth is set by hand, without UpdateDerivedSettings, and reaches the save options as it
    // stands.
    s.bitDepth = 8;
    OptimizeSaveOptions g = ApplyOptimizeSaveSettings(s, "/x.png");
    EXPECT_EQ(g.formatCode, img::kSaveGif);
    EXPECT_EQ(g.shared.interlaced, 0);  // interlace, not progressive
    EXPECT_EQ(g.shared.keepAlpha, 1);
    EXPECT_EQ(g.shared.backgroundColor, 0x123456);
    EXPECT_EQ(g.shared.saveBitDepth, 8);
    // Listed in the order of formatIndex, because the loop below uses the index directly. The
    // array needs an entry for each of the kFormatChoices formats.
    const int codes[] = {img::kSaveJpeg, img::kSavePng, img::kSaveGif, img::kSaveBmp,
                         img::kSaveTiff, img::kSavePcx, img::kSaveTga};
    for (int f = 0; f < kFormatChoices; ++f) {
        s.formatIndex = f;
        EXPECT_EQ(ApplyOptimizeSaveSettings(s, "/x.psd").formatCode, codes[f]) << f;
    }
}

TEST(BatchOptimizeSettings, DerivedDepthTransparencyAndDithering) {
    // The first five numbers go in, the last three are expected. Without index mode, and for JPEG,
    // the depth is 24 and dithering is cleared. Otherwise exactly 2 colours give 1 bit, 3 to 16
    // give 4, and the rest give 8, a single colour included. Of the formats listed, only PNG and
    // GIF keep transparency.
    struct Row {
        const char* name;
        int format, indexMode, colorCount, transparency, dithering;
        int depth, wantTransparency, wantDithering;
    } rows[] = {
        {"JPEG is 24 bits without transparency", kFormatJpeg, 1, 2, 1, 1, 24, 0, 0},
        {"2 colours give 1 bit", kFormatPng, 1, 2, 1, 1, 1, 1, 1},
        {"3 colours give 4 bits", kFormatPng, 1, 3, 0, 1, 4, 0, 1},
        {"16 colours give 4 bits", kFormatGif, 1, 16, 1, 0, 4, 1, 0},
        {"17 colours give 8 bits", kFormatGif, 1, 17, 1, 1, 8, 1, 1},
        {"1 colour gives 8 bits", kFormatPng, 1, 1, 0, 0, 8, 0, 0},
        {"no index mode is 24 bits without dithering", kFormatPng, 0, 16, 1, 1, 24, 1, 0},
        {"BMP drops transparency", kFormatBmp, 1, 256, 1, 1, 8, 0, 1},
        {"TGA drops transparency", kFormatTga, 0, 256, 1, 0, 24, 0, 0},
    };
    for (const Row& r : rows) {
        OptimizeSettings s;
        s.formatIndex = r.format;
        s.indexMode = r.indexMode;
        s.colorCount = r.colorCount;
        s.transparency = r.transparency;
        s.dithering = r.dithering;
        // Overwrites the transparency and dithering flags themselves, so a choice the format does
        // not support is lost from the settings and not merely ignored.
        s.UpdateDerivedSettings();
        EXPECT_EQ(s.bitDepth, r.depth) << r.name;
        EXPECT_EQ(s.transparency, r.wantTransparency) << r.name;
        EXPECT_EQ(s.dithering, r.wantDithering) << r.name;
    }
}

TEST(BatchOptimizeSettings, FormatRulesAutoColoursAndPictureFacts) {
    OptimizeSettings s;
    s.formatIndex = kFormatGif;
    // GIF holds only indexed pictures, so its rule turns index mode on.
    s.ApplyFormatRules();
    EXPECT_EQ(s.indexMode, 1);
    s.dithering = s.transparency = 1;
    s.formatIndex = kFormatJpeg;
    s.ApplyFormatRules();
    // JPEG has neither a palette nor transparency. A sum of 0 checks that all three flags were
    // cleared.
    EXPECT_EQ(s.indexMode + s.dithering + s.transparency, 0);

    // Auto takes the picture's own count: 3 colours, 4 bits.
    s.formatIndex = kFormatPng;
    s.indexMode = 1;
    s.colorsUsed = 3;
    s.ChooseColorCount(0);
    EXPECT_EQ(s.colorCount, 3);
    EXPECT_EQ(s.bitDepth, 4);
    // More colours than a palette can hold: the automatic choice stops at 256.
    s.colorsUsed = 300;
    s.ChooseColorCount(0);
    EXPECT_EQ(s.colorCount, 256);
    // Any choice other than 0 ignores the picture's count. Index 1 means 2 colours, and the depth
    // is updated in the same call.
    s.ChooseColorCount(1);
    EXPECT_EQ(s.colorCount, 2);
    EXPECT_EQ(s.bitDepth, 1);

    EXPECT_EQ(ColorsUsedText(300), ">=256");
    // Exactly 256 already shows as open-ended; 255 is the last count shown as a number.
    EXPECT_EQ(ColorsUsedText(256), ">=256");
    EXPECT_EQ(ColorsUsedText(255), "255");
    EXPECT_EQ(FileTypeText(203), "JPEG");
    EXPECT_EQ(FileTypeText(204), "UNKNOWN");
}

TEST(BatchOptimizeSettings, ProfileRoundTripAndPictureTakeOver) {
    // The profile starts empty, so the first load shows the defaults.
    plat::Profile p;
    OptimizeSettings fresh;
    fresh.LoadSettings(p);
    EXPECT_EQ(fresh.quality, 75);
    EXPECT_EQ(fresh.paletteType, kPaletteAdaptive);
    EXPECT_EQ(fresh.formatIndex, kFormatPng);
    EXPECT_EQ(fresh.matteColor, 0xFFFFFF);
    EXPECT_EQ(fresh.nameMask, "%f (%n)");

    OptimizeSettings s;
    s.quality = 12;
    s.colorCountIndex = 5;
    s.paletteType = kPaletteWebSafe;
    s.indexMode = 1;
    s.formatIndex = kFormatTiff;
    s.interlace = s.optimized = s.dithering = s.progressive = 1;
    s.addColors = 3;
    s.matteColor = kNoMatte;
    s.nameMask = "x-%n";
    s.SaveSettings(p);
    OptimizeSettings back;
    back.LoadSettings(p);
    // The count was never set in s before saving. Loading works it out from the saved index: 2 to
    // the power 5 is 32.
    EXPECT_EQ(back.colorCount, 32);
    // The colours used, the depth and the count are lined up by hand, so the comparison below
    // speaks for the other fields.
    back.colorsUsed = s.colorsUsed;
    back.bitDepth = s.bitDepth;
    s.colorCount = 32;
    EXPECT_EQ(back, s);

    // A JPEG picture's progressive flag follows its interlacing; the palette goes adaptive.
    back.TakePictureProperties(p, 203, true, true, 0x00FF00);
    EXPECT_EQ(back.paletteType, kPaletteAdaptive);
    EXPECT_EQ(back.progressive, 1);
    EXPECT_EQ(back.interlace, 1);
    EXPECT_EQ(back.matteColor, 0x00FF00);
    EXPECT_EQ(back.transparency, 0);  // TIFF keeps no transparency
}

TEST(BatchOptimizeSettings, CancelRestoresTheOpeningAfterSeveralOks) {
    // The list gets a copy of the settings at each opening, before any change. Openings confirmed
    // with OK leave their copies in it, so a Cancel must take the newest copy and not the first.
    OptimizeSnapshotList list;
    OptimizeSettings s;
    for (int q : {10, 20, 30}) {  // three openings confirmed with OK
        list.Push(s);
        s.quality = q;
    }
    list.Push(s);  // the fourth opening, then changes and Cancel
    const OptimizeSettings opening = s;
    s.quality = 99;
    s.formatIndex = kFormatGif;
    ASSERT_TRUE(list.Undo(s));
    EXPECT_EQ(s, opening);
    // Four copies were pushed and one was taken back, which leaves three. The cancelled state with
    // quality 99 moved to the redo side.
    EXPECT_EQ(list.UndoCount(), 3u);
    EXPECT_EQ(list.RedoCount(), 1u);
    list.Clear();
    // With nothing left to undo, the call returns false and leaves the settings as they were.
    EXPECT_FALSE(list.Undo(s));
    EXPECT_EQ(s, opening);
}

TEST(BatchResizeSettings, QualityKeyAndRadiusSurviveRunsInAnyLocale) {
    plat::Profile p;
    ResizeSettings s;
    s.resampleQuality = 2;
    s.sharpenRadius = 1.5;
    s.widthText = "640";
    s.Save(p);
    // Stored with two decimals and two trailing spaces, and compared as exact text.
    EXPECT_EQ(p.GetString(kImageSizeSection, "sharpen radius"), "1.50  ");
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string that the returned pointer
    // refers to.
    std::string saved = old ? old : "C";
    // German writes a decimal comma. Formatting by locale would store "2,25", and parsing by
    // locale would stop at the point in "2.25" and return 2. Where the locale is not installed,
    // the rest still runs in the current one.
    bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (!comma) ORV_NOTE_MISSING() << "de_DE.UTF-8 locale missing";
    s.sharpenRadius = 2.25;
    s.Save(p);
    ResizeSettings back;
    back.Load(p, 72);
    // The locale belongs to the whole process, so it is put back before the checks, after both the
    // save and the load have run under it.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(p.GetString(kImageSizeSection, "sharpen radius"), "2.25  ");
    EXPECT_DOUBLE_EQ(back.sharpenRadius, 2.25);
    EXPECT_EQ(back.resampleQuality, 2);  // what the dialog stored, not the default
    EXPECT_EQ(back.widthText, "640");
    // The resolution comes from the argument of Load.
    EXPECT_EQ(back.resolution, 72);

    // Only the older key: it is read.
    plat::Profile older;
    older.WriteInt(kImageSizeSection, "quality", 0);
    // A radius that is not a number falls back to 1.5.
    older.WriteString(kImageSizeSection, "sharpen radius", "abc");
    ResizeSettings o;
    o.Load(older, 96);
    EXPECT_EQ(o.resampleQuality, 0);
    EXPECT_DOUBLE_EQ(o.sharpenRadius, 1.5);
}

// Leaves the units at their defaults. The estimates below rely on these being pixels.
ResizeSettings Pixels(const char* w, const char* h) {
    ResizeSettings s;
    s.widthText = w;
    s.heightText = h;
    return s;
}

TEST(BatchResizeModel, ConstrainedEditsFollowAndRefuse) {
    // The arguments are the picture's width and height, its file size in bytes, its resolution and
    // the size flag.
    ResizeModel m(1001, 333, 100000, 96, 1);
    ResizeSettings s = Pixels("100", "100");
    s.widthUnit = s.heightUnit = kUnitPercent;
    m.Open(s);
    ASSERT_TRUE(m.ChangeConstraint(kConstraintWidth));
    ASSERT_TRUE(m.EditWidth("50"));
    // A following percentage is written with two decimals, a following pixel side as a whole
    // number. Half of 333 is 166.5, which the unit change below turns into 166 and the next width
    // edit into 167.
    EXPECT_EQ(m.HeightText(), "50.00");
    m.ChangeHeightUnit(kUnitPixels);
    EXPECT_EQ(m.HeightText(), "166");  // the percentage applied truncates
    ASSERT_TRUE(m.EditWidth("50"));    // a following pixel side rounds
    EXPECT_EQ(m.HeightText(), "167");
    // Half of 1001 is 500.5 and ends as 500 in the model, while ComputeTargetSize rounds the same
    // input to 501.
    EXPECT_EQ(m.Width(), 500);
    EXPECT_EQ(m.Height(), 167);

    // The following side refuses edits and keeps its text and size.
    EXPECT_FALSE(m.EditHeight("10"));
    EXPECT_EQ(m.HeightText(), "167");
    EXPECT_EQ(m.Height(), 167);
    // So does a leading side given nothing usable.
    for (const char* bad : {"0", "-5", "abc", "nan", "1e309", "99999999999"}) {
        EXPECT_FALSE(m.EditWidth(bad)) << bad;
        EXPECT_EQ(m.WidthText(), "50") << bad;
        EXPECT_EQ(m.Width(), 500) << bad;
        EXPECT_EQ(m.Height(), 167) << bad;
    }
    // Height leads now: the width follows, and width edits are refused.
    ASSERT_TRUE(m.ChangeConstraint(kConstraintHeight));
    ASSERT_TRUE(m.EditHeight("333"));
    // The width is still in percent: 333 pixels is the full height, so the width shows 100.
    EXPECT_EQ(m.WidthText(), "100.00");
    EXPECT_FALSE(m.EditWidth("10"));
}

TEST(BatchResizeModel, UnitsResolutionAndEstimate) {
    ResizeModel m(1000, 500, 1000000, 100, 1);
    ResizeSettings s = Pixels("500", "250");
    s.resolution = 100;
    m.Open(s);
    // The file size is scaled by area: 500 x 250 is a quarter of 1000 x 500, and a quarter of
    // 1,000,000 is 250,000.
    EXPECT_EQ(m.EstimatedSize(), 250000u);
    EXPECT_FALSE(m.EstimateText().empty());
    m.ChangeWidthUnit(kUnitInches);  // the height follows the width's unit
    EXPECT_EQ(m.HeightUnit(), kUnitInches);
    // A unit change converts the text and keeps the size: 500 pixels at 100 per inch are 5 inches.
    EXPECT_EQ(m.WidthText(), "5.00");
    EXPECT_EQ(m.HeightText(), "2.50");
    // Inches keep their physical size when the resolution changes; "0" is taken as 1.
    m.EditResolution("200");
    // 5 inches at 200 per inch. At resolution 1 the same 5 inches are only 5 pixels.
    EXPECT_EQ(m.Width(), 1000);
    m.EditResolution("0");
    EXPECT_EQ(m.Resolution(), 1);
    EXPECT_EQ(m.Width(), 5);
    m.EditResolution("-1");
    EXPECT_EQ(m.Resolution(), 1);
    // One more than a 32-bit int can hold; it is limited to the largest value.
    m.EditResolution("2147483648");
    EXPECT_EQ(m.Resolution(), 2147483647);
    // Switches the text to pixels per centimetre: 2147483647 / 2.54 is 845466002.76.
    m.ChangeResolutionUnit(1);
    EXPECT_EQ(m.ResolutionText(), "845466002.76");
    m.EditResolution("100");  // per centimetre
    // Resolution() stays per inch whatever unit the text is in: 100 x 2.54 is 254.
    EXPECT_EQ(m.Resolution(), 254);

    // A huge file and picture: the estimate has no overflow.
    ResizeModel big(60000, 60000, uint64_t(1) << 40, 96, 1);
    big.Open(Pixels("30000", "30000"));
    // Half of each side is a quarter of the area, so 2^40 bytes become 2^38. Multiplying the file
    // size by the 900,000,000 target pixels first would need about 70 bits.
    EXPECT_EQ(big.EstimatedSize(), uint64_t(1) << 38);
}

TEST(BatchResizeModel, WithoutTheSizeFlagOnlyTextsChange) {
    // The last argument, 0, turns the size flag off. Even the width "0", refused in the
    // constrained test above, is then accepted as text, and the size stays at the picture's 800.
    ResizeModel m(800, 600, 5000, 96, 0);
    ResizeSettings s = Pixels("10", "20");
    s.widthUnit = kUnitInches;
    s.heightUnit = kUnitPixels;
    m.Open(s);
    // Open gives the height the width's unit, although the settings asked for pixels.
    EXPECT_EQ(m.HeightUnit(), kUnitInches);
    EXPECT_TRUE(m.EditWidth("0"));
    EXPECT_EQ(m.Width(), 800);
    ResizeSettings out;
    // Store hands back the texts as typed, the unit the height took over, and the flag.
    m.Store(out);
    EXPECT_EQ(out.widthText, "0");
    EXPECT_EQ(out.heightText, "20");
    EXPECT_EQ(out.heightUnit, kUnitInches);
    EXPECT_EQ(out.sizeFlag, 0);
}

}  // namespace
