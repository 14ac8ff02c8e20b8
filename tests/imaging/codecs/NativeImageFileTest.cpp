// The native image file: fixtures built byte by byte from the layout, every truncation, refused
// sizes, and the store side read back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/NativeImageFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

using img::CDibImage;

// Holds the fields of a native file and turns them into bytes with Build. The defaults give a good
// file with an 8-bit, 5 by 3 picture and no mask; a test changes a field or two, calls Build and
// writes the result to disk or reads it from memory. The image record comes first and the document
// values follow it, so a cut anywhere loses something the reader needs.
struct Fixture {
    uint32_t signature = 11564;
    uint32_t flag = 1;
    std::string className = "CDibImage";
    img::PackedDib dib = MakeTestDib(8, 5, 3, 4);
    uint32_t dibSizeOverride = 0;  // 0: the DIB's size
    uint32_t paletteSize = 0;
    uint32_t maskSize = 0;  // bytes of mask written (value 7 each)
    // The three lengths cover a one-byte length, the 16-bit escape and an empty text.
    std::string text1 = "first", text2 = std::string(300, 'x'), text3;

    std::string Build() const {
        ByteWriter w;
        w.U32LE(signature);
        w.U32LE(flag);
        // With flag 0 the whole image record is left out and the document values start at byte 8.
        if (flag) {
            // Signature and flag take 8 bytes, these three words 6 and the default class name 9,
            // so the DIB size starts at byte 23.
            w.U16LE(0xFFFF);
            w.U16LE(0);
            w.U16LE(uint16_t(className.size()));
            w.Text(className);
            // The override changes only the stored size; the DIB bytes that follow keep their real
            // length.
            w.U32LE(dibSizeOverride ? dibSizeOverride : uint32_t(dib.Size()));
            w.Bytes(dib.Data(), dib.Size());
            w.U32LE(paletteSize);
            if (paletteSize) {
                // Version, entry count and two four-byte entries make 12 bytes, and zeros fill the
                // rest. A nonzero paletteSize must therefore be at least 12, or the subtraction
                // below wraps.
                w.U16LE(0x300);
                w.U16LE(2);
                w.U32LE(0x00FF0000);  // entry 0: red 0, green 0, blue 255
                w.U32LE(0x0000FF00);
                w.Zeros(paletteSize - 12);
            }
            w.I32LE(8);  // saveBitCount
            w.U32LE(maskSize);
            w.Zeros(0);
            for (uint32_t i = 0; i < maskSize; ++i) w.U8(7);
            for (int32_t v : {41, 42, 1, 8, 0, -1, 5, 1}) w.I32LE(v);  // extra4 .. maskLimitsEffects
        }
        w.U32LE(0x000100C9);  // file-type code 201 in the low 16 bits
        w.I32LE(9);
        w.I32LE(1);
        w.I32LE(0x123456);
        w.I32LE(1);
        for (const std::string* t : {&text1, &text2, &text3}) {
            // 255 marks the long form, so a text of exactly 255 characters must use it as well. A
            // length of 300 is written as FF 2C 01. There is no 32-bit form here, so lengths have
            // to fit 16 bits.
            if (t->size() < 255) {
                w.U8(uint8_t(t->size()));
            } else {
                w.U8(0xFF);
                w.U16LE(uint16_t(t->size()));
            }
            w.Text(*t);
        }
        w.I32LE(300);
        w.I32LE(150);
        w.I32LE(77);
        return std::string(w.Data().begin(), w.Data().end());
    }
};

TEST(NativeImageFileTest, ReadsTheLayout) {
    ScratchDir dir;
    Fixture f;
    // One mask byte for each pixel, 5 x 3.
    f.maskSize = 15;
    auto file = dir / "a.qvl";
    WriteFile(file, f.Build());
    FakeImageDocument doc;
    CDibImage image;
    image.owner = &doc;
    ASSERT_TRUE(image.LoadFile(file, img::kTypeNative, false));
    CDibImage expected;
    // Attaches a copy because f.dib is needed again by the second Build.
    ASSERT_TRUE(expected.Attach(img::CopyGlobalBlock(f.dib)));
    EXPECT_TRUE(PictureRgb(image) == PictureRgb(expected));
    EXPECT_EQ(image.saveBitCount, 8);
    // The last column and last row, so the mask must have been read to its end.
    EXPECT_EQ(image.GetMaskValue(4, 2), 7);
    ASSERT_NE(image.GetPalette(), nullptr);  // palette size 0: made from the colour table
    EXPECT_EQ(image.GetPalette()->GetEntryCount(), img::CountDibColors(f.dib.Data()));
    EXPECT_EQ(image.owner, &doc);
    EXPECT_EQ(doc.values.fileTypeCode, img::kTypeNative);  // the dispatcher sets the code it loaded by
    EXPECT_EQ(doc.values.documentValue, 9);
    EXPECT_EQ(doc.values.transparentColor, 0x123456);
    EXPECT_EQ(doc.values.texts[0], "first");
    EXPECT_EQ(doc.values.texts[1], std::string(300, 'x'));
    EXPECT_EQ(doc.values.xDpi, 300);
    EXPECT_EQ(doc.values.yDpi, 150);
    EXPECT_EQ(doc.values.secondValue, 77);
    int w = 0, h = 0;
    ASSERT_TRUE(img::GetNativeImageSize(file, &w, &h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);

    // A palette block of 1032 bytes is the palette of the image record (the dispatcher then
    // takes the pixels over without it).
    f.paletteSize = 1032;
    const std::string bytes = f.Build();
    orv::ByteReader in(bytes);
    // Skips signature, flag and class record (4 + 4 + 6 + 9 bytes), because Serialize starts at
    // the DIB size.
    ASSERT_TRUE(in.Skip(23));
    CDibImage withPalette;
    ASSERT_TRUE(withPalette.Serialize(in));
    ASSERT_NE(withPalette.GetPalette(), nullptr);
    // The count comes from the block's own entry field, not from its 1032 bytes.
    EXPECT_EQ(withPalette.GetPalette()->GetEntryCount(), 2);
    EXPECT_EQ((*withPalette.GetPalette())[0].peBlue, 255);
}

TEST(NativeImageFileTest, RefusesWhatDoesNotFit) {
    ScratchDir dir;
    auto file = dir / "bad.qvl";
    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
    };
    // Each change spoils one thing in a file that is otherwise good, so the refusal can be traced
    // to it. A mask of 14 bytes is one short of 5 x 3, and a DIB of 30 bytes is shorter than the
    // 40-byte info header. Offset 4 of that header is the width, so the last case claims 1048576
    // pixels a row over data for 5.
    const std::vector<Case> cases = {
        {"wrong signature", [](Fixture& f) { f.signature = 11565; }},
        {"other class", [](Fixture& f) { f.className = "CDibImagf"; }},
        {"palette size 1000", [](Fixture& f) { f.paletteSize = 1000; }},
        {"mask size not width x height", [](Fixture& f) { f.maskSize = 14; }},
        {"DIB size beyond the file", [](Fixture& f) { f.dibSizeOverride = 0x7FFFFFF0; }},
        {"DIB size cutting the header", [](Fixture& f) { f.dibSizeOverride = 30; }},
        {"DIB claiming a huge picture", [](Fixture& f) { img::StoreI32(f.dib.Data() + 4, 1 << 20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.change(f);
        WriteFile(file, f.Build());
        FakeImageDocument doc;
        // Differs from the 300 in the fixture, so any value copied from a refused file would show.
        doc.values.xDpi = 1;
        CDibImage image;
        image.owner = &doc;
        EXPECT_FALSE(image.LoadFile(file, img::kTypeNative, false));
        EXPECT_EQ(doc.values.xDpi, 1);  // the document's values stay
    }
    // Every truncation of a good file fails, and never reads outside the data.
    const std::string good = Fixture().Build();
    // Starts with an empty file and stops one byte short of the full length, where only the last
    // document value is incomplete.
    for (size_t n = 0; n < good.size(); ++n) {
        WriteFile(file, good.substr(0, n));
        FakeImageDocument doc;
        CDibImage image;
        image.owner = &doc;
        ASSERT_FALSE(image.LoadFile(file, img::kTypeNative, false)) << "cut at " << n;
    }
    // Image flag 0: only the document values; the image stays as it was.
    Fixture empty;
    empty.flag = 0;
    WriteFile(file, empty.Build());
    FakeImageDocument doc;
    CDibImage image;
    image.owner = &doc;
    // LoadFile reports failure because no picture arrived, while ReadNativeImageFile below returns
    // true for the same file. A caller of the latter has to check for a null DIB handle itself.
    EXPECT_FALSE(image.LoadFile(file, img::kTypeNative, false));
    EXPECT_EQ(image.GetDibHandle().IsNull(), true);
    img::ImageDocValues values;
    CDibImage target;
    ASSERT_TRUE(img::ReadNativeImageFile(file, target, values));
    EXPECT_EQ(values.xDpi, 300);
    EXPECT_TRUE(target.GetDibHandle().IsNull());
    // Without an owner the file goes to the generic loaders, which do not know it.
    WriteFile(file, Fixture().Build());
    CDibImage free;
    EXPECT_FALSE(free.LoadFile(file, img::kTypeNative, false));
}

// Takes a picture with mask through WriteNativeImageFile and ReadNativeImageFile, with no fixture
// bytes involved, so it shows that the two agree with each other; the layout itself is pinned by
// the fixture tests.
TEST(NativeImageFileTest, StoreSideReadsBack) {
    ScratchDir dir;
    CDibImage image;
    // Seven 24-bit pixels take 21 bytes, padded to 24 in each row.
    ASSERT_TRUE(image.Attach(MakeTestDib(24, 7, 4)));
    image.CreateMask(200);
    // One odd value in an even mask makes a shifted or flipped mask fail the comparison below.
    image.SetMaskValue(1, 1, 3);
    // Unlike the picture's own 24 bits, so the value read back must come from the stored field.
    image.saveBitCount = 8;
    image.sourceCompression = 1;
    image.maskLimitsEffects = 1;
    img::ImageDocValues values;
    // Cut to 16 bits, this length would come back as 4464.
    values.texts[2] = std::string(70000, 'q');  // the 32-bit length escape
    values.xDpi = 72;
    auto file = dir / "b.qvl";
    ASSERT_TRUE(img::WriteNativeImageFile(file, image, values));
    CDibImage back;
    img::ImageDocValues read;
    // Called directly, so no owner is needed and the document values land in read.
    ASSERT_TRUE(img::ReadNativeImageFile(file, back, read));
    EXPECT_TRUE(PictureRgb(back) == PictureRgb(image));
    EXPECT_TRUE(PictureMask(back) == PictureMask(image));
    EXPECT_EQ(back.saveBitCount, 8);
    EXPECT_EQ(back.sourceCompression, 1u);
    EXPECT_EQ(back.maskLimitsEffects, 1);
    EXPECT_EQ(read.texts[2].size(), 70000u);
    EXPECT_EQ(read.xDpi, 72);
}

}  // namespace
}  // namespace orv::test
