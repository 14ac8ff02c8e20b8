// The compositor works in two steps per row. The mode step turns source 2's row into the
// blended row (and blended alpha) of the layer mode and settles the combination code the row is
// merged with; the combination step then weighs the blended row against source 1 per pixel, with
// the opacity, the mask byte and the alphas. All weights are integer products of 0..255 values,
// except the ratio of a pixel's own alpha to the new alpha ("alphify"), which is taken in single
// precision and nudged by 0.0001 before truncation.
//
// Row buffers are sized to the row on every call, so rows of any width are safe, and nothing is
// kept between calls: compositing on several threads at once needs no lock.
#include "imaging/Compositor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/BlendModes.h"
#include "imaging/PixelRegion.h"

namespace img {

namespace {

constexpr LayerModeInfo kLayerModes[] = {
    {kModeNormal, "Normal", true},
    {kModeDissolve, "Dissolve", true},
    {kModeMultiply, "Multiply (Burn)", false},
    {kModeScreen, "Screen", false},
    {kModeOverlay, "Overlay", false},
    {kModeDifference, "Difference", false},
    {kModeDarken, "Darken Only", false},
    {kModeLighten, "Lighten Only", false},
    {kModeHue, "Hue", false},
    {kModeSaturation, "Saturation", false},
    {kModeColor, "Color", false},
    {kModeValue, "Value", false},
    {kModeReplace, "Replace", true},
};

// Rows: destination type; columns: the source's bytes a pixel with its alpha counted, 0..4.
constexpr int kValidCombinations[6][5] = {
    {-1, -1, -1, 6, 7},   // colour
    {-1, -1, -1, 8, 9},   // colour with alpha
    {-1, 6, 7, -1, -1},   // grey
    {-1, 8, 9, -1, -1},   // grey with alpha
    {-1, 0, 1, -1, -1},   // indexed
    {-1, -1, 2, -1, -1},  // indexed with alpha
};

// What one call merges with; fixed for all rows.
struct Job {
    int width = 0;
    int n1 = 0, n2 = 0;  // bytes a pixel of source 1 (and the destination) and of source 2
    bool has1 = false, has2 = false;
    int opacity = 255;
    int mode = kModeNormal;
    bool affectsAlpha = true;
    ActiveFlags active{};
    bool maskWordPath = true;
};

// The pointers of one row. Alpha rows are never null: a region without a mask plane reads a row
// of 255. `mask` is the mask region's row, null without one; `destAlpha` null when the
// destination has no mask rows.
struct Row {
    const uint8_t* s1;
    const uint8_t* s2;
    uint8_t* d;
    const uint8_t* a1;
    const uint8_t* a2;
    uint8_t* destAlpha;
    const uint8_t* mask;
};

// Blended source 2 of a row, after the mode step.
struct Blended {
    const uint8_t* pixels;
    const uint8_t* alpha;
    int code;
};

void CopySource1(const Row& row, int i, int n) {
    if (row.d != row.s1) std::memmove(row.d + size_t(i) * size_t(n), row.s1 + size_t(i) * size_t(n), size_t(n));
}

// Codes 0, 1, 2: indices are taken whole or not at all.
void CombineIndexed(const Job& job, const Row& row, const Blended& b) {
    const int o = job.opacity;
    for (int i = 0; i < job.width; ++i) {
        bool take;
        if (b.code == kCombineIndexed)
            take = (row.mask ? IntMult(o, row.mask[i]) : o) >= 128;
        else
            take = (row.mask ? IntMult3(o, b.alpha[i], row.mask[i]) : IntMult(o, b.alpha[i])) >= 128;
        row.d[i] = (take && job.active[0]) ? b.pixels[i] : row.s1[i];
        if (b.code == kCombineIndexedAlphaBoth && row.destAlpha)
            row.destAlpha[i] = (take && job.active[0] && job.active[1]) ? 255 : row.a1[i];
    }
}

// Codes 6 and 7: source 2 weighed by k over source 1; the destination's alpha is left alone.
void CombineOpaque(const Job& job, const Row& row, const Blended& b) {
    const int o = job.opacity, n = job.n1;
    for (int i = 0; i < job.width; ++i) {
        int k;
        if (b.code == kCombineIntensity)
            k = row.mask ? IntMult(o, row.mask[i]) : o;
        else
            k = row.mask ? IntMult3(o, b.alpha[i], row.mask[i]) : IntMult(o, b.alpha[i]);
        const uint8_t* s1 = row.s1 + size_t(i) * size_t(n);
        const uint8_t* s2 = b.pixels + size_t(i) * size_t(n);
        uint8_t* d = row.d + size_t(i) * size_t(n);
        for (int c = 0; c < n; ++c) d[c] = uint8_t(job.active[size_t(c)] ? IntBlend(s2[c], s1[c], k) : s1[c]);
    }
}

// Codes 8 and 9, pixel i: the new alpha covers source 1 with k more; the colour takes source 2
// in the share k / new alpha.
inline void CombineAlphaPixel(const Job& job, const Row& row, const Blended& b, int i, int k) {
    const int n = job.n1;
    const int a1 = row.a1[i];
    const int na = a1 + IntMult(255 - a1, k);
    const uint8_t* s1 = row.s1 + size_t(i) * size_t(n);
    const uint8_t* s2 = b.pixels + size_t(i) * size_t(n);
    uint8_t* d = row.d + size_t(i) * size_t(n);
    if (k != 0 && na != 0) {
        if (k == na) {
            for (int c = 0; c < n; ++c) d[c] = job.active[size_t(c)] ? s2[c] : s1[c];
        } else {
            const float ratio = float(k) / float(na);
            const float rest = 1.0f - ratio;
            for (int c = 0; c < n; ++c)
                d[c] = job.active[size_t(c)] ? uint8_t(float(s2[c]) * ratio + float(s1[c]) * rest + 0.0001f) : s1[c];
        }
    } else {
        CopySource1(row, i, n);
    }
    if (row.destAlpha) row.destAlpha[i] = uint8_t(((!job.affectsAlpha && a1 != 0) || !job.active[size_t(n)]) ? a1 : na);
}

void CombineWithAlpha(const Job& job, const Row& row, const Blended& b) {
    const int o = job.opacity;
    int i = 0;
    if (b.code == kCombineIntensityAlphaBoth && row.mask && o == 255 && job.maskWordPath) {
        // Unselected stretches are common in a selection: four mask bytes of 0 at once keep four
        // pixels of source 1 and their alpha, as the per-pixel rule does for k = 0.
        const int n = job.n1;
        while (i < job.width) {
            if (reinterpret_cast<uintptr_t>(row.mask + i) % 4 == 0 && i + 4 <= job.width) {
                uint32_t word;
                std::memcpy(&word, row.mask + i, 4);
                if (word == 0) {
                    if (row.d != row.s1)
                        std::memmove(row.d + size_t(i) * size_t(n), row.s1 + size_t(i) * size_t(n), size_t(4 * n));
                    if (row.destAlpha && row.destAlpha != row.a1) std::memmove(row.destAlpha + i, row.a1 + i, 4);
                    i += 4;
                    continue;
                }
                for (int end = i + 4; i < end; ++i) CombineAlphaPixel(job, row, b, i, IntMult(b.alpha[i], row.mask[i]));
                continue;
            }
            CombineAlphaPixel(job, row, b, i, IntMult(b.alpha[i], row.mask[i]));
            ++i;
        }
        return;
    }
    for (; i < job.width; ++i) {
        int k;
        if (b.code == kCombineIntensityOntoAlpha)
            k = row.mask ? (o == 255 ? row.mask[i] : IntMult(o, row.mask[i])) : o;
        else if (row.mask)
            k = o == 255 ? IntMult(b.alpha[i], row.mask[i]) : IntMult3(o, b.alpha[i], row.mask[i]);
        else
            k = o == 255 ? b.alpha[i] : IntMult(o, b.alpha[i]);
        CombineAlphaPixel(job, row, b, i, k);
    }
}

// Code 22: source 2 replaces source 1 where the mask allows, alpha included.
void CombineReplace(const Job& job, const Row& row, const Blended& b) {
    const int n = std::min(job.n1, job.n2);
    for (int i = 0; i < job.width; ++i) {
        const int k = row.mask ? IntMult(job.opacity, row.mask[i]) : 255;
        const uint8_t* s1 = row.s1 + size_t(i) * size_t(job.n1);
        const uint8_t* s2 = b.pixels + size_t(i) * size_t(job.n2);
        uint8_t* d = row.d + size_t(i) * size_t(job.n1);
        for (int c = 0; c < job.n1; ++c)
            d[c] = uint8_t(c < n && job.active[size_t(c)] ? IntBlend(s2[c], s1[c], k) : s1[c]);
        if (row.destAlpha) {
            const int a1 = row.a1[i];
            int alpha = a1;
            if (!(job.has1 && !job.has2) && job.active[size_t(n)]) alpha = IntBlend(b.alpha[i], a1, k);
            row.destAlpha[i] = uint8_t(alpha);
        }
    }
}

// The mode step of intensity pixels (codes 6-9): the blended row in `buffer` (or source 2's own
// row), its alpha in `alphaBuffer` (or source 2's), and the code to merge with.
Blended LayerModeStep(const Job& job, const Row& row, int x, int y, std::vector<uint8_t>& buffer,
                      std::vector<uint8_t>& alphaBuffer) {
    Blended b{row.s2, row.a2, job.has1 ? (job.has2 ? 9 : 8) : (job.has2 ? 7 : 6)};
    BlendRow blend{row.s1,    row.s2, buffer.data(), row.a1,   row.a2,  alphaBuffer.data(),
                   job.width, job.n1, job.n2,        job.has1, job.has2};
    switch (job.mode) {
    case kModeDissolve:
        if (!job.has2) AddAlphaRow(row.s2, buffer.data(), alphaBuffer.data(), job.width, job.n2);
        DissolveRow(job.has2 ? row.s2 : buffer.data(), buffer.data(), row.a2, alphaBuffer.data(), x, y, job.opacity,
                    job.width, job.n2, job.has2);
        return {buffer.data(), alphaBuffer.data(), job.has1 ? 9 : 7};
    case kModeMultiply: MultiplyRow(blend); break;
    case kModeScreen: ScreenRow(blend); break;
    case kModeOverlay: OverlayRow(blend); break;
    case kModeDifference: DifferenceRow(blend); break;
    case kModeDarken: DarkenRow(blend); break;
    case kModeLighten: LightenRow(blend); break;
    case kModeHue:
    case kModeSaturation:
    case kModeValue:
        if (job.n1 < 3) return b;
        HsvModeRow(blend, job.mode);
        break;
    case kModeColor:
        if (job.n1 < 3) return b;
        ColorModeRow(blend);
        break;
    case kModeReplace: b.code = kCombineReplace; return b;
    default: return b;  // Normal, and ids outside the table
    }
    b.pixels = buffer.data();
    // The blend rows write alpha only where source 2 has it; without, nothing reads it.
    b.alpha = job.has2 ? alphaBuffer.data() : row.a2;
    return b;
}

bool SizeCovers(const PixelRegion& r, int w, int h) { return r.w >= w && r.h >= h; }

}  // namespace

int ValidCombination(int destinationType, int sourceBytes) {
    if (destinationType < 0 || destinationType > 5 || sourceBytes < 0 || sourceBytes > 4) return kCombineRefused;
    return kValidCombinations[destinationType][sourceBytes];
}

std::span<const LayerModeInfo> LayerModeTable() { return kLayerModes; }

const LayerModeInfo* FindLayerMode(int id) {
    for (const LayerModeInfo& m : kLayerModes)
        if (m.id == id) return &m;
    return nullptr;
}

bool CombineRegions(const PixelRegion& source1, const PixelRegion& source2, PixelRegion& destination,
                    const PixelRegion* maskRegion, int opacity, int mode, const ActiveFlags& active, int code) {
    return detail::CombineRegions(source1, source2, destination, maskRegion, opacity, mode, active, code, true);
}

bool detail::CombineRegions(const PixelRegion& source1, const PixelRegion& source2, PixelRegion& destination,
                            const PixelRegion* maskRegion, int opacity, int mode, const ActiveFlags& active, int code,
                            bool maskWordPath) {
    const bool indexed = code >= 0 && code <= 2;
    if (!indexed && (code < 6 || code > 9)) return false;
    if (!CheckPixelRegion(source1) || !CheckPixelRegion(source2) || !CheckPixelRegion(destination)) return false;
    if (maskRegion && !CheckPixelRegion(*maskRegion)) return false;

    Job job;
    job.width = source1.w;
    job.n1 = source1.bytes;
    job.n2 = source2.bytes;
    job.has1 = code == 2 || code == 8 || code == 9;
    job.has2 = code == 1 || code == 2 || code == 7 || code == 9;
    job.opacity = std::clamp(opacity, 0, 255);
    // Modes outside the table are merged as Normal, as the readers map unknown layer modes.
    job.mode = FindLayerMode(mode) ? mode : kModeNormal;
    job.affectsAlpha = FindLayerMode(job.mode)->affectsAlpha;
    job.active = active;
    job.maskWordPath = maskWordPath;
    const bool replace = !indexed && job.mode == kModeReplace;

    if ((job.n1 != 1 && job.n1 != 3) || destination.bytes != job.n1) return false;
    if (indexed ? (job.n1 != 1 || job.n2 != 1) : (!replace && job.n2 != job.n1)) return false;
    if (job.n2 < 1 || job.n2 > 4) return false;
    const int w = source1.w, h = source1.h;
    if (!SizeCovers(source2, w, h) || !SizeCovers(destination, w, h)) return false;
    if (maskRegion && (maskRegion->bytes != 1 || !SizeCovers(*maskRegion, w, h))) return false;
    if (w == 0 || h == 0) return true;

    std::vector<uint8_t> buffer(size_t(w) * size_t(job.n2));
    std::vector<uint8_t> alphaBuffer(static_cast<size_t>(w));
    const std::vector<uint8_t> opaque(size_t(w), 255);

    PixelRowCursor c1 = FirstPixelRow(source1), c2 = FirstPixelRow(source2), cd = FirstPixelRow(destination);
    PixelRowCursor cm = maskRegion ? FirstPixelRow(*maskRegion) : PixelRowCursor{};
    for (int r = 0; r < h; ++r, c1.Next(), c2.Next(), cd.Next(), cm.Next()) {
        const Row row{c1.pixels,
                      c2.pixels,
                      cd.pixels,
                      c1.mask ? c1.mask : opaque.data(),
                      c2.mask ? c2.mask : opaque.data(),
                      cd.mask,
                      maskRegion ? cm.pixels : nullptr};
        if (indexed) {
            CombineIndexed(job, row, Blended{row.s2, row.a2, code});
            continue;
        }
        const Blended b = LayerModeStep(job, row, source1.x, source1.y + r, buffer, alphaBuffer);
        switch (b.code) {
        case kCombineIntensity:
        case kCombineIntensityAlpha: CombineOpaque(job, row, b); break;
        case kCombineIntensityOntoAlpha:
        case kCombineIntensityAlphaBoth: CombineWithAlpha(job, row, b); break;
        case kCombineReplace: CombineReplace(job, row, b); break;
        default: break;
        }
    }
    return true;
}

}  // namespace img
