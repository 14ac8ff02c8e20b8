// A GDI-like drawing canvas: pens, brushes (solid, hatch, 8 x 8 pattern, null), fonts and the
// figures the vector players need, in device units. The drawing players (CGM, WPG) draw through
// it, so tests can record the calls; CairoGdiCanvas draws them on a cairo context.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace img {

struct GdiColor {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const GdiColor&) const = default;
};

struct GdiPoint {
    double x = 0, y = 0;
    bool operator==(const GdiPoint&) const = default;
};

// Pen styles: solid, dash, dot, dash-dot, dash-dot-dot, none.
enum GdiPenStyle : int { kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenDashDot = 3, kPenDashDotDot = 4, kPenNull = 5 };

struct GdiPen {
    int style = kPenSolid;
    double width = 1;  // device units; below 1 draws 1
    GdiColor color;
    bool operator==(const GdiPen&) const = default;
};

// Hatch styles: horizontal, vertical, forward diagonal, backward diagonal, cross, diagonal cross.
// A picture brush tiles a packed DIB of any size from the canvas's origin.
enum class GdiBrushKind { Null, Solid, Hatch, Pattern, Picture };
struct GdiBrush {
    GdiBrushKind kind = GdiBrushKind::Solid;
    GdiColor color{255, 255, 255};
    int hatch = 0;
    // A pattern's rows from the top, the most significant bit the leftmost pixel: a set bit takes
    // `color`, a clear bit `back`.
    std::array<uint8_t, 8> rows{};
    GdiColor back{255, 255, 255};
    // A hatch's gaps take `back` (an opaque background), else they stay clear.
    bool opaque = false;
    // A picture brush's packed DIB (ValidateDib passed).
    std::shared_ptr<const std::vector<uint8_t>> picture;
    bool operator==(const GdiBrush&) const = default;
};

struct GdiFont {
    std::string face = "Sans";
    double height = 12;     // the cell's height in device units
    double widthScale = 1;  // characters narrowed or widened by this factor
    bool bold = false, italic = false;
    double angle = 0;  // the text's direction, degrees counter-clockwise from the x axis
    bool operator==(const GdiFont&) const = default;
};

enum class GdiArcKind { Arc, Pie, Chord };
enum class GdiTextAlign { Left, Center, Right };
// Where the text's point is on it vertically: its cell's top, its baseline or its cell's bottom.
enum class GdiTextBase { Top, Baseline, Bottom };

class GdiCanvas {
public:
    virtual ~GdiCanvas() = default;
    virtual void SetPen(const GdiPen& pen) = 0;
    virtual void SetBrush(const GdiBrush& brush) = 0;
    virtual void SetFont(const GdiFont& font) = 0;
    virtual void SetTextColor(GdiColor color) = 0;
    virtual void SetTextAlign(GdiTextAlign align) = 0;

    // Open line through the points with the pen.
    virtual void Polyline(std::span<const GdiPoint> points) = 0;
    // Closed figures: filled with the brush, outlined with the pen.
    virtual void Polygon(std::span<const GdiPoint> points, bool winding) = 0;
    virtual void Rectangle(double left, double top, double right, double bottom) = 0;
    // Corners of an ellipse `ew` by `eh`.
    virtual void RoundRect(double left, double top, double right, double bottom, double ew, double eh) = 0;
    virtual void Ellipse(double left, double top, double right, double bottom) = 0;
    // The part of the box's ellipse counter-clockwise from the radial through `start` to the
    // radial through `end`.
    virtual void Arc(GdiArcKind kind, double left, double top, double right, double bottom, GdiPoint start,
                     GdiPoint end) = 0;
    // Text whose cell's top (or baseline or bottom; left, centre or right by the alignment) is at
    // x, y, turned about that point by the font's angle.
    virtual void Text(double x, double y, const std::string& text) = 0;
    // The width the text takes in the current font.
    virtual double TextWidth(const std::string& text) = 0;
    // A box filled with one colour, no outline.
    virtual void FillBox(double left, double top, double width, double height, GdiColor color) = 0;
    // Figures after this are cut to the polygon until PopClip.
    virtual void PushClip(std::span<const GdiPoint> polygon, bool winding) = 0;
    virtual void PushClipEllipse(double left, double top, double right, double bottom) = 0;
    virtual void PopClip() = 0;

    // Closed figures filled as one shape (holes by the fill rule) and outlined with the pen.
    virtual void PolyPolygon(std::span<const std::vector<GdiPoint>> polygons, bool winding) {
        for (const auto& polygon : polygons) Polygon(polygon, winding);
    }
    // How far the current font's baseline lies below the top of its cell.
    virtual double TextAscent() { return 0; }
    // The vertical place of later text's point (the top until set).
    virtual void SetTextBase(GdiTextBase /*base*/) {}
    // Later text's cells are first filled with the colour (an opaque background), or not.
    virtual void SetTextBackground(std::optional<GdiColor> /*color*/) {}
    // Figures' edges drawn whole pixels, as GDI draws them (a one-pixel pen one pixel of its
    // colour), or smoothed; text keeps its own smoothing.
    virtual void SetPixelEdges(bool /*on*/) {}
    // The source rectangle of a packed DIB (ValidateDib passed) stretched into the box; a
    // negative width or height mirrors it.
    virtual void Picture(std::span<const uint8_t> /*dib*/, int /*srcX*/, int /*srcY*/, int /*srcWidth*/,
                         int /*srcHeight*/, double /*left*/, double /*top*/, double /*width*/, double /*height*/) {}
};

// Draws on a cairo context; its state is saved on construction and restored at destruction.
class CairoGdiCanvas : public GdiCanvas {
public:
    explicit CairoGdiCanvas(cairo_t* cr);
    ~CairoGdiCanvas() override;
    CairoGdiCanvas(const CairoGdiCanvas&) = delete;
    CairoGdiCanvas& operator=(const CairoGdiCanvas&) = delete;

    void SetPen(const GdiPen& pen) override { pen_ = pen; }
    void SetBrush(const GdiBrush& brush) override { brush_ = brush; }
    void SetFont(const GdiFont& font) override { font_ = font; }
    void SetTextColor(GdiColor color) override { textColor_ = color; }
    void SetTextAlign(GdiTextAlign align) override { align_ = align; }
    void SetTextBase(GdiTextBase base) override { base_ = base; }
    void SetTextBackground(std::optional<GdiColor> color) override { textBack_ = color; }
    void SetPixelEdges(bool on) override;
    void Polyline(std::span<const GdiPoint> points) override;
    void Polygon(std::span<const GdiPoint> points, bool winding) override;
    void Rectangle(double left, double top, double right, double bottom) override;
    void RoundRect(double left, double top, double right, double bottom, double ew, double eh) override;
    void Ellipse(double left, double top, double right, double bottom) override;
    void Arc(GdiArcKind kind, double left, double top, double right, double bottom, GdiPoint start,
             GdiPoint end) override;
    void Text(double x, double y, const std::string& text) override;
    double TextWidth(const std::string& text) override;
    void FillBox(double left, double top, double width, double height, GdiColor color) override;
    void PushClip(std::span<const GdiPoint> polygon, bool winding) override;
    void PushClipEllipse(double left, double top, double right, double bottom) override;
    void PopClip() override;
    void PolyPolygon(std::span<const std::vector<GdiPoint>> polygons, bool winding) override;
    double TextAscent() override;
    void Picture(std::span<const uint8_t> dib, int srcX, int srcY, int srcWidth, int srcHeight, double left, double top,
                 double width, double height) override;

private:
    void Fill(bool winding);
    void Stroke();
    // Selects the font at its size, or, where its glyphs would stand taller on the device than
    // outlines are taken, at a size that many times smaller: the answer (1 for none). The em's
    // size on the device goes to *deviceEm.
    double SelectFont(double* deviceEm = nullptr);

    cairo_t* cr_;
    GdiPen pen_;
    GdiBrush brush_;
    GdiFont font_;
    GdiColor textColor_;
    GdiTextAlign align_ = GdiTextAlign::Left;
    GdiTextBase base_ = GdiTextBase::Top;
    std::optional<GdiColor> textBack_;
    int clips_ = 0;
    // The last picture brush's tile, made once for the bytes it was made of.
    std::shared_ptr<const std::vector<uint8_t>> tileOf_;
    std::shared_ptr<cairo_surface_t> tile_;
};

// A packed DIB as an opaque cairo image surface; null when it is damaged or beyond the limits.
using CairoSurfaceRef = std::shared_ptr<cairo_surface_t>;
CairoSurfaceRef DibToCairoSurface(std::span<const uint8_t> dib, const DecodeLimits& limits = {});
// The pixels of an RGB24 or ARGB32 cairo image surface as a 24-bit packed DIB.
PackedDib DibFromCairoSurface(cairo_surface_t* surface);

// Paths the cairo canvas and the metafile player share, in the context's user units. Each starts
// a sub-path. An ellipse or arc with an empty box adds nothing; a round rectangle whose corner
// radii are empty is a plain rectangle.
void AddEllipsePath(cairo_t* cr, double left, double top, double right, double bottom);
void AddArcPath(cairo_t* cr, GdiArcKind kind, double left, double top, double right, double bottom, GdiPoint start,
                GdiPoint end);
void AddRoundRectPath(cairo_t* cr, double left, double top, double width, double height, double rx, double ry);

// Bezier curves flattened as the players draw them: the control polygon split at t = 0.5 three
// levels deep, eight pieces of four control points each, every coordinate truncated.
void SplitCubicBezier(const std::array<GdiPoint, 4>& curve, std::array<std::array<GdiPoint, 4>, 8>& pieces);
// Draws the eight pieces' control polygons with the pen.
void DrawCubicBezier(GdiCanvas& canvas, const std::array<GdiPoint, 4>& curve);

}  // namespace img
