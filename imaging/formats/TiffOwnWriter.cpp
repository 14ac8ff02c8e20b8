// Our own writer of little-endian baseline TIFF files: one row a strip, uncompressed, PackBits
// (1-bit pictures) or LZW (the others). The file is laid out as
//   header | BitsPerSample values (3 samples) | StripOffsets | StripByteCounts | XResolution |
//   YResolution | ColorMap | directory | rows from the top
// so that the directory's place is known before any row is compressed.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "imaging/PixelMemory.h"
#include "imaging/formats/TiffFile.h"
#include "imaging/formats/TiffLzw.h"
#include "platform/fs/AtomicWrite.h"

namespace img {

namespace {

// Little-endian output with fields patched in place.
struct LeBuffer {
    std::vector<uint8_t> b;
    void U16(uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    }
    // Overwrites four bytes that are already in the buffer, so `at` + 4 must not pass its end. It
    // serves offsets and lengths that become known only after their place was written.
    void PatchU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    }
};

// The resolution of an axis of n pixels at p pixels a metre as a rational in dots per inch.
std::pair<uint32_t, uint32_t> ResolutionRational(int64_t p, int64_t n) {
    // An inch is 0.0254 m, so dpi is p * 100 / 3937; multiples of 3937 come out whole, 3937 giving
    // 100/1. Otherwise the fraction is n * 100 over the axis length in hundredths of an inch: p =
    // 2835 with n = 600 gives 60000/833, about 72.03 dpi.
    if (p % 3937 == 0) return {uint32_t(p * 100 / 3937), 1};
    const int64_t den = n * 3937 / p;
    // A denominator of 0 (few pixels at a very high density) or a numerator past 31 bits falls
    // back to whole dpi, at least 1.
    if (den <= 0 || n * 100 > INT32_MAX) return {uint32_t(std::max<int64_t>(p * 100 / 3937, 1)), 1};
    return {uint32_t(n * 100), uint32_t(den)};
}

}  // namespace

void LzwEncodeRow(std::span<const uint8_t> row, std::vector<uint8_t>& out) {
    // Kept per thread so that its table is allocated once and not for every row; Encode clears it
    // first, so no row depends on the one before.
    static thread_local TiffLzwEncoder encoder;
    const size_t start = out.size();
    // Encode writes without bounds checks, so the vector first grows to the worst case and is then
    // cut back to the bytes really produced.
    out.resize(start + TiffLzwEncoder::MaxEncodedSize(row.size()));
    out.resize(start + encoder.Encode(row.data(), row.size(), out.data() + start));
}

void PackBitsRow(std::span<const uint8_t> row, std::vector<uint8_t>& out) {
    const size_t n = row.size();
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 127 && row[i + run] == row[i]) ++run;
        // A lone last byte also comes here: run is 1, the control byte is 0, and that reads as a
        // literal of one byte.
        if (run >= 2 || i + 1 == n) {
            // A run is stored as 1 - run in a signed byte: five equal bytes give -4, written as
            // 0xFC, then the value.
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // A literal stretch, ended before three equal bytes.
        size_t len = 1;
        while (i + len < n && len < 127) {
            // A pair inside a literal stays there, since splitting gains nothing: A B B C takes 5
            // bytes as one literal but 6 as three packets.
            if (i + len + 2 < n && row[i + len] == row[i + len + 1] && row[i + len + 1] == row[i + len + 2]) break;
            ++len;
        }
        out.push_back(uint8_t(len - 1));
        out.insert(out.end(), row.begin() + long(i), row.begin() + long(i + len));
        i += len;
    }
}

bool CTiffWriter::WriteFile(const std::filesystem::path& path, const PackedDib& dib, bool compress) {
    if (dib.IsNull() || !ValidateDib(dib.Data(), dib.Size())) return false;
    const uint8_t* d = dib.Data();
    BitmapInfoHeader hdr;
    GetDibInfoHeader(dib, hdr);
    const int bits = hdr.biBitCount;
    if (hdr.biCompression != BI_RGB || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return false;
    const uint32_t w = uint32_t(hdr.biWidth), h = uint32_t(GetDibHeight(d));
    const uint16_t spp = bits == 24 ? 3 : 1;
    const uint16_t bps = uint16_t(bits / spp);
    // Bytes that hold pixels, without the DIB's row padding: 10 pixels of 1 bit take 2 bytes here,
    // while the stride is 4.
    const size_t rowLength = (size_t(w) * size_t(bits) + 7) / 8;
    const uint8_t* table = d + GetDibHeaderSize(d);
    const int colors = bits <= 8 ? CountDibColors(d) : 0;
    // Indexes past the DIB's own colours read as black, so the map can be written with all 2^bps
    // entries even when the table is shorter.
    const auto entry = [&](int i, int c) -> uint8_t { return i < colors ? table[4 * i + c] : 0; };  // 0 b, 1 g, 2 r

    uint16_t photometric = bits == 24 ? 2 : 3;
    // Pure black and white pairs need no colour map, only the right polarity; any other pair, such
    // as red and white, stays a palette picture.
    if (bits == 1) {
        const auto is = [&](int i, uint8_t v) { return entry(i, 0) == v && entry(i, 1) == v && entry(i, 2) == v; };
        if (is(0, 255) && is(1, 0))
            photometric = 0;  // white is 0
        else if (is(0, 0) && is(1, 255))
            photometric = 1;
    }
    const bool withMap = photometric == 3;
    const uint16_t compression = !compress ? 1 : bits == 1 ? 32773 : 5;
    const bool hasX = hdr.biXPelsPerMeter > 0, hasY = hdr.biYPelsPerMeter > 0;

    LeBuffer f;
    // Room for every row at its worst: the file is never copied as it grows. Large blocks take
    // huge pages, which fault once per 2 MiB instead of once per 4 KiB.
    const size_t rowRoom =
        compress ? std::max(rowLength + rowLength / 64 + 8, TiffLzwEncoder::MaxEncodedSize(rowLength)) : rowLength;
    // The 8 extra bytes a row are its slots in StripOffsets and StripByteCounts. LzwEncodeRow
    // briefly grows the buffer by the full MaxEncodedSize, so the room must cover that, not just
    // the final size.
    f.b.reserve(size_t(h) * (rowRoom + 8) + 4096 + 6 * 256 * 3);
    AdviseHugePages(f.b.data(), f.b.capacity());
    f.b.insert(f.b.end(), {'I', 'I'});
    f.U16(42);
    f.U32(0);  // directory offset, patched below
    uint32_t bpsAt = 0, offsetsAt = 0, countsAt = 0, xAt = 0, yAt = 0, mapAt = 0;
    if (spp == 3) {
        bpsAt = uint32_t(f.b.size());
        for (int i = 0; i < 3; ++i) f.U16(bps);
    }
    // A single offset or count fits in its directory entry, so a picture of one row gets no
    // arrays.
    if (h > 1) {
        offsetsAt = uint32_t(f.b.size());
        f.b.resize(f.b.size() + 4 * size_t(h));
        countsAt = uint32_t(f.b.size());
        f.b.resize(f.b.size() + 4 * size_t(h));
    }
    if (hasX) {
        xAt = uint32_t(f.b.size());
        const auto [num, den] = ResolutionRational(hdr.biXPelsPerMeter, w);
        f.U32(num), f.U32(den);
    }
    if (hasY) {
        yAt = uint32_t(f.b.size());
        const auto [num, den] = ResolutionRational(hdr.biYPelsPerMeter, h);
        f.U32(num), f.U32(den);
    }
    const uint32_t mapEntries = 1u << bps;
    if (withMap) {
        mapAt = uint32_t(f.b.size());
        // The map holds all reds, then all greens, then all blues, while the DIB table is in b, g,
        // r order. Multiplying by 257 spreads a byte over 16 bits: 255 becomes 65535.
        for (int c : {2, 1, 0})
            for (uint32_t i = 0; i < mapEntries; ++i) f.U16(entry(int(i), c) * 257u);
    }

    const uint32_t ifd = uint32_t(f.b.size());
    f.PatchU32(4, ifd);
    // Must equal the number of entries written below, which also have to stay in ascending tag
    // order.
    const uint16_t count = uint16_t(10 + (hasX ? 1 : 0) + (hasY ? 1 : 0) + (hasX || hasY ? 1 : 0) + (withMap ? 1 : 0));
    f.U16(count);
    size_t singleOffsetAt = 0, singleCountAt = 0;
    // A single SHORT sits in the first two bytes of the value field, padded with zeros; several
    // are stored elsewhere and the field holds their offset.
    const auto entryShort = [&](uint16_t tag, uint32_t n, uint32_t value) {
        f.U16(tag), f.U16(3), f.U32(n);
        if (n == 1)
            f.U16(value), f.U16(0);
        else
            f.U32(value);
    };
    const auto entryLong = [&](uint16_t tag, uint32_t n, uint32_t value) {
        f.U16(tag), f.U16(4), f.U32(n), f.U32(value);
    };
    entryLong(254, 1, 0);
    entryLong(256, 1, w);
    entryLong(257, 1, h);
    entryShort(258, spp, spp == 3 ? bpsAt : bps);
    entryShort(259, 1, compression);
    entryShort(262, 1, photometric);
    if (h > 1) {
        entryLong(273, h, offsetsAt);
    } else {
        // The value field follows tag (2 bytes), type (2) and count (4). The position is taken
        // before the entry is appended.
        singleOffsetAt = f.b.size() + 8;
        entryLong(273, 1, 0);
    }
    entryShort(277, 1, spp);
    entryLong(278, 1, 1);
    if (h > 1) {
        entryLong(279, h, countsAt);
    } else {
        singleCountAt = f.b.size() + 8;
        entryLong(279, 1, 0);
    }
    if (hasX) f.U16(282), f.U16(5), f.U32(1), f.U32(xAt);
    if (hasY) f.U16(283), f.U16(5), f.U32(1), f.U32(yAt);
    if (hasX || hasY) entryShort(296, 1, 2);
    if (withMap) entryShort(320, 3 * mapEntries, mapAt);
    f.U32(0);  // no further directory

    const uint8_t* pixels = LocateDibPixels(d);
    const size_t stride = size_t(DibStride(w, bits));
    for (uint32_t y = 0; y < h; ++y) {
        // DIB rows are read bottom up: file row 0 is the last one stored.
        const std::span<const uint8_t> row(pixels + size_t(h - 1 - y) * stride, rowLength);
        const size_t start = f.b.size();
        if (compression == 1)
            f.b.insert(f.b.end(), row.begin(), row.end());
        else if (compression == 32773)
            PackBitsRow(row, f.b);
        else
            LzwEncodeRow(row, f.b);
        const uint64_t length = f.b.size() - start;
        // Checked before patching, so no cut-off offset is recorded, and nothing has reached the
        // disk yet.
        if (f.b.size() > UINT32_MAX) return false;  // beyond what 32-bit offsets reach
        if (h > 1) {
            f.PatchU32(offsetsAt + 4 * size_t(y), uint32_t(start));
            f.PatchU32(countsAt + 4 * size_t(y), uint32_t(length));
        } else {
            f.PatchU32(singleOffsetAt, uint32_t(start));
            f.PatchU32(singleCountAt, uint32_t(length));
        }
    }
    return plat::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(f.b.data()), f.b.size()));
}

}  // namespace img
