// Reading TIFF files.
//
// What makes TIFF hard is its breadth: samples of 1 to 32 bits (integers, signed integers or
// floats), one to many samples a pixel stored together or in separate planes, strips or tiles,
// alpha that is premultiplied or not, eight orientations, colour maps that are 16-bit or (in
// careless writers) 8-bit, and many pages. libtiff parses the directories and decompresses; every
// sample layout is converted here, row by row, so that no layout needs a full-page 32-bit
// raster. Only colour spaces libtiff alone converts (CIE Lab, LogLuv, YCbCr outside JPEG, old
// JPEG) go through its RGBA interface, one strip or tile row at a time.
//
// Safety: every handle gets its own error and warning handlers (they count into the read's own
// state) and a ceiling on single allocations; the picture's size, samples and bits, each strip or
// tile, and the pages together are checked against the DecodeLimits before anything is
// allocated for them. A strip or tile that cannot be read whole (cut short, past the file's
// end, a codec error) is decoded as far as its bytes go; the page then keeps the rows before the
// break and says why the rest is missing, or fails when not even its first row was read.
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/LayeredImage.h"
#include "imaging/formats/TiffFile.h"
#include "imaging/formats/TiffIo.h"

namespace img {

namespace tiffio {

namespace {

int OnError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* state = static_cast<TiffDiagnostics*>(user);
    if (state && state->errors++ == 0) {
        char text[256];
        std::vsnprintf(text, sizeof text, fmt, ap);
        state->firstError = text;
    }
    return 1;  // handled: nothing goes to a process-wide handler
}

int OnWarning(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* state = static_cast<TiffDiagnostics*>(user);
    if (!state) return 1;
    ++state->warnings;
    // "Premature end of JPEG file", "Corrupt JPEG data: premature end of data segment".
    char text[256];
    std::vsnprintf(text, sizeof text, fmt, ap);
    if (strcasestr(text, "premature end")) ++state->prematureEnds;
    // "IO error during reading of \"ColorMap\"; tag ignored".
    if (strcasestr(text, "IO error") && strcasestr(text, "ColorMap")) ++state->lostColourMaps;
    return 1;
}

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<MemoryStream*>(h);
    if (n <= 0) return 0;
    const size_t got = s->ReadAt(s->pos, static_cast<uint8_t*>(buf), size_t(n));
    s->pos += got;
    return tmsize_t(got);
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<MemoryStream*>(h);
    if (!s->out || n < 0) return 0;
    const uint64_t end = s->pos + uint64_t(n);
    if (end > (uint64_t(1) << 40)) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buf);
    if (s->pos == s->out->size()) {
        // Appending, as nearly every write is: no zero fill of bytes about to be written.
        s->out->insert(s->out->end(), bytes, bytes + n);
    } else {
        if (end > s->out->size()) s->out->resize(size_t(end));
        std::memcpy(s->out->data() + s->pos, bytes, size_t(n));
    }
    s->pos = end;
    return n;
}

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<MemoryStream*>(h);
    uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->Size() : 0;
    const int64_t delta = int64_t(off);
    if (delta < 0 && uint64_t(-delta) > base) return toff_t(-1);
    s->pos = base + uint64_t(delta);
    return s->pos;
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t h) { return static_cast<MemoryStream*>(h)->Size(); }

int MapProc(thandle_t h, void** base, toff_t* size) {
    auto* s = static_cast<MemoryStream*>(h);
    if (s->out || s->fd >= 0) return 0;
    *base = const_cast<uint8_t*>(s->in.data());
    *size = s->in.size();
    return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

const uint8_t* MemoryStream::Data() const { return out ? out->data() : in.data(); }
uint64_t MemoryStream::Size() const { return out ? out->size() : fd >= 0 ? fdSize : in.size(); }

size_t MemoryStream::ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const {
    const uint64_t size = Size();
    if (offset >= size) return 0;
    count = size_t(std::min<uint64_t>(count, size - offset));
    if (fd < 0) {
        std::memcpy(buffer, Data() + offset, count);
        return count;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, count - done, off_t(offset + done));
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

TiffHandle::~TiffHandle() { Close(); }

void TiffHandle::Close() {
    if (tif) TIFFClose(tif);
    tif = nullptr;
}

bool TiffHandle::Open(const char* name, const char* mode, uint64_t maxSingleAlloc) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return false;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, OnError, &diagnostics);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, OnWarning, &diagnostics);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(std::min<uint64_t>(maxSingleAlloc, uint64_t(INT64_MAX))));
    tif = TIFFClientOpenExt(name, mode, &stream, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc,
                            opts);
    TIFFOpenOptionsFree(opts);
    return tif != nullptr;
}

}  // namespace tiffio

using tiffio::TiffHandle;

namespace {

// What libtiff may allocate at once for us (directory arrays, tag data, codec state).
constexpr uint64_t kMaxLibraryAlloc = uint64_t(256) << 20;

enum class PageKind { Bilevel, Gray, Palette, PaletteRgb, Rgb, Cmyk, ViaRgba };

struct PageLayout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    uint16_t format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint16_t predictor = PREDICTOR_NONE;
    bool swapped = false;  // the file's byte order is not the machine's
    int colorSamples = 1;
    int alphaIndex = -1;  // the sample holding alpha, or -1
    bool associated = false;
    PageKind kind = PageKind::Gray;
    std::vector<uint8_t> map;  // red, green, blue bytes of each colour-map entry
};

// How many bytes a decoded strip, tile or RGBA block may have.
uint64_t BlockByteLimit(const DecodeLimits& limits) { return std::max<uint64_t>(limits.maxSampleBits / 8, 1); }

// A value of 0..max to 0..255, rounded.
inline uint8_t Scale(uint64_t v, uint64_t max) { return uint8_t((v * 255 + max / 2) / max); }

// Value x 255 / alpha, rounded and clamped: colour premultiplied by alpha back to straight colour.
inline uint8_t Unpremultiply(uint8_t v, uint8_t a) {
    if (a == 0) return 0;
    if (a == 255) return v;
    const unsigned q = (unsigned(v) * 255 + a / 2) / a;
    return uint8_t(std::min(q, 255u));
}

DecodeResult AnalysePage(TIFF* tif, const DecodeLimits& limits, PageLayout& p) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height))
        return DecodeResult::Damaged;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric)) p.photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &p.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &p.fillOrder);
    if (p.compression == COMPRESSION_LZW || p.compression == COMPRESSION_ADOBE_DEFLATE ||
        p.compression == COMPRESSION_DEFLATE || p.compression == COMPRESSION_LZMA || p.compression == COMPRESSION_ZSTD)
        TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &p.predictor);
    p.swapped = TIFFIsByteSwapped(tif) != 0;
    if (p.width == 0 || p.height == 0 || p.samples == 0 || p.bits == 0) return DecodeResult::Damaged;
    if (!limits.Allows(p.width, p.height, p.samples, p.bits)) return DecodeResult::TooLarge;
    if (p.samples > 32) return DecodeResult::Unsupported;
    const bool intSamples = p.format == SAMPLEFORMAT_UINT || p.format == SAMPLEFORMAT_INT;
    if (intSamples ? p.bits > 32 : (p.format != SAMPLEFORMAT_IEEEFP || (p.bits != 32 && p.bits != 64)))
        return DecodeResult::Unsupported;

    switch (p.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        p.colorSamples = 1;
        p.kind = p.samples == 1 && p.bits == 1 ? PageKind::Bilevel : PageKind::Gray;
        break;
    case PHOTOMETRIC_RGB:
        p.colorSamples = 3;
        p.kind = PageKind::Rgb;
        break;
    case PHOTOMETRIC_PALETTE: {
        p.colorSamples = 1;
        if (p.format != SAMPLEFORMAT_UINT || p.bits > 16) return DecodeResult::Unsupported;
        // A two-colour palette page stays a 1-bit picture; others up to 8 bits become 8-bit ones.
        p.kind = p.bits == 1 && p.samples == 1 ? PageKind::Bilevel
                 : p.bits <= 8                 ? PageKind::Palette
                                               : PageKind::PaletteRgb;
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) return DecodeResult::Damaged;
        const size_t n = size_t(1) << p.bits;
        // Maps of 16-bit values give their high bytes (as libtiff's RGBA interface takes them); a map whose values all
        // fit a byte was written with 8-bit values (a common mistake) and is taken as it is.
        bool wide = false;
        for (size_t i = 0; i < n && !wide; ++i) wide = r[i] > 255 || g[i] > 255 || b[i] > 255;
        p.map.resize(3 * n);
        for (size_t i = 0; i < n; ++i) {
            const auto cvt = [wide](uint16_t v) { return uint8_t(wide ? v >> 8 : v); };
            p.map[3 * i] = cvt(r[i]), p.map[3 * i + 1] = cvt(g[i]), p.map[3 * i + 2] = cvt(b[i]);
        }
        break;
    }
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inkSet = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
        p.colorSamples = 4;
        p.kind = inkSet == INKSET_CMYK && p.samples >= 4 ? PageKind::Cmyk : PageKind::ViaRgba;
        break;
    }
    case PHOTOMETRIC_YCBCR:
        if (p.compression == COMPRESSION_JPEG && p.planar == PLANARCONFIG_CONTIG && p.bits == 8) {
            // libjpeg converts to RGB and upsamples.
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            p.colorSamples = 3;
            p.kind = PageKind::Rgb;
        } else {
            p.kind = PageKind::ViaRgba;
        }
        break;
    default: p.kind = PageKind::ViaRgba; break;
    }
    if (p.compression == COMPRESSION_OJPEG) p.kind = PageKind::ViaRgba;
    if (p.kind == PageKind::ViaRgba) {
        char message[1024];
        if (!TIFFRGBAImageOK(tif, message)) return DecodeResult::Unsupported;
        return DecodeResult::Ok;
    }
    if (p.samples < p.colorSamples) return DecodeResult::Damaged;

    // Alpha: the first extra sample, when it is one.
    const int extras = p.samples - p.colorSamples;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    const bool tagged = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0 &&
                        extraTypes && extraCount <= extras;
    if (extras >= 1) {
        const int type = tagged ? extraTypes[0] : -1;
        if (type == EXTRASAMPLE_ASSOCALPHA) {
            p.alphaIndex = p.colorSamples, p.associated = true;
        } else if (type == EXTRASAMPLE_UNASSALPHA) {
            p.alphaIndex = p.colorSamples;
        } else if (p.kind == PageKind::Rgb) {
            // An RGB file's fourth sample, unspecified or without the tag, is premultiplied alpha
            // (as libtiff's RGBA interface reads it).
            p.alphaIndex = 3, p.associated = true;
        } else if (type < 0) {
            p.alphaIndex = p.colorSamples;  // grey or palette with an untagged second sample
        }
    }
    if (p.kind == PageKind::Bilevel && p.alphaIndex >= 0) p.kind = PageKind::Gray;
    return DecodeResult::Ok;
}

// Hands each of `count` integer samples of a row to store(i, value) as its unsigned bit pattern
// (0 .. 2^bits - 1). Samples of 16 and 32 bits are in the machine's order (libtiff swapped
// them); other depths are a bit stream, most significant bit first, as writers lay them out.
// libtiff byte-swaps 24-bit samples of files in the other byte order, which turns their bit
// stream around.
template <typename Store>
void UnpackRaw(const uint8_t* src, size_t count, const PageLayout& p, Store store) {
    const unsigned bits = p.bits;
    switch (bits) {
    case 8:
        for (size_t i = 0; i < count; ++i) store(i, src[i]);
        return;
    case 16:
        for (size_t i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, src + 2 * i, 2);
            store(i, v);
        }
        return;
    case 24:
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* q = src + 3 * i;
            const uint32_t v = p.swapped ? q[0] | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16)
                                         : q[2] | (uint32_t(q[1]) << 8) | (uint32_t(q[0]) << 16);
            store(i, v);
        }
        return;
    case 32:
        for (size_t i = 0; i < count; ++i) {
            uint32_t v;
            std::memcpy(&v, src + 4 * i, 4);
            store(i, v);
        }
        return;
    default: break;
    }
    // Bit stream.
    uint64_t bitPos = 0;
    for (size_t i = 0; i < count; ++i) {
        uint64_t v = 0;
        for (unsigned left = bits; left > 0;) {
            const uint8_t byte = src[bitPos >> 3];
            const unsigned offset = unsigned(bitPos & 7);
            const unsigned take = std::min(left, 8 - offset);
            const unsigned part = (byte >> (8 - offset - take)) & ((1u << take) - 1);
            v = (v << take) | part;
            left -= take;
            bitPos += take;
        }
        store(i, v);
    }
}

// Float sample i of a row (32 or 64 bits in the machine's order), clamped to 0 .. 1; NaN is 0.
double FloatSample(const uint8_t* src, size_t i, unsigned bits) {
    double v;
    if (bits == 32) {
        float f;
        std::memcpy(&f, src + 4 * i, 4);
        v = f;
    } else {
        std::memcpy(&v, src + 8 * i, 8);
    }
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

// Unpacks `count` samples of a row into 8-bit values, out[i * step] (floats of 32 and 64 bits
// in the machine's order; integers as UnpackRaw reads them).
void UnpackSamples(const uint8_t* src, size_t count, const PageLayout& p, uint8_t* out, size_t step) {
    const unsigned bits = p.bits;
    if (p.format == SAMPLEFORMAT_IEEEFP) {
        for (size_t i = 0; i < count; ++i) out[i * step] = uint8_t(FloatSample(src, i, bits) * 255.0 + 0.5);
        return;
    }
    // Signed integers are taken by their bit patterns, as libtiff's RGBA interface (and so
    // tiff2rgba) takes them: the same samples as unsigned ones of the depth, negatives above
    // the positives.
    if (bits == 8) {
        if (step == 1)
            std::memcpy(out, src, count);
        else
            for (size_t i = 0; i < count; ++i) out[i * step] = src[i];
        return;
    }
    if (bits == 16) {
        for (size_t i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, src + 2 * i, 2);
            out[i * step] = uint8_t((uint32_t(v) * 255 + 32767) / 65535);
        }
        return;
    }
    const uint64_t max = (uint64_t(1) << bits) - 1;
    UnpackRaw(src, count, p, [&](size_t i, uint64_t raw) { out[i * step] = Scale(raw, max); });
}

// Unpacks `count` samples at full precision, out[i * step]: integers as their bit patterns,
// floats as 0 .. 65535.
void UnpackWide(const uint8_t* src, size_t count, const PageLayout& p, uint32_t* out, size_t step) {
    if (p.format == SAMPLEFORMAT_IEEEFP) {
        for (size_t i = 0; i < count; ++i) out[i * step] = uint32_t(FloatSample(src, i, p.bits) * 65535.0 + 0.5);
        return;
    }
    UnpackRaw(src, count, p, [&](size_t i, uint64_t raw) { out[i * step] = uint32_t(raw); });
}

// Palette indices, unscaled.
void UnpackIndices(const uint8_t* src, size_t count, unsigned bits, uint32_t* out, size_t step) {
    if (bits == 8) {
        for (size_t i = 0; i < count; ++i) out[i * step] = src[i];
        return;
    }
    if (bits == 16) {
        for (size_t i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, src + 2 * i, 2);
            out[i * step] = v;
        }
        return;
    }
    uint64_t bitPos = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        for (unsigned left = bits; left > 0;) {
            const unsigned offset = unsigned(bitPos & 7);
            const unsigned take = std::min(left, 8 - offset);
            v = (v << take) | ((src[bitPos >> 3] >> (8 - offset - take)) & ((1u << take) - 1));
            left -= take;
            bitPos += take;
        }
        out[i * step] = v;
    }
}

// Turns decoded rows into the page's picture (rows in file order; orientation comes later).
class RowConverter {
public:
    RowConverter(const PageLayout& p, CDibImage& pic) : p_(p), pic_(pic) {
        norm_.resize(size_t(p.width) * p.samples);
        if (p.kind == PageKind::Palette || p.kind == PageKind::PaletteRgb) index_.resize(size_t(p.width) * p.samples);
        // Premultiplied colour deeper than 8 bits is divided by its alpha before it is cut to 8
        // bits: cut first, a faint pixel's colour would be lost in the rounding.
        precise_ = p.associated && p.alphaIndex >= 0 && p.bits > 8 &&
                   (p.kind == PageKind::Rgb || (p.kind == PageKind::Gray && p.photometric == PHOTOMETRIC_MINISBLACK));
        if (precise_) wide_.resize(size_t(p.width) * p.samples);
    }

    // `planes` holds one pointer for contiguous samples, else one a sample; each points at the
    // segment's first pixel. The segment is `count` pixels of file row y from column x0.
    void Convert(const uint8_t* const* planes, uint32_t y, uint32_t x0, uint32_t count) {
        uint8_t* row = pic_.GetBits() + size_t(pic_.height - 1 - y) * size_t(pic_.stride);
        uint8_t* mask = pic_.HasMask() ? pic_.mask.get() + size_t(y) * p_.width + x0 : nullptr;
        const size_t spp = p_.samples;
        if (p_.kind == PageKind::Bilevel) {
            CopyBits(planes[0], row, x0, count);
            return;
        }
        const bool separate = p_.planar == PLANARCONFIG_SEPARATE;
        const bool indexed = p_.kind == PageKind::Palette || p_.kind == PageKind::PaletteRgb;
        if (!separate) {
            if (indexed) {
                UnpackIndices(planes[0], count * spp, p_.bits, index_.data(), 1);
                if (p_.alphaIndex >= 0) UnpackSamples(planes[0], count * spp, p_, norm_.data(), 1);
            } else {
                UnpackSamples(planes[0], count * spp, p_, norm_.data(), 1);
            }
        } else {
            for (size_t s = 0; s < spp; ++s) {
                if (indexed && s == 0)
                    UnpackIndices(planes[s], count, p_.bits, index_.data(), spp);
                else
                    UnpackSamples(planes[s], count, p_, norm_.data() + s, spp);
            }
        }
        if (precise_) StraightenColour(planes, count, separate);
        const uint8_t* n = norm_.data();
        const int ai = p_.alphaIndex;
        const bool associated = p_.associated && !precise_;
        switch (p_.kind) {
        case PageKind::Gray: {
            uint8_t* out = row + x0;
            const bool invert = p_.photometric == PHOTOMETRIC_MINISWHITE;
            for (uint32_t x = 0; x < count; ++x, n += spp) {
                uint8_t v = invert ? uint8_t(255 - n[0]) : n[0];
                if (ai >= 0) {
                    if (associated) v = Unpremultiply(v, n[ai]);
                    mask[x] = n[ai];
                }
                out[x] = v;
            }
            break;
        }
        case PageKind::Rgb: {
            uint8_t* out = row + 3 * size_t(x0);
            if (ai < 0 && spp == 3) {
                for (uint32_t x = 0; x < count; ++x, n += 3, out += 3) out[0] = n[2], out[1] = n[1], out[2] = n[0];
                break;
            }
            for (uint32_t x = 0; x < count; ++x, n += spp, out += 3) {
                uint8_t r = n[0], g = n[1], b = n[2];
                if (ai >= 0) {
                    const uint8_t a = n[ai];
                    if (associated) r = Unpremultiply(r, a), g = Unpremultiply(g, a), b = Unpremultiply(b, a);
                    mask[x] = a;
                }
                out[0] = b, out[1] = g, out[2] = r;
            }
            break;
        }
        case PageKind::Cmyk: {
            uint8_t* out = row + 3 * size_t(x0);
            for (uint32_t x = 0; x < count; ++x, n += spp, out += 3) {
                // libtiff's RGBA conversion of inks, so both readers agree.
                const unsigned k = 255u - n[3];
                out[2] = uint8_t(k * (255u - n[0]) / 255u);
                out[1] = uint8_t(k * (255u - n[1]) / 255u);
                out[0] = uint8_t(k * (255u - n[2]) / 255u);
                if (ai >= 0) {
                    if (p_.associated)
                        for (int c = 0; c < 3; ++c) out[c] = Unpremultiply(out[c], n[ai]);
                    mask[x] = n[ai];
                }
            }
            break;
        }
        case PageKind::Palette: {
            uint8_t* out = row + x0;
            const uint32_t* idx = index_.data();
            const uint32_t last = uint32_t(p_.map.size() / 3 - 1);
            for (uint32_t x = 0; x < count; ++x, idx += spp, n += spp) {
                out[x] = uint8_t(std::min(idx[0], last));
                if (ai >= 0) mask[x] = n[ai];
            }
            break;
        }
        case PageKind::PaletteRgb: {
            uint8_t* out = row + 3 * size_t(x0);
            const uint32_t* idx = index_.data();
            const uint32_t last = uint32_t(p_.map.size() / 3 - 1);
            for (uint32_t x = 0; x < count; ++x, idx += spp, n += spp, out += 3) {
                const uint8_t* c = &p_.map[3 * size_t(std::min(idx[0], last))];
                out[0] = c[2], out[1] = c[1], out[2] = c[0];
                if (ai >= 0) mask[x] = n[ai];
            }
            break;
        }
        default: break;
        }
    }

private:
    // The colour samples of norm_ made straight from the full-precision samples.
    void StraightenColour(const uint8_t* const* planes, uint32_t count, bool separate) {
        const size_t spp = p_.samples;
        if (!separate)
            UnpackWide(planes[0], count * spp, p_, wide_.data(), 1);
        else
            for (size_t s = 0; s < spp; ++s) UnpackWide(planes[s], count, p_, wide_.data() + s, spp);
        const size_t ai = size_t(p_.alphaIndex);
        for (uint32_t x = 0; x < count; ++x) {
            const uint32_t* w = wide_.data() + size_t(x) * spp;
            uint8_t* n = norm_.data() + size_t(x) * spp;
            const uint64_t a = w[ai];
            for (int c = 0; c < p_.colorSamples; ++c)
                n[c] = a == 0 ? 0 : uint8_t(std::min<uint64_t>((uint64_t(w[c]) * 255 + a / 2) / a, 255));
        }
    }

    static void CopyBits(const uint8_t* src, uint8_t* row, uint32_t x0, uint32_t count) {
        if (x0 % 8 == 0) {
            std::memcpy(row + x0 / 8, src, (count + 7) / 8);
            return;
        }
        for (uint32_t x = 0; x < count; ++x) {
            const bool bit = (src[x >> 3] >> (7 - (x & 7))) & 1;
            const uint32_t d = x0 + x;
            if (bit)
                row[d >> 3] |= uint8_t(0x80 >> (d & 7));
            else
                row[d >> 3] &= uint8_t(~(0x80 >> (d & 7)));
        }
    }

    const PageLayout& p_;
    CDibImage& pic_;
    std::vector<uint8_t> norm_;
    std::vector<uint32_t> index_;
    std::vector<uint32_t> wide_;
    bool precise_ = false;
};

// Samples of 16 bits and more in the machine's order, as libtiff leaves a strip it decoded.
void SwabSamples(TIFF* tif, const PageLayout& p, uint8_t* buf, size_t size) {
    if (!TIFFIsByteSwapped(tif)) return;
    switch (p.bits) {
    case 16: TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(buf), tmsize_t(size / 2)); break;
    case 24: TIFFSwabArrayOfTriples(buf, tmsize_t(size / 3)); break;
    case 32: TIFFSwabArrayOfLong(reinterpret_cast<uint32_t*>(buf), tmsize_t(size / 4)); break;
    case 64: TIFFSwabArrayOfDouble(reinterpret_cast<double*>(buf), tmsize_t(size / 8)); break;
    default: break;
    }
}

class PageReader {
public:
    PageReader(TiffHandle& h, const PageLayout& p, const TiffReadOptions& o) : h_(h), p_(p), o_(o) {}

    // Fills the picture; a failure when the read was abandoned, a block is beyond the limits, or
    // not even the page's first row could be read. A page read only in part gives Ok here, and
    // Broken() says why its rows from BreakRow() on are missing.
    DecodeResult Read(CDibImage& pic) {
        RowConverter conv(p_, pic);
        DecodeResult r;
        if (p_.kind == PageKind::ViaRgba)
            r = ReadRgba(pic);
        else if (TIFFIsTiled(h_.tif))
            r = ReadTiles(conv);
        else
            r = p_.kind == PageKind::Bilevel ? ReadBilevelStrips(pic) : ReadStrips(conv);
        if (r == DecodeResult::Ok && broken_ != DecodeResult::Ok && breakRow_ == 0) return broken_;
        return r;
    }
    DecodeResult Broken() const { return broken_; }
    uint32_t BreakRow() const { return breakRow_; }

private:
    bool KeepGoing() const { return !o_.keepGoing || o_.keepGoing->load(std::memory_order_relaxed); }

    // Notes that the rows from `row` (in file order) on are not the file's: a strip or tile was
    // missing, cut short or could not be decoded. The first reason stays; the earliest row counts.
    void Break(uint32_t row, DecodeResult why) {
        if (broken_ == DecodeResult::Ok) broken_ = why;
        breakRow_ = std::min(breakRow_, row);
    }

    // Decodes one strip or tile into out (outSize bytes): the bytes the file has for it (never
    // past its end), zeros where decoding stopped. The answer is the number of whole rows it
    // holds: rowCount when it was read whole, fewer when it broke off.
    uint32_t DecodeStrile(uint32_t strile, uint8_t* out, size_t outSize, size_t rowBytes, uint32_t rowCount) {
        TIFF* tif = h_.tif;
        const tiffio::MemoryStream& file = h_.stream;
        int err = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, strile, &err);
        uint64_t count = err ? 0 : TIFFGetStrileByteCountWithErr(tif, strile, &err);
        // The file ends inside the bytes the directory gives the block.
        const bool cut = !err && count > 0 && (offset >= file.Size() || count > file.Size() - offset);
        if (err || offset >= file.Size()) count = 0;
        count = std::min<uint64_t>(count, file.Size() - std::min<uint64_t>(offset, file.Size()));
        const auto rowsIn = [&](size_t bytes) {
            return rowBytes == 0 ? 0 : uint32_t(std::min<size_t>(bytes / rowBytes, rowCount));
        };
        if (p_.compression == COMPRESSION_NONE) {
            const size_t n = count ? file.ReadAt(offset, out, size_t(std::min<uint64_t>(count, outSize))) : 0;
            std::memset(out + n, 0, outSize - n);
            if (p_.fillOrder == FILLORDER_LSB2MSB) TIFFReverseBits(out, tmsize_t(n));
            SwabSamples(tif, p_, out, n);
            if (n >= outSize) return rowCount;
            // Cut off by the file's end, or given too few bytes by the directory.
            breakReason_ = cut ? DecodeResult::Truncated : DecodeResult::Damaged;
            return rowsIn(n);
        }
        raw_.resize(size_t(count) + 8);  // codecs may look a little ahead
        count = count ? file.ReadAt(offset, raw_.data(), size_t(count)) : 0;
        std::fill(raw_.begin() + long(count), raw_.end(), 0);
        std::memset(out, 0, outSize);
        const int errorsBefore = h_.diagnostics.errors, endsBefore = h_.diagnostics.prematureEnds;
        const bool decoded =
            count > 0 && TIFFReadFromUserBuffer(tif, strile, raw_.data(), tmsize_t(count), out, tmsize_t(outSize));
        if (decoded && !cut && h_.diagnostics.errors == errorsBefore && h_.diagnostics.prematureEnds == endsBefore)
            return rowCount;
        breakReason_ = cut ? DecodeResult::Truncated : DecodeResult::Damaged;
        // A codec that stops leaves zeros behind the rows it made: the last byte it wrote that is
        // not zero marks how far it came.
        size_t made = outSize;
        while (made > 0 && out[made - 1] == 0) --made;
        if (!decoded && made > 0) {
            // What was decoded, as a full decode leaves it: in the machine's order, and with
            // horizontal differencing undone (libtiff skips both when the decoder fails). Only
            // the rows it reached: the rest stay zeros.
            const size_t reached = rowBytes ? std::min(outSize, (made + rowBytes - 1) / rowBytes * rowBytes) : outSize;
            SwabSamples(tif, p_, out, reached);
            if (p_.predictor == PREDICTOR_HORIZONTAL) UndoHorizontalDifferencing(out, reached, rowBytes);
        }
        return rowsIn(made) == rowCount ? rowCount - 1 : rowsIn(made);
    }

    // Decodes a strip or tile whose first row is row y0 of the page, noting a break.
    void DecodeBlock(uint32_t strile, uint8_t* out, size_t outSize, size_t rowBytes, uint32_t rowCount, uint32_t y0) {
        const uint32_t rows = DecodeStrile(strile, out, outSize, rowBytes, rowCount);
        if (rows < rowCount) Break(y0 + rows, breakReason_);
    }

    template <typename T>
    static void Accumulate(uint8_t* row, size_t count, size_t stride) {
        for (size_t i = stride; i < count; ++i) {
            T a, b;
            std::memcpy(&a, row + (i - stride) * sizeof(T), sizeof(T));
            std::memcpy(&b, row + i * sizeof(T), sizeof(T));
            b = T(a + b);
            std::memcpy(row + i * sizeof(T), &b, sizeof(T));
        }
    }

    void UndoHorizontalDifferencing(uint8_t* out, size_t outSize, size_t rowBytes) const {
        if (rowBytes == 0) return;
        const size_t stride = p_.planar == PLANARCONFIG_SEPARATE ? 1 : p_.samples;
        for (size_t at = 0; at + rowBytes <= outSize; at += rowBytes) {
            switch (p_.bits) {
            case 8: Accumulate<uint8_t>(out + at, rowBytes, stride); break;
            case 16: Accumulate<uint16_t>(out + at, rowBytes / 2, stride); break;
            case 32: Accumulate<uint32_t>(out + at, rowBytes / 4, stride); break;
            default: break;
            }
        }
    }

    DecodeResult ReadStrips(RowConverter& conv) {
        TIFF* tif = h_.tif;
        uint32_t rps = p_.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
        rps = std::clamp<uint32_t>(rps, 1, p_.height);
        const bool separate = p_.planar == PLANARCONFIG_SEPARATE && p_.samples > 1;
        const uint32_t planes = separate ? p_.samples : 1;
        const uint64_t stripSize = TIFFVStripSize64(tif, rps);
        const uint64_t scanline = TIFFScanlineSize64(tif);
        if (stripSize == 0 || scanline == 0) return DecodeResult::Damaged;
        if (stripSize > BlockByteLimit(o_.limits) || stripSize * planes > BlockByteLimit(o_.limits))
            return DecodeResult::TooLarge;
        const uint32_t perPlane = uint32_t((uint64_t(p_.height) + rps - 1) / rps);
        const uint32_t strips = TIFFNumberOfStrips(tif);
        std::vector<std::vector<uint8_t>> bufs(planes, std::vector<uint8_t>(size_t(stripSize)));
        std::vector<const uint8_t*> ptrs(planes);
        for (uint32_t i = 0; i < perPlane; ++i) {
            if (!KeepGoing()) return DecodeResult::Ok;
            const uint32_t y0 = i * rps;
            const uint32_t rows = std::min(rps, p_.height - y0);
            const size_t size = size_t(std::min<uint64_t>(TIFFVStripSize64(tif, rows), stripSize));
            for (uint32_t pl = 0; pl < planes; ++pl) {
                const uint64_t strile = uint64_t(pl) * perPlane + i;
                if (strile < strips) {
                    DecodeBlock(uint32_t(strile), bufs[pl].data(), size, size_t(scanline), rows, y0);
                } else {
                    std::fill(bufs[pl].begin(), bufs[pl].end(), 0);
                    Break(y0, DecodeResult::Damaged);
                }
            }
            for (uint32_t r = 0; r < rows; ++r) {
                for (uint32_t pl = 0; pl < planes; ++pl) ptrs[pl] = bufs[pl].data() + size_t(r) * scanline;
                conv.Convert(ptrs.data(), y0 + r, 0, p_.width);
            }
        }
        return DecodeResult::Ok;
    }

    // Bilevel rows are the picture's rows as they are, so each strip is decoded straight into
    // the part of the picture its rows take and put in order there: a fax page is often one
    // strip of the whole page, and a buffer of that size costs more in fresh pages than the
    // decoding itself.
    DecodeResult ReadBilevelStrips(CDibImage& pic) {
        TIFF* tif = h_.tif;
        uint32_t rps = p_.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
        rps = std::clamp<uint32_t>(rps, 1, p_.height);
        const uint64_t stripSize = TIFFVStripSize64(tif, rps);
        const uint64_t scanline = TIFFScanlineSize64(tif);
        const size_t stride = size_t(pic.stride);
        if (stripSize == 0 || scanline == 0 || scanline > stride) return DecodeResult::Damaged;
        if (stripSize > BlockByteLimit(o_.limits)) return DecodeResult::TooLarge;
        const uint32_t strips = TIFFNumberOfStrips(tif);
        std::vector<uint8_t> spare(stride);
        for (uint32_t i = 0, y0 = 0; y0 < p_.height; ++i, y0 += rps) {
            if (!KeepGoing()) return DecodeResult::Ok;
            const uint32_t rows = std::min(rps, p_.height - y0);
            // Picture rows run bottom up: the strip's last row is the region's first.
            uint8_t* region = pic.GetBits() + size_t(p_.height - y0 - rows) * stride;
            const size_t size = size_t(rows) * size_t(scanline);
            if (i < strips) {
                DecodeBlock(i, region, size, size_t(scanline), rows, y0);
            } else {
                std::memset(region, 0, size);
                Break(y0, DecodeResult::Damaged);
            }
            // Rows scanline bytes apart, first row first, become rows a stride apart (the
            // last row moved first, so no row overwrites one not yet moved), padding cleared,
            // then turned bottom up.
            for (uint32_t r = rows; r-- > 0;) {
                uint8_t* to = region + size_t(r) * stride;
                std::memmove(to, region + size_t(r) * size_t(scanline), size_t(scanline));
                std::memset(to + scanline, 0, stride - size_t(scanline));
            }
            for (uint32_t a = 0, b = rows - 1; a < b; ++a, --b) {
                uint8_t* ra = region + size_t(a) * stride;
                uint8_t* rb = region + size_t(b) * stride;
                std::memcpy(spare.data(), ra, stride), std::memcpy(ra, rb, stride),
                    std::memcpy(rb, spare.data(), stride);
            }
            if (y0 + rps < y0) break;
        }
        return DecodeResult::Ok;
    }

    DecodeResult ReadTiles(RowConverter& conv) {
        TIFF* tif = h_.tif;
        uint32_t tw = 0, th = 0;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &th) || tw == 0 ||
            th == 0)
            return DecodeResult::Damaged;
        const bool separate = p_.planar == PLANARCONFIG_SEPARATE && p_.samples > 1;
        const uint32_t planes = separate ? p_.samples : 1;
        const uint64_t tileSize = TIFFTileSize64(tif);
        const uint64_t tileRow = TIFFTileRowSize64(tif);
        if (tileSize == 0 || tileRow == 0) return DecodeResult::Damaged;
        if (tileSize > BlockByteLimit(o_.limits) || tileSize * planes > BlockByteLimit(o_.limits))
            return DecodeResult::TooLarge;
        // Tiles far larger than the picture (56080 wide over a 24-pixel page) would be decoded and
        // cleared thousands of times for nothing: all of them together stay within twice the
        // limit (the edges' padding never comes near it).
        const uint64_t across = (uint64_t(p_.width) + tw - 1) / tw, down = (uint64_t(p_.height) + th - 1) / th;
        if (across * down > 2 * BlockByteLimit(o_.limits) / (tileSize * planes)) return DecodeResult::TooLarge;
        const uint32_t tiles = TIFFNumberOfTiles(tif);
        std::vector<std::vector<uint8_t>> bufs(planes, std::vector<uint8_t>(size_t(tileSize)));
        std::vector<const uint8_t*> ptrs(planes);
        for (uint32_t ty = 0; ty < p_.height; ty += th) {
            for (uint32_t tx = 0; tx < p_.width; tx += tw) {
                if (!KeepGoing()) return DecodeResult::Ok;
                const uint32_t cols = std::min(tw, p_.width - tx), rows = std::min(th, p_.height - ty);
                for (uint32_t pl = 0; pl < planes; ++pl) {
                    const uint32_t tile = TIFFComputeTile(tif, tx, ty, 0, uint16_t(pl));
                    if (tile < tiles) {
                        // A tile's rows past the page's foot are padding: only those inside count,
                        // unless the file ends inside the tile (a codec that fills in what is
                        // missing shows no break at all).
                        const uint32_t whole =
                            DecodeStrile(tile, bufs[pl].data(), size_t(tileSize), size_t(tileRow), th);
                        if (whole < rows || (whole < th && breakReason_ == DecodeResult::Truncated))
                            Break(ty + std::min(whole, rows), breakReason_);
                    } else {
                        std::fill(bufs[pl].begin(), bufs[pl].end(), 0);
                        Break(ty, DecodeResult::Damaged);
                    }
                }
                for (uint32_t r = 0; r < rows; ++r) {
                    for (uint32_t pl = 0; pl < planes; ++pl) ptrs[pl] = bufs[pl].data() + size_t(r) * tileRow;
                    conv.Convert(ptrs.data(), ty + r, tx, cols);
                }
                if (tx + tw < tx) break;
            }
            if (ty + th < ty) break;
        }
        return DecodeResult::Ok;
    }

    // Colour spaces only libtiff converts: a block of rows at a time through its RGBA interface,
    // asked for the file's own orientation so that rows come in file order.
    DecodeResult ReadRgba(CDibImage& pic) {
        TIFF* tif = h_.tif;
        uint32_t block = p_.height;
        if (TIFFIsTiled(tif)) {
            if (!TIFFGetField(tif, TIFFTAG_TILELENGTH, &block)) return DecodeResult::Damaged;
        } else {
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &block);
        }
        block = std::clamp<uint32_t>(block, 1, p_.height);
        if (uint64_t(p_.width) * block * 4 > BlockByteLimit(o_.limits)) return DecodeResult::TooLarge;
        char message[1024] = {};
        TIFFRGBAImage rgba;
        if (!TIFFRGBAImageBegin(&rgba, tif, 0, message)) return DecodeResult::Unsupported;
        rgba.req_orientation = rgba.orientation;
        const bool alpha = rgba.alpha != 0;
        std::vector<uint32_t> raster(size_t(p_.width) * block);
        for (uint32_t y0 = 0; y0 < p_.height; y0 += block) {
            if (!KeepGoing()) break;
            const uint32_t rows = std::min(block, p_.height - y0);
            std::fill(raster.begin(), raster.end(), 0u);
            rgba.row_offset = int(y0);
            rgba.col_offset = 0;
            const int endsBefore = h_.diagnostics.prematureEnds;
            if (!TIFFRGBAImageGet(&rgba, raster.data(), p_.width, rows))
                Break(y0, FileCutShort());
            else if (h_.diagnostics.prematureEnds != endsBefore)
                // The codec filled in what its data lacked: how far the data went is not known,
                // the block's last row at least is not the file's.
                Break(y0 + rows - 1, FileCutShort());
            for (uint32_t r = 0; r < rows; ++r) {
                const uint32_t y = y0 + r;
                uint8_t* out = pic.GetBits() + size_t(pic.height - 1 - y) * size_t(pic.stride);
                uint8_t* mask = alpha ? pic.mask.get() + size_t(y) * p_.width : nullptr;
                const uint32_t* src = raster.data() + size_t(r) * p_.width;
                for (uint32_t x = 0; x < p_.width; ++x, out += 3) {
                    const uint32_t v = src[x];
                    uint8_t red = uint8_t(TIFFGetR(v)), green = uint8_t(TIFFGetG(v)), blue = uint8_t(TIFFGetB(v));
                    if (alpha) {
                        // The interface hands back premultiplied colour.
                        const uint8_t a = uint8_t(TIFFGetA(v));
                        red = Unpremultiply(red, a), green = Unpremultiply(green, a), blue = Unpremultiply(blue, a);
                        mask[x] = a;
                    }
                    out[0] = blue, out[1] = green, out[2] = red;
                }
            }
        }
        TIFFRGBAImageEnd(&rgba);
        return DecodeResult::Ok;
    }

    // Truncated when the file ends inside the bytes of any strip or tile, else Damaged.
    DecodeResult FileCutShort() const {
        TIFF* tif = h_.tif;
        const uint64_t size = h_.stream.Size();
        const uint32_t n = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        for (uint32_t i = 0; i < n; ++i) {
            int err = 0;
            const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &err);
            const uint64_t count = err ? 0 : TIFFGetStrileByteCountWithErr(tif, i, &err);
            if (!err && count > 0 && (offset >= size || count > size - offset)) return DecodeResult::Truncated;
        }
        return DecodeResult::Damaged;
    }

    TiffHandle& h_;
    const PageLayout& p_;
    const TiffReadOptions& o_;
    std::vector<uint8_t> raw_;
    DecodeResult broken_ = DecodeResult::Ok;       // why rows are missing, Ok when none is
    uint32_t breakRow_ = UINT32_MAX;               // the first row (file order) not read
    DecodeResult breakReason_ = DecodeResult::Ok;  // why the last DecodeStrile broke off
};

// Applies the file's orientation as libtiff's RGBA interface does: mirrored and upside-down
// variants flip; the transposed ones (5-8) are taken as their untransposed counterparts.
void ApplyOrientation(CDibImage& pic, uint16_t orientation) {
    const bool flipH = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
                       orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
    const bool flipV = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
                       orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
    const int w = pic.width, h = pic.height, bits = pic.bitCount;
    const size_t stride = size_t(pic.stride);
    uint8_t* bits0 = pic.GetBits();
    if (flipV) {
        std::vector<uint8_t> tmp(std::max(stride, size_t(w)));
        for (int y = 0; y < h / 2; ++y) {
            uint8_t* a = bits0 + size_t(y) * stride;
            uint8_t* b = bits0 + size_t(h - 1 - y) * stride;
            std::memcpy(tmp.data(), a, stride), std::memcpy(a, b, stride), std::memcpy(b, tmp.data(), stride);
            if (pic.HasMask()) {
                uint8_t* ma = pic.mask.get() + size_t(y) * w;
                uint8_t* mb = pic.mask.get() + size_t(h - 1 - y) * w;
                std::swap_ranges(ma, ma + w, mb);
            }
        }
    }
    if (flipH) {
        for (int y = 0; y < h; ++y) {
            uint8_t* row = bits0 + size_t(y) * stride;
            if (bits == 1) {
                std::vector<bool> px(static_cast<size_t>(w));
                for (int x = 0; x < w; ++x) px[size_t(x)] = (row[x >> 3] >> (7 - (x & 7))) & 1;
                for (int x = 0; x < w; ++x) {
                    const uint8_t m = uint8_t(0x80 >> (x & 7));
                    if (px[size_t(w - 1 - x)])
                        row[x >> 3] |= m;
                    else
                        row[x >> 3] &= uint8_t(~m);
                }
            } else {
                const int bpp = bits / 8;
                for (int x = 0; x < w / 2; ++x)
                    std::swap_ranges(row + x * bpp, row + (x + 1) * bpp, row + (w - 1 - x) * bpp);
            }
            if (pic.HasMask()) {
                uint8_t* m = pic.mask.get() + size_t(y) * w;
                std::reverse(m, m + w);
            }
        }
    }
}

Palette MapPalette(const PageLayout& p) {
    std::vector<PaletteEntry> entries;
    if (p.kind == PageKind::Bilevel && p.photometric != PHOTOMETRIC_PALETTE) {
        const uint8_t first = p.photometric == PHOTOMETRIC_MINISWHITE ? 255 : 0;
        entries = {{first, first, first, 0}, {uint8_t(255 - first), uint8_t(255 - first), uint8_t(255 - first), 0}};
    } else {
        const size_t n = std::min<size_t>(p.map.size() / 3, 256);
        for (size_t i = 0; i < n; ++i) entries.push_back({p.map[3 * i], p.map[3 * i + 1], p.map[3 * i + 2], 0});
    }
    return Palette(std::move(entries));
}

// One page into a picture, through a one-layer layered image. A page read only in part comes
// back with the reason of its break in `result`; null with the reason when nothing was read.
std::unique_ptr<CDibImage> ReadPage(TiffHandle& h, const TiffReadOptions& o, DecodeResult& result) {
    PageLayout p;
    if ((result = AnalysePage(h.tif, o.limits, p)) != DecodeResult::Ok) return nullptr;
    const bool alpha = p.kind == PageKind::ViaRgba ? false : p.alphaIndex >= 0;
    bool rgbaAlpha = false;
    if (p.kind == PageKind::ViaRgba) {
        uint16_t count = 0;
        uint16_t* types = nullptr;
        // The interface's alpha rule: the first extra sample, when the file has one.
        rgbaAlpha = TIFFGetField(h.tif, TIFFTAG_EXTRASAMPLES, &count, &types) && count > 0;
    }
    int baseType = kBaseRgb, layerType = kLayerRgb;
    switch (p.kind) {
    case PageKind::Bilevel:
        if (p.photometric == PHOTOMETRIC_PALETTE) {
            baseType = kBaseIndexed, layerType = kLayerIndexedType;
            break;
        }
        [[fallthrough]];
    case PageKind::Gray: baseType = kBaseGray, layerType = alpha ? kLayerGrayAlphaType : kLayerGrayType; break;
    case PageKind::Palette:
        baseType = kBaseIndexed, layerType = alpha ? kLayerIndexedAlphaType : kLayerIndexedType;
        break;
    default: layerType = alpha || rgbaAlpha ? kLayerRgbAlpha : kLayerRgb; break;
    }
    auto layered = CreateLayeredImage(int(p.width), int(p.height), baseType, o.settings, o.limits);
    if (!layered) {
        result = DecodeResult::TooLarge;
        return nullptr;
    }
    // The page's picture is made at its own depth and handed to the layer whole: a layer made
    // by type would first allocate and clear a picture (8 bits a pixel for a 1-bit page) that
    // this one replaces.
    auto made = std::make_unique<CDibImage>(o.settings);
    bool ok = false;
    if (p.kind == PageKind::Bilevel || p.kind == PageKind::Palette) {
        const Palette pal = MapPalette(p);
        ok = made->Create(int(p.width), int(p.height), p.kind == PageKind::Bilevel ? 1 : 8, &pal);
        SetLayeredImagePalette(*layered, std::span(p.map).first(std::min<size_t>(p.map.size(), 768)));
    } else if (p.kind == PageKind::Gray) {
        ok = made->CreateGray(int(p.width), int(p.height));
    } else {
        ok = made->Create(int(p.width), int(p.height), 24);
    }
    const bool layerAlpha =
        layerType == kLayerRgbAlpha || layerType == kLayerGrayAlphaType || layerType == kLayerIndexedAlphaType;
    if (!ok) {
        result = DecodeResult::TooLarge;
        return nullptr;
    }
    if (layerAlpha) made->CreateMask(255);
    auto background = std::make_unique<ImageLayer>();
    background->width = int(p.width), background->height = int(p.height);
    background->type = layerType;
    background->hasAlpha = layerAlpha;
    background->bytesPerPixel = (layerType == kLayerRgb || layerType == kLayerRgbAlpha ? 3 : 1) + (layerAlpha ? 1 : 0);
    background->pixels = std::move(made);
    ImageLayer* layer = layered->AddLayer(std::move(background));
    if (!layer) {
        result = DecodeResult::TooLarge;
        return nullptr;
    }
    CDibImage& pic = *layer->pixels;
    PageReader reader(h, p, o);
    if ((result = reader.Read(pic)) != DecodeResult::Ok) return nullptr;
    if (o.keepGoing && !o.keepGoing->load()) return nullptr;
    // A page read only in part is kept, with the reason of the break as its result.
    result = reader.Broken();
    ApplyOrientation(pic, p.orientation);

    ImageLayer* flat = FlattenVisibleLayers(*layered);
    if (!flat || !flat->pixels) {
        result = DecodeResult::Damaged;
        return nullptr;
    }
    std::unique_ptr<CDibImage> out = std::move(flat->pixels);
    out->saveBitCount = out->bitCount;
    return out;
}

void StoreDocumentValues(TIFF* tif, ImageDocValues& doc) {
    uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0)
        doc.AddTag(CreateImageTag("tif_icc_profile", 0, std::span(static_cast<const uint8_t*>(icc), iccSize)));
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    doc.tiffCompression = compression;
    const char* description = nullptr;
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description) {
        std::string_view text(description);
        doc.AddTag(CreateCommentTag(text.substr(0, 240)));
    }
    float xres = 0, yres = 0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) && xres > 0 &&
        yres > 0 && std::isfinite(xres) && std::isfinite(yres)) {
        uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        const double factor = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        doc.xDpi = int32_t(std::min(std::lround(xres * factor), long(INT32_MAX)));
        doc.yDpi = int32_t(std::min(std::lround(yres * factor), long(INT32_MAX)));
    }
}

// Why the directory behind the one at `here` could not be read: Truncated when the file ends
// before that directory's entries do, else Damaged.
DecodeResult NextDirectoryFailure(const TiffHandle& h, uint64_t here) {
    TIFF* tif = h.tif;
    const bool big = TIFFIsBigTIFF(tif) != 0, bigEndian = TIFFIsBigEndian(tif) != 0;
    const uint64_t size = h.stream.Size();
    const auto number = [&](uint64_t at, size_t bytes, uint64_t& value) {
        uint8_t b[8] = {};
        if (at > size || h.stream.ReadAt(at, b, bytes) != bytes) return false;
        value = 0;
        for (size_t i = 0; i < bytes; ++i) value = value << 8 | b[bigEndian ? i : bytes - 1 - i];
        return true;
    };
    const size_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, offsetBytes = big ? 8 : 4;
    uint64_t count = 0, next = 0;
    if (!number(here, countBytes, count) || count > size ||
        !number(here + countBytes + count * entryBytes, offsetBytes, next))
        return DecodeResult::Damaged;  // the current directory was read whole
    if (next >= size || !number(next, countBytes, count)) return DecodeResult::Truncated;
    return count <= size && next + countBytes + count * entryBytes + offsetBytes > size ? DecodeResult::Truncated
                                                                                        : DecodeResult::Damaged;
}

}  // namespace

namespace {

// Reads the directory behind the current one. A directory that is named but cannot be read
// (the file cut short before it, or damaged) ends the pages with its reason in `partial`.
bool NextDirectory(TiffHandle& h, DecodeResult& partial) {
    const uint64_t here = TIFFCurrentDirOffset(h.tif);
    if (TIFFReadDirectory(h.tif)) return true;
    if (partial == DecodeResult::Ok) partial = NextDirectoryFailure(h, here);
    return false;
}

// The pages of the file behind the handle's stream.
std::unique_ptr<CDibImage> ReadTiffStream(TiffHandle& h, ImageDocValues* doc, const TiffReadOptions& options,
                                          DecodeResult* result) {
    DecodeResult r = DecodeResult::Damaged;
    DecodeResult partial = DecodeResult::Ok;  // the break of a page read only in part
    const auto finish = [&](std::unique_ptr<CDibImage> image) {
        if (result) *result = image ? partial : r;
        return image;
    };
    // Classic and big TIFF alike: the byte-order mark, then libtiff checks the rest.
    uint8_t mark[2] = {};
    if (h.stream.Size() < 8 || h.stream.ReadAt(0, mark, 2) != 2 || mark[0] != mark[1] ||
        (mark[0] != 'I' && mark[0] != 'M'))
        return finish(nullptr);
    if (!h.Open("tiff", "r", kMaxLibraryAlloc)) return finish(nullptr);
    std::vector<std::unique_ptr<CDibImage>> pages;
    uint64_t totalBytes = 0;
    uint32_t seen = 0;
    int colourMapsLost = 0;  // of the directories read so far
    // What a page's picture takes: a bit a pixel for bilevel pages, a byte for grey and palette
    // pages, three for the others (masks aside).
    const auto pictureBytes = [](TIFF* tif) {
        uint32_t w = 0, ht = 0;
        uint16_t bits = 1, spp = 1;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &ht);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        const uint64_t pixels = uint64_t(w) * ht;
        return bits == 1 && spp == 1 ? pixels / 8 : spp == 1 && bits <= 8 ? pixels : pixels * 3;
    };
    do {
        if (++seen > options.maxPages) break;
        // The directory was read before its page: a colour map lost with it leaves the page's
        // indexes shown as greys, only part of what the file held.
        const bool colourMapLost = h.diagnostics.lostColourMaps != colourMapsLost;
        colourMapsLost = h.diagnostics.lostColourMaps;
        if (!pages.empty()) {
            uint32_t subfile = 0;
            if (TIFFGetField(h.tif, TIFFTAG_SUBFILETYPE, &subfile) && (subfile & FILETYPE_REDUCEDIMAGE)) continue;
            if (totalBytes + pictureBytes(h.tif) > options.maxTotalBytes) break;
        }
        DecodeResult pageResult = DecodeResult::Ok;
        auto page = ReadPage(h, options, pageResult);
        if (page && colourMapLost && pageResult == DecodeResult::Ok) pageResult = DecodeResult::Truncated;
        if (options.keepGoing && !options.keepGoing->load()) return finish(nullptr);
        if (!page) {
            if (pages.empty()) {
                r = pageResult;
                return finish(nullptr);
            }
            // A later page that cannot be read ends the chain: the pages before stay, shown as
            // part of the file.
            if (partial == DecodeResult::Ok) partial = pageResult;
            break;
        }
        if (pageResult != DecodeResult::Ok && partial == DecodeResult::Ok) partial = pageResult;
        if (pages.empty() && doc) StoreDocumentValues(h.tif, *doc);
        totalBytes += uint64_t(page->stride) * uint64_t(page->height);
        pages.push_back(std::move(page));
    } while (!options.firstPageOnly && !TIFFLastDirectory(h.tif) && NextDirectory(h, partial));
    if (pages.empty()) return finish(nullptr);
    for (size_t i = pages.size() - 1; i > 0; --i) pages[i - 1]->SetNextPages(std::move(pages[i]));
    if (doc) doc->pageCount = int32_t(pages.size());
    return finish(std::move(pages.front()));
}

// A regular file opened for reading (a FIFO or device could block or never end).
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0) size_ = uint64_t(st.st_size);
    }
    ~InputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    bool Ok() const { return fd_ >= 0; }
    void Attach(tiffio::MemoryStream& stream) const {
        stream.fd = fd_;
        stream.fdSize = size_;
    }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<CDibImage> ReadTiffMemory(std::span<const uint8_t> bytes, ImageDocValues* doc,
                                          const TiffReadOptions& options, DecodeResult* result) {
    TiffHandle h;
    h.stream.in = bytes;
    return ReadTiffStream(h, doc, options, result);
}

std::unique_ptr<CDibImage> ReadTiffFile(const std::filesystem::path& path, ImageDocValues* doc,
                                        const TiffReadOptions& options, DecodeResult* result) {
    InputFile file(path);
    if (!file.Ok()) {
        if (result) *result = DecodeResult::Damaged;
        return nullptr;
    }
    TiffHandle h;
    file.Attach(h.stream);
    return ReadTiffStream(h, doc, options, result);
}

bool GetTiffImageSize(const std::filesystem::path& path, int* width, int* height) {
    InputFile file(path);
    if (!file.Ok()) return false;
    TiffHandle h;
    file.Attach(h.stream);
    if (!h.Open("tiff", "r", kMaxLibraryAlloc)) return false;
    uint32_t w = 0, ht = 0;
    if (!TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &ht)) return false;
    if (w == 0 || ht == 0 || w > uint32_t(INT32_MAX) || ht > uint32_t(INT32_MAX)) return false;
    if (width) *width = int(w);
    if (height) *height = int(ht);
    return true;
}

bool IsTiffFile(std::span<const uint8_t> header, bool* bigEndian) {
    if (header.size() < 8) return false;
    bool big;
    if (header[0] == 'M' && header[1] == 'M')
        big = true;
    else if (header[0] == 'I' && header[1] == 'I')
        big = false;
    else
        return false;
    const unsigned version = big ? (header[2] << 8 | header[3]) : (header[3] << 8 | header[2]);
    if (version != 42) return false;
    if (bigEndian) *bigEndian = big;
    return true;
}

PackedDib ReadTiffStripsToDib(const std::filesystem::path& path, const std::atomic<bool>* keepGoing,
                              const DecodeLimits& limits) {
    InputFile file(path);
    if (!file.Ok()) return {};
    TiffHandle h;
    file.Attach(h.stream);
    // A file cut inside its colour map would give its indexes as greys.
    if (!h.Open("tiff", "r", kMaxLibraryAlloc) || h.diagnostics.lostColourMaps) return {};
    TIFF* tif = h.tif;
    uint32_t w = 0, ht = 0, rps = 0;
    uint16_t bits = 0, photometric = 0, spp = 1, planar = PLANARCONFIG_CONTIG;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &ht) ||
        !TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) || !TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rps) ||
        !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || photometric >= 4 || TIFFIsTiled(tif))
        return {};
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_CONTIG || !limits.Allows(w, ht, spp, bits)) return {};
    const uint64_t scanline = TIFFScanlineSize64(tif);
    const uint64_t bytesPerPixel = std::max<uint64_t>(scanline / w, 1);
    const uint64_t depth = bits * bytesPerPixel;
    if (scanline == 0 || !(depth == 1 || depth == 4 || depth == 8 || depth == 24 || depth == 32)) return {};
    PackedDib dib = CreateEmptyDib(int(w), int(ht), int(depth));
    if (dib.IsNull()) return {};
    uint8_t* table = dib.Data() + GetDibHeaderSize(dib.Data());
    if (photometric == PHOTOMETRIC_PALETTE && depth <= 8) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return {};
        const size_t n = size_t(1) << depth;
        bool wide = false;
        for (size_t i = 0; i < n && !wide; ++i) wide = r[i] > 255 || g[i] > 255 || b[i] > 255;
        const auto cvt = [wide](uint16_t v) { return uint8_t(wide ? uint32_t(v) * 255 / 65535 : v & 0xFF); };
        for (size_t i = 0; i < n; ++i)
            table[4 * i] = cvt(b[i]), table[4 * i + 1] = cvt(g[i]), table[4 * i + 2] = cvt(r[i]);
    } else if (depth == 1 && photometric <= PHOTOMETRIC_MINISBLACK) {
        const uint8_t first = photometric == PHOTOMETRIC_MINISWHITE ? 255 : 0;
        std::memset(table, first, 3), std::memset(table + 4, 255 - first, 3);
    }
    rps = std::clamp<uint32_t>(rps, 1, ht);
    const uint64_t stripSize = TIFFVStripSize64(tif, rps);
    if (stripSize == 0 || stripSize > BlockByteLimit(limits)) return {};
    std::vector<uint8_t> strip(static_cast<size_t>(stripSize));
    const uint64_t dibStride = DibStride(w, int(depth));
    for (uint32_t y0 = 0; y0 < ht; y0 += rps) {
        if (keepGoing && !keepGoing->load()) return {};
        const uint32_t rows = std::min(rps, ht - y0);
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, 0), strip.data(), tmsize_t(stripSize)) < 0) return {};
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* dst = GetDibPixelAddressTopDown(dib.Data(), 0, int(y0 + r));
            const uint8_t* src = strip.data() + size_t(r) * scanline;
            const size_t n = size_t(std::min<uint64_t>(scanline, dibStride));
            std::memcpy(dst, src, n);
            if (depth == 24)
                for (uint32_t x = 0; x < w; ++x) std::swap(dst[3 * x], dst[3 * x + 2]);
        }
    }
    return dib;
}

}  // namespace img
