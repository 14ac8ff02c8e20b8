// Writing TIFF files through libtiff.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/PixelMemory.h"
#include "imaging/formats/TiffFile.h"
#include "imaging/formats/TiffIo.h"
#include "imaging/formats/TiffLzw.h"
#include "platform/fs/AtomicWrite.h"

namespace img {

namespace {

using tiffio::TiffHandle;

// One page to write: a DIB (colour bytes in red-green-blue order when rgbOrder, else as a DIB
// stores them) and its mask or null.
struct PageSource {
    const uint8_t* dib = nullptr;
    size_t size = 0;
    bool rgbOrder = true;
    const uint8_t* mask = nullptr;
};

// The compression a page is written with: the document's where libtiff can encode it for the
// page's layout, else LZW (a picture not read from a TIFF file, old JPEG, fax codes on
// anything but a black-and-white page, JPEG on palette and bilevel pages).
uint16_t ChooseCompression(const ImageDocValues* doc, bool bilevel, bool trueColor, bool alpha) {
    const int code = doc ? doc->tiffCompression : 0;
    bool usable = false;
    switch (code) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD: usable = true; break;
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: usable = bilevel; break;
    case COMPRESSION_JPEG: usable = trueColor && !alpha; break;
    default: usable = false; break;
    }
    if (usable && !TIFFIsCODECConfigured(uint16_t(code))) usable = false;
    return usable ? uint16_t(code) : uint16_t(COMPRESSION_LZW);
}

bool WritePage(TIFF* tif, const PageSource& src, const ImageDocValues* doc, const std::filesystem::path& path) {
    const uint8_t* d = src.dib;
    if (!d || !ValidateDib(d, src.size) || GetDibCompression(d) != BI_RGB) return false;
    const int w = GetDibWidth(d), h = GetDibHeight(d), bits = GetDibBitCount(d);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
    const uint8_t* table = d + GetDibHeaderSize(d);
    const int colors = bits <= 8 ? CountDibColors(d) : 0;
    const auto entry = [&](int i, int c) -> uint8_t { return i < colors ? table[4 * i + c] : 0; };  // c: 0 b, 1 g, 2 r

    // Layout.
    uint16_t photometric = PHOTOMETRIC_RGB, spp = 3, bps = 8;
    bool bilevel = false;
    if (bits == 1) {
        const bool e0White = entry(0, 0) == 255 && entry(0, 1) == 255 && entry(0, 2) == 255;
        const bool e0Black = entry(0, 0) == 0 && entry(0, 1) == 0 && entry(0, 2) == 0;
        const bool e1White = entry(1, 0) == 255 && entry(1, 1) == 255 && entry(1, 2) == 255;
        const bool e1Black = entry(1, 0) == 0 && entry(1, 1) == 0 && entry(1, 2) == 0;
        bps = 1, spp = 1;
        if (e0White && e1Black)
            photometric = PHOTOMETRIC_MINISWHITE, bilevel = true;
        else if (e0Black && e1White)
            photometric = PHOTOMETRIC_MINISBLACK, bilevel = true;
        else
            photometric = PHOTOMETRIC_PALETTE;
    } else if (bits <= 8) {
        photometric = PHOTOMETRIC_PALETTE, spp = 1;
    }
    const bool alpha = bits == 24 && src.mask;
    if (alpha) spp = 4;
    const uint16_t compression = ChooseCompression(doc, bilevel, bits == 24, alpha);

    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (bits == 24 && (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
                       compression == COMPRESSION_DEFLATE))
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (alpha) {
        const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_DOCUMENTNAME, path.c_str());
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    const uint64_t scanline = (uint64_t(w) * spp * bps + 7) / 8;
    uint32_t rows = uint32_t(std::clamp<uint64_t>(8192 / scanline, 1, uint64_t(h)));
    if (compression == COMPRESSION_JPEG) rows = (rows + 15) / 16 * 16;  // whole MCU rows
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (doc && doc->xDpi > 0 && doc->yDpi > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(doc->xDpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(doc->yDpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (doc) {
        if (const ImageTag* comment = doc->FindTag("comment"); comment && !comment->Text().empty()) {
            const std::string text(comment->Text());
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, text.c_str());
        }
        if (const ImageTag* icc = doc->FindTag("tif_icc_profile"); icc && icc->kind == 0 && !icc->data.empty())
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc->data.size()), icc->data.data());
    }
    if (compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 75);
    if (photometric == PHOTOMETRIC_PALETTE) {
        // The map has an entry for every value of the sample; entries the picture's colour
        // table does not define are black.
        const size_t n = size_t(1) << bps;
        std::vector<uint16_t> r(n), g(n), b(n);
        for (size_t i = 0; i < n; ++i)
            r[i] = uint16_t(entry(int(i), 2) * 257), g[i] = uint16_t(entry(int(i), 1) * 257),
            b[i] = uint16_t(entry(int(i), 0) * 257);
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }

    const uint8_t* pixels = LocateDibPixels(d);
    const size_t stride = size_t(DibStride(w, bits));
    // LZW strips are coded here, predictor included; libtiff applies the predictor of the other
    // coders itself.
    const bool predict = bits == 24 && compression == COMPRESSION_LZW;
    // Row y from the top as the file stores it; with the predictor each sample after the first
    // pixel becomes its difference from the same sample of the pixel before, in the same pass.
    const auto makeRow = [&](int y, uint8_t* row) {
        const uint8_t* s = pixels + size_t(h - 1 - y) * stride;
        if (bits == 1) {
            std::memcpy(row, s, size_t(scanline));
        } else if (bits == 8) {
            std::memcpy(row, s, size_t(w));
        } else if (bits == 4) {
            for (int x = 0; x < w; ++x) row[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
        } else if (alpha) {
            // Associated alpha: the colour premultiplied.
            const uint8_t* m = src.mask + size_t(y) * size_t(w);
            uint8_t o[4] = {}, before[4] = {};
            for (int x = 0; x < w; ++x, s += 3, row += 4) {
                const unsigned a = m[x];
                const uint8_t r = src.rgbOrder ? s[0] : s[2], g = s[1], b = src.rgbOrder ? s[2] : s[0];
                o[0] = uint8_t(r * a / 255), o[1] = uint8_t(g * a / 255), o[2] = uint8_t(b * a / 255);
                o[3] = uint8_t(a);
                for (int c = 0; c < 4; ++c) row[c] = predict ? uint8_t(o[c] - before[c]) : o[c], before[c] = o[c];
            }
        } else if (predict) {
            const int r = src.rgbOrder ? 0 : 2, b = 2 - r;
            uint8_t pr = 0, pg = 0, pb = 0;
            for (int x = 0; x < w; ++x, s += 3, row += 3) {
                const uint8_t cr = s[r], cg = s[1], cb = s[b];
                row[0] = uint8_t(cr - pr), row[1] = uint8_t(cg - pg), row[2] = uint8_t(cb - pb);
                pr = cr, pg = cg, pb = cb;
            }
        } else if (src.rgbOrder) {
            std::memcpy(row, s, size_t(w) * 3);
        } else {
            for (int x = 0; x < w; ++x, s += 3, row += 3) row[0] = s[2], row[1] = s[1], row[2] = s[0];
        }
    };

    if (compression == COMPRESSION_LZW) {
        // Our own coder, a strip at a time, handed to libtiff as finished strips.
        TiffLzwEncoder encoder;
        const size_t stripBytes = size_t(scanline) * rows;
        std::vector<uint8_t> strip(stripBytes), coded(TiffLzwEncoder::MaxEncodedSize(stripBytes));
        uint32_t index = 0;
        for (int y0 = 0; y0 < h; y0 += int(rows), ++index) {
            const int count = std::min(int(rows), h - y0);
            for (int i = 0; i < count; ++i) makeRow(y0 + i, strip.data() + size_t(i) * size_t(scanline));
            const size_t n = encoder.Encode(strip.data(), size_t(scanline) * size_t(count), coded.data());
            if (TIFFWriteRawStrip(tif, index, coded.data(), tmsize_t(n)) < 0) return false;
        }
        return true;
    }
    std::vector<uint8_t> row(static_cast<size_t>(scanline));
    for (int y = 0; y < h; ++y) {
        makeRow(y, row.data());
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) return false;
    }
    return true;
}

}  // namespace

bool WriteTiffFile(const std::filesystem::path& path, const PackedDib& dib, const uint8_t* mask,
                   const ImageDocValues* doc, const CDibImage* pages) {
    if (dib.IsNull()) return false;
    std::vector<uint8_t> bytes;
    // Room for the picture uncompressed: address space only, so the file is never copied as it grows.
    bytes.reserve(dib.Size() + 65536);
    AdviseHugePages(bytes.data(), bytes.capacity());
    TiffHandle h;
    h.stream.out = &bytes;
    // A file over 4 GiB needs the big variant; the pictures the program holds stay well below.
    if (!h.Open(path.c_str(), "w", uint64_t(1) << 30)) return false;
    bool ok = WritePage(h.tif, {dib.Data(), dib.Size(), true, mask}, doc, path);
    for (const CDibImage* page = pages; ok && page; page = page->NextPage()) {
        ok = TIFFWriteDirectory(h.tif) != 0;
        const PackedDib& pd = page->GetDibHandle();
        if (ok) {
            const uint8_t* pageMask = page->HasMask() ? page->mask.get() : nullptr;
            ok = !pd.IsNull() && WritePage(h.tif, {pd.Data(), pd.Size(), false, pageMask}, doc, path);
        }
    }
    h.Close();  // writes the last directory
    if (!ok || h.diagnostics.errors > 0 || bytes.empty()) return false;
    return plat::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace img
