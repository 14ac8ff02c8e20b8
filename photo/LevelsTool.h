// The levels tool of the batch Fix run: one picture's levels with a live preview, the five marker
// positions of the input and output bars, the two 256 x 15 bar pictures, and what each change
// asks its view to redraw. No display: the Fix dialog shows it through ILevelsToolView.
//
// Every value is clamped before it is stored (inputs 0..255 with the black point never above the
// white point, outputs 0..255, gamma 0.1..10), so the settings the preview renders are always
// the ones the fields show.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "photo/Histogram.h"
#include "photo/Levels.h"
#include "photo/LookupTable.h"

namespace img {
class CDibImage;
}

namespace photo {

class IPreviewDocument;
class LivePreview;

// What UpdateLevels redraws.
constexpr unsigned kLevelsLowInputField = 0x1;
constexpr unsigned kLevelsGammaField = 0x2;
constexpr unsigned kLevelsHighInputField = 0x4;
constexpr unsigned kLevelsLowOutputField = 0x8;
constexpr unsigned kLevelsHighOutputField = 0x10;
constexpr unsigned kLevelsInputBarImage = 0x20;
constexpr unsigned kLevelsOutputBarImage = 0x40;
constexpr unsigned kLevelsInputSliders = 0x80;
constexpr unsigned kLevelsOutputSliders = 0x100;
constexpr unsigned kLevelsPaintBars = 0x200;
constexpr unsigned kLevelsRefreshAll = 4095;
constexpr unsigned kLevelsFields = 0x1F;

// How a picture's levels ended.
constexpr int kFixSave = 99;
constexpr int kFixCancel = 98;
constexpr int kFixSkip = 3;

constexpr double kLevelsMinGamma = 0.1;
constexpr double kLevelsMaxGamma = 10.0;

// The markers: black, gamma and white of the input bar, black and white of the output bar.
enum LevelsMarker { kMarkerLowInput = 0, kMarkerGamma, kMarkerHighInput, kMarkerLowOutput, kMarkerHighOutput };

constexpr int kLevelsBarWidth = 256;
constexpr int kLevelsBarHeight = 15;
// A bar picture: red, green, blue bytes, rows from the top.
using LevelsBarImage = std::array<uint8_t, kLevelsBarWidth * kLevelsBarHeight * 3>;

// A level 0..255 as a marker position 0..256 on a bar, and back (clamped to 0..255).
int LevelsMarkerPosition(int level);
int LevelsLevelAt(int x);
// Where the gamma marker sits between the black and the white marker.
int LevelsGammaPosition(int lowPosition, int highPosition, double gamma);
// The gamma a marker dragged to x gives (x clamped between the markers), to two decimals;
// nullopt when the black and white markers sit on one position (the gamma stays).
std::optional<double> LevelsGammaAt(int x, int lowPosition, int highPosition);
// The input bar: rows 0-6 the transfer curves of the channel (all three colour curves for a
// colour channel), rows 7-14 a grey ramp. The output bar: a ramp in the channel's colour.
void FillLevelsInputBar(LevelsBarImage& bar, const LevelsTransfers& transfers, int channel);
void FillLevelsOutputBar(LevelsBarImage& bar, int channel);

// What the levels tool asks of its window.
class ILevelsToolView {
public:
    virtual ~ILevelsToolView() = default;
    // Redraw what the flags name (fields with the current channel's values, bar pictures,
    // markers).
    virtual void LevelsRefresh(unsigned flags) = 0;
    // The settings changed: the view calls RenderPreview() soon (several wishes may make one).
    virtual void LevelsPreviewWanted() = 0;
};

class LevelsTool {
public:
    // Opens a live preview on the picture (an undo entry "Level" when it is saved). The view may
    // be null: every change then renders at once.
    LevelsTool(IPreviewDocument& document, img::CDibImage& image, ILevelsToolView* view);
    // A picture not yet finished gets its pixels back.
    ~LevelsTool();
    LevelsTool(const LevelsTool&) = delete;
    LevelsTool& operator=(const LevelsTool&) = delete;

    // The window that shows the tool from now on (null: none, every change renders at once).
    void SetView(ILevelsToolView* view) { view_ = view; }
    img::CDibImage& Image() const { return image_; }
    const LevelsSettings& Settings() const { return settings_; }
    const LevelsChannel& Current() const { return settings_[channel_]; }
    const Histogram& ImageHistogram() const { return histogram_; }
    // The channel list: value, red, green, blue, and alpha for a picture with a mask.
    int ChannelCount() const;
    int Channel() const { return channel_; }
    void SetChannel(int channel);

    void SetLowInput(int v);
    void SetGamma(double g);
    void SetHighInput(int v);
    void SetLowOutput(int v);
    void SetHighOutput(int v);
    // Automatic input ranges for red, green and blue; the value channel back to its defaults.
    void Auto();
    // Channels 0-3 to their defaults; the alpha channel's gamma and outputs too.
    void Reset();
    // Settings read from a levels file (clamped as typed values are).
    void Load(const LevelsSettings& settings);

    // Pointer on a bar (x in the bar's coordinates): a press takes the nearest marker of that bar,
    // a motion moves the marker taken, a release applies it and renders.
    void BarPress(bool inputBar, int x);
    void BarMotion(int x);
    void BarRelease();
    bool Dragging() const { return dragging_; }
    int ActiveMarker() const { return activeMarker_; }
    const std::array<int, 5>& MarkerPositions() const { return positions_; }
    const LevelsBarImage& InputBar() const { return inputBar_; }
    const LevelsBarImage& OutputBar() const { return outputBar_; }

    // Renders the settings on the picture now (coalesced wishes end here).
    void RenderPreview();
    bool PreviewPending() const { return pending_; }
    // Ends the picture: Save keeps the rendered levels (one undo entry "Level"), Cancel and Skip
    // put the pixels back. Returns the code, or 0 when the picture was already finished.
    int Finish(int code);
    bool Finished() const { return finished_; }
    // Ends the picture without a decision (its pixels back): the run or the program went.
    void Abandon();

private:
    void Update(unsigned flags);
    void WantPreview();
    static int ClampLevel(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

    img::CDibImage& image_;
    ILevelsToolView* view_;
    std::unique_ptr<LivePreview> preview_;
    LevelsSettings settings_;
    LevelsTransfers transfers_{};
    LookupTable table_;
    Histogram histogram_;
    int channel_ = 0;
    std::array<int, 5> positions_{};
    int activeMarker_ = 0;
    bool dragging_ = false;
    bool pending_ = false;
    bool finished_ = false;
    LevelsBarImage inputBar_{};
    LevelsBarImage outputBar_{};
};

}  // namespace photo
