/*
 * Writes a packed DIB of 1, 4 or 8 bits per pixel as a GIF with one image. WriteGifFile puts out
 * the header, the colour table and the optional extensions, then hands the pixel indexes row by
 * row to LzwEncoder, which turns them into codes; CodeOutput packs the codes into bits and
 * sub-blocks. The order of calls matters: Start puts the first clear code, Add takes the indexes,
 * End puts the pending string and the end code, and Finish writes the bytes still buffered. A
 * false from one of these steps ends the write.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/formats/StdioFile.h"
#include "imaging/formats/GifFile.h"

namespace img {

namespace {

// LSB-first code output in data sub-blocks of 254 or 255 bytes.
class CodeOutput {
public:
    explicit CodeOutput(std::FILE* f) : file_(f) {}
    // width: at most 12 bits.
    bool Put(int code, int width) {
        // Flushing at 254 whole bytes keeps a sub-block within its one-byte length. At most 253
        // bytes and 7 bits can be pending here without a flush, and 12 more bits make 255 bytes
        // and 3 bits.
        if (bitPos_ / 8 >= 254 && !Flush(bitPos_ / 8)) return false;
        // The code's bits join the partial byte's; they reach at most two bytes further.
        const size_t byte = bitPos_ / 8;
        const unsigned shift = unsigned(bitPos_ & 7);
        // Only the bits below shift are pending; the rest of the byte may be left from earlier use
        // and is masked off. A shift of 7 with a width of 12 fills 19 bits, hence three bytes.
        const uint32_t partial = shift ? buffer_[byte] & ((1u << shift) - 1) : 0;
        const uint32_t bits = partial | ((uint32_t(code) & ((1u << width) - 1)) << shift);
        buffer_[byte] = static_cast<uint8_t>(bits);
        buffer_[byte + 1] = static_cast<uint8_t>(bits >> 8);
        buffer_[byte + 2] = static_cast<uint8_t>(bits >> 16);
        bitPos_ += size_t(width);
        return true;
    }
    // The pending bytes (rounded up) as the last sub-blocks, then the terminator.
    bool Finish() {
        // Rounding up can give 256 bytes, from 255 bytes and 3 bits pending, and these go out as
        // sub-blocks of 255 and 1.
        size_t bytes = (bitPos_ + 7) / 8;
        size_t done = 0;
        while (done < bytes) {
            size_t n = std::min<size_t>(255, bytes - done);
            uint8_t length = static_cast<uint8_t>(n);
            if (std::fwrite(&length, 1, 1, file_) != 1 || std::fwrite(buffer_ + done, 1, n, file_) != n) return false;
            done += n;
        }
        return std::fputc(0, file_) != EOF;
    }

private:
    bool Flush(size_t whole) {
        uint8_t length = static_cast<uint8_t>(whole);
        if (std::fwrite(&length, 1, 1, file_) != 1 || std::fwrite(buffer_, 1, whole, file_) != whole) return false;
        buffer_[0] = buffer_[whole];  // the partial byte moves to the front
        bitPos_ &= 7;
        return true;
    }
    std::FILE* file_;
    uint8_t buffer_[260] = {};
    size_t bitPos_ = 0;
};

// One slot of the 5003-entry hash of (prefix, suffix) -> code; code 0 marks an empty slot.
struct HashSlot {
    uint16_t prefix = 0;
    uint16_t code = 0;
    uint8_t suffix = 0;
};

class LzwEncoder {
public:
    LzwEncoder(CodeOutput& out, int minCodeSize)
        : out_(out), m_(minCodeSize), clear_(1 << minCodeSize), table_(kHashSize) {
        Reset();
    }
    bool Start() { return out_.Put(clear_, width_); }
    // Extends the pending string by c while the table knows the result; otherwise puts the
    // string's code, stores the longer string and starts again from c. With a minCodeSize of 2,
    // the indexes 1 1 1 put code 1, store entry 6 as 1 1, and leave 6 pending for End.
    bool Add(uint8_t c) {
        if (prefix_ < 0) {
            prefix_ = c;
            return true;
        }
        int h = (prefix_ ^ (int(c) << 5)) % kHashSize;
        int step = 1;
        while (table_[size_t(h)].code != 0 && !(table_[size_t(h)].prefix == prefix_ && table_[size_t(h)].suffix == c)) {
            // The growing step tries the slots 1, 4, 9 and so on past the first, wrapping round
            // the table.
            h += step;
            step += 2;
            while (h >= kHashSize) h -= kHashSize;
        }
        if (table_[size_t(h)].code != 0) {
            prefix_ = table_[size_t(h)].code;
            return true;
        }
        if (!out_.Put(prefix_, width_)) return false;
        const int handed = nextFree_;
        if (nextFree_ < 4096) {
            table_[size_t(h)] = HashSlot{static_cast<uint16_t>(prefix_), static_cast<uint16_t>(nextFree_), c};
            ++nextFree_;
        }
        // The width grows one entry later than in DecodeLzw, because a decoder can complete an
        // entry only with the next code. With a minCodeSize of 2, the third code stores entry 8
        // here and completes entry 7 there, and both sides go to 4 bits.
        if (handed == limit_) {
            if (width_ < 12) {
                ++width_;
                limit_ <<= 1;
            } else {
                // The clear code goes out before Reset, as the decoder still reads 12 bits at this
                // point.
                if (!out_.Put(clear_, width_)) return false;
                Reset();
            }
        }
        prefix_ = c;
        return true;
    }
    bool End() {
        if (prefix_ >= 0 && !out_.Put(prefix_, width_)) return false;
        return out_.Put(clear_ + 1, width_);
    }

private:
    static constexpr int kHashSize = 5003;
    void Reset() {
        std::fill(table_.begin(), table_.end(), HashSlot{});
        width_ = m_ + 1;
        limit_ = 1 << width_;
        nextFree_ = clear_ + 2;
    }
    CodeOutput& out_;
    int m_, clear_;
    std::vector<HashSlot> table_;
    int width_ = 0, limit_ = 0, nextFree_ = 0;
    int prefix_ = -1;
};

bool Write(std::FILE* f, const void* p, size_t n) { return std::fwrite(p, 1, n, f) == n; }

}  // namespace

bool WriteGifFile(const std::filesystem::path& path, const PackedDib& dib, bool interlace, bool transparent,
                  uint32_t background, const char* comment) {
    if (dib.IsNull() || !ValidateDib(dib.Data(), dib.Size())) return false;
    const uint8_t* p = dib.Data();
    const int bits = GetDibBitCount(p);
    if ((bits != 1 && bits != 4 && bits != 8) || GetDibCompression(p) != 0) return false;
    const int width = GetDibWidth(p), height = GetDibHeight(p);
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
    detail::FilePtr file = detail::OpenFile(path, "wb");
    if (!file) return false;
    std::FILE* f = file.get();

    const bool v89 = transparent || comment != nullptr;
    uint8_t screen[13] = {'G', 'I', 'F', '8', uint8_t(v89 ? '9' : '7'), 'a'};
    screen[6] = uint8_t(width);
    screen[7] = uint8_t(width >> 8);
    screen[8] = uint8_t(height);
    screen[9] = uint8_t(height >> 8);
    // For 8 bits this gives 0xF7: a global table is present and holds 256 colours.
    screen[10] = static_cast<uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1));
    if (!Write(f, screen, 13)) return false;

    // The colour table entry by entry (entries the DIB does not hold are black).
    const int count = 1 << bits;
    const int dibColors = CountDibColors(p);
    const bool coreHeader = GetDibHeaderSize(p) == 12;
    const uint8_t* colors = p + GetDibHeaderSize(p) + (GetDibCompression(p) == 3 ? 12 : 0);
    int transparentIndex = -1;
    for (int i = 0; i < count; ++i) {
        uint8_t rgb[3] = {0, 0, 0};
        if (i < dibColors) {
            const uint8_t* e = colors + i * (coreHeader ? 3 : 4);
            rgb[0] = e[2];
            rgb[1] = e[1];
            rgb[2] = e[0];
        }
        uint32_t value = rgb[0] | (uint32_t(rgb[1]) << 8) | (uint32_t(rgb[2]) << 16);
        // The first matching entry wins; when none matches, no transparency extension is written.
        if (transparent && transparentIndex < 0 && value == (background & 0xFFFFFF)) transparentIndex = i;
        if (!Write(f, rgb, 3)) return false;
    }

    if (comment) {
        size_t len = std::strlen(comment);
        // An empty comment, or one of 240 bytes or more, is left out whole rather than cut.
        if (len > 0 && len < 240) {
            uint8_t head[3] = {0x21, 0xFE, static_cast<uint8_t>(len)};
            if (!Write(f, head, 3) || !Write(f, comment, len) || std::fputc(0, f) == EOF) return false;
        }
    }
    if (transparentIndex >= 0) {
        uint8_t gce[8] = {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(transparentIndex), 0};
        if (!Write(f, gce, 8)) return false;
    }
    uint8_t descriptor[11] = {0x2C,      0,         0,         0,         0,
                              screen[6], screen[7], screen[8], screen[9], static_cast<uint8_t>(interlace ? 0x40 : 0)};
    // The LZW stream needs at least 2 here, even for two colours.
    const int minCodeSize = bits == 1 ? 2 : bits;
    descriptor[10] = static_cast<uint8_t>(minCodeSize);
    if (!Write(f, descriptor, 11)) return false;

    CodeOutput out(f);
    LzwEncoder encoder(out, minCodeSize);
    if (!encoder.Start()) return false;
    auto writeRow = [&](int y) {
        const uint8_t* row = GetDibPixelAddressTopDown(const_cast<uint8_t*>(p), 0, y);
        if (bits == 8) {
            for (int x = 0; x < width; ++x)
                if (!encoder.Add(row[x])) return false;
            return true;
        }
        for (int x = 0; x < width; ++x) {
            uint32_t value = 0;
            GetRowPixelValue(x, value, row, bits);
            if (!encoder.Add(static_cast<uint8_t>(value))) return false;
        }
        return true;
    };
    if (interlace) {
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < height; y += kStep[pass])
                if (!writeRow(y)) return false;
    } else {
        for (int y = 0; y < height; ++y)
            if (!writeRow(y)) return false;
    }
    if (!encoder.End() || !out.Finish()) return false;
    std::fputc(0x3B, f);
    return std::fflush(f) == 0;
}

bool WriteGifFile(const std::filesystem::path& path, const CDibImage& image, bool interlace, bool transparent,
                  uint32_t background, const char* comment) {
    return WriteGifFile(path, image.GetDibHandle(), interlace, transparent, background, comment);
}

}  // namespace img
