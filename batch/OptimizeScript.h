// Optimise scripts (".opt"): a whole Change Format and Optimize setting with the custom palette
// block, the loaded palette path and the name mask. All integers 32-bit little-endian:
//   P, the palette block (P bytes: 0 or 1032), N, the palette path (N bytes), M, the name mask
//   (M bytes), then addColors, quality, colorCountIndex, paletteType, dithering, indexMode,
//   formatIndex, transparency, interlace, optimized, matteColor, progressive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch/OptimizeSettings.h"
#include "batch/SavePalette.h"

namespace batch {

// Longest palette path and name mask a script may hold.
constexpr uint32_t kMaxScriptText = 4096;

struct OptimizeScript {
    std::optional<std::array<uint8_t, kPaletteBlockSize>> paletteBlock;
    std::string palettePath;
    std::string nameMask;
    int32_t addColors = 0, quality = 0, colorCountIndex = 0, paletteType = 0, dithering = 0, indexMode = 0,
            formatIndex = 0, transparency = 0, interlace = 0, optimized = 0, matteColor = 0, progressive = 0;

    // The script of the current settings, block and path.
    static OptimizeScript From(const OptimizeSettings& s, const CustomPalette& custom);
    // Applies it: the block when it has one, the path and mask when not empty, then the twelve
    // settings (choices kept in their ranges) and the derived settings.
    void ApplyTo(OptimizeSettings& s, CustomPalette& custom) const;
};

std::vector<uint8_t> SerializeOptimizeScript(const OptimizeScript& script);
// Nothing for a script whose lengths do not fit (a block length other than 0 or 1032, a text
// longer than the rest of the file or kMaxScriptText) or that ends early.
std::optional<OptimizeScript> ParseOptimizeScript(std::span<const uint8_t> bytes);

// The files: reading applies nothing unless the whole script was read.
FileResult SaveOptimizeScriptFile(const std::filesystem::path& path, const OptimizeSettings& s,
                                  const CustomPalette& custom);
FileResult LoadOptimizeScriptFile(const std::filesystem::path& path, OptimizeSettings& s, CustomPalette& custom);

}  // namespace batch
