/*
 * Copies, flattens, extracts, shades, replaces and initialises pixel regions one row at a time,
 * with alpha held in a mask plane beside the pixels. A region function first checks sizes and
 * depths, then advances one cursor per region in step and hands the row addresses to a row
 * function. The row functions do not check row lengths, so those checks must come first. A missing
 * separate mask counts as 255 throughout, which lets masked and unmasked calls share the same
 * arithmetic. A result of false means the arguments were refused before anything was written,
 * while true can also mean there was nothing to do.
 */
#include "imaging/RegionOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/BlendModes.h"

namespace img {

namespace {

// The other region covers at least the first one's size.
bool Covers(const PixelRegion& first, const PixelRegion& other) { return other.w >= first.w && other.h >= first.h; }

// A mask region given: it fits its image, has one byte a pixel and covers the first region.
bool MaskRegionUsable(const PixelRegion* mask, const PixelRegion& first) {
    // No mask is acceptable too: MaskRows then yields null rows and MaskAt reads them as 255.
    return !mask || (CheckPixelRegion(*mask) && mask->bytes == 1 && Covers(first, *mask));
}

// Mask rows of a separate mask region: its pixel bytes, or none.
struct MaskRows {
    PixelRowCursor cursor;
    explicit MaskRows(const PixelRegion* mask) {
        if (mask) cursor = FirstPixelRow(*mask);
    }
    const uint8_t* Row() const { return cursor.pixels; }
    void Next() {
        // Without a mask the cursor never gets an address, so it must not be advanced; Row() goes
        // on returning null.
        if (cursor.pixels) cursor.Next();
    }
};

inline int MaskAt(const uint8_t* mask, int i) { return mask ? mask[i] : 255; }

// Affect flags: one per pixel byte, then the alpha's (ActiveFlags).
inline bool ByteAffected(const ActiveFlags& f, int b) { return f[size_t(std::min(b, 2))] != 0; }
// The alpha flag follows the colour flags: index 1 for one-byte pixels, index 3 for three-byte
// ones. The cap keeps four-byte pixels at index 3 as well.
inline bool AlphaAffected(const ActiveFlags& f, int bytes) { return f[size_t(std::min(bytes, 3))] != 0; }

}  // namespace

void CopyRowOpaque(const uint8_t* src, uint8_t* dst, uint8_t* dstMask, int count, int bytes) {
    if (count <= 0) return;  // an empty region's rows have no address
    // The move allows source and destination rows to overlap.
    std::memmove(dst, src, size_t(count) * size_t(bytes));
    if (dstMask) std::memset(dstMask, 255, size_t(count));
}

// Mixes each byte with the matching colour byte in proportion to the mask: 255 keeps the source, 0
// gives the colour. Without a source mask the destination row is not written, so a caller that
// needs the pixels there must copy them itself.
void FlattenRow(const uint8_t* src, uint8_t* dst, const uint8_t* srcMask, const uint8_t* colour, int count, int bytes) {
    if (!srcMask) return;
    for (int i = 0; i < count; ++i) {
        const int m = srcMask[i];
        for (int b = 0; b < bytes; ++b) {
            const size_t at = size_t(i) * size_t(bytes) + size_t(b);
            dst[at] = uint8_t(IntMult(src[at], m) + IntMult(colour[b], 255 - m));
        }
    }
}

// A null channel counts as 255, so the product then depends on the region's own mask alone.
void MultiplyMaskRow(const uint8_t* mask, const uint8_t* channel, uint8_t* dst, int count) {
    for (int i = 0; i < count; ++i) dst[i] = uint8_t(IntMult(mask[i], channel ? channel[i] : 255));
}

// Copies the pixels out and, when cutting, takes the same share away from the source. With alpha
// the share m goes to the destination mask and 255 - m stays in the source mask, while the source
// colours remain. Without alpha the source colours themselves are blended toward the background.
// With alpha set, srcMask must not be null.
void ExtractRow(const ExtractRowArgs& a) {
    const size_t n = size_t(a.bytes);
    for (int i = 0; i < a.count; ++i) {
        uint8_t* s = a.src + size_t(i) * n;
        std::memmove(a.dst + size_t(i) * n, s, n);  // extracting in place copies a pixel onto itself
        const int m = MaskAt(a.mask, i);
        if (a.alpha) {
            // The alpha is read once before either mask is written, so both shares come from the
            // same original value even if the two masks are one plane.
            const int alpha = a.srcMask[i];
            if (a.dstMask) a.dstMask[i] = uint8_t(IntMult(m, alpha));
            if (a.cut) a.srcMask[i] = uint8_t(IntMult(255 - m, alpha));
        } else {
            if (a.dstMask) a.dstMask[i] = uint8_t(m);
            if (a.cut)
                for (size_t b = 0; b < n; ++b) s[b] = uint8_t(IntBlend(a.background[b], s[b], m));
        }
    }
}

void ExtractIndexedRow(const ExtractRowArgs& a, std::span<const uint8_t> colourMap) {
    const size_t step = size_t(a.bytes), out = size_t(a.dstBytes);
    for (int i = 0; i < a.count; ++i) {
        uint8_t* s = a.src + size_t(i) * step;
        // Each map entry takes three bytes, so index 5 starts at 15 and needs a map of at least 18
        // bytes. An index beyond the map, or an empty map, gives black.
        const size_t entry = size_t(s[0]) * 3;
        uint8_t* d = a.dst + size_t(i) * out;
        if (entry + 2 < colourMap.size()) {
            // The three bytes of a map entry are stored in reverse order in the destination. A
            // fourth destination byte, if there is one, is left alone.
            d[0] = colourMap[entry + 2], d[1] = colourMap[entry + 1], d[2] = colourMap[entry];
        } else {
            d[0] = d[1] = d[2] = 0;
        }
        const int m = MaskAt(a.mask, i);
        if (a.alpha) {
            const int alpha = a.srcMask[i];
            if (a.dstMask) a.dstMask[i] = uint8_t(IntMult(m, alpha));
            if (a.cut) a.srcMask[i] = uint8_t(IntMult(255 - m, alpha));
        } else {
            if (a.dstMask) a.dstMask[i] = uint8_t(m);
            // Palette indices cannot be blended, so the cut is all or nothing: a mask of 128 or
            // more puts the background index in place.
            if (a.cut && m >= 128) s[0] = a.background[0];
        }
    }
}

// Moves the first source toward the second by a weight w from mask and opacity. Colours are
// weighted by their alphas and divided by the resulting alpha, so a transparent pixel lends no
// colour to a visible one. Nothing is written when the two sources differ in depth. The mask must
// not be null, whereas a missing alpha counts as 255.
void ReplaceRow(const ReplaceRowArgs& a) {
    if (a.bytes1 != a.bytes2) return;
    const int n = a.bytes1;
    const bool alphaAffected = AlphaAffected(a.affect, n);
    for (int i = 0; i < a.count; ++i) {
        const double a1 = MaskAt(a.alpha1, i), a2 = MaskAt(a.alpha2, i);
        // Dividing by 65536 keeps w below 1: mask and opacity of 255 give 65025 / 65536, about
        // 0.992.
        const double w = double(a.mask[i]) * a.opacity / 65536.0;
        const double alpha = a1 + w * (a2 - a1);
        const uint8_t* s1 = a.src1 + size_t(i) * size_t(n);
        const uint8_t* s2 = a.src2 + size_t(i) * size_t(n);
        uint8_t* d = a.dst + size_t(i) * size_t(n);
        for (int b = 0; b < n; ++b) {
            const bool affected = ByteAffected(a.affect, b);
            if (!affected) {
                d[b] = s1[b];
                continue;
            }
            double v;
            if (alpha > 0) {
                // With a1 = 255, a2 = 0, mask 128 and opacity 255, w is about 0.498 and alpha
                // about 128. The numerator is then about s1 * 128, so the division returns s1 and
                // only the alpha has dropped.
                v = std::min(255.0, std::floor(0.5 + (s1[b] * a1 + w * (s2[b] * a2 - s1[b] * a1)) / alpha));
            } else if (a1 == 0 && a2 == 0) {
                // Both pixels are fully transparent, so there is no alpha to divide by and the
                // plain colours are blended.
                v = std::floor(s1[b] + w * (s2[b] - s1[b]) + 0.5);
            } else if (a1 + w == 0) {
                // The first pixel is transparent and the weight is 0, so the second source has no
                // part in the result.
                v = s1[b];
            } else {  // 1 - w + a2 == 0 can only meet here; the second source is taken
                v = s2[b];
            }
            d[b] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
        // The cast cuts off the fraction, so adding 0.5 rounds to nearest. An unaffected alpha
        // keeps the first source's value, or 255 if that source has no mask.
        if (a.dstAlpha) a.dstAlpha[i] = uint8_t(alphaAffected ? std::min(255.0, alpha + 0.5) : a1);
    }
}

void ShadeRow(const uint8_t* src, uint8_t* dst, const uint8_t* srcMask, uint8_t* dstMask, const uint8_t* colour,
              int blend, int count, int bytes) {
    for (int i = 0; i < count; ++i) {
        for (int b = 0; b < bytes; ++b) {
            const size_t at = size_t(i) * size_t(bytes) + size_t(b);
            // The integer division rounds down: source 200, colour 0 and blend 128 give 25400 /
            // 255 = 99. Blends of 0 and 255 return exactly the source and the colour.
            dst[at] = uint8_t((src[at] * (255 - blend) + blend * colour[b]) / 255);
        }
        if (srcMask && dstMask) dstMask[i] = srcMask[i];
    }
}

bool CopyPixelRegionOpaque(const PixelRegion& source, PixelRegion& destination) {
    if (!CheckPixelRegion(source) || !CheckPixelRegion(destination)) return false;
    if (source.bytes != destination.bytes || !Covers(source, destination)) return false;
    PixelRowCursor s = FirstPixelRow(source), d = FirstPixelRow(destination);
    for (int row = 0; row < source.h; ++row, s.Next(), d.Next())
        CopyRowOpaque(s.pixels, d.pixels, d.mask, source.w, source.bytes);
    return true;
}

bool FlattenPixelRegion(const PixelRegion& source, PixelRegion& destination, std::span<const uint8_t> colour) {
    if (!CheckPixelRegion(source) || !CheckPixelRegion(destination)) return false;
    if (source.bytes != destination.bytes || !Covers(source, destination) || colour.size() < size_t(source.bytes))
        return false;
    // Without a mask there is nothing to flatten. The call succeeds, but the destination keeps its
    // old pixels.
    if (!PixelRegionHasMask(source)) return true;
    PixelRowCursor s = FirstPixelRow(source), d = FirstPixelRow(destination);
    for (int row = 0; row < source.h; ++row, s.Next(), d.Next())
        FlattenRow(s.pixels, d.pixels, s.mask, colour.data(), source.w, source.bytes);
    return true;
}

// The product goes into the destination's pixel bytes, not its mask plane, which is why the
// destination must have one byte a pixel. A source without a mask leaves the destination unchanged
// and still returns true.
bool ExtractMaskRegion(const PixelRegion& source, const PixelRegion* channel, PixelRegion& destination) {
    if (!CheckPixelRegion(source) || !CheckPixelRegion(destination) || !MaskRegionUsable(channel, source)) return false;
    if (destination.bytes != 1 || !Covers(source, destination)) return false;
    if (!PixelRegionHasMask(source)) return true;
    PixelRowCursor s = FirstPixelRow(source), d = FirstPixelRow(destination);
    MaskRows c(channel);
    for (int row = 0; row < source.h; ++row, s.Next(), d.Next(), c.Next())
        MultiplyMaskRow(s.mask, c.Row(), d.pixels, source.w);
    return true;
}

bool ExtractFromPixelRegion(PixelRegion& source, PixelRegion& destination, const PixelRegion* mask,
                            std::span<const uint8_t> colourMap, std::span<const uint8_t> background, int type,
                            bool alpha, bool cut) {
    if (!CheckPixelRegion(source) || !CheckPixelRegion(destination) || !MaskRegionUsable(mask, source)) return false;
    if (!Covers(source, destination)) return false;
    // Other region types are accepted without any work, so true does not prove that pixels were
    // extracted.
    if (type != kRegionChannel && type != kRegionChannelAlt && type != kRegionIndexed) return true;
    const bool indexed = type == kRegionIndexed;
    if (indexed ? destination.bytes < 3 : destination.bytes != source.bytes) return false;
    // ExtractRow and ExtractIndexedRow read the source mask without a null test when alpha is set,
    // so a source without one is refused here.
    if (alpha && !PixelRegionHasMask(source)) return false;
    // The background is read only when cutting without alpha: a single index for indexed pixels,
    // otherwise one value per source byte.
    if (cut && !alpha && background.size() < size_t(indexed ? 1 : source.bytes)) return false;
    PixelRowCursor s = FirstPixelRow(source), d = FirstPixelRow(destination);
    MaskRows m(mask);
    ExtractRowArgs a;
    a.background = background.data();
    a.cut = cut;
    a.count = source.w;
    a.bytes = source.bytes;
    a.dstBytes = destination.bytes;
    a.alpha = alpha;
    for (int row = 0; row < source.h; ++row, s.Next(), d.Next(), m.Next()) {
        a.src = s.pixels, a.dst = d.pixels, a.mask = m.Row(), a.srcMask = s.mask, a.dstMask = d.mask;
        if (indexed)
            ExtractIndexedRow(a, colourMap);
        else
            ExtractRow(a);
    }
    return true;
}

// Scales the colours in place by mask / 255 and leaves the mask as it was. Calling it twice would
// darken the pixels twice. A region without a mask gives false.
bool PremultiplyPixelRegion(PixelRegion& region) {
    if (!CheckPixelRegion(region)) return false;
    if (!PixelRegionHasMask(region)) return false;
    PixelRowCursor c = FirstPixelRow(region);
    const size_t n = size_t(region.bytes);
    for (int row = 0; row < region.h; ++row, c.Next())
        for (int i = 0; i < region.w; ++i) {
            const double factor = c.mask[i] * 0.00392156862745098;
            uint8_t* p = c.pixels + size_t(i) * n;
            // Adding 0.5 before the floor rounds to nearest: 200 under a mask of 128 becomes 100.
            for (size_t b = 0; b < n; ++b) p[b] = uint8_t(std::floor(p[b] * factor + 0.5));
        }
    return true;
}

// Reverses PremultiplyPixelRegion only as far as rounding allows: 200 under a mask of 128 was
// stored as 100 and comes back as 199. The lower the mask, the greater the loss.
bool UnpremultiplyPixelRegion(PixelRegion& region) {
    if (!CheckPixelRegion(region)) return false;
    if (!PixelRegionHasMask(region)) return false;
    PixelRowCursor c = FirstPixelRow(region);
    const size_t n = size_t(region.bytes);
    for (int row = 0; row < region.h; ++row, c.Next())
        for (int i = 0; i < region.w; ++i) {
            const int m = c.mask[i];
            // A mask of 0 would divide by zero, and 255 would change nothing.
            if (m == 0 || m == 255) continue;
            const double factor = 255.0 / m;
            uint8_t* p = c.pixels + size_t(i) * n;
            // A byte larger than its mask would exceed the range, so it is capped: 200 under a
            // mask of 100 gives 510, stored as 255.
            for (size_t b = 0; b < n; ++b) p[b] = uint8_t(std::min(255.0, std::floor(p[b] * factor + 0.5)));
        }
    return true;
}

bool ShadePixelRegion(const PixelRegion& source, PixelRegion& destination, std::span<const uint8_t> colour, int blend) {
    if (!CheckPixelRegion(source) || !CheckPixelRegion(destination)) return false;
    // An out-of-range blend is refused rather than clamped, because ShadeRow's result would no
    // longer fit a byte.
    if (source.bytes != destination.bytes || !Covers(source, destination) || colour.size() < size_t(source.bytes) ||
        blend < 0 || blend > 255)
        return false;
    PixelRowCursor s = FirstPixelRow(source), d = FirstPixelRow(destination);
    for (int row = 0; row < source.h; ++row, s.Next(), d.Next())
        ShadeRow(s.pixels, d.pixels, s.mask, d.mask, colour.data(), blend, source.w, source.bytes);
    return true;
}

bool ReplacePixelRegions(const PixelRegion& source1, const PixelRegion& source2, PixelRegion& destination,
                         const PixelRegion& mask, int opacity, const ActiveFlags& affect) {
    if (!CheckPixelRegion(source1) || !CheckPixelRegion(source2) || !CheckPixelRegion(destination) ||
        !MaskRegionUsable(&mask, source1))
        return false;
    // The depth of the second source is not tested here. ReplaceRow compares it with the first and
    // leaves the row unwritten when they differ.
    if (!Covers(source1, source2) || !Covers(source1, destination) || destination.bytes != source1.bytes) return false;
    PixelRowCursor s1 = FirstPixelRow(source1), s2 = FirstPixelRow(source2), d = FirstPixelRow(destination);
    MaskRows m(&mask);
    ReplaceRowArgs a;
    a.count = source1.w;
    a.opacity = std::clamp(opacity, 0, 255);
    a.affect = affect;
    a.bytes1 = source1.bytes;
    a.bytes2 = source2.bytes;
    for (int row = 0; row < source1.h; ++row, s1.Next(), s2.Next(), d.Next(), m.Next()) {
        a.src1 = s1.pixels, a.src2 = s2.pixels, a.dst = d.pixels, a.mask = m.Row();
        a.alpha1 = s1.mask, a.alpha2 = s2.mask, a.dstAlpha = d.mask;
        ReplaceRow(a);
    }
    return true;
}

namespace {

// Everything one row needs to start a destination that has nothing beneath it. The addresses and
// opacity change per row, and the dissolve path swaps in its own source row and alpha.
struct InitialRow {
    const uint8_t* src;
    const uint8_t* srcAlpha;  // null when the source has none
    uint8_t* dst;
    uint8_t* dstMask;
    const uint8_t* mask;  // mask region row, null: 255
    int count;
    int srcBytes, dstBytes;
    int opacity;
    const ActiveFlags* affect;
    std::span<const uint8_t> colourMap;
};

void IndexedPixel(const InitialRow& r, int i) {
    const size_t entry = size_t(r.src[size_t(i) * size_t(r.srcBytes)]) * 3;
    uint8_t* d = r.dst + size_t(i) * size_t(r.dstBytes);
    if (entry + 2 < r.colourMap.size())
        d[0] = r.colourMap[entry + 2], d[1] = r.colourMap[entry + 1], d[2] = r.colourMap[entry];
    else
        d[0] = d[1] = d[2] = 0;
}

// Copies the affected colour bytes and zeroes the others, then builds the mask from opacity,
// source alpha and mask region. It uses the source depth for both rows, so the depths must be
// equal. Without a source alpha the destination mask is not written.
void InitialIntensityAlpha(const InitialRow& r) {
    const ActiveFlags& f = *r.affect;
    const int n = r.srcBytes;
    for (int i = 0; i < r.count; ++i) {
        for (int b = 0; b < n; ++b)
            r.dst[size_t(i) * size_t(n) + size_t(b)] = ByteAffected(f, b) ? r.src[size_t(i) * size_t(n) + b] : 0;
        if (!r.dstMask || !r.srcAlpha) continue;
        if (!AlphaAffected(f, n))
            r.dstMask[i] = 0;
        else if (r.mask)
            r.dstMask[i] = uint8_t(IntMult3(r.opacity, r.srcAlpha[i], r.mask[i]));
        else
            r.dstMask[i] = uint8_t(IntMult(r.opacity, r.srcAlpha[i]));
    }
}

// Fills one destination row according to the source type. The channel and plain indexed types
// produce opaque pixels and use neither the opacity nor the mask region.
void ApplyInitialRow(const InitialRow& r, int type) {
    const ActiveFlags& f = *r.affect;
    switch (type) {
    case kRegionChannel:
    case kRegionChannelAlt:
        for (int i = 0; i < r.count; ++i) {
            // The single source byte is repeated over all bytes of the destination pixel, which
            // turns a channel value into grey.
            std::memset(r.dst + size_t(i) * size_t(r.dstBytes), r.src[size_t(i) * size_t(r.srcBytes)],
                        size_t(r.dstBytes));
            if (r.dstMask) r.dstMask[i] = 255;
        }
        break;
    case kRegionIndexed:
        for (int i = 0; i < r.count; ++i) {
            IndexedPixel(r, i);
            if (r.dstMask) r.dstMask[i] = 255;
        }
        break;
    case kRegionIndexedAlpha:
        for (int i = 0; i < r.count; ++i) {
            IndexedPixel(r, i);
            if (r.dstMask && r.srcAlpha)
                r.dstMask[i] = IntMult3(r.opacity, r.srcAlpha[i], MaskAt(r.mask, i)) >= 128 ? 255 : 0;
        }
        break;
    case kRegionIntensity:
        for (int i = 0; i < r.count; ++i) {
            const int n = r.srcBytes;
            for (int b = 0; b < n; ++b)
                r.dst[size_t(i) * size_t(n) + size_t(b)] =
                    ByteAffected(f, b) ? r.src[size_t(i) * size_t(n) + size_t(b)] : 0;
            if (r.dstMask) r.dstMask[i] = AlphaAffected(f, n) ? uint8_t(IntMult(r.opacity, MaskAt(r.mask, i))) : 0;
        }
        break;
    case kRegionIntensityAlpha: InitialIntensityAlpha(r); break;
    default: break;
    }
}

}  // namespace

bool InitialPixelRegion(const PixelRegion& source, PixelRegion& destination, const PixelRegion* mask, int opacity,
                        int mode, const ActiveFlags& affect, int type, std::span<const uint8_t> colourMap) {
    if (!CheckPixelRegion(source) || !CheckPixelRegion(destination) || !MaskRegionUsable(mask, source)) return false;
    // These range tests rely on the numeric order of the region types, with the channel types
    // first and the intensity type with alpha last.
    if (!Covers(source, destination) || type < kRegionChannel || type > kRegionIntensityAlpha) return false;
    const bool intensity = type == kRegionIntensity || type == kRegionIntensityAlpha;
    if (type <= kRegionChannelAlt && source.bytes != 1) return false;
    if ((type == kRegionIndexed || type == kRegionIndexedAlpha) && destination.bytes < 3) return false;
    // The intensity rows step through source and destination with one pixel size, so unequal
    // depths would misplace the pixels.
    if (intensity && source.bytes != destination.bytes) return false;
    opacity = std::clamp(opacity, 0, 255);
    // Dissolve applies only to the intensity types; the others ignore the mode.
    const bool dissolve = intensity && mode == kModeDissolve;
    // The dissolve path scatters each row into a row of its own with its own alpha first.
    std::vector<uint8_t> scattered, scatteredAlpha;
    // The buffers hold one row and are reused for each, so their contents last only until the next
    // DissolveRow call.
    if (dissolve) {
        scattered.resize(size_t(source.w) * size_t(source.bytes));
        scatteredAlpha.resize(size_t(source.w));
    }
    PixelRowCursor s = FirstPixelRow(source), d = FirstPixelRow(destination);
    MaskRows m(mask);
    for (int row = 0; row < source.h; ++row, s.Next(), d.Next(), m.Next()) {
        InitialRow r{s.pixels,          s.mask,  d.pixels, d.mask,   m.Row(), source.w, source.bytes,
                     destination.bytes, opacity, &affect,  colourMap};
        if (dissolve) {
            // The scattered row carries the opacity in its alpha: it composites at full opacity.
            DissolveRow(s.pixels, scattered.data(), s.mask, scatteredAlpha.data(), source.x, source.y + row, opacity,
                        source.w, source.bytes, s.mask != nullptr);
            r.src = scattered.data();
            r.srcAlpha = scatteredAlpha.data();
            r.opacity = 255;
            // Used for both intensity types here, since scattering supplies an alpha row even when
            // the source has no mask. The mask region is still applied at this point.
            InitialIntensityAlpha(r);
            continue;
        }
        ApplyInitialRow(r, type);
    }
    return true;
}

}  // namespace img
