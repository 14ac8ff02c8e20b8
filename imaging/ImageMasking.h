// Compositing a masked picture over a repeated tile (the checkerboard the picture view shows
// behind transparent pixels): the per-pixel rule in one place.
#pragma once

#include <cstdint>

namespace img {

// One channel of a pixel with mask value m over the tile's: S m / 255 + T (255 - m) / 255, each
// quotient truncated. m = 0 gives the tile, 255 the pixel.
inline uint8_t BlendOverTile(uint8_t s, uint8_t t, uint8_t m) {
    return uint8_t(unsigned(s) * m / 255u + unsigned(t) * (255u - m) / 255u);
}

// `count` 3-byte pixels from column x of a row over the tile row (its width tileWidth, taken
// from column x mod tileWidth on), each through its mask byte (null: all opaque). Both rows keep
// their channels in the same order.
inline void BlendOverTileRow(uint8_t* pixels, const uint8_t* mask, const uint8_t* tileRow, int tileWidth, int x,
                             int count) {
    if (!mask || tileWidth <= 0) return;
    int tx = x % tileWidth;
    for (int i = 0; i < count; ++i, pixels += 3) {
        const uint8_t m = mask[i];
        const uint8_t* t = tileRow + 3 * tx;
        if (++tx == tileWidth) tx = 0;
        if (m == 255) continue;
        pixels[0] = BlendOverTile(pixels[0], t[0], m);
        pixels[1] = BlendOverTile(pixels[1], t[1], m);
        pixels[2] = BlendOverTile(pixels[2], t[2], m);
    }
}

}  // namespace img
