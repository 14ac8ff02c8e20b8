#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/formats/StdioFile.h"
#include "imaging/formats/GifFile.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

namespace {

bool ReadExact(std::FILE* f, void* buffer, size_t n) { return n == 0 || std::fread(buffer, 1, n, f) == n; }

// Skips data sub-blocks up to and including the zero-length terminator.
bool SkipSubBlocks(std::FILE* f) {
    for (;;) {
        int length = std::fgetc(f);
        if (length == EOF) return false;
        if (length == 0) return true;
        if (std::fseek(f, length, SEEK_CUR) != 0) return false;
    }
}

// Header and logical screen descriptor; the global table is read into `table` when given, else
// skipped. Returns the table's colour count (0 when there is none), -1 on failure.
int ReadScreen(std::FILE* f, uint8_t* table) {
    uint8_t header[13];
    if (!ReadExact(f, header, 13) || std::memcmp(header, "GIF", 3) != 0) return -1;
    const uint8_t packed = header[10];
    if (!(packed & 0x80)) return 0;
    const int count = 1 << ((packed & 7) + 1);
    if (table) return ReadExact(f, table, size_t(count) * 3) ? count : -1;
    if (std::fseek(f, count * 3, SEEK_CUR) != 0) return -1;
    // fseek past the end succeeds; make sure the table was really there.
    if (std::fgetc(f) == EOF) return -1;
    std::fseek(f, -1, SEEK_CUR);
    return count;
}

// LSB-first code input over the image's data sub-blocks.
class CodeInput {
public:
    explicit CodeInput(std::FILE* f) : file_(f) {}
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
            int length = std::fgetc(file_);
            if (length == EOF || length == 0) return false;
            if (!ReadExact(file_, block_, size_t(length))) return false;
            count_ = length;
            pos_ = 0;
        }
        current_ = block_[pos_++];
        bitsLeft_ = 8;
        return true;
    }
    std::FILE* file_;
    uint8_t block_[255] = {};
    int count_ = 0, pos_ = 0;
    unsigned current_ = 0;
    int bitsLeft_ = 0;
};

// Places decoded indexes row by row, following the interlace passes when asked.
class RowSink {
public:
    RowSink(uint8_t* dib, int width, int height, int depth, bool interlaced)
        : dib_(dib), width_(width), height_(height), depth_(depth), interlaced_(interlaced), row_(size_t(width)) {}
    // False once the last row is complete.
    bool Put(uint8_t index) {
        row_[size_t(x_++)] = index;
        if (x_ < width_) return true;
        Store();
        x_ = 0;
        return NextRow();
    }

private:
    void Store() {
        uint8_t* out = GetDibPixelAddressTopDown(dib_, 0, y_);
        const uint8_t mask = static_cast<uint8_t>((1 << depth_) - 1);
        if (depth_ == 8) {
            std::memcpy(out, row_.data(), row_.size());
        } else if (depth_ == 4) {
            for (int x = 0; x < width_; ++x) {
                uint8_t v = row_[size_t(x)] & mask;
                out[x / 2] = static_cast<uint8_t>(x % 2 == 0 ? (v << 4) : (out[x / 2] | v));
            }
        } else {
            for (int x = 0; x < width_; ++x) {
                if (x % 8 == 0) out[x / 8] = 0;
                if (row_[size_t(x)] & 1) out[x / 8] = static_cast<uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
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
    int x_ = 0, y_ = 0, pass_ = 0;
};

// Decodes the LZW stream; true when the end code came or the last row was completed.
bool DecodeLzw(std::FILE* f, int minCodeSize, RowSink& sink) {
    constexpr int kTableSize = 4096;
    std::vector<uint16_t> prefix(kTableSize, 0);
    std::vector<uint8_t> suffix(kTableSize, 0);
    std::vector<uint8_t> stack(kTableSize + 1);
    const int clear = 1 << minCodeSize, end = clear + 1;
    int width = minCodeSize + 1, limit = 1 << width, nextFree = clear + 2;
    int previous = 0;
    CodeInput input(f);
    for (int i = 0; i < clear; ++i) suffix[size_t(i)] = static_cast<uint8_t>(i);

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
        if (code == clear) {
            width = minCodeSize + 1;
            limit = 1 << width;
            nextFree = clear + 2;
            do {
                if (!input.Read(width, code)) return false;
            } while (code == clear);
            if (code == end) return false;
            if (code >= nextFree) code = 0;
            previous = code;
            if (!sink.Put(static_cast<uint8_t>(code))) return true;
            continue;
        }
        if (code < nextFree) {
            uint8_t first = pushString(code, sp);
            if (nextFree >= limit) return false;  // a full table must be followed by a clear code
            addEntry(previous, first);
        } else if (code == nextFree) {
            if (nextFree >= limit) return false;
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

PackedDib ReadGifFile(const std::filesystem::path& path, GifImageInfo* info) {
    detail::FilePtr file = detail::OpenFile(path, "rb");
    if (!file) return {};
    std::FILE* f = file.get();
    std::array<uint8_t, 768> table{};
    int colorCount = ReadScreen(f, table.data());
    if (colorCount < 0) return {};
    int tableBits = 8;
    if (colorCount > 0) tableBits = std::countr_zero(unsigned(colorCount));

    int transparencyFlag = 0, gceIndex = 0;
    std::string comment;
    uint8_t window[10];
    for (;;) {
        int introducer = std::fgetc(f);
        if (introducer == 0x21) {
            int label = std::fgetc(f);
            if (label == EOF) return {};
            if (label == 0xF9) {
                uint8_t gce[6];
                if (!ReadExact(f, gce, 6)) return {};
                if (gce[0] == 4) {
                    transparencyFlag = gce[1] & 1;
                    gceIndex = gce[4];
                    if (gce[5] != 0 && (std::fseek(f, gce[5], SEEK_CUR) != 0 || !SkipSubBlocks(f))) return {};
                    continue;
                }
                // An odd block size: skip it as sub-blocks from its length byte.
                if (std::fseek(f, -6, SEEK_CUR) != 0 || !SkipSubBlocks(f)) return {};
            } else if (label == 0xFE && info) {
                // The first sub-block is the comment; the rest of the extension is skipped, so a
                // comment of several sub-blocks does not derail the reader.
                int length = std::fgetc(f);
                if (length == EOF) return {};
                std::string text(size_t(length), '\0');
                if (!ReadExact(f, text.data(), size_t(length))) return {};
                text.resize(std::strlen(text.c_str()));
                comment = std::move(text);
                if (length != 0 && !SkipSubBlocks(f)) return {};
            } else {
                if (!SkipSubBlocks(f)) return {};
            }
            continue;
        }
        if (introducer != 0x2C) return {};
        if (!ReadExact(f, window + 1, 9)) return {};
        break;
    }
    const int width = window[5] | (window[6] << 8);
    const int height = window[7] | (window[8] << 8);
    const uint8_t packed = window[9];
    if (!ImageSizeAllowed(width, height)) return {};
    if (packed & 0x80) {
        tableBits = (packed & 7) + 1;
        colorCount = 1 << tableBits;
        if (!ReadExact(f, table.data(), size_t(colorCount) * 3)) return {};
    }
    const bool interlaced = (packed & 0x40) != 0;
    const int minCodeSize = std::fgetc(f);
    if (minCodeSize < 2 || minCodeSize > 9) return {};

    const int depth = tableBits <= 1 ? 1 : tableBits <= 4 ? 4 : 8;
    PackedDib dib = CreateEmptyDib(width, height, depth);
    if (dib.IsNull()) return {};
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
        if (transparencyFlag && i == gceIndex && i < std::max(colorCount, colorCount == 0 ? tableEntries : 0)) {
            transparentIndex = i;
            transparentColor = r | (uint32_t(g) << 8) | (uint32_t(b) << 16);
        }
    }

    RowSink sink(dib.Data(), width, height, depth, interlaced);
    if (!DecodeLzw(f, minCodeSize, sink)) return {};
    if (info) {
        info->transparentIndex = transparentIndex;
        info->transparencyFlag = transparencyFlag;
        info->interlaced = interlaced ? 1 : 0;
        info->comment = std::move(comment);
        if (transparentIndex >= 0) info->transparentColor = transparentColor;
    }
    return dib;
}

bool IsAnimatedGif(const std::filesystem::path& path) {
    detail::FilePtr file = detail::OpenFile(path, "rb");
    if (!file) return false;
    if (ReadScreen(file.get(), nullptr) < 0) return false;
    uint8_t window[3];
    if (!ReadExact(file.get(), window, 3)) return false;
    return window[0] == 0x21 && window[1] == 0xFF && window[2] == 11;
}

bool GetGifImageSize(const std::filesystem::path& path, int* width, int* height) {
    if (!width || !height) return false;
    detail::FilePtr file = detail::OpenFile(path, "rb");
    if (!file) return false;
    std::FILE* f = file.get();
    if (ReadScreen(f, nullptr) < 0) return false;
    for (;;) {
        int introducer = std::fgetc(f);
        if (introducer == 0x21) {
            if (std::fgetc(f) == EOF || !SkipSubBlocks(f)) return false;
            continue;
        }
        if (introducer != 0x2C) return false;
        uint8_t d[9];
        if (!ReadExact(f, d, 9)) return false;
        *width = d[4] | (d[5] << 8);
        *height = d[6] | (d[7] << 8);
        return true;
    }
}

bool ReadGifFile(const std::filesystem::path& path, CDibImage& image, GifImageInfo* info) {
    PackedDib dib = ReadGifFile(path, info);
    return !dib.IsNull() && image.Attach(std::move(dib));
}

}  // namespace img
