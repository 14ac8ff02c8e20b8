/*
 * Turns each channel's input range, gamma and output range into curves and applies them to
 * pictures through lookup tables. LevelsCurve is the base: LevelsValue chains it for each table
 * channel, MakeLevelsTable fills a table from that, and RenderTable runs the table inside a live
 * preview. AutoLevelsImage does the whole path in one call; DarkroomLevels keeps settings, table
 * and preview between calls, so Init has to come before its gammas can reach a picture. Both open
 * the preview before counting the histogram, because opening it can change the pixel format.
 */
#include "photo/Levels.h"

#include <cmath>

#include "imaging/DibImage.h"
#include "imaging/PixelRegion.h"
#include "photo/LivePreview.h"

namespace photo {

// Scales v to levels, then stretches the input range to 0..1. Input 50..200, gamma 2 and v =
// 125/255 give 75/150 = 0.5, then 0.5^(1/2) = 0.707. Equal input ends would divide by zero, so the
// plain distance from lowInput is used.
double LevelsCurve(const LevelsChannel& c, double v) {
    v = c.highInput != c.lowInput ? (255 * v - c.lowInput) / (c.highInput - c.lowInput) : 255 * v - c.lowInput;
    // Below lowInput the value is negative, and pow of a negative base with a fractional exponent
    // is NaN, so the curve is mirrored through zero.
    if (c.gamma != 0) v = v >= 0 ? std::pow(v, 1 / c.gamma) : -std::pow(-v, 1 / c.gamma);
    if (c.highOutput >= c.lowOutput)
        v = v * (c.highOutput - c.lowOutput) + c.lowOutput;
    else
        v = c.lowOutput - v * (c.lowOutput - c.highOutput);
    return v / 255;
}

double LevelsValue(const LevelsSettings& s, int channels, int channel, double v) {
    switch (channels) {
    case 1: return LevelsCurve(s[0], v);
    case 2:
        // The mask of an 8-bit picture follows the green curve; the pixel byte red, then value.
        return channel == 0 ? LevelsCurve(s[0], LevelsCurve(s[1], v)) : LevelsCurve(s[2], v);
    case 3:
    case 4:
        if (channel == 3) return LevelsCurve(s[4], v);
        // Colour bytes lie blue, green, red but settings run red, green, blue, hence 3 - channel:
        // byte 0 takes s[3], byte 2 takes s[1]. The value curve works on the result.
        return LevelsCurve(s[0], LevelsCurve(s[3 - channel], v));
    default: return v;
    }
}

void MakeLevelsTable(LookupTable& table, const LevelsSettings& s, int channels) {
    table.Fill([&s](int n, int c, float v) { return float(LevelsValue(s, n, c, double(v))); }, channels);
}

int LevelsTableChannels(const img::CDibImage& image) { return image.GetBytesPerPixel() + (image.HasMask() ? 1 : 0); }

void CalculateLevelsTransfers(const LevelsSettings& s, LevelsTransfers& out) {
    for (int k = 0; k < kLevelsChannels; ++k) {
        const LevelsChannel& c = s[k];
        for (int j = 0; j < 256; ++j) {
            // The output range plays no part here. Input 50..200 with gamma 1 takes level 125 to
            // 0.5, stored as 128. Equal ends make a step: with 100 and 100, level 100 gives 0 and
            // 101 gives 255.
            double t = c.highInput != c.lowInput ? double(j - c.lowInput) / (c.highInput - c.lowInput)
                                                 : double(j - c.lowInput);
            t = std::clamp(t, 0.0, 1.0);
            if (c.gamma != 0) t = std::pow(t, 1 / c.gamma);
            const double e = t * 255 + 0.5;
            out[size_t(k)][size_t(j)] = e >= 0 && e < 256 ? uint8_t(e) : (e >= 256 ? 255 : 0);
        }
    }
}

void AutoLevelsChannel(LevelsSettings& s, const Histogram& h, int k, int histogramChannel) {
    const int hc = histogramChannel < 0 ? k : histogramChannel;
    LevelsChannel& c = s[k];
    c.gamma = 1.0;
    c.lowOutput = 0;
    c.highOutput = 255;
    const double total = h.Count(0, 255);
    if (total == 0) {
        c.lowInput = c.highInput = 0;
        return;
    }
    constexpr double kCut = 0.006;
    double sum = 0;
    // share is the fraction of pixels up to bin i, next the fraction with one more bin; the walk
    // stops when that bin would lead further from 0.6 %. With 1000 pixels and bins 4, 3, 50, bin 0
    // compares 0.004 with 0.007 and goes on, bin 1 compares 0.007 with 0.057 and sets lowInput to
    // 2. Empty bins leave both equal and never stop it. Without a stop the earlier lowInput stays.
    for (int i = 0; i < 255; ++i) {
        const double bin = h.Value(hc, i);
        const double share = (sum + bin) / total, next = (sum + bin + h.Value(hc, i + 1)) / total;
        sum += bin;
        if (std::fabs(next - kCut) > std::fabs(share - kCut)) {
            c.lowInput = i + 1;
            break;
        }
    }
    sum = 0;
    for (int i = 255; i > 0; --i) {
        const double bin = h.Value(hc, i);
        const double share = (sum + bin) / total, next = (sum + bin + h.Value(hc, i - 1)) / total;
        sum += bin;
        if (std::fabs(next - kCut) > std::fabs(share - kCut)) {
            c.highInput = i - 1;
            break;
        }
    }
}

void SetLevelsGrayPoint(LevelsSettings& s, int k, const uint8_t bgr[3]) {
    if (k < 1 || k > 3) return;
    LevelsChannel& c = s[k];
    const int red = bgr[2], green = bgr[1], blue = bgr[0];
    const int d = k == 1 ? red : k == 2 ? green : blue;
    const int range = c.highInput - c.lowInput;
    if (range < 1 || d - c.lowInput < 0) return;
    const int luminance = uint8_t(int(0.30 * red + 0.59 * green + 0.11 * blue + 0.001));
    const double out = double(luminance) / range;
    if (!(out > 0)) return;
    // Solves ((d - low) / range)^(1 / gamma) = out for gamma. With input 0..255 and red 150, green
    // 120, blue 100, the luminance is 126 and red gets log(150/255) / log(126/255), about 0.75.
    const double gamma = std::log(double(d - c.lowInput) / range) / std::log(out);
    // A component at the low input (log 0) or a luminance equal to the range (log 1 = 0) gives
    // no usable gamma: the channel stays as it was.
    if (std::isfinite(gamma) && gamma > 0) c.gamma = gamma;
}

LevelsSettings AutoLevelsSettings(const img::CDibImage& image, const Histogram& h, const uint8_t* grey) {
    LevelsSettings s;
    if (h.Channels() >= 4) {
        for (int k = 1; k <= 3; ++k) {
            if (grey) {
                SetLevelsGrayPoint(s, k, grey);
                continue;
            }
            // A flat channel at level 100 comes back as 100..100, which LevelsCurve would send to
            // 0; hence the reset after this call.
            AutoLevelsChannel(s, h, k);
            // Pixels that all share one value have no range to stretch.
            if (s[k].lowInput >= s[k].highInput) s[k] = LevelsChannel{};
        }
        return s;
    }
    // A grey picture: its pixel follows the value curve, or the red one when it has a mask, so that
    // curve takes the range of the grey values.
    if (!grey && h.Channels() == 2) {
        const int k = image.HasMask() ? 1 : 0;
        AutoLevelsChannel(s, h, k, 0);
        if (s[k].lowInput >= s[k].highInput) s[k] = LevelsChannel{};
    }
    return s;
}

namespace {

void RenderTable(LivePreview* preview, const LookupTable& table) {
    RenderLivePreview(preview, [&table](const img::PixelRegion& src, img::PixelRegion& dst) { table.Apply(src, dst); });
}

}  // namespace

bool AutoLevelsImage(IPreviewDocument& document, img::CDibImage& image, const uint8_t* grey) {
    if (image.dib.IsNull() || image.GetWidth() < 1 || image.GetHeight() < 1) return false;
    auto preview = CreateLivePreview(&document, &image, kTextLevel, true);
    // The picture is now one that tables map (an indexed one was promoted).
    if (image.GetBitsPerPixel() != 8 && image.GetBitsPerPixel() != 24) {
        AbortLivePreview(preview);
        return false;
    }
    Histogram h;
    h.CalculateImage(image);
    const LevelsSettings s = AutoLevelsSettings(image, h, grey);
    LookupTable table;
    MakeLevelsTable(table, s, LevelsTableChannels(image));
    RenderTable(preview.get(), table);
    CommitLivePreview(preview);
    return true;
}

DarkroomLevels::DarkroomLevels() = default;
DarkroomLevels::~DarkroomLevels() = default;

void DarkroomLevels::Init(IPreviewDocument* document, img::CDibImage* image, bool pushUndo) {
    DiscardLivePreview(preview_);
    settings_.Reset();
    previewOn_ = true;
    image_ = image;
    pushUndo_ = pushUndo;
    preview_ = CreateLivePreview(document, image, kTextLevel, pushUndo);
    if (image_) histogram_.CalculateImage(*image_);
}

void DarkroomLevels::Render() {
    if (!image_) return;
    CalculateLevelsTransfers(settings_, transfers_);
    // A preview its document (or reduced copy) ended has no picture left to read.
    if (!preview_ || !preview_->IsOpen()) return;
    MakeLevelsTable(table_, settings_, LevelsTableChannels(*image_));
    if (previewOn_) RenderTable(preview_.get(), table_);
}

void DarkroomLevels::SetGamma(double gamma) { SetGammas(gamma, gamma, gamma); }

void DarkroomLevels::SetGammas(double red, double green, double blue) {
    settings_[0].gamma = 1.0;
    settings_[1].gamma = red;
    settings_[2].gamma = green;
    settings_[3].gamma = blue;
    Render();
}

void DarkroomLevels::Commit() {
    if (!preview_) return;
    // With the preview off, Render built the table but left the pixels alone, so they are brought
    // up to date before being kept.
    if (!previewOn_ && image_ && preview_->IsOpen()) {
        MakeLevelsTable(table_, settings_, LevelsTableChannels(*image_));
        RenderTable(preview_.get(), table_);
    }
    CommitLivePreview(preview_);
}

void DarkroomLevels::CommitOn(IPreviewDocument* document, img::CDibImage* image) {
    // Init resets the settings and turns the preview flag on, so the settings are copied before
    // it, and both are set again after it.
    const LevelsSettings settings = settings_;
    AbortLivePreview(preview_);
    Init(document, image, pushUndo_);
    settings_ = settings;
    previewOn_ = false;  // Commit renders the settings once
    Commit();
}

void DarkroomLevels::Abort() { AbortLivePreview(preview_); }

}  // namespace photo
