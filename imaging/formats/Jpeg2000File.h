// JPEG 2000 files (JP2 boxes or a bare J2K codestream) through OpenJPEG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

// True when the first bytes are a JP2 signature box or the start of a J2K codestream.
bool IsJpeg2000Signature(std::span<const uint8_t> first);

// A JPEG 2000 stream over bytes the caller keeps alive while the reader is used. Open reads the
// main header (the size, the components and their precision are checked against the limits
// together: the decoder holds every component at its precision before we reduce it); Decode
// makes a 24-bit DIB (grey pictures as equal channels), every component brought to the picture
// grid by its own sampling and scaled from its precision to 8 bits, luma and chroma turned to
// colours, and the opacity component (a JP2 file's, or a bare codestream's second of two or
// fourth of four) into `opacity`, top-down, w x h, when asked for. A codestream each of whose
// shown components holds one sample for the whole picture is refused as Damaged; one whose
// tile-parts end before its end marker gives the tiles decoded before the cut (grey where they
// hold nothing) with Truncated; one that leaves out tiles or tile-parts gives what it holds with
// Damaged; one of which no tile is decoded gives no picture.
class Jpeg2000Reader {
public:
    Jpeg2000Reader() = default;
    ~Jpeg2000Reader();
    Jpeg2000Reader(const Jpeg2000Reader&) = delete;
    Jpeg2000Reader& operator=(const Jpeg2000Reader&) = delete;

    DecodeResult Open(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});
    int Width() const { return width_; }
    int Height() const { return height_; }
    DecodeResult Decode(PackedDib& out, std::vector<uint8_t>* opacity = nullptr);

    struct Source {
        std::span<const uint8_t> bytes;
        size_t at = 0;
    };

private:
    void Close();

    Source source_;
    void* stream_ = nullptr;  // OpenJPEG's stream, codec and image
    void* codec_ = nullptr;
    void* image_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool opened_ = false;
    std::vector<bool> decodedTiles_;  // by tile index, as the decoder reports them
};

// The file through Jpeg2000Reader: null for files OpenJPEG refuses and pictures beyond the
// pixel limit.
PackedDib ReadJpeg2000File(const std::filesystem::path& path);

}  // namespace img
