// The CGM interpreter: element rows on a recording canvas, bad inputs, and drawings made by
// plotutils drawn beside its own PNG output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "DrawingTestSupport.h"
#include "imaging/formats/CgmFile.h"
#include "imaging/formats/DrawingFile.h"

namespace {

using orv::test::CgmBuilder;
using orv::test::RecordingCanvas;
using W = CgmBuilder;

// A metafile of VDC EXTENT (0, 0)-(100, 100), direct colour, visible black edges, played into a
// 100 by 100 area: device x = VDC x, device y = 100 - VDC y.
CgmBuilder Square() {
    CgmBuilder b;
    // The length argument 3 is needed: built from the bare literal, the string would stop at its
    // first NUL and hold nothing instead of three zero colour bytes.
    b.Begin().El(2, 2, {1}).El(2, 6, {0, 0, 100, 100}).El(5, 30, {1}).El(5, 29, std::string("\0\0\0", 3));
    // No END METAFILE is added here, so a test can append elements and choose whether the metafile
    // ends properly. Whoever wants a complete drawing must call End().
    return b;
}

// What one run leaves behind: RenderCgm's result, the calls it made on the canvas, and the area as
// it stands after the call.
struct Played {
    bool complete;
    RecordingCanvas canvas;
    img::DrawArea area;
};
Played Play(const CgmBuilder& b, img::DrawArea area = {0, 0, 100, 100}) {
    Played p{};
    p.area = area;
    // RenderCgm can change the area it is given: AreaFitsTheExtent passes 400 x 300 and reads the
    // fitted rectangle back from p.area. That is why the member is passed and not the parameter.
    p.complete = img::RenderCgm(p.canvas, b.Span(), p.area);
    return p;
}

TEST(CgmElements, NamedRows) {
    // One drawing per row: body appends its elements to Square(), and expected lists the drawing
    // calls in the notation of RecordingCanvas.
    struct Row {
        const char* name;
        std::function<void(CgmBuilder&)> body;
        std::vector<std::string> expected;  // the calls, in order
    };
    const std::vector<Row> rows = {
        {"the top of the extent is the top of the area",
         [](CgmBuilder& b) {
             // VDC y grows upwards and device y downwards: (0, 100) lands on 0,0 and (50, 0) on
             // 50,100.
             b.El(4, 1, {0, 100, 50, 0});
         },
         {"Polyline 2: 0,0 50,100 pen=0:255,255,255"}},
        {"LINE TYPE 0 and 1 are solid, 3 is dot",
         [](CgmBuilder& b) {
             b.El(5, 2, {0}).El(4, 1, {0, 0, 1, 1}).El(5, 2, {1}).El(4, 1, {0, 0, 1, 1});
             // Type 9 is expected to record the same pen=2 that type 3 gave just before it, so an
             // unknown type must not fall back to solid.
             b.El(5, 2, {3}).El(4, 1, {0, 0, 1, 1}).El(5, 2, {9}).El(4, 1, {0, 0, 1, 1});
         },
         {"Polyline 2: 0,100 1,99 pen=0:255,255,255", "Polyline 2: 0,100 1,99 pen=0:255,255,255",
          "Polyline 2: 0,100 1,99 pen=2:255,255,255", "Polyline 2: 0,100 1,99 pen=2:255,255,255"}},
        {"HATCH INDEX 1 is the horizontal hatch",
         [](CgmBuilder& b) {
             // Interior style 3 selects the hatch, so the index set next takes effect as hatch0.
             // The outline is black because closed figures take the edge colour, not the white
             // line colour.
             b.El(5, 22, {3}).El(5, 24, {1}).El(4, 11, {10, 10, 20, 20});
         },
         {"Rectangle 10,90-20,80 pen=0:0,0,0 brush=hatch0:255,255,255"}},
        {"odd parameter length is padded and the next element found",
         [](CgmBuilder& b) {
             // One length byte and four letters make five bytes. If the reader didn't skip the pad
             // byte, it would take the next element's header one byte too early and the line would
             // be lost.
             b.El(1, 13, std::string("\x04Sans", 5)).El(4, 1, {1, 1, 2, 2});
         },
         {"Polyline 2: 1,99 2,98 pen=0:255,255,255"}},
        {"POLYGON in partitions of 3 and 2 points is one polygon",
         [](CgmBuilder& b) {
             // The partitions hold 12 and 8 bytes, five points in all. They must be joined before
             // drawing; played separately they would give a triangle and a stray line.
             b.Long(4, 7, {W::Words({0, 0, 10, 0, 10, 10}), W::Words({5, 15, 0, 10})});
         },
         {"Polygon 5: 0,100 10,100 10,90 5,85 0,90 pen=0:0,0,0 brush=solid:255,255,255"}},
        {"POLYGON of two points is a line with visible edges",
         [](CgmBuilder& b) {
             // Two polygons go in but one call is expected: the first becomes a line in the edge
             // pen, the second has its edges switched off and leaves nothing to draw.
             b.El(4, 7, {0, 0, 10, 10}).El(5, 30, {0}).El(4, 7, {0, 0, 10, 10});
         },
         {"Polyline 2: 0,100 10,90 pen=0:0,0,0"}},
        {"colour precision 16: the word 0x00C8 is 200 (whole value through the extent)",
         [](CgmBuilder& b) {
             b.El(1, 7, {16}).El(5, 4, {0xC8, 0, 0xFF}).El(4, 1, {0, 0, 1, 1});
         },
         {"Polyline 2: 0,100 1,99 pen=0:200,0,255"}},
        {"colour precision 16 over an extent of 0-65535 (mended: the high part counts)",
         [](CgmBuilder& b) {
             b.El(1, 7, {16}).El(1, 10, {0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF});
             // Components scale by 255 / 65535 and are cut, not rounded: 0x8000 gives 127.5 and so
             // 127, 0x00FF gives 0.99 and so 0.
             b.El(5, 4, {0xFFFF, 0x8000, 0x00FF}).El(4, 1, {0, 0, 1, 1});
         },
         {"Polyline 2: 0,100 1,99 pen=0:255,127,0"}},
        {"LINE COLOUR index 70 beyond a table of 64 leaves the colour",
         [](CgmBuilder& b) {
             // Colour selection mode 0 makes LINE COLOUR a one-byte index. 0x46 is 70, so the line
             // keeps its white; index 0 on the next line is in range and gives black.
             b.El(2, 2, {0}).El(5, 4, std::string("\x46", 1)).El(4, 1, {0, 0, 1, 1});
             b.El(5, 4, std::string("\x00", 1)).El(4, 1, {0, 0, 1, 1});
         },
         {"Polyline 2: 0,100 1,99 pen=0:255,255,255", "Polyline 2: 0,100 1,99 pen=0:0,0,0"}},
        {"COLOUR TABLE from 0 before any background paints it",
         [](CgmBuilder& b) { b.El(5, 34, std::string("\x00\x10\x20\x30\x40\x50\x60", 7)); },
         {"FillBox 0,0 100x100 16,32,48"}},
        {"COLOUR TABLE from 5 paints nothing; index 5 then gives its colour",
         [](CgmBuilder& b) {
             // The first byte is the start index 5 and the next three are one entry, 16,32,48. The
             // table is loaded while colours are still direct and must be there after the switch
             // to indexed ones.
             b.El(5, 34, std::string("\x05\x10\x20\x30", 4)).El(2, 2, {0});
             b.El(5, 4, std::string("\x05", 1)).El(4, 1, {0, 0, 1, 1});
         },
         {"Polyline 2: 0,100 1,99 pen=0:16,32,48"}},
        {"BACKGROUND COLOUR paints once",
         [](CgmBuilder& b) { b.El(2, 7, std::string("\x01\x02\x03", 3)).El(2, 7, std::string("\x04\x05\x06", 3)); },
         {"FillBox 0,0 100x100 1,2,3"}},
        {"FONT LIST of two names and TEXT FONT INDEX 2 give the second face whole",
         [](CgmBuilder& b) {
             // 0x19 is 25, the exact length of the second name with its spaces and final X. A name
             // cut short or split at a space would show in the recorded face.
             b.El(1, 13, std::string("\x04Sans\x19") + "Liberation Serif Italic X");
             // TEXT carries its point, a final flag of 1 and then a string with its own length
             // byte, so "\x02Hi" is three bytes.
             b.El(5, 10, {2}).El(5, 15, {10}).El(4, 4, W::Words({10, 50, 1}) + std::string("\x02Hi", 3));
         },
         {"Text 10,50 'Hi' face=Liberation Serif Italic X h=10 colour=255,255,255"}},
        {"TEXT FONT INDEX beyond the list changes nothing; no CHARACTER HEIGHT: the extent / 100",
         [](CgmBuilder& b) {
             // The recorded face stays Sans although the list names Mono, so loading a list must
             // not change the face by itself. The height is 100 / 100 = 1.
             b.El(1, 13, std::string("\x04Mono", 5)).El(5, 10, {99});
             // The literal is split because A is a hexadecimal digit: "\x01A" would be the single
             // byte 0x1A, not a length of 1 followed by the letter.
             b.El(4, 4,
                  W::Words({0, 0, 1}) + std::string("\x01"
                                                    "A",
                                                    2));
         },
         {"Text 0,100 'A' face=Sans h=1 colour=255,255,255"}},
        {"CHARACTER HEIGHT 0 falls back to the extent's height",
         [](CgmBuilder& b) {
             b.El(5, 15, {0})
                 .El(4, 4,
                     W::Words({0, 0, 1}) + std::string("\x01"
                                                       "A",
                                                       2));
         },
         {"Text 0,100 'A' face=Sans h=1 colour=255,255,255"}},
        {"CIRCLE, arcs and ELLIPSE",
         [](CgmBuilder& b) {
             b.El(4, 12, {50, 50, 10});
             // The vectors (10, 0) and (0, 10) run from the centre (50, 50), so the arc goes from
             // 60,50 to 50,40 on the device. This open arc is drawn in the white line pen, the
             // closed ones below in the black edge pen.
             b.El(4, 15, {50, 50, 10, 0, 0, 10, 10});
             // The last parameter picks the closure: 0 closes through the centre and is recorded
             // as Pie, 1 on the next line closes straight across and is recorded as Chord.
             b.El(4, 16, {50, 50, 10, 0, 0, 10, 10, 0});
             b.El(4, 16, {50, 50, 10, 0, 0, 10, 10, 1});
             // After the centre come the ends of two half-axes: (50, 70) lies 20 above it and (60,
             // 50) lies 10 to the right, so the box is 20 wide and 40 high.
             b.El(4, 17, {50, 50, 50, 70, 60, 50});
             b.El(4, 19, {50, 50, 60, 50, 50, 70, 10, 0, 0, 20, 1});
         },
         {"Ellipse 40,60-60,40 pen=0:0,0,0 brush=solid:255,255,255",
          "Arc 40,40-60,60 60,50 50,40 pen=0:255,255,255 brush=solid:255,255,255",
          "Pie 40,40-60,60 60,50 50,40 pen=0:0,0,0 brush=solid:255,255,255",
          "Chord 40,40-60,60 60,50 50,40 pen=0:0,0,0 brush=solid:255,255,255",
          "Ellipse 40,70-60,30 pen=0:0,0,0 brush=solid:255,255,255",
          "Chord 40,30-60,70 60,50 50,30 pen=0:0,0,0 brush=solid:255,255,255"}},
        {"INTERIOR STYLE hollow and EDGE VISIBILITY off draw with null brush and pen",
         [](CgmBuilder& b) {
             // The rectangle is still expected as a call, with pen style 5 and a null brush; it
             // isn't dropped for being invisible.
             b.El(5, 22, {0}).El(5, 30, {0}).El(4, 11, {0, 0, 10, 10});
         },
         {"Rectangle 0,100-10,90 pen=5:0,0,0 brush=null"}},
        {"POLYMARKER of absolute size 10: plus, circle and cross at each point in the marker colour",
         [](CgmBuilder& b) {
             // Mode 0 makes the marker size absolute. Size 10 reaches 5 to each side, so a marker
             // at device 20,80 spans 15 to 25 across and 75 to 85 down.
             b.El(2, 4, {0}).El(5, 7, {10}).El(5, 8, std::string("\0\xFF\0", 3));
             // Two points with two strokes each give four polylines, finished point by point.
             b.El(5, 6, {2}).El(4, 3, {20, 20, 60, 40});
             b.El(5, 6, {4}).El(4, 3, {20, 20});
             b.El(5, 6, {5}).El(4, 3, {20, 20});
         },
         {"Polyline 2: 15,80 25,80 pen=0:0,255,0", "Polyline 2: 20,75 20,85 pen=0:0,255,0",
          "Polyline 2: 55,60 65,60 pen=0:0,255,0", "Polyline 2: 60,55 60,65 pen=0:0,255,0",
          "Ellipse 15,75-25,85 pen=0:0,255,0 brush=null", "Polyline 2: 15,75 25,85 pen=0:0,255,0",
          "Polyline 2: 15,85 25,75 pen=0:0,255,0"}},
        {"POLYMARKER dot is a filled dot whatever the size; type 9 draws the asterisk",
         [](CgmBuilder& b) {
             // Size 40 must not show: the dot reaches 1.5 to each side of 50,50, whatever MARKER
             // SIZE says.
             b.El(2, 4, {0}).El(5, 7, {40}).El(5, 6, {1}).El(4, 3, {50, 50});
             // Size 4 gives arms of 2. The diagonals have the same length, so they end 2 x 0.7071
             // = 1.4142 from the centre, at 48.5858 and 51.4142.
             b.El(5, 7, {4}).El(5, 6, {9}).El(4, 3, {50, 50});
         },
         {"Ellipse 48.5,48.5-51.5,51.5 pen=0:255,255,255 brush=solid:255,255,255",
          "Polyline 2: 48,50 52,50 pen=0:255,255,255", "Polyline 2: 50,48 50,52 pen=0:255,255,255",
          "Polyline 2: 48.5858,48.5858 51.4142,51.4142 pen=0:255,255,255",
          "Polyline 2: 48.5858,51.4142 51.4142,48.5858 pen=0:255,255,255"}},
        {"POLYMARKER scaled: MARKER SIZE 4.0 (16.16) is four hundredths of the extent",
         [](CgmBuilder& b) {
             // The two words are the whole part 4 and the fraction 0. 4 x 100 / 100 = 4 units
             // across, hence 48 to 52. No mode element is sent, so scaled sizes are the default.
             b.El(5, 7, {4, 0}).El(5, 6, {2}).El(4, 3, {50, 50});
         },
         {"Polyline 2: 48,50 52,50 pen=0:255,255,255", "Polyline 2: 50,48 50,52 pen=0:255,255,255"}},
        {"RESTRICTED TEXT is drawn in its box (an addition)",
         [](CgmBuilder& b) {
             // Alignment 1, 5 is left and bottom; the four zero words after it are the two
             // continuous alignment values, 32 bits each.
             b.El(5, 15, {20}).El(5, 18, W::Words({1, 5, 0, 0, 0, 0}));
             // The box is 100 wide and 10 high at (10, 20). The height of 20 asked for is cut to
             // the box's 10, and with bottom alignment the text is placed at 80 - 10 = 70.
             b.El(4, 5, W::Words({100, 10, 10, 20, 1}) + std::string("\x02Hi", 3));
         },
         {"Text 10,70 'Hi' face=Sans h=10 colour=255,255,255"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CgmBuilder b = Square();
        row.body(b);
        b.End();
        Played p = Play(b);
        EXPECT_TRUE(p.complete);
        std::vector<std::string> drawn;
        // Calls are matched by the start of their text, and those of other kinds are not compared.
        // FillBox is among the kinds kept, so a row that expects no background painting fails if
        // one happens.
        for (const std::string& c : p.canvas.calls)
            if (c.rfind("Polyline", 0) == 0 || c.rfind("Polygon", 0) == 0 || c.rfind("Rect", 0) == 0 ||
                c.rfind("Ellipse", 0) == 0 || c.rfind("Arc", 0) == 0 || c.rfind("Pie", 0) == 0 ||
                c.rfind("Chord", 0) == 0 || c.rfind("Text", 0) == 0 || c.rfind("FillBox", 0) == 0)
                drawn.push_back(c);
        EXPECT_EQ(drawn, row.expected);
    }
}

// Continuous curves share end points: 4 points for the first and 3 for each further one, so 7
// points make two. Discontinuous ones take 4 points each, so 8 make two and 7 make one, with three
// points left over and ignored.
TEST(CgmElements, PolybezierCurvesByIndicator) {
    struct Row {
        const char* name;
        int indicator, points;
        size_t curves;
    } rows[] = {
        {"continuous, 7 points", 2, 7, 2}, {"discontinuous, 8 points", 1, 8, 2}, {"discontinuous, 7 points", 1, 7, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string params = W::Words({row.indicator});
        // The y values alternate between 0 and 50, so the curves really bend and don't collapse
        // into a straight line.
        for (int i = 0; i < row.points; ++i) params += W::Words({i * 10, i % 2 ? 50 : 0});
        CgmBuilder b = Square();
        b.El(4, 26, params).End();
        Played p = Play(b);
        // Every curve is eight control polygons of four points.
        EXPECT_EQ(p.canvas.With("Polyline 4:").size(), row.curves * 8);
    }
}

// A fitted picture keeps the extent's proportions and is centred: a square in 400 x 300 becomes
// 300 x 300 at x = (400 - 300) / 2 = 50. The extent from -100 to 100 by 0 to 100 is 2 : 1, so it
// becomes 400 x 200 at y = 50.
TEST(CgmMapping, AreaFitsTheExtent) {
    struct Row {
        const char* name;
        bool isotropic;
        std::vector<int> extent;  // empty: none
        img::DrawArea area;
    } rows[] = {
        {"forced isotropy shrinks 400x300 to 300x300", true, {0, 0, 32767, 32767}, {50, 0, 300, 300}},
        {"DEVICE VIEWPORT MAPPING 0 keeps 400x300", false, {0, 0, 32767, 32767}, {0, 0, 400, 300}},
        {"no VDC EXTENT: the default square", true, {}, {50, 0, 300, 300}},
        {"an extent not anchored at 0 is x2 - x1 wide (mended)", true, {-100, 0, 100, 100}, {0, 50, 400, 200}},
        {"an empty extent is left out", true, {5, 5, 5, 90}, {50, 0, 300, 300}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CgmBuilder b;
        b.Begin();
        if (!row.isotropic) b.El(2, 10, {0});
        if (!row.extent.empty()) b.El(2, 6, {row.extent[0], row.extent[1], row.extent[2], row.extent[3]});
        b.El(4, 1, {0, 0, 1, 1}).End();
        Played p = Play(b, {0, 0, 400, 300});
        EXPECT_EQ(p.area, row.area);
    }
    // An inverted extent keeps its flip: x grows to the left.
    CgmBuilder b;
    // The first corner (100, 0) belongs at the bottom left and the second (0, 100) at the top
    // right. VDC (0, 0) therefore lands on 100,100 and (100, 100) on 0,0.
    b.Begin().El(2, 6, {100, 0, 0, 100}).El(4, 1, {0, 0, 100, 100}).End();
    Played p = Play(b);
    EXPECT_EQ(p.canvas.With("Polyline"), std::vector<std::string>{"Polyline 2: 100,100 0,0 pen=0:255,255,255"});
}

// RenderCgm returns false when it has to stop early, but calls already made on the canvas stay. In
// each row, drawn counts the polylines recorded up to that moment.
TEST(CgmEnds, FailuresKeepWhatWasDrawn) {
    struct Row {
        const char* name;
        std::function<void(CgmBuilder&)> body;
        bool complete;
        size_t drawn;
    };
    const std::vector<Row> rows = {
        {"a class-9 element ends with 0",
         [](CgmBuilder& b) {
             b.El(4, 1, {0, 0, 1, 1}).El(9, 1, {0});
         },
         false, 1},
        {"no END METAFILE",
         [](CgmBuilder& b) {
             b.El(4, 1, {0, 0, 1, 1});
         },
         false, 1},
        {"INTEGER PRECISION 32",
         [](CgmBuilder& b) {
             // Two lines are sent and one is expected: the unsupported precision ends the run
             // before the second.
             b.El(4, 1, {0, 0, 1, 1}).El(1, 4, {32}).El(4, 1, {0, 0, 1, 1});
         },
         false, 1},
        {"a long-form LINE COLOUR",
         [](CgmBuilder& b) {
             // The line after the colour must not appear, because the run ends at the long-form
             // element itself.
             b.Long(5, 4, {"\x01\x02\x03"}).El(4, 1, {0, 0, 1, 1});
         },
         false, 0},
        {"colour precision 12 at a direct colour",
         [](CgmBuilder& b) {
             b.El(1, 7, {12}).El(5, 4, {1, 2, 3});
         },
         false, 0},
        {"a partition past the end",
         [](CgmBuilder& b) {
             b.El(4, 1, {0, 0, 1, 1});
             // The header is written by hand because its length has to be untrue. Length 31
             // announces the long form, and 0x0100 promises a last partition of 256 bytes where
             // only two words, 4 bytes, follow.
             b.bytes += W::Words({(4 << 12) | (1 << 5) | 31, 0x0100, 1, 2});
         },
         false, 1},
        {"parameters past the end",
         [](CgmBuilder& b) {
             b.El(4, 1, {0, 0, 1, 1});
             // The same mismatch in the short form: the header gives 30 bytes of parameters and 4
             // are there.
             b.bytes += W::Words({(4 << 12) | (1 << 5) | 30, 1, 2});
         },
         false, 1},
        {"10,000 partitions of 0 bytes",
         [](CgmBuilder& b) {
             // Each partition is a length word with no data behind it. The reader has to walk
             // through all 10,000 and still find the line that follows.
             b.Long(1, 2, std::vector<std::string>(10000)).El(4, 1, {0, 0, 1, 1}).End();
         },
         true, 1},
        {"MAXIMUM COLOUR INDEX 65535 and a COLOUR TABLE past 256",
         [](CgmBuilder& b) {
             b.El(1, 8, {16}).El(1, 9, {0xFFFF});
             // With 16-bit indices the start index is a whole word. Twenty entries from 250 would
             // run to 269, so just the first six, 250 to 255, have a place in a table of 256.
             b.Long(5, 34, {W::Words({250}) + std::string(3 * 20, '\x07')});
             // Index 255 is the last one below the limit, and using it checks that the drawing
             // goes on normally after the overlong table.
             b.El(2, 2, {0}).El(5, 4, {255}).El(4, 1, {0, 0, 1, 1}).End();
         },
         true, 1},
        {"FONT LIST of one byte, TEXT FONT INDEX 99",
         [](CgmBuilder& b) { b.El(1, 13, std::string("\x09", 1)).El(5, 10, {99}).End(); }, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // End() is not called for the rows, unlike in NamedRows, since a missing END METAFILE is
        // one of the cases. Rows that expect true add it themselves.
        CgmBuilder b = Square();
        row.body(b);
        Played p = Play(b);
        EXPECT_EQ(p.complete, row.complete);
        EXPECT_EQ(p.canvas.With("Polyline").size(), row.drawn);
    }
    // Not a metafile at all.
    CgmBuilder b;
    // Without Begin() the first element is a polyline. The end is present, so the refusal comes
    // from the start of the data.
    b.El(4, 1, {0, 0, 1, 1}).End();
    Played p = Play(b);
    EXPECT_FALSE(p.complete);
    // The whole list is checked, not just the drawing calls: the canvas must not be touched before
    // the data is known to be a metafile.
    EXPECT_TRUE(p.canvas.calls.empty());
}

TEST(CgmEnds, PolygonOfSixtyThousandPoints) {
    std::string pts;
    // A point is two 16-bit words, so the list takes 240,000 bytes. The remainders keep each point
    // inside the extent of 100.
    for (int i = 0; i < 60000; ++i) pts += W::Words({i % 100, (i * 7) % 100});
    std::vector<std::string> parts;
    // 32,000 fits the 15-bit partition length, whose limit is 32,767, and is a multiple of 4, so
    // no point is cut in two. The result is seven full partitions and one of 16,000 bytes.
    for (size_t at = 0; at < pts.size(); at += 32000) parts.push_back(pts.substr(at, 32000));
    CgmBuilder b = Square();
    b.Long(4, 7, parts).End();
    Played p = Play(b);
    EXPECT_TRUE(p.complete);
    ASSERT_EQ(p.canvas.With("Polygon 60000:").size(), 1u);
}

// ---- drawings made by plotutils ----

std::filesystem::path TempDir() {
    // The process id keeps test processes that run at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orv-cgm-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                      std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// The commands rely on the shell for their redirections. True means that the command ran and
// exited with 0.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Dark pixels of a 24-bit image surface (or a PNG file).
struct Ink {
    int w = 0, h = 0;
    // One byte a pixel, 0 or 1, row after row without padding: pixel (x, y) is at y * w + x.
    std::vector<uint8_t> dark;
    // Positions outside the picture count as blank, so CoveredBy can search around a pixel at the
    // border without checks of its own.
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && dark[size_t(y) * w + x]; }
    static Ink Of(cairo_surface_t* s) {
        Ink ink;
        // Cairo may still hold pending drawing; it has to be flushed before the pixels are read
        // directly.
        cairo_surface_flush(s);
        ink.w = cairo_image_surface_get_width(s), ink.h = cairo_image_surface_get_height(s);
        ink.dark.resize(size_t(ink.w) * ink.h);
        for (int y = 0; y < ink.h; ++y) {
            // The stride is in bytes and may exceed the row's width, so it is added before the
            // cast. Reading whole 32-bit pixels makes the shifts below independent of byte order,
            // but needs a surface with 32 bits a pixel.
            const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                                size_t(y) * cairo_image_surface_get_stride(s));
            for (int x = 0; x < ink.w; ++x) {
                const uint32_t v = row[x];
                // Dark means an average channel below 160. A mid grey of 128 sums to 384 and
                // counts, as does pure red with 255; yellow sums to 510, over the limit of 480,
                // and doesn't.
                ink.dark[size_t(y) * ink.w + x] = ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF) < 3 * 160;
            }
        }
        return ink;
    }
    size_t Count() const { return size_t(std::count(dark.begin(), dark.end(), 1)); }
    // The share of this ink that has ink of the other within `reach` pixels.
    double CoveredBy(const Ink& other, int reach) const {
        size_t hit = 0, all = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!At(x, y)) continue;
                ++all;
                bool found = false;
                // The search covers a square of 2 * reach + 1 pixels a side, 7 x 7 for a reach of
                // 3, and stops at the first hit.
                for (int dy = -reach; dy <= reach && !found; ++dy)
                    for (int dx = -reach; dx <= reach && !found; ++dx) found = other.At(x + dx, y + dy);
                hit += found;
            }
        // A picture without ink counts as fully covered, which also avoids dividing by zero. A
        // result of 1 therefore says nothing until the ink is known not to be empty.
        return all ? double(hit) / all : 1;
    }
};

// Needs graph and pic2plot in /usr/bin: without them the test fails, it isn't skipped. Each row
// makes the same drawing as CGM and as PNG, plays the CGM through DrawingFile, and compares the
// dark pixels of both.
TEST(CgmPlotutils, DrawingsLookLikeTheirOwnPng) {
    const auto dir = TempDir();
    {
        // The streams live in a block of their own so that they are flushed and closed before the
        // commands read the files.
        std::ofstream data(dir / "data.txt");
        for (int i = 0; i <= 40; ++i) data << i << " " << (i * i) % 37 << "\n";
        std::ofstream two(dir / "two.txt");
        for (int i = 0; i <= 30; ++i) two << i << " " << i % 7 << "\n";
        // An empty line tells graph that a new data set begins.
        two << "\n";
        for (int i = 0; i <= 30; ++i) two << i << " " << 10 - i % 5 << "\n";
        // Three points of each marker type, a row of them a type.
        for (int type = 1; type <= 5; ++type) {
            std::ofstream marks(dir / ("s" + std::to_string(type) + ".txt"));
            for (int x : {2, 4, 6}) marks << x << " " << type << "\n";
        }
        std::ofstream pic(dir / "p.pic");
        pic << ".PS\nbox \"Start\"; arrow; circle \"Mid\" rad 0.4; arrow; ellipse \"End\"\n"
               "line from 1st box.s down 0.8 then right 2\narc cw\nspline right 1 then up 1 then right 1\n.PE\n";
    }
    const std::string d = dir.string() + "/";
    // The fixed axis ranges hold all the marks, which lie at x 2 to 6 and y 1 to 5, one height for
    // each type.
    std::string marks = "-g 0 -x 0 8 -y 0 6 -m -1";
    for (int type = 1; type <= 5; ++type)
        marks += " -S " + std::to_string(type) + " 0.1 " + d + "s" + std::to_string(type) + ".txt";
    struct Row {
        const char* name;
        std::string cgm, png;  // shell lines writing out.cgm and ref.png
    } rows[] = {
        {"graph: frame, ticks, labels, a polyline and marks",
         "/usr/bin/graph -T cgm -m 1 -S 4 0.05 -X Time -Y Value -L Drawing " + d + "data.txt > " + d + "out.cgm",
         "/usr/bin/graph -T png --bitmap-size 400x400 -m 1 -S 4 0.05 -X Time -Y Value -L Drawing " + d + "data.txt > " +
             d + "ref.png"},
        {"graph: two data sets in colour, filled boxes",
         "/usr/bin/graph -T cgm -C -m 2 -q 0.5 " + d + "two.txt > " + d + "out.cgm",
         "/usr/bin/graph -T png --bitmap-size 400x400 -C -m 2 -q 0.5 " + d + "two.txt > " + d + "ref.png"},
        {"graph: markers of the five types (dot, plus, asterisk, circle, cross) alone",
         "/usr/bin/graph -T cgm " + marks + " > " + d + "out.cgm",
         "/usr/bin/graph -T png --bitmap-size 400x400 " + marks + " > " + d + "ref.png"},
        {"pic2plot: boxes, circles, ellipses, arcs, splines and text",
         "/usr/bin/pic2plot -T cgm " + d + "p.pic > " + d + "out.cgm",
         "/usr/bin/pic2plot -T png --bitmap-size 400x400 " + d + "p.pic > " + d + "ref.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Shell(row.cgm));
        ASSERT_TRUE(Shell(row.png));
        const auto drawing = img::DrawingFile::Load(dir / "out.cgm", img::DrawingKind::Cgm);
        ASSERT_TRUE(drawing);
        cairo_surface_t* ours = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 400);
        cairo_t* cr = cairo_create(ours);
        // A new image surface is all zero, which is black here. Without the white ground each
        // untouched pixel would count as ink.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        EXPECT_TRUE(drawing->Draw(cr, {0, 0, 400, 400}));
        cairo_destroy(cr);
        // Cairo returns a surface in an error state, not a null pointer, when the PNG can't be
        // read, hence the status check.
        cairo_surface_t* ref = cairo_image_surface_create_from_png((dir / "ref.png").c_str());
        ASSERT_EQ(cairo_surface_status(ref), CAIRO_STATUS_SUCCESS);
        // The PNG may load in another pixel format. Painting it onto an RGB24 surface gives Ink
        // the 32-bit layout it reads and the same 400 x 400 size as our drawing.
        cairo_surface_t* ref24 = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 400);
        cr = cairo_create(ref24);
        cairo_set_source_surface(cr, ref, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        const Ink a = Ink::Of(ours), b = Ink::Of(ref24);
        // Guards the comparison below: a nearly blank reference would prove nothing.
        EXPECT_GT(b.Count(), 300u);
        // Lines land within 3 pixels of plotutils' own; text faces differ, so a tenth may miss.
        EXPECT_GT(a.CoveredBy(b, 3), 0.9);
        // Both directions are needed. The first finds ink of ours that plotutils doesn't have;
        // this one finds parts we left out, and gives 0 if our drawing is blank, where the first
        // would give 1.
        EXPECT_GT(b.CoveredBy(a, 3), 0.9);
        // Ink holds its own copy of the pixels, so the surfaces are no longer needed.
        cairo_surface_destroy(ours);
        cairo_surface_destroy(ref);
        cairo_surface_destroy(ref24);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
