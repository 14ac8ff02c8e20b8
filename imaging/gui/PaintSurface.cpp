/*
 * Gives line drawing pixel access to cairo image surfaces and wxImages; the cairo class works
 * directly on the surface's memory, the other through bounds-checked calls.
 */
#include "imaging/gui/PaintSurface.h"

namespace img {

namespace {

bool IsPaintImageSurface(cairo_surface_t* s) {
    if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t f = cairo_image_surface_get_format(s);
    return f == CAIRO_FORMAT_RGB24 || f == CAIRO_FORMAT_ARGB32;
}

uint8_t* PaintSurfaceData(cairo_surface_t* s) {
    if (!IsPaintImageSurface(s)) return nullptr;
    // Cairo's pending drawing must be finished before its memory is read or written directly.
    cairo_surface_flush(s);
    return cairo_image_surface_get_data(s);
}

}  // namespace

CairoPaintSurface::CairoPaintSurface(cairo_surface_t* surface)
    : MemorySurface32(PaintSurfaceData(surface),
                      IsPaintImageSurface(surface) ? cairo_image_surface_get_width(surface) : 0,
                      IsPaintImageSurface(surface) ? cairo_image_surface_get_height(surface) : 0,
                      IsPaintImageSurface(surface) ? cairo_image_surface_get_stride(surface) : 0),
      surface_(surface ? cairo_surface_reference(surface) : nullptr) {}

CairoPaintSurface::~CairoPaintSurface() {
    if (IsPaintImageSurface(surface_)) cairo_surface_mark_dirty(surface_);
    // Rejected surfaces were referenced too, so the release depends only on null.
    if (surface_) cairo_surface_destroy(surface_);
}

bool WxImagePaintSurface::ReadPixel(int x, int y, uint32_t& colour) const {
    // An invalid image reports size 0, so each coordinate fails here.
    if (x < 0 || y < 0 || x >= SurfaceWidth() || y >= SurfaceHeight()) return false;
    colour = MakeRgb(image_.GetRed(x, y), image_.GetGreen(x, y), image_.GetBlue(x, y));
    return true;
}

void WxImagePaintSurface::WritePixel(int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= SurfaceWidth() || y >= SurfaceHeight()) return;
    image_.SetRGB(x, y, RedOf(colour), GreenOf(colour), BlueOf(colour));
}

}  // namespace img
