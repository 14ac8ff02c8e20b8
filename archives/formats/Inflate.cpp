// DEFLATE (RFC 1951) decoding.
//
// What makes it tricky: codes are bit-packed least significant bit first but Huffman codes are
// defined most significant bit first, so table indexes are the bit-reversed codes; a stream
// may end in the middle of a byte, and the gzip trailer follows at the next whole byte, so
// bytes the bit buffer read ahead must be given back; and every length, distance and code set
// comes from the file and has to be checked before it is used.
//
// Decoding goes through one lookup per symbol: a first-level table indexed by the next 10
// (literal/length) or 8 (distance) bits, with second-level tables for longer codes. Each entry
// packs the bits to consume, an entry type, extra bits and a 16-bit value. Output goes into a
// buffer holding the 32 KB history plus room for 128 KB of new bytes; when that fills, the new
// bytes go to the output and the last 32 KB move to the front. A distance that reaches before
// the first byte of the stream is refused. Input past the end of the data reads as zero bytes
// only so far as the bit buffer runs ahead; consuming any of them is a truncation error.
// Tests: tests/archives/InflateTest.cpp (every zlib level and strategy, malformed streams).
#include "archives/formats/Inflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

namespace orv::archives {
namespace {

// Entry layout: bits 0-7 code length to consume, 8-11 extra bits (or sub-table index bits),
// 12-15 type, 16-31 value (literal, base, or sub-table offset).
enum : uint32_t { kLiteral = 0, kBase = 1, kEndOfBlock = 2, kSubTable = 3, kInvalid = 4 };

constexpr uint32_t MakeEntry(uint32_t type, uint32_t extra, uint32_t value) {
    return (value << 16) | (type << 12) | (extra << 8);
}
constexpr uint32_t EntryLen(uint32_t e) { return e & 0xFF; }
constexpr uint32_t EntryExtra(uint32_t e) { return (e >> 8) & 0xF; }
constexpr uint32_t EntryType(uint32_t e) { return (e >> 12) & 0xF; }
constexpr uint32_t EntryValue(uint32_t e) { return e >> 16; }

constexpr unsigned kLitRootBits = 10;
constexpr unsigned kDistRootBits = 8;
constexpr unsigned kPreRootBits = 7;
constexpr unsigned kMaxCodeLen = 15;
// Upper bounds of first- plus second-level entries for complete or incomplete codes of these
// sizes are 1332 and 402 (the counting argument of zlib's "enough" tool); rounded up.
constexpr unsigned kLitTableSize = 2048;
constexpr unsigned kDistTableSize = 1024;
constexpr unsigned kPreTableSize = 128;

// RFC 1951 3.2.5: lengths 3..258 for codes 257..285, distances 1..32768 for codes 0..29.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// RFC 1951 3.2.7: order of the code-length code lengths.
constexpr uint8_t kPrecodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct SymbolTables {
    uint32_t lit[288];
    uint32_t dist[32];
    uint32_t pre[19];
};

constexpr SymbolTables MakeSymbolTables() {
    SymbolTables t{};
    for (uint32_t i = 0; i < 256; ++i) t.lit[i] = MakeEntry(kLiteral, 0, i);
    t.lit[256] = MakeEntry(kEndOfBlock, 0, 0);
    for (uint32_t i = 0; i < 29; ++i) t.lit[257 + i] = MakeEntry(kBase, kLengthExtra[i], kLengthBase[i]);
    t.lit[286] = t.lit[287] = MakeEntry(kInvalid, 0, 0);
    for (uint32_t i = 0; i < 30; ++i) t.dist[i] = MakeEntry(kBase, kDistExtra[i], kDistBase[i]);
    t.dist[30] = t.dist[31] = MakeEntry(kInvalid, 0, 0);
    for (uint32_t i = 0; i < 19; ++i) t.pre[i] = MakeEntry(kLiteral, 0, i);
    return t;
}
constexpr SymbolTables kSymbols = MakeSymbolTables();

enum class BuildResult { Complete = 0, Incomplete = 1, OverSubscribed = 2, NoRoom = 3 };

unsigned Reverse(unsigned code, unsigned len) {
    unsigned r = 0;
    for (unsigned i = 0; i < len; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Builds a two-level decoding table from code lengths (canonical codes, RFC 1951 3.2.2).
// A code of exactly one symbol of length 1 counts as complete, as does a code of no symbols
// (every lookup then meets an invalid entry).
BuildResult BuildHuffmanTable(const uint8_t* lens, unsigned n, const uint32_t* info, unsigned root, uint32_t* table,
                              unsigned capacity) {
    unsigned count[kMaxCodeLen + 1] = {};
    for (unsigned i = 0; i < n; ++i) count[lens[i]]++;
    const uint32_t invalid = MakeEntry(kInvalid, 0, 0);
    const unsigned rootSize = 1u << root;
    for (unsigned i = 0; i < rootSize; ++i) table[i] = invalid;
    if (count[0] == n) return BuildResult::Complete;

    int left = 1;
    for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
        left <<= 1;
        left -= int(count[len]);
        if (left < 0) return BuildResult::OverSubscribed;
    }
    unsigned used = count[0];
    bool single = (n - used) == 1 && count[1] == 1;
    BuildResult result = (left > 0 && !single) ? BuildResult::Incomplete : BuildResult::Complete;

    unsigned offs[kMaxCodeLen + 2] = {};
    for (unsigned len = 1; len <= kMaxCodeLen; ++len) offs[len + 1] = offs[len] + count[len];
    uint16_t sorted[288];
    for (unsigned i = 0; i < n; ++i)
        if (lens[i]) sorted[offs[lens[i]]++] = uint16_t(i);
    unsigned total = n - count[0];

    unsigned next[kMaxCodeLen + 1] = {};
    unsigned code = 0;
    count[0] = 0;
    for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    unsigned maxLen = kMaxCodeLen;
    while (count[maxLen] == 0) --maxLen;

    unsigned remaining[kMaxCodeLen + 1];
    std::memcpy(remaining, count, sizeof remaining);
    unsigned tableEnd = rootSize;
    unsigned curLow = ~0u, subOffset = 0, subBits = 0;
    const unsigned rootMask = rootSize - 1;
    for (unsigned k = 0; k < total; ++k) {
        unsigned sym = sorted[k];
        unsigned len = lens[sym];
        unsigned rev = Reverse(next[len]++, len);
        uint32_t entry = info[sym] | len;
        if (len <= root) {
            for (unsigned i = rev; i < rootSize; i += 1u << len) table[i] = entry;
        } else {
            unsigned low = rev & rootMask;
            if (low != curLow) {
                // Size the sub-table for every code that shares these first `root` bits: they
                // are the next codes in canonical order.
                unsigned cur = len - root;
                int room = 1 << cur;
                while (cur + root < maxLen) {
                    room -= int(remaining[cur + root]);
                    if (room <= 0) break;
                    ++cur;
                    room <<= 1;
                }
                subBits = cur;
                subOffset = tableEnd;
                if (tableEnd + (1u << subBits) > capacity) return BuildResult::NoRoom;
                tableEnd += 1u << subBits;
                for (unsigned i = 0; i < (1u << subBits); ++i) table[subOffset + i] = invalid;
                table[low] = MakeEntry(kSubTable, subBits, subOffset) | root;
                curLow = low;
            }
            for (unsigned i = rev >> root; i < (1u << subBits); i += 1u << (len - root)) table[subOffset + i] = entry;
        }
        remaining[len]--;
    }
    return result;
}

constexpr size_t kHistory = 32768;
constexpr size_t kFlushAt = kHistory + 131072;
constexpr size_t kWindowAlloc = kFlushAt + 258 + 16;

}  // namespace

struct Inflater::State {
    std::unique_ptr<uint8_t[]> window;
    size_t outPos = 0;
    size_t flushedTo = 0;
    uint64_t bitBuf = 0;
    unsigned bitCount = 0;
    unsigned overrun = 0;  // zero bytes added past the end of the input
    uint32_t litTable[kLitTableSize];
    uint32_t distTable[kDistTableSize];
    uint32_t preTable[kPreTableSize];
    uint32_t fixedLit[kLitTableSize];
    uint32_t fixedDist[kDistTableSize];
    bool fixedBuilt = false;
};

Inflater::Inflater() : s_(new (std::nothrow) State) {
    if (s_) {
        s_->window.reset(new (std::nothrow) uint8_t[kWindowAlloc]);
        if (s_->window) std::memset(s_->window.get(), 0, kWindowAlloc);
    }
}

Inflater::~Inflater() = default;

namespace {

class Decoder {
public:
    Decoder(InputBuffer& in, InflateOutput& out, Inflater& owner, uint8_t* window, size_t& outPos, size_t& flushedTo,
            uint64_t& bytesOut)
        : in_(in), out_(out), win_(window), outPos_(outPos), flushedTo_(flushedTo), bytesOut_(bytesOut) {}

    // Brings the bit buffer to at least 56 bits. False when the input ran out too far.
    inline bool Refill() {
        if (bc_ > 56) return true;
        if (in_.fill - in_.pos >= 8) {
            uint64_t v;
            std::memcpy(&v, in_.data() + in_.pos, 8);
            if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
            bb_ |= v << bc_;
            in_.pos += (63 - bc_) >> 3;
            bc_ |= 56;
            return true;
        }
        return RefillSlow();
    }

    bool RefillSlow() {
        while (bc_ <= 56) {
            if (in_.pos < in_.fill || in_.Refill() > 0) {
                bb_ |= uint64_t(in_.data()[in_.pos++]) << bc_;
            } else {
                // Past the end: zero bytes, so the last codes of a stream can be looked up with
                // a full buffer. Using any of them is caught at the end of the stream.
                if (overrun_ >= 16) return false;
                ++overrun_;
            }
            bc_ += 8;
        }
        return true;
    }

    inline uint32_t Bits(unsigned n) const { return uint32_t(bb_ & ((uint64_t(1) << n) - 1)); }
    inline void Drop(unsigned n) {
        bb_ >>= n;
        bc_ -= n;
    }

    // Gives whole unread bytes back to the input. False when bits past the end were used.
    bool GiveBack() {
        if (bc_ < overrun_ * 8) return false;
        in_.pos -= (bc_ / 8 - overrun_);
        bb_ = 0;
        bc_ = 0;
        overrun_ = 0;
        return true;
    }

    bool Flush() {
        if (outPos_ > flushedTo_) {
            if (!out_.Write(win_ + flushedTo_, outPos_ - flushedTo_)) return false;
            bytesOut_ += outPos_ - flushedTo_;
        }
        if (outPos_ > kHistory) {
            std::memmove(win_, win_ + outPos_ - kHistory, kHistory);
            outPos_ = kHistory;
        }
        flushedTo_ = outPos_;
        return true;
    }

    InflateResult Stored() {
        Drop(bc_ & 7);
        if (!Refill()) return InflateResult::BadData;
        uint32_t len = Bits(16);
        uint32_t nlen = uint32_t(bb_ >> 16) & 0xFFFF;
        Drop(32);
        if (len != (~nlen & 0xFFFF)) return InflateResult::BadData;
        if (!GiveBack()) return InflateResult::BadData;
        while (len > 0) {
            if (outPos_ >= kFlushAt && !Flush()) return InflateResult::OutputRefused;
            if (in_.pos >= in_.fill && in_.Refill() == 0) return InflateResult::BadData;
            size_t take = std::min<size_t>({len, in_.fill - in_.pos, kFlushAt - outPos_});
            std::memcpy(win_ + outPos_, in_.data() + in_.pos, take);
            in_.pos += take;
            outPos_ += take;
            len -= uint32_t(take);
        }
        return InflateResult::Ok;
    }

    InflateResult Codes(const uint32_t* lit, unsigned litBits, const uint32_t* dist, unsigned distBits) {
        const uint64_t litMask = (uint64_t(1) << litBits) - 1;
        const uint64_t distMask = (uint64_t(1) << distBits) - 1;
        for (;;) {
            if (outPos_ >= kFlushAt && !Flush()) return InflateResult::OutputRefused;
            if (!Refill()) return InflateResult::BadData;
            uint32_t e = lit[bb_ & litMask];
            if (EntryType(e) == kSubTable)
                e = lit[EntryValue(e) + ((bb_ >> litBits) & ((uint64_t(1) << EntryExtra(e)) - 1))];
            uint32_t type = EntryType(e);
            if (type == kLiteral) {
                Drop(EntryLen(e));
                win_[outPos_++] = uint8_t(EntryValue(e));
                continue;
            }
            if (type != kBase) {
                if (type == kEndOfBlock) {
                    Drop(EntryLen(e));
                    return InflateResult::Ok;
                }
                return InflateResult::BadData;
            }
            Drop(EntryLen(e));
            unsigned extra = EntryExtra(e);
            size_t length = EntryValue(e) + Bits(extra);
            Drop(extra);
            // At most 15 + 5 bits are used so far; a distance needs at most 15 + 13 more.
            e = dist[bb_ & distMask];
            if (EntryType(e) == kSubTable)
                e = dist[EntryValue(e) + ((bb_ >> distBits) & ((uint64_t(1) << EntryExtra(e)) - 1))];
            if (EntryType(e) != kBase) return InflateResult::BadData;
            Drop(EntryLen(e));
            extra = EntryExtra(e);
            size_t distance = EntryValue(e) + Bits(extra);
            Drop(extra);
            if (distance > outPos_) return InflateResult::BadData;
            uint8_t* dst = win_ + outPos_;
            const uint8_t* src = dst - distance;
            if (distance >= 8) {
                uint8_t* end = dst + length;
                do {
                    std::memcpy(dst, src, 8);
                    dst += 8;
                    src += 8;
                } while (dst < end);
            } else if (distance == 1) {
                std::memset(dst, src[0], length);
            } else {
                for (size_t i = 0; i < length; ++i) dst[i] = src[i];
            }
            outPos_ += length;
        }
    }

    InflateResult Dynamic(Inflater::State& s) {
        if (!Refill()) return InflateResult::BadData;
        unsigned hlit = Bits(5) + 257;
        Drop(5);
        unsigned hdist = Bits(5) + 1;
        Drop(5);
        unsigned hclen = Bits(4) + 4;
        Drop(4);
        if (hlit > 286 || hdist > 30) return InflateResult::BadData;
        uint8_t preLens[19] = {};
        for (unsigned i = 0; i < hclen; ++i) {
            if (!Refill()) return InflateResult::BadData;
            preLens[kPrecodeOrder[i]] = uint8_t(Bits(3));
            Drop(3);
        }
        BuildResult r = BuildHuffmanTable(preLens, 19, kSymbols.pre, kPreRootBits, s.preTable, kPreTableSize);
        if (r != BuildResult::Complete) return ToResult(r);

        uint8_t lens[286 + 30] = {};
        unsigned n = hlit + hdist, i = 0;
        while (i < n) {
            if (!Refill()) return InflateResult::BadData;
            uint32_t e = s.preTable[bb_ & ((1u << kPreRootBits) - 1)];
            if (EntryType(e) != kLiteral) return InflateResult::BadData;
            Drop(EntryLen(e));
            unsigned sym = EntryValue(e);
            if (sym < 16) {
                lens[i++] = uint8_t(sym);
                continue;
            }
            unsigned repeat;
            uint8_t value = 0;
            if (sym == 16) {
                if (i == 0) return InflateResult::BadData;
                value = lens[i - 1];
                repeat = 3 + Bits(2);
                Drop(2);
            } else if (sym == 17) {
                repeat = 3 + Bits(3);
                Drop(3);
            } else {
                repeat = 11 + Bits(7);
                Drop(7);
            }
            if (i + repeat > n) return InflateResult::BadData;
            std::memset(lens + i, value, repeat);
            i += repeat;
        }
        if (lens[256] == 0) return InflateResult::BadData;  // no end-of-block code
        r = BuildHuffmanTable(lens, hlit, kSymbols.lit, kLitRootBits, s.litTable, kLitTableSize);
        if (r != BuildResult::Complete) return ToResult(r);
        r = BuildHuffmanTable(lens + hlit, hdist, kSymbols.dist, kDistRootBits, s.distTable, kDistTableSize);
        if (r != BuildResult::Complete) return ToResult(r);
        return Codes(s.litTable, kLitRootBits, s.distTable, kDistRootBits);
    }

    InflateResult Fixed(Inflater::State& s) {
        if (!s.fixedBuilt) {
            uint8_t lens[288];
            std::memset(lens, 8, 144);
            std::memset(lens + 144, 9, 112);
            std::memset(lens + 256, 7, 24);
            std::memset(lens + 280, 8, 8);
            BuildResult r = BuildHuffmanTable(lens, 288, kSymbols.lit, kLitRootBits, s.fixedLit, kLitTableSize);
            if (r != BuildResult::Complete) return ToResult(r);
            uint8_t dlens[30];
            std::memset(dlens, 5, 30);
            // 30 of 32 five-bit codes: incomplete, which the fixed code accepts.
            r = BuildHuffmanTable(dlens, 30, kSymbols.dist, kDistRootBits, s.fixedDist, kDistTableSize);
            if (r != BuildResult::Complete && r != BuildResult::Incomplete) return ToResult(r);
            s.fixedBuilt = true;
        }
        return Codes(s.fixedLit, kLitRootBits, s.fixedDist, kDistRootBits);
    }

    static InflateResult ToResult(BuildResult r) {
        switch (r) {
        case BuildResult::Complete: return InflateResult::Ok;
        case BuildResult::Incomplete: return InflateResult::BadData;
        case BuildResult::OverSubscribed: return InflateResult::BadBlock;
        case BuildResult::NoRoom: return InflateResult::NoMemory;
        }
        return InflateResult::BadData;
    }

    InflateResult Run(Inflater::State& s) {
        for (;;) {
            if (!Refill()) return InflateResult::BadData;
            bool last = Bits(1) != 0;
            unsigned type = (bb_ >> 1) & 3;
            Drop(3);
            InflateResult r;
            if (type == 0)
                r = Stored();
            else if (type == 1)
                r = Fixed(s);
            else if (type == 2)
                r = Dynamic(s);
            else
                return InflateResult::BadBlock;
            if (r != InflateResult::Ok) return r;
            if (last) break;
        }
        if (!GiveBack()) return InflateResult::BadData;
        if (!Flush()) return InflateResult::OutputRefused;
        return InflateResult::Ok;
    }

private:
    InputBuffer& in_;
    InflateOutput& out_;
    uint8_t* win_;
    size_t& outPos_;
    size_t& flushedTo_;
    uint64_t& bytesOut_;
    uint64_t bb_ = 0;
    unsigned bc_ = 0;
    unsigned overrun_ = 0;
};

}  // namespace

InflateResult Inflater::InflateData(InputBuffer& in, InflateOutput& out) {
    bytesOut_ = 0;
    if (!s_ || !s_->window) return InflateResult::NoMemory;
    s_->outPos = 0;
    s_->flushedTo = 0;
    Decoder d(in, out, *this, s_->window.get(), s_->outPos, s_->flushedTo, bytesOut_);
    return d.Run(*s_);
}

namespace {
class VectorOutput : public InflateOutput {
public:
    explicit VectorOutput(std::vector<uint8_t>& v) : v_(v) {}
    bool Write(const uint8_t* data, size_t size) override {
        v_.insert(v_.end(), data, data + size);
        return true;
    }

private:
    std::vector<uint8_t>& v_;
};
}  // namespace

InflateResult InflateBuffer(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t* consumed) {
    InputBuffer in(std::span<const uint8_t>(data, size));
    VectorOutput sink(out);
    Inflater inflater;
    InflateResult r = inflater.InflateData(in, sink);
    if (consumed) *consumed = in.pos;
    return r;
}

}  // namespace orv::archives
