/*
 * Turns a CDibImage, or a picture file loaded into one, into a wxImage that also carries the mask
 * as alpha and the colour table as a palette.
 */
#include "imaging/gui/PictureImage.h"

#include <wx/palette.h>

#include <vector>

#include "imaging/DibImage.h"
#include "imaging/gui/DibDraw.h"

namespace img {

wxImage PictureToImage(const CDibImage& picture) {
    const PackedDib& dib = picture.GetDibHandle();
    wxImage image = DibToImage(dib);
    if (!image.IsOk()) return image;
    const int w = image.GetWidth(), h = image.GetHeight();
    if (picture.HasMask()) {
        image.InitAlpha();
        unsigned char* alpha = image.GetAlpha();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) alpha[size_t(y) * size_t(w) + size_t(x)] = picture.GetMaskValue(x, y);
    }
    // The block cannot be null here, since DibToImage already refused such a DIB.
    const uint8_t* p = dib.Data();
    // The pixels are already RGB; this only attaches the table. Core headers are left out because
    // their entries take three bytes, not the four stepped below.
    if (GetDibBitCount(p) <= 8 && GetDibHeaderSize(p) != kCoreHeaderSize) {
        const int colors = CountDibColors(p);
        if (colors > 0) {
            const size_t n = size_t(colors);
            std::vector<unsigned char> r(n), g(n), b(n);
            const uint8_t* table = p + GetDibHeaderSize(p);
            for (int i = 0; i < colors; ++i) {
                b[size_t(i)] = table[4 * i], g[size_t(i)] = table[4 * i + 1], r[size_t(i)] = table[4 * i + 2];
            }
            image.SetPalette(wxPalette(colors, r.data(), g.data(), b.data()));
        }
    }
    return image;
}

wxImage LoadPictureImage(const std::filesystem::path& path, const PictureRequest& request, PictureLoad* load) {
    PictureLoad read = LoadPicture(path, request);
    wxImage image;
    if (read.image) image = PictureToImage(*read.image);
    if (read.image && !image.IsOk()) {
        read.image.reset();
        // The result is changed too, so load agrees with the invalid image returned.
        read.result = DecodeResult::TooLarge;  // no memory for the toolkit's copy
    }
    if (load) *load = std::move(read);
    return image;
}

}  // namespace img
