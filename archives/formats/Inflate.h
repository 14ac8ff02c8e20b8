// DEFLATE decoder (RFC 1951) of the gzip reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archives/formats/InputBuffer.h"

namespace orv::archives {

enum class InflateResult : int {
    Ok = 0,
    BadData = 1,   // invalid or truncated data, a distance before the start of the output
    BadBlock = 2,  // block type 3, or an over-subscribed code
    NoMemory = 3,
    OutputRefused = 4,  // the output sink refused bytes (write error or a size limit)
};

// Receives decoded bytes in pieces of up to a few hundred KB.
class InflateOutput {
public:
    virtual ~InflateOutput() = default;
    virtual bool Write(const uint8_t* data, size_t size) = 0;
};

// One decoder; reusable for stream after stream. Not thread-safe; one per thread.
class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Decodes one stream from `in`. On success the input position is the first byte after the
    // stream (whole bytes the decoder read ahead are given back), so a trailer can follow.
    InflateResult InflateData(InputBuffer& in, InflateOutput& out);

    // Bytes written to the output by the last call.
    uint64_t BytesOut() const { return bytesOut_; }

    struct State;  // tables and window, defined in Inflate.cpp

private:
    std::unique_ptr<State> s_;
    uint64_t bytesOut_ = 0;
};

// Convenience for tests, fuzzers and benchmarks: decodes a whole raw DEFLATE stream in memory.
InflateResult InflateBuffer(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t* consumed = nullptr);

}  // namespace orv::archives
