// Where a picture goes on a printed page: the whole picture, as large as the printable area
// allows with its aspect ratio kept, centred; transparency flattened onto the paper's colour.
#pragma once

#include <cstddef>
#include <cstdint>

namespace img {
class CDibImage;
}

namespace photo {

struct PrintPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    bool IsEmpty() const { return width <= 0 || height <= 0; }
};

// The largest rectangle of the picture's proportions inside the area (every side at least 1
// pixel), centred in it. Empty for an empty picture or area.
PrintPlacement FitPictureOnPage(int pictureW, int pictureH, int areaX, int areaY, int areaW, int areaH);

// Blends RGB bytes (rows from the top, width x height) of a picture with a mask over the colour
// 0xRRGGBB: each pixel becomes (p a + c (255 - a)) / 255 with a the mask value. Pictures without
// a mask are left as they are.
void FlattenOverColour(uint8_t* rgb, int width, int height, const img::CDibImage& picture, uint32_t colour);

}  // namespace photo
