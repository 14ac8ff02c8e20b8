// The colour choosers' cores: the named colours against what a real SVG renderer draws for each
// CSS name, BMP file headers for DIBs that ImageMagick wrote, the Custom Color page's mappings,
// the grids, the Color Table's operations and palette files, and the flat button's paint.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "imaging/DibBitmap.h"
#include "imaging/DibHeader.h"
#include "tests/support/TestSupport.h"
#include "ui/core/ColorGrids.h"
#include "ui/core/CustomColor.h"
#include "ui/core/FlatButtonPaint.h"
#include "ui/core/HtmlColors.h"
#include "ui/core/PaletteTable.h"

using namespace orv::ui;
using orv::IntPoint;
using orv::RgbColor;
using orv::test::ScratchDir;

namespace {

constexpr const char* kConvert = "/usr/bin/convert";

// The child's output is appended by count, so zero bytes in raw pixel data survive. A command that
// cannot be started gives an empty string and the exit status is dropped, so callers have to check
// the size or content of what comes back.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string Bytes(const std::filesystem::path& p) { return orv::test::ReadFile(p); }

// ---- named colours -------------------------------------------------------------------------

// Each entry's colour is what rsvg-convert fills a rectangle with for the CSS keyword of its name:
// the two marked departures differ as they always have.
TEST(NamedColors, EqualTheCssColoursARendererDraws) {
    const char* rsvg = "/usr/bin/rsvg-convert";
    if (!orv::test::HaveTool(rsvg) || !orv::test::HaveTool(kConvert)) ORV_SKIP_MISSING() << "rsvg-convert missing";
    ScratchDir dir;
    std::ostringstream svg;
    // One row of 1x1 rectangles, entry i at x = i, so that in the raw RGB dump the three bytes
    // from offset 3 * i belong to entry i.
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='140' height='1'>";
    for (int i = 0; i < kNamedColorCount; ++i) {
        std::string keyword = GetNamedColorName(i);
        // The table uses a shorter name than CSS does; the renderer knows the colour only by the
        // full keyword.
        if (keyword == "cornflower") keyword = "cornflowerblue";
        svg << "<rect x='" << i << "' y='0' width='1' height='1' fill='" << keyword << "'/>";
    }
    svg << "</svg>";
    orv::test::WriteFile(dir / "names.svg", svg.str());
    const std::string png = (dir / "names.png").string();
    ASSERT_EQ(std::system((std::string(rsvg) + " -o " + png + " " + (dir / "names.svg").string()).c_str()), 0);
    // Dropping the alpha channel and forcing 8 bits leaves exactly three bytes a pixel, which the
    // indexing below counts on.
    const std::string rgb = Capture(std::string(kConvert) + " " + png + " -alpha off -depth 8 rgb:-");
    // A failed render or conversion gives a short or empty string; stopping here keeps the loop
    // from indexing past its end.
    ASSERT_EQ(rgb.size(), 140u * 3);
    for (int i = 0; i < kNamedColorCount; ++i) {
        const CHtmlColor ours = CHtmlColor::FromNamedColor(i);
        // char may be signed, in which case a channel of 255 would turn into -1 without the cast.
        const int r = uint8_t(rgb[size_t(i) * 3]), g = uint8_t(rgb[size_t(i) * 3 + 1]),
                  b = uint8_t(rgb[size_t(i) * 3 + 2]);
        const std::string name = GetNamedColorName(i);
        // The renderer's colour is pinned as well as ours, so a change on either side of this
        // departure shows up.
        if (name == "darkseagreen") {  // kept: 143,188,139 where CSS has 143,188,143
            EXPECT_EQ((std::tuple{r, g, b}), (std::tuple{143, 188, 143}));
            EXPECT_EQ(ours.GetColorRef(), MakeColorRef(143, 188, 139));
            continue;
        }
        EXPECT_EQ((std::tuple{ours.GetRed(), ours.GetGreen(), ours.GetBlue()}), (std::tuple{r, g, b})) << name;
    }
    // The keyword swap above depends on this short name; it is checked apart because the loop
    // compares colours only.
    EXPECT_EQ(GetNamedColorName(17), "cornflower");
}

TEST(NamedColors, LookupsAndTexts) {
    EXPECT_EQ(CHtmlColor(MakeColorRef(255, 128, 0)).FormatHex(), "FF8000");
    EXPECT_EQ(CHtmlColor(MakeColorRef(153, 102, 51)).FormatHex(), "996633");
    // A row with index -1 is a colour the table lacks. Its found text is then the value the test
    // put in beforehand, as a failed search must leave the caller's variable alone.
    const struct {
        const char* name;
        uint32_t color;
        int index;
        const char* found;
    } rows[] = {
        {"aqua, not cyan", MakeColorRef(0, 255, 255), 2, "aqua"},
        {"fuchsia, not magenta", MakeColorRef(255, 0, 255), 45, "fuchsia"},
        {"first entry", MakeColorRef(240, 248, 255), 0, "aliceblue"},
        {"last entry", MakeColorRef(154, 205, 50), 139, "yellowgreen"},
        {"darkseagreen's own value", MakeColorRef(143, 188, 139), 33, "darkseagreen"},
        {"the CSS darkseagreen is not named", MakeColorRef(143, 188, 143), -1, "untouched"},
        {"not in the table", MakeColorRef(1, 2, 3), -1, "untouched"},
    };
    for (const auto& row : rows) {
        std::string name = "untouched";
        EXPECT_EQ(FindNamedColor(row.color, name), row.index) << row.name;
        EXPECT_EQ(name, row.found) << row.name;
        // 9, 9, 9 plays the part that "untouched" plays for the name: it is still there after a
        // failed lookup and replaced by the searched colour after a hit.
        CHtmlColor out(MakeColorRef(9, 9, 9));
        EXPECT_EQ(FindNamedColorEntry(row.color, out), row.index) << row.name;
        EXPECT_EQ(out.GetColorRef(), row.index >= 0 ? row.color : MakeColorRef(9, 9, 9)) << row.name;
    }
    // Indexes outside the table give nothing instead of reading past it.
    EXPECT_EQ(GetNamedColorName(-1), "");
    // The valid indexes are 0 to 139, so 140 is the first one past the end.
    EXPECT_EQ(GetNamedColorName(140), "");
    EXPECT_EQ(CHtmlColor::FromNamedColor(140).GetColorRef(), 0u);
}

// ---- BMP file headers and CDibBitmap --------------------------------------------------------

std::vector<uint8_t> InfoHeader(int32_t w, int32_t h, uint16_t bits, uint32_t comp, uint32_t sizeImage,
                                uint32_t clrUsed, uint32_t headerSize = 40) {
    // The buffer is as long as the header claims to be and starts zeroed, so whatever lies behind
    // the stored fields of a larger header reads as 0.
    std::vector<uint8_t> d(headerSize, 0);
    img::BitmapInfoHeader bih;
    bih.biSize = headerSize;
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biBitCount = bits;
    bih.biCompression = comp;
    bih.biSizeImage = sizeImage;
    bih.biClrUsed = clrUsed;
    img::StoreInfoHeader(d.data(), bih);
    return d;
}

TEST(BitmapFileHeader, SizesFromTheHeader) {
    // The sizes follow from header, masks or palette, and rows padded to 4 bytes. Width 10 at 8
    // bits: rows of 12, times 5 is 60 (the sign of the height does not count), plus 40 and 256 * 4
    // gives 1124; the 14-byte file header makes 1138, and the pixels start at 14 + 40 + 1024 =
    // 1078. Bit fields add three 4-byte masks: 40 + 12 + 2 * 8 = 68. RLE rows have no computable
    // length, so biSizeImage must supply it: 1064 + 30 = 1094.
    const struct {
        const char* name;
        std::vector<uint8_t> header;
        size_t block;  // bytes of the block holding it
        bool ok;
        uint32_t bfSize, bfOffBits;
    } rows[] = {
        {"8 bits, width 10, height -5", InfoHeader(10, -5, 8, 0, 0, 0), 1124, true, 1138, 1078},
        {"24 bits, width 1: rows of 4 bytes", InfoHeader(1, 3, 24, 0, 0, 0), 52, true, 66, 54},
        {"bit fields behind a 40-byte header", InfoHeader(4, 2, 16, 3, 0, 0), 68, true, 82, 66},
        {"two colours used at 8 bits", InfoHeader(4, 1, 8, 0, 0, 2), 52, true, 66, 62},
        {"RLE without its size", InfoHeader(4, 4, 8, 1, 0, 0), 4096, false, 0, 0},
        {"RLE with its size", InfoHeader(4, 4, 8, 1, 30, 0), 1094, true, 1108, 1078},
        {"block one byte short", InfoHeader(10, -5, 8, 0, 0, 0), 1123, false, 0, 0},
        {"header size 0", InfoHeader(10, 5, 8, 0, 0, 0, 40), 1124, false, 0, 0},
        {"header size 11", InfoHeader(10, 5, 8, 0, 0, 0, 40), 1124, false, 0, 0},
        {"header size 4 GB", InfoHeader(10, 5, 8, 0, 0, 0, 40), 1124, false, 0, 0},
        {"2^31 colours used", InfoHeader(10, 5, 8, 0, 0, 0x80000000u), 1 << 20, false, 0, 0},
        {"257 colours at 24 bits", InfoHeader(1, 1, 24, 0, 0, 257), 1 << 20, false, 0, 0},
        {"17 colours at 4 bits", InfoHeader(1, 1, 4, 0, 0, 17), 1 << 20, false, 0, 0},
        {"size past 4 GB", InfoHeader(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0, 0), 1 << 20, false, 0, 0},
    };
    for (const auto& row : rows) {
        // The block, not the header, sets how many bytes are on offer, which lets one header be
        // tried with just enough room (1124) and with one byte too few (1123).
        std::vector<uint8_t> block(row.block, 0);
        std::copy(row.header.begin(), row.header.end(), block.begin());
        const std::string name = row.name;
        // The bad sizes are written over biSize, the first field, after the copy. Passed to
        // InfoHeader they would also size its buffer: 0 and 11 leave no room for the fields, and
        // the last one asks for 4 GB.
        if (name == "header size 0") img::StoreU32LE(block.data(), 0);
        if (name == "header size 11") img::StoreU32LE(block.data(), 11);
        if (name == "header size 4 GB") img::StoreU32LE(block.data(), 0xFFFFFFFFu);
        img::BitmapFileHeader out;
        // A marker value: a refused block must leave the caller's struct as it was, so 7 has to be
        // there afterwards.
        out.bfSize = 7;
        EXPECT_EQ(img::FillBitmapFileHeader(block, out), row.ok) << row.name;
        if (row.ok) {
            // The letters BM read as a little-endian 16-bit number.
            EXPECT_EQ(out.bfType, 0x4D42) << row.name;
            EXPECT_EQ(out.bfSize, row.bfSize) << row.name;
            EXPECT_EQ(out.bfOffBits, row.bfOffBits) << row.name;
        } else {
            EXPECT_EQ(out.bfSize, 7u) << row.name << ": the header was written";
        }
    }
    // A header shorter than it says is not read.
    std::vector<uint8_t> tiny{40, 0, 0};
    img::BitmapFileHeader out;
    // Three bytes do not even hold the 4-byte size field, so the length has to be checked before
    // that field is loaded.
    EXPECT_FALSE(img::FillBitmapFileHeader(tiny, out));
}

// BMP files ImageMagick wrote, their own file header taken off: the header made for the DIB gives
// a stream ImageMagick reads with the same size and pixels.
TEST(BitmapFileHeader, HeadsImageMagickDibs) {
    if (!orv::test::HaveTool(kConvert)) ORV_SKIP_MISSING() << "ImageMagick missing";
    ScratchDir dir;
    // Each args text ends in the output format's prefix with no blank behind it, because the file
    // name is joined straight on: BMP3: plus the path is a single argument. A new row has to end
    // the same way.
    const struct {
        const char* name;
        const char* args;
        uint32_t headerSize;
        int bits;
    } rows[] = {
        {"1 bit", "-size 9x5 gradient:red-blue -monochrome BMP3:", 40, 1},
        {"4 bits", "-size 9x5 gradient:red-blue -colors 16 -type palette BMP3:", 40, 4},
        {"8 bits", "-size 20x20 gradient:red-blue -colors 40 -type palette -compress none BMP3:", 40, 8},
        {"8 bits RLE", "-size 20x20 gradient:red-blue -colors 40 -type palette BMP3:", 40, 8},
        {"24 bits", "-size 9x5 gradient:red-blue -type truecolor BMP3:", 40, 24},
        {"32 bits", "-size 9x5 gradient:red-blue -define bmp3:alpha=true -alpha set BMP3:", 40, 32},
        {"V4 header", "-size 9x5 gradient:red-blue -monochrome BMP:", 108, 1},
        {"V5 header, bit fields",
         "-size 9x5 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel BMP:", 124, 32},
        {"V5 header, 16-bit fields", "-size 9x5 gradient:red-blue -define bmp:subtype=RGB565 BMP:", 124, 16},
    };
    int n = 0;
    for (const auto& row : rows) {
        const auto file = dir / ("in" + std::to_string(n) + ".bmp");
        const auto again = dir / ("out" + std::to_string(n++) + ".bmp");
        std::string args = row.args;
        ASSERT_EQ(std::system((std::string(kConvert) + " " + args + file.string()).c_str()), 0) << row.name;
        const std::string bytes = Bytes(file);
        // With more than 54 bytes the loads below, from the file header and the 40-byte info
        // header, stay inside the data.
        ASSERT_GT(bytes.size(), 14u + 40u);
        std::vector<uint8_t> dib(bytes.begin() + 14, bytes.end());
        EXPECT_EQ(img::LoadU32LE(dib.data()), row.headerSize) << row.name;
        // The bit count is the 16-bit field 14 bytes into the info header; the 14 has nothing to
        // do with the file header's length, which is already cut off.
        EXPECT_EQ(img::LoadU16LE(dib.data() + 14), row.bits) << row.name;
        img::BitmapFileHeader h;
        ASSERT_TRUE(img::FillBitmapFileHeader(dib, h)) << row.name;
        // The length computed from the DIB alone has to equal that of the real file, and likewise
        // the pixel offset, which the file keeps at byte 10 of its own header.
        EXPECT_EQ(h.bfSize, bytes.size()) << row.name;
        EXPECT_EQ(h.bfOffBits, img::LoadU32LE(reinterpret_cast<const uint8_t*>(bytes.data()) + 10)) << row.name;
        uint8_t head[14];
        // The fields are written out one by one into 14 bytes instead of copying the struct, whose
        // layout in memory need not match the file's.
        img::StoreBitmapFileHeader(h, head);
        std::string stream(reinterpret_cast<const char*>(head), 14);
        stream.append(dib.begin(), dib.end());
        orv::test::WriteFile(again, stream);
        // The single quotes are for the shell: they keep the blank between the two fields within
        // one argument.
        const std::string fmt = " -format '%w %h' info:";
        EXPECT_EQ(Capture(std::string(kConvert) + " " + again.string() + fmt),
                  Capture(std::string(kConvert) + " " + file.string() + fmt))
            << row.name;
        const std::string pixels = " -depth 8 rgba:-";
        const std::string want = Capture(std::string(kConvert) + " " + file.string() + pixels);
        // Two failed conversions would both give an empty string and compare equal, so the
        // reference must hold something.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(Capture(std::string(kConvert) + " " + again.string() + pixels), want) << row.name;
    }
}

TEST(DibBitmap, CreateRowsAndLimits) {
    img::CDibBitmap dib;
    ASSERT_TRUE(dib.Create(10, 3, 8));
    EXPECT_EQ(dib.GetStride(), 12);
    // A 40-byte header, 256 palette entries of 4 bytes, and 3 rows of 10 pixels padded to 12 bytes
    // each.
    EXPECT_EQ(dib.Block().size(), 40u + 1024u + 36u);
    // Row 0 (the top) is the last row in memory; row 2 the first.
    EXPECT_EQ(dib.GetRow(0), dib.Block().data() + 40 + 1024 + 24);
    EXPECT_EQ(dib.GetRow(2), dib.Block().data() + 40 + 1024);
    // Row numbers run from 0 to height - 1, and anything outside gives null, so a caller that
    // computes a row number has to test the pointer.
    EXPECT_EQ(dib.GetRow(3), nullptr);
    EXPECT_EQ(dib.GetRow(-1), nullptr);
    img::BitmapFileHeader h;
    EXPECT_TRUE(img::FillBitmapFileHeader(dib.Block(), h));
    EXPECT_EQ(h.bfSize, 14u + 1100u);

    // Row k in palette entry k, the palette red k, green 2k, blue 255 - k.
    std::vector<uint8_t> palette(256 * 3);
    for (int k = 0; k < 256; ++k)
        palette[size_t(k) * 3] = uint8_t(k), palette[size_t(k) * 3 + 1] = uint8_t(2 * k),
                            palette[size_t(k) * 3 + 2] = uint8_t(255 - k);
    dib.SetPaletteFromRGB(palette.data());
    // A null palette must change nothing: the colours read back below come out right only if the
    // entries set one line earlier are still there.
    dib.SetPaletteFromRGB(nullptr);
    // Only the 10 pixels are filled, not the 2 padding bytes. Row y holds entry y + 1.
    for (int y = 0; y < 3; ++y) std::fill_n(dib.GetRow(y), 10, uint8_t(y + 1));
    // Width and height go in as the wanted size and come back as the size delivered. From column 8
    // of 10 only 2 of the 20 columns exist; rows 1 and 2 both exist, so the height stays 2.
    int w = 20, hgt = 2;
    const std::vector<uint8_t> rgb = dib.ToRgb(8, 1, w, hgt);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(hgt, 2);
    // Row 1 holds entry 2, which is 2, 4, 255 - 2 = 253; row 2 holds entry 3, which is 3, 6, 252.
    // Each appears twice for the two columns, top row first and with no padding between rows.
    EXPECT_EQ(rgb, (std::vector<uint8_t>{2, 4, 253, 2, 4, 253, 3, 6, 252, 3, 6, 252}));

    const struct {
        const char* name;
        int w, h, bits;
    } refused[] = {
        {"2^31 x 2", 0x7FFFFFFF, 2, 8}, {"zero width", 0, 5, 8},          {"negative height", 5, -1, 8},
        {"bit count 7", 5, 5, 7},       {"2^16 square", 65536, 65536, 8},
    };
    // The same object held a good bitmap before this loop. A refused Create drops it, so GetRow
    // gives null afterwards and not the old pixels.
    for (const auto& row : refused) {
        EXPECT_FALSE(dib.Create(row.w, row.h, row.bits)) << row.name;
        EXPECT_EQ(dib.GetRow(0), nullptr) << row.name;
    }
}

// ---- the Custom Color page ------------------------------------------------------------------

CustomColorModel Page(uint32_t color = MakeColorRef(153, 102, 51)) {
    // The two points are the top left corners of the box picture and of the wheel picture. The
    // positions expected below are offsets from them: the wheel's centre is 240 + 100, 20 + 100
    // and the box's origin 10 + 102, 20 + 108.
    return CustomColorModel({10, 20}, {240, 20}, color);
}

TEST(CustomColor, WheelAndBarPicks) {
    auto m = Page();
    const IntPoint c = m.WheelCentre();
    EXPECT_EQ(c, (IntPoint{340, 120}));
    // The angle gives the hue, counted anticlockwise from the right; as y grows downwards, a point
    // above the centre is 90. The distance gives the saturation over a radius of 100: 50 * 255 /
    // 100 = 127.5, cut to 127. A press at exactly 100 pixels still counts, one at 101 does not.
    const struct {
        const char* name;
        int dx, dy;
        bool starts;
        int hue, saturation;
    } rows[] = {
        {"centre", 0, 0, true, 0, 0},
        {"left", -50, 0, true, 180, 127},
        {"above", 0, -50, true, 90, 127},
        {"below", 0, 50, true, 270, 127},
        {"right, 100 pixels", 100, 0, true, 0, 255},
        {"101 pixels", 0, -101, false, -1, -1},
    };
    for (const auto& row : rows) {
        // A new model for each row, so neither the drag begun by the last press nor the colour it
        // picked carries over.
        m = Page();
        const int value = m.Hsb().value;
        EXPECT_EQ(m.Press(c.x + row.dx, c.y + row.dy), row.starts) << row.name;
        if (!row.starts) continue;
        EXPECT_EQ(m.Value(ColorField::Hue), row.hue) << row.name;
        EXPECT_EQ(m.Value(ColorField::Saturation), row.saturation) << row.name;
        EXPECT_EQ(m.Value(ColorField::Brightness), value) << row.name << ": brightness moved";
        // The marker sits where the pick was (within the truncations).
        const IntPoint mark = m.WheelMarkerCentre();
        // Going back from the stored numbers loses a little: saturation 127 is a radius of 127 *
        // 100 / 255 = 49.8, not the 50 that was pressed.
        EXPECT_LE(std::abs(mark.x - (c.x + row.dx)) + std::abs(mark.y - (c.y + row.dy)), 2) << row.name;
    }
    // The bar: a press inside starts a drag; dragging past its ends stops at 255 and 0.
    m = Page();
    const IntRect bar = m.BarRect();
    EXPECT_EQ(bar, (IntRect{462, 20, 482, 221}));
    ASSERT_TRUE(m.Press(bar.left + 5, bar.top + 100));
    EXPECT_EQ(m.Value(ColorField::Brightness), 128);  // (221 - 120) * 255 / 201
    m.Drag(bar.left + 5, bar.top - 40);
    EXPECT_EQ(m.Value(ColorField::Brightness), 255);
    // The marker is centred on the row for the value, here the bar's top at 20, so it reaches 4
    // pixels above and below it and 2 pixels past the bar on both sides.
    EXPECT_EQ(m.BarMarker(), (IntRect{460, 16, 484, 24}));
    // This point is also left of the bar. Once the drag has begun only the height counts, so x may
    // leave the bar without ending it.
    m.Drag(bar.left - 30, bar.bottom + 40);
    EXPECT_EQ(m.Value(ColorField::Brightness), 0);
    EXPECT_EQ(m.Rgb().red + m.Rgb().green + m.Rgb().blue, 0);
    m.Release();
    EXPECT_FALSE(m.Dragging());
    // The bar's palette: the top row the brightest, the bottom one black.
    const auto palette = Page(MakeColorRef(255, 0, 0)).BarPalette();
    // Three bytes a row, taken here from pure red, so the red byte alone shows the brightness. The
    // top row falls just short of 255, while the last of the 201 rows, at 200 * 3, reaches 0.
    EXPECT_EQ(palette[0], 253);  // (201 - 1) * 255 / 201
    EXPECT_EQ(palette[200 * 3], 0);
}

TEST(CustomColor, HandlesAndBox) {
    auto m = Page(MakeColorRef(0, 0, 0));
    EXPECT_EQ(m.AxisLength(0), 99);
    EXPECT_EQ(m.AxisLength(1), 88);
    EXPECT_EQ(m.AxisLength(2), 88);
    const IntPoint o = m.Origin();
    // The origin is the box picture's corner 10, 20 plus 102, 108, the same spot that
    // PicturesMatchTheGeometry finds black.
    EXPECT_EQ(o, (IntPoint{112, 128}));
    // At black all corners sit on the origin.
    for (const IntPoint& p : m.BoxCorners()) EXPECT_EQ(p, o);
    // Dragging the red handle above the axis end stops at 255; below the origin gives 0.
    ASSERT_TRUE(m.Press(o.x, o.y));
    // At black the handles share the origin, and a press there has to pick the red one. Red
    // follows the height only, so the 30 pixels sideways make no difference.
    m.Drag(o.x + 30, o.y - 500);
    EXPECT_EQ(m.Rgb().red, 255);
    EXPECT_EQ(m.AxisPoint(0), m.AxisEnd(0));
    m.Drag(o.x, o.y + 40);
    EXPECT_EQ(m.Rgb().red, 0);
    m.Release();
    // Green moves along its axis: past the end 255, right of the origin 0.
    m = Page(MakeColorRef(0, 128, 0));
    // Starting at half green puts this handle away from the origin, so the press cannot land on
    // the red one.
    const IntPoint g = m.AxisPoint(1);
    ASSERT_TRUE(m.Press(g.x, g.y));
    // Green follows x only and grows to the left; the y of 0, far above the handle, must not
    // matter.
    m.Drag(o.x - 300, 0);
    EXPECT_EQ(m.Rgb().green, 255);
    // Left of the origin only: moving back right lowers the value.
    m.Drag(o.x + 50, 0);
    EXPECT_LT(m.Rgb().green, 255);
    // White: the box's corners are the cube's (the full-colour corner opposite the origin).
    m = Page(MakeColorRef(255, 255, 255));
    // By index, corner 1 is the red end, 3 the green, 7 the blue, 2 red with green, 4 green with
    // blue, and 5 all three.
    const auto corners = m.BoxCorners();
    EXPECT_EQ(corners[1], m.AxisEnd(0));
    for (int i : {3, 7}) {
        EXPECT_NEAR(corners[size_t(i)].x, m.AxisEnd(i == 3 ? 1 : 2).x, 1);
        EXPECT_NEAR(corners[size_t(i)].y, m.AxisEnd(i == 3 ? 1 : 2).y, 1);
    }
    // The sums come from adding axis ends. Green ends about 79 left and 39 below the origin, blue
    // the same distance to the right, red 99 above. Green plus blue cancels sideways and gives 78
    // down; adding red gives 78 - 99 = -21, a little above the origin. The slack of 1 or 2 pixels
    // covers the rounding in each step.
    EXPECT_NEAR(corners[2].x, o.x - 79, 1);  // red + green: the red end moved along green
    EXPECT_NEAR(corners[2].y, o.y - 99 + 39, 1);
    EXPECT_NEAR(corners[4].x, o.x, 1);  // green + blue: straight below the origin
    EXPECT_NEAR(corners[4].y, o.y + 78, 2);
    EXPECT_NEAR(corners[5].x, o.x, 1);  // all three: green + blue moved up by red
    EXPECT_NEAR(corners[5].y, o.y + 78 - 99, 2);
    // A press on no handle starts nothing.
    EXPECT_FALSE(m.Press(o.x + 40, o.y - 40));
}

TEST(CustomColor, TypedValues) {
    // Values are held at the ends of the field's range and do not wrap: hue 360 becomes 359, not
    // 0. The whole text has to be a number apart from blanks around it, so 12x counts as 0 and not
    // as 12.
    const struct {
        const char* name;
        ColorField field;
        const char* typed;
        int kept;
    } rows[] = {
        {"hue 400", ColorField::Hue, "400", 359}, {"hue 360 from the spin", ColorField::Hue, "360", 359},
        {"hue -1", ColorField::Hue, "-1", 0},     {"red -5", ColorField::Red, "-5", 0},
        {"letters", ColorField::Green, "abc", 0}, {"a number and letters", ColorField::Blue, "12x", 0},
        {"blanks", ColorField::Blue, " 77 ", 77}, {"brightness 999", ColorField::Brightness, "999", 255},
    };
    for (const auto& row : rows) {
        auto m = Page();
        m.SetField(row.field, ParseTypedNumber(row.typed));
        EXPECT_EQ(m.Value(row.field), row.kept) << row.name;
    }
    // 153/102/51 shows and writes 996633; an unchanged value changes nothing.
    auto m = Page();
    EXPECT_EQ(m.Value(ColorField::Red), 153);
    EXPECT_EQ(m.Value(ColorField::Green), 102);
    EXPECT_EQ(m.Value(ColorField::Blue), 51);
    EXPECT_EQ(m.HexText(), "996633");
    // The result tells whether anything changed, so setting the value already shown reports false.
    EXPECT_FALSE(m.SetField(ColorField::Red, 153));
    EXPECT_TRUE(m.SetField(ColorField::Red, 10));
    // The old colour is the one the model was built with; neither a typed field nor SetColor moves
    // it.
    EXPECT_EQ(m.OldColorRef(), MakeColorRef(153, 102, 51));
    m.SetColor(MakeColorRef(1, 2, 3));
    EXPECT_EQ(m.HexText(), "010203");
    EXPECT_EQ(m.OldColorRef(), MakeColorRef(153, 102, 51));
}

// Typed hue, saturation and brightness give the colour the system Python's colorsys gives
// (truncated, within one step for the rounding of doubles).
TEST(CustomColor, HsbAgreesWithPythonColorsys) {
    const char* python = "/usr/bin/python3";
    if (!orv::test::HaveTool(python)) ORV_SKIP_MISSING() << python << " missing";
    ScratchDir dir;
    std::ostringstream in;
    std::vector<RgbColor> got;
    // The fixed seed gives the same 1000 colours in each run, so a reported index can be looked up
    // again.
    uint32_t seed = 99;
    // The comma first steps the generator and then yields the number. The low 8 bits are shifted
    // out because, in a generator that wraps at 2^32, they repeat after short periods.
    auto next = [&](int mod) { return seed = seed * 1103515245u + 12345u, int((seed >> 8) % uint32_t(mod)); };
    for (int i = 0; i < 1000; ++i) {
        const int h = next(360), s = next(256), v = next(256);
        auto m = Page(MakeColorRef(0, 0, 0));
        m.SetField(ColorField::Brightness, v);
        m.SetField(ColorField::Saturation, s);
        m.SetField(ColorField::Hue, h);
        in << h << ' ' << s << ' ' << v << '\n';
        got.push_back(m.Rgb());
    }
    orv::test::WriteFile(dir / "in.txt", in.str());
    // int() cuts the fraction off just as the model does; rounding here would put many channels
    // one step apart.
    orv::test::WriteFile(dir / "check.py", R"(import colorsys, sys
for line in open(sys.argv[1]):
    h, s, v = map(int, line.split())
    print(' '.join(str(int(c * 255)) for c in colorsys.hsv_to_rgb(h / 360.0, s / 255.0, v / 255.0)))
)");
    std::istringstream out(
        Capture(std::string(python) + " " + (dir / "check.py").string() + " " + (dir / "in.txt").string()));
    int mismatches = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        // If the script prints too little, the first failed read leaves -9, which is more than one
        // step from any channel value, so missing output counts as a mismatch.
        int r = -9, g = -9, b = -9;
        out >> r >> g >> b;
        // The counter is raised only for a wrong colour. The first five are printed in full and
        // the rest only counted, so one general error does not flood the log.
        if ((std::abs(r - got[i].red) > 1 || std::abs(g - got[i].green) > 1 || std::abs(b - got[i].blue) > 1) &&
            ++mismatches <= 5)
            ADD_FAILURE() << "colour " << i << ": python " << r << ' ' << g << ' ' << b << ", ours " << got[i].red
                          << ' ' << got[i].green << ' ' << got[i].blue;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(CustomColor, PicturesMatchTheGeometry) {
    RgbColor c;
    // The origin of the box picture is black; the axis ends are pure red, green and blue.
    ASSERT_TRUE(RgbPictureColor(102, 108, c));
    EXPECT_EQ((std::tuple{c.red, c.green, c.blue}), (std::tuple{0, 0, 0}));
    ASSERT_TRUE(RgbPictureColor(102, 10, c));
    // The point is 98 pixels up an axis 99 long, about 98 * 255 / 99 = 252, hence a lower bound
    // and not 255.
    EXPECT_GE(c.red, 250);
    EXPECT_EQ(c.green + c.blue, 0);
    ASSERT_TRUE(RgbPictureColor(25, 146, c));
    EXPECT_GE(c.green, 245);
    ASSERT_TRUE(RgbPictureColor(179, 146, c));
    EXPECT_GE(c.blue, 245);
    EXPECT_FALSE(RgbPictureColor(2, 2, c));
    // The wheel: white in the middle, red at three o'clock, green at ten, outside nothing.
    ASSERT_TRUE(WheelPictureColor(100, 100, c));
    EXPECT_EQ((std::tuple{c.red, c.green, c.blue}), (std::tuple{255, 255, 255}));
    ASSERT_TRUE(WheelPictureColor(199, 100, c));
    EXPECT_EQ(c.red, 255);
    // 99 pixels out of 100 is a saturation of about 252, which leaves about 3 each of green and
    // blue.
    EXPECT_LE(c.green + c.blue, 6);
    ASSERT_TRUE(WheelPictureColor(100 - 49, 100 - 85, c));  // 120 degrees
    EXPECT_GT(c.green, 250);
    EXPECT_LT(c.red, 10);
    // The first pixel beyond the radius of 100 belongs to no colour.
    EXPECT_FALSE(WheelPictureColor(201, 100, c));
}

// ---- the grids --------------------------------------------------------------------------------

TEST(ColorGrids, CellsAndTexts) {
    // The rectangle is 13 pixels wider and 9 higher than 14 columns of 20 and 10 rows of 15.
    // Trimming cuts it to whole cells, 280 by 150, and keeps the top left corner.
    const IntRect named = TrimGridRect({10, 10, 10 + 14 * 20 + 13, 10 + 10 * 15 + 9}, kNamedGrid);
    EXPECT_EQ(named, (IntRect{10, 10, 290, 160}));
    // Cells are numbered down the columns: index = column * 10 + row. The last one is 13 * 10 + 9
    // = 139.
    EXPECT_EQ(GridCellAt(named, kNamedGrid, 11, 11), 0);
    EXPECT_EQ(GridCellAt(named, kNamedGrid, 11, 26), 1);   // below the first
    EXPECT_EQ(GridCellAt(named, kNamedGrid, 31, 11), 10);  // right of the first
    EXPECT_EQ(GridCellAt(named, kNamedGrid, 289, 159), 139);
    // The right edge is exclusive, so x = 290 already lies outside.
    EXPECT_EQ(GridCellAt(named, kNamedGrid, 290, 159), -1);
    EXPECT_EQ(GridCellAt(named, kNamedGrid, 9, 11), -1);
    EXPECT_EQ(GridCellRect(named, kNamedGrid, 10), (IntRect{30, 10, 50, 25}));
    // 18 columns of 12 rows make the 216 web-safe cells, 16 by 12 pixels each, numbered downwards
    // as well: y = 13 is cell 1, x = 17 is cell 12.
    const IntRect web = TrimGridRect({0, 0, 18 * 16, 12 * 12}, kWebSafeGrid);
    EXPECT_EQ(WebSafeColor(GridCellAt(web, kWebSafeGrid, 1, 1)), MakeColorRef(255, 255, 255));
    EXPECT_EQ(WebSafeColor(GridCellAt(web, kWebSafeGrid, 1, 13)), MakeColorRef(255, 255, 204));
    EXPECT_EQ(GridCellAt(web, kWebSafeGrid, 17, 1), 12);
    EXPECT_EQ(WebSafeColor(GridCellAt(web, kWebSafeGrid, 18 * 16 - 1, 12 * 12 - 1)), MakeColorRef(0, 0, 0));

    // The flag here only decides the blank before the bracket. In NamedColorText below, the flag
    // decides whether the name is shown at all, and a colour without a name gives the bracket
    // alone.
    EXPECT_EQ(NamedCellText(2, true), "aqua (#00FFFF)");
    EXPECT_EQ(NamedCellText(2, false), "aqua(#00FFFF)");
    EXPECT_EQ(NamedColorText(MakeColorRef(255, 0, 255), true), "fuchsia (#FF00FF)");
    EXPECT_EQ(NamedColorText(MakeColorRef(255, 0, 255), false), "(#FF00FF)");
    EXPECT_EQ(NamedColorText(MakeColorRef(1, 2, 3), true), "(#010203)");
    EXPECT_EQ(RgbTupleText(MakeColorRef(153, 102, 51)), "(153, 102, 51)");
    EXPECT_EQ(FindWebSafeIndex(MakeColorRef(255, 255, 204)), 1);
    EXPECT_EQ(FindWebSafeIndex(MakeColorRef(1, 2, 3)), -1);
}

// The web grid holds the 216 colours of ImageMagick's netscape: palette.
TEST(ColorGrids, WebSafeColoursAreImageMagicksNetscapePalette) {
    if (!orv::test::HaveTool(kConvert)) ORV_SKIP_MISSING() << "ImageMagick missing";
    const std::string rgb = Capture(std::string(kConvert) + " netscape: -unique-colors -depth 8 rgb:-");
    ASSERT_EQ(rgb.size(), 216u * 3);
    // The palette's order is ImageMagick's own, so both sides are compared as sets. Since 216
    // different colours are expected, equality also shows that no cell of ours repeats a colour.
    std::set<uint32_t> theirs, ours;
    for (size_t i = 0; i < 216; ++i)
        theirs.insert(MakeColorRef(uint8_t(rgb[i * 3]), uint8_t(rgb[i * 3 + 1]), uint8_t(rgb[i * 3 + 2])));
    for (int i = 0; i < 216; ++i) ours.insert(WebSafeColor(i));
    EXPECT_EQ(ours, theirs);
}

// ---- the Color Table --------------------------------------------------------------------------

std::vector<PalEntry> Colors(std::initializer_list<std::array<int, 3>> list) {
    std::vector<PalEntry> out;
    for (const auto& c : list) out.push_back({uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 0});
    return out;
}

// Red equals the index, so up to 256 entries are all different and one found at a new place tells
// where it came from. Green runs the other way, and blue wraps at 256.
std::vector<PalEntry> Ramp(int n) {
    std::vector<PalEntry> out;
    for (int i = 0; i < n; ++i) out.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0});
    return out;
}

TEST(ColorTable, ClicksAddAndDelete) {
    PaletteTable t(Ramp(30));
    // Shift without a current cell is a plain click.
    EXPECT_TRUE(t.Click(20, true, false).armDoubleClick);
    // Click takes the index, then shift, then ctrl. Here shift was down, but with no current cell
    // to extend from only cell 20 is marked.
    EXPECT_EQ(t.MarkedCount(), 1);
    // Shift from 20 to 5 marks 5..20 and makes 5 current.
    EXPECT_FALSE(t.Click(5, true, false).armDoubleClick);
    EXPECT_EQ(t.MarkedCount(), 16);
    EXPECT_TRUE(t.Marked(5) && t.Marked(20) && !t.Marked(4) && !t.Marked(21));
    EXPECT_EQ(t.Current(), 5);
    // Ctrl adds and never arms the double click.
    EXPECT_FALSE(t.Click(25, false, true).armDoubleClick);
    EXPECT_EQ(t.MarkedCount(), 17);
    // The text is the current index and the count, so ctrl has also moved the current cell, to 25.
    EXPECT_EQ(t.IndexText(), "25:30");
    t.DeleteMarked();
    // Entries 5 to 20 and 25 go, 30 - 17 = 13 stay. Old entry 21 moves down to place 5, and as no
    // cell is current any more the text has nothing before the colon.
    EXPECT_EQ(t.Count(), 13);
    EXPECT_EQ(t.Entry(5), Ramp(30)[21]);
    EXPECT_EQ(t.IndexText(), ":13");
    // Add puts the colour first.
    ASSERT_TRUE(t.Add(1, 2, 3));
    EXPECT_EQ(t.Entry(0), (PalEntry{1, 2, 3, 0}));
    EXPECT_EQ(t.Entry(1), Ramp(30)[0]);
    EXPECT_EQ(t.Count(), 14);
    // 256 entries: Add refused; after a delete allowed again.
    PaletteTable full(Ramp(256));
    EXPECT_FALSE(full.CanAdd());
    EXPECT_FALSE(full.Add(1, 1, 1));
    EXPECT_EQ(full.Count(), 256);
    full.Click(255, false, false);
    full.DeleteMarked();
    EXPECT_TRUE(full.CanAdd());
    // x = 53 is column 3 and y = 36 is row 2 with cells of 17, so the index is 2 * 16 + 3 = 35.
    // One column too far right gives -1 and does not run on into the next row.
    EXPECT_EQ(PaletteTable::CellAt(17 * 3 + 2, 17 * 2 + 2, 17, 16), 35);
    EXPECT_EQ(PaletteTable::CellAt(17 * 16 + 1, 2, 17, 16), -1);
}

TEST(ColorTable, WebSnapAndSelection) {
    // Web-safe channels are multiples of 51, so 50, 100, 150 and 52, 104, 154 both go to 51, 102,
    // 153. Duplicates are looked for outside the entry itself; otherwise an entry that is already
    // web-safe would remove itself.
    const struct {
        const char* name;
        std::vector<PalEntry> table;
        std::vector<int> marked;
        std::vector<PalEntry> after;
    } rows[] = {
        {"snapped to the nearest web-safe colour",
         Colors({{50, 100, 150}, {1, 2, 3}}),
         {0},
         Colors({{51, 102, 153}, {1, 2, 3}})},
        {"already web-safe: kept, not removed",
         Colors({{51, 102, 153}, {1, 2, 3}}),
         {0},
         Colors({{51, 102, 153}, {1, 2, 3}})},
        {"the snapped colour stands elsewhere: removed",
         Colors({{50, 100, 150}, {51, 102, 153}}),
         {0},
         Colors({{51, 102, 153}})},
        {"two marked snap to one colour: the first kept",
         Colors({{50, 100, 150}, {52, 104, 154}, {9, 9, 9}}),
         {0, 1},
         Colors({{51, 102, 153}, {9, 9, 9}})},
        {"unmarked entries stay as they are",
         Colors({{50, 100, 150}, {52, 104, 154}}),
         {1},
         Colors({{50, 100, 150}, {51, 102, 153}})},
    };
    for (const auto& row : rows) {
        PaletteTable t(row.table);
        // Clicking with ctrl adds to the marks; a plain click would leave only the last one
        // marked.
        for (int i : row.marked) t.Click(i, false, true);
        t.SnapMarkedToWebSafe();
        EXPECT_EQ(t.Entries(), row.after) << row.name;
        EXPECT_EQ(t.MarkedCount(), 0) << row.name;
        EXPECT_EQ(t.Current(), -1) << row.name;
    }
    PaletteTable t(Colors({{51, 102, 153}, {50, 100, 150}, {0, 0, 0}}));
    t.Select(PaletteSelect::WebSafe);
    EXPECT_TRUE(t.Marked(0) && !t.Marked(1) && t.Marked(2));
    // Each Select replaces the marks left by the one before it and does not add to them.
    t.Select(PaletteSelect::NonWebSafe);
    EXPECT_TRUE(!t.Marked(0) && t.Marked(1) && !t.Marked(2));
    t.Select(PaletteSelect::All);
    EXPECT_EQ(t.MarkedCount(), 3);
    t.Select(PaletteSelect::None);
    EXPECT_EQ(t.MarkedCount(), 0);
    t.LoadWebSafe();
    EXPECT_EQ(t.Count(), 216);
    EXPECT_EQ(t.Entry(0), (PalEntry{255, 255, 255, 0}));
    EXPECT_EQ(t.Entry(1), (PalEntry{255, 255, 204, 0}));
    EXPECT_EQ(t.Entry(215), (PalEntry{0, 0, 0, 0}));
    // Nearest: least squared distance, the first of equals.
    PaletteTable n(Colors({{10, 10, 10}, {30, 30, 30}, {10, 10, 10}}));
    EXPECT_EQ(n.Nearest(12, 12, 12), 0);
    // 20 is 10 away from both greys, 300 squared either way, and the lower index wins. With red at
    // 21 it is 121 + 100 + 100 = 321 against 81 + 100 + 100 = 281, so entry 1 is nearer.
    EXPECT_EQ(n.Nearest(20, 20, 20), 0);
    EXPECT_EQ(n.Nearest(21, 20, 20), 1);
    EXPECT_EQ(PaletteTable().Nearest(1, 1, 1), -1);
}

TEST(ColorTable, PaletteFiles) {
    ScratchDir dir;
    // Three bytes make an entry. A rest too short for one is dropped (7 bytes give 2 entries),
    // reading stops at 256 entries, and an empty file is read as an empty table, not as an error.
    const struct {
        const char* name;
        size_t bytes;
        int count;
    } rows[] = {{"empty", 0, 0}, {"7 bytes", 7, 2}, {"768 bytes", 768, 256}, {"800 bytes", 800, 256}};
    for (const auto& row : rows) {
        std::string bytes(row.bytes, '\0');
        for (size_t i = 0; i < row.bytes; ++i) bytes[i] = char(i * 5);
        orv::test::WriteFile(dir / "in.pal", bytes);
        PaletteTable t(Ramp(40));
        t.Click(3, false, false);
        ASSERT_EQ(t.ReadPalFile(dir / "in.pal"), PalReadResult::Ok) << row.name;
        EXPECT_EQ(t.Count(), row.count) << row.name;
        EXPECT_EQ(t.Current(), -1) << row.name;
        // The marks go by position and outlast the change of entries: place 3 stays marked even
        // when the table now has 2 entries or none. The current cell is reset.
        EXPECT_TRUE(t.Marked(3)) << row.name << ": marks are kept";
        // Byte i of the file is i * 5, so entry 1, from bytes 3 to 5, is 15, 20, 25.
        if (row.count >= 2) EXPECT_EQ(t.Entry(1), (PalEntry{15, 20, 25, 0})) << row.name;
    }
    PaletteTable t(Ramp(9));
    // A directory counts as a file that cannot be opened. Neither failure may touch the nine
    // entries already there.
    EXPECT_EQ(t.ReadPalFile(dir.Path()), PalReadResult::OpenFailed);
    EXPECT_EQ(t.ReadPalFile(dir / "missing.pal"), PalReadResult::OpenFailed);
    EXPECT_EQ(t.Count(), 9);
    // A table of n entries saves as 3n bytes and reads back equal.
    for (int n : {0, 1, 137, 256}) {
        PaletteTable out(Ramp(n));
        std::string error;
        ASSERT_TRUE(out.WritePalFile(dir / "out.pal", error)) << error;
        // The file has no header, and the fourth byte of an entry is not saved; it reads back as
        // 0, which is what Ramp puts there.
        EXPECT_EQ(std::filesystem::file_size(dir / "out.pal"), size_t(3 * n));
        PaletteTable back;
        ASSERT_EQ(back.ReadPalFile(dir / "out.pal"), PalReadResult::Ok);
        EXPECT_EQ(back.Entries(), out.Entries());
    }
    // A write that cannot happen says so and leaves no file.
    std::string error;
    EXPECT_FALSE(PaletteTable(Ramp(3)).WritePalFile(dir / "no" / "such.pal", error));
    EXPECT_FALSE(error.empty());
    // Root may read a file whatever its mode, so the refusal can only be seen as another user.
    if (::geteuid() != 0) {
        orv::test::WriteFile(dir / "locked.pal", "abcdef");
        ::chmod((dir / "locked.pal").c_str(), 0);
        EXPECT_EQ(t.ReadPalFile(dir / "locked.pal"), PalReadResult::OpenFailed);
    }
}

// ---- the flat button --------------------------------------------------------------------------

TEST(FlatButton, PaintOfEachState) {
    // Pressed or selected shifts icon and text by one pixel, while hot decides the fill and the
    // light text. Both can hold at once: a hot, selected button has the hot fill and the shifted
    // icon.
    const struct {
        const char* name;
        FlatButtonState state;
        FlatFill fill;
        bool frame;
        IntPoint icon;
        int textLeft;
        FlatTextColor color;
        bool embossed;
    } rows[] = {
        {"never enabled", {false, false, false, false}, FlatFill::Face, false, {30, 16}, 0, FlatTextColor::Text, true},
        {"enabled, idle", {false, false, false, true}, FlatFill::Face, false, {30, 16}, 0, FlatTextColor::Text, false},
        {"hot", {true, false, false, true}, FlatFill::Hot, true, {30, 16}, 0, FlatTextColor::Light, false},
        {"pressed", {false, true, false, true}, FlatFill::Down, true, {31, 17}, 1, FlatTextColor::Text, false},
        {"selected", {false, false, true, true}, FlatFill::Down, true, {31, 17}, 1, FlatTextColor::Text, false},
        {"hot and selected", {true, false, true, true}, FlatFill::Hot, true, {31, 17}, 1, FlatTextColor::Light, false},
    };
    for (const auto& row : rows) {
        const FlatButtonPaint p = ComputeFlatButtonPaint(96, 80, row.state);
        EXPECT_EQ(p.fill, row.fill) << row.name;
        EXPECT_EQ(p.frame, row.frame) << row.name;
        // The frame's rectangle is 4 pixels narrower than the button and is filled in for all
        // states, even where no frame is drawn.
        EXPECT_EQ(p.frameRect, (IntRect{0, 0, 92, 80})) << row.name;
        EXPECT_EQ(p.icon, row.icon) << row.name;
        EXPECT_EQ(p.text.left, row.textLeft) << row.name;
        // The text hangs on the icon: its box starts 20 below the icon's top and is 40 high, so it
        // moves down along with a pressed icon.
        EXPECT_EQ(p.text.top, row.icon.y + 20) << row.name;
        EXPECT_EQ(p.text.bottom, row.icon.y + 60) << row.name;
        EXPECT_EQ(p.textColor, row.color) << row.name;
        EXPECT_EQ(p.embossed, row.embossed) << row.name;
    }
}

}  // namespace

// ---- the Save As dialog's file name ------------------------------------------------------------

#include "ui/core/FileNameFilter.h"

namespace {

TEST(SaveAsName, FollowsTheChosenType) {
    // The new extension comes from the pattern in the filter's brackets. Only what follows the
    // last dot is replaced, and a dot at the very start does not begin an extension. An empty name
    // becomes the pattern itself, while *.* or a text without a pattern leaves the name alone.
    const struct {
        const char* name;
        const char* typed;
        const char* filter;
        const char* result;
    } rows[] = {
        {"last extension replaced (was: all from the first dot)", "my.photo.bmp", "JPG (*.jpg)", "my.photo.jpg"},
        {"plain name", "my.bmp", "PNG (*.png)", "my.png"},
        {"empty name", "", "JPG (*.jpg)", "*.jpg"},
        {"no extension: appended", "holiday", "TIFF (*.tif)", "holiday.tif"},
        {"hidden name", ".hidden", "GIF (*.gif)", ".hidden.gif"},
        {"any file leaves the name", "my.bmp", "None (*.*)", "my.bmp"},
        {"no pattern in the text", "my.bmp", "Pictures", "my.bmp"},
        {"quoted pattern", "a.bmp", "JPEG (\"*.jpg\")", "a.jpg"},
    };
    for (const auto& row : rows) EXPECT_EQ(RewriteNameForFilter(row.typed, row.filter), row.result) << row.name;
    // The dot is part of the extension and the star is not, so the result can be appended to a
    // bare name as it is.
    EXPECT_EQ(FilterTextExtension("JPG (*.jpg)"), ".jpg");
}

}  // namespace
