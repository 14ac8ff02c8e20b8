#include "imaging/formats/Jpeg2000File.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imaging/formats/ImageFileLimits.h"

namespace img {

namespace {

void Quiet(const char*, void*) {}

OPJ_CODEC_FORMAT SniffCodec(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return OPJ_CODEC_UNKNOWN;
    uint8_t head[12] = {};
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    static const uint8_t jp2[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (n == 12 && std::memcmp(head, jp2, 12) == 0) return OPJ_CODEC_JP2;
    if (n >= 4 && head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51) return OPJ_CODEC_J2K;
    return OPJ_CODEC_UNKNOWN;
}

// One sample scaled to 8 bits.
uint8_t Sample(const opj_image_comp_t& c, uint32_t x, uint32_t y) {
    uint32_t cx = c.dx ? x / c.dx : x, cy = c.dy ? y / c.dy : y;
    if (cx >= c.w) cx = c.w - 1;
    if (cy >= c.h) cy = c.h - 1;
    int64_t v = c.data[size_t(cy) * c.w + cx];
    if (c.sgnd) v += int64_t(1) << (c.prec - 1);
    if (c.prec > 8)
        v >>= (c.prec - 8);
    else if (c.prec < 8)
        v = c.prec ? v * 255 / ((int64_t(1) << c.prec) - 1) : 0;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

PackedDib ReadJpeg2000File(const std::filesystem::path& path) {
    OPJ_CODEC_FORMAT format = SniffCodec(path);
    if (format == OPJ_CODEC_UNKNOWN) return {};
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    if (!stream) return {};
    opj_codec_t* codec = opj_create_decompress(format);
    opj_image_t* image = nullptr;
    PackedDib dib;
    bool ok = false;
    if (codec) {
        opj_set_info_handler(codec, Quiet, nullptr);
        opj_set_warning_handler(codec, Quiet, nullptr);
        opj_set_error_handler(codec, Quiet, nullptr);
        opj_dparameters_t params;
        opj_set_default_decoder_parameters(&params);
        ok =
            opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &image) && image && image->numcomps > 0;
        // The decoder holds every component at its precision before we reduce it: the size,
        // the components and their bits are checked together before it starts.
        uint32_t precision = 0;
        for (uint32_t i = 0; ok && i < image->numcomps; ++i) precision = std::max(precision, image->comps[i].prec);
        ok = ok && DecodeLimits{}.Allows(int64_t(image->x1) - image->x0, int64_t(image->y1) - image->y0,
                                         image->numcomps, std::max<uint32_t>(precision, 8));
        ok = ok && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    }
    if (ok) {
        uint32_t w = image->x1 - image->x0, h = image->y1 - image->y0;
        for (uint32_t i = 0; i < image->numcomps && ok; ++i) {
            const opj_image_comp_t& c = image->comps[i];
            ok = c.data && c.w > 0 && c.h > 0 && c.prec > 0 && c.prec <= 31;
        }
        if (ok) dib = CreateEmptyDib(int(w), int(h), 24);
        if (!dib.IsNull()) {
            uint8_t* p = dib.Data();
            bool colour = image->numcomps >= 3;
            for (uint32_t y = 0; y < h; ++y) {
                uint8_t* row = GetDibPixelAddressTopDown(p, 0, int(y));
                for (uint32_t x = 0; x < w; ++x) {
                    uint8_t r = Sample(image->comps[0], x, y);
                    uint8_t g = colour ? Sample(image->comps[1], x, y) : r;
                    uint8_t b = colour ? Sample(image->comps[2], x, y) : r;
                    row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
                }
            }
        }
    }
    if (image) opj_image_destroy(image);
    if (codec) opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return dib;
}

}  // namespace img
