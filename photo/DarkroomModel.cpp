/*
 * Keeps six slider values and at most one open tuning, and turns slider moves into live previews
 * through an engine. A move stores its clamped value, ends a tuning of another group, opens its
 * own if none is open, and pushes the group's current values to the engine. Ending a tuning,
 * whether by commit, undo or drop, first clears the state and then puts that group's sliders back
 * to rest. A busy count, raised around the engine calls that begin, preview, commit or cancel,
 * keeps BeforeWork from committing while the model itself is at work.
 */
#include "photo/DarkroomModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/ResourceText.h"
#include "imaging/ColourTemperature.h"

namespace photo {

namespace {

constexpr unsigned kTextDarker = 48044;        // "Darker: %u"
constexpr unsigned kTextLighter = 48045;       // "Lighter: %u"
constexpr unsigned kTextBacklighting = 48046;  // "Backlighting"
constexpr unsigned kTextFillFlash = 48047;     // "Fill Flash"

// Keeps the busy count raised for a scope (the engines' own changes are not other work).
struct BusyScope {
    // A count, not a flag, so scopes can nest: the end of an inner one leaves the outer one in
    // force.
    explicit BusyScope(int& n) : n_(n) { ++n_; }
    ~BusyScope() { --n_; }
    int& n_;
};

std::string Printf(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string WithNumber(unsigned textId, int v) {
    std::string format = LoadResourceText(textId);
    const size_t at = format.find("%u");
    if (at != std::string::npos) format.replace(at, 2, std::to_string(v));
    return format;
}

}  // namespace

// The initial values are the rest positions that Reset returns to: temperature 45 reads 6500K and
// green 40 gives the factor 40 / 50 + 0.2 = 1.0.
DarkroomRange RangeOf(DarkroomSlider slider) {
    switch (slider) {
    case DarkroomSlider::Temperature: return {0, 100, 45};
    case DarkroomSlider::Green: return {0, 115, 40};
    case DarkroomSlider::Brightness:
    case DarkroomSlider::Contrast: return {-127, 127, 0};
    case DarkroomSlider::Backlight:
    case DarkroomSlider::FillFlash: return {0, 100, 0};
    }
    return {};
}

// Sliders that share a tuning are previewed and committed together, so going from Temperature to
// Green keeps the same tuning open.
DarkroomTuning TuningOf(DarkroomSlider slider) {
    switch (slider) {
    case DarkroomSlider::Temperature:
    case DarkroomSlider::Green: return DarkroomTuning::WhiteBalance;
    case DarkroomSlider::Brightness:
    case DarkroomSlider::Contrast: return DarkroomTuning::BrightnessContrast;
    case DarkroomSlider::Backlight: return DarkroomTuning::Backlighting;
    case DarkroomSlider::FillFlash: return DarkroomTuning::FillFlash;
    }
    return DarkroomTuning::None;
}

// The two segments add up to the width of the range: brightness -5 gives 122 and 132, together
// 254.
std::pair<unsigned, unsigned> BarSegments(DarkroomSlider slider, int value) {
    const DarkroomRange r = RangeOf(slider);
    value = std::clamp(value, r.min, r.max);
    return {unsigned(value - r.min), unsigned(r.max - value)};
}

int ValueFromBar(DarkroomSlider slider, unsigned firstSegment) {
    const DarkroomRange r = RangeOf(slider);
    // Widened before the sum, so a segment too large for int is clamped to the maximum instead of
    // wrapping negative.
    const long long v = (long long)firstSegment + r.min;
    return int(std::clamp<long long>(v, r.min, r.max));
}

std::string SliderLabel(DarkroomSlider slider, int value, bool tuned) {
    switch (slider) {
    case DarkroomSlider::Temperature: return std::to_string(2000 + 100 * value) + "K";
    case DarkroomSlider::Green: return Printf("%.2f", value / 50.0 + 0.2);
    case DarkroomSlider::Brightness:
    case DarkroomSlider::Contrast: return std::to_string(value);
    case DarkroomSlider::Backlight: return tuned ? WithNumber(kTextDarker, value) : LoadResourceText(kTextBacklighting);
    case DarkroomSlider::FillFlash: return tuned ? WithNumber(kTextLighter, value) : LoadResourceText(kTextFillFlash);
    }
    return {};
}

double BacklightGamma(int value) { return std::log10(10.0 - value / 20.0); }
double FillFlashGamma(int value) { return std::log10(10.0 + value); }

// Example: a colour scaled to (1, 0.8, 0.5) with green step 0 has its green divided by 0.2, giving
// 4; inverted that is (1, 0.25, 2), and over the smallest (4, 1, 8). The green factor is at least
// 0.2 for steps in the slider's range, so the division is sound there.
std::array<double, 3> WhiteBalanceGammas(int temperatureStep, int greenStep) {
    double rgb[3];
    img::ColourTemperatureToRgb(2000.0 + 100.0 * temperatureStep, rgb);
    const double top = std::max({rgb[0], rgb[1], rgb[2]});
    if (top > 0)
        for (double& c : rgb) c /= top;
    rgb[1] /= greenStep / 50.0 + 0.2;
    std::array<double, 3> g{};
    for (int i = 0; i < 3; ++i) g[size_t(i)] = rgb[i] > 0 ? 1.0 / rgb[i] : 0.0;
    double m = std::min({g[0], g[1], g[2]});
    // A channel at zero or below got gamma 0, which makes the smallest 0 too; dividing by 1 then
    // leaves the gammas as they are.
    if (m == 0) m = 1;
    for (double& c : g) c /= m;
    return g;
}

DarkroomModel::DarkroomModel() {
    for (int i = 0; i < kDarkroomSliders; ++i) values_[size_t(i)] = RangeOf(DarkroomSlider(i)).initial;
}

// The value is stored before the engine is consulted, so it stays even when there is no picture or
// the preview cannot open.
void DarkroomModel::SetSlider(DarkroomSlider slider, int value) {
    const DarkroomRange r = RangeOf(slider);
    values_[size_t(slider)] = std::clamp(value, r.min, r.max);
    if (!engine_ || !engine_->HasPicture()) return;
    const DarkroomTuning wanted = TuningOf(slider);
    // The old group must be committed before the new one begins, since only one tuning is tracked.
    // Its sliders go back to rest, but the value just stored belongs to another group and
    // survives.
    if (tuning_ != DarkroomTuning::None && tuning_ != wanted) CommitTuning();
    if (tuning_ == DarkroomTuning::None) {
        BusyScope busy(busy_);
        if (!engine_->Begin(wanted)) return;
        tuning_ = wanted;
    }
    Apply(tuning_);
}

// Sends the whole group's values, not just the slider that moved, because a white balance needs
// both temperature and green for its three gammas.
void DarkroomModel::Apply(DarkroomTuning tuning) {
    BusyScope busy(busy_);
    switch (tuning) {
    case DarkroomTuning::WhiteBalance: {
        const auto g = WhiteBalanceGammas(Value(DarkroomSlider::Temperature), Value(DarkroomSlider::Green));
        engine_->SetGammas(g[0], g[1], g[2]);
        break;
    }
    case DarkroomTuning::BrightnessContrast:
        engine_->SetBrightnessContrast(Value(DarkroomSlider::Brightness), Value(DarkroomSlider::Contrast));
        break;
    case DarkroomTuning::Backlighting: {
        const double g = BacklightGamma(Value(DarkroomSlider::Backlight));
        engine_->SetGammas(g, g, g);
        break;
    }
    case DarkroomTuning::FillFlash: {
        const double g = FillFlashGamma(Value(DarkroomSlider::FillFlash));
        engine_->SetGammas(g, g, g);
        break;
    }
    case DarkroomTuning::None: break;
    }
}

void DarkroomModel::BeforeWork() {
    // Without the busy test, an engine that asks for the picture during a preview would end the
    // very tuning it is previewing.
    if (!Busy()) CommitTuning();
}

void DarkroomModel::CommitTuning() {
    const DarkroomTuning open = tuning_;
    if (open == DarkroomTuning::None) return;
    // The state leaves first: the engine's commit may ask for the picture again.
    tuning_ = DarkroomTuning::None;
    if (engine_ && engine_->HasPicture()) {
        BusyScope busy(busy_);
        engine_->Commit(open);
    }
    // The sliders rest even if the picture has gone and nothing was committed. The engine is not
    // told of the new values, so this causes no further preview.
    Reset(open);
}

void DarkroomModel::UndoTuning() {
    const DarkroomTuning open = tuning_;
    if (open == DarkroomTuning::None) return;
    tuning_ = DarkroomTuning::None;
    if (engine_) {
        BusyScope busy(busy_);
        engine_->Cancel(open);
    }
    Reset(open);
}

void DarkroomModel::DropTuning() {
    // Unlike commit and undo, this makes no engine call; only the model's own state and sliders
    // change.
    const DarkroomTuning open = tuning_;
    tuning_ = DarkroomTuning::None;
    if (open != DarkroomTuning::None) Reset(open);
}

void DarkroomModel::Reset(DarkroomTuning tuning) {
    auto rest = [this](DarkroomSlider s) { values_[size_t(s)] = RangeOf(s).initial; };
    switch (tuning) {
    case DarkroomTuning::WhiteBalance:
        rest(DarkroomSlider::Temperature);
        rest(DarkroomSlider::Green);
        break;
    case DarkroomTuning::BrightnessContrast:
        rest(DarkroomSlider::Brightness);
        rest(DarkroomSlider::Contrast);
        break;
    case DarkroomTuning::Backlighting: rest(DarkroomSlider::Backlight); break;
    case DarkroomTuning::FillFlash: rest(DarkroomSlider::FillFlash); break;
    case DarkroomTuning::None: break;
    }
}

}  // namespace photo
