// compress (LZW), pack (static Huffman) and LZH-packed single files.
//
// compress: after the magic, a flag byte (bits 0-4 the largest code width, at most 16; bit 7
// block mode, in which code 256 clears the table). Codes start at 9 bits, packed least
// significant bit first, and are written in groups of eight codes of one width: when the width
// grows or the table is cleared, the rest of the current group is padding. A code equal to the
// next free entry stands for the previous string plus its own first byte.
//
// pack: the unpacked length (4 bytes, most significant first), the longest code length L, a
// leaf count per length, then the leaf bytes by length; length L has one byte more than its
// count and, after them, an end-of-data leaf without a byte. At each length the codes below
// the number of internal nodes of that level are prefixes of longer codes, the rest are
// leaves. The decoded length must equal the stored one.
//
// LZH: the static-Huffman stream of StaticHuffmanLz.h with an 8 KB window; a block count of 0
// or a bad table ends the data.
#include "archives/formats/LegacyDecoders.h"

#include <cstring>
#include <vector>

#include "archives/formats/StaticHuffmanLz.h"

namespace orv::archives {
namespace {

// Collects output and passes it on in blocks.
class OutputBlock {
public:
    explicit OutputBlock(InflateOutput& out, size_t size = 16384) : out_(out) { buf_.reserve(size); }
    bool Put(uint8_t c) {
        buf_.push_back(c);
        return buf_.size() < buf_.capacity() || Flush();
    }
    bool Flush() {
        if (!buf_.empty() && !out_.Write(buf_.data(), buf_.size())) return false;
        written_ += buf_.size();
        buf_.clear();
        return true;
    }
    uint64_t Written() const { return written_ + buf_.size(); }

private:
    InflateOutput& out_;
    std::vector<uint8_t> buf_;
    uint64_t written_ = 0;
};

// Least-significant-first bits over the input, with the absolute bit position.
class LsbBits {
public:
    explicit LsbBits(InputBuffer& in) : in_(in) {}
    // False when the input has fewer than n bits left.
    bool Get(unsigned n, uint32_t& v) {
        while (count_ < n) {
            int b = in_.NextByte();
            if (b < 0) return false;
            buf_ |= uint64_t(b) << count_;
            count_ += 8;
        }
        v = uint32_t(buf_ & ((uint64_t(1) << n) - 1));
        buf_ >>= n;
        count_ -= n;
        pos_ += n;
        return true;
    }
    // Skips forward to bit position `to`. False at the end of the input.
    bool SkipTo(uint64_t to) {
        while (pos_ < to) {
            uint32_t dummy;
            unsigned n = unsigned(std::min<uint64_t>(to - pos_, 16));
            if (!Get(n, dummy)) return false;
        }
        return true;
    }
    uint64_t Pos() const { return pos_; }

private:
    InputBuffer& in_;
    uint64_t buf_ = 0;
    unsigned count_ = 0;
    uint64_t pos_ = 0;
};

}  // namespace

LegacyResult DecodeCompressLzw(InputBuffer& in, InflateOutput& out) {
    int flag = in.NextByte();
    if (flag < 0) return LegacyResult::BadData;
    const unsigned maxBits = unsigned(flag) & 0x1F;
    const bool blockMode = (flag & 0x80) != 0;
    if (maxBits > 16 || maxBits < 9) return LegacyResult::BadData;
    const uint32_t maxMaxCode = 1u << maxBits;
    std::vector<uint16_t> prefix(65536);
    std::vector<uint8_t> suffix(65536);
    for (unsigned i = 0; i < 256; ++i) suffix[i] = uint8_t(i);
    std::vector<uint8_t> stack(65536 + 1);

    // At the largest width every code up to 2^width is usable (the table stops growing).
    auto initialMaxCode = [&]() { return maxBits == 9 ? maxMaxCode : (1u << 9) - 1; };
    unsigned bits = 9;
    uint32_t maxCode = initialMaxCode();
    uint32_t freeEnt = blockMode ? 257 : 256;
    LsbBits reader(in);
    uint64_t groupStart = 0;
    auto skipGroup = [&]() {
        uint64_t groupBits = uint64_t(bits) * 8;
        uint64_t used = reader.Pos() - groupStart;
        uint64_t end = groupStart + (used + groupBits - 1) / groupBits * groupBits;
        bool ok = reader.SkipTo(end);
        groupStart = reader.Pos();
        return ok;
    };
    OutputBlock output(out);
    int64_t oldCode = -1;
    uint8_t finChar = 0;
    for (;;) {
        if (freeEnt > maxCode && bits < maxBits) {
            if (!skipGroup()) break;
            ++bits;
            maxCode = bits == maxBits ? maxMaxCode : (1u << bits) - 1;
        }
        uint32_t code;
        if (!reader.Get(bits, code)) break;  // the last whole code has been read
        if (oldCode < 0) {
            if (code >= 256) return LegacyResult::BadData;
            oldCode = code;
            finChar = uint8_t(code);
            if (!output.Put(finChar)) return LegacyResult::OutputRefused;
            continue;
        }
        if (code == 256 && blockMode) {
            freeEnt = 256;
            if (!skipGroup()) break;
            bits = 9;
            maxCode = initialMaxCode();
            continue;
        }
        uint32_t inCode = code;
        size_t sp = 0;
        if (code >= freeEnt) {
            if (code > freeEnt) return LegacyResult::BadData;
            stack[sp++] = finChar;
            code = uint32_t(oldCode);
        }
        while (code >= 256) {
            if (sp >= stack.size() - 1) return LegacyResult::BadData;
            stack[sp++] = suffix[code];
            code = prefix[code];
        }
        finChar = suffix[code];
        stack[sp++] = finChar;
        while (sp > 0)
            if (!output.Put(stack[--sp])) return LegacyResult::OutputRefused;
        if (freeEnt < maxMaxCode) {
            prefix[freeEnt] = uint16_t(oldCode);
            suffix[freeEnt] = finChar;
            ++freeEnt;
        }
        oldCode = inCode;
    }
    if (in.ReadError()) return LegacyResult::BadData;
    return output.Flush() ? LegacyResult::Ok : LegacyResult::OutputRefused;
}

LegacyResult DecodePack(InputBuffer& in, InflateOutput& out) {
    uint8_t head[5];
    if (!in.ReadExact(head, 5)) return LegacyResult::BadData;
    const uint64_t length = uint64_t(head[0]) << 24 | uint64_t(head[1]) << 16 | uint64_t(head[2]) << 8 | head[3];
    const unsigned maxLen = head[4];
    if (maxLen == 0 || maxLen > 25) return LegacyResult::BadData;
    unsigned leaves[26] = {};
    unsigned total = 0;
    for (unsigned len = 1; len <= maxLen; ++len) {
        int c = in.NextByte();
        if (c < 0) return LegacyResult::BadData;
        leaves[len] = unsigned(c);
        total += leaves[len];
    }
    leaves[maxLen] += 1;  // one leaf byte more than the count says
    total += 1;
    if (total > 256) return LegacyResult::BadData;
    std::vector<uint8_t> literal(total);
    unsigned base[26] = {};
    unsigned at = 0;
    for (unsigned len = 1; len <= maxLen; ++len) {
        base[len] = at;
        for (unsigned i = 0; i < leaves[len]; ++i) {
            int c = in.NextByte();
            if (c < 0) return LegacyResult::BadData;
            literal[at++] = uint8_t(c);
        }
    }
    leaves[maxLen] += 1;  // the end-of-data leaf
    // Internal nodes per level, from the longest codes up.
    unsigned nodes[27] = {};  // nodes[maxLen] stays 0: the longest codes are all leaves
    for (unsigned len = maxLen - 1; len >= 1; --len) nodes[len] = (nodes[len + 1] + leaves[len + 1]) / 2;
    const unsigned eob = leaves[maxLen] - 1;

    OutputBlock output(out, 32768);
    uint32_t acc = 0;
    int accBits = 0;
    auto nextBit = [&](unsigned& bit) {
        if (accBits == 0) {
            int c = in.NextByte();
            if (c < 0) return false;
            acc = uint32_t(c);
            accBits = 8;
        }
        --accBits;
        bit = (acc >> accBits) & 1;
        return true;
    };
    for (;;) {
        unsigned code = 0, len = 0;
        for (;;) {
            unsigned bit;
            if (!nextBit(bit)) return LegacyResult::BadData;
            code = code << 1 | bit;
            ++len;
            if (len > maxLen) return LegacyResult::BadData;
            if (code >= nodes[len]) break;
        }
        unsigned leaf = code - nodes[len];
        if (leaf >= leaves[len]) return LegacyResult::BadData;
        if (len == maxLen && leaf == eob) break;
        unsigned index = base[len] + leaf;
        if (index >= literal.size()) return LegacyResult::BadData;
        if (!output.Put(literal[index])) return LegacyResult::OutputRefused;
        if (output.Written() > length) return LegacyResult::BadData;
    }
    if (!output.Flush()) return LegacyResult::OutputRefused;
    return output.Written() == length ? LegacyResult::Ok : LegacyResult::BadData;
}

namespace {

// The gzip reader's input buffer as a byte source. Finish() leaves the buffer's position just
// after the last byte the decoder used: the decoder's read-ahead is at most 8 bytes, and a
// refill keeps the 64 bytes before the position, so those bytes are still there to give back.
class BufferedSource final : public ByteSource {
public:
    explicit BufferedSource(InputBuffer& in) : in_(in) { Point(); }
    bool Refill() override {
        in_.pos = in_.fill;
        bool more = in_.Refill() > 0;
        Point();
        return more;
    }
    void Finish(unsigned unread) {
        size_t at = size_t(next - in_.data());
        in_.pos = at >= unread ? at - unread : 0;
    }

private:
    void Point() {
        next = in_.data() + in_.pos;
        end = in_.data() + in_.fill;
    }
    InputBuffer& in_;
};

}  // namespace

LegacyResult DecodeGzipLzh(InputBuffer& in, InflateOutput& out) {
    constexpr unsigned kWindow = 8192;
    BufferedSource source(in);
    StaticHuffmanDecoder decoder({kWindow, 14, 4}, source);
    std::vector<uint8_t> window(kWindow, 0);
    unsigned pos = 0;
    auto flush = [&]() {
        bool ok = pos == 0 || out.Write(window.data(), pos);
        pos = 0;
        return ok;
    };
    for (;;) {
        unsigned symbol;
        auto status = decoder.DecodeLiteralOrLength(symbol);
        if (status != StaticHuffmanDecoder::Status::Symbol) break;
        if (symbol < 256) {
            window[pos++] = uint8_t(symbol);
            if (pos == kWindow && !flush()) return LegacyResult::OutputRefused;
            continue;
        }
        unsigned length = symbol - 253, distance;
        if (!decoder.DecodeDistance(distance)) break;
        unsigned from = (pos + kWindow - (distance + 1) % kWindow) % kWindow;
        while (length-- > 0) {
            window[pos++] = window[from];
            from = (from + 1) % kWindow;
            if (pos == kWindow && !flush()) return LegacyResult::OutputRefused;
        }
    }
    // The bytes after the data (a gzip trailer, another member) stay in the input.
    source.Finish(decoder.UnreadBytes());
    if (in.ReadError()) return LegacyResult::BadData;
    return flush() ? LegacyResult::Ok : LegacyResult::OutputRefused;
}

}  // namespace orv::archives
