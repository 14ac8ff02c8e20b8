/*
 * Serves bytes from a memory block or a descriptor through one pos/fill window. ReadExact and Skip
 * drain the window and call Refill when it is empty. Refill slides and may reallocate the buffer,
 * so offsets and pointers taken from data() before it are stale afterwards.
 */
#include "archives/formats/InputBuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orv::archives {

InputBuffer::InputBuffer(std::span<const uint8_t> memory) : data_(memory.data()) {
    fill = memory.size();
    bytesRead_ = memory.size();
}

InputBuffer::InputBuffer(int fd) : fd_(fd), own_(kKeep + kChunk + kKeep) { data_ = own_.data(); }

size_t InputBuffer::Refill() {
    // A memory source keeps fd_ at -1, so its first fill is all it gets.
    if (fd_ < 0 || readError_) return 0;
    // Keep up to kKeep bytes of history before pos, and everything not yet consumed.
    size_t keepFrom = pos > kKeep ? pos - kKeep : 0;
    // With pos and fill both at 32832, 32768 bytes are dropped and both become 64.
    if (keepFrom > 0) {
        std::memmove(own_.data(), own_.data() + keepFrom, fill - keepFrom);
        pos -= keepFrom;
        fill -= keepFrom;
    }
    if (own_.size() < fill + kChunk) own_.resize(fill + kChunk);
    data_ = own_.data();
    size_t got = 0;
    while (got < kChunk) {
        ssize_t n = ::read(fd_, own_.data() + fill + got, kChunk - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes read before the error are still returned; later calls give 0.
            readError_ = true;
            break;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    fill += got;
    bytesRead_ += got;
    return got;
}

// On false, the bytes that did arrive are already copied and consumed.
bool InputBuffer::ReadExact(uint8_t* out, size_t n) {
    while (n > 0) {
        if (pos >= fill && Refill() == 0) return false;
        size_t take = std::min(n, fill - pos);
        std::memcpy(out, data_ + pos, take);
        pos += take;
        out += take;
        n -= take;
    }
    return true;
}

bool InputBuffer::Skip(uint64_t n) {
    while (n > 0) {
        if (pos >= fill && Refill() == 0) return false;
        // The 64-bit minimum keeps a large n from being truncated before the comparison.
        size_t take = size_t(std::min<uint64_t>(n, fill - pos));
        pos += take;
        n -= take;
    }
    return true;
}

}  // namespace orv::archives
