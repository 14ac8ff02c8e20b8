// Targa files. An 18-byte header, an optional ID field, an optional colour map (never
// run-length coded) and the pixels, bottom row first unless descriptor bit 5 says top first,
// left to right unless bit 4 says right to left. Run-length packets (types 9-11) carry a
// count byte (bit 7 set: one pixel repeated, else that many raw pixels, n + 1 either way) and
// may run on from one row into the next, so the packet state lives across rows. Missing bytes
// at the end read as 0xFF; once the file has ended and no run is pending, every later pixel is
// the all-0xFF pixel, so the rest of the picture is filled in one step. Such a picture is given
// with Truncated, so that the viewer says it is only partly there.
#include "imaging/formats/TgaFile.h"

#include <algorithm>
#include <cstring>

#include "imaging/DibHeader.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/WritableDib.h"
#include "platform/fs/AtomicWrite.h"

namespace img {

namespace {

constexpr uint8_t kTgaTopToBottom = 0x20;
constexpr uint8_t kTgaRightToLeft = 0x10;
constexpr uint8_t kTgaInterleaveBits = 0xC0;
constexpr int kTgaMaxMapLength = 256;

// 5-bit channel to 8 bits: floor(i x 255 / 31).
constexpr uint8_t Expand5(unsigned i) { return uint8_t(i * 255 / 31); }

// The pixels of a TGA file in order, with the run-length state that carries across rows.
class PixelSource {
public:
    PixelSource(std::span<const uint8_t> bytes, size_t pos, size_t pixelBytes, bool runLength)
        : data_(bytes.data()),
          end_(bytes.size()),
          pos_(std::min(pos, bytes.size())),
          bpp_(pixelBytes),
          rle_(runLength) {}

    // `count` pixels of bpp bytes each into dst.
    void Fetch(uint8_t* dst, size_t count) {
        if (!rle_) {
            Copy(dst, count * bpp_);
            return;
        }
        while (count) {
            if (runLeft_) {
                const size_t k = std::min(runLeft_, count);
                if (bpp_ == 1) {
                    std::memset(dst, held_[0], k);
                } else {
                    for (size_t i = 0; i < k; ++i) std::memcpy(dst + i * bpp_, held_, bpp_);
                }
                dst += k * bpp_;
                count -= k;
                runLeft_ -= k;
            } else if (rawLeft_) {
                const size_t k = std::min(rawLeft_, count);
                Copy(dst, k * bpp_);
                dst += k * bpp_;
                count -= k;
                rawLeft_ -= k;
            } else {
                uint8_t packet = 0xFF;
                Copy(&packet, 1);
                if (packet & 0x80) {
                    runLeft_ = size_t(packet & 0x7F) + 1;
                    Copy(held_, bpp_);
                } else {
                    rawLeft_ = size_t(packet & 0x7F) + 1;
                }
            }
        }
    }
    // True when every later pixel reads as all 0xFF bytes.
    bool Exhausted() const { return pos_ >= end_ && runLeft_ == 0; }
    // True once a byte was wanted beyond the end of the file.
    bool ReadPastEnd() const { return short_; }

private:
    void Copy(uint8_t* dst, size_t n) {
        const size_t have = std::min(n, end_ - pos_);
        std::memcpy(dst, data_ + pos_, have);
        if (have < n) {
            std::memset(dst + have, 0xFF, n - have);
            short_ = true;
        }
        pos_ += have;
    }

    const uint8_t* data_;
    size_t end_;
    size_t pos_;
    size_t bpp_;
    bool rle_;
    size_t runLeft_ = 0;
    size_t rawLeft_ = 0;
    uint8_t held_[4] = {};
    bool short_ = false;
};

// Pixels of the file row in `in` into a DIB row.
void ConvertRow(const TgaHeader& h, const uint8_t* in, uint8_t* row, size_t width) {
    const int bits = h.PixelBits();
    if (bits == 16 && h.BaseType() == 2) {
        for (size_t x = 0; x < width; ++x) {
            const unsigned v = unsigned(in[2 * x]) | (unsigned(in[2 * x + 1]) << 8);
            row[3 * x] = Expand5(v & 31);
            row[3 * x + 1] = Expand5((v >> 5) & 31);
            row[3 * x + 2] = Expand5((v >> 10) & 31);
        }
    } else if (bits == 16) {  // grey and alpha: the grey kept
        for (size_t x = 0; x < width; ++x) row[x] = in[2 * x];
    } else if (bits == 32) {
        for (size_t x = 0; x < width; ++x) {
            row[3 * x] = in[4 * x];
            row[3 * x + 1] = in[4 * x + 1];
            row[3 * x + 2] = in[4 * x + 2];
        }
    }
}

void MirrorRow(uint8_t* row, int width, int bits) {
    if (bits == 8 || bits == 24) {
        const size_t n = size_t(bits / 8);
        for (size_t a = 0, b = size_t(width) - 1; a < b; ++a, --b)
            for (size_t k = 0; k < n; ++k) std::swap(row[a * n + k], row[b * n + k]);
        return;
    }
    for (int a = 0, b = width - 1; a < b; ++a, --b) {
        uint32_t va = 0, vb = 0;
        GetRowPixelValue(a, va, row, bits);
        GetRowPixelValue(b, vb, row, bits);
        SetRowPixelValue(a, vb, row, bits);
        SetRowPixelValue(b, va, row, bits);
    }
}

}  // namespace

void TgaHeader::Parse(std::span<const uint8_t> bytes) {
    uint8_t b[kTgaHeaderSize];
    std::memset(b, 0xFF, sizeof b);
    // An empty file maps to no bytes at all (a null pointer): nothing to copy.
    if (!bytes.empty()) std::memcpy(b, bytes.data(), std::min(bytes.size(), sizeof b));
    idLength = b[0];
    colorMapType = b[1];
    imageType = b[2];
    mapFirst = LoadU16LE(b + 3);
    mapLength = LoadU16LE(b + 5);
    mapEntryBits = b[7];
    width = LoadU16LE(b + 12);
    height = LoadU16LE(b + 14);
    pixelBits = b[16];
    descriptor = b[17];
}

DecodeResult TgaHeader::Check() const {
    if (colorMapType > 1 || (descriptor & kTgaInterleaveBits)) return DecodeResult::Unsupported;
    if (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 9 && imageType != 10 && imageType != 11)
        return DecodeResult::Unsupported;
    const int bits = PixelBits();
    bool layout = false;
    switch (BaseType()) {
    case 1: layout = (bits == 1 || bits == 4 || bits == 8) && colorMapType == 1; break;
    case 2: layout = bits == 16 || bits == 24 || bits == 32; break;
    case 3: layout = bits == 1 || bits == 4 || bits == 8 || bits == 16; break;
    }
    if (!layout) return DecodeResult::Unsupported;
    if (colorMapType == 1) {
        if (mapLength > kTgaMaxMapLength || mapFirst != 0) return DecodeResult::Unsupported;
        if (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
            return DecodeResult::Unsupported;
        if (BaseType() == 1 && mapLength == 0) return DecodeResult::Damaged;
    }
    if (width == 0 || height == 0) return DecodeResult::Damaged;
    return DecodeResult::Ok;
}

DecodeResult TgaReader::Open(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    opened_ = false;
    bytes_ = bytes;
    header_.Parse(bytes);
    if (const DecodeResult r = header_.Check(); r != DecodeResult::Ok) return r;
    if (!limits.Allows(header_.width, header_.height)) return DecodeResult::TooLarge;
    opened_ = true;
    return DecodeResult::Ok;
}

DecodeResult TgaReader::Decode(PackedDib& out, const std::atomic<bool>* keepGoing) {
    out = {};
    if (!opened_) return DecodeResult::Damaged;
    const TgaHeader& h = header_;
    const int width = h.width, height = h.height, dibBits = h.DibBits();
    PackedDib dib = CreateEmptyDib(width, height, dibBits, false);
    if (dib.IsNull()) return DecodeResult::TooLarge;
    uint8_t* p = dib.Data();
    uint8_t* table = p + kInfoHeaderSize;
    const size_t tableEntries = dibBits <= 8 ? size_t(1) << dibBits : 0;
    bool cut = false;

    size_t pos = kTgaHeaderSize + h.idLength;
    if (h.colorMapType == 1) {
        // Read in full whatever the image type, so the pixels start behind it; entries beyond
        // the DIB's table (a 256-entry map on a 1-bit picture) are skipped.
        const size_t entryBytes = (size_t(h.mapEntryBits) + 7) / 8;
        PixelSource map(bytes_, pos, entryBytes, false);
        uint8_t e[4];
        for (size_t i = 0; i < h.mapLength; ++i) {
            map.Fetch(e, 1);
            if (h.BaseType() != 1 || i >= tableEntries) continue;
            uint8_t* t = table + 4 * i;
            if (entryBytes == 2) {
                const unsigned v = unsigned(e[0]) | (unsigned(e[1]) << 8);
                t[0] = Expand5(v & 31);
                t[1] = Expand5((v >> 5) & 31);
                t[2] = Expand5((v >> 10) & 31);
            } else {
                t[0] = e[0];
                t[1] = e[1];
                t[2] = e[2];
            }
        }
        pos += entryBytes * h.mapLength;
        cut = map.ReadPastEnd();
    }
    if (h.BaseType() == 3) {
        // The grey ramp spread over 0-255 at every depth.
        const unsigned step = 255 / unsigned(tableEntries - 1);
        for (size_t i = 0; i < tableEntries; ++i)
            table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = uint8_t(i * step);
    }

    const size_t bpp = size_t(h.PixelBits() + 7) / 8;
    size_t units = size_t(width);
    if (dibBits == 1) units = (size_t(width) + 7) / 8;
    if (dibBits == 4) units = (size_t(width) + 1) / 2;
    const size_t stride = size_t(DibStride(width, dibBits));
    const size_t used = dibBits < 8 ? units : size_t(width) * size_t(dibBits / 8);
    // Pixels stored as the DIB keeps them go straight into the row; others through a buffer.
    const bool direct = bpp * units == used;
    std::string buffer(direct ? 0 : bpp * units, '\0');
    auto* in = reinterpret_cast<uint8_t*>(buffer.data());

    PixelSource source(bytes_, pos, bpp, h.RunLength());
    const bool topDown = (h.descriptor & kTgaTopToBottom) != 0;
    const bool mirror = (h.descriptor & kTgaRightToLeft) != 0;
    auto rowAt = [&](int i) { return topDown ? GetDibPixelAddressTopDown(p, 0, i) : GetDibPixelAddress(p, 0, i); };
    auto fetchRow = [&](uint8_t* row) {
        if (direct) {
            source.Fetch(row, units);
        } else {
            source.Fetch(in, units);
            ConvertRow(h, in, row, size_t(width));
        }
        std::memset(row + used, 0, stride - used);
    };
    for (int i = 0; i < height; ++i) {
        if (keepGoing && !keepGoing->load(std::memory_order_relaxed)) return DecodeResult::Ok;
        uint8_t* row = rowAt(i);
        fetchRow(row);
        if (mirror) MirrorRow(row, width, dibBits);
        if (source.Exhausted()) {
            // Every later row is this one's all-0xFF pixel; make one and copy it.
            if (i + 1 >= height) break;
            uint8_t* first = rowAt(i + 1);
            fetchRow(first);
            for (int k = i + 2; k < height; ++k) std::memcpy(rowAt(k), first, stride);
            break;
        }
    }
    out = std::move(dib);
    return cut || source.ReadPastEnd() ? DecodeResult::Truncated : DecodeResult::Ok;
}

PackedDib TgaReader::Read(const std::filesystem::path& path, const std::atomic<bool>* keepGoing) {
    MappedFile file;
    if (!file.Open(path)) return {};
    PackedDib dib;
    if (Open(file.Bytes()) != DecodeResult::Ok) return {};
    Decode(dib, keepGoing);
    bytes_ = {};
    opened_ = false;
    return dib;
}

bool GetTgaImageSize(const std::filesystem::path& path, int* width, int* height) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t bytes[kTgaHeaderSize];
    const size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    if (n < sizeof bytes) return false;
    TgaHeader h;
    h.Parse(bytes);
    if (h.Check() != DecodeResult::Ok) return false;
    if (width) *width = h.width;
    if (height) *height = h.height;
    return true;
}

std::string EncodeTga(const PackedDib& source) {
    const WritableDib dib(source);
    if (!dib.data) return {};
    const uint8_t* p = dib.data;
    const int width = GetDibWidth(p), height = GetDibHeight(p), bits = GetDibBitCount(p);
    if (width > 0xFFFF || height > 0xFFFF) return {};
    const bool palette = bits <= 8;
    const size_t mapLength = palette ? size_t(1) << bits : 0;
    std::string out(kTgaHeaderSize, '\0');
    auto* h = reinterpret_cast<uint8_t*>(out.data());
    h[1] = palette ? 1 : 0;
    h[2] = palette ? 1 : 2;
    StoreU16LE(h + 5, uint16_t(mapLength));
    h[7] = palette ? 24 : 0;
    StoreU16LE(h + 12, uint16_t(width));
    StoreU16LE(h + 14, uint16_t(height));
    h[16] = palette ? 8 : 24;
    h[17] = kTgaTopToBottom;
    out.reserve(kTgaHeaderSize + 3 * mapLength + size_t(width) * size_t(height) * (palette ? 1 : 3));
    const uint8_t* table = p + kInfoHeaderSize;
    const size_t tableColors = GetDibColorTableSize(p) / 4;
    for (size_t i = 0; i < mapLength; ++i)
        for (int k = 0; k < 3; ++k) out.push_back(char(i < tableColors ? table[4 * i + size_t(k)] : 0));
    std::string indexes(palette ? size_t(width) : 0, '\0');
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = GetDibPixelAddressTopDown(const_cast<uint8_t*>(p), 0, y);
        if (!palette) {
            out.append(reinterpret_cast<const char*>(row), size_t(width) * 3);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            uint32_t v = 0;
            GetRowPixelValue(x, v, row, bits);
            indexes[size_t(x)] = char(v);
        }
        out += indexes;
    }
    return out;
}

int WriteTgaFile(const std::filesystem::path& path, const PackedDib& dib) {
    const std::string bytes = EncodeTga(dib);
    return !bytes.empty() && plat::WriteFileAtomically(path, bytes) ? 0 : 1;
}

}  // namespace img
