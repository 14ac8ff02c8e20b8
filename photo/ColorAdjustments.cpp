#include "photo/ColorAdjustments.h"

#include <algorithm>
#include <vector>

#include "imaging/BlendModes.h"
#include "imaging/DibImage.h"
#include "imaging/PixelRegion.h"
#include "photo/LivePreview.h"

namespace photo {

BrightnessContrast::BrightnessContrast() = default;
BrightnessContrast::~BrightnessContrast() = default;

void BrightnessContrast::Begin(IPreviewDocument* document, img::CDibImage* image, bool pushUndo) {
    DiscardLivePreview(preview_);
    previewOn_ = true;
    brightness_ = contrast_ = 0;
    image_ = image;
    pushUndo_ = pushUndo;
    preview_ = CreateLivePreview(document, image, kTextBrightnessContrast, pushUndo);
}

void BrightnessContrast::Render() {
    // A preview its document (or reduced copy) ended has no picture left to read.
    if (!image_ || !preview_ || !preview_->IsOpen()) return;
    MakeBrightnessContrastTable(table_, brightness_ / 255, contrast_ / 127,
                                image_->GetBytesPerPixel() + (image_->HasMask() ? 1 : 0));
    ++renders_;
    RenderLivePreview(preview_.get(),
                      [this](const img::PixelRegion& src, img::PixelRegion& dst) { table_.Apply(src, dst); });
}

void BrightnessContrast::SetBrightness(double value) {
    if (value == brightness_) return;
    brightness_ = value;
    if (previewOn_) Render();
}

void BrightnessContrast::SetContrast(double value) {
    if (value == contrast_) return;
    contrast_ = value;
    if (previewOn_) Render();
}

void BrightnessContrast::Commit() {
    previewOn_ = false;
    if (!preview_) return;
    Render();
    CommitLivePreview(preview_);
}

void BrightnessContrast::CommitOn(IPreviewDocument* document, img::CDibImage* image) {
    const double brightness = brightness_, contrast = contrast_;
    AbortLivePreview(preview_);
    Begin(document, image, pushUndo_);
    brightness_ = brightness;
    contrast_ = contrast;
    Commit();
}

void BrightnessContrast::Cancel() {
    previewOn_ = false;
    AbortLivePreview(preview_);
}

namespace {

// f(i) = 1.075 - 1 / (i / 16 + 1) rises steeply from 0.075 and levels off near 1.
double RiseCurve(int i) { return 1.075 - 1.0 / (i / 16.0 + 1.0); }
// m(i) = 0.667 (1 - ((i - 127) / 127)^2): a hump over the midtones.
double HumpCurve(int i) {
    const double t = (i - 127) / 127.0;
    return 0.667 * (1 - t * t);
}

ColorBalanceTransfers BuildTransfers() {
    ColorBalanceTransfers t{};
    for (int i = 0; i < 256; ++i) {
        const size_t u = size_t(i);
        t.shadowsAdd[u] = HumpCurve(i);
        t.shadowsSubtract[u] = RiseCurve(255 - i);
        t.midtonesAdd[u] = HumpCurve(i);
        t.midtonesSubtract[u] = HumpCurve(i);
        t.highlightsAdd[u] = RiseCurve(i);
        t.highlightsSubtract[u] = HumpCurve(i);
    }
    return t;
}

int Shifted(int v, double shift, const std::array<double, 256>& table) {
    return std::clamp(int(v + shift * table[size_t(v)]), 0, 255);
}

void BuildLookup(std::array<uint8_t, 256>& out, const std::array<double, 3>& shifts) {
    const ColorBalanceTransfers& t = GetColorBalanceTransfers();
    const auto& shadows = shifts[0] > 0 ? t.shadowsAdd : t.shadowsSubtract;
    const auto& midtones = shifts[1] > 0 ? t.midtonesAdd : t.midtonesSubtract;
    const auto& highlights = shifts[2] > 0 ? t.highlightsAdd : t.highlightsSubtract;
    for (int i = 0; i < 256; ++i) {
        int v = Shifted(i, shifts[0], shadows);
        v = Shifted(v, shifts[1], midtones);
        v = Shifted(v, shifts[2], highlights);
        out[size_t(i)] = uint8_t(v);
    }
}

// Keeping a pixel's lightness maps the shifted colour to hue and saturation, then back to RGB at
// the original lightness. Every step works on whole numbers 0-255, so the conversions are read from
// tables filled once by the conversions themselves: the same pixels at a few lookups each.
class KeptLightness {
public:
    KeptLightness() : slots_(kDiffs * kDiffs, 0), satRows_(256 * 256, 0), rows_(size_t(256 * 256) * kRow) {
        // Hue depends on which channel is largest (red first, then green), on the difference of the
        // other two and on the spread d = max - min: filled from triples with min 0.
        std::vector<uint8_t> hue(3 * kHueCase, 0);
        int h = 0, l = 0, s = 0;
        for (int d = 1; d < 256; ++d)
            for (int n = -d; n <= d; ++n) {
                const int lo = n < 0 ? -n : 0, hi = n < 0 ? 0 : n;
                img::RgbToHls255(d, hi, lo, h, l, s);
                hue[HueIndex(0, d, n)] = uint8_t(h);
                if (n == -d) continue;  // red would be the largest too
                img::RgbToHls255(lo, d, hi, h, l, s);
                hue[HueIndex(1, d, n)] = uint8_t(h);
                if (n == d) continue;  // green would be the largest too
                img::RgbToHls255(hi, lo, d, h, l, s);
                hue[HueIndex(2, d, n)] = uint8_t(h);
            }
        for (int max = 0; max < 256; ++max)
            for (int min = 0; min <= max; ++min) {
                img::RgbToHls255(max, min, min, h, l, s);
                satRows_[size_t(max * 256 + min)] = uint16_t(s * kRow);  // the row of that saturation
            }
        // Back to RGB: a channel at hue k is the low value, the high value or one of 43 steps of the
        // ramp between them; the green channel at hue j gives step j, at hue 85 the high value.
        int r = 0, g = 0, b = 0;
        for (int light = 0; light < 256; ++light)
            for (int sat = 0; sat < 256; ++sat) {
                uint8_t* row = &rows_[size_t(light * 256 + sat) * kRow];
                for (int j = 0; j < kRamp; ++j) {
                    img::Hls255ToRgb(j, light, sat, r, g, b);
                    row[j] = uint8_t(g);
                }
                img::Hls255ToRgb(85, light, sat, r, g, b);
                row[kRamp] = uint8_t(g);
            }
        // Each hue entry holds the row steps of its red, green and blue channels.
        std::array<uint32_t, 256> slotsOfHue{};
        for (int k = 0; k < 256; ++k) {
            const int red = k + 85 > 255 ? k + 85 - 255 : k + 85, blue = k - 85 < 0 ? k - 85 + 255 : k - 85;
            slotsOfHue[size_t(k)] = Slot(red) | Slot(k) << 8 | Slot(blue) << 16;
        }
        // A hue stays the same when all three channels move together, so it is read by the two
        // differences red - green and green - blue alone: one lookup without a choice of the largest
        // channel per pixel. Each pair is filled from its triple with min 0.
        for (int rg = -255; rg <= 255; ++rg)
            for (int gb = -255; gb <= 255; ++gb) {
                if (rg + gb < -255 || rg + gb > 255) continue;  // red - blue out of range: no pixel has it
                const int r0 = rg + gb, g0 = gb, low = std::min({r0, g0, 0});
                const int r = r0 - low, g = g0 - low, b = -low;
                const int max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
                const size_t at = r == max   ? HueIndex(0, d, g - b)
                                  : g == max ? HueIndex(1, d, b - r)
                                             : HueIndex(2, d, r - g);
                slots_[DiffIndex(rg, gb)] = slotsOfHue[hue[at]];
            }
    }

    // Pixels (blue, green, red) through the three lookups, kept at their own lightness.
    void Row(const uint8_t* sp, uint8_t* dp, int w, const uint8_t* red, const uint8_t* green,
             const uint8_t* blue) const {
        const uint32_t* slots = slots_.data();
        const uint16_t* satRows = satRows_.data();
        const uint8_t* rows = rows_.data();
        for (int x = 0; x < w; ++x, sp += 3, dp += 3) {
            const int b0 = sp[0], g0 = sp[1], r0 = sp[2];
            const int light = (std::max({r0, g0, b0}) + std::min({r0, g0, b0})) / 2;
            const int r = red[r0], g = green[g0], b = blue[b0];
            const int max = std::max({r, g, b}), min = std::min({r, g, b});
            const uint32_t slot = slots[DiffIndex(r - g, g - b)];
            const uint8_t* row = rows + size_t(light * (256 * kRow) + satRows[max * 256 + min]);
            dp[0] = row[slot >> 16];
            dp[1] = row[(slot >> 8) & 0xFF];
            dp[2] = row[slot & 0xFF];
        }
    }

private:
    static constexpr int kRamp = 43, kRow = kRamp + 1;
    static constexpr size_t kHueCase = 256 * 256;
    // The pairs (d, n) with |n| <= d packed one after another: d * d + n + d stays below 65536.
    static size_t HueIndex(int largest, int d, int n) { return size_t(largest) * kHueCase + size_t(d * d + n + d); }
    // The differences red - green and green - blue, each -255 to 255.
    static constexpr int kDiffs = 511;
    static size_t DiffIndex(int rg, int gb) { return size_t((rg + 255) * kDiffs + gb + 255); }
    static uint32_t Slot(int k) { return uint32_t(k < kRamp ? k : k < 128 ? kRamp : k < 170 ? 170 - k : 0); }

    std::vector<uint32_t> slots_;
    std::vector<uint16_t> satRows_;
    std::vector<uint8_t> rows_;
};

const KeptLightness& GetKeptLightness() {
    static const KeptLightness tables;
    return tables;
}

}  // namespace

const ColorBalanceTransfers& GetColorBalanceTransfers() {
    static const ColorBalanceTransfers transfers = BuildTransfers();
    return transfers;
}

ColorBalance::ColorBalance() = default;
ColorBalance::~ColorBalance() = default;

void ColorBalance::Begin(IPreviewDocument* document, img::CDibImage* image, bool pushUndo) {
    // A preview left open by an earlier Begin gives its document back first.
    DiscardLivePreview(preview_);
    previewOn_ = true;
    cyanRed = magentaGreen = yellowBlue = {};
    pushUndo_ = pushUndo;
    // Colour shifts need colour pixels: a grey picture is made 24-bit first.
    preview_ = CreateLivePreview(document, image, kTextColorBalance, pushUndo, true);
}

void ColorBalance::Changed(std::array<double, 3>& axis, double value) {
    if (axis[size_t(range_)] == value) return;
    axis[size_t(range_)] = value;
    if (previewOn_) Render();
}

void ColorBalance::SetCyanRed(double value) { Changed(cyanRed, value); }
void ColorBalance::SetMagentaGreen(double value) { Changed(magentaGreen, value); }
void ColorBalance::SetYellowBlue(double value) { Changed(yellowBlue, value); }

void ColorBalance::MakeTables() {
    BuildLookup(red_, cyanRed);
    BuildLookup(green_, magentaGreen);
    BuildLookup(blue_, yellowBlue);
    if (preserveLuminosity_) GetKeptLightness();  // filled before the first render, not inside it
}

void ColorBalance::Render() {
    if (!preview_) return;
    MakeTables();
    ++renders_;
    RenderLivePreview(preview_.get(), [this](const img::PixelRegion& src, img::PixelRegion& dst) { Pixels(src, dst); });
}

void ColorBalance::Commit() {
    if (!preview_) {
        previewOn_ = false;
        return;
    }
    if (!previewOn_) Render();
    CommitLivePreview(preview_);
    previewOn_ = false;
}

void ColorBalance::CommitOn(IPreviewDocument* document, img::CDibImage* image) {
    const auto red = cyanRed, green = magentaGreen, blue = yellowBlue;
    AbortLivePreview(preview_);
    Begin(document, image, pushUndo_);
    cyanRed = red;
    magentaGreen = green;
    yellowBlue = blue;
    previewOn_ = false;  // Commit renders the shifts once
    Commit();
}

void ColorBalance::Cancel() {
    previewOn_ = false;
    AbortLivePreview(preview_);
}

void ColorBalance::Pixels(const img::PixelRegion& source, img::PixelRegion& destination) const {
    if (source.bytes != 3 || destination.bytes != 3 || destination.w < source.w || destination.h < source.h) return;
    if (!img::PixelRegionFits(source) || !img::PixelRegionFits(destination)) return;
    if (source.w <= 0 || source.h <= 0) return;
    const bool copyMask = img::PixelRegionHasMask(source) && img::PixelRegionHasMask(destination);
    const KeptLightness* kept = preserveLuminosity_ ? &GetKeptLightness() : nullptr;
    img::PixelRowCursor s = img::FirstPixelRow(source);
    img::PixelRowCursor d = img::FirstPixelRow(destination);
    for (int y = 0; y < source.h; ++y, s.Next(), d.Next()) {
        if (kept) {
            kept->Row(s.pixels, d.pixels, source.w, red_.data(), green_.data(), blue_.data());
        } else {
            const uint8_t* sp = s.pixels;
            uint8_t* dp = d.pixels;
            for (int x = 0; x < source.w; ++x, sp += 3, dp += 3) {
                dp[0] = blue_[sp[0]];
                dp[1] = green_[sp[1]];
                dp[2] = red_[sp[2]];
            }
        }
        if (copyMask) std::copy(s.mask, s.mask + source.w, d.mask);
    }
}

}  // namespace photo
