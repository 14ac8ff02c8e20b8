/*
 * Holds the state behind a levels dialog: the settings, the selected channel, the marker
 * positions, the two bar images and a live preview of the picture. Edits arrive as typed values,
 * bar drags or whole settings; they change the settings, then Update refreshes the derived data
 * and tells the view, and WantPreview asks for the pixels to be rendered. Input ends are kept at 0
 * <= low <= high <= 255, which the clamps rely on. Finish or Abandon ends the preview once, and
 * finished_ blocks rendering afterwards.
 */
#include "photo/LevelsTool.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "imaging/DibImage.h"
#include "imaging/PixelRegion.h"
#include "photo/LivePreview.h"

namespace photo {

// Positions run 0..256 for levels 0..255: level 255 stands at 256, and level 128 at 128.5, cut to
// 128.
int LevelsMarkerPosition(int level) { return int(level / 255.0 * 256); }

int LevelsLevelAt(int x) { return std::clamp(int(x / 256.0 * 255), 0, 255); }

int LevelsGammaPosition(int lowPosition, int highPosition, double gamma) {
    const double half = (highPosition - lowPosition) / 2.0;
    // Logarithmic scale: gamma 1 stands midway, 10 at the low marker and 0.1 at the high one.
    // Between 0 and 256, gamma 2 gives 128 - 38.5 = 89.5, rounded to 89. Gamma must be above 0.
    return int(std::floor(half * std::log10(1 / gamma) + lowPosition + half + 0.5));
}

std::optional<double> LevelsGammaAt(int x, int lowPosition, int highPosition) {
    const double half = (highPosition - lowPosition) / 2.0;
    // Markers on the same spot leave no scale to read and would divide by zero below.
    if (half <= 0) return std::nullopt;
    const double middle = lowPosition + half;
    x = std::clamp(x, lowPosition, highPosition);
    // Inverse of LevelsGammaPosition: between 0 and 256, x = 89 gives 10^(39/128) = 2.017,
    // returned as 2.02.
    const double gamma = 1 / std::pow(10.0, (x - middle) / half);
    // Two decimals, as the field shows them.
    char text[32];
    auto printed = std::to_chars(text, text + sizeof text, gamma, std::chars_format::fixed, 2);
    double rounded = gamma;
    std::from_chars(text, printed.ptr, rounded);
    return rounded;
}

void FillLevelsInputBar(LevelsBarImage& bar, const LevelsTransfers& transfers, int channel) {
    for (int y = 0; y < kLevelsBarHeight; ++y) {
        uint8_t* row = bar.data() + size_t(y) * kLevelsBarWidth * 3;
        for (int i = 0; i < kLevelsBarWidth; ++i) {
            uint8_t* p = row + i * 3;
            // Rows from 7 down show the untouched ramp, for comparison with the transfer above it.
            // For red, green or blue the upper rows combine all three transfers, red in the first
            // byte, unlike the picture's blue-first pixels. Transfers have 256 entries, so the bar
            // must not be wider.
            if (y >= 7) {
                p[0] = p[1] = p[2] = uint8_t(i);
            } else if (channel >= 1 && channel <= 3) {
                p[0] = transfers[1][size_t(i)];
                p[1] = transfers[2][size_t(i)];
                p[2] = transfers[3][size_t(i)];
            } else {
                p[0] = p[1] = p[2] = transfers[size_t(channel)][size_t(i)];
            }
        }
    }
}

void FillLevelsOutputBar(LevelsBarImage& bar, int channel) {
    for (int y = 0; y < kLevelsBarHeight; ++y) {
        uint8_t* row = bar.data() + size_t(y) * kLevelsBarWidth * 3;
        for (int i = 0; i < kLevelsBarWidth; ++i) {
            uint8_t* p = row + i * 3;
            const uint8_t v = uint8_t(i);
            if (channel >= 1 && channel <= 3) {
                p[0] = p[1] = p[2] = 0;
                p[channel - 1] = v;
            } else {
                p[0] = p[1] = p[2] = v;
            }
        }
    }
}

LevelsTool::LevelsTool(IPreviewDocument& document, img::CDibImage& image, ILevelsToolView* view)
    : image_(image), view_(view) {
    preview_ = CreateLivePreview(&document, &image, kTextLevel, true);
    // The preview made an indexed picture that tables cannot map 24-bit first.
    histogram_.CalculateImage(image_);
    // The view gets this first LevelsRefresh while the constructor is still running.
    Update(kLevelsRefreshAll & ~kLevelsPaintBars);
}

LevelsTool::~LevelsTool() { Abandon(); }

// Alpha is the last channel, so leaving it out of the count is enough to keep SetChannel off it
// when there is no mask.
int LevelsTool::ChannelCount() const { return image_.HasMask() ? 5 : 4; }

void LevelsTool::SetChannel(int channel) {
    channel_ = std::clamp(channel, 0, ChannelCount() - 1);
    Update(kLevelsRefreshAll);
}

void LevelsTool::Update(unsigned flags) {
    // The transfers come first because the input bar is drawn from them. Likewise the gamma marker
    // is placed after the two input markers, between which it is measured. The view is told last,
    // when the data asked for is up to date.
    CalculateLevelsTransfers(settings_, transfers_);
    const LevelsChannel& c = settings_[channel_];
    if (flags & kLevelsInputBarImage) FillLevelsInputBar(inputBar_, transfers_, channel_);
    if (flags & kLevelsOutputBarImage) FillLevelsOutputBar(outputBar_, channel_);
    if (flags & kLevelsInputSliders) {
        positions_[kMarkerLowInput] = LevelsMarkerPosition(c.lowInput);
        positions_[kMarkerHighInput] = LevelsMarkerPosition(c.highInput);
        positions_[kMarkerGamma] =
            LevelsGammaPosition(positions_[kMarkerLowInput], positions_[kMarkerHighInput], c.gamma);
    }
    if (flags & kLevelsOutputSliders) {
        positions_[kMarkerLowOutput] = LevelsMarkerPosition(c.lowOutput);
        positions_[kMarkerHighOutput] = LevelsMarkerPosition(c.highOutput);
    }
    if (view_) view_->LevelsRefresh(flags);
}

void LevelsTool::WantPreview() {
    if (finished_) return;
    pending_ = true;
    // With a view, rendering waits until RenderPreview is called; without one it happens at once.
    if (view_)
        view_->LevelsPreviewWanted();
    else
        RenderPreview();
}

void LevelsTool::RenderPreview() {
    pending_ = false;
    if (finished_ || !preview_ || !preview_->IsOpen()) return;
    MakeLevelsTable(table_, settings_, LevelsTableChannels(image_));
    RenderLivePreview(preview_.get(),
                      [this](const img::PixelRegion& src, img::PixelRegion& dst) { table_.Apply(src, dst); });
}

void LevelsTool::SetLowInput(int v) {
    LevelsChannel& c = settings_[channel_];
    // The low input may meet the high one but not pass it: with a high input of 200, typing 230
    // stores 200. If 200 was already stored, only the field is refreshed and nothing is rendered.
    const int clamped = std::clamp(v, 0, c.highInput);
    // A typed value out of range shows what was stored.
    const unsigned field = clamped != v ? kLevelsLowInputField : 0;
    if (clamped == c.lowInput) {
        if (field) Update(field);
        return;
    }
    c.lowInput = clamped;
    Update(0x2A0 | field);
    WantPreview();
}

void LevelsTool::SetHighInput(int v) {
    LevelsChannel& c = settings_[channel_];
    const int clamped = std::clamp(v, c.lowInput, 255);
    const unsigned field = clamped != v ? kLevelsHighInputField : 0;
    if (clamped == c.highInput) {
        if (field) Update(field);
        return;
    }
    c.highInput = clamped;
    Update(0x2A0 | field);
    WantPreview();
}

void LevelsTool::SetGamma(double g) {
    // NaN would slip through std::clamp, since its comparisons are all false, and end up in the
    // settings.
    if (!std::isfinite(g)) return;
    LevelsChannel& c = settings_[channel_];
    const double clamped = std::clamp(g, kLevelsMinGamma, kLevelsMaxGamma);
    const unsigned field = clamped != g ? kLevelsGammaField : 0;
    if (clamped == c.gamma) {
        if (field) Update(field);
        return;
    }
    c.gamma = clamped;
    Update(0x2A0 | field);
    WantPreview();
}

void LevelsTool::SetLowOutput(int v) {
    LevelsChannel& c = settings_[channel_];
    // Unlike the input ends, the output ends do not limit each other: a low output above the high
    // one inverts the channel in LevelsCurve.
    const int clamped = ClampLevel(v);
    const unsigned field = clamped != v ? kLevelsLowOutputField : 0;
    if (clamped == c.lowOutput) {
        if (field) Update(field);
        return;
    }
    c.lowOutput = clamped;
    Update(0x340 | field);
    WantPreview();
}

void LevelsTool::SetHighOutput(int v) {
    LevelsChannel& c = settings_[channel_];
    const int clamped = ClampLevel(v);
    const unsigned field = clamped != v ? kLevelsHighOutputField : 0;
    if (clamped == c.highOutput) {
        if (field) Update(field);
        return;
    }
    c.highOutput = clamped;
    Update(0x340 | field);
    WantPreview();
}

void LevelsTool::Auto() {
    // Red, green and blue from the histogram (a grey picture: its one curve); a channel whose
    // pixels share one value keeps its defaults.
    const LevelsSettings automatic = AutoLevelsSettings(image_, histogram_, nullptr);
    // Alpha keeps its settings. On a colour picture the value channel returns to its defaults, as
    // the automatic ranges go to red, green and blue.
    for (int k = 0; k <= 3; ++k) settings_[k] = automatic[k];
    Update(kLevelsRefreshAll);
    WantPreview();
}

void LevelsTool::Reset() {
    for (int k = 0; k <= 3; ++k) settings_[k] = LevelsChannel{};
    // Alpha gets its gamma and output range back but keeps its input range.
    LevelsChannel& alpha = settings_[4];
    alpha.gamma = 1.0;
    alpha.lowOutput = 0;
    alpha.highOutput = 255;
    Update(kLevelsRefreshAll);
    WantPreview();
}

void LevelsTool::Load(const LevelsSettings& settings) {
    for (int k = 0; k < kLevelsChannels; ++k) {
        LevelsChannel c = settings[k];
        // The high input is limited first because it bounds the low one: a pair of 200 and 100
        // becomes 100 and 100.
        c.highInput = ClampLevel(c.highInput);
        c.lowInput = std::clamp(c.lowInput, 0, c.highInput);
        c.lowOutput = ClampLevel(c.lowOutput);
        c.highOutput = ClampLevel(c.highOutput);
        c.gamma = std::isfinite(c.gamma) ? std::clamp(c.gamma, kLevelsMinGamma, kLevelsMaxGamma) : 1.0;
        settings_[k] = c;
    }
    Update(kLevelsRefreshAll);
    WantPreview();
}

void LevelsTool::BarPress(bool inputBar, int x) {
    if (finished_) return;
    const int first = inputBar ? kMarkerLowInput : kMarkerLowOutput;
    const int last = inputBar ? kMarkerHighInput : kMarkerHighOutput;
    int best = first;
    // Picks the marker nearest to the press; on a tie the earlier one wins. With input markers at
    // 0, 128 and 256, a press at 64 takes the low input. The marker then jumps to x at once
    // through BarMotion.
    for (int m = first + 1; m <= last; ++m)
        if (std::abs(positions_[size_t(m)] - x) < std::abs(positions_[size_t(best)] - x)) best = m;
    activeMarker_ = best;
    dragging_ = true;
    BarMotion(x);
}

void LevelsTool::BarMotion(int x) {
    if (!dragging_ || finished_) return;
    LevelsChannel& c = settings_[channel_];
    switch (activeMarker_) {
    case kMarkerLowInput: c.lowInput = std::clamp(LevelsLevelAt(x), 0, c.highInput); break;
    case kMarkerGamma:
        if (auto g = LevelsGammaAt(x, positions_[kMarkerLowInput], positions_[kMarkerHighInput]))
            c.gamma = std::clamp(*g, kLevelsMinGamma, kLevelsMaxGamma);
        break;
    case kMarkerHighInput: c.highInput = std::clamp(LevelsLevelAt(x), c.lowInput, 255); break;
    case kMarkerLowOutput: c.lowOutput = LevelsLevelAt(x); break;
    case kMarkerHighOutput: c.highOutput = LevelsLevelAt(x); break;
    }
    // While dragging, only the dialog's data follows; the picture is rendered on release. The test
    // relies on the output markers having higher values than kMarkerHighInput.
    Update(activeMarker_ <= kMarkerHighInput ? 0x2A0 : 0x300);
}

void LevelsTool::BarRelease() {
    if (!dragging_) return;
    dragging_ = false;
    // Indexed by marker, so the entries must stay in the order of the marker values.
    static constexpr unsigned kFields[5] = {0x203, 0x2, 0x206, 0x208, 0x210};
    Update(kFields[activeMarker_]);
    WantPreview();
}

int LevelsTool::Finish(int code) {
    if (finished_) return 0;
    dragging_ = false;
    // RenderPreview does nothing once finished_ is set, so the flag is raised only after the
    // preview has ended. A second Finish returns 0 and leaves the picture alone.
    if (code == kFixSave) {
        // The latest settings, even when a wished render has not run yet.
        RenderPreview();
        CommitLivePreview(preview_);
    } else {
        AbortLivePreview(preview_);
    }
    finished_ = true;
    pending_ = false;
    return code;
}

void LevelsTool::Abandon() {
    if (finished_) return;
    // A document that went first has already put its pixels back.
    AbortLivePreview(preview_);
    finished_ = true;
    pending_ = false;
}

}  // namespace photo
