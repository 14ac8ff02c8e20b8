/*
 * Keeps a target width and height consistent across pixels, percent, inches and centimetres while
 * texts, units, resolution and constraint change. Open takes the settings and fixes the base
 * physical sizes, typed sizes go through EditSide and ApplyValue, and Store writes the state back.
 * Side 0 is the width and side 1 the height. Open has to run before sizes are edited, since
 * percentages and physical sizes are worked out against the base sizes it sets. With a size flag
 * of 0, typed texts are stored without any arithmetic.
 */
#include "batch/ResizeModel.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "common/ByteSizeText.h"

namespace batch {

namespace {

// A value that is not finite prints as 0.00, and so does one too long for the buffer.
// std::to_chars ignores the locale, so the decimal sign is a point everywhere.
std::string Fixed2(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0, std::chars_format::fixed, 2);
    return ec == std::errc() ? std::string(buf, end) : std::string("0.00");
}

// Cuts toward zero, so 99.9 becomes 99. The clamp comes first because converting a double outside
// the range of int64_t is undefined behaviour.
int64_t Whole(double v) {
    if (!std::isfinite(v)) return 0;
    return int64_t(std::clamp(v, -1e15, 1e15));
}

}  // namespace

ResizeModel::ResizeModel(int64_t originalWidth, int64_t originalHeight, uint64_t fileSize, int resolutionPpi,
                         int sizeFlag)
    : fileSize_(fileSize), resolution_(std::max(1, resolutionPpi)), sizeFlag_(sizeFlag) {
    // Only the pixel sizes are set here; the physical and base sizes stay 0 until Open computes
    // them.
    side_[0].original = side_[0].pixels = originalWidth;
    side_[1].original = side_[1].pixels = originalHeight;
    dotsPerCm_ = resolution_ / kCmPerInch;
}

void ResizeModel::FormatResolution() {
    resolutionText_ = resolutionUnit_ == 0 ? std::to_string(resolution_) : Fixed2(dotsPerCm_);
}

// At 96 pixels per inch, 300 pixels give 3.125 inches and 7.9375 cm. R() is at least 1, so the
// division is defined.
void ResizeModel::DerivePhysical(Side& s) {
    s.inches = double(s.pixels) / R();
    s.cm = double(s.pixels) * kCmPerInch / R();
}

void ResizeModel::DerivePixelsFromInches(Side& s) {
    s.pixels = Whole(R() * s.inches);
    s.cm = s.inches * kCmPerInch;
}

// The physical sizes come from the base sizes and not from the cut pixel count, so they carry no
// rounding: 50 percent of 101 pixels is stored as 50, yet the inches are exactly half the base.
// The range of the result is left for the caller to check.
void ResizeModel::ApplyPercent(int i, double percent) {
    Side& s = side_[i];
    s.percent = percent;
    s.pixels = Whole(double(s.original) * percent / 100);
    s.inches = percent * s.baseInches / 100;
    s.cm = percent * s.baseCm / 100;
}

bool ResizeModel::ApplyValue(int i, double n) {
    if (!std::isfinite(n) || n <= 0) return false;
    // The work is done on a copy, so a number that fails the range check at the end leaves the
    // side as it was.
    Side s = side_[i];
    switch (UnitOf(i)) {
    case kUnitPercent:
        s.percent = n;
        s.pixels = Whole(double(s.original) * n / 100);
        s.inches = n * s.baseInches / 100;
        s.cm = n * s.baseCm / 100;
        break;
    case kUnitInches:
        s.inches = n;
        // A base size of 0 would mean dividing by zero, so the percent falls back to 100.
        s.percent = s.baseInches > 0 ? n * 100 / s.baseInches : 100;
        DerivePixelsFromInches(s);
        break;
    case kUnitCentimetres:
        s.cm = n;
        s.percent = s.baseCm > 0 ? n * 100 / s.baseCm : 100;
        s.pixels = Whole(R() * n / kCmPerInch);
        s.inches = n / kCmPerInch;
        break;
    default:
        s.pixels = Whole(n);
        s.percent = s.original > 0 ? n * 100 / double(s.original) : 100;
        DerivePhysical(s);
        break;
    }
    // The check is made on the cut pixel count: 1 percent of 50 pixels is 0.5, which becomes 0 and
    // is refused.
    if (s.pixels < 1 || s.pixels > kMaxResizeSide) return false;
    side_[i] = s;
    return true;
}

std::string ResizeModel::TextInUnit(int i, int unit) const {
    const Side& s = side_[i];
    switch (unit) {
    case kUnitPercent: return Fixed2(s.percent);
    case kUnitInches: return Fixed2(s.inches);
    case kUnitCentimetres: return Fixed2(s.cm);
    default: return std::to_string(s.pixels);
    }
}

void ResizeModel::Open(const ResizeSettings& st) {
    widthUnit_ = std::clamp(st.widthUnit, 0, 3);
    heightUnit_ = std::clamp(st.heightUnit, 0, 3);
    resolutionUnit_ = std::clamp(st.resolutionUnit, 0, 1);
    constraint_ = std::clamp(st.proportionMode, 0, 2);
    resolution_ = std::max(1, st.resolution);
    dotsPerCm_ = resolution_ / kCmPerInch;
    quality = st.resampleQuality;
    sharpen = st.sharpen;
    sharpenRadius = st.sharpenRadius;
    widthText_ = st.widthText;
    heightText_ = st.heightText;
    FormatResolution();
    if (!sizeFlag_) {
        heightUnit_ = widthUnit_;
        return;
    }
    // The base sizes use the resolution just taken from the settings, not the one given to the
    // constructor, so this loop has to follow that assignment. Later resolution edits do not move
    // them.
    for (Side& s : side_) {
        s.baseInches = double(s.original) / R();
        s.baseCm = double(s.original) * kCmPerInch / R();
        DerivePhysical(s);
    }
    // Pixels and percent are whole numbers here; a text that gives no size is left as it is.
    for (int i : {1, 0}) {
        const int unit = UnitOf(i);
        const std::string& text = TextOf(i);
        double n = unit <= kUnitPercent ? double(ReadWholeNumber(text)) : ReadRealNumber(text);
        // Each side is applied by itself from its own text, so opening does not make one side
        // follow the other.
        ApplyValue(i, n);
    }
}

void ResizeModel::Store(ResizeSettings& st) const {
    st.widthText = widthText_;
    st.heightText = heightText_;
    st.widthUnit = widthUnit_;
    st.heightUnit = heightUnit_;
    st.resolutionUnit = resolutionUnit_;
    st.resolution = resolution_;
    st.dotsPerCm = dotsPerCm_;
    st.resampleQuality = quality;
    st.proportionMode = constraint_;
    st.sharpen = sharpen;
    st.sharpenRadius = sharpenRadius;
    st.sizeFlag = sizeFlag_;
}

bool ResizeModel::EditSide(int i, const std::string& text, bool follow) {
    const int other = 1 - i;
    // These are the constraint values under which side i drives the other side and under which it
    // is driven. For the width they are kConstraintWidth and kConstraintHeight.
    const int leading = i == 0 ? kConstraintWidth : kConstraintHeight;
    const int following = i == 0 ? kConstraintHeight : kConstraintWidth;
    if (constraint_ == following) return false;
    // Both sides are saved, because the edited one has already changed when the following one
    // turns out to be out of range.
    const Side before[2] = {side_[0], side_[1]};
    if (!ApplyValue(i, ReadRealNumber(text))) return false;
    if (follow && constraint_ == leading) {
        Side& o = side_[other];
        // The percent links the sides: with an original of 800 x 600, a width of 400 gives 50
        // percent and so a height of 300.
        const double pct = side_[i].percent;
        switch (UnitOf(other)) {
        case kUnitPercent: ApplyPercent(other, pct); break;
        case kUnitInches:
            o.inches = pct * o.baseInches / 100;
            DerivePixelsFromInches(o);
            break;
        case kUnitCentimetres:
            o.cm = pct * o.baseCm / 100;
            o.pixels = Whole(R() * o.cm / kCmPerInch);
            o.inches = o.cm / kCmPerInch;
            break;
        default:
            // Adding one half rounds to the nearest pixel, while a side shown in percent is cut:
            // 50 percent of 75 gives 38 here and 37 through ApplyPercent.
            o.pixels = Whole(double(o.original) * pct / 100 + 0.5);
            DerivePhysical(o);
            break;
        }
        o.percent = pct;
        if (o.pixels < 1 || o.pixels > kMaxResizeSide) {
            side_[0] = before[0];
            side_[1] = before[1];
            return false;
        }
        TextOf(other) = TextInUnit(other, UnitOf(other));
    }
    // The typed text is kept exactly as entered; only the following side's text is rebuilt from
    // its numbers.
    TextOf(i) = text;
    return true;
}

bool ResizeModel::EditWidth(const std::string& text) {
    if (!sizeFlag_) {
        widthText_ = text;
        return true;
    }
    return EditSide(0, text, true);
}

bool ResizeModel::EditHeight(const std::string& text) {
    if (!sizeFlag_) {
        heightText_ = text;
        return true;
    }
    return EditSide(1, text, true);
}

void ResizeModel::EditResolution(const std::string& text) {
    resolutionText_ = text;
    if (!sizeFlag_) return;
    if (resolutionUnit_ == 0) {
        resolution_ = int(std::clamp<int64_t>(ReadWholeNumber(text), 1, INT_MAX));
        dotsPerCm_ = resolution_ / kCmPerInch;
    } else {
        const double perCm = ReadRealNumber(text);
        // The resolution is a whole number per inch, but the typed value per centimetre is kept
        // beside it. Typing 40 gives 101.6, stored as 101, while dotsPerCm_ stays 40 and is shown
        // as such after a change of unit and back.
        resolution_ = int(std::clamp<double>(std::trunc(perCm * kCmPerInch), 1, INT_MAX));
        dotsPerCm_ = perCm > 0 ? perCm : resolution_ / kCmPerInch;
    }
    // The value in the unit a side is shown in stays fixed and the others move, so the side texts
    // need no update. A side of 2 inches goes from 192 to 600 pixels when 96 becomes 300, while a
    // side in pixels keeps them and changes its physical size.
    for (int i = 0; i < 2; ++i) {
        Side& s = side_[i];
        const int unit = UnitOf(i);
        if (unit == kUnitInches)
            DerivePixelsFromInches(s);
        else if (unit == kUnitCentimetres)
            s.pixels = Whole(R() * s.cm / kCmPerInch);
        else
            DerivePhysical(s);
    }
}

void ResizeModel::ChangeWidthUnit(int unit) {
    widthUnit_ = std::clamp(unit, 0, 3);
    // The stored size does not change with the unit; only the text is written again from it.
    widthText_ = TextInUnit(0, widthUnit_);
    ChangeHeightUnit(widthUnit_);
}

void ResizeModel::ChangeHeightUnit(int unit) {
    heightUnit_ = std::clamp(unit, 0, 3);
    heightText_ = TextInUnit(1, heightUnit_);
}

void ResizeModel::ChangeResolutionUnit(int unit) {
    resolutionUnit_ = std::clamp(unit, 0, 1);
    FormatResolution();
}

bool ResizeModel::ChangeConstraint(int constraint) {
    constraint = std::clamp(constraint, 0, 2);
    if (!sizeFlag_ || constraint == kConstraintNone) {
        constraint_ = constraint;
        return true;
    }
    const int previous = constraint_;
    // The new constraint has to be in place before EditSide runs, since that refuses a side that
    // follows. Going from height to width, the width edit would fail under the old value.
    constraint_ = constraint;
    const bool ok = constraint == kConstraintWidth ? EditSide(0, widthText_, true) : EditSide(1, heightText_, true);
    if (!ok) constraint_ = previous;
    return ok;
}

uint64_t ResizeModel::EstimatedSize() const {
    const int64_t area0 = side_[0].original * side_[1].original;
    if (area0 <= 0 || side_[0].pixels <= 0 || side_[1].pixels <= 0) return 0;
    // The estimate scales with the pixel area: 2,000,000 bytes at 800 x 600 become 500,000 at 400
    // x 300. Multiplying before dividing avoids early rounding, and the 128-bit type leaves room
    // for a product beyond 64 bits.
    unsigned __int128 v = (unsigned __int128)fileSize_ * uint64_t(side_[0].pixels) * uint64_t(side_[1].pixels);
    v /= uint64_t(area0);
    return v > UINT64_MAX ? UINT64_MAX : uint64_t(v);
}

std::string ResizeModel::EstimateText() const {
    const uint64_t n = EstimatedSize();
    return n ? orv::FormatSizeInKilobytes(n) : std::string();
}

std::string ResizeModel::OriginalSizeText() const {
    return fileSize_ ? orv::FormatSizeInKilobytes(fileSize_) : std::string();
}

}  // namespace batch
