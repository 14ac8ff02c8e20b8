#include "imaging/formats/PsdRows.h"

#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace img {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Which source byte each output byte of 16 pixels (48 bytes in three vectors) takes from channel
// `c` of blue, green, red; -1 (cleared) where another channel's byte goes.
struct BgrShuffles {
    alignas(16) int8_t pick[3][3][16];  // [vector][channel][byte]
    constexpr BgrShuffles() : pick{} {
        for (int v = 0; v < 3; ++v)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 16; ++k) {
                    const int at = 16 * v + k;
                    pick[v][c][k] = int8_t(at % 3 == c ? at / 3 : -1);
                }
    }
};
constexpr BgrShuffles kBgrShuffles;

// 16 pixels a step; returns the pixels done (a multiple of 16).
template <bool kStream>
__attribute__((target("ssse3"))) size_t InterleaveBgrSsse3(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                                           uint8_t* dst, size_t n) {
    __m128i pick[3][3];
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c)
            pick[v][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(kBgrShuffles.pick[v][c]));
    size_t x = 0;
    for (; x + 16 <= n; x += 16, dst += 48) {
        const __m128i src[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x))};
        for (int v = 0; v < 3; ++v) {
            const __m128i out =
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(src[0], pick[v][0]), _mm_shuffle_epi8(src[1], pick[v][1])),
                             _mm_shuffle_epi8(src[2], pick[v][2]));
            if constexpr (kStream)
                _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16 * v), out);
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * v), out);
        }
    }
    return x;
}
#endif

}  // namespace

void InterleaveBgr(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t step, uint8_t* __restrict dst, size_t n,
                   bool stream) {
    size_t x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (step == 1 && ssse3) {
        if (stream) {
            // Pixels one by one up to a 16-byte boundary (3 and 16 have no common factor).
            for (; x < n && (uintptr_t(dst) & 15) != 0; ++x, dst += 3) dst[0] = b[x], dst[1] = g[x], dst[2] = r[x];
            const size_t done = InterleaveBgrSsse3<true>(r + x, g + x, b + x, dst, n - x);
            x += done, dst += 3 * done;
            _mm_sfence();  // the streamed stores are seen before the row is handed on
        } else {
            x = InterleaveBgrSsse3<false>(r, g, b, dst, n);
            dst += 3 * x;
        }
    }
#endif
    for (; x < n; ++x, dst += 3) dst[0] = b[x * step], dst[1] = g[x * step], dst[2] = r[x * step];
}

bool UnpackRowExact(std::span<const uint8_t> data, size_t at, size_t count, uint8_t* out, size_t size) {
    constexpr size_t kBlock = kPsdRowSlack;
    const uint8_t* p = data.data() + at;
    const uint8_t* const end = p + count;
    // Up to here a short literal's bytes may be copied as a whole block.
    const uint8_t* const wide = data.size() - at >= kBlock ? data.data() + data.size() - kBlock : data.data();
    uint8_t* o = out;
    uint8_t* const oend = out + size;
    while (p < end) {
        const unsigned n = *p++;
        if (n < 128) {
            const size_t len = n + 1;
            if (len > size_t(end - p) || len > size_t(oend - o)) return false;
            if (len <= kBlock && p <= wide)
                std::memcpy(o, p, kBlock);
            else
                std::memcpy(o, p, len);
            p += len, o += len;
        } else if (n > 128) {
            const size_t len = 257 - n;
            if (p == end || len > size_t(oend - o)) return false;
            if (len <= kBlock)
                std::memset(o, *p, kBlock);
            else
                std::memset(o, *p, len);
            ++p, o += len;
        }
    }
    return o == oend;
}

}  // namespace img
