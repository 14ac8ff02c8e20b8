// Windows metafiles: byte-built files read, sized, aligned and stored by the metafile object,
// hostile record lists contained, and the player's drawing on a cairo image surface beside
// libwmf's wmf2gd and wmf2svg (rendered by rsvg-convert).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "imaging/formats/MetaFile.h"
#include "imaging/formats/WmfFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/WmfTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/DrawingTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/TestSupport.h"

// Text drawn through cairo's font layer leaves fontconfig's process-wide tables allocated at
// exit; the leak checker is told to pass over them (and only them).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace orv::test {
namespace {

using img::CMetaFile;
using img::MetaRect;
using img::MetaSize;

std::span<const uint8_t> Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// A COLORREF as its two words.
int Lo(int r, int g) { return r | (g << 8); }

// The object's size, its rectangle for alignments 5, 10 and 11 in a 300 x 300 target, and what
// it reads.
TEST(MetaFileTest, HeaderSizeAndAlignment) {
    WmfBuilder b;
    b.Rec(0x020C, {1440, 2880});
    struct Row {
        const char* name;
        std::string bytes;
        bool reads;
        MetaSize size;
        MetaRect five, eleven;
    };
    const MetaRect whole{0, 0, 300, 300};
    const Row rows[] = {
        {"1440 per inch, 2880 x 1440",
         b.Placeable(0, 0, 2880, 1440, 1440),
         true,
         {508, 254},
         {0, 23, 300, 277},
         {0, 75, 300, 225}},
        {"no units: the box itself",
         b.Placeable(10, 10, 110, 60, 0),
         true,
         {100, 50},
         {100, 125, 200, 175},
         {0, 75, 300, 225}},
        {"plain metafile fills the target", b.Metafile(), true, {0, 0}, whole, whole},
        {"mended: a box with right left of left is empty",
         b.Placeable(100, 0, 10, 50, 1440),
         true,
         {0, 0},
         whole,
         whole},
        {"type 3",
         [&] {
             WmfBuilder t = b;
             t.type = 3;
             return t.Metafile();
         }(),
         false},
        {"size of 0 words", b.Metafile(0), false},
        {"size of 2^31 words", b.Placeable(0, 0, 10, 10, 1440, int64_t(1) << 31), false},
        {"size past the file", b.Metafile(1000), false},
        {"shorter than a header", b.Metafile().substr(0, 17), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMetaFile meta;
        ASSERT_EQ(meta.ReadWmf(Span(row.bytes)), row.reads);
        EXPECT_EQ(img::IsWmfBytes(Span(row.bytes)), row.reads);
        if (!row.reads) {
            EXPECT_TRUE(meta.IsEmpty());
            continue;
        }
        EXPECT_EQ(meta.GetSize(), row.size);
        EXPECT_EQ(meta.PlayRect(whole, 5), row.five);
        EXPECT_EQ(meta.PlayRect(whole, 10), whole);
        EXPECT_EQ(meta.PlayRect(whole, 11), row.eleven);
    }
}

TEST(MetaFileTest, AlignRectOfEveryAlignment) {
    struct Row {
        int alignment;
        MetaRect rect;
    };
    // A 40 x 20 picture in the rectangle 10, 10, 110, 70.
    const Row rows[] = {
        {1, {10, 10, 50, 30}},  {2, {40, 10, 80, 30}},   {3, {70, 10, 110, 30}},  {4, {10, 30, 50, 50}},
        {5, {40, 30, 80, 50}},  {6, {70, 30, 110, 50}},  {7, {10, 50, 50, 70}},   {8, {40, 50, 80, 70}},
        {9, {70, 50, 110, 70}}, {10, {10, 10, 110, 70}}, {11, {10, 15, 110, 65}}, {12, {10, 10, 110, 70}},
    };
    for (const Row& row : rows) {
        MetaRect r{10, 10, 110, 70};
        CMetaFile::AlignRect(r, {40, 20}, row.alignment);
        EXPECT_EQ(r, row.rect) << "alignment " << row.alignment;
    }
    // Alignment 11 with a side of 0 leaves the rectangle (no division by zero).
    for (MetaSize zero : {MetaSize{0, 20}, MetaSize{40, 0}}) {
        MetaRect r{10, 10, 110, 70};
        CMetaFile::AlignRect(r, zero, 11);
        EXPECT_EQ(r, (MetaRect{10, 10, 110, 70}));
    }
}

// The archive keeps the header and the bytes; enhanced-metafile bytes are kept and not drawn;
// counts past the archive's end are refused.
TEST(MetaFileTest, SerializeKeepsTheLayout) {
    WmfBuilder b;
    b.Rec(0x020C, {100, 100});
    CMetaFile meta;
    ASSERT_TRUE(meta.ReadWmf(Span(b.Placeable(0, 0, 100, 100, 1000))));
    orv::ByteWriter w;
    meta.Serialize(w);
    const auto stored = w.Take();
    ASSERT_EQ(stored.size(), 22 + 4 + meta.Bytes().size());
    CMetaFile back;
    orv::ByteReader r(stored.data(), stored.size());
    ASSERT_TRUE(back.Serialize(r));
    EXPECT_EQ(back.GetSize(), meta.GetSize());
    EXPECT_TRUE(std::equal(back.Bytes().begin(), back.Bytes().end(), meta.Bytes().begin(), meta.Bytes().end()));

    std::string emf(22, '\0');
    emf += Bytes({88, 0, 0, 0});
    std::string record(88, '\0');
    record[0] = 1;
    record.replace(40, 4, " EMF");
    emf += record;
    CMetaFile enhanced;
    orv::ByteReader er(emf.data(), emf.size());
    ASSERT_TRUE(enhanced.Serialize(er));
    EXPECT_TRUE(enhanced.IsEnhanced());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    cairo_t* cr = cairo_create(s);
    enhanced.Play(cr, {0, 0, 4, 4}, 10);  // a header record with no size draws nothing
    cairo_destroy(cr);
    cairo_surface_destroy(s);

    std::string cut(stored.begin(), stored.end() - 1);
    orv::ByteReader cr2(cut.data(), cut.size());
    CMetaFile none;
    EXPECT_FALSE(none.Serialize(cr2));
    EXPECT_TRUE(none.IsEmpty());
}

// RGB bytes of an ARGB surface drawn on white.
std::string Draw(const CMetaFile& meta, int w, int h, int alignment = 10) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    meta.Play(cr, {0, 0, w, h}, alignment);
    cairo_destroy(cr);
    std::string rgb = SurfaceRgb(s);
    cairo_surface_destroy(s);
    return rgb;
}

// A picture of shapes and lines over a background that covers the whole frame (libwmf fits the
// drawing's extent into its output, we the frame; covering it makes the two the same). The
// parts the reference renderers do not draw as the records say (wmf2gd leaves ellipses unfilled,
// wmf2svg drops clipping and pictures, wmf2gd smooths pictures) are asked for by name.
struct SceneParts {
    bool ellipse = true, clip = false, dib = false;
};
std::string Scene(SceneParts parts) {
    WmfBuilder b;
    b.Rec(0x020B, {0, 0});           // window origin
    b.Rec(0x020C, {100, 200});       // window extent 200 x 100
    b.Rec(0x02FA, {5, 0, 0, 0, 0});  // null pen: object 0
    b.Rec(0x012D, {0});
    b.Rec(0x02FC, {0, Lo(255, 255), 200, 0});  // pale yellow brush: object 1
    b.Rec(0x012D, {1});
    b.Rec(0x041B, {100, 200, 0, 0});       // the background
    b.Rec(0x02FC, {0, Lo(220, 0), 0, 0});  // red brush: object 2
    b.Rec(0x012D, {2});
    b.Rec(0x02FA, {0, 4, 0, Lo(0, 0), 255});  // blue pen 4 wide: object 3
    b.Rec(0x012D, {3});
    b.Rec(0x041B, {80, 90, 15, 15});       // rectangle
    b.Rec(0x02FC, {0, Lo(0, 160), 0, 0});  // green brush: object 4
    b.Rec(0x012D, {4});
    if (parts.ellipse) b.Rec(0x0418, {90, 190, 20, 110});  // ellipse
    b.Rec(0x01F0, {2});                                    // delete the red brush (slot 2 free)
    b.Rec(0x02FC, {0, Lo(0, 0), 0, 0});                    // black brush into slot 2
    b.Rec(0x012D, {2});
    b.Rec(0x0324, {3, 100, 5, 130, 40, 70, 40});  // triangle
    b.Rec(0x0214, {95, 5});                       // move to 5, 95
    b.Rec(0x0213, {60, 195});                     // line to 195, 60
    if (parts.clip) {
        b.Rec(0x001E, {});                // save
        b.Rec(0x0416, {50, 60, 0, 0});    // clip to 0, 0, 60, 50
        b.Rec(0x0418, {60, 70, 30, 40});  // clipped ellipse
        b.Rec(0x0127, {-1});              // restore
    }
    if (parts.dib) {
        // A 2 x 2 picture, 24 bits, stretched over 150, 5, 190, 25 (bottom row first in the DIB).
        orv::ByteWriter dib;
        dib.U32LE(40);
        dib.I32LE(2);
        dib.I32LE(2);
        dib.U16LE(1);
        dib.U16LE(24);
        for (int i = 0; i < 6; ++i) dib.U32LE(0);
        for (int v : {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0}) dib.U8(uint8_t(v));
        auto bits = dib.Take();
        orv::ByteWriter params;
        params.U32LE(0x00CC0020);  // copy
        params.U16LE(0);           // usage
        for (int v : {2, 2, 0, 0, 20, 40, 5, 150}) params.U16LE(uint16_t(v));
        params.Bytes(bits.data(), bits.size());
        auto p = params.Take();
        b.Raw(0x0F43, std::string(p.begin(), p.end()));
    }
    return b.Placeable(0, 0, 200, 100, 200);
}

class MetaFileDrawTest : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override {
        if (!HaveTool("/usr/bin/wmf2gd") || !HaveTool("/usr/bin/wmf2svg") || !HaveTool("/usr/bin/rsvg-convert") ||
            !HaveTool("/usr/bin/convert"))
            ORV_SKIP_MISSING() << "needs libwmf-bin, librsvg2-bin and ImageMagick";
    }
    std::string Png(const std::filesystem::path& png) {
        auto out = orv::test::Run(
            {"/usr/bin/convert", png.string(), "-background", "white", "-flatten", "-depth", "8", "ppm:-"});
        if (!out) return {};
        auto pam = ParsePam(*out);
        return pam ? std::string(pam->samples.begin(), pam->samples.end()) : std::string();
    }
};

// The shapes at 400 x 200 beside wmf2svg drawn by rsvg-convert, and without the ellipse beside
// wmf2gd: at most 5% of the pixels differ by more than 80 in a channel (outlines land a pixel
// apart and are smoothed differently by each; fills and colours agree).
TEST_F(MetaFileDrawTest, PlayerDrawsAsLibwmfDraws) {
    for (bool ellipse : {true, false}) {
        SCOPED_TRACE(ellipse ? "beside wmf2svg" : "beside wmf2gd");
        const auto wmf = dir / "scene.wmf", png = dir / "ref.png", svg = dir / "scene.svg";
        WriteFile(wmf, Scene({.ellipse = ellipse}));
        CMetaFile meta;
        ASSERT_TRUE(meta.LoadWmfFile(wmf));
        const std::string ours = Draw(meta, 400, 200);
        if (!ellipse) {
            ASSERT_TRUE(orv::test::Run({"/usr/bin/wmf2gd", "--maxwidth=400", "--maxheight=200", "--maxsize", "-t",
                                        "png", "-o", png.string(), wmf.string()}));
        } else {
            ASSERT_TRUE(orv::test::Run({"/usr/bin/wmf2svg", "-o", svg.string(), wmf.string()}));
            ASSERT_TRUE(
                orv::test::Run({"/usr/bin/rsvg-convert", "-w", "400", "-h", "200", "-o", png.string(), svg.string()}));
        }
        EXPECT_LT(Differing(ours, Png(png)), 0.05);
    }
}

// An 8 x 8 packed DIB of two colours in stripes 4 pixels wide: 24 bits (red and blue), or 1 bit
// with a colour table (red and cyan). The same upside down: wmf2gd draws a pattern's rows in
// stored order, GDI and we from the top.
std::string StripeDib(int bits) {
    orv::ByteWriter w;
    w.U32LE(40);
    w.I32LE(8);
    w.I32LE(8);
    w.U16LE(1);
    w.U16LE(uint16_t(bits));
    for (int v : {0, 0, 0, 0}) w.U32LE(uint32_t(v));
    w.U32LE(bits == 1 ? 2 : 0);
    w.U32LE(0);
    if (bits == 1)
        for (int v : {0, 0, 255, 0, 255, 255, 0, 0}) w.U8(uint8_t(v));
    for (int y = 0; y < 8; ++y) {
        if (bits == 24) {
            for (int x = 0; x < 8; ++x)
                for (int v : {x < 4 ? 0 : 255, 0, x < 4 ? 255 : 0}) w.U8(uint8_t(v));
        } else {
            for (int b : {0x0F, 0, 0, 0}) w.U8(uint8_t(b));
        }
    }
    auto b = w.Take();
    return std::string(b.begin(), b.end());
}

// Pattern brushes, hatched brushes and text backgrounds beside wmf2gd, which tiles a brush's
// pattern in output pixels from the origin and fills opaque text cells (GDI's default
// background mode) as GDI does; wmf2svg draws none of them. Patterns: at most 5% of the pixels
// differ. Text and hatches: the red pixels (text cells, hatch lines) are as many as wmf2gd's
// within 30% (its fonts and text placement differ, and its hatches start elsewhere).
TEST_F(MetaFileDrawTest, PatternBrushesAndTextBackgroundsAsWmf2gdDraws) {
    struct Row {
        const char* name;
        std::function<void(WmfBuilder&)> build;
        bool counted;  // red pixels counted, not compared one by one
    };
    const auto text = [](int bkMode) {
        return [bkMode](WmfBuilder& b) {
            b.Rec(0x02FC, {0, Lo(200, 200), 255, 0});  // pale blue background
            b.Rec(0x012D, {1});
            b.Rec(0x041B, {100, 200, 0, 0});
            orv::ByteWriter font;
            for (int v : {-30, 0, 0, 0, 400}) font.U16LE(uint16_t(v));
            for (int i = 0; i < 8; ++i) font.U8(0);
            const std::string face = std::string("Arial") + std::string(27, '\0');
            font.Bytes(reinterpret_cast<const uint8_t*>(face.data()), face.size());
            auto f = font.Take();
            b.Raw(0x02FB, std::string(f.begin(), f.end()));
            b.Rec(0x012D, {2});
            b.Rec(0x0201, {Lo(255, 0), 0});  // background colour red
            if (bkMode) b.Rec(0x0102, {bkMode});
            b.Raw(0x0521, std::string("\x05\0Hello\0\x1e\0\x14\0", 12));  // at 20, 30
        };
    };
    // A rectangle over the window filled with a pattern brush of this style and DIB depth.
    const auto pattern = [](int style, int bits) {
        return [style, bits](WmfBuilder& b) {
            b.Raw(0x0142, std::string(1, char(style)) + std::string(3, '\0') + StripeDib(bits));
            b.Rec(0x012D, {1});
            b.Rec(0x041B, {100, 200, 0, 0});
        };
    };
    // A rectangle over the window filled with a red hatched brush of this style.
    const auto hatch = [](int style) {
        return [style](WmfBuilder& b) {
            b.Rec(0x02FC, {2, Lo(255, 0), 0, style});
            b.Rec(0x012D, {1});
            b.Rec(0x0102, {1});  // transparent: the hatch's gaps keep the white beneath
            b.Rec(0x041B, {100, 200, 0, 0});
        };
    };
    const Row rows[] = {
        {"24-bit DIB pattern brush", pattern(5, 24), false},
        {"horizontal hatch", hatch(0), true},
        {"diagonal cross hatch", hatch(5), true},
        {"1-bit pattern brush with its colour table", pattern(3, 1), false},
        {"text with the default (opaque) background", text(0), true},
        {"text with an opaque background", text(2), true},
        {"text with a transparent background", text(1), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WmfBuilder b;
        b.Rec(0x020B, {0, 0});
        b.Rec(0x020C, {100, 200});
        b.Rec(0x02FA, {5, 0, 0, 0, 0});  // null pen: object 0
        b.Rec(0x012D, {0});
        row.build(b);
        const auto wmf = dir / "case.wmf", png = dir / "gd.png";
        WriteFile(wmf, b.Placeable(0, 0, 200, 100, 200));
        CMetaFile meta;
        ASSERT_TRUE(meta.LoadWmfFile(wmf));
        const std::string ours = Draw(meta, 400, 200);
        ASSERT_TRUE(orv::test::Run({"/usr/bin/wmf2gd", "--maxwidth=400", "--maxheight=200", "--maxsize", "-t", "png",
                                    "-o", png.string(), wmf.string()}));
        const std::string theirs = Png(png);
        if (!row.counted) {
            EXPECT_LT(Differing(ours, theirs), 0.05);
            continue;
        }
        const auto red = [](const std::string& rgb) {
            int n = 0;
            for (size_t i = 0; i + 3 <= rgb.size(); i += 3) n += rgb.compare(i, 3, Bytes({255, 0, 0})) == 0;
            return n;
        };
        const int expected = red(theirs);
        EXPECT_NEAR(red(ours), expected, expected * 0.3) << "wmf2gd: " << expected;
    }
}

// Viewport records map device units as GDI does: device = (logical - window origin) x viewport
// extent / window extent + viewport origin, and the first viewport fills the target. A red
// square of 50 x 50 logical units is drawn after the records of each row, at 400 x 200.
TEST(MetaFileTest, ViewportRecordsMoveAndScaleTheDrawing) {
    struct Row {
        const char* name;
        std::vector<std::pair<uint16_t, std::vector<int>>> first, later;  // before and after the background
        int inX, inY, outX, outY;  // a pixel inside the square and one where it would be without the records
    };
    const Row rows[] = {
        {"a viewport set once fits the window", {{0x020E, {200, 400}}}, {}, 50, 50, 150, 150},
        {"SetViewportOrg moves later drawing in device units",
         {{0x020D, {0, 0}}, {0x020E, {200, 400}}},
         {{0x020D, {100, 200}}},
         250,
         150,
         50,
         50},
        {"OffsetViewportOrg adds to the origin",
         {{0x020E, {200, 400}}},
         {{0x020D, {0, 100}}, {0x0211, {100, 100}}},
         250,
         150,
         50,
         50},
        {"ScaleViewportExt scales later drawing", {{0x020E, {200, 400}}}, {{0x0412, {2, 1, 2, 1}}}, 25, 25, 75, 75},
        {"a negative viewport extent turns y upward", {{0x020D, {200, 0}}, {0x020E, {-200, 400}}}, {}, 50, 150, 50, 50},
        {"device units are the first viewport's, not the target's",
         {{0x020E, {400, 800}}},
         {{0x020D, {200, 400}}},
         250,
         150,
         50,
         50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WmfBuilder b;
        b.Rec(0x020B, {0, 0});
        b.Rec(0x020C, {100, 200});
        for (const auto& [function, params] : row.first) {
            orv::ByteWriter w;
            for (int v : params) w.U16LE(uint16_t(v));
            auto bytes = w.Take();
            b.Raw(function, std::string(bytes.begin(), bytes.end()));
        }
        b.Rec(0x02FA, {5, 0, 0, 0, 0});  // null pen
        b.Rec(0x012D, {0});
        b.Rec(0x02FC, {0, Lo(255, 255), 200, 0});  // pale yellow background over the window
        b.Rec(0x012D, {1});
        b.Rec(0x041B, {100, 200, 0, 0});
        for (const auto& [function, params] : row.later) {
            orv::ByteWriter w;
            for (int v : params) w.U16LE(uint16_t(v));
            auto bytes = w.Take();
            b.Raw(function, std::string(bytes.begin(), bytes.end()));
        }
        b.Rec(0x02FC, {0, Lo(255, 0), 0, 0});  // red square
        b.Rec(0x012D, {2});
        b.Rec(0x041B, {50, 50, 0, 0});
        CMetaFile meta;
        const std::string bytes = b.Placeable(0, 0, 200, 100, 200);
        ASSERT_TRUE(meta.ReadWmf(Span(bytes)));
        const std::string rgb = Draw(meta, 400, 200);
        auto at = [&](int x, int y) { return rgb.substr(size_t(y * 400 + x) * 3, 3); };
        EXPECT_EQ(at(row.inX, row.inY), Bytes({255, 0, 0}));
        EXPECT_EQ(at(row.outX, row.outY), Bytes({255, 255, 200}));
    }
}

// What the references leave out, checked on our drawing pixel by pixel: a clip that a restore
// ends, and a picture drawn 20 device pixels to the source pixel.
TEST(MetaFileTest, PlayerClipsAndDrawsPictures) {
    CMetaFile meta;
    const std::string bytes = Scene({.clip = true, .dib = true});
    ASSERT_TRUE(meta.ReadWmf(Span(bytes)));
    const std::string rgb = Draw(meta, 400, 200);
    auto at = [&](int x, int y) { return rgb.substr(size_t(y * 400 + x) * 3, 3); };
    const std::string black = Bytes({0, 0, 0}), red = Bytes({220, 0, 0});
    EXPECT_EQ(at(90, 80), black);  // the clipped ellipse inside the clip
    EXPECT_EQ(at(125, 110), red);  // and outside it: the rectangle beneath
    EXPECT_EQ(at(310, 15), Bytes({255, 0, 0}));
    EXPECT_EQ(at(370, 15), Bytes({255, 255, 255}));
    EXPECT_EQ(at(310, 45), Bytes({0, 0, 255}));
    EXPECT_EQ(at(370, 45), Bytes({0, 255, 0}));
    // After the restore the clip is gone: the line reaches the right edge.
    EXPECT_EQ(at(388, 122), Bytes({0, 0, 255}));
    // Alignment 5 keeps the size (one inch by half an inch: 254 x 127 tenths of a millimetre)
    // in the middle; 11 fits the 2:1 picture into the square.
    EXPECT_EQ(meta.PlayRect({0, 0, 400, 400}, 5), (MetaRect{73, 136, 327, 263}));
    EXPECT_EQ(meta.PlayRect({0, 0, 400, 400}, 11), (MetaRect{0, 100, 400, 300}));
}

// The player's device context on a recording canvas: a window of 200 x 100 logical units played
// into 400 x 200, so device = logical x 2.
TEST(WmfPlayerTest, PensBrushesTextAndClipsReachTheCanvas) {
    const auto font = [](int height, int escapement, int weight) {
        orv::ByteWriter w;
        for (int v : {height, 0, escapement, 0, weight}) w.U16LE(uint16_t(v));
        for (int i = 0; i < 8; ++i) w.U8(0);
        const std::string face = std::string("DejaVu Sans") + std::string(21, '\0');
        w.Bytes(reinterpret_cast<const uint8_t*>(face.data()), face.size());
        auto b = w.Take();
        return std::string(b.begin(), b.end());
    };
    struct Row {
        const char* name;
        std::function<void(WmfBuilder&)> build;
        std::vector<std::string> expected;  // the calls after the frame's clip, in order
    };
    const Row rows[] = {
        {"a dashed pen one unit wide is dashed; three units wide it is solid, as GDI draws it",
         [](WmfBuilder& b) {
             b.Rec(0x02FA, {1, 1, 0, Lo(255, 0), 0});
             b.Rec(0x012D, {0});
             b.Rec(0x0325, {2, 10, 10, 50, 10});
             b.Rec(0x02FA, {1, 3, 0, Lo(255, 0), 0});
             b.Rec(0x012D, {1});
             b.Rec(0x0213, {20, 30});
         },
         {"Polyline 2: 20,20 100,20 pen=1:255,0,0", "Polyline 2: 0,0 60,40 pen=0:255,0,0"}},
        {"an inside-frame pen draws solid; a null pen draws nothing",
         [](WmfBuilder& b) {
             b.Rec(0x02FA, {6, 1, 0, Lo(0, 0), 255});
             b.Rec(0x012D, {0});
             b.Rec(0x02FC, {1, 0, 0, 0});  // null brush
             b.Rec(0x012D, {1});
             b.Rec(0x041B, {20, 20, 10, 10});
             b.Rec(0x02FA, {5, 1, 0, 0, 0});
             b.Rec(0x012D, {2});
             b.Rec(0x0418, {20, 20, 10, 10});
         },
         {"Rectangle 20,20-40,40 pen=0:0,0,255 brush=null", "Ellipse 20,20-40,40 pen=5:0,0,0 brush=null"}},
        {"a hatched brush keeps its hatch; the winding fill mode reaches polygons",
         [](WmfBuilder& b) {
             b.Rec(0x02FC, {2, Lo(0, 128), 0, 4});
             b.Rec(0x012D, {0});
             b.Rec(0x0106, {2});
             b.Rec(0x0324, {3, 0, 0, 10, 0, 10, 10});
         },
         {"Polygon 3: 0,0 20,0 20,20 pen=0:0,0,0 brush=hatch4:0,128,0 winding"}},
        {"a DIB pattern brush tiles its picture; one of palette indices fills grey",
         [](WmfBuilder& b) {
             b.Raw(0x0142, std::string("\x05\0\0\0", 4) + StripeDib(24));
             b.Rec(0x012D, {0});
             b.Rec(0x061D, {0x0021, 0x00F0, 10, 10, 0, 0});  // PatBlt: no outline
             b.Raw(0x0142, std::string("\x05\0\x01\0", 4) + StripeDib(24));
             b.Rec(0x012D, {1});
             b.Rec(0x061D, {0x0021, 0x00F0, 10, 10, 0, 0});
         },
         {"Rectangle 0,0-20,20 pen=5:0,0,0 brush=picture:232 bytes",
          "Rectangle 0,0-20,20 pen=5:0,0,0 brush=solid:128,128,128"}},
        {"text: the font's height and escapement, baseline and centre alignment, opaque background",
         [&](WmfBuilder& b) {
             b.Raw(0x02FB, font(-15, 300, 700));
             b.Rec(0x012D, {0});
             b.Rec(0x0209, {Lo(0, 0), 200});    // text colour
             b.Rec(0x0201, {Lo(255, 255), 0});  // background colour
             b.Rec(0x012E, {24 | 6});
             b.Raw(0x0521, std::string("\x02\0Hi\x1e\0\x14\0", 8));  // at 20, 30
             b.Rec(0x0102, {1});                                     // transparent
             b.Rec(0x012E, {8 | 2});
             b.Raw(0x0521, std::string("\x02\0Hi\x1e\0\x14\0", 8));
         },
         {"Text 40,60 'Hi' face=DejaVu Sans h=30 colour=0,0,200 centre baseline angle=30 back=255,255,0",
          "Text 40,60 'Hi' face=DejaVu Sans h=30 colour=0,0,200 right bottom angle=30"}},
        {"TA_UPDATECP text stands at the current position; ETO_OPAQUE fills its rectangle",
         [](WmfBuilder& b) {
             b.Rec(0x0102, {1});
             b.Rec(0x012E, {1});
             b.Rec(0x0214, {40, 30});  // move to 30, 40
             b.Raw(0x0521, std::string("\x01\0A\0\x05\0\x05\0", 8));
             b.Rec(0x012E, {0});
             b.Rec(0x0201, {Lo(0, 255), 0});
             b.Raw(0x0A32, std::string("\x05\0\x05\0\x01\0\x02\0\x00\0\x00\0\x0a\0\x0a\0B\0", 18));
         },
         {"Text 60,80 'A' face=sans-serif h=24 colour=0,0,0", "FillBox 0,0 20x20 0,255,0",
          "Text 10,10 'B' face=sans-serif h=24 colour=0,0,0"}},
        {"a clip that a restore ends; an excluded rectangle clips to its outside",
         [](WmfBuilder& b) {
             b.Rec(0x001E, {});
             b.Rec(0x0416, {20, 20, 10, 10});
             b.Rec(0x0127, {-1});
             b.Rec(0x0415, {20, 20, 10, 10});
         },
         {"PushClip 4: 20,20 40,20 40,40 20,40", "PopClip",
          "PushClip 11: -100000,-100000 100400,-100000 100400,100200 -100000,100200 -100000,-100000 20,20 40,20 "
          "40,40 20,40 20,20 -100000,-100000",
          "PopClip"}},
        {"RestoreDC(-1000) and RestoreDC(5) past the saved levels change nothing",
         [](WmfBuilder& b) {
             b.Rec(0x001E, {});
             b.Rec(0x0416, {20, 20, 10, 10});
             b.Rec(0x0127, {-1000});
             b.Rec(0x0127, {5});
         },
         {"PushClip 4: 20,20 40,20 40,40 20,40", "PopClip"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WmfBuilder b;
        b.Rec(0x020B, {0, 0});
        b.Rec(0x020C, {100, 200});
        row.build(b);
        const std::string bytes = b.Metafile();
        img::WmfFile file;
        ASSERT_EQ(file.Parse(Span(bytes)), img::DecodeResult::Ok);
        RecordingCanvas canvas;
        img::PlayWmf(canvas, file, {}, 0, 0, 400, 200);
        ASSERT_GE(canvas.calls.size(), 2u);
        EXPECT_EQ(canvas.calls.front(), "PushClip 4: 0,0 400,0 400,200 0,200");
        EXPECT_EQ(canvas.calls.back(), "PopClip");
        const std::vector<std::string> drawn(canvas.calls.begin() + 1, canvas.calls.end() - 1);
        EXPECT_EQ(drawn, row.expected);
    }
}

// Hostile record lists: every one parses and plays within its bytes (the sanitizers watch).
TEST(MetaFileTest, HostileRecordsAreContained) {
    struct Row {
        const char* name;
        std::function<void(WmfBuilder&)> build;
        size_t records;  // records kept by the parser
    };
    const Row rows[] = {
        {"a polygon of 65535 points in a 10-byte record",
         [](WmfBuilder& b) {
             b.Rec(0x0324, {0xFFFF, 1});
         },
         1},
        {"a poly-polygon whose counts overflow",
         [](WmfBuilder& b) {
             b.Rec(0x0538, {2, 0xFFFF, 0xFFFF, 1, 1});
         },
         1},
        {"an object index past the table",
         [](WmfBuilder& b) {
             b.Rec(0x012D, {9000});
             b.Rec(0x01F0, {9000});
         },
         2},
        {"more objects than the table holds",
         [](WmfBuilder& b) {
             b.objects = 1;
             b.Rec(0x02FC, {0, 0, 0, 0});
             b.Rec(0x02FC, {0, 0, 0, 0});
             b.Rec(0x012D, {1});
         },
         3},
        {"RestoreDC(-1000) and RestoreDC(1000)",
         [](WmfBuilder& b) {
             b.Rec(0x001E, {});
             b.Rec(0x0127, {-1000});
             b.Rec(0x0127, {1000});
         },
         3},
        {"a DIB claiming 65535 x 65535",
         [](WmfBuilder& b) {
             orv::ByteWriter w;
             for (int v : {0x20, 0xCC, 0, 1, 1, 0, 0, 1, 1, 0, 0}) w.U16LE(uint16_t(v));
             w.U32LE(40);
             w.I32LE(65535);
             w.I32LE(65535);
             w.U16LE(1);
             w.U16LE(24);
             for (int i = 0; i < 6; ++i) w.U32LE(0);
             auto p = w.Take();
             b.Raw(0x0F43, std::string(p.begin(), p.end()));
         },
         1},
        {"text longer than its record",
         [](WmfBuilder& b) {
             b.Rec(0x0521, {500, 0x4141});
         },
         1},
        {"extended text longer than its record",
         [](WmfBuilder& b) {
             b.Rec(0x0A32, {0, 0, 900, 6, 0x4141});
         },
         1},
        {"an endless chain of zero-size records",
         [](WmfBuilder& b) {
             b.Rec(0x0418, {1, 1, 0, 0});
             for (int i = 0; i < 1000; ++i) b.records += std::string(6, '\0');
         },
         1},
        {"a record larger than the file",
         [](WmfBuilder& b) {
             b.records += Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0x18, 4});
         },
         0},
        {"a window extent of 0",
         [](WmfBuilder& b) {
             b.Rec(0x020C, {0, 0});
             b.Rec(0x0418, {9, 9, 0, 0});
         },
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WmfBuilder b;
        row.build(b);
        const std::string bytes = b.Metafile();
        img::WmfFile file;
        ASSERT_EQ(file.Parse(Span(bytes)), img::DecodeResult::Ok);
        EXPECT_EQ(file.Records().size(), row.records);
        CMetaFile meta;
        ASSERT_TRUE(meta.ReadWmf(Span(bytes)));
        Draw(meta, 16, 16);
    }
}

}  // namespace
}  // namespace orv::test
