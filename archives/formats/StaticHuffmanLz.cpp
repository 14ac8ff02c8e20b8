// Static-Huffman LZ decoding (the LHA -lh5- family).
//
// Each block starts with a 16-bit count of literal-or-length symbols, then three code
// descriptions: the code-length code (19 symbols, lengths in 3-bit units with a unary
// extension for 7 and more, and a 2-bit run of zeros after the third), the literal/length code
// (510 symbols, lengths coded with the code-length code, runs of zeros as symbols 0-2) and
// the position code. Codes are canonical as LHA assigns them: per length, in symbol order,
// starting where the shorter lengths end. Bits are taken most significant first. Codes up to
// the table width resolve in one lookup; longer ones walk a tree built with the table. Every
// count is bounded by its array, and a code set that is not complete is a bad table.
#include "archives/formats/StaticHuffmanLz.h"

#include <cstring>

namespace orv::archives {

StaticHuffmanDecoder::StaticHuffmanDecoder(const StaticHuffmanParams& params, ByteSource& in) : p_(params), in_(in) {
    if (p_.positionCodes > 32) p_.positionCodes = 32;
}

void StaticHuffmanDecoder::NeedSlow(unsigned n) {
    // Near the end of a buffer or of the input: one byte at a time, only as many as asked.
    while (count_ < n) {
        int b = in_.Next();
        if (b < 0) {
            b = 0;
            if (padding_ < 8) ++padding_;
        }
        bits_ = bits_ << 8 | uint8_t(b);
        count_ += 8;
    }
}

bool StaticHuffmanDecoder::MakeDecodeTable(unsigned symbols, const uint8_t* lengths, unsigned tableBits,
                                           uint16_t* table, unsigned tableSize) {
    uint32_t count[17] = {};
    for (unsigned i = 0; i < symbols; ++i) {
        if (lengths[i] > 16) return false;
        count[lengths[i]]++;
    }
    uint32_t start[18] = {};
    for (unsigned len = 1; len <= 16; ++len) start[len + 1] = start[len] + (count[len] << (16 - len));
    if (start[17] != 0x10000) return false;  // not a complete code
    const unsigned jut = 16 - tableBits;
    uint32_t weight[17] = {};
    for (unsigned len = 1; len <= tableBits; ++len) {
        start[len] >>= jut;
        weight[len] = 1u << (tableBits - len);
    }
    for (unsigned len = tableBits + 1; len <= 16; ++len) weight[len] = 1u << (16 - len);
    unsigned clearFrom = start[tableBits + 1] >> jut;
    for (unsigned i = clearFrom; i < tableSize; ++i) table[i] = 0;

    unsigned avail = symbols;
    const unsigned nodeLimit = 2 * kLiteralCodes - 1;
    for (unsigned ch = 0; ch < symbols; ++ch) {
        unsigned len = lengths[ch];
        if (len == 0) continue;
        uint32_t k = start[len];
        uint32_t nextCode = k + weight[len];
        if (len <= tableBits) {
            if (nextCode > tableSize) return false;
            for (uint32_t i = k; i < nextCode; ++i) table[i] = uint16_t(ch);
        } else {
            uint32_t index = k >> jut;
            if (index >= tableSize) return false;
            uint16_t* slot = &table[index];
            uint32_t mask = 1u << (15 - tableBits);
            for (unsigned i = len - tableBits; i != 0; --i) {
                if (*slot == 0 || *slot < symbols) {
                    // A missing node (0, or a leaf value where a node belongs): make one.
                    if (avail >= nodeLimit) return false;
                    left_[avail] = right_[avail] = 0;
                    *slot = uint16_t(avail++);
                }
                slot = (k & mask) ? &right_[*slot] : &left_[*slot];
                mask >>= 1;
            }
            *slot = uint16_t(ch);
        }
        start[len] = nextCode;
    }
    return true;
}

bool StaticHuffmanDecoder::Walk(unsigned& node, unsigned symbols, unsigned first) {
    for (unsigned bit = first; node >= symbols; ++bit) {
        if (bit >= 16 || node >= 2 * kLiteralCodes - 1) return false;
        node = (Peek(bit + 1) & 1) ? right_[node] : left_[node];
    }
    return true;
}

bool StaticHuffmanDecoder::ReadCodeLengthTable(unsigned count, unsigned bits, int special) {
    unsigned n = Get(bits);
    if (n == 0) {
        unsigned c = Get(bits);
        if (c >= count) return false;
        std::memset(smallLen_, 0, sizeof smallLen_);
        for (uint16_t& e : smallTable_) e = uint16_t(c);
        return true;
    }
    if (n > count) return false;
    unsigned i = 0;
    while (i < n) {
        unsigned c = Peek(3);
        if (c == 7) {
            unsigned k = 3;
            while (Peek(k + 1) & 1) {
                ++c;
                ++k;
                if (c > 16) return false;
            }
            Drop(k + 1);
        } else {
            Drop(3);
        }
        smallLen_[i++] = uint8_t(c);
        if (int(i) == special) {
            unsigned z = Get(2);
            if (i + z > count) return false;
            while (z-- > 0) smallLen_[i++] = 0;
        }
    }
    while (i < count) smallLen_[i++] = 0;
    return MakeDecodeTable(count, smallLen_, 8, smallTable_, 256);
}

bool StaticHuffmanDecoder::ReadLiteralLengthTable() {
    unsigned n = Get(9);
    if (n == 0) {
        unsigned c = Get(9);
        if (c >= kLiteralCodes) return false;
        std::memset(literalLen_, 0, sizeof literalLen_);
        for (uint16_t& e : literalTable_) e = uint16_t(c);
        return true;
    }
    if (n > kLiteralCodes) return false;
    unsigned i = 0;
    while (i < n) {
        unsigned c = smallTable_[Peek(8)];
        if (c >= kLengthCodes && !Walk(c, kLengthCodes, 8)) return false;
        if (c >= kLengthCodes) return false;
        Drop(smallLen_[c]);
        if (c <= 2) {
            unsigned run = c == 0 ? 1 : c == 1 ? Get(4) + 3 : Get(9) + 20;
            if (i + run > kLiteralCodes) return false;
            while (run-- > 0) literalLen_[i++] = 0;
        } else {
            literalLen_[i++] = uint8_t(c - 2);
        }
    }
    while (i < kLiteralCodes) literalLen_[i++] = 0;
    return MakeDecodeTable(kLiteralCodes, literalLen_, 12, literalTable_, 4096);
}

StaticHuffmanDecoder::Status StaticHuffmanDecoder::DecodeLiteralOrLengthSlow(unsigned& symbol) {
    if (blockLeft_ == 0) {
        blockLeft_ = Get(16);
        if (blockLeft_ == 0) {
            if (p_.zeroCountEnds) return Status::EndOfData;
            blockLeft_ = 0x10000;
        }
        if (!ReadCodeLengthTable(kLengthCodes, 5, 3) || !ReadLiteralLengthTable() ||
            !ReadCodeLengthTable(p_.positionCodes, p_.positionBits, -1)) {
            blockLeft_ = 0;
            return Status::BadTable;
        }
    }
    --blockLeft_;
    unsigned j = literalTable_[Peek(12)];
    if (j >= kLiteralCodes && !Walk(j, kLiteralCodes, 12)) return Status::BadTable;
    if (j >= kLiteralCodes) return Status::BadTable;
    Drop(literalLen_[j]);
    symbol = j;
    return Status::Symbol;
}

bool StaticHuffmanDecoder::DecodeDistanceSlow(unsigned& distance) {
    unsigned j = smallTable_[Peek(8)];
    if (j >= p_.positionCodes && !Walk(j, p_.positionCodes, 8)) return false;
    if (j >= p_.positionCodes) return false;
    Drop(smallLen_[j]);
    distance = j == 0 ? 0 : (1u << (j - 1)) + Get(j - 1);
    return true;
}

}  // namespace orv::archives
