/*
 * Keeps a drawing's file bytes and parses them afresh each time they are drawn. Both loaders and
 * the clipboard route end in FromBytes, which checks size and kind before the private constructor
 * runs, so the later calls can count on bytes that parsed once. Draw is the one place that picks a
 * renderer by kind; SVG, bitmap, PNG and the playing test each make a cairo surface and go through
 * it. NaturalSize gives Draw the aspect to fit metafiles to.
 */
#include "imaging/formats/DrawingFile.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <fstream>
#include <memory>

#include <cmath>

#include "imaging/formats/ClpFile.h"
#include "imaging/formats/EmfFile.h"
#include "imaging/formats/ImageFileLimits.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/MetaFile.h"
#include "imaging/formats/WpgFile.h"

namespace img {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Cairo hands over its output in successive pieces, so each is appended; `closure` is the
// std::string that collects them and must live until the surface is finished.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<DrawingFile> DrawingFile::FromBytes(std::vector<uint8_t> bytes, DrawingKind kind) {
    if (bytes.empty() || bytes.size() > kMaxDrawingFileBytes) return std::nullopt;
    WpgHeader header;
    switch (kind) {
    case DrawingKind::Cgm:
        if (!IsCgmFile(bytes)) return std::nullopt;
        break;
    case DrawingKind::Wpg:
        if (!ReadWpgHeader(bytes, header)) return std::nullopt;
        break;
    case DrawingKind::Wmf: {
        // A header of another type, or records past the size, is not shown.
        CMetaFile meta;
        // The parsed object serves only as a check and is dropped; the raw bytes are what the
        // drawing keeps.
        if (!meta.ReadWmf(bytes)) return std::nullopt;
        break;
    }
    case DrawingKind::Emf: {
        EmfFile emf;
        if (emf.Parse(bytes) != DecodeResult::Ok) return std::nullopt;
        break;
    }
    }
    return DrawingFile(std::move(bytes), kind);
}

std::optional<DrawingFile> DrawingFile::Load(const std::filesystem::path& path, DrawingKind kind) {
    MappedFile file;
    // The size is tested on the mapping, before the copy below takes that much memory.
    if (!file.Open(path) || file.Bytes().size() > kMaxDrawingFileBytes) return std::nullopt;
    const auto bytes = file.Bytes();
    // Copied out because the mapping belongs to the local `file`, while the drawing lives on after
    // the return.
    return FromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), kind);
}

bool DrawingFile::Draw(cairo_t* cr, const DrawArea& area, double dpi) const {
    if (!cr || area.width <= 0 || area.height <= 0) return false;
    CairoGdiCanvas canvas(cr);
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_clip(cr);
    if (kind_ == DrawingKind::Cgm) {
        DrawArea fitted = area;
        return RenderCgm(canvas, bytes_, fitted);
    }
    if (kind_ == DrawingKind::Wmf || kind_ == DrawingKind::Emf) {
        // Fitted with its aspect kept, centred.
        DrawArea fitted = area;
        int w = 0, h = 0;
        // When the metafile gives no size, `fitted` stays the whole area and the picture is
        // stretched over it.
        if (NaturalSize(w, h)) FitDrawAreaToAspect(fitted, w, h);
        if (kind_ == DrawingKind::Emf) {
            EmfFile emf;
            if (emf.Parse(bytes_) != DecodeResult::Ok) return false;
            PlayEmf(canvas, emf, fitted.x, fitted.y, fitted.width, fitted.height);
            return true;
        }
        CMetaFile meta;
        if (!meta.ReadWmf(bytes_)) return false;
        // Play takes edges instead of a size: x 10 with width 50 gives a right edge of 60.
        meta.Play(cr, {fitted.x, fitted.y, fitted.x + fitted.width, fitted.y + fitted.height}, 10);
        return true;
    }
    WpgRenderOptions options;
    // Only this branch uses `dpi`; the other kinds are drawn the same whatever it is.
    options.dpi = dpi;
    return RenderWpg(canvas, bytes_, area, options);
}

bool DrawingFile::Plays() const {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64), cairo_surface_destroy);
    // The context is a plain pointer, so it is destroyed by hand, while the surface goes with its
    // smart pointer.
    cairo_t* cr = cairo_create(surface.get());
    const bool played = Draw(cr, {0, 0, 64, 64});
    cairo_destroy(cr);
    return played;
}

void DrawPictureFitted(GdiCanvas& canvas, const PackedDib& picture, DrawArea area) {
    if (picture.IsNull() || !ValidateDib(picture.Data(), picture.Size())) return;
    // A DIB stored top-down has a negative height; its absolute value is the row count.
    const int w = GetDibWidth(picture.Data()), h = std::abs(GetDibHeight(picture.Data()));
    FitDrawAreaToAspect(area, w, h);
    canvas.Picture(std::span(picture.Data(), picture.Size()), 0, 0, w, h, area.x, area.y, area.width, area.height);
}

std::optional<DrawingFile> DrawingFromClp(const ClpContent& clp) {
    // Both kinds of metafile sit in the same field, and FromBytes takes its vector by value, so
    // the clipboard content stays whole.
    if (clp.kind == ClpContentKind::Metafile) return DrawingFile::FromBytes(clp.metafile, DrawingKind::Wmf);
    if (clp.kind == ClpContentKind::Enhanced) return DrawingFile::FromBytes(clp.metafile, DrawingKind::Emf);
    return std::nullopt;
}

std::optional<DrawingFile> LoadMetafileDrawing(const std::filesystem::path& path, bool enhanced) {
    MappedFile file;
    if (!file.Open(path) || file.Bytes().size() > kMaxDrawingFileBytes) return std::nullopt;
    const auto bytes = file.Bytes();
    const DrawingKind first = enhanced ? DrawingKind::Emf : DrawingKind::Wmf;
    std::optional<DrawingFile> drawing = DrawingFile::FromBytes({bytes.begin(), bytes.end()}, first);
    // The first try consumed its own copy, so the second copies from the mapping again.
    if (!drawing)
        drawing = DrawingFile::FromBytes({bytes.begin(), bytes.end()}, enhanced ? DrawingKind::Wmf : DrawingKind::Emf);
    return drawing;
}

bool DrawingFile::NaturalSize(int& width, int& height, const DecodeLimits& limits) const {
    // Cleared first, so the early returns below leave 0 by 0.
    width = height = 0;
    double w = 0, h = 0;
    if (kind_ == DrawingKind::Emf) {
        EmfFile emf;
        int iw = 0, ih = 0;
        if (emf.Parse(bytes_) == DecodeResult::Ok) emf.SizeAt96Dpi(iw, ih);
        w = iw, h = ih;
    } else if (kind_ == DrawingKind::Wmf) {
        CMetaFile meta;
        if (!meta.ReadWmf(bytes_)) return false;
        const PlaceableMetafileHeader& p = meta.Header();
        if (p.right > p.left && p.bottom > p.top) {
            // A box 2880 units wide at 1440 units an inch gives 192 pixels; with no units given,
            // one unit is one pixel.
            const double scale = p.unitsPerInch ? 96.0 / p.unitsPerInch : 1;
            w = (p.right - p.left) * scale, h = (p.bottom - p.top) * scale;
        } else {
            WmfFile file;
            if (file.Parse(meta.Bytes()) != DecodeResult::Ok) return false;
            const WmfBox box = file.WindowBox();
            // Window extents may run backwards to flip an axis, hence the absolute values.
            w = std::abs(box.right - box.left), h = std::abs(box.bottom - box.top);
        }
    }
    // Written as negations so that NaN is refused too; CGM and WPG also end here, with both sizes
    // still 0.
    if (!(w > 0) || !(h > 0)) return false;
    // Too large a picture shrinks to the limits, its aspect kept.
    double scale = 1;
    scale = std::min(scale, double(limits.maxSide) / std::max(w, h));
    // Pixels grow with the square of the scale, hence the root. Starting from 1, the scale never
    // enlarges; rounding down below keeps the result within the limits.
    scale = std::min(scale, std::sqrt(double(limits.maxPixels) / (w * h)));
    width = std::max(1, int(std::floor(w * scale))), height = std::max(1, int(std::floor(h * scale)));
    return limits.Allows(width, height);
}

std::string DrawingFile::Svg(int width, int height) const {
    std::string out;
    if (width <= 0 || height <= 0) return out;
    SurfacePtr surface(cairo_svg_surface_create_for_stream(AppendBytes, &out, width, height), cairo_surface_destroy);
    // The page's size in pixels, as the PNG beside it (cairo writes points otherwise, which
    // readers show a third larger).
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    Draw(cr, {0, 0, width, height});
    cairo_destroy(cr);
    // Finishing makes cairo write the rest of the document into `out`; it must come before the
    // string is returned.
    cairo_surface_finish(surface.get());
    return out;
}

namespace {

SurfacePtr Pixels(const DrawingFile& file, int width, int height) {
    SurfacePtr none(nullptr, cairo_surface_destroy);
    // Refused before any memory is taken for the pixels.
    if (!DecodeLimits{}.Allows(width, height)) return none;
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
    // Cairo returns a surface in an error state instead of null, so the status has to be asked.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return none;
    cairo_t* cr = cairo_create(surface.get());
    // A new image surface starts as zeros, which is black in this format, so the white page is
    // painted first.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    file.Draw(cr, {0, 0, width, height});
    cairo_destroy(cr);
    // Pending drawing must reach the pixels before a caller reads them directly.
    cairo_surface_flush(surface.get());
    return surface;
}

}  // namespace

PackedDib DrawingFile::Bitmap(int width, int height) const {
    SurfacePtr surface = Pixels(*this, width, height);
    return surface ? DibFromCairoSurface(surface.get()) : PackedDib{};
}

std::string DrawingFile::Png(int width, int height) const {
    std::string out;
    SurfacePtr surface = Pixels(*this, width, height);
    // With no surface the string stays empty.
    if (surface) cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &out);
    return out;
}

}  // namespace img
