/*
 * Works on pictures through their mask, one byte per pixel, where 0 hides a pixel, 255 shows it in
 * full and values between blend it. Pixel rows and mask rows are walked side by side. Without a
 * mask the measuring, blending and palette steps do nothing.
 */
#include "imaging/ImageMasking.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "imaging/DibImage.h"
#include "imaging/ImagingTexts.h"

namespace img {

// Starts from an inside-out box (left at width, right at 0) and widens it row by row, so a mask of
// zeros leaves it inside out and returns false. Right and bottom are exclusive: nonzero columns 3
// to 7 give left 3, right 8. Without a mask the outputs stay unwritten.
bool CDibImage::GetMaskBounds(int* left, int* top, int* right, int* bottom) const {
    if (!mask) return false;
    int l = width, t = height, r = 0, b = 0;
    for (int y = 0; y < height; ++y) {
        const size_t row = size_t(y) * size_t(width);
        // Stops before a row that would run past the end of the mask buffer.
        if (row + size_t(width) > size_t(maskSize)) break;
        const uint8_t* m = mask.get() + row;
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x)
            if (m[x]) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        l = std::min(l, first);
        r = std::max(r, last + 1);
        t = std::min(t, y);
        b = std::max(b, y + 1);
    }
    const bool found = l < width || t < height;
    *left = l;
    *top = t;
    *right = std::clamp(r, 0, width);
    *bottom = std::clamp(b, 0, height);
    return found;
}

void CDibImage::BlendOverTiledImage(int x, int y, int w, int h, CDibImage* tile) {
    if (!tile || tile == this) return;
    // Clip to the image on all four sides (64-bit: the caller's sums may pass the int range).
    int64_t x0 = x, y0 = y, x1 = int64_t(x) + w, y1 = int64_t(y) + h;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, width);
    y1 = std::min<int64_t>(y1, height);
    // The tile's size is tested here because the row loop takes a remainder by its height.
    if (x1 <= x0 || y1 <= y0 || tile->width <= 0 || tile->height <= 0) return;
    if (bitCount != 24 || tile->bitCount != 24 || !mask) return;
    if (!GetBits() || !tile->GetBits()) {
        NotifyMemoryTooLow();
        return;
    }
    for (int64_t row = y0; row < y1; ++row) {
        uint8_t* pixels = GetPixelAddress(int(x0), int(row));
        // The tile is anchored at the image's origin, not at the area's corner, so neighbouring
        // areas join without a seam: row 37 over a tile 16 high takes tile row 5.
        const uint8_t* tileRow = tile->GetPixelAddress(0, int(row % tile->height));
        const uint8_t* m = GetMaskPtr(int(x0), int(row));
        if (!pixels || !tileRow || !m) continue;
        BlendOverTileRow(pixels, m, tileRow, tile->width, int(x0), int(x1 - x0));
    }
}

void CDibImage::AddFlattenedMaskColors(uint32_t background, LogPalette& palette, int maximum) {
    if (!mask || dib.IsNull()) return;
    const int room = int(palette.palPalEntry.size()) - int(palette.palNumEntries);
    // Cut to the free entries, since the loop writes palette entries by index.
    maximum = std::min(maximum, room);
    if (maximum <= 0) return;
    const unsigned br = RedOf(background), bg = GreenOf(background), bb = BlueOf(background);
    std::unordered_set<uint32_t> seen;
    uint8_t* bits = GetBits();
    int added = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned m = GetMaskValue(x, y);
            if (m == 0 || m == 255) continue;
            uint32_t c = 0;
            // The source colour is the key, so it is blended once, with the mask value of the
            // first pixel that has it.
            if (!GetPixel(x, y, c, bits) || !seen.insert(c).second) continue;
            PaletteEntry& e = palette.palPalEntry[palette.palNumEntries];
            // Red 200 with mask 128 over background red 255 gives (25600 + 32385) / 255 = 227.
            e.peRed = uint8_t((RedOf(c) * m + br * (255 - m)) / 255);
            e.peGreen = uint8_t((GreenOf(c) * m + bg * (255 - m)) / 255);
            e.peBlue = uint8_t((BlueOf(c) * m + bb * (255 - m)) / 255);
            e.peFlags = 0;
            ++palette.palNumEntries;
            if (++added >= maximum) return;
        }
}

void CDibImage::NotifyOwner() {
    if (owner) owner->NotifyToolWindows();
}

}  // namespace img
