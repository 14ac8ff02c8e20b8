// LZ77 with static Huffman codes sent at the start of every block: the scheme of LHA's -lh4-
// and -lh5- methods, ARJ's methods 1-3, and gzip's LZH files (1F A0). One decoder, with the
// window and position-code parameters of its user.
#pragma once

#include <cstdint>

#include "archives/formats/ByteSource.h"

namespace orv::archives {

struct StaticHuffmanParams {
    unsigned windowSize = 8192;
    unsigned positionCodes = 14;  // NP
    unsigned positionBits = 4;    // bits of the position-code count
    // gzip's LZH files end at a block count of 0; the archive readers stop at the entry's
    // unpacked size and take a count of 0 as 65,536 symbols.
    bool zeroCountEnds = true;
};

class StaticHuffmanDecoder {
public:
    static constexpr unsigned kLiteralCodes = 510;  // NC: 256 literals and lengths 3..256
    static constexpr unsigned kLengthCodes = 19;    // NT

    // Reads `in` from its current byte; past its end zeros are read. The decoder takes whole
    // bytes ahead of the bits it has used (at most 8): UnreadBytes() tells how many of them
    // were real input, for a caller that goes on reading the same input after the data.
    StaticHuffmanDecoder(const StaticHuffmanParams& params, ByteSource& in);

    enum class Status { Symbol, EndOfData, BadTable };
    // The next literal-or-length symbol (0..509). Codes that the table resolves in one
    // lookup are decoded inline; block starts and longer codes take the out-of-line path.
    Status DecodeLiteralOrLength(unsigned& symbol) {
        if (blockLeft_ != 0) {
            Need(12);
            const unsigned j = literalTable_[uint32_t(bits_ >> (count_ - 12)) & 0xFFF];
            if (j < kLiteralCodes) {
                --blockLeft_;
                count_ -= literalLen_[j];
                symbol = j;
                return Status::Symbol;
            }
        }
        return DecodeLiteralOrLengthSlow(symbol);
    }
    // The next distance value d: a copy from d + 1 bytes back.
    bool DecodeDistance(unsigned& distance) {
        Need(8);
        const unsigned j = smallTable_[uint32_t(bits_ >> (count_ - 8)) & 0xFF];
        if (j >= p_.positionCodes) return DecodeDistanceSlow(distance);
        count_ -= smallLen_[j];
        distance = j == 0 ? 0 : (1u << (j - 1)) + Get(j - 1);
        return true;
    }
    // Whole input bytes taken into the bit buffer but not used (the zeros read past the end
    // of the input not counted).
    unsigned UnreadBytes() const {
        unsigned whole = count_ / 8;
        return whole > padding_ ? whole - padding_ : 0;
    }

private:
    // Makes at least n (up to 32) bits available.
    void Need(unsigned n) {
        if (count_ >= n) return;
        if (in_.end - in_.next >= 8) {
            // Eight bytes in the buffer: top the bit buffer up to 57-64 bits in one go.
            while (count_ <= 56) {
                bits_ = bits_ << 8 | *in_.next++;
                count_ += 8;
            }
            return;
        }
        NeedSlow(n);
    }
    void NeedSlow(unsigned n);
    uint32_t Peek(unsigned n) {
        Need(n);
        return n == 0 ? 0 : uint32_t(bits_ >> (count_ - n)) & ((1u << n) - 1);
    }
    void Drop(unsigned n) {
        Need(n);
        count_ -= n;
    }
    uint32_t Get(unsigned n) {
        uint32_t v = Peek(n);
        Drop(n);
        return v;
    }
    Status DecodeLiteralOrLengthSlow(unsigned& symbol);
    bool DecodeDistanceSlow(unsigned& distance);
    bool ReadCodeLengthTable(unsigned count, unsigned bits, int special);
    bool ReadLiteralLengthTable();
    bool MakeDecodeTable(unsigned symbols, const uint8_t* lengths, unsigned tableBits, uint16_t* table,
                         unsigned tableSize);
    // Follows tree links for a code longer than the table, from bit `first` (0 = top).
    bool Walk(unsigned& node, unsigned symbols, unsigned first);

    StaticHuffmanParams p_;
    ByteSource& in_;
    uint64_t bits_ = 0;
    unsigned count_ = 0;
    unsigned padding_ = 0;  // zero bytes taken past the end of the input
    unsigned blockLeft_ = 0;
    uint8_t literalLen_[kLiteralCodes] = {};
    uint8_t smallLen_[32] = {};  // code-length codes and position codes
    uint16_t literalTable_[4096] = {};
    uint16_t smallTable_[256] = {};
    uint16_t left_[2 * kLiteralCodes - 1] = {};
    uint16_t right_[2 * kLiteralCodes - 1] = {};
};

}  // namespace orv::archives
