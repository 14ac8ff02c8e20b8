/*
 * Splits an enhanced metafile into its header and a list of records, then plays those records on a
 * GdiCanvas. Parse stores spans into the caller's bytes, so the bytes must outlive the EmfFile and
 * any playing of it. The size methods work from the header alone. PlayEmf builds a Player, which
 * runs the records in file order: some change the drawing state, the object table or the path, and
 * others draw with whatever stands at that moment. Coordinates go from logical units through the
 * world transform and the page mapping to reference-device pixels, then to the target rectangle.
 */
#include "imaging/formats/EmfFile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/ByteReader.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/GdiPlayback.h"

namespace img {

namespace {

// Record types.
enum : uint32_t {
    kHeader = 1,
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExtEx = 9,
    kSetWindowOrgEx = 10,
    kSetViewportExtEx = 11,
    kSetViewportOrgEx = 12,
    kEof = 14,
    kSetMapMode = 17,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSetBkColor = 25,
    kMoveToEx = 27,
    kExcludeClipRect = 29,
    kIntersectClipRect = 30,
    kScaleViewportExtEx = 31,
    kScaleWindowExtEx = 32,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kEllipse = 42,
    kRectangle = 43,
    kRoundRect = 44,
    kArc = 45,
    kChord = 46,
    kPie = 47,
    kLineTo = 54,
    kArcTo = 55,
    kSetArcDirection = 57,
    kBeginPath = 59,
    kEndPath = 60,
    kCloseFigure = 61,
    kFillPath = 62,
    kStrokeAndFillPath = 63,
    kStrokePath = 64,
    kSelectClipPath = 67,
    kAbortPath = 68,
    kExtSelectClipRgn = 75,
    kBitBlt = 76,
    kStretchBlt = 77,
    kSetDiBitsToDevice = 80,
    kStretchDiBits = 81,
    kExtCreateFontIndirectW = 82,
    kExtTextOutA = 83,
    kExtTextOutW = 84,
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kCreateMonoBrush = 93,
    kCreateDibPatternBrushPt = 94,
    kExtCreatePen = 95,
};

// Moves the reader on by 16 bytes, so two calls in a row read two adjoining rectangles.
EmfRect ReadRect(orv::ByteReader& r) {
    EmfRect rect;
    rect.left = int32_t(r.U32LE()), rect.top = int32_t(r.U32LE());
    rect.right = int32_t(r.U32LE()), rect.bottom = int32_t(r.U32LE());
    return rect;
}

}  // namespace

bool IsEmfBytes(std::span<const uint8_t> b) {
    // The size test stands first because the loads after it read up to byte 44 unchecked.
    return b.size() >= kEmfHeaderMinSize && orv::LoadU32LE(b.data()) == kHeader &&
           orv::LoadU32LE(b.data() + 40) == kEmfSignature && orv::LoadU32LE(b.data() + 4) >= kEmfHeaderMinSize;
}

DecodeResult EmfFile::Parse(std::span<const uint8_t> bytes) {
    // Cleared before any check, so an object used again keeps nothing of the previous file when
    // this parse fails.
    records_.clear();
    header_ = {};
    if (bytes.size() < kEmfHeaderMinSize) return DecodeResult::Truncated;
    if (!IsEmfBytes(bytes)) return DecodeResult::Unsupported;
    orv::ByteReader r(bytes);
    r.Seek(8);
    header_.bounds = ReadRect(r);
    header_.frame = ReadRect(r);
    // Bytes 40 to 47 are passed over: the signature, already checked, and the version.
    r.Seek(48);
    header_.bytes = r.U32LE();
    header_.records = r.U32LE();
    header_.handles = r.U16LE();
    r.Seek(68);
    header_.paletteEntries = r.U32LE();
    header_.deviceWidth = int32_t(r.U32LE()), header_.deviceHeight = int32_t(r.U32LE());
    header_.deviceWidthMm = int32_t(r.U32LE()), header_.deviceHeightMm = int32_t(r.U32LE());
    // A byte count past the end reads what is there; the records stop at the count otherwise.
    const size_t end = std::min<uint64_t>(bytes.size(), header_.bytes ? header_.bytes : bytes.size());
    // The first record's own size tells where the second starts, which skips whatever follows the
    // fixed header fields.
    size_t at = orv::LoadU32LE(bytes.data() + 4);
    // Keeps the unsigned `end - at` in the loop from wrapping round.
    if (at > end) return DecodeResult::Truncated;
    while (end - at >= 8) {
        const uint32_t type = orv::LoadU32LE(bytes.data() + at), size = orv::LoadU32LE(bytes.data() + at + 4);
        // The size includes the 8 bytes of type and size, so a smaller one could not move the loop
        // on properly, and 0 would never end it. A bad size ends the list, and the records before
        // it are kept.
        if (size < 8 || size % 4 != 0 || size > end - at) break;
        if (type == kEof) break;
        // The type and size are cut off, so offsets into `params` are 8 less than offsets from the
        // record's start: byte 24 of the record is params byte 16.
        records_.push_back({type, bytes.subspan(at + 8, size - 8)});
        at += size;
    }
    return DecodeResult::Ok;
}

void EmfFile::DeviceBox(double& left, double& top, double& width, double& height) const {
    const EmfHeader& h = header_;
    if (!h.frame.Empty()) {
        // Hundredths of a millimetre to the reference device's pixels (96 dots an inch when
        // the header names no device).
        const double px =
            h.deviceWidth > 0 && h.deviceWidthMm > 0 ? double(h.deviceWidth) / h.deviceWidthMm : 96 / 25.4;
        const double py =
            h.deviceHeight > 0 && h.deviceHeightMm > 0 ? double(h.deviceHeight) / h.deviceHeightMm : 96 / 25.4;
        // A frame 21000 hundredths of a millimetre wide, on a device of 1920 pixels over 480 mm,
        // has 4 pixels a millimetre and comes out 840 pixels wide.
        left = h.frame.left * px / 100, top = h.frame.top * py / 100;
        // Widened to double before subtracting, since the difference of two 32-bit edges can
        // overflow an int.
        width = (double(h.frame.right) - h.frame.left) * px / 100;
        height = (double(h.frame.bottom) - h.frame.top) * py / 100;
        return;
    }
    left = h.bounds.left, top = h.bounds.top;
    // The bounds include their last pixel, hence the 1: edges 0 and 99 make 100 pixels.
    width = double(h.bounds.right) - h.bounds.left + 1, height = double(h.bounds.bottom) - h.bounds.top + 1;
}

void EmfFile::SizeAt96Dpi(int& width, int& height) const {
    width = height = 0;
    const EmfHeader& h = header_;
    double w = 0, hh = 0;
    if (!h.frame.Empty()) {
        // An inch is 2540 hundredths of a millimetre, so a frame 5080 wide gives 192 pixels. The
        // device's resolution plays no part here.
        w = (double(h.frame.right) - h.frame.left) * 96 / 2540, hh = (double(h.frame.bottom) - h.frame.top) * 96 / 2540;
    } else if (!h.bounds.Empty()) {
        // The bounds are in device pixels, so they are rescaled from the device's density to 96
        // dots an inch. At 8 pixels a millimetre the factor is about 0.472, and 800 pixels become
        // 378.
        const double px =
            h.deviceWidth > 0 && h.deviceWidthMm > 0 ? 96 / 25.4 / (double(h.deviceWidth) / h.deviceWidthMm) : 1;
        const double py =
            h.deviceHeight > 0 && h.deviceHeightMm > 0 ? 96 / 25.4 / (double(h.deviceHeight) / h.deviceHeightMm) : 1;
        w = (double(h.bounds.right) - h.bounds.left + 1) * px, hh = (double(h.bounds.bottom) - h.bounds.top + 1) * py;
    }
    // A size out of range leaves 0 by 0 for the caller to notice, and the upper bound keeps the
    // rounding below within an int.
    if (w <= 0 || hh <= 0 || w > 1e6 || hh > 1e6) return;
    width = std::max(1, int(std::lround(w))), height = std::max(1, int(std::lround(hh)));
}

namespace {

// The fields stand in the order the transform records store them, so six floats read in turn
// initialise one directly. The default is the identity.
struct Xform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    GdiPoint Apply(double x, double y) const { return {x * m11 + y * m21 + dx, x * m12 + y * m22 + dy}; }
    // This transform, then `b`.
    Xform Then(const Xform& b) const {
        // The offset of the first transform passes through the second. A move by 10 followed by
        // doubling gives dx 20; doubling followed by the move gives dx 10.
        return {m11 * b.m11 + m12 * b.m21, m11 * b.m12 + m12 * b.m22,      m21 * b.m11 + m22 * b.m21,
                m21 * b.m12 + m22 * b.m22, dx * b.m11 + dy * b.m21 + b.dx, dx * b.m12 + dy * b.m22 + b.dy};
    }
    // Finite and invertible: a singular or NaN transform is refused.
    bool Usable() const {
        // A determinant near zero would flatten the drawing to a line or a point, and the floats
        // of a file can hold NaN or infinity.
        const double det = m11 * m22 - m12 * m21;
        return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) && std::isfinite(m22) &&
               std::isfinite(dx) && std::isfinite(dy) && std::isfinite(det) && std::abs(det) > 1e-12;
    }
};

// Widths stay in logical units until SelectPen, because the mapping can change between the
// creation of a pen and its use.
struct LogPen {
    int style = kPenSolid;
    double width = 0;  // logical units
    bool cosmetic = true;
    GdiColor color;
};
struct LogBrush : GdiBrush {
    // A one-bit picture whose 0 bits take the text colour and 1 bits the background colour of
    // the moment it is used (a monochrome pattern brush).
    bool mono = false;
};
LogBrush SolidBrush(GdiColor color) {
    LogBrush brush;
    brush.color = color;
    return brush;
}
LogBrush NullBrushOf() {
    LogBrush brush;
    brush.kind = GdiBrushKind::Null;
    return brush;
}
struct LogFont {
    double height = 0;  // logical units; 0 takes 12 pixels
    bool bold = false, italic = false;
    std::string face = "Sans";
};
// Only the member that `kind` names carries data; the others keep their defaults. An object of
// kind kOther changes nothing when selected.
struct EmfObject {
    enum Kind { kOther, kPen, kBrush, kFont } kind = kOther;
    LogPen pen;
    LogBrush brush;
    LogFont font;
};

// The points are already mapped, so a transform set later in the file does not move what the path
// holds.
struct Figure {
    std::vector<GdiPoint> points;  // output units
    bool closed = false;
};

// What a save copies and a restore brings back. The path and the object table live in Player
// instead, so a restore leaves them as they are.
struct DcState {
    Xform world;
    int mapMode = 1;
    // Set by the window and viewport records. Those records refuse zero extents, which PageScale
    // depends on because it divides by wex and wey.
    double wox = 0, woy = 0, wex = 1, wey = 1;
    double vox = 0, voy = 0, vex = 1, vey = 1;
    LogPen pen;
    LogBrush brush;
    LogFont font;
    GdiColor textColor{0, 0, 0}, bkColor{255, 255, 255};
    int bkMode = 2;  // 1 transparent, 2 opaque
    bool winding = false;
    bool clockwise = false;
    uint32_t textAlign = 0;
    double curX = 0, curY = 0;  // logical
    // Shapes in canvas units. Being part of the state, they go back with a restore, after which
    // the canvas needs ReapplyClips.
    std::vector<GdiClip> clips;
};

// Bounds the memory a long run of save records can take; saves past it are ignored.
constexpr size_t kMaxSavedStates = 1024;

GdiColor ColorAt(std::span<const uint8_t> p, size_t at) {
    // Too few bytes give the default colour instead of a read past the end.
    if (at + 3 > p.size()) return {};
    return {p[at], p[at + 1], p[at + 2]};
}

std::string Utf16ToUtf8(std::span<const uint8_t> bytes, size_t count) {
    std::string out;
    // The caller's count comes from the file, so it is held to the units the bytes really contain.
    count = std::min(count, bytes.size() / 2);
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = orv::LoadU16LE(bytes.data() + 2 * i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
            const uint32_t low = orv::LoadU16LE(bytes.data() + 2 * i + 2);
            // A surrogate pair makes one character: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra step of `i` passes over the second half.
            if (low >= 0xDC00 && low < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), ++i;
        }
        // A zero ends the text, as it does in the fixed-size face name of a font record.
        if (c == 0) break;
        // Half a pair on its own has no UTF-8 form and becomes the replacement character.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Two bytes hold 5 and 6 bits: 0xE9 becomes C3 A9.
            out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One playing of one file. It holds references to the canvas and the file, so both must outlive
// it. Pens, brushes and fonts stay in logical form in `dc_` and are turned into canvas ones just
// before something is drawn, because a later record may change the mapping or the colours.
class Player {
public:
    Player(GdiCanvas& canvas, const EmfFile& file, double x, double y, double w, double h, const DecodeLimits& limits)
        : canvas_(canvas), file_(file), limits_(limits), x_(x), y_(y), w_(w), h_(h) {
        file.DeviceBox(boxLeft_, boxTop_, boxWidth_, boxHeight_);
        // Both sizes become 0 when either is empty, so Play need test only the width before Device
        // divides by them.
        if (boxWidth_ <= 0 || boxHeight_ <= 0) boxWidth_ = boxHeight_ = 0;
        // The header's handle count fixes the table's size; records that name a handle beyond it
        // are ignored.
        objects_.resize(file.Header().handles);
        const EmfHeader& hd = file.Header();
        pxPerMmX_ = hd.deviceWidth > 0 && hd.deviceWidthMm > 0 ? double(hd.deviceWidth) / hd.deviceWidthMm : 96 / 25.4;
        pxPerMmY_ =
            hd.deviceHeight > 0 && hd.deviceHeightMm > 0 ? double(hd.deviceHeight) / hd.deviceHeightMm : 96 / 25.4;
    }

    void Play() {
        if (boxWidth_ <= 0) return;
        const GdiPoint frame[4] = {{x_, y_}, {x_ + w_, y_}, {x_ + w_, y_ + h_}, {x_, y_ + h_}};
        // The target rectangle lies beneath the clips the file sets, so even a record that removes
        // those cannot draw outside it.
        canvas_.PushClip(frame, false);
        // Figures as GDI plays them: whole pixels, a cosmetic pen one pixel of its own colour
        // (smoothed, it would be two of half its colour).
        canvas_.SetPixelEdges(true);
        for (const EmfRecord& rec : file_.Records()) {
            // Set before the record is run, since I, U, F and S read from it.
            p_ = rec.params;
            Record(rec.type);
        }
        // Clips form a stack, so those added by records come off before the frame's own PopClip.
        clipState_.PopAll(canvas_);
        canvas_.SetPixelEdges(false);
        canvas_.PopClip();
    }

private:
    // The readers below do not check their offset; a record must pass this test for its last byte
    // before it uses them.
    bool Need(size_t bytes) const { return p_.size() >= bytes; }
    int32_t I(size_t at) const { return int32_t(orv::LoadU32LE(p_.data() + at)); }
    uint32_t U(size_t at) const { return orv::LoadU32LE(p_.data() + at); }
    double F(size_t at) const { return double(std::bit_cast<float>(U(at))); }
    int16_t S(size_t at) const { return int16_t(orv::LoadU16LE(p_.data() + at)); }

    // The page-to-device scale of the mapping mode.
    void PageScale(double& sx, double& sy) const {
        double unitMm = 0;
        switch (dc_.mapMode) {
        case 2: unitMm = 0.1; break;          // LOMETRIC
        case 3: unitMm = 0.01; break;         // HIMETRIC
        case 4: unitMm = 0.254; break;        // LOENGLISH
        case 5: unitMm = 0.0254; break;       // HIENGLISH
        case 6: unitMm = 25.4 / 1440; break;  // TWIPS
        case 7:                               // ISOTROPIC
        case 8:                               // ANISOTROPIC
            // The window extent maps onto the viewport extent: 1000 units over 500 pixels give
            // half a pixel a unit.
            sx = dc_.vex / dc_.wex, sy = dc_.vey / dc_.wey;
            if (dc_.mapMode == 7) {
                // Both axes take the smaller scale while each keeps its sign, so a flipped axis
                // stays flipped: 2 and -0.5 become 0.5 and -0.5.
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx), sy = std::copysign(m, sy);
            }
            return;
        default: sx = sy = 1; return;
        }
        // In the metric and English modes y grows upwards, hence the minus. At 4 pixels a
        // millimetre, 2500 units of 0.01 mm make 100 pixels.
        sx = unitMm * pxPerMmX_, sy = -unitMm * pxPerMmY_;
    }

    // Logical units to the canvas's.
    GdiPoint Map(double lx, double ly) const {
        const GdiPoint page = dc_.world.Apply(lx, ly);
        double sx = 1, sy = 1;
        PageScale(sx, sy);
        // The window origin is taken off before scaling and the viewport origin added after it.
        // With window origin 100 and scale 0.5, logical 300 lands on device pixel 100 when the
        // viewport origin is 0.
        const double dx = (page.x - dc_.wox) * sx + dc_.vox, dy = (page.y - dc_.woy) * sy + dc_.voy;
        return Device(dx, dy);
    }
    // Reference-device pixels to the canvas's units.
    GdiPoint Device(double dx, double dy) const {
        // Stretches the device box onto the target, each axis by itself. With the box at 10 and
        // 200 wide, and the target at 0 and 100 wide, pixel 110 falls on 50. It divides by the
        // box's sizes, so it must not run for an empty box.
        return {x_ + (dx - boxLeft_) * w_ / boxWidth_, y_ + (dy - boxTop_) * h_ / boxHeight_};
    }
    // How long one logical unit is on the canvas along x and along y.
    double ScaleX() const {
        const GdiPoint a = Map(0, 0), b = Map(1, 0);
        // Taking the difference of two mapped points cancels the offsets, and hypot keeps the
        // length right under a rotation.
        return std::hypot(b.x - a.x, b.y - a.y);
    }
    double ScaleY() const {
        const GdiPoint a = Map(0, 0), b = Map(0, 1);
        return std::hypot(b.x - a.x, b.y - a.y);
    }

    void SelectPen() {
        GdiPen pen;
        pen.style = dc_.pen.style;
        pen.color = dc_.pen.color;
        // Cosmetic pens and those without a width are one canvas unit wide. Others take the mean
        // of the two scales: width 4 at scales 2 and 3 gives 10.
        pen.width = dc_.pen.cosmetic || dc_.pen.width <= 0 ? 1 : dc_.pen.width * (ScaleX() + ScaleY()) / 2;
        canvas_.SetPen(pen);
    }
    // The brush as it draws now: a hatch's gaps take the background colour in the opaque
    // background mode, and a monochrome pattern the text and background colours.
    void SelectBrush() {
        // The copy drops `mono`, so the test below asks dc_.brush; changes made to the copy leave
        // the selected brush as it was.
        GdiBrush brush = dc_.brush;
        if (brush.kind == GdiBrushKind::Hatch && dc_.bkMode == 2) brush.opaque = true, brush.back = dc_.bkColor;
        if (dc_.brush.mono && brush.picture) brush.picture = MonoPicture(dc_.brush.picture);
        canvas_.SetBrush(brush);
    }
    // The one-bit picture with its two colours the text and background colours (made again only
    // when the picture or the colours change).
    std::shared_ptr<const std::vector<uint8_t>> MonoPicture(const std::shared_ptr<const std::vector<uint8_t>>& source) {
        // The source is compared by pointer, not by content. The caller passes one that is not
        // null, so the empty cache of the first call never matches.
        if (monoSource_ == source && monoText_ == dc_.textColor && monoBack_ == dc_.bkColor) return monoPicture_;
        // The original is shared with the object table and may be used again under other colours,
        // so only a copy is recoloured.
        auto dib = std::make_shared<std::vector<uint8_t>>(*source);
        const uint32_t header = GetDibHeaderSize(dib->data());
        // The old 12-byte header is followed by 3-byte colour entries, the longer ones by 4-byte
        // entries.
        const size_t entry = header == 12 ? 3 : 4;
        const GdiColor colours[2] = {dc_.textColor, dc_.bkColor};
        for (size_t i = 0; i < 2 && i < GetDibPaletteSize(dib->data()) / entry; ++i) {
            uint8_t* at = dib->data() + header + i * entry;
            // Palette entries run blue, green, red, the reverse of the order ColorAt reads.
            at[0] = colours[i].b, at[1] = colours[i].g, at[2] = colours[i].r;
        }
        monoSource_ = source, monoText_ = dc_.textColor, monoBack_ = dc_.bkColor, monoPicture_ = std::move(dib);
        return monoPicture_;
    }
    // The canvas keeps its pen from one call to the next, so a fill without an outline has to set
    // this one.
    void NullPen() { canvas_.SetPen({kPenNull, 1, {}}); }
    void NullBrush() {
        GdiBrush brush;
        brush.kind = GdiBrushKind::Null;
        canvas_.SetBrush(brush);
    }

    // Drawing: into the path while one is recorded, else on the canvas.
    void Open(std::vector<GdiPoint> points) {
        if (points.size() < 2) return;
        if (inPath_) {
            path_.push_back({std::move(points), false});
            return;
        }
        SelectPen();
        canvas_.Polyline(points);
    }
    void Closed(std::vector<GdiPoint> points) {
        // The edge back to the first point is not stored: Polygon or the figure's `closed` flag
        // stands for it.
        if (points.size() < 2) return;
        if (inPath_) {
            path_.push_back({std::move(points), true});
            return;
        }
        SelectPen();
        SelectBrush();
        canvas_.Polygon(points, dc_.winding);
    }
    // Continues the path's open figure from the current position (a new figure when none).
    void Continue(const std::vector<GdiPoint>& points) {
        if (!inPath_) {
            // The line starts at the current position, so callers move that position only after
            // this returns.
            std::vector<GdiPoint> line{Map(dc_.curX, dc_.curY)};
            line.insert(line.end(), points.begin(), points.end());
            Open(std::move(line));
            return;
        }
        // A closed figure takes no more points; what follows starts a new one at the current
        // position.
        if (path_.empty() || path_.back().closed || path_.back().points.empty())
            path_.push_back({{Map(dc_.curX, dc_.curY)}, false});
        auto& figure = path_.back().points;
        figure.insert(figure.end(), points.begin(), points.end());
    }

    // The points of a record: 32-bit pairs, or 16-bit ones, at byte `at`.
    bool ReadPoints(size_t at, uint64_t count, bool small, std::vector<GdiPoint>& out, std::vector<double>* logical) {
        const uint64_t size = small ? 4 : 8;
        // Dividing the space left, instead of multiplying the count, avoids overflow, and the
        // first test keeps the subtraction from wrapping.
        if (at > p_.size() || count > (p_.size() - at) / size) return false;  // more than the record holds
        out.clear();
        out.reserve(size_t(count));
        for (uint64_t k = 0; k < count; ++k) {
            const size_t o = at + size_t(k * size);
            const double lx = small ? S(o) : I(o), ly = small ? S(o + 2) : I(o + 4);
            out.push_back(Map(lx, ly));
            // The current position is kept in logical units and cannot be read back from mapped
            // points, so the raw pairs are returned too.
            if (logical) logical->push_back(lx), logical->push_back(ly);
        }
        return true;
    }

    static void AddBezier(std::vector<GdiPoint>& out, GdiPoint p0, GdiPoint p1, GdiPoint p2, GdiPoint p3) {
        constexpr int kSteps = 16;
        // Starts at 1 and so leaves out p0, which lets joined curves share their meeting point
        // without repeating it. The last step has t = 1 and lands exactly on p3.
        for (int i = 1; i <= kSteps; ++i) {
            const double t = double(i) / kSteps, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
        }
    }

    void Poly(uint32_t type) {
        // The 16-bit types of this group are numbered above the 32-bit ones.
        const bool small = type >= kPolyBezier16;
        if (!Need(20)) return;
        // The record's bounds fill the first 16 bytes and are not used; the points follow the
        // count.
        const uint32_t count = U(16);
        std::vector<GdiPoint> pts;
        std::vector<double> logical;
        if (!ReadPoints(20, count, small, pts, &logical) || pts.empty()) return;
        const double lastX = logical[logical.size() - 2], lastY = logical.back();
        // The 16-bit types follow the order of the 32-bit ones, so one offset folds them together:
        // kPolygon16, 86, less 83 gives kPolygon, 3.
        switch (small ? type - (kPolyBezier16 - kPolyBezier) : type) {
        case kPolygon: Closed(std::move(pts)); break;
        case kPolyline: Open(std::move(pts)); break;
        case kPolylineTo:
            Continue(pts);
            dc_.curX = lastX, dc_.curY = lastY;
            break;
        case kPolyBezier: {
            // A start point and three more for each curve: 4, 7, 10 and so on. Another count draws
            // nothing.
            if (pts.size() < 4 || (pts.size() - 1) % 3 != 0) break;
            std::vector<GdiPoint> line{pts[0]};
            for (size_t i = 1; i + 2 < pts.size(); i += 3) AddBezier(line, line.back(), pts[i], pts[i + 1], pts[i + 2]);
            Open(std::move(line));
            break;
        }
        case kPolyBezierTo: {
            // The current position is the start here, so the count must be a plain multiple of
            // three.
            if (pts.size() % 3 != 0) break;
            std::vector<GdiPoint> line;
            GdiPoint from = Map(dc_.curX, dc_.curY);
            for (size_t i = 0; i + 2 < pts.size(); i += 3) {
                AddBezier(line, from, pts[i], pts[i + 1], pts[i + 2]);
                from = pts[i + 2];
            }
            Continue(line);
            dc_.curX = lastX, dc_.curY = lastY;
            break;
        }
        default: break;
        }
    }

    void PolyPoly(uint32_t type) {
        const bool small = type == kPolyPolyline16 || type == kPolyPolygon16;
        if (!Need(24)) return;
        const uint64_t polys = U(16), total = U(20);
        // The list of counts must fit in the record before any of it is read.
        if (polys > (p_.size() - 24) / 4) return;
        const size_t at = 24 + size_t(polys) * 4;
        uint64_t sum = 0;
        for (uint64_t i = 0; i < polys; ++i) sum += U(24 + size_t(i) * 4);
        // The counts must add up to the total, or the slices cut below would run past `all`.
        // Counts 3 and 4 need a total of 7 and are cut at 0 and 3. The 64-bit sum cannot wrap.
        if (sum != total) return;
        std::vector<GdiPoint> all;
        if (!ReadPoints(at, total, small, all, nullptr)) return;
        std::vector<std::vector<GdiPoint>> figures;
        size_t from = 0;
        for (uint64_t i = 0; i < polys; ++i) {
            const size_t n = U(24 + size_t(i) * 4);
            figures.emplace_back(all.begin() + long(from), all.begin() + long(from + n));
            from += n;
        }
        const bool closed = type == kPolyPolygon || type == kPolyPolygon16;
        if (inPath_) {
            for (auto& f : figures)
                if (f.size() >= 2) path_.push_back({std::move(f), closed});
            return;
        }
        SelectPen();
        if (!closed) {
            for (const auto& f : figures)
                if (f.size() >= 2) canvas_.Polyline(f);
            return;
        }
        SelectBrush();
        // Passed together, so the fill rule works across all the figures and an inner one can make
        // a hole.
        canvas_.PolyPolygon(figures, dc_.winding);
    }

    // The ellipse in the box, or the part of it between two radials, as logical points mapped.
    std::vector<GdiPoint> EllipsePoints(double l, double t, double r, double b, const double* radials, int kind) {
        // Halved absolute differences make the order of the corners unimportant.
        const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::abs(r - l) / 2, ry = std::abs(b - t) / 2;
        std::vector<GdiPoint> out;
        if (rx <= 0 || ry <= 0) return out;
        // Without radials the points go round the whole ellipse.
        double a1 = 0, sweep = -2 * M_PI;
        if (radials) {
            // Dividing by the radii turns a radial into the ellipse's own parameter. With radii
            // 100 and 50, the radial towards (100, 50) gives 45 degrees and the point (70.7,
            // 35.4), which lies on that radial.
            a1 = std::atan2((radials[1] - cy) / ry, (radials[0] - cx) / rx);
            const double a2 = std::atan2((radials[3] - cy) / ry, (radials[2] - cx) / rx);
            // Counter-clockwise on a y-down page is towards smaller angles.
            sweep = a2 - a1;
            // Whole turns are added until the sweep has the sign of the arc direction. From 0 to a
            // quarter turn is a quarter clockwise but three quarters the other way, and equal
            // radials give the full ellipse.
            if (dc_.clockwise) {
                while (sweep <= 0) sweep += 2 * M_PI;
            } else {
                while (sweep >= 0) sweep -= 2 * M_PI;
            }
        }
        // A full turn has 128 steps and a quarter 32; short arcs get at least 8.
        const int steps = std::clamp(int(std::abs(sweep) / (2 * M_PI) * 128), 8, 128);
        // A pie starts at the centre. Chords and plain arcs get the same points as each other and
        // differ only in whether the caller closes them.
        if (kind == 1) out.push_back(Map(cx, cy));
        for (int i = 0; i <= steps; ++i) {
            const double a = a1 + sweep * i / steps;
            out.push_back(Map(cx + rx * std::cos(a), cy + ry * std::sin(a)));
        }
        return out;
    }

    std::vector<GdiPoint> RectPoints(double l, double t, double r, double b) const {
        // All four corners are mapped, because a rotated or sheared rectangle cannot be rebuilt
        // from two.
        return {Map(l, t), Map(r, t), Map(r, b), Map(l, b)};
    }

    std::vector<GdiPoint> RoundRectPoints(double l, double t, double r, double b, double ew, double eh) const {
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        // The record gives the full size of the corner ellipse, so the radius is half of it and at
        // most half the side: 40 on a rectangle 30 wide gives 15.
        const double rx = std::min(std::abs(ew) / 2, (r - l) / 2), ry = std::min(std::abs(eh) / 2, (b - t) / 2);
        if (rx <= 0 || ry <= 0) return RectPoints(l, t, r, b);
        std::vector<GdiPoint> out;
        // Corner centres in the order top right, top left, bottom left, bottom right. Each quarter
        // arc starts at the angle where the one before stopped, and the straight sides come from
        // joining their ends.
        const double cx[4] = {r - rx, l + rx, l + rx, r - rx}, cy[4] = {t + ry, t + ry, b - ry, b - ry};
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i <= 16; ++i) {
                const double a = -M_PI / 2 * k - M_PI / 2 * i / 16;
                out.push_back(Map(cx[k] + rx * std::cos(a), cy[k] + ry * std::sin(a)));
            }
        return out;
    }

    void ReapplyClips() { clipState_.Apply(canvas_, dc_.clips); }
    void AddClip(GdiClip shape) { clipState_.Add(canvas_, dc_.clips, std::move(shape)); }
    // The figures as one polygon: each joined to the first point by a line drawn there and
    // back, which encloses nothing.
    static std::vector<GdiPoint> JoinFigures(const std::vector<Figure>& figures) {
        std::vector<GdiPoint> out;
        for (const Figure& f : figures) {
            if (f.points.empty()) continue;
            const GdiPoint anchor = out.empty() ? f.points.front() : out.front();
            // Figures A and B come out as A1 A2 A3 A1 A1 B1 B2 B3 B1 A1: the way from A1 to B1 is
            // walked once in each direction.
            out.insert(out.end(), f.points.begin(), f.points.end());
            out.push_back(f.points.front());
            out.push_back(anchor);
        }
        return out;
    }

    void DrawPath(bool fill, bool stroke) {
        if (path_.empty()) return;
        std::vector<std::vector<GdiPoint>> shapes;
        for (const Figure& f : path_) shapes.push_back(f.points);
        if (fill) {
            SelectBrush();
            if (stroke) {
                SelectPen();
            } else {
                NullPen();
            }
            // Filling treats each figure as a closed shape, so the `closed` flags matter only to a
            // stroke alone.
            canvas_.PolyPolygon(shapes, dc_.winding);
        } else if (stroke) {
            SelectPen();
            for (const Figure& f : path_) {
                std::vector<GdiPoint> line = f.points;
                // Polyline draws no closing edge, so a closed figure gets its first point again.
                if (f.closed && !line.empty()) line.push_back(line.front());
                canvas_.Polyline(line);
            }
        }
        // Drawing uses the path up; a second fill or stroke without a new path finds it empty.
        path_.clear();
    }

    void Text(bool wide) {
        if (!Need(76 - 8)) return;
        const double rx = I(28), ry = I(32);
        const uint32_t chars = U(36), offString = U(40), options = U(44);
        if (offString < 8) return;
        // String offsets count from the record's start, while the parameters begin 8 bytes in.
        const size_t at = offString - 8;
        const uint64_t bytes = uint64_t(chars) * (wide ? 2 : 1);
        if (at > p_.size() || bytes > p_.size() - at) return;  // the string past the record
        const auto raw = p_.subspan(at, size_t(bytes));
        const std::string text = wide ? Utf16ToUtf8(raw, chars) : Latin1ToUtf8(raw);
        if (options & 2) {  // ETO_OPAQUE: the rectangle filled with the background colour
            // Filled before the test for empty text, so a record with no characters can still
            // paint its rectangle.
            const auto box = RectPoints(I(48), I(52), I(56), I(60));
            NullPen();
            GdiBrush brush;
            brush.color = dc_.bkColor;
            canvas_.SetBrush(brush);
            canvas_.Polygon(box, false);
        }
        if (text.empty()) return;
        GdiFont font;
        font.face = dc_.font.face;
        font.bold = dc_.font.bold, font.italic = dc_.font.italic;
        // The sign of the height is dropped, so 20 and -20 give the same size. Heights other than
        // 0 are scaled like any logical length and come to at least 1.
        font.height = dc_.font.height == 0 ? 12 : std::max(1.0, std::abs(dc_.font.height) * ScaleY());
        // Bit 1 of the alignment places the text at the current position and ignores the record's
        // own point.
        const GdiPoint at0 = (dc_.textAlign & 1) ? Map(dc_.curX, dc_.curY) : Map(rx, ry);
        DrawAlignedText(canvas_, font, dc_.textColor, dc_.bkMode == 2 ? std::optional(dc_.bkColor) : std::nullopt,
                        dc_.textAlign, at0, text);
    }

    // A packed DIB from the record's header and bits offsets (from the record's start), or
    // empty when they lie outside the record or the DIB is damaged or beyond the limits.
    std::vector<uint8_t> RecordDib(uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits) const {
        // Adds back the type and size that `p_` leaves out, so the file's offsets compare
        // directly. The sums below use 64 bits and cannot wrap.
        const uint64_t size = p_.size() + 8;
        if (cbBmi == 0 || offBmi < 8 || offBits < 8 || uint64_t(offBmi) + cbBmi > size ||
            uint64_t(offBits) + cbBits > size)
            return {};
        // Header and bits may lie apart in the record; set end to end they form a packed DIB.
        std::vector<uint8_t> dib(p_.begin() + (offBmi - 8), p_.begin() + (offBmi - 8 + cbBmi));
        dib.insert(dib.end(), p_.begin() + (offBits - 8), p_.begin() + (offBits - 8 + cbBits));
        if (!ValidateDib(dib.data(), dib.size())) return {};
        if (!limits_.Allows(GetDibWidth(dib.data()), std::abs(GetDibHeight(dib.data())))) return {};
        return dib;
    }

    void Picture(const std::vector<uint8_t>& dib, int sx, int sy, int sw, int sh, double dx, double dy, double dw,
                 double dh, bool fromBottom) {
        if (dib.empty() || sw == 0 || sh == 0 || dw == 0 || dh == 0) return;
        if (fromBottom) {  // DIB rows count from the bottom
            // Turned into a row counted from the top: 30 rows starting at row 10 of a 100-row
            // picture begin at 60.
            const int64_t top = int64_t(std::abs(GetDibHeight(dib.data()))) - sy - sh;
            sy = int(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX));
        }
        const GdiPoint a = Map(dx, dy), b = Map(dx + dw, dy + dh);
        // The size is the difference of the mapped corners, so it turns negative where an axis is
        // flipped.
        canvas_.Picture(dib, sx, sy, sw, sh, a.x, a.y, b.x - a.x, b.y - a.y);
    }

    // A blit without a source picture fills with the brush, white or black by its operation.
    void PatternFill(double x, double y, double w, double h, uint32_t rop) {
        LogBrush brush = dc_.brush;
        if (rop == 0x00FF0062)
            brush = SolidBrush({255, 255, 255});
        else if (rop == 0x00000042)
            brush = SolidBrush({0, 0, 0});
        else if (rop != 0x00F00021)
            return;
        // The fill brush takes the selected one's place for a moment, so that SelectBrush can
        // settle its hatch or pattern colours; the selected brush is then put back.
        const LogBrush kept = dc_.brush;
        dc_.brush = brush;
        SelectBrush();
        NullPen();
        canvas_.Polygon(RectPoints(x, y, x + w, y + h), false);
        dc_.brush = kept;
    }

    void Store(size_t index, EmfObject object) {
        if (index == 0 || index >= objects_.size()) return;  // handle 0 is the metafile's own
        // An object stored under a handle in use replaces the old one.
        objects_[index] = std::move(object);
    }

    void Select(uint32_t index) {
        // The top bit marks a stock object, which the file need not create; the remaining bits are
        // its number.
        if (index & 0x80000000u) {
            switch (index & 0x7FFFFFFFu) {
            case 0: dc_.brush = SolidBrush({255, 255, 255}); break;
            case 1: dc_.brush = SolidBrush({192, 192, 192}); break;
            case 2: dc_.brush = SolidBrush({128, 128, 128}); break;
            case 3: dc_.brush = SolidBrush({64, 64, 64}); break;
            case 4: dc_.brush = SolidBrush({0, 0, 0}); break;
            case 5: dc_.brush = NullBrushOf(); break;
            case 6: dc_.pen = {kPenSolid, 0, true, {255, 255, 255}}; break;
            case 7: dc_.pen = {kPenSolid, 0, true, {0, 0, 0}}; break;
            case 8: dc_.pen = {kPenNull, 0, true, {}}; break;
            // The stock fonts listed here all become the default LogFont.
            case 10:
            case 11:
            case 12:
            case 13:
            case 14:
            case 16:
            case 17: dc_.font = {}; break;
            default: break;
            }
            return;
        }
        // A handle that is free or out of range leaves the selection alone.
        if (index >= objects_.size() || !objects_[index]) return;
        const EmfObject& o = *objects_[index];
        // Selection copies the object into the state, so deleting or replacing it later does not
        // change what is selected.
        if (o.kind == EmfObject::kPen) dc_.pen = o.pen;
        if (o.kind == EmfObject::kBrush) dc_.brush = o.brush;
        if (o.kind == EmfObject::kFont) dc_.font = o.font;
    }

    static int PenStyle(uint32_t style) {
        // The low four bits hold the line style; the flags above them are dealt with by the
        // caller.
        const int s = int(style & 0xF);
        return s <= kPenNull ? s : kPenSolid;  // inside-frame and user styles draw solid
    }

    // Runs one record. Offsets count from the start of its parameters, and a record too short for
    // what it must hold is passed over without touching the state.
    void Record(uint32_t type) {
        switch (type) {
        case kPolyBezier:
        case kPolygon:
        case kPolyline:
        case kPolyBezierTo:
        case kPolylineTo:
        case kPolyBezier16:
        case kPolygon16:
        case kPolyline16:
        case kPolyBezierTo16:
        case kPolylineTo16: Poly(type); break;
        case kPolyPolyline:
        case kPolyPolygon:
        case kPolyPolyline16:
        case kPolyPolygon16: PolyPoly(type); break;
        case kSetWindowExtEx:
            if (Need(8) && I(0) != 0 && I(4) != 0) dc_.wex = I(0), dc_.wey = I(4);
            break;
        case kSetWindowOrgEx:
            if (Need(8)) dc_.wox = I(0), dc_.woy = I(4);
            break;
        case kSetViewportExtEx:
            if (Need(8) && I(0) != 0 && I(4) != 0) dc_.vex = I(0), dc_.vey = I(4);
            break;
        case kSetViewportOrgEx:
            if (Need(8)) dc_.vox = I(0), dc_.voy = I(4);
            break;
        case kScaleViewportExtEx:
        case kScaleWindowExtEx:
            if (Need(16) && I(0) != 0 && I(4) != 0 && I(8) != 0 && I(12) != 0) {
                double& ex = type == kScaleWindowExtEx ? dc_.wex : dc_.vex;
                double& ey = type == kScaleWindowExtEx ? dc_.wey : dc_.vey;
                // Each extent is multiplied by one number and divided by the next: 100 with 3 and
                // 2 becomes 150.
                const double nx = ex * I(0) / I(4), ny = ey * I(8) / I(12);
                // Both axes change or neither does, and the extents stay finite and not zero.
                if (nx != 0 && ny != 0 && std::isfinite(nx) && std::isfinite(ny)) ex = nx, ey = ny;
            }
            break;
        case kSetMapMode:
            if (Need(4) && U(0) >= 1 && U(0) <= 8) dc_.mapMode = int(U(0));
            break;
        case kSetBkMode:
            if (Need(4) && (U(0) == 1 || U(0) == 2)) dc_.bkMode = int(U(0));
            break;
        case kSetPolyFillMode:
            if (Need(4)) dc_.winding = U(0) == 2;
            break;
        case kSetTextAlign:
            if (Need(4)) dc_.textAlign = U(0);
            break;
        case kSetTextColor:
            if (Need(4)) dc_.textColor = ColorAt(p_, 0);
            break;
        case kSetBkColor:
            if (Need(4)) dc_.bkColor = ColorAt(p_, 0);
            break;
        case kSetArcDirection:
            if (Need(4)) dc_.clockwise = U(0) == 2;
            break;
        case kMoveToEx:
            if (Need(8)) {
                dc_.curX = I(0), dc_.curY = I(4);
                // Within a path a move starts a new figure, so the lines that follow do not join
                // the previous one.
                if (inPath_) path_.push_back({{Map(dc_.curX, dc_.curY)}, false});
            }
            break;
        case kLineTo:
            if (Need(8)) {
                // Continue must come first, as it may start its line at the old position.
                Continue({Map(I(0), I(4))});
                dc_.curX = I(0), dc_.curY = I(4);
            }
            break;
        case kSaveDc:
            if (saved_.size() < kMaxSavedStates) saved_.push_back(dc_);
            break;
        case kRestoreDc:
            if (Need(4)) {
                const int32_t n = I(0);
                // Only levels back from the current one; others leave the state alone.
                if (n < 0 && uint64_t(-int64_t(n)) <= saved_.size()) {
                    // With three states saved, -2 restores the second and keeps only the first.
                    // The count is negated in 64 bits because the lowest 32-bit value has no
                    // positive twin.
                    const size_t keep = saved_.size() - size_t(-int64_t(n));
                    dc_ = saved_[keep];
                    saved_.resize(keep);
                    // The canvas still carries the clips of the state just left.
                    ReapplyClips();
                }
            }
            break;
        case kSetWorldTransform:
            if (Need(24)) {
                const Xform xf{F(0), F(4), F(8), F(12), F(16), F(20)};
                // An unusable transform is ignored and the previous one stays in force.
                if (xf.Usable()) dc_.world = xf;
            }
            break;
        case kModifyWorldTransform:
            if (Need(28)) {
                const Xform xf{F(0), F(4), F(8), F(12), F(16), F(20)};
                Xform next = dc_.world;
                switch (U(24)) {
                case 1: next = {}; break;
                // Here the record's transform acts on the coordinates before the current one; in
                // the next case it acts after it.
                case 2: next = xf.Then(dc_.world); break;
                case 3: next = dc_.world.Then(xf); break;
                case 4: next = xf; break;
                default: break;
                }
                if (next.Usable()) dc_.world = next;
            }
            break;
        case kSelectObject:
            if (Need(4)) Select(U(0));
            break;
        case kDeleteObject:
            // A selected object goes on drawing after this, because the state holds its own copy.
            if (Need(4) && U(0) < objects_.size()) objects_[U(0)].reset();
            break;
        case kCreatePen:
            if (Need(20)) {
                EmfObject o;
                o.kind = EmfObject::kPen;
                o.pen.style = PenStyle(U(4));
                o.pen.width = std::abs(I(8));
                o.pen.cosmetic = o.pen.width == 0;  // one pixel whatever the mapping
                o.pen.color = ColorAt(p_, 16);
                Store(U(0), o);
            }
            break;
        case kExtCreatePen:
            if (Need(40)) {
                EmfObject o;
                o.kind = EmfObject::kPen;
                o.pen.style = PenStyle(U(20));
                o.pen.cosmetic = (U(20) & 0x00010000u) == 0;  // PS_GEOMETRIC
                // A cosmetic pen's width is stored as well, but SelectPen does not use it.
                o.pen.width = U(24);
                if (U(28) == 1) o.pen.style = kPenNull;  // a null brush draws nothing
                o.pen.color = ColorAt(p_, 32);
                Store(U(0), o);
            }
            break;
        case kCreateBrushIndirect:
            if (Need(16)) {
                EmfObject o;
                o.kind = EmfObject::kBrush;
                const uint32_t style = U(4);
                o.brush.kind = style == 1 ? GdiBrushKind::Null : style == 2 ? GdiBrushKind::Hatch : GdiBrushKind::Solid;
                o.brush.color = ColorAt(p_, 8);
                // 5 is the last of the GDI hatch styles; larger numbers are held to it.
                o.brush.hatch = int(std::min<uint32_t>(U(12), 5));
                Store(U(0), o);
            }
            break;
        case kCreateMonoBrush:
        case kCreateDibPatternBrushPt:
            if (Need(4)) {
                // A pattern's picture is tiled. One of palette indices (usage 1) has no colours
                // without the palette: it fills grey, as a damaged picture does. A monochrome
                // brush of one bit a pixel takes the text and background colours at the time it
                // is used, whatever its own colour table says.
                EmfObject o;
                o.kind = EmfObject::kBrush;
                o.brush.color = {128, 128, 128};
                const bool mono = type == kCreateMonoBrush;
                // A short record or a picture that cannot be used still stores the grey brush, so
                // selecting the handle does not leave the earlier brush in place.
                if (Need(24) && (mono || U(4) == 0)) {
                    std::vector<uint8_t> dib = RecordDib(U(8), U(12), U(16), U(20));
                    if (!dib.empty() && (!mono || GetDibBitCount(dib.data()) == 1)) {
                        o.brush.kind = GdiBrushKind::Picture;
                        o.brush.mono = mono;
                        // Shared, because selecting and saving copy the brush; the pointer also
                        // tells MonoPicture whether its cached copy fits.
                        o.brush.picture = std::make_shared<const std::vector<uint8_t>>(std::move(dib));
                    }
                }
                Store(U(0), o);
            }
            break;
        case kExtCreateFontIndirectW:
            // The handle, then the 92 bytes of a LOGFONTW.
            if (Need(4 + 92)) {
                EmfObject o;
                o.kind = EmfObject::kFont;
                o.font.height = I(4);
                o.font.bold = I(20) >= 600;
                o.font.italic = p_[24] != 0;
                // The face name has a fixed room of 32 UTF-16 units; an empty one leaves the
                // default face.
                const std::string face = Utf16ToUtf8(p_.subspan(32, 64), 32);
                if (!face.empty()) o.font.face = face;
                Store(U(0), o);
            }
            break;
        case kRectangle:
            if (Need(16)) Closed(RectPoints(I(0), I(4), I(8), I(12)));
            break;
        case kRoundRect:
            if (Need(24)) Closed(RoundRectPoints(I(0), I(4), I(8), I(12), I(16), I(20)));
            break;
        case kEllipse:
            if (Need(16)) Closed(EllipsePoints(I(0), I(4), I(8), I(12), nullptr, 0));
            break;
        case kArc:
        case kArcTo:
        case kChord:
        case kPie:
            if (Need(32)) {
                // The first pair marks where the arc starts and the second where it ends. They
                // need not lie on the ellipse, since only their direction counts.
                const double radials[4] = {double(I(16)), double(I(20)), double(I(24)), double(I(28))};
                std::vector<GdiPoint> pts = EllipsePoints(I(0), I(4), I(8), I(12), radials,
                                                          type == kPie     ? 1
                                                          : type == kChord ? 2
                                                                           : 0);
                if (type == kArc)
                    Open(std::move(pts));
                else if (type == kArcTo) {
                    // Joins the current position to the arc's start with a straight line.
                    Continue(pts);
                    const double cx = (I(0) + I(8)) / 2.0, cy = (I(4) + I(12)) / 2.0;
                    const double rx = std::abs(I(8) - I(0)) / 2.0, ry = std::abs(I(12) - I(4)) / 2.0;
                    if (rx > 0 && ry > 0) {
                        // The new current position is the point of the ellipse on the end radial,
                        // not the radial's own point, worked out as in EllipsePoints but kept in
                        // logical units.
                        const double a = std::atan2((radials[3] - cy) / ry, (radials[2] - cx) / rx);
                        dc_.curX = cx + rx * std::cos(a), dc_.curY = cy + ry * std::sin(a);
                    }
                } else {
                    Closed(std::move(pts));
                }
            }
            break;
        case kBeginPath:
            inPath_ = true;
            path_.clear();
            break;
        // The figures stay, waiting for a fill, a stroke or a clip record to use them.
        case kEndPath: inPath_ = false; break;
        case kAbortPath:
            inPath_ = false;
            path_.clear();
            break;
        case kCloseFigure:
            if (inPath_ && !path_.empty()) path_.back().closed = true;
            break;
        case kFillPath: DrawPath(true, false); break;
        case kStrokeAndFillPath: DrawPath(true, true); break;
        case kStrokePath: DrawPath(false, true); break;
        case kSelectClipPath:
            if (Need(4) && !path_.empty() && (U(0) == 1 || U(0) == 5)) {
                // Mode 5 replaces the clips, so the old ones go first; mode 1 narrows them by the
                // new shape.
                if (U(0) == 5) dc_.clips.clear(), ReapplyClips();
                AddClip({JoinFigures(path_), dc_.winding});
                path_.clear();
            }
            break;
        case kIntersectClipRect:
            if (Need(16)) AddClip({RectPoints(I(0), I(4), I(8), I(12)), false});
            break;
        case kExcludeClipRect:
            // Clips are kept as areas to draw in, so an exclusion is added as what lies outside
            // the rectangle, within the target.
            if (Need(16)) AddClip({OutsideOf(RectPoints(I(0), I(4), I(8), I(12)), x_, y_, w_, h_), false});
            break;
        case kExtSelectClipRgn:
            if (Need(8)) {
                // The size is that of the region data, which starts at byte 8 with a 32-byte
                // header; its bounding box is 16 bytes into that header.
                const uint32_t size = U(0), mode = U(4);
                if (mode == 5 && size == 0) {  // RGN_COPY of nothing: no clip
                    dc_.clips.clear();
                    ReapplyClips();
                } else if ((mode == 5 || mode == 1) && size >= 32 && Need(8 + 32) && size <= p_.size() - 8) {
                    // The region's bounding box, in reference-device pixels.
                    const GdiPoint a = Device(I(8 + 16), I(8 + 20)), b = Device(I(8 + 24), I(8 + 28));
                    // Placed by Device and not by Map, since the world transform and the mapping
                    // mode do not act on device pixels.
                    if (mode == 5) dc_.clips.clear(), ReapplyClips();
                    AddClip({{a, {b.x, a.y}, b, {a.x, b.y}}, false});
                }
            }
            break;
        case kExtTextOutA:
        case kExtTextOutW: Text(type == kExtTextOutW); break;
        case kBitBlt:
        case kStretchBlt:
            if (Need(92)) {
                const int xd = I(16), yd = I(20), wd = I(24), hd = I(28);
                const uint32_t rop = U(32);
                // No bitmap header means no source picture, so only the operation and the brush
                // matter.
                if (U(80) == 0) {
                    PatternFill(xd, yd, wd, hd, rop);
                    break;
                }
                const std::vector<uint8_t> dib = RecordDib(U(76), U(80), U(84), U(88));
                // A plain blit has no source size of its own and takes the destination's; the
                // stretching one adds it at the record's end, which needs the longer check.
                int sw = wd, sh = hd;
                if (type == kStretchBlt) {
                    if (!Need(100)) break;
                    sw = I(92), sh = I(96);
                }
                Picture(dib, I(36), I(40), sw, sh, xd, yd, wd, hd, false);
            }
            break;
        case kStretchDiBits:
            if (Need(72)) {
                const std::vector<uint8_t> dib = RecordDib(U(40), U(44), U(48), U(52));
                Picture(dib, I(24), I(28), I(32), I(36), I(16), I(20), I(64), I(68), true);
            }
            break;
        case kSetDiBitsToDevice:
            if (Need(68)) {
                const std::vector<uint8_t> dib = RecordDib(U(40), U(44), U(48), U(52));
                // This record gives no destination size, so the source size serves for both and
                // one picture pixel covers one logical unit.
                Picture(dib, I(24), I(28), I(32), I(36), I(16), I(20), I(32), I(36), true);
            }
            break;
        default: break;  // skipped by its size
        }
    }

    GdiCanvas& canvas_;
    const EmfFile& file_;
    DecodeLimits limits_;
    double x_, y_, w_, h_;
    double boxLeft_ = 0, boxTop_ = 0, boxWidth_ = 0, boxHeight_ = 0;
    double pxPerMmX_ = 96 / 25.4, pxPerMmY_ = 96 / 25.4;
    DcState dc_;
    std::vector<DcState> saved_;
    // Indexed by handle; an empty slot is a handle not yet created or already deleted.
    std::vector<std::optional<EmfObject>> objects_;
    std::vector<Figure> path_;
    bool inPath_ = false;
    GdiClipState clipState_;
    // The last monochrome pattern and its recoloured copy, valid only together with the two
    // colours below.
    std::shared_ptr<const std::vector<uint8_t>> monoSource_, monoPicture_;
    GdiColor monoText_, monoBack_;
    // The parameters of the record being run, replaced for each one.
    std::span<const uint8_t> p_;
};

}  // namespace

void PlayEmf(GdiCanvas& canvas, const EmfFile& file, double x, double y, double w, double h,
             const DecodeLimits& limits) {
    // The negated tests refuse NaN as well as empty sizes.
    if (!(w > 0) || !(h > 0)) return;
    Player player(canvas, file, x, y, w, h, limits);
    player.Play();
}

}  // namespace img
