// The native image file (".qvl"): the framework archive of one image document: signature 11564,
// an image flag, the "CDibImage" object record and the document's values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "imaging/ImageOwner.h"
#include "imaging/formats/ImageFileLimits.h"

namespace orv {
class ByteReader;
class ByteWriter;
}  // namespace orv

namespace img {

class CDibImage;

constexpr uint32_t kNativeImageSignature = 11564;

// Archive strings: a length byte below 255, else 0xFF and a 16-bit length (0xFFFF: a 32-bit
// length follows), then the characters. Reading refuses lengths beyond the data or maxLength.
bool ReadArchiveString(orv::ByteReader& in, std::string& out, size_t maxLength = size_t(1) << 20);
void WriteArchiveString(orv::ByteWriter& out, const std::string& text);

// True when the first bytes carry the native file's signature.
bool IsNativeImageSignature(std::span<const uint8_t> first);

// A native file over bytes the caller keeps alive while the reader is used. Open checks the
// signature and the stored image's class record and reads its size from its info header (a
// file without an image opens with size 0 x 0); Decode reads the whole file as
// ReadNativeImageFile describes.
class NativeImageReader {
public:
    DecodeResult Open(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});
    int Width() const { return width_; }
    int Height() const { return height_; }
    DecodeResult Decode(CDibImage& image, ImageDocValues& values);

private:
    std::span<const uint8_t> bytes_;
    int width_ = 0;
    int height_ = 0;
    bool opened_ = false;
};

// Reads a whole native file into `image` (a copy of the stored image; left as it was when the
// flag is 0) and `values`. False for another signature, a refused record or a short file.
bool ReadNativeImageFile(const std::filesystem::path& path, CDibImage& image, ImageDocValues& values);
// Writes one, atomically (an image without pixels is stored with the image flag 0).
bool WriteNativeImageFile(const std::filesystem::path& path, const CDibImage& image, const ImageDocValues& values);
// Width and height from the stored image's info header, without loading the picture.
bool GetNativeImageSize(const std::filesystem::path& path, int* width, int* height);

}  // namespace img
