/*
 * Reads a JPEG's header, comments and application markers into ImageMetadata, and encodes a DIB
 * with such metadata written as markers. Streams are read by ReadInfo, which runs ReadHeader under
 * setjmp and copies sizes, tags and density out before the decompressor and its marker list are
 * destroyed. Writing goes from WriteJpegWithMarkers, which checks the DIB and owns the file, to
 * EncodeWithMarkers, which puts the markers between the start of the compression and the first
 * row. Pixel data is encoded here but not decoded.
 */
#include "imaging/formats/StdioFile.h"
#include "imaging/formats/JpegMarkers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "imaging/formats/JpegErrors.h"
#include "imaging/formats/MappedFile.h"

namespace img {

using detail::JpegErrorManager;

namespace {

// Compares the first n bytes, folding only ASCII a to z. The count sets the length, not a NUL, so
// `text` must hold at least n bytes and may contain zeros, as the ICC signature does.
bool StartsWithNoCase(std::span<const uint8_t> data, const char* text, size_t n) {
    if (data.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = data[i], b = static_cast<unsigned char>(text[i]);
        if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
        if (a != b) return false;
    }
    return true;
}

// The setjmp frame of a header read: saved markers stay in the decompressor's pool.
bool ReadHeader(jpeg_decompress_struct* cinfo, JpegErrorManager* err, bool saveMarkers) {
    if (setjmp(err->jump)) return false;
    if (saveMarkers) {
        // Saving has to be requested before the header is read; 0xFFFF is enough for a whole
        // payload.
        jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
        // A limit of 0 leaves APP14 to libjpeg's own handler, which reads the Adobe colour
        // transform from it, and keeps it out of the saved list. APP0 is not requested either: its
        // density arrives through the JFIF fields.
        for (int n = 1; n <= 15; ++n) jpeg_save_markers(cinfo, JPEG_APP0 + n, n == 14 ? 0 : 0xFFFF);
    }
    jpeg_read_header(cinfo, TRUE);
    return true;
}

// Walks the saved markers in stream order and copies their payloads, so the tags do not depend on
// the decompressor afterwards. APP2 segments are joined into one tag; the other kinds that are
// kept get a tag for each marker.
void TakeMarkers(const jpeg_decompress_struct& cinfo, ImageMetadata& doc) {
    ImageTag* app2 = nullptr;
    ImageTag* wave = nullptr;
    int app2Count = 0;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        std::span<const uint8_t> payload(m->data, m->data_length);
        if (m->marker == JPEG_COM) {
            std::string text(reinterpret_cast<const char*>(payload.data()), payload.size());
            text.resize(std::strlen(text.c_str()));  // the text ends at its first NUL
            doc.tags.AddTag(CreateCommentTag(text));
        } else if (m->marker == JPEG_APP0 + 2) {
            if (app2Count == 0) {
                auto tag = CreateImageTag("APP2", 1, ImageTagBlock{"APP2", {payload.begin(), payload.end()}});
                // The raw pointer is taken before the tag moves into doc.tags. Later segments
                // append through it, so the tag has to stay alive there while the loop runs.
                app2 = tag.get();
                doc.tags.AddTag(std::move(tag));
            } else if (app2) {
                app2->block->bytes.insert(app2->block->bytes.end(), payload.begin(), payload.end());
            }
            // Counts every APP2 segment, short ones included, since the position decides what goes
            // into "Wave".
            ++app2Count;
            // The fifth and later segments also form "Wave": the fifth without its first 41
            // bytes, the later ones without their first 13.
            if (app2Count == 5 && app2 && payload.size() > 41) {
                // A fifth segment of 1000 bytes starts "Wave" with 959 of them. One of 41 bytes or
                // fewer starts none, and the later segments then add nothing to it either.
                auto tag = CreateImageTag("Wave", 1, ImageTagBlock{"Wave", {payload.begin() + 41, payload.end()}});
                wave = tag.get();
                doc.tags.AddTag(std::move(tag));
            } else if (app2Count > 5 && wave && app2 && payload.size() > 13) {
                // A sixth segment of 100 bytes adds 87 here, while "APP2" has received all 100.
                wave->block->bytes.insert(wave->block->bytes.end(), payload.begin() + 13, payload.end());
            }
        } else if (m->marker == JPEG_APP0 + 13) {
            // "Photoshop 3.0\0": the resource blocks follow the 14-byte signature.
            if (StartsWithNoCase(payload, "Photoshop ", 10) && payload.size() > 14)
                doc.tags.AddTag(CreateImageTag("jpeg_iptc_profile", 1,
                                               ImageTagBlock{"IPTC", {payload.begin() + 14, payload.end()}}));
        } else if (m->marker >= JPEG_APP0 + 1 && m->marker <= JPEG_APP0 + 15) {
            // Reached by APP1, APP3 to APP12 and APP15: APP2 and APP13 have branches of their own,
            // and APP14 was not saved.
            std::string name = "APP" + std::to_string(m->marker - JPEG_APP0);
            doc.tags.AddTag(CreateImageTag(name.c_str(), 1, ImageTagBlock{name, {payload.begin(), payload.end()}}));
        }
    }
}

// Shared core of the header and metadata readers. Without `doc` no markers are saved, which keeps
// size queries light; `doc` and `info` are written only on success. `truncated` tells a stream
// that ended inside its header from a broken one, and empty input counts as ended.
bool ReadInfo(std::span<const uint8_t> bytes, ImageMetadata* doc, JpegHeaderInfo* info, bool* truncated = nullptr) {
    if (truncated) *truncated = bytes.empty();
    if (bytes.empty()) return false;
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err;
    cinfo.err = detail::InitJpegErrors(err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    const bool ok = ReadHeader(&cinfo, &err, doc != nullptr);
    // At the end of the data libjpeg warns and supplies an end marker, then fails for want of a
    // picture; the flag set by that warning singles this case out. A stream cut after its header
    // reads well here and is not reported.
    if (truncated) *truncated = !ok && err.truncated;
    if (ok) {
        if (info) {
            info->width = static_cast<int>(cinfo.image_width);
            info->height = static_cast<int>(cinfo.image_height);
            info->progressive = cinfo.progressive_mode != 0;
        }
        if (doc) {
            TakeMarkers(cinfo, *doc);
            // Unit 0 means the two numbers give only the pixel's shape, so no resolution is taken
            // from them.
            if (cinfo.saw_JFIF_marker && cinfo.density_unit != 0) {
                double x = cinfo.X_density, y = cinfo.Y_density;
                // Unit 2 is dots per centimetre: 118 becomes 299.72, which the cast below cuts to
                // 299.
                if (cinfo.density_unit == 2) {
                    x *= 2.54;
                    y *= 2.54;
                }
                doc->xDpi = static_cast<int32_t>(x);
                doc->yDpi = static_cast<int32_t>(y);
            }
        }
    }
    // Has to come after TakeMarkers, as the marker list lives in memory that this call frees.
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

// Writes `data` as markers of at most `limit` bytes each, every one behind `header`.
void WritePieces(j_compress_ptr cinfo, int marker, const uint8_t* header, unsigned headerLength,
                 std::span<const uint8_t> data, size_t limit, bool padOdd) {
    // Runs at least once, so empty data still writes a marker holding just the header. `limit`
    // must be above 0 and, with headerLength, at most 65533, the most one marker carries. 131001
    // bytes at a limit of 65500 give pieces of 65500, 65500 and 1.
    size_t done = 0;
    do {
        const size_t n = std::min(limit, data.size() - done);
        // The pad byte counts towards the marker's length. With an even limit only the last piece
        // can be odd, so no zero lands in the middle of the data.
        const bool pad = padOdd && (n % 2) == 1;
        jpeg_write_m_header(cinfo, marker, static_cast<unsigned>(headerLength + n + (pad ? 1 : 0)));
        for (unsigned i = 0; i < headerLength; ++i) jpeg_write_m_byte(cinfo, header[i]);
        for (size_t i = 0; i < n; ++i) jpeg_write_m_byte(cinfo, data[done + i]);
        if (pad) jpeg_write_m_byte(cinfo, 0);
        done += n;
    } while (done < data.size());
}

// Splits the profile into numbered APP2 markers from which a reader can join it again. 65519 is
// the 65533 bytes of a marker less the 14 of the header; a profile of 100000 bytes gives chunks of
// 65519 and 34481.
void WriteIccProfileMarkers(j_compress_ptr cinfo, const ImageTagBlock& icc) {
    constexpr size_t kChunk = 65519;
    const size_t count = (icc.bytes.size() + kChunk - 1) / kChunk;
    // The total is stored in one byte, so a profile above 255 * 65519 = 16707345 bytes is left out
    // while the picture is still written.
    if (count == 0 || count > 255) return;
    for (size_t i = 0; i < count; ++i) {
        // Twelve signature bytes with the closing NUL, then the chunk's number, counted from 1,
        // and the total.
        uint8_t header[14] = {'I',
                              'C',
                              'C',
                              '_',
                              'P',
                              'R',
                              'O',
                              'F',
                              'I',
                              'L',
                              'E',
                              0,
                              static_cast<uint8_t>(i + 1),
                              static_cast<uint8_t>(count)};
        const size_t n = std::min(kChunk, icc.bytes.size() - i * kChunk);
        // n never exceeds kChunk, so each call writes exactly one marker and the numbering holds.
        WritePieces(cinfo, JPEG_APP0 + 2, header, 14, std::span(icc.bytes).subspan(i * kChunk, n), kChunk, false);
    }
}

// The checked DIB as the encoder needs it: `height` is positive and `topDown` carries the sign the
// header had. `dib` points into the caller's PackedDib, which must outlive the encode.
struct WriteSource {
    const uint8_t* dib;
    int width, height, bits;
    bool topDown;
};

// The setjmp frame of the metadata encoder: only plain locals and views live here, and the row
// buffer comes from libjpeg's pool. Sets the parameters, then writes the markers, then converts
// and writes the rows one at a time; libjpeg requires this order.
bool EncodeWithMarkers(jpeg_compress_struct* cinfo, JpegErrorManager* err, const WriteSource* src, int quality,
                       bool progressive, const ImageMetadata* doc, bool writeApp2) {
    if (setjmp(err->jump)) return false;
    cinfo->image_width = static_cast<JDIMENSION>(src->width);
    cinfo->image_height = static_cast<JDIMENSION>(src->height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, std::clamp(quality, 1, 100), TRUE);
    // Set after jpeg_set_defaults, which would put both of these back to their defaults.
    cinfo->dct_method = JDCT_FLOAT;
    cinfo->optimize_coding = TRUE;
    if (progressive) jpeg_simple_progression(cinfo);
    if (doc && doc->xDpi > 0 && doc->yDpi > 0) {
        cinfo->density_unit = 1;
        cinfo->X_density = static_cast<UINT16>(std::clamp(doc->xDpi, 0, 65535));
        cinfo->Y_density = static_cast<UINT16>(std::clamp(doc->yDpi, 0, 65535));
    }
    jpeg_start_compress(cinfo, TRUE);
    if (doc) {
        if (const ImageTag* comment = doc->tags.FindTag("comment"); comment && comment->kind == 0) {
            std::string_view text = comment->Text();
            jpeg_write_marker(cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(text.data()),
                              static_cast<unsigned>(std::min<size_t>(text.size(), 0x7FFFFFFF)));
        }
        if (const ImageTagBlock* icc = doc->tags.FindBlock("jpeg_icc_profile"); icc && !icc->bytes.empty())
            WriteIccProfileMarkers(cinfo, *icc);
        if (const ImageTagBlock* iptc = doc->tags.FindBlock("jpeg_iptc_profile"); iptc && !iptc->bytes.empty()) {
            static const uint8_t kSignature[14] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
            WritePieces(cinfo, JPEG_APP0 + 13, kSignature, 14, iptc->bytes, 65500, true);
        }
        for (int n = 1; n <= 15; ++n) {
            // Leaves out only the raw "APP2" block; the ICC profile above goes out as APP2 markers
            // regardless.
            if (n == 2 && !writeApp2) continue;
            char name[16];
            std::snprintf(name, sizeof name, "APP%d", n);
            const ImageTagBlock* block = doc->tags.FindBlock(name);
            if (!block || block->bytes.empty()) continue;
            // The marker number comes from the block's own name.
            int number = std::atoi(block->name.c_str() + (block->name.size() > 3 ? 3 : block->name.size()));
            // "APP12" gives 12. A name of three characters or fewer gives 0 and is skipped, as is
            // a number with no APPn marker in this range.
            if (number < 1 || number > 15) continue;
            WritePieces(cinfo, JPEG_APP0 + number, nullptr, 0, block->bytes, 65533, false);
        }
    }
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(src->width) * 3, 1);
    uint8_t* dib = const_cast<uint8_t*>(src->dib);
    // The palette follows the header directly, with four bytes to an entry; the caller has refused
    // 12-byte headers, whose entries have three.
    const uint8_t* table = dib + GetDibHeaderSize(dib);
    const int stride = static_cast<int>(DibStride(src->width, src->bits));
    uint8_t* bits = LocateDibPixels(dib);
    while (cinfo->next_scanline < cinfo->image_height) {
        const int y = static_cast<int>(cinfo->next_scanline);
        const uint8_t* in = bits + size_t(src->topDown ? y : src->height - 1 - y) * size_t(stride);
        uint8_t* out = row[0];
        for (int x = 0; x < src->width; ++x, out += 3) {
            if (src->bits <= 8) {
                uint32_t v = 0;
                GetRowPixelValue(x, v, in, src->bits);
                // Entries are stored as B, G, R and a spare byte, while the encoder was told RGB:
                // index 5 reads bytes 22, 21 and 20.
                out[0] = table[v * 4 + 2];
                out[1] = table[v * 4 + 1];
                out[2] = table[v * 4];
            } else {
                // A step of 3 or 4 bytes; the fourth byte of a 32-bit pixel is not used.
                const uint8_t* p = in + x * (src->bits / 8);
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            }
        }
        jpeg_write_scanlines(cinfo, row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

bool ReadJpegMetadata(std::span<const uint8_t> bytes, ImageMetadata& doc, JpegHeaderInfo* info) {
    return ReadInfo(bytes, &doc, info);
}

bool ReadJpegHeaderInfo(std::span<const uint8_t> bytes, JpegHeaderInfo& info, bool* truncated) {
    return ReadInfo(bytes, nullptr, &info, truncated);
}

bool ReadJpegMetadata(const std::filesystem::path& path, ImageMetadata& doc, JpegHeaderInfo* info) {
    MappedFile file;
    return file.Open(path) && ReadInfo(file.Bytes(), &doc, info);
}

bool ReadJpegHeaderInfo(const std::filesystem::path& path, JpegHeaderInfo& info) {
    MappedFile file;
    return file.Open(path) && ReadInfo(file.Bytes(), nullptr, &info);
}

// Takes the payload of one APP2 marker and drops the 14-byte header that WriteIccProfileMarkers
// puts in front. The chunk number and total go with it, so the tag holds this chunk's bytes alone;
// null when the signature does not match.
std::unique_ptr<ImageTag> ReadIccProfileMarker(std::span<const uint8_t> payload) {
    if (!StartsWithNoCase(payload, "ICC_PROFILE\0", 12) || payload.size() < 14) return nullptr;
    return CreateImageTag("jpeg_icc_profile", 1, ImageTagBlock{"ICC_PROFILE", {payload.begin() + 14, payload.end()}});
}

bool WriteJpegWithMarkers(const std::filesystem::path& path, const PackedDib& dib, int quality, bool progressive,
                          const ImageMetadata* doc, bool writeApp2) {
    // All checks come before the file is opened, so a refused DIB leaves an existing file as it
    // was.
    if (dib.IsNull() || !ValidateDib(dib.Data(), dib.Size(), true)) return false;
    WriteSource src{dib.Data(), GetDibWidth(dib.Data()), GetDibHeight(dib.Data()), GetDibBitCount(dib.Data()), false};
    if (GetDibCompression(src.dib) != 0 || GetDibHeaderSize(src.dib) == 12) return false;
    // The depths the row loop can convert: palette indexes up to 8 bits, and whole bytes per
    // channel at 24 and 32.
    if (src.bits != 1 && src.bits != 4 && src.bits != 8 && src.bits != 24 && src.bits != 32) return false;
    if (src.height < 0) {
        src.height = -src.height;
        src.topDown = true;
    }
    detail::FilePtr file = detail::OpenFile(path, "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo{};
    JpegErrorManager err;
    cinfo.err = detail::InitJpegErrors(err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file.get());
    bool ok = EncodeWithMarkers(&cinfo, &err, &src, quality, progressive, doc, writeApp2);
    jpeg_destroy_compress(&cinfo);
    // Bytes still buffered by stdio are written now, so a late write error also turns the result
    // to false.
    if (std::fflush(file.get()) != 0) ok = false;
    return ok;
}

bool WriteJpegWithMarkers(const std::filesystem::path& path, const CDibImage& image, int quality, bool progressive,
                          const ImageMetadata* doc, bool writeApp2) {
    return WriteJpegWithMarkers(path, image.GetDibHandle(), quality, progressive, doc, writeApp2);
}

}  // namespace img
