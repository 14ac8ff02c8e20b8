// Header readers of the kinds the generic loaders decode. Each reads only what decides the
// allocation: size, samples a pixel and bits a sample; every offset is checked by the reader.
#include "imaging/formats/PictureHeader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/ByteReader.h"
#include "imaging/formats/IconFile.h"

namespace img {

namespace {

bool StartsWith(std::span<const uint8_t> b, std::string_view s) {
    return b.size() >= s.size() && std::memcmp(b.data(), s.data(), s.size()) == 0;
}

// Text formats: the signature may follow leading white space (XML) within the first kilobyte.
bool TextContains(std::span<const uint8_t> b, std::string_view s) {
    const std::string_view text(reinterpret_cast<const char*>(b.data()), std::min<size_t>(b.size(), 1024));
    return text.find(s) != std::string_view::npos;
}

DecodeResult Check(PictureHeader& h, const DecodeLimits& limits) {
    if (h.width <= 0 || h.height <= 0 || h.samples == 0 || h.bitsPerSample == 0) return DecodeResult::Damaged;
    return limits.Allows(h.width, h.height, h.samples, h.bitsPerSample) ? DecodeResult::Ok : DecodeResult::TooLarge;
}

// TIFF: the first image file directory. Width (256), height (257), bits per sample (258, one
// value a sample), samples per pixel (277). BigTIFF is not read.
DecodeResult ReadTiff(std::span<const uint8_t> bytes, PictureHeader& h) {
    const bool mm = bytes[0] == 'M';
    orv::ByteReader r(bytes);
    auto u16 = [&](orv::ByteReader& in) { return mm ? in.U16BE() : in.U16LE(); };
    auto u32 = [&](orv::ByteReader& in) { return mm ? in.U32BE() : in.U32LE(); };
    r.Skip(2);
    const uint16_t magic = u16(r);
    if (magic == 43) return DecodeResult::Unsupported;
    const uint32_t first = u32(r);
    if (!r.Ok()) return DecodeResult::Truncated;
    if (!r.Seek(first)) return DecodeResult::Truncated;
    const uint16_t count = u16(r);
    if (!r.Ok() || !r.Has(size_t(count) * 12)) return DecodeResult::Truncated;
    h.samples = 1;
    h.bitsPerSample = 1;
    uint32_t bitsCount = 0;
    uint16_t bitsType = 0;
    uint32_t bitsValue = 0;
    size_t bitsEntry = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = r.Pos();
        const uint16_t tag = u16(r), type = u16(r);
        const uint32_t n = u32(r);
        // A SHORT value sits in the first two bytes of the value field.
        const size_t valueAt = r.Pos();
        const uint32_t asLong = u32(r);
        orv::ByteReader v(bytes);
        v.Seek(valueAt);
        const uint32_t value = type == 3 ? u16(v) : asLong;
        if (type != 3 && type != 4 && (tag == 256 || tag == 257 || tag == 258 || tag == 277))
            return DecodeResult::Damaged;
        switch (tag) {
        case 256: h.width = value; break;
        case 257: h.height = value; break;
        case 277: h.samples = value; break;
        case 258:
            bitsCount = n;
            bitsType = type;
            bitsValue = value;
            bitsEntry = at;
            break;
        default: break;
        }
    }
    if (!r.Ok()) return DecodeResult::Truncated;
    if (bitsEntry != 0 && bitsCount > 0) {
        // One value a sample; more than fit in four bytes lie at the offset the field gives.
        const uint32_t size = bitsType == 3 ? 2 : 4;
        if (uint64_t(bitsCount) * size <= 4) {
            h.bitsPerSample = bitsValue;
            if (bitsCount == 2 && bitsType == 3) {
                orv::ByteReader v(bytes);
                v.Seek(bitsEntry + 8 + 2);
                h.bitsPerSample = std::max<uint32_t>(h.bitsPerSample, u16(v));
            }
        } else {
            orv::ByteReader v(bytes);
            v.Seek(bitsEntry + 8);
            const uint32_t offset = u32(v);
            if (!v.Seek(offset) || !v.Has(uint64_t(bitsCount) * size)) return DecodeResult::Truncated;
            uint32_t largest = 0;
            for (uint32_t k = 0; k < bitsCount; ++k) largest = std::max<uint32_t>(largest, size == 2 ? u16(v) : u32(v));
            h.bitsPerSample = largest;
        }
    }
    return DecodeResult::Ok;
}

// PCX: a 128-byte header: manufacturer 10, version, encoding 1, bits per plane, window
// (x min, y min, x max, y max), ..., planes at 65, bytes per line at 66.
DecodeResult ReadPcx(std::span<const uint8_t> bytes, PictureHeader& h) {
    orv::ByteReader r(bytes);
    r.Skip(3);
    const uint8_t bits = r.U8();
    const uint16_t xmin = r.U16LE(), ymin = r.U16LE(), xmax = r.U16LE(), ymax = r.U16LE();
    r.Seek(65);
    const uint8_t planes = r.U8();
    const uint16_t lineBytes = r.U16LE();
    if (!r.Ok() || bytes.size() < 128) return DecodeResult::Truncated;
    if (xmax < xmin || ymax < ymin) return DecodeResult::Damaged;
    h.width = int64_t(xmax) - xmin + 1;
    h.height = int64_t(ymax) - ymin + 1;
    // A line is at least as long as its pixels need; decoders allocate by the line length, so a
    // longer line counts as that many bits a pixel.
    const uint64_t lineBits = uint64_t(lineBytes) * 8;
    if (lineBits < uint64_t(h.width) * bits) return DecodeResult::Damaged;
    h.samples = planes;
    h.bitsPerSample = uint32_t(std::max<uint64_t>(bits, (lineBits + uint64_t(h.width) - 1) / uint64_t(h.width)));
    return DecodeResult::Ok;
}

// Targa: an 18-byte header: id length, colour-map type, image type, colour-map spec (first,
// length, entry bits), origin, width, height, pixel depth, descriptor.
DecodeResult ReadTarga(std::span<const uint8_t> bytes, PictureHeader& h) {
    orv::ByteReader r(bytes);
    r.Skip(1);
    const uint8_t mapType = r.U8(), type = r.U8();
    r.Skip(2);
    const uint16_t mapLength = r.U16LE();
    const uint8_t mapBits = r.U8();
    r.Skip(4);
    h.width = r.U16LE();
    h.height = r.U16LE();
    const uint8_t depth = r.U8();
    if (!r.Ok()) return DecodeResult::Truncated;
    if (mapType > 1) return DecodeResult::Damaged;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return DecodeResult::Unsupported;
    if (mapType == 1 && (mapLength > 65535 || mapBits > 32)) return DecodeResult::Damaged;
    if (depth == 0 || depth > 32) return DecodeResult::Damaged;
    h.samples = 1;
    h.bitsPerSample = depth;
    return DecodeResult::Ok;
}

// Photoshop: "8BPS", version 1, six reserved bytes, channels, height, width, depth, mode.
DecodeResult ReadPsd(std::span<const uint8_t> bytes, PictureHeader& h) {
    orv::ByteReader r(bytes);
    r.Skip(4);
    const uint16_t version = r.U16BE();
    r.Skip(6);
    const uint16_t channels = r.U16BE();
    h.height = r.U32BE();
    h.width = r.U32BE();
    const uint16_t depth = r.U16BE();
    if (!r.Ok()) return DecodeResult::Truncated;
    if (version != 1) return DecodeResult::Unsupported;
    h.samples = channels;
    h.bitsPerSample = depth;
    return DecodeResult::Ok;
}

// Netpbm: "P1".."P7"; plain-text width, height and (but for bitmaps) the largest sample value;
// P7 has WIDTH, HEIGHT, DEPTH and MAXVAL lines. Comments run from "#" to the line's end.
DecodeResult ReadPnm(std::span<const uint8_t> bytes, PictureHeader& h) {
    const char variant = char(bytes[1]);
    size_t at = 2;
    auto number = [&](uint64_t& out) {
        for (;;) {
            while (at < bytes.size() && std::strchr(" \t\r\n\f\v", bytes[at]) && bytes[at] != 0) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
                continue;
            }
            break;
        }
        if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9') return false;
        out = 0;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
            out = out * 10 + (bytes[at++] - '0');
            if (out > 0xFFFFFFFFull) return false;
        }
        return true;
    };
    uint64_t w = 0, hh = 0, maxval = 1, depth = 1;
    if (variant == '7') {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 4096));
        auto field = [&](std::string_view name, uint64_t& out) {
            const size_t p = text.find(name);
            if (p == std::string_view::npos) return false;
            at = p + name.size();
            return number(out);
        };
        if (text.find("ENDHDR") == std::string_view::npos) return DecodeResult::Truncated;
        if (!field("WIDTH", w) || !field("HEIGHT", hh) || !field("DEPTH", depth) || !field("MAXVAL", maxval))
            return DecodeResult::Damaged;
    } else {
        if (!number(w) || !number(hh)) return at >= bytes.size() ? DecodeResult::Truncated : DecodeResult::Damaged;
        if (variant != '1' && variant != '4' && !number(maxval))
            return at >= bytes.size() ? DecodeResult::Truncated : DecodeResult::Damaged;
        depth = (variant == '3' || variant == '6') ? 3 : 1;
    }
    if (maxval == 0 || maxval > 65535 || depth == 0 || depth > 0xFFFF) return DecodeResult::Damaged;
    // Where the pixel data begins, and the least bytes its first row takes: a digit a sample
    // (plain bitmaps need no spaces, other plain files one between samples), bits or bytes a
    // sample in the raw variants.
    if (variant == '7')
        at = std::string_view(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 4096))
                 .find("ENDHDR") +
             6;
    h.dataOffset = std::min<uint64_t>(bytes.size(), at + 1);
    const uint64_t samplesInRow = w * depth;
    switch (variant) {
    case '1': h.firstRowBytes = w; break;
    case '2':
    case '3': h.firstRowBytes = samplesInRow * 2 - 1; break;
    case '4': h.firstRowBytes = (w + 7) / 8; break;
    default: h.firstRowBytes = samplesInRow * (maxval > 255 ? 2 : 1); break;
    }
    h.width = int64_t(w);
    h.height = int64_t(hh);
    h.samples = uint32_t(depth);
    h.bitsPerSample = maxval > 255 ? 16 : 8;
    return DecodeResult::Ok;
}

DecodeResult ReadIconHeader(std::span<const uint8_t> bytes, PictureHeader& h, const DecodeLimits& limits) {
    // The icon reader checks every entry; its largest entry decides the size.
    IconPicture picture;
    const DecodeResult result = ReadIconBytes(bytes, picture, limits);
    if (result != DecodeResult::Ok) return result;
    h.width = picture.width;
    h.height = picture.height;
    h.samples = 4;
    h.bitsPerSample = 8;
    return DecodeResult::Ok;
}

}  // namespace

PictureKind SniffPictureKind(std::span<const uint8_t> b, bool meantAsTarga) {
    if (StartsWith(b, "II*\0") || StartsWith(b, "MM\0*") || StartsWith(b, "II+\0") || StartsWith(b, "MM\0+"))
        return PictureKind::Tiff;
    if (StartsWith(b, "\x89PNG\r\n\x1A\n")) return PictureKind::Png;
    if (StartsWith(b, "\xFF\xD8\xFF")) return PictureKind::Jpeg;
    if (StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a")) return PictureKind::Gif;
    if (StartsWith(b, "BM")) return PictureKind::Bmp;
    if (StartsWith(b, "8BPS")) return PictureKind::Psd;
    if (StartsWith(b, "icns")) return PictureKind::Icns;
    if (b.size() >= 12 && StartsWith(b, "RIFF") && std::memcmp(b.data() + 8, "ACON", 4) == 0) return PictureKind::Ani;
    if (b.size() >= 8 && (std::memcmp(b.data() + 4, "idsc", 4) == 0 || std::memcmp(b.data() + 4, "iinf", 4) == 0 ||
                          std::memcmp(b.data() + 4, "idat", 4) == 0))
        return PictureKind::Qtif;
    if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return PictureKind::Pnm;
    if (b.size() >= 4 && b[0] == 0x0A && b[1] <= 5 && b[2] == 1) return PictureKind::Pcx;
    if (IsIconSignature(b)) return PictureKind::Icon;
    if (TextContains(b, "/* XPM */")) return PictureKind::Xpm;
    if (TextContains(b, "<svg")) return PictureKind::Svg;
    if (StartsWith(b, "#define ")) return PictureKind::Xbm;
    if (meantAsTarga && b.size() >= 18) return PictureKind::Targa;
    return PictureKind::Unknown;
}

DecodeResult ReadPictureHeader(std::span<const uint8_t> bytes, bool meantAsTarga, PictureHeader& out,
                               const DecodeLimits& limits) {
    out = {};
    out.kind = SniffPictureKind(bytes, meantAsTarga);
    DecodeResult read;
    switch (out.kind) {
    case PictureKind::Tiff: read = ReadTiff(bytes, out); break;
    case PictureKind::Pcx: read = ReadPcx(bytes, out); break;
    case PictureKind::Targa: read = ReadTarga(bytes, out); break;
    case PictureKind::Psd: read = ReadPsd(bytes, out); break;
    case PictureKind::Pnm: read = ReadPnm(bytes, out); break;
    case PictureKind::Icon: read = ReadIconHeader(bytes, out, limits); break;
    case PictureKind::Unknown: return DecodeResult::Unsupported;
    default: return DecodeResult::Ok;
    }
    if (read != DecodeResult::Ok) return read;
    return Check(out, limits);
}

bool HoldsFirstRow(std::span<const uint8_t> bytes, const PictureHeader& header) {
    return header.firstRowBytes == 0 ||
           bytes.size() - std::min<uint64_t>(bytes.size(), header.dataOffset) >= header.firstRowBytes;
}

}  // namespace img
