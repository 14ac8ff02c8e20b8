// A view's paint buffer as a surface the line drawing can read back and write: a cairo image
// surface (RGB24 or ARGB32) or a wxImage. A GTK window cannot be read back, so views draw their
// trails and lines into the buffer they paint from. UI thread only.
#pragma once

#include <cairo.h>
#include <wx/image.h>

#include "imaging/DrawLine.h"

namespace img {

// Holds a reference to the surface; flushes it on construction and marks it dirty on
// destruction, so cairo sees what was written. An unsupported format, or a surface that is not an image surface, is
// empty (0 x 0).
class CairoPaintSurface : public MemorySurface32 {
public:
    explicit CairoPaintSurface(cairo_surface_t* surface);
    ~CairoPaintSurface() override;
    CairoPaintSurface(const CairoPaintSurface&) = delete;
    CairoPaintSurface& operator=(const CairoPaintSurface&) = delete;

private:
    cairo_surface_t* surface_;
};

// The RGB bytes of a wxImage (its alpha, when it has one, is left alone).
class WxImagePaintSurface : public PixelSurface32 {
public:
    explicit WxImagePaintSurface(wxImage& image) : image_(image) {}
    int SurfaceWidth() const override { return image_.IsOk() ? image_.GetWidth() : 0; }
    int SurfaceHeight() const override { return image_.IsOk() ? image_.GetHeight() : 0; }
    bool ReadPixel(int x, int y, uint32_t& colour) const override;
    void WritePixel(int x, int y, uint32_t colour) override;

private:
    wxImage& image_;
};

}  // namespace img
