// LHA decoding.
//
// What makes these methods tricky is that the older ones must match their encoders bit for bit
// with no framing at all: -lh1- and -lh2- keep an adaptive Huffman tree (a sibling-property tree
// whose nodes are kept in order of falling counts, nodes of equal count forming a group led by
// its lowest-numbered node), and any difference in the tie-breaks of the update, the rebuild at
// a root count of 0x8000 or the growth of the -lh2- position tree turns the rest of the entry
// into noise. The encoder is not known to us beyond the stream, so the CRC-16 of the entry is
// the only check; nothing here fails on damaged data except where a table cannot be built.
//
// Tests: tests/archives/LhaDecodersTest.cpp (hand-built streams for the corner cases) and
// tests/archives/LhaReaderTest.cpp (archives written at test time, and old archives in
// tests/fixtures/lha).
#include "archives/formats/LhaDecoders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "archives/formats/StaticHuffmanLz.h"

namespace orv::archives {

bool LhaMethodFromId(std::string_view id, LhaMethod& method) {
    static constexpr std::pair<std::string_view, LhaMethod> kTable[] = {
        {"-lh0-", LhaMethod::Lh0}, {"-lh1-", LhaMethod::Lh1}, {"-lh2-", LhaMethod::Lh2},
        {"-lh3-", LhaMethod::Lh3}, {"-lh4-", LhaMethod::Lh4}, {"-lh5-", LhaMethod::Lh5},
        {"-lzs-", LhaMethod::Lzs}, {"-lz5-", LhaMethod::Lz5}, {"-lz4-", LhaMethod::Lz4}};
    for (const auto& [name, m] : kTable)
        if (id == name) {
            method = m;
            return true;
        }
    return false;
}

namespace {

// Most significant bit first over the packed bytes.
class BitReader {
public:
    explicit BitReader(LhaInput& in) : in_(in) {}
    uint32_t Peek(unsigned n) {
        while (count_ < n) {
            buf_ = buf_ << 8 | in_.NextOrZero();
            count_ += 8;
        }
        return n == 0 ? 0 : uint32_t(buf_ >> (count_ - n)) & ((1u << n) - 1);
    }
    void Drop(unsigned n) {
        Peek(n);
        count_ -= n;
    }
    uint32_t Get(unsigned n) {
        uint32_t v = Peek(n);
        count_ -= n;
        return v;
    }
    unsigned Bit() {
        if (count_ == 0) {
            buf_ = buf_ << 8 | in_.NextOrZero();
            count_ = 8;
        }
        return unsigned(buf_ >> --count_) & 1;
    }

private:
    LhaInput& in_;
    uint64_t buf_ = 0;
    unsigned count_ = 0;
};

// A canonical code (codes assigned per length in symbol order, shorter lengths first) decoded
// through one table indexed by the next `bits_` bits, where bits_ is the longest length. An
// incomplete code leaves the entries no code reaches at symbol 0; the damage then shows in the
// entry's CRC.
class CanonicalCode {
public:
    void Build(const uint8_t* lengths, unsigned symbols) {
        unsigned longest = 0;
        for (unsigned i = 0; i < symbols; ++i) longest = std::max<unsigned>(longest, lengths[i]);
        bits_ = std::max(1u, std::min(longest, 16u));
        size_t size = size_t(1) << bits_;
        table_.assign(size, uint32_t(bits_));  // symbol 0, all bits consumed
        size_t next = 0;
        for (unsigned len = 1; len <= bits_; ++len) {
            size_t span = size >> len;
            for (unsigned s = 0; s < symbols && next < size; ++s) {
                if (lengths[s] != len) continue;
                size_t end = std::min(size, next + span);
                for (size_t i = next; i < end; ++i) table_[i] = uint32_t(s) << 5 | len;
                next = end;
            }
        }
    }
    // One symbol with a code of no bits.
    void SetSingle(unsigned symbol) {
        bits_ = 0;
        table_.assign(1, uint32_t(symbol) << 5);
    }
    unsigned Decode(BitReader& in) const {
        uint32_t e = table_[in.Peek(bits_)];
        in.Drop(e & 31);
        return e >> 5;
    }

private:
    unsigned bits_ = 0;
    std::vector<uint32_t> table_{0};
};

// Lengths of a fixed position code given as the first code of each length from `first`.
void FixedLengths(const unsigned* firstOfLength, unsigned shortest, unsigned symbols, uint8_t* out) {
    unsigned len = shortest;
    for (unsigned s = 0; s < symbols; ++s) {
        while (firstOfLength[len - shortest + 1] <= s) ++len;
        out[s] = uint8_t(len);
    }
}

// Position code of -lh1-: 64 codes, 3 to 8 bits.
void BuildTableA(CanonicalCode& code) {
    static constexpr unsigned kFirst[] = {0, 1, 4, 12, 24, 48, 64};  // lengths 3..8
    uint8_t lengths[64];
    FixedLengths(kFirst, 3, 64, lengths);
    code.Build(lengths, 64);
}

// Default position code of -lh3-: 128 codes, 2 to 9 bits (no code of 3 bits).
void BuildTableB(CanonicalCode& code) {
    static constexpr unsigned kFirst[] = {0, 1, 1, 3, 6, 13, 31, 78, 128};  // lengths 2..9
    uint8_t lengths[128];
    FixedLengths(kFirst, 2, 128, lengths);
    code.Build(lengths, 128);
}

// The adaptive Huffman trees of -lh1- and -lh2-: the symbol tree in nodes 0..2n-2 (root 0) and
// the -lh2- position tree from node 628 (root 628) share one node array. For an internal node
// `child` is its first child i (the children are i and i - 1); for a leaf it is the complement
// of its symbol. Nodes of equal count form a group (`group`), whose leader (`leader[group]`) is
// its lowest-numbered node; group numbers come from a free list (`stock`).
class AdaptiveHuffman {
public:
    static constexpr int kSymbolSlots = 314;
    static constexpr int kNodes = 884;
    static constexpr int kSymbolRoot = 0;
    static constexpr int kPositionRoot = 628;

    explicit AdaptiveHuffman(int symbols) : n_(symbols) {
        for (int i = 0; i < kNodes; ++i) stock_[i] = int16_t(i);
        StartSymbolTree();
        StartPositionTree();
    }

    int DecodeSymbol(BitReader& in) {
        int c = child_[kSymbolRoot];
        do c = child_[c - int(in.Bit())];
        while (c > 0);
        c = ~c;
        UpdateSymbol(c);
        return c;
    }

    // A -lh2- position symbol; `produced` is the number of bytes decoded before this match.
    int DecodePosition(BitReader& in, uint64_t produced) {
        while (produced > nextGrowth_) {
            AddPositionLeaf(int(nextGrowth_ / 64));
            nextGrowth_ += 64;
            if (nextGrowth_ >= 8192) nextGrowth_ = UINT64_MAX;
        }
        int c = child_[kPositionRoot];
        while (c > 0) c = child_[c - int(in.Bit())];
        c = ~c - kSymbolSlots;
        UpdatePosition(c);
        return c;
    }

private:
    void StartSymbolTree() {
        std::fill(std::begin(group_), std::end(group_), int16_t(0));
        int j = 2 * n_ - 2;
        for (int i = 0; i < n_; ++i, --j) {
            freq_[j] = 1;
            child_[j] = int16_t(~i);
            leaf_[i] = int16_t(j);
            group_[j] = 1;
        }
        avail_ = 2;
        leader_[1] = int16_t(n_ - 1);
        int i = 2 * n_ - 2;
        while (j >= 0) {
            unsigned f = freq_[j] = uint16_t(freq_[i] + freq_[i - 1]);
            child_[j] = int16_t(i);
            parent_[i] = parent_[i - 1] = int16_t(j);
            if (f == freq_[j + 1])
                leader_[group_[j] = group_[j + 1]] = int16_t(j);
            else
                leader_[group_[j] = stock_[avail_++]] = int16_t(j);
            i -= 2;
            --j;
        }
    }

    void StartPositionTree() {
        freq_[kPositionRoot] = 1;
        child_[kPositionRoot] = int16_t(~kSymbolSlots);
        leaf_[kSymbolSlots] = int16_t(kPositionRoot);
        leader_[group_[kPositionRoot] = stock_[avail_++]] = int16_t(kPositionRoot);
        lastPosition_ = kPositionRoot;
        positionTotal_ = 0;
        nextGrowth_ = 64;
    }

    // Rebuilds nodes start..end-1 from their leaves with halved counts.
    void Rebuild(int start, int end) {
        int j = start;
        int16_t b = 0;
        for (int i = start; i < end; ++i) {
            int16_t k = child_[i];
            if (k < 0) {
                freq_[j] = uint16_t((freq_[i] + 1) / 2);
                child_[j] = k;
                ++j;
            }
            b = group_[i];
            if (leader_[b] == i) stock_[--avail_] = b;
        }
        --j;
        int i = end - 1;
        int l = end - 2;
        while (i >= start) {
            while (i >= l) {
                freq_[i] = freq_[j];
                child_[i] = child_[j];
                --i;
                --j;
            }
            unsigned f = unsigned(freq_[l]) + freq_[l + 1];
            int k = start;
            while (k < end && f < freq_[k]) ++k;
            while (j >= k) {
                freq_[i] = freq_[j];
                child_[i] = child_[j];
                --i;
                --j;
            }
            freq_[i] = uint16_t(f);
            child_[i] = int16_t(l + 1);
            --i;
            l -= 2;
        }
        unsigned f = 0;
        for (int n = start; n < end; ++n) {
            int16_t c = child_[n];
            if (c < 0)
                leaf_[~c] = int16_t(n);
            else
                parent_[c] = parent_[c - 1] = int16_t(n);
            unsigned g = freq_[n];
            if (g == f) {
                group_[n] = b;
            } else {
                leader_[b = group_[n] = stock_[avail_++]] = int16_t(n);
                f = g;
            }
        }
    }

    // Moves node p to the front of its group (exchanging subtrees with the leader), adds one to
    // its count, fixes the groups and returns its parent.
    int Increment(int p) {
        int16_t b = group_[p];
        int q = leader_[b];
        if (q != p) {
            int16_t r = child_[p], s = child_[q];
            child_[p] = s;
            child_[q] = r;
            if (r >= 0)
                parent_[r] = parent_[r - 1] = int16_t(q);
            else
                leaf_[~r] = int16_t(q);
            if (s >= 0)
                parent_[s] = parent_[s - 1] = int16_t(p);
            else
                leaf_[~s] = int16_t(p);
            p = q;
            LeaveGroup(p, b);
        } else if (b == group_[p + 1]) {
            LeaveGroup(p, b);
        } else if (++freq_[p] == freq_[p - 1]) {
            stock_[--avail_] = b;  // the group had only p: it ends
            group_[p] = group_[p - 1];
        }
        return parent_[p];
    }

    // p leads group b, which has more members: p leaves it, joining the group before it or
    // starting its own.
    void LeaveGroup(int p, int16_t b) {
        leader_[b]++;
        if (++freq_[p] == freq_[p - 1])
            group_[p] = group_[p - 1];
        else
            leader_[group_[p] = stock_[avail_++]] = int16_t(p);
    }

    void UpdateSymbol(int symbol) {
        if (freq_[kSymbolRoot] == 0x8000) Rebuild(0, 2 * n_ - 1);
        freq_[kSymbolRoot]++;
        int q = leaf_[symbol];
        do q = Increment(q);
        while (q != kSymbolRoot);
    }

    void UpdatePosition(int symbol) {
        if (positionTotal_ == 0x8000) {
            Rebuild(kPositionRoot, lastPosition_ + 1);
            positionTotal_ = freq_[kPositionRoot];
            freq_[kPositionRoot] = 0xFFFF;
        }
        int q = leaf_[symbol + kSymbolSlots];
        while (q != kPositionRoot) q = Increment(q);
        positionTotal_++;
    }

    // Splits the last node into the old leaf and a new leaf for `symbol` with count 0.
    void AddPositionLeaf(int symbol) {
        if (lastPosition_ + 2 >= kNodes) return;
        int r = lastPosition_ + 1, q = r + 1;
        child_[r] = child_[lastPosition_];
        leaf_[~child_[r]] = int16_t(r);
        child_[q] = int16_t(~(symbol + kSymbolSlots));
        child_[lastPosition_] = int16_t(q);
        freq_[r] = freq_[lastPosition_];
        freq_[q] = 0;
        group_[r] = group_[lastPosition_];
        if (lastPosition_ == kPositionRoot) {
            freq_[kPositionRoot] = 0xFFFF;
            leader_[group_[kPositionRoot]]++;
        }
        parent_[r] = parent_[q] = int16_t(lastPosition_);
        leader_[group_[q] = stock_[avail_++]] = int16_t(q);
        leaf_[symbol + kSymbolSlots] = int16_t(q);
        lastPosition_ = q;
        UpdatePosition(symbol);
    }

    int n_;
    int16_t child_[kNodes] = {};
    int16_t parent_[kNodes] = {};
    int16_t group_[kNodes + 1] = {};
    int16_t leader_[kNodes] = {};
    int16_t stock_[kNodes] = {};
    int16_t leaf_[kNodes / 2] = {};
    uint16_t freq_[kNodes] = {};
    int avail_ = 0;
    int lastPosition_ = kPositionRoot;
    unsigned positionTotal_ = 0;
    uint64_t nextGrowth_ = 64;
};

// One decoded item: a literal, or a copy of `length` bytes starting at window position `from`.
struct Item {
    bool literal = true;
    uint8_t byte = 0;
    unsigned length = 0;
    unsigned from = 0;
};

// The window every method decodes into, written out to the sink whenever it fills.
class LhaWindow {
public:
    LhaWindow(unsigned size, uint64_t limit, const std::function<bool(const uint8_t*, size_t)>& sink)
        : size_(size), data_(size, ' '), left_(limit), sink_(sink) {}
    uint8_t* Data() { return data_.data(); }
    unsigned Pos() const { return pos_; }
    unsigned Size() const { return size_; }
    bool Put(uint8_t c) {
        data_[pos_] = c;
        return ++pos_ < size_ || Flush();
    }
    bool Copy(unsigned from, unsigned length) {
        from %= size_;
        while (length > 0) {
            // A run that wraps neither the source nor the destination goes in one piece.
            unsigned run = std::min({length, size_ - pos_, size_ - from});
            uint8_t* d = data_.data() + pos_;
            const uint8_t* s = data_.data() + from;
            if (from + run <= pos_ || pos_ + run <= from) {
                std::memcpy(d, s, run);
            } else {
                for (unsigned i = 0; i < run; ++i) d[i] = s[i];
            }
            pos_ += run;
            from += run;
            length -= run;
            if (from == size_) from = 0;
            if (pos_ == size_ && !Flush()) return false;
        }
        return true;
    }
    bool Flush() {
        size_t n = size_t(std::min<uint64_t>(pos_, left_));
        pos_ = 0;
        if (n == 0) return true;
        left_ -= n;
        return sink_(data_.data(), n);
    }

private:
    unsigned size_;
    std::vector<uint8_t> data_;
    unsigned pos_ = 0;
    uint64_t left_;
    const std::function<bool(const uint8_t*, size_t)>& sink_;
};

// The decoding loop shared by the methods: items until `size` bytes are produced.
template <class Coder>
LhaDecodeResult RunWindow(Coder& coder, LhaWindow& window, uint64_t size, const LhaInput& in) {
    uint64_t produced = 0;
    Item item;
    while (produced < size) {
        // Zeros past the end of the data could go on producing bytes up to any stated size.
        if (in.RanDry()) return LhaDecodeResult::BadData;
        if (!coder.Next(item, produced, window.Pos())) return LhaDecodeResult::BadData;
        if (item.literal) {
            ++produced;
            if (!window.Put(item.byte)) return LhaDecodeResult::OutputFailed;
        } else {
            produced += item.length;
            if (!window.Copy(item.from, item.length)) return LhaDecodeResult::OutputFailed;
        }
    }
    return window.Flush() ? LhaDecodeResult::Ok : LhaDecodeResult::OutputFailed;
}

// A literal-or-length symbol: a byte below 256, else a match of symbol - 253 bytes. True for a
// literal.
bool TakeSymbol(Item& item, unsigned c) {
    item.literal = c < 256;
    if (item.literal)
        item.byte = uint8_t(c);
    else
        item.length = c - 253;
    return item.literal;
}

// The copy source `distance` + 1 bytes behind `pos`.
unsigned Behind(unsigned pos, unsigned distance, unsigned windowSize) {
    return (pos + windowSize - distance % windowSize - 1) % windowSize;
}

class Lh1Coder {
public:
    explicit Lh1Coder(LhaInput& in) : in_(in), tree_(314) { BuildTableA(positions_); }
    bool Next(Item& item, uint64_t, unsigned pos) {
        int c = tree_.DecodeSymbol(in_);
        if (TakeSymbol(item, unsigned(c))) return true;
        unsigned d = positions_.Decode(in_) << 6 | in_.Get(6);
        item.from = Behind(pos, d, 4096);
        return true;
    }

private:
    BitReader in_;
    AdaptiveHuffman tree_;
    CanonicalCode positions_;
};

class Lh2Coder {
public:
    explicit Lh2Coder(LhaInput& in) : in_(in), tree_(286) {}
    bool Next(Item& item, uint64_t produced, unsigned pos) {
        unsigned c = unsigned(tree_.DecodeSymbol(in_));
        if (c == 285) c += in_.Get(8);
        if (TakeSymbol(item, unsigned(c))) return true;
        unsigned d = unsigned(tree_.DecodePosition(in_, produced)) << 6 | in_.Get(6);
        item.from = Behind(pos, d, 8192);
        return true;
    }

private:
    BitReader in_;
    AdaptiveHuffman tree_;
};

class Lh3Coder {
public:
    explicit Lh3Coder(LhaInput& in) : in_(in) {}
    bool Next(Item& item, uint64_t, unsigned pos) {
        if (blockLeft_ == 0) StartBlock();
        --blockLeft_;
        unsigned c = symbols_.Decode(in_);
        if (c == 285) c += in_.Get(8);
        if (TakeSymbol(item, unsigned(c))) return true;
        unsigned d = positions_.Decode(in_) << 6 | in_.Get(6);
        item.from = Behind(pos, d, 8192);
        return true;
    }

private:
    void StartBlock() {
        blockLeft_ = in_.Get(16);
        if (blockLeft_ == 0) blockLeft_ = 0x10000;
        uint8_t lengths[286] = {};
        bool single = false;
        for (unsigned i = 0; i < 286; ++i) {
            lengths[i] = in_.Get(1) ? uint8_t(in_.Get(4) + 1) : 0;
            if (i == 2 && lengths[0] == 1 && lengths[1] == 1 && lengths[2] == 1) {
                symbols_.SetSingle(in_.Get(9));
                single = true;
                break;
            }
        }
        if (!single) symbols_.Build(lengths, 286);
        if (in_.Get(1)) {
            uint8_t pl[128] = {};
            for (unsigned i = 0; i < 128; ++i) {
                pl[i] = uint8_t(in_.Get(4));
                if (i == 2 && pl[0] == 1 && pl[1] == 1 && pl[2] == 1) {
                    positions_.SetSingle(in_.Get(7));
                    return;
                }
            }
            positions_.Build(pl, 128);
        } else {
            BuildTableB(positions_);
        }
    }

    BitReader in_;
    unsigned blockLeft_ = 0;
    CanonicalCode symbols_, positions_;
};

// -lzs-: a flag bit, then a literal byte or an 11-bit window position and a 4-bit length.
class LzsCoder {
public:
    explicit LzsCoder(LhaInput& in) : in_(in) {}
    bool Next(Item& item, uint64_t, unsigned) {
        item.literal = in_.Get(1) == 1;
        if (item.literal) {
            item.byte = uint8_t(in_.Get(8));
            return true;
        }
        unsigned m = in_.Get(11);
        item.length = in_.Get(4) + 2;
        item.from = (m + 17) % 2048;
        return true;
    }

private:
    BitReader in_;
};

// -lz5-: a flag byte for every eight items (lowest bit first, 1 a literal), whole bytes.
class Lz5Coder {
public:
    explicit Lz5Coder(LhaInput& in) : in_(in) {}
    bool Next(Item& item, uint64_t, unsigned) {
        if (flagsLeft_ == 0) {
            flags_ = in_.NextOrZero();
            flagsLeft_ = 8;
        }
        item.literal = flags_ & 1;
        flags_ >>= 1;
        --flagsLeft_;
        if (item.literal) {
            item.byte = in_.NextOrZero();
            return true;
        }
        unsigned a = in_.NextOrZero(), b = in_.NextOrZero();
        item.length = (b & 0x0F) + 3;
        item.from = ((a | (b & 0xF0) << 4) + 18) % 4096;
        return true;
    }

    // The window LArc starts from: runs, ascending and descending bytes, zeros and blanks. The
    // 18 bytes before the runs (where the first bytes of the entry go) are zero in LArc's
    // own window, as archives that copy from them show.
    static void Preset(uint8_t* w) {
        std::memset(w, 0, 18);
        unsigned p = 18;
        for (unsigned v = 0; v < 256; ++v)
            for (int k = 0; k < 13; ++k) w[p++] = uint8_t(v);
        for (unsigned v = 0; v < 256; ++v) w[p++] = uint8_t(v);
        for (unsigned v = 256; v-- > 0;) w[p++] = uint8_t(v);
        for (int k = 0; k < 128; ++k) w[p++] = 0;
        // The rest stays blank.
    }

private:
    LhaInput& in_;
    unsigned flags_ = 0, flagsLeft_ = 0;
};

// -lh4- and -lh5- through the static-Huffman decoder; a bad table fails the entry.
class StaticCoder {
public:
    StaticCoder(LhaInput& in, unsigned windowSize) : decoder_(Params(windowSize), in), window_(windowSize) {}
    bool Next(Item& item, uint64_t, unsigned pos) {
        unsigned c;
        if (decoder_.DecodeLiteralOrLength(c) != StaticHuffmanDecoder::Status::Symbol) return false;
        if (TakeSymbol(item, unsigned(c))) return true;
        unsigned d;
        if (!decoder_.DecodeDistance(d)) return false;
        item.from = Behind(pos, d, window_);
        return true;
    }

private:
    static StaticHuffmanParams Params(unsigned windowSize) {
        StaticHuffmanParams p;
        p.windowSize = windowSize;
        p.positionCodes = 14;
        p.positionBits = 4;
        p.zeroCountEnds = false;
        return p;
    }
    StaticHuffmanDecoder decoder_;
    unsigned window_;
};

LhaDecodeResult CopyStored(uint64_t size, LhaInput& in, const std::function<bool(const uint8_t*, size_t)>& sink) {
    uint8_t buf[1 << 14];
    while (size > 0) {
        size_t n = size_t(std::min<uint64_t>(size, sizeof buf));
        for (size_t i = 0; i < n; ++i) {
            int b = in.Next();
            if (b < 0) return LhaDecodeResult::BadData;
            buf[i] = uint8_t(b);
        }
        if (!sink(buf, n)) return LhaDecodeResult::OutputFailed;
        size -= n;
    }
    return LhaDecodeResult::Ok;
}

template <class Coder>
LhaDecodeResult Run(Coder& coder, unsigned windowSize, uint64_t size, const LhaInput& in,
                    const std::function<bool(const uint8_t*, size_t)>& sink) {
    LhaWindow window(windowSize, size, sink);
    return RunWindow(coder, window, size, in);
}

}  // namespace

LhaDecodeResult DecodeLhaData(LhaMethod method, uint64_t size, LhaInput& in,
                              const std::function<bool(const uint8_t*, size_t)>& sink) {
    switch (method) {
    case LhaMethod::Lh0:
    case LhaMethod::Lz4: return CopyStored(size, in, sink);
    case LhaMethod::Lh1: {
        auto coder = std::make_unique<Lh1Coder>(in);
        return Run(*coder, 4096, size, in, sink);
    }
    case LhaMethod::Lh2: {
        auto coder = std::make_unique<Lh2Coder>(in);
        return Run(*coder, 8192, size, in, sink);
    }
    case LhaMethod::Lh3: {
        auto coder = std::make_unique<Lh3Coder>(in);
        return Run(*coder, 8192, size, in, sink);
    }
    case LhaMethod::Lh4:
    case LhaMethod::Lh5: {
        unsigned w = method == LhaMethod::Lh4 ? 4096 : 8192;
        auto coder = std::make_unique<StaticCoder>(in, w);
        return Run(*coder, w, size, in, sink);
    }
    case LhaMethod::Lzs: {
        LzsCoder coder(in);
        return Run(coder, 2048, size, in, sink);
    }
    case LhaMethod::Lz5: {
        Lz5Coder coder(in);
        LhaWindow window(4096, size, sink);
        Lz5Coder::Preset(window.Data());
        return RunWindow(coder, window, size, in);
    }
    }
    return LhaDecodeResult::BadData;
}

}  // namespace orv::archives
