#include "imaging/formats/StdioFile.h"
#include "photo/JpegLossless.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "imaging/formats/ImageFileLimits.h"
#include "imaging/formats/JpegErrors.h"
#include "platform/fs/AtomicOutputFile.h"

namespace photo {

using img::detail::JpegErrorManager;

namespace {

bool Transposes(JpegTransform t) {
    return t == JpegTransform::Transpose || t == JpegTransform::Transverse || t == JpegTransform::Rotate90 ||
           t == JpegTransform::Rotate270;
}

// Where a destination block comes from and what happens to its coefficients.
enum BlockOp : unsigned {
    kTranspose = 1,   // d[v][u] = s[u][v]
    kNegateOddU = 2,  // mirror left-right: odd horizontal frequencies change sign
    kNegateOddV = 4,  // mirror top-bottom: odd vertical frequencies change sign
};

struct SourceBlock {
    int col, row;
    unsigned ops;
};

// The source block of destination block (x, y) of the whole transformed picture. cw and ch are
// the component's mirrorable extent in blocks (whole iMCUs); blocks beyond it are moved by the
// transform's other half only, as the reference transcoder does.
SourceBlock MapBlock(JpegTransform t, int x, int y, int cw, int ch) {
    const bool inX = x < cw, inY = y < ch;
    switch (t) {
    case JpegTransform::None: return {x, y, 0};
    case JpegTransform::FlipHorizontal: return inX ? SourceBlock{cw - 1 - x, y, kNegateOddU} : SourceBlock{x, y, 0};
    case JpegTransform::FlipVertical: return inY ? SourceBlock{x, ch - 1 - y, kNegateOddV} : SourceBlock{x, y, 0};
    case JpegTransform::Transpose: return {y, x, kTranspose};
    case JpegTransform::Rotate90:
        return inX ? SourceBlock{y, cw - 1 - x, kTranspose | kNegateOddU} : SourceBlock{y, x, kTranspose};
    case JpegTransform::Rotate270:
        return inY ? SourceBlock{ch - 1 - y, x, kTranspose | kNegateOddV} : SourceBlock{y, x, kTranspose};
    case JpegTransform::Rotate180:
        if (inX && inY) return {cw - 1 - x, ch - 1 - y, kNegateOddU | kNegateOddV};
        if (inY) return {x, ch - 1 - y, kNegateOddV};
        if (inX) return {cw - 1 - x, y, kNegateOddU};
        return {x, y, 0};
    case JpegTransform::Transverse:
        if (inX && inY) return {ch - 1 - y, cw - 1 - x, kTranspose | kNegateOddU | kNegateOddV};
        if (inY) return {ch - 1 - y, x, kTranspose | kNegateOddV};
        if (inX) return {y, cw - 1 - x, kTranspose | kNegateOddU};
        return {y, x, kTranspose};
    }
    return {x, y, 0};
}

void MoveBlock(const JCOEF* s, JCOEF* d, unsigned ops) {
    for (int v = 0; v < DCTSIZE; ++v)
        for (int u = 0; u < DCTSIZE; ++u) {
            JCOEF c = (ops & kTranspose) ? s[u * DCTSIZE + v] : s[v * DCTSIZE + u];
            if (((ops & kNegateOddU) && (u & 1)) != ((ops & kNegateOddV) && (v & 1))) c = static_cast<JCOEF>(-c);
            d[v * DCTSIZE + u] = c;
        }
}

struct Job {
    jpeg_decompress_struct src;
    jpeg_compress_struct dst;
    JpegErrorManager srcErr, dstErr;
    const LosslessJpegOptions* options;
    std::FILE* in;
    std::FILE* out;
};

// The setjmp frame of the transform: plain locals and libjpeg pool memory only.
bool RunTransform(Job* job) {
    if (setjmp(job->srcErr.jump)) return false;
    if (setjmp(job->dstErr.jump)) return false;
    j_decompress_ptr src = &job->src;
    j_compress_ptr dst = &job->dst;
    const LosslessJpegOptions& o = *job->options;
    const JpegTransform t = o.transform;

    jpeg_stdio_src(src, job->in);
    if (o.markers != JpegMarkerCopy::None) jpeg_save_markers(src, JPEG_COM, 0xFFFF);
    if (o.markers == JpegMarkerCopy::All || o.markers == JpegMarkerCopy::AllExceptIcc)
        for (int n = 0; n < 16; ++n)
            if (!(n == 2 && o.markers == JpegMarkerCopy::AllExceptIcc)) jpeg_save_markers(src, JPEG_APP0 + n, 0xFFFF);
    // A header may claim a picture far beyond the file: the decoder's limits apply, and libjpeg
    // refuses coefficient arrays beyond its memory cap instead of asking for them.
    const img::DecodeLimits limits;
    const long memoryCap = long(std::min<uint64_t>(limits.maxSampleBits / 8, LONG_MAX));
    src->mem->max_memory_to_use = memoryCap;
    dst->mem->max_memory_to_use = memoryCap;
    jpeg_read_header(src, TRUE);
    if (!limits.Allows(src->image_width, src->image_height, unsigned(std::max(src->num_components, 1)), 8))
        return false;

    // The geometry of the output: grey keeps one component; transposing transforms swap the
    // axes (and the sampling factors); trim drops partial iMCUs the transform cannot mirror;
    // crop takes a region whose corner lies on the iMCU grid.
    const bool grey = o.grey && src->jpeg_color_space == JCS_YCbCr && src->num_components == 3;
    if (o.grey && !grey && src->num_components != 1) return false;
    const int components = grey ? 1 : src->num_components;
    int maxH = 1, maxV = 1;
    if (components > 1)
        for (int c = 0; c < components; ++c) {
            maxH = std::max(maxH, src->comp_info[c].h_samp_factor);
            maxV = std::max(maxV, src->comp_info[c].v_samp_factor);
        }
    const bool swap = Transposes(t);
    const int imcuW = (swap ? maxV : maxH) * DCTSIZE, imcuH = (swap ? maxH : maxV) * DCTSIZE;
    JDIMENSION fullW = swap ? src->image_height : src->image_width;
    JDIMENSION fullH = swap ? src->image_width : src->image_height;
    if (o.trim) {
        const bool trimRight = t == JpegTransform::FlipHorizontal || t == JpegTransform::Rotate90 ||
                               t == JpegTransform::Rotate180 || t == JpegTransform::Transverse;
        const bool trimBottom = t == JpegTransform::FlipVertical || t == JpegTransform::Rotate270 ||
                                t == JpegTransform::Rotate180 || t == JpegTransform::Transverse;
        if (trimRight && fullW / imcuW > 0) fullW = fullW / imcuW * imcuW;
        if (trimBottom && fullH / imcuH > 0) fullH = fullH / imcuH * imcuH;
    }
    JDIMENSION outW = fullW, outH = fullH, cropCol = 0, cropRow = 0;  // crop offsets in iMCUs
    if (o.crop) {
        if (o.cropX < 0 || o.cropY < 0 || o.cropWidth < 0 || o.cropHeight < 0) return false;
        const JDIMENSION x = JDIMENSION(o.cropX), y = JDIMENSION(o.cropY);
        if (x >= fullW || y >= fullH) return false;
        JDIMENSION w = JDIMENSION(o.cropWidth), h = JDIMENSION(o.cropHeight);
        if (w == 0 || w > fullW - x) w = fullW - x;
        if (h == 0 || h > fullH - y) h = fullH - y;
        cropCol = x / JDIMENSION(imcuW);
        cropRow = y / JDIMENSION(imcuH);
        outW = w + x % JDIMENSION(imcuW);
        outH = h + y % JDIMENSION(imcuH);
    }
    const bool moves = t != JpegTransform::None || o.crop;

    // Destination coefficient arrays, requested before the source's are realised.
    jvirt_barray_ptr* dstArrays = nullptr;
    const JDIMENSION imcuCols = (outW + JDIMENSION(imcuW) - 1) / JDIMENSION(imcuW);
    const JDIMENSION imcuRows = (outH + JDIMENSION(imcuH) - 1) / JDIMENSION(imcuH);
    if (moves) {
        dstArrays = static_cast<jvirt_barray_ptr*>((*src->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(src), JPOOL_IMAGE, sizeof(jvirt_barray_ptr) * size_t(components)));
        for (int c = 0; c < components; ++c) {
            const jpeg_component_info& ci = src->comp_info[c];
            const int h = components == 1 ? 1 : (swap ? ci.v_samp_factor : ci.h_samp_factor);
            const int v = components == 1 ? 1 : (swap ? ci.h_samp_factor : ci.v_samp_factor);
            dstArrays[c] =
                (*src->mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(src), JPOOL_IMAGE, FALSE,
                                                 imcuCols * JDIMENSION(h), imcuRows * JDIMENSION(v), JDIMENSION(v));
        }
    }
    jvirt_barray_ptr* srcArrays = jpeg_read_coefficients(src);
    if (!o.ignoreWarnings && job->srcErr.warnings != 0) return false;

    jpeg_copy_critical_parameters(src, dst);
    if (grey) {
        const int quant = dst->comp_info[0].quant_tbl_no;
        jpeg_set_colorspace(dst, JCS_GRAYSCALE);
        dst->comp_info[0].quant_tbl_no = quant;
    } else if (components == 1) {
        // One component has one block per MCU whatever factors the file declares: the output
        // says 1x1, as the block arrays above are laid out.
        dst->comp_info[0].h_samp_factor = 1;
        dst->comp_info[0].v_samp_factor = 1;
    }
    dst->image_width = outW;
    dst->image_height = outH;
    if (swap) {
        for (int c = 0; c < dst->num_components; ++c)
            std::swap(dst->comp_info[c].h_samp_factor, dst->comp_info[c].v_samp_factor);
        // Transposed blocks need transposed quantisation tables.
        for (int q = 0; q < NUM_QUANT_TBLS; ++q) {
            JQUANT_TBL* table = dst->quant_tbl_ptrs[q];
            if (!table) continue;
            for (int i = 0; i < DCTSIZE; ++i)
                for (int j = i + 1; j < DCTSIZE; ++j)
                    std::swap(table->quantval[i * DCTSIZE + j], table->quantval[j * DCTSIZE + i]);
        }
    }
    if (o.entropy == 2)
        dst->arith_code = TRUE;
    else
        dst->optimize_coding = o.entropy == 1 ? TRUE : FALSE;
    if (o.progressive) jpeg_simple_progression(dst);

    jpeg_stdio_dest(dst, job->out);
    jpeg_write_coefficients(dst, moves ? dstArrays : srcArrays);

    // Saved markers, except the JFIF and Adobe markers the compressor writes itself.
    for (jpeg_saved_marker_ptr m = src->marker_list; m; m = m->next) {
        if (dst->write_JFIF_header && m->marker == JPEG_APP0 && m->data_length >= 5 &&
            std::memcmp(m->data, "JFIF\0", 5) == 0)
            continue;
        if (dst->write_Adobe_marker && m->marker == JPEG_APP0 + 14 && m->data_length >= 5 &&
            std::memcmp(m->data, "Adobe", 5) == 0)
            continue;
        jpeg_write_m_header(dst, int(m->marker), m->data_length);
        for (unsigned i = 0; i < m->data_length; ++i) jpeg_write_m_byte(dst, m->data[i]);
    }

    if (moves) {
        for (int c = 0; c < components; ++c) {
            const jpeg_component_info& sc = src->comp_info[c];
            const jpeg_component_info& dc = dst->comp_info[c];
            const int h = dc.h_samp_factor, v = dc.v_samp_factor;
            // Mirrorable extent: whole iMCUs of the full transformed picture.
            const int cw = int(fullW / JDIMENSION(imcuW)) * h;
            const int ch = int(fullH / JDIMENSION(imcuH)) * v;
            const int xOff = int(cropCol) * h, yOff = int(cropRow) * v;
            const int srcCols = int((sc.width_in_blocks + JDIMENSION(sc.h_samp_factor) - 1) /
                                    JDIMENSION(sc.h_samp_factor) * JDIMENSION(sc.h_samp_factor));
            const int srcRows = int((sc.height_in_blocks + JDIMENSION(sc.v_samp_factor) - 1) /
                                    JDIMENSION(sc.v_samp_factor) * JDIMENSION(sc.v_samp_factor));
            const int dstCols = int(imcuCols) * h, dstRows = int(imcuRows) * v;
            // Row pointers of the source array (held in memory whole).
            JBLOCKROW* srcRowPtrs = static_cast<JBLOCKROW*>((*src->mem->alloc_small)(
                reinterpret_cast<j_common_ptr>(src), JPOOL_IMAGE, sizeof(JBLOCKROW) * size_t(srcRows)));
            for (int r = 0; r < srcRows; ++r)
                srcRowPtrs[r] = (*src->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(src), srcArrays[c],
                                                                JDIMENSION(r), 1, FALSE)[0];
            for (int y = 0; y < dstRows; ++y) {
                JBLOCKROW row = (*src->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(src), dstArrays[c],
                                                                JDIMENSION(y), 1, TRUE)[0];
                for (int x = 0; x < dstCols; ++x) {
                    SourceBlock b = MapBlock(t, x + xOff, y + yOff, cw, ch);
                    if (b.col < 0 || b.row < 0 || b.col >= srcCols || b.row >= srcRows) {
                        std::memset(row[x], 0, sizeof(JBLOCK));
                        continue;
                    }
                    MoveBlock(srcRowPtrs[b.row][b.col], row[x], b.ops);
                }
            }
        }
    }
    jpeg_finish_compress(dst);
    jpeg_finish_decompress(src);
    if (!o.ignoreWarnings && (job->srcErr.warnings != 0 || job->dstErr.warnings != 0)) return false;
    return true;
}

}  // namespace

bool TransformJpegLossless(const std::filesystem::path& source, const std::filesystem::path& destination,
                           const LosslessJpegOptions& options) {
    if (int(options.transform) < 0 || int(options.transform) > 7) return false;
    img::detail::FilePtr in = img::detail::OpenFile(source, "rb");
    if (!in) return false;
    struct stat sourceStat {};
    if (fstat(fileno(in.get()), &sourceStat) != 0) return false;

    // The output is written beside the destination and renamed over it once complete; a file it
    // replaces keeps its mode and owner, a new one takes the source's mode.
    plat::AtomicOutputOptions outputOptions;
    outputOptions.newMode = sourceStat.st_mode & 07777;
    plat::AtomicOutputFile output;
    if (!output.Open(destination, outputOptions)) return false;
    const int outFd = ::dup(output.Fd());
    if (outFd < 0) return false;
    img::detail::FilePtr out(fdopen(outFd, "wb"));
    if (!out) {
        close(outFd);
        return false;
    }

    auto job = std::make_unique<Job>();
    job->options = &options;
    job->in = in.get();
    job->out = out.get();
    job->src.err = img::detail::InitJpegErrors(job->srcErr);
    job->dst.err = img::detail::InitJpegErrors(job->dstErr);
    jpeg_create_decompress(&job->src);
    jpeg_create_compress(&job->dst);
    bool ok = RunTransform(job.get());
    jpeg_destroy_compress(&job->dst);
    jpeg_destroy_decompress(&job->src);
    in.reset();

    if (ok) ok = std::fflush(out.get()) == 0;
    if (ok && options.keepFileTime) {
        const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        ok = futimens(output.Fd(), times) == 0;
    }
    const bool closed = out.close() == 0;
    return ok && closed && output.Commit();  // a failure removes the temporary; the destination stays
}

}  // namespace photo
