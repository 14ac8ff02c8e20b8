// Compositing of pixel regions: a source region (source 2) merged over a destination rectangle
// (source 1, written back as the destination) under a layer mode, an opacity, an optional mask
// region and per-component active flags. The live preview, the document's corrections and the
// layer merge of layered picture files go through CombineRegions.
//
// A pixel's alpha is its byte in its region's mask plane, never a byte inside the pixel. Which of
// the two sources carries alpha is said by the combination code; a source the code gives alpha
// whose region has no mask plane reads as opaque (255).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace img {

struct PixelRegion;

// Combination codes: what the two pixel formats are.
enum CombineCode : int {
    kCombineRefused = -1,
    kCombineIndexed = 0,             // indexed onto indexed
    kCombineIndexedAlpha = 1,        // indexed with alpha onto indexed
    kCombineIndexedAlphaBoth = 2,    // both indexed with alpha
    kCombineIntensity = 6,           // grey or colour, neither with alpha
    kCombineIntensityAlpha = 7,      // source with alpha onto a destination without
    kCombineIntensityOntoAlpha = 8,  // source without alpha onto a destination with alpha
    kCombineIntensityAlphaBoth = 9,  // both with alpha
    kCombineReplace = 22,            // what Replace mode turns 6-9 into
    kCombineNone = 28,               // the row stays unchanged
};

// Destination types of ValidCombination.
enum LayerPixelType : int {
    kLayerColor = 0,
    kLayerColorAlpha = 1,
    kLayerGray = 2,
    kLayerGrayAlpha = 3,
    kLayerIndexed = 4,
    kLayerIndexedAlpha = 5,
};

// The code for merging a source of `sourceBytes` bytes a pixel (its alpha counted as a byte,
// 0..4) onto a destination of the given type; kCombineRefused when the pair cannot be merged.
int ValidCombination(int destinationType, int sourceBytes);

// Layer modes that reach the compositor. Any other id composites as Normal.
enum LayerModeId : int {
    kModeNormal = 0,
    kModeDissolve = 1,
    kModeMultiply = 3,
    kModeScreen = 4,
    kModeOverlay = 5,
    kModeDifference = 6,
    kModeDarken = 9,
    kModeLighten = 10,
    kModeHue = 11,
    kModeSaturation = 12,
    kModeColor = 13,
    kModeValue = 14,
    kModeReplace = 17,
};

struct LayerModeInfo {
    int id;
    const char* name;
    bool affectsAlpha;
};
std::span<const LayerModeInfo> LayerModeTable();
// The table row of a mode id; null for ids outside the table.
const LayerModeInfo* FindLayerMode(int id);

// One flag per pixel byte in memory order, then one for the alpha (24-bit: blue, green, red,
// alpha; 8-bit: the byte, alpha). A component whose flag is 0 keeps source 1's value.
using ActiveFlags = std::array<int, 4>;
constexpr ActiveFlags kAllActive = {1, 1, 1, 1};

// Merges source 2 over source 1 into the destination, row by row. Source 1 governs the size;
// source 2, the destination and the mask region (an 8-bit region whose pixel bytes are the mask
// values: a selection or a layer mask) must be at least as large. Pixels are 1 or 3 bytes; the
// destination has source 1's depth and source 2 the same (Replace also takes a different one and
// merges the bytes both have). Opacity is taken within 0..255.
// False, with nothing written, for a code outside 0-2 and 6-9, a region that does not fit its
// image, or sizes and depths that do not match.
bool CombineRegions(const PixelRegion& source1, const PixelRegion& source2, PixelRegion& destination,
                    const PixelRegion* maskRegion, int opacity, int mode, const ActiveFlags& active, int code);

namespace detail {
// CombineRegions with the four-mask-bytes-at-a-time path of code 9 switched on or off (the two
// give the same pixels; tests compare them).
bool CombineRegions(const PixelRegion& source1, const PixelRegion& source2, PixelRegion& destination,
                    const PixelRegion* maskRegion, int opacity, int mode, const ActiveFlags& active, int code,
                    bool maskWordPath);
}  // namespace detail

}  // namespace img
