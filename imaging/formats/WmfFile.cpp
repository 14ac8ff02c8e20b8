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
#include "imaging/formats/GdiPlayback.h"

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

GdiColor ColorRef(std::span<const uint8_t> p, size_t at) {
    if (at + 3 > p.size()) return {};
    return {p[at], p[at + 1], p[at + 2]};
}

struct Pen {
    int style = kPenSolid;
    double width = 0;  // logical units
    GdiColor color;
};
using Brush = GdiBrush;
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
    GdiColor textColor, bkColor{255, 255, 255};
    bool winding = false;  // the polygon fill mode: alternate, else winding
    int bkMode = 2;        // 1 transparent, 2 opaque (GDI's default): text cells filled with bkColor
    uint16_t textAlign = 0;
    double curX = 0, curY = 0;
    std::vector<GdiClip> clips;
};

constexpr size_t kMaxSavedStates = 1024;

class Player {
public:
    Player(GdiCanvas& canvas, const WmfFile& file, const WmfBox& frame, double x, double y, double w, double h,
           const DecodeLimits& limits)
        : canvas_(canvas), limits_(limits), x_(x), y_(y), w_(w), h_(h), objects_(file.ObjectCount()) {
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
        const GdiPoint target[4] = {{x_, y_}, {x_ + w_, y_}, {x_ + w_, y_ + h_}, {x_, y_ + h_}};
        canvas_.PushClip(target, false);
        for (const WmfRecord& rec : file.Records()) {
            p_ = rec.params;
            Record(rec.function);
        }
        clipState_.PopAll(canvas_);
        canvas_.PopClip();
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
    GdiPoint D(double lx, double ly) const { return {Dx(lx), Dy(ly)}; }
    double Sx() const { return std::abs(dc_.vex / dc_.wex * w_ / devWidth_); }
    double Sy() const { return std::abs(dc_.vey / dc_.wey * h_ / devHeight_); }

    void SelectPen() {
        GdiPen pen;
        pen.style = dc_.pen.style;
        // GDI draws the dashed and dotted styles only with pens one pixel wide.
        if (pen.style >= kPenDash && pen.style <= kPenDashDotDot && dc_.pen.width > 1) pen.style = kPenSolid;
        pen.width = dc_.pen.width * Sx();
        pen.color = dc_.pen.color;
        canvas_.SetPen(pen);
    }
    // A hatch's gaps take the background colour in the opaque background mode.
    void SelectBrush() {
        GdiBrush brush = dc_.brush;
        if (brush.kind == GdiBrushKind::Hatch && dc_.bkMode == 2) brush.opaque = true, brush.back = dc_.bkColor;
        canvas_.SetBrush(brush);
    }
    void NullPen() { canvas_.SetPen({kPenNull, 1, {}}); }
    // The corners of a box of logical units, in the target's units.
    void Box(int left, int top, int right, int bottom, double& l, double& t, double& r, double& b) const {
        l = Dx(left), t = Dy(top), r = Dx(right), b = Dy(bottom);
    }
    std::vector<GdiPoint> BoxPoints(int left, int top, int right, int bottom) const {
        return {D(left, top), D(right, top), D(right, bottom), D(left, bottom)};
    }
    // Points at word `at` on, `count` pairs of x, y.
    std::vector<GdiPoint> Points(size_t at, size_t count) const {
        std::vector<GdiPoint> out;
        out.reserve(count);
        for (size_t k = 0; k < count; ++k) out.push_back(D(P(at + 2 * k), P(at + 2 * k + 1)));
        return out;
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
        const std::string utf8 = Latin1ToUtf8(bytes);
        if (utf8.empty()) return;
        if (dc_.textAlign & 1) x = int(dc_.curX), y = int(dc_.curY);  // TA_UPDATECP
        GdiFont font;
        font.face = dc_.font.face;
        font.height = std::max(1.0, dc_.font.height * Sy());
        font.bold = dc_.font.bold, font.italic = dc_.font.italic;
        font.angle = dc_.font.escapement / 10.0;
        DrawAlignedText(canvas_, font, dc_.textColor, dc_.bkMode == 2 ? std::optional(dc_.bkColor) : std::nullopt,
                        dc_.textAlign, D(x, y), utf8);
    }

    // A packed DIB at byte `at` of the record drawn from its source rectangle into the
    // destination rectangle; left out when it is damaged or beyond the limits.
    void Dib(size_t at, int xs, int ys, int ws, int hs, int xd, int yd, int wd, int hd) {
        if (at >= p_.size()) return;
        const std::span<const uint8_t> dib = p_.subspan(at);
        if (!ValidateDib(dib.data(), dib.size()) ||
            !limits_.Allows(GetDibWidth(dib.data()), std::abs(GetDibHeight(dib.data()))))
            return;
        const double x0 = Dx(xd), y0 = Dy(yd), x1 = Dx(xd + wd), y1 = Dy(yd + hd);
        canvas_.Picture(dib, xs, ys, ws, hs, x0, y0, x1 - x0, y1 - y0);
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
            if (saved_.size() < kMaxSavedStates) saved_.push_back(dc_);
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
            if (pops == 0) break;
            dc_ = saved_[saved_.size() - pops];
            saved_.resize(saved_.size() - pops);
            clipState_.Apply(canvas_, dc_.clips);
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
            if (Need(1)) dc_.winding = P(0) == 2;
            break;
        case kSetTextAlign:
            if (Need(1)) dc_.textAlign = uint16_t(U(0));
            break;
        case kMoveTo:
            if (Need(2)) dc_.curY = P(0), dc_.curX = P(1);
            break;
        case kLineTo:
            if (Need(2)) {
                const GdiPoint from = D(dc_.curX, dc_.curY);
                dc_.curY = P(0), dc_.curX = P(1);
                const GdiPoint line[2] = {from, D(dc_.curX, dc_.curY)};
                SelectPen();
                canvas_.Polyline(line);
            }
            break;
        case kPolyline:
        case kPolygon: {
            if (!Need(1)) break;
            const size_t count = U(0);
            if (!Need(1 + 2 * count)) break;  // more points than the record holds
            SelectPen();
            if (function == kPolygon) {
                SelectBrush();
                canvas_.Polygon(Points(1, count), dc_.winding);
            } else {
                canvas_.Polyline(Points(1, count));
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
            std::vector<std::vector<GdiPoint>> figures;
            size_t at = 1 + polys;
            for (size_t i = 0; i < polys; ++i) {
                figures.push_back(Points(at, U(1 + i)));
                at += 2 * size_t(U(1 + i));
            }
            SelectPen();
            SelectBrush();
            canvas_.PolyPolygon(figures, dc_.winding);
            break;
        }
        case kRectangle:
            if (Need(4)) {
                double l, t, r, b;
                Box(P(3), P(2), P(1), P(0), l, t, r, b);
                SelectPen();
                SelectBrush();
                canvas_.Rectangle(l, t, r, b);
            }
            break;
        case kRoundRect:
            if (Need(6)) {
                // Corners of the given ellipse size.
                double l, t, r, b;
                Box(P(5), P(4), P(3), P(2), l, t, r, b);
                SelectPen();
                SelectBrush();
                canvas_.RoundRect(l, t, r, b, std::abs(P(1)) * Sx(), std::abs(P(0)) * Sy());
            }
            break;
        case kEllipse:
            if (Need(4)) {
                double l, t, r, b;
                Box(P(3), P(2), P(1), P(0), l, t, r, b);
                SelectPen();
                SelectBrush();
                canvas_.Ellipse(l, t, r, b);
            }
            break;
        case kArc:
        case kPie:
        case kChord:
            if (Need(8)) {
                // The part of the box's ellipse from the start radial to the end radial,
                // counter-clockwise.
                double l, t, r, b;
                Box(P(7), P(6), P(5), P(4), l, t, r, b);
                SelectPen();
                SelectBrush();
                const GdiArcKind kind = function == kArc   ? GdiArcKind::Arc
                                        : function == kPie ? GdiArcKind::Pie
                                                           : GdiArcKind::Chord;
                canvas_.Arc(kind, l, t, r, b, D(P(3), P(2)), D(P(1), P(0)));
            }
            break;
        case kPatBlt:
            if (Need(6)) {
                // rop (2 words), height, width, y, x: filled with the brush.
                double l, t, r, b;
                Box(P(5), P(4), P(5) + P(3), P(4) + P(2), l, t, r, b);
                NullPen();
                SelectBrush();
                canvas_.Rectangle(l, t, r, b);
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
                    double l, t, r, b;
                    Box(P(4), P(5), P(6), P(7), l, t, r, b);
                    canvas_.FillBox(std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t), dc_.bkColor);
                }
                Text(P(1), P(0), p_.subspan(at, count));
            }
            break;
        case kIntersectClipRect:
            if (Need(4)) clipState_.Add(canvas_, dc_.clips, {BoxPoints(P(3), P(2), P(1), P(0)), false});
            break;
        case kExcludeClipRect:
            if (Need(4))
                clipState_.Add(canvas_, dc_.clips,
                               {OutsideOf(BoxPoints(P(3), P(2), P(1), P(0)), x_, y_, w_, h_), false});
            break;
        case kCreatePen:
            if (Need(5)) {
                GdiObject o;
                o.kind = GdiObject::kPen;
                const int style = P(0) & 0xF;
                o.pen.style = style <= kPenNull ? style : kPenSolid;  // inside-frame and others draw solid
                o.pen.width = std::abs(P(1));
                o.pen.color = ColorRef(p_, 6);
                Store(o);
            } else {
                Store({});
            }
            break;
        case kCreateBrush:
            if (Need(3)) {
                // Style, colour, hatch: 1 draws nothing, 2 hatches, any other fills.
                GdiObject o;
                o.kind = GdiObject::kBrush;
                o.brush.kind = P(0) == 1 ? GdiBrushKind::Null : P(0) == 2 ? GdiBrushKind::Hatch : GdiBrushKind::Solid;
                o.brush.color = ColorRef(p_, 2);
                o.brush.hatch = Need(4) ? std::clamp(P(3), 0, 5) : 0;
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
            o.brush.color = {128, 128, 128};
            if (Need(2) && (U(0) == 3 || U(1) == 0) && p_.size() > 4) {
                const std::span<const uint8_t> dib = p_.subspan(4);
                if (ValidateDib(dib.data(), dib.size()) &&
                    limits_.Allows(GetDibWidth(dib.data()), std::abs(GetDibHeight(dib.data())))) {
                    o.brush.kind = GdiBrushKind::Picture;
                    o.brush.picture = std::make_shared<const std::vector<uint8_t>>(dib.begin(), dib.end());
                }
            }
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

    GdiCanvas& canvas_;
    DecodeLimits limits_;
    double x_, y_, w_, h_;
    double devLeft_ = 0, devTop_ = 0, devWidth_ = 1, devHeight_ = 1;  // the box that fills the target
    DcState dc_;
    std::vector<DcState> saved_;
    GdiClipState clipState_;
    std::vector<std::optional<GdiObject>> objects_;
    std::span<const uint8_t> p_;
};

}  // namespace

void PlayWmf(GdiCanvas& canvas, const WmfFile& file, const WmfBox& frame, double x, double y, double w, double h,
             const DecodeLimits& limits) {
    if (!(w > 0) || !(h > 0)) return;
    Player player(canvas, file, frame, x, y, w, h, limits);
    player.Play(file);
}

void PlayWmf(cairo_t* cr, const WmfFile& file, const WmfBox& frame, double x, double y, double w, double h,
             const DecodeLimits& limits) {
    if (!cr) return;
    CairoGdiCanvas canvas(cr);
    PlayWmf(canvas, file, frame, x, y, w, h, limits);
}

}  // namespace img
