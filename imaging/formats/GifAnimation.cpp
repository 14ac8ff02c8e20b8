// Animated GIF frames on demand. A frame is handed to the GIF reader as a GIF of its own (its
// colour table, its transparency and its image data, copied behind a screen of the frame's
// size), so that every pixel of an animation goes through the one LZW decoder and the limits of
// the library's reader.
#include "imaging/formats/GifAnimation.h"

#include <algorithm>
#include <string>

#include "common/ByteReader.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/GifFile.h"

namespace img {

namespace {

// Each sub-block is a length byte and that many bytes; a zero length ends the chain. On true the
// reader stands just behind that zero.
bool SkipFrameSubBlocks(orv::ByteReader& in) {
    for (;;) {
        const uint8_t length = in.U8();
        if (!in.Ok()) return false;
        if (length == 0) return true;
        if (!in.Skip(length)) return false;
    }
}

void PutFrameU16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

}  // namespace

// Walks the blocks and records offsets and control fields, decoding no pixels. Frames found before
// a failure stay playable, so a result other than Ok can still come with frames and a canvas.
DecodeResult GifAnimation::Open(std::span<const uint8_t> bytes, const DecodeLimits& limits, size_t maxFrames) {
    *this = GifAnimation();
    bytes_ = bytes;
    // 13 bytes are the signature (6) and the screen descriptor (7), so the fixed reads below
    // cannot run out.
    if (bytes.size() < 13 || !IsGifSignature(bytes)) return DecodeResult::Unsupported;
    orv::ByteReader in(bytes);
    in.Skip(6);
    width_ = in.U16LE();
    height_ = in.U16LE();
    const uint8_t flags = in.U8();
    in.Skip(2);
    if (!limits.Allows(width_, height_))
        return width_ > 0 && height_ > 0 ? DecodeResult::TooLarge : DecodeResult::Damaged;
    if (flags & 0x80) {
        // Three bytes a colour: low bits of 7 give 3 << 8 = 768 bytes, or 256 colours.
        const size_t size = size_t(3) << ((flags & 7) + 1);
        globalTable_ = in.Bytes(size);
        if (!in.Ok()) return DecodeResult::Truncated;
    }
    // Holds the control extension's fields until the next image descriptor takes them; it is then
    // reset, so they apply to one frame only.
    Frame pending;
    DecodeResult result = DecodeResult::Ok;
    while (in.Ok()) {
        const uint8_t block = in.U8();
        if (!in.Ok()) {
            result = DecodeResult::Truncated;
            break;
        }
        if (block == 0x3B) break;  // trailer
        if (block == 0x21) {
            const uint8_t label = in.U8();
            if (label == 0xF9) {
                // Marks the length byte. Seeking back to it lets SkipFrameSubBlocks walk this
                // extension like the others, whatever length it declares.
                const size_t at = in.Pos();
                const uint8_t length = in.U8();
                if (length >= 4) {
                    const uint8_t gce = in.U8();
                    // The file counts in hundredths of a second: 7 becomes 70 ms.
                    pending.delayMs = int(in.U16LE()) * 10;
                    const uint8_t index = in.U8();
                    pending.disposal = (gce >> 2) & 7;
                    pending.transparentIndex = (gce & 1) ? int(index) : -1;
                }
                in.Seek(at);
            }
            if (!SkipFrameSubBlocks(in)) {
                result = DecodeResult::Truncated;
                break;
            }
            continue;
        }
        if (block != 0x2C) {
            result = frames_.empty() ? DecodeResult::Damaged : DecodeResult::Ok;  // junk after the frames
            break;
        }
        // Tested only when a further image begins, so a file with exactly maxFrames frames is not
        // marked as cut.
        if (frames_.size() == maxFrames) {
            framesCut_ = true;
            break;
        }
        Frame f = pending;
        pending = Frame();
        // The separator is already read, hence the step back by one. DrawFrame counts from this
        // offset.
        f.descriptor = in.Pos() - 1;
        f.left = in.U16LE();
        f.top = in.U16LE();
        f.width = in.U16LE();
        f.height = in.U16LE();
        const uint8_t imageFlags = in.U8();
        if (imageFlags & 0x80) in.Skip(size_t(3) << ((imageFlags & 7) + 1));
        in.U8();  // LZW minimum code size
        // A frame that breaks off here is never added, so each stored frame has a complete
        // sub-block chain.
        if (!in.Ok() || !SkipFrameSubBlocks(in)) {
            result = DecodeResult::Truncated;
            break;
        }
        if (!limits.Allows(f.width, f.height)) {
            result = DecodeResult::Damaged;
            break;
        }
        f.end = in.Pos();
        frames_.push_back(f);
    }
    if (frames_.empty()) return result == DecodeResult::Ok ? DecodeResult::Damaged : result;
    canvas_.assign(size_t(width_) * size_t(height_) * 4, 255);
    return result;
}

// Wraps the frame's data in a one-image GIF, decodes it and copies its visible pixels over the
// canvas. The index is not checked here; ComposeFrame does that.
bool GifAnimation::DrawFrame(size_t index) {
    const Frame& f = frames_[index];
    // The frame as a GIF of its own.
    orv::ByteReader in(bytes_);
    // Separator (1) plus position and size (8) lead to the image flags.
    in.Seek(f.descriptor + 9);
    const uint8_t imageFlags = in.U8();
    std::span<const uint8_t> table = globalTable_;
    uint8_t tableBits = 0;
    if (imageFlags & 0x80) {
        tableBits = imageFlags & 7;
        table = in.Bytes(size_t(3) << (tableBits + 1));
    } else if (!globalTable_.empty()) {
        // Recovers the size bits from the table's length: 768 bytes take seven doublings from 6,
        // giving 7.
        for (size_t size = 6; size < globalTable_.size(); size *= 2) ++tableBits;
    }
    if (!in.Ok()) return false;
    const size_t dataStart = in.Pos();
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    gif.reserve(64 + table.size() + (f.end - dataStart));
    PutFrameU16(gif, f.width);
    PutFrameU16(gif, f.height);
    gif.push_back(table.empty() ? 0 : uint8_t(0x80 | 0x70 | tableBits));
    gif.push_back(0);
    gif.push_back(0);
    gif.insert(gif.end(), table.begin(), table.end());
    if (f.transparentIndex >= 0) {
        for (uint8_t b : {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00}) gif.push_back(b);
        gif.push_back(uint8_t(f.transparentIndex));
        gif.push_back(0);
    }
    gif.push_back(0x2C);
    // The frame fills its own small screen from 0, 0; its real offset is applied when the pixels
    // are copied.
    PutFrameU16(gif, 0);
    PutFrameU16(gif, 0);
    PutFrameU16(gif, f.width);
    PutFrameU16(gif, f.height);
    // Only the interlace bit is kept, since a local table has already been written as the global
    // one: 0xC7 becomes 0x40.
    gif.push_back(uint8_t(imageFlags & 0x40));
    gif.insert(gif.end(), bytes_.begin() + std::ptrdiff_t(dataStart), bytes_.begin() + std::ptrdiff_t(f.end));
    gif.push_back(0x3B);

    GifReader reader;
    PackedDib dib;
    GifImageInfo info;
    if (reader.Open(gif) != DecodeResult::Ok) return false;
    const DecodeResult decoded = reader.Decode(dib, &info);
    if (dib.IsNull()) return false;
    (void)decoded;  // a frame cut short shows the rows it has
    uint8_t* d = dib.Data();
    const int bits = GetDibBitCount(d);
    const int colors = CountDibColors(d);
    const uint8_t* palette = d + GetDibHeaderSize(d);
    for (int y = 0; y < f.height; ++y) {
        const int cy = f.top + y;
        if (cy < 0 || cy >= height_) continue;
        const uint8_t* row = GetDibPixelAddressTopDown(d, 0, y);
        for (int x = 0; x < f.width; ++x) {
            const int cx = f.left + x;
            // Frames may reach past the screen: with left 90 and a screen 100 wide, columns from
            // 10 on are dropped.
            if (cx >= width_) break;
            uint32_t v = 0;
            if (!GetRowPixelValue(x, v, row, bits)) continue;
            // Transparent pixels and indices beyond the table leave what earlier frames drew.
            if (int(v) == f.transparentIndex || int(v) >= colors) continue;
            uint8_t* p = &canvas_[(size_t(cy) * size_t(width_) + size_t(cx)) * 4];
            // Palette entries lie blue, green, red, while the canvas is RGBA.
            p[0] = palette[v * 4 + 2];
            p[1] = palette[v * 4 + 1];
            p[2] = palette[v * 4];
            p[3] = 255;
        }
    }
    return true;
}

// Undoes a frame just before the next is drawn. Disposal 2 whitens its rectangle, clipped to the
// screen; 3 brings back the saved canvas; other values change nothing.
void GifAnimation::Dispose(size_t index) {
    const Frame& f = frames_[index];
    if (f.disposal == 2) {
        for (int y = std::max(0, f.top); y < std::min(height_, f.top + f.height); ++y)
            for (int x = std::max(0, f.left); x < std::min(width_, f.left + f.width); ++x)
                std::fill_n(&canvas_[(size_t(y) * size_t(width_) + size_t(x)) * 4], 4, uint8_t(255));
    } else if (f.disposal == 3 && !previous_.empty()) {
        canvas_ = previous_;
    }
}

bool GifAnimation::ComposeFrame(size_t index) {
    if (index >= frames_.size()) return false;
    // The canvas already holds frame next_ - 1, so even asking for that same frame again replays
    // from the first.
    if (index < next_) {
        std::fill(canvas_.begin(), canvas_.end(), uint8_t(255));
        previous_.clear();
        next_ = 0;
    }
    for (; next_ <= index; ++next_) {
        if (next_ > 0) Dispose(next_ - 1);
        // Must come after the previous frame's disposal and before drawing, so that the copy holds
        // exactly what this frame covers.
        if (frames_[next_].disposal == 3) previous_ = canvas_;
        if (!DrawFrame(next_)) {
            // Steps past the failed frame, so a later call goes on with the following one.
            ++next_;
            return false;
        }
    }
    return true;
}

}  // namespace img
