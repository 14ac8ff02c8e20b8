/*
 * Renders one rectangle of a drawing, scaled to a given whole size, into packed 24-bit RGB. Cairo
 * draws on a temporary surface only as large as the part, whose pixels are then repacked into a
 * buffer handed to the result. The result is written only at the end, so a failure leaves it
 * untouched.
 */
#include "photo/DrawingRedraw.h"

#include <cairo.h>

#include <cstdlib>

#include "imaging/formats/DrawingFile.h"
#include "imaging/formats/ImageFileLimits.h"

namespace photo {

bool DrawDrawingPart(const img::DrawingFile& drawing, int wholeWidth, int wholeHeight, int x, int y, int width,
                     int height, ScreenPixels& out) {
    const img::DecodeLimits limits;
    // The sums are made in 64 bits so that a large offset plus size cannot overflow and pass the
    // test.
    if (!limits.Allows(width, height) || wholeWidth <= 0 || wholeHeight <= 0 || uint32_t(wholeWidth) > limits.maxSide ||
        uint32_t(wholeHeight) > limits.maxSide || x < 0 || y < 0 || int64_t(x) + width > wholeWidth ||
        int64_t(y) + height > wholeHeight)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    auto* rgb = static_cast<uint8_t*>(std::malloc(size_t(width) * size_t(height) * 3));
    if (!rgb) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    // A new surface starts out black, so white is laid down first for whatever the drawing leaves
    // uncovered.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The whole drawing placed so that the part's corner is the surface's: cairo drops what
    // falls outside.
    drawing.Draw(cr, {-x, -y, wholeWidth, wholeHeight});
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < height; ++row) {
        // Rows are found by cairo's stride, which may include padding, while the output rows are
        // packed at three bytes a pixel.
        const auto* src = reinterpret_cast<const uint32_t*>(data + size_t(row) * stride);
        uint8_t* dst = rgb + size_t(row) * width * 3;
        for (int col = 0; col < width; ++col) {
            // Each pixel is a native-endian 32-bit value, so shifts work on any byte order:
            // 0x112233 becomes 0x11, 0x22, 0x33.
            const uint32_t p = src[col];
            dst[3 * col] = uint8_t(p >> 16), dst[3 * col + 1] = uint8_t(p >> 8), dst[3 * col + 2] = uint8_t(p);
        }
    }
    cairo_surface_destroy(surface);
    out.width = width, out.height = height;
    out.rgb.reset(rgb);
    return true;
}

}  // namespace photo
