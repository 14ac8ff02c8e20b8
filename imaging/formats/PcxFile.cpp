// PCX files. The format is a 128-byte header and scan lines, each holding its planes one after
// another, each plane `bytesPerLine` bytes. A byte with both top bits set is a run (count in the
// low six bits, then the value); runs may cross scan lines when reading. What makes the format
// awkward is that nothing ties the header's fields together: the size is a difference of two
// 16-bit values, bytes per line may be smaller than the width needs, and bits x planes can
// multiply to a valid depth in layouts no writer uses. Every such header is refused here before
// anything is allocated; the six layouts that exist in practice are converted.
#include "imaging/formats/PcxFile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/DibHeader.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/WritableDib.h"
#include "platform/fs/AtomicWrite.h"

namespace img {

namespace {

constexpr uint8_t kPcxManufacturer = 10;
constexpr uint8_t kPcxRunLength = 1;
constexpr size_t kPcxPaletteSize = 768;  // 256 x red, green, blue at the end of the file
constexpr uint8_t kPcxPaletteMarker = 12;
constexpr int kPcxMaxRun = 63;

enum class Layout { Packed, FourPlanes, ThreePlanes, Rgb, None };

// The six layouts of (bits per plane, planes); every other combination is refused.
Layout LayoutOf(int bits, int planes) {
    if (planes == 1 && (bits == 1 || bits == 4 || bits == 8)) return Layout::Packed;
    if (planes == 4 && bits == 1) return Layout::FourPlanes;
    if (planes == 3 && bits == 8) return Layout::ThreePlanes;
    if (planes == 1 && bits == 24) return Layout::Rgb;
    return Layout::None;
}

// The 16 colours of version-3 files: the dark colours use 128 for each component present, the
// bright ones 255; index 7 is grey 128 and index 8 light grey 192.
void BuiltInPalette(uint8_t* table) {
    for (int i = 0; i < 16; ++i) {
        uint8_t* e = table + 4 * i;
        int level = i < 8 ? 128 : 255, bits = i & 7;
        if (i == 7 || i == 8) {
            e[0] = e[1] = e[2] = uint8_t(i == 7 ? 128 : 192);
            continue;
        }
        if (i == 0) bits = 0;
        e[0] = (bits & 1) ? uint8_t(level) : 0;  // blue
        e[1] = (bits & 2) ? uint8_t(level) : 0;  // green
        e[2] = (bits & 4) ? uint8_t(level) : 0;  // red
    }
}

// The planes of one scan line into a DIB row of `stride` bytes; the row's padding becomes 0.
void ConvertLine(Layout layout, int bits, const uint8_t* line, size_t bytesPerLine, int width, uint8_t* row,
                 size_t stride) {
    const size_t w = size_t(width);
    size_t used = 0;
    switch (layout) {
    case Layout::Packed:
        used = (w * size_t(bits) + 7) / 8;
        std::memcpy(row, line, used);
        break;
    case Layout::FourPlanes: {
        // Plane p gives bit p of each 4-bit pixel; pixel 0 of each pair in the high nibble.
        const uint8_t* p0 = line;
        const uint8_t* p1 = line + bytesPerLine;
        const uint8_t* p2 = p1 + bytesPerLine;
        const uint8_t* p3 = p2 + bytesPerLine;
        const size_t inBytes = (w + 7) / 8;  // 4 output bytes each: within the stride
        for (size_t i = 0; i < inBytes; ++i) {
            const unsigned a = p0[i], b = p1[i], c = p2[i], d = p3[i];
            for (int k = 0; k < 4; ++k) {
                const int hi = 7 - 2 * k, lo = hi - 1;
                const unsigned first =
                    ((a >> hi) & 1) | (((b >> hi) & 1) << 1) | (((c >> hi) & 1) << 2) | (((d >> hi) & 1) << 3);
                const unsigned second =
                    ((a >> lo) & 1) | (((b >> lo) & 1) << 1) | (((c >> lo) & 1) << 2) | (((d >> lo) & 1) << 3);
                row[4 * i + size_t(k)] = uint8_t((first << 4) | second);
            }
        }
        used = (w + 1) / 2;
        if (w & 1) row[used - 1] &= 0xF0;
        break;
    }
    case Layout::ThreePlanes: {
        const uint8_t* r = line;
        const uint8_t* g = line + bytesPerLine;
        const uint8_t* b = g + bytesPerLine;
        for (size_t x = 0; x < w; ++x) {
            row[3 * x] = b[x];
            row[3 * x + 1] = g[x];
            row[3 * x + 2] = r[x];
        }
        used = 3 * w;
        break;
    }
    case Layout::Rgb:
        for (size_t x = 0; x < w; ++x) {
            row[3 * x] = line[3 * x + 2];
            row[3 * x + 1] = line[3 * x + 1];
            row[3 * x + 2] = line[3 * x];
        }
        used = 3 * w;
        break;
    case Layout::None: break;
    }
    if (used < stride) std::memset(row + used, 0, stride - used);
}

// Appends one plane's bytes run-length encoded: runs of at most 63 equal bytes, never past the
// end of the plane; a run, or a single byte that would look like a run, as 0xC0 | count, value.
void EncodeRuns(const uint8_t* p, size_t n, size_t step, std::string& out) {
    size_t i = 0;
    while (i < n) {
        const uint8_t v = p[i * step];
        size_t run = 1;
        while (run < size_t(kPcxMaxRun) && i + run < n && p[(i + run) * step] == v) ++run;
        if (run > 1 || v >= 0xC0) out.push_back(char(0xC0 | run));
        out.push_back(char(v));
        i += run;
    }
}

}  // namespace

bool PcxHeader::Parse(std::span<const uint8_t> b) {
    if (b.size() < kPcxHeaderSize) return false;
    manufacturer = b[0];
    version = b[1];
    encoding = b[2];
    bitsPerPixel = b[3];
    xmin = LoadU16LE(&b[4]);
    ymin = LoadU16LE(&b[6]);
    xmax = LoadU16LE(&b[8]);
    ymax = LoadU16LE(&b[10]);
    hres = LoadU16LE(&b[12]);
    vres = LoadU16LE(&b[14]);
    std::memcpy(palette, &b[16], sizeof palette);
    planes = b[65];
    bytesPerLine = LoadU16LE(&b[66]);
    return true;
}

// A span that does not fit 1-65,535 is refused rather than wrapped (the fields are 16 bits).
int PcxHeader::Width() const {
    const int w = int(xmax) - int(xmin) + 1;
    return w >= 1 && w <= 0xFFFF ? w : 0;
}

int PcxHeader::Height() const {
    const int h = int(ymax) - int(ymin) + 1;
    return h >= 1 && h <= 0xFFFF ? h : 0;
}

bool IsPcxSignature(std::span<const uint8_t> first) {
    PcxHeader h;
    if (!h.Parse(first) || h.manufacturer != kPcxManufacturer || h.encoding != kPcxRunLength) return false;
    if (h.bitsPerPixel == 1) return h.planes <= 4;
    if (h.bitsPerPixel == 4 || h.bitsPerPixel == 8) return h.planes == 1 || h.planes == 3;
    return h.bitsPerPixel == 24;
}

bool IsPcxFile(std::FILE* file) {
    uint8_t header[kPcxHeaderSize];
    return file && std::fread(header, 1, sizeof header, file) == sizeof header && IsPcxSignature(header);
}

DecodeResult PcxReader::Open(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    opened_ = false;
    bytes_ = bytes;
    if (!header_.Parse(bytes)) return DecodeResult::Truncated;
    const Layout layout = LayoutOf(header_.bitsPerPixel, header_.planes);
    if (layout == Layout::None) return DecodeResult::Unsupported;
    width_ = header_.Width();
    height_ = header_.Height();
    if (width_ == 0 || height_ == 0) return DecodeResult::Damaged;
    // Each plane of a scan line must hold the width's pixels; more is allowed and skipped.
    const uint64_t needed = (uint64_t(width_) * header_.bitsPerPixel + 7) / 8;
    if (header_.bytesPerLine < needed) return DecodeResult::Damaged;
    if (!limits.Allows(width_, height_)) return DecodeResult::TooLarge;
    // The 256-colour palette is the last 768 bytes, which must lie behind the header.
    if (BitCount() == 8 && bytes.size() < kPcxHeaderSize + kPcxPaletteSize) return DecodeResult::Truncated;
    opened_ = true;
    return DecodeResult::Ok;
}

DecodeResult PcxReader::Decode(PackedDib& out, const std::atomic<bool>* keepGoing) {
    out = {};
    if (!opened_) return DecodeResult::Damaged;
    const int bits = BitCount();
    const Layout layout = LayoutOf(header_.bitsPerPixel, header_.planes);
    PackedDib dib = CreateEmptyDib(width_, height_, bits, false);
    if (dib.IsNull()) return DecodeResult::TooLarge;
    uint8_t* p = dib.Data();
    uint8_t* table = p + kInfoHeaderSize;
    if (bits == 1) {
        table[4] = table[5] = table[6] = 255;  // black, white whatever the header says
    } else if (bits == 4) {
        if (header_.version == 3) {
            BuiltInPalette(table);
        } else {
            for (int i = 0; i < 16; ++i) {
                table[4 * i] = header_.palette[3 * i + 2];
                table[4 * i + 1] = header_.palette[3 * i + 1];
                table[4 * i + 2] = header_.palette[3 * i];
            }
        }
    }
    const auto takePalette = [table](const uint8_t* pal) {
        for (int i = 0; i < 256; ++i) {
            table[4 * i] = pal[3 * i + 2];
            table[4 * i + 1] = pal[3 * i + 1];
            table[4 * i + 2] = pal[3 * i];
        }
    };
    if (bits == 8) takePalette(bytes_.data() + bytes_.size() - kPcxPaletteSize);

    const size_t bpl = header_.bytesPerLine;
    const size_t lineSize = bpl * header_.planes;
    const size_t stride = size_t(DibStride(width_, bits));
    std::string line(lineSize, '\0');
    auto* buf = reinterpret_cast<uint8_t*>(line.data());
    const uint8_t* data = bytes_.data();
    const size_t end = bytes_.size();
    size_t pos = kPcxHeaderSize;
    size_t runLeft = 0;
    uint8_t runValue = 0;
    const bool rle = header_.encoding == kPcxRunLength;
    int y = 0;
    for (; y < height_; ++y) {
        size_t filled = 0;
        if (rle) {
            while (filled < lineSize) {
                if (runLeft) {
                    const size_t n = std::min(runLeft, lineSize - filled);
                    std::memset(buf + filled, runValue, n);
                    filled += n;
                    runLeft -= n;
                    continue;
                }
                if (pos >= end) break;
                // A stretch of bytes that stand for themselves, copied at once.
                const size_t room = std::min(lineSize - filled, end - pos);
                size_t k = 0;
                while (k < room && data[pos + k] < 0xC0) ++k;
                if (k) {
                    std::memcpy(buf + filled, data + pos, k);
                    filled += k;
                    pos += k;
                    continue;
                }
                const uint8_t b = data[pos++];
                if (pos >= end) break;
                // A run: written here at once; what does not fit the line carries over.
                const size_t count = b & 0x3F;
                runValue = data[pos++];
                const size_t n = std::min(count, lineSize - filled);
                if (n == 1)
                    buf[filled] = runValue;  // runs of one escape single bytes of 0xC0 and above
                else
                    std::memset(buf + filled, runValue, n);
                filled += n;
                runLeft = count - n;
            }
        } else {
            filled = std::min(lineSize, end - pos);
            std::memcpy(buf, data + pos, filled);
            pos += filled;
        }
        if (filled < lineSize) break;  // the file ends: the rest stays 0
        ConvertLine(layout, header_.bitsPerPixel, buf, bpl, width_, GetDibPixelAddressTopDown(p, 0, y), stride);
        if (keepGoing && !keepGoing->load(std::memory_order_relaxed)) return DecodeResult::Ok;
    }
    // Rows the file does not reach: stored rows 0 .. height - 1 - y, one block at the start. The
    // rows read are the picture, given with Truncated.
    if (y < height_) std::memset(GetDibPixelAddress(p, 0, 0), 0, stride * size_t(height_ - y));
    const bool whole = y == height_;
    // The 256-colour palette follows the data behind its marker byte; bytes a program appended
    // after it leave it there, where the last 768 bytes of the file are something else.
    const bool markedBehindData =
        bits == 8 && whole && pos < end && data[pos] == kPcxPaletteMarker && end - pos - 1 >= kPcxPaletteSize;
    if (markedBehindData) takePalette(data + pos + 1);
    // Bytes lost or changed inside the data shift every run behind them: the rows still fill up,
    // but the data then does not end where the picture does. It must end with the last row (no
    // run reaching past it) and be followed by nothing but the palette (where the picture has
    // one; the marker with or without one some writers add to other pictures) or zeros a
    // program padded the file with; the colours of the rows are wrong otherwise.
    bool misfit = false;
    if (whole && !markedBehindData) {
        size_t tail = end;  // where the bytes behind the data may hold only zeros
        if (bits == 8 && end - std::min(end, pos) >= kPcxPaletteSize + 1 &&
            data[end - kPcxPaletteSize - 1] == kPcxPaletteMarker)
            tail = end - kPcxPaletteSize - 1;
        else if (bits != 8 && end - pos <= kPcxPaletteSize + 1 && data[pos] == kPcxPaletteMarker)
            tail = pos;  // the marker alone, as this program writes it, or with a palette
        else if (bits == 8)
            tail = std::min(pos, end);  // a palette without its marker: the file's last bytes
        misfit = runLeft > 0 || (pos < tail && std::any_of(data + pos, data + tail, [](uint8_t b) { return b != 0; }));
    }
    // Rows that needed bytes of the last 768 were cut into the palette's place: the file lost its
    // end and the palette at least in part. So did a file whose data is followed by the marker
    // byte and only 767 more: its last 768 bytes would be the palette shifted by one. The colours
    // behind the data's marker byte that are still there are taken, greys for the others; the
    // picture is only part of the file.
    const bool paletteLost =
        bits == 8 && !markedBehindData &&
        (pos > end - kPcxPaletteSize || (pos == end - kPcxPaletteSize && data[pos] == kPcxPaletteMarker));
    if (paletteLost) {
        const size_t from = pos < end && data[pos] == kPcxPaletteMarker ? pos + 1 : end;
        for (size_t i = 0; i < 256; ++i) {
            const size_t e = from + 3 * i;
            const bool have = e < end && end - e >= 3;
            table[4 * i] = have ? data[e + 2] : uint8_t(i);
            table[4 * i + 1] = have ? data[e + 1] : uint8_t(i);
            table[4 * i + 2] = have ? data[e] : uint8_t(i);
        }
    }
    out = std::move(dib);
    return !whole || paletteLost ? DecodeResult::Truncated : misfit ? DecodeResult::Damaged : DecodeResult::Ok;
}

PackedDib ReadPcxFile(const std::filesystem::path& path, const std::atomic<bool>* keepGoing) {
    MappedFile file;
    if (!file.Open(path)) return {};
    PcxReader reader;
    PackedDib dib;
    // A picture read only in part (cut short, or runs that no longer fit) has no place here.
    if (reader.Open(file.Bytes()) != DecodeResult::Ok || reader.Decode(dib, keepGoing) != DecodeResult::Ok) return {};
    return dib;
}

bool GetPcxImageSize(const std::filesystem::path& path, int* width, int* height) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t bytes[kPcxHeaderSize];
    const size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    PcxHeader h;
    if (!h.Parse(std::span<const uint8_t>(bytes, n)) || h.manufacturer != kPcxManufacturer ||
        h.encoding != kPcxRunLength || h.Width() == 0 || h.Height() == 0)
        return false;
    if (width) *width = h.Width();
    if (height) *height = h.Height();
    return true;
}

std::string EncodePcx(const PackedDib& source, uint16_t hres, uint16_t vres) {
    const WritableDib dib(source);
    if (!dib.data) return {};
    const uint8_t* p = dib.data;
    const int width = GetDibWidth(p), height = GetDibHeight(p), bits = GetDibBitCount(p);
    if (width > 0xFFFF || height > 0xFFFF) return {};
    const uint8_t* table = p + kInfoHeaderSize;
    const int tableColors = GetDibColorTableSize(p) / 4;
    // A 1-bit file reads back black and white whatever its header holds: another pair of
    // colours goes out at 4 bits.
    const bool blackWhite = bits != 1 || (tableColors >= 2 && table[0] == 0 && table[1] == 0 && table[2] == 0 &&
                                          table[4] == 255 && table[5] == 255 && table[6] == 255);
    const int fileBits = blackWhite ? bits : 4;
    const int planes = fileBits == 24 ? 3 : 1;
    const int bitsPerPlane = fileBits / planes;
    const size_t bpl = ((size_t(width) * size_t(bitsPerPlane) + 15) / 16) * 2;

    std::string out(kPcxHeaderSize, '\0');
    auto* h = reinterpret_cast<uint8_t*>(out.data());
    h[0] = kPcxManufacturer;
    h[1] = 5;
    h[2] = kPcxRunLength;
    h[3] = uint8_t(bitsPerPlane);
    StoreU16LE(h + 8, uint16_t(width - 1));
    StoreU16LE(h + 10, uint16_t(height - 1));
    StoreU16LE(h + 12, hres);
    StoreU16LE(h + 14, vres);
    if (fileBits <= 4) {
        for (int i = 0; i < std::min(tableColors, 16); ++i) {
            h[16 + 3 * i] = table[4 * i + 2];
            h[17 + 3 * i] = table[4 * i + 1];
            h[18 + 3 * i] = table[4 * i];
        }
    }
    h[65] = uint8_t(planes);
    StoreU16LE(h + 66, uint16_t(bpl));
    out.reserve(kPcxHeaderSize + size_t(height) * (planes * bpl + 8) + 1 + kPcxPaletteSize);

    std::string row(bpl, '\0');
    auto* r = reinterpret_cast<uint8_t*>(row.data());
    const uint8_t zero = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = GetDibPixelAddressTopDown(const_cast<uint8_t*>(p), 0, y);
        if (planes == 3) {
            for (int c = 2; c >= 0; --c) {  // red, green, blue planes from blue, green, red pixels
                EncodeRuns(src + c, size_t(width), 3, out);
                if (width & 1) EncodeRuns(&zero, 1, 1, out);
            }
            continue;
        }
        std::memset(r, 0, bpl);
        if (fileBits != bits) {
            for (int x = 0; x < width; ++x) {
                const unsigned v = (src[x >> 3] >> (7 - (x & 7))) & 1;
                r[x >> 1] |= uint8_t(v << ((x & 1) ? 0 : 4));
            }
        } else {
            std::memcpy(r, src, (size_t(width) * size_t(bits) + 7) / 8);
        }
        EncodeRuns(r, bpl, 1, out);
    }
    out.push_back(char(kPcxPaletteMarker));
    if (fileBits == 8) {
        for (int i = 0; i < 256; ++i) {
            const bool inTable = i < tableColors;
            out.push_back(char(inTable ? table[4 * i + 2] : 0));
            out.push_back(char(inTable ? table[4 * i + 1] : 0));
            out.push_back(char(inTable ? table[4 * i] : 0));
        }
    }
    return out;
}

bool WritePcxFile(const PackedDib& dib, const std::filesystem::path& path, uint16_t hres, uint16_t vres) {
    const std::string bytes = EncodePcx(dib, hres, vres);
    return !bytes.empty() && plat::WriteFileAtomically(path, bytes);
}

}  // namespace img
