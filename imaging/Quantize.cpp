/*
 * Reduces pictures to palettes of at most 256 colours, by three separate routes. QuantizeRgbBuffer
 * counts colours in a histogram, cuts it into boxes, averages each box into a colour and then
 * dithers the pixels to indexes. BuildOptimizedPalette cuts a 5-5-5 histogram by variance and can
 * fill an inverse table, which MapDibThroughInverseTable then uses to turn a DIB into an 8-bit
 * one. The last route counts exact 5-6-5 colours: create the table, count each pixel, and take the
 * most popular colours last, because that step reorders the table.
 */
#include "imaging/Quantize.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <new>

namespace img {

// ---------------------------------------------------------------------------------------------
// Median cut over a 32 x 64 x 32 histogram.

namespace {

constexpr int kH0 = 32, kH1 = 64, kH2 = 32;  // cells on the c0 (blue), c1 (green), c2 (red) axes

// c2 varies fastest: one step in c1 is 32 cells and one step in c0 is 2048, for 65536 cells in
// all.
inline size_t Cell(int c0, int c1, int c2) { return (size_t(c0) * kH1 + size_t(c1)) * kH2 + size_t(c2); }

// The bounds are inclusive. Volume is the squared weighted diagonal, 0 for a box of one cell;
// population counts occupied cells, not pixels.
struct MedianBox {
    int c0min, c0max, c1min, c1max, c2min, c2max;
    int64_t volume;
    int64_t population;
};

void ShrinkBox(const std::vector<uint16_t>& hist, MedianBox& b) {
    // Tells whether a plane of the box holds no colour: the chosen axis is pinned to v while the
    // other two run over the box's current bounds. Each pair of bounds already tightened makes the
    // later scans smaller. The loops stop when minimum and maximum meet, so an empty box ends as
    // one cell and never turns inside out.
    auto emptyPlane = [&](int axis, int v) {
        for (int c0 = (axis == 0 ? v : b.c0min); c0 <= (axis == 0 ? v : b.c0max); ++c0)
            for (int c1 = (axis == 1 ? v : b.c1min); c1 <= (axis == 1 ? v : b.c1max); ++c1)
                for (int c2 = (axis == 2 ? v : b.c2min); c2 <= (axis == 2 ? v : b.c2max); ++c2)
                    if (hist[Cell(c0, c1, c2)]) return false;
        return true;
    };
    while (b.c0min < b.c0max && emptyPlane(0, b.c0min)) ++b.c0min;
    while (b.c0max > b.c0min && emptyPlane(0, b.c0max)) --b.c0max;
    while (b.c1min < b.c1max && emptyPlane(1, b.c1min)) ++b.c1min;
    while (b.c1max > b.c1min && emptyPlane(1, b.c1max)) --b.c1max;
    while (b.c2min < b.c2max && emptyPlane(2, b.c2min)) ++b.c2min;
    while (b.c2max > b.c2min && emptyPlane(2, b.c2max)) --b.c2max;
    // Cells are 8, 4 and 8 levels wide, and the axes are weighted 1, 3 and 2 as in the
    // nearest-colour search, giving 8, 12 and 16. Spans of 2, 3 and 1 cells have lengths 16, 36
    // and 16 and a volume of 256 + 1296 + 256 = 1808.
    int64_t d0 = int64_t(b.c0max - b.c0min) * 8, d1 = int64_t(b.c1max - b.c1min) * 12,
            d2 = int64_t(b.c2max - b.c2min) * 16;
    b.volume = d0 * d0 + d1 * d1 + d2 * d2;
    int64_t pop = 0;
    for (int c0 = b.c0min; c0 <= b.c0max; ++c0)
        for (int c1 = b.c1min; c1 <= b.c1max; ++c1)
            for (int c2 = b.c2min; c2 <= b.c2max; ++c2)
                if (hist[Cell(c0, c1, c2)]) ++pop;
    b.population = pop;
}

void BoxColor(const std::vector<uint16_t>& hist, const MedianBox& b, uint8_t& m0, uint8_t& m1, uint8_t& m2) {
    int64_t total = 0, t0 = 0, t1 = 0, t2 = 0;
    for (int c0 = b.c0min; c0 <= b.c0max; ++c0)
        for (int c1 = b.c1min; c1 <= b.c1max; ++c1)
            for (int c2 = b.c2min; c2 <= b.c2max; ++c2) {
                int64_t n = hist[Cell(c0, c1, c2)];
                if (!n) continue;
                total += n;
                // Each cell stands for its centre, weighted by its pixels: blue cell 3 counts as
                // 28.
                t0 += ((c0 << 3) + 4) * n;
                t1 += ((c1 << 2) + 2) * n;
                t2 += ((c2 << 3) + 4) * n;
            }
    if (total == 0) {  // an empty picture: no colour to average
        m0 = m1 = m2 = 0;
        return;
    }
    // Adding half the total rounds to nearest. One pixel at 28 and two at 36 give (100 + 1) / 3 =
    // 33.
    m0 = uint8_t((t0 + total / 2) / total);
    m1 = uint8_t((t1 + total / 2) / total);
    m2 = uint8_t((t2 + total / 2) / total);
}

int MedianCut(const std::vector<uint16_t>& hist, int desired, uint8_t* map0, uint8_t* map1, uint8_t* map2) {
    std::vector<MedianBox> boxes;
    boxes.reserve(size_t(desired));
    boxes.push_back({0, kH0 - 1, 0, kH1 - 1, 0, kH2 - 1, 0, 0});
    // The first box must be shrunk before the loop, which reads its volume to decide whether it
    // can be split at all.
    ShrinkBox(hist, boxes[0]);
    while (int(boxes.size()) < desired) {
        MedianBox* pick = nullptr;
        // The first half of the splits goes to crowded boxes, the rest to large ones so that rare
        // but distant colours get entries too. With 256 wanted, population decides while there are
        // 128 boxes or fewer.
        if (int(boxes.size()) * 2 <= desired) {
            for (auto& b : boxes)
                if (b.volume > 0 && (!pick || b.population > pick->population)) pick = &b;
        } else {
            for (auto& b : boxes)
                if (b.volume > 0 && (!pick || b.volume > pick->volume)) pick = &b;
        }
        // Every box is down to one cell: the picture has fewer distinct cells than colours wanted,
        // and the result is a shorter palette.
        if (!pick) break;
        MedianBox& b1 = *pick;
        MedianBox b2 = b1;
        int l0 = (b1.c0max - b1.c0min) * 8, l1 = (b1.c1max - b1.c1min) * 12, l2 = (b1.c2max - b1.c2min) * 16;
        // Green is the starting choice and the others must be strictly longer, so green wins a
        // tie.
        int axis = 1, longest = l1;
        if (l0 > longest) {
            longest = l0;
            axis = 0;
        }
        if (l2 > longest) axis = 2;
        if (axis == 0) {
            // The cut is at the middle of the range, not at the median of the pixels: 10 to 15
            // becomes 10 to 12 and 13 to 15. Shrinking left colours on both end planes, so neither
            // half is empty.
            int lb = (b1.c0max + b1.c0min) / 2;
            b1.c0max = lb;
            b2.c0min = lb + 1;
        } else if (axis == 1) {
            int lb = (b1.c1max + b1.c1min) / 2;
            b1.c1max = lb;
            b2.c1min = lb + 1;
        } else {
            int lb = (b1.c2max + b1.c2min) / 2;
            b1.c2max = lb;
            b2.c2min = lb + 1;
        }
        // Both halves are tightened and measured again, since their volume and population still
        // describe the box before the cut.
        ShrinkBox(hist, b1);
        ShrinkBox(hist, b2);
        boxes.push_back(b2);  // may move the vector: b1 is not used after this
    }
    // The three maps need room for `desired` entries; only as many as there are boxes are written.
    for (size_t i = 0; i < boxes.size(); ++i) BoxColor(hist, boxes[i], map0[i], map1[i], map2[i]);
    return int(boxes.size());
}

// Fills the inverse map for the 4 x 8 x 4 block of cells around (c0, c1, c2) with nearest colour
// + 1 by the weighted distance (first colour wins ties).
void FillInverseBlock(std::vector<uint16_t>& map, int c0, int c1, int c2, int colors, const uint8_t* m0,
                      const uint8_t* m1, const uint8_t* m2) {
    // Rounds down to the block's first cell: blue 13 becomes 12 and green 21 becomes 16. One miss
    // fills 128 cells, since neighbouring colours are likely to be asked for next.
    int b0 = c0 & ~3, b1 = c1 & ~7, b2 = c2 & ~3;
    for (int i0 = b0; i0 < b0 + 4; ++i0)
        for (int i1 = b1; i1 < b1 + 8; ++i1)
            for (int i2 = b2; i2 < b2 + 4; ++i2) {
                int x0 = (i0 << 3) + 4, x1 = (i1 << 2) + 2, x2 = (i2 << 3) + 4;
                int best = 0;
                int64_t bestDist = INT64_MAX;
                for (int k = 0; k < colors; ++k) {
                    // Distance is measured from the cell's centre, so all colours of a cell share
                    // one answer.
                    int64_t d0 = (x0 - m0[k]) * 1, d1 = (x1 - m1[k]) * 3, d2 = (x2 - m2[k]) * 2;
                    int64_t d = d0 * d0 + d1 * d1 + d2 * d2;
                    if (d < bestDist) {
                        bestDist = d;
                        best = k;
                    }
                }
                // The added 1 keeps 0 free to mean unfilled; with 256 colours the largest value is
                // 256, which is why the cells are 16-bit.
                map[Cell(i0, i1, i2)] = uint16_t(best + 1);
            }
}

int ErrorLimit(int e) {
    int a = e < 0 ? -e : e;
    // Errors up to 15 pass whole, those from 16 to 47 grow at half the rate, and larger ones stop
    // at 32: 30 becomes 23 and 100 becomes 32. This keeps a large error from smearing over the
    // neighbouring pixels.
    int v = a < 16 ? a : a < 48 ? 16 + (a - 16) / 2 : 32;
    return e < 0 ? -v : v;
}

}  // namespace

int QuantizeRgbBuffer(const uint8_t* pixels, int width, int height, uint8_t* outIndices, uint8_t* map0, uint8_t* map1,
                      uint8_t* map2, int colorCount, int* colorsFound) {
    // A return of 1 means bad arguments or no memory, 0 success. The pixels are three bytes each,
    // with no padding between rows.
    if (width < 0 || height < 0 || colorCount < 1 || colorCount > 256) return 1;
    std::vector<uint16_t> hist;
    std::vector<int32_t> errors;
    try {
        hist.assign(size_t(kH0) * kH1 * kH2, 0);
        // One spare entry at each end of the row: column x uses entry x + 1, so both directions
        // can look ahead and write behind without leaving the buffer.
        errors.assign((size_t(width) + 2) * 3, 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = pixels + 3 * i;
        uint16_t& c = hist[Cell(p[0] >> 3, p[1] >> 2, p[2] >> 3)];
        // The count stops at 65535; wrapping to 0 would make a very common colour vanish.
        if (c < 65535) ++c;
    }
    int colors = MedianCut(hist, colorCount, map0, map1, map2);
    if (colorsFound) *colorsFound = colors;
    // Without an index buffer the caller wants the palette only.
    if (!outIndices) return 0;

    std::fill(hist.begin(), hist.end(), 0);  // now the inverse map: 0 unfilled, else index + 1
    const uint8_t* maps[3] = {map0, map1, map2};
    for (int y = 0; y < height; ++y) {
        // Rows alternate in direction, so the error does not always drift to the same side.
        bool odd = (y % 2) == 1;
        int dir = odd ? -1 : 1;
        int col = odd ? width - 1 : 0;
        // The pointer starts one entry before the row's first pixel in the direction of travel.
        int32_t* errorPtr = errors.data() + (odd ? (size_t(width) + 1) * 3 : 0);
        // cur is the error passed to the next pixel; belowErr and bPrevErr gather what goes to the
        // next row until their entry can be written.
        int32_t cur[3] = {0, 0, 0}, belowErr[3] = {0, 0, 0}, bPrevErr[3] = {0, 0, 0};
        for (int k = 0; k < width; ++k, col += dir, errorPtr += dir * 3) {
            const uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(col)) * 3;
            int v[3];
            for (int c = 0; c < 3; ++c) {
                // Errors are kept in sixteenths, and 8 is added to round. With 70 from the
                // previous pixel and 0 from the row above, (70 + 8) >> 4 gives 4.
                int32_t e = (cur[c] + errorPtr[dir * 3 + c] + 8) >> 4;
                e = ErrorLimit(std::clamp(e, -255, 255));
                // Clamped so that the shifts below yield a valid cell.
                v[c] = std::clamp(e + p[c], 0, 255);
            }
            // A reference, so that after FillInverseBlock writes into the same vector the new
            // value is seen here. The vector must not be resized in between.
            uint16_t& cell = hist[Cell(v[0] >> 3, v[1] >> 2, v[2] >> 3)];
            if (cell == 0) FillInverseBlock(hist, v[0] >> 3, v[1] >> 2, v[2] >> 3, colors, map0, map1, map2);
            int index = cell - 1;
            outIndices[size_t(y) * size_t(width) + size_t(col)] = uint8_t(index);
            for (int c = 0; c < 3; ++c) {
                // The difference between the wanted value and the palette colour is split 3, 5, 1
                // and 7 sixteenths. For e = 16 the shares are 48 below the previous pixel, 80
                // below this one, 16 below the next and 112 to the next pixel: 256 in all, which
                // is 16 x 16, so nothing is lost.
                int32_t e = v[c] - maps[c][index];
                int32_t next = e;
                int32_t delta = e * 2;
                e += delta;  // 3e
                // Written one entry behind the one just read, so a single row of errors serves
                // both the current row and the next.
                errorPtr[c] = bPrevErr[c] + e;
                e += delta;  // 5e
                bPrevErr[c] = belowErr[c] + e;
                belowErr[c] = next;
                e += delta;  // 7e
                cur[c] = e;
            }
        }
        // The share below the row's last pixel is still pending when the loop ends and is stored
        // here.
        for (int c = 0; c < 3; ++c) errorPtr[c] = bPrevErr[c];
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Optimised palette over a 5-5-5 histogram.

const std::array<PaletteEntry, 20> kSystemColors = {{
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
}};

namespace {

// The 5-5-5 index of each colour-table entry (0 past the colour count).
std::array<uint16_t, 256> TableIndexes(const uint8_t* dib) {
    // Starts as zeros, so a pixel value without a table entry counts as black.
    std::array<uint16_t, 256> t{};
    int bits = GetDibBitCount(dib);
    int count = std::min<int>(CountDibColors(dib), 256);
    // A zero count in an indexed DIB stands for the full table, 16 entries at 4 bits.
    if (bits <= 8 && count == 0) count = 1 << bits;
    bool core = GetDibHeaderSize(dib) == kCoreHeaderSize;
    const uint8_t* table = dib + GetDibHeaderSize(dib);
    for (int i = 0; i < count; ++i) {
        // Core headers are followed by 3-byte entries, the others by 4-byte ones; both store blue
        // first.
        const uint8_t* q = table + i * (core ? 3 : 4);
        t[size_t(i)] = uint16_t(Index555(q[2], q[1], q[0]));
    }
    return t;
}

}  // namespace

void AccumulateColorHistogram(const uint8_t* dib, const uint8_t* bits, int, int, int, int, uint32_t* hist) {
    int bits_ = GetDibBitCount(dib);
    int w = GetDibWidth(dib), h = GetDibHeight(dib);
    // The sign only tells the row order, which does not matter for counting.
    if (h < 0) h = -h;
    // Null means that the pixels follow the header in the same block.
    if (!bits) bits = LocateDibPixels(dib);
    int64_t stride = DibStride(w, bits_);
    auto add = [hist](unsigned idx) {
        // Counts stop at the maximum. The histogram is added to and not cleared, so the caller has
        // to zero it first.
        if (hist[idx] != UINT32_MAX) ++hist[idx];
    };
    std::array<uint16_t, 256> table{};
    if (bits_ <= 8) table = TableIndexes(dib);
    // The bytes that hold pixels, without the padding: 5 pixels at 4 bits take 3 bytes.
    size_t rowBytes = size_t((int64_t(w) * bits_ + 7) / 8);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bits + y * stride;
        switch (bits_) {
        case 24:
            for (int x = 0; x < w; ++x) add(unsigned(Index555(row[3 * x + 2], row[3 * x + 1], row[3 * x])));
            break;
        case 32:
            for (int x = 0; x < w; ++x) add(unsigned(Index555(row[4 * x + 2], row[4 * x + 1], row[4 * x])));
            break;
        case 16:
            // A 16-bit pixel is already a 5-5-5 index once its top bit is dropped.
            for (int x = 0; x < w; ++x) add(LoadU16LE(row + 2 * x) & 0x7FFF);
            break;
        case 8:
            for (int x = 0; x < w; ++x) add(table[row[x]]);
            break;
        case 4:  // every nibble of the row's bytes counts, also past the width
            for (size_t i = 0; i < rowBytes; ++i) {
                add(table[row[i] >> 4]);
                add(table[row[i] & 0x0F]);
            }
            break;
        case 1:
            for (size_t i = 0; i < rowBytes; ++i)
                for (int b = 7; b >= 0; --b) add(table[(row[i] >> b) & 1]);
            break;
        default: return;
        }
    }
}

namespace {

// A box of histogram bins with inclusive bounds; variance decides which box is cut next and count
// the order of the finished palette.
struct OptBox {
    int lo[3], hi[3];  // red, green, blue bins
    uint32_t variance;
    uint32_t count;
};

constexpr int kShift[3] = {10, 5, 0};  // red, green, blue within a 5-5-5 index

// Marginal counts of a box along one axis.
void Marginal(const std::vector<uint32_t>& hist, const OptBox& b, int axis, uint64_t out[32]) {
    // `out` is indexed by the absolute bin, not from the box's lower bound, so bins outside the
    // box stay 0.
    std::fill(out, out + 32, 0);
    for (int r = b.lo[0]; r <= b.hi[0]; ++r)
        for (int g = b.lo[1]; g <= b.hi[1]; ++g)
            for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
                uint32_t n = hist[size_t((r << 10) | (g << 5) | bl)];
                if (!n) continue;
                int k = axis == 0 ? r : axis == 1 ? g : bl;
                out[k] += n;
            }
}

void MeasureBox(const std::vector<uint32_t>& hist, OptBox& b) {
    uint32_t variance = 0, count = 0;
    for (int axis = 0; axis < 3; ++axis) {
        uint64_t m[32];
        Marginal(hist, b, axis, m);
        // Count, sum and sum of squares along this axis.
        uint32_t n = 0, s = 0, s2 = 0;
        for (int k = b.lo[axis]; k <= b.hi[axis]; ++k) {
            n += uint32_t(m[k]);
            s += uint32_t(k * m[k]);
            s2 += uint32_t(uint64_t(k) * k * m[k]);
        }
        count = n;
        // An empty box would otherwise divide by zero.
        uint32_t nn = n ? n : 1;
        // Adds s2 - s x s / n, with s divided into quotient and remainder so that the full square
        // is never formed. One pixel each in bins 2 and 4 gives n = 2, s = 6, s2 = 20 and 20 - 3 x
        // 6 - 0 = 2.
        variance += s2 - (s / nn) * s - ((s % nn) * s) / nn;
    }
    b.count = count;
    b.variance = variance;
}

void InsertByVariance(std::list<OptBox>& active, const OptBox& b) {
    // Keeps the list in falling order, so the next box to cut is always at the front.
    auto it = active.begin();
    while (it != active.end() && it->variance > b.variance) ++it;
    active.insert(it, b);
}

}  // namespace

PaletteHandle BuildOptimizedPalette(const uint8_t* dib, uint8_t* inverseTable, LogPalette* out, int colorCount,
                                    int reserveKind) {
    if (!dib || !out || colorCount < 1 || colorCount > 256) return std::nullopt;
    std::vector<uint32_t> hist;
    try {
        hist.assign(kHistogram555Size, 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    AccumulateColorHistogram(dib, nullptr, 0, 0, -1, -1, hist.data());
    uint32_t mx = *std::max_element(hist.begin(), hist.end());
    // Halves the counts until the largest fits 16 bits: 200000 takes two rounds to reach 50000.
    // Very rare colours may drop to 0 on the way.
    while (mx > 65535) {
        for (auto& c : hist) c >>= 1;
        mx >>= 1;
    }
    std::vector<PaletteEntry> fixed;
    // Entries are reserved only in a full palette of 256; with fewer colours reserveKind has no
    // effect.
    if (colorCount == 256) {
        if (reserveKind == kReserveBlackWhite)
            fixed = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        else if (reserveKind == kReserveSystem20)
            fixed.assign(kSystemColors.begin(), kSystemColors.end());
        else if (reserveKind == kReserveCube)
            for (int i = 0; i < 216; ++i) fixed.push_back(ColorCubeEntry(i));
    }
    // With the 20 system colours 236 entries remain for the picture, with the 216-colour cube 40.
    int allowed = colorCount == 256 ? 256 - int(fixed.size()) : colorCount;
    std::list<OptBox> active;
    // The first box spans everything. Its variance is a marker rather than a measurement, there to
    // let the loop start.
    active.push_back(OptBox{{0, 0, 0}, {31, 31, 31}, 9999999, 0});
    int freeBoxes = allowed - 1;
    // Each cut adds one box. The list is sorted, so a front with no variance means that no box is
    // worth cutting.
    while (freeBoxes > 0 && active.front().variance != 0) {
        OptBox b = active.front();
        // Choose the cut: the largest (n / (N - n)) x (S/N - s/n)^2 over the three axes.
        double bestScore = 0;
        int bestAxis = -1, bestCut = 0;
        for (int axis = 0; axis < 3; ++axis) {
            // Each axis is scored from its own marginal counts, and the best cut over all three is
            // kept.
            uint64_t m[32];
            Marginal(hist, b, axis, m);
            double N = 0, S = 0;
            for (int k = b.lo[axis]; k <= b.hi[axis]; ++k) {
                N += double(m[k]);
                S += double(k) * double(m[k]);
            }
            double n = 0, s = 0;
            for (int k = b.lo[axis]; k <= b.hi[axis]; ++k) {
                n += double(m[k]);
                s += double(k) * double(m[k]);
                // Leading empty bins are passed over, which also keeps s / n defined.
                if (n == 0) continue;
                // Stops once every pixel is on the lower side, so both parts of a cut hold pixels
                // and N - n is never zero. For one pixel each in bins 2 and 4 only the cut after
                // bin 2 is scored: d = 3 - 2 = 1, score 1.
                if (n >= N) break;
                double d = S / N - s / n;
                double score = (n / (N - n)) * d * d;
                if (score > bestScore) {
                    bestScore = score;
                    bestAxis = axis;
                    bestCut = k;
                }
            }
        }
        // No axis can separate the front box. It is removed from the list only after this test, so
        // its colour is not lost.
        if (bestAxis < 0) break;
        active.pop_front();
        OptBox nb = b;
        // The cut bin stays in the lower part. The two parts share no bin and leave none out.
        b.hi[bestAxis] = bestCut;
        nb.lo[bestAxis] = bestCut + 1;
        MeasureBox(hist, b);
        MeasureBox(hist, nb);
        InsertByVariance(active, b);
        InsertByVariance(active, nb);
        --freeBoxes;
    }
    // When no cut was made, the box still carries its starting marker and a count of 0.
    if (active.size() == 1 && active.front().variance == 9999999) MeasureBox(hist, active.front());
    // Most populous boxes first.
    std::list<OptBox> sorted;
    for (const OptBox& b : active) {
        if (sorted.empty() || b.count > sorted.front().count) {
            sorted.push_front(b);
            continue;
        }
        // A box that does not beat the front is placed from the second position on, ahead of those
        // with an equal count.
        auto it = std::next(sorted.begin());
        while (it != sorted.end() && it->count > b.count) ++it;
        sorted.insert(it, b);
    }
    int index = 0;
    // Reserved colours take the lowest indexes, so with the system colours the picture's own start
    // at 20.
    if (colorCount >= 237)
        for (const auto& e : fixed) out->palPalEntry[size_t(index++)] = e;
    for (const OptBox& b : sorted) {
        if (index >= 256) break;
        uint8_t ch[3];
        for (int axis = 0; axis < 3; ++axis) {
            uint64_t m[32];
            Marginal(hist, b, axis, m);
            uint64_t N = 0, S = 0;
            for (int k = b.lo[axis]; k <= b.hi[axis]; ++k) {
                N += m[k];
                S += uint64_t(k) * m[k];
            }
            // An empty box gives N = 1 and S = 0, hence black, instead of a division by zero.
            if (N == 0) N = 1;
            // The average bin plus a half is scaled from 32 steps to 255. Two pixels in bin 16
            // give (32 + 1) x 255 / 2 = 4207, and 4207 >> 5 = 131.
            ch[axis] = uint8_t((((S + N / 2) * 255) / N) >> 5);
        }
        out->palPalEntry[size_t(index)] = {ch[0], ch[1], ch[2], 0};
        // Boxes here are cut but never shrunk, so together they cover every 5-5-5 index and the
        // table is filled completely, also for colours the picture does not contain. Reserved
        // entries are never its target.
        if (inverseTable)
            for (int r = b.lo[0]; r <= b.hi[0]; ++r)
                for (int g = b.lo[1]; g <= b.hi[1]; ++g)
                    for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl)
                        inverseTable[(r << kShift[0]) | (g << kShift[1]) | bl] = uint8_t(index);
        ++index;
    }
    out->palVersion = kPaletteVersion;
    // May be less than colorCount when the cutting stopped early.
    out->palNumEntries = uint16_t(index);
    return Palette::FromLog(*out);
}

PackedDib MapDibThroughInverseTable(const uint8_t* dib, const uint8_t* bits, const Palette& palette,
                                    const uint8_t* inverse) {
    // The inverse table must belong to this palette, since its values are stored as the pixels'
    // new indexes without a check.
    int w = GetDibWidth(dib), h = GetDibHeight(dib);
    if (h < 0) h = -h;
    int sbits = GetDibBitCount(dib);
    if (w <= 0 || h <= 0) return {};
    int colors = std::min(palette.GetEntryCount(), 256);
    if (colors == 0) return {};
    BitmapInfoHeader hdr;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = 8;
    hdr.biSizeImage = uint32_t(DibStride(w, 8) * h);
    hdr.biClrUsed = uint32_t(colors);
    PackedDib sized = PackedDib::Alloc(kInfoHeaderSize + size_t(colors) * 4 + size_t(hdr.biSizeImage));
    if (sized.IsNull()) return sized;
    uint8_t* o = sized.Data();
    StoreInfoHeader(o, hdr);
    // The colour table is written blue first, the reverse of the palette entry's order.
    for (int i = 0; i < colors; ++i) {
        o[kInfoHeaderSize + 4 * i] = palette[size_t(i)].peBlue;
        o[kInfoHeaderSize + 4 * i + 1] = palette[size_t(i)].peGreen;
        o[kInfoHeaderSize + 4 * i + 2] = palette[size_t(i)].peRed;
    }
    std::array<uint8_t, 256> map{};
    // For an indexed source each table colour is looked up once, and the pixels then go through
    // this small map.
    if (sbits <= 8) {
        auto t = TableIndexes(dib);
        int count = std::min<int>(CountDibColors(dib), 256);
        for (int i = 0; i < count; ++i) map[size_t(i)] = inverse[t[size_t(i)]];
    }
    if (!bits) bits = LocateDibPixels(dib);
    // The two strides differ: 5 pixels take 16 bytes at 24 bits and 8 bytes at 8 bits, each padded
    // to a multiple of four.
    int64_t sstride = DibStride(w, sbits), dstride = DibStride(w, 8);
    uint8_t* dst = FindDibPixels(o);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = bits + y * sstride;
        uint8_t* d = dst + y * dstride;
        for (int x = 0; x < w; ++x) {
            switch (sbits) {
            case 24: d[x] = inverse[Index555(s[3 * x + 2], s[3 * x + 1], s[3 * x])]; break;
            case 32: d[x] = inverse[Index555(s[4 * x + 2], s[4 * x + 1], s[4 * x])]; break;
            case 16: d[x] = inverse[LoadU16LE(s + 2 * x) & 0x7FFF]; break;
            case 8: d[x] = map[s[x]]; break;
            // The high nibble is the left pixel of the pair.
            case 4: d[x] = map[(x % 2 == 0) ? (s[x / 2] >> 4) : (s[x / 2] & 0x0F)]; break;
            // Bit 7 is the leftmost pixel of a byte.
            case 1: d[x] = map[(s[x / 8] >> (7 - x % 8)) & 1]; break;
            default: return {};
            }
        }
    }
    return sized;
}

std::vector<ColorCountEntry> CreateColorCountTable() {
    std::vector<ColorCountEntry> t(65536);
    // Each entry carries its own 5-6-5 colour, so it can still be identified after sorting.
    for (size_t i = 0; i < t.size(); ++i) t[i] = {0, uint16_t(i)};
    return t;
}

void CountColor(std::vector<ColorCountEntry>& table, const uint8_t bgr[3]) {
    // The colour doubles as the table index, so all counting must be done before TakePopularColors
    // sorts the table. Blue 255, green 128, red 8 gives 2048 + 1024 + 31 = 3103.
    uint16_t c = uint16_t(((bgr[2] >> 3) << 11) | ((bgr[1] >> 2) << 5) | (bgr[0] >> 3));
    if (table[c].count < 65535) ++table[c].count;
}

int TakePopularColors(std::vector<ColorCountEntry>& table, uint8_t* outQuads, int count) {
    // The stable sort keeps equal counts in order of their colour value, so the result is the same
    // on every run.
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
    // outQuads needs four bytes for each colour taken. A count above the number of colours in use
    // also returns some that were never counted.
    count = std::clamp(count, 0, int(table.size()));
    for (int i = 0; i < count; ++i) {
        uint16_t c = table[size_t(i)].color;
        // The dropped low bits come back as zeros, so full white is returned as 248, 252, 248.
        outQuads[4 * i] = uint8_t((c & 0x1F) * 8);
        outQuads[4 * i + 1] = uint8_t(((c >> 5) & 0x3F) * 4);
        outQuads[4 * i + 2] = uint8_t(((c >> 11) & 0x1F) * 8);
        outQuads[4 * i + 3] = 0;
    }
    return count;
}

}  // namespace img
