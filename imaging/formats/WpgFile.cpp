/*
 * Draws WPG1 and WPG2 vector pictures on a GdiCanvas by walking their records in order. RenderWpg
 * reads the header and the extent, derives the mapping that centres the picture in the target, and
 * hands both to a player whose loop cuts out one record at a time. Attribute records change the
 * player's state (pen, brush, gradient, colour map, text box), and later figure records draw with
 * it, so the order of records matters. Figures send their points through one transform and mapping
 * step, then fill and outline separately. Code that swaps the canvas pen or brush for a while puts
 * the player's own back afterwards.
 */
#include "imaging/formats/WpgFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/ByteReader.h"

namespace img {

namespace {

// Indexed by the file's pattern number and read through WpgFillPattern, which checks the range.
// The rows are stored bottom first, so WpgPatternBrush turns them over.
constexpr std::array<std::array<uint8_t, 8>, 26> kWpgPatterns = {{
    {},
    {},
    {0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99, 0x33},
    {0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x11},
    {0x08, 0x10, 0x20, 0x40, 0x80, 0x01, 0x02, 0x04},
    {0xDD, 0xDD, 0x77, 0x77, 0xDD, 0xDD, 0x77, 0x77},
    {0xAA, 0x11, 0xAA, 0x44, 0xAA, 0x11, 0xAA, 0x44},
    {0x01, 0x82, 0x44, 0x28, 0x10, 0x28, 0x44, 0x82},
    {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC},
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x20, 0x00},
    {0x22, 0x00, 0x88, 0x00, 0x22, 0x00, 0x88, 0x00},
    {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
    {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD},
    {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF},
    {0xFF, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF},
    {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF},
    {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00},
    {0xFF, 0x99, 0x99, 0xFF, 0xFF, 0x99, 0x99, 0xFF},
    {0x88, 0x88, 0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88},
    {0x08, 0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08},
    {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99},
    {0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11, 0x88},
}};

// Colours for WPG1 indexes as long as no colour map record has been read; Wpg1Colour then looks in
// the map alone.
constexpr std::array<GdiColor, 16> kWpgDefaultColours = {{{0, 0, 0},
                                                          {0, 0, 128},
                                                          {0, 128, 0},
                                                          {0, 128, 128},
                                                          {128, 0, 0},
                                                          {128, 0, 128},
                                                          {128, 128, 0},
                                                          {192, 192, 192},
                                                          {128, 128, 128},
                                                          {0, 0, 255},
                                                          {0, 255, 0},
                                                          {0, 255, 255},
                                                          {255, 0, 0},
                                                          {255, 0, 255},
                                                          {255, 255, 0},
                                                          {255, 255, 255}}};

// A variable-length number: a byte, 0xFF and a 16-bit value, or (with bit 15 of that set) a
// 31-bit value in two words.
uint32_t WpgVarLen(orv::ByteReader& r) {
    // The byte 0x12 gives 18; FF 34 12 gives 0x1234; FF 01 80 02 00 has bit 15 set in its first
    // word and gives (1 << 16) | 2 = 65538. The high word comes first, although each word is
    // little-endian. Running out of bytes shows only in the reader's state, which the caller has
    // to test.
    const uint8_t b = r.U8();
    if (b != 0xFF) return b;
    const uint16_t v = r.U16LE();
    if (!(v & 0x8000)) return v;
    const uint16_t w = r.U16LE();
    return (uint32_t(v & 0x7FFF) << 16) | w;
}

// Signed 16.16 fixed point: 0x00018000 is 98304, which gives 1.5.
double WpgFixed(int32_t v) { return v / 65536.0; }

// A brush pattern's tile from the file's rows (bottom first).
GdiBrush WpgPatternBrush(int index, GdiColor fore, GdiColor back) {
    GdiBrush b;
    b.kind = GdiBrushKind::Pattern;
    b.color = fore;
    b.back = back;
    const auto& rows = WpgFillPattern(index);
    // The file's last row becomes the brush's first.
    for (size_t y = 0; y < 8; ++y) b.rows[y] = rows[7 - y];
    return b;
}

// The start record's extent.
struct WpgExtent {
    // 0 means 16-bit coordinates in the records; other values mean 32-bit ones of which the upper
    // word is used.
    int precision = 0;
    int ox = 0, oy = 0, width = 0, height = 0;
};

// Succeeds only with a positive width and height, because FitWpgPicture divides by both. A WPG1
// file leaves the origin and the precision at 0.
bool ReadWpgExtent(std::span<const uint8_t> bytes, const WpgHeader& h, WpgExtent& e) {
    if (h.wpg1) {
        // WPG1 keeps its start record (type 15) right behind the 16-byte header, so the fields are
        // read at fixed offsets rather than through firstRecord.
        if (bytes.size() < 24 || bytes[16] != 15) return false;
        e.width = orv::LoadU16LE(bytes.data() + 20);
        e.height = orv::LoadU16LE(bytes.data() + 22);
        return e.width > 0 && e.height > 0;
    }
    // The start record has type 1 in its second byte. Its data are taken to begin four bytes in:
    // class, type, and two variable-length numbers of one byte each.
    if (h.firstRecord + 4 > bytes.size() || bytes[h.firstRecord + 1] != 1) return false;
    orv::ByteReader r(bytes);
    r.Seek(h.firstRecord + 4);
    r.Skip(4);  // units per inch
    e.precision = r.U8();
    int v[4];
    for (int& x : v) {
        if (e.precision == 0) {
            x = r.I16LE();
        } else {
            // The low word comes first in a little-endian 32-bit value and is skipped: 00 80 64 00
            // reads as 100.
            r.Skip(2);
            x = r.U16LE();
        }
    }
    if (!r.Ok()) return false;
    e.ox = v[0], e.oy = v[1];
    // The four values are two corners, not a corner and a size: 10, 20, 110, 70 gives an origin of
    // 10, 20 and an extent of 100 by 50.
    e.width = v[2] - v[0], e.height = v[3] - v[1];
    return e.width > 0 && e.height > 0;
}

// Plays one file's records. Attribute records update the members, figure records draw with them,
// and ObjectHeader refreshes the per-object flags and transform for WPG2 figures. It holds the
// canvas by reference and the bytes as a span, so both must outlive Run.
class WpgPlayer {
public:
    WpgPlayer(GdiCanvas& canvas, std::span<const uint8_t> bytes, const WpgHeader& h, const WpgExtent& ext,
              const WpgMapping& m, const DrawArea& target, const WpgRenderOptions& o)
        : c_(canvas), data_(bytes), h_(h), precision_(ext.precision), m_(m), target_(target), options_(o) {}

    void Run() {
        // The canvas starts with the player's own pen and brush, so a figure before the first
        // attribute record is drawn in black.
        c_.SetPen(pen_);
        c_.SetBrush(brush_);
        orv::ByteReader r(data_);
        r.Seek(h_.firstRecord);
        // The end record's type differs between the versions. It is still passed to the handler,
        // which ignores it.
        const int endType = h_.wpg1 ? 16 : 2;
        while (r.Ok() && r.Remaining() > 0) {
            int type;
            if (h_.wpg1) {
                type = r.U8();
            } else {
                recordClass_ = r.U8();
                type = r.U8();
                // WPG2 has one more variable-length number before the length. Its value isn't
                // needed, but it must be consumed or the length would be read from the wrong
                // bytes.
                WpgVarLen(r);
            }
            const uint32_t length = WpgVarLen(r);
            if (!r.Ok() || length > r.Remaining()) break;  // runs past the end
            // The reader moves past the whole record here, and the handler gets just the record's
            // bytes. A handler that stops early or ignores its type therefore can't shift where
            // the next record starts.
            const std::span<const uint8_t> d = r.Bytes(length);
            if (h_.wpg1)
                Wpg1Record(type, d);
            else
                Wpg2Record(type, d);
            // Type 0 ends the picture too, in both versions.
            if (type == endType || type == 0) break;
        }
    }

private:
    // ---- mapping ----
    // Device coordinates far outside any target are held at a distance an int keeps.
    static int Device(double v) { return v == v ? int(std::clamp(v, -1e9, 1e9)) : 0; }
    // The result is truncated to a whole device coordinate.
    int Mx(double x) const { return Device(m_.left + m_.scaleX * (x - m_.originX)); }
    // scaleY is negative, since y grows upwards in the file and downwards on the canvas. With
    // bottom 200, scaleY -2 and originY 0, a y of 30 lands on 140.
    int My(double y) const { return Device(m_.bottom + m_.scaleY * (y - m_.originY)); }
    GdiPoint Map(double x, double y) const { return {double(Mx(x)), double(My(y))}; }

    // A WPG2 coordinate in the file's precision.
    int Coord(orv::ByteReader& r, bool isSigned) const {
        // Signedness makes a difference for 16-bit coordinates only; in the wider form the upper
        // word is taken as unsigned.
        if (precision_ == 0) return isSigned ? r.I16LE() : r.U16LE();
        r.Skip(2);
        return r.U16LE();
    }
    // The point pipeline: transform, translation, mapping.
    GdiPoint Pipe(int x, int y) const {
        // t_[0] and t_[1] scale x and y, t_[2] carries y into x and t_[3] carries x into y. The
        // products are cut to whole file units before the translation is added: x = 3 with t_[0] =
        // 1.5 gives 4.5, then 4, and a tx_ of 10 makes it 14.
        double px = x, py = y;
        if (transform_) {
            px = std::trunc(x * t_[0] + y * t_[2]);
            py = std::trunc(x * t_[3] + y * t_[1]);
        }
        if (translation_) px += tx_, py += ty_;
        return Map(px, py);
    }

    // Reads the header in front of a WPG2 object and leaves the reader at the object's own data.
    // It has to run before any figure reader, because Pipe and the painting code use the flags and
    // the transform it sets.
    void ObjectHeader(orv::ByteReader& r) {
        // Everything is reset first, so nothing carries over from the previous object.
        filled_ = closed_ = framed_ = winding_ = transform_ = translation_ = false;
        t_[0] = t_[1] = 1;
        t_[2] = t_[3] = 0;
        tx_ = ty_ = 0;
        const uint8_t a = r.U8(), b = r.U8();
        // The bits of the first byte tell which optional fields follow. The fields are packed in
        // this order, so even the unused ones must be skipped exactly or all later values shift.
        if (a & 0x80) r.Skip(4);
        if (a & 0x20) r.Skip(2);
        if (a & 0x10) {
            r.Skip(4);
            // The full matrix comes in the order of t_: both scales, then both cross terms.
            for (double& t : t_) t = WpgFixed(r.I32LE());
            transform_ = true;
        } else {
            // Without the full matrix, the scales and the cross terms are optional on their own; a
            // missing pair keeps its identity values of 1, 1 or 0, 0.
            if (a & 0x08) t_[0] = WpgFixed(r.I32LE()), t_[1] = WpgFixed(r.I32LE()), transform_ = true;
            if (a & 0x04) t_[2] = WpgFixed(r.I32LE()), t_[3] = WpgFixed(r.I32LE()), transform_ = true;
        }
        if (a & 0x02) {
            const auto block = r.Bytes(12);
            if (block.size() == 12) {
                // Two 6-byte numbers, x then y. The 16-bit word in the middle of each is used as a
                // signed whole number, and the words around it are ignored.
                tx_ = int16_t(orv::LoadU16LE(block.data() + 2));
                ty_ = int16_t(orv::LoadU16LE(block.data() + 8));
                translation_ = true;
            }
        }
        if (a & 0x01) r.Skip(8);
        // The frame and winding bits count only together with the fill or close bit. A value of
        // 0xA0 gives filled and framed, while 0x80 alone leaves all four flags false, which
        // Outline then draws as an open line.
        if (b & 0x60) {
            winding_ = b & 0x10;
            filled_ = b & 0x20;
            closed_ = b & 0x40;
            framed_ = b & 0x80;
        }
    }

    // ---- colours, pens, brushes ----
    GdiColor Wpg1Colour(int index) const {
        // Once a map was read the defaults are no longer consulted, even for an index past the end
        // of a short map; such an index gives a default GdiColor.
        if (colourMap_) return index < int(map_.size()) ? map_[size_t(index)] : GdiColor{};
        return index >= 0 && index < 16 ? kWpgDefaultColours[size_t(index)] : GdiColor{};
    }
    // A WPG2 colour of 8-bit components, or of 16-bit ones whose high byte counts; alpha skipped.
    static GdiColor Colour(orv::ByteReader& r, bool wide) {
        GdiColor c;
        uint8_t* dst[3] = {&c.r, &c.g, &c.b};
        for (uint8_t* d : dst) *d = wide ? uint8_t(r.U16LE() >> 8) : r.U8();
        // The fourth component is read to bring the reader to the next colour, which two-colour
        // gradients depend on.
        wide ? (void)r.U16LE() : (void)r.U8();
        return c;
    }
    void SelectBrush() {
        // Rebuilds the brush from pattern_, fore_ and back_. Callers must have stored their new
        // values before calling it.
        if (pattern_ != 0)
            brush_ = WpgPatternBrush(pattern_, fore_, back_);
        else
            brush_ = {GdiBrushKind::Solid, fore_};
        c_.SetBrush(brush_);
    }

    // Paints a figure's region with the brush (or a gradient), outline after.
    void PaintPolygon(const std::vector<GdiPoint>& pts, bool gradient) {
        // A gradient that was painted replaces the brush fill altogether.
        if (gradient && Gradient(pts, false)) return;
        // The fill is drawn without a pen, since the caller draws the outline itself and may want
        // none.
        c_.SetPen({kPenNull});
        c_.SetBrush(brush_);
        c_.Polygon(pts, winding_);
        c_.SetPen(pen_);
    }
    // Needs both the gradient settings (0x2F or 0x30) and a gradient colour record (0x31 or 0x32).
    // Figures of a single pixel in either direction fall back to the plain brush.
    bool GradientApplies(double w, double h) const { return gradFlag_ && gradType_ != 0 && w > 1 && h > 1; }
    // Fills the figure (a polygon, or the ellipse of its box) with the gradient: false when none
    // applies.
    bool Gradient(const std::vector<GdiPoint>& pts, bool ellipse) {
        // The box of the points decides where the gradient runs. Taking the minimum and maximum
        // also puts the two corners ArcRecord passes in order, whichever way they lie.
        double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
        for (const GdiPoint& p : pts)
            l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
        if (pts.empty() || !GradientApplies(r - l, b - t)) return false;
        // The gradients paint boxes, bands and circles that reach past the figure, and this clip
        // gives them its shape. It must be popped before returning, or later records would be
        // clipped too.
        if (ellipse)
            c_.PushClipEllipse(l, t, r, b);
        else
            c_.PushClip(pts, winding_);
        if (gradType_ == 1)
            LinearGradient(int64_t(l), int64_t(t), int64_t(r - l), int64_t(b - t));
        else
            RadialGradient(int64_t(l), int64_t(t), int64_t(r - l), int64_t(b - t));
        c_.PopClip();
        // The bands and rings leave their own pen and brush on the canvas.
        c_.SetPen(pen_);
        c_.SetBrush(brush_);
        return true;
    }
    static GdiColor Truncated(const double col[3]) {
        auto ch = [](double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); };
        return {ch(col[0]), ch(col[1]), ch(col[2])};
    }
    // Bands of the gradient are painted only where the target shows them: a figure may reach far
    // past it (a few bytes can scale a figure to millions of pixels).
    void LinearGradient(int64_t x, int64_t y, int64_t w, int64_t h) {
        const double d[3] = {double(grad2_.r) - fore_.r, double(grad2_.g) - fore_.g, double(grad2_.b) - fore_.b};
        // Equal end colours leave nothing to grade.
        if (std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])}) == 0) return;
        // The reference point is where the foreground colour starts, as a fraction of the box in
        // 65535ths: a width of 200 with xRef_ 32768 puts it 100 pixels in. The products need 64
        // bits.
        const int64_t cx = w * xRef_ / 65535, cy = h * yRef_ / 65535;
        const double angle = angle_;
        // `span` pixels of bands `bw` wide from `from` in direction `dir` while the band's start
        // stays on the figure's side of `to`; only the bands over [lo, hi) are painted.
        auto bands = [&](int64_t span, int64_t from, int64_t to, int dir, double lo, double hi, auto&& fill) {
            if (span == 0) return;
            const int64_t bw = span == 1 ? 1 : 2;
            // The number of colour steps from fore_ towards grad2_: a span of 100 pixels has bands
            // 2 wide and n = 51.
            const int64_t n = span == 1 ? 1 : span / 2 + 1;
            // How many bands start before the figure's edge. From 100 up to 200 that is (100 + 1)
            // / 2 = 50; from 100 down to 0 it is 100 / 2 + 1 = 51, because there the band starting
            // exactly at the edge counts as well.
            const int64_t count =
                dir > 0 ? (to > from ? (to - from + bw - 1) / bw : 0) : (from >= to ? (from - to) / bw + 1 : 0);
            double first = 0, last = double(count);
            // These are the band numbers that meet [lo, hi), widened by one at each end against
            // rounding. Going down, a band covers the pixels from its start upwards, hence the
            // added bw.
            if (dir > 0)
                first = std::floor((lo - double(from)) / double(bw)) - 1,
                last = std::ceil((hi - double(from)) / double(bw)) + 1;
            else
                first = std::floor((double(from) - hi) / double(bw)) - 1,
                last = std::ceil((double(from) + double(bw) - lo) / double(bw)) + 1;
            // Clamping as doubles comes first, so the conversion to an integer can't overflow when
            // the target lies far from the figure.
            const int64_t k0 = int64_t(std::clamp(first, 0.0, double(count)));
            const int64_t k1 = int64_t(std::clamp(last, 0.0, double(count)));
            double col[3] = {double(fore_.r), double(fore_.g), double(fore_.b)};
            // Jumps the colour over the bands left out, so the visible ones look as if painting
            // had begun at the reference point. With a difference of 255 and n = 51 each band adds
            // 5, so starting at band 10 adds 50.
            if (k0 > 0)
                for (int i = 0; i < 3; ++i) col[i] += double(k0) * (d[i] / double(n));
            for (int64_t k = k0; k < k1; ++k) {
                const GdiColor now = Truncated(col);
                for (int i = 0; i < 3; ++i) col[i] += d[i] / double(n);
                fill(double(from + dir * k * bw), double(bw), now);
            }
        };
        const double left = target_.x, right = double(target_.x) + target_.width;
        const double top = target_.y, bottom = double(target_.y) + target_.height;
        // At these angles the colour changes along x, so whole columns are filled: first from the
        // reference point to the right, then to the left.
        if (angle == 90 || angle == 270) {
            auto column = [&](double bx, double bw, GdiColor c) { c_.FillBox(bx, double(y), bw, double(h), c); };
            bands(w - cx, x + cx, x + w, 1, left, right, column);
            bands(cx, x + cx, x, -1, left, right, column);
            return;
        }
        // Here the colour changes along y, in rows below and then above the reference point.
        if (angle == 0 || angle == 180 || angle == 360) {
            auto row = [&](double by, double bw, GdiColor c) { c_.FillBox(double(x), by, double(w), bw, c); };
            bands(h - cy, y + cy, y + h, 1, top, bottom, row);
            bands(cy, y + cy, y, -1, top, bottom, row);
            return;
        }
        // Sloped iso-colour lines through the reference point; bands run to the farthest corner
        // on each side.
        const double t = std::abs(std::tan(angle * 0.017453));
        const bool down = angle < 90 || (angle > 180 && angle < 270);
        // (ux, uy) is the unit vector along a line of equal colour, and (-uy, ux) points across
        // it. At 45 degrees the lines run down to the right.
        const double ux = 1 / std::sqrt(1 + t * t), uy = (down ? t : -t) / std::sqrt(1 + t * t);
        const double rx = double(x + cx), ry = double(y + cy);
        // Longer than the box's diagonal, so a band stretched this far both ways crosses the whole
        // figure; the clip trims the rest.
        const double reach = double(w) + double(h) + 4;
        const GdiPoint corners[4] = {{double(x), double(y)},
                                     {double(x + w), double(y)},
                                     {double(x), double(y + h)},
                                     {double(x + w), double(y + h)}};
        const GdiPoint shown[4] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
        // The half on each side of the line through the reference point is graded separately, and
        // both start from fore_.
        for (int side : {1, -1}) {
            const GdiPoint* far = nullptr;
            double best = 0;
            for (const GdiPoint& k : corners) {
                const double dist = side * ((k.x - rx) * -uy + (k.y - ry) * ux);  // across the lines
                if (dist > best) best = dist, far = &k;
            }
            // With the reference point in a corner or on an edge, one side may have no corner at
            // all and so nothing to paint.
            if (!far) continue;
            int64_t n = int64_t(std::hypot(far->x - rx, far->y - ry));
            // Bands about 2 pixels apart on the way to the corner: 100 pixels give 51 bands.
            if (n > 1) n = n / 2 + 1;
            if (n == 0) continue;
            // The bands over the target: the fractions of the way across the lines to the far
            // corner at which its corners lie.
            double lo = 1e300, hi = -1e300;
            for (const GdiPoint& k : shown) {
                // 0 is the line through the reference point and 1 the line through the far corner.
                // The divisor isn't 0, since the chosen corner lies at a positive distance on this
                // side.
                const double f = ((k.x - rx) * -uy + (k.y - ry) * ux) / ((far->x - rx) * -uy + (far->y - ry) * ux);
                lo = std::min(lo, f), hi = std::max(hi, f);
            }
            // Same widening and clamping as for the straight bands. A target wholly on the other
            // side yields k0 == k1, or just a band or so from the widening.
            const int64_t k0 = int64_t(std::clamp(std::floor(lo * double(n)) - 1, 0.0, double(n)));
            const int64_t k1 = int64_t(std::clamp(std::ceil(hi * double(n)) + 1, 0.0, double(n)));
            double col[3] = {double(fore_.r), double(fore_.g), double(fore_.b)};
            if (k0 > 0)
                for (int i = 0; i < 3; ++i) col[i] += double(k0) * (d[i] / double(n));
            // Neighbouring bands of one colour are painted as one: a large figure has many more
            // bands than there are colours between the two ends.
            int64_t first = k0;
            for (int64_t k = k0; k < k1; ++k) {
                const GdiColor colour = Truncated(col);
                for (int i = 0; i < 3; ++i) col[i] += d[i] / double(n);
                // The band is put off while the next one has the same colour; `first` then still
                // marks where the run began. If one channel goes from 0 to 10 over 51 bands, about
                // ten polygons are drawn instead of 51.
                if (k + 1 < k1 && Truncated(col) == colour) continue;
                // The last band runs on to 1.5 times the distance, so rounding can't leave a gap
                // at the far corner.
                const double f0 = double(first) / double(n), f1 = k + 1 == n ? 1.5 : double(k + 1) / double(n);
                first = k + 1;
                const GdiPoint a{rx + (far->x - rx) * f0, ry + (far->y - ry) * f0};
                const GdiPoint b{rx + (far->x - rx) * f1, ry + (far->y - ry) * f1};
                const std::vector<GdiPoint> band = {{a.x - reach * ux, a.y - reach * uy},
                                                    {a.x + reach * ux, a.y + reach * uy},
                                                    {b.x + reach * ux, b.y + reach * uy},
                                                    {b.x - reach * ux, b.y - reach * uy}};
                c_.SetPen({kPenNull});
                c_.SetBrush({GdiBrushKind::Solid, colour});
                c_.Polygon(band, false);
            }
        }
    }
    void RadialGradient(int64_t x, int64_t y, int64_t w, int64_t h) {
        // The radius of the largest ring, half the box's shorter side.
        int64_t m = std::min(w, h) / 2;
        if (m == 0) return;
        // The ground colour, which stays visible outside the largest ring.
        c_.FillBox(double(x), double(y), double(w), double(h), grad2_);
        const double cx = double(x) + double(w) * xRef_ / 65535, cy = double(y) + double(h) * yRef_ / 65535;
        // The colour goes from grad2_ at the rim to fore_ at the centre in s steps while the
        // radius shrinks by 1 per ring. A box of 100 by 100 has m = 50 and s = 49, so the radii
        // run from 50 down to 2.
        const int64_t s = m > 1 ? m - 1 : 1;
        const double step[3] = {(double(fore_.r) - grad2_.r) / double(s), (double(fore_.g) - grad2_.g) / double(s),
                                (double(fore_.b) - grad2_.b) / double(s)};
        double col[3] = {double(grad2_.r), double(grad2_.g), double(grad2_.b)};
        c_.SetPen({kPenNull});
        // Only the rings the target shows: those larger than its farthest corner from the centre
        // are all covered by the smallest of them, those smaller than its nearest point are not
        // seen.
        const double left = target_.x, right = double(target_.x) + target_.width;
        const double top = target_.y, bottom = double(target_.y) + target_.height;
        const double farthest = std::hypot(std::max(std::abs(left - cx), std::abs(right - cx)),
                                           std::max(std::abs(top - cy), std::abs(bottom - cy)));
        // 0 when the centre lies inside the target; otherwise the distance to the closest point of
        // its edge.
        const double nearest =
            std::hypot(std::max({0.0, left - cx, cx - right}), std::max({0.0, top - cy, cy - bottom}));
        // Ring i has radius m - i. With m = 1000 and a farthest corner 300 away, i0 is 699: that
        // ring has radius 301 and covers the whole target, so the 699 larger ones can be skipped.
        const int64_t i0 = int64_t(std::clamp(std::floor(double(m) - farthest) - 1, 0.0, double(s)));
        const int64_t i1 = int64_t(std::clamp(std::ceil(double(m) - nearest) + 2, 0.0, double(s)));
        // The colour last painted beneath the next ring. It stays unset when larger rings were
        // skipped, which forces the first visible ring to be painted, as the ground still shows
        // grad2_ there.
        std::optional<GdiColor> under;
        if (i0 == 0)
            under = grad2_;
        else
            for (int k = 0; k < 3; ++k) col[k] = std::clamp(col[k] + double(i0) * step[k], 0.0, 255.0);
        // Radius and colour have to advance by the same number of rings.
        m -= i0;
        // Each ring is painted over the larger one before it: a ring of that one's colour changes
        // nothing and is left out.
        for (int64_t i = i0; i < i1 && m > 0; ++i) {
            if (const GdiColor colour = Truncated(col); colour != under) {
                c_.SetBrush({GdiBrushKind::Solid, colour});
                c_.Ellipse(cx - double(m), cy - double(m), cx + double(m), cy + double(m));
                under = colour;
            }
            --m;
            for (int k = 0; k < 3; ++k) col[k] = std::clamp(col[k] + step[k], 0.0, 255.0);
        }
    }

    // ---- WPG1 ----
    void Wpg1Record(int type, std::span<const uint8_t> d) {
        orv::ByteReader r(d);
        switch (type) {
        case 1: {  // fill attributes
            // Style 0 is no fill, 1 is solid, 2 to 63 are patterns on white, and 64 upwards is
            // plain white. A pattern number beyond the table gets the empty tile from
            // WpgFillPattern.
            const int style = r.U8(), index = r.U8();
            if (!r.Ok()) return;
            const GdiColor colour = Wpg1Colour(index);
            if (style == 0)
                brush_ = {GdiBrushKind::Null};
            else if (style == 1)
                brush_ = {GdiBrushKind::Solid, colour};
            else if (style < 64)
                brush_ = WpgPatternBrush(style, colour, {255, 255, 255});
            else
                brush_ = {GdiBrushKind::Solid, {255, 255, 255}};
            c_.SetBrush(brush_);
            return;
        }
        case 2: {  // line attributes
            const int style = r.U8(), index = r.U8();
            if (!r.Ok()) return;
            // WPG1 lines are drawn 1 wide, and styles other than 0 are solid.
            pen_ = {style == 0 ? kPenNull : kPenSolid, 1, Wpg1Colour(index)};
            c_.SetPen(pen_);
            return;
        }
        case 5: {
            // Unlike the point lists of types 6 and 8, a single line has unsigned coordinates.
            const int x1 = r.U16LE(), y1 = r.U16LE(), x2 = r.U16LE(), y2 = r.U16LE();
            if (!r.Ok()) return;
            const GdiPoint line[2] = {Map(x1, y1), Map(x2, y2)};
            c_.Polyline(line);
            return;
        }
        case 6:
        case 8: {
            std::vector<GdiPoint> pts = SignedPoints(r);
            if (pts.empty()) return;
            if (type == 8) {
                winding_ = false;
                // The fill comes first, so the outline lies on top of it. The first point is then
                // repeated to close that outline, which is drawn as a polyline.
                PaintPolygon(pts, false);
                pts.push_back(pts.front());
            }
            c_.Polyline(pts);
            return;
        }
        case 9: Wpg1Ellipse(r); return;
        case 14: {
            r.Skip(2);  // the start index: the map fills from entry 0
            // The count is limited to 256 and to the whole entries the record holds. A braced list
            // is evaluated left to right, so the count word has been read before Remaining is
            // asked.
            const size_t count = std::min<size_t>({r.U16LE(), 256, r.Remaining() / 3});
            if (!r.Ok()) return;
            map_.assign(count, {});
            for (GdiColor& col : map_) col.r = r.U8(), col.g = r.U8(), col.b = r.U8();
            colourMap_ = true;
            return;
        }
        case 19:
            if (d.size() < 4) return;
            // WPG1 curves have no object header, so the flags Polycurve and Pipe look at are
            // cleared by hand; the curve comes out open, unfilled and untransformed.
            filled_ = closed_ = framed_ = winding_ = transform_ = translation_ = false;
            r.Skip(4);
            Polycurve(r, true);
            return;
        default: return;
        }
    }
    std::vector<GdiPoint> SignedPoints(orv::ByteReader& r) {
        const size_t count = std::min<size_t>(r.U16LE(), r.Remaining() / 4);
        std::vector<GdiPoint> pts;
        if (!r.Ok()) return pts;
        pts.reserve(count);
        for (size_t k = 0; k < count; ++k) {
            const int x = r.I16LE(), y = r.I16LE();
            pts.push_back(Map(x, y));
        }
        return pts;
    }
    void Wpg1Ellipse(orv::ByteReader& r) {
        const int cx = r.U16LE(), cy = r.U16LE(), rx = r.U16LE(), ry = r.U16LE();
        const int rotation = r.U16LE(), start = r.U16LE(), end = r.U16LE(), flags = r.U16LE();
        if (!r.Ok() || rotation != 0) return;
        // Because y is flipped, a is the lower left corner on the canvas and b the upper right.
        const GdiPoint a = Map(cx - rx, cy - ry), b = Map(cx + rx, cy + ry);
        const GdiPoint centre = Map(cx, cy);
        // Both 0 to 360 and 0 to 359 count as a whole ellipse; other angles give an arc.
        if (start != 0 || (end != 360 && end != 359)) {
            auto radial = [&](int deg) {
                // Angles run counterclockwise in the file. Subtracting from 360 makes up for y
                // growing downwards: 90 degrees gives a sine of -1, a point 10000 above the
                // centre.
                const double rad = (360 - deg) * 0.01745329252;
                return GdiPoint{centre.x + 10000 * std::cos(rad), centre.y + 10000 * std::sin(rad)};
            };
            const int kind = flags & 3;
            c_.Arc(kind == 2   ? GdiArcKind::Chord
                   : kind == 1 ? GdiArcKind::Pie
                               : GdiArcKind::Arc,
                   a.x, a.y, b.x, b.y, radial(start), radial(end));
            return;
        }
        // Without either of these bits only the outline is drawn.
        if (flags & 3) {
            c_.SetPen({kPenNull});
            c_.Ellipse(a.x, a.y, b.x, b.y);
            c_.SetPen(pen_);
        }
        c_.SetBrush({GdiBrushKind::Null});
        c_.Ellipse(a.x, a.y, b.x, b.y);
        c_.SetBrush(brush_);
    }

    // ---- WPG2 ----
    void Wpg2Record(int type, std::span<const uint8_t> d) {
        orv::ByteReader r(d);
        switch (type) {
        case 0x0F: TextData(d); return;
        case 0x15:
        case 0x16:
            // In each of these cases the header goes first: it moves the reader to the figure's
            // data and sets the flags the figure is drawn with.
            ObjectHeader(r);
            Polyline(r);
            return;
        case 0x17:
            ObjectHeader(r);
            Polycurve(r, false);
            return;
        case 0x18:
            ObjectHeader(r);
            Rectangle(r);
            return;
        case 0x19:
            ObjectHeader(r);
            ArcRecord(r);
            return;
        case 0x1D: TextBlock(r); return;
        case 0x25:
        case 0x26: {
            const GdiColor col = Colour(r, type == 0x26);
            // The size is checked instead of the reader's state, so a record that ends right after
            // its three colour components, without the fourth, is still accepted.
            if (d.size() < (type == 0x26 ? 6u : 3u)) return;
            pen_.color = col;
            c_.SetPen(pen_);
            return;
        }
        case 0x29: {
            const int s = r.U16LE();
            if (!r.Ok() || s > 15) return;
            // Styles 1 to 4 are dashes and 5 to 7 dots; from 8 on, even numbers are dash-dot and
            // odd ones dash-dot-dot, so 9 is dash-dot-dot.
            pen_.style = s == 0         ? kPenSolid
                         : s <= 4       ? kPenDash
                         : s <= 7       ? kPenDot
                         : (s % 2 == 0) ? kPenDashDot
                                        : kPenDashDotDot;
            c_.SetPen(pen_);
            return;
        }
        case 0x2B: {
            const int w = r.I16LE();
            if (!r.Ok()) return;
            // The width is in file units and is scaled like x: 30 at a scale of 0.25 gives 7. It
            // is clamped first because converting a double outside the range of int16_t is
            // undefined.
            pen_.width = int16_t(std::clamp(w * m_.scaleX, -32768.0, 32767.0));
            c_.SetPen(pen_);
            return;
        }
        case 0x2F:
        case 0x30: {
            // Cleared before reading, so a record that is too short turns gradients off rather
            // than keeping the old angle.
            gradFlag_ = false;
            const int32_t a = r.I32LE();
            const int xr = r.U16LE(), yr = r.U16LE();
            if (!r.Ok()) return;
            angle_ = WpgFixed(a), xRef_ = xr, yRef_ = yr;
            gradFlag_ = true;
            return;
        }
        case 0x31:
        case 0x32: {
            if (recordClass_ == 3) return;
            // A new foreground colour ends the gradient in force, unless this record sets up
            // another one below.
            gradType_ = 0;
            const bool wide = type == 0x32;
            const int g = r.U8();
            if (!r.Ok()) return;
            if (g == 0) {
                const GdiColor col = Colour(r, wide);
                // Sizes without the colour's fourth component: 1 byte for the kind and 3 or 6 for
                // the colour. The gradient form below has 2 more for the count.
                if (d.size() < (wide ? 7u : 4u)) return;
                fore_ = col;
            } else {
                const size_t count = r.U16LE();
                if (!r.Ok() || count == 0) return;
                const GdiColor first = Colour(r, wide);
                if (d.size() < (wide ? 9u : 6u)) return;
                fore_ = first;
                // The end colour is taken from a list of exactly two. With another count the
                // previous grad2_ stays, which is white at the start.
                if (pattern_ == 0 && count == 2) {
                    const GdiColor second = Colour(r, wide);
                    if (r.Ok()) grad2_ = second;
                }
                // A pattern rules out a gradient, and so do equal end colours. The kind is kept as
                // it stands: Gradient paints 1 as linear and other values as radial.
                if (pattern_ == 0 && !(grad2_ == fore_)) gradType_ = g;
            }
            SelectBrush();
            return;
        }
        case 0x33:
        case 0x34: {
            const GdiColor col = Colour(r, type == 0x34);
            if (d.size() < (type == 0x34 ? 6u : 3u)) return;
            back_ = col;
            // The background colour shows only in patterns, so a solid brush needs no update.
            if (pattern_ != 0) SelectBrush();
            return;
        }
        case 0x35: {
            gradType_ = 0;
            const int n = r.U16LE();
            if (!r.Ok()) return;
            // Must be stored before SelectBrush, which reads it.
            pattern_ = n;
            if (n != 0) SelectBrush();
            return;
        }
        default: return;
        }
    }

    void Polyline(orv::ByteReader& r) {
        const size_t each = precision_ == 0 ? 4 : 8;
        const size_t count = std::min<size_t>(r.U16LE(), r.Remaining() / each);
        if (!r.Ok()) return;
        std::vector<GdiPoint> pts;
        pts.reserve(count);
        for (size_t k = 0; k < count; ++k) {
            const int x = Coord(r, true), y = Coord(r, true);
            pts.push_back(Pipe(x, y));
        }
        // Two points enclose no area. The outline follows in either case.
        if (filled_ && pts.size() > 2) PaintPolygon(pts, true);
        Outline(pts);
    }
    void Outline(const std::vector<GdiPoint>& pts) {
        // An open figure is drawn as a line whatever the frame flag says. A closed one is outlined
        // only when framed, using an empty brush so that the fill beneath survives.
        if (!closed_) {
            c_.Polyline(pts);
        } else if (framed_) {
            c_.SetBrush({GdiBrushKind::Null});
            c_.Polygon(pts, winding_);
            c_.SetBrush(brush_);
        }
    }

    void Polycurve(orv::ByteReader& r, bool wpg1) {
        // Bytes per point. A node has three points: the control point before it, the node itself,
        // and the control point after it.
        const size_t each = wpg1 || precision_ == 0 ? 4 : 8;
        const size_t nodes = std::min<size_t>(r.U16LE(), r.Remaining() / (3 * each));
        if (!r.Ok() || nodes == 0) return;
        std::vector<GdiPoint> p;
        p.reserve(nodes * 3);
        for (size_t k = 0; k < nodes * 3; ++k) {
            int x, y;
            if (wpg1)
                x = r.I16LE(), y = r.I16LE();
            else
                x = Coord(r, true), y = Coord(r, true);
            p.push_back(Pipe(x, y));
        }
        std::vector<GdiPoint> path;
        // Unfilled curves are drawn at once, one by one. For a filled figure each curve is split
        // into 8 pieces of 4 points and collected, because the area can be painted only when the
        // whole outline is known.
        auto curve = [&](GdiPoint a, GdiPoint b, GdiPoint c, GdiPoint d) {
            if (!filled_) {
                DrawCubicBezier(c_, {a, b, c, d});
                return;
            }
            std::array<std::array<GdiPoint, 4>, 8> pieces;
            SplitCubicBezier({a, b, c, d}, pieces);
            for (const auto& piece : pieces) path.insert(path.end(), piece.begin(), piece.end());
        };
        // A curve runs from one node to the next through the two control points between them.
        // Three nodes use points 1 to 4 and then 4 to 7; closing the figure adds 7, 8, 0, 1.
        for (size_t i = 0; i + 1 < nodes; ++i) curve(p[3 * i + 1], p[3 * i + 2], p[3 * i + 3], p[3 * i + 4]);
        if (closed_) curve(p[3 * (nodes - 1) + 1], p[3 * (nodes - 1) + 2], p[0], p[1]);
        if (!filled_ || path.empty()) return;
        // A curved figure is filled with the brush, without a gradient.
        PaintPolygon(path, false);
        Outline(path);
    }

    void Rectangle(orv::ByteReader& r) {
        const int x1 = Coord(r, false), y1 = Coord(r, false), x2 = Coord(r, false), y2 = Coord(r, false);
        double rx = r.U16LE(), ry = r.U16LE();
        if (!r.Ok()) return;
        // The radii are lengths, so the scales apply to them but the cross terms and the
        // translation don't.
        if (transform_) rx *= t_[0], ry *= t_[1];
        // Rounded to the nearest pixel: 10 at a scale of 0.27 gives 3. The absolute value is
        // needed because scaleY is negative. If either radius rounds to 0, the corners are drawn
        // square.
        rx = std::floor(std::abs(rx * m_.scaleX) + 0.5);
        ry = std::floor(std::abs(ry * m_.scaleY) + 0.5);
        const GdiPoint a = Pipe(x1, y1), b = Pipe(x2, y2);
        if (rx != 0 && ry != 0) {
            if (filled_) {
                c_.SetPen({kPenNull});
                c_.RoundRect(a.x, a.y, b.x, b.y, rx, ry);
                c_.SetPen(pen_);
            }
            if (framed_) {
                c_.SetBrush({GdiBrushKind::Null});
                c_.RoundRect(a.x, a.y, b.x, b.y, rx, ry);
                c_.SetBrush(brush_);
            }
            return;
        }
        // Square corners go through the polygon path, which is what lets a rectangle have a
        // gradient.
        if (filled_) PaintPolygon({{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}}, true);
        if (framed_) {
            c_.SetBrush({GdiBrushKind::Null});
            c_.Rectangle(a.x, a.y, b.x, b.y);
            c_.SetBrush(brush_);
        }
    }

    void ArcRecord(orv::ByteReader& r) {
        const int cx = Coord(r, false), cy = Coord(r, false), rx = Coord(r, false), ry = Coord(r, false);
        const int sx = Coord(r, true), sy = Coord(r, true), ex = Coord(r, true), ey = Coord(r, true);
        const int kind = r.U16LE();
        if (!r.Ok()) return;
        const GdiPoint a = Pipe(cx - rx, cy - ry), b = Pipe(cx + rx, cy + ry);
        // The end points are stored relative to the centre.
        const GdiPoint start = Pipe(cx + sx, cy + sy), end = Pipe(cx + ex, cy + ey);
        // The comparison is made after mapping, so two ends that fall on the same device pixel
        // also make a whole ellipse.
        if (start == end) {
            if (filled_ && !Gradient({a, b}, true)) {
                c_.SetPen({kPenNull});
                c_.Ellipse(a.x, a.y, b.x, b.y);
                c_.SetPen(pen_);
            }
            if (framed_) {
                c_.SetBrush({GdiBrushKind::Null});
                c_.Ellipse(a.x, a.y, b.x, b.y);
                c_.SetBrush(brush_);
            }
            return;
        }
        if (!closed_) return;
        // One call paints both the area and the outline here; the part that isn't wanted gets an
        // empty brush or pen.
        c_.SetBrush(filled_ ? brush_ : GdiBrush{GdiBrushKind::Null});
        c_.SetPen(framed_ ? pen_ : GdiPen{kPenNull});
        c_.Arc(kind != 0 ? GdiArcKind::Chord : GdiArcKind::Pie, a.x, a.y, b.x, b.y, start, end);
        c_.SetBrush(brush_);
        c_.SetPen(pen_);
    }

    // ---- text ----
    void TextBlock(orv::ByteReader& r) {
        // Only remembers the box; the text comes in a later record, which TextData places here.
        // The header is read for its transform.
        ObjectHeader(r);
        const int x1 = Coord(r, false), y1 = Coord(r, false), x2 = Coord(r, false), y2 = Coord(r, false);
        if (!r.Ok()) return;
        const GdiPoint a = Pipe(x1, y1), b = Pipe(x2, y2);
        // With y flipped, the second corner holds the top and the first one the bottom.
        textLeft_ = a.x, textTop_ = b.y;
        textRight_ = std::min(b.x, double(target_.x + target_.width));
        textBottom_ = a.y;
    }
    void TextData(std::span<const uint8_t> d) {
        // Before a text block has been read all four edges are 0, so the text is dropped here.
        if (textRight_ <= textLeft_ || textBottom_ <= textTop_) return;
        GdiFont font;
        // Text starts out at 8 points, converted to pixels and rounded: 8 at 72 dpi.
        font.height = std::trunc(8 * options_.dpi / 72 + 0.5);
        GdiTextAlign align = GdiTextAlign::Left;
        size_t at = 0;
        // Steps over the formatting codes in front of the text, picking up font and alignment. The
        // first byte below 0xD0 ends the loop as the start of the text.
        while (at < d.size()) {
            const uint8_t b = d[at];
            if (b >= 0xF0) {
                size_t k = at + 1;
                while (k < d.size() && d[k] != b) ++k;
                // These codes end with the same byte they began with. If that byte never comes,
                // `at` passes the end and no text is drawn.
                at = k + 1;
                continue;
            }
            if (b >= 0xD0) {
                if (at + 4 > d.size()) return;
                const uint8_t group = d[at + 1];
                const size_t sizeAt = at + 2;
                const size_t size = orv::LoadU16LE(d.data() + sizeAt);
                auto u16 = [&](size_t off) -> int {
                    // Offsets count from the size field, and -1 marks a value past the end of the
                    // data, which the tests for > 0 below reject.
                    return sizeAt + off + 2 <= d.size() ? orv::LoadU16LE(d.data() + sizeAt + off) : -1;
                };
                if (b == 0xD4 && group == 0x1B) {
                    const int v = u16(8);
                    // The size is in 1/3600 inch: 600 at 72 dpi gives 12 pixels.
                    if (v > 0) font.height = std::trunc(v * options_.dpi / 3600);
                } else if (b == 0xD4 && group == 0x1A) {
                    if (u16(38) > 0) {
                        std::string name;
                        // Two bytes per character, of which the low one is used. The name ends at
                        // a zero, at the end of the data or after 31 characters.
                        for (size_t k = sizeAt + 40; k + 2 <= d.size() && name.size() < 31; k += 2) {
                            const uint16_t ch = orv::LoadU16LE(d.data() + k);
                            if (ch == 0) break;
                            // Upper case makes the searches for ITALIC and BOLD work however the
                            // name was written.
                            name += char(std::toupper(ch & 0xFF));
                        }
                        if (!name.empty()) {
                            font.face = name;
                            font.italic = name.find("ITALIC") != std::string::npos;
                            font.bold = name.find("BOLD") != std::string::npos;
                        }
                    }
                } else if (b == 0xD3 && group == 0x05 && sizeAt + 5 < d.size()) {
                    const uint8_t j = d[sizeAt + 5];
                    if (j == 2) align = GdiTextAlign::Center;
                    if (j == 3) align = GdiTextAlign::Right;
                }
                // The size counts from the code's first byte, two before the size field: a code at
                // 10 with size 12 leads on to 22. Sizes of 0 to 2 step past the 4-byte head
                // instead, so the loop always moves on.
                at = size > 2 ? sizeAt + size - 2 : sizeAt + 2;
                continue;
            }
            break;
        }
        if (at >= d.size()) return;
        // The first byte is taken as it is and the run continues while bytes are 32 to 127, so the
        // next code ends it. A first byte of 0xC4 becomes the UTF-8 pair C3 84 below.
        std::string run(1, char(d[at]));
        for (size_t k = at + 1; k < d.size() && d[k] >= 32 && d[k] <= 127; ++k) run += char(d[k]);
        // A start byte above 127 is a Western character.
        if (uint8_t(run[0]) >= 0x80)
            run = std::string{char(0xC0 | (uint8_t(run[0]) >> 6)), char(0x80 | (run[0] & 0x3F))} + run.substr(1);
        // The font has to be set before measuring, as the width depends on it.
        c_.SetFont(font);
        const double width = c_.TextWidth(run), box = textRight_ - textLeft_;
        if (width > 0 && width > box) {
            // Text too wide for its box is narrowed, not made smaller: height 20, width 200 and
            // box 150 give 15 / 20 = 0.75.
            font.widthScale = std::trunc(font.height * box / width) / font.height;
            c_.SetFont(font);
        }
        c_.SetTextColor({0, 0, 0});
        c_.SetTextAlign(align);
        // Centred and right-aligned runs stand on their block's middle and right edge.
        const double x = align == GdiTextAlign::Center  ? (textLeft_ + textRight_) / 2
                         : align == GdiTextAlign::Right ? textRight_
                                                        : textLeft_;
        c_.Text(x, textTop_, run);
        // Leaves the canvas left-aligned, so an alignment doesn't outlast its own text.
        c_.SetTextAlign(GdiTextAlign::Left);
    }

    GdiCanvas& c_;
    std::span<const uint8_t> data_;
    WpgHeader h_;
    int precision_;
    WpgMapping m_;
    DrawArea target_;
    WpgRenderOptions options_;
    // The class byte of the current WPG2 record; colour records of class 3 don't change the brush.
    int recordClass_ = 0;
    // The pen and brush in force for the file. The canvas may hold others while a figure is drawn,
    // and these are what it is set back to.
    GdiPen pen_{kPenSolid, 1, {0, 0, 0}};
    GdiBrush brush_{GdiBrushKind::Solid, {0, 0, 0}};
    GdiColor fore_{0, 0, 0}, back_{255, 255, 255}, grad2_{255, 255, 255};
    int pattern_ = 0;
    bool gradFlag_ = false;
    int gradType_ = 0;
    // In degrees; the reference point below is in 65535ths of the figure's box.
    double angle_ = 0;
    int xRef_ = 0, yRef_ = 0;
    bool filled_ = false, closed_ = false, framed_ = false, winding_ = false, transform_ = false, translation_ = false;
    double t_[4] = {1, 1, 0, 0};
    int tx_ = 0, ty_ = 0;
    // Device coordinates of the last text block.
    double textLeft_ = 0, textTop_ = 0, textRight_ = 0, textBottom_ = 0;
    // Kept apart from map_ because a colour map that was read may have no entries and still
    // replaces the defaults.
    bool colourMap_ = false;
    std::vector<GdiColor> map_;
};

}  // namespace

const std::array<uint8_t, 8>& WpgFillPattern(int index) {
    // Static because a reference to it is returned.
    static const std::array<uint8_t, 8> kEmpty{};
    return index >= 0 && index < int(kWpgPatterns.size()) ? kWpgPatterns[size_t(index)] : kEmpty;
}

bool ReadWpgHeader(std::span<const uint8_t> bytes, WpgHeader& header) {
    if (bytes.size() < 16 || bytes.size() > kMaxDrawingFileBytes) return false;
    // Byte 9 must be 22, and byte 10 then tells the version: 0 or 1 is WPG1, anything higher is
    // read as WPG2. The header is written only once these checks have passed.
    if (bytes[0] != 0xFF || bytes[1] != 'W' || bytes[2] != 'P' || bytes[3] != 'C' || bytes[9] != 22) return false;
    header.wpg1 = bytes[10] < 2;
    header.firstRecord = orv::LoadU32LE(bytes.data() + 4);
    return true;
}

bool FitWpgPicture(std::span<const uint8_t> bytes, const WpgHeader& header, int left, int top, int right, int bottom,
                   WpgMapping& mapping, DrawArea& fitted) {
    WpgExtent e;
    if (!ReadWpgExtent(bytes, header, e)) return false;
    // The smaller scale is the one at which the whole picture fits; the other direction gets equal
    // margins. An extent of 100 by 100 in an area of 200 by 100 has sx = 2 and sy = 1, so the
    // margin is 50 on the left and on the right.
    const double sx = double(right - left) / e.width, sy = double(bottom - top) / e.height;
    int fl = left, ft = top, fr = right, fb = bottom;
    if (sx >= sy) {
        const int margin = int(((right - left) - sy * e.width) / 2);
        fl += margin, fr -= margin;
    } else {
        const int margin = int(((bottom - top) - sx * e.height) / 2);
        ft += margin, fb -= margin;
    }
    fitted = {fl, ft, fr - fl, fb - ft};
    // The scales are taken again from the fitted area, as the margins were cut to whole pixels.
    // The picture then fills that area exactly, though the two scales may differ slightly.
    mapping.scaleX = double(fr - fl) / e.width;
    mapping.left = fl;
    // Negative, and paired with the bottom edge: the origin's y lands on fb, and origin plus
    // height on ft.
    mapping.scaleY = double(ft - fb) / e.height;
    mapping.bottom = fb;
    mapping.originX = e.ox, mapping.originY = e.oy;
    return true;
}

bool WpgPictureSize(std::span<const uint8_t> bytes, int& width, int& height) {
    WpgHeader h;
    WpgExtent e;
    if (!ReadWpgHeader(bytes, h) || !ReadWpgExtent(bytes, h, e)) return false;
    // In the file's own units, not pixels. Both outputs are left alone on failure.
    width = e.width, height = e.height;
    return true;
}

bool RenderWpg(GdiCanvas& canvas, std::span<const uint8_t> bytes, const DrawArea& target,
               const WpgRenderOptions& options) {
    WpgHeader h;
    if (!ReadWpgHeader(bytes, h) || target.width <= 0 || target.height <= 0) return false;
    WpgMapping m;
    DrawArea fitted;
    WpgExtent e;
    // The extent is read here for the player as well, which needs its precision to know how wide
    // the coordinates are.
    if (!ReadWpgExtent(bytes, h, e) ||
        !FitWpgPicture(bytes, h, target.x, target.y, target.x + target.width, target.y + target.height, m, fitted))
        return false;
    // The player gets the whole target, margins included, and uses it to skip gradient bands
    // nobody sees and to limit the text's right edge.
    WpgPlayer player(canvas, bytes, h, e, m, target, options);
    player.Run();
    // True once the header and the extent are good. Records cut short later just end the drawing,
    // and what came before stays on the canvas.
    return true;
}

}  // namespace img
