// A pull buffer over a file descriptor or a block of memory, shared by the gzip reader and its
// decoders. Bytes are taken at data()[pos] while pos < fill; Refill() brings more. A refill
// keeps the 64 bytes before pos, so a decoder that read ahead (the DEFLATE bit buffer) can give
// whole bytes back by lowering pos.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orv::archives {

class InputBuffer {
public:
    static constexpr size_t kChunk = 32768;
    static constexpr size_t kKeep = 64;

    explicit InputBuffer(std::span<const uint8_t> memory);
    explicit InputBuffer(int fd);  // not owned

    const uint8_t* data() const { return data_; }
    size_t pos = 0;
    size_t fill = 0;

    // Reads more after the unconsumed bytes. Returns how many came in; 0 at the end of the
    // input or on a read error (then ReadError() is true).
    size_t Refill();
    bool ReadError() const { return readError_; }
    // Total bytes taken from the source so far.
    uint64_t BytesRead() const { return bytesRead_; }
    // Bytes consumed so far (read minus what is still unread in the buffer).
    uint64_t Consumed() const { return bytesRead_ - (fill - pos); }

    // The next byte, or -1 at the end.
    int NextByte() {
        if (pos < fill || Refill() > 0) return data_[pos++];
        return -1;
    }
    bool ReadExact(uint8_t* out, size_t n);
    bool Skip(uint64_t n);
    // True when no byte is left.
    bool AtEnd() { return pos >= fill && Refill() == 0; }

private:
    int fd_ = -1;
    std::vector<uint8_t> own_;
    const uint8_t* data_ = nullptr;
    uint64_t bytesRead_ = 0;
    bool readError_ = false;
};

}  // namespace orv::archives
