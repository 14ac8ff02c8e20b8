/*
 * Builds TIFF files through libtiff, turns files into raw 8-bit samples with outside tools, and
 * reads or rewrites single tags in a file's bytes. The picture decoders return plain strings, so
 * CompareBytes can take two of them directly. The tag functions share FindEntry, which gives the
 * offset that Le then reads from. Failure comes back as a value: false, nullopt, zero or an empty
 * string.
 */
#include "tests/imaging/codecs/TiffTestSupport.h"

#include <tiffio.h>

#include <cstdlib>

#include "tests/imaging/ImagingTestSupport.h"

namespace orv::test {

bool WriteTiffWithLibtiff(const std::filesystem::path& path, const std::function<void(TIFF*)>& tags,
                          const std::vector<uint8_t>& data, size_t rowBytes, uint32_t rowsPerStrip) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    tags(tif);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    // A row width of 0 gives no strips, and bytes after the last whole row are not written.
    const size_t rows = rowBytes ? data.size() / rowBytes : 0;
    bool ok = true;
    // rowsPerStrip is the step, so it must be above 0; 5 rows at 2 a strip make strips of 2, 2 and
    // 1.
    for (size_t y = 0, strip = 0; y < rows && ok; y += rowsPerStrip, ++strip) {
        const size_t n = std::min<size_t>(rowsPerStrip, rows - y);
        ok = TIFFWriteEncodedStrip(tif, uint32_t(strip), const_cast<uint8_t*>(data.data() + y * rowBytes),
                                   tmsize_t(n * rowBytes)) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

std::optional<std::string> Tiff2RgbaRgb(const std::filesystem::path& tif, const std::filesystem::path& scratch) {
    const std::filesystem::path out = scratch / "tiff2rgba-out.tif";
    std::filesystem::remove(out);
    if (!Run({"/usr/bin/tiff2rgba", "-c", "none", "-n", tif.string(), out.string()})) return std::nullopt;
    TIFF* t = TIFFOpen(out.c_str(), "r");
    if (!t) return std::nullopt;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    std::string rgb;
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(t)));
    for (uint32_t y = 0; y < h; ++y) {
        // Stopping early leaves rgb short, which the size check below turns into nullopt.
        if (TIFFReadScanline(t, line.data(), y, 0) < 0) break;
        for (uint32_t x = 0; x < w; ++x) rgb.append(reinterpret_cast<const char*>(&line[size_t(x) * spp]), 3);
    }
    TIFFClose(t);
    if (rgb.size() != size_t(w) * h * 3) return std::nullopt;
    return rgb;
}

std::string MagickRgba(const std::filesystem::path& tif) {
    auto out = Run({"/usr/bin/convert", tif.string() + "[0]", "-depth", "8", "rgba:-"});
    return out ? *out : std::string();
}

ByteDiff CompareBytes(const std::string& a, const std::string& b) {
    // Two bytes differ by 255 at most, so no tolerance in that range lets unequal lengths pass.
    if (a.size() != b.size()) return {256, 0};
    ByteDiff d;
    for (size_t i = 0; i < a.size(); ++i) {
        const int diff = std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
        // The strict comparison keeps the first place: differences 0, 5, 5 give max 5 at 1.
        if (diff > d.max) d = {diff, i};
    }
    return d;
}

namespace {

uint32_t Le(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[at + size_t(i)]);
    return v;
}

// The offset of the entry's type field in the first directory, or 0.
size_t FindEntry(const std::string& b, uint16_t tag) {
    if (b.size() < 8 || b[0] != 'I') return 0;
    const size_t ifd = Le(b, 4, 4);
    if (ifd + 2 > b.size()) return 0;
    const size_t n = Le(b, ifd, 2);
    // Entries are 12 bytes each; one that runs past the end is not looked at.
    for (size_t i = 0; i < n && ifd + 2 + 12 * (i + 1) <= b.size(); ++i) {
        const size_t e = ifd + 2 + 12 * i;
        if (Le(b, e, 2) == tag) return e + 2;
    }
    return 0;
}

}  // namespace

uint32_t TiffTagValue(const std::string& bytes, uint16_t tag) {
    const size_t e = FindEntry(bytes, tag);
    if (!e) return 0;
    // The value lies 6 bytes on, past the 2-byte type and the 4-byte count; type 3 (SHORT) fills
    // only two bytes of it.
    return Le(bytes, e + 6, Le(bytes, e, 2) == 3 ? 2 : 4);
}

bool PatchTiffTag(std::string& bytes, uint16_t tag, uint32_t value) {
    const size_t e = FindEntry(bytes, tag);
    if (!e) return false;
    int n = Le(bytes, e, 2) == 3 ? 2 : 4;
    if (n == 2 && value > 0xFFFF) {  // a SHORT entry becomes a LONG one
        bytes[e] = 4, bytes[e + 1] = 0;
        n = 4;
    }
    // Low byte first: 70000 is written 70 11 01 00 in hex.
    for (int i = 0; i < n; ++i) bytes[e + 6 + size_t(i)] = char(value >> (8 * i));
    return true;
}

std::string TiffDump(const std::filesystem::path& tif) {
    auto out = Run({"/usr/bin/tiffdump", tif.string()});
    return out ? *out : std::string();
}

std::string TiffInfo(const std::filesystem::path& tif) {
    auto out = Run({"/usr/bin/tiffinfo", "-D", tif.string()});
    return out ? *out : std::string();
}

}  // namespace orv::test
