// The lossless JPEG process (ITU T.81 annex H). Each sample is predicted from its left (a),
// upper (b) and upper-left (c) neighbours by one of seven predictors chosen in the scan header,
// and the difference is Huffman coded as a size category (0-16) and that many extra bits. The
// first row predicts from the left, the first column from above, and the first sample of the
// image and of every restart interval from 2^(precision - point transform - 1). Differences are
// taken modulo 2^16.
//
// Entropy-coded data escapes 0xFF as FF 00; any other marker inside it ends the data (a restart
// marker where a restart interval ends is consumed). Data that ends early decodes as zeros, and
// a Huffman code that is in no table fails the stream: nothing here reads past its span.
#include "imaging/formats/LosslessJpeg.h"

#include <array>

#include "common/ByteReader.h"

namespace img {

namespace {

struct HuffmanTable {
    bool defined = false;
    // Canonical codes: for each length 1-16, the largest code (or -1) and where its symbols start.
    std::array<int32_t, 17> maxCode{};
    std::array<int32_t, 17> valueOffset{};
    std::array<uint8_t, 256> values{};
};

bool BuildTable(std::span<const uint8_t> counts, std::span<const uint8_t> symbols, HuffmanTable& t) {
    t = HuffmanTable{};
    int32_t code = 0;
    size_t k = 0;
    for (int len = 1; len <= 16; ++len) {
        const int n = counts[size_t(len - 1)];
        t.valueOffset[size_t(len)] = int32_t(k) - code;
        code += n;
        k += size_t(n);
        t.maxCode[size_t(len)] = n ? code - 1 : -1;
        if (code > (1 << len)) return false;  // more codes than the length allows
        code <<= 1;
    }
    if (k != symbols.size() || k > 256) return false;
    for (size_t i = 0; i < k; ++i) t.values[i] = symbols[i];
    t.defined = true;
    return true;
}

class BitReader {
public:
    BitReader(std::span<const uint8_t> data, size_t at) : data_(data), pos_(at) {}

    uint32_t Bit() {
        if (count_ == 0) Fill();
        --count_;
        return (acc_ >> count_) & 1;
    }
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
        return v;
    }
    // At a restart: drops the partial byte and the RSTn marker.
    void Restart() {
        count_ = 0;
        marker_ = false;
        if (AtRestartMarker()) pos_ += 2, starved_ = false;
    }
    // True once bits past the stream's data were asked for and no restart marker can bring more:
    // every sample from here on is made of fill.
    bool Exhausted() const { return starved_ && !AtRestartMarker(); }

private:
    bool AtRestartMarker() const {
        return pos_ + 1 < data_.size() && data_[pos_] == 0xFF && data_[pos_ + 1] >= 0xD0 && data_[pos_ + 1] <= 0xD7;
    }

    void Fill() {
        uint8_t b = 0;
        if (marker_ || pos_ >= data_.size()) starved_ = true;
        if (!marker_ && pos_ < data_.size()) {
            b = data_[pos_];
            if (b == 0xFF) {
                const uint8_t next = pos_ + 1 < data_.size() ? data_[pos_ + 1] : 0xD9;
                if (next == 0x00) {
                    pos_ += 2;
                } else {
                    marker_ = true;  // the data ends here: zeros from now on
                    starved_ = true;
                    b = 0;
                }
            } else {
                ++pos_;
            }
        }
        acc_ = b;
        count_ = 8;
    }

    std::span<const uint8_t> data_;
    size_t pos_;
    uint32_t acc_ = 0;
    int count_ = 0;
    bool marker_ = false;
    bool starved_ = false;
};

// A size category, or -1 for a code in no table.
int DecodeSymbol(BitReader& bits, const HuffmanTable& t) {
    int32_t code = 0;
    for (int len = 1; len <= 16; ++len) {
        code = (code << 1) | int32_t(bits.Bit());
        if (code <= t.maxCode[size_t(len)]) return t.values[size_t(code + t.valueOffset[size_t(len)])];
    }
    return -1;
}

struct Component {
    uint8_t id = 0;
    uint8_t table = 0;
};

}  // namespace

DecodeResult DecodeLosslessJpeg(std::span<const uint8_t> bytes, const DecodeLimits& limits, LosslessJpegImage& out) {
    out = LosslessJpegImage{};
    orv::ByteReader r(bytes);
    if (r.U16BE() != 0xFFD8) return DecodeResult::Damaged;
    std::array<HuffmanTable, 4> tables;
    std::array<Component, 4> components{};
    uint32_t restartInterval = 0;
    bool haveFrame = false;
    for (;;) {
        // Fill bytes (FF FF ...) may stand before a marker.
        uint8_t b = r.U8();
        if (!r.Ok()) return DecodeResult::Truncated;
        if (b != 0xFF) return DecodeResult::Damaged;
        uint8_t marker = r.U8();
        while (r.Ok() && marker == 0xFF) marker = r.U8();
        if (!r.Ok()) return DecodeResult::Truncated;
        if (marker == 0xD9) return DecodeResult::Truncated;  // EOI before a scan
        const uint16_t length = r.U16BE();
        if (!r.Ok() || length < 2 || !r.Has(length - 2u)) return DecodeResult::Truncated;
        orv::ByteReader seg = r.Sub(length - 2u);
        if (marker == 0xC3) {
            out.precision = seg.U8();
            out.height = seg.U16BE();
            out.width = seg.U16BE();
            out.components = seg.U8();
            if (!seg.Ok() || out.precision < 2 || out.precision > 16 || out.components < 1 || out.components > 4)
                return DecodeResult::Damaged;
            if (out.height == 0) return DecodeResult::Unsupported;  // the height given by a DNL marker
            for (uint32_t i = 0; i < out.components; ++i) {
                components[i].id = seg.U8();
                const uint8_t sampling = seg.U8();
                seg.U8();
                if (sampling != 0x11) return DecodeResult::Unsupported;
            }
            if (!seg.Ok()) return DecodeResult::Damaged;
            if (!limits.Allows(out.width, out.height, out.components, 16)) return DecodeResult::TooLarge;
            haveFrame = true;
        } else if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return DecodeResult::Unsupported;  // another JPEG process
        } else if (marker == 0xC4) {
            while (seg.Remaining() > 0) {
                const uint8_t tc = seg.U8();
                const auto counts = seg.Bytes(16);
                if (!seg.Ok() || (tc >> 4) != 0 || (tc & 15) > 3) return DecodeResult::Damaged;
                size_t total = 0;
                for (uint8_t c : counts) total += c;
                const auto symbols = seg.Bytes(total);
                if (!seg.Ok() || !BuildTable(counts, symbols, tables[tc & 15])) return DecodeResult::Damaged;
            }
        } else if (marker == 0xDD) {
            restartInterval = seg.U16BE();
        } else if (marker == 0xDA) {
            if (!haveFrame) return DecodeResult::Damaged;
            const uint8_t ns = seg.U8();
            if (ns != out.components) return DecodeResult::Unsupported;  // one interleaved scan only
            std::array<Component, 4> order{};
            for (uint32_t i = 0; i < ns; ++i) {
                const uint8_t id = seg.U8(), sel = seg.U8();
                uint32_t k = 0;
                while (k < out.components && components[k].id != id) ++k;
                if (k == out.components || !tables[sel >> 4 & 3].defined || (sel >> 4) > 3)
                    return DecodeResult::Damaged;
                order[i] = Component{uint8_t(k), uint8_t(sel >> 4)};
            }
            const int predictor = seg.U8();
            seg.U8();
            const int pointTransform = seg.U8() & 15;
            if (!seg.Ok() || predictor < 1 || predictor > 7 || pointTransform >= int(out.precision))
                return DecodeResult::Damaged;

            const uint32_t w = out.width, h = out.height, nc = out.components;
            out.samples.assign(size_t(w) * h * nc, 0);
            BitReader bits(bytes, r.Pos());
            const int32_t initial = 1 << (out.precision - uint32_t(pointTransform) - 1);
            const uint32_t sampleMask = (1u << out.precision) - 1;
            uint32_t untilRestart = restartInterval;
            bool resetRow = true;  // the row predicts as the first one (image start or restart)
            bool fresh = true;     // the first sample of the image or of a restart interval
            std::vector<int32_t> prev(size_t(w) * nc), cur(size_t(w) * nc);
            for (uint32_t y = 0; y < h; ++y) {
                // A stream that ended leaves the rows not reached at 0: a few bytes claiming a
                // large frame are not decoded from fill, row after row.
                if (bits.Exhausted()) break;
                for (uint32_t x = 0; x < w; ++x) {
                    if (restartInterval && untilRestart == 0) {
                        bits.Restart();
                        untilRestart = restartInterval;
                        resetRow = true;
                        fresh = true;
                    }
                    const bool firstOfInterval = resetRow, firstSample = fresh;
                    fresh = false;
                    for (uint32_t i = 0; i < nc; ++i) {
                        const uint32_t c = order[i].id;
                        const int s = DecodeSymbol(bits, tables[order[i].table]);
                        if (s < 0 || s > 16) return DecodeResult::Damaged;
                        int32_t diff = 0;
                        if (s == 16) {
                            diff = 32768;
                        } else if (s > 0) {
                            diff = int32_t(bits.Bits(s));
                            if (diff < (1 << (s - 1))) diff -= (1 << s) - 1;
                        }
                        const size_t at = size_t(x) * nc + c;
                        int32_t pred;
                        if (firstSample)
                            pred = initial;
                        else if (firstOfInterval)
                            pred = cur[at - nc];  // a row that starts an interval: from the left
                        else if (x == 0)
                            pred = prev[at];
                        else {
                            const int32_t a = cur[at - nc], bb = prev[at], cc = prev[at - nc];
                            switch (predictor) {
                            case 1: pred = a; break;
                            case 2: pred = bb; break;
                            case 3: pred = cc; break;
                            case 4: pred = a + bb - cc; break;
                            case 5: pred = a + ((bb - cc) >> 1); break;
                            case 6: pred = bb + ((a - cc) >> 1); break;
                            default: pred = (a + bb) >> 1; break;
                            }
                        }
                        cur[at] = (pred + diff) & 0xFFFF;
                        out.samples[(size_t(y) * w) * nc + at] =
                            uint16_t((uint32_t(cur[at]) << pointTransform) & sampleMask);
                    }
                    if (restartInterval) --untilRestart;
                }
                resetRow = false;
                prev.swap(cur);
            }
            return DecodeResult::Ok;
        }
        // APPn, COM, DQT, DNL and other segments are passed over.
    }
}

}  // namespace img
