// The drawing players' tests: a canvas that records its calls as text, CGM elements built byte
// by byte, and pixels of a cairo image surface.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "imaging/GdiCanvas.h"

namespace orv::test {

// %g keeps six significant digits and drops trailing zeros, so 5.0 prints as "5", 0.25 as "0.25"
// and 1234567 as "1.23457e+06". Expected strings in the tests must be written in that form.
inline std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}
// The pixels of an RGB24 or ARGB32 image surface as R, G, B bytes, rows from the top.
inline std::string SurfaceRgb(cairo_surface_t* s) {
    // Pixels are read straight from memory below, so cairo has to finish any pending drawing
    // first.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const uint8_t* p = cairo_image_surface_get_data(s);
    std::string out;
    out.reserve(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are found by the stride, which can be larger than 4 * w. Each pixel is one
            // native-endian 32-bit word with red in bits 16-23, green in 8-15 and blue in 0-7; the
            // top byte is dropped, so ARGB32 colours come out as stored, premultiplied by their
            // alpha.
            const uint32_t v = *reinterpret_cast<const uint32_t*>(p + size_t(y) * size_t(stride) + 4 * size_t(x));
            out += char((v >> 16) & 0xFF), out += char((v >> 8) & 0xFF), out += char(v & 0xFF);
        }
    return out;
}

// Share of pixels where two RGB pictures of one size differ by more than 80 in a channel.
inline double Differing(const std::string& a, const std::string& b) {
    // Empty pictures or pictures of unequal size count as wholly different, so a failed drawing
    // cannot pass an "at most" check, and the division below never has a zero divisor.
    if (a.size() != b.size() || a.empty()) return 1;
    size_t bad = 0;
    for (size_t i = 0; i < a.size(); i += 3)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(uint8_t(a[i + c])) - int(uint8_t(b[i + c]))) > 80) {
                // A pixel counts once however many of its channels differ; the break moves on to
                // the next pixel.
                ++bad;
                break;
            }
    return double(bad) / double(a.size() / 3);
}

inline std::string Col(img::GdiColor c) { return Num(c.r) + "," + Num(c.g) + "," + Num(c.b); }

// Every call as one line: "Polygon 3 winding=0 pen=0:255,0,0 brush=solid:0,0,0", ...
class RecordingCanvas : public img::GdiCanvas {
public:
    // Only drawing and clipping calls add a line here. The setters below just store their value,
    // and a later drawing call writes out the state that holds at that moment.
    std::vector<std::string> calls;
    img::GdiPen pen;
    img::GdiBrush brush;
    img::GdiFont font;
    img::GdiColor textColor;
    img::GdiTextAlign align = img::GdiTextAlign::Left;
    img::GdiTextBase base = img::GdiTextBase::Top;
    std::optional<img::GdiColor> textBack;

    void SetPen(const img::GdiPen& p) override { pen = p; }
    void SetBrush(const img::GdiBrush& b) override { brush = b; }
    void SetFont(const img::GdiFont& f) override { font = f; }
    void SetTextColor(img::GdiColor c) override { textColor = c; }
    void SetTextAlign(img::GdiTextAlign a) override { align = a; }
    void SetTextBase(img::GdiTextBase b) override { base = b; }
    void SetTextBackground(std::optional<img::GdiColor> c) override { textBack = c; }
    void Polyline(std::span<const img::GdiPoint> pts) override {
        calls.push_back("Polyline " + Pts(pts) + " " + Pen());
    }
    void Polygon(std::span<const img::GdiPoint> pts, bool winding) override {
        calls.push_back("Polygon " + Pts(pts) + " " + Pen() + " " + Brush() + (winding ? " winding" : ""));
    }
    void Rectangle(double l, double t, double r, double b) override {
        calls.push_back("Rectangle " + Box(l, t, r, b) + " " + Pen() + " " + Brush());
    }
    void RoundRect(double l, double t, double r, double b, double ew, double eh) override {
        calls.push_back("RoundRect " + Box(l, t, r, b) + " " + Num(ew) + "x" + Num(eh) + " " + Pen() + " " + Brush());
    }
    void Ellipse(double l, double t, double r, double b) override {
        calls.push_back("Ellipse " + Box(l, t, r, b) + " " + Pen() + " " + Brush());
    }
    void Arc(img::GdiArcKind kind, double l, double t, double r, double b, img::GdiPoint s, img::GdiPoint e) override {
        // Indexed by the numeric value of kind, so the order must follow the enumerators of
        // GdiArcKind.
        static const char* names[] = {"Arc", "Pie", "Chord"};
        calls.push_back(std::string(names[int(kind)]) + " " + Box(l, t, r, b) + " " + Pt(s) + " " + Pt(e) + " " +
                        Pen() + " " + Brush());
    }
    void Text(double x, double y, const std::string& text) override {
        // Alignment, base, angle and background only when they are not the defaults.
        static const char* aligns[] = {"", " centre", " right"};
        // The defaults are empty strings, so left-aligned text at its top adds nothing to the
        // line. As with the alignments, the order must follow the enum's values.
        static const char* bases[] = {"", " baseline", " bottom"};
        calls.push_back("Text " + Num(x) + "," + Num(y) + " '" + text + "' face=" + font.face +
                        " h=" + Num(font.height) + " colour=" + Col(textColor) + aligns[int(align)] + bases[int(base)] +
                        (font.angle != 0 ? " angle=" + Num(font.angle) : "") +
                        (textBack ? " back=" + Col(*textBack) : ""));
    }
    // A made-up width of half the font height per byte, which does not depend on installed fonts:
    // 4 bytes at height 12 measure 24. A character of several bytes counts once for each byte.
    double TextWidth(const std::string& text) override { return double(text.size()) * font.height / 2; }
    // Takes a width and height where the other box calls take right and bottom, hence the "x" form
    // in place of Box.
    void FillBox(double l, double t, double w, double h, img::GdiColor c) override {
        calls.push_back("FillBox " + Num(l) + "," + Num(t) + " " + Num(w) + "x" + Num(h) + " " + Col(c));
    }
    // The winding flag is not recorded, so a test cannot tell the two fill rules of a clip apart.
    void PushClip(std::span<const img::GdiPoint> pts, bool) override { calls.push_back("PushClip " + Pts(pts)); }
    void PushClipEllipse(double l, double t, double r, double b) override {
        calls.push_back("PushClipEllipse " + Box(l, t, r, b));
    }
    void PopClip() override { calls.push_back("PopClip"); }

    // The calls whose line begins with the prefix.
    std::vector<std::string> With(const std::string& prefix) const {
        // A line matches only when the prefix stands at its very start. "PushClip" therefore also
        // returns the PushClipEllipse lines; "PushClip " with a space does not.
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

private:
    static std::string Pt(img::GdiPoint p) { return Num(p.x) + "," + Num(p.y); }
    static std::string Pts(std::span<const img::GdiPoint> pts) {
        // The count comes first, then the points: three points give "3: 5,6 30,6 30,40".
        std::string s = Num(double(pts.size())) + ":";
        for (const auto& p : pts) s += " " + Pt(p);
        return s;
    }
    static std::string Box(double l, double t, double r, double b) {
        return Num(l) + "," + Num(t) + "-" + Num(r) + "," + Num(b);
    }
    // Style and colour only: a dashed green pen reads "pen=1:0,128,0", and no width is shown.
    std::string Pen() const { return "pen=" + Num(pen.style) + ":" + Col(pen.color); }
    std::string Brush() const {
        switch (brush.kind) {
        case img::GdiBrushKind::Null: return "brush=null";
        case img::GdiBrushKind::Solid: return "brush=solid:" + Col(brush.color);
        case img::GdiBrushKind::Hatch: return "brush=hatch" + Num(brush.hatch) + ":" + Col(brush.color);
        case img::GdiBrushKind::Picture:
            // Gives the picture's size, not its content, so two pictures of equal size read the
            // same.
            return "brush=picture:" + (brush.picture ? Num(double(brush.picture->size())) + " bytes" : "none");
        default: return "brush=pattern:" + Col(brush.color) + "/" + Col(brush.back);
        }
    }
};

// CGM elements in the binary encoding.
struct CgmBuilder {
    std::string bytes;
    static std::string Words(std::initializer_list<int> words) {
        std::string s;
        // Each value becomes two bytes, high byte first, and only its low 16 bits are kept: 258
        // gives 01 02 and -1 gives FF FF.
        for (int w : words) s += char((w >> 8) & 0xFF), s += char(w & 0xFF);
        return s;
    }
    // A short-form element (odd lengths get their pad byte).
    CgmBuilder& El(int cls, int id, const std::string& params) {
        // A length field of 31 marks the long form, so 30 bytes is the most a short header can
        // state.
        if (params.size() > 30) return Long(cls, id, {params});
        // Class in the top 4 bits, id in the next 7, length in the low 5: class 4, id 1 with 4
        // bytes of parameters gives 0x4024.
        const int h = (cls << 12) | (id << 5) | int(params.size());
        bytes += Words({h}) + params;
        // The pad byte is not counted in the header's length; it keeps the next element on an even
        // offset.
        if (params.size() % 2) bytes += '\0';
        return *this;
    }
    CgmBuilder& El(int cls, int id, std::initializer_list<int> words) { return El(cls, id, Words(words)); }
    // A long-form element of the given partitions.
    CgmBuilder& Long(int cls, int id, const std::vector<std::string>& parts) {
        bytes += Words({(cls << 12) | (id << 5) | 31});
        // Each partition starts with its own length word, whose top bit says that another follows;
        // the last one has it clear. A partition must stay under 0x8000 bytes, or its length would
        // run into that bit.
        for (size_t i = 0; i < parts.size(); ++i)
            bytes += Words({int(parts[i].size()) | (i + 1 < parts.size() ? 0x8000 : 0)}) + parts[i];
        if (bytes.size() % 2) bytes += '\0';
        return *this;
    }
    // The name is a string with a leading count byte: 4, then "test". These 5 bytes give the
    // header 0x0025 and one pad byte, 8 bytes in all.
    CgmBuilder& Begin() { return El(0, 1, std::string("\x04test", 5)); }
    CgmBuilder& End() { return El(0, 2, std::string()); }
    // A view into bytes, valid only until the builder is changed or destroyed.
    std::span<const uint8_t> Span() const { return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}; }
};

// An RGB24 surface, white, and the colour of one pixel.
struct Surface {
    // Must stay declared before cr: members are initialised in declaration order, and cr is
    // created from s.
    cairo_surface_t* s;
    cairo_t* cr;
    Surface(int w, int h) : s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)), cr(cairo_create(s)) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    ~Surface() {
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    // x and y are not checked, so they must lie inside the surface.
    img::GdiColor At(int x, int y) {
        cairo_surface_flush(s);
        // The stride is in bytes, so the row offset is added to the byte pointer before the cast
        // to 32-bit pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                            size_t(y) * size_t(cairo_image_surface_get_stride(s)));
        const uint32_t v = row[x];
        return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    }
};

}  // namespace orv::test
