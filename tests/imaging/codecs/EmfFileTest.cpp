// Enhanced metafiles: byte-built records played on a recording canvas as named rows, hostile
// files contained, a scene drawn on a cairo image surface beside emf2svg-conv drawn by
// rsvg-convert, and Windows and enhanced metafiles opened as pictures at their own size.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/DrawingFile.h"
#include "imaging/formats/EmfFile.h"
#include "imaging/formats/MetaFile.h"
#include "tests/imaging/EmfTestSupport.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/WmfTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/DrawingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

std::span<const uint8_t> EmfSpan(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

int64_t EmfRgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// Record types used below.
enum : uint32_t {
    kPolygon16 = 86,
    kPolyPolygon16 = 91,
    kRectangle = 43,
    kEllipse = 42,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrush = 39,
    kDeleteObject = 40,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSetMapMode = 17,
    kSetWindowExt = 9,
    kSetViewportExt = 11,
    kIntersectClip = 30,
    kBeginPath = 59,
    kEndPath = 60,
    kFillPath = 62,
    kMoveTo = 27,
    kLineTo = 54,
    kSetTextColor = 24,
    kSetBkMode = 18,
    kExtSelectClipRgn = 75,
    kSetTextAlign = 22,
    kCreateDibPatternBrushPt = 94,
};

// The calls a file makes on a recording canvas over the 96 x 96 frame drawn at 96 x 96 (one
// device pixel a canvas unit), the frame's own clip left out.
std::vector<std::string> EmfCalls(const std::string& file, double size = 96) {
    img::EmfFile emf;
    EXPECT_EQ(emf.Parse(EmfSpan(file)), img::DecodeResult::Ok);
    RecordingCanvas canvas;
    img::PlayEmf(canvas, emf, 0, 0, size, size);
    std::vector<std::string> out(canvas.calls.begin() + 1, canvas.calls.end() - 1);
    return out;
}

std::string EmfJoined(const std::vector<std::string>& calls) {
    std::string s;
    for (const auto& c : calls) s += c + "\n";
    return s;
}

struct EmfRecordRow {
    const char* name;
    void (*build)(EmfBuilder&);
    const char* expected;  // a line the calls hold
    double size = 96;
};

// CREATEDIBPATTERNBRUSHPT's parameters for object 1: a 2 x 2 picture with this colour usage.
std::string EmfPattern(uint32_t usage) {
    const std::string dib = QuarterDib();
    orv::ByteWriter w;
    for (uint32_t v : {1u, usage, 32u, 40u, 72u, uint32_t(dib.size() - 40)}) w.U32LE(v);
    auto b = w.Take();
    return std::string(b.begin(), b.end()) + dib;
}

// A red solid brush selected as object 1.
void EmfRedBrush(EmfBuilder& b) { b.Rec(kCreateBrush, {1, 0, EmfRgb(255, 0, 0), 0}).Rec(kSelectObject, {1}); }

TEST(EmfPlayerTest, RecordsOfTheSubsetReachTheCanvas) {
    const EmfRecordRow rows[] = {
        {"rectangle with the default pen and brush",
         [](EmfBuilder& b) {
             b.Rec(kRectangle, {10, 20, 50, 60});
         },
         "Polygon 4: 10,20 50,20 50,60 10,60 pen=0:0,0,0 brush=solid:255,255,255"},
        {"the frame drawn at twice its size",
         [](EmfBuilder& b) {
             b.Rec(kRectangle, {10, 20, 50, 60});
         },
         "Polygon 4: 20,40 100,40 100,120 20,120 pen=0:0,0,0 brush=solid:255,255,255", 192},
        {"a created brush and a dashed green pen",
         [](EmfBuilder& b) {
             EmfRedBrush(b);
             b.Rec(kCreatePen, {2, 1, 1, 0, EmfRgb(0, 128, 0)}).Rec(kSelectObject, {2});
             b.Rec(kRectangle, {0, 0, 10, 10});
         },
         "Polygon 4: 0,0 10,0 10,10 0,10 pen=1:0,128,0 brush=solid:255,0,0"},
        {"stock null brush and null pen",
         [](EmfBuilder& b) {
             b.Rec(kSelectObject, {0x80000005}).Rec(kSelectObject, {0x80000008});
             b.Rec(kRectangle, {0, 0, 10, 10});
         },
         "Polygon 4: 0,0 10,0 10,10 0,10 pen=5:0,0,0 brush=null"},
        {"16-bit polygon",
         [](EmfBuilder& b) {
             b.Rec(kPolygon16, {0, 0, 0, 0, 3, (5 & 0xFFFF) | (6 << 16), 30 | (6 << 16), 30 | (40 << 16)});
         },
         "Polygon 3: 5,6 30,6 30,40"},
        {"16-bit poly-polygon: both figures",
         [](EmfBuilder& b) {
             b.Rec(kPolyPolygon16, {0, 0, 0, 0, 2, 6, 3, 3, 0, 10, 10 << 16, 20, 20 | (20 << 16), 20 << 16});
         },
         "Polygon 3: 20,0 20,20 0,20"},
        {"world transform: a translation",
         [](EmfBuilder& b) {
             b.Rec(kSetWorldTransform, {FloatBits(1), 0, 0, FloatBits(1), FloatBits(5), FloatBits(7)});
             b.Rec(kRectangle, {0, 0, 10, 10});
         },
         "Polygon 4: 5,7 15,7 15,17 5,17"},
        {"world transform multiplied on the left scales before it moves",
         [](EmfBuilder& b) {
             b.Rec(kSetWorldTransform, {FloatBits(1), 0, 0, FloatBits(1), FloatBits(5), FloatBits(7)});
             b.Rec(kModifyWorldTransform, {FloatBits(2), 0, 0, FloatBits(2), 0, 0, 2});
             b.Rec(kRectangle, {0, 0, 10, 10});
         },
         "Polygon 4: 5,7 25,7 25,27 5,27"},
        {"a singular transform is refused",
         [](EmfBuilder& b) {
             b.Rec(kSetWorldTransform, {0, 0, 0, 0, FloatBits(5), FloatBits(7)});
             b.Rec(kRectangle, {0, 0, 10, 10});
         },
         "Polygon 4: 0,0 10,0 10,10 0,10"},
        {"a NaN transform is refused",
         [](EmfBuilder& b) {
             b.Rec(kSetWorldTransform, {FloatBits(std::numeric_limits<float>::quiet_NaN()), 0, 0, FloatBits(1), 0, 0});
             b.Rec(kRectangle, {0, 0, 10, 10});
         },
         "Polygon 4: 0,0 10,0 10,10 0,10"},
        {"anisotropic mapping: window 200 x 100 on a viewport of 96 x 96",
         [](EmfBuilder& b) {
             b.Rec(kSetMapMode, {8}).Rec(kSetWindowExt, {200, 100}).Rec(kSetViewportExt, {96, 96});
             b.Rec(kRectangle, {0, 0, 100, 50});
         },
         "Polygon 4: 0,0 48,0 48,48 0,48"},
        {"low metric mapping: tenths of a millimetre, y up",
         [](EmfBuilder& b) {
             b.Rec(kSetMapMode, {2});
             b.Rec(kRectangle, {0, 0, 254, -254});
         },
         "Polygon 4: 0,0 96,0 96,96 0,96"},
        {"SAVEDC and RESTOREDC bring the brush back",
         [](EmfBuilder& b) {
             b.Rec(kSaveDc, {});
             EmfRedBrush(b);
             b.Rec(kRestoreDc, {-1});
             b.Rec(kRectangle, {0, 0, 10, 10});
         },
         "Polygon 4: 0,0 10,0 10,10 0,10 pen=0:0,0,0 brush=solid:255,255,255"},
        {"RESTOREDC(-1000) changes nothing",
         [](EmfBuilder& b) {
             EmfRedBrush(b);
             b.Rec(kRestoreDc, {-1000});
             b.Rec(kRectangle, {0, 0, 10, 10});
         },
         "brush=solid:255,0,0"},
        {"objects outside the handle table and handle 0 are not made",
         [](EmfBuilder& b) {
             b.Rec(kCreateBrush, {0, 0, EmfRgb(255, 0, 0), 0}).Rec(kSelectObject, {0});
             b.Rec(kCreateBrush, {9999, 0, EmfRgb(255, 0, 0), 0}).Rec(kSelectObject, {9999});
             b.Rec(kRectangle, {0, 0, 10, 10});
         },
         "brush=solid:255,255,255"},
        {"a deleted object cannot be selected",
         [](EmfBuilder& b) {
             b.Rec(kCreateBrush, {1, 0, EmfRgb(255, 0, 0), 0}).Rec(kDeleteObject, {1}).Rec(kSelectObject, {1});
             b.Rec(kRectangle, {0, 0, 10, 10});
         },
         "brush=solid:255,255,255"},
        {"a filled path",
         [](EmfBuilder& b) {
             EmfRedBrush(b);
             b.Rec(kBeginPath, {}).Rec(kMoveTo, {10, 10}).Rec(kLineTo, {40, 10}).Rec(kLineTo, {40, 30});
             b.Rec(kEndPath, {}).Rec(kFillPath, {0, 0, 0, 0});
         },
         "Polygon 3: 10,10 40,10 40,30 pen=5:0,0,0 brush=solid:255,0,0"},
        {"an ellipse becomes a closed outline inside its box",
         [](EmfBuilder& b) {
             b.Rec(kEllipse, {0, 0, 40, 20});
         },
         "Polygon 129: 40,10"},
        {"clipping to a rectangle",
         [](EmfBuilder& b) {
             b.Rec(kIntersectClip, {5, 5, 20, 20});
         },
         "PushClip 4: 5,5 20,5 20,20 5,20"},
        {"a region selection of nothing removes the clip",
         [](EmfBuilder& b) {
             b.Rec(kIntersectClip, {5, 5, 20, 20}).Rec(kExtSelectClipRgn, {0, 5});
         },
         "PopClip"},
        {"wide text at its reference point, transparent",
         [](EmfBuilder& b) {
             b.Rec(kSetTextColor, {EmfRgb(0, 0, 255)}).Rec(kSetBkMode, {1});
             b.TextW(12, 30, u"Hé");
         },
         "Text 12,30 'Hé' face=Sans h=12 colour=0,0,255"},
        {"text at its baseline, its cells on the opaque background",
         [](EmfBuilder& b) {
             b.Rec(kSetTextAlign, {24});
             b.TextW(12, 30, u"A");
         },
         "Text 12,30 'A' face=Sans h=12 colour=0,0,0 baseline back=255,255,255"},
        {"a DIB pattern brush tiles its picture",
         [](EmfBuilder& b) {
             b.Raw(kCreateDibPatternBrushPt, EmfPattern(0)).Rec(kSelectObject, {1});
             b.Rec(kRectangle, {0, 0, 10, 10});
         },
         "Polygon 4: 0,0 10,0 10,10 0,10 pen=0:0,0,0 brush=picture:56 bytes"},
        {"a pattern brush of palette indices fills grey",
         [](EmfBuilder& b) {
             b.Raw(kCreateDibPatternBrushPt, EmfPattern(1)).Rec(kSelectObject, {1});
             b.Rec(kRectangle, {0, 0, 10, 10});
         },
         "Polygon 4: 0,0 10,0 10,10 0,10 pen=0:0,0,0 brush=solid:128,128,128"},
    };
    for (const EmfRecordRow& row : rows) {
        SCOPED_TRACE(row.name);
        EmfBuilder b;
        row.build(b);
        const std::string calls = EmfJoined(EmfCalls(b.File(), row.size));
        EXPECT_NE(calls.find(row.expected), std::string::npos) << calls;
    }
}

TEST(EmfPlayerTest, HostileFilesAreContained) {
    struct Row {
        const char* name;
        std::string file;
        size_t records;  // the records Parse keeps (the header counts one)
    };
    EmfBuilder shapes;
    shapes.Rec(kRectangle, {0, 0, 10, 10});
    const std::string good = shapes.File();
    auto withSize = [](uint32_t size) {
        EmfBuilder b;
        b.Rec(kRectangle, {0, 0, 10, 10});
        b.Raw(kRectangle, std::string(16, '\0'), size);
        b.Rec(kRectangle, {0, 0, 10, 10});
        return b.File();
    };
    const Row rows[] = {
        {"byte count past the end: the records there are", shapes.File(1 << 30), 1},
        {"record size 0 ends the list", withSize(0), 1},
        {"record size 2 ends the list", withSize(2), 1},
        {"record size not a multiple of 4 ends the list", withSize(26), 1},
        {"record size past the end ends the list", withSize(1 << 20), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        img::EmfFile emf;
        ASSERT_EQ(emf.Parse(EmfSpan(row.file)), img::DecodeResult::Ok);
        EXPECT_EQ(emf.Records().size(), row.records);
    }
    img::EmfFile emf;
    EXPECT_EQ(emf.Parse(EmfSpan(good.substr(0, 60))), img::DecodeResult::Truncated);
    EXPECT_EQ(emf.Parse(EmfSpan(std::string(200, 'x'))), img::DecodeResult::Unsupported);

    // Records whose counts and offsets lie: drawn with nothing read outside the file (the
    // sanitizer build checks), and a file of 100,000 saves then a restore far back.
    EmfBuilder liars;
    liars.Rec(kPolygon16, {0, 0, 0, 0, 1000000, 0});
    liars.Rec(kPolyPolygon16, {0, 0, 0, 0, 0x40000000, 4, 4, 0});
    liars.StretchDib(0, 0, 10, 10, QuarterDib(), 1 << 30);  // bits offset past the record
    liars.Raw(84, std::string(68, '\xFF'));                 // text with its string far away
    for (int i = 0; i < 100000; ++i) liars.Rec(kSaveDc, {});
    liars.Rec(kRestoreDc, {-1000}).Rec(kRestoreDc, {-2000000000}).Rec(kRectangle, {0, 0, 10, 10});
    const std::vector<std::string> calls = EmfCalls(liars.File());
    ASSERT_EQ(calls.size(), 1u) << EmfJoined(calls);
    EXPECT_EQ(calls[0].rfind("Polygon 4: 0,0 10,0 10,10 0,10", 0), 0u);
}

// A scene over a background that covers the frame: shapes, a line, a picture. Outlines are one
// unit wide (emf2svg-conv draws every CREATEPEN width as one), the picture keeps its aspect (the
// SVG image element would keep it) and the bounds are as wide as the frame (emf2svg-conv scales
// by the bounds' width, we by the frame).
std::string EmfScene() {
    EmfBuilder b;
    b.bounds[2] = b.bounds[3] = 96;
    b.Rec(kSelectObject, {0x80000008});  // null pen
    b.Rec(kCreateBrush, {1, 0, EmfRgb(255, 255, 200), 0}).Rec(kSelectObject, {1});
    b.Rec(kRectangle, {0, 0, 96, 96});
    b.Rec(kCreateBrush, {2, 0, EmfRgb(220, 0, 0), 0}).Rec(kSelectObject, {2});
    b.Rec(kCreatePen, {3, 0, 1, 0, EmfRgb(0, 0, 255)}).Rec(kSelectObject, {3});
    b.Rec(kRectangle, {8, 8, 40, 44});
    b.Rec(kCreateBrush, {4, 0, EmfRgb(0, 160, 0), 0}).Rec(kSelectObject, {4});
    b.Rec(kEllipse, {50, 6, 90, 40});
    b.Rec(kSelectObject, {0x80000004});  // black brush
    b.Rec(kPolygon16, {0, 0, 0, 0, 3, 10 | (90 << 16), 40 | (60 << 16), 40 | (90 << 16)});
    b.Rec(kMoveTo, {50, 90}).Rec(kLineTo, {90, 50});
    b.StretchDib(60, 60, 30, 30, QuarterDib(16));
    return b.File();
}

// The file drawn at size x size on white: its pixels as RGB bytes.
std::string EmfPixels(const std::string& file, int size = 96) {
    img::EmfFile emf;
    EXPECT_EQ(emf.Parse(EmfSpan(file)), img::DecodeResult::Ok);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    {
        img::CairoGdiCanvas canvas(cr);
        img::PlayEmf(canvas, emf, 0, 0, size, size);
    }
    cairo_destroy(cr);
    std::string rgb = SurfaceRgb(s);
    cairo_surface_destroy(s);
    return rgb;
}

TEST(EmfPlayerTest, SceneDrawsAsEmf2svgDraws) {
    if (!HaveTool("/usr/bin/emf2svg-conv") || !HaveTool("/usr/bin/rsvg-convert") || !HaveTool("/usr/bin/convert"))
        ORV_SKIP_MISSING() << "needs emf2svg, librsvg2-bin and ImageMagick";
    ScratchDir dir;
    const auto emfPath = dir / "scene.emf", svg = dir / "scene.svg", png = dir / "scene.png";
    WriteFile(emfPath, EmfScene());
    ASSERT_TRUE(orv::test::Run(
        {"/usr/bin/emf2svg-conv", "-i", emfPath.string(), "-o", svg.string(), "-w", "192", "-h", "192"}));
    ASSERT_TRUE(orv::test::Run({"/usr/bin/rsvg-convert", "-w", "192", "-h", "192", "-o", png.string(), svg.string()}));
    auto out =
        orv::test::Run({"/usr/bin/convert", png.string(), "-background", "white", "-flatten", "-depth", "8", "ppm:-"});
    ASSERT_TRUE(out);
    auto pam = ParsePam(*out);
    ASSERT_TRUE(pam);
    const std::string theirs(pam->samples.begin(), pam->samples.end());

    const std::string ours = EmfPixels(EmfScene(), 192);
    // Outlines land a pixel apart and are smoothed differently; fills, colours and the
    // picture agree: at most 4% of the pixels differ.
    EXPECT_LT(Differing(ours, theirs), 0.04);
}

// CREATEMONOBRUSH's parameters for object 1: an 8 x 8 checker of one bit a pixel whose own
// colour table is black and white.
std::string EmfMonoChecker() {
    orv::ByteWriter w;
    for (uint32_t v : {1u, 0u, 32u, 48u, 80u, 32u}) w.U32LE(v);
    for (uint32_t v : {40u, 8u, 8u}) w.U32LE(v);
    w.U16LE(1), w.U16LE(1);
    for (int i = 0; i < 6; ++i) w.U32LE(0);
    w.U32LE(0x000000), w.U32LE(0xFFFFFF);
    for (int y = 0; y < 8; ++y) w.U32LE(y % 2 ? 0x55 : 0xAA);
    auto b = w.Take();
    return std::string(b.begin(), b.end());
}

// Hatched brushes fill their gaps with the background colour in the opaque background mode
// (GDI's default) and leave them alone in the transparent one; a monochrome pattern brush draws
// its 0 bits in the text colour and its 1 bits in the background colour of the moment it fills,
// not its own colour table's black and white.
TEST(EmfPlayerTest, HatchBackgroundsAndMonochromeBrushesTakeTheDcColours) {
    enum : uint32_t { kSetBkColor = 25, kCreateMonoBrush = 93 };
    const auto hatch = [](int bkMode) {
        return [bkMode](EmfBuilder& b) {
            b.Rec(kCreatePen, {2, 5, 0, 0, 0}).Rec(kSelectObject, {2});  // null pen
            b.Rec(kSetBkColor, {EmfRgb(0, 255, 0)});
            if (bkMode) b.Rec(kSetBkMode, {bkMode});
            b.Rec(kCreateBrush, {1, 2, EmfRgb(255, 0, 0), 0}).Rec(kSelectObject, {1});  // horizontal hatch
            b.Rec(kRectangle, {0, 0, 96, 96});
        };
    };
    const auto mono = [](EmfBuilder& b) {
        b.Rec(kCreatePen, {2, 5, 0, 0, 0}).Rec(kSelectObject, {2});
        b.Raw(kCreateMonoBrush, EmfMonoChecker()).Rec(kSelectObject, {1});
        // Colours set after the brush was selected still count; the right half is filled after
        // they change again.
        b.Rec(kSetTextColor, {EmfRgb(255, 0, 0)}).Rec(kSetBkColor, {EmfRgb(0, 0, 255)});
        b.Rec(kRectangle, {0, 0, 48, 96});
        b.Rec(kSetTextColor, {EmfRgb(0, 255, 0)}).Rec(kSetBkColor, {EmfRgb(255, 255, 0)});
        b.Rec(kRectangle, {48, 0, 96, 96});
    };
    struct Row {
        const char* name;
        std::function<void(EmfBuilder&)> build;
        // Share of the left and right halves' pixels of each colour (0xRRGGBB), within 3%.
        std::vector<std::pair<uint32_t, double>> left, right;
    };
    const Row rows[] = {
        {"opaque (the default): gaps green",
         hatch(0),
         {{0xFF0000, 1 / 8.0}, {0x00FF00, 7 / 8.0}},
         {{0xFF0000, 1 / 8.0}, {0x00FF00, 7 / 8.0}}},
        {"opaque set", hatch(2), {{0x00FF00, 7 / 8.0}}, {{0x00FF00, 7 / 8.0}}},
        {"transparent: gaps white",
         hatch(1),
         {{0xFF0000, 1 / 8.0}, {0xFFFFFF, 7 / 8.0}},
         {{0xFF0000, 1 / 8.0}, {0xFFFFFF, 7 / 8.0}}},
        {"monochrome brush", mono, {{0xFF0000, 0.5}, {0x0000FF, 0.5}}, {{0x00FF00, 0.5}, {0xFFFF00, 0.5}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EmfBuilder b;
        row.build(b);
        const std::string rgb = EmfPixels(b.File());
        ASSERT_EQ(rgb.size(), 96u * 96 * 3);
        for (int half = 0; half < 2; ++half)
            for (const auto& [colour, share] : half ? row.right : row.left) {
                int n = 0;
                for (int y = 0; y < 96; ++y)
                    for (int x = half * 48; x < half * 48 + 48; ++x) {
                        const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + (size_t(y) * 96 + x) * 3;
                        n += ((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]) == colour;
                    }
                EXPECT_NEAR(n / (48.0 * 96), share, 0.03) << std::hex << colour << (half ? " right" : " left");
            }
    }
}

// The pixel at x, y (from the top) of a loaded picture as 0xRRGGBB.
uint32_t EmfPixelAt(img::CDibImage& image, int x, int y) {
    uint32_t v = 0;
    img::PackedDib dib = image.GetDibHandle().Clone();
    img::GetDibPixelValue(x, y, v, dib.Data());
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

TEST(MetafilePictureTest, OpenAtTheirOwnSize) {
    ScratchDir dir;
    // A red rectangle over the placeable box (100, 100, 500, 400) at 96 units an inch: the
    // picture is the box's size, and the rectangle covers it (the box's width and height are
    // the window's extent, not the sums of the absolute values, which would draw it small).
    WmfBuilder wmf;
    wmf.Rec(0x02FC, {0, 0x00FF, 0, 0});  // red brush
    wmf.Rec(0x012D, {0});
    wmf.Rec(0x041B, {400, 500, 100, 100});
    WriteFile(dir / "box.wmf", wmf.Placeable(100, 100, 500, 400, 96));
    // The same drawing at 1440 units an inch: 400 x 300 units are 26.7 x 20 pixels.
    WriteFile(dir / "twips.wmf", wmf.Placeable(100, 100, 500, 400, 1440));
    EmfBuilder emf;
    EmfRedBrush(emf);
    emf.Rec(kRectangle, {0, 0, 96, 96});
    emf.frame[2] = 2540 * 2;  // 192 x 96 pixels
    emf.bounds[2] = 191;
    WriteFile(dir / "wide.emf", emf.File());
    WriteFile(dir / "emf-named.wmf", emf.File());
    WmfBuilder broken;
    broken.type = 7;  // neither memory nor disk
    WriteFile(dir / "broken.wmf", broken.Metafile());

    struct Row {
        const char* name;
        const char* file;
        uint16_t code;
        int width, height;  // 0: not opened
        uint32_t centre;
    };
    const Row rows[] = {
        {"placeable box at 96 units an inch (mended extent)", "box.wmf", 21, 400, 300, 0xFF0000},
        {"placeable box at 1440 units an inch", "twips.wmf", 21, 26, 20, 0xFF0000},
        {"enhanced frame at 96 dots an inch", "wide.emf", 22, 192, 96, 0xFF0000},
        {"an enhanced metafile named .wmf", "emf-named.wmf", 21, 192, 96, 0xFF0000},
        {"a header of another type is not shown", "broken.wmf", 21, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        img::CDibImage image;
        const bool loaded = image.LoadFile(dir / row.file, row.code, true);
        ASSERT_EQ(loaded, row.width != 0);
        if (!loaded) continue;
        EXPECT_EQ(image.GetWidth(), row.width);
        EXPECT_EQ(image.GetHeight(), row.height);
        EXPECT_EQ(EmfPixelAt(image, row.width / 4, row.height / 2), row.centre);
        if (row.width == 192) EXPECT_EQ(EmfPixelAt(image, 150, 48), 0xFFFFFFu);  // right of the 96-wide rectangle
    }
}

TEST(MetafilePictureTest, CutFilesAreDamagedOtherKindsUnsupported) {
    ScratchDir dir;
    WmfBuilder wmf;
    wmf.Rec(0x02FC, {0, 0x00FF, 0, 0});
    wmf.Rec(0x012D, {0});
    wmf.Rec(0x041B, {400, 500, 100, 100});
    const std::string placeable = wmf.Placeable(100, 100, 500, 400, 96), plain = wmf.Metafile();
    EmfBuilder emf;
    EmfRedBrush(emf);
    emf.Rec(kRectangle, {0, 0, 96, 96});
    const std::string enhanced = emf.File();
    struct Row {
        const char* name;
        const char* file;
        std::string bytes;
        uint16_t code;
        img::DecodeResult result;
    };
    const Row rows[] = {
        {"a placeable metafile cut in its records", "cut.wmf", placeable.substr(0, placeable.size() - 10), 21,
         img::DecodeResult::Damaged},
        {"a plain metafile cut in its records", "plain.wmf", plain.substr(0, plain.size() - 10), 21,
         img::DecodeResult::Damaged},
        {"an enhanced metafile cut in its header", "cut.emf", enhanced.substr(0, 100), 22, img::DecodeResult::Damaged},
        {"text named .wmf", "text.wmf", "not a metafile at all, only words\n", 21, img::DecodeResult::Unsupported},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dir / row.file, row.bytes);
        img::CDibImage image;
        EXPECT_FALSE(image.LoadFile(dir / row.file, row.code, true));
        EXPECT_EQ(image.lastLoadResult, row.result);
    }
}

TEST(MetafilePictureTest, CopiesAndTypedSizesDraw) {
    EmfBuilder emf;
    EmfRedBrush(emf);
    emf.Rec(kRectangle, {0, 0, 96, 96});
    const std::string bytes = emf.File();
    auto drawing = img::DrawingFile::FromBytes({bytes.begin(), bytes.end()}, img::DrawingKind::Emf);
    ASSERT_TRUE(drawing);
    // The picture at a typed size fills it; the SVG and PNG of the clipboard hold the drawing.
    img::PackedDib dib = drawing->Bitmap(50, 30);
    ASSERT_FALSE(dib.IsNull());
    EXPECT_EQ(img::GetDibWidth(dib.Data()), 50);
    uint32_t v = 0;
    img::GetDibPixelValue(25, 15, v, dib.Data());
    EXPECT_EQ(v, 0x0000FFu);  // COLORREF red
    EXPECT_NE(drawing->Svg(100, 100).find("<svg"), std::string::npos);
    EXPECT_EQ(drawing->Png(100, 100).substr(1, 3), "PNG");
    // A size of 0 makes nothing.
    EXPECT_TRUE(drawing->Bitmap(0, 30).IsNull());
    // A kept enhanced metafile now draws through the metafile object too.
    img::CMetaFile meta;
    orv::ByteWriter archive;
    archive.Zeros(22);
    archive.U32LE(uint32_t(bytes.size()));
    archive.Text(bytes);
    const auto stored = archive.Take();
    orv::ByteReader in(stored);
    ASSERT_TRUE(meta.Serialize(in));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 20, 20);
    cairo_t* cr = cairo_create(s);
    meta.Play(cr, {0, 0, 20, 20}, 10);
    cairo_destroy(cr);
    EXPECT_EQ(SurfaceRgb(s).substr(3 * 210, 3), std::string("\xFF\0\0", 3));
    cairo_surface_destroy(s);
}

TEST(GdiCanvasText, LargeTextStandsWhereItsGlyphsWould) {
    // Text whose letters stand taller than glyph images are made is filled as outlines: it
    // covers what cairo's own glyphs of that size cover, whatever its alignment, angle and the
    // scale of the target.
    struct Row {
        const char* name;
        double scale, height, angle;
        img::GdiTextAlign align;
        img::GdiTextBase base;
    };
    const Row rows[] = {
        {"300 pixels, top left", 1, 300, 0, img::GdiTextAlign::Left, img::GdiTextBase::Top},
        {"centred on the baseline", 1, 300, 0, img::GdiTextAlign::Center, img::GdiTextBase::Baseline},
        {"right at the bottom, turned 30 degrees", 1, 280, 30, img::GdiTextAlign::Right, img::GdiTextBase::Bottom},
        {"75 units on a target 4 times finer", 4, 75, 0, img::GdiTextAlign::Left, img::GdiTextBase::Top},
    };
    const int side = 640;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto draw = [&](bool ours) {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
            cairo_t* cr = cairo_create(s);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            cairo_scale(cr, r.scale, r.scale);
            const double x = side / 2.0 / r.scale, y = side / 2.0 / r.scale;
            if (ours) {
                img::CairoGdiCanvas canvas(cr);
                img::GdiFont font;
                font.height = r.height;
                font.angle = r.angle;
                canvas.SetFont(font);
                canvas.SetTextColor({0, 0, 0});
                canvas.SetTextAlign(r.align);
                canvas.SetTextBase(r.base);
                canvas.Text(x, y, "HxgQ");
            } else {
                // cairo's own glyphs, placed as the canvas places text.
                cairo_select_font_face(cr, "", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
                cairo_set_font_size(cr, r.height);
                cairo_font_extents_t fe;
                cairo_font_extents(cr, &fe);
                cairo_text_extents_t te;
                cairo_text_extents(cr, "HxgQ", &te);
                const double ox = r.align == img::GdiTextAlign::Center  ? -te.x_advance / 2
                                  : r.align == img::GdiTextAlign::Right ? -te.x_advance
                                                                        : 0;
                const double oy = r.base == img::GdiTextBase::Top      ? fe.ascent
                                  : r.base == img::GdiTextBase::Bottom ? -fe.descent
                                                                       : 0;
                cairo_translate(cr, x, y);
                cairo_rotate(cr, -r.angle * M_PI / 180);
                cairo_move_to(cr, ox, oy);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_show_text(cr, "HxgQ");
            }
            cairo_destroy(cr);
            std::string rgb = SurfaceRgb(s);
            cairo_surface_destroy(s);
            return rgb;
        };
        // The box of dark pixels and their count: a letter's advance rounds to whole pixels at
        // each size, so the two may stand a pixel or two apart.
        struct Ink {
            int left = side, top = side, right = -1, bottom = -1;
            size_t count = 0;
        };
        auto inkOf = [&](const std::string& rgb) {
            Ink k;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    if (uint8_t(rgb[(size_t(y) * side + x) * 3]) < 128) {
                        k.left = std::min(k.left, x), k.right = std::max(k.right, x);
                        k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
                        ++k.count;
                    }
            return k;
        };
        const Ink ours = inkOf(draw(true)), theirs = inkOf(draw(false));
        EXPECT_GT(theirs.count, 2000u);
        EXPECT_NEAR(ours.left, theirs.left, 3);
        EXPECT_NEAR(ours.top, theirs.top, 3);
        EXPECT_NEAR(ours.right, theirs.right, 3);
        EXPECT_NEAR(ours.bottom, theirs.bottom, 3);
        EXPECT_NEAR(double(ours.count), double(theirs.count), theirs.count * 0.03);
    }
}

}  // namespace
}  // namespace orv::test
