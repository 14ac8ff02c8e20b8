/*
 * Sizes and scrolls a picture inside a client area and extracts the visible pixels. The functions
 * share no state: the caller passes in sizes and positions and keeps the results. Pixel extraction
 * clips the requested rectangle first, then converts row by row to packed RGB, so the buffer holds
 * w * h * 3 bytes with no row padding.
 */
#include "photo/ImagePreviewLayout.h"

#include <algorithm>

#include "imaging/DibImage.h"
#include "imaging/Palette.h"

namespace photo {

PreviewScrollBars DecidePreviewScrollBars(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight,
                                          int barSize) {
    PreviewScrollBars r;
    r.clientWidth = clientWidth;
    r.clientHeight = clientHeight;
    r.horizontal = r.clientWidth < pictureWidth;
    if (r.horizontal) r.clientHeight -= barSize;
    r.vertical = r.clientHeight < pictureHeight;
    if (r.vertical) {
        r.clientWidth -= barSize;
        // The vertical bar can create the need for a horizontal one: client 100x100, picture
        // 95x120 and bar 10 leave a width of 90, less than 95, so both bars show and 90x90
        // remains. The vertical bar is already set, so no further pass is needed.
        if (!r.horizontal && r.clientWidth < pictureWidth) {
            r.horizontal = true;
            r.clientHeight -= barSize;
        }
    }
    r.clientWidth = std::max(r.clientWidth, 0);
    r.clientHeight = std::max(r.clientHeight, 0);
    return r;
}

int ClampPreviewScroll(int position, int pictureSize, int clientSize) {
    // The inner max keeps the upper bound at 0 when the picture is smaller than the client area;
    // std::clamp is undefined if its bounds are reversed.
    return std::clamp(position, 0, std::max(0, pictureSize - clientSize));
}

int DragPreviewScroll(int position, int delta, int pictureSize, int clientSize) {
    const int moved = position + delta;
    // An overshooting drag is refused whole, not cut to the edge: with a range of 0 to 50,
    // position 45 plus 10 stays 45.
    return moved >= 0 && moved <= pictureSize - clientSize ? moved : position;
}

std::vector<uint8_t> PreviewPixels(img::CDibImage& picture, int x, int y, int& w, int& h) {
    const int left = std::clamp(x, 0, picture.GetWidth()), top = std::clamp(y, 0, picture.GetHeight());
    // Clamping the far edge before subtracting left drops the part outside the picture: x = -5
    // with w = 20 gives left 0 and w 15.
    w = std::clamp(x + w, 0, picture.GetWidth()) - left;
    h = std::clamp(y + h, 0, picture.GetHeight()) - top;
    if (w <= 0 || h <= 0 || picture.dib.IsNull()) {
        w = h = 0;
        return {};
    }
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    const bool fast = picture.GetBitsPerPixel() == 24 && picture.GetBits();
    for (int row = 0; row < h; ++row) {
        uint8_t* out = rgb.data() + size_t(row) * size_t(w) * 3;
        const int py = top + row;
        const uint8_t* src = fast ? picture.GetPixelAddress(left, py) : nullptr;
        const uint8_t* mask = picture.HasMask() ? picture.GetMaskPtr(left, py) : nullptr;
        for (int col = 0; col < w; ++col, out += 3) {
            uint8_t r, g, b;
            if (src) {
                b = src[col * 3];
                g = src[col * 3 + 1];
                r = src[col * 3 + 2];
            } else {
                uint32_t v = 0;
                picture.GetPixel(left + col, py, v);
                const int bits = picture.GetBitsPerPixel();
                if (bits <= 8) {
                    const img::Palette* palette = picture.GetPalette();
                    // An index past the end of the palette falls through to the grey branch.
                    if (palette && v < uint32_t(palette->GetEntryCount())) {
                        const img::PaletteEntry& e = (*palette)[v];
                        r = e.peRed;
                        g = e.peGreen;
                        b = e.peBlue;
                    } else {
                        r = g = b = uint8_t(bits == 1 ? (v ? 255 : 0) : v);
                    }
                } else if (bits == 16) {
                    r = uint8_t(((v >> 10) & 31) * 255 / 31);
                    g = uint8_t(((v >> 5) & 31) * 255 / 31);
                    b = uint8_t((v & 31) * 255 / 31);
                } else {
                    r = uint8_t(v >> 16);
                    g = uint8_t(v >> 8);
                    b = uint8_t(v);
                }
            }
            if (mask) {
                const int a = mask[col];
                // Blends over white, with 127 added to round to nearest: value 100 at mask 128
                // gives 177, and mask 0 gives 255.
                r = uint8_t((r * a + 255 * (255 - a) + 127) / 255);
                g = uint8_t((g * a + 255 * (255 - a) + 127) / 255);
                b = uint8_t((b * a + 255 * (255 - a) + 127) / 255);
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
    }
    return rgb;
}

}  // namespace photo
