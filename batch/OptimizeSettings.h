// The Change Format and Optimize settings a batch converts pictures with: output type, JPEG
// quality and progressive coding, PNG and GIF transparency and interlacing, index mode with a
// palette kind, colour count, added colours and dithering, and a matte colour. The rules that
// tie them together (bit depth and transparency per format and colour count) live in
// UpdateDerivedSettings; the snapshot list gives Cancel the settings of the opening back.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class Profile;
}

namespace batch {

enum OptimizeFormat : int32_t {
    kFormatJpeg = 0,
    kFormatPng = 1,
    kFormatGif = 2,
    kFormatBmp = 3,
    kFormatTiff = 4,
    kFormatPcx = 5,
    kFormatTga = 6,
    kFormatChoices = 7
};

// Palette kinds: 4 asks for a palette file, 5 is the palette file loaded last.
enum PaletteKind : int32_t {
    kPaletteWindows = 0,
    kPaletteWebSafe = 1,
    kPaletteAdaptive = 2,
    kPalettePerceptual = 3,
    kPaletteLoadFile = 4,
    kPaletteLoaded = 5
};

constexpr int32_t kNoMatte = -1;
inline constexpr const char* kOptimizeSection = "image optimize";
inline constexpr const char* kOptimizeWindowSection = "optimize";

struct OptimizeSettings {
    int32_t quality = 75;         // JPEG quality 0-100
    int32_t colorCountIndex = 0;  // 0 Auto, 1-8: 2 to the index colours
    int32_t paletteType = kPaletteAdaptive;
    int32_t indexMode = 0;
    int32_t formatIndex = kFormatPng;
    int32_t transparency = 0;
    int32_t interlace = 0;
    int32_t optimized = 0;
    int32_t addColors = 0;  // 0 none, 1 black and white, 2 the 20 basic colours, 3 the 216 web colours
    int32_t dithering = 0;
    int32_t progressive = 0;
    std::string nameMask = "%f (%n)";
    int32_t matteColor = 0xFFFFFF;  // 0x00BBGGRR, kNoMatte for none
    int colorsUsed = 256;           // distinct colours of the picture (256: 256 or more)
    int colorCount = 256;
    int bitDepth = 24;

    bool operator==(const OptimizeSettings&) const = default;

    // Bit depth, transparency and dithering as the format, index mode and colour count allow.
    void UpdateDerivedSettings();
    // What choosing a format does to the choices it hides: JPEG has no index mode, dithering or
    // transparency; GIF is always indexed; BMP, TIFF, PCX and TGA have no transparency.
    void ApplyFormatRules();
    // The colour count choice: "Auto" (0) takes the picture's own colours (at most 256), else
    // 2 to the index.
    void ChooseColorCount(int index);

    // The profile section "image optimize". Loading sets the colour count from its index.
    void LoadSettings(const plat::Profile& profile);
    void SaveSettings(plat::Profile& profile) const;

    // A new picture: the stored settings, an adaptive palette, interlacing, transparency and
    // matte from the picture (a JPEG's progressive flag too), then the derived settings.
    void TakePictureProperties(const plat::Profile& profile, uint16_t fileTypeCode, bool interlaced, bool hasMask,
                               int32_t transparentColor);
};

// The colours-used text: the count, or ">=256".
std::string ColorsUsedText(int colorsUsed);
// The file type text of a file-type code ("UNKNOWN" for the types a batch cannot write).
std::string FileTypeText(uint16_t fileTypeCode);

// Undo and redo lists of settings snapshots: each opening of the dialog pushes one, Cancel takes
// the newest back.
class OptimizeSnapshotList {
public:
    struct Entry {
        OptimizeSettings settings;
        std::string caption;
        std::time_t taken = 0;
    };
    void Push(const OptimizeSettings& settings, std::string caption = {});
    // Puts the newest snapshot back into `current` (which goes to the redo list); false, and
    // nothing changes, when there is none.
    bool Undo(OptimizeSettings& current);
    void Clear();
    size_t UndoCount() const { return undo_.size(); }
    size_t RedoCount() const { return redo_.size(); }

private:
    std::vector<Entry> undo_;
    std::vector<Entry> redo_;
};

}  // namespace batch
