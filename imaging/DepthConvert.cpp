// Conversions between DIB depths and encodings.
//
// Uncompressed 1/4/8/24-bit changes are done pixel by pixel through palettes. Everything else
// (RLE and bit-field encodings, 16- and 32-bit pixels) goes through a "standard" picture first:
// RLE is decoded to plain rows of the same depth, 16/32-bit pixels are expanded to 24 bits; the
// standard picture is then mapped to the target depth and, last, encoded.
//
// RLE follows the BMP format's escapes: a pair (n, v) with n > 0 is a run of n pixels (RLE4: the
// two nibbles of v alternate); (0, 0) ends a row, (0, 1) ends the picture, (0, 2, dx, dy) moves
// right and up, (0, n >= 3) is followed by n literal pixels padded to a 16-bit boundary. Rows
// are stored bottom-up, so "up" is towards the top of the picture.
#include "imaging/DepthConvert.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "imaging/DibPalette.h"
#include "imaging/PixelMemory.h"
#include "imaging/Quantize.h"

namespace img {

namespace {

// 0 stands for a depth without a colour table. The entry points test for it to turn down 16, 24
// and 32 bits as palette targets, and MapNearest gives up on the resulting limit of 0.
int ColorsForDepth(int bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

bool StandardDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// A new zeroed DIB with a 40-byte header and `colors` table entries.
PackedDib NewDib(int w, int h, int bits, int colors, uint32_t compression = BI_RGB, size_t imageSize = 0) {
    int64_t stride = DibStride(w, bits);
    // An imageSize above 0 is the byte count of an encoded picture; 0 asks for plain rows. The
    // widening to size_t before multiplying keeps a large picture from overflowing int.
    size_t rows = imageSize ? imageSize : size_t(stride) * size_t(h);
    // Room for the three bit-field masks between header and pixels. They are left zero here, and
    // CreateDibSectionHeader fills them in.
    size_t masks = compression == BI_BITFIELDS ? 12 : 0;
    PackedDib d = PackedDib::Alloc(kInfoHeaderSize + masks + size_t(colors) * 4 + rows);
    if (d.IsNull()) return d;
    BitmapInfoHeader hdr;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = uint16_t(bits);
    hdr.biCompression = compression;
    hdr.biSizeImage = uint32_t(rows);
    hdr.biClrUsed = uint32_t(colors);
    StoreInfoHeader(d.Data(), hdr);
    return d;
}

// Expects a DIB from NewDib, with 4-byte entries right behind the header. The smaller of the
// header's count and the list's length is written, so a 256-entry palette given to a 16-colour DIB
// stores its first 16 entries and never runs into the pixels.
void StoreTable(PackedDib& d, const std::vector<PaletteEntry>& entries) {
    uint8_t* t = d.Data() + GetDibHeaderSize(d.Data());
    int n = std::min<int>(CountDibColors(d.Data()), int(entries.size()));
    for (int i = 0; i < n; ++i) {
        // The file order is blue, green, red and a zero byte, the reverse of PaletteEntry's red,
        // green, blue.
        t[4 * i] = entries[size_t(i)].peBlue;
        t[4 * i + 1] = entries[size_t(i)].peGreen;
        t[4 * i + 2] = entries[size_t(i)].peRed;
        t[4 * i + 3] = 0;
    }
}

// The colour table of a DIB (3-byte entries behind core headers).
std::vector<PaletteEntry> ReadTable(const uint8_t* p) {
    // The cap keeps the result within what an 8-bit index can reach, whatever count the header
    // gives.
    int n = std::min<int>(CountDibColors(p), 256);
    bool core = GetDibHeaderSize(p) == kCoreHeaderSize;
    size_t entry = core ? 3 : 4;
    const uint8_t* t = p + GetDibHeaderSize(p);
    std::vector<PaletteEntry> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out[size_t(i)] = {t[entry * i + 2], t[entry * i + 1], t[entry * i], 0};
    return out;
}

bool Valid(const PackedDib& d) { return !d.IsNull() && ValidateDib(d.Data(), d.Size()); }

// Nearest palette index with a small per-call cache (pictures repeat colours a lot).
class NearestIndex {
public:
    // The palette is held by reference and has to outlive this object. The limit is cut to the
    // entries that exist and to 256, so each index returned fits a byte and, for a non-empty
    // palette, names a real entry.
    NearestIndex(const Palette& palette, int limit)
        : palette_(palette), limit_(std::clamp(std::min(limit, palette.GetEntryCount()), 0, 256)) {
        // Keys are 24-bit colours, so this filler can't equal one, and an unused slot can't pass
        // for a cached answer. Zero would not do, since it is the key of black.
        keys_.fill(0xFFFFFFFF);
    }
    uint8_t operator()(uint32_t colorref) {
        uint32_t key = colorref & 0xFFFFFF;
        // Multiplicative hashing: the product wraps at 32 bits and its top 12 bits pick one of the
        // 4096 slots, so key 1 lands in slot 2531. Two colours that share a slot simply replace
        // each other, which costs a new search but can't give a wrong index because the full key
        // is compared.
        size_t slot = (key * 2654435761u) >> 20 & (kSlots - 1);
        if (keys_[slot] == key) return values_[slot];
        uint8_t idx = Search(key);
        keys_[slot] = key;
        values_[slot] = idx;
        return idx;
    }

private:
    // The entry at the least distance, the lowest index among equals. Only the entries that can be
    // nearest to some colour of the colour's cell are compared.
    uint8_t Search(uint32_t c) {
        // The top 5 bits of each channel name the cell. Colour 200,100,50 has the coordinates
        // 25,12,6, which gives cell 25 * 1024 + 12 * 32 + 6 = 25990.
        int r = RedOf(c), g = GreenOf(c), b = BlueOf(c);
        const size_t cell =
            size_t(r >> kCellBits) << (2 * kAxisBits) | size_t(g >> kCellBits) << kAxisBits | size_t(b >> kCellBits);
        // The two cell tables are allocated at the first cache miss, and each cell is filled at
        // the first colour that falls into it, so cells the picture doesn't touch cost no palette
        // scan.
        if (cellStart_.empty()) {
            cellStart_.assign(kCells, -1);
            cellCount_.assign(kCells, 0);
        }
        if (cellStart_[cell] < 0) FillCell(cell);
        // This pointer must be taken after FillCell, whose push_back can move the whole candidate
        // buffer.
        const uint8_t* candidate = candidates_.data() + cellStart_[cell];
        const int count = cellCount_[cell];
        // With an empty palette there are no candidates and the answer stays 0.
        int best = 0;
        int bestD = INT32_MAX;
        for (int k = 0; k < count; ++k) {
            const int i = candidate[k];
            const PaletteEntry& e = palette_[size_t(i)];
            int dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
            int d = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the first of several equally near entries. As candidates
            // are stored in ascending index order, that is the lowest index, the same answer a
            // scan of the full palette would give.
            if (d < bestD) {
                bestD = d;
                best = i;
                if (d == 0) break;
            }
        }
        return uint8_t(best);
    }

    // The cell's candidates, in index order: every entry whose least distance to the cell is at
    // most the smallest greatest distance of any entry to it. The nearest entry of any colour in
    // the cell, and every entry as near, is among them.
    void FillCell(size_t cell) {
        // Undoes the packing done in Search to get the cell's lowest corner. Cell 25990 gives
        // 200,96,48 and so covers 200 to 207, 96 to 103 and 48 to 55.
        const int lo[3] = {int(cell >> (2 * kAxisBits)) << kCellBits,
                           int((cell >> kAxisBits) & ((1 << kAxisBits) - 1)) << kCellBits,
                           int(cell & ((1 << kAxisBits) - 1)) << kCellBits};
        constexpr int kSpan = (1 << kCellBits) - 1;
        std::array<int, 256> nearD{};
        int threshold = INT32_MAX;
        for (int i = 0; i < limit_; ++i) {
            const PaletteEntry& e = palette_[size_t(i)];
            const int v[3] = {e.peRed, e.peGreen, e.peBlue};
            int nd = 0, fd = 0;
            for (int a = 0; a < 3; ++a) {
                // Distances along one axis. For a cell side of 96 to 103, an entry at 90 is at
                // least 6 and at most 13 away; an entry at 100 lies inside, so its least distance
                // is 0 and its greatest is 4.
                const int below = lo[a] - v[a], above = v[a] - (lo[a] + kSpan);
                const int n = below > 0 ? below : above > 0 ? above : 0;
                const int f = std::max(std::abs(v[a] - lo[a]), std::abs(v[a] - (lo[a] + kSpan)));
                nd += n * n;
                fd += f * f;
            }
            nearD[size_t(i)] = nd;
            // The entry with the smallest greatest distance is within the threshold of every
            // colour in the cell. An entry whose least distance exceeds the threshold therefore
            // loses to it everywhere in the cell and can be dropped.
            threshold = std::min(threshold, fd);
        }
        // Lists of all cells lie one after another in a single vector, so a cell is an offset and
        // a length. Offsets stay valid when the vector grows, which pointers would not.
        cellStart_[cell] = int32_t(candidates_.size());
        for (int i = 0; i < limit_; ++i)
            if (nearD[size_t(i)] <= threshold) candidates_.push_back(uint8_t(i));
        // A cell can keep all 256 entries, one more than a byte can count, hence the 16-bit type.
        cellCount_[cell] = uint16_t(candidates_.size() - size_t(cellStart_[cell]));
    }

    static constexpr size_t kSlots = 4096;
    static constexpr int kCellBits = 3;              // cells of 8 values a side
    static constexpr int kAxisBits = 8 - kCellBits;  // 32 cells along each channel
    // 32 * 32 * 32 = 32768 cells. Even with 256 candidates in each, the offsets end at 8388608 and
    // fit the int32_t start table.
    static constexpr size_t kCells = size_t(1) << (3 * kAxisBits);
    const Palette& palette_;
    int limit_;
    std::array<uint32_t, kSlots> keys_;
    std::array<uint8_t, kSlots> values_{};
    std::vector<int32_t> cellStart_;  // -1 until the cell's candidates are found
    std::vector<uint16_t> cellCount_;
    std::vector<uint8_t> candidates_;
};

// The colour of every pixel of an uncompressed standard-depth DIB, through its table.
template <typename Fn>
void ForEachColor(const uint8_t* p, Fn&& fn) {
    // The source has to be uncompressed already, because rows are found by stride. The callback
    // gets y counted from the top and the colour in MakeRgb's layout, not the palette index.
    int w = GetDibWidth(p), h = GetDibHeight(p), bits = GetDibBitCount(p);
    std::vector<PaletteEntry> table = bits <= 8 ? ReadTable(p) : std::vector<PaletteEntry>{};
    const uint8_t* rows = LocateDibPixels(p);
    int64_t stride = DibStride(w, bits);
    for (int y = 0; y < h; ++y) {
        // Stored rows run bottom-up: with 10 rows, y = 0 reads stored row 9.
        const uint8_t* row = rows + (h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            uint32_t v = 0;
            GetRowPixelValue(x, v, row, bits);
            if (bits <= 8) {
                // A pixel may hold an index past a short table, such as 200 in an 8-bit picture
                // with 16 entries. It gets a default entry instead of reading beyond the vector.
                PaletteEntry e = v < table.size() ? table[v] : PaletteEntry{};
                v = MakeRgb(e.peRed, e.peGreen, e.peBlue);
            }
            fn(x, y, v);
        }
    }
}

// The three channel masks of a 16- or 32-bit DIB.
bool ChannelMasks(const uint8_t* p, uint32_t m[3]) {
    // The masks come out in the order red, green, blue. The caller must have settled that the
    // depth is 16 or 32, as anything other than 16 bits is treated here as 32.
    int bits = GetDibBitCount(p);
    uint32_t comp = GetDibCompression(p);
    if (comp == BI_BITFIELDS) {
        // The masks follow a 40-byte header, and are the V4 header's own fields at the same offset.
        for (int i = 0; i < 3; ++i) m[i] = LoadU32LE(p + kInfoHeaderSize + 4 * i);
    } else if (bits == 16) {
        // Plain 16-bit pixels are 5-5-5 with the top bit unused; plain 32-bit pixels hold 8 bits a
        // channel with the top byte unused.
        m[0] = 0x7C00, m[1] = 0x03E0, m[2] = 0x001F;
    } else {
        m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF;
    }
    if ((m[0] & m[1]) || (m[0] & m[2]) || (m[1] & m[2])) return false;  // overlapping channels
    // A 16-bit pixel is loaded into the low half of a 32-bit value, so mask bits above 0xFFFF
    // could not select anything.
    if (bits == 16 && ((m[0] | m[1] | m[2]) > 0xFFFF)) return false;
    return true;
}

// Brings one channel of a packed pixel to 8 bits. ScaleOf builds it from a mask; a width of 0
// marks a channel that the mask leaves out, and such a channel expands to 0.
struct ChannelScale {
    int shift = 0;
    int width = 0;
    uint32_t mask = 0;
    uint8_t Expand(uint32_t v) const {
        if (!width) return 0;
        uint32_t c = (v & mask) >> shift;
        // Wide channels lose their low bits: a 10-bit 1023 is shifted by 2 and becomes 255.
        if (width >= 8) return uint8_t(c >> (width - 8));
        // Replicates the high bits downward, so full scale stays full scale.
        uint32_t out = 0;
        int have = 0;
        // For 5 bits, 31 turns into 1023 after a second copy, and dropping the 2 surplus bits
        // gives 255. In the same way 16 turns into 528 and then 132, whereas a plain shift by 3
        // would give 128 and cap white at 248.
        while (have < 8) {
            out = (out << width) | c;
            have += width;
        }
        return uint8_t(out >> (have - 8));
    }
};

ChannelScale ScaleOf(uint32_t mask) {
    ChannelScale s;
    s.mask = mask;
    // The bit-counting built-ins below are undefined for 0, so an empty mask must leave here with
    // its width still 0.
    if (!mask) return s;
    s.shift = __builtin_ctz(mask);
    // The width runs from the lowest to the highest set bit. Mask 0x07E0 has 5 zeros below and 21
    // above, so shift is 5 and width is 32 - 21 - 5 = 6.
    s.width = 32 - __builtin_clz(mask) - s.shift;
    if (s.width > 32) s.width = 32;
    return s;
}

// 16/32-bit (plain or bit-field) rows to a 24-bit DIB.
PackedDib UnpackHighColor(const PackedDib& src) {
    // Source and result are both stored bottom-up, so rows are matched by stored position and
    // nothing is flipped. Bits outside the three masks, such as the top byte of plain 32-bit
    // pixels, are lost in the result.
    const uint8_t* p = src.Data();
    int w = GetDibWidth(p), h = GetDibHeight(p), bits = GetDibBitCount(p);
    uint32_t m[3];
    if (!ChannelMasks(p, m)) return {};
    ChannelScale r = ScaleOf(m[0]), g = ScaleOf(m[1]), b = ScaleOf(m[2]);
    PackedDib out = NewDib(w, h, 24, 0);
    if (out.IsNull()) return out;
    const uint8_t* srows = LocateDibPixels(p);
    uint8_t* drows = LocateDibPixels(out.Data());
    int64_t ss = DibStride(w, bits), ds = DibStride(w, 24);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = srows + y * ss;
        uint8_t* d = drows + y * ds;
        for (int x = 0; x < w; ++x) {
            uint32_t v = bits == 16 ? LoadU16LE(s + 2 * x) : LoadU32LE(s + 4 * x);
            d[3 * x] = b.Expand(v);
            d[3 * x + 1] = g.Expand(v);
            d[3 * x + 2] = r.Expand(v);
        }
    }
    return out;
}

// A 24-bit DIB packed to 16 or 32 bits.
PackedDib PackHighColor(const PackedDib& src24, int depth, uint32_t compression) {
    // The source must be an uncompressed 24-bit DIB, as its pixels are read three bytes at a time.
    // Depth and compression are checked by CreateDibSectionHeader, whose masks have to agree with
    // the shifts used below.
    const uint8_t* p = src24.Data();
    int w = GetDibWidth(p), h = GetDibHeight(p);
    PackedDib out = CreateDibSectionHeader(w, h, depth, compression);
    if (out.IsNull()) return out;
    const uint8_t* srows = LocateDibPixels(p);
    uint8_t* drows = LocateDibPixels(out.Data());
    int64_t ss = DibStride(w, 24), ds = DibStride(w, depth);
    // Bit fields change the pixel layout at 16 bits, where they mean 5-6-5 instead of 5-5-5. At 32
    // bits the masks written describe the plain layout, so one store serves both.
    bool six = depth == 16 && compression == BI_BITFIELDS;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = srows + y * ss;
        uint8_t* d = drows + y * ds;
        for (int x = 0; x < w; ++x) {
            uint8_t bl = s[3 * x], gr = s[3 * x + 1], rd = s[3 * x + 2];
            if (depth == 32) {
                StoreU32LE(d + 4 * x, (uint32_t(rd) << 16) | (uint32_t(gr) << 8) | bl);
            } else if (six) {
                // Colour 200,100,50 becomes 25, 25 and 6 in 5-6-5, packed as 51200 + 800 + 6 =
                // 52006. In the 5-5-5 branch it becomes 25, 12 and 6, packed as 25600 + 384 + 6 =
                // 25990.
                StoreU16LE(d + 2 * x, uint16_t(((rd >> 3) << 11) | ((gr >> 2) << 5) | (bl >> 3)));
            } else {
                StoreU16LE(d + 2 * x, uint16_t(((rd >> 3) << 10) | ((gr >> 3) << 5) | (bl >> 3)));
            }
        }
    }
    return out;
}

// A copy of an uncompressed DIB with a 40-byte header and 4-byte table (core headers converted).
PackedDib ToInfoHeader(const PackedDib& src) {
    const uint8_t* p = src.Data();
    // Other headers, V4 ones included, are copied whole and keep their own size; the rewrite below
    // is for core headers.
    if (GetDibHeaderSize(p) != kCoreHeaderSize) return CopyGlobalBlock(src);
    int w = GetDibWidth(p), h = GetDibHeight(p), bits = GetDibBitCount(p);
    std::vector<PaletteEntry> table = ReadTable(p);
    PackedDib out = NewDib(w, h, bits, int(table.size()));
    if (out.IsNull()) return out;
    StoreTable(out, table);
    // The header kind affects the table but not the rows, whose stride depends on width and depth
    // alone. They can therefore be moved as one block.
    std::memcpy(LocateDibPixels(out.Data()), LocateDibPixels(p), size_t(DibStride(w, bits)) * size_t(h));
    return out;
}

// Decodes RLE, expands 16/32 bits, converts core headers: an uncompressed 1/4/8/24-bit DIB.
PackedDib ToStandard(const PackedDib& src) {
    const uint8_t* p = src.Data();
    int bits = GetDibBitCount(p);
    uint32_t comp = GetDibCompression(p);
    if (comp == BI_RLE8 || comp == BI_RLE4) {
        int w = GetDibWidth(p), h = GetDibHeight(p);
        std::vector<PaletteEntry> table = ReadTable(p);
        PackedDib out = NewDib(w, h, bits, int(table.size()));
        if (out.IsNull()) return out;
        StoreTable(out, table);
        const uint8_t* data = LocateDibPixels(p);
        size_t avail = src.Size() - size_t(data - p);
        // Offset 20 is biSizeImage. Zero means the size was not given, so all bytes up to the end
        // of the block are used; a larger figure than the block holds is cut down so that decoding
        // stays inside it.
        uint32_t declared = LoadU32LE(p + 20);
        size_t size = declared ? std::min<size_t>(avail, declared) : avail;
        // The result is ignored on purpose of tolerance: a stream that breaks off still yields the
        // rows decoded so far, and the remaining pixels keep index 0 from the zeroed block.
        DecodeRle(data, size, bits, w, h, LocateDibPixels(out.Data()));
        return out;
    }
    if (bits == 16 || bits == 32) return UnpackHighColor(src);
    return ToInfoHeader(src);
}

// The fixed palette of a method for a depth (methods 0, 1 and 4 with a given palette).
PaletteHandle FixedMethodPalette(int method, int depth, const LogPalette* given) {
    LogPalette scratch;
    // A given method without a palette falls through to the depth rules: black and white at 1 bit,
    // the VGA palette at 4 bits and no palette at 8 bits.
    if (method == kPaletteGiven && given) return Palette::FromLog(*given);
    if (depth == 1) return CreateBlackWhitePalette(&scratch);
    if (depth == 4) return method == kPaletteFixed ? CreateVgaPaletteMatched(&scratch) : CreateVgaPalette(&scratch);
    if (depth == 8) {
        if (method == kPaletteFixed) return CreateColorCubePalette(&scratch);
        if (method == kPaletteHalftone) return HalftonePalette();
    }
    return std::nullopt;
}

// Maps every pixel of a standard DIB to the nearest entry of a palette, in a new DIB of `depth`.
PackedDib MapNearest(const PackedDib& standard, const Palette& palette, int depth) {
    const uint8_t* p = standard.Data();
    int w = GetDibWidth(p), h = GetDibHeight(p);
    // Entries past what the depth can index are neither stored nor matched. A 256-colour palette
    // mapped to 4 bits takes part with its first 16 entries, so an index can't spill into the
    // neighbouring nibble.
    int limit = std::min(palette.GetEntryCount(), ColorsForDepth(depth));
    if (limit <= 0) return {};
    PackedDib out = NewDib(w, h, depth, limit);
    if (out.IsNull()) return out;
    StoreTable(out, palette.Entries());
    NearestIndex nearest(palette, limit);
    uint8_t* o = out.Data();
    ForEachColor(p, [&](int x, int y, uint32_t c) {
        SetRowPixelValue(x, nearest(c), GetDibPixelAddressTopDown(o, 0, y), depth);
    });
    return out;
}

}  // namespace

uint32_t GetDibHandleCompression(const PackedDib& dib) { return dib.IsNull() ? 0 : GetDibCompression(dib.Data()); }

// Bytes between the header and the pixels. A table of 256 entries takes 1024 bytes, or 768 behind
// a core header, where an entry has no fourth byte.
uint32_t GetDibTableAndMaskBytes(const uint8_t* header) {
    uint32_t entries = CountDibColors(header);
    if (GetDibHeaderSize(header) == kCoreHeaderSize) return entries * 3;
    return entries * 4 + (GetDibCompression(header) == BI_BITFIELDS ? 12 : 0);
}

PackedDib CreateDibSectionHeader(int width, int height, int depth, uint32_t compression) {
    if (depth != 16 && depth != 24 && depth != 32) return {};
    if (compression != BI_RGB && compression != BI_BITFIELDS) return {};
    // Bit-field masks are meant for 16 and 32 bits; a 24-bit pixel has its fixed three-byte
    // layout.
    if (compression == BI_BITFIELDS && depth == 24) return {};
    PackedDib d = NewDib(width, height, depth, 0, compression);
    if (d.IsNull() || compression != BI_BITFIELDS) return d;
    uint8_t* m = d.Data() + kInfoHeaderSize;
    if (depth == 16) {
        // Red, green and blue masks, in the order ChannelMasks reads them. They must stay in step
        // with the shifts in PackHighColor, or readers would take the channels apart wrongly.
        StoreU32LE(m, 0xF800), StoreU32LE(m + 4, 0x07E0), StoreU32LE(m + 8, 0x001F);
    } else {
        StoreU32LE(m, 0xFF0000), StoreU32LE(m + 4, 0xFF00), StoreU32LE(m + 8, 0xFF);
    }
    return d;
}

// True means the end-of-picture escape was met or the position left the picture at a row end or a
// delta; false means the data ran out first. Pixels the stream skips are not written, so the
// caller has to pass zeroed rows.
bool DecodeRle(const uint8_t* data, size_t size, int bitCount, int width, int height, uint8_t* rows) {
    int64_t stride = DibStride(width, bitCount);
    int x = 0, y = 0;  // y counts stored rows from the bottom
    size_t i = 0;
    // Pixels beyond the right edge are dropped, yet x still advances, so an overlong run is
    // clipped instead of wrapping into the next row.
    auto put = [&](uint32_t v) {
        if (x < width && y < height) SetRowPixelValue(x, v, rows + y * stride, bitCount);
        ++x;
    };
    while (i + 1 < size) {
        uint8_t n = data[i], v = data[i + 1];
        i += 2;
        if (n > 0) {
            // An RLE4 pair (5, 0x4A) gives 4, 10, 4, 10, 4: even positions in the run take the
            // high nibble, whatever column the run starts in.
            for (int k = 0; k < n; ++k) put(bitCount == 8 ? v : (k % 2 == 0 ? v >> 4 : v & 0x0F));
            continue;
        }
        switch (v) {
        case 0:  // end of row
            x = 0;
            // Ending the topmost row finishes the picture even when no end-of-picture escape
            // follows.
            if (++y >= height) return true;
            break;
        case 1: return true;  // end of picture
        case 2: {             // delta
            if (i + 1 >= size) return false;
            int dx = data[i], dy = data[i + 1];
            i += 2;
            x += dx;
            y += dy;
            if (x > width || y >= height) return true;  // leaves the picture: the rest stays 0
            break;
        }
        default: {  // literal pixels
            size_t bytes = bitCount == 8 ? v : (size_t(v) + 1) / 2;
            // After the pair was read i is at most size, so this subtraction can't wrap. A literal
            // stretch that is cut short is refused as a whole, before any of its pixels is
            // written.
            if (bytes > size - i) return false;
            for (int k = 0; k < v; ++k) {
                uint8_t b = data[i + (bitCount == 8 ? size_t(k) : size_t(k) / 2)];
                put(bitCount == 8 ? b : (k % 2 == 0 ? b >> 4 : b & 0x0F));
            }
            // Skips the filler byte after an odd count. Five RLE4 pixels take 3 bytes, and the
            // next pair starts 4 bytes on.
            i += (bytes + 1) & ~size_t(1);
            break;
        }
        }
    }
    return false;
}

// Appends to out without clearing it. Each row is cut greedily into runs of three or more equal
// pixels and the literal stretches between them; at 8 bits, 7 7 7 7 1 2 3 becomes (4, 7), then (0,
// 3) with 1 2 3 and a filler byte.
void EncodeRle(const uint8_t* rows, int bitCount, int width, int height, std::vector<uint8_t>& out) {
    int64_t stride = DibStride(width, bitCount);
    // One byte per pixel at either depth, so the run search below needs no nibble handling.
    std::vector<uint8_t> px(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rows + y * stride;
        for (int x = 0; x < width; ++x) {
            uint32_t v = 0;
            GetRowPixelValue(x, v, row, bitCount);
            px[size_t(x)] = uint8_t(v);
        }
        int x = 0;
        while (x < width) {
            // A run of equal pixels (RLE4: of an equal nibble pair, i.e. one value repeated).
            int run = 1;
            while (x + run < width && run < 255 && px[size_t(x + run)] == px[size_t(x)]) ++run;
            // With fewer than three pixels left a literal stretch is impossible, so the rest of
            // the row is written as short runs too.
            if (run >= 3 || width - x < 3) {
                int n = run >= 3 ? run : std::min(run, width - x);
                uint8_t v = px[size_t(x)];
                // The count fits its byte because the search stops at 255: 300 equal pixels are
                // written as runs of 255 and 45.
                out.push_back(uint8_t(n));
                // The decoder alternates between the two nibbles, so one repeated value has to be
                // in both: 10 is written as 0xAA.
                out.push_back(bitCount == 8 ? v : uint8_t((v << 4) | v));
                x += n;
                continue;
            }
            // A literal stretch up to the next run of three or more.
            int lit = 0;
            // At least one pixel is taken here, since a run of three at x was handled above; the
            // outer loop therefore makes progress on each pass.
            while (x + lit < width && lit < 255) {
                // Looking three pixels ahead is enough to tell whether a run worth encoding starts
                // here. Pairs of equal pixels stay in the stretch.
                int r = 1;
                while (x + lit + r < width && r < 3 && px[size_t(x + lit + r)] == px[size_t(x + lit)]) ++r;
                if (r >= 3) break;
                ++lit;
            }
            // After a zero byte, the values 0, 1 and 2 are the escapes for row end, picture end
            // and delta, so a literal count has to be 3 or more.
            if (lit < 3) {  // too short for absolute mode: single-pixel runs
                for (int k = 0; k < lit; ++k) {
                    uint8_t v = px[size_t(x + k)];
                    out.push_back(1);
                    out.push_back(bitCount == 8 ? v : uint8_t(v << 4));
                }
                x += lit;
                continue;
            }
            out.push_back(0);
            out.push_back(uint8_t(lit));
            size_t bytes = 0;
            if (bitCount == 8) {
                for (int k = 0; k < lit; ++k) out.push_back(px[size_t(x + k)]);
                bytes = size_t(lit);
            } else {
                for (int k = 0; k < lit; k += 2) {
                    uint8_t hi = px[size_t(x + k)], lo = k + 1 < lit ? px[size_t(x + k + 1)] : 0;
                    out.push_back(uint8_t((hi << 4) | lo));
                }
                bytes = (size_t(lit) + 1) / 2;
            }
            // Matches the rounding in DecodeRle; without the filler the decoder would read the
            // next pair one byte off.
            if (bytes % 2) out.push_back(0);
            x += lit;
        }
        // The last row gets no row end of its own, as the end-of-picture escape written after the
        // loop closes it.
        if (y + 1 < height) {
            out.push_back(0);
            out.push_back(0);
        }
    }
    out.push_back(0);
    out.push_back(1);
}

PackedDib ExpandDibTo24(const PackedDib& dib) {
    if (!Valid(dib)) return {};
    const uint8_t* p = dib.Data();
    // A picture that is already 24-bit gives a null result, not a copy. Callers have to test the
    // depth first, as ConvertDibFormat and ConvertDibFormatByGdi do.
    if (GetDibBitCount(p) == 24) return {};
    PackedDib standard;
    if (GetDibCompression(p) != BI_RGB || !StandardDepth(GetDibBitCount(p))) {
        // Declared outside this block because p points into it until the final loop is done.
        // High-colour sources leave ToStandard as 24 bits and are finished; RLE sources come out
        // paletted and go on to the loop.
        standard = ToStandard(dib);
        if (standard.IsNull()) return {};
        if (GetDibBitCount(standard.Data()) == 24) return standard;
        p = standard.Data();
    }
    int w = GetDibWidth(p), h = GetDibHeight(p);
    PackedDib out = NewDib(w, h, 24, 0);
    if (out.IsNull()) return out;
    uint8_t* o = out.Data();
    ForEachColor(p, [&](int x, int y, uint32_t c) { SetRowPixelValue(x, c, GetDibPixelAddressTopDown(o, 0, y), 24); });
    return out;
}

PackedDib MapDibToPalette(const PackedDib& dib, const Palette& palette, int depth) {
    if (!Valid(dib) || ColorsForDepth(depth) == 0) return {};
    // The rows are read as plain pixels, so the caller must pass an uncompressed 1, 4, 8 or 24-bit
    // DIB.
    return MapNearest(dib, palette, depth);
}

// Works in place: pixels are replaced by palette colours and their errors are pushed to the right
// and to the row below, which the scan has not reached yet. The result is still 24-bit and needs a
// pass of MapNearest with the same palette to get indexes. On false the picture is untouched.
bool DiffuseDibToPalette(PackedDib& dib24, const Palette& palette) {
    if (!Valid(dib24) || GetDibBitCount(dib24.Data()) != 24 || palette.GetEntryCount() == 0) return false;
    uint8_t* p = dib24.Data();
    int w = GetDibWidth(p), h = GetDibHeight(p);
    NearestIndex nearest(palette, 256);
    auto add = [&](int x, int y, const int e[3], int weight) {
        if (x < 0 || x >= w || y >= h) return;
        uint8_t* q = GetDibPixelAddressTopDown(p, 0, y) + 3 * size_t(x);
        // Shares are rounded towards zero and the sum is clamped to a byte. An error of 10 is
        // passed on as 4, 1, 3 and 0 for the weights 7, 3, 5 and 1, so a little of it is lost.
        for (int c = 0; c < 3; ++c) q[c] = uint8_t(std::clamp(q[c] + e[c] * weight / 16, 0, 255));
    };
    for (int y = 0; y + 1 < h; ++y) {
        uint8_t* row = GetDibPixelAddressTopDown(p, 0, y);
        for (int x = 0; x < w; ++x) {
            uint8_t* q = row + 3 * size_t(x);
            const PaletteEntry& e = palette[nearest(MakeRgb(q[2], q[1], q[0]))];
            // Taken before q is overwritten, in the pixel's own blue, green, red order, so that
            // add can apply it channel by channel.
            int err[3] = {q[0] - e.peBlue, q[1] - e.peGreen, q[2] - e.peRed};
            q[0] = e.peBlue, q[1] = e.peGreen, q[2] = e.peRed;
            add(x + 1, y, err, 7);
            add(x - 1, y + 1, err, 3);
            add(x, y + 1, err, 5);
            add(x + 1, y + 1, err, 1);
        }
    }
    return true;
}

namespace {

// A true-colour picture that holds no more colours than the target depth allows keeps them
// exactly: the adaptive palettes work on a reduced colour cube (5 bits a channel for the
// optimised one), which would turn white into 251,251,251 on every save of a simple picture.
// Null when the picture has more colours than fit.
PackedDib ExactPaletteDib(const uint8_t* p, int depth) {
    // Two passes over the stored rows: the first collects the colours and numbers them, the second
    // writes the numbers. The source must have a plain 24-bit layout.
    const int w = GetDibWidth(p), h = GetDibHeight(p);
    const size_t limit = size_t(ColorsForDepth(depth));
    const uint8_t* rows = LocateDibPixels(p);
    const int64_t stride = DibStride(w, 24);
    std::vector<uint32_t> colors;  // in order of first appearance
    std::unordered_map<uint32_t, uint8_t> index;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = rows + y * stride;
        for (int x = 0; x < w; ++x, s += 3) {
            uint32_t c = uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16);
            if (index.count(c)) continue;
            // Reached when a new colour turns up with the table full, at 8 bits the 257th. Testing
            // before the insertion also keeps each index within a byte.
            if (colors.size() == limit) return {};
            index.emplace(c, uint8_t(colors.size()));
            colors.push_back(c);
        }
    }
    PackedDib out = NewDib(w, h, depth, int(colors.size()));
    if (out.IsNull()) return out;
    uint8_t* o = out.Data();
    uint8_t* t = o + kInfoHeaderSize;
    for (size_t i = 0; i < colors.size(); ++i) {
        // The key holds blue in its low byte, so peeling it from the bottom gives the table's
        // blue, green, red order.
        t[4 * i] = uint8_t(colors[i]);
        t[4 * i + 1] = uint8_t(colors[i] >> 8);
        t[4 * i + 2] = uint8_t(colors[i] >> 16);
    }
    uint8_t* drows = LocateDibPixels(o);
    const int64_t ds = DibStride(w, depth);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = rows + y * stride;
        uint8_t* d = drows + y * ds;
        for (int x = 0; x < w; ++x, s += 3) {
            // Each colour was entered by the first pass, so this lookup finds an entry and doesn't
            // add one.
            const uint8_t i = index[uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16)];
            if (depth == 8) {
                d[x] = i;
            } else if (depth == 4) {
                // Pixels are merged with OR, which relies on NewDib's zeroed rows. At 4 bits an
                // even x goes to the high nibble; at 1 bit the leftmost pixel is the top bit, so x
                // = 10 lands in byte 1, bit 5.
                d[x / 2] |= uint8_t(x % 2 ? i : i << 4);
            } else {
                d[x / 8] |= uint8_t(i << (7 - x % 8));
            }
        }
    }
    return out;
}

}  // namespace

PackedDib ReduceTrueColorDib(const PackedDib& dib, int depth, int method, int reserveKind,
                             const LogPalette* givenPalette) {
    if (!Valid(dib) || GetDibBitCount(dib.Data()) != 24 || ColorsForDepth(depth) == 0) return {};
    const uint8_t* p = dib.Data();
    int w = GetDibWidth(p), h = GetDibHeight(p);
    // The exact table has no reserved entries, so it is tried when none are asked for. A null
    // answer, for too many colours, falls through to quantizing.
    if ((method == kPaletteOptimized || method == kPaletteMedianCut) && reserveKind == 0 &&
        GetDibHeaderSize(p) != kCoreHeaderSize) {
        PackedDib exact = ExactPaletteDib(p, depth);
        if (!exact.IsNull()) return exact;
    }
    if (method == kPaletteMedianCut && depth == 8) {
        std::vector<uint8_t> packed(size_t(w) * 3 * size_t(h));
        std::vector<uint8_t> indexes(size_t(w) * size_t(h));
        const uint8_t* rows = LocateDibPixels(p);
        int64_t stride = DibStride(w, 24);
        // The quantizer gets rows without padding: at a width of 3 a DIB row is 12 bytes long but
        // holds 9 bytes of pixels. The stored order is kept, so the indexes can be copied back row
        // by row below.
        for (int y = 0; y < h; ++y) std::memcpy(&packed[size_t(y) * 3 * size_t(w)], rows + y * stride, 3 * size_t(w));
        std::array<uint8_t, 256> m0{}, m1{}, m2{};
        if (QuantizeRgbBuffer(packed.data(), w, h, indexes.data(), m0.data(), m1.data(), m2.data(), 256) != 0)
            return {};
        PackedDib out = NewDib(w, h, 8, 256);
        if (out.IsNull()) return out;
        uint8_t* o = out.Data();
        uint8_t* t = o + kInfoHeaderSize;
        for (int i = 0; i < 256; ++i)
            t[4 * i] = m0[size_t(i)], t[4 * i + 1] = m1[size_t(i)], t[4 * i + 2] = m2[size_t(i)];
        uint8_t* drows = LocateDibPixels(o);
        int64_t ds = DibStride(w, 8);
        for (int y = 0; y < h; ++y) std::memcpy(drows + y * ds, &indexes[size_t(y) * size_t(w)], size_t(w));
        return out;
    }
    if (method == kPaletteOptimized && depth == 8) {
        std::vector<uint8_t> inverse(kHistogram555Size);
        LogPalette scratch;
        // The inverse table passes from this call to the mapping, so both must run in this order
        // with the same palette and table.
        PaletteHandle pal = BuildOptimizedPalette(p, inverse.data(), &scratch, 256, reserveKind);
        if (!pal) return {};
        return MapDibThroughInverseTable(p, nullptr, *pal, inverse.data());
    }
    PaletteHandle pal;
    LogPalette scratch;
    // Handles all remaining cases: fixed and given palettes at any depth, and the adaptive methods
    // at 1 and 4 bits. The given method without a palette is left to CreateDibPalette.
    if (method == kPaletteGiven && givenPalette)
        pal = Palette::FromLog(*givenPalette);
    else
        pal = CreateDibPalette(dib, &scratch, method, ColorsForDepth(depth), reserveKind);
    if (!pal || pal->GetEntryCount() == 0) return {};
    return MapNearest(dib, *pal, depth);
}

PackedDib ConvertPalettedDib(const PackedDib& dib, int depth, int method, int reserveKind) {
    if (!Valid(dib) || GetDibBitCount(dib.Data()) > 8 || ColorsForDepth(depth) == 0) return {};
    // The target must be strictly deeper, so that each index of the source fits. A 4-bit pixel
    // with index 9 becomes an 8-bit pixel with index 9, and the table moves over with its order
    // and duplicates unchanged.
    if ((method == kPaletteOptimized || method == kPaletteMedianCut) && depth > GetDibBitCount(dib.Data())) {
        // A palette built from the picture is the picture's own colour table when the target
        // can index all of it: widen the indexes instead of quantizing the colours again.
        const uint8_t* p = dib.Data();
        int w = GetDibWidth(p), h = GetDibHeight(p), bits = GetDibBitCount(p);
        std::vector<PaletteEntry> table = ReadTable(p);
        PackedDib out = NewDib(w, h, depth, int(table.size()));
        if (out.IsNull()) return out;
        StoreTable(out, table);
        uint8_t* o = out.Data();
        for (int y = 0; y < h; ++y) {
            // The address helper takes a writable pointer; the source row is just read here.
            const uint8_t* srow = GetDibPixelAddressTopDown(const_cast<uint8_t*>(p), 0, y);
            uint8_t* drow = GetDibPixelAddressTopDown(o, 0, y);
            for (int x = 0; x < w; ++x) {
                uint32_t v = 0;
                GetRowPixelValue(x, v, srow, bits);
                SetRowPixelValue(x, v, drow, depth);
            }
        }
        return out;
    }
    if (method == kPaletteOptimized || method == kPaletteMedianCut) {
        PackedDib expanded = ExpandDibTo24(dib);
        if (expanded.IsNull()) return {};
        // The expanded picture has a 40-byte header, so with no reserved entries it can still get
        // its exact colours if they fit the smaller depth.
        return ReduceTrueColorDib(expanded, depth, method, reserveKind, nullptr);
    }
    // Methods 0 and 1 have their fixed palettes; method 4 (no palette is given here) and unknown
    // methods fall back to method 0 at 1 and 4 bits and have none at 8 bits.
    PaletteHandle pal;
    if (method == kPaletteHalftone || method == kPaletteFixed)
        pal = FixedMethodPalette(method, depth, nullptr);
    else if (depth != 8)
        pal = FixedMethodPalette(kPaletteHalftone, depth, nullptr);
    if (!pal) return {};
    PackedDib standard = GetDibHeaderSize(dib.Data()) == kCoreHeaderSize ? ToInfoHeader(dib) : PackedDib{};
    return MapNearest(standard.IsNull() ? dib : standard, *pal, depth);
}

PackedDib ConvertDibThroughSections(const PackedDib& dib, uint32_t compression, int depth) {
    if (!Valid(dib)) return {};
    const uint8_t* p = dib.Data();
    int sbits = GetDibBitCount(p);
    if (GetDibCompression(p) != BI_RGB || compression != BI_RGB || sbits < 16 || depth < 16) return {};
    // 24 bits serves as the meeting point for both directions: 32 to 16 bits is unpacked first and
    // then packed as 5-5-5.
    PackedDib standard = sbits == 24 ? ToInfoHeader(dib) : UnpackHighColor(dib);
    if (standard.IsNull()) return {};
    if (depth == 24) return standard;
    return PackHighColor(standard, depth, compression);
}

PackedDib ConvertDibFormatByGdi(const PackedDib& dib, int depth, uint32_t compression, int method) {
    if (!Valid(dib)) return {};
    const uint8_t* p = dib.Data();
    int sbits = GetDibBitCount(p);
    // Depth 0 keeps the source's depth, which an RLE target has to match: RLE4 needs a 4-bit
    // source and RLE8 an 8-bit one.
    if (depth == 0) {
        bool ok =
            compression == BI_RGB || (compression == BI_RLE4 && sbits == 4) || (compression == BI_RLE8 && sbits == 8);
        if (!ok) return {};
        depth = sbits;
    }
    // Once past this switch, an RLE compression implies its own depth, and bit fields imply 16 or
    // 32 bits. The encoding at the end relies on that and doesn't check again.
    switch (depth) {
    case 1:
        if (compression != BI_RGB) return {};
        break;
    case 4:
        if (compression != BI_RGB && compression != BI_RLE4) return {};
        break;
    case 8:
        if (compression != BI_RGB && compression != BI_RLE8) return {};
        break;
    case 24:
        if (compression != BI_RGB) return {};
        break;
    case 16:
    case 32:
        if (compression != BI_RGB && compression != BI_BITFIELDS) return {};
        break;
    default: return {};
    }
    if (sbits > 8 && depth > 8 && compression == BI_RGB && GetDibCompression(p) == BI_RGB)
        return ConvertDibThroughSections(dib, compression, depth);
    PackedDib standard = ToStandard(dib);
    if (standard.IsNull()) return {};
    const uint8_t* s = standard.Data();
    int stdBits = GetDibBitCount(s);
    PackedDib mapped;
    if (depth >= 16) {
        // ExpandDibTo24 answers null for a 24-bit picture, so one that is already there is moved
        // instead. The depth was read before the move, and s must not be used after it.
        PackedDib full = stdBits == 24 ? std::move(standard) : ExpandDibTo24(standard);
        if (full.IsNull()) return {};
        if (depth == 24) return full;
        return PackHighColor(full, depth, compression);
    }
    if (stdBits == depth) {
        mapped = std::move(standard);  // a decoded RLE picture keeps its own indexes
    } else {
        // The picture's own colours, or for true colour the method's 256-colour palette; the
        // target keeps the first entries that its depth can index.
        LogPalette scratch;
        PaletteHandle pal =
            CreateDibPalette(standard, &scratch, method == kPaletteGiven ? kPaletteHalftone : method, 256, 0);
        if (!pal) return {};
        mapped = MapNearest(standard, *pal, depth);
    }
    if (mapped.IsNull() || compression == BI_RGB) return mapped;
    // Encode the rows.
    const uint8_t* m = mapped.Data();
    int w = GetDibWidth(m), h = GetDibHeight(m);
    std::vector<uint8_t> encoded;
    EncodeRle(LocateDibPixels(m), depth, w, h, encoded);
    std::vector<PaletteEntry> table = ReadTable(m);
    // The encoded size sets both the allocation and biSizeImage. It can't be 0, which NewDib would
    // take as a request for plain rows, because EncodeRle appends at least the end-of-picture
    // escape.
    PackedDib out = NewDib(w, h, depth, int(table.size()), compression, encoded.size());
    if (out.IsNull()) return out;
    StoreTable(out, table);
    std::memcpy(LocateDibPixels(out.Data()), encoded.data(), encoded.size());
    return out;
}

PackedDib ConvertDibFormat(const PackedDib& dib, uint32_t targetCompression, int targetDepth, bool dither,
                           int paletteMethod, int reserveKind, const LogPalette* givenPalette) {
    if (!Valid(dib)) return {};
    const uint8_t* p = dib.Data();
    uint32_t comp = GetDibCompression(p);
    int bits = GetDibBitCount(p);
    // Nothing to convert: the block is copied as it is, so a core header stays one and neither
    // dithering nor the palette method has an effect.
    if (comp == targetCompression && bits == targetDepth) return CopyGlobalBlock(dib);
    if (comp == BI_RGB && targetCompression == BI_RGB && StandardDepth(bits) && StandardDepth(targetDepth)) {
        // Dithering applies when the depth goes down to a paletted one. Equal depths were answered
        // above, and a deeper target ignores the flag.
        if (dither && bits >= targetDepth && targetDepth <= 8) {
            // Palette route: build the target palette, diffuse a 24-bit copy, map it.
            PaletteHandle pal;
            LogPalette scratch;
            int count = ColorsForDepth(targetDepth);
            // Diffusion overwrites its picture, so a 24-bit source is copied to keep the caller's
            // DIB unchanged.
            PackedDib copy24 = bits == 24 ? CopyGlobalBlock(dib) : ExpandDibTo24(dib);
            if (copy24.IsNull()) return {};
            if (paletteMethod == kPaletteOptimized)
                pal = OptimizedDibPalette(copy24, &scratch, count, reserveKind);
            else if (paletteMethod == kPaletteMedianCut)
                pal = MedianCutDibPalette(copy24, &scratch, count);
            else if (paletteMethod <= kPaletteGiven)
                pal = FixedMethodPalette(paletteMethod, targetDepth, givenPalette);
            if (paletteMethod == kPaletteGiven && !givenPalette && targetDepth == 8) pal.reset();
            // An unknown method falls back to the method 0 palette at 1 and 4 bits. At 8 bits pal
            // stays empty and the conversion gives null.
            if (paletteMethod > kPaletteGiven && targetDepth != 8) pal = FixedMethodPalette(0, targetDepth, nullptr);
            if (!pal || pal->GetEntryCount() == 0) return {};
            if (!DiffuseDibToPalette(copy24, *pal)) return {};
            // Pixels already replaced by a palette colour match at distance 0, so this pass gives
            // them the index of that colour, the lowest one if the palette repeats it.
            return MapNearest(copy24, *pal, targetDepth);
        }
        if (bits == 24) return ReduceTrueColorDib(dib, targetDepth, paletteMethod, reserveKind, givenPalette);
        if (targetDepth == 24) return ExpandDibTo24(dib);
        return ConvertPalettedDib(dib, targetDepth, paletteMethod, reserveKind);
    }
    // Reached when either side is encoded or has 16 or 32 bits. The dither flag, the reserved
    // entries and the given palette are not passed on.
    return ConvertDibFormatByGdi(dib, targetDepth, targetCompression, paletteMethod);
}

}  // namespace img

namespace img {

namespace {

// Where a source index is wanted: (source index, answer index), sorted by source index.
struct Wanted {
    int at, out;
    // Equal source indexes are ordered by answer position, so a search key with out = -1 lands on
    // the first answer that wants the index. Columns 5, 2, 5 sort as (2, 1), (5, 0), (5, 2), and
    // the key (5, -1) finds (5, 0).
    bool operator<(const Wanted& o) const { return at < o.at || (at == o.at && out < o.out); }
};

std::vector<Wanted> SortedWanted(std::span<const int> indexes) {
    std::vector<Wanted> w;
    w.reserve(indexes.size());
    for (size_t i = 0; i < indexes.size(); ++i) w.push_back({indexes[i], int(i)});
    std::sort(w.begin(), w.end());
    return w;
}

// The answer's header and table: the source's (core headers made 40-byte ones), uncompressed,
// of the new size.
PackedDib PickedHeader(const uint8_t* p, int width, int height) {
    const int bits = GetDibBitCount(p);
    const size_t rows = size_t(DibStride(width, bits)) * size_t(height);
    if (GetDibHeaderSize(p) == kCoreHeaderSize) {
        const std::vector<PaletteEntry> table = ReadTable(p);
        PackedDib out = NewDib(width, height, bits, int(table.size()));
        if (!out.IsNull()) StoreTable(out, table);
        return out;
    }
    const size_t head = GetDibHeaderSize(p) + GetDibColorTableSize(p);
    // PickDibPixels merges small pixels with OR and leaves out those outside the source, so the
    // rows have to start at zero.
    PackedDib out = AllocPixelBlock(head + rows, true);
    if (out.IsNull()) return out;
    uint8_t* o = out.Data();
    std::memcpy(o, p, head);
    StoreU32LE(o + 4, uint32_t(width));
    StoreU32LE(o + 8, uint32_t(height));
    const uint32_t comp = GetDibCompression(p);
    // The answer's rows are plain, so an RLE mark must go. Bit fields stay, because 16 and 32-bit
    // pixels are copied unchanged and still need their masks.
    if (comp == BI_RLE8 || comp == BI_RLE4) StoreU32LE(o + 16, BI_RGB);
    StoreU32LE(o + 20, uint32_t(rows));
    return out;
}

}  // namespace

// Builds a picture whose pixel (i, j) is the source's pixel (cols[i], rows[j]), in the source's
// depth and without decoding the whole of an RLE source. Indexes may repeat and come in any order;
// those outside the source leave zero pixels. An empty list or an invalid DIB gives null.
PackedDib PickDibPixels(std::span<const uint8_t> bytes, std::span<const int> cols, std::span<const int> rows) {
    if (cols.empty() || rows.empty() || cols.size() > size_t(INT32_MAX) || rows.size() > size_t(INT32_MAX)) return {};
    const uint8_t* p = bytes.data();
    if (!p || !ValidateDib(p, bytes.size())) return {};
    const int w = GetDibWidth(p), h = GetDibHeight(p), bits = GetDibBitCount(p);
    const int outW = int(cols.size()), outH = int(rows.size());
    PackedDib out = PickedHeader(p, outW, outH);
    if (out.IsNull()) return out;
    uint8_t* o = out.Data();
    const int64_t outStride = DibStride(outW, bits);
    uint8_t* outPixels = LocateDibPixels(o);
    auto outRow = [&](int j) { return outPixels + int64_t(outH - 1 - j) * outStride; };
    const uint32_t comp = GetDibCompression(p);
    const uint8_t* data = LocateDibPixels(p);
    const size_t avail = bytes.size() - size_t(data - p);

    if (comp != BI_RLE8 && comp != BI_RLE4) {
        const int64_t stride = DibStride(w, bits);
        const int bytesPer = bits / 8;
        for (int j = 0; j < outH; ++j) {
            const int y = rows[size_t(j)];
            if (y < 0 || y >= h) continue;
            const uint8_t* src = data + int64_t(h - 1 - y) * stride;
            uint8_t* dst = outRow(j);
            for (int i = 0; i < outW; ++i) {
                const int x = cols[size_t(i)];
                if (x < 0 || x >= w) continue;
                if (bits < 8) {
                    uint32_t v = 0;
                    // Here sub is the number of pixels in a byte. At 4 bits, x = 5 reads byte 2
                    // with shift 0, the low nibble; at 1 bit, x = 10 reads byte 1 with shift 5.
                    const int sub = 8 / bits, shift = 8 - bits - (x % sub) * bits;
                    v = (src[x / sub] >> shift) & ((1u << bits) - 1);
                    const int oshift = 8 - bits - (i % sub) * bits;
                    dst[i / sub] = uint8_t(dst[i / sub] | (v << oshift));
                } else {
                    std::memcpy(dst + int64_t(i) * bytesPer, src + int64_t(x) * bytesPer, size_t(bytesPer));
                }
            }
        }
        return out;
    }

    // RLE: one walk over the data; a run writes only the wanted columns of a wanted row.
    const uint32_t declared = LoadU32LE(p + 20);
    const size_t size = declared ? std::min<size_t>(avail, declared) : avail;
    const std::vector<Wanted> wantCols = SortedWanted(cols);
    // Rows with the same source index lie side by side, lowest answer row first. The walk fills
    // that one, and the closing loop copies it from neighbour to neighbour.
    const std::vector<Wanted> wantRows = SortedWanted(rows);
    // Stored rows count from the bottom; the walk's row y is the picture's row h - 1 - y.
    int x = 0, y = 0;
    uint8_t* row = nullptr;  // the first answer row of the current source row, if wanted
    // Has to run before the walk and after each change of y, or run would write into the answer
    // row of an earlier source row.
    auto findRow = [&] {
        row = nullptr;
        if (y >= h) return;
        const Wanted key{h - 1 - y, -1};
        auto it = std::lower_bound(wantRows.begin(), wantRows.end(), key);
        if (it != wantRows.end() && it->at == h - 1 - y) row = outRow(it->out);
    };
    // n pixels from x; pixel k's value is value(k).
    auto run = [&](int n, auto&& value) {
        if (row && x < w) {
            // The search jumps to the first wanted column at or after x. With x = 10 and a run of
            // 5, a wanted column 12 asks for value(2); counting from the run's start keeps the
            // nibble order right when columns are skipped.
            const Wanted key{x, -1};
            for (auto it = std::lower_bound(wantCols.begin(), wantCols.end(), key);
                 it != wantCols.end() && it->at < x + n && it->at < w; ++it)
                SetRowPixelValue(it->out, value(it->at - x), row, bits);
        }
        // The position advances even in rows nobody wants, since later runs and deltas count from
        // it. It stops at INT32_MAX instead of overflowing on long data without row ends.
        x = int(std::min<int64_t>(int64_t(x) + n, INT32_MAX));
    };
    findRow();
    size_t i = 0;
    bool ended = false;
    while (!ended && i + 1 < size && y < h) {
        const uint8_t n = data[i], v = data[i + 1];
        i += 2;
        if (n > 0) {
            run(n, [&](int k) -> uint32_t { return bits == 8 ? v : (k % 2 == 0 ? v >> 4 : v & 0x0F); });
            continue;
        }
        switch (v) {
        case 0:  // end of row
            x = 0, ++y;
            findRow();
            break;
        case 1: ended = true; break;
        case 2:  // delta
            if (i + 1 >= size) {
                ended = true;
                break;
            }
            x = int(std::min<int64_t>(int64_t(x) + data[i], INT32_MAX));
            // Both delta bytes are read before i moves past them. A purely horizontal move stays
            // in the same row and needs no new lookup.
            if (data[i + 1]) y += data[i + 1], findRow();
            i += 2;
            break;
        default: {  // literal pixels
            const size_t count = bits == 8 ? v : (size_t(v) + 1) / 2;
            // As in DecodeRle, a stretch that is cut short ends the walk; the pixels picked so far
            // are kept and returned.
            if (count > size - i) {
                ended = true;
                break;
            }
            const uint8_t* lit = data + i;
            run(v, [&](int k) -> uint32_t {
                const uint8_t b = lit[bits == 8 ? size_t(k) : size_t(k) / 2];
                return bits == 8 ? b : (k % 2 == 0 ? b >> 4 : b & 0x0F);
            });
            i += (count + 1) & ~size_t(1);
            break;
        }
        }
    }
    // Rows asked for more than once are copies of the first.
    for (size_t k = 1; k < wantRows.size(); ++k)
        if (wantRows[k].at == wantRows[k - 1].at)
            std::memcpy(outRow(wantRows[k].out), outRow(wantRows[k - 1].out), size_t(outStride));
    return out;
}

}  // namespace img
