// A byte input read a buffer at a time. Readers take bytes inline from [next, end) and call
// Refill() only when the buffer is used up, so a decoder that reads byte by byte or bit by bit
// pays one call per buffer rather than one per byte.
#pragma once

#include <cstdint>

namespace orv::archives {

class ByteSource {
public:
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;

    // Makes the next bytes available at [next, end); false at the end of the input (or on a
    // read error the source records itself).
    virtual bool Refill() = 0;

    // The next byte, or -1 at the end.
    int Next() {
        if (next == end && !Refill()) return -1;
        return *next++;
    }

protected:
    ByteSource() = default;
    ~ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
};

}  // namespace orv::archives
