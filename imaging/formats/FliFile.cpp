/*
 * Reads FLI and FLC animations: the 128-byte header gives size, frame count, delay and the offset
 * of the first frame. The decoder then walks the frame chunks in file order, and each frame's
 * sub-chunks change one indexed picture and one palette in place. Delta chunks rewrite only part
 * of the picture, so a frame comes out right only after the frames before it; going backwards
 * means Rewind and decoding again from the start. Sub-chunk data is read through a bounded cursor,
 * and a failed read makes Next and SeekTo return false.
 */
#include "imaging/formats/FliFile.h"

#include <algorithm>
#include <cstring>

namespace img {

namespace {

constexpr uint16_t kMagicFli = 0xAF11, kMagicFlc = 0xAF12;
constexpr uint16_t kFrameChunk = 0xF1FA, kPrefixChunk = 0xF100;
enum : uint16_t {
    kColor256 = 4,
    kDeltaFlc = 7,
    kColor64 = 11,
    kDeltaFli = 12,
    kBlack = 13,
    kByteRun = 15,
    kFliCopy = 16,
    kStamp = 18
};

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads within one chunk's data; any read past it fails the chunk.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> d) : d_(d) {}
    bool Byte(uint8_t& v) {
        if (at_ >= d_.size()) return false;
        v = d_[at_++];
        return true;
    }
    bool Word(uint16_t& v) {
        if (d_.size() - at_ < 2 || at_ > d_.size()) return false;
        v = U16(&d_[at_]);
        at_ += 2;
        return true;
    }
    // Copies all n bytes or none; as with the other two reads, a failure leaves at_ where it was.
    bool Bytes(uint8_t* out, size_t n) {
        if (d_.size() - at_ < n) return false;
        std::memcpy(out, &d_[at_], n);
        at_ += n;
        return true;
    }

private:
    std::span<const uint8_t> d_;
    size_t at_ = 0;
};

}  // namespace

std::optional<FliHeader> ReadFliHeader(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    if (bytes.size() < 128) return std::nullopt;
    const uint8_t* p = bytes.data();
    const uint16_t magic = U16(p + 4);
    if (magic != kMagicFli && magic != kMagicFlc) return std::nullopt;
    FliHeader h;
    h.flc = magic == kMagicFlc;
    h.frames = U16(p + 6);
    h.width = U16(p + 8);
    h.height = U16(p + 10);
    // The area is multiplied in 64 bits, as 65535 x 65535 would overflow an int.
    if (h.frames < 1 || h.width < 1 || h.height < 1 || uint32_t(h.width) > limits.maxSide ||
        uint32_t(h.height) > limits.maxSide || uint64_t(h.width) * uint64_t(h.height) > limits.maxPixels)
        return std::nullopt;
    // FLI counts its speed in 1/70 s (a 16-bit value), FLC in milliseconds.
    const uint32_t speed = h.flc ? U32(p + 16) : U16(p + 16);
    // An FLI speed of 5 gives 5000 / 70 = 71 ms. The clamp below turns a speed of 0 into 10 ms and
    // cuts delays above a minute to 60000 ms.
    const uint64_t ms = h.flc ? speed : uint64_t(speed) * 1000 / 70;
    h.delayMs = int(std::clamp<uint64_t>(ms, 10, 60000));
    if (h.flc) {
        const uint32_t first = U32(p + 80);
        // An offset inside the header or past the file's end is ignored, and the default of 128,
        // right after the header, stays.
        if (first >= 128 && first < bytes.size()) h.firstFrame = first;
    }
    return h;
}

std::optional<FliDecoder> FliDecoder::Open(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    std::optional<FliHeader> h = ReadFliHeader(bytes, limits);
    if (!h) return std::nullopt;
    FliDecoder d;
    d.bytes_ = bytes;
    d.header_ = *h;
    d.Rewind();
    return d;
}

void FliDecoder::Rewind() {
    next_ = header_.firstFrame;
    index_ = -1;
    pixels_.assign(size_t(header_.width) * size_t(header_.height), 0);
    palette_.fill(0);
}

bool FliDecoder::SeekTo(int index) {
    // The current index needs no decoding. Going from 7 to 3 rewinds to -1 and decodes frames 0 to
    // 3, since deltas cannot be undone.
    if (index < index_) Rewind();
    while (index_ < index)
        if (!Next()) return false;
    return true;
}

bool FliDecoder::Next() {
    if (index_ + 1 >= header_.frames) return false;
    // Prefix chunks (and any other non-frame chunk) before a frame are passed over.
    for (;;) {
        if (next_ > bytes_.size() || bytes_.size() - next_ < 16) return false;
        const uint8_t* c = &bytes_[next_];
        const uint32_t size = U32(c);
        const uint16_t type = U16(c + 4);
        if (size < 6 || size > bytes_.size() - next_) return false;
        if (type != kFrameChunk) {
            if (type != kPrefixChunk) return false;
            next_ += size;
            continue;
        }
        const int subChunks = U16(c + 6);
        size_t at = 16;
        for (int i = 0; i < subChunks; ++i) {
            // In a frame shorter than 16 bytes the subtraction wraps to a large value, so at >
            // size is the test that stops it.
            if (size - at < 6 || at > size) return false;
            const uint32_t subSize = U32(c + at);
            const uint16_t subType = U16(c + at + 4);
            if (subSize < 6 || subSize > size - at) return false;
            if (!DecodeChunk(subType, std::span(c + at + 6, subSize - 6))) return false;
            at += subSize;
        }
        // Position and index move only once the sub-chunks have all decoded; after a failure, a
        // further call meets the same chunk again.
        next_ += size;
        ++index_;
        return true;
    }
}

bool FliDecoder::DecodeChunk(uint16_t type, std::span<const uint8_t> data) {
    const int w = header_.width, h = header_.height;
    Reader r(data);
    switch (type) {
    case kColor256:
    case kColor64: {
        uint16_t packets = 0;
        if (!r.Word(packets)) return false;
        int entry = 0;
        for (int p = 0; p < packets; ++p) {
            uint8_t skip = 0, count = 0;
            if (!r.Byte(skip) || !r.Byte(count)) return false;
            entry += skip;
            // Count 0 stands for 256, so a first packet of skip 0 and count 0 replaces the whole
            // palette.
            const int n = count ? count : 256;
            for (int i = 0; i < n; ++i, ++entry) {
                uint8_t rgb[3];
                if (!r.Bytes(rgb, 3)) return false;
                if (entry > 255) entry = 0;  // past the 256th colour: on from the first
                // 6-bit levels are widened by repeating their top bits at the bottom: 63 becomes
                // 252 | 3 = 255, and 0 stays 0.
                for (int k = 0; k < 3; ++k)
                    palette_[size_t(entry) * 3 + size_t(k)] =
                        type == kColor64 ? uint8_t((rgb[k] << 2) | (rgb[k] >> 4)) : rgb[k];
            }
        }
        return true;
    }
    case kBlack: std::fill(pixels_.begin(), pixels_.end(), 0); return true;
    case kFliCopy: return r.Bytes(pixels_.data(), pixels_.size());
    case kStamp: return true;
    case kByteRun:
        for (int y = 0; y < h; ++y) {
            // The packet count is read only to step over it; the line ends when x reaches the
            // width.
            uint8_t packets = 0;
            if (!r.Byte(packets)) return false;
            uint8_t* line = &pixels_[size_t(y) * size_t(w)];
            int x = 0;
            while (x < w) {
                uint8_t b = 0;
                if (!r.Byte(b)) return false;
                // The byte is signed: 5 repeats the next byte five times, while 0xFD is -3 and
                // copies three bytes as they are. The delta chunks below use the signs the other
                // way round.
                const int count = int8_t(b);
                if (count > 0) {
                    uint8_t v = 0;
                    if (!r.Byte(v) || x + count > w) return false;
                    std::fill_n(line + x, count, v);
                    x += count;
                } else if (count < 0) {
                    if (x - count > w || !r.Bytes(line + x, size_t(-count))) return false;
                    x -= count;
                }
            }
        }
        return true;
    // Starts at line y and changes the given number of lines from there; skipped pixels and the
    // lines outside keep what they had.
    case kDeltaFli: {
        uint16_t y = 0, lines = 0;
        if (!r.Word(y) || !r.Word(lines)) return false;
        for (int l = 0; l < lines; ++l, ++y) {
            if (y >= h) return false;
            uint8_t* line = &pixels_[size_t(y) * size_t(w)];
            uint8_t packets = 0;
            if (!r.Byte(packets)) return false;
            int x = 0;
            for (int p = 0; p < packets; ++p) {
                uint8_t skip = 0, b = 0;
                if (!r.Byte(skip) || !r.Byte(b)) return false;
                x += skip;
                const int count = int8_t(b);
                if (count >= 0) {
                    if (x + count > w || !r.Bytes(line + x, size_t(count))) return false;
                    x += count;
                } else {
                    uint8_t v = 0;
                    if (!r.Byte(v) || x - count > w) return false;
                    std::fill_n(line + x, -count, v);
                    x -= count;
                }
            }
        }
        return true;
    }
    case kDeltaFlc: {
        uint16_t lines = 0;
        if (!r.Word(lines)) return false;
        int y = 0;
        // Only a word that holds a packet count uses up one of the lines; line skips and
        // last-pixel words come before it and leave the count alone.
        while (lines > 0) {
            uint16_t op = 0;
            if (!r.Word(op)) return false;
            // The top two bits tell what the word is. With both set it is a negative line skip:
            // 0xFFFE moves y down by 65536 - 65534 = 2.
            if ((op & 0xC000) == 0xC000) {
                y += 65536 - op;  // skip lines
                continue;
            }
            if ((op & 0xC000) == 0x4000) return false;
            if (y >= h) return false;
            uint8_t* line = &pixels_[size_t(y) * size_t(w)];
            if ((op & 0xC000) == 0x8000) {
                line[w - 1] = uint8_t(op & 0xFF);  // the last pixel of an odd-width line
                continue;
            }
            // Both top bits are clear here, so the word is the packet count. Counts are in pixel
            // pairs but skip is in single pixels: 3 copies six bytes, and -2 writes one pair
            // twice, four pixels.
            int x = 0;
            for (int p = 0; p < op; ++p) {
                uint8_t skip = 0, b = 0;
                if (!r.Byte(skip) || !r.Byte(b)) return false;
                x += skip;
                const int count = int8_t(b);
                if (count >= 0) {
                    if (x + 2 * count > w || !r.Bytes(line + x, size_t(2 * count))) return false;
                    x += 2 * count;
                } else {
                    uint8_t pair[2];
                    if (!r.Bytes(pair, 2) || x - 2 * count > w) return false;
                    for (int i = 0; i < -count; ++i, x += 2) line[x] = pair[0], line[x + 1] = pair[1];
                }
            }
            ++y;
            --lines;
        }
        return true;
    }
    default: return true;  // a chunk of another kind changes nothing
    }
}

std::vector<uint8_t> FliDecoder::Rgb() const {
    std::vector<uint8_t> out(pixels_.size() * 3);
    // Each pixel is a palette index: 2 takes bytes 6 to 8 of the palette.
    for (size_t i = 0; i < pixels_.size(); ++i) std::memcpy(&out[3 * i], &palette_[size_t(pixels_[i]) * 3], 3);
    return out;
}

}  // namespace img
