// The string table is one flat array of 32-bit slots, each holding the 20-bit key (prefix code
// and next byte) above the 12-bit code it was given, so that a probe costs one load; it is small
// enough (32 KB) to stay in the first-level cache and to clear with one memset. Codes go out
// through a 64-bit accumulator, 32 bits at a time.
#include "imaging/formats/TiffLzw.h"

#include <cstring>

namespace img {

namespace {

constexpr uint32_t kClear = 256, kEnd = 257, kFirst = 258;
// The table is cleared when the next code would be 4094, leaving room for the reader, which
// adds an entry after every code, to stay within 12 bits.
constexpr uint32_t kResetAt = 4094;
constexpr unsigned kSlotBits = 13;  // 8192 slots: under half full when the table is
constexpr uint32_t kSlots = 1u << kSlotBits, kMask = kSlots - 1;

inline uint32_t Slot(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }

class BitSink {
public:
    explicit BitSink(uint8_t* out) : out_(out) {}
    void Put(uint32_t code, unsigned width) {
        acc_ = (acc_ << width) | code;
        bits_ += width;
        if (bits_ >= 32) {
            bits_ -= 32;
            const uint32_t v = uint32_t(acc_ >> bits_);
            out_[0] = uint8_t(v >> 24), out_[1] = uint8_t(v >> 16), out_[2] = uint8_t(v >> 8), out_[3] = uint8_t(v);
            out_ += 4;
        }
    }
    // The last bits, padded with zeros to a whole byte; the end of the output.
    uint8_t* Finish() {
        if (bits_ > 0) {
            const uint32_t v = uint32_t(acc_ << (32 - bits_));
            for (unsigned i = 0; i < (bits_ + 7) / 8; ++i) *out_++ = uint8_t(v >> (24 - 8 * i));
        }
        bits_ = 0;
        return out_;
    }

private:
    uint8_t* out_;
    uint64_t acc_ = 0;
    unsigned bits_ = 0;
};

}  // namespace

TiffLzwEncoder::TiffLzwEncoder() : table_(new uint32_t[kSlots]) {}
TiffLzwEncoder::~TiffLzwEncoder() = default;

size_t TiffLzwEncoder::MaxEncodedSize(size_t n) {
    // At most a 12-bit code per input byte, plus the Clear codes, End-of-Information and padding.
    return n + n / 2 + n / 1024 + 16;
}

size_t TiffLzwEncoder::Encode(const uint8_t* in, size_t n, uint8_t* out) {
    uint32_t* const table = table_.get();
    std::memset(table, 0, kSlots * sizeof(uint32_t));
    BitSink sink(out);
    unsigned width = 9;
    uint32_t next = kFirst, maxCode = 511;
    sink.Put(kClear, width);
    if (n == 0) {
        sink.Put(kEnd, width);
        return size_t(sink.Finish() - out);
    }
    uint32_t prefix = in[0];
    for (size_t i = 1; i < n; ++i) {
        const uint32_t byte = in[i];
        const uint32_t key = (prefix << 8) | byte;
        uint32_t slot = Slot(key);
        uint32_t entry;
        while ((entry = table[slot]) != 0 && (entry >> 12) != key) slot = (slot + 1) & kMask;
        if (entry != 0) {
            prefix = entry & 0xFFF;
            continue;
        }
        sink.Put(prefix, width);
        table[slot] = (key << 12) | next;
        prefix = byte;
        if (++next > maxCode || next == kResetAt) [[unlikely]] {
            if (next == kResetAt) {
                sink.Put(kClear, width);
                std::memset(table, 0, kSlots * sizeof(uint32_t));
                next = kFirst, width = 9, maxCode = 511;
            } else {
                ++width;
                maxCode = (1u << width) - 1;
            }
        }
    }
    sink.Put(prefix, width);
    // The reader adds an entry for the last code too, and may widen before End-of-Information.
    if (++next == kResetAt) {
        sink.Put(kClear, width);
        width = 9;
    } else if (next > maxCode) {
        ++width;
    }
    sink.Put(kEnd, width);
    return size_t(sink.Finish() - out);
}

}  // namespace img
