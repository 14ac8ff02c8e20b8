// One save of a picture with the Change Format and Optimize settings: the save format and the
// save options come from the settings for that save alone (nothing program-wide changes), and
// an indexed save gets the palette of the settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "batch/OptimizeSettings.h"
#include "batch/SavePalette.h"
#include "imaging/SaveRequest.h"

namespace img {
class CDibImage;
}

namespace batch {

struct OptimizeSaveOptions {
    int formatCode = img::kSavePng;
    img::SharedSaveOptions shared;
    int32_t optimizedCoding = 0;  // JPEG optimised Huffman tables
};

// The save format of the format choice (a choice past the list keeps the target's own type,
// PNG when nothing writes that type) and the options for it.
OptimizeSaveOptions ApplyOptimizeSaveSettings(const OptimizeSettings& s, const std::filesystem::path& target);

// Saves the picture: the options above, then for an indexed depth the save palette (built into
// `palette`, which must live as long as the save). Empty on success, else why it failed.
std::string SaveWithOptimizeSettings(img::CDibImage& image, const std::filesystem::path& target,
                                     const OptimizeSettings& s, const CustomPalette& custom, img::LogPalette& palette);

}  // namespace batch
