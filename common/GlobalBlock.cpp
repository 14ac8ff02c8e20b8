#include "common/GlobalBlock.h"

#include <atomic>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ORV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ORV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ORV_POISON(p, n) ((void)(p), (void)(n))
#define ORV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace orv {

namespace {

// The freed blocks, oldest first. Cached blocks stay poisoned under AddressSanitizer so that a
// use after the free is still caught while the block waits here.
class BlockCache {
public:
    constexpr BlockCache() = default;
    ~BlockCache() {
        closed_.store(true);
        ReleaseAll();
    }

    uint8_t* Take(size_t capacity) {
        if (closed_.load(std::memory_order_relaxed)) return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        // The most recently freed block of the class: its pages are the likeliest to be warm.
        for (size_t i = count_; i-- > 0;) {
            if (entries_[i].capacity != capacity) continue;
            uint8_t* p = entries_[i].p;
            bytes_ -= capacity;
            for (size_t k = i + 1; k < count_; ++k) entries_[k - 1] = entries_[k];
            --count_;
            return p;
        }
        return nullptr;
    }

    // Keeps the block, dropping the oldest ones beyond the bounds. False when the block is not
    // kept (too large, or the program is ending): the caller frees it.
    bool Put(uint8_t* p, size_t capacity) {
        if (closed_.load(std::memory_order_relaxed)) return false;
        Entry dropped[kMaxCachedBlocks];
        size_t ndropped = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (capacity > maxBytes_ || maxBlocks_ == 0) return false;
            while (count_ > 0 && (count_ >= maxBlocks_ || bytes_ + capacity > maxBytes_)) {
                dropped[ndropped++] = entries_[0];
                bytes_ -= entries_[0].capacity;
                for (size_t k = 1; k < count_; ++k) entries_[k - 1] = entries_[k];
                --count_;
            }
            entries_[count_++] = {p, capacity};
            bytes_ += capacity;
        }
        // Returning large blocks to the system takes a while: outside the lock.
        for (size_t i = 0; i < ndropped; ++i) FreeRaw(dropped[i]);
        return true;
    }

    void ReleaseAll() {
        Entry all[kMaxCachedBlocks];
        size_t n = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (; n < count_; ++n) all[n] = entries_[n];
            count_ = 0;
            bytes_ = 0;
        }
        for (size_t i = 0; i < n; ++i) FreeRaw(all[i]);
    }

    void SetLimits(size_t blocks, size_t bytes) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            maxBlocks_ = blocks < kMaxCachedBlocks ? blocks : kMaxCachedBlocks;
            maxBytes_ = bytes;
        }
        ReleaseAll();
    }

    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    size_t Bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

private:
    struct Entry {
        uint8_t* p = nullptr;
        size_t capacity = 0;
    };
    static void FreeRaw(const Entry& e) {
        ORV_UNPOISON(e.p, e.capacity);
        delete[] e.p;
    }

    std::mutex mutex_;
    Entry entries_[kMaxCachedBlocks];
    size_t count_ = 0;
    size_t bytes_ = 0;
    size_t maxBlocks_ = kMaxCachedBlocks;
    size_t maxBytes_ = kMaxCachedBytes;
    // Set once the cache is gone at exit: blocks freed later go straight to the system.
    std::atomic<bool> closed_{false};
};

constinit BlockCache g_cache;

}  // namespace

size_t BlockSizeClass(size_t size) {
    if (size < detail::kCachedBlockMin) return size;
    // Eight classes per doubling: at most an eighth of a block is unused.
    int top = 63 - __builtin_clzll(static_cast<unsigned long long>(size));
    const size_t step = size_t(1) << (top - 3);
    if (size > SIZE_MAX - (step - 1)) return size;
    return (size + step - 1) & ~(step - 1);
}

namespace detail {

uint8_t* AcquireLargeBlock(size_t size, size_t& capacity) noexcept {
    capacity = BlockSizeClass(size);
    uint8_t* p = g_cache.Take(capacity);
    if (!p) {
        p = new (std::nothrow) uint8_t[capacity];
        if (!p) {
            // Memory is short: the blocks kept for reuse go back first.
            g_cache.ReleaseAll();
            p = new (std::nothrow) uint8_t[capacity];
        }
        if (!p) return nullptr;
    }
    ORV_UNPOISON(p, size);
    // The bytes past the request stay out of bounds, as they would be in a block of its own size.
    ORV_POISON(p + size, capacity - size);
    return p;
}

void ReleaseLargeBlock(uint8_t* p, size_t capacity) noexcept {
    if (!p) return;
    ORV_POISON(p, capacity);
    if (g_cache.Put(p, capacity)) return;
    ORV_UNPOISON(p, capacity);
    delete[] p;
}

}  // namespace detail

size_t CachedBlockCount() { return g_cache.Count(); }
size_t CachedBlockBytes() { return g_cache.Bytes(); }
void ReleaseCachedBlocks() { g_cache.ReleaseAll(); }
void SetCachedBlockLimits(size_t blocks, size_t bytes) { g_cache.SetLimits(blocks, bytes); }

}  // namespace orv
