// Neighbourhood filters: each pixel from a window of the unchanged picture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/BlendModes.h"
#include "imaging/Darkroom.h"
#include "imaging/EffectFrame.h"
#include "imaging/Effects.h"
#include "imaging/KernelFilters.h"

namespace img {

// Counts the window into 256 luma bins and copies the pixel that brought a bin to the highest
// count. Pixels too near the border for a whole window are not written and keep the copy's values,
// so a picture too small for one window comes through with no pixel changed. A radius below 1 is
// refused.
bool OilPaint(CDibImage& image, int radius, orv::ProgressSink* progress) {
    if (radius < 1) return false;
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        const int64_t a = radius, w = work.width, h = work.height;
        fx::Steps steps(progress, h);
        int counts[256];
        for (int64_t y = a; y < h - a - 1; ++y) {
            uint8_t* out = fx::Row(work, int(y));
            for (int64_t x = a; x < w - a; ++x) {
                std::fill(std::begin(counts), std::end(counts), 0);
                int best = 0;
                const uint8_t* chosen = nullptr;
                auto visit = [&](int64_t row, int64_t first, int64_t last) {
                    const uint8_t* p = fx::Row(image, int(row)) + 3 * first;
                    for (int64_t c = first; c <= last; ++c, p += 3) {
                        const int n = ++counts[int(fx::Luma(p))];
                        // Strictly greater: on a tie the bin that got to the count first stays, so
                        // the order of the visits below is part of the result.
                        if (n > best) {
                            best = n;
                            chosen = p;
                        }
                    }
                };
                // The diamond: rows above and below the centre reach one column further left.
                for (int64_t m = 0; m < a; ++m) {
                    // With radius 2 the visits read column x - 1 two rows away, columns x - 2 to x
                    // one row away and x - 2 to x + 2 on the centre row, 13 pixels together.
                    visit(y - a + m, x - m - 1, x + m - 1);
                    visit(y + a - m, x - m - 1, x + m - 1);
                }
                visit(y, x - a, x + a);
                std::memcpy(out + 3 * x, chosen, 3);
            }
            if (!steps.Step()) return false;
        }
        return true;
    });
}

namespace {

// The value a despeckle keeps of the median v of the sorted window s.
uint8_t AvoidExtremes(const uint8_t* s, size_t count, uint8_t v) {
    if (count < 2) return v;
    // The median is the window's lowest value, so the next different one above it is taken: 10 10
    // 10 40 90 gives 40, and 10 10 10 10 90 gives 90. A window of equal values gives that value
    // back.
    if (v == s[0]) {
        for (size_t i = 1; i + 1 < count; ++i)
            if (s[i] != s[0]) return s[i];
        return s[count - 1];
    }
    if (v == s[count - 1]) {
        for (size_t i = count - 2; i >= 1; --i)
            if (s[i] != s[count - 1]) return s[i];
        return s[0];
    }
    return v;
}

// Median and despeckle: per-channel order statistics of an n x n window kept inside the picture.
bool WindowMedian(CDibImage& image, int size, bool despeckle, orv::ProgressSink* progress) {
    if (size < 1) return false;
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        const int w = work.width, h = work.height;
        // The window is size + 1 pixels wide but no larger than the picture's shorter side, which
        // keeps h - n and w - n below from going negative.
        const int n = int(std::min<int64_t>(int64_t(size) + 1, std::min(w, h)));
        // An even count has no single middle: size 1 gives n 2, four values, and index 2 takes the
        // upper of the two central ones.
        const size_t count = size_t(n) * size_t(n), middle = count / 2;
        const bool withMask =
            despeckle ? work.HasMask() : work.HasMask() && image.HasMask() && work.maskLimitsEffects == 0;
        std::vector<uint8_t> values;
        try {
            values.resize(count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        auto pick = [&]() {
            if (despeckle) {
                // AvoidExtremes walks inward from either end and needs the whole window in order;
                // nth_element just puts the middle value in place. Both shuffle the buffer, so it
                // is refilled before each pick.
                std::sort(values.begin(), values.end());
                return AvoidExtremes(values.data(), count, values[middle]);
            }
            std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end());
            return values[middle];
        };
        fx::Steps steps(progress, h);
        for (int y = 0; y < h; ++y) {
            // Near the border the window is shifted inward, not cut: with h 10 and n 3, row 0
            // reads rows 0 to 2 and row 9 reads rows 7 to 9.
            const int wy = std::min(std::max(0, y - n / 2), h - n);
            uint8_t* out = fx::Row(work, y);
            for (int x = 0; x < w; ++x) {
                const int wx = std::min(std::max(0, x - n / 2), w - n);
                for (int c = 0; c < 3; ++c) {
                    uint8_t* v = values.data();
                    for (int r = wy; r < wy + n; ++r) {
                        const uint8_t* p = fx::Row(image, r) + 3 * wx + c;
                        for (int i = 0; i < n; ++i, p += 3) *v++ = *p;
                    }
                    out[3 * x + c] = pick();
                }
                if (withMask) {
                    uint8_t* v = values.data();
                    for (int r = wy; r < wy + n; ++r)
                        for (int i = 0; i < n; ++i) *v++ = image.GetMaskValue(wx + i, r);
                    work.SetMaskValue(x, y, pick());
                }
            }
            if (!steps.Step()) return false;
        }
        return true;
    });
}

// The odd kernel size of the edge and blur filters: size + 2 for odd sizes, size + 3 for even ones.
int64_t OddKernelSize(int size) { return int64_t(size) + (size % 2 ? 2 : 3); }

// Convolves a copy with the kernel `make` fills (n x n weights), window clamped at the border.
template <class Make>
bool ConvolveClamped(CDibImage& image, int size, int passes, orv::ProgressSink* progress, Make make) {
    if (size < 1 || !fx::Accepts(image)) return false;
    const int64_t n = OddKernelSize(size);
    if (n > image.width || n > image.height) return false;
    std::vector<double> kernel;
    try {
        kernel.resize(size_t(n * n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    make(int(n), kernel.data());
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        for (int pass = 0; pass < passes; ++pass)
            if (!Convolve(work, int(n), kernel.data(), progress, ConvolveBorder::Clamp)) return false;
        return true;
    });
}

}  // namespace

bool Median(CDibImage& image, int size, orv::ProgressSink* progress) {
    return WindowMedian(image, size, false, progress);
}

bool Despeckle(CDibImage& image, int size, orv::ProgressSink* progress) {
    return WindowMedian(image, size, true, progress);
}

bool FindEdges(CDibImage& image, int size, orv::ProgressSink* progress) {
    return ConvolveClamped(image, size, 1, progress, [](int n, double* k) {
        std::fill(k, k + size_t(n) * size_t(n), -1.0);
        // For n 3 the centre is 8 against eight times -1. The weights add up to 0, so a flat area
        // has a weighted sum of 0.
        k[size_t(n) * size_t(n) / 2] = double(n) * n - 1;
    });
}

bool SoftBlur(CDibImage& image, int size, orv::ProgressSink* progress, int extraPasses) {
    return ConvolveClamped(image, size, 1 + std::max(0, extraPasses), progress, [](int n, double* k) {
        const int half = n / 2;
        double* w = k;
        for (int j = -half; j <= half; ++j)
            for (int i = -half; i <= half; ++i) *w++ = std::exp(-double(i * i + j * j));
        // The centre weight is replaced: exp(0) would give 1, while n 3 gives 4.33 and n 5 gives
        // 2.6, so a wider kernel leans less on the pixel itself.
        k[size_t(half) * size_t(n) + size_t(half)] = 13.0 / n;
    });
}

bool Sketch(CDibImage& image, int size, orv::ProgressSink* progress) {
    // Every step on the copy: a step that fails or is cancelled leaves the picture as it was.
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        // Each step works on what the last one left in work, and the first to return false ends
        // the chain, as FindEdges does for a size it cannot use. The final test catches a cancel
        // that came after the last step succeeded.
        return ConvertToGrey(work, progress) && FindEdges(work, size, progress) && SoftBlur(work, size, progress, 0) &&
               AutoContrast(work, progress) && Negative(work, progress, true) && !(progress && progress->IsCancelled());
    });
}

bool Diffuse(CDibImage& image, int size, orv::ProgressSink* progress, uint32_t seed) {
    if (size < 0 || !fx::Accepts(image) || image.width <= 2 || image.height <= 2) return false;
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        const int64_t n = int64_t(size) + 1, half = n / 2;
        const int w = work.width, h = work.height;
        DissolveRandom random(seed);
        fx::Steps steps(progress, h);
        for (int y = 0; y < h; ++y) {
            uint8_t* out = fx::Row(work, y);
            for (int x = 0; x < w; ++x) {
                // The AND keeps the bits that n has set and is no remainder: size 2 gives n 3 and
                // offsets from -1 to 2, size 3 gives n 4 and offsets of -2 or 2 alone. Drawing dy
                // before dx would change the picture a seed gives.
                const int64_t dx = (random.Next() & n) - half;
                const int64_t dy = (random.Next() & n) - half;
                const int sx = int(std::clamp<int64_t>(x + dx, 0, w - 1));
                const int sy = int(std::clamp<int64_t>(y + dy, 0, h - 1));
                std::memcpy(out + 3 * x, fx::Row(image, sy) + 3 * sx, 3);
            }
            if (!steps.Step()) return false;
        }
        return true;
    });
}

namespace {

bool RunKernelFilter(CDibImage& image, CKernelFilter& filter, orv::ProgressSink* progress) {
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        // The whole filter counts as one step, so a cancel is noticed here once it is done.
        fx::Steps steps(progress, 1);
        return work.ApplyFilter(filter) && steps.Step();
    });
}

}  // namespace

bool MedianFilter3x3(CDibImage& image, orv::ProgressSink* progress) {
    CMedian3x3Filter filter;
    return RunKernelFilter(image, filter, progress);
}

bool MeanFilter3x3(CDibImage& image, orv::ProgressSink* progress) {
    CMean3x3Filter filter;
    return RunKernelFilter(image, filter, progress);
}

}  // namespace img
