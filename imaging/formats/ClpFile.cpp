/*
 * Turns a clipboard file into one thing to show. ReadClpFile walks the entry table that
 * ReadClpEntries builds, checks each entry's byte range against the file and handles it by format
 * number. A palette entry is only remembered, so that BitmapToDib can colour a bitmap that comes
 * later in the table. A finished bitmap is held back until the scan ends, while text and DIBs
 * return at once. WriteClpTextFile stands apart from the parsing and puts text into a temporary
 * file.
 */
#include "imaging/formats/ClpFile.h"

#include <array>
#include <fstream>
#include <optional>

#include "common/ByteReader.h"
#include "common/TempFolder.h"

namespace img {

namespace {

constexpr uint16_t kClp31 = 50000;
// Bytes per table record. Only the first 10 (3.1) or 12 (NT) are read, but the full size is the
// step from one record to the next.
constexpr size_t kEntry31 = 89, kEntryNt = 172;

enum : uint32_t { kText = 1, kBitmap = 2, kMetafilePict = 3, kDib = 8, kPalette = 9, kEnhMetafile = 14 };

// Western code page 1252: the characters of 0x80-0x9F (others map to themselves).
constexpr std::array<uint16_t, 32> kCp1252High = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                                  0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Characters above 0x7F become two or three UTF-8 bytes: 0xE9 gives C3 A9, and 0x80 maps to U+20AC
// and gives E2 82 AC. Bytes the code page leaves undefined come out as U+FFFD.
std::string Cp1252ToUtf8(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        if (b == 0) break;
        const uint32_t c = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// A device-dependent bitmap: the 14-byte BITMAP header, then rows top-down of `widthBytes`.
PackedDib BitmapToDib(std::span<const uint8_t> data, const std::vector<Rgb>& palette, const DecodeLimits& limits) {
    if (data.size() < 14) return {};
    orv::ByteReader r(data);
    r.Skip(2);  // type
    const int width = r.U16LE(), height = r.U16LE(), widthBytes = r.U16LE();
    const int planes = r.U8(), bits = r.U8();
    if (width == 0 || height == 0 || planes != 1 || !limits.Allows(width, height)) return {};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
    // The rows must be wide enough and lie within the data before anything is made.
    if (uint64_t(widthBytes) * 8 < uint64_t(width) * uint64_t(bits)) return {};
    // The size test at the top keeps this subtraction from wrapping. The product is taken in 64
    // bits, and passing here is what lets the row reads below go without checks.
    if (uint64_t(widthBytes) * uint64_t(height) > data.size() - 14) return {};
    const uint8_t* rows = data.data() + 14;
    auto colour = [&](uint32_t index) -> Rgb {
        // Without at least two palette entries, a monochrome bitmap is drawn with 0 as black and 1
        // as white.
        if (bits == 1 && palette.size() < 2) return index ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
        if (index < palette.size()) return palette[index];
        // Indexes past the palette's end are spread evenly from black to white: with 4 bits, index
        // 5 gives 5 * 255 / 15 = 85.
        const uint8_t grey = uint8_t(index * 255 / ((1u << bits) - 1));
        return {grey, grey, grey};
    };
    return Create24BitDib(width, height, [&](int y, uint8_t* out) {
        const uint8_t* row = rows + size_t(y) * size_t(widthBytes);
        for (int x = 0; x < width; ++x, out += 3) {
            Rgb c;
            switch (bits) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
            case 1: c = colour((row[x / 8] >> (7 - x % 8)) & 1); break;
            case 4: c = colour((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF); break;
            case 8: c = colour(row[x]); break;
            default: {
                // Pixels of 24 and 32 bits are stored blue first; the fourth byte of a 32-bit
                // pixel is ignored.
                const uint8_t* p = row + size_t(x) * size_t(bits / 8);
                c = {p[2], p[1], p[0]};
                break;
            }
            }
            out[0] = c.b, out[1] = c.g, out[2] = c.r;
        }
    });
}

}  // namespace

bool IsClpFile(std::span<const uint8_t> bytes) {
    // Four bytes cover the id and the entry count, so callers may read both and subtract 4 from
    // the size once this has answered true.
    if (bytes.size() < 4) return false;
    const uint16_t id = orv::LoadU16LE(bytes.data());
    return id == kClp31 || id == 50001 || id == 50002;
}

std::vector<ClpEntry> ReadClpEntries(std::span<const uint8_t> bytes) {
    std::vector<ClpEntry> entries;
    if (!IsClpFile(bytes)) return entries;
    const bool nt = orv::LoadU16LE(bytes.data()) != kClp31;
    const size_t size = nt ? kEntryNt : kEntry31;
    // The stated count is capped by the records that fit: a 3.1 file of 200 bytes holds at most
    // (200 - 4) / 89 = 2.
    const size_t count = std::min<size_t>(orv::LoadU16LE(bytes.data() + 2), (bytes.size() - 4) / size);
    for (size_t i = 0; i < count; ++i) {
        orv::ByteReader r(bytes.subspan(4 + i * size, size));
        ClpEntry e;
        // The format number is two bytes wide in the 3.1 layout and four in the NT ones, which
        // shifts the fields after it.
        e.format = nt ? r.U32LE() : r.U16LE();
        e.length = r.U32LE();
        e.offset = r.U32LE();
        entries.push_back(e);
    }
    return entries;
}

DecodeResult ReadClpFile(std::span<const uint8_t> bytes, ClpContent& out, const DecodeLimits& limits) {
    out = {};
    if (bytes.size() < 4) return DecodeResult::Truncated;
    if (!IsClpFile(bytes)) return DecodeResult::Unsupported;
    const bool nt = orv::LoadU16LE(bytes.data()) != kClp31;
    std::vector<Rgb> palette;
    PackedDib bitmap;
    bool found = false;
    for (const ClpEntry& e : ReadClpEntries(bytes)) {
        if (found) break;
        // Added in 64 bits, because offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32
        // bits and pass.
        if (uint64_t(e.offset) + e.length > bytes.size()) continue;  // data outside the file
        const std::span<const uint8_t> data = bytes.subspan(e.offset, e.length);
        switch (e.format) {
        case kText:
            if (!bitmap.IsNull()) break;
            out.kind = ClpContentKind::Text;
            out.text = Cp1252ToUtf8(data);
            return DecodeResult::Ok;
        case kDib:
            if (!bitmap.IsNull() || !ValidateDib(data.data(), data.size())) break;
            // A DIB's height may be negative, which marks top-down rows, so the limits are tested
            // on its absolute value.
            if (!limits.Allows(GetDibWidth(data.data()), std::abs(GetDibHeight(data.data())))) break;
            out.kind = ClpContentKind::Picture;
            out.picture = PackedDib::CopyOf(data.data(), data.size());
            return out.picture.IsNull() ? DecodeResult::TooLarge : DecodeResult::Ok;
        case kPalette: {
            // LOGPALETTE: version, count, then four bytes an entry.
            if (data.size() < 4) break;
            const size_t n = orv::LoadU16LE(data.data() + 2);
            if (n > 256 || 4 + n * 4 > data.size()) break;
            // A later valid palette replaces the earlier one, but does not recolour a bitmap
            // already made.
            palette.clear();
            for (size_t i = 0; i < n; ++i) palette.push_back({data[4 + i * 4], data[5 + i * 4], data[6 + i * 4]});
            break;
        }
        case kBitmap:
            // The first bitmap that converts is kept. A failed one leaves this null, so later
            // entries still get their chance.
            if (bitmap.IsNull()) bitmap = BitmapToDib(data, palette, limits);
            break;
        case kMetafilePict:
        case kEnhMetafile: {
            if (!bitmap.IsNull()) break;
            const bool enhanced = e.format == kEnhMetafile;
            // Size of the record before the metafile's bytes: mapping mode, two extents and a
            // handle, each four bytes in NT files and two in 3.1. An enhanced metafile has none.
            const size_t pict = enhanced ? 0 : nt ? 16 : 8;
            if (data.size() < pict) break;
            if (!enhanced) {
                orv::ByteReader r(data);
                if (nt) {
                    out.mapMode = int32_t(r.U32LE()), out.xExt = int32_t(r.U32LE()), out.yExt = int32_t(r.U32LE());
                } else {
                    out.mapMode = r.I16LE(), out.xExt = r.I16LE(), out.yExt = r.I16LE();
                }
            }
            out.kind = enhanced ? ClpContentKind::Enhanced : ClpContentKind::Metafile;
            out.metafile.assign(data.begin() + long(pict), data.end());
            // The break below leaves only the switch; this flag stops the loop at its next turn.
            found = true;
            break;
        }
        default: break;
        }
    }
    if (!bitmap.IsNull()) {
        out = {};
        out.kind = ClpContentKind::Picture;
        out.picture = std::move(bitmap);
    }
    // Also reached when no entry was usable: the result is Ok with the kind still None, so callers
    // must look at the kind.
    return DecodeResult::Ok;
}

std::filesystem::path WriteClpTextFile(const std::string& text) {
    std::filesystem::path path = orv::MakeTempFile("clp", ".txt");
    if (path.empty()) return path;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    // Closing flushes the buffer, so a write that fails late, as on a full disk, shows in the test
    // below and the partial file is removed.
    out.close();
    if (!out) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return {};
    }
    return path;
}

}  // namespace img
