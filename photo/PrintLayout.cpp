/*
 * Computes where a picture lands on the page and, separately, blends masked pixels over one
 * colour.
 */
#include "photo/PrintLayout.h"

#include <algorithm>

#include "imaging/DibImage.h"
#include "imaging/FitAspectRect.h"

namespace photo {

PrintPlacement FitPictureOnPage(int pictureW, int pictureH, int areaX, int areaY, int areaW, int areaH) {
    if (pictureW <= 0 || pictureH <= 0 || areaW <= 0 || areaH <= 0) return {};
    const img::Rect r = img::FitAspectRectInRect({areaX, areaY, areaX + areaW, areaY + areaH}, pictureW, pictureH);
    PrintPlacement p;
    // A picture of one row or column keeps one pixel on the page, centred again.
    p.width = std::max(1, r.Width());
    p.height = std::max(1, r.Height());
    // A side fitted to 0 has no usable origin: in an area 500 high starting at 0, y becomes (500 -
    // 1) / 2 = 249.
    p.x = r.Width() > 0 ? r.left : areaX + (areaW - p.width) / 2;
    p.y = r.Height() > 0 ? r.top : areaY + (areaH - p.height) / 2;
    return p;
}

void FlattenOverColour(uint8_t* rgb, int width, int height, const img::CDibImage& picture, uint32_t colour) {
    // A smaller size covers the picture's top-left part; a larger one would read mask values
    // outside it.
    if (!rgb || !picture.HasMask() || width > picture.GetWidth() || height > picture.GetHeight()) return;
    const unsigned c[3] = {(colour >> 16) & 255u, (colour >> 8) & 255u, colour & 255u};
    for (int y = 0; y < height; ++y) {
        uint8_t* p = rgb + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x, p += 3) {
            const unsigned a = picture.GetMaskValue(x, y);
            // Mask 128 turns 200 over 255 into (25600 + 32385) / 255 = 227.
            for (int i = 0; i < 3; ++i) p[i] = uint8_t((p[i] * a + c[i] * (255 - a)) / 255);
        }
    }
}

}  // namespace photo
