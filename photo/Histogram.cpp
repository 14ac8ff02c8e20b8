#include "photo/Histogram.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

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

// Counting bins in 32-bit integers keeps the inner loop free of floating point; the counts are
// added to the double bins afterwards. Neighbouring pixels often share a value, and two
// increments of one counter in a row wait for each other through memory, so four neighbouring
// pixels count into four separate counters of their bin. The sixteen counters of a bin (value,
// red, green, blue, four each) share one cache line: a pixel's four increments are one base
// address and fixed offsets.
class ColorCounter {
public:
    // `Step` is the pixel size (3 or 4 bytes, blue first): the loop has no branch on it.
    template <int Step>
    void Row(const uint8_t* p, int w) {
        const uint8_t* end4 = p + size_t(w / 4) * 4 * Step;
        for (; p < end4; p += 4 * Step) {
            One<0>(p);
            One<1>(p + Step);
            One<2>(p + 2 * Step);
            One<3>(p + 3 * Step);
        }
        for (int rest = w % 4; rest > 0; --rest, p += Step) One<0>(p);
    }
    void Flush(Histogram& h) {
        for (size_t i = 0; i < 256; ++i) {
            const uint32_t* c = counts_[i];
            h.Bins(0)[i] += double(c[kV] + uint64_t(c[kV + 1]) + c[kV + 2] + c[kV + 3]);
            h.Bins(1)[i] += double(c[kR] + uint64_t(c[kR + 1]) + c[kR + 2] + c[kR + 3]);
            h.Bins(2)[i] += double(c[kG] + uint64_t(c[kG + 1]) + c[kG + 2] + c[kG + 3]);
            h.Bins(3)[i] += double(c[kB] + uint64_t(c[kB + 1]) + c[kB + 2] + c[kB + 3]);
        }
        std::memset(counts_, 0, sizeof counts_);
    }

private:
    static constexpr int kB = 0, kG = 4, kR = 8, kV = 12;
    template <int Lane>
    void One(const uint8_t* p) {
        // Widened before the comparisons: byte compares cost the loop a fifth of its speed.
        const unsigned b = p[0], g = p[1], r = p[2];
        ++counts_[b][kB + Lane];
        ++counts_[g][kG + Lane];
        ++counts_[r][kR + Lane];
        ++counts_[std::max(r, std::max(g, b))][kV + Lane];
    }
    alignas(64) uint32_t counts_[256][16] = {};
};

// The grey counterpart: four counters a bin for four neighbouring pixels.
class GreyCounter {
public:
    void Row(const uint8_t* p, int w) {
        const uint8_t* end4 = p + size_t(w / 4) * 4;
        for (; p < end4; p += 4) {
            ++counts_[p[0]][0];
            ++counts_[p[1]][1];
            ++counts_[p[2]][2];
            ++counts_[p[3]][3];
        }
        for (int rest = w % 4; rest > 0; --rest) ++counts_[*p++][0];
    }
    void Flush(std::array<double, 256>& bins) {
        for (size_t i = 0; i < 256; ++i) {
            const uint32_t* c = counts_[i];
            bins[i] += double(c[0] + uint64_t(c[1]) + c[2] + c[3]);
        }
        std::memset(counts_, 0, sizeof counts_);
    }

private:
    alignas(16) uint32_t counts_[256][4] = {};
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
    // One pass per format over row pointers. The order of the rows does not change the counts:
    // they are walked upwards in memory (a bottom-up picture from its last row), which the
    // processor's prefetching follows far better than rows stepping down.
    const img::PixelRowCursor first = img::FirstPixelRow(region);
    const uint8_t* rowPixels = first.pixels;
    std::ptrdiff_t step = first.pixelStep;
    if (step < 0) {
        rowPixels += std::ptrdiff_t(region.h - 1) * step;
        step = -step;
    }
    const int rowsPerFlush = int(std::max<int64_t>(1, kFlushPixels / region.w));
    auto run = [&](auto& counter, auto&& countRow, auto&& flush) {
        for (int y = 0; y < region.h;) {
            const int rows = std::min(rowsPerFlush, region.h - y);
            for (int i = 0; i < rows; ++i, rowPixels += step) countRow(counter, rowPixels);
            flush(counter);
            y += rows;
        }
    };
    const int w = region.w;
    if (region.bytes == 1) {
        auto counter = std::make_unique<GreyCounter>();
        run(
            *counter, [w](GreyCounter& c, const uint8_t* p) { c.Row(p, w); },
            [this](GreyCounter& c) { c.Flush(values_[0]); });
        return;
    }
    auto counter = std::make_unique<ColorCounter>();
    auto flush = [this](ColorCounter& c) { c.Flush(*this); };
    if (region.bytes == 3)
        run(
            *counter, [w](ColorCounter& c, const uint8_t* p) { c.Row<3>(p, w); }, flush);
    else
        run(
            *counter, [w](ColorCounter& c, const uint8_t* p) { c.Row<4>(p, w); }, flush);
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
