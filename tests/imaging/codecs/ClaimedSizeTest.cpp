// Small files whose headers claim enormous pictures: a compressed bitmap of a few bytes inside a
// clipboard file or a metafile, a metafile whose frame claims a page of kilometres, a gradient
// over a figure scaled far past the target. Each opens and draws the way the viewers do within
// a few seconds and without taking memory for what it merely claims; what a picture shows when
// drawn small or large stays right.
#include <gtest/gtest.h>

#include <cairo.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/ByteWriter.h"
#include "imaging/DepthConvert.h"
#include "imaging/DibImage.h"
#include "imaging/GdiCanvas.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/CgmFile.h"
#include "imaging/formats/ClpFile.h"
#include "imaging/formats/DrawingFile.h"
#include "imaging/formats/EmfFile.h"
#include "imaging/formats/WpgFile.h"
#include "tests/imaging/EmfTestSupport.h"
#include "tests/imaging/WmfTestSupport.h"
#include "tests/imaging/codecs/DrawingTestSupport.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

// The window the viewers draw into.
constexpr int kClaimWindowW = 1280, kClaimWindowH = 1024;
// Generous for a loaded machine under the sanitizers; the unbounded drawing took 17 to 51 s.
constexpr double kClaimSeconds = 8;
constexpr long kClaimGrowthKb = 100 * 1024;

std::span<const uint8_t> ClaimBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
std::string ClaimText(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A packed 8-bit RLE picture claiming width x height: a 40-byte header, a two-colour table
// (black, red) and a run of 255 red pixels, end of row, end of picture.
std::string RleClaim(int width, int height) {
    orv::ByteWriter w;
    w.U32LE(40), w.I32LE(width), w.I32LE(height), w.U16LE(1), w.U16LE(8);
    w.U32LE(1);  // RLE8
    w.U32LE(6);  // the compressed bytes
    w.U32LE(0), w.U32LE(0), w.U32LE(2), w.U32LE(0);
    w.U32LE(0x00000000), w.U32LE(0x00FF0000);  // black, red (blue, green, red, 0)
    for (int b : {255, 1, 0, 0, 0, 1}) w.U8(uint8_t(b));
    return ClaimText(w.Take());
}

// A clipboard file (the 3.1 layout) of one CF_DIB entry.
std::string ClpOfDib(const std::string& dib) {
    orv::ByteWriter w;
    w.U16LE(50000), w.U16LE(1);
    w.U16LE(8);  // CF_DIB
    w.U32LE(uint32_t(dib.size()));
    w.U32LE(4 + 89);  // behind the one entry
    w.Zeros(79);      // no name
    return ClaimText(w.Take()) + dib;
}

// A window-sized white surface drawn by `draw`.
bool DrawOnWindow(const std::function<void(cairo_t*)>& draw) {
    Surface s(kClaimWindowW, kClaimWindowH);
    draw(s.cr);
    return cairo_status(s.cr) == CAIRO_STATUS_SUCCESS;
}

// The clipboard file's picture fitted into the window, as the preview paints it.
bool PaintClpPicture(const std::string& file) {
    img::ClpContent clp;
    if (img::ReadClpFile(ClaimBytes(file), clp) != img::DecodeResult::Ok || clp.kind != img::ClpContentKind::Picture)
        return false;
    return DrawOnWindow([&](cairo_t* cr) {
        img::CairoGdiCanvas canvas(cr);
        img::DrawPictureFitted(canvas, clp.picture, {0, 0, kClaimWindowW, kClaimWindowH});
    });
}

bool PaintClaimDrawing(const std::string& file, img::DrawingKind kind) {
    auto drawing = img::DrawingFile::FromBytes({file.begin(), file.end()}, kind);
    return drawing && DrawOnWindow([&](cairo_t* cr) { drawing->Draw(cr, {0, 0, kClaimWindowW, kClaimWindowH}); });
}

bool PaintWpg(const std::string& wpg) {
    return DrawOnWindow([&](cairo_t* cr) {
        img::CairoGdiCanvas canvas(cr);
        img::RenderWpg(canvas, ClaimBytes(wpg), {0, 0, kClaimWindowW, kClaimWindowH});
    });
}

// A WMF with a STRETCHDIB record of the picture into a 400 x 300 box.
std::string WmfWithDib(const std::string& dib) {
    WmfBuilder b;
    orv::ByteWriter params;
    params.U32LE(0x00CC0020), params.U16LE(0);
    const int w = int(orv::LoadU32LE(ClaimBytes(dib).data() + 4)), h = int(orv::LoadU32LE(ClaimBytes(dib).data() + 8));
    for (int v : {h, w, 0, 0, 300, 400, 0, 0}) params.U16LE(uint16_t(v));
    const auto p = params.Take();
    b.Raw(0x0F43, ClaimText(p) + dib);
    return b.Placeable(0, 0, 400, 300, 96);
}

// A WPG2 file of a rectangle from (0, 0) to (32767, 32767) filled with a gradient, in a picture
// whose extent is one unit square: the rectangle reaches millions of pixels past any target.
std::string WpgGradientClaim(int type) {
    orv::ByteWriter w;
    w.U8(0xFF), w.Bytes("WPC", 3), w.U32LE(16), w.U8(1), w.U8(22), w.U8(2), w.Zeros(5);
    auto rec = [&](int kind, const std::vector<uint8_t>& data) {
        w.U8(0x0F), w.U8(uint8_t(kind)), w.U8(0), w.U8(uint8_t(data.size()));
        w.Bytes(data.data(), data.size());
    };
    orv::ByteWriter start;  // 1200 units an inch, 16-bit coordinates, extent (0, 0) - (1, 1)
    start.U16LE(1200), start.U16LE(1200), start.U8(0), start.U16LE(0), start.U16LE(0), start.U16LE(1), start.U16LE(1);
    rec(0x01, start.Take());
    orv::ByteWriter gradient;  // type, two colours: black, white
    gradient.U8(uint8_t(type)), gradient.U16LE(2);
    for (int b : {0, 0, 0, 0, 255, 255, 255, 0}) gradient.U8(uint8_t(b));
    rec(0x31, gradient.Take());
    orv::ByteWriter angle;  // 90 degrees, the reference point in the middle
    angle.U32LE(90u << 16), angle.U16LE(32767), angle.U16LE(32767);
    rec(0x2F, angle.Take());
    orv::ByteWriter box;  // filled, no transform
    box.U8(0), box.U8(0x20);
    for (int v : {0, 0, 32767, 32767, 0, 0}) box.U16LE(uint16_t(v));
    rec(0x18, box.Take());
    rec(0x02, {});
    return ClaimText(w.Take());
}

TEST(ClaimedSize, SmallFilesOpenWithinTimeAndMemory) {
    ScratchDir dir;
    const std::string rle = RleClaim(16384, 16384);
    EmfBuilder emfDib;
    emfDib.StretchDib(0, 0, 400, 300, rle);
    // Metafiles whose size is all they claim: a placeable box 32767 units square at one unit an
    // inch, an enhanced frame of 254 m.
    WmfBuilder wmfBox;
    wmfBox.Rec(0x041B, {100, 100, 0, 0});
    WriteFile(dir / "box.wmf", wmfBox.Placeable(0, 0, 32767, 32767, 1));
    EmfBuilder emfFrame;
    emfFrame.Rec(43, {0, 0, 10, 10});                  // a rectangle
    emfFrame.frame[2] = emfFrame.frame[3] = 25400000;  // 960,000 pixels at 96 dots an inch
    emfFrame.bounds[2] = emfFrame.bounds[3] = 959999;
    WriteFile(dir / "frame.emf", emfFrame.File());

    struct Row {
        const char* name;
        std::function<bool()> open;
    };
    const Row rows[] = {
        {"a clipboard file's RLE8 picture of 16384 x 16384 fitted into the window",
         [&] { return PaintClpPicture(ClpOfDib(rle)); }},
        {"a WMF's STRETCHDIB of that picture",
         [&] { return PaintClaimDrawing(WmfWithDib(rle), img::DrawingKind::Wmf); }},
        {"an EMF's STRETCHDIBITS of that picture",
         [&] { return PaintClaimDrawing(emfDib.File(), img::DrawingKind::Emf); }},
        {"a WMF's placeable box of 32767 inches opened as a picture",
         [&] {
             img::CDibImage image;
             return image.LoadFile(dir / "box.wmf", 21, true) && image.GetWidth() <= 1920 &&
                    image.GetHeight() <= 1200 && image.GetWidth() == image.GetHeight();
         }},
        {"an EMF's frame of 254 m opened as a picture",
         [&] {
             img::CDibImage image;
             return image.LoadFile(dir / "frame.emf", 22, true) && image.GetWidth() <= 1920 &&
                    image.GetHeight() <= 1200;
         }},
        {"a WPG linear gradient over a figure far past the window", [&] { return PaintWpg(WpgGradientClaim(1)); }},
        {"a WPG radial gradient over that figure", [&] { return PaintWpg(WpgGradientClaim(2)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BoundedRun run = RunBounded(row.open, kClaimSeconds);
        EXPECT_TRUE(run.finished) << "stopped after " << run.cpuSeconds << " s of processor time";
        EXPECT_TRUE(run.ok);
        EXPECT_LT(run.growthKb, kClaimGrowthKb);
    }
}

TEST(ClaimedSize, GradientBandsFollowTheTarget) {
    // One band two pixels wide for each step across the figure: millions for this figure. Only
    // the bands over the target are painted, and the target still shows the gradient.
    const std::string wpg = WpgGradientClaim(1);
    RecordingCanvas recorded;
    ASSERT_TRUE(img::RenderWpg(recorded, ClaimBytes(wpg), {0, 0, 400, 300}));
    EXPECT_LE(recorded.With("FillBox").size(), 2u * (400 / 2 + 4));
    EXPECT_GE(recorded.With("FillBox").size(), (400u - 50) / 2);  // from the fitted picture's left
    const std::string radial = WpgGradientClaim(2);
    RecordingCanvas rings;
    ASSERT_TRUE(img::RenderWpg(rings, ClaimBytes(radial), {0, 0, 400, 300}));
    EXPECT_LE(rings.With("Ellipse").size(), 3u * 256u);
}

// 8-bit RLE rows (bottom-up) of a picture, each row's runs as (count, index) pairs.
std::string Rle8Rows(const std::vector<std::vector<std::pair<int, int>>>& rows, bool endOfPicture = true) {
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        for (auto [n, v] : rows[i]) out += char(n), out += char(v);
        if (i + 1 < rows.size()) out += std::string("\0\0", 2);
    }
    if (endOfPicture) out += std::string("\0\1", 2);
    return out;
}

std::string PackedDibOf(int width, int height, int bits, uint32_t compression, const std::string& table,
                        const std::string& pixels, uint32_t sizeImage) {
    orv::ByteWriter w;
    w.U32LE(40), w.I32LE(width), w.I32LE(height), w.U16LE(1), w.U16LE(uint16_t(bits));
    w.U32LE(compression), w.U32LE(sizeImage), w.U32LE(0), w.U32LE(0);
    w.U32LE(uint32_t(table.size() / 4)), w.U32LE(0);
    return ClaimText(w.Take()) + table + pixels;
}

// Pixel (x, y), from the top, of an uncompressed DIB as a value (index or 0xRRGGBB-ish raw bytes).
uint32_t StoredPixel(const img::PackedDib& dib, int x, int y) {
    const uint8_t* p = dib.Data();
    const int bits = img::GetDibBitCount(p);
    const uint8_t* row =
        img::LocateDibPixels(p) + int64_t(img::GetDibHeight(p) - 1 - y) * img::DibStride(img::GetDibWidth(p), bits);
    if (bits < 8) return (row[x * bits / 8] >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
    uint32_t v = 0;
    for (int b = 0; b < bits / 8; ++b) v |= uint32_t(row[x * (bits / 8) + b]) << (8 * b);
    return v;
}

TEST(ClaimedSize, PickedPixelsAreThoseOfTheWholePicture) {
    // Rows of a 12 x 5 RLE8 picture (from the bottom): runs, a literal stretch, a delta, a short
    // row; and the same rows as RLE4, against the whole decode of each.
    const std::string rle8 = Rle8Rows({{{3, 1}, {4, 2}, {5, 3}},
                                       {{0, 4}},  // (0, 4): a literal of four pixels follows
                                       {{12, 7}},
                                       {{2, 5}},
                                       {{12, 6}}});
    std::string rle8Fixed = rle8;
    // Row 1's literal pixels 9, 8, 7, 6 follow the (0, 4) escape; the rest of that row stays 0.
    rle8Fixed.insert(rle8Fixed.find(std::string("\0\4", 2), 0) + 2, std::string("\x09\x08\x07\x06", 4));
    std::string table8;
    for (int i = 0; i < 16; ++i) table8 += std::string{char(i * 16), char(i), char(255 - i), 0};
    const std::string rle4 =
        std::string("\x06\x12\x06\x34\x00\x00\x0C\x56\x00\x00\x03\x77\x00\x02\x04\x01\x02\x9A", 18) +
        std::string("\x00\x01", 2);
    std::string bits1, bits4, bits24;
    for (int y = 0; y < 5; ++y) {
        bits1 += std::string{char(0xA5 ^ y), char(0x3C), 0, 0};
        for (int x = 0; x < 8; ++x) bits4 += char(x * 17 + y);
        for (int x = 0; x < 12; ++x) bits24 += std::string{char(x), char(y), char(x * y)};
    }
    struct Row {
        const char* name;
        std::string dib;
    };
    const Row pictures[] = {
        {"RLE8", PackedDibOf(12, 5, 8, img::BI_RLE8, table8, rle8Fixed, uint32_t(rle8Fixed.size()))},
        {"RLE4 with a delta", PackedDibOf(12, 5, 4, img::BI_RLE4, table8, rle4, uint32_t(rle4.size()))},
        {"1 bit", PackedDibOf(12, 5, 1, img::BI_RGB, std::string("\0\0\0\0\xFF\xFF\xFF\0", 8), bits1, 0)},
        {"4 bits", PackedDibOf(12, 5, 4, img::BI_RGB, table8, bits4.substr(0, 40), 0)},
        {"24 bits", PackedDibOf(12, 5, 24, img::BI_RGB, "", bits24, 0)},
    };
    const std::vector<int> allCols = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, allRows = {0, 1, 2, 3, 4};
    struct Pick {
        const char* name;
        std::vector<int> cols, rows;
    };
    const Pick picks[] = {
        {"every pixel", allCols, allRows},
        {"every third column, rows from the bottom", {1, 4, 7, 10}, {4, 2, 0}},
        {"repeated columns and rows", {5, 5, 0, 11, 11}, {3, 3, 1}},
    };
    for (const Row& picture : pictures) {
        SCOPED_TRACE(picture.name);
        ASSERT_TRUE(img::ValidateDib(ClaimBytes(picture.dib).data(), picture.dib.size()));
        const img::PackedDib source = img::PackedDib::CopyOf(ClaimBytes(picture.dib).data(), picture.dib.size());
        const int bits = img::GetDibBitCount(source.Data());
        const img::PackedDib whole = img::GetDibCompression(source.Data()) == img::BI_RGB
                                         ? img::PackedDib::CopyOf(source.Data(), source.Size())
                                         : img::ConvertDibFormat(source, img::BI_RGB, bits, false, 2, 0, nullptr);
        ASSERT_FALSE(whole.IsNull());
        for (const Pick& pick : picks) {
            SCOPED_TRACE(pick.name);
            const img::PackedDib part = img::PickDibPixels(ClaimBytes(picture.dib), pick.cols, pick.rows);
            ASSERT_FALSE(part.IsNull());
            ASSERT_TRUE(img::ValidateDib(part.Data(), part.Size()));
            EXPECT_EQ(img::GetDibCompression(part.Data()), uint32_t(img::BI_RGB));
            ASSERT_EQ(img::GetDibWidth(part.Data()), int(pick.cols.size()));
            ASSERT_EQ(img::GetDibHeight(part.Data()), int(pick.rows.size()));
            for (size_t j = 0; j < pick.rows.size(); ++j)
                for (size_t i = 0; i < pick.cols.size(); ++i)
                    EXPECT_EQ(StoredPixel(part, int(i), int(j)), StoredPixel(whole, pick.cols[i], pick.rows[j]))
                        << "at " << pick.cols[i] << ", " << pick.rows[j];
        }
    }
}

TEST(ClaimedSize, PicturesDrawnSmallOrLargeShowTheirQuarters) {
    // Red, green / blue, yellow quarters: 200 x 200 drawn into 40 x 40 (200 pixels of the
    // picture to 40 of the window), 2 x 2 into 40 x 40, and mirrored by a negative width.
    struct Row {
        const char* name;
        int side;
        bool mirrored;
    };
    const Row rows[] = {{"made smaller", 200, false}, {"made larger", 2, false}, {"mirrored", 200, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string dib = QuarterDib(row.side);
        Surface s(40, 40);
        {
            img::CairoGdiCanvas canvas(s.cr);
            if (row.mirrored)
                canvas.Picture(ClaimBytes(dib), 0, 0, row.side, row.side, 40, 0, -40, 40);
            else
                canvas.Picture(ClaimBytes(dib), 0, 0, row.side, row.side, 0, 0, 40, 40);
        }
        const img::GdiColor red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
        EXPECT_EQ(s.At(10, 10), row.mirrored ? green : red);
        EXPECT_EQ(s.At(30, 10), row.mirrored ? red : green);
        EXPECT_EQ(s.At(10, 30), row.mirrored ? yellow : blue);
        EXPECT_EQ(s.At(30, 30), row.mirrored ? blue : yellow);
    }
}

TEST(ClaimedSize, CutRleDataIsDamaged) {
    // The header gives 600 bytes of compressed rows; the block holds 6.
    std::string dib = RleClaim(64, 64);
    orv::StoreU32LE(reinterpret_cast<uint8_t*>(dib.data()) + 20, 600);
    EXPECT_FALSE(img::ValidateDib(ClaimBytes(dib).data(), dib.size()));
    img::ClpContent clp;
    ASSERT_EQ(img::ReadClpFile(ClaimBytes(ClpOfDib(dib)), clp), img::DecodeResult::Ok);
    EXPECT_NE(clp.kind, img::ClpContentKind::Picture);
    const std::string whole = RleClaim(64, 64);
    EXPECT_TRUE(img::ValidateDib(ClaimBytes(whole).data(), whole.size()));
}

TEST(ExtremeValues, SourceOffsetsAndTransformsAtTheirLimits) {
    // A STRETCHDIBITS whose source rectangle starts at INT_MIN and is INT_MAX rows high, and a
    // WPG rectangle under a transform that scales it 30000 times: values the players take as
    // they are must neither overflow nor leave the window drawn wrong.
    const std::string dib = QuarterDib(2);
    orv::ByteWriter p;
    for (int v : {0, 0, -1, -1}) p.I32LE(v);                        // bounds
    for (int v : {0, 0, INT_MIN, INT_MIN, 2, INT_MAX}) p.I32LE(v);  // destination, source
    p.U32LE(8 + 72), p.U32LE(40), p.U32LE(8 + 72 + 40), p.U32LE(uint32_t(dib.size() - 40));
    p.U32LE(0), p.U32LE(0x00CC0020);
    p.I32LE(50), p.I32LE(50);
    EmfBuilder emf;
    emf.Raw(81, ClaimText(p.Take()) + dib);
    EXPECT_TRUE(PaintClaimDrawing(emf.File(), img::DrawingKind::Emf));

    orv::ByteWriter w;
    w.U8(0xFF), w.Bytes("WPC", 3), w.U32LE(16), w.U8(1), w.U8(22), w.U8(2), w.Zeros(5);
    auto rec = [&](int kind, const std::vector<uint8_t>& data) {
        w.U8(0x0F), w.U8(uint8_t(kind)), w.U8(0), w.U8(uint8_t(data.size()));
        w.Bytes(data.data(), data.size());
    };
    orv::ByteWriter start;
    start.U16LE(1200), start.U16LE(1200), start.U8(0), start.U16LE(0), start.U16LE(0), start.U16LE(100),
        start.U16LE(100);
    rec(0x01, start.Take());
    orv::ByteWriter box;  // scale factors 30000, 30000; filled
    box.U8(0x08), box.U8(0x20), box.I32LE(30000 * 65536), box.I32LE(30000 * 65536);
    for (int v : {0, 0, 32767, 32767, 0, 0}) box.U16LE(uint16_t(v));
    rec(0x18, box.Take());
    rec(0x02, {});
    const std::string wpg = ClaimText(w.Take());
    Surface s(200, 200);
    img::CairoGdiCanvas canvas(s.cr);
    EXPECT_TRUE(img::RenderWpg(canvas, ClaimBytes(wpg), {0, 0, 200, 200}));
}

// A metafile of `fonts` fonts, each with a face name of its own and `height` pixels to the em in
// its 1280 x 1024 box, each drawing the 94 printable characters one by one across the box:
// glyph images of every size just under a cap are made and kept for each face.
std::string ManyFontsWmf(int fonts, int height) {
    WmfBuilder b;
    for (int f = 0; f < fonts; ++f) {
        std::string face = "Kestrel Face " + std::to_string(f);
        face.resize(32, '\0');
        orv::ByteWriter font;
        for (int v : {-height, 0, 0, 0, 400, 0, 0, 0, 0}) font.U16LE(uint16_t(v));
        b.Raw(0x02FB, ClaimText(font.Take()) + face);
        b.Rec(0x012D, {0});
        for (int c = 33; c < 127; ++c) {
            const int x = (c * 97) % (1280 - height), y = (c * 61) % (1024 - height);
            b.Rec(0x0521, {1, c, y, x});
        }
        b.Rec(0x01F0, {0});
    }
    return b.Placeable(0, 0, 1280, 1024, 96);
}

// Metafiles of 120 faces whose glyphs stand just under the sizes once drawn as images (256
// pixels) and now (64): the window is drawn within 20 s of processor time (seconds on an idle
// machine) and a few hundred megabytes at the peak (the sanitizers keep freed blocks aside), and
// what stays allocated after it is drawn, the glyphs kept for later drawings, is a few tens of
// megabytes.
TEST(ClaimedSize, ManyLargeFontsAreDrawnWithinBoundedMemory) {
    for (const int height : {250, 120, 63}) {
        SCOPED_TRACE(height);
        const std::string wmf = ManyFontsWmf(120, height);
        const BoundedRun run = RunBounded(
            [&] {
                const long before = LiveHeapKb();
                if (!PaintClaimDrawing(wmf, img::DrawingKind::Wmf)) return false;
                const long kept = LiveHeapKb() - before;
                if (kept < 96 * 1024) return true;
                std::fprintf(stderr, "%d px: %ld MB kept after drawing\n", height, kept / 1024);
                return false;
            },
            20, 1024);
        EXPECT_TRUE(run.ok) << wmf.size() << " bytes: " << run.cpuSeconds << " s of processor time, "
                            << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.growthKb, 400 * 1024);
    }
}

}  // namespace
}  // namespace orv::test
