#include "photo/ColorAdjustments.h"

#include <algorithm>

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
    img::PixelRowCursor s = img::FirstPixelRow(source);
    img::PixelRowCursor d = img::FirstPixelRow(destination);
    for (int y = 0; y < source.h; ++y, s.Next(), d.Next()) {
        const uint8_t* sp = s.pixels;
        uint8_t* dp = d.pixels;
        for (int x = 0; x < source.w; ++x, sp += 3, dp += 3) {
            const int b = sp[0], g = sp[1], r = sp[2];
            int r2 = red_[size_t(r)], g2 = green_[size_t(g)], b2 = blue_[size_t(b)];
            if (preserveLuminosity_) {
                int h = 0, l = 0, sat = 0;
                img::RgbToHls255(r2, g2, b2, h, l, sat);
                l = int(img::RgbLightness(r, g, b));
                img::Hls255ToRgb(h, l, sat, r2, g2, b2);
            }
            dp[0] = uint8_t(b2);
            dp[1] = uint8_t(g2);
            dp[2] = uint8_t(r2);
        }
        if (copyMask) std::copy(s.mask, s.mask + source.w, d.mask);
    }
}

}  // namespace photo
