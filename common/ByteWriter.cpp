#include "common/ByteWriter.h"

#include "common/ByteReader.h"

namespace orv {

void ByteWriter::FixedString(std::string_view s, size_t n) {
    size_t k = s.size() < n ? s.size() : n;
    Bytes(s.data(), k);
    Zeros(n - k);
}

bool ByteWriter::PatchU16LE(size_t pos, uint16_t v) {
    if (pos > buf_.size() || buf_.size() - pos < 2) return false;
    StoreU16LE(&buf_[pos], v);
    return true;
}

bool ByteWriter::PatchU32LE(size_t pos, uint32_t v) {
    if (pos > buf_.size() || buf_.size() - pos < 4) return false;
    StoreU32LE(&buf_[pos], v);
    return true;
}

bool ByteWriter::PatchU32BE(size_t pos, uint32_t v) {
    if (pos > buf_.size() || buf_.size() - pos < 4) return false;
    StoreU32BE(&buf_[pos], v);
    return true;
}

}  // namespace orv
