#include "imaging/formats/WmfFile.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "common/ByteReader.h"
#include "imaging/DepthConvert.h"
#include "imaging/GdiCanvas.h"
#include "imaging/PackedDib.h"

namespace img {

namespace {

// Record function numbers.
enum : uint16_t {
    kEof = 0x0000,
    kSaveDc = 0x001E,
    kRestoreDc = 0x0127,
    kSetBkColor = 0x0201,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetPolyFillMode = 0x0106,
    kSetTextAlign = 0x012E,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kOffsetWindowOrg = 0x020F,
    kScaleWindowExt = 0x0410,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetViewportOrg = 0x0211,
    kScaleViewportExt = 0x0412,
    kMoveTo = 0x0214,
    kLineTo = 0x0213,
    kPolyline = 0x0325,
    kPolygon = 0x0324,
    kPolyPolygon = 0x0538,
    kRectangle = 0x041B,
    kRoundRect = 0x061C,
    kEllipse = 0x0418,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kPatBlt = 0x061D,
    kTextOut = 0x0521,
    kExtTextOut = 0x0A32,
    kIntersectClipRect = 0x0416,
    kExcludeClipRect = 0x0415,
    kSelectObject = 0x012D,
    kDeleteObject = 0x01F0,
    kCreatePen = 0x02FA,
    kCreateBrush = 0x02FC,
    kCreateFont = 0x02FB,
    kCreatePalette = 0x00F7,
    kCreatePatternBrush = 0x01F9,
    kCreateDibPatternBrush = 0x0142,
    kCreateRegion = 0x06FF,
    kDibBitBlt = 0x0940,
    kDibStretchBlt = 0x0B41,
    kStretchDib = 0x0F43,
    kSetDiBitsToDevice = 0x0D33,
};

}  // namespace

DecodeResult WmfFile::Parse(std::span<const uint8_t> metafile) {
    records_.clear();
    objects_ = 0;
    orv::ByteReader r(metafile);
    const uint16_t type = r.U16LE(), headerWords = r.U16LE();
    r.Skip(2);  // version
    const uint32_t sizeWords = r.U32LE();
    objects_ = r.U16LE();
    if (!r.Ok()) return DecodeResult::Truncated;
    if ((type != 1 && type != 2) || headerWords != 9) return DecodeResult::Unsupported;
    if (sizeWords < kWmfHeaderSize / 2) return DecodeResult::Damaged;
    if (uint64_t(sizeWords) * 2 > metafile.size()) return DecodeResult::Truncated;
    orv::ByteReader records(metafile.first(size_t(sizeWords) * 2));
    records.Seek(kWmfHeaderSize);
    while (records.Remaining() >= 6) {
        const uint32_t words = records.U32LE();
        const uint16_t function = records.U16LE();
        // A record below its own header, or past the end, ends the list.
        if (words < 3 || uint64_t(words) * 2 - 6 > records.Remaining()) break;
        const std::span<const uint8_t> params = records.Bytes(size_t(words) * 2 - 6);
        if (function == kEof) break;
        records_.push_back({function, params});
    }
    return DecodeResult::Ok;
}

namespace {

// Records that put something on the page.
bool Draws(uint16_t function) {
    switch (function) {
    case kLineTo:
    case kPolyline:
    case kPolygon:
    case kPolyPolygon:
    case kRectangle:
    case kRoundRect:
    case kEllipse:
    case kArc:
    case kPie:
    case kChord:
    case kPatBlt:
    case kTextOut:
    case kExtTextOut:
    case kDibBitBlt:
    case kDibStretchBlt:
    case kStretchDib:
    case kSetDiBitsToDevice: return true;
    default: return false;
    }
}

// The x, y of the first record of this function (its parameters are y, then x), among the
// set-up records before the first drawing one when `setUpOnly`; an extent of 0 on either side
// does not count.
std::optional<std::pair<int, int>> FirstPoint(const std::vector<WmfRecord>& records, uint16_t function, bool nonZero,
                                              bool setUpOnly = false) {
    for (const WmfRecord& rec : records) {
        if (setUpOnly && Draws(rec.function)) break;
        if (rec.function != function || rec.params.size() < 4) continue;
        const int y = int16_t(orv::LoadU16LE(rec.params.data())), x = int16_t(orv::LoadU16LE(rec.params.data() + 2));
        if (nonZero && (x == 0 || y == 0)) continue;
        return std::pair{x, y};
    }
    return std::nullopt;
}

}  // namespace

WmfBox WmfFile::WindowBox() const {
    const auto org = FirstPoint(records_, kSetWindowOrg, false), ext = FirstPoint(records_, kSetWindowExt, false);
    if (!ext) return {};
    const auto [ox, oy] = org.value_or(std::pair{0, 0});
    return {ox, oy, ox + ext->first, oy + ext->second};
}

namespace {

struct Rgb {
    double r = 0, g = 0, b = 0;
};
Rgb ColorRef(std::span<const uint8_t> p, size_t at) {
    if (at + 3 > p.size()) return {};
    return {p[at] / 255.0, p[at + 1] / 255.0, p[at + 2] / 255.0};
}

struct Pen {
    int style = 0;  // 5: none
    double width = 0;
    Rgb color;
};
// A cairo surface shared by the brush objects and saved states that hold it.
using SurfaceRef = CairoSurfaceRef;

struct Brush {
    int style = 0;  // 1: none
    Rgb color{1, 1, 1};
    SurfaceRef pattern;  // a pattern brush's tile, or null for a solid brush
};
struct Font {
    double height = 12;
    double escapement = 0;  // tenths of a degree
    bool bold = false, italic = false;
    std::string face = "sans-serif";
};
struct GdiObject {
    enum Kind { kOther, kPen, kBrush, kFont } kind = kOther;
    Pen pen;
    Brush brush;
    Font font;
};

// GDI's mapping: device = (logical - window origin) x viewport extent / window extent + viewport
// origin. Device units are the metafile's own; the player fits its first viewport into the
// target rectangle.
struct DcState {
    double wox = 0, woy = 0, wex = 1, wey = 1;
    double vox = 0, voy = 0, vex = 1, vey = 1;
    Pen pen;
    Brush brush;
    Font font;
    Rgb textColor, bkColor{1, 1, 1};
    int polyFill = 1;  // 1 alternate, 2 winding
    int bkMode = 2;    // 1 transparent, 2 opaque (GDI's default): text cells filled with bkColor
    uint16_t textAlign = 0;
    double curX = 0, curY = 0;
};

constexpr size_t kMaxSavedStates = 1024;

class Player {
public:
    Player(cairo_t* cr, const WmfFile& file, const WmfBox& frame, double x, double y, double w, double h,
           const DecodeLimits& limits)
        : cr_(cr), limits_(limits), x_(x), y_(y), w_(w), h_(h), objects_(file.ObjectCount()) {
        const WmfBox box = !frame.Empty() ? frame : file.WindowBox();
        if (!box.Empty()) {
            dc_.wox = box.left, dc_.woy = box.top;
            dc_.wex = box.right - box.left, dc_.wey = box.bottom - box.top;
        }
        // The metafile's device space: the viewport its set-up records (those before the first
        // drawing) set, else the window's extent at one device unit a logical unit. That box
        // fills the target; later viewport records move and scale what follows them in it.
        const auto vOrg = FirstPoint(file.Records(), kSetViewportOrg, false, true);
        const auto vExt = FirstPoint(file.Records(), kSetViewportExt, true, true);
        if (vExt) {
            if (box.Empty() && !FirstPoint(file.Records(), kSetWindowExt, true))
                dc_.wex = vExt->first, dc_.wey = vExt->second;  // no window: logical units are device units
            dc_.vex = vExt->first, dc_.vey = vExt->second;
        } else {
            dc_.vex = dc_.wex, dc_.vey = dc_.wey;
        }
        if (vOrg) dc_.vox = vOrg->first, dc_.voy = vOrg->second;
        devLeft_ = std::min(dc_.vox, dc_.vox + dc_.vex), devTop_ = std::min(dc_.voy, dc_.voy + dc_.vey);
        devWidth_ = std::abs(dc_.vex), devHeight_ = std::abs(dc_.vey);
    }

    void Play(const WmfFile& file) {
        cairo_save(cr_);
        cairo_rectangle(cr_, x_, y_, w_, h_);
        cairo_clip(cr_);
        for (const WmfRecord& rec : file.Records()) {
            p_ = rec.params;
            Record(rec.function);
        }
        while (!saved_.empty()) {
            saved_.pop_back();
            cairo_restore(cr_);
        }
        cairo_restore(cr_);
    }

private:
    // Parameter i as a signed 16-bit word; Need checks that n words are there.
    bool Need(size_t n) const { return p_.size() >= n * 2; }
    int P(size_t i) const { return int16_t(orv::LoadU16LE(p_.data() + 2 * i)); }
    unsigned U(size_t i) const { return orv::LoadU16LE(p_.data() + 2 * i); }

    // Logical units to the target's units, through the metafile's device units.
    double Dx(double lx) const {
        return x_ + ((lx - dc_.wox) * dc_.vex / dc_.wex + dc_.vox - devLeft_) * w_ / devWidth_;
    }
    double Dy(double ly) const {
        return y_ + ((ly - dc_.woy) * dc_.vey / dc_.wey + dc_.voy - devTop_) * h_ / devHeight_;
    }
    double Sx() const { return std::abs(dc_.vex / dc_.wex * w_ / devWidth_); }
    double Sy() const { return std::abs(dc_.vey / dc_.wey * h_ / devHeight_); }

    void Stroke() {
        if (dc_.pen.style == 5) return;
        const Rgb& c = dc_.pen.color;
        cairo_set_source_rgb(cr_, c.r, c.g, c.b);
        cairo_set_line_width(cr_, std::max(1.0, dc_.pen.width * Sx()));
        cairo_stroke_preserve(cr_);
    }
    void Fill() {
        if (dc_.brush.style == 1) return;
        if (dc_.brush.pattern) {
            // A brush pattern is in device pixels from the device's origin: the target's units
            // from its origin, whatever the mapping (as GDI tiles it when a metafile is played).
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(dc_.brush.pattern.get());
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            cairo_set_source(cr_, pattern);
            cairo_pattern_destroy(pattern);
        } else {
            const Rgb& c = dc_.brush.color;
            cairo_set_source_rgb(cr_, c.r, c.g, c.b);
        }
        cairo_set_fill_rule(cr_, dc_.polyFill == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill_preserve(cr_);
    }
    void FillAndStroke() {
        Fill();
        Stroke();
        cairo_new_path(cr_);
    }
    void RectPath(int left, int top, int right, int bottom) {
        const double x0 = Dx(left), y0 = Dy(top), x1 = Dx(right), y1 = Dy(bottom);
        cairo_rectangle(cr_, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
    }
    // The ellipse in the box, or the part from the start radial to the end radial drawn
    // counter-clockwise (kind 0 arc, 1 pie, 2 chord).
    void EllipsePath(int left, int top, int right, int bottom, const double* radials = nullptr, int kind = 0) {
        const double x0 = Dx(left), y0 = Dy(top), x1 = Dx(right), y1 = Dy(bottom);
        if (!radials) {
            AddEllipsePath(cr_, x0, y0, x1, y1);
            return;
        }
        const GdiArcKind arc = kind == 0 ? GdiArcKind::Arc : kind == 1 ? GdiArcKind::Pie : GdiArcKind::Chord;
        AddArcPath(cr_, arc, x0, y0, x1, y1, {Dx(radials[0]), Dy(radials[1])}, {Dx(radials[2]), Dy(radials[3])});
    }
    // Points at word `at` on, `count` pairs of x, y.
    void PointsPath(size_t at, size_t count, bool close) {
        for (size_t k = 0; k < count; ++k) {
            const double px = Dx(P(at + 2 * k)), py = Dy(P(at + 2 * k + 1));
            if (k == 0)
                cairo_move_to(cr_, px, py);
            else
                cairo_line_to(cr_, px, py);
        }
        if (close && count > 0) cairo_close_path(cr_);
    }

    int Store(GdiObject object) {
        for (auto& slot : objects_)
            if (!slot) {
                slot = std::move(object);
                return 0;
            }
        return -1;  // the table is full: the object is dropped
    }

    void Text(int x, int y, std::span<const uint8_t> bytes) {
        // The text's bytes are single-byte Western characters.
        std::string utf8;
        for (uint8_t c : bytes) {
            if (c == 0) break;
            if (c < 0x80) {
                utf8 += char(c);
            } else {
                utf8 += char(0xC0 | (c >> 6));
                utf8 += char(0x80 | (c & 0x3F));
            }
        }
        if (utf8.empty()) return;
        if (dc_.textAlign & 1) x = int(dc_.curX), y = int(dc_.curY);  // TA_UPDATECP
        const Font& f = dc_.font;
        cairo_save(cr_);
        cairo_select_font_face(cr_, f.face.c_str(), f.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                               f.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, std::max(1.0, f.height * Sy()));
        cairo_translate(cr_, Dx(x), Dy(y));
        if (f.escapement != 0) cairo_rotate(cr_, -f.escapement / 10.0 * M_PI / 180.0);
        cairo_text_extents_t ext;
        cairo_font_extents_t fe;
        cairo_text_extents(cr_, utf8.c_str(), &ext);
        cairo_font_extents(cr_, &fe);
        double ox = 0, oy = 0;
        const unsigned h = dc_.textAlign & 6, v = dc_.textAlign & 24;
        if (h == 6)
            ox = -ext.x_advance / 2;
        else if (h == 2)
            ox = -ext.x_advance;
        if (v == 0)
            oy = fe.ascent;
        else if (v == 8)
            oy = -fe.descent;
        if (dc_.bkMode == 2) {
            // An opaque background fills the text's cells: its advance by the font's height.
            cairo_rectangle(cr_, ox, oy - fe.ascent, ext.x_advance, fe.ascent + fe.descent);
            cairo_set_source_rgb(cr_, dc_.bkColor.r, dc_.bkColor.g, dc_.bkColor.b);
            cairo_fill(cr_);
        }
        cairo_move_to(cr_, ox, oy);
        cairo_set_source_rgb(cr_, dc_.textColor.r, dc_.textColor.g, dc_.textColor.b);
        cairo_show_text(cr_, utf8.c_str());
        cairo_restore(cr_);
    }

    // The packed DIB at byte `at` of the record as an opaque cairo surface, or null when it is
    // damaged or beyond the limits.
    SurfaceRef DibSurface(size_t at) const {
        if (at >= p_.size()) return nullptr;
        return DibToCairoSurface(p_.subspan(at), limits_);
    }

    // A packed DIB drawn from its source rectangle into the destination rectangle.
    void Dib(size_t at, int xs, int ys, int ws, int hs, int xd, int yd, int wd, int hd) {
        const SurfaceRef surface = DibSurface(at);
        if (!surface) return;
        if (ws != 0 && hs != 0 && wd != 0 && hd != 0) {
            const double x0 = Dx(xd), y0 = Dy(yd), x1 = Dx(xd + wd), y1 = Dy(yd + hd);
            cairo_save(cr_);
            cairo_rectangle(cr_, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
            cairo_clip(cr_);
            cairo_translate(cr_, x0, y0);
            cairo_scale(cr_, (x1 - x0) / ws, (y1 - y0) / hs);
            cairo_set_source_surface(cr_, surface.get(), -xs, -ys);
            cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
            cairo_paint(cr_);
            cairo_restore(cr_);
        }
    }

    // Window and viewport records: parameters y, then x. An extent of 0 is ignored; scaling
    // takes y denominator, y numerator, x denominator, x numerator, none of them 0.
    void SetPair(double& x, double& y, bool extent) {
        if (Need(2) && (!extent || (P(0) != 0 && P(1) != 0))) y = P(0), x = P(1);
    }
    void OffsetPair(double& x, double& y) {
        if (Need(2)) y += P(0), x += P(1);
    }
    void ScalePair(double& x, double& y) {
        if (Need(4) && P(0) != 0 && P(2) != 0 && P(1) != 0 && P(3) != 0) y = y * P(1) / P(0), x = x * P(3) / P(2);
    }

    void Record(uint16_t function) {
        switch (function) {
        case kSaveDc:
            if (saved_.size() < kMaxSavedStates) {
                saved_.push_back(dc_);
                cairo_save(cr_);
            }
            break;
        case kRestoreDc: {
            if (!Need(1)) break;
            const int n = P(0);
            // Negative: that many levels back; positive: the level of that number. Levels that
            // were never saved leave the state alone.
            size_t pops = 0;
            if (n < 0 && size_t(-n) <= saved_.size())
                pops = size_t(-n);
            else if (n > 0 && size_t(n) <= saved_.size())
                pops = saved_.size() - size_t(n) + 1;
            for (; pops > 0; --pops) {
                dc_ = saved_.back();
                saved_.pop_back();
                cairo_restore(cr_);
            }
            break;
        }
        case kSetWindowOrg: SetPair(dc_.wox, dc_.woy, false); break;
        case kSetWindowExt: SetPair(dc_.wex, dc_.wey, true); break;
        case kOffsetWindowOrg: OffsetPair(dc_.wox, dc_.woy); break;
        case kScaleWindowExt: ScalePair(dc_.wex, dc_.wey); break;
        case kSetViewportOrg: SetPair(dc_.vox, dc_.voy, false); break;
        case kSetViewportExt: SetPair(dc_.vex, dc_.vey, true); break;
        case kOffsetViewportOrg: OffsetPair(dc_.vox, dc_.voy); break;
        case kScaleViewportExt: ScalePair(dc_.vex, dc_.vey); break;
        case kSetBkMode:
            if (Need(1) && (P(0) == 1 || P(0) == 2)) dc_.bkMode = P(0);
            break;
        case kSetBkColor:
            if (Need(2)) dc_.bkColor = ColorRef(p_, 0);
            break;
        case kSetTextColor:
            if (Need(2)) dc_.textColor = ColorRef(p_, 0);
            break;
        case kSetPolyFillMode:
            if (Need(1)) dc_.polyFill = P(0);
            break;
        case kSetTextAlign:
            if (Need(1)) dc_.textAlign = uint16_t(U(0));
            break;
        case kMoveTo:
            if (Need(2)) dc_.curY = P(0), dc_.curX = P(1);
            break;
        case kLineTo:
            if (Need(2)) {
                cairo_move_to(cr_, Dx(dc_.curX), Dy(dc_.curY));
                dc_.curY = P(0), dc_.curX = P(1);
                cairo_line_to(cr_, Dx(dc_.curX), Dy(dc_.curY));
                Stroke();
                cairo_new_path(cr_);
            }
            break;
        case kPolyline:
        case kPolygon: {
            if (!Need(1)) break;
            const size_t count = U(0);
            if (!Need(1 + 2 * count)) break;  // more points than the record holds
            PointsPath(1, count, function == kPolygon);
            if (function == kPolygon)
                FillAndStroke();
            else {
                Stroke();
                cairo_new_path(cr_);
            }
            break;
        }
        case kPolyPolygon: {
            if (!Need(1)) break;
            const size_t polys = U(0);
            if (!Need(1 + polys)) break;
            size_t total = 0;
            for (size_t i = 0; i < polys; ++i) total += U(1 + i);
            if (!Need(1 + polys + 2 * total)) break;
            size_t at = 1 + polys;
            for (size_t i = 0; i < polys; ++i) {
                PointsPath(at, U(1 + i), true);
                at += 2 * size_t(U(1 + i));
            }
            FillAndStroke();
            break;
        }
        case kRectangle:
            if (Need(4)) {
                RectPath(P(3), P(2), P(1), P(0));
                FillAndStroke();
            }
            break;
        case kRoundRect:
            if (Need(6)) {
                // Corners of the given ellipse size.
                const double x0 = Dx(P(5)), y0 = Dy(P(4)), x1 = Dx(P(3)), y1 = Dy(P(2));
                const double l = std::min(x0, x1), t = std::min(y0, y1), wd = std::abs(x1 - x0), ht = std::abs(y1 - y0);
                const double rx = std::min(wd / 2, std::abs(P(1)) * Sx() / 2),
                             ry = std::min(ht / 2, std::abs(P(0)) * Sy() / 2);
                AddRoundRectPath(cr_, l, t, wd, ht, rx, ry);
                FillAndStroke();
            }
            break;
        case kEllipse:
            if (Need(4)) {
                EllipsePath(P(3), P(2), P(1), P(0));
                FillAndStroke();
            }
            break;
        case kArc:
        case kPie:
        case kChord:
            if (Need(8)) {
                const double radials[4] = {double(P(3)), double(P(2)), double(P(1)), double(P(0))};
                EllipsePath(P(7), P(6), P(5), P(4), radials, function == kArc ? 0 : function == kPie ? 1 : 2);
                if (function == kArc) {
                    Stroke();
                    cairo_new_path(cr_);
                } else {
                    FillAndStroke();
                }
            }
            break;
        case kPatBlt:
            if (Need(6)) {
                // rop (2 words), height, width, y, x: filled with the brush.
                RectPath(P(5), P(4), P(5) + P(3), P(4) + P(2));
                Fill();
                cairo_new_path(cr_);
            }
            break;
        case kTextOut:
            if (Need(1)) {
                const size_t count = U(0), words = (count + 1) / 2;
                if (!Need(1 + words + 2)) break;
                Text(P(1 + words + 1), P(1 + words), p_.subspan(2, count));
            }
            break;
        case kExtTextOut:
            if (Need(4)) {
                const size_t count = U(2);
                const size_t at = 8 + ((U(3) & 6) ? 8 : 0);
                if (at + count > p_.size()) break;
                if ((U(3) & 2) && Need(8)) {
                    // ETO_OPAQUE: the rectangle (left, top, right, bottom) filled with the
                    // background colour.
                    RectPath(P(4), P(5), P(6), P(7));
                    cairo_set_source_rgb(cr_, dc_.bkColor.r, dc_.bkColor.g, dc_.bkColor.b);
                    cairo_fill(cr_);
                }
                Text(P(1), P(0), p_.subspan(at, count));
            }
            break;
        case kIntersectClipRect:
            if (Need(4)) {
                RectPath(P(3), P(2), P(1), P(0));
                cairo_clip(cr_);
            }
            break;
        case kExcludeClipRect:
            if (Need(4)) {
                cairo_rectangle(cr_, -1e6, -1e6, 3e6, 3e6);
                RectPath(P(3), P(2), P(1), P(0));
                cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
                cairo_clip(cr_);
            }
            break;
        case kCreatePen:
            if (Need(5)) {
                GdiObject o;
                o.kind = GdiObject::kPen;
                o.pen.style = P(0) & 0xF;
                o.pen.width = std::abs(P(1));
                o.pen.color = ColorRef(p_, 6);
                Store(o);
            } else {
                Store({});
            }
            break;
        case kCreateBrush:
            if (Need(3)) {
                GdiObject o;
                o.kind = GdiObject::kBrush;
                o.brush.style = P(0);
                o.brush.color = ColorRef(p_, 2);
                Store(o);
            } else {
                Store({});
            }
            break;
        case kCreateFont:
            if (Need(9)) {
                GdiObject o;
                o.kind = GdiObject::kFont;
                o.font.height = std::abs(P(0));
                if (o.font.height == 0) o.font.height = 12 / std::max(Sy(), 1e-9);
                o.font.escapement = P(2);
                o.font.bold = P(4) >= 600;
                o.font.italic = p_[10] != 0;
                if (p_.size() > 18) {
                    const auto face = p_.subspan(18, std::min<size_t>(32, p_.size() - 18));
                    std::string name(face.begin(), std::find(face.begin(), face.end(), uint8_t(0)));
                    if (!name.empty()) o.font.face = name;
                }
                Store(o);
            } else {
                Store({});
            }
            break;
        case kCreatePalette:
        case kCreatePatternBrush:
        case kCreateRegion: Store({}); break;
        case kCreateDibPatternBrush: {
            // Style, colour usage, then a packed DIB: its tile becomes the pattern. A DIB whose
            // colour table holds palette indices (usage 1; BS_PATTERN always has colours) has no
            // colours without the palette, and fills grey, as a damaged pattern does.
            GdiObject o;
            o.kind = GdiObject::kBrush;
            o.brush.color = {0.5, 0.5, 0.5};
            if (Need(2) && (U(0) == 3 || U(1) == 0)) o.brush.pattern = DibSurface(4);
            Store(o);
            break;
        }
        case kSelectObject:
            if (Need(1) && U(0) < objects_.size() && objects_[U(0)]) {
                const GdiObject& o = *objects_[U(0)];
                if (o.kind == GdiObject::kPen) dc_.pen = o.pen;
                if (o.kind == GdiObject::kBrush) dc_.brush = o.brush;
                if (o.kind == GdiObject::kFont) dc_.font = o.font;
            }
            break;
        case kDeleteObject:
            if (Need(1) && U(0) < objects_.size()) objects_[U(0)].reset();
            break;
        case kStretchDib:
            if (Need(11)) Dib(22, P(6), P(5), P(4), P(3), P(10), P(9), P(8), P(7));
            break;
        case kDibStretchBlt:
            if (Need(10)) Dib(20, P(5), P(4), P(3), P(2), P(9), P(8), P(7), P(6));
            break;
        case kDibBitBlt:
            if (Need(8)) Dib(16, P(3), P(2), P(5), P(4), P(7), P(6), P(5), P(4));
            break;
        case kSetDiBitsToDevice:
            if (Need(9)) Dib(18, P(4), P(3), P(6), P(5), P(8), P(7), P(6), P(5));
            break;
        default: break;  // skipped by its size
        }
    }

    cairo_t* cr_;
    DecodeLimits limits_;
    double x_, y_, w_, h_;
    double devLeft_ = 0, devTop_ = 0, devWidth_ = 1, devHeight_ = 1;  // the box that fills the target
    DcState dc_;
    std::vector<DcState> saved_;
    std::vector<std::optional<GdiObject>> objects_;
    std::span<const uint8_t> p_;
};

}  // namespace

void PlayWmf(cairo_t* cr, const WmfFile& file, const WmfBox& frame, double x, double y, double w, double h,
             const DecodeLimits& limits) {
    if (!cr || w <= 0 || h <= 0) return;
    Player player(cr, file, frame, x, y, w, h, limits);
    player.Play(file);
}

}  // namespace img
