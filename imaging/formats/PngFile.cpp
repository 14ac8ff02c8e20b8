// PNG files through libpng 1.6.
//
// libpng reports errors by longjmp to the point set with setjmp. Nothing with a destructor may be
// created between that point and a libpng call in the same frame, so each codec keeps its C++
// objects in a context made by the caller and runs the libpng calls in one function that only
// touches the context.
#include "imaging/formats/PngFile.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/DepthConvert.h"
#include "imaging/DibImage.h"
#include "imaging/DibPalette.h"
#include "common/ByteReader.h"
#include "imaging/formats/ImageFileLimits.h"
#include "imaging/formats/MappedFile.h"
#include "platform/fs/AtomicWrite.h"

namespace img {

namespace {

constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(8) << 20;

void SilentWarning(png_structp, png_const_charp) {}
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

struct ReadContext {
    std::span<const uint8_t> bytes;
    size_t bytesRead = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    CDibImage* image = nullptr;
    std::vector<uint8_t> buffer;  // interlaced files: the whole picture
    std::vector<png_bytep> rowPointers;
    std::vector<uint8_t> row;  // other files: one row
    uint8_t alpha[256];
    uint8_t quads[256][3];  // blue, green, red
    bool hasPaletteAlpha = false;
    int32_t transparentColor = -1;
    int32_t interlaced = 0;
    int32_t savedDepth = 24;
    bool gotPhys = false;
    uint32_t ppm = 0;
    bool tooLarge = false;
    bool truncated = false;  // the bytes ended inside the stream
    bool allRows = false;    // every row of the picture was stored
    png_uint_32 rowsStored = 0;
};

// Copies one decoded row (after the transformations) into picture row y.
void StoreRow(ReadContext& c, int colorType, const uint8_t* src, int y) {
    CDibImage& img = *c.image;
    int w = img.GetWidth();
    uint8_t* dst = img.GetPixelAddress(0, y, img.GetBits());
    uint8_t* mask = img.HasMask() ? img.GetMaskPtr(0, y) : nullptr;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        for (int x = 0; x < w; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
        break;
    case PNG_COLOR_TYPE_RGB: std::memcpy(dst, src, size_t(w) * 3); break;
    case PNG_COLOR_TYPE_PALETTE:
        for (int x = 0; x < w; ++x) {
            uint8_t i = src[x];
            if (c.hasPaletteAlpha) {
                if (mask) mask[x] = c.alpha[i];
                if (c.alpha[i] == 0) c.transparentColor = int32_t(MakeRgb(c.quads[i][2], c.quads[i][1], c.quads[i][0]));
            }
            std::memcpy(dst + 3 * x, c.quads[i], 3);
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        for (int x = 0; x < w; ++x) {
            dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[2 * x];
            if (mask) mask[x] = src[2 * x + 1];
        }
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        for (int x = 0; x < w; ++x) {
            std::memcpy(dst + 3 * x, src + 4 * x, 3);
            if (mask) mask[x] = src[4 * x + 3];
        }
        break;
    }
}

// The tRNS colour of a grey or RGB picture lies within the samples its depth can hold.
bool TransparentColourInRange(png_structp png, png_infop info, int colorType, int depth) {
    png_color_16p colour = nullptr;
    if (!png_get_tRNS(png, info, nullptr, nullptr, &colour) || !colour) return false;
    const unsigned top = depth >= 16 ? 0xFFFFu : (1u << depth) - 1;
    if (colorType == PNG_COLOR_TYPE_GRAY) return colour->gray <= top;
    return colour->red <= top && colour->green <= top && colour->blue <= top;
}

void ReadFromBytes(png_structp png, png_bytep to, png_size_t size) {
    auto* c = static_cast<ReadContext*>(png_get_io_ptr(png));
    if (size > c->bytes.size() - c->bytesRead) {
        c->truncated = true;
        png_error(png, "truncated");
    }
    std::memcpy(to, c->bytes.data() + c->bytesRead, size);
    c->bytesRead += size;
}

bool DecodePng(ReadContext& c) {
    if (setjmp(png_jmpbuf(c.png))) return false;
    png_set_user_limits(c.png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(c.png, kMaxChunkBytes);
    png_set_read_fn(c.png, &c, ReadFromBytes);
    png_read_info(c.png, c.info);
    png_uint_32 width = png_get_image_width(c.png, c.info), height = png_get_image_height(c.png, c.info);
    if (!ImageSizeAllowed(width, height)) {
        c.tooLarge = true;
        return false;
    }
    int colorType = png_get_color_type(c.png, c.info);
    int depth = png_get_bit_depth(c.png, c.info);
    png_set_strip_16(c.png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(c.png);
    if (colorType == PNG_COLOR_TYPE_PALETTE && depth < 8) png_set_packing(c.png);
    png_set_bgr(c.png);
    bool trns = png_get_valid(c.png, c.info, PNG_INFO_tRNS) != 0;
    if (colorType != PNG_COLOR_TYPE_PALETTE && trns && !TransparentColourInRange(c.png, c.info, colorType, depth))
        trns = false;  // no sample can match it (libpng would match its low bits): no transparency
    if (colorType != PNG_COLOR_TYPE_PALETTE && trns) png_set_tRNS_to_alpha(c.png);
    if (png_get_interlace_type(c.png, c.info) != PNG_INTERLACE_NONE) c.interlaced = 1;
    int passes = png_set_interlace_handling(c.png);
    std::memset(c.alpha, 255, sizeof c.alpha);
    std::memset(c.quads, 0, sizeof c.quads);
    if (colorType == PNG_COLOR_TYPE_PALETTE && trns) {
        png_bytep values = nullptr;
        int count = 0;
        if (png_get_tRNS(c.png, c.info, &values, &count, nullptr) && values) {
            for (int i = 0; i < count && i < 256; ++i) c.alpha[i] = values[i];
            c.hasPaletteAlpha = true;
        }
    }
    png_read_update_info(c.png, c.info);
    int outType = png_get_color_type(c.png, c.info);
    if (outType != PNG_COLOR_TYPE_GRAY && outType != PNG_COLOR_TYPE_RGB && outType != PNG_COLOR_TYPE_PALETTE &&
        outType != PNG_COLOR_TYPE_GRAY_ALPHA && outType != PNG_COLOR_TYPE_RGB_ALPHA)
        return false;
    if (!c.image->Create(int(width), int(height), 24)) return false;
    if (outType == PNG_COLOR_TYPE_GRAY_ALPHA || outType == PNG_COLOR_TYPE_RGB_ALPHA ||
        (outType == PNG_COLOR_TYPE_PALETTE && c.hasPaletteAlpha)) {
        c.image->CreateMask(255);
        if (!c.image->HasMask()) return false;
    }
    if (outType == PNG_COLOR_TYPE_PALETTE) {
        c.savedDepth = 8;
        png_colorp plte = nullptr;
        int n = 0;
        if (png_get_PLTE(c.png, c.info, &plte, &n) && plte) {
            for (int i = 0; i < n && i < 256; ++i) {
                c.quads[i][0] = plte[i].blue;
                c.quads[i][1] = plte[i].green;
                c.quads[i][2] = plte[i].red;
            }
        }
    }
    png_uint_32 unitX = 0, unitY = 0;
    int unit = 0;
    if (png_get_pHYs(c.png, c.info, &unitX, &unitY, &unit)) {
        c.gotPhys = true;
        c.ppm = unit == PNG_RESOLUTION_METER ? unitX : 0;
    }
    size_t rowBytes = png_get_rowbytes(c.png, c.info);
    if (passes > 1) {
        c.buffer.resize(rowBytes * height);
        c.rowPointers.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) c.rowPointers[y] = c.buffer.data() + rowBytes * y;
        png_read_image(c.png, c.rowPointers.data());
        for (png_uint_32 y = 0; y < height; ++y) StoreRow(c, outType, c.rowPointers[y], int(y));
        c.rowsStored = height;
    } else {
        // Rows go straight into the picture: the file is never held twice.
        c.row.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(c.png, c.row.data(), nullptr);
            StoreRow(c, outType, c.row.data(), int(y));
            c.rowsStored = y + 1;
        }
    }
    c.allRows = true;
    // The chunks behind the picture data (and their checksums) are read too: a file that breaks
    // off there still holds every pixel, and is shown with the reason.
    png_read_end(c.png, nullptr);
    return true;
}

struct WriteContext {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string bytes;
    const uint8_t* dib = nullptr;
    const uint8_t* mask = nullptr;
    bool interlaced = false;
    int transparentIndex = -1;  // palette entry written transparent, -1 none
    const ImageDocValues* doc = nullptr;
    std::vector<uint8_t> row;
};

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* c = static_cast<WriteContext*>(png_get_io_ptr(png));
    c->bytes.append(reinterpret_cast<const char*>(data), size);
}
void NoFlush(png_structp) {}

bool EncodePng(WriteContext& c) {
    if (setjmp(png_jmpbuf(c.png))) return false;
    const uint8_t* p = c.dib;
    int w = GetDibWidth(p), h = GetDibHeight(p), bits = GetDibBitCount(p);
    png_set_write_fn(c.png, &c, AppendBytes, NoFlush);
    png_set_compression_level(c.png, 6);
    bool paletted = bits <= 8;
    int colorType = paletted ? PNG_COLOR_TYPE_PALETTE : (c.mask ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    int depth = 8;
    int n = 0;
    if (paletted) {
        n = std::min<int>(CountDibColors(p), 256);
        if (n == 0) return false;
        depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    }
    png_set_IHDR(c.png, c.info, png_uint_32(w), png_uint_32(h), depth, colorType,
                 c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (paletted) {
        png_color plte[256];
        const uint8_t* t = p + GetDibHeaderSize(p);
        for (int i = 0; i < n; ++i) plte[i] = png_color{t[4 * i + 2], t[4 * i + 1], t[4 * i]};
        png_set_PLTE(c.png, c.info, plte, n);
        if (c.transparentIndex >= 0 && c.transparentIndex < n) {
            png_byte trns[256];
            std::memset(trns, 255, sizeof trns);
            trns[c.transparentIndex] = 0;
            png_set_tRNS(c.png, c.info, trns, c.transparentIndex + 1, nullptr);
        }
    }
    if (c.doc) {
        auto ppm = png_uint_32(std::lround(std::max(0, c.doc->xDpi) / 0.0254));
        png_set_pHYs(c.png, c.info, ppm, ppm, PNG_RESOLUTION_METER);
    }
    png_write_info(c.png, c.info);
    if (!paletted) png_set_bgr(c.png);
    if (paletted && depth < 8) png_set_packing(c.png);
    int passes = c.interlaced ? png_set_interlace_handling(c.png) : 1;
    c.row.resize(size_t(w) * 4);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y) {
            uint8_t* src = GetDibPixelAddressTopDown(const_cast<uint8_t*>(p), 0, y);
            uint8_t* out = c.row.data();
            if (paletted) {
                for (int x = 0; x < w; ++x) {
                    uint32_t v = 0;
                    GetRowPixelValue(x, v, src, bits);
                    out[x] = v < uint32_t(n) ? uint8_t(v) : 0;  // indexes beyond the table are not valid PNG
                }
            } else if (c.mask) {
                const uint8_t* m = c.mask + size_t(y) * size_t(w);
                for (int x = 0; x < w; ++x) {
                    std::memcpy(out + 4 * x, src + 3 * x, 3);
                    out[4 * x + 3] = m[x];
                }
            } else {
                std::memcpy(out, src, size_t(w) * 3);
            }
            png_write_row(c.png, out);
        }
    }
    png_write_end(c.png, c.info);
    return true;
}

}  // namespace

// True when every chunk up to IEND lies inside the bytes. libpng allocates a text chunk's
// declared length before it reads the data (its chunk size limit only warns on reading), so a
// few bytes declaring a 2 GB tEXt chunk would cost that much memory; such a file ends inside a
// chunk, which fails the read anyway.
bool ChunksInside(std::span<const uint8_t> bytes) {
    size_t at = 8;  // behind the signature
    while (bytes.size() - at >= 12) {
        const uint64_t length = orv::LoadU32BE(bytes.data() + at);
        if (length > bytes.size() - at - 12) return false;
        if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) return true;
        at += 12 + size_t(length);
    }
    return false;
}

namespace {
// What libpng is given of a file that ends inside a chunk: the signature and the chunks that lie
// whole inside the bytes, up to the first one that does not, so that it never meets a length
// that reaches past the bytes (see ChunksInside). A picture-data chunk that is cut is given as
// far as it goes, its length and checksum made to fit (into `mended`): libpng reads its data
// in pieces of its own size and would take nothing of a last piece the file does not fill.
std::span<const uint8_t> WholeChunks(std::span<const uint8_t> bytes, std::vector<uint8_t>& mended) {
    if (bytes.size() < 8) return bytes;
    size_t at = 8;
    while (bytes.size() - at >= 12) {
        const uint64_t length = orv::LoadU32BE(bytes.data() + at);
        if (length > bytes.size() - at - 12) {
            if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) != 0) break;
            const size_t held = bytes.size() - at - 8;  // the data there is
            mended.assign(bytes.begin(), bytes.end());
            orv::StoreU32BE(mended.data() + at, uint32_t(held));
            const uLong crc = crc32(crc32(0, nullptr, 0), mended.data() + at + 4, uInt(held + 4));
            mended.resize(mended.size() + 4);
            orv::StoreU32BE(mended.data() + mended.size() - 4, uint32_t(crc));
            return mended;
        }
        at += 12 + size_t(length);
    }
    return bytes.first(at);
}
}  // namespace

namespace {
std::unique_ptr<CDibImage> ReadPng(ReadContext& c, int32_t* interlaced, int32_t* transparentColor, int32_t* savedDepth,
                                   ImageDocValues* doc, const ImagingSettings& settings, DecodeResult* result);
}  // namespace

bool IsPngSignature(std::span<const uint8_t> first) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return first.size() >= sizeof kSignature && std::equal(kSignature, kSignature + 8, first.begin());
}

std::unique_ptr<CDibImage> ReadPngFile(const std::filesystem::path& path, int32_t* interlaced,
                                       int32_t* transparentColor, int32_t* savedDepth, ImageDocValues* doc,
                                       const ImagingSettings& settings) {
    MappedFile file;
    if (!file.Open(path)) {
        if (transparentColor) *transparentColor = -1;
        return nullptr;
    }
    return ReadPngMemory(file.Bytes(), interlaced, transparentColor, savedDepth, doc, settings);
}

std::unique_ptr<CDibImage> ReadPngMemory(std::span<const uint8_t> bytes, int32_t* interlaced, int32_t* transparentColor,
                                         int32_t* savedDepth, ImageDocValues* doc, const ImagingSettings& settings,
                                         DecodeResult* result) {
    ReadContext c;
    c.bytes = bytes;
    return ReadPng(c, interlaced, transparentColor, savedDepth, doc, settings, result);
}

namespace {

std::unique_ptr<CDibImage> ReadPng(ReadContext& c, int32_t* interlaced, int32_t* transparentColor, int32_t* savedDepth,
                                   ImageDocValues* doc, const ImagingSettings& settings, DecodeResult* result) {
    if (transparentColor) *transparentColor = -1;
    // A file that ends inside a chunk: the chunks before it are read, and a caller that learns
    // the reason gets the rows they hold.
    const bool cut = c.bytes.size() >= 8 && !ChunksInside(c.bytes);
    std::vector<uint8_t> mended;
    if (cut) c.bytes = WholeChunks(c.bytes, mended);
    auto image = std::make_unique<CDibImage>(settings);
    c.image = image.get();
    c.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, SilentWarning);
    if (c.png) c.info = png_create_info_struct(c.png);
    bool ok = c.png && c.info && DecodePng(c);
    png_destroy_read_struct(c.png ? &c.png : nullptr, c.info ? &c.info : nullptr, nullptr);
    const DecodeResult r = ok && !cut           ? DecodeResult::Ok
                           : c.tooLarge         ? DecodeResult::TooLarge
                           : c.truncated || cut ? DecodeResult::Truncated
                                                : DecodeResult::Damaged;
    if (result) *result = r;
    // A picture read in part: the rows stored (every row of an interlaced picture once its
    // passes were read), the rest 0, for a caller that says so to the user.
    const bool part = r != DecodeResult::TooLarge && (c.allRows || (c.rowsStored > 0 && c.interlaced == 0));
    if (!(ok && !cut) && !(result && part)) return nullptr;
    if (!ok && !c.allRows) {
        // Rows not reached hold what the picture was made with: cleared.
        for (int y = int(c.rowsStored); y < image->GetHeight(); ++y)
            std::memset(image->GetPixelAddress(0, y, image->GetBits()), 0, size_t(image->GetWidth()) * 3);
    }
    if (interlaced && c.interlaced) *interlaced = 1;
    if (transparentColor) *transparentColor = c.transparentColor;
    if (savedDepth) *savedDepth = c.savedDepth;
    image->saveBitCount = c.savedDepth;
    if (doc && c.gotPhys) {
        // Rounded, so that 72 dpi written as 2835 pixels a metre reads back as 72.
        doc->xDpi = doc->yDpi = int32_t(std::lround(double(c.ppm) * 0.0254));
    }
    return image;
}

}  // namespace

bool WritePngFile(const std::filesystem::path& path, const PackedDib& dib, const uint8_t* mask, bool interlaced,
                  bool transparent, int32_t transparentColor, const ImageDocValues* doc) {
    if (dib.IsNull() || !ValidateDib(dib.Data(), dib.Size())) return false;
    PackedDib converted;
    const PackedDib* source = &dib;
    int bits = GetDibBitCount(dib.Data());
    uint32_t comp = GetDibCompression(dib.Data());
    if (bits > 8 && bits != 24) {
        converted = ConvertDibFormat(dib, BI_RGB, 24, false, 2, 0, nullptr);
    } else if (comp != BI_RGB || GetDibHeaderSize(dib.Data()) == kCoreHeaderSize) {
        converted = ConvertDibFormat(dib, BI_RGB, bits, false, 2, 0, nullptr);
        if (!converted.IsNull() && GetDibHeaderSize(converted.Data()) == kCoreHeaderSize) converted = {};
    }
    if (bits > 8 && bits != 24 && converted.IsNull()) return false;
    if (comp != BI_RGB && converted.IsNull()) return false;
    if (!converted.IsNull()) source = &converted;
    WriteContext c;
    c.dib = source->Data();
    c.mask = GetDibBitCount(c.dib) == 24 ? mask : nullptr;
    c.interlaced = interlaced;
    if (transparent && GetDibBitCount(c.dib) <= 8) {
        // The entry nearest the transparent colour (white for -1); the lowest index of a colour wins.
        uint32_t wanted = transparentColor == -1 ? 0xFFFFFF : uint32_t(transparentColor) & 0xFFFFFF;
        PaletteHandle pal = CreateDibPalette(*source, nullptr, 0, 256, 0);
        if (pal && pal->GetEntryCount() > 0) c.transparentIndex = pal->GetNearestIndex(wanted);
    }
    c.doc = doc;
    c.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, SilentWarning);
    if (c.png) c.info = png_create_info_struct(c.png);
    bool ok = c.png && c.info && EncodePng(c);
    png_destroy_write_struct(c.png ? &c.png : nullptr, c.info ? &c.info : nullptr);
    return ok && plat::WriteFileAtomically(path, c.bytes);
}

bool GetPngImageSize(const std::filesystem::path& path, int* width, int* height) {
    MappedFile file;
    if (!file.Open(path) || file.Bytes().size() < 8) return false;
    ReadContext c;
    std::vector<uint8_t> mended;
    c.bytes = WholeChunks(file.Bytes(), mended);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, SilentWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    png_uint_32 w = 0, h = 0;
    if (png && info) {
        ok = [&]() -> bool {
            if (setjmp(png_jmpbuf(png))) return false;
            png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
            png_set_chunk_malloc_max(png, kMaxChunkBytes);
            png_set_read_fn(png, &c, ReadFromBytes);
            png_read_info(png, info);
            w = png_get_image_width(png, info);
            h = png_get_image_height(png, info);
            return true;
        }();
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    if (ok) {
        if (width) *width = int(w);
        if (height) *height = int(h);
    }
    return ok;
}

PackedDib ReadPngFileToDib(const std::filesystem::path& path, int32_t* transparentColor, int32_t* interlaced,
                           int32_t* hasTransparency, const std::atomic<bool>* keepGoing) {
    auto stopped = [keepGoing] { return keepGoing && !keepGoing->load(std::memory_order_relaxed); };
    if (stopped()) return {};
    int32_t colour = -1, laced = 0, saved = 24;
    std::unique_ptr<CDibImage> image = ReadPngFile(path, &laced, &colour, &saved, nullptr);
    if (!image || stopped()) return {};
    if (transparentColor) *transparentColor = colour;
    if (interlaced) *interlaced = laced;
    if (hasTransparency) *hasTransparency = image->HasMask() ? 1 : 0;
    return image->Detach();
}

int WritePngFileFromDib(const std::filesystem::path& path, const PackedDib& dib, bool interlaced, bool transparent,
                        int32_t transparentColor) {
    return WritePngFile(path, dib, nullptr, interlaced, transparent, transparentColor, nullptr) ? 1 : 0;
}

}  // namespace img
