/*
 * Builds palettes for packed DIBs and rewrites their pixels or colour tables. CreateDibPalette
 * reads an existing colour table itself and sends pictures without one to the optimised,
 * median-cut or fixed-size builders. The optimised path then passes its result through
 * SortPaletteByUse, which counts the pixels behind each entry. FlattenDibOnColor also goes through
 * CreateDibPalette, to turn indexes into colours and back at 8 bits or fewer. The builders that
 * compute entries here fill a LogPalette first and make the handle from that record, so the two
 * agree.
 */
#include "imaging/DibPalette.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "imaging/Quantize.h"

namespace img {

// Failure is nullopt throughout. A caller that passes no record still gets a palette, because
// `local` then takes the entries for the length of the call.
PaletteHandle CreateDibPalette(const PackedDib& dib, LogPalette* out, int method, int count, int reserve) {
    if (dib.IsNull() || dib.Size() < kCoreHeaderSize) return std::nullopt;
    const uint8_t* p = dib.Data();
    LogPalette local;
    int colors = CountDibColors(p);
    if (colors) {
        LogPalette* rec = out ? out : &local;
        bool core = GetDibHeaderSize(p) == kCoreHeaderSize;
        int n = std::min(colors, 256);
        // Core headers are followed by 3-byte entries, the others by 4-byte ones whose last byte
        // is skipped here.
        size_t entry = core ? 3 : 4;
        // The whole table must lie inside the block before it is read: a 40-byte header with 16
        // colours needs 40 + 16 * 4 = 104 bytes.
        if (dib.Size() < GetDibHeaderSize(p) + n * entry) return std::nullopt;
        const uint8_t* table = p + GetDibHeaderSize(p);
        for (int i = 0; i < n; ++i) {
            const uint8_t* q = table + size_t(i) * entry;
            // The table stores blue, green, red; a palette entry starts with red, hence the
            // reversed indexes.
            rec->palPalEntry[size_t(i)] = {q[2], q[1], q[0], 0};
        }
        rec->palVersion = kPaletteVersion;
        rec->palNumEntries = uint16_t(n);
        return Palette::FromLog(*rec);
    }
    // These two methods take any colour count their builders accept, so they are chosen before the
    // switch, which knows only 256, 16 and 2.
    if (method == kPaletteOptimized) return OptimizedDibPalette(dib, out ? out : &local, count, reserve);
    if (method == kPaletteMedianCut) return MedianCutDibPalette(dib, out ? out : &local, count);
    LogPalette* rec = out ? out : &local;
    switch (count) {
    case 256:
        if (method == kPaletteFixed) return CreateColorCubePalette(rec);
        if (method == kPaletteHalftone) {
            // The halftone palette is not built in `rec` like the others, so its entries have to
            // be copied out separately.
            if (out) CopyPaletteEntries(&HalftonePalette(), out, 256);
            return HalftonePalette();
        }
        return std::nullopt;
    // Only 256 colours depend strictly on the method. With 16, anything but the fixed method ends
    // at the plain VGA palette, and with 2 the method is not looked at.
    case 16: return method == kPaletteFixed ? CreateVgaPaletteMatched(rec) : CreateVgaPalette(rec);
    case 2: return CreateBlackWhitePalette(rec);
    default: return std::nullopt;
    }
}

// Builds the palette, then reorders it so that the most used colours come first. Unlike
// CreateDibPalette it needs a record from the caller, since the sorted entries are written there
// and the returned palette is made from them.
PaletteHandle OptimizedDibPalette(const PackedDib& dib, LogPalette* out, int count, int reserve) {
    if (dib.IsNull() || !out || !ValidateDib(dib.Data(), dib.Size(), true)) return std::nullopt;
    uint32_t comp = GetDibCompression(dib.Data());
    if (comp != BI_RGB && comp != BI_BITFIELDS) return std::nullopt;
    // Work table for BuildOptimizedPalette, dropped on return. Its contents are not used after the
    // sort has changed the entry order.
    std::vector<uint8_t> inverse(kHistogram555Size);
    PaletteHandle built = BuildOptimizedPalette(dib.Data(), inverse.data(), out, count, reserve);
    // A full palette is returned in the order it was built; only one with fewer than 256 entries
    // goes on to be sorted.
    if (!built || built->GetEntryCount() >= 256) return built;
    auto sorted = SortPaletteByUse(dib, *built);
    if (!sorted) return std::nullopt;
    int n = built->GetEntryCount();
    std::copy_n(sorted->palPalEntry.begin(), n, out->palPalEntry.begin());
    out->palVersion = kPaletteVersion;
    out->palNumEntries = uint16_t(n);
    return Palette::FromLog(*out);
}

// Quantizes a tightly packed copy of the pixels. The record is written only after the quantizer
// has succeeded, so a failure leaves `out` untouched.
PaletteHandle MedianCutDibPalette(const PackedDib& dib, LogPalette* out, int count) {
    if (dib.IsNull() || !out || !ValidateDib(dib.Data(), dib.Size(), true)) return std::nullopt;
    const uint8_t* p = dib.Data();
    if (GetDibBitCount(p) != 24 || GetDibCompression(p) != BI_RGB || count < 1 || count > 256) return std::nullopt;
    int w = GetDibWidth(p), h = std::abs(GetDibHeight(p));
    // DIB rows are padded to a multiple of four bytes, while the quantizer gets width * 3 bytes
    // per row: 5 pixels fill 15 bytes of a 16-byte row. Rows are copied in storage order, without
    // flipping.
    std::vector<uint8_t> packed;
    try {
        packed.resize(size_t(w) * size_t(h) * 3);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const uint8_t* bits = FindDibPixels(p);
    int64_t stride = DibStride(w, 24);
    for (int y = 0; y < h; ++y)
        std::memcpy(packed.data() + size_t(y) * size_t(w) * 3, bits + y * stride, size_t(w) * 3);
    uint8_t m0[256] = {}, m1[256] = {}, m2[256] = {};
    // Pixels go in with blue first, so the first map holds the blues and the third the reds; the
    // entries below swap them back. Zero is the quantizer's success value.
    if (QuantizeRgbBuffer(packed.data(), w, h, nullptr, m0, m1, m2, count) != 0) return std::nullopt;
    // Entries past the colours found stay black.
    for (int i = 0; i < count; ++i) out->palPalEntry[size_t(i)] = {m2[i], m1[i], m0[i], 0};
    out->palVersion = kPaletteVersion;
    out->palNumEntries = uint16_t(count);
    return Palette::FromLog(*out);
}

// Counts pixels per entry and sorts the entries by that count. At depths other than 24 and up to 8
// bits no pixel is counted, so the entries keep their order.
std::unique_ptr<LogPalette> SortPaletteByUse(const PackedDib& dib, const Palette& palette) {
    if (dib.IsNull() || !ValidateDib(dib.Data(), dib.Size(), true)) return nullptr;
    auto rec = AllocPaletteBlock();
    if (!rec) return nullptr;
    int n = std::min(palette.GetEntryCount(), 256);
    palette.GetEntries(0, n, rec->palPalEntry.data());
    rec->palNumEntries = uint16_t(n);
    std::vector<uint64_t> uses(256, 0);
    const uint8_t* p = dib.Data();
    int bits = GetDibBitCount(p);
    int w = GetDibWidth(p), h = std::abs(GetDibHeight(p));
    const uint8_t* rows = LocateDibPixels(p);
    int64_t stride = DibStride(w, bits);
    if (bits == 24) {
        // Remembers the nearest entry of each distinct colour, so the palette search runs once per
        // colour and not once per pixel.
        std::unordered_map<uint32_t, int> nearest;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = rows + y * stride;
            for (int x = 0; x < w; ++x) {
                uint32_t c = MakeRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                auto it = nearest.find(c);
                if (it == nearest.end()) it = nearest.emplace(c, palette.GetNearestIndex(c)).first;
                if (it->second < n) ++uses[size_t(it->second)];
            }
        }
    } else if (bits <= 8) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = rows + y * stride;
            for (int x = 0; x < w; ++x) {
                uint32_t v;
                // Values up to 255 are counted even past the palette's end; the sort below looks
                // only at the first n counters.
                if (GetRowPixelValue(x, v, row, bits) && v < 256) ++uses[v];
            }
        }
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[size_t(i)] = i;
    // Sorting indexes leaves the counters in place for the comparison, and the stable sort keeps
    // ties in palette order: uses of 3, 9, 9 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return uses[size_t(a)] > uses[size_t(b)]; });
    std::array<PaletteEntry, 256> sorted{};
    for (int i = 0; i < n; ++i) {
        sorted[size_t(i)] = rec->palPalEntry[size_t(order[size_t(i)])];
        sorted[size_t(i)].peFlags = 0;
    }
    rec->palPalEntry = sorted;
    return rec;
}

// `quads` must hold four bytes for each entry after the clamp to 0..256. A count of 0 or less
// gives a record with no entries.
PaletteHandle CreatePaletteFromRgbQuads(const uint8_t* quads, int count, LogPalette* out) {
    if (!quads || !out) return std::nullopt;
    count = std::clamp(count, 0, 256);
    for (int i = 0; i < count; ++i) out->palPalEntry[size_t(i)] = {quads[4 * i + 2], quads[4 * i + 1], quads[4 * i], 0};
    out->palVersion = kPaletteVersion;
    out->palNumEntries = uint16_t(count);
    return Palette::FromLog(*out);
}

// Mask 255 keeps a pixel and 0 replaces it. Between them a colour background is blended in, while
// white (-1) cuts at 128 without blending.
bool FlattenDibOnColor(PackedDib& dib, int32_t background, const uint8_t* mask, size_t maskSize) {
    if (dib.IsNull() || !mask || !ValidateDib(dib.Data(), dib.Size())) return false;
    uint8_t* p = dib.Data();
    int w = GetDibWidth(p), h = GetDibHeight(p), bits = GetDibBitCount(p);
    // A negative height turns into a huge product here, so a top-down picture cannot pass this
    // test.
    if (maskSize < size_t(w) * size_t(h)) return false;
    bool white = background == -1;
    uint32_t bg = white ? 0xFFFFFF : uint32_t(background) & 0xFFFFFF;
    PaletteHandle pal;
    uint32_t bgValue = bg;
    uint32_t bgColor = bg;
    if (bits <= 8) {
        pal = CreateDibPalette(dib, nullptr, 0, 256, 0);
        if (!pal || pal->GetEntryCount() == 0) return false;
        // Indexed pictures can show only their own colours, so the blend below aims at the entry
        // nearest to the background. Blended pixels then approach the same colour that fully
        // replaced ones get.
        bgValue = uint32_t(pal->GetNearestIndex(bg));
        const PaletteEntry& e = (*pal)[bgValue];
        bgColor = MakeRgb(e.peRed, e.peGreen, e.peBlue);
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t m = mask[size_t(y) * size_t(w) + size_t(x)];
            if (m == 255) continue;
            uint32_t v;
            if (!GetDibPixelValue(x, y, v, p)) continue;
            if (m == 0 || (white && m < 128)) {
                SetDibPixelValue(x, y, bgValue, p);
                continue;
            }
            if (white) continue;  // 128 or more keeps the pixel
            uint32_t c = v;
            if (bits <= 8) {
                // An index past the end of the palette is mixed as an empty entry instead of being
                // looked up.
                PaletteEntry e = v < uint32_t(pal->GetEntryCount()) ? (*pal)[v] : PaletteEntry{};
                c = MakeRgb(e.peRed, e.peGreen, e.peBlue);
            }
            // With m = 51, a pixel value of 200 over a background of 100 gives (200 * 51 + 100 *
            // 204) / 255 = 120.
            auto mix = [m](uint8_t a, uint8_t b) { return uint8_t((a * m + b * (255 - m)) / 255); };
            uint32_t out = MakeRgb(mix(RedOf(c), RedOf(bgColor)), mix(GreenOf(c), GreenOf(bgColor)),
                                   mix(BlueOf(c), BlueOf(bgColor)));
            if (bits <= 8) out = uint32_t(pal->GetNearestIndex(out));
            SetDibPixelValue(x, y, out, p);
        }
    }
    return true;
}

PackedDib SwapDibRedBlue(const PackedDib& dib) {
    PackedDib copy = CopyGlobalBlock(dib);
    if (copy.IsNull() || !ValidateDib(copy.Data(), copy.Size(), true)) return copy;
    uint8_t* p = copy.Data();
    int bits = GetDibBitCount(p);
    // With BI_BITFIELDS the channel places come from masks in the header, so such pictures come
    // back as a plain copy, as do other depths.
    if ((bits != 24 && bits != 32) || GetDibCompression(p) == BI_BITFIELDS) return copy;
    int w = GetDibWidth(p), h = std::abs(GetDibHeight(p));
    size_t bpp = size_t(bits / 8);
    uint8_t* rows = LocateDibPixels(p);
    int64_t stride = DibStride(w, bits);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = rows + y * stride;
        for (int x = 0; x < w; ++x) std::swap(row[bpp * x], row[bpp * x + 2]);
    }
    return copy;
}

// No size is passed, so the caller must make sure the block holds the header and the whole table.
bool SetDibColorTableFromPalette(uint8_t* dib, const Palette* palette, int indexMode) {
    if (!dib) return false;
    Palette fallback(std::vector<PaletteEntry>(kSystemColors.begin(), kSystemColors.end()));
    const Palette& pal = palette ? *palette : fallback;
    // The DIB's own colour count bounds the writing, so a larger palette cannot run over into the
    // pixels. A smaller one leaves the remaining entries as they were.
    int n = std::min({pal.GetEntryCount(), 256, int(CountDibColors(dib))});
    uint8_t* table = dib + GetDibHeaderSize(dib);
    for (int i = 0; i < n; ++i) {
        if (indexMode == 1) {
            // Entry i simply receives the number i, so the table points one to one into a palette
            // chosen elsewhere.
            StoreU16LE(table + 2 * i, uint16_t(i));
        } else {
            table[4 * i] = pal[size_t(i)].peBlue;
            table[4 * i + 1] = pal[size_t(i)].peGreen;
            table[4 * i + 2] = pal[size_t(i)].peRed;
            table[4 * i + 3] = 0;
        }
    }
    return true;
}

}  // namespace img
