/*
 * Checks how palettes are made and applied: the fixed ones, those read from files or memory
 * blocks, and those derived from a picture's own colours. DibOf turns a list of colours into a
 * small 24-bit bitmap, which then goes through the histogram-based builder, the median-cut
 * quantizer or the flattening and swapping functions. Expected entries are worked out from the
 * colour cube's order or the averaging arithmetic. Where the order of the result is not part of
 * the contract, a test searches the entries instead of naming an index. Several tests reuse one
 * output record or inverse table between calls, so the order of those calls matters.
 */
#include "imaging/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "imaging/DibImage.h"
#include "imaging/DibPalette.h"
#include "imaging/Quantize.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace img;
using orv::test::ScratchDir;

namespace {

PaletteEntry Rgb(int r, int g, int b) { return {uint8_t(r), uint8_t(g), uint8_t(b), 0}; }

// A 24-bit DIB whose pixels are the given colours, left to right, top to bottom.
PackedDib DibOf(const std::vector<uint32_t>& colors, int width) {
    // The height rounds up, so a list that does not fill its last row still fits. The width must
    // not be 0.
    int height = int((colors.size() + width - 1) / width);
    PackedDib d = CreateEmptyDib(width, height, 24);
    for (size_t i = 0; i < colors.size(); ++i) SetDibPixelValue(int(i % width), int(i / width), colors[i], d.Data());
    return d;
}

}  // namespace

TEST(Palette, FixedPalettesAndRecords) {
    auto eight = CreateLogPaletteByCount(8);
    ASSERT_TRUE(eight);
    ASSERT_EQ(eight->palNumEntries, 8);
    // The cube steps each channel from 255 down to 0 by 51, with blue changing fastest, then
    // green, then red. Entry 7 is therefore one step down in green and one in blue, and entry 36
    // is the first step down in red.
    std::vector<PaletteEntry> want = {Rgb(255, 255, 255), Rgb(255, 255, 204), Rgb(255, 255, 153), Rgb(255, 255, 102),
                                      Rgb(255, 255, 51),  Rgb(255, 255, 0),   Rgb(255, 204, 255), Rgb(255, 204, 204)};
    EXPECT_EQ(std::vector<PaletteEntry>(eight->palPalEntry.begin(), eight->palPalEntry.begin() + 8), want);
    // Counts are limited to the range 2 to 216, the size of the 6 x 6 x 6 cube.
    EXPECT_EQ(CreateLogPaletteByCount(300)->palNumEntries, 216);
    EXPECT_EQ(CreateLogPaletteByCount(1)->palNumEntries, 2);
    EXPECT_EQ(ColorCubeEntry(36), Rgb(204, 255, 255));
    EXPECT_EQ(ColorCubeEntry(215), Rgb(0, 0, 0));

    auto vga = CreateLogPaletteByKind(4);
    EXPECT_EQ(vga->palNumEntries, 16);
    EXPECT_EQ(vga->palPalEntry[9], Rgb(255, 0, 0));
    // These kinds all give the halftone palette, while 4 gives the sixteen VGA colours and 1 a
    // palette whose second entry is white.
    for (int kind : {0, 8, 16}) {
        auto rec = CreateLogPaletteByKind(kind);
        EXPECT_EQ(Palette::FromLog(*rec), HalftonePalette()) << kind;
    }
    EXPECT_EQ(CreateLogPaletteByKind(1)->palPalEntry[1], Rgb(255, 255, 255));

    LogPalette rec;
    auto matched = CreateVgaPaletteMatched(&rec);
    ASSERT_TRUE(matched);
    EXPECT_EQ((*matched)[1], Rgb(153, 0, 0));  // 128 lies nearest to 153 among the cube's levels
    // 192 is 12 away from 204 and 39 from 153, so it goes up.
    EXPECT_EQ((*matched)[7], Rgb(204, 204, 204));
    EXPECT_FALSE(CreateVgaPalette(nullptr));

    Palette small({Rgb(10, 10, 10), Rgb(200, 0, 0)});
    // The asked 100 is cut to the two entries that the palette has, and the record's count says 2.
    CopyPaletteEntries(&small, &rec, 100);
    EXPECT_EQ(rec.palNumEntries, 2);
    EXPECT_EQ(Palette({Rgb(0, 0, 0), Rgb(2, 0, 0), Rgb(0, 0, 0)}).GetNearestIndex(MakeRgb(1, 0, 0)),
              0);  // ties: lowest

    orv::GlobalBlock block;
    ASSERT_TRUE(WriteLogPaletteBlock(*eight, block));
    // The size does not follow the count: eight entries alone would need 4 + 32 = 36 bytes. The
    // count sits at byte 2 and the entries start at byte 4, so 4 + 4 * 1 + 2 is the blue of entry
    // 1.
    EXPECT_EQ(block.Size(), 1032u);
    EXPECT_EQ(block.Data()[2], 8);
    EXPECT_EQ(block.Data()[4 + 4 * 1 + 2], 204);
    LogPalette readBack;
    ASSERT_TRUE(ReadLogPaletteBlock(block, readBack));
    EXPECT_EQ(readBack.palNumEntries, 8);
    EXPECT_EQ(readBack.palPalEntry[7], Rgb(255, 204, 204));
    // A block too short for the whole record is refused.
    EXPECT_FALSE(ReadLogPaletteBlock(orv::GlobalBlock::Alloc(100), readBack));

    SharedDisplayPalette shared;
    BuildDisplayPalette(nullptr, 1, shared);
    // The shared record claims 256 entries although the palette object made with it has 216, so
    // the two counts must not be used for each other.
    EXPECT_EQ(shared.paletteBlock.palNumEntries, 256);
    EXPECT_EQ(shared.paletteBlock.palPalEntry[215], Rgb(0, 0, 0));
    ASSERT_TRUE(shared.hPalette);
    EXPECT_EQ(shared.hPalette->GetEntryCount(), 216);
    RefreshHalftonePalette(shared);
    EXPECT_EQ(*shared.hPalette, HalftonePalette());
}

TEST(Palette, PaletteFiles) {
    ScratchDir dir;
    struct Case {
        size_t bytes;
        // An entry takes three bytes. Seven bytes give two whole entries and the odd byte is
        // dropped, 800 bytes would give 266 and are cut to 256, and an empty file loads as zero
        // entries without failing.
        int entries;
    } cases[] = {{7, 2}, {800, 256}, {0, 0}};
    for (auto c : cases) {
        std::string data(c.bytes, '\0');
        for (size_t i = 0; i < c.bytes; ++i) data[i] = char(i % 251);
        orv::test::WriteFile(dir / "x.pal", data);
        LogPalette block;
        // A count that no case expects shows that loading sets it even for the empty file.
        block.palNumEntries = 99;
        ASSERT_TRUE(LoadPaletteFile(dir / "x.pal", block)) << c.bytes;
        EXPECT_EQ(block.palNumEntries, c.entries);
        if (c.entries >= 2) EXPECT_EQ(block.palPalEntry[1], Rgb(3, 4, 5));
    }
    orv::test::RecordingNotifierScope notes;
    LogPalette block;
    block.palNumEntries = 5;
    EXPECT_FALSE(LoadPaletteFile(dir / "missing.pal", block));
    // A failed open leaves the caller's record as it was and reports through the notifier, whose
    // messages the scope object collects.
    EXPECT_EQ(block.palNumEntries, 5);
    ASSERT_EQ(notes.shown.size(), 1u);
    EXPECT_EQ(notes.shown[0], "Unable to open palette file for reading");
}

TEST(Palette, DibPalettesByMethod) {
    PackedDib four = CreateEmptyDib(2, 2, 4);
    StoreU32LE(four.Data() + 32, 5);  // biClrUsed 5
    four.Data()[40 + 4 * 4 + 1] = 77;
    // A bitmap with its own colour table gives that table back whatever the method, cut to the
    // five entries of biClrUsed and not the sixteen of its depth.
    for (int method : {0, 1, 2, 3}) {
        LogPalette out;
        auto pal = CreateDibPalette(four, &out, method, 256, 0);
        ASSERT_TRUE(pal);
        EXPECT_EQ(pal->GetEntryCount(), 5);
        EXPECT_EQ((*pal)[4].peGreen, 77);
    }
    PackedDib rgb = DibOf({0xFF, 0xFF00, 0xFF0000, 0xFF}, 2);
    LogPalette out;
    // Without a table, method 0 picks a fixed palette by the asked count: 2, 16 or 256. Another
    // count such as 7, or an unknown method such as 5, gives null.
    auto std16 = CreateDibPalette(rgb, &out, 0, 16, 0);
    ASSERT_TRUE(std16);
    EXPECT_EQ(std16->Entries(), std::vector<PaletteEntry>(kStandardColors.begin(), kStandardColors.end()));
    EXPECT_EQ(*CreateDibPalette(rgb, &out, 0, 256, 0), HalftonePalette());
    EXPECT_EQ(CreateDibPalette(rgb, &out, 1, 256, 0)->GetEntryCount(), 216);
    EXPECT_FALSE(CreateDibPalette(rgb, &out, 5, 256, 0));
    EXPECT_FALSE(CreateDibPalette(rgb, &out, 0, 7, 0));
    EXPECT_EQ(CreateDibPalette(rgb, &out, 0, 2, 0)->GetEntryCount(), 2);
    EXPECT_FALSE(CreateDibPalette(PackedDib(), &out, 0, 2, 0));
}

TEST(Palette, OptimisedPaletteBuilder) {
    // One colour: one entry.
    PackedDib flat = DibOf(std::vector<uint32_t>(12, MakeRgb(10, 20, 30)), 4);
    LogPalette out;
    auto one = BuildOptimizedPalette(flat.Data(), nullptr, &out, 256, kReserveNone);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->GetEntryCount(), 1);

    // Bin 31 averages: one pixel 247, two 251, three 249 (((31N + N/2) x 255 / N) >> 5).
    for (auto [n, want] : {std::pair{1, 247}, {2, 251}, {3, 249}}) {
        std::vector<uint32_t> px(size_t(n), MakeRgb(255, 0, 0));
        px.push_back(MakeRgb(0, 0, 0));
        auto pal = BuildOptimizedPalette(DibOf(px, int(px.size())).Data(), nullptr, &out, 256, kReserveNone);
        ASSERT_EQ(pal->GetEntryCount(), 2);
        bool found = false;
        for (const auto& e : pal->Entries()) found |= e.peRed == want;
        EXPECT_TRUE(found) << n;
    }

    // 300 distinct 5-5-5 colours into 256 boxes; the most populous box first.
    std::vector<uint32_t> many;
    // The steps of 24 and 40 are multiples of 8, the width of a 5-bit bin, so no two of the 300
    // colours share a cell.
    for (int i = 0; i < 300; ++i)
        many.push_back(MakeRgb(uint8_t((i % 10) * 24), uint8_t((i / 10 % 10) * 24), uint8_t((i / 100) * 40)));
    // With these, black has 51 pixels against one for each other colour, which makes its box the
    // most populous.
    for (int i = 0; i < 50; ++i) many.push_back(MakeRgb(0, 0, 0));
    std::vector<uint8_t> inverse(kHistogram555Size, 0xEE);
    auto big = BuildOptimizedPalette(DibOf(many, 50).Data(), inverse.data(), &out, 256, kReserveNone);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->GetEntryCount(), 256);
    // By the same averaging, bin 0 with 51 pixels gives 25 * 255 / 51 = 125, shifted 3.
    EXPECT_EQ((*big)[0], Rgb(3, 3, 3));  // the black cell's box, rounded to the middle of bin 0
    EXPECT_EQ(inverse[0], 0);
    for (uint32_t c : many) {
        // The inverse table is indexed by a colour's 5-5-5 cell and holds the palette index for
        // it.
        uint8_t idx = inverse[size_t(Index555(RedOf(c), GreenOf(c), BlueOf(c)))];
        const PaletteEntry& e = (*big)[idx];
        ASSERT_LE(std::abs(int(e.peRed) - RedOf(c)), 24);  // 300 colours in 256 boxes: near
        ASSERT_LE(std::abs(int(e.peBlue) - BlueOf(c)), 24);
    }

    // Reserve 2: the 20 system colours first, pixels mapped to box colours only.
    auto reserved = BuildOptimizedPalette(DibOf(many, 50).Data(), inverse.data(), &out, 256, kReserveSystem20);
    ASSERT_TRUE(reserved);
    EXPECT_LE(reserved->GetEntryCount(), 256);
    EXPECT_EQ((*reserved)[8], Rgb(192, 220, 192));
    // The table still held the first run's result, with 0 for the black cell. This passes only if
    // the second run writes anew all cells that had an index below 20, used by a pixel or not.
    for (uint8_t idx : inverse) ASSERT_GE(idx, 20);
    auto sixteen = BuildOptimizedPalette(DibOf(many, 50).Data(), nullptr, &out, 16, kReserveSystem20);
    EXPECT_EQ(sixteen->GetEntryCount(), 16);

    // A 1-bit picture 9 pixels wide counts 16 pixels a row.
    PackedDib bw = CreateEmptyDib(9, 3, 1);
    // Bytes 4 to 6 of the table are entry 1, made white here. The pixels stay 0, which is black,
    // so all of them fall into cell 0: 3 rows of 16 give 48. The extent of -1 takes in the whole
    // picture.
    bw.Data()[40 + 4] = bw.Data()[40 + 5] = bw.Data()[40 + 6] = 255;
    std::vector<uint32_t> hist(kHistogram555Size, 0);
    AccumulateColorHistogram(bw.Data(), nullptr, 0, 0, -1, -1, hist.data());
    EXPECT_EQ(hist[0], 48u);

    // Mapping through the inverse table.
    PackedDib mapped = MapDibThroughInverseTable(DibOf(many, 50).Data(), nullptr, *big, inverse.data());
    ASSERT_FALSE(mapped.IsNull());
    EXPECT_EQ(GetDibBitCount(mapped.Data()), 8);
    EXPECT_TRUE(ValidateDib(mapped.Data(), mapped.Size()));
}

TEST(Palette, OptimisedSixteenColoursComeOrderedByUse) {
    std::vector<uint32_t> px;
    for (int i = 0; i < 30; ++i) px.push_back(MakeRgb(0, 0, 255));
    for (int i = 0; i < 20; ++i) px.push_back(MakeRgb(255, 0, 0));
    for (int i = 0; i < 10; ++i) px.push_back(MakeRgb(0, 255, 0));
    LogPalette out;
    auto pal = OptimizedDibPalette(DibOf(px, 10), &out, 16, 0);
    ASSERT_TRUE(pal);
    ASSERT_EQ(pal->GetEntryCount(), 3);
    // The thresholds are loose because an entry is an average rounded within its 5-bit bin, and
    // need not be exactly 255.
    EXPECT_GT((*pal)[0].peBlue, 200);
    EXPECT_GT((*pal)[1].peRed, 200);
    EXPECT_GT((*pal)[2].peGreen, 200);
}

TEST(Palette, MedianCutQuantizer) {
    // Three colours asked for 256: three colours, each pixel mapped exactly.
    std::vector<uint8_t> px;
    // The channels are in the buffer's order, blue first, as the palette test below shows by
    // taking red from the third map.
    uint8_t colors[3][3] = {{4, 2, 4}, {100, 50, 200}, {250, 250, 10}};
    for (int i = 0; i < 30; ++i) px.insert(px.end(), colors[i % 3], colors[i % 3] + 3);
    uint8_t m0[256], m1[256], m2[256], idx[30];
    int found = 0;
    ASSERT_EQ(QuantizeRgbBuffer(px.data(), 10, 3, idx, m0, m1, m2, 256, &found), 0);
    EXPECT_EQ(found, 3);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(idx[i], idx[i % 3]);
        EXPECT_NE(idx[0], idx[1]);
    }
    // One pixel: the centre of its cell, not its own value.
    uint8_t single[3] = {1, 1, 1};
    ASSERT_EQ(QuantizeRgbBuffer(single, 1, 1, nullptr, m0, m1, m2, 256, &found), 0);
    EXPECT_EQ(found, 1);
    // Cells are 8 levels wide in the first and third channel and 4 in the second, so the first
    // cell has its centre at 4, 2, 4.
    EXPECT_EQ(m0[0], 4);
    EXPECT_EQ(m1[0], 2);
    EXPECT_EQ(m2[0], 4);
    // Blue differing only in its low three bits: one cell, one colour.
    uint8_t two[6] = {8, 40, 40, 15, 40, 40};
    ASSERT_EQ(QuantizeRgbBuffer(two, 2, 1, nullptr, m0, m1, m2, 256, &found), 0);
    EXPECT_EQ(found, 1);
    // The function returns 0 for success, and asking for no colours at all is an error.
    EXPECT_EQ(QuantizeRgbBuffer(two, 2, 1, nullptr, m0, m1, m2, 0), 1);

    // Through the palette entry point: the entries come from the maps, red from the third.
    PackedDib d = DibOf({MakeRgb(250, 10, 10), MakeRgb(10, 10, 250)}, 2);
    LogPalette out;
    auto pal = MedianCutDibPalette(d, &out, 2);
    ASSERT_TRUE(pal);
    EXPECT_EQ(pal->GetEntryCount(), 2);
    bool red = false, blue = false;
    for (const auto& e : pal->Entries()) {
        // The quantizer returns cell centres in no promised order, so each colour is looked for by
        // broad limits instead of by index.
        red |= e.peRed > 200 && e.peBlue < 50;
        blue |= e.peBlue > 200 && e.peRed < 50;
    }
    EXPECT_TRUE(red && blue);

    // Dithering a smooth ramp into 4 colours uses more than one index on a flat-coloured row.
    std::vector<uint8_t> ramp;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) ramp.insert(ramp.end(), {uint8_t(x * 4), uint8_t(x * 4), uint8_t(x * 4)});
    std::vector<uint8_t> out4(256);
    ASSERT_EQ(QuantizeRgbBuffer(ramp.data(), 64, 4, out4.data(), m0, m1, m2, 4, &found), 0);
    EXPECT_EQ(found, 4);
    std::set<uint8_t> used(out4.begin(), out4.end());
    EXPECT_EQ(used.size(), 4u);
}

TEST(Palette, FlattenSwapAndColourTables) {
    PackedDib d = DibOf({MakeRgb(0, 0, 0), MakeRgb(0, 0, 0), MakeRgb(100, 0, 0), MakeRgb(0, 0, 0)}, 4);
    uint8_t mask[4] = {127, 128, 0, 255};
    // The colour -1 stands for white and makes the mask a switch: 127 and below turn white, and
    // 128 and above leave the pixel alone. Nothing is mixed.
    ASSERT_TRUE(FlattenDibOnColor(d, -1, mask, 4));
    uint32_t v;
    GetDibPixelValue(0, 0, v, d.Data());
    EXPECT_EQ(v, 0xFFFFFFu);
    GetDibPixelValue(1, 0, v, d.Data());
    EXPECT_EQ(v, 0u);
    GetDibPixelValue(2, 0, v, d.Data());
    EXPECT_EQ(v, 0xFFFFFFu);
    // With a real colour the mask is a weight. 51 of 255 is a fifth, so red keeps 255 / 5 = 51 and
    // the blue background brings 204.
    uint8_t blend[4] = {51, 51, 51, 51};
    PackedDib e = DibOf({MakeRgb(255, 0, 0)}, 1);
    ASSERT_TRUE(FlattenDibOnColor(e, int32_t(MakeRgb(0, 0, 255)), blend, 1));
    GetDibPixelValue(0, 0, v, e.Data());
    EXPECT_EQ(v, MakeRgb(51, 0, 204));
    EXPECT_FALSE(FlattenDibOnColor(e, -1, nullptr, 0));
    EXPECT_FALSE(FlattenDibOnColor(d, -1, mask, 3));  // mask smaller than the picture

    // 8-bit picture on red: transparent pixels take the index nearest to red.
    CDibImage im;
    ASSERT_TRUE(im.Create(2, 1, 8));
    uint8_t zero[2] = {0, 255};
    ASSERT_TRUE(FlattenDibOnColor(im.dib, int32_t(MakeRgb(255, 0, 0)), zero, 2));
    GetDibPixelValue(0, 0, v, im.dib.Data());
    EXPECT_EQ(HalftonePalette()[v], Rgb(255, 0, 0));

    PackedDib src = orv::test::MakeTestDib(24, 5, 3, 8);
    PackedDib swapped = SwapDibRedBlue(src);
    uint32_t a, b;
    GetDibPixelValue(2, 1, a, src.Data());
    GetDibPixelValue(2, 1, b, swapped.Data());
    EXPECT_EQ(RedOf(a), BlueOf(b));
    PackedDib twice = SwapDibRedBlue(swapped);
    // The whole block is compared, so two swaps must also give back the header and the row
    // padding.
    EXPECT_EQ(0, std::memcmp(twice.Data(), src.Data(), src.Size()));

    PackedDib eight = CreateEmptyDib(1, 1, 8);
    Palette pal({Rgb(1, 2, 3), Rgb(4, 5, 6)});
    ASSERT_TRUE(SetDibColorTableFromPalette(eight.Data(), &pal, 0));
    EXPECT_EQ(eight.Data()[40 + 4 + 2], 4);
    // Mode 1 writes 16-bit palette indexes in place of colours, which is why no palette is needed.
    // Entry 7 is then two bytes wide at 40 + 14 and holds 7.
    ASSERT_TRUE(SetDibColorTableFromPalette(eight.Data(), nullptr, 1));
    EXPECT_EQ(LoadU16LE(eight.Data() + 40 + 2 * 7), 7);
    EXPECT_FALSE(SetDibColorTableFromPalette(nullptr, &pal, 0));

    LogPalette out;
    uint8_t quads[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    auto fromQuads = CreatePaletteFromRgbQuads(quads, 2, &out);
    // The quads are stored blue first, so 4, 5, 6 reads back as red 6, green 5, blue 4.
    EXPECT_EQ((*fromQuads)[1], Rgb(6, 5, 4));
}
