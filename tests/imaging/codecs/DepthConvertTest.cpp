// Depth and compression conversion: the RLE and bit-field codecs, the palette routes, the
// refused combinations, and the quantizer's quality beside ImageMagick's.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "imaging/DepthConvert.h"
#include "imaging/DibImage.h"
#include "imaging/DibPalette.h"
#include "imaging/Quantize.h"
#include "imaging/LoadDispatch.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

using img::PackedDib;

// Returns the value as stored: a colour table index up to 8 bits, the colour itself at 24. Values
// of two pictures therefore compare directly only when both store pixels the same way; Colour
// below bridges paletted and 24-bit pictures.
uint32_t Pixel(PackedDib& dib, int x, int y) {
    uint32_t v = 0;
    img::GetDibPixelValue(x, y, v, dib.Data());
    return v;
}

// The colour of a pixel through the colour table (paletted) or as stored (24 bits).
uint32_t Colour(PackedDib& dib, int x, int y) {
    uint32_t v = Pixel(dib, x, y);
    if (img::GetDibBitCount(dib.Data()) > 8) return v;
    // The table starts right behind the header with four bytes an entry, in the order blue, green,
    // red, unused. Index 3 thus begins 12 bytes behind the header and has its red at byte 14,
    // which is why t[2] goes in first.
    const uint8_t* t = dib.Data() + img::GetDibHeaderSize(dib.Data()) + 4 * v;
    return img::MakeRgb(t[2], t[1], t[0]);
}

// Paints diagonal stripes of two or three colours, reduces them, and compares through the colour
// table, so the order in which a palette lists its entries doesn't matter.
TEST(DepthConvertTest, FewColoursKeepTheirExactValuesWhenReduced) {
    // White, red and blue in a 24-bit picture: reduced to any palette depth that holds them, the
    // colours stay exact (the adaptive palettes alone would give 251 for white).
    const uint32_t colours[] = {img::MakeRgb(255, 255, 255), img::MakeRgb(255, 0, 0), img::MakeRgb(0, 0, 255)};
    for (int method : {int(img::kPaletteOptimized), int(img::kPaletteMedianCut)}) {
        for (int depth : {8, 4, 1}) {
            // A 1-bit table holds two entries, so blue is left out at depth 1. The pixel at (2,0)
            // is blue at depths 8 and 4 (2 % 3 = 2) but white at depth 1 (2 % 2 = 0).
            const int used = depth == 1 ? 2 : 3;
            PackedDib src = img::ConvertDibFormat(MakeTestDib(24, 7, 5, 1), img::BI_RGB, 24, false, 0, 0, nullptr);
            ASSERT_FALSE(src.IsNull());
            // Overwrites the whole 7 x 5 test picture; a single pixel left over would add a colour
            // and could push the count past what the depth holds.
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x) img::SetDibPixelValue(x, y, colours[(x + y) % used], src.Data());
            PackedDib out = img::ConvertDibFormat(src, img::BI_RGB, depth, false, method, 0, nullptr);
            ASSERT_FALSE(out.IsNull()) << method << "/" << depth;
            EXPECT_EQ(img::GetDibBitCount(out.Data()), depth);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x)
                    EXPECT_EQ(Colour(out, x, y), colours[(x + y) % used])
                        << method << "/" << depth << " at " << x << "," << y;
        }
    }
    // More colours than fit: the optimised palette's reduced cube takes over, as before.
    PackedDib many = img::ConvertDibFormat(MakeTestDib(24, 40, 30, 3), img::BI_RGB, 24, false, 0, 0, nullptr);
    // Sixteen entries can't hold this picture, so exact colours aren't expected: the checks are
    // that the reduction succeeds and has the asked depth.
    PackedDib reduced = img::ConvertDibFormat(many, img::BI_RGB, 4, false, img::kPaletteOptimized, 0, nullptr);
    ASSERT_FALSE(reduced.IsNull());
    EXPECT_EQ(img::GetDibBitCount(reduced.Data()), 4);
}

// Sends the same pixels round twice: straight through EncodeRle and DecodeRle, then through
// ConvertDibFormat, which also has to set up the header and table around the codec.
TEST(DepthConvertTest, RleRoundTripsEveryRowShape) {
    // Rows of runs, literals, single pixels, long runs past 255 and odd widths, at 8 and 4 bits.
    for (int bits : {8, 4}) {
        // A run's count is one byte, so the single-colour row at width 517 needs at least three
        // runs (255 + 255 + 7). At 4 bits, odd widths end in a half-used byte.
        for (int width : {1, 2, 3, 5, 7, 64, 300, 517}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            int height = 6;
            PackedDib dib = img::CreateEmptyDib(width, height, bits);
            int colours = bits == 8 ? 256 : 16;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    uint32_t v;
                    // The height of 6 gives each case one row; row 5 takes the default. Adding a
                    // shape means raising the height too.
                    switch (y) {
                    case 0: v = 3; break;                              // one run
                    // Neighbours differ by 7 modulo the colour count, so no two are equal and no
                    // run can form: at 4 bits the row starts 1, 8, 15, 6.
                    case 1: v = uint32_t(x * 7 + 1) % colours; break;  // literals
                    case 2: v = uint32_t(x / 3) % colours; break;      // runs of three
                    case 3: v = uint32_t(x % 2); break;                // alternating
                    // A run that turns into literals part way along: at width 7 the row is 9 9 9 3
                    // 4 5 6.
                    case 4: v = x < width / 2 ? 9 : uint32_t(x) % colours; break;
                    // Starts with a short run and then jumps by growing steps: 0 0 0 1 3 5 7 9 12.
                    default: v = uint32_t((x * x) / 5) % colours; break;
                    }
                    img::SetDibPixelValue(x, y, v, dib.Data());
                }
            std::vector<uint8_t> encoded;
            img::EncodeRle(img::LocateDibPixels(dib.Data()), bits, width, height, encoded);
            // The decoder fills rows padded to four bytes, so the buffer is sized by stride and
            // not by width: width 5 at 4 bits uses 3 bytes but takes 4, or 24 bytes for the six
            // rows.
            std::vector<uint8_t> decoded(size_t(img::DibStride(width, bits)) * size_t(height));
            ASSERT_TRUE(img::DecodeRle(encoded.data(), encoded.size(), bits, width, height, decoded.data()));
            // Padding bits of the last byte of a row are not pixels: compare pixel values.
            PackedDib back = img::CreateEmptyDib(width, height, bits);
            // The block copy works because the new DIB has the same width, height and depth, and
            // so the same stride and row order as the decoded buffer.
            std::memcpy(img::LocateDibPixels(back.Data()), decoded.data(), decoded.size());
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) ASSERT_EQ(Pixel(back, x, y), Pixel(dib, x, y)) << x << "," << y;
            // Through ConvertDibFormat both ways, too.
            PackedDib rle =
                img::ConvertDibFormat(dib, bits == 8 ? img::BI_RLE8 : img::BI_RLE4, bits, false, 2, 0, nullptr);
            ASSERT_FALSE(rle.IsNull());
            // Asking for BI_RGB at the same depth undoes the compression alone, so the pixel
            // indexes must come back unchanged.
            PackedDib plain = img::ConvertDibFormat(rle, img::BI_RGB, bits, false, 2, 0, nullptr);
            ASSERT_FALSE(plain.IsNull());
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) ASSERT_EQ(Pixel(plain, x, y), Pixel(dib, x, y));
        }
    }
}

// Packs a 24-bit picture into 16 or 32 bits and unpacks it again. Narrow channels lose their low
// bits on the way, so the comparison covers just the high bits that the format keeps.
TEST(DepthConvertTest, HighColourPacksAndUnpacks) {
    PackedDib src = MakeTestDib(24, 9, 5, 2);
    struct Case {
        int depth;
        uint32_t compression;
        uint32_t masks[3];
        int bitsPerChannel[3];
    };
    // BI_RGB cases leave the masks empty because that format stores none: its layout is fixed,
    // 5-5-5 at 16 bits and 8-8-8 at 32.
    for (Case c :
         {Case{16, img::BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {5, 6, 5}}, Case{16, img::BI_RGB, {}, {5, 5, 5}},
          Case{32, img::BI_RGB, {}, {8, 8, 8}}, Case{32, img::BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, {8, 8, 8}}}) {
        SCOPED_TRACE(testing::Message() << c.depth << "/" << c.compression);
        PackedDib packed = img::ConvertDibFormat(src, c.compression, c.depth, false, 2, 0, nullptr);
        ASSERT_FALSE(packed.IsNull());
        EXPECT_EQ(img::GetDibBitCount(packed.Data()), c.depth);
        EXPECT_EQ(img::GetDibCompression(packed.Data()), c.compression);
        // The three masks sit directly behind the 40-byte header, red first, as little-endian
        // 32-bit values at bytes 40, 44 and 48.
        if (c.compression == img::BI_BITFIELDS)
            for (int i = 0; i < 3; ++i) EXPECT_EQ(img::LoadU32LE(packed.Data() + 40 + 4 * i), c.masks[i]);
        PackedDib back = img::ConvertDibFormat(packed, img::BI_RGB, 24, false, 2, 0, nullptr);
        ASSERT_FALSE(back.IsNull());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x) {
                uint32_t a = Pixel(src, x, y), b = Pixel(back, x, y);
                for (int ch = 0; ch < 3; ++ch) {
                    // Green is the middle byte, and the two outer channels are equally wide in
                    // each case, so the width picked is right whichever end red is stored at.
                    int bits = c.bitsPerChannel[ch == 0 ? 0 : ch == 1 ? 1 : 2];
                    int va = int((a >> (8 * ch)) & 0xFF), vb = int((b >> (8 * ch)) & 0xFF);
                    // With 5 bits kept the shift is 3: 200 and 206 both give 25 and pass, while
                    // 208 gives 26 and fails. How the unpacker fills the low bits is left open.
                    EXPECT_EQ(va >> (8 - bits), vb >> (8 - bits));  // the kept high bits agree
                }
            }
    }
}

// Walks the conversions between palette depths and to and from 24 bits, with the method argument
// choosing where the target palette comes from. A refused request shows as a null PackedDib.
TEST(DepthConvertTest, PaletteRoutes) {
    PackedDib src24 = MakeTestDib(24, 16, 8, 4);
    PackedDib src8 = MakeTestDib(8, 16, 8, 4);
    PackedDib src4 = MakeTestDib(4, 16, 8, 4);
    // Same format: an identical copy.
    PackedDib same = img::ConvertDibFormat(src8, img::BI_RGB, 8, false, 2, 0, nullptr);
    // Sizes are compared first, with an assertion that stops the test, so that memcmp can't run
    // past the shorter block. The match covers header and colour table as well as pixels.
    ASSERT_EQ(same.Size(), src8.Size());
    EXPECT_EQ(std::memcmp(same.Data(), src8.Data(), same.Size()), 0);
    // 8 to 24: every pixel its table colour.
    PackedDib to24 = img::ConvertDibFormat(src8, img::BI_RGB, 24, false, 2, 0, nullptr);
    ASSERT_FALSE(to24.IsNull());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(Pixel(to24, x, y), Colour(src8, x, y));
    // 4 to 8: method 4 (no palette given) has no 8-bit palette; method 0 maps to the halftone palette.
    EXPECT_TRUE(img::ConvertDibFormat(src4, img::BI_RGB, 8, false, 4, 0, nullptr).IsNull());
    PackedDib halftone = img::ConvertDibFormat(src4, img::BI_RGB, 8, false, 0, 0, nullptr);
    ASSERT_FALSE(halftone.IsNull());
    const img::Palette& h = img::HalftonePalette();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint32_t c = Colour(src4, x, y);
            // The expected colour is the halftone entry nearest to the source colour. Colours are
            // compared instead of indexes, so a colour listed twice in the table does no harm.
            const img::PaletteEntry& e = h[size_t(h.GetNearestIndex(c))];
            ASSERT_EQ(Colour(halftone, x, y), img::MakeRgb(e.peRed, e.peGreen, e.peBlue));
        }
    // 24 to 8 with method 2 and no dither, more colours than a palette holds: pixels of one
    // 5-5-5 cell share an index.
    PackedDib many = MakeTestDib(24, 32, 16, 4);
    std::set<uint32_t> distinct;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) distinct.insert(Pixel(many, x, y));
    // Makes sure the premise holds: the 512 pixels must have more than 256 distinct colours, or
    // the reduction would not be forced to merge any.
    ASSERT_GT(distinct.size(), 256u);
    PackedDib opt = img::ConvertDibFormat(many, img::BI_RGB, 8, false, 2, 0, nullptr);
    ASSERT_FALSE(opt.IsNull());
    std::map<int, uint32_t> cellIndex;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            uint32_t c = Pixel(many, x, y);
            int cell = img::Index555(img::RedOf(c), img::GreenOf(c), img::BlueOf(c));
            // emplace keeps an entry that is already there, so the map remembers the index given
            // to the first pixel of a cell, and later pixels of that cell are held against it.
            auto [it, fresh] = cellIndex.emplace(cell, Pixel(opt, x, y));
            if (!fresh) {
                ASSERT_EQ(it->second, Pixel(opt, x, y));
            }
        }
    // Refused combinations.
    EXPECT_TRUE(img::ConvertDibFormat(src24, img::BI_RLE8, 16, false, 2, 0, nullptr).IsNull());
    // Bit fields belong to 16 and 32 bits, just as RLE8 belongs to 8. The two lines after this
    // cover a depth that isn't offered and an empty source.
    EXPECT_TRUE(img::ConvertDibFormat(src8, img::BI_BITFIELDS, 24, false, 2, 0, nullptr).IsNull());
    EXPECT_TRUE(img::ConvertDibFormat(src24, img::BI_RGB, 2, false, 2, 0, nullptr).IsNull());
    EXPECT_TRUE(img::ConvertDibFormat(PackedDib{}, img::BI_RGB, 8, false, 2, 0, nullptr).IsNull());
}

// Maps one picture to several palettes and checks each resulting index against GetNearestIndex,
// which serves as the reference. Any shortcut in MapDibToPalette must give the same index, ties
// included.
TEST(DepthConvertTest, MappingToAPaletteFindsTheNearestEntryAsAPlainSearchDoes) {
    // Palettes of clustered, repeated and scattered entries (repeats and equidistant entries test
    // that the lowest index wins); colours at random and on the 8-value grid's edges.
    std::mt19937 rng(69);
    std::vector<img::PaletteEntry> clustered, scattered;
    for (int i = 0; i < 256; ++i) {
        // Red and green fall within 0 to 8 above 0, 64, 128 or 192 while blue is free, which
        // crowds many entries into a few narrow columns of the colour cube.
        const int base = int(rng() % 4) * 64;
        clustered.push_back({uint8_t(base + rng() % 9), uint8_t(base + rng() % 9), uint8_t(rng() % 256), 0});
        scattered.push_back({uint8_t(rng() % 256), uint8_t(rng() % 256), uint8_t(rng() % 256), 0});
    }
    // Entries 200 to 239 become copies of 0 to 39. A colour nearest to entry 5 is just as near to
    // 205, and 5 has to be the answer.
    for (int i = 0; i < 40; ++i) clustered[size_t(200 + i)] = clustered[size_t(i)];
    // Small, even distances make ties: a colour with equal red and green is equally far from
    // entries 1 and 2.
    const std::vector<img::PaletteEntry> evenGrid = {{0, 0, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}, {4, 4, 4, 0}};
    const int w = 512, h = 300;
    PackedDib picture = img::CreateEmptyDib(w, h, 24);
    ASSERT_FALSE(picture.IsNull());
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img::GetDibPixelAddressTopDown(picture.Data(), 0, y);
        for (int x = 0; x < w; ++x) {
            uint8_t* p = row + 3 * x;
            if (y < 20) {
                // Three bits of x drive each channel, so the 512 columns run through all 8 x 8 x 8
                // grid cells. The added 7 moves a channel from a cell's lower edge to its upper
                // one, alternating by row and channel: x = 10 at y = 0 gives the bytes 16, 15, 0.
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(((x >> (3 * c)) & 7) * 8 + ((y + c) % 2 ? 7 : 0));
            } else {
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(rng());
            }
        }
    }
    struct Case {
        const std::vector<img::PaletteEntry>* entries;
        int depth;
    };
    // The third case offers 256 entries at depth 4, where an index can't go past 15, so entries
    // from 16 on must not be chosen or influence the choice.
    for (const Case& c : {Case{&clustered, 8}, Case{&scattered, 8}, Case{&scattered, 4}, Case{&evenGrid, 8}}) {
        SCOPED_TRACE(testing::Message() << c.entries->size() << " entries, depth " << c.depth);
        const img::Palette palette(*c.entries);
        // The plain search over the entries a depth can hold.
        const img::Palette held(std::vector<img::PaletteEntry>(
            c.entries->begin(), c.entries->begin() + std::min<size_t>(c.entries->size(), size_t(1) << c.depth)));
        PackedDib mapped = img::MapDibToPalette(picture, palette, c.depth);
        ASSERT_FALSE(mapped.IsNull());
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = img::GetDibPixelAddressTopDown(picture.Data(), 0, y);
            const uint8_t* out = img::GetDibPixelAddressTopDown(mapped.Data(), 0, y);
            for (int x = 0; x < w; ++x) {
                uint32_t index = 0;
                img::GetRowPixelValue(x, index, out, c.depth);
                const uint8_t* p = row + 3 * x;
                // Pixels are stored blue first, hence the reversed order. Misses are counted and
                // checked once per case, which keeps a failure from printing up to 153,600
                // messages.
                if (int(index) != held.GetNearestIndex(p[2], p[1], p[0])) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The shares are 7/16 right, 5/16 below, 1/16 below right and 3/16 below left, cut towards zero:
// 100 x 7 / 16 = 43.75 becomes 43. The white pixel's error is 143 - 255 = -112, giving -21 and
// -35. Rounding the shares differently would change these sums.
TEST(DepthConvertTest, ErrorDiffusionSpreadsTruncatedShares) {
    // Two grey levels on a black-and-white palette: (0,0) = 100 goes black and pushes 43 right,
    // 31 below and 6 below right; (1,0) = 143 goes white and pushes -21 below left and -35 below.
    PackedDib grey = img::CreateEmptyDib(2, 2, 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) img::SetDibPixelValue(x, y, img::MakeRgb(100, 100, 100), grey.Data());
    img::LogPalette bw;
    // Just entry 1 is filled in; the test counts on entry 0 of a new LogPalette being black.
    // Method 4 takes its colours from this palette, passed as the last argument.
    bw.palNumEntries = 2;
    bw.palPalEntry[1] = {255, 255, 255, 0};
    PackedDib plain = img::ConvertDibFormat(grey, img::BI_RGB, 1, false, 4, 0, &bw);
    PackedDib dithered = img::ConvertDibFormat(grey, img::BI_RGB, 1, true, 4, 0, &bw);
    ASSERT_FALSE(plain.IsNull());
    ASSERT_FALSE(dithered.IsNull());
    // Without dithering, 100 is nearer to black (100 away) than to white (155 away). With the 43
    // passed on it becomes 143, nearer to white, so this pixel shows whether the error was spread.
    EXPECT_EQ(Colour(plain, 1, 0), 0u);
    EXPECT_EQ(Colour(dithered, 0, 0), 0u);
    EXPECT_EQ(Colour(dithered, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(Colour(dithered, 0, 1), 0u);  // 100 + 31 - 21 = 110
    EXPECT_EQ(Colour(dithered, 1, 1), 0u);  // 100 + 6 - 35 = 71

    // A gradient dithered to a given palette uses only its colours.
    PackedDib ramp = img::CreateEmptyDib(64, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x)
            img::SetDibPixelValue(x, y, img::MakeRgb(uint8_t(x * 4), 0, uint8_t(255 - x * 4)), ramp.Data());
    img::LogPalette given;
    given.palNumEntries = 3;
    given.palPalEntry[0] = {255, 0, 0, 0};
    given.palPalEntry[1] = {0, 0, 255, 0};
    given.palPalEntry[2] = {128, 0, 128, 0};
    PackedDib out = img::ConvertDibFormat(ramp, img::BI_RGB, 8, true, 4, 0, &given);
    ASSERT_FALSE(out.IsNull());
    std::set<uint32_t> used;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) used.insert(Colour(out, x, y));
    // A subset check: a colour outside the three given fails, but a given colour that goes unused
    // does not.
    for (uint32_t c : used)
        EXPECT_TRUE(c == img::MakeRgb(255, 0, 0) || c == img::MakeRgb(0, 0, 255) || c == img::MakeRgb(128, 0, 128));
}

// Peak signal-to-noise ratio in dB over all bytes; higher is closer. A mean squared error of 1
// gives about 48.1, and equal inputs give 99 in place of a division by zero. The first string must
// not be empty, and the second must be at least as long.
double Psnr(const std::string& a, const std::string& b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        se += d * d;
    }
    double mse = se / double(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Measures both reductions against the unreduced picture, not against each other. ImageMagick's
// figure is recorded and printed for comparison; the pass mark is a fixed floor.
TEST(DepthConvertTest, QuantizingAPhotoTo256ColoursBesideImageMagick) {
    if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "needs ImageMagick";
    ScratchDir dir;
    auto photo = dir / "photo.ppm";
    // A smooth, photo-like picture: plasma, blurred.
    ASSERT_TRUE(Magick({"-seed", "7", "-size", "192x128", "plasma:", "-blur", "0x2", "ppm:" + photo.string()}));
    img::CDibImage image;
    ASSERT_TRUE(Magick({photo.string(), "BMP3:" + (dir / "photo.bmp").string()}));
    ASSERT_TRUE(image.LoadFile(dir / "photo.bmp", img::kTypeBmp, true));
    // Taken from the loaded BMP, so the reference passes through the same reader and byte order as
    // the reduced pictures.
    std::string original = PictureRgb(image);
    auto magick =
        orv::test::Run({"/usr/bin/convert", photo.string(), "+dither", "-colors", "256", "-depth", "8", "rgb:-"});
    ASSERT_TRUE(magick);
    for (auto [method, dither] : {std::pair{3, false}, std::pair{2, false}, std::pair{3, true}}) {
        PackedDib q = img::ConvertDibFormat(image.GetDibHandle(), img::BI_RGB, 8, dither, method, 0, nullptr);
        ASSERT_FALSE(q.IsNull());
        img::CDibImage reduced;
        ASSERT_TRUE(reduced.Attach(std::move(q)));
        double ours = Psnr(PictureRgb(reduced), original), theirs = Psnr(*magick, original);
        RecordProperty("psnr_method" + std::to_string(method) + (dither ? "_dither" : ""), std::to_string(ours));
        RecordProperty("psnr_imagemagick", std::to_string(theirs));
        std::printf("256 colours, method %d%s: PSNR %.2f dB (ImageMagick -colors 256: %.2f dB)\n", method,
                    dither ? " dithered" : "", ours, theirs);
        // 25 dB corresponds to a mean squared error of about 206, or roughly 14 levels per
        // channel.
        EXPECT_GT(ours, 25.0);  // a broken quantizer lands far below
    }
}

TEST(DepthConvertTest, ConversionsRunOnManyThreadsAtOnce) {
    PackedDib src = MakeTestDib(24, 64, 48, 9);
    // Both references are made before a thread starts, so a difference later points to state
    // shared between conversions running at once.
    PackedDib expected2 = img::ConvertDibFormat(src, img::BI_RGB, 8, false, 2, 0, nullptr);
    PackedDib expected3 = img::ConvertDibFormat(src, img::BI_RGB, 8, true, 3, 0, nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Even threads use method 2 without dithering and odd ones method 3 with it, so both
            // routes overlap. The source is shared and just read; t is captured by value because
            // the loop goes on changing it.
            for (int i = 0; i < 3; ++i) {
                PackedDib r = img::ConvertDibFormat(src, img::BI_RGB, 8, t % 2 == 1, t % 2 ? 3 : 2, 0, nullptr);
                const PackedDib& e = t % 2 ? expected3 : expected2;
                // Comparing sizes first keeps memcmp within both blocks. Threads add to an atomic
                // counter, and the expectation itself is left to the main thread.
                if (r.Size() != e.Size() || std::memcmp(r.Data(), e.Data(), r.Size()) != 0) ++mismatches;
            }
        });
    // Joining comes before the count is read, so it is final, and before the vector goes away,
    // since destroying a joinable std::thread ends the program.
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace orv::test
