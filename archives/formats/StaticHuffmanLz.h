// LZ77 with static Huffman codes sent at the start of every block: the scheme of LHA's -lh4-
// and -lh5- methods, ARJ's methods 1-3, and gzip's LZH files (1F A0). One decoder, with the
// window and position-code parameters of its user.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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

    // nextByte returns the next input byte, or -1 at the end (then zeros are read).
    StaticHuffmanDecoder(const StaticHuffmanParams& params, std::function<int()> nextByte);

    enum class Status { Symbol, EndOfData, BadTable };
    // The next literal-or-length symbol (0..509).
    Status DecodeLiteralOrLength(unsigned& symbol);
    // The next distance value d: a copy from d + 1 bytes back.
    bool DecodeDistance(unsigned& distance);

private:
    uint32_t Peek(unsigned n);
    void Drop(unsigned n);
    uint32_t Get(unsigned n) {
        uint32_t v = Peek(n);
        Drop(n);
        return v;
    }
    bool ReadCodeLengthTable(unsigned count, unsigned bits, int special);
    bool ReadLiteralLengthTable();
    bool MakeDecodeTable(unsigned symbols, const uint8_t* lengths, unsigned tableBits, uint16_t* table,
                         unsigned tableSize);
    // Follows tree links for a code longer than the table, from bit `first` (0 = top).
    bool Walk(unsigned& node, unsigned symbols, unsigned first);

    StaticHuffmanParams p_;
    std::function<int()> next_;
    uint64_t bits_ = 0;
    unsigned count_ = 0;
    unsigned blockLeft_ = 0;
    uint8_t literalLen_[kLiteralCodes] = {};
    uint8_t smallLen_[32] = {};  // code-length codes and position codes
    uint16_t literalTable_[4096] = {};
    uint16_t smallTable_[256] = {};
    uint16_t left_[2 * kLiteralCodes - 1] = {};
    uint16_t right_[2 * kLiteralCodes - 1] = {};
};

}  // namespace orv::archives
