#include "photo/PrintLayout.h"

#include <algorithm>

#include "imaging/DibImage.h"

namespace photo {

PrintPlacement FitPictureOnPage(int pictureW, int pictureH, int areaX, int areaY, int areaW, int areaH) {
    if (pictureW <= 0 || pictureH <= 0 || areaW <= 0 || areaH <= 0) return {};
    PrintPlacement p;
    // Width-bound when pictureW / pictureH >= areaW / areaH, compared without rounding.
    if (int64_t(pictureW) * areaH >= int64_t(areaW) * pictureH) {
        p.width = areaW;
        p.height = int(std::max<int64_t>(1, (int64_t(areaW) * pictureH + pictureW / 2) / pictureW));
    } else {
        p.height = areaH;
        p.width = int(std::max<int64_t>(1, (int64_t(areaH) * pictureW + pictureH / 2) / pictureH));
    }
    p.width = std::min(p.width, areaW);
    p.height = std::min(p.height, areaH);
    p.x = areaX + (areaW - p.width) / 2;
    p.y = areaY + (areaH - p.height) / 2;
    return p;
}

void FlattenOverColour(uint8_t* rgb, int width, int height, const img::CDibImage& picture, uint32_t colour) {
    if (!rgb || !picture.HasMask() || width > picture.GetWidth() || height > picture.GetHeight()) return;
    const unsigned c[3] = {(colour >> 16) & 255u, (colour >> 8) & 255u, colour & 255u};
    for (int y = 0; y < height; ++y) {
        uint8_t* p = rgb + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x, p += 3) {
            const unsigned a = picture.GetMaskValue(x, y);
            for (int i = 0; i < 3; ++i) p[i] = uint8_t((p[i] * a + c[i] * (255 - a)) / 255);
        }
    }
}

}  // namespace photo
