// GIF reading over bytes: the screen, the extensions before the first image, its LZW stream.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/ByteReader.h"
#include "imaging/formats/GifFile.h"
#include "imaging/formats/ImageFileLimits.h"
#include "imaging/formats/MappedFile.h"

namespace img {

namespace {

// Skips data sub-blocks up to and including the zero-length terminator.
bool SkipSubBlocks(orv::ByteReader& in) {
    for (;;) {
        const uint8_t length = in.U8();
        if (!in.Ok()) return false;
        if (length == 0) return true;
        if (!in.Skip(length)) return false;
    }
}

// LSB-first code input over the image's data sub-blocks.
class CodeInput {
public:
    explicit CodeInput(orv::ByteReader& in) : in_(in) {}
    // Gathers the code from as many bytes as it spans, low bits first. With 3 bits left and a
    // width of 9, the current byte gives bits 0 to 2 and the next one bits 3 to 8, leaving 2 bits
    // for the following code. On false, code is left unset.
    bool Read(int width, int& code) {
        uint32_t value = 0;
        int have = 0;
        while (have < width) {
            if (bitsLeft_ == 0) {
                if (!NextByte()) return false;
            }
            int take = std::min(bitsLeft_, width - have);
            value |= (uint32_t(current_) & ((1u << take) - 1)) << have;
            current_ >>= take;
            bitsLeft_ -= take;
            have += take;
        }
        code = static_cast<int>(value & ((1u << width) - 1));
        return true;
    }

private:
    bool NextByte() {
        if (pos_ == count_) {
            const uint8_t length = in_.U8();
            // A zero length ends the image data and leaves the reader Ok, while running out of
            // bytes does not; Decode uses that difference to choose Damaged or Truncated.
            if (!in_.Ok() || length == 0) return false;
            block_ = in_.Bytes(length).data();
            if (!in_.Ok()) return false;
            count_ = length;
            pos_ = 0;
        }
        current_ = block_[pos_++];
        bitsLeft_ = 8;
        return true;
    }
    orv::ByteReader& in_;
    const uint8_t* block_ = nullptr;
    int count_ = 0, pos_ = 0;
    unsigned current_ = 0;
    int bitsLeft_ = 0;
};

// Places decoded indexes row by row, following the interlace passes when asked.
class RowSink {
public:
    RowSink(uint8_t* dib, int width, int height, int depth, bool interlaced)
        : dib_(dib),
          width_(width),
          height_(height),
          depth_(depth),
          interlaced_(interlaced),
          row_(size_t(width)),
          stored_(size_t(height)) {}
    // False once the last row is complete.
    bool Put(uint8_t index) {
        // Put must not be called again after it returns false: y_ may then lie past the last row,
        // and the next Store would write outside the picture. DecodeLzw returns at the first
        // false.
        row_[size_t(x_++)] = index;
        if (x_ < width_) return true;
        Store();
        x_ = 0;
        ++rowsStored_;
        complete_ = !NextRow();
        return !complete_;
    }
    // Every pixel of the image was decoded.
    bool Complete() const { return complete_; }
    int RowsStored() const { return rowsStored_; }
    // A row the stream stopped inside: its pixels so far, the rest 0.
    void StorePartRow() {
        if (x_ == 0 || complete_) return;
        std::fill(row_.begin() + x_, row_.end(), uint8_t(0));
        Store();
        ++rowsStored_;
    }

    // Clears the rows the stream never reached (the picture's rows are not cleared up front, so
    // that a stream that stops early costs no more than it read).
    void ClearRowsNotStored() {
        const size_t stride = size_t(DibStride(width_, depth_));
        for (int y = 0; y < height_; ++y)
            if (!stored_[size_t(y)]) std::memset(GetDibPixelAddressTopDown(dib_, 0, y), 0, stride);
    }

private:
    void Store() {
        uint8_t* out = GetDibPixelAddressTopDown(dib_, 0, y_);
        stored_[size_t(y_)] = 1;
        // The row's padding to four bytes.
        const size_t used = (size_t(width_) * size_t(depth_) + 7) / 8;
        std::memset(out + used, 0, size_t(DibStride(width_, depth_)) - used);
        const uint8_t mask = static_cast<uint8_t>((1 << depth_) - 1);
        if (depth_ == 8) {
            std::memcpy(out, row_.data(), row_.size());
        } else if (depth_ == 4) {
            for (int x = 0; x < width_; ++x) {
                uint8_t v = row_[size_t(x)] & mask;
                // The even pixel goes to the high half and overwrites the whole byte, which drops
                // whatever the uncleared memory held; the odd pixel is then added to the low half.
                out[x / 2] = static_cast<uint8_t>(x % 2 == 0 ? (v << 4) : (out[x / 2] | v));
            }
        } else {
            for (int x = 0; x < width_; ++x) {
                // Zeroed at each eighth pixel, because the next line can only set bits; the
                // leftmost pixel takes the top bit.
                if (x % 8 == 0) out[x / 8] = 0;
                if (row_[size_t(x)] & 1) out[x / 8] = static_cast<uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    // Moves y_ to the next row in stream order; false when no row is left. With interlacing and a
    // height of 10 the rows run 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. The loop also steps over a pass
    // without rows, as happens with a height of 1.
    bool NextRow() {
        if (!interlaced_) return ++y_ < height_;
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        y_ += kStep[pass_];
        while (y_ >= height_) {
            if (++pass_ == 4) return false;
            y_ = kStart[pass_];
        }
        return true;
    }
    uint8_t* dib_;
    int width_, height_, depth_;
    bool interlaced_;
    std::vector<uint8_t> row_;
    std::vector<uint8_t> stored_;  // 1 for each row written
    int x_ = 0, y_ = 0, pass_ = 0;
    int rowsStored_ = 0;
    bool complete_ = false;
};

// Decodes the LZW stream; true when the end code came or the last row was completed (an end
// code may come before the last pixel: the sink tells whether every pixel came).
bool DecodeLzw(orv::ByteReader& in, int minCodeSize, RowSink& sink) {
    constexpr int kTableSize = 4096;
    std::vector<uint16_t> prefix(kTableSize, 0);
    std::vector<uint8_t> suffix(kTableSize, 0);
    std::vector<uint8_t> stack(kTableSize + 1);
    // With a minCodeSize of 2 the roots are 0 to 3, clear is 4, end is 5, the first free code is
    // 6, and codes start at 3 bits with a limit of 8.
    const int clear = 1 << minCodeSize, end = clear + 1;
    int width = minCodeSize + 1, limit = 1 << width, nextFree = clear + 2;
    int previous = 0;
    CodeInput input(in);
    for (int i = 0; i < clear; ++i) suffix[size_t(i)] = static_cast<uint8_t>(i);

    // Gives the next free code the string of pre plus one byte. The width grows as soon as
    // nextFree reaches the limit: with a minCodeSize of 2, filling codes 6 and 7 makes the next
    // code 4 bits wide. At 12 bits it stays, and nextFree stops at 4096, the table's size.
    auto addEntry = [&](int pre, uint8_t first) {
        prefix[size_t(nextFree)] = static_cast<uint16_t>(pre);
        suffix[size_t(nextFree)] = first;
        if (++nextFree == limit && width < 12) {
            ++width;
            limit <<= 1;
        }
    };
    // Pushes the string of `code` (walking prefixes down to its root) and returns its first byte.
    auto pushString = [&](int code, size_t& sp) -> uint8_t {
        // A prefix is a lower code than its entry, so the walk falls until it ends at a root.
        // Bytes land on the stack last first, and popping them restores their order.
        while (code >= clear && sp < stack.size()) {
            stack[sp++] = suffix[size_t(code)];
            code = prefix[size_t(code)];
        }
        stack[sp++] = static_cast<uint8_t>(code);
        return static_cast<uint8_t>(code);
    };

    for (;;) {
        int code;
        if (!input.Read(width, code)) return false;
        if (code == end) return true;
        size_t sp = 0;
        // Moving nextFree back is enough to empty the table, since a code not yet handed out again
        // is not looked up. Several clear codes in a row act as one.
        if (code == clear) {
            width = minCodeSize + 1;
            limit = 1 << width;
            nextFree = clear + 2;
            do {
                if (!input.Read(width, code)) return false;
            } while (code == clear);
            if (code == end) return false;
            // Only roots have strings at this point, so a code past them is taken as index 0. No
            // entry is added, because there is no previous string to extend.
            if (code >= nextFree) code = 0;
            previous = code;
            if (!sink.Put(static_cast<uint8_t>(code))) return true;
            continue;
        }
        if (code < nextFree) {
            // The string begun by the previous code still lacks its last byte, which is the first
            // byte of the string just read.
            uint8_t first = pushString(code, sp);
            if (nextFree >= limit) return false;  // a full table must be followed by a clear code
            addEntry(previous, first);
        } else if (code == nextFree) {
            if (nextFree >= limit) return false;
            // The code names the entry about to be made: the previous string plus its own first
            // byte. With previous 1 and code 6 next free, entry 6 becomes 1 1 and both indexes go
            // out. The entry has to be added before pushString reads it.
            int walk = previous;
            while (walk >= clear) walk = prefix[size_t(walk)];
            addEntry(previous, static_cast<uint8_t>(walk));
            pushString(code, sp);
        } else {
            return false;  // beyond the next free code
        }
        previous = code;
        while (sp > 0)
            if (!sink.Put(stack[--sp])) return true;
    }
}

}  // namespace

bool IsGifSignature(std::span<const uint8_t> first) {
    return first.size() >= 6 && std::memcmp(first.data(), "GIF8", 4) == 0 && (first[4] == '7' || first[4] == '9') &&
           first[5] == 'a';
}

// Reads up to the end of the first image's descriptor and keeps that position for Decode. Pointers
// into the bytes are kept too, so the bytes must stay in place until decoding is done. opened_
// turns true only at the end, so Decode refuses after a failed Open.
DecodeResult GifReader::Open(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    opened_ = false;
    animated_ = false;
    bytes_ = bytes;
    orv::ByteReader in(bytes);
    const auto header = in.Bytes(13);
    if (!in.Ok())
        return bytes.size() >= 3 && std::memcmp(bytes.data(), "GIF", 3) == 0 ? DecodeResult::Truncated
                                                                             : DecodeResult::Unsupported;
    if (std::memcmp(header.data(), "GIF", 3) != 0) return DecodeResult::Unsupported;
    const uint8_t packed = header[10];
    colorCount_ = 0;
    globalTable_ = nullptr;
    if (packed & 0x80) {
        // The low three bits hold the size: 7 gives 1 << 8 = 256 colours, or 768 bytes.
        colorCount_ = 1 << ((packed & 7) + 1);
        globalTable_ = in.Bytes(size_t(colorCount_) * 3).data();
        if (!in.Ok()) return DecodeResult::Truncated;
    }
    // Peeks without moving, so the loop below still reads this block. What counts is an
    // application extension with an 11-byte first block directly after the colour table, not the
    // number of images. IsAnimatedGif relies on this being set even if Open fails later.
    animated_ =
        in.Has(3) && in.Data()[in.Pos()] == 0x21 && in.Data()[in.Pos() + 1] == 0xFF && in.Data()[in.Pos() + 2] == 11;
    transparencyFlag_ = 0;
    gceIndex_ = 0;
    comment_.clear();
    for (;;) {
        const uint8_t introducer = in.U8();
        if (!in.Ok()) return DecodeResult::Truncated;
        if (introducer == 0x21) {
            const uint8_t label = in.U8();
            if (!in.Ok()) return DecodeResult::Truncated;
            if (label == 0xF9) {
                const size_t start = in.Pos();
                // The six bytes are block size, flags, two of delay, transparent index and the
                // length of the next sub-block, 0 when the extension ends there. A later extension
                // of this kind overrides an earlier one.
                const auto gce = in.Bytes(6);
                if (!in.Ok()) return DecodeResult::Truncated;
                if (gce[0] == 4) {
                    transparencyFlag_ = gce[1] & 1;
                    gceIndex_ = gce[4];
                    if (gce[5] != 0 && (!in.Skip(gce[5]) || !SkipSubBlocks(in))) return DecodeResult::Truncated;
                    continue;
                }
                // An odd block size: skip it as sub-blocks from its length byte.
                in.Seek(start);
                if (!SkipSubBlocks(in)) return DecodeResult::Truncated;
            } else if (label == 0xFE) {
                // The first sub-block is the comment; the rest of the extension is skipped, so a
                // comment of several sub-blocks does not derail the reader.
                const uint8_t length = in.U8();
                const auto text = in.Bytes(length);
                if (!in.Ok()) return DecodeResult::Truncated;
                comment_.assign(reinterpret_cast<const char*>(text.data()), text.size());
                // Cut at the first zero byte, so the string's size agrees with its C string.
                comment_.resize(std::strlen(comment_.c_str()));
                // A length of 0 was already the terminator; skipping again would swallow the next
                // block.
                if (length != 0 && !SkipSubBlocks(in)) return DecodeResult::Truncated;
            } else {
                if (!SkipSubBlocks(in)) return DecodeResult::Truncated;
            }
            continue;
        }
        if (introducer != 0x2C) return DecodeResult::Damaged;
        break;
    }
    const auto d = in.Bytes(9);
    if (!in.Ok()) return DecodeResult::Truncated;
    // Low byte first: 0x40, 0x01 gives 320. The size is the image's own, not the screen's, and its
    // offset in bytes 0 to 3 is not used.
    width_ = d[4] | (d[5] << 8);
    height_ = d[6] | (d[7] << 8);
    descriptorFlags_ = d[8];
    imageStart_ = in.Pos();
    if (width_ == 0 || height_ == 0) return DecodeResult::Damaged;
    // Width and height are stored before this check, which lets GetGifImageSize report a picture
    // that is too large to decode.
    if (!limits.Allows(width_, height_)) return DecodeResult::TooLarge;
    opened_ = true;
    return DecodeResult::Ok;
}

// Starts again from imageStart_ on each call, so it can be repeated. A result other than Ok may
// still come with a picture in out, when at least one row was reached.
DecodeResult GifReader::Decode(PackedDib& out, GifImageInfo* info) {
    out = {};
    if (!opened_) return DecodeResult::Damaged;
    orv::ByteReader in(bytes_);
    in.Seek(imageStart_);
    const uint8_t* table = globalTable_;
    int colorCount = colorCount_;
    int tableBits = colorCount > 0 ? std::countr_zero(unsigned(colorCount)) : 8;
    // The image's own table replaces the global one, and its size then sets the depth as well.
    if (descriptorFlags_ & 0x80) {
        tableBits = (descriptorFlags_ & 7) + 1;
        colorCount = 1 << tableBits;
        table = in.Bytes(size_t(colorCount) * 3).data();
        if (!in.Ok()) return DecodeResult::Truncated;
    }
    const bool interlaced = (descriptorFlags_ & 0x40) != 0;
    const uint8_t minCodeSize = in.U8();
    if (!in.Ok()) return DecodeResult::Truncated;
    if (minCodeSize < 2 || minCodeSize > 9) return DecodeResult::Damaged;

    // Sizes in between round up: 4 colours need 2 bits but take a depth of 4, and the 12 table
    // entries left over become black.
    const int depth = tableBits <= 1 ? 1 : tableBits <= 4 ? 4 : 8;
    PackedDib dib = CreateEmptyDib(width_, height_, depth, false);
    if (dib.IsNull()) return DecodeResult::TooLarge;
    uint8_t* colors = dib.Data() + GetDibHeaderSize(dib.Data());
    const int tableEntries = 1 << depth;
    int transparentIndex = -1;
    uint32_t transparentColor = 0;
    for (int i = 0; i < tableEntries; ++i) {
        uint8_t r, g, b;
        if (colorCount == 0) {
            r = g = b = static_cast<uint8_t>(i * 255 / (tableEntries - 1));  // no table: grey ramp
        } else if (i < colorCount) {
            r = table[size_t(i) * 3];
            g = table[size_t(i) * 3 + 1];
            b = table[size_t(i) * 3 + 2];
        } else {
            r = g = b = 0;
        }
        colors[i * 4] = b;
        colors[i * 4 + 1] = g;
        colors[i * 4 + 2] = r;
        colors[i * 4 + 3] = 0;
        // The index counts only inside the file's own table, not among the black filler entries;
        // with no table the whole ramp qualifies. The colour is packed with red lowest, so pure
        // red is 0x0000FF.
        if (transparencyFlag_ && i == gceIndex_ && i < std::max(colorCount, colorCount == 0 ? tableEntries : 0)) {
            transparentIndex = i;
            transparentColor = r | (uint32_t(g) << 8) | (uint32_t(b) << 16);
        }
    }

    RowSink sink(dib.Data(), width_, height_, depth, interlaced);
    // The pixels decoded are counted: a stream that breaks off, or whose end code comes before
    // the image's last pixel, gives the rows it reached (the rest 0) with the reason, and no
    // picture when it reached none.
    DecodeResult result = DecodeResult::Ok;
    if (!DecodeLzw(in, minCodeSize, sink))
        result = in.Ok() ? DecodeResult::Damaged : DecodeResult::Truncated;
    else if (!sink.Complete())
        result = DecodeResult::Truncated;  // the image data ends before the image does
    if (result != DecodeResult::Ok) {
        sink.StorePartRow();
        if (sink.RowsStored() == 0) return result;
    }
    sink.ClearRowsNotStored();
    if (info) {
        info->transparentIndex = transparentIndex;
        info->transparencyFlag = transparencyFlag_;
        info->interlaced = interlaced ? 1 : 0;
        info->comment = comment_;
        if (transparentIndex >= 0) info->transparentColor = transparentColor;
    }
    out = std::move(dib);
    return result;
}

PackedDib ReadGifFile(const std::filesystem::path& path, GifImageInfo* info) {
    MappedFile file;
    if (!file.Open(path)) return {};
    GifReader reader;
    PackedDib dib;
    // A partial picture is dropped here, though info may already have been filled from it.
    if (reader.Open(file.Bytes()) != DecodeResult::Ok || reader.Decode(dib, info) != DecodeResult::Ok) return {};
    return dib;
}

bool IsAnimatedGif(const std::filesystem::path& path) {
    MappedFile file;
    if (!file.Open(path)) return false;
    GifReader reader;
    reader.Open(file.Bytes());
    return reader.Animated();
}

bool GetGifImageSize(const std::filesystem::path& path, int* width, int* height) {
    if (!width || !height) return false;
    MappedFile file;
    if (!file.Open(path)) return false;
    GifReader reader;
    const DecodeResult r = reader.Open(file.Bytes());
    if (r != DecodeResult::Ok && r != DecodeResult::TooLarge) return false;
    *width = reader.Width();
    *height = reader.Height();
    return true;
}

bool ReadGifFile(const std::filesystem::path& path, CDibImage& image, GifImageInfo* info) {
    PackedDib dib = ReadGifFile(path, info);
    return !dib.IsNull() && image.Attach(std::move(dib));
}

}  // namespace img
