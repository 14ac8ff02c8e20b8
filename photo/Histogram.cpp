#include "photo/Histogram.h"

#include <algorithm>
#include <cstdint>

#include "imaging/DibImage.h"
#include "imaging/PackedDib.h"
#include "imaging/PixelRegion.h"

namespace photo {

img::Palette PictureColorTable(const img::CDibImage& image) {
    const int bits = image.GetBitsPerPixel();
    if (image.dib.IsNull() || bits > 8 || bits < 1) return {};
    const uint8_t* dib = image.dib.Data();
    const uint32_t header = img::GetDibHeaderSize(dib);
    const size_t entrySize = header == 12 ? 3 : 4;  // core headers keep 3-byte entries
    const size_t count = std::min<size_t>(img::CountDibColors(dib), size_t(1) << bits);
    const size_t tableBytes = img::GetDibPaletteSize(dib);
    std::vector<img::PaletteEntry> entries;
    for (size_t i = 0; i < count && (i + 1) * entrySize <= tableBytes; ++i) {
        const uint8_t* e = dib + header + i * entrySize;
        entries.push_back({e[2], e[1], e[0], 0});
    }
    return img::Palette(std::move(entries));
}

void Histogram::Reset(int channels) { values_.assign(size_t(channels), {}); }

namespace {

// Counting bins in 32-bit integers a row at a time keeps the inner loop free of floating point;
// the row's counts are added to the double bins afterwards. Neighbouring pixels often share a
// value, so even and odd pixels count into separate tables: two increments of one bin in a row
// would otherwise wait for each other through memory.
struct ColorCounter {
    std::array<std::array<uint32_t, 256>, 2> v{}, r{}, g{}, b{};
    void Row(const uint8_t* p, int w, int step) {
        int x = 0;
        for (; x + 1 < w; x += 2, p += 2 * step) {
            const uint8_t b0 = p[0], g0 = p[1], r0 = p[2];
            const uint8_t b1 = p[step], g1 = p[step + 1], r1 = p[step + 2];
            ++b[0][b0];
            ++b[1][b1];
            ++g[0][g0];
            ++g[1][g1];
            ++r[0][r0];
            ++r[1][r1];
            ++v[0][std::max(r0, std::max(g0, b0))];
            ++v[1][std::max(r1, std::max(g1, b1))];
        }
        if (x < w) {
            const uint8_t bl = p[0], gr = p[1], rd = p[2];
            ++b[0][bl];
            ++g[0][gr];
            ++r[0][rd];
            ++v[0][std::max(rd, std::max(gr, bl))];
        }
    }
    void Flush(Histogram& h) {
        for (int i = 0; i < 256; ++i) {
            const size_t k = size_t(i);
            h.Bins(0)[k] += double(v[0][k]) + double(v[1][k]);
            h.Bins(1)[k] += double(r[0][k]) + double(r[1][k]);
            h.Bins(2)[k] += double(g[0][k]) + double(g[1][k]);
            h.Bins(3)[k] += double(b[0][k]) + double(b[1][k]);
        }
        v = r = g = b = {};
    }
};

// Rows are flushed often enough that no 32-bit count can overflow.
constexpr int64_t kFlushPixels = int64_t(1) << 30;

bool GreyTable(const img::Palette& pal) {
    for (const auto& e : pal.Entries())
        if (e.peRed != e.peGreen || e.peGreen != e.peBlue) return false;
    return true;
}

}  // namespace

void Histogram::Calculate(const img::PixelRegion& region) {
    values_.clear();
    if (region.bytes != 1 && region.bytes != 3 && region.bytes != 4) return;
    if (!img::PixelRegionFits(region)) return;
    Reset(region.bytes == 1 ? 2 : 4);
    if (region.w <= 0 || region.h <= 0) return;
    img::PixelRowCursor row = img::FirstPixelRow(region);
    int64_t pending = 0;
    if (region.bytes == 1) {
        std::array<uint32_t, 256> counts{};
        auto flush = [&] {
            for (int i = 0; i < 256; ++i) values_[0][size_t(i)] += counts[size_t(i)];
            counts = {};
        };
        for (int y = 0; y < region.h; ++y, row.Next()) {
            const uint8_t* p = row.pixels;
            for (int x = 0; x < region.w; ++x) ++counts[p[x]];
            if ((pending += region.w) >= kFlushPixels) flush(), pending = 0;
        }
        flush();
        return;
    }
    ColorCounter counter;
    for (int y = 0; y < region.h; ++y, row.Next()) {
        counter.Row(row.pixels, region.w, region.bytes);
        if ((pending += region.w) >= kFlushPixels) counter.Flush(*this), pending = 0;
    }
    counter.Flush(*this);
}

void Histogram::CalculateImage(img::CDibImage& image) {
    values_.clear();
    const int w = image.GetWidth(), h = image.GetHeight();
    if (image.dib.IsNull() || w <= 0 || h <= 0) return;
    const int bits = image.GetBitsPerPixel();
    if (bits == 24 || bits == 32) {
        img::PixelRegion region;
        img::InitPixelRegion(region, &image, 0, 0, w, h, false);
        region.bytes = bits / 8;
        Calculate(region);
        return;
    }
    if (bits <= 8) {
        const img::Palette pal = PictureColorTable(image);
        const bool grey = GreyTable(pal);
        std::vector<double> perIndex(size_t(1) << bits, 0.0);
        uint8_t* bitsPtr = image.GetBits();
        for (int y = 0; y < h; ++y) {
            if (bits == 8) {
                const uint8_t* p = image.GetPixelAddress(0, y, bitsPtr);
                std::array<uint32_t, 256> counts{};
                for (int x = 0; x < w; ++x) ++counts[p[x]];
                for (int i = 0; i < 256; ++i) perIndex[size_t(i)] += counts[size_t(i)];
            } else {
                for (int x = 0; x < w; ++x) {
                    uint32_t v = 0;
                    if (image.GetPixel(x, y, v, bitsPtr) && v < perIndex.size()) perIndex[v] += 1;
                }
            }
        }
        Reset(grey ? 2 : 4);
        for (size_t i = 0; i < perIndex.size(); ++i) {
            if (perIndex[i] == 0) continue;
            // An index past the table draws black.
            const img::PaletteEntry e = i < size_t(pal.GetEntryCount()) ? pal[i] : img::PaletteEntry{};
            if (grey) {
                values_[0][e.peRed] += perIndex[i];
                continue;
            }
            values_[0][std::max(e.peRed, std::max(e.peGreen, e.peBlue))] += perIndex[i];
            values_[1][e.peRed] += perIndex[i];
            values_[2][e.peGreen] += perIndex[i];
            values_[3][e.peBlue] += perIndex[i];
        }
        return;
    }
    // 16-bit pictures are not edited here: the histogram stays empty.
}

double Histogram::Maximum(int channel) const {
    if (channel < 0 || channel >= Channels()) return 0.0;
    return *std::max_element(values_[size_t(channel)].begin(), values_[size_t(channel)].end());
}

double Histogram::Value(int channel, int bin) const {
    if (channel < 0 || channel >= Channels() || bin < 0 || bin > 255) return 0.0;
    return values_[size_t(channel)][size_t(bin)];
}

double Histogram::Count(int start, int end) const {
    if (values_.empty()) return 0.0;
    double sum = 0;
    for (int i = std::max(start, 0); i <= std::min(end, 255); ++i) sum += values_[0][size_t(i)];
    return sum;
}

}  // namespace photo
