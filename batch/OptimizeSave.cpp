/*
 * Turns one set of optimize settings into the options of a single save and then runs that save.
 * The options are built first, because the bit depth they carry decides whether a palette has to
 * be built before the image is written. A palette failure returns its message before any write is
 * attempted.
 */
#include "batch/OptimizeSave.h"

#include "batch/ResizeSettings.h"
#include "imaging/DibImage.h"
#include "imaging/DibPalette.h"

namespace batch {

OptimizeSaveOptions ApplyOptimizeSaveSettings(const OptimizeSettings& s, const std::filesystem::path& target) {
    OptimizeSaveOptions o;
    switch (s.formatIndex) {
    case kFormatJpeg:
        o.shared.interlaced = s.progressive;
        o.optimizedCoding = s.optimized;
        o.shared.jpegQuality = s.quality;
        break;
    case kFormatPng:
    case kFormatGif:
        o.shared.interlaced = s.interlace;
        o.shared.keepAlpha = s.transparency;
        o.shared.backgroundColor = s.matteColor;
        break;
    default: break;
    }
    o.shared.saveBitDepth = s.bitDepth;
    static constexpr int kCodes[kFormatChoices] = {img::kSaveJpeg, img::kSavePng, img::kSaveGif, img::kSaveBmp,
                                                   img::kSaveTiff, img::kSavePcx, img::kSaveTga};
    // The range check also guards the table lookup. The entries stand in the order of the
    // OptimizeFormat values, so a new format needs its code at the matching position.
    if (s.formatIndex >= 0 && s.formatIndex < kFormatChoices) {
        o.formatCode = kCodes[s.formatIndex];
    } else {
        const int code = GetSaveFormatForPath(target);
        o.formatCode = code == kSaveFormatUnsavable ? img::kSavePng : code;
    }
    return o;
}

std::string SaveWithOptimizeSettings(img::CDibImage& image, const std::filesystem::path& target,
                                     const OptimizeSettings& s, const CustomPalette& custom, img::LogPalette& palette) {
    OptimizeSaveOptions o = ApplyOptimizeSaveSettings(s, target);
    // Depths of 1, 4 and 8 bits store palette indexes and need the palette; a depth of 24 skips
    // this step.
    if (o.shared.saveBitDepth <= 8) {
        if (BuildSavePalette(s, image, custom, palette) != PaletteFailure::None) return kFailedToCreatePalette;
        o.shared.palette = &palette;
    }
    if (!image.SaveWithOptions(target, o.formatCode, s.dithering, img::kPaletteGiven, 1, s.addColors, o.shared))
        return "Failed to save " + target.string();
    return {};
}

}  // namespace batch
