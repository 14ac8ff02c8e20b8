// Levels: each channel's input range, gamma and output range, the curves and lookup tables they
// make, automatic input ranges from a histogram and gammas from a picked grey, and the one-call
// auto levels of the image commands and batch tools.
//
// Channels: 0 value, 1 red, 2 green, 3 blue, 4 alpha (the picture's mask plane).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "photo/Histogram.h"
#include "photo/LookupTable.h"

namespace img {
class CDibImage;
}

namespace photo {

class IPreviewDocument;
class LivePreview;

constexpr unsigned kTextLevel = 1075;  // "Level", the undo entry's name

constexpr int kLevelsChannels = 5;

struct LevelsChannel {
    int lowInput = 0;
    int highInput = 255;
    double gamma = 1.0;
    int lowOutput = 0;
    int highOutput = 255;
    bool operator==(const LevelsChannel&) const = default;
};

struct LevelsSettings {
    std::array<LevelsChannel, kLevelsChannels> channels{};
    LevelsChannel& operator[](int k) { return channels[size_t(k)]; }
    const LevelsChannel& operator[](int k) const { return channels[size_t(k)]; }
    void Reset() { channels = {}; }
    bool operator==(const LevelsSettings&) const = default;
};

// The curve of one channel for an intensity 0..1 (not clamped).
double LevelsCurve(const LevelsChannel& c, double v);
// The value of table channel `channel` of an n-channel table: colour bytes take their colour's
// curve then the value curve; a 24-bit mask takes the alpha curve; an 8-bit pixel takes the red
// then the value curve and its mask the green curve; a lone 8-bit table takes the value curve.
double LevelsValue(const LevelsSettings& s, int channels, int channel, double v);
// channels: the picture's bytes per pixel, plus 1 with a mask plane.
void MakeLevelsTable(LookupTable& table, const LevelsSettings& s, int channels);
// The table channels of a picture.
int LevelsTableChannels(const img::CDibImage& image);

// The input transfer each channel shows in the levels dialog.
using LevelsTransfers = std::array<std::array<uint8_t, 256>, kLevelsChannels>;
void CalculateLevelsTransfers(const LevelsSettings& s, LevelsTransfers& out);

// Sets channel k's input range from histogram channel `histogramChannel` (k by default): the
// bins holding the darkest and brightest 0.6 % are cut off. A histogram without pixels gives 0..0.
void AutoLevelsChannel(LevelsSettings& s, const Histogram& h, int k, int histogramChannel = -1);
// Sets channel k's (1..3) gamma so that the picked colour's component maps to its luminance.
// `bgr` holds blue, green, red. A gamma that would not be finite and above 0 leaves the channel.
void SetLevelsGrayPoint(LevelsSettings& s, int k, const uint8_t bgr[3]);

// One-call levels on a picture of a document, recorded as one undo entry "Level": automatic input
// ranges (grey == null), or the gammas that make the grey colour neutral. An indexed picture that
// tables cannot map is made 24-bit first, in the same undo group. A channel whose pixels all share
// one value keeps its defaults. False when nothing could be done.
bool AutoLevelsImage(IPreviewDocument& document, img::CDibImage& image, const uint8_t* grey = nullptr);
// The settings AutoLevelsImage applies to a picture (its histogram already counted).
LevelsSettings AutoLevelsSettings(const img::CDibImage& image, const Histogram& h, const uint8_t* grey);

// The Darkroom's levels: a live preview of red, green and blue gammas on its work picture.
class DarkroomLevels {
public:
    DarkroomLevels();
    ~DarkroomLevels();
    // Discards a preview still open, resets the settings and opens a new preview.
    void Init(IPreviewDocument* document, img::CDibImage* image, bool pushUndo);
    void SetGamma(double gamma);
    void SetGammas(double red, double green, double blue);
    void SetPreview(bool on) { previewOn_ = on; }
    // Renders the current settings when the preview is off, then keeps them.
    void Commit();
    // Ends a preview shown on a reduced copy (its pixels go back) and renders the same gammas on
    // another picture, the full one, kept as one undo entry.
    void CommitOn(IPreviewDocument* document, img::CDibImage* image);
    void Abort();
    const LevelsSettings& Settings() const { return settings_; }
    const Histogram& ImageHistogram() const { return histogram_; }
    LivePreview* Preview() const { return preview_.get(); }

private:
    void Render();
    LevelsSettings settings_;
    LevelsTransfers transfers_{};
    LookupTable table_;
    Histogram histogram_;
    img::CDibImage* image_ = nullptr;
    std::unique_ptr<LivePreview> preview_;
    bool previewOn_ = true;
    bool pushUndo_ = true;
};

}  // namespace photo
