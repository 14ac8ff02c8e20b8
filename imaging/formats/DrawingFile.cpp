#include "imaging/formats/DrawingFile.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <fstream>
#include <memory>

#include "imaging/formats/ImageFileLimits.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/WpgFile.h"

namespace img {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<DrawingFile> DrawingFile::FromBytes(std::vector<uint8_t> bytes, DrawingKind kind) {
    if (bytes.empty() || bytes.size() > kMaxDrawingFileBytes) return std::nullopt;
    WpgHeader header;
    if (kind == DrawingKind::Cgm ? !IsCgmFile(bytes) : !ReadWpgHeader(bytes, header)) return std::nullopt;
    return DrawingFile(std::move(bytes), kind);
}

std::optional<DrawingFile> DrawingFile::Load(const std::filesystem::path& path, DrawingKind kind) {
    MappedFile file;
    if (!file.Open(path) || file.Bytes().size() > kMaxDrawingFileBytes) return std::nullopt;
    const auto bytes = file.Bytes();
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
    WpgRenderOptions options;
    options.dpi = dpi;
    return RenderWpg(canvas, bytes_, area, options);
}

std::string DrawingFile::Svg(int width, int height) const {
    std::string out;
    if (width <= 0 || height <= 0) return out;
    SurfacePtr surface(cairo_svg_surface_create_for_stream(AppendBytes, &out, width, height), cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    Draw(cr, {0, 0, width, height});
    cairo_destroy(cr);
    cairo_surface_finish(surface.get());
    return out;
}

namespace {

SurfacePtr Pixels(const DrawingFile& file, int width, int height) {
    SurfacePtr none(nullptr, cairo_surface_destroy);
    if (!DecodeLimits{}.Allows(width, height)) return none;
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return none;
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    file.Draw(cr, {0, 0, width, height});
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

}  // namespace

PackedDib DrawingFile::Bitmap(int width, int height) const {
    SurfacePtr surface = Pixels(*this, width, height);
    if (!surface) return {};
    const int64_t stride = DibStride(width, 24);
    PackedDib dib = PackedDib::Alloc(size_t(40 + stride * height));
    if (dib.IsNull()) return {};
    uint8_t* d = dib.Data();
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    d[12] = 1;
    d[14] = 24;
    put32(20, uint32_t(stride * height));
    const uint8_t* pixels = cairo_image_surface_get_data(surface.get());
    const int sstride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * size_t(sstride));
        uint8_t* row = d + 40 + size_t(height - 1 - y) * size_t(stride);
        for (int x = 0; x < width; ++x, row += 3) {
            row[0] = uint8_t(src[x]), row[1] = uint8_t(src[x] >> 8), row[2] = uint8_t(src[x] >> 16);
        }
    }
    return dib;
}

std::string DrawingFile::Png(int width, int height) const {
    std::string out;
    SurfacePtr surface = Pixels(*this, width, height);
    if (surface) cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &out);
    return out;
}

}  // namespace img
