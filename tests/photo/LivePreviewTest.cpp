// The live preview on a real picture document: renders, commit into one undo entry, abort,
// selections, several documents, documents closed under an open preview.
#include <gtest/gtest.h>

#include "AdjustTestSupport.h"
#include "imaging/Channel.h"
#include "imaging/PixelRegion.h"
#include "photo/ColorAdjustments.h"
#include "photo/ImageDocumentModel.h"
#include "photo/Levels.h"
#include "photo/LivePreview.h"
#include "photo/LookupTable.h"

namespace {

using orv::test::Bgr;
using orv::test::PictureBytes;
using photo::ImageDocumentModel;
using photo::LookupTable;

// The components are blue, green and red. No picture filled with this is larger than 8 x 6, where
// the highest values are 145, 200 and 155, so nothing wraps.
Bgr Pattern(int x, int y) { return Bgr{uint8_t(x * 20 + y), uint8_t(200 - x * 7), uint8_t(y * 30 + 5)}; }
// The sum passes 255 and starts over: (6, 4) gives 276, stored as 20. Pixel (0, 0) is fully
// transparent.
uint8_t PartialAlpha(int x, int y) { return uint8_t((x * 40 + y * 9) % 256); }

// The returned function holds a reference to the table, which must therefore live until the render
// call is over. A table made inside the same call, as in Through(Levels(...)), lasts just long
// enough.
photo::LivePreview::RenderFunction Through(const LookupTable& t) {
    return [&t](const img::PixelRegion& s, img::PixelRegion& d) { t.Apply(s, d); };
}

// What a table makes of the picture's bytes, worked out apart from the preview.
std::string Mapped(img::CDibImage& original, const LookupTable& t) {
    // Working on a copy leaves the picture alone. Call this before a preview has rendered, while
    // the picture still holds its unedited bytes.
    img::CDibImage copy(original, true);
    img::PixelRegion s, d;
    img::InitPixelRegion(s, &original, 0, 0, original.GetWidth(), original.GetHeight(), false);
    img::InitPixelRegion(d, &copy, 0, 0, copy.GetWidth(), copy.GetHeight(), true);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a string.
    EXPECT_TRUE(t.Apply(s, d));
    return PictureBytes(copy);
}

// Entry 0 is the value curve and entry 4 the mask. With alphaHigh at 128 a mask value of 255
// becomes 128 after one render, but would fall to 64 if a second render started from the first
// one's result.
LookupTable Levels(int lowInput, double gamma, int alphaHigh) {
    photo::LevelsSettings s;
    s[0].lowInput = lowInput;
    s[0].gamma = gamma;
    s[4].highOutput = alphaHigh;  // darkens the mask: renders must not compound on it
    LookupTable t;
    photo::MakeLevelsTable(t, s, 4);
    return t;
}

TEST(LivePreview, RendersCommitAsOneEntryAndUndoRedoRestoreMask) {
    ImageDocumentModel doc;
    img::CDibImage& image = doc.Image();
    orv::test::FillColorPicture(image, 7, 5, Pattern, PartialAlpha);
    const std::string before = PictureBytes(image);
    const LookupTable a = Levels(30, 1.0, 128), b = Levels(10, 1.6, 200);
    // Worked out before the preview opens, from the unedited picture and table b alone.
    const std::string expected = Mapped(image, b);

    auto preview = photo::CreateLivePreview(&doc, &image, photo::kTextLevel, true);
    // Recording is off while a preview is open; the commit below turns it on again and leaves the
    // single entry.
    EXPECT_FALSE(doc.History().Recording());
    photo::RenderLivePreview(preview.get(), Through(a));
    // Rendering the same table twice exposes compounding, and the third render with b shows that
    // nothing of a is left.
    photo::RenderLivePreview(preview.get(), Through(a));
    photo::RenderLivePreview(preview.get(), Through(b));
    EXPECT_EQ(PictureBytes(image), expected) << "each render starts from the unedited pixels and mask";
    photo::CommitLivePreview(preview);
    // Commit takes the owning pointer by reference and empties it, so a finished preview cannot be
    // used again through it.
    EXPECT_EQ(preview, nullptr);
    EXPECT_TRUE(doc.History().Recording());
    EXPECT_EQ(doc.History().UndoEntries(), 1u);
    EXPECT_EQ(doc.History().UndoText(), "Level");
    EXPECT_TRUE(doc.IsModified());

    // Undo, redo and undo again: the second undo shows that the redo left the saved pixels and
    // mask fit for another exchange.
    ASSERT_TRUE(doc.UndoLast());
    EXPECT_EQ(PictureBytes(image), before);
    ASSERT_TRUE(doc.RedoLast());
    EXPECT_EQ(PictureBytes(image), expected);
    ASSERT_TRUE(doc.UndoLast());
    EXPECT_EQ(PictureBytes(image), before);
}

// The three passes share one document, so pixels, recording or an open preview left behind by one
// way of ending would also spoil the next pass.
TEST(LivePreview, AbortAndDiscardRestoreAndResume) {
    ImageDocumentModel doc;
    img::CDibImage& image = doc.Image();
    orv::test::FillColorPicture(image, 4, 4, Pattern, PartialAlpha);
    const std::string before = PictureBytes(image);
    const LookupTable t = Levels(50, 0.7, 90);
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        auto preview = photo::CreateLivePreview(&doc, &image, photo::kTextLevel, true);
        photo::RenderLivePreview(preview.get(), Through(t));
        photo::RenderLivePreview(preview.get(), Through(t));
        // Makes sure that there is something to restore before the preview is ended.
        ASSERT_NE(PictureBytes(image), before);
        if (way == 0) photo::AbortLivePreview(preview);
        if (way == 1) photo::DiscardLivePreview(preview);
        // No call to abort here: the destructor alone has to restore the picture and let go of the
        // document.
        if (way == 2) preview.reset();  // dropped by its owner
        EXPECT_EQ(PictureBytes(image), before);
        EXPECT_TRUE(doc.History().Recording());
        EXPECT_EQ(doc.History().UndoEntries(), 0u);
        // An ended preview must also be gone from the document's own count of open ones.
        EXPECT_EQ(doc.OpenPreviews(), 0u);
    }
    // Null previews do nothing.
    std::unique_ptr<photo::LivePreview> none;
    photo::RenderLivePreview(none.get(), Through(t));
    photo::AbortLivePreview(none);
    photo::CommitLivePreview(none);
    photo::DiscardLivePreview(none);
}

// The first render may go straight into the picture; a later render that writes fewer bytes
// must still see the unedited pixels everywhere it leaves alone, and a single render commits
// and aborts like any other.
TEST(LivePreview, RenderWritingFewerBytesThanTheLastKeepsTheUneditedRest) {
    // Ignores the source and writes zeros over w * bytes in each row, leaving no byte of the
    // region untouched.
    auto clearAll = [](const img::PixelRegion&, img::PixelRegion& d) {
        img::PixelRowCursor row = img::FirstPixelRow(d);
        // The cursor steps from row to row, since the distance between rows need not equal w *
        // bytes; DIB rows, for one, are padded to four bytes.
        for (int y = 0; y < d.h; ++y, row.Next()) std::fill_n(row.pixels, size_t(d.w) * size_t(d.bytes), uint8_t(0));
    };
    // Writes component 0 of each pixel and leaves the others, which then show what the render
    // started from: after clearAll, a zero there would mean the earlier render was taken as the
    // base.
    auto firstByteOnly = [](const img::PixelRegion&, img::PixelRegion& d) {
        img::PixelRowCursor row = img::FirstPixelRow(d);
        for (int y = 0; y < d.h; ++y, row.Next())
            for (int x = 0; x < d.w; ++x) row.pixels[size_t(x) * size_t(d.bytes)] = 7;
    };
    for (const bool masked : {false, true}) {
        SCOPED_TRACE(masked);
        ImageDocumentModel doc;
        img::CDibImage& image = doc.Image();
        orv::test::FillColorPicture(image, 5, 3, Pattern, masked ? PartialAlpha : nullptr);
        const std::string before = PictureBytes(image);
        // The expected picture is made on a copy before the preview opens, by the same function
        // that the second render uses.
        img::CDibImage expected(image, true);
        {
            img::PixelRegion s, d;
            img::InitPixelRegion(s, &image, 0, 0, 5, 3, false);
            img::InitPixelRegion(d, &expected, 0, 0, 5, 3, true);
            firstByteOnly(s, d);
        }
        auto preview = photo::CreateLivePreview(&doc, &image, photo::kTextLevel, true);
        photo::RenderLivePreview(preview.get(), clearAll);
        // Proves that the first render reached the picture, so the next comparison really follows
        // a wider write.
        ASSERT_NE(PictureBytes(image), before);
        photo::RenderLivePreview(preview.get(), firstByteOnly);
        EXPECT_EQ(PictureBytes(image), PictureBytes(expected));
        photo::AbortLivePreview(preview);
        EXPECT_EQ(PictureBytes(image), before);

        // A preview with a single render: even if that render went straight into the picture, the
        // undo entry must hold the unedited pixels.
        preview = photo::CreateLivePreview(&doc, &image, photo::kTextLevel, true);
        photo::RenderLivePreview(preview.get(), clearAll);
        photo::CommitLivePreview(preview);
        EXPECT_EQ(doc.History().UndoEntries(), 1u);
        ASSERT_TRUE(doc.UndoLast());
        EXPECT_EQ(PictureBytes(image), before);
    }
}

TEST(LivePreview, CommitWithoutPushUndoLeavesNoEntryAndFreesTheCopy) {
    ImageDocumentModel doc;
    orv::test::FillColorPicture(doc.Image(), 3, 3, Pattern);
    const LookupTable t = Levels(40, 1.0, 255);
    // The last argument is false here, so the commit keeps the rendered pixels but must add no
    // undo entry. Recording still has to come back.
    auto preview = photo::CreateLivePreview(&doc, &doc.Image(), photo::kTextLevel, false);
    photo::RenderLivePreview(preview.get(), Through(t));
    photo::CommitLivePreview(preview);
    EXPECT_EQ(doc.History().UndoEntries(), 0u);
    EXPECT_TRUE(doc.History().Recording());
}

// A byte may change only where the selection covers the pixel and its component is active; all
// other bytes must equal the copy taken at the start.
TEST(LivePreview, SelectionAndActiveComponentsLimitTheRender) {
    ImageDocumentModel doc;
    img::CDibImage& image = doc.Image();
    orv::test::FillColorPicture(image, 8, 6, Pattern);
    img::CDibImage original(image, true);
    auto selection = img::CreateSelectionChannel(8, 6, &doc);
    ASSERT_TRUE(selection);
    // A selection touching the right and bottom edges.
    for (int y = 3; y < 6; ++y)
        for (int x = 5; x < 8; ++x) selection->plane->GetPixelAddress(x, y)[0] = 255;
    // The plane was filled through raw pixel addresses, which the channel cannot notice. Its
    // bounds have to be worked out again before SelectionBounds is asked.
    selection->InvalidateBounds();
    // Ownership moves to the document, so the local pointer must not be used after this.
    doc.SetSelection(std::move(selection));
    // Right and bottom are one past the last selected pixel, which is (7, 5).
    EXPECT_EQ(doc.SelectionBounds(image), (img::Rect{5, 3, 8, 6}));
    // The slots follow the byte order of a pixel, so the leading 0 switches off p[0], the blue
    // byte.
    doc.SetActiveComponents({0, 1, 1, 1});  // blue stays

    LookupTable invert;
    // The table works on values from 0 to 1, so 1 - v turns a byte o into 255 - o, as the loop
    // below expects.
    invert.Fill([](int, int, float v) { return 1 - v; }, 3);
    auto preview = photo::CreateLivePreview(&doc, &image, photo::kTextLevel, true);
    photo::RenderLivePreview(preview.get(), Through(invert));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = image.GetPixelAddress(x, y);
            const uint8_t* o = original.GetPixelAddress(x, y);
            const bool inside = x >= 5 && y >= 3;
            // Blue is compared with the original inside the selection as well, since its component
            // is inactive.
            ASSERT_EQ(p[0], o[0]) << x << "," << y;
            ASSERT_EQ(p[1], inside ? 255 - o[1] : o[1]) << x << "," << y;
            ASSERT_EQ(p[2], inside ? 255 - o[2] : o[2]) << x << "," << y;
        }
    photo::CommitLivePreview(preview);
    ASSERT_TRUE(doc.UndoLast());
    EXPECT_EQ(PictureBytes(image), PictureBytes(original));

    // A reduced copy of the picture gets the bounds scaled to its size.
    img::CDibImage half;
    orv::test::FillColorPicture(half, 4, 3, Pattern);
    // Halving gives 2.5 and 1.5 for the left and top edges, which go down to 2 and 1; right and
    // bottom become 4 and 3.
    EXPECT_EQ(doc.SelectionBounds(half), (img::Rect{2, 1, 4, 3}));
}

// One adjustment object moves from document a to document b, and each history has to end up
// recording its own steps again.
TEST(LivePreview, PreviewsOnTwoDocumentsKeepBothHistoriesWorking) {
    ImageDocumentModel a, b;
    orv::test::FillColorPicture(a.Image(), 5, 4, Pattern);
    orv::test::FillColorPicture(b.Image(), 5, 4, Pattern);
    const std::string before = PictureBytes(a.Image());
    photo::BrightnessContrast bc;
    bc.Begin(&a, &a.Image(), true);
    bc.SetBrightness(60);
    ASSERT_NE(PictureBytes(a.Image()), before);
    // Beginning on another document discards the first preview: its document gets its pixels
    // and its undo recording back.
    bc.Begin(&b, &b.Image(), true);
    EXPECT_EQ(PictureBytes(a.Image()), before);
    EXPECT_TRUE(a.History().Recording());
    // Recording is off on b because its preview is open now, while a already records again.
    EXPECT_FALSE(b.History().Recording());
    bc.SetContrast(-30);
    bc.Commit();
    EXPECT_EQ(b.History().UndoText(), "Brightness/Contrast");
    // The flip can be undone only if recording really came back on a, which makes it a stronger
    // check than the flag alone.
    ASSERT_TRUE(a.FlipVertical());
    EXPECT_TRUE(a.UndoLast());
    EXPECT_TRUE(b.UndoLast());
    EXPECT_EQ(PictureBytes(b.Image()), before);

    // Two previews on one document: recording comes back with the last.
    auto p1 = photo::CreateLivePreview(&a, &a.Image(), photo::kTextLevel, true);
    auto p2 = photo::CreateLivePreview(&a, &a.Image(), photo::kTextLevel, true);
    // Ending one of two previews must not switch recording on while the other still relies on it
    // being off.
    photo::CommitLivePreview(p1);
    EXPECT_FALSE(a.History().Recording());
    photo::AbortLivePreview(p2);
    EXPECT_TRUE(a.History().Recording());
}

// The document is held by pointer so that it can be destroyed before the two previews that were
// opened on it.
TEST(LivePreview, DocumentClosedWithItsPreviewOpen) {
    auto doc = std::make_unique<ImageDocumentModel>();
    orv::test::FillColorPicture(doc->Image(), 6, 6, Pattern, PartialAlpha);
    photo::ColorBalance balance;
    balance.Begin(doc.get(), &doc->Image());
    balance.SetCyanRed(40);
    // A second preview beside the one that balance holds, so the closing document has two to let
    // go of.
    auto levels = photo::CreateLivePreview(doc.get(), &doc->Image(), photo::kTextLevel, true);
    photo::RenderLivePreview(levels.get(), Through(Levels(20, 1.0, 255)));
    doc.reset();
    // Both previews forgot the document: nothing here may touch it.
    EXPECT_FALSE(levels->IsOpen());
    photo::RenderLivePreview(levels.get(), Through(Levels(30, 1.0, 255)));
    photo::CommitLivePreview(levels);
    // This goes through the preview inside balance, which has lost its document as well; the call
    // and the commit after it must do nothing harmful.
    balance.SetCyanRed(10);
    balance.Commit();
    photo::ImageDocumentModel other;
    orv::test::FillColorPicture(other.Image(), 2, 2, Pattern);
    // The same object is used again, to show that its dead preview does not stand in the way of a
    // new document.
    balance.Begin(&other, &other.Image());
    balance.Cancel();
    EXPECT_TRUE(other.History().Recording());
}

TEST(LivePreview, ColourTablePicturesArePromotedInTheSameUndoGroup) {
    ImageDocumentModel doc;
    img::CDibImage& image = doc.Image();
    std::vector<img::PaletteEntry> entries(256);
    // The three components run differently, so this is a real colour table and not a grey ramp;
    // its pixels have to become 24-bit before levels can change them.
    for (int i = 0; i < 256; ++i) entries[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    img::Palette pal(entries);
    ASSERT_TRUE(image.Create(6, 4, 8, &pal));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) image.GetPixelAddress(x, y)[0] = uint8_t(40 * x + y);
    const std::string before = PictureBytes(image);
    ASSERT_TRUE(photo::AutoLevelsImage(doc, image));
    EXPECT_EQ(image.GetBitsPerPixel(), 24);
    // The change to 24 bits and the levels must count as one step, or a single undo would leave
    // the picture promoted.
    EXPECT_EQ(doc.History().Steps(), 1);
    ASSERT_TRUE(doc.UndoLast());
    EXPECT_EQ(image.GetBitsPerPixel(), 8);
    EXPECT_EQ(PictureBytes(image), before);

    // An abort takes the promotion back too, leaving nothing to undo.
    photo::BrightnessContrast bc;
    bc.Begin(&doc, &image, true);
    // The promotion happens in Begin, before any value is set, so Cancel has to reverse it even
    // though no commit took place.
    EXPECT_EQ(image.GetBitsPerPixel(), 24);
    bc.SetBrightness(30);
    bc.Cancel();
    EXPECT_EQ(image.GetBitsPerPixel(), 8);
    EXPECT_EQ(PictureBytes(image), before);
    EXPECT_FALSE(doc.History().CanUndo());
}

// The patch holds 10 * x + y in its blue byte, so a value read from the picture tells which patch
// pixel landed there.
TEST(ApplyRegionToImage, ClipsToThePicture) {
    img::CDibImage image, patch;
    orv::test::FillColorPicture(image, 5, 5, [](int, int) { return Bgr{1, 1, 1}; });
    orv::test::FillColorPicture(patch, 4, 4, [](int x, int y) { return Bgr{uint8_t(10 * x + y), 0, 0}; });
    img::PixelRegion r;
    img::InitPixelRegion(r, &patch, 0, 0, 4, 4, false);
    // The offset (-2, -1) moves patch pixel (2, 1) to the picture's corner. Patch columns 2 and 3
    // and rows 1 to 3 are left, covering columns 0 and 1 and rows 0 to 2.
    ASSERT_TRUE(photo::ApplyRegionToImage(image, img::kAllActive, r, 255, img::kModeReplace, -2, -1));
    EXPECT_EQ(image.GetPixelAddress(0, 0)[0], 21);  // patch (2, 1)
    EXPECT_EQ(image.GetPixelAddress(1, 2)[0], 33);  // patch (3, 3)
    // The pixel just right of the covered part and the one just below it must keep their old value
    // of 1.
    EXPECT_EQ(image.GetPixelAddress(2, 0)[0], 1);
    EXPECT_EQ(image.GetPixelAddress(0, 3)[0], 1);
    // A patch lying wholly outside the 5 x 5 picture is no failure: there is nothing to write and
    // the result is still true.
    ASSERT_TRUE(photo::ApplyRegionToImage(image, img::kAllActive, r, 255, img::kModeReplace, 9, 9));
    img::CDibImage grey;
    orv::test::FillGreyPicture(grey, 2, 2, [](int, int) { return uint8_t(0); });
    // A colour patch is refused on a grey picture, and the caller learns it from the false.
    EXPECT_FALSE(photo::ApplyRegionToImage(grey, img::kAllActive, r, 255, img::kModeReplace, 0, 0));
}

}  // namespace

namespace {

// Small and odd pictures through a whole adjustment and its undo.
TEST(LivePreview, TinyAndIndexedPicturesAdjustAndUndo) {
    struct Row {
        const char* name;
        int w, h, bits;
        bool mask;
    } rows[] = {
        {"1x1", 1, 1, 24, false},           {"one row", 9, 1, 24, true}, {"one column", 1, 9, 24, true},
        {"1-bit", 13, 3, 1, false},         {"4-bit", 7, 5, 4, false},   {"8-bit colours", 6, 6, 8, false},
        {"8-bit grey ramp", 6, 2, 8, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        photo::ImageDocumentModel doc;
        img::CDibImage& image = doc.Image();
        // The table gets 2, 16 or 256 entries for 1, 4 or 8 bits; 24-bit pictures have none and
        // are created with a null palette.
        const int colours = r.bits == 24 ? 0 : 1 << r.bits;
        std::vector<img::PaletteEntry> entries(static_cast<size_t>(colours));
        // This row alone gets a table where entry i is the grey i, and the depth check below
        // depends on it. Renaming the row without changing this text would give it a colour table.
        const bool ramp = std::string(r.name) == "8-bit grey ramp";
        for (int i = 0; i < colours; ++i)
            entries[size_t(i)] = ramp ? img::PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0}
                                      : img::PaletteEntry{uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5), 0};
        img::Palette pal(entries);
        ASSERT_TRUE(image.Create(r.w, r.h, r.bits, colours ? &pal : nullptr));
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                image.SetPixel(x, y, colours ? uint32_t((x * 3 + y) % colours) : uint32_t(x * 0x102030 + y * 0x40));
        if (r.mask) {
            image.CreateMask(0);
            // The first row alone gets mask values. At most 9 columns are used, so the highest is
            // 8 * 20 = 160 and nothing wraps.
            for (int x = 0; x < r.w; ++x) image.SetMaskValue(x, 0, uint8_t(x * 20));
        }
        const std::string before = PictureBytes(image);
        photo::BrightnessContrast bc;
        bc.Begin(&doc, &image, true);
        bc.SetBrightness(50);
        bc.SetContrast(30);
        bc.Commit();
        // A grey ramp can take brightness and contrast at 8 bits, while colour tables at 1, 4 or 8
        // bits are promoted.
        EXPECT_EQ(image.GetBitsPerPixel(), ramp ? 8 : 24);
        if (r.mask) {
            // The last pixel of the first row is read because it has the largest value; for a
            // width of 1 that is 0.
            EXPECT_EQ(image.GetMaskValue(r.w - 1, 0), uint8_t((r.w - 1) * 20)) << "the mask is kept";
        }
        EXPECT_EQ(doc.History().Steps(), 1);
        ASSERT_TRUE(doc.UndoLast());
        // One undo has to bring back the old depth as well as the bytes.
        EXPECT_EQ(image.GetBitsPerPixel(), r.bits);
        EXPECT_EQ(PictureBytes(image), before);
        // Runs on the picture that was just undone, so it also shows that the undo left it usable
        // for another adjustment.
        ASSERT_TRUE(photo::AutoLevelsImage(doc, image));
        ASSERT_TRUE(doc.UndoLast());
        EXPECT_EQ(PictureBytes(image), before);
    }
}

}  // namespace

namespace {

// A promotion made while another preview holds the recording off leaves no group behind, and
// cancelling it takes back no step it did not make.
TEST(LivePreview, PromotionUnderAnotherPreviewTakesNoOtherStepBack) {
    photo::ImageDocumentModel doc;
    img::CDibImage& image = doc.Image();
    std::vector<img::PaletteEntry> entries(256);
    for (int i = 0; i < 256; ++i) entries[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    img::Palette ramp(entries);
    ASSERT_TRUE(image.Create(4, 3, 8, &ramp));
    // Leaves one known step in the history. The cancel further down must not take this one back by
    // mistake.
    ASSERT_TRUE(doc.FlipVertical());
    // Holds recording off from here on, so what Begin does to the picture below cannot enter the
    // history.
    auto levels = photo::CreateLivePreview(&doc, &image, photo::kTextLevel, true);
    photo::ColorBalance cb;
    cb.Begin(&doc, &image);
    cb.SetCyanRed(20);
    // Cancel may only reverse what its own Begin recorded, and here that is nothing; an
    // unconditional undo would remove the flip.
    cb.Cancel();
    photo::AbortLivePreview(levels);
    EXPECT_TRUE(doc.History().Recording());
    EXPECT_EQ(doc.History().Steps(), 1);
    // A depth above 0 would mean that a group was opened and not closed, and later steps would be
    // gathered into it.
    EXPECT_EQ(doc.History().GroupDepth(), 0);
    EXPECT_EQ(doc.History().UndoText(), "Flip");
}

}  // namespace
