// Icon and cursor files.
//
// Layout (little-endian): u16 reserved (0), u16 type (1 icon, 2 cursor), u16 entry count; then
// 16-byte entries: u8 width, u8 height (0 means 256), u8 colours, u8 reserved, u16 planes (a
// cursor's hot-spot x), u16 bit count (hot-spot y), u32 bytes, u32 offset from the file's start.
// The directory's sizes are only hints (cursors reuse two fields, many writers leave them 0):
// every entry's own header is read to choose and check it.
#include "imaging/formats/IconFile.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "common/ByteReader.h"
#include "imaging/formats/PngFile.h"
#include "platform/fs/AtomicWrite.h"

namespace img {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kMaxIconEntries = 1024;

struct Entry {
    std::span<const uint8_t> data;
    bool png = false;
    int64_t width = 0;
    int64_t height = 0;
    int bits = 0;
};

// Reads an entry's own header: the PNG IHDR chunk or the DIB's info header.
DecodeResult ProbeEntry(Entry& e) {
    orv::ByteReader r(e.data);
    if (e.data.size() >= 8 && std::memcmp(e.data.data(), kPngSignature, 8) == 0) {
        e.png = true;
        r.Skip(8);
        const uint32_t length = r.U32BE();
        const uint32_t type = r.U32BE();
        e.width = r.U32BE();
        e.height = r.U32BE();
        const uint8_t depth = r.U8(), colorType = r.U8();
        if (!r.Ok()) return DecodeResult::Truncated;
        if (length != 13 || type != 0x49484452) return DecodeResult::Damaged;  // "IHDR"
        // PNG sizes are below 2^31 (so areas of two entries compare without overflow).
        if (e.width == 0 || e.height == 0 || e.width > INT32_MAX || e.height > INT32_MAX) return DecodeResult::Damaged;
        const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
        e.bits = depth * channels;
        return DecodeResult::Ok;
    }
    const uint32_t headerSize = r.U32LE();
    e.width = int32_t(r.U32LE());
    const int64_t doubled = int32_t(r.U32LE());
    r.Skip(2);
    e.bits = r.U16LE();
    const uint32_t compression = r.U32LE();
    if (!r.Ok() || e.data.size() < kInfoHeaderSize) return DecodeResult::Truncated;
    if (headerSize != kInfoHeaderSize) return DecodeResult::Unsupported;
    if (e.width <= 0 || doubled <= 0) return DecodeResult::Damaged;
    if (compression != BI_RGB) return DecodeResult::Unsupported;
    if (e.bits != 1 && e.bits != 4 && e.bits != 8 && e.bits != 16 && e.bits != 24 && e.bits != 32)
        return DecodeResult::Damaged;
    e.height = doubled / 2;  // colour rows and mask rows
    if (e.height == 0) return DecodeResult::Damaged;
    return DecodeResult::Ok;
}

// The colour bitmap of a DIB entry as a packed DIB of its own height.
DecodeResult DecodeDibEntry(const Entry& e, PackedDib& out) {
    const uint8_t* p = e.data.data();
    BitmapInfoHeader h = LoadInfoHeader(p);
    uint32_t colors = h.biClrUsed;
    if (colors == 0 && e.bits <= 8) colors = 1u << e.bits;
    if (colors > 256) return DecodeResult::Damaged;
    const uint64_t table = uint64_t(colors) * 4;
    const uint64_t rows = uint64_t(DibStride(e.width, e.bits)) * uint64_t(e.height);
    if (kInfoHeaderSize + table + rows > e.data.size()) return DecodeResult::Truncated;
    PackedDib dib = PackedDib::Alloc(size_t(kInfoHeaderSize + table + rows), false);
    if (dib.IsNull()) return DecodeResult::TooLarge;
    h.biHeight = int32_t(e.height);
    h.biSizeImage = uint32_t(rows);
    h.biClrUsed = colors;
    h.biClrImportant = 0;
    StoreInfoHeader(dib.Data(), h);
    std::memcpy(dib.Data() + kInfoHeaderSize, p + kInfoHeaderSize, size_t(table + rows));
    if (!ValidateDib(dib.Data(), dib.Size())) return DecodeResult::Damaged;
    out = std::move(dib);
    return DecodeResult::Ok;
}

}  // namespace

bool IsIconSignature(std::span<const uint8_t> first) {
    orv::ByteReader r(first);
    const uint16_t reserved = r.U16LE(), type = r.U16LE(), count = r.U16LE();
    return r.Ok() && reserved == 0 && (type == 1 || type == 2) && count > 0;
}

DecodeResult ReadIconBytes(std::span<const uint8_t> bytes, IconPicture& out, const DecodeLimits& limits,
                           const ImagingSettings& settings) {
    if (bytes.size() < 6) return DecodeResult::Truncated;
    if (!IsIconSignature(bytes)) return DecodeResult::Unsupported;
    orv::ByteReader r(bytes);
    r.Skip(4);
    const uint16_t count = r.U16LE();
    if (count > kMaxIconEntries) return DecodeResult::Damaged;
    bool any = false;
    DecodeResult firstProblem = DecodeResult::Truncated;
    Entry best;
    for (uint16_t i = 0; i < count; ++i) {
        r.Skip(8);
        const uint32_t size = r.U32LE(), offset = r.U32LE();
        if (!r.Ok()) break;  // a cut directory: the entries before it still count
        Entry e;
        if (offset > bytes.size() || size > bytes.size() - offset) {
            // Some writers state more bytes than the last entry holds: take what is there.
            if (offset >= bytes.size()) continue;
            e.data = bytes.subspan(offset);
        } else {
            e.data = bytes.subspan(offset, size);
        }
        const DecodeResult probed = ProbeEntry(e);
        if (probed != DecodeResult::Ok) {
            if (!any) firstProblem = probed;
            continue;
        }
        if (!any || e.width * e.height > best.width * best.height ||
            (e.width * e.height == best.width * best.height && e.bits > best.bits))
            best = e;
        any = true;
    }
    if (!any) return firstProblem;
    if (!limits.Allows(best.width, best.height)) return DecodeResult::TooLarge;
    out.width = int(best.width);
    out.height = int(best.height);
    if (best.png) {
        out.image = ReadPngMemory(best.data, nullptr, nullptr, nullptr, nullptr, settings);
        if (!out.image) return DecodeResult::Damaged;
        return DecodeResult::Ok;
    }
    return DecodeDibEntry(best, out.dib);
}

DecodeResult ReadIconFile(const std::filesystem::path& path, IconPicture& out, const DecodeLimits& limits,
                          const ImagingSettings& settings) {
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes, kMaxIconFileBytes)) return DecodeResult::Unsupported;
    return ReadIconBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), out, limits,
                         settings);
}

}  // namespace img
