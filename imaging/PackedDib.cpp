/*
 * Reads, checks, creates and edits device-independent bitmaps held as one block: header, optional
 * colour masks, colour table, then rows. The small accessors take raw pointers and trust the
 * header, so a block from outside has to pass ValidateDib before they are used on it.
 * ReadBmpHeader turns the header variants of a BMP file into a block with header and table only,
 * and tells the caller where the table ended. Pixel access goes through a row address plus
 * GetRowPixelValue or SetRowPixelValue, and new blocks get their size from RowBytes, which refuses
 * totals beyond 32 bits.
 */
#include "imaging/PackedDib.h"
#include "imaging/PixelMemory.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <sys/mman.h>

#include "common/CheckedMath.h"
#include "imaging/Palette.h"

namespace img {

namespace {

bool IsCore(const uint8_t* dib) { return LoadU32LE(dib) == kCoreHeaderSize; }

// Zero means the pixels hold colours themselves and no table is implied.
uint16_t ColorsForBits(int bits) {
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

bool SupportedDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The rows' byte count, or SIZE_MAX when it does not fit 32 bits (a DIB's biSizeImage is a DWORD).
size_t RowBytes(int64_t width, int bits, int64_t height) {
    // The height is 64 bits wide here, so negating even the lowest 32-bit height is well defined.
    int64_t stride = DibStride(width, bits);
    int64_t total;
    if (orv::CheckedMul<int64_t>(stride, height < 0 ? -height : height, total) && total <= int64_t(UINT32_MAX))
        return size_t(total);
    return SIZE_MAX;
}

}  // namespace

uint32_t GetDibHeaderSize(const uint8_t* dib) { return LoadU32LE(dib); }

// Core headers store unsigned 16-bit sizes at offsets 4 and 6, info headers signed 32-bit ones at
// 4 and 8. A core DIB can therefore never report a negative, top-down height.
int GetDibWidth(const uint8_t* dib) { return IsCore(dib) ? LoadU16LE(dib + 4) : LoadI32(dib + 4); }

int GetDibHeight(const uint8_t* dib) { return IsCore(dib) ? LoadU16LE(dib + 6) : LoadI32(dib + 8); }

int GetDibBitCount(const uint8_t* dib) { return IsCore(dib) ? LoadU16LE(dib + 10) : LoadU16LE(dib + 14); }

uint32_t GetDibCompression(const uint8_t* dib) { return IsCore(dib) ? BI_RGB : LoadU32LE(dib + 16); }

// The count stored at offset 32 wins over the depth: an 8-bit DIB that says 16 has 16 entries, and
// one that says 0 has 256. Depths above 8 have a table only when that field asks for one.
uint16_t CountDibColors(const uint8_t* header) {
    if (IsCore(header)) return ColorsForBits(LoadU16LE(header + 10));
    uint32_t used = LoadU32LE(header + 32);
    if (used) return uint16_t(std::min<uint32_t>(used, 0xFFFF));
    return ColorsForBits(LoadU16LE(header + 14));
}

uint16_t GetDibPaletteSize(const uint8_t* dib) { return uint16_t(CountDibColors(dib) * (IsCore(dib) ? 3 : 4)); }

// The three masks take 12 bytes between a plain info header and the table. A V4 header carries its
// masks inside itself, so nothing is added for it. The 16-bit result is enough for the 256 entries
// ValidateDib permits, 1024 bytes.
uint16_t GetDibColorTableSize(const uint8_t* dib) {
    if (IsCore(dib)) return uint16_t(CountDibColors(dib) * 3);
    uint16_t n = uint16_t(CountDibColors(dib) * 4);
    if (LoadU32LE(dib) == kInfoHeaderSize && LoadU32LE(dib + 16) == BI_BITFIELDS) n += 12;
    return n;
}

// Rows are counted in memory order. Below 8 bits the result is the byte that contains the pixel: x
// = 5 at 4 bits gives 20 / 8 = byte 2.
uint8_t* GetDibPixelAddress(uint8_t* dib, int x, int storedRow) {
    int bits = GetDibBitCount(dib);
    int64_t stride = DibStride(GetDibWidth(dib), bits);
    return LocateDibPixels(dib) + int64_t(storedRow) * stride + (int64_t(x) * bits) / 8;
}

// Bottom-up DIBs store the lowest row first, so in a picture 10 rows high y = 0 is stored row 9.
// This needs a positive height.
uint8_t* GetDibPixelAddressTopDown(uint8_t* dib, int x, int y) {
    return GetDibPixelAddress(dib, x, GetDibHeight(dib) - 1 - y);
}

// Counts the rows at their uncompressed size whatever the compression field says. The product is
// not checked, so the header must have been validated.
size_t GetDibTotalSize(const uint8_t* dib) {
    int64_t h = GetDibHeight(dib);
    return GetDibHeaderSize(dib) + GetDibColorTableSize(dib) +
           size_t(DibStride(GetDibWidth(dib), GetDibBitCount(dib)) * (h < 0 ? -h : h));
}

// The order matters: the header size is known to fit before its fields are read, and the fields
// are known to be sane before sizes are computed from them.
bool ValidateDib(const uint8_t* dib, size_t size, bool allowTopDown) {
    if (!dib || size < 4) return false;
    uint32_t hs = LoadU32LE(dib);
    if (hs != kCoreHeaderSize && hs != kInfoHeaderSize && hs != kV4HeaderSize) return false;
    if (size < hs) return false;
    int64_t width = GetDibWidth(dib);
    int64_t height = GetDibHeight(dib);
    int bits = GetDibBitCount(dib);
    uint32_t comp = GetDibCompression(dib);
    if (!SupportedDepth(bits) || width <= 0 || height == 0 || height == INT_MIN) return false;
    if (height < 0 && !allowTopDown) return false;
    // Bounds the colour table, so the 16-bit table sizes computed from it cannot wrap.
    if (!IsCore(dib) && LoadU32LE(dib + 32) > 256) return false;
    if (IsCore(dib) && (bits == 16 || bits == 32)) return false;  // core headers: 1, 4, 8, 24
    if (comp == BI_BITFIELDS && bits != 16 && bits != 32) return false;
    if (comp == BI_RLE8 && bits != 8) return false;
    if (comp == BI_RLE4 && bits != 4) return false;
    if (comp > BI_BITFIELDS) return false;
    size_t rows = RowBytes(width, bits, height);
    if (rows == SIZE_MAX) return false;
    size_t table = hs + size_t(GetDibColorTableSize(dib));
    // LocateDibPixels and FindDibPixels both must stay inside the block.
    if (size < table) return false;
    // Compressed rows: the decoder checks the escapes; data the block cannot hold for the size
    // the header gives is a cut picture.
    if (comp == BI_RLE8 || comp == BI_RLE4) return LoadU32LE(dib + 20) <= size - table;
    // Subtracting from the block size, already known to be at least `table`, avoids a sum that
    // could overflow.
    return size - table >= rows;
}

int GetDibHandleWidth(const PackedDib& dib) { return dib.IsNull() ? 0 : GetDibWidth(dib.Data()); }
int GetDibHandleHeight(const PackedDib& dib) { return dib.IsNull() ? 0 : GetDibHeight(dib.Data()); }
int GetDibHandleBitCount(const PackedDib& dib) { return dib.IsNull() ? 0 : GetDibBitCount(dib.Data()); }
// Goes by depth alone, unlike CountDibColors: an 8-bit DIB with 16 used colours still answers 256.
int GetDibHandleColorCount(const PackedDib& dib) {
    return dib.IsNull() ? 0 : ColorsForBits(GetDibBitCount(dib.Data()));
}

// Gives one header form for both kinds and fills in what a file may leave at zero. A 100 x 10
// picture at 24 bits without a stored image size gets 300 x 10 = 3000.
bool GetDibInfoHeader(const PackedDib& dib, BitmapInfoHeader& out) {
    if (dib.IsNull()) return false;
    const uint8_t* p = dib.Data();
    if (IsCore(p)) {
        BitmapCoreHeader c = LoadCoreHeader(p);
        out = BitmapInfoHeader{};
        out.biWidth = c.bcWidth;
        out.biHeight = c.bcHeight;
        out.biPlanes = c.bcPlanes;
        out.biBitCount = c.bcBitCount;
        out.biClrUsed = 0;
    } else {
        out = LoadInfoHeader(p);
    }
    if (out.biSizeImage == 0) {
        int64_t h = out.biHeight;
        out.biSizeImage = uint32_t(DibStride(out.biWidth, out.biBitCount) * (h < 0 ? -h : h));
    }
    if (out.biClrUsed == 0) out.biClrUsed = CountDibColors(p);
    return true;
}

// Handles 1, 4, 8 and 24 bits; other depths give false and value 0. For palette depths the value
// is an index, for 24 bits a colour.
bool GetRowPixelValue(int x, uint32_t& value, const uint8_t* row, int bitCount) {
    value = 0;
    switch (bitCount) {
    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
    case 1: value = (row[x / 8] >> (7 - x % 8)) & 1; return true;
    case 4: value = (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0F); return true;
    case 8: value = row[x]; return true;
    case 24: {
        const uint8_t* p = row + 3 * size_t(x);
        value = MakeRgb(p[2], p[1], p[0]);
        return true;
    }
    default: return false;
    }
}

// Pixels that share a byte are preserved by masking. At 1 bit any nonzero value sets the pixel,
// while at 4 and 8 bits only the low bits of the value are kept.
bool SetRowPixelValue(int x, uint32_t value, uint8_t* row, int bitCount) {
    switch (bitCount) {
    case 1: {
        uint8_t bit = uint8_t(0x80 >> (x % 8));
        if (value)
            row[x / 8] |= bit;
        else
            row[x / 8] &= uint8_t(~bit);
        return true;
    }
    case 4:
        if (x % 2 == 0)
            row[x / 2] = uint8_t((row[x / 2] & 0x0F) | ((value & 0x0F) << 4));
        else
            row[x / 2] = uint8_t((row[x / 2] & 0xF0) | (value & 0x0F));
        return true;
    case 8: row[x] = uint8_t(value); return true;
    case 24: {
        uint8_t* p = row + 3 * size_t(x);
        p[0] = BlueOf(value);
        p[1] = GreenOf(value);
        p[2] = RedOf(value);
        return true;
    }
    default: return false;
    }
}

// Neither x nor y is checked against the picture, here or in the setter below; the caller keeps
// them in range.
bool GetDibPixelValue(int x, int y, uint32_t& value, uint8_t* dib) {
    int bits = GetDibBitCount(dib);
    uint8_t* row = GetDibPixelAddressTopDown(dib, 0, y);
    return GetRowPixelValue(x, value, row, bits);
}

bool SetDibPixelValue(int x, int y, uint32_t value, uint8_t* dib) {
    int bits = GetDibBitCount(dib);
    uint8_t* row = GetDibPixelAddressTopDown(dib, 0, y);
    return SetRowPixelValue(x, value, row, bits);
}

// Rounds the depth up to the next one a DIB can have, so 5 becomes 8; anything above 32 becomes 4.
// Null comes back for sides that are not positive, for rows beyond 32 bits and when memory is
// short.
PackedDib CreateEmptyDib(int width, int height, int bitCount, bool zeroPixels) {
    int bits = bitCount & 0xFFFF;
    if (bits <= 1)
        bits = 1;
    else if (bits <= 4)
        bits = 4;
    else if (bits <= 8)
        bits = 8;
    else if (bits <= 16)
        bits = 16;
    else if (bits <= 24)
        bits = 24;
    else if (bits <= 32)
        bits = 32;
    else
        bits = 4;
    if (width <= 0 || height <= 0) return {};
    size_t rows = RowBytes(width, bits, height);
    if (rows == SIZE_MAX) return {};
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = uint16_t(bits);
    h.biSizeImage = uint32_t(rows);
    size_t table = size_t(ColorsForBits(bits)) * 4;
    PackedDib dib = AllocPixelBlock(kInfoHeaderSize + table + rows, zeroPixels);
    if (dib.IsNull()) return dib;
    // Header and colour table are cleared even when the caller declines zeroed pixels. In that
    // case the rows are undefined until the caller has written them all.
    if (!zeroPixels) std::memset(dib.Data(), 0, kInfoHeaderSize + table);
    StoreInfoHeader(dib.Data(), h);
    return dib;
}

// fillRow is called from the top row down and must write width x 3 bytes in blue, green, red
// order. The rows are not cleared beforehand, so the padding is zeroed here: a width of 5 uses 15
// of 16 bytes.
PackedDib Create24BitDib(int width, int height, const std::function<void(int y, uint8_t* bgr)>& fillRow) {
    PackedDib dib = CreateEmptyDib(width, height, 24, false);
    if (dib.IsNull()) return dib;
    const size_t stride = size_t(DibStride(width, 24));
    uint8_t* pixels = LocateDibPixels(dib.Data());
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(height - 1 - y) * stride;
        std::memset(row + size_t(width) * 3, 0, stride - size_t(width) * 3);  // the row's padding
        fillRow(y, row);
    }
    return dib;
}

PackedDib CreateStandardColorDib(int bitCount, int width, int height, int colorCount) {
    if (width <= 0 || height <= 0 || !SupportedDepth(bitCount)) return {};
    size_t rows = RowBytes(width, bitCount, height);
    if (rows == SIZE_MAX) return {};
    // Room for 256 entries is kept at every depth, because the loop below writes that many.
    PackedDib dib = PackedDib::Alloc(kInfoHeaderSize + 1024 + rows);
    if (dib.IsNull()) return dib;
    int used = colorCount;
    int maxColors = ColorsForBits(bitCount);
    // Palette depths treat a missing or excessive count as a full table: 20 colours at 4 bits
    // become 16. Other depths may keep a count from 0 to 256.
    if (maxColors && (used <= 0 || used > maxColors)) used = maxColors;
    if (!maxColors) used = std::clamp(used, 0, 256);
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = uint16_t(bitCount);
    h.biSizeImage = uint32_t(rows);
    h.biClrUsed = uint32_t(used);
    StoreInfoHeader(dib.Data(), h);
    uint8_t* table = dib.Data() + kInfoHeaderSize;
    for (int i = 0; i < 256; ++i) {
        // The sixteen standard colours repeat, so entry 17 equals entry 1.
        const PaletteEntry& e = kStandardColors[i % 16];
        table[4 * i] = e.peBlue;
        table[4 * i + 1] = e.peGreen;
        table[4 * i + 2] = e.peRed;
        table[4 * i + 3] = 0;
    }
    return dib;
}

// Blocks under 4 MiB are skipped; from that size on, a block is sure to contain a whole aligned 2
// MiB page. The range is rounded inwards to 4096-byte pages, since madvise needs an aligned start
// and neighbouring data must stay out of it.
void AdviseHugePages(void* p, size_t size) {
    constexpr size_t kHuge = size_t(2) << 20;
    if (!p || size < 2 * kHuge) return;
    const uintptr_t start = (uintptr_t(p) + 4095) & ~uintptr_t(4095);
    const uintptr_t end = (uintptr_t(p) + size) & ~uintptr_t(4095);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);  // a hint: failure is fine
}

PackedDib AllocPixelBlock(size_t size, bool zero) {
    PackedDib block = PackedDib::Alloc(size, false);
    if (block.IsNull()) return block;
    // The advice has to come before the first write, because memory pages are set up when they are
    // first touched.
    AdviseHugePages(block.Data(), size);
    if (zero) std::memset(block.Data(), 0, size);
    return block;
}

PackedDib CopyGlobalBlock(const PackedDib& dib) {
    if (dib.IsNull()) return {};
    PackedDib copy = AllocPixelBlock(dib.Size(), false);
    if (!copy.IsNull()) std::memcpy(copy.Data(), dib.Data(), dib.Size());
    return copy;
}

PackedDib DuplicateDibHandle(const PackedDib& dib) { return CopyGlobalBlock(dib); }

bool FillDibRect(PackedDib& dib, int x, int y, int width, int height, uint32_t value) {
    if (dib.IsNull()) return false;
    uint8_t* p = dib.Data();
    int bits = GetDibBitCount(p);
    if (bits == 0) return false;
    int w = GetDibWidth(p), h = GetDibHeight(p);
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The right and bottom edges are added in 64 bits, so a large width cannot overflow. With x =
    // -5 and width 20, columns 0 to 14 are filled; a rectangle wholly outside fills nothing and
    // still returns true.
    int x1 = int(std::min<int64_t>(int64_t(x) + width, w)), y1 = int(std::min<int64_t>(int64_t(y) + height, h));
    for (int yy = y0; yy < y1; ++yy) {
        uint8_t* row = GetDibPixelAddressTopDown(p, 0, yy);
        for (int xx = x0; xx < x1; ++xx) SetRowPixelValue(xx, value, row, bits);
    }
    return true;
}

// Accepts a BMP file or a bare DIB and builds a block without pixels. `end` is the offset just
// past the colour table; the pixel offset in the file header is not consulted. For an 8-bit file
// with a plain info header and 256 colours that is 14 + 40 + 1024 = 1078. On failure `out` is null
// and `end` is not set.
DecodeResult ReadBmpHeader(std::span<const uint8_t> bytes, PackedDib& out, size_t& end) {
    out = {};
    size_t at = 0;
    if (bytes.size() < kFileHeaderSize) return DecodeResult::Truncated;
    if (LoadU16LE(bytes.data()) == kBmpSignature) at = kFileHeaderSize;
    if (bytes.size() - at < 4) return DecodeResult::Truncated;
    const uint8_t* hdr = bytes.data() + at;
    uint32_t size = LoadU32LE(hdr);
    // Ensures the fields read next are present: 12 bytes for a core header, 40 for the longer
    // ones. Their full length is checked further down.
    if (bytes.size() - at < std::min(size, kInfoHeaderSize)) return DecodeResult::Truncated;
    BitmapInfoHeader h;
    uint16_t colors = 0;
    if (size == kCoreHeaderSize) {
        colors = CountDibColors(hdr);
        BitmapCoreHeader c = LoadCoreHeader(hdr);
        h.biWidth = c.bcWidth;
        h.biHeight = c.bcHeight;
        h.biPlanes = c.bcPlanes;
        h.biBitCount = c.bcBitCount;
        h.biClrUsed = h.biClrImportant = colors;
    } else if (size == kInfoHeaderSize || size == kV4HeaderSize || size == kV5HeaderSize) {
        colors = CountDibColors(hdr);
        h = LoadInfoHeader(hdr);
    } else {
        return DecodeResult::Unsupported;
    }
    at += size;
    if (at > bytes.size()) return DecodeResult::Truncated;
    // What the rest of the library relies on, checked before any size is used.
    int64_t height = h.biHeight;
    if (h.biWidth <= 0 || height == 0 || height == INT_MIN || h.biClrUsed > 256) return DecodeResult::Damaged;
    // Embedded JPEG and PNG streams (compression 4 and 5) and depths other than the DIB's.
    if (!SupportedDepth(h.biBitCount) || h.biCompression > BI_BITFIELDS) return DecodeResult::Unsupported;
    if (h.biCompression == BI_BITFIELDS && h.biBitCount != 16 && h.biBitCount != 32) return DecodeResult::Damaged;
    if (h.biCompression == BI_RLE8 && h.biBitCount != 8) return DecodeResult::Damaged;
    if (h.biCompression == BI_RLE4 && h.biBitCount != 4) return DecodeResult::Damaged;
    size_t rows = RowBytes(h.biWidth, h.biBitCount, height);
    if (rows == SIZE_MAX) return DecodeResult::TooLarge;
    if (h.biSizeImage == 0) h.biSizeImage = uint32_t(rows);
    if (h.biClrUsed == 0) h.biClrUsed = colors;
    uint32_t count = h.biClrUsed;
    // A V5 header is kept as the V4 header it starts with.
    if (size == kV5HeaderSize) h.biSize = kV4HeaderSize;
    // A core header is widened to an info header, so its 3-byte table entries grow to 4 bytes
    // below.
    if (size == kCoreHeaderSize) h.biSize = kInfoHeaderSize;
    const uint32_t kept = h.biSize;
    // Only a plain info header is followed by separate masks; the longer headers contain them.
    const bool masks = size == kInfoHeaderSize && h.biCompression == BI_BITFIELDS;
    const size_t entryBytes = size == kCoreHeaderSize ? 3 : 4;
    const size_t need = (masks ? 12 : 0) + size_t(count) * entryBytes;
    if (bytes.size() - at < need) return DecodeResult::Truncated;
    // The 12 spare bytes leave room for the masks whether or not there are any.
    PackedDib dib = PackedDib::Alloc(kept + count * 4 + 12);
    if (dib.IsNull()) return DecodeResult::TooLarge;
    StoreInfoHeader(dib.Data(), h);
    uint8_t* tail = dib.Data() + kInfoHeaderSize;
    if (kept == kV4HeaderSize) {
        // Copies the part of the V4 header beyond the 40 bytes StoreInfoHeader wrote. For a V5
        // header this also drops its extra fields.
        std::memcpy(tail, hdr + kInfoHeaderSize, kV4HeaderSize - kInfoHeaderSize);
        tail += kV4HeaderSize - kInfoHeaderSize;
    } else if (masks) {
        std::memcpy(tail, bytes.data() + at, 12);
        tail += 12;
        at += 12;
    }
    const uint8_t* table = bytes.data() + at;
    if (size == kCoreHeaderSize) {
        for (uint32_t i = 0; i < count; ++i) {
            tail[4 * i] = table[3 * i];
            tail[4 * i + 1] = table[3 * i + 1];
            tail[4 * i + 2] = table[3 * i + 2];
            tail[4 * i + 3] = 0;
        }
    } else if (count) {
        std::memcpy(tail, table, size_t(count) * 4);
    }
    end = at + size_t(count) * entryBytes;
    out = std::move(dib);
    return DecodeResult::Ok;
}

// Reads as much as the largest header could need, then moves the file back to just after the
// colour table, so the caller can read on from there. A short read is no error in itself; the
// parser decides whether the bytes suffice. When parsing fails, the file position is not restored.
PackedDib ReadBmpHeader(std::FILE* file) {
    if (!file) return {};
    // The largest header: the file header, a V5 header, three masks and 256 colours.
    uint8_t buffer[kFileHeaderSize + kV5HeaderSize + 12 + 256 * 4];
    const long start = std::ftell(file);
    if (start < 0) return {};
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    PackedDib dib;
    size_t end = 0;
    if (ReadBmpHeader(std::span<const uint8_t>(buffer, n), dib, end) != DecodeResult::Ok) return {};
    if (std::fseek(file, start + long(end), SEEK_SET) != 0) return {};
    return dib;
}

// Without the signature the file is taken as a bare DIB and read again from its start. The height
// is passed on as stored, negative for a top-down picture. Either pointer may be null, and on
// failure neither target is written.
bool ReadBmpImageSize(const std::filesystem::path& path, int* width, int* height) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = false;
    uint8_t fh[kFileHeaderSize], hdr[kInfoHeaderSize];
    if (std::fread(fh, 1, sizeof fh, f) == sizeof fh &&
        (LoadU16LE(fh) == kBmpSignature || std::fseek(f, 0, SEEK_SET) == 0) &&
        std::fread(hdr, 1, sizeof hdr, f) == sizeof hdr) {
        uint32_t size = LoadU32LE(hdr);
        if (size == kCoreHeaderSize) {
            if (width) *width = LoadU16LE(hdr + 4);
            if (height) *height = LoadU16LE(hdr + 6);
            ok = true;
        } else if (size == kInfoHeaderSize || size == kV4HeaderSize || size == kV5HeaderSize) {
            if (width) *width = LoadI32(hdr + 4);
            if (height) *height = LoadI32(hdr + 8);
            ok = true;
        }
    }
    std::fclose(f);
    return ok;
}

// The result holds the header and the widened colour table only; the pixels stay in the source
// block. Null for a DIB that has no core header or whose block ends before its table does.
PackedDib ConvertCoreDibHeader(const PackedDib& dib) {
    if (dib.IsNull() || !IsCore(dib.Data())) return {};
    const uint8_t* p = dib.Data();
    BitmapCoreHeader c = LoadCoreHeader(p);
    uint16_t colors = CountDibColors(p);
    if (dib.Size() < kCoreHeaderSize + size_t(colors) * 3) return {};
    PackedDib out = PackedDib::Alloc(kInfoHeaderSize + size_t(colors) * 4);
    if (out.IsNull()) return out;
    BitmapInfoHeader h;
    h.biWidth = c.bcWidth;
    h.biHeight = c.bcHeight;
    h.biPlanes = c.bcPlanes;
    h.biBitCount = c.bcBitCount;
    h.biClrUsed = h.biClrImportant = colors;
    StoreInfoHeader(out.Data(), h);
    for (int i = 0; i < colors; ++i) {
        std::memcpy(out.Data() + kInfoHeaderSize + 4 * i, p + kCoreHeaderSize + 3 * i, 3);
    }
    return out;
}

}  // namespace img
