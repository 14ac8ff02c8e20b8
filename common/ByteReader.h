// Bounds-checked reading of binary data: files, archive headers, protocol frames.
//
// The reader never reads past its span. The first failed read marks it failed ("sticky"), and
// every later read fails too, so a parser may read a run of fields and check Ok() once.
// Values fail to zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv {

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), size_(size) {}
    explicit ByteReader(std::span<const uint8_t> s) : p_(s.data()), size_(s.size()) {}
    explicit ByteReader(std::string_view s) : ByteReader(s.data(), s.size()) {}

    bool Ok() const { return ok_; }
    size_t Size() const { return size_; }
    size_t Pos() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ == size_; }
    const uint8_t* Data() const { return p_; }

    // Position changes; false (and failed) when outside the span.
    bool Seek(size_t pos);
    bool Skip(size_t n);
    // True when n more bytes can be read (does not fail the reader).
    bool Has(size_t n) const { return ok_ && n <= size_ - pos_; }

    uint8_t U8();
    uint16_t U16LE();
    uint16_t U16BE();
    uint32_t U24LE();
    uint32_t U24BE();
    uint32_t U32LE();
    uint32_t U32BE();
    uint64_t U64LE();
    uint64_t U64BE();
    int8_t I8() { return static_cast<int8_t>(U8()); }
    int16_t I16LE() { return static_cast<int16_t>(U16LE()); }
    int16_t I16BE() { return static_cast<int16_t>(U16BE()); }
    int32_t I32LE() { return static_cast<int32_t>(U32LE()); }
    int32_t I32BE() { return static_cast<int32_t>(U32BE()); }
    int64_t I64LE() { return static_cast<int64_t>(U64LE()); }

    // n bytes as a view into the data (empty span on failure).
    std::span<const uint8_t> Bytes(size_t n);
    bool CopyTo(void* dst, size_t n);
    // n bytes as text, cut at the first NUL (fixed-size name fields).
    std::string FixedString(size_t n);
    // Bytes up to a NUL, which is consumed; fails when no NUL comes before the end.
    std::string CString();

    // A reader over the next n bytes; this reader moves past them.
    ByteReader Sub(size_t n);

    // Marks the reader failed (a parser found a bad value).
    void Fail() { ok_ = false; }

private:
    // The next n bytes, or null (and failed) when fewer remain; a failed reader stays failed.
    const uint8_t* Take(size_t n);

    const uint8_t* p_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Plain loads from a pointer the caller has already bounds-checked.
inline uint16_t LoadU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint16_t LoadU16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t LoadU32LE(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t LoadU32BE(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void StoreU16LE(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreU32LE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void StoreU16BE(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void StoreU32BE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// ---- Variable-length integers ----

// A little-endian base-128 number (the RAR 5 "vint"): 7 bits a byte, the high bit set on every
// byte but the last. Fails the reader and answers 0 when the number runs past the end of the
// data or beyond 64 bits.
inline uint64_t ReadVarUInt(ByteReader& r) {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (!r.Has(1)) break;
        uint8_t b = r.U8();
        if (shift == 63 && (b & 0x7E)) break;  // bits past the 64th
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
    r.Fail();
    return 0;
}

// The accessors are inline: parsers read millions of fields, and a call per field costs more
// than the load itself. They test the failure flag rather than the pointer, so that after a
// Has() check the compiler sees no test at all and can vectorize a loop of reads.
inline const uint8_t* ByteReader::Take(size_t n) {
    if (!ok_ || n > size_ - pos_) [[unlikely]] {
        ok_ = false;
        return nullptr;
    }
    const uint8_t* p = p_ + pos_;
    pos_ += n;
    return p;
}
inline bool ByteReader::Seek(size_t pos) {
    if (!ok_ || pos > size_) return ok_ = false;
    pos_ = pos;
    return true;
}
inline bool ByteReader::Skip(size_t n) {
    Take(n);
    return ok_;
}
inline uint8_t ByteReader::U8() {
    const uint8_t* p = Take(1);
    return ok_ ? p[0] : 0;
}
inline uint16_t ByteReader::U16LE() {
    const uint8_t* p = Take(2);
    return ok_ ? LoadU16LE(p) : 0;
}
inline uint16_t ByteReader::U16BE() {
    const uint8_t* p = Take(2);
    return ok_ ? LoadU16BE(p) : 0;
}
inline uint32_t ByteReader::U24LE() {
    const uint8_t* p = Take(3);
    return ok_ ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) : 0;
}
inline uint32_t ByteReader::U24BE() {
    const uint8_t* p = Take(3);
    return ok_ ? (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]) : 0;
}
inline uint32_t ByteReader::U32LE() {
    const uint8_t* p = Take(4);
    return ok_ ? LoadU32LE(p) : 0;
}
inline uint32_t ByteReader::U32BE() {
    const uint8_t* p = Take(4);
    return ok_ ? LoadU32BE(p) : 0;
}
inline uint64_t ByteReader::U64LE() {
    const uint8_t* p = Take(8);
    return ok_ ? uint64_t(LoadU32LE(p)) | (uint64_t(LoadU32LE(p + 4)) << 32) : 0;
}
inline uint64_t ByteReader::U64BE() {
    const uint8_t* p = Take(8);
    return ok_ ? (uint64_t(LoadU32BE(p)) << 32) | uint64_t(LoadU32BE(p + 4)) : 0;
}

}  // namespace orv
