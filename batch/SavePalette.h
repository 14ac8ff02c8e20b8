// The palettes a batch saves indexed pictures with, the matte colour that stands in for the
// transparent parts, palette files (".PAL": headerless red, green, blue triplets) and the
// custom palette block that palette files and optimise scripts fill.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "batch/OptimizeSettings.h"
#include "imaging/Palette.h"

namespace img {
class CDibImage;
}

namespace batch {

constexpr size_t kPaletteBlockSize = 1032;
constexpr int kMaxPalFileColors = 256;

// The custom palette block (a palette record in its 1032-byte form: version, entry count,
// 256 entries of red, green, blue, flags, 4 spare bytes) and the path of the palette file read
// last. The application keeps one and lends it to the dialogs and the batch.
struct CustomPalette {
    bool hasBlock = false;
    std::array<uint8_t, kPaletteBlockSize> block{};
    std::filesystem::path loadedPath;

    // Makes the block exist (zeroed) when it does not yet.
    void EnsureBlock();
    // The block as a palette record (false without a block).
    bool ToLogPalette(img::LogPalette& out) const;
    void FromLogPalette(const img::LogPalette& palette);
};

enum class FileResult { Ok, CannotOpen, ReadError, CannotWrite };
// The user's message of a file failure ("" for Ok).
std::string FileResultText(FileResult r);

// Reads up to 256 complete colours of a palette file into the record: the count becomes the
// colours read, the entries after them are cleared, the version is left alone. An incomplete
// last colour does not count.
FileResult ReadPalFile(const std::filesystem::path& path, img::LogPalette& out);
// Reads a palette file into the custom block and remembers its path.
FileResult LoadPalFileIntoCustom(const std::filesystem::path& path, CustomPalette& custom);
// Writes the record's first `count` entries (the record's count when negative) as triplets.
FileResult WritePalFile(const std::filesystem::path& path, const img::LogPalette& palette, int count = -1);

// Why no palette came out.
enum class PaletteFailure { None, Beep, CannotCreate };
inline constexpr const char* kFailedToCreatePalette = "Failed to create palette";

// The palette a save with these settings uses: Windows, web-safe, adaptive or perceptual from
// the picture, or the custom block, each at most `colorCount` colours (one less for a masked
// picture, whose matte colour then completes the palette).
PaletteFailure BuildSavePalette(const OptimizeSettings& s, img::CDibImage& image, const CustomPalette& custom,
                                img::LogPalette& out);
// The palette "Edit..." shows: as above, except that the adaptive and perceptual kinds (and the
// custom kind without a block) only beep, and the loaded kind reads its file again.
PaletteFailure BuildEditPalette(const OptimizeSettings& s, img::CDibImage* image, const CustomPalette& custom,
                                img::LogPalette& out);

// Adds the matte colour (kNoMatte: white) to a palette of fewer than `target` colours at the
// index of its count, then the colours the picture's half-transparent pixels take over it while
// room is left; a full palette gets it in its last entry. Nothing when the colour is there.
void AddMatteColorToPalette(img::CDibImage* image, int32_t matteColor, int target, img::LogPalette& palette);

// The colour a matte choice stands for.
inline uint32_t MatteOrWhite(int32_t matte) { return matte == kNoMatte ? 0xFFFFFFu : uint32_t(matte) & 0xFFFFFFu; }

}  // namespace batch
