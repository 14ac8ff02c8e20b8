#include "photo/ColorAdjustments.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <immintrin.h>

#include "imaging/BlendModes.h"
#include "imaging/DibImage.h"
#include "imaging/PixelRegion.h"
#include "photo/LivePreview.h"

namespace photo {

BrightnessContrast::BrightnessContrast() = default;
BrightnessContrast::~BrightnessContrast() = default;

void BrightnessContrast::Begin(IPreviewDocument* document, img::CDibImage* image, bool pushUndo) {
    DiscardLivePreview(preview_);
    previewOn_ = true;
    brightness_ = contrast_ = 0;
    image_ = image;
    pushUndo_ = pushUndo;
    preview_ = CreateLivePreview(document, image, kTextBrightnessContrast, pushUndo);
}

void BrightnessContrast::Render() {
    // A preview its document (or reduced copy) ended has no picture left to read.
    if (!image_ || !preview_ || !preview_->IsOpen()) return;
    MakeBrightnessContrastTable(table_, brightness_ / 255, contrast_ / 127,
                                image_->GetBytesPerPixel() + (image_->HasMask() ? 1 : 0));
    ++renders_;
    RenderLivePreview(preview_.get(),
                      [this](const img::PixelRegion& src, img::PixelRegion& dst) { table_.Apply(src, dst); });
}

void BrightnessContrast::SetBrightness(double value) {
    if (value == brightness_) return;
    brightness_ = value;
    if (previewOn_) Render();
}

void BrightnessContrast::SetContrast(double value) {
    if (value == contrast_) return;
    contrast_ = value;
    if (previewOn_) Render();
}

void BrightnessContrast::Commit() {
    previewOn_ = false;
    if (!preview_) return;
    Render();
    CommitLivePreview(preview_);
}

void BrightnessContrast::CommitOn(IPreviewDocument* document, img::CDibImage* image) {
    const double brightness = brightness_, contrast = contrast_;
    AbortLivePreview(preview_);
    Begin(document, image, pushUndo_);
    brightness_ = brightness;
    contrast_ = contrast;
    Commit();
}

void BrightnessContrast::Cancel() {
    previewOn_ = false;
    AbortLivePreview(preview_);
}

namespace {

// f(i) = 1.075 - 1 / (i / 16 + 1) rises steeply from 0.075 and levels off near 1.
double RiseCurve(int i) { return 1.075 - 1.0 / (i / 16.0 + 1.0); }
// m(i) = 0.667 (1 - ((i - 127) / 127)^2): a hump over the midtones.
double HumpCurve(int i) {
    const double t = (i - 127) / 127.0;
    return 0.667 * (1 - t * t);
}

ColorBalanceTransfers BuildTransfers() {
    ColorBalanceTransfers t{};
    for (int i = 0; i < 256; ++i) {
        const size_t u = size_t(i);
        t.shadowsAdd[u] = HumpCurve(i);
        t.shadowsSubtract[u] = RiseCurve(255 - i);
        t.midtonesAdd[u] = HumpCurve(i);
        t.midtonesSubtract[u] = HumpCurve(i);
        t.highlightsAdd[u] = RiseCurve(i);
        t.highlightsSubtract[u] = HumpCurve(i);
    }
    return t;
}

int Shifted(int v, double shift, const std::array<double, 256>& table) {
    return std::clamp(int(v + shift * table[size_t(v)]), 0, 255);
}

void BuildLookup(std::array<uint8_t, 256>& out, const std::array<double, 3>& shifts) {
    const ColorBalanceTransfers& t = GetColorBalanceTransfers();
    const auto& shadows = shifts[0] > 0 ? t.shadowsAdd : t.shadowsSubtract;
    const auto& midtones = shifts[1] > 0 ? t.midtonesAdd : t.midtonesSubtract;
    const auto& highlights = shifts[2] > 0 ? t.highlightsAdd : t.highlightsSubtract;
    for (int i = 0; i < 256; ++i) {
        int v = Shifted(i, shifts[0], shadows);
        v = Shifted(v, shifts[1], midtones);
        v = Shifted(v, shifts[2], highlights);
        out[size_t(i)] = uint8_t(v);
    }
}

// Keeping a pixel's lightness maps the shifted colour to hue and saturation, then back to RGB at
// the original lightness. Every step works on whole numbers 0-255, so the conversions are read from
// tables filled once by the conversions themselves: the same pixels at a few lookups each. This is
// the path of processors without AVX2 (about 4 MB of tables); the others compute each pixel in
// registers (KeepLightnessRowAvx2 and KeepLightnessRowAvx512 below).
class KeptLightness {
public:
    KeptLightness() : slots_(kDiffs * kDiffs, 0), satRows_(256 * 256, 0), rows_(size_t(256 * 256) * kRow) {
        // Hue depends on which channel is largest (red first, then green), on the difference of the
        // other two and on the spread d = max - min: filled from triples with min 0.
        std::vector<uint8_t> hue(3 * kHueCase, 0);
        int h = 0, l = 0, s = 0;
        for (int d = 1; d < 256; ++d)
            for (int n = -d; n <= d; ++n) {
                const int lo = n < 0 ? -n : 0, hi = n < 0 ? 0 : n;
                img::RgbToHls255(d, hi, lo, h, l, s);
                hue[HueIndex(0, d, n)] = uint8_t(h);
                if (n == -d) continue;  // red would be the largest too
                img::RgbToHls255(lo, d, hi, h, l, s);
                hue[HueIndex(1, d, n)] = uint8_t(h);
                if (n == d) continue;  // green would be the largest too
                img::RgbToHls255(hi, lo, d, h, l, s);
                hue[HueIndex(2, d, n)] = uint8_t(h);
            }
        for (int max = 0; max < 256; ++max)
            for (int min = 0; min <= max; ++min) {
                img::RgbToHls255(max, min, min, h, l, s);
                satRows_[size_t(max * 256 + min)] = uint16_t(s * kRow);  // the row of that saturation
            }
        // Back to RGB: a channel at hue k is the low value, the high value or one of 43 steps of the
        // ramp between them; the green channel at hue j gives step j, at hue 85 the high value.
        int r = 0, g = 0, b = 0;
        for (int light = 0; light < 256; ++light)
            for (int sat = 0; sat < 256; ++sat) {
                uint8_t* row = &rows_[size_t(light * 256 + sat) * kRow];
                for (int j = 0; j < kRamp; ++j) {
                    img::Hls255ToRgb(j, light, sat, r, g, b);
                    row[j] = uint8_t(g);
                }
                img::Hls255ToRgb(85, light, sat, r, g, b);
                row[kRamp] = uint8_t(g);
            }
        // Each hue entry holds the row steps of its red, green and blue channels.
        std::array<uint32_t, 256> slotsOfHue{};
        for (int k = 0; k < 256; ++k) {
            const int red = k + 85 > 255 ? k + 85 - 255 : k + 85, blue = k - 85 < 0 ? k - 85 + 255 : k - 85;
            slotsOfHue[size_t(k)] = Slot(red) | Slot(k) << 8 | Slot(blue) << 16;
        }
        // A hue stays the same when all three channels move together, so it is read by the two
        // differences red - green and green - blue alone: one lookup without a choice of the largest
        // channel per pixel. Each pair is filled from its triple with min 0.
        for (int rg = -255; rg <= 255; ++rg)
            for (int gb = -255; gb <= 255; ++gb) {
                if (rg + gb < -255 || rg + gb > 255) continue;  // red - blue out of range: no pixel has it
                const int r0 = rg + gb, g0 = gb, low = std::min({r0, g0, 0});
                const int r = r0 - low, g = g0 - low, b = -low;
                const int max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
                const size_t at = r == max   ? HueIndex(0, d, g - b)
                                  : g == max ? HueIndex(1, d, b - r)
                                             : HueIndex(2, d, r - g);
                slots_[DiffIndex(rg, gb)] = slotsOfHue[hue[at]];
            }
    }

    // Pixels (blue, green, red) through the three lookups, kept at their own lightness.
    void Row(const uint8_t* sp, uint8_t* dp, int w, const uint8_t* red, const uint8_t* green,
             const uint8_t* blue) const {
        const uint32_t* slots = slots_.data();
        const uint16_t* satRows = satRows_.data();
        const uint8_t* rows = rows_.data();
        for (int x = 0; x < w; ++x, sp += 3, dp += 3) {
            const int b0 = sp[0], g0 = sp[1], r0 = sp[2];
            const int light = (std::max({r0, g0, b0}) + std::min({r0, g0, b0})) / 2;
            const int r = red[r0], g = green[g0], b = blue[b0];
            const int max = std::max({r, g, b}), min = std::min({r, g, b});
            const uint32_t slot = slots[DiffIndex(r - g, g - b)];
            const uint8_t* row = rows + size_t(light * (256 * kRow) + satRows[max * 256 + min]);
            dp[0] = row[slot >> 16];
            dp[1] = row[(slot >> 8) & 0xFF];
            dp[2] = row[slot & 0xFF];
        }
    }

private:
    static constexpr int kRamp = 43, kRow = kRamp + 1;
    static constexpr size_t kHueCase = 256 * 256;
    // The pairs (d, n) with |n| <= d packed one after another: d * d + n + d stays below 65536.
    static size_t HueIndex(int largest, int d, int n) { return size_t(largest) * kHueCase + size_t(d * d + n + d); }
    // The differences red - green and green - blue, each -255 to 255.
    static constexpr int kDiffs = 511;
    static size_t DiffIndex(int rg, int gb) { return size_t((rg + 255) * kDiffs + gb + 255); }
    static uint32_t Slot(int k) { return uint32_t(k < kRamp ? k : k < 128 ? kRamp : k < 170 ? 170 - k : 0); }

    std::vector<uint32_t> slots_;
    std::vector<uint16_t> satRows_;
    std::vector<uint8_t> rows_;
};

const KeptLightness& GetKeptLightness() {
    static const KeptLightness tables;
    return tables;
}

// --- Kept lightness computed per pixel ---
//
// For a shifted colour (r, g, b) with max > min, d = max - min and the pixel's own lightness l, the
// conversion to hue and saturation and back gives:
//   s = floor(255 d / min(max + min, 511 - max - min));
//   the largest channel the top value, the smallest the low value and the middle one a ramp value
//   at step j = floor or ceil of 85 m / (2 d), m = middle - min (floor when the middle channel is
//   the one after the largest in the order red, green, blue, ceil otherwise; step 43 is the top
//   value, and the largest channel then takes step 42);
//   with P = l s and u = floor(P / 255): top = l + u and low = l - ceil(P / 255) when l < 128, else
//   top = l + s - ceil(P / 255) and low = l - s + u; the ramp value at step j is
//   base + floor((+-85 (P - 255 u) + 4 j s min(l, 255 - l)) / 21675) with base = l - u (l < 128) or
//   l - s + u, the sign - when l < 128.
// These are the exact quotients of the conversions' formulas. The conversions work in doubles,
// whose rounding gives one less at a few places where the exact quotient is a whole number (a hue,
// a low value or a ramp value). The vector code marks each pixel with such a whole-number result;
// the tables below say which of those differ, and those pixels are mended afterwards.
struct KeptLightnessExceptions {
    std::vector<uint64_t> low;           // (l << 8 | s): the low value is one less
    std::vector<uint64_t> other;         // (l << 8 | s): a top or ramp value differs
    std::array<uint8_t, 3 * 128> hue{};  // largest channel * 128 + 64 + 85 n / (2 d) (a whole number)

    static void Set(std::vector<uint64_t>& bits, int k) { bits[size_t(k) / 64] |= uint64_t(1) << (k % 64); }
    static bool Get(const std::vector<uint64_t>& bits, int k) { return (bits[size_t(k) / 64] >> (k % 64)) & 1; }

    KeptLightnessExceptions() : low(1024, 0), other(1024, 0) {
        for (int l = 0; l < 256; ++l)
            for (int s = 1; s < 256; ++s) {
                const int p = l * s, z = s * std::min(l, 255 - l);
                for (int j = -1; j <= 42; ++j) {
                    // j = -1: the top value, 21675ths of it as the whole-number formulas above
                    const long num =
                        j < 0 ? (l < 128 ? 85L * (255 * l + p) : 85L * (255 * (l + s) - p))
                              : (l < 128 ? 21675L * l - 85L * p + 4L * z * j : 21675L * (l - s) + 85L * p + 4L * z * j);
                    if (num % 21675) continue;
                    const int fast = int(num / 21675);
                    int r = 0, g = 0, b = 0;
                    img::Hls255ToRgb(j < 0 ? 85 : j, l, s, r, g, b);  // green at hue k is the value at step k
                    if (g == fast) continue;
                    Set(j == 0 && g == fast - 1 ? low : other, l * 256 + s);
                }
            }
        for (int d = 1; d < 256; ++d)
            for (int n = -d; n <= d; ++n)
                for (int c = 0; c < 3; ++c) {
                    if ((85 * n) % (2 * d)) continue;
                    const int lo = n < 0 ? -n : 0, hi = n < 0 ? 0 : n;
                    int r = d, g = hi, b = lo;  // red largest
                    if (c == 1) {
                        if (n == -d) continue;  // red would be the largest
                        r = lo, g = d, b = hi;
                    } else if (c == 2) {
                        if (n == -d || n == d) continue;
                        r = hi, g = lo, b = d;
                    }
                    const int num = 85 * (2 * c * d + n), den = 2 * d;
                    const int fast = num >= 0 ? num / den : 255 + num / den;
                    int h = 0, l = 0, s = 0;
                    img::RgbToHls255(r, g, b, h, l, s);
                    if (h != fast) hue[size_t(c * 128 + 64 + 85 * n / den)] = 1;
                }
    }
};

const KeptLightnessExceptions& GetKeptLightnessExceptions() {
    static const KeptLightnessExceptions tables;
    return tables;
}

bool HasAvx2() {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}

// Marks of a pixel whose result is a whole-number quotient somewhere.
constexpr int kExactLow = 1, kExactRamp = 2, kExactHue = 4, kRampAtZero = 8;

// A pixel with a whole-number result where the conversions' doubles may give one less: `own` its
// bytes, (sb, sg, sr) its shifted colour, `px` where its result was written.
void MendPixel(const uint8_t* own, int sb, int sg, int sr, int mark, uint16_t key, uint8_t* px,
               const KeptLightnessExceptions& exceptions) {
    bool whole = (mark & (kExactLow | kExactRamp)) && KeptLightnessExceptions::Get(exceptions.other, key);
    if (!whole && (mark & kExactHue)) {
        const int mx = std::max({sr, sg, sb}), d = mx - std::min({sr, sg, sb});
        const int c = sr == mx ? 0 : sg == mx ? 1 : 2;
        const int diff = c == 0 ? sg - sb : c == 1 ? sb - sr : sr - sg;
        whole = exceptions.hue[size_t(c * 128 + 64 + 85 * diff / (2 * d))];
    }
    if (whole) {
        // the plain conversion for this pixel
        const int light = int(img::RgbLightness(own[2], own[1], own[0]));
        int h = 0, l = 0, s = 0, r = 0, g = 0, b = 0;
        img::RgbToHls255(sr, sg, sb, h, l, s);
        img::Hls255ToRgb(h, light, s, r, g, b);
        px[0] = uint8_t(b);
        px[1] = uint8_t(g);
        px[2] = uint8_t(r);
    } else if ((mark & kExactLow) && KeptLightnessExceptions::Get(exceptions.low, key)) {
        // The low value is one less: the smallest channels, and the middle one at ramp step 0.
        const int mx = std::max({sr, sg, sb}), mn = std::min({sr, sg, sb});
        const int largest = sr == mx ? 2 : sg == mx ? 1 : 0;
        const int value[3] = {sb, sg, sr};
        for (int c = 0; c < 3; ++c)
            if (c != largest && ((mark & kRampAtZero) || value[c] == mn)) --px[c];
    }
}

#define ORV_AVX2_INLINE static inline __attribute__((target("avx2"), always_inline))

// Three channels of 16 packed pixels (byte 0, 1, 2 of each) as 16-bit lanes, in the order of the
// in-lane packs: pixels 0-3, 8-11 | 4-7, 12-15. Unpacking the low halves gives pixels 0-7 back in
// order as 32-bit lanes, the high halves pixels 8-15.
ORV_AVX2_INLINE void Channels16(const uint32_t* p, __m256i& c0, __m256i& c1, __m256i& c2) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8));
    const auto channel = [&](char c) __attribute__((target("avx2"))) {
        const __m256i first = _mm256_setr_epi8(c, -1, c + 4, -1, c + 8, -1, c + 12, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                               c, -1, c + 4, -1, c + 8, -1, c + 12, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m256i second =
            _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, c, -1, c + 4, -1, c + 8, -1, c + 12, -1, -1, -1, -1, -1,
                             -1, -1, -1, -1, c, -1, c + 4, -1, c + 8, -1, c + 12, -1);
        return _mm256_or_si256(_mm256_shuffle_epi8(a, first), _mm256_shuffle_epi8(b, second));
    };
    c0 = channel(0);
    c1 = channel(1);
    c2 = channel(2);
}

// The same from 16 pixels of 3 bytes each (48 bytes, and 4 bytes after them are read).
ORV_AVX2_INLINE void ByteChannels16(const uint8_t* p, __m256i& c0, __m256i& c1, __m256i& c2) {
    // pixels 0-3 | 4-7 and 8-11 | 12-15 at the start of each 128-bit lane
    const __m256i a =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    const __m256i b =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 36)), 1);
    const auto channel = [&](char c) __attribute__((target("avx2"))) {
        const __m256i first = _mm256_setr_epi8(c, -1, c + 3, -1, c + 6, -1, c + 9, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                               c, -1, c + 3, -1, c + 6, -1, c + 9, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m256i second = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, c, -1, c + 3, -1, c + 6, -1, c + 9, -1,
                                                -1, -1, -1, -1, -1, -1, -1, -1, c, -1, c + 3, -1, c + 6, -1, c + 9, -1);
        return _mm256_or_si256(_mm256_shuffle_epi8(a, first), _mm256_shuffle_epi8(b, second));
    };
    c0 = channel(0);
    c1 = channel(1);
    c2 = channel(2);
}

// The whole-number quotient a / b of 16-bit lanes (0 <= a < 65536, 0 < b), and where it is exact.
// The quotient of two whole numbers below 2^16 in floats is never near a whole number unless it is
// one, so truncating it is exact.
ORV_AVX2_INLINE __m256i Quotient16(__m256i a, __m256i b, __m256i* exact) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256 qa = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(a, zero)),
                                    _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(b, zero)));
    const __m256 qb = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpackhi_epi16(a, zero)),
                                    _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(b, zero)));
    const __m256i ia = _mm256_cvttps_epi32(qa), ib = _mm256_cvttps_epi32(qb);
    if (exact)
        *exact = _mm256_packs_epi32(_mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(ia), qa, _CMP_EQ_OQ)),
                                    _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(ib), qb, _CMP_EQ_OQ)));
    return _mm256_packs_epi32(ia, ib);
}

// Groups of 16 pixels: `source` the pixels (blue, green, red; 4 readable bytes after the last
// group), `shifted` filled with their lookups through `lookups` (blue, green, red at their places in a word), each
// group's while the group before it is computed: the integer units look up while the vector units work. Groups inside
// `full` are written to `destination` (3 bytes a pixel, nothing past the group), the others to `words`. Each pixel with
// a whole-number result gets its marks in `marks` and (l << 8 | s) in `keys`; `groups` has a bit pair per marked pixel
// of each group.
__attribute__((target("avx2"))) void KeepLightnessGroupsAvx2(const uint8_t* source, uint32_t* shifted, int n, int full,
                                                             uint8_t* destination, uint32_t* words, int16_t* marks,
                                                             uint16_t* keys, uint32_t* groups,
                                                             const uint32_t* const* lookups) {
    const uint32_t *toBlue = lookups[0], *toGreen = lookups[1], *toRed = lookups[2];
    const auto lookUp = [&](int from) {
        for (int k = from; k < from + 16; ++k) {
            uint32_t v;
            std::memcpy(&v, source + 3 * k, 4);
            shifted[k] = toBlue[v & 255] | toGreen[v >> 8 & 255] | toRed[v >> 16 & 255];
        }
    };
    lookUp(0);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
    const __m256i k21675 = _mm256_set1_epi32(21675);
    const __m256 inverse21675 = _mm256_set1_ps(1.f / 21675.f);
    const __m256i pack3 = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                           9, 10, 12, 13, 14, -1, -1, -1, -1);
    for (int i = 0; i < n; i += 16) {
        __m256i b0, g0, r0, b, g, r;
        ByteChannels16(source + 3 * i, b0, g0, r0);
        Channels16(shifted + i, b, g, r);
        if (i + 16 < n) lookUp(i + 16);
        const __m256i l = _mm256_srli_epi16(_mm256_add_epi16(_mm256_max_epi16(_mm256_max_epi16(b0, g0), r0),
                                                             _mm256_min_epi16(_mm256_min_epi16(b0, g0), r0)),
                                            1);
        const __m256i mx = _mm256_max_epi16(_mm256_max_epi16(r, g), b),
                      mn = _mm256_min_epi16(_mm256_min_epi16(r, g), b);
        const __m256i d = _mm256_sub_epi16(mx, mn), sum = _mm256_add_epi16(mx, mn);
        const __m256i den = _mm256_max_epi16(_mm256_min_epi16(sum, _mm256_sub_epi16(_mm256_set1_epi16(511), sum)), one);
        const __m256i s = Quotient16(_mm256_mullo_epi16(d, _mm256_set1_epi16(255)), den, nullptr);
        // the largest channel (the first of red, green, blue) and the difference n of the other two
        const __m256i isR = _mm256_cmpeq_epi16(r, mx);
        const __m256i isG = _mm256_andnot_si256(isR, _mm256_cmpeq_epi16(g, mx));
        const __m256i isB = _mm256_andnot_si256(_mm256_or_si256(isR, isG), _mm256_set1_epi16(-1));
        const __m256i nn = _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_sub_epi16(r, g), _mm256_sub_epi16(b, r), isG),
                                              _mm256_sub_epi16(g, b), isR);
        const __m256i m = _mm256_abs_epi16(nn);
        __m256i hueExact;
        const __m256i t = Quotient16(_mm256_mullo_epi16(m, _mm256_set1_epi16(85)),
                                     _mm256_slli_epi16(_mm256_max_epi16(d, one), 1), &hueExact);
        const __m256i j = _mm256_sub_epi16(t, _mm256_andnot_si256(hueExact, _mm256_cmpgt_epi16(zero, nn)));
        const __m256i swap = _mm256_cmpeq_epi16(j, _mm256_set1_epi16(43));
        const __m256i step = _mm256_add_epi16(j, swap);
        const __m256i P = _mm256_mullo_epi16(l, s);  // below 65536: the lanes hold it unsigned
        const __m256i u = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(P, one), _mm256_srli_epi16(P, 8)), 8);
        const __m256i u255 = _mm256_mullo_epi16(u, _mm256_set1_epi16(255));
        const __m256i lowExact = _mm256_cmpeq_epi16(u255, P);
        const __m256i notExact1 = _mm256_add_epi16(lowExact, one);
        const __m256i dark = _mm256_cmpgt_epi16(_mm256_set1_epi16(128), l);
        const __m256i base =
            _mm256_blendv_epi8(_mm256_add_epi16(_mm256_sub_epi16(l, s), u), _mm256_sub_epi16(l, u), dark);
        const __m256i top = _mm256_blendv_epi8(_mm256_sub_epi16(_mm256_sub_epi16(_mm256_add_epi16(l, s), u), notExact1),
                                               _mm256_add_epi16(l, u), dark);
        const __m256i lowValue = _mm256_sub_epi16(base, _mm256_and_si256(dark, notExact1));
        const __m256i rho = _mm256_sub_epi16(P, u255);
        const __m256i z = _mm256_mullo_epi16(s, _mm256_min_epi16(l, _mm256_sub_epi16(_mm256_set1_epi16(255), l)));
        const __m256i w85 = _mm256_blendv_epi8(_mm256_set1_epi16(85), _mm256_set1_epi16(-85), dark);
        const __m256i step4 = _mm256_slli_epi16(step, 2);
        __m256i q[2], exact[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i pairs = h ? _mm256_unpackhi_epi16(rho, z) : _mm256_unpacklo_epi16(rho, z);
            const __m256i weights = h ? _mm256_unpackhi_epi16(w85, step4) : _mm256_unpacklo_epi16(w85, step4);
            // y is 0 to 5,483,945; for each such whole number, y times the float nearest 1 / 21675,
            // truncated, is y / 21675 rounded down (checked for every one).
            const __m256i y = _mm256_add_epi32(_mm256_madd_epi16(pairs, weights), k21675);
            q[h] = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(y), inverse21675));
            exact[h] = _mm256_cmpeq_epi32(y, _mm256_mullo_epi32(q[h], k21675));
        }
        const __m256i ramp = _mm256_sub_epi16(_mm256_add_epi16(base, _mm256_packs_epi32(q[0], q[1])), one);
        const __m256i rampExact = _mm256_packs_epi32(exact[0], exact[1]);
        // A grey (d = 0) has s = 0, so top, low and ramp are all l.
        const __m256i largest = _mm256_blendv_epi8(top, ramp, swap), other = _mm256_blendv_epi8(ramp, top, swap);
        const __m256i outR =
            _mm256_blendv_epi8(_mm256_blendv_epi8(other, lowValue, _mm256_cmpeq_epi16(r, mn)), largest, isR);
        const __m256i outG =
            _mm256_blendv_epi8(_mm256_blendv_epi8(other, lowValue, _mm256_cmpeq_epi16(g, mn)), largest, isG);
        const __m256i outB =
            _mm256_blendv_epi8(_mm256_blendv_epi8(other, lowValue, _mm256_cmpeq_epi16(b, mn)), largest, isB);
        const __m256i bg = _mm256_or_si256(outB, _mm256_slli_epi16(outG, 8));
        const __m256i w0 = _mm256_unpacklo_epi16(bg, outR), w1 = _mm256_unpackhi_epi16(bg, outR);
        if (i + 16 <= full) {
            // 48 bytes: three 16-byte stores, each overwriting the 4 spare bytes of the one before, then 12
            const __m256i p0 = _mm256_shuffle_epi8(w0, pack3), p1 = _mm256_shuffle_epi8(w1, pack3);
            uint8_t* o = destination + 3 * i;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(p0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(p0, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 24), _mm256_castsi256_si128(p1));
            const __m128i last = _mm256_extracti128_si256(p1, 1);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 36), last);
            const int tail = _mm_extract_epi32(last, 2);
            std::memcpy(o + 44, &tail, 4);
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i), w0);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i + 8), w1);
        }
        const __m256i hueMark = _mm256_andnot_si256(_mm256_cmpeq_epi16(m, zero), hueExact);
        __m256i mark = _mm256_or_si256(_mm256_and_si256(lowExact, _mm256_set1_epi16(kExactLow)),
                                       _mm256_or_si256(_mm256_and_si256(rampExact, _mm256_set1_epi16(kExactRamp)),
                                                       _mm256_and_si256(hueMark, _mm256_set1_epi16(kExactHue))));
        mark = _mm256_andnot_si256(_mm256_cmpeq_epi16(d, zero), mark);
        const __m256i any = _mm256_cmpgt_epi16(mark, zero);
        mark = _mm256_or_si256(mark, _mm256_and_si256(_mm256_cmpeq_epi16(step, zero), _mm256_set1_epi16(kRampAtZero)));
        // back to pixel order (the 64-bit quarters 0, 2, 1, 3)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(marks + i), _mm256_permute4x64_epi64(mark, 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + i),
                            _mm256_permute4x64_epi64(_mm256_or_si256(_mm256_slli_epi16(l, 8), s), 0xD8));
        groups[i / 16] = uint32_t(_mm256_movemask_epi8(_mm256_permute4x64_epi64(any, 0xD8)));
    }
}

// One row (blue, green, red) through the three lookups, each pixel kept at its own lightness, on
// processors with AVX2. The source and destination rows may be the same.
void KeepLightnessRowAvx2(const uint8_t* sp, uint8_t* dp, int w, const uint8_t* red, const uint8_t* green,
                          const uint8_t* blue) {
    constexpr int kBlock = 512;
    alignas(32) uint32_t shifted[kBlock], words[kBlock], groups[kBlock / 16];
    alignas(32) uint8_t source[3 * kBlock + 64];
    alignas(32) int16_t marks[kBlock];
    alignas(32) uint16_t keys[kBlock];
    uint32_t toRed[256], toGreen[256], toBlue[256];  // the lookups at their places in a word
    for (int i = 0; i < 256; ++i) {
        toBlue[i] = blue[i];
        toGreen[i] = uint32_t(green[i]) << 8;
        toRed[i] = uint32_t(red[i]) << 16;
    }
    const uint32_t* const lookups[3] = {toBlue, toGreen, toRed};
    const KeptLightnessExceptions& exceptions = GetKeptLightnessExceptions();
    for (int x0 = 0; x0 < w; x0 += kBlock) {
        const int n = std::min(kBlock, w - x0);
        const int padded = (n + 15) & ~15;
        // A copy of the block's pixels, zeros after them: read whole, and the row may be written
        std::memcpy(source, sp + 3 * size_t(x0), 3 * size_t(n));
        std::memset(source + 3 * n, 0, size_t(3 * (padded - n) + 16));
        uint8_t* q = dp + 3 * size_t(x0);
        KeepLightnessGroupsAvx2(source, shifted, padded, n, q, words, marks, keys, groups, lookups);
        for (int i = n & ~15; i < n; ++i) std::memcpy(q + 3 * i, &words[i], 3);
        // Pixels with a whole-number result where the conversions' doubles give one less.
        for (int group = 0; group < padded / 16; ++group)
            for (uint32_t bits = groups[group]; bits; bits &= bits - 1) {
                const int k = group * 16 + __builtin_ctz(bits) / 2;
                bits &= bits - 1;  // two bits a pixel
                if (k >= n) break;
                const uint32_t sh = shifted[k];
                MendPixel(source + 3 * k, int(sh & 255), int(sh >> 8 & 255), int(sh >> 16), marks[k], keys[k],
                          q + 3 * k, exceptions);
            }
    }
}

// --- The same with AVX-512 (byte permutes): 32 pixels a step, the lookups in registers ---

// GCC 12's AVX-512 intrinsics start some results from a register left undefined on purpose, which
// its flow analysis then reports as maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

bool HasAvx512() {
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
               __builtin_cpu_supports("avx512vbmi") != 0;
    }();
    return avx512;
}

#define ORV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define ORV_AVX512_INLINE static inline __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline))

// Byte permutes of 32 pixels (96 bytes, the first two registers' worth of 128): each channel into
// the low bytes of 16-bit lanes, pixel k in lane k, and the three channels back into 96 bytes.
struct Permutes512 {
    std::array<uint8_t, 64> channel[3];  // blue, green, red
    std::array<uint8_t, 64> pack[2];     // bytes 0-63 and 64-95 of the result from (blue | green << 8, red)
};

constexpr Permutes512 MakePermutes512() {
    Permutes512 p{};
    for (int k = 0; k < 32; ++k)
        for (int c = 0; c < 3; ++c) p.channel[c][size_t(2 * k)] = uint8_t(3 * k + c);
    for (int at = 0; at < 96; ++at) {
        const int k = at / 3, c = at % 3;
        p.pack[at / 64][size_t(at % 64)] = uint8_t(c == 2 ? 64 + 2 * k : 2 * k + c);
    }
    return p;
}

constexpr Permutes512 kPermutes512 = MakePermutes512();
constexpr __mmask64 kLowBytes = 0x5555555555555555ull;  // the low byte of each 16-bit lane

ORV_AVX512_INLINE __m512i Load512(const std::array<uint8_t, 64>& bytes) { return _mm512_loadu_si512(bytes.data()); }

// The low byte of each 16-bit lane through a 256-byte table held in four registers.
ORV_AVX512_INLINE __m512i Look512(__m512i x, const __m512i* table) {
    const __m512i below = _mm512_maskz_permutex2var_epi8(kLowBytes, table[0], x, table[1]);
    const __m512i above = _mm512_maskz_permutex2var_epi8(kLowBytes, table[2], x, table[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), below, above);
}

// a / b rounded down in 16-bit lanes, as Quotient16.
ORV_AVX512_INLINE __m512i Quotient512(__m512i a, __m512i b) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512 qa = _mm512_div_ps(_mm512_cvtepi32_ps(_mm512_unpacklo_epi16(a, zero)),
                                    _mm512_cvtepi32_ps(_mm512_unpacklo_epi16(b, zero)));
    const __m512 qb = _mm512_div_ps(_mm512_cvtepi32_ps(_mm512_unpackhi_epi16(a, zero)),
                                    _mm512_cvtepi32_ps(_mm512_unpackhi_epi16(b, zero)));
    return _mm512_packs_epi32(_mm512_cvttps_epi32(qa), _mm512_cvttps_epi32(qb));
}

// One row (blue, green, red) through the three lookups, each pixel kept at its own lightness, on
// processors with AVX-512 byte permutes. The same arithmetic as KeepLightnessGroupsAvx2, in masks
// where that has blends. The source and destination rows may be the same: each group of 32
// pixels is read whole before its result is written.
ORV_AVX512 void KeepLightnessRowAvx512(const uint8_t* sp, uint8_t* dp, int w, const uint8_t* red, const uint8_t* green,
                                       const uint8_t* blue) {
    constexpr int kBlock = 512;
    alignas(64) uint8_t own[3 * kBlock + 64];  // the block's pixels as read, for the mending
    alignas(64) int16_t marks[kBlock];
    alignas(64) uint16_t keys[kBlock];
    uint32_t groups[kBlock / 32];
    __m512i toBlue[4], toGreen[4], toRed[4];
    for (int k = 0; k < 4; ++k) {
        toBlue[k] = _mm512_loadu_si512(blue + 64 * k);
        toGreen[k] = _mm512_loadu_si512(green + 64 * k);
        toRed[k] = _mm512_loadu_si512(red + 64 * k);
    }
    const __m512i pickBlue = Load512(kPermutes512.channel[0]), pickGreen = Load512(kPermutes512.channel[1]),
                  pickRed = Load512(kPermutes512.channel[2]);
    const __m512i packLow = Load512(kPermutes512.pack[0]), packHigh = Load512(kPermutes512.pack[1]);
    const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi16(1);
    const __m512i k21675 = _mm512_set1_epi32(21675);
    const __m512 inverse21675 = _mm512_set1_ps(1.f / 21675.f);
    const KeptLightnessExceptions& exceptions = GetKeptLightnessExceptions();
    for (int x0 = 0; x0 < w; x0 += kBlock) {
        const int n = std::min(kBlock, w - x0);
        const uint8_t* s = sp + 3 * size_t(x0);
        uint8_t* q = dp + 3 * size_t(x0);
        for (int i = 0; i < n; i += 32) {
            const int count = std::min(32, n - i), bytes = 3 * count;
            const __mmask64 first = bytes >= 64 ? ~__mmask64(0) : (__mmask64(1) << bytes) - 1;
            const __mmask64 second = bytes > 64 ? (__mmask64(1) << (bytes - 64)) - 1 : 0;
            __m512i in0, in1;
            if (count == 32) {
                in0 = _mm512_loadu_si512(s + 3 * i);
                in1 = _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 3 * i + 64)));
            } else {
                in0 = _mm512_maskz_loadu_epi8(first, s + 3 * i);
                in1 = _mm512_maskz_loadu_epi8(second, s + 3 * i + 64);
            }
            _mm512_storeu_si512(own + 3 * i, in0);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(own + 3 * i + 64), _mm512_castsi512_si256(in1));
            const __m512i b0 = _mm512_maskz_permutex2var_epi8(kLowBytes, in0, pickBlue, in1);
            const __m512i g0 = _mm512_maskz_permutex2var_epi8(kLowBytes, in0, pickGreen, in1);
            const __m512i r0 = _mm512_maskz_permutex2var_epi8(kLowBytes, in0, pickRed, in1);
            const __m512i b = Look512(b0, toBlue), g = Look512(g0, toGreen), r = Look512(r0, toRed);
            const __m512i l = _mm512_srli_epi16(_mm512_add_epi16(_mm512_max_epi16(_mm512_max_epi16(b0, g0), r0),
                                                                 _mm512_min_epi16(_mm512_min_epi16(b0, g0), r0)),
                                                1);
            const __m512i mx = _mm512_max_epi16(_mm512_max_epi16(r, g), b),
                          mn = _mm512_min_epi16(_mm512_min_epi16(r, g), b);
            const __m512i d = _mm512_sub_epi16(mx, mn), sum = _mm512_add_epi16(mx, mn);
            const __m512i den =
                _mm512_max_epi16(_mm512_min_epi16(sum, _mm512_sub_epi16(_mm512_set1_epi16(511), sum)), one);
            const __m512i sat = Quotient512(_mm512_mullo_epi16(d, _mm512_set1_epi16(255)), den);
            // the largest channel (the first of red, green, blue) and the difference n of the other two
            const __mmask32 isR = _mm512_cmpeq_epi16_mask(r, mx);
            const __mmask32 isG = _mm512_mask_cmpeq_epi16_mask(__mmask32(~isR), g, mx);
            const __mmask32 isB = __mmask32(~(isR | isG));
            __m512i nn = _mm512_sub_epi16(r, g);
            nn = _mm512_mask_sub_epi16(nn, isG, b, r);
            nn = _mm512_mask_sub_epi16(nn, isR, g, b);
            const __m512i m = _mm512_abs_epi16(nn);
            const __m512i m85 = _mm512_mullo_epi16(m, _mm512_set1_epi16(85));
            const __m512i twiceD = _mm512_slli_epi16(_mm512_max_epi16(d, one), 1);
            const __m512i t = Quotient512(m85, twiceD);
            const __mmask32 hueExact = _mm512_cmpeq_epi16_mask(_mm512_mullo_epi16(t, twiceD), m85);
            const __mmask32 up = _mm512_mask_cmplt_epi16_mask(__mmask32(~hueExact), nn, zero);
            const __m512i j = _mm512_mask_add_epi16(t, up, t, one);
            const __mmask32 swap = _mm512_cmpeq_epi16_mask(j, _mm512_set1_epi16(43));
            const __m512i step = _mm512_mask_sub_epi16(j, swap, j, one);
            const __m512i P = _mm512_mullo_epi16(l, sat);  // below 65536: the lanes hold it unsigned
            const __m512i u = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(P, one), _mm512_srli_epi16(P, 8)), 8);
            const __m512i u255 = _mm512_mullo_epi16(u, _mm512_set1_epi16(255));
            const __mmask32 lowExact = _mm512_cmpeq_epi16_mask(u255, P);
            const __mmask32 dark = _mm512_cmplt_epi16_mask(l, _mm512_set1_epi16(128));
            const __m512i base =
                _mm512_mask_blend_epi16(dark, _mm512_add_epi16(_mm512_sub_epi16(l, sat), u), _mm512_sub_epi16(l, u));
            const __m512i upper = _mm512_sub_epi16(_mm512_add_epi16(l, sat), u);
            const __m512i top = _mm512_mask_blend_epi16(
                dark, _mm512_mask_sub_epi16(upper, __mmask32(~lowExact), upper, one), _mm512_add_epi16(l, u));
            const __m512i lowValue = _mm512_mask_sub_epi16(base, dark & __mmask32(~lowExact), base, one);
            const __m512i rho = _mm512_sub_epi16(P, u255);
            const __m512i z = _mm512_mullo_epi16(sat, _mm512_min_epi16(l, _mm512_sub_epi16(_mm512_set1_epi16(255), l)));
            const __m512i w85 = _mm512_mask_blend_epi16(dark, _mm512_set1_epi16(85), _mm512_set1_epi16(-85));
            const __m512i step4 = _mm512_slli_epi16(step, 2);
            __m512i quotient[2], exact[2];
            for (int h = 0; h < 2; ++h) {
                const __m512i pairs = h ? _mm512_unpackhi_epi16(rho, z) : _mm512_unpacklo_epi16(rho, z);
                const __m512i weights = h ? _mm512_unpackhi_epi16(w85, step4) : _mm512_unpacklo_epi16(w85, step4);
                // as in KeepLightnessGroupsAvx2: y / 21675 rounded down through the float nearest 1 / 21675
                const __m512i y = _mm512_add_epi32(_mm512_madd_epi16(pairs, weights), k21675);
                quotient[h] = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(y), inverse21675));
                exact[h] = _mm512_maskz_mov_epi32(_mm512_cmpeq_epi32_mask(y, _mm512_mullo_epi32(quotient[h], k21675)),
                                                  _mm512_set1_epi32(-1));
            }
            const __m512i ramp =
                _mm512_sub_epi16(_mm512_add_epi16(base, _mm512_packs_epi32(quotient[0], quotient[1])), one);
            const __mmask32 rampExact = _mm512_movepi16_mask(_mm512_packs_epi32(exact[0], exact[1]));
            // A grey (d = 0) has s = 0, so top, low and ramp are all l.
            const __m512i largest = _mm512_mask_blend_epi16(swap, top, ramp),
                          other = _mm512_mask_blend_epi16(swap, ramp, top);
            const auto out = [&](__m512i c, __mmask32 isLargest) __attribute__((target("avx512f,avx512bw"))) {
                const __m512i v = _mm512_mask_blend_epi16(_mm512_cmpeq_epi16_mask(c, mn), other, lowValue);
                return _mm512_mask_blend_epi16(isLargest, v, largest);
            };
            const __m512i outR = out(r, isR), outG = out(g, isG), outB = out(b, isB);
            const __m512i bg = _mm512_or_si512(outB, _mm512_slli_epi16(outG, 8));
            const __m512i out0 = _mm512_permutex2var_epi8(bg, packLow, outR);
            const __m512i out1 = _mm512_permutex2var_epi8(bg, packHigh, outR);
            if (count == 32) {
                _mm512_storeu_si512(q + 3 * i, out0);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 3 * i + 64), _mm512_castsi512_si256(out1));
            } else {
                _mm512_mask_storeu_epi8(q + 3 * i, first, out0);
                _mm512_mask_storeu_epi8(q + 3 * i + 64, second, out1);
            }
            const __mmask32 grey = _mm512_cmpeq_epi16_mask(d, zero);
            const __mmask32 hueMark = _mm512_mask_cmpneq_epi16_mask(hueExact, m, zero);
            __m512i mark = _mm512_maskz_mov_epi16(lowExact, _mm512_set1_epi16(kExactLow));
            mark = _mm512_mask_add_epi16(mark, rampExact, mark, _mm512_set1_epi16(kExactRamp));
            mark = _mm512_mask_add_epi16(mark, hueMark, mark, _mm512_set1_epi16(kExactHue));
            mark =
                _mm512_mask_add_epi16(mark, _mm512_cmpeq_epi16_mask(step, zero), mark, _mm512_set1_epi16(kRampAtZero));
            _mm512_storeu_si512(marks + i, mark);
            _mm512_storeu_si512(keys + i, _mm512_or_si512(_mm512_slli_epi16(l, 8), sat));
            const uint32_t inside = count == 32 ? ~0u : (1u << count) - 1;
            groups[i / 32] = uint32_t((lowExact | rampExact | hueMark) & ~grey) & inside;
        }
        // Pixels with a whole-number result where the conversions' doubles give one less.
        for (int group = 0; group < (n + 31) / 32; ++group)
            for (uint32_t bits = groups[group]; bits; bits &= bits - 1) {
                const int k = group * 32 + __builtin_ctz(bits);
                const uint8_t* p = own + 3 * k;
                MendPixel(p, blue[p[0]], green[p[1]], red[p[2]], marks[k], keys[k], q + 3 * k, exceptions);
            }
    }
}

#pragma GCC diagnostic pop

}  // namespace

void KeepLightnessRow(const uint8_t* source, uint8_t* destination, int width, const uint8_t* red, const uint8_t* green,
                      const uint8_t* blue, KeptLightnessWay way) {
    if (width <= 0) return;
    if (way == KeptLightnessWay::kFastest)
        way = HasAvx512() ? KeptLightnessWay::kAvx512 : HasAvx2() ? KeptLightnessWay::kAvx2 : KeptLightnessWay::kTables;
    else if (!KeptLightnessWayAvailable(way))
        way = KeptLightnessWay::kTables;
    if (way == KeptLightnessWay::kAvx512)
        KeepLightnessRowAvx512(source, destination, width, red, green, blue);
    else if (way == KeptLightnessWay::kAvx2)
        KeepLightnessRowAvx2(source, destination, width, red, green, blue);
    else
        GetKeptLightness().Row(source, destination, width, red, green, blue);
}

bool KeptLightnessWayAvailable(KeptLightnessWay way) {
    switch (way) {
    case KeptLightnessWay::kAvx512: return HasAvx512();
    case KeptLightnessWay::kAvx2: return HasAvx2();
    default: return true;
    }
}

const ColorBalanceTransfers& GetColorBalanceTransfers() {
    static const ColorBalanceTransfers transfers = BuildTransfers();
    return transfers;
}

ColorBalance::ColorBalance() = default;
ColorBalance::~ColorBalance() = default;

void ColorBalance::Begin(IPreviewDocument* document, img::CDibImage* image, bool pushUndo) {
    // A preview left open by an earlier Begin gives its document back first.
    DiscardLivePreview(preview_);
    previewOn_ = true;
    cyanRed = magentaGreen = yellowBlue = {};
    pushUndo_ = pushUndo;
    // Colour shifts need colour pixels: a grey picture is made 24-bit first.
    preview_ = CreateLivePreview(document, image, kTextColorBalance, pushUndo, true);
}

void ColorBalance::Changed(std::array<double, 3>& axis, double value) {
    if (axis[size_t(range_)] == value) return;
    axis[size_t(range_)] = value;
    if (previewOn_) Render();
}

void ColorBalance::SetCyanRed(double value) { Changed(cyanRed, value); }
void ColorBalance::SetMagentaGreen(double value) { Changed(magentaGreen, value); }
void ColorBalance::SetYellowBlue(double value) { Changed(yellowBlue, value); }

void ColorBalance::MakeTables() {
    BuildLookup(red_, cyanRed);
    BuildLookup(green_, magentaGreen);
    BuildLookup(blue_, yellowBlue);
    if (preserveLuminosity_) {  // filled before the first render, not inside it
        if (HasAvx2())
            GetKeptLightnessExceptions();
        else
            GetKeptLightness();
    }
}

void ColorBalance::Render() {
    if (!preview_) return;
    MakeTables();
    ++renders_;
    RenderLivePreview(preview_.get(), [this](const img::PixelRegion& src, img::PixelRegion& dst) { Pixels(src, dst); });
}

void ColorBalance::Commit() {
    if (!preview_) {
        previewOn_ = false;
        return;
    }
    if (!previewOn_) Render();
    CommitLivePreview(preview_);
    previewOn_ = false;
}

void ColorBalance::CommitOn(IPreviewDocument* document, img::CDibImage* image) {
    const auto red = cyanRed, green = magentaGreen, blue = yellowBlue;
    AbortLivePreview(preview_);
    Begin(document, image, pushUndo_);
    cyanRed = red;
    magentaGreen = green;
    yellowBlue = blue;
    previewOn_ = false;  // Commit renders the shifts once
    Commit();
}

void ColorBalance::Cancel() {
    previewOn_ = false;
    AbortLivePreview(preview_);
}

void ColorBalance::Pixels(const img::PixelRegion& source, img::PixelRegion& destination) const {
    if (source.bytes != 3 || destination.bytes != 3 || destination.w < source.w || destination.h < source.h) return;
    if (!img::PixelRegionFits(source) || !img::PixelRegionFits(destination)) return;
    if (source.w <= 0 || source.h <= 0) return;
    const bool copyMask = img::PixelRegionHasMask(source) && img::PixelRegionHasMask(destination);
    const bool kept = preserveLuminosity_;
    img::PixelRowCursor s = img::FirstPixelRow(source);
    img::PixelRowCursor d = img::FirstPixelRow(destination);
    for (int y = 0; y < source.h; ++y, s.Next(), d.Next()) {
        if (kept) {
            KeepLightnessRow(s.pixels, d.pixels, source.w, red_.data(), green_.data(), blue_.data());
        } else {
            const uint8_t* sp = s.pixels;
            uint8_t* dp = d.pixels;
            for (int x = 0; x < source.w; ++x, sp += 3, dp += 3) {
                dp[0] = blue_[sp[0]];
                dp[1] = green_[sp[1]];
                dp[2] = red_[sp[2]];
            }
        }
        if (copyMask) std::copy(s.mask, s.mask + source.w, d.mask);
    }
}

}  // namespace photo
