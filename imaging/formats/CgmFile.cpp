/*
 * Plays a binary CGM metafile onto a GdiCanvas. RenderCgm checks the input and hands it to a
 * CgmPlayer, which cuts the bytes into elements one after another and acts on each by its class
 * and id. Control and attribute elements change the player's fields, and drawing elements use the
 * fields as they stand at that moment, so file order decides the result. Coordinates run from the
 * file's extent to the caller's DrawArea, which may be narrowed to keep the aspect. Success means
 * END METAFILE was reached; a failure does not undo what was already drawn.
 */
#include "imaging/formats/CgmFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ByteReader.h"

namespace img {

// Shrinks the area around its centre until both axes share the smaller scale. For a 200 by 100
// area and a 100 by 100 picture the scales are 2 and 1, the excess width is 100, so x moves by 50
// and the width becomes 100. A picture with an empty side leaves the area alone.
void FitDrawAreaToAspect(DrawArea& area, double w, double h) {
    if (w <= 0 || h <= 0) return;
    const double sx = area.width / w, sy = area.height / h;
    if (sx >= sy) {
        const int excess = int(area.width - w * sy);
        area.x += excess / 2;
        area.width -= excess;
    } else {
        const int excess = int(area.height - h * sx);
        area.y += excess / 2;
        area.height -= excess;
    }
}

namespace {

// Data too short for a header gives 0, which is class 0 and id 0 and so never passes for BEGIN
// METAFILE (id 1).
uint16_t CgmHeader(std::span<const uint8_t> bytes) { return bytes.size() >= 2 ? orv::LoadU16BE(bytes.data()) : 0; }
int CgmClassOf(uint16_t h) { return h >> 12; }
// The header word holds 4 bits of class, 7 of id and 5 of length: 0x0021 is class 0, id 1, one
// parameter byte.
int CgmIdOf(uint16_t h) { return (h >> 5) & 0x7F; }

// One element: its parameters, each partition of the long form, and where the next begins.
struct CgmElement {
    // The spans in `parts` point into the file's bytes, so they are valid only as long as those
    // are.
    int cls = 0, id = 0;
    bool longForm = false;
    std::vector<std::span<const uint8_t>> parts;
    std::span<const uint8_t> First() const { return parts.empty() ? std::span<const uint8_t>{} : parts.front(); }
};

// Reads the element at `pos`; false when its header or a partition runs past the end.
bool ReadCgmElement(std::span<const uint8_t> data, size_t& pos, CgmElement& e) {
    if (pos + 2 > data.size()) return false;
    const uint16_t h = orv::LoadU16BE(data.data() + pos);
    pos += 2;
    e.cls = CgmClassOf(h), e.id = CgmIdOf(h);
    // Callers reuse one element for the whole file, so the previous partitions must go first.
    e.parts.clear();
    const size_t len = h & 31;
    // A length of 31 does not count bytes; it says that partitions follow, each with its own
    // length word.
    e.longForm = len == 31;
    if (!e.longForm) {
        // Comparing with what is left, rather than adding to `pos`, keeps the check free of
        // overflow.
        if (len > data.size() - pos) return false;
        e.parts.push_back(data.subspan(pos, len));
        pos += len;
    } else {
        for (;;) {
            if (pos + 2 > data.size()) return false;
            const uint16_t w = orv::LoadU16BE(data.data() + pos);
            pos += 2;
            // The low 15 bits are the partition's length and the top bit says another follows:
            // 0x8004 is four bytes with more to come.
            const size_t n = w & 0x7FFF;
            if (n > data.size() - pos) return false;
            e.parts.push_back(data.subspan(pos, n));
            pos += n;
            if (!(w & 0x8000)) break;
        }
    }
    // This may step one past the end when the last element has an odd length; the next call's
    // header check then reports the end.
    if (pos & 1) ++pos;  // elements begin at even offsets
    return true;
}

// Go continues with the next element, Done ends playback with success and Fail ends it with
// failure.
enum class CgmStep { Go, Done, Fail };

class CgmPlayer {
public:
    // Keeps references to the canvas and the area, so both must outlive the player and the caller
    // sees the area as fitted. Until the file sets a colour table, index 1 is white and the other
    // entries are black.
    CgmPlayer(GdiCanvas& canvas, DrawArea& area, bool keepAspect) : c_(canvas), area_(area), keepAspect_(keepAspect) {
        table_.fill({0, 0, 0});
        table_[1] = {255, 255, 255};
    }

    bool Run(std::span<const uint8_t> data) {
        size_t pos = 0;
        CgmElement e;
        // The first element must be BEGIN METAFILE, class 0 and id 1.
        if (!ReadCgmElement(data, pos, e) || e.cls != 0 || e.id != 1) return false;
        while (ReadCgmElement(data, pos, e)) {
            const CgmStep s = Act(e);
            if (s == CgmStep::Done) return true;
            if (s == CgmStep::Fail) return false;
        }
        return false;  // the file ends before END METAFILE
    }

private:
    // ---- parameters ----
    struct Params {
        orv::ByteReader r;
        explicit Params(std::span<const uint8_t> b) : r(b) {}
    };
    static int I16(orv::ByteReader& r) { return r.I16BE(); }
    // A value of 8 or 16 bits; -1 when the precision is neither.
    static long Unsigned(orv::ByteReader& r, int precision) {
        if (precision == 8) return r.U8();
        if (precision == 16) return r.U16BE();
        return -1;
    }

    // A direct colour; false (failure) for a precision other than 8 or 16.
    bool DirectColour(orv::ByteReader& r, GdiColor& out) const {
        if (colourPrec_ != 8 && colourPrec_ != 16) return false;
        long v[3];
        // All three components are read before anything is stored, so a short element cannot leave
        // a half-changed colour.
        for (long& x : v) x = Unsigned(r, colourPrec_);
        // True here only means the precision was acceptable; callers that need to know whether a
        // colour arrived also check the reader.
        if (!r.Ok()) return true;  // too short: nothing read, nothing changed
        uint8_t* dst[3] = {&out.r, &out.g, &out.b};
        for (int i = 0; i < 3; ++i) {
            long x = v[i];
            // Scales the file's colour range to 0-255 in whole numbers: with a range of 0 to
            // 65535, 32768 becomes 127. The guard avoids a division by zero when both ends are
            // equal; the raw value is then just clamped.
            if (cveMax_[i] != cveMin_[i]) x = (x - cveMin_[i]) * 255 / (cveMax_[i] - cveMin_[i]);
            *dst[i] = uint8_t(std::clamp(x, 0L, 255L));
        }
        return true;
    }
    // A colour attribute: direct or indexed by the selection mode.
    CgmStep Colour(const CgmElement& e, GdiColor& attr) {
        orv::ByteReader r(e.First());
        if (colourMode_ == 1) {
            // Works on a copy, and the attribute takes it only after a complete read.
            GdiColor c = attr;
            if (!DirectColour(r, c)) return CgmStep::Fail;
            if (r.Ok()) attr = c;
            return CgmStep::Go;
        }
        const long index = Unsigned(r, colourIndexPrec_);
        // An index outside the declared table or the 256 stored entries keeps the previous colour
        // instead of failing the file.
        if (index >= 0 && r.Ok() && index < tableSize_ && index < 256) attr = table_[size_t(index)];
        return CgmStep::Go;
    }

    // ---- mapping ----
    void SetExtent(int x1, int y1, int x2, int y2) {
        // Besides keeping the last extent, this protects Sx and Sy, which divide by these
        // differences.
        if (x1 == x2 || y1 == y2) return;  // an empty extent maps nothing: the last one stays
        x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2;
        extentSet_ = true;
        if (keepAspect_ && isotropy_ != 0) FitDrawAreaToAspect(area_, std::abs(x2 - x1), std::abs(y2 - y1));
        // The fallback text height is a hundredth of the longer side; the default extent gives
        // 32767 / 100 = 327, the value the field starts with.
        fontHeight_ = std::max(std::abs(x2 - x1), std::abs(y2 - y1)) / 100;
    }
    // Files may draw without stating an extent. Drawing code calls this before mapping, because
    // setting the extent can also refit the area.
    void EnsureExtent() {
        if (!extentSet_) SetExtent(0, 0, 32767, 32767);
    }
    // Negative when the file's extent runs backwards, which mirrors the picture; code that needs a
    // size takes the absolute value.
    double Sx() const { return double(area_.width) / (x2_ - x1_); }
    double Sy() const { return double(area_.height) / (y2_ - y1_); }
    double Dx(double x) const { return area_.x + (x - x1_) * Sx(); }
    // y points up in the picture: y2 is the top of the area.
    double Dy(double y) const { return area_.y + (y2_ - y) * Sy(); }
    GdiPoint D(double x, double y) const { return {Dx(x), Dy(y)}; }

    void PaintBackground(GdiColor colour) {
        EnsureExtent();
        const double l = Dx(x1_), r = Dx(x2_), t = Dy(y2_), b = Dy(y1_);
        // A mirrored extent puts the mapped corners in reverse order, so the box is built from
        // minimums and absolute sizes.
        c_.FillBox(std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t), colour);
        // Callers test this flag so that a later colour change does not paint over the drawing.
        backgroundPainted_ = true;
    }

    // ---- pens and brushes ----
    void LinePen() { c_.SetPen({lineType_, 1, lineColour_}); }
    // Sets both pen and brush for filled shapes. A hidden edge needs the null pen, otherwise the
    // canvas would keep outlining with the pen of an earlier element.
    void ClosedFigure() {
        c_.SetPen(edgeVisible_ ? GdiPen{edgeType_, 1, edgeColour_} : GdiPen{kPenNull, 1, {}});
        GdiBrush b;
        if (interior_ == 1) {
            b.kind = GdiBrushKind::Solid;
            b.color = fillColour_;
        } else if (interior_ == 3) {
            b.kind = GdiBrushKind::Hatch;
            b.color = fillColour_;
            b.hatch = hatch_;
        } else {
            b.kind = GdiBrushKind::Null;
        }
        c_.SetBrush(b);
    }
    // Windows pen and hatch styles from the file's 1-based numbers (0 stays 0); false when out
    // of range.
    static bool Style(int value, int count, int& out) {
        // With a count of 5, values 0 and 1 both give 0, 5 gives 4, and 6 or a negative value is
        // refused with `out` unchanged.
        const int s = value == 0 ? 0 : value - 1;
        if (s < 0 || s >= count) return false;
        out = s;
        return true;
    }

    // ---- strings ----
    // A string at the reader: a length byte, or 255 and partitions of characters.
    static std::string ReadString(orv::ByteReader& r) {
        std::string s;
        const uint8_t n = r.U8();
        if (!r.Ok()) return s;
        auto take = [&](size_t count) {
            // A count beyond the data is clipped, so a cut string yields the characters that are
            // there and the reader does not fail.
            const size_t k = std::min(count, r.Remaining());
            const auto b = r.Bytes(k);
            s.append(b.begin(), b.end());
        };
        if (n < 255) {
            take(n);
            return s;
        }
        for (;;) {
            const uint16_t w = r.U16BE();
            if (!r.Ok()) break;
            take(w & 0x7FFF);
            // Ends at the last partition, or when the data runs out although the top bit promised
            // another.
            if (!(w & 0x8000) || r.Remaining() == 0) break;
        }
        return s;
    }
    static std::string Utf8(const std::string& latin1) {
        std::string out;
        for (unsigned char ch : latin1) {
            // Control characters are dropped, so a string made only of them comes out empty and is
            // not drawn.
            if (ch < 32) continue;
            if (ch < 0x80) {
                out += char(ch);
            } else {
                // Latin-1 codes from 0x80 up need two bytes: 0xE9 becomes 0xC3 0xA9.
                out += char(0xC0 | (ch >> 6));
                out += char(0x80 | (ch & 0x3F));
            }
        }
        return out;
    }

    GdiFont Font() const {
        GdiFont f;
        f.face = face_;
        f.bold = bold_, f.italic = italic_;
        // A character height of 0 means the file has set none, and the height derived from the
        // extent is used.
        const int h = charHeight_ != 0 ? charHeight_ : fontHeight_;
        // Heights are in file units and scaled by the vertical factor, so the extent must be
        // settled before this is called.
        f.height = std::abs(h * Sy());
        return f;
    }

    // ---- elements ----
    CgmStep Act(const CgmElement& e) {
        if (e.cls >= 9) return CgmStep::Fail;
        if (e.cls >= 6) return CgmStep::Go;  // escapes, external and segment elements
        // Ids are at most 127, so the class and id cannot run together: class 4, id 11 is 4011.
        const int key = e.cls * 1000 + e.id;
        // Elements read as the short form or from their first partition, whatever the form.
        switch (key) {
        case 2: return CgmStep::Done;
        case 1013: FontList(e); return CgmStep::Go;
        case 2010: {
            orv::ByteReader r(e.First());
            const int v = I16(r);
            if (r.Ok()) isotropy_ = v;
            return CgmStep::Go;
        }
        case 4001:
        case 4007: return Poly(e, key == 4007);
        case 4003: return Polymarker(e);
        case 4004: Text(e, false); return CgmStep::Go;
        case 4005: Text(e, true); return CgmStep::Go;
        case 4011:
        case 4012:
        case 4015:
        case 4016:
        case 4017:
        case 4018:
        case 4019:
            // Other coordinate types are passed over here without failing the file, unlike in Poly
            // and Polymarker, which fail on a different integer precision.
            if (vdcType_ == 0 && vdcIntPrec_ == 16) Figure(key, e.First());
            return CgmStep::Go;
        case 4026:
            // Bezier reads one span only, so a curve list split over several partitions is refused
            // rather than drawn in part.
            if (e.parts.size() > 1) return CgmStep::Fail;
            if (vdcType_ == 0 && vdcIntPrec_ == 16) Bezier(e.First());
            return CgmStep::Go;
        case 5010: FontIndex(e.First()); return CgmStep::Go;
        case 5011: return CgmStep::Go;  // text precision: the canvas draws outlines
        case 5018: {
            // Used by RESTRICTED TEXT only; TEXT keeps its point at the top left.
            orv::ByteReader r(e.First());
            const int h = I16(r), v = I16(r);
            // Both values are stored together or not at all, so a short element keeps the earlier
            // alignment.
            if (r.Ok()) alignH_ = h, alignV_ = v;
            return CgmStep::Go;
        }
        case 5015: {
            orv::ByteReader r(e.First());
            const int v = I16(r);
            if (r.Ok()) charHeight_ = v;
            return CgmStep::Go;
        }
        case 5034: return ColourTable(e.First());
        default: break;
        }
        // Attribute and control elements: their long form is a failure.
        const bool known = key == 1003 || key == 1004 || key == 1005 || key == 1006 || key == 1007 || key == 1008 ||
                           key == 1009 || key == 1010 || key == 2002 || key == 2003 || key == 2005 || key == 2006 ||
                           key == 2007 || key == 3001 || key == 3002 || key == 5002 || key == 5004 || key == 5014 ||
                           key == 5022 || key == 5023 || key == 5024 || key == 5027 || key == 5029 || key == 5030 ||
                           key == 2004 || key == 5006 || key == 5007 || key == 5008;
        // Elements without a case are skipped, so a file that uses them still plays on.
        if (!known) return CgmStep::Go;
        if (e.longForm) return CgmStep::Fail;
        orv::ByteReader r(e.First());
        switch (key) {
        case 1003: Set(r, vdcType_); break;
        case 1004: {
            const int v = I16(r);
            if (!r.Ok()) break;
            // Integer parameters are read as 16 bits throughout, so another precision would put
            // the reads out of step with the data.
            if (v != 16) return CgmStep::Fail;
            if (vdcType_ == 0) vdcIntPrec_ = v;
            break;
        }
        case 1005: {
            const int v = I16(r);
            if (!r.Ok()) break;
            // Only the first word, the form, is kept; MarkerSize takes 0 as floating point and
            // anything else as fixed point.
            realPrec_ = v;
            if (vdcType_ == 1) vdcRealPrec_ = v;
            break;
        }
        case 1006: {
            const int v = I16(r);
            if (r.Ok() && v != 16) return CgmStep::Fail;
            break;
        }
        case 1007: Set(r, colourPrec_); break;
        case 1008: Set(r, colourIndexPrec_); break;
        case 1009: {
            const long v = Unsigned(r, colourIndexPrec_);
            // The file gives the highest index, so the size is one more: 63 means 64 entries.
            if (v >= 0 && r.Ok()) tableSize_ = v + 1;
            break;
        }
        case 1010: {
            if (colourPrec_ != 8 && colourPrec_ != 16) return CgmStep::Fail;
            long v[6];
            for (long& x : v) x = Unsigned(r, colourPrec_);
            if (!r.Ok()) break;
            // The three minimums come first and then the three maximums, each in red, green, blue
            // order.
            for (int i = 0; i < 3; ++i) cveMin_[i] = v[i], cveMax_[i] = v[3 + i];
            break;
        }
        case 2002: Set(r, colourMode_); break;
        case 2004: Set(r, markerSizeMode_); break;
        case 5006: {
            const int v = I16(r);
            // Types past the five standard ones draw as the asterisk.
            if (r.Ok()) markerType_ = v >= 1 && v <= 5 ? v : 3;
            break;
        }
        case 5007: MarkerSize(e.First()); break;
        case 5008: return Colour(e, markerColour_);
        case 2003:
        case 2005: break;
        case 2006: {
            int v[4];
            if (vdcType_ == 0) {
                for (int& x : v) x = I16(r);
            } else {
                // 16.16 fixed point: the whole part.
                for (int& x : v) {
                    // Takes the high word as the coordinate and steps over the fraction, so each
                    // value uses four bytes.
                    x = I16(r);
                    r.Skip(2);
                }
            }
            if (r.Ok()) SetExtent(v[0], v[1], v[2], v[3]);
            break;
        }
        case 2007: {
            GdiColor colour;
            if (!DirectColour(r, colour)) return CgmStep::Fail;
            if (!r.Ok()) break;
            // The background is also colour 0, so attributes that select index 0 afterwards get
            // it.
            table_[0] = colour;
            if (!backgroundPainted_) PaintBackground(colour);
            break;
        }
        // Accepts values that 1004 refuses. With anything but 16, Poly and Polymarker fail the
        // file while the figures and curves are skipped.
        case 3001: Set(r, vdcIntPrec_); break;
        case 3002: Set(r, vdcRealPrec_); break;
        case 5002: {
            const int v = I16(r);
            // The result is ignored on purpose of the rule in Style: an unsupported number leaves
            // the current line type in force.
            if (r.Ok()) Style(v, 5, lineType_);
            break;
        }
        case 5027: {
            const int v = I16(r);
            if (r.Ok()) Style(v, 5, edgeType_);
            break;
        }
        case 5024: {
            const int v = I16(r);
            if (r.Ok()) Style(v, 6, hatch_);
            break;
        }
        case 5004: return Colour(e, lineColour_);
        case 5014: return Colour(e, textColour_);
        case 5023: return Colour(e, fillColour_);
        case 5029: return Colour(e, edgeColour_);
        case 5022: Set(r, interior_); break;
        case 5030: {
            const int v = I16(r);
            if (r.Ok()) edgeVisible_ = v == 1;
            break;
        }
        default: break;
        }
        return CgmStep::Go;
    }
    // Stores a 16-bit parameter as it is, without a range check; a short element leaves the field
    // unchanged.
    static void Set(orv::ByteReader& r, int& field) {
        const int v = I16(r);
        if (r.Ok()) field = v;
    }

    void FontList(const CgmElement& e) {
        // A new list replaces the old one, but the current face stays until the next font index
        // element.
        fontList_.clear();
        orv::ByteReader r(e.First());
        // The cap bounds the memory that a list of many tiny names can take.
        while (r.Remaining() > 0 && fontList_.size() < 1024) {
            std::string name = ReadString(r);
            if (!r.Ok()) break;
            fontList_.push_back(std::move(name));
        }
        fontListSeen_ = true;
    }
    void FontIndex(std::span<const uint8_t> p) {
        orv::ByteReader r(p);
        const int n = I16(r);
        // Indexes count from 1. Without a list, or outside it, the current font stays.
        if (!r.Ok() || !fontListSeen_ || n < 1 || size_t(n) > fontList_.size()) return;
        // The cut to 31 characters comes before the style search, so a style word beyond it has no
        // effect.
        std::string name = fontList_[size_t(n) - 1].substr(0, 31);
        // Styles written into the name become the font's weight and slant.
        auto has = [&](const char* word) {
            std::string upper = name;
            for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            return upper.find(word) != std::string::npos;
        };
        // The style words stay in the face name as well; the search ignores case.
        bold_ = has("BOLD");
        italic_ = has("ITALIC") || has("OBLIQUE");
        face_ = name;
    }

    // Fills the table from a start index with as many whole colours as the data holds, then uses
    // entry 0 as the background if none was painted yet.
    CgmStep ColourTable(std::span<const uint8_t> p) {
        orv::ByteReader r(p);
        const long start = Unsigned(r, colourIndexPrec_);
        if (start < 0 || !r.Ok()) return CgmStep::Go;
        if (colourPrec_ != 8 && colourPrec_ != 16) return CgmStep::Fail;
        const size_t each = colourPrec_ == 16 ? 6 : 3;
        const long count = long(r.Remaining() / each);
        // With a table of 64, a start of 60 and ten colours, the end is 64 and four are stored;
        // the other six are ignored.
        const long end = std::min({tableSize_, start + count, 256L});
        if (end <= start) return CgmStep::Go;
        // The precision was checked above and the count covers whole colours only, so the return
        // value needs no test.
        for (long i = start; i < end; ++i) DirectColour(r, table_[size_t(i)]);
        // Only a table that starts at 0 sets the background entry, so other ranges never trigger
        // the painting.
        if (start == 0 && !backgroundPainted_) PaintBackground(table_[0]);
        return CgmStep::Go;
    }

    CgmStep Poly(const CgmElement& e, bool polygon) {
        if (vdcType_ != 0) return CgmStep::Go;
        if (vdcIntPrec_ != 16) return CgmStep::Fail;
        EnsureExtent();
        points_.clear();
        // The points of all partitions join into one figure; each point takes four bytes, and
        // leftover bytes in a partition are ignored.
        for (const auto& part : e.parts) {
            orv::ByteReader r(part);
            for (size_t k = 0; k < part.size() / 4; ++k) {
                const int x = I16(r), y = I16(r);
                points_.push_back(D(x, y));
            }
        }
        if (!polygon) {
            LinePen();
            c_.Polyline(points_);
        } else if (points_.size() >= 3) {
            ClosedFigure();
            c_.Polygon(points_, false);
        } else if (points_.size() == 2 && edgeVisible_) {
            c_.SetPen({edgeType_, 1, edgeColour_});
            c_.Polyline(points_);
        }
        return CgmStep::Go;
    }

    // MARKER SIZE: a VDC length when the size is absolute, else a factor of the nominal size
    // (16.16 fixed point, or a float by its length when the real precision is floating).
    void MarkerSize(std::span<const uint8_t> p) {
        orv::ByteReader r(p);
        if (markerSizeMode_ == 0) {
            if (vdcType_ != 0) return;
            // An absolute size stays in file units; Polymarker scales it when drawing, so a later
            // extent still affects it.
            const int v = I16(r);
            if (r.Ok()) markerSize_ = std::abs(v), markerScaled_ = false;
            return;
        }
        double factor = 0;
        if (realPrec_ == 0 && p.size() >= 8) {
            const uint64_t high = r.U32BE();
            // The high half is read in its own statement because the two reads must happen in file
            // order.
            factor = std::bit_cast<double>((high << 32) | r.U32BE());
        } else if (realPrec_ == 0) {
            factor = double(std::bit_cast<float>(r.U32BE()));
        } else {
            const int whole = I16(r);
            const unsigned fraction = r.U16BE();
            // A whole part of 1 with a fraction of 32768 gives 1.5.
            factor = whole + fraction / 65536.0;
        }
        // The finite check comes before the clamp, which would let a NaN through.
        if (!r.Ok() || !std::isfinite(factor)) return;
        markerSize_ = std::clamp(std::abs(factor), 0.0, 100.0);
        markerScaled_ = true;
    }

    // POLYMARKER: the marker of the current type at each point, in the marker colour; the size
    // is in VDC units, or a factor of a hundredth of the extent's larger side.
    CgmStep Polymarker(const CgmElement& e) {
        if (vdcType_ != 0) return CgmStep::Go;
        if (vdcIntPrec_ != 16) return CgmStep::Fail;
        EnsureExtent();
        const double vdcSize =
            markerScaled_ ? markerSize_ * std::max(std::abs(x2_ - x1_), std::abs(y2_ - y1_)) / 100.0 : markerSize_;
        // Half sizes in canvas units, one per axis. A factor of 1 on the default extent is 327.67
        // units; on an area 1000 wide that is about 10, so hx is about 5.
        const double hx = vdcSize * std::abs(Sx()) / 2, hy = vdcSize * std::abs(Sy()) / 2;
        c_.SetPen({kPenSolid, 1, markerColour_});
        GdiBrush fill;
        // Only the dot is filled; the circle marker needs the null brush to stay hollow.
        fill.kind = markerType_ == 1 ? GdiBrushKind::Solid : GdiBrushKind::Null;
        fill.color = markerColour_;
        c_.SetBrush(fill);
        for (const auto& part : e.parts) {
            orv::ByteReader r(part);
            for (size_t k = 0; k < part.size() / 4; ++k) {
                const int x = I16(r), y = I16(r);
                const GdiPoint at = D(x, y);
                auto line = [&](double x0, double y0, double x1, double y1) {
                    const GdiPoint two[2] = {{at.x + x0, at.y + y0}, {at.x + x1, at.y + y1}};
                    c_.Polyline(two);
                };
                switch (markerType_) {
                case 1: c_.Ellipse(at.x - 1.5, at.y - 1.5, at.x + 1.5, at.y + 1.5); break;  // a dot of its own size
                case 2:
                    line(-hx, 0, hx, 0);
                    line(0, -hy, 0, hy);
                    break;
                case 4: c_.Ellipse(at.x - hx, at.y - hy, at.x + hx, at.y + hy); break;
                case 5:
                    line(-hx, -hy, hx, hy);
                    line(-hx, hy, hx, -hy);
                    break;
                default:
                    line(-hx, 0, hx, 0);
                    line(0, -hy, 0, hy);
                    // Scaling by the square root of one half ends the diagonals on the same
                    // ellipse as the upright arms, so all four strokes match in reach.
                    line(-hx * M_SQRT1_2, -hy * M_SQRT1_2, hx * M_SQRT1_2, hy * M_SQRT1_2);
                    line(-hx * M_SQRT1_2, hy * M_SQRT1_2, hx * M_SQRT1_2, -hy * M_SQRT1_2);
                    break;
                }
            }
        }
        return CgmStep::Go;
    }

    // Draws a plain string at its point, or a restricted one shrunk to fit its box. Restricted
    // text has the box width and height ahead of the point, so they must be read first.
    void Text(const CgmElement& e, bool restricted) {
        orv::ByteReader r(e.First());
        int dx = 0, dy = 0;
        if (restricted) dx = I16(r), dy = I16(r);
        const int x = I16(r), y = I16(r);
        r.Skip(2);  // final or not
        if (!r.Ok()) return;
        const std::string text = Utf8(ReadString(r));
        if (text.empty()) return;
        // Must come before Font, which scales the height by the extent.
        EnsureExtent();
        GdiFont font = Font();
        c_.SetTextColor(textColour_);
        c_.SetTextAlign(GdiTextAlign::Left);
        if (!restricted) {
            c_.SetFont(font);
            c_.Text(Dx(x), Dy(y), text);
            return;
        }
        // Fitted to its box, placed on the point by the text alignment.
        const double boxW = std::abs(dx * Sx()), boxH = std::abs(dy * Sy());
        // The box only ever shrinks text; smaller text keeps its size.
        if (boxH > 0 && font.height > boxH) font.height = boxH;
        c_.SetFont(font);
        // The width is measured after the height was limited, since a lower font is also narrower.
        double w = c_.TextWidth(text);
        if (w > boxW && boxW > 0 && w > 0) {
            // Text 200 wide in a box of 100 gets a width scale of 0.5. The font is set again so
            // that the canvas uses it, and `w` follows for the alignment below.
            font.widthScale = boxW / w;
            c_.SetFont(font);
            w = boxW;
        }
        double left = Dx(x), top = Dy(y);
        // Horizontal 2 centres the text on the point and 3 ends it there; other values start it
        // there.
        if (alignH_ == 2) left -= w / 2;
        if (alignH_ == 3) left -= w;
        // The canvas takes the top of the text, so each vertical alignment moves up by a share of
        // the height: at height 20 the baseline case moves 16.
        const double h = font.height;
        if (alignV_ == 0 || alignV_ == 4) top -= h * 0.8;  // the baseline
        if (alignV_ == 2) top -= h * 0.1;                  // the cap line
        if (alignV_ == 3) top -= h * 0.45;                 // half way
        if (alignV_ == 5) top -= h;                        // the bottom
        c_.Text(left, top, text);
    }

    void Figure(int key, std::span<const uint8_t> p) {
        orv::ByteReader r(p);
        EnsureExtent();
        switch (key) {
        case 4011: {
            // Each declarator is evaluated before the next, which keeps these reads in file order;
            // as arguments of a single call their order would not be fixed.
            const int x1 = I16(r), y1 = I16(r), x2 = I16(r), y2 = I16(r);
            if (!r.Ok()) return;
            ClosedFigure();
            c_.Rectangle(Dx(x1), Dy(y1), Dx(x2), Dy(y2));
            return;
        }
        case 4012: {
            const int cx = I16(r), cy = I16(r), rad = I16(r);
            if (!r.Ok()) return;
            ClosedFigure();
            // Centre and radius are mapped as box corners, so the circle becomes an ellipse when
            // the two axes have different scales.
            c_.Ellipse(Dx(cx - rad), Dy(cy - rad), Dx(cx + rad), Dy(cy + rad));
            return;
        }
        case 4015:
        case 4016: {
            const int cx = I16(r), cy = I16(r), dx1 = I16(r), dy1 = I16(r), dx2 = I16(r), dy2 = I16(r), rad = I16(r);
            // The closing style exists only in the closed form; reading it for 4015 would run past
            // the parameters.
            const int close = key == 4016 ? I16(r) : 0;
            if (!r.Ok()) return;
            ArcFigure(key == 4015, close, cx, cy, rad, rad, dx1, dy1, dx2, dy2);
            return;
        }
        case 4017:
        case 4018:
        case 4019: {
            const int cx = I16(r), cy = I16(r), ax = I16(r), ay = I16(r), bx = I16(r), by = I16(r);
            int dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0, close = 0;
            if (key != 4017) dx1 = I16(r), dy1 = I16(r), dx2 = I16(r), dy2 = I16(r);
            if (key == 4019) close = I16(r);
            if (!r.Ok()) return;
            // Drawn axis-aligned: the diameter end point straight above or below the centre
            // gives the vertical radius.
            int rx, ry;
            // For a centre of (0, 0) with end points (0, 50) and (80, 0), the first is straight
            // above, so ry is 50 and rx is 80. Swapped end points reach the other branch with the
            // same radii.
            if (ax == cx)
                ry = std::abs(ay - cy), rx = std::abs(bx - cx);
            else
                ry = std::abs(by - cy), rx = std::abs(ax - cx);
            if (key == 4017) {
                ClosedFigure();
                c_.Ellipse(Dx(cx - rx), Dy(cy - ry), Dx(cx + rx), Dy(cy + ry));
            } else {
                ArcFigure(key == 4018, close, cx, cy, rx, ry, dx1, dy1, dx2, dy2);
            }
            return;
        }
        default: return;
        }
    }
    // Draws an arc of the ellipse around the centre. An open arc is a line and takes the line pen;
    // a closed one takes the edge pen and fill.
    void ArcFigure(bool open, int close, int cx, int cy, int rx, int ry, int dx1, int dy1, int dx2, int dy2) {
        // The deltas are directions from the centre; they are added before mapping so that they
        // follow the same scaling and flip as the ellipse.
        const GdiPoint start = D(cx + dx1, cy + dy1), end = D(cx + dx2, cy + dy2);
        if (open)
            LinePen();
        else
            ClosedFigure();
        // A closing style of 0 joins the ends through the centre as a pie; any other value joins
        // them directly as a chord.
        const GdiArcKind kind = open ? GdiArcKind::Arc : close == 0 ? GdiArcKind::Pie : GdiArcKind::Chord;
        c_.Arc(kind, Dx(cx - rx), Dy(cy + ry), Dx(cx + rx), Dy(cy - ry), start, end);
    }

    void Bezier(std::span<const uint8_t> p) {
        orv::ByteReader r(p);
        const int indicator = I16(r);
        // This also keeps the subtraction below from wrapping around.
        if (!r.Ok() || p.size() < 2) return;
        const size_t n = (p.size() - 2) / 4;
        std::vector<GdiPoint> pts;
        pts.reserve(n);
        for (size_t k = 0; k < n; ++k) {
            const int x = I16(r), y = I16(r);
            pts.push_back(D(x, y));
        }
        EnsureExtent();
        LinePen();
        size_t at = 0;
        bool first = true;
        for (;;) {
            // The first curve needs four points of its own. With indicator 2 each later one starts
            // at the previous end and takes three more, so 7 points give two curves; otherwise two
            // curves take 8.
            if (first || indicator != 2) {
                if (at + 4 > pts.size()) break;
                DrawCubicBezier(c_, {pts[at], pts[at + 1], pts[at + 2], pts[at + 3]});
                at += 4;
            } else {
                // Points too few for another curve are dropped.
                if (at + 3 > pts.size()) break;
                // `at - 1` is the last point of the curve before; the `first` flag ensures that
                // there is one.
                DrawCubicBezier(c_, {pts[at - 1], pts[at], pts[at + 1], pts[at + 2]});
                at += 3;
            }
            first = false;
        }
    }

    GdiCanvas& c_;
    DrawArea& area_;
    bool keepAspect_;
    int vdcType_ = 0, realPrec_ = 64, vdcIntPrec_ = 16, vdcRealPrec_ = 64;
    int colourPrec_ = 8, colourIndexPrec_ = 8, colourMode_ = 0, isotropy_ = 1;
    long tableSize_ = 64;
    long cveMin_[3] = {0, 0, 0}, cveMax_[3] = {255, 255, 255};
    std::array<GdiColor, 256> table_;
    bool backgroundPainted_ = false;
    bool extentSet_ = false;
    // The starting extent matches the one EnsureExtent sets, so the scale factors never divide by
    // zero.
    int x1_ = 0, y1_ = 0, x2_ = 32767, y2_ = 32767;
    int lineType_ = kPenSolid, edgeType_ = kPenSolid, interior_ = 1, hatch_ = 0;
    bool edgeVisible_ = false;
    GdiColor lineColour_{255, 255, 255}, edgeColour_{255, 255, 255}, fillColour_{255, 255, 255},
        textColour_{255, 255, 255};
    int fontHeight_ = 327, charHeight_ = 0;
    // Markers: scaled by a factor of 1 until MARKER SIZE SPECIFICATION MODE says absolute.
    int markerSizeMode_ = 1, markerType_ = 3;
    double markerSize_ = 1;
    bool markerScaled_ = true;
    GdiColor markerColour_{255, 255, 255};
    int alignH_ = 0, alignV_ = 0;
    std::string face_ = "Sans";
    bool bold_ = false, italic_ = false;
    bool fontListSeen_ = false;
    std::vector<std::string> fontList_;
    // Kept as a member so that successive polylines reuse its storage.
    std::vector<GdiPoint> points_;
};

}  // namespace

// Looks at the first header word only; whether the rest is complete shows when it is played.
bool IsCgmFile(std::span<const uint8_t> bytes) {
    const uint16_t h = CgmHeader(bytes);
    return bytes.size() >= 2 && CgmClassOf(h) == 0 && CgmIdOf(h) == 1;
}

bool RenderCgm(GdiCanvas& canvas, std::span<const uint8_t> bytes, DrawArea& area, bool keepAspect) {
    // An area without width or height has no usable scale, so it is refused before anything is
    // drawn.
    if (bytes.empty() || bytes.size() > kMaxDrawingFileBytes || area.width <= 0 || area.height <= 0) return false;
    CgmPlayer player(canvas, area, keepAspect);
    return player.Run(bytes);
}

}  // namespace img
