// Brightness-contrast and colour balance, each applied to a document's work picture through a
// live preview. The owner (the Darkroom) keeps one object of each for as long as it likes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "photo/LookupTable.h"

namespace img {
class CDibImage;
struct PixelRegion;
}  // namespace img

namespace photo {

class IPreviewDocument;
class LivePreview;

constexpr unsigned kTextBrightnessContrast = 43689;  // "Brightness/Contrast"
constexpr unsigned kTextColorBalance = 43859;        // "Color Balance"

class BrightnessContrast {
public:
    BrightnessContrast();
    ~BrightnessContrast();
    // Discards a preview still open (its document gets its pixels back), resets the settings and
    // opens a preview on the picture.
    void Begin(IPreviewDocument* document, img::CDibImage* image, bool pushUndo);
    void SetPreview(bool on) { previewOn_ = on; }
    // -127..127; a change re-renders while the preview is on.
    void SetBrightness(double value);
    void SetContrast(double value);
    // Renders the current settings once more and keeps them.
    void Commit();
    // Ends a preview shown on a reduced copy (its pixels go back) and renders the same settings on
    // another picture, the full one, kept as one undo entry.
    void CommitOn(IPreviewDocument* document, img::CDibImage* image);
    // Puts the pixels from before Begin back.
    void Cancel();

    double Brightness() const { return brightness_; }
    double Contrast() const { return contrast_; }
    int Renders() const { return renders_; }
    LivePreview* Preview() const { return preview_.get(); }

private:
    void Render();
    img::CDibImage* image_ = nullptr;
    std::unique_ptr<LivePreview> preview_;
    LookupTable table_;
    double brightness_ = 0, contrast_ = 0;
    bool previewOn_ = false;
    bool pushUndo_ = true;
    int renders_ = 0;
};

// The six transfer curves of colour balance (shadows, midtones, highlights; add and subtract).
struct ColorBalanceTransfers {
    std::array<double, 256> shadowsAdd, shadowsSubtract, midtonesAdd, midtonesSubtract, highlightsAdd,
        highlightsSubtract;
};
// Built once, on first use (thread-safe), and never changed.
const ColorBalanceTransfers& GetColorBalanceTransfers();

// The ways of the kept-lightness step: the fastest this processor has, per pixel in vector
// registers (AVX-512 with byte permutes, or AVX2), or through tables (any processor).
enum class KeptLightnessWay { kFastest, kAvx512, kAvx2, kTables };
bool KeptLightnessWayAvailable(KeptLightnessWay way);

// One row of pixels (blue, green, red) through the three lookups, each pixel kept at its own
// lightness (the colour balance's kept-lightness step). Every way gives the same bytes; a way this
// processor lacks gives the tables'. The source and destination may be the same row.
void KeepLightnessRow(const uint8_t* source, uint8_t* destination, int width, const uint8_t* red, const uint8_t* green,
                      const uint8_t* blue, KeptLightnessWay way = KeptLightnessWay::kFastest);

class ColorBalance {
public:
    ColorBalance();
    ~ColorBalance();
    // Discards a preview still open, sets every shift to 0 (the range stays) and opens a preview.
    void Begin(IPreviewDocument* document, img::CDibImage* image, bool pushUndo = true);
    void SetPreview(bool on) { previewOn_ = on; }
    // 0 shadows, 1 midtones, anything else highlights.
    void SetRange(int value) { range_ = value == 0 ? 0 : value == 1 ? 1 : 2; }
    int Range() const { return range_; }
    // Shifts of the current range; a change re-renders while the preview is on.
    void SetCyanRed(double value);
    void SetMagentaGreen(double value);
    void SetYellowBlue(double value);
    // Renders once when the preview is off, then keeps the result.
    void Commit();
    // Ends a preview shown on a reduced copy (its pixels go back) and renders the same shifts on
    // another picture, the full one, kept as one undo entry.
    void CommitOn(IPreviewDocument* document, img::CDibImage* image);
    void Cancel();

    // Builds the three lookups from the shifts.
    void MakeTables();
    // Maps the region's pixels through the lookups, keeping each pixel's lightness when set.
    void Pixels(const img::PixelRegion& source, img::PixelRegion& destination) const;
    const std::array<uint8_t, 256>& RedLookup() const { return red_; }
    const std::array<uint8_t, 256>& GreenLookup() const { return green_; }
    const std::array<uint8_t, 256>& BlueLookup() const { return blue_; }
    void SetPreserveLuminosity(bool on) { preserveLuminosity_ = on; }
    int Renders() const { return renders_; }
    LivePreview* Preview() const { return preview_.get(); }

    std::array<double, 3> cyanRed{}, magentaGreen{}, yellowBlue{};

private:
    void Changed(std::array<double, 3>& axis, double value);
    void Render();
    std::unique_ptr<LivePreview> preview_;
    std::array<uint8_t, 256> red_{}, green_{}, blue_{};
    int range_ = 0;
    bool preserveLuminosity_ = true;
    bool previewOn_ = false;
    bool pushUndo_ = true;
    int renders_ = 0;
};

}  // namespace photo
