// The WPG renderer: record rows on a recording canvas and in pixels, bad inputs, and the
// generator's drawings beside wpg2svg's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "DrawingTestSupport.h"
#include "imaging/formats/DrawingFile.h"
#include "imaging/formats/WpgFile.h"

namespace {

using orv::test::RecordingCanvas;
using orv::test::Surface;

// Each value becomes two bytes, low byte first: 0x1234 gives 34 12. Bits above the sixteenth are
// dropped without notice, so larger numbers must be split into words by the caller, as Fixed does.
std::string U16(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) s += char(x & 0xFF), s += char((x >> 8) & 0xFF);
    return s;
}
// Encodes a 16.16 fixed-point number with the low word first. 0.5 times 65536 is 32768, so the
// words are 0x8000 and 0; 90 gives 0 and 90. The value must fit an int32_t after scaling, which
// makes 32767 the largest whole number that can be passed.
std::string Fixed(double v) {
    const int32_t f = int32_t(v * 65536);
    return U16({f & 0xFFFF, (f >> 16) & 0xFFFF});
}

// A file of records after the 16-byte header.
struct WpgBuilder {
    std::string bytes;
    // Chooses the record framing in Rec and the end type in End. It is set in the initializer list
    // because the constructor's body already calls Rec.
    bool wpg1;
    // Writes the header and then the start record, which carries the picture's extent, so a body
    // only adds the records after it. The two format versions differ in byte 10 of the header and
    // in the type and layout of the start record.
    explicit WpgBuilder(bool one, int width = 100, int height = 100) : wpg1(one) {
        bytes = std::string("\xFFWPC", 4) + U16({16, 0}) + std::string("\x01\x16", 2) + char(one ? 1 : 2) +
                std::string(5, '\0');
        if (one)
            Rec(15, std::string("\x01\x00", 2) + U16({width, height}));
        else
            Rec(1, U16({1200, 1200}) + std::string(1, '\0') + U16({0, 0, width, height}));
    }
    // A WPG2 record is 0x0F, type, a zero byte, length and data; a WPG1 record has only type,
    // length and data. Returning the builder lets records be chained in file order.
    WpgBuilder& Rec(int type, const std::string& data) {
        if (!wpg1)
            bytes += std::string("\x0F", 1) + char(type) + '\0';
        else
            bytes += char(type);
        // One byte holds a length up to 254. 0xFF marks the longer form, so a record of exactly
        // 255 bytes already needs it: FF FF 00. Data must stay below 0x8000 bytes, since a set
        // high bit in that word announces a 31-bit length; the rows that need one write their
        // bytes by hand.
        if (data.size() < 0xFF)
            bytes += char(data.size());
        else
            bytes += "\xFF" + U16({int(data.size())});
        bytes += data;
        return *this;
    }
    WpgBuilder& End() { return Rec(wpg1 ? 16 : 2, ""); }
    // A view into bytes, not a copy: adding a record may move the storage, so take the span after
    // the last Rec. On a temporary builder it is good until the end of the full expression, which
    // is enough for a call such as RenderWpg(canvas, gradient(1).Span(), ...).
    std::span<const uint8_t> Span() const { return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}; }
};

// Object header flags B.
constexpr int kFilled = 0x20, kClosed = 0x40, kFramed = 0x80;
// The two bytes that open an object record's data. The first is zero here, so no transform follows
// and the coordinates or the count come next; the transform row in BadInputsEndWithinTheFile
// writes 0x08 there instead.
std::string Obj(int flagsB) { return std::string(1, '\0') + char(flagsB); }

// The default target has the size of the builder's default picture, so the scale is 1 and only y
// turns over: picture (10, 10) is recorded as 10,90. RenderWpg's result is dropped, as the callers
// judge by the recorded calls.
RecordingCanvas Record(const WpgBuilder& b, img::DrawArea target = {0, 0, 100, 100}) {
    RecordingCanvas c;
    img::RenderWpg(c, b.Span(), target);
    return c;
}

// Leaves out the calls that begin with Push or Pop, so expected lists name just the figures. Other
// calls stay in, so an extra figure fails the comparison as surely as a missing one.
std::vector<std::string> Drawn(const RecordingCanvas& c) {
    std::vector<std::string> out;
    for (const std::string& s : c.calls)
        if (s.rfind("Push", 0) != 0 && s.rfind("Pop", 0) != 0) out.push_back(s);
    return out;
}

TEST(WpgFile, HeaderAndFitting) {
    WpgBuilder one(true, 1000, 500), two(false);
    img::WpgHeader h;
    ASSERT_TRUE(img::ReadWpgHeader(one.Span(), h));
    EXPECT_TRUE(h.wpg1);
    ASSERT_TRUE(img::ReadWpgHeader(two.Span(), h));
    EXPECT_FALSE(h.wpg1);
    std::string bad = two.bytes;
    // Byte 9 is the second of the pair 01 16 that the constructor writes, so this turns 22 into 21
    // and leaves the rest of the header intact. The header must then be refused.
    bad[9] = 21;
    EXPECT_FALSE(img::ReadWpgHeader({reinterpret_cast<const uint8_t*>(bad.data()), bad.size()}, h));

    // 1000 x 500 into 400 x 400: (0, 100)-(400, 300), scales 0.4 and -0.4, (0, 0) at (0, 300).
    ASSERT_TRUE(img::ReadWpgHeader(one.Span(), h));
    img::WpgMapping m;
    img::DrawArea fitted;
    ASSERT_TRUE(img::FitWpgPicture(one.Span(), h, 0, 0, 400, 400, m, fitted));
    // The smaller of 400/1000 and 400/500 is 0.4, giving a picture of 400 by 200. The 200 rows
    // left over are halved, so it starts at row 100. The last two fields of a DrawArea are width
    // and height.
    EXPECT_EQ(fitted, (img::DrawArea{0, 100, 400, 200}));
    EXPECT_DOUBLE_EQ(m.scaleX, 0.4);
    EXPECT_DOUBLE_EQ(m.scaleY, -0.4);
    EXPECT_EQ(m.bottom, 300);
    // Checks that drawing uses the same mapping as FitWpgPicture: (1000, 500) lands at x = 1000 *
    // 0.4 = 400 and y = 300 - 500 * 0.4 = 100.
    one.Rec(5, U16({0, 0, 1000, 500})).End();
    RecordingCanvas c = Record(one, {0, 0, 400, 400});
    EXPECT_EQ(Drawn(c), std::vector<std::string>{"Polyline 2: 0,300 400,100 pen=0:0,0,0"});
}

TEST(WpgFile, RecordRows) {
    struct Row {
        const char* name;
        bool wpg1;
        std::function<void(WpgBuilder&)> body;
        std::vector<std::string> expected;
    };
    // Each body runs on a fresh builder that already holds the start record, and the loop below
    // adds the end record. Within a body the order counts, since pen, brush, colour map and text
    // block records act on the records after them.
    const std::vector<Row> rows = {
        {"a 31-bit length skips the whole record",
         false,
         [](WpgBuilder& b) {
             // The word 0x8000 has its high bit set, so its low 15 bits are the upper part of the
             // length and the next word the lower part: 0 and 4, the four bytes of "abcd". If the
             // length were taken as 16 bits, the following record would not be found where it
             // starts.
             b.bytes += std::string("\x0F\x15\x00\xFF", 4) + U16({0x8000, 4}) + "abcd";
             // The flags are 0, yet a line is expected: an open figure without a fill is outlined
             // even when the framed flag is clear.
             b.Rec(0x15, Obj(0) + U16({2, 0, 0, 10, 10}));
         },
         {"Polyline 2: 0,100 10,90 pen=0:0,0,0"}},
        {"pen styles 9, 0 and 20",
         false,
         [](WpgBuilder& b) {
             // Style 20 leaves the pen as it was. Here it follows 0, so the third line keeps pen
             // 0; in the next statement it follows 5, so the fourth line keeps pen 2.
             for (int s : {9, 0, 20}) b.Rec(0x29, U16({s})).Rec(0x15, Obj(0) + U16({2, 0, 0, 1, 1}));
             b.Rec(0x29, U16({5})).Rec(0x29, U16({20})).Rec(0x15, Obj(0) + U16({2, 0, 0, 1, 1}));
         },
         {"Polyline 2: 0,100 1,99 pen=4:0,0,0", "Polyline 2: 0,100 1,99 pen=0:0,0,0",
          "Polyline 2: 0,100 1,99 pen=0:0,0,0", "Polyline 2: 0,100 1,99 pen=2:0,0,0"}},
        {"closed, unframed, unfilled draws nothing; open and filled is painted and outlined open",
         false,
         [](WpgBuilder& b) {
             b.Rec(0x15, Obj(kClosed) + U16({3, 0, 0, 10, 0, 10, 10}));
             // A filled figure is recorded as two calls: the area as a polygon in pen style 5,
             // then the outline as a polyline in the current pen. The polyline has three points,
             // not four, because the closed flag is clear.
             b.Rec(0x15, Obj(kFilled) + U16({3, 0, 0, 10, 0, 10, 10}));
         },
         {"Polygon 3: 0,100 10,100 10,90 pen=5:0,0,0 brush=solid:0,0,0", "Polyline 3: 0,100 10,100 10,90 pen=0:0,0,0"}},
        {"a rectangle with radii 0 and 5 has square corners",
         false,
         [](WpgBuilder& b) {
             // One zero radius is enough to give square corners, whatever the other one is.
             b.Rec(0x18, Obj(kFramed | kClosed) + U16({10, 10, 20, 20, 0, 5}));
         },
         {"Rectangle 10,90-20,80 pen=0:0,0,0 brush=null"}},
        {"an arc whose vectors are equal is a whole ellipse, closed or not",
         false,
         [](WpgBuilder& b) {
             // The words are the centre, the two radii, the start vector, the end vector and the
             // kind of closing. Both vectors are (10, 0), which could also be read as an arc of no
             // length; the whole ellipse is wanted, filled first and then outlined.
             b.Rec(0x19, Obj(kFramed | kFilled) + U16({50, 50, 10, 5, 10, 0, 10, 0, 0}));
         },
         {"Ellipse 40,55-60,45 pen=5:0,0,0 brush=solid:0,0,0", "Ellipse 40,55-60,45 pen=0:0,0,0 brush=null"}},
        {"a closed arc is a pie or chord; an open one draws nothing",
         false,
         [](WpgBuilder& b) {
             // The vectors now differ and the closed flag is clear, so this record adds nothing to
             // the expected list, although it is both framed and filled.
             b.Rec(0x19, Obj(kFramed | kFilled) + U16({50, 50, 10, 10, 10, 0, 0, 10, 0}));
             // The last word, 1, selects the chord. The vectors (10, 0) and (0, 10) are added to
             // the centre (50, 50), giving the end points 60,50 and, with y turned over, 50,40.
             b.Rec(0x19, Obj(kFramed | kClosed) + U16({50, 50, 10, 10, 10, 0, 0, 10, 1}));
         },
         {"Chord 40,60-60,40 60,50 50,40 pen=0:0,0,0 brush=null"}},
        {"a polycurve of three nodes, closed and framed, draws three curves",
         false,
         [](WpgBuilder& b) {
             // A node is three points, so three nodes take nine points or 18 words after the
             // count. Two curves join the nodes and the closed flag adds a third from the last
             // node to the first. The expected list stays empty because the loop below counts this
             // row's calls instead.
             b.Rec(0x17, Obj(kFramed | kClosed) +
                             U16({3, 0, 0, 10, 10, 20, 10, 30, 30, 40, 40, 50, 50, 60, 60, 70, 70, 80, 80}));
         },
         {}},
        {"WPG1 colour index 12 without a map is red",
         true,
         [](WpgBuilder& b) {
             // The second byte is the colour index, 0x0C.
             b.Rec(2, std::string("\x01\x0C\x01\x00", 4)).Rec(5, U16({0, 0, 10, 10}));
         },
         {"Polyline 2: 0,100 10,90 pen=0:255,0,0"}},
        {"WPG1 colour map with start index 16 fills from entry 0",
         true,
         [](WpgBuilder& b) {
             // Start index 16 and count 2, then two colours of three bytes. The pen selects index
             // 1 and must get the second triple, 4,5,6, so the start index does not shift the
             // entries.
             b.Rec(14, U16({16, 2}) + std::string("\x01\x02\x03\x04\x05\x06", 6));
             b.Rec(2, std::string("\x01\x01\x01\x00", 4)).Rec(5, U16({0, 0, 10, 10}));
         },
         {"Polyline 2: 0,100 10,90 pen=0:4,5,6"}},
        {"WPG1 fill styles 0, 1, 8, 30 and 100",
         true,
         [](WpgBuilder& b) {
             // The fill record is a style byte and colour index 4, which is 128,0,0 in the
             // built-in colours. Each style yields a polygon and its outline, even style 0 with
             // its null brush. The outline has four points because the first is repeated to close
             // it.
             for (int style : {0, 1, 8, 30, 100})
                 b.Rec(1, std::string(1, char(style)) + '\x04').Rec(8, U16({3, 0, 0, 10, 0, 10, 10}));
         },
         {"Polygon 3: 0,100 10,100 10,90 pen=5:0,0,0 brush=null", "Polyline 4: 0,100 10,100 10,90 0,100 pen=0:0,0,0",
          "Polygon 3: 0,100 10,100 10,90 pen=5:0,0,0 brush=solid:128,0,0",
          "Polyline 4: 0,100 10,100 10,90 0,100 pen=0:0,0,0",
          "Polygon 3: 0,100 10,100 10,90 pen=5:0,0,0 brush=pattern:128,0,0/255,255,255",
          "Polyline 4: 0,100 10,100 10,90 0,100 pen=0:0,0,0",
          "Polygon 3: 0,100 10,100 10,90 pen=5:0,0,0 brush=pattern:128,0,0/255,255,255",
          "Polyline 4: 0,100 10,100 10,90 0,100 pen=0:0,0,0",
          "Polygon 3: 0,100 10,100 10,90 pen=5:0,0,0 brush=solid:255,255,255",
          "Polyline 4: 0,100 10,100 10,90 0,100 pen=0:0,0,0"}},
        {"WPG1 ellipse 0-359 is whole; 0-180 an arc, pie or chord by its flags",
         true,
         [](WpgBuilder& b) {
             // The words are centre, radii, rotation, start angle, end angle and flags. A sweep of
             // 0 to 359 counts as a full turn.
             b.Rec(9, U16({50, 50, 10, 10, 0, 0, 359, 0}));
             // Flags 0, 1 and 2 give the arc, the pie and the chord in that order. The directions
             // are passed as points 10000 away from the centre: angle 0 gives 50 + 10000 = 10050
             // and angle 180 gives 50 - 10000 = -9950.
             for (int flags : {0, 1, 2}) b.Rec(9, U16({50, 50, 10, 10, 0, 0, 180, flags}));
             b.Rec(9, U16({50, 50, 10, 10, 30, 0, 360, 0}));  // rotated: skipped
         },
         {"Ellipse 40,60-60,40 pen=0:0,0,0 brush=null",
          "Arc 40,60-60,40 10050,50 -9950,50 pen=0:0,0,0 brush=solid:0,0,0",
          "Pie 40,60-60,40 10050,50 -9950,50 pen=0:0,0,0 brush=solid:0,0,0",
          "Chord 40,60-60,40 10050,50 -9950,50 pen=0:0,0,0 brush=solid:0,0,0"}},
        {"pattern 14 takes the exact fore and back colours (changed: red and blue stay apart)",
         false,
         [](WpgBuilder& b) {
             // The fore colour is pure red and the back colour pure blue, so an exchange of the
             // red and blue channels, or of the two colours, would show in the expected brush.
             b.Rec(0x31, std::string("\x00\xFF\x00\x00\x00", 5)).Rec(0x33, std::string("\x00\x00\xFF\x00", 4));
             b.Rec(0x35, U16({14})).Rec(0x18, Obj(kFilled) + U16({0, 0, 10, 10, 0, 0}));
         },
         {"Polygon 4: 0,100 10,100 10,90 0,90 pen=5:0,0,0 brush=pattern:255,0,0/0,0,255"}},
        {"16-bit colours take the high byte (mended)",
         false,
         [](WpgBuilder& b) {
             // The words are stored low byte first. The high bytes are 200, 0 and 128; taking the
             // low ones would give 0, 255 and 128, so the first two channels tell the readings
             // apart.
             b.Rec(0x26, U16({0xC800, 0x00FF, 0x8080, 0})).Rec(0x15, Obj(0) + U16({2, 0, 0, 1, 1}));
         },
         {"Polyline 2: 0,100 1,99 pen=0:200,0,128"}},
        {"two equal gradient colours paint solid",
         false,
         [](WpgBuilder& b) {
             b.Rec(0x31, std::string("\x01", 1) + U16({2}) + std::string("\x10\x20\x30\x00\x10\x20\x30\x00", 8));
             b.Rec(0x31, std::string("\x01", 1) + U16({2}) + std::string("\x10\x20\x30\x00\x10\x20\x30\x00", 8));
             // The angle is followed by the reference point, given as a share of 65535 across the
             // figure, so 32767 is the middle. With equal colours neither matters, and a single
             // solid polygon must come out instead of bands.
             b.Rec(0x2F, Fixed(90) + U16({32767, 32767})).Rec(0x18, Obj(kFilled) + U16({0, 0, 10, 10, 0, 0}));
         },
         {"Polygon 4: 0,100 10,100 10,90 0,90 pen=5:0,0,0 brush=solid:16,32,48"}},
        {"text before any block draws nothing; a run stops at a carriage return",
         false,
         [](WpgBuilder& b) {
             b.Rec(0x0F, "lost");
             // The block spans y 20 to 80 in the picture, so its top edge is at 100 - 80 = 20 in
             // the target, where the text is placed. The D after the carriage return must not
             // appear.
             b.Rec(0x1D, Obj(0) + U16({10, 20, 90, 80, 0, 0})).Rec(0x0F, "AB C\rD");
         },
         {"Text 10,20 'AB C' face=Sans h=11 colour=0,0,0"}},
        {"a face name ending in Bold is upper-cased and bold",
         false,
         [](WpgBuilder& b) {
             // The function's size counts its every byte: 4 + 36 + 2 + 10 characters + 0.
             std::string face = "\xD4\x1A" + U16({64}) + std::string(36, '\0') + U16({1});
             // Each character takes two bytes: 4 + 36 + 2 + 20 + 2 = 64, the size written above. A
             // name of another length needs that number changed too, or the X after the function
             // would no longer be read as text.
             for (char ch : std::string("Serif Bold")) face += U16({ch});
             face += U16({0});
             b.Rec(0x1D, Obj(0) + U16({10, 20, 90, 80, 0, 0})).Rec(0x0F, face + "X");
         },
         {"Text 10,20 'X' face=SERIF BOLD h=11 colour=0,0,0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WpgBuilder b(row.wpg1);
        row.body(b);
        b.End();
        const RecordingCanvas c = Record(b);
        // The row is recognised by the word in its name, so renaming it would send it to the
        // comparison with its empty list. Its 24 polylines of four points are eight for each of
        // the three curves.
        if (std::string(row.name).find("polycurve") != std::string::npos)
            EXPECT_EQ(c.With("Polyline 4:").size(), 24u);
        else
            EXPECT_EQ(Drawn(c), row.expected);
    }
}

TEST(WpgFile, PenSizeFollowsTheScale) {
    // A picture of 200 units in a target of 100 pixels has scale 0.5, so a pen 10 units wide must
    // become 5.
    WpgBuilder b(false, 200, 200);
    b.Rec(0x2B, U16({10})).Rec(0x15, Obj(0) + U16({2, 0, 0, 10, 10})).End();
    RecordingCanvas c = Record(b);
    EXPECT_DOUBLE_EQ(c.pen.width, 5);
}

TEST(WpgFile, TextRectangleStartsEmptyEachRendering) {
    WpgBuilder first(false);
    first.Rec(0x1D, Obj(0) + U16({10, 20, 90, 80, 0, 0})).Rec(0x0F, "one").End();
    WpgBuilder second(false);
    second.Rec(0x0F, "two").End();
    // The order matters: the first file sets a text block, and only then is the second, which has
    // none, rendered. A block kept between renderings would make "two" appear.
    EXPECT_EQ(Record(first).With("Text").size(), 1u);
    EXPECT_TRUE(Record(second).With("Text").empty());
}

TEST(WpgFile, GradientsInPixels) {
    // Type 1 is the linear gradient and type 2 the radial one, both from black to white. The
    // rectangle covers the whole picture, so the reference point in its middle falls at pixel (50,
    // 50).
    auto gradient = [](int type) {
        WpgBuilder b(false);
        b.Rec(0x31, std::string(1, char(type)) + U16({2}) + std::string("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8));
        b.Rec(0x2F, Fixed(90) + U16({32767, 32767})).Rec(0x18, Obj(kFilled) + U16({0, 0, 100, 100, 0, 0})).End();
        return b;
    };
    {
        // Linear at 90 degrees: vertical bands, black in the middle, lighter to both sides.
        Surface s(100, 100);
        img::CairoGdiCanvas canvas(s.cr);
        ASSERT_TRUE(img::RenderWpg(canvas, gradient(1).Span(), {0, 0, 100, 100}));
        EXPECT_LT(s.At(50, 50).r, 20);
        EXPECT_GT(s.At(5, 50).r, 200);
        EXPECT_GT(s.At(95, 50).r, 200);
        // Equal pixels at the top and bottom of one column show that the bands run vertically.
        EXPECT_EQ(s.At(30, 10), s.At(30, 90));
        // Column 40 is 10 pixels from the dark middle and column 20 is 30 away, so the shade must
        // grow lighter with distance.
        EXPECT_LT(s.At(40, 50).r, s.At(20, 50).r);
    }
    {
        // Radial: white outside, black towards the reference point.
        Surface s(100, 100);
        img::CairoGdiCanvas canvas(s.cr);
        ASSERT_TRUE(img::RenderWpg(canvas, gradient(2).Span(), {0, 0, 100, 100}));
        EXPECT_LT(s.At(50, 50).r, 30);
        EXPECT_GT(s.At(2, 2).r, 240);
        EXPECT_LT(s.At(50, 30).r, s.At(50, 10).r);
    }
}

TEST(WpgFile, GradientsOfLargeFiguresPaintEachColourOnce) {
    // A figure reaching far beyond the picture has a band two pixels wide for every step of a
    // sloped gradient and a ring for every pixel of a radial one: a small file drew for many
    // seconds. Bands and rings of one colour go as one figure (black to white: 256 colours a side),
    // and only those over the target are painted: here a few colours of each, the figure
    // reaching 300 times past the target from the reference point at the target's corner.
    auto gradient = [](int type, int from, int to, int xRef = 32767, int yRef = 32767) {
        WpgBuilder b(false);
        b.Rec(0x31, std::string(1, char(type)) + U16({2}) + std::string("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8));
        b.Rec(0x2F, Fixed(45) + U16({xRef, yRef})).Rec(0x18, Obj(kFilled) + U16({from, from, to, to, 0, 0}));
        b.End();
        return b;
    };
    for (int type : {1, 2}) {
        SCOPED_TRACE(type == 1 ? "sloped linear" : "radial");
        const size_t figures =
            Record(gradient(type, 0, 30000, 0, 65535)).With(type == 1 ? "Polygon" : "Ellipse").size();
        // The lower bound keeps a rendering that paints nothing from passing the upper one.
        EXPECT_GE(figures, 1u);
        EXPECT_LE(figures, 16u);
        // A figure in view: dark at the reference point in its middle, light in the corners away
        // from it (all four round a ring, two across the sloped lines).
        Surface s(100, 100);
        img::CairoGdiCanvas canvas(s.cr);
        ASSERT_TRUE(img::RenderWpg(canvas, gradient(type, 0, 100).Span(), {0, 0, 100, 100}));
        int light = 0;
        // Each comparison adds 0 or 1, so light counts the corners more than 60 levels brighter
        // than the middle. At 45 degrees two opposite corners lie on the dark line through the
        // middle and stay dark, while round a ring the four are equally far from it.
        for (auto [x, y] : {std::pair{2, 2}, {97, 2}, {2, 97}, {97, 97}})
            light += int(s.At(x, y).r) - s.At(50, 50).r > 60;
        EXPECT_EQ(light, type == 1 ? 2 : 4);
    }
}

TEST(WpgFile, BadInputsEndWithinTheFile) {
    struct Row {
        const char* name;
        std::function<void(WpgBuilder&)> body;
    };
    const std::vector<Row> rows = {
        {"a 31-bit length past the end",
         [](WpgBuilder& b) {
             // Both words are 0xFFFF, which gives a length of 0x7FFFFFFF with no data byte after
             // it. Adding that to a position must not overflow or lead past the buffer.
             b.bytes += std::string("\x0F\x15\x00\xFF", 4) + U16({0xFFFF, 0xFFFF});
         }},
        {"a node count of 65535 in a short record",
         [](WpgBuilder& b) {
             // Nodes of three points take 12 bytes each, so this count claims 786420 bytes where
             // three words follow.
             b.Rec(0x17, Obj(kFilled | kClosed) + U16({65535, 1, 2, 3}));
         }},
        {"a polyline count of 65535",
         [](WpgBuilder& b) {
             b.Rec(0x15, Obj(kFilled | kClosed) + U16({65535, 1, 2}));
         }},
        {"radii 65535",
         [](WpgBuilder& b) {
             b.Rec(0x18, Obj(kFilled | kFramed) + U16({0, 0, 10, 10, 65535, 65535}));
         }},
        {"a transform of 0 and of 32767",
         [](WpgBuilder& b) {
             // The 0x08 in the first byte announces a transform, whose two 16.16 factors stand
             // before the point count. Factors of 0 collapse the line to one point; those of 32767
             // in the next record take 5 to 163835, beyond 16 bits.
             b.Rec(0x15, std::string("\x08", 1) + char(kFramed) + Fixed(0) + Fixed(0) + U16({2, 1, 1, 5, 5}));
             b.Rec(0x15, std::string("\x08", 1) + char(kFramed) + Fixed(32767) + Fixed(32767) + U16({2, 1, 1, 5, 5}));
         }},
        {"no end record",
         [](WpgBuilder& b) {
             b.Rec(0x15, Obj(0) + U16({2, 0, 0, 1, 1}));
         }},
        {"a colour map of 65535 entries in a short record",
         [](WpgBuilder& b) { b.Rec(0x2F, "x").Rec(0x0F, std::string("\xD4\x1B\xFF\xFF", 4)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // End is not called for these rows, so the end of the data is what stops the renderer in
        // each of them. The result must still be true: a damaged record does not make the
        // rendering fail.
        WpgBuilder b(false);
        row.body(b);
        Surface s(64, 64);
        img::CairoGdiCanvas canvas(s.cr);
        EXPECT_TRUE(img::RenderWpg(canvas, b.Span(), {0, 0, 64, 64}));
    }
}

// ---- the generator's drawings beside wpg2svg ----

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// The share of the non-white pixels of `a` that have a non-white pixel of `b` within `reach`.
double Covered(Surface& a, Surface& b, int size, int reach) {
    size_t hit = 0, all = 0;
    // Points outside the picture count as blank, so the search below may run over the edges. A
    // pixel is ink when its channels add up to less than 690 of 765, which leaves out the faintest
    // edge shades.
    auto ink = [&](Surface& s, int x, int y) {
        if (x < 0 || y < 0 || x >= size || y >= size) return false;
        const img::GdiColor c = s.At(x, y);
        return c.r + c.g + c.b < 3 * 230;
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (!ink(a, x, y)) continue;
            ++all;
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx) found = ink(b, x + dx, y + dy);
            hit += found;
        }
    // A picture without ink scores 0, so a blank rendering fails the test instead of dividing by
    // zero.
    return all ? double(hit) / all : 0;
}

TEST(WpgFile, GeneratedWpg1DrawsLikeWpg2svg) {
    // The process id keeps test runs at the same time from writing into each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("orv-wpg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The generator must run first, as the commands below read the files it writes. The tools are
    // called by absolute path, and a missing one fails the test.
    ASSERT_TRUE(Shell("/usr/bin/python3 " ORV_TEST_SOURCE_DIR "/tools/wpgfixtures/make_wpg.py " + dir.string()));
    const std::string wpg = (dir / "figures1.wpg").string(), svg = (dir / "figures1.svg").string(),
                      png = (dir / "figures1.png").string();
    ASSERT_TRUE(Shell("/usr/bin/wpg2svg " + wpg + " > " + svg + " 2>/dev/null"));
    // The white background and the size of 200 match the other surface, since Covered compares
    // pixel by pixel and takes whatever is not white for ink.
    ASSERT_TRUE(Shell("/usr/bin/rsvg-convert -b white -w 200 -h 200 " + svg + " -o " + png));
    Surface ref(200, 200);
    cairo_surface_t* refPng = cairo_image_surface_create_from_png(png.c_str());
    // Cairo reports an unreadable PNG through the surface's status and does not return null, so
    // this is the check that catches it.
    ASSERT_EQ(cairo_surface_status(refPng), CAIRO_STATUS_SUCCESS);
    cairo_set_source_surface(ref.cr, refPng, 0, 0);
    cairo_paint(ref.cr);
    // The context holds its own reference to its source, so this gives up only the one taken
    // above.
    cairo_surface_destroy(refPng);

    std::ifstream in(wpg, std::ios::binary);
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Surface ours(200, 200);
    {
        img::CairoGdiCanvas canvas(ours.cr);
        ASSERT_TRUE(img::RenderWpg(canvas, bytes, {0, 0, 200, 200}));
    }
    // Figures land within 2 pixels of the reference's, both ways.
    EXPECT_GT(Covered(ours, ref, 200, 2), 0.95);
    // Covered looks one way only. The call before finds ink of ours that the reference lacks; this
    // one finds figures of the reference that are missing from ours.
    EXPECT_GT(Covered(ref, ours, 200, 2), 0.95);
    std::filesystem::remove_all(dir);
}

TEST(WpgFile, ThirtyTwoBitPrecisionAndTransforms) {
    // A directory name of its own keeps this test apart from the one above, which removes its
    // files when it ends.
    const auto dir = std::filesystem::temp_directory_path() / ("orv-wpgx-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(Shell("/usr/bin/python3 " ORV_TEST_SOURCE_DIR "/tools/wpgfixtures/make_wpg.py " + dir.string()));
    auto draw = [&](const char* name, Surface& s) {
        std::ifstream in(dir / name, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        img::CairoGdiCanvas canvas(s.cr);
        return img::RenderWpg(canvas, bytes, {0, 0, 200, 200});
    };
    // The red rectangle spans (100, 600)-(450, 900) of a 1000-unit square whose y points up.
    Surface plain(200, 200), halved(200, 200);
    ASSERT_TRUE(draw("figures2.wpg", plain));
    ASSERT_TRUE(draw("figures2x.wpg", halved));
    const img::GdiColor red{255, 0, 0}, white{255, 255, 255};
    // At 200 pixels for 1000 units the scale is 0.2, so the rectangle covers x 20 to 90 and y 20
    // to 80 with y turned over. (55, 50) is its middle and (15, 125) lies outside.
    EXPECT_EQ(plain.At(55, 50), red);
    EXPECT_EQ(plain.At(15, 125), white);
    // With 32-bit coordinates and a transform of 0.5 on both axes it spans (50, 300)-(225, 450).
    EXPECT_EQ(halved.At(15, 125), red);
    // Halved, it covers x 10 to 45 and y 110 to 140, so the two probes change roles. A file whose
    // transform was ignored would fail both checks.
    EXPECT_EQ(halved.At(55, 50), white);
    std::filesystem::remove_all(dir);
}

TEST(DrawingFile, DamagedDrawingsDoNotPlay) {
    // A drawing whose header reads but whose picture cannot be drawn is told from one that
    // draws, so the preview can say so instead of showing an empty window.
    orv::test::CgmBuilder cgm;
    cgm.Begin().El(2, 6, {0, 0, 100, 100}).El(4, 1, {0, 0, 50, 50});
    // Copied before End adds the closing element, so the two byte strings differ in nothing else.
    const std::string cut = cgm.bytes;
    cgm.End();
    WpgBuilder wpg(false);
    wpg.Rec(0x18, Obj(kFilled) + U16({0, 0, 50, 50, 0, 0})).End();
    std::string noExtent = wpg.bytes;
    // The header takes 16 bytes and the record opens with 0x0F, so its type is at byte 17.
    noExtent[16 + 1] = 0x10;  // the first record is no start record: the picture has no extent
    struct Row {
        const char* name;
        std::string bytes;
        img::DrawingKind kind;
        bool plays;
    };
    const Row rows[] = {
        {"a whole CGM", cgm.bytes, img::DrawingKind::Cgm, true},
        {"a CGM cut before END METAFILE", cut, img::DrawingKind::Cgm, false},
        {"a whole WPG", wpg.bytes, img::DrawingKind::Wpg, true},
        {"a WPG without its start record", noExtent, img::DrawingKind::Wpg, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto drawing = img::DrawingFile::FromBytes({row.bytes.begin(), row.bytes.end()}, row.kind);
        // FromBytes must succeed for the damaged rows too; only Plays tells them from the whole
        // ones.
        ASSERT_TRUE(drawing);
        EXPECT_EQ(drawing->Plays(), row.plays);
    }
}

}  // namespace
