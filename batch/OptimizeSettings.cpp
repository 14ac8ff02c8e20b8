/*
 * Keeps the conversion settings consistent with the chosen format, loads and stores them in a
 * profile, and holds snapshots for going back. ApplyFormatRules adjusts the choices themselves,
 * and UpdateDerivedSettings then works out bit depth, transparency and dithering from them, so
 * that order matters when the format changes. LoadSettings does not compute the bit depth, so
 * UpdateDerivedSettings has to follow it before the depth is used.
 */
#include "batch/OptimizeSettings.h"

#include <algorithm>

#include "platform/profile/Profile.h"

namespace batch {

void OptimizeSettings::UpdateDerivedSettings() {
    if (formatIndex == kFormatJpeg) {
        bitDepth = 24;
        transparency = 0;
    } else {
        if (formatIndex >= kFormatBmp && formatIndex <= kFormatTga) transparency = 0;
        // The depth is the smallest of 1, 4 and 8 bits that holds the colours: 2 colours give 1
        // bit, 16 give 4 and 17 give 8. A count below 2 also ends in the 8-bit branch.
        if (!indexMode)
            bitDepth = 24;
        else if (colorCount == 2)
            bitDepth = 1;
        else if (colorCount >= 3 && colorCount <= 16)
            bitDepth = 4;
        else
            bitDepth = 8;
    }
    // This comes last because it needs the final depth: at 24 bits there is no palette to dither
    // to.
    if (bitDepth == 24) dithering = 0;
}

void OptimizeSettings::ApplyFormatRules() {
    switch (formatIndex) {
    case kFormatJpeg:
        indexMode = 0;
        dithering = 0;
        transparency = 0;
        break;
    case kFormatGif: indexMode = 1; break;
    case kFormatPng: break;
    default: transparency = 0; break;
    }
}

void OptimizeSettings::ChooseColorCount(int index) {
    colorCountIndex = std::clamp(index, 0, 8);
    // Auto with 40 colours used gives 40, while index 3 gives 1 << 3 = 8. In index mode, for a
    // format other than JPEG, these lead to 8 and 4 bits.
    colorCount = colorCountIndex == 0 ? std::min(colorsUsed, 256) : 1 << colorCountIndex;
    UpdateDerivedSettings();
}

void OptimizeSettings::LoadSettings(const plat::Profile& p) {
    const char* s = kOptimizeSection;
    quality = std::clamp(p.GetInt(s, "lossy", 75), 0, 100);
    colorCountIndex = std::clamp(p.GetInt(s, "num color", 0), 0, 8);
    paletteType = std::clamp(p.GetInt(s, "palette type", kPaletteAdaptive), 0, int(kPaletteLoaded));
    indexMode = p.GetInt(s, "index", 0) ? 1 : 0;
    formatIndex = std::clamp(p.GetInt(s, "format", kFormatPng), 0, kFormatChoices - 1);
    transparency = p.GetInt(s, "trans", 0) ? 1 : 0;
    interlace = p.GetInt(s, "interlace", 0) ? 1 : 0;
    optimized = p.GetInt(s, "optimized", 0) ? 1 : 0;
    addColors = std::clamp(p.GetInt(s, "force", 0), 0, 3);
    dithering = p.GetInt(s, "dithering", 0) ? 1 : 0;
    progressive = p.GetInt(s, "progressive", 0) ? 1 : 0;
    nameMask = p.GetString(s, "mask", "%f (%n)");
    matteColor = p.GetInt(s, "trans color", 0xFFFFFF);
    // The mask drops the top byte of a stored colour; kNoMatte skips it, or it would turn into
    // white.
    if (matteColor != kNoMatte) matteColor &= 0xFFFFFF;
    // The picture's colorsUsed is not consulted here, so Auto starts at 256 until ChooseColorCount
    // narrows it.
    colorCount = colorCountIndex == 0 ? 256 : 1 << colorCountIndex;
}

void OptimizeSettings::SaveSettings(plat::Profile& p) const {
    // The batch object lives until the function returns, so its scope spans all the writes below.
    plat::Profile::Batch batch(p);
    const char* s = kOptimizeSection;
    p.WriteInt(s, "lossy", quality);
    p.WriteInt(s, "num color", colorCountIndex);
    p.WriteInt(s, "palette type", paletteType);
    p.WriteInt(s, "index", indexMode);
    p.WriteInt(s, "format", formatIndex);
    p.WriteInt(s, "trans", transparency);
    p.WriteInt(s, "interlace", interlace);
    p.WriteInt(s, "optimized", optimized);
    p.WriteInt(s, "force", addColors);
    p.WriteInt(s, "dithering", dithering);
    p.WriteInt(s, "progressive", progressive);
    p.WriteInt(s, "trans color", matteColor);
    p.WriteString(s, "mask", nameMask);
}

void OptimizeSettings::TakePictureProperties(const plat::Profile& profile, uint16_t fileTypeCode, bool interlaced,
                                             bool hasMask, int32_t transparentColor) {
    // Loading has to come first, because the picture's own values below replace some of the stored
    // ones.
    LoadSettings(profile);
    paletteType = kPaletteAdaptive;
    interlace = interlaced ? 1 : 0;
    transparency = hasMask ? 1 : 0;
    matteColor = transparentColor;
    // Code 203 is JPEG, as in FileTypeText; for other types the stored progressive flag stays.
    if (fileTypeCode == 203) progressive = interlace;
    // With JPEG as the stored output format, this clears the transparency just taken from the
    // mask.
    UpdateDerivedSettings();
}

std::string ColorsUsedText(int colorsUsed) {
    return colorsUsed >= 256 ? std::string(">=256") : std::to_string(colorsUsed);
}

std::string FileTypeText(uint16_t code) {
    switch (code) {
    case 201: return "BMP";
    case 202: return "GIF";
    case 203: return "JPEG";
    case 205: return "PCX";
    case 207: return "TGA";
    case 208: return "TIFF";
    case 209: return "PNG";
    default: return "UNKNOWN";
    }
}

void OptimizeSnapshotList::Push(const OptimizeSettings& settings, std::string caption) {
    undo_.push_back(Entry{settings, std::move(caption), std::time(nullptr)});
}

bool OptimizeSnapshotList::Undo(OptimizeSettings& current) {
    if (undo_.empty()) return false;
    Entry newest = std::move(undo_.back());
    undo_.pop_back();
    // The redo entry pairs the current settings with the caption of the snapshot being undone. It
    // has to be made before current is overwritten below.
    redo_.push_back(Entry{current, newest.caption, std::time(nullptr)});
    current = std::move(newest.settings);
    return true;
}

void OptimizeSnapshotList::Clear() {
    undo_.clear();
    redo_.clear();
}

}  // namespace batch
