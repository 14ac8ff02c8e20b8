/*
 * Checks CDibImage through small pictures whose pixels, mask bytes and header offsets can be
 * worked out by hand. The tests build an image, change it through its own calls and read it back,
 * sometimes straight from the stored block, to pin down row order, padding and colour byte order.
 * The undo test adds a FakeOwner: the image pushes steps into it, and the owner later applies them
 * to go back and forth. Pixel values of 24-bit images carry red in the low byte, while the stored
 * bytes run blue, green, red.
 */
#include "imaging/DibImage.h"

#include <gtest/gtest.h>

#include <deque>

#include "common/ResourceText.h"
#include "imaging/ImagingTexts.h"
#include "tests/imaging/ImagingTestSupport.h"

using namespace img;

namespace {

// An owner with undo and redo stacks, as the image document keeps them.
struct FakeOwner : IImageOwner {
    // The newest step is at the back of each stack.
    std::deque<UndoStep> undo, redo;
    int updates = 0;
    void AddUndoStep(UndoStep step) override { undo.push_back(std::move(step)); }
    bool Undo() override { return Move(undo, redo); }
    bool Redo() { return Move(redo, undo); }
    void UpdateAfterUndo() override { ++updates; }
    // Undo and redo are the same walk in opposite directions. One step object serves both, so
    // applying it has to leave in its record the state it just replaced. The step changes stacks
    // even when applying it fails.
    bool Move(std::deque<UndoStep>& from, std::deque<UndoStep>& to) {
        if (from.empty()) return false;
        // Moved out before pop_back, which destroys the element.
        UndoStep s = std::move(from.back());
        from.pop_back();
        bool ok = s.apply(*this, *s.record);
        to.push_back(std::move(s));
        return ok;
    }
};

// EXPECT is used because gtest's ASSERT macros need a function returning void. After a failed
// read, the odd starting value makes the following comparison fail too.
uint32_t Pixel(CDibImage& im, int x, int y) {
    uint32_t v = 0xDEADBEEF;
    EXPECT_TRUE(im.GetPixel(x, y, v)) << x << "," << y;
    return v;
}

}  // namespace

TEST(DibImage, CreateMakesBlankImagesWithTables) {
    CDibImage im;
    EXPECT_EQ(im.saveBitCount, 24);
    EXPECT_EQ(im.extra2, -1);
    ASSERT_TRUE(im.Create(7, 3, 24));
    // 7 pixels of 3 bytes are 21 bytes, padded to the next multiple of 4.
    EXPECT_EQ(im.stride, 24);
    EXPECT_FALSE(im.palette);
    const uint8_t* bits = im.GetBits();
    // Runs over stride * height = 72 bytes, so the padding has to be zero as well.
    for (int i = 0; i < im.stride * im.height; ++i) ASSERT_EQ(bits[i], 0) << i;

    // A failed Create also drops the picture made before it.
    EXPECT_FALSE(im.Create(7, 3, 0));
    EXPECT_TRUE(im.dib.IsNull());

    std::vector<PaletteEntry> e(256);
    for (int i = 0; i < 256; ++i) e[i] = {uint8_t(i), uint8_t(255 - i), 7, 0};
    Palette pal(e);
    // The palette has 256 entries, but a 4-bit image takes just the first 16 into its table.
    ASSERT_TRUE(im.Create(5, 5, 4, &pal));
    EXPECT_EQ(CountDibColors(im.dib.Data()), 16);
    // The table follows the 40-byte header with 4 bytes an entry, blue first. Entry 15 starts at
    // 40 + 60 = 100, so green is at 101 (255 - 15 = 240) and red at 102.
    EXPECT_EQ(im.dib.Data()[40 + 4 * 15 + 2], 15);  // red of entry 15
    EXPECT_EQ(im.dib.Data()[40 + 4 * 15 + 1], 240);

    // Without a palette argument, an 8-bit image gets the halftone one.
    ASSERT_TRUE(im.Create(2, 2, 8));
    ASSERT_TRUE(im.palette);
    EXPECT_EQ(*im.palette, HalftonePalette());

    ASSERT_TRUE(im.CreateGray(3, 3));
    // The grey ramp exists in the colour table alone; the palette member stays null.
    EXPECT_EQ(im.dib.Data()[40 + 4 * 200], 200);
    EXPECT_FALSE(im.palette);
}

TEST(DibImage, CreateTooLargeFailsWithTheMemoryText) {
    // Installed before Create, so that the notice of the failure lands in the list.
    orv::test::RecordingNotifierScope notes;
    CDibImage im;
    // A row takes 65535 * 3 = 196605 bytes, padded to 196608; 65535 rows come to about 12.9
    // thousand million bytes, more than 32 bits can count.
    EXPECT_FALSE(im.Create(65535, 65535, 24));
    EXPECT_TRUE(im.dib.IsNull());
    ASSERT_EQ(notes.shown.size(), 1u);
    EXPECT_EQ(notes.shown[0], LoadResourceText(kTextMemoryTooLow));
    EXPECT_NE(notes.shown[0].find("Computer memory is too low."), std::string::npos);
}

TEST(DibImage, AttachValidatesAndReadsCoreHeaders) {
    CDibImage im;
    EXPECT_FALSE(im.Attach(PackedDib()));
    // A 12-byte core header, two colour entries of 3 bytes and two rows of 4 bytes: 26 bytes, with
    // the pixels starting at 18.
    PackedDib core = PackedDib::Alloc(12 + 6 + 4 * 2);
    StoreU32LE(core.Data(), 12);
    StoreU16LE(core.Data() + 4, 3);
    StoreU16LE(core.Data() + 6, 2);
    StoreU16LE(core.Data() + 8, 1);
    StoreU16LE(core.Data() + 10, 1);
    core.Data()[12 + 3 + 2] = 255;  // entry 1 red
    core.Data()[18 + 4] = 0x80;     // top row (stored row 1), x = 0
    ASSERT_TRUE(im.Attach(std::move(core)));
    EXPECT_EQ(im.bitCount, 1);
    EXPECT_EQ(im.width, 3);
    EXPECT_EQ(Pixel(im, 0, 0), 1u);
    ASSERT_TRUE(im.palette);
    EXPECT_EQ((*im.palette)[1].peRed, 255);

    PackedDib truncated = CreateEmptyDib(10, 10, 24);
    // A row is 30 bytes padded to 32, so the pixels need 320 bytes; with 4 missing, the block no
    // longer holds what its header promises.
    truncated.Resize(truncated.Size() - 4);
    EXPECT_FALSE(im.Attach(std::move(truncated)));
    EXPECT_EQ(im.width, 3);  // unchanged

    // Detach hands over the block but leaves the size fields standing, so a width above 0 does not
    // prove that there are pixels.
    PackedDib out = im.Detach();
    EXPECT_FALSE(out.IsNull());
    EXPECT_TRUE(im.dib.IsNull());
    EXPECT_EQ(im.width, 3);
    EXPECT_EQ(im.height, 2);
}

TEST(DibImage, CopiesTakeWhatTheyShould) {
    FakeOwner owner;
    ImagingSettings settings;
    // Differs from the 99 set on the source below, to show which of the two a copy takes.
    settings.undoLevel = 7;
    CDibImage src(settings);
    ASSERT_TRUE(src.Create(4, 3, 24));
    src.SetPixel(1, 2, 0x123456);
    src.CreateMask(200);
    src.owner = &owner;
    src.offsetX = 5;
    src.offsetY = 6;
    src.saveBitCount = 8;
    src.sourceBitCount = 4;
    src.extra2 = 9;
    src.extra3 = 10;
    src.undoLevel = 99;
    src.channelKind = 2;

    // Without the pixels, the copy still takes the mask, one byte a pixel: 4 * 3 = 12.
    CDibImage bare(src, false);
    EXPECT_TRUE(bare.dib.IsNull());
    EXPECT_EQ(bare.maskSize, 12);
    EXPECT_EQ(bare.mask[3], 200);
    EXPECT_EQ(bare.owner, &owner);
    EXPECT_EQ(bare.offsetX, 5);
    EXPECT_EQ(bare.saveBitCount, 8);
    EXPECT_EQ(bare.sourceBitCount, 0u);
    EXPECT_EQ(bare.extra2, -1);
    EXPECT_EQ(bare.extra3, 10);
    EXPECT_EQ(bare.undoLevel, 7);  // from the setting, not the source

    CDibImage full(src, true);
    EXPECT_EQ(Pixel(full, 1, 2), 0x123456u);
    // Different addresses: the copy has a pixel block of its own.
    EXPECT_NE(full.dib.Data(), src.dib.Data());

    CDibImage assigned;
    // Set beforehand to show that CopyFrom leaves this field alone, although the source holds 9.
    assigned.extra2 = 42;
    assigned.CopyFrom(src);
    EXPECT_EQ(Pixel(assigned, 1, 2), 0x123456u);
    EXPECT_EQ(assigned.extra2, 42);
    EXPECT_EQ(assigned.channelKind, 2);
    EXPECT_EQ(assigned.GetMaskValue(3, 2), 200);
}

TEST(DibImage, FillsConversionsAndCheckerboard) {
    CDibImage im;
    ASSERT_TRUE(im.Create(25, 25, 24));
    // Squares are 10 pixels wide, and white where x / 10 + y / 10 is even: (24, 24) gives 2 + 2,
    // white; (24, 14) gives 2 + 1, grey.
    im.FillCheckerboard();
    EXPECT_EQ(Pixel(im, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(Pixel(im, 10, 0), 0xC0C0C0u);
    EXPECT_EQ(Pixel(im, 24, 0), 0xFFFFFFu);  // third column of squares, 5 pixels wide
    EXPECT_EQ(Pixel(im, 0, 10), 0xC0C0C0u);
    EXPECT_EQ(Pixel(im, 24, 24), 0xFFFFFFu);
    EXPECT_EQ(Pixel(im, 24, 14), 0xC0C0C0u);

    ASSERT_TRUE(im.Create(3, 2, 8));
    im.FillCheckerboard();  // through the palette's nearest entries
    EXPECT_EQ((*im.palette)[Pixel(im, 0, 0)], (PaletteEntry{255, 255, 255, 0}));

    // At 8 bits the fill value is a palette index, not a colour.
    ASSERT_TRUE(im.FillColor(5));
    EXPECT_EQ(Pixel(im, 2, 1), 5u);
    im.CreateMask(9);
    // Each index becomes its palette colour, and saveBitCount remembers the former depth. A second
    // call returns false because the image already has 24 bits.
    ASSERT_TRUE(im.ConvertToTrueColor());
    EXPECT_EQ(im.bitCount, 24);
    EXPECT_EQ(im.saveBitCount, 8);
    const PaletteEntry& e = HalftonePalette()[5];
    EXPECT_EQ(Pixel(im, 2, 1), MakeRgb(e.peRed, e.peGreen, e.peBlue));
    EXPECT_EQ(im.GetMaskValue(1, 1), 9);  // the mask stays
    EXPECT_FALSE(im.ConvertToTrueColor());
}

TEST(DibImage, RebuildPaletteIsExactBelow256Colours) {
    for (int colors : {255, 256}) {
        CDibImage im;
        ASSERT_TRUE(im.Create(16, 16, 24));
        // Red runs through 0 to 255, so the 256 pixels all differ in colour.
        for (int i = 0; i < 256; ++i) im.SetPixel(i % 16, i / 16, MakeRgb(uint8_t(i), uint8_t(i * 3), 9));
        // Overwrites the pixel of i = 255 with the colour of i = 0, which leaves 255 different
        // colours.
        if (colors == 255) im.SetPixel(15, 15, MakeRgb(0, 0, 9));
        im.RebuildPalette();
        ASSERT_TRUE(im.palette) << colors;
        if (colors == 255) {
            ASSERT_EQ(im.palette->GetEntryCount(), 255);
            EXPECT_EQ((*im.palette)[1], (PaletteEntry{1, 3, 9, 0}));
        } else {
            EXPECT_EQ(im.CountColors(), 256);
            EXPECT_LE(im.palette->GetEntryCount(), 256);  // the optimised palette
            EXPECT_GT(im.palette->GetEntryCount(), 0);
        }
    }
    auto made = CDibImage::CreateObject("CDibImage");
    EXPECT_TRUE(made);
    EXPECT_FALSE(CDibImage::CreateObject("CObject"));
    EXPECT_EQ(CDibImage::ColorsForBitCount(4), 16);
    EXPECT_EQ(CDibImage::ColorsForBitCount(24), 0);
}

TEST(DibImage, PixelAccessByDepth) {
    CDibImage im;
    ASSERT_TRUE(im.Create(12, 2, 1));
    // 7 does not fit into one bit and reads back as 1. The whole byte is compared below, so a
    // spill into neighbouring pixels would show.
    ASSERT_TRUE(im.SetPixel(9, 0, 7));
    EXPECT_EQ(im.GetPixelAddress(0, 0)[1], 0x40);  // bit 6 of byte 1
    EXPECT_EQ(Pixel(im, 9, 0), 1u);
    uint32_t v;
    EXPECT_FALSE(im.GetPixel(12, 0, v));
    EXPECT_FALSE(im.GetPixel(0, -1, v));
    EXPECT_FALSE(im.SetPixelColor(0, 0, 0xFF));  // not 24 bits
    // 12 is the width, one past the last column.
    EXPECT_EQ(im.GetPixelInRow(12, im.GetBits()), nullptr);
    EXPECT_EQ(im.GetMaskValue(0, 0), 255);  // no mask

    ASSERT_TRUE(im.Create(3, 2, 24));
    EXPECT_TRUE(im.SetPixelColor(2, 1, MakeRgb(1, 2, 3)));
    uint8_t bgr[3];
    im.GetPixelBgr(bgr, 2, 1);
    EXPECT_EQ(bgr[0], 3);
    EXPECT_EQ(bgr[2], 1);
    ASSERT_TRUE(im.GetPixelColor(2, 1, v));
    EXPECT_EQ(v, MakeRgb(1, 2, 3));
    EXPECT_EQ(im.GetPixelAddress(0, 1), im.GetBits());  // bottom row stored first

    uint8_t bg[3] = {10, 20, 30}, out[3];
    im.FillColor(MakeRgb(200, 100, 50));
    // The fill is uniform, so any blend of inside pixels gives the same blue, 50.
    im.SampleBilinear(1.0, 0.0, bg, out);
    EXPECT_EQ(out[0], 50);  // inside: the pixel itself
    im.SampleBilinear(2.0, 0.0, bg, out);
    EXPECT_EQ(out[0], 30);  // the right neighbour is outside: halfway to the background
    // Half a pixel further the outside neighbour has all the weight, leaving the background's
    // blue.
    im.SampleBilinear(2.5, 0.0, bg, out);
    EXPECT_EQ(out[0], 10);
    im.SampleBilinear(-5.0, 0.0, bg, out);
    EXPECT_EQ(out[0], 10);
}

TEST(DibImage, MaskPlaneAndIndexMatching) {
    CDibImage im;
    ASSERT_TRUE(im.Create(4, 3, 8));
    im.SetPixel(1, 1, 3);
    im.SetPixel(3, 2, 3);
    // No mask exists yet: the call makes one, 0 at pixels with index 3 and 255 elsewhere.
    EXPECT_EQ(im.SetMaskWhereIndex(0, 3), 3);
    EXPECT_EQ(im.GetMaskValue(1, 1), 0);
    EXPECT_EQ(im.GetMaskValue(3, 2), 0);
    EXPECT_EQ(im.GetMaskValue(0, 0), 255);
    EXPECT_EQ(im.mask[1 + 1 * 4], 0);  // rows from the top
    EXPECT_EQ(im.SetMaskWhereIndex(0, 77), -1);
    im.SetMaskValue(9, 9, 1);  // outside: nothing
    EXPECT_EQ(im.GetMaskPtr(4, 0), nullptr);
    // Sampling is shifted by half a pixel: 0.5, 0.5 falls wholly on pixel (1, 1), which is 0. At
    // 1.0, 1.0 that pixel and three of 255 weigh the same: 765 / 4 = 191.
    EXPECT_EQ(im.SampleMaskBilinear(0.5, 0.5, 255), 0);
    EXPECT_EQ(im.SampleMaskBilinear(1.0, 1.0, 255), 191);
}

TEST(DibImage, ColorMatchStrengthHardAndSoft) {
    uint8_t ref[4] = {100, 100, 100, 200};
    struct Case {
        uint8_t px[4];
        bool soft;
        int threshold;
        bool alpha;
        int want;
    } cases[] = {
        {{100, 110, 100, 0}, false, 10, false, 255}, {{100, 111, 100, 0}, false, 10, false, 0},
        {{100, 100, 100, 0}, false, 10, true, 0},    // alpha difference counts
        {{100, 100, 110, 0}, true, 10, false, 255},  // s = 0.5
        {{100, 100, 112, 0}, true, 10, false, 153},  // s = 0.3 -> 153.6
        {{100, 100, 115, 0}, true, 10, false, 0},    // s = 0
    };
    // A hard match includes the threshold itself: 10 passes, 11 fails. The soft cases fit s = 1.5
    // - difference / threshold and a strength of 512 * s, held to 255: a difference of 12 gives
    // 0.3 and 153.
    for (const auto& c : cases)
        EXPECT_EQ(ColorMatchStrength(c.px, ref, ref[3], c.soft, c.threshold, 3, c.alpha), c.want)
            << int(c.px[1]) << "," << int(c.px[2]);
    // The colours are identical, but the alpha to compare is the third argument, 0, against the
    // pixel's 200.
    EXPECT_EQ(ColorMatchStrength(ref, ref, 0, false, 10, 3, true), 0);
}

TEST(DibImage, CopyRectAndPasteRect) {
    CDibImage im;
    ASSERT_TRUE(im.Create(6, 4, 24));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) im.SetPixel(x, y, MakeRgb(uint8_t(x), uint8_t(y), 1));
    CDibImage part;
    Rect r{4, 1, 8, 3};  // reaches past the right edge
    ASSERT_TRUE(im.CopyRect(part, &r));
    // The part keeps the requested 4 x 2 size. Only source columns 4 and 5 exist, so its columns 2
    // and 3 stay 0.
    EXPECT_EQ(part.width, 4);
    EXPECT_EQ(part.height, 2);
    EXPECT_EQ(Pixel(part, 0, 0), MakeRgb(4, 1, 1));
    EXPECT_EQ(Pixel(part, 1, 1), MakeRgb(5, 2, 1));
    EXPECT_EQ(Pixel(part, 2, 0), 0u);
    EXPECT_EQ(Pixel(part, 3, 1), 0u);

    CDibImage big;
    ASSERT_TRUE(big.Create(20, 20, 24));
    big.CreateMask(0);
    CDibImage snap;
    ASSERT_TRUE(snap.Create(10, 10, 24));
    snap.CreateMask(77);
    snap.FillColor(0xABCDEF);
    Rect at{5, 7, 15, 17};
    // Pasting carries mask and pixels together. The right and bottom edges are exclusive: column
    // 14 is written, column 15 is not.
    big.PasteRect(snap, &at);
    EXPECT_EQ(big.GetMaskValue(5, 6), 0);
    EXPECT_EQ(big.GetMaskValue(5, 7), 77);
    EXPECT_EQ(big.GetMaskValue(14, 16), 77);
    EXPECT_EQ(big.GetMaskValue(15, 16), 0);
    EXPECT_EQ(Pixel(big, 14, 16), 0xABCDEFu);

    // Flattening onto white by the mask.
    CDibImage half;
    // A null rectangle takes the whole image. Red is (239 * 77 + 255 * 178) / 255 = 250, where 178
    // is 255 - 77.
    ASSERT_TRUE(snap.CopyRect(half, nullptr, true));
    EXPECT_EQ(Pixel(half, 0, 0),
              MakeRgb((0xEF * 77 + 255 * 178) / 255, (0xCD * 77 + 255 * 178) / 255, (0xAB * 77 + 255 * 178) / 255));
    CDibImage empty;
    EXPECT_FALSE(empty.CopyRect(half));
}

TEST(DibImage, ResampleMaskGivesEveryTargetASource) {
    CDibImage im;
    ASSERT_TRUE(im.Create(2, 1, 8));
    im.CreateMask(0);
    im.mask[0] = 10;
    im.mask[1] = 20;
    // Target column x takes source column x * 2 / 4, giving 0, 0, 1, 1.
    ASSERT_TRUE(im.ResampleMask(4, 1));
    ASSERT_EQ(im.maskSize, 4);
    EXPECT_EQ(im.mask[0], 10);
    EXPECT_EQ(im.mask[1], 10);
    EXPECT_EQ(im.mask[2], 20);
    EXPECT_EQ(im.mask[3], 20);  // the right edge keeps its source
    CDibImage none;
    EXPECT_FALSE(none.ResampleMask(3, 3));
}

TEST(DibImage, UndoThenRedoWithAnOwner) {
    FakeOwner owner;
    CDibImage im;
    im.owner = &owner;
    ASSERT_TRUE(im.Create(5, 4, 24));
    im.FillColor(0x111111);
    im.CreateMask(255);
    im.SetNextPages(std::make_unique<CDibImage>());
    CDibImage* next = im.NextPage();

    // Whole-image step.
    ASSERT_TRUE(im.PushUndoSnapshot(1, 1, Rect{}));
    ASSERT_EQ(owner.undo.size(), 1u);
    EXPECT_EQ(owner.undo[0].kind, kUndoKindSingleStep);
    // Pixels, mask and saveBitCount all change, so the undo has to bring back each of them.
    im.FillColor(0x222222);
    im.SetMaskValue(0, 0, 3);
    im.saveBitCount = 8;
    ASSERT_TRUE(owner.Undo());
    EXPECT_EQ(Pixel(im, 4, 3), 0x111111u);
    EXPECT_EQ(im.GetMaskValue(0, 0), 255);
    EXPECT_EQ(im.saveBitCount, 24);
    EXPECT_EQ(im.NextPage(), next);  // the page chain survives
    EXPECT_EQ(next->PrevPage(), &im);
    ASSERT_TRUE(owner.Redo());
    EXPECT_EQ(Pixel(im, 4, 3), 0x222222u);
    EXPECT_EQ(im.GetMaskValue(0, 0), 3);
    EXPECT_EQ(im.saveBitCount, 8);

    // Rectangle step.
    Rect r{1, 1, 3, 3};
    ASSERT_TRUE(im.PushUndoSnapshot(2, 1, r));
    im.FillColor(0x333333);
    ASSERT_TRUE(owner.Undo());
    EXPECT_EQ(Pixel(im, 1, 1), 0x222222u);
    EXPECT_EQ(Pixel(im, 0, 0), 0x333333u);  // outside the rectangle: not restored
    ASSERT_TRUE(owner.Redo());
    EXPECT_EQ(Pixel(im, 1, 1), 0x333333u);
    // Two undos and two redos, one update each. FakeOwner does not call it itself; applying a step
    // does.
    EXPECT_EQ(owner.updates, 4);

    CDibImage free;
    ASSERT_TRUE(free.Create(1, 1, 24));
    // With no owner there is nowhere to keep a step, so both calls refuse.
    EXPECT_FALSE(free.PushUndoSnapshot(1, 1, Rect{}));
    EXPECT_FALSE(free.UndoInOwner());
}
