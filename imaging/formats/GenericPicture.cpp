#include "imaging/formats/GenericPicture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <strings.h>

#include <algorithm>

#include "imaging/formats/MappedFile.h"
#include "imaging/formats/PictureHeader.h"

namespace img {

namespace {

// The gdk-pixbuf loader of each kind; null where the kind is not handed on. TIFF content has a
// reader of its own that checks every strip against the limits; it is never handed on.
const char* LoaderName(PictureKind kind) {
    switch (kind) {
    case PictureKind::Pcx: return "pcx";
    case PictureKind::Targa: return "tga";
    case PictureKind::Psd: return "psd";
    case PictureKind::Pnm: return "pnm";
    case PictureKind::Png: return "png";
    case PictureKind::Jpeg: return "jpeg";
    case PictureKind::Gif: return "gif";
    case PictureKind::Bmp: return "bmp";
    case PictureKind::Xpm: return "xpm";
    case PictureKind::Xbm: return "xbm";
    case PictureKind::Svg: return "svg";
    case PictureKind::Qtif: return "qtif";
    case PictureKind::Icns: return "icns";
    case PictureKind::Ani: return "ani";
    default: return nullptr;
    }
}

struct SizeGuard {
    const DecodeLimits* limits;
    bool refused = false;
};

// The loader announces the size before it makes a pixel: the check for the kinds whose header
// we do not read for a size. The loaders do not scale while they decode (a smaller size asked for
// is made from the whole picture afterwards), so asking for a small one saves nothing; a size of
// 0 x 0 is their sign to make nothing at all and stop.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto* guard = static_cast<SizeGuard*>(data);
    if (!guard->limits->Allows(width, height)) {
        guard->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

// The loader gets the file in pieces, the first small enough to hold little more than the
// header: a loader that went on after a refusal gets nothing more to decode.
constexpr size_t kFirstPiece = 512;
constexpr size_t kPiece = 64 * 1024;

}  // namespace

bool HasTargaName(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    for (const char* name : {".tga", ".vda", ".icb", ".vst"})
        if (strcasecmp(ext.c_str(), name) == 0) return true;
    return false;
}

DecodeResult LoadPictureAsBitmap(const std::filesystem::path& path, PackedDib& out, const DecodeLimits& limits,
                                 bool meantAsTarga) {
    MappedFile file;
    if (!file.Open(path)) return DecodeResult::Unsupported;
    const std::span<const uint8_t> bytes = file.Bytes();
    PictureHeader header;
    const DecodeResult checked = ReadPictureHeader(bytes, meantAsTarga, header, limits);
    if (checked != DecodeResult::Ok) return checked;
    const char* loaderName = LoaderName(header.kind);
    if (!loaderName) return DecodeResult::Unsupported;

    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderName, &error);
    if (!loader) {
        if (error) g_error_free(error);
        return DecodeResult::Unsupported;  // no loader of this kind on this system
    }
    SizeGuard guard{&limits};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &guard);
    bool written = true;
    for (size_t at = 0; at < bytes.size() && written && !guard.refused;) {
        const size_t n = std::min(bytes.size() - at, at == 0 ? kFirstPiece : kPiece);
        written = gdk_pixbuf_loader_write(loader, bytes.data() + at, n, &error);
        if (error) {
            g_error_free(error);
            error = nullptr;
        }
        at += n;
    }
    const bool closed = gdk_pixbuf_loader_close(loader, &error);
    if (error) g_error_free(error);
    GdkPixbuf* pixbuf = written && closed && !guard.refused ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    DecodeResult result = guard.refused ? DecodeResult::TooLarge : DecodeResult::Damaged;
    if (pixbuf) {
        const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
            channels < 3) {
            result = DecodeResult::Unsupported;
        } else if (!limits.Allows(w, h)) {
            result = DecodeResult::TooLarge;
        } else if (PackedDib dib = CreateEmptyDib(w, h, 24); !dib.IsNull()) {
            const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
            const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
            for (int y = 0; y < h; ++y) {
                const guchar* src = pixels + size_t(y) * size_t(rowstride);
                uint8_t* dst = GetDibPixelAddressTopDown(dib.Data(), 0, y);
                for (int x = 0; x < w; ++x) {
                    dst[3 * x] = src[channels * x + 2];
                    dst[3 * x + 1] = src[channels * x + 1];
                    dst[3 * x + 2] = src[channels * x];
                }
            }
            out = std::move(dib);
            result = DecodeResult::Ok;
        } else {
            result = DecodeResult::TooLarge;  // no memory for it
        }
    }
    g_object_unref(loader);
    return result;
}

PackedDib LoadPictureAsBitmap(const std::filesystem::path& path) {
    PackedDib dib;
    LoadPictureAsBitmap(path, dib, DecodeLimits{}, HasTargaName(path));
    return dib;
}

}  // namespace img
