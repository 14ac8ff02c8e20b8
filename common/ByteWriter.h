// Building binary data field by field (file headers, protocol frames), little or big endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orv {

class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(size_t reserve) { buf_.reserve(reserve); }

    void U8(uint8_t v) { buf_.push_back(v); }
    void U16LE(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U16BE(uint16_t v) {
        U8(uint8_t(v >> 8));
        U8(uint8_t(v));
    }
    void U32LE(uint32_t v) {
        U16LE(uint16_t(v));
        U16LE(uint16_t(v >> 16));
    }
    void U32BE(uint32_t v) {
        U16BE(uint16_t(v >> 16));
        U16BE(uint16_t(v));
    }
    void U64LE(uint64_t v) {
        U32LE(uint32_t(v));
        U32LE(uint32_t(v >> 32));
    }
    void U64BE(uint64_t v) {
        U32BE(uint32_t(v >> 32));
        U32BE(uint32_t(v));
    }
    void I32LE(int32_t v) { U32LE(static_cast<uint32_t>(v)); }
    void Bytes(const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        buf_.insert(buf_.end(), b, b + n);
    }
    void Text(std::string_view s) { Bytes(s.data(), s.size()); }
    // The text cut or padded with NULs to exactly n bytes.
    void FixedString(std::string_view s, size_t n);
    void Zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }

    // Overwrite earlier fields (sizes and offsets known only later). False when out of range.
    bool PatchU16LE(size_t pos, uint16_t v);
    bool PatchU32LE(size_t pos, uint32_t v);
    bool PatchU32BE(size_t pos, uint32_t v);

    size_t Size() const { return buf_.size(); }
    const std::vector<uint8_t>& Data() const { return buf_; }
    std::vector<uint8_t> Take() { return std::move(buf_); }

private:
    std::vector<uint8_t> buf_;
};

}  // namespace orv
