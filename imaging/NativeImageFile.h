// The native image file (".qvl"): the framework archive of one image document: signature 11564,
// an image flag, the "CDibImage" object record and the document's values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "imaging/ImageOwner.h"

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

// Reads a whole native file into `image` (a copy of the stored image; left as it was when the
// flag is 0) and `values`. False for another signature, a refused record or a short file.
bool ReadNativeImageFile(const std::filesystem::path& path, CDibImage& image, ImageDocValues& values);
// Writes one, atomically (an image without pixels is stored with the image flag 0).
bool WriteNativeImageFile(const std::filesystem::path& path, const CDibImage& image, const ImageDocValues& values);
// Width and height from the info header at offset 27, without loading the picture.
bool GetNativeImageSize(const std::filesystem::path& path, int* width, int* height);

}  // namespace img
