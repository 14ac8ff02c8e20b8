// Clipboard files built format by format in both layouts: what a viewer gets from each as named
// rows, hostile tables contained, and the text's private file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/ByteWriter.h"
#include "common/TempFolder.h"
#include "imaging/formats/ClpFile.h"
#include "imaging/formats/DrawingFile.h"
#include "tests/imaging/EmfTestSupport.h"
#include "tests/imaging/WmfTestSupport.h"

namespace orv::test {
namespace {

// The span points into the string's own storage, so the string must outlive it. A temporary passed
// within one call, as with two.File(...) further down, lives until that whole expression ends.
std::span<const uint8_t> ClpSpan(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A clipboard file of the given formats, each entry's data behind the table.
struct ClpBuilder {
    // Picks the layout File() writes: signature 50001, 172-byte entries and 32-bit format numbers
    // when true, otherwise 50000, 89-byte entries and 16-bit numbers. Pict() takes its own flag,
    // which has to agree with this one.
    bool nt = false;
    std::vector<std::pair<uint32_t, std::string>> formats;
    ClpBuilder& Add(uint32_t format, std::string data) {
        formats.emplace_back(format, std::move(data));
        return *this;
    }
    // A negative count writes the true number of formats. Any other count changes the header
    // alone, so the file can claim entries it lacks. offsetShift is added to the stored offsets
    // while the data stays where it is, which makes them point elsewhere.
    std::string File(int count = -1, uint32_t offsetShift = 0) const {
        const size_t entry = nt ? 172 : 89;
        orv::ByteWriter w;
        w.U16LE(nt ? 50001 : 50000);
        w.U16LE(uint16_t(count >= 0 ? count : int(formats.size())));
        // Data starts right behind the table. Two entries in the 3.1 layout put the first block at
        // 4 + 2 * 89 = 182, and a first block of 5 bytes puts the second at 187.
        uint32_t at = uint32_t(4 + entry * formats.size());
        std::string data;
        for (const auto& [format, bytes] : formats) {
            if (nt)
                w.U32LE(format);
            else
                w.U16LE(uint16_t(format));
            w.U32LE(uint32_t(bytes.size()));
            w.U32LE(at + offsetShift);
            // Zeros fill the entry to its fixed size: 12 + 160 = 172 bytes for NT, 10 + 79 = 89
            // for 3.1. The sum must stay equal to `entry`, or the offsets computed above miss the
            // data.
            w.Zeros(nt ? 160 : 79);
            at += uint32_t(bytes.size());
            data += bytes;
        }
        auto b = w.Take();
        return std::string(b.begin(), b.end()) + data;
    }
};

// A BITMAP header and rows: width x height at `bits`, rows of `widthBytes`.
std::string Bitmap(int width, int height, int bits, int widthBytes, const std::string& rows) {
    // Nothing here checks the size, row width or row data against each other, so a caller can
    // describe a picture that its bytes cannot hold.
    orv::ByteWriter w;
    w.U16LE(0), w.U16LE(uint16_t(width)), w.U16LE(uint16_t(height)), w.U16LE(uint16_t(widthBytes));
    w.U8(1), w.U8(uint8_t(bits)), w.U32LE(0);
    auto b = w.Take();
    return std::string(b.begin(), b.end()) + rows;
}

// A LOGPALETTE of `count` entries, entry i being (i, 2i, 3i) but for the given first two.
std::string Palette(int count) {
    orv::ByteWriter w;
    w.U16LE(0x300), w.U16LE(uint16_t(count));
    for (int i = 0; i < count; ++i) {
        if (i == 0)
            w.U8(10), w.U8(20), w.U8(30);
        else if (i == 1)
            w.U8(200), w.U8(100), w.U8(50);
        else
            w.U8(uint8_t(i)), w.U8(uint8_t(2 * i)), w.U8(uint8_t(3 * i));
        // The fourth byte of a palette entry holds its flags, none set here.
        w.U8(0);
    }
    auto b = w.Take();
    return std::string(b.begin(), b.end());
}

// A metafile picture block: 8 bytes (3.1) or 16 (NT), anisotropic, 2540 x 1270 HIMETRIC.
std::string Pict(bool nt) {
    orv::ByteWriter w;
    if (nt) {
        w.U32LE(8), w.U32LE(2540), w.U32LE(1270), w.U32LE(0);
    } else {
        w.U16LE(8), w.U16LE(2540), w.U16LE(1270), w.U16LE(0);
    }
    auto b = w.Take();
    return std::string(b.begin(), b.end());
}

// Both records carry 100 and 200, the same 1:2 ratio as the 1270 x 2540 of Pict() and the 40 x 20
// picture drawn in the last test.
std::string Wmf() {
    WmfBuilder b;
    b.Rec(0x020C, {100, 200});
    b.Rec(0x041B, {100, 200, 0, 0});
    return b.Metafile();
}

// The first pixel of a picture (top-left) as r,g,b.
std::string FirstPixel(const img::PackedDib& dib) {
    if (dib.IsNull()) return "none";
    img::PackedDib copy = dib.Clone();
    uint32_t v = 0;
    // Depths other than 24 bits give "?", so a row that expects three numbers also requires a
    // 24-bit result, even where the clipboard bitmap had 8 bits per pixel.
    if (img::GetDibBitCount(copy.Data()) != 24 || !img::GetDibPixelValue(0, 0, v, copy.Data())) return "?";
    // Red is in the low byte: 0x3264C8 reads as 200,100,50. The last part is not masked, so the
    // top byte of the value has to be zero.
    return std::to_string(v & 0xFF) + "," + std::to_string((v >> 8) & 0xFF) + "," + std::to_string(v >> 16);
}

// Flattens the content to one string, so a single comparison covers the kind along with its text,
// size, first pixel or byte count.
std::string Describe(const img::ClpContent& c) {
    switch (c.kind) {
    case img::ClpContentKind::None: return "none";
    case img::ClpContentKind::Text: return "text:" + c.text;
    case img::ClpContentKind::Picture:
        return "picture " + std::to_string(img::GetDibWidth(c.picture.Data())) + "x" +
               std::to_string(img::GetDibHeight(c.picture.Data())) + " " + FirstPixel(c.picture);
    case img::ClpContentKind::Metafile:
        return "metafile mode " + std::to_string(c.mapMode) + " " + std::to_string(c.xExt) + "x" +
               std::to_string(c.yExt) + " bytes " + std::to_string(c.metafile.size());
    case img::ClpContentKind::Enhanced: return "enhanced bytes " + std::to_string(c.metafile.size());
    }
    // Reached for a kind without a case above; the empty string matches no expected row.
    return {};
}

TEST(ClpFileTest, WhatEachFileGives) {
    const std::string wmf = Wmf(), emf = EmfBuilder().File();
    const std::string dib = QuarterDib(2);
    // An 8-bit bitmap 2 x 1: palette indices 1, 0 (rows of 2 bytes).
    const std::string bitmap8 = Bitmap(2, 1, 8, 2, std::string("\x01\x00", 2));
    struct Row {
        const char* name;
        ClpBuilder file;
        std::string expected;
    };
    // Add() returns a reference to the builder this lambda made, a temporary. Row holds its
    // builder by value, so the copy is taken before the temporary goes.
    auto nt = [] {
        ClpBuilder b;
        b.nt = true;
        return b;
    };
    // The first text literal is split after \xDF because the hex escape would otherwise swallow
    // the following "e"; its length of 8 counts the NUL. In the bitmap rows, 65535 one-bit pixels
    // do fit in 8192 bytes, but 65535 such rows need about 537 MB and 64 bytes are given, while 64
    // pixels of 24 bits need 192 bytes where the header says 4.
    const Row rows[] = {
        {"3.1 text from the Western code page",
         ClpBuilder().Add(1, std::string("Gr\xFC\xDF"
                                         "e \x80\0",
                                         8)),
         "text:Grüße €"},
        {"text ends at its first NUL", ClpBuilder().Add(1, std::string("ab\0cd", 5)), "text:ab"},
        {"3.1 DIB", ClpBuilder().Add(8, dib), "picture 2x2 255,0,0"},
        {"3.1 bitmap with the palette before it", ClpBuilder().Add(9, Palette(2)).Add(2, bitmap8),
         "picture 2x1 200,100,50"},
        {"3.1 bitmap then metafile: the bitmap (edge case)",
         ClpBuilder().Add(2, Bitmap(1, 1, 24, 4, std::string("\x03\x02\x01\0", 4))).Add(3, Pict(false) + wmf),
         "picture 1x1 1,2,3"},
        {"3.1 metafile picture", ClpBuilder().Add(3, Pict(false) + wmf),
         "metafile mode 8 2540x1270 bytes " + std::to_string(wmf.size())},
        {"NT metafile picture only: shown (mended; it showed nothing)", nt().Add(3, Pict(true) + wmf),
         "metafile mode 8 2540x1270 bytes " + std::to_string(wmf.size())},
        {"NT text and DIB read as in a 3.1 file (mended)", nt().Add(8, dib), "picture 2x2 255,0,0"},
        {"NT enhanced metafile", nt().Add(14, emf), "enhanced bytes " + std::to_string(emf.size())},
        {"palette of 300 entries not taken: the bitmap greys", ClpBuilder().Add(9, Palette(300)).Add(2, bitmap8),
         "picture 2x1 1,1,1"},
        {"bitmap of 65535 x 65535 with a few bytes: not made",
         ClpBuilder().Add(2, Bitmap(65535, 65535, 1, 8192, std::string(64, '\0'))), "none"},
        {"bitmap rows narrower than its width: not made", ClpBuilder().Add(2, Bitmap(64, 1, 24, 4, std::string(4, 0))),
         "none"},
        {"damaged DIB passed over", ClpBuilder().Add(8, dib.substr(0, 30)).Add(1, "next"), "text:next"},
        {"formats the viewer does not show", ClpBuilder().Add(7, "oem").Add(0xC001, "private"), "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = row.file.File();
        img::ClpContent content;
        // Ok is required even of the rows that expect "none": a readable file with nothing to show
        // is not an error, and content.kind tells the difference.
        ASSERT_EQ(img::ReadClpFile(ClpSpan(file), content), img::DecodeResult::Ok);
        EXPECT_EQ(Describe(content), row.expected);
    }
}

TEST(ClpFileTest, HostileTablesAreContained) {
    ClpBuilder two;
    // The file is 4 + 2 * 89 + 11 = 193 bytes long, so a third table entry, ending at byte 271,
    // cannot fit whatever the header claims.
    two.Add(1, "first").Add(1, "second");
    // 65,535 entries claimed in a file of two: the two there are.
    EXPECT_EQ(img::ReadClpEntries(ClpSpan(two.File(65535))).size(), 2u);
    // Every offset past the end: nothing is read.
    img::ClpContent content;
    // The shift of 1 << 30 moves both offsets about a gigabyte beyond a file of 193 bytes. The
    // table itself is still readable, hence Ok with no content.
    ASSERT_EQ(img::ReadClpFile(ClpSpan(two.File(-1, 1 << 30)), content), img::DecodeResult::Ok);
    EXPECT_EQ(content.kind, img::ClpContentKind::None);
    EXPECT_EQ(img::ReadClpFile(ClpSpan(std::string("PK\3\4....")), content), img::DecodeResult::Unsupported);
    // These two bytes are 50000 in little-endian order, a right signature with the entry count cut
    // off, so the answer is Truncated and not Unsupported.
    EXPECT_EQ(img::ReadClpFile(ClpSpan(std::string("\x50\xC3", 2)), content), img::DecodeResult::Truncated);
}

TEST(ClpFileTest, MetafileDrawsAndTextGoesToAPrivateFile) {
    const std::string file = ClpBuilder().Add(3, Pict(false) + Wmf()).File();
    img::ClpContent content;
    ASSERT_EQ(img::ReadClpFile(ClpSpan(file), content), img::DecodeResult::Ok);
    const auto drawing = img::DrawingFromClp(content);
    ASSERT_TRUE(drawing);
    // A PNG signature starts with the byte 0x89, so its letters are at positions 1 to 3.
    EXPECT_EQ(drawing->Png(40, 20).substr(1, 3), "PNG");

    const std::filesystem::path text = img::WriteClpTextFile("line one\r\nline two");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.parent_path(), orv::ProgramTempFolder());
    // Binary mode keeps the CR LF pair as written, so the comparison covers the line ends too.
    std::ifstream in(text, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), "line one\r\nline two");
    // The test removes the file itself. The checks on its folder and content are EXPECTs, so this
    // line still runs when one of them fails.
    std::filesystem::remove(text);
}

}  // namespace
}  // namespace orv::test
