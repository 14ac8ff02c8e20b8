// The DEFLATE decoder against zlib's encoder, and on hand-made malformed streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "archives/formats/Inflate.h"

using namespace orv::archives;

namespace {

// Builds test input by picking one of four kinds of chunk at random until the size is reached, so
// one buffer holds compressible text, incompressible noise, long runs and far repeats. A size of 0
// skips the loop and gives an empty vector.
std::vector<uint8_t> MixedData(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    v.reserve(size);
    const std::string words[] = {"archive ", "entry ", "deflate ", "window ", "\n", "the ", "of ", "0123 "};
    while (v.size() < size) {
        switch (rng() % 4) {
        case 0:  // text
            for (int i = 0; i < 50; ++i) {
                const std::string& w = words[rng() % 8];
                v.insert(v.end(), w.begin(), w.end());
            }
            break;
        case 1:  // random bytes (incompressible)
            for (int i = 0; i < 300; ++i) v.push_back(uint8_t(rng()));
            break;
        case 2:  // runs
            v.insert(v.end(), 100 + rng() % 900, uint8_t(rng()));
            break;
        default:  // a repeat from far back
            // The size check keeps the subtraction below from wrapping. Until 40000 bytes exist
            // this choice adds nothing and the loop draws again, so inputs of 40000 bytes or fewer
            // hold no far repeats.
            if (v.size() > 40000) {
                // The copy starts 31769 to 32768 bytes back, the far edge of DEFLATE's 32 KB
                // window; a draw of 0 gives exactly the largest distance the format allows.
                size_t from = v.size() - 32768 + rng() % 1000, len = 10 + rng() % 300;
                for (size_t i = 0; i < len; ++i) v.push_back(v[from + i]);
            }
        }
    }
    // The last chunk usually overshoots the requested size, so the excess is cut off.
    v.resize(size);
    return v;
}

std::vector<uint8_t> ZlibRawDeflate(const std::vector<uint8_t>& in, int level, int strategy) {
    z_stream z{};
    // Negative window bits ask zlib for a raw stream, with no zlib header or checksum, over a
    // window of 2^15 bytes.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // The bound depends on the level and strategy, so it is asked for after the init. A buffer
    // this large lets the single Z_FINISH call below end the stream.
    std::vector<uint8_t> out(deflateBound(&z, in.size()) + 64);
    z.next_in = const_cast<uint8_t*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Trimmed to the bytes written, so that callers can compare the decoder's consumed count with
    // the vector's size.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Writes bits least significant first, as RFC 1951 packs them.
class BitWriter {
public:
    void Put(uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            // A byte is added only when a bit needs it, so a stream ending on a byte boundary has
            // no spare byte. Put(1, 1) then Put(2, 2) sets bits 0 and 2, giving 0x05.
            if (bit_ == 0) bytes.push_back(0);
            if (value >> i & 1) bytes.back() |= uint8_t(1 << bit_);
            bit_ = (bit_ + 1) & 7;
        }
    }
    // A Huffman code goes most significant bit first.
    void PutCode(uint32_t code, unsigned n) {
        for (unsigned i = n; i-- > 0;) Put(code >> i & 1, 1);
    }
    std::vector<uint8_t> bytes;

private:
    unsigned bit_ = 0;
};

// Fixed-code literal (0..143: 8 bits from 0x30).
void FixedLiteral(BitWriter& w, uint8_t c) {
    // 'a' is 97, so its code is 0x30 + 97 = 0x91 in 8 bits. From 144 on, codes have 9 bits and
    // start at 0x190.
    if (c < 144)
        w.PutCode(0x30 + c, 8);
    else
        w.PutCode(0x190 + (c - 144), 9);
}

}  // namespace

TEST(Inflate, DecodesEveryZlibLevelAndStrategy) {
    std::vector<uint8_t> data = MixedData(600000, 7);
    // The strategies vary what the decoder meets: Z_HUFFMAN_ONLY emits no matches, Z_RLE only
    // matches at distance 1, and Z_FIXED no dynamic codes. Level 0 adds stored blocks.
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (int strategy : strategies) {
        for (int level = 0; level <= 9; ++level) {
            std::vector<uint8_t> packed = ZlibRawDeflate(data, level, strategy);
            std::vector<uint8_t> out;
            size_t consumed = 0;
            ASSERT_EQ(InflateBuffer(packed.data(), packed.size(), out, &consumed), InflateResult::Ok)
                << "level " << level << " strategy " << strategy;
            EXPECT_TRUE(out == data) << "level " << level << " strategy " << strategy;
            EXPECT_EQ(consumed, packed.size());
        }
    }
}

TEST(Inflate, SmallAndEmptyInputs) {
    // 257 is one short of the longest match, 258; 32768 fills the window exactly and 32769 passes
    // it by one.
    for (size_t size : {0, 1, 2, 3, 257, 32768, 32769}) {
        std::vector<uint8_t> data = MixedData(size, uint32_t(size));
        std::vector<uint8_t> packed = ZlibRawDeflate(data, 6, Z_DEFAULT_STRATEGY);
        std::vector<uint8_t> out;
        ASSERT_EQ(InflateBuffer(packed.data(), packed.size(), out), InflateResult::Ok) << size;
        EXPECT_TRUE(out == data) << size;
    }
}

TEST(Inflate, LongRunAtDistanceOneAcrossFlushes) {
    // 200 KB of one byte: matches of 258 at distance 1 run across every output flush.
    std::vector<uint8_t> data(200000, 'a');
    std::vector<uint8_t> packed = ZlibRawDeflate(data, 9, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out;
    // Each such match overlaps its own output, so the copy must read bytes it has only just
    // written.
    ASSERT_EQ(InflateBuffer(packed.data(), packed.size(), out), InflateResult::Ok);
    EXPECT_TRUE(out == data);
}

TEST(Inflate, EmptyFinalFixedBlockAndPositionAfterMidByteEnd) {
    BitWriter w;
    w.Put(1, 1);      // last block
    w.Put(1, 2);      // fixed
    w.PutCode(0, 7);  // end of block: 10 bits in all, so the stream ends mid-byte
    std::vector<uint8_t> stream = w.bytes;
    ASSERT_EQ(stream.size(), 2u);
    stream.push_back(0xAB);  // what follows the stream (a gzip trailer, say)
    std::vector<uint8_t> out;
    size_t consumed = 0;
    EXPECT_EQ(InflateBuffer(stream.data(), stream.size(), out, &consumed), InflateResult::Ok);
    EXPECT_TRUE(out.empty());
    // The six unused bits of the second byte count as consumed, but 0xAB must not, even if the
    // decoder had read ahead.
    EXPECT_EQ(consumed, 2u);
}

TEST(Inflate, RejectsMalformedStreams) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        InflateResult expected;
    };
    std::vector<Case> cases;
    // The length is 5, whose complement 0xFFFA would be stored as FA FF; the last byte here is FE.
    cases.push_back({"stored NLEN not the complement", {0x01, 0x05, 0x00, 0xFA, 0xFE, 'h'}, InflateResult::BadData});
    cases.push_back({"block type 3", {0x07}, InflateResult::BadBlock});
    {
        BitWriter w;  // dynamic block with HLIT = 287
        w.Put(1, 1);
        w.Put(2, 2);
        // The field holds the count less 257: 30 + 257 = 287, one above the 286 allowed.
        w.Put(30, 5);
        w.Put(0, 5);
        w.Put(0, 4);
        cases.push_back({"287 literal/length codes", w.bytes, InflateResult::BadData});
    }
    {
        BitWriter w;  // dynamic block with 31 distance codes
        w.Put(1, 1);
        w.Put(2, 2);
        w.Put(0, 5);
        // The field holds the count less 1: 30 + 1 = 31, where 30 is the most allowed.
        w.Put(30, 5);
        w.Put(0, 4);
        cases.push_back({"31 distance codes", w.bytes, InflateResult::BadData});
    }
    {
        BitWriter w;  // fixed block whose first symbol is a match: nothing to copy from
        w.Put(1, 1);
        w.Put(1, 2);
        w.PutCode(1, 7);  // length 3
        w.PutCode(0, 5);  // distance 1
        w.PutCode(0, 7);
        cases.push_back({"distance before the start", w.bytes, InflateResult::BadData});
    }
    {
        BitWriter w;  // two literals then distance 3
        w.Put(1, 1);
        w.Put(1, 2);
        FixedLiteral(w, 'a');
        FixedLiteral(w, 'b');
        w.PutCode(1, 7);
        // Distance codes 0 to 3 stand for distances 1 to 4, so code 2 reaches back 3 bytes when
        // only 2 have been written.
        w.PutCode(2, 5);  // distance 3
        w.PutCode(0, 7);
        cases.push_back({"distance one past the output", w.bytes, InflateResult::BadData});
    }
    {
        BitWriter w;  // dynamic block whose code-length code is over-subscribed (3 codes of length 1)
        w.Put(1, 1);
        w.Put(2, 2);
        w.Put(0, 5);
        w.Put(0, 5);
        w.Put(0, 4);  // 4 code-length lengths: symbols 16, 17, 18, 0
        // Each code of length 1 takes half the code space, so the third one brings the total to
        // 1.5.
        w.Put(1, 3);
        w.Put(1, 3);
        w.Put(1, 3);
        w.Put(0, 3);
        cases.push_back({"over-subscribed code-length code", w.bytes, InflateResult::BadBlock});
    }
    {
        BitWriter w;  // dynamic block whose first code-length symbol is a repeat (16)
        w.Put(1, 1);
        w.Put(2, 2);
        w.Put(0, 5);
        w.Put(0, 5);
        w.Put(0, 4);
        w.Put(1, 3);  // 16: length 1
        w.Put(0, 3);
        w.Put(0, 3);
        w.Put(1, 3);      // 0: length 1
        w.PutCode(0, 1);  // symbol 16 first
        w.Put(0, 2);
        cases.push_back({"repeat with nothing before", w.bytes, InflateResult::BadData});
    }
    // An empty vector's data() may be null, so the decoder has to check the size before reading.
    cases.push_back({"empty input", {}, InflateResult::BadData});
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(InflateBuffer(c.stream.data(), c.stream.size(), out), c.expected) << c.what;
    }
}

TEST(Inflate, EveryTruncationFailsCleanly) {
    std::vector<uint8_t> data = MixedData(40000, 3);
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        std::vector<uint8_t> packed = ZlibRawDeflate(data, 6, strategy);
        std::vector<uint8_t> stored = ZlibRawDeflate(data, 0, strategy);
        for (const auto* p : {&packed, &stored}) {
            // Cuts up to 16 are all tried, then the step widens with the position: 16 goes to 18,
            // 32 to 35. The full size is left out because that stream is valid.
            for (size_t cut = 0; cut < p->size(); cut += 1 + cut / 16) {
                std::vector<uint8_t> part(p->begin(), p->begin() + long(cut));
                std::vector<uint8_t> out;
                EXPECT_NE(InflateBuffer(part.data(), part.size(), out), InflateResult::Ok) << cut;
            }
        }
    }
}

TEST(Inflate, CorruptedStreamsNeverCrash) {
    // Flipped bytes must give an error or some output, within the buffers (the sanitizers check).
    std::vector<uint8_t> data = MixedData(20000, 11);
    std::vector<uint8_t> packed = ZlibRawDeflate(data, 9, Z_DEFAULT_STRATEGY);
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> bad = packed;
        // The XOR value is 1 to 255, never 0, so each pass really changes the byte it picks.
        for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] ^= uint8_t(1 + rng() % 255);
        std::vector<uint8_t> out;
        // The result is ignored because a damaged stream may still decode.
        InflateBuffer(bad.data(), bad.size(), out);
        // A match yields at most 258 bytes and costs at least one bit, hence 258 times the number
        // of input bits.
        EXPECT_LE(out.size(), size_t(258) * bad.size() * 8);
    }
}
