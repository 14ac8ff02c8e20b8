// The picture document's one-click corrections: one undo step each, palette pictures made 24-bit
// inside that step, selections merged back, failures leaving nothing, red-eye limited to the eye.
#include <gtest/gtest.h>

#include <cstring>

#include "../imaging/ImagingTestSupport.h"
#include "common/ResourceText.h"
#include "imaging/Channel.h"
#include "imaging/Darkroom.h"
#include "imaging/LoadDispatch.h"
#include "photo/ImageDocumentModel.h"
#include "photo/RegionUndo.h"
#include "photo/UndoHistory.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace photo;

// Pixel bytes, colour table and mask of a picture: what undo must bring back exactly.
std::string State(img::CDibImage& image) {
    // Takes the whole DIB block, with header and row padding, so a change of depth or colour table
    // shows even where the visible colours agree.
    std::string s(reinterpret_cast<const char*>(image.dib.Data()), image.dib.Size());
    if (image.HasMask()) s.append(reinterpret_cast<const char*>(image.mask.get()), size_t(image.maskSize));
    return s;
}

// The tests of this fixture make their input with ImageMagick in a scratch directory and open it
// as a user's file would be, so depth and palette come from the real readers. The notifier scope
// lives as long as the test.
class CorrectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked here once, because the tests on this fixture all create their pictures with
        // convert.
        if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
    }
    // A file made by ImageMagick, opened in a document.
    void Open(ImageDocumentModel& doc, const std::string& name, std::vector<std::string> spec, uint16_t type) {
        // The program comes first, then the drawing arguments, then the output path, whose
        // extension tells ImageMagick the format. The type passed to the document has to agree
        // with it.
        std::vector<std::string> argv{"/usr/bin/convert"};
        argv.insert(argv.end(), spec.begin(), spec.end());
        argv.push_back((dir / name).string());
        ASSERT_TRUE(orv::test::Run(argv));
        ASSERT_TRUE(doc.Open(dir / name, type));
    }
    orv::test::ScratchDir dir;
    orv::test::RecordingNotifierScope notes;
};

// A colour gradient with a hard-edged rectangle gives each correction something to change: edges
// for sharpening and blurring, colours for desaturating. A flat picture would fail the check that
// the pixels differ.
const std::vector<std::string> kGradient = {"-size",   "24x18", "gradient:#203040-#e0c090", "-fill",
                                            "#802010", "-draw", "rectangle 5,5 12,11"};

TEST_F(CorrectionsTest, EachCorrectionIsOneStepThatUndoesExactly) {
    const Correction all[] = {Correction::SmartSharpen,  Correction::Blur,     Correction::ReduceNoise,
                              Correction::BlackAndWhite, Correction::Negative, Correction::AutoContrast,
                              Correction::Desaturate};
    for (Correction c : all) {
        // A new document for each correction makes the step count start at 0, so the expected 1
        // belongs to this correction alone.
        ImageDocumentModel doc;
        Open(doc, "a.png", kGradient, img::kTypePng);
        // At 24 bits no promotion is involved. The palette case has its own test below.
        ASSERT_EQ(doc.CurrentPage().GetBitsPerPixel(), 24);
        const std::string before = State(doc.CurrentPage());
        ASSERT_TRUE(doc.ApplyCorrection(c)) << int(c);
        EXPECT_NE(State(doc.CurrentPage()), before) << int(c);
        EXPECT_EQ(doc.History().Steps(), 1) << int(c);
        // The expected text is looked up through the same resource id that belongs to the
        // correction, so rewording the resource does not break the test.
        EXPECT_EQ(doc.History().UndoText(), LoadResourceText(CorrectionUndoText(c))) << int(c);
        ASSERT_TRUE(doc.UndoLast());
        EXPECT_EQ(State(doc.CurrentPage()), before) << int(c);
    }
}

TEST_F(CorrectionsTest, PalettePicturesBecomeTrueColourInsideTheStep) {
    ImageDocumentModel doc;
    Open(doc, "a.gif", {"-size", "16x12", "gradient:red-blue", "-colors", "8"}, img::kTypeGif);
    // The reference is used across the correction and the undo, so both must change this picture
    // in place and not put another object in its stead.
    img::CDibImage& page = doc.CurrentPage();
    ASSERT_TRUE(page.IsIndexed());
    const int bits = page.GetBitsPerPixel();
    const std::string before = State(page);
    // The colours are compared after resolving the palette, since the indices of the 8-bit picture
    // and the bytes of the 24-bit one can't be compared directly.
    const std::string rgb = orv::test::ImageRgb(page);
    ASSERT_TRUE(doc.ApplyCorrection(Correction::Negative));
    EXPECT_EQ(page.GetBitsPerPixel(), 24);
    std::string inverted = rgb;
    // The cast to uint8_t keeps a signed char from turning 200 into -56 before the subtraction.
    for (char& ch : inverted) ch = char(255 - uint8_t(ch));
    EXPECT_EQ(orv::test::ImageRgb(page), inverted);
    EXPECT_EQ(doc.History().Steps(), 1);
    // A single undo must reverse both the inversion and the promotion, down to the old depth and
    // colour table.
    ASSERT_TRUE(doc.UndoLast());
    EXPECT_EQ(page.GetBitsPerPixel(), bits);
    EXPECT_EQ(State(page), before);

    // Auto contrast keeps the colour table path: still 8 bits, the indices unchanged.
    ASSERT_TRUE(doc.ApplyCorrection(Correction::AutoContrast));
    EXPECT_EQ(page.GetBitsPerPixel(), bits);
    // The undo had brought the count back to 0, so this 1 is the new correction.
    EXPECT_EQ(doc.History().Steps(), 1);
}

TEST_F(CorrectionsTest, FailuresLeaveNoStep) {
    ImageDocumentModel flat;
    Open(flat, "flat.png", {"-size", "9x9", "xc:#336699"}, img::kTypePng);
    const std::string before = State(flat.CurrentPage());
    // With one brightness in the picture there is no range to stretch, so the correction reports
    // failure and must leave neither a step nor a changed byte.
    EXPECT_FALSE(flat.ApplyCorrection(Correction::AutoContrast));  // one brightness
    EXPECT_EQ(flat.History().Steps(), 0);
    EXPECT_FALSE(flat.History().CanUndo());
    EXPECT_EQ(State(flat.CurrentPage()), before);

    // A palette picture is chosen on purpose: it is promoted to 24 bits before the filter finds it
    // too small, so the failure has something to roll back.
    ImageDocumentModel tiny;
    Open(tiny, "tiny.gif", {"-size", "5x5", "gradient:red-blue", "-colors", "4"}, img::kTypeGif);
    const std::string tinyBefore = State(tiny.CurrentPage());
    const int tinyBits = tiny.CurrentPage().GetBitsPerPixel();
    EXPECT_FALSE(tiny.ApplyCorrection(Correction::SmartSharpen));  // smaller than the kernel
    EXPECT_EQ(tiny.History().Steps(), 0);
    EXPECT_EQ(tiny.CurrentPage().GetBitsPerPixel(), tinyBits);  // the promotion went back too
    EXPECT_EQ(State(tiny.CurrentPage()), tinyBefore);
}

TEST_F(CorrectionsTest, ASelectionKeepsOutsidePixelsAndBlurIsNamedFilter) {
    ImageDocumentModel doc;
    Open(doc, "a.png", kGradient, img::kTypePng);
    img::CDibImage& page = doc.CurrentPage();
    // The selection has the size of the picture, one byte per pixel, and 255 marks a pixel as
    // fully selected.
    auto selection = img::CreateSelectionChannel(24, 18, &doc);
    ASSERT_TRUE(selection);
    for (int y = 4; y < 10; ++y)
        for (int x = 3; x < 15; ++x) selection->plane->GetPixelAddress(x, y)[0] = 255;
    // The bytes were written straight into the plane, so the channel has to be told that its
    // bounds are out of date.
    selection->InvalidateBounds();
    // The document takes over the channel, and the local pointer is empty after this.
    doc.SetSelection(std::move(selection));
    const std::string rgb = orv::test::ImageRgb(page);
    std::vector<img::Rect> rects;
    doc.SetRegionListener([&](const img::Rect& r) { rects.push_back(r); });
    ASSERT_TRUE(doc.ApplyCorrection(Correction::Negative));
    const std::string after = orv::test::ImageRgb(page);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 24; ++x) {
            // The RGB string has 3 bytes per pixel and no padding: pixel (3, 4) starts at (4 * 24
            // + 3) * 3 = 297.
            const size_t i = (size_t(y) * 24 + x) * 3;
            const bool inside = x >= 3 && x < 15 && y >= 4 && y < 10;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(uint8_t(after[i + c]), inside ? 255 - uint8_t(rgb[i + c]) : uint8_t(rgb[i + c]))
                    << x << "," << y;
        }
    ASSERT_FALSE(rects.empty());
    // The repaint rectangle is the selection's bounds with exclusive right and bottom, so the last
    // selected pixel (14, 9) gives 15 and 10.
    EXPECT_EQ(rects.back(), (img::Rect{3, 4, 15, 10}));
    ASSERT_TRUE(doc.UndoLast());
    EXPECT_EQ(orv::test::ImageRgb(page), rgb);
    // The selection is still set, and a blur within it is recorded under the general name.
    ASSERT_TRUE(doc.ApplyCorrection(Correction::Blur));
    EXPECT_EQ(doc.History().UndoText(), "Filter");
    EXPECT_EQ(doc.History().Steps(), 1);
}

TEST_F(CorrectionsTest, RedEyeChangesExactlyTheDiscAndKeepsOnlyItsBounds) {
    // Runs the same drawing as a true-colour and as a palette file. For the second, the undo has
    // to restore the palette form too.
    for (const char* name : {"eye.png", "eye.gif"}) {
        ImageDocumentModel doc;
        Open(doc, name,
             {"-size", "80x60", "xc:#c8a080", "+antialias", "-fill", "#e01010", "-draw", "circle 40,30 40,36"},
             std::string(name).ends_with(".gif") ? img::kTypeGif : img::kTypePng);
        img::CDibImage& page = doc.CurrentPage();
        const std::string rgb = orv::test::ImageRgb(page);
        const std::string before = State(page);
        std::vector<img::Rect> rects;
        doc.SetRegionListener([&](const img::Rect& r) { rects.push_back(r); });
        // The columns are 0 to 79, so -1 and 80 lie just outside on either side and must be
        // refused.
        EXPECT_FALSE(doc.RedEyeAt(-1, 5));
        EXPECT_FALSE(doc.RedEyeAt(80, 5));
        ASSERT_TRUE(doc.RedEyeAt(40, 30)) << name;
        const std::string after = orv::test::ImageRgb(page);
        int changed = 0;
        // The drawing is not antialiased, so its pixels have exactly two colours. Red 0xe0 with
        // green 0x10 therefore marks the disc, and the test demands that the changed pixels are
        // precisely those.
        for (size_t i = 0; i < rgb.size(); i += 3) {
            const bool red = uint8_t(rgb[i]) == 0xe0 && uint8_t(rgb[i + 1]) == 0x10;
            const bool differs = rgb.compare(i, 3, after, i, 3) != 0;
            EXPECT_EQ(red, differs) << name << " pixel " << i / 3;
            if (differs) {
                ++changed;
                // The new red is the mean of the pixel's green and blue, both 0x10, which gives
                // 16.
                EXPECT_EQ(uint8_t(after[i]), (0x10 + 0x10) / 2);
            }
        }
        // Guards against an empty match. A disc of radius 6 has an area of about 113 pixels.
        EXPECT_GT(changed, 100);
        EXPECT_EQ(doc.History().Steps(), 1);
        EXPECT_EQ(doc.History().UndoText(), "Red Eye");
        ASSERT_FALSE(rects.empty());
        // The centre (40, 30) and radius 6 span columns 34 to 46 and rows 24 to 36, which with
        // exclusive ends is 34, 24, 47, 37.
        EXPECT_EQ(rects.back(), (img::Rect{34, 24, 47, 37}));
        // Remembers how many rectangles were reported, so that the undo must be seen to report one
        // of its own and the old last entry can't pass for it.
        const size_t told = rects.size();
        ASSERT_TRUE(doc.UndoLast());
        EXPECT_EQ(State(page), before) << name;
        // Undo puts back only the region: the views repaint only it.
        ASSERT_GT(rects.size(), told);
        EXPECT_EQ(rects.back(), (img::Rect{34, 24, 47, 37}));
    }
}

TEST_F(CorrectionsTest, OldPhotoIsOneStep) {
    ImageDocumentModel doc;
    Open(doc, "a.png", kGradient, img::kTypePng);
    const std::string before = State(doc.CurrentPage());
    ASSERT_TRUE(doc.OldPhoto());
    EXPECT_EQ(doc.History().Steps(), 1);
    EXPECT_EQ(doc.History().UndoText(), "Old Photo");
    // Whatever the command does internally, one undo must restore the bytes as they were opened.
    ASSERT_TRUE(doc.UndoLast());
    EXPECT_EQ(State(doc.CurrentPage()), before);
}

// Smart Sharpen hands its unsharp-mask parameters on: a record without the name "Unsharp Mask"
// does nothing and records nothing; with it the picture is sharpened as the operation does it (its
// fixed stages: the numbers do not change the result), as one undo step.
TEST_F(CorrectionsTest, UnsharpMaskRecordRunsOnlyByName) {
    std::string sharpened;
    {
        // The reference comes from calling the image operation directly, without the document's
        // command or its history.
        ImageDocumentModel doc;
        Open(doc, "s.png", kGradient, img::kTypePng);
        ASSERT_TRUE(img::SmartSharpen(doc.CurrentPage(), 50.0, 1.0, 0.03, 3 / 255.0));
        sharpened = State(doc.CurrentPage());
    }
    // The record carries the sharpening command's own values, and the name is what decides whether
    // it runs.
    const CUnsharpMaskDlg command = SmartSharpenOptions();
    EXPECT_EQ(command.name, "Unsharp Mask");
    EXPECT_EQ(command.amount, 50.0f);
    EXPECT_EQ(command.radius, 3);
    EXPECT_EQ(command.threshold, 3);
    struct Row {
        const char* name;
        CUnsharpMaskDlg options;
        bool runs;
    } rows[] = {
        {"as constructed (no name)", CUnsharpMaskDlg{}, false},
        {"another name", CUnsharpMaskDlg{"Sharpen", 50.0f, 3, 3}, false},
        {"the command's record", command, true},
        {"other numbers", CUnsharpMaskDlg{"Unsharp Mask", 200.0f, 8, 0}, true},
    };
    for (const Row& r : rows) {
        ImageDocumentModel doc;
        Open(doc, "u.png", kGradient, img::kTypePng);
        const std::string before = State(doc.CurrentPage());
        // The return value, the bytes and the step count must agree with each other: a refusal is
        // false, unchanged and 0 steps.
        EXPECT_EQ(doc.ApplyUnsharpMask(r.options), r.runs) << r.name;
        EXPECT_EQ(State(doc.CurrentPage()), r.runs ? sharpened : before) << r.name;
        EXPECT_EQ(doc.History().Steps(), r.runs ? 1 : 0) << r.name;
    }
}

TEST(RegionUndo, AClampedRectangleSwapsOnlyItsPart) {
    img::CDibImage target;
    ASSERT_TRUE(target.Create(6, 4, 24));
    // The three colours have equal bytes in all channels, so the order of red and blue plays no
    // part in the checks.
    target.FillColor(0x111111);
    auto copy = std::make_unique<img::CDibImage>();
    // The copy is 4 by 3, the full size of the rectangle from -2 to 2 and from -1 to 2, including
    // the part that lies outside the target.
    ASSERT_TRUE(copy->Create(4, 3, 24));
    copy->FillColor(0x222222);
    // The rectangle (-2, -1)..(2, 2): only (0, 0)..(2, 2) lies in the target, from (2, 1) of the copy.
    copy->SetPixelColor(2, 1, 0x333333);
    UndoHistory history;
    // The step takes ownership of the saved pixels.
    ASSERT_TRUE(AddRegionUndoStep(history, target, -2, -1, 2, 2, std::move(copy), 0, "Test", nullptr));
    // Undo exchanges the two sets of pixels, so the copy then holds what the redo needs. Target
    // (x, y) pairs with copy (x + 2, y + 1): (0, 0) receives the marked pixel (2, 1), and (1, 1)
    // receives (3, 2).
    ASSERT_TRUE(history.Undo());
    uint32_t c = 0;
    ASSERT_TRUE(target.GetPixelColor(0, 0, c));
    EXPECT_EQ(c, 0x333333u);
    ASSERT_TRUE(target.GetPixelColor(1, 1, c));
    EXPECT_EQ(c, 0x222222u);
    // (2, 0) and (0, 2) are the first pixels past the right and bottom edges and must keep the
    // target's colour.
    ASSERT_TRUE(target.GetPixelColor(2, 0, c));
    EXPECT_EQ(c, 0x111111u);
    ASSERT_TRUE(target.GetPixelColor(0, 2, c));
    EXPECT_EQ(c, 0x111111u);
    ASSERT_TRUE(history.Redo());
    ASSERT_TRUE(target.GetPixelColor(0, 0, c));
    EXPECT_EQ(c, 0x111111u);
}

}  // namespace
