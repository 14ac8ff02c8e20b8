// The resize settings a batch shares with the Resize and Thumbnail dialog, their profile
// section "image size", and the target size of a picture computed from them.
//
// Numbers in the texts are read in the C locale whatever the user's locale: a whole number as
// the leading digits (a sign allowed, anything after them ignored), a real number as the
// leading decimal number. Unreadable text reads as 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace plat {
class Profile;
}

namespace batch {

enum SizeUnit : int { kUnitPixels = 0, kUnitPercent = 1, kUnitInches = 2, kUnitCentimetres = 3 };
enum ProportionMode : int { kProportionFree = 0, kProportionByWidth = 1, kProportionByHeight = 2 };

inline constexpr const char* kImageSizeSection = "image size";
constexpr double kCmPerInch = 2.54;
// The largest side a resize makes; a larger target is refused like a zero side.
constexpr int64_t kMaxResizeSide = 65535;

struct ResizeSettings {
    std::string widthText = "100";
    std::string heightText = "100";
    int heightUnit = kUnitPixels;
    int widthUnit = kUnitPixels;
    int resolutionUnit = 0;  // 0 pixels per inch, 1 pixels per centimetre
    double dotsPerCm = 96 / 2.54;
    int resolution = 96;      // dots per inch
    int resampleQuality = 1;  // 0 Lanczos-3, 1 triangle, other values plain resampling
    int proportionMode = kProportionFree;
    int sharpen = 0;
    double sharpenRadius = 1.5;
    int sizeFlag = 1;  // "not auto": the dialog computes sizes

    // Reads the section; the resolution defaults to the screen's pixels per inch. The quality is
    // the one the dialog stores ("image quality"), else the older "quality".
    void Load(const plat::Profile& profile, int screenPpi);
    // Writes what the dialog's OK stores.
    void Save(plat::Profile& profile) const;

    // The resample flags of the quality choice.
    uint32_t ResampleFlags() const;
};

// The text of a number as the C library's atoi and atof read it, in the C locale. Whole numbers
// saturate far beyond any picture side; an unreadable or out-of-range real is 0.
int64_t ReadWholeNumber(std::string_view text);
double ReadRealNumber(std::string_view text);
// The radius as the profile stores it ("%-#6.2f" in the C locale) and back.
std::string FormatRadius(double radius);

struct TargetSize {
    int64_t width = 0;
    int64_t height = 0;
    // A size a resize may make: both sides from 1 to kMaxResizeSide and the area within the
    // imaging limits.
    bool IsUsable() const;
};

// The target size of a W x H picture for a proportion mode (0 free, 1 height follows width,
// 2 width follows height): percent, inches, centimetres or pixels in the height's unit.
TargetSize ComputeTargetSize(const ResizeSettings& s, int64_t width, int64_t height, int proportionMode);
// One side alone in its own unit, without the proportion rule.
int64_t TargetWidthFor(const ResizeSettings& s, int64_t width);
int64_t TargetHeightFor(const ResizeSettings& s, int64_t height);

// Save format codes (the writers' numbering) of a path's file-type code: BMP 0 (1 for ".dib",
// 2 for ".rle"), GIF 3, JPEG 4, PCX 5, TGA 6, TIFF 7, PNG 10; 11 for a type nothing writes.
constexpr int kSaveFormatUnsavable = 11;
int SaveFormatForTypeCode(uint16_t fileTypeCode, const std::filesystem::path& path);
// The same for the type the published opening filters give the path.
int GetSaveFormatForPath(const std::filesystem::path& path);

}  // namespace batch
