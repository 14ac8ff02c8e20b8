// The Darkroom's controls and tunings without a display: the six sliders (their ranges, the two
// bar segments and the value labels), the gammas white balance, backlighting and fill flash set,
// and the tuning state machine. A tuning opens when a slider of its group changes while a picture
// is active, previews live through an engine, and is committed (one undo step) when another group
// starts, a one-click button acts, the picture is wanted for other work, the zoom changes or the
// window closes or goes; Undo Tuning cancels it.
#pragma once

#include <array>
#include <string>
#include <utility>

namespace photo {

enum class DarkroomSlider { Temperature, Green, Brightness, Contrast, Backlight, FillFlash };
constexpr int kDarkroomSliders = 6;

enum class DarkroomTuning { None = -1, WhiteBalance = 0, BrightnessContrast = 1, Backlighting = 3, FillFlash = 4 };

struct DarkroomRange {
    int min = 0, max = 0, initial = 0;
};
DarkroomRange RangeOf(DarkroomSlider slider);
DarkroomTuning TuningOf(DarkroomSlider slider);

// The bar's two segments (value, rest) for a slider value, and the value back from segment 0.
std::pair<unsigned, unsigned> BarSegments(DarkroomSlider slider, int value);
int ValueFromBar(DarkroomSlider slider, unsigned firstSegment);
// The value label: "6500K", "1.00", "-5", "Darker: 20", "Lighter: 20"; backlighting and fill
// flash show their names while they are at rest (no tuning of theirs open).
std::string SliderLabel(DarkroomSlider slider, int value, bool tuned);

double BacklightGamma(int value);  // log10(10 - v / 20): 1.0 at 0, 0.699 at 100
double FillFlashGamma(int value);  // log10(10 + v): 1.0 at 0, 2.041 at 100
// The red, green and blue gammas of a white balance: the daylight colour of the temperature,
// green divided by the green factor, each inverted, the smallest made 1.
std::array<double, 3> WhiteBalanceGammas(int temperatureStep, int greenStep);

// What a tuning drives: the live preview engines on the active picture (the view's reduced copy
// below 100 %, else the picture itself).
class IDarkroomEngine {
public:
    virtual ~IDarkroomEngine() = default;
    virtual bool HasPicture() = 0;
    // Opens the tuning's preview; false when it cannot (nothing is open then).
    virtual bool Begin(DarkroomTuning tuning) = 0;
    virtual void SetGammas(double red, double green, double blue) = 0;
    virtual void SetBrightnessContrast(int brightness, int contrast) = 0;
    // Keeps the preview on the full picture as one undo step.
    virtual void Commit(DarkroomTuning tuning) = 0;
    // Puts the pixels from before the tuning back.
    virtual void Cancel(DarkroomTuning tuning) = 0;
};

class DarkroomModel {
public:
    DarkroomModel();
    void SetEngine(IDarkroomEngine* engine) { engine_ = engine; }

    int Value(DarkroomSlider slider) const { return values_[size_t(slider)]; }
    // A slider moved (spin or bar): the value is kept in range, the group's tuning opens (the
    // one open of another group is committed first) and the value is previewed. Without a
    // picture only the value changes.
    void SetSlider(DarkroomSlider slider, int value);
    DarkroomTuning Tuning() const { return tuning_; }
    bool Busy() const { return busy_ != 0; }

    // The picture is wanted for other work: the open tuning is committed unless the Darkroom
    // itself is driving the engines.
    void BeforeWork();
    void CommitTuning();
    void UndoTuning();
    // The picture the tuning works on goes away: the tuning ends, its controls at rest.
    void DropTuning();

private:
    void Apply(DarkroomTuning tuning);
    void Reset(DarkroomTuning tuning);

    IDarkroomEngine* engine_ = nullptr;
    std::array<int, kDarkroomSliders> values_{};
    DarkroomTuning tuning_ = DarkroomTuning::None;
    int busy_ = 0;
};

}  // namespace photo
