/*
 * Draws GDI-style figures, text and pictures on a cairo context and converts between packed DIBs
 * and cairo surfaces. A figure method builds a path, passes it to Fill and Stroke, which use the
 * current brush and pen and keep the path, and then clears it. Text methods go through SelectFont,
 * whose returned factor brings metrics taken at a reduced size back to full size. The constructor
 * saves the context and each pushed clip saves it again, so saves and restores must stay paired.
 * The free Add...Path functions append to the current path and leave painting to the caller.
 */
#include "imaging/GdiCanvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/DepthConvert.h"

namespace img {

namespace {

// Glyphs that would stand taller than this on the device are filled as outlines: cairo makes an
// image of each glyph it shows, at its full size, and keeps thousands of them (of every face and
// size shown) after the drawing is gone. At this size the images kept take tens of megabytes at
// most; filled outlines look the same.
constexpr double kMaxGlyphImagePixels = 64;
// Outlines are taken at this size at most and scaled to the glyphs' size.
constexpr double kMaxGlyphPixels = 256;

void GdiSetSource(cairo_t* cr, GdiColor c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

uint32_t GdiArgb(GdiColor c) { return 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

// An 8 x 8 tile: a pattern's rows, or a hatch's lines on a clear ground (or on the background
// colour).
cairo_surface_t* GdiBrushTile(const GdiBrush& brush) {
    const bool hatch = brush.kind == GdiBrushKind::Hatch;
    const bool clear = hatch && !brush.opaque;
    cairo_surface_t* tile = cairo_image_surface_create(clear ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, 8, 8);
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) return tile;
    cairo_surface_flush(tile);
    uint8_t* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < 8; ++x) {
            bool on = false;
            if (!hatch) {
                // The highest bit is the leftmost pixel: a row of 0x81 sets x 0 and 7.
                on = (brush.rows[size_t(y)] >> (7 - x)) & 1;
                row[x] = on ? GdiArgb(brush.color) : GdiArgb(brush.back);
                continue;
            }
            switch (brush.hatch) {
            case 0: on = y == 4; break;                 // horizontal
            case 1: on = x == 4; break;                 // vertical
            case 2: on = x == y; break;                 // forward diagonal
            case 3: on = x == 7 - y; break;             // backward diagonal
            case 4: on = x == 4 || y == 4; break;       // cross
            default: on = x == y || x == 7 - y; break;  // diagonal cross
            }
            row[x] = on ? GdiArgb(brush.color) : clear ? 0 : GdiArgb(brush.back);
        }
    }
    cairo_surface_mark_dirty(tile);
    return tile;
}

}  // namespace

// The destructor undoes this save, so cr gets its earlier state back and must outlive the canvas.
CairoGdiCanvas::CairoGdiCanvas(cairo_t* cr) : cr_(cr) { cairo_save(cr_); }

CairoGdiCanvas::~CairoGdiCanvas() {
    for (; clips_ > 0; --clips_) cairo_restore(cr_);
    cairo_restore(cr_);
}

// The setting is part of the cairo state, so one made after a PushClip is gone again after its
// PopClip.
void CairoGdiCanvas::SetPixelEdges(bool on) {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
}

// Paints the current path with the brush and keeps the path for the Stroke that follows. A Null
// brush or an unusable picture paints nothing, and the outline is still drawn.
void CairoGdiCanvas::Fill(bool winding) {
    if (brush_.kind == GdiBrushKind::Null) return;
    cairo_set_fill_rule(cr_, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    if (brush_.kind == GdiBrushKind::Solid) {
        GdiSetSource(cr_, brush_.color);
        cairo_fill_preserve(cr_);
        return;
    }
    if (brush_.kind == GdiBrushKind::Picture) {
        // Tiled in device pixels from the canvas's origin, as GDI tiles a brush.
        if (!brush_.picture || !ValidateDib(brush_.picture->data(), brush_.picture->size())) return;
        const std::span<const uint8_t> bytes(*brush_.picture);
        const int64_t tw = GetDibWidth(bytes.data()), th = std::abs(GetDibHeight(bytes.data()));
        // What the figure can show: a tile larger than that is made only as far as it is seen.
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
        cairo_fill_extents(cr_, &x1, &y1, &x2, &y2);
        cairo_clip_extents(cr_, &cx1, &cy1, &cx2, &cy2);
        const double l = std::floor(std::max(x1, cx1)), t = std::floor(std::max(y1, cy1));
        const double r = std::ceil(std::min(x2, cx2)), b = std::ceil(std::min(y2, cy2));
        if (!(r > l && b > t)) return;
        CairoSurfaceRef part;
        cairo_matrix_t at;
        cairo_matrix_init_identity(&at);
        // Worth it for a tile of more than 65536 pixels when the visible box is smaller than the
        // tile; the bound of 1e9 keeps the casts to int64_t in range. Otherwise the whole tile is
        // converted.
        if (tw * th > (int64_t(1) << 16) && (r - l) * (b - t) < double(tw * th) && std::abs(l) < 1e9 &&
            std::abs(t) < 1e9) {
            const int64_t x0 = int64_t(l), y0 = int64_t(t);
            const int64_t nx = std::min<int64_t>(int64_t(r - l), tw), ny = std::min<int64_t>(int64_t(b - t), th);
            std::vector<int> cols, rows;
            // The double remainder also maps negative coordinates into the tile: with tw 10, x -3
            // gives -3, then 7.
            for (int64_t x = x0; x < x0 + nx; ++x) cols.push_back(int(((x % tw) + tw) % tw));
            for (int64_t y = y0; y < y0 + ny; ++y) rows.push_back(int(((y % th) + th) % th));
            const PackedDib picked = PickDibPixels(bytes, cols, rows);
            if (!picked.IsNull()) part = DibToCairoSurface(std::span<const uint8_t>(picked.Data(), picked.Size()));
            // A pattern matrix leads from user space to the pattern, hence the minus signs: x0
            // must land on the part's column 0.
            cairo_matrix_init_translate(&at, -double(x0), -double(y0));
        } else {
            // Converted once and kept until the brush has another picture; a failed conversion is
            // remembered too and not tried again.
            if (tileOf_ != brush_.picture) tile_ = DibToCairoSurface(bytes), tileOf_ = brush_.picture;
            part = tile_;
        }
        if (!part) return;
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part.get());
        cairo_pattern_set_matrix(pattern, &at);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        cairo_set_source(cr_, pattern);
        cairo_fill_preserve(cr_);
        cairo_pattern_destroy(pattern);
        return;
    }
    cairo_surface_t* tile = GdiBrushTile(brush_);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr_, pattern);
    cairo_fill_preserve(cr_);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(tile);
}

void CairoGdiCanvas::Stroke() {
    if (pen_.style == kPenNull) return;
    // As in GDI, a pen of width 0 still draws one unit wide.
    const double width = std::max(1.0, pen_.width);
    cairo_set_line_width(cr_, width);
    // Lengths of line and gap by turns, in user units and independent of the pen's width.
    static const double dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6}, dashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (pen_.style) {
    case kPenDash: cairo_set_dash(cr_, dash, 2, 0); break;
    case kPenDot: cairo_set_dash(cr_, dot, 2, 0); break;
    case kPenDashDot: cairo_set_dash(cr_, dashDot, 4, 0); break;
    case kPenDashDotDot: cairo_set_dash(cr_, dashDotDot, 6, 0); break;
    default: cairo_set_dash(cr_, nullptr, 0, 0); break;
    }
    GdiSetSource(cr_, pen_.color);
    cairo_stroke_preserve(cr_);
    // Dashes would otherwise stay on the context for strokes made outside this method.
    cairo_set_dash(cr_, nullptr, 0, 0);
}

void CairoGdiCanvas::Polyline(std::span<const GdiPoint> points) {
    if (points.size() < 2) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    Stroke();
    cairo_new_path(cr_);
}

// Fill goes before Stroke so that the outline lies over the fill. Two points are enough, and draw
// a line.
void CairoGdiCanvas::Polygon(std::span<const GdiPoint> points, bool winding) {
    if (points.size() < 2) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_close_path(cr_);
    Fill(winding);
    Stroke();
    cairo_new_path(cr_);
}

void CairoGdiCanvas::Rectangle(double left, double top, double right, double bottom) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, std::min(left, right), std::min(top, bottom), std::abs(right - left), std::abs(bottom - top));
    Fill(false);
    Stroke();
    cairo_new_path(cr_);
}

void CairoGdiCanvas::RoundRect(double left, double top, double right, double bottom, double ew, double eh) {
    const double l = std::min(left, right), t = std::min(top, bottom), w = std::abs(right - left),
                 h = std::abs(bottom - top);
    cairo_new_path(cr_);
    // ew and eh are the full axes of the corner ellipse, so half of each is the radius, held to
    // half the side: for w 100, ew 30 gives 15 and ew 300 gives 50.
    AddRoundRectPath(cr_, l, t, w, h, std::min(w / 2, std::abs(ew) / 2), std::min(h / 2, std::abs(eh) / 2));
    Fill(false);
    Stroke();
    cairo_new_path(cr_);
}

void CairoGdiCanvas::Ellipse(double left, double top, double right, double bottom) {
    cairo_new_path(cr_);
    AddEllipsePath(cr_, left, top, right, bottom);
    Fill(false);
    Stroke();
    cairo_new_path(cr_);
}

void CairoGdiCanvas::Arc(GdiArcKind kind, double left, double top, double right, double bottom, GdiPoint start,
                         GdiPoint end) {
    if (right == left || bottom == top) return;
    cairo_new_path(cr_);
    AddArcPath(cr_, kind, left, top, right, bottom, start, end);
    if (kind != GdiArcKind::Arc) Fill(false);
    Stroke();
    cairo_new_path(cr_);
}

// Selects the face and a font matrix and returns the factor by which the caller must multiply its
// metrics. The em is measured on the device along both axes and capped: an em of 1024 pixels gives
// 4 and a font taken at 256. A negative height counts as positive, and an em that is not finite is
// reported as 0 with factor 1.
double CairoGdiCanvas::SelectFont(double* deviceEm) {
    cairo_select_font_face(cr_, font_.face.c_str(), font_.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font_.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    const double h = std::max(1.0, std::abs(font_.height)), w = h * std::max(0.01, font_.widthScale);
    // The font's em on the device, along both of its axes.
    double wx = w, wy = 0, hx = 0, hy = h;
    cairo_user_to_device_distance(cr_, &wx, &wy);
    cairo_user_to_device_distance(cr_, &hx, &hy);
    const double em = std::max(std::hypot(wx, wy), std::hypot(hx, hy));
    if (deviceEm) *deviceEm = std::isfinite(em) ? em : 0;
    const double shrink = std::isfinite(em) && em > kMaxGlyphPixels ? em / kMaxGlyphPixels : 1;
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, w / shrink, h / shrink);
    cairo_set_font_matrix(cr_, &m);
    return shrink;
}

double CairoGdiCanvas::TextWidth(const std::string& text) {
    if (text.empty()) return 0;
    const double shrink = SelectFont();
    cairo_text_extents_t ext;
    cairo_text_extents(cr_, text.c_str(), &ext);
    // The advance, not the ink, so that blanks at the end count too.
    return ext.x_advance * shrink;
}

void CairoGdiCanvas::Text(double x, double y, const std::string& text) {
    if (text.empty()) return;
    double em = 0;
    const double shrink = SelectFont(&em);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    const double ascent = fe.ascent * shrink, descent = fe.descent * shrink;
    const double width = TextWidth(text);
    // Offset of the baseline's start from (x, y), which is the top left of the text's cell when no
    // case below applies. With ascent 12, descent 4 and width 40, Center gives ox -20 and Bottom
    // gives oy -4.
    double ox = 0, oy = ascent;
    if (align_ == GdiTextAlign::Center) ox = -width / 2;
    if (align_ == GdiTextAlign::Right) ox = -width;
    if (base_ == GdiTextBase::Baseline) oy = 0;
    if (base_ == GdiTextBase::Bottom) oy = -descent;
    cairo_save(cr_);
    cairo_new_path(cr_);
    // Moving to (x, y) first makes it the centre of the turn. The minus sign makes font_.angle, in
    // degrees, run counter-clockwise in cairo's y-down space.
    cairo_translate(cr_, x, y);
    if (font_.angle != 0) cairo_rotate(cr_, -font_.angle * M_PI / 180.0);
    if (textBack_) {
        // The cells of the text: its advance by the font's ascent and descent.
        cairo_rectangle(cr_, ox, oy - ascent, width, ascent + descent);
        GdiSetSource(cr_, *textBack_);
        cairo_fill(cr_);
    }
    GdiSetSource(cr_, textColor_);
    // Up to 64 device pixels cairo shows glyph images, up to 256 the outlines are taken at full
    // size, and above that they are taken at 256 and enlarged by shrink.
    if (shrink == 1 && em <= kMaxGlyphImagePixels) {
        cairo_move_to(cr_, ox, oy);
        cairo_show_text(cr_, text.c_str());
    } else {
        // Large text: nothing of it where the target shows nothing; else its outlines, taken at
        // the font's size (or a smaller one) and filled at the full one. An em's height on either
        // side holds what a glyph draws past its advance.
        double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
        cairo_clip_extents(cr_, &cx1, &cy1, &cx2, &cy2);
        const double cell = ascent + descent;
        const bool seen =
            ox - cell < cx2 && ox + width + cell > cx1 && oy - ascent - cell < cy2 && oy + descent + cell > cy1;
        if (seen) {
            // The outline is copied out in user units and appended again after the move and the
            // scale, so the same numbers now give a path shrink times larger. Translating first
            // keeps ox and oy out of the scaling.
            cairo_move_to(cr_, 0, 0);
            cairo_text_path(cr_, text.c_str());
            cairo_path_t* outline = cairo_copy_path(cr_);
            cairo_new_path(cr_);
            cairo_translate(cr_, ox, oy);
            cairo_scale(cr_, shrink, shrink);
            cairo_append_path(cr_, outline);
            cairo_path_destroy(outline);
            cairo_fill(cr_);
        }
    }
    cairo_restore(cr_);
    // The path is not part of what cairo_restore brings back, so it is cleared here.
    cairo_new_path(cr_);
}

void CairoGdiCanvas::FillBox(double left, double top, double width, double height, GdiColor color) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, left, top, width, height);
    GdiSetSource(cr_, color);
    cairo_fill(cr_);
}

// Narrows the current clip until the matching PopClip. A polygon without points gives an empty
// path, and clipping to that lets nothing through.
void CairoGdiCanvas::PushClip(std::span<const GdiPoint> polygon, bool winding) {
    cairo_save(cr_);
    ++clips_;
    cairo_new_path(cr_);
    for (size_t i = 0; i < polygon.size(); ++i)
        (i == 0 ? cairo_move_to : cairo_line_to)(cr_, polygon[i].x, polygon[i].y);
    cairo_close_path(cr_);
    cairo_set_fill_rule(cr_, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
}

void CairoGdiCanvas::PushClipEllipse(double left, double top, double right, double bottom) {
    cairo_save(cr_);
    ++clips_;
    cairo_new_path(cr_);
    AddEllipsePath(cr_, left, top, right, bottom);
    cairo_clip(cr_);
}

void CairoGdiCanvas::PopClip() {
    // With no clip pushed, a restore would undo the constructor's save.
    if (clips_ == 0) return;
    --clips_;
    cairo_restore(cr_);
}

void CairoGdiCanvas::PolyPolygon(std::span<const std::vector<GdiPoint>> polygons, bool winding) {
    // The polygons share one path, so the fill rule sees them together: with even-odd, a polygon
    // inside another cuts a hole.
    cairo_new_path(cr_);
    for (const auto& polygon : polygons) {
        if (polygon.size() < 2) continue;
        cairo_move_to(cr_, polygon[0].x, polygon[0].y);
        for (size_t i = 1; i < polygon.size(); ++i) cairo_line_to(cr_, polygon[i].x, polygon[i].y);
        cairo_close_path(cr_);
    }
    Fill(winding);
    Stroke();
    cairo_new_path(cr_);
}

double CairoGdiCanvas::TextAscent() {
    const double shrink = SelectFont();
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    return fe.ascent * shrink;
}

// Maps the source rectangle onto the target one, samples the pixels that can be seen and paints
// them as one surface. A width or height opposite in sign to its source size mirrors the picture,
// because the scale turns negative while the clip is built from sorted corners.
void CairoGdiCanvas::Picture(std::span<const uint8_t> dib, int srcX, int srcY, int srcWidth, int srcHeight, double left,
                             double top, double width, double height) {
    if (srcWidth == 0 || srcHeight == 0 || width == 0 || height == 0) return;
    if (dib.empty() || !ValidateDib(dib.data(), dib.size())) return;
    const int w = GetDibWidth(dib.data()), h = std::abs(GetDibHeight(dib.data()));
    if (!DecodeLimits{}.Allows(w, h)) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, std::min(left, left + width), std::min(top, top + height), std::abs(width), std::abs(height));
    cairo_clip(cr_);
    cairo_translate(cr_, left, top);
    cairo_scale(cr_, width / srcWidth, height / srcHeight);
    cairo_translate(cr_, -double(srcX), -double(srcY));
    // User units are now the picture's pixels from its top left corner. Only the pixels the
    // clip lets through are made, and of those that share one device pixel only one: a picture
    // far larger than the target costs what the target shows.
    cairo_rectangle(cr_, 0, 0, w, h);
    cairo_clip(cr_);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    auto edge = [](double v, int size) { return std::isfinite(v) ? int64_t(std::clamp(v, 0.0, double(size))) : 0; };
    const int64_t c0 = edge(std::floor(x1), w), c1 = edge(std::ceil(x2), w);
    const int64_t r0 = edge(std::floor(y1), h), r1 = edge(std::ceil(y2), h);
    // Picture pixels one device pixel holds along an axis (1 when enlarged). A page's device
    // unit is a point, which a printer prints finer: four samples a point there.
    const cairo_surface_type_t target = cairo_surface_get_type(cairo_get_target(cr_));
    const bool page = target == CAIRO_SURFACE_TYPE_PDF || target == CAIRO_SURFACE_TYPE_PS ||
                      target == CAIRO_SURFACE_TYPE_SVG || target == CAIRO_SURFACE_TYPE_RECORDING ||
                      target == CAIRO_SURFACE_TYPE_SCRIPT;
    // Shown at a quarter of its size, a picture pixel spans 0.25 device pixels: the step is 4 on
    // an image surface but 1 on a page. A length of 0 takes the whole span as one sample, and the
    // negated test sends a NaN to step 1.
    auto step = [&](double dx, double dy, int64_t span) -> int64_t {
        cairo_user_to_device_distance(cr_, &dx, &dy);
        const double length = std::hypot(dx, dy) * (page ? 4 : 1);
        if (!(length < 1)) return 1;
        if (!(length > 0)) return span;
        return std::clamp<int64_t>(int64_t(1 / length), 1, span);
    };
    if (c1 > c0 && r1 > r0) {
        const int64_t sx = step(1, 0, c1 - c0), sy = step(0, 1, r1 - r0);
        std::vector<int> cols, rows;
        // The middle pixel stands for its group, and the last group is held to the edge: c0 0, c1
        // 10 and sx 4 pick columns 2, 6 and 9.
        for (int64_t x = c0; x < c1; x += sx) cols.push_back(int(std::min(x + sx / 2, c1 - 1)));
        for (int64_t y = r0; y < r1; y += sy) rows.push_back(int(std::min(y + sy / 2, r1 - 1)));
        const PackedDib part = PickDibPixels(dib, cols, rows);
        const CairoSurfaceRef surface =
            part.IsNull() ? nullptr : DibToCairoSurface(std::span<const uint8_t>(part.Data(), part.Size()));
        if (surface) {
            cairo_translate(cr_, double(c0), double(r0));
            // One pixel of the part covers sx by sy picture pixels; whatever the last group covers
            // past the picture is cut by the clip above.
            cairo_scale(cr_, double(sx), double(sy));
            cairo_set_source_surface(cr_, surface.get(), 0, 0);
            // Must follow cairo_set_source_surface, which makes the pattern that the filter
            // belongs to.
            cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
            cairo_paint(cr_);
        }
    }
    cairo_restore(cr_);
}

// Makes an opaque RGB24 surface from a packed DIB: uncompressed pictures of up to 8 bits through
// their colour table, the others by way of 24-bit pixels. An empty or invalid DIB, one beyond the
// limits or a failed step gives null.
CairoSurfaceRef DibToCairoSurface(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    if (bytes.empty() || !ValidateDib(bytes.data(), bytes.size())) return nullptr;
    const int width = GetDibWidth(bytes.data()), height = std::abs(GetDibHeight(bytes.data()));
    if (!limits.Allows(width, height)) return nullptr;
    const uint8_t* p = bytes.data();
    const int bits = GetDibBitCount(p);
    if (GetDibCompression(p) == BI_RGB && bits <= 8) {
        // Palette pictures straight through their colour table (a colour beyond it is black).
        uint32_t table[256] = {};
        // Colour entries after a core header are three bytes, blue, green and red; the other
        // headers have a fourth byte.
        const size_t entry = GetDibHeaderSize(p) == kCoreHeaderSize ? 3 : 4;
        const uint8_t* t = p + GetDibHeaderSize(p);
        const size_t colours = std::min<size_t>(CountDibColors(p), 256);
        for (size_t i = 0; i < colours; ++i)
            table[i] = (uint32_t(t[entry * i + 2]) << 16) | (uint32_t(t[entry * i + 1]) << 8) | t[entry * i];
        CairoSurfaceRef surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
        cairo_surface_flush(surface.get());
        uint8_t* pixels = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        const int64_t rowBytes = DibStride(width, bits);
        const uint8_t* rows = LocateDibPixels(p);
        const int perByte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        for (int row = 0; row < height; ++row) {
            // Stored bottom row first: with height 3, surface row 0 comes from stored row 2.
            const uint8_t* src = rows + int64_t(height - 1 - row) * rowBytes;
            auto* dst = reinterpret_cast<uint32_t*>(pixels + size_t(row) * size_t(stride));
            for (int col = 0; col < width; ++col) {
                // The leftmost pixel has the highest bits: at 4 bits, column 0 shifts by 4 and
                // column 1 by 0, both from byte 0.
                const unsigned v = (src[col / perByte] >> (8 - bits - (col % perByte) * bits)) & mask;
                dst[col] = 0xFF000000u | (v < colours ? table[v] : 0);
            }
        }
        cairo_surface_mark_dirty(surface.get());
        return surface;
    }
    PackedDib dib = PackedDib::CopyOf(bytes.data(), bytes.size());
    PackedDib rgb = bits == 24 && GetDibCompression(p) == BI_RGB
                        ? std::move(dib)
                        : ConvertDibFormat(dib, BI_RGB, 24, false, 2, 0, nullptr);
    if (rgb.IsNull()) return nullptr;
    CairoSurfaceRef surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(surface.get());
    uint8_t* pixels = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int row = 0; row < height; ++row) {
        const uint8_t* src = GetDibPixelAddressTopDown(rgb.Data(), 0, row);
        auto* dst = reinterpret_cast<uint32_t*>(pixels + size_t(row) * size_t(stride));
        for (int col = 0; col < width; ++col)
            dst[col] =
                0xFF000000u | (uint32_t(src[3 * col + 2]) << 16) | (uint32_t(src[3 * col + 1]) << 8) | src[3 * col];
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// The top byte is dropped. ARGB32 holds colours already multiplied by alpha, so half-transparent
// white comes out grey, as if laid on black.
PackedDib DibFromCairoSurface(cairo_surface_t* surface) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return {};
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return {};
    cairo_surface_flush(surface);
    const uint8_t* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface);
    return Create24BitDib(width, cairo_image_surface_get_height(surface), [&](int y, uint8_t* row) {
        const auto* src = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x, row += 3)
            row[0] = uint8_t(src[x]), row[1] = uint8_t(src[x] >> 8), row[2] = uint8_t(src[x] >> 16);
    });
}

// Appends a unit circle drawn through a scaled matrix. The old matrix is back before the caller
// strokes, so the pen keeps an even width. An empty box adds nothing, since a scale of 0 would put
// the context in an error state.
void AddEllipsePath(cairo_t* cr, double left, double top, double right, double bottom) {
    const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
    if (rx <= 0 || ry <= 0) return;
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, (left + right) / 2, (top + bottom) / 2);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

void AddArcPath(cairo_t* cr, GdiArcKind kind, double left, double top, double right, double bottom, GdiPoint start,
                GdiPoint end) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
    if (rx <= 0 || ry <= 0) return;
    // Counter-clockwise on the screen is the negative direction of cairo's y-down angles.
    const double a1 = std::atan2((start.y - cy) / ry, (start.x - cx) / rx);
    const double a2 = std::atan2((end.y - cy) / ry, (end.x - cx) / rx);
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // Starting at the centre makes the arc call draw the first side of the slice; closing the path
    // draws the second.
    if (kind == GdiArcKind::Pie) cairo_move_to(cr, 0, 0);
    cairo_arc_negative(cr, 0, 0, 1, a1, a2);
    if (kind != GdiArcKind::Arc) cairo_close_path(cr);
    cairo_restore(cr);
}

void AddRoundRectPath(cairo_t* cr, double left, double top, double width, double height, double rx, double ry) {
    cairo_new_sub_path(cr);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, left, top, width, height);
        return;
    }
    // Corners clockwise from the top right. cairo_arc joins each to the end of the one before,
    // which draws the straight sides.
    const double cx[4] = {left + width - rx, left + width - rx, left + rx, left + rx};
    const double cy[4] = {top + ry, top + height - ry, top + height - ry, top + ry};
    for (int k = 0; k < 4; ++k) {
        cairo_save(cr);
        cairo_translate(cr, cx[k], cy[k]);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, (k - 1) * M_PI / 2, k * M_PI / 2);
        cairo_restore(cr);
    }
    cairo_close_path(cr);
}

// Cuts the curve into eight pieces, stored in order along it because the first half is split
// before the second. Coordinates are truncated at the last level alone, so errors do not build up,
// and neighbours share the point m and still meet.
void SplitCubicBezier(const std::array<GdiPoint, 4>& curve, std::array<std::array<GdiPoint, 4>, 8>& pieces) {
    auto mid = [](GdiPoint a, GdiPoint b) { return GdiPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    size_t n = 0;
    // Each level splits every piece at t = 0.5 (de Casteljau); three levels make eight pieces.
    auto split = [&](auto&& self, const std::array<GdiPoint, 4>& c, int depth) -> void {
        if (depth == 3) {
            for (size_t i = 0; i < 4; ++i) pieces[n][i] = {std::trunc(c[i].x), std::trunc(c[i].y)};
            ++n;
            return;
        }
        const GdiPoint p01 = mid(c[0], c[1]), p12 = mid(c[1], c[2]), p23 = mid(c[2], c[3]);
        const GdiPoint p012 = mid(p01, p12), p123 = mid(p12, p23), m = mid(p012, p123);
        self(self, {c[0], p01, p012, m}, depth + 1);
        self(self, {m, p123, p23, c[3]}, depth + 1);
    };
    split(split, curve, 0);
}

void DrawCubicBezier(GdiCanvas& canvas, const std::array<GdiPoint, 4>& curve) {
    std::array<std::array<GdiPoint, 4>, 8> pieces;
    SplitCubicBezier(curve, pieces);
    // Joins the four control points of each piece by straight lines, 24 segments together, which
    // run close to so short a piece of the curve. Each piece is a polyline of its own, so on
    // CairoGdiCanvas a dash pattern starts anew with each.
    for (const auto& piece : pieces) canvas.Polyline(piece);
}

}  // namespace img
