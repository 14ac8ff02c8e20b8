/*
 * Copies the options and shared state into a plain settings value, so that later changes to either
 * don't reach images already holding it.
 */
#include "common/GeneralOptions.h"
#include "imaging/ImageOwner.h"

namespace img {

ImagingSettings MakeImagingSettings(const orv::GeneralOptions& options, const orv::AppSharedState& state) {
    ImagingSettings s;
    s.undoLevel = options.undoLevel;
    s.displayPaletteType = options.paletteType;
    s.paletteDevice = state.paletteDevice != 0;
    // A depth of 0 or less counts as unset and leaves the default of 24.
    if (state.saveBitDepth > 0) s.saveBitDepth = state.saveBitDepth;
    s.raw.whiteBalance = options.raw.whiteBalance;
    s.raw.cameraMatrix = options.raw.cameraMatrix;
    s.raw.quality = options.raw.quality;
    s.raw.highlight = options.raw.highlight;
    return s;
}

}  // namespace img
