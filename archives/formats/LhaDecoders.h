// The compression methods of LHA archives: stored (-lh0-, -lz4-), the adaptive-Huffman methods
// -lh1- and -lh2-, the simple static code of -lh3-, the static-Huffman blocks of -lh4- and -lh5-
// (StaticHuffmanDecoder), and the older LZSS methods -lzs- and -lz5-. Every method is an LZ77
// scheme over a window that starts filled with blanks (-lz5- with a fixed pattern), so a
// distance that reaches before the start of the data copies those bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "archives/formats/ByteSource.h"

namespace orv::archives {

// The packed bytes of one entry, read a buffer at a time through `fill`, which returns how many
// bytes it placed (0 at the end). Bytes asked for after the end read as 0.
class LhaInput final : public ByteSource {
public:
    using Fill = std::function<size_t(uint8_t* buffer, size_t capacity)>;
    explicit LhaInput(Fill fill) : fill_(std::move(fill)) {}
    // The next byte; past the end of the data, zeros (the bit readers read a little ahead).
    uint8_t NextOrZero() {
        int b = Next();
        if (b >= 0) return uint8_t(b);
        ++zerosPastEnd_;
        return 0;
    }
    // More zeros were read past the end than any whole stream reads ahead: the data is cut short.
    bool RanDry() const { return zerosPastEnd_ > kReadAhead; }

    bool Refill() override {
        if (ended_) return false;
        size_t len = fill_(buf_, sizeof buf_);
        if (len == 0 || len > sizeof buf_) {
            ended_ = true;
            next = end = buf_;
            return false;
        }
        next = buf_;
        end = buf_ + len;
        return true;
    }

private:
    static constexpr uint64_t kReadAhead = 64;
    Fill fill_;
    uint64_t zerosPastEnd_ = 0;
    uint8_t buf_[1 << 15];
    bool ended_ = false;
};

// Method numbers of the extraction table, in the order the ids are written there.
enum class LhaMethod { Lh0, Lh1, Lh2, Lh3, Lh4, Lh5, Lzs, Lz5, Lz4 };

// The method for an id compared exactly ("-lh5-", not "-LH5-"); false for ids that do not
// extract (-lhd-, -lh6-, -lh7- and unknown ones).
bool LhaMethodFromId(std::string_view id, LhaMethod& method);

enum class LhaDecodeResult {
    Ok,
    BadData,      // a -lh4-/-lh5- code table that is not a code, or stored data cut short
    OutputFailed  // the sink refused
};

// Decodes one entry of `size` bytes. `sink` gets the data in order, never more than `size`
// bytes in all. Damaged data of the other methods is not detected here: it shows as a CRC
// mismatch of the result.
LhaDecodeResult DecodeLhaData(LhaMethod method, uint64_t size, LhaInput& in,
                              const std::function<bool(const uint8_t*, size_t)>& sink);

}  // namespace orv::archives
