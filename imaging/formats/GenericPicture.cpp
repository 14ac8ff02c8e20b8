#include "imaging/formats/GenericPicture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "imaging/formats/ImageFileLimits.h"

namespace img {

PackedDib LoadPictureAsBitmap(const std::filesystem::path& path) {
    int width = 0, height = 0;
    // The header first: a picture beyond the limit is refused before anything is decoded.
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || !ImageSizeAllowed(width, height)) return {};
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (error) g_error_free(error);
    if (!pixbuf) return {};
    PackedDib dib;
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
        channels >= 3 && ImageSizeAllowed(w, h))
        dib = CreateEmptyDib(w, h, 24);
    if (!dib.IsNull()) {
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < h; ++y) {
            const guchar* src = pixels + size_t(y) * size_t(rowstride);
            uint8_t* dst = GetDibPixelAddressTopDown(dib.Data(), 0, y);
            for (int x = 0; x < w; ++x) {
                dst[3 * x] = src[channels * x + 2];
                dst[3 * x + 1] = src[channels * x + 1];
                dst[3 * x + 2] = src[channels * x];
            }
        }
    }
    g_object_unref(pixbuf);
    return dib;
}

}  // namespace img
