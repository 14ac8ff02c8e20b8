// Lines and trail cells painted on a view's paint buffer: a cairo image surface and a wxImage.
#include "imaging/gui/PaintSurface.h"

#include <gtest/gtest.h>

namespace paint_surface_test {

using img::CDrawLine;

// The red byte of a pixel of an RGB24 surface.
int RedAt(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    return data[size_t(y) * size_t(cairo_image_surface_get_stride(s)) + size_t(x) * 4 + 2];
}

TEST(PaintSurface, CairoSurfaceTakesLinesAndTrailCells) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 32, 24);
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    {
        // Cleared through cairo: the adapter must see what cairo drew.
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    {
        img::CairoPaintSurface surface(s);
        CDrawLine line;
        line.DrawLineOnDc(surface, 0, 5, 10, 5, 0xFFFFFF);
    }
    for (int y = 0; y < 24; ++y) EXPECT_EQ(RedAt(s, 5, y) != 0, y >= 3 && y <= 7) << "row " << y;
    EXPECT_EQ(RedAt(s, 5, 5), 208);  // coverage 209 of white over black

    // Nine 4 x 4 cells from (8, 4) to (16, 12), inverted over a cleared surface.
    cairo_surface_t* t = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 32, 24);
    {
        img::CairoPaintSurface surface(t);
        CDrawLine().InvertBlock(surface, {13, 9}, 3, 4.0f);
    }
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(RedAt(t, x, y), (x >= 8 && x < 20 && y >= 4 && y < 16) ? 255 : 0) << x << "," << y;
    cairo_surface_destroy(t);
    cairo_surface_destroy(s);

    // A surface of another format is empty: nothing is drawn on it.
    cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
    img::CairoPaintSurface empty(a8);
    EXPECT_EQ(empty.SurfaceWidth(), 0);
    uint32_t colour = 0;
    EXPECT_FALSE(empty.ReadPixel(0, 0, colour));
    cairo_surface_destroy(a8);
}

TEST(PaintSurface, WxImageTakesTheSameLine) {
    wxImage image(20, 12);
    image.SetRGB(wxRect(0, 0, 20, 12), 0, 0, 0);
    img::WxImagePaintSurface surface(image);
    CDrawLine line;
    line.DrawLineOnDc(surface, 10, 5, 0, 5, 0x0000FF);
    for (int y = 0; y < 12; ++y) EXPECT_EQ(image.GetRed(5, y) != 0, y >= 3 && y <= 7) << "row " << y;
    EXPECT_EQ(image.GetBlue(5, 5), 0);
}

}  // namespace paint_surface_test
