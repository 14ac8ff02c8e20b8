/*
 * Recolours pixels by colour distance, mask value or position. The whole-picture operations hand a
 * per-row function to FillRows, while both flood fills go through RunFloodFill, which chooses a
 * test and a painter and passes them to ScanlineFill. These work on a copy, and a false return
 * from the inner function means the copy is not taken over. BoundaryFill and the square dabs write
 * straight into the caller's picture, so what they have painted stays. Picture rows are addressed
 * bottom-up in the flood fill but mask rows top-down, a difference to keep in mind when changing
 * any index.
 */
#include "imaging/ColorFill.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/ProgressSink.h"
#include "imaging/EffectFrame.h"

namespace img {

namespace {

// The pixel (blue, green, red bytes) matches the colour within the tolerance.
inline bool ColourWithin(const uint8_t* p, uint32_t colour, int tolerance) {
    if (tolerance == 0) return p[0] == BlueOf(colour) && p[1] == GreenOf(colour) && p[2] == RedOf(colour);
    const int dr = int(p[2]) - RedOf(colour), dg = int(p[1]) - GreenOf(colour), db = int(p[0]) - BlueOf(colour);
    // The limit is inclusive: differences of 6, 8 and 0 sum to 100 and match at tolerance 10 but
    // not at 9. The products are 64-bit because the tolerance has no upper limit, and 50000
    // squared no longer fits in 32 bits.
    return int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db <= int64_t(tolerance) * tolerance;
}

inline bool ColoursMatch(uint32_t a, uint32_t b, int tolerance) {
    const uint8_t p[3] = {BlueOf(a), GreenOf(a), RedOf(a)};
    return ColourWithin(p, b, tolerance);
}

// The old pixel has no share in the result, so a low weight gives a darker fill colour, not a more
// transparent one: a component of 200 at weight 128 is stored as 100. Weights must lie in 0..255.
inline void WriteFillColour(uint8_t* p, uint32_t colour, int weight) {
    p[0] = uint8_t(BlueOf(colour) * weight / 255);
    p[1] = uint8_t(GreenOf(colour) * weight / 255);
    p[2] = uint8_t(RedOf(colour) * weight / 255);
}

// One visited bit per pixel.
class FillVisitedMap {
public:
    // The bit count is rounded up to whole 64-bit words, so 10 x 10 pixels take 2 words. A 0 x 0
    // map holds no words and must not be tested or set.
    FillVisitedMap(int w, int h) : w_(size_t(w)), bits_((size_t(w) * size_t(h) + 63) / 64, 0) {}
    bool Test(int x, int y) const {
        // Pixel 70 in row order is bit 6 of word 1. There is no range check, so callers test the
        // coordinates first.
        const size_t i = size_t(y) * w_ + size_t(x);
        return (bits_[i >> 6] >> (i & 63)) & 1;
    }
    void Set(int x, int y) {
        const size_t i = size_t(y) * w_ + size_t(x);
        bits_[i >> 6] |= uint64_t(1) << (i & 63);
    }

private:
    size_t w_;
    std::vector<uint64_t> bits_;
};

// A span left..right (inclusive) on row y, whose neighbour row y + dy is still to be examined; dy
// is 1 or -1.
struct FillSegment {
    int32_t left, y, right, dy;
};

// The scanline seed fill over the 4-connected area of `fillable` pixels around the seed;
// fillPixel(x, y) paints one. Every segment is kept (the stack grows); false when cancelled.
template <class Fillable, class FillPixel>
bool ScanlineFill(int w, int h, int seedX, int seedY, Fillable fillable, FillPixel fillPixel,
                  orv::ProgressSink* progress) {
    // The fill ends only if fillPixel makes fillable answer false for the pixel just painted;
    // otherwise spans would be pushed again without end.
    std::vector<FillSegment> stack;
    auto push = [&](int l, int y, int r, int dy) {
        if (y + dy >= 0 && y + dy < h) stack.push_back({l, y, r, dy});
    };
    push(seedX, seedY, seedX, 1);
    // This entry poses as a span one row below that looks up, so the row it examines is the seed's
    // own. Being pushed last it is popped first, before the row under the seed.
    push(seedX, seedY + 1, seedX, -1);
    size_t popped = 0;
    while (!stack.empty()) {
        const FillSegment s = stack.back();
        stack.pop_back();
        // Cancelling is polled once per 4096 popped segments to keep its cost out of the inner
        // loop.
        if ((++popped & 4095) == 0 && progress && progress->IsCancelled()) return false;
        const int y = s.y + s.dy;
        if (y < 0 || y >= h) continue;  // only this segment is skipped
        int x = s.left, l = 0;
        for (; x >= 0 && fillable(x, y); --x) fillPixel(x, y);
        const bool leftGrew = x < s.left;
        if (leftGrew) {
            l = x + 1;
            // The run reaches further left than the span it came from, so the row behind may
            // continue there and is searched again. With a parent span of 5..8 and a run starting
            // at 2, columns 2..4 are pushed in the opposite direction.
            if (l < s.left) push(l, y, s.left - 1, -s.dy);
            x = s.left + 1;
        }
        do {
            // When the first pixel under the span was not fillable there is no run yet, so the
            // first pass skips straight to the search below.
            if (leftGrew || x != s.left) {
                for (; x < w && fillable(x, y); ++x) fillPixel(x, y);
                push(l, y, x - 1, s.dy);
                // The same overhang on the right: with a parent span ending at 8 and a run ending
                // at 12, x is 13 and columns 9..12 are pushed back.
                if (x > s.right + 1) push(s.right + 1, y, x - 1, -s.dy);
            }
            // x stands on a pixel that ended the run, so the search starts one further on. It
            // stays within the parent span, since pixels beyond it are reached only through a run.
            for (++x; x <= s.right && !fillable(x, y); ++x) {
            }
            l = x;
        } while (x <= s.right);
    }
    return true;
}

// Calls work for each row from y = 0 upwards with the row's first pixel and its mask row, or null
// without a mask. The callers rely on this order to release the mask at the last row.
template <class Work>
bool FillRows(CDibImage& image, orv::ProgressSink* progress, Work work) {
    return fx::RunOnCopy(image, [&](CDibImage& copy) {
        fx::Steps steps(progress, copy.height);
        for (int y = 0; y < copy.height; ++y) {
            work(copy, y, fx::Row(copy, y),
                 copy.HasMask() ? copy.mask.get() + size_t(y) * size_t(copy.width) : nullptr);
            if (!steps.Step()) return false;
        }
        return true;
    });
}

}  // namespace

bool ReplaceColor(CDibImage& image, int tolerance, uint32_t oldColour, uint32_t newColour,
                  orv::ProgressSink* progress) {
    // ColourWithin squares the tolerance, so -5 would act like 5 if it got through.
    if (tolerance < 0) return false;
    return FillRows(image, progress, [&](CDibImage& copy, int, uint8_t* p, uint8_t*) {
        for (int x = 0; x < copy.width; ++x, p += 3)
            if (ColourWithin(p, oldColour, tolerance)) WriteFillColour(p, newColour, 255);
    });
}

bool FlattenMaskOnColor(CDibImage& image, uint32_t background, orv::ProgressSink* progress) {
    const int bg[3] = {BlueOf(background), GreenOf(background), RedOf(background)};
    return FillRows(image, progress, [&](CDibImage& copy, int y, uint8_t* p, uint8_t* maskRow) {
        if (maskRow)
            for (int x = 0; x < copy.width; ++x, p += 3) {
                const int m = maskRow[x];
                if (m == 255) continue;
                // With background 200, pixel 100 and mask 51 this gives (200 x 204 + 100 x 51) /
                // 255 = 180.
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::min(255, (bg[c] * (255 - m) + p[c] * m) / 255));
            }
        // The mask may go only after the last row: FillRows looks for it again at each row, and
        // rows after an earlier release would be left unflattened.
        if (y == copy.height - 1) copy.FreeMask();
    });
}

bool BlendWithColor(CDibImage& image, uint32_t colour, int percent, bool keepMask, orv::ProgressSink* progress) {
    if (percent < 0 || percent > 100) return false;
    const int col[3] = {BlueOf(colour), GreenOf(colour), RedOf(colour)};
    return FillRows(image, progress, [&](CDibImage& copy, int y, uint8_t* p, uint8_t*) {
        for (int x = 0; x < copy.width; ++x, p += 3)
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(std::min(255, (col[c] * percent + p[c] * (100 - percent)) / 100));
        if (y == copy.height - 1 && !keepMask) copy.FreeMask();
    });
}

namespace {

// The fills of FloodFill and FloodFillMask: `byMask` picks the second's rules.
bool RunFloodFill(CDibImage& image, uint32_t fill, int tolerance, uint32_t reference, int seedX, int seedY, int mode,
                  bool byMask, orv::ProgressSink* progress) {
    if (tolerance < 0 || !fx::Accepts(image)) return false;
    if (seedX < 0 || seedY < 0 || seedX >= image.width || seedY >= image.height) return false;
    // Painted pixels that still matched the reference would stay fillable, and the plain fill
    // below keeps no visited map to stop it.
    if (!byMask && ColoursMatch(fill, reference, tolerance)) return false;
    const int seedMask = image.GetMaskValue(seedX, seedY);
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        if (progress) progress->SetRange(0, work.height);
        const int w = work.width, h = work.height;
        uint8_t* bits = work.GetBits();
        const size_t stride = size_t(work.stride);
        uint8_t* mask = work.HasMask() ? work.mask.get() : nullptr;
        // Row 0 is the last one in memory: in a picture 4 rows high, y = 0 addresses stored row 3.
        auto pixel = [&](int x, int y) { return bits + size_t(h - 1 - y) * stride + size_t(x) * 3; };
        if (!byMask && !mask && mode == kFloodByColour) {
            // The plain fill of a picture without a mask: the reference colour's area takes the
            // fill colour whole.
            const uint8_t b = BlueOf(fill), g = GreenOf(fill), r = RedOf(fill);
            auto paint = [&](int x, int y) {
                uint8_t* p = pixel(x, y);
                p[0] = b, p[1] = g, p[2] = r;
            };
            if (tolerance == 0) {
                const uint8_t rb = BlueOf(reference), rg = GreenOf(reference), rr = RedOf(reference);
                return ScanlineFill(
                    w, h, seedX, seedY,
                    [&](int x, int y) {
                        const uint8_t* p = pixel(x, y);
                        return p[0] == rb && p[1] == rg && p[2] == rr;
                    },
                    paint, progress);
            }
            return ScanlineFill(
                w, h, seedX, seedY, [&](int x, int y) { return ColourWithin(pixel(x, y), reference, tolerance); },
                paint, progress);
        }
        // Without a mask a filled pixel never qualifies again (it has the fill colour, which the
        // rules exclude); partial mask values change the colour written, so a map keeps count.
        const bool track = mask != nullptr;
        FillVisitedMap visited(track ? w : 0, track ? h : 0);
        auto maskAt = [&](int x, int y) -> int { return mask ? mask[size_t(y) * size_t(w) + size_t(x)] : 255; };
        auto fillable = [&](int x, int y) {
            if (track && visited.Test(x, y)) return false;
            const uint8_t* p = pixel(x, y);
            if (byMask) {
                const bool near = std::abs(maskAt(x, y) - seedMask) <= tolerance;
                if (mode == kFloodByColour) return near;
                return !near && !ColourWithin(p, reference, tolerance) && !ColourWithin(p, fill, tolerance);
            }
            if (mode == kFloodByColour) return ColourWithin(p, reference, tolerance) && maskAt(x, y) != 0;
            // Any mode other than kFloodByColour gets this rule. Existing areas of the fill colour
            // act as walls too.
            return !ColourWithin(p, reference, tolerance) && !ColourWithin(p, fill, tolerance);
        };
        auto fillPixel = [&](int x, int y) {
            // At mask 128 a fill component of 200 is written as 100, which may match neither
            // colour, so the colour test alone could take the pixel twice.
            if (track) visited.Set(x, y);
            // Read before the mask byte is inverted, because the colour weight depends on the old
            // value: m = 55 leaves mask 200 and turns a fill component of 255 into 200.
            const int m = maskAt(x, y);
            if (byMask) {
                if (mask) mask[size_t(y) * size_t(w) + size_t(x)] = uint8_t(255 - m);
                WriteFillColour(pixel(x, y), fill, 255 - m);
            } else {
                WriteFillColour(pixel(x, y), fill, m);
            }
        };
        return ScanlineFill(w, h, seedX, seedY, fillable, fillPixel, progress);
    });
}

}  // namespace

bool FloodFill(CDibImage& image, uint32_t fill, int tolerance, uint32_t reference, int seedX, int seedY, int mode,
               orv::ProgressSink* progress) {
    return RunFloodFill(image, fill, tolerance, reference, seedX, seedY, mode, false, progress);
}

bool FloodFillMask(CDibImage& image, uint32_t fill, int tolerance, uint32_t reference, int seedX, int seedY, int mode,
                   orv::ProgressSink* progress) {
    return RunFloodFill(image, fill, tolerance, reference, seedX, seedY, mode, true, progress);
}

bool BoundaryFill(CDibImage& image, int seedX, int seedY, uint32_t newColour, uint32_t boundary) {
    if (image.GetBits() == nullptr || image.width <= 0 || image.height <= 0) return false;
    if (seedX < 0 || seedY < 0 || seedX >= image.width || seedY >= image.height) return false;
    const Palette* palette = image.IsIndexed() ? image.GetPalette() : nullptr;
    if (image.IsIndexed() && !palette) return false;
    const uint32_t written = palette ? uint32_t(palette->GetNearestIndex(newColour)) : newColour;
    auto colourOf = [&](uint32_t value) -> uint32_t {
        if (!palette) return value;
        // An index beyond the palette counts as black, so it stops the fill when the new or
        // boundary colour is black.
        if (value >= uint32_t(palette->GetEntryCount())) return 0;
        const PaletteEntry& e = (*palette)[value];
        return MakeRgb(e.peRed, e.peGreen, e.peBlue);
    };
    // Filled pixels are recognised by the visited map: in a palette picture a filled pixel may
    // keep a colour other than the new one.
    FillVisitedMap visited(image.width, image.height);
    std::vector<LinePoint> stack{{seedX, seedY}};
    while (!stack.empty()) {
        const LinePoint p = stack.back();
        stack.pop_back();
        // Neighbours are pushed unchecked and possibly several times; positions outside the
        // picture and repeats are dropped here.
        if (p.x < 0 || p.y < 0 || p.x >= image.width || p.y >= image.height || visited.Test(p.x, p.y)) continue;
        visited.Set(p.x, p.y);
        uint32_t value = 0;
        if (!image.GetPixel(p.x, p.y, value)) continue;
        const uint32_t colour = colourOf(value) & 0xFFFFFF;
        // A seed that already has either colour ends the fill at once, and the call still answers
        // true.
        if (colour == (newColour & 0xFFFFFF) || colour == (boundary & 0xFFFFFF)) continue;
        image.SetPixel(p.x, p.y, written);
        // Pushed in reverse so that (x + 1, y) is visited first.
        stack.push_back({p.x, p.y - 1});
        stack.push_back({p.x, p.y + 1});
        stack.push_back({p.x - 1, p.y});
        stack.push_back({p.x + 1, p.y});
    }
    return true;
}

namespace {

// The square's corner, handed back to the caller, and its part inside the picture; false when
// nothing is to be done.
bool SquareInside(const CDibImage& image, LinePoint& point, int size, Rect& inside) {
    if (point.x < 0 || point.y < 0 || size < 0) return false;
    // The caller's point moves from here on, even if the answer is false later. Size 5 at x = 1
    // gives corner -1 and the clipped columns 0..3.
    point.x -= size / 2;
    point.y -= size / 2;
    if (point.x >= image.width || point.y >= image.height) return false;
    inside.left = std::max(point.x, 0);
    inside.top = std::max(point.y, 0);
    inside.right = int32_t(std::min<int64_t>(int64_t(point.x) + size, image.width));
    inside.bottom = int32_t(std::min<int64_t>(int64_t(point.y) + size, image.height));
    return !inside.IsEmpty();
}

}  // namespace

void PaintSquareDab(CDibImage& image, LinePoint& point, int size, uint32_t colour, int opacity) {
    Rect r;
    if (!SquareInside(image, point, size, r)) return;
    const int bytes = image.GetBytesPerPixel();
    if (image.GetBits() == nullptr || (image.bitCount != 24 && image.bitCount != 32)) return;
    const int col[3] = {BlueOf(colour), GreenOf(colour), RedOf(colour)};
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* p = image.GetPixelAddress(r.left, y);
        for (int x = r.left; x < r.right; ++x, p += bytes) {
            const uint8_t m = image.GetMaskValue(x, y);
            for (int c = 0; c < 3; ++c) {
                int v = opacity * col[c] / 100;
                // At opacity 25, colour 200 over pixel 100 gives 50 + 75 = 125; where the mask is
                // 0 the old pixel is dropped and 50 remains.
                if (m != 0) v += p[c] * (100 - opacity) / 100;
                p[c] = uint8_t(std::clamp(v, 0, 255));
            }
            // Once the mask is raised, a further dab here blends with the colour just painted.
            if (m == 0 && image.maskLimitsEffects == 0) image.SetMaskValue(x, y, 255);
        }
    }
}

void SetMaskSquare(CDibImage& image, LinePoint& point, int size, uint8_t value) {
    Rect r;
    // SquareInside comes first so that the corner is handed back even for a picture without a
    // mask.
    if (!SquareInside(image, point, size, r) || !image.HasMask()) return;
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(image.mask.get() + size_t(y) * size_t(image.width) + size_t(r.left), size_t(r.Width()), value);
}

}  // namespace img
