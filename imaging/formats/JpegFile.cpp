/*
 * Turns JPEG streams into 24-bit bottom-up DIBs and 24-bit DIBs into JPEG streams with libjpeg.
 * Every decode goes through the local Decode, which owns the libjpeg objects and the result and
 * calls DecodeJpeg, the frame that fatal errors jump back to; the two DIB writers pair with
 * EncodeJpeg in the same way. Since such a jump skips destructors, whatever needs freeing stays in
 * the outer function. JpegReader has to be opened before it decodes and hands out incomplete
 * pictures together with the reason, while the ReadJpeg functions give a null DIB for them. The
 * CDibImage overloads forward to the DIB ones.
 */
#include "imaging/formats/JpegFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "imaging/formats/ImageFileLimits.h"
#include "imaging/formats/JpegErrors.h"
#include "imaging/formats/JpegMarkers.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/StdioFile.h"

namespace img {

using detail::JpegErrorManager;

namespace {

// Filled by DecodeJpeg but owned by Decode, so the picture survives a jump out of libjpeg.
// `reason` starts as Damaged, which is what a plain `return false` reports; `partial` tells Decode
// that `dib` is worth keeping although the decode failed.
struct DecodeOutput {
    PackedDib dib;
    bool progressive = false;
    DecodeResult reason = DecodeResult::Damaged;  // why a decode that returned false stopped
    // A stream that ended early: the rows libjpeg made of it (the rest filled as it fills them).
    bool partial = false;
};

// Bytes in the inverted (Adobe) convention: a stored 255 is no ink. Without the APP14 marker
// the samples are plain ink amounts and are inverted first.
inline void CmykToBgr(const uint8_t* in, uint8_t* out, int width, bool adobe) {
    // Each colour is multiplied by the fourth sample, so a 0 in either gives 0. y = 200 and k =
    // 128 give (25600 + 1) >> 8 = 100, and the largest result is (255 * 255 + 1) >> 8 = 254. Cyan
    // governs red, so c lands in the last byte of the B, G, R triple.
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        // A plain sample of 0 (no ink) becomes 255 here, so that one formula serves both
        // conventions.
        if (!adobe) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = static_cast<uint8_t>((y * k + 1) >> 8);
        out[1] = static_cast<uint8_t>((m * k + 1) >> 8);
        out[2] = static_cast<uint8_t>((c * k + 1) >> 8);
    }
}

// The setjmp frame of a decode: only plain locals live here (see JpegErrors.h).
bool DecodeJpeg(jpeg_decompress_struct* cinfo, JpegErrorManager* err, const JpegDecodeOptions* options,
                const DecodeLimits* limits, DecodeOutput* out) {
    // A fatal libjpeg error comes back here with a non-zero value. Unless a truncation or
    // corruption warning came before it, `reason` stays as it was and rows already made are not
    // offered.
    if (setjmp(err->jump)) {
        if (err->truncated || err->corrupt) {
            out->reason = err->truncated ? DecodeResult::Truncated : DecodeResult::Damaged;
            // Once rows were made, the picture so far is kept (the rows not reached stay black).
            out->partial = !out->dib.IsNull() && cinfo->output_scanline > 0;
        }
        return false;
    }
    // What libjpeg may hold besides the picture (a progressive stream keeps the coefficients of
    // the whole frame, whatever the output scale).
    cinfo->mem->max_memory_to_use = long(std::min<uint64_t>(limits->maxSampleBits / 8, LONG_MAX));
    // The size, component count and colour space used below are set by this call. TRUE makes a
    // stream without a picture a fatal error.
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->image_width == 0 || cinfo->image_height == 0) return false;
    // Also true for a sequential stream that spreads its components over several scans, not just
    // for a progressive one.
    out->progressive = jpeg_has_multiple_scans(cinfo) != 0;

    const int components = cinfo->num_components;
    bool viaRow = false;  // decoded into a row buffer and converted
    bool cmyk = false;
    if (components == 1 || components == 3) {
        // libjpeg itself widens grey to three equal channels and turns YCbCr into B, G, R, so
        // these rows can go straight into the DIB.
        cinfo->out_color_space = JCS_EXT_BGR;
        if (components == 3 && cinfo->jpeg_color_space != JCS_YCbCr && cinfo->jpeg_color_space != JCS_RGB) {
            out->reason = DecodeResult::Unsupported;
            return false;
        }
    } else if (components == 4 && (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)) {
        // libjpeg converts YCCK to CMYK but not to RGB, so CmykToBgr does the last step from the
        // row buffer.
        cinfo->out_color_space = JCS_CMYK;
        viaRow = cmyk = true;
    } else {
        // Unknown on both sides makes libjpeg pass the samples on unconverted, whatever colour
        // space it had assumed.
        cinfo->jpeg_color_space = JCS_UNKNOWN;
        cinfo->out_color_space = JCS_UNKNOWN;
        viaRow = true;
    }

    if (options->minWidth > 0 || options->minHeight > 0) {
        const unsigned minW = static_cast<unsigned>(std::max(options->minWidth, 1));
        const unsigned minH = static_cast<unsigned>(std::max(options->minHeight, 1));
        unsigned chosen = 1;
        // Tries the strongest reduction first and takes the first that is still big enough. For
        // 4000 x 3000 and a minimum of 600 x 400, 1/8 gives 500 x 375 and fails, 1/4 gives 1000 x
        // 750 and is used. The sizes round up as libjpeg's own do; a side without a minimum counts
        // as 1.
        for (unsigned denom : {8u, 4u, 2u}) {
            unsigned w = (cinfo->image_width + denom - 1) / denom;
            unsigned h = (cinfo->image_height + denom - 1) / denom;
            if (w >= minW && h >= minH) {
                chosen = denom;
                break;
            }
        }
        cinfo->scale_num = 1;
        cinfo->scale_denom = chosen;
    }
    // Works out the output size from the scale just set, so the limits and the DIB are settled
    // before jpeg_start_decompress begins the costly work.
    jpeg_calc_output_dimensions(cinfo);
    const unsigned width = cinfo->output_width, height = cinfo->output_height;
    // A header may announce 65500 x 65500: the limits apply to the picture decoded.
    if (!limits->Allows(width, height)) {
        out->reason = DecodeResult::TooLarge;
        return false;
    }
    out->dib = CreateEmptyDib(static_cast<int>(width), static_cast<int>(height), 24);
    if (out->dib.IsNull()) {
        out->reason = DecodeResult::TooLarge;
        return false;
    }

    jpeg_start_decompress(cinfo);
    uint8_t* bits = LocateDibPixels(out->dib.Data());
    const size_t stride = static_cast<size_t>(DibStride(width, 24));
    const int outComponents = cinfo->output_components;
    // Comes from libjpeg's image pool when needed, so jpeg_destroy_decompress frees it on every
    // way out, a jump included.
    JSAMPARRAY rowBuffer = nullptr;
    if (viaRow)
        rowBuffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                width * static_cast<unsigned>(outComponents), 1);
    const bool adobe = cinfo->saw_Adobe_marker != 0;
    while (cinfo->output_scanline < height) {
        // A cancelled decode returns with `partial` unset, so Decode gives no picture even to a
        // caller that accepts incomplete ones.
        if (options->keepGoing && !options->keepGoing->load(std::memory_order_relaxed)) return false;
        const unsigned y = cinfo->output_scanline;
        // DIB rows run bottom-up: with height 100, output row 0 goes to stored row 99 and output
        // row 99 to stored row 0.
        uint8_t* target = bits + size_t(height - 1 - y) * stride;
        if (!viaRow) {
            // Up to 16 rows are offered at once. libjpeg may fill fewer, and the loop then resumes
            // from output_scanline, which counts the rows really delivered.
            JSAMPROW rows[16];
            unsigned n = std::min<unsigned>(16, height - y);
            for (unsigned i = 0; i < n; ++i) rows[i] = bits + size_t(height - 1 - y - i) * stride;
            if (jpeg_read_scanlines(cinfo, rows, n) == 0) return false;
            continue;
        }
        if (jpeg_read_scanlines(cinfo, rowBuffer, 1) != 1) return false;
        if (cmyk) {
            CmykToBgr(rowBuffer[0], target, static_cast<int>(width), adobe);
        } else {
            // Other layouts: the first three samples of each pixel, as they stand.
            const uint8_t* in = rowBuffer[0];
            // With two components the missing third is replaced by the first; samples after the
            // third are skipped.
            for (unsigned x = 0; x < width; ++x, in += outComponents)
                for (int c = 0; c < 3; ++c) target[x * 3 + c] = c < outComponents ? in[c] : in[0];
        }
    }
    // The markers after the last scan are read too: data left over in front of them is damage.
    if (!err->truncated) jpeg_finish_decompress(cinfo);
    // A stream that ran short was padded by libjpeg with a warning, and data that did not decode
    // was made up: the picture is incomplete, its blocks after the fault as libjpeg filled them.
    if (err->truncated || err->corrupt) {
        // Truncated wins when both flags are set, as in the jump handler above.
        out->reason = err->truncated ? DecodeResult::Truncated : DecodeResult::Damaged;
        out->partial = true;
        return false;
    }
    return true;
}

// With `keepPartial`, a stream that ends early still gives its picture, with Truncated.
DecodeResult Decode(std::span<const uint8_t> bytes, PackedDib& dib, bool* progressive, const JpegDecodeOptions& options,
                    const DecodeLimits& limits, bool keepPartial = false) {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err;
    cinfo.err = detail::InitJpegErrors(err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    DecodeOutput result;
    const bool ok = DecodeJpeg(&cinfo, &err, &options, &limits, &result);
    jpeg_destroy_decompress(&cinfo);
    // A failed decode leaves `dib` and `progressive` untouched, unless the caller accepts
    // incomplete pictures and there is one.
    if (!ok && !(keepPartial && result.partial)) return result.reason;
    if (progressive) *progressive = result.progressive;
    dib = std::move(result.dib);
    return ok ? DecodeResult::Ok : result.reason;
}

// Checks the DIB a writer accepts: 40-byte header, 24 bits, no compression, rows inside.
bool CheckWritableDib(const PackedDib& dib) {
    // The size test comes first because the fields read next lie inside those 40 bytes. A negative
    // height passes: it marks top-down rows, which EncodeJpeg handles.
    if (dib.IsNull() || dib.Size() < 40) return false;
    const uint8_t* p = dib.Data();
    if (GetDibHeaderSize(p) != 40 || GetDibBitCount(p) != 24 || GetDibCompression(p) != 0) return false;
    if (GetDibWidth(p) <= 0 || GetDibHeight(p) == 0) return false;
    return ValidateDib(p, dib.Size(), true);
}

// The setjmp frame of an encode. The caller creates the compressor, sets its destination and
// destroys it afterwards, whatever this returns. `dib` must have passed CheckWritableDib, since
// the header is not checked again here.
bool EncodeJpeg(jpeg_compress_struct* cinfo, JpegErrorManager* err, const uint8_t* dib, int quality, bool progressive,
                const char* comment, int xResolution, int yResolution) {
    if (setjmp(err->jump)) return false;
    const int width = GetDibWidth(dib);
    const int rawHeight = GetDibHeight(dib);
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR;
    // Needs the input colour space set beforehand and resets the other parameters, so quality,
    // progression and density have to follow it.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, std::clamp(quality, 1, 100), TRUE);
    if (progressive) jpeg_simple_progression(cinfo);
    // A zero in either resolution leaves libjpeg's default density. The fields hold 16 bits, so
    // 70000 is stored as 65535; a negative value becomes 1.
    if (xResolution != 0 && yResolution != 0) {
        cinfo->write_JFIF_header = TRUE;
        cinfo->density_unit = 1;
        cinfo->X_density = static_cast<UINT16>(std::clamp(xResolution, 1, 65535));
        cinfo->Y_density = static_cast<UINT16>(std::clamp(yResolution, 1, 65535));
    }
    jpeg_start_compress(cinfo, TRUE);
    // libjpeg takes extra markers only between jpeg_start_compress and the first row.
    if (comment && *comment) {
        size_t len = std::strlen(comment);
        if (len > 65533) return false;  // one COM marker holds at most 65,533 bytes
        jpeg_write_marker(cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment), static_cast<unsigned>(len));
    }
    const uint8_t* bits = LocateDibPixels(dib);
    const size_t stride = static_cast<size_t>(DibStride(width, 24));
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW rows[16];
        unsigned y = cinfo->next_scanline;
        unsigned n = std::min<unsigned>(16, cinfo->image_height - y);
        for (unsigned i = 0; i < n; ++i) {
            // Picture row 20 of 100 is stored row 79 in a bottom-up DIB and stored row 20 in a
            // top-down one. The const_cast below is for libjpeg's row type; the compressor only
            // reads the rows.
            size_t stored = topDown ? (y + i) : size_t(height) - 1 - (y + i);
            rows[i] = const_cast<uint8_t*>(bits + stored * stride);
        }
        jpeg_write_scanlines(cinfo, rows, n);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

bool IsJpegSignature(std::span<const uint8_t> first) {
    return first.size() >= 3 && first[0] == 0xFF && first[1] == 0xD8 && first[2] == 0xFF;
}

// Reads the header only; `bytes` is kept as a view and `limits` for Decode. opened_ is cleared
// first, so that after a failed Open, Decode refuses instead of working with an earlier stream's
// state.
DecodeResult JpegReader::Open(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    opened_ = false;
    bytes_ = bytes;
    limits_ = limits;
    // Fewer than three bytes are too short to judge and give Truncated; three or more that do not
    // match give Unsupported.
    if (!IsJpegSignature(bytes)) return bytes.size() < 3 ? DecodeResult::Truncated : DecodeResult::Unsupported;
    JpegHeaderInfo info;
    bool truncated = false;
    if (!ReadJpegHeaderInfo(bytes, info, &truncated))
        return truncated ? DecodeResult::Truncated : DecodeResult::Damaged;
    width_ = info.width;
    height_ = info.height;
    progressive_ = info.progressive;
    if (width_ <= 0 || height_ <= 0) return DecodeResult::Damaged;
    opened_ = true;
    return DecodeResult::Ok;
}

// Starts from the first byte on each call, so one opened reader can decode again at another scale.
// `out` is emptied first and stays null when there is no picture to give.
DecodeResult JpegReader::Decode(PackedDib& out, const JpegDecodeOptions& options) {
    out = {};
    if (!opened_) return DecodeResult::Damaged;
    // The img:: is needed because the member's name hides the free function. The last argument
    // asks for incomplete pictures too.
    return img::Decode(bytes_, out, nullptr, options, limits_, true);
}

PackedDib ReadJpegFile(const std::filesystem::path& path, bool* progressive, const JpegDecodeOptions& options) {
    MappedFile file;
    if (!file.Open(path)) return {};
    return ReadJpegMemory(file.Bytes().data(), file.Bytes().size(), progressive, options);
}

// Drops the result code: any failure, an incomplete picture included, shows as a null DIB. The
// default DecodeLimits apply.
PackedDib ReadJpegMemory(const uint8_t* data, size_t size, bool* progressive, const JpegDecodeOptions& options) {
    if (!data || size == 0) return {};
    PackedDib dib;
    Decode(std::span(data, size), dib, progressive, options, DecodeLimits{});
    return dib;
}

PackedDib ReadJpegFileCancellable(const std::filesystem::path& path, const std::atomic<bool>* keepGoing) {
    JpegDecodeOptions options;
    options.keepGoing = keepGoing;
    return ReadJpegFile(path, nullptr, options);
}

bool WriteJpegFile(const PackedDib& dib, const std::filesystem::path& path, int quality, bool progressive,
                   const char* comment, int xResolution, int yResolution) {
    // Checked before the file is opened, as "wb" would empty an existing file even for a DIB that
    // is then refused.
    if (!CheckWritableDib(dib)) return false;
    detail::FilePtr file = detail::OpenFile(path, "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo{};
    JpegErrorManager err;
    cinfo.err = detail::InitJpegErrors(err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file.get());
    bool ok = EncodeJpeg(&cinfo, &err, dib.Data(), quality, progressive, comment, xResolution, yResolution);
    jpeg_destroy_compress(&cinfo);
    // stdio holds written bytes back, so a full disk may show only at this flush.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) ok = false;
    return ok;
}

bool WriteJpegMemory(const PackedDib& dib, int quality, bool progressive, std::vector<uint8_t>& out) {
    if (!CheckWritableDib(dib)) return false;
    jpeg_compress_struct cinfo{};
    JpegErrorManager err;
    cinfo.err = detail::InitJpegErrors(err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    bool ok = EncodeJpeg(&cinfo, &err, dib.Data(), quality, progressive, nullptr, 0, 0);
    jpeg_destroy_compress(&cinfo);
    // The final size is stored when the compression finishes, so it is used only after a
    // successful encode; otherwise `out` keeps its content.
    if (ok && buffer) out.assign(buffer, buffer + size);
    std::free(buffer);
    return ok && !out.empty();
}

bool GetJpegImageSize(const std::filesystem::path& path, int* width, int* height) {
    JpegHeaderInfo info;
    if (!ReadJpegHeaderInfo(path, info)) return false;
    if (width) *width = info.width;
    if (height) *height = info.height;
    return true;
}

bool ReadJpegFile(const std::filesystem::path& path, CDibImage& image, bool* progressive,
                  const JpegDecodeOptions& options) {
    PackedDib dib = ReadJpegFile(path, progressive, options);
    // A null DIB never reaches Attach, which is what leaves `image` unchanged on a failed read.
    return !dib.IsNull() && image.Attach(std::move(dib));
}

bool WriteJpegFile(const CDibImage& image, const std::filesystem::path& path, int quality, bool progressive,
                   const char* comment, int xResolution, int yResolution) {
    return WriteJpegFile(image.GetDibHandle(), path, quality, progressive, comment, xResolution, yResolution);
}

}  // namespace img
