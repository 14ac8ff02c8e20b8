/*
 * Implements the block and text reads of ByteReader, mostly on top of Take, which checks the
 * bounds and moves the position.
 */
#include "common/ByteReader.h"

#include <cstring>

namespace orv {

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

// Consumes all n bytes even when the text is shorter: "AB" and two NULs with n = 4 gives "AB" and
// moves four bytes.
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

// A failed Sub fails both readers, but later failures in the child do not reach this one.
ByteReader ByteReader::Sub(size_t n) {
    const uint8_t* p = Take(n);
    ByteReader r;
    if (p)
        r = ByteReader(p, n);
    else
        r.ok_ = false;
    return r;
}

}  // namespace orv
