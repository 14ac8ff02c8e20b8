// Whole-region compositing operations of the editor engine: opaque copies, flattening against a
// colour, mask extraction, cutting out a selection, premultiplication, shading, replacing one
// region by another under a mask, and a layer's first composite. Each walks the rows of its
// regions (PixelRowCursor) and applies a row rule to each row.
//
// Every operation checks its regions first (CheckPixelRegion): a region outside its image, a
// destination or mask region smaller than the first source, or a depth the rule cannot take is
// refused (false, nothing written). The number of rows walked is the first region's height. A
// mask region is an 8-bit region whose pixel bytes are the mask values; an absent one reads 255.
// Colour maps are red-green-blue triples; pixels are in DIB order (blue, green, red).
#pragma once

#include <cstdint>
#include <span>

#include "imaging/Compositor.h"
#include "imaging/PixelRegion.h"

namespace img {

// Row rules. m is a mask byte, 255 where there is no mask row.
// Copies the pixel bytes; every destination mask byte becomes 255.
void CopyRowOpaque(const uint8_t* src, uint8_t* dst, uint8_t* dstMask, int count, int bytes);
// Each byte = IntMult(source, m) + IntMult(colour, 255 - m), m the source mask; nothing without it.
void FlattenRow(const uint8_t* src, uint8_t* dst, const uint8_t* srcMask, const uint8_t* colour, int count, int bytes);
// Destination = IntMult(mask, channel), or IntMult(mask, 255) without a channel row.
void MultiplyMaskRow(const uint8_t* mask, const uint8_t* channel, uint8_t* dst, int count);
// Copies the source pixels. With alpha: destination mask = IntMult(m, source alpha) and the cut
// makes the source alpha IntMult(255 - m, source alpha). Without: destination mask = m and the
// cut moves every source byte towards the background byte by m.
struct ExtractRowArgs {
    uint8_t* src = nullptr;
    uint8_t* dst = nullptr;
    const uint8_t* mask = nullptr;  // null: 255
    uint8_t* srcMask = nullptr;     // the source alpha (needed with `alpha`)
    uint8_t* dstMask = nullptr;     // null: not written
    const uint8_t* background = nullptr;
    bool cut = false;
    int count = 0;
    int bytes = 0;     // of the source (and of the destination for ExtractRow)
    int dstBytes = 0;  // of the destination for ExtractIndexedRow (3 or more)
    bool alpha = false;
};
void ExtractRow(const ExtractRowArgs& a);
// The colour-map entries of the source indices (the first byte of each source pixel); masks as
// in ExtractRow. Without alpha the cut sets the index to the background index (background[0])
// where m is 128 or more.
void ExtractIndexedRow(const ExtractRowArgs& a, std::span<const uint8_t> colourMap);
// Per pixel, with a1 and a2 the sources' mask bytes and w = m x opacity / 65536: the new alpha
// a = a1 + w (a2 - a1), and every affected byte the alpha-weighted mix (see the source). Does
// nothing when the sources' byte counts differ.
struct ReplaceRowArgs {
    const uint8_t* src1 = nullptr;
    const uint8_t* src2 = nullptr;
    uint8_t* dst = nullptr;
    const uint8_t* mask = nullptr;
    const uint8_t* alpha1 = nullptr;  // null: 255
    const uint8_t* alpha2 = nullptr;  // null: 255
    uint8_t* dstAlpha = nullptr;      // null: not written
    int count = 0;
    int opacity = 255;
    ActiveFlags affect = kAllActive;
    int bytes1 = 0, bytes2 = 0;
};
void ReplaceRow(const ReplaceRowArgs& a);
// Destination byte = (source x (255 - blend) + blend x colour) / 255 in integers; the source mask
// byte is copied when both rows have one.
void ShadeRow(const uint8_t* src, uint8_t* dst, const uint8_t* srcMask, uint8_t* dstMask, const uint8_t* colour,
              int blend, int count, int bytes);

// Region operations.
bool CopyPixelRegionOpaque(const PixelRegion& source, PixelRegion& destination);
// Does nothing (true) when the source has no mask. `colour` holds the region's bytes a pixel.
bool FlattenPixelRegion(const PixelRegion& source, PixelRegion& destination, std::span<const uint8_t> colour);
// The source's mask (times the channel region's bytes, when given) into an 8-bit destination.
// Does nothing (true) when the source has no mask.
bool ExtractMaskRegion(const PixelRegion& source, const PixelRegion* channel, PixelRegion& destination);
// Layer types of ExtractFromPixelRegion and InitialPixelRegion.
enum RegionLayerType : int {
    kRegionChannel = 0,
    kRegionChannelAlt = 1,
    kRegionIndexed = 2,
    kRegionIndexedAlpha = 3,
    kRegionIntensity = 4,
    kRegionIntensityAlpha = 5,
};
// Types 0 and 1 through ExtractRow, type 2 through ExtractIndexedRow (a 3-byte or wider
// destination); other types change nothing. `alpha` needs a source with a mask; the cut writes
// into the source.
bool ExtractFromPixelRegion(PixelRegion& source, PixelRegion& destination, const PixelRegion* mask,
                            std::span<const uint8_t> colourMap, std::span<const uint8_t> background, int type,
                            bool alpha, bool cut);
// Every byte v of a pixel with mask m becomes floor(v x m / 255 + 0.5); the reverse divides by
// m / 255 (capped at 255) where m is neither 0 nor 255. The region needs a mask.
bool PremultiplyPixelRegion(PixelRegion& region);
bool UnpremultiplyPixelRegion(PixelRegion& region);
bool ShadePixelRegion(const PixelRegion& source, PixelRegion& destination, std::span<const uint8_t> colour, int blend);
// The mask region must be given; sources of different depths leave the destination as it is.
bool ReplacePixelRegions(const PixelRegion& source1, const PixelRegion& source2, PixelRegion& destination,
                         const PixelRegion& mask, int opacity, const ActiveFlags& affect);
// A layer's first composite from the source by the layer type (see RegionLayerType); mode 1
// (dissolve) first scatters the pixels of types 4 and 5 by the opacity.
bool InitialPixelRegion(const PixelRegion& source, PixelRegion& destination, const PixelRegion* mask, int opacity,
                        int mode, const ActiveFlags& affect, int type, std::span<const uint8_t> colourMap);

}  // namespace img
