// Save requests: what each builder asks for, what the preparation does with depth and mask,
// and a reference set through every save format code.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/DepthConvert.h"
#include "imaging/DibImage.h"
#include "imaging/DibPalette.h"
#include "imaging/LoadDispatch.h"
#include "imaging/SaveRequest.h"
#include "imaging/formats/BmpFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

using img::CDibImage;

// What a writer was given.
struct Recorded {
    // Counts writer calls since the last reset, so a test can show that one save reaches a writer
    // exactly once.
    int calls = 0;
    uint16_t currentBitCount = 0;
    uint16_t targetBitCount = 0;
    uint32_t targetCompression = 0;
    int writtenBits = 0;
    uint32_t writtenCompression = 0;
    bool gotMask = false;
    // The -1 here and in the next two fields shows that no writer has run, which a 0 taken from a
    // request would not.
    int32_t keepAlpha = -1;
    int32_t interlaced = -1;
    int32_t jpegQuality = -1;
    int32_t background = 0;
    img::PackedDib dib;
};

// Builds a writer table that captures requests instead of making files. The writers hold a
// reference to rec, so it must outlive the table; assigning a fresh Recorded to it between saves
// is fine, because the object stays the same.
img::ImageWriterTable RecordingWriters(Recorded& rec) {
    img::ImageWriterTable t;
    // Every slot gets the same recorder, so whichever format code a test saves with, the request
    // ends up in rec.
    for (auto& w : t)
        w = [&rec](const img::ImageSaveRequest& r) {
            ++rec.calls;
            rec.currentBitCount = r.currentBitCount;
            rec.targetBitCount = r.targetBitCount;
            rec.targetCompression = r.targetCompression;
            // Depth and compression are read from the DIB's own header, not from the request's
            // target fields, so a test can compare what was asked for with what the preparation
            // produced.
            rec.writtenBits = img::GetDibBitCount(r.dib.Data());
            rec.writtenCompression = img::GetDibCompression(r.dib.Data());
            rec.gotMask = r.mask != nullptr;
            rec.keepAlpha = r.keepAlpha;
            rec.interlaced = r.interlaced;
            rec.jpegQuality = r.jpegQuality;
            rec.background = r.backgroundColor;
            // The request is const here, so its block is copied rather than moved; the copy lets a
            // test examine the picture after the save has returned.
            rec.dib = img::CopyGlobalBlock(r.dib);
            // Reporting success lets the save call return true although no file was written.
            return true;
        };
    return t;
}

TEST(SaveRequestTest, BuildersAskForTheRightDepth) {
    Recorded rec;
    img::ImageWriterTable writers = RecordingWriters(rec);
    img::SharedSaveOptions shared;
    // With this table in the shared options, the saves below end in the recorder and the path they
    // name is never created.
    shared.writers = &writers;
    ScratchDir dir;
    struct Case {
        const char* name;
        int bits;
        uint32_t sourceCompression;
        int format;
        int expectBits;
        uint32_t expectCompression;
    };
    const std::vector<Case> cases = {
        {"GIF from 24 bits asks for 8", 24, 0, img::kSaveGif, 8, 0},
        {"PNG from 4 bits asks for 8", 4, 0, img::kSavePng, 8, 0},
        {"PNG from 1 bit asks for 8", 1, 0, img::kSavePng, 8, 0},
        {"BMP from an RLE8 file asks for RLE8", 8, img::BI_RLE8, img::kSaveBmp, 8, img::BI_RLE8},
        {"TIFF keeps the depth", 24, 0, img::kSaveTiff, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDibImage image;
        ASSERT_TRUE(image.Attach(MakeTestDib(c.bits, 12, 7)));
        image.saveBitCount = c.bits;
        image.sourceCompression = c.sourceCompression;
        // Clearing the record before each save makes the expected call count of 1 refer to this
        // case alone.
        rec = {};
        ASSERT_TRUE(image.SaveAs(dir / "x", c.format, &shared));
        EXPECT_EQ(rec.calls, 1);
        EXPECT_EQ(rec.currentBitCount, c.bits);
        EXPECT_EQ(rec.targetBitCount, c.expectBits);
        EXPECT_EQ(rec.writtenBits, c.expectBits);
        EXPECT_EQ(rec.writtenCompression, c.expectCompression);
        // The image has no owner document and the shared options set no quality, so 100 is what a
        // request carries when nobody chooses one.
        EXPECT_EQ(rec.jpegQuality, 100);
        EXPECT_EQ(image.GetBitsPerPixel(), c.bits);  // saving never changes the image
    }
    // SaveForDocument: the current depth, uncompressed, the document's quality.
    FakeImageDocument doc;
    // 61 differs from the 100 seen above, so finding it in the request proves that it came from
    // the document.
    doc.values.jpegQuality = 61;
    doc.values.interlaced = 1;
    CDibImage image;
    image.owner = &doc;
    ASSERT_TRUE(image.Attach(MakeTestDib(8, 12, 7)));
    // Both fields contradict the attached 8-bit picture on purpose: RLE8 as the source compression
    // and 24 as the save depth. The request must still ask for 8 bits and compression 0, taken
    // from the picture as it is now.
    image.sourceCompression = img::BI_RLE8;
    image.saveBitCount = 24;
    rec = {};
    ASSERT_TRUE(image.SaveForDocument(dir / "x", img::kSaveJpeg, &shared));
    EXPECT_EQ(rec.targetBitCount, 8);
    EXPECT_EQ(rec.targetCompression, 0u);
    EXPECT_EQ(rec.jpegQuality, 61);
    EXPECT_EQ(rec.interlaced, 1);
}

TEST(SaveRequestTest, ConvertOnlyReturnsThePictureAndWritesNothing) {
    ScratchDir dir;
    CDibImage image;
    ASSERT_TRUE(image.Attach(MakeTestDib(24, 20, 10)));
    img::SharedSaveOptions shared;
    shared.saveBitDepth = 8;
    img::PackedDib converted;
    // Passing a block to fill as the last argument turns the save into a conversion: the 24-bit
    // picture comes back at the shared depth of 8, and the path stays unused.
    ASSERT_TRUE(image.SaveWithOptions(dir / "none.bmp", img::kSaveBmp, 1, 3, 0, 0, shared, &converted));
    ASSERT_FALSE(converted.IsNull());
    EXPECT_EQ(img::GetDibBitCount(converted.Data()), 8);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.bmp"));
    // PNG raises a shared depth below 8.
    shared.saveBitDepth = 4;
    ASSERT_TRUE(image.SaveWithOptions(dir / "none.png", img::kSavePng, 0, 2, 0, 0, shared, &converted));
    EXPECT_EQ(img::GetDibBitCount(converted.Data()), 8);
}

TEST(SaveRequestTest, MaskIsFlattenedUnlessKeptAt24Bits) {
    Recorded rec;
    img::ImageWriterTable writers = RecordingWriters(rec);
    img::SharedSaveOptions shared;
    shared.writers = &writers;
    ScratchDir dir;
    FakeImageDocument doc;
    // An uncommon colour, neither black nor white, so that a flattened pixel can be traced back to
    // the document's setting.
    doc.values.backgroundColor = int32_t(img::MakeRgb(10, 20, 30));
    CDibImage image;
    image.owner = &doc;
    ASSERT_TRUE(image.Attach(MakeTestDib(24, 6, 4)));
    // The mask starts opaque at 255 everywhere and only pixel (2, 1) becomes fully transparent, so
    // that is the one place where the background can show through.
    image.CreateMask(255);
    image.SetMaskValue(2, 1, 0);
    // PNG at 24 bits keeps the mask for the writer.
    ASSERT_TRUE(image.SaveAs(dir / "a.png", img::kSavePng, &shared));
    EXPECT_TRUE(rec.gotMask);
    EXPECT_EQ(rec.keepAlpha, 1);
    // GIF (8 bits) flattens it on the document's background colour.
    rec = {};
    ASSERT_TRUE(image.SaveAs(dir / "a.gif", img::kSaveGif, &shared));
    EXPECT_FALSE(rec.gotMask);
    CDibImage flat;
    // The recorded block is moved into an image to read its pixels, which is why rec is reset
    // before the next save.
    ASSERT_TRUE(flat.Attach(std::move(rec.dib)));
    uint32_t c = 0;
    ASSERT_TRUE(flat.GetPixel(2, 1, c));
    // In a palette picture GetPixel gives an index, which has to be looked up; without a palette
    // the value already is the colour.
    uint32_t colour = flat.GetPalette() ? img::MakeRgb((*flat.GetPalette())[c].peRed, (*flat.GetPalette())[c].peGreen,
                                                       (*flat.GetPalette())[c].peBlue)
                                        : c;
    // The picture was reduced first: the flattened pixel takes the palette entry nearest the colour.
    ASSERT_NE(flat.GetPalette(), nullptr);
    // The 8-bit palette need not contain 10, 20, 30 itself, so the expected value is found by the
    // same nearest-entry search instead of being written out.
    const img::PaletteEntry& e =
        (*flat.GetPalette())[size_t(flat.GetPalette()->GetNearestIndex(img::MakeRgb(10, 20, 30)))];
    EXPECT_EQ(colour, img::MakeRgb(e.peRed, e.peGreen, e.peBlue));
    // Without an owner no mask goes with the request.
    image.owner = nullptr;
    rec = {};
    // This repeats the first save, PNG at 24 bits with the mask still on the image, so the missing
    // owner is the only difference.
    ASSERT_TRUE(image.SaveAs(dir / "b.png", img::kSavePng, &shared));
    EXPECT_FALSE(rec.gotMask);
}

TEST(SaveRequestTest, ReductionFlagsAndUnwritableFormats) {
    ScratchDir dir;
    // Three colours with reduction bit 4: 4 bits, uncompressed.
    img::PackedDib three = img::CreateEmptyDib(5, 3, 24);
    // Only row 0 is written: x = 0 to 4 gives 0xFF, 0xFF00, 0xFF0000, 0xFF, 0xFF00. Three colours
    // are too many for the 2 entries of 1 bit but fit the 16 of 4 bits.
    for (int x = 0; x < 5; ++x)
        img::SetDibPixelValue(x, 0, x % 3 == 0 ? 0xFF : x % 3 == 1 ? 0xFF00 : 0xFF0000, three.Data());
    EXPECT_EQ(img::FindSmallestDepth(three), 4);
    img::ImageSaveRequest r;
    r.dib = img::CopyGlobalBlock(three);
    // 0x10 is 1 << 4, the flag bit numbered after the depth it allows.
    r.reductionFlags = 0x10;
    // With writing off, the request needs no path, and the converted picture is read back from
    // r.dib.
    r.writeFile = 0;
    ASSERT_TRUE(img::ExecuteSaveRequest(r));
    EXPECT_EQ(img::GetDibBitCount(r.dib.Data()), 4);
    // 0 means that no smaller depth is offered; a 1-bit picture, for instance, has none below it.
    EXPECT_EQ(img::FindSmallestDepth(MakeTestDib(24, 40, 40)), 0);
    EXPECT_EQ(img::FindSmallestDepth(MakeTestDib(1, 8, 8)), 0);
    // Codes 8 and 9 and unknown codes write nothing.
    CDibImage image;
    ASSERT_TRUE(image.Attach(MakeTestDib(24, 4, 4)));
    // The int casts give the braced list a single element type, which the range-based loop needs.
    for (int code : {int(img::kSaveWmf), int(img::kSaveEmf), 11, -1}) {
        EXPECT_FALSE(image.SaveAs(dir / "x.out", code));
        EXPECT_FALSE(std::filesystem::exists(dir / "x.out"));
    }
    // A conversion that cannot be made fails before the disk is touched.
    img::ImageSaveRequest bad;
    bad.path = dir / "bad.bmp";
    bad.dib = MakeTestDib(24, 4, 4);
    // RLE8 is defined for 8-bit pixels only, so asking for it at 16 bits can never be met. File
    // writing is not switched off here, so it is the failed conversion that keeps the file from
    // appearing.
    bad.targetBitCount = 16;
    bad.targetCompression = img::BI_RLE8;
    EXPECT_FALSE(img::ExecuteSaveRequest(bad));
    EXPECT_FALSE(std::filesystem::exists(bad.path));
}

TEST(SaveRequestTest, ReferenceSetThroughEverySaveCode) {
    if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "needs ImageMagick";
    ScratchDir dir;
    // The loop below runs through all codes up to kSaveFormatCount; those not listed here must
    // return false and leave no file.
    const std::vector<int> written = {img::kSaveBmp, img::kSaveDib, img::kSaveRle,  img::kSaveGif, img::kSaveJpeg,
                                      img::kSavePcx, img::kSaveTga, img::kSaveTiff, img::kSavePng};
    for (int bits : {1, 4, 8, 24}) {
        for (bool withMask : {false, true}) {
            FakeImageDocument doc;
            CDibImage image;
            image.owner = &doc;
            ASSERT_TRUE(image.Attach(MakeTestDib(bits, 13, 9, unsigned(bits))));
            image.saveBitCount = bits;
            if (withMask) {
                image.CreateMask(255);
                // Row 4 becomes a ramp from 0 at x = 0 to 240 at x = 12. It fits a byte and never
                // reaches 255, so all 13 pixels of the row are at least partly transparent while
                // the other rows stay opaque.
                for (int x = 0; x < 13; ++x) image.SetMaskValue(x, 4, uint8_t(x * 20));
            }
            // What the file must hold: the picture, flattened on white unless PNG keeps it at 24 bits.
            CDibImage flattened(image, true);
            if (withMask) {
                // Flattening changes the block it is given, so it works on a copy; the image
                // itself must keep its picture and mask for every code in the loop below.
                img::PackedDib d = img::CopyGlobalBlock(image.GetDibHandle());
                ASSERT_TRUE(img::FlattenDibOnColor(d, -1, image.mask.get(), size_t(image.maskSize)));
                ASSERT_TRUE(flattened.Attach(std::move(d)));
            }
            for (int code = 0; code < img::kSaveFormatCount; ++code) {
                SCOPED_TRACE(testing::Message() << bits << " bits, mask " << withMask << ", code " << code);
                // TGA has no leading signature, so its extension has to tell ImageMagick the
                // format. The loads below are given the type explicitly and do not depend on the
                // name.
                const char* extension = code == img::kSavePng   ? ".png"
                                        : code == img::kSavePcx ? ".pcx"
                                        : code == img::kSaveTga ? ".tga"
                                                                : ".bmp";
                // The code in the name keeps the file of one format from satisfying the existence
                // check of another.
                auto file = dir / ("out" + std::to_string(code) + extension);
                bool expectWritten = std::find(written.begin(), written.end(), code) != written.end();
                EXPECT_EQ(image.SaveAs(file, code), expectWritten);
                EXPECT_EQ(std::filesystem::exists(file), expectWritten);
                if (!expectWritten) continue;
                if (code == img::kSaveGif || code == img::kSaveJpeg) {
                    // Their own tests check the pixels; here: the dispatcher reads back what it wrote.
                    CDibImage again;
                    ASSERT_TRUE(again.LoadFile(file, code == img::kSaveGif ? img::kTypeGif : img::kTypeJpeg, true));
                    EXPECT_EQ(again.width, 13);
                    EXPECT_EQ(again.height, 9);
                    continue;
                }
                CDibImage back;
                // The DIB and RLE codes also produce BMP files, so they fall through to the BMP
                // type.
                const uint16_t type = code == img::kSavePng    ? img::kTypePng
                                      : code == img::kSavePcx  ? img::kTypePcx
                                      : code == img::kSaveTga  ? img::kTypeTga
                                      : code == img::kSaveTiff ? img::kTypeTiff
                                                               : img::kTypeBmp;
                ASSERT_TRUE(back.LoadFile(file, type, true));
                // At 24 bits the mask goes to the writer unflattened (keep-transparency): PNG
                // stores it as alpha, BMP, PCX and TGA have no place for it.
                bool unflattened = withMask && bits == 24;
                if (unflattened && code == img::kSaveTiff) {
                    // TIFF stores it as premultiplied alpha: opaque pixels come back exactly.
                    ASSERT_TRUE(back.HasMask());
                    EXPECT_TRUE(PictureMask(back) == PictureMask(image));
                    const std::string a = PictureRgb(back), b = PictureRgb(image), m = PictureMask(image);
                    // The mask has one byte per pixel and the colours three, so pixel i starts at
                    // 3 * i. Premultiplying rounds the colours of partly transparent pixels, so
                    // row 4 is left out and 104 of the 117 pixels are compared.
                    for (size_t i = 0; i < m.size(); ++i)
                        if (uint8_t(m[i]) == 255) EXPECT_EQ(a.substr(3 * i, 3), b.substr(3 * i, 3));
                    continue;
                }
                bool keptMask = unflattened && code == img::kSavePng;
                // TIFF with an unflattened mask has already left the loop, so at 24 bits with a
                // mask this covers PNG, BMP, PCX and TGA, whose files must hold the original
                // colours with no background mixed in.
                std::string expected = unflattened ? PictureRgb(image) : PictureRgb(flattened);
                EXPECT_TRUE(PictureRgb(back) == expected);
                // A second, independent decoder catches an error that our writer and reader share
                // and that would cancel out in the round trip above.
                EXPECT_TRUE(DecodeRgb(file) == expected) << "ImageMagick decodes it differently";
                // A palette PNG of a masked picture marks the background colour transparent.
                EXPECT_EQ(back.HasMask(), keptMask || (withMask && code == img::kSavePng));
                // Mask values are compared only at 24 bits. At lower depths the PNG marks one
                // colour as transparent, which cannot carry the ramp of row 4.
                if (keptMask) {
                    EXPECT_TRUE(PictureMask(back) == PictureMask(image));
                }
            }
        }
    }
}

}  // namespace
}  // namespace orv::test
