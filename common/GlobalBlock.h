// An owned, movable block of bytes for data handed between parts of the program (packed
// DIBs, clipboard data, drop lists in their byte form). Allocation failure leaves the block
// empty instead of throwing, so callers can report "out of memory" themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace orv {

class GlobalBlock {
public:
    GlobalBlock() = default;

    // A block of `size` bytes, zeroed when asked. Empty (IsNull()) when memory is short.
    static GlobalBlock Alloc(size_t size, bool zero = true) {
        GlobalBlock b;
        if (size == 0) return b;
        b.data_.reset(new (std::nothrow) uint8_t[size]);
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
        std::unique_ptr<uint8_t[]> n(new (std::nothrow) uint8_t[size]);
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
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};

}  // namespace orv
