/*
 * Loads and stores the resize options of a profile section and turns their texts into pixel sizes
 * for a picture. Load keeps the width and height as raw text; they are parsed when a size is
 * computed, by ReadWholeNumber or ReadRealNumber, and Truncate then limits the calculated values.
 * Nothing on that path rejects a zero, negative or oversized side, so TargetSize::IsUsable is the
 * test a computed size has to pass.
 */
#include "batch/ResizeSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/FileTypeCodes.h"
#include "imaging/formats/ImageFileLimits.h"
#include "platform/profile/Profile.h"

namespace batch {

namespace {

// Whole numbers stop growing here: far beyond any side, far below int64 overflow when multiplied
// by a side.
constexpr int64_t kWholeCap = int64_t(1) << 40;

// std::from_chars does not skip leading blanks, so both number readers strip them here first.
std::string_view SkipSpace(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
    return t.substr(i);
}

// A double to a whole side, truncated toward zero; NaN and the infinite are 0 and the huge
// saturate.
int64_t Truncate(double v) {
    if (!std::isfinite(v)) return 0;
    // The limits are tested before the cast because converting a double outside the int64_t range
    // is undefined behaviour.
    if (v >= double(kWholeCap)) return kWholeCap;
    if (v <= -double(kWholeCap)) return -kWholeCap;
    return int64_t(v);
}

// The added 0.5 makes the later truncation round a positive result to the nearest: 50 percent of
// 25 is 12.5, becomes 13.0 and ends as 13.
double Percent(int64_t whole, int64_t side) { return double(whole) * double(side) / 100.0 + 0.5; }

}  // namespace

int64_t ReadWholeNumber(std::string_view text) {
    text = SkipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Capping at each digit keeps v * 10 + 9 inside int64_t however long the text is.
        v = std::min(kWholeCap, v * 10 + (c - '0'));
    }
    return negative ? -v : v;
}

double ReadRealNumber(std::string_view text) {
    text = SkipSpace(text);
    // std::from_chars accepts a minus sign but not a plus sign, so a plus is dropped by hand.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    (void)end;
    // from_chars also parses "inf" and "nan" successfully, hence the second test beside the error
    // code.
    if (ec != std::errc() || !std::isfinite(v)) return 0;
    return v;
}

std::string FormatRadius(double radius) {
    // Formatted by hand in the C locale: printf would take the user's decimal separator.
    char buf[64];
    double r = std::isfinite(radius) ? radius : 0;
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 2);
    // A value with too many digits for the buffer makes to_chars fail, and "0.00" is stored
    // instead.
    std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0.00");
    if (s.size() < 6) s.append(6 - s.size(), ' ');  // "%-6" pads on the right
    return s;
}

void ResizeSettings::Load(const plat::Profile& p, int screenPpi) {
    const char* s = kImageSizeSection;
    resolution = std::max(1, p.GetInt(s, "res", screenPpi > 0 ? screenPpi : 96));
    dotsPerCm = resolution / kCmPerInch;
    resolutionUnit = std::clamp(p.GetInt(s, "runit", 0), 0, 1);
    widthUnit = std::clamp(p.GetInt(s, "wunit", 0), 0, 3);
    heightUnit = std::clamp(p.GetInt(s, "hunit", 0), 0, 3);
    widthText = p.GetString(s, "w", "100");
    heightText = p.GetString(s, "h", "100");
    // The presence of the newer key decides, not its value. The number is not clamped, because
    // ResampleFlags gives any other value the default case.
    resampleQuality = p.HasValue(s, "image quality") ? p.GetInt(s, "image quality", 1) : p.GetInt(s, "quality", 1);
    proportionMode = std::clamp(p.GetInt(s, "image proportion", 0), 0, 2);
    sharpen = p.GetInt(s, "sharpen", 0) ? 1 : 0;
    double r = ReadRealNumber(p.GetString(s, "sharpen radius", "1.5"));
    // A radius outside 0.1 to 250 is replaced, not clamped: 300 gives 1.5, and so does unreadable
    // text, which reads as 0.
    sharpenRadius = r >= 0.1 && r <= 250 ? r : 1.5;
    sizeFlag = p.GetInt(s, "not auto", 1);
}

void ResizeSettings::Save(plat::Profile& p) const {
    plat::Profile::Batch batch(p);
    const char* s = kImageSizeSection;
    p.WriteInt(s, "image quality", resampleQuality);
    p.WriteInt(s, "image proportion", proportionMode);
    p.WriteInt(s, "wunit", widthUnit);
    p.WriteInt(s, "hunit", heightUnit);
    p.WriteInt(s, "runit", resolutionUnit);
    p.WriteInt(s, "not auto", sizeFlag);
    p.WriteString(s, "w", widthText);
    p.WriteString(s, "h", heightText);
    p.WriteString(s, "sharpen radius", FormatRadius(sharpenRadius));
    p.WriteInt(s, "sharpen", sharpen);
}

uint32_t ResizeSettings::ResampleFlags() const {
    switch (resampleQuality) {
    case 0: return 0x10000;
    case 1: return 0x110000;
    default: return 0;
    }
}

bool TargetSize::IsUsable() const {
    // Testing the sides first means the casts below see positive values, and a product of at most
    // 65535 * 65535 cannot overflow.
    if (width < 1 || height < 1 || width > kMaxResizeSide || height > kMaxResizeSide) return false;
    return uint64_t(width) * uint64_t(height) <= img::kMaxImagePixels;
}

// The height's unit governs both sides here, so widthUnit is not consulted, and the mode comes
// from P, not from the settings' own proportionMode. A 200 x 100 picture in pixels with width text
// "50" and P by width gives w = 50 and h = 100 * 50 / 200 = 25.
TargetSize ComputeTargetSize(const ResizeSettings& s, int64_t W, int64_t H, int P) {
    TargetSize t;
    const int unit = s.heightUnit;
    const double res = std::max(1, s.resolution);
    if (unit == kUnitPercent) {
        // In a proportional mode both sides take their percentage from the leading side's text, so
        // the ratio holds up to rounding.
        t.height = Truncate(Percent(ReadWholeNumber(P == kProportionByWidth ? s.widthText : s.heightText), H));
        t.width = Truncate(Percent(ReadWholeNumber(P == kProportionByHeight ? s.heightText : s.widthText), W));
        return t;
    }
    double w = 0, h = 0;
    if (unit == kUnitInches || unit == kUnitCentimetres) {
        const double per = unit == kUnitInches ? 1 : kCmPerInch;
        // The leading side is cut to whole pixels before the other is derived from it: 2.5 cm at
        // 96 dots per inch is 94.49, so 94 is what gets scaled.
        auto physical = [&](const std::string& text) { return double(Truncate(ReadRealNumber(text) * res / per)); };
        if (P < kProportionByHeight) {
            w = physical(s.widthText);
            h = P == kProportionByWidth ? (W > 0 ? double(H) * w / double(W) : 0) : physical(s.heightText);
        } else {
            h = physical(s.heightText);
            w = H > 0 ? double(W) * h / double(H) : 0;
        }
    } else {
        if (P < kProportionByHeight) {
            w = double(ReadWholeNumber(s.widthText));
            h = P == kProportionByWidth ? (W > 0 ? double(H) * w / double(W) : 0)
                                        : double(ReadWholeNumber(s.heightText));
        } else {
            h = double(ReadWholeNumber(s.heightText));
            w = H > 0 ? double(W) * h / double(H) : 0;
        }
    }
    // A derived side is cut, not rounded: 100 x 33 led by a width of 50 gives 16.5 and ends as 16,
    // while 50 percent of 33 gives 17.
    t.width = Truncate(w);
    t.height = Truncate(h);
    return t;
}

namespace {

// The picture's side matters only for percent; the other units depend on the text and, for inches
// and centimetres, the resolution.
int64_t SideFor(const std::string& text, int unit, int resolution, int64_t side) {
    const double res = std::max(1, resolution);
    switch (unit) {
    case kUnitPercent: return Truncate(Percent(ReadWholeNumber(text), side));
    case kUnitInches: return Truncate(ReadRealNumber(text) * res);
    case kUnitCentimetres: return Truncate(ReadRealNumber(text) * res / kCmPerInch);
    default: return ReadWholeNumber(text);
    }
}

}  // namespace

int64_t TargetWidthFor(const ResizeSettings& s, int64_t width) {
    return SideFor(s.widthText, s.widthUnit, s.resolution, width);
}

int64_t TargetHeightFor(const ResizeSettings& s, int64_t height) {
    return SideFor(s.heightText, s.heightUnit, s.resolution, height);
}

int SaveFormatForTypeCode(uint16_t code, const std::filesystem::path& path) {
    switch (code) {
    case 201: {
        std::string ext = path.extension().string();
        // The lambda takes unsigned char because std::tolower is undefined for negative values,
        // which a plain char can hold for non-ASCII bytes.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return ext == ".dib" ? 1 : ext == ".rle" ? 2 : 0;
    }
    case 202: return 3;
    case 203: return 4;
    case 205: return 5;
    case 207: return 6;
    case 208: return 7;
    case 209: return 10;
    default: return kSaveFormatUnsavable;
    }
}

int GetSaveFormatForPath(const std::filesystem::path& path) {
    return SaveFormatForTypeCode(orv::FileTypeOf(path), path);
}

}  // namespace batch
