#include "common/ByteReader.h"

#include <cstring>

namespace orv {

const uint8_t* ByteReader::Take(size_t n) {
    if (!ok_ || n > size_ - pos_) {
        ok_ = false;
        return nullptr;
    }
    const uint8_t* p = p_ + pos_;
    pos_ += n;
    return p;
}

bool ByteReader::Seek(size_t pos) {
    if (!ok_ || pos > size_) return ok_ = false;
    pos_ = pos;
    return true;
}

bool ByteReader::Skip(size_t n) {
    Take(n);
    return ok_;
}

uint8_t ByteReader::U8() {
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
}
uint16_t ByteReader::U16LE() {
    const uint8_t* p = Take(2);
    return p ? LoadU16LE(p) : 0;
}
uint16_t ByteReader::U16BE() {
    const uint8_t* p = Take(2);
    return p ? LoadU16BE(p) : 0;
}
uint32_t ByteReader::U24LE() {
    const uint8_t* p = Take(3);
    return p ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) : 0;
}
uint32_t ByteReader::U24BE() {
    const uint8_t* p = Take(3);
    return p ? (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]) : 0;
}
uint32_t ByteReader::U32LE() {
    const uint8_t* p = Take(4);
    return p ? LoadU32LE(p) : 0;
}
uint32_t ByteReader::U32BE() {
    const uint8_t* p = Take(4);
    return p ? LoadU32BE(p) : 0;
}
uint64_t ByteReader::U64LE() {
    const uint8_t* p = Take(8);
    return p ? uint64_t(LoadU32LE(p)) | (uint64_t(LoadU32LE(p + 4)) << 32) : 0;
}
uint64_t ByteReader::U64BE() {
    const uint8_t* p = Take(8);
    return p ? (uint64_t(LoadU32BE(p)) << 32) | uint64_t(LoadU32BE(p + 4)) : 0;
}

std::span<const uint8_t> ByteReader::Bytes(size_t n) {
    const uint8_t* p = Take(n);
    return p ? std::span<const uint8_t>(p, n) : std::span<const uint8_t>();
}

bool ByteReader::CopyTo(void* dst, size_t n) {
    const uint8_t* p = Take(n);
    if (!p) return false;
    if (n) std::memcpy(dst, p, n);
    return true;
}

std::string ByteReader::FixedString(size_t n) {
    const uint8_t* p = Take(n);
    if (!p) return {};
    size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

std::string ByteReader::CString() {
    if (!ok_) return {};
    const void* nul = std::memchr(p_ + pos_, 0, size_ - pos_);
    if (!nul) {
        ok_ = false;
        return {};
    }
    size_t len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (p_ + pos_));
    std::string s(reinterpret_cast<const char*>(p_ + pos_), len);
    pos_ += len + 1;
    return s;
}

ByteReader ByteReader::Sub(size_t n) {
    const uint8_t* p = Take(n);
    ByteReader r;
    if (p) r = ByteReader(p, n);
    else r.ok_ = false;
    return r;
}

}  // namespace orv
