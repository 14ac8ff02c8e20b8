#include "imaging/formats/PsdRows.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "common/WorkerPool.h"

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

constexpr unsigned kMaxRowThreads = 8;

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const unsigned cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? unsigned(CPU_COUNT(&set)) : 1;
    return std::clamp(cpus, 1u, kMaxRowThreads);
}

// The blocks of one call of ForRowBlocks, shared with the pool's jobs. A job that starts after
// every block was taken returns without touching the work, which lives on the caller's stack.
struct RowBlocks {
    std::atomic<uint64_t> next{0};
    std::atomic<uint32_t> left{0};  // rows not yet done
    uint32_t rows = 0, block = 1;
    void (*call)(void*, uint32_t, uint32_t) = nullptr;
    void* context = nullptr;
    std::mutex mutex;
    std::condition_variable finished;

    void Take() {
        for (;;) {
            const uint64_t first = next.fetch_add(block, std::memory_order_relaxed);
            if (first >= rows) return;
            const uint32_t last = uint32_t(std::min<uint64_t>(rows, first + block));
            call(context, uint32_t(first), last);
            const uint32_t done = last - uint32_t(first);
            if (left.fetch_sub(done, std::memory_order_acq_rel) == done) {
                std::lock_guard lock(mutex);
                finished.notify_all();
            }
        }
    }
    void Wait() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return left.load(std::memory_order_acquire) == 0; });
    }
};

class RowBlockJob : public orv::CWorkerJob {
public:
    explicit RowBlockJob(std::shared_ptr<RowBlocks> blocks) : blocks_(std::move(blocks)) {}
    void Run(int) override { blocks_->Take(); }

private:
    std::shared_ptr<RowBlocks> blocks_;
};

// The helpers, started at the first large picture and kept: starting threads for every picture
// costs more than a small picture's decode. Null when they could not be started.
orv::CWorkerPool* RowPool() {
    static orv::CWorkerPool pool;
    static const bool started = UsableProcessors() > 1 && pool.Start(UsableProcessors() - 1);
    return started ? &pool : nullptr;
}

}  // namespace

unsigned RowThreads(size_t work) {
    constexpr size_t kPerThread = size_t(2) << 20;
    if (work < 2 * kPerThread) return 1;
    return unsigned(std::min<size_t>(UsableProcessors(), work / kPerThread));
}

void ForRowBlocks(uint32_t rows, size_t rowBytes, unsigned threads, void (*call)(void*, uint32_t, uint32_t),
                  void* context) {
    if (rows == 0) return;
    const uint32_t block = uint32_t(std::clamp<size_t>((size_t(256) << 10) / std::max<size_t>(rowBytes, 1), 4, 256));
    orv::CWorkerPool* pool = threads > 1 ? RowPool() : nullptr;
    if (!pool) {
        for (uint32_t first = 0; first < rows; first += std::min(block, rows - first))
            call(context, first, first + std::min(block, rows - first));
        return;
    }
    std::shared_ptr<RowBlocks> blocks;
    try {
        blocks = std::make_shared<RowBlocks>();
    } catch (const std::bad_alloc&) {
        return ForRowBlocks(rows, rowBytes, 1, call, context);
    }
    blocks->rows = rows;
    blocks->block = block;
    blocks->left.store(rows);
    blocks->call = call;
    blocks->context = context;
    for (unsigned i = 1; i < threads; ++i) {
        try {
            pool->PostJob(std::make_unique<RowBlockJob>(blocks));
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    blocks->Take();
    blocks->Wait();
}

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
