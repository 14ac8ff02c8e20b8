// An owned, movable block of bytes for data handed between parts of the program (packed
// DIBs, clipboard data, drop lists in their byte form). Allocation failure leaves the block
// empty instead of throwing, so callers can report "out of memory" themselves.
//
// Large blocks (pictures) are taken from and given back to a small process-wide cache of
// recently freed blocks: fresh memory from the system costs a page fault per page on its first
// write, which for a picture costs more than the work done on it. The cache keeps a few blocks
// by size class, bounded in count and bytes, hands a block out only after it was freed, and
// gives everything back to the system when the program ends or when memory runs short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace orv {

namespace detail {

// Blocks of at least this many bytes go through the cache of freed blocks.
inline constexpr size_t kCachedBlockMin = size_t(1) << 20;

// A block of at least `size` bytes (size >= kCachedBlockMin); `capacity` receives its size
// class. Null when memory is short.
uint8_t* AcquireLargeBlock(size_t size, size_t& capacity) noexcept;
// Gives a block of AcquireLargeBlock back.
void ReleaseLargeBlock(uint8_t* p, size_t capacity) noexcept;

struct BlockDeleter {
    size_t capacity = 0;
    void operator()(uint8_t* p) const noexcept {
        if (capacity >= kCachedBlockMin)
            ReleaseLargeBlock(p, capacity);
        else
            delete[] p;
    }
};

}  // namespace detail

// The cache of freed large blocks: what it holds, and a way to give it all back at once.
size_t CachedBlockCount();
size_t CachedBlockBytes();
void ReleaseCachedBlocks();
// The size class a request of `size` bytes is served from (the request itself below
// kCachedBlockMin).
size_t BlockSizeClass(size_t size);
// The bounds of the cache: at most kMaxCachedBlocks blocks, kMaxCachedBytes bytes in all unless
// set otherwise (the count never above kMaxCachedBlocks; 0 blocks turns reuse off). Setting them
// gives the blocks held back.
inline constexpr size_t kMaxCachedBlocks = 4;
inline constexpr size_t kMaxCachedBytes = size_t(160) << 20;
void SetCachedBlockLimits(size_t blocks, size_t bytes);

class GlobalBlock {
public:
    GlobalBlock() = default;

    // A block of `size` bytes, zeroed when asked. Empty (IsNull()) when memory is short.
    static GlobalBlock Alloc(size_t size, bool zero = true) {
        GlobalBlock b;
        if (size == 0) return b;
        b.data_ = Raw(size);
        if (!b.data_) return b;
        if (zero) std::memset(b.data_.get(), 0, size);
        b.size_ = size;
        return b;
    }
    static GlobalBlock CopyOf(const void* p, size_t size) {
        GlobalBlock b = Alloc(size, false);
        if (!b.IsNull()) std::memcpy(b.data_.get(), p, size);
        return b;
    }

    // Changes the size, keeping the common prefix (new bytes zeroed). False when memory is short
    // (the block is then unchanged).
    bool Resize(size_t size) {
        if (size == size_) return true;
        if (size == 0) {
            Free();
            return true;
        }
        Ptr n = Raw(size);
        if (!n) return false;
        size_t keep = size < size_ ? size : size_;
        if (keep) std::memcpy(n.get(), data_.get(), keep);
        if (size > keep) std::memset(n.get() + keep, 0, size - keep);
        data_ = std::move(n);
        size_ = size;
        return true;
    }

    GlobalBlock Clone() const { return size_ ? CopyOf(data_.get(), size_) : GlobalBlock(); }
    void Free() {
        data_.reset();
        size_ = 0;
    }

    bool IsNull() const { return !data_; }
    size_t Size() const { return size_; }
    uint8_t* Data() { return data_.get(); }
    const uint8_t* Data() const { return data_.get(); }

private:
    using Ptr = std::unique_ptr<uint8_t[], detail::BlockDeleter>;
    static Ptr Raw(size_t size) {
        if (size < detail::kCachedBlockMin) return Ptr(new (std::nothrow) uint8_t[size], detail::BlockDeleter{size});
        size_t capacity = 0;
        uint8_t* p = detail::AcquireLargeBlock(size, capacity);
        return Ptr(p, detail::BlockDeleter{capacity});
    }

    Ptr data_;
    size_t size_ = 0;
};

}  // namespace orv
