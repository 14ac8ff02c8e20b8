/*
 * Renders a font file into an RGBA picture in two passes: the text is measured on a scratch
 * surface, then drawn on one cut to the caller's limits. The file's bytes, the FreeType library
 * and the face sit in one heap object whose ownership passes to the cairo font face, so the order
 * of the setup matters. The measuring and the drawing walk the same lines with the same fonts and
 * line advances and must be changed together.
 */
#include "preview/FontSample.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/ResourceText.h"
#include "platform/fs/AtomicWrite.h"
#include "preview/TrueTypeName.h"

namespace orv::preview {

namespace {

// The library, the face and the file's bytes live as long as cairo keeps the font face: cairo
// caches faces, so they are released by its destroy callback, not by us.
struct FaceHold {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string bytes;
    ~FaceHold() {
        // The face goes before its library, which would otherwise free it first. The bytes, a
        // member, go after both: FT_New_Memory_Face reads from the buffer without copying it.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// cairo tells user data apart by this key's address; the contents do not matter.
const cairo_user_data_key_t kFaceKey{};

std::string TextOr(unsigned id, const char* fallback) {
    std::string t = LoadResourceText(id);
    return t.empty() ? fallback : t;
}

}  // namespace

std::optional<FontSample> RenderFontSample(const std::filesystem::path& path, int fontStep, int maxWidth,
                                           int maxHeight) {
    std::error_code ec;
    // With an error_code, file_size reports failure as the largest uintmax_t, which is over the
    // limit and so refused too.
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kMaxFontFileBytes)
        return std::nullopt;
    auto hold = std::make_unique<FaceHold>();
    if (!plat::ReadWholeFile(path, hold->bytes, kMaxFontFileBytes)) return std::nullopt;
    if (FT_Init_FreeType(&hold->library) != 0) return std::nullopt;
    // Index 0 takes the first face when the file is a collection.
    if (FT_New_Memory_Face(hold->library, reinterpret_cast<const FT_Byte*>(hold->bytes.data()),
                           FT_Long(hold->bytes.size()), 0, &hold->face) != 0)
        return std::nullopt;
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(hold->face, 0);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return std::nullopt;
    }
    // When this fails the callback is not attached, so hold still frees the data on return.
    if (cairo_font_face_set_user_data(face, &kFaceKey, hold.get(), [](void* p) { delete static_cast<FaceHold*>(p); }) !=
        CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return std::nullopt;
    }
    hold.release();  // cairo owns it now

    FontSample out;
    if (std::optional<std::string> name = ReadTrueTypeFontName(path); name && !name->empty())
        out.name = *name;
    else
        out.name = path.stem().string();
    out.pixelHeight = FontSampleHeight(fontStep);
    const std::string lines[3] = {TextOr(587, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"), TextOr(586, "abcdefghijklmnopqrstuvwxyz"),
                                  TextOr(589, "0123456789")};
    constexpr double kNameSize = 13;  // the interface font's size for the name line
    constexpr int kNameLine = 16;

    // Measure on a scratch surface, then draw on one of the measured size.
    auto measure = [&](cairo_t* cr, double& width, double& height) {
        // The width is the widest advance; the height is 16 for the name plus the rounded-up font
        // height per line, so a font height of 27.2 gives 16 + 3 * 28 = 100.
        cairo_font_extents_t fe;
        cairo_text_extents_t te;
        cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, kNameSize);
        cairo_text_extents(cr, out.name.c_str(), &te);
        width = te.x_advance;
        height = kNameLine;
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, out.pixelHeight);
        cairo_font_extents(cr, &fe);
        for (const std::string& l : lines) {
            cairo_text_extents(cr, l.c_str(), &te);
            width = std::max(width, te.x_advance);
            height += std::ceil(fe.height);
        }
    };
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    double w = 0, h = 0;
    measure(cr, w, h);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);

    // The drawn extent, cut to the window (and to cairo's 32767 a side); the extents of a
    // hostile face may be infinite or not numbers at all.
    const auto side = [](double extent, int most) {
        most = std::clamp(most, 1, 32767);
        // Adds 4 pixels of slack where they fit: with a limit of 300, an extent of 99.2 gives 104,
        // while 298 or NaN gives 300. Testing first keeps huge and infinite values out of the int
        // conversion.
        return std::isfinite(extent) && extent + 4 < double(most) ? std::max(int(std::ceil(extent)) + 4, 1) : most;
    };
    const int width = side(w, maxWidth), height = side(h, maxHeight);
    // An extent of 296 under a limit of 300 is still whole, because 296 + 4 just fits.
    out.clipped = !(std::isfinite(w) && std::isfinite(h) && std::ceil(w) + 4 <= width && std::ceil(h) + 4 <= height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kNameSize);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // cairo places text by its baseline, so the ascent is added to the line's top.
    cairo_move_to(cr, 0, fe.ascent);
    cairo_show_text(cr, out.name.c_str());
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, out.pixelHeight);
    cairo_font_extents(cr, &fe);
    double y = kNameLine;
    for (const std::string& l : lines) {
        cairo_move_to(cr, 0, y + fe.ascent);
        cairo_show_text(cr, l.c_str());
        y += std::ceil(fe.height);
    }
    cairo_destroy(cr);
    // Gives up this function's reference only; the FaceHold is deleted when cairo drops its last
    // one.
    cairo_font_face_destroy(face);
    cairo_surface_flush(surface);

    // A surface that could not be created ignores the drawing calls and keeps its error status, so
    // it is caught here.
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        out.image.width = width;
        out.image.height = height;
        out.image.pixels.resize(size_t(width) * height * 4);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int yy = 0; yy < height; ++yy)
            for (int xx = 0; xx < width; ++xx) {
                // ARGB32 is a native-endian word, so shifts find the channels on any byte order.
                // The white background made the pixels opaque, so the premultiplied colours are
                // the plain ones.
                const uint32_t px = *reinterpret_cast<const uint32_t*>(data + size_t(yy) * stride + size_t(xx) * 4);
                uint8_t* o = &out.image.pixels[(size_t(yy) * width + xx) * 4];
                o[0] = uint8_t(px >> 16);
                o[1] = uint8_t(px >> 8);
                o[2] = uint8_t(px);
                o[3] = 255;
            }
    }
    cairo_surface_destroy(surface);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace orv::preview
