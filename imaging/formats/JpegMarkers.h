// The metadata of JPEG files: reading the COM and APPn markers into image tags and the JFIF
// density into the document's resolution, reading the header alone, and writing a picture
// together with a document's tags and resolution so that a re-saved photo keeps its metadata.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "imaging/DibImage.h"
#include "imaging/PackedDib.h"
#include "imaging/ImageOwner.h"
#include "imaging/formats/ImageTags.h"

namespace img {

// What the header tells: frame size and whether the stream is progressive. Callers keep it
// per call (it goes to the document, never to process-wide state).
struct JpegHeaderInfo {
    int width = 0;
    int height = 0;
    bool progressive = false;
};

// Appends the file's markers to `doc.tags` in file order ("comment"; APP1, APP3-APP12, APP15
// as kind-1 tags; all APP2 segments joined into one "APP2" tag, the fifth and later also
// gathered into "Wave"; each Photoshop APP13 as "jpeg_iptc_profile") and sets the document's
// resolution from a JFIF density (dots per centimetre x 2.54; unit 0 leaves it). False when the
// file cannot be opened or libjpeg finds it damaged.
bool ReadJpegMetadata(const std::filesystem::path& path, ImageMetadata& doc, JpegHeaderInfo* info = nullptr);
bool ReadJpegHeaderInfo(const std::filesystem::path& path, JpegHeaderInfo& info);
// The same over the bytes of a JPEG stream; truncated (or null) tells a header that ends early
// from a damaged one.
bool ReadJpegMetadata(std::span<const uint8_t> bytes, ImageMetadata& doc, JpegHeaderInfo* info = nullptr);
bool ReadJpegHeaderInfo(std::span<const uint8_t> bytes, JpegHeaderInfo& info, bool* truncated = nullptr);

// One "ICC_PROFILE" APP2 payload as a "jpeg_icc_profile" tag (block "ICC_PROFILE", the bytes
// behind the 14-byte chunk header); null for any other payload.
std::unique_ptr<ImageTag> ReadIccProfileMarker(std::span<const uint8_t> payload);

// Writes a picture of 1, 4, 8, 24 or 32 bits per pixel (float DCT, optimised Huffman tables,
// the simple progressive script when asked). With a document: its resolution as a JFIF
// density, then the first "comment" as COM, the first "jpeg_icc_profile" as ICC_PROFILE chunks
// of at most 65,519 bytes, the first "jpeg_iptc_profile" as Photoshop APP13 pieces of at most
// 65,500 bytes, and the first tag of each APP1..APP15 (APP2 only with writeApp2) in pieces of
// at most 65,533 bytes. False on any failure (a partly written file may remain).
bool WriteJpegWithMarkers(const std::filesystem::path& path, const PackedDib& dib, int quality, bool progressive,
                          const ImageMetadata* doc, bool writeApp2);
bool WriteJpegWithMarkers(const std::filesystem::path& path, const CDibImage& image, int quality, bool progressive,
                          const ImageMetadata* doc, bool writeApp2);

}  // namespace img
