/*
 * Draws pages into a PDF through cairo and pango, taking positions in printer device units instead
 * of points. NewPage sets up the scale and clip that the drawing calls rely on, and Finish closes
 * the last page and the document, so it comes after all drawing. Measuring and drawing text share
 * one current font. PictureFromDib prepares pixels in the layout DrawPicture hands to cairo.
 */
#include "output/PageCanvas.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "imaging/DepthConvert.h"

namespace orv::output {

namespace {

// A picture wider or taller than this cannot be a cairo surface.
constexpr int kMaxSurfaceSide = 32767;

// Built byte by byte, so neither alignment nor the host's byte order matters; FE FF FF FF gives
// -2.
int32_t ReadLe32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

std::optional<PrintBitmap> PictureFromDib(const img::PackedDib& source) {
    // The size test stands before the header is examined, and the order of these conditions keeps
    // it so.
    if (source.IsNull() || source.Size() < 40 || !img::ValidateDib(source.Data(), source.Size(), true))
        return std::nullopt;
    img::PackedDib expanded;
    const img::PackedDib* dib = &source;
    // Other depths and compressed pictures are converted first, so the copy loop below handles
    // just three bytes per pixel. `expanded` is declared outside this block because `dib` may
    // point to it until the end.
    if (img::GetDibBitCount(source.Data()) != 24 || img::GetDibCompression(source.Data()) != 0) {
        expanded = img::ConvertDibFormat(source, 0, 24, false, 0, 0, nullptr);
        if (expanded.IsNull()) return std::nullopt;
        dib = &expanded;
    }
    const uint8_t* d = dib->Data();
    const int w = img::GetDibWidth(d);
    // The height is read with its sign, which tells the row order: positive means the bottom row
    // is stored first.
    const int32_t rawHeight = img::GetDibHeaderSize(d) >= 40 ? ReadLe32(d + 8) : img::GetDibHeight(d);
    const int h = std::abs(rawHeight);
    if (w <= 0 || h <= 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide) return std::nullopt;
    const int64_t stride = img::DibStride(w, 24);
    const uint8_t* bits = img::LocateDibPixels(d);
    // Checked before the copy so that the last row lies inside the data. The 64-bit stride keeps
    // the product from overflowing at the largest allowed sides.
    if (bits + stride * h > d + dib->Size()) return std::nullopt;
    PrintBitmap p;
    p.width = w;
    p.height = h;
    p.argb.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        // Output runs top-down. With a height of 3, output row 0 reads stored row 2; with -3 it
        // reads stored row 0.
        const uint8_t* row = bits + (rawHeight > 0 ? int64_t(h - 1 - y) : int64_t(y)) * stride;
        uint32_t* out = p.argb.data() + size_t(y) * size_t(w);
        // Stored order is blue, green, red: bytes 10 20 30 (hex) become 0xFF302010.
        for (int x = 0; x < w; ++x, row += 3)
            out[x] = 0xFF000000u | uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
    }
    return p;
}

PageCanvas::PageCanvas(const std::filesystem::path& pdf, const PaperSize& paper, const PageMetrics& page)
    : page_(page) {
    // cairo takes the PDF page size in points, so the paper size is used unscaled here, unlike
    // positions on the page.
    surface_ = cairo_pdf_surface_create(pdf.c_str(), paper.width, paper.height);
    cr_ = cairo_create(surface_);
    defaultFont_ = pango_font_description_from_string("Sans");
    // 10 points in device units: at 600 dpi, 10 / 72 * 600 is about 83.3. An absolute size keeps
    // pango from applying a resolution of its own.
    pango_font_description_set_absolute_size(defaultFont_, 10.0 / 72.0 * page.dpiY * PANGO_SCALE);
    current_ = defaultFont_;
}

// current_ is not freed, as it only points to one of the two fonts released here.
PageCanvas::~PageCanvas() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
    if (textFont_) pango_font_description_free(textFont_);
    if (defaultFont_) pango_font_description_free(defaultFont_);
}

// cairo returns a non-null object even when creation fails and keeps the error in its status, so
// the statuses must be asked too.
bool PageCanvas::IsOk() const {
    return surface_ && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
           cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

void PageCanvas::NewPage() {
    if (pageOpen_) cairo_show_page(cr_);
    pageOpen_ = true;
    // The transform survives cairo_show_page; without this reset the scale would multiply from
    // page to page.
    cairo_identity_matrix(cr_);
    // Device units from the printable area's corner.
    cairo_scale(cr_, 72.0 / page_.dpiX, 72.0 / page_.dpiY);
    // Runs after the scale, so the offset is in device units: at 600 dpi a unit is 0.12 points and
    // an offset of 150 moves the origin by 18 points.
    cairo_translate(cr_, page_.offsetX, page_.offsetY);
    // A new clip only narrows the old one, so the earlier clip is dropped before the printable
    // area is set.
    cairo_reset_clip(cr_);
    cairo_rectangle(cr_, 0, 0, page_.PrintableWidth(), page_.PrintableHeight());
    cairo_clip(cr_);
}

// A document without pages still gets one blank page. Finishing the surface writes out the rest of
// the PDF, and nothing can be drawn on it afterwards.
bool PageCanvas::Finish() {
    if (!pageOpen_) NewPage();
    cairo_show_page(cr_);
    pageOpen_ = false;
    cairo_surface_finish(surface_);
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

void PageCanvas::UseDefaultFont() { current_ = defaultFont_; }

// The sign of the height is ignored: 200 and -200 twips both give 10 points, about 83.3 units at
// 600 dpi. The old font is freed while current_ may still point to it, so current_ must be set
// again before returning.
void PageCanvas::SetTextFont(const std::string& face, int32_t heightTwips) {
    if (textFont_) pango_font_description_free(textFont_);
    textFont_ = pango_font_description_new();
    pango_font_description_set_family(textFont_, face.empty() ? "monospace" : face.c_str());
    pango_font_description_set_absolute_size(textFont_, std::abs(heightTwips) / 1440.0 * page_.dpiY * PANGO_SCALE);
    current_ = textFont_;
}

// An approximate width from the font's metrics, converted from pango units to device units. The
// result is always above zero, so it can serve as a divisor.
double PageCanvas::TextCharWidth() {
    PangoContext* context = pango_cairo_create_context(cr_);
    PangoFontMetrics* m = pango_context_get_metrics(context, current_, nullptr);
    const double w = pango_font_metrics_get_approximate_char_width(m) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    g_object_unref(context);
    return w > 0 ? w : 1;
}

double PageCanvas::TextLineHeight() {
    PangoContext* context = pango_cairo_create_context(cr_);
    PangoFontMetrics* m = pango_context_get_metrics(context, current_, nullptr);
    // Ascent plus descent only, with no extra gap between lines.
    const double h = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    g_object_unref(context);
    return h > 0 ? h : 1;
}

// (x, y) is the top left corner of the text, not its baseline.
void PageCanvas::DrawTextLine(double x, double y, const std::string& text) {
    if (text.empty()) return;
    PangoLayout* layout = pango_cairo_create_layout(cr_);
    pango_layout_set_font_description(layout, current_);
    // One row of print: a line break in the text is drawn as a character, never as a new line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
    g_object_unref(layout);
}

void PageCanvas::DrawHeader(const HeaderTexts& texts) {
    const Rect band = HeaderBand(page_);
    // The header is drawn in the default font, and the caller's font is put back at the end so the
    // body text goes on unchanged.
    PangoFontDescription* keep = current_;
    current_ = defaultFont_;
    // Measures with the same font and single-paragraph mode as DrawTextLine, so that centring and
    // right alignment match what is drawn.
    auto width = [&](const std::string& t) {
        PangoLayout* layout = pango_cairo_create_layout(cr_);
        pango_layout_set_font_description(layout, current_);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_text(layout, t.data(), int(t.size()));
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        g_object_unref(layout);
        return double(w);
    };
    DrawTextLine(band.left, band.top, texts.date);
    // In a band from 100 to 1100, a name 200 wide starts at 100 + (1000 - 200) / 2 = 500.
    DrawTextLine(band.left + (band.Width() - width(texts.fileName)) / 2, band.top, texts.fileName);
    DrawTextLine(band.right - width(texts.page), band.top, texts.page);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    // The line grows with the resolution, 4 units at 600 dpi, and the minimum of 1 covers
    // resolutions below 150.
    cairo_set_line_width(cr_, std::max(1, page_.dpiY / 150));
    cairo_move_to(cr_, band.left, band.bottom);
    cairo_line_to(cr_, band.right, band.bottom);
    cairo_stroke(cr_);
    current_ = keep;
}

void PageCanvas::DrawPicture(const PrintBitmap& picture, const Rect& dest, const Rect& clip) {
    const StretchPlan plan = PlanStretchDibToRect(dest, clip, picture.width, picture.height);
    if (plan.dest.IsEmpty()) return;
    // The surface uses the picture's own memory without copying it, so the picture must live
    // through this call. The const_cast is only for cairo's signature, as the surface serves
    // purely as a source. RGB24 ignores the top byte of a pixel.
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.argb.data())), CAIRO_FORMAT_RGB24, picture.width,
        picture.height, picture.width * 4);
    // Saving and restoring keeps this picture's clip and scale from affecting what is drawn next
    // on the page.
    cairo_save(cr_);
    cairo_rectangle(cr_, plan.dest.left, plan.dest.top, plan.dest.Width(), plan.dest.Height());
    cairo_clip(cr_);
    cairo_translate(cr_, plan.dest.left, plan.dest.top);
    // From here on a unit is one source pixel: 100 pixels across 600 device units gives a factor
    // of 6.
    cairo_scale(cr_, double(plan.dest.Width()) / plan.source.Width(),
                double(plan.dest.Height()) / plan.source.Height());
    // The offset counts in source pixels: with a source left of 20, column 20 lands on the left
    // edge of the destination and the clip hides the columns before it.
    cairo_set_source_surface(cr_, image, -plan.source.left, -plan.source.top);
    // Enlarged pictures keep their pixels square-edged, as the printer's stretch does.
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(image);
}

}  // namespace orv::output
